#include "engine/RunError.h"
#include "engine/results/Concordance.h"
#include "engine/text/Unicode.h"
#include "engine/text/Utf8.h"

#include "support/TestFiles.h"

#include <QtTest>

#include <atomic>
#include <optional>

#include <chrono>
#include <fstream>
#include <thread>

using namespace velmora;

namespace {

using velmora::test::writeFile;

std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Qt's UTF-8 and UTF-32 conversions drop a leading U+FEFF, which is text here.
QString qs(std::string_view s)
{
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0, len = 0; i < s.size(); i += len) {
        const char32_t cp = utf8::decode(p + i, len);
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
    }
    return out;
}

// A hit of a text as "offset|left|hit|right".
QString show(const ConcordanceHit& h, std::string_view text)
{
    const ConcordanceLine line = concordanceLine(h, text);
    return QString::number(h.offset()) + "|" + qs(line.left) + "|" + qs(line.hit) + "|" + qs(line.right);
}

QStringList showAll(const std::vector<ConcordanceHit>& hits, std::string_view text)
{
    QStringList out;
    for (const ConcordanceHit& h : hits)
        out << show(h, text);
    return out;
}

ConcordanceQuery query(const QStringList& keywords, bool ignoreCase = true, int context = 5,
                       const QString& tokenDef = "[\\p{L}]+")
{
    ConcordanceQuery q;
    q.keywords = strings(keywords);
    q.ignoreCase = ignoreCase;
    q.contextTokens = context;
    q.tokenDef = tokenDef.toStdString();
    return q;
}

} // namespace

class TestConcordance : public QObject
{
    Q_OBJECT

private slots:
    void hits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<int>("context");
        QTest::addColumn<QStringList>("expected");

