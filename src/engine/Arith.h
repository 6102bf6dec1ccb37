#pragma once

#include "engine/RunError.h"

#include <cmath>

namespace velmora {

// Every unguarded division and logarithm of the statistics goes through these,
// so a bad input ends the run instead of leaking an infinity or a NaN.
inline double checkedDiv(double numerator, double denominator)
{
    if (denominator == 0.0)
        throw ArithmeticError("float division by zero");
    return numerator / denominator;
}

inline double checkedLog(double x)
{
    if (!(x > 0.0))
        throw ArithmeticError("math domain error");
    return std::log(x);
}

} // namespace velmora
