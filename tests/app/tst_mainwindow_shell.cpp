/*
 * Checks the main window without running a count: its starting values, size and position, tab
 * behaviour, About box, file entries and quit action, plus the mapping from system and processor
 * to a platform name. One window is built before the first test and shared by the tests, except
 * that quitting uses a window of its own. Tests that change the shared window therefore either put
 * the state back or set up what they need first. Dialogs are answered in code, by ModalDialogs for
 * the About box and by replaced chooser functions for files and directories, so nothing waits for
 * a user.
 */
#include "app/MainWindow.h"
#include "config/Global.h"
#include "support/ModalDialogs.h"
#include "ui/MainWindowUI.h"
#include "widgets/FileIOGUI.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <memory>

// Qt Test runs the slots in the order they are declared. The checks of fresh values stand first
// for that reason; a test that changes the window belongs below them.
class TestMainWindowShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase()
    {
        Updates::checkOnStartup = false;
        // Name and version are in place before the window is built, so whatever reads them from
        // the application during construction finds them.
        QApplication::setApplicationName(About::APP_NAME);
        QApplication::setApplicationVersion(Version::APP_VERSION);
        window = std::make_unique<MainWindow>();
    }

    void cleanupTestCase() { window.reset(); }

    // Each row names a widget by its object name, a Qt property and the value expected in a new
    // window. Renaming a widget breaks its rows at run time, not at compile time.
    void freshWindowDefaults_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");
        // The row name joins the two, as in "tabWidget.currentIndex", so a failure tells which
        // property differs.
        auto row = [](const char* widget, const char* property, const QVariant& expected) {
            QTest::addRow("%s.%s", widget, property) << QString::fromLatin1(widget) << QByteArray(property) << expected;
        };
        row("tabWidget", "currentIndex", 0);
        row("comboBoxKeynessMeasure", "currentText", "Log Likelihood (4-term)");
        row("comboBoxKeynessThreshold", "currentText", "0.05 + Bonferroni");
        row("comboBoxEffectMeasure", "currentText", "Ratio of relative frequencies (RRF)");
        row("spinBoxEffectCutOff", "value", 1000);
        row("spinBoxNormValue", "text", "per 1000 words");
        row("checkBoxIgnoreCase", "checked", true);
        row("checkBoxIgnoreCase", "text", "Ignore case (Change to lowercase)");
        row("radioButtonTarCorpusRaw", "checked", true);
        row("radioButtonTarCorpusList", "checked", false);
        row("radioButtonRefCorpusRaw", "checked", true);
        row("radioButtonRefCorpusList", "checked", false);
        row("checkBoxTarFilesSep", "checked", false);
        row("checkBoxTarFilesSep", "enabled", true);
        // After C++ escaping the pattern is [\p{L}]+, that is, one or more letters of any script.
        row("plainTextEditTokenDefinition", "plainText", "[\\p{L}]+");
        row("progressBar", "value", 0);
        row("progressBar", "textVisible", false);
        row("pushButtonStart", "enabled", true);
        row("pushButtonStop", "enabled", true);
        // 0 is QAbstractItemView::NoEditTriggers: the entries of the file lists can't be edited in
        // place.
        row("listWidgetTarCorpus", "editTriggers", 0);
        row("listWidgetRefCorpus", "editTriggers", 0);
        row("listWidgetKeywordCorpus", "editTriggers", 0);
        row("listWidgetTarCorpus", "minimumHeight", 75);
    }

    void freshWindowDefaults()
    {
        QFETCH(QString, widget);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        const QObject* w = window->findChild<QObject*>(widget);
        QVERIFY(w);
        QVariant actual = w->property(property.constData());
        // property() returns an invalid QVariant for an unknown name, so a misspelt row fails here
        // and not with a confusing comparison.
        QVERIFY(actual.isValid());
        // Some properties, such as editTriggers, hold a flag type and not a plain int. Converting
        // them lets them compare with the number in the row; bool and text rows are left as they
        // are.
        if (expected.typeId() == QMetaType::Int)
            actual = actual.toInt();
        QCOMPARE(actual, expected);
    }

    // Looks at members that have no widget property to read. No count is started in this class, so
    // there is neither a worker thread nor a ranked result.
    void windowState()
    {
        QCOMPARE(window->tokenDefinition, QStringLiteral("[\\p{L}]+"));
        QCOMPARE(window->workThread, nullptr);
        QVERIFY(window->resultsRankStore.isEmpty());
        for (const QString& path :
             {window->loggerKeywordsFile, window->loggerFileKeywordsFile, window->loggerStatsFile,
              window->updateCacheDir, window->helpFile, window->licenseFile, window->versionHistoryFile})
            QVERIFY2(!path.isEmpty(), qPrintable(path));
        QVERIFY(window->helpFile.endsWith(QLatin1String("/help/help.md")));
        QVERIFY(window->loggerStatsFile.endsWith(QLatin1String("/logger_stats.txt")));
    }

    void sizeAndCentre()
    {
        QCOMPARE(window->size(), QSize(1344, 756));
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint windowCentre = window->frameGeometry().center();
        // The distance is the sum of the horizontal and vertical offsets. One pixel is allowed
        // because centres are rounded to whole pixels: an offset of (1, 0) passes, (1, 1) gives 2
        // and fails.
        QVERIFY2((windowCentre - screenCentre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("window centre %1,%2; screen centre %3,%4")
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
    }

    // Leaving the first tab disables the box but must keep its tick, so the choice is still there
    // on return. The last lines restore the first tab and the unticked box for the tests that
    // follow.
    void tabSwitchTogglesTreatFilesSeparately()
    {
        QTabWidget* tabs = window->ui->tabWidget;
        window->ui->checkBoxTarFilesSep->setChecked(true);
        tabs->setCurrentIndex(1);
        QVERIFY(!window->ui->checkBoxTarFilesSep->isEnabled());
        QVERIFY(window->ui->checkBoxTarFilesSep->isChecked());
        tabs->setCurrentIndex(0);
        QVERIFY(window->ui->checkBoxTarFilesSep->isEnabled());
        window->ui->checkBoxTarFilesSep->setChecked(false);
    }

    void aboutBox()
    {
        // The three texts are set here so that the box can be compared with known values, whatever
        // the window held before.
        window->setCopyright(Version::RELEASE_YEAR);
        window->setReleaseDate(QStringLiteral("April 21, 2026"));
        window->setInitialDescription(About::DESCRIPTION);

        // Must exist before the action is triggered: the box is modal, and something has to close
        // it while trigger() is still running.
        velmora::test::ModalDialogs dialogs;
        window->ui->actionAbout->trigger(); // returns once the box has closed

        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].title, QStringLiteral("About Velmora"));
        const QString text = dialogs.boxes[0].text;
        // Version, build and year are written out in the expected text, so a new release has to
        // change them here as well.
        QVERIFY2(
            text.startsWith(QStringLiteral("<b>Velmora</b> version 1.4.0 (build 1)<p>Released on April 21, 2026</p>")),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<p>Copyright &copy; 2026 ") + About::COMPANY_NAME +
                              QStringLiteral(". All rights reserved.</p>")));
        // endsWith also shows that nothing follows the description.
        QVERIFY(text.endsWith(QStringLiteral("<p>") + About::DESCRIPTION));
    }

    // Every menu entry and button reaches its file operation with its list's label.
    void fileWiring_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("caption"); // empty: a Clear/Close entry
        QTest::addColumn<QString>("list");
        // The sender's object name doubles as the row name, so it should occur only once in the
        // table.
        auto row = [](const char* sender, const char* caption, const char* list) {
            QTest::newRow(sender) << QString::fromLatin1(sender) << QString::fromLatin1(caption)
                                  << QString::fromLatin1(list);
        };
        row("actionOpen_TarFile", "Open Target file(s)", "listWidgetTarCorpus");
        row("actionOpen_TarDir", "Open Target Directory", "listWidgetTarCorpus");
        row("actionOpen_RefFile", "Open Reference file(s)", "listWidgetRefCorpus");
        row("actionOpen_RefDir", "Open Reference Directory", "listWidgetRefCorpus");
        row("actionOpen_KeywordsFile", "Open Keywords file(s)", "listWidgetKeywordCorpus");
        row("actionOpen_KeywordsDir", "Open Keywords Directory", "listWidgetKeywordCorpus");
        row("actionClose_TarFiles", "", "listWidgetTarCorpus");
        row("actionClose_RefFiles", "", "listWidgetRefCorpus");
        row("actionClose_Keyword_List", "", "listWidgetKeywordCorpus");
        row("pushButtonAddTarCorpusFile", "Open Target file(s)", "listWidgetTarCorpus");
        row("pushButtonAddTarCorpusDirectory", "Open Target Directory", "listWidgetTarCorpus");
        row("pushButtonTarCorpusClear", "", "listWidgetTarCorpus");
        row("pushButtonAddRefCorpusFile", "Open Reference file(s)", "listWidgetRefCorpus");
        row("pushButtonAddRefCorpusDirectory", "Open Reference Directory", "listWidgetRefCorpus");
        row("pushButtonRefCorpusClear", "", "listWidgetRefCorpus");
        row("pushButtonAddKeywordsFile", "Open Keywords file(s)", "listWidgetKeywordCorpus");
        row("pushButtonAddKeywordsDir", "Open Keywords Directory", "listWidgetKeywordCorpus");
        row("pushButtonKeywordsFileClear", "", "listWidgetKeywordCorpus");
    }

    void fileWiring()
    {
        QFETCH(QString, sender);
        QFETCH(QString, caption);
        QFETCH(QString, list);

        const QStringList lists = {"listWidgetTarCorpus", "listWidgetRefCorpus", "listWidgetKeywordCorpus"};
        for (const QString& name : lists) {
            // Earlier rows have changed the shared lists, so each starts again with a single entry
            // of its own. That entry shows both whether the right list was cleared and whether a
            // wrong one was touched.
            auto* l = window->findChild<ListWidgetDragDrop*>(name);
            l->removeAllFiles();
            l->addFiles({QStringLiteral("/corpus/") + name + QStringLiteral(".txt")});
        }

        // The dialogs answer with one new file, named after their caption.
        QStringList captions;
        const QString chosen = QStringLiteral("/chosen/new.txt");
        // The replacements capture locals of this call by reference, so they are installed anew
        // for each row. A later test that opens files through this window has to install its own.
        window->loadFileIOGUI->chooseFiles = [&](QWidget*, const QString& c, const QString&, const QString&, QString*,
                                                 QFileDialog::Options) {
            captions << c;
            return QStringList{chosen};
        };
        // With a directory that isn't there, the caption proves that the right chooser was
        // reached, while the list must keep just its own entry.
        const QString folder = QDir::tempPath() + QStringLiteral("/velmora-wiring-none");
        window->loadFileIOGUI->chooseDirectory = [&](QWidget*, const QString& c, const QString&, QFileDialog::Options) {
            captions << c;
            return folder; // does not exist: an empty list
        };

        // Menu entries are found as QAction. For a button name that lookup gives null, and the
        // button is clicked instead.
        if (auto* action = window->findChild<QAction*>(sender))
            action->trigger();
        else
            QTest::mouseClick(window->findChild<QPushButton*>(sender), Qt::LeftButton);

        // Comparing the whole list also catches a dialog opened twice, or one opened by a Clear or
        // Close entry.
        QCOMPARE(captions, caption.isEmpty() ? QStringList() : QStringList{caption});
        for (const QString& name : lists) {
            const QStringList files = window->findChild<ListWidgetDragDrop*>(name)->getFileNames();
            QStringList expected{QStringLiteral("/corpus/") + name + QStringLiteral(".txt")};
            // Only the row's own list may change. For actionOpen_TarFile the target list becomes
            // /chosen/new.txt followed by /corpus/listWidgetTarCorpus.txt, so the new file comes
            // first; for actionClose_TarFiles it becomes empty. A directory row matches neither
            // case and expects the starting entry alone.
            if (name == list && caption.isEmpty())
                expected.clear();
            else if (name == list && caption.endsWith(QLatin1String("file(s)")))
                expected = QStringList{chosen, expected.first()};
            QCOMPARE(files, expected);
        }
    }

    // Only on Darwin does the processor matter: arm64 and aarch64, in upper or lower case, give
    // macos_silicon, and the Intel names give macos_intel. Windows and Linux keep their one name
    // even on arm64.
    void buildPlatform_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("platform");
        QTest::newRow("mac arm64") << "Darwin"
                                   << "arm64"
                                   << "macos_silicon";
        QTest::newRow("mac ARM64") << "Darwin"
                                   << "ARM64"
                                   << "macos_silicon";
        QTest::newRow("mac aarch64") << "Darwin"
                                     << "AArch64"
                                     << "macos_silicon";
        QTest::newRow("mac x86_64") << "Darwin"
                                    << "x86_64"
                                    << "macos_intel";
        QTest::newRow("mac i386") << "Darwin"
                                  << "i386"
                                  << "macos_intel";
        QTest::newRow("windows on arm") << "Windows"
                                        << "arm64"
                                        << "windows";
        QTest::newRow("linux on arm") << "Linux"
                                      << "arm64"
                                      << "linux";
        // A system outside the three known ones gives an empty string, which callers have to
        // expect.
        QTest::newRow("other system") << "FreeBSD"
                                      << "x86_64"
                                      << "";
    }

    void buildPlatform()
    {
        QFETCH(QString, system);
        QFETCH(QString, processor);
        QFETCH(QString, platform);
        QCOMPARE(MainWindow::buildPlatform(system, processor), platform);
    }

    void quitClosesTheWindow()
    {
        // A second window is closed here, so the shared one stays open until cleanupTestCase.
        MainWindow other;
        other.show();
        // The window has to be on screen first. One that was never shown is not visible either,
        // and the last check would pass without the action doing anything.
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.ui->actionQuit->trigger();
        QVERIFY(!other.isVisible());
    }
};

QTEST_MAIN(TestMainWindowShell)
#include "tst_mainwindow_shell.moc"
