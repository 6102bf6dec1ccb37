// The corpus file dialogs: filters, the remembered load folder, the directory
// import's extension rule and order. Every dialog is a scripted chooser.
#include "widgets/FileIOGUI.h"

#include <QMenu>

#include "widgets/ListWidgetDragDrop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates an empty file. The folder must already exist, since QFile does not make folders. A
// failed QVERIFY2 records the failure but returns from this helper alone, so the calling test
// carries on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

// The first entry is a pseudo extension: for the filters it stands for the All Documents group,
// while openDir compares it literally and so keeps a file named list.valid_documents.
const QStringList corpusExtensions{".valid_documents", ".txt"};

// Arguments seen by the scripted file chooser. One record can serve several dialogs: count adds
// up, the other fields hold the latest call.
struct FilesCall
{
    int count = 0;
    QWidget* parent = nullptr;
    QString caption, dir, filter;
    QFileDialog::Options options;
};

struct DirCall
{
    int count = 0;
    QString caption, dir;
    QFileDialog::Options options;
};

// Replaces the chooser so that openFiles gets its answer at once and no dialog opens. call is
// captured by reference and must outlive the uses of gui.chooseFiles; answer is copied, so a
// temporary list will do. An empty answer plays a cancelled dialog.
void scriptFiles(FileIOGUI& gui, FilesCall& call, const QStringList& answer)
{
    gui.chooseFiles = [&call, answer](QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter, QString*, QFileDialog::Options options) {
        ++call.count;
        call.parent = parent;
        call.caption = caption;
        call.dir = dir;
        call.filter = filter;
        call.options = options;
        return answer;
    };
}

// The directory counterpart of scriptFiles, with the same lifetimes: call by reference, answer by
// value. A null QString plays a cancelled dialog.
void scriptDir(FileIOGUI& gui, DirCall& call, const QString& answer)
{
    gui.chooseDirectory = [&call, answer](QWidget*, const QString& caption, const QString& dir,
                                          QFileDialog::Options options) {
        ++call.count;
        call.caption = caption;
        call.dir = dir;
        call.options = options;
        return answer;
    };
}

} // namespace

class TestFileIOGUI : public QObject
{
    Q_OBJECT

private slots:
    void filters_data();
    void filters();
    void startsAtHome();
    void openFilesSortsAndRemembersFolder();
    void openFilesCancelled();
    void openFilesFolderGone();
    void openDirKeepsExactExtensions();
    void openDirCancelledOrMissing_data();
    void openDirCancelledOrMissing();
    void openDirOfTenThousandFiles();
};

void TestFileIOGUI::filters_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QString>("joined");
    QTest::newRow("corpus files") << corpusExtensions
                                  << "All Documents (*.txt *.TXT *.pdf *.PDF *.docx *.DOCX);;Text Documents (*.txt "
                                     "*.TXT);;All Files (*.*)";
    // Same groups as above in swapped order; the All Files entry stays last whatever the
    // extensions.
    QTest::newRow("order follows the extensions")
        << QStringList{".txt", ".valid_documents"}
        << "Text Documents (*.txt *.TXT);;All Documents (*.txt *.TXT *.pdf *.PDF *.docx "
           "*.DOCX);;All Files (*.*)";
    QTest::newRow("unknown extension adds nothing") << QStringList{".md"} << "All Files (*.*)";
    QTest::newRow("none") << QStringList{} << "All Files (*.*)";
}

void TestFileIOGUI::filters()
{
    QFETCH(QStringList, extensions);
    QFETCH(QString, joined);
    FileIOGUI gui(extensions);
    QCOMPARE(gui.validExtensions, extensions);
    QCOMPARE(gui.filters.join(";;"), joined);

    // The dialog is handed exactly that string.
    FilesCall call;
    // The empty answer ends openFiles as a cancel would, so this part looks at the filter argument
    // alone.
    scriptFiles(gui, call, {});
    gui.openFiles(nullptr, "caption");
    QCOMPARE(call.filter, joined);
}

void TestFileIOGUI::startsAtHome()
{
    FileIOGUI gui(corpusExtensions);
    QCOMPARE(gui.load_directory, QDir::homePath());
}

