// velmora-cli: the analysis of the main window, from the command line. It
// drives the same engine as the window's worker, so both write the same logs.

#include "cli/CliExport.h"
#include "cli/CliCommands.h"
#include "config/AppVersion.h"
#include "engine/AnalysisRun.h"
#include "engine/RunError.h"
#include "engine/io/FileIO.h"
#include "engine/io/FileOpen.h"
#include "engine/io/NativePath.h"
#include "engine/io/LogFile.h"
#include "engine/results/FileKeywordCounts.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/Concordance.h"
#include "engine/results/KeywordDispersion.h"
#include "engine/results/RunRecord.h"
#include "engine/results/RunSummary.h"
#include "engine/text/TokenDefinitionCheck.h"
#include "project/ProjectFile.h"
#include "engine/text/Tokenizer.h"
#include "engine/text/Unicode.h"
#include "export/Export.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using velmora::AnalysisJob;
using velmora::AnalysisRun;
using velmora::FileIO;
using velmora::cli::UsageError;
using velmora::cli::usageFailure;

namespace {

// Turns a command line into one analysis run, or hands over to the concordance, count or merge
// command when that is the first argument. The arguments pass through bindValues into CLI11,
// analysisOptions checks them and lays them over a loaded project, and run() expands the paths,
// tests the output files and starts the engine. CliSink shows progress while a RunRecord collects
// what the dispersion, robust, summary and export steps read afterwards, so those steps must
// follow the run. Ctrl-C reaches the work in hand through g_stopFlag, which points at the flag of
// the current phase, and g_interrupted remembers it for the exit status.
const std::vector<std::string> kSortKeys = {"keyword", "freq", "keyness", "effect_size"};
// pick() compares whole strings, so "Raw" is refused. "list" is the value that sets the job's
// corpus-list switches.
const std::vector<std::string> kFormats = {"raw", "list"};

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// 128 plus 2, the number of SIGINT, as shells report a process ended by Ctrl-C.
constexpr int kExitInterrupted = 130;

// Kept apart from kHelp because a usage error is reported with this text alone, while --help
// prints both, one after the other.
const char* const kUsage = "Usage: velmora-cli --target PATH... [--reference PATH...] [--keywords PATH...]\n"
                           "                   [--target-format raw|list] [--reference-format raw|list]\n"
                           "                   [--keyness LABEL] [--threshold LABEL] [--effect LABEL]\n"
                           "                   [--cutoff N] [--norm N] [--case-sensitive] [--token-def REGEX]\n"
                           "                   [--separate] [--sort keyword|freq|keyness|effect_size] [--ascending]\n"
                           "                   [--dispersion] [--out DIR] [--robust [--rarefy-n N]] [--project FILE]\n"
                           "                   [--export xlsx|csv|json]... [--csv-verbatim] [--target-from FILE]\n"
                           "                   [--reference-from FILE] [--keywords-from FILE]\n";

// The ranges given here for --cutoff, --norm and --rarefy-n are plain text; the limits that count
// are in the parseInt calls of analysisOptions, so a change there has to be repeated here.
const char* const kHelp = "\n"
                          "Finds the keywords of a target corpus against a reference corpus (or takes them\n"
                          "from keyword list files) and ranks every target file by the keywords it holds.\n"
                          "Writes logger_keywords.txt, logger_file_keywords.txt and logger_stats.txt into\n"
                          "the output folder.\n"
                          "\n"
                          "A PATH that is a file is taken when it ends in .txt or .TXT; a folder is walked\n"
                          "and every file ending in .txt below it is taken. Each list is put in natural\n"
                          "order without duplicates.\n"
                          "\n"
                          "  --target PATH...         target corpus files or folders (required)\n"
                          "  --reference PATH...      reference corpus files or folders (reference mode)\n"
                          "  --keywords PATH...       keyword list files or folders (keyword-list mode)\n"
                          "  --target-format F        raw (default) or list (rank<TAB>frequency<TAB>type)\n"
                          "  --reference-format F     raw (default) or list\n"
                          "  --keyness LABEL          default \"Log Likelihood (4-term)\"\n"
                          "  --threshold LABEL        default \"0.05 + Bonferroni\"\n"
                          "  --effect LABEL           default \"Ratio of relative frequencies (RRF)\"\n"
                          "  --cutoff N               keywords kept, -1 for all (default 1000; -1 to 999999)\n"
                          "  --norm N                 normalisation base (default 1000; 100 to 10000000)\n"
                          "  --case-sensitive         do not lower-case the texts\n"
                          "  --token-def REGEX        token definition (default [\\p{L}]+)\n"
                          "  --separate               treat target files separately\n"
                          "  --sort KEY               keyword, freq, keyness or effect_size (default)\n"
                          "  --ascending              ascending order (default descending)\n"
                          "  --dispersion             also write keyword_dispersion.txt (Freq, Range, Range%,\n"
                          "                           DP, DPnorm and Juilland's D of every keyword)\n"
                          "  --out DIR                output folder, created if missing (default .); checked\n"
                          "                           for writing before anything is counted\n"
                          "  --robust                 also write file_ranking_robust.txt: per file its tokens,\n"
                          "                           keyword types, rarefied keyword types (expected keyword\n"
                          "                           types in a random sample of N tokens), NormKeyTokens and\n"
                          "                           the share of its keyword tokens taken by its top three\n"
                          "  --rarefy-n N             the sample size N of --robust (default: the smallest\n"
                          "                           positive token count among the target files)\n"
                          "  --project FILE           a project saved by the window: its file lists, mode and\n"
                          "                           settings stand for every option not given here (its\n"
                          "                           files that are missing are named and left out)\n"
                          "  --export F               also write the results as F into the output folder:\n"
                          "                           xlsx (results.xlsx), csv (results-ranking.csv and one\n"
                          "                           file per table beside it) or json (results.json);\n"
                          "                           repeatable; every file written together, or none\n"
                          "  --csv-verbatim           CSV text exactly as it is (by default text starting with\n"
                          "                           =, +, -, @, tab or CR gets an apostrophe in front, so that\n"
                          "                           a spreadsheet does not run it as a formula)\n"
                          "  --target-from FILE       target files from FILE, one path per line (UTF-8), as\n"
                          "                           if given to --target (with --target too: both)\n"
                          "  --reference-from FILE    reference files from FILE, likewise\n"
                          "  --keywords-from FILE     keyword list files from FILE, likewise\n"
                          "  --version                name and version\n"
                          "  --help                   this text\n"
                          "\n"
                          "velmora-cli concordance --help describes the keywords-in-context command;\n"
                          "velmora-cli count --help and merge --help the frequency-list commands.\n"
                          "\n"
                          "Exit status: 0 success, 1 the run failed, 2 bad usage or input (an output\n"
                          "folder that cannot be created or written included), 130 interrupted.\n"
                          "Ctrl-C once stops after the current file and writes what was found so far.\n"
                          "At the end of a run a summary follows on standard error: the keywords kept,\n"
                          "target files without tokens or keywords, a ranking that follows file length,\n"
                          "a token definition that finds too little, files that were probably decoded\n"
                          "wrongly.\n"
                          "A PATH that is named like a subcommand is given as ./NAME (for example ./count).\n";

const char* const kConcordanceUsage =
    "Usage: velmora-cli concordance --target PATH... --word WORD... [--context N]\n"
    "                   [--case-sensitive] [--token-def REGEX] [--target-format raw]\n";

// The range of --context is written out here, while runConcordance checks against
// kMinContextTokens and kMaxContextTokens; the two have to be kept in step by hand.
const char* const kConcordanceHelp =
    "\n"
    "Shows every token of the target files whose type is one of the words, found\n"
    "as the analysis counts tokens, with the text around it. One line per hit, in\n"
    "file then text order, tab-separated: path, offset of the hit in code points\n"
    "of the decoded text, left context, the hit as written, right context. Each\n"
    "run of white space in a context is shown as one space.\n"
    "\n"
    "  --target PATH...         target corpus files or folders (required)\n"
    "  --word WORD...           the words to show (lower-cased unless --case-sensitive)\n"
    "  --context N              tokens on each side (default 5; 1 to 50)\n"
    "  --case-sensitive         do not lower-case the texts\n"
    "  --token-def REGEX        token definition (default [\\p{L}]+)\n"
    "  --target-format F        raw (default); a frequency list has no running text\n"
    "  --help                   this text\n";

// Each value starts on a new line with two spaces and quotes, so the result can be put straight
// after a colon. An empty list gives an empty string.
std::string joinQuoted(const std::vector<std::string>& values)
{
    std::string out;
    for (const auto& v : values)
        out += "\n  \"" + v + "\"";
    return out;
}

// Returns the element of valid, not the value passed in, so the reference lives only as long as
// that list. With a list written in place, as for --export, the result has to be used within the
// same expression.
const std::string& pick(const std::string& option, const std::string& value, const std::vector<std::string>& valid)
{
    const auto it = std::find(valid.begin(), valid.end(), value);
    if (it == valid.end())
        throw UsageError("invalid value \"" + value + "\" for " + option + "; valid values:" + joinQuoted(valid));
    return *it;
}

// Accepts the text only when the number takes up all of it: "12" passes, while "12x" stops after
// two of three characters and is refused. The result is cast to int, so lo and hi must lie within
// int's range, as they do for the callers here.
int parseInt(const std::string& option, const std::string& value, long long lo, long long hi)
{
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(value, &used, 10);
    } catch (const std::exception&) {
        // stoll throws for text without a number and for one too large for long long; zero
        // characters used sends both to the same message as a number out of range.
        used = 0;
    }
    if (used == 0 || used != value.size() || n < lo || n > hi)
        throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + value + "\"");
    return static_cast<int>(n);
}

