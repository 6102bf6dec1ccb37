#include "engine/text/Unicode.h"

#include "engine/Cancel.h"
#include "engine/text/Decoding.h"
#include "engine/text/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline bool isBreak(unsigned char c)
{
    return c < 0x80 && kBreak[c];
}


UCaseMap* caseMap()
{
    UErrorCode status = U_ZERO_ERROR;
    // One map for all threads (ICU's case mapping only reads it): with MinGW a
    // thread_local with a destructor crashed every worker thread at its exit.
    static const std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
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
        if (status == U_MEMORY_ALLOCATION_ERROR)
            throw std::bad_alloc();
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU lower-casing failed: ") + u_errorName(status));
        out.resize(start + static_cast<std::size_t>(len));
        return;
    }
    throw std::runtime_error("ICU lower-casing failed");
}

// Lower-case mapping of the Basic Multilingual Plane for characters whose
// full mapping is one context-free code point; kSpecial marks the two that
// are not in the root locale (U+0130 maps to two code points, capital sigma
// depends on its context) and the surrogates.
constexpr char32_t kSpecial = 0xFFFFFFFF;

const std::vector<char32_t>& bmpLowerTable()
{
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        t[0x0130] = kSpecial;
        t[0x03A3] = kSpecial;
        for (char32_t c = 0xD800; c <= 0xDFFF; ++c)
            t[c] = kSpecial;
        return t;
    }();
    return table;
}

// A stop is looked for once per stretch of kCancelCheckBytes.
struct CancelCheck
{
    std::size_t next = kCancelCheckBytes;
    void at(std::size_t pos)
    {
        if (pos >= next) {
            checkCancelled();
            next = pos + kCancelCheckBytes;
        }
    }
};

// A character's lower case by the table (kSpecial: ICU's to do).
inline char32_t lowerOf(char32_t cp, const char32_t* table)
{
    return cp < 0x10000 ? table[cp] : static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

inline unsigned char lowerAscii(unsigned char c)
{
    return static_cast<unsigned char>(c + ((static_cast<unsigned char>(c - 'A') < 26) << 5));
}

inline void lowerAscii(unsigned char* q, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        q[k] = lowerAscii(q[k]);
}

// Lowers the ASCII bytes from p[from] on in place, up to the first non-ASCII
// byte or n; returns where it stopped. One pass finds the stretch's end and
// lowers it, 16 bytes at a time: A to Z only, so the bytes of a block past
// the stretch may be lowered early, each to what it would become anyway.
inline std::size_t lowerAsciiRun(unsigned char* p, std::size_t from, std::size_t n)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A')); // A..Z to -128..-103
    const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(v, _mm_and_si128(upper, caseBit)));
        if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(v)))
            return i + static_cast<std::size_t>(__builtin_ctz(high));
        i += 16;
    }
#endif
    for (; i < n && p[i] < 0x80; ++i)
        p[i] = lowerAscii(p[i]);
    return i;
}

// Where the last segment of p[from..end) begins: after its last break
// character (breaks are ASCII); 0 when it has none.
inline std::size_t lastSegmentStart(const unsigned char* p, std::size_t from, std::size_t end)
{
    for (std::size_t k = end; k > from; --k)
        if (isBreak(p[k - 1]))
            return k;
    return 0;
}

} // namespace

std::string fullLower(std::string_view utf8)
{
    if (!isValidUtf8(utf8)) { // ICU copes with ill-formed input; the table walk does not
        std::string out;
        appendIcuLower(out, utf8.data(), utf8.size());
        return out;
    }
    return fullLowerValid(utf8);
}

std::string fullLowerValid(std::string_view utf8)
{
    // Characters map one by one through a table; only a word holding a
    // character whose mapping needs context or yields several characters
    // (capital sigma, U+0130) goes to ICU, widened to the break characters
    // around it so ICU sees the whole context. Supplementary characters have
    // only simple, context-free lower-case mappings.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const char32_t* table = bmpLowerTable().data();

    std::string out;
    out.reserve(n + n / 16 + 16);
    // Non-ASCII characters are mapped into a small buffer that is appended
    // in one go; appending byte by byte costs more than the mapping.
    unsigned char buf[512];
    std::size_t bufLen = 0;
    auto flushBuf = [&] {
        out.append(reinterpret_cast<const char*>(buf), bufLen);
        bufLen = 0;
    };

    std::size_t segStart = 0;    // input position after the last break character
    std::size_t outSegStart = 0; // output position where that segment begins
    std::size_t pos = 0;
    CancelCheck cancel;
    while (pos < n) {
        cancel.at(pos);
        if (p[pos] < 0x80) {
            flushBuf();
            const std::size_t end = utf8::skipAscii(p, pos, n);
            const std::size_t w = out.size();
            out.append(utf8.data() + pos, end - pos);
            lowerAscii(reinterpret_cast<unsigned char*>(out.data() + w), end - pos);
            if (const std::size_t k = lastSegmentStart(p, pos, end)) {
                segStart = k;
                outSegStart = w + (k - pos);
            }
            pos = end;
            continue;
        }
        std::size_t len;
        const char32_t cp = utf8::decode(p + pos, len);
        const char32_t lower = lowerOf(cp, table);
        if (lower != kSpecial) {
            if (bufLen > sizeof buf - 4)
                flushBuf();
            const std::size_t lowerLength = utf8::encodedLength(lower);
            utf8::encode(lower, buf + bufLen, lowerLength);
            bufLen += lowerLength;
            pos += len;
            continue;
        }
        // Redo the whole segment through ICU.
        flushBuf();
        std::size_t e = pos;
        while (e < n && !isBreak(p[e]))
            ++e;
        out.resize(outSegStart);
        std::size_t s = segStart;
        // ICU takes 32-bit lengths; a stretch without a single break that long
        // is cut (only a sigma right at the cut could differ).
        constexpr std::size_t maxPiece = std::size_t(1) << 30;
        while (e - s > maxPiece) {
            std::size_t cut = s + maxPiece;
            while (cut > s && (p[cut] & 0xC0) == 0x80)
                --cut;
            appendIcuLower(out, utf8.data() + s, cut - s);
            s = cut;
        }
        appendIcuLower(out, utf8.data() + s, e - s);
        pos = e;
        segStart = e;
        outSegStart = out.size();
    }
    flushBuf();
    return out;
}

void fullLowerValidInPlace(std::string& utf8)
{
    // As fullLowerValid, writing each character over itself. At the first
    // character that needs ICU or whose lower case is longer or shorter, the
    // rest is lowered by copy from the start of its segment: the segment's
    // characters lowered so far lower to themselves and keep their
    // casedness, so ICU reads the same context there.
    auto* p = reinterpret_cast<unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const char32_t* table = bmpLowerTable().data();
    std::size_t pos = 0;
    CancelCheck cancel;
    while (pos < n) {
        cancel.at(pos);
        if (p[pos] < 0x80) {
            pos = lowerAsciiRun(p, pos, n);
            continue;
        }
        std::size_t len;
        const char32_t cp = utf8::decode(p + pos, len);
        const char32_t lower = lowerOf(cp, table);
        if (lower == kSpecial || utf8::encodedLength(lower) != len) {
            const std::size_t segStart = lastSegmentStart(p, 0, pos);
            std::string out = fullLowerValid(std::string_view(utf8).substr(segStart));
            utf8.resize(segStart);
            utf8 += out;
            return;
        }
        if (lower != cp)
            utf8::encode(lower, p + pos, len);
        pos += len;
    }
}

} // namespace velmora