void TestFileIOGUI::openFilesSortsAndRemembersFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString d = tmp.path();
    for (const char* n : {"B10.txt", "b2.txt", "a.txt"})
        touch(d + "/" + n);

    FileIOGUI gui(corpusExtensions);
    FilesCall call;
    QWidget parent;
    // The answer is out of order, and paper.pdf is never created: openFiles must return it all the
    // same. In natural order b2 precedes B10, because case is folded and 2 is less than 10; a
    // plain text comparison would put B10 first.
    scriptFiles(gui, call, {d + "/B10.txt", d + "/b2.txt", d + "/a.txt", d + "/paper.pdf"});
    const QStringList got = gui.openFiles(&parent, "Open Target file(s)");

    // No file is dropped for its extension here; the list decides.
    QCOMPARE(got, (QStringList{d + "/a.txt", d + "/b2.txt", d + "/B10.txt", d + "/paper.pdf"}));
    QCOMPARE(call.count, 1);
    QCOMPARE(call.parent, &parent);
    QCOMPARE(call.caption, QString("Open Target file(s)"));
    QCOMPARE(call.dir, QDir::homePath());
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    QVERIFY(!call.options.testFlag(QFileDialog::DontUseNativeDialog));
#else
    QVERIFY(call.options.testFlag(QFileDialog::DontUseNativeDialog));
#endif
    QCOMPARE(gui.load_directory, d);

    // The next dialog opens where the last choice was made.
    gui.openFiles(nullptr, "Open Reference file(s)");
    QCOMPARE(call.dir, d);
}

void TestFileIOGUI::openFilesCancelled()
{
    FileIOGUI gui(corpusExtensions);
    // A value that differs from the home default, so that both a change and a reset would show.
    gui.load_directory = "/somewhere/before";
    FilesCall call;
    scriptFiles(gui, call, {});
    QVERIFY(gui.openFiles(nullptr, "c").isEmpty());
    QCOMPARE(gui.load_directory, QString("/somewhere/before"));
}

void TestFileIOGUI::openFilesFolderGone()
{
    QTemporaryDir tmp;
    FileIOGUI gui(corpusExtensions);
    const QString before = gui.load_directory;
    FilesCall call;
    // Only the first path in natural order decides the folder.
    scriptFiles(gui, call, {tmp.path() + "/b.txt", tmp.path() + "/gone/a.txt"});
    // b.txt comes first, and its folder exists although the file does not, so the folder is
    // remembered.
    QCOMPARE(gui.openFiles(nullptr, "c"), (QStringList{tmp.path() + "/b.txt", tmp.path() + "/gone/a.txt"}));
    QCOMPARE(gui.load_directory, tmp.path());

    // Now the first path lies in a folder that is missing; the value from the previous dialog has
    // to survive.
    scriptFiles(gui, call, {tmp.path() + "/gone/a.txt"});
    gui.openFiles(nullptr, "c");
    QCOMPARE(gui.load_directory, tmp.path());
}

// openDir walks subfolders, matches extensions by exact case and returns sorted native paths,
// while load_directory keeps the chooser's own spelling.
void TestFileIOGUI::openDirKeepsExactExtensions()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString d = tmp.path() + "/corpus";
    QDir().mkpath(d + "/sub");
    QDir().mkpath(tmp.path() + "/other");
    // A.TXT and b.Txt fail on case, notes.md on its extension, and .txt because nothing precedes
    // its dot. .hidden.txt has a name before the last dot and stays.
    for (const char* n :
         {"A.TXT", "b.txt", "b.Txt", "notes.md", ".hidden.txt", ".txt", "sub/c.txt", "list.valid_documents"})
        touch(d + "/" + n);
    touch(tmp.path() + "/other/elsewhere.txt");
    // If the walk followed links, elsewhere.txt would turn up under link-to-other.
    QVERIFY(QFile::link(tmp.path() + "/other", d + "/link-to-other"));

    FileIOGUI gui(corpusExtensions);
    gui.load_directory = "/start";
    DirCall call;
    scriptDir(gui, call, d);
    const QStringList got = gui.openDir(nullptr, "Open Target Directory");

    const QString nd = QDir::toNativeSeparators(d);
    const QString sep = QDir::separator();
    QCOMPARE(got, (QStringList{nd + sep + ".hidden.txt", nd + sep + "b.txt", nd + sep + "list.valid_documents",
                               nd + sep + "sub" + sep + "c.txt"}));
    QCOMPARE(call.caption, QString("Open Target Directory"));
    QVERIFY(call.dir.isEmpty()); // the chooser opens at its own default place
    QVERIFY(call.options.testFlag(QFileDialog::ShowDirsOnly));
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    QVERIFY(call.options.testFlag(QFileDialog::DontUseNativeDialog));
#endif
    QCOMPARE(gui.load_directory, d);

    // The list itself refuses the pseudo extension.
    ListWidgetDragDrop list;
    list.addFiles(got);
    QCOMPARE(list.getFileNames(),
             (QStringList{nd + sep + ".hidden.txt", nd + sep + "b.txt", nd + sep + "sub" + sep + "c.txt"}));
}

