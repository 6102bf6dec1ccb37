/*
 * Turns the raw bytes of a response into a JSON tree and the tree back into text or Qt values.
 * decode_body() settles the encoding and yields UTF-8, parse() builds the tree with a limit on
 * nesting, and dump_indented(), truthy() and to_variant() read it. Undecodable bytes and too deep
 * nesting are reported by exceptions, not by an empty result. The functions share no changing
 * state. Writing and converting recurse once per nesting level, so the depth limit in parse()
 * bounds their stack use too.
 */
#include "update/JsonText.h"

#include "engine/text/NumberFormat.h"

#include <QStringDecoder>
#include <cmath>

namespace velmora::json {

namespace {

// Refuses bad input instead of letting replacement characters through; name only serves the error
// text.
QString decodeStrict(QByteArrayView bytes, QStringConverter::Encoding encoding, const char* name)
{
    // The mark, if any, has been cut off already: keep any further U+FEFF.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // Bytes per code unit. A body cut in the middle of a unit fails the size test below: 5 bytes
    // of UTF-16 give 5 % 2 = 1. For UTF-8 the remainder is 0 for any length, and hasError() alone
    // decides.
    const qsizetype unit = (encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE)   ? 2
                           : (encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE) ? 4
                                                                                                              : 1;
    // decode() returns a lazy object, and the conversion runs when it becomes a QString. With auto
    // here, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.size() % unit != 0)
        throw DecodeError(std::string("The response body is not valid ") + name + " text.");
    return text;
}

void escapeString(std::string& out, const std::string& s)
{
    static const char* hex = "0123456789abcdef";
    auto unicodeEscape = [&](unsigned u) {
        out += "\\u";
        out += hex[(u >> 12) & 0xF];
        out += hex[(u >> 8) & 0xF];
        out += hex[(u >> 4) & 0xF];
        out += hex[u & 0xF];
    };
    out += '"';
    const QString text = QString::fromStdString(s);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        // Only 0x20 to 0x7e is copied as it stands; the cast to char loses nothing there. 0x7f is
        // escaped as well.
        default:
            // UTF-16 code units: characters above U+FFFF come out as a
            // surrogate pair of escapes.
            if (c < 0x20 || c >= 0x7f)
                unicodeEscape(c);
            else
                out += char(c);
        }
    }
    out += '"';
}

// Appends v to out, recursing into containers. level is the depth of v itself: members go one
// level deeper and the closing bracket returns to level. With indent 2, {"a":[1]} puts "a" after 2
// spaces, 1 after 4, the ] after 2 and the final } at the margin.
void dumpValue(std::string& out, const Json& v, int indent, int level)
{
    // indent must not be negative, as the cast would make it a huge count. An indent of 0 still
    // breaks lines.
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(size_t(indent) * size_t(lvl), ' ');
    };
    switch (v.type()) {
    case Json::value_t::object:
        // Handled apart so that an empty object stays on one line, without a break between its
        // braces.
        if (v.empty()) {
            out += "{}";
            return;
        } else {
            out += '{';
            bool first = true;
            // ordered_json iterates in insertion order, which keeps the members in the order they
            // were received.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first)
                    out += ',';
                first = false;
                newline(level + 1);
                escapeString(out, it.key());
                out += ": ";
                dumpValue(out, it.value(), indent, level + 1);
            }
            newline(level);
            out += '}';
        }
        return;
    case Json::value_t::array:
        if (v.empty()) {
            out += "[]";
            return;
        } else {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first)
                    out += ',';
                first = false;
                newline(level + 1);
                dumpValue(out, item, indent, level + 1);
            }
            newline(level);
            out += ']';
        }
        return;
    case Json::value_t::string:
        escapeString(out, v.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        return;
    // The parser stores non-negative integers as unsigned. Reading them as int64 would turn values
    // above 9223372036854775807 negative.
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        out += format_real(v.get<double>());
        return;
    case Json::value_t::null:
    // Discarded and binary values have no form in JSON text, so they are written as null.
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    }
}

} // namespace

