#pragma once

#include "engine/Types.h"

#include <optional>
#include <span>

namespace velmora {

// Use to compare how many keyword types files of different lengths hold:
// raw and type-normalised counts grow with the file, the expected count in a
// sample of the same size does not (Hurlbert 1971).
//
// The expected number of keyword types in a random sample of n of the file's
// fileTokens tokens, drawn without replacement: the sum, in the order given
// (keyword-map order), of 1 - q_w over the file's keyword types, where
// q_w = C(N - k_w, n) / C(N, n) is formed as the product for j = 0 .. k_w - 1
// of (1 - n / (N - j)), j ascending, and is 0 when N - k_w < n.
// keywordCounts holds k_w for each keyword type of the file. No value when
// the file is shorter than the sample (fileTokens < n) or n < 1.
std::optional<double> rarefiedKeyTypes(std::span<const Count> keywordCounts, Count fileTokens, Count n);

// The sample size when none is set: the smallest positive token count among
// the files; no value when no file has a token.
std::optional<Count> defaultRarefactionSize(std::span<const Count> fileTokens);

} // namespace velmora
