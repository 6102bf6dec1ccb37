// velmora-cli end to end: its logs against the independently derived files,
// the window's Start checks, usage errors, how paths become file lists, and
// that it writes what the worker thread writes for the same job.

#include "CliProcess.h"
#include "support/TestFiles.h"
#include "tst_run_support.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace runtest;

namespace {

// Looks the job up by its name and hands back a copy. A name that is not in the list ends the
// whole test program through qFatal, which does not return, so no value is needed after the loop.
Job caseNamed(const QString& name)
{
    for (const Job& j : loadCases())
        if (j.name == name)
            return j;
    qFatal("no case %s", qPrintable(name));
}

#if !defined(VELMORA_SANITIZER_BUILD) && !defined(_WIN32)
// For the child: one resource limit, and a write beyond the file-size limit
// failing with EFBIG instead of ending the process.
std::function<void()> limited(int resource, rlim_t value)
{
    // Runs in the child between fork and exec; both the limits and an ignored signal outlive exec,
    // so they hold for velmora-cli and not for the test program. The values are captured by copy
    // because the lambda is called after limited() has returned. Soft and hard limit are equal, so
    // the soft one cannot be raised again.
    return [resource, value] {
        const rlimit limit{value, value};
        ::setrlimit(resource, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    };
}

// The text begins a line of the output (after the progress lines).
bool hasLine(const QByteArray& output, const QByteArray& text)
{
    // The second test needs the newline before the text, so a match in the middle of a line does
    // not count. What follows the text on its line is left open unless the text itself ends with a
    // newline.
    return output.startsWith(text) || output.contains("\n" + text);
}
#endif

QStringList entries(const QString& dir)
{
    // Hidden files are listed so that a leftover dot file shows up as well. Sorting by name makes
    // two listings of the same folder compare equal. Qt counts FIFOs and device nodes as system
    // entries, which this filter leaves out, and subfolders are not descended into.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// QtTest runs the slots in the order declared here and calls each X_data() before X(), which then
// runs once per row and fetches its columns by name. Tests that write logs use their own temporary
// folders, so none depends on the files of an earlier one. Exit codes separate the kinds of
// failure: 0 for a finished run, 1 for a run that failed on the way, 2 for input refused
// beforehand. Runs that ought to succeed are checked with QVERIFY2 on the exit code, which puts
// the program's error output into the failure report.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logsMatchExpected_data();
    void logsMatchExpected();
    void startChecks_data();
    void startChecks();
    void usageErrors_data();
    void usageErrors();
    void pathsBecomeFileLists();
    void runFailureExitsOne();
    void runFailureTexts_data();
    void runFailureTexts();
    void outputCheckedFirst_data();
    void outputCheckedFirst();
    void outOfMemoryNamesTheFile_data();
    void outOfMemoryNamesTheFile();
    void logCutShortEndsWithALine();
    void sameLogsAsWorkThread_data();
    void sameLogsAsWorkThread();
    void outFolderCreatedAndProgress();
    void help();
    void version();
    void valuesThatLookLikeOptions();
    void robustFigures_data();
    void robustFigures();
    void projectGivesTheRest();
};

// QtTest calls this slot before the others, and a failure here keeps them from running. The bound
// is a minimum: cases may be added freely, but a list that drops below 18 stops the suite.
void TestCli::initTestCase()
{
    // An unreadable case list would leave the table-driven tests without rows.
    QVERIFY(loadCases().size() >= 18);
}

// A row carries only the case's name, and the test gets the job back through caseNamed(). Adding a
// case to the list therefore adds a row without any change here, provided that expected/<name>
// holds the three logs.
void TestCli::logsMatchExpected_data()
{
    QTest::addColumn<QString>("name");
    for (const Job& j : loadCases())
        QTest::newRow(qPrintable(j.name)) << j.name;
}

// The logs are compared byte for byte, so row order, number formatting and line ends all count.
// The exit code is checked first; otherwise a failed run would show up only as a difference in the
// logs.
void TestCli::logsMatchExpected()
{
    QFETCH(QString, name);
    QTemporaryDir out;
    const Result r = runCli(cliArgs(caseNamed(name), out.path()));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QString exp = dataPath("expected/" + name);
    QCOMPARE(readBytes(keywordsLog(out.path())), readBytes(exp + "/keywords.txt"));
    QCOMPARE(readBytes(fileKeywordsLog(out.path())), readBytes(exp + "/file_keywords.txt"));
    QCOMPARE(readBytes(statsLog(out.path())), readBytes(exp + "/stats.txt"));
}

// Rows pair an incomplete command line with the one message it must give. Without --keywords the
// reference mode applies, so the same empty target list is worded differently in the two modes. A
// file dropped by its extension leaves its list as empty as one that was never given.
void TestCli::startChecks_data()
{
    const QString t1 = dataPath("corpus/tar/t1.txt");
    const QString r1 = dataPath("corpus/ref/ref1.txt");
    const QString kw = dataPath("kwlist/kw1.txt");
    const QString none = dataPath("corpus/absent.pdf"); // dropped by the extension rule
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // With no files given at all the regex message still has to appear, which fixes the order: the
    // token definition is checked before the file lists.
    QTest::newRow("bad regex before anything")
        << QStringList{"--token-def", "["} << "The token defintion is not valid regex.";
    QTest::newRow("bad regex with files") << QStringList{"--target", t1, "--reference", r1, "--token-def", "[a-"}
                                          << "The token defintion is not valid regex.";
    QTest::newRow("reference mode, nothing") << QStringList{"--target", none} << "No target or reference files loaded.";
    QTest::newRow("keyword mode, nothing")
        << QStringList{"--target", none, "--keywords", none} << "No target or keyword files loaded.";
    QTest::newRow("no targets") << QStringList{"--target", none, "--reference", r1} << "No target files loaded.";
    QTest::newRow("no targets, keyword mode")
        << QStringList{"--target", none, "--keywords", kw} << "No target files loaded.";
    QTest::newRow("no reference files") << QStringList{"--target", t1} << "No reference files loaded.";
    QTest::newRow("no keyword files") << QStringList{"--target", t1, "--keywords", none} << "No keyword files loaded.";
    // Both file lists are filled here, so nothing but the empty definition is left to complain
    // about. The empty string reaches the program as an argument of its own, which is not the same
    // as leaving the option out.
    QTest::newRow("empty token definition")
        << QStringList{"--target", t1, "--reference", r1, "--token-def", ""} << "No token definition given.";
}

void TestCli::startChecks()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir out;
    // The output folder goes last, after whatever the row supplies, so a row must not end in a
    // list option that is meant to take further words.
    const Result r = runCli(args << "--out" << out.path());
    QCOMPARE(r.exitCode, 2);
    const QList<QByteArray> lines = r.err.split('\n');
    // The message has to be a complete line of the error output, while its position is free, so
    // notices about dropped files may stand before it.
    QVERIFY2(lines.contains(message.toUtf8()), r.err.constData());
    QVERIFY(!QFile::exists(keywordsLog(out.path())));
}

// Each row breaks one rule of the command line and names a piece of text that the error must
// mention: the option at fault, or one of the values that would have been accepted.
void TestCli::usageErrors_data()
{
    const QString t1 = dataPath("corpus/tar/t1.txt");
    const QString r1 = dataPath("corpus/ref/ref1.txt");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("reference and keywords")
        << QStringList{"--target", t1, "--reference", r1, "--keywords", r1} << "--reference and --keywords";
    // The thresholds are labels and not free numbers, so 0.5 is refused although it is a number.
    // The quotes in the expected text show that the error lists the labels as they have to be
    // typed.
    QTest::newRow("unknown threshold label")
        << QStringList{"--target", t1, "--reference", r1, "--threshold", "0.5"} << "\"0.0001 + Bonferroni\"";
    QTest::newRow("unknown effect label") << QStringList{"--target", t1, "--reference", r1, "--effect", "RRF"}
                                          << "\"Ratio of relative frequencies (RRF)\"";
    QTest::newRow("unknown keyness label")
        << QStringList{"--target", t1, "--reference", r1, "--keyness", "LL"} << "\"Log Likelihood (2-term)\"";
    QTest::newRow("cut-off too large") << QStringList{"--target", t1, "--reference", r1, "--cutoff", "1000000"}
                                       << "--cutoff";
    // 99 is just below the smallest accepted value; projectGivesTheRest() runs with --norm 100.
    QTest::newRow("norm too small") << QStringList{"--target", t1, "--reference", r1, "--norm", "99"} << "--norm";
    QTest::newRow("bad sort key") << QStringList{"--target", t1, "--reference", r1, "--sort", "size"} << "effect_size";
    QTest::newRow("bad format") << QStringList{"--target", t1, "--reference", r1, "--target-format", "csv"} << "list";
    QTest::newRow("unknown option") << QStringList{"--target", t1, "--frobnicate"} << "--frobnicate";
    // usageErrors() appends --out, so the word after --cutoff is another option and not a value.
    QTest::newRow("option without value") << QStringList{"--target", t1, "--reference", r1, "--cutoff"} << "--cutoff";
    // --target is followed at once by --reference, so its list is empty.
    QTest::newRow("list option without value") << QStringList{"--target", "--reference", r1} << "--target";
    QTest::newRow("word no option takes") << QStringList{"count", "--target", t1, "--reference", r1} << "count";
    QTest::newRow("flag given a value") << QStringList{"--target", t1, "--reference", r1, "--separate=no"}
                                        << "separate";
    QTest::newRow("sample size without --robust")
        << QStringList{"--target", t1, "--reference", r1, "--rarefy-n", "5"} << "--rarefy-n goes with --robust";
    // --robust is present, so the refusal is about the value 0 and not about the missing option
    // that the row before tests.
    QTest::newRow("sample size 0") << QStringList{"--target", t1, "--reference", r1, "--robust", "--rarefy-n", "0"}
                                   << "--rarefy-n";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    QTemporaryDir out;
    const Result r = runCli(args << "--out" << out.path());
    QCOMPARE(r.exitCode, 2);
    // Only a part of the message is looked for, unlike in startChecks(), and the usage text must
    // come with it.
    QVERIFY2(r.err.contains(mentions.toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("Usage: velmora-cli"), r.err.constData());
}

// Files by the list's rule (.txt or .TXT), folders walked for ".txt" exactly;
// duplicates dropped; natural order. The statistics log shows the order.
void TestCli::pathsBecomeFileLists()
{
    // The folder is named together with one of its own files, b9.txt, and the keyword file is
    // given twice, to bring up duplicates. UP.TXT is passed over in the folder walk while
    // loose.TXT, named directly, is taken. A file called just .txt and notes.md are passed over
    // too.
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(QDir(d).mkpath("corpus/sub"));
    const QByteArray text = "alpha beta\n";
    for (const QString& f :
         {QStringLiteral("corpus/b10.txt"), QStringLiteral("corpus/b9.txt"), QStringLiteral("corpus/B1.txt"),
          QStringLiteral("corpus/UP.TXT"), QStringLiteral("corpus/.hidden.txt"), QStringLiteral("corpus/.txt"),
          QStringLiteral("corpus/notes.md"), QStringLiteral("corpus/sub/a2.txt"), QStringLiteral("loose.TXT"),
          QStringLiteral("loose.Txt")})
        QVERIFY(writeBytes(d + "/" + f, text));
    writeBytes(d + "/kw.txt", "alpha\n");
    QTemporaryDir out;
    const Result r = runCli({"--target", d + "/corpus", d + "/corpus/b9.txt", d + "/loose.TXT", d + "/loose.Txt",
                             "--keywords", d + "/kw.txt", d + "/kw.txt", "--out", out.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QList<QByteArray> names;
    // mid(1) skips the header line, and the text before the first tab is the file name. The last
    // piece of the split is empty because the log ends with a newline.
    for (const QByteArray& line : readBytes(statsLog(out.path())).split('\n').mid(1))
        if (!line.isEmpty())
            names << line.left(line.indexOf('\t'));
    // d/corpus/.hidden.txt, d/corpus/B1, b9, b10, d/corpus/sub/a2, d/loose.TXT
    QCOMPARE(names, (QList<QByteArray>{".hidden.txt", "B1.txt", "b9.txt", "b10.txt", "a2.txt", "loose.TXT"}));
    // A file named on the command line but not taken is mentioned on standard error; the run still
    // succeeds without it.
    QVERIFY(r.err.contains("loose.Txt"));
}

// A .txt path passes the extension rule without the file being there, so the gap is found only
// when the run reads it. That is why the code is 1 here, and 2 for the dropped absent.pdf in
// startChecks().
void TestCli::runFailureExitsOne()
{
    QTemporaryDir out;
    const QString missing = out.path() + "/gone.txt";
    const Result r = runCli({"--target", missing, "--reference", dataPath("corpus/ref/ref1.txt"), "--out", out.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Unable to read file: " + missing.toUtf8() + "\n\n"), r.err.constData());
    QVERIFY(r.err.contains("stage: "));
}

// Failure texts on standard error as the window shows them: a bad row whole,
// NULs as U+2400, at most 200 code points; counts that leave the 64-bit range.
void TestCli::runFailureTexts_data()
{
    QTest::addColumn<QList<QByteArray>>("targets"); // list format
    QTest::addColumn<QString>("firstLine");         // %1: the last target's path
    static const char nulRow[] = "1\t2\ta\n3\0"
                                 "4\tb\0\n";
    // sizeof minus one leaves out the terminating NUL and keeps the two inside; a QByteArray made
    // from the bare pointer would stop at the first. The literals are split before the 4 because
    // it would otherwise be read as part of the octal or hexadecimal escape in front of it. Row 2
    // is 3, NUL, 4, tab, b, NUL, and the tab is shown unchanged.
    QTest::newRow("row with NULs") << QList<QByteArray>{QByteArray(nulRow, sizeof nulRow - 1)}
                                   << QString::fromUtf8("Invalid list-format row in %1 at line 2: 3\xE2\x90\x80"
                                                        "4\tb\xE2\x90\x80");
    // The row is cut after 200 characters and an ellipsis, U+2026, marks the cut.
    QTest::newRow("row of a million characters")
        << QList<QByteArray>{QByteArray(1000000, 'q')}
        << "Invalid list-format row in %1 at line 1: " + QString(200, 'q') + QChar(0x2026);
    // Each count fits by itself, but 9e18 + 9e18 = 1.8e19 is beyond the largest signed 64-bit
    // value, about 9.22e18. The sum first overflows in the second file, so that is the one named.
    QTest::newRow("a count over two files")
        << QList<QByteArray>{"1\t9000000000000000000\tA\n", "1\t9000000000000000000\tA\n"}
        << "Count out of the 64-bit range: 'A' in %1";
    // The negative count of B keeps the sum over the rows in range: 9e18, then 0, then 9e18 again.
    // Only the count of A, 9e18 twice, overflows, so the error must come from the single word's
    // count.
    QTest::newRow("a count within a file")
        << QList<QByteArray>{"1\t9000000000000000000\tA\n2\t-9000000000000000000\tB\n3\t9000000000000000000\tA\n"}
        << "Count out of the 64-bit range: 'A' in %1";
}

void TestCli::runFailureTexts()
{
    QFETCH(QList<QByteArray>, targets);
    QFETCH(QString, firstLine);
    QTemporaryDir out;
    // --target stands last because the loop below appends the files, and its list takes every word
    // that follows.
    QStringList args{
        "--target-format", "list",     "--threshold", "0.0", "--reference", dataPath("corpus/ref/ref1.txt"),
        "--out",           out.path(), "--target"};
    for (int i = 0; i < targets.size(); ++i) {
        args << out.path() + QString("/t%1.txt").arg(i + 1);
        QVERIFY(writeBytes(args.last(), targets[i]));
    }
    const Result r = runCli(args);
    QCOMPARE(r.exitCode, 1);
    // args.last() is the path of the last target written. The blank line after the text belongs to
    // the expectation, so nothing may be added to the end of the message.
    const QByteArray want = firstLine.arg(args.last()).toUtf8() + "\n\n";
    QVERIFY2(r.err.contains(want), r.err.left(2000).constData());
    // The bound fails a message that carries the million-character row in full; for the same
    // reason the report above shows only the first 2000 bytes.
    QVERIFY(r.err.size() < 2000);
}

// The output folder is checked before anything is counted: one that cannot
// be created, or a log that cannot be written, is bad input, reported at
// once; existing logs stay as they were and nothing is left behind.
void TestCli::outputCheckedFirst_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder below a file") << "file"
                                         << "velmora-cli: cannot create the output folder %1/file.txt/out: ";
    QTest::newRow("statistics log is a folder") << "folder"
                                                << "velmora-cli: cannot write %1/logger_stats.txt: it is a folder";
    // A device would take the rows and a FIFO hold the run up.
    QTest::newRow("statistics log is a device") << "device"
                                                << "velmora-cli: cannot write %1/logger_stats.txt: it is a device";
    QTest::newRow("keyword log is a FIFO") << "fifo"
                                           << "velmora-cli: cannot write %1/logger_keywords.txt: it is a FIFO";
}

void TestCli::outputCheckedFirst()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QString out = d;
    // file.txt is an ordinary file, so no folder can be made below it, whatever the user's rights.
    // In the other cases the temporary folder itself is the output folder and one log's name is
    // already occupied.
    if (kind == "file") {
        QVERIFY(writeBytes(d + "/file.txt", "not a folder\n"));
        out = d + "/file.txt/out";
    } else if (kind == "folder") {
        QVERIFY(QDir(d).mkdir("logger_stats.txt"));
        // An earlier keyword log lies next to the blocked statistics log. Opening the logs one
        // after another and failing at the second would already have emptied it.
        QVERIFY(writeBytes(keywordsLog(d), "previous run\n"));
    } else if (kind == "device") {
        const QString device = velmora::test::makeNullDevice(d);
        // An empty path means that no device node could be made; the row is then skipped and does
        // not count as a failure.
        if (device.isEmpty())
            QSKIP("making a device node needs root");
        QVERIFY(QFile::rename(device, statsLog(d)));
    } else {
        QVERIFY(::mkfifo(qPrintable(keywordsLog(d)), 0600) == 0);
    }
    // Taken after the setup and before the run, so the comparison below shows only what
    // velmora-cli itself left in the folder.
    const QStringList before = entries(d);
    const Result r = runCli(cliArgs(caseNamed("default"), out));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(message.arg(d).toUtf8()), r.err.constData());
    QVERIFY2(!r.err.contains('%'), r.err.constData()); // no progress: nothing was counted
    QCOMPARE(entries(d), before);
    if (kind == "folder")
        QCOMPARE(readBytes(keywordsLog(d)), QByteArray("previous run\n"));
}

// Memory running out while a file is read or counted ends the run with a
// text that names the file and its size, not a bare std::bad_alloc. The
// child has 1 GB of address space; the files are holes, using no disk.
void TestCli::outOfMemoryNamesTheFile_data()
{
    QTest::addColumn<qint64>("size");
    // 4 GiB is 4294967296 bytes, four times the child's address space, so the content cannot be
    // held at all. The cast comes before the shift because 4 << 30 does not fit an int.
    QTest::newRow("too big to read") << (qint64(4) << 30);
    // 300 MiB is 314572800 bytes and fits under the limit once, but not together with what
    // counting needs on top.
    QTest::newRow("read, too big to count") << (qint64(300) << 20);
}

void TestCli::outOfMemoryNamesTheFile()
{
#if defined(VELMORA_SANITIZER_BUILD) || defined(_WIN32)
    QSKIP("needs an address-space limit, which the sanitizers' shadow memory does not fit in");
#else
    QFETCH(qint64, size);
    QTemporaryDir tmp;
    const QString big = tmp.path() + "/big.txt";
    {
        // The inner block closes the file before the child opens it. resize() sets the length
        // without writing any content.
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }
    // The limit is 1 << 30 = 1073741824 bytes, set in the child only; the test program keeps its
    // own address space.
    const Result r = runCli({"--target", big, "--reference", dataPath("corpus/ref/ref1.txt"), "--out", tmp.path()},
                            limited(RLIMIT_AS, rlim_t(1) << 30));
    QCOMPARE(r.exitCode, 1);
    const QByteArray first =
        "Not enough memory to process " + big.toUtf8() + " (" + QByteArray::number(size) + " bytes).\n\n";
    // Progress lines may come first, so the text is looked for at the start of some line. The size
    // in it is the file's full length in bytes, also when the file could not be read in.
    QVERIFY2(hasLine(r.err, first), r.err.constData());
    QVERIFY2(r.err.contains("stage: updateTypesDict (target files)"), r.err.constData());
#endif
}

// A log cut short by a full disk (here a file-size limit of 10,000 bytes)
// still ends with a complete line: the run fails on the write, and each log
// holds whole lines, the beginning of what a run without the limit writes.
void TestCli::logCutShortEndsWithALine()
{
#if defined(VELMORA_SANITIZER_BUILD) || defined(_WIN32)
    QSKIP("needs a file-size limit, which the sanitizers' own files do not fit in");
#else
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // 200 keywords, all of them in each of 30 targets: file-keyword lines of
    // about 1 KB, the statistics and keyword logs far smaller.
    QByteArray words;
    // i / 26 and i % 26 give two letters, so the 200 words are all different: 0 gives kaax, 27
    // gives kbbx, 199 gives khrx. With its space each word takes 5 bytes, 1000 bytes for the list.
    for (int i = 0; i < 200; ++i)
        words += QByteArray("k") + char('a' + i / 26 % 26) + char('a' + i % 26) + "x ";
    QVERIFY(writeBytes(d + "/kw.txt", words));
    QVERIFY(QDir(d).mkdir("tar"));
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeBytes(d + QString("/tar/t%1.txt").arg(i, 2, 10, QChar('0')), words + "plain text\n"));
    // Both runs share these arguments and differ only in the output folder and the limit, so any
    // difference between their logs comes from the limit.
    const QStringList args{"--target", d + "/tar", "--keywords", d + "/kw.txt"};
    const Result full = runCli(args + QStringList{"--out", d + "/full"});
    QVERIFY2(full.exitCode == 0, full.err.constData());
    // Makes sure that the test has something to cut: a log of more than 20000 bytes is bound to
    // meet the limit of 10000.
    QVERIFY(readBytes(fileKeywordsLog(d + "/full")).size() > 20000);
    const Result cut = runCli(args + QStringList{"--out", d + "/cut"}, limited(RLIMIT_FSIZE, 10000));
    QCOMPARE(cut.exitCode, 1);
    QVERIFY2(hasLine(cut.err, "File too large: '" + fileKeywordsLog(d + "/cut").toUtf8() + "'\n\n"),
             cut.err.constData());
    // The three helpers have the same signature, so their addresses form one list. An empty log
    // would fail the check for a final newline, so every log must keep at least one whole line.
    for (auto log : {&keywordsLog, &fileKeywordsLog, &statsLog}) {
        const QByteArray whole = readBytes((*log)(d + "/full"));
        const QByteArray part = readBytes((*log)(d + "/cut"));
        QVERIFY2(part.endsWith('\n'), part.right(80).constData());
        QVERIFY(whole.startsWith(part));
    }
    // Lines are about 1 KB, so going back to the last complete one loses roughly that much and
    // leaves more than 8000 bytes. A much smaller log would mean that whole lines which still
    // fitted were thrown away.
    const qsizetype kept = readBytes(fileKeywordsLog(d + "/cut")).size();
    QVERIFY2(kept > 8000 && kept < 10000, qPrintable(QString::number(kept)));
#endif
}

// variant tells the test to replace several settings of the named case, which gives a combination
// that needs no expected files: the two programs are compared with each other.
void TestCli::sameLogsAsWorkThread_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("variant");
    QTest::newRow("separate, 2-term, %Diff, keyness ascending") << "keyness_asc_all" << true;
    QTest::newRow("keyword-list mode") << "kwlist" << false;
    QTest::newRow("pooled default") << "default" << false;
}

void TestCli::sameLogsAsWorkThread()
{
    QFETCH(QString, name);
    QFETCH(bool, variant);
    Job job = caseNamed(name);
    if (variant) {
        job.separate = true;
        job.keyness = "Log Likelihood (2-term)";
        job.effect = "%Diff";
        job.threshold = "0.05";
        job.ignoreCase = false;
        job.cutoff = 7;
    }
    QTemporaryDir gui, cli;
    auto t = makeThread(job, gui.path());
    // The spy has to be connected before start(), or an early error would go unnoticed. It records
    // in the emitting thread, so no event loop is needed, and its count is read only after wait()
    // has seen the thread end.
    QSignalSpy errored(t.get(), &WorkThread::errored);
    t->start();
    QVERIFY(t->wait(60000));
    QCOMPARE(errored.count(), 0);
    const Result r = runCli(cliArgs(job, cli.path()));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    for (auto log : {&keywordsLog, &fileKeywordsLog, &statsLog}) {
        const QByteArray a = readBytes((*log)(gui.path()));
        // Two missing logs would read as the same placeholder text and compare equal, so the
        // worker thread's log has to be there first.
        QVERIFY(!a.startsWith("<missing"));
        QCOMPARE(readBytes((*log)(cli.path())), a);
    }
}

void TestCli::outFolderCreatedAndProgress()
{
    QTemporaryDir tmp;
    // Neither new nor nested exists, so the program has to create more than one level.
    const QString out = tmp.path() + "/new/nested";
    const Job job = caseNamed("default");
    const Result r = runCli(cliArgs(job, out));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(QFile::exists(keywordsLog(out)));
    QVERIFY(QFile::exists(fileKeywordsLog(out)));
    QVERIFY(QFile::exists(statsLog(out)));
    // Not a terminal: plain lines; files expected = 2 x 3 targets + 2 references.
    QVERIFY2(r.err.contains("100% (8 of 8 files)\n"), r.err.constData());
    // Standard error is a pipe here; a carriage return would mean that the progress line is being
    // redrawn in place as on a terminal.
    QVERIFY(!r.err.contains('\r'));
}

void TestCli::help()
{
    const Result r = runCli({"--help"});
    // Help is asked for without any files and must not end as a usage error; the text goes to
    // standard output, not to standard error.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("Usage: velmora-cli --target PATH..."));
}

void TestCli::version()
{
    const Result r = runCli({"--version"});
    QCOMPARE(r.exitCode, 0);
    // VELMORA_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time. The whole output is compared, so nothing else may be printed.
    QCOMPARE(r.out, QByteArray("velmora-cli (Velmora) " VELMORA_VERSION "\n"));
}

// A token definition may start with "-" and so may a file name; both are taken
// as values of the option before them, as a file list takes every word up to
// the next "--" option.
void TestCli::valuesThatLookLikeOptions()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(writeBytes(d + "/-n.txt", "12 -3 x 12\n"));
    QVERIFY(writeBytes(d + "/ref.txt", "1 2 y\n"));
    // Only a relative path can start with a dash, so the test moves into the folder, and the child
    // inherits the current directory.
    QVERIFY(QDir::setCurrent(d));
    // The definition finds 12, -3 and 12 in the target and passes over x. The reference gives 1
    // and 2, so neither target word occurs there. -1 as the cut-off is a third value with a
    // leading dash.
    const Result r = runCli({"--target", "-n.txt", "--reference", "ref.txt", "--token-def", "-?\\d+", "--threshold",
                             "0.0", "--cutoff", "-1", "--out", d + "/out"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The log starts with its first row and no header. 12 occurs twice and -3 once, and 12 must be
    // ranked first.
    QCOMPARE(readBytes(keywordsLog(d + "/out")).split('\n').first().split('\t').first(), QByteArray("12"));
    QVERIFY(readBytes(keywordsLog(d + "/out")).contains("-3\t1\t"));
    QVERIFY(readBytes(statsLog(d + "/out")).contains("-n.txt\t"));
}


void TestCli::robustFigures_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray header = "File\tAllTokens\tKeyTypes\tRarefiedKeyTypes\tNormKeyTokens\tTop3Share\n";
    // a holds cat twice and dog once in 4 tokens, b cat once in 6, c nothing.
    QTest::newRow("default sample: the smallest file")
        << QStringList{}
        << header + "a.txt\t4\t2\t2.0\t750.0\t1.0\n"
                    "b.txt\t6\t1\t0.6666666666666666\t166.66666666666666\t1.0\n"
                    "c.txt\t0\t0\t\t0.0\t\n";
    // a.txt has only 4 tokens and cannot give a sample of 5, so its figure is blank. For b.txt the
    // chance rises to 5/6 = 0.833...; the other columns do not depend on the sample.
    QTest::newRow("sample of 5") << QStringList{"--rarefy-n", "5"}
                                 << header + "a.txt\t4\t2\t\t750.0\t1.0\n"
                                             "b.txt\t6\t1\t0.8333333333333334\t166.66666666666666\t1.0\n"
                                             "c.txt\t0\t0\t\t0.0\t\n";
    // The expected column stays empty because robustFigures() compares this row with a text of its
    // own.
    QTest::newRow("list-format targets: no rarefaction") << QStringList{"--target-format", "list"} << QByteArray();
}

// file_ranking_robust.txt in target-list order, and the summary on stderr.
void TestCli::robustFigures()
{
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, expected);
    QTemporaryDir d;
    const bool list = extra.contains("list");
    // A failed QVERIFY returns from the lambda only: the test is marked as failed but goes on. The
    // file is closed when the lambda ends, so its content is on disk before the program starts.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(d.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    QDir(d.path()).mkdir("t");
    // The rows give the same counts as the plain texts, 4 tokens with cat twice and dog once, and
    // 6 tokens with cat once, so every figure but the rarefied one must agree with the raw rows.
    // There is no empty third file in this format.
    if (list) {
        write("t/a.txt", "1\t2\tcat\n2\t1\tdog\n3\t1\tbird\n");
        write("t/b.txt", "1\t5\tfish\n2\t1\tcat\n");
    } else {
        write("t/a.txt", "cat cat dog bird");
        write("t/b.txt", "cat fish fish fish fish fish");
        write("t/c.txt", "");
    }
    write("kw.txt", "cat dog");
    const Result r = runCli(QStringList{"--target", d.filePath("t"), "--keywords", d.filePath("kw.txt"), "--out",
                                        d.filePath("out"), "--robust"} +
                            extra);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QByteArray robust = readBytes(d.filePath("out/file_ranking_robust.txt"));
    if (list) {
        QCOMPARE(robust, QByteArray("File\tAllTokens\tKeyTypes\tRarefiedKeyTypes\tNormKeyTokens\tTop3Share\n"
                                    "a.txt\t4\t2\t\t750.0\t1.0\nb.txt\t6\t1\t\t166.66666666666666\t1.0\n"));
        // The summary checked below counts c.txt, which the list row does not write.
        return;
    }
    QCOMPARE(robust, expected);
    const QList<QByteArray> lines = r.err.split('\n');
    // Whole lines are compared. c.txt is the one file without tokens and also the one without
    // keywords, as b.txt still has cat.
    QVERIFY2(lines.contains("Keywords: 2 of 2 list words found in the target"), r.err.constData());
    QVERIFY2(lines.contains("1 target files without tokens"), r.err.constData());
    QVERIFY2(lines.contains("1 target files without keywords"), r.err.constData());
}

