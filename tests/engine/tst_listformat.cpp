/*
 * Checks how text becomes counts per type, either from raw text split by a Tokenizer or from list
 * rows made of rank, frequency and type with tabs between them. Each slot ending in _data fills a
 * table, and Qt Test runs the slot of the same base name once per row, where QFETCH must repeat
 * the column names and types. Expected counts are written as ordered pairs, so a change in the
 * order of types fails as surely as a wrong sum. Other slots cover partial results after a
 * failure, fixture files read from disk and keyword lists summed into one map.
 */
#include "engine/RunError.h"
#include "engine/count/Corpus.h"

#include <QtTest>

#include <QTemporaryDir>

#include <fstream>

using namespace velmora;

namespace {

using Entries = std::vector<std::pair<std::string, Count>>;

// Copies the pairs in the map's own iteration order, without sorting. The comparisons therefore
// also pin that order, which is the order of first appearance.
Entries entries(const TypeCounts& c)
{
    return {c.begin(), c.end()};
}

// VELMORA_TEST_DATA_DIR has to be defined by the build as a string, since it is turned into a
// std::string here.
std::string fixture(const char* name)
{
    return std::string(VELMORA_TEST_DATA_DIR) + "/core/" + name;
}

// A literal with the NULs inside it.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the terminating NUL of the literal, so N - 1 drops it. Passing the length keeps
    // inner NULs, where QByteArray(const char*) would stop at the first one.
    return QByteArray(text, N - 1);
}

// Built once on first use and shared by the slots. With false as second argument the case of the
// letters is kept; rawFormat passes true and gets "The" and "the" as one type.
const Tokenizer& defaultTokenizer()
{
    static const Tokenizer tok("[\\p{L}]+", false);
    return tok;
}

} // namespace

// Lets Entries travel through addColumn and QFETCH. The macro has to stand outside any namespace,
// and it needs the alias because the comma inside the pair's template arguments would split the
// macro argument.
Q_DECLARE_METATYPE(Entries)

