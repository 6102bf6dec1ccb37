// Frequency lists: a list read back as a list-format reference gives the run
// the logs of the raw corpus; row order; types a list cannot hold; merging
// (overlaps, empty lists, overflow, settings); a count given up part-way;
// an earlier list told from a text.

#include "NullSink.h"

#include "engine/AnalysisRun.h"
#include "engine/RunError.h"
#include "engine/count/FrequencyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace velmora;

namespace {

// WriteOnly empties an existing file first. A short write gives false, as does a failed open.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The marker tells a file that cannot be opened from one that is empty, and shows up readably in a
// failed comparison.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// Files named 1.txt, 2.txt, ... in dir, in that order.
std::vector<std::string> writeCorpus(const QString& dir, const QList<QByteArray>& texts)
{
    std::vector<std::string> files;
    for (int i = 0; i < texts.size(); ++i) {
        const QString path = dir + QStringLiteral("/%1.txt").arg(i + 1);
        // QVERIFY expands to a plain return, which does not compile in a function with a result,
        // so a failure here ends the program instead.
        if (!writeBytes(path, texts[i]))
            qFatal("cannot write %s", qPrintable(path));
        files.push_back(utf8(path));
    }
    return files;
}

// Counts and writes a list; returns its bytes.
QByteArray countToList(const CorpusCountJob& job, const QString& out)
{
    // The list appears under its final name only with commit, so reading it back has to come last.
    // The fixed version string keeps the bytes comparable between calls.
    const CorpusCount count = countCorpus(job);
    FrequencyListWriter writer(utf8(out));
    writer.write(listHeaderFor(job, count, "9.9.9"), count.types);
    writer.commit();
    return readBytes(out);
}

QByteArray mergeToList(const std::vector<std::string>& lists, const QString& out, bool force = false)
{
    // The merge runs before the writer is opened, so a refused merge throws without touching the
    // output path.
    const MergedList merged = mergeLists(lists, force, "9.9.9");
    FrequencyListWriter writer(utf8(out));
    writer.write(merged.header, merged.types);
    writer.commit();
    return readBytes(out);
}

// The three logs of a reference-mode run.
QByteArray runLogs(AnalysisJob job, const QString& dir)
{
    // The job is taken by value, so the log paths set here do not reach the caller's copy, and two
    // runs with different folders cannot overwrite each other's logs.
    QDir().mkpath(dir);
    job.loggerKeywordsFile = utf8(dir + "/k.txt");
    job.loggerFileKeywordsFile = utf8(dir + "/fk.txt");
    job.loggerStatsFile = utf8(dir + "/s.txt");
    NullSink sink;
    AnalysisRun run(job, sink);
    run.run();
    // An empty keyword log makes the result begin with "\n--", which the caller uses to tell
    // whether keywords were found.
    return readBytes(dir + "/k.txt") + "\n--\n" + readBytes(dir + "/fk.txt") + "\n--\n" + readBytes(dir + "/s.txt");
}

// İ, ß and the final sigma in οδος have special case mappings, so folding that differed between
// counting a list and reading raw text would show in the logs. The third text is empty: it adds a
// file but no tokens.
const QList<QByteArray> kReference = {
    "The cat's STRASSE and the Straße of ΟΔΟΣ. John's café, naïve John's dog's bone.\n",
    "İstanbul ΟΔΟΣ οδος ÆRØ ærø the the THE cat café Café\r\nJohn's cat's",
    "",
    "dog dog's ΟΔΟΣ Straße straße zebra Zebra",
};
const QList<QByteArray> kTarget = {
    "The cat and the dog's café. ΟΔΟΣ ΟΔΟΣ zebra Zebra John's John's\n",
    "İstanbul straße ærø Mary's dog cat's cat's cat's\n",
};

} // namespace

class TestFrequencyList : public QObject
{
    Q_OBJECT

private slots:
    void readBackGivesTheRawRunsLogs_data();
    void readBackGivesTheRawRunsLogs();
    void rowsByFrequencyThenCodePoint();
    void unlistableTypesFail_data();
    void unlistableTypesFail();
    void tokenDefinitionOnOneLine_data();
    void tokenDefinitionOnOneLine();
    void splitCountsMergeToTheWhole();
    void mergeSumsOverlapsAndEmptyLists();
    void mergeRefuses_data();
    void mergeRefuses();
    void mismatchForcedIsMixed();
    void stoppedCountIsIncomplete();
    void writerLeavesNothingUncommitted();
    void earlierListKnownByItsFirstLine_data();
    void earlierListKnownByItsFirstLine();
};

