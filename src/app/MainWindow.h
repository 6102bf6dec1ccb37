#pragma once

#include "paths/GetBaseNames.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QCloseEvent;
class QHeaderView;
class QProgressDialog;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class FileIOGUI;
class FrequencyListSaver;
class MainWindowUI;
class ResultsMenu;
class ResultsViews;
class UpdateChecker;
class WorkThread;
class RankingDetailsDialog;
class RecountThread;
class RunSummaryArea;
namespace velmora {
struct RunRecord;
struct RunRecount;
struct ResultSet;
enum class ExportFormat;
}

// The main window. Its methods live in several files, one per concern:
//   MainWindow.cpp         construction, wiring, centring, About box
//   MainWindowRun.cpp      Start/Stop, worker signals, closing during a run
//   MainWindowTables.cpp   the three result tables and the rank copy
//   MainWindowFiles.cpp    adding and clearing corpus files, the Help pages
//   MainWindowUpdates.cpp  update checks and their dialogs
//   MainWindowResults.cpp  the record of the last run and what the Results menu shows of it
//   MainWindowProject.cpp  saving and opening projects
//   MainWindowExport.cpp   Export Results, Open Results, Copy Command Line
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    std::unique_ptr<MainWindowUI> ui;

    // Identity shown in the About box.
    QString copyrightYear;
    QString releaseDate;
    QString description;

    std::unique_ptr<FileIOGUI> loadFileIOGUI;
    GetBaseNames getBaseNames;
    QString helpFile;
    QString licenseFile;
    QString versionHistoryFile;
    QString updateCacheDir;
    QString loggerKeywordsFile;
    QString loggerFileKeywordsFile;
    QString loggerStatsFile;
    QString tokenDefinition;

    // Run control.
    WorkThread* workThread = nullptr;
    qint64 numberOfFiles = 0;
    qint64 processedFiles = 0;

    // Result tables.
    QHash<QString, QTableWidgetItem*> resultsRankStore;
    QHeaderView* rankHeader = nullptr;

    // The "Project" and "Results" menus; their features add the entries.
    ResultsMenu* resultsMenu = nullptr;
    // What the last finished or stopped run reported; none before the first
    // run and after a failed one, whose tables and logs hold only part of it.
    std::shared_ptr<const velmora::RunRecord> runRecord;
    // The concordance of the last run; its run is given with setRun.
    ResultsViews* resultsViews = nullptr;
    // Rows from the running worker wait here for the next table update: the
    // tables take them in batches, so that a fast run costs a few updates a
    // second rather than one per row.
    struct PendingRows
    {
        QList<QVariantList> ranks;
        QList<QVariantList> fileKeywords;
        QList<QVariantList> keywords;
    };
    PendingRows pendingRows;
    QTimer* pendingTimer = nullptr;
    // The worker has finished; its finish waits until its rows are shown.
    bool finishWaiting = false;
    bool spareDropDue = false; // the finish's next turn drops the spare columns
    // The record's files read again (keyword counts per file, decoding
    // checks); none until that is done.
    std::shared_ptr<const velmora::RunRecount> runRecount;
    RecountThread* recountThread = nullptr;
    // The permanent area of the status bar: the run summary.
    RunSummaryArea* runSummary = nullptr;
    RankingDetailsDialog* rankingDetails = nullptr; // made when first shown
    int rarefactionSize = 0;                        // 0: the default
    const WorkThread* warnedWorker = nullptr;       // the run whose Start showed its warnings
    // "Save Frequency List..." of the Results menu.
    FrequencyListSaver* frequencyListSaver = nullptr;

    // Update checks: the newest checker only.
    UpdateChecker* update_checker = nullptr;

    void setCopyright(const QString& year);
    void setReleaseDate(const QString& date);
    void setInitialDescription(const QString& text);
    void center();
    void connectActions();
    int get_platform_build_number() const;
    // Which build constant applies: "windows", "macos_silicon", "macos_intel",
    // "linux", or empty for other systems. The system name is as the OS reports
    // it ("Windows", "Darwin", "Linux", ...).
    static QString buildPlatform(const QString& systemName, const QString& processorName);

