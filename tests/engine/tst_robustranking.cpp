/*
 * Checks the statistics computed from keyword counts and file lengths: the expected number of
 * keyword types in a sample of n tokens, the default sample size, tied ranks, Spearman's rho and
 * the share of the three largest counts. Tables hold QLists, which small helpers copy into the
 * vectors the engine functions take. Results that may be missing pass through show(), so that
 * "none" and an exact double can be compared as text. The sampling formula is also held against a
 * brute-force count over all subsets of tiny files.
 */
#include "engine/stats/RankCorrelation.h"
#include "engine/stats/Rarefaction.h"
#include "engine/stats/Top3Share.h"
#include "engine/text/NumberFormat.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace velmora;

namespace {

std::vector<Count> counts(const QList<qlonglong>& list)
{
    return std::vector<Count>(list.begin(), list.end());
}

std::vector<double> reals(const QList<double>& list)
{
    return std::vector<double>(list.begin(), list.end());
}

// "none", or the shortest round-trip text: equal texts mean bit-equal doubles.
QString show(const std::optional<double>& v)
{
    return v ? QString::fromStdString(formatReal(*v)) : QString("none");
}

// The keyword types of a tiny file (types 0 .. keywordTypes-1 are keywords)
// with their counts in order of first occurrence, as the keyword map would
// hold them after the file's own.
std::vector<Count> keywordCountsOf(const std::vector<int>& tokens, int keywordTypes)
{
    // One slot per keyword type, so the counts come out by type number: {0, 1, 0, 2, 3, 0, 1} with
    // two keyword types gives 3 and 2.
    std::vector<Count> k(static_cast<std::size_t>(keywordTypes), 0);
    for (int t : tokens)
        if (t < keywordTypes)
            ++k[static_cast<std::size_t>(t)];
    std::vector<Count> held;
    // Types that do not occur are dropped, so a file without keywords gives an empty list rather
    // than zeros.
    for (Count c : k)
        if (c > 0)
            held.push_back(c);
    return held;
}

// The mean number of keyword types over every n-token subset of the file.
double enumeratedMean(const std::vector<int>& tokens, int keywordTypes, int n)
{
    const auto N = static_cast<unsigned>(tokens.size());
    long long subsets = 0, typesSeen = 0;
    // Bit i of the mask stands for token i, so the masks run through every subset. The work
    // doubles with each token and the shift needs N below the width of unsigned; the longest file
    // used has 11 tokens, 2048 masks.
    for (unsigned mask = 0; mask < (1u << N); ++mask) {
        if (std::popcount(mask) != n)
            continue;
        // A set, because a type drawn several times in one subset counts once.
        std::set<int> types;
        for (unsigned i = 0; i < N; ++i)
            if ((mask >> i & 1u) && tokens[i] < keywordTypes)
                types.insert(tokens[i]);
        // Subsets without any keyword count too, as they pull the mean down. For n from 0 to N at
        // least one mask has n bits, so the division below never meets zero.
        ++subsets;
        typesSeen += static_cast<long long>(types.size());
    }
    return static_cast<double>(typesSeen) / static_cast<double>(subsets);
}

} // namespace

