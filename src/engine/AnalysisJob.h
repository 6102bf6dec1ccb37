#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// The option texts a job's keyness_measure, threshold and effect_measure take,
// in the order the window offers them.
inline const std::vector<std::string> keynessLabels = {"Log Likelihood (4-term)", "Log Likelihood (2-term)"};
inline const std::vector<std::string> thresholdLabels = {"0.05 + Bonferroni",
                                                         "0.05",
                                                         "0.01 + Bonferroni",
                                                         "0.01",
                                                         "0.001 + Bonferroni",
                                                         "0.001",
                                                         "0.0001 + Bonferroni",
                                                         "0.0001",
                                                         "0.00001",
                                                         "0.000001",
                                                         "0.0"};
inline const std::vector<std::string> effectLabels = {"Ratio of relative frequencies (RRF)",
                                                      "Diff of relative frequencies (DRF)",
                                                      "Difference Coefficient (Relative)",
                                                      "Yule's Q",
                                                      "%Diff",
                                                      "Dice coefficient",
                                                      "MU",
                                                      "Odds Ratio",
                                                      "Log Ratio"};

// The nineteen settings of one analysis run, in the order the worker takes
// them. Paths and labels are UTF-8.
struct AnalysisJob
{
    int tabIndex = 0; // 1: keyword-list mode; anything else: reference mode
    std::vector<std::string> tarFilenames;
    std::vector<std::string> refFilenames;     // reference mode only
    std::vector<std::string> keywordFilenames; // keyword-list mode only
    std::string keyness_measure = "Log Likelihood (4-term)";
    std::string threshold = "0.05 + Bonferroni";
    std::string effect_measure = "Ratio of relative frequencies (RRF)";
    int cutoff = 1000; // -1 keeps every keyword
    int normValue = 1000;
    bool ignoreCase = true;
    std::string tokenDef = "[\\p{L}]+";
    bool useTarCorpusList = false;
    bool useRefCorpusList = false;
    bool useTarFilesSep = false;
    std::string sort_section = "effect_size"; // "keyword", "freq", "keyness" or "effect_size"
    bool reverse_order = true;                // descending
    std::string loggerKeywordsFile;
    std::string loggerFileKeywordsFile;
    std::string loggerStatsFile;

    bool keywordListMode() const { return tabIndex == 1; }
};

// Why a job cannot start for want of files or of a token definition, in the
// order the window's Start and the command line check; null when nothing is
// missing.
inline const char* missingInput(bool keywordMode, std::size_t tar, std::size_t ref, std::size_t keywords,
                                bool tokenDefEmpty)
{
    if (!keywordMode && tar == 0 && ref == 0)
        return "No target or reference files loaded.";
    if (keywordMode && tar == 0 && keywords == 0)
        return "No target or keyword files loaded.";
    if (tar == 0)
        return "No target files loaded.";
    if (!keywordMode && ref == 0)
        return "No reference files loaded.";
    if (keywordMode && keywords == 0)
        return "No keyword files loaded.";
    if (tokenDefEmpty)
        return "No token definition given.";
    return nullptr;
}

} // namespace velmora
