#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A failure that ends an analysis run. what() is the text the user sees first;
// cause() is the underlying reason (an OS message, a decoder detail) that goes
// into the diagnostic trace.
class RunError : public std::runtime_error
{
public:
    explicit RunError(const std::string& text, std::string cause = {})
        : std::runtime_error(text), m_cause(std::move(cause)) {}
    const std::string& cause() const noexcept { return m_cause; }

private:
    std::string m_cause;
};

// Division by zero or a logarithm outside its domain where no guard applies.
class ArithmeticError : public RunError
{
public:
    using RunError::RunError;
};

// A piece of input (UTF-8) as a failure text quotes it. The text reaches the
// user as a C string, so each NUL is shown as U+2400; a piece longer than
// kExcerptLength code points (a list row with no tab may be a whole file)
// keeps its first kExcerptLength, followed by U+2026.
inline constexpr std::size_t kExcerptLength = 200;

inline std::string messageExcerpt(std::string_view text)
{
    std::string out;
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && codePoints++ == kExcerptLength) {
            out += "\xE2\x80\xA6"; // U+2026
            return out;
        }
        if (c == '\0')
            out += "\xE2\x90\x80"; // U+2400
        else
            out.push_back(c);
    }
    return out;
}

} // namespace velmora
