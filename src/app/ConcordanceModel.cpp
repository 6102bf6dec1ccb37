/*
 * Keeps the hits of a search in the batches they came in and presents them as table rows, in
 * arrival order or in a permutation computed by a sort worker. append() fills the batches and
 * counters, fetchMore() makes rows visible, and data() finds a row's hit through hit() and its
 * text through lineOf(). A missing text is asked of the loader thread by a queued call and comes
 * back through takeLines(), which has the view repaint. reset() must come before append(), because
 * it sizes the counters; it also raises the generation by which late lines are recognized.
 */
#include "app/ConcordanceModel.h"

#include "engine/RunError.h"
#include "engine/io/FileIO.h"
#include "engine/text/Decoding.h"
#include "engine/text/Utf8.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <utility>

QString qStringOf(std::string_view utf8)
{
    QString out = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Testing the result first keeps the mark from being doubled should the conversion have kept
    // it.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF" && !out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out;
}

ConcordanceModel::ConcordanceModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The loader is a child of the model, so the QObject destructor deletes it and thereby joins
    // its thread. The queued connection makes takeLines() run in the model's thread, where m_lines
    // can change without a lock.
    m_loader = new ConcordanceTextLoader(this);
    connect(m_loader, &ConcordanceTextLoader::loaded, this, &ConcordanceModel::takeLines, Qt::QueuedConnection);
    m_loader->start();
}

ConcordanceModel::~ConcordanceModel()
{
    // The sort worker has no parent, so it is waited for and deleted here; deleteLater() would
    // depend on an event loop still running.
    stopSorting(true);
    dropBatches();
}

void ConcordanceModel::dropBatches()
{
    // Millions of hits take a while to free: not on the GUI thread.
    if (m_batches.empty())
        return;
    // Hits that a running sort still shares are freed only when that sort lets go of them too.
    auto old = std::make_shared<std::vector<ConcordanceBatch>>(std::move(m_batches));
    m_batches.clear();
    QThreadPool::globalInstance()->start([old] { old->clear(); });
}

void ConcordanceModel::stopSorting(bool wait)
{
    if (!m_sorter)
        return;
    // Clearing m_sorter makes sorting() false at once and lets the handler in sortBy() turn away a
    // result that was already queued when the connection is cut.
    ConcordanceSortWorker* sorter = std::exchange(m_sorter, nullptr);
    disconnect(sorter, nullptr, this, nullptr);
    sorter->stop(); // it gives up within milliseconds and says nothing
    if (wait) {
        sorter->wait();
        delete sorter;
        return;
    }
    // Not waited for: it keeps the hits it sorts alive itself.
    connect(sorter, &QThread::finished, sorter, &QObject::deleteLater);
    // A thread that ended before the connect above does not emit finished() again, so its deletion
    // is asked for here.
    if (sorter->isFinished())
        sorter->deleteLater();
}

void ConcordanceModel::reset(const std::vector<std::string>& files, const std::vector<std::string>& keywords,
                             std::shared_ptr<const velmora::ConcordanceIndex> index)
{
    stopSorting();
    beginResetModel();
    // The new generation reaches the loader before any new request, so lines for the former hits
    // are turned away at both ends. m_lines and m_requested have to be emptied along with the
    // batches: they are keyed by hit address, and a freed address can turn up again for a new hit.
    ++m_generation;
    m_index = std::move(index);
    m_loader->reset(m_generation, files, m_index);
    m_sorted = {};
    m_batchEnd.clear();
    m_hitCount = 0;
    dropBatches();
    m_files = files;
    m_keywords = keywords;
    m_baseNames.clear();
    for (const std::string& f : files)
        m_baseNames.push_back(qStringOf(velmora::FileIO::baseName(f)));
    // append() indexes these by a hit's keyword and file number without a check, so there must be
    // one entry per keyword and per file.
    m_perKeyword.assign(keywords.size(), 0);
    m_perFile.assign(files.size(), 0);
    m_shown = 0;
    m_lines.clear();
    m_requested.clear();
    m_toRequest.clear();
    endResetModel();
}

