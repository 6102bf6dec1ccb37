#include "app/MainWindow.h"

#include "app/ResultCells.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "worker/FilePair.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// File cells keep the full path under role 1, which Qt reads as the decoration.
// A text there is no icon, but the default delegate would still reserve an empty
// icon slot before the name; this delegate drops it.
class FileNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(Qt::DecorationRole).typeId() == QMetaType::QString) {
            option->features &= ~QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon();
            option->decorationSize = QSize(0, 0);
        }
    }
};

// The hidden rank cell of a file-keywords row. It holds a number from a ranking
// column, or a base name when the ranking table is sorted by "File", and keeps 0
// when another file of the same base name took its store entry. Qt's default
// comparison takes its rule from the left operand's type, which makes mixed
// cells compare inconsistently; here numbers compare by value, texts as texts,
// and numbers come before texts.
class RankItem : public QTableWidgetItem
{
public:
    RankItem() { setData(Qt::DisplayRole, qlonglong(0)); }

    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(Qt::DisplayRole), b = other.data(Qt::DisplayRole);
        const int ka = kind(a), kb = kind(b);
        if (ka != kb)
            return ka < kb;
        if (ka == 1)
            return a.toDouble() < b.toDouble();
        if (ka == 2)
            return a.toString() < b.toString();
        return false;
    }

private:
    static int kind(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            return 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return 1;
        default:
            return 2;
        }
    }
};

// Payloads that can become rows: the worker never sends an empty one.
QList<QVariantList> nonEmpty(const QList<QVariantList>& payloads)
{
    QList<QVariantList> rows;
    rows.reserve(payloads.size());
    for (const QVariantList& p : payloads)
        if (!p.isEmpty())
            rows.append(p);
    return rows;
}

void setHeaders(QTableWidget* table, const QStringList& labels, const QList<Qt::Alignment>& alignments)
{
    table->setColumnCount(int(labels.size()));
    for (int c = 0; c < labels.size(); ++c) {
        auto* header = new QTableWidgetItem(labels.at(c));
        header->setTextAlignment(alignments.at(c));
        table->setHorizontalHeaderItem(c, header);
    }
}

// Rows are appended unsorted: with sorting on, each new cell could move its row
// before the next cell is set.
class SortingPaused
{
public:
    explicit SortingPaused(QTableWidget* table) : m_table(table), m_was(table->isSortingEnabled())
    {
        if (m_was)
            m_table->setSortingEnabled(false);
    }
    ~SortingPaused()
    {
        if (m_was)
            m_table->setSortingEnabled(true);
    }

private:
    QTableWidget* m_table;
    bool m_was;
};

void emptyTable(QTableWidget* table)
{
    table->clearContents();
    table->setRowCount(0);
    table->setSortingEnabled(false);
}

// Cells go into a table with the model's signals held back: for each single
// cell the view would work out its place on screen, which costs more than the
// cell itself. The view hears of the whole block once at the end.
class BlockInsert
{
public:
    BlockInsert(QTableWidget* table, int rows) : m_table(table), m_top(table->rowCount()), m_rows(rows)
    {
        table->setRowCount(m_top + rows);
        m_wasBlocked = table->model()->blockSignals(true);
    }
    ~BlockInsert()
    {
        QAbstractItemModel* model = m_table->model();
        model->blockSignals(m_wasBlocked);
        if (!m_wasBlocked && m_rows > 0 && model->columnCount() > 0)
            emit model->dataChanged(model->index(m_top, 0), model->index(m_top + m_rows - 1, model->columnCount() - 1));
    }
    int top() const { return m_top; }

private:
    QTableWidget* m_table;
    int m_top;
    int m_rows;
    bool m_wasBlocked = false;
};

// Where a widened table's cells wait while it is empty. Kept from one
// widening to the next during a run: fresh memory for each would cost a page
// fault per 512 cells, on a virtual machine as much as the moving itself.
// Released when the run finishes.
std::vector<QTableWidgetItem*>& parkedCells()
{
    static std::vector<QTableWidgetItem*> cells;
    return cells;
}

void releaseParkedCells()
{
    std::vector<QTableWidgetItem*>().swap(parkedCells());
}