// Where the expected value comes by another route than the engine's, a tolerance of 1e-12 allows
// for rounding; where the exact double matters, the round-trip texts are compared.
class TestRobustRanking : public QObject
{
    Q_OBJECT

private slots:
    // Expected values worked by hand as C(N - k, n) / C(N, n); "pinned" rows
    // give the exact double of the product with j ascending (j descending
    // gives 0.724492273225871 and 0.29032258064516114 there).
    void rarefied_data()
    {
        QTest::addColumn<QList<qlonglong>>("keywordCounts");
        QTest::addColumn<qlonglong>("fileTokens");
        QTest::addColumn<qlonglong>("n");
        QTest::addColumn<double>("exact"); // NaN for no value
        // Text of the exact double wanted, or empty where being close to "exact" is enough.
        QTest::addColumn<QString>("pinned");
        const double none = std::numeric_limits<double>::quiet_NaN();
        // q = C(4,2)/C(6,2) = 6/15 and C(5,2)/C(6,2) = 10/15: 9/15 + 5/15.
        QTest::newRow("hand-worked 6 tokens")
            << QList<qlonglong>{2, 1} << 6LL << 2LL << 14.0 / 15.0 << "0.9333333333333332";
        // With one token drawn, the mean is the keywords' share of the file: (3 + 1 + 2) / 10.
        QTest::newRow("sample of one token") << QList<qlonglong>{3, 1, 2} << 10LL << 1LL << 0.6 << "";
        QTest::newRow("whole file: every type") << QList<qlonglong>{3, 1, 1} << 5LL << 5LL << 3.0 << "3.0";
        // Only one token is not of this type, so two drawn tokens must include it: C(1, 2) = 0,
        // and 1 - 0 = 1.
        QTest::newRow("type in every sample") << QList<qlonglong>{3} << 4LL << 2LL << 1.0 << "1.0";
        // A file without keywords has the value 0, unlike the rows below, which have no value.
        QTest::newRow("no keywords") << QList<qlonglong>{} << 8LL << 3LL << 0.0 << "0.0";
        QTest::newRow("file shorter than n") << QList<qlonglong>{2, 1} << 6LL << 7LL << none << "none";
        QTest::newRow("empty file") << QList<qlonglong>{} << 0LL << 1LL << none << "none";
        QTest::newRow("n of 0") << QList<qlonglong>{2} << 6LL << 0LL << none << "none";
        QTest::newRow("pinned 116 tokens")
            << QList<qlonglong>{19} << 116LL << 7LL << 0.7244922732258711 << "0.7244922732258711";
        // The mean is 4/31 + 5/31. The pinned text fixes the rounding of the single steps, which
        // the tolerance alone would let change.
        QTest::newRow("pinned 31 tokens")
            << QList<qlonglong>{4, 5} << 31LL << 1LL << 9.0 / 31.0 << "0.29032258064516103";
    }
    void rarefied()
    {
        QFETCH(QList<qlonglong>, keywordCounts);
        QFETCH(qlonglong, fileTokens);
        QFETCH(qlonglong, n);
        QFETCH(double, exact);
        QFETCH(QString, pinned);
        const std::vector<Count> k = counts(keywordCounts);
        const std::optional<double> got = rarefiedKeyTypes(k, fileTokens, n);
        // NaN equals nothing, itself included, so the "no value" rows have to be told by isnan.
        if (std::isnan(exact)) {
            QCOMPARE(show(got), QString("none"));
            return;
        }
        // QVERIFY leaves the slot when it fails, so *got is read only when there is a value.
        QVERIFY(got);
        QVERIFY2(std::fabs(*got - exact) < 1e-12, qPrintable(show(got)));
        if (!pinned.isEmpty())
            QCOMPARE(show(got), pinned);
    }

    // Every n-subset of tiny files, counted out, against the formula.
    void rarefiedAgainstEnumeration()
    {
        std::vector<std::vector<int>> files = {
            {0, 1, 0, 2, 3, 0, 1},          // keywords 0 and 1 (types 2, 3 are not)
            {0, 0, 0, 0, 1},                // one frequent keyword
            {2, 3, 2, 3},                   // no keyword in the file
            {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}, // mostly distinct
        };
        // The fixed seed and the plain modulo give the same files everywhere: the standard fixes
        // the output of mt19937, but not that of the library distributions.
        std::mt19937 rng(13);
        // Six files of 6 to 11 tokens with types 0 to 4, of which 0 and 1 are the keywords.
        for (int f = 0; f < 6; ++f) {
            std::vector<int> tokens(static_cast<std::size_t>(6 + f));
            for (int& t : tokens)
                t = static_cast<int>(rng() % 5);
            files.push_back(tokens);
        }
        const int keywordTypes = 2;
        for (const std::vector<int>& tokens : files) {
            const auto N = static_cast<Count>(tokens.size());
            const std::vector<Count> k = keywordCountsOf(tokens, keywordTypes);
            // n goes up to the whole file; one token more must give no value, as checked after the
            // loop.
            for (int n = 1; n <= N; ++n) {
                const std::optional<double> got = rarefiedKeyTypes(k, N, n);
                QVERIFY(got);
                const double expected = enumeratedMean(tokens, keywordTypes, n);
                const QString where =
                    QString("N=%1 n=%2: %3, enumerated %4").arg(N).arg(n).arg(show(got)).arg(expected);
                QVERIFY2(std::fabs(*got - expected) < 1e-12, qPrintable(where));
            }
            QVERIFY(!rarefiedKeyTypes(k, N, N + 1));
        }
    }

