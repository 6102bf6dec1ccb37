#include "engine/TypeCounts.h"

#include <QtTest>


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
};

QTEST_APPLESS_MAIN(TestTypeCounts)
#include "tst_typecounts.moc"
