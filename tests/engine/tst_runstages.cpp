// The run below the worker thread: the keyness pruning bound, the ordered
// read-ahead pool, and a stop during the keyword files (which report nothing
// the worker could stop on).

#include "engine/AnalysisRun.h"
#include "engine/Cancel.h"
#include "engine/RunError.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeTable.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/io/SpillFile.h"
#include "engine/stats/KeynessBound.h"
#include "engine/stats/KeynessMeasures.h"
#include "engine/stats/KeynessPass.h"
#include "engine/stats/Threshold.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <thread>

using namespace velmora;

namespace {

// The forms and thresholds the pass tests run with.
void addKeynessForms()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("limit");
    QTest::newRow("LL4, 3.84") << "LL4" << 3.841458820694124;
    QTest::newRow("LL2, 3.84") << "LL2" << 3.841458820694124;
    QTest::newRow("LL4, 15.1") << "LL4" << 15.136705226623606;
}

// w followed by the number i (built by appending: gcc 12 warns falsely on a
// literal plus a string).
std::string word(long long i)
{
    std::string w(1, 'w');
    w += std::to_string(i);
    return w;
}

QString data(const char* rel)
{
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/run/") + QString::fromUtf8(rel);
}

// A file of the given bytes in dir; its path.
std::string writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.path() + "/" + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    return (dir.path() + "/" + name).toStdString();
}

struct Sink : RunSink
{
    std::function<void(const std::string&)> onCounted;
    std::function<void(const std::string&)> onProcessed;
    int processedCount = 0, keyedCount = 0, rankedCount = 0;
    std::string error;
    bool wantsWidest = false;
    std::optional<std::size_t> widest; // as reported before the file rows
    std::size_t widestRow = 0;         // as the file rows came
    bool rowsBeforeWidest = false;
    void processed(const std::string& p) override
    {
        ++processedCount;
        if (onProcessed)
            onProcessed(p);
    }
    void keyed(const std::string&, Count, const Number&, const Number&) override { ++keyedCount; }
    void filekeyed(const std::string&, const std::string&, const std::vector<std::string_view>& keywords) override
    {
        rowsBeforeWidest = rowsBeforeWidest || !widest;
        widestRow = std::max(widestRow, keywords.size());
    }
    bool wantsWidestFileRow() const override { return wantsWidest; }
    void widestFileRow(std::size_t keywords) override { widest = keywords; }
    void ranked(const RankedRow&) override { ++rankedCount; }
    void errored(const std::string& m) override { error = m; }
    void counted(const std::string& p) override
    {
        if (onCounted)
            onCounted(p);
    }
};

} // namespace

class TestRunStages : public QObject
{
    Q_OBJECT

private slots:
    void keynessBoundNeverHidesAKeyword();
    void keynessBoundExamples_data();
    void keynessBoundExamples();
    void keynessPassKeepsExactlyTheKeywords_data();
    void keynessPassKeepsExactlyTheKeywords();
    void typeTableMatchesTypeCounts();
    void followedPassesMatchFullPasses_data();
    void followedPassesMatchFullPasses();
    void prefetchReportsFailuresInOrder_data();
    void prefetchReportsFailuresInOrder();
    void prefetchWorksWhileStopped();
    void prefetchHelperGivesUpOnStop();
    void prefetchGivesUpUnwantedWork_data();
    void prefetchGivesUpUnwantedWork();
    void readAheadGivenUp_data();
    void readAheadGivenUp();
    void referenceCountsAtAStop();
    void stopDuringKeywordFiles();
    void separatePassesFollowEachFile();
    void rankingSeesATargetChangedAfterCounting();
    void tinyFilesInBothCaseModes_data();
    void tinyFilesInBothCaseModes();
    void rankingWithAndWithoutScratchFile_data();
    void rankingWithAndWithoutScratchFile();
    void spillFileRoundTrip();
};

