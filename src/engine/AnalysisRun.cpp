/*
 * Carries out one analysis: counts the files into corpus tables, picks the keywords, writes them
 * out, then ranks each target file by the keywords it holds. Worker threads read and count files
 * ahead, while the run thread takes the results in path order, merges them and does the logging
 * and the reports to the sink. Target files counted once leave a record in a scratch file, keyed
 * by a fingerprint of their bytes, so that ranking can avoid counting them again. The record holds
 * positions in tarTypes, which ties the two phases together: the table must not be reordered
 * between them. Throughout, m_stage and m_file say what is at hand, and run() turns an exception
 * into a message built from them.
 */
#include "engine/AnalysisRun.h"

#include "engine/RunError.h"
#include "engine/count/Corpus.h"
#include "engine/count/TextTypes.h"
#include "engine/count/VocabularyMerge.h"
#include "engine/count/VocabularyPool.h"
#include "engine/count/TypeTable.h"
#include "engine/io/FileIO.h"
#include "engine/io/NativePath.h"
#include "engine/io/FileKind.h"
#include "engine/io/LogFile.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/io/SpillFile.h"
#include "engine/stats/EffectMeasures.h"
#include "engine/stats/Threshold.h"
#include "engine/text/Decoding.h"
#include "engine/text/NumberFormat.h"
#include "engine/text/Tokenizer.h"

#include <algorithm>
#include <cxxabi.h>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <filesystem>
#include <new>
#include <system_error>
#include <cstdlib>
#include <typeinfo>

namespace velmora {

namespace {

std::string typeName(const std::type_info& info)
{
    int status = 0;
    // __cxa_demangle allocates the text with malloc, hence the free below, which also accepts the
    // null of a failed call. The mangled name serves when demangling fails.
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : info.name();
    std::free(demangled);
    return name;
}

// The tokenizer knows no file: its match failures get the path here.
template <typename Work>
auto namingFiles(const std::vector<std::string>& paths, Work work)
{
    // The returned callable holds the path list by reference, so the list must outlive the
    // prefetch that runs it.
    return [&paths, work = std::move(work)](std::size_t i) {
        try {
            return work(i);
        } catch (const TokenMatchError& e) {
            throw e.forFile(paths[i]);
        }
    };
}

// The failure text when memory runs out, naming the file at hand and its size.
std::string outOfMemoryText(const std::string& path)
{
    if (path.empty())
        return "Not enough memory to complete the analysis.";
    // The error-code form of file_size does not throw for a file that has gone, so the
    // out-of-memory message still gets built, with the size given as unknown.
    std::error_code ec;
    const std::filesystem::path file = nativePath(path);
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    const std::string what = ec ? std::string("size unknown") : std::to_string(size) + " bytes";
    return "Not enough memory to process " + path + " (" + what + ").";
}

// Ratio times the base, the division first; 0 on a zero denominator.
double normalised(Count part, Count whole, int base)
{
    if (whole == 0)
        return 0.0;
    // 3 key types among 12 types at base 1000 give 0.25 * 1000 = 250.
    return (static_cast<double>(part) / static_cast<double>(whole)) * static_cast<double>(base);
}

// Every file is read into buffers of a few hundred kilobytes, on several
// threads. With glibc's defaults each such buffer is mapped and unmapped
// afresh and its pages faulted in again; on virtual machines the unmapping
// serialises the threads (cross-CPU TLB flushes). Serving them from the heap
// and not trimming it after every file keeps the readers parallel. The
// memory stays with the process for the next run.
// Texts longer than this are counted on the run thread a stretch at a time,
// straight into the run's tables, when the token definition allows it.
constexpr std::size_t kStreamText = std::size_t(8) << 20;

void tuneAllocator()
{
#if defined(__GLIBC__)
    // mallopt changes the whole process, so once is enough however many runs follow. Blocks below
    // 64 MiB then come from the heap, and up to 256 MiB of free memory may stay at its top.
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    });
#endif
}

} // namespace

AnalysisRun::AnalysisRun(AnalysisJob job, RunSink& sink) : m_job(std::move(job)), m_sink(sink) {}

// Defaulted here, where Tokenizer and SpillFile are complete types, as deleting them through
// unique_ptr requires.
AnalysisRun::~AnalysisRun() = default;

// Built on first use, inside run()'s try block, so a token definition that is refused is reported
// like any other failure. The building is not guarded against concurrent calls: countFiles and
// rankTexts call this on the run thread before their workers start and hand those the finished
// reference.
const Tokenizer& AnalysisRun::tokenizer()
{
    if (!m_tokenizer)
        m_tokenizer = std::make_unique<Tokenizer>(m_job.tokenDef, m_job.ignoreCase);
    return *m_tokenizer;
}

void AnalysisRun::run()
{
    stillRunning.store(1);
    tuneAllocator();
    // The handlers go from the particular to the general. RunError alone brings a cause, and
    // bad_alloc has to come before std::exception, its base, to get the text with the file's size.
    // typeid on the caught reference names the class actually thrown, not the one in the handler.
    try {
        runStages();
    } catch (const RunError& e) {
        m_sink.errored(failureMessage(e.what(), e.cause(), typeName(typeid(e))));
    } catch (const std::bad_alloc& e) {
        m_sink.errored(failureMessage(outOfMemoryText(m_file), {}, typeName(typeid(e))));
    } catch (const std::exception& e) {
        m_sink.errored(failureMessage(e.what(), {}, typeName(typeid(e))));
    } catch (...) {
        m_sink.errored(failureMessage("Unknown failure", {}, "unknown exception"));
    }
}

