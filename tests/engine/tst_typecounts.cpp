#include "engine/KeywordIndex.h"
#include "engine/TypeCounts.h"

#include <QtTest>

#include <random>
#include <unordered_map>

using namespace velmora;

namespace {

std::string typeName(int i)
{
    std::string s(1, 't');
    s += std::to_string(i);
    return s;
}

std::vector<std::pair<std::string, Count>> entries(const TypeCounts& c)
{
    return {c.begin(), c.end()};
}

} // namespace

class TestTypeCounts : public QObject
{
    Q_OBJECT

private slots:
    void insertionOrderAndCounts()
    {
        TypeCounts c;
        QVERIFY(c.empty());
        QCOMPARE(c.get("absent"), Count(0));
        QVERIFY(!c.contains("absent"));
        c.add("zeta");
        c.add("alpha", 5);
        c.add("zeta", -3);
        c.add("zero", 0); // enters although it adds nothing
        c.add(std::string_view("a\0b", 3));
        QCOMPARE(c.size(), std::size_t(4));
        const std::vector<std::pair<std::string, Count>> want{
            {"zeta", -2}, {"alpha", 5}, {"zero", 0}, {std::string("a\0b", 3), 1}};
        QCOMPARE(entries(c), want);
        QVERIFY(c.contains("zero"));
        QVERIFY(!c.contains("a"));
        c.clear();
        QVERIFY(c.empty());
    }

    void merge()
    {
        TypeCounts a, b;
        a.add("x", 1);
        a.add("y", 2);
        b.add("z", 3);
        b.add("x", 4);
        a.merge(b);
        const std::vector<std::pair<std::string, Count>> want{{"x", 5}, {"y", 2}, {"z", 3}};
        QCOMPARE(entries(a), want);
        a.merge(a);
        const std::vector<std::pair<std::string, Count>> twice{{"x", 10}, {"y", 4}, {"z", 6}};
        QCOMPARE(entries(a), twice);
    }

    // Growth and rehashing keep first-insertion order and every count.
    void manyTypes()
    {
        TypeCounts c;
        const int n = 200000;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < n; ++i)
                c.add(typeName(i * 7919 % n), i % 3);
        QCOMPARE(c.size(), std::size_t(n));
        int i = 0;
        for (const auto& [type, count] : c) {
            QCOMPARE(type, typeName(i * 7919 % n));
            QCOMPARE(count, Count(2 * (i % 3)));
            ++i;
        }
    }

    // Keywords of every length class (empty, up to 8 bytes, longer), looked
    // up as views into a text, also where fewer than 8 bytes follow the token.
    void keywordIndexFindsExactlyTheKeywords_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("number"); // -1: no keyword
        QTest::newRow("one byte") << QByteArray("a") << 1;
        QTest::newRow("short") << QByteArray("war") << 2;
        QTest::newRow("eight bytes") << QByteArray("abcdefgh") << 3;
        QTest::newRow("nine bytes") << QByteArray("abcdefghi") << 4;
        QTest::newRow("long") << QByteArray("internationalisation") << 5;
        QTest::newRow("non-ASCII") << QByteArray("\xc3\xa9t\xc3\xa9") << 6;
        QTest::newRow("empty") << QByteArray("") << 0;
        // Four nine-byte keywords alike in their first 8 bytes: they share
        // their two places, so two of them are kept apart.
        QTest::newRow("alike 1") << QByteArray("abcdefghk") << 7;
        QTest::newRow("alike 2") << QByteArray("abcdefghl") << 8;
        QTest::newRow("alike 3") << QByteArray("abcdefghm") << 9;
        QTest::newRow("prefix of short") << QByteArray("wa") << -1;
        QTest::newRow("longer than short") << QByteArray("wars") << -1;
        QTest::newRow("other case") << QByteArray("War") << -1;
        QTest::newRow("eight of nine") << QByteArray("abcdefgi") << -1;
        QTest::newRow("nine, last differs") << QByteArray("abcdefghj") << -1;
        QTest::newRow("long, last differs") << QByteArray("internationalisatioN") << -1;
    }

    void keywordIndexFindsExactlyTheKeywords()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, number);
        const std::vector<std::string_view> keys{"",          "a",         "war",       "abcdefgh",
                                                 "abcdefghi", "internationalisation", "\xc3\xa9t\xc3\xa9",
                                                 "abcdefghk", "abcdefghl", "abcdefghm"};
        const KeywordIndex index(keys);
        const auto want = number < 0 ? index.none() : static_cast<std::uint32_t>(number);
        // The token in the middle of a text and at its very end.
        const std::string text = "xx " + token.toStdString() + " yyyyyyyyyy";
        QCOMPARE(index.find(text.data() + 3, std::size_t(token.size()), text.data() + text.size()), want);
        const std::string tail = "xx " + token.toStdString();
        QCOMPARE(index.find(tail.data() + 3, std::size_t(token.size()), tail.data() + tail.size()), want);
    }

    // Many keywords against random tokens, most of them near misses.
    void keywordIndexAgreesWithAMap()
    {
        std::mt19937 rng(7);
        auto word = [&](std::size_t len) {
            std::string w;
            for (std::size_t i = 0; i < len; ++i)
                w.push_back(static_cast<char>('a' + rng() % 3));
            return w;
        };
        std::vector<std::string> keys;
        std::unordered_map<std::string, std::uint32_t> numbers;
        while (keys.size() < 3000) {
            std::string w = word(1 + rng() % 12);
            if (numbers.emplace(w, static_cast<std::uint32_t>(keys.size())).second)
                keys.push_back(w);
        }
        const KeywordIndex index(std::vector<std::string_view>(keys.begin(), keys.end()));
        int found = 0;
        for (int i = 0; i < 100000; ++i) {
            const std::string w = word(1 + rng() % 12);
            const auto it = numbers.find(w);
            const std::uint32_t want = it == numbers.end() ? index.none() : it->second;
            QCOMPARE(index.find(w.data(), w.size(), w.data() + w.size()), want);
            found += want != index.none();
        }
        QVERIFY(found > 1000 && found < 99000);
    }

    void keywordHitsCountAndClear()
    {
        const std::vector<std::string_view> keys{"a", "b", "c", "d"};
        const KeywordIndex index(keys);
        KeywordHits hits;
        hits.reset(index);
        for (std::uint32_t k : {2u, index.none(), 0u, 2u, index.none(), 2u})
            hits.add(k);
        QCOMPARE(hits.metCount(), std::size_t(2));
        QCOMPARE(hits.met(0), 2u);
        QCOMPARE(hits.met(1), 0u);
        QCOMPARE(hits.count(2), Count(3));
        QCOMPARE(hits.count(0), Count(1));
        hits.reset(index);
        QCOMPARE(hits.metCount(), std::size_t(0));
        QCOMPARE(hits.count(2), Count(0));
        hits.add(index.none());
        hits.add(1);
        QCOMPARE(hits.metCount(), std::size_t(1));
        QCOMPARE(hits.met(0), 1u);
    }
};

QTEST_APPLESS_MAIN(TestTypeCounts)
#include "tst_typecounts.moc"