void TestFrequencyList::readBackGivesTheRawRunsLogs_data()
{
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("tokenDef");
    QTest::newRow("case folded, default") << true << QStringLiteral("[\\p{L}]+");
    QTest::newRow("case kept, default") << false << QStringLiteral("[\\p{L}]+");
    QTest::newRow("case folded, capture group") << true << QStringLiteral("(\\p{L}+)'s");
    QTest::newRow("case kept, capture group") << false << QStringLiteral("(\\p{L}+)'s");
}

// The same job runs twice with only the reference changed, first the raw texts and then a list
// counted from them. The target stays raw in both runs.
void TestFrequencyList::readBackGivesTheRawRunsLogs()
{
    QFETCH(bool, ignoreCase);
    QFETCH(QString, tokenDef);
    QTemporaryDir tmp;
    // writeCorpus does not create folders, so both must exist before it is called.
    QDir(tmp.path()).mkpath("ref");
    QDir(tmp.path()).mkpath("tar");
    AnalysisJob job;
    job.refFilenames = writeCorpus(tmp.path() + "/ref", kReference);
    job.tarFilenames = writeCorpus(tmp.path() + "/tar", kTarget);
    job.ignoreCase = ignoreCase;
    job.tokenDef = utf8(tokenDef);
    job.threshold = "0.0";
    job.cutoff = -1;
    job.sort_section = "keyword";

    // Files, case setting and token definition are those of the job. A list counted with others
    // would hold different types, and the two runs could not agree.
    const CorpusCountJob countJob{job.refFilenames, false, ignoreCase, job.tokenDef};
    const QByteArray list = countToList(countJob, tmp.path() + "/ref.list");
    const QByteArray raw = runLogs(job, tmp.path() + "/raw");

    AnalysisJob fromList = job;
    // One list file now stands in for the four reference texts, and the flag makes the run read it
    // as rows instead of as text.
    fromList.refFilenames = {utf8(tmp.path() + "/ref.list")};
    fromList.useRefCorpusList = true;
    const QByteArray listed = runLogs(fromList, tmp.path() + "/listed");
    QVERIFY2(!raw.startsWith("\n--"), raw.constData()); // keywords were found
    QCOMPARE(listed, raw);

    // The header says how the list was counted.
    const QList<QByteArray> lines = list.split('\n');
    QCOMPARE(lines[0], QByteArray("# velmora frequency list 9.9.9"));
    // The header doubles each backslash, so [\p{L}]+ is written as [\\p{L}]+.
    QCOMPARE(lines[1], "# token-def: " + tokenDef.toUtf8().replace("\\", "\\\\"));
    QCOMPARE(lines[2], QByteArray(ignoreCase ? "# case: ignore" : "# case: keep"));
    // The empty text is included in the four.
    QCOMPARE(lines[3], QByteArray("# files: 4"));
    const CorpusCount count = countCorpus(countJob);
    QCOMPARE(lines[4], "# tokens: " + QByteArray::number(qint64(count.tokens)));
    // The line above would also hold for 0 tokens on both sides; this rules that out.
    QVERIFY(count.tokens > 0);
}

// Frequency descending, then code point: U+FF5A before U+1D51E, which UTF-16
// order would reverse.
void TestFrequencyList::rowsByFrequencyThenCodePoint()
{
    QTemporaryDir tmp;
    // Eleven tokens of nine types: a and b occur twice, the others once. The bytes spell U+1D51E,
    // U+FF5A, é, ω and ä.
    const QByteArray text = "b a b \xF0\x9D\x94\x9E \xEF\xBD\x9A \xC3\xA9 Z z a \xCF\x89 \xC3\xA4\n";
    const CorpusCountJob job{writeCorpus(tmp.path(), {text}), false, false, "\\S+"};
    const QByteArray list = countToList(job, tmp.path() + "/out.list");
    // 13 is the length of "# tokens: 11\n", so rows starts right behind the header. Should that
    // line be absent, the cut falls elsewhere and the comparison fails.
    const QByteArray rows = list.mid(list.indexOf("# tokens: 11\n") + 13);
    // The first column numbers the rows without a gap, also among equal frequencies. In UTF-16,
    // U+1D51E begins with the surrogate D835, which is below FF5A; comparing code points puts it
    // last.
    QCOMPARE(rows, QByteArray("1\t2\ta\n"
                              "2\t2\tb\n"
                              "3\t1\tZ\n"
                              "4\t1\tz\n"
                              "5\t1\t\xC3\xA4\n"
                              "6\t1\t\xC3\xA9\n"
                              "7\t1\t\xCF\x89\n"
                              "8\t1\t\xEF\xBD\x9A\n"
                              "9\t1\t\xF0\x9D\x94\x9E\n"));
    QVERIFY(!list.contains('\r'));
    QVERIFY(list.startsWith("# velmora")); // no signature
}

