// velmora-cli --export and the list files of --target-from, --reference-from
// and --keywords-from.

#include "CliProcess.h"
#include "export/Export.h"
#include "export/XlsxReader.h"

#include "support/JsonSchema.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using velmora::test::readAll;
using velmora::test::write;

// Runs velmora-cli on small fixture corpora and checks what comes back: the exit code, the error
// text and the files in the output folder. Exported files are read back through loadResultsJson,
// readXlsx or as raw bytes and held against the logs of the same run. Refused runs must also leave
// no statistics log, which shows that they stopped before counting. Each test works in its own
// temporary folder, so the tests can run in any order. A slot ending in _data supplies the rows
// for the slot of the same name, which then runs once per row.
QString fixture(const char* rel)
{
    return QStringLiteral(VELMORA_SOURCE_ROOT "/tests/app/data/run/") + rel;
}

// Compared byte for byte by listFilesGiveTheSameRun, which looks for each name in both output
// folders.
const QStringList kLogs = {"logger_keywords.txt", "logger_file_keywords.txt", "logger_stats.txt"};

} // namespace

class TestCliExport : public QObject
{
    Q_OBJECT

private slots:
    // Every form beside the logs; the JSON holds what the logs hold.
    void exportsBesideTheLogs()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the run has to create it; the space checks that the
        // path is taken as one argument.
        const QString out = dir.filePath("out dir");
        // json is asked for twice on purpose: a repeated form must be accepted. --dispersion and
        // --robust bring two tables that exportCutShortChangesNothing, which gives neither, does
        // not expect.
        const Result r = runCli({"--target", fixture("target"), "--reference", fixture("reference"), "--export", "xlsx",
                                 "--export", "csv", "--export", "json", "--export", "json", "--dispersion", "--robust",
                                 "--threshold", "0.05", "--out", out});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // xlsx and json are one file each, while csv is one file per table.
        QStringList expected = {"results.xlsx", "results.json"};
        for (const char* t : {"ranking", "file-keywords", "keywords", "ranking-details", "dispersion", "settings"})
            expected << QStringLiteral("results-%1.csv").arg(t);
        for (const QString& name : expected)
            QVERIFY2(QFile::exists(QDir(out).filePath(name)), qPrintable(name));

