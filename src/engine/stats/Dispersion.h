#pragma once

#include "engine/Types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Use to tell a keyword spread over the target corpus from one piled into a
// few files (which pushes those files up the ranking). The parts are the
// target files counted by the run, in file order; a file's size is its token
// count in the run, and a file without tokens is a part of size 0.
struct Dispersion
{
    Count freq = 0;                     // the keyword's count over all parts
    Count range = 0;                    // parts that hold it (count above 0)
    std::optional<double> rangePercent; // range * 100 / parts; none without parts
    std::optional<double> dp;           // Gries' DP
    std::optional<double> dpNorm;       // DP / (1 - min s_i) (Lijffijt & Gries 2012)
    std::optional<double> juillandD;    // over the parts with at least one token
};

// fileTokens and keywordCounts run in the same file order and have the same
// length (std::invalid_argument otherwise); a keyword total beyond the
// 64-bit range throws ArithmeticError.
// - DP: half the sum, in file order, of |v_i - s_i|, v_i = count_i / freq,
//   s_i = tokens_i / all tokens; none when freq or all tokens are 0.
// - DPnorm: DP / (1 - the smallest s_i); none with a single part.
// - D: p_i = count_i / tokens_i over the n parts with tokens_i >= 1;
//   1 - (sd / mean) / sqrt(n - 1) within [0, 1], sd the population standard
//   deviation in two passes over the deviations from the first p_i of a part
//   holding the keyword (so equal p_i give exactly 1); none when n < 2 or
//   the mean is 0.
// A figure is never an infinity or NaN: where one would arise it is none.
Dispersion dispersion(std::span<const Count> fileTokens, std::span<const Count> keywordCounts);

// A keyword's counts in the parts that hold it: (part index, count), index
// ascending, no count of 0 needed. Thousands of keywords over thousands of
// files leave most pairs empty, so only these are kept.
using PartCounts = std::span<const std::pair<std::uint32_t, Count>>;

// The parts once, for the dispersion of many keywords over them; the same
// figures as dispersion() above. An index beyond the parts or out of order
// throws std::invalid_argument.
class DispersionParts
{
public:
    explicit DispersionParts(std::span<const Count> fileTokens);
    Dispersion of(PartCounts counts) const;

private:
    std::vector<Count> m_tokens;
    std::vector<double> m_shares; // tokens_i / all tokens
    double m_allTokens = 0.0;
    double m_minShare = 0.0;
    std::size_t m_withTokens = 0; // parts of at least one token
};

// keyword_dispersion.txt: this header, then one row per keyword in
// keyword-log order. Both end with "\n".
inline constexpr std::string_view kDispersionHeader = "Keyword\tFreq\tRange\tRange%\tDP\tDPnorm\tD\n";

// keyword, Freq, Range, Range%, DP, DPnorm and D, tab-separated; integers as
// digits, reals in their shortest round-trip form, a figure without a value
// as an empty field.
std::string dispersionRow(std::string_view keyword, const Dispersion& d);

} // namespace velmora