// A file is taken by the file list's extension rule, a folder by the
// directory import's; duplicates go, then natural order.
std::vector<std::string> collectFiles(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        std::error_code ec;
        // With an error code the test does not throw, and a path that cannot be examined counts as
        // no folder. A missing "a.txt" therefore stays in the list by its name, and it is left to
        // the reader of the list to find out.
        if (fs::is_directory(velmora::nativePath(arg), ec)) {
            FileIO::walkFilePaths(arg, [&](const std::string& file) {
                if (FileIO::walkExtension(FileIO::baseName(file)) == ".txt")
                    paths.push_back(file);
            });
        } else {
            const std::string_view ext = FileIO::listExtension(arg);
            if (ext == ".txt" || ext == ".TXT")
                paths.push_back(arg);
            else
                std::cerr << "velmora-cli: ignoring " << arg << " (not a .txt file or a folder)\n";
        }
    }
    // Callers get the same order whatever order the arguments came in, so paths from the command
    // line and from a list file can simply be appended to each other.
    return FileIO::natural_sort(FileIO::withoutDuplicates(std::move(paths)));
}

// What the analysis options give, as typed; checked and turned into a job
// once parsing is done, so that every error names its option the same way.
struct AnalysisArgs
{
    std::vector<std::string> target, reference, keywords;
    // These two start with a valid value because analysisOptions also runs them through pick()
    // when the option was not given and there is no project.
    std::string targetFormat = "raw", referenceFormat = "raw";
    // Numbers are held as text so that parseInt can refuse them with its own message; whether an
    // option was given at all is asked of the parser, not read from an empty string.
    std::string keyness, threshold, effect, cutoff, norm, tokenDef, sort;
    bool caseSensitive = false, separate = false, ascending = false, dispersion = false;
    std::string outDir = ".";
    bool robust = false;
    std::string rarefyN;
    std::string project;
    std::vector<std::string> exports;
    bool csvVerbatim = false;
    std::string targetFrom, referenceFrom, keywordsFrom;
};

