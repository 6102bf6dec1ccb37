#pragma once

#include "engine/Types.h"
#include "engine/count/LargeAllocator.h"
#include "engine/count/TypeHash.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Use it for the run's type counts and any map of type to count that must
// keep the order of first occurrence.
//
// Insertion-ordered map type -> Count. Reading an absent type yields 0;
// iteration follows first insertion.
//
// Entries live in one vector in insertion order; an open-addressing table of
// 8-byte slots (32 bits of the hash, 32 bits of entry index) finds them, so a
// lookup usually touches one slot line and one entry.
class TypeCounts
{
public:
    using value_type = std::pair<std::string, Count>;
    using const_iterator = std::vector<value_type, LargeAllocator<value_type>>::const_iterator;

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
    Count& countAt(std::uint32_t position) { return m_entries[position].second; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();
    void reserve(std::size_t n);

    // Range-for in insertion order; elements have .first (std::string) and .second (Count).
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    // The entry of a type; nullptr when absent.
    const value_type* find(std::string_view type) const;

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

private:
    static constexpr std::uint32_t kNone = none;

    std::uint32_t findIndex(std::string_view type, std::uint64_t hash) const;
    void insertNew(std::string_view type, Count n, std::uint64_t hash);
    void addTo(std::uint32_t index, Count n);
    [[noreturn]] void countOutOfRange(std::uint32_t index) const;
    void rehash(std::size_t slotCount);
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    std::vector<value_type, LargeAllocator<value_type>> m_entries;
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> m_hashes; // parallel to m_entries
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> m_slots;  // (hash >> 32) << 32 | (index + 1); 0: free
    std::size_t m_mask = 0;
};

inline std::uint32_t TypeCounts::findIndex(std::string_view type, std::uint64_t hash) const
{
    if (m_slots.empty())
        return kNone;
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    std::size_t i = hash & m_mask;
    for (;;) {
        const std::uint64_t s = m_slots[i];
        if (s == 0)
            return kNone;
        if ((s & 0xFFFFFFFF00000000ULL) == tag) {
            const auto index = static_cast<std::uint32_t>(s) - 1;
            const std::string& key = m_entries[index].first;
            if (key.size() == type.size() && detail::sameBytes(key.data(), type.data(), type.size()))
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
    Count& count = m_entries[index].second;
    Count sum;
    if (__builtin_add_overflow(count, n, &sum)) [[unlikely]]
        countOutOfRange(index);
    count = sum;
}

} // namespace velmora
