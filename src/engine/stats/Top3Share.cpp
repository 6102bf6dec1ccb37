#include "engine/stats/Top3Share.h"

namespace velmora {

std::optional<double> top3Share(std::span<const Count> keywordCounts)
{
    // Exact sums: list-format counts may be near the ends of the 64-bit range.
    WideCount keyTokens = 0;
    Count top[3] = {}; // the largest counts so far, descending
    std::size_t held = 0;
    for (const Count c : keywordCounts) {
        keyTokens += c;
        // Insertion into the descending three; the smallest falls off.
        std::size_t pos = held;
        while (pos > 0 && top[pos - 1] < c) {
            if (pos < 3)
                top[pos] = top[pos - 1];
            --pos;
        }
        if (pos < 3) {
            top[pos] = c;
            if (held < 3)
                ++held;
        }
    }
    if (keyTokens == 0)
        return std::nullopt;
    WideCount topSum = 0;
    for (std::size_t i = 0; i < held; ++i)
        topSum += top[i];
    return static_cast<double>(topSum) / static_cast<double>(keyTokens);
}

} // namespace velmora
