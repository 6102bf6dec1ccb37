// velmora-cli beside the analysis: the concordance's lines on a small fixture
// and its usage errors; keyword_dispersion.txt, which leaves the logs as they are.

#include "CliProcess.h"
#include "engine/results/Concordance.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using velmora::test::readAll;

QString fixture(const char* name)
{
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/concordance/") + name;
}

} // namespace

class TestCliResults : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a = fixture("a.txt").toUtf8(), b = fixture("b.txt").toUtf8();
        // A folder gives its files in natural order; the word is lower-cased
        // like the texts; line breaks and tabs in a context show as a space.
        QTest::newRow("folder, case folded")
            << QStringList{"--target", fixture(""), "--word", "CAT", "--context", "2"}
            << a + "\t4\tThe \tcat\t sat. A\n" + a + "\t15\tsat. A \tCat\t!\n" + b + "\t13\tand the \tcat\t\n";
        QTest::newRow("case-sensitive, two words")
            << QStringList{"--target", fixture("b.txt"),   fixture("a.txt"), "--word", "Cat",
                           "cats",     "--case-sensitive", "--context",      "1"}
            << a + "\t15\tA \tCat\t!\n" + b + "\t0\t\tcats\t and\n";
        // The context ends with the next token, the group's span: "s" of "sat".
        // The right context ends with the next token: the group's span, "s" of "sat".
        QTest::newRow("capture group") << QStringList{"--target",    fixture("a.txt"),  "--word",    "c",
                                                      "--token-def", "(\\p{L})\\p{L}*", "--context", "1"}
                                       << a + "\t4\tThe \tc\tat s\n" + a + "\t15\tA \tC\tat!\n";
        QTest::newRow("no hit") << QStringList{"--target", fixture("a.txt"), "--word", "dog"} << QByteArray();
    }

    void lines()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, expected);
        const Result r = runCli(QStringList{"concordance"} + args);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
    }

    // A name or a hit holding a tab or line break stays on its line: those
    // three are written as \t, \r, \n; a backslash is left as it is.
    void escapedFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QByteArray>("shownName");
        QTest::addColumn<QByteArray>("shownHit");
        QTest::newRow("tab in the name") << "a\tb.txt"
                                         << "" << QByteArray("the cat") << "cat" << QByteArray("a\\tb.txt")
                                         << QByteArray("cat");
        QTest::newRow("line feed and carriage return")
            << "a\nb\rc.txt"
            << "" << QByteArray("the cat") << "cat" << QByteArray("a\\nb\\rc.txt") << QByteArray("cat");
        QTest::newRow("backslash kept") << "a\\tb.txt"
                                        << "" << QByteArray("the cat") << "cat" << QByteArray("a\\tb.txt")
                                        << QByteArray("cat");
        QTest::newRow("tab in a hit") << "plain.txt"
                                      << "\\p{L}+\t\\p{L}+" << QByteArray("x cat\tdog y") << "cat\tdog"
                                      << QByteArray("plain.txt") << QByteArray("cat\\tdog");
    }

    void escapedFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, tokenDef);
        QFETCH(QByteArray, text);
        QFETCH(QString, word);
        QFETCH(QByteArray, shownName);
        QFETCH(QByteArray, shownHit);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(name));
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(name));
        f.write(text);
        f.close();
        QStringList args{"concordance", "--target", dir.path(), "--word", word, "--context", "1"};
        if (!tokenDef.isEmpty())
            args << "--token-def" << tokenDef;
        const Result r = runCli(args);
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        QCOMPARE(lines.size(), 2); // one hit, then the empty rest
        const QList<QByteArray> fields = lines[0].split('\t');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], dir.path().toUtf8() + "/" + shownName);
        QCOMPARE(fields[3], shownHit);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString a = fixture("a.txt");
        QTest::newRow("list format") << QStringList{"--target", a, "--word", "cat", "--target-format", "list"} << 2
                                     << QString(velmora::kNoRunningText);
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
        const Result r = runCli(QStringList{"concordance"} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    }

    // Parts: t1 "cat cat dog" (3 tokens), t2 "Cat bird" (2), t3 none. s = 0.6,
    // 0.4, 0. cat: v = 2/3, 1/3, 0, DP = 1/15, DPnorm the same (min s is 0);
    // D over t1 and t2: p = 2/3, 1/2, mean 7/12, sd 1/12, D = 6/7. dog:
    // v = 1, 0, 0, DP = 0.4; p = 1/3, 0, sd = mean, D = 0.
    void dispersion()
    {
        QTemporaryDir plain, with;
        const QString d = QStringLiteral(VELMORA_TEST_DATA_DIR "/dispersion/");
        const QStringList args{"--target", d + "t1.txt", d + "t2.txt", d + "t3.txt", "--keywords", d + "kw.txt"};
        QCOMPARE(runCli(args + QStringList{"--out", plain.path()}).exitCode, 0);
        const Result r = runCli(args + QStringList{"--dispersion", "--out", with.path()});
        QCOMPARE(r.exitCode, 0);
        for (const char* log : {"logger_keywords.txt", "logger_file_keywords.txt", "logger_stats.txt"})
            QCOMPARE(readAll(with.filePath(log)), readAll(plain.filePath(log)));
        QVERIFY(!QFile::exists(plain.filePath("keyword_dispersion.txt")));

        const QList<QByteArray> lines = readAll(with.filePath("keyword_dispersion.txt")).split('\n');
        QCOMPARE(lines.size(), 4); // header, two keywords, the empty rest after the last line end
        QCOMPARE(lines[0], QByteArray("Keyword\tFreq\tRange\tRange%\tDP\tDPnorm\tD"));
        QCOMPARE(lines[3], QByteArray());
        const QMap<QByteArray, QList<double>> expected{
            {"cat", {3, 2, 200.0 / 3, 1.0 / 15, 1.0 / 15, 6.0 / 7}},
            {"dog", {1, 1, 100.0 / 3, 0.4, 0.4, 0}},
        };
        // Rows in keyword-log order.
        const QList<QByteArray> keywordLog = readAll(with.filePath("logger_keywords.txt")).split('\n');
        for (int i = 1; i <= 2; ++i) {
            const QList<QByteArray> fields = lines[i].split('\t');
            QCOMPARE(fields.size(), 7);
            QVERIFY2(keywordLog.size() > i && keywordLog[i - 1].startsWith(fields[0] + "\t"), lines[i].constData());
            QVERIFY(expected.contains(fields[0]));
            for (int c = 1; c < 7; ++c)
                QVERIFY2(qAbs(fields[c].toDouble() - expected[fields[0]][c - 1]) < 1e-12, lines[i].constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestCliResults)
#include "tst_cli_results.moc"
