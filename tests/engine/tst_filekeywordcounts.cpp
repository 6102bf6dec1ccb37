// Counting the target files again, keyword by keyword, as the run counted them.

#include "NullSink.h"
#include "engine/AnalysisRun.h"
#include "engine/RunError.h"
#include "engine/results/FileKeywordCounts.h"
#include "engine/results/RunRecord.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace velmora;

namespace {

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the path is returned. Binary mode keeps line ends as given.
std::string write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << bytes.toStdString();
    return path;
}

using Pairs = std::vector<std::pair<std::uint32_t, Count>>;

} // namespace

class TestFileKeywordCounts : public QObject
{
    Q_OBJECT

private slots:
    void countsOneFile_data();
    void countsOneFile();
    void agreesWithTheRanking_data();
    void agreesWithTheRanking();
    void stopsAtTheFlag();
    void unreadableFileFails();
};

// In the expected column, indexes refer to the keyword list the, cat, bird, The. {0, 2, 1, 2} thus
// means "the" twice and "cat" twice.
void TestFileKeywordCounts::countsOneFile_data()
{
    QTest::addColumn<bool>("listFormat");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("tokenDef");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qlonglong>("tokens");
    QTest::addColumn<QList<int>>("expected"); // index, count, index, count, ...

    // Keywords: "the", "cat", "bird", "The".
    QTest::newRow("raw, folded") << false << true << "[\\p{L}]+" << QByteArray("The cat the CAT dog") << 5LL
                                 << QList<int>{0, 2, 1, 2};
    // With case kept, "The" goes to index 3 and "the" to index 0. CAT matches no keyword but still
    // counts among the five tokens.
    QTest::newRow("raw, case kept") << false << false << "[\\p{L}]+" << QByteArray("The cat the CAT dog") << 5LL
                                    << QList<int>{0, 1, 1, 1, 3, 1};
    // Where the pattern has a group, the token is the group's text and not the whole match: cat's
    // and bird's give cat and bird, while "the" and "dog" do not match and are not tokens at all.
    QTest::newRow("raw, capture group") << false << true << "(\\p{L}+)'s" << QByteArray("the cat's bird's dog") << 2LL
                                        << QList<int>{1, 1, 2, 1};
    // Tokens are counted even when no keyword occurs, and keywords that are not found get no pair
    // instead of one with a zero.
    QTest::newRow("raw, no keyword") << false << true << "[\\p{L}]+" << QByteArray("dog dog") << 2LL << QList<int>{};
    QTest::newRow("empty file") << false << true << "[\\p{L}]+" << QByteArray() << 0LL << QList<int>{};
    // Listed frequencies, the type verbatim whatever the case setting; a
    // listed 0 still holds the keyword, as the ranking's KeyTypes counts it.
    QTest::newRow("list") << true << true << "[\\p{L}]+" << QByteArray("1\t7\tcat\n2\t3\tThe\n3\t0\tbird\n4\t5\tdog\n")
                          << 15LL << QList<int>{1, 7, 2, 0, 3, 3};
}

void TestFileKeywordCounts::countsOneFile()
{
    QFETCH(bool, listFormat);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, tokenDef);
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, tokens);
    QFETCH(QList<int>, expected);

    QTemporaryDir dir;
    AnalysisJob job;
    job.useTarCorpusList = listFormat;
    job.ignoreCase = ignoreCase;
    job.tokenDef = tokenDef.toStdString();
    const std::vector<std::string> paths = {write(dir, "f.txt", text)};
    const auto counts = countFileKeywords(job, paths, {"the", "cat", "bird", "The"});
    QCOMPARE(counts.size(), std::size_t(1));
    QCOMPARE(counts[0].path, paths[0]);
    // For a list-format file the total is the sum of the frequency column, here 7 + 3 + 0 + 5 =
    // 15, not the number of rows.
    QCOMPARE(counts[0].tokens, Count(tokens));
    Pairs want;
    // Takes two numbers per step; an empty list leaves want empty, which is what a file without
    // keywords must give.
    for (int i = 0; i + 1 < expected.size(); i += 2)
        want.emplace_back(std::uint32_t(expected[i]), Count(expected[i + 1]));
    // The comparison includes the order, which is by keyword index and not by place in the file:
    // the list row has The before bird, yet index 2 is expected before index 3.
    QCOMPARE(counts[0].keywords, want);
}

void TestFileKeywordCounts::agreesWithTheRanking_data()
{
    QTest::addColumn<bool>("keywordMode");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<bool>("ignoreCase");
    QTest::newRow("reference mode") << false << false << true;
    QTest::newRow("reference mode, separate files, case kept") << false << true << false;
    QTest::newRow("keyword-list mode") << true << false << true;
}

