#pragma once

#include "engine/TypeCounts.h"
#include "engine/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The token definition, compiled once per run. The const methods may run
// concurrently on several threads.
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
    Count countTokens(std::string_view text, TypeCounts& counts) const; // tokenise and count; returns the number of tokens

    bool ignoreCase() const { return m_ignoreCase; }
    // True when the definition is one character class with "+" and runs on
    // the dedicated scanner instead of PCRE2.
    bool usesFastScanner() const;

    struct Impl;

private:
    bool m_ignoreCase;
    std::shared_ptr<const Impl> m_impl;
};

} // namespace velmora
