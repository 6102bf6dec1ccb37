/*
 * Keeps a list of file paths and shows one row for each, with row i standing for m_fileNames[i].
 * That match is the rule the rest relies on: selected rows are turned back into paths by index,
 * removals take the same index from both sides, and dragging rows within the list is refused. New
 * paths, whether passed in or dropped as URLs, go through addFiles, which filters, removes
 * duplicates, sorts and rebuilds the rows. Adding and removing end with signalFileListChanged.
 */
#include "widgets/ListWidgetDragDrop.h"

#include "engine/text/NaturalSort.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// Gives -1 when there is no separator, which baseName relies on. The backslash counts on Windows
// alone, since elsewhere it may be part of a file name.
qsizetype lastSeparator(const QString& path)
{
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
}

// For "a/b.txt" the separator is at 1 and the name starts at 2. Without a separator, -1 + 1 gives
// 0 and the whole text is the name; a path that ends in a separator gives an empty name.
QString baseName(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

} // namespace

ListWidgetDragDrop::ListWidgetDragDrop(QWidget* parent, const QStringList& validExtensions) : QListWidget(parent)
{
    setValidExtensions(validExtensions);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    // This mode by itself turns away drags from outside. The drag and drop handlers below take
    // events with URLs before the base class sees them.
    setDragDropMode(QAbstractItemView::InternalMove);
    // Makes a right click emit customContextMenuRequested, which the connection below needs.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ListWidgetDragDrop::showContextMenu);
}

// Accepts each extension as given and in upper case: ".txt" allows ".txt" and ".TXT" but not
// ".Txt". Paths already in the list are not checked again.
void ListWidgetDragDrop::setValidExtensions(const QStringList& extensions)
{
    QStringList all;
    for (const QString& ext : extensions) {
        all << ext << ext.toUpper();
    }
    // std::unique drops equal neighbours only, so the sort has to come first.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    m_validExtensions = all;
}

// The early return matters because rebuilding the rows loses the selection. The paths stay the
// same, so no change is signalled.
void ListWidgetDragDrop::setDisplayFullPath(bool on)
{
    if (m_displayFullPath == on)
        return;
    m_displayFullPath = on;
    rebuildRows();
}

// Returns the last dot and what follows, in its original case: "a.tar.gz" gives ".gz". A leading
// dot (".profile") or a trailing one ("a.") counts as no extension.
QString ListWidgetDragDrop::extensionOf(const QString& path)
{
    const QString name = baseName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == name.size())
        return QString();
    return name.mid(dot);
}

QStringList ListWidgetDragDrop::naturalSort(const QStringList& paths)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths)
        utf8.push_back(p.toUtf8());
    // The views point into the byte arrays in utf8, so that vector must be complete before this
    // and stay unchanged until the order is computed.
    std::vector<std::string_view> views;
    views.reserve(utf8.size());
    for (const QByteArray& u : utf8)
        views.emplace_back(u.constData(), static_cast<std::size_t>(u.size()));
    QStringList sorted;
    sorted.reserve(paths.size());
    // The order comes back as indexes, so the result holds the original strings and not copies
    // decoded from UTF-8.
    for (std::size_t i : velmora::naturalOrder(views))
        sorted.append(paths[static_cast<qsizetype>(i)]);
    return sorted;
}

QString ListWidgetDragDrop::displayName(const QString& path) const
{
    return m_displayFullPath ? path : baseName(path);
}

// Call this after m_fileNames has changed. It drops the selection along with the old rows.
void ListWidgetDragDrop::rebuildRows()
{
    clear();
    for (const QString& path : std::as_const(m_fileNames))
        addItem(displayName(path));
}

// Paths with another extension or none are dropped silently. Duplicates are found by exact text,
// so one file spelled in two ways stays twice. The signal is sent even when nothing new was added.
void ListWidgetDragDrop::addFiles(const QStringList& paths)
{
    QStringList merged = m_fileNames;
    for (const QString& path : paths) {
        const QString ext = extensionOf(path);
        if (!ext.isEmpty() && m_validExtensions.contains(ext))
            merged.append(path);
    }

    // Keep the first of each exact duplicate, then order.
    QSet<QString> seen;
    QStringList unique;
    unique.reserve(merged.size());
    for (const QString& path : std::as_const(merged)) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    m_fileNames = naturalSort(unique);

    rebuildRows();
    emit signalFileListChanged();
}

