#pragma once

#include "engine/RunError.h"
#include "engine/Types.h"
#include "engine/stats/math/PortableMath.h"

#include <cmath>
#include <string>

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
    return portableLog(x);
}

// Sums, differences and products of counts, exact in 128 bits. Counts near
// the ends of the 64-bit range (list-format frequencies) can take them past
// 128 bits; that ends the run instead of wrapping. `what` names the measure.
[[noreturn]] inline void countsTooLarge(const char* what)
{
    throw ArithmeticError(std::string("integer overflow: the counts are too large for ") + what);
}

inline WideCount wideAdd(WideCount a, WideCount b, const char* what)
{
    WideCount sum;
    if (__builtin_add_overflow(a, b, &sum))
        countsTooLarge(what);
    return sum;
}

inline WideCount wideSub(WideCount a, WideCount b, const char* what)
{
    WideCount difference;
    if (__builtin_sub_overflow(a, b, &difference))
        countsTooLarge(what);
    return difference;
}

inline WideCount wideMul(WideCount a, WideCount b, const char* what)
{
    if (fitsCount(a) && fitsCount(b)) // at most 2^126 in magnitude
        return a * b;
    using U128 = unsigned __int128;
    const bool negative = (a < 0) != (b < 0);
    const U128 ma = a < 0 ? U128(0) - U128(a) : U128(a);
    const U128 mb = b < 0 ? U128(0) - U128(b) : U128(b);
    const U128 limit = negative ? U128(1) << 127 : (U128(1) << 127) - 1;
    if (ma != 0 && mb > limit / ma)
        countsTooLarge(what);
    const U128 product = ma * mb;
    return static_cast<WideCount>(negative ? U128(0) - product : product);
}

} // namespace velmora
