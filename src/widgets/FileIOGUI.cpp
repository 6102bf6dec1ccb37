/*
 * Runs the file and folder choosers and returns what was picked as a list of paths in natural
 * order. The constructor derives the dialog filters from the extensions and installs the
 * QFileDialog calls as replaceable functions, through which openFiles and openDir ask the user.
 * Both remember the chosen folder in load_directory, which is where openFiles starts the next
 * time; a cancelled dialog leaves it unchanged.
 */
#include "widgets/FileIOGUI.h"

#include "widgets/ListWidgetDragDrop.h"

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

namespace {

// An extension without a filter of its own gives an empty string, and the constructor then adds
// nothing for it. openDir still matches files against that extension, because it reads
// validExtensions and not the filters.
QString filterFor(const QString& extension)
{
    if (extension == QLatin1String(".valid_documents"))
        return QStringLiteral("All Documents (*.txt *.TXT *.pdf *.PDF *.docx *.DOCX)");
    if (extension == QLatin1String(".txt"))
        return QStringLiteral("Text Documents (*.txt *.TXT)");
    return {};
}

} // namespace

FileIOGUI::FileIOGUI(const QStringList& extensions)
    : validExtensions(extensions),
      load_directory(QDir::homePath()),
      chooseFiles([](QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                     QString* selectedFilter, QFileDialog::Options options) {
          return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter, options);
      }),
      chooseDirectory([](QWidget* parent, const QString& caption, const QString& dir, QFileDialog::Options options) {
          return QFileDialog::getExistingDirectory(parent, caption, dir, options);
      })
{
    // Filters follow the order of the extensions. For ".valid_documents", ".txt" and ".pdf" the
    // list becomes All Documents, Text Documents and then All Files, as ".pdf" has no filter of
    // its own.
    for (const QString& ext : validExtensions) {
        const QString filter = filterFor(ext);
        if (!filter.isEmpty())
            filters << filter;
    }
    filters << QStringLiteral("All Files (*.*)");
}

QFileDialog::Options FileIOGUI::fileDialogOptions()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return {};
#else
    return QFileDialog::DontUseNativeDialog;
#endif
}

QFileDialog::Options FileIOGUI::dirDialogOptions()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QFileDialog::ShowDirsOnly;
#else
    return QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
#endif
}

QStringList FileIOGUI::naturalSort(const QStringList& paths)
{
    return ListWidgetDragDrop::naturalSort(paths);
}

QStringList FileIOGUI::openFiles(QWidget* parent, const QString& caption)
{
    QString selectedFilter;
    const QStringList chosen =
        chooseFiles(parent, caption, load_directory, filterString(), &selectedFilter, fileDialogOptions());
    const QStringList sorted = naturalSort(chosen);
    if (!sorted.isEmpty()) {
        const QString folder = QFileInfo(sorted.first()).absolutePath();
        // The folder of the first file in sorted order is remembered, provided it exists on disk,
        // so the next dialog is not sent to a missing place.
        if (QFileInfo(folder).isDir())
            load_directory = folder;
    }
    return sorted;
}

QStringList FileIOGUI::openDir(QWidget* parent, const QString& caption)
{
    const QString chosen = chooseDirectory(parent, caption, QString(), dirDialogOptions());
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
        return {};
    load_directory = chosen;

    // The walk and the sort work on std::string. toStdString and fromStdString both use UTF-8, so
    // names beyond ASCII survive the way there and back.
    std::vector<std::string> kept;
    std::vector<std::string> exts;
    for (const QString& e : validExtensions)
        exts.push_back(e.toStdString());
    fileIO.walkFilePaths(QDir::toNativeSeparators(chosen).toStdString(), [&](const std::string& path) {
        const std::string_view ext = velmora::FileIO::walkExtension(velmora::FileIO::baseName(path));
        // A file without an extension is passed over here, so even an empty entry in
        // validExtensions would match nothing.
        if (ext.empty())
            return;
        for (const std::string& e : exts) {
            // Returning at the first match keeps a path from being added twice when an extension
            // is listed twice.
            if (ext == e) {
                kept.push_back(path);
                return;
            }
        }
    });
    // Sorted after the walk, so the result does not depend on the order in which folders are
    // visited.
    kept = velmora::FileIO::natural_sort(std::move(kept));
    QStringList out;
    out.reserve(static_cast<qsizetype>(kept.size()));
    for (const std::string& p : kept)
        out << QString::fromStdString(p);
    return out;
}
