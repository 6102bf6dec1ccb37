#pragma once

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QStringList>

// A list of corpus files. Rows show file names; beside them the list keeps
// each file's full path, and row i always shows the path at position i.
// Files arrive by drops from a file manager or through addFiles; the list stays
// free of duplicates (exact text) and in natural order.
//
// Rows cannot be dragged to new places inside the list: such drops are refused,
// so rows and paths never fall out of step.
class ListWidgetDragDrop : public QListWidget
{
    Q_OBJECT

public:
    explicit ListWidgetDragDrop(QWidget* parent = nullptr,
                                const QStringList& validExtensions = {QStringLiteral(".txt")});

    // Accepts the given extensions and the upper-case form of each, exactly.
    void setValidExtensions(const QStringList& extensions);
    QStringList validExtensions() const { return m_validExtensions; }

    // Rows show base names by default; with this on they show full paths.
    bool displayFullPath() const { return m_displayFullPath; }
    void setDisplayFullPath(bool on);

    void addFiles(const QStringList& paths);
    void removeFiles();
    void removeAllFiles();

    QStringList getFileNames() const { return m_fileNames; }
    int getFileCount() const { return static_cast<int>(m_fileNames.size()); }
    QStringList getDisplayNames() const;
    QStringList getSelectedItems() const;
    QStringList getSelectedDisplayItems() const;
    QList<int> getSelectedRows() const;
    int get_id_for_file_name(const QString& path) const;

    // Stable natural order: digit runs by value, the rest in full Unicode
    // lower case by code point, over the whole path.
    static QStringList naturalSort(const QStringList& paths);

    // The extension the list judges a path by: from the last dot of the final
    // component, when that dot is neither its first nor its last character.
    static QString extensionOf(const QString& path);

    // Puts the selected rows' full paths on the clipboard, one per line.
    void copySelection();

    // The menu of the last right-click (null before the first).
    QMenu* contextMenu() const { return m_menu; }

signals:
    void signalFileListChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showContextMenu(const QPoint& pos);
    void rebuildRows();
    QString displayName(const QString& path) const;
    bool isInternalDrag(const QDropEvent* event) const;
    bool answerDrag(QDragMoveEvent* event) const;

    QStringList m_fileNames;
    QStringList m_validExtensions;
    bool m_displayFullPath = false;
    QPointer<QMenu> m_menu;
};
