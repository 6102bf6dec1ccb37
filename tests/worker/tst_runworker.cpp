// The worker thread end to end: logs byte for byte against independently
// derived files, signal payloads and order, stopping in every phase and the
// failures that end a run.

#include "tst_run_support.h"

#include "worker/FilePair.h"
#include "worker/WorkThread.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace runtest;

namespace {

// Every signal of a run in emission order, recorded on the worker thread.
struct Recorder
{
    struct Event
    {
        QString signal;
        QVariant payload;
    };
    QList<Event> events;
    int processedCount = 0;
    std::function<void(int)> onProcessed; // called with the running count

    // Direct connections run these slots on the emitting worker thread. With the default type they
    // would be queued to the test thread, which is blocked in wait(), and a stop or a file
    // deletion from onProcessed would come too late. There is no lock, so the test reads the
    // record after the thread has ended, and the Recorder must live until then.
    void attach(WorkThread* t)
    {
        QObject::connect(
            t, &WorkThread::processed, t,
            [this](const QString& p) {
                // Recorded and counted before the callback, so the signal that triggers a stop is
                // part of the count.
                events.append({"processed", p});
                ++processedCount;
                if (onProcessed)
                    onProcessed(processedCount);
            },
            Qt::DirectConnection);
        QObject::connect(
            t, &WorkThread::keyed, t,
            [this](const QVariantList& r) {
                events.append({"keyed", r});
            },
            Qt::DirectConnection);
        QObject::connect(
            t, &WorkThread::filekeyed, t,
            [this](const QVariantList& r) {
                events.append({"filekeyed", r});
            },
            Qt::DirectConnection);
        QObject::connect(
            t, &WorkThread::ranked, t,
            [this](const QVariantList& r) {
                events.append({"ranked", r});
            },
            Qt::DirectConnection);
        QObject::connect(
            t, &WorkThread::errored, t,
            [this](const QString& m) {
                events.append({"errored", m});
            },
            Qt::DirectConnection);
    }
    int count(const QString& signal) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.signal == signal;
        return n;
    }
    // The first failure text, or an empty string when the run reported none, which is how tests
    // check for success.
    QString error() const
    {
        for (const Event& e : events)
            if (e.signal == "errored")
                return e.payload.toString();
        return {};
    }
    QStringList sequence() const
    {
        QStringList s;
        for (const Event& e : events)
            s << e.signal;
        return s;
    }
};

// Blocks the test thread for up to a minute, without an event loop, so queued signals are not
// delivered meanwhile. The spy counts finished directly, hence one count is already there when
// wait returns.
void runToEnd(WorkThread* t)
{
    QSignalSpy finished(t, &QThread::finished);
    t->start();
    QVERIFY(t->wait(60000));
    QCOMPARE(finished.count(), 1);
}

// qFatal ends the program, which is why no value is returned for an unknown name.
Job caseNamed(const QString& name)
{
    for (const Job& j : loadCases())
        if (j.name == name)
            return j;
    qFatal("no case %s", qPrintable(name));
}

const QByteArray kFileKeywordsHeader = "Word\tKeywords\n";
const QByteArray kStatsHeader = "File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens\n";
// Put into the logs before a run: a log that still holds this text afterwards was not rewritten.
const QByteArray kOld = "previous run\n";

void seedLogs(const QString& dir)
{
    writeBytes(keywordsLog(dir), kOld);
    writeBytes(fileKeywordsLog(dir), kOld);
    writeBytes(statsLog(dir), kOld);
}

} // namespace

class TestRunWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logsMatchExpected_data();
    void logsMatchExpected();
    void keyedMatchesLogAndTypes();
    void signalOrderReferenceMode();
    void keywordListModeSignals();
    void rankedPayload();
    void stop_data();
    void stop();
    void stopDuringTargetsKeepsCountedFilesOnly();
    void failures_data();
    void failures();
    void countsOutOfRange_data();
    void countsOutOfRange();
    void targetDeletedBeforeRanking();
    void constructionAloneDoesNothing();
};

void TestRunWorker::initTestCase()
{
    // An unreadable case list would leave the table-driven tests without rows.
    QVERIFY(loadCases().size() >= 18);
}

void TestRunWorker::logsMatchExpected_data()
{
    QTest::addColumn<QString>("name");
    for (const Job& j : loadCases())
        QTest::newRow(qPrintable(j.name)) << j.name;
}