// Wherever the bound lets a pass skip a type, the exact log-likelihood does
// not exceed the threshold; checked over a wide random sweep of counts.
void TestRunStages::keynessBoundNeverHidesAKeyword()
{
    std::mt19937_64 rng(12345);
    const KeynessMeasures km;
    const double limits[] = {3.841458820694124, 6.6348966010212145, 10.827566170662733, 16.448, 23.9281};
    int skipped = 0, checked = 0;
    for (int i = 0; i < 400000; ++i) {
        const Count r1 = 1 + static_cast<Count>(rng() % (i % 3 == 0 ? 200 : 50000000));
        const Count r2 = 1 + static_cast<Count>(rng() % (i % 5 == 0 ? 300 : 80000000));
        const Count o11 =
            static_cast<Count>(rng() % static_cast<std::uint64_t>(std::min<Count>(r1, 1 + (i % 7) * 300) + 1));
        Count o21 = static_cast<Count>(rng() % static_cast<std::uint64_t>(std::min<Count>(r2, 1 + (i % 11) * 500) + 1));
        if (i % 2 == 0) {
            // Near the null: the reference count the target's rate predicts,
            // give or take a few standard deviations, so that many values
            // fall close to the thresholds.
            const double expected = static_cast<double>(o11) * static_cast<double>(r2) / static_cast<double>(r1);
            std::normal_distribution<double> noise(0.0, 1.5 * std::sqrt(expected + 1.0));
            o21 = std::clamp<Count>(static_cast<Count>(std::llround(expected + noise(rng))), 0, r2);
        }
        for (bool four : {true, false}) {
            const double limit = limits[i % 5];
            if (!keynessBelow(o11, o21, r1, r2, four, limit))
                continue;
            ++skipped;
            const auto ll = km.LL(o11, o21, r1, r2, four ? "LL4" : "LL2");
            if (ll) {
                ++checked;
                QVERIFY2(!(toReal(*ll) > limit),
                         qPrintable(QString("%1 %2 %3 %4 %5").arg(o11).arg(o21).arg(r1).arg(r2).arg(four)));
            }
        }
    }
    qInfo("skipped %d, of which %d scored", skipped, checked);
    QVERIFY(skipped > 50000);
    QVERIFY(checked > 20000);
}

void TestRunStages::keynessBoundExamples_data()
{
    QTest::addColumn<qlonglong>("o11");
    QTest::addColumn<qlonglong>("o21");
    QTest::addColumn<qlonglong>("r1");
    QTest::addColumn<qlonglong>("r2");
    QTest::addColumn<bool>("fourTerm");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("below");
    // LL4(10, 5, 50, 100) = 7.781600994441173: never skipped at or below it.
    QTest::newRow("war, 4-term, 3.84") << 10LL << 5LL << 50LL << 100LL << true << 3.8415 << false;
    QTest::newRow("war, 4-term, its own value") << 10LL << 5LL << 50LL << 100LL << true << 7.781600994441173 << false;
    QTest::newRow("war, 2-term, its own value") << 10LL << 5LL << 50LL << 100LL << false << 6.931471805599453 << false;
    QTest::newRow("hapax in a large corpus") << 1LL << 1LL << 1000000LL << 1000000LL << true << 3.8415 << true;
    QTest::newRow("hapax, 2-term") << 1LL << 1LL << 1000000LL << 1000000LL << false << 3.8415 << true;
    // Zero and negative list-format counts are always computed exactly.
    QTest::newRow("zero counts") << 0LL << 0LL << 100LL << 100LL << false << 3.8415 << false;
    QTest::newRow("negative count") << -3LL << 1LL << 100LL << 100LL << true << 3.8415 << false;
}

void TestRunStages::keynessBoundExamples()
{
    QFETCH(qlonglong, o11);
    QFETCH(qlonglong, o21);
    QFETCH(qlonglong, r1);
    QFETCH(qlonglong, r2);
    QFETCH(bool, fourTerm);
    QFETCH(double, limit);
    QFETCH(bool, below);
    QCOMPARE(keynessBelow(o11, o21, r1, r2, fourTerm, limit), below);
}

void TestRunStages::keynessPassKeepsExactlyTheKeywords_data()
{
    addKeynessForms();
}

// A pass with a threshold keeps exactly the types whose log-likelihood
// exceeds it, in position order, whatever it skips on the way: many types
// share their small counts, some counts are large, and a second pass over
// grown counts only adds keywords or raises their keyness.
void TestRunStages::keynessPassKeepsExactlyTheKeywords()
{
    QFETCH(QString, form);
    QFETCH(double, limit);
    std::mt19937_64 rng(4242);
    TypeCounts target, reference;
    for (int i = 0; i < 6000; ++i) {
        const std::string type = word(i);
        const bool large = i % 97 == 0;
        target.add(type, 1 + Count(rng() % (large ? 5000 : 70)));
        const Count ref = Count(rng() % (large ? 4000 : 90));
        if (ref > 0)
            reference.add(type, ref);
    }
    KeywordMap keywords;
    EffectMap effects;
    KeynessPass pass(target, reference, keywords, effects);
    const KeynessMeasures km;
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            for (int i = 0; i < 6000; i += 3)
                target.add(word(i), Count(rng() % 40));
        Count r1 = 0, r2 = 0;
        for (const auto& [type, n] : target)
            r1 += n;
        for (const auto& [type, n] : reference)
            r2 += n;
        const KeywordMap before = keywords;
        pass.keyness(r1, r2, form.toStdString(), limit);
        KeywordMap expected = before;
        for (std::size_t i = 0; i < target.size(); ++i) {
            const std::string type(target.typeAt(i));
            const auto ll = km.LL(target.countAt(std::uint32_t(i)), reference.get(type), r1, r2, form.toStdString());
            if (!ll || !(toReal(*ll) > limit))
                continue;
            auto it = expected.find(type);
            if (it == expected.end())
                expected.insert({type, *ll});
            else if (toReal(*ll) > toReal(it->second))
                it.value() = *ll;
        }
        QVERIFY(expected.size() > 100);
        QCOMPARE(keywords.size(), expected.size());
        auto got = keywords.begin();
        for (const auto& [type, value] : expected) {
            QCOMPARE(got->first, type);
            QCOMPARE(toReal(got->second), toReal(value));
            ++got;
        }
    }
}

