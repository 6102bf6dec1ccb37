/*
 * Checks a token definition's raw characters for line breaks and tabs, and separately compares a
 * token count with a size in bytes.
 */
#include "engine/text/TokenDefinitionCheck.h"

namespace velmora {

namespace {

bool holdsLineBreak(std::string_view s)
{
    // U+0085, U+2028 and U+2029 by their UTF-8 forms, which no other
    // sequence contains.
    for (const std::string_view brk :
         {"\n", "\v", "\f", "\r", "\x1C", "\x1D", "\x1E", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (s.find(brk) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

std::vector<std::string> tokenDefinitionWarnings(std::string_view tokenDef)
{
    std::vector<std::string> warnings;
    if (holdsLineBreak(tokenDef))
        warnings.emplace_back("The token definition contains a line break");
    if (tokenDef.find('\t') != std::string_view::npos)
        warnings.emplace_back("The token definition contains a tab");
    return warnings;
}

bool tooFewTokensForSize(Count tokens, std::uint64_t bytesOnDisk)
{
    // Multiplying avoids a truncating division: 1 token for 1,999 bytes is too few, 2 for 2,000
    // are enough. Zero tokens are too few for any size but 0.
    return WideCount(tokens) * 1000 < WideCount(bytesOnDisk);
}

} // namespace velmora