void TestRunWorker::logsMatchExpected()
{
    QFETCH(QString, name);
    const Job job = caseNamed(name);
    QTemporaryDir out;
    // Old text in the logs makes the byte comparison also prove that a run replaces them and does
    // not append.
    seedLogs(out.path());
    auto t = makeThread(job, out.path());
    Recorder rec;
    rec.attach(t.get());
    runToEnd(t.get());
    // Checked first, so that a failed run reports its own message and not a byte difference.
    QCOMPARE(rec.error(), QString());
    const QString exp = dataPath("expected/" + name);
    QCOMPARE(readBytes(keywordsLog(out.path())), readBytes(exp + "/keywords.txt"));
    QCOMPARE(readBytes(fileKeywordsLog(out.path())), readBytes(exp + "/file_keywords.txt"));
    QCOMPARE(readBytes(statsLog(out.path())), readBytes(exp + "/stats.txt"));
}

// Each keyed payload is its log line; keyness is a real except the LL
// whole-number 0, and everything is whole in keyword-list mode.
void TestRunWorker::keyedMatchesLogAndTypes()
{
    for (const QString& name :
         {QStringLiteral("list_format"), QStringLiteral("kwlist"), QStringLiteral("keyness_asc_all")}) {
        const Job job = caseNamed(name);
        QTemporaryDir out;
        auto t = makeThread(job, out.path());
        QSignalSpy keyed(t.get(), &WorkThread::keyed);
        runToEnd(t.get());
        const QList<QByteArray> lines = readBytes(dataPath("expected/" + name + "/keywords.txt")).split('\n');
        // The log ends in a line feed, so split leaves one empty piece after the last line; that
        // piece is the one subtracted.
        QCOMPARE(keyed.count(), lines.size() - 1);
        for (int i = 0; i < keyed.count(); ++i) {
            const QVariantList row = keyed.at(i).at(0).toList();
            QCOMPARE(row.size(), 4);
            const QList<QByteArray> f = lines.at(i).split('\t');
            QCOMPARE(row.at(0).typeId(), QMetaType::QString);
            QCOMPARE(row.at(0).toString().toUtf8(), f.at(0));
            QCOMPARE(row.at(1).typeId(), QMetaType::LongLong);
            QCOMPARE(QByteArray::number(row.at(1).toLongLong()), f.at(1));
            for (int k = 2; k < 4; ++k) {
                // The log text tells the type: "12" is whole, while "0.5" and "1e-05" are reals.
                const bool whole = !f.at(k).contains('.') && !f.at(k).contains('e');
                QCOMPARE(row.at(k).typeId(), whole ? int(QMetaType::LongLong) : int(QMetaType::Double));
                QCOMPARE(row.at(k).toDouble(), f.at(k).toDouble());
            }
        }
    }
}

void TestRunWorker::signalOrderReferenceMode()
{
    const Job job = caseNamed("keyness_desc_all");
    QTemporaryDir out;
    auto t = makeThread(job, out.path());
    Recorder rec;
    rec.attach(t.get());
    // Watched apart from the Recorder, so this signal does not disturb the sequence compared
    // below.
    QSignalSpy widest(t.get(), &WorkThread::widestFileRow);
    runToEnd(t.get());
    // Besides the specified reports: the widest file row, once, for the window.
    int widestRow = 0;
    // The first entry of a filekeyed row is the file itself, so a row of four entries holds three
    // keywords.
    for (const auto& e : rec.events)
        if (e.signal == "filekeyed")
            widestRow = std::max(widestRow, int(e.payload.toList().size()) - 1);
    QCOMPARE(widest.size(), 1);
    QCOMPARE(widest.first().first().toInt(), widestRow);
    QVERIFY(widestRow > 1);
    const int keywords = readBytes(dataPath("expected/keyness_desc_all/keywords.txt")).count('\n');
    QStringList expected;
    QStringList paths;
    // Reference files are counted before targets, one processed signal each. After the keywords
    // each target is visited again for ranking, which makes a target's path appear twice: with two
    // reference and three target files, 2 + 3 + 3 = 8 processed signals.
    for (int i = 0; i < job.ref.size() + job.tar.size(); ++i)
        expected << "processed";
    for (int i = 0; i < keywords; ++i)
        expected << "keyed";
    for (int i = 0; i < job.tar.size(); ++i)
        expected << "filekeyed"
                 << "ranked"
                 << "processed";
    QCOMPARE(rec.sequence(), expected);
    QStringList processedPaths;
    for (const auto& e : rec.events)
        if (e.signal == "processed")
            processedPaths << e.payload.toString();
    QCOMPARE(processedPaths, job.ref + job.tar + job.tar);
}