// A project stands for every option not given; the command line wins where
// it is given; a missing file is named and left out; a later version is refused.
void TestCli::projectGivesTheRest()
{
    QTemporaryDir d;
    auto write = [&](const QString& name, const QByteArray& text) {
        // QFile does not create folders, so the parent folder is made first; t/ comes into being
        // this way.
        QDir().mkpath(QFileInfo(d.filePath(name)).path());
        QFile f(d.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("t/a.txt", "Cat cat dog bird");
    write("t/b.txt", "cat fish fish fish fish fish");
    write("kw.txt", "cat dog Cat");
    // The file paths are relative, and the notice checked below shows them resolved against the
    // folder of the project file. The backslash is doubled for JSON, so the definition read from
    // it is [\p{L}]+. The settings hold a sample size but no switch for the robust figures.
    const QByteArray project = R"json({
  "format": "velmora-project", "version": 1, "mode": "keyword-list",
  "target": {"format": "raw", "files": ["t/a.txt", "t/b.txt", "t/gone.txt"]},
  "reference": {"format": "raw", "files": []},
  "keywords": {"files": ["kw.txt"]},
  "settings": {"keyness": "Log Likelihood (2-term)", "threshold": "0.01", "effect": "Log Ratio",
               "cutoff": 5, "norm": 100, "ignoreCase": false, "tokenDefinition": "[\\p{L}]+",
               "separate": false, "sort": "freq", "descending": false, "rarefactionSize": 5}
})json";
    write("study.velmora", project);

    const Result fromProject = runCli({"--project", d.filePath("study.velmora"), "--out", d.filePath("p"), "--robust"});
    QVERIFY2(fromProject.exitCode == 0, fromProject.err.constData());
    QVERIFY2(fromProject.err.contains("the project's file " + d.filePath("t/gone.txt").toUtf8() + " is missing"),
             fromProject.err.constData());
    // The project's settings spelled out as options. --token-def is left out, so the default has
    // to split these texts as the project's definition does, and t/gone.txt is left out because
    // the project run drops it.
    const Result explicitly = runCli({"--target",
                                      d.filePath("t/a.txt"),
                                      d.filePath("t/b.txt"),
                                      "--keywords",
                                      d.filePath("kw.txt"),
                                      "--keyness",
                                      "Log Likelihood (2-term)",
                                      "--threshold",
                                      "0.01",
                                      "--effect",
                                      "Log Ratio",
                                      "--cutoff",
                                      "5",
                                      "--norm",
                                      "100",
                                      "--case-sensitive",
                                      "--sort",
                                      "freq",
                                      "--ascending",
                                      "--out",
                                      d.filePath("e"),
                                      "--robust",
                                      "--rarefy-n",
                                      "5"});
    QVERIFY2(explicitly.exitCode == 0, explicitly.err.constData());
    // Equal logs in p and e show that the settings from the project were applied. In the
    // statistics line checked afterwards, Cat, cat and dog are 3 of 4 tokens, and 3/4 of the norm
    // 100 is 75.0.
    for (const char* log :
         {"logger_keywords.txt", "logger_file_keywords.txt", "logger_stats.txt", "file_ranking_robust.txt"})
        QCOMPARE(readBytes(d.filePath("p/") + log), readBytes(d.filePath("e/") + log));
    // Case kept: "Cat" and "cat" are two keywords of a.txt, norm 100.
    QCOMPARE(readBytes(d.filePath("p/logger_stats.txt")).split('\n').value(1),
             QByteArray("a.txt\t3\t3\t75.0\t75.0\t4\t4"));

    // The command line wins: the reference mode, the case folded.
    write("r.txt", "fish bird the the the");
    // --reference replaces the project's keyword list as well as its empty reference list,
    // although --keywords and --reference together on one command line are refused.
    const Result overridden = runCli({"--project", d.filePath("study.velmora"), "--reference", d.filePath("r.txt"),
                                      "--threshold", "0.0", "--out", d.filePath("o")});
    QVERIFY2(overridden.exitCode == 0, overridden.err.constData());
    QVERIFY2(overridden.err.contains("Keywords: "), overridden.err.constData());
    // Only the keyword-list summary speaks of list words, so their absence shows that the run used
    // the reference mode.
    QVERIFY2(!overridden.err.contains("list words"), overridden.err.constData());

    // replace() changes the byte array in place, so it works on a copy of the constant text. Only
    // the version differs, which leaves it as the one reason to refuse the file.
    write("later.velmora", QByteArray(project).replace("\"version\": 1", "\"version\": 2"));
    const Result later = runCli({"--project", d.filePath("later.velmora"), "--out", d.filePath("l")});
    QCOMPARE(later.exitCode, 2);
    QVERIFY2(later.err.contains("saved by a later version of Velmora"), later.err.constData());
}

// The tests need no window, so a QCoreApplication is enough and no display is required. The
// generated .moc is included below because the Q_OBJECT class is defined in this source file;
// without it the class would have no meta-object code to link.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
