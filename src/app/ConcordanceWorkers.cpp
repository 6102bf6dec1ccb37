#include "app/ConcordanceWorkers.h"

#include "app/ConcordanceModel.h"
#include "engine/RunError.h"
#include "engine/text/Decoding.h"

#include <algorithm>

ConcordanceSortWorker::ConcordanceSortWorker(std::vector<ConcordanceBatch> batches, velmora::ConcordanceSort key,
                                             std::vector<std::string> files, QObject* parent)
    : QThread(parent), m_batches(std::move(batches)), m_key(key), m_files(std::move(files))
{}

void ConcordanceSortWorker::run()
{
    std::size_t count = 0;
    for (const ConcordanceBatch& batch : m_batches)
        count += batch->size();
    std::vector<const velmora::ConcordanceHit*> rows;
    rows.reserve(count);
    for (const ConcordanceBatch& batch : m_batches)
        for (const velmora::ConcordanceHit& h : *batch)
            rows.push_back(&h);
    const bool done = velmora::sortHits(rows, m_key, m_files, m_stop);
    if (!done)
        ++s_givenUp;
    else
        emit sorted(std::make_shared<std::vector<const velmora::ConcordanceHit*>>(std::move(rows)));
}

ConcordanceTextLoader::ConcordanceTextLoader(QObject* parent) : QThread(parent) {}

ConcordanceTextLoader::~ConcordanceTextLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    wait();
}

void ConcordanceTextLoader::reset(quint64 generation, std::vector<std::string> files)
{
    {
        std::lock_guard lock(m_mutex);
        m_generation = generation;
        m_files = std::make_shared<const std::vector<std::string>>(std::move(files));
        m_queue.clear();
    }
    m_wake.notify_all();
}

void ConcordanceTextLoader::request(quint64 generation, std::vector<Request> requests)
{
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return;
        m_queue.insert(m_queue.end(), std::make_move_iterator(requests.begin()),
                       std::make_move_iterator(requests.end()));
    }
    m_wake.notify_all();
}

std::string_view ConcordanceTextLoader::textOf(std::uint32_t file)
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
        if (file < m_textsOf->size())
            read.text = velmora::readTextFile((*m_textsOf)[file]);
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

void ConcordanceTextLoader::run()
{
    for (;;) {
        std::vector<Request> work;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            work.swap(m_queue);
            generation = m_generation;
            if (m_textsOf != m_files) {
                m_textsOf = m_files;
                m_texts.clear();
            }
        }
        // File by file, in the order first asked, so each file is read once.
        std::stable_sort(work.begin(), work.end(),
                         [](const Request& a, const Request& b) { return a.places.file < b.places.file; });
        for (std::size_t i = 0; i < work.size();) {
            {
                std::lock_guard lock(m_mutex);
                if (m_quit || generation != m_generation)
                    break; // a new query: its lines are wanted now
            }
            const std::uint32_t file = work[i].places.file;
            const std::string_view text = textOf(file);
            ConcordanceLoadedLines lines;
            for (; i < work.size() && work[i].places.file == file; ++i) {
                ConcordanceLoadedLine line;
                line.hit = work[i].hit;
                if (text.empty()) {
                    line.keyword = work[i].keyword;
                } else {
                    const velmora::ConcordanceLine built = velmora::concordanceLine(work[i].places, text);
                    line.left = qStringOf(built.left);
                    line.keyword = qStringOf(built.hit);
                    line.right = qStringOf(built.right);
                }
                lines.append(std::move(line));
            }
            emit loaded(generation, std::move(lines));
        }
    }
}
