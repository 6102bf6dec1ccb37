#pragma once

#include <cstdint>
#include <variant>

namespace velmora {

// Counts, frequencies and token totals: signed, 64-bit, so list-format
// frequencies may be zero or negative and large corpora never overflow.
using Count = std::int64_t;

// Sums and products of counts, formed exactly: a file's rows may run out of
// the 64-bit range part-way and come back, and the measures multiply counts.
using WideCount = __int128;

inline bool fitsCount(WideCount v)
{
    return v >= WideCount(INT64_MIN) && v <= WideCount(INT64_MAX);
}

// A figure that is either a whole number or a real, as the logs and tables
// tell the two apart (12 versus 12.0).
using Number = std::variant<Count, double>;

inline double toReal(const Number& n)
{
    return std::holds_alternative<Count>(n) ? static_cast<double>(std::get<Count>(n)) : std::get<double>(n);
}

} // namespace velmora
