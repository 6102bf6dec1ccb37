#pragma once

#include "engine/Types.h"

#include <optional>
#include <string_view>

namespace velmora {

// a / b as the correctly rounded double (as a real division of two whole
// numbers would give it); a zero divisor throws ArithmeticError. Shared by the
// keyness and effect measures.
double divideCounts(WideCount a, WideCount b);

class KeynessMeasures
{
public:
    explicit KeynessMeasures(const void* parent = nullptr); // ignored

    // nullopt: the type is relatively less frequent in the target. Count 0 only in the
    // 2-term case o11 == o21 == 0; otherwise a double. Throws ArithmeticError for r1 == 0 or r2 == 0.
    std::optional<Number> LL(Count o11, Count o21, Count r1, Count r2, std::string_view type = "LL4") const;
};

} // namespace velmora