void TestRunStages::followedPassesMatchFullPasses_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("limits"); // from file to file
    QTest::addColumn<int>("referenceTypes");
    QTest::addColumn<int>("shrinkEvery"); // every n-th file takes counts away
    QTest::newRow("LL4, 3.84") << "LL4" << 3.841458820694124 << "fixed" << 3000 << 0;
    QTest::newRow("LL2, 3.84") << "LL2" << 3.841458820694124 << "fixed" << 3000 << 0;
    QTest::newRow("LL4, 15.1") << "LL4" << 15.136705226623606 << "fixed" << 3000 << 0;
    // As a run's: the limit grows with the number of types.
    QTest::newRow("LL4, Bonferroni") << "LL4" << 0.0 << "Bonferroni" << 3000 << 0;
    // A small reference: the totals double several times over the files.
    QTest::newRow("LL2, Bonferroni, small reference") << "LL2" << 0.0 << "Bonferroni" << 200 << 0;
    QTest::newRow("LL4, falling limit") << "LL4" << 15.136705226623606 << "falling" << 3000 << 0;
    QTest::newRow("LL2, shrinking target") << "LL2" << 3.841458820694124 << "fixed" << 3000 << 7;
}

// Separate files: a pass after every file over the table it follows (which
// looks only at the types it could not rule out before and those the file
// changed) keeps the same keywords, in the same order, with the same
// keyness, as passes that look at every type: over many files whose types
// grow from small counts to large ones, as the target total grows (and, in
// list format, shrinks) and the limit moves.
void TestRunStages::followedPassesMatchFullPasses()
{
    QFETCH(QString, form);
    QFETCH(double, limit);
    QFETCH(QString, limits);
    QFETCH(int, referenceTypes);
    QFETCH(int, shrinkEvery);
    std::mt19937_64 rng(777);
    TypeCounts reference;
    Count r2 = 0;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(referenceTypes); ++i) {
        const Count n = i % 50 == 0 ? 64 + Count(rng() % 3000) : Count(rng() % 12);
        if (n > 0)
            reference.add(word(static_cast<long long>(i)), n);
        r2 += n;
    }
    TypeTable table;
    TypeCounts mirror;
    KeywordMap followedKeywords, fullKeywords;
    EffectMap followedEffects, fullEffects;
    KeynessPass followed(mirror, reference, followedKeywords, followedEffects);
    KeynessPass full(mirror, reference, fullKeywords, fullEffects);
    followed.follow(&table);
    Count r1 = 0;
    bool shrank = false;
    for (int file = 0; file < 150; ++file) {
        const bool shrink = shrinkEvery > 0 && file % shrinkEvery == shrinkEvery - 1;
        TypeCounts counts;
        if (shrinkEvery > 0) {
            // A filler type that a shrinking file takes most of away again:
            // every other type's share of the target rises.
            const Count filler = mirror.get("filler");
            counts.add("filler", shrink ? -(filler - filler / 16) : 3000);
        }
        const int tokens = shrink ? 0 : 50 + static_cast<int>(rng() % 400);
        for (int t = 0; t < tokens; ++t) {
            const std::uint64_t r = rng();
            // A frequent head, a middle that climbs through small counts, a
            // long tail, new types as the files go on.
            const std::uint64_t id = r % 3 == 0   ? rng() % 40
                                     : r % 3 == 1 ? rng() % 400
                                                  : rng() % (1000 + 20 * static_cast<std::uint64_t>(file));
            counts.add(word(static_cast<long long>(id)), r % 61 == 0 ? 9 : (r % 89 == 0 && file % 4 == 3 ? -2 : 1));
        }
        std::vector<TypeCounts::Pending> entries;
        const Count before = r1;
        for (const auto& [type, count] : counts) {
            entries.push_back({type, count, TypeHash{}(type)});
            r1 += count;
        }
        shrank = shrank || r1 < before;
        table.merge(entries.data(), entries.size());
        mirror.addAll(entries.data(), entries.size());
        double passLimit = limit;
        if (limits == "Bonferroni")
            passLimit = *resolveThreshold("0.05 + Bonferroni", mirror.size());
        else if (limits == "falling")
            passLimit = file % 10 == 9 ? limit / 4 : limit;
        followed.keyness(r1, r2, form.toStdString(), passLimit);
        full.keyness(r1, r2, form.toStdString(), passLimit);
        QCOMPARE(followedKeywords.size(), fullKeywords.size());
    }
    QVERIFY(fullKeywords.size() > 50);
    QCOMPARE(shrank, shrinkEvery > 0);
    auto got = followedKeywords.begin();
    for (const auto& [type, value] : fullKeywords) {
        QCOMPARE(got->first, type);
        QCOMPARE(toReal(got->second), toReal(value));
        ++got;
    }
}

