/*
 * Checks how the bytes of a file become UTF-8 text: which of UTF-8, UTF-16LE and Windows-1252 is
 * taken, what is dropped at the ends, and how failures are reported. Tables of short inputs go
 * straight to decodeBytes, while other tests write files to a temporary folder and read them back
 * through readTextFile or readFileBytes. Paths that are not regular files, and a file growing
 * under the reader, test the reading itself. The last tests hold isValidUtf8 to the limits of
 * UTF-8, and decodeKnownUtf8 to the same result as decodeText.
 */
#include "engine/RunError.h"
#include "engine/text/Decoding.h"
#include "engine/text/EncodingCheck.h"

#include <QtTest>

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace velmora;

namespace {

QByteArray bytes(std::string_view s)
{
    // The length is passed on, so text after an embedded NUL is still compared.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string str(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

// Qt Test runs a private slot once per row of the slot with the same name plus _data, so the two
// names must change together.
class TestDecoding : public QObject
{
    Q_OBJECT

private slots:
    // Inputs with a NUL in them give their length, because QByteArray and QString::fromUtf8 would
    // otherwise stop at the first NUL.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("signature only") << QByteArray("\xEF\xBB\xBF") << "";
        // EF alone, or EF BB, is the start of a three-byte sequence cut off by the end, so it goes
        // the way of the cut tails below and leaves no text.
        QTest::newRow("first signature byte") << QByteArray("\xEF") << "";
        QTest::newRow("two signature bytes") << QByteArray("\xEF\xBB") << "";
        QTest::newRow("signature dropped") << QByteArray("\xEF\xBB\xBFhi") << "hi";
        // Just one signature is removed; the second is ordinary text and stays as U+FEFF.
        QTest::newRow("second signature kept")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + "x";
        QTest::newRow("utf-8 kept as is") << QByteArray("a\r\nb\rc\0d", 8) << QString::fromUtf8("a\r\nb\rc\0d", 8);
        QTest::newRow("four-byte char") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("cut 2-byte tail") << QByteArray("ab\xC3") << "ab";
        QTest::newRow("cut 3-byte tail") << QByteArray("ab\xE2\x82") << "ab";
        QTest::newRow("cut 4-byte tail") << QByteArray("ab\xF0\x9F\x98") << "ab";
        // E9 opens a three-byte UTF-8 sequence. As the last byte it passes for a cut tail and is
        // dropped, so the input still counts as UTF-8; in the next row the s after it is no
        // continuation byte, which rules UTF-8 out.
        QTest::newRow("cafe 1252, 4 bytes") << QByteArray("caf\xE9") << "caf";
        // Not UTF-8: taken as UTF-16LE, the odd last byte dropped.
        QTest::newRow("cafes 1252, 5 bytes") << QByteArray("caf\xE9s") << QString(QChar(0x6163)) + QChar(0xE966);
        // DF wants a continuation byte and gets e (65), so this is not UTF-8. The six bytes pair
        // up as 7453, 6172 and 65DF, low byte first. The literal is split because e would
        // otherwise be read as another hex digit of the escape.
        QTest::newRow("Strasse 1252") << QByteArray("Stra\xDF"
                                                    "e")
                                      << QString(QChar(0x7453)) + QChar(0x6172) + QChar(0x65DF);
        // Unlike the UTF-8 signature, the one of UTF-16LE stays in the text as U+FEFF.
        QTest::newRow("utf-16le with signature") << QByteArray("\xFF\xFEh\0i\0", 6) << QString(QChar(0xFEFF)) + "hi";
        // NUL is a valid UTF-8 byte, so without a signature this is four characters, two of them
        // NUL, and not "hi".
        QTest::newRow("utf-16le ascii is utf-8") << QByteArray("h\0i\0", 4) << QString::fromUtf8("h\0i\0", 4);
        // Big-endian input gets no treatment of its own: read low byte first, FE FF becomes FFFE
        // and 00 68 becomes 6800.
        QTest::newRow("utf-16be swapped")
            << QByteArray("\xFE\xFF\0h\0i", 6) << QString(QChar(0xFFFE)) + QChar(0x6800) + QChar(0x6900);
        // 3D D8 00 DE are the units D83D and DE00, which join to U+1F600, four bytes in UTF-8.
        QTest::newRow("utf-16le pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6)
                                       << QString(QChar(0xFEFF)) + QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("utf-16le trailing high surrogate") << QByteArray("\xFF\xFE"
                                                                        "a\0\x3D\xD8",
                                                                        6)
                                                          << QString(QChar(0xFEFF)) + "a";
        // With the odd x gone, the high surrogate D83D is the last unit and is dropped as in the
        // row before.
        QTest::newRow("utf-16le trailing high surrogate and odd byte") << QByteArray("\xFF\xFE"
                                                                                     "a\0\x3D\xD8x",
                                                                                     7)
                                                                       << QString(QChar(0xFEFF)) + "a";
        // Lone surrogate at an odd offset (0xDC) fails UTF-16; Windows-1252 takes it.
        QTest::newRow("1252 fallback") << QByteArray("a\xDC"
                                                     "b")
                                       << QString::fromUtf8("a\xC3\x9C"
                                                            "b");
        // The first unit is DC80, a low surrogate with nothing before it, so UTF-16LE fails.
        // Windows-1252 then maps 80 to U+20AC, 9F to U+0178 and 99 to U+2122.
        QTest::newRow("1252 high table") << QByteArray("\x80\xDC\x9F\x99", 4)
                                         << QString(QChar(0x20AC)) + QChar(0xDC) + QChar(0x178) + QChar(0x2122);
        // A high surrogate followed by a non-surrogate fails UTF-16.
        QTest::newRow("1252 after bad pair") << QByteArray("\x80\xD8"
                                                           "ab")
                                             << QString(QChar(0x20AC)) + QChar(0xD8) + "ab";
    }
    void decode()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, text);
        const std::string out = decodeBytes(str(input), "f.txt");
        // Compared as bytes: turning the output into a QString instead could lose a leading U+FEFF
        // and hide a difference.
        QCOMPARE(bytes(out), text.toUtf8());
    }

