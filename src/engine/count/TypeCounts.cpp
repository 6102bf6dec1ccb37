/*
 * Maintains an insertion-ordered map from type to count. A hash leads through m_slots to a
 * position, which indexes the parallel arrays m_keys and m_counts; long types keep their bytes in
 * m_bytes. New types enter through insertNew, which does no lookup of its own, so its callers must
 * know the type is absent. Single adds look up first, while addAll works through batches with
 * prefetching and merge feeds it from another map.
 */
#include "engine/count/TypeCounts.h"

#include "engine/RunError.h"

#include <cstring>
#include <stdexcept>

namespace velmora {

namespace {

inline std::uint64_t slotOf(std::uint64_t hash, std::size_t index)
{
    // The position is stored plus one so that 0 can mean free: hash 0xAABBCCDD11223344 at position
    // 4 gives 0xAABBCCDD00000005.
    return (hash & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(index) + 1);
}

} // namespace

void TypeCounts::rehash(std::size_t slotCount)
{
    // The old table goes before the new one comes: the positions and the
    // arena hold all it knew.
    m_slots.reset();
    // The new slots are zero, hence all free. slotCount must be a power of two for the mask and
    // exceed the number of types, or a probe would never end.
    m_slots.resize(slotCount);
    m_mask = slotCount - 1;
    const TypeHash hash;
    for (std::size_t index = 0; index < size(); ++index) {
        const std::uint64_t h = hash(typeAt(index));
        std::size_t i = h & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slotOf(h, index);
    }
}

void TypeCounts::reserve(std::size_t n)
{
    m_counts.reserve(n);
    m_keys.reserve(n);
    std::size_t slots = 16;
    // Uses the same three-quarters limit as insertNew: n = 100 passes over 128 slots, which hold
    // 96, and takes 256.
    while (slots * 3 / 4 < n)
        slots *= 2;
    if (slots > m_slots.size())
        rehash(slots);
}

std::uint32_t TypeCounts::insertNew(std::string_view type, Count n, std::uint64_t hash)
{
    // Checked before the slot is chosen, since a rehash moves everything. With 16 slots the 12th
    // type still fits (48 > 48 is false) and the 13th doubles the table.
    if ((size() + 1) * 4 > m_slots.size() * 3)
        rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    // Keeps position + 1 within the slot's low 32 bits and leaves kNone free to mean absent.
    if (size() >= kNone - 1)
        throw std::length_error("too many types");
    std::size_t i = hash & m_mask;
    while (m_slots[i] != 0)
        i = (i + 1) & m_mask;
    const auto index = static_cast<std::uint32_t>(size());
    Key key{};
    if (type.size() <= Key::kInline) {
        // An empty view may carry a null pointer, which memcpy must not be given.
        if (!type.empty())
            std::memcpy(key.b, type.data(), type.size());
        // At most 15 here, so it cannot be mistaken for kLong.
        key.b[15] = static_cast<unsigned char>(type.size());
    } else {
        const std::uint64_t offset = m_bytes.size();
        const std::uint64_t length = type.size();
        // The key has seven bytes for the length; the eighth holds the kLong mark.
        if (length >> 56)
            throw std::length_error("type too long");
        std::memcpy(key.b, &offset, 8);
        std::memcpy(key.b + 8, &length, 7);
        key.b[15] = Key::kLong;
        m_bytes.append(type.data(), type.size());
    }
    m_keys.push_back(key);
    m_counts.push_back(n);
    m_slots[i] = slotOf(hash, index);
    return index;
}

void TypeCounts::countOutOfRange(std::uint32_t index) const
{
    throw CountRangeError(std::string(typeAt(index)));
}

std::uint32_t TypeCounts::positionOrAdd(std::string_view type)
{
    return positionOrAdd(type, TypeHash{}(type));
}

std::uint32_t TypeCounts::positionOrAdd(std::string_view type, std::uint64_t hash)
{
    const std::uint32_t index = findIndex(type, hash);
    // A count of 0 still makes the type present, so contains() is true from here on.
    return index != kNone ? index : insertNew(type, 0, hash);
}

Count TypeCounts::get(std::string_view type) const
{
    const std::uint32_t index = findIndex(type, TypeHash{}(type));
    return index == kNone ? 0 : m_counts[index];
}

bool TypeCounts::contains(std::string_view type) const
{
    return findIndex(type, TypeHash{}(type)) != kNone;
}

void TypeCounts::clear()
{
    m_bytes.reset();
    m_keys.reset();
    m_counts.reset();
    m_slots.reset();
    // With no slots left findIndex returns before it uses the mask, and the next insert starts
    // again at 16 slots.
    m_mask = 0;
}

inline void TypeCounts::prefetchSlot(std::uint64_t hash) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[hash & m_mask]);
}