// Merging files through the table gives what merging their TypeCounts in
// the same order gives: the same counts and the same first-occurrence order,
// also across table growth and with zero and negative counts.
void TestRunStages::typeTableMatchesTypeCounts()
{
    std::mt19937_64 rng(99);
    TypeTable table;
    TypeCounts direct;
    for (int file = 0; file < 60; ++file) {
        TypeCounts counts;
        const int tokens = 200 + static_cast<int>(rng() % 3000);
        for (int t = 0; t < tokens; ++t) {
            // Zipf-like: small numbers often, large ones rarely; some long types.
            const std::uint64_t r = rng();
            const std::uint64_t id = (r % 7 == 0) ? rng() % 200000 : rng() % 300;
            std::string type(1, 'w');
            type += std::to_string(id);
            if (id % 13 == 0)
                type += std::string(20, 'x');
            counts.add(type, (r % 101 == 0) ? -2 : (r % 97 == 0 ? 0 : 1));
        }
        std::vector<TypeCounts::Pending> entries;
        for (const auto& [type, count] : counts)
            entries.push_back({type, count, TypeHash{}(type)});
        table.merge(entries.data(), entries.size());
        direct.merge(counts);
    }
    TypeCounts viaTable;
    table.addTo(viaTable);
    QCOMPARE(viaTable.size(), direct.size());
    auto a = viaTable.begin();
    for (auto b = direct.begin(); b != direct.end(); ++a, ++b) {
        QCOMPARE(a->first, b->first);
        QCOMPARE(a->second, b->second);
    }
}

void TestRunStages::prefetchReportsFailuresInOrder_data()
{
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<bool>("consumerHelps");
    QTest::newRow("three threads") << 3u << false;
    QTest::newRow("one thread, the consumer helping") << 1u << true;
}

// Results and failures come in item order, whichever thread did the item; a
// helping consumer does items itself while it waits for the first.
void TestRunStages::prefetchReportsFailuresInOrder()
{
    QFETCH(unsigned, workers);
    QFETCH(bool, consumerHelps);
    using namespace std::chrono_literals;
    std::atomic<int> flag{1};
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> inFirstTake{false};
    std::atomic<int> helped{0};
    const std::thread::id consumer = std::this_thread::get_id();
    OrderedPrefetch<int> pool(
        40,
        [&](std::size_t i) -> int {
            if (i == 0) {
                firstStarted = true;
                std::this_thread::sleep_for(50ms);
            }
            if (inFirstTake && std::this_thread::get_id() == consumer)
                ++helped;
            if (i == 7 || i == 9)
                throw RunError("item " + std::to_string(i));
            return static_cast<int>(i) * 2;
        },
        &flag, workers, consumerHelps);
    while (!firstStarted) // item 0 is the pool's
        std::this_thread::sleep_for(1ms);
    inFirstTake = true;
    QCOMPARE(pool.take(0), 0);
    inFirstTake = false;
    QCOMPARE(helped.load() > 0, consumerHelps);
    for (int i = 1; i < 7; ++i)
        QCOMPARE(pool.take(static_cast<std::size_t>(i)), i * 2);
    try {
        pool.take(7);
        QFAIL("no failure");
    } catch (const RunError& e) {
        QCOMPARE(QString(e.what()), QString("item 7"));
    }
}