    // Every defined Windows-1252 byte, after two bytes that rule out UTF-8 and
    // UTF-16LE; the expected text comes from an independent cp1252 decoder.
    void windows1252Table()
    {
        const std::string dir = std::string(VELMORA_TEST_DATA_DIR) + "/core/";
        const std::string out = readTextFile(dir + "cp1252_all.bin");
        QCOMPARE(bytes(out), bytes(readFileBytes(dir + "cp1252_all.expected.txt")));
        // Windows-1252 leaves these five bytes undefined. Each is added to a fresh copy of the
        // file, so each must cause the failure by itself.
        for (const char undefinedByte : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
            std::string bad = readFileBytes(dir + "cp1252_all.bin");
            bad.push_back(undefinedByte);
            QVERIFY_THROWS_EXCEPTION(RunError, decodeBytes(bad, "x"));
        }
    }

    // The byte and offset expected are those of the first byte from 80 up, not of the one
    // Windows-1252 lacks: in E9 41 81 DC the undefined byte is 81 at 2, yet the message names e9
    // at 0.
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
            // The colon ends the number, so that position 2 does not also match 20.
            QVERIFY2(what.contains("0x" + byteHex + " in position " + QString::number(offset) + ":"), qPrintable(what));
        }
    }

    void readFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = dir.filePath("bom.txt").toStdString();
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before it is read. They hold a signature and a cut last sequence: the text loses
        // both, the raw bytes keep them.
        std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFS\xC3\xBC\xC3";
        QCOMPARE(readTextFile(path), std::string("S\xC3\xBC"));
        QCOMPARE(readFileBytes(path), std::string("\xEF\xBB\xBFS\xC3\xBC\xC3"));

        const std::string legacy = dir.filePath("legacy.txt").toStdString();
        std::ofstream(legacy, std::ios::binary) << "caf\xE9s";
        QCOMPARE(readTextFile(legacy), decodeBytes("caf\xE9s", legacy));

        // A large file goes through the in-place path unchanged.
        std::string big;
        // About 3.5 MB, with two-byte letters and CRLF line ends that must come back as written.
        for (int i = 0; i < 200000; ++i)
            big += "line \xCE\xB1\xCE\xB2 " + std::to_string(i) + "\r\n";
        const std::string bigPath = dir.filePath("big.txt").toStdString();
        std::ofstream(bigPath, std::ios::binary) << big;
        QCOMPARE(readTextFile(bigPath), big);
    }

    // Only regular files are read: a link to a device that never ends, a FIFO
    // (whose opening would wait for a writer) and a socket fail at once.
    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "missing.txt"
                                 << "No such file or directory";
        QTest::newRow("folder") << "sub"
                                << "Is a directory";