// The result is the text, a blank line and the trace. The file and cause lines are left out when
// there is nothing to put in them, so m_file must be empty whenever no file is at hand.
std::string AnalysisRun::failureMessage(const std::string& text, const std::string& cause,
                                        const std::string& kind) const
{
    std::string trace = "Trace:\n";
    trace += "  mode: ";
    trace += m_job.keywordListMode() ? "keyword-list"
                                     : (m_job.useTarFilesSep ? "reference, separate files" : "reference, pooled");
    trace += "\n  stage: ";
    trace += m_stage;
    if (!m_file.empty())
        trace += "\n  file: " + m_file;
    trace += "\n  error: " + kind;
    if (!cause.empty())
        trace += "\n  cause: " + cause;
    return text + "\n\n" + trace;
}

void AnalysisRun::runStages()
{
    // A FIFO in a log's place would hold the run up when the log is written,
    // and a device or folder would take the rows: refused before counting.
    for (const std::string* log : {&m_job.loggerKeywordsFile, &m_job.loggerFileKeywordsFile, &m_job.loggerStatsFile}) {
        if (log->empty())
            continue;
        const std::string kind = notARegularFile(*log);
        // A log that does not exist yet is fine, since writing creates it. The comparison is with
        // the exact wording notARegularFile returns: were that text changed, each new log would be
        // refused.
        if (!kind.empty() && kind != "it does not exist")
            throw RunError("Not a regular file, " + kind + ": '" + *log + "'", "cannot open log file (" + kind + ")");
    }
    if (m_job.keywordListMode())
        runKeywordListMode();
    else
        runReferenceMode();
}

