// The velmora-cli command that repeats a run: quoting and list files.

#include "export/CommandLine.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace velmora;

namespace {

// No entry holds a zero byte, since that is what separates the arguments when the shell prints
// them back.
const QStringList kHardArguments = {
    "plain",     "with space", "it's", "say \"hi\"",    "$HOME and `date` and $(id)", "back\\slash", "line\nbreak",
    "*.txt",     "ünïcødé",    "",     "-leading-dash", "semi;colon & pipe | <>",     "'",           "''",
    "tab\there", "!bang"};

// The arguments a POSIX shell makes of a command.
QStringList shellWords(const std::string& command)
{
    // The command's words, its program name included, become arguments of printf, which repeats
    // its format for each and ends it with a zero byte. The program itself is not run.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + QString::fromStdString(command)});
    if (!sh.waitForFinished(10000) || sh.exitCode() != 0)
        return {QStringLiteral("(sh failed)")};
    QList<QByteArray> got = sh.readAllStandardOutput().split('\0');
    // The output ends in a zero byte, so split leaves an empty piece behind the last word:
    // "a\0b\0" gives a, b and an empty one. Empty arguments before it are kept.
    got.removeLast();
    QStringList out;
    for (const QByteArray& g : got)
        out << QString::fromUtf8(g);
    return out;
}

// A command line split by the C runtime's rules (as CommandLineToArgvW):
// space and tab separate outside quotes; 2n backslashes and a quote are n
// backslashes and a quote that opens or closes, 2n+1 and a quote n and a
// literal quote; other backslashes are literal.
QStringList windowsWords(const QString& line)
{
    QStringList out;
    QString word;
    // inWord is kept apart from word so that a pair of quotes with nothing inside still counts as
    // an argument, an empty one.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == '\\')
                ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                word += QString(n / 2, '\\');
                // An odd run makes the quote literal and takes it here: three backslashes and a
                // quote give one backslash and a quote. After an even run the quote is left for
                // the next pass, which treats it as unescaped.
                if (n % 2) {
                    word += '"';
                    ++i;
                }
            } else {
                word += QString(n, '\\');
            }
        } else if (c == '"') {
            // Inside quotes a doubled quote stands for one and the string stays open, so "a""b"
            // gives a"b.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord)
        out << word;
    return out;
}

// PowerShell takes U+2018 to U+201B for the ASCII single quote, so any of them can open or close a
// string.
bool isPsSingleQuote(QChar c)
{
    return c == '\'' || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}

