/*
 * Counts types in a hash map that keeps insertion order, keyed by a multiply-and-fold string hash.
 * Lookups take a string_view, and a std::string is built only when add() meets a new type. merge()
 * goes through add(), so types new to this map enter in the other map's order.
 */
#include "engine/TypeCounts.h"

namespace velmora {

namespace {

inline std::uint64_t load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t mum(std::uint64_t a, std::uint64_t b)
{
    // The high half of the product is folded into the low half, so the upper input bits also
    // affect the low result bits.
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t K2 = 0x8ebc6af09c88c6e3ULL;

} // namespace

std::size_t TypeHash::operator()(std::string_view s) const noexcept
{
    const char* p = s.data();
    std::size_t n = s.size();
    // The full length goes in here, since n shrinks to the 0 to 15 leftover bytes below.
    std::uint64_t h = K0 ^ (n * K2);
    while (n >= 16) {
        h = mum(load64(p) ^ K1, load64(p + 8) ^ h);
        p += 16;
        n -= 16;
    }
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8); // overlapping read of the tail
    } else if (n >= 4) {
        std::uint32_t x, y;
        // The two reads overlap below 8 bytes: a 20-byte key leaves 4 after one round, and x and y
        // both read bytes 16 to 19.
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        const auto c0 = static_cast<unsigned char>(p[0]);
        // For lengths 1, 2 and 3 the indexes are 0,0,0 then 0,1,1 then 0,1,2, so no byte is
        // missed.
        const auto c1 = static_cast<unsigned char>(p[n >> 1]);
        const auto c2 = static_cast<unsigned char>(p[n - 1]);
        a = (std::uint64_t(c0) << 16) | (std::uint64_t(c1) << 8) | c2;
    }
    return static_cast<std::size_t>(mum(mum(a ^ K1, b ^ h) ^ K2, K0 ^ n));
}

Count TypeCounts::get(std::string_view type) const
{
    auto it = m_map.find(type);
    return it == m_map.end() ? 0 : it->second;
}

bool TypeCounts::contains(std::string_view type) const
{
    return m_map.find(type) != m_map.end();
}

const TypeCounts::value_type* TypeCounts::find(std::string_view type) const
{
    auto it = m_map.find(type);
    return it == m_map.end() ? nullptr : &*it;
}

void TypeCounts::add(std::string_view type, Count n)
{
    const std::size_t h = TypeHash{}(type);
    auto it = m_map.find(type, h);
    if (it != m_map.end())
        it.value() += n;
    else
        m_map.emplace(std::string(type), n);
}

void TypeCounts::merge(const TypeCounts& other)
{
    if (&other == this) {
        // Merging a map into itself doubles the counts in place, without calling add() on the map
        // being iterated.
        for (auto it = m_map.begin(); it != m_map.end(); ++it)
            it.value() += it->second;
        return;
    }
    for (const auto& [type, n] : other)
        add(type, n);
}

} // namespace velmora
