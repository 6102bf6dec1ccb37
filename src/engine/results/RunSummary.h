#pragma once

#include "engine/results/FileKeywordCounts.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/RunRecord.h"
#include "engine/text/EncodingCheck.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A raw input file that decoded without error, but probably into nonsense.
struct SuspectFile
{
    std::string path;
    LikelyEncoding encoding;
};

// The raw files of a job (reference or keyword files, then targets, in list
// order, each path once) whose decoding looks wrong. Files that cannot be
// read or decoded are left to the run, which reports them. Stops before the
// next file once *runFlag is 0.
// A file in known (what the run found while it read the files) is not read
// again.
std::vector<SuspectFile> suspectEncodings(const AnalysisJob& job, const std::atomic<int>* runFlag = nullptr,
                                          const EncodingChecks* known = nullptr);

// The size on disk of the given files together; files gone since are left out.
std::uint64_t bytesOnDisk(const std::vector<std::string>& paths);

// Keyword-list mode: the distinct words of the job's keyword files, read as
// the run read them; none when a file cannot be read (the run said why).
std::optional<std::size_t> listedKeywords(const AnalysisJob& job);

// What the summary says beyond the record itself.
struct SummaryFacts
{
    std::optional<std::size_t> listed;                // listedKeywords, where the record has no candidates
    std::vector<std::string> tokenDefinitionWarnings; // tokenDefinitionWarnings of the job's definition
    bool tooFewTokens = false;                        // tokensPerSizeLow
    std::string lengthBias;                           // lengthBiasWarning, or empty
    std::vector<SuspectFile> suspects;
};

// True when the record's raw target files yielded fewer than one token per
// 1,000 bytes of their size on disk (never for list-format targets).
bool tokensPerSizeLow(const RunRecord& record);

// The ranking figure whose length bias the summary reports when the ranking
// is ordered by the given column of the ranking table (0 File ... 6
// AllTokens): NormKeyTokens for its own column, NormKeyTypes otherwise.
RankingFigure figureOfRankingColumn(int column);

// The order that decides the keyword cut-off: "by Effect, largest first".
std::string keywordOrderText(const std::string& sortSection, bool reverseOrder);

// The summary of a finished or stopped run, one line per fact, plain digits.
std::vector<std::string> runSummaryLines(const RunRecord& record, const SummaryFacts& facts);

// What a run's files give when read again after it, for the summary and
// Ranking Details.
struct RunRecount
{
    std::vector<FileKeywordCounts> counts; // the ranked files, in ranking order
    std::vector<SuspectFile> suspects;
    bool tooFewTokens = false;
    std::optional<std::size_t> listed; // listedKeywords
    bool complete = false;             // false: stopped part-way, or failed
    std::string error;                 // why it failed: a file no longer readable, say
};

// Reads the record's files again: the keyword counts of its ranked files,
// the decoding check of every raw input file, their size against their
// tokens. Stops before the next file once *runFlag is 0.
RunRecount recountRun(const RunRecord& record, const std::atomic<int>* runFlag = nullptr);

} // namespace velmora