// Workers read, decode and count; the loop below merges on this thread in path order, so the order
// of types in the table does not depend on which worker finishes first, except for unordered
// counting. With live set, the counts gather in a local table that the passes can read after each
// file and reach into only at the end.
void AnalysisRun::countFiles(const std::vector<std::string>& paths, TypeCounts& into, const CountOptions& options)
{
    const Tokenizer& tok = tokenizer();
    const bool listFormat = options.listFormat;
    bool remember = options.remember;
    if (remember) {
        // One entry per path, by index, so that rankFile can find file i again. Without a usable
        // scratch file nothing is remembered and the fingerprints are not computed either.
        m_counted.assign(paths.size(), CountedFile());
        if (!m_spill && m_keepCountsOnDisk)
            m_spill = std::make_unique<SpillFile>();
        remember = m_spill && m_spill->usable();
    }
    // What a worker hands to the run thread for one file. A fingerprint is present only if the
    // file's counts are to be recorded; a file without one is counted again when ranked.
    struct Counted
    {
        FileTypes types;
        std::optional<Fingerprint> fingerprint;
        bool stream = false; // a long text, counted here a stretch at a time
        bool checked = false;
        std::optional<LikelyEncoding> suspect;
    };
    const bool checkEncodings = m_checkEncodings && !listFormat;
    // Before the pool: its threads use them.
    const bool unordered = options.unordered && !options.live && !remember;
    // With unordered set, the counts stay in the vocabularies until settleTotals. Live passes need
    // complete totals after each file and remembered files need table positions, so either of them
    // rules it out.
    VocabularyPool vocabularies(VocabularyPool::kMaxTypes, VocabularyPool::slotsFor(paths.size()), unordered);
    VocabularyMerge numbered;
    OrderedPrefetch<Counted> files(
        paths.size(),
        namingFiles(paths,
                    [&](std::size_t i) {
                        Counted c;
                        std::string bytes = readFileBytes(paths[i]);
                        // Taken from the raw bytes, before decoding moves them away; rankFile
                        // compares it with the bytes it reads later.
                        const Fingerprint fingerprint = remember ? fingerprintOf(bytes) : Fingerprint();
                        bool utf8 = false;
                        if (checkEncodings) {
                            c.checked = true;
                            if (const std::optional<DecodeBranch> branch = decodingBranch(bytes)) {
                                c.suspect = checkEncoding(bytes, *branch);
                                utf8 = *branch == DecodeBranch::Utf8; // checked already: not again
                            }
                        }
                        c.types.text =
                            utf8 ? decodeKnownUtf8(std::move(bytes)) : decodeText(std::move(bytes), paths[i]);
                        // Above 8 MiB (8388608 bytes) the worker only decodes the text and leaves
                        // the counting to countStream, so that several long files do not each
                        // build a large table at the same time.
                        if (!listFormat && c.types.text.size() > kStreamText && tok.countsInStretches()) {
                            c.stream = true;
                            // The length limit matters to countStream, which keeps this file's
                            // counts in 32 bits.
                            if (remember && c.types.text.size() <= TextTypes::kMaxText)
                                c.fingerprint = fingerprint;
                            return c;
                        }
                        if (remember && countsApart(listFormat, c.types.text))
                            c.fingerprint = fingerprint;
                        collectTextTypes(paths[i], listFormat, tok, vocabularies, c.types);
                        return c;
                    }),
        &stillRunning, OrderedPrefetch<Counted>::workersBesideConsumer(), true);
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> record;
    TypeTable table; // live: the counts so far, which the passes read as one array
    // Ends live counting: hands the gathered counts to into. It runs on failure too, because the
    // table is local and its counts would otherwise be lost.
    auto flush = [&] {
        // The pass was given the table's address, so it lets go before the contents move and the
        // table goes out of scope.
        m_pass.follow(nullptr);
        if (table.size() == 0)
            return;
        // Types already in into would shift the positions written to the scratch file. Clearing
        // the flag makes rankFile count those files again instead of reading wrong positions.
        if (!into.empty()) {
            // Positions in the table are not positions in `into`.
            for (CountedFile& counted : m_counted)
                counted.spilled = false;
        }
        table.moveTo(into);
    };
    if (options.live)
        m_pass.follow(&table);
    try {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // A stop ends only this loop. The later stages still run and work with what was
            // counted up to here.
            if (stopped())
                break;
            // Set before the take, so that a failure from here on names this file; cleared only
            // once the file is done.
            m_file = paths[i];
            Counted c = files.take(i);
            if (c.checked)
                m_encodings.emplace(paths[i], c.suspect);
            if (c.stream) {
                // The counts go straight into the run's table, so c.types has no entries left for
                // the merge below, which then adds nothing. What comes back through c.types.tokens
                // is still needed for the token total.
                countStream(c.types.text, options.live ? &table : nullptr, into,
                            c.fingerprint ? &m_counted[i] : nullptr, c.fingerprint.value_or(Fingerprint()),
                            c.types.tokens, paths[i]);
                // Swapping with an empty string gives the memory back at once; clear() would keep
                // the capacity.
                std::string().swap(c.types.text);
            }
            const FileTypes& f = c.types;
            // A file's types come in one of two forms: numbered by a worker's vocabulary, or as
            // plain entries. A vocabulary of 0 means the plain form.
            const bool byNumber = f.numbered.vocabulary != 0;
            const std::size_t types = byNumber ? f.numbered.items.size() : f.entries.size();
            std::uint32_t* where = nullptr;
            if (c.fingerprint && !c.stream) {
                // Types and tokens are kept for ranking, which reports them as the file's totals.
                // The merge fills where with each type's table position, in the order of the
                // file's items, and spillTypes relies on the two lists running in step.
                m_counted[i] = {*c.fingerprint, static_cast<Count>(types), f.tokens};
                positions.resize(types);
                where = positions.data();
            }
            try {
                if (byNumber && unordered)
                    ; // in its vocabulary's totals already
                else if (byNumber && options.live)
                    table.merge(f.numbered, numbered, where);
                else if (byNumber)
                    numbered.merge(f.numbered, into, where);
                else if (options.live)
                    table.merge(f.entries.data(), f.entries.size(), where);
                else
                    into.addAll(f.entries.data(), f.entries.size(), where);
            } catch (const CountRangeError& e) {
                // The table that detects the overflow does not know which file it came from; the
                // path is added here.
                throw CountRangeError(e, paths[i]);
            }
            if (where && byNumber)
                spillTypes(m_counted[i], f.numbered.items, positions, record);
            else if (where)
                spillTypes(m_counted[i], f.entries, positions, record);
            // Added before afterEach is called, because the passes made there read this total. The
            // builtin returns true when the sum does not fit.
            if (options.tokenTotal && __builtin_add_overflow(*options.tokenTotal, f.tokens, options.tokenTotal))
                throw tokenTotalRangeError(paths[i]);
            m_sink.counted(paths[i]);
            if (options.afterEach)
                options.afterEach(paths[i]);
            m_file.clear();
        }
        // Done after a stop as well, since the workers may have counted files that the loop never
        // took.
        if (unordered)
            settleTotals(files, vocabularies, into);
    } catch (...) {
        flush();
        throw;
    }
    flush();
}

// The vocabularies' totals into into, exactly those of the files taken: the
// files counted ahead of a stop come out again.
template <typename Prefetch>
void AnalysisRun::settleTotals(Prefetch& files, VocabularyPool& vocabularies, TypeCounts& into)
{
    // Counts of the files that were counted ahead but not taken. If the vocabularies hold 10 of a
    // type and an untaken file had 3 of them, into receives 10 and then -3, leaving 7.
    TypeCounts untaken;
    files.drain([&](auto& c) {
        // Only numbered files went into the vocabularies' totals. Plain entries and long texts
        // left for streaming were not added anywhere, so there is nothing to take back.
        if (c.types.numbered.vocabulary != 0)
            tokenizer().countTokens(c.types.text, untaken);
    });
    // Settled before the subtraction, so that the untaken counts come off totals that already
    // include them.
    vocabularies.settle(into);
    for (std::size_t i = 0; i < untaken.size(); ++i)
        into.add(untaken.typeAt(i), -untaken.countAt(static_cast<std::uint32_t>(i)));
}

