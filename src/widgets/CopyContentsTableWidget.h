#pragma once

#include <QTableWidget>

#include <functional>

// A result table whose selection copies to the clipboard as tab-separated text
// with a header line, and whose first-column cells open the file they name
// (the full path is kept under item-data role 1) with the system's opener.
// Keys other than Copy and Select All are swallowed: the tables are read-only.
class CopyContentsTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    using FileOpener = std::function<void(const QString& path)>;

    explicit CopyContentsTableWidget(QWidget* parent = nullptr);

    // Replaces how a clicked file is opened (tests use this); an empty
    // function restores the system opener.
    void setFileOpener(FileOpener opener);

    // The text copyTableItems puts on the clipboard; empty when nothing is selected.
    QString selectionText() const;

    // Opens a file with the application the platform associates with it.
    static void openWithSystem(const QString& path);

public slots:
    void fileNameClicked(int row, int column);
    void copyTableItems();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    FileOpener m_opener;
};