// The checked form of AnalysisArgs. The path arguments are still unexpanded: run() passes them to
// collectFiles once it knows which lists replace those of a project.
struct Options
{
    AnalysisJob job;
    std::vector<std::string> targetArgs, referenceArgs, keywordArgs;
    // These flags record what the command line gave, by the plain option or its "-from" form. With
    // a project they decide which of its lists are replaced and whether its mode changes.
    bool haveKeywords = false;
    bool haveTarget = false, haveReference = false;
    bool fromProject = false;
    bool dispersion = false;
    std::string outDir = ".";
    bool robust = false;
    // Empty when neither the command line nor the project names a sample size; robustFigures is
    // then handed the empty value.
    std::optional<velmora::Count> rarefyN;
    std::vector<velmora::ExportFormat> exports;
    velmora::ExportOptions exportOptions;
};

// The analysis is the main command: its options sit on the top level, so a
// command line without a subcommand runs it.
void addAnalysisOptions(CLI::App& app, AnalysisArgs& a)
{
    // The open upper limit is what bindValues recognises a path list by. It repeats the option
    // name before each path, and the parser gathers the repeats into the one vector.
    app.add_option("--target", a.target)->expected(1, -1)->allow_extra_args();
    app.add_option("--reference", a.reference)->expected(1, -1)->allow_extra_args();
    app.add_option("--keywords", a.keywords)->expected(1, -1)->allow_extra_args();
    app.add_option("--target-format", a.targetFormat);
    app.add_option("--reference-format", a.referenceFormat);
    app.add_option("--keyness", a.keyness);
    app.add_option("--threshold", a.threshold);
    app.add_option("--effect", a.effect);
    app.add_option("--cutoff", a.cutoff);
    app.add_option("--norm", a.norm);
    // Without the override a flag is either there or not: "--case-sensitive=false" is an error
    // instead of quietly switching the flag off.
    app.add_flag("--case-sensitive", a.caseSensitive)->disable_flag_override();
    app.add_option("--token-def", a.tokenDef);
    app.add_flag("--separate", a.separate)->disable_flag_override();
    app.add_option("--sort", a.sort);
    app.add_flag("--ascending", a.ascending)->disable_flag_override();
    app.add_flag("--dispersion", a.dispersion)->disable_flag_override();
    app.add_option("--out", a.outDir);
    app.add_flag("--robust", a.robust)->disable_flag_override();
    app.add_option("--rarefy-n", a.rarefyN);
    app.add_option("--project", a.project);
    // One value per use, gathered over repeated uses: "--export csv --export json" gives both. In
    // "--export csv json" the second word belongs to no option, and the parser refuses it.
    app.add_option("--export", a.exports)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--csv-verbatim", a.csvVerbatim)->disable_flag_override();
    app.add_option("--target-from", a.targetFrom);
    app.add_option("--reference-from", a.referenceFrom);
    app.add_option("--keywords-from", a.keywordsFrom);
}

