/*
 * Builds the main window, connects its menus and buttons to their slots, and stops a run that is
 * still going when the window is destroyed. The order of construction matters: the widgets come
 * first because the later steps reach them through ui, and the tables are configured before the
 * signals are connected. The rest places the window on the screen and fills the About box, whose
 * build number is chosen by operating system and processor.
 */
#include "app/MainWindow.h"

#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"
#include "widgets/FileIOGUI.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<MainWindowUI>())
{
    // Has to come first: the menus, tables, splitter and lists used below are reached through ui.
    ui->setup(this);
    resultsMenu = new ResultsMenu(ui->menubar, ui->menuHelp->menuAction(), this);

    loadFileIOGUI =
        std::make_unique<FileIOGUI>(QStringList{QStringLiteral(".valid_documents"), QStringLiteral(".txt")});

    // Resources first, then the writable paths (which create folders).
    helpFile = getBaseNames.get_resource_path(QStringLiteral("help/help.md"));
    licenseFile = getBaseNames.get_resource_path(QStringLiteral("help/license.md"));
    versionHistoryFile = getBaseNames.get_resource_path(QStringLiteral("help/version_history.md"));
    updateCacheDir = getBaseNames.get_writable_path(QStringLiteral("cache"));
    loggerKeywordsFile = getBaseNames.get_writable_path(QStringLiteral("logger_keywords.txt"));
    loggerFileKeywordsFile = getBaseNames.get_writable_path(QStringLiteral("logger_file_keywords.txt"));
    loggerStatsFile = getBaseNames.get_writable_path(QStringLiteral("logger_stats.txt"));

    // The default pattern matches a run of letters of any script, so digits and apostrophes end a
    // token: "don't stop2" gives "don", "t" and "stop". The same string is put into the field the
    // user can edit.
    tokenDefinition = QStringLiteral("[\\p{L}]+");
    ui->plainTextEditTokenDefinition->insertPlainText(tokenDefinition);

    ui->progressBar->setValue(0);

    // Comes ahead of connectActions(), which leaves out the sorting connections if rankHeader is
    // still null.
    configureTables();
    resultsViews = new ResultsViews(*this);

    // Extra room goes to the second pane; the first keeps its size when the window grows.
    ui->splitterMain->setStretchFactor(0, 0);
    ui->splitterMain->setStretchFactor(1, 1);

    connectActions();
    setupResults();

    resize(1344, 756);
    // After resize(), because the position is worked out from the window's size.
    center();

    for (ListWidgetDragDrop* list : {ui->listWidgetTarCorpus, ui->listWidgetRefCorpus, ui->listWidgetKeywordCorpus})
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The delay lets the constructor return and the event loop start before the check begins. With
    // the window as context object, the call is dropped if the window is gone by then.
    if (Updates::checkOnStartup)
        QTimer::singleShot(1000, this, &MainWindow::checkForUpdatesOnStartup);
}

MainWindow::~MainWindow()
{
    // closeEvent normally stops a run; a window destroyed without closing
    // must not leave its worker running.
    if (workThread && workThread->isRunning()) {
        // The stop request has to come before wait(), which blocks until the worker returns;
        // without it, destruction would last as long as the rest of the analysis.
        workThread->mystop();
        workThread->wait();
    }
}

// This and the next two setters only store text. helpAbout() reads it whenever the box is opened,
// so a later call shows the next time.
void MainWindow::setCopyright(const QString& year)
{
    copyrightYear = year;
}
void MainWindow::setReleaseDate(const QString& date)
{
    releaseDate = date;
}
void MainWindow::setInitialDescription(const QString& text)
{
    description = text;
}

