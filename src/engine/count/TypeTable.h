#pragma once

#include "engine/Types.h"
#include "engine/count/LargeAllocator.h"
#include "engine/count/TypeCounts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Use it for the target counts of a separate-files loop, whose keyness
// passes read the counts as one array while the loop goes on.
//
// Accumulates the per-file type counts of a reading loop: insertion-ordered
// like TypeCounts, but merging takes hashes computed beforehand (on the
// threads that counted the files) and prefetches its probes, so the merge
// that runs in file order on the run thread is cheap. Moved into the run's
// TypeCounts once the loop ends.
class TypeTable
{
public:
    // items of distinct types; positions, when given, receives the position
    // (in insertion order) of each item's type. A count that would leave the
    // 64-bit range throws CountRangeError, as TypeCounts::add does.
    void merge(const TypeCounts::Pending* items, std::size_t count, std::uint32_t* positions = nullptr);
    std::size_t size() const { return m_types.size(); }
    const std::vector<std::string>& types() const { return m_types; }
    const std::vector<Count, LargeAllocator<Count>>& counts() const { return m_counts; }
    // Adds every type to out, in first-occurrence order.
    void addTo(TypeCounts& out) const;

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t index = kEmpty;
    };
    void grow();

    std::vector<Slot, LargeAllocator<Slot>> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::string> m_types;
    std::vector<Count, LargeAllocator<Count>> m_counts;
};

} // namespace velmora
