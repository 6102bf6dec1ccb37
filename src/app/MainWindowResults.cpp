/*
 * Presents a run beside its tables: summary lines in the status bar and a dialog with figures for
 * the ranked files. runRecorded stores the record, draws both from it at once and starts a
 * RecountThread, whose result refines them when it arrives. updateRunSummary and
 * updateRankingDetails hold no state of their own but redraw from runRecord, runRecount,
 * openedResults and resultsSource, so they are to be called after a change to these. setupResults
 * comes first, since it creates runSummary, which the other methods write to.
 */
#include "app/MainWindow.h"

#include "app/FrequencyListSaver.h"
#include "app/RankingDetailsDialog.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "app/RunSummaryArea.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/RunRecord.h"
#include "engine/results/RunSummary.h"
#include "engine/text/TokenDefinitionCheck.h"
#include "export/ResultSet.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "worker/RecountThread.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

namespace {

QStringList toQt(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& line : lines)
        out << QString::fromStdString(line);
    return out;
}

// A token definition is one line: Enter and Return would put an invisible
// line break into it, which leaves only the words at line ends as tokens.
class NoLineBreaks : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true consumes the key press before the editor sees it. Key_Enter is the one on the
    // keypad, so both keys need the test; other events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The ranking table's headers: what each column is, and how it is formed.
const char* const kRankingTooltips[] = {
    "The target file; click its name to open it",
    "KeyTypes: the keyword types the file holds",
    "KeyTokens: the sum of the file's keyword counts",
    ("NormKeyTypes = KeyTypes / AllTypes \u00D7 the Norm Freq. base.\n"
     "Files with few distinct words score high: compare the rarefied key types in Results > Ranking Details"),
    "NormKeyTokens = KeyTokens / AllTokens \u00D7 the Norm Freq. base",
    "AllTypes: the distinct types of the file",
    "AllTokens: the tokens of the file (list format: the sum of its frequencies)",
};

} // namespace

// Needs resultsMenu and rankHeader to exist already. Within it, runSummary is created first
// because showKeywordOrder, called near the end, writes to it.
void MainWindow::setupResults()
{
    runSummary = new RunSummaryArea(ui->statusbar);
    ui->statusbar->addPermanentWidget(runSummary);
    connect(runSummary, &RunSummaryArea::clicked, this, [this] {
        if (runRecord)
            showRankingDetails();
    });

    QAction* details = resultsMenu->action(ResultsMenu::RankingDetails);
    connect(details, &QAction::triggered, this, &MainWindow::showRankingDetails);

    // The texts are matched to the columns by position, so they must stay in column order. The
    // loop ends at the shorter of the two, and a column without a header item is skipped.
    for (int c = 0; c < ui->tableWidgetResults->columnCount() && c < int(std::size(kRankingTooltips)); ++c)
        if (QTableWidgetItem* header = ui->tableWidgetResults->horizontalHeaderItem(c))
            header->setToolTip(QString::fromUtf8(kRankingTooltips[c]));

    // Tab moves on to the next widget, so it cannot put an invisible tab character into the
    // definition.
    ui->plainTextEditTokenDefinition->setTabChangesFocus(true);
    // The editor is the filter's parent and deletes it along with itself.
    ui->plainTextEditTokenDefinition->installEventFilter(new NoLineBreaks(ui->plainTextEditTokenDefinition));

    // showStartWarnings looks at workThread, so startProcessing must already have set it for the
    // same click. Direct slots of one signal run in the order they were connected.
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &MainWindow::showStartWarnings);
    connect(ui->tableWidgetKeywords->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &MainWindow::showKeywordOrder);
    // The length-bias warning depends on the column the ranking is sorted by, so a new sort column
    // needs a new summary.
    connect(rankHeader, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (runRecord)
            updateRunSummary();
    });
    showKeywordOrder();
    setupProject();
    setupExport();
    frequencyListSaver = new FrequencyListSaver(this);
}