// Two keyword files, three target files, and a reference list that names a
// missing file: the reference list is never read; six processed signals.
void TestRunWorker::keywordListModeSignals()
{
    Job job;
    job.mode = 1;
    job.kw = {dataPath("kwlist/kw1.txt"), dataPath("kwlist/kw2.txt")};
    job.tar = {dataPath("kwlist/t.txt"), dataPath("dogcat/a.txt"), dataPath("norm/n.txt")};
    job.ref = {dataPath("does/not/exist.txt")};
    QTemporaryDir out;
    auto t = makeThread(job, out.path());
    Recorder rec;
    rec.attach(t.get());
    runToEnd(t.get());
    QCOMPARE(rec.error(), QString());
    // Keyword files give no processed signal; the three before keyed come from counting the
    // targets, the other three from ranking them.
    QCOMPARE(rec.sequence(),
             QStringList({"processed", "processed", "processed", "keyed", "keyed", "filekeyed", "ranked", "processed",
                          "filekeyed", "ranked", "processed", "filekeyed", "ranked", "processed"}));
}

// The worked example: keyword map dog, cat; "The cat saw the dog".
void TestRunWorker::rankedPayload()
{
    const Job job = caseNamed("dogcat");
    QTemporaryDir out;
    auto t = makeThread(job, out.path());
    QSignalSpy filekeyed(t.get(), &WorkThread::filekeyed);
    QSignalSpy ranked(t.get(), &WorkThread::ranked);
    runToEnd(t.get());
    QCOMPARE(filekeyed.count(), 1);
    const QVariantList fk = filekeyed.at(0).at(0).toList();
    QCOMPARE(fk.size(), 3);
    QVERIFY(fk.at(0).canConvert<FilePair>());
    QCOMPARE(fk.at(0).value<FilePair>(), (FilePair{"a.txt", job.tar.at(0)}));
    // Keywords come in the order of the keyword map, dog before cat, not in that of the text.
    QCOMPARE(fk.at(1).toString(), QString("dog"));
    QCOMPARE(fk.at(2).toString(), QString("cat"));
    QCOMPARE(ranked.count(), 1);
    const QVariantList r = ranked.at(0).at(0).toList();
    QCOMPARE(r.size(), 7);
    QCOMPARE(r.at(0).value<FilePair>(), (FilePair{"a.txt", job.tar.at(0)}));
    // Types of entries 1 to 6; entry 0 is the FilePair, hence the index k - 1 below.
    const int types[] = {QMetaType::LongLong, QMetaType::LongLong, QMetaType::Double,
                         QMetaType::Double,   QMetaType::LongLong, QMetaType::LongLong};
    for (int k = 1; k < 7; ++k)
        QCOMPARE(r.at(k).typeId(), types[k - 1]);
    // Keyword types and tokens are both 2. The text has 5 tokens of 4 types, as The and the fold
    // together, so per 1000 that is 2 / 4 * 1000 = 500 and 2 / 5 * 1000 = 400.
    QCOMPARE(r.at(1).toLongLong(), 2);
    QCOMPARE(r.at(2).toLongLong(), 2);
    QCOMPARE(r.at(3).toDouble(), 500.0);
    QCOMPARE(r.at(4).toDouble(), 400.0);
    QCOMPARE(r.at(5).toLongLong(), 4);
    QCOMPARE(r.at(6).toLongLong(), 5);
}