// What the consumer does ahead while it waits is given up at a stop (it will
// take nothing more), so that the item it waits for comes at once; the pool's
// own threads finish theirs.
void TestRunStages::prefetchHelperGivesUpOnStop()
{
    using namespace std::chrono_literals;
    std::atomic<int> flag{1};
    std::atomic<bool> firstStarted{false};
    std::atomic<int> helperGivenUp{0};
    const std::thread::id consumer = std::this_thread::get_id();
    QElapsedTimer waited;
    {
        OrderedPrefetch<int> pool(
            10,
            [&](std::size_t i) -> int {
                if (i == 0) {
                    firstStarted = true;
                    std::this_thread::sleep_for(300ms);
                    return 0;
                }
                // A slow item: 20 s, checking every millisecond.
                try {
                    for (int k = 0; k < 20000; ++k) {
                        checkCancelled();
                        std::this_thread::sleep_for(1ms);
                    }
                } catch (const Cancelled&) {
                    if (std::this_thread::get_id() == consumer)
                        ++helperGivenUp;
                    throw;
                }
                return static_cast<int>(i);
            },
            &flag, 1, true);
        while (!firstStarted)
            std::this_thread::sleep_for(1ms);
        std::thread stopper([&] {
            std::this_thread::sleep_for(100ms);
            flag = 0;
        });
        waited.start();
        QCOMPARE(pool.take(0), 0); // the consumer took item 1 up meanwhile
        stopper.join();
    }
    QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(helperGivenUp.load(), 1);
}

void TestRunStages::prefetchWorksWhileStopped()
{
    std::atomic<int> flag{0};
    std::atomic<int> done{0};
    OrderedPrefetch<int> pool(
        5,
        [&](std::size_t i) {
            ++done;
            return static_cast<int>(i);
        },
        &flag, 2);
    QCOMPARE(pool.take(0), 0);
    QCOMPARE(pool.take(1), 1);
    QCOMPARE(done.load(), 2); // nothing was read ahead while stopped
}

// Work whose result nobody will take is given up: after a failure nothing
// further starts and the work in progress stops at its next check; the same
// when the pool goes while work is in progress (as after a stop).
void TestRunStages::prefetchGivesUpUnwantedWork_data()
{
    QTest::addColumn<bool>("failure");
    QTest::newRow("after a failure") << true;
    QTest::newRow("when the pool goes") << false;
}

void TestRunStages::prefetchGivesUpUnwantedWork()
{
    QFETCH(bool, failure);
    using namespace std::chrono_literals;
    std::atomic<int> flag{1};
    std::atomic<bool> failed{false};
    std::atomic<int> startedAfterFailure{0};
    QElapsedTimer gone;
    {
        OrderedPrefetch<int> pool(
            30,
            [&](std::size_t i) -> int {
                if (failed)
                    ++startedAfterFailure;
                if (i == 0)
                    return 0;
                if (i == 1 && failure) {
                    std::this_thread::sleep_for(200ms); // the pool takes up later items meanwhile
                    failed = true;
                    throw RunError("item 1");
                }
                // A slow item: 20 s, checking every millisecond.
                for (int k = 0; k < 20000; ++k) {
                    checkCancelled();
                    std::this_thread::sleep_for(1ms);
                }
                return static_cast<int>(i);
            },
            &flag, 2);
        QCOMPARE(pool.take(0), 0);
        if (failure) {
            QVERIFY_THROWS_EXCEPTION(RunError, pool.take(1));
        } else {
            std::this_thread::sleep_for(200ms); // items 1 and 2 under way
        }
        gone.start();
    }
    QVERIFY2(gone.elapsed() < 5000, qPrintable(QString::number(gone.elapsed())));
    QCOMPARE(startedAfterFailure.load(), 0);
}

// The same in a run: big, slow files read ahead behind a file that fails
// (or behind the file at which the run is stopped) are given up, so the
// failure or the stop's end arrives at once rather than after they were
// counted. The slow definition takes over half a minute per big file here.
void TestRunStages::readAheadGivenUp_data()
{
    QTest::addColumn<bool>("failure");
    QTest::newRow("undecodable second file") << true;
    QTest::newRow("stop after the first file") << false;
}