// Replaces the summary lines with the order in which the next run will cut its keywords. The
// fallback has to agree with the one used to start a run: section 2 ascending gives "keyness" and
// false, but section -1 gives "effect_size" and true.
void MainWindow::showKeywordOrder()
{
    static const char* const sections[] = {"keyword", "freq", "keyness", "effect_size"};
    const QHeaderView* header = ui->tableWidgetKeywords->horizontalHeader();
    const int s = header->sortIndicatorSection();
    const bool reverse = header->sortIndicatorOrder() == Qt::DescendingOrder;
    const std::string order =
        velmora::keywordOrderText(s >= 0 && s < 4 ? sections[s] : "effect_size", s >= 0 && s < 4 ? reverse : true);
    runSummary->setLines({QStringLiteral("Next run cuts the keywords %1").arg(QString::fromStdString(order))});
}

void MainWindow::showStartWarnings()
{
    // Only for a run just started: the other Start outcomes say why not, and
    // a press during a run changes nothing.
    if (!workThread || workThread == warnedWorker)
        return;
    // Remembering the worker makes a second press during the same run return above, so the recount
    // is not stopped and the warnings are not set again.
    warnedWorker = workThread;
    stopRecount(); // the files are read for the new run now
    const QStringList warnings =
        toQt(velmora::tokenDefinitionWarnings(ui->plainTextEditTokenDefinition->toPlainText().toStdString()));
    if (!warnings.isEmpty())
        runSummary->setLines(warnings);
}