// Stop from a processed slot on the worker thread: deterministic. The
// three logs are seeded so that untouched logs can be told apart.
void TestRunWorker::stop_data()
{
    // In this table 0 ranked lines means that the ranking logs were rewritten with just their
    // headers, while -1 means that they still hold the seeded text.
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<int>("stopAt"); // processed count at which to stop
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("processed");
    QTest::addColumn<int>("rankedLines"); // -1: ranking logs untouched
    QTest::addColumn<bool>("keywordLogEmpty");

    // Reference files: pooled with Bonferroni fails on the empty target table
    // before any log is touched; with 0.05 nothing arises; separate files: no pass.
    QTest::newRow("reference files, pooled, Bonferroni")
        << "default"
        << "0.05 + Bonferroni" << false << 1 << true << 1 << -1 << false;
    QTest::newRow("reference files, pooled, 0.05") << "default"
                                                   << "0.05" << false << 1 << false << 1 << 0 << true;
    QTest::newRow("reference files, separate, Bonferroni")
        << "default"
        << "0.05 + Bonferroni" << true << 1 << false << 1 << 0 << true;
    // Target counting: ranking writes its headers only.
    QTest::newRow("target files, pooled") << "keyness_desc_all"
                                          << "0.0" << false << 3 << false << 3 << 0 << false;
    // The two reference files are signals 1 and 2, so 3 above stops after the first target and 4
    // here after the second.
    QTest::newRow("target files, separate") << "keyness_desc_all"
                                            << "0.0" << true << 4 << false << 4 << 0 << false;
    QTest::newRow("target files, keyword-list mode") << "kwlist"
                                                     << "" << false << 1 << false << 1 << 0 << false;
    // Ranking: the lines of the files ranked so far.
    QTest::newRow("ranking") << "keyness_desc_all"
                             << "0.0" << false << 6 << false << 6 << 1 << false;
    // Signals 1 to 5 count files and 6 to 8 rank the targets: stopping at 6 leaves one ranked
    // line, at 8 all three.
    QTest::newRow("ranking, last file") << "keyness_desc_all"
                                        << "0.0" << false << 8 << false << 8 << 3 << false;
}

void TestRunWorker::stop()
{
    QFETCH(QString, caseName);
    QFETCH(QString, threshold);
    QFETCH(bool, separate);
    QFETCH(int, stopAt);
    QFETCH(bool, fails);
    QFETCH(int, processed);
    QFETCH(int, rankedLines);
    QFETCH(bool, keywordLogEmpty);

    Job job = caseNamed(caseName);
    if (job.mode == 1) // a second target so that the stop skips one
        job.tar << dataPath("dogcat/a.txt");
    // An empty threshold in the table leaves the case's own in place.
    if (!threshold.isEmpty())
        job.threshold = threshold;
    job.separate = separate;
    QTemporaryDir out;
    seedLogs(out.path());
    auto t = makeThread(job, out.path());
    Recorder rec;
    WorkThread* raw = t.get();
    // Runs on the worker thread inside the processed signal, so the stop falls at an exact point
    // between files.
    rec.onProcessed = [raw, stopAt](int n) {
        if (n == stopAt)
            raw->mystop();
    };
    rec.attach(raw);
    runToEnd(raw);

    QCOMPARE(rec.count("processed"), processed);
    QCOMPARE(rec.count("errored"), fails ? 1 : 0);
    if (fails) {
        // A failure message is one summary line, a blank line and then the trace.
        QVERIFY2(rec.error().startsWith("float division by zero\n\n"), qPrintable(rec.error()));
        QCOMPARE(readBytes(keywordsLog(out.path())), kOld);
    } else if (keywordLogEmpty) {
        // The keyword log has no header, so a run that finds no keywords leaves it empty, whereas
        // an untouched log would hold the old text.
        QCOMPARE(readBytes(keywordsLog(out.path())), QByteArray());
        QCOMPARE(rec.count("keyed"), 0);
    } else {
        QVERIFY(rec.count("keyed") > 0);
    }
    if (rankedLines < 0) {
        QCOMPARE(readBytes(fileKeywordsLog(out.path())), kOld);
        QCOMPARE(readBytes(statsLog(out.path())), kOld);
    } else {
        QCOMPARE(readBytes(fileKeywordsLog(out.path())).count('\n'), 1 + rankedLines);
        QVERIFY(readBytes(fileKeywordsLog(out.path())).startsWith(kFileKeywordsHeader));
        QCOMPARE(readBytes(statsLog(out.path())).count('\n'), 1 + rankedLines);
        QVERIFY(readBytes(statsLog(out.path())).startsWith(kStatsHeader));
        QCOMPARE(rec.count("ranked"), rankedLines);
        QCOMPARE(rec.count("filekeyed"), rankedLines);
    }
}

// A stop after the first target file: the keywords are those of a run over
// that file alone, although later files were being read ahead; a file read
// ahead that cannot be read is never reported.
void TestRunWorker::stopDuringTargetsKeepsCountedFilesOnly()
{
    Job job = caseNamed("keyness_desc_all");
    Job single = job;
    single.tar = {job.tar.at(0)};
    // The unreadable file stands right after the first target, where reading ahead would reach it
    // first. The stop comes before its turn, so no error may surface.
    job.tar = {job.tar.at(0), dataPath("missing/never.txt"), job.tar.at(1), job.tar.at(2)};
    QTemporaryDir a, b;
    auto t = makeThread(job, a.path());
    Recorder rec;
    WorkThread* raw = t.get();
    // The signal that follows the last reference file's, that is the first target's.
    const int stopAt = job.ref.size() + 1;
    rec.onProcessed = [raw, stopAt](int n) {
        if (n == stopAt)
            raw->mystop();
    };
    rec.attach(raw);
    runToEnd(raw);
    QCOMPARE(rec.error(), QString());
    auto whole = makeThread(single, b.path());
    runToEnd(whole.get());
    QCOMPARE(readBytes(keywordsLog(a.path())), readBytes(keywordsLog(b.path())));
    // Two empty logs would compare equal above and prove nothing.
    QVERIFY(!readBytes(keywordsLog(a.path())).isEmpty());
}