void TestRunStages::readAheadGivenUp()
{
    QFETCH(bool, failure);
    QTemporaryDir out;
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeFile(out, name, bytes); };
    QByteArray big;
    const QByteArray word = QByteArray(500, 'a') + ' ';
    big.reserve(80 * 1000 * word.size());
    for (int i = 0; i < 80 * 1000; ++i)
        big += word;
    AnalysisJob job;
    job.threshold = "0.05";
    // Every letter looks ahead to the end of its word: quadratic in the
    // word's length, yet far within the backtracking budget.
    job.tokenDef = "(?:\\p{L}(?=\\p{L}*\\s))+";
    job.refFilenames = {write("one.txt", "war and peace\n"),
                        failure ? write("bad.txt", QByteArray::fromHex("e94181dc")) : write("two.txt", "war\n"),
                        write("big1.txt", big), write("big2.txt", big)};
    job.tarFilenames = {job.refFilenames[0]};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    QElapsedTimer sinceStop;
    if (!failure) {
        sink.onProcessed = [&](const std::string& path) {
            if (path != job.refFilenames[0])
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the big files under way
            run.stop();
            sinceStop.start();
        };
    }
    QElapsedTimer timer;
    timer.start();
    run.run();
    const qint64 elapsed = failure ? timer.elapsed() : sinceStop.elapsed();
    if (failure) {
        QVERIFY2(sink.error.find("Unable to decode file: " + job.refFilenames[1]) != std::string::npos,
                 sink.error.c_str());
    } else {
        QCOMPARE(QString::fromStdString(sink.error), QString());
        QCOMPARE(run.refTokenCount, Count(3));
    }
    QCOMPARE(sink.processedCount, 1);
    qInfo("run ended %lld ms after %s", elapsed, failure ? "it began" : "the stop");
    QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
}

// Reference files are counted ahead of the run's thread into totals of the
// pool's own; a stop leaves exactly the counts of the files before it, with
// the small files counted ahead taken back out and a big one given up in its
// middle.
void TestRunStages::referenceCountsAtAStop()
{
    QTemporaryDir out;
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeFile(out, name, bytes); };
    QByteArray big;
    std::mt19937 rng(9);
    while (big.size() < (6 << 20)) {
        for (int j = 1 + static_cast<int>(rng() % 10); j > 0; --j)
            big += static_cast<char>('a' + rng() % 26);
        big += ' ';
    }
    AnalysisJob job;
    job.threshold = "0.05";
    job.refFilenames = {write("one.txt", "War and peace, war\n")};
    for (int i = 0; i < 3; ++i)
        job.refFilenames.push_back(write(QString("small%1.txt").arg(i), "peace and quiet, quiet war\n"));
    job.refFilenames.push_back(write("big1.txt", big));
    job.refFilenames.push_back(write("big2.txt", big));
    job.tarFilenames = {job.refFilenames[0]};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    sink.onProcessed = [&](const std::string& path) {
        if (path != job.refFilenames[0])
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the files after it under way
        run.stop();
    };
    run.run();
    QCOMPARE(QString::fromStdString(sink.error), QString());
    QCOMPARE(sink.processedCount, 1);
    QCOMPARE(run.refTokenCount, Count(4));
    std::map<std::string, Count> counts;
    for (std::size_t i = 0; i < run.refTypes.size(); ++i)
        if (const Count n = run.refTypes.countAt(static_cast<std::uint32_t>(i)))
            counts[std::string(run.refTypes.typeAt(i))] = n;
    QCOMPARE(counts, (std::map<std::string, Count>{{"and", 1}, {"peace", 1}, {"war", 2}}));
}

// Keyword files report no processed signal; the counted hook stops the run
// after the first one. The second keyword file and all targets are skipped.
void TestRunStages::stopDuringKeywordFiles()
{
    QTemporaryDir out;
    AnalysisJob job;
    job.tabIndex = 1;
    job.keywordFilenames = {data("kwlist/kw1.txt").toStdString(), data("kwlist/kw2.txt").toStdString()};
    job.tarFilenames = {data("kwlist/t.txt").toStdString()};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    sink.onCounted = [&](const std::string&) { run.stop(); };
    run.run();
    QCOMPARE(QString::fromStdString(sink.error), QString());
    QCOMPARE(sink.processedCount, 0);
    QCOMPARE(sink.keyedCount, 0);
    QCOMPARE(sink.rankedCount, 0);
    QVERIFY(run.tarTypes.empty());
    // kw1.txt alone: "A a zz"
    QCOMPARE(run.keywords.size(), std::size_t(2));
    QCOMPARE(run.keywords.begin()->first, std::string("a"));
    QCOMPARE(std::get<Count>(run.keywords.begin()->second), Count(2));
}

