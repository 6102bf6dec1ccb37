#pragma once

#include <stdexcept>
#include <string>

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

} // namespace velmora
