#include "app/MainWindow.h"

#include "app/ResultCells.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "worker/FilePair.h"

#include <QHeaderView>
#include <QSet>
#include <QStyledItemDelegate>

#include <algorithm>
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
    fileKeywords->setItemDelegateForColumn(0, new FileNameDelegate(fileKeywords));
    connect(fileKeywords, &QTableWidget::cellClicked, fileKeywords, &CopyContentsTableWidget::fileNameClicked);

    auto* keywords = ui->tableWidgetKeywords;
    setHeaders(keywords,
               {QStringLiteral("Keyword"), QStringLiteral("Freq"), QStringLiteral("Keyness"),
                QStringLiteral("Effect")},
               {kLeft, kRight, kRight, kRight});
    keywords->setSortingEnabled(true);
    keywords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keywords->sortItems(1, Qt::DescendingOrder);
    keywords->sortItems(2, Qt::DescendingOrder);
    keywords->sortItems(3, Qt::DescendingOrder);
    keywords->resizeColumnsToContents();
}

void MainWindow::showRanks(const QVariantList& payload)
{
    addResultRow(payload, ui->tableWidgetResults);
}

void MainWindow::showFileKeywords(const QVariantList& payload)
{
    addFileKeywordRow(payload, ui->tableWidgetFileKeywords);
}

void MainWindow::showKeywords(const QVariantList& payload)
{
    addKeywordRow(payload, ui->tableWidgetKeywords);
}

void MainWindow::addResultRow(const QVariantList& payload, QTableWidget* table)
{
    if (payload.isEmpty())
        return;
    SortingPaused paused(table);
    const int row = table->rowCount();
    table->insertRow(row);
    for (int i = 0; i < payload.size(); ++i)
        table->setItem(row, i, i == 0 ? new FileCell(payload.at(0).value<FilePair>()) : numberCell(payload.at(i)));
}

void MainWindow::addFileKeywordRow(const QVariantList& payload, QTableWidget* table)
{
    if (payload.isEmpty())
        return;
    SortingPaused paused(table);
    const int keywordCount = int(payload.size()) - 1;
    const int columns = table->columnCount();
    if (keywordCount > columns - 2) {
        table->setColumnCount(keywordCount + 2);
        for (int n = columns; n <= keywordCount + 1; ++n)
            table->setHorizontalHeaderItem(n, new QTableWidgetItem(QStringLiteral("Key %1").arg(n - 1)));
    }

    const int row = table->rowCount();
    table->insertRow(row);
    auto* name = new FileCell(payload.at(0).value<FilePair>());
    table->setItem(row, 0, name);
    auto* rank = new RankItem;
    rank->setTextAlignment(kLeft);
    table->setItem(row, 1, rank);
    resultsRankStore.insert(name->text(), rank);
    for (int i = 1; i < payload.size(); ++i)
        table->setItem(row, i + 1, new TextCell(payload.at(i).toString()));
}

void MainWindow::addKeywordRow(const QVariantList& payload, QTableWidget* table)
{
    if (payload.isEmpty())
        return;
    SortingPaused paused(table);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new TextCell(payload.at(0).toString()));
    for (int i = 1; i < payload.size(); ++i)
        table->setItem(row, i, numberCell(payload.at(i)));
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
    emptyTable(ui->tableWidgetResults);
    emptyTable(ui->tableWidgetFileKeywords);
    emptyTable(ui->tableWidgetKeywords);
    // The rank cells are gone; their entries stay, but point at nothing.
    for (auto it = resultsRankStore.begin(); it != resultsRankStore.end(); ++it)
        it.value() = nullptr;
}