void ConcordanceModel::append(std::vector<velmora::ConcordanceHit>&& hits)
{
    if (hits.empty())
        return;
    m_batches.push_back(std::make_shared<std::vector<velmora::ConcordanceHit>>(std::move(hits)));
    const std::vector<velmora::ConcordanceHit>& batch = *m_batches.back();
    for (const velmora::ConcordanceHit& h : batch) {
        ++m_perKeyword[h.keyword];
        ++m_perFile[h.file];
    }
    m_hitCount += batch.size();
    // Running totals: batches of 500 and 3000 hits give 500 and 3500. The test below then shows
    // 500 rows after the first batch and 2000 more after the second, and leaves the last 1000 to
    // the view.
    m_batchEnd.push_back(m_hitCount);
    // The first chunk shows at once; the rest as the view scrolls to it.
    if (m_shown < kFetchChunk && m_shown < static_cast<int>(std::min<std::size_t>(m_hitCount, INT_MAX)))
        fetchMore({});
}

void ConcordanceModel::sortBy(std::optional<velmora::ConcordanceSort> key)
{
    stopSorting();
    if (!key) {
        beginResetModel();
        m_sorted = {};
        endResetModel();
        emit sorted();
        return;
    }
    // Stable from text order, whatever order the rows show now.
    m_sorter = new ConcordanceSortWorker(m_batches, *key, m_files, m_index);
    ConcordanceSortWorker* sorter = m_sorter;
    connect(sorter, &ConcordanceSortWorker::sorted, this, [this, sorter](ConcordanceRows rows) {
        // A result may already be queued when its sort is replaced, and one of another length does
        // not match the hits now held; neither may touch the rows.
        if (sorter != m_sorter || rows->size() != m_hitCount)
            return;
        beginResetModel();
        m_sorted = std::move(*rows);
        endResetModel();
        // Cleared before sorted() goes out, so that listeners find sorting() false. The worker
        // emits from inside run(), so its thread may still be finishing and must end before the
        // object is deleted.
        m_sorter = nullptr;
        sorter->wait();
        sorter->deleteLater();
        emit sorted();
    });
    sorter->start();
}

// The row is not checked here; data() and textNow() test it against m_shown first. The reference
// holds until reset() gives up the batches.
const velmora::ConcordanceHit& ConcordanceModel::hit(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    return textOrderHit(m_sorted.empty() ? r : m_sorted[r]);
}

const velmora::ConcordanceHit& ConcordanceModel::textOrderHit(std::size_t r) const
{
    // Finds the first batch whose end lies beyond r. With ends 500 and 3500, r = 499 is hit 499 of
    // batch 0, and r = 500 is hit 500 - 500 = 0 of batch 1.
    const std::size_t b =
        static_cast<std::size_t>(std::upper_bound(m_batchEnd.begin(), m_batchEnd.end(), r) - m_batchEnd.begin());
    return (*m_batches[b])[r - (b == 0 ? 0 : m_batchEnd[b - 1])];
}

const ConcordanceModel::Line* ConcordanceModel::lineOf(int row) const
{
    const velmora::ConcordanceHit* h = &hit(row);
    // The address serves as the key because stored hits do not move: a loaded line still fits its
    // hit after a sort has given it another row.
    const quintptr id = reinterpret_cast<quintptr>(h);
    const auto found = m_lines.constFind(id);
    if (found != m_lines.constEnd())
        return &found.value();
    // One request per hit, however often the view paints the row while its text is being read.
    if (!m_requested.contains(id)) {
        m_requested.insert(id);
        ConcordanceTextLoader::Request r;
        r.hit = id;
        r.places = *h;
        r.keyword = qStringOf(m_keywords[h->keyword]);
        // A paint asks for a screenful: it goes to the loader in one piece.
        if (m_toRequest.empty())
            QMetaObject::invokeMethod(const_cast<ConcordanceModel*>(this), &ConcordanceModel::requestLines,
                                      Qt::QueuedConnection);
        m_toRequest.push_back(std::move(r));
    }
    return nullptr;
}