// With nothing selected, this empties the whole list.
void ListWidgetDragDrop::removeFiles()
{
    QList<int> rows = getSelectedRows();
    if (rows.isEmpty()) {
        clear();
        m_fileNames.clear();
    } else {
        // Highest first, so the rows still to go keep their numbers.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        // A row listed twice would otherwise also remove the one that had moved into its place.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int row : std::as_const(rows)) {
            // takeItem hands the item over to the caller, so it must be deleted here. The path at
            // the same index goes with it to keep both sides matched.
            delete takeItem(row);
            m_fileNames.removeAt(row);
        }
    }
    emit signalFileListChanged();
}

void ListWidgetDragDrop::removeAllFiles()
{
    clear();
    m_fileNames.clear();
    emit signalFileListChanged();
}

QStringList ListWidgetDragDrop::getDisplayNames() const
{
    QStringList names;
    names.reserve(m_fileNames.size());
    for (const QString& path : m_fileNames)
        names.append(displayName(path));
    return names;
}

// Rows come in the selection model's order, not sorted, and copied paths follow that order. The
// range check lets callers index m_fileNames without a test of their own.
QList<int> ListWidgetDragDrop::getSelectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : indexes) {
        if (index.row() >= 0 && index.row() < m_fileNames.size())
            rows.append(index.row());
    }
    return rows;
}

QStringList ListWidgetDragDrop::getSelectedItems() const
{
    QStringList paths;
    const QList<int> rows = getSelectedRows();
    for (int row : rows)
        paths.append(m_fileNames.at(row));
    return paths;
}

QStringList ListWidgetDragDrop::getSelectedDisplayItems() const
{
    QStringList names;
    const QList<int> rows = getSelectedRows();
    for (int row : rows)
        names.append(displayName(m_fileNames.at(row)));
    return names;
}

// Compares the full path, not the displayed name, and gives -1 when it is not in the list.
int ListWidgetDragDrop::get_id_for_file_name(const QString& path) const
{
    return static_cast<int>(m_fileNames.indexOf(path));
}

void ListWidgetDragDrop::copySelection()
{
    const QStringList paths = getSelectedItems();
    if (paths.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

void ListWidgetDragDrop::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// A drag from another application has no source widget here, so it does not count as internal.
bool ListWidgetDragDrop::isInternalDrag(const QDropEvent* event) const
{
    return event->source() == this && !event->mimeData()->hasUrls();
}

// Files from outside are taken; the list's own rows are not moved, since the
// list keeps natural order. True when the event has been answered here.
bool ListWidgetDragDrop::answerDrag(QDragMoveEvent* event) const
{
    // URLs are tested first, so a drag that carries them is taken wherever it started.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return true;
    }
    if (isInternalDrag(event)) {
        event->ignore();
        return true;
    }
    return false;
}

void ListWidgetDragDrop::dragEnterEvent(QDragEnterEvent* event)
{
    if (!answerDrag(event))
        QListWidget::dragEnterEvent(event);
}

void ListWidgetDragDrop::dragMoveEvent(QDragMoveEvent* event)
{
    if (!answerDrag(event))
        QListWidget::dragMoveEvent(event);
}

void ListWidgetDragDrop::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime->hasUrls()) {
        if (isInternalDrag(event)) {
            event->ignore();
            return;
        }
        QListWidget::dropEvent(event);
        return;
    }

    QStringList paths;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile()); // empty for a non-local URL, which addFiles rejects
    // Must come before the current row is set, since it sorts and renumbers the rows.
    addFiles(paths);
    event->acceptProposedAction();
    // Looks up where the first dropped path ended up: dropping "b.txt" on "a.txt" and "c.txt"
    // gives row 1. If that path was rejected the lookup gives -1, which leaves no current row.
    setCurrentRow(paths.isEmpty() ? -1 : get_id_for_file_name(paths.first()));
}

void ListWidgetDragDrop::showContextMenu(const QPoint& pos)
{
    if (m_menu)
        m_menu->deleteLater();
    // Kept in a member and on the heap because popup returns at once and the menu must outlive
    // this call. It is released when the next one is requested, or with the list that is its
    // parent.
    m_menu = new QMenu(this);
    const QString label = getSelectedRows().size() > 1 ? tr("Remove Items") : tr("Remove Item");
    QAction* remove = m_menu->addAction(label);
    connect(remove, &QAction::triggered, this, &ListWidgetDragDrop::removeFiles);
    // Non-blocking: the menu stays open while the event loop goes on.
    m_menu->popup(mapToGlobal(QPoint(0, 0)) + pos);
}