// The slot is in cache by now: fetch the type's key and count.
inline void TypeCounts::prefetchEntry(std::uint64_t hash) const
{
    if (m_slots.empty())
        return;
    const std::uint64_t s = m_slots[hash & m_mask];
    // Looks at the home slot only. A type displaced by probing is just not prefetched, and a
    // chance tag match fetches an unneeded entry; the result is the same either way.
    if (s != 0 && (s & kTagMask) == (hash & kTagMask)) {
        const std::uint32_t index = static_cast<std::uint32_t>(s) - 1;
        __builtin_prefetch(&m_keys[index]);
        __builtin_prefetch(&m_counts[index]);
    }
}

void TypeCounts::addAll(const Pending* items, std::size_t count, std::uint32_t* positions)
{
    if (empty()) {
        // Distinct types into an empty map: no lookups.
        reserve(count);
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < count; ++k)
            if (items[k].type.size() > Key::kInline)
                bytes += items[k].type.size();
        // One reservation covers the bytes of all long types in the batch, so the appends below do
        // not grow the arena.
        m_bytes.reserve(m_bytes.size() + bytes);
        for (std::size_t k = 0; k < count; ++k) {
            // A type given twice would be entered twice here, which is why the items must be
            // distinct.
            const std::uint32_t index = insertNew(items[k].type, items[k].n, items[k].hash);
            if (positions)
                positions[k] = index;
        }
        return;
    }
    if ((size() + count) * 4 > m_slots.size() * 3) {
        // Grown once for the whole batch, not part-way through it.
        std::size_t slots = m_slots.size();
        // Counts every item as new, so no insert below rehashes. With 12 types in 16 slots, 10
        // items need 88 <= slots * 3, giving 32. The map is not empty here, so slots starts above
        // zero and the doubling ends.
        while ((size() + count) * 4 > slots * 3)
            slots *= 2;
        rehash(slots);
    }
    // Stages ahead: the slot of item k + 16, the type's key and count at
    // k + 8, a long type's bytes (its key is in cache by then) at k + 4.
    const auto prefetchBytes = [this](const Pending& item) {
        if (item.type.size() <= Key::kInline)
            return;
        const std::uint64_t s = m_slots[item.hash & m_mask];
        if (s != 0 && (s & kTagMask) == (item.hash & kTagMask)) {
            const Key& key = m_keys[static_cast<std::uint32_t>(s) - 1];
            if (key.isLong())
                __builtin_prefetch(m_bytes.data() + key.offset());
        }
    };
    constexpr std::size_t far = 16, mid = 8, near = 4;
    for (std::size_t k = 0; k < count; ++k) {
        if (k + far < count)
            prefetchSlot(items[k + far].hash);
        if (k + mid < count)
            prefetchEntry(items[k + mid].hash);
        if (k + near < count)
            prefetchBytes(items[k + near]);
        const Pending& item = items[k];
        std::uint32_t index = findIndex(item.type, item.hash);
        if (index != kNone)
            addTo(index, item.n);
        else
            index = insertNew(item.type, item.n, item.hash);
        if (positions)
            positions[k] = index;
    }
}

void TypeCounts::merge(const TypeCounts& other)
{
    // Merging a map with itself doubles each count in place; no type can be new.
    if (&other == this) {
        for (std::size_t index = 0; index < size(); ++index)
            addTo(static_cast<std::uint32_t>(index), m_counts[index]);
        return;
    }
    if (empty()) {
        *this = other;
        return;
    }
    const TypeHash hash;
    constexpr std::size_t batch = 256;
    Pending items[batch];
    // Gathered in groups to suit addAll: 600 entries go as 256, 256 and 88.
    for (std::size_t from = 0; from < other.size(); from += batch) {
        const std::size_t n = std::min(batch, other.size() - from);
        for (std::size_t k = 0; k < n; ++k) {
            // These views stay valid through addAll, which changes this map and not other.
            const std::string_view type = other.typeAt(from + k);
            items[k] = {type, other.m_counts[from + k], hash(type)};
        }
        addAll(items, n);
    }
}

} // namespace velmora