// Widens (or narrows) a table that has rows. Qt inserts new columns into one
// row after the other, moving all the rows below each time: with a few
// thousand files that took seconds per new "Key" column. Taking the cells
// out, widening the empty table and putting them back is one pass. The
// selection, the current cell and the scroll position stay as they were.
void widenTable(QTableWidget* table, int columns)
{
    const int rows = table->rowCount();
    const int before = table->columnCount();
    if (rows == 0) {
        table->setColumnCount(columns);
        return;
    }
    SortingPaused paused(table);
    QAbstractItemModel* model = table->model();
    QItemSelectionModel* selection = table->selectionModel();
    QList<QRect> selected;
    for (const QItemSelectionRange& range : selection->selection())
        selected.append(QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom())));
    const QModelIndex current = selection->currentIndex();
    const int currentRow = current.row(), currentColumn = current.column();
    const int across = table->horizontalScrollBar()->value();
    const int down = table->verticalScrollBar()->value();

    std::vector<QTableWidgetItem*>& cells = parkedCells();
    cells.assign(size_t(rows) * size_t(before), nullptr);
    {
        const QSignalBlocker quiet(model);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < before; ++c)
                cells[size_t(r) * size_t(before) + size_t(c)] = table->takeItem(r, c);
    }
    table->setRowCount(0);
    table->setColumnCount(columns);
    const int kept = std::min(before, columns);
    {
        BlockInsert block(table, rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < before; ++c) {
                QTableWidgetItem* cell = cells[size_t(r) * size_t(before) + size_t(c)];
                if (c < kept && cell)
                    table->setItem(r, c, cell);
                else
                    delete cell; // a narrowed table's dropped columns
            }
        }
    }
    cells.clear();

    QItemSelection restored;
    for (const QRect& rect : std::as_const(selected))
        if (rect.left() < kept)
            restored.select(model->index(rect.top(), rect.left()),
                            model->index(rect.bottom(), std::min(rect.right(), kept - 1)));
    if (!restored.isEmpty())
        selection->select(restored, QItemSelectionModel::ClearAndSelect);
    if (currentRow >= 0 && currentColumn < kept)
        selection->setCurrentIndex(model->index(currentRow, currentColumn), QItemSelectionModel::NoUpdate);
    // The scroll ranges first, then the positions in them.
    table->doItemsLayout();
    table->horizontalScrollBar()->setValue(across);
    table->verticalScrollBar()->setValue(down);
}

// Widening moves every cell of the table, so that rows arriving during a run
// wait on it; and a run widens again each time a file holds more keywords
// than any before it, which in a long table happens late as often as early.
// From this many cells on, a run's widening adds spare columns, hidden and
// without a header, which later rows take up at no cost; the finish drops
// those no row needed. A smaller table is widened exactly.
constexpr qint64 kSpareColumnsFrom = 100000;

// The columns shown: all but the hidden spare ones at the end (the hidden
// "Rank" column never counts as spare).
int shownColumns(QTableWidget* table)
{
    int n = table->columnCount();
    while (n > 2 && table->isColumnHidden(n - 1))
        --n;
    return n;
}

// Gives the file-keywords table the "Key n" columns that rows of `keywords`
// keywords need; a table with more columns keeps them. spare: a run's rows,
// for which a long table grows ahead of need.
void growKeyColumns(QTableWidget* table, int keywords, bool spare = false)
{
    const int needed = keywords + 2;
    const int shown = shownColumns(table);
    if (needed <= shown)
        return;
    const int columns = table->columnCount();
    if (needed > columns) {
        int wanted = needed;
        if (spare && qint64(table->rowCount()) * columns >= kSpareColumnsFrom)
            wanted += std::max(8, needed / 4);
        widenTable(table, wanted);
        for (int n = needed; n < wanted; ++n)
            table->setColumnHidden(n, true);
    }
    for (int n = shown; n < needed; ++n) {
        table->setColumnHidden(n, false);
        table->setHorizontalHeaderItem(n, new QTableWidgetItem(QStringLiteral("Key %1").arg(n - 1)));
    }
}

// After a run: the table as wide as its rows need.
void dropSpareColumns(QTableWidget* table)
{
    const int shown = shownColumns(table);
    if (shown < table->columnCount())
        widenTable(table, shown);
}

int mostKeywords(const QList<QVariantList>& rows)
{
    qsizetype most = 0;
    for (const QVariantList& row : rows)
        most = std::max(most, row.size() - 1);
    return int(most);
}