// Counts a long text into the table (live) or into, a stretch at a time, so
// that memory holds the text and the run's tables but no table of the text's
// own. For a target file (counted given) the file's own types and counts are
// gathered by position and go to the spill file as another file's would.
void AnalysisRun::countStream(const std::string& text, TypeTable* table, TypeCounts& into, CountedFile* counted,
                              const Fingerprint& fingerprint, Count& tokens, const std::string& path)
{
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> fileCount; // by position: this file's count of the type
    std::vector<std::uint32_t> seen;      // positions, in order of first occurrence in the file
    // Called for each stretch. A type can turn up in many stretches, so its count for the file is
    // summed by table position, which stays the same from one stretch to the next.
    const auto take = [&](const std::vector<TypeCounts::Pending>& entries) {
        std::uint32_t* where = nullptr;
        if (counted) {
            positions.resize(entries.size());
            where = positions.data();
        }
        try {
            if (table)
                table->merge(entries.data(), entries.size(), where);
            else
                into.addAll(entries.data(), entries.size(), where);
        } catch (const CountRangeError& e) {
            throw CountRangeError(e, path);
        }
        if (!counted)
            return;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::uint32_t position = positions[k];
            // Grows by half at least, to avoid resizing for each new type: with 80 slots, position
            // 100 leads to max(101, 120) = 120 slots. New slots are zero.
            if (position >= fileCount.size())
                fileCount.resize(std::max<std::size_t>(position + 1, fileCount.size() + fileCount.size() / 2));
            // Zero marks a type not yet met in this file, so each position enters seen once.
            if (fileCount[position] == 0)
                seen.push_back(position);
            fileCount[position] += static_cast<std::uint32_t>(entries[k].n); // a text under 2 GiB
        }
    };
    tokens = tokenizer().countStretches(text, take);
    if (!counted)
        return;
    *counted = {fingerprint, static_cast<Count>(seen.size()), tokens};
    // The totals above are already stored, but without a record spilled stays unset and ranking
    // counts the file again.
    if (!m_spill || !m_spill->usable())
        return;
    // The record in pieces: appends follow one another in the file.
    std::vector<std::uint32_t> record;
    std::optional<std::uint64_t> first;
    // 65536 types a piece, two 32-bit words each, so the buffer stays at 512 KiB: 150000 types go
    // out as 65536, 65536 and 18928.
    constexpr std::size_t kPiece = std::size_t(1) << 16;
    // The second condition lets a file without types through once, so that it too gets an offset
    // and counts as spilled.
    for (std::size_t from = 0; from < seen.size() || !first; from += kPiece) {
        const std::size_t n = std::min(kPiece, seen.size() - from);
        record.resize(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            record[2 * k] = seen[from + k];
            record[2 * k + 1] = fileCount[seen[from + k]];
        }
        // When an append fails part of the way, the method returns with spilled unset, so the
        // incomplete record is never read.
        const auto at = m_spill->append(record.data(), record.size() * sizeof(std::uint32_t));
        if (!at)
            return;
        if (!first)
            first = at;
        if (seen.empty())
            break;
    }
    // The offset of the first piece stands for the whole record; readRecord reads it in one go,
    // with the length worked out from the number of types.
    counted->spillOffset = *first;
    counted->spilled = true;
}

// Writes a counted file's types (their positions in the corpus table) with
// their counts to the spill file, so that ranking need not count the file
// again while it is unchanged.
void AnalysisRun::spillTypes(CountedFile& counted, const std::vector<WorkerVocabulary::Item>& items,
                             const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record)
{
    if (!m_spill || !m_spill->usable())
        return;
    // Pairs of position and count: positions 4 and 9 with counts 2 and 1 are stored as 4, 2, 9, 1.
    // The buffer belongs to the caller and is reused from file to file.
    record.resize(2 * items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        record[2 * k] = positions[k];
        record[2 * k + 1] = items[k].count;
    }
    appendSpill(counted, record);
}

// A failed write does not fail the run. The flag stays unset and the file is counted again at
// ranking.
void AnalysisRun::appendSpill(CountedFile& counted, const std::vector<std::uint32_t>& record)
{
    const auto at = m_spill->append(record.data(), record.size() * sizeof(std::uint32_t));
    if (!at)
        return;
    counted.spillOffset = *at;
    counted.spilled = true;
}

void AnalysisRun::spillTypes(CountedFile& counted, const std::vector<TypeCounts::Pending>& entries,
                             const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record)
{
    if (!m_spill || !m_spill->usable())
        return;
    record.resize(2 * entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Entries carry 64-bit signed counts but the record has 32 bits for each. One count
        // outside that range leaves the whole file without a record, as a shortened value would
        // falsify its ranking.
        if (entries[k].n < 0 || entries[k].n > Count(0xFFFFFFFFu))
            return;
        record[2 * k] = positions[k];
        record[2 * k + 1] = static_cast<std::uint32_t>(entries[k].n);
    }
    appendSpill(counted, record);
}

// The keyword files are counted as running text, and their types are the keywords as they stand:
// no threshold, keyness or effect size is worked out. No token totals are gathered either. The
// targets are remembered for rankTexts.
void AnalysisRun::runKeywordListMode()
{
    const auto reportProcessed = [this](const std::string& path) { m_sink.processed(path); };
    TypeCounts keywordsDict;
    m_stage = "readKeywordFile";
    countFiles(m_job.keywordFilenames, keywordsDict, {.listFormat = false});
    m_stage = "updateTypesDict (target files)";
    countFiles(m_job.tarFilenames, tarTypes,
               {.listFormat = m_job.useTarCorpusList, .afterEach = reportProcessed, .remember = true});
    outputKeywordsFromKeywordFile(keywordsDict);
    rankTexts();
}

