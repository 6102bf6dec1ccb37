#include "engine/stats/Rarefaction.h"

namespace velmora {

std::optional<double> rarefiedKeyTypes(std::span<const Count> keywordCounts, Count fileTokens, Count n)
{
    if (n < 1 || fileTokens < n)
        return std::nullopt;
    const double sample = static_cast<double>(n);
    double sum = 0.0;
    for (const Count k : keywordCounts) {
        // Every sample of n tokens holds a type with more than N - n tokens.
        double q = 0.0;
        if (k <= fileTokens - n) {
            q = 1.0;
            // The factors lie in [0, 1): once the product is 0 it stays 0, so
            // a type as frequent as "the" costs no more than it must.
            for (Count j = 0; j < k && q != 0.0; ++j)
                q *= 1.0 - sample / static_cast<double>(fileTokens - j);
        }
        sum += 1.0 - q;
    }
    return sum;
}

std::optional<Count> defaultRarefactionSize(std::span<const Count> fileTokens)
{
    std::optional<Count> smallest;
    for (const Count t : fileTokens)
        if (t > 0 && (!smallest || t < *smallest))
            smallest = t;
    return smallest;
}

} // namespace velmora