#ifndef _WIN32
        QTest::newRow("link to /dev/zero") << "zero.txt"
                                           << "Not a regular file but a character device";
        QTest::newRow("FIFO") << "fifo.txt"
                              << "Not a regular file but a FIFO";
        QTest::newRow("socket") << "socket.txt"
                                << "Not a regular file but a socket";
#endif
    }
    // The row's name decides what is put at the path. The cause is checked apart from the message,
    // which is the same for the different kinds of path.
    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const std::string path = dir.filePath(name).toStdString();
#ifndef _WIN32
        if (name == "zero.txt")
            QVERIFY(QFile::link("/dev/zero", dir.filePath(name)));
        if (name == "fifo.txt")
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        int sock = -1;
        if (name == "socket.txt") {
            sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // Strictly less, since strcpy also writes the closing NUL.
            QVERIFY(path.size() < sizeof addr.sun_path);
            std::strcpy(addr.sun_path, path.c_str());
            // Binding is what creates the socket's entry in the folder.
            QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
        // Should the read wait for the FIFO's writer, one comes after a
        // while and closes at once, so that the test fails instead of hanging.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread writer([&] {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(3), [&] { return done; }) || name != "fifo.txt")
                return;
            // Without a reader waiting, a non-blocking open for writing fails at once, so this
            // thread cannot hang either. With one, opening lets the reader go on and closing gives
            // it the end of the file.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        // Must run on both ways out before a check that may return: destroying a thread not yet
        // joined ends the whole program.
        auto finish = [&] {
            {
                std::lock_guard lock(m);
                // Set under the lock, so the writer cannot miss it between testing done and going
                // to sleep.
                done = true;
            }
            cv.notify_all();
            writer.join();
            if (sock >= 0)
                ::close(sock);
        };
#else
        auto finish = [] {};
#endif
        try {
            readTextFile(path);
            finish();
            QFAIL("no failure");
        } catch (const RunError& e) {
            finish();
            QCOMPARE(QString::fromStdString(e.what()), QString::fromStdString("Unable to read file: " + path));
            QVERIFY2(QString::fromStdString(e.cause()).contains(cause), e.cause().c_str());
        }
    }