// Separate files: processed of the first file comes before any pass; by the
// processed of the second file the first pass has run on the first file.
void TestRunStages::separatePassesFollowEachFile()
{
    QTemporaryDir out;
    AnalysisJob job;
    job.threshold = "0.05";
    job.useTarFilesSep = true;
    job.refFilenames = {data("sep/ref.txt").toStdString()};
    job.tarFilenames = {data("sep/A.txt").toStdString(), data("sep/B.txt").toStdString()};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    std::vector<std::size_t> keywordsAtProcessed;
    std::vector<Count> tokensAtProcessed;
    sink.onProcessed = [&](const std::string&) {
        keywordsAtProcessed.push_back(run.keywords.size());
        tokensAtProcessed.push_back(run.tarTokenCount);
    };
    run.run();
    QCOMPARE(QString::fromStdString(sink.error), QString());
    // ref, A, B while counting; then A, B while ranking
    QCOMPARE(keywordsAtProcessed, (std::vector<std::size_t>{0, 0, 1, 1, 1}));
    QCOMPARE(tokensAtProcessed, (std::vector<Count>{0, 50, 150, 150, 150}));
    // The pass after A accepted war; the pass after A and B did not, yet it stays.
    QCOMPARE(run.keywords.size(), std::size_t(1));
    QCOMPARE(std::get<double>(run.keywords.begin()->second), 7.781600994441173);
    QCOMPARE(run.effectSizes.begin()->second, 4.0);
}

// Ranking counts each target again: a file rewritten after counting (same
// size, new words) is ranked on its new text, not on what counting saw.
void TestRunStages::rankingSeesATargetChangedAfterCounting()
{
    QTemporaryDir out;
    const QString a = out.path() + "/A.txt", b = out.path() + "/B.txt";
    QVERIFY(QFile::copy(data("sep/A.txt"), a));
    QVERIFY(QFile::copy(data("sep/B.txt"), b));
    AnalysisJob job;
    job.threshold = "0.05";
    job.useTarFilesSep = true; // keeps war as a keyword (see above)
    job.refFilenames = {data("sep/ref.txt").toStdString()};
    job.tarFilenames = {a.toStdString(), b.toStdString()};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    sink.onProcessed = [&](const std::string& path) {
        if (path != b.toStdString() || sink.processedCount != 3)
            return;
        QFile f(a);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray text = f.readAll();
        QVERIFY(text.startsWith("war war war "));
        text.replace(0, 11, "wxr wyr war");
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(text), qint64(text.size()));
    };
    run.run();
    QCOMPARE(QString::fromStdString(sink.error), QString());
    QCOMPARE(run.keywords.size(), std::size_t(1)); // war, from the text as counted
    QFile stats(out.path() + "/s.txt");
    QVERIFY(stats.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = stats.readAll().split('\n');
    QCOMPARE(lines.value(1), QByteArray("A.txt\t1\t8\t250.0\t160.0\t4\t50"));
    QCOMPARE(lines.value(2), QByteArray("B.txt\t0\t0\t0.0\t0.0\t1\t100"));
}

// Files of a few bytes: their text fits inside a string object, which the
// read-ahead moves around while the file's types still point into it.
void TestRunStages::tinyFilesInBothCaseModes_data()
{
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("types");
    QTest::newRow("case folded") << true << "war:3 peace:2 yes:1 no:1";
    QTest::newRow("case kept") << false << "War:1 peace:2 war:2 Yes:1 no:1";
}

void TestRunStages::tinyFilesInBothCaseModes()
{
    QFETCH(bool, ignoreCase);
    QFETCH(QString, types);
    QTemporaryDir out;
    const std::vector<QByteArray> texts = {"War peace", "war war", "peace Yes no"};
    AnalysisJob job;
    job.ignoreCase = ignoreCase;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString path = out.path() + QString("/t%1.txt").arg(i);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(texts[i]);
        job.tarFilenames.push_back(path.toStdString());
    }
    job.refFilenames = {data("sep/ref.txt").toStdString()};
    job.loggerKeywordsFile = (out.path() + "/k.txt").toStdString();
    job.loggerFileKeywordsFile = (out.path() + "/f.txt").toStdString();
    job.loggerStatsFile = (out.path() + "/s.txt").toStdString();
    Sink sink;
    AnalysisRun run(job, sink);
    run.run();
    QCOMPARE(QString::fromStdString(sink.error), QString());
    QStringList got;
    for (const auto& [type, count] : run.tarTypes)
        got << QString::fromStdString(type) + ":" + QString::number(count);
    QCOMPARE(got.join(' '), types);
}

// Ranking reads the types of unchanged targets back from the scratch file,
// or tokenises them again without it: the same logs either way, in every
// mode, also for a target rewritten between counting and ranking.
void TestRunStages::rankingWithAndWithoutScratchFile_data()
{
    QTest::addColumn<int>("mode"); // 0 pooled, 1 separate files, 2 keyword list
    QTest::addColumn<bool>("rewrite");
    QTest::newRow("pooled") << 0 << false;
    QTest::newRow("separate files") << 1 << false;
    QTest::newRow("keyword list") << 2 << false;
    QTest::newRow("pooled, a target rewritten") << 0 << true;
}

