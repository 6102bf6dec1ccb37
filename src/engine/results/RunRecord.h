#pragma once

#include "engine/AnalysisJob.h"
#include "engine/AnalysisRun.h"
#include "engine/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One row of the keyword log, as reported.
struct KeywordRow
{
    std::string keyword;
    Count freq = 0;
    Number keyness;
    Number effect;
};

// What a finished or stopped run reported, kept for what comes after it: the
// concordance, dispersion, the robust ranking figures, exports. Plain values,
// so it can be handed to another thread as it is.
struct RunRecord
{
    AnalysisJob job;
    std::vector<KeywordRow> keywords; // keyword log order
    std::vector<RankedRow> ranking;   // statistics log order
    std::vector<std::string> counted; // every file counted into the run, in order (either corpus)
    // Reference mode: the keywords that passed the threshold, before the
    // cut-off; keyword-list mode: the words of the keyword lists. None when
    // the run did not get that far.
    std::optional<std::size_t> candidates;
    // Reference mode: the token totals of the two corpora, and each kept
    // keyword's frequency in the reference (keyword log order). None in
    // keyword-list mode and when the run did not get that far.
    std::optional<Count> targetTokens;
    std::optional<Count> referenceTokens;
    std::vector<Count> referenceFreqs;
    bool failed = false;
    bool stopped = false; // set by whoever stopped the run

    // The target files counted before the run ended, in target-list order;
    // all of them for a run that was not stopped.
    std::vector<std::string> countedTargets() const;
};

// Passes every report on to another sink and keeps a copy in a record.
class RecordingSink : public RunSink
{
public:
    RecordingSink(RunSink& next, RunRecord& record);

    void processed(const std::string& path) override;
    void keyed(const std::string& keyword, Count freq, const Number& keyness, const Number& effect) override;
    void filekeyed(const std::string& baseName, const std::string& path,
                   const std::vector<std::string_view>& keywords) override;
    void ranked(const RankedRow& row) override;
    void errored(const std::string& message) override;
    void counted(const std::string& path) override;
    void candidates(std::size_t count) override;
    void corpusTotals(Count targetTokens, Count referenceTokens, const TypeCounts& reference) override;

private:
    RunSink& m_next;
    RunRecord& m_record;
};

} // namespace velmora
