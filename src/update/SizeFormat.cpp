/*
 * Turns manifest values into display text. value_text() picks a rendering by the type held in the
 * QVariant, and format_download_size() scales numbers by powers of 1024, handing everything that
 * is not a number back to value_text(). Nothing is kept between calls.
 */
#include "update/SizeFormat.h"

#include "update/JsonText.h"

#include <QJsonDocument>
#include <charconv>

namespace velmora::update {

namespace {

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so 400 bytes hold it with sign, point
    // and the one or two decimals used here.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, res.ptr - buf);
}

} // namespace

bool is_json_null(const QVariant& value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

QString value_text(const QVariant& value)
{
    if (is_json_null(value))
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Unsigned types go first because toLongLong() cannot hold values above 2^63-1; isInteger()
    // below would accept them too.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong ||
        value.typeId() == QMetaType::UInt)
        return QString::number(value.toULongLong());
    if (isInteger(value))
        return QString::number(value.toLongLong());
    if (isReal(value))
        return QString::fromStdString(velmora::json::format_real(value.toDouble()));
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

QString format_download_size(const QVariant& size)
{
    // A bool is not a number here, so true comes out as "true".
    if (!isInteger(size) && !isReal(size))
        return value_text(size);
    const double n = size.toDouble();
    if (n < 1024)
        return value_text(size) + QStringLiteral(" bytes");
    // 1536 is not below 1024 but is below 1048576, so it becomes 1536 / 1024 = "1.5 KB".
    if (n < 1048576)
        return fixed(n / 1024, 1) + QStringLiteral(" KB");
    if (n < 1073741824)
        return fixed(n / 1048576, 1) + QStringLiteral(" MB");
    return fixed(n / 1073741824, 2) + QStringLiteral(" GB");
}

} // namespace velmora::update
