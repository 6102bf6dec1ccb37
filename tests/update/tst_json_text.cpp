/*
 * Checks the JSON text layer: writing reals and indented documents the way Python does, turning
 * response bytes into text, parsing with a depth limit, and judging a value as true or false.
 * Results are compared with literal texts, so a change of a single blank or digit shows up.
 * Failures must arrive as exceptions of a given type: DecodeError for bytes, Json::parse_error for
 * syntax and DepthError for nesting. No test leaves state behind for another.
 */
#include "update/JsonText.h"

#include <QStringEncoder>
#include <QTest>

using namespace velmora::json;

class TestJsonText : public QObject
{
    Q_OBJECT

private slots:
    void formatReal_data();
    void formatReal();
    void dumpIndented();
    void dumpKeepsParsedOrderAndNumbers();
    void decodeBody_data();
    void decodeBody();
    void decodeBodyFailures_data();
    void decodeBodyFailures();
    void parseErrorNamesPosition();
    void parseRefusesDeepNesting();
    void truthiness_data();
    void truthiness();
};

void TestJsonText::formatReal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Expected texts are Python's repr() of the same values.
    QTest::newRow("whole") << 1500.0 << "1500.0";
    // The switch between plain and exponent form lies below 0.0001 and at 1e16. The rows on both
    // sides of each border pin it: 0.0001 stays plain and 1e-05 does not, 1e15 stays plain and
    // 1e16 does not.
    QTest::newRow("small exponent") << 1e-05 << "1e-05";
    QTest::newRow("last positional small") << 0.0001 << "0.0001";
    QTest::newRow("last positional large") << 1e15 << "1000000000000000.0";
    QTest::newRow("2^53") << 9007199254740992.0 << "9007199254740992.0";
    QTest::newRow("first exponent large") << 1e16 << "1e+16";
    QTest::newRow("1e22") << 1e22 << "1e+22";
    QTest::newRow("long mantissa exponent") << 12345678901234567890.0 << "1.2345678901234567e+19";
    // The sum is not the same double as 0.3, and 17 digits are needed to read it back unchanged.
    // The shortest text that does so is wanted, hence plain 0.1 in the next row.
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("subnormal") << 5e-324 << "5e-324";
    QTest::newRow("huge") << 1.5e300 << "1.5e+300";
}

void TestJsonText::formatReal()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(format_real(value)), text);
}

void TestJsonText::dumpIndented()
{
    Json data = Json::object();
    data["version"] = "1.5.0";
    data["z"] = Json::array();
    data["a"] = Json::object();
    data["n"] = Json::array({1, 2.0, 1e-05, 1500.0, -0.0, true, nullptr});
    // Mixes the escaping cases: a character beyond ASCII, one that needs a surrogate pair, DEL, a
    // control character, quote, backslash, a slash that stays as it is, line break, tab and
    // U+2028.
    data["s"] = "caf\u00e9 \U0001F600 \x7f \x01 \"q\" \\ /\n\t\u2028";
    Json cache = Json::object();
    cache["cached_at"] = "2026-12-15T02:10:43.123456";
    cache["is_beta_check"] = false;
    cache["data"] = data;
    // Python's json.dumps(cache, indent=2) of the same object.
    const std::string expected = R"({
  "cached_at": "2026-12-15T02:10:43.123456",
  "is_beta_check": false,
  "data": {
    "version": "1.5.0",
    "z": [],
    "a": {},
    "n": [
      1,
      2.0,
      1e-05,
      1500.0,
      -0.0,
      true,
      null
    ],
    "s": "caf\u00e9 \ud83d\ude00 \u007f \u0001 \"q\" \\ /\n\t\u2028"
  }
})";
    QCOMPARE(QString::fromStdString(dump_indented(cache)), QString::fromStdString(expected));
    QCOMPARE(QString::fromStdString(dump_indented(Json::array({Json::array()}))), QStringLiteral("[\n  []\n]"));
}

void TestJsonText::dumpKeepsParsedOrderAndNumbers()
{
    // Member order must survive as b, a, c, which is not alphabetical. A number written with a
    // fraction or exponent is kept as a real, so 1E2 comes back as 100.0, while 1 and -7 stay
    // integers.
    const Json parsed = parse(R"({"b": 1, "a": 1.50, "c": {"y": 1E2, "x": -7}})");
    QCOMPARE(QString::fromStdString(dump_indented(parsed)),
             QStringLiteral("{\n  \"b\": 1,\n  \"a\": 1.5,\n  \"c\": {\n    \"y\": 100.0,\n    \"x\": -7\n  }\n}"));
}