// A row is number, tab, frequency, tab, type and line feed. A type that is empty, holds a line
// break or ends in a tab is refused by the count itself, before a list is written.
void TestFrequencyList::unlistableTypesFail_data()
{
    QTest::addColumn<QString>("tokenDef");
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("mentions");
    // When the pattern matches b, its group takes no part in the match, so the token is empty. The
    // first file, "fine words", has neither a nor b and gives no token.
    QTest::newRow("empty group") << QStringLiteral("(a)|b") << QByteArray("b") << QStringLiteral("the empty type");
    // The class includes the line feed, so "ab\ncd" is a single token. The message must show the
    // break as an escape.
    QTest::newRow("line feed") << QStringLiteral("[a-z\\n]+") << QByteArray("ab\ncd")
                               << QStringLiteral("\"ab\\ncd\" (first in %1) holds a line break");
    QTest::newRow("U+2028") << QStringLiteral("[a-z\\x{2028}]+") << QByteArray("ab\xE2\x80\xA8")
                            << QStringLiteral("\"ab\\u2028\" (first in %1) holds a line break");
    QTest::newRow("next line") << QStringLiteral("[a-z\\x{85}]+") << QByteArray("\xC2\x85x")
                               << QStringLiteral("\"\\u0085x\" (first in %1) holds a line break");
    QTest::newRow("vertical tab") << QStringLiteral("[a-z\\x0b]+") << QByteArray("a\x0b")
                                  << QStringLiteral("holds a line break");
    QTest::newRow("trailing tab") << QStringLiteral("[a-z]+\\t?") << QByteArray("ab\t")
                                  << QStringLiteral("\"ab\\t\" (first in %1) ends in a tab");
}

void TestFrequencyList::unlistableTypesFail()
{
    QFETCH(QString, tokenDef);
    QFETCH(QByteArray, bad);
    QFETCH(QString, mentions);
    QTemporaryDir tmp;
    // Only the second and third files hold the bad type: the second is named.
    const CorpusCountJob job{writeCorpus(tmp.path(), {"fine words", "x " + bad + " y", bad}), false, false,
                             utf8(tokenDef)};
    const QString second = tmp.path() + "/2.txt";
    try {
        countCorpus(job);
        QFAIL("counted");
    } catch (const RunError& e) {
        const QString text = QString::fromUtf8(e.what());
        // Only some rows contain %1, the path of the second file, which is not known until the
        // temporary folder exists. The next check asks for that path in every row.
        QVERIFY2(text.contains(mentions.contains("%1") ? mentions.arg(second) : mentions), e.what());
        QVERIFY2(text.contains(second), e.what());
        // Even where the type itself holds a line feed, the message stays on one line.
        QVERIFY2(!text.contains('\n'), e.what());
    }
}

void TestFrequencyList::tokenDefinitionOnOneLine_data()
{
    QTest::addColumn<QByteArray>("tokenDef");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("backslash") << QByteArray("[\\p{L}]+") << QByteArray("[\\\\p{L}]+");
    QTest::newRow("tab, CR, LF") << QByteArray("a\tb\rc\nd") << QByteArray("a\\tb\\rc\\nd");
    // The input is a backslash, the letter n and a real line feed. Doubling the backslash gives
    // \\n for the first two and \n for the third, so the two remain distinct.
    QTest::newRow("written escapes stay apart") << QByteArray("\\n\n") << QByteArray("\\\\n\\n");
    QTest::newRow("other line ends") << QByteArray("a\x0b\x0c\x1c\xC2\x85\xE2\x80\xA8\xE2\x80\xA9")
                                     << QByteArray("a\\v\\f\\x1c\\u0085\\u2028\\u2029");
    QTest::newRow("other text unchanged") << QByteArray("\xCE\xB1 #'\"") << QByteArray("\xCE\xB1 #'\"");
}

