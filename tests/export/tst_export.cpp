// The exports of a run's results: CSV, Excel and JSON, and reading JSON back.

#include "support/CsvReader.h"
#include "support/JsonSchema.h"
#include "XlsxReader.h"
#include "engine/text/Decoding.h"
#include "engine/text/NumberFormat.h"
#include "export/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace velmora;

namespace {

// Names that need quoting in CSV, a tab, a line break and non-ASCII words.
ResultSet fixture(bool stopped = false)
{
    // Tests find these rows by position and by exact value: csvNumbers expects the keyword figures
    // in this order, and jsonRefused_data replaces the first "Keyness":300.0 and "KeyTypes":3 in
    // the JSON. Reordering or changing a row means changing those tests as well.
    auto record = std::make_shared<RunRecord>();
    AnalysisJob& job = record->job;
    // The file keywords, ranking and counted files below take their paths from this list by index,
    // so the tables stay in step when a name changes. The short names beside them are typed out
    // again and must be changed by hand.
    job.tarFilenames = {"/corpus/my \"quoted\", file.txt", "/corpus/tab\there\nline.txt",
                        "/corpus/ünïcødé ελληνικά.txt"};
    job.refFilenames = {"/ref/r 1.txt"};
    job.tokenDef = "[\\p{L}']+";
    job.loggerKeywordsFile = "/data/logger_keywords.txt";
    job.loggerFileKeywordsFile = "/data/logger_file_keywords.txt";
    job.loggerStatsFile = "/data/logger_stats.txt";
    record->started = "2026-03-01T09:30:00";
    // The flag alone does not shorten the counted files below; a test that wants a run stopped
    // early also removes entries from counted.
    record->stopped = stopped;
    record->candidates = 17;
    // A Number holds either a Count or a double, and the rows mix both so that 300.0 and a whole 0
    // can be told apart after export. 9007199254740993 is 2^53 + 1, the smallest positive whole
    // number a double cannot hold; passed through a double it would turn into 9007199254740992.
    record->keywords = {
        {"word,comma", 5, Number(300.0), Number(7.781600994441173)},
        {"quo\"te", 3, Number(Count(0)), Number(0.1 + 0.2)},
        {"line\r\nbreak", 2, Number(5e-05), Number(1e16)},
        {"tab\tword", 1, Number(Count(7)), Number(Count(-7))},
        {"lit_x000D_eral", 1, Number(Count(1)), Number(Count(1))},
        {"ελληνικά", Count(9007199254740993), Number(100.0 / 3.0), Number(2.0 / 3.0)},
        // Values that need 17 significant digits, in both number forms.
        {"groß", 4, Number(1.2345678901234567e+300), Number(-2.2250738585072014e-308)},
        // A spreadsheet would run this from a CSV file.
        {"=HYPERLINK(\"http://x\")", 1, Number(Count(2)), Number(Count(3))},
    };
    // The file keyword lists below hold indexes into this vector, not into keywords, and its order
    // differs on purpose of the check: index 2 is "ελληνικά" here but the line break word in
    // keywords.
    record->fileKeywordWords = {"word,comma", "quo\"te", "ελληνικά", "tab\tword"};
    // The second file has no keywords, and the third lists index 3 before 0, so its keywords must
    // come out as "tab\tword" and then "word,comma", not in index order.
    record->fileKeywords = {{"my \"quoted\", file.txt", job.tarFilenames[0], {0, 1, 2}},
                            {"tab\there\nline.txt", job.tarFilenames[1], {}},
                            {"ünïcødé ελληνικά.txt", job.tarFilenames[2], {3, 0}}};
    // The figures are left as expressions because their rounding matters: 0.1 * 3.0 gives
    // 0.30000000000000004, which shows whether the last digits survive. The last count, 2^60, is
    // beyond what a workbook number cell can be relied on to hold, and the middle row is all
    // zeros.
    record->ranking = {
        {"my \"quoted\", file.txt", job.tarFilenames[0], 3, 4, 1.0 / 3.0 * 100.0, 4.0 / 7.0 * 1000.0, 3, 7},
        {"tab\there\nline.txt", job.tarFilenames[1], 0, 0, 0.0, 0.0, 0, 0},
        {"ünïcødé ελληνικά.txt", job.tarFilenames[2], 2, 2, 500.0, 0.1 * 3.0, 4, Count(1) << 60}};
    // Reference and target files share this list; countedTargets() is compared against the target
    // paths alone.
    record->counted = {job.refFilenames[0], job.tarFilenames[0], job.tarFilenames[1], job.tarFilenames[2]};
    ResultSet set;
    set.version = "1.4.0";
    set.record = record;
    RobustFigures details;
    details.sampleSize = 3;
    details.rhoNormKeyTypes = -0.5;
    // Only two of the three ranked files have details, and the second leaves its last two figures
    // empty, which must stay distinct from zero through JSON.
    details.rows = {{"my \"quoted\", file.txt", job.tarFilenames[0], 7, 3, 4, 100.0 / 3.0, 4.0 / 7.0 * 1000.0,
                     2.0 / 3.0 * 2.0, 0.75},
                    {"tab\there\nline.txt", job.tarFilenames[1], 0, 0, 0, 0.0, 0.0, std::nullopt, std::nullopt}};
    set.rankingDetails = details;
    Dispersion d;
    d.freq = 5;
    d.range = 2;
    d.rangePercent = 200.0 / 3.0;
    d.dp = 0.1;
    // The second row is a default Dispersion, whose dp has no value; jsonRoundTrip checks that it
    // is still absent after reading back.
    set.dispersion = std::vector<KeywordDispersionRow>{{"word,comma", d}, {"ελληνικά", Dispersion{}}};
    return set;
}

// RFC 4180 records; a quoted field may hold CR, LF and doubled quotes.
QList<QStringList> parseCsv(const QByteArray& bytes)
{
    // The byte order mark is not handled here, so callers drop the first three bytes with mid(3);
    // otherwise it would become part of the first header.
    QList<QStringList> records;
    for (const std::vector<std::string>& record : velmora::test::readCsv(bytes.toStdString()).records) {
        QStringList fields;
        for (const std::string& field : record)
            fields << QString::fromStdString(field);
        records << fields;
    }
    return records;
}

// The cell as its CSV field must read: texts as they are (an apostrophe before
// one a spreadsheet would take as a formula), numbers as the logs write them.
QString expectedText(const Cell& cell)
{
    // Only the first character decides on the apostrophe: "=HYPERLINK" gets one, while "tab\tword"
    // does not, since its tab is inside. The empty check has to come first because front() needs
    // at least one character.
    if (const auto* s = std::get_if<std::string_view>(&cell.value)) {
        const QString text = QString::fromUtf8(s->data(), qsizetype(s->size()));
        const bool formula = !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
        return formula ? "'" + text : text;
    }
    // The type held by the cell picks the formatter, so Count(0) reads "0" while the double 300.0
    // reads "300.0".
    if (const auto* n = std::get_if<Count>(&cell.value))
        return QString::fromStdString(formatInt(*n));
    if (const auto* x = std::get_if<double>(&cell.value))
        return QString::fromStdString(formatReal(*x));
    // A cell that holds none of these types is an empty field; a null QString compares equal to
    // the empty text read from the CSV.
    return {};
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so a missing
    // export shows up only in the checks the caller makes on the content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Switches LC_NUMERIC to a locale with a decimal comma, as the window does
// for a German user, made with localedef (Debian locales) when none is installed.
class CommaLocale
{
public:
    // The constructor changes the numeric locale of the whole process, so an object should live
    // just as long as the code under test needs it. Callers ask active() afterwards, since the
    // switch may not succeed.
    CommaLocale()
    {
        // With a null name setlocale only reports the current locale. The name is copied into a
        // string because the next setlocale call may overwrite the buffer it points to.
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
            m_previous = current;
        // An installed locale is preferred; localedef runs only when that fails and there is a
        // temporary folder to write to.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && m_dir.isValid()) {
            // The exit code is not looked at, as execute() waits for the program to finish and the
            // print check below shows whether a usable locale came out of it.
            QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), m_dir.filePath(QStringLiteral("de_DE.UTF-8"))});
            // glibc looks in LOCPATH for compiled locales, so it has to be set before the second
            // attempt or the new folder would not be searched.
            qputenv("LOCPATH", m_dir.path().toLocal8Bit());
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
        // The result is judged by what printf really writes, not by setlocale's return value: 0.5
        // must come out as "0,5". That text needs four bytes with its terminator, so eight are
        // enough.
        char text[8];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        m_active = std::strcmp(text, "0,5") == 0;
    }
    ~CommaLocale()
    {
        // This body runs before the members are destroyed, so the process has left the generated
        // locale by the time m_dir removes its folder.
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        qunsetenv("LOCPATH");
    }
    // A copy would put the old locale back a second time, possibly while the first object still
    // needs the comma.
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return m_active; }

