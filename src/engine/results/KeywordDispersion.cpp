#include "engine/results/KeywordDispersion.h"

#include "engine/results/FileKeywordCounts.h"

namespace velmora {

std::vector<KeywordDispersionRow> keywordDispersion(const RunRecord& run, const std::atomic<int>* runFlag)
{
    const std::vector<std::string> files = run.countedTargets();
    std::vector<std::string> keywords;
    keywords.reserve(run.keywords.size());
    for (const KeywordRow& row : run.keywords)
        keywords.push_back(row.keyword);
    const std::vector<FileKeywordCounts> counted = countFileKeywords(run.job, files, keywords, runFlag);
    if (counted.size() != files.size())
        return {}; // stopped part-way
    // One column of counts per keyword, in file order.
    std::vector<Count> tokens(files.size());
    std::vector<std::vector<Count>> perKeyword(keywords.size(), std::vector<Count>(files.size(), 0));
    for (std::size_t f = 0; f < counted.size(); ++f) {
        tokens[f] = counted[f].tokens;
        for (const auto& [k, n] : counted[f].keywords)
            perKeyword[k][f] = n;
    }
    std::vector<KeywordDispersionRow> rows;
    rows.reserve(keywords.size());
    for (std::size_t k = 0; k < keywords.size(); ++k)
        rows.push_back({keywords[k], dispersion(tokens, perKeyword[k])});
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
