/*
 * Tests how text is cut into tokens, lower-cased and counted, mostly by letting two routes to the
 * same result check each other. Patterns that are a single repeated character class run on a
 * dedicated scanner, and wrapping the same class in "(?:...)" forces the PCRE2 path for
 * comparison. The counting calls are held against adding the tokens of tokenizeText() one by one,
 * where the order of first appearance has to match as well as the numbers. Lower-casing is
 * compared with ICU working on the whole text. Random input uses fixed seeds.
 */
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"
#include "engine/text/Unicode.h"
#include "engine/text/Utf8.h"

#include <QtTest>

#include <unicode/ucasemap.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

using namespace velmora;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

std::string u8(const char* s)
{
    return std::string(s);
}

// Whole-text ICU lower-casing, the reference for the pieced-together fast path.
std::string icuLower(const std::string& s)
{
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root locale, so language-specific rules such as the Turkish
    // dotless i stay out of the reference.
    UCaseMap* map = ucasemap_open("", 0, &status);
    // Lower-casing can lengthen a text: U+023A takes 2 bytes and its lower case 3. Three times the
    // size leaves room for that, and the extra 16 keep the buffer from being empty.
    std::string out(s.size() * 3 + 16, '\0');
    status = U_ZERO_ERROR;
    const int32_t len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                             static_cast<int32_t>(s.size()), &status);
    ucasemap_close(map);
    // On failure the result is empty, which shows up as a mismatch for any text that is not empty
    // itself.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(len) : 0);
    return out;
}

// Varied text: several scripts, combining marks, digits, punctuation, case
// contexts (sigma, apostrophes), and random code points outside the surrogates.
std::string randomText(std::mt19937& rng, int length)
{
    static const std::vector<std::pair<char32_t, char32_t>> pools = {
        {'a', 'z'},       {'A', 'Z'},       {'0', '9'},       {' ', '/'},       {':', '@'},
        {0x00C0, 0x00FF}, {0x0391, 0x03C9}, {0x03A3, 0x03A3}, {0x0410, 0x044F}, {0x0300, 0x036F},
        {0x0660, 0x0669}, {0x0627, 0x064A}, {0x0900, 0x097F}, {0x4E00, 0x4E80}, {0x1F600, 0x1F64F},
        {0x2000, 0x206F}, {0x0130, 0x0131}, {0x1E9E, 0x1E9E}, {'\t', '\r'},     {0x00A0, 0x00BF},
    };
    // The upper bound is inclusive and one past the last pool. That extra value selects the random
    // code point below, about one character in 21.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pools.size()));
    // The range is shortened by the 0x800 surrogates. Values from 0xD800 on are then shifted up,
    // so 0xD800 becomes 0xE000 and the largest value becomes 0x10FFFF.
    std::uniform_int_distribution<char32_t> any(0, 0x10FFFF - 0x800);
    std::string s;
    for (int i = 0; i < length; ++i) {
        const int k = pick(rng);
        char32_t cp;
        if (k == static_cast<int>(pools.size())) {
            cp = any(rng);
            if (cp >= 0xD800)
                cp += 0x800; // skip the surrogates
        } else {
            std::uniform_int_distribution<char32_t> in(pools[k].first, pools[k].second);
            cp = in(rng);
        }
        velmora::utf8::append(s, cp);
    }
    return s;
}

} // namespace

