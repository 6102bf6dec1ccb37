#include "engine/stats/KeynessBound.h"

namespace velmora {

// Rigorous upper bounds on the log-likelihood: the 4-term G2 is 2n times a
// Kullback-Leibler divergence, which never exceeds the chi-squared
// divergence, so G2 <= 2 X2 (Pearson); each 2-term summand o ln(o/e) is at
// most o (o/e - 1), since ln x <= x - 1. The margin covers the rounding of
// both the bound and the exact computation (whose terms carry absolute
// errors of about n ulps). Counts outside the ordinary range (list-format
// zeros and negatives) are never skipped.
KeynessBound::KeynessBound(Count r1, Count r2, bool fourTerm, double limit) : m_r1(r1), m_r2(r2), m_fourTerm(fourTerm)
{
    const double n = static_cast<double>(r1) + static_cast<double>(r2);
    m_n = n;
    m_r1r2 = static_cast<double>(r1) * static_cast<double>(r2);
    // bound * (1 + 1e-9) + 1e-6 + 1e-12 n < limit
    m_limit = (limit - 1e-6 - 1e-12 * n) / (1.0 + 1e-9);
}

bool keynessBelow(Count o11, Count o21, Count r1, Count r2, bool fourTerm, double limit)
{
    return KeynessBound(r1, r2, fourTerm, limit).below(o11, o21);
}

} // namespace velmora