class TestListFormat : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<Entries>("types");
        QTest::newRow("empty") << QByteArray() << 0LL << Entries{};
        QTest::newRow("type with blank") << QByteArray("1\t5\tNew York\n") << 5LL << Entries{{"New York", 5}};
        // Only the first two tabs separate fields: "1", "5", and the rest "a\tb" is the type.
        QTest::newRow("tabs belong to the type") << QByteArray("1\t5\ta\tb") << 5LL << Entries{{"a\tb", 5}};
        QTest::newRow("rank ignored") << QByteArray("x\t5\tword") << 5LL << Entries{{"word", 5}};
        QTest::newRow("empty rank") << QByteArray("\t5\tword") << 5LL << Entries{{"word", 5}};
        QTest::newRow("comment skipped") << QByteArray("# total\n1\t2\tw") << 2LL << Entries{{"w", 2}};
        // Tabs at the end of the line are dropped before it is split, so the type is "w" and not
        // "w\t\t". The same step makes "1\t5\t" a bad row in badRows_data.
        QTest::newRow("trailing tabs removed") << QByteArray("1\t2\tw\t\t\n") << 2LL << Entries{{"w", 2}};
        QTest::newRow("blanks around frequency") << QByteArray("1\t 7 \tw") << 7LL << Entries{{"w", 7}};
        QTest::newRow("negative") << QByteArray("1\t10\ta\n2\t-3\tb") << 7LL << Entries{{"a", 10}, {"b", -3}};
        // The second "a" adds to the first entry (2 + 4 = 6) and does not move it behind "b"; the
        // total is 2 + 3 + 4 = 9.
        QTest::newRow("repeat sums, first position")
            << QByteArray("1\t2\ta\n2\t3\tb\n3\t4\ta") << 9LL << Entries{{"a", 6}, {"b", 3}};
        // A frequency of 0 leaves the total alone but still creates the entry, so the type is
        // present with count 0.
        QTest::newRow("zero still adds") << QByteArray("1\t0\ta") << 0LL << Entries{{"a", 0}};
        QTest::newRow("case kept") << QByteArray("1\t1\tThe\n2\t1\tthe") << 2LL << Entries{{"The", 1}, {"the", 1}};
        // If CR and LF each ended a line, an empty line would appear between the rows, and an
        // empty line in the middle is an error.
        QTest::newRow("CR LF one boundary")
            << QByteArray("1\t1\ta\r\n2\t2\tb\r\n") << 3LL << Entries{{"a", 1}, {"b", 2}};
        // Ten rows joined by nine different line ends, among them U+0085, U+2028 and U+2029 in
        // UTF-8. The literal is cut after each hex escape because the digit that follows would
        // otherwise be read as part of the escape.
        QTest::newRow("all boundaries") << QByteArray("1\t1\ta\r2\t1\tb\x0B"
                                                      "3\t1\tc\x0C"
                                                      "4\t1\td\x1C"
                                                      "5\t1\te\x1D"
                                                      "6\t1\tf\x1E"
                                                      "7\t1\tg\xC2\x85"
                                                      "8\t1\th\xE2\x80\xA8"
                                                      "9\t1\ti\xE2\x80\xA9"
                                                      "10\t1\tj")
                                        << 10LL << Entries{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1},
                                                           {"f", 1}, {"g", 1}, {"h", 1}, {"i", 1}, {"j", 1}};
        QTest::newRow("unit separator is not a boundary") << QByteArray("1\t1\ta\x1F"
                                                                        "b")
                                                          << 1LL
                                                          << Entries{{"a\x1F"
                                                                      "b",
                                                                      1}};
        // The line starts with U+FEFF and not with '#', so it is read as a row whose first field
        // is the signature plus '#'. That field is the ignored rank, which leaves 2 and "x".
        QTest::newRow("signature char makes no comment")
            << QByteArray("\xEF\xBB\xBF#\t2\tx") << 2LL << Entries{{"x", 2}};
        // A file's sums are exact: only its final figures must lie in the 64-bit range.
        QTest::newRow("sums leave the range and come back")
            << QByteArray("1\t9000000000000000000\ta\n2\t9000000000000000000\ta\n3\t-9000000000000000000\ta\n")
            << 9000000000000000000LL << Entries{{"a", 9000000000000000000LL}};
        // "c" is 7 + 1 = 8, with its second part added after the sum of "a" has gone to
        // 18000000000000000000 and come back. The order stays c, a, b, so the detour must not
        // reorder entries or lose earlier ones.
        QTest::newRow("types before and after a sum left the range")
            << QByteArray("1\t7\tc\n2\t9000000000000000000\ta\n3\t9000000000000000000\ta\n4\t5\tb\n"
                          "5\t-9000000000000000000\ta\n6\t1\tc\n")
            << 9000000000000000013LL << Entries{{"c", 8}, {"a", 9000000000000000000LL}, {"b", 5}};
        // Here each type fits by itself and the running total alone goes out of range, to
        // -18000000000000000000, before the last row brings it back.
        QTest::newRow("total leaves the range and comes back")
            << QByteArray("1\t-9000000000000000000\ta\n2\t-9000000000000000000\tb\n3\t9223372036854775807\tc\n")
            << -8776627963145224193LL
            << Entries{{"a", -9000000000000000000LL}, {"b", -9000000000000000000LL}, {"c", 9223372036854775807LL}};
        QTest::newRow("both ends of the range")
            << QByteArray("1\t9223372036854775807\ta\n2\t-9223372036854775808\tb\n3\t-1\ta\n4\t1\tb\n") << -1LL
            << Entries{{"a", 9223372036854775806LL}, {"b", -9223372036854775807LL}};
        // U+0663 is the Arabic-Indic digit three, so the first field reads 3_0 = 30. The third has
        // an ideographic space before -2 and a no-break space after it. The total is 30 + 1000 - 2
        // = 1028.
        QTest::newRow("unicode digits and underscores")
            << QByteArray("1\t\xD9\xA3_0\ta\n2\t+1_000\tb\n3\t\xE3\x80\x80-2\xC2\xA0\tc") << 1028LL
            << Entries{{"a", 30}, {"b", 1000}, {"c", -2}};
    }
    void rows()
    {
        QFETCH(QByteArray, text);
        QFETCH(qlonglong, total);
        QFETCH(Entries, types);
        TypeCounts counts;
        // The view is built from pointer and size, so NULs in the data reach countText. The
        // argument true selects the list format, false raw text.
        const Count got = countText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), true,
                                    "list.txt", counts, defaultTokenizer());
        QCOMPARE(got, Count(total));
        QCOMPARE(entries(counts), types);
    }

    // Two families of message are pinned. A row with too few fields names the file and line, while
    // a frequency that is no whole number gives the wording of Python's int() without a place.
    void badRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("trailing tab leaves two fields")
            << QByteArray("1\t5\t") << "Invalid list-format row in /c/l.txt at line 1: 1\t5";
        QTest::newRow("blank line in the middle")
            << QByteArray("1\t1\ta\n\n2\t1\tb\n") << "Invalid list-format row in /c/l.txt at line 2: ";
        QTest::newRow("comment lines count")
            << QByteArray("# head\n#\n1\t1\ta\r\n two\n") << "Invalid list-format row in /c/l.txt at line 4:  two";
        QTest::newRow("blank before # is no comment")
            << QByteArray(" # total\n") << "Invalid list-format row in /c/l.txt at line 1:  # total";
        QTest::newRow("real number") << QByteArray("1\t7.0\ta") << "invalid literal for int() with base 10: '7.0'";
        QTest::newRow("empty field") << QByteArray("1\t\ta") << "invalid literal for int() with base 10: ''";
        QTest::newRow("double underscore")
            << QByteArray("1\t1__0\ta") << "invalid literal for int() with base 10: '1__0'";
        QTest::newRow("leading underscore") << QByteArray("1\t_1\ta") << "invalid literal for int() with base 10: '_1'";
        QTest::newRow("trailing underscore")
            << QByteArray("1\t1_\ta") << "invalid literal for int() with base 10: '1_'";
        QTest::newRow("sign only") << QByteArray("1\t-\ta") << "invalid literal for int() with base 10: '-'";
        QTest::newRow("two signs") << QByteArray("1\t+-1\ta") << "invalid literal for int() with base 10: '+-1'";
        QTest::newRow("inner blank") << QByteArray("1\t1 2\ta") << "invalid literal for int() with base 10: '1 2'";
        // A field that contains a single quote is shown in double quotes, as Python's repr does
        // it.
        QTest::newRow("quote in field") << QByteArray("1\t1'\ta") << "invalid literal for int() with base 10: \"1'\"";
        QTest::newRow("superscript is no decimal digit")
            << QByteArray("1\t\xC2\xB2\ta") << QString::fromUtf8("invalid literal for int() with base 10: '\xC2\xB2'");
        // Rows are quoted whole, NULs shown as U+2400 (the text travels as a
        // C string), and at most 200 code points of them.
        QTest::newRow("NUL in a row")
            << bytes("1\t1\ta\nx\0y\0\n")
            << QString::fromUtf8("Invalid list-format row in /c/l.txt at line 2: x\xE2\x90\x80y\xE2\x90\x80");
        // U+00E9 takes two bytes in UTF-8, so this row is 400 bytes long. It must still come out
        // whole, which shows that the limit counts code points and not bytes.
        const QString e200 = QString(200, QChar(0xE9));
        QTest::newRow("row of 201 code points")
            << (QString(201, QChar(0xE9)) + "\n").toUtf8()
            << "Invalid list-format row in /c/l.txt at line 1: " + e200 + QChar(0x2026);
        QTest::newRow("row of 200 code points")
            << e200.toUtf8() << "Invalid list-format row in /c/l.txt at line 1: " + e200;
        // The "1" and the tab use up two of the 200 code points, so 198 times 'x' remain before
        // the ellipsis.
        QTest::newRow("long row, one tab")
            << "1\t" + QByteArray(300000, 'x')
            << "Invalid list-format row in /c/l.txt at line 1: 1\t" + QString(198, 'x') + QChar(0x2026);
        // In a quoted frequency the NUL appears as the escape \x00, unlike in a quoted row, where
        // it becomes U+2400.
        QTest::newRow("NUL in a frequency") << bytes("1\t5\0\ta") << "invalid literal for int() with base 10: '5\\x00'";
        QTest::newRow("long frequency") << "1\t" + QByteArray(300000, 'x') + "\ta"
                                        << "invalid literal for int() with base 10: '" + QString(200, 'x') +
                                               QChar(0x2026) + "'";
        // All digits, so the literal is valid and the failure is one of range, with its own
        // message. The quoted text is cut at 200 here too.
        QTest::newRow("long frequency of digits")
            << "1\t" + QByteArray(300, '9') + "\ta"
            << "Frequency out of the 64-bit range: '" + QString(200, '9') + QChar(0x2026) + "'";
        // Final figures beyond the 64-bit range.
        QTest::newRow("count above the range")
            << QByteArray("1\t9000000000000000000\tA\n2\t-9000000000000000000\tB\n3\t9000000000000000000\tA\n")
            << "Count out of the 64-bit range: 'A' in /c/l.txt";
        QTest::newRow("count below the range") << QByteArray("1\t-9223372036854775808\tA\n2\t5\tB\n3\t-1\tA\n")
                                               << "Count out of the 64-bit range: 'A' in /c/l.txt";
        QTest::newRow("type quoted as a row is")
            << "1\t9223372036854775807\t" + QByteArray(250, 'z') + "\n2\t1\t" + QByteArray(250, 'z')
            << "Count out of the 64-bit range: '" + QString(200, 'z') + QChar(0x2026) + "' in /c/l.txt";
        // Both "A" (18000000000000000000) and the total (27000000000000000000) are out of range,
        // and the message has to name the type.
        QTest::newRow("types are checked before the total")
            << QByteArray("1\t9000000000000000000\tA\n2\t9000000000000000000\tB\n3\t9000000000000000000\tA\n")
            << "Count out of the 64-bit range: 'A' in /c/l.txt";
        QTest::newRow("total above the range") << QByteArray("1\t9000000000000000000\tA\n2\t9000000000000000000\tB\n")
                                               << "Token total out of the 64-bit range in /c/l.txt";
        QTest::newRow("total below the range") << QByteArray("1\t-9223372036854775808\tA\n2\t-1\tB\n")
                                               << "Token total out of the 64-bit range in /c/l.txt";
    }
    void badRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        TypeCounts counts;
        try {
            countText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), true, "/c/l.txt",
                      counts, defaultTokenizer());
            // Reached when countText threw nothing. QFAIL records the failure and leaves the slot;
            // an exception of another type would not be caught below.
            QFAIL("no failure");
        } catch (const RunError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    // Nothing is rolled back on a bad row. After the exception the caller's map still holds what
    // the rows before it added, here "a" with 2.
    void countsBeforeFailureStay()
    {
        TypeCounts counts;
        QVERIFY_THROWS_EXCEPTION(RunError, countText("1\t2\ta\nbad\n", true, "l", counts, defaultTokenizer()));
        QCOMPARE(entries(counts), (Entries{{"a", 2}}));
    }

    void parseInt_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("plain") << QByteArray("42") << 42LL;
        QTest::newRow("plus") << QByteArray("+42") << 42LL;
        QTest::newRow("leading zeros") << QByteArray("007") << 7LL;
        QTest::newRow("minus zero") << QByteArray("-0") << 0LL;
        QTest::newRow("max") << QByteArray("9223372036854775807") << 9223372036854775807LL;
        // Written as a subtraction because 9223372036854775808 does not fit a long long literal,
        // even with a minus sign in front.
        QTest::newRow("min") << QByteArray("-9223372036854775808") << (-9223372036854775807LL - 1);
        QTest::newRow("fullwidth") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << 12LL;
        QTest::newRow("devanagari") << QByteArray("\xE0\xA5\xAA\xE0\xA5\xA8") << 42LL;
        QTest::newRow("em space and NBSP") << QByteArray("\xE2\x80\x83\xC2\xA0"
                                                         "5\xE3\x80\x80")
                                           << 5LL;
        // U+001F is stripped as white space around a number, although rows_data shows that it does
        // not end a line.
        QTest::newRow("unit separator") << QByteArray("\x1F"
                                                      "5")
                                        << 5LL;
    }
    void parseInt()
    {
        QFETCH(QByteArray, field);
        QFETCH(qlonglong, value);
        QCOMPARE(parseListInt(std::string_view(field.constData(), static_cast<std::size_t>(field.size()))),
                 Count(value));
    }

    // One step past either end of the range throws; the ends themselves are accepted in
    // parseInt_data.
    void parseIntOutOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(RunError, parseListInt("9223372036854775808"));
        QVERIFY_THROWS_EXCEPTION(RunError, parseListInt("-9223372036854775809"));
        // Zero-width space is no white space.
        QVERIFY_THROWS_EXCEPTION(RunError, parseListInt("\xE2\x80\x8B"
                                                        "5"));
    }

    void rawFormat()
    {
        TypeCounts counts;
        const Tokenizer folded("[\\p{L}]+", true);
        QCOMPARE(countText("The cat, the CAT!", false, "r.txt", counts, folded), Count(4));
        QCOMPARE(entries(counts), (Entries{{"the", 2}, {"cat", 2}}));
        TypeCounts none;
        QCOMPARE(countText("", false, "r.txt", none, folded), Count(0));
        // "(" is not a valid regular expression. Neither building the Tokenizer nor counting with
        // it throws; the text simply yields no tokens and the map stays empty.
        const Tokenizer broken("(", false);
        QCOMPARE(countText("some words", false, "r.txt", none, broken), Count(0));
        QVERIFY(none.empty());
    }

    // Raw text counted into a map whose count is already at the top.
    void rawCountPastTheTop()
    {
        TypeCounts counts;
        counts.add("cat", INT64_MAX);
        try {
            countText("a cat", false, "/c/r.txt", counts, defaultTokenizer());
            QFAIL("no failure");
        } catch (const RunError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Count out of the 64-bit range: 'cat' in /c/r.txt"));
        }
        // The failed addition leaves the old count in place; it neither wraps to a negative number
        // nor drops the entry.
        QCOMPARE(counts.get("cat"), Count(INT64_MAX));
    }

    void files()
    {
        // UTF-16LE with signature: U+FEFF begins the first line, so "#..." there is no comment.
        TypeCounts counts;
        try {
            updateTypesDict(fixture("utf16_list.txt"), true, counts, defaultTokenizer());
            QFAIL("no failure");
        } catch (const RunError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString::fromStdString("Invalid list-format row in " +
                                                                         fixture("utf16_list.txt") + " at line 1: ") +
                                                      QChar(0xFEFF) + "# comment");
        }

        TypeCounts list;
        // The total is 5 + 7 + 0 = 12. "The" keeps its own entry with 0 beside "the".
        QCOMPARE(updateTypesDict(fixture("list_utf8.txt"), true, list, defaultTokenizer()), Count(12));
        QCOMPARE(entries(list), (Entries{{"New York", 5}, {"the", 7}, {"The", 0}}));

        TypeCounts raw;
        QCOMPARE(updateTypesDict(fixture("raw_utf16.txt"), false, raw, defaultTokenizer()), Count(3));
        QCOMPARE(entries(raw), (Entries{{"h\xC3\xA9", 1}, {"ho", 2}}));

        QTemporaryDir dir;
        const std::string empty = dir.filePath("empty.txt").toStdString();
        // Opening the stream is enough to create a file of zero bytes. The temporary is destroyed
        // at the end of the statement, so the file is closed before it is read.
        std::ofstream(empty, std::ios::binary).flush();
        TypeCounts none;
        QCOMPARE(updateTypesDict(empty, true, none, defaultTokenizer()), Count(0));
        QCOMPARE(updateTypesDict(empty, false, none, defaultTokenizer()), Count(0));
        QVERIFY(none.empty());

        // A file that cannot be found is an error, in contrast to the empty file above, which
        // counts as 0.
        QVERIFY_THROWS_EXCEPTION(
            RunError, updateTypesDict(dir.filePath("missing").toStdString(), false, none, defaultTokenizer()));
    }

    void keywordFiles()
    {
        const Tokenizer folded("[\\p{L}]+", true);
        TypeCounts keywords;
        // Both files add to the same map, so "a" gathers 3 across them. The return values 1 and 2
        // add up to 3 while the map's counts add up to 4, so the result is not a token total.
        QCOMPARE(readKeywordFile(fixture("keywords_1.txt"), keywords, folded), std::size_t(1));
        QCOMPARE(readKeywordFile(fixture("keywords_2.txt"), keywords, folded), std::size_t(2));
        QCOMPARE(entries(keywords), (Entries{{"a", 3}, {"b", 1}}));
    }
};

QTEST_APPLESS_MAIN(TestListFormat)
#include "tst_listformat.moc"
