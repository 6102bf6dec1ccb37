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
        : std::runtime_error(text), m_cause(std::move(cause))
    {}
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

// A type's count beyond the signed 64-bit range. Code that adds counts up
// without knowing the file names the type only; the reading loop names the
// file whose counts went out of range.
class CountRangeError : public RunError
{
public:
    explicit CountRangeError(std::string_view type)
        : RunError(textFor(messageExcerpt(type), {})), m_shown(messageExcerpt(type))
    {}
    CountRangeError(const CountRangeError& bare, const std::string& path)
        : RunError(textFor(bare.m_shown, path)), m_shown(bare.m_shown)
    {}

private:
    static std::string textFor(const std::string& shown, const std::string& path)
    {
        std::string text = "Count out of the 64-bit range: '" + shown + "'";
        if (!path.empty())
            text += " in " + path;
        return text;
    }
    std::string m_shown;
};

inline RunError tokenTotalRangeError(const std::string& path)
{
    return RunError("Token total out of the 64-bit range in " + path);
}

} // namespace velmora