// The reference comes first because the passes compare the targets with it: in separate-files mode
// they run after every target file and need the full reference by then. The threshold is set
// before keyness, which reads it.
void AnalysisRun::runReferenceMode()
{
    const auto reportProcessed = [this](const std::string& path) { m_sink.processed(path); };
    m_stage = "updateTypesDict (reference files)";
    countFiles(m_job.refFilenames, refTypes,
               {.listFormat = m_job.useRefCorpusList,
                .tokenTotal = &refTokenCount,
                .afterEach = reportProcessed,
                .unordered = true});
    m_stage = "updateTypesDict (target files)";
    if (!m_job.useTarFilesSep) {
        countFiles(m_job.tarFilenames, tarTypes,
                   {.listFormat = m_job.useTarCorpusList,
                    .tokenTotal = &tarTokenCount,
                    .afterEach = reportProcessed,
                    .remember = true});
        setkeywordThreshold();
        calcKeyness();
        calcEffect();
    } else {
        // A pass over everything counted so far after every file.
        countFiles(m_job.tarFilenames, tarTypes,
                   {.listFormat = m_job.useTarCorpusList,
                    .tokenTotal = &tarTokenCount,
                    .afterEach =
                        [&](const std::string& path) {
                            m_sink.processed(path);
                            setkeywordThreshold();
                            calcKeyness();
                            calcEffect();
                            // The three steps each set their own stage, so it is put back for the
                            // next file's counting; otherwise a read failure would be traced to
                            // calcEffect.
                            m_stage = "updateTypesDict (target files)";
                        },
                    .live = true,
                    .remember = true});
    }
    outputKeywords();
    rankTexts();
}

void AnalysisRun::setkeywordThreshold()
{
    m_stage = "setkeywordThreshold";
    // Depends on the target types seen so far, which is why it is worked out again before each
    // keyness pass and not once per run.
    threshold = resolveThreshold(m_job.threshold, m_pass.targetTypes());
}

void AnalysisRun::calcKeyness()
{
    m_stage = "calcKeyness";
    // Any label other than the 2-term one selects the 4-term form; unlike calcEffect, this step
    // does not reject an unknown label.
    const std::string_view form = m_job.keyness_measure == "Log Likelihood (2-term)" ? "LL2" : "LL4";
    m_pass.keyness(tarTokenCount, refTokenCount, form, threshold);
}

void AnalysisRun::calcEffect()
{
    m_stage = "calcEffect";
    const EffectMeasures::Measure measure = EffectMeasures::byLabel(m_job.effect_measure);
    if (!measure)
        throw RunError("Unknown effect-size measure: " + m_job.effect_measure);
    m_pass.effect(measure, tarTokenCount, refTokenCount);
}

// Returns views, not copies. They point into tarTypes, effectSizes or keywords, depending on the
// sort section, and hold only while that container is left unchanged.
std::vector<std::string_view> AnalysisRun::orderedKeywords() const
{
    struct Entry
    {
        std::string_view keyword;
        double value; // keyness or effect size
        Count freq;
    };
    enum class Key { Text, Freq, Value } key = Key::Text;
    std::vector<Entry> entries;
    const std::string& section = m_job.sort_section;
    if (section == "freq") {
        // All target types in first-occurrence order; only keywords survive.
        key = Key::Freq;
        entries.reserve(keywords.size());
        for (std::size_t i = 0; i < tarTypes.size(); ++i) {
            const std::string_view type = tarTypes.typeAt(i);
            if (keywords.find(type) != keywords.end())
                entries.push_back({type, 0.0, tarTypes.countAt(static_cast<std::uint32_t>(i))});
        }
    } else if (section == "effect_size") {
        key = Key::Value;
        // The entries come from effectSizes here, not from keywords; outputKeywords checks that
        // each one is present in both.
        entries.reserve(effectSizes.size());
        for (const auto& e : effectSizes)
            entries.push_back({e.first, e.second, 0});
    } else if (section == "keyness") {
        key = Key::Value;
        entries.reserve(keywords.size());
        for (const auto& k : keywords)
            entries.push_back({k.first, toReal(k.second), 0});
    } else {
        // Reached for "keyword" and for any section not named above: sorted by text alone.
        entries.reserve(keywords.size());
        for (const auto& k : keywords)
            entries.push_back({k.first, 0.0, 0});
    }
    const auto less = [key](const Entry& a, const Entry& b) {
        switch (key) {
        case Key::Freq:
            return a.freq < b.freq;
        case Key::Value:
            return a.value < b.value;
        case Key::Text:
            break;
        }
        return a.keyword < b.keyword; // UTF-8 byte order is code-point order
    };
    // Equal keys keep their order in both directions.
    const bool descending = m_job.reverse_order;
    // Descending order swaps the arguments instead of reversing the result. With a=5, b=5, c=9
    // that gives c, a, b; reversing the ascending list would give c, b, a and turn the ties round.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return descending ? less(b, a) : less(a, b); });
    std::vector<std::string_view> ordered;
    ordered.reserve(entries.size());
    for (const Entry& e : entries)
        ordered.push_back(e.keyword);
    return ordered;
}

