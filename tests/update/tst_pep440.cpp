/*
 * Checks Pep440Version against the version rules of PEP 440: which texts are accepted, what their
 * normalized form is, how versions are ordered and what the error for a bad text says. Each table
 * feeds one short function that builds versions from the row's texts. The ordering and equality
 * rows compare parsed objects, so they rest on the parsing that the first tables cover. No state
 * passes from one row to the next.
 */
#include "update/Pep440Version.h"

#include <QTest>

class TestPep440 : public QObject
{
    Q_OBJECT

private slots:
    void valid_data();
    void valid();
    void invalid_data();
    void invalid();
    void invalidMessage_data();
    void invalidMessage();
    void ordered_data();
    void ordered();
    void equal_data();
    void equal();
};

void TestPep440::valid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("plain") << "1.4.0"
                           << "1.4.0";
    QTest::newRow("leading v") << "v1.0"
                               << "1.0";
    QTest::newRow("upper V") << "V1.0"
                             << "1.0";
    QTest::newRow("surrounding blanks") << "  1.0\t\n"
                                        << "1.0";
    QTest::newRow("epoch") << "1!2.0"
                           << "1!2.0";
    // 0 is the default epoch, so it is left out of the normalized text, while 1! has to stay.
    QTest::newRow("zero epoch dropped") << "0!1.0"
                                        << "1.0";
    QTest::newRow("leading zeros") << "001.02.0003"
                                   << "1.2.3";
    QTest::newRow("single segment") << "7"
                                    << "7";
    QTest::newRow("alpha") << "1.0alpha1"
                           << "1.0a1";
    QTest::newRow("alpha separated") << "1.0-alpha.1"
                                     << "1.0a1";
    QTest::newRow("beta dot") << "1.0.beta2"
                              << "1.0b2";
    QTest::newRow("beta capital dash") << "1.5.0-Beta1"
                                       << "1.5.0b1";
    QTest::newRow("c") << "1.0c1"
                       << "1.0rc1";
    QTest::newRow("pre") << "1.0pre1"
                         << "1.0rc1";
    QTest::newRow("preview") << "1.0preview1"
                             << "1.0rc1";
    QTest::newRow("RC upper") << "1.0RC1"
                              << "1.0rc1";
    QTest::newRow("underscores") << "1.0_rc_3"
                                 << "1.0rc3";
    // A missing number counts as 0, here and for post and dev below.
    QTest::newRow("implicit pre number") << "1.0a"
                                         << "1.0a0";
    QTest::newRow("post") << "1.0.post1"
                          << "1.0.post1";
    QTest::newRow("implicit post number") << "1.0post"
                                          << "1.0.post0";
    // A dash followed by a bare number is a post release, so this 1 is not a further release
    // segment.
    QTest::newRow("implicit post dash") << "1.0-1"
                                        << "1.0.post1";
    QTest::newRow("r") << "1.0-r4"
                       << "1.0.post4";
    QTest::newRow("rev") << "1.0rev4"
                         << "1.0.post4";
    QTest::newRow("POST") << "1.0.POST1"
                          << "1.0.post1";
    QTest::newRow("dev") << "1.0.dev"
                         << "1.0.dev0";
    QTest::newRow("dev dash") << "1.0-dev3"
                              << "1.0.dev3";
    // Shows the parts in their fixed order: epoch, release, pre, post, dev, local. The local part
    // is lowercased and its separator becomes a dot.
    QTest::newRow("all parts") << "1!1.0a1.post2.dev3+Ubuntu-1"
                               << "1!1.0a1.post2.dev3+ubuntu.1";
    QTest::newRow("local mixed separators") << "1.0+LOCAL_1.2"
                                            << "1.0+local.1.2";
    QTest::newRow("local leading zeros") << "1.0+007"
                                         << "1.0+7";
    // The segment is far beyond a 64-bit integer and must come through without overflow or
    // rounding.
    QTest::newRow("huge numbers") << "1.999999999999999999999999"
                                  << "1.999999999999999999999999";
    QTest::newRow("pre then dash post") << "1.0b2-3"
                                        << "1.0b2.post3";
}

