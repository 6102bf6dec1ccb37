// The record a run leaves for the views that come after it.

#include "NullSink.h"
#include "engine/AnalysisRun.h"
#include "engine/results/RunRecord.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <fstream>
#include <sstream>

using namespace velmora;

namespace {

// Stops the run once the given number of count reports has arrived.
struct StoppingSink : NullSink
{
    // Not owned. It can be set only once the run exists, because the run takes its sink when it is
    // built, and it must be set before a report reaches stopAfter.
    AnalysisRun* run = nullptr;
    // seen counts up from 1, so -1 is never reached and the run goes to its end.
    int stopAfter = -1;
    int seen = 0;
    void counted(const std::string&) override
    {
        // Counting comes before the comparison, so a stopAfter of 1 stops at the very first
        // report. The test for equality makes the stop happen once.
        if (++seen == stopAfter)
            run->stop();
    }
};

std::string write(const QTemporaryDir& dir, const char* name, const char* text)
{
    const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is handed out. Binary mode keeps them as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The text before the first tab of each line, in file order; a line without a tab is taken whole.
// With header set, the first line is dropped.
std::vector<std::string> firstColumn(const std::string& path, bool header)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    if (header)
        std::getline(in, line);
    while (std::getline(in, line))
        out.push_back(line.substr(0, line.find('\t')));
    return out;
}

// The record of a run of job (its mode and order as set) on two small target
// files, the given reference and keyword files and threshold 0.0.
RunRecord recordOf(const QTemporaryDir& dir, AnalysisJob job, const char* reference, const char* keywords)
{
    // Seven tokens and five. The totals expected in corpusTotals and the keywords expected in
    // candidatesBeforeTheCut rest on these words, so a change here has to be carried over there.
    job.tarFilenames = {write(dir, "a.txt", "whale whale sea ship the the a"),
                        write(dir, "b.txt", "ship sea sea a the")};
    job.refFilenames = {write(dir, "r.txt", reference)};
    job.keywordFilenames = {write(dir, "k.txt", keywords)};
    job.threshold = "0.0";
    // The logs end in .log because k.txt in this directory is already the keyword file.
    job.loggerKeywordsFile = dir.filePath("k.log").toStdString();
    job.loggerFileKeywordsFile = dir.filePath("fk.log").toStdString();
    job.loggerStatsFile = dir.filePath("s.log").toStdString();
    NullSink next;
    RunRecord record;
    // The recording sink sits between the run and the next sink: it fills the record and passes
    // reports on, which is how StoppingSink gets its counts in a later test.
    RecordingSink sink(next, record);
    AnalysisRun run(job, sink);
    run.run();
    return record;
}

} // namespace

// The tests run the whole engine on small files in a temporary directory, then compare the record
// with the logs of the same run or with figures worked by hand.
class TestRunRecord : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatTheLogsHold();
    void countedTargetsOfAStoppedRun_data();
    void countedTargetsOfAStoppedRun();
    void candidatesBeforeTheCut_data();
    void candidatesBeforeTheCut();
    void corpusTotals_data();
    void corpusTotals();
    void logThatIsNoRegularFile();
};

