#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::utf8 {

// Decodes the code point at p, which must start a well-formed sequence
// (the text was validated when it was read); len receives its byte length.
inline char32_t decode(const unsigned char* p, std::size_t& len)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        len = 1;
        return c;
    }
    if (c < 0xE0) {
        len = 2;
        return (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (c < 0xF0) {
        len = 3;
        return (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    len = 4;
    return (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

// The byte length of cp's sequence.
inline std::size_t encodedLength(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes cp's sequence, encodedLength(cp) bytes, at q.
inline void encode(char32_t cp, unsigned char* q, std::size_t length)
{
    switch (length) {
    case 1:
        q[0] = static_cast<unsigned char>(cp);
        break;
    case 2:
        q[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        q[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        q[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        q[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        q[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        break;
    default:
        q[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        q[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        q[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        q[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
}

inline void append(std::string& out, char32_t cp)
{
    const std::size_t length = encodedLength(cp);
    const std::size_t at = out.size();
    out.resize(at + length);
    encode(cp, reinterpret_cast<unsigned char*>(out.data() + at), length);
}

// First position at or after from whose byte is not ASCII (n when none):
// whole words at a time, since most corpus text is ASCII.
inline std::size_t skipAscii(const unsigned char* p, std::size_t from, std::size_t n)
{
    std::size_t i = from;
#if defined(__SSE2__)
    // The byte's position straight from the block's high bits: text with a
    // non-ASCII letter every line stops here often.
    while (i + 32 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const auto high =
            static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
        if (high)
            return i + static_cast<std::size_t>(__builtin_ctz(high));
        i += 32;
    }
#endif
    while (i + 32 <= n) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL)
            break;
        i += 32;
    }
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace velmora::utf8
