#include "app/ConcordanceModel.h"

#include "engine/RunError.h"
#include "engine/io/FileIO.h"
#include "engine/text/Decoding.h"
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
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_batches.clear();
    m_files = files;
    m_keywords = keywords;
    m_baseNames.clear();
    for (const std::string& f : files)
        m_baseNames.push_back(qStringOf(velmora::FileIO::baseName(f)));
    m_perKeyword.assign(keywords.size(), 0);
    m_perFile.assign(files.size(), 0);
    m_shown = 0;
    forgetLines();
    m_texts.clear();
    endResetModel();
}

void ConcordanceModel::append(std::vector<velmora::ConcordanceHit>&& hits)
{
    if (hits.empty())
        return;
    m_batches.push_back(std::move(hits));
    const std::vector<velmora::ConcordanceHit>& batch = m_batches.back();
    for (const velmora::ConcordanceHit& h : batch) {
        ++m_perKeyword[h.keyword];
        ++m_perFile[h.file];
        m_rows.push_back(&h);
    }
    // The first chunk shows at once; the rest as the view scrolls to it.
    if (m_shown < kFetchChunk && m_shown < static_cast<int>(m_rows.size()))
        fetchMore({});
}

void ConcordanceModel::sortBy(std::optional<velmora::ConcordanceSort> key)
{
    beginResetModel();
    if (key)
        velmora::sortHits(m_rows, *key, m_files);
    else
        velmora::sortHitsInTextOrder(m_rows);
    forgetLines();
    endResetModel();
}

void ConcordanceModel::forgetLines()
{
    for (Line& line : m_lines)
        line = Line();
}

std::string_view ConcordanceModel::textOf(std::uint32_t file) const
{
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        if (it->file != file)
            continue;
        if (it != m_texts.begin()) {
            Text found = std::move(*it);
            m_texts.erase(it);
            m_texts.push_front(std::move(found));
        }
        return m_texts.front().text;
    }
    Text read{file, {}};
    try {
        read.text = velmora::readTextFile(m_files[file]);
    } catch (const velmora::RunError&) {
        // Gone or changed since the search: the row keeps its keyword.
    }
    m_texts.push_front(std::move(read));
    // Sorted rows jump between files; a screenful rarely needs more than
    // this, and the texts stay within a bound however large the files.
    constexpr std::size_t kMaxTexts = 64, kMaxBytes = 64u << 20;
    std::size_t bytes = 0, kept = 0;
    for (const Text& t : m_texts) {
        bytes += t.text.size();
        if (kept > 0 && (kept >= kMaxTexts || bytes > kMaxBytes))
            break;
        ++kept;
    }
    m_texts.resize(kept, Text{0, {}});
    return m_texts.front().text;
}

const ConcordanceModel::Line& ConcordanceModel::lineOf(std::size_t hit) const
{
    Line& line = m_lines[hit % m_lines.size()];
    if (line.hit == hit)
        return line;
    const velmora::ConcordanceHit& h = *m_rows[hit];
    const std::string_view text = textOf(h.file);
    line.hit = hit;
    if (text.empty()) {
        line.left.clear();
        line.keyword = qStringOf(m_keywords[h.keyword]);
        line.right.clear();
        return line;
    }
    const velmora::ConcordanceLine built = velmora::concordanceLine(h, text);
    line.left = qStringOf(built.left);
    line.keyword = qStringOf(built.hit);
    line.right = qStringOf(built.right);
    return line;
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
            return lineOf(static_cast<std::size_t>(index.row())).left;
        case Keyword:
            return lineOf(static_cast<std::size_t>(index.row())).keyword;
        case Right:
            return lineOf(static_cast<std::size_t>(index.row())).right;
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
    return !parent.isValid() && m_shown < static_cast<int>(std::min<std::size_t>(m_rows.size(), INT_MAX));
}

void ConcordanceModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    const int available = static_cast<int>(std::min<std::size_t>(m_rows.size(), INT_MAX));
    const int more = std::min(kFetchChunk, available - m_shown);
    if (more <= 0)
        return;
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}