void TestJsonText::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QString t = QStringLiteral("{\"v\": \"\u00e9\"}");
    // The encoder writes no byte order mark by default. Rows with a mark add the bytes themselves,
    // and the "zeros" rows leave the decoder nothing but the position of the zero bytes to go by.
    auto enc = [&](QStringConverter::Encoding e) {
        QStringEncoder encoder(e);
        return QByteArray(encoder.encode(t));
    };
    QTest::newRow("utf-8") << t.toUtf8() << t;
    QTest::newRow("utf-8 signature") << QByteArray("\xEF\xBB\xBF") + t.toUtf8() << t;
    QTest::newRow("utf-16le mark") << QByteArray("\xFF\xFE") + enc(QStringConverter::Utf16LE) << t;
    QTest::newRow("utf-16be mark") << QByteArray("\xFE\xFF") + enc(QStringConverter::Utf16BE) << t;
    // The length 4 is given because the literal contains zero bytes, at which the one-argument
    // constructor would stop. This mark also begins with the UTF-16LE one, FF FE, so the longer
    // mark has to be ruled out first.
    QTest::newRow("utf-32le mark") << QByteArray("\xFF\xFE\x00\x00", 4) + enc(QStringConverter::Utf32LE) << t;
    QTest::newRow("utf-32be mark") << QByteArray("\x00\x00\xFE\xFF", 4) + enc(QStringConverter::Utf32BE) << t;
    QTest::newRow("utf-16le zeros") << enc(QStringConverter::Utf16LE) << t;
    QTest::newRow("utf-16be zeros") << enc(QStringConverter::Utf16BE) << t;
    QTest::newRow("utf-32le zeros") << enc(QStringConverter::Utf32LE) << t;
    QTest::newRow("utf-32be zeros") << enc(QStringConverter::Utf32BE) << t;
    QTest::newRow("two bytes le") << QByteArray("1\x00", 2) << "1";
    // The literal is in two pieces so that the 1 is not read as a further hex digit of \x00.
    QTest::newRow("two bytes be") << QByteArray("\x00"
                                                "1",
                                                2)
                                  << "1";
    // No bytes give empty text and not a DecodeError; it is parse() that rejects it.
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestJsonText::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(decode_body(body)), text);
}

void TestJsonText::decodeBodyFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    // C3 announces a two-byte character, but 28 is not a continuation byte.
    QTest::newRow("invalid utf-8") << QByteArray("{\"v\": \"\xC3\x28\"}");
    QTest::newRow("truncated utf-8") << QByteArray("{\"v\": \"\xE2\x82");
    QTest::newRow("odd utf-16") << QByteArray("{\x00\"\x00v", 5);
}

void TestJsonText::decodeBodyFailures()
{
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(DecodeError, decode_body(body));
}

void TestJsonText::parseErrorNamesPosition()
{
    try {
        parse("{\"version\": \"1.5.0\",\n  oops}");
        QFAIL("no exception");
    } catch (const Json::parse_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("line 2, column 3")), e.what());
    }
    try {
        parse("");
        QFAIL("no exception");
    } catch (const Json::parse_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("line 1, column 1")), e.what());
    }
}

void TestJsonText::parseRefusesDeepNesting()
{
    // Nesting of exactly kMaxDepth is accepted, which makes the limit inclusive. The 100000 levels
    // below must end in a DepthError instead of using up the stack.
    const std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    QVERIFY(parse(ok).is_array());
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    QVERIFY_THROWS_EXCEPTION(DepthError, parse(deep));
}

void TestJsonText::truthiness_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("truth");
    QTest::newRow("null") << "null" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("zero real") << "0.0" << false;
    QTest::newRow("empty string") << "\"\"" << false;
    QTest::newRow("empty list") << "[]" << false;
    QTest::newRow("empty object") << "{}" << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("blank string") << "\" \"" << true;
    // A container counts as true by having members, whatever they are: [0] is true although 0 is
    // not.
    QTest::newRow("list") << "[0]" << true;
    QTest::newRow("object") << "{\"a\": null}" << true;
}

void TestJsonText::truthiness()
{
    QFETCH(QString, json);
    QFETCH(bool, truth);
    QCOMPARE(truthy(parse(json.toStdString())), truth);
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "tst_json_text.moc"
