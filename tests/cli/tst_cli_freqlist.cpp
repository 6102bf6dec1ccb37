// velmora-cli count and merge end to end: a counted list as the reference of
// an analysis gives the logs of the raw reference; merges of a split; the
// refusals and their exit codes; usage errors.

#include "CliProcess.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using velmora::test::readAll;

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray logs(const QString& dir)
{
    return readAll(dir + "/logger_keywords.txt") + "--\n" + readAll(dir + "/logger_file_keywords.txt") + "--\n" +
           readAll(dir + "/logger_stats.txt");
}

// Two folders of a small corpus with non-ASCII words and capitals.
struct Corpus
{
    QTemporaryDir dir;
    QString ref, tar;
    Corpus()
    {
        ref = dir.filePath("ref");
        tar = dir.filePath("tar");
        QDir().mkpath(ref);
        QDir().mkpath(tar);
        writeAll(ref + "/r1.txt", "The cat's STRASSE and the Straße of ΟΔΟΣ. John's café, naïve John's dog's bone.\n");
        writeAll(ref + "/r2.txt", "İstanbul ΟΔΟΣ οδος ÆRØ ærø the the THE cat café Café\r\nJohn's cat's");
        writeAll(ref + "/r3.txt", "dog dog's ΟΔΟΣ Straße straße zebra Zebra");
        writeAll(tar + "/t1.txt", "The cat and the dog's café. ΟΔΟΣ ΟΔΟΣ zebra Zebra John's John's\n");
        writeAll(tar + "/t2.txt", "İstanbul straße ærø Mary's dog cat's cat's cat's\n");
    }
};

} // namespace

class TestCliFreqList : public QObject
{
    Q_OBJECT

private slots:
    void listAsReferenceGivesTheSameLogs_data();
    void listAsReferenceGivesTheSameLogs();
    void mergeOfASplitIsTheWholeCount();
    void settingsMismatch();
    void unlistableTypeFails();
    void mergeRefusesABadHeader_data();
    void mergeRefusesABadHeader();
    void usageErrors_data();
    void usageErrors();
    void help_data();
    void help();
};

void TestCliFreqList::listAsReferenceGivesTheSameLogs_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("defaults") << QStringList{};
    QTest::newRow("case kept") << QStringList{"--case-sensitive"};
    QTest::newRow("capture group, case folded") << QStringList{"--token-def", "(\\p{L}+)'s"};
    QTest::newRow("capture group, case kept") << QStringList{"--token-def", "(\\p{L}+)'s", "--case-sensitive"};
}

void TestCliFreqList::listAsReferenceGivesTheSameLogs()
{
    QFETCH(QStringList, settings);
    Corpus c;
    const QString list = c.dir.filePath("ref-list.txt");
    Result r = runCli(QStringList{"count", "--corpus", c.ref, "--out", list} + settings);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QStringList analysis = QStringList{"--threshold", "0.0", "--cutoff", "-1", "--sort", "keyword"} + settings;
    r = runCli(QStringList{"--target", c.tar, "--reference", c.ref, "--out", c.dir.filePath("raw")} + analysis);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = runCli(QStringList{"--target", c.tar, "--reference", list, "--reference-format", "list", "--out",
                           c.dir.filePath("listed")} +
               analysis);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(readAll(c.dir.filePath("raw/logger_keywords.txt")).size() > 0);
    QCOMPARE(logs(c.dir.filePath("listed")), logs(c.dir.filePath("raw")));
    QVERIFY(readAll(list).contains("\n# files: 3\n"));
}

