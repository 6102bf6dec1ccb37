/*
 * Merges the type counts of several files into one open-addressing table. entriesOf() hashes a
 * file's types once, merge() looks them up by those stored hashes, and addTo() hands the sums on.
 * Slots hold only a hash and an index into m_types and m_counts, which run in parallel in order of
 * first appearance.
 */
#include "engine/TypeTable.h"

namespace velmora {

// Entries point at the keys inside counts, which must stay alive and unchanged until merge() has
// used them.
std::vector<TypeTable::Entry> TypeTable::entriesOf(const TypeCounts& counts)
{
    std::vector<Entry> out;
    out.reserve(counts.size());
    const TypeHash hash;
    for (const auto& e : counts)
        out.push_back({static_cast<std::uint64_t>(hash(std::string_view(e.first))), &e.first, e.second});
    return out;
}

void TypeTable::grow()
{
    // The size stays a power of two, which hash & mask relies on.
    const std::size_t capacity = m_slots.empty() ? (std::size_t(1) << 15) : m_slots.size() * 2;
    std::vector<Slot> slots(capacity);
    const std::size_t mask = capacity - 1;
    for (const Slot& s : m_slots) {
        if (s.index == kEmpty)
            continue;
        // Stored types are distinct, so moving a slot needs its hash but no string comparison.
        std::size_t pos = s.hash & mask;
        while (slots[pos].index != kEmpty)
            pos = (pos + 1) & mask;
        slots[pos] = s;
    }
    m_slots.swap(slots);
    m_mask = mask;
}

void TypeTable::merge(const std::vector<Entry>& entries)
{
    // Keep the load at most one half, also after this file's new types.
    while ((m_types.size() + entries.size()) * 2 > m_slots.size())
        grow();
    // Two-stage prefetch: the slot well ahead, then, once that slot is in
    // cache, the type it names (usually the one being looked for).
    constexpr std::size_t ahead = 16;
    constexpr std::size_t near = 6;
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n)
            __builtin_prefetch(&m_slots[entries[i + ahead].hash & m_mask]);
        if (i + near < n) {
            const Slot& ahead2 = m_slots[entries[i + near].hash & m_mask];
            if (ahead2.index != kEmpty)
                __builtin_prefetch(&m_types[ahead2.index]);
        }
        const Entry& e = entries[i];
        std::size_t pos = e.hash & m_mask;
        for (;;) {
            Slot& s = m_slots[pos];
            if (s.index == kEmpty) {
                s.hash = e.hash;
                s.index = static_cast<std::uint32_t>(m_types.size());
                m_types.push_back(*e.type);
                m_counts.push_back(e.count);
                break;
            }
            // Strings are compared only when the full 64-bit hashes agree.
            if (s.hash == e.hash && m_types[s.index] == *e.type) {
                m_counts[s.index] += e.count;
                break;
            }
            pos = (pos + 1) & m_mask;
        }
    }
}

void TypeTable::addTo(TypeCounts& out) const
{
    // An upper bound, as types already in out take no new entry.
    out.reserve(out.size() + m_types.size());
    for (std::size_t i = 0; i < m_types.size(); ++i)
        out.add(m_types[i], m_counts[i]);
}

} // namespace velmora
