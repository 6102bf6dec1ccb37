#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

// nullopt = no threshold. Throws ArithmeticError for a Bonferroni label with typeCount == 0.
std::optional<double> resolveThreshold(std::string_view label, std::size_t typeCount);

} // namespace velmora
