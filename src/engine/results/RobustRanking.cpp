/*
 * Sets length-robust figures beside a run's own ranking figures and measures how far each figure
 * follows file length. robustFigures joins the ranking to the separate keyword counts by position,
 * fills one row per ranked file, and only then correlates each figure's column with the token
 * counts. The table text and the length-bias sentence are both written from that finished result,
 * without going back to the record. A figure that has no value stays an empty optional throughout:
 * it is left out of the correlation and printed as an empty field.
 */
#include "engine/results/RobustRanking.h"

#include "engine/stats/RankCorrelation.h"
#include "engine/stats/Rarefaction.h"
#include "engine/stats/Top3Share.h"
#include "engine/text/NumberFormat.h"

#include <cmath>

namespace velmora {

namespace {

// Rho of a figure with the token counts, over the files that have it.
template <typename Get>
std::optional<double> rhoWithTokens(const std::vector<RobustRow>& rows, Get get)
{
    // Filled in step, so that figure[j] and tokens[j] come from the same file; a file without the
    // figure is skipped in both.
    std::vector<double> figure, tokens;
    for (const RobustRow& r : rows) {
        const std::optional<double> v = get(r);
        if (!v)
            continue;
        figure.push_back(*v);
        tokens.push_back(static_cast<double>(r.allTokens));
    }
    return spearmanRho(figure, tokens);
}

const char* figureName(RankingFigure figure)
{
    switch (figure) {
    case RankingFigure::NormKeyTypes:
        return "NormKeyTypes";
    case RankingFigure::NormKeyTokens:
        return "NormKeyTokens";
    case RankingFigure::Rarefied:
        return "Rarefied key types";
    }
    return "";
}

// -0.72: printf would follow the locale the window's application sets.
std::string twoDecimals(double x)
{
    // Rounding comes before the choice of sign, so -0.004 gives 0 hundredths and prints as 0.00,
    // not -0.00. For -0.05 the 5 hundredths split into 0, then the digits 0 and 5, which keeps the
    // leading zero.
    const long long hundredths = std::llround(std::fabs(x) * 100.0);
    std::string text = x < 0 && hundredths != 0 ? "-" : "";
    text += std::to_string(hundredths / 100);
    text += '.';
    text += static_cast<char>('0' + hundredths % 100 / 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

} // namespace

std::optional<double> RobustFigures::rho(RankingFigure figure) const
{
    switch (figure) {
    case RankingFigure::NormKeyTypes:
        return rhoNormKeyTypes;
    case RankingFigure::NormKeyTokens:
        return rhoNormKeyTokens;
    case RankingFigure::Rarefied:
        return rhoRarefied;
    }
    return std::nullopt;
}

std::vector<std::string> rankedPaths(const RunRecord& record)
{
    std::vector<std::string> paths;
    paths.reserve(record.ranking.size());
    for (const RankedRow& row : record.ranking)
        paths.push_back(row.path);
    return paths;
}

std::vector<std::string> recordKeywords(const RunRecord& record)
{
    std::vector<std::string> keywords;
    keywords.reserve(record.keywords.size());
    for (const KeywordRow& k : record.keywords)
        keywords.push_back(k.keyword);
    return keywords;
}

RobustFigures robustFigures(const RunRecord& record, const std::vector<FileKeywordCounts>& counts,
                            std::optional<Count> sampleSize)
{
    RobustFigures out;
    const std::size_t n = record.ranking.size();
    const bool listFormat = record.job.useTarCorpusList;
    // For list-format targets the sample size stays empty even when the caller passed one, and
    // with it every rarefied figure and its rho.
    if (!listFormat) {
        if (sampleSize) {
            out.sampleSize = sampleSize;
        } else {
            std::vector<Count> tokens;
            for (std::size_t i = 0; i < n; ++i)
                tokens.push_back(record.ranking[i].allTokens);
            out.sampleSize = defaultRarefactionSize(tokens);
        }
    }
    std::vector<Count> k;
    for (std::size_t i = 0; i < n; ++i) {
        const RankedRow& ranked = record.ranking[i];
        RobustRow row;
        row.baseName = ranked.baseName;
        row.path = ranked.path;
        row.allTokens = ranked.allTokens;
        row.keyTypes = ranked.keyTypes;
        row.keyTokens = ranked.keyTokens;
        row.normKeyTypes = ranked.normKeyTypes;
        row.normKeyTokens = ranked.normKeyTokens;
        // Matched by index alone, with no comparison of paths: counts in another order than the
        // ranking would give files each other's figures.
        if (i < counts.size()) {
            k.clear();
            for (const auto& pair : counts[i].keywords) // keyword-map order
                k.push_back(pair.second);
            if (out.sampleSize)
                row.rarefied = rarefiedKeyTypes(k, ranked.allTokens, *out.sampleSize);
            // Without key tokens there is no total to take a share of, so the field stays empty
            // rather than 0.
            if (ranked.keyTokens != 0)
                row.top3 = top3Share(k);
        }
        out.rows.push_back(std::move(row));
    }
    // The correlations need all rows in place. The first two figures exist for every row, while
    // the rarefied one can be missing, so its rho may rest on fewer files.
    out.rhoNormKeyTypes = rhoWithTokens(out.rows, [](const RobustRow& r) { return std::optional(r.normKeyTypes); });
    out.rhoNormKeyTokens = rhoWithTokens(out.rows, [](const RobustRow& r) { return std::optional(r.normKeyTokens); });
    out.rhoRarefied = rhoWithTokens(out.rows, [](const RobustRow& r) { return r.rarefied; });
    return out;
}

std::string robustRankingText(const RobustFigures& figures)
{
    std::string text = "File\tAllTokens\tKeyTypes\tRarefiedKeyTypes\tNormKeyTokens\tTop3Share\n";
    for (const RobustRow& r : figures.rows) {
        text += r.baseName;
        text += '\t';
        text += formatInt(r.allTokens);
        text += '\t';
        text += formatInt(r.keyTypes);
        text += '\t';
        // The tab is written whether or not there is a value, so later columns keep their place.
        if (r.rarefied)
            text += formatReal(*r.rarefied);
        text += '\t';
        text += formatReal(r.normKeyTokens);
        text += '\t';
        if (r.top3)
            text += formatReal(*r.top3);
        text += '\n';
    }
    return text;
}

std::string lengthBiasWarning(const RobustFigures& figures, RankingFigure figure, std::string_view seeAlso)
{
    const std::optional<double> rho = figures.rho(figure);
    // The tolerance takes rounding noise in rho: 0.5 exactly may come out a
    // last digit below.
    if (!rho || !(std::fabs(*rho) >= kLengthBiasRho - 1e-12))
        return {};
    const std::string value = twoDecimals(*rho);
    // A negative rho means the figure falls as token counts rise, which puts shorter files higher.
    // Zero cannot reach this point, as the threshold has already turned it away.
    const bool shorter = *rho < 0;
    std::string text = "Length bias: ";
    text += figureName(figure);
    text += " mostly follows file length (Spearman's rho with AllTokens ";
    text += value;
    text += shorter ? "), so shorter files rank higher" : "), so longer files rank higher";
    // The pointer leads to the rarefied figure, so it is dropped when that is the figure being
    // warned about.
    if (figure != RankingFigure::Rarefied && !seeAlso.empty()) {
        text += "; compare ";
        text += seeAlso;
    }
    return text;
}

} // namespace velmora
