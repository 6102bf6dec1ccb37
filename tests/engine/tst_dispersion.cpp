#include "engine/RunError.h"
#include "engine/results/KeywordDispersion.h"
#include "engine/stats/Dispersion.h"

#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

using namespace velmora;

// The bytes held through operator new and their peak, to see what the
// dispersion of many keywords over many files holds at once.
namespace {
std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

void* tracked(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = g_held += malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void untracked(void* p) noexcept
{
    if (p) {
        g_held -= malloc_usable_size(p);
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n)
{
    return tracked(n);
}
void* operator new[](std::size_t n)
{
    return tracked(n);
}
void operator delete(void* p) noexcept
{
    untracked(p);
}
void operator delete[](void* p) noexcept
{
    untracked(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    untracked(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    untracked(p);
}

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::vector<Count> counts(const QList<qlonglong>& list)
{
    return std::vector<Count>(list.begin(), list.end());
}

bool matches(const std::optional<double>& got, double expected)
{
    if (std::isnan(expected))
        return !got;
    return got && std::isfinite(*got) && std::fabs(*got - expected) < 1e-12;
}

QString show(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'g', 17) : QString("none");
}

} // namespace

class TestDispersion : public QObject
{
    Q_OBJECT

private slots:
    // Each row worked by hand with exact fractions: s_i = tokens_i / all
    // tokens, v_i = count_i / Freq, p_i = count_i / tokens_i.
    void figures_data()
    {
        QTest::addColumn<QList<qlonglong>>("tokens");
        QTest::addColumn<QList<qlonglong>>("keyword");
        QTest::addColumn<qlonglong>("freq");
        QTest::addColumn<qlonglong>("range");
        QTest::addColumn<double>("rangePercent"); // NaN: no value
        QTest::addColumn<double>("dp");
        QTest::addColumn<double>("dpNorm");
        QTest::addColumn<double>("d");
        // v 1 0 0 0 against s 1/4 each: DP (3/4 + 3 * 1/4) / 2; p 0.08 0 0 0
        // has sd / mean = sqrt(3) = sqrt(n - 1), so D is 0.
        QTest::newRow("in one file only") << QList<qlonglong>{100, 100, 100, 100} << QList<qlonglong>{8, 0, 0, 0} << 8LL
                                          << 1LL << 25.0 << 0.75 << 1.0 << 0.0;
        QTest::newRow("spread evenly") << QList<qlonglong>{50, 100, 150} << QList<qlonglong>{1, 2, 3} << 6LL << 3LL
                                       << 100.0 << 0.0 << 0.0 << 1.0;
        // s 0 0.4 0.6, v 0 0.2 0.8: DP 0.2, min s 0 so DPnorm = DP; D over the
        // two files with tokens: p 1/20 and 2/15, mean 11/120, sd 5/120, D 6/11.
        QTest::newRow("a file of zero tokens") << QList<qlonglong>{0, 40, 60} << QList<qlonglong>{0, 2, 8} << 10LL
                                               << 2LL << 200.0 / 3.0 << 0.2 << 0.2 << 6.0 / 11.0;
        QTest::newRow("single file") << QList<qlonglong>{30} << QList<qlonglong>{3} << 3LL << 1LL << 100.0 << 0.0
                                     << kNone << kNone;
        // s 0.1 0.9, v 0.5 0.5: DP 0.4, DPnorm 0.4 / 0.9; p 1/2 and 1/18,
        // mean 5/18, sd 4/18, D 1 - 4/5.
        QTest::newRow("two files of unequal size")
            << QList<qlonglong>{10, 90} << QList<qlonglong>{5, 5} << 10LL << 2LL << 100.0 << 0.4 << 4.0 / 9.0 << 0.2;
        // DP 7/25; p 1/3 0 0.4 0.4 over four files, mean 17/60,
        // sd sqrt(99) / 60, D 1 - sqrt(33) / 17.
        QTest::newRow("five files, one empty") << QList<qlonglong>{3, 7, 0, 10, 5} << QList<qlonglong>{1, 0, 0, 4, 2}
                                               << 7LL << 3LL << 60.0 << 0.28 << 0.28 << 1.0 - std::sqrt(33.0) / 17.0;
        QTest::newRow("only one file with tokens")
            << QList<qlonglong>{0, 12} << QList<qlonglong>{0, 4} << 4LL << 1LL << 50.0 << 0.0 << 0.0 << kNone;
        QTest::newRow("keyword absent") << QList<qlonglong>{20, 20} << QList<qlonglong>{0, 0} << 0LL << 0LL << 0.0
                                        << kNone << kNone << kNone;
        QTest::newRow("no tokens at all")
            << QList<qlonglong>{0, 0} << QList<qlonglong>{0, 0} << 0LL << 0LL << 0.0 << kNone << kNone << kNone;
        // List-format counts that cancel: Freq 0 and a mean p of 0 would
        // divide by zero.
        QTest::newRow("list counts cancel")
            << QList<qlonglong>{10, 10} << QList<qlonglong>{1, -1} << 0LL << 1LL << 50.0 << kNone << kNone << kNone;
        QTest::newRow("no parts") << QList<qlonglong>{} << QList<qlonglong>{} << 0LL << 0LL << kNone << kNone << kNone
                                  << kNone;
    }
    void figures()
    {
        QFETCH(QList<qlonglong>, tokens);
        QFETCH(QList<qlonglong>, keyword);
        QFETCH(qlonglong, freq);
        QFETCH(qlonglong, range);
        QFETCH(double, rangePercent);
        QFETCH(double, dp);
        QFETCH(double, dpNorm);
        QFETCH(double, d);
        const Dispersion got = dispersion(counts(tokens), counts(keyword));
        QCOMPARE(qlonglong(got.freq), freq);
        QCOMPARE(qlonglong(got.range), range);
        QVERIFY2(matches(got.rangePercent, rangePercent), qPrintable(show(got.rangePercent)));
        QVERIFY2(matches(got.dp, dp), qPrintable(show(got.dp)));
        QVERIFY2(matches(got.dpNorm, dpNorm), qPrintable(show(got.dpNorm)));
        QVERIFY2(matches(got.juillandD, d), qPrintable(show(got.juillandD)));
    }

    void failures()
    {
        const std::vector<Count> two{10, 10}, one{3};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, dispersion(two, one));
        const std::vector<Count> huge{std::numeric_limits<Count>::max(), 1};
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, dispersion(two, huge));
    }

    // The rows of keyword_dispersion.txt: reals in the logs' shortest
    // round-trip form (each the double of the evaluation order above,
    // computed apart), empty fields where a figure has no value.
    void rows_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QList<qlonglong>>("tokens");
        QTest::addColumn<QList<qlonglong>>("counts");
        QTest::addColumn<QString>("row");
        QTest::newRow("every figure") << "war" << QList<qlonglong>{0, 40, 60} << QList<qlonglong>{0, 2, 8}
                                      << "war\t10\t2\t66.66666666666667\t0.20000000000000004\t0.20000000000000004\t"
                                         "0.5454545454545455\n";
        QTest::newRow("in one file only") << "lamb" << QList<qlonglong>{100, 100, 100, 100}
                                          << QList<qlonglong>{8, 0, 0, 0} << "lamb\t8\t1\t25.0\t0.75\t1.0\t0.0\n";
        QTest::newRow("single file") << "dog" << QList<qlonglong>{30} << QList<qlonglong>{3}
                                     << "dog\t3\t1\t100.0\t0.0\t\t\n";
        QTest::newRow("no value but Range%")
            << "cat" << QList<qlonglong>{20, 20} << QList<qlonglong>{0, 0} << "cat\t0\t0\t0.0\t\t\t\n";
        QTest::newRow("keyword with non-ASCII letters")
            << QString::fromUtf8("straße") << QList<qlonglong>{10, 90} << QList<qlonglong>{5, 5}
            << QString::fromUtf8("straße\t10\t2\t100.0\t0.4\t0.4444444444444445\t0.20000000000000007\n");
    }
    void rows()
    {
        QFETCH(QString, keyword);
        QFETCH(QList<qlonglong>, tokens);
        QFETCH(QList<qlonglong>, counts);
        QFETCH(QString, row);
        const Dispersion d = dispersion(::counts(tokens), ::counts(counts));
        QCOMPARE(QString::fromStdString(dispersionRow(keyword.toStdString(), d)), row);
    }

