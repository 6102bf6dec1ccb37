/*
 * Checks that type counts keep first-insertion order and exact sums while the container grows, is
 * copied, merged or pushed to the ends of its range. The tests add types with chosen counts, then
 * read them back by name, position or iteration, so a type that is lost, doubled or out of place
 * shows up. The range test puts the same held and added values through TypeCounts and TypeTable
 * and expects one behaviour of both.
 */
#include "engine/RunError.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeTable.h"

#include <QtTest>

#include <cstdint>

using namespace velmora;

namespace {

std::string typeName(int i)
{
    std::string s(1, 't');
    s += std::to_string(i);
    return s;
}

// Copies the pairs in iteration order, so one comparison with a vector covers order, types and
// counts together.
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
        // The explicit length keeps the zero byte in the type; from a bare literal only "a" would
        // arrive.
        c.add(std::string_view("a\0b", 3));
        QCOMPARE(c.size(), std::size_t(4));
        // zeta holds 1 - 3 = -2 and keeps its first place: adding to a known type does not move
        // it.
        const std::vector<std::pair<std::string, Count>> want{
            {"zeta", -2}, {"alpha", 5}, {"zero", 0}, {std::string("a\0b", 3), 1}};
        QCOMPARE(entries(c), want);
        QVERIFY(c.contains("zero"));
        QVERIFY(!c.contains("a"));
        c.clear();
        QVERIFY(c.empty());
    }

    // Types up to 15 bytes live in their key, longer ones in the arena: types
    // on either side of that line, and those differing only in a trailing
    // zero byte or in their last byte, stay apart through growth (which
    // hashes every type again), copying and merging.
    void typesOfEveryLength_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {0, 1, 7, 8, 9, 14, 15, 16, 17, 31, 300})
            QTest::addRow("%d bytes", length) << length;
    }

    void typesOfEveryLength()
    {
        QFETCH(int, length);
        const std::size_t n = std::size_t(length);
        const std::string base(n, 'q');
        // For length 15 these are 15, 16 and 16 bytes, and the two added below 15 and 14, so one
        // row has types on both sides of the line between key and arena.
        std::vector<std::string> types{base, base + std::string(1, '\0'), base + "q"};
        if (n > 0) {
            std::string last = base;
            last.back() = 'r';
            types.push_back(last);
            types.push_back(base.substr(0, n - 1));
        }
        TypeCounts c;
        for (std::size_t k = 0; k < types.size(); ++k)
            c.add(types[k], Count(k + 1));
        // These start with 't', which no entry of types does, so they add exactly 5000 new types.
        for (int i = 0; i < 5000; ++i) // many more types: the table grows
            c.add(typeName(i) + base);
        for (std::size_t k = 0; k < types.size(); ++k) {
            QCOMPARE(c.get(types[k]), Count(k + 1));
            QCOMPARE(std::string(c.typeAt(k)), types[k]);
        }
        QCOMPARE(c.size(), types.size() + 5000);
        const TypeCounts copy = c;
        TypeCounts merged;
        // Takes place 0, so the merged types sit one place later than in c, which the k + 1 below
        // allows for.
        merged.add("first");
        merged.merge(c);
        for (std::size_t k = 0; k < types.size(); ++k) {
            QCOMPARE(copy.get(types[k]), Count(k + 1));
            QCOMPARE(merged.get(types[k]), Count(k + 1));
            QCOMPARE(std::string(merged.typeAt(k + 1)), types[k]);
        }
        QCOMPARE(std::string(copy.typeAt(types.size() + 4999)), typeName(4999) + base);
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
        // Merging into itself reads the table it is changing. Every type is already there, so none
        // is added and the counts double: x goes from 5 to 10.
        a.merge(a);
        const std::vector<std::pair<std::string, Count>> twice{{"x", 10}, {"y", 4}, {"z", 6}};
        QCOMPARE(entries(a), twice);
    }

    // Every way of adding to a count stops at the ends of the 64-bit range:
    // the sum that would leave it throws, naming the type, and the count
    // stays as it was; a sum that reaches an end exactly is kept.
    void countsOutOfRange_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<qlonglong>("held");
        QTest::addColumn<qlonglong>("added");
        QTest::addColumn<bool>("fits");
        for (const char* way : {"add", "addAll", "merge", "merge itself", "table"}) {
            const bool self = std::string_view(way) == "merge itself";
            // Rounds down to 2^62 - 1. Held half plus added half + 1 is exactly 2^63 - 1; merging
            // with itself can only double, so its row ends one below, at 2^63 - 2. The row past
            // the top sums to 2^63, one too many. At the other end -half - 1 is -2^62, which
            // doubled is exactly the lowest value.
            const qlonglong half = INT64_MAX / 2; // (2^63 - 1) / 2
            QTest::addRow("%s, up to the top", way) << way << half << (self ? half : half + 1) << true;
            QTest::addRow("%s, past the top", way) << way << half + 1 << half + 1 << false;
            QTest::addRow("%s, down to the bottom", way) << way << -half - 1 << -half - 1 << true;
            QTest::addRow("%s, past the bottom", way) << way << -half - 2 << -half - 2 << false;
            if (!self) // counts of opposite signs
                QTest::addRow("%s, from the bottom to the top", way)
                    << way << qlonglong(INT64_MIN) << qlonglong(INT64_MAX) << true;
        }
    }
    void countsOutOfRange()
    {
        QFETCH(QString, way);
        QFETCH(qlonglong, held);
        QFETCH(qlonglong, added);
        QFETCH(bool, fits);
        const std::string type("a\0b", 3);
        TypeCounts counts;
        counts.add("first");
        counts.add(type, Count(held));
        TypeTable table;
        const TypeCounts::Pending heldItem{type, Count(held), TypeHash{}(type)};
        table.merge(&heldItem, 1);
        const TypeCounts::Pending item{type, Count(added), TypeHash{}(type)};
        std::string failure;
        try {
            if (way == "add") {
                counts.add(type, Count(added));
            } else if (way == "addAll") {
                counts.addAll(&item, 1);
            } else if (way == "merge") {
                TypeCounts other;
                other.add(type, Count(added));
                counts.merge(other);
            } else if (way == "merge itself") {
                counts.merge(counts);
            } else {
                table.merge(&item, 1);
            }
        } catch (const CountRangeError& e) {
            failure = e.what();
        }
        const Count now = way == "table" ? table.counts().at(0) : counts.get(type);
        // held + added is computed only in the rows where it fits, as signed overflow is
        // undefined.
        if (fits) {
            QCOMPARE(QString::fromStdString(failure), QString());
            QCOMPARE(now, Count(held + added));
        } else {
            // The zero byte is shown as the symbol U+2400, given here in UTF-8. The literal is
            // split because \x80 followed directly by b would be read as one longer hex escape.
            QCOMPARE(QString::fromStdString(failure), QString::fromUtf8("Count out of the 64-bit range: 'a\xE2\x90\x80"
                                                                        "b'"));
            QCOMPARE(now, Count(held));
        }
    }

    // Growth and rehashing keep first-insertion order and every count.
    void manyTypes()
    {
        TypeCounts c;
        // 7919 shares no factor with 200000, so i * 7919 % n meets every number below n once, in
        // scattered order: 0, 7919, 15838. The largest product, 199999 * 7919, is below 2^31 and
        // fits an int.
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
};

QTEST_APPLESS_MAIN(TestTypeCounts)
#include "tst_typecounts.moc"
