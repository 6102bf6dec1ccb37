#include "engine/AnalysisRun.h"

#include "engine/RunError.h"
#include "engine/count/Corpus.h"
#include "engine/count/TextTypes.h"
#include "engine/count/TypeTable.h"
#include "engine/io/FileIO.h"
#include "engine/io/LogFile.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/io/SpillFile.h"
#include "engine/stats/EffectMeasures.h"
#include "engine/stats/KeynessMeasures.h"
#include "engine/stats/Threshold.h"
#include "engine/text/Decoding.h"
#include "engine/text/NumberFormat.h"
#include "engine/text/Tokenizer.h"

#include <algorithm>
#include <cmath>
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


// What ranking needs of one target file; worked out on the pool.
struct RankedFile
{
    Count allTokens = 0;
    Count allTypes = 0;
    Count keyTypes = 0;
    Count keyTokens = 0;
    std::vector<std::uint32_t> slots; // positions in the keyword map, ascending
};

std::string typeName(const std::type_info& info)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : info.name();
    std::free(demangled);
    return name;
}

// The tokenizer knows no file: its match failures get the path here.
template <typename Work>
auto namingFiles(const std::vector<std::string>& paths, Work work)
{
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
    std::error_code ec;
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    const std::string what = ec ? std::string("size unknown") : std::to_string(size) + " bytes";
    return "Not enough memory to process " + path + " (" + what + ").";
}

// Ratio times the base, the division first; 0 on a zero denominator.
double normalised(Count part, Count whole, int base)
{
    if (whole == 0)
        return 0.0;
    return (static_cast<double>(part) / static_cast<double>(whole)) * static_cast<double>(base);
}

// Every file is read into buffers of a few hundred kilobytes, on several
// threads. With glibc's defaults each such buffer is mapped and unmapped
// afresh and its pages faulted in again; on virtual machines the unmapping
// serialises the threads (cross-CPU TLB flushes). Serving them from the heap
// and not trimming it after every file keeps the readers parallel. The
// memory stays with the process for the next run.
void tuneAllocator()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    });
#endif
}

} // namespace

// Rigorous upper bounds on the log-likelihood: the 4-term G2 is 2n times a
// Kullback-Leibler divergence, which never exceeds the chi-squared
// divergence, so G2 <= 2 X2 (Pearson); each 2-term summand o ln(o/e) is at
// most o (o/e - 1), since ln x <= x - 1. The margin covers the rounding of
// both the bound and the exact computation (whose terms carry absolute
// errors of about n ulps). Counts outside the ordinary range (list-format
// zeros and negatives) are never skipped.
KeynessBound::KeynessBound(Count r1, Count r2, bool fourTerm, double limit)
    : m_r1(r1), m_r2(r2), m_fourTerm(fourTerm)
{
    const double n = static_cast<double>(r1) + static_cast<double>(r2);
    m_n = n;
    m_r1r2 = static_cast<double>(r1) * static_cast<double>(r2);
    // bound * (1 + 1e-9) + 1e-6 + 1e-12 n < limit
    m_limit = (limit - 1e-6 - 1e-12 * n) / (1.0 + 1e-9);
}

bool KeynessBound::below(Count o11, Count o21) const
{
    // Tested before anything is subtracted: list-format counts may lie
    // anywhere in the 64-bit range.
    if (o11 < 0 || o21 < 0 || o11 > m_r1 || o21 > m_r2 || !(m_limit > 0.0))
        return false;
    const Count o12 = m_r1 - o11; // within [0, r1]
    const Count o22 = m_r2 - o21;
    if ((o11 == 0 && o21 == 0) || (o12 == 0 && o22 == 0)) // c1 or c2 is 0
        return false;
    // c1 and c2 may exceed 64 bits; they are needed only as doubles.
    const double c1 = static_cast<double>(o11) + static_cast<double>(o21);
    const double c2 = static_cast<double>(o12) + static_cast<double>(o22);
    if (m_fourTerm) {
        // 2 n det^2 / (r1 r2 c1 c2) < limit, without the division.
        double det;
        constexpr Count exact = Count(1) << 26; // products below 2^52 are exact doubles
        if (o11 < exact && o22 < exact && o12 < exact && o21 < exact)
            det = static_cast<double>(o11 * o22 - o12 * o21);
        else
            det = static_cast<double>(static_cast<__int128>(o11) * o22 - static_cast<__int128>(o12) * o21);
        const double denom = m_r1r2 * (c1 * c2);
        return 2.0 * m_n * det * det < m_limit * denom;
    }
    const double e11 = static_cast<double>(m_r1) * c1 / m_n;
    const double e21 = static_cast<double>(m_r2) * c1 / m_n;
    const double a = static_cast<double>(o11);
    const double b = static_cast<double>(o21);
    const double bound = 2.0 * (a * (a - e11) / e11 + (o21 > 0 ? b * (b - e21) / e21 : 0.0));
    return bound < m_limit;
}

