/*
 * Writes the current results to files, loads a results file back into the tables, and puts a run's
 * job on the clipboard as a command line. Exports gather the record and whatever further figures
 * are ready at that moment, while results opened from a file are passed on as loaded. Opening
 * replaces the tables, the record and the views that depend on it, in that order. Exceptions from
 * the engine and export calls that read or write files are caught here and shown in a message box.
 */
#include "app/MainWindow.h"

#include "app/ExportDialog.h"
#include "app/KeywordDispersionDialog.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "config/AppVersion.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/RunRecord.h"
#include "engine/results/RunSummary.h"
#include "export/CommandLine.h"
#include "export/Export.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "worker/FilePair.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

namespace {

const QString kErrorTitle = QStringLiteral("Velmora Error");

QString qt(const std::string& s)
{
    return QString::fromStdString(s);
}

// Keeps whole numbers whole instead of turning them into doubles. Whatever is not a Count must be
// a double, or std::get throws.
QVariant numberVariant(const velmora::Number& n)
{
    if (std::holds_alternative<velmora::Count>(n))
        return QVariant(qlonglong(std::get<velmora::Count>(n)));
    return QVariant(std::get<double>(n));
}

void showError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, kErrorTitle, text, QMessageBox::Ok, parent);
    // The text can hold paths and exception messages, in which "<" or "&" would otherwise risk
    // being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// What an export of the window's last run holds: the record, Ranking
// Details once its files have been read again, and the keyword dispersion
// once its view has worked it out. Opened results go out as they came in.
std::shared_ptr<const velmora::ResultSet> currentResults(const MainWindow& w)
{
    // Compares the pointers, not the contents. A new run puts another record into runRecord, so an
    // opened set stops matching even if openedResults still holds it. Callers check runRecord
    // first, since the code below dereferences it.
    if (w.openedResults && w.openedResults->record == w.runRecord)
        return w.openedResults;
    auto results = std::make_shared<velmora::ResultSet>();
    results->version = velmora::appVersion;
    results->record = w.runRecord;
    // A recount that was stopped or failed holds only part of the counts, so its figures are left
    // out altogether.
    if (w.runRecount && w.runRecount->complete && w.runRecount->error.empty()) {
        // A size of 0 means the default and is passed as no value; 500 is passed as 500.
        const std::optional<velmora::Count> n =
            w.rarefactionSize > 0 ? std::optional<velmora::Count>(w.rarefactionSize) : std::nullopt;
        results->rankingDetails = velmora::robustFigures(*w.runRecord, w.runRecount->counts, n);
    }
    // There may be no dispersion view at all. If there is one, its rows are themselves optional
    // and stay empty while the count is running, so an unfinished table is exported as absent.
    if (const KeywordDispersionDialog* d = w.resultsViews->dispersion())
        results->dispersion = d->rows();
    return results;
}

} // namespace

void MainWindow::setupExport()
{
    connect(resultsMenu->action(ResultsMenu::ExportResults), &QAction::triggered, this, &MainWindow::exportResults);
    connect(resultsMenu->action(ResultsMenu::OpenResults), &QAction::triggered, this, &MainWindow::openResultsFile);
    connect(resultsMenu->action(ResultsMenu::CopyCommandLine), &QAction::triggered, this, &MainWindow::copyCommandLine);
}

void MainWindow::exportResults()
{
    if (!runRecord)
        return;
    const std::shared_ptr<const velmora::ResultSet> results = currentResults(*this);
    ExportDialog dialog(velmora::exportTables(*results), QDir::home().filePath(QStringLiteral("velmora-results")),
                        this);
    // The results gathered above only tell the dialog which tables there are. exportResultsTo()
    // gathers them again, so a recount or dispersion that finishes while the dialog is open is
    // still exported.
    if (dialog.exec() == QDialog::Accepted)
        exportResultsTo(dialog.format(), dialog.path(), dialog.csvVerbatim());
}

bool MainWindow::exportResultsTo(velmora::ExportFormat format, const QString& path, bool csvVerbatim)
{
    velmora::ExportOptions options;
    options.csvVerbatim = csvVerbatim;
    if (!runRecord)
        return false;
    const std::shared_ptr<const velmora::ResultSet> results = currentResults(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> written;
    QString error;
    try {
        written = velmora::writeExport(*results, format, path.toStdString(), options);
    } catch (const std::exception& e) {
        // Only noted here and shown further down, so that the wait cursor is taken off on both
        // paths before the message box opens.
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        showError(this, QStringLiteral("The results could not be exported:\n%1").arg(error));
        return false;
    }
    // Names the first file written, so at least one path is needed: three files give "Exported 3
    // files beside" and the first path. The message goes away after 8 seconds.
    ui->statusbar->showMessage(
        written.size() == 1
            ? QStringLiteral("Exported to %1").arg(qt(written.front()))
            : QStringLiteral("Exported %1 files beside %2").arg(written.size()).arg(qt(written.front())),
        8000);
    return true;
}

void MainWindow::openResultsFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Results"), QString(),
                                                      QStringLiteral("Velmora results (*.json);;All files (*)"));
    if (!path.isEmpty())
        openResults(path);
}

