// Whole-file writes that replace their targets only when complete: the
// targets they refuse, links written through, and failures that leave the old
// files as they were.
#include "engine/RunError.h"
#include "engine/io/AtomicFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using velmora::AtomicFiles;
using velmora::RunError;
using velmora::test::readAll;

namespace {

// QDir::System makes the listing show FIFOs, sockets, device nodes and dangling links, and
// QDir::Hidden shows dot files, so a leftover temporary file can't go unseen. Sorting by name lets
// two listings be compared directly.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string s(const QString& q)
{
    return q.toStdString();
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void linksAreWrittenThrough();
    void replacesTogetherOnCommit();
    void uncommittedChangesNothing();
    void failedWriteKeepsTheOldFile();
    void keepsPermissions();
};

// The kind picks the setup branch in the test, where "device" is the final else. The reason is
// compared with the whole of the error's cause().
void TestAtomicFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("FIFO") << "fifo"
                          << "it is a FIFO";
    QTest::newRow("socket") << "socket"
                            << "it is a socket";
    QTest::newRow("device") << "device"
                            << "it is a device";
    QTest::newRow("link to a FIFO") << "link-fifo"
                                    << "it is a FIFO";
}

void TestAtomicFile::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QString path = tmp.path() + "/out";
    // Stays -1 for the kinds that open no socket, which is what the close further down tests.
    int sock = -1;
    if (kind == "folder") {
        QVERIFY(QDir(tmp.path()).mkdir("out"));
    } else if (kind == "fifo" || kind == "link-fifo") {
        // For "link-fifo" the path stays at "out", a relative link to the FIFO beside it. The
        // error must then name the link as given, while its reason describes what the link leads
        // to.
        QVERIFY(::mkfifo(qPrintable(tmp.path() + "/fifo"), 0600) == 0);
        if (kind == "fifo")
            path = tmp.path() + "/fifo";
        else
            QVERIFY(QFile::link("fifo", path));
    } else if (kind == "socket") {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        // Strictly less, so that at least one zero byte of the cleared address remains after the
        // copied name to end it.
        QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    } else {
        path = velmora::test::makeNullDevice(tmp.path());
        if (path.isEmpty())
            QSKIP("making a device node needs root");
    }
    // Taken once the special file exists, so the later comparison expects that entry and nothing
    // more.
    const QStringList before = entries(tmp.path());
    try {
        velmora::writeFileAtomically(s(path), "list\n");
        QFAIL("written");
    } catch (const RunError& e) {
        QCOMPARE(QString::fromStdString(e.what()), "Unable to write file: " + path);
        QCOMPARE(QString::fromStdString(e.cause()), reason);
    }
    // Closing a bound socket leaves its name in the folder, so the listing can still be compared
    // afterwards.
    if (sock >= 0)
        ::close(sock);
    // Nothing was put in place of it, nor left beside it.
    QCOMPARE(entries(tmp.path()), before);
    // The listing compares names alone, and a regular file put in place of the node would pass it.
    // lstat shows that the entry itself is still a character device.
    if (kind == "device") {
        struct stat st;
        QVERIFY(::lstat(qPrintable(path), &st) == 0 && S_ISCHR(st.st_mode));
    }
}

void TestAtomicFile::linksAreWrittenThrough()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(QDir(d).mkdir("real"));
    QVERIFY(velmora::test::write(d + "/real/list.txt", "old\n"));
    // A relative link to a relative link: each is resolved from its own folder.
    QVERIFY(QFile::link("real/list.txt", d + "/hop.txt"));
    QVERIFY(QDir(d).mkdir("links"));
    QVERIFY(QFile::link("../hop.txt", d + "/links/list.txt"));
    // The target is joined and not tidied: "../hop.txt" read from links/ gives links/../hop.txt,
    // and "real/list.txt" read from there gives links/../real/list.txt.
    QCOMPARE(QString::fromStdString(velmora::writeTarget(s(d + "/links/list.txt"))), d + "/links/../real/list.txt");

    velmora::writeFileAtomically(s(d + "/links/list.txt"), "new\n");
    QCOMPARE(readAll(d + "/real/list.txt"), QByteArray("new\n"));
    // Replacing a link by renaming over it would turn it into a regular file, so both hops are
    // checked to be links still.
    QVERIFY(QFileInfo(d + "/links/list.txt").isSymLink());
    QVERIFY(QFileInfo(d + "/hop.txt").isSymLink());
    QCOMPARE(entries(d + "/real"), QStringList{"list.txt"});

    // A dangling link makes the file it names.
    QVERIFY(QFile::link("made.txt", d + "/dangling.txt"));
    velmora::writeFileAtomically(s(d + "/dangling.txt"), "made\n");
    QCOMPARE(readAll(d + "/made.txt"), QByteArray("made\n"));
    QVERIFY(QFileInfo(d + "/dangling.txt").isSymLink());
}

