#include "app/MainWindow.h"

#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "engine/results/RunRecord.h"

void MainWindow::runRecorded(std::shared_ptr<const velmora::RunRecord> record)
{
    // A failed run has already emptied the tables and may have rewritten part
    // of the logs: the record before it no longer describes what is shown.
    if (!record || record->failed) {
        runRecord.reset();
        resultsViews->setRun(nullptr);
        resultsMenu->setRunAvailable(false);
        return;
    }
    runRecord = std::move(record);
    resultsViews->setRun(runRecord);
    resultsMenu->setRunAvailable(true);
}