void TestRunWorker::failures_data()
{
    // kind selects the branch of failures() that prepares the files. A leading * in firstLine asks
    // for a match at the end of the summary line, where the text before it is left open.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("processed");
    QTest::addColumn<QString>("firstLine"); // %1: the failing path
    QTest::addColumn<bool>("logsUntouched");

    // One processed signal: the first reference file is read, the second fails before its own
    // signal.
    QTest::newRow("unreadable second reference file") << "missing" << 1 << "Unable to read file: %1" << true;
    QTest::newRow("undecodable reference file") << "undecodable" << 1 << "*Unable to decode file: %1" << true;
    // The failing row is 1, tab, 5, tab. Nothing follows the last tab, so two fields remain and
    // the message shows the row without it.
    QTest::newRow("list row with two fields")
        << "shortrow" << 1 << "Invalid list-format row in %1 at line 2: 1\t5" << true;
    // The window's error box holds the row whole, NULs shown as U+2400, but
    // no more than 200 code points of it.
    QTest::newRow("list row with NULs") << "nulrow" << 1
                                        << QString::fromUtf8("Invalid list-format row in %1 at line 1: 1\xE2\x90\x80"
                                                             "5\tx\xE2\x90\x80")
                                        << true;
    // The message quotes 200 of the 300,000 characters and closes with an ellipsis, U+2026.
    QTest::newRow("list row of 300,000 characters")
        << "longrow" << 1 << "Invalid list-format row in %1 at line 1: " + QString(200, 'w') + QChar(0x2026) << true;
    QTest::newRow("list frequency 7.0") << "badint" << 1 << "*'7.0'" << true;
    QTest::newRow("token definition backtracks without end")
        << "backtracking" << 1 << "The token definition needs too much backtracking on %1." << true;
    // Both reference files and the target are counted, which gives 3, before the division by zero
    // tokens fails.
    QTest::newRow("Bonferroni without target tokens") << "notokens" << 3 << "float division by zero" << true;
    QTest::newRow("reference without tokens") << "emptyref" << 2 << "float division by zero" << true;
    // Four signals, two per corpus: counting is finished before the keyword log is opened, so the
    // failure comes late.
    QTest::newRow("keyword log folder missing") << "keywordlog" << 4 << "*%1'" << false;
    // A device in a log's place is refused before anything is counted (a
    // full disk part-way through a log: tst_cli's logCutShortEndsWithALine).
    QTest::newRow("statistics log a device") << "statslog" << 0 << "Not a regular file, it is a device: '%1'" << true;
}

