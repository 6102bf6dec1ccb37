#include "engine/Unicode.h"

#include <unicode/ucasemap.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

struct CaseMapCloser
{
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// ASCII characters at which lower-casing may be cut into independent pieces:
// neither cased (letters) nor case-ignorable (' . : ^ `). The only context
// rule of root-locale lower-casing, final sigma, looks across cased and
// case-ignorable characters only, so it never sees past one of these.
constexpr std::array<bool, 128> makeBreakTable()
{
    std::array<bool, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool ignorable = c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
        t[c] = !letter && !ignorable;
    }
    return t;
}
constexpr std::array<bool, 128> kBreak = makeBreakTable();

inline bool isBreak(unsigned char c) { return c < 0x80 && kBreak[c]; }

void appendAsciiLower(std::string& out, const char* p, std::size_t n)
{
    const std::size_t start = out.size();
    out.append(p, n);
    char* q = out.data() + start;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = q[i];
        q[i] = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) << 5));
    }
}

std::size_t findNonAscii(const char* p, std::size_t from, std::size_t n)
{
    std::size_t i = from;
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

UCaseMap* caseMap()
{
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (!map)
        throw std::runtime_error("ICU case map unavailable");
    return map.get();
}

void appendIcuLower(std::string& out, const char* p, std::size_t n)
{
    UCaseMap* map = caseMap();
    const std::size_t start = out.size();
    std::size_t room = n + n / 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + room);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = ucasemap_utf8ToLower(map, out.data() + start, static_cast<int32_t>(room), p,
                                                 static_cast<int32_t>(n), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            room = static_cast<std::size_t>(len);
            continue;
        }
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU lower-casing failed: ") + u_errorName(status));
        out.resize(start + static_cast<std::size_t>(len));
        return;
    }
    throw std::runtime_error("ICU lower-casing failed");
}

} // namespace

std::string fullLower(std::string_view utf8)
{
    const char* p = utf8.data();
    const std::size_t n = utf8.size();
    std::string out;
    out.reserve(n + n / 16);

    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t j = findNonAscii(p, pos, n);
        if (j == n) {
            appendAsciiLower(out, p + pos, n - pos);
            break;
        }
        // Widen the non-ASCII stretch to the break characters around it so
        // that ICU sees the whole context of every character it maps.
        std::size_t s = j;
        while (s > pos && !isBreak(static_cast<unsigned char>(p[s - 1])))
            --s;
        std::size_t e = j;
        while (e < n && !isBreak(static_cast<unsigned char>(p[e])))
            ++e;
        appendAsciiLower(out, p + pos, s - pos);
        // ICU takes 32-bit lengths; a stretch without a single break that long
        // is cut (only final sigma at the cut could differ).
        constexpr std::size_t maxPiece = std::size_t(1) << 30;
        while (e - s > maxPiece) {
            std::size_t cut = s + maxPiece;
            while (cut > s && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80)
                --cut;
            appendIcuLower(out, p + s, cut - s);
            s = cut;
        }
        appendIcuLower(out, p + s, e - s);
        pos = e;
    }
    return out;
}

} // namespace velmora
