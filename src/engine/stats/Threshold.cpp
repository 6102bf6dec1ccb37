#include "engine/stats/Threshold.h"

#include "engine/stats/Arith.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <string_view>

namespace velmora {

std::optional<double> resolveThreshold(std::string_view label, std::size_t typeCount)
{
    struct Level
    {
        std::string_view label;
        double q;
        bool bonferroni;
    };
    static constexpr Level levels[] = {
        {"0.05 + Bonferroni", 0.05, true},     {"0.05", 0.05, false},
        {"0.01 + Bonferroni", 0.01, true},     {"0.01", 0.01, false},
        {"0.001 + Bonferroni", 0.001, true},   {"0.001", 0.001, false},
        {"0.0001 + Bonferroni", 0.0001, true}, {"0.0001", 0.0001, false},
        {"0.00001", 0.00001, false},           {"0.000001", 0.000001, false},
    };
    for (const Level& level : levels) {
        if (level.label != label)
            continue;
        double q = level.q;
        if (level.bonferroni)
            q = checkedDiv(q, static_cast<double>(typeCount));
        // The upper-tail quantile directly: going through 1 - q loses digits for small q.
        const boost::math::chi_squared dist(1.0);
        return boost::math::quantile(boost::math::complement(dist, q));
    }
    return std::nullopt;
}

} // namespace velmora
