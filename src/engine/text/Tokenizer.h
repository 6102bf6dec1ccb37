#pragma once

#include "engine/RunError.h"
#include "engine/Types.h"
#include "engine/count/TextTypes.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/WorkerVocabulary.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The token definition, compiled once per run (PCRE2, UTF with Unicode
// classes, JIT). The const methods may run concurrently on several threads.
//
// Tokens are the matches from left to right. With no capture group a token is
// the whole match; with one, that group's text (empty when it took no part);
// with two or more, the text of the lowest-numbered group that took part
// (empty when none did). A definition that can match the empty text yields
// empty tokens the way a findall does: after an empty match the same place is
// tried once more for a non-empty match, then the search moves one character
// on. A definition that does not compile and a text that is not valid UTF-8
// yield no tokens at all; a match that PCRE2 gives up on (a backtracking
// limit, see TokenMatchError) throws.
//
// A definition that is one character class with "+" ([\p{L}]+, \w+, [a-z]+)
// runs on a dedicated scanner whose class membership comes from PCRE2 itself.
// A match of the token definition that PCRE2 gave up on. Every match gets a
// backtracking budget (the match limit, per start position) far above what
// ordinary definitions on ordinary text use, so that one that backtracks
// catastrophically ends within milliseconds instead of hanging the run. The
// tokenizer knows no file: forFile() gives the run's failure for one.
class TokenMatchError : public std::runtime_error
{
public:
    TokenMatchError(int code, const std::string& pcreMessage);
    int code() const { return m_code; }
    // A backtracking, depth, heap or JIT stack limit rather than another error.
    bool limitReached() const;
    RunError forFile(const std::string& path) const;

private:
    int m_code;
};

// Where a token lies in the text it was taken from, in bytes.
struct TokenSpan
{
    std::size_t start;
    std::size_t length;
};

class Tokenizer
{
public:
    Tokenizer(const std::string& tokenDef, bool ignoreCase);
    ~Tokenizer();
    // Copies share the compiled pattern.
    Tokenizer(const Tokenizer&);
    Tokenizer& operator=(const Tokenizer&);

    // Compiles with the tokenizer's options (used by Start and the CLI).
    static bool isValidPattern(const std::string& tokenDef);

    bool valid() const;                                                 // false: every text yields no tokens
    std::vector<std::string> tokenizeText(std::string_view text) const; // lower-cases first when ignoreCase
    Count countTokens(std::string_view text,
                      TypeCounts& counts) const; // tokenise and count; returns the number of tokens
    // Tokenises and counts apart from any map: the types of the text, in order
    // of first occurrence, with their counts and hashes, are appended to out as
    // views into text (lower-cased in place first when ignoreCase). The text
    // must be shorter than TextTypes::kMaxText. Returns the number of tokens.
    // knownValid: the text is valid UTF-8 (readTextFile's result always is),
    // so the check is skipped.
    Count collectTokens(std::string& text, std::vector<TypeCounts::Pending>& out, bool knownValid = false) const;
    // The same, but hands the text's table to inspect (with the number of
    // tokens) instead of listing its types; not called when the text yields
    // no tokens because the definition or the text is invalid.
    void inspectTokens(std::string& text, bool knownValid,
                       const std::function<void(const TextTypes&, Count)>& inspect) const;
    // The same counting in a thread's vocabulary: out gets the text's types as
    // it numbers them (out.vocabulary 0 when the definition or the text is
    // invalid). A failure leaves the vocabulary open (unusable).
    Count collectTokens(std::string& text, bool knownValid, WorkerVocabulary& vocabulary,
                        WorkerVocabulary::File& out) const;

    // Every token's place, in order, for showing tokens in their text: the
    // places lie in the returned text, which is the text itself or, when
    // ignoreCase, its lower-cased copy kept in `lowered`. None when the text
    // yields no tokens because the definition or the text is invalid.
    std::optional<std::string_view> tokenSpans(std::string_view text, bool knownValid, std::string& lowered,
                                               std::vector<TokenSpan>& spans) const;

    // True when countStretches can take texts: the definition runs on the
    // dedicated scanner, and some ASCII white space is no member of its class.
    bool countsInStretches() const;
    // Tokenises a valid UTF-8 text a stretch of about 256 KiB at a time, each
    // cut at white space that no token holds and lower-cased on its own when
    // ignoreCase, so that no copy of the whole text is made; hands each
    // stretch's types (in order of first occurrence in the stretch, with
    // counts and hashes, viewing memory that lasts until take returns) to
    // take before the next stretch begins. Returns the number of tokens.
    // Only when countsInStretches().
    Count countStretches(std::string_view text,
                         const std::function<void(const std::vector<TypeCounts::Pending>&)>& take) const;

    bool ignoreCase() const { return m_ignoreCase; }
    // True when the definition is one character class with "+" and runs on
    // the dedicated scanner instead of PCRE2.
    bool usesFastScanner() const;

    struct Impl;

private:
    // The text as the tokens are taken from it: checked (unless knownValid)
    // and lower-cased into `lowered` when ignoreCase. None when it yields no
    // tokens: the definition or the text is invalid.
    std::optional<std::string_view> prepare(std::string_view text, bool knownValid, std::string& lowered) const;

    bool m_ignoreCase;
    std::shared_ptr<const Impl> m_impl;
};

} // namespace velmora