        VELMORA_VERIFY_SCHEMA("results.schema.json", readAll(QDir(out).filePath("results.json")));
        QString xlsxError;
        const QJsonArray sheets = velmora::test::readXlsx(QDir(out).filePath("results.xlsx"), &xlsxError).array();
        QVERIFY2(xlsxError.isEmpty(), qPrintable(xlsxError));
        // One sheet for each of the six tables that the CSV form writes as files.
        QCOMPARE(sheets.size(), 6);
        const velmora::ResultSet set = velmora::loadResultsJson(QDir(out).filePath("results.json").toStdString());
        const QList<QByteArray> keywordLines = readAll(QDir(out).filePath("logger_keywords.txt")).split('\n');
        // Each log line ends with a line feed, so split leaves one empty piece at the end:
        // "a\nb\n" gives three pieces for two keywords.
        QCOMPARE(qsizetype(set.record->keywords.size()), keywordLines.size() - 1);
        QVERIFY(!set.record->keywords.empty());
        // Also holds the order: keyword i of the JSON must stand on line i of the log. The tab
        // after it stops "cat" from passing for "cats".
        for (std::size_t i = 0; i < set.record->keywords.size(); ++i)
            QVERIFY(keywordLines[qsizetype(i)].startsWith(QByteArray::fromStdString(set.record->keywords[i].keyword) +
                                                          '\t'));
        QCOMPARE(set.record->ranking.size(), std::size_t(3));
        QCOMPARE(set.record->fileKeywords.size(), std::size_t(3));
        QVERIFY(set.rankingDetails.has_value());
        QVERIFY(set.dispersion.has_value());
        // One dispersion entry per keyword; a keyword skipped there would show as a smaller size.
        QCOMPARE(set.dispersion->size(), set.record->keywords.size());
        QCOMPARE(set.record->job.loggerStatsFile, QDir(out).filePath("logger_stats.txt").toStdString());
    }

    // The check before counting covers every file the export will write: a
    // CSV table that cannot be written stops the run before anything else.
    void everyExportFileChecked()
    {
        QTemporaryDir dir;
        // A folder in the place of the CSV file makes it unwritable for root too, which a
        // read-only file would not.
        QVERIFY(QDir(dir.path()).mkdir("results-dispersion.csv"));
        const Result r = runCli({"--target", fixture("target"), "--reference", fixture("reference"), "--export", "csv",
                                 "--dispersion", "--out", dir.path()});
        // Exit code 2 stands for a run refused before its work, 1 for one that failed on the way,
        // as in exportCutShortChangesNothing.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("cannot write " + dir.filePath("results-dispersion.csv").toUtf8()), r.err.constData());
        QVERIFY(!QFile::exists(dir.filePath("logger_stats.txt")));
        // The ranking table could have been written, so its absence shows that the tables are
        // checked together and not one by one while writing.
        QVERIFY(!QFile::exists(dir.filePath("results-ranking.csv")));
    }

    // File names a spreadsheet would run as formulas: an apostrophe in front
    // in CSV unless --csv-verbatim; JSON keeps them as they are. Paths given
    // relative to the working folder are written in full.
    void formulaNamesAndFullPaths_data()
    {
        QTest::addColumn<bool>("verbatim");
        QTest::newRow("default") << false;
        QTest::newRow("--csv-verbatim") << true;
    }
    void formulaNamesAndFullPaths()
    {
#ifdef _WIN32
        QSKIP("file names with = and @ and a working folder set in the child: POSIX only");
#else
        QFETCH(bool, verbatim);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("corpus"));
        // c.txt is the control: it begins with no formula character and must stay bare in both
        // rows.
        const QStringList names = {"=cmd.txt", "@b.txt", "c.txt"};
        const QStringList sources = {"a.txt", "b.txt", "c.txt"};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(QFile::copy(fixture(("target/" + sources[i]).toUtf8().constData()),
                                dir.filePath("corpus/" + names[i])));
        // "corpus" and "out" are relative, so they only resolve if the child really starts in the
        // temporary folder.
        QStringList args = {"--target", "corpus", "--reference", fixture("reference"), "--export", "csv", "--export",
                            "json",     "--out",  "out"};
        if (verbatim)
            args << "--csv-verbatim";
        // Encoded here, in the parent, so that the callback has nothing left to do but chdir and
        // _exit.
        const QByteArray cwd = QFile::encodeName(dir.path());
        const Result r = runCli(args, [cwd] {
            // Without this exit the program would go on in the wrong folder. Code 99 then shows up
            // in the check for 0 below, and _exit skips the exit handlers copied from the test
            // process.
            if (::chdir(cwd.constData()) != 0)
                ::_exit(99);
        });
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QByteArray csv = readAll(dir.filePath("out/results-ranking.csv"));
        const QByteArray prefix = verbatim ? "" : "'";
        const QByteArray full = QFile::encodeName(dir.filePath("corpus/"));
        // A row starts after CRLF. By default it reads '=cmd.txt, then the full path, which begins
        // with a slash and so gets no apostrophe. The closing comma pins the end of the path.
        QVERIFY2(csv.contains("\r\n" + prefix + "=cmd.txt," + full + "=cmd.txt,"), csv.constData());
        QVERIFY2(csv.contains("\r\n" + prefix + "@b.txt," + full + "@b.txt,"), csv.constData());
        QVERIFY2(csv.contains("\r\nc.txt," + full + "c.txt,"), csv.constData());

        VELMORA_VERIFY_SCHEMA("results.schema.json", readAll(dir.filePath("out/results.json")));
        const velmora::ResultSet set = velmora::loadResultsJson(dir.filePath("out/results.json").toStdString());
        QStringList paths;
        for (const velmora::RankedRow& row : set.record->ranking)
            paths << QString::fromStdString(row.path);
        // The ranking order depends on the scores, so the paths are sorted first; "=" sorts before
        // "@", and "@" before "c", which is the order of the expected list.
        paths.sort();
        QCOMPARE(paths, (QStringList{dir.filePath("corpus/=cmd.txt"), dir.filePath("corpus/@b.txt"),
                                     dir.filePath("corpus/c.txt")}));
        QCOMPARE(QString::fromStdString(set.record->job.loggerStatsFile), dir.filePath("out/logger_stats.txt"));
