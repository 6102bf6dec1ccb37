/*
 * Turns a significance label into the chi-squared critical value with one degree of freedom.
 * resolveThreshold finds the label's level, divides it by the number of types for a Bonferroni
 * label, and squares the normal quantile at half that level. normalQuantile picks one of three
 * rational approximations by how far p lies in the tail.
 */
#include "engine/stats/Threshold.h"

#include "engine/stats/Arith.h"

#include <cmath>
#include <string_view>

namespace velmora {

namespace {

// The standard normal quantile at p, 0 < p < 1: Wichura's algorithm AS 241
// (PPND16, relative error about 1e-16). Only arithmetic, sqrt (exact in IEEE)
// and portableLog, so its bits are the same on every platform; the C
// library's functions behind Boost's quantile are not.
double normalQuantile(double p)
{
    // Distance from the median. The central fit covers p from 0.075 to 0.925, where r runs from 0
    // at the edges to 0.180625 = 0.425 squared at p = 0.5.
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) *
                       r +
                   13731.693765509461125) *
                      r +
                  1971.5909503065514427) *
                     r +
                 133.14166789178437745) *
                    r +
                3.3871328727963666080) /
               (((((((5226.495278852854561 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                    21213.794301586595867) *
                       r +
                   5394.1960214247511077) *
                      r +
                  687.1870074920579083) *
                     r +
                 42.313330701600911252) *
                    r +
                1.0);
    }
    // In the tails the variable is sqrt(-ln) of the smaller tail probability, so one fit serves
    // both sides. For p = 0.025, r is about 1.92 and the near-tail fit applies.
    double r = std::sqrt(-portableLog(q < 0.0 ? p : 1.0 - p));
    double value;
    if (r <= 5.0) {
        r -= 1.6;
        value = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r + 2.41780725177450611770e-1) * r +
                     1.27045825245236838258) *
                        r +
                    3.64784832476320460504) *
                       r +
                   5.76949722146069140550) *
                      r +
                  4.63033784615654529590) *
                     r +
                 1.42343711074968357734) /
                (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r + 1.51986665636164571966e-2) * r +
                     1.48103976427480074590e-1) *
                        r +
                    6.89767334985100004550e-1) *
                       r +
                   1.67638483018380384940) *
                      r +
                  2.05319162663775882187) *
                     r +
                 1.0);
    } else {
        // Reached once the tail probability falls below e^-25, about 1.4e-11. Of the levels below,
        // only a Bonferroni one divided by millions of types gets this far.
        r -= 5.0;
        value =
            (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 1.24266094738807843860e-3) * r +
                 2.65321895265761230930e-2) *
                    r +
                2.96560571828504891230e-1) *
                   r +
               1.78482653991729133580) *
                  r +
              5.46378491116411436990) *
                 r +
             6.65790464350110377720) /
            (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r + 1.84631831751005468180e-5) * r +
                 7.86869131145613259100e-4) *
                    r +
                1.48753612908506148525e-2) *
                   r +
               1.36929880922735805310e-1) *
                  r +
              5.99832206555887937690e-1) *
                 r +
             1.0);
    }
    // Both tail fits give a magnitude; the lower half takes the minus sign.
    return q < 0.0 ? -value : value;
}

} // namespace

std::optional<double> resolveThreshold(std::string_view label, std::size_t typeCount)
{
    struct Level
    {
        std::string_view label;
        double q;
        bool bonferroni;
    };
    // Labels must match in full, so "0.05" never picks the Bonferroni row and the order of rows
    // does not matter. Different spacing or spelling falls through to nullopt, which means no
    // threshold.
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
        // Only these rows use typeCount: "0.05 + Bonferroni" with 1000 types gives q = 0.00005.
        if (level.bonferroni)
            q = checkedDiv(q, static_cast<double>(typeCount));
        // P(X > x) = q for X ~ chi-squared(1) when x = z^2, z the normal
        // quantile at q / 2 (exact halving: no 1 - q to lose digits).
        const double z = normalQuantile(q / 2.0);
        // Squaring drops the sign of the lower-tail quantile. For "0.05", z is about -1.96 and the
        // result about 3.84.
        return z * z;
    }
    return std::nullopt;
}

} // namespace velmora
