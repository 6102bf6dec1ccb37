#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Full Unicode lower-casing of valid UTF-8 (root locale: final sigma,
// one-to-many mappings such as U+0130 -> "i" U+0307).
std::string fullLower(std::string_view utf8);

// The same for text already known to be valid UTF-8 (skips the check).
std::string fullLowerValid(std::string_view utf8);

// fullLowerValid into the text's own bytes (valid UTF-8), without a copy
// while every character keeps its length.
void fullLowerValidInPlace(std::string& utf8);

} // namespace velmora
