#include "engine/text/EncodingCheck.h"

#include "engine/text/Utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

constexpr std::size_t kSampleBytes = std::size_t(64) << 10;

inline unsigned char byteAt(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// ---- the decoding chain's conditions of success (Decoding.cpp)

// Strict UTF-8 after an optional signature; a sequence cut off by the end,
// valid so far, is dropped by the decoder and so succeeds.
bool utf8Succeeds(std::string_view s)
{
    if (startsWith(s, "\xEF\xBB\xBF"))
        s.remove_prefix(3);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        i = utf8::skipAscii(p, i, n);
        if (i >= n)
            break;
        const unsigned char c = p[i];
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n)
                return true;
            const unsigned char b = p[i + k];
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

// No unpaired surrogate, except a high one in the last complete unit.
bool utf16leSucceeds(std::string_view s)
{
    const std::size_t units = s.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const unsigned hiByte = byteAt(s, 2 * u + 1);
        if (hiByte < 0xD8 || hiByte > 0xDF)
            continue;
        if (hiByte >= 0xDC)
            return false; // a low surrogate without a high one
        if (u + 1 == units)
            return true;
        const unsigned next = byteAt(s, 2 * u + 3);
        if (next < 0xDC || next > 0xDF)
            return false;
        ++u;
    }
    return true;
}

bool isCp1252Undefined(unsigned char b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// ---- evidence

// Bytes that UTF-16 puts beside ASCII and the scripts up to U+1FFF.
inline bool isSmall(unsigned char b)
{
    return b < 0x20;
}

enum class Pairing { None, SmallOdd, SmallEven };

// Byte pairs whose odd (or even) byte is nearly always small while the other
// mostly is not: UTF-16LE (or BE) of text below U+2000. Plain text has small
// bytes only at its line ends.
Pairing pairing(std::string_view sample)
{
    const std::size_t pairs = sample.size() / 2;
    if (pairs < 4)
        return Pairing::None;
    std::size_t smallEven = 0, smallOdd = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Every file read is checked: 16 bytes at a time, a 1 per small byte,
    // summed apart for even and odd positions.
    const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i one = _mm_set1_epi8(1);
    const __m128i evenBytes = _mm_set1_epi16(0x00FF);
    const __m128i zero = _mm_setzero_si128();
    __m128i even = zero, odd = zero;
    for (; i + 16 <= sample.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i small = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v), one);
        even = _mm_add_epi64(even, _mm_sad_epu8(_mm_and_si128(small, evenBytes), zero));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_andnot_si128(evenBytes, small), zero));
    }
    alignas(16) std::uint64_t sums[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), even);
    smallEven = static_cast<std::size_t>(sums[0] + sums[1]);
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), odd);
    smallOdd = static_cast<std::size_t>(sums[0] + sums[1]);
#endif
    for (; i + 1 < sample.size(); i += 2) {
        smallEven += isSmall(byteAt(sample, i));
        smallOdd += isSmall(byteAt(sample, i + 1));
    }
    if (smallOdd * 4 >= pairs * 3 && smallEven * 2 < pairs)
        return Pairing::SmallOdd;
    if (smallEven * 4 >= pairs * 3 && smallOdd * 2 < pairs)
        return Pairing::SmallEven;
    return Pairing::None;
}

inline bool isControl(unsigned char b)
{
    return (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D) || b == 0x7F;
}

// Bytes that read as text in Windows-1252, Windows-1251 and KOI8-R alike: no
// control bytes, and few in 0x80 to 0xBF (symbols, box drawing, rare
// letters). UTF-16 of other scripts has both in plenty.
bool readsAsSingleByteText(std::string_view sample)
{
    std::size_t controls = 0, uncommon = 0;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        controls += isControl(b);
        uncommon += isControl(b) || (b >= 0x80 && b < 0xC0);
    }
    return controls * 200 <= sample.size() && uncommon * 10 <= sample.size();
}

// Russian letter frequencies per 10,000 letters, а to я without ё.
constexpr std::array<int, 32> kRussianFrequency = {
    801, 159, 454, 170, 298, 845, 94, 165, 735, 121, 349, 440, 321, 670, 1097, 281,
    473, 547, 626, 262, 26,  97,  48, 144, 73,  36,  4,   190, 174, 32,  64,   201,
};

// KOI8-R 0xC0 to 0xDF (lower case; 0xE0 to 0xFF the same in upper case) as
// indexes into а to я.
constexpr std::array<unsigned char, 32> kKoi8rLetter = {
    30, 0,  1,  22, 4,  5,  20, 3, 21, 8,  9, 10, 11, 12, 13, 14,
    15, 31, 16, 17, 18, 19, 6,  2, 28, 27, 7, 24, 29, 25, 23, 26,
};

// Mean Russian frequency of the letters that bytes from 0xC0 up make, lower
// case only, read as Windows-1251 and as KOI8-R.
struct CyrillicScores
{
    double cp1251 = 0, koi8r = 0;
};

