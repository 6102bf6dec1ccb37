/*
 * Table-driven checks of how numbers become text: doubles in round-trip form, counts as plain
 * integers, and reals with one decimal. Qt Test fills a table from a _data slot and runs the slot
 * of the same name once per row, which fetches the columns by name. Texts are compared exactly, so
 * one changed digit, or a switch to an exponent at another size, fails a row.
 */
#include "engine/text/NumberFormat.h"

#include <QtTest>

#include <limits>

using namespace velmora;

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void real_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 300.0 << "300.0";
        QTest::newRow("point six") << 0.6 << "0.6";
        QTest::newRow("1e-4 positional") << 0.0001 << "0.0001";
        QTest::newRow("keyness") << 7.781600994441173 << "7.781600994441173";
        QTest::newRow("sum 0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("16 digits") << 1234567890123456.0 << "1234567890123456.0";
        // Below 1e-4 the text turns to an exponent, written with at least two digits: 5e-05, not
        // 5e-5.
        QTest::newRow("5e-05") << 5e-05 << "5e-05";
        QTest::newRow("1e-05") << 1e-05 << "1e-05";
        QTest::newRow("1.5e-07") << 1.5e-07 << "1.5e-07";
        QTest::newRow("1e+16") << 1e16 << "1e+16";
        QTest::newRow("1.23e+17") << 1.2345678901234568e+17 << "1.2345678901234568e+17";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("negative tiny") << -1.5e-300 << "-1.5e-300";
        QTest::newRow("e+100") << 1e100 << "1e+100";
        // Doubles are 2 apart here, so this is the last one before 1e16. It is still positional,
        // which puts the switch to an exponent exactly at 1e16.
        QTest::newRow("below 1e16") << 9999999999999998.0 << "9999999999999998.0";
        QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    }
    void real()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(formatReal(value)), text);
    }

    void number()
    {
        // The type held by the Number picks the form: Count 0 gives "0", the double 0.0 gives
        // "0.0".
        QCOMPARE(formatNumber(Number(Count(12))), std::string("12"));
        QCOMPARE(formatNumber(Number(Count(0))), std::string("0"));
        QCOMPARE(formatNumber(Number(0.0)), std::string("0.0"));
        QCOMPARE(formatNumber(Number(4.0)), std::string("4.0"));
        QCOMPARE(formatInt(-12), std::string("-12"));
        // This value has no positive counterpart in 64 bits, so code that negates before printing
        // would overflow on it.
        QCOMPARE(formatInt(std::numeric_limits<Count>::min()), std::string("-9223372036854775808"));
    }

    void fixed1_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 6.25, 31.25 and 6.75 are exact in binary, so they are true ties and go to the even
        // digit.
        QTest::newRow("tie down to even") << 6.25 << "6.2";
        QTest::newRow("tie 31.25") << 31.25 << "31.2";
        QTest::newRow("tie up to even") << 6.75 << "6.8";
        QTest::newRow("two thirds") << 50.0 / 3.0 << "16.7";
        QTest::newRow("one third") << 100.0 / 3.0 << "33.3";
        // 0.35 is stored a little below 0.35, so it goes down.
        QTest::newRow("binary below tie") << 0.35 << "0.3";
        // 0.45 is stored a little above 0.45.
        QTest::newRow("binary above tie") << 0.45 << "0.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 12.0 << "12.0";
        QTest::newRow("large, never exponent") << 1e20 << "100000000000000000000.0";
        QTest::newRow("tiny") << 1e-20 << "0.0";
        QTest::newRow("negative") << -2.25 << "-2.2";
    }
    void fixed1()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(formatFixed1(value)), text);
    }
};

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