bool keynessBelow(Count o11, Count o21, Count r1, Count r2, bool fourTerm, double limit)
{
    return KeynessBound(r1, r2, fourTerm, limit).below(o11, o21);
}

AnalysisRun::AnalysisRun(AnalysisJob job, RunSink& sink)
    : m_job(std::move(job)), m_sink(sink)
{
}

AnalysisRun::~AnalysisRun() = default;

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

std::string AnalysisRun::failureMessage(const std::string& text, const std::string& cause,
                                        const std::string& kind) const
{
    std::string trace = "Trace:\n";
    trace += "  mode: ";
    trace += m_job.keywordListMode() ? "keyword-list" : (m_job.useTarFilesSep ? "reference, separate files" : "reference, pooled");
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
    if (m_job.keywordListMode())
        runKeywordListMode();
    else
        runReferenceMode();
}

template <typename After>
void AnalysisRun::countFiles(const std::vector<std::string>& paths, bool listFormat, TypeCounts& into,
                             Count* tokenTotal, After after, bool live, bool remember)
{
    const Tokenizer& tok = tokenizer();
    if (remember) {
        m_counted.assign(paths.size(), CountedFile());
        if (!m_spill && m_keepCountsOnDisk)
            m_spill = std::make_unique<SpillFile>();
        remember = m_spill && m_spill->usable();
    }
    struct Counted
    {
        FileTypes types;
        std::optional<Fingerprint> fingerprint;
    };
    OrderedPrefetch<Counted> files(
        paths.size(),
        namingFiles(paths, [&](std::size_t i) {
            Counted c;
            std::string bytes = readFileBytes(paths[i]);
            const Fingerprint fingerprint = remember ? fingerprintOf(bytes) : Fingerprint();
            c.types.text = decodeText(std::move(bytes), paths[i]);
            if (remember && countsApart(listFormat, c.types.text))
                c.fingerprint = fingerprint;
            collectTextTypes(paths[i], listFormat, tok, c.types);
            return c;
        }),
        &stillRunning);
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> record;
    // Separate files: the target counts go into a table whose counts the
    // passes read as one array; `into` is filled once, when the loop ends.
    TypeTable table;
    auto flush = [&] {
        m_liveTarget = nullptr;
        if (table.size() == 0)
            return;
        if (into.empty()) {
            table.addTo(into);
        } else {
            // Positions in the table are not positions in `into`.
            for (CountedFile& counted : m_counted)
                counted.spilled = false;
            TypeCounts rest;
            table.addTo(rest);
            into.merge(rest);
        }
        table = TypeTable();
    };
    if (live)
        m_liveTarget = &table;
    try {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (stopped())
                break;
            m_file = paths[i];
            const Counted c = files.take(i);
            const FileTypes& f = c.types;
            std::uint32_t* where = nullptr;
            if (c.fingerprint) {
                m_counted[i] = {*c.fingerprint, static_cast<Count>(f.entries.size()), f.tokens};
                positions.resize(f.entries.size());
                where = positions.data();
            }
            try {
                if (live)
                    table.merge(f.entries.data(), f.entries.size(), where);
                else
                    into.addAll(f.entries.data(), f.entries.size(), where);
            } catch (const CountRangeError& e) {
                throw CountRangeError(e, paths[i]);
            }
            if (where)
                spillTypes(m_counted[i], f.entries, positions, record);
            if (tokenTotal && __builtin_add_overflow(*tokenTotal, f.tokens, tokenTotal))
                throw tokenTotalRangeError(paths[i]);
            m_sink.counted(paths[i]);
            after(paths[i]);
            m_file.clear();
        }
    } catch (...) {
        flush();
        throw;
    }
    flush();
}