#endif
    }

    // A file-size limit (as a full disk) stops the export half-way: the
    // previous export stays whole, no temporary file is left, and the
    // message names the file and why.
    void exportCutShortChangesNothing()
    {
#ifdef _WIN32
        QSKIP("RLIMIT_FSIZE is POSIX");
#else
        QTemporaryDir dir;
        QStringList files;
        // Four tables only, as this run asks for neither --dispersion nor --robust.
        for (const char* t : {"ranking", "file-keywords", "keywords", "settings"})
            files << QStringLiteral("results-%1.csv").arg(t);
        files << "results.json"
              << "results.xlsx";
        // Each old file gets its own text, so a file that was replaced, emptied or swapped with
        // another is noticed below.
        for (const QString& f : files)
            QVERIFY(write(dir.filePath(f), "previous " + f.toUtf8()));
        // The logs fit, results.json (about 3 KB) does not.
        const Result r =
            runCli({"--target", fixture("target"), "--reference", fixture("reference"), "--threshold", "0.05",
                    "--export", "csv", "--export", "json", "--export", "xlsx", "--out", dir.path()},
                   [] {
                       // Soft and hard limit in bytes. It holds for each file by itself, not for
                       // their sum, so small files still get through.
                       const rlimit limit{2000, 2000};
                       ::setrlimit(RLIMIT_FSIZE, &limit);
                       // By default SIGXFSZ ends the process at the first write past the limit.
                       // Ignored, which lasts across exec, the write fails with EFBIG instead and
                       // the program can report it.
                       std::signal(SIGXFSZ, SIG_IGN);
                   });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(dir.filePath("results.json").toUtf8() + ": File too large"), r.err.constData());
        // The CSV files are in this list too: though they are asked for before json, they must not
        // be replaced when a later form fails.
        for (const QString& f : files)
            QCOMPARE(readAll(dir.filePath(f)), "previous " + f.toUtf8());
        // The logs are not part of this all-or-nothing rule: they are written even though the
        // export fails.
        QVERIFY(readAll(dir.filePath("logger_stats.txt")).startsWith("File"));
        // Six old exports and three logs make nine. Hidden files are counted as well, so a
        // temporary file with a leading dot would be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), files.size() + 3);