void TestFileIOGUI::openDirCancelledOrMissing_data()
{
    QTest::addColumn<QString>("answer");
    // Both rows must end alike: an empty result and the old folder kept, the second even though
    // the chooser did return a path.
    QTest::newRow("cancelled") << QString();
    QTest::newRow("folder gone") << QString("/no/such/folder/anywhere");
}

void TestFileIOGUI::openDirCancelledOrMissing()
{
    QFETCH(QString, answer);
    FileIOGUI gui(corpusExtensions);
    gui.load_directory = "/start";
    DirCall call;
    scriptDir(gui, call, answer);
    QVERIFY(gui.openDir(nullptr, "c").isEmpty());
    QCOMPARE(call.count, 1);
    QCOMPARE(gui.load_directory, QString("/start"));
}

// A large import runs on the GUI thread: the order and contents must hold at
// that size. The time is printed for reference; speed is not asserted here.
void TestFileIOGUI::openDirOfTenThousandFiles()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString d = tmp.path();
    const int folders = 10;
    const int perFolder = 1000;
    for (int f = 0; f < folders; ++f) {
        const QString sub = QStringLiteral("%1/part%2").arg(d).arg(f);
        QDir().mkpath(sub);
        // The numbers run down from 1000 to 1, so files are created in the reverse of the expected
        // order and a missing sort shows.
        for (int i = 0; i < perFolder; ++i)
            touch(QStringLiteral("%1/Text_%2_v%3.txt").arg(sub).arg(perFolder - i).arg(i % 7));
    }

    FileIOGUI gui(corpusExtensions);
    DirCall call;
    scriptDir(gui, call, d);
    ListWidgetDragDrop list;
    list.resize(300, 400);
    list.show(); // a visible list also lays out and paints its rows
    // Waiting before the clock starts keeps the window's first showing out of the measured time.
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QElapsedTimer timer;
    timer.start();
    const QStringList got = gui.openDir(nullptr, "Open Target Directory");
    const qint64 walkAndSort = timer.elapsed();
    list.addFiles(got);
    // Lets pending layout and paint events run, so that their cost falls into the total.
    QCoreApplication::processEvents();
    const qint64 total = timer.elapsed();
    qInfo("10,000 files: walk+sort %lld ms, with addFiles %lld ms", walkAndSort, total);

    QCOMPARE(got.size(), folders * perFolder);
    QCOMPARE(list.getFileCount(), folders * perFolder);
    const QString sep = QDir::separator();
    const QString nd = QDir::toNativeSeparators(d);
    // Number 1 is made at i = 999, and 999 % 7 is 5, hence v5.
    QCOMPARE(got.first(), nd + sep + "part0" + sep + "Text_1_v5.txt");
    // Number 1000 is made at i = 0, hence v0. By value it is the last; a plain text comparison
    // would place it near the front.
    QCOMPARE(got.last(), nd + sep + "part9" + sep + "Text_1000_v0.txt");
}

QTEST_MAIN(TestFileIOGUI)
#include "tst_fileiogui.moc"