void AnalysisRun::outputKeywords()
{
    m_stage = "outputKeywords";
    // Names the log while it is being opened, so a failure points at the log and not at a corpus
    // file.
    m_file = m_job.loggerKeywordsFile;
    LogFile log(m_job.loggerKeywordsFile, LogFile::Mode::Truncate);
    m_file.clear();

    const std::vector<std::string_view> ordered = orderedKeywords();
    // The number before the cutoff is applied, so it can exceed the number of rows that follow.
    m_sink.candidates(ordered.size());
    // Stays 0 for a cutoff of 0 or below -1, which writes no rows. A cutoff of 1000 with 250
    // candidates keeps 250.
    std::size_t keep = 0;
    if (m_job.cutoff == -1)
        keep = ordered.size();
    else if (m_job.cutoff > 0)
        keep = std::min<std::size_t>(ordered.size(), static_cast<std::size_t>(m_job.cutoff));

    KeywordMap kept;
    kept.reserve(keep);
    std::string line;
    for (std::size_t n = 0; n < keep; ++n) {
        const std::string keyword(ordered[n]);
        const Count freq = tarTypes.get(keyword);
        const auto kw = keywords.find(keyword);
        const auto eff = effectSizes.find(keyword);
        // The list was drawn from one source only, so a keyword may lack its partner value in the
        // other map. The run ends here rather than write a row with a gap.
        if (kw == keywords.end() || eff == effectSizes.end())
            throw RunError("Keyword without keyness or effect size: " + keyword);
        const Number keyness = kw->second;
        const Number effect = eff->second;
        line.assign(keyword);
        line += '\t';
        line += formatInt(freq);
        line += '\t';
        line += formatNumber(keyness);
        line += '\t';
        line += formatNumber(effect);
        line += '\n';
        log.write(line);
        m_sink.keyed(keyword, freq, keyness, effect);
        // Only the rows written are collected, so ranking looks for the keywords within the cutoff
        // and no others.
        kept.insert({keyword, keyness});
    }
    // Closing can still fail on data not yet written, so the log is named again for it.
    m_file = m_job.loggerKeywordsFile;
    log.close();
    m_file.clear();
    m_sink.corpusTotals(tarTokenCount, refTokenCount, refTypes);
    // Left to the end because the views in ordered may point into the old map, which this
    // assignment discards.
    keywords = std::move(kept);
}

void AnalysisRun::outputKeywordsFromKeywordFile(const TypeCounts& keywordsDict)
{
    m_stage = "outputKeywordsFromKeywordFile";
    // Counts all types of the keyword files, including those the loop skips because the target
    // corpus lacks them.
    m_sink.candidates(keywordsDict.size());
    m_file = m_job.loggerKeywordsFile;
    LogFile log(m_job.loggerKeywordsFile, LogFile::Mode::Truncate);
    std::string line;
    for (std::size_t i = 0; i < keywordsDict.size(); ++i) {
        const std::string_view keyword = keywordsDict.typeAt(i);
        // Rows follow the order of the types in keywordsDict; neither the sort section nor the
        // cutoff applies in this mode.
        const std::uint32_t position = tarTypes.position(keyword);
        if (position == TypeCounts::none)
            continue;
        const Count f = tarTypes.countAt(position);
        const std::string count = formatInt(f);
        line.assign(keyword);
        // The target frequency also fills the keyness and effect columns, which keeps the
        // four-column layout of the other mode: a word found 7 times gives word, 7, 7, 7.
        for (int k = 0; k < 3; ++k) {
            line += '\t';
            line += count;
        }
        line += '\n';
        log.write(line);
        m_sink.keyed(std::string(keyword), f, Number(f), Number(f));
    }
    log.close();
    m_file.clear();
    // Takes in the keywords absent from the targets too. Their values are the counts in the
    // keyword files, not the target frequencies logged above.
    KeywordMap all;
    all.reserve(keywordsDict.size());
    for (std::size_t i = 0; i < keywordsDict.size(); ++i)
        all.insert({std::string(keywordsDict.typeAt(i)), Number(keywordsDict.countAt(static_cast<std::uint32_t>(i)))});
    keywords = std::move(all);
}

// What ranking needs of one target file; worked out on the pool.
struct AnalysisRun::RankedFile
{
    // For the text "a b a" with the single keyword a: allTokens 3, allTypes 2, keyTypes 1,
    // keyTokens 2.
    Count allTokens = 0;
    Count allTypes = 0;
    Count keyTypes = 0;
    Count keyTokens = 0;
    std::vector<std::uint32_t> slots; // positions in the keyword map, ascending
};

// What ranking reads for every file: the tokenizer, and the keyword map's
// types with their hashes, in map order, and by position in tarTypes.
struct AnalysisRun::Ranking
{
    // Shared by all ranking threads and only read by them. The keyword views and the slots refer
    // to the keyword map, so that map must stay as it is until the last row is written.
    const Tokenizer& tokenizer;
    bool listFormat;
    const KeywordMap& keywords;
    std::vector<std::string_view> keywordTypes;
    std::vector<std::uint64_t> keywordHashes;
    std::vector<std::int32_t> keywordAt; // the keyword at each position of tarTypes, -1 for none
};