void TestRunWorker::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, processed);
    QFETCH(QString, firstLine);
    QFETCH(bool, logsUntouched);

    QTemporaryDir dir;
    const QString d = dir.path();
    seedLogs(d);
    Job job;
    job.threshold = "0.05";
    // The file that fails stands second among the three, so one success comes first and the third
    // must not be reported.
    job.ref = {dataPath("corpus/ref/ref1.txt"), d + "/r2.txt", dataPath("corpus/ref/ref2.txt")};
    job.tar = {dataPath("corpus/tar/t1.txt")};
    QString failing = d + "/r2.txt";
    QString kwLog = keywordsLog(d);
    QString stLog = statsLog(d);
    if (kind == "missing") {
        // r2.txt is never written
    } else if (kind == "undecodable") {
        writeBytes(failing, QByteArray::fromHex("e94181dc"));
    } else if (kind == "shortrow" || kind == "badint" || kind == "nulrow" || kind == "longrow") {
        // Written as two literals because \0 followed by 5 would read as one octal escape. The
        // size is taken with sizeof, less the closing NUL, as the row itself contains NULs.
        static const char nulRow[] = "1\0"
                                     "5\tx\0\n1\t5\tx\n";
        if (kind == "nulrow")
            writeBytes(failing, QByteArray(nulRow, sizeof nulRow - 1));
        else if (kind == "longrow")
            writeBytes(failing, QByteArray(300000, 'w') + "\n");
        else
            writeBytes(failing, kind == "shortrow" ? "1\t5\tx\n1\t5\t\n" : "1\t7.0\tx\n");
        // The neighbours must be list files too, because the format applies to the whole corpus;
        // the first one gives the single processed signal.
        job.refList = true;
        job.ref = {dataPath("list/ref.txt"), failing, dataPath("list/ref.txt")};
    } else if (kind == "backtracking") {
        // Each line makes (a+)+$ try every split of its a's before failing at
        // the "!": minutes for the file, unless the match gives up.
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += QByteArray(22, 'a') + "!\n";
        writeBytes(failing, lines);
        // From the first letter alone, 22 a's can be split into runs in 2^21 ways, over two
        // million per line.
        job.tokenDef = "(a+)+$";
    } else if (kind == "notokens") {
        // The default token definition accepts letters alone, so a file of digits is readable but
        // has no tokens.
        job.threshold = "0.05 + Bonferroni";
        job.ref = {dataPath("corpus/ref/ref1.txt"), dataPath("corpus/ref/ref2.txt")};
        writeBytes(d + "/digits.txt", "123 456 789\n");
        job.tar = {d + "/digits.txt"};
    } else if (kind == "emptyref") {
        writeBytes(d + "/digits.txt", "123 456\n");
        // Here the zero total is on the reference side, and the plain 0.05 threshold is enough to
        // fail.
        job.ref = {d + "/digits.txt"};
    } else if (kind == "keywordlog") {
        job.ref = {dataPath("corpus/ref/ref1.txt"), dataPath("corpus/ref/ref2.txt")};
        job.tar = {dataPath("corpus/tar/t1.txt"), dataPath("corpus/tar/t2.txt")};
        // failing is both the log path given to the thread below and the %1 of the expected
        // message.
        failing = d + "/no/such/folder/logger_keywords.txt";
    } else if (kind == "statslog") {
        job.ref = {dataPath("corpus/ref/ref1.txt"), dataPath("corpus/ref/ref2.txt")};
        job.tar = {dataPath("corpus/tar/t1.txt"), dataPath("corpus/tar/t2.txt")};
        // A Linux device that is not present on every system; elsewhere the row is skipped.
        failing = "/dev/full";
        if (!QFile::exists(failing))
            QSKIP("no /dev/full here");
    }
    if (kind == "keywordlog")
        kwLog = failing;
    if (kind == "statslog")
        stLog = failing;
    // Built by hand because makeThread fixes the log paths, and two of these rows need other ones.
    auto t = std::make_unique<WorkThread>(job.mode, job.tar, job.ref, job.kw, job.keyness, job.threshold, job.effect,
                                          job.cutoff, job.norm, job.ignoreCase, job.tokenDef, job.tarList, job.refList,
                                          job.separate, job.sort, job.reverse, kwLog, fileKeywordsLog(d), stLog);
    Recorder rec;
    rec.attach(t.get());
    runToEnd(t.get());

    QCOMPARE(rec.count("errored"), 1);
    QCOMPARE(rec.sequence().last(), QString("errored"));
    QCOMPARE(rec.count("processed"), processed);
    const QString message = rec.error();
    const int gap = message.indexOf("\n\n");
    QVERIFY2(gap > 0, qPrintable(message));
    const QString first = message.left(gap);
    const QString want = firstLine.arg(failing);
    if (want.startsWith('*'))
        QVERIFY2(first.endsWith(want.mid(1)), qPrintable(first));
    else
        QCOMPARE(first, want);
    // The trace names the stage and, for file failures, the cause.
    const QString trace = message.mid(gap + 2);
    QVERIFY2(trace.contains("stage: "), qPrintable(trace));
    if (kind == "missing")
        QVERIFY2(trace.contains("cause: ") && trace.contains("No such file"), qPrintable(trace));
    if (kind == "backtracking")
        QVERIFY2(trace.contains("cause: PCRE2 error"), qPrintable(trace));
    if (logsUntouched) {
        QCOMPARE(readBytes(keywordsLog(d)), kOld);
        QCOMPARE(readBytes(fileKeywordsLog(d)), kOld);
        QCOMPARE(readBytes(statsLog(d)), kOld);
        QCOMPARE(rec.count("keyed"), 0);
    }
    // The keyword log is opened before the first keyed signal and before the ranking logs, so its
    // failure holds back both.
    if (kind == "keywordlog") {
        QCOMPARE(rec.count("keyed"), 0);
        QCOMPARE(readBytes(fileKeywordsLog(d)), kOld);
    }
    if (kind == "statslog")
        QCOMPARE(rec.count("ranked"), 0);
}