void MainWindow::connectActions()
{
    const QString target = QStringLiteral("Target");
    const QString reference = QStringLiteral("Reference");
    const QString keywords = QStringLiteral("Keywords");
    // Each of these three makes a slot for one corpus label, so a menu action and its matching
    // button run the same code. The label is captured by value because the strings above are
    // locals, gone when this function returns. The slots take no argument, so the checked state
    // sent with the signal is dropped.
    auto openFilesFor = [this](const QString& label) { return [this, label] { openFiles(label); }; };
    auto openDirFor = [this](const QString& label) { return [this, label] { openDir(label); }; };
    auto closeFilesFor = [this](const QString& label) { return [this, label] { closeFiles(label); }; };

    connect(ui->actionOpen_TarFile, &QAction::triggered, this, openFilesFor(target));
    connect(ui->actionOpen_TarDir, &QAction::triggered, this, openDirFor(target));
    connect(ui->actionOpen_RefFile, &QAction::triggered, this, openFilesFor(reference));
    connect(ui->actionOpen_RefDir, &QAction::triggered, this, openDirFor(reference));
    connect(ui->actionOpen_KeywordsFile, &QAction::triggered, this, openFilesFor(keywords));
    connect(ui->actionOpen_KeywordsDir, &QAction::triggered, this, openDirFor(keywords));
    connect(ui->actionClose_TarFiles, &QAction::triggered, this, closeFilesFor(target));
    connect(ui->actionClose_RefFiles, &QAction::triggered, this, closeFilesFor(reference));
    connect(ui->actionClose_Keyword_List, &QAction::triggered, this, closeFilesFor(keywords));
    // Closing the window, rather than quitting the application directly, takes the request through
    // closeEvent, which deals with a run in progress.
    connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionView_Help, &QAction::triggered, this, &MainWindow::helpHelp);
    connect(ui->actionView_License, &QAction::triggered, this, &MainWindow::helpLicense);
    connect(ui->actionView_Version_History, &QAction::triggered, this, &MainWindow::helpVersionHistory);
    connect(ui->actionCheck_For_Updates, &QAction::triggered, this, &MainWindow::helpCheckForUpdates);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::helpAbout);

    connect(ui->pushButtonAddTarCorpusFile, &QPushButton::clicked, this, openFilesFor(target));
    connect(ui->pushButtonAddTarCorpusDirectory, &QPushButton::clicked, this, openDirFor(target));
    connect(ui->pushButtonTarCorpusClear, &QPushButton::clicked, this, closeFilesFor(target));
    connect(ui->pushButtonAddRefCorpusFile, &QPushButton::clicked, this, openFilesFor(reference));
    connect(ui->pushButtonAddRefCorpusDirectory, &QPushButton::clicked, this, openDirFor(reference));
    connect(ui->pushButtonRefCorpusClear, &QPushButton::clicked, this, closeFilesFor(reference));
    connect(ui->pushButtonAddKeywordsFile, &QPushButton::clicked, this, openFilesFor(keywords));
    connect(ui->pushButtonAddKeywordsDir, &QPushButton::clicked, this, openDirFor(keywords));
    connect(ui->pushButtonKeywordsFileClear, &QPushButton::clicked, this, closeFilesFor(keywords));

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::toggleTreatAsKeywordList);
    // currentChanged reports changes only, so the tab shown at the start needs this one call by
    // hand.
    toggleTreatAsKeywordList();

    connect(ui->pushButtonStart, &QPushButton::clicked, this, &MainWindow::startProcessing);
    connect(ui->pushButtonStop, &QPushButton::clicked, this, &MainWindow::stopProcessing);

    if (rankHeader) {
        connect(rankHeader, &QHeaderView::sectionClicked, this, &MainWindow::customSort);
        // Covers an indicator that moves without a click, for instance when code sets it. Only the
        // column is passed on, not the sort order.
        connect(rankHeader, &QHeaderView::sortIndicatorChanged, this,
                [this](int section, Qt::SortOrder) { customSort(section); });
    }

    connect(ui->pushButtonResultsClear, &QPushButton::clicked, this, &MainWindow::clear_tables);
}

void MainWindow::center()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the window stays where it is.
    if (!screen)
        return;
    // The frame includes the title bar and borders, and the available area leaves out task bars
    // and docks. A frame of 1344 x 790 in an available area of 1920 x 1040 at the origin goes to
    // (288, 125). move() places the frame's corner too, so its top left is the right value to
    // pass.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// The system name is compared with its case, the processor name without. The processor counts on
// "Darwin" only: "arm64" gives "macos_silicon", while "x86_64" and any name without "arm" or
// "aarch", even an empty one, give "macos_intel".
QString MainWindow::buildPlatform(const QString& systemName, const QString& processorName)
{
    if (systemName == QLatin1String("Windows"))
        return QStringLiteral("windows");
    if (systemName == QLatin1String("Darwin")) {
        const QString cpu = processorName.toLower();
        if (cpu.contains(QLatin1String("arm")) || cpu.contains(QLatin1String("aarch")))
            return QStringLiteral("macos_silicon");
        return QStringLiteral("macos_intel");
    }
    if (systemName == QLatin1String("Linux"))
        return QStringLiteral("linux");
    return QString();
}

int MainWindow::get_platform_build_number() const
{
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    const QString system = QStringLiteral("Darwin");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("Linux");
#else
    // Qt reports these names in lower case, such as "freebsd". They match no branch of
    // buildPlatform(), so the result is the fallback of 1 at the end.
    const QString system = QSysInfo::kernelType();
#endif
    const QString platform = buildPlatform(system, QSysInfo::currentCpuArchitecture());
    if (platform == QLatin1String("windows"))
        return Version::APP_BUILD_WIN;
    if (platform == QLatin1String("macos_silicon"))
        return Version::APP_BUILD_MAC_SILICON;
    if (platform == QLatin1String("macos_intel"))
        return Version::APP_BUILD_MAC_INTEL;
    if (platform == QLatin1String("linux"))
        return Version::APP_BUILD_LINUX;
    return 1;
}

// The place numbers follow the order of the arguments, not of the text: the build number is the
// sixth argument but appears right after the version, and %7 stands beside %4. A new value goes at
// the end of the arguments, or the numbers after it shift. The text is shown as rich text, so tags
// in the description take effect.
void MainWindow::helpAbout()
{
    // One multi-argument arg() call, so a "%1" inside a value stays as it is.
    const QString text =
        QStringLiteral("<b>%1</b> version %2 (build %6)"
                       "<p>Released on %3</p>"
                       "<p>Copyright &copy; %4 %7. All rights reserved.</p>"
                       "<p>%5")
            .arg(QApplication::applicationName(), QApplication::applicationVersion(), releaseDate, copyrightYear,
                 description, QString::number(get_platform_build_number()), About::COMPANY_NAME);
    QMessageBox::about(this, QStringLiteral("About %1").arg(QApplication::applicationName()), text);
}