void AnalysisRun::rankTexts()
{
    m_stage = "rankTexts";
    const std::string& fkwPath = m_job.loggerFileKeywordsFile;
    const std::string& statsPath = m_job.loggerStatsFile;
    m_file = fkwPath;
    // Both logs start afresh with a header line; writeRankRow appends to them, one line per file.
    LogFile::writeWhole(fkwPath, LogFile::Mode::Truncate, "Word\tKeywords\n");
    m_file = statsPath;
    LogFile::writeWhole(statsPath, LogFile::Mode::Truncate,
                        "File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens\n");
    m_file.clear();

    Ranking ranking{tokenizer(), m_job.useTarCorpusList, keywords, {}, {}, {}};
    ranking.keywordTypes.reserve(keywords.size());
    ranking.keywordHashes.reserve(keywords.size());
    // Sized to tarTypes, which is complete by now. If keyword number 2 is the type at position 57,
    // keywordAt[57] becomes 2, and a stored position leads to its keyword without comparing any
    // text.
    ranking.keywordAt.assign(tarTypes.size(), -1);
    for (const auto& keyword : keywords) {
        const std::uint32_t position = tarTypes.position(keyword.first);
        if (position != TypeCounts::none)
            ranking.keywordAt[position] = static_cast<std::int32_t>(ranking.keywordTypes.size());
        // Pushed for each keyword, found or not, so that an index here equals the keyword's place
        // in the map. writeRankRow turns it back into text with nth().
        ranking.keywordTypes.emplace_back(keyword.first);
        ranking.keywordHashes.push_back(TypeHash{}(keyword.first));
    }
    // The scratch file is of no use after the ranking: its disk space goes
    // back then, not when the run object goes. Declared before the pool, so
    // it goes after the pool's threads have stopped reading it.
    struct ReleaseSpill
    {
        std::unique_ptr<SpillFile>& spill;
        ~ReleaseSpill() { spill.reset(); }
    } releaseSpill{m_spill};
    // Reported before the first row. It needs the stored records, so without a scratch file the
    // sink is told nothing.
    if (m_spill && m_sink.wantsWidestFileRow())
        reportWidestFileRow(ranking);
    const std::vector<std::string>& paths = m_job.tarFilenames;
    OrderedPrefetch<RankedFile> files(paths.size(),
                                      namingFiles(paths, [&](std::size_t i) { return rankFile(i, ranking); }),
                                      &stillRunning, OrderedPrefetch<RankedFile>::workersBesideConsumer(), true);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (stopped())
            break;
        m_file = paths[i];
        // Workers rank files ahead, but rows are written here in path order, so both logs follow
        // the order of the job's target list.
        writeRankRow(paths[i], files.take(i));
        m_file.clear();
    }
}

// Runs on worker threads, so it only reads the run's state. It tries the cheapest way first: the
// stored record, then a lookup of the keywords in a table of the file's own, then a full count.
AnalysisRun::RankedFile AnalysisRun::rankFile(std::size_t i, const Ranking& ranking) const
{
    const std::string& path = m_job.tarFilenames[i];
    std::string bytes = readFileBytes(path);
    const CountedFile* counted = i < m_counted.size() && m_counted[i].spilled ? &m_counted[i] : nullptr;
    // The same bytes as when counted: the same text and tokens.
    if (counted && fingerprintOf(bytes) == counted->fingerprint) {
        // A record that cannot be read back is no failure: control falls through to decoding and
        // counting the text.
        if (std::optional<RankedFile> r = rankFromSpill(*counted, ranking))
            return std::move(*r);
    }
    std::string text = decodeText(std::move(bytes), path);
    // Follows the same size rule as countFiles, so a text that was streamed there is not put into
    // a single table here.
    const bool streamed = text.size() > kStreamText && ranking.tokenizer.countsInStretches();
    if (!streamed && countsApart(ranking.listFormat, text))
        return rankFromOwnTable(text, ranking);
    return rankByCounting(path, std::move(text), ranking);
}

// The file's types as counted, by position in tarTypes, with their counts;
// none when the record cannot be read back.
std::optional<AnalysisRun::RankedFile> AnalysisRun::rankFromSpill(const CountedFile& counted,
                                                                  const Ranking& ranking) const
{
    const std::vector<std::uint32_t>* read = readRecord(counted);
    if (!read)
        return std::nullopt;
    const std::vector<std::uint32_t>& record = *read;
    RankedFile r;
    // The totals come from the counting phase; the matching fingerprint is what makes them valid
    // for the file as it is now.
    r.allTokens = counted.tokens;
    r.allTypes = counted.types;
    for (std::size_t k = 0; k < record.size(); k += 2) {
        const std::uint32_t position = record[k];
        const std::int32_t keyword = position < ranking.keywordAt.size() ? ranking.keywordAt[position] : -1;
        if (keyword < 0)
            continue;
        ++r.keyTypes;
        r.keyTokens += record[k + 1];
        r.slots.push_back(static_cast<std::uint32_t>(keyword));
    }
    // The record lists types in the order the file was counted, whereas slots must ascend in
    // keyword order.
    std::sort(r.slots.begin(), r.slots.end());
    return r;
}

const std::vector<std::uint32_t>* AnalysisRun::readRecord(const CountedFile& counted) const
{
    // One buffer per thread, reused between files. The returned pointer is good only until the
    // same thread calls this again, so callers finish with a record before reading the next.
    thread_local std::vector<std::uint32_t> record;
    // The length is not stored with the record: 3 types mean 6 words, 24 bytes. This relies on a
    // record holding exactly one pair for each type counted.
    record.resize(2 * static_cast<std::size_t>(counted.types));
    if (!m_spill->read(counted.spillOffset, record.data(), record.size() * sizeof(std::uint32_t)))
        return nullptr;
    return &record;
}