void TestCliFreqList::mergeOfASplitIsTheWholeCount()
{
    Corpus c;
    const QString d = c.dir.path();
    QVERIFY(runCli({"count", "--corpus", c.ref, c.tar, "--out", d + "/whole.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.tar, "--out", d + "/a.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.ref + "/r2.txt", "--out", d + "/b.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.ref + "/r1.txt", c.ref + "/r3.txt", "--out", d + "/c.txt"}).exitCode == 0);
    QVERIFY(runCli({"merge", d + "/a.txt", d + "/b.txt", "--out", d + "/ab.txt"}).exitCode == 0);
    const Result r = runCli({"merge", d + "/c.txt", d + "/ab.txt", "--out", d + "/merged.txt"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(readAll(d + "/merged.txt"), readAll(d + "/whole.txt"));
    QVERIFY(readAll(d + "/whole.txt").contains("\n# files: 5\n"));
}

void TestCliFreqList::settingsMismatch()
{
    Corpus c;
    const QString d = c.dir.path();
    QVERIFY(runCli({"count", "--corpus", c.tar, "--out", d + "/a.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.ref, "--case-sensitive", "--out", d + "/b.txt"}).exitCode == 0);
    Result r = runCli({"merge", d + "/a.txt", d + "/b.txt", "--out", d + "/m.txt"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("case \"ignore\", " + (d + "/b.txt").toUtf8() + " has \"keep\""), r.err.constData());
    QVERIFY2(r.err.contains("--force"), r.err.constData());
    QVERIFY(!QFile::exists(d + "/m.txt"));
    r = runCli({"merge", d + "/a.txt", d + "/b.txt", "--force", "--out", d + "/m.txt"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(readAll(d + "/m.txt").contains("\n# case: mixed\n# files: 5\n"));
}

void TestCliFreqList::unlistableTypeFails()
{
    Corpus c;
    const QString out = c.dir.filePath("out.txt");
    const Result r = runCli({"count", "--corpus", c.ref, "--token-def", "(cat)|dog", "--out", out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("the empty type (first in " + (c.ref + "/r1.txt").toUtf8() + ")"), r.err.constData());
    QCOMPARE(QDir(c.dir.path()).entryList(QDir::Files), QStringList());
}

// The lines after the settings lines of a list; those come from a good list,
// so that only the counts are wrong.
void TestCliFreqList::mergeRefusesABadHeader_data()
{
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("files below zero") << QByteArray("# files: -7\n# tokens: 1\n1\t1\ty\n")
                                      << "(line 4 holds no count from 0 to 9223372036854775807: \"-7\")";
    QTest::newRow("tokens not a number") << QByteArray("# files: 1\n# tokens: x\n1\t1\ty\n")
                                         << "(line 5 holds no count from 0 to 9223372036854775807: \"x\")";
    QTest::newRow("ending inside the files line")
        << QByteArray("# files: 1") << "(line 5 does not begin with \"# tokens: \")";
}

void TestCliFreqList::mergeRefusesABadHeader()
{
    QFETCH(QByteArray, rest);
    QFETCH(QString, mentions);
    Corpus c;
    const QString d = c.dir.path();
    QVERIFY(runCli({"count", "--corpus", c.tar, "--out", d + "/good.txt"}).exitCode == 0);
    const QList<QByteArray> settings = readAll(d + "/good.txt").split('\n').mid(0, 3);
    QVERIFY(writeAll(d + "/bad.txt", settings.join('\n') + '\n' + rest));
    const Result r = runCli({"merge", d + "/good.txt", d + "/bad.txt", "--out", d + "/m.txt"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Not a velmora frequency list: " + (d + "/bad.txt").toUtf8() + " " + mentions.toUtf8()),
             r.err.constData());
    QVERIFY(!QFile::exists(d + "/m.txt"));
}

void TestCliFreqList::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("count without corpus") << QStringList{"count", "--out", "x.txt"} << "--corpus is required";
    QTest::newRow("count without out") << QStringList{"count", "--corpus", "."} << "--out is required";
    QTest::newRow("count, bad format") << QStringList{"count", "--corpus", ".", "--out", "x", "--format", "csv"}
                                       << "\"list\"";
    QTest::newRow("count, analysis option")
        << QStringList{"count", "--corpus", ".", "--out", "x", "--reference", "."} << "--reference";
    QTest::newRow("merge without lists") << QStringList{"merge", "--out", "x.txt"} << "at least one LIST";
    QTest::newRow("merge without out") << QStringList{"merge", "a.txt"} << "--out is required";
    QTest::newRow("merge, flag given a value") << QStringList{"merge", "a.txt", "--out", "x", "--force=no"} << "force";
}

void TestCliFreqList::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    QTemporaryDir tmp;
    QVERIFY(QDir::setCurrent(tmp.path()));
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(mentions.toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("Usage: velmora-cli " + args.first().toUtf8()), r.err.constData());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
}

void TestCliFreqList::help_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("count") << "count";
    QTest::newRow("merge") << "merge";
}

void TestCliFreqList::help()
{
    QFETCH(QString, command);
    const Result r = runCli({command, "--help"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("Usage: velmora-cli " + command.toUtf8()));
}

QTEST_GUILESS_MAIN(TestCliFreqList)
#include "tst_cli_freqlist.moc"
