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

// Inline: a pass calls it for every type, hundreds of millions of times in
// separate-files mode.
inline bool KeynessBound::below(Count o11, Count o21) const
{
    // Tested before anything is subtracted: list-format counts may lie
    // anywhere in the 64-bit range.
    if (o11 < 0 || o21 < 0 || o11 > m_r1 || o21 > m_r2 || !(m_limit > 0.0))
        return false;
    const Count o12 = m_r1 - o11; // within [0, r1]
    const Count o22 = m_r2 - o21;
    if ((o11 == 0 && o21 == 0) || (o12 == 0 && o22 == 0)) // c1 or c2 is 0
        return false;
    // c1 and c2 may exceed 64 bits; they are needed only as doubles.
    const double c1 = static_cast<double>(o11) + static_cast<double>(o21);
    const double c2 = static_cast<double>(o12) + static_cast<double>(o22);
    if (m_fourTerm) {
        // 2 n det^2 / (r1 r2 c1 c2) < limit, without the division.
        double det;
        constexpr Count exact = Count(1) << 26; // products below 2^52 are exact doubles
        if (o11 < exact && o22 < exact && o12 < exact && o21 < exact)
            det = static_cast<double>(o11 * o22 - o12 * o21);
        else
            det = static_cast<double>(static_cast<__int128>(o11) * o22 - static_cast<__int128>(o12) * o21);
        const double denom = m_r1r2 * (c1 * c2);
        return 2.0 * m_n * det * det < m_limit * denom;
    }
    const double e11 = static_cast<double>(m_r1) * c1 / m_n;
    const double e21 = static_cast<double>(m_r2) * c1 / m_n;
    const double a = static_cast<double>(o11);
    const double b = static_cast<double>(o21);
    const double bound = 2.0 * (a * (a - e11) / e11 + (o21 > 0 ? b * (b - e21) / e21 : 0.0));
    return bound < m_limit;
}

} // namespace velmora
