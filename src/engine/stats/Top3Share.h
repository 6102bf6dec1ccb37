#pragma once

#include "engine/Types.h"

#include <optional>
#include <span>

namespace velmora {

// Use to show when a few keywords piled into one file drive its rank: the
// share of the file's keyword tokens taken by its three most frequent
// keywords.
//
// The sum of the three largest counts (all of them when there are fewer)
// divided by the sum of all counts, KeyTokens. keywordCounts holds the
// file's count of each keyword type it holds. No value when KeyTokens is 0.
std::optional<double> top3Share(std::span<const Count> keywordCounts);

} // namespace velmora
