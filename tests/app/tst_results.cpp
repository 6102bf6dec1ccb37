// What the window keeps of a run (its record) and shows beside the tables.
#include "RunFixtures.h"
#include "config/Global.h"
#include "app/MainWindow.h"
#include "app/RankingDetailsDialog.h"
#include "app/ResultsMenu.h"
#include "app/RunSummaryArea.h"
#include "project/ProjectFile.h"
#include "support/JsonSchema.h"
#include "engine/results/RunRecord.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The run's job holds its file names as UTF-8 std::string, so the lists are converted before they
// are compared.
std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Closes every modal message box as soon as it appears, keeping its texts.
class BoxCloser : public QObject
{
public:
    // One entry per box in the form title|text|informative text. A box without informative text
    // therefore ends in a bar.
    QStringList texts;
    // A modal box runs its own event loop and holds up the code that opened it. The timer still
    // fires inside that loop, so the box can be closed from here. The closer has to exist before
    // the call that may open a box.
    BoxCloser()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Other modal dialogs are left open; only message boxes are closed.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
                // Ends the box's loop with the answer OK, and the code that opened it goes on.
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }

private:
    // Stops with the object, so the scope of a BoxCloser limits which boxes it closes and whose
    // texts it keeps.
    QTimer m_timer;
};

// Files big enough that a run is still counting when the window sees its first file.
QStringList makeLargeCorpus(const QString& dir, int files)
{
    QByteArray text;
    const char* words[] = {"river", "stone", "light", "garden", "window", "market", "silver"};
    // Appends words until the text has at least 409600 bytes. Each file gets this same text.
    for (int i = 0; text.size() < 400 * 1024; ++i) {
        // The i / 5 shifts the pattern every five words: i = 4 gives 12 % 7 = 5, market, and i = 5
        // gives 16 % 7 = 2, light, where 15 % 7 would give stone.
        text += words[(i * 3 + i / 5) % 7];
        text += ' ';
    }
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        // The number is padded to three digits, part000.txt onwards, so that order by name and
        // order of creation agree for up to 1000 files.
        const QString path = QStringLiteral("%1/part%2.txt").arg(dir).arg(i, 3, 10, QLatin1Char('0'));
        QFile f(path);
        // An empty list reports the failure; the caller checks the size.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(text);
        paths.append(path);
    }
    return paths;
}

// Keyword list "cat dog"; a holds cat twice and dog once in 4 tokens, b cat
// once in 6, c nothing at all.
struct SmallCorpus
{
    // Deletes the files when the corpus goes out of scope, so a SmallCorpus has to live as long as
    // the runs and projects that read them.
    QTemporaryDir dir;
    QStringList targets, keywords;
    SmallCorpus()
    {
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            // The file is closed, and its text written out, when f goes out of scope here. Until
            // then another reader might find it empty.
            return f.fileName();
        };
        targets = {write("a.txt", "cat cat dog bird"), write("b.txt", "cat fish fish fish fish fish"),
                   write("c.txt", "")};
        keywords = {write("kw.txt", "cat dog")};
    }
};

// Reads the rows in their present order, so tests sort the table first. A missing item and an
// empty text both come out as an empty string; where the difference matters, tests ask for the
// item itself.
QStringList column(const QTableWidget* table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, c);
        out << (item ? item->data(Qt::DisplayRole).toString() : QString());
    }
    return out;
}

} // namespace

