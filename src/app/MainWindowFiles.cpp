/*
 * Fills and empties the three corpus lists and shows the help texts. A label such as "Target"
 * selects the list through listFor, and the same label is put into the title of the file dialog.
 * The chosen files go straight from loadFileIOGUI into the list, which is the only state changed
 * here.
 */
#include "app/MainWindow.h"

#include "help/MarkdownViewerDialog.h"
#include "ui/MainWindowUI.h"
#include "widgets/FileIOGUI.h"
#include "widgets/ListWidgetDragDrop.h"

namespace {

// The corpus list a menu action or button names; null for an unknown label.
ListWidgetDragDrop* listFor(const MainWindowUI& ui, const QString& label)
{
    // The comparison is exact and case-sensitive: "target" matches nothing, yields null, and the
    // callers then do nothing.
    if (label == QLatin1String("Target"))
        return ui.listWidgetTarCorpus;
    if (label == QLatin1String("Reference"))
        return ui.listWidgetRefCorpus;
    if (label == QLatin1String("Keywords"))
        return ui.listWidgetKeywordCorpus;
    return nullptr;
}

void showMarkdown(QWidget* parent, const QString& title, const QString& path)
{
    // The dialog can live on the stack because exec() returns only after it is closed.
    MarkdownViewerDialog dialog(title, path, parent);
    dialog.exec();
}

} // namespace

void MainWindow::openFiles(const QString& label)
{
    ListWidgetDragDrop* list = listFor(*ui, label);
    if (!list)
        return;
    // An empty answer goes to the list too: it leaves the list as it is.
    list->addFiles(loadFileIOGUI->openFiles(this, QStringLiteral("Open %1 file(s)").arg(label)));
}

void MainWindow::openDir(const QString& label)
{
    ListWidgetDragDrop* list = listFor(*ui, label);
    if (!list)
        return;
    list->addFiles(loadFileIOGUI->openDir(this, QStringLiteral("Open %1 Directory").arg(label)));
}

void MainWindow::closeFiles(const QString& label)
{
    if (ListWidgetDragDrop* list = listFor(*ui, label))
        list->removeAllFiles();
}

void MainWindow::helpHelp()
{
    showMarkdown(this, QStringLiteral("Help"), helpFile);
}

void MainWindow::helpLicense()
{
    showMarkdown(this, QStringLiteral("License"), licenseFile);
}

void MainWindow::helpVersionHistory()
{
    showMarkdown(this, QStringLiteral("Version History"), versionHistoryFile);
}
