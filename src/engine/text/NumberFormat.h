#pragma once

#include "engine/Types.h"

#include <string>

namespace velmora {

// The logs' number forms.
std::string formatInt(Count n);            // -12, 0, 12
std::string formatReal(double x);          // shortest round trip: 300.0, 7.781600994441173, 5e-05, 1e+16
std::string formatNumber(const Number& n); // by its alternative
std::string formatFixed1(double x);        // one decimal from the exact value, ties to even: 6.25 -> "6.2"

} // namespace velmora