// Each test starts with a new window. The usual course is fill(), the choice of the tab for the
// mode, then run(), after which the window's runRecord and tables are read. Ranking Details and
// the full summary also need recounted() first. Cleanup stops a worker that a failed test left
// running.
class TestResults : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;

    // Adds to the lists and does not clear them, so a second call in one test would extend the
    // first.
    void fill(const QStringList& tar, const QStringList& ref, const QStringList& kw)
    {
        w->ui->listWidgetTarCorpus->addFiles(tar);
        w->ui->listWidgetRefCorpus->addFiles(ref);
        w->ui->listWidgetKeywordCorpus->addFiles(kw);
    }
    // Starts a run and waits up to 30 seconds for the worker to be gone. True says only that no
    // worker is left, not that the run succeeded: failedRunDropsTheRecord() expects true from a
    // run that fails.
    bool run()
    {
        w->startProcessing();
        QElapsedTimer clock;
        clock.start();
        // qWait() keeps the event loop going. A plain sleep would hold back the signals the worker
        // sends to the window, and the wait would end only by the time limit.
        while (w->workThread && clock.elapsed() < 30000)
            QTest::qWait(10);
        return !w->workThread;
    }
    QAction* details() { return w->resultsMenu->action(ResultsMenu::RankingDetails); }

    // The recount arrives separately from the run's end, so tests that need it wait here, for up
    // to 20 seconds, after run().
    bool recounted()
    {
        return QTest::qWaitFor([&] { return w->runRecount != nullptr; }, 20000);
    }

