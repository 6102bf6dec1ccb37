/*
 * Turns two columns into average ranks and correlates those ranks. spearmanRho rejects unusable
 * columns first, because averageRanks sorts with < and needs values without NaN, then sums
 * products of the deviations from the shared mean rank.
 */
#include "engine/stats/RankCorrelation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

std::vector<double> averageRanks(std::span<const double> values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    // Each round handles one run of equal values. For 3, 1, 3 the order is 1, 0, 2; the second run
    // has i = 1 and end = 3, so both 3s get (2 + 3) / 2 = 2.5.
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && values[order[end]] == values[order[i]])
            ++end;
        // Positions i .. end-1 hold ranks i+1 .. end: their mean.
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(end)) / 2.0;
        for (std::size_t k = i; k < end; ++k)
            ranks[order[k]] = rank;
        i = end;
    }
    return ranks;
}

std::optional<double> spearmanRho(std::span<const double> x, std::span<const double> y)
{
    if (x.size() != y.size() || x.size() < 2)
        return std::nullopt;
    const auto isNan = [](double v) { return std::isnan(v); };
    if (std::any_of(x.begin(), x.end(), isNan) || std::any_of(y.begin(), y.end(), isNan))
        return std::nullopt;
    const std::vector<double> rx = averageRanks(x);
    const std::vector<double> ry = averageRanks(y);
    // Both rank columns have the mean (n + 1) / 2.
    const double mean = (static_cast<double>(x.size()) + 1.0) / 2.0;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < rx.size(); ++i) {
        const double dx = rx[i] - mean;
        const double dy = ry[i] - mean;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // In an all-tied column every rank equals the mean exactly, so the sum is exactly 0 and needs
    // no tolerance.
    if (sxx == 0.0 || syy == 0.0)
        return std::nullopt; // a constant column
    // Rounding can carry the quotient slightly past 1 in magnitude.
    return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

} // namespace velmora