private:
    // Holds the compiled locale for as long as the object lives; QTemporaryDir deletes the folder
    // when it is destroyed.
    QTemporaryDir m_dir;
    // The fallback when the current locale cannot be queried; "C" is a name each C library
    // accepts.
    std::string m_previous = "C";
    bool m_active = false;
};

// QCOMPARE treats nearly equal doubles as equal, which would hide a lost last digit. Comparing the
// bytes does not, and it also tells 0.0 from -0.0.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The size is passed along so that a NUL inside the data is kept: "a\0b" stays three bytes, where
// a plain C string conversion would stop after "a".
std::string bytes(const QByteArray& b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// One file, one keyword: each text as given.
ResultSet oneRow(const std::string& keyword, const std::string& path)
{
    // Keyword and path go in as raw bytes, without any check for UTF-8, because the tests use this
    // to feed in text the formats cannot hold directly.
    auto record = std::make_shared<RunRecord>();
    // For a path without a slash rfind returns npos, and npos + 1 wraps round to 0, so the whole
    // path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    record->job.tarFilenames = {path};
    record->job.refFilenames = {"/ref/r.txt"};
    record->started = "2026-03-01T09:30:00";
    record->keywords = {{keyword, 1, Number(Count(1)), Number(Count(1))}};
    record->fileKeywordWords = {keyword};
    // Index 0 points at the only entry of fileKeywordWords, set just above; the two must change
    // together.
    record->fileKeywords = {{name, path, {0}}};
    record->ranking = {{name, path, 1, 1, 1.0, 1.0, 1, 1}};
    record->counted = {"/ref/r.txt", path};
    // Ranking details and dispersion stay unset, so such a set gives four tables: Ranking, File
    // Keywords, Keywords and Settings. Tests using it index the sheets in that order.
    ResultSet set;
    set.version = "1.4.0";
    set.record = record;
    return set;
}

// The sheets of a workbook read back; fails the test when that fails (XML
// that is not well-formed included).
QJsonArray sheetsOf(const QString& path)
{
    // An error is printed as a warning so the log shows the cause; the callers then compare the
    // number of sheets before they look into a cell.
    QString error;
    const QJsonArray sheets = velmora::test::readXlsx(path, &error).array();
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return sheets;
}

// The indexes count from 0 with the header as row 0, so the first data row is 1. A cell is a pair
// of kind and value, and [1] takes the value.
QString cellText(const QJsonArray& sheets, int sheet, int row, int col)
{
    return sheets[sheet].toObject()["rows"].toArray()[row].toArray()[col].toArray()[1].toString();
}

} // namespace

