// The directory walk, the natural sort and the extension rules of FileIO.
#include "engine/io/FileIO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using velmora::FileIO;

namespace {

// Opening for writing creates the file but not its folders, so mkpath must come first. The QFile
// closes as the function returns, so the byte is on disk before a walk begins.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}

// Both converters go through UTF-8, so names such as "Ärger.txt" survive the trip, and the order
// of the elements is kept.
QStringList toQt(const std::vector<std::string>& v)
{
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}

std::vector<std::string> toStd(const QStringList& v)
{
    std::vector<std::string> out;
    for (const auto& s : v)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named X_data is not a test
// of its own: it fills the table whose rows X is then run with, one run per row. The class lives
// in a .cpp file, so its meta-object code comes in through the .moc include at the end.
class TestFileIO : public QObject
{
    Q_OBJECT

private slots:
    void walkVisitsEveryFileTopDown();
    void walkSkipsUnreadableFolder();
    void walkOfMissingFolderIsEmpty();
    void walkExtension_data();
    void walkExtension();
    void listExtension_data();
    void listExtension();
    void naturalSort_data();
    void naturalSort();
};

void TestFileIO::walkVisitsEveryFileTopDown()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The corpus sits one level below the temporary folder, so that "elsewhere" can lie outside
    // the walked tree and be reached only through the link.
    const QString root = tmp.path() + "/corpus";
    QDir().mkpath(root + "/a/deep");
    QDir().mkpath(root + "/b");
    QDir().mkpath(tmp.path() + "/elsewhere");
    touch(root + "/one.txt");
    touch(root + "/.hidden.txt");
    touch(root + "/two.md");
    touch(root + "/a/a1.txt");
    touch(root + "/a/deep/d1.txt");
    touch(root + "/a/deep/d2.txt");
    touch(root + "/b/b1.txt");
    touch(tmp.path() + "/elsewhere/outside.txt");
    // A link to a file counts as a file (also a dangling one); a link to a
    // folder is neither a file nor walked into.
    QVERIFY(QFile::link(root + "/one.txt", root + "/linked.txt"));
    QVERIFY(QFile::link(root + "/gone.txt", root + "/dangling.txt"));
    // Were the link followed, outside.txt would turn up below /folderlink and the comparison with
    // the nine expected paths would fail.
    QVERIFY(QFile::link(tmp.path() + "/elsewhere", root + "/folderlink"));

    const QStringList walked = toQt(FileIO::walkFilePaths(root.toStdString()));

    QStringList expected{root + "/one.txt",       root + "/.hidden.txt",   root + "/two.md",
                         root + "/linked.txt",    root + "/dangling.txt",  root + "/a/a1.txt",
                         root + "/a/deep/d1.txt", root + "/a/deep/d2.txt", root + "/b/b1.txt"};
    // The order of entries within one folder is left open, so the set of paths is compared sorted,
    // while walked keeps its own order for the checks further down.
    QStringList sortedWalk = walked;
    sortedWalk.sort();
    expected.sort();
    QCOMPARE(sortedWalk, expected);

    // Order: the folder's own files first, then each sub-folder completely.
    auto pos = [&](const QString& rel) { return walked.indexOf(root + rel); };
    // indexOf would give -1 for an absent path, but the comparison above has already returned in
    // that case, so these are real positions. With five files directly in the root, lastOwn is 4.
    const int lastOwn =
        std::max({pos("/one.txt"), pos("/.hidden.txt"), pos("/two.md"), pos("/linked.txt"), pos("/dangling.txt")});
    const int aFirst = std::min({pos("/a/a1.txt"), pos("/a/deep/d1.txt"), pos("/a/deep/d2.txt")});
    const int aLast = std::max({pos("/a/a1.txt"), pos("/a/deep/d1.txt"), pos("/a/deep/d2.txt")});
    QVERIFY(lastOwn < aFirst);
    QVERIFY(lastOwn < pos("/b/b1.txt"));
    // Either sub-folder may come first. If a fills positions 5 to 7, b1.txt has to be at 8; if
    // b1.txt is at 5, a fills 6 to 8. Anything between aFirst and aLast means the walk left a
    // before finishing it.
    QVERIFY2(pos("/b/b1.txt") < aFirst || pos("/b/b1.txt") > aLast, "sub-folder a was interrupted");
    // The rule holds one level down too: a's own file comes before those of a/deep.
    QVERIFY(pos("/a/a1.txt") < pos("/a/deep/d1.txt"));

    // The callback form yields the same sequence.
    QStringList viaCallback;
    FileIO::walkFilePaths(root.toStdString(), [&](const std::string& p) { viaCallback << QString::fromStdString(p); });
    QCOMPARE(viaCallback, walked);
}

void TestFileIO::walkSkipsUnreadableFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path();
    QDir().mkpath(root + "/locked/inner");
    touch(root + "/open.txt");
    touch(root + "/locked/secret.txt");
    touch(root + "/locked/inner/deeper.txt");
    QVERIFY(::chmod(QFile::encodeName(root + "/locked").constData(), 0) == 0);
    // Mode 0 does not stop root from reading, so the test asks for the effect instead of relying
    // on the chmod.
    const bool stillReadable = ::access(QFile::encodeName(root + "/locked").constData(), R_OK) == 0;
    // The mode is restored before QSKIP, which returns from the function; QTemporaryDir needs
    // access to the folder to remove its contents.
    if (stillReadable) {
        ::chmod(QFile::encodeName(root + "/locked").constData(), 0755);
        QSKIP("Running with rights that read a mode-000 folder (root): cannot make one unreadable");
    }
    // The walk runs while the folder is locked. The mode comes back before the comparison, because
    // a failing QCOMPARE returns at once and the cleanup would then meet a locked folder.
    const QStringList walked = toQt(FileIO::walkFilePaths(root.toStdString()));
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0755);
    // The locked folder drops out with everything below it, yet the walk still delivers the
    // readable file beside it and raises no error.
    QCOMPARE(walked, QStringList{root + "/open.txt"});
}

