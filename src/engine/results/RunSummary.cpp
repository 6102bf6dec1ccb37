/*
 * Words the summary of a run and gathers from disk the facts its record lacks. recountRun reads
 * the files again and collects the results in a RunRecount, while runSummaryLines opens no file
 * and relies on the record and the SummaryFacts handed to it. Most helpers that read files leave
 * out what they cannot read or return no value; an exception that still reaches recountRun becomes
 * the error text of its result.
 */
#include "engine/results/RunSummary.h"

#include "engine/count/Corpus.h"
#include "engine/count/TypeCounts.h"
#include "engine/io/FileIO.h"
#include "engine/io/NativePath.h"
#include "engine/text/Decoding.h"
#include "engine/text/TokenDefinitionCheck.h"
#include "engine/text/Tokenizer.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace velmora {

namespace {

std::filesystem::path fsPath(const std::string& path)
{
    return nativePath(path);
}

} // namespace

std::vector<SuspectFile> suspectEncodings(const AnalysisJob& job, const std::atomic<int>* runFlag,
                                          const EncodingChecks* known)
{
    // These pointers, and the views in the set below, refer to strings inside job, so its lists
    // must not change during the call. List-format corpora add no paths; keyword files are added
    // whatever useRefCorpusList says.
    std::vector<const std::string*> paths;
    if (job.keywordListMode()) {
        for (const std::string& p : job.keywordFilenames)
            paths.push_back(&p);
    } else if (!job.useRefCorpusList) {
        for (const std::string& p : job.refFilenames)
            paths.push_back(&p);
    }
    if (!job.useTarCorpusList) {
        for (const std::string& p : job.tarFilenames)
            paths.push_back(&p);
    }
    std::vector<SuspectFile> out;
    std::unordered_set<std::string_view> seen; // tens of thousands of paths, long shared prefixes
    seen.reserve(paths.size());
    for (const std::string* path : paths) {
        // A stop returns the suspects found so far, and the result does not show that it is
        // partial. That is why recountRun looks at the flag again at the end.
        if (runFlag && runFlag->load() == 0)
            break;
        if (!seen.insert(*path).second)
            continue;
        if (known) {
            // An entry without an encoding settles the file too: it was checked and gave no
            // suspect, so it is not read again.
            if (const auto found = known->find(*path); found != known->end()) {
                if (found->second)
                    out.push_back({*path, *found->second});
                continue;
            }
        }
        std::string bytes;
        try {
            bytes = readFileBytes(*path);
        } catch (const std::exception&) {
            continue;
        }
        const std::optional<DecodeBranch> branch = decodingBranch(bytes);
        if (!branch)
            continue;
        if (const std::optional<LikelyEncoding> likely = checkEncoding(bytes, *branch))
            out.push_back({*path, *likely});
    }
    return out;
}

std::uint64_t bytesOnDisk(const std::vector<std::string>& paths)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        // With an error code file_size does not throw but returns the largest uintmax_t on
        // failure, which must not get into the total.
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(fsPath(path), ec);
        if (!ec)
            total += size;
    }
    return total;
}

