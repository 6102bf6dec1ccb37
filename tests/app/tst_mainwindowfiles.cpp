// The main window's corpus file operations and Help pages, driven through the
// menu actions and buttons with scripted choosers in place of real dialogs.
#include "app/MainWindow.h"
#include "config/Global.h"
#include "help/MarkdownViewerDialog.h"
#include "support/ModalDialogs.h"
#include "ui/MainWindowUI.h"
#include "widgets/FileIOGUI.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// Creates an empty file, or empties an existing one. The tests compare only names and paths, so
// the corpus files need no content.
void touch(const QString& path)
{
    QFile f(path);
    // A failed check returns from this helper only. The failure is recorded, but the loop in
    // initTestCase() goes on to the next file.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

// What the scripted choosers were called with. Both choosers add to captions and parents, but only
// the file chooser adds to dirs, so the indexes of dirs stop matching the others once a directory
// was chosen.
struct Recorder
{
    QStringList captions;
    QStringList dirs;
    QList<QWidget*> parents;
};

} // namespace

// The folder tree is built once and shared, while init() gives each test function or data row a
// new window and an empty recorder. A test first calls script() to fix the choosers' answers, then
// triggers an action, a button or the window's own method, and finally reads the recorder and the
// three lists. The choosers belong to the window, so script() has to be called again for each new
// one.
class TestMainWindowFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openFiles_data();
    void openFiles();
    void openDir_data();
    void openDir();
    void cancelledChoiceLeavesList();
    void oneLoadFolderForAllLists();
    void closeFiles_data();
    void closeFiles();
    void helpPages_data();
    void helpPages();

private:
    ListWidgetDragDrop* listFor(const QString& label) const;
    void script(const QStringList& files, const QString& dir);

    QTemporaryDir m_tmp;
    MainWindow* m_window = nullptr;
    // The scripted choosers hold a pointer to this member. init() therefore resets it by
    // assignment, which keeps its address.
    Recorder m_rec;
};

void TestMainWindowFiles::initTestCase()
{
    Updates::checkOnStartup = false; // no network from a test
    QVERIFY(m_tmp.isValid());
    const QString d = m_tmp.path();
    QDir().mkpath(d + "/pick");
    QDir().mkpath(d + "/tree/sub");
    // The names are chosen for their order and their extensions. B10, b2 and a tell a natural,
    // case-blind order (a, b2, B10) from a plain one, which would put B10 first. The PDF, notes.md
    // and TWO.TXT are there to be left out of the expected lists.
    for (const char* n : {"pick/B10.txt", "pick/b2.txt", "pick/a.txt", "pick/paper.pdf", "tree/one.txt", "tree/TWO.TXT",
                          "tree/notes.md", "tree/sub/three.txt"})
        touch(d + "/" + n);
}

void TestMainWindowFiles::init()
{
    m_window = new MainWindow;
    m_rec = {};
}

void TestMainWindowFiles::cleanup()
{
    // Runs after a failed test as well, so the next init() never leaks a window.
    delete m_window;
    m_window = nullptr;
}

// Any label other than Target and Reference gives the keyword list, so a misspelt label is not
// noticed here.
ListWidgetDragDrop* TestMainWindowFiles::listFor(const QString& label) const
{
    if (label == "Target")
        return m_window->ui->listWidgetTarCorpus;
    if (label == "Reference")
        return m_window->ui->listWidgetRefCorpus;
    return m_window->ui->listWidgetKeywordCorpus;
}

// Replaces both choosers of the current window. The answers are captured by value and stay valid
// after the return; a later call replaces them. An empty list or an empty directory plays the part
// of a cancelled dialog.
void TestMainWindowFiles::script(const QStringList& files, const QString& dir)
{
    Recorder* rec = &m_rec;
    m_window->loadFileIOGUI->chooseFiles = [rec, files](QWidget* parent, const QString& caption, const QString& start,
                                                        const QString&, QString*, QFileDialog::Options) {
        rec->captions << caption;
        rec->dirs << start;
        rec->parents << parent;
        return files;
    };
    // The start folder is ignored here, so a directory choice leaves no entry in dirs.
    // oneLoadFolderForAllLists() counts on that when it compares dirs.
    m_window->loadFileIOGUI->chooseDirectory = [rec, dir](QWidget* parent, const QString& caption, const QString&,
                                                          QFileDialog::Options) {
        rec->captions << caption;
        rec->parents << parent;
        return dir;
    };
}

// Button and menu entry of a list get the same caption, so both ways in are held to the same
// result.
void TestMainWindowFiles::openFiles_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Target button") << "Target" << false << "Open Target file(s)";
    QTest::newRow("Target menu") << "Target" << true << "Open Target file(s)";
    QTest::newRow("Reference button") << "Reference" << false << "Open Reference file(s)";
    QTest::newRow("Reference menu") << "Reference" << true << "Open Reference file(s)";
    QTest::newRow("Keywords button") << "Keywords" << false << "Open Keywords file(s)";
    QTest::newRow("Keywords menu") << "Keywords" << true << "Open Keywords file(s)";
}

