#pragma once

#include "engine/AnalysisJob.h"
#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/WorkerVocabulary.h"
#include "engine/io/Fingerprint.h"
#include "engine/stats/KeynessPass.h"
#include "engine/text/EncodingCheck.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class SpillFile;
class Tokenizer;
class TypeTable;
class VocabularyPool;

// One line of the ranking.
struct RankedRow
{
    std::string baseName;
    std::string path;
    Count keyTypes = 0;
    Count keyTokens = 0;
    double normKeyTypes = 0.0;
    double normKeyTokens = 0.0;
    Count allTypes = 0;
    Count allTokens = 0;
};

// Where a run's reports go. Called on the run's thread, in report order.
class RunSink
{
public:
    virtual ~RunSink() = default;
    virtual void processed(const std::string& path) = 0;
    virtual void keyed(const std::string& keyword, Count freq, const Number& keyness, const Number& effect) = 0;
    virtual void filekeyed(const std::string& baseName, const std::string& path,
                           const std::vector<std::string_view>& keywords) = 0;
    virtual void ranked(const RankedRow& row) = 0;
    virtual void errored(const std::string& message) = 0;
    // After a reference, keyword-list or target file has been counted into the
    // run (before its processed report, if any). For progress and tests.
    virtual void counted(const std::string& /*path*/) {}
    // Before the keyword rows: how many keywords the cut-off chooses from
    // (reference mode: those that passed the threshold), or the words of the
    // keyword lists (keyword-list mode). For the run summary.
    virtual void candidates(std::size_t /*count*/) {}
    // After the keyword rows of reference mode: the token totals of both
    // corpora, and the reference's type counts (each keyword's reference
    // frequency). For relative frequencies, as the keyword chart shows them.
    virtual void corpusTotals(Count /*targetTokens*/, Count /*referenceTokens*/, const TypeCounts& /*reference*/) {}
    // Before the file rows, to a sink that wants it (it costs a pass over the
    // counted files' records): the most keywords any target file held when
    // it was counted; a file changed since may hold more or fewer. For a
    // table that makes room for its rows once.
    virtual bool wantsWidestFileRow() const { return false; }
    virtual void widestFileRow(std::size_t /*keywords*/) {}
};

// What the encoding check (checkEncoding) found in raw files the run read, by
// path: the likely encoding of a file that decoded into probable nonsense, or
// none.
using EncodingChecks = std::unordered_map<std::string, std::optional<LikelyEncoding>>;

// The analysis itself, shared by the worker thread and the command line: the
// run state, the stages, and the run that drives them.
class AnalysisRun
{
public:
    AnalysisRun(AnalysisJob job, RunSink& sink);
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // The whole analysis; every failure ends in one sink.errored call.
    void run();
    // Asks the run to stop before its next file. Any thread.
    void stop() { stillRunning.store(0); }
    // Ranking takes the types of a target file unchanged since counting from
    // a scratch file written while counting (on by default); off, or when
    // the scratch file cannot be written, it tokenises the file again.
    void keepCountsOnDisk(bool on) { m_keepCountsOnDisk = on; }
    // Checks the encoding of every raw file as it is read (on the pool), so
    // that the run summary need not read the files again (off by default).
    void checkEncodings(bool on) { m_checkEncodings = on; }
    const EncodingChecks& encodingChecks() const { return m_encodings; }

    const AnalysisJob& job() const { return m_job; }

    // Stages, on the run's thread.
    void setkeywordThreshold();
    void calcKeyness();
    void calcEffect();
    void outputKeywords();
    void outputKeywordsFromKeywordFile(const TypeCounts& keywordsDict);
    void rankTexts();

