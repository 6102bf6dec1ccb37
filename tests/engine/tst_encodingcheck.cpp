/*
 * Checks two answers given about raw bytes: which attempt of the decoding chain takes them, and
 * whether the text so decoded looks plausible or more likely belongs to another encoding. File
 * fixtures and small byte strings go through decodingBranch first, and the branch it names is
 * handed to checkEncoding by way of verdict. One test bounds how far into a long input the check
 * looks. The last compares decodingBranch with decodeText on generated bytes, so that the reported
 * branch cannot drift from the decoding done.
 */
#include "engine/RunError.h"
#include "engine/text/Decoding.h"
#include "engine/text/EncodingCheck.h"

#include <QtTest>

#include <random>
#include <string>

using namespace velmora;

namespace {

// The macro has to expand to a string literal, since it is joined here to the literal after it;
// the closing slash lets a bare file name be appended.
const QString kData = QStringLiteral(VELMORA_TEST_DATA_DIR "/encoding/");

// Turns a branch into the text used in the rows, with "none" for bytes that no attempt takes. The
// switch has no default, so a compiler can warn when an enumerator is added; Ascii leaves by the
// return at the end, which also gives each path a value.
QString branchName(const std::optional<DecodeBranch>& b)
{
    if (!b)
        return "none";
    switch (*b) {
    case DecodeBranch::Utf8:
        return "utf-8";
    case DecodeBranch::Utf16le:
        return "utf-16le";
    case DecodeBranch::Windows1252:
        return "windows-1252";
    case DecodeBranch::Ascii:
        break;
    }
    return "ascii";
}

// "plausible" or the likely encoding's name.
QString verdict(std::string_view bytes, DecodeBranch branch)
{
    const std::optional<LikelyEncoding> e = checkEncoding(bytes, branch);
    return e ? QString::fromUtf8(likelyEncodingName(*e).data(), qsizetype(likelyEncodingName(*e).size()))
             : QString("plausible");
}

// Writes each 16-bit unit low byte first and adds no signature: U+6625 becomes 25 66. A character
// beyond U+FFFF is two QChars and comes out as its surrogate pair in order.
QByteArray utf16le(const QString& s)
{
    QByteArray out;
    for (const QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The size is passed along because the UTF-16 inputs contain NUL bytes, at which a plain C string
// would end.
std::string str(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per code point in
// valid UTF-8: C3 A9 for é counts once. The cast keeps the mask on an unsigned value whatever the
// signedness of char.
std::size_t codePoints(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

class TestEncodingCheck : public QObject
{
    Q_OBJECT

private slots:
    // Fixtures made by data/encoding/make-fixtures.sh: each is decoded by the
    // chain itself; the row names the attempt that takes it, so a fixture
    // that stops exercising its case fails here rather than passing quietly.
    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("expected");
        const QString ok = "plausible";
        // Decoded right: never a warning.
        for (const char* lang : {"en", "de", "fr", "es", "ru", "el"})
            QTest::addRow("%s UTF-8", lang) << QString("%1.utf8.txt").arg(lang) << "utf-8" << ok;
        for (const char* lang : {"en", "de", "fr", "es", "ru"})
            QTest::addRow("%s UTF-16LE with signature", lang)
                << QString("%1.utf16le-bom.txt").arg(lang) << "utf-16le" << ok;
        QTest::newRow("de UTF-16LE without signature, read as UTF-16LE") << "de.utf16le.txt"
                                                                         << "utf-16le" << ok;
        // At an odd offset 0xDF is the high byte of a UTF-16LE unit, giving 0xDF00 to 0xDFFF, a
        // low surrogate. With no high surrogate before it the UTF-16LE attempt fails, and
        // Windows-1252 gets its turn.
        QTest::newRow("de Windows-1252 (ß at an odd offset)") << "de.cp1252.txt"
                                                              << "windows-1252" << ok;
        // 0xD8 as a high byte makes a high surrogate, which fails unless a low surrogate follows;
        // 0xDA for Ú in the next row does the same.
        QTest::newRow("fr Windows-1252 (Ø at an odd offset)") << "fr-oresund.cp1252.txt"
                                                              << "windows-1252" << ok;
        QTest::newRow("es Windows-1252 (Ú at an odd offset)") << "es-ultima.cp1252.txt"
                                                              << "windows-1252" << ok;

        // Decoded into nonsense: warned, with the likely encoding.
        for (const char* lang : {"en", "fr", "ru"})
            QTest::addRow("%s UTF-16BE with signature", lang) << QString("%1.utf16be-bom.txt").arg(lang) << "utf-16le"
                                                              << "UTF-16BE";
        // ß is 00 DF in big-endian order, which reads as the unit 0xDF00 when taken as
        // little-endian: a lone low surrogate. So this file ends in another branch than the three
        // above, yet the same encoding must be named.
        QTest::newRow("de UTF-16BE with signature, a swapped ß fails UTF-16LE") << "de.utf16be-bom.txt"
                                                                                << "windows-1252"
                                                                                << "UTF-16BE";
        QTest::newRow("fr Windows-1252, even length") << "fr.cp1252.txt"
                                                      << "utf-16le"
                                                      << "Windows-1252";
        // An odd length does not by itself keep bytes from being taken as UTF-16LE, so both
        // parities need a row.
        QTest::newRow("es Windows-1252, odd length") << "es.cp1252.txt"
                                                     << "utf-16le"
                                                     << "Windows-1252";
        QTest::newRow("de Windows-1252, odd length") << "de-spring.cp1252.txt"
                                                     << "utf-16le"
                                                     << "Windows-1252";
        QTest::newRow("ru Windows-1251") << "ru-echo.cp1251.txt"
                                         << "windows-1252"
                                         << "Windows-1251";
        QTest::newRow("ru Windows-1251 read as UTF-16LE") << "ru.cp1251.txt"
                                                          << "utf-16le"
                                                          << "Windows-1251";
        QTest::newRow("ru KOI8-R") << "ru.koi8r.txt"
                                   << "windows-1252"
                                   << "KOI8-R";
        QTest::newRow("el Windows-1253") << "el.cp1253.txt"
                                         << "windows-1252"
                                         << "a single-byte code page other than Windows-1252";
        // An ASCII letter in UTF-16LE is its own byte and a NUL, both below 0x80, so the file is
        // valid UTF-8 and is taken there.
        QTest::newRow("en UTF-16LE without signature (NULs)") << "en.utf16le.txt"
                                                              << "utf-8"
                                                              << "UTF-16LE without signature";
        // Basic Russian letters lie in U+0410 to U+044F: low bytes 10 to 4F and high byte 04,
        // again all valid as UTF-8, but without a NUL to give them away.
        QTest::newRow("ru UTF-16LE without signature (0x04)") << "ru.utf16le.txt"
                                                              << "utf-8"
                                                              << "UTF-16LE without signature";
        QTest::newRow("en UTF-16BE without signature") << "en.utf16be.txt"
                                                       << "utf-8"
                                                       << "UTF-16BE without signature";
        QTest::newRow("ru UTF-16BE without signature") << "ru.utf16be.txt"
                                                       << "utf-8"
                                                       << "UTF-16BE without signature";
        // é is 00 E9 here, and E9 followed by a NUL is not valid UTF-8, so unlike the two rows
        // above this one gets past the UTF-8 attempt.
        QTest::newRow("fr UTF-16BE without signature, read as UTF-16LE") << "fr.utf16be.txt"
                                                                         << "utf-16le"
                                                                         << "UTF-16BE without signature";
    }
    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(QString, branch);
        QFETCH(QString, expected);
        const std::string path = (kData + file).toStdString();
        const std::string bytes = readFileBytes(path);
        // Empty input counts as plausible, so a fixture that came out empty must not get as far as
        // the verdict.
        QVERIFY(!bytes.empty());
        const std::optional<DecodeBranch> b = decodingBranch(bytes);
        // QCOMPARE leaves the function on a mismatch, and no row expects "none", so b holds a
        // value when it is dereferenced below.
        QCOMPARE(branchName(b), branch);
        QCOMPARE(verdict(bytes, *b), expected);
    }

    // Small and edge inputs, built in place.
    void smallInputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << "plausible";
        // The literal is split because a hex escape takes as many hex digits as follow: \xDFe
        // would be read as one escape. ß is at offset 4 here, a low byte, so it makes no
        // surrogate.
        QTest::newRow("Straße in Windows-1252") << QByteArray("Stra\xDF"
                                                              "e")
                                                << "Windows-1252";
        QTest::newRow("a lone accented word") << QByteArray("caf\xE9!") << "Windows-1252";
        // The explicit length keeps the NULs; without it the array would end after the h.
        QTest::newRow("few UTF-16 pairs: too little to tell") << QByteArray("h\0i\0", 4) << "plausible";
        QTest::newRow("ASCII with CR LF line ends") << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\n") << "plausible";
        // ß at offset 3 fails UTF-16LE; read as Windows-1252, rightly.
        QTest::newRow("German, many umlauts") << QByteArray("Gru\xDF an \xC4rzte, B\xE4"
                                                            "cker, M\xFCller: s\xFC\xDF!")
                                              << "plausible";
        // The leading x moves ß from offset 3 to 4, where it pairs with the space into the
        // harmless unit 0x20DF instead of a surrogate.
        QTest::newRow("one byte on, read as UTF-16LE") << QByteArray("xGru\xDF an \xC4rzte, B\xE4"
                                                                     "cker, M\xFCller")
                                                       << "Windows-1252";
        // Chinese in UTF-16LE without signature (a valid reading): control
        // bytes and 0x80..0xBF among the bytes, so not single-byte text.
        QTest::newRow("Chinese UTF-16LE without signature")
            << utf16le(QString::fromUtf8("\u6625\u7720\u4e0d\u89c9\u6653\uff0c\u5904\u5904\u95fb\u557c\u9e1f"
                                         "\u3002\u591c\u6765\u98ce\u96e8\u58f0\uff0c\u82b1\u843d\u77e5\u591a"
                                         "\u5c11\u3002"))
            << "plausible";
        // A lone low surrogate sends a file with the UTF-16LE signature on
        // to Windows-1252.
        QTest::newRow("UTF-16LE with signature and a stray surrogate")
            << QByteArray("\xFF\xFE") + utf16le("hello world") + QByteArray("\x00\xDC", 2) << "UTF-16LE";
    }
    void smallInputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const std::string b = str(bytes);
        const std::optional<DecodeBranch> branch = decodingBranch(b);
        QVERIFY(branch);
        QCOMPARE(verdict(b, *branch), expected);
    }

    // Only the first 64 KiB are looked at.
    void longFile()
    {
        std::string prose;
        // The line has 61 bytes, an odd number, so é falls on odd and even offsets in turn.
        while (prose.size() < 200000)
            prose += "The caf\xE9 by the river opens at seven, and the bread is warm.\n";
        // Clearing the lowest bit makes the length even, here 200019 to 200018, so that UTF-16LE
        // text appended below starts on a unit boundary.
        prose.resize(prose.size() & ~std::size_t(1));
        QCOMPARE(branchName(decodingBranch(prose)), QString("utf-16le"));
        QCOMPARE(verdict(prose, DecodeBranch::Utf16le), QString("Windows-1252"));
        // Real UTF-16LE beyond the first 64 KiB is not looked at, nor is
        // anything after it.
        std::string utf16;
        // 70000 is above 65536, so in the last comparison the prose begins past the part that is
        // looked at.
        while (utf16.size() < 70000)
            utf16 += str(utf16le(QString::fromUtf8("The caf\u00e9 by the river opens at seven.\n")));
        QCOMPARE(verdict(prose + utf16, DecodeBranch::Utf16le), QString("Windows-1252"));
        QCOMPARE(verdict(utf16 + prose, DecodeBranch::Utf16le), QString("plausible"));
    }

    // decodingBranch against what decodeText does with the same bytes, over
    // many short byte strings from the bytes that steer the chain: UTF-8 keeps
    // the bytes (less signature and cut tail), Windows-1252 gives one code
    // point per byte, UTF-16LE at most one per two.
    void branchAgreesWithDecoder()
    {
        const unsigned char alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8D, 0x90, 0x9D, 0xA0, 0xBB, 0xBF, 0xC2, 0xC3,
                                          0xD8, 0xDB, 0xDC, 0xDF, 0xE0, 0xE9, 0xED, 0xEF, 0xF0, 0xF4, 0xFE, 0xFF};
        // The fixed seed and the standard's exact definition of mt19937 give the same strings on
        // each run and platform. Plain % is used on the output, as the library's distributions may
        // differ between implementations.
        std::mt19937 rng(7);
        // Slots 0 to 2 count UTF-8, UTF-16LE and Windows-1252, slot 3 the strings that decodeText
        // refuses.
        int seen[4] = {};
        for (int round = 0; round < 40000; ++round) {
            std::string bytes(rng() % 9, '\0');
            for (char& c : bytes)
                c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
            // Every fifth string gets the first one, two or three bytes of the UTF-8 signature, so
            // cut signatures are tried as well as whole ones.
            if (round % 5 == 0)
                bytes.insert(0, "\xEF\xBB\xBF", 1 + rng() % 3);
            const std::optional<DecodeBranch> branch = decodingBranch(bytes);
            std::string text;
            try {
                text = decodeText(bytes, "random");
            } catch (const RunError&) {
                // A refusal by decodeText has to go with an empty branch. The bytes are shown in
                // hex since they are mostly unprintable.
                QVERIFY2(!branch, qPrintable(QByteArray::fromStdString(bytes).toHex(' ')));
                ++seen[3];
                continue;
            }
            QVERIFY2(branch, qPrintable(QByteArray::fromStdString(bytes).toHex(' ')));
            // Only a whole signature is taken off; a cut one stays part of the body.
            const std::string_view body = std::string_view(bytes).substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
            const QString hex = QByteArray::fromStdString(bytes).toHex(' ') + " as " + branchName(branch);
            switch (*branch) {
            case DecodeBranch::Utf8:
                // A cut sequence leaves at most 3 bytes, as from F0 90 80 with its fourth missing.
                // starts_with comes first so that the unsigned subtraction cannot wrap.
                QVERIFY2(body.starts_with(text) && body.size() - text.size() <= 3, qPrintable(hex));
                ++seen[0];
                break;
            case DecodeBranch::Utf16le:
                // A bound and not an equality: a surrogate pair is two units but one code point.
                // The division drops an odd last byte, so 7 bytes allow 3.
                QVERIFY2(codePoints(text) <= bytes.size() / 2, qPrintable(hex));
                ++seen[1];
                break;
            case DecodeBranch::Windows1252:
                // Measured against bytes, not body: a UTF-8 signature read as Windows-1252 is
                // three characters like any others.
                QVERIFY2(codePoints(text) == bytes.size(), qPrintable(hex));
                ++seen[2];
                break;
            case DecodeBranch::Ascii:
                // Pure ASCII is valid UTF-8 and belongs to that branch, so Ascii coming back is a
                // failure here.
                QFAIL(qPrintable(hex));
            }
        }
        // Guards against a run that passes because a change to the alphabet or the lengths left
        // some outcome hardly tried.
        for (int n : seen)
            QVERIFY(n > 1000); // each outcome well covered
    }
};

// Runs without a GUI application object. The moc output is included below because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestEncodingCheck)
#include "tst_encodingcheck.moc"
