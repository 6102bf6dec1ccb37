#pragma once

#include "engine/Tokenizer.h"
#include "engine/TypeCounts.h"
#include "engine/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Decoded text in, no I/O; path only for messages. Returns the token total
// (raw format) or the sum of the frequencies (list format).
Count countText(std::string_view text, bool listFormat, const std::string& path,
                TypeCounts& counts, const Tokenizer& tokenizer);

// Reads, decodes and counts one corpus file.
Count updateTypesDict(const std::string& path, bool listFormat, TypeCounts& counts, const Tokenizer& tokenizer);

// Adds one per token of a keyword list file; returns the map's size afterwards.
std::size_t readKeywordFile(const std::string& path, TypeCounts& keywordsDict, const Tokenizer& tokenizer);

// The list-format frequency grammar: Unicode white space, optional sign,
// Unicode decimal digits with single underscores between them. Throws
// RunError quoting the field on anything else.
Count parseListInt(std::string_view field);

} // namespace velmora
