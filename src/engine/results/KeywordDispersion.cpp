#include "engine/results/KeywordDispersion.h"

#include "engine/results/FileKeywordCounts.h"

#include <future>

namespace velmora {

std::vector<KeywordDispersionRow> keywordDispersion(const RunRecord& run, const std::atomic<int>* runFlag)
{
    const std::vector<std::string> files = run.countedTargets();
    std::vector<std::string> keywords;
    keywords.reserve(run.keywords.size());
    for (const KeywordRow& row : run.keywords)
        keywords.push_back(row.keyword);
    std::vector<FileKeywordCounts> counted = countFileKeywords(run.job, files, keywords, runFlag);
    if (counted.size() != files.size())
        return {}; // stopped part-way
    // The pairs that occur, regrouped by keyword (a keywords x files matrix
    // of counts took gigabytes when most of it is 0).
    std::vector<Count> tokens(files.size());
    std::vector<std::size_t> first(keywords.size() + 1, 0);
    for (std::size_t f = 0; f < counted.size(); ++f) {
        tokens[f] = counted[f].tokens;
        for (const auto& [k, n] : counted[f].keywords)
            ++first[k + 1];
    }
    for (std::size_t k = 0; k < keywords.size(); ++k)
        first[k + 1] += first[k];
    std::vector<std::pair<std::uint32_t, Count>> pairs(first.back());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t f = 0; f < counted.size(); ++f) {
        for (const auto& [k, n] : counted[f].keywords)
            pairs[next[k]++] = {static_cast<std::uint32_t>(f), n};
        std::vector<std::pair<std::uint32_t, Count>>().swap(counted[f].keywords);
    }
    const DispersionParts parts(tokens);
    std::vector<KeywordDispersionRow> rows(keywords.size());
    auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            rows[k] = {keywords[k], parts.of(PartCounts(pairs).subspan(first[k], first[k + 1] - first[k]))};
    };
    // DP walks every part for every keyword: the second half of the
    // keywords on another thread (a failure comes back through get()).
    const std::size_t half = keywords.size() / 2;
    auto other = std::async(std::launch::async, fill, half, keywords.size());
    try {
        fill(0, half);
    } catch (...) {
        other.wait();
        throw;
    }
    other.get();
    return rows;
}

std::string keywordDispersionText(const std::vector<KeywordDispersionRow>& rows)
{
    std::string out(kDispersionHeader);
    for (const KeywordDispersionRow& row : rows)
        out += dispersionRow(row.keyword, row.figures);
    return out;
}

} // namespace velmora
