#pragma once

#include "engine/Types.h"

namespace velmora {

// Lets a keyness pass skip the logarithms of types that cannot be accepted:
// below() is true only when LL(o11, o21, r1, r2) in the given form cannot
// exceed limit.
class KeynessBound
{
public:
    KeynessBound(Count r1, Count r2, bool fourTerm, double limit);
    bool below(Count o11, Count o21) const;

private:
    Count m_r1, m_r2;
    bool m_fourTerm;
    double m_n, m_r1r2, m_limit;
};

bool keynessBelow(Count o11, Count o21, Count r1, Count r2, bool fourTerm, double limit);

} // namespace velmora