// Tests of the tokenizer and of the lower-casing it rests on. Several build the pattern twice,
// once plain and once wrapped in a group, to reach both matching paths.
class TestTokenizer : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("tokens");
        const QString def = "[\\p{L}]+";
        QTest::newRow("default") << def << false << QByteArray("Hello, w\xC3\xB6rld! 42 x1y")
                                 << QStringList{"Hello", "w\u00f6rld", "x", "y"};
        // A capital sigma lower-cases by context: at the end of a word it becomes the final form,
        // while standing alone it becomes the ordinary one.
        QTest::newRow("final sigma") << def << true << QByteArray("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3")
                                     << QStringList{"\u03bf\u03b4\u03bf\u03c2", "\u03c3"};
        // The lower case of this letter is i followed by a combining dot. The dot is a mark and
        // not a letter, so it splits the word.
        QTest::newRow("dotted capital I")
            << def << true << QByteArray("\xC4\xB0stanbul") << QStringList{"i", "stanbul"};
        // The literal is broken before the E because a hexadecimal escape would otherwise take
        // that letter in as another digit.
        QTest::newRow("sharp s stays") << def << true
                                       << QByteArray("STRA\xC3\x9F"
                                                     "E")
                                       << QStringList{"stra\u00dfe"};
        // The text is lower-cased before matching, so a class of capitals finds nothing at all.
        QTest::newRow("capitals only, folded") << "[A-Z]+" << true << QByteArray("Only CAPS") << QStringList{};
        QTest::newRow("capitals only") << "[A-Z]+" << false << QByteArray("Only CAPS") << QStringList{"O", "CAPS"};
        QTest::newRow("one group") << "(\\p{L}+)'s" << false << QByteArray("John's dog") << QStringList{"John"};
        // The match on b leaves the group unset. It still counts as a token, with empty text,
        // instead of being dropped.
        QTest::newRow("unset group is empty") << "(a)|b" << false << QByteArray("ab") << QStringList{"a", ""};
        // With several groups the token is the first one that took part in the match: the digits
        // for "5%", the second group for the words.
        QTest::newRow("two groups: first that took part")
            << "(\\d+)%|(\\p{L}+)" << false << QByteArray("5% of it") << QStringList{"5", "of", "it"};
        QTest::newRow("non-capturing group") << "(?:\\p{L})+" << false << QByteArray("ab c") << QStringList{"ab", "c"};
        // After ab the pattern matches empty at the space, then cd, then empty at the end of the
        // text.
        QTest::newRow("empty matches") << "[\\p{L}]*" << false << QByteArray("ab cd")
                                       << QStringList{"ab", "", "cd", ""};
        // After an empty match the search moves on by a whole character. Moving by one byte would
        // land inside the two-byte letter and add another empty token.
        QTest::newRow("empty matches, non-ASCII")
            << "x*" << false << QByteArray("\xC3\xA9x") << QStringList{"", "x", ""};
        QTest::newRow("unicode word") << "\\w+" << false << QByteArray("na\xC3\xAFve_x1 \xD9\xA3!")
                                      << QStringList{"na\u00efve_x1", "\u0663"};
        QTest::newRow("unicode digit") << "\\d+" << false << QByteArray("a12\xD9\xA3\xD9\xA4 b")
                                       << QStringList{"12\u0663\u0664"};
        // The length is given because a QByteArray made from the bare pointer would end at the
        // first NUL.
        QTest::newRow("nul separated") << def << false << QByteArray("h\0i\0", 4) << QStringList{"h", "i"};
        QTest::newRow("no multiline") << "^\\p{L}+" << false << QByteArray("ab\ncd") << QStringList{"ab"};
        QTest::newRow("dot stops at LF") << "a.b" << false << QByteArray("a\nb a\rb") << QStringList{"a\rb"};
        QTest::newRow("case sensitive") << "the" << false << QByteArray("The the") << QStringList{"the"};
        // A lazy repeat is satisfied by one letter, so each letter is a token of its own.
        QTest::newRow("lazy plus") << "[a-z]+?" << false << QByteArray("ab") << QStringList{"a", "b"};
        // A closing bracket directly after the opening one is an ordinary member of the class.
        QTest::newRow("bracket with ]") << "[]a]+" << false << QByteArray("a]a b") << QStringList{"a]a"};
        QTest::newRow("astral letters") << def << true << QByteArray("\xF0\x90\x90\x80x")
                                        << QStringList{QString::fromUtf8("\xF0\x90\x90\xA8x")};
        // An invalid pattern makes a tokenizer that finds nothing; neither building nor using it
        // throws.
        QTest::newRow("invalid pattern") << "[\\p{L}" << false << QByteArray("abc") << QStringList{};
        QTest::newRow("bad property") << "\\p{Nope}+" << false << QByteArray("abc") << QStringList{};
        // One invalid byte rejects the whole text: the valid letters before it give no token
        // either.
        QTest::newRow("invalid utf-8 text") << def << false << QByteArray("ab\xFF") << QStringList{};
    }
    void tokens()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, ignoreCase);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, tokens);
        const Tokenizer tok(pattern.toStdString(), ignoreCase);
        // The view is built from pointer and size, so the text with NULs arrives whole.
        const auto got = tok.tokenizeText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QStringList gotList;
        for (const auto& t : got)
            gotList << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        QCOMPARE(gotList, tokens);

        // countTokens agrees with tokenizeText.
        TypeCounts counts;
        const Count n =
            tok.countTokens(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), counts);
        QCOMPARE(n, static_cast<Count>(tokens.size()));
        // The single counts have to add up to the returned total, and each token must have an
        // entry. This also covers empty tokens, which are counted like others.
        Count sum = 0;
        for (const auto& [type, c] : counts)
            sum += c;
        QCOMPARE(sum, n);
        for (const auto& t : got)
            QVERIFY(counts.contains(t));
    }

    void validity()
    {
        QVERIFY(Tokenizer::isValidPattern("[\\p{L}]+"));
        QVERIFY(Tokenizer::isValidPattern("(\\w+)'s"));
        QVERIFY(!Tokenizer::isValidPattern("[\\p{L}"));
        QVERIFY(!Tokenizer::isValidPattern("(a"));
        QVERIFY(!Tokenizer::isValidPattern("\\p{NoSuchProperty}"));
        QVERIFY(Tokenizer("[\\p{L}]+", false).valid());
        // The constructor accepts a malformed pattern, and valid() is the way to find out.
        QVERIFY(!Tokenizer("*", false).valid());
    }

    void countsInOrder()
    {
        const Tokenizer tok("[\\p{L}]+", true);
        TypeCounts counts;
        QCOMPARE(tok.countTokens("b A a", counts), Count(3));
        // A second text adds to the same map. The known b keeps its place and rises to 2, while
        // the new c goes to the end; the return value covers this text alone.
        QCOMPARE(tok.countTokens("C b", counts), Count(2));
        std::vector<std::pair<std::string, Count>> got(counts.begin(), counts.end());
        const std::vector<std::pair<std::string, Count>> want{{"b", 2}, {"a", 2}, {"c", 1}};
        QCOMPARE(got, want);
    }

    // Counting into a map that already holds many types merges the text's
    // own table into it; the result must equal adding every token in order.
    void largeMapsKeepOrder_data()
    {
        QTest::addColumn<QString>("pattern");
        // Both rows mean the same class. The group in the second keeps it off the scanner, so the
        // merging is tested behind both paths.
        QTest::newRow("scanner") << "[\\p{L}]+";
        QTest::newRow("pcre2") << "(?:[\\p{L}]+)";
    }
    void largeMapsKeepOrder()
    {
        QFETCH(QString, pattern);
        std::mt19937 rng(7);
        std::string text;
        for (int i = 0; i < 60000; ++i) {
            // Dividing by 1 to 8 makes small numbers more frequent, so the text mixes much
            // repeated words with rare ones.
            const int r = static_cast<int>(rng() % 20000) / (1 + static_cast<int>(rng() % 8));
            std::string word;
            // Writes the number in base 26 with letters, lowest digit first. Adding 1 keeps 0 from
            // giving an empty word: it becomes "b".
            for (int v = r + 1; v > 0; v /= 26)
                word.push_back(static_cast<char>('a' + v % 26));
            text += word + (i % 7 ? " " : ".\n");
        }
        const Tokenizer tok(pattern.toStdString(), false);
        TypeCounts merged, direct;
        // The seeds contain digits, which the pattern does not match, so no word of the text can
        // coincide with one.
        for (int i = 0; i < 5000; ++i) {
            merged.add("seed" + std::to_string(i), 1);
            direct.add("seed" + std::to_string(i), 1);
        }
        QCOMPARE(tok.countTokens(text, merged), Count(60000));
        for (const auto& t : tok.tokenizeText(text))
            direct.add(t);
        // Makes sure that the input really is the case meant here, with thousands of types to be
        // added to a large map.
        QVERIFY(merged.size() > 5000 + 4096); // many new types after the seeds
        // Comparing both ranges from begin to end checks types, counts, order and length in one
        // step.
        QVERIFY(std::equal(merged.begin(), merged.end(), direct.begin(), direct.end()));

        // The same text into an empty map, where there is nothing to merge with.
        TypeCounts fresh;
        tok.countTokens(text, fresh);
        TypeCounts freshDirect;
        for (const auto& t : tok.tokenizeText(text))
            freshDirect.add(t);
        QVERIFY(std::equal(fresh.begin(), fresh.end(), freshDirect.begin(), freshDirect.end()));
    }

    // A short text with far more types than its length suggests makes the
    // text's table grow part-way; the counts and order stay exact.
    void denseTypes()
    {
        std::string text;
        for (int i = 0; i < 30000; ++i) {
            // 7 and 20000 share no factor, so the first 20000 steps visit each value once and the
            // remaining 10000 repeat the start.
            const int v = i * 7 % 20000;
            text.push_back(static_cast<char>('a' + v % 26));
            text.push_back(static_cast<char>('a' + v / 26 % 26));
            // The three letters are the base 26 digits of the value, lowest first: 677 gives
            // "bab". Values from 17576 on wrap round to combinations already used.
            text.push_back(static_cast<char>('a' + v / 676 % 26));
            text.push_back(' ');
        }
        for (const char* pattern : {"[a-z]+", "(?:[a-z]+)"}) {
            const Tokenizer tok(pattern, false);
            TypeCounts counted;
            QCOMPARE(tok.countTokens(text, counted), Count(30000));
            TypeCounts expected;
            for (const auto& t : tok.tokenizeText(text))
                expected.add(t);
            QCOMPARE(counted.size(), std::size_t(17576)); // every three-letter combination
            QVERIFY(std::equal(counted.begin(), counted.end(), expected.begin(), expected.end()));
        }
    }

    // A long text is counted a stretch (256 KiB) at a time: counts add up
    // across stretches, a word that runs over a stretch's end counts whole,
    // and types first met in a later stretch follow the earlier ones, as if
    // every token were added in order.
    void countsAcrossStretches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::newRow("scanner") << "[\\p{L}]+" << false;
        QTest::newRow("pcre2, folded") << "(?:[\\p{L}]+)" << true;
    }
    void countsAcrossStretches()
    {
        // Ignoring case changes the expected words just once, for the capital in "Late".
        QFETCH(QString, pattern);
        QFETCH(bool, ignoreCase);
        // 3 to 14 letters: held in a table's slot or by offset into the text.
        std::vector<std::string> words;
        for (int i = 0; i < 4000; ++i) {
            // The first three letters differ for each of the 4000 numbers, so the words stay
            // distinct whatever is appended.
            std::string w{static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26),
                          static_cast<char>('a' + i / 676 % 26)};
            words.push_back(w + std::string(static_cast<std::size_t>(i % 12), 'z'));
        }
        std::string text;
        Count rounds = 0;
        // At least 1 MiB of text, which is four stretches or more, with each word coming back in
        // each round.
        while (text.size() < (std::size_t(1) << 20)) {
            for (const std::string& w : words)
                (text += w) += ' ';
            ++rounds;
        }
        // Two words not met before, the second being the very last in the text with no space after
        // it.
        text += "Late latecomerword";
        // Spaces after the first word move a word over the first stretch's
        // end (the first token starts the stretch).
        constexpr std::size_t stretchEnd = std::size_t(256) << 10;
        // Finds the last space at or before the stretch's end. Inserting the distance plus one
        // puts that space just past the end, so the word before it covers both bytes around the
        // boundary.
        const std::size_t space = text.rfind(' ', stretchEnd);
        text.insert(words[0].size(), stretchEnd - space + 1, ' ');
        QVERIFY(text[stretchEnd - 1] != ' ' && text[stretchEnd] != ' ');
        const Tokenizer tok(pattern.toStdString(), ignoreCase);
        TypeCounts counts;
        // Makes the map non-empty before the count, so its entry has to stay first.
        counts.add("seed");
        // The 2 are the words added at the end. The number of types below is one higher still
        // because of the seed.
        QCOMPARE(tok.countTokens(text, counts), rounds * Count(words.size()) + 2);
        QCOMPARE(counts.size(), words.size() + 3);
        auto it = counts.begin();
        QCOMPARE(it->first, std::string("seed"));
        for (const std::string& w : words) {
            ++it;
            QCOMPARE(it->first, w);
            QCOMPARE(it->second, rounds);
        }
        QCOMPARE((++it)->first, std::string(ignoreCase ? "late" : "Late"));
        QCOMPARE((++it)->first, std::string("latecomerword"));
        QCOMPARE(it->second, Count(1));
    }

    // Counting a text in a table of its own gives the types, counts and
    // order of adding every token to an empty map, whatever the table's
    // growth (a tiny text with many types, a long one, ignoring case or not).
    void collectMatchesCounting()
    {
        // The seed fixes the texts, so a failure can be repeated.
        std::mt19937 rng(5);
        std::vector<std::string> texts = {
            "", "a", "b A a", "\xC4\xB0STANBUL \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 odos",
            // 7, 8 and 9 bytes, shared prefixes, the last token at the very end
            "abcdefgh abcdefghi abcdefg ABCDEFGH abcdefghi abcdefgh",
            "\xC3\xA9t\xC3\xA9s \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9s \xC3\xA9t\xC3\xA9st"};
        for (int i = 0; i < 6; ++i)
            texts.push_back(randomText(rng, 200 + 4000 * i));
        std::string dense;
        for (int i = 0; i < 30000; ++i) {
            const int v = i * 7 % 20000;
            // The third letter is a capital, so that ignoring case changes these tokens as well.
            dense += {static_cast<char>('a' + v % 26), static_cast<char>('a' + v / 26 % 26),
                      static_cast<char>('A' + v / 676 % 26), ' '};
        }
        texts.push_back(dense);
        // The four forms are a plain class, a non-capturing group, a capturing group, and a repeat
        // that also yields empty tokens.
        for (const char* pattern : {"[\\p{L}]+", "(?:[\\p{L}]+)", "(\\p{L}+)", "\\p{L}*"}) {
            for (bool ignoreCase : {false, true}) {
                const Tokenizer tok(pattern, ignoreCase);
                for (const std::string& text : texts) {
                    const std::vector<std::string> tokens = tok.tokenizeText(text);
                    TypeCounts expected;
                    for (const auto& t : tokens)
                        expected.add(t);
                    // The call gets a copy, which keeps the text intact for the other patterns and
                    // for the lookup further down.
                    std::string own = text;
                    std::vector<TypeCounts::Pending> got;
                    QCOMPARE(tok.collectTokens(own, got), Count(tokens.size()));
                    // One entry per type, in order of first appearance. The loop relies on that
                    // when it walks both lists in step.
                    QCOMPARE(got.size(), expected.size());
                    std::size_t k = 0;
                    for (const auto& e : expected) {
                        QCOMPARE(std::string(got[k].type), e.first);
                        QCOMPARE(got[k].n, e.second);
                        // The stored hash must be the one TypeHash gives for the type, because
                        // lookups pass in a hash computed that way.
                        QCOMPARE(got[k].hash, std::uint64_t(TypeHash{}(e.first)));
                        ++k;
                    }
                    // The same table looked up by type, as ranking does; absent types count 0.
                    std::string again = text;
                    // The comparisons sit inside the callback. Without this flag the test would
                    // pass if the callback were not run.
                    bool inspected = false;
                    tok.inspectTokens(again, false, [&](const TextTypes& types, Count total) {
                        inspected = true;
                        QCOMPARE(total, Count(tokens.size()));
                        QCOMPARE(types.size(), expected.size());
                        for (const auto& e : expected)
                            QCOMPARE(types.count(e.first, TypeHash{}(e.first)), e.second);
                        // Some of these words are near misses: "abcdefgx" shares seven letters
                        // with a word in the texts, and "abcdefghij" runs one letter past another.
                        // The empty word is a real token for the last pattern, hence the test
                        // before the lookup.
                        for (const std::string absent : {"zzzz", "abcdefgx", "abcdefghij", "q", ""})
                            if (!expected.contains(absent))
                                QCOMPARE(types.count(absent, TypeHash{}(absent)), Count(0));
                    });
                    QVERIFY(inspected);
                }
            }
        }
    }

    // The fast lower-casing (ASCII in place, ICU only around non-ASCII
    // stretches) equals lower-casing the whole text at once.
    void lowerMatchesWholeText()
    {
        // Checks both entry points, the one returning a new string and the one changing its
        // argument, against the reference.
        auto check = [](const std::string& s) {
            QCOMPARE(fullLower(s), icuLower(s));
            std::string inPlace = s;
            fullLowerValidInPlace(inPlace);
            QCOMPARE(inPlace, icuLower(s));
        };
        // The sigma cases show why the ASCII neighbours matter. An apostrophe or full stop is
        // skipped when looking for the next letter, so sigma before 'A stays ordinary, while
        // before a full stop and a space it takes the final form.
        const std::vector<std::string> fixed = {
            u8("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
            u8("A\xCE\xA3"),
            u8("\xCE\xA3"
               "A"),
            u8("\xCE\x91\xCE\xA3'A"),
            u8("\xCE\x91\xCE\xA3. x"),
            u8("\xCE\x91\xCE\xA3.a"),
            u8("\xCE\x91:\xCE\xA3:"),
            u8("ab\xCE\xA3 "),
            u8("ab\xCE\xA3\xCC\x81 cd"),
            u8("x`\xCE\xA3^`y"),
            u8("\xC4\xB0STANBUL"),
            u8("HELLO \xCE\xA3\xCE\xA3 WORLD"),
            u8("A'\xCE\xA3'B"),
            // Characters whose lower case is shorter or longer (Kelvin sign,
            // U+023A, capital sharp s) beside long ASCII stretches.
            u8("THE QUICK BROWN FOX JUMPS \xE2\x84\xAA\xC8\xBA OVER"),
            u8("\xC8\xBA"
               "AAAAAAAAAAAAAAAAAAAAA"),
            u8("\xC3\x89T\xC3\x89 STRASSE STRA\xE1\xBA\x9E"
               "E \xC3\x89T\xC3\x89"),
            u8("\xCE\x91\xCE\x92\xCE\x93\xCE\x94\xCE\xA3"),
        };
        for (const auto& s : fixed)
            check(s);

        std::mt19937 rng(20261215);
        // Pieces chosen to collide: marks that sigma's context skips, letters that change length
        // when lower-cased, and a run of 17 ASCII letters so that long plain stretches lie beside
        // them.
        const std::string alphabet[] = {"A",
                                        "b",
                                        "'",
                                        ".",
                                        " ",
                                        ":",
                                        "^",
                                        "`",
                                        "1",
                                        "-",
                                        "\xCE\xA3",
                                        "\xCE\x91",
                                        "\xCC\x81",
                                        "\xC3\x89",
                                        "\xC4\xB0",
                                        "\xE1\xBA\x9E",
                                        "\xD0\x96",
                                        "\t",
                                        "\xE2\x84\xAA",
                                        "\xC8\xBA",
                                        "\xF0\x90\x90\x80",
                                        "QRSTUVWXYZABCDEFG"};
        // Both bounds are inclusive, hence the minus one.
        std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(alphabet)) - 1);
        for (int round = 0; round < 3000; ++round) {
            std::string s;
            // Lengths run from 1 to 24 pieces and start over, so short strings with edge cases at
            // both ends come up often.
            const int len = 1 + round % 24;
            for (int i = 0; i < len; ++i)
                s += alphabet[pick(rng)];
            check(s);
        }
        for (int round = 0; round < 20; ++round)
            check(randomText(rng, 4000));
        // Every character once, between capitals and in a short word.
        std::string every;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            // Surrogates have no valid UTF-8 form and would make the whole text invalid.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            every += "AB";
            utf8::append(every, c);
            // A third of the characters end their word and the others have a letter after them, so
            // both kinds of context appear across the range.
            every += (c % 3 == 0) ? " " : "C";
        }
        check(every);
    }

    // The dedicated scanner agrees with PCRE2 on the same class. The wrapped
    // form "(?:X+)" means the same but keeps the general path.
    void scannerMatchesPcre2_data()
    {
        QTest::addColumn<QString>("pattern");
        // Covers the ways to write one repeated class: properties, ranges, negation, POSIX names,
        // shorthands, and brackets that stand for themselves.
        for (const char* p : {"[\\p{L}]+", "\\p{L}+", "\\pL+", "[\\pL\\pN]+", "[[a]+", "[a-z]+", "\\w+", "\\d+", "\\S+",
                              "[^\\s]+", "[\\p{L}\\p{M}'-]+", "[[:alpha:]]+", "[^\\p{L}]+", "[\\x{4e00}-\\x{9fff}]+",
                              "\\P{L}+", "[\\p{Greek}\\p{Cyrillic}]+", "[^a-z\\d]+", "[]\\]x]+"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void scannerMatchesPcre2()
    {
        QFETCH(QString, pattern);
        const std::string p = pattern.toStdString();
        for (bool ignoreCase : {false, true}) {
            const Tokenizer fast(p, ignoreCase);
            const Tokenizer general("(?:" + p + ")", ignoreCase);
            // Without these two checks the test could end up comparing one path with itself and
            // prove nothing.
            QVERIFY(fast.usesFastScanner());
            QVERIFY(!general.usesFastScanner());
            // Seeded anew in each pass, so both case settings see the same texts.
            std::mt19937 rng(42);
            for (int round = 0; round < 30; ++round) {
                const std::string text = randomText(rng, 3000);
                QCOMPARE(fast.tokenizeText(text), general.tokenizeText(text));
            }
        }
    }

    // The letter scanner works on 64-byte blocks: tokens and non-ASCII
    // characters (members or not) straddling block edges and the text's end,
    // at every offset, agree with PCRE2.
    void scannerBlockEdges()
    {
        // The two long runs exceed a block of 64 bytes, and the others supply characters of one to
        // four bytes, some letters and some not.
        const std::vector<std::string> pieces = {std::string(70, 'a'),
                                                 std::string(130, 'Z'),
                                                 "\xC3\xA9",
                                                 "\xCE\xA3",
                                                 "\xE4\xB8\x80",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xC2\xA0",
                                                 "\xE2\x80\x99",
                                                 "'",
                                                 " ",
                                                 "1",
                                                 "x",
                                                 "\xC4\xB0"};
        std::mt19937 rng(64);
        std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
        for (const char* pattern : {"[\\p{L}]+", "[[:alpha:]]+"}) {
            for (bool ignoreCase : {false, true}) {
                const Tokenizer fast(pattern, ignoreCase);
                const Tokenizer general(std::string("(?:") + pattern + ")", ignoreCase);
                QVERIFY(fast.usesFastScanner());
                // 70 offsets shift the pieces through each position of a block and a few beyond.
                for (int offset = 0; offset < 70; ++offset) {
                    std::string text(static_cast<std::size_t>(offset), ' ');
                    for (int k = 0; k < 12; ++k)
                        text += pieces[pick(rng)];
                    QCOMPARE(fast.tokenizeText(text), general.tokenizeText(text));
                    text.resize(static_cast<std::size_t>(offset)); // letters up to the end, then one more character
                    // The run of letters ends one byte past a block edge: at offset 10 it is 55
                    // long and ends at 65. The random piece then follows directly, as the last
                    // character of the text.
                    text += std::string(static_cast<std::size_t>(64 - offset % 64 + 1), 'q') + pieces[pick(rng)];
                    QCOMPARE(fast.tokenizeText(text), general.tokenizeText(text));
                }
            }
        }
    }

    // The scanners stop for a check about every megabyte; a token running
    // across the first such point, ASCII before it and not after, is whole.
    void scannerAcrossCheckPoints()
    {
        std::mt19937 rng(7);
        std::string text = randomText(rng, 800000);
        const std::size_t mb = std::size_t(1) << 20;
        QVERIFY(text.size() > mb + 64);
        // A UTF-8 continuation byte has the top bits 10.
        auto continues = [&](std::size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
        // A window around the megabyte, widened below until both ends lie between characters.
        // Cutting inside one would leave invalid UTF-8, and such a text yields no tokens.
        std::size_t from = mb - 4, to = mb + 12;
        while (continues(from))
            --from;
        while (continues(to))
            ++to;
        const std::string token = "ab_\xC3\xA9\xC3\xA8_xy"; // ab_éè_xy, é at the megabyte
        // Spaces fill up to three bytes before the megabyte, and the token's three ASCII bytes
        // take the text exactly there. At least one space is added, so the token cannot join the
        // text before it.
        text.replace(from, to - from, std::string(mb - 3 - from, ' ') + token + " ");
        QCOMPARE(text.substr(mb, 2), std::string("\xC3\xA9"));
        QVERIFY(isValidUtf8(text));
        for (const char* pattern : {"\\w+", "[\\p{L}]+"}) {
            const Tokenizer fast(pattern, false);
            const Tokenizer general(std::string("(?:") + pattern + ")", false);
            QVERIFY(fast.usesFastScanner());
            const std::vector<std::string> tokens = fast.tokenizeText(text);
            QCOMPARE(tokens, general.tokenizeText(text));
            // The word class includes the underscore and takes the whole token, whereas the letter
            // class stops there and leaves the two accented letters.
            const std::string whole = pattern[1] == 'w' ? token : std::string("\xC3\xA9\xC3\xA8");
            QVERIFY(std::find(tokens.begin(), tokens.end(), whole) != tokens.end());
        }
    }

    // One tokenizer serves several counting threads at once.
    void concurrentUse()
    {
        std::mt19937 rng(11);
        std::vector<std::string> texts;
        for (int i = 0; i < 8; ++i)
            texts.push_back(randomText(rng, 20000));
        for (const char* pattern : {"[\\p{L}]+", "(\\p{L}+)"}) {
            const Tokenizer tok(pattern, true);
            // The expected tokens are produced one text after another, before the first thread
            // starts.
            std::vector<std::vector<std::string>> serial;
            for (const auto& t : texts)
                serial.push_back(tok.tokenizeText(t));
            std::vector<TypeCounts> counts(texts.size());
            // Sized in advance, so each thread writes to an element of its own and no vector is
            // resized while they run.
            std::vector<std::vector<std::string>> parallel(texts.size());
            std::vector<std::thread> threads;
            // The index is captured by value, since the loop variable changes while the threads
            // run. The rest is shared by reference and outlives them because of the joins below.
            for (std::size_t i = 0; i < texts.size(); ++i)
                threads.emplace_back([&, i] {
                    parallel[i] = tok.tokenizeText(texts[i]);
                    tok.countTokens(texts[i], counts[i]);
                });
            for (auto& th : threads)
                th.join();
            // The comparisons wait until the threads are joined and are made on the test's own
            // thread.
            for (std::size_t i = 0; i < texts.size(); ++i) {
                QCOMPARE(parallel[i], serial[i]);
                TypeCounts expected;
                for (const auto& t : serial[i])
                    expected.add(t);
                QVERIFY(std::equal(counts[i].begin(), counts[i].end(), expected.begin(), expected.end()));
            }
        }
    }

    void generalPathChosen()
    {
        // Forms close to a repeated class that the scanner must leave alone, among them lazy and
        // possessive repeats, a following literal, a star, a capturing group and a quoted literal.
        for (const char* p : {"[a-z]+?", "[a-z]++", "[a-z]+x", "a+", "(a)+", "[a-z]*", "\\Q[a]\\E+", ".+"})
            QVERIFY2(!Tokenizer(p, false).usesFastScanner(), p);
    }

    // A definition that backtracks catastrophically runs out of its budget
    // and says so, by every way of tokenising, instead of running for
    // minutes or yielding no tokens as if the text held none.
    void backtrackingBudget_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QByteArray>("text");
        QByteArray lines;
        // 22 letters can be divided among the nested repeats in 2^21 ways, about two million, and
        // the "!" makes each of them fail.
        for (int i = 0; i < 200; ++i)
            lines += QByteArray(22, 'a') + "!\n";
        QTest::newRow("nested repeat, lines failing at the end") << "(a+)+$" << false << lines;
        QTest::newRow("nested repeat, one long run") << "(a+)+$" << false << QByteArray(100000, 'a') + "b";
        // The x is found first, so the budget runs out after a token has already been produced.
        // The capitals show that the limit also holds on folded text.
        QTest::newRow("case folded, after a match") << "x|(a|aa)+$" << true << "x " + QByteArray(60, 'A') + "!";
    }
    void backtrackingBudget()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, ignoreCase);
        QFETCH(QByteArray, text);
        const Tokenizer tok(pattern.toStdString(), ignoreCase);
        // The definition itself is valid; the trouble shows only while matching.
        QVERIFY(tok.valid());
        const std::string t(text.constData(), static_cast<std::size_t>(text.size()));
        // Turns the outcome into a string, so that success, another matching error and the budget
        // running out are told apart in a failed comparison. forFile() puts the path into the
        // message.
        auto failure = [](const std::function<void()>& tokenise) -> QString {
            try {
                tokenise();
            } catch (const TokenMatchError& e) {
                if (!e.limitReached())
                    return QString("not a limit: ") + e.what();
                return QString::fromUtf8(e.forFile("dir/c.txt").what());
            }
            return "no failure";
        };
        const QString expected = "The token definition needs too much backtracking on dir/c.txt.";
        QCOMPARE(failure([&] { tok.tokenizeText(t); }), expected);
        TypeCounts counts;
        QCOMPARE(failure([&] { tok.countTokens(t, counts); }), expected);
        // Nothing reaches the caller's map when the count fails, not even the x matched earlier in
        // the last row.
        QVERIFY(counts.empty());
        std::string copy = t;
        std::vector<TypeCounts::Pending> entries;
        QCOMPARE(failure([&] { tok.collectTokens(copy, entries, true); }), expected);
    }
};

QTEST_APPLESS_MAIN(TestTokenizer)
#include "tst_tokenizer.moc"