void TestFrequencyList::tokenDefinitionOnOneLine()
{
    QFETCH(QByteArray, tokenDef);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(escapeTokenDef(tokenDef.toStdString())), line);
}

// Counting the parts of a corpus and merging them gives the bytes of
// counting it whole, whatever the split.
void TestFrequencyList::splitCountsMergeToTheWhole()
{
    QTemporaryDir tmp;
    // Four and two texts make six files, so the cuts leave parts of 1 and 5, 3 and 3, and 5 and 1;
    // neither part is ever without files.
    QList<QByteArray> texts = kReference + kTarget;
    const std::vector<std::string> files = writeCorpus(tmp.path(), texts);
    const CorpusCountJob whole{files, false, true, "[\\p{L}]+"};
    const QByteArray expected = countToList(whole, tmp.path() + "/whole.list");
    for (std::size_t cut : {std::size_t(1), std::size_t(3), std::size_t(5)}) {
        // Both parts start as copies of the whole, so they share the case setting and token
        // definition, which a merge without force needs to be equal.
        CorpusCountJob a = whole, b = whole;
        a.files.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(cut));
        b.files.assign(files.begin() + static_cast<std::ptrdiff_t>(cut), files.end());
        countToList(b, tmp.path() + "/b.list");
        countToList(a, tmp.path() + "/a.list");
        // Later parts first: the order of the lists does not matter.
        QCOMPARE(mergeToList({utf8(tmp.path() + "/b.list"), utf8(tmp.path() + "/a.list")}, tmp.path() + "/m.list"),
                 expected);
    }
}

void TestFrequencyList::mergeSumsOverlapsAndEmptyLists()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // Two backslashes reach the file, the escaped form of the one in [\p{L}]+.
    const QByteArray header = "# velmora frequency list 1.0\n# token-def: [\\\\p{L}]+\n# case: ignore\n";
    QVERIFY(writeBytes(d + "/a", header + "# files: 2\n# tokens: 6\n1\t3\tx\n2\t2\ty\n3\t1\tw\n"));
    // The two rows have equal frequency but are not in code point order; the merge accepts that
    // and sorts its own result.
    QVERIFY(writeBytes(d + "/b", header + "# files: 1\n# tokens: 4\n1\t2\tz\n2\t2\ty\n"));
    QVERIFY(writeBytes(d + "/empty", header + "# files: 1\n# tokens: 0\n"));
    // y gets 2 + 2 = 4 and moves ahead of x with 3, and the rows are numbered afresh. The header
    // sums as well: files 2 + 1 + 1 = 4, tokens 6 + 0 + 4 = 10.
    QCOMPARE(mergeToList({utf8(d + "/a"), utf8(d + "/empty"), utf8(d + "/b")}, d + "/m"),
             QByteArray("# velmora frequency list 9.9.9\n# token-def: [\\\\p{L}]+\n# case: ignore\n"
                        "# files: 4\n# tokens: 10\n1\t4\ty\n2\t3\tx\n3\t2\tz\n4\t1\tw\n"));
    // A list without rows is valid on its own and keeps its files count. The version line comes
    // from the merge call, not from the 1.0 of the input.
    QCOMPARE(mergeToList({utf8(d + "/empty")}, d + "/m"),
             QByteArray("# velmora frequency list 9.9.9\n# token-def: [\\\\p{L}]+\n# case: ignore\n"
                        "# files: 1\n# tokens: 0\n"));
}

