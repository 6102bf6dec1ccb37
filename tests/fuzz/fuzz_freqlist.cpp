// Frequency lists: a text counted, written as a list and read back as a
// list-format corpus gives the same counts and token total, and its header
// reads back as written, whenever the count accepts every type; a type
// refused is one that would not read back as itself.
//
// The first byte picks a token definition (some can make types with line
// breaks, tabs or nothing in them) and case folding; the rest is the text.
// The rest is also read as a list's header, which either fails with a
// RunError or gives counts of 0 or more.

#include "FuzzCheck.h"

#include "engine/RunError.h"
#include "engine/count/Corpus.h"
#include "engine/count/FrequencyList.h"
#include "engine/count/TypeCounts.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace velmora;

namespace {

const char* const kDefinitions[] = {
    R"([\p{L}]+)", R"(\S+)", R"([^ ]+)", R"((a)|b)", R"([\p{L}\t]+)", R"([^\p{L}]+)", R"((\p{L}+)'s)", R"(.)",
};
constexpr std::size_t kDefinitionCount = sizeof kDefinitions / sizeof kDefinitions[0];

// Does the list's reader take the type back from a row as itself?
bool readsBack(const std::string& type, const std::string& path, const Tokenizer& tokenizer)
{
    TypeCounts back;
    try {
        countText("1\t1\t" + type + "\n", true, path, back, tokenizer);
    } catch (const RunError&) {
        return false;
    }
    return back.size() == 1 && back.begin()->first == type && back.begin()->second == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const CorpusCountJob job{{}, false, (data[0] & 0x80) != 0, kDefinitions[(data[0] & 0x7F) % kDefinitionCount]};
    const std::string path = "/tmp/fuzz_freqlist_" + std::to_string(::getpid()) + ".txt";
    try {
        const ListHeader h = parseListHeader(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), path);
        FUZZ_CHECK(h.files >= 0 && h.tokens >= 0);
    } catch (const RunError&) {
    }
    std::string text;
    try {
        text = decodeBytes(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), path);
    } catch (const RunError&) {
        return 0;
    }
    const Tokenizer tokenizer(job.tokenDef, job.ignoreCase);
    CorpusCount count;
    count.tokens = countText(text, false, path, count.types, tokenizer);
    count.files = 1;
    bool listable = true;
    for (const auto& entry : count.types) {
        const bool accepted = unlistable(entry.first) == nullptr;
        // Refused exactly when the reader would not give it back.
        FUZZ_CHECK(accepted == readsBack(entry.first, path, tokenizer));
        listable = listable && accepted;
    }
    if (!listable)
        return 0;
    const ListHeader header = listHeaderFor(job, count, "0.0.0");
    {
        FrequencyListWriter writer(path);
        FUZZ_CHECK(writer.write(header, count.types));
        writer.commit();
    }
    const std::string list = readTextFile(path);
    ::unlink(path.c_str());
    TypeCounts back;
    FUZZ_CHECK(countText(list, true, path, back, tokenizer) == count.tokens);
    FUZZ_CHECK(back.size() == count.types.size());
    for (const auto& entry : count.types)
        FUZZ_CHECK(back.get(entry.first) == entry.second);
    const ListHeader read = parseListHeader(list, path);
    FUZZ_CHECK(read.tokenDef == escapeTokenDef(job.tokenDef) && read.caseMode == header.caseMode);
    FUZZ_CHECK(read.files == 1 && read.tokens == count.tokens && read.version == "0.0.0");
    return 0;
}
