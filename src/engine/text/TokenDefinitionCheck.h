#pragma once

#include "engine/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Use when a run starts and ends, to name token definitions that silently
// find (next to) nothing: a pasted line break or tab inside the pattern, or
// far fewer tokens than the files' size suggests.

// The warnings for the run summary, in this order: "The token definition
// contains a line break" when the pattern holds LF, CR, U+000B, U+000C,
// U+001C to U+001E, U+0085, U+2028 or U+2029, and "The token definition
// contains a tab" when it holds U+0009. Escapes such as \n and \t are
// pattern syntax, not characters, and draw no warning. Empty when neither.
std::vector<std::string> tokenDefinitionWarnings(std::string_view tokenDef);

// True when the raw target files yielded fewer than one token per 1,000
// bytes of their size on disk (tokens * 1000 < bytes).
bool tooFewTokensForSize(Count tokens, std::uint64_t bytesOnDisk);

} // namespace velmora