// List-format counts near the ends of the 64-bit range: every final count
// and total, of a file and of a corpus, and every measure, either is exact or
// ends the run with a failure naming the file; nothing wraps.
void TestRunWorker::countsOutOfRange_data()
{
    QTest::addColumn<QList<QByteArray>>("targets"); // list format
    QTest::addColumn<QByteArray>("reference");      // list format; empty: a raw reference file
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("failing");       // the target file the failure names; -1: none
    QTest::addColumn<QString>("firstLine"); // %1: its path; empty: the run succeeds
    QTest::addColumn<int>("processed");

    // The 64-bit limit is about 9.22e18, so one such count fits and the sum of two, 18e18, does
    // not.
    const QByteArray up = "9000000000000000000", down = "-9000000000000000000";
    const QString rrf = "Ratio of relative frequencies (RRF)";
    const QString countA = "Count out of the 64-bit range: 'A' in %1";
    const QString total = "Token total out of the 64-bit range in %1";
    // 9e18 + 9e18 - 9e18 passes the limit on the way but ends at 9e18, so the run must succeed.
    // Signals: one reference, one target, one ranked file.
    QTest::newRow("a file's sums leave the range and come back")
        << QList<QByteArray>{"1\t" + up + "\tA\n2\t" + up + "\tA\n3\t" + down + "\tA\n"} << QByteArray() << false << rrf
        << -1 << QString() << 3;
    // The file total, 9e18, is in range, but A alone reaches 18e18. The count of the type fails,
    // after the reference's signal.
    QTest::newRow("a type within a file")
        << QList<QByteArray>{"1\t" + up + "\tA\n2\t" + down + "\tB\n3\t" + up + "\tA\n"} << QByteArray() << false << rrf
        << 0 << countA << 1;
    // Each file is fine by itself; the sum fails while the second is added, so that one is named.
    QTest::newRow("a type over two files") << QList<QByteArray>{"1\t" + up + "\tA\n", "1\t" + up + "\tA\n"}
                                           << QByteArray() << false << rrf << 1 << countA << 2;
    QTest::newRow("a type over two files, separate files")
        << QList<QByteArray>{"1\t" + up + "\tA\n", "1\t" + up + "\tA\n"} << QByteArray() << true << rrf << 1 << countA
        << 2;
    // Each file totals 5, as A and B cancel out. Over both files A falls to -18e18, which shows
    // that the lower end is guarded too.
    QTest::newRow("a type below the range over two files, separate files")
        << QList<QByteArray>{"1\t" + down + "\tA\n2\t" + up + "\tB\n3\t5\tC\n",
                             "1\t" + down + "\tA\n2\t" + up + "\tB\n3\t5\tC\n"}
        << QByteArray() << true << rrf << 1 << countA << 2;
    // Here A and B are each in range and their sum is not, so the token total is what fails.
    QTest::newRow("a file's token total")
        << QList<QByteArray>{"1\t" + up + "\tA\n2\t" + up + "\tB\n"} << QByteArray() << false << rrf << 0 << total << 1;
    QTest::newRow("the target token total over two files")
        << QList<QByteArray>{"1\t" + up + "\tA\n", "1\t" + up + "\tB\n"} << QByteArray() << false << rrf << 1 << total
        << 2;
    // Counting passes with a total of 9e18. The failure comes in ranking, where A and B are
    // keywords and C is not, so C's negative count no longer brings 18e18 down.
    QTest::newRow("the keyword tokens of a ranked file")
        << QList<QByteArray>{"1\t" + up + "\tA\n2\t" + up + "\tB\n3\t" + down + "\tC\n"} << QByteArray() << false << rrf
        << 0 << "Keyword token total out of the 64-bit range in %1" << 2;
    // The counts themselves are in range; what the measure computes from them is not. No single
    // file is to blame, so the message names none.
    QTest::newRow("%Diff past 128 bits") << QList<QByteArray>{"1\t" + up + "\tA\n"} << "1\t" + up + "\tA\n"
                                         << false << "%Diff" << -1
                                         << "integer overflow: the counts are too large for %Diff" << 2;
    QTest::newRow("log-likelihood past 128 bits")
        << QList<QByteArray>{"1\t" + down + "\tA\n2\t" + up + "\tB\n3\t" + up + "\tC\n"}
        << "1\t" + down + "\tA\n2\t" + up + "\tB\n3\t" + up + "\tC\n"
        << false << rrf << -1 << "integer overflow: the counts are too large for the log-likelihood" << 2;
}

