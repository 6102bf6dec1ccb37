#include "app/MainWindow.h"

#include "engine/AnalysisJob.h"
#include "engine/text/Tokenizer.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>

#include <thread>
#endif

namespace {

const QString kErrorTitle = QStringLiteral("Velmora Error");

// The keyword table's sort indicator names the order of the keyword list.
// The indicator always stands on one of the four columns; should it not, the
// table's own default (effect size, largest first) is used.
void keywordOrder(const QHeaderView* header, QString& section, bool& reverse)
{
    static const QStringList names = {QStringLiteral("keyword"), QStringLiteral("freq"), QStringLiteral("keyness"),
                                      QStringLiteral("effect_size")};
    const int s = header->sortIndicatorSection();
    if (s >= 0 && s < names.size()) {
        section = names.at(s);
        reverse = header->sortIndicatorOrder() == Qt::DescendingOrder;
    } else {
        section = names.last();
        reverse = true;
    }
}

} // namespace

void MainWindow::startProcessing()
{
    ui->statusbar->clearMessage();

    // A worker stays until its finish has been handled, so a run whose end is
    // still on its way to the window also counts as running.
    if (workThread) {
        ui->statusbar->showMessage(QStringLiteral("Processing is already running."));
        return;
    }

    const QString tokenDef = ui->plainTextEditTokenDefinition->toPlainText();
    if (!velmora::Tokenizer::isValidPattern(tokenDef.toStdString())) {
        ui->statusbar->showMessage(QStringLiteral("The token defintion is not valid regex."));
        return;
    }

    const int mode = ui->tabWidget->currentIndex();
    const int tarCount = ui->listWidgetTarCorpus->getFileCount();
    const int refCount = ui->listWidgetRefCorpus->getFileCount();
    const int keyCount = ui->listWidgetKeywordCorpus->getFileCount();
    if (const char* problem = velmora::missingInput(mode == 1, std::size_t(tarCount), std::size_t(refCount),
                                                    std::size_t(keyCount), tokenDef.isEmpty())) {
        QMessageBox::critical(this, kErrorTitle, QString::fromUtf8(problem));
        return;
    }

    ui->progressBar->setValue(0);

    QString sortSection;
    bool reverseOrder = true;
    keywordOrder(ui->tableWidgetKeywords->horizontalHeader(), sortSection, reverseOrder);

    workThread =
        new WorkThread(mode, ui->listWidgetTarCorpus->getFileNames(), ui->listWidgetRefCorpus->getFileNames(),
                       ui->listWidgetKeywordCorpus->getFileNames(), ui->comboBoxKeynessMeasure->currentText(),
                       ui->comboBoxKeynessThreshold->currentText(), ui->comboBoxEffectMeasure->currentText(),
                       ui->spinBoxEffectCutOff->value(), ui->spinBoxNormValue->value(),
                       ui->checkBoxIgnoreCase->isChecked(), tokenDef, ui->radioButtonTarCorpusList->isChecked(),
                       ui->radioButtonRefCorpusList->isChecked(), ui->checkBoxTarFilesSep->isChecked(), sortSection,
                       reverseOrder, loggerKeywordsFile, loggerFileKeywordsFile, loggerStatsFile, this);

    // Every signal is emitted on the worker thread; queue them explicitly so they
    // arrive in emission order whatever thread the worker object belongs to.
    const auto queued = Qt::QueuedConnection;
    connect(workThread, &QThread::started, this, &MainWindow::threadStarted, queued);
    connect(workThread, &QThread::finished, this, &MainWindow::threadFinished, queued);
    connect(workThread, &WorkThread::processed, this, &MainWindow::fileProcessed, queued);
    // Result rows wait to be added to the tables in batches.
    connect(workThread, &WorkThread::ranked, this, &MainWindow::queueRanks, queued);
    connect(workThread, &WorkThread::filekeyed, this, &MainWindow::queueFileKeywords, queued);
    connect(workThread, &WorkThread::keyed, this, &MainWindow::queueKeywords, queued);
    connect(workThread, &WorkThread::errored, this, &MainWindow::threadErrored, queued);
    connect(workThread, &WorkThread::widestFileRow, this, &MainWindow::reserveKeyColumns, queued);
    connect(workThread, &WorkThread::recorded, this, &MainWindow::runRecorded, queued);

    numberOfFiles = 2 * qint64(tarCount) + refCount;
    processedFiles = 0;
    workThread->start();
}

void MainWindow::threadStarted()
{
    ui->pushButtonStart->setEnabled(false);
    ui->progressBar->setValue(0);
    spareDropDue = false;
    // Each run builds its own "Key n" columns.
    ui->tableWidgetFileKeywords->setColumnCount(2);
    clear_tables();
    ui->pushButtonStop->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::fileProcessed(const QString&)
{
    ++processedFiles;
    if (numberOfFiles <= 0)
        return;
    const double percent = double(processedFiles) / double(numberOfFiles) * 100.0;
    ui->progressBar->setValue(int(percent));
}

void MainWindow::threadFinished()
{
    // Rows still waiting are shown first, in the same slices, so that the
    // window keeps answering; the finish then sorts the complete tables.
    finishWaiting = true;
    if (!pendingRows.ranks.isEmpty() || !pendingRows.fileKeywords.isEmpty() || !pendingRows.keywords.isEmpty()) {
        pendingTimer->start(0);
        return;
    }
    finishRun();
}

void MainWindow::finishRun()
{
    // Dropping a long run's spare columns moves every cell, as sorting and
    // fitting the columns may: each gets an event-loop turn of its own, apart
    // from the last rows' too, so that other events come in between.
    if (hasSpareKeyColumns()) {
        if (std::exchange(spareDropDue, true)) {
            dropSpareKeyColumns();
            spareDropDue = false;
        }
        pendingTimer->start(0);
        return;
    }
    finishWaiting = false;
    QApplication::restoreOverrideCursor();
    ui->statusbar->clearMessage();
    sortAndResizeTables();
    ui->progressBar->setValue(100);
    ui->pushButtonStop->setEnabled(false);
    ui->pushButtonStart->setEnabled(true);

    // The worker has returned from run(); its destructor's wait is immediate.
    // Released later, not here: this may run inside its finished signal.
    if (WorkThread* finished = std::exchange(workThread, nullptr))
        finished->deleteLater();
#if defined(__GLIBC__)
    // The run's passing memory (the worker's rows, the widening's scratch)
    // lies freed in the allocator's heaps: give it back rather than keep it.
    // That walks every heap and takes a while, so not on the GUI thread.
    std::thread([] { malloc_trim(0); }).detach();
#endif
}

void MainWindow::stopProcessing()
{
    if (workThread && workThread->isRunning()) {
        ui->statusbar->showMessage(QStringLiteral("Stopping processing..."));
        workThread->mystop();
    }
}

void MainWindow::threadErrored(const QString& message)
{
    ui->statusbar->showMessage(QStringLiteral("Processing failed."));
    // The message quotes paths and file contents: plain text, never markup.
    QMessageBox box(QMessageBox::Critical, kErrorTitle, message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (workThread && workThread->isRunning()) {
        ui->statusbar->showMessage(QStringLiteral("Stopping processing before exit..."));
        workThread->mystop();
        workThread->wait();
    }
    event->accept();
}

void MainWindow::toggleTreatAsKeywordList()
{
    ui->checkBoxTarFilesSep->setEnabled(ui->tabWidget->currentIndex() == 0);
}