// Writes a counted file's types (their positions in the corpus table) with
// their counts to the spill file, so that ranking need not count the file
// again while it is unchanged.
void AnalysisRun::spillTypes(CountedFile& counted, const std::vector<TypeCounts::Pending>& entries,
                             const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& record)
{
    if (!m_spill || !m_spill->usable())
        return;
    record.resize(2 * entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].n < 0 || entries[k].n > Count(0xFFFFFFFFu))
            return;
        record[2 * k] = positions[k];
        record[2 * k + 1] = static_cast<std::uint32_t>(entries[k].n);
    }
    const auto at = m_spill->append(record.data(), record.size() * sizeof(std::uint32_t));
    if (!at)
        return;
    counted.spillOffset = *at;
    counted.spilled = true;
}

void AnalysisRun::runKeywordListMode()
{
    TypeCounts keywordsDict;
    m_stage = "readKeywordFile";
    countFiles(m_job.keywordFilenames, false, keywordsDict, nullptr, [](const std::string&) {}, false);
    m_stage = "updateTypesDict (target files)";
    countFiles(m_job.tarFilenames, m_job.useTarCorpusList, tarTypes, nullptr,
               [&](const std::string& path) { m_sink.processed(path); }, false, true);
    outputKeywordsFromKeywordFile(keywordsDict);
    rankTexts();
}

void AnalysisRun::runReferenceMode()
{
    m_stage = "updateTypesDict (reference files)";
    countFiles(m_job.refFilenames, m_job.useRefCorpusList, refTypes, &refTokenCount,
               [&](const std::string& path) { m_sink.processed(path); }, false);
    m_stage = "updateTypesDict (target files)";
    if (!m_job.useTarFilesSep) {
        countFiles(m_job.tarFilenames, m_job.useTarCorpusList, tarTypes, &tarTokenCount,
                   [&](const std::string& path) { m_sink.processed(path); }, false, true);
        setkeywordThreshold();
        calcKeyness();
        calcEffect();
    } else {
        countFiles(m_job.tarFilenames, m_job.useTarCorpusList, tarTypes, &tarTokenCount,
                   [&](const std::string& path) {
                       m_sink.processed(path);
                       setkeywordThreshold();
                       calcKeyness();
                       calcEffect();
                       m_stage = "updateTypesDict (target files)";
                   },
                   true, true);
    }
    outputKeywords();
    rankTexts();
}

void AnalysisRun::setkeywordThreshold()
{
    m_stage = "setkeywordThreshold";
    threshold = resolveThreshold(m_job.threshold, m_liveTarget ? m_liveTarget->size() : tarTypes.size());
}

// Brings the per-type arrays up to date with tarTypes: new types get their
// reference count (the one lookup by text) and no keyword slot yet.
void AnalysisRun::refreshSnapshot()
{
    const std::size_t known = m_o21.size();
    if (m_liveTarget) {
        const std::vector<std::string>& types = m_liveTarget->types();
        const std::size_t n = types.size();
        m_o11 = m_liveTarget->counts().data();
        m_typeName.clear();
        m_o21.resize(n);
        m_slot.resize(n, -1);
        for (std::size_t i = known; i < n; ++i)
            m_o21[i] = refTypes.get(types[i]);
        return;
    }
    const std::size_t n = tarTypes.size();
    m_o11Copy.resize(n);
    m_typeName.resize(n);
    m_o21.resize(n);
    m_slot.resize(n, -1);
    std::size_t i = 0;
    for (const auto& entry : tarTypes) {
        m_o11Copy[i] = entry.second;
        m_typeName[i] = &entry.first;
        if (i >= known)
            m_o21[i] = refTypes.get(entry.first);
        ++i;
    }
    m_o11 = m_o11Copy.data();
}

const std::string& AnalysisRun::typeAt(std::size_t i) const
{
    return m_liveTarget ? m_liveTarget->types()[i] : *m_typeName[i];
}

