#include "engine/text/Tokenizer.h"

#include "engine/Cancel.h"
#include "engine/text/Decoding.h"
#include "engine/text/Unicode.h"
#include "engine/text/Utf8.h"

#include <pcre2.h>

#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// Backtracking budget of one start position (PCRE2's default is 10 million):
// a nested repeat such as (a+)+$ that fails on a line of a few dozen letters
// reaches it within milliseconds; ordinary definitions stay far below it.
constexpr uint32_t kMatchLimit = 1000000;
// forEachMatch's result when a match gives no sane token (see there).
constexpr int kNoProgress = 1;
// countTokens takes a text a stretch at a time, each in a table of its own
// as a file of that size would be: a long text's table would outgrow the
// caches and miss on almost every token (measured: about 1.6 times the CPU
// time with 64 MiB stretches, none more with 256 KiB ones).
constexpr std::size_t kStretchBytes = std::size_t(256) << 10;

std::string pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0)
        return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

pcre2_code* compilePattern(const std::string& pattern)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions, &error,
                         &errorOffset, nullptr);
}

// Skips a "{...}" argument of an escape such as \p{L} or \x{41}; false when unclosed.
bool skipBraces(const std::string& p, std::size_t& i)
{
    if (i < p.size() && p[i] == '{') {
        const std::size_t close = p.find('}', i);
        if (close == std::string::npos)
            return false;
        i = close + 1;
    }
    return true;
}

// True when the definition is exactly one character class followed by a
// single greedy "+": a bracket class, or an escape naming a class (\p{..},
// \w, \d, ...). Anything unusual keeps the general path. The class's
// membership itself is always taken from PCRE2.
bool isSingleClassPlus(const std::string& p)
{
    if (p.size() < 3 || p.back() != '+')
        return false;
    if (p.find("\\Q") != std::string::npos || p.find("\\E") != std::string::npos ||
        p.find("[[:<:]]") != std::string::npos || p.find("[[:>:]]") != std::string::npos)
        return false;
    std::size_t i = 0;
    if (p[0] == '\\') {
        const char e = p[1];
        if (e == 'p' || e == 'P') {
            i = 2;
            if (p[i] == '{') {
                if (!skipBraces(p, i))
                    return false;
            } else {
                ++i;
            }
        } else if (std::string_view("wWdDsShHvV").find(e) != std::string_view::npos) {
            i = 2;
        } else {
            return false;
        }
    } else if (p[0] == '[') {
        i = 1;
        if (i < p.size() && p[i] == '^')
            ++i;
        if (i < p.size() && p[i] == ']')
            ++i; // a leading "]" is a literal
        bool closed = false;
        while (i < p.size()) {
            const char c = p[i];
            if (c == '\\') {
                if (i + 1 >= p.size())
                    return false;
                const char e = p[i + 1];
                i += 2;
                if (e == 'c') {
                    ++i;
                } else if (e == 'x' || e == 'o' || e == 'p' || e == 'P' || e == 'N') {
                    if (!skipBraces(p, i))
                        return false;
                    if ((e == 'p' || e == 'P') && i <= p.size() && p[i - 1] != '}')
                        ++i; // \pL: one-letter property
                }
            } else if (c == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
                const char kind = p[i + 1];
                const std::size_t end = p.find(std::string{kind, ']'}, i + 2);
                if (end == std::string::npos)
                    return false;
                i = end + 2;
            } else if (c == ']') {
                ++i;
                closed = true;
                break;
            } else {
                ++i;
            }
        }
        if (!closed)
            return false;
    } else {
        return false;
    }
    return i + 1 == p.size(); // only the "+" is left
}

using Span = TokenSpan;

} // namespace

struct Tokenizer::Impl
{
    pcre2_code* code = nullptr;
    uint32_t captures = 0;

