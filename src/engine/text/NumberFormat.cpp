/*
 * Turns integers and doubles into text through std::to_chars. formatNumber picks formatInt or
 * formatReal by the variant's alternative, while formatFixed1 stands apart with its fixed single
 * decimal. Both double formatters spell out NaN and the infinities before converting.
 */
#include "engine/text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora {

std::string formatInt(Count n)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    // to_chars writes no terminator, so r.ptr marks the end of the text.
    return std::string(buf, r.ptr);
}

std::string formatReal(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // Negative zero also compares equal to 0.0; only signbit tells the two apart.
    if (x == 0.0)
        return std::signbit(x) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, e.g. "7.781600994441173e+00";
    // the layout is ours, since to_chars switches forms at other exponents.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));

    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.')
            digits.push_back(c);
    // Copied into a std::string because atoi needs a terminator; it accepts the sign, so "+00"
    // gives 0.
    const int exp = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    // Positional form for exponents -4 to 15: 0.0001 has digits "1" and exponent -4, giving "0." +
    // "000" + "1".
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        } else {
            const auto intLen = static_cast<std::size_t>(exp) + 1;
            // No fraction digits remain, so zeros fill the integer part: 300 has digits "3" and
            // intLen 3, giving "300" + ".0".
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, intLen);
                out.push_back('.');
                out.append(digits, intLen, std::string::npos);
            }
        }
        return out;
    }

    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const int a = std::abs(exp);
    // The exponent has at least two digits: 5e-05, but 1e+100.
    if (a < 10)
        out.push_back('0');
    out += std::to_string(a);
    return out;
}

std::string formatNumber(const Number& n)
{
    return std::holds_alternative<Count>(n) ? formatInt(std::get<Count>(n)) : formatReal(std::get<double>(n));
}

std::string formatFixed1(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // to_chars with a precision rounds the exact binary value, ties to even.
    char buf[400];
    // The longest result fits: sign, 309 integer digits, point and one decimal make 312
    // characters.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

} // namespace velmora