// Resizing a column to its contents measures up to a thousand of its cells,
// each text laid out anew; the keyword columns show the same few hundred
// keywords over and over, and counts repeat too, which made this most of a
// run's finish. While remembering, a compact cell is measured once per text
// shown: cells of one kind differ in nothing else.
class SizeMemoDelegate : public QStyledItemDelegate
{
public:
    explicit SizeMemoDelegate(QTableWidget* table) : QStyledItemDelegate(table), m_table(table) {}

    void setRemembering(bool on)
    {
        m_remembering = on;
        m_sizes.clear();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QTableWidgetItem* item = m_remembering ? m_table->itemFromIndex(index) : nullptr;
        if (!item || (item->type() != TextCell::Type && item->type() != NumberCell::Type))
            return QStyledItemDelegate::sizeHint(option, index);
        const auto key = qMakePair(item->type(), displayText(item->data(Qt::DisplayRole), option.locale));
        const auto known = m_sizes.constFind(key);
        if (known != m_sizes.cend())
            return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_sizes.insert(key, size);
        return size;
    }

private:
    QTableWidget* m_table;
    bool m_remembering = false;
    mutable QHash<QPair<int, QString>, QSize> m_sizes;
};

// Whether Qt's sort by `section` in `order` would leave every row where it
// is: its stable sort puts the rows with a cell in that column first, in
// order, then the rest as they stand. Rows are compared with the cells' own
// comparison, as Qt compares them; a column of mixed cell kinds is left to Qt.
bool inSortedOrder(const QTableWidget* table, int section, Qt::SortOrder order)
{
    if (section < 0 || section >= table->columnCount())
        return true; // no row has a cell there
    const QTableWidgetItem* previous = nullptr;
    bool gap = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* cell = table->item(r, section);
        if (!cell) {
            gap = true;
            continue;
        }
        if (gap || (previous && previous->type() != cell->type()))
            return false;
        if (previous && (order == Qt::AscendingOrder ? *cell < *previous : *previous < *cell))
            return false;
        previous = cell;
    }
    return true;
}

// Turns sorting on, which sorts the table by its sort indicator. Qt's sort
// builds two lists of model indexes over the whole table, rows times columns,
// even when no row moves: for the file-keywords table of a large run that is
// over 100 MB of fresh memory and most of the finish. When the rows already
// stand in sorted order, sorting is turned on with the indicator briefly on
// no column (the view sorts only for a column, or -1), then put back
// quietly, so that nothing sorts again.
void enableSorting(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    const int section = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    if (table->isSortingEnabled() || !inSortedOrder(table, section, order)) {
        table->setSortingEnabled(true);
        return;
    }
    {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(-2, order);
    }
    table->setSortingEnabled(true);
    {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(section, order);
    }
}

constexpr int kBatchInterval = 25;      // ms from a first pending row to its table update
constexpr int kSlice = 25;              // ms of table updates before other events get a turn
constexpr qsizetype kChunkCells = 4096; // cells between two looks at the clock

// The first rows of `pending` that hold about kChunkCells cells.
qsizetype chunkLength(const QList<QVariantList>& pending)
{
    qsizetype cells = 0, n = 0;
    while (n < pending.size() && cells < kChunkCells)
        cells += pending.at(n++).size();
    return n;
}

} // namespace