    // Run state.
    std::atomic<int> stillRunning{0};
    TypeCounts tarTypes;
    TypeCounts refTypes;
    KeywordMap keywords;
    EffectMap effectSizes;
    Count tarTokenCount = 0;
    Count refTokenCount = 0;
    std::optional<double> threshold; // resolved; nullopt = none

private:
    // How countFiles reads a list of files.
    struct CountOptions
    {
        bool listFormat = false;
        Count* tokenTotal = nullptr;                            // gains each file's token total
        std::function<void(const std::string&)> afterEach = {}; // on this thread, once per merged file
        // Separate files: the files go into a table of the loop's own, which
        // the keyness passes read while the loop runs; `into` gets it when
        // the loop ends.
        bool live = false;
        // Target files: each file counted in a table of its own keeps its
        // figures in m_counted and its types in the spill file (when one can
        // be written), for the ranking.
        bool remember = false;
        // The table is only looked up by name, never read in order (the
        // reference): the pool's vocabularies keep the totals, and no file's
        // types are merged here one by one.
        bool unordered = false;
    };
    // What counting found in a target file. While the file's bytes are still
    // the same, ranking takes its types from the spill file instead of
    // counting it again.
    struct CountedFile
    {
        Fingerprint fingerprint;
        Count types = 0;
        Count tokens = 0;
        bool spilled = false;          // its types are in m_spill
        std::uint64_t spillOffset = 0; // there: (position, count) pairs, 32 bits each
    };
    // What ranking reads for every file, and what it finds in one.
    struct Ranking;
    struct RankedFile;

    void runStages();
    void runKeywordListMode();
    void runReferenceMode();
    // Reads, counts and merges the files of a list into `into`, in list
    // order; a pool reads and counts the files ahead of the merge.
    void countFiles(const std::vector<std::string>& paths, TypeCounts& into, const CountOptions& options);
    template <typename Prefetch>
    void settleTotals(Prefetch& files, VocabularyPool& vocabularies, TypeCounts& into);
    void countStream(const std::string& text, TypeTable* table, TypeCounts& into, CountedFile* counted,
                     const Fingerprint& fingerprint, Count& tokens, const std::string& path);
    void spillTypes(CountedFile& counted, const std::vector<WorkerVocabulary::Item>& items,
                    const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record);
    void spillTypes(CountedFile& counted, const std::vector<TypeCounts::Pending>& entries,
                    const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record);
    void appendSpill(CountedFile& counted, const std::vector<std::uint32_t>& record);
    const Tokenizer& tokenizer();
    bool stopped() const { return stillRunning.load() == 0; }
    std::string failureMessage(const std::string& text, const std::string& cause, const std::string& kind) const;
    // The keyword list in output order, before the cut.
    std::vector<std::string_view> orderedKeywords() const;
    // Ranks one target file, on the pool: from its record in the spill file
    // while its bytes are those counted, else from a count of the file.
    RankedFile rankFile(std::size_t i, const Ranking& ranking) const;
    std::optional<RankedFile> rankFromSpill(const CountedFile& counted, const Ranking& ranking) const;
    // The file's record (position, count pairs) into the thread's buffer; null when it cannot be read back.
    const std::vector<std::uint32_t>* readRecord(const CountedFile& counted) const;
    void reportWidestFileRow(const Ranking& ranking);
    static RankedFile rankFromOwnTable(std::string& text, const Ranking& ranking);
    static RankedFile rankByCounting(const std::string& path, std::string text, const Ranking& ranking);
    // The file's lines in the two ranking logs, and its reports.
    void writeRankRow(const std::string& path, const RankedFile& file);

    AnalysisJob m_job;
    RunSink& m_sink;
    std::unique_ptr<Tokenizer> m_tokenizer;

    // Where the run is, for the failure trace.
    const char* m_stage = "start";
    std::string m_file;

    bool m_checkEncodings = false;
    EncodingChecks m_encodings;

    KeynessPass m_pass{tarTypes, refTypes, keywords, effectSizes};
    std::vector<CountedFile> m_counted; // by position in the target file list
    std::unique_ptr<SpillFile> m_spill;
    bool m_keepCountsOnDisk = true;
};

} // namespace velmora