#ifdef __linux__
    // A file that grows while it is read, faster than any reader and (here)
    // up to 1 GB, is read up to the size it had when it was opened.
    void growingFile()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("growing.txt").toStdString();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const std::string head = "head of the file\n";
        QCOMPARE(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        constexpr off_t opened = off_t(64) << 20;
        QCOMPARE(::ftruncate(fd, opened), 0); // holes: no disk is used
        // Growth starts once the reader has opened the file: 32 MB every
        // half millisecond.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // Added after the test's own open above, which would otherwise set off the growth, and
        // before the read, whose open must not be missed.
        QVERIFY(::inotify_add_watch(watch, path.c_str(), IN_OPEN) >= 0);
        std::thread grower([&] {
            pollfd p{watch, POLLIN, 0};
            // Gives up after ten seconds without an open, so the join below returns even if the
            // read never opened the file.
            if (::poll(&p, 1, 10000) != 1)
                return;
            // From 64 MB to 1 GB in 30 steps of 32 MB.
            for (off_t size = opened; size < (off_t(1) << 30);) {
                size += off_t(32) << 20;
                if (::ftruncate(fd, size) != 0)
                    return;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        std::string got;
        QString failure;
        try {
            got = readFileBytes(path);
        } catch (const RunError& e) {
            // Kept for later, as returning here would leave the thread unjoined.
            failure = e.what();
        }
        // Joined before the descriptors are closed, because the thread still uses both.
        grower.join();
        ::close(watch);
        ::close(fd);
        QCOMPARE(failure, QString());
        // Leaves room for some growth between opening the file and taking its size: 256 MB is six
        // steps above the 64 MB at the start, far below the final 1 GB.
        QVERIFY2(got.size() < (std::size_t(256) << 20), qPrintable(QString::number(got.size())));
        QVERIFY(got.size() >= static_cast<std::size_t>(opened));
        QCOMPARE(got.substr(0, head.size()), head);
    }
#endif

    void validUtf8_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain text") << true;
        // U+10FFFF, the last code point; the next row would be U+110000.
        QTest::newRow("max") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("above max") << QByteArray("\xF4\x90\x80\x80") << false;
        // C0 AF, and E0 80 AF in the next row, spell the slash (2F) in more bytes than it needs,
        // which UTF-8 forbids.
        QTest::newRow("overlong 2") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong 3") << QByteArray("\xE0\x80\xAF") << false;
        // ED A0 80 would be U+D800, the first surrogate; the row below is U+D7FF, just before it.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("last before surrogates") << QByteArray("\xED\x9F\xBF") << true;
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
        // Stricter than decoding, which drops such a cut tail and still takes the input as UTF-8.
        QTest::newRow("truncated") << QByteArray("a\xE2\x82") << false;
        QTest::newRow("F5") << QByteArray("\xF5\x80\x80\x80") << false;
    }
    void validUtf8()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(str(input)), valid);
    }

    // A run that found the bytes UTF-8 while checking their encoding skips
    // decodeText's own check: it must give the same text on every input the
    // encoding check calls UTF-8 (a signature, a sequence cut off by the end).
    void knownUtf8DecodesAsDecodeText()
    {
        std::vector<std::string> inputs = {
            "",        "plain",     "\xEF\xBB\xBF",    "\xEF\xBB\xBFtext", "\xEF\xBB",      "caf\xC3\xA9",
            "caf\xC3", "a\xE2\x82", "a\xE2",           "\xF0\x9F\x98\x80", "x\xF0\x9F\x98", "x\xF0\x9F",
            "x\xF0",   "\xC3",      "\xEF\xBB\xBF\xC3"};
        // Random strings over bytes that make every kind of sequence.
        const unsigned char alphabet[] = {'a',  ' ',  0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xC3, 0xDF,
                                          0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xBB, 0xFF};
        // The fixed seed gives the same strings on each run, so a failure can be repeated.
        std::mt19937 random(7);
        for (int k = 0; k < 20000; ++k) {
            std::string s;
            const int length = static_cast<int>(random() % 9);
            for (int j = 0; j < length; ++j)
                s += static_cast<char>(alphabet[random() % sizeof alphabet]);
            inputs.push_back(s);
        }
        int utf8 = 0;
        for (const std::string& input : inputs) {
            // The two functions need only agree where the encoding check chose UTF-8; other inputs
            // are outside what decodeKnownUtf8 is for.
            if (decodingBranch(input) != DecodeBranch::Utf8)
                continue;
            ++utf8;
            QCOMPARE(decodeKnownUtf8(input), decodeText(input, "x.txt"));
        }
        // Guards against a pass that compared next to nothing because the check turned most
        // strings away.
        QVERIFY(utf8 > 1000);
    }
};

QTEST_APPLESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
