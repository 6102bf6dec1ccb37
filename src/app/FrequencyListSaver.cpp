/*
 * Counts one corpus of the last run again on a thread and saves it as a frequency list. The menu
 * action leads to chooseAndSave(), which settles corpus and path and hands them to save(). A
 * non-null m_thread means a count is going and blocks another; it is cleared only when the thread
 * has finished. The outcome reaches the status bar and then ended().
 */
#include "app/FrequencyListSaver.h"

#include "app/MainWindow.h"
#include "app/ResultsMenu.h"
#include "config/Global.h"
#include "engine/results/RunRecord.h"
#include "ui/MainWindowUI.h"
#include "worker/CountThread.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

namespace {

const QString kTitle = QStringLiteral("Save Frequency List");

} // namespace

FrequencyListSaver::FrequencyListSaver(MainWindow* window) : QObject(window), m_window(window)
{
    // The window's resultsMenu must exist by now, as its action is used at once.
    connect(window->resultsMenu->action(ResultsMenu::SaveFrequencyList), &QAction::triggered, this,
            &FrequencyListSaver::chooseAndSave);
}

void FrequencyListSaver::chooseAndSave()
{
    if (!m_window->runRecord || m_thread)
        return;
    const velmora::AnalysisJob& job = m_window->runRecord->job;
    bool reference = false;
    // In keyword-list mode, or without reference files, only the target can be counted, so no
    // question is asked.
    if (!job.keywordListMode() && !job.refFilenames.empty()) {
        const QStringList corpora = {QStringLiteral("Target corpus (%1 files)").arg(job.tarFilenames.size()),
                                     QStringLiteral("Reference corpus (%1 files)").arg(job.refFilenames.size())};
        bool ok = false;
        // Index 1 preselects the reference corpus. The two entries differ in their first word, so
        // comparing the text is enough even when the file counts are equal.
        const QString chosen =
            QInputDialog::getItem(m_window, kTitle, QStringLiteral("Corpus of the last run:"), corpora, 1, false, &ok);
        if (!ok)
            return;
        reference = chosen == corpora[1];
    }
    // .txt, so that the corpus lists take the file.
    QString path = QFileDialog::getSaveFileName(
        m_window, kTitle, reference ? QStringLiteral("reference_list.txt") : QStringLiteral("target_list.txt"),
        QStringLiteral("Frequency lists (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    save(reference, path);
}

// True means only that the count has started; ended() tells how it went. The checks are repeated
// because the dialogs in chooseAndSave() run event loops of their own, in which the state may have
// changed.
bool FrequencyListSaver::save(bool reference, const QString& path)
{
    if (!m_window->runRecord || m_thread)
        return false;
    const velmora::AnalysisJob& run = m_window->runRecord->job;
    velmora::CorpusCountJob job;
    job.files = reference ? run.refFilenames : run.tarFilenames;
    job.listFormat = reference ? run.useRefCorpusList : run.useTarCorpusList;
    job.ignoreCase = run.ignoreCase;
    job.tokenDef = run.tokenDef;
    // Taken before the job is moved into the thread below.
    const int total = static_cast<int>(job.files.size());

    m_progress = new QProgressDialog(reference ? QStringLiteral("Counting the reference corpus...")
                                               : QStringLiteral("Counting the target corpus..."),
                                     QStringLiteral("Cancel"), 0, total, m_window);
    m_progress->setWindowTitle(kTitle);
    m_progress->setWindowModality(Qt::WindowModal);
    // By default the dialog resets and hides itself on reaching its maximum. Here it stays until
    // the thread's finished handler removes it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(300);
    m_progress->setValue(0);

    m_thread = new CountThread(std::move(job), path, Version::APP_VERSION.toStdString(), this);
    CountThread* thread = m_thread;
    QProgressDialog* progress = m_progress;
    // Runs stop() directly in the GUI thread when Cancel is pressed, without a trip through an
    // event queue.
    connect(progress, &QProgressDialog::canceled, thread, &CountThread::stop, Qt::DirectConnection);
    // The context object, here and below, makes the lambda run in the GUI thread even if the
    // worker emits the signal, as touching widgets requires.
    connect(thread, &CountThread::progressed, progress, [progress](int done) { progress->setValue(done); });
    connect(thread, &CountThread::saved, this, [this](const QString& file, qlonglong types, qlonglong tokens) {
        m_window->statusBar()->showMessage(
            QStringLiteral("Frequency list saved: %1 (%2 types, %3 tokens)").arg(file).arg(types).arg(tokens));
        emit ended(true);
    });
    connect(thread, &CountThread::cancelled, this, [this] {
        m_window->statusBar()->showMessage(QStringLiteral("Frequency list not saved: cancelled."));
        emit ended(false);
    });
    connect(thread, &CountThread::failed, this, [this, progress](const QString& message) {
        m_window->statusBar()->showMessage(QStringLiteral("Frequency list not saved."));
        // Hidden first so that it does not stay up beside the error box. The box runs an event
        // loop in which the finished handler may delete progress and thread, so neither is used
        // after it.
        progress->hide();
        QMessageBox::critical(m_window, QStringLiteral("Velmora Error"), message);
        emit ended(false);
    });
    connect(thread, &QThread::finished, this, [this, thread, progress] {
        if (m_thread == thread) {
            m_thread = nullptr;
            m_progress = nullptr;
        }
        progress->deleteLater();
        thread->deleteLater();
    });
    emit starting(thread);
    thread->start();
    return true;
}