// Each row is the second of two lists. The first, written in the test, is a valid list whose
// single type x already has the largest signed 64-bit count.
void TestFrequencyList::mergeRefuses_data()
{
    const QByteArray head = "# velmora frequency list 1.0\n# token-def: [a-z]+\n# case: keep\n";
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<bool>("settings");
    // x would reach 9223372036854775807 + 1.
    QTest::newRow("a count past the 64-bit range") << head + "# files: 1\n# tokens: 1\n1\t1\tx\n"
                                                   << QStringLiteral("Count out of the 64-bit range: 'x'") << false;
    // The type is new, so its own count of 1 fits; it is the sum of all tokens that goes past the
    // range.
    QTest::newRow("tokens past the 64-bit range") << head + "# files: 1\n# tokens: 1\n1\t1\tnew\n"
                                                  << QStringLiteral("64-bit range") << false;
    QTest::newRow("other token definition")
        << QByteArray("# velmora frequency list 1.0\n# token-def: \\\\w+\n# case: keep\n# files: 1\n# tokens: 0\n")
        << QStringLiteral("token-def \"[a-z]+\", %1 has \"\\\\w+\"") << true;
    QTest::newRow("other case")
        << QByteArray("# velmora frequency list 1.0\n# token-def: [a-z]+\n# case: ignore\n# files: 1\n# tokens: 0\n")
        << QStringLiteral("case \"keep\", %1 has \"ignore\"") << true;
    QTest::newRow("rows short of the tokens line")
        << head + "# files: 1\n# tokens: 9\n1\t1\ty\n"
        << QStringLiteral("add up to 1 tokens, its tokens line says 9") << false;
    QTest::newRow("no header") << QByteArray("1\t1\ty\n") << QStringLiteral("Not a velmora frequency list: %1 (line 1")
                               << false;
    QTest::newRow("header cut short")
        << QByteArray("# velmora frequency list 1.0\n# token-def: [a-z]+\n# case: keep\n# files: 1\n")
        << QStringLiteral("(line 5 does not begin with \"# tokens: \")") << false;
    QTest::newRow("header ending inside its files line")
        << QByteArray("# velmora frequency list 1.0\n# token-def: [a-z]+\n# case: keep\n# files: 1")
        << QStringLiteral("(line 5 does not begin with \"# tokens: \")") << false;
    QTest::newRow("header ending inside its first line")
        << QByteArray("# velmora frequency list 1.0") << QStringLiteral("(line 2 does not begin with") << false;
    QTest::newRow("files below zero") << head + "# files: -7\n# tokens: 1\n1\t1\ty\n"
                                      << QStringLiteral("(line 4 holds no count from 0 to 9223372036854775807: \"-7\")")
                                      << false;
    // The sign alone is enough for refusal, although the value would be zero.
    QTest::newRow("tokens below zero, no rows") << head + "# files: 1\n# tokens: -0\n"
                                                << QStringLiteral("(line 5 holds no count") << false;
    QTest::newRow("tokens not a number") << head + "# files: 1\n# tokens: x\n"
                                         << QStringLiteral("(line 5 holds no count from 0 to") << false;
    // One more than the largest signed 64-bit number, 9223372036854775807.
    QTest::newRow("files past the 64-bit range") << head + "# files: 9223372036854775808\n# tokens: 0\n"
                                                 << QStringLiteral("(line 4 holds no count") << false;
    QTest::newRow("bad row") << head + "# files: 1\n# tokens: 1\n1\t1\n"
                             << QStringLiteral("Invalid list-format row in %1 at line 6: 1\t1") << false;
}

void TestFrequencyList::mergeRefuses()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, mentions);
    QFETCH(bool, settings);
    QTemporaryDir tmp;
    const QString first = tmp.path() + "/first", other = tmp.path() + "/second";
    // The path is filled in here because the temporary folder does not exist when the table is
    // built; arg is left out for texts without a place for it.
    if (mentions.contains("%1"))
        mentions = mentions.arg(other);
    QVERIFY(writeBytes(first, "# velmora frequency list 1.0\n# token-def: [a-z]+\n# case: keep\n"
                              "# files: 1\n# tokens: 9223372036854775807\n1\t9223372036854775807\tx\n"));
    QVERIFY(writeBytes(other, second));
    try {
        mergeLists({utf8(first), utf8(other)}, false, "1");
        QFAIL("merged");
    } catch (const ListSettingsError& e) {
        // Differing settings have an exception type of their own, so a caller can tell them from a
        // damaged list. Its handler stands first, so a RunError handler cannot take the exception
        // before it.
        QVERIFY2(settings, e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(mentions), e.what());
    } catch (const RunError& e) {
        QVERIFY2(!settings, e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(mentions), e.what());
        // The message has to name the second list, since the first is valid by itself.
        QVERIFY2(QString::fromUtf8(e.what()).contains(other), e.what());
    }
}

