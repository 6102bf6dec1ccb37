/*
 * Does the slow work of the hit table on two kinds of thread: one orders all hits by a sort key,
 * the other reads files again and cuts context lines out of them. The sorter runs once over its
 * own references to the batches and emits row numbers. The loader lives on, asleep until request()
 * fills its queue, and answers file by file through loaded(). reset() and request() share the
 * queue, file list, index and generation with run() under one mutex, while the cached texts are
 * used by run() and its helper textOf() alone.
 */
#include "app/ConcordanceWorkers.h"

#include "app/ConcordanceModel.h"
#include "engine/RunError.h"
#include "engine/text/Decoding.h"

#include <algorithm>
#include <filesystem>

// Returns the text only if its stamp equals the one the index holds, since a hit's places fit that
// text alone. An unreadable file and a changed one both give nullopt; callers tell them apart by
// testing whether the path exists.
std::optional<std::string> textAsSearched(const std::string& path, std::size_t file,
                                          const velmora::ConcordanceIndex* index)
{
    std::string text;
    try {
        text = velmora::readTextFile(path);
    } catch (const velmora::RunError&) {
        return std::nullopt;
    }
    // Hits without a stamp (not from a search of the file) are taken as they are.
    const std::optional<velmora::TextStamp> searched = index ? index->stamp(file) : std::nullopt;
    if (searched && velmora::stampOf(path, text) != *searched)
        return std::nullopt;
    return text;
}

ConcordanceSortWorker::ConcordanceSortWorker(std::vector<ConcordanceBatch> batches, velmora::ConcordanceSort key,
                                             std::vector<std::string> files,
                                             std::shared_ptr<const velmora::ConcordanceIndex> index, QObject* parent)
    : QThread(parent), m_batches(std::move(batches)), m_key(key), m_files(std::move(files)), m_index(std::move(index))
{}

void ConcordanceSortWorker::run()
{
    std::size_t count = 0;
    for (const ConcordanceBatch& batch : m_batches)
        count += batch->size();
    // The index is dereferenced without a check, so sorting by a key needs a non-null one.
    const velmora::ConcordanceRanks ranks(m_key, m_files, *m_index);
    std::vector<std::uint32_t> rank;
    rank.reserve(count);
    for (const ConcordanceBatch& batch : m_batches) {
        if (m_stop.load())
            return;
        // Entry i of rank belongs to row i in text order, so the batches are walked in the order
        // they came; the emitted row numbers count the same way.
        for (const velmora::ConcordanceHit& h : *batch)
            rank.push_back(ranks.of(h));
    }
    auto rows = std::make_shared<std::vector<std::uint32_t>>();
    if (velmora::orderByRank(rank, ranks.count(), *rows, &m_stop))
        emit sorted(std::move(rows));
}

ConcordanceTextLoader::ConcordanceTextLoader(QObject* parent) : QThread(parent) {}

ConcordanceTextLoader::~ConcordanceTextLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // The thread must have left run() before the members it uses are destroyed.
    wait();
}

void ConcordanceTextLoader::reset(quint64 generation, std::vector<std::string> files,
                                  std::shared_ptr<const velmora::ConcordanceIndex> index)
{
    {
        std::lock_guard lock(m_mutex);
        m_generation = generation;
        // Each reset makes a new vector, even for an equal list of files, so run() can compare
        // pointers to see that its cached texts are out of date.
        m_files = std::make_shared<const std::vector<std::string>>(std::move(files));
        m_index = std::move(index);
        m_queue.clear();
    }
    m_wake.notify_all();
}

void ConcordanceTextLoader::request(quint64 generation, std::vector<Request> requests)
{
    {
        std::lock_guard lock(m_mutex);
        // Requests of another query carry file numbers that do not belong to the present list.
        if (generation != m_generation)
            return;
        m_queue.insert(m_queue.end(), std::make_move_iterator(requests.begin()),
                       std::make_move_iterator(requests.end()));
    }
    m_wake.notify_all();
}