// Qt Test runs the private slots as tests. A slot named with _data fills a table first, and the
// slot of the same name without it then runs once per row, fetching the columns by name. A column
// renamed in one place only makes QFETCH fail at run time.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void csvField_data()
    {
        // Only quoting is covered here. The apostrophe before formula-like text is a separate
        // matter, checked in csvFormulaPrefix through whole tables.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "word"
                               << "word";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("double quotes doubled") << "say \"hi\""
                                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        // A lone carriage return needs quotes as much as a line feed does, since a reader may take
        // either as the end of a record.
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        QTest::newRow("tab stays bare") << "a\tb"
                                        << "a\tb";
        QTest::newRow("spaces stay bare") << " a b "
                                          << " a b ";
        QTest::newRow("non-ASCII stays bare") << "ünïcødé ελληνικά"
                                              << "ünïcødé ελληνικά";
        QTest::newRow("single quote stays bare") << "it's"
                                                 << "it's";
    }
    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        // The namespace has to be spelled out: inside this class the plain name csvField means the
        // slot itself, which takes no arguments and hides the function.
        QCOMPARE(QString::fromStdString(velmora::csvField(text.toStdString())), field);
    }

    // Every table, written and read back by an RFC 4180 reader, gives its cells.
    void csvFilesReadBack()
    {
        QTemporaryDir dir;
        const ResultSet set = fixture();
        // The given name serves as a stem: its extension is dropped, upper case included, and each
        // table gets its own file, so "out.CSV" leads to "out-ranking.csv" and five more.
        const std::vector<std::string> written =
            writeExport(set, ExportFormat::Csv, dir.filePath("out.CSV").toStdString());
        // This order must match that of exportTables, because the loop uses one index for the
        // names, the written paths and the tables.
        const QStringList names = {"ranking", "file-keywords", "keywords", "ranking-details", "dispersion", "settings"};
        QCOMPARE(int(written.size()), names.size());
        const std::vector<ExportTable> tables = exportTables(set);
        std::vector<Cell> cells;
        for (int t = 0; t < names.size(); ++t) {
            QCOMPARE(QString::fromStdString(written[std::size_t(t)]), dir.filePath("out-" + names[t] + ".csv"));
            const QByteArray bytes = readAll(dir.filePath("out-" + names[t] + ".csv"));
            // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
            // encoding. They are cut off below before parsing.
            QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), qPrintable(names[t]));
            // The last record ends with a line break too, which must not be read back as an extra
            // empty record; the row count below checks that.
            QVERIFY(bytes.endsWith("\r\n"));
            const QList<QStringList> records = parseCsv(bytes.mid(3));
            const ExportTable& table = tables[std::size_t(t)];
            QCOMPARE(records.size(), qsizetype(table.rows + 1));
            QStringList headers;
            for (const std::string& h : table.headers)
                headers << QString::fromStdString(h);
            QCOMPARE(records[0], headers);
            for (std::size_t r = 0; r < table.rows; ++r) {
                // The call refills the same vector for each row. Text cells are string views that
                // own nothing, so they are turned into strings before the next row is asked for.
                table.row(r, cells);
                QStringList expected;
                for (const Cell& c : cells)
                    expected << expectedText(c);
                QCOMPARE(records[qsizetype(r + 1)], expected);
            }
        }
    }

    // Keyness and Effect as the keyword log writes them; the normalised
    // figures with every digit, not the log's one decimal.
    void csvNumbers()
    {
        const ResultSet set = fixture();
        const std::vector<ExportTable> tables = exportTables(set);
        // Table 2 is Keywords and table 0 is Ranking. The optional tables come after these, so the
        // numbers hold with or without them.
        const QList<QStringList> keywords = parseCsv(QByteArray::fromStdString(csvText(tables[2])).mid(3));
        // These are the first six keyword rows. 100.0 / 3.0 is rounded once and gives
        // 33.333333333333336, whereas 1.0 / 3.0 * 100.0 in the ranking is rounded twice and ends
        // in 33.33333333333333.
        const QStringList keyness = {"300.0", "0", "5e-05", "7", "1", "33.333333333333336"};
        const QStringList effect = {"7.781600994441173", "0.30000000000000004", "1e+16", "-7", "1",
                                    "0.6666666666666666"};
        for (int r = 0; r < keyness.size(); ++r) {
            // Row 0 is the header, hence r + 1; columns 2 and 3 are Keyness and Effect.
            QCOMPARE(keywords[r + 1][2], keyness[r]);
            QCOMPARE(keywords[r + 1][3], effect[r]);
        }
        const QList<QStringList> ranking = parseCsv(QByteArray::fromStdString(csvText(tables[0])).mid(3));
        QCOMPARE(ranking[1][4], QStringLiteral("33.33333333333333")); // 1/3 * 100
        QCOMPARE(ranking[1][5], QStringLiteral("571.4285714285714")); // 4/7 * 1000
        QCOMPARE(ranking[3][5], QStringLiteral("0.30000000000000004"));
        QCOMPARE(ranking[3][7], QStringLiteral("1152921504606846976")); // 2^60, every digit
        // Besides looking right, the text must parse to the very same double, so no digit that
        // matters was dropped.
        for (int r = 1; r < ranking.size(); ++r)
            QVERIFY(sameBits(ranking[r][4].toDouble(), set.record->ranking[std::size_t(r - 1)].normKeyTypes));
    }

    // Long form: a row per file and keyword, positions from 1; a file without
    // keywords keeps one row.
    void fileKeywordsLongForm()
    {
        const ResultSet set = fixture();
        const QList<QStringList> rows = parseCsv(QByteArray::fromStdString(csvText(exportTables(set)[1])).mid(3));
        // The fixture's index lists {0, 1, 2}, {} and {3, 0} give three, one and two rows.
        // Positions start again at 1 for each file, and the file without keywords leaves both last
        // fields empty.
        const QList<QStringList> expected = {
            {"File", "Path", "Position", "Keyword"},
            {"my \"quoted\", file.txt", "/corpus/my \"quoted\", file.txt", "1", "word,comma"},
            {"my \"quoted\", file.txt", "/corpus/my \"quoted\", file.txt", "2", "quo\"te"},
            {"my \"quoted\", file.txt", "/corpus/my \"quoted\", file.txt", "3", "ελληνικά"},
            {"tab\there\nline.txt", "/corpus/tab\there\nline.txt", "", ""},
            {"ünïcødé ελληνικά.txt", "/corpus/ünïcødé ελληνικά.txt", "1", "tab\tword"},
            {"ünïcødé ελληνικά.txt", "/corpus/ünïcødé ελληνικά.txt", "2", "word,comma"},
        };
        QCOMPARE(rows, expected);
    }

    void settingsTable()
    {
        const ResultSet set = fixture();
        // Settings is taken with back() because it is the last table whichever optional tables
        // come before it.
        const QList<QStringList> rows = parseCsv(QByteArray::fromStdString(csvText(exportTables(set).back())).mid(3));
        QCOMPARE(rows[0], (QStringList{"Setting", "Value"}));
        QCOMPARE(rows[1], (QStringList{"Application", "Velmora"}));
        QCOMPARE(rows[3], (QStringList{"Run started", "2026-03-01T09:30:00"}));
        // One row per file of a list, the full path each.
        QStringList targets;
        // The rows are gathered in table order, so the second entry must be the second target,
        // with its tab and line break intact.
        for (const QStringList& r : rows)
            if (r[0] == "Target file")
                targets << r[1];
        QCOMPARE(targets.size(), 3);
        QCOMPARE(targets[1], QStringLiteral("/corpus/tab\there\nline.txt"));
        QVERIFY(rows.contains(QStringList{"Token definition", "[\\p{L}']+"}));
        QVERIFY(rows.contains(QStringList{"Statistics log", "/data/logger_stats.txt"}));
        // This row comes from the ranking details, not from the job: the fixture sets sampleSize
        // to 3.
        QVERIFY(rows.contains(QStringList{"Ranking Details sample size", "3"}));
        // A fixed count makes the test fail when a setting is added to or removed from
        // runSettings, so that the exports and their expectations are looked at again.
        QCOMPARE(runSettings(set.record->job).size(), std::size_t(19));
    }

    // Without Ranking Details or dispersion their tables are not there.
    void optionalTables()
    {
        // Both are emptied on this test's own set; the two tables drop out and the other four keep
        // their order.
        ResultSet set = fixture();
        set.rankingDetails.reset();
        set.dispersion.reset();
        QStringList sheets;
        for (const ExportTable& t : exportTables(set))
            sheets << QString::fromStdString(t.sheet);
        QCOMPARE(sheets, (QStringList{"Ranking", "File Keywords", "Keywords", "Settings"}));
    }

    void jsonRoundTrip_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("extras");
        QTest::newRow("finished, with details and dispersion") << false << true;
        QTest::newRow("stopped, tables only") << true << false;
    }
    // JSON read back gives the same values, bit for bit, and writes the same text again.
    void jsonRoundTrip()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, extras);
        ResultSet set = fixture(stopped);
        if (stopped) {
            // The shared record is copied before it is changed, and the copy is put in the set.
            // The stopped case then has two counted targets instead of three.
            auto record = std::make_shared<RunRecord>(*set.record);
            record->counted.pop_back(); // the last target was not reached
            set.record = record;
        }
        if (!extras) {
            set.rankingDetails.reset();
            set.dispersion.reset();
        }
        const std::string text = resultsJson(set);
        // The schema is checked before reading back, so a writer and reader that agree with each
        // other but not with the published form still fail.
        VELMORA_VERIFY_SCHEMA("results.schema.json", QByteArray::fromStdString(text));
        const ResultSet back = readResultsJson(text);
        // Equal text covers the whole export in one comparison; the checks below look at single
        // values and show where a difference lies.
        QCOMPARE(resultsJson(back), text);

        const RunRecord& a = *set.record;
        const RunRecord& b = *back.record;
        QCOMPARE(b.started, a.started);
        QCOMPARE(b.stopped, stopped);
        QCOMPARE(b.candidates, a.candidates);
        QCOMPARE(b.job.tarFilenames, a.job.tarFilenames);
        QCOMPARE(b.job.tokenDef, a.job.tokenDef);
        QCOMPARE(b.job.loggerStatsFile, a.job.loggerStatsFile);
        QCOMPARE(b.countedTargets(), a.countedTargets());
        QCOMPARE(b.keywords.size(), a.keywords.size());
        for (std::size_t i = 0; i < a.keywords.size(); ++i) {
            QCOMPARE(b.keywords[i].keyword, a.keywords[i].keyword);
            QCOMPARE(b.keywords[i].freq, a.keywords[i].freq);
            // 300.0 stays a real, 0 a whole number, as the log tells them apart.
            QCOMPARE(b.keywords[i].keyness.index(), a.keywords[i].keyness.index());
            QCOMPARE(formatNumber(b.keywords[i].keyness), formatNumber(a.keywords[i].keyness));
            QCOMPARE(formatNumber(b.keywords[i].effect), formatNumber(a.keywords[i].effect));
        }
        for (std::size_t i = 0; i < a.ranking.size(); ++i) {
            QVERIFY(sameBits(b.ranking[i].normKeyTypes, a.ranking[i].normKeyTypes));
            QVERIFY(sameBits(b.ranking[i].normKeyTokens, a.ranking[i].normKeyTokens));
            QCOMPARE(b.ranking[i].allTokens, a.ranking[i].allTokens);
        }
        QCOMPARE(b.fileKeywords.size(), a.fileKeywords.size());
        for (std::size_t i = 0; i < a.fileKeywords.size(); ++i) {
            QCOMPARE(b.fileKeywords[i].path, a.fileKeywords[i].path);
            QCOMPARE(b.fileKeywords[i].keywords.size(), a.fileKeywords[i].keywords.size());
            // The words are compared through the indexes, not the indexes themselves, so the
            // reader is free to number its word list differently.
            for (std::size_t k = 0; k < a.fileKeywords[i].keywords.size(); ++k)
                QCOMPARE(b.fileKeywordWords[b.fileKeywords[i].keywords[k]],
                         a.fileKeywordWords[a.fileKeywords[i].keywords[k]]);
        }
        QCOMPARE(back.rankingDetails.has_value(), extras);
        QCOMPARE(back.dispersion.has_value(), extras);
        if (extras) {
            // A missing figure has to come back as missing; 0 would be a different result. Row 1
            // is the file with no tokens.
            QCOMPARE(back.rankingDetails->rows[1].rarefied.has_value(), false);
            QVERIFY(sameBits(*back.rankingDetails->rows[0].rarefied, *set.rankingDetails->rows[0].rarefied));
            QCOMPARE(back.dispersion->at(1).figures.dp.has_value(), false);
        }
    }

    // A file that is not an export, or a damaged one, is refused with a reason.
    void jsonRefused_data()
    {
        const QByteArray good = QByteArray::fromStdString(resultsJson(fixture()));
        // Replaces the first match only, in a copy of the good text. When nothing matches, the
        // result is a text that is not JSON, so the row fails on its expected reason instead of
        // passing the unchanged export to the reader.
        auto replaced = [&](const char* from, const char* to) {
            QByteArray b = good;
            const qsizetype at = b.indexOf(from);
            return at < 0 ? QByteArray("replacement not found") : b.replace(at, qsizetype(std::strlen(from)), to);
        };
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        // The reason is a part of the message, not the whole of it, so the wording around it may
        // change freely.
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("cut short") << good.left(good.size() / 2) << "not JSON";
        QTest::newRow("another program's JSON") << QByteArray("{\"name\": \"x\"}") << "\"format\"";
        QTest::newRow("a project file") << QByteArray("{\"format\": \"velmora-project\", \"version\": 1}")
                                        << "\"format\"";
        QTest::newRow("a list") << QByteArray("[1, 2]") << "\"format\"";
        // The search texts follow the writer's spacing exactly: a blank after the colon here, none
        // in the table rows below. A change of layout in the writer means changing them.
        QTest::newRow("a later format") << replaced("\"formatVersion\": 1", "\"formatVersion\": 2") << "later version";
        // The first Keyness in the text belongs to the first keyword, and the message counts rows
        // from 1.
        QTest::newRow("a number as text")
            << replaced("\"Keyness\":300.0", "\"Keyness\":\"300.0\"") << "\"Keyness\" in keywords row 1";
        QTest::newRow("a whole number as a real")
            << replaced("\"KeyTypes\":3", "\"KeyTypes\":3.5") << "\"KeyTypes\" in ranking row 1";
        QTest::newRow("a setting missing") << replaced("\"key\":\"tokenDef\"", "\"key\":\"other\"") << "\"tokenDef\"";
        QTest::newRow("a table missing") << replaced("\"fileKeywords\"", "\"fileKeywordz\"") << "\"fileKeywords\"";
        QTest::newRow("a keyword not a text")
            << replaced("\"Keywords\":[\"word,comma\"", "\"Keywords\":[1") << "file keywords row 1";
    }
    void jsonRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        // Only ExportError counts as a refusal; an exception of another type is not caught here
        // and does not pass as one.
        try {
            readResultsJson(text.toStdString());
            QFAIL("read without complaint");
        } catch (const ExportError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
        }
    }

    // Text that XML 1.0 cannot hold, and names that are not UTF-8: the
    // workbook stays well-formed and a spreadsheet shows the text; the CSV
    // files have the same text (U+FFFD for bytes that are not UTF-8).
    void hostileText_data()
    {
        // The inputs are byte arrays because they may hold NUL or invalid UTF-8; the expected
        // texts are QStrings, as a reader would show them.
        QTest::addColumn<QByteArray>("keyword");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("shownKeyword");
        QTest::addColumn<QString>("shownPath");
        const QByteArray path = "/c/a.txt";
        // Below 0x20, XML 1.0 allows only tab, line feed and carriage return, so none of these
        // four characters may stand in the workbook's XML as they are.
        QTest::newRow("C0 controls") << QByteArray("a\x01\x08\x0b\x1f") << path << QString("a\x01\x08\x0b\x1f")
                                     << QString(path);
        // The length 3 is given because the constructors would otherwise stop at the NUL and test
        // just "a".
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << path << QString::fromUtf8("a\0b", 3) << QString(path);
        QTest::newRow("U+FFFE and U+FFFF") << QByteArray("x\xEF\xBF\xBE\xEF\xBF\xBF") << path
                                           << QString(QChar('x')) + QChar(0xFFFE) + QChar(0xFFFF) << QString(path);
        // Workbooks write such characters as _xHHHH_, so a plain "_x0041_" in the text would be
        // shown as "A" unless it is escaped in turn. The unfinished "_x00" must come through as
        // well.
        QTest::newRow("a literal escape")
            << QByteArray("_x0041__x00") << path << QString("_x0041__x00") << QString(path);
        // 0xFF is not valid anywhere in UTF-8, and 0xC3 needs a continuation byte but is followed
        // by a blank. Each gives one U+FFFD, and the blank is kept.
        QTest::newRow("a name not UTF-8") << QByteArray("word") << QByteArray("/c/a\xFF\xC3 b.txt") << QString("word")
                                          << QString::fromUtf8("/c/a\uFFFD\uFFFD b.txt");
    }
    void hostileText()
    {
        QFETCH(QByteArray, keyword);
        QFETCH(QByteArray, path);
        QFETCH(QString, shownKeyword);
        QFETCH(QString, shownPath);
        QTemporaryDir dir;
        const ResultSet set = oneRow(bytes(keyword), bytes(path));
        writeExport(set, ExportFormat::Xlsx, dir.filePath("out.xlsx").toStdString());
        const QJsonArray sheets = sheetsOf(dir.filePath("out.xlsx"));
        QCOMPARE(sheets.size(), 4);
        // Sheet 2 is Keywords and sheet 0 is Ranking, whose first two columns are the file name
        // and its path.
        QCOMPARE(cellText(sheets, 2, 1, 0).toUtf8(), shownKeyword.toUtf8());
        QCOMPARE(cellText(sheets, 0, 1, 1).toUtf8(), shownPath.toUtf8());
        QCOMPARE(cellText(sheets, 0, 1, 0).toUtf8(), QFileInfo(shownPath).fileName().toUtf8());

        writeExport(set, ExportFormat::Csv, dir.filePath("out.csv").toStdString());
        const QList<QStringList> keywords = parseCsv(readAll(dir.filePath("out-keywords.csv")).mid(3));
        QCOMPARE(keywords[1][0].toUtf8(), shownKeyword.toUtf8());
        const QList<QStringList> ranking = parseCsv(readAll(dir.filePath("out-ranking.csv")).mid(3));
        QCOMPARE(ranking[1][1].toUtf8(), shownPath.toUtf8());
        // The file is searched as raw bytes, which works because none of the paths used here needs
        // quoting.
        QVERIFY(readAll(dir.filePath("out-settings.csv")).contains(shownPath.toUtf8()));
    }

    // A cell holds at most 32,767 characters: a longer text is cut to 32,766
    // and an ellipsis, and the Settings sheet names the cell; CSV and JSON
    // keep the whole text.
    void longCellCut()
    {
        QTemporaryDir dir;
        // The first text is exactly at the limit and must stay whole; the second is over it.
        const std::string fits(32767, 'y'), tooLong(40000, 'x');
        ResultSet set = oneRow(fits, "/c/a.txt");
        auto record = std::make_shared<RunRecord>(*set.record);
        record->keywords.push_back({tooLong, 1, Number(Count(1)), Number(Count(1))});
        set.record = record;
        writeExport(set, ExportFormat::Xlsx, dir.filePath("out.xlsx").toStdString());
        const QJsonArray sheets = sheetsOf(dir.filePath("out.xlsx"));
        QCOMPARE(sheets.size(), 4);
        QCOMPARE(cellText(sheets, 2, 1, 0), QString::fromStdString(fits));
        // 32,766 characters and the ellipsis make 32,767, so the cut text uses the limit to the
        // full.
        QCOMPARE(cellText(sheets, 2, 2, 0), QString(32766, 'x') + QChar(0x2026));
        const QJsonArray settings = sheets[3].toObject()["rows"].toArray();
        const QJsonArray last = settings.last().toArray();
        QCOMPARE(last[0].toArray()[1].toString(), QStringLiteral("Cells cut to 32,767 characters"));
        // The header is row 1 and the fitting keyword is A2, so the cut one is A3. The fitting one
        // must not be listed.
        QCOMPARE(last[1].toArray()[1].toString(), QStringLiteral("'Keywords'!A3"));

        writeExport(set, ExportFormat::Csv, dir.filePath("out.csv").toStdString());
        QCOMPARE(parseCsv(readAll(dir.filePath("out-keywords.csv")).mid(3))[2][0], QString::fromStdString(tooLong));
        QCOMPARE(readResultsJson(resultsJson(set)).record->keywords[1].keyword, tooLong);
    }

    // Text a spreadsheet would take as a formula gets an apostrophe in
    // front; numbers never; verbatim keeps the text as it is.
    void csvFormulaPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("verbatim");
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                                << "\"'=HYPERLINK(\"\"http://x\"\")\""
                                << "\"=HYPERLINK(\"\"http://x\"\")\"";
        QTest::newRow("plus") << "+1"
                              << "'+1"
                              << "+1";
        QTest::newRow("minus") << "-cmd"
                               << "'-cmd"
                               << "-cmd";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)"
                            << "@SUM(A1)";
        QTest::newRow("tab") << "\tx"
                             << "'\tx"
                             << "\tx";
        // Here both rules meet: the apostrophe goes in first and the quotes go around the result,
        // so it stands inside them. The tab case above gets the apostrophe but no quotes.
        QTest::newRow("carriage return") << "\rx"
                                         << "\"'\rx\""
                                         << "\"\rx\"";
        QTest::newRow("inside only") << "a=b-c"
                                     << "a=b-c"
                                     << "a=b-c";
        // The first character is the apostrophe, so no second one is added, and the field is the
        // same as for "=x" with its prefix.
        QTest::newRow("an apostrophe already") << "'=x"
                                               << "'=x"
                                               << "'=x";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void csvFormulaPrefix()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, verbatim);
        const std::string value = text.toStdString();
        ExportTable table{"T", "t", {"Text", "Count", "Real"}, 1, {}};
        // The lambda and the cell's view both refer to value, which must therefore outlive the
        // table and the two csvText calls below.
        table.row = [&value](std::size_t, std::vector<Cell>& c) {
            // Both numbers start with a minus sign, which would earn a text cell an apostrophe;
            // they must be written bare.
            c = {Cell{std::string_view(value)}, Cell{Count(-5)}, Cell{-0.5}};
        };
        QCOMPARE(QString::fromStdString(csvText(table)), "\uFEFFText,Count,Real\r\n" + field + ",-5,-0.5\r\n");
        QCOMPARE(QString::fromStdString(csvText(table, true)), "\uFEFFText,Count,Real\r\n" + verbatim + ",-5,-0.5\r\n");
        QTemporaryDir dir;
        // The same choice is checked through the export options: with csvVerbatim the keyword read
        // back is the original text, for the formula cases too.
        ExportOptions exact;
        exact.csvVerbatim = true;
        writeExport(oneRow(value, "/c/a.txt"), ExportFormat::Csv, dir.filePath("out.csv").toStdString(), exact);
        QCOMPARE(parseCsv(readAll(dir.filePath("out-keywords.csv")).mid(3))[1][0], text);
    }

    // A path that is not UTF-8: U+FFFD in the text, its exact bytes beside
    // it, and reading back gives the bytes, so the file is found again.
    void jsonExactPathBytes()
    {
        // The path holds a byte that is not UTF-8, a blank and a percent sign. The percent sign
        // matters because the exact form uses it for its own escapes.
        const std::string path = "/c/a\xFF b%.txt";
        ResultSet set = oneRow("word", path);
        auto record = std::make_shared<RunRecord>(*set.record);
        record->stopped = true;
        // A second such path among the settings checks that exact bytes are kept there and not
        // just in the tables.
        record->job.loggerStatsFile = "/out/\xFE/logger_stats.txt";
        set.record = record;
        RobustFigures details;
        details.rows = {{"a\xFF b%.txt", path, 1, 1, 1, 1.0, 1.0, std::nullopt, std::nullopt}};
        set.rankingDetails = details;
        const std::string text = resultsJson(set);
        QVERIFY(isValidUtf8(text));
        VELMORA_VERIFY_SCHEMA("results.schema.json", QByteArray::fromStdString(text));

        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        const QJsonObject row = json["ranking"].toArray()[0].toObject();
        QCOMPARE(row["File"].toString(), QString::fromUtf8("a\uFFFD b%.txt"));
        QCOMPARE(row["Path"].toString(), QString::fromUtf8("/c/a\uFFFD b%.txt"));
        // The bytes are percent-encoded: 0xFF becomes %FF, the blank %20 and the percent sign %25,
        // while slashes, letters and the dot stay. Without escaping the percent sign, decoding
        // could not tell it from an escape.
        QCOMPARE(row["PathBytes"].toString(), QStringLiteral("/c/a%FF%20b%25.txt"));
        QCOMPARE(json["countedTargetsBytes"].toArray()[0].toString(), QStringLiteral("/c/a%FF%20b%25.txt"));

        const ResultSet back = readResultsJson(text);
        // The result must be the original bytes and not the U+FFFD text, as a file cannot be
        // opened by the replaced name.
        QCOMPARE(back.record->ranking[0].path, path);
        QCOMPARE(back.record->fileKeywords[0].path, path);
        QCOMPARE(back.rankingDetails->rows[0].path, path);
        QCOMPARE(back.record->job.tarFilenames, std::vector<std::string>{path});
        // The reference path is plain UTF-8 and has to come back unchanged next to the encoded
        // ones.
        QCOMPARE(back.record->job.refFilenames, std::vector<std::string>{"/ref/r.txt"});
        QCOMPARE(back.record->job.loggerStatsFile, record->job.loggerStatsFile);
        QCOMPARE(back.record->countedTargets(), std::vector<std::string>{path});
        QCOMPARE(resultsJson(back), text);
    }

    // Exports name files by full path, so that opening them from another
    // folder still finds the files.
    void absolutePaths()
    {
        QTemporaryDir dir;
        const ResultSet set = oneRow("word", "rel dir/a.txt");
        writeExport(set, ExportFormat::Json, dir.filePath("out.json").toStdString());
        writeExport(set, ExportFormat::Csv, dir.filePath("out.csv").toStdString());
        // The expected path depends on the folder the test runs in, so it is worked out here. The
        // file need not exist, since absoluteFilePath only joins the names.
        const std::string full = QDir::current().absoluteFilePath("rel dir/a.txt").toStdString();
        const ResultSet back = loadResultsJson(dir.filePath("out.json").toStdString());
        QCOMPARE(back.record->ranking[0].path, full);
        QCOMPARE(back.record->fileKeywords[0].path, full);
        QCOMPARE(back.record->job.tarFilenames, std::vector<std::string>{full});
        QCOMPARE(back.record->countedTargets(), std::vector<std::string>{full});
        QCOMPARE(parseCsv(readAll(dir.filePath("out-ranking.csv")).mid(3))[1][1], QString::fromStdString(full));
        QCOMPARE(*set.record->job.tarFilenames.begin(), std::string("rel dir/a.txt")); // the run's record is kept
    }

    void xlsxReadBack_data()
    {
        QTest::addColumn<bool>("commaLocale");
        QTest::newRow("C locale") << false;
        QTest::newRow("decimal comma locale") << true;
    }
    // The workbook read back by another program: sheet for sheet, cell for cell, with numeric types.
    void xlsxReadBack()
    {
        QFETCH(bool, commaLocale);
        QTemporaryDir dir;
        const ResultSet set = fixture();
        const QString path = dir.filePath("out.xlsx");
        {
            // The comma locale covers the writing only. The optional is destroyed at the end of
            // this block, so reading back and formatting the expected values happen under the
            // previous locale.
            std::optional<CommaLocale> locale;
            if (commaLocale) {
                locale.emplace();
                // QSKIP returns from the slot, and the locale object restores the old setting on
                // the way out.
                if (!locale->active())
                    QSKIP("no locale with a decimal comma (Debian locales has them)");
            }
            QCOMPARE(writeExport(set, ExportFormat::Xlsx, path.toStdString()),
                     std::vector<std::string>{path.toStdString()});
        }
        QString error;
        const QJsonArray sheets = velmora::test::readXlsx(path, &error).array();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::vector<ExportTable> tables = exportTables(set);
        QCOMPARE(sheets.size(), qsizetype(tables.size()));
        std::vector<Cell> cells;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const ExportTable& table = tables[t];
            const QJsonObject sheet = sheets[qsizetype(t)].toObject();
            QCOMPARE(sheet["name"].toString(), QString::fromStdString(table.sheet));
            // Freezing at A2 keeps the row above it, the header, in view while scrolling.
            QCOMPARE(sheet["freeze"].toString(), QStringLiteral("A2"));
            QVERIFY(sheet["bold"].toBool());
            const QJsonArray rows = sheet["rows"].toArray();
            QCOMPARE(rows.size(), qsizetype(table.rows + 1));
            for (std::size_t c = 0; c < table.headers.size(); ++c)
                QCOMPARE(rows[0][qsizetype(c)][1].toString(), QString::fromStdString(table.headers[c]));
            // The longest text of each column, for the width check after the rows; numbers and
            // empty cells do not count towards it.
            std::vector<double> longest(table.headers.size(), 0);
            for (std::size_t r = 0; r < table.rows; ++r) {
                table.row(r, cells);
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    const QJsonArray got = rows[qsizetype(r + 1)][qsizetype(c)].toArray();
                    const QString kind = got[0].toString(), value = got[1].toString();
                    // Built for the failure messages. Rows and columns count from 1, and the
                    // header is not counted, so the message's row 1 is row 2 of the sheet.
                    const QByteArray where = QByteArray::fromStdString(table.sheet) + " row " +
                                             QByteArray::number(qulonglong(r + 1)) + " column " +
                                             QByteArray::number(qulonglong(c + 1)) + ": " + kind.toUtf8() + " " +
                                             value.toUtf8();
                    const Cell& cell = cells[c];
                    if (const auto* s = std::get_if<std::string_view>(&cell.value)) {
                        QVERIFY2(kind == "str", where);
                        QCOMPARE(value, QString::fromUtf8(s->data(), qsizetype(s->size())));
                        longest[c] = std::max(longest[c], double(value.size()));
                    } else if (const auto* n = std::get_if<Count>(&cell.value)) {
                        // Beyond 2^53 a spreadsheet's double would change the digits: text.
                        const bool exact = *n <= (Count(1) << 53) && *n >= -(Count(1) << 53);
                        QVERIFY2(kind == (exact ? "int" : "str"), where);
                        QCOMPARE(value, QString::number(*n));
                    } else if (const auto* x = std::get_if<double>(&cell.value)) {
                        // A number (a whole one reads back as int), the same double.
                        QVERIFY2(kind == "float" || kind == "int", where);
                        // The reader's text is parsed again and compared bit by bit, so a decimal
                        // comma or a shortened number in the file would be noticed.
                        QVERIFY2(sameBits(value.toDouble(), *x), where);
                    } else {
                        QVERIFY2(kind == "none", where);
                    }
                }
            }
            // Columns fit their texts: no autofit in the library, so the widths are ours.
            const QJsonObject widths = sheet["widths"].toObject();
            for (std::size_t c = 0; c < longest.size(); ++c) {
                // One letter names a column only up to Z, so this holds for tables of at most 26
                // columns.
                const QString letter = QString(QChar('A' + int(c)));
                // The header counts as well as the cells, so a column of short values is still
                // wide enough for its title.
                QVERIFY2(widths[letter].toDouble() >= std::max(longest[c], double(table.headers[c].size())),
                         qPrintable(QString::fromStdString(table.sheet) + " " + letter));
            }
        }
    }

    void unwritableTarget_data()
    {
        // The format travels as an int, a type Qt Test already knows, and is cast back in the
        // test.
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
        QTest::newRow("csv") << int(ExportFormat::Csv);
        QTest::newRow("json") << int(ExportFormat::Json);
    }
    void unwritableTarget()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        // Neither of the two folders exists, and the export is expected to fail instead of
        // creating them.
        const std::string path = dir.filePath("missing/folder/out").toStdString();
        QVERIFY_THROWS_EXCEPTION(ExportError, writeExport(fixture(), ExportFormat(format), path));
    }

    // One export is one transaction: when one of its files cannot be
    // written, none changes, no temporary file stays, and the message names
    // the file.
    void failedExportChangesNothing_data()
    {
        QTest::addColumn<QStringList>("forms");
        QTest::addColumn<QString>("blocked");
        // The first row blocks the last of six files, so five could already have been written. The
        // others block a file of one format while another format is part of the same export.
        QTest::newRow("the last CSV file") << QStringList{"csv"} << "out-settings.csv";
        QTest::newRow("JSON after the workbook") << QStringList{"xlsx", "json"} << "out.json";
        QTest::newRow("the workbook before JSON and CSV") << QStringList{"xlsx", "json", "csv"} << "out.xlsx";
    }
    void failedExportChangesNothing()
    {
        QFETCH(QStringList, forms);
        QFETCH(QString, blocked);
        QTemporaryDir dir;
        std::vector<ExportTarget> targets;
        // The same word is the format's name and the file's extension. The optional is used
        // without a check, so a row may list only names that parseExportFormat knows.
        for (const QString& f : forms)
            targets.push_back({*parseExportFormat(f.toStdString()), dir.filePath("out." + f).toStdString()});
        // The previous export, and the new one's files that it did not have.
        QStringList files;
        // One target can mean several files: csv stands for six, so the row with xlsx, json and
        // csv has eight.
        for (const ExportTarget& t : targets)
            for (const std::string& f : exportFiles(fixture(), t.format, t.path))
                files << QFileInfo(QString::fromStdString(f)).fileName();
        for (const QString& f : files) {
            QFile file(dir.filePath(f));
            // The blocked name is let through before anything is opened, so no file is made there.
            // Each other file gets its own content, which would also show two files being swapped.
            QVERIFY(f == blocked || (file.open(QIODevice::WriteOnly) && file.write("previous " + f.toUtf8()) > 0));
        }
        // A folder takes the blocked file's place, because a file cannot be written over it. It
        // leaves the parent folder writable, so the other files could be changed.
        QVERIFY(QDir(dir.path()).mkdir(blocked));
        try {
            writeExports(fixture(), targets);
            QFAIL("written without complaint");
        } catch (const ExportError& e) {
            // The message must have the full path followed by a colon and a blank, so the cause
            // comes after the name.
            QVERIFY2(QString::fromUtf8(e.what()).contains(dir.filePath(blocked) + ": "), e.what());
        }
        for (const QString& f : files)
            if (f != blocked)
                QCOMPARE(readAll(dir.filePath(f)), "previous " + f.toUtf8());
        // The blocked folder stands in for its file, so the count equals the number of files.
        // Hidden entries are included so that a temporary file whose name starts with a dot is
        // found as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(),
                 files.size());
    }
};

// This main sets up a QCoreApplication only, so the test runs without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