void TestMainWindowFiles::openFiles()
{
    QFETCH(QString, label);
    QFETCH(bool, viaMenu);
    QFETCH(QString, caption);
    const QString d = m_tmp.path() + "/pick";
    // The order given differs from the order expected, a, b2, B10, so a list that merely kept the
    // chooser's order would fail.
    script({d + "/B10.txt", d + "/b2.txt", d + "/a.txt", d + "/paper.pdf"}, {});

    MainWindowUI& ui = *m_window->ui;
    if (label == "Target")
        viaMenu ? ui.actionOpen_TarFile->trigger() : ui.pushButtonAddTarCorpusFile->click();
    else if (label == "Reference")
        viaMenu ? ui.actionOpen_RefFile->trigger() : ui.pushButtonAddRefCorpusFile->click();
    else
        viaMenu ? ui.actionOpen_KeywordsFile->trigger() : ui.pushButtonAddKeywordsFile->click();

    // Comparing the whole list also proves that the chooser was asked exactly once; a second call
    // would leave two captions.
    QCOMPARE(m_rec.captions, QStringList{caption});
    // value(0) gives a null pointer when nothing was recorded, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(m_rec.parents.value(0), static_cast<QWidget*>(m_window));
    // The list keeps its own extensions: the PDF is not added.
    QCOMPARE(listFor(label)->getFileNames(), (QStringList{d + "/a.txt", d + "/b2.txt", d + "/B10.txt"}));
    // The other two lists must stay empty, which catches a button or action wired to the wrong
    // list.
    for (const char* other : {"Target", "Reference", "Keywords"})
        if (other != label)
            QCOMPARE(listFor(other)->getFileCount(), 0);
}

void TestMainWindowFiles::openDir_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Target button") << "Target" << false << "Open Target Directory";
    QTest::newRow("Target menu") << "Target" << true << "Open Target Directory";
    QTest::newRow("Reference button") << "Reference" << false << "Open Reference Directory";
    QTest::newRow("Reference menu") << "Reference" << true << "Open Reference Directory";
    QTest::newRow("Keywords button") << "Keywords" << false << "Open Keywords Directory";
    QTest::newRow("Keywords menu") << "Keywords" << true << "Open Keywords Directory";
}

void TestMainWindowFiles::openDir()
{
    QFETCH(QString, label);
    QFETCH(bool, viaMenu);
    QFETCH(QString, caption);
    const QString d = m_tmp.path() + "/tree";
    // Only the directory chooser has an answer here. Had the file chooser been asked instead, the
    // list would stay empty and the caption would differ.
    script({}, d);

    MainWindowUI& ui = *m_window->ui;
    if (label == "Target")
        viaMenu ? ui.actionOpen_TarDir->trigger() : ui.pushButtonAddTarCorpusDirectory->click();
    else if (label == "Reference")
        viaMenu ? ui.actionOpen_RefDir->trigger() : ui.pushButtonAddRefCorpusDirectory->click();
    else
        viaMenu ? ui.actionOpen_KeywordsDir->trigger() : ui.pushButtonAddKeywordsDir->click();

    QCOMPARE(m_rec.captions, QStringList{caption});
    QCOMPARE(m_rec.parents.value(0), static_cast<QWidget*>(m_window));
    // The list is expected to hold native separators, while the chooser answers with forward
    // slashes. The two differ on Windows.
    const QString nd = QDir::toNativeSeparators(d) + QDir::separator();
    // three.txt shows that subfolders are searched. TWO.TXT and notes.md lie beside one.txt and
    // are expected to be missing.
    QCOMPARE(listFor(label)->getFileNames(),
             (QStringList{nd + "one.txt", nd + "sub" + QDir::separator() + "three.txt"}));
    // The remembered folder is the chooser's answer unchanged, without the native separators used
    // for the list.
    QCOMPARE(m_window->loadFileIOGUI->load_directory, d);
}

void TestMainWindowFiles::cancelledChoiceLeavesList()
{
    const QString d = m_tmp.path() + "/pick";
    script({d + "/a.txt"}, {});
    m_window->openFiles("Reference");
    QCOMPARE(listFor("Reference")->getFileCount(), 1);

    // Created after the first import, so that it counts only the signals of the two cancelled
    // choices below.
    QSignalSpy changed(listFor("Reference"), &ListWidgetDragDrop::signalFileListChanged);
    script({}, {});
    m_window->openFiles("Reference");
    m_window->openDir("Reference");
    QCOMPARE(listFor("Reference")->getFileNames(), QStringList{d + "/a.txt"});
    // The empty answers still reached the list.
    QCOMPARE(changed.count(), 2);
    // The folder still comes from the first choice, a.txt in pick; an empty answer must not
    // overwrite it.
    QCOMPARE(m_window->loadFileIOGUI->load_directory, d);
}