    // A type that fills 90 % of a large file: its q underflows to 0 long
    // before j runs out (C(100000, 1000) / C(1000000, 1000) is about 1e-1000).
    void rarefiedFrequentType()
    {
        const std::vector<Count> k{900000, 1};
        const std::optional<double> got = rarefiedKeyTypes(k, 1000000, 1000);
        QVERIFY(got);
        // The frequent type adds practically 1 and the single token adds n / N = 1000 / 1000000,
        // hence 1.001.
        QVERIFY2(std::fabs(*got - 1.001) < 1e-12, qPrintable(show(got)));
    }

    void defaultSize_data()
    {
        QTest::addColumn<QList<qlonglong>>("fileTokens");
        QTest::addColumn<qlonglong>("expected"); // -1 for none
        // The 0 is passed over, and the 7 that occurs twice is the smallest of the rest.
        QTest::newRow("smallest positive") << QList<qlonglong>{40, 0, 7, 12, 7} << 7LL;
        QTest::newRow("negative list total skipped") << QList<qlonglong>{-3, 9} << 9LL;
        QTest::newRow("no tokens anywhere") << QList<qlonglong>{0, 0} << -1LL;
        QTest::newRow("no files") << QList<qlonglong>{} << -1LL;
    }
    void defaultSize()
    {
        QFETCH(QList<qlonglong>, fileTokens);
        QFETCH(qlonglong, expected);
        const std::optional<Count> got = defaultRarefactionSize(counts(fileTokens));
        // -1 can stand for "none" because the size chosen is a positive file length.
        QCOMPARE(got ? qlonglong(*got) : -1LL, expected);
    }