    // Figures at their limits print as the limit: D within [0, 1] and
    // exactly 1 for equal proportions (a mean of n equal shares need not be
    // the share itself); Range% without a rounding of range / parts.
    void limits_data()
    {
        QTest::addColumn<QList<qlonglong>>("tokens");
        QTest::addColumn<QList<qlonglong>>("counts");
        QTest::addColumn<QString>("rangePercent");
        QTest::addColumn<QString>("d");
        QTest::newRow("3 equal shares of 1/10") << QList<qlonglong>(3, 10) << QList<qlonglong>(3, 1) << "100.0"
                                                << "1.0";
        QTest::newRow("19 equal shares of 1/3") << QList<qlonglong>(19, 3) << QList<qlonglong>(19, 1) << "100.0"
                                                << "1.0";
        QTest::newRow("10 equal shares of 7/100") << QList<qlonglong>(10, 100) << QList<qlonglong>(10, 7) << "100.0"
                                                  << "1.0";
        QTest::newRow("equal shares, an empty file beside")
            << QList<qlonglong>{10, 0, 10, 10} << QList<qlonglong>{1, 0, 1, 1} << "75.0"
            << "1.0";
        QTest::newRow("one file of three holds it")
            << QList<qlonglong>{5, 6, 7} << QList<qlonglong>{1, 0, 0} << "33.333333333333336"
            << "0.0";
        QTest::newRow("one file of three holds it, larger")
            << QList<qlonglong>{29, 30, 31} << QList<qlonglong>{1, 0, 0} << "33.333333333333336"
            << "0.0";
        QList<qlonglong> eleven(80, 0);
        for (int i = 0; i < 11; ++i)
            eleven[i] = 1;
        // 11 * 100 / 80 is 13.75 exactly; 11 / 80 * 100 is not.
        QTest::newRow("11 of 80 files") << QList<qlonglong>(80, 1) << eleven << "13.75" << QString();
    }
    void limits()
    {
        QFETCH(QList<qlonglong>, tokens);
        QFETCH(QList<qlonglong>, counts);
        QFETCH(QString, rangePercent);
        QFETCH(QString, d);
        const QStringList fields =
            QString::fromStdString(dispersionRow("k", dispersion(::counts(tokens), ::counts(counts)))).split('\t');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[3], rangePercent);
        if (!d.isEmpty()) // empty: not at a limit
            QCOMPARE(fields[6].trimmed(), d);
    }

    // Thousands of keywords over hundreds of files, each file holding a few:
    // what is held grows with the pairs that occur, not keywords x files,
    // and the figures are those of the dense form.
    void manyKeywordsOverManyFiles()
    {
        constexpr int kFiles = 600, kKeywords = 20000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RunRecord run;
        for (int k = 0; k < kKeywords; ++k) {
            std::string name = "w";
            name += char('a' + k % 26);
            name += std::to_string(k);
            run.keywords.push_back({name, 0, {}, {}});
        }
        // File f holds keyword f three times and keyword f + 1 once.
        std::vector<Count> tokens(kFiles, 0);
        for (int f = 0; f < kFiles; ++f) {
            const std::string path = dir.filePath(QString("f%1.txt").arg(f)).toStdString();
            const std::string a = run.keywords[std::size_t(f)].keyword, b = run.keywords[std::size_t(f + 1)].keyword;
            std::ofstream(path) << a << ' ' << a << ' ' << b << ' ' << a << " filler";
            run.job.tarFilenames.push_back(path);
            tokens[std::size_t(f)] = 5;
        }
        // Counted with letters only, the digits split a keyword: count as
        // the run would with a definition that keeps them.
        run.job.tokenDef = "[\\p{L}\\p{N}]+";

        const std::size_t before = g_held.load();
        g_peak.store(before);
        const std::vector<KeywordDispersionRow> rows = keywordDispersion(run);
        const std::size_t peak = g_peak.load() - before;
        QCOMPARE(rows.size(), std::size_t(kKeywords));
        // A matrix of counts alone would be 96 MB.
        const std::size_t matrix = std::size_t(kFiles) * kKeywords * sizeof(Count);
        QVERIFY2(peak < matrix / 8, qPrintable(QString("peak %1 bytes").arg(peak)));
        for (const std::size_t k : {std::size_t(0), std::size_t(1), std::size_t(150), std::size_t(kFiles),
                                    std::size_t(kFiles + 1), std::size_t(kKeywords - 1)}) {
            std::vector<Count> dense(kFiles, 0);
            if (k < std::size_t(kFiles))
                dense[k] += 3;
            if (k >= 1 && k - 1 < std::size_t(kFiles))
                dense[k - 1] += 1;
            const Dispersion want = dispersion(tokens, dense);
            const Dispersion& got = rows[k].figures;
            QCOMPARE(rows[k].keyword, run.keywords[k].keyword);
            QCOMPARE(dispersionRow(rows[k].keyword, got), dispersionRow(rows[k].keyword, want));
        }
        QCOMPARE(rows[150].figures.range, Count(2));
    }

    // Counts given by part: out of order or beyond the parts is refused.
    void partCountsChecked()
    {
        const std::vector<Count> tokens{10, 10, 10};
        const DispersionParts parts(tokens);
        const std::vector<std::pair<std::uint32_t, Count>> beyond{{3, 1}}, unordered{{2, 1}, {1, 1}};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, parts.of(beyond));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, parts.of(unordered));
        const std::vector<std::pair<std::uint32_t, Count>> two{{0, 2}, {2, 4}};
        const std::vector<Count> same{2, 0, 4};
        QCOMPARE(dispersionRow("k", parts.of(two)), dispersionRow("k", dispersion(tokens, same)));
    }

    void header()
    {
        QCOMPARE(QString::fromUtf8(kDispersionHeader.data(), qsizetype(kDispersionHeader.size())),
                 QString("Keyword\tFreq\tRange\tRange%\tDP\tDPnorm\tD\n"));
    }
};

QTEST_GUILESS_MAIN(TestDispersion)
#include "tst_dispersion.moc"