    // The dedicated scanner: membership of every code point in the class.
    bool fast = false;
    // Per first byte: 0 an ASCII non-member, 1 an ASCII member, 2 the start
    // of a multi-byte character (looked up by code point).
    std::array<unsigned char, 256> byteKind{};
    std::shared_ptr<const std::vector<std::uint64_t>> memberBits; // bit per code point
    const std::uint64_t* members = nullptr;
    // The class's ASCII members are exactly the letters A-Z and a-z (the
    // default definition and its relatives): the text is then classified 64
    // bytes at a time.
    bool asciiLetters = false;
    // ASCII white space that no token holds: a long text may be cut there
    // into stretches, which then tokenise and lower-case as the whole does
    // (white space is neither cased nor case-ignorable, so no lower-casing
    // context reaches across it).
    std::array<bool, 256> cutsStretch{};
    bool stretches = false;

    ~Impl() { pcre2_code_free(code); }

    bool isMember(char32_t cp) const { return (members[cp >> 6] >> (cp & 63)) & 1; }

    // All matches, findall style: after an empty match the same position is
    // tried once more for a non-empty match, then the search moves on one
    // character. 0 when done, kNoProgress when a match gives no sane token,
    // or PCRE2's (negative) error code.
    template <class OnMatch>
    int forEachMatch(std::string_view subject, OnMatch&& onMatch) const;

    // The token spans of the text; false when a match gives no sane token
    // (the text then yields none). Throws TokenMatchError on a match error.
    bool pcreSpans(std::string_view text, std::vector<Span>& spans) const;
    void buildMembership(const std::string& tokenDef);

    // Every token of a prepared text, in order, to emit; false when the text
    // yields none because a match gives no sane token.
    template <class Emit>
    bool forEachToken(std::string_view text, Emit&& emit) const;
    template <class Emit>
    void scan(std::string_view text, Emit&& emit) const;
    template <class Emit>
    void scanBytes(std::string_view text, Emit&& emit) const;
    template <class Emit>
    void scanLetterBlocks(std::string_view text, Emit&& emit) const;
};

