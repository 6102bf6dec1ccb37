// Export Results, Open Results and Copy Command Line of the main window.
#include "RunFixtures.h"
#include "XlsxReader.h"
#include "app/ExportDialog.h"
#include "app/MainWindow.h"
#include "app/ResultsMenu.h"
#include "app/RunSummaryArea.h"
#include "config/Global.h"
#include "engine/results/RunRecord.h"
#include "export/Export.h"
#include "support/JsonSchema.h"
#include "support/ModalDialogs.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using velmora::ExportFormat;

namespace {

using velmora::test::readAll;
using velmora::test::write;

// Bare names, because the tests join them to different folders: the window's log folder, the
// folder the shell command runs in, and the log folder of a second window. They have to match the
// names that window() appends to its folder.
const QStringList kLogs = {"logger_keywords.txt", "logger_file_keywords.txt", "logger_stats.txt"};

// Every cell of a table as shown: its value with the value's type, and a
// file cell's path; "-" where a row has no cell.
QStringList snapshot(const QTableWidget* table)
{
    // Rows are read in the order shown, so two tables that hold the same cells sorted differently
    // give different snapshots. The first entry is the header line, which makes renamed or moved
    // columns count too.
    QStringList rows;
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
    rows << headers.join('|');
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            // A missing item and an empty one stay distinct: the first gives "-", while an item
            // holding an empty string gives "QString::".
            if (!item) {
                cells << "-";
                continue;
            }
            const QVariant v = item->data(Qt::DisplayRole);
            // The type name keeps an int 3 ("int:3:") apart from a double 3 ("double:3:"), which
            // would look alike on screen. Doubles get 17 significant digits, enough to tell any
            // two different values apart. A file cell ends in its path, so two files of the same
            // name in different folders differ as well.
            cells << QStringLiteral("%1:%2:%3")
                         .arg(QString::fromLatin1(v.typeName()),
                              v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString(),
                              item->data(Qt::DecorationRole).toString());
        }
        rows << cells.join('|');
    }
    return rows;
}

QStringList snapshot(const MainWindow& w)
{
    // The "##" entries mark where one table ends, so a row that moved from the end of one table to
    // the start of the next cannot go unnoticed.
    return snapshot(w.ui->tableWidgetResults) + QStringList{"##"} + snapshot(w.ui->tableWidgetFileKeywords) +
           QStringList{"##"} + snapshot(w.ui->tableWidgetKeywords);
}

} // namespace

// Drives a real MainWindow through runs, exports and re-opened results. Each test, and each data
// row of a test, gets a new window in w and a new folder in logs, made in init() and given up in
// cleanup(). Tests fill the lists through w->ui, run to the end with run() or fixtureRun(), and
// then compare tables, files and message boxes. The folder has to outlive the window that writes
// to it, so w is reset while logs still holds its folder.
class TestExportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;
    std::unique_ptr<QTemporaryDir> logs;

    // Builds a window whose three logs go to logFolder, which is created if need be. The paths are
    // set before the window is handed out, so they are in place before a caller can start a run.
    std::unique_ptr<MainWindow> window(const QString& logFolder)
    {
        auto m = std::make_unique<MainWindow>();
        QDir().mkpath(logFolder);
        m->loggerKeywordsFile = logFolder + "/logger_keywords.txt";
        m->loggerFileKeywordsFile = logFolder + "/logger_file_keywords.txt";
        m->loggerStatsFile = logFolder + "/logger_stats.txt";
        return m;
    }
    // Starts a run and waits for its end, which shows as workThread becoming null. The wait goes
    // through QTest::qWait so that the event loop keeps turning and signals from the worker reach
    // the window. The result is false after 30 seconds without an end, or when the run left no
    // record.
    static bool run(MainWindow& m)
    {
        m.startProcessing();
        QElapsedTimer clock;
        clock.start();
        while (m.workThread && clock.elapsed() < 30000)
            QTest::qWait(10);
        return !m.workThread && m.runRecord;
    }
    // A run of the shared fixture, reference mode.
    bool fixtureRun()
    {
        // The result is returned rather than checked here: a QVERIFY in a helper would leave only
        // the helper, and the test would carry on without a run. Callers therefore wrap the call
        // in QVERIFY.
        w->ui->listWidgetTarCorpus->addFiles(targets());
        w->ui->listWidgetRefCorpus->addFiles(references());
        w->ui->comboBoxKeynessThreshold->setCurrentText(QStringLiteral("0.05"));
        return run(*w);
    }