// Per file, the keyword counts sum to the ranking's KeyTokens, there are
// KeyTypes of them, and the token total is AllTokens.
void TestFileKeywordCounts::agreesWithTheRanking()
{
    QFETCH(bool, keywordMode);
    QFETCH(bool, separate);
    QFETCH(bool, ignoreCase);

    QTemporaryDir dir;
    AnalysisJob job;
    job.tabIndex = keywordMode ? 1 : 0;
    job.useTarFilesSep = separate;
    job.ignoreCase = ignoreCase;
    job.threshold = "0.0";
    job.cutoff = -1;
    const std::string corpus = VELMORA_TEST_DATA_DIR "/run/corpus";
    job.tarFilenames = {corpus + "/tar/t1.txt", corpus + "/tar/t2.txt", corpus + "/tar/t10.txt",
                        write(dir, "w.txt", "War whale war; Zebra the the the")};
    job.refFilenames = {corpus + "/ref/ref1.txt", corpus + "/ref/ref2.txt"};
    job.keywordFilenames = {write(dir, "kw.txt", "war the zebra apple nothing War")};
    // The logs go to the temporary folder, so the run leaves nothing behind in the test data.
    job.loggerKeywordsFile = dir.filePath("k.txt").toStdString();
    job.loggerFileKeywordsFile = dir.filePath("fk.txt").toStdString();
    job.loggerStatsFile = dir.filePath("s.txt").toStdString();

    // The record is filled through the sink while the run goes on. Both objects are declared ahead
    // of the sink and the run, so they are destroyed after them.
    NullSink next;
    RunRecord record;
    record.job = job;
    RecordingSink sink(next, record);
    AnalysisRun run(job, sink);
    run.run();
    QVERIFY(!record.failed);
    // The loop below indexes record.ranking by the position in counts, so the sizes have to agree
    // before it starts.
    QCOMPARE(record.ranking.size(), job.tarFilenames.size());

    // The recount uses the keywords the run itself found, in the run's order, so both sides count
    // the same set.
    std::vector<std::string> keywords;
    for (const KeywordRow& k : record.keywords)
        keywords.push_back(k.keyword);
    QVERIFY(!keywords.empty());
    const auto counts = countFileKeywords(job, job.tarFilenames, keywords);
    QCOMPARE(counts.size(), job.tarFilenames.size());
    // Zeros on both sides would also agree, so at least one file must hold a keyword for the
    // comparison to mean anything.
    bool anyKeyword = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const RankedRow& row = record.ranking[i];
        Count sum = 0;
        for (const auto& [k, n] : counts[i].keywords)
            sum += n;
        // Rows are paired by position, so the path is checked first; the numbers after it compare
        // only if both belong to the same file.
        QCOMPARE(counts[i].path, row.path);
        QCOMPARE(Count(counts[i].keywords.size()), row.keyTypes);
        QCOMPARE(sum, row.keyTokens);
        QCOMPARE(counts[i].tokens, row.allTokens);
        anyKeyword = anyKeyword || sum > 0;
    }
    QVERIFY(anyKeyword);
}

void TestFileKeywordCounts::stopsAtTheFlag()
{
    QTemporaryDir dir;
    AnalysisJob job;
    const std::vector<std::string> paths = {write(dir, "a.txt", "cat"), write(dir, "b.txt", "cat cat")};
    // 0 means stop and 1 means go on. A flag that is 0 from the start gives an empty result, with
    // no entry for either file.
    std::atomic<int> flag{0};
    QVERIFY(countFileKeywords(job, paths, {"cat"}, &flag).empty());
    flag = 1;
    const auto counts = countFileKeywords(job, paths, {"cat"}, &flag);
    QCOMPARE(counts.size(), std::size_t(2));
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(counts[1].keywords, (Pairs{{0, 2}}));
}

void TestFileKeywordCounts::unreadableFileFails()
{
    QTemporaryDir dir;
    AnalysisJob job;
    const std::string gone = dir.filePath("gone.txt").toStdString();
    try {
        // The first file can be read, so the failure comes from the second; the call throws and
        // does not hand back the count it could make.
        countFileKeywords(job, {write(dir, "a.txt", "cat"), gone}, {"cat"});
        QFAIL("no failure");
    } catch (const RunError& e) {
        // rfind with position 0 matches only at the start, so this is a prefix test, and the
        // message may go on after the path.
        QVERIFY2(std::string(e.what()).rfind("Unable to read file: " + gone, 0) == 0, e.what());
    }
}

// This main creates no application object; the tests above use no event loop.
QTEST_APPLESS_MAIN(TestFileKeywordCounts)
#include "tst_filekeywordcounts.moc"
