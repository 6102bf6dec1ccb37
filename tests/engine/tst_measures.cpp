/*
 * Pins the numeric results of the log-likelihood forms, nine effect measures and the significance
 * thresholds. In the measure tables the four counts are, in order, the frequency in the target,
 * the frequency in the reference, and the sizes of the two. Most expected values are compared as
 * text, down to the last digit, so even a regrouped floating-point expression can fail a row.
 * Failure slots require an ArithmeticError where a division by zero, an impossible logarithm or an
 * overflow would otherwise give a meaningless number.
 */
#include "engine/RunError.h"
#include "engine/stats/EffectMeasures.h"
#include "engine/stats/KeynessMeasures.h"
#include "engine/stats/Threshold.h"
#include "engine/text/NumberFormat.h"

#include <QtTest>

using namespace velmora;

namespace {

// Shortest round-trip text: equal texts mean bit-equal doubles.
QString text(double x)
{
    // QCOMPARE on two doubles allows a small relative difference, so the values are compared as
    // text instead.
    return QString::fromStdString(formatReal(x));
}

} // namespace

class TestMeasures : public QObject
{
    Q_OBJECT

private slots:
    // For 10 5 50 100 the expected frequencies are 50 * 15 / 150 = 5 and 10. LL2 is 2 * (10
    // ln(10/5) + 5 ln(5/10)) = 10 ln 2 = 6.93; LL4 adds the same kind of term for the remaining 40
    // and 95 tokens, about 0.85, which gives 7.78.
    void logLikelihood_data()
    {
        QTest::addColumn<qlonglong>("o11");
        QTest::addColumn<qlonglong>("o21");
        QTest::addColumn<qlonglong>("r1");
        QTest::addColumn<qlonglong>("r2");
        QTest::addColumn<QString>("ll2"); // "none" for no value, "int 0" for the whole number
        QTest::addColumn<QString>("ll4");
        QTest::newRow("10 5 50 100") << 10LL << 5LL << 50LL << 100LL << "6.931471805599453"
                                     << "7.781600994441173";
        QTest::newRow("large") << 3308LL << 12847LL << 721212LL << 3174976LL << "40.31995431020175"
                               << "40.49231488966734";
        // The zero frequency adds nothing to the sum instead of failing on ln 0: LL2 is 2 * 8
        // ln(8/4) = 11.09.
        QTest::newRow("absent from reference") << 8LL << 0LL << 10LL << 10LL << "11.090354888959125"
                                               << "16.9124182096065";
        QTest::newRow("equal relative") << 10LL << 20LL << 50LL << 100LL << "0.0"
                                        << "0.0";
        // 5 in 100 is less than 10 in 100, and a type relatively rarer in the target gets no value
        // at all, which is different from the 0.0 of equal shares above.
        QTest::newRow("less frequent") << 5LL << 10LL << 100LL << 100LL << "none"
                                       << "none";
        // With both frequencies zero the two forms differ in type: LL2 holds the whole number 0,
        // LL4 the double 0.0.
        QTest::newRow("both zero") << 0LL << 0LL << 100LL << 100LL << "int 0"
                                   << "0.0";
    }
    void logLikelihood()
    {
        QFETCH(qlonglong, o11);
        QFETCH(qlonglong, o21);
        QFETCH(qlonglong, r1);
        QFETCH(qlonglong, r2);
        QFETCH(QString, ll2);
        QFETCH(QString, ll4);
        const KeynessMeasures km;
        // Keeps the three possible results apart as text. Converting both alternatives of the
        // variant to double would hide whether a whole number or a real came back.
        auto show = [](const std::optional<Number>& v) -> QString {
            if (!v)
                return "none";
            if (std::holds_alternative<Count>(*v))
                return "int " + QString::number(std::get<Count>(*v));
            return text(std::get<double>(*v));
        };
        QCOMPARE(show(km.LL(o11, o21, r1, r2, "LL2")), ll2);
        QCOMPARE(show(km.LL(o11, o21, r1, r2, "LL4")), ll4);
        QCOMPARE(show(km.LL(o11, o21, r1, r2)), ll4);     // default form
        QCOMPARE(show(km.LL(o11, o21, r1, r2, "")), ll2); // any other text
    }