void TestRunWorker::countsOutOfRange()
{
    QFETCH(QList<QByteArray>, targets);
    QFETCH(QByteArray, reference);
    QFETCH(bool, separate);
    QFETCH(QString, effect);
    QFETCH(int, failing);
    QFETCH(QString, firstLine);
    QFETCH(int, processed);

    QTemporaryDir dir;
    const QString d = dir.path();
    seedLogs(d);
    Job job;
    job.threshold = "0.0";
    job.effect = effect;
    job.separate = separate;
    job.tarList = true;
    for (int i = 0; i < targets.size(); ++i) {
        job.tar << d + QString("/t%1.txt").arg(i + 1);
        QVERIFY(writeBytes(job.tar.last(), targets[i]));
    }
    // An empty reference in the table means a raw corpus file with ordinary counts.
    if (reference.isEmpty()) {
        job.ref = {dataPath("corpus/ref/ref1.txt")};
    } else {
        job.refList = true;
        job.ref = {d + "/ref.txt"};
        QVERIFY(writeBytes(job.ref.last(), reference));
    }
    auto t = makeThread(job, d);
    Recorder rec;
    rec.attach(t.get());
    runToEnd(t.get());

    QCOMPARE(rec.count("processed"), processed);
    if (firstLine.isEmpty()) {
        QCOMPARE(rec.error(), QString());
        // The keyword log gives A's exact count, and the last statistics column, AllTokens, the
        // exact total.
        QVERIFY2(readBytes(keywordsLog(d)).startsWith("A\t9000000000000000000\t"),
                 readBytes(keywordsLog(d)).constData());
        QVERIFY(readBytes(statsLog(d)).endsWith("\t9000000000000000000\n"));
        return;
    }
    QCOMPARE(rec.count("errored"), 1);
    const QString message = rec.error();
    // With failing below 0 the text is compared as it stands, since there is no %1 to fill.
    QCOMPARE(message.left(message.indexOf("\n\n")), failing < 0 ? firstLine : firstLine.arg(job.tar.at(failing)));
}

// A target file deleted between counting and ranking: the earlier file's
// rows and lines stay, then the run fails on the missing file.
void TestRunWorker::targetDeletedBeforeRanking()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString victim = d + "/t2.txt";
    // A copy, because the test deletes it; the shared data stays as it is.
    QVERIFY(QFile::copy(dataPath("corpus/tar/t2.txt"), victim));
    Job job = caseNamed("keyness_desc_all");
    job.tar = {job.tar.at(0), victim, job.tar.at(2)};
    auto t = makeThread(job, d);
    Recorder rec;
    // The processed signal of the last counted target. Removing the file in that direct slot puts
    // the deletion after the counting and before ranking begins.
    const int lastCounted = job.ref.size() + job.tar.size();
    rec.onProcessed = [victim, lastCounted](int n) {
        if (n == lastCounted)
            QFile::remove(victim);
    };
    rec.attach(t.get());
    runToEnd(t.get());
    QCOMPARE(rec.count("ranked"), 1);
    // The counted files plus the first target's second visit; the deleted file fails before its
    // own.
    QCOMPARE(rec.count("processed"), lastCounted + 1);
    QVERIFY(rec.error().startsWith("Unable to read file: " + victim + "\n\n"));
    const QList<QByteArray> stats = readBytes(statsLog(d)).split('\n');
    QCOMPARE(stats.size(), 3); // header, t1, and the empty rest after the last LF
    QVERIFY(stats.at(1).startsWith("t1.txt\t"));
}

void TestRunWorker::constructionAloneDoesNothing()
{
    QTemporaryDir dir;
    Job job = caseNamed("default");
    // Declared outside the block, so it can still be read after the unstarted thread is destroyed.
    Recorder rec;
    {
        auto t = makeThread(job, dir.path());
        rec.attach(t.get());
        t->mystop();
    }
    QCOMPARE(rec.events.size(), 0);
    // The folder is not seeded here, so a log that exists would have been created by the thread
    // object.
    QVERIFY(!QFile::exists(keywordsLog(dir.path())));
    QVERIFY(!QFile::exists(statsLog(dir.path())));
}

// No GUI application is needed: the worker is tested without widgets.
QTEST_GUILESS_MAIN(TestRunWorker)
#include "tst_runworker.moc"
