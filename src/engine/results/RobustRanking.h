#pragma once

#include "engine/Types.h"
#include "engine/results/FileKeywordCounts.h"
#include "engine/results/RunRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The length-robust figures of one ranked file, beside the ranking's own.
struct RobustRow
{
    std::string baseName;
    std::string path;
    Count allTokens = 0;
    Count keyTypes = 0;
    Count keyTokens = 0;
    double normKeyTypes = 0.0;
    double normKeyTokens = 0.0;
    std::optional<double> rarefied; // none: a list-format target, or a file shorter than the sample
    std::optional<double> top3;     // none when KeyTokens is 0
};

// Which ranking figure a length-bias check is about.
enum class RankingFigure { NormKeyTypes, NormKeyTokens, Rarefied };

struct RobustFigures
{
    std::optional<Count> sampleSize; // n of the rarefaction; none for list-format targets or no tokens
    std::vector<RobustRow> rows;     // the ranked files, in target-list order
    // Spearman's rho of each figure with the files' token counts (files
    // without the figure left out); none where it is undefined.
    std::optional<double> rhoNormKeyTypes;
    std::optional<double> rhoNormKeyTokens;
    std::optional<double> rhoRarefied;

    std::optional<double> rho(RankingFigure figure) const;
};

// The figures of the files the record ranked. counts are countFileKeywords
// of the ranked files' paths in ranking order with the record's keywords;
// files beyond them (none given, or a stopped count) have no rarefied figure
// and no top-three share, but the rest.
// sampleSize: the rarefaction's n; none takes the smallest positive token
// count among the ranked files.
RobustFigures robustFigures(const RunRecord& record, const std::vector<FileKeywordCounts>& counts,
                            std::optional<Count> sampleSize = std::nullopt);

// The paths countFileKeywords needs for robustFigures, and the keywords.
std::vector<std::string> rankedPaths(const RunRecord& record);
std::vector<std::string> recordKeywords(const RunRecord& record);

// The contents of file_ranking_robust.txt: a header and one line per file,
// tab-separated, reals in their shortest round-trip form, empty fields where
// a figure has no value.
std::string robustRankingText(const RobustFigures& figures);

// |rho| from which a figure counts as following file length.
constexpr double kLengthBiasRho = 0.5;

// The length-bias sentence of the run summary for the figure by which the
// ranking is ordered, or empty when there is none to give. seeAlso names
// where the rarefied figure is to be found.
std::string lengthBiasWarning(const RobustFigures& figures, RankingFigure figure, std::string_view seeAlso);

} // namespace velmora
