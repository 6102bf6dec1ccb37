// Counting a decoded corpus text: the tokenizer (raw format) and the reader
// of frequency lists (list format).
//
// The first byte picks a token definition and case folding; the rest is the
// text. Each definition is one character class with "+", which runs on the
// dedicated scanner, and is paired with the same class written so that the
// scanner does not recognise it, which runs on PCRE2: the two must give the
// same tokens. Every way of counting (token list, map, per-text table, the
// run's per-file collection) must agree with the token list.

#include "FuzzCheck.h"

#include "engine/RunError.h"
#include "engine/count/Corpus.h"
#include "engine/count/TypeCounts.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

const std::string kPath = "corpus/list.txt";

struct Definition
{
    const char* scanned;
    const char* general;
};

// Class shapes the scanner treats differently: ASCII letters with the
// 64-byte block scanner (with and without multi-byte members, members that
// straddle a block), the byte scanner with multi-byte members, negated and
// POSIX classes, a script property.
const Definition kDefinitions[] = {
    {R"([\p{L}]+)", R"((?:[\p{L}])+)"},
    {R"([A-Za-z]+)", R"((?:[A-Za-z])+)"},
    {R"([\p{L}\x{10000}-\x{10FFFF}]+)", R"((?:[\p{L}\x{10000}-\x{10FFFF}])+)"},
    {R"(\w+)", R"((?:\w)+)"},
    {R"([^\s\d]+)", R"((?:[^\s\d])+)"},
    {R"(\S+)", R"((?:\S)+)"},
    {R"([\p{L}\p{M}'’-]+)", R"((?:[\p{L}\p{M}'’-])+)"},
    {R"([[:alpha:]]+)", R"((?:[[:alpha:]])+)"},
    {R"([a-z\x{400}-\x{4FF}]+)", R"((?:[a-z\x{400}-\x{4FF}])+)"},
    {R"(\p{Han}+)", R"((?:\p{Han})+)"},
    {R"([^]a]+)", R"((?:[^]a])+)"},
    {R"(\d+)", R"((?:\d)+)"},
};
constexpr std::size_t kDefinitionCount = sizeof kDefinitions / sizeof kDefinitions[0];

struct TokenizerPair
{
    Tokenizer scanned;
    Tokenizer general;
};

const TokenizerPair& tokenizers(std::size_t index, bool ignoreCase)
{
    static std::unique_ptr<TokenizerPair> cache[kDefinitionCount][2];
    auto& slot = cache[index][ignoreCase ? 1 : 0];
    if (!slot) {
        const Definition& d = kDefinitions[index];
        slot.reset(new TokenizerPair{Tokenizer(d.scanned, ignoreCase), Tokenizer(d.general, ignoreCase)});
        // Otherwise the harness compares a path with itself.
        FUZZ_CHECK(slot->scanned.valid() && slot->scanned.usesFastScanner());
        FUZZ_CHECK(slot->general.valid() && !slot->general.usesFastScanner());
    }
    return *slot;
}

using Entries = std::vector<std::pair<std::string, Count>>;

Entries entriesOf(const TypeCounts& counts)
{
    return {counts.begin(), counts.end()};
}

Entries entriesOf(const std::vector<TypeCounts::Pending>& pending)
{
    Entries out;
    for (const auto& p : pending) {
        FUZZ_CHECK(p.hash == TypeHash{}(p.type));
        out.emplace_back(std::string(p.type), p.n);
    }
    return out;
}

// The types of a token list in order of first occurrence, with their counts.
Entries tally(const std::vector<std::string>& tokens)
{
    Entries out;
    std::map<std::string_view, std::size_t> at;
    for (const std::string& t : tokens) {
        const auto [it, fresh] = at.emplace(t, out.size());
        if (fresh)
            out.emplace_back(t, 0);
        ++out[it->second].second;
    }
    return out;
}

void checkRaw(const Tokenizer& scanned, const Tokenizer& general, std::string_view text)
{
    const std::vector<std::string> tokens = general.tokenizeText(text);
    FUZZ_CHECK(scanned.tokenizeText(text) == tokens);
    const Entries expected = tally(tokens);
    const bool valid = isValidUtf8(text);
    for (const Tokenizer* tok : {&scanned, &general}) {
        TypeCounts counts;
        FUZZ_CHECK(tok->countTokens(text, counts) == static_cast<Count>(tokens.size()));
        FUZZ_CHECK(entriesOf(counts) == expected);

        std::string copy(text);
        std::vector<TypeCounts::Pending> pending;
        FUZZ_CHECK(tok->collectTokens(copy, pending) == static_cast<Count>(tokens.size()));
        FUZZ_CHECK(entriesOf(pending) == expected);

        // The run's path takes decoded (valid) text only.
        if (valid) {
            FileTypes file;
            file.text = std::string(text);
            collectTextTypes(kPath, false, *tok, file);
            FUZZ_CHECK(file.tokens == static_cast<Count>(tokens.size()));
            FUZZ_CHECK(entriesOf(file.entries) == expected);
        }
    }
}

// A list-format text: either a total that equals the sum of its types'
// frequencies, or a RunError, the same for both ways of reading it.
void checkList(const Tokenizer& tok, std::string_view text)
{
    TypeCounts counts;
    Count total = 0;
    std::string error;
    try {
        total = countText(text, true, kPath, counts, tok);
    } catch (const RunError& e) {
        error = e.what();
        FUZZ_CHECK(!error.empty());
    }

    FileTypes file;
    file.text = std::string(text);
    std::string fileError;
    try {
        collectTextTypes(kPath, true, tok, file);
    } catch (const RunError& e) {
        fileError = e.what();
    }
    FUZZ_CHECK(fileError == error);
    if (!error.empty())
        return;

    // Frequencies may be negative, so a partial sum may leave the range in
    // one order and not in another: sum exactly.
    __int128 sum = 0;
    for (const auto& entry : counts)
        sum += entry.second;
    FUZZ_CHECK(sum == static_cast<__int128>(total));
    FUZZ_CHECK(file.tokens == total);
    FUZZ_CHECK(entriesOf(file.entries) == entriesOf(counts));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool ignoreCase = data[0] & 0x80;
    const TokenizerPair& pair = tokenizers((data[0] & 0x7F) % kDefinitionCount, ignoreCase);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    checkRaw(pair.scanned, pair.general, text);
    // A list file reaches the reader decoded, so always as valid UTF-8.
    if (isValidUtf8(text))
        checkList(pair.scanned, text);
    return 0;
}
