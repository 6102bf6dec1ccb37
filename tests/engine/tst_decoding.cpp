#include "engine/Decoding.h"
#include "engine/RunError.h"

#include <QtTest>

#include <QTemporaryDir>

#include <fstream>

using namespace velmora;

namespace {

QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string str(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

class TestDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("signature only") << QByteArray("\xEF\xBB\xBF") << "";
        QTest::newRow("first signature byte") << QByteArray("\xEF") << "";
        QTest::newRow("two signature bytes") << QByteArray("\xEF\xBB") << "";
        QTest::newRow("signature dropped") << QByteArray("\xEF\xBB\xBFhi") << "hi";
        QTest::newRow("second signature kept") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + "x";
        QTest::newRow("utf-8 kept as is") << QByteArray("a\r\nb\rc\0d", 8) << QString::fromUtf8("a\r\nb\rc\0d", 8);
        QTest::newRow("four-byte char") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("cut 2-byte tail") << QByteArray("ab\xC3") << "ab";
        QTest::newRow("cut 3-byte tail") << QByteArray("ab\xE2\x82") << "ab";
        QTest::newRow("cut 4-byte tail") << QByteArray("ab\xF0\x9F\x98") << "ab";
        QTest::newRow("cafe 1252, 4 bytes") << QByteArray("caf\xE9") << "caf";
        // Not UTF-8: taken as UTF-16LE, the odd last byte dropped.
        QTest::newRow("cafes 1252, 5 bytes") << QByteArray("caf\xE9s") << QString(QChar(0x6163)) + QChar(0xE966);
        QTest::newRow("Strasse 1252") << QByteArray("Stra\xDF" "e")
                                      << QString(QChar(0x7453)) + QChar(0x6172) + QChar(0x65DF);
        QTest::newRow("utf-16le with signature")
            << QByteArray("\xFF\xFEh\0i\0", 6) << QString(QChar(0xFEFF)) + "hi";
        QTest::newRow("utf-16le ascii is utf-8") << QByteArray("h\0i\0", 4) << QString::fromUtf8("h\0i\0", 4);
        QTest::newRow("utf-16be swapped")
            << QByteArray("\xFE\xFF\0h\0i", 6) << QString(QChar(0xFFFE)) + QChar(0x6800) + QChar(0x6900);
        QTest::newRow("utf-16le pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6)
                                       << QString(QChar(0xFEFF)) + QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("utf-16le trailing high surrogate")
            << QByteArray("\xFF\xFE" "a\0\x3D\xD8", 6) << QString(QChar(0xFEFF)) + "a";
        QTest::newRow("utf-16le trailing high surrogate and odd byte")
            << QByteArray("\xFF\xFE" "a\0\x3D\xD8x", 7) << QString(QChar(0xFEFF)) + "a";
        // Lone surrogate at an odd offset (0xDC) fails UTF-16; Windows-1252 takes it.
        QTest::newRow("1252 fallback") << QByteArray("a\xDC" "b") << QString::fromUtf8("a\xC3\x9C" "b");
        QTest::newRow("1252 high table") << QByteArray("\x80\xDC\x9F\x99", 4)
                                         << QString(QChar(0x20AC)) + QChar(0xDC) + QChar(0x178) + QChar(0x2122);
        // A high surrogate followed by a non-surrogate fails UTF-16.
        QTest::newRow("1252 after bad pair") << QByteArray("\x80\xD8" "ab") << QString(QChar(0x20AC)) + QChar(0xD8) + "ab";
    }
    void decode()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, text);
        const std::string out = decodeBytes(str(input), "f.txt");
        QCOMPARE(bytes(out), text.toUtf8());
    }

    // Every defined Windows-1252 byte, after two bytes that rule out UTF-8 and
    // UTF-16LE; the expected text comes from an independent cp1252 decoder.
    void windows1252Table()
    {
        const std::string dir = std::string(VELMORA_TEST_DATA_DIR) + "/core/";
        const std::string out = readTextFile(dir + "cp1252_all.bin");
        QCOMPARE(bytes(out), bytes(readFileBytes(dir + "cp1252_all.expected.txt")));
        for (const char undefinedByte : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
            std::string bad = readFileBytes(dir + "cp1252_all.bin");
            bad.push_back(undefinedByte);
            QVERIFY_THROWS_EXCEPTION(RunError, decodeBytes(bad, "x"));
        }
    }

    void undecodable_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("byteHex");
        QTest::addColumn<int>("offset");
        QTest::newRow("e9 41 81 dc") << QByteArray("\xE9\x41\x81\xDC", 4) << "e9" << 0;
        QTest::newRow("first high byte later") << QByteArray("ab\x81\xDCxy", 6) << "81" << 2;
        QTest::newRow("lone undefined 0x8d") << QByteArray("ab\x8D\xDE", 4) << "8d" << 2;
    }
    void undecodable()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, byteHex);
        QFETCH(int, offset);
        try {
            decodeBytes(str(input), "/data/x.txt");
            QFAIL("no failure");
        } catch (const RunError& e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(what.endsWith("Unable to decode file: /data/x.txt"), qPrintable(what));
            QVERIFY2(what.contains("'ascii'"), qPrintable(what));
            QVERIFY2(what.contains("0x" + byteHex + " in position " + QString::number(offset) + ":"),
                     qPrintable(what));
        }
    }

    void readFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath("bom.txt").toStdString();
        std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFS\xC3\xBC\xC3";
        QCOMPARE(readTextFile(path), std::string("S\xC3\xBC"));
        QCOMPARE(readFileBytes(path), std::string("\xEF\xBB\xBFS\xC3\xBC\xC3"));

        const std::string legacy = dir.filePath("legacy.txt").toStdString();
        std::ofstream(legacy, std::ios::binary) << "caf\xE9s";
        QCOMPARE(readTextFile(legacy), decodeBytes("caf\xE9s", legacy));

        // A large file goes through the in-place path unchanged.
        std::string big;
        for (int i = 0; i < 200000; ++i)
            big += "line \xCE\xB1\xCE\xB2 " + std::to_string(i) + "\r\n";
        const std::string bigPath = dir.filePath("big.txt").toStdString();
        std::ofstream(bigPath, std::ios::binary) << big;
        QCOMPARE(readTextFile(bigPath), big);
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "missing.txt" << "No such file or directory";
        QTest::newRow("folder") << "sub" << "Is a directory";
    }
    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const std::string path = dir.filePath(name).toStdString();
        try {
            readTextFile(path);
            QFAIL("no failure");
        } catch (const RunError& e) {
            QCOMPARE(QString::fromStdString(e.what()), QString::fromStdString("Unable to read file: " + path));
            QVERIFY2(QString::fromStdString(e.cause()).contains(cause), e.cause().c_str());
        }
    }

    void validUtf8_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain text") << true;
        QTest::newRow("max") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("above max") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("overlong 2") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong 3") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("last before surrogates") << QByteArray("\xED\x9F\xBF") << true;
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
        QTest::newRow("truncated") << QByteArray("a\xE2\x82") << false;
        QTest::newRow("F5") << QByteArray("\xF5\x80\x80\x80") << false;
    }
    void validUtf8()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(str(input)), valid);
    }
};

QTEST_APPLESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
