// velmora-cli count and merge end to end: a counted list as the reference of
// an analysis gives the logs of the raw reference; merges of a split; the
// refusals and their exit codes; usage errors.

#include "CliProcess.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

using velmora::test::readAll;

// Runs the count and merge commands of velmora-cli on a small corpus written afresh for each test
// that needs one. Lists made by count go on into merge or into an analysis, and the results are
// compared byte for byte with those of a direct run. The refusal tests check the exit code and
// message, and also that nothing on disk was replaced or added. A slot ending in _data supplies
// the rows for its namesake.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The "--" lines mark where one log ends, so text that moved from one log to the next cannot
// compare as equal.
QByteArray logs(const QString& dir)
{
    return readAll(dir + "/logger_keywords.txt") + "--\n" + readAll(dir + "/logger_file_keywords.txt") + "--\n" +
           readAll(dir + "/logger_stats.txt");
}

// Two folders of a small corpus with non-ASCII words and capitals.
struct Corpus
{
    // Removes the whole tree when the Corpus goes out of scope, so the paths in ref and tar are
    // good only as long as the object lives.
    QTemporaryDir dir;
    QString ref, tar;
    // The words are picked for case folding: dotted capital İ, sigma with its final form, ß beside
    // SS, and Æ. r2.txt has a CRLF inside, and r2.txt and r3.txt end without a line end. Three
    // files in ref and two in tar give the file counts that the tests expect.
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
    void outputAmongTheCorpusFilesRefused_data();
    void outputAmongTheCorpusFilesRefused();
    void outputInACountedFolderLeftOut_data();
    void outputInACountedFolderLeftOut();
    void mergeRefusesABadHeader_data();
    void mergeRefusesABadHeader();
    void outThatIsNoRegularFile_data();
    void outThatIsNoRegularFile();
    void usageErrors_data();
    void usageErrors();
    void help_data();
    void help();
};

void TestCliFreqList::listAsReferenceGivesTheSameLogs_data()
{
    // The same settings go to count and to both analyses, since a list is only comparable with
    // texts tokenised in the same way.
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("defaults") << QStringList{};
    QTest::newRow("case kept") << QStringList{"--case-sensitive"};
    // Only the group is the token: "cat's" counts as "cat", and a word without 's is not counted
    // at all.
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
    // Shared by both analyses, so the form of the reference is the only difference between them.
    const QStringList analysis = QStringList{"--threshold", "0.0", "--cutoff", "-1", "--sort", "keyword"} + settings;
    r = runCli(QStringList{"--target", c.tar, "--reference", c.ref, "--out", c.dir.filePath("raw")} + analysis);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = runCli(QStringList{"--target", c.tar, "--reference", list, "--reference-format", "list", "--out",
                           c.dir.filePath("listed")} +
               analysis);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Guards the comparison below: two empty keyword logs would be equal too.
    QVERIFY(readAll(c.dir.filePath("raw/logger_keywords.txt")).size() > 0);
    QCOMPARE(logs(c.dir.filePath("listed")), logs(c.dir.filePath("raw")));
    // The header keeps the number of texts counted, three here, although the list itself is one
    // file.
    QVERIFY(readAll(list).contains("\n# files: 3\n"));
}

