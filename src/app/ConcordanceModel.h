#pragma once

#include "app/ConcordanceWorkers.h"
#include "engine/results/Concordance.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Text of the engine as a QString; a leading U+FEFF stays (Qt's own UTF-8
// conversion drops it, and it is a code point of the text).
QString qStringOf(std::string_view utf8);

// The hits of a concordance for a view. Hits arrive in batches; rows are
// shown a chunk at a time as the view scrolls (canFetchMore/fetchMore), so a
// million hits cost the view nothing until they are looked at. A row's text
// is built when it is first shown, from its file read again on a loader
// thread: until it arrives the row shows its keyword between placeholders.
// Sorts run on a worker too; the rows keep their order until it is done.
class ConcordanceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { File, Left, Keyword, Right, Position, ColumnCount };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kFetchChunk = 2000;

    // Left and right context of a row whose text is still being read.
    static constexpr const char* kPlaceholder = "\u2026";

    explicit ConcordanceModel(QObject* parent = nullptr);
    ~ConcordanceModel() override;

    // A new query: no hits, its files and keywords named, the index of the
    // search whose hits come (their sort tokens, the files' stamps); a sort
    // under way is given up.
    void reset(const std::vector<std::string>& files, const std::vector<std::string>& keywords,
               std::shared_ptr<const velmora::ConcordanceIndex> index);
    void append(std::vector<velmora::ConcordanceHit>&& hits);
    // None: text order, at once. A key: sorted on a worker, stably from text
    // order; sorted() says when the rows have their new order.
    void sortBy(std::optional<velmora::ConcordanceSort> key);
    bool sorting() const { return m_sorter != nullptr; }
    // Rows asked for whose text has not arrived yet.
    bool loadingLines() const { return !m_requested.isEmpty() || !m_toRequest.empty(); }
    // A cell's text built here and now (for copying a selection, which
    // must not hold placeholders).
    QString textNow(int row, int column) const;

    std::size_t hitCount() const { return m_hitCount; }
    const velmora::ConcordanceHit& hit(int row) const;
    const std::vector<std::string>& files() const { return m_files; }
    const std::shared_ptr<const velmora::ConcordanceIndex>& searchIndex() const { return m_index; }
    const std::vector<std::string>& keywords() const { return m_keywords; }
    // Hits so far of each keyword and each file, in query order.
    const std::vector<qint64>& perKeyword() const { return m_perKeyword; }
    const std::vector<qint64>& perFile() const { return m_perFile; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void sorted();

private:
    struct Line
    {
        QString left, keyword, right;
    };
    // The row's line, or none when it is being read (it is asked for).
    const Line* lineOf(int row) const;
    void requestLines();
    void takeLines(quint64 generation, const ConcordanceLoadedLines& lines);
    void stopSorting(bool wait = false);
    void dropBatches();

    // The hits stay in the batches they came in, which are the rows in text
    // order (a new batch appends no row by row: growing a vector of millions
    // of rows held the GUI thread for tenths of a second); sorted rows
    // point at them, so neither a new batch nor a sort moves a hit.
    std::vector<ConcordanceBatch> m_batches;
    std::vector<std::size_t> m_batchEnd; // rows up to the end of each batch
    std::size_t m_hitCount = 0;
    const velmora::ConcordanceHit& textOrderHit(std::size_t r) const;
    std::vector<std::uint32_t> m_sorted; // rows in text order; empty: text order
    std::shared_ptr<const velmora::ConcordanceIndex> m_index;
    std::vector<std::string> m_files;
    std::vector<QString> m_baseNames;
    std::vector<std::string> m_keywords;
    std::vector<qint64> m_perKeyword;
    std::vector<qint64> m_perFile;
    int m_shown = 0;
    quint64 m_generation = 0; // of the query; lines of an earlier one are dropped
    // Lines last shown, by hit; hits asked of the loader.
    QHash<quintptr, Line> m_lines;
    mutable QSet<quintptr> m_requested;
    mutable std::vector<ConcordanceTextLoader::Request> m_toRequest;
    ConcordanceTextLoader* m_loader = nullptr;
    ConcordanceSortWorker* m_sorter = nullptr;
};
