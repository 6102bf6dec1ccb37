#pragma once

#include "engine/results/Concordance.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

// Text of the engine as a QString; a leading U+FEFF stays (Qt's own UTF-8
// conversion drops it, and it is a code point of the text).
QString qStringOf(std::string_view utf8);

// The hits of a concordance for a view. Hits arrive in batches; rows are
// shown a chunk at a time as the view scrolls (canFetchMore/fetchMore), so a
// million hits cost the view nothing until they are looked at. A row's text
// is built when it is shown, from its file read again (the last few files
// are kept).
class ConcordanceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { File, Left, Keyword, Right, Position, ColumnCount };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kFetchChunk = 2000;

    explicit ConcordanceModel(QObject* parent = nullptr);

    // A new query: no hits, its files and keywords named.
    void reset(const std::vector<std::string>& files, const std::vector<std::string>& keywords);
    void append(std::vector<velmora::ConcordanceHit>&& hits);
    // None: text order.
    void sortBy(std::optional<velmora::ConcordanceSort> key);

    std::size_t hitCount() const { return m_rows.size(); }
    const velmora::ConcordanceHit& hit(int row) const { return *m_rows[static_cast<std::size_t>(row)]; }
    const std::vector<std::string>& files() const { return m_files; }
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

private:
    struct Line
    {
        std::size_t hit = SIZE_MAX; // which hit it shows
        QString left, keyword, right;
    };
    struct Text
    {
        std::uint32_t file;
        std::string text; // decoded; empty when the file could not be read
    };
    const Line& lineOf(std::size_t hit) const;
    std::string_view textOf(std::uint32_t file) const;
    void forgetLines();

    // The hits stay in the batches they came in; rows point at them, so
    // neither a new batch nor a sort moves a hit.
    std::vector<std::vector<velmora::ConcordanceHit>> m_batches;
    std::vector<const velmora::ConcordanceHit*> m_rows;
    std::vector<std::string> m_files;
    std::vector<QString> m_baseNames;
    std::vector<std::string> m_keywords;
    std::vector<qint64> m_perKeyword;
    std::vector<qint64> m_perFile;
    int m_shown = 0;
    // Lines last shown, by hit; the decoded texts last read, newest first.
    mutable std::array<Line, 1024> m_lines;
    mutable std::deque<Text> m_texts;
};