// Five files are split into a (2), b (1) and c (2) and merged in two rounds. The counts add up as
// 2 + 1 = 3, then 2 + 3 = 5, and neither grouping nor order may show in the result.
void TestCliFreqList::mergeOfASplitIsTheWholeCount()
{
    Corpus c;
    const QString d = c.dir.path();
    QVERIFY(runCli({"count", "--corpus", c.ref, c.tar, "--out", d + "/whole.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.tar, "--out", d + "/a.txt"}).exitCode == 0);
    // Takes one file out of the middle of ref, so the split does not follow the folders.
    QVERIFY(runCli({"count", "--corpus", c.ref + "/r2.txt", "--out", d + "/b.txt"}).exitCode == 0);
    QVERIFY(runCli({"count", "--corpus", c.ref + "/r1.txt", c.ref + "/r3.txt", "--out", d + "/c.txt"}).exitCode == 0);
    QVERIFY(runCli({"merge", d + "/a.txt", d + "/b.txt", "--out", d + "/ab.txt"}).exitCode == 0);
    // ab.txt is itself the result of a merge, so merged lists must be valid input again; c.txt
    // comes first to change the order.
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
    // Differs from a.txt in the case setting, the one that the message has to name.
    QVERIFY(runCli({"count", "--corpus", c.ref, "--case-sensitive", "--out", d + "/b.txt"}).exitCode == 0);
    Result r = runCli({"merge", d + "/a.txt", d + "/b.txt", "--out", d + "/m.txt"});
    QCOMPARE(r.exitCode, 2);
    // The first list sets the standard, and the message names the later list that departs from it
    // with both values.
    QVERIFY2(r.err.contains("case \"ignore\", " + (d + "/b.txt").toUtf8() + " has \"keep\""), r.err.constData());
    QVERIFY2(r.err.contains("--force"), r.err.constData());
    QVERIFY(!QFile::exists(d + "/m.txt"));
    r = runCli({"merge", d + "/a.txt", d + "/b.txt", "--force", "--out", d + "/m.txt"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // With --force the lists are added all the same, but neither "ignore" nor "keep" would be true
    // of the sum, so the header says "mixed". Files: 2 + 3 = 5.
    QVERIFY(readAll(d + "/m.txt").contains("\n# case: mixed\n# files: 5\n"));
}

void TestCliFreqList::unlistableTypeFails()
{
    Corpus c;
    const QString out = c.dir.filePath("out.txt");
    // When "dog" matches, the group (cat) takes no part and the token is empty. r1.txt holds
    // "dog's", so it is the first file with such a token.
    const Result r = runCli({"count", "--corpus", c.ref, "--token-def", "(cat)|dog", "--out", out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("the empty type (first in " + (c.ref + "/r1.txt").toUtf8() + ")"), r.err.constData());
    // The corpus folder holds just the two sub-folders at the start, so an empty listing means
    // that out.txt was not written.
    QCOMPARE(QDir(c.dir.path()).entryList(QDir::Files), QStringList());
}

// Paths relative to the corpus's folder; "link.txt" is a link to ref/r2.txt.
void TestCliFreqList::outputAmongTheCorpusFilesRefused_data()
{
    QTest::addColumn<QStringList>("corpus");
    QTest::addColumn<QString>("out");
    // Whether --list-files is added; the refusal must be the same with it.
    QTest::addColumn<bool>("listFiles");
    QTest::newRow("a named file") << QStringList{"ref/r1.txt", "ref/r2.txt"} << "ref/r2.txt" << false;
    // The two paths differ as text but lead to the same file, so comparing strings would not be
    // enough.
    QTest::newRow("spelt another way") << QStringList{"tar", "ref/r2.txt"} << "ref/../ref/./r2.txt" << false;
    QTest::newRow("through a link") << QStringList{"ref/r2.txt"} << "link.txt" << false;
    QTest::newRow("a link named") << QStringList{"link.txt"} << "ref/r2.txt" << false;
    QTest::newRow("a text in a counted folder") << QStringList{"tar", "ref"} << "ref/r2.txt" << false;
    QTest::newRow("the file list of a cluster count") << QStringList{"ref/r2.txt"} << "ref/r2.txt" << true;
}

void TestCliFreqList::outputAmongTheCorpusFilesRefused()
{
    QFETCH(QStringList, corpus);
    QFETCH(QString, out);
    QFETCH(bool, listFiles);
    Corpus c;
    const QString d = c.dir.path() + "/";
    // Made for each row, used or not, so the listing at the end can expect the same link in all of
    // them.
    QVERIFY(QFile::link(c.ref + "/r2.txt", d + "link.txt"));
    const QByteArray before = readAll(c.ref + "/r2.txt");
    QStringList args{"count", "--corpus"};
    for (const QString& p : corpus)
        args << d + p;
    // Joined without tidying, because the message must repeat the path as it was given.
    args << "--out" << d + out;
    if (listFiles)
        args << "--list-files";
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("--out " + (d + out).toUtf8() + " would replace the corpus file "), r.err.constData());
    // With --list-files the names go to standard output; none may appear before the refusal, or a
    // script could start work on them.
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readAll(c.ref + "/r2.txt"), before);
    QCOMPARE(QDir(c.dir.path()).entryList(QDir::Files), QStringList{"link.txt"});
    // No temporary file or second list may be left beside the texts either.
    QCOMPARE(QDir(c.ref).entryList(QDir::Files), (QStringList{"r1.txt", "r2.txt", "r3.txt"}));
}

// A list already in a folder it counts (an earlier count's): the count must
// not take it for a text. link: a link from the folder to it.
void TestCliFreqList::outputInACountedFolderLeftOut_data()
{
    QTest::addColumn<QString>("out");
    // Empty when the row needs no link.
    QTest::addColumn<QString>("link");
    QTest::newRow("in the folder") << "ref/list.txt"
                                   << "";
    QTest::newRow("in a sub-folder") << "ref/sub/list.txt"
                                     << "";
    // Here the list lies outside the counted folder and is reached only through a link inside it.
    QTest::newRow("linked from the folder") << "lists/list.txt"
                                            << "ref/link.txt";
}

void TestCliFreqList::outputInACountedFolderLeftOut()
{
    QFETCH(QString, out);
    QFETCH(QString, link);
    Corpus c;
    // Lies above ref, so this count does not meet its own output, and later counts of ref do not
    // meet it.
    const QString expected = c.dir.filePath("expected.txt"), list = c.dir.filePath(out);
    // Has to run before the old list is put in place: it gives the result for the three texts
    // alone.
    Result r = runCli({"count", "--corpus", c.ref, "--out", expected});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(QDir().mkpath(QFileInfo(list).path()));
    // If this old list were read as a text, words such as "stale" would enter the counts and the
    // number of files would be 4 instead of 3.
    QVERIFY(writeAll(list, "# velmora frequency list 1.0\n# token-def: [\\\\p{L}]+\n# case: ignore\n# files: 1\n"
                           "# tokens: 2\n1\t2\tstale\n"));
    if (!link.isEmpty())
        QVERIFY(QFile::link(list, c.dir.filePath(link)));

    const QStringList count{"count", "--corpus", c.ref, "--out", list};
    r = runCli(count);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Equal to the count made without the old list, so nothing of it was counted and it was fully
    // replaced.
    QCOMPARE(readAll(list), readAll(expected));
    QVERIFY2(r.err.contains("from 3 files; list in " + list.toUtf8() + " (found in the corpus and left out"),
             r.err.constData());

    r = runCli(count + QStringList{"--list-files"});
    QCOMPARE(r.exitCode, 0);
    // Each name ends with a NUL, as a file name may itself hold a line feed; three NULs mean three
    // texts, without the list.
    QCOMPARE(r.out.count('\0'), 3);
    // The note goes to standard error, so it does not mix with the names on standard output.
    QVERIFY2(r.err.contains("leaving out " + list.toUtf8()), r.err.constData());

    // Among lists, a list is an input.
    const QByteArray written = readAll(list);
    // With --format list the inputs are lists, so the file at --out can no longer be set aside as
    // an old result and is refused.
    r = runCli({"count", "--format", "list", "--corpus", c.ref, "--out", list});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("--out " + list.toUtf8() + " would replace the corpus file "), r.err.constData());
    QCOMPARE(readAll(list), written);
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
    // The first three lines of a good list. With its settings equal to those of good.txt, the
    // merge cannot stop at a settings mismatch before it gets to the counts.
    const QList<QByteArray> settings = readAll(d + "/good.txt").split('\n').mid(0, 3);
    QVERIFY(writeAll(d + "/bad.txt", settings.join('\n') + '\n' + rest));
    const Result r = runCli({"merge", d + "/good.txt", d + "/bad.txt", "--out", d + "/m.txt"});
    // Bad content in a list gives 1, unlike the mismatch in settingsMismatch, which gives 2.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Not a velmora frequency list: " + (d + "/bad.txt").toUtf8() + " " + mentions.toUtf8()),
             r.err.constData());
    QVERIFY(!QFile::exists(d + "/m.txt"));
}

void TestCliFreqList::outThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    for (const char* command : {"count", "merge"})
        for (const char* kind : {"folder", "fifo", "device", "link"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(command, kind))) << command << kind;
}

// A device, FIFO or folder at --out is refused before any work and stays
// what it was; a link is written through and stays a link.
void TestCliFreqList::outThatIsNoRegularFile()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    Corpus c;
    const QString d = c.dir.path();
    // Serves twice: as the input of merge, and as the expected content in the link case.
    QVERIFY(runCli({"count", "--corpus", c.tar, "--out", d + "/tar.txt"}).exitCode == 0);
    QString out = d + "/out";
    if (kind == "folder") {
        QVERIFY(QDir(d).mkdir("out"));
    } else if (kind == "fifo") {
        // No one reads from this FIFO, so a program that opened it for writing in the usual way
        // would block instead of refusing.
        QVERIFY(::mkfifo(qPrintable(out), 0600) == 0);
    } else if (kind == "device") {
        out = velmora::test::makeNullDevice(d);
        if (out.isEmpty())
            QSKIP("making a device node needs root");
    } else {
        // The link's target is relative and so is resolved in the link's own folder, not in the
        // current one.
        QVERIFY(writeAll(d + "/real.txt", "old") && QFile::link("real.txt", out));
    }
    // Merging a single list gives that list again, so both commands must produce the content of
    // tar.txt.
    const QStringList args = command == "count" ? QStringList{"count", "--corpus", c.tar, "--out", out}
                                                : QStringList{"merge", d + "/tar.txt", "--out", out};
    const Result r = runCli(args);
    if (kind == "link") {
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // Replacing --out by a rename would have turned the link into a regular file and left
        // real.txt with "old".
        QVERIFY(QFileInfo(out).isSymLink());
        QCOMPARE(readAll(d + "/real.txt"), readAll(d + "/tar.txt"));
        return;
    }
    QCOMPARE(r.exitCode, 2);
    const QString reason = kind == "folder" ? "it is a folder" : kind == "fifo" ? "it is a FIFO" : "it is a device";
    // The reason must be the very first line of standard error, with nothing reported before it.
    QVERIFY2(r.err.startsWith("velmora-cli: --out " + out.toUtf8() + ": " + reason.toUtf8() + "\n"), r.err.constData());
    QVERIFY2(!r.err.contains("files; list in"), r.err.constData());
    struct stat st;
    // lstat looks at the entry itself and does not open it, so the check cannot block on the FIFO.
    QVERIFY(::lstat(qPrintable(out), &st) == 0);
    QVERIFY(kind == "folder" ? S_ISDIR(st.st_mode) : kind == "fifo" ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
}

void TestCliFreqList::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // A part of the message, enough to tell that the right option or argument is complained about.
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
    // The child starts in the current folder, so relative names such as "x.txt" would land here,
    // where the listing at the end finds them.
    QVERIFY(QDir::setCurrent(tmp.path()));
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(mentions.toUtf8()), r.err.constData());
    // The first argument is the command, so the usage shown must be that of count or merge and not
    // the general one.
    QVERIFY2(r.err.contains("Usage: velmora-cli " + args.first().toUtf8()), r.err.constData());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
}

void TestCliFreqList::help_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("count") << "count";
    QTest::newRow("merge") << "merge";
}

// Help that was asked for is no error: it goes to standard output with exit code 0, whereas
// usageErrors finds the usage on standard error with code 2.
void TestCliFreqList::help()
{
    QFETCH(QString, command);
    const Result r = runCli({command, "--help"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("Usage: velmora-cli " + command.toUtf8()));
}

QTEST_GUILESS_MAIN(TestCliFreqList)
#include "tst_cli_freqlist.moc"
