#include "widgets/CopyContentsTableWidget.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <algorithm>

CopyContentsTableWidget::CopyContentsTableWidget(QWidget* parent) : QTableWidget(parent) {}

void CopyContentsTableWidget::setFileOpener(FileOpener opener)
{
    m_opener = std::move(opener);
}

void CopyContentsTableWidget::openWithSystem(const QString& path)
{
#if defined(Q_OS_WIN)
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#else
    // The opener gets an absolute path, so a file name that starts with "-"
    // or looks like "scheme:..." cannot be taken for an option or a URL.
    const QString absolute = QFileInfo(path).absoluteFilePath();
#if defined(Q_OS_MACOS)
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    QProcess process;
    process.start(program, {absolute});
    if (process.waitForStarted())
        process.waitForFinished(-1);
#endif
}

void CopyContentsTableWidget::fileNameClicked(int row, int column)
{
    if (column != 0)
        return;
    const QTableWidgetItem* cell = item(row, 0);
    if (!cell)
        return;
    const QString path = cell->data(Qt::DecorationRole).toString();
    if (path.isEmpty())
        return;
    if (m_opener)
        m_opener(path);
    else
        openWithSystem(path);
}

QString CopyContentsTableWidget::selectionText() const
{
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty())
        return QString();

    // Every row and column that holds a selected cell, in the order shown. For
    // a rectangle (the usual case) that is exactly the rectangle; for anything
    // else, crossings that are not selected give empty fields, so each line
    // still lines up with the header.
    QSet<QPair<int, int>> selected;
    QList<int> rows;
    QList<int> columns;
    for (const QModelIndex& index : indexes) {
        selected.insert({index.row(), index.column()});
        if (!rows.contains(index.row()))
            rows.append(index.row());
        if (!columns.contains(index.column()))
            columns.append(index.column());
    }
    const QHeaderView* vh = verticalHeader();
    const QHeaderView* hh = horizontalHeader();
    std::sort(rows.begin(), rows.end(), [vh](int a, int b) { return vh->visualIndex(a) < vh->visualIndex(b); });
    std::sort(columns.begin(), columns.end(), [hh](int a, int b) { return hh->visualIndex(a) < hh->visualIndex(b); });

    QStringList header;
    for (int column : std::as_const(columns)) {
        const QTableWidgetItem* h = horizontalHeaderItem(column);
        header.append(h ? h->text() : QString());
    }
    QString text = header.join(QLatin1Char('\t'));
    text += QLatin1Char('\n');
    for (int row : std::as_const(rows)) {
        QStringList fields;
        for (int column : std::as_const(columns)) {
            const QTableWidgetItem* cell = item(row, column);
            fields.append(cell && selected.contains({row, column}) ? cell->text() : QString());
        }
        text += fields.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text;
}

void CopyContentsTableWidget::copyTableItems()
{
    const QString text = selectionText();
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
}

void CopyContentsTableWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        copyTableItems();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    event->accept();
}