// Looks the file up in a cache kept with the most recently used text in front. The reference holds
// only until the next call, which may reorder or drop entries.
const ConcordanceTextLoader::Text& ConcordanceTextLoader::textOf(std::uint32_t file)
{
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        if (it->file != file)
            continue;
        if (it != m_texts.begin()) {
            Text found = std::move(*it);
            m_texts.erase(it);
            m_texts.push_front(std::move(found));
        }
        return m_texts.front();
    }
    Text read{file, {}, false};
    // A number out of range or an unreadable file still gets an entry with empty text, so the read
    // is not tried again for each row while the entry is cached.
    if (file < m_textsOf->size()) {
        const std::string& path = (*m_textsOf)[file];
        std::optional<std::string> text = textAsSearched(path, file, m_indexOf.get());
        if (text) {
            read.text = std::move(*text);
        } else {
            // Gone (the row keeps its keyword), or changed since the search:
            // its places would cut the new text anywhere.
            std::error_code error;
            read.changed = std::filesystem::exists(path, error);
        }
    }
    m_texts.push_front(std::move(read));
    // Sorted rows jump between files; a screenful rarely needs more than
    // this, and the texts stay within a bound however large the files.
    constexpr std::size_t kMaxTexts = 64, kMaxBytes = 64u << 20;
    std::size_t bytes = 0, kept = 0;
    for (const Text& t : m_texts) {
        bytes += t.text.size();
        // The newest text stays even if it alone exceeds the limit. With 40 MiB in front and 30
        // MiB behind it, the sum of 70 MiB passes 64 MiB and only the first is kept.
        if (kept > 0 && (kept >= kMaxTexts || bytes > kMaxBytes))
            break;
        ++kept;
    }
    m_texts.resize(kept, Text{0, {}, false});
    return m_texts.front();
}

void ConcordanceTextLoader::run()
{
    for (;;) {
        std::vector<Request> work;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            // reset() also notifies, with an empty queue; the predicate sends the thread back to
            // sleep then.
            m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            // Taking the whole queue lets the files be read without the lock, so request() and
            // reset() do not wait for the disk.
            work.swap(m_queue);
            generation = m_generation;
            if (m_textsOf != m_files) {
                m_textsOf = m_files;
                m_indexOf = m_index;
                m_texts.clear();
            }
        }
        // File by file, in the order first asked, so each file is read once.
        std::stable_sort(work.begin(), work.end(),
                         [](const Request& a, const Request& b) { return a.places.file < b.places.file; });
        // The sort puts files in order of their number and keeps the request order within each:
        // files 3, 1, 3 become 1, 3, 3. The inner loop moves i past one whole file at a time.
        for (std::size_t i = 0; i < work.size();) {
            {
                // Checked before each file, so a new query or the destructor waits for one file at
                // most. The work left over is dropped; the model's reset() has forgotten those
                // requests as well.
                std::lock_guard lock(m_mutex);
                if (m_quit || generation != m_generation)
                    break; // a new query: its lines are wanted now
            }
            const std::uint32_t file = work[i].places.file;
            const Text& read = textOf(file);
            const std::string_view text = read.text;
            ConcordanceLoadedLines lines;
            for (; i < work.size() && work[i].places.file == file; ++i) {
                ConcordanceLoadedLine line;
                line.hit = work[i].hit;
                // The places do not fit a changed text, so nothing is cut from it and the row gets
                // its keyword and a notice instead.
                if (read.changed) {
                    line.keyword = work[i].keyword;
                    line.right = QString::fromUtf8(kChangedSinceSearch);
                } else if (text.empty()) {
                    line.keyword = work[i].keyword;
                } else {
                    const velmora::ConcordanceLine built = velmora::concordanceLine(work[i].places, text);
                    line.left = qStringOf(built.left);
                    line.keyword = qStringOf(built.hit);
                    line.right = qStringOf(built.right);
                }
                lines.append(std::move(line));
            }
            // The generation travels with the lines because a reset() can still come before they
            // are delivered; takeLines() then drops them. Emitting per file lets rows fill in
            // while later files are still being read.
            emit loaded(generation, std::move(lines));
        }
    }
}