template <class OnMatch>
int Tokenizer::Impl::forEachMatch(std::string_view subject, OnMatch&& onMatch) const
{
    struct MatchResources
    {
        pcre2_match_data* data = nullptr;
        pcre2_match_context* context = nullptr;
        pcre2_jit_stack* stack = nullptr;
        ~MatchResources()
        {
            pcre2_match_data_free(data);
            pcre2_match_context_free(context);
            pcre2_jit_stack_free(stack);
        }
    } res;
    res.data = pcre2_match_data_create_from_pattern(code, nullptr);
    res.context = pcre2_match_context_create(nullptr);
    res.stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (!res.data || !res.context)
        throw std::bad_alloc();
    if (res.stack)
        pcre2_jit_stack_assign(res.context, nullptr, res.stack);
    pcre2_set_match_limit(res.context, kMatchLimit);

    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const std::size_t n = subject.size();
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(res.data);
    std::size_t start = 0;
    std::size_t calls = 0;
    uint32_t options = 0;
    while (start <= n) {
        // A call costs from a few bytes' scanning to a full backtracking budget.
        if ((++calls & 63) == 0)
            checkCancelled();
        // The text was validated once up front; checking again on every call
        // would make the loop quadratic.
        const int rc = pcre2_match(code, s, n, start, options | PCRE2_NO_UTF_CHECK, res.data, res.context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (options == 0 || start >= n)
                break;
            options = 0;
            ++start;
            while (start < n && (subject[start] & 0xC0) == 0x80)
                ++start;
            continue;
        }
        if (rc < 0)
            return rc;
        const PCRE2_SIZE from = ov[0], to = ov[1];
        if (to < from || from < start)
            return kNoProgress; // only \K inside a lookaround does this; no sane token, and no progress
        onMatch(rc, ov);
        start = to;
        options = from == to ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    return 0;
}

bool Tokenizer::Impl::pcreSpans(std::string_view text, std::vector<Span>& spans) const
{
    // Token: the whole match with no capture group; the group's text with one
    // (empty when the group took no part). With two or more groups we take the
    // lowest-numbered group that took part in the match, so alternations such
    // as (\w+)'s|(\d+)% give one token per match; empty when none took part.
    const uint32_t groups = captures;
    const int rc = forEachMatch(text, [&](int pairs, const PCRE2_SIZE* ov) {
        if (groups == 0) {
            spans.push_back({ov[0], ov[1] - ov[0]});
            return;
        }
        for (int g = 1; g < pairs && g <= static_cast<int>(groups); ++g) {
            if (ov[2 * g] != PCRE2_UNSET) {
                spans.push_back({ov[2 * g], ov[2 * g + 1] - ov[2 * g]});
                return;
            }
        }
        spans.push_back({ov[0], 0}); // empty, at the match, so places stay in text order
    });
    if (rc < 0)
        throw TokenMatchError(rc, pcreMessage(rc));
    return rc == 0;
}

void Tokenizer::Impl::buildMembership(const std::string& tokenDef)
{
    // Filling the table takes a pass over every code point; runs and tests
    // that build tokenizers for the same definition again share it.
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<const std::vector<std::uint64_t>>> cache;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = cache.find(tokenDef);
        if (it != cache.end())
            memberBits = it->second;
    }
    if (!memberBits) {
        // Every code point once, in order (surrogates cannot occur in text).
        // The class's own matches over it are exactly its runs of members.
        static const std::string all = [] {
            std::string s(4 * 0x110000, '\0');
            auto* q = reinterpret_cast<unsigned char*>(s.data());
            for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
                if (cp < 0x80) {
                    *q++ = static_cast<unsigned char>(cp);
                } else if (cp < 0x800) {
                    *q++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
                    *q++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    if (cp >= 0xD800 && cp <= 0xDFFF)
                        continue;
                    *q++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
                    *q++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                    *q++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                } else {
                    *q++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
                    *q++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                    *q++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                    *q++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                }
            }
            s.resize(static_cast<std::size_t>(q - reinterpret_cast<unsigned char*>(s.data())));
            return s;
        }();
        auto bits = std::make_shared<std::vector<std::uint64_t>>((kMaxCodePoint + 1 + 63) / 64, 0);
        const auto* bytes = reinterpret_cast<const unsigned char*>(all.data());
        const bool ok = 0 == forEachMatch(all, [&](int, const PCRE2_SIZE* ov) {
                            std::size_t i = ov[0];
                            while (i < ov[1]) {
                                std::size_t len;
                                const char32_t cp = utf8::decode(bytes + i, len);
                                (*bits)[cp >> 6] |= std::uint64_t(1) << (cp & 63);
                                i += len;
                            }
                        });
        if (!ok)
            return; // the general path serves
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (cache.size() >= 32)
            cache.clear();
        cache.emplace(tokenDef, bits);
        memberBits = std::move(bits);
    }
    members = memberBits->data();
    for (int c = 0; c < 256; ++c)
        byteKind[c] = c < 0x80 ? (isMember(static_cast<char32_t>(c)) ? 1 : 0) : 2;
    asciiLetters = true;
    for (int c = 0; c < 0x80; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if ((byteKind[c] == 1) != letter)
            asciiLetters = false;
    }
    fast = true;
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        cutsStretch[c] = byteKind[c] == 0;
        stretches = stretches || cutsStretch[c];
    }
}

template <class Emit>
void Tokenizer::Impl::scan(std::string_view text, Emit&& emit) const
{
#if defined(__SSE2__)
    if (asciiLetters) {
        scanLetterBlocks(text, std::forward<Emit>(emit));
        return;
    }
#endif
    scanBytes(text, std::forward<Emit>(emit));
}

#if defined(__SSE2__)
namespace {

// Bit k of letter: byte k of the 64 at p is an ASCII letter; of high: it is
// not ASCII; of cont: it continues a multi-byte character.
inline void classifyLetters(const unsigned char* p, std::uint64_t& letter, std::uint64_t& high, std::uint64_t& cont)
{
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a');
    const __m128i span = _mm_set1_epi8(25);
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i top1 = _mm_set1_epi8(static_cast<char>(0x80));
    letter = 0;
    high = 0;
    cont = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // (b | 0x20) - 'a' <= 25 holds for ASCII letters only (bytes from
        // 0x80 land at 0x1F and above).
        const __m128i d = _mm_sub_epi8(_mm_or_si128(v, bit5), a);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
        const __m128i isCont = _mm_cmpeq_epi8(_mm_and_si128(v, top2), top1);
        letter |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(isLetter))) << (16 * k);
        high |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(v))) << (16 * k);
        cont |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(isCont))) << (16 * k);
    }
}

} // namespace

