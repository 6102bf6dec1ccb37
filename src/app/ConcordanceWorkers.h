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

using ConcordanceBatch = std::shared_ptr<std::vector<velmora::ConcordanceHit>>;
using ConcordanceRows = std::shared_ptr<std::vector<const velmora::ConcordanceHit*>>;

// Sorts a view's rows (the hits of its batches, in text order) off the GUI
// thread. It keeps the batches alive, so a view may drop them meanwhile;
// stop() makes it give up within a few milliseconds and say nothing.
class ConcordanceSortWorker : public QThread
{
    Q_OBJECT

public:
    ConcordanceSortWorker(std::vector<ConcordanceBatch> batches, velmora::ConcordanceSort key,
                          std::vector<std::string> files, QObject* parent = nullptr);
    void stop() { m_stop.store(true); }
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
// batches, one per file. Requests of an earlier query are dropped.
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

    // A new query: its files; pending requests are dropped.
    void reset(quint64 generation, std::vector<std::string> files);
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
    };
    std::string_view textOf(std::uint32_t file);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    quint64 m_generation = 0;
    std::shared_ptr<const std::vector<std::string>> m_files;
    std::vector<Request> m_queue;
    // Only the loader's thread touches these.
    std::shared_ptr<const std::vector<std::string>> m_textsOf;
    std::deque<Text> m_texts;
};
