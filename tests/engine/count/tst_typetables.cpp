// The compact type table and its growable arrays, long texts counted a
// stretch at a time, and a run that counts a long target file that way.

#include "engine/AnalysisRun.h"
#include "engine/Cancel.h"
#include "engine/count/GrowArray.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/VocabularyMerge.h"
#include "engine/count/VocabularyPool.h"
#include "engine/text/Tokenizer.h"

#include "../NullSink.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

using Entries = std::vector<std::pair<std::string, Count>>;

// The same adds, tallied the plain way.
struct Model
{
    Entries entries;
    std::map<std::string, std::size_t> where;
    void add(const std::string& type, Count n)
    {
        const auto [it, fresh] = where.emplace(type, entries.size());
        if (fresh)
            entries.emplace_back(type, n);
        else
            entries[it->second].second += n;
    }
};

Entries entriesOf(const TypeCounts& counts);

// Without the types of count 0, in byte order: for tables whose order does
// not matter.
Entries sortedEntriesOf(const TypeCounts& counts)
{
    Entries e;
    for (const auto& entry : entriesOf(counts))
        if (entry.second != 0)
            e.push_back(entry);
    std::sort(e.begin(), e.end());
    return e;
}

Entries entriesOf(const TypeCounts& counts)
{
    Entries out;
    for (std::size_t i = 0; i < counts.size(); ++i)
        out.emplace_back(std::string(counts.typeAt(i)), counts.countAt(static_cast<std::uint32_t>(i)));
    return out;
}

// a followed by the number i (built by appending: gcc 12 warns falsely on
// a literal plus a string).
std::string named(const char* a, long long i)
{
    std::string s(a);
    s += std::to_string(i);
    return s;
}

Entries tally(const std::vector<std::string>& tokens)
{
    Model m;
    for (const std::string& t : tokens)
        m.add(t, 1);
    return m.entries;
}

} // namespace