void TestFrequencyList::mismatchForcedIsMixed()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(writeBytes(d + "/a", "# velmora frequency list 1.0\n# token-def: x\n# case: keep\n"
                                 "# files: 1\n# tokens: 2\n1\t2\ta\n"));
    QVERIFY(writeBytes(d + "/b", "# velmora frequency list 1.0\n# token-def: y\n# case: keep\n"
                                 "# files: 2\n# tokens: 1\n1\t1\ta\n"));
    QVERIFY(writeBytes(d + "/c", "# velmora frequency list 1.0\n# token-def: x\n# case: as listed\n"
                                 "# files: 1\n# tokens: 0\n"));
    // With force, differing definitions become "mixed" while the case line, equal in both, stays.
    // The counts are still summed: a gets 2 + 1 = 3.
    QCOMPARE(mergeToList({utf8(d + "/a"), utf8(d + "/b")}, d + "/m", true),
             QByteArray("# velmora frequency list 9.9.9\n# token-def: mixed\n# case: keep\n"
                        "# files: 3\n# tokens: 3\n1\t3\ta\n"));
    // 60 is the length of the first three lines, 31 + 15 + 14, so only the settings are compared
    // here. Now the case differs and the definition is kept.
    QCOMPARE(mergeToList({utf8(d + "/a"), utf8(d + "/c")}, d + "/m", true).left(60),
             QByteArray("# velmora frequency list 9.9.9\n# token-def: x\n# case: mixed\n"));
}

void TestFrequencyList::stoppedCountIsIncomplete()
{
    QTemporaryDir tmp;
    const CorpusCountJob job{writeCorpus(tmp.path(), {"a b", "c d", "e f", "g h"}), false, true, "[\\p{L}]+"};
    std::atomic<int> flag{1};
    // The callback gets the number of files done so far. Setting the flag to 0 at the second stops
    // the count before the third, so two files with two tokens each remain: 4 of 8.
    const CorpusCount count = countCorpus(job, &flag, [&](std::size_t n) {
        if (n == 2)
            flag.store(0);
    });
    QVERIFY(!count.complete);
    QCOMPARE(count.files, std::size_t(2));
    QCOMPARE(count.tokens, Count(4));
    flag.store(1);
    // The same job with the flag at 1 runs to its end, so the incomplete result above came from
    // the stop alone.
    QVERIFY(countCorpus(job, &flag).complete);
}

// A writer given up (failed count, stop) leaves neither the list nor its
// unfinished copy; a stop during the write commits nothing.
void TestFrequencyList::writerLeavesNothingUncommitted()
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out.list";
    TypeCounts many;
    for (int i = 0; i < 200000; ++i)
        many.add("word" + std::to_string(i), i % 7);
    {
        FrequencyListWriter writer(utf8(out));
        // The unfinished copy exists as soon as the writer is constructed, before anything is
        // written.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
    }
    std::atomic<int> flag{0};
    {
        FrequencyListWriter writer(utf8(out));
        // The flag is already 0, so write returns false and the block ends without a commit.
        QVERIFY(!writer.write(ListHeader{"1", "x", "keep", 1, 1}, many, &flag));
    }
    // Covers both blocks: neither the abandoned writer nor the stopped one may leave a file.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
    try {
        // A folder that does not exist is reported by the constructor, not first at write or
        // commit.
        FrequencyListWriter writer(utf8(tmp.path() + "/no/such/folder/out.list"));
        QFAIL("opened");
    } catch (const RunError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith("Unable to write file: " + tmp.path() + "/no/such"), e.what());
    }
}

// Whether a file found where a count writes is an earlier list; a FIFO is
// none, and asking must not wait for a writer.
void TestFrequencyList::earlierListKnownByItsFirstLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("list");
    // The version in the first line may be any release's, and two lines are enough: the rest of
    // the header is not asked for.
    QTest::newRow("a list") << "file" << QByteArray("# velmora frequency list 1.4.0\n# token-def: x\n") << true;
    QTest::newRow("a text") << "file" << QByteArray("The cat sat.\n") << false;
    // The line has to hold the whole phrase; a beginning of it does not make the file a list.
    QTest::newRow("its first line cut short") << "file" << QByteArray("# velmora frequency") << false;
    QTest::newRow("empty") << "file" << QByteArray() << false;
    QTest::newRow("a FIFO") << "fifo" << QByteArray() << false;
    QTest::newRow("a folder") << "folder" << QByteArray() << false;
    QTest::newRow("missing") << "missing" << QByteArray() << false;
}

void TestFrequencyList::earlierListKnownByItsFirstLine()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, list);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("out.txt");
    // The kind "missing" matches no branch, so nothing is created at the path. The FIFO has no
    // writer, and a plain blocking open for reading would hang the test there.
    if (kind == "file")
        QVERIFY(writeBytes(path, bytes));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // For a folder or a missing path the answer is false too, not an exception.
    QCOMPARE(isFrequencyListFile(utf8(path)), list);
}

QTEST_GUILESS_MAIN(TestFrequencyList)
#include "tst_frequencylist.moc"