private slots:
    void init()
    {
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
    }
    // A failed check leaves a test at once, perhaps with the worker still counting. It is told to
    // stop and waited for before the window it reports to is destroyed.
    void cleanup()
    {
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        w.reset();
    }

    void recordOfAFinishedRun_data()
    {
        // The mode is the index of the tab, which the record must repeat as job.tabIndex.
        QTest::addColumn<int>("mode");
        QTest::newRow("reference mode") << 0;
        QTest::newRow("keyword-list mode") << 1;
    }
    void recordOfAFinishedRun()
    {
        QFETCH(int, mode);
        fill(targets(), references(), keywordFiles());
        w->ui->tabWidget->setCurrentIndex(mode);
        // The state before the run, so that the checks after it show a change.
        QVERIFY(!w->runRecord);
        QVERIFY(!details()->isEnabled());

        QVERIFY(run());
        QVERIFY(w->runRecord);
        const velmora::RunRecord& record = *w->runRecord;
        QVERIFY(!record.failed);
        QVERIFY(!record.stopped);
        QCOMPARE(record.job.tabIndex, mode);
        QCOMPARE(record.job.tarFilenames, utf8(targets()));
        // Record and tables are two views of the same results and must have the same number of
        // rows.
        QCOMPARE(int(record.ranking.size()), w->ui->tableWidgetResults->rowCount());
        QCOMPARE(int(record.keywords.size()), w->ui->tableWidgetKeywords->rowCount());
        // A run that was not stopped counted all its targets, in the order of the job.
        QCOMPARE(record.countedTargets(), record.job.tarFilenames);
        QVERIFY(details()->isEnabled());
    }

    // A failed run leaves no record: its tables and logs are only part of a run.
    void failedRunDropsTheRecord()
    {
        // A first good run leaves a record, so the failing run below has something to drop.
        fill(targets(), references(), {});
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(details()->isEnabled());

        QTemporaryDir dir;
        const QString gone = dir.path() + "/gone.txt";
        QVERIFY(QFile::copy(fixture("target/a.txt"), gone));
        w->ui->listWidgetTarCorpus->addFiles({gone});
        // Removed only after it was added: the list accepted an existing file, and the trouble
        // first shows during the run.
        QVERIFY(QFile::remove(gone));
        // Without it an error box would stay open and the test would hang inside run().
        BoxCloser closer;
        QVERIFY(run());
        QVERIFY(!w->runRecord);
        QVERIFY(!details()->isEnabled());

        // The list still holds the name, so putting the file back is enough for the same job to
        // succeed.
        QVERIFY(QFile::copy(fixture("target/a.txt"), gone));
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(details()->isEnabled());
    }

    // A stopped run is kept, marked as stopped, with what was ranked before the stop.
    void stoppedRunIsKept()
    {
        QTemporaryDir dir;
        // 120 files of 400 KB each, about 47 MB, give the stop below time to arrive before the
        // counting ends.
        const QStringList big = makeLargeCorpus(dir.path(), 120);
        QCOMPARE(big.size(), 120);
        fill(big, {}, keywordFiles());
        w->ui->tabWidget->setCurrentIndex(1);
        // Asks for the stop at the first progress above 0, so that some work is done before it,
        // and repeats the request on later changes.
        connect(w->ui->progressBar, &QProgressBar::valueChanged, this, [&](int v) {
            if (v > 0)
                w->stopProcessing();
        });
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(w->runRecord->stopped);
        QCOMPARE(int(w->runRecord->ranking.size()), w->ui->tableWidgetResults->rowCount());
        // Fewer than 120 counted targets prove that the stop came before the end of the corpus.
        QVERIFY(w->runRecord->countedTargets().size() < 120);
        QVERIFY(details()->isEnabled());
    }

    // Ranking Details: the hand-worked figures, sorting by File, the sample
    // size, and a chosen row chosen in the ranking table too.
    void rankingDetails()
    {
        SmallCorpus corpus;
        fill(corpus.targets, {}, corpus.keywords);
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(run());
        // The dialog's figures are checked right after it opens, so the recount has to be there
        // first.
        QVERIFY(recounted());
        details()->trigger();
        RankingDetailsDialog* dialog = w->rankingDetails;
        QVERIFY(dialog && dialog->isVisible());
        CopyContentsTableWidget* table = dialog->table();
        // Fixes the rows for the checks below: 0 is a, 1 is b, 2 is c.
        table->sortItems(0, Qt::AscendingOrder);
        QCOMPARE(column(table, 0), (QStringList{"a.txt", "b.txt", "c.txt"}));
        // The sample size 4 is the length of a.txt, the shortest target that has any tokens.
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Rarefied key types at n = 4"));
        QCOMPARE(column(table, 1), (QStringList{"4", "6", "0"}));
        QCOMPARE(column(table, 2), (QStringList{"2", "1", "0"}));
        // A sample of 4 takes in all of a, so both its key types are sure to be found.
        QCOMPARE(table->item(0, 3)->data(Qt::DisplayRole).toDouble(), 2.0);
        // b holds cat once in 6 tokens. A sample of 4 misses it with the chance 1 - 4/6 = 1/3, so
        // 2/3 of a key type is expected.
        QCOMPARE(table->item(1, 3)->data(Qt::DisplayRole).toDouble(), 1 - (1 - 4.0 / 6));
        // An empty file gets no item at all, not a zero.
        QVERIFY(!table->item(2, 3));
        QCOMPARE(column(table, 5), (QStringList{"1", "1", ""}));
        for (int c = 0; c < table->columnCount(); ++c)
            QVERIFY(!table->horizontalHeaderItem(c)->toolTip().isEmpty());

        dialog->sampleSizeBox()->setValue(5);
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Rarefied key types at n = 5"));
        QVERIFY(!table->item(0, 3)); // a is shorter than the sample
        // With 5 of 6 tokens drawn, cat is missed with the chance 1/6, which leaves 5/6.
        QCOMPARE(table->item(1, 3)->data(Qt::DisplayRole).toDouble(), 1 - (1 - 5.0 / 6));

        // Row 1 is b.txt, by the sort above.
        table->setCurrentCell(1, 2);
        const QList<QTableWidgetItem*> chosen = w->ui->tableWidgetResults->selectedItems();
        QVERIFY(!chosen.isEmpty());
        // The ranking table may be in another order, so the file name of the chosen row is
        // compared and not its number.
        QCOMPARE(w->ui->tableWidgetResults->item(chosen.first()->row(), 0)->text(), QStringLiteral("b.txt"));
    }

    // The run summary in the permanent area, before and after a run.
    void runSummary()
    {
        RunSummaryArea* area = w->runSummary;
        QCOMPARE(area->lines(), QStringList{"Next run cuts the keywords by Effect, largest first"});
        // Moving the sort indicator alone must rewrite the line; there are no keywords to sort
        // yet.
        w->ui->tableWidgetKeywords->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        QCOMPARE(area->lines(), QStringList{"Next run cuts the keywords by Keyword, smallest first"});

        SmallCorpus corpus;
        fill(corpus.targets, {}, corpus.keywords);
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(run());
        QVERIFY(recounted());
        // Both lines count c.txt: an empty file has neither tokens nor keywords.
        QCOMPARE(area->lines().mid(1, 2),
                 (QStringList{"1 target files without tokens", "1 target files without keywords"}));
        // cat and dog both occur in a.txt, hence 2 of 2.
        QCOMPARE(area->lines().first(), QStringLiteral("Keywords: 2 of 2 list words found in the target"));
        QCOMPARE(area->toolTip(), area->lines().join('\n'));

        QSignalSpy clicked(area, &RunSummaryArea::clicked);
        QTest::mouseClick(area, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // The click has to reach the window too, which opens Ranking Details.
        QVERIFY(w->rankingDetails && w->rankingDetails->isVisible());
    }

    // Enter and Return insert nothing in the token definition; Tab and
    // Shift+Tab move along the tab chain instead of inserting a tab.
    void tokenDefinitionKeys()
    {
        w->show();
        // Keyboard focus needs a visible, active window; without it the hasFocus() checks below
        // could not hold.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QPlainTextEdit* edit = w->ui->plainTextEditTokenDefinition;
        edit->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        // Puts the cursor after the existing definition, so that the x typed below lands at its
        // end.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        // A letter that does arrive shows that the edit was taking keys. Without it, unchanged
        // text could also mean that no key reached it.
        QTest::keyClicks(edit, "x");
        QCOMPARE(edit->toPlainText(), QStringLiteral("[\\p{L}]+x"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(w->ui->pushButtonResultsClear->hasFocus());
        // Tab moved the focus away, so it is put back before the way in the other direction is
        // tried.
        edit->setFocus();
        // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier.
        QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w->ui->comboBoxKeynessMeasure->hasFocus());
        QCOMPARE(edit->toPlainText(), QStringLiteral("[\\p{L}]+x"));
    }

    // A pasted line break is named when Start is pressed; the run goes ahead
    // as it always did, and its summary says it again.
    void pastedLineBreakNamed()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath("long.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // 250 times 12 bytes plus 4 make 3004 bytes on a single line, whose only line break
        // follows "end".
        text.write(QByteArray("river stone ").repeated(250) + "end\n");
        text.close();
        fill({text.fileName()}, references(), {});
        // The break is now part of the pattern, so a word counts only with a line break right
        // after it. In the file above that is "end" alone: 1 token in 3004 bytes, below one per
        // 1000.
        w->ui->plainTextEditTokenDefinition->setPlainText(QStringLiteral("[\\p{L}]+\n"));
        w->ui->pushButtonStart->click();
        // The worker exists as soon as the click returns, so the warning did not hold up the run.
        QVERIFY(w->workThread);
        QCOMPARE(w->runSummary->lines(), QStringList{"The token definition contains a line break"});
        QElapsedTimer clock;
        clock.start();
        // Waits here instead of calling run(), which would start a second run.
        while (w->workThread && clock.elapsed() < 30000)
            QTest::qWait(10);
        QVERIFY(w->runRecord);
        QVERIFY2(w->runSummary->lines().contains("The token definition contains a line break"),
                 qPrintable(w->runSummary->text()));
        // Only words at line ends are tokens: far too few for the files' size.
        QVERIFY2(w->runSummary->lines().contains(
                     "Fewer than one token per 1000 bytes of the target files: the token definition may be wrong"),
                 qPrintable(w->runSummary->text()));
    }

    // A saved project opened in a new window restores every list and setting.
    void projectRoundTrip()
    {
        SmallCorpus corpus;
        MainWindowUI& u = *w->ui;
        u.listWidgetTarCorpus->addFiles(corpus.targets);
        u.listWidgetRefCorpus->addFiles(references());
        u.listWidgetKeywordCorpus->addFiles(corpus.keywords);
        u.tabWidget->setCurrentIndex(1);
        u.radioButtonTarCorpusList->setChecked(true);
        u.radioButtonRefCorpusList->setChecked(true);
        u.comboBoxKeynessMeasure->setCurrentIndex(1);
        u.comboBoxKeynessThreshold->setCurrentIndex(7);
        u.comboBoxEffectMeasure->setCurrentIndex(8);
        u.spinBoxEffectCutOff->setValue(-1);
        u.spinBoxNormValue->setValue(100000);
        u.checkBoxIgnoreCase->setChecked(false);
        u.checkBoxTarFilesSep->setChecked(true);
        u.plainTextEditTokenDefinition->setPlainText("\\w+");
        // The sort of the keyword table decides which keywords a run cuts, so it is saved as a
        // setting even with the table empty.
        u.tableWidgetKeywords->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        w->rarefactionSize = 40;
        // The project lies in the folder of the target files, which is what lets their names be
        // stored relative to it.
        const QString path = corpus.dir.filePath("study.velmora");
        QVERIFY(w->saveProject(path));
        // The corpus below the project is stored relative to it.
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray savedText = saved.readAll();
        // The opening quote right before the name matters: in an absolute path a slash would stand
        // there.
        QVERIFY(savedText.contains("\"a.txt\""));
        VELMORA_VERIFY_SCHEMA("project.schema.json", savedText);

        // The first window stays open, so the lists of both can be compared directly.
        auto other = std::make_unique<MainWindow>();
        QVERIFY(other->openProject(path));
        MainWindowUI& o = *other->ui;
        // The relative names in the file have to come back as the full paths the first window
        // holds.
        QCOMPARE(o.listWidgetTarCorpus->getFileNames(), u.listWidgetTarCorpus->getFileNames());
        QCOMPARE(o.listWidgetRefCorpus->getFileNames(), u.listWidgetRefCorpus->getFileNames());
        QCOMPARE(o.listWidgetKeywordCorpus->getFileNames(), u.listWidgetKeywordCorpus->getFileNames());
        QCOMPARE(o.tabWidget->currentIndex(), 1);
        QVERIFY(o.radioButtonTarCorpusList->isChecked());
        QVERIFY(o.radioButtonRefCorpusList->isChecked());
        QCOMPARE(o.comboBoxKeynessMeasure->currentIndex(), 1);
        QCOMPARE(o.comboBoxKeynessThreshold->currentIndex(), 7);
        QCOMPARE(o.comboBoxEffectMeasure->currentIndex(), 8);
        QCOMPARE(o.spinBoxEffectCutOff->value(), -1);
        QCOMPARE(o.spinBoxNormValue->value(), 100000);
        QVERIFY(!o.checkBoxIgnoreCase->isChecked());
        QVERIFY(o.checkBoxTarFilesSep->isChecked());
        QVERIFY(!o.checkBoxTarFilesSep->isEnabled()); // keyword-list mode, as in the saved window
        QCOMPARE(o.plainTextEditTokenDefinition->toPlainText(), QStringLiteral("\\w+"));
        QCOMPARE(o.tableWidgetKeywords->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(o.tableWidgetKeywords->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(other->rarefactionSize, 40);
    }

    // Missing files are named in a box and left out; a project of a later
    // version is refused and changes nothing.
    void projectProblems()
    {
        SmallCorpus corpus;
        w->ui->listWidgetTarCorpus->addFiles(corpus.targets);
        const QString path = corpus.dir.filePath("study.velmora");
        QVERIFY(w->saveProject(path));
        // Removed after saving, so the project names a file that is no longer there.
        QVERIFY(QFile::remove(corpus.targets[1]));

        auto other = std::make_unique<MainWindow>();
        {
            // The inner block gives the closer its own scope, and its count of 1 covers this call
            // alone.
            BoxCloser closer;
            QVERIFY(other->openProject(path));
            QCOMPARE(closer.texts.size(), 1);
            QVERIFY2(closer.texts[0].startsWith("Velmora|1 files of the project were not found"),
                     qPrintable(closer.texts[0]));
            // The last part of the entry is the informative text; the bar before the path shows
            // that it holds this one path and nothing more.
            QVERIFY(closer.texts[0].endsWith("|" + corpus.targets[1]));
        }
        QCOMPARE(other->ui->listWidgetTarCorpus->getFileNames(), (QStringList{corpus.targets[0], corpus.targets[2]}));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Relies on the exact spelling of the saved text. If it were not found, the project would
        // stay readable and the refusal below would fail.
        text.replace("\"version\": 1", "\"version\": 7");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Set after the first opening, so that a refused project which still applied its settings
        // would be noticed.
        other->ui->spinBoxNormValue->setValue(500);
        {
            BoxCloser closer;
            QVERIFY(!other->openProject(path));
            QCOMPARE(closer.texts.size(), 1);
            QVERIFY2(closer.texts[0].startsWith("Velmora Error|The project was saved by a later version of Velmora"),
                     qPrintable(closer.texts[0]));
        }
        QCOMPARE(other->ui->spinBoxNormValue->value(), 500);
        // The two files from the first opening are still there, neither cleared nor added again.
        QCOMPARE(other->ui->listWidgetTarCorpus->getFileCount(), 2);

        // A value of the wrong kind: the reader's own text, not a library's.
        text.replace("\"version\": 7", "\"version\": 1");
        // With the version back at 1, the wrong type is the only thing left to refuse.
        text.replace("\"rarefactionSize\": 0", "\"rarefactionSize\": \"x\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        BoxCloser wrongKind;
        QVERIFY(!other->openProject(path));
        // The message names the setting by its path in the file. The closing bar stands before an
        // empty informative text.
        QCOMPARE(wrongKind.texts,
                 QStringList{"Velmora Error|The project file " + path +
                             " is not valid: settings.rarefactionSize: an integer was expected, not a string|"});
        QCOMPARE(other->ui->spinBoxNormValue->value(), 500);
    }

    // The "Project" menu sits between "File" and "Results" with its two entries.
    void projectMenu()
    {
        QStringList titles;
        // Hidden menus are skipped; the order of the rest is part of the check.
        for (QAction* a : w->menuBar()->actions())
            if (a->isVisible())
                titles << a->text();
        QCOMPARE(titles, (QStringList{"File", "Project", "Results", "Help"}));
        QStringList entries;
        for (QAction* a : w->resultsMenu->projectMenu()->actions())
            entries << a->text();
        QCOMPARE(entries, (QStringList{"Save Project...", "Open Project..."}));
    }

    // The ranking table's headers keep their texts and gain tooltips.
    void rankingHeaderTooltips()
    {
        const QStringList headers = {"File",          "KeyTypes", "KeyTokens", "NormKeyTypes",
                                     "NormKeyTokens", "AllTypes", "AllTokens"};
        for (int c = 0; c < headers.size(); ++c) {
            const QTableWidgetItem* header = w->ui->tableWidgetResults->horizontalHeaderItem(c);
            QCOMPARE(header->text(), headers[c]);
            QVERIFY(!header->toolTip().isEmpty());
        }
        // Column 3 is NormKeyTypes, and its tooltip has to name the ratio it is worked out from.
        QVERIFY(w->ui->tableWidgetResults->horizontalHeaderItem(3)->toolTip().contains("KeyTypes / AllTypes"));
    }
};

QTEST_MAIN(TestResults)
#include "tst_results.moc"