void ConcordanceModel::requestLines()
{
    // Taking the whole list leaves it empty, which makes the next miss in lineOf() queue a new
    // call. A reset() in between may have emptied it already.
    if (!m_toRequest.empty())
        m_loader->request(m_generation, std::exchange(m_toRequest, {}));
}

void ConcordanceModel::takeLines(quint64 generation, const ConcordanceLoadedLines& lines)
{
    if (generation != m_generation)
        return;
    // Lines of rows long scrolled past go; a view shows a few hundred.
    constexpr qsizetype kMaxLines = 20000;
    // With 19900 lines held, 200 new ones would make 20100, so all the old ones go. Rows still in
    // view miss in lineOf() at their next paint and are asked for again.
    if (m_lines.size() + lines.size() > kMaxLines)
        m_lines.clear();
    for (const ConcordanceLoadedLine& line : lines) {
        // Without this, a hit whose line is cleared later could not be requested again during this
        // query.
        m_requested.remove(line.hit);
        m_lines.insert(line.hit, Line{line.left, line.keyword, line.right});
    }
    // Lines are known by hit and not by row, so the whole shown range is announced as changed.
    if (m_shown > 0)
        emit dataChanged(index(0, Left), index(m_shown - 1, Right), {Qt::DisplayRole});
}

QString ConcordanceModel::textNow(int row, int column) const
{
    if (row < 0 || row >= m_shown)
        return {};
    if (column != Left && column != Keyword && column != Right)
        return data(index(row, column), Qt::DisplayRole).toString();
    if (const Line* line = lineOf(row))
        return column == Left ? line->left : column == Keyword ? line->keyword : line->right;
    const velmora::ConcordanceHit& h = hit(row);
    // No line has arrived, so the file is read on the calling thread for this one cell. The miss
    // in lineOf() has still left a request for the loader.
    const std::optional<std::string> text = textAsSearched(m_files[h.file], h.file, m_index.get());
    if (!text) {
        std::error_code error;
        // No text means unreadable or changed. If the path still exists, the Right column carries
        // the notice; either way Keyword falls back to the query's keyword and Left stays empty.
        if (column == Right && std::filesystem::exists(m_files[h.file], error))
            return QString::fromUtf8(kChangedSinceSearch);
        return column == Keyword ? qStringOf(m_keywords[h.keyword]) : QString();
    }
    const velmora::ConcordanceLine built = velmora::concordanceLine(h, *text);
    return qStringOf(column == Left ? built.left : column == Keyword ? built.hit : built.right);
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
        case Keyword:
        case Right: {
            const Line* line = lineOf(index.row());
            if (!line)
                return index.column() == Keyword ? qStringOf(m_keywords[h.keyword]) : QString::fromUtf8(kPlaceholder);
            return index.column() == Left ? line->left : index.column() == Keyword ? line->keyword : line->right;
        }
        case Position:
            return qlonglong(h.offset());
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
    // The order must match the Column enum, whose values index this array.
    static const char* const names[] = {"File", "Left", "Keyword", "Right", "Position"};
    return section >= 0 && section < ColumnCount ? QString(names[section]) : QVariant();
}

bool ConcordanceModel::canFetchMore(const QModelIndex& parent) const
{
    // Rows are counted in int, so hits beyond INT_MAX are not offered to the view.
    return !parent.isValid() && m_shown < static_cast<int>(std::min<std::size_t>(m_hitCount, INT_MAX));
}

void ConcordanceModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    const int available = static_cast<int>(std::min<std::size_t>(m_hitCount, INT_MAX));
    const int more = std::min(kFetchChunk, available - m_shown);
    if (more <= 0)
        return;
    // The range is inclusive: with 2500 of 3500 hits shown, rows 2500 to 3499 are added. m_shown
    // changes between the begin and end calls, as Qt requires of a row count.
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}