void TestRunStages::rankingWithAndWithoutScratchFile()
{
    QFETCH(int, mode);
    QFETCH(bool, rewrite);
    auto runOnce = [&](bool onDisk, const QString& dir, QByteArray& logs) {
        QDir().mkpath(dir);
        const QString a = dir + "/A.txt", b = dir + "/B.txt", c = dir + "/C.txt";
        QFile::copy(data("sep/A.txt"), a);
        QFile::copy(data("sep/B.txt"), b);
        QFile::copy(data("kwlist/t.txt"), c);
        AnalysisJob job;
        job.threshold = "0.0";
        job.cutoff = -1;
        job.useTarFilesSep = mode == 1;
        job.tarFilenames = {a.toStdString(), b.toStdString(), c.toStdString()};
        if (mode == 2) {
            job.tabIndex = 1;
            job.keywordFilenames = {data("kwlist/kw1.txt").toStdString(), data("kwlist/kw2.txt").toStdString()};
        } else {
            job.refFilenames = {data("sep/ref.txt").toStdString()};
        }
        job.loggerKeywordsFile = (dir + "/k.txt").toStdString();
        job.loggerFileKeywordsFile = (dir + "/f.txt").toStdString();
        job.loggerStatsFile = (dir + "/s.txt").toStdString();
        Sink sink;
        sink.wantsWidest = true;
        AnalysisRun run(job, sink);
        run.keepCountsOnDisk(onDisk);
        int counted = 0;
        sink.onCounted = [&](const std::string&) {
            if (++counted != 4 || !rewrite)
                return;
            QFile f(a); // same size, new words
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray text = f.readAll();
            text.replace(0, 11, "wxr wyr war");
            QVERIFY(f.seek(0));
            f.write(text);
        };
        run.run();
        QCOMPARE(QString::fromStdString(sink.error), QString());
        QCOMPARE(sink.rankedCount, 3);
        // The widest row comes first, from what was counted: no row is wider
        // but for a file rewritten since. Without records nothing is known.
        QCOMPARE(sink.widest.has_value(), onDisk);
        if (onDisk) {
            QVERIFY(!sink.rowsBeforeWidest);
            if (!rewrite)
                QCOMPARE(*sink.widest, sink.widestRow);
            QVERIFY(sink.widestRow > 1);
        }
        for (const char* name : {"/k.txt", "/f.txt", "/s.txt"}) {
            QFile f(dir + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            logs += f.readAll() + "\n--\n";
        }
    };
    QTemporaryDir out;
    QByteArray onDisk, again;
    runOnce(true, out.path() + "/disk", onDisk);
    runOnce(false, out.path() + "/again", again);
    QVERIFY(onDisk.contains("A.txt\t"));
    QCOMPARE(onDisk, again);
    if (rewrite)
        QVERIFY(onDisk.contains("A.txt\t1\t8\t"));
}

void TestRunStages::spillFileRoundTrip()
{
    SpillFile spill;
    QVERIFY(spill.usable());
    const std::vector<std::uint32_t> first{1, 2, 3}, second(5000, 7);
    const auto at1 = spill.append(first.data(), first.size() * 4);
    std::vector<std::uint32_t> back(3);
    QVERIFY(at1 && spill.read(*at1, back.data(), 12));
    QCOMPARE(back, first);
    // Writes after a read still go to the end.
    const auto at2 = spill.append(second.data(), second.size() * 4);
    QVERIFY(at2);
    QCOMPARE(*at2, std::uint64_t(12));
    std::vector<std::uint32_t> back2(5000);
    QVERIFY(spill.read(*at2, back2.data(), back2.size() * 4));
    QCOMPARE(back2, second);
    QVERIFY(spill.read(*at1, back.data(), 12));
    QCOMPARE(back, first);
    QVERIFY(!spill.read(*at2, back2.data(), back2.size() * 4 + 4)); // past the end
    // Appends in a row after a read, then reads between appends: each
    // record lies where its append said.
    std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> records;
    for (std::uint32_t r = 0; r < 12; ++r) {
        std::vector<std::uint32_t> record(1 + 700 * r, r);
        const auto at = spill.append(record.data(), record.size() * 4);
        QVERIFY(at);
        records.emplace_back(*at, std::move(record));
        if (r % 4 == 3) {
            QVERIFY(spill.read(*at1, back.data(), 12));
            QCOMPARE(back, first);
        }
    }
    for (const auto& [at, record] : records) {
        std::vector<std::uint32_t> got(record.size());
        QVERIFY(spill.read(at, got.data(), got.size() * 4));
        QCOMPARE(got, record);
    }
}

QTEST_GUILESS_MAIN(TestRunStages)
#include "tst_runstages.moc"