// Takes over the outcome of a run; a null or failed record clears what belonged to the run before.
// The recount, the source line and the opened results are dropped first in both cases, because
// they describe earlier results and the update methods would still read them.
void MainWindow::runRecorded(std::shared_ptr<const velmora::RunRecord> record)
{
    stopRecount();
    runRecount.reset();
    resultsSource.clear();
    openedResults.reset();
    // A failed run has already emptied the tables and may have rewritten part
    // of the logs: the record before it no longer describes what is shown.
    if (!record || record->failed) {
        runRecord.reset();
        resultsViews->setRun(nullptr);
        resultsMenu->setRunAvailable(false);
        runSummary->setLines({QStringLiteral("The run failed")});
        updateRankingDetails();
        return;
    }
    runRecord = std::move(record);
    // The parameter has been moved from and is null here, so the member is passed on.
    resultsViews->setRun(runRecord);
    resultsMenu->setRunAvailable(true);
    updateRunSummary();
    updateRankingDetails();

    // The summary and details drawn above rest on the record alone. The recount runs in a thread
    // of its own and the window stays usable meanwhile.
    recountThread = new RecountThread(runRecord, this);
    RecountThread* thread = recountThread;
    connect(
        thread, &RecountThread::recounted, this,
        [this, thread](std::shared_ptr<const velmora::RunRecount> recount) {
            if (thread != recountThread)
                return; // a recount given up for a newer run
            // A recount that ended early without an error is not kept. One with an error is, so
            // that updateRankingDetails can show the reason.
            if (recount->complete || !recount->error.empty())
                runRecount = std::move(recount);
            updateRunSummary();
            updateRankingDetails();
        },
        Qt::QueuedConnection);
    connect(
        thread, &QThread::finished, this,
        [this, thread] {
            // Only the current thread clears the member; a thread already replaced must not wipe
            // out its successor. Either way it is deleted here, once it has finished. A recounted
            // signal queued before finished is delivered first, so its result still finds
            // recountThread set.
            if (thread == recountThread)
                recountThread = nullptr;
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    thread->start();
}

// Gives the recount up without waiting for it. With the member cleared, a result already on its
// way fails the comparison in runRecorded and is ignored, and the thread's finished handler still
// deletes it.
void MainWindow::stopRecount()
{
    if (!recountThread)
        return;
    RecountThread* thread = recountThread;
    recountThread = nullptr;
    thread->stop();
}

void MainWindow::updateRunSummary()
{
    if (!runRecord)
        return;
    const velmora::RunRecord& record = *runRecord;
    velmora::SummaryFacts facts;
    facts.tokenDefinitionWarnings = velmora::tokenDefinitionWarnings(record.job.tokenDef);
    const velmora::RobustFigures figures = velmora::robustFigures(record, {});
    // Without a ranking header, column 3 is assumed, which is NormKeyTypes.
    facts.lengthBias = velmora::lengthBiasWarning(
        figures, velmora::figureOfRankingColumn(rankHeader ? rankHeader->sortIndicatorSection() : 3),
        "Rarefied key types in Results > Ranking Details");
    // Until a recount has succeeded, the token check comes from the record alone, and suspects and
    // listed keep their initial values.
    if (runRecount && runRecount->error.empty()) {
        facts.tooFewTokens = runRecount->tooFewTokens;
        facts.suspects = runRecount->suspects;
        facts.listed = runRecount->listed;
    } else {
        facts.tooFewTokens = velmora::tokensPerSizeLow(record);
    }
    QStringList lines = toQt(velmora::runSummaryLines(record, facts));
    // The source of opened results takes precedence over the note on a stopped run. With 12 of 40
    // files ranked, that note reads "Stopped: 12 of 40 target files ranked".
    if (!resultsSource.isEmpty())
        lines.prepend(resultsSource);
    else if (record.stopped)
        lines.prepend(QStringLiteral("Stopped: %1 of %2 target files ranked")
                          .arg(record.ranking.size())
                          .arg(record.job.tarFilenames.size()));
    runSummary->setLines(lines);
}

void MainWindow::showRankingDetails()
{
    if (!rankingDetails) {
        rankingDetails = new RankingDetailsDialog(this);
        // Set before the signals are connected, so that filling in the stored size does not run
        // the handler below.
        rankingDetails->sampleSizeBox()->setValue(rarefactionSize);
        connect(rankingDetails, &RankingDetailsDialog::fileChosen, this, &MainWindow::selectRankedFile);
        connect(rankingDetails, &RankingDetailsDialog::sampleSizeChanged, this, [this](int n) {
            rarefactionSize = n;
            updateRankingDetails();
        });
    }
    updateRankingDetails();
    rankingDetails->show();
    // The dialog is kept and reused, so it may already be open behind another window; show() alone
    // would not bring it forward.
    rankingDetails->raise();
    rankingDetails->activateWindow();
}

// Does nothing until the dialog has been created; showRankingDetails calls it right after that, so
// no update is lost. The cases are tested in order: no run, opened results without a recount, then
// a run with or without its recount.
void MainWindow::updateRankingDetails()
{
    if (!rankingDetails)
        return;
    if (!runRecord) {
        rankingDetails->setFigures({}, QStringLiteral("No run to show."));
        return;
    }
    if (openedResults && !runRecount) {
        // Opened results are not read again: their figures as saved, or none.
        rankingDetails->setFigures(openedResults->rankingDetails ? *openedResults->rankingDetails
                                                                 : velmora::robustFigures(*runRecord, {}),
                                   QStringLiteral("As saved: %1").arg(resultsSource));
        return;
    }
    // counts refers to one of the two vectors without copying, so the empty one must live as long
    // as it does.
    std::vector<velmora::FileKeywordCounts> none;
    const std::vector<velmora::FileKeywordCounts>& counts = runRecount ? runRecount->counts : none;
    // A size of 500 is passed on as 500; zero or less is passed as no size at all.
    const std::optional<velmora::Count> n =
        rarefactionSize > 0 ? std::optional<velmora::Count>(rarefactionSize) : std::nullopt;
    QString note;
    if (!runRecount)
        note = QStringLiteral("Counting the keywords of each file...");
    else if (!runRecount->error.empty())
        note = QStringLiteral("The files could not be read again: %1").arg(QString::fromStdString(runRecount->error));
    else if (runRecord->job.useTarCorpusList)
        note = QStringLiteral("List-format targets have no running text to sample: no rarefied key types.");
    rankingDetails->setFigures(velmora::robustFigures(*runRecord, counts, n), note);
}

// Finds the row by the path kept under DecorationRole in column 0, not by the visible text. The
// rows are searched because sorting moves them; a path that is not in the table leaves the
// selection unchanged.
void MainWindow::selectRankedFile(const QString& path)
{
    QTableWidget* table = ui->tableWidgetResults;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, 0);
        if (cell && cell->data(Qt::DecorationRole).toString() == path) {
            table->selectRow(row);
            table->scrollToItem(cell);
            return;
        }
    }
}