void AnalysisRun::calcKeyness()
{
    m_stage = "calcKeyness";
    refreshSnapshot();
    const Count r1 = tarTokenCount;
    const Count r2 = refTokenCount;
    const std::string_view form = m_job.keyness_measure == "Log Likelihood (2-term)" ? "LL2" : "LL4";
    const KeynessMeasures measures;
    const std::optional<double> limit = threshold;
    const bool fourTerm = form == "LL4";
    // r1 or r2 of 0 must reach LL, which fails on it.
    const bool prune = limit.has_value() && r1 > 0 && r2 > 0;
    const KeynessBound bound(r1, r2, fourTerm, limit.value_or(0.0));
    const std::size_t n = m_o21.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (prune && bound.below(m_o11[i], m_o21[i]))
            continue;
        const std::optional<Number> ll = measures.LL(m_o11[i], m_o21[i], r1, r2, form);
        if (!ll)
            continue;
        const double value = toReal(*ll);
        if (limit && !(value > *limit))
            continue;
        std::int32_t slot = m_slot[i];
        if (slot < 0) {
            m_slot[i] = static_cast<std::int32_t>(keywords.size());
            m_slotType.push_back(static_cast<std::uint32_t>(i));
            keywords.insert({typeAt(i), *ll});
        } else {
            auto it = keywords.nth(static_cast<std::size_t>(slot));
            if (value > toReal(it->second))
                it.value() = *ll;
        }
    }
}

void AnalysisRun::calcEffect()
{
    m_stage = "calcEffect";
    const EffectMeasures::Measure measure = EffectMeasures::byLabel(m_job.effect_measure);
    if (!measure)
        throw RunError("Unknown effect-size measure: " + m_job.effect_measure);
    refreshSnapshot();
    const Count r1 = tarTokenCount;
    const Count r2 = refTokenCount;
    const EffectMeasures measures;
    const std::size_t k = keywords.size();
    for (std::size_t slot = 0; slot < k; ++slot) {
        const std::uint32_t i = m_slotType[slot];
        const double value = (measures.*measure)(m_o11[i], m_o21[i], r1, r2);
        if (slot >= effectSizes.size()) {
            effectSizes.insert({typeAt(i), value});
        } else {
            auto it = effectSizes.nth(slot);
            if (value > it->second)
                it.value() = value;
        }
    }
}

void AnalysisRun::outputKeywords()
{
    m_stage = "outputKeywords";
    m_file = m_job.loggerKeywordsFile;
    LogFile log(m_job.loggerKeywordsFile, LogFile::Mode::Truncate);
    m_file.clear();

    struct Entry
    {
        const std::string* keyword;
        double key;
        Count freq;
    };
    std::vector<Entry> entries;
    const std::string& section = m_job.sort_section;
    if (section == "freq") {
        // All target types in first-occurrence order; only keywords survive.
        entries.reserve(keywords.size());
        for (const auto& type : tarTypes)
            if (keywords.find(type.first) != keywords.end())
                entries.push_back({&type.first, static_cast<double>(type.second), type.second});
        if (m_job.reverse_order)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.freq > b.freq; });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.freq < b.freq; });
    } else if (section == "effect_size" || section == "keyness") {
        const bool byEffect = section == "effect_size";
        if (byEffect) {
            entries.reserve(effectSizes.size());
            for (const auto& e : effectSizes)
                entries.push_back({&e.first, e.second, 0});
        } else {
            entries.reserve(keywords.size());
            for (const auto& k : keywords)
                entries.push_back({&k.first, toReal(k.second), 0});
        }
        if (m_job.reverse_order)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.key > b.key; });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.key < b.key; });
    } else {
        // Keyword text: UTF-8 byte order is code-point order.
        entries.reserve(keywords.size());
        for (const auto& k : keywords)
            entries.push_back({&k.first, 0.0, 0});
        if (m_job.reverse_order)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return *a.keyword > *b.keyword; });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return *a.keyword < *b.keyword; });
    }

    std::size_t keep = 0;
    if (m_job.cutoff == -1)
        keep = entries.size();
    else if (m_job.cutoff > 0)
        keep = std::min<std::size_t>(entries.size(), static_cast<std::size_t>(m_job.cutoff));

    KeywordMap kept;
    kept.reserve(keep);
    std::string line;
    for (std::size_t n = 0; n < keep; ++n) {
        const std::string& keyword = *entries[n].keyword;
        const Count freq = tarTypes.get(keyword);
        const auto kw = keywords.find(keyword);
        const auto eff = effectSizes.find(keyword);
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
        kept.insert({keyword, keyness});
    }
    m_file = m_job.loggerKeywordsFile;
    log.close();
    m_file.clear();
    keywords = std::move(kept);
}

