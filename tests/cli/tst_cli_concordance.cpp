// velmora-cli concordance: its lines on a small fixture, and its usage errors.

#include "engine/results/Concordance.h"

#include <QProcess>
#include <QtTest>

namespace {

struct Result
{
    // Stays -1 after a crash or a timeout, a value that no row expects, so neither can pass for a
    // normal exit.
    int exitCode = -1;
    QByteArray out, err;
};

// Puts the sub-command in front, so rows list only its own options. Output is read after the
// process has ended and is therefore complete; a run over 60 seconds is killed and waited for.
Result runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_CLI_PATH), QStringList{"concordance"} + args);
    Result r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// An empty name gives the fixture folder itself, with a slash at the end.
QString fixture(const char* name)
{
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/concordance/") + name;
}

} // namespace

class TestCliConcordance : public QObject
{
    Q_OBJECT

private slots:
    // A line holds the path, the word's offset counted from 0, the left context, the word as
    // spelled in the text, and the right context. "The " is 4 characters long, so cat in a.txt
    // starts at 4.
    void lines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a = fixture("a.txt").toUtf8(), b = fixture("b.txt").toUtf8();
        // A folder gives its files in natural order; the word is lower-cased
        // like the texts; line breaks and tabs in a context show as a space.
        QTest::newRow("folder, case folded") << QStringList{"--target", fixture(""), "--word", "CAT", "--context", "2"}
                                             << a + "\t4\tThe \tcat\t sat. A\n" + a + "\t15\tsat. A \tCat\t!\n" + b +
                                                    "\t13\tand the \tcat\t\n";
        // b.txt is given first but a.txt is printed first, so files named one by one are sorted
        // too. The lower-case cat at offset 4 is no hit here. cats opens its file, which leaves
        // the left context empty.
        QTest::newRow("case-sensitive, two words")
            << QStringList{"--target", fixture("b.txt"), fixture("a.txt"), "--word", "Cat", "cats",
                           "--case-sensitive", "--context", "1"}
            << a + "\t15\tA \tCat\t!\n" + b + "\t0\t\tcats\t and\n";
        // The context ends with the next token, the group's span: "s" of "sat".
        // The right context ends with the next token: the group's span, "s" of "sat".
        QTest::newRow("capture group")
            << QStringList{"--target", fixture("a.txt"), "--word", "c", "--token-def", "(\\p{L})\\p{L}*", "--context",
                           "1"}
            << a + "\t4\tThe \tc\tat s\n" + a + "\t15\tA \tC\tat!\n";
        // Finding nothing is no error: the output is empty and the exit code still 0.
        QTest::newRow("no hit") << QStringList{"--target", fixture("a.txt"), "--word", "dog"} << QByteArray();
    }

    void lines()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, expected);
        const Result r = runCli(args);
        // Standard error is compared first, so a failing run shows its message in the report. It
        // must be empty, without progress or notices.
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
    }

    // 2 stands for a command line that is refused, 1 for a file that cannot be read during the
    // run.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString a = fixture("a.txt");
        QTest::newRow("list format") << QStringList{"--target", a, "--word", "cat", "--target-format", "list"} << 2
                                     << QString(velmora::kNoRunningText);
        // 0 and 51 lie just outside the accepted range on either side.
        QTest::newRow("context 0") << QStringList{"--target", a, "--word", "cat", "--context", "0"} << 2
                                   << "--context needs a whole number from 1 to 50";
        QTest::newRow("context 51") << QStringList{"--target", a, "--word", "cat", "--context", "51"} << 2
                                    << "--context needs a whole number from 1 to 50";
        QTest::newRow("no word") << QStringList{"--target", a} << 2 << "--word is required";
        QTest::newRow("no target") << QStringList{"--word", "cat"} << 2 << "--target is required";
        QTest::newRow("bad definition") << QStringList{"--target", a, "--word", "cat", "--token-def", "["} << 2
                                        << "The token defintion is not valid regex.";
        QTest::newRow("missing file") << QStringList{"--target", a, fixture("gone.txt"), "--word", "cat"} << 1
                                      << "Unable to read file: " + fixture("gone.txt");
    }

    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result r = runCli(args);
        QCOMPARE(r.exitCode, exitCode);
        // A part of the message is enough, so surrounding text may change without breaking the
        // rows.
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliConcordance)
#include "tst_cli_concordance.moc"
