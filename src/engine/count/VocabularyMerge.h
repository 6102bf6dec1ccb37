#pragma once

#include "engine/count/TypeCounts.h"
#include "engine/count/WorkerVocabulary.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velmora {

// Use it on the run's thread to add texts counted by WorkerVocabulary into
// the run's table, in file order.
//
// Remembers, per vocabulary, where each of its numbers lies in the table, so
// that a type met before costs an array read, not a lookup. The texts of one
// vocabulary must come in the order they were counted (a pool thread claims
// its files in increasing order, and they are merged in file order); the
// table's types enter in the same order as merging their types by name would
// put them.
class VocabularyMerge
{
public:
    // Adds the text's counts to into; positions, when given, receives the
    // position of each item's type. A count that would leave the 64-bit range
    // throws CountRangeError, the items before it added.
    void merge(const WorkerVocabulary::File& file, TypeCounts& into, std::uint32_t* positions = nullptr);

private:
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_positions; // by vocabulary, by number
};

} // namespace velmora
