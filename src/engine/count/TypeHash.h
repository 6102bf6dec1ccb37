#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {

namespace detail {

inline std::uint64_t load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t mum(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
inline constexpr std::uint64_t K2 = 0x8ebc6af09c88c6e3ULL;

// The hash of a string of up to 8 bytes, given as its zero-padded
// little-endian word.
inline std::uint64_t hashShort(std::uint64_t word, std::size_t length)
{
    return mum(word ^ K1, K2 ^ length);
}

// kLowBytes[k]: a mask of a word's first k bytes (k from 0 to 8).
inline constexpr std::uint64_t kLowBytes[9] = {
    0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~std::uint64_t(0),
};

// TypeHash of a string of up to 15 bytes, from its first word (zero-padded
// when shorter than 8 bytes) and the word that ends at its last byte (any
// word when up to 8 bytes long), without a branch on the length.
inline std::uint64_t hashUpTo15(std::uint64_t first, std::uint64_t last, std::size_t length)
{
    const bool isLong = length > 8;
    const std::uint64_t inner = mum(first ^ K1, isLong ? last ^ K0 ^ (length * K2) : K2 ^ length);
    const std::uint64_t outer = mum(inner ^ K2, K0 ^ length);
    return isLong ? outer : inner;
}

inline bool sameBytes(const char* a, const char* b, std::size_t n)
{
    while (n >= 8) {
        if (load64(a) != load64(b))
            return false;
        a += 8;
        b += 8;
        n -= 8;
    }
    if (n >= 4) { // two overlapping 4-byte words cover 4 to 7 bytes
        std::uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace detail

// Use it for every table keyed by type: all of them hash alike, so a hash
// computed once (on the thread that counted a file) serves each of them.
//
// A fast 64-bit string hash (multiply-fold over 8-byte words). Tokens are
// short, so per-call overhead matters more than throughput on long keys.
struct TypeHash
{
    using is_transparent = void;
    inline std::size_t operator()(std::string_view s) const noexcept;
    std::size_t operator()(const std::string& s) const noexcept { return (*this)(std::string_view(s)); }
    std::size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }
};

// The equality that goes with TypeHash in maps looked up by string_view.
struct TypeEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

inline std::size_t TypeHash::operator()(std::string_view s) const noexcept
{
    const char* p = s.data();
    std::size_t n = s.size();
    if (n <= 8) {
        // The bytes as one zero-padded word, so that the file tallies, which
        // hold short tokens as such words, hash them the same way.
        std::uint64_t word = 0;
        if (n >= 4) {
            std::uint32_t x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + n - 4, 4);
            word = x | (std::uint64_t(y) << (8 * (n - 4)));
        } else if (n > 0) {
            const auto c0 = static_cast<unsigned char>(p[0]);
            const auto c1 = static_cast<unsigned char>(p[n >> 1]);
            const auto c2 = static_cast<unsigned char>(p[n - 1]);
            word = c0 | (std::uint64_t(c1) << (8 * (n >> 1))) | (std::uint64_t(c2) << (8 * (n - 1)));
        }
        return static_cast<std::size_t>(detail::hashShort(word, n));
    }
    std::uint64_t h = detail::K0 ^ (n * detail::K2);
    while (n > 16) {
        h = detail::mum(detail::load64(p) ^ detail::K1, detail::load64(p + 8) ^ h);
        p += 16;
        n -= 16;
    }
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        a = detail::load64(p);
        b = detail::load64(p + n - 8); // overlapping read of the tail
    } else if (n >= 4) {
        std::uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else {
        const auto c0 = static_cast<unsigned char>(p[0]);
        const auto c1 = static_cast<unsigned char>(p[n >> 1]);
        const auto c2 = static_cast<unsigned char>(p[n - 1]);
        a = (std::uint64_t(c0) << 16) | (std::uint64_t(c1) << 8) | c2;
    }
    return static_cast<std::size_t>(
        detail::mum(detail::mum(a ^ detail::K1, b ^ h) ^ detail::K2, detail::K0 ^ s.size()));
}

} // namespace velmora
