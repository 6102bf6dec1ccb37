#pragma once

#include "engine/AnalysisJob.h"
#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeHash.h"
#include "engine/io/Fingerprint.h"

#include <tsl/ordered_map.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class SpillFile;

class Tokenizer;
class TypeTable;

// keyword -> keyness (reference mode) or keyword-file count (keyword-list mode)
using KeywordMap = tsl::ordered_map<std::string, Number, TypeHash, TypeEqual>;
// keyword -> effect size
using EffectMap = tsl::ordered_map<std::string, double, TypeHash, TypeEqual>;

// Lets a keyness pass skip the logarithms of types that cannot be accepted:
// below() is true only when LL(o11, o21, r1, r2) in the given form cannot
// exceed limit.
class KeynessBound
{
public:
    KeynessBound(Count r1, Count r2, bool fourTerm, double limit);
    bool below(Count o11, Count o21) const;

private:
    Count m_r1, m_r2;
    bool m_fourTerm;
    double m_n, m_r1r2, m_limit;
};

bool keynessBelow(Count o11, Count o21, Count r1, Count r2, bool fourTerm, double limit);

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
};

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
    void runStages();
    void runKeywordListMode();
    void runReferenceMode();
    // Reads, counts and merges the files of a list in order, in parallel ahead
    // of the merge; `after` runs on this thread once per merged file. With
    // `into` is brought up to date when the loop ends; while it runs, the
    // loop's table is m_liveTarget if `live` is set (for separate files).
    // With `remember`, every file counted in a table of its own has its
    // figures kept in m_counted and its types spilled for the ranking (when a
    // spill file can be written).
    template <typename After>
    void countFiles(const std::vector<std::string>& paths, bool listFormat, TypeCounts& into,
                    Count* tokenTotal, After after, bool live, bool remember = false);
    const Tokenizer& tokenizer();
    void refreshSnapshot();
    const std::string& typeAt(std::size_t i) const; // type at position i of the snapshot
    bool stopped() const { return stillRunning.load() == 0; }
    std::string failureMessage(const std::string& text, const std::string& cause, const std::string& kind) const;

    AnalysisJob m_job;
    RunSink& m_sink;
    std::unique_ptr<Tokenizer> m_tokenizer;

    // Where the run is, for the failure trace.
    const char* m_stage = "start";
    std::string m_file;

    // Per-pass arrays indexed by the position of a type in tarTypes, so that
    // the keyness and effect passes of separate-files mode hash nothing.
    const TypeTable* m_liveTarget = nullptr; // the target counts while separate files are read
    std::vector<Count> m_o11Copy;
    const Count* m_o11 = nullptr;      // target count, this pass
    std::vector<Count> m_o21;          // reference count (fixed once the target loop runs)
    std::vector<std::int32_t> m_slot;  // position in keywords / effectSizes, -1 when none
    std::vector<const std::string*> m_typeName;
    std::vector<std::uint32_t> m_slotType; // position in tarTypes of each keyword
    // What counting found in each target file (by position in the file
    // list). While a file's bytes are still the same, ranking takes its types
    // from the spill file instead of counting it again.
    struct CountedFile
    {
        Fingerprint fingerprint;
        Count types = 0;
        Count tokens = 0;
        bool spilled = false;           // its types are in m_spill
        std::uint64_t spillOffset = 0;  // there: (position, count) pairs, 32 bits each
    };
    std::vector<CountedFile> m_counted;
    std::unique_ptr<SpillFile> m_spill;
    bool m_keepCountsOnDisk = true;
    void spillTypes(CountedFile& counted, const std::vector<TypeCounts::Pending>& entries,
                    const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record);
};

} // namespace velmora