void TestAtomicFile::replacesTogetherOnCommit()
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/a.csv", b = tmp.path() + "/b.csv";
    QVERIFY(velmora::test::write(a, "old a"));
    AtomicFiles files;
    const std::size_t ia = files.add(s(a));
    const std::size_t ib = files.add(s(b));
    // Successive writes to one index append: "new " and "a" make "new a".
    files.write(ia, "new ");
    files.write(ia, "a");
    // A writer that opens the temporary path itself.
    QVERIFY(velmora::test::write(QString::fromStdString(files.tempPath(ib)), "new b"));
    // Until commit() the old a.csv is intact and b.csv does not exist, though the content of both
    // is already written.
    QCOMPARE(readAll(a), QByteArray("old a"));
    QVERIFY(!QFile::exists(b));
    files.commit();
    QCOMPARE(readAll(a), QByteArray("new a"));
    QCOMPARE(readAll(b), QByteArray("new b"));
    QCOMPARE(entries(tmp.path()), (QStringList{"a.csv", "b.csv"}));
}

void TestAtomicFile::uncommittedChangesNothing()
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/a.json";
    QVERIFY(velmora::test::write(a, "{}"));
    {
        // The inner scope destroys the object without a commit, which must remove its temporary
        // files.
        AtomicFiles files;
        files.write(files.add(s(a)), "{\"torn\":");
        files.add(s(tmp.path() + "/b.json"));
        // a.json and one temporary file for each of the two add() calls, made in the target's own
        // folder before any commit.
        QCOMPARE(entries(tmp.path()).size(), 3);
    }
    QCOMPARE(readAll(a), QByteArray("{}"));
    QCOMPARE(entries(tmp.path()), QStringList{"a.json"});
}

// A full disk, here a file-size limit: the write fails, the old file stays
// whole and no temporary file is left.
void TestAtomicFile::failedWriteKeepsTheOldFile()
{
#if defined(VELMORA_SANITIZER_BUILD)
    QSKIP("needs a file-size limit, which the sanitizers' own files do not fit in");
#else
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/project.json";
    const QByteArray old(5000, 'o');
    QVERIFY(velmora::test::write(a, old));
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with EFBIG,
    // so this must come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // The 4000 new bytes exceed this, while the 5000 old ones were written before it applied.
    // Lowering just the soft limit lets an unprivileged process raise it again.
    limit.rlim_cur = 1000;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // Kept outside the try so that the comparisons run after the limit and handler are restored. A
    // failing QCOMPARE returns at once and would otherwise leave the limit on for later tests. If
    // nothing is thrown, both stay empty and the first comparison fails.
    QString what, cause;
    try {
        velmora::writeFileAtomically(s(a), std::string(4000, 'n'));
    } catch (const RunError& e) {
        what = QString::fromStdString(e.what());
        cause = QString::fromStdString(e.cause());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(what, "Unable to write file: " + a);
    QCOMPARE(cause, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(readAll(a), old);
    QCOMPARE(entries(tmp.path()), QStringList{"project.json"});
#endif
}

void TestAtomicFile::keepsPermissions()
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/shared.txt";
    QVERIFY(velmora::test::write(a, "x"));
    // chmod sets the mode exactly, whatever the umask. With 0640, a replacement file left at 0600
    // or 0644 would be noticed.
    QVERIFY(::chmod(qPrintable(a), 0640) == 0);
    velmora::writeFileAtomically(s(a), "y");
    struct stat st;
    QVERIFY(::stat(qPrintable(a), &st) == 0);
    // The mask drops the file-type bits that st_mode also holds.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
