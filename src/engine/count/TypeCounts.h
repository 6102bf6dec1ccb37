#pragma once

#include "engine/Types.h"
#include "engine/count/GrowArray.h"
#include "engine/count/TypeHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// A type as a TypeCounts holds it: a view of the map's own bytes (valid until
// the map next changes) that also converts to std::string.
struct TypeName : std::string_view
{
    TypeName() = default;
    TypeName(std::string_view v) : std::string_view(v) {}
    operator std::string() const { return std::string(data(), size()); }
};

// Use it for the run's type counts and any map of type to count that must
// keep the order of first occurrence.
//
// Insertion-ordered map type -> Count. Reading an absent type yields 0;
// iteration follows first insertion.
//
// Compact, since a run may hold tens of millions of types: each type has a
// 16-byte key, which holds a type of up to 15 bytes (most of them) itself and
// a longer one's length and place in an arena of such types' bytes; counts sit
// in a parallel array; an open-addressing table of 8-byte slots (32 bits of
// the hash, 32 bits of the position) finds them. A lookup that hits reads its
// slot, then the key and the count, which can be fetched together. No hash is
// kept per type: growing the table hashes the keys again, in order. About
// 16 + 8 + 11 to 21 bytes per type (a short type's bytes included), and
// growth moves no array (GrowArray).
class TypeCounts
{
public:
    using value_type = std::pair<TypeName, Count>;

    // Iteration in insertion order; elements are (type, count) pairs made on
    // the fly, the type viewing the map's bytes.
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TypeCounts::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer
        {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };

        const_iterator() = default;
        value_type operator*() const { return {m_map->typeAt(m_i), m_map->m_counts[m_i]}; }
        pointer operator->() const { return {**this}; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_i;
            return old;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        friend class TypeCounts;
        const_iterator(const TypeCounts* map, std::size_t i) : m_map(map), m_i(i) {}
        const TypeCounts* m_map = nullptr;
        std::size_t m_i = 0;
    };

    TypeCounts() = default;
    TypeCounts(const TypeCounts&) = default;
    TypeCounts(TypeCounts&&) noexcept = default;
    TypeCounts& operator=(const TypeCounts&) = default;
    TypeCounts& operator=(TypeCounts&&) noexcept = default;

    Count get(std::string_view type) const; // 0 when absent
    bool contains(std::string_view type) const;
    // A new type enters at the end (also with n == 0). A count that would
    // leave the 64-bit range throws CountRangeError and stays as it was.
    void add(std::string_view type, Count n = 1);
    void add(std::string_view type, Count n, std::uint64_t hash); // hash == TypeHash{}(type)
    void merge(const TypeCounts& other);                          // add() every entry of other, in other's order
    // The position of a type in insertion order; a new type enters at the
    // end with count 0. For callers that sum a type's counts apart.
    std::uint32_t positionOrAdd(std::string_view type);
    std::uint32_t positionOrAdd(std::string_view type, std::uint64_t hash); // hash == TypeHash{}(type)
    // Adds n to the count at a position; throws CountRangeError as add() does.
    void addAt(std::uint32_t position, Count n) { addTo(position, n); }
    void prefetchCount(std::uint32_t position) const { __builtin_prefetch(&m_counts[position]); }
    Count& countAt(std::uint32_t position) { return m_counts[position]; }
    Count countAt(std::uint32_t position) const { return m_counts[position]; }
    // The type at a position, viewing the map's own bytes (valid until the
    // next change of the map).
    std::string_view typeAt(std::size_t position) const { return m_keys[position].view(m_bytes.data()); }
    // Every count, by position.
    const Count* counts() const { return m_counts.data(); }
    std::size_t size() const { return m_counts.size(); }
    bool empty() const { return m_counts.empty(); }
    // Empties the map and gives its memory back.
    void clear();
    void reserve(std::size_t n);

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Adds a sequence of (type, count, hash) in order, prefetching ahead: the
    // large maps of a run miss the cache on almost every lookup.
    struct Pending
    {
        std::string_view type;
        Count n;
        std::uint64_t hash;
    };
    // items of distinct types; positions, when given, receives the position
    // (in insertion order) of each item's type. Throws CountRangeError as
    // add() does; the items before the failing one stay added.
    void addAll(const Pending* items, std::size_t count, std::uint32_t* positions = nullptr);
    // The position of a type in insertion order; none when absent.
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::uint32_t position(std::string_view type) const { return findIndex(type, TypeHash{}(type)); }
    std::uint32_t position(std::string_view type, std::uint64_t hash) const { return findIndex(type, hash); }

private:
    static constexpr std::uint32_t kNone = none;
    static constexpr std::uint64_t kTagMask = 0xFFFFFFFF00000000ULL;