#endif
    }

    // An unknown form is a usage error: exit code 2, the value quoted in the message, and no log
    // written.
    void badExportForm()
    {
        QTemporaryDir dir;
        const Result r = runCli({"--target", fixture("target"), "--reference", fixture("reference"), "--export", "pdf",
                                 "--out", dir.path()});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("invalid value \"pdf\" for --export"), r.err.constData());
        QVERIFY(!QFile::exists(dir.filePath("logger_stats.txt")));
    }

    void listFilesGiveTheSameRun_data()
    {
        QTest::addColumn<bool>("keywordMode");
        QTest::newRow("reference mode") << false;
        QTest::newRow("keyword-list mode") << true;
    }
    // A list file stands for the paths on the command line: CRLF, a
    // byte-order mark, empty lines, spaces and quotes in paths.
    void listFilesGiveTheSameRun()
    {
        QFETCH(bool, keywordMode);
        QTemporaryDir dir;
        // The quotes go into the list file as they are, without escaping, so the reader must take
        // a line literally.
        const QString corpus = dir.filePath("it's a \"corpus\"");
        QVERIFY(QDir().mkpath(corpus));
        QStringList targets, others;
        for (const char* name : {"target/a.txt", "target/b.txt", "target/c.txt"}) {
            // The "t " and "o " prefixes put a space in each file name and keep the two groups
            // apart in the one folder.
            targets << corpus + "/t " + QFileInfo(name).fileName();
            QVERIFY(QFile::copy(fixture(name), targets.last()));
        }
        const QStringList otherFiles =
            keywordMode ? QStringList{"keywords/animals.txt"} : QStringList{"reference/r1.txt", "reference/r2.txt"};
        for (const QString& name : otherFiles) {
            others << corpus + "/o " + QFileInfo(name).fileName();
            QVERIFY(QFile::copy(fixture(name.toUtf8().constData()), others.last()));
        }
        const QString option = keywordMode ? "--keywords" : "--reference";
        const QStringList settings = {"--threshold", "0.0"}; // every positive keyness: enough lines to compare
        const Result direct = runCli(QStringList{"--target"} + targets + QStringList{option} + others + settings +
                                     QStringList{"--out", dir.filePath("a")});
        QVERIFY2(direct.exitCode == 0, direct.err.constData());

        // Targets get the byte-order mark, CRLF and an empty line at the end. A mark left in place
        // would become part of the first path.
        QVERIFY(write(dir.filePath("targets.txt"), "\xEF\xBB\xBF" + targets.join("\r\n").toUtf8() + "\r\n\r\n"));
        // Plain line feeds and no line end after the last path, which must still count: dropping
        // it would lose r2.txt, or the only keyword list.
        QVERIFY(write(dir.filePath("others.txt"), others.join("\n").toUtf8()));
        // The option name is built from the direct one, so "--keywords" becomes "--keywords-from"
        // and the two runs cannot drift apart.
        const Result fromFiles = runCli(QStringList{"--target-from", dir.filePath("targets.txt"), option + "-from",
                                                    dir.filePath("others.txt"), "--out", dir.filePath("b")} +
                                        settings);
        QVERIFY2(fromFiles.exitCode == 0, fromFiles.err.constData());
        for (const QString& log : kLogs) {
            const QByteArray a = readAll(dir.filePath("a/" + log));
            // At least two lines per log, so that equal but empty logs cannot pass.
            QVERIFY(a.count('\n') > 1);
            QCOMPARE(readAll(dir.filePath("b/" + log)), a);
        }
    }

    // A list file that cannot be read is refused with exit code 2, and the message names the
    // option it was given to.
    void missingListFile()
    {
        QTemporaryDir dir;
        const Result r = runCli(
            {"--target-from", dir.filePath("none.txt"), "--reference", fixture("reference"), "--out", dir.path()});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--target-from: cannot read the list file"), r.err.constData());
    }

    void listFileLineWithNulRefused_data()
    {
        // "LIST" holds the place of the list's path, which is not known until the test has its
        // temporary folder.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("--target-from") << QStringList{"--target-from", "LIST", "--reference", fixture("reference")}
                                       << fixture("target/a.txt");
        QTest::newRow("--reference-from")
            << QStringList{"--target", fixture("target"), "--reference-from", "LIST"} << fixture("reference/r1.txt");
        QTest::newRow("--keywords-from") << QStringList{"--target", fixture("target"), "--keywords-from", "LIST"}
                                         << fixture("keywords/animals.txt");
    }
    // The name before the NUL is a file that exists: it must not be read in
    // the line's place. Lines are counted as they stand (BOM, CRLF, empty).
    void listFileLineWithNulRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString list = dir.filePath("list.txt");
        QVERIFY(write(list, "\xEF\xBB\xBF" + file.toUtf8() + "\r\n\r\n" + file.toUtf8() + QByteArray(1, '\0') +
                                ".old\r\n" + file.toUtf8() + "\n"));
        args.replace(args.indexOf("LIST"), list);
        // The row names are the option names themselves and go into the expected message, so
        // renaming a row breaks the check.
        const QString option = QTest::currentDataTag();
        const Result r = runCli(args + QStringList{"--out", dir.filePath("out")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(option.toUtf8() + ": line 3 of the list file " + list.toUtf8() + " holds a NUL byte"),
                 r.err.constData());
        QVERIFY(!QFile::exists(dir.filePath("out/logger_stats.txt")));
    }
};

// Uses a QCoreApplication, so the tests need no display. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
