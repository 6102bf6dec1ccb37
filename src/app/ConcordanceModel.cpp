#include "app/ConcordanceModel.h"

#include "engine/io/FileIO.h"
#include "engine/text/Utf8.h"

#include <algorithm>

QString qStringOf(std::string_view utf8)
{
    QString out = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF" && !out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out;
}

ConcordanceModel::ConcordanceModel(QObject* parent) : QAbstractTableModel(parent) {}

void ConcordanceModel::reset(const std::vector<std::string>& files, const std::vector<std::string>& keywords)
{
    beginResetModel();
    m_hits.clear();
    m_hits.shrink_to_fit();
    m_files = files;
    m_keywords = keywords;
    m_baseNames.clear();
    for (const std::string& f : files)
        m_baseNames.push_back(qStringOf(velmora::FileIO::baseName(f)));
    m_perKeyword.assign(keywords.size(), 0);
    m_perFile.assign(files.size(), 0);
    m_shown = 0;
    endResetModel();
}

void ConcordanceModel::append(std::vector<velmora::ConcordanceHit>&& hits)
{
    for (const velmora::ConcordanceHit& h : hits) {
        ++m_perKeyword[h.keyword];
        ++m_perFile[h.file];
    }
    const bool wasEmpty = m_hits.empty();
    if (wasEmpty)
        m_hits = std::move(hits);
    else
        m_hits.insert(m_hits.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
    // The first chunk shows at once; the rest as the view scrolls to it.
    if (m_shown < kFetchChunk && m_shown < static_cast<int>(m_hits.size()))
        fetchMore({});
}

void ConcordanceModel::sortBy(std::optional<velmora::ConcordanceSort> key)
{
    beginResetModel();
    if (key)
        velmora::sortHits(m_hits, *key, m_files);
    else
        velmora::sortHitsInTextOrder(m_hits);
    endResetModel();
}

int ConcordanceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int ConcordanceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConcordanceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    const velmora::ConcordanceHit& h = hit(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case File:
            return m_baseNames[h.file];
        case Left:
            return qStringOf(h.left());
        case Keyword:
            return qStringOf(h.hit());
        case Right:
            return qStringOf(h.right());
        case Position:
            return qlonglong(h.offset);
        default:
            return {};
        }
    }
    if (role == kPathRole || (role == Qt::ToolTipRole && index.column() == File))
        return qStringOf(m_files[h.file]);
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == Left || index.column() == Position)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {"File", "Left", "Keyword", "Right", "Position"};
    return section >= 0 && section < ColumnCount ? QString(names[section]) : QVariant();
}

bool ConcordanceModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_shown < static_cast<int>(std::min<std::size_t>(m_hits.size(), INT_MAX));
}

void ConcordanceModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    const int available = static_cast<int>(std::min<std::size_t>(m_hits.size(), INT_MAX));
    const int more = std::min(kFetchChunk, available - m_shown);
    if (more <= 0)
        return;
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}