// A byte-order mark decides first. Without one, the zero bytes tell, since JSON text begins with
// an ASCII character: 00 7B 00 22 is UTF-16 big-endian, 00 00 00 7B UTF-32 big-endian, 7B 00 22 00
// UTF-16 little-endian and 7B 00 00 00 UTF-32 little-endian. Two bytes can hold a one-digit UTF-16
// document, such as 37 00. Everything else, an empty body included, is read as UTF-8.
std::string decode_body(const QByteArray& b)
{
    // The length is passed in because some marks contain zero bytes, where a C string would end.
    // The size test comes first so that a short body is never read past its end.
    auto starts = [&](const char* prefix, qsizetype n) {
        return b.size() >= n && std::equal(prefix, prefix + n, b.constData());
    };
    // Valid only for i below the size, so each use below stands behind a size test.
    const auto u = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };

    QString text;
    // The UTF-32 little-endian mark starts with the UTF-16 one, FF FE, so the four-byte marks must
    // be tested first.
    if (starts("\xFF\xFE\x00\x00", 4))
        text = decodeStrict(QByteArrayView(b).sliced(4), QStringConverter::Utf32LE, "UTF-32");
    else if (starts("\x00\x00\xFE\xFF", 4))
        text = decodeStrict(QByteArrayView(b).sliced(4), QStringConverter::Utf32BE, "UTF-32");
    else if (starts("\xFF\xFE", 2))
        text = decodeStrict(QByteArrayView(b).sliced(2), QStringConverter::Utf16LE, "UTF-16");
    else if (starts("\xFE\xFF", 2))
        text = decodeStrict(QByteArrayView(b).sliced(2), QStringConverter::Utf16BE, "UTF-16");
    else if (starts("\xEF\xBB\xBF", 3))
        text = decodeStrict(QByteArrayView(b).sliced(3), QStringConverter::Utf8, "UTF-8");
    else if (b.size() >= 4 && u(0) == 0)
        text = u(1) ? decodeStrict(b, QStringConverter::Utf16BE, "UTF-16-BE")
                    : decodeStrict(b, QStringConverter::Utf32BE, "UTF-32-BE");
    else if (b.size() >= 4 && u(1) == 0)
        text = (u(2) || u(3)) ? decodeStrict(b, QStringConverter::Utf16LE, "UTF-16-LE")
                              : decodeStrict(b, QStringConverter::Utf32LE, "UTF-32-LE");
    else if (b.size() == 2 && u(0) == 0)
        text = decodeStrict(b, QStringConverter::Utf16BE, "UTF-16-BE");
    else if (b.size() == 2 && u(1) == 0)
        text = decodeStrict(b, QStringConverter::Utf16LE, "UTF-16-LE");
    else
        text = decodeStrict(b, QStringConverter::Utf8, "UTF-8");
    return text.toStdString();
}

Json parse(const std::string& utf8)
{
    // Called while the parser reads, so a too deep document is dropped at the first event past the
    // limit, before the whole tree exists. Returning true keeps the value; false would leave it
    // out of the result.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth)
            throw DepthError("JSON nested more than " + std::to_string(kMaxDepth) + " levels deep");
        return true;
    };
    return Json::parse(utf8, limitDepth);
}

std::string dump_indented(const Json& value, int indent)
{
    std::string out;
    dumpValue(out, value, indent, 0);
    return out;
}

std::string format_real(double value)
{
    // JSON has no number for these; Python writes them so.
    if (std::isnan(value))
        return "NaN";
    // Infinity is caught here, as NaN is above, so formatReal() gets finite values only.
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    return formatReal(value); // the logs' form is Python's repr() too
}

// Only emptiness counts for strings and containers: "0", "false" and [0] are true. NaN is true as
// well, since it differs from 0.0, while -0.0 is false.
bool truthy(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return v.get<double>() != 0.0;
    case Json::value_t::string:
        return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
        return !v.empty();
    }
    return false;
}

// Recurses into containers. QVariantMap sorts by key, so the member order is lost here; code that
// needs it must stay with the Json value.
QVariant to_variant(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = v.begin(); it != v.end(); ++it)
            map.insert(QString::fromStdString(it.key()), to_variant(it.value()));
        return map;
    }
    case Json::value_t::array: {
        QVariantList list;
        for (const auto& item : v)
            list.append(to_variant(item));
        return list;
    }
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return qint64(v.get<std::int64_t>());
    // Small non-negative integers arrive as unsigned too. Those that fit become qint64, so 5 and
    // -5 have the same type; 9223372036854775808 is the first to stay quint64.
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return quint64(u);
    }
    case Json::value_t::number_float:
        return v.get<double>();
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        break;
    }
    // A valid QVariant holding nullptr, unlike the invalid QVariant() that a map lookup gives for
    // a missing key. Callers can thus tell null from absent.
    return QVariant::fromValue(nullptr);
}

} // namespace velmora::json