    void averageRanks_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("ranks");
        QTest::newRow("distinct") << QList<double>{30, 10, 20} << QList<double>{3, 1, 2};
        // Ranks ascend from 1: 5 takes place 1, 10 place 2, and the two 20s share places 3 and 4,
        // so each gets 3.5.
        QTest::newRow("a tie in the middle") << QList<double>{10, 20, 20, 5} << QList<double>{2, 3.5, 3.5, 1};
        QTest::newRow("three tied first") << QList<double>{1, 1, 1, 9} << QList<double>{2, 2, 2, 4};
        QTest::newRow("all equal") << QList<double>{4, 4} << QList<double>{1.5, 1.5};
        // -0.0 and 0.0 compare equal, so they share places 2 and 3; ordering by bits or sign would
        // split them.
        QTest::newRow("negative zero ties zero") << QList<double>{0.0, -0.0, -1} << QList<double>{2.5, 2.5, 1};
    }
    void averageRanks()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, ranks);
        const std::vector<double> v = reals(values);
        // The qualifier is needed: inside the class the plain name finds this slot, not the
        // engine's function.
        const std::vector<double> got = velmora::averageRanks(v);
        // The mean of consecutive places is a whole or half number, which a double holds exactly,
        // so no tolerance is needed.
        QCOMPARE(QList<double>(got.begin(), got.end()), ranks);
    }

    // Worked by hand from the rank columns: rho = sum(dx dy) / sqrt(sum dx^2 sum dy^2).
    void spearman_data()
    {
        QTest::addColumn<QList<double>>("x");
        QTest::addColumn<QList<double>>("y");
        QTest::addColumn<double>("rho"); // NaN for no value
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Both columns rank 1 2 3 4, so rho is 1 although the values do not lie on a line.
        QTest::newRow("monotone, not linear") << QList<double>{1, 2, 3, 4} << QList<double>{1, 8, 27, 1000} << 1.0;
        QTest::newRow("reversed") << QList<double>{1, 2, 3} << QList<double>{0.3, 0.2, 0.1} << -1.0;
        // ranks of y 1, 2, 3.5, 5, 3.5: 8 / sqrt(10 * 9.5)
        QTest::newRow("tie in y") << QList<double>{1, 2, 3, 4, 5} << QList<double>{5, 6, 7, 8, 7}
                                  << 8 / std::sqrt(95.0);
        // ranks 1.5 1.5 3.5 3.5 against 1.5 3.5 1.5 3.5
        QTest::newRow("ties in both, unrelated") << QList<double>{1, 1, 2, 2} << QList<double>{1, 2, 1, 2} << 0.0;
        // ranks 2 2 2 4 against 1 2 3 4: 3 / sqrt(3 * 5)
        QTest::newRow("three-way tie") << QList<double>{7, 7, 7, 9} << QList<double>{1, 2, 3, 4} << 3 / std::sqrt(15.0);
        // Token counts against NormKeyTypes, short files first: the length
        // bias. Ranks 3 1.5 4 1.5 against 2 4 1 3: -4.5 / sqrt(4.5 * 5)
        QTest::newRow("length bias") << QList<double>{120, 30, 800, 30} << QList<double>{210.5, 300, 95.25, 280}
                                     << -4.5 / std::sqrt(4.5 * 5);
        // A single pair has no spread in its ranks: both sums of squares are 0 and the quotient is
        // undefined.
        QTest::newRow("one pair") << QList<double>{1} << QList<double>{2} << none;
        QTest::newRow("no pairs") << QList<double>{} << QList<double>{} << none;
        // Equal values all get rank 2, so sum dx^2 is 0, as with one pair.
        QTest::newRow("constant x") << QList<double>{3, 3, 3} << QList<double>{1, 2, 3} << none;
        QTest::newRow("constant y") << QList<double>{1, 2, 3} << QList<double>{0, 0, 0} << none;
        // NaN has no place in an order, so one of them leaves the whole column without ranks to
        // use.
        QTest::newRow("NaN") << QList<double>{1, 2, none} << QList<double>{1, 2, 3} << none;
        QTest::newRow("lengths differ") << QList<double>{1, 2, 3} << QList<double>{1, 2} << none;
    }
    void spearman()
    {
        QFETCH(QList<double>, x);
        QFETCH(QList<double>, y);
        QFETCH(double, rho);
        const std::vector<double> xs = reals(x), ys = reals(y);
        const std::optional<double> got = spearmanRho(xs, ys);
        if (std::isnan(rho)) {
            QCOMPARE(show(got), QString("none"));
            return;
        }
        QVERIFY(got);
        QVERIFY2(std::fabs(*got - rho) < 1e-12, qPrintable(show(got)));
        // Rounding could carry a perfect correlation just past 1, which the tolerance above would
        // let through.
        QVERIFY(*got >= -1.0 && *got <= 1.0);
    }

    void top3_data()
    {
        QTest::addColumn<QList<qlonglong>>("keywordCounts");
        QTest::addColumn<QString>("share");
        QTest::newRow("three of five") << QList<qlonglong>{5, 1, 1, 1, 2} << "0.8";
        // The three largest counts are taken wherever they stand: (4 + 3 + 2) / 10.
        QTest::newRow("largest last") << QList<qlonglong>{1, 2, 3, 4} << "0.9";
        QTest::newRow("ties") << QList<qlonglong>{2, 2, 2, 2} << "0.75";
        QTest::newRow("fewer than three keywords") << QList<qlonglong>{3, 1} << "1.0";
        QTest::newRow("no keyword tokens") << QList<qlonglong>{} << "none";
        // The total is 0, so there is nothing to take a share of.
        QTest::newRow("list counts cancel") << QList<qlonglong>{5, -5} << "none";
        // The negative count enters both sums: (4 + 1 - 1) / (4 + 1 - 1).
        QTest::newRow("a negative list count") << QList<qlonglong>{4, -1, 1} << "1.0";
        // The sums leave the 64-bit range; the share does not.
        const qlonglong big = std::numeric_limits<qlonglong>::max();
        QTest::newRow("near the 64-bit limit") << QList<qlonglong>{big, big, big, big} << "0.75";
    }
    void top3()
    {
        QFETCH(QList<qlonglong>, keywordCounts);
        QFETCH(QString, share);
        QCOMPARE(show(top3Share(counts(keywordCounts))), share);
    }
};

QTEST_GUILESS_MAIN(TestRobustRanking)
#include "tst_robustranking.moc"