// Each 64-byte block becomes a mask of the bytes that belong to member
// characters (every byte of a multi-byte member); tokens are its runs of ones,
// read off the mask's edges. The edges alternate start, end, start, ..., so
// the loop has no hard-to-predict branch per token.
template <class Emit>
void Tokenizer::Impl::scanLetterBlocks(std::string_view text, Emit&& emit) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t spill = 0;   // member bits of a character begun in the previous block
    std::uint64_t inToken = 0; // 1 when the previous block ended inside a token
    std::size_t start = 0;     // where the token in progress began
    for (std::size_t base = 0; base < n; base += 64) {
        if ((base & (kCancelCheckBytes - 1)) == 0 && base > 0)
            checkCancelled();
        std::uint64_t member, high, cont;
        if (base + 64 <= n) {
            classifyLetters(p + base, member, high, cont);
        } else {
            unsigned char tail[64] = {}; // zeros: ASCII non-members
            std::memcpy(tail, p + base, n - base);
            classifyLetters(tail, member, high, cont);
        }
        member |= spill;
        spill = 0;
        for (std::uint64_t leads = high & ~cont; leads; leads &= leads - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(leads));
            std::size_t len;
            if (!isMember(utf8::decode(p + base + k, len)))
                continue;
            const unsigned __int128 bits = static_cast<unsigned __int128>((std::uint64_t(1) << len) - 1) << k;
            member |= static_cast<std::uint64_t>(bits);
            spill = static_cast<std::uint64_t>(bits >> 64);
        }
        std::uint64_t edges = member ^ ((member << 1) | inToken);
        inToken = member >> 63;
        for (; edges; edges &= edges - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(edges));
            if ((member >> k) & 1)
                start = base + k;
            else
                emit(std::string_view(text.data() + start, base + k - start));
        }
    }
    if (inToken)
        emit(std::string_view(text.data() + start, n - start));
}
#endif

template <class Emit>
void Tokenizer::Impl::scanBytes(std::string_view text, Emit&& emit) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Checks between stretches of about a megabyte, outside the token
        // loop (a token may run on past a stretch's end).
        if (i > 0)
            checkCancelled();
        const std::size_t stretchEnd = n - i > kCancelCheckBytes ? i + kCancelCheckBytes : n;
        while (i < stretchEnd) {
            // Skip non-members.
            for (;;) {
                while (i < n && byteKind[p[i]] == 0)
                    ++i;
                if (i >= n)
                    return;
                if (byteKind[p[i]] == 1)
                    break;
                std::size_t len;
                if (isMember(utf8::decode(p + i, len)))
                    break;
                i += len;
            }
            const std::size_t start = i;
            // Take members.
            for (;;) {
                while (i < n && byteKind[p[i]] == 1)
                    ++i;
                if (i >= n || byteKind[p[i]] == 0)
                    break;
                std::size_t len;
                if (!isMember(utf8::decode(p + i, len)))
                    break;
                i += len;
            }
            emit(std::string_view(text.data() + start, i - start));
        }
    }
}

TokenMatchError::TokenMatchError(int code, const std::string& pcreMessage)
    : std::runtime_error(pcreMessage), m_code(code)
{}

bool TokenMatchError::limitReached() const
{
    return m_code == PCRE2_ERROR_MATCHLIMIT || m_code == PCRE2_ERROR_DEPTHLIMIT || m_code == PCRE2_ERROR_HEAPLIMIT ||
           m_code == PCRE2_ERROR_JIT_STACKLIMIT;
}

RunError TokenMatchError::forFile(const std::string& path) const
{
    const std::string cause = "PCRE2 error " + std::to_string(m_code) + ": " + what();
    if (limitReached())
        return RunError("The token definition needs too much backtracking on " + path + ".", cause);
    return RunError("The token definition could not be matched on " + path + ": " + what(), cause);
}

Tokenizer::Tokenizer(const std::string& tokenDef, bool ignoreCase) : m_ignoreCase(ignoreCase)
{
    auto impl = std::make_shared<Impl>();
    impl->code = compilePattern(tokenDef);
    if (impl->code) {
        pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE); // the interpreter serves if JIT is unavailable
        pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &impl->captures);
        if (impl->captures == 0 && isSingleClassPlus(tokenDef))
            impl->buildMembership(tokenDef);
    }
    m_impl = std::move(impl);
}

