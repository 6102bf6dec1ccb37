#pragma once

#include <optional>
#include <span>
#include <vector>

namespace velmora {

// Use to ask whether a ranking figure merely follows file length: Spearman's
// rank correlation of the figure with the files' token counts.

// The 1-based ranks of the values (no NaN) in ascending order; tied values
// share the mean of the ranks they occupy (1, 2.5, 2.5, 4).
std::vector<double> averageRanks(std::span<const double> values);

// Spearman's rho with average ranks for ties: Pearson's correlation of the
// two rank columns. No value when it is undefined: fewer than two pairs, a
// column whose values are all equal, a NaN, or columns of different lengths.
// A file without a value in one column is left out of both by the caller.
std::optional<double> spearmanRho(std::span<const double> x, std::span<const double> y);

} // namespace velmora