std::optional<std::size_t> listedKeywords(const AnalysisJob& job)
{
    if (!job.keywordListMode())
        return std::nullopt;
    try {
        const Tokenizer tokenizer(job.tokenDef, job.ignoreCase);
        // One table takes the words of all the files, so a word listed in two of them counts once.
        TypeCounts words;
        for (const std::string& path : job.keywordFilenames)
            readKeywordFile(path, words, tokenizer);
        return words.size();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool tokensPerSizeLow(const RunRecord& record)
{
    if (record.job.useTarCorpusList || record.ranking.empty())
        return false;
    Count tokens = 0;
    std::vector<std::string> paths;
    for (const RankedRow& row : record.ranking) {
        // Tokens and paths come from the same rows, so both sums cover only ranked files, also
        // after a stopped run. A file deleted since still adds its tokens but no bytes, which
        // makes a low result less likely.
        tokens += row.allTokens;
        paths.push_back(row.path);
    }
    return tooFewTokensForSize(tokens, bytesOnDisk(paths));
}

RankingFigure figureOfRankingColumn(int column)
{
    return column == 4 ? RankingFigure::NormKeyTokens : RankingFigure::NormKeyTypes;
}

std::string keywordOrderText(const std::string& sortSection, bool reverseOrder)
{
    // Effect also stands for any section name not matched below.
    std::string column = "Effect";
    if (sortSection == "keyword")
        column = "Keyword";
    else if (sortSection == "freq")
        column = "Freq";
    else if (sortSection == "keyness")
        column = "Keyness";
    return "by " + column + ", " + (reverseOrder ? "largest" : "smallest") + " first";
}

std::vector<std::string> runSummaryLines(const RunRecord& record, const SummaryFacts& facts)
{
    std::vector<std::string> lines;
    const AnalysisJob& job = record.job;
    const std::size_t keptCount = record.keywords.size();
    const std::string kept = std::to_string(keptCount);
    // The record's own figure wins over the recounted one. If both are absent, the kept count can
    // stand in: 40 kept under a cut-off of 100 means 40 passed, but 100 kept leaves the number
    // open. A negative cut-off other than -1 is raised to 0 before the cast, which would otherwise
    // turn it into a huge limit.
    std::optional<std::size_t> candidates = record.candidates ? record.candidates : facts.listed;
    // Fewer kept than the cut-off allows (or no cut-off): every keyword that
    // passed was kept.
    if (!candidates && !job.keywordListMode() &&
        (job.cutoff == -1 || keptCount < static_cast<std::size_t>(std::max(job.cutoff, 0))))
        candidates = keptCount;
    const std::string cut =
        " (cut-off " + std::to_string(job.cutoff) + ", " + keywordOrderText(job.sort_section, job.reverse_order) + ")";
    if (job.keywordListMode()) {
        if (candidates)
            lines.push_back("Keywords: " + kept + " of " + std::to_string(*candidates) +
                            " list words found in the target");
        else
            lines.push_back("Keywords: " + kept + " list words found in the target");
    } else if (job.cutoff == -1) {
        lines.push_back("Keywords: " + kept);
    } else if (candidates) {
        lines.push_back("Keywords: " + kept + " of " + std::to_string(*candidates) + " kept" + cut);
    } else {
        lines.push_back("Keywords: " + kept + " kept" + cut); // how many passed is not known here
    }
    // The two counts are independent: a file with neither tokens nor key types appears in both
    // lines.
    std::size_t noTokens = 0, noKeywords = 0;
    for (const RankedRow& row : record.ranking) {
        noTokens += row.allTokens == 0 ? 1 : 0;
        noKeywords += row.keyTypes == 0 ? 1 : 0;
    }
    if (noTokens > 0)
        lines.push_back(std::to_string(noTokens) + " target files without tokens");
    if (noKeywords > 0)
        lines.push_back(std::to_string(noKeywords) + " target files without keywords");
    if (!facts.lengthBias.empty())
        lines.push_back(facts.lengthBias);
    for (const std::string& warning : facts.tokenDefinitionWarnings)
        lines.push_back(warning);
    if (facts.tooFewTokens)
        lines.push_back("Fewer than one token per 1000 bytes of the target files: the token definition may be wrong");
    for (const SuspectFile& s : facts.suspects)
        lines.push_back("Probably decoded wrongly: " + std::string(FileIO::baseName(s.path)) + " (likely " +
                        std::string(likelyEncodingName(s.encoding)) + ")");
    return lines;
}

RunRecount recountRun(const RunRecord& record, const std::atomic<int>* runFlag)
{
    RunRecount out;
    try {
        out.counts = countFileKeywords(record.job, rankedPaths(record), recordKeywords(record), runFlag);
        // No known results are passed, so the raw files are read again here. The two steps after
        // this one do not take the flag and run to their end even after a stop.
        out.suspects = suspectEncodings(record.job, runFlag);
        out.tooFewTokens = tokensPerSizeLow(record);
        out.listed = listedKeywords(record.job);
        // The size test alone is not enough: a stop during the encoding check leaves all counts in
        // place but the suspects cut short. The flag must therefore still be nonzero here.
        out.complete = out.counts.size() == record.ranking.size() && (!runFlag || runFlag->load() != 0);
    } catch (const std::exception& e) {
        // A later step can fail after the counts were filled, so they are dropped; suspects
        // already found stay, and complete is still false.
        out.counts.clear();
        out.error = e.what();
    }
    return out;
}

} // namespace velmora