public slots:
    void helpAbout();

    // Run control.
    void startProcessing();
    void stopProcessing();
    void toggleTreatAsKeywordList();
    void threadStarted();
    void threadFinished();
    void fileProcessed(const QString& path);
    void threadErrored(const QString& message);

    // Result tables.
    void showRanks(const QVariantList& payload);
    void showFileKeywords(const QVariantList& payload);
    void showKeywords(const QVariantList& payload);
    void customSort(int section);
    void clear_tables();
    // Adds a worker row to the pending rows of its table.
    void queueRanks(const QVariantList& payload);
    void queueFileKeywords(const QVariantList& payload);
    void queueKeywords(const QVariantList& payload);
    // Before a run's file rows: room for its widest one, made while the
    // file-keywords table is empty.
    void reserveKeyColumns(int keywords);
    // Moves pending rows into the tables, as many as fit into a short time
    // slice; the rest follow at once, after the events that waited meanwhile.
    void showPendingRows();

    // Corpus files and help pages.
    void openFiles(const QString& label);
    void openDir(const QString& label);
    void closeFiles(const QString& label);
    void helpHelp();
    void helpLicense();
    void helpVersionHistory();

    // Update checks.
    void helpCheckForUpdates();
    void checkForUpdatesOnStartup();

public:
    // The worker's record of its run, just before its finish.
    void runRecorded(std::shared_ptr<const velmora::RunRecord> record);
    // Run summary, Ranking Details, the token definition field's keys and
    // the ranking headers' tooltips; part of the construction.
    void setupResults();
    void updateRunSummary();
    void showKeywordOrder();
    void showStartWarnings();
    void showRankingDetails();
    void updateRankingDetails();
    void selectRankedFile(const QString& path);
    void stopRecount();

    // Projects: the dialogs, then the work (which tests call directly). Both
    // report problems in message boxes and return whether they succeeded.
    void setupProject();
    void saveProjectAs();
    void openProjectFile();
    bool saveProject(const QString& path);
    bool openProject(const QString& path);

    // Export Results, Open Results and Copy Command Line: the dialogs, then
    // the work. Results opened from a file: where from, and what it held.
    void setupExport();
    void exportResults();
    bool exportResultsTo(velmora::ExportFormat format, const QString& path, bool csvVerbatim = false);
    void openResultsFile();
    bool openResults(const QString& path);
    QString copyCommandLine(); // the command put on the clipboard; empty when none
    QString resultsSource;
    std::shared_ptr<const velmora::ResultSet> openedResults;

    void configureTables();
    void addResultRow(const QVariantList& payload, QTableWidget* table);
    void addFileKeywordRow(const QVariantList& payload, QTableWidget* table);
    void addKeywordRow(const QVariantList& payload, QTableWidget* table);
    void addResultRows(const QList<QVariantList>& payloads, QTableWidget* table);
    void addFileKeywordRows(const QList<QVariantList>& payloads, QTableWidget* table);
    void addKeywordRows(const QList<QVariantList>& payloads, QTableWidget* table);
    // The finish of a run: sorting on and columns fitted, for each table.
    void sortAndResizeTables();
    // The rest of threadFinished, once every row of the run is shown.
    void finishRun();
    // The spare "Key" columns a long run added, hidden at the table's end.
    bool hasSpareKeyColumns() const;
    // Drops them: the table as wide as its rows need.
    void dropSpareKeyColumns();

    bool _should_check_for_updates() const;
    void _perform_update_check(bool silent);
    void _handle_update_available(const QVariantMap& manifest, QProgressDialog* busy, bool silent);
    void _handle_no_update(const QString& version, QProgressDialog* busy, bool silent);
    void _handle_update_error(const QString& message, QProgressDialog* busy, bool silent);

protected:
    void closeEvent(QCloseEvent* event) override;
};