void TestPep440::valid()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    // isValid() and the constructor are checked on the same text, because both have to agree on
    // what is accepted. The invalid rows check the opposite case.
    QVERIFY(Pep440Version::isValid(text));
    QCOMPARE(Pep440Version(text).normalized(), normalized);
}

void TestPep440::invalid_data()
{
    QTest::addColumn<QString>("text");
    // The texts cover empty parts, repeated parts, parts in the wrong order and stray characters.
    // 1.0dev1a1, for example, fails because a pre-release part has to stand before dev.
    for (const char* s : {"1.x",
                          "",
                          " ",
                          "abc",
                          "v",
                          "vv1.0",
                          "1..0",
                          ".1",
                          "1.0.",
                          "1.0+",
                          "1.0+ubuntu_",
                          "1.0-",
                          "1.0a1a2",
                          "1.0 1",
                          "1.0+ab cd",
                          "1!",
                          "1.0.post1.post2",
                          "1.0-1-1",
                          "1.0--1",
                          "1,0",
                          "1.0dev1a1",
                          "1.0.post_-1",
                          "-1.0"})
        QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QString::fromLatin1(s)))) << QString::fromLatin1(s);
    // U+0663 is a digit in Unicode, but a version takes ASCII digits alone.
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663.0");
}

void TestPep440::invalid()
{
    QFETCH(QString, text);
    QVERIFY(!Pep440Version::isValid(text));
    // The braces matter: with round brackets the statement would declare a new variable called
    // text, and the constructor under test would not run on the row's value.
    QVERIFY_THROWS_EXCEPTION(Pep440Version::InvalidVersion, Pep440Version{text});
}

void TestPep440::invalidMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The text is quoted the way Python's repr() does it. Single quotes are the default, double
    // quotes are used if the text contains a single quote and no double one, and with both kinds
    // present the single quote is escaped.
    QTest::newRow("simple") << "1.x"
                            << "Invalid version: '1.x'";
    QTest::newRow("single quote inside") << "it's"
                                         << "Invalid version: \"it's\"";
    QTest::newRow("both quotes") << "a'b\"c"
                                 << "Invalid version: 'a\\'b\"c'";
    QTest::newRow("line break and tab") << "1\n\t2"
                                        << "Invalid version: '1\\n\\t2'";
    QTest::newRow("backslash") << "1\\2"
                               << "Invalid version: '1\\\\2'";
    // A printable character such as é is kept, whereas the no-break space of the next row, which
    // would look like a plain blank, becomes \xa0.
    QTest::newRow("non-ASCII printable kept")
        << QStringLiteral("1.\u00e9") << QStringLiteral("Invalid version: '1.\u00e9'");
    QTest::newRow("no-break space escaped") << QStringLiteral("1\u00a0x") << "Invalid version: '1\\xa0x'";
}

