#pragma once

#include "engine/results/Concordance.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Shown in the Right column of a row whose file changed since the search.
inline constexpr const char* kChangedSinceSearch = "(changed since the search)";

// The decoded text of a file of a search as it is now; none when it cannot
// be read or differs from the text the search read (as its stamp says).
std::optional<std::string> textAsSearched(const std::string& path, std::size_t file,
                                          const velmora::ConcordanceIndex* index);

using ConcordanceBatch = std::shared_ptr<std::vector<velmora::ConcordanceHit>>;
// Rows as places in text order (the batches one after the other): 4 bytes a
// row where a pointer took 8.
using ConcordanceRows = std::shared_ptr<std::vector<std::uint32_t>>;

// Sorts a view's rows (the hits of its batches, in text order) off the GUI
// thread. It keeps the batches and the search's index alive, so a view may
// drop them meanwhile; stop() makes it give up within a few milliseconds and
// say nothing.
class ConcordanceSortWorker : public QThread
{
    Q_OBJECT

public:
    ConcordanceSortWorker(std::vector<ConcordanceBatch> batches, velmora::ConcordanceSort key,
                          std::vector<std::string> files, std::shared_ptr<const velmora::ConcordanceIndex> index,
                          QObject* parent = nullptr);
    // Counted as given up at once: a sort that ended a moment before is
    // dropped all the same (its result is never taken).
    void stop()
    {
        if (!m_stop.exchange(true))
            ++s_givenUp;
    }
    // Sorts given up on stop() so far, in this process.
    static int givenUp() { return s_givenUp.load(); }

signals:
    void sorted(ConcordanceRows rows);

protected:
    void run() override;

private:
    std::vector<ConcordanceBatch> m_batches;
    velmora::ConcordanceSort m_key;
    std::vector<std::string> m_files;
    std::shared_ptr<const velmora::ConcordanceIndex> m_index;
    std::atomic<bool> m_stop{false};
    static inline std::atomic<int> s_givenUp{0};
};

// A row's text as the loader built it; `hit` names the hit it belongs to.
struct ConcordanceLoadedLine
{
    quintptr hit = 0;
    QString left, keyword, right;
};
using ConcordanceLoadedLines = QList<ConcordanceLoadedLine>;

// Builds the text of the rows a view shows off the GUI thread: it reads
// their files (the last 64, at most 64 MB, stay) and hands the lines back in
// batches, one per file. A file whose text differs from the one the search
// read gives its rows the keyword and kChangedSinceSearch instead of text cut
// from wrong places. Requests of an earlier query are dropped.
class ConcordanceTextLoader : public QThread
{
    Q_OBJECT

public:
    struct Request
    {
        quintptr hit;                   // the view's name for the hit
        velmora::ConcordanceHit places; // its file and places (no sort tokens)
        QString keyword;                // shown when the file cannot be read
    };

    explicit ConcordanceTextLoader(QObject* parent = nullptr);
    ~ConcordanceTextLoader() override;

    // A new query: its files and its search's index (the files' stamps);
    // pending requests are dropped.
    void reset(quint64 generation, std::vector<std::string> files,
               std::shared_ptr<const velmora::ConcordanceIndex> index);
    void request(quint64 generation, std::vector<Request> requests);

signals:
    void loaded(quint64 generation, ConcordanceLoadedLines lines);

protected:
    void run() override;

private:
    struct Text
    {
        std::uint32_t file;
        std::string text; // decoded; empty when the file could not be read
        bool changed = false;
    };
    const Text& textOf(std::uint32_t file);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    quint64 m_generation = 0;
    std::shared_ptr<const std::vector<std::string>> m_files;
    std::shared_ptr<const velmora::ConcordanceIndex> m_index;
    std::vector<Request> m_queue;
    // Only the loader's thread touches these.
    std::shared_ptr<const std::vector<std::string>> m_textsOf;
    std::shared_ptr<const velmora::ConcordanceIndex> m_indexOf;
    std::deque<Text> m_texts;
};