Tokenizer::~Tokenizer() = default;
Tokenizer::Tokenizer(const Tokenizer&) = default;
Tokenizer& Tokenizer::operator=(const Tokenizer&) = default;

bool Tokenizer::isValidPattern(const std::string& tokenDef)
{
    pcre2_code* code = compilePattern(tokenDef);
    pcre2_code_free(code);
    return code != nullptr;
}

bool Tokenizer::valid() const
{
    return m_impl->code != nullptr;
}

bool Tokenizer::usesFastScanner() const
{
    return m_impl->fast;
}

std::optional<std::string_view> Tokenizer::prepare(std::string_view text, bool knownValid, std::string& lowered) const
{
    if (!valid() || (!knownValid && !isValidUtf8(text)))
        return std::nullopt;
    if (!m_ignoreCase)
        return text;
    if (text.data() == lowered.data() && text.size() == lowered.size())
        fullLowerValidInPlace(lowered); // the text is lowered itself: no copy
    else
        lowered = fullLowerValid(text);
    return std::string_view(lowered);
}

template <class Emit>
bool Tokenizer::Impl::forEachToken(std::string_view text, Emit&& emit) const
{
    if (fast) {
        scan(text, std::forward<Emit>(emit));
        return true;
    }
    // All tokens first: a match error part-way yields no tokens at all.
    std::vector<Span> spans;
    if (!pcreSpans(text, spans))
        return false;
    for (const Span& s : spans)
        emit(text.substr(s.start, s.length));
    return true;
}

std::vector<std::string> Tokenizer::tokenizeText(std::string_view text) const
{
    std::vector<std::string> tokens;
    std::string lowered;
    const std::optional<std::string_view> prepared = prepare(text, false, lowered);
    if (prepared)
        m_impl->forEachToken(*prepared, [&](std::string_view t) { tokens.emplace_back(t); });
    return tokens;
}

bool Tokenizer::countsInStretches() const
{
    return m_impl->stretches;
}

Count Tokenizer::countStretches(std::string_view text,
                                const std::function<void(const std::vector<TypeCounts::Pending>&)>& take) const
{
    const Impl& impl = *m_impl;
    std::vector<TypeCounts::Pending> entries;
    std::string lowered;
    Count total = 0;
    const std::size_t n = text.size();
    for (std::size_t from = 0; from < n;) {
        checkCancelled();
        std::size_t to = n - from > kStretchBytes ? from + kStretchBytes : n;
        while (to < n && !impl.cutsStretch[static_cast<unsigned char>(text[to])])
            ++to;
        std::string_view stretch = text.substr(from, to - from);
        if (m_ignoreCase) {
            lowered = fullLowerValid(stretch);
            stretch = lowered;
        }
        entries.clear();
        if (stretch.size() <= TextTypes::kMaxText) {
            TextTypes types(stretch, stretch.size() / 16 + 16);
            impl.scan(stretch, [&](std::string_view t) {
                types.add(t);
                ++total;
            });
            types.entries(entries);
        } else { // a stretch without white space longer than a table's slot can say
            TypeCounts types;
            impl.scan(stretch, [&](std::string_view t) {
                types.add(t);
                ++total;
            });
            for (std::size_t i = 0; i < types.size(); ++i) {
                const std::string_view type = types.typeAt(i);
                entries.push_back({type, types.countAt(static_cast<std::uint32_t>(i)), TypeHash{}(type)});
            }
            take(entries);
            from = to;
            continue;
        }
        take(entries);
        from = to;
    }
    return total;
}