void MainWindow::configureTables()
{
    auto* results = ui->tableWidgetResults;
    setHeaders(results,
               {QStringLiteral("File"), QStringLiteral("KeyTypes"), QStringLiteral("KeyTokens"),
                QStringLiteral("NormKeyTypes"), QStringLiteral("NormKeyTokens"), QStringLiteral("AllTypes"),
                QStringLiteral("AllTokens")},
               {kLeft, kRight, kRight, kRight, kRight, kRight, kRight});
    results->setSortingEnabled(true);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results->sortItems(3, Qt::DescendingOrder);
    results->resizeColumnsToContents();
    results->setItemDelegate(new SizeMemoDelegate(results));
    results->setItemDelegateForColumn(0, new FileNameDelegate(results));
    connect(results, &QTableWidget::cellClicked, results, &CopyContentsTableWidget::fileNameClicked);
    rankHeader = results->horizontalHeader();

    auto* fileKeywords = ui->tableWidgetFileKeywords;
    setHeaders(fileKeywords, {QStringLiteral("File"), QStringLiteral("Rank"), QStringLiteral("Keywords")},
               {kLeft, kLeft, kLeft});
    fileKeywords->setSortingEnabled(true);
    fileKeywords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileKeywords->setColumnHidden(1, true);
    fileKeywords->resizeColumnsToContents();
    fileKeywords->setItemDelegate(new SizeMemoDelegate(fileKeywords));
    fileKeywords->setItemDelegateForColumn(0, new FileNameDelegate(fileKeywords));
    connect(fileKeywords, &QTableWidget::cellClicked, fileKeywords, &CopyContentsTableWidget::fileNameClicked);

    auto* keywords = ui->tableWidgetKeywords;
    setHeaders(keywords,
               {QStringLiteral("Keyword"), QStringLiteral("Freq"), QStringLiteral("Keyness"), QStringLiteral("Effect")},
               {kLeft, kRight, kRight, kRight});
    keywords->setSortingEnabled(true);
    keywords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keywords->sortItems(1, Qt::DescendingOrder);
    keywords->sortItems(2, Qt::DescendingOrder);
    keywords->sortItems(3, Qt::DescendingOrder);
    keywords->resizeColumnsToContents();
    keywords->setItemDelegate(new SizeMemoDelegate(keywords));

    pendingTimer = new QTimer(this);
    pendingTimer->setSingleShot(true);
    connect(pendingTimer, &QTimer::timeout, this, &MainWindow::showPendingRows);
}

// A row shown at once, after any that still wait for its table.
void MainWindow::showRanks(const QVariantList& payload)
{
    pendingRows.ranks.append(payload);
    addResultRows(std::exchange(pendingRows.ranks, {}), ui->tableWidgetResults);
}

void MainWindow::showFileKeywords(const QVariantList& payload)
{
    pendingRows.fileKeywords.append(payload);
    addFileKeywordRows(std::exchange(pendingRows.fileKeywords, {}), ui->tableWidgetFileKeywords);
}

void MainWindow::showKeywords(const QVariantList& payload)
{
    pendingRows.keywords.append(payload);
    addKeywordRows(std::exchange(pendingRows.keywords, {}), ui->tableWidgetKeywords);
}

void MainWindow::queueRanks(const QVariantList& payload)
{
    pendingRows.ranks.append(payload);
    if (!pendingTimer->isActive())
        pendingTimer->start(kBatchInterval);
}

void MainWindow::queueFileKeywords(const QVariantList& payload)
{
    pendingRows.fileKeywords.append(payload);
    if (!pendingTimer->isActive())
        pendingTimer->start(kBatchInterval);
}

void MainWindow::queueKeywords(const QVariantList& payload)
{
    pendingRows.keywords.append(payload);
    if (!pendingTimer->isActive())
        pendingTimer->start(kBatchInterval);
}

void MainWindow::showPendingRows()
{
    QElapsedTimer clock;
    clock.start();
    // All the "Key n" columns that the waiting rows need, in one go.
    growKeyColumns(ui->tableWidgetFileKeywords, mostKeywords(pendingRows.fileKeywords), true);

    const auto feed = [&](QList<QVariantList>& pending, QTableWidget* table,
                          void (MainWindow::*add)(const QList<QVariantList>&, QTableWidget*)) {
        while (!pending.isEmpty() && clock.elapsed() < kSlice) {
            const qsizetype n = chunkLength(pending);
            (this->*add)(pending.first(n), table);
            pending.remove(0, n);
        }
    };
    feed(pendingRows.ranks, ui->tableWidgetResults, &MainWindow::addResultRows);
    feed(pendingRows.keywords, ui->tableWidgetKeywords, &MainWindow::addKeywordRows);
    feed(pendingRows.fileKeywords, ui->tableWidgetFileKeywords, &MainWindow::addFileKeywordRows);

    if (!pendingRows.ranks.isEmpty() || !pendingRows.keywords.isEmpty() || !pendingRows.fileKeywords.isEmpty()) {
        pendingTimer->start(0); // the rest right after the events that waited meanwhile
        return;
    }
    pendingRows = PendingRows();
    if (finishWaiting)
        finishRun();
}

void MainWindow::addResultRow(const QVariantList& payload, QTableWidget* table)
{
    addResultRows({payload}, table);
}