void TestMainWindowFiles::oneLoadFolderForAllLists()
{
    const QString d = m_tmp.path() + "/pick";
    // A new window starts from the home folder, which makes the first entry of dirs predictable.
    QCOMPARE(m_window->loadFileIOGUI->load_directory, QDir::homePath());
    script({d + "/a.txt"}, {});
    m_window->openFiles("Target");
    m_window->openFiles("Keywords");
    // The Target dialog starts at home and its choice moves the folder to pick, where the Keywords
    // dialog then starts: one folder serves different lists.
    QCOMPARE(m_rec.dirs, (QStringList{QDir::homePath(), d}));

    // After a directory import the file dialog opens in that folder.
    script({}, m_tmp.path() + "/tree");
    // openDir() adds nothing to dirs, so the last entry read below comes from openFiles(). That
    // call is answered with an empty list, but its start folder is recorded all the same.
    m_window->openDir("Reference");
    m_window->openFiles("Reference");
    QCOMPARE(m_rec.dirs.last(), m_tmp.path() + "/tree");
}

void TestMainWindowFiles::closeFiles_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("Target") << "Target";
    QTest::newRow("Reference") << "Reference";
    QTest::newRow("Keywords") << "Keywords";
}

void TestMainWindowFiles::closeFiles()
{
    QFETCH(QString, label);
    const QString d = m_tmp.path() + "/pick";
    // Each list gets the same two files, so the lists left alone must still count 2 after one is
    // cleared.
    script({d + "/a.txt", d + "/b2.txt"}, {});
    for (const char* l : {"Target", "Reference", "Keywords"})
        m_window->openFiles(l);

    MainWindowUI& ui = *m_window->ui;
    QPushButton* clear = label == "Target"      ? ui.pushButtonTarCorpusClear
                         : label == "Reference" ? ui.pushButtonRefCorpusClear
                                                : ui.pushButtonKeywordsFileClear;
    QAction* close = label == "Target"      ? ui.actionClose_TarFiles
                     : label == "Reference" ? ui.actionClose_RefFiles
                                            : ui.actionClose_Keyword_List;
    // The button empties a filled list; the menu action then meets the list already empty.
    clear->click();
    QCOMPARE(listFor(label)->getFileCount(), 0);
    for (const char* other : {"Target", "Reference", "Keywords"})
        if (other != label)
            QCOMPARE(listFor(other)->getFileCount(), 2);
    // Clearing an empty list is quiet and leaves it empty.
    close->trigger();
    QCOMPARE(listFor(label)->getFileCount(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindowFiles::helpPages_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("title");
    QTest::newRow("help") << "help"
                          << "Help";
    QTest::newRow("license") << "license"
                             << "License";
    QTest::newRow("history") << "history"
                             << "Version History";
}

void TestMainWindowFiles::helpPages()
{
    QFETCH(QString, which);
    QFETCH(QString, title);
    // Each row writes its own page, so the text seen later also proves that the action opened the
    // matching file.
    const QString page = m_tmp.path() + "/" + which + ".md";
    QFile f(page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("# Page %1\n\nSome text.\n").arg(which).toUtf8());
    f.close();
    QAction* action = nullptr;
    // The path is changed after the window was built, so the test passes only if the action reads
    // it when triggered.
    if (which == "help") {
        m_window->helpFile = page;
        action = m_window->ui->actionView_Help;
    } else if (which == "license") {
        m_window->licenseFile = page;
        action = m_window->ui->actionView_License;
    } else {
        m_window->versionHistoryFile = page;
        action = m_window->ui->actionView_Version_History;
    }

    QString seenTitle, seenText;
    QWidget* seenParent = nullptr;
    bool wasModal = false;
    velmora::test::ModalDialogs dialogs;
    // Runs while trigger() is still waiting for the dialog. The values are copied out because the
    // checks come after the dialog has closed, and accept() is what lets trigger() return.
    dialogs.on<MarkdownViewerDialog>([&](MarkdownViewerDialog* dialog) {
        seenTitle = dialog->windowTitle();
        seenText = dialog->browser->toPlainText();
        seenParent = dialog->parentWidget();
        wasModal = dialog->isModal();
        dialog->accept();
    });
    action->trigger(); // returns once the dialog has closed
    // If no dialog was handled, the title is still empty and the test fails here.
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenParent, static_cast<QWidget*>(m_window));
    QVERIFY(wasModal);
    // The text is read as rendered, not as Markdown: the heading loses its # and the blank line
    // becomes a single break between two paragraphs.
    QCOMPARE(seenText, QStringLiteral("Page %1\nSome text.").arg(which));
    QVERIFY(!QApplication::activeModalWidget());
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindowfiles.moc"
