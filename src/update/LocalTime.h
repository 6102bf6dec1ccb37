#pragma once

#include <QString>
#include <optional>

// Local wall-clock times without a zone, as stored in the update cache and in
// the date of the last check. They are compared as plain calendar times, in
// microseconds since 0001-01-01T00:00:00.
namespace velmora::localtime {

qint64 now_micros();

// "2026-12-15T02:10:43" or "2026-12-15T02:10:43.123456" (fraction only when
// the microseconds are not zero).
QString to_iso(qint64 micros);
QString now_iso();

// Reads an ISO 8601 extended date ("2026-12-15") or date and time, separated
// by "T" or a space, with hours and optional minutes, seconds and fraction
// ("." or ","; digits beyond six are dropped). A zone, any other form or an
// impossible date or time gives no value.
std::optional<qint64> parse_iso(const QString& text);

inline constexpr qint64 kMicrosPerSecond = 1000000;

} // namespace velmora::localtime