// To be called after app has parsed the command line, since app.count() tells a given option from
// a default. The project's job is taken first and the given options are written over it; anything
// invalid leaves as a UsageError.
Options analysisOptions(const CLI::App& app, const AnalysisArgs& a)
{
    const bool haveReference = app.count("--reference") > 0 || app.count("--reference-from") > 0;
    Options o;
    o.haveKeywords = app.count("--keywords") > 0 || app.count("--keywords-from") > 0;
    o.haveReference = haveReference;
    o.haveTarget = app.count("--target") > 0 || app.count("--target-from") > 0;
    // Looks at the command line alone. A project in keyword-list mode may be combined with
    // --reference, which then switches the mode in run().
    if (haveReference && o.haveKeywords)
        throw UsageError("--reference and --keywords cannot be used together");
    std::optional<velmora::Project> project;
    if (app.count("--project")) {
        try {
            project = velmora::loadProject(a.project);
        } catch (const velmora::ProjectError& e) {
            throw UsageError("--project " + a.project + ": " + e.what());
        }
        const std::vector<std::string> missing = velmora::missingFiles(*project);
        // A project may list a million files that are gone: the first twenty.
        constexpr std::size_t kShown = 20;
        for (std::size_t i = 0; i < missing.size() && i < kShown; ++i)
            std::cerr << "velmora-cli: the project's file " << missing[i] << " is missing; it is left out\n";
        if (missing.size() > kShown)
            std::cerr << "velmora-cli: and " << missing.size() - kShown
                      << " more of the project's files are missing; they are left out\n";
        // The missing files must go before the job is copied on the next line, or the copy would
        // still list them.
        velmora::dropFiles(*project, missing);
        o.job = project->job;
        o.fromProject = true;
    }
    // The typed paths come first and those of a list file are appended below, so giving both
    // options means both sets.
    o.targetArgs = a.target;
    o.referenceArgs = a.reference;
    o.keywordArgs = a.keywords;
    // The three entries have to be of the same tuple type for the braced list to work. The
    // pointers lead into a and o, so push_back below fills the Options itself.
    for (auto [option, file, args] : {std::tuple{"--target-from", &a.targetFrom, &o.targetArgs},
                                      std::tuple{"--reference-from", &a.referenceFrom, &o.referenceArgs},
                                      std::tuple{"--keywords-from", &a.keywordsFrom, &o.keywordArgs}}) {
        if (!app.count(option))
            continue;
        try {
            for (std::string& p : velmora::cli::readPathList(*file))
                args->push_back(std::move(p));
        } catch (const std::runtime_error& e) {
            // Rethrown with the option's name in front, because the reader of the list file is
            // given only a path and cannot know which option it came from.
            throw UsageError(std::string(option) + ": " + e.what());
        }
    }
    for (const std::string& name : a.exports) {
        // pick() has already refused unknown names, which is why the format can be dereferenced
        // below without a test.
        const auto format = velmora::parseExportFormat(pick("--export", name, {"xlsx", "csv", "json"}));
        // A repeated format is dropped and the first order kept: csv, xlsx, csv becomes csv, xlsx.
        // Otherwise the same files would be listed and written twice.
        if (std::find(o.exports.begin(), o.exports.end(), *format) == o.exports.end())
            o.exports.push_back(*format);
    }
    o.exportOptions.csvVerbatim = a.csvVerbatim;
    o.outDir = a.outDir;
    AnalysisJob& job = o.job;
    // Checked in the order of the options' usage line.
    if (!project || app.count("--target-format"))
        job.useTarCorpusList = pick("--target-format", a.targetFormat, kFormats) == "list";
    // Without a project the default "raw" is written in explicitly; with one, its format stands
    // unless the option was given.
    if (!project || app.count("--reference-format"))
        job.useRefCorpusList = pick("--reference-format", a.referenceFormat, kFormats) == "list";
    // From here on an option that was not given leaves the job alone, which keeps the project's
    // value or, without a project, the job's own default.
    if (app.count("--keyness"))
        job.keyness_measure = pick("--keyness", a.keyness, velmora::keynessLabels);
    if (app.count("--threshold"))
        job.threshold = pick("--threshold", a.threshold, velmora::thresholdLabels);
    if (app.count("--effect"))
        job.effect_measure = pick("--effect", a.effect, velmora::effectLabels);
    if (app.count("--cutoff"))
        job.cutoff = parseInt("--cutoff", a.cutoff, -1, 999999);
    if (app.count("--norm"))
        job.normValue = parseInt("--norm", a.norm, 100, 10000000);
    // The flags work in one direction: they can make a project's run case-sensitive, separate or
    // ascending, but their absence does not undo what the project has set.
    if (a.caseSensitive)
        job.ignoreCase = false;
    // Taken unchecked here; run() tests the pattern, and it does so for a project's definition
    // too.
    if (app.count("--token-def"))
        job.tokenDef = a.tokenDef;
    if (a.separate)
        job.useTarFilesSep = true;
    if (app.count("--sort"))
        job.sort_section = pick("--sort", a.sort, kSortKeys);
    if (a.ascending)
        job.reverse_order = false;
    o.robust = a.robust;
    // Refused without --robust rather than ignored. The upper limit is the largest 32-bit int, the
    // most that parseInt can hand back.
    if (app.count("--rarefy-n")) {
        if (!a.robust)
            throw UsageError("--rarefy-n goes with --robust");
        o.rarefyN = parseInt("--rarefy-n", a.rarefyN, 1, 2147483647);
    } else if (project && project->rarefactionSize > 0) {
        // A size of zero or less in a project counts as none. The project's size is taken even
        // without --robust, since robustFigures is called in either case.
        o.rarefyN = project->rarefactionSize;
    }
    o.dispersion = a.dispersion;
    return o;
}

// An option that takes one value takes the next argument whatever it looks
// like (a token definition may start with "-"), and a file list takes every
// argument up to the next "--" option (a path may start with "-"). The
// parser would read such words as options, so they are bound to their option
// first. A bare word that no option takes stays as it is, which is how a
// subcommand is named.
std::vector<std::string> bindValues(const CLI::App& app, int argc, char** argv)
{
    // Leaves out argv[0]. For a subcommand the caller has moved argv on by one, so the word left
    // out is the subcommand's name.
    std::vector<std::string> in(argv + 1, argv + argc);
    std::vector<std::string> out;
    // "--opt=value" only where the value looks like an option: the parser
    // reads an empty inline value as none.
    auto bind = [&](const std::string& option, const std::string& value) {
        // "--token-def" followed by "-+" becomes "--token-def=-+", which the parser cannot mistake
        // for an option. Other values, the empty one included, go out as two separate words.
        if (value.rfind('-', 0) == 0) {
            out.push_back(option + "=" + value);
        } else {
            out.push_back(option);
            out.push_back(value);
        }
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& arg = in[i];
        // Looked up only for a word that starts with "--" and has no "=" in it; "--out=dir" is
        // already bound. An unknown option gives null and goes through unchanged, so that the
        // parser reports it.
        const CLI::Option* opt =
            arg.rfind("--", 0) == 0 && arg.find('=') == std::string::npos ? app.get_option_no_throw(arg) : nullptr;
        // Zero expected items means a flag, which must not take the next word.
        if (!opt || opt->get_items_expected_max() == 0) {
            out.push_back(arg);
        } else if (opt->get_items_expected_max() == 1) {
            // Only the end of the line counts as a missing value. "--out --robust" makes
            // "--robust" the folder's name, by the rule that the next argument is taken whatever
            // it looks like.
            if (i + 1 >= in.size())
                throw UsageError(arg + " needs a value");
            // The increment consumes the value, so the loop does not look at it again as an
            // option.
            bind(arg, in[++i]);
        } else if (i + 1 >= in.size() || in[i + 1].rfind("--", 0) == 0) {
            throw UsageError(arg + " needs at least one PATH");
        } else {
            // Each path gets its own copy of the option: "--target a -b --out d" becomes "--target
            // a --target=-b --out d". The test above has made sure that there is at least one.
            while (i + 1 < in.size() && in[i + 1].rfind("--", 0) != 0)
                bind(arg, in[++i]);
        }
    }
    std::reverse(out.begin(), out.end()); // CLI11 takes its arguments last first
    return out;
}

