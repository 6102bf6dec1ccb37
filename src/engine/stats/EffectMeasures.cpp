/*
 * Computes effect sizes from a keyword's counts in the target (o11) and the reference (o21) and
 * the corpus totals r1 and r2. byLabel turns a label into a pointer to the matching method.
 * Products are formed in WideCount before anything is divided, and a sum or product that could
 * leave 128 bits goes through the wide helpers, which throw ArithmeticError.
 */
#include "engine/stats/EffectMeasures.h"

#include "engine/stats/Arith.h"
#include "engine/stats/KeynessMeasures.h"

#include <cmath>
#include <utility>

namespace velmora {

// Each measure keeps its order of evaluation: products and sums of counts are
// exact (those that can pass 128 bits are checked), every division is a real
// one, and a zero reference count replaced by 0.5 turns the expressions that
// hold it into reals.

namespace {

inline double real(WideCount v)
{
    return static_cast<double>(v);
}

} // namespace

EffectMeasures::EffectMeasures(const void*) {}

double EffectMeasures::RRF(Count o11, Count o21, Count r1, Count r2) const
{
    // The ratio (o11 / r1) / (o21 / r2) is cross-multiplied to need one division: 20 of 1000
    // against 5 of 500 gives 10000 / 5000 = 2. With o21 = 0 the 0.5 takes its place: 3 of 1000
    // against 0 of 2000 gives 6000 / 500 = 12.
    if (o21 == 0)
        return checkedDiv(real(WideCount(r2) * o11), real(r1) * 0.5);
    return divideCounts(WideCount(r2) * o11, WideCount(r1) * o21);
}

double EffectMeasures::DRF(Count o11, Count o21, Count r1, Count r2) const
{
    const double target = divideCounts(o11, r1);
    const double reference = divideCounts(o21, r2);
    return target - reference;
}

double EffectMeasures::DifferenceCoefficientRel(Count o11, Count o21, Count r1, Count r2) const
{
    constexpr const char* what = "Difference Coefficient (Relative)";
    const WideCount a = WideCount(r2) * o11;
    const WideCount b = WideCount(r1) * o21;
    // Each product fits in 128 bits, but their sum or difference may not, hence the checked
    // helpers.
    return divideCounts(wideSub(a, b, what), wideAdd(a, b, what));
}

double EffectMeasures::YulesQ(Count o11, Count o21, Count r1, Count r2) const
{
    // The subtraction is done wide because its result can leave the 64-bit range. The products
    // below can then pass 2^126, so they need wideMul.
    const WideCount o12 = WideCount(r1) - o11;
    const WideCount o22 = WideCount(r2) - o21;
    constexpr const char* what = "Yule's Q";
    const WideCount a = wideMul(o11, o22, what);
    const WideCount b = wideMul(o12, o21, what);
    return divideCounts(wideSub(a, b, what), wideAdd(a, b, what));
}

double EffectMeasures::DIFF(Count o11, Count o21, Count r1, Count r2) const
{
    // The factor 100 can push a product that fits past 128 bits. An RRF of 2 comes out as 200 -
    // 100 = 100.
    const WideCount num = wideMul(100, WideCount(r2) * o11, "%Diff");
    if (o21 == 0)
        return checkedDiv(real(num), real(r1) * 0.5) - 100;
    return divideCounts(num, WideCount(r1) * o21) - 100;
}

double EffectMeasures::DICE(Count o11, Count o21, Count r1, Count r2) const
{
    (void)r2;
    const WideCount c1 = WideCount(o11) + o21;
    return divideCounts(2 * WideCount(o11), r1 + c1);
}

double EffectMeasures::MU(Count o11, Count o21, Count r1, Count r2) const
{
    const WideCount n = WideCount(r1) + r2;
    const WideCount c1 = WideCount(o11) + o21;
    const double a = divideCounts(o11, n);
    const double b = divideCounts(r1, n);
    const double c = divideCounts(c1, n);
    // This is the observed count over the expected one: o11 = 20, o21 = 5, r1 = 1000 and r2 = 500
    // give 1.2. A zero o21 needs no replacement, since c1 still holds o11; a zero product b * c
    // throws.
    return checkedDiv(a, b * c);
}

double EffectMeasures::OR(Count o11, Count o21, Count r1, Count r2) const
{
    // o12 and o22 come from the true o21; only then may it become 0.5.
    const WideCount o12 = WideCount(r1) - o11;
    // If o12 is 0 as well as o21, the 0.5 does not help and checkedDiv throws.
    const WideCount o22 = WideCount(r2) - o21;
    constexpr const char* what = "Odds Ratio";
    if (o21 == 0)
        return checkedDiv(real(wideMul(o11, o22, what)), real(o12) * 0.5);
    return divideCounts(wideMul(o11, o22, what), wideMul(o12, o21, what));
}

double EffectMeasures::LOG_RATIO(Count o11, Count o21, Count r1, Count r2) const
{
    // ln(x) / ln(2) rather than log2(x): the two differ in the last digit.
    return checkedLog(RRF(o11, o21, r1, r2)) / portableLog(2.0);
}

EffectMeasures::Measure EffectMeasures::byLabel(std::string_view label)
{
    static const std::pair<std::string_view, Measure> table[] = {
        {"Ratio of relative frequencies (RRF)", &EffectMeasures::RRF},
        {"Diff of relative frequencies (DRF)", &EffectMeasures::DRF},
        {"Difference Coefficient (Relative)", &EffectMeasures::DifferenceCoefficientRel},
        {"Yule's Q", &EffectMeasures::YulesQ},
        {"%Diff", &EffectMeasures::DIFF},
        {"Dice coefficient", &EffectMeasures::DICE},
        {"MU", &EffectMeasures::MU},
        {"Odds Ratio", &EffectMeasures::OR},
        {"Log Ratio", &EffectMeasures::LOG_RATIO},
    };
    // The label must match exactly, case and punctuation included; otherwise the result is null,
    // to be tested before calling through it.
    for (const auto& [name, fn] : table)
        if (name == label)
            return fn;
    return nullptr;
}

} // namespace velmora