bool MainWindow::openResults(const QString& path)
{
    // Rows from a running worker would otherwise end up among the opened ones.
    if (workThread) {
        showError(this, QStringLiteral("Results cannot be opened while an analysis is running."));
        return false;
    }
    // Read in full before anything changes: a bad file leaves the tables as they are.
    std::shared_ptr<const velmora::ResultSet> results;
    try {
        results = std::make_shared<const velmora::ResultSet>(velmora::loadResultsJson(path.toStdString()));
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("%1\n\n%2").arg(QString::fromUtf8(e.what()), path));
        return false;
    }
    const velmora::RunRecord& record = *results->record;

    // A recount still going belongs to the former record; it is stopped and its result dropped so
    // that neither is taken for figures of the opened run.
    stopRecount();
    runRecount.reset();
    // Takes away the extra columns that wide rows of the former results needed.
    ui->tableWidgetFileKeywords->setColumnCount(2);
    clear_tables();
    QList<QVariantList> ranks, fileKeywords, keywords;
    for (const velmora::RankedRow& r : record.ranking)
        ranks.append(QVariantList{QVariant::fromValue(FilePair{qt(r.baseName), qt(r.path)}), qlonglong(r.keyTypes),
                                  qlonglong(r.keyTokens), r.normKeyTypes, r.normKeyTokens, qlonglong(r.allTypes),
                                  qlonglong(r.allTokens)});
    // Each word is converted once here, and the rows below share the string instead of converting
    // it again.
    QList<QString> words;
    for (const std::string& w : record.fileKeywordWords)
        words.append(qt(w));
    for (const velmora::FileKeywordsRow& f : record.fileKeywords) {
        QVariantList row{QVariant::fromValue(FilePair{qt(f.baseName), qt(f.path)})};
        // The row holds positions in the word list: 0 and 2 with the words "tax", "law", "court"
        // give "tax" and "court". Each position must be below the list's size.
        for (std::uint32_t k : f.keywords)
            row.append(words.at(qsizetype(k)));
        fileKeywords.append(row);
    }
    for (const velmora::KeywordRow& k : record.keywords)
        keywords.append(
            QVariantList{qt(k.keyword), qlonglong(k.freq), numberVariant(k.keyness), numberVariant(k.effect)});
    addResultRows(ranks, ui->tableWidgetResults);
    addFileKeywordRows(fileKeywords, ui->tableWidgetFileKeywords);
    addKeywordRows(keywords, ui->tableWidgetKeywords);
    // Sorting waits until every row is in, so the rows are not moved about while they are added.
    sortAndResizeTables();

    // The same pointer as in openedResults, which is how currentResults() recognises opened
    // results and exports them unchanged.
    runRecord = results->record;
    openedResults = results;
    // All three values go into one arg() call, so a "%2" in a file name is left alone. The "T"
    // between date and time becomes a space.
    resultsSource = QStringLiteral("Results from %1 (run of %2, Velmora %3)")
                        .arg(QFileInfo(path).fileName(), qt(record.started).replace(QLatin1Char('T'), QLatin1Char(' ')),
                             qt(results->version));
    // The views are given runRecord, so this has to follow its assignment above.
    resultsViews->setRun(runRecord);
    resultsMenu->setRunAvailable(true);
    updateRunSummary();
    updateRankingDetails();
    return true;
}

QString MainWindow::copyCommandLine()
{
    if (!runRecord)
        return {};
#ifdef Q_OS_WIN
    // PowerShell and POSIX shells quote arguments differently, so the command is built for the
    // platform's own kind.
    const velmora::Shell shell = velmora::Shell::PowerShell;
#else
    const velmora::Shell shell = velmora::Shell::Posix;
#endif
    // Lists too long for a command line go into files beside the logs.
    const QString folder = QFileInfo(loggerKeywordsFile).absolutePath();
    // Hyphens instead of colons in the time keep the stamp usable in a Windows file name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const velmora::CommandLine command =
        velmora::commandLine(runRecord->job, shell, folder.toStdString(), stamp.toStdString());
    // The list files are written before the clipboard is set, so a command that names them is not
    // handed out without them. If writing throws, the clipboard keeps its contents and the caller
    // gets an empty string.
    try {
        if (!command.listFiles.empty())
            QDir().mkpath(folder);
        velmora::writeListFiles(command);
    } catch (const std::exception& e) {
        showError(this, QString::fromUtf8(e.what()));
        return {};
    }
    const QString text = qt(command.command);
    QApplication::clipboard()->setText(text);
    ui->statusbar->showMessage(command.listFiles.empty()
                                   ? QStringLiteral("The velmora-cli command is on the clipboard.")
                                   : QStringLiteral("The velmora-cli command is on the clipboard; its file lists are "
                                                    "in %1.")
                                         .arg(QDir::toNativeSeparators(folder)),
                               8000);
    return text;
}