// Progress on stderr: a bar redrawn in place on a terminal, otherwise a line
// every tenth of the way.
class CliSink : public velmora::RunSink
{
public:
    // At least 1, because processed() divides by it.
    explicit CliSink(long long expected) : m_expected(std::max(1LL, expected)), m_tty(::isatty(STDERR_FILENO) == 1) {}

    void processed(const std::string&) override
    {
        // Counts calls, not distinct files: the total given to the constructor has to allow for a
        // file that is reported more than once.
        ++m_done;
        const int percent = static_cast<int>(static_cast<double>(m_done) / static_cast<double>(m_expected) * 100.0);
        if (m_tty) {
            const auto now = std::chrono::steady_clock::now();
            // Redraws when the percentage changes and otherwise at most every 200 ms, so that the
            // file count keeps moving on a large corpus without a write for each file. The first
            // call draws in any case, as m_lastPercent starts at -1.
            if (percent != m_lastPercent || now - m_lastDraw > std::chrono::milliseconds(200)) {
                draw(percent);
                m_lastDraw = now;
            }
        } else if (percent / 10 != m_lastPercent / 10) {
            // Printed when the tens digit changes: from 9 to 10 gives a line, from 10 to 19 none,
            // and a jump from 8 to 25 a single line. The starting value -1 divided by 10 is 0, so
            // nothing is printed below 10%.
            std::fprintf(stderr, "velmora-cli: %d%% (%lld of %lld files)\n", percent, m_done, m_expected);
        }
        m_lastPercent = percent;
    }
    void keyed(const std::string&, velmora::Count, const velmora::Number&, const velmora::Number&) override
    {
        ++m_keywords;
    }
    void filekeyed(const std::string&, const std::string&, const std::vector<std::string_view>&) override {}
    void ranked(const velmora::RankedRow&) override { ++m_ranked; }
    // A later message replaces an earlier one. run() takes a non-empty text as the sign that the
    // run failed.
    void errored(const std::string& message) override { m_error = message; }

    // Ends the bar's line so that the next message does not land on it. m_lastPercent is still -1
    // when no file was processed, and then there is no bar to end.
    void finish()
    {
        if (m_tty && m_lastPercent >= 0)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    const std::string& error() const { return m_error; }
    long long keywords() const { return m_keywords; }
    long long rankedFiles() const { return m_ranked; }

private:
    void draw(int percent)
    {
        constexpr int width = 40;
        // 50% fills 20 of the 40 places. The clamp matters past 100%: a negative rest in width -
        // filled would turn into an enormous string length.
        const int filled = std::clamp(percent * width / 100, 0, width);
        // The carriage return goes back to the start of the line, so each bar covers the one
        // before. There is no newline, hence the explicit flush.
        std::fprintf(stderr, "\r[%s%s] %3d%% (%lld of %lld files)", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), percent, m_done, m_expected);
        std::fflush(stderr);
    }

    long long m_expected;
    bool m_tty;
    long long m_done = 0;
    // -1 stands for nothing processed yet; both processed() and finish() rely on it.
    int m_lastPercent = -1;
    std::chrono::steady_clock::time_point m_lastDraw{};
    long long m_keywords = 0;
    long long m_ranked = 0;
    std::string m_error;
};

// Why a log cannot be written, or empty when it can: an existing log is
// opened for appending, which changes nothing, and a missing one is created
// and removed again. Checked before the run, which would otherwise find out
// only when it writes the log, after all the counting.
std::string unwritable(const std::string& log)
{
    const fs::path p = velmora::nativePath(log);
    std::error_code ec;
    // Must be asked before the file is opened, because opening creates it; the answer decides
    // whether it is removed again at the end.
    const bool existed = fs::exists(p, ec);
    if (!existed && fs::is_symlink(fs::symlink_status(p, ec)))
        return {}; // creating would make the link's target; the run reports it
#ifdef _WIN32
    // Cleared so that the text returned below cannot stem from an earlier call.
    errno = 0;
    std::FILE* f = velmora::openFile(log, "ab");
    if (!f)
        return std::strerror(errno);
    std::fclose(f);
#else
    // Non-blocking: a FIFO in the log's place must not hold the check up.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
#endif
    // Only a file made by this check is removed. A failure to remove it is ignored, as the log has
    // been shown to be writable.
    if (!existed)
        fs::remove(p, ec);
    return {};
}

// The flag of the work now running, or null when there is none. It is not owned: whoever sets it
// has to take the handler off or clear the pointer before the flag goes out of scope.
std::atomic<int>* g_stopFlag = nullptr;
// Set by the handler and not reset here, so an interrupt during the analysis still gives exit
// status 130 after the later steps have finished.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    // The handler is limited to atomic stores and re-arming the signal, since it may break in at
    // any point. Zero in the flag means stop; the work notices it at its next look.
    g_interrupted.store(true);
    if (g_stopFlag)
        g_stopFlag->store(0);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the process
}

