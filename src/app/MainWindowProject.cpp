/*
 * Saves the window's settings as a project file and fills the window from one. saveProject copies
 * the widgets into a velmora::Project and writes it; openProject loads one and sets the same
 * widgets from it, so a setting added to one needs its counterpart in the other. Both turn
 * exceptions from the project functions into a message box and return false. setupProject needs
 * resultsMenu to exist, as it hangs the two actions there.
 */
#include "app/MainWindow.h"

#include "app/RankingDetailsDialog.h"
#include "app/ResultsMenu.h"
#include "project/ProjectFile.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

const QString kFilter = QStringLiteral("Velmora projects (*.velmora);;All files (*)");

// toStdString() writes UTF-8 and fromStdString() in toQt reads it, so file names with non-ASCII
// letters survive the way through a project.
std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

QStringList toQt(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

// The position in this list is the column number in the keyword table: column 2 is "keyness". The
// names are stored in project files, so renaming one makes openProject miss it in older files.
const QStringList kSections = {QStringLiteral("keyword"), QStringLiteral("freq"), QStringLiteral("keyness"),
                               QStringLiteral("effect_size")};

} // namespace

void MainWindow::setupProject()
{
    auto* save = new QAction(QStringLiteral("Save Project..."), this);
    save->setObjectName(QStringLiteral("actionSave_Project"));
    auto* open = new QAction(QStringLiteral("Open Project..."), this);
    open->setObjectName(QStringLiteral("actionOpen_Project"));
    resultsMenu->addProjectAction(save);
    resultsMenu->addProjectAction(open);
    connect(save, &QAction::triggered, this, &MainWindow::saveProjectAs);
    connect(open, &QAction::triggered, this, &MainWindow::openProjectFile);
}

void MainWindow::saveProjectAs()
{
    // A cancelled dialog returns an empty path, which ends the save without a message.
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Project"), QString(), kFilter);
    if (path.isEmpty())
        return;
    // Only a name without a suffix gets one: "corpus" becomes "corpus.velmora", while "corpus.txt"
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".velmora");
    saveProject(path);
}

void MainWindow::openProjectFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Project"), QString(), kFilter);
    if (!path.isEmpty())
        openProject(path);
}