class TestTypeTables : public QObject
{
    Q_OBJECT

private slots:
    // Types of every kind, added in rounds that make the table grow several
    // times over: first-occurrence order, counts, lookups and positions stay
    // exact, also for types that differ only in length or in a last byte.
    void typesOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("short ASCII") << 0;
        QTest::addRow("empty and one byte") << 1;
        QTest::addRow("long, shared prefixes") << 2;
        QTest::addRow("non-ASCII and NUL") << 3;
        QTest::addRow("mixed") << 4;
    }
    void typesOfEveryKind()
    {
        QFETCH(int, kind);
        auto typeOf = [kind](int i) -> std::string {
            switch (kind == 4 ? i % 4 : kind) {
            case 0:
                return named("w", i);
            case 1:
                return std::string(static_cast<std::size_t>(i % 2), static_cast<char>('a' + i % 26));
            case 2: {
                std::string s(300, 'x');
                s += std::to_string(i);
                s.append(static_cast<std::size_t>(i % 9), 'y');
                return s;
            }
            default: {
                std::string s("\xCE\xA3\0\xC3\xA9", 5);
                s += std::to_string(i);
                return s;
            }
            }
        };
        TypeCounts counts;
        Model model;
        const int n = kind == 1 ? 52 : 40000;
        std::mt19937 rng(7);
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < n; ++k) {
                const int i = static_cast<int>(rng() % static_cast<unsigned>(n));
                const Count c = static_cast<Count>(rng() % 5) - 1;
                counts.add(typeOf(i), c);
                model.add(typeOf(i), c);
            }
        }
        QCOMPARE(entriesOf(counts), model.entries);
        for (std::size_t p = 0; p < model.entries.size(); ++p) {
            const std::string& type = model.entries[p].first;
            QCOMPARE(counts.position(type), static_cast<std::uint32_t>(p));
            QCOMPARE(counts.get(type), model.entries[p].second);
        }
        for (const std::string& absent : {std::string("w"), std::string(301, 'x'), std::string("\xCE\xA3", 2)})
            if (!model.where.count(absent))
                QCOMPARE(counts.position(absent), TypeCounts::none);
        // Iteration gives the same, viewing the table's bytes.
        Entries iterated;
        for (const auto& [type, count] : counts)
            iterated.emplace_back(type, count);
        QCOMPARE(iterated, model.entries);
    }

    // Copies, moves, merges into an empty and a filled table, and a cleared
    // table used again, all keep each table's own order and counts.
    void copiesMovesAndMerges()
    {
        TypeCounts a;
        for (int i = 0; i < 5000; ++i)
            a.add(named("a", i % 3000), 1);
        const Entries aEntries = entriesOf(a);
        TypeCounts copy = a;
        a.add("a0", 10);
        a.add("new", 1);
        QCOMPARE(entriesOf(copy), aEntries);
        TypeCounts moved = std::move(copy);
        QCOMPARE(entriesOf(moved), aEntries);

        TypeCounts b;
        b.add("new", 2);
        b.add("a2999", 5);
        b.merge(moved); // filled table
        Model model;
        model.add("new", 2);
        model.add("a2999", 5);
        for (const auto& [type, count] : aEntries)
            model.add(type, count);
        QCOMPARE(entriesOf(b), model.entries);

        TypeCounts empty;
        empty.merge(b); // empty table
        QCOMPARE(entriesOf(empty), model.entries);

        b.clear();
        QVERIFY(b.empty());
        QCOMPARE(b.get("new"), Count(0));
        b.add("again", 3);
        QCOMPARE(entriesOf(b), (Entries{{"again", 3}}));
    }

    // A batch of pending types into a filled table, with the positions it
    // reports, across the growth the batch itself causes.
    void addAllReportsPositions()
    {
        TypeCounts counts;
        counts.add("keep", 1);
        std::vector<std::string> types;
        for (int i = 0; i < 20000; ++i)
            types.push_back(named(i % 2 ? "odd" : "even", i));
        types.push_back("keep");
        std::vector<TypeCounts::Pending> items;
        for (const std::string& t : types)
            items.push_back({t, 2, TypeHash{}(t)});
        std::vector<std::uint32_t> positions(items.size());
        counts.addAll(items.data(), items.size(), positions.data());
        QCOMPARE(counts.size(), types.size());
        for (std::size_t k = 0; k < types.size(); ++k) {
            QCOMPARE(std::string(counts.typeAt(positions[k])), types[k]);
            QCOMPARE(counts.countAt(positions[k]), Count(k + 1 == types.size() ? 3 : 2));
        }
    }

    // Texts counted on several threads, each in its own vocabulary, and
    // merged by number in file order give the table that counting them one
    // after another by name gives: types, counts and first-occurrence order;
    // and each text's positions name its own types and counts. Covers types
    // either side of 8 and 15 bytes, tokens at a text's very end, texts
    // without tokens, vocabularies replaced when full, and one given up
    // part-way.
    void vocabulariesMergeAsNames_data()
    {
        QTest::addColumn<int>("maxTypes");
        QTest::addColumn<int>("firstSlots");
        QTest::addRow("one vocabulary per thread") << 1000000 << 0;
        QTest::addRow("vocabularies replaced when full") << 150 << 0;
        QTest::addRow("sized ahead, never grown") << 1000000 << (1 << 14);
        QTest::addRow("sized ahead, replaced when full") << 150 << (1 << 14);
    }
    void vocabulariesMergeAsNames()
    {
        QFETCH(int, maxTypes);
        QFETCH(int, firstSlots);
        const Tokenizer tokenizer("[\\p{L}]+", true);
        std::mt19937 rng(11);
        std::vector<std::string> words;
        for (int i = 0; i < 3000; ++i) { // more types than a first table of 1,024 slots holds
            std::string w;
            const int length = 1 + static_cast<int>(rng() % 24);
            for (int j = 0; j < length; ++j)
                w += j % 7 == 3 ? std::string("\xC3\x89") : std::string(1, static_cast<char>('a' + rng() % 26));
            words.push_back(w);
        }
        std::vector<std::string> texts;
        for (int t = 0; t < 240; ++t) {
            std::string text;
            const int tokens = t % 37 == 5 ? 0 : static_cast<int>(rng() % 300);
            for (int k = 0; k < tokens; ++k) {
                const std::size_t r = rng() % 1000;
                text += words[r < 500 ? r % 40 : rng() % words.size()]; // a frequent head, a long tail
                text += k % 11 == 0 ? ". " : " ";
            }
            if (t % 2)
                text += words[rng() % words.size()]; // ends in a token
            texts.push_back(text);
        }

        TypeCounts expected;
        std::vector<TypeCounts> own(texts.size());
        for (std::size_t t = 0; t < texts.size(); ++t) {
            tokenizer.countTokens(texts[t], expected);
            tokenizer.countTokens(texts[t], own[t]);
        }

        // Three threads, each taking texts in increasing order.
        VocabularyPool pool(static_cast<std::size_t>(maxTypes), static_cast<std::size_t>(firstSlots));
        std::vector<std::string> lowered = texts;
        std::vector<WorkerVocabulary::File> files(texts.size());
        std::vector<Count> totals(texts.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < 3; ++w) {
            threads.emplace_back([&, w] {
                if (w == 0) { // a text given up part-way: its vocabulary is not used again
                    WorkerVocabulary& v = pool.forThisThread();
                    WorkerVocabulary::File lost;
                    static const std::string abandoned = "abandoned words";
                    v.begin(abandoned, lost);
                    v.add(std::string_view(abandoned).substr(0, 9));
                    QVERIFY(v.open());
                    QVERIFY(&pool.forThisThread() != &v);
                }
                for (std::size_t t; (t = next++) < texts.size();)
                    totals[t] = tokenizer.collectTokens(lowered[t], true, pool.forThisThread(), files[t]);
            });
        }
        for (std::thread& t : threads)
            t.join();

        TypeCounts merged;
        VocabularyMerge merge;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            // Other tables take the new types' hashes as they stand.
            for (const TypeCounts::Pending& fresh : files[t].fresh)
                QCOMPARE(fresh.hash, std::uint64_t(TypeHash{}(fresh.type)));
            std::vector<std::uint32_t> positions(files[t].items.size());
            merge.merge(files[t], merged, positions.data());
            Entries mine;
            for (std::size_t k = 0; k < positions.size(); ++k)
                mine.emplace_back(std::string(merged.typeAt(positions[k])), Count(files[t].items[k].count));
            QCOMPARE(mine, entriesOf(own[t]));
            Count sum = 0;
            for (const auto& [type, count] : own[t])
                sum += count;
            QCOMPARE(totals[t], sum);
        }
        QCOMPARE(entriesOf(merged), entriesOf(expected));
    }

    // Vocabularies that keep totals (for a table only looked up by name),
    // on three threads, give the counts that counting by name gives, also
    // when replaced when full or after a text given up before it counted.
    void vocabularyTotalsMatchNames_data()
    {
        QTest::addColumn<int>("maxTypes");
        QTest::addRow("one vocabulary per thread") << 1000000;
        QTest::addRow("vocabularies replaced when full") << 150;
    }
    void vocabularyTotalsMatchNames()
    {
        QFETCH(int, maxTypes);
        const Tokenizer tokenizer("[\\p{L}]+", true);
        std::mt19937 rng(5);
        std::vector<std::string> texts;
        for (int t = 0; t < 200; ++t) {
            std::string text;
            const int tokens = static_cast<int>(rng() % 400);
            for (int k = 0; k < tokens; ++k) {
                const int length = 1 + static_cast<int>(rng() % (k % 5 == 0 ? 24 : 6));
                for (int j = 0; j < length; ++j)
                    text += j == 2 && k % 3 == 0 ? std::string("\xC3\x89") : std::string(1, char('a' + rng() % 26));
                text += ' ';
            }
            texts.push_back(text);
        }
        TypeCounts expected;
        for (const std::string& text : texts)
            tokenizer.countTokens(text, expected);

        VocabularyPool pool(static_cast<std::size_t>(maxTypes), 0, true);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < 3; ++w) {
            threads.emplace_back([&] {
                for (std::size_t t; (t = next++) < texts.size();) {
                    std::string text = texts[t];
                    WorkerVocabulary::File file;
                    tokenizer.collectTokens(text, true, pool.forThisThread(), file);
                    QVERIFY(file.items.empty() && file.fresh.empty());
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        TypeCounts totals;
        pool.settle(totals);
        QCOMPARE(sortedEntriesOf(totals), sortedEntriesOf(expected));
    }

    // A text given up part-way (a stop, or a failure ahead of it) takes the
    // tokens it had already counted back out of its vocabulary's totals. The
    // text is long and given up after a growing delay until it is counted
    // whole, so that it is given up in the middle of its tokens on the way
    // (in any of several stretches of its counting on a slower machine).
    void vocabularyTotalsWithoutAGivenUpText()
    {
        using namespace std::chrono_literals;
        const Tokenizer tokenizer("[\\p{L}]+", true);
        const std::string before = "War and PEACE and war ";
        std::string big;
        std::mt19937 rng(3);
        while (big.size() < (std::size_t(7) << 20)) {
            const int length = 1 + static_cast<int>(rng() % 12);
            for (int j = 0; j < length; ++j)
                big += static_cast<char>((j == 0 ? 'A' : 'a') + rng() % 26);
            big += ' ';
        }
        TypeCounts beforeOnly;
        tokenizer.countTokens(before, beforeOnly);
        int givenUpInside = 0;
        bool counted = false;
        for (int delay = 0; !counted && delay < 5000; delay += delay / 2 + 1) {
            WorkerVocabulary v(1, WorkerVocabulary::kFirstSlots, true);
            std::string first = before;
            WorkerVocabulary::File file;
            tokenizer.collectTokens(first, true, v, file);
            std::atomic<std::size_t> abandonFrom{std::numeric_limits<std::size_t>::max()};
            std::thread stopper([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                abandonFrom = 0;
            });
            std::string text = big;
            try {
                const CancelScope scope(abandonFrom, 0);
                tokenizer.collectTokens(text, true, v, file);
                counted = true;
            } catch (const Cancelled&) {
                givenUpInside += v.countedOfText() > 0 ? 1 : 0;
            }
            stopper.join();
            TypeCounts totals;
            v.addTotalsTo(totals);
            TypeCounts want = beforeOnly;
            if (counted)
                tokenizer.countTokens(big, want);
            QCOMPARE(sortedEntriesOf(totals), sortedEntriesOf(want));
        }
        QVERIFY(counted);
        QVERIFY2(givenUpInside > 0, "never given up in the middle of the tokens");
    }

    // Growth across the size where the array leaves the heap for mapped
    // memory, and growth of mapped memory, keep every element; new ones
    // are zero; copies are deep.
    void growArrayKeepsContents()
    {
        GrowArray<std::uint64_t> a;
        const std::size_t n = 3 << 20; // 24 MiB of elements
        for (std::size_t i = 0; i < n; ++i)
            a.push_back(std::uint64_t(i) * 2654435761u);
        bool same = true;
        for (std::size_t i = 0; i < n; ++i)
            same = same && a[i] == std::uint64_t(i) * 2654435761u;
        QVERIFY(same);
        a.resize(n + 1000);
        QCOMPARE(a[n + 999], std::uint64_t(0));
        // Places that held elements before a shrink are zero again when the
        // array grows back over them, within its memory and past it, on the
        // heap and mapped.
        for (const std::size_t keep : {std::size_t(2) << 20, std::size_t(10)}) {
            a.resize(keep);
            a.resize(keep == 10 ? n + 1000 : 8 << 20);
            bool zero = true;
            for (std::size_t i = keep; i < a.size(); ++i)
                zero = zero && a[i] == 0;
            QVERIFY2(zero, qPrintable(QString::number(keep)));
            QCOMPARE(a[keep - 1], std::uint64_t(keep - 1) * 2654435761u);
        }
        GrowArray<std::uint32_t> small;
        for (std::uint32_t i = 1; i <= 100; ++i)
            small.push_back(i);
        small.resize(3);
        small.resize(5000);
        bool zero = true;
        for (std::size_t i = 3; i < small.size(); ++i)
            zero = zero && small[i] == 0;
        QVERIFY(zero);
        GrowArray<std::uint64_t> b = a;
        b[5] = 1;
        QCOMPARE(a[5], std::uint64_t(5) * 2654435761u);
        GrowArray<char> bytes;
        std::string expected;
        for (int i = 0; i < 200000; ++i) {
            const std::string piece = std::to_string(i);
            bytes.append(piece.data(), piece.size());
            expected += piece;
        }
        QCOMPARE(std::string(bytes.data(), bytes.size()), expected);
    }

    // A long text taken in stretches gives the types, order and counts of
    // the whole text's tokens, with and without lower-casing; stretches are
    // cut only at white space, so capital sigma keeps its final form at any
    // cut and runs longer than a stretch stay one token.
    void stretchesCountAsTheWhole_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("shape");
        for (const char* definition : {"[\\p{L}]+", "\\w+", "[a-zA-Z\\x{3A3}-\\x{3C9}]+"})
            for (bool ignoreCase : {false, true})
                for (int shape = 0; shape < 3; ++shape) {
                    const QByteArray name = QByteArray(definition) + (ignoreCase ? ", lower-cased" : ", as is") +
                                            ", shape " + QByteArray::number(shape);
                    QTest::newRow(name.constData()) << definition << ignoreCase << shape;
                }
    }
    void stretchesCountAsTheWhole()
    {
        QFETCH(QString, definition);
        QFETCH(bool, ignoreCase);
        QFETCH(int, shape);
        const Tokenizer tok(definition.toStdString(), ignoreCase);
        QVERIFY(tok.countsInStretches());
        std::mt19937 rng(shape + 11);
        std::string text;
        const char* const words[] = {"ΟΔΟΣ", "Σ", "ΑΣ.", "İstanbul", "War", "war", "ΣΑΣ", "peace's", "x"};
        const char* const gaps[] = {" ", "\n", "\t", "\r\n", ", ", " \xE2\x80\xA8 "};
        while (text.size() < (std::size_t(3) << 20)) {
            if (shape == 1 && rng() % 50000 == 0)
                text += std::string(300000, 'q'); // longer than a stretch
            if (shape == 2 && rng() % 4 == 0)
                text += named("w", rng() % 100000); // many types
            else
                text += words[rng() % std::size(words)];
            text += gaps[rng() % std::size(gaps)];
        }
        const Entries whole = tally(tok.tokenizeText(text));
        TypeCounts counts;
        Count total = 0;
        std::size_t stretches = 0;
        total = tok.countStretches(text, [&](const std::vector<TypeCounts::Pending>& entries) {
            ++stretches;
            for (const auto& e : entries) {
                QCOMPARE(e.hash, std::uint64_t(TypeHash{}(e.type)));
                counts.add(e.type, e.n);
            }
        });
        QVERIFY(stretches > 4);
        Count wholeTotal = 0;
        for (const auto& e : whole)
            wholeTotal += e.second;
        QCOMPARE(total, wholeTotal);
        QCOMPARE(entriesOf(counts), whole);
        // countTokens takes the same way for such definitions.
        TypeCounts viaCount;
        QCOMPARE(tok.countTokens(text, viaCount), wholeTotal);
        QCOMPARE(entriesOf(viaCount), whole);
    }

    void stretchesNeedACut_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<bool>("stretches");
        QTest::addRow("letters") << "[\\p{L}]+" << true;
        QTest::addRow("letters and blanks") << "[\\p{L} ]+" << true; // tabs and line ends still cut
        QTest::addRow("everything but commas") << "[^,]+" << false;
        QTest::addRow("not one class") << "\\p{L}+'s" << false;
    }
    void stretchesNeedACut()
    {
        QFETCH(QString, definition);
        QFETCH(bool, stretches);
        QCOMPARE(Tokenizer(definition.toStdString(), true).countsInStretches(), stretches);
    }

    // A target file long enough to be counted a stretch at a time on the run
    // thread: its counts in the run, and its ranking figures taken from the
    // scratch file or from counting it again, are those of a plain tally.
    void longTargetFile_data()
    {
        QTest::addColumn<bool>("scratchFile");
        QTest::addColumn<bool>("separate");
        QTest::addRow("scratch file, pooled") << true << false;
        QTest::addRow("scratch file, separate files") << true << true;
        QTest::addRow("no scratch file, pooled") << false << false;
    }
    void longTargetFile()
    {
        QFETCH(bool, scratchFile);
        QFETCH(bool, separate);
        QTemporaryDir dir;
        std::mt19937 rng(5);
        std::string text;
        while (text.size() < (std::size_t(9) << 20)) {
            const unsigned r = rng() % 1000;
            text += r < 500   ? std::string("the ")
                    : r < 700 ? std::string("Keyword ")
                              : named("t", rng() % 300000) + ' ';
            if (r % 17 == 0)
                text += "\n";
        }
        const std::string big = (dir.path() + "/big.txt").toStdString();
        const std::string small = (dir.path() + "/small.txt").toStdString();
        const std::string ref = (dir.path() + "/ref.txt").toStdString();
        for (const auto& [path, bytes] : {std::pair{small, std::string("keyword the t5 t7 other")},
                                          {big, text},
                                          {ref, std::string("the the the other words here t5")}}) {
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        AnalysisJob job;
        job.tarFilenames = {small, big};
        job.refFilenames = {ref};
        job.useTarFilesSep = separate;
        job.threshold = "0.0";
        job.cutoff = -1;
        job.loggerKeywordsFile = (dir.path() + "/k.txt").toStdString();
        job.loggerFileKeywordsFile = (dir.path() + "/f.txt").toStdString();
        job.loggerStatsFile = (dir.path() + "/s.txt").toStdString();
        NullSink sink;
        AnalysisRun run(job, sink);
        run.keepCountsOnDisk(scratchFile);
        run.run();

        const Tokenizer tok(job.tokenDef, true);
        std::vector<std::string> tokens = tok.tokenizeText("keyword the t5 t7 other");
        const std::vector<std::string> bigTokens = tok.tokenizeText(text);
        const Entries bigTally = tally(bigTokens);
        tokens.insert(tokens.end(), bigTokens.begin(), bigTokens.end());
        QCOMPARE(entriesOf(run.tarTypes), tally(tokens));
        QCOMPARE(run.tarTokenCount, Count(tokens.size()));

        // The big file's ranking line: every target type is a keyword here
        // but those less frequent than in the reference ("the", "other").
        Count keyTypes = 0, keyTokens = 0;
        for (const auto& [type, count] : bigTally) {
            if (run.keywords.find(type) != run.keywords.end()) {
                ++keyTypes;
                keyTokens += count;
            }
        }
        QFile stats(QString::fromStdString(job.loggerStatsFile));
        QVERIFY(stats.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = stats.readAll().split('\n');
        QCOMPARE(lines.size(), 4);
        const QList<QByteArray> fields = lines[2].split('\t');
        QCOMPARE(fields[0], QByteArray("big.txt"));
        QCOMPARE(fields[1].toLongLong(), keyTypes);
        QCOMPARE(fields[2].toLongLong(), keyTokens);
        QCOMPARE(fields[5].toLongLong(), Count(bigTally.size()));
        QCOMPARE(fields[6].toLongLong(), Count(bigTokens.size()));
    }
};

QTEST_APPLESS_MAIN(TestTypeTables)
#include "tst_typetables.moc"