void TestRunRecord::keepsWhatTheLogsHold()
{
    QTemporaryDir dir;
    AnalysisJob job;
    job.tarFilenames = {write(dir, "a.txt", "whale whale sea ship the the"), write(dir, "b.txt", "ship sea sea a"),
                        write(dir, "c.txt", "the a")};
    job.refFilenames = {write(dir, "r.txt", "the a the a the a of of of in in is was whale")};
    job.threshold = "0.0";
    job.cutoff = -1;
    job.loggerKeywordsFile = dir.filePath("k.txt").toStdString();
    job.loggerFileKeywordsFile = dir.filePath("fk.txt").toStdString();
    job.loggerStatsFile = dir.filePath("s.txt").toStdString();

    NullSink next;
    RunRecord record;
    RecordingSink sink(next, record);
    record.job = job;
    AnalysisRun run(job, sink);
    run.run();

    QVERIFY(!record.failed);
    std::vector<std::string> keywords;
    for (const KeywordRow& k : record.keywords)
        keywords.push_back(k.keyword);
    // Two empty lists would compare equal below, so the run must have found at least one keyword
    // for the comparison to say anything.
    QVERIFY(!keywords.empty());
    // The keyword log has no header line, while the stats log below has one. Both comparisons
    // cover the order as well as the names.
    QCOMPARE(keywords, firstColumn(job.loggerKeywordsFile, false));
    std::vector<std::string> ranked;
    for (const RankedRow& r : record.ranking)
        ranked.push_back(r.baseName);
    QCOMPARE(ranked, firstColumn(job.loggerStatsFile, true));
    QCOMPARE(record.countedTargets(), job.tarFilenames);

    // The file-keywords rows give back the log's lines, words shared between files once.
    std::ifstream in(job.loggerFileKeywordsFile, std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> logged, recorded;
    while (std::getline(in, line))
        logged.push_back(line);
    // A row holds indices into the record's shared word list. Putting the words back, with tabs
    // between, must rebuild the log's line: base name, tab, first word, tab, second word.
    for (const FileKeywordsRow& row : record.fileKeywords) {
        std::string text = row.baseName + "\t";
        // The tab after the base name is already there, so only the words from the second on bring
        // their own.
        for (std::size_t i = 0; i < row.keywords.size(); ++i)
            text += (i ? "\t" : "") + record.fileKeywordWords.at(row.keywords[i]);
        recorded.push_back(text);
        // The row has just been added, so size - 1 is its index: the rows follow the order of the
        // job's target files.
        QCOMPARE(row.path, job.tarFilenames.at(recorded.size() - 1));
    }
    QCOMPARE(recorded, logged);
    // A copy, because sorting the record's own list would make the rows' indices point at other
    // words. The sort is needed since adjacent_find sees only neighbours.
    std::vector<std::string> words = record.fileKeywordWords;
    std::sort(words.begin(), words.end());
    QVERIFY(std::adjacent_find(words.begin(), words.end()) == words.end());
    QCOMPARE(record.started.size(), std::size_t(19)); // 2026-03-01T09:30:00
    QCOMPARE(record.started[10], 'T');
}

void TestRunRecord::countedTargetsOfAStoppedRun_data()
{
    QTest::addColumn<bool>("keywordMode");
    QTest::addColumn<bool>("referenceIsATarget");
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<int>("expected"); // leading target files counted

    // Reports: the reference (or keyword) file first, then a, b, c.
    QTest::newRow("stopped in the reference") << false << false << 1 << 0;
    // The reference is report 1 and a.txt report 2, so a stop at the second leaves one target
    // counted.
    QTest::newRow("stopped after the first target") << false << false << 2 << 1;
    QTest::newRow("stopped after the second target") << false << false << 3 << 2;
    // The first report carries the path of a.txt but belongs to the reference, so a match on the
    // path alone would wrongly give one target.
    QTest::newRow("reference file also the first target") << false << true << 1 << 0;
    QTest::newRow("reference file also the first target, counted twice") << false << true << 2 << 1;
    QTest::newRow("keyword-list mode") << true << false << 2 << 1;
}

void TestRunRecord::countedTargetsOfAStoppedRun()
{
    QFETCH(bool, keywordMode);
    QFETCH(bool, referenceIsATarget);
    QFETCH(int, stopAfter);
    QFETCH(int, expected);

    QTemporaryDir dir;
    AnalysisJob job;
    job.tarFilenames = {write(dir, "a.txt", "whale sea"), write(dir, "b.txt", "ship sea"), write(dir, "c.txt", "sea")};
    const std::string other = write(dir, "r.txt", "the a sea");
    const std::string first = referenceIsATarget ? job.tarFilenames[0] : other;
    if (keywordMode) {
        job.tabIndex = 1;
        job.keywordFilenames = {first};
    } else {
        job.refFilenames = {first};
    }
    job.loggerKeywordsFile = dir.filePath("k.txt").toStdString();
    job.loggerFileKeywordsFile = dir.filePath("fk.txt").toStdString();
    job.loggerStatsFile = dir.filePath("s.txt").toStdString();

    StoppingSink next;
    next.stopAfter = stopAfter;
    RunRecord record;
    record.job = job;
    RecordingSink sink(next, record);
    AnalysisRun run(job, sink);
    // Has to come between building the run and starting it, as the sink calls stop() through this
    // pointer.
    next.run = &run;
    run.run();
    record.stopped = true;

    // A stop leaves the first targets in job order, so the expected list is a prefix of it, empty
    // when expected is 0.
    const std::vector<std::string> want(job.tarFilenames.begin(), job.tarFilenames.begin() + expected);
    QCOMPARE(record.countedTargets(), want);
}

void TestRunRecord::candidatesBeforeTheCut_data()
{
    QTest::addColumn<bool>("keywordMode");
    QTest::addColumn<int>("cutoff");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("candidates");
    // whale, ship and sea pass "0.0" against the reference; "the" and "a" do not.
    QTest::newRow("all kept") << false << -1 << 3 << 3;
    QTest::newRow("cut to one") << false << 1 << 1 << 3;
    // A cut-off of 0 keeps nothing, unlike -1, which keeps all; the number of candidates stays 3
    // either way.
    QTest::newRow("cut to none") << false << 0 << 0 << 3;
    // Keyword files: whale, ship, cloud; cloud is not in the target.
    QTest::newRow("keyword-list mode") << true << 1000 << 2 << 3;
}

// The record knows how many keywords the cut-off chose from.
void TestRunRecord::candidatesBeforeTheCut()
{
    QFETCH(bool, keywordMode);
    QFETCH(int, cutoff);
    QFETCH(int, kept);
    QFETCH(int, candidates);
    QTemporaryDir dir;
    AnalysisJob job;
    job.tabIndex = keywordMode ? 1 : 0;
    job.cutoff = cutoff;
    // The keyword text names whale twice, which makes one candidate: whale, ship and cloud are 3.
    const RunRecord record =
        recordOf(dir, job, "the a the a the a the a the a of of of in in is was", "whale ship cloud whale");
    QVERIFY(!record.failed);
    QCOMPARE(int(record.keywords.size()), kept);
    // Compared as an optional, so a record that never learned the number fails here too.
    QCOMPARE(record.candidates, std::optional<std::size_t>(std::size_t(candidates)));
}

void TestRunRecord::corpusTotals_data()
{
    QTest::addColumn<bool>("keywordMode");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<int>("cutoff");
    QTest::addColumn<QStringList>("expected"); // keyword=reference frequency, in keyword log order

    // Target: 7 + 5 tokens; reference: 18 tokens, whale once in it.
    QTest::newRow("pooled") << false << false << -1 << QStringList{"sea=0", "ship=0", "whale=1"};
    // A keyword once passed stays: "the" passes after the first file alone.
    QTest::newRow("separate files") << false << true << -1 << QStringList{"sea=0", "ship=0", "the=5", "whale=1"};
    // The frequencies must be cut along with the keywords: one kept keyword leaves one frequency,
    // not three.
    QTest::newRow("cut to one") << false << false << 1 << QStringList{"sea=0"};
    QTest::newRow("keyword-list mode") << true << false << -1 << QStringList{};
}

// The record keeps what the relative frequencies of the keywords need.
void TestRunRecord::corpusTotals()
{
    QFETCH(bool, keywordMode);
    QFETCH(bool, separate);
    QFETCH(int, cutoff);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    AnalysisJob job;
    job.tabIndex = keywordMode ? 1 : 0;
    job.useTarFilesSep = separate;
    job.cutoff = cutoff;
    // Sorting by the word, ascending, keeps the expected lists independent of the keyness values.
    job.sort_section = "keyword";
    job.reverse_order = false;
    const RunRecord record =
        recordOf(dir, job, "the a the a the a the a the a of of of in in is was whale", "whale ship");
    QVERIFY(!record.failed);
    if (keywordMode) {
        // Without a reference corpus there are no totals, and they must be absent rather than 0,
        // which would read as an empty corpus.
        QVERIFY(!record.targetTokens && !record.referenceTokens);
        QVERIFY(record.referenceFreqs.empty());
        return;
    }
    QCOMPARE(record.targetTokens, std::optional<Count>(12));
    QCOMPARE(record.referenceTokens, std::optional<Count>(18));
    // The two lists run in parallel, entry i of one belonging to entry i of the other. Checking
    // the sizes first keeps the index below in range.
    QCOMPARE(record.referenceFreqs.size(), record.keywords.size());
    QStringList got;
    for (std::size_t i = 0; i < record.keywords.size(); ++i)
        got << QStringLiteral("%1=%2")
                   .arg(QString::fromStdString(record.keywords[i].keyword))
                   .arg(record.referenceFreqs[i]);
    QCOMPARE(got.join(' '), expected.join(' '));
}

// A FIFO in a log's place fails the run before anything is counted; opening
// it to write would wait for a reader for ever.
void TestRunRecord::logThatIsNoRegularFile()
{
    QTemporaryDir dir;
    AnalysisJob job;
    job.tarFilenames = {write(dir, "a.txt", "whale sea")};
    job.refFilenames = {write(dir, "r.txt", "the sea")};
    job.threshold = "0.0";
    job.loggerKeywordsFile = dir.filePath("k.txt").toStdString();
    job.loggerFileKeywordsFile = dir.filePath("fk.txt").toStdString();
    job.loggerStatsFile = dir.filePath("s.txt").toStdString();
    // The FIFO has to be in place before the run starts, so that the run finds it where the stats
    // log should go.
    QVERIFY(::mkfifo(job.loggerStatsFile.c_str(), 0600) == 0);
    struct Sink : NullSink
    {
        std::string error;
        int processedFiles = 0;
        void processed(const std::string&) override { ++processedFiles; }
        void errored(const std::string& message) override { error = message; }
    } sink;
    AnalysisRun run(job, sink);
    // The run gets a thread of its own, so that a run that hangs becomes a failed test instead of
    // a test that never ends.
    auto done = std::async(std::launch::async, [&] { run.run(); });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Opening the FIFO for reading releases a thread blocked in opening it for writing.
        // Without this the wait below, and the future's destructor, would block for ever.
        std::ifstream(job.loggerStatsFile).get(); // lets the writer go on
        // The other thread still uses run and sink, which are locals here, so it must end before
        // QFAIL leaves the function.
        done.wait();
        QFAIL("the run waited on the FIFO");
    }
    QVERIFY2(sink.error.starts_with("Not a regular file, it is a FIFO: '" + job.loggerStatsFile + "'"),
             sink.error.c_str());
    QCOMPARE(sink.processedFiles, 0);
    // The FIFO stands in for the stats log only, yet the keyword log must not appear either: the
    // check comes before that log is created.
    QVERIFY(!QFile::exists(dir.filePath("k.txt")));
}

QTEST_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