void MainWindow::addFileKeywordRow(const QVariantList& payload, QTableWidget* table)
{
    addFileKeywordRows({payload}, table);
}

void MainWindow::addKeywordRow(const QVariantList& payload, QTableWidget* table)
{
    addKeywordRows({payload}, table);
}

void MainWindow::addResultRows(const QList<QVariantList>& payloads, QTableWidget* table)
{
    const QList<QVariantList> rows = nonEmpty(payloads);
    if (rows.isEmpty())
        return;
    SortingPaused paused(table);
    const int columns = table->columnCount();
    BlockInsert block(table, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& payload = rows.at(i);
        const int row = block.top() + i;
        const int cells = std::min(int(payload.size()), columns);
        for (int c = 0; c < cells; ++c)
            table->setItem(row, c, c == 0 ? new FileCell(payload.at(0).value<FilePair>()) : numberCell(payload.at(c)));
    }
}

void MainWindow::addFileKeywordRows(const QList<QVariantList>& payloads, QTableWidget* table)
{
    const QList<QVariantList> rows = nonEmpty(payloads);
    if (rows.isEmpty())
        return;
    SortingPaused paused(table);
    growKeyColumns(table, mostKeywords(rows));
    BlockInsert block(table, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& payload = rows.at(i);
        const int row = block.top() + i;
        auto* name = new FileCell(payload.at(0).value<FilePair>());
        table->setItem(row, 0, name);
        auto* rank = new RankItem;
        rank->setTextAlignment(kLeft);
        table->setItem(row, 1, rank);
        resultsRankStore.insert(name->text(), rank);
        for (int k = 1; k < payload.size(); ++k)
            table->setItem(row, k + 1, new TextCell(payload.at(k).toString()));
    }
}

void MainWindow::addKeywordRows(const QList<QVariantList>& payloads, QTableWidget* table)
{
    const QList<QVariantList> rows = nonEmpty(payloads);
    if (rows.isEmpty())
        return;
    SortingPaused paused(table);
    const int columns = table->columnCount();
    BlockInsert block(table, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& payload = rows.at(i);
        const int row = block.top() + i;
        const int cells = std::min(int(payload.size()), columns);
        for (int c = 0; c < cells; ++c)
            table->setItem(row, c, c == 0 ? new TextCell(payload.at(0).toString()) : numberCell(payload.at(c)));
    }
}

// Columns added to an empty table cost nothing, while widening one that holds
// rows moves every cell; so a run's widest row gets its columns before the
// rows come, hidden and without a header like spare ones, and rows show
// them as they need them. Should a file have changed since it was counted,
// the rows still grow the table, and the finish drops what no row needed.
void MainWindow::reserveKeyColumns(int keywords)
{
    QTableWidget* table = ui->tableWidgetFileKeywords;
    const int columns = table->columnCount();
    const int wanted = keywords + 2;
    if (table->rowCount() > 0 || wanted <= columns)
        return;
    table->setColumnCount(wanted);
    for (int c = columns; c < wanted; ++c)
        table->setColumnHidden(c, true);
}

bool MainWindow::hasSpareKeyColumns() const
{
    return shownColumns(ui->tableWidgetFileKeywords) < ui->tableWidgetFileKeywords->columnCount();
}

void MainWindow::dropSpareKeyColumns()
{
    dropSpareColumns(ui->tableWidgetFileKeywords);
}

void MainWindow::sortAndResizeTables()
{
    for (QTableWidget* table :
         {static_cast<QTableWidget*>(ui->tableWidgetResults), static_cast<QTableWidget*>(ui->tableWidgetFileKeywords),
          static_cast<QTableWidget*>(ui->tableWidgetKeywords)}) {
        enableSorting(table);
        auto* sizes = dynamic_cast<SizeMemoDelegate*>(table->itemDelegate());
        if (sizes)
            sizes->setRemembering(true);
        table->resizeColumnsToContents();
        if (sizes)
            sizes->setRemembering(false);
    }
    releaseParkedCells();
}