void AnalysisRun::outputKeywordsFromKeywordFile(const TypeCounts& keywordsDict)
{
    m_stage = "outputKeywordsFromKeywordFile";
    m_file = m_job.loggerKeywordsFile;
    LogFile log(m_job.loggerKeywordsFile, LogFile::Mode::Truncate);
    std::string line;
    for (const auto& entry : keywordsDict) {
        const auto* target = tarTypes.find(entry.first);
        if (!target)
            continue;
        const Count f = target->second;
        const std::string count = formatInt(f);
        line.assign(entry.first);
        for (int k = 0; k < 3; ++k) {
            line += '\t';
            line += count;
        }
        line += '\n';
        log.write(line);
        m_sink.keyed(entry.first, f, Number(f), Number(f));
    }
    log.close();
    m_file.clear();
    KeywordMap all;
    all.reserve(keywordsDict.size());
    for (const auto& entry : keywordsDict)
        all.insert({entry.first, Number(entry.second)});
    keywords = std::move(all);
}

void AnalysisRun::rankTexts()
{
    m_stage = "rankTexts";
    const std::string& fkwPath = m_job.loggerFileKeywordsFile;
    const std::string& statsPath = m_job.loggerStatsFile;
    m_file = fkwPath;
    LogFile::writeWhole(fkwPath, LogFile::Mode::Truncate, "Word\tKeywords\n");
    m_file = statsPath;
    LogFile::writeWhole(statsPath, LogFile::Mode::Truncate,
                        "File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens\n");
    m_file.clear();

    const std::vector<std::string>& paths = m_job.tarFilenames;
    const bool listFormat = m_job.useTarCorpusList;
    const Tokenizer& tok = tokenizer();
    const KeywordMap& keywordMap = keywords;
    std::vector<std::string_view> keywordTypes;
    std::vector<std::uint64_t> keywordHashes;
    keywordTypes.reserve(keywordMap.size());
    keywordHashes.reserve(keywordMap.size());
    for (const auto& keyword : keywordMap) {
        keywordTypes.emplace_back(keyword.first);
        keywordHashes.push_back(TypeHash{}(keyword.first));
    }
    // The scratch file is of no use after the ranking: its disk space goes
    // back then, not when the run object goes. Declared before the pool, so
    // it goes after the pool's threads have stopped reading it.
    struct ReleaseSpill
    {
        std::unique_ptr<SpillFile>& spill;
        ~ReleaseSpill() { spill.reset(); }
    } releaseSpill{m_spill};
    // The keyword at each position of the corpus table, for the types spilled
    // while counting.
    std::vector<std::int32_t> keywordAt(tarTypes.size(), -1);
    for (std::size_t k = 0; k < keywordTypes.size(); ++k) {
        const std::uint32_t position = tarTypes.position(keywordTypes[k]);
        if (position != TypeCounts::none)
            keywordAt[position] = static_cast<std::int32_t>(k);
    }
    OrderedPrefetch<RankedFile> files(
        paths.size(),
        namingFiles(paths, [&](std::size_t i) {
            RankedFile r;
            FileTypes f;
            std::string bytes = readFileBytes(paths[i]);
            const CountedFile* counted = i < m_counted.size() && m_counted[i].spilled ? &m_counted[i] : nullptr;
            // The same bytes as when counted: the same text and tokens.
            if (counted && fingerprintOf(bytes) == counted->fingerprint) {
                // The text counted before: its types and counts are on file.
                thread_local std::vector<std::uint32_t> record;
                record.resize(2 * static_cast<std::size_t>(counted->types));
                if (m_spill->read(counted->spillOffset, record.data(), record.size() * sizeof(std::uint32_t))) {
                    r.allTokens = counted->tokens;
                    r.allTypes = counted->types;
                    for (std::size_t k = 0; k < record.size(); k += 2) {
                        const std::uint32_t position = record[k];
                        const std::int32_t keyword = position < keywordAt.size() ? keywordAt[position] : -1;
                        if (keyword < 0)
                            continue;
                        ++r.keyTypes;
                        r.keyTokens += record[k + 1];
                        r.slots.push_back(static_cast<std::uint32_t>(keyword));
                    }
                    std::sort(r.slots.begin(), r.slots.end());
                    return r;
                }
            }
            f.text = decodeText(std::move(bytes), paths[i]);
            if (countsApart(listFormat, f.text)) {
                // Each keyword looked up in the file's own table, in keyword order.
                tok.inspectTokens(f.text, true, [&](const TextTypes& types, Count total) {
                    r.allTokens = total;
                    r.allTypes = static_cast<Count>(types.size());
                    for (std::size_t k = 0; k < keywordTypes.size(); ++k) {
                        const Count c = types.count(keywordTypes[k], keywordHashes[k]);
                        if (c == 0)
                            continue;
                        ++r.keyTypes;
                        r.keyTokens += c;
                        r.slots.push_back(static_cast<std::uint32_t>(k));
                    }
                });
                return r;
            }
            collectTextTypes(paths[i], listFormat, tok, f);
            r.allTokens = f.tokens;
            r.allTypes = static_cast<Count>(f.entries.size());
            // The file's types that are keywords, looked up with the hashes
            // counting left, then put in keyword order.
            for (const TypeCounts::Pending& type : f.entries) {
                const auto it = keywordMap.find(type.type, static_cast<std::size_t>(type.hash));
                if (it == keywordMap.end())
                    continue;
                ++r.keyTypes;
                if (__builtin_add_overflow(r.keyTokens, type.n, &r.keyTokens)) // list format only
                    throw RunError("Keyword token total out of the 64-bit range in " + paths[i]);
                r.slots.push_back(static_cast<std::uint32_t>(it - keywordMap.begin()));
            }
            std::sort(r.slots.begin(), r.slots.end());
            return r;
        }),
        &stillRunning);

    std::vector<std::string_view> fileKeywords;
    std::string line;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (stopped())
            break;
        const std::string& path = paths[i];
        m_file = path;
        const RankedFile r = files.take(i);

        RankedRow row;
        row.baseName = std::string(FileIO::baseName(path));
        row.path = path;
        row.keyTypes = r.keyTypes;
        row.keyTokens = r.keyTokens;
        row.allTypes = r.allTypes;
        row.allTokens = r.allTokens;
        row.normKeyTypes = normalised(r.keyTypes, r.allTypes, m_job.normValue);
        row.normKeyTokens = normalised(r.keyTokens, r.allTokens, m_job.normValue);

        fileKeywords.clear();
        line.assign(row.baseName);
        line += '\t';
        for (std::size_t k = 0; k < r.slots.size(); ++k) {
            const std::string& keyword = keywordMap.nth(r.slots[k])->first;
            if (k > 0)
                line += '\t';
            line += keyword;
            fileKeywords.push_back(keyword);
        }
        line += '\n';
        m_file = fkwPath;
        LogFile::writeWhole(fkwPath, LogFile::Mode::Append, line);
        m_sink.filekeyed(row.baseName, path, fileKeywords);

        line.assign(row.baseName);
        for (const std::string& field :
             {formatInt(row.keyTypes), formatInt(row.keyTokens), formatFixed1(row.normKeyTypes),
              formatFixed1(row.normKeyTokens), formatInt(row.allTypes), formatInt(row.allTokens)}) {
            line += '\t';
            line += field;
        }
        line += '\n';
        m_file = statsPath;
        LogFile::writeWhole(statsPath, LogFile::Mode::Append, line);
        m_sink.ranked(row);
        m_sink.processed(path);
        m_file.clear();
    }
}

} // namespace velmora