    // In each call one of the two sizes is 0, so a relative or expected frequency would divide by
    // zero. An exception is required, not an infinity or a NaN.
    void logLikelihoodFailures()
    {
        const KeynessMeasures km;
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, km.LL(3, 1, 10, 0, "LL4"));
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, km.LL(3, 1, 10, 0, "LL2"));
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, km.LL(0, 0, 0, 10, "LL4"));
    }

    void effects_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<qlonglong>>("counts");
        QTest::addColumn<QString>("expected");
        // In b and c the type is absent from the reference. The ratio measures then use 0.5 in
        // place of 0: for b, RRF is 0.08 / (0.5 / 100) = 16 and Log Ratio is log2(16) = 4. The
        // difference measure keeps the true 0 and gives 0.08.
        const QList<qlonglong> a{10, 5, 50, 100}, b{8, 0, 100, 100}, c{8, 0, 10, 10};
        const char* labels[] = {"Ratio of relative frequencies (RRF)",
                                "Diff of relative frequencies (DRF)",
                                "Difference Coefficient (Relative)",
                                "Yule's Q",
                                "%Diff",
                                "Dice coefficient",
                                "MU",
                                "Odds Ratio",
                                "Log Ratio"};
        const char* rowA[] = {"4.0",   "0.15000000000000002", "0.6", "0.6521739130434783",
                              "300.0", "0.3076923076923077",  "2.0", "4.75",
                              "2.0"};
        const char* rowB[] = {
            "16.0", "0.08", "1.0", "1.0", "1500.0", "0.14814814814814814", "2.0", "17.391304347826086", "4.0"};
        const char* rowC[] = {"16.0", "0.8", "1.0", "1.0", "1500.0", "0.8888888888888888", "2.0", "80.0", "4.0"};
        // The 9 must match the length of labels and of the three row arrays, which are paired by
        // index. The label is passed as an argument for %s, because the '%' of "%Diff" would be
        // taken for a conversion in the format string itself.
        for (int i = 0; i < 9; ++i) {
            QTest::addRow("%s 10,5,50,100", labels[i]) << labels[i] << a << rowA[i];
            QTest::addRow("%s 8,0,100,100", labels[i]) << labels[i] << b << rowB[i];
            QTest::addRow("%s 8,0,10,10", labels[i]) << labels[i] << c << rowC[i];
        }
        QTest::newRow("RRF 8,1") << labels[0] << QList<qlonglong>{8, 1, 100, 100} << "8.0";
        QTest::newRow("DRF 25,25") << labels[1] << QList<qlonglong>{25, 25, 50, 100} << "0.25";
        QTest::newRow("LOG_RATIO 8,1") << labels[8] << QList<qlonglong>{8, 1, 10, 10} << "3.0";
        // The exact quotient 16/9 rounds to 1.7777777777777777. The expected text is one step
        // higher, which fixes the order in which the divisions and multiplications are done.
        QTest::newRow("MU order of evaluation") << labels[6] << QList<qlonglong>{8, 1, 100, 100} << "1.777777777777778";
        // Absence from the reference does not guarantee a positive result: 1/1000 = 0.001 against
        // 0.5/100 = 0.005 gives (0.001 - 0.005) / 0.005 * 100 = -80.
        QTest::newRow("DIFF below neutral") << labels[4] << QList<qlonglong>{1, 0, 1000, 100} << "-80.0";
        QTest::newRow("RRF below neutral") << labels[0] << QList<qlonglong>{1, 0, 1000, 100} << "0.2";
        // Products beyond 2^53: the quotient of the exact whole numbers
        // (computed independently with arbitrary-precision integers).
        const QList<qlonglong> big{123456789, 98765431, 987654321, 1234567891};
        QTest::newRow("DCR exact big") << labels[2] << big << "0.21951219213444378";
        QTest::newRow("YulesQ big") << labels[3] << big << "0.2432432397937911";
        QTest::newRow("DIFF big") << labels[4] << big << "56.24999901914063";
    }
    void effects()
    {
        QFETCH(QString, label);
        QFETCH(QList<qlonglong>, counts);
        QFETCH(QString, expected);
        const EffectMeasures em;
        // The lookup gives a pointer to a member function, null for an unknown label, so it has to
        // be checked before the call through em.
        const auto fn = EffectMeasures::byLabel(label.toStdString());
        QVERIFY(fn);
        QCOMPARE(text((em.*fn)(counts[0], counts[1], counts[2], counts[3])), expected);
    }

    void effectFailures_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<qlonglong>>("counts");
        QTest::newRow("RRF r1=0") << "Ratio of relative frequencies (RRF)" << QList<qlonglong>{0, 0, 0, 10};
        QTest::newRow("DRF r2=0") << "Diff of relative frequencies (DRF)" << QList<qlonglong>{1, 0, 10, 0};
        QTest::newRow("DCR zero sum") << "Difference Coefficient (Relative)" << QList<qlonglong>{0, 0, 10, 10};
        // The type makes up both texts completely, so both cross products, 5 * (7 - 7) and 7 * (5
        // - 5), are 0 and the quotient would be 0 / 0.
        QTest::newRow("YulesQ only type") << "Yule's Q" << QList<qlonglong>{5, 7, 5, 7};
        QTest::newRow("DIFF r1=0") << "%Diff" << QList<qlonglong>{0, 0, 0, 10};
        QTest::newRow("DICE zero") << "Dice coefficient" << QList<qlonglong>{0, 0, 0, 10};
        QTest::newRow("MU c1=0") << "MU" << QList<qlonglong>{0, 0, 10, 10};
        // No other tokens are left in the target (10 - 10 = 0), so the odds 10 / 0 do not exist.
        QTest::newRow("OR whole target") << "Odds Ratio" << QList<qlonglong>{10, 3, 10, 20};
        QTest::newRow("LOG_RATIO o11=0") << "Log Ratio" << QList<qlonglong>{0, 3, 10, 20};
        QTest::newRow("LOG_RATIO negative") << "Log Ratio" << QList<qlonglong>{-2, 3, 10, 20};
    }
    void effectFailures()
    {
        QFETCH(QString, label);
        QFETCH(QList<qlonglong>, counts);
        const EffectMeasures em;
        const auto fn = EffectMeasures::byLabel(label.toStdString());
        QVERIFY(fn);
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, (em.*fn)(counts[0], counts[1], counts[2], counts[3]));
    }

    // List-format counts near the ends of the 64-bit range take some exact
    // products and sums past 128 bits: the measure fails instead of wrapping
    // (which gave %Diff 200.0 for the first row).
    void countsPast128Bits_data()
    {
        QTest::addColumn<QString>("measure"); // LL4, LL2 or an effect label
        QTest::addColumn<QList<qlonglong>>("counts");
        QTest::addColumn<QString>("message");
        // One product big * big is 8.1e37 and still fits a signed 128-bit integer, whose limit is
        // about 1.7e38; a factor of 100 does not. With min, two products of 2^126 add up to 2^127,
        // just one above the maximum.
        const qlonglong big = 9000000000000000000LL, min = INT64_MIN;
        const QString tooLarge = "integer overflow: the counts are too large for ";
        QTest::newRow("%Diff") << "%Diff" << QList<qlonglong>{big, big, big, big} << tooLarge + "%Diff";
        QTest::newRow("%Diff, absent from the reference")
            << "%Diff" << QList<qlonglong>{big, 0, big, big} << tooLarge + "%Diff";
        QTest::newRow("log-likelihood, 4-term")
            << "LL4" << QList<qlonglong>{-big, -big, big, big} << tooLarge + "the log-likelihood";
        QTest::newRow("log-likelihood, 2-term")
            << "LL2" << QList<qlonglong>{-big, -big, big, big} << tooLarge + "the log-likelihood";
        QTest::newRow("log-likelihood, lowest counts")
            << "LL4" << QList<qlonglong>{min, min, min, min} << tooLarge + "the log-likelihood";
        QTest::newRow("Yule's Q") << "Yule's Q" << QList<qlonglong>{big, -big, -big, big} << tooLarge + "Yule's Q";
        QTest::newRow("Difference Coefficient")
            << "Difference Coefficient (Relative)" << QList<qlonglong>{min, min, min, min}
            << tooLarge + "Difference Coefficient (Relative)";
    }
    void countsPast128Bits()
    {
        QFETCH(QString, measure);
        QFETCH(QList<qlonglong>, counts);
        QFETCH(QString, message);
        const Count o11 = counts[0], o21 = counts[1], r1 = counts[2], r2 = counts[3];
        try {
            // Works as a switch because no effect label begins with "LL"; "Log Ratio" differs in
            // its second letter. QFAIL leaves the slot, so a log-likelihood row never goes on to
            // the label lookup.
            if (measure.startsWith("LL")) {
                const auto ll = KeynessMeasures().LL(o11, o21, r1, r2, measure.toStdString());
                QFAIL(qPrintable("no failure: " + (ll ? text(toReal(*ll)) : QString("none"))));
            }
            const auto fn = EffectMeasures::byLabel(measure.toStdString());
            QVERIFY(fn);
            const double value = (EffectMeasures().*fn)(o11, o21, r1, r2);
            QFAIL(qPrintable("no failure: " + text(value)));
        } catch (const ArithmeticError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    void unknownEffectLabel()
    {
        // The match is exact, including case: the known label is "Log Ratio" with a capital R.
        QVERIFY(!EffectMeasures::byLabel("Log ratio"));
        QVERIFY(!EffectMeasures::byLabel(""));
    }

    // Plain levels ignore the number of types, so they pass 0. With Bonferroni the level is
    // divided by it: 0.01 / 1000 = 0.00001, which is why that row repeats the 19.5114 of the plain
    // level.
    void threshold_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("types");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.05") << "0.05" << 0 << 3.8415;
        QTest::newRow("0.01") << "0.01" << 0 << 6.6349;
        QTest::newRow("0.001") << "0.001" << 0 << 10.8276;
        QTest::newRow("0.0001") << "0.0001" << 0 << 15.1367;
        QTest::newRow("0.00001") << "0.00001" << 0 << 19.5114;
        QTest::newRow("0.000001") << "0.000001" << 0 << 23.9281;
        QTest::newRow("0.05 B 100") << "0.05 + Bonferroni" << 100 << 12.1157;
        QTest::newRow("0.05 B 1000") << "0.05 + Bonferroni" << 1000 << 16.4481;
        QTest::newRow("0.05 B 10000") << "0.05 + Bonferroni" << 10000 << 20.8373;
        QTest::newRow("0.01 B 1000") << "0.01 + Bonferroni" << 1000 << 19.5114;
        QTest::newRow("0.001 B 1000") << "0.001 + Bonferroni" << 1000 << 23.9281;
        QTest::newRow("0.0001 B 1000") << "0.0001 + Bonferroni" << 1000 << 28.3740;
    }
    void threshold()
    {
        QFETCH(QString, label);
        QFETCH(int, types);
        QFETCH(double, expected);
        const auto t = resolveThreshold(label.toStdString(), static_cast<std::size_t>(types));
        QVERIFY(t);
        // The table has four decimals, so half a unit of the fourth is the widest error that
        // rounding alone explains.
        QVERIFY2(std::abs(*t - expected) < 0.5e-4, qPrintable(text(*t)));
    }

    void thresholdEdges()
    {
        // T = 1 gives exactly the plain level.
        QCOMPARE(*resolveThreshold("0.01 + Bonferroni", 1), *resolveThreshold("0.01", 0));
        // The quantile itself is accurate: P(X > x) = q for X ~ chi2(1) means
        // erfc(sqrt(x / 2)) = q.
        const double x = *resolveThreshold("0.05 + Bonferroni", 1000);
        // The level is 0.05 / 1000 = 5e-5. Dividing by it makes the tolerance relative; an
        // absolute 1e-12 would say much less about so small a probability.
        QVERIFY(std::abs(std::erfc(std::sqrt(x / 2)) / 5e-5 - 1) < 1e-12);
        // Unknown labels give no value and do not throw. A trailing blank is enough to miss, and
        // 0.00001 is known as a plain level but not together with Bonferroni.
        for (const char* none : {"0.0", "", "0.05 ", "0.00001 + Bonferroni", "Bonferroni"})
            QVERIFY2(!resolveThreshold(none, 10), none);
        // With zero types the correction would divide by zero, so a known label can still throw.
        QVERIFY_THROWS_EXCEPTION(ArithmeticError, resolveThreshold("0.05 + Bonferroni", 0));
        QVERIFY(resolveThreshold("0.05", 0)); // no division without Bonferroni
    }
};

QTEST_APPLESS_MAIN(TestMeasures)
#include "tst_measures.moc"