// The words of a PowerShell command in argument mode: single-quoted strings
// are literal, a doubled single quote (or typographic one) standing for one.
// A bare word must hold nothing PowerShell would interpret, and must not
// start with a digit, a dot or a single dash (a number or an operator).
std::optional<QList<std::pair<QString, bool>>> psWords(const QString& command)
{
    QList<std::pair<QString, bool>> out; // (text, was quoted)
    for (qsizetype i = 0; i < command.size();) {
        if (command[i] == ' ') {
            ++i;
            continue;
        }
        QString word;
        if (isPsSingleQuote(command[i])) {
            for (++i;; ++i) {
                if (i >= command.size())
                    return std::nullopt;
                if (isPsSingleQuote(command[i])) {
                    if (i + 1 < command.size() && isPsSingleQuote(command[i + 1])) {
                        // A pair may mix the ASCII quote with a typographic one; the second of the
                        // two is kept. 'it''s' gives it's.
                        word += command[i + 1];
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += command[i];
            }
            // Added even when empty, so '' stays an argument. Text right behind the closing quote
            // would begin a new word here.
            out.append({word, true});
            continue;
        }
        while (i < command.size() && command[i] != ' ')
            word += command[i++];
        // Lets through the call operator, names with one or two dashes, and words that begin with
        // a letter: C:\data\a.txt passes, while 0.05, -1 and a,b must come quoted.
        static const QRegularExpression bare(
            QStringLiteral("^(&|--?[A-Za-z][A-Za-z-]*|[A-Za-z][A-Za-z0-9_./:\\\\-]*)$"));
        if (!bare.match(word).hasMatch())
            return std::nullopt;
        out.append({word, false});
    }
    return out;
}

// What the program receives from a PowerShell command: its arguments as
// PowerShell 5.1 to 7.2 pass them (legacy: wrapped in double quotes when they
// hold white space, quotes inside not escaped, empty ones dropped) or as 7.3
// and later do (standard: quoted by the C runtime's rules), or the one
// argument string of Start-Process as it is.
QStringList powerShellArgv(const std::string& command, bool legacy)
{
    const auto words = psWords(QString::fromStdString(command));
    if (!words || words->isEmpty())
        return {QStringLiteral("(not a PowerShell command)")};
    const auto& w = *words;
    // The fifth word is one string holding the whole argument line, already quoted for the C
    // runtime, so it is split as it stands and legacy plays no part.
    if (w.size() == 7 && w[0].first == "Start-Process" && w[1].first == "-FilePath" && w[3].first == "-ArgumentList" &&
        w[5].first == "-NoNewWindow" && w[6].first == "-Wait")
        return QStringList{w[2].first} + windowsWords(w[4].first);
    // Comparing the flag too refuses a quoted '&', which would be a plain string and not the call
    // operator.
    if (w[0] != std::pair<QString, bool>{QStringLiteral("&"), false} || w.size() < 2)
        return {QStringLiteral("(no call operator)")};
    // The arguments are joined into one line and split again, as happens when Windows starts a
    // program; the program name bypasses that.
    QString line;
    for (qsizetype i = 2; i < w.size(); ++i) {
        const QString& a = w[i].first;
        if (legacy) {
            if (a.isEmpty())
                continue;
            bool space = false;
            for (QChar c : a)
                space = space || c.isSpace();
            // Nothing inside is escaped, so this form loses text: a lone double quote opens a
            // string and vanishes, and in a wrapped argument two trailing backslashes and the
            // added quote come back as one backslash.
            line += ' ' + (space ? '"' + a + '"' : a);
        } else if (!a.isEmpty() && !a.contains(QRegularExpression(QStringLiteral("[\\s\"]")))) {
            line += ' ' + a;
        } else {
            // An empty argument comes here too and becomes "".
            QString q = QStringLiteral("\"");
            // Backslashes are held back until the next character is known. Before a quote they are
            // doubled and one more is added to escape it, so \" becomes \\\"; before anything else
            // they go out unchanged.
            qsizetype backslashes = 0;
            for (QChar c : a) {
                if (c == '\\') {
                    ++backslashes;
                    continue;
                }
                q += QString(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
                backslashes = 0;
                q += c;
            }
            // Doubled because the closing quote follows: two trailing backslashes become four and
            // are read back as two.
            line += ' ' + q + QString(2 * backslashes, '\\') + '"';
        }
    }
    return QStringList{w[1].first} + windowsWords(line);
}

} // namespace

// Tests the command line by reading it back, with a real sh for POSIX and the parsers above for
// PowerShell, and by fixed texts where the exact form counts. Qt runs a slot once per row of the
// slot of the same name ending in _data, so both names must change together.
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
        // Shows that the output ended in a zero byte and takes off the empty piece split leaves,
        // which would count as one argument too many.
        QCOMPARE(got.takeLast(), QByteArray());
        QStringList args;
        for (const QByteArray& g : got)
            args << QString::fromUtf8(g);
        QCOMPARE(args, kHardArguments);
    }

    // velmora-cli receives from the PowerShell command the arguments a POSIX
    // shell makes of the POSIX one, whichever way PowerShell passes them on.
    void powerShellPassesTheSameArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<bool>("startProcess");
        // def holds a single quote, so the rows using it also need that quote doubled. The last
        // column tells whether the command must take the Start-Process form, which a double quote,
        // an empty value or trailing backslashes in a value with a blank call for.
        const QString cli = QStringLiteral("velmora-cli"), def = QStringLiteral("[\\p{L}']+");
        QTest::newRow("plain path") << cli << "C:\\data\\a.txt"
                                    << "0.05" << def << false;
        QTest::newRow("spaces") << cli << "C:\\my data\\a b.txt"
                                << "0.05" << def << false;
        QTest::newRow("program with spaces") << "C:\\Program Files\\Velmora\\velmora-cli.exe"
                                             << "C:\\a.txt"
                                             << "0.05" << def << false;
        QTest::newRow("single quotes") << cli << "C:\\it's\\l\u2019\u00e9t\u00e9 \u2018x\u201b.txt"
                                       << "0.05" << def << false;
        QTest::newRow("dollar and backtick") << cli << "C:\\$HOME `date` $(id) @a;b|c&d.txt"
                                             << "0.05" << def << false;
        QTest::newRow("non-ASCII")
            << cli << "C:\\\u00fcn\u00efc\u00f8d\u00e9\\\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.txt"
            << "0.05" << def << false;
        QTest::newRow("leading dash") << cli << "-a.txt"
                                      << "-1" << def << false;
        QTest::newRow("en dash and digits") << cli << "\u2013a.txt"
                                            << "1e5" << def << false;
        // A line break counts as white space, so both ways of passing wrap the value in double
        // quotes and it arrives whole.
        QTest::newRow("line break") << cli << "C:\\a.txt"
                                    << "0.05"
                                    << "a\nb" << false;
        QTest::newRow("double quote") << cli << "C:\\my data\\a.txt"
                                      << "0.05"
                                      << "[\\p{L}\"]+" << true;
        QTest::newRow("double quote, pipe and percent") << cli << "C:\\a.txt"
                                                        << "0.05"
                                                        << "\"[^\"]*\"|%PATH%|\\w+" << true;
        // With a blank inside, the legacy form would wrap this value and read its two trailing
        // backslashes back as one.
        QTest::newRow("trailing backslash") << cli << "C:\\a.txt"
                                            << "0.05"
                                            << "[a b\\\\]+\\\\" << true;
        // The legacy form would drop the empty threshold, and the arguments after it would move up
        // one place.
        QTest::newRow("empty value") << "C:\\Program Files\\velmora-cli.exe"
                                     << "C:\\a b.txt"
                                     << "" << def << true;
    }
    void powerShellPassesTheSameArguments()
    {
        QFETCH(QString, program);
        QFETCH(QString, target);
        QFETCH(QString, threshold);
        QFETCH(QString, tokenDef);
        QFETCH(bool, startProcess);
        AnalysisJob job;
        job.tarFilenames = {target.toStdString(), "C:\\b.txt"};
        job.refFilenames = {"C:\\r\\r.txt"};
        job.threshold = threshold.toStdString();
        job.tokenDef = tokenDef.toStdString();
        const std::string ps = commandLine(job, Shell::PowerShell, "C:\\tmp", "s", program.toStdString()).command;
        // What sh makes of the POSIX form is the expectation, so the test holds the two quotings
        // to each other and not to a written list.
        const QStringList expected =
            shellWords(commandLine(job, Shell::Posix, "/tmp", "s", program.toStdString()).command);
        // Without this a failed sh would leave a marker as the expectation; it also shows that the
        // path came through the shell unchanged.
        QVERIFY(expected.contains(target));
        QCOMPARE(QString::fromStdString(ps).startsWith("Start-Process "), startProcess);
        QCOMPARE(powerShellArgv(ps, true), expected);
        QCOMPARE(powerShellArgv(ps, false), expected);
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
        // sh has no escape inside single quotes, so the string closes, an escaped quote follows
        // and a new string opens: 'it', \' and 's' joined.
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
        // Each typographic quote is paired with itself, so whichever of the two is kept, the
        // character survives.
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
        // Both lists are filled in both modes, so the expected text also shows that the list of
        // the other mode stays out.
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
        // A path takes some 70 characters with its quotes and blank, so 200 come to about 14,000,
        // well past the limit.
        for (int i = 0; i < 200; ++i)
            job.tarFilenames.push_back("/a rather long folder name/for the corpus of this test/file " +
                                       std::to_string(i) + ".txt");
        job.refFilenames = {"/r/r.txt", "/r/it's.txt"};
        CommandLine c = commandLine(job, Shell::Posix, "/data/velmora", "2026-03-01_09-30-00");
        QVERIFY(c.command.size() <= kMaxCommandLength);
        // The two short reference paths move into a file as well, not just the long target list.
        QCOMPARE(c.listFiles.size(), std::size_t(2));
        QCOMPARE(c.listFiles[0].first, std::string("/data/velmora/velmora-target-2026-03-01_09-30-00.txt"));
        QCOMPARE(c.listFiles[1].first, std::string("/data/velmora/velmora-reference-2026-03-01_09-30-00.txt"));
        // Reading the text back must give the job's paths in order, with their blanks and the
        // quote in it's.txt.
        QCOMPARE(listFilePaths(c.listFiles[0].second), job.tarFilenames);
        QCOMPARE(listFilePaths(c.listFiles[1].second), job.refFilenames);
        QVERIFY(c.command.find("--target-from /data/velmora/velmora-target-2026-03-01_09-30-00.txt") !=
                std::string::npos);
        QVERIFY(c.command.find("--reference-from") != std::string::npos);
        // The blank after --target matters: without it the search would also find --target-from.
        QVERIFY(c.command.find("--target ") == std::string::npos);

        // Just under the limit the lists stay on the line.
        job.tarFilenames.resize(20);
        c = commandLine(job, Shell::Posix, "/data/velmora", "x");
        QVERIFY(c.listFiles.empty());

        QTemporaryDir dir;
        // Keeps the first 20 paths and adds 180 copies of one 65-character path, which brings the
        // line past the limit again.
        job.tarFilenames.resize(200, "/" + std::string(60, 'x') + ".txt");
        c = commandLine(job, Shell::Posix, dir.path().toStdString(), "s");
        QCOMPARE(c.listFiles.size(), std::size_t(2));
        // commandLine returns names and texts; writing them is a separate step, here into a folder
        // that is removed when dir goes.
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
        // The mark must not become part of the first path, nor the carriage return part of either.
        QTest::newRow("CRLF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF/a.txt\r\n/b.txt\r\n") << QStringList{"/a.txt", "/b.txt"};
        QTest::newRow("empty lines dropped")
            << QByteArray("\n/a.txt\n\n\n/b.txt\n\n") << QStringList{"/a.txt", "/b.txt"};
        // A file name may begin or end with a blank, so lines are not trimmed.
        QTest::newRow("spaces kept") << QByteArray(" /a.txt \n") << QStringList{" /a.txt "};
        QTest::newRow("non-ASCII") << QByteArray("/ünï.txt\n") << QStringList{"/ünï.txt"};
        // Gives no path at all, not one empty path.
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