// velmora-cli concordance ...: the hits of the concordance engine, as the
// window's concordance shows them.
int runConcordance(int argc, char** argv)
{
    CLI::App app("velmora-cli concordance", "velmora-cli concordance");
    // Called without a name it removes CLI11's own help option, so that the --help below can print
    // the texts of this file.
    app.set_help_flag();
    bool help = false, caseSensitive = false;
    std::vector<std::string> targets, words;
    std::string context, tokenDef, format = "raw";
    app.add_flag("--help,-h", help)->disable_flag_override();
    app.add_option("--target", targets)->expected(1, -1)->allow_extra_args();
    app.add_option("--word", words)->expected(1, -1)->allow_extra_args();
    app.add_option("--context", context);
    app.add_flag("--case-sensitive", caseSensitive)->disable_flag_override();
    app.add_option("--token-def", tokenDef);
    app.add_option("--target-format", format);

    velmora::ConcordanceQuery query;
    try {
        app.parse(bindValues(app, argc, argv));
        // Answered before the required options are checked, so "concordance --help" works alone. A
        // parse error elsewhere on the line still comes first.
        if (help) {
            std::cout << kConcordanceUsage << kConcordanceHelp;
            return 0;
        }
        // "list" is let through by pick() and refused here, which gives the reason instead of a
        // bare "invalid value".
        if (pick("--target-format", format, kFormats) == "list")
            throw UsageError(velmora::kNoRunningText);
        // Options that were not given leave the defaults of ConcordanceQuery in place.
        if (app.count("--context"))
            query.contextTokens =
                parseInt("--context", context, velmora::kMinContextTokens, velmora::kMaxContextTokens);
        if (app.count("--token-def"))
            query.tokenDef = tokenDef;
        query.ignoreCase = !caseSensitive;
        if (app.count("--target") == 0)
            throw UsageError("--target is required");
        if (app.count("--word") == 0)
            throw UsageError("--word is required");
    } catch (const CLI::ParseError& e) {
        return usageFailure(e, kConcordanceUsage);
    } catch (const UsageError& e) {
        return usageFailure(e, kConcordanceUsage);
    }
    // The pattern is tested before any folder is walked and before the search is built from it.
    if (!velmora::Tokenizer::isValidPattern(query.tokenDef)) {
        std::cerr << "The token defintion is not valid regex.\n";
        return kExitUsage;
    }
    query.files = collectFiles(targets);
    if (query.files.empty()) {
        std::cerr << "No target files loaded.\n";
        return kExitUsage;
    }
    // The words as types: lower-cased the way the texts are.
    for (const std::string& w : words)
        query.keywords.push_back(query.ignoreCase ? velmora::fullLower(w) : w);

    // Has to come before the first write to std::cout in this path. Afterwards C and C++ output to
    // stdout are no longer kept in step, so hits should go through std::cout alone.
    std::ios::sync_with_stdio(false);
    velmora::ConcordanceSearch search(query);
    std::string out;
    try {
        // Called with one file's hits and its text; the lines are built here, while that text is
        // at hand. The index refers to the file list of the search's own query, which is why the
        // path is looked up there.
        search.runFiles([&](std::size_t file, std::vector<velmora::ConcordanceHit>&& hits, std::string_view text) {
            const std::string& path = search.query().files[file];
            for (const velmora::ConcordanceHit& h : hits) {
                const velmora::ConcordanceLine line = velmora::concordanceLine(h, text);
                out += path;
                out += '\t';
                out += std::to_string(h.offset);
                out += '\t';
                out += line.left;
                out += '\t';
                out += line.hit;
                out += '\t';
                out += line.right;
                out += '\n';
            }
            // One write per file, and clearing keeps the string's memory for the next one.
            std::cout << out;
            out.clear();
        });
    } catch (const velmora::RunError& e) {
        // The hits found before the failure are pushed out first, so they appear ahead of the
        // message.
        std::cout.flush();
        std::cerr << e.what() << "\n";
        return kExitFailure;
    }
    // The flush comes before the test because a full disk or closed pipe may show only when the
    // buffer is written; the stream's state then turns into exit status 1.
    std::cout.flush();
    return std::cout ? 0 : kExitFailure;
}

} // namespace

namespace velmora::cli {

// Gives the internal function a name that the other commands can link to. The leading :: is
// needed: without it the call would find this function and recurse without end.
std::vector<std::string> collectFiles(const std::vector<std::string>& args)
{
    return ::collectFiles(args);
}
std::vector<std::string> bindValues(const CLI::App& app, int argc, char** argv)
{
    return ::bindValues(app, argc, argv);
}
// A flag installs the handler, null restores the default action. The pointer is set before the
// handler is installed, so the handler finds it in place; the caller passes null before its flag
// goes away.
void watchInterrupt(std::atomic<int>* flag)
{
    g_stopFlag = flag;
    std::signal(SIGINT, flag ? onInterrupt : SIG_DFL);
}
bool interrupted()
{
    return g_interrupted.load();
}

} // namespace velmora::cli

