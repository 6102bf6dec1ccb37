/*
 * Adds batches of hashed type counts to running totals through an open-addressing table. A slot
 * holds only a hash and an index; types and counts lie in two parallel arrays in order of first
 * arrival, so growing the slots leaves every index valid. merge() makes room first, then finds or
 * appends each item, and addTo() replays the arrays in that order.
 */
#include "engine/count/TypeTable.h"

#include "engine/RunError.h"

namespace velmora {

void TypeTable::grow()
{
    // Starting at 32768 slots and doubling keeps the capacity a power of two, which hash & mask
    // relies on.
    const std::size_t capacity = m_slots.empty() ? (std::size_t(1) << 15) : m_slots.size() * 2;
    std::vector<Slot, LargeAllocator<Slot>> slots(capacity);
    const std::size_t mask = capacity - 1;
    for (const Slot& s : m_slots) {
        if (s.index == kEmpty)
            continue;
        std::size_t pos = s.hash & mask;
        // The entries are distinct types, so the first free slot will do and no strings are
        // compared.
        while (slots[pos].index != kEmpty)
            pos = (pos + 1) & mask;
        slots[pos] = s;
    }
    m_slots.swap(slots);
    m_mask = mask;
}

void TypeTable::merge(const TypeCounts::Pending* items, std::size_t n, std::uint32_t* positions)
{
    // Keep the load at most one half, also after this file's new types.
    while ((m_types.size() + n) * 2 > m_slots.size())
        grow();
    // Two-stage prefetch: the slot well ahead, then, once that slot is in
    // cache, the type it names (usually the one being looked for).
    constexpr std::size_t ahead = 16;
    constexpr std::size_t near = 6;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n)
            __builtin_prefetch(&m_slots[items[i + ahead].hash & m_mask]);
        if (i + near < n) {
            const Slot& ahead2 = m_slots[items[i + near].hash & m_mask];
            if (ahead2.index != kEmpty)
                __builtin_prefetch(&m_types[ahead2.index]);
        }
        const std::uint64_t hash = items[i].hash;
        const std::string_view type = items[i].type;
        std::size_t pos = hash & m_mask;
        for (;;) {
            Slot& s = m_slots[pos];
            if (s.index == kEmpty) {
                s.hash = hash;
                s.index = static_cast<std::uint32_t>(m_types.size());
                m_types.emplace_back(type);
                m_counts.push_back(items[i].n);
                if (positions)
                    positions[i] = s.index;
                break;
            }
            if (s.hash == hash && m_types[s.index] == type) {
                Count& count = m_counts[s.index];
                Count sum;
                // The sum goes into a separate variable: on overflow this count keeps its old
                // value, while the items before it stay added.
                if (__builtin_add_overflow(count, items[i].n, &sum)) [[unlikely]]
                    throw CountRangeError(type);
                count = sum;
                if (positions)
                    positions[i] = s.index;
                break;
            }
            pos = (pos + 1) & m_mask;
        }
    }
}

void TypeTable::addTo(TypeCounts& out) const
{
    // An upper bound, since types already in out need no new room.
    out.reserve(out.size() + m_types.size());
    for (std::size_t i = 0; i < m_types.size(); ++i)
        out.add(m_types[i], m_counts[i]);
}

} // namespace velmora