// Copies the value of column `section` of every ranking row into the rank cell of
// that file's file-keywords row, sorting the file-keywords table by the rank
// column after each row, so that it follows the ranking table's order.
//
// Sorting the whole table after every single update costs n sorts per click, far
// too slow for thousands of files. The same result comes from keeping the row
// order in a list: a stable sort of a sorted list in which one value changed only
// moves that entry, before or after the entries equal to it according to where it
// stood. The table itself is reordered once at the end.
void MainWindow::customSort(int section)
{
    QTableWidget* results = ui->tableWidgetResults;
    QTableWidget* fileKeywords = ui->tableWidgetFileKeywords;
    const int rankRows = results->rowCount();
    if (rankRows == 0 || !rankHeader)
        return;
    const Qt::SortOrder order = rankHeader->sortIndicatorOrder();

    const int rows = fileKeywords->rowCount();
    const int columns = fileKeywords->columnCount();
    std::vector<QTableWidgetItem*> sequence;
    sequence.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        sequence.push_back(fileKeywords->item(r, 1));
    const bool complete = std::find(sequence.begin(), sequence.end(), nullptr) == sequence.end();
    // Only cells still in the table may be touched.
    const QSet<QTableWidgetItem*> live(sequence.begin(), sequence.end());

    const bool sorting = fileKeywords->isSortingEnabled();
    fileKeywords->setSortingEnabled(false);

    const auto before = [order](const QTableWidgetItem* a, const QTableWidgetItem* b) {
        return order == Qt::AscendingOrder ? *a < *b : *b < *a;
    };
    bool sortedOnce = false;
    for (int r = 0; r < rankRows; ++r) {
        const QTableWidgetItem* nameCell = results->item(r, 0);
        const QTableWidgetItem* valueCell = results->item(r, section);
        QTableWidgetItem* rank = nameCell ? resultsRankStore.value(nameCell->text(), nullptr) : nullptr;
        if (rank && !live.contains(rank))
            rank = nullptr;
        if (rank && valueCell)
            rank->setData(Qt::DisplayRole, valueCell->data(Qt::DisplayRole));
        else
            rank = nullptr;

        if (!complete) {
            // Rows without a rank cell: leave the placing of those to Qt.
            fileKeywords->sortItems(1, order);
            continue;
        }
        if (!sortedOnce) {
            std::stable_sort(sequence.begin(), sequence.end(), before);
            sortedOnce = true;
        } else if (rank) {
            const auto at = std::find(sequence.begin(), sequence.end(), rank);
            const auto position = at - sequence.begin();
            sequence.erase(at);
            const auto lo = std::lower_bound(sequence.begin(), sequence.end(), rank, before) - sequence.begin();
            const auto hi = std::upper_bound(sequence.begin(), sequence.end(), rank, before) - sequence.begin();
            sequence.insert(sequence.begin() + std::clamp(position, lo, hi), rank);
        }
    }

    if (complete) {
        // Rebuild the rows in the computed order; taken items keep their identity.
        QHash<QTableWidgetItem*, int> rowOf;
        for (int r = 0; r < rows; ++r)
            rowOf.insert(fileKeywords->item(r, 1), r);
        std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows));
        for (auto& row : taken)
            row.resize(size_t(columns), nullptr);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                taken[size_t(r)][size_t(c)] = fileKeywords->takeItem(r, c);
        for (int r = 0; r < rows; ++r) {
            const auto& source = taken[size_t(rowOf.value(sequence[size_t(r)]))];
            for (int c = 0; c < columns; ++c)
                if (source[size_t(c)])
                    fileKeywords->setItem(r, c, source[size_t(c)]);
        }
        // Already in order: this stable sort moves nothing and sets the indicator.
        fileKeywords->sortItems(1, order);
    }
    if (sorting)
        fileKeywords->setSortingEnabled(true);
}

void MainWindow::clear_tables()
{
    // Rows received before the Clear go with it. A waiting file-keywords row
    // leaves its base name in the rank store, like a row that was shown.
    pendingTimer->stop();
    for (const QVariantList& row : std::as_const(pendingRows.fileKeywords))
        if (!row.isEmpty())
            resultsRankStore.insert(row.at(0).value<FilePair>().baseName, nullptr);
    pendingRows = PendingRows();
    if (finishWaiting)
        pendingTimer->start(0);
    emptyTable(ui->tableWidgetResults);
    emptyTable(ui->tableWidgetFileKeywords);
    emptyTable(ui->tableWidgetKeywords);
    // The rank cells are gone; their entries stay, but point at nothing.
    for (auto it = resultsRankStore.begin(); it != resultsRankStore.end(); ++it)
        it.value() = nullptr;
}