Count Tokenizer::countTokens(std::string_view text, TypeCounts& counts) const
{
    if (countsInStretches()) {
        if (!isValidUtf8(text))
            return 0;
        return countStretches(text, [&](const std::vector<TypeCounts::Pending>& entries) {
            counts.addAll(entries.data(), entries.size());
        });
    }
    std::string lowered;
    const std::optional<std::string_view> prepared = prepare(text, false, lowered);
    if (!prepared)
        return 0;
    // Counted as files are, in a table of its own whose types then go into
    // counts in order of first occurrence, a stretch of the text at a time;
    // each stretch's table is merged before the next begins, which keeps
    // that order.
    std::optional<TextTypes> types;
    const char* stretchEnd = nullptr;
    std::vector<TypeCounts::Pending> entries;
    const auto mergeStretch = [&] {
        if (!types)
            return;
        entries.clear();
        types->entries(entries);
        types.reset();
        counts.addAll(entries.data(), entries.size());
    };
    Count total = 0;
    const bool ok = m_impl->forEachToken(*prepared, [&](std::string_view t) {
        ++total;
        if (t.size() > TextTypes::kMaxText) [[unlikely]] { // longer than a table's slot can say
            mergeStretch();
            counts.add(t);
            return;
        }
        if (!types || t.data() >= stretchEnd) {
            mergeStretch();
            const std::string_view rest = prepared->substr(static_cast<std::size_t>(t.data() - prepared->data()));
            const std::size_t stretch = std::min(rest.size(), kStretchBytes);
            types.emplace(rest, stretch / 16 + 16);
            stretchEnd = t.data() + stretch;
        }
        types->add(t);
    });
    if (!ok)
        return 0;
    mergeStretch();
    return total;
}

Count Tokenizer::collectTokens(std::string& text, std::vector<TypeCounts::Pending>& out, bool knownValid) const
{
    Count total = 0;
    inspectTokens(text, knownValid, [&](const TextTypes& types, Count n) {
        types.entries(out);
        total = n;
    });
    return total;
}

void Tokenizer::inspectTokens(std::string& text, bool knownValid,
                              const std::function<void(const TextTypes&, Count)>& inspect) const
{
    // Lower-cased in place: the table's views point into text.
    if (!prepare(text, knownValid, text))
        return;
    if (text.size() > TextTypes::kMaxText)
        throw std::length_error("text too long to count in one table");
    checkCancelled(); // before the table, whose memory is all touched at once
    TextTypes types(text, text.size() / 16 + 16);
    Count total = 0;
    if (!m_impl->forEachToken(text, [&](std::string_view t) {
            types.add(t);
            ++total;
        }))
        return;
    inspect(types, total);
}

Count Tokenizer::collectTokens(std::string& text, bool knownValid, WorkerVocabulary& vocabulary,
                               WorkerVocabulary::File& out) const
{
    out = WorkerVocabulary::File();
    if (!prepare(text, knownValid, text))
        return 0;
    if (text.size() > TextTypes::kMaxText)
        throw std::length_error("text too long to count in one table");
    checkCancelled();
    vocabulary.begin(text, out);
    Count total = 0;
    bool ok = false;
    try {
        ok = m_impl->forEachToken(text, [&](std::string_view t) {
            vocabulary.add(t);
            ++total;
        });
    } catch (...) {
        if (vocabulary.keepsTotals() && vocabulary.countedOfText() > 0) {
            // Given up (or failed) part-way: its first tokens are in the
            // totals already, and go out again, all of them, even while work
            // is being given up.
            static const std::atomic<std::size_t> never{std::numeric_limits<std::size_t>::max()};
            const CancelScope finish(never, 0);
            std::size_t counted = vocabulary.countedOfText();
            m_impl->forEachToken(text, [&](std::string_view t) {
                if (counted > 0) {
                    vocabulary.takeBack(t);
                    --counted;
                }
            });
        }
        throw;
    }
    if (!ok) {
        // Left open: its new types were never announced (no token was counted).
        out = WorkerVocabulary::File();
        return 0;
    }
    vocabulary.end();
    return total;
}

std::optional<std::string_view> Tokenizer::tokenSpans(std::string_view text, bool knownValid, std::string& lowered,
                                                      std::vector<TokenSpan>& spans) const
{
    const std::optional<std::string_view> prepared = prepare(text, knownValid, lowered);
    if (!prepared)
        return std::nullopt;
    const char* base = prepared->data();
    if (!m_impl->forEachToken(*prepared, [&](std::string_view t) {
            spans.push_back({static_cast<std::size_t>(t.data() - base), t.size()});
        })) {
        spans.clear();
        return std::nullopt;
    }
    return prepared;
}

} // namespace velmora
