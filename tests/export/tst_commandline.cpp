// The velmora-cli command that repeats a run: quoting and list files.

#include "export/CommandLine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;

namespace {

const QStringList kHardArguments = {
    "plain",     "with space", "it's", "say \"hi\"",    "$HOME and `date` and $(id)", "back\\slash", "line\nbreak",
    "*.txt",     "ünïcødé",    "",     "-leading-dash", "semi;colon & pipe | <>",     "'",           "''",
    "tab\there", "!bang"};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // A POSIX shell reads each quoted argument back unchanged.
    void posixShellReadsItBack()
    {
        QString script = QStringLiteral("printf '%s\\0'");
        for (const QString& a : kHardArguments)
            script += ' ' + QString::fromStdString(quoteArgument(a.toStdString(), Shell::Posix));
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
        QList<QByteArray> got = sh.readAllStandardOutput().split('\0');
        QCOMPARE(got.takeLast(), QByteArray());
        QStringList args;
        for (const QByteArray& g : got)
            args << QString::fromUtf8(g);
        QCOMPARE(args, kHardArguments);
    }

    void quoting_data()
    {
        QTest::addColumn<int>("shell");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("quoted");
        const int posix = int(Shell::Posix), ps = int(Shell::PowerShell);
        QTest::newRow("posix bare path") << posix << "/data/a-1.txt"
                                         << "/data/a-1.txt";
        QTest::newRow("posix space") << posix << "/my data/a.txt"
                                     << "'/my data/a.txt'";
        QTest::newRow("posix quote") << posix << "it's"
                                     << "'it'\\''s'";
        QTest::newRow("posix empty") << posix << ""
                                     << "''";
        QTest::newRow("posix non-ASCII") << posix << "é"
                                         << "'é'";
        QTest::newRow("powershell bare") << ps << "C:\\data\\a.txt"
                                         << "C:\\data\\a.txt";
        QTest::newRow("powershell space") << ps << "C:\\my data\\a.txt"
                                          << "'C:\\my data\\a.txt'";
        QTest::newRow("powershell quote doubled") << ps << "it's"
                                                  << "'it''s'";
        QTest::newRow("powershell typographic quotes doubled") << ps << "a\u2018b\u2019c"
                                                               << "'a\u2018\u2018b\u2019\u2019c'";
        QTest::newRow("powershell dollar") << ps << "$env:HOME"
                                           << "'$env:HOME'";
        QTest::newRow("powershell leading dash") << ps << "-1"
                                                 << "'-1'";
        QTest::newRow("powershell comma") << ps << "a,b"
                                          << "'a,b'";
        QTest::newRow("powershell backtick") << ps << "a`b"
                                             << "'a`b'";
    }
    void quoting()
    {
        QFETCH(int, shell);
        QFETCH(QString, arg);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdString(quoteArgument(arg.toStdString(), Shell(shell))), quoted);
    }

    // Every setting is on the line, defaults too; the mode decides between
    // the reference and the keyword lists.
    void optionsOfAJob_data()
    {
        QTest::addColumn<bool>("keywordMode");
        QTest::newRow("reference mode") << false;
        QTest::newRow("keyword-list mode") << true;
    }
    void optionsOfAJob()
    {
        QFETCH(bool, keywordMode);
        AnalysisJob job;
        job.tabIndex = keywordMode ? 1 : 0;
        job.tarFilenames = {"/t/a.txt", "/t/b c.txt"};
        job.refFilenames = {"/r/r.txt"};
        job.keywordFilenames = {"/k/k.txt"};
        job.keyness_measure = "Log Likelihood (2-term)";
        job.threshold = "0.01";
        job.effect_measure = "Log Ratio";
        job.cutoff = -1;
        job.normValue = 100;
        job.ignoreCase = false;
        job.tokenDef = "[a-z']+";
        job.useTarCorpusList = true;
        job.useRefCorpusList = true;
        job.useTarFilesSep = true;
        job.sort_section = "keyness";
        job.reverse_order = false;
        const CommandLine c = commandLine(job, Shell::Posix, "/tmp", "stamp");
        QVERIFY(c.listFiles.empty());
        const QString expected =
            QStringLiteral("velmora-cli --target /t/a.txt '/t/b c.txt' %1 --target-format list --reference-format list "
                           "--keyness 'Log Likelihood (2-term)' --threshold 0.01 --effect 'Log Ratio' --cutoff -1 "
                           "--norm 100 --case-sensitive --token-def '[a-z'\\'']+' --separate --sort keyness "
                           "--ascending")
                .arg(keywordMode ? "--keywords /k/k.txt" : "--reference /r/r.txt");
        QCOMPARE(QString::fromStdString(c.command), expected);
    }

    // Past 8,000 characters the lists go into files the command names.
    void longListsGoIntoFiles()
    {
        AnalysisJob job;
        for (int i = 0; i < 200; ++i)
            job.tarFilenames.push_back("/a rather long folder name/for the corpus of this test/file " +
                                       std::to_string(i) + ".txt");
        job.refFilenames = {"/r/r.txt", "/r/it's.txt"};
        CommandLine c = commandLine(job, Shell::Posix, "/data/velmora", "2026-03-01_09-30-00");
        QVERIFY(c.command.size() <= kMaxCommandLength);
        QCOMPARE(c.listFiles.size(), std::size_t(2));
        QCOMPARE(c.listFiles[0].first, std::string("/data/velmora/velmora-target-2026-03-01_09-30-00.txt"));
        QCOMPARE(c.listFiles[1].first, std::string("/data/velmora/velmora-reference-2026-03-01_09-30-00.txt"));
        QCOMPARE(listFilePaths(c.listFiles[0].second), job.tarFilenames);
        QCOMPARE(listFilePaths(c.listFiles[1].second), job.refFilenames);
        QVERIFY(c.command.find("--target-from /data/velmora/velmora-target-2026-03-01_09-30-00.txt") !=
                std::string::npos);
        QVERIFY(c.command.find("--reference-from") != std::string::npos);
        QVERIFY(c.command.find("--target ") == std::string::npos);

        // Just under the limit the lists stay on the line.
        job.tarFilenames.resize(20);
        c = commandLine(job, Shell::Posix, "/data/velmora", "x");
        QVERIFY(c.listFiles.empty());

        QTemporaryDir dir;
        job.tarFilenames.resize(200, "/" + std::string(60, 'x') + ".txt");
        c = commandLine(job, Shell::Posix, dir.path().toStdString(), "s");
        QCOMPARE(c.listFiles.size(), std::size_t(2));
        writeListFiles(c);
        QFile f(QString::fromStdString(c.listFiles[0].first));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toStdString(), c.listFiles[0].second);
    }

    void listFileText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("lines") << QByteArray("/a.txt\n/b c.txt\n") << QStringList{"/a.txt", "/b c.txt"};
        QTest::newRow("no final line break") << QByteArray("/a.txt\n/b.txt") << QStringList{"/a.txt", "/b.txt"};
        QTest::newRow("CRLF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF/a.txt\r\n/b.txt\r\n") << QStringList{"/a.txt", "/b.txt"};
        QTest::newRow("empty lines dropped")
            << QByteArray("\n/a.txt\n\n\n/b.txt\n\n") << QStringList{"/a.txt", "/b.txt"};
        QTest::newRow("spaces kept") << QByteArray(" /a.txt \n") << QStringList{" /a.txt "};
        QTest::newRow("non-ASCII") << QByteArray("/ünï.txt\n") << QStringList{"/ünï.txt"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void listFileText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, paths);
        QStringList got;
        for (const std::string& p : listFilePaths(text.toStdString()))
            got << QString::fromStdString(p);
        QCOMPARE(got, paths);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