// Reports a failure to the user itself, so a caller such as saveProjectAs need not look at the
// result.
bool MainWindow::saveProject(const QString& path)
{
    velmora::Project project;
    velmora::AnalysisJob& job = project.job;
    job.tabIndex = ui->tabWidget->currentIndex();
    job.tarFilenames = utf8(ui->listWidgetTarCorpus->getFileNames());
    job.refFilenames = utf8(ui->listWidgetRefCorpus->getFileNames());
    job.keywordFilenames = utf8(ui->listWidgetKeywordCorpus->getFileNames());
    job.useTarCorpusList = ui->radioButtonTarCorpusList->isChecked();
    job.useRefCorpusList = ui->radioButtonRefCorpusList->isChecked();
    job.keyness_measure = ui->comboBoxKeynessMeasure->currentText().toStdString();
    job.threshold = ui->comboBoxKeynessThreshold->currentText().toStdString();
    job.effect_measure = ui->comboBoxEffectMeasure->currentText().toStdString();
    job.cutoff = ui->spinBoxEffectCutOff->value();
    job.normValue = ui->spinBoxNormValue->value();
    job.ignoreCase = ui->checkBoxIgnoreCase->isChecked();
    job.tokenDef = ui->plainTextEditTokenDefinition->toPlainText().toStdString();
    job.useTarFilesSep = ui->checkBoxTarFilesSep->isChecked();
    const QHeaderView* header = ui->tableWidgetKeywords->horizontalHeader();
    // A section outside the four columns is saved as effect size, descending, the same fallback
    // that a run start uses. Section 1 with a descending indicator gives "freq" and true; section
    // -1 gives "effect_size" and true, whatever the indicator's order.
    const int section = header->sortIndicatorSection();
    job.sort_section = kSections.value(section, kSections.last()).toStdString();
    job.reverse_order =
        section >= 0 && section < kSections.size() ? header->sortIndicatorOrder() == Qt::DescendingOrder : true;
    project.rarefactionSize = rarefactionSize;
    try {
        velmora::saveProject(project, path.toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Velmora Error"),
                              QStringLiteral("The project could not be saved:\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// Loads the whole project before touching a widget, so a file that cannot be read leaves the
// window as it was. Files that no longer exist do not make it fail: they are left out, named in a
// warning at the end, and the result is still true.
bool MainWindow::openProject(const QString& path)
{
    velmora::Project project;
    try {
        project = velmora::loadProject(path.toStdString());
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora Error"), QString::fromUtf8(e.what()),
                        QMessageBox::Ok, this);
        // The text may quote parts of a path or file; as plain text, a "<" in it is shown and not
        // read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
    const std::vector<std::string> missing = velmora::missingFiles(project);
    // This has to come before the lists are filled from job below. The names stay in missing for
    // the warning.
    velmora::dropFiles(project, missing);

    const velmora::AnalysisJob& job = project.job;
    ui->tabWidget->setCurrentIndex(job.keywordListMode() ? 1 : 0);
    const std::pair<ListWidgetDragDrop*, const std::vector<std::string>*> lists[] = {
        {ui->listWidgetTarCorpus, &job.tarFilenames},
        {ui->listWidgetRefCorpus, &job.refFilenames},
        {ui->listWidgetKeywordCorpus, &job.keywordFilenames}};
    for (const auto& [list, files] : lists) {
        // Emptying first makes the project's files replace the list's contents; otherwise they
        // would be added to what is already there.
        list->removeAllFiles();
        list->addFiles(toQt(*files));
    }
    (job.useTarCorpusList ? ui->radioButtonTarCorpusList : ui->radioButtonTarCorpusRaw)->setChecked(true);
    (job.useRefCorpusList ? ui->radioButtonRefCorpusList : ui->radioButtonRefCorpusRaw)->setChecked(true);
    // A combo box that is not editable keeps its current entry when the text is not among its
    // choices.
    ui->comboBoxKeynessMeasure->setCurrentText(QString::fromStdString(job.keyness_measure));
    ui->comboBoxKeynessThreshold->setCurrentText(QString::fromStdString(job.threshold));
    ui->comboBoxEffectMeasure->setCurrentText(QString::fromStdString(job.effect_measure));
    ui->spinBoxEffectCutOff->setValue(job.cutoff);
    ui->spinBoxNormValue->setValue(job.normValue);
    ui->checkBoxIgnoreCase->setChecked(job.ignoreCase);
    ui->plainTextEditTokenDefinition->setPlainText(QString::fromStdString(job.tokenDef));
    ui->checkBoxTarFilesSep->setChecked(job.useTarFilesSep);
    // An unknown section name gives index -1, which saveProject and showKeywordOrder both read as
    // effect size, descending. A changed indicator also reaches showKeywordOrder through the
    // connection made in setupResults, which renews the line about the next run.
    ui->tableWidgetKeywords->horizontalHeader()->setSortIndicator(
        int(kSections.indexOf(QString::fromStdString(job.sort_section))),
        job.reverse_order ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The member is set even when no details dialog exists yet: showRankingDetails hands it to the
    // dialog on creation. A dialog already there has to be told here.
    rarefactionSize = project.rarefactionSize;
    if (rankingDetails)
        rankingDetails->sampleSizeBox()->setValue(rarefactionSize);

    if (!missing.empty()) {
        QMessageBox box(
            QMessageBox::Warning, QStringLiteral("Velmora"),
            QStringLiteral("%1 files of the project were not found and are left out of the lists:").arg(missing.size()),
            QMessageBox::Ok, this);
        box.setInformativeText(QString::fromStdString(velmora::missingFilesText(missing)).trimmed());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return true;
}