void TestFileIO::walkOfMissingFolderIsEmpty()
{
    QTemporaryDir tmp;
    QVERIFY(FileIO::walkFilePaths((tmp.path() + "/nothing-here").toStdString()).empty());
}

// Dots at the start of the name are passed over, then the last remaining dot begins the extension,
// which includes that dot. For "...a.b" the three leading dots are skipped and "a.b" gives ".b";
// for "..txt" no dot remains, so the result is empty.
void TestFileIO::walkExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "a.txt"
                           << ".txt";
    QTest::newRow("upper case kept") << "A.TXT"
                                     << ".TXT";
    QTest::newRow("last dot wins") << "corpus.tar.gz"
                                   << ".gz";
    QTest::newRow("hidden file with extension") << ".hidden.txt"
                                                << ".txt";
    QTest::newRow("only a leading dot") << ".txt"
                                        << "";
    QTest::newRow("two leading dots") << "..txt"
                                      << "";
    QTest::newRow("leading dots then name") << "...a.b"
                                            << ".b";
    QTest::newRow("no dot") << "README"
                            << "";
    // A trailing dot counts here and gives ".", whereas listExtension returns nothing for such a
    // name.
    QTest::newRow("trailing dot") << "notes."
                                  << ".";
    QTest::newRow("pseudo extension") << "list.valid_documents"
                                      << ".valid_documents";
}

void TestFileIO::walkExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    const std::string n = name.toStdString();
    QCOMPARE(QString::fromStdString(std::string(FileIO::walkExtension(n))), extension);
}

// This rule takes a whole path, and a dot in a folder name must not count: "/c.d/notes" has no
// extension. The case of the extension is kept.
void TestFileIO::listExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "/c/notes.TXT"
                           << ".TXT";
    QTest::newRow("double") << "/c/notes.txt.gz"
                            << ".gz";
    QTest::newRow("only dot and extension") << "/c/.txt"
                                            << "";
    QTest::newRow("trailing dot") << "/c/notes."
                                  << "";
    QTest::newRow("dot in folder only") << "/c.d/notes"
                                        << "";
}

void TestFileIO::listExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    const std::string p = path.toStdString();
    QCOMPARE(QString::fromStdString(std::string(FileIO::listExtension(p))), extension);
}

void TestFileIO::naturalSort_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // Compared as characters, "B10" would precede "b2"; with case folded and digits read as
    // numbers, 2 comes before 10.
    QTest::newRow("numbers by value, case folded")
        << QStringList{"/d/B10.txt", "/d/b2.txt", "/d/a.txt"} << QStringList{"/d/a.txt", "/d/b2.txt", "/d/B10.txt"};
    // x01 and x1 compare as equal, so the input order decides. This row and the next feed both
    // orders, which a tie-break by spelling could not satisfy.
    QTest::newRow("leading zeros tie, order kept")
        << QStringList{"/d/x01.txt", "/d/x1.txt"} << QStringList{"/d/x01.txt", "/d/x1.txt"};
    QTest::newRow("leading zeros tie, other order kept")
        << QStringList{"/d/x1.txt", "/d/x01.txt"} << QStringList{"/d/x1.txt", "/d/x01.txt"};
    QTest::newRow("case-only tie keeps order") << QStringList{"/d/b.txt", "/d/A.txt", "/d/a.txt", "/d/B.txt"}
                                               << QStringList{"/d/A.txt", "/d/a.txt", "/d/b.txt", "/d/B.txt"};
    // The folder's number decides before the file name is reached: sub9/z.txt precedes sub10/a.txt
    // although z comes after a.
    QTest::newRow("folder numbers count") << QStringList{"/d/sub10/a.txt", "/d/sub9/z.txt", "/d/c10.txt", "/d/c2.txt"}
                                          << QStringList{"/d/c2.txt", "/d/c10.txt", "/d/sub9/z.txt", "/d/sub10/a.txt"};
    QTest::newRow("folders decide first")
        << QStringList{"/docs/a.txt", "/data/z1.txt"} << QStringList{"/data/z1.txt", "/docs/a.txt"};
    // The values have 21 and 20 digits, both above the largest unsigned 64-bit number,
    // 18446744073709551615, so they cannot be compared by converting them to that type.
    QTest::newRow("longer number beyond 64 bits")
        << QStringList{"/d/n123456789012345678901.txt", "/d/n99999999999999999999.txt"}
        << QStringList{"/d/n99999999999999999999.txt", "/d/n123456789012345678901.txt"};
    // Unfolded, Ä (U+00C4) would sort before ä (U+00E4) and put Ärger first. Folded, both begin
    // with ä, and p comes before r.
    QTest::newRow("full lower case of non-ASCII") << QStringList{"/d/Ärger.txt", "/d/zebra.txt", "/d/äpfel.txt"}
                                                  << QStringList{"/d/zebra.txt", "/d/äpfel.txt", "/d/Ärger.txt"};
    QTest::newRow("non-ASCII and ASCII capitals in one piece, then numbers")
        << QStringList{"/d/ÄB10.txt", "/d/äb2.txt", "/D/Äb1.txt"}
        << QStringList{"/D/Äb1.txt", "/d/äb2.txt", "/d/ÄB10.txt"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestFileIO::naturalSort()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QCOMPARE(toQt(FileIO::natural_sort(toStd(input))), expected);
}

QTEST_GUILESS_MAIN(TestFileIO)
#include "tst_fileio.moc"