void TestPep440::invalidMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        Pep440Version v(text);
        // Reached when the constructor accepts the text; without it such a row would pass
        // unnoticed.
        QFAIL("no exception");
    } catch (const Pep440Version::InvalidVersion& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TestPep440::ordered_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    // The sequence of the PEP's own ordering example, each pair in turn.
    const QStringList chain = {"1.0.dev456",    "1.0a1",         "1.0a2.dev456", "1.0a12.dev456",
                               "1.0a12",        "1.0b1.dev456",  "1.0b2",        "1.0b2.post345.dev456",
                               "1.0b2.post345", "1.0rc1.dev456", "1.0rc1",       "1.0",
                               "1.0+abc.5",     "1.0+abc.7",     "1.0+5",        "1.0.post456.dev34",
                               "1.0.post456",   "1.0.15",        "1.1.dev1"};
    // Neighbours are paired, so 19 versions give 18 rows.
    for (int i = 0; i + 1 < chain.size(); ++i)
        QTest::newRow(qPrintable(chain[i] + " < " + chain[i + 1])) << chain[i] << chain[i + 1];
    // Segments compare as numbers: 9 is less than 10, while as text "10" would come first.
    QTest::newRow("release numeric") << "1.9"
                                     << "1.10";
    QTest::newRow("more segments") << "1.4.0"
                                   << "1.4.0.1";
    QTest::newRow("beta between") << "1.4.0"
                                  << "1.5.0b1";
    QTest::newRow("beta before release") << "1.5.0b1"
                                         << "1.5.0";
    // The epoch is compared before the release number, so 1!0.1 beats 2.0.
    QTest::newRow("epoch wins") << "2.0"
                                << "1!0.1";
    // A dev release without a pre part comes before the alphas of the same release.
    QTest::newRow("dev before alpha dev") << "1.0.dev1"
                                          << "1.0a1.dev1";
    QTest::newRow("post dev before post") << "1.0.post1.dev0"
                                          << "1.0.post1";
    QTest::newRow("pre post after pre") << "1.0a1"
                                        << "1.0a1.post1.dev0";
    QTest::newRow("local prefix shorter first") << "1.0+abc"
                                                << "1.0+abc.5";
    // In the local part a number ranks above letters, so even 0 beats zzz.
    QTest::newRow("local numeric after alpha") << "1.0+zzz"
                                               << "1.0+0";
    QTest::newRow("local after none") << "1.0"
                                      << "1.0+local";
    QTest::newRow("local numeric value") << "1.0+9"
                                         << "1.0+10";
    // These differ in the last digit alone. Converted to doubles they would be equal.
    QTest::newRow("huge segments") << "1.99999999999999999998"
                                   << "1.99999999999999999999";
    QTest::newRow("dev numbers") << "1.0.dev2"
                                 << "1.0.dev10";
    QTest::newRow("patch below") << "1.3.9"
                                 << "1.4.0";
}

void TestPep440::ordered()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const Pep440Version a(lower), b(higher);
    // Both directions are tested along with inequality, so a comparison that answers true for
    // everything fails.
    QVERIFY(a < b);
    QVERIFY(b > a);
    QVERIFY(!(a == b));
}

void TestPep440::equal_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Equal although written differently. The valid rows show that normalized() keeps 1.4.0 as it
    // is, so equality cannot rest on comparing normalized texts.
    QTest::newRow("trailing zeros") << "1.4"
                                    << "1.4.0";
    QTest::newRow("many trailing zeros") << "1"
                                         << "1.0.0.0.0";
    QTest::newRow("implicit epoch") << "0!1.0"
                                    << "1.0";
    QTest::newRow("implicit post") << "1.0-1"
                                   << "1.0.post1";
    QTest::newRow("spelled alpha") << "1.0a1"
                                   << "1.0.alpha.1";
    QTest::newRow("implicit pre number") << "1.0rc"
                                         << "1.0c0";
    QTest::newRow("case") << "1.0RC1+ABC"
                          << "1.0rc1+abc";
    QTest::newRow("local numeric zeros") << "1.0+5"
                                         << "1.0+05";
    QTest::newRow("local separators") << "1.0+a-b_c"
                                      << "1.0+a.b.c";
    QTest::newRow("leading v") << "v1.4.0"
                               << "1.4";
}

void TestPep440::equal()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QVERIFY(Pep440Version(a) == Pep440Version(b));
    // == and <=> must give the same answer, otherwise sorting and equality checks would disagree
    // about a pair such as 1.4 and 1.4.0.
    QVERIFY((Pep440Version(a) <=> Pep440Version(b)) == 0);
}

QTEST_APPLESS_MAIN(TestPep440)
#include "tst_pep440.moc"