// The keywords of each counted file's record, on the pool; files without a
// record (ranked by counting) do not count.
void AnalysisRun::reportWidestFileRow(const Ranking& ranking)
{
    const std::size_t n = m_counted.size();
    OrderedPrefetch<std::size_t> files(
        n,
        [&](std::size_t i) -> std::size_t {
            const std::vector<std::uint32_t>* record = m_counted[i].spilled ? readRecord(m_counted[i]) : nullptr;
            std::size_t held = 0;
            for (std::size_t k = 0; record && k < record->size(); k += 2) {
                const std::uint32_t position = (*record)[k];
                // The comparison adds 1 for a type that is a keyword and 0 otherwise, so held ends
                // as the number of keywords in the file's row.
                held += position < ranking.keywordAt.size() && ranking.keywordAt[position] >= 0;
            }
            return held;
        },
        &stillRunning);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // After a stop nothing is reported, since a maximum over some of the files could be too
        // small.
        if (stopped())
            return;
        widest = std::max(widest, files.take(i));
    }
    m_sink.widestFileRow(widest);
}

// Each keyword looked up in the file's own table, in keyword order.
AnalysisRun::RankedFile AnalysisRun::rankFromOwnTable(std::string& text, const Ranking& ranking)
{
    RankedFile r;
    ranking.tokenizer.inspectTokens(text, true, [&](const TextTypes& types, Count total) {
        r.allTokens = total;
        r.allTypes = static_cast<Count>(types.size());
        // Goes through the keywords and not the file's types, so the slots come out ascending
        // without a sort. The hashes were worked out once in rankTexts and serve for every file.
        for (std::size_t k = 0; k < ranking.keywordTypes.size(); ++k) {
            const Count c = types.count(ranking.keywordTypes[k], ranking.keywordHashes[k]);
            if (c == 0)
                continue;
            ++r.keyTypes;
            r.keyTokens += c;
            r.slots.push_back(static_cast<std::uint32_t>(k));
        }
    });
    return r;
}

// The file's types (list format, or a text too long for one table), looked
// up in the keyword map with the hashes counting left, then put in keyword
// order.
AnalysisRun::RankedFile AnalysisRun::rankByCounting(const std::string& path, std::string text, const Ranking& ranking)
{
    FileTypes f;
    f.text = std::move(text);
    collectTextTypes(path, ranking.listFormat, ranking.tokenizer, f);
    RankedFile r;
    r.allTokens = f.tokens;
    r.allTypes = static_cast<Count>(f.entries.size());
    for (const TypeCounts::Pending& type : f.entries) {
        // The lookup reuses the hash left by counting, so counting and the keyword map must hash
        // types the same way.
        const auto it = ranking.keywords.find(type.type, static_cast<std::size_t>(type.hash));
        if (it == ranking.keywords.end())
            continue;
        ++r.keyTypes;
        // Counts in a list file are given by the file and can be of any size, so their sum is
        // checked.
        if (__builtin_add_overflow(r.keyTokens, type.n, &r.keyTokens)) // list format only
            throw RunError("Keyword token total out of the 64-bit range in " + path);
        // The distance from the start of the map is the keyword's index, the same numbering that
        // rankTexts gave its keywords.
        r.slots.push_back(static_cast<std::uint32_t>(it - ranking.keywords.begin()));
    }
    std::sort(r.slots.begin(), r.slots.end());
    return r;
}

void AnalysisRun::writeRankRow(const std::string& path, const RankedFile& file)
{
    RankedRow row;
    row.baseName = std::string(FileIO::baseName(path));
    row.path = path;
    row.keyTypes = file.keyTypes;
    row.keyTokens = file.keyTokens;
    row.allTypes = file.allTypes;
    row.allTokens = file.allTokens;
    // Types are set against the file's types and tokens against its tokens. A file without any
    // gets 0 instead of a division by zero.
    row.normKeyTypes = normalised(file.keyTypes, file.allTypes, m_job.normValue);
    row.normKeyTokens = normalised(file.keyTokens, file.allTokens, m_job.normValue);

    std::vector<std::string_view> fileKeywords;
    fileKeywords.reserve(file.slots.size());
    // The line begins with the base name and a tab, also when no keyword follows. Files of the
    // same name in different folders look alike in the logs; the sink gets the full path as well.
    std::string line = row.baseName;
    line += '\t';
    for (std::size_t k = 0; k < file.slots.size(); ++k) {
        const std::string& keyword = keywords.nth(file.slots[k])->first;
        if (k > 0)
            line += '\t';
        line += keyword;
        // These views point into the keyword map, not into the line being built, so they remain
        // valid after the line is reused below.
        fileKeywords.push_back(keyword);
    }
    line += '\n';
    // From here a failure concerns the log and not the corpus file, so m_file changes over;
    // rankTexts clears it after the row.
    m_file = m_job.loggerFileKeywordsFile;
    LogFile::writeWhole(m_job.loggerFileKeywordsFile, LogFile::Mode::Append, line);
    m_sink.filekeyed(row.baseName, path, fileKeywords);

    line.assign(row.baseName);
    // The order must match the header line written in rankTexts: the key figures, their normalised
    // values, then the file's totals.
    for (const std::string& field :
         {formatInt(row.keyTypes), formatInt(row.keyTokens), formatFixed1(row.normKeyTypes),
          formatFixed1(row.normKeyTokens), formatInt(row.allTypes), formatInt(row.allTokens)}) {
        line += '\t';
        line += field;
    }
    line += '\n';
    m_file = m_job.loggerStatsFile;
    LogFile::writeWhole(m_job.loggerStatsFile, LogFile::Mode::Append, line);
    m_sink.ranked(row);
    // A target path is reported as processed a second time here, the first being after its
    // counting, so progress over a full run counts each target file twice.
    m_sink.processed(path);
}

} // namespace velmora
