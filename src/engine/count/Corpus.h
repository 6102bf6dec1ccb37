#pragma once

#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/WorkerVocabulary.h"
#include "engine/text/Tokenizer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Decoded text in, no I/O; path only for messages. Returns the token total
// (raw format) or the sum of the frequencies (list format).
Count countText(std::string_view text, bool listFormat, const std::string& path, TypeCounts& counts,
                const Tokenizer& tokenizer);

// Reads, decodes and counts one corpus file.
Count updateTypesDict(const std::string& path, bool listFormat, TypeCounts& counts, const Tokenizer& tokenizer);

// One file read and counted on its own, for a run that merges the files into
// its maps in order: its types with counts and hashes, in order of first
// occurrence, pointing into the text or counts held here.
struct FileTypes
{
    std::string text;  // raw format: the text the types point into
    TypeCounts counts; // list format (and texts too long for one table)
    std::vector<TypeCounts::Pending> entries;
    WorkerVocabulary::File numbered; // instead of entries: counted in a thread's vocabulary
    Count tokens = 0;                // the token total, or the sum of the frequencies
};

// Counts a corpus file already read and decoded into out.text, into out
// (otherwise empty); the same counts, order and failures as updateTypesDict.
void collectTextTypes(const std::string& path, bool listFormat, const Tokenizer& tokenizer, FileTypes& out);
// The same, counting the text in the calling thread's vocabulary (into
// out.numbered) when it is a raw text of up to kVocabularyText bytes.
class VocabularyPool;
void collectTextTypes(const std::string& path, bool listFormat, const Tokenizer& tokenizer,
                      VocabularyPool& vocabularies, FileTypes& out);
inline constexpr std::size_t kVocabularyText = std::size_t(8) << 20;
// True when a text read for the given format is counted in a table of its
// own (raw format, not too long), which Tokenizer::inspectTokens can show.
bool countsApart(bool listFormat, const std::string& text);

// Adds one per token of a keyword list file; returns the map's size afterwards.
std::size_t readKeywordFile(const std::string& path, TypeCounts& keywordsDict, const Tokenizer& tokenizer);

// The list-format frequency grammar: Unicode white space, optional sign,
// Unicode decimal digits with single underscores between them. Throws
// RunError quoting the field on anything else.
Count parseListInt(std::string_view field);

} // namespace velmora
