/*
 * Tests two checks that hint at a mistaken token definition. The first looks for raw line breaks
 * and tabs in the pattern's text and returns one message per kind, line break first. The second
 * compares a token count with a size in bytes and reports fewer than one token per 1000 bytes.
 * Both are called directly on plain values, with no files involved.
 */
#include "engine/text/TokenDefinitionCheck.h"

#include <QtTest>

#include <cstdint>
#include <limits>

using namespace velmora;

class TestTokenDefCheck : public QObject
{
    Q_OBJECT

private slots:
    void warnings_data()
    {
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<QStringList>("warnings");
        const QString lineBreak = "The token definition contains a line break";
        const QString tab = "The token definition contains a tab";
        QTest::newRow("default") << "[\\p{L}]+" << QStringList{};
        // The doubled backslashes reach the check as a backslash and a letter, not as control
        // characters, so nothing is reported.
        QTest::newRow("escapes are pattern syntax") << "[^\\n\\t\\r ]+" << QStringList{};
        QTest::newRow("Enter at the end") << "[\\p{L}]+\n" << QStringList{lineBreak};
        // CR and LF are both line breaks, yet the warning appears once.
        QTest::newRow("pasted CR LF in the middle") << "[\\p{L}]+\r\n(?:'s)?" << QStringList{lineBreak};
        QTest::newRow("lone CR") << "\r[\\p{L}]+" << QStringList{lineBreak};
        QTest::newRow("vertical tab") << "a\vb" << QStringList{lineBreak};
        QTest::newRow("form feed") << "a\fb" << QStringList{lineBreak};
        QTest::newRow("record separator") << QString("a") + QChar(0x1E) + "b" << QStringList{lineBreak};
        QTest::newRow("next line U+0085") << QString("a") + QChar(0x85) + "b" << QStringList{lineBreak};
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) << QStringList{lineBreak};
        QTest::newRow("paragraph separator") << QString(QChar(0x2029)) + "a" << QStringList{lineBreak};
        QTest::newRow("tab") << "[\\p{L}]+\t" << QStringList{tab};
        // The order of the warnings is fixed and does not follow the order in the text.
        QTest::newRow("both, tab first in the text") << "\t[\\p{L}]+\n" << QStringList{lineBreak, tab};
        // Letters whose UTF-8 shares bytes with the separators' forms.
        QTest::newRow("similar UTF-8 bytes") << QString::fromUtf8("[\u2026\u2020\u00C5]+") << QStringList{};
    }
    void warnings()
    {
        QFETCH(QString, tokenDef);
        QFETCH(QStringList, warnings);
        QStringList got;
        for (const std::string& w : tokenDefinitionWarnings(tokenDef.toStdString()))
            got << QString::fromStdString(w);
        QCOMPARE(got, warnings);
    }

    void tokensPerSize_data()
    {
        QTest::addColumn<qlonglong>("tokens");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("tooFew");
        QTest::newRow("no files, no bytes") << 0LL << quint64(0) << false;
        QTest::newRow("exactly one per 1,000") << 5LL << quint64(5000) << false;
        // 5 tokens cover 5000 bytes exactly, so a single further byte tips the result; rounding
        // the ratio would miss it.
        QTest::newRow("one byte more") << 5LL << quint64(5001) << true;
        QTest::newRow("no token in a small file") << 0LL << quint64(999) << true;
        QTest::newRow("English prose") << 180000LL << quint64(1000000) << false;
        QTest::newRow("words at line ends only") << 4LL << quint64(23000) << true;
        // Multiplying this token count by 1000 would overflow 64 bits. The true ratio is about one
        // token per two bytes, so the answer must be false.
        QTest::newRow("largest figures") << qlonglong(std::numeric_limits<std::int64_t>::max())
                                         << std::numeric_limits<quint64>::max() << false;
    }
    void tokensPerSize()
    {
        QFETCH(qlonglong, tokens);
        QFETCH(quint64, bytes);
        QFETCH(bool, tooFew);
        QCOMPARE(tooFewTokensForSize(tokens, bytes), tooFew);
    }
};

QTEST_GUILESS_MAIN(TestTokenDefCheck)
#include "tst_tokendefcheck.moc"