CyrillicScores cyrillicScores(std::string_view sample)
{
    long long w = 0, k = 0, letters = 0;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0xC0)
            continue;
        ++letters;
        if (b >= 0xE0)
            w += kRussianFrequency[b - 0xE0]; // Windows-1251 lower case
        else
            k += kRussianFrequency[kKoi8rLetter[b - 0xC0]]; // KOI8-R lower case
    }
    if (letters == 0)
        return {};
    return {double(w) / double(letters), double(k) / double(letters)};
}

// Letters: ASCII ones, and every byte from 0xC0 up (letters in all three code
// pages bar two signs of Windows-1252).
struct LetterCounts
{
    std::size_t ascii = 0, high = 0;
};

LetterCounts letterCounts(std::string_view sample)
{
    LetterCounts c;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
            ++c.ascii;
        else if (b >= 0xC0)
            ++c.high;
    }
    return c;
}

// Western European text has a few letters from 0xC0 up (German about 1 in
// 70, French 1 in 30); Cyrillic and Greek code pages put nearly all there.
bool highLettersDominate(const LetterCounts& c)
{
    return c.high >= 4 && c.high >= c.ascii;
}

// Which code page single-byte text dominated by letters from 0xC0 up is in.
// A correct reading of Russian scores about 5.5 % (the letters' own mean
// frequency); a wrong one mostly meets upper case and scores far less.
LikelyEncoding nonWesternCodePage(std::string_view sample)
{
    const CyrillicScores s = cyrillicScores(sample);
    if (s.cp1251 >= 400 && s.cp1251 >= 2 * s.koi8r)
        return LikelyEncoding::Windows1251;
    if (s.koi8r >= 400 && s.koi8r >= 2 * s.cp1251)
        return LikelyEncoding::Koi8r;
    return LikelyEncoding::OtherSingleByte;
}

std::optional<LikelyEncoding> fromPairing(Pairing p, std::string_view bytes)
{
    if (p == Pairing::SmallEven)
        return startsWith(bytes, "\xFE\xFF") ? LikelyEncoding::Utf16be : LikelyEncoding::Utf16beNoSignature;
    if (p == Pairing::SmallOdd)
        return startsWith(bytes, "\xFF\xFE") ? LikelyEncoding::Utf16le : LikelyEncoding::Utf16leNoSignature;
    return std::nullopt;
}

} // namespace

std::optional<DecodeBranch> decodingBranch(std::string_view bytes)
{
    if (utf8Succeeds(bytes))
        return DecodeBranch::Utf8;
    if (utf16leSucceeds(bytes))
        return DecodeBranch::Utf16le;
    // ASCII is never reached: bytes it takes are UTF-8, and it fails on the
    // bytes that fail Windows-1252.
    for (const char ch : bytes)
        if (isCp1252Undefined(static_cast<unsigned char>(ch)))
            return std::nullopt;
    return DecodeBranch::Windows1252;
}

std::string_view likelyEncodingName(LikelyEncoding encoding)
{
    switch (encoding) {
    case LikelyEncoding::Utf16be:
        return "UTF-16BE";
    case LikelyEncoding::Utf16le:
        return "UTF-16LE";
    case LikelyEncoding::Utf16beNoSignature:
        return "UTF-16BE without signature";
    case LikelyEncoding::Utf16leNoSignature:
        return "UTF-16LE without signature";
    case LikelyEncoding::Windows1252:
        return "Windows-1252";
    case LikelyEncoding::Windows1251:
        return "Windows-1251";
    case LikelyEncoding::Koi8r:
        return "KOI8-R";
    case LikelyEncoding::OtherSingleByte:
        break;
    }
    return "a single-byte code page other than Windows-1252";
}

std::optional<LikelyEncoding> checkEncoding(std::string_view bytes, DecodeBranch branch)
{
    const std::string_view sample = bytes.substr(0, kSampleBytes);
    const Pairing pairs = pairing(sample);

    switch (branch) {
    case DecodeBranch::Utf8:
        // UTF-16 whose bytes all lie below 0x80 is valid UTF-8.
        return fromPairing(pairs, bytes);

    case DecodeBranch::Utf16le: {
        if (startsWith(bytes, "\xFE\xFF"))
            return LikelyEncoding::Utf16be; // the text starts with U+FFFE
        if (startsWith(bytes, "\xFF\xFE") || pairs == Pairing::SmallOdd)
            return std::nullopt; // UTF-16LE indeed
        if (pairs == Pairing::SmallEven)
            return LikelyEncoding::Utf16beNoSignature;
        // Pairs that are not UTF-16 of text below U+2000 and read as
        // single-byte text: the CJK-like characters of a legacy file.
        if (!readsAsSingleByteText(sample))
            return std::nullopt;
        return highLettersDominate(letterCounts(sample)) ? nonWesternCodePage(sample) : LikelyEncoding::Windows1252;
    }

    case DecodeBranch::Windows1252:
        // UTF-16 with a stray surrogate falls through to here.
        if (startsWith(bytes, "\xFE\xFF"))
            return LikelyEncoding::Utf16be;
        if (const auto utf16 = fromPairing(pairs, bytes))
            return utf16;
        if (highLettersDominate(letterCounts(sample)))
            return nonWesternCodePage(sample);
        return std::nullopt;

    case DecodeBranch::Ascii:
        break;
    }
    return std::nullopt;
}

} // namespace velmora
