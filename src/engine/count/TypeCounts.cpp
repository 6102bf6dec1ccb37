#include "engine/count/TypeCounts.h"

#include "engine/RunError.h"
#include "engine/count/LargeAllocator.h"

#include <stdexcept>
#include <tuple>

namespace velmora {

namespace {

inline std::uint64_t slotOf(std::uint64_t hash, std::size_t index)
{
    return (hash & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(index) + 1);
}

} // namespace

void TypeCounts::rehash(std::size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    m_mask = slotCount - 1;
    for (std::size_t index = 0; index < m_hashes.size(); ++index) {
        std::size_t i = m_hashes[index] & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slotOf(m_hashes[index], index);
    }
}

void TypeCounts::reserve(std::size_t n)
{
    m_entries.reserve(n);
    m_hashes.reserve(n);
    std::size_t slots = 16;
    while (slots * 3 / 4 < n)
        slots *= 2;
    if (slots > m_slots.size())
        rehash(slots);
}

void TypeCounts::insertNew(std::string_view type, Count n, std::uint64_t hash)
{
    if ((m_entries.size() + 1) * 4 > m_slots.size() * 3)
        rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    if (m_entries.size() >= kNone - 1)
        throw std::length_error("too many types");
    std::size_t i = hash & m_mask;
    while (m_slots[i] != 0)
        i = (i + 1) & m_mask;
    m_slots[i] = slotOf(hash, m_entries.size());
    m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(type.data(), type.size()),
                           std::forward_as_tuple(n));
    m_hashes.push_back(hash);
}

void TypeCounts::countOutOfRange(std::uint32_t index) const
{
    throw CountRangeError(m_entries[index].first);
}

std::uint32_t TypeCounts::positionOrAdd(std::string_view type)
{
    const std::uint64_t hash = TypeHash{}(type);
    std::uint32_t index = findIndex(type, hash);
    if (index == kNone) {
        index = static_cast<std::uint32_t>(m_entries.size());
        insertNew(type, 0, hash);
    }
    return index;
}

Count TypeCounts::get(std::string_view type) const
{
    const std::uint32_t index = findIndex(type, TypeHash{}(type));
    return index == kNone ? 0 : m_entries[index].second;
}

bool TypeCounts::contains(std::string_view type) const
{
    return findIndex(type, TypeHash{}(type)) != kNone;
}

const TypeCounts::value_type* TypeCounts::find(std::string_view type) const
{
    const std::uint32_t index = findIndex(type, TypeHash{}(type));
    return index == kNone ? nullptr : &m_entries[index];
}


void TypeCounts::clear()
{
    m_entries.clear();
    m_hashes.clear();
    m_slots.clear();
    m_mask = 0;
}

inline void TypeCounts::prefetchSlot(std::uint64_t hash) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[hash & m_mask]);
}

inline void TypeCounts::prefetchEntry(std::uint64_t hash) const
{
    if (m_slots.empty())
        return;
    const std::uint64_t s = m_slots[hash & m_mask];
    if (s != 0 && (s & 0xFFFFFFFF00000000ULL) == (hash & 0xFFFFFFFF00000000ULL))
        __builtin_prefetch(&m_entries[static_cast<std::uint32_t>(s) - 1]);
}

void TypeCounts::addAll(const Pending* items, std::size_t count, std::uint32_t* positions)
{
    if (empty()) {
        // Distinct types into an empty map: no lookups, one allocation.
        reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            if (positions)
                positions[k] = static_cast<std::uint32_t>(m_entries.size());
            insertNew(items[k].type, items[k].n, items[k].hash);
        }
        return;
    }
    // Two stages ahead: the slot of item k + 16, the entry of item k + 8.
    constexpr std::size_t far = 16, near = 8;
    for (std::size_t k = 0; k < count; ++k) {
        if (k + far < count)
            prefetchSlot(items[k + far].hash);
        if (k + near < count)
            prefetchEntry(items[k + near].hash);
        const Pending& item = items[k];
        std::uint32_t index = findIndex(item.type, item.hash);
        if (index != kNone) {
            addTo(index, item.n);
        } else {
            index = static_cast<std::uint32_t>(m_entries.size());
            insertNew(item.type, item.n, item.hash);
        }
        if (positions)
            positions[k] = index;
    }
}

void TypeCounts::merge(const TypeCounts& other)
{
    if (&other == this) {
        for (std::size_t index = 0; index < m_entries.size(); ++index)
            addTo(static_cast<std::uint32_t>(index), m_entries[index].second);
        return;
    }
    if (empty() && m_slots.empty()) {
        *this = other;
        return;
    }
    constexpr std::size_t far = 16, near = 8;
    const std::size_t count = other.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (k + far < count)
            prefetchSlot(other.m_hashes[k + far]);
        if (k + near < count)
            prefetchEntry(other.m_hashes[k + near]);
        add(other.m_entries[k].first, other.m_entries[k].second, other.m_hashes[k]);
    }
}

} // namespace velmora