namespace {

int run(int argc, char** argv)
{
    // A subcommand is recognised only as the very first argument. Moving argv on by one puts its
    // name where the program's name was, which bindValues skips.
    if (argc > 1 && std::string_view(argv[1]) == "concordance")
        return runConcordance(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "count")
        return velmora::cli::runCount(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "merge")
        return velmora::cli::runMerge(argc - 1, argv + 1);
    CLI::App app("velmora-cli", "velmora-cli");
    app.set_help_flag();
    bool help = false, version = false;
    app.add_flag("--help,-h", help)->disable_flag_override();
    app.add_flag("--version", version)->disable_flag_override();
    AnalysisArgs args;
    addAnalysisOptions(app, args);

    Options o;
    try {
        // Already in the reversed order that CLI11 expects, and consumed by the parse.
        std::vector<std::string> bound = bindValues(app, argc, argv);
        app.parse(bound);
        // Help and version are answered before analysisOptions, so neither needs a target nor
        // loads a project.
        if (help) {
            std::cout << kUsage << kHelp;
            return 0;
        }
        if (version) {
            std::cout << "velmora-cli (Velmora) " << velmora::appVersion << "\n";
            return 0;
        }
        o = analysisOptions(app, args);
    } catch (const CLI::ParseError& e) {
        return usageFailure(e, kUsage);
    } catch (const UsageError& e) {
        return usageFailure(e, kUsage);
    }

    // A reference into o. The job is moved into the analysis further down, and everything after
    // that reads the copy in record.job.
    AnalysisJob& job = o.job;
    // A project gives the mode and the lists that the command line does not.
    if (!o.fromProject || o.haveKeywords || o.haveReference)
        job.tabIndex = o.haveKeywords ? 1 : 0;
    // With a project, a list given on the command line replaces the project's list as a whole;
    // nothing is merged. Without one each list is built, which leaves it empty when its option was
    // not given.
    if (!o.fromProject || o.haveTarget)
        job.tarFilenames = collectFiles(o.targetArgs);
    if (!o.fromProject || o.haveReference)
        job.refFilenames = collectFiles(o.referenceArgs);
    if (!o.fromProject || o.haveKeywords)
        job.keywordFilenames = collectFiles(o.keywordArgs);

    // The window's Start checks, in its order.
    const bool keywordMode = job.tabIndex == 1;
    const std::size_t tar = job.tarFilenames.size();
    const std::size_t ref = job.refFilenames.size();
    const std::size_t kw = job.keywordFilenames.size();
    // The pattern comes first, so with both a bad token definition and no target files the message
    // is about the definition.
    const char* problem = velmora::Tokenizer::isValidPattern(job.tokenDef)
                              ? velmora::missingInput(keywordMode, tar, ref, kw, job.tokenDef.empty())
                              : "The token defintion is not valid regex.";
    if (problem) {
        std::cerr << problem << "\n";
        return kExitUsage;
    }

    std::error_code ec;
    // Built from char8_t so that the text is read as UTF-8 on every platform; logPath turns the
    // joined path back into UTF-8 the same way.
    const fs::path outDir(std::u8string(o.outDir.begin(), o.outDir.end()));
    // A folder that already exists is not an error, and missing parents are created too.
    fs::create_directories(velmora::nativePath(o.outDir), ec);
    if (ec) {
        std::cerr << "velmora-cli: cannot create the output folder " << o.outDir << ": " << ec.message() << "\n";
        return kExitUsage;
    }
    auto logPath = [&](const char* name) {
        const std::u8string s = (outDir / name).u8string();
        return std::string(s.begin(), s.end());
    };
    job.loggerKeywordsFile = logPath("logger_keywords.txt");
    job.loggerFileKeywordsFile = logPath("logger_file_keywords.txt");
    job.loggerStatsFile = logPath("logger_stats.txt");
    const std::string dispersionFile = logPath("keyword_dispersion.txt");
    // Holds pointers, not copies: the strings must stay where they are until the check below is
    // done, which is before the job is moved away.
    std::vector<const std::string*> outputs = {&job.loggerKeywordsFile, &job.loggerFileKeywordsFile,
                                               &job.loggerStatsFile};
    if (o.dispersion)
        outputs.push_back(&dispersionFile);
    // Every file of the export is checked, each CSV table's too.
    std::vector<velmora::ExportTarget> exportTargets;
    std::vector<std::string> exportFiles;
    for (velmora::ExportFormat f : o.exports) {
        exportTargets.push_back({f, velmora::cli::exportPath(o.outDir, f)});
        // The tables to expect depend on --robust and --dispersion, so both are passed on.
        for (std::string& file : velmora::cli::exportFiles(exportTargets.back(), o.robust, o.dispersion))
            exportFiles.push_back(std::move(file));
    }
    // A second loop, because exportFiles may move its strings while it grows; their addresses are
    // good only once it is complete.
    for (const std::string& file : exportFiles)
        outputs.push_back(&file);
    // The first file that cannot be written ends the program with status 2, before any counting.
    for (const std::string* log : outputs) {
        const std::string why = unwritable(*log);
        if (!why.empty()) {
            std::cerr << "velmora-cli: cannot write " << *log << ": " << why << "\n";
            return kExitUsage;
        }
    }

    // Each target file counts twice and each reference file once: 10 targets and 5 references make
    // 25 steps for the progress display.
    CliSink sink(2LL * static_cast<long long>(tar) + static_cast<long long>(ref));
    // What the run reported, for the figures written after it.
    velmora::RunRecord record;
    // Copied before the move two lines down, which leaves job without its content. The later steps
    // depend on this copy.
    record.job = job;
    // Built over both the progress sink and the record, and given to the run in place of the sink
    // itself.
    velmora::RecordingSink recording(sink, record);
    AnalysisRun analysis(std::move(job), recording);
    // Has to be switched on before the run; suspectEncodings is given the checks further down.
    analysis.checkEncodings(true);
    // The pointer is in place before the handler is installed, and below the handler goes before
    // the pointer is cleared, so a Ctrl-C in between finds a usable flag.
    g_stopFlag = &analysis.stillRunning;
    std::signal(SIGINT, onInterrupt);
    analysis.run();
    std::signal(SIGINT, SIG_DFL);
    g_stopFlag = nullptr;
    record.stopped = g_interrupted.load();
    // Before any message, so that the text starts on a line of its own below the bar.
    sink.finish();

    // A failed run ends with 1 even when it was interrupted as well; none of the later files are
    // written.
    if (!sink.error().empty()) {
        std::cerr << sink.error() << "\n";
        return kExitFailure;
    }
    // Kept beyond this block because the export takes the same rows; it stays empty without
    // --dispersion.
    std::optional<std::vector<velmora::KeywordDispersionRow>> dispersion;
    if (o.dispersion) {
        // Over the files the run counted, also after Ctrl-C.
        try {
            dispersion = velmora::keywordDispersion(record);
            velmora::LogFile::writeWhole(dispersionFile, velmora::LogFile::Mode::Truncate,
                                         velmora::keywordDispersionText(*dispersion));
        } catch (const velmora::RunError& e) {
            std::cerr << e.what() << "\n";
            return kExitFailure;
        }
    }
    std::cerr << "velmora-cli: " << sink.keywords() << " keywords, " << sink.rankedFiles() << " files ranked; logs in "
              << o.outDir << "\n";

    // What comes after the run reads the files again: Ctrl-C still stops it.
    std::atomic<int> afterRun{1};
    // A flag of its own, starting at 1: after a Ctrl-C during the run the analysis flag is 0, and
    // reusing it would stop these steps before they began.
    g_stopFlag = &afterRun;
    std::signal(SIGINT, onInterrupt);
    velmora::RobustFigures figures;
    bool robustWritten = false;
    try {
        // Stays empty without --robust. The figures are worked out all the same, because the
        // warning about file length below needs them.
        std::vector<velmora::FileKeywordCounts> counts;
        if (o.robust)
            counts = velmora::countFileKeywords(record.job, velmora::rankedPaths(record),
                                                velmora::recordKeywords(record), &afterRun);
        figures = velmora::robustFigures(record, counts, o.rarefyN);
        // Written only when the count covers every ranked file: with 40 of 100 counted the file is
        // left out rather than cut short. An empty ranking matches an empty count and still gives
        // a file.
        if (o.robust && counts.size() == record.ranking.size()) {
            velmora::LogFile::writeWhole(logPath("file_ranking_robust.txt"), velmora::LogFile::Mode::Truncate,
                                         velmora::robustRankingText(figures));
            robustWritten = true;
        }
    } catch (const std::exception& e) {
        // afterRun ends with this function, so the handler is taken off first; otherwise a Ctrl-C
        // could write through a pointer to a flag that is gone.
        std::signal(SIGINT, SIG_DFL);
        std::cerr << "velmora-cli: robust figures: " << e.what() << "\n";
        return kExitFailure;
    }
    velmora::SummaryFacts facts;
    // Has to be read before the export, which may move the figures away.
    facts.lengthBias =
        velmora::lengthBiasWarning(figures, velmora::RankingFigure::NormKeyTypes, "RarefiedKeyTypes (--robust)");
    facts.tokenDefinitionWarnings = velmora::tokenDefinitionWarnings(record.job.tokenDef);
    // A look at the size of every ranked file, beside the encoding check.
    std::future<bool> tooFewTokens;
    // The thread reads record by reference while this one goes on with the encoding check, so
    // record must not be changed until the result is fetched. Should an exception leave this
    // function, the future's destructor waits for the thread before record is destroyed.
    try {
        tooFewTokens = std::async(std::launch::async, [&record] { return velmora::tokensPerSizeLow(record); });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
    }
    facts.suspects = velmora::suspectEncodings(record.job, &afterRun, &analysis.encodingChecks());
    // No valid future means that the thread could not be started, and the same figure is then
    // worked out here. Otherwise get() waits for the thread.
    facts.tooFewTokens = tooFewTokens.valid() ? tooFewTokens.get() : velmora::tokensPerSizeLow(record);
    facts.listed = velmora::listedKeywords(record.job);
    // The steps that can be stopped are over. From here a Ctrl-C ends the process at once, also
    // during the export.
    std::signal(SIGINT, SIG_DFL);
    g_stopFlag = nullptr;
    for (const std::string& line : velmora::runSummaryLines(record, facts))
        std::cerr << line << "\n";
    if (!o.exports.empty()) {
        velmora::ResultSet results;
        results.version = velmora::appVersion;
        // The empty deleter makes this a borrowed pointer: record lives on the stack and must not
        // be freed. results is declared inside this block and so goes first.
        results.record = std::shared_ptr<const velmora::RunRecord>(&record, [](const velmora::RunRecord*) {});
        // The same condition as for the text file, so an export does not carry robust figures that
        // --robust itself left out.
        if (robustWritten)
            results.rankingDetails = std::move(figures);
        // Moved, as this is the last use of the rows.
        results.dispersion = std::move(dispersion);
        try {
            velmora::writeExports(results, exportTargets, o.exportOptions);
        } catch (const velmora::ExportError& e) {
            std::cerr << "velmora-cli: " << e.what() << "\n";
            return kExitFailure;
        }
    }
    // Reached after an interrupt too, with the results found so far written; 130 then tells the
    // caller that they may be partial.
    return g_interrupted.load() ? kExitInterrupted : 0;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with EFBIG and is reported,
    // where the default action would end the process half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // On Windows argv is in the ANSI code page: the arguments are taken again
    // from the wide command line, as UTF-8 like every path in the engine.
    std::vector<std::string> args = velmora::utf8Arguments(argc, argv);
    // The pointers lead into the strings of args, which must therefore not change or go away while
    // run() works.
    std::vector<char*> utf8Argv;
    for (std::string& a : args)
        utf8Argv.push_back(a.data());
    // Closes the array with a null pointer, as the argv that main receives is closed.
    utf8Argv.push_back(nullptr);
    return run(argc, utf8Argv.data());
}