        const QString letters = "[\\p{L}]+";
        QTest::newRow("two tokens each side")
            << "a b c d e f g" << letters << true << QStringList{"d"} << 2 << QStringList{"6|b c |d| e f"};
        QTest::newRow("file start and end, fewer tokens than asked")
            << "  a, b c.  " << letters << true << QStringList{"b"} << 5 << QStringList{"5| a, |b| c. "};
        QTest::newRow("case folded, hit as written") << "The cat; THE end" << letters << true << QStringList{"the"} << 1
                                                     << QStringList{"0||The| cat", "9|cat; |THE| end"};
        QTest::newRow("case-sensitive") << "The the THE" << letters << false << QStringList{"the"} << 1
                                        << QStringList{"4|The |the| THE"};
        QTest::newRow("line breaks and tabs as one space")
            << "one\r\n\ttwo\u2028three \u00a0\n four" << letters << true << QStringList{"three"} << 1
            << QStringList{"10|two |three| four"};
        // The context runs to the group's span of the neighbouring match.
        QTest::newRow("capture group") << "John's dog and Mary's cat"
                                       << "(\\p{L}+)'s" << true << QStringList{"john", "mary"} << 1
                                       << QStringList{"0||John|'s dog and Mary", "15|John's dog and |Mary|'s cat"};
        QTest::newRow("several keywords in text order") << "x y x z" << letters << true << QStringList{"z", "x"} << 1
                                                        << QStringList{"0||x| y", "4|y |x| z", "6|x |z|"};
        // A signature kept by the UTF-16LE decoding is a code point of the text.
        QTest::newRow("kept U+FEFF counts")
            << QChar(0xFEFF) + QString("word word") << letters << true << QStringList{"word"} << 1
            << QStringList{"1|" + QString(QChar(0xFEFF)) + "|word| word", "6|word |word|"};
        // U+0130 lower-cases to i and U+0307: the tokens i and stanbul both
        // come from the original's first code point onwards.
        QTest::newRow("U+0130 maps back to the original")
            << "\u0130stanbul \u0130S" << letters << true << QStringList{"i"} << 1
            << QStringList{"0||\u0130|stanbul", "9|stanbul |\u0130|S"};
        QTest::newRow("U+0130, the token after it")
            << "\u0130stanbul" << letters << true << QStringList{"stanbul"} << 1 << QStringList{"1|\u0130|stanbul|"};
        // U+023A has two bytes, its lower case U+2C65 three.
        QTest::newRow("lower case longer in bytes")
            << "\u023aB \u023aC \u023aD" << letters << true << QStringList{"\u2c65c"} << 1
            << QStringList{"3|\u023aB |\u023aC| \u023aD"};
        QTest::newRow("supplementary characters count once")
            << "\U0001F600 ab \U0001D400b" << letters << true << QStringList{"\U0001D400b"} << 1
            << QStringList{"5|ab |\U0001D400b|"};
        QTest::newRow("no hit") << "a b" << letters << true << QStringList{"c"} << 5 << QStringList{};
        QTest::newRow("bad definition yields nothing") << "a b"
                                                       << "[" << true << QStringList{"a"} << 5 << QStringList{};
    }

    void hits()
    {
        QFETCH(QString, text);
        QFETCH(QString, tokenDef);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, keywords);
        QFETCH(int, context);
        QFETCH(QStringList, expected);
        ConcordanceSearch search(query(keywords, ignoreCase, context, tokenDef));
        std::string utf8;
        for (const char32_t cp : text.toUcs4())
            utf8::append(utf8, cp);
        QCOMPARE(showAll(search.hitsOfText(utf8), utf8), expected);
    }

    // The hit's length and keyword index, which the views use.
    void hitFields()
    {
        ConcordanceSearch search(query({"b", "\u2c65c"}));
        const std::string text = QString("\u023aC b").toStdString();
        const auto hits = search.hitsOfText(text, 7);
        QCOMPARE(hits.size(), std::size_t(2));
        QCOMPARE(hits[0].keyword, 1u);
        QCOMPARE(hitLength(hits[0], text), 2);
        QCOMPARE(hits[1].keyword, 0u);
        QCOMPARE(hits[1].file, 7u);
        QCOMPARE(hits[1].offset(), 3);
    }

    // A view holds millions of hits: each in at most 56 bytes (a row of a
    // sorted view adds 4), places and sort tokens included; the tokens
    // themselves are kept once per search.
    void hitsAreSmall()
    {
        QVERIFY2(sizeof(ConcordanceHit) <= 56, qPrintable(QString::number(sizeof(ConcordanceHit))));
        ConcordanceSearch search(query({"x"}, true, 3));
        const auto hits = search.hitsOfText("x b x c x b x c x");
        QCOMPARE(hits.size(), std::size_t(5));
        // Six sort tokens of five hits, but three distinct ones.
        QCOMPARE(search.index()->keys().size(), std::size_t(3));
        QCOMPARE(search.index()->key(hits[1].keys[0]), std::string("b")); // 1L
        QCOMPARE(search.index()->key(hits[1].keys[3]), std::string("c")); // 1R
        QVERIFY(!hits[0].hasKey(ConcordanceSort::L1));
        QVERIFY(hits[0].hasKey(ConcordanceSort::R3));
        QVERIFY(!hits[4].hasKey(ConcordanceSort::R1));
    }

    // Places and offsets beyond 32 bits survive the packing.
    void largePlaces()
    {
        ConcordanceHit h;
        h.setStart(std::uint64_t(0x12345678ABull));
        h.setOffset(0x0FEDCBA987ll);
        h.bytes = 5;
        h.leftBytes = 7;
        h.rightBytes = 9;
        const std::uint64_t start = 0x12345678ABull;
        QCOMPARE(h.start(), start);
        QCOMPARE(h.offset(), std::int64_t(0x0FEDCBA987ll));
        QCOMPARE(h.from(), start - 7);
        QCOMPARE(h.end(), start + 5);
        QCOMPARE(h.to(), start + 14);
    }

    // Mapping back from the lower-cased text assumes that full lower-casing
    // gives one code point for every code point but U+0130.
    void lowerCaseIsOneToOneButU0130()
    {
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            std::string s;
            utf8::append(s, cp);
            const std::string lower = fullLowerValid(s);
            std::int64_t n = 0;
            for (char c : lower)
                n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (n != (cp == 0x0130 ? 2 : 1))
                QFAIL(qPrintable(QString("U+%1 lower-cases to %2 code points").arg(uint(cp), 4, 16).arg(n)));
        }
    }

    void sorts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<qlonglong>>("offsets");
        // Hits of "x" at 0, 4, 10, 14, 20 and 26:
        //   x | B x | c q x | a x | A c x | b a x
        // L1: -, B, q, a, c, a; L2: -, x, c, x, A, b; R1: B, c, a, A, b, -;
        // R3: c, x, A, x, x, -. Upper case sorts as lower case ("B" after "a").
        QTest::newRow("1L: missing first, ties stable, case folded")
            << int(ConcordanceSort::L1) << QList<qlonglong>{0, 14, 26, 4, 20, 10};
        QTest::newRow("2L") << int(ConcordanceSort::L2) << QList<qlonglong>{0, 20, 26, 10, 4, 14};
        QTest::newRow("1R") << int(ConcordanceSort::R1) << QList<qlonglong>{26, 10, 14, 0, 20, 4};
        QTest::newRow("3R") << int(ConcordanceSort::R3) << QList<qlonglong>{26, 10, 0, 4, 14, 20};
    }

    void sorts()
    {
        QFETCH(int, key);
        QFETCH(QList<qlonglong>, offsets);
        ConcordanceSearch search(query({"x"}));
        auto hits = search.hitsOfText("x B x c q x a x A c x b a x");
        QCOMPARE(hits.size(), std::size_t(6));
        sortHits(hits, static_cast<ConcordanceSort>(key), {}, *search.index());
        QList<qlonglong> got;
        for (const auto& h : hits)
            got << h.offset();
        QCOMPARE(got, offsets);
        sortHitsInTextOrder(hits);
        QCOMPARE(hits.front().offset(), 0);
        QCOMPARE(hits.back().offset(), 26);

        // Rows of a view (places in text order) by rank, with a stop flag:
        // the same order while it is clear; once set, given up with the
        // rows as they were.
        const ConcordanceRanks ranks(static_cast<ConcordanceSort>(key), {}, *search.index());
        std::vector<std::uint32_t> rank;
        for (const auto& h : hits)
            rank.push_back(ranks.of(h));
        std::vector<std::uint32_t> rows;
        std::atomic<bool> stop{false};
        QVERIFY(orderByRank(rank, ranks.count(), rows, &stop));
        got.clear();
        for (const std::uint32_t r : rows)
            got << hits[r].offset();
        QCOMPARE(got, offsets);
        const std::vector<std::uint32_t> before{7};
        rows = before;
        stop = true;
        QVERIFY(!orderByRank(rank, ranks.count(), rows, &stop));
        QVERIFY(rows == before);
    }

    // Files by base name, lower-cased; hits of one file keep text order.
    void sortByFile()
    {
        ConcordanceSearch search(query({"x"}));
        std::vector<ConcordanceHit> hits = search.hitsOfText("x x", 0);
        for (auto& h : search.hitsOfText("x", 1))
            hits.push_back(std::move(h));
        for (auto& h : search.hitsOfText("x", 2))
            hits.push_back(std::move(h));
        sortHits(hits, ConcordanceSort::File, {"/z/b.txt", "/y/C.txt", "/x/A.txt"}, *search.index());
        QList<qlonglong> got;
        for (const auto& h : hits)
            got << h.file * 10 + h.offset();
        QCOMPARE(got, (QList<qlonglong>{20, 0, 2, 10}));
    }

    // Files are read and decoded as the run reads them, and the hits come in
    // batches in file then text order.
    void searchFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), "Cat and cat");
        writeFile(dir.filePath("b.txt"), QByteArray("\xff\xfe"
                                                    "c\0a\0t\0",
                                                    8)); // UTF-16LE with its signature
        writeFile(dir.filePath("c.txt"), "dog");
        ConcordanceQuery q = query({"cat"}, true, 1);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            q.files.push_back(dir.filePath(name).toStdString());
        ConcordanceSearch search(q);
        QStringList places;
        int batches = 0;
        std::vector<std::size_t> done;
        const bool finished = search.run(
            [&](std::vector<ConcordanceHit>&& hits) {
                ++batches;
                for (const auto& h : hits)
                    places << QString::number(h.file) + ":" + QString::number(h.offset());
            },
            [&](std::size_t f) { done.push_back(f); }, 2);
        QVERIFY(finished);
        QCOMPARE(places, (QStringList{"0:0", "0:8", "1:1"}));
        QCOMPARE(batches, 2);
        QCOMPARE(done, (std::vector<std::size_t>{0, 1, 2}));

        // File by file, with the decoded text the lines are built from.
        ConcordanceSearch again(q);
        QStringList rows;
        std::vector<std::size_t> files;
        QVERIFY(again.runFiles([&](std::size_t f, std::vector<ConcordanceHit>&& hits, std::string_view text) {
            files.push_back(f);
            for (const auto& h : hits)
                rows << QString::number(h.file) + ":" + show(h, text);
        }));
        QCOMPARE(rows, (QStringList{"0:0||Cat| and", "0:8|and |cat|", "1:1|" + QString(QChar(0xFEFF)) + "|cat|"}));
        QCOMPARE(files, (std::vector<std::size_t>{0, 1, 2}));
    }

    // File by file, a file of many hits comes in pieces as it is searched,
    // so that what is held does not grow with its hits; the pieces are the
    // file's hits in text order.
    void filesInPieces()
    {
        QTemporaryDir dir;
        QByteArray big;
        for (int i = 0; i < 10000; ++i)
            big += "cat dog ";
        writeFile(dir.filePath("a.txt"), "no hit");
        writeFile(dir.filePath("b.txt"), big);
        ConcordanceQuery q = query({"cat"}, true, 1);
        q.files = {dir.filePath("a.txt").toStdString(), dir.filePath("b.txt").toStdString()};
        ConcordanceSearch search(q);
        std::vector<std::pair<std::size_t, std::size_t>> pieces; // file, hits
        std::int64_t next = 0;
        bool inOrder = true;
        QVERIFY(search.runFiles([&](std::size_t f, std::vector<ConcordanceHit>&& hits, std::string_view text) {
            pieces.emplace_back(f, hits.size());
            for (const auto& h : hits) {
                inOrder = inOrder && h.offset() == next && show(h, text).endsWith("|cat| dog");
                next += 8;
            }
        }));
        QVERIFY(inOrder);
        QCOMPARE(pieces.front(), (std::pair<std::size_t, std::size_t>(0, 0)));
        std::size_t total = 0;
        for (std::size_t p = 1; p < pieces.size(); ++p) {
            QCOMPARE(pieces[p].first, std::size_t(1));
            QVERIFY2(pieces[p].second <= 4096, qPrintable(QString::number(pieces[p].second)));
            total += pieces[p].second;
        }
        QCOMPARE(total, std::size_t(10000));
    }

    // A long text handed on in pieces is tokenised a stretch at a time where
    // the definition allows it: the lines are those of the whole text,
    // across the stretches' ends too.
    void piecesMatchTheWholeText_data()
    {
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("context");
        QTest::newRow("letters, folded") << "[\\p{L}]+" << true << 5;
        QTest::newRow("letters, case kept") << "[\\p{L}]+" << false << 1;
        QTest::newRow("letters and line breaks") << "[\\p{L}\\n]+" << true << 3;
        QTest::newRow("capture group") << "(\\p{L}+)'s" << true << 2;
    }
    void piecesMatchTheWholeText()
    {
        QFETCH(QString, tokenDef);
        QFETCH(bool, ignoreCase);
        QFETCH(int, context);
        std::string text;
        const char* const words[] = {
            "Cat's", "\u0130stanbul", "\u03a3\u039f\u03a6\u039f\u03a3", "cat", "\u023a\u023a", "dog's", "x", "CAT"};
        for (int i = 0; text.size() < 900000; ++i) {
            text += words[(i * 7 + i / 5) % 8];
            text += i % 11 == 0 ? "\n" : i % 13 == 0 ? "\t \r\n" : " ";
        }
        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), QByteArray::fromStdString(text));
        ConcordanceQuery q = query({ignoreCase ? "cat" : "CAT", "i", "\u03c3\u03bf\u03c6\u03bf\u03c2", "dog"},
                                   ignoreCase, context, tokenDef);
        q.files = {dir.filePath("a.txt").toStdString()};
        ConcordanceSearch search(q);
        QStringList pieces;
        int calls = 0;
        QVERIFY(search.runFiles(
            [&](std::size_t, std::vector<ConcordanceHit>&& hits, std::string_view t) {
                ++calls;
                pieces += showAll(hits, t);
            },
            100));
        const QStringList whole = showAll(search.hitsOfText(text), text);
        QVERIFY(whole.size() > 1000);
        QVERIFY(calls > 10);
        QCOMPARE(pieces.size(), whole.size());
        for (int i = 0; i < whole.size(); ++i)
            QCOMPARE(pieces[i], whole[i]);
    }

    // Each file's stamp as the search read it: size, modification time and
    // the fingerprint of its text, so a view can tell a file rewritten since,
    // even to the same size and time.
    void stampsOfTheFiles()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.txt");
        writeFile(a, "the cat sat");
        ConcordanceQuery q = query({"cat"});
        q.files = {a.toStdString()};
        ConcordanceSearch search(q);
        QVERIFY(!search.index()->stamp(0));
        QVERIFY(search.run([](std::vector<ConcordanceHit>&&) {}));
        const std::optional<TextStamp> searched = search.index()->stamp(0);
        QVERIFY(searched);
        QCOMPARE(searched->size, std::uint64_t(11));
        QVERIFY(*searched == stampOf(a.toStdString(), "the cat sat"));
        QVERIFY(!(*searched == stampOf(a.toStdString(), "the dog sat")));
        QVERIFY(!search.index()->stamp(1));
    }

    // A line is built from whatever text its file has now: places beyond a
    // file that shrank since the search are cut, not read past its end.
    void lineOfChangedText()
    {
        ConcordanceSearch search(query({"cat"}, true, 1));
        const std::string text = "a  cat\n\nsat";
        const auto hits = search.hitsOfText(text);
        QCOMPARE(hits.size(), std::size_t(1));
        QCOMPARE(show(hits[0], text), QString("3|a |cat| sat"));
        QCOMPARE(show(hits[0], "a  ca"), QString("3|a |ca|"));
        QCOMPARE(show(hits[0], ""), QString("3|||"));
    }

    // The hits before an unreadable file still arrive, also when they had
    // not filled a batch.
    void unreadableFile_data()
    {
        QTest::addColumn<int>("batchSize");
        QTest::newRow("batch of one") << 1;
        QTest::newRow("batch not full") << 4096;
    }
    void unreadableFile()
    {
        QFETCH(int, batchSize);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), "cat");
        ConcordanceQuery q = query({"cat"});
        q.files = {dir.filePath("a.txt").toStdString(), dir.filePath("gone.txt").toStdString()};
        ConcordanceSearch search(q);
        int rows = 0;
        QVERIFY_THROWS_EXCEPTION(RunError,
                                 search.run([&](std::vector<ConcordanceHit>&& hits) { rows += int(hits.size()); }, {},
                                            std::size_t(batchSize)));
        QCOMPARE(rows, 1);
    }

    // A cancel stops the search at once: no batch after it, also from
    // another thread in the middle of a long file.
    void cancel()
    {
        QTemporaryDir dir;
        std::string big;
        for (int i = 0; i < 2000000; ++i)
            big += "cat dog ";
        writeFile(dir.filePath("a.txt"), "cat");
        writeFile(dir.filePath("big.txt"), QByteArray::fromStdString(big));
        ConcordanceQuery q = query({"cat"});
        q.files = {dir.filePath("a.txt").toStdString(), dir.filePath("big.txt").toStdString()};

        ConcordanceSearch inBatch(q);
        int batches = 0;
        QVERIFY(!inBatch.run(
            [&](std::vector<ConcordanceHit>&&) {
                ++batches;
                inBatch.cancel();
            },
            {}, 1));
        QCOMPARE(batches, 1);

        q.files = {dir.filePath("big.txt").toStdString()};
        ConcordanceSearch longFile(q);
        std::atomic<int> rows{0};
        const auto start = std::chrono::steady_clock::now();
        std::thread worker(
            [&] { longFile.run([&](std::vector<ConcordanceHit>&& hits) { rows += int(hits.size()); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        longFile.cancel();
        worker.join();
        const auto took = std::chrono::steady_clock::now() - start;
        QVERIFY(longFile.cancelled());
        QVERIFY2(rows < 2000000, "the long file was searched to its end");
        QVERIFY(took < std::chrono::seconds(2));
    }

    void whiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII runs") << " a \t\r\n b  "
                                    << " a b ";
        QTest::newRow("Unicode White_Space") << "a\u0085\u00a0\u2003\u3000b\u2029"
                                             << "a b ";
        QTest::newRow("not White_Space") << "a\u200bb\u001cc"
                                         << "a\u200bb\u001cc";
    }

    void whiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(collapseWhiteSpace(text.toStdString())), expected);
    }
};

QTEST_GUILESS_MAIN(TestConcordance)
#include "tst_concordance.moc"
