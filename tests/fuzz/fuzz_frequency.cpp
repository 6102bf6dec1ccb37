// The frequency field of a list-format row: parseListInt.
//
// Three views must agree: the field as given (which may take the quick path
// for plain ASCII digits), the field padded with white space (which never
// does), and, for ASCII fields, a plain reading of the grammar here.

#include "FuzzCheck.h"

#include "engine/RunError.h"
#include "engine/count/Corpus.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace velmora;

namespace {

enum class Kind { Value, Invalid, OutOfRange };

struct Outcome
{
    Kind kind;
    Count value = 0;
    bool operator==(const Outcome&) const = default;
};

bool startsWith(const std::string& s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

Outcome parse(std::string_view field)
{
    try {
        return {Kind::Value, parseListInt(field)};
    } catch (const RunError& e) {
        const std::string what = e.what();
        if (startsWith(what, "invalid literal for int() with base 10: "))
            return {Kind::Invalid};
        FUZZ_CHECK(startsWith(what, "Frequency out of the 64-bit range: "));
        return {Kind::OutOfRange};
    }
}

bool isAsciiSpace(unsigned char c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

// The grammar for ASCII text: white space, an optional sign, digits with
// single underscores between them, white space; the value within 64 bits.
std::optional<Outcome> asciiReading(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    std::size_t i = 0, end = s.size();
    while (i < end && isAsciiSpace(static_cast<unsigned char>(s[i])))
        ++i;
    while (end > i && isAsciiSpace(static_cast<unsigned char>(s[end - 1])))
        --end;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == end || s[i] == '_' || s[end - 1] == '_')
        return Outcome{Kind::Invalid};
    unsigned __int128 magnitude = 0;
    bool big = false;
    for (std::size_t k = i; k < end; ++k) {
        if (s[k] == '_') {
            if (s[k - 1] == '_')
                return Outcome{Kind::Invalid};
            continue;
        }
        if (s[k] < '0' || s[k] > '9')
            return Outcome{Kind::Invalid};
        magnitude = magnitude * 10 + static_cast<unsigned>(s[k] - '0');
        if (magnitude > (static_cast<unsigned __int128>(1) << 64))
            big = true, magnitude = static_cast<unsigned __int128>(1) << 64;
    }
    const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 63) - (negative ? 0 : 1);
    if (big || magnitude > limit)
        return Outcome{Kind::OutOfRange};
    const auto m = static_cast<std::uint64_t>(magnitude);
    return Outcome{Kind::Value, negative ? static_cast<Count>(0 - m) : static_cast<Count>(m)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view field(reinterpret_cast<const char*>(data), size);
    const Outcome given = parse(field);
    FUZZ_CHECK(parse(" " + std::string(field) + "\t") == given);
    if (const auto expected = asciiReading(field))
        FUZZ_CHECK(given == *expected);
    if (given.kind == Kind::Value)
        FUZZ_CHECK(parse(std::to_string(given.value)) == given);
    return 0;
}
