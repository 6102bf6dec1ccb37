#include "engine/stats/KeynessMeasures.h"

#include "engine/stats/Arith.h"

#include <cmath>

namespace velmora {

namespace {

using U128 = unsigned __int128;

int bitLength(U128 v)
{
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    if (hi)
        return 128 - __builtin_clzll(hi);
    const auto lo = static_cast<std::uint64_t>(v);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// Correctly rounded quotient of two magnitudes below 2^64.
double exactQuotient(U128 a, U128 b)
{
    // Scale a so that the 128-bit quotient carries at least 62 significant
    // bits; the remainder becomes a sticky bit, so the final conversion to
    // double rounds exactly as the true quotient would (ties to even).
    const int shift = 127 - bitLength(a);
    const U128 num = a << shift;
    U128 q = num / b;
    bool sticky = (num % b) != 0;
    int drop = 0;
    while (bitLength(q) > 64) {
        sticky = sticky || (q & 1);
        q >>= 1;
        ++drop;
    }
    auto q64 = static_cast<std::uint64_t>(q);
    if (sticky)
        q64 |= 1; // q64 has 62 or more bits, so bit 0 lies below the rounding bit
    return std::ldexp(static_cast<double>(q64), drop - shift);
}

} // namespace

double divideCounts(WideCount a, WideCount b)
{
    if (b == 0)
        return checkedDiv(static_cast<double>(a), 0.0); // throws
    constexpr WideCount exactLimit = WideCount(1) << 53;
    if (a > -exactLimit && a < exactLimit && b > -exactLimit && b < exactLimit)
        return static_cast<double>(a) / static_cast<double>(b);
    const bool negative = (a < 0) != (b < 0);
    const U128 ma = a < 0 ? U128(-a) : U128(a);
    const U128 mb = b < 0 ? U128(-b) : U128(b);
    if (ma == 0)
        return negative ? -0.0 : 0.0;
    double q;
    if (ma >> 64 == 0 && mb >> 64 == 0)
        q = exactQuotient(ma, mb);
    else // beyond any real corpus; rounding each side first is close enough
        q = static_cast<double>(ma) / static_cast<double>(mb);
    return negative ? -q : q;
}

KeynessMeasures::KeynessMeasures(const void*) {}

std::optional<Number> KeynessMeasures::LL(Count o11, Count o21, Count r1, Count r2, std::string_view type) const
{
    const WideCount o12 = WideCount(r1) - o11;
    const WideCount o22 = WideCount(r2) - o21;
    const WideCount c1 = WideCount(o11) + o21;
    const WideCount c2 = o12 + o22;
    const WideCount n = WideCount(r1) + r2;

    const double tarRel = divideCounts(o11, r1);
    const double refRel = divideCounts(o21, r2);
    if (!(tarRel >= refRel))
        return std::nullopt;

    constexpr const char* what = "the log-likelihood";
    const double e11 = divideCounts(wideMul(r1, c1, what), n);
    const double e21 = divideCounts(wideMul(r2, c1, what), n);
    const double e12 = divideCounts(wideMul(r1, c2, what), n);
    const double e22 = divideCounts(wideMul(r2, c2, what), n);

    // A term that cannot be evaluated (e = 0, or o / e not positive) counts as
    // the whole number 0; the sum stays whole only when every term failed.
    bool anyReal = false;
    auto term = [&anyReal](WideCount o, double e) -> double {
        if (e == 0.0)
            return 0.0;
        const double od = static_cast<double>(o);
        const double ratio = od / e;
        if (!(ratio > 0.0))
            return 0.0;
        anyReal = true;
        return od * portableLog(ratio);
    };

    const double t11 = term(o11, e11);
    const double t21 = term(o21, e21);
    double g2;
    if (type == "LL4") {
        const double t12 = term(o12, e12);
        const double t22 = term(o22, e22);
        g2 = 2.0 * (((t11 + t21) + t12) + t22);
    } else {
        g2 = 2.0 * (t11 + t21);
    }
    if (!anyReal)
        return Number(Count(0));
    return Number(g2);
}

} // namespace velmora