private slots:
    // The flag is static, so setting it once, before init() makes the first window, covers every
    // window of this class.
    void initTestCase() { Updates::checkOnStartup = false; }
    void init()
    {
        // The folder comes first because window() needs its path. Qt Test calls init() before each
        // data row too, so no row finds the logs of the row before it.
        logs = std::make_unique<QTemporaryDir>();
        w = window(logs->path());
    }
    void cleanup()
    {
        // A test that failed or timed out can leave its worker running. It is told to stop and
        // then waited for, since destroying the window under a live thread could crash the tests
        // that follow.
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        w.reset();
    }

    void menuBeforeAndAfterARun()
    {
        // Opening saved results needs no run, so that entry is enabled from the start. The other
        // two act on a run, and before one exists copyCommandLine() gives an empty string.
        ResultsMenu& menu = *w->resultsMenu;
        QVERIFY(menu.action(ResultsMenu::OpenResults)->isEnabled());
        QVERIFY(!menu.action(ResultsMenu::ExportResults)->isEnabled());
        QVERIFY(!menu.action(ResultsMenu::CopyCommandLine)->isEnabled());
        QVERIFY(w->copyCommandLine().isEmpty());
        QVERIFY(fixtureRun());
        QVERIFY(menu.action(ResultsMenu::ExportResults)->isEnabled());
        QVERIFY(menu.action(ResultsMenu::CopyCommandLine)->isEnabled());
    }

    void copyCommandLineRepeatsTheRun_data()
    {
        // mode is the index of the tab selected before the run, so 0 and 1 pick reference and
        // keyword-list mode.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("listFormat");
        QTest::addColumn<int>("extraFiles"); // long lists go into list files
        QTest::newRow("reference mode, every option changed") << 0 << false << 0;
        QTest::newRow("frequency lists") << 0 << true << 0;
        QTest::newRow("keyword-list mode") << 1 << false << 0;
        QTest::newRow("lists past 8,000 characters") << 0 << false << 120;
    }
    // The command on the clipboard, run by a shell in another folder, writes
    // the window's three logs byte for byte.
    void copyCommandLineRepeatsTheRun()
    {
        QFETCH(int, mode);
        QFETCH(bool, listFormat);
        QFETCH(int, extraFiles);
        QTemporaryDir dir;
        // The folder name holds what a shell treats specially: spaces, both kinds of quote, a
        // variable and backticks. Were it only put in double quotes, $HOME would be expanded and
        // `x` run as a command, and the files would not be found.
        const QString corpus = dir.filePath("it's a \"corpus\" $HOME `x`");
        QVERIFY(QDir().mkpath(corpus + "/ref"));
        QStringList tar, ref, kw;
        // The path joins the list only after its file is written. A QVERIFY that fails in here
        // marks the test as failed but leaves just this lambda.
        auto add = [&](QStringList& list, const QString& path, const QByteArray& text) {
            QVERIFY(write(path, text));
            list << path;
        };
        // The lists spell one word "Cat" in the targets and "cat" in the reference, so the
        // ignore-case setting, switched on further down for this row alone, has a bearing on the
        // result.
        if (listFormat) {
            add(tar, corpus + "/t one.txt", "1\t5\tCat\n2\t3\tdog\n3\t1\tbird\n");
            add(tar, corpus + "/t two.txt", "1\t4\tfish\n2\t2\tCat\n");
            add(ref, corpus + "/ref/r.txt", "1\t9\tthe\n2\t1\tcat\n3\t2\tfish\n");
        } else {
            // The fixture texts are copied instead of used where they are, which gives their paths
            // the spaces and special characters that the command has to quote.
            for (const QString& t : targets())
                add(tar, corpus + "/t " + QFileInfo(t).fileName(), readAll(t));
            for (const QString& r : references())
                add(ref, corpus + "/ref/" + QFileInfo(r).fileName(), readAll(r));
            add(kw, corpus + "/k 'animals'.txt", readAll(keywordFiles().first()));
            // Each of these paths is at least 73 characters long: 26 for the corpus folder's name
            // with its slash, and 47 or more for the file. 120 of them make at least 8,760
            // characters, past the 8,000 limit even before the temporary folder's own path is
            // counted.
            for (int i = 0; i < extraFiles; ++i)
                add(tar, corpus + QStringLiteral("/a long file name for a long command line %1.txt").arg(i),
                    "Cat dog whale sea ship the the a");
        }
        MainWindowUI& u = *w->ui;
        u.listWidgetTarCorpus->addFiles(tar);
        u.listWidgetRefCorpus->addFiles(ref);
        u.listWidgetKeywordCorpus->addFiles(kw);
        u.tabWidget->setCurrentIndex(mode);
        u.radioButtonTarCorpusList->setChecked(listFormat);
        u.radioButtonRefCorpusList->setChecked(listFormat);
        u.comboBoxKeynessMeasure->setCurrentIndex(1);
        u.comboBoxKeynessThreshold->setCurrentText(listFormat ? QStringLiteral("0.0") : QStringLiteral("0.05"));
        u.comboBoxEffectMeasure->setCurrentText(QStringLiteral("Log Ratio"));
        u.spinBoxEffectCutOff->setValue(6);
        u.spinBoxNormValue->setValue(100);
        u.checkBoxIgnoreCase->setChecked(listFormat); // case-sensitive but for the lists
        u.checkBoxTarFilesSep->setChecked(!listFormat && mode == 0);
        u.plainTextEditTokenDefinition->setPlainText(QStringLiteral("[\\p{L}']+"));
        u.tableWidgetKeywords->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        QVERIFY(run(*w));
        // A run without keywords would leave little in the logs to tell a right command from a
        // wrong one.
        QVERIFY(!w->runRecord->keywords.empty());

        const QString command = w->copyCommandLine();
        QCOMPARE(QApplication::clipboard()->text(), command);
        // The option for list files appears exactly in the row with extra files; short lists stay
        // on the command line itself. The length limit below holds for all rows, the long one
        // included.
        QCOMPARE(command.contains("--target-from"), extraFiles > 0);
        QVERIFY(command.size() <= 8000);

        // The shell starts in this folder and the logs are looked for here, apart from the
        // window's own. Input paths written relative to the test's folder would not resolve from
        // it.
        const QString cliFolder = dir.filePath("cli out");
        QVERIFY(QDir().mkpath(cliFolder));
        QProcess sh;
        sh.setWorkingDirectory(cliFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folder of the built program goes in front of PATH, so a command that gives the
        // program's name without a path finds this build before an installed one.
        env.insert("PATH", QFileInfo(QStringLiteral(VELMORA_CLI_PATH)).absolutePath() + ":" + env.value("PATH"));
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        // The exit code means something only once the process has finished; a shell that never
        // started, or still runs after a minute, fails here first.
        QVERIFY(sh.waitForFinished(60000));
        QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
        for (const QString& log : kLogs) {
            const QByteArray windowLog = readAll(logs->filePath(log));
            // Two empty logs would be equal as well, so the window's log must have at least two
            // lines before the comparison counts.
            QVERIFY(windowLog.count('\n') >= 2);
            QCOMPARE(readAll(cliFolder + "/" + log), windowLog);
        }
    }

    // JSON out, opened into the tables of another window, out again: unchanged.
    void openResultsRoundTrip()
    {
        QVERIFY(fixtureRun());
        w->showRankingDetails(); // the recount gives Ranking Details to the export
        // The recount ends some time after showRankingDetails() returns. Exporting before
        // runRecount is set would write a file without the "rankingDetails" part checked below.
        QVERIFY(QTest::qWaitFor([&] { return w->runRecount != nullptr; }, 20000));
        QTemporaryDir dir;
        const QString first = dir.filePath("run one.json");
        QVERIFY(w->exportResultsTo(ExportFormat::Json, first));
        QVERIFY(readAll(first).contains("\"rankingDetails\""));
        VELMORA_VERIFY_SCHEMA("results.schema.json", readAll(first));

        // A log folder of its own for the second window: whatever turns up in it can only come
        // from opening or exporting, as no run is started there.
        QTemporaryDir otherLogs;
        auto other = window(otherLogs.path());
        QVERIFY(other->openResults(first));
        QCOMPARE(snapshot(*other), snapshot(*w));
        QVERIFY(other->runSummary->text().contains(QStringLiteral("Results from run one.json")));
        // The start time is shown with a space where the record has a "T" between day and time, so
        // the same replacement is made before looking for it.
        QVERIFY(other->runSummary->text().contains(QString::fromStdString(w->runRecord->started).replace('T', ' ')));
        QVERIFY(other->resultsMenu->action(ResultsMenu::ExportResults)->isEnabled());
        // Sorting by another ranking column orders the file-keywords table too.
        other->ui->tableWidgetResults->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        // Both windows must get the same sort before they are compared, because a snapshot depends
        // on the order of rows.
        w->ui->tableWidgetResults->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        QCOMPARE(snapshot(*other), snapshot(*w));

        const QString second = dir.filePath("run two.json");
        QVERIFY(other->exportResultsTo(ExportFormat::Json, second));
        // The first file was written before the tables were sorted again and the second one after,
        // so equal bytes also mean that the export does not follow the current sort.
        QCOMPARE(readAll(second), readAll(first));
        // No file of the opened run was written to.
        for (const QString& log : kLogs)
            QVERIFY(!QFile::exists(otherLogs.filePath(log)));
    }

    void damagedResultsLeaveTheTables_data()
    {
        // The rows fail at successive depths: text that does not parse, valid JSON without the
        // format mark, and a proper export with one value of the wrong type. reason is the part of
        // the message that tells them apart.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut short") << QByteArray("{\"format\": \"velmora-results\", \"formatVersion\": 1, \"ranki")
                                   << "not JSON";
        QTest::newRow("another program's JSON") << QByteArray("{\"ranking\": []}") << "\"format\"";
        // The empty text is a signal to the test, which then makes a real export and damages that.
        QTest::newRow("a row of the wrong kind") << QByteArray() << "ranking row 1";
    }
    void damagedResultsLeaveTheTables()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QVERIFY(fixtureRun());
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.json");
        if (text.isEmpty()) {
            QVERIFY(w->exportResultsTo(ExportFormat::Json, path));
            text = readAll(path);
            // The search finds the first "KeyTypes", which belongs to the first ranking row; hence
            // the "ranking row 1" expected in the message. A result of -1 would mean the key is
            // absent.
            const qsizetype at = text.indexOf("\"KeyTypes\":");
            QVERIFY(at > 0);
            // The key with its quotes and colon is 11 characters long, so at + 11 is where the
            // value begins. One quote goes there and the next before the comma that follows:
            // "KeyTypes":5, turns into "KeyTypes":"5", which is still valid JSON but has a string
            // for a number.
            text.insert(at + 11, "\"");
            text.insert(text.indexOf(',', at), "\"");
        }
        QVERIFY(write(path, text));
        const QStringList before = snapshot(*w);
        // Kept to check identity: after the failed opening the window must hold this very record,
        // not an equal one built anew.
        const auto record = w->runRecord;
        const QString summary = w->runSummary->text();

        // Has to exist before openResults(), since a modal message box would otherwise hold up the
        // call with nobody to answer it.
        velmora::test::ModalDialogs dialogs;
        QVERIFY(!w->openResults(path));
        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Velmora Error"));
        // The message has to say what is wrong with the file, the specific reason, and which file
        // it was.
        QVERIFY2(dialogs.boxes[0].text.contains("is not a Velmora results export") &&
                     dialogs.boxes[0].text.contains(reason) && dialogs.boxes[0].text.contains(path),
                 qPrintable(dialogs.boxes[0].text));
        QCOMPARE(snapshot(*w), before);
        QCOMPARE(w->runRecord, record);
        QCOMPARE(w->runSummary->text(), summary);
    }

    // The workbook read back equals the tables cell for cell, numbers as numbers.
    void xlsxEqualsTheTables()
    {
        QVERIFY(fixtureRun());
        QTemporaryDir dir;
        const QString path = dir.filePath("results.xlsx");
        QVERIFY(w->exportResultsTo(ExportFormat::Xlsx, path));
        QString error;
        const QJsonArray sheets = velmora::test::readXlsx(path, &error).array();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets[0]["name"].toString(), QStringLiteral("Ranking"));
        QCOMPARE(sheets[1]["name"].toString(), QStringLiteral("File Keywords"));
        QCOMPARE(sheets[2]["name"].toString(), QStringLiteral("Keywords"));
        // Taken from the end and not by number, so the test holds whether or not other sheets
        // stand between Keywords and Settings.
        QCOMPARE(sheets.last()["name"].toString(), QStringLiteral("Settings"));

        // A sheet's rows by their key column (the path, or the keyword).
        auto rowsBy = [&](int sheet, int key) {
            // Each key has a list because a path occurs once for every keyword of its file in the
            // File Keywords sheet. The rows keep their sheet order within a list. Counting starts
            // at 1 to pass over the header row.
            QHash<QString, QList<QJsonArray>> out;
            const QJsonArray rows = sheets[sheet]["rows"].toArray();
            for (qsizetype r = 1; r < rows.size(); ++r)
                out[rows[r][key][1].toString()].append(rows[r].toArray());
            return out;
        };
        // A table cell against a sheet cell: same value, a number as a number.
        auto same = [](const QTableWidgetItem* item, const QJsonArray& cell) {
            // A sheet cell is a pair: its kind, then its value as text.
            const QVariant v = item->data(Qt::DisplayRole);
            const QString kind = cell[0].toString();
            if (v.typeId() == QMetaType::QString)
                return kind == "str" && cell[1].toString() == v.toString();
            // A whole double may come back as "int", for example 2.0 as 2, so both kinds are
            // accepted. The comparison uses 15 significant digits, which lets the last bits
            // differ: 0.30000000000000004 and 0.3 count as the same.
            if (v.typeId() == QMetaType::Double)
                return (kind == "float" || kind == "int") && QString::number(cell[1].toString().toDouble(), 'g', 15) ==
                                                                 QString::number(v.toDouble(), 'g', 15);
            return kind == "int" && cell[1].toString() == v.toString();
        };

        const QTableWidget* ranking = w->ui->tableWidgetResults;
        const auto rankingRows = rowsBy(0, 1);
        // The hash has one entry per distinct path, so this fails if a file is missing from the
        // sheet or two rows share a path.
        QCOMPARE(rankingRows.size(), ranking->rowCount());
        for (int r = 0; r < ranking->rowCount(); ++r) {
            const QString p = ranking->item(r, 0)->data(Qt::DecorationRole).toString();
            QCOMPARE(rankingRows[p].size(), 1);
            const QJsonArray row = rankingRows[p].first();
            QVERIFY(same(ranking->item(r, 0), row[0].toArray()));
            // The sheet has the path as an extra column after the file name, which shifts the
            // others by one: table column 1 is sheet column 2, and column 6 is column 7.
            for (int c = 1; c < 7; ++c)
                QVERIFY2(same(ranking->item(r, c), row[c + 1].toArray()), qPrintable(QString("%1 %2").arg(p).arg(c)));
        }

        const QTableWidget* keywords = w->ui->tableWidgetKeywords;
        const auto keywordRows = rowsBy(2, 0);
        QCOMPARE(keywordRows.size(), keywords->rowCount());
        for (int r = 0; r < keywords->rowCount(); ++r) {
            // This sheet has the table's columns in the same places, so no shift is needed here.
            const QJsonArray row = keywordRows[keywords->item(r, 0)->text()].first();
            for (int c = 0; c < 4; ++c)
                QVERIFY(same(keywords->item(r, c), row[c].toArray()));
        }

        // The two layouts differ: the table has one row per file with its keywords side by side
        // from column 2 on, while the sheet has one row per keyword. Both are turned into a plain
        // list of keywords for each file and then compared in order.
        const QTableWidget* fileKeywords = w->ui->tableWidgetFileKeywords;
        const auto longRows = rowsBy(1, 1);
        for (int r = 0; r < fileKeywords->rowCount(); ++r) {
            const QString p = fileKeywords->item(r, 0)->data(Qt::DecorationRole).toString();
            QStringList shown, exported;
            for (int c = 2; c < fileKeywords->columnCount(); ++c)
                if (const QTableWidgetItem* item = fileKeywords->item(r, c))
                    shown << item->text();
            // A path that the sheet lacks gives an empty list, so a file with keywords in the
            // table then fails at the comparison below.
            for (const QJsonArray& row : longRows[p]) {
                QCOMPARE(row[0][1].toString(), fileKeywords->item(r, 0)->text());
                if (row[2][0].toString() == "int") {
                    // The number in the sheet counts a file's keywords from 1. It is checked
                    // before the keyword is added, so for the third one exported holds two entries
                    // and the cell must say 3. Rows without a whole number here are not counted as
                    // keywords.
                    QCOMPARE(row[2][1].toString().toInt(), exported.size() + 1);
                    exported << row[3][1].toString();
                }
            }
            QCOMPARE(exported, shown);
        }
    }

    // The dialog: the form chosen, the file name follows it, the files written.
    void exportDialog()
    {
        QVERIFY(fixtureRun());
        QTemporaryDir dir;
        velmora::test::ModalDialogs dialogs;
        QStringList notes;
        // Registered before exportResults() because that call returns only after the dialog has
        // closed. The path is noted inside, while the dialog is open, and compared afterwards,
        // where a failed check can end the test.
        dialogs.on<ExportDialog>([&](ExportDialog* d) {
            d->setPath(dir.filePath("study.xlsx"));
            d->setFormat(ExportFormat::Csv);
            notes << d->path();
            d->accept();
        });
        w->exportResults();
        QCOMPARE(notes, QStringList{dir.filePath("study.csv")});
        // CSV has no sheets, so each table becomes its own file, with the table's name put between
        // the chosen name and the extension.
        for (const char* t : {"ranking", "file-keywords", "keywords", "settings"})
            QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("study-%1.csv").arg(t))), t);
        QVERIFY(!QFile::exists(dir.filePath("study.xlsx")));
        QVERIFY(dialogs.boxes.isEmpty());

        // An extension of another export format is replaced, whatever its case; one that is not an
        // export format, such as ".tar", counts as part of the name and stays.
        QCOMPARE(ExportDialog::withExtension("/a/b.json", ExportFormat::Xlsx), QStringLiteral("/a/b.xlsx"));
        QCOMPARE(ExportDialog::withExtension("/a/b.tar", ExportFormat::Json), QStringLiteral("/a/b.tar.json"));
        QCOMPARE(ExportDialog::withExtension("/a/b.CSV", ExportFormat::Json), QStringLiteral("/a/b.json"));
    }

    void exportFailureIsReported()
    {
        QVERIFY(fixtureRun());
        QTemporaryDir dir;
        velmora::test::ModalDialogs dialogs;
        // The folder does not exist and is not created for the user, so the write fails. The
        // failure must show twice: in the return value and in exactly one message box.
        QVERIFY(!w->exportResultsTo(ExportFormat::Json, dir.filePath("no such folder/out.json")));
        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Velmora Error"));
        QVERIFY(dialogs.boxes[0].text.startsWith("The results could not be exported"));
        QVERIFY2(dialogs.boxes[0].text.contains(dir.filePath("no such folder/out.json") + ": "),
                 qPrintable(dialogs.boxes[0].text));
    }

    void exportDialogAsksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }
    // Files that exist are named, each, before they are replaced; "No" keeps
    // them and the dialog open. The CSV check box is there for CSV only.
    void exportDialogAsksBeforeReplacing()
    {
        QFETCH(bool, replace);
        QVERIFY(fixtureRun());
        QTemporaryDir dir;
        // Only two of the files to be written exist beforehand. study-keywords.csv is left out on
        // purpose as the counter-check: the question must not name it, and it may appear only
        // after "Yes".
        const QStringList existing = {dir.filePath("study-ranking.csv"), dir.filePath("study-settings.csv")};
        for (const QString& f : existing)
            QVERIFY(write(f, "previous"));
        velmora::test::ModalDialogs dialogs;
        QStringList questions;
        bool shown = false, rejected = false;
        bool csvBoxForXlsx = true, csvBoxForCsv = false;
        dialogs.on<QMessageBox>([&](QMessageBox* box) {
            questions << box->text();
            box->done(replace ? QMessageBox::Yes : QMessageBox::No);
        });
        // Called repeatedly while the dialog is open, so shown limits the setup to the first call.
        // Later calls do nothing until a question has been answered; finding the dialog still
        // there after that means "No" left it open, and it is closed by hand. After "Yes" it has
        // gone and rejected stays false.
        dialogs.on<ExportDialog>([&](ExportDialog* d) {
            if (!shown) {
                shown = true;
                d->setFormat(ExportFormat::Xlsx);
                csvBoxForXlsx = d->csvVerbatimBox()->isEnabled();
                d->setPath(dir.filePath("study.csv"));
                d->setFormat(ExportFormat::Csv);
                csvBoxForCsv = d->csvVerbatimBox()->isEnabled();
                // Queued: the question it asks is answered by the same poll.
                QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
            } else if (!questions.isEmpty()) {
                rejected = true; // still open after "No"
                d->reject();
            }
        });
        w->exportResults();
        QVERIFY(!csvBoxForXlsx);
        QVERIFY(csvBoxForCsv);
        // One question covers both files; asking for each in turn would give two.
        QCOMPARE(questions.size(), 1);
        for (const QString& f : existing)
            QVERIFY2(questions[0].contains(QDir::toNativeSeparators(f)), qPrintable(questions[0]));
        QVERIFY2(!questions[0].contains("study-keywords.csv"), qPrintable(questions[0]));
        QCOMPARE(rejected, !replace);
        // Checked for each file, so neither a partial replacement after "Yes" nor a single lost
        // file after "No" can pass.
        for (const QString& f : existing)
            QCOMPARE(readAll(f) == "previous", !replace);
        QCOMPARE(QFile::exists(dir.filePath("study-keywords.csv")), replace);
    }
};

// Supplies main() with a QApplication, which the windows and the clipboard need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestExportWindow)
#include "tst_export.moc"