    // A type of up to kInline bytes: its bytes, zero-padded, and its length
    // in the last byte. A longer one: its offset in the arena, its length in
    // the next seven bytes, and kLong in the last.
    struct Key
    {
        static constexpr std::size_t kInline = 15;
        static constexpr unsigned char kLong = 0xFF;
        unsigned char b[16];

        bool isLong() const { return b[15] == kLong; }
        std::uint64_t offset() const
        {
            std::uint64_t v;
            std::memcpy(&v, b, 8);
            return v;
        }
        std::size_t length() const
        {
            if (!isLong())
                return b[15];
            std::uint64_t v = 0;
            std::memcpy(&v, b + 8, 7);
            return static_cast<std::size_t>(v);
        }
        std::string_view view(const char* arena) const
        {
            if (!isLong())
                return {reinterpret_cast<const char*>(b), b[15]};
            return {arena + offset(), length()};
        }
    };
    static_assert(sizeof(Key) == 16);

    std::uint32_t findIndex(std::string_view type, std::uint64_t hash) const;
    bool sameType(std::uint32_t index, std::string_view type) const
    {
        const Key& key = m_keys[index];
        if (type.size() <= Key::kInline)
            return key.b[15] == type.size() &&
                   detail::sameBytes(reinterpret_cast<const char*>(key.b), type.data(), type.size());
        return key.isLong() && key.length() == type.size() &&
               detail::sameBytes(m_bytes.data() + key.offset(), type.data(), type.size());
    }
    std::uint32_t insertNew(std::string_view type, Count n, std::uint64_t hash);
    void addTo(std::uint32_t index, Count n);
    [[noreturn]] void countOutOfRange(std::uint32_t index) const;
    void rehash(std::size_t slotCount);
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    GrowArray<char> m_bytes;          // the bytes of every type longer than Key::kInline, in insertion order
    GrowArray<Key> m_keys;            // by position
    GrowArray<Count> m_counts;        // by position
    GrowArray<std::uint64_t> m_slots; // (hash >> 32) << 32 | (position + 1); 0: free
    std::size_t m_mask = 0;
};

inline std::uint32_t TypeCounts::findIndex(std::string_view type, std::uint64_t hash) const
{
    if (m_slots.empty())
        return kNone;
    const std::uint64_t tag = hash & kTagMask;
    std::size_t i = hash & m_mask;
    for (;;) {
        const std::uint64_t s = m_slots[i];
        if (s == 0)
            return kNone;
        if ((s & kTagMask) == tag) {
            const auto index = static_cast<std::uint32_t>(s) - 1;
            if (sameType(index, type))
                return index;
        }
        i = (i + 1) & m_mask;
    }
}

inline void TypeCounts::add(std::string_view type, Count n)
{
    add(type, n, TypeHash{}(type));
}

inline void TypeCounts::add(std::string_view type, Count n, std::uint64_t hash)
{
    const std::uint32_t index = findIndex(type, hash);
    if (index != kNone)
        addTo(index, n);
    else
        insertNew(type, n, hash);
}

inline void TypeCounts::addTo(std::uint32_t index, Count n)
{
    Count& count = m_counts[index];
    Count sum;
    if (__builtin_add_overflow(count, n, &sum)) [[unlikely]]
        countOutOfRange(index);
    count = sum;
}

} // namespace velmora
