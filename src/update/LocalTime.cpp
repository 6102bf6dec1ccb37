/*
 * Converts between calendar times and a single count of microseconds, so that times can be
 * compared and subtracted as integers. compose() is the shared way in, used for both the clock and
 * parsed text, and to_iso() is the way back. No zone is kept, so when clocks go back an hour,
 * now_micros() can return a smaller value than before.
 */
#include "update/LocalTime.h"

#include <QDate>
#include <QRegularExpression>
#include <chrono>
#include <ctime>

namespace velmora::localtime {

namespace {

// Subtracting this makes 0001-01-01 day 0.
const qint64 kJulianDayOfYear1 = QDate(1, 1, 1).toJulianDay();
constexpr qint64 kMicrosPerDay = 86400LL * kMicrosPerSecond;

// Needs a valid date. 0001-01-02T00:00:01 gives 86400000000 + 1000000 = 86401000000.
qint64 compose(const QDate& date, int h, int m, int s, qint64 us)
{
    return (date.toJulianDay() - kJulianDayOfYear1) * kMicrosPerDay +
           ((qint64(h) * 60 + m) * 60 + s) * kMicrosPerSecond + us;
}

} // namespace

qint64 now_micros()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
    std::time_t secs = std::time_t(us / kMicrosPerSecond);
    qint64 frac = us % kMicrosPerSecond;
    // Division truncates towards zero, so a clock before 1970 leaves a negative remainder: -1
    // becomes second -1 with 999999 microseconds.
    if (frac < 0) {
        frac += kMicrosPerSecond;
        --secs;
    }
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    // tm_sec may be 60 in a leap second; it is held at 59 because parse_iso() refuses more.
    return compose(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                   frac);
}

// Expects micros of 0 or more, since / and % do not round down for negative values.
QString to_iso(qint64 micros)
{
    const qint64 day = micros / kMicrosPerDay;
    qint64 rest = micros % kMicrosPerDay;
    const QDate date = QDate::fromJulianDay(kJulianDayOfYear1 + day);
    const qint64 us = rest % kMicrosPerSecond;
    rest /= kMicrosPerSecond;
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                       .arg((rest / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(rest % 60, 2, 10, QLatin1Char('0'));
    if (us != 0)
        text += QStringLiteral(".%1").arg(us, 6, 10, QLatin1Char('0'));
    return text;
}

QString now_iso()
{
    return to_iso(now_micros());
}

std::optional<qint64> parse_iso(const QString& text)
{
    // Each smaller unit is nested in the optional group of the larger one, so minutes cannot
    // appear without hours.
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Digits are cut, not rounded, then padded on the right: ".5" becomes "500000", half a second.
    QString frac = m.captured(7).left(6);
    qint64 us = 0;
    if (!frac.isEmpty())
        us = frac.leftJustified(6, QLatin1Char('0')).toLongLong();
    return compose(date, h, mi, s, us);
}

} // namespace velmora::localtime
