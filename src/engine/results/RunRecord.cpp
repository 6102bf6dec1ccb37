/*
 * Stands between a run and the sink it reports to: most reports leave a trace in the RunRecord and
 * are then passed on, so the record fills while the run goes on. The keyed reports have to come
 * before corpusTotals, which looks up one reference frequency for each keyword recorded by then.
 * Afterwards countedTargets works from the filled record alone, using its job, its stopped flag
 * and the counted paths.
 */
#include "engine/results/RunRecord.h"

#include <ctime>
#include <unordered_map>

namespace velmora {

std::vector<std::string> RunRecord::countedTargets() const
{
    if (!stopped)
        return job.tarFilenames;
    // A path may stand in both corpora and in a list more than once: each
    // count report stands for one entry, matched in list order.
    std::unordered_map<std::string, std::size_t> reports;
    for (const std::string& path : counted)
        ++reports[path];
    // The reference or keyword entries take their reports first, so a target is not credited with
    // a count made for the other list. If A stands in both lists and was reported once, the
    // reference uses that report up and target A counts as not reached; with two reports, one is
    // left for the target.
    if (!job.keywordListMode()) {
        for (const std::string& path : job.refFilenames) {
            auto it = reports.find(path);
            if (it != reports.end() && it->second > 0)
                --it->second;
        }
    } else {
        for (const std::string& path : job.keywordFilenames) {
            auto it = reports.find(path);
            if (it != reports.end() && it->second > 0)
                --it->second;
        }
    }
    std::vector<std::string> out;
    for (const std::string& path : job.tarFilenames) {
        auto it = reports.find(path);
        if (it == reports.end() || it->second == 0)
            break; // files are counted in list order: the rest were not reached
        --it->second;
        out.push_back(path);
    }
    return out;
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The text needs 19 characters and a terminator for a four-digit year, so 32 bytes leave room.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

RecordingSink::RecordingSink(RunSink& next, RunRecord& record) : m_next(next), m_record(record)
{
    if (m_record.started.empty())
        m_record.started = localTimeText();
}

void RecordingSink::processed(const std::string& path)
{
    m_next.processed(path);
}

void RecordingSink::keyed(const std::string& keyword, Count freq, const Number& keyness, const Number& effect)
{
    m_record.keywords.push_back({keyword, freq, keyness, effect});
    m_next.keyed(keyword, freq, keyness, effect);
}

void RecordingSink::filekeyed(const std::string& baseName, const std::string& path,
                              const std::vector<std::string_view>& keywords)
{
    FileKeywordsRow row{baseName, path, {}};
    row.keywords.reserve(keywords.size());
    for (std::string_view k : keywords) {
        // WordHash and equal_to<> are transparent, so a known word is found by its view without
        // building a string.
        auto it = m_wordIndex.find(k);
        if (it == m_wordIndex.end()) {
            // The index is the word count before the append below, so the first new word gets 0
            // and the third gets 2. Map and record both own copies of the text; the caller's views
            // need not outlive the call.
            it = m_wordIndex.emplace(std::string(k), std::uint32_t(m_record.fileKeywordWords.size())).first;
            m_record.fileKeywordWords.emplace_back(k);
        }
        row.keywords.push_back(it->second);
    }
    m_record.fileKeywords.push_back(std::move(row));
    m_next.filekeyed(baseName, path, keywords);
}

void RecordingSink::ranked(const RankedRow& row)
{
    m_record.ranking.push_back(row);
    m_next.ranked(row);
}

void RecordingSink::errored(const std::string& message)
{
    // The record keeps only the fact of the failure; the message goes to the next sink alone.
    m_record.failed = true;
    m_next.errored(message);
}

void RecordingSink::counted(const std::string& path)
{
    m_record.counted.push_back(path);
    m_next.counted(path);
}

void RecordingSink::candidates(std::size_t count)
{
    m_record.candidates = count;
    m_next.candidates(count);
}

void RecordingSink::corpusTotals(Count targetTokens, Count referenceTokens, const TypeCounts& reference)
{
    m_record.targetTokens = targetTokens;
    m_record.referenceTokens = referenceTokens;
    // Starting afresh keeps entry i here in step with keywords[i], even if totals are reported
    // twice.
    m_record.referenceFreqs.clear();
    m_record.referenceFreqs.reserve(m_record.keywords.size());
    for (const KeywordRow& row : m_record.keywords)
        m_record.referenceFreqs.push_back(reference.get(row.keyword));
    m_next.corpusTotals(targetTokens, referenceTokens, reference);
}

} // namespace velmora
