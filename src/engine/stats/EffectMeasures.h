/*
 * Offers nine effect-size formulas behind one signature, so that a caller can pick one by its text
 * label and apply it to many types. byLabel yields a member pointer, which KeynessPass::effect
 * calls on an EffectMeasures object for each keyword.
 */
#pragma once

#include "engine/Types.h"

#include <string_view>

namespace velmora {

class EffectMeasures
{
public:
    explicit EffectMeasures(const void* parent = nullptr); // ignored

    double RRF(Count o11, Count o21, Count r1, Count r2) const;
    double DRF(Count o11, Count o21, Count r1, Count r2) const;
    double DifferenceCoefficientRel(Count o11, Count o21, Count r1, Count r2) const;
    double YulesQ(Count o11, Count o21, Count r1, Count r2) const;
    double DIFF(Count o11, Count o21, Count r1, Count r2) const;
    double DICE(Count o11, Count o21, Count r1, Count r2) const;
    double MU(Count o11, Count o21, Count r1, Count r2) const;
    double OR(Count o11, Count o21, Count r1, Count r2) const;
    double LOG_RATIO(Count o11, Count o21, Count r1, Count r2) const;

    using Measure = double (EffectMeasures::*)(Count, Count, Count, Count) const;
    // Test the result before calling through it: a call through a null member pointer is
    // undefined.
    static Measure byLabel(std::string_view label); // nullptr for a label outside the nine
};

} // namespace velmora
