// velmora-cli: the analysis of the main window, from the command line. It
// drives the same engine as the window's worker, so both write the same logs.

#include "engine/AnalysisRun.h"
#include "engine/FileIO.h"
#include "engine/Tokenizer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using velmora::AnalysisJob;
using velmora::AnalysisRun;
using velmora::FileIO;

namespace {

const std::vector<std::string> kSortKeys = {"keyword", "freq", "keyness", "effect_size"};
const std::vector<std::string> kFormats = {"raw", "list"};

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

const char* const kUsage =
    "Usage: velmora-cli --target PATH... [--reference PATH...] [--keywords PATH...]\n"
    "                   [--target-format raw|list] [--reference-format raw|list]\n"
    "                   [--keyness LABEL] [--threshold LABEL] [--effect LABEL]\n"
    "                   [--cutoff N] [--norm N] [--case-sensitive] [--token-def REGEX]\n"
    "                   [--separate] [--sort keyword|freq|keyness|effect_size] [--ascending]\n"
    "                   [--out DIR]\n";

const char* const kHelp =
    "\n"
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
    "  --out DIR                output folder, created if missing (default .); checked\n"
    "                           for writing before anything is counted\n"
    "  --help                   this text\n"
    "\n"
    "Exit status: 0 success, 1 the run failed, 2 bad usage or input (an output\n"
    "folder that cannot be created or written included), 130 interrupted.\n"
    "Ctrl-C once stops after the current file and writes what was found so far.\n";

struct UsageError
{
    std::string message;
};

std::string joinQuoted(const std::vector<std::string>& values)
{
    std::string out;
    for (const auto& v : values)
        out += "\n  \"" + v + "\"";
    return out;
}

const std::string& pick(const std::string& option, const std::string& value, const std::vector<std::string>& valid)
{
    const auto it = std::find(valid.begin(), valid.end(), value);
    if (it == valid.end())
        throw UsageError{"invalid value \"" + value + "\" for " + option + "; valid values:" + joinQuoted(valid)};
    return *it;
}

int parseInt(const std::string& option, const std::string& value, long long lo, long long hi)
{
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(value, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size() || n < lo || n > hi)
        throw UsageError{option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + value + "\""};
    return static_cast<int>(n);
}

// A file is taken by the file list's extension rule, a folder by the
// directory import's; duplicates go, then natural order.
std::vector<std::string> collectFiles(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    for (const std::string& arg : args) {
        std::error_code ec;
        const fs::path p(std::u8string(arg.begin(), arg.end()));
        if (fs::is_directory(p, ec)) {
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
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (auto& p : paths)
        if (seen.insert(p).second)
            unique.push_back(std::move(p));
    return FileIO::natural_sort(std::move(unique));
}

struct Options
{
    AnalysisJob job;
    std::vector<std::string> targetArgs, referenceArgs, keywordArgs;
    bool haveKeywords = false;
    bool haveReference = false;
    std::string outDir = ".";
    bool help = false;
};

Options parseArgs(int argc, char** argv)
{
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    auto takeValue = [&](const std::string& option, std::string* inlineValue) -> std::string {
        if (inlineValue)
            return *inlineValue;
        if (i + 1 >= args.size())
            throw UsageError{option + " needs a value"};
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        std::string* iv = hasInline ? &inlineValue : nullptr;
        if (arg == "--target" || arg == "--reference" || arg == "--keywords") {
            std::vector<std::string>& list =
                arg == "--target" ? o.targetArgs : (arg == "--reference" ? o.referenceArgs : o.keywordArgs);
            if (arg == "--reference")
                o.haveReference = true;
            if (arg == "--keywords")
                o.haveKeywords = true;
            std::size_t before = list.size();
            if (hasInline)
                list.push_back(inlineValue);
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                list.push_back(args[++i]);
            if (list.size() == before)
                throw UsageError{arg + " needs at least one PATH"};
        } else if (arg == "--target-format") {
            o.job.useTarCorpusList = pick(arg, takeValue(arg, iv), kFormats) == "list";
        } else if (arg == "--reference-format") {
            o.job.useRefCorpusList = pick(arg, takeValue(arg, iv), kFormats) == "list";
        } else if (arg == "--keyness") {
            o.job.keyness_measure = pick(arg, takeValue(arg, iv), velmora::keynessLabels);
        } else if (arg == "--threshold") {
            o.job.threshold = pick(arg, takeValue(arg, iv), velmora::thresholdLabels);
        } else if (arg == "--effect") {
            o.job.effect_measure = pick(arg, takeValue(arg, iv), velmora::effectLabels);
        } else if (arg == "--cutoff") {
            o.job.cutoff = parseInt(arg, takeValue(arg, iv), -1, 999999);
        } else if (arg == "--norm") {
            o.job.normValue = parseInt(arg, takeValue(arg, iv), 100, 10000000);
        } else if (arg == "--case-sensitive" && !hasInline) {
            o.job.ignoreCase = false;
        } else if (arg == "--token-def") {
            o.job.tokenDef = takeValue(arg, iv);
        } else if (arg == "--separate" && !hasInline) {
            o.job.useTarFilesSep = true;
        } else if (arg == "--sort") {
            o.job.sort_section = pick(arg, takeValue(arg, iv), kSortKeys);
        } else if (arg == "--ascending" && !hasInline) {
            o.job.reverse_order = false;
        } else if (arg == "--out") {
            o.outDir = takeValue(arg, iv);
        } else if ((arg == "--help" || arg == "-h") && !hasInline) {
            o.help = true;
        } else {
            throw UsageError{"unknown argument \"" + args[i] + "\""};
        }
    }
    if (o.haveReference && o.haveKeywords)
        throw UsageError{"--reference and --keywords cannot be used together"};
    return o;
}

// Progress on stderr: a bar redrawn in place on a terminal, otherwise a line
// every tenth of the way.
class CliSink : public velmora::RunSink
{
public:
    explicit CliSink(long long expected)
        : m_expected(std::max(1LL, expected)), m_tty(::isatty(STDERR_FILENO) == 1)
    {
    }

    void processed(const std::string&) override
    {
        ++m_done;
        const int percent = static_cast<int>(static_cast<double>(m_done) / static_cast<double>(m_expected) * 100.0);
        if (m_tty) {
            const auto now = std::chrono::steady_clock::now();
            if (percent != m_lastPercent || now - m_lastDraw > std::chrono::milliseconds(200)) {
                draw(percent);
                m_lastDraw = now;
            }
        } else if (percent / 10 != m_lastPercent / 10) {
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
    void errored(const std::string& message) override { m_error = message; }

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
        const int filled = std::clamp(percent * width / 100, 0, width);
        std::fprintf(stderr, "\r[%s%s] %3d%% (%lld of %lld files)", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), percent, m_done, m_expected);
        std::fflush(stderr);
    }

    long long m_expected;
    bool m_tty;
    long long m_done = 0;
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
    const fs::path p(std::u8string(log.begin(), log.end()));
    std::error_code ec;
    const bool existed = fs::exists(p, ec);
    if (!existed && fs::is_symlink(fs::symlink_status(p, ec)))
        return {}; // creating would make the link's target; the run reports it
#ifdef _WIN32
    std::FILE* f = std::fopen(log.c_str(), "ab");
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
    if (!existed)
        fs::remove(p, ec);
    return {};
}

std::atomic<int>* g_stopFlag = nullptr;
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
    if (g_stopFlag)
        g_stopFlag->store(0);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the process
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        o = parseArgs(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "velmora-cli: " << e.message << "\n" << kUsage;
        return kExitUsage;
    }
    if (o.help) {
        std::cout << kUsage << kHelp;
        return 0;
    }

    AnalysisJob& job = o.job;
    job.tabIndex = o.haveKeywords ? 1 : 0;
    job.tarFilenames = collectFiles(o.targetArgs);
    job.refFilenames = collectFiles(o.referenceArgs);
    job.keywordFilenames = collectFiles(o.keywordArgs);

    // The window's Start checks, in its order.
    const bool keywordMode = job.tabIndex == 1;
    const std::size_t tar = job.tarFilenames.size();
    const std::size_t ref = job.refFilenames.size();
    const std::size_t kw = job.keywordFilenames.size();
    const char* problem = velmora::Tokenizer::isValidPattern(job.tokenDef)
                              ? velmora::missingInput(keywordMode, tar, ref, kw, job.tokenDef.empty())
                              : "The token defintion is not valid regex.";
    if (problem) {
        std::cerr << problem << "\n";
        return kExitUsage;
    }

    std::error_code ec;
    const fs::path outDir(std::u8string(o.outDir.begin(), o.outDir.end()));
    fs::create_directories(outDir, ec);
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
    for (const std::string* log : {&job.loggerKeywordsFile, &job.loggerFileKeywordsFile, &job.loggerStatsFile}) {
        const std::string why = unwritable(*log);
        if (!why.empty()) {
            std::cerr << "velmora-cli: cannot write " << *log << ": " << why << "\n";
            return kExitUsage;
        }
    }

    CliSink sink(2LL * static_cast<long long>(tar) + static_cast<long long>(ref));
    AnalysisRun analysis(std::move(job), sink);
    g_stopFlag = &analysis.stillRunning;
    std::signal(SIGINT, onInterrupt);
    analysis.run();
    std::signal(SIGINT, SIG_DFL);
    g_stopFlag = nullptr;
    sink.finish();

    if (!sink.error().empty()) {
        std::cerr << sink.error() << "\n";
        return kExitFailure;
    }
    std::cerr << "velmora-cli: " << sink.keywords() << " keywords, " << sink.rankedFiles()
              << " files ranked; logs in " << o.outDir << "\n";
    return g_interrupted.load() ? kExitInterrupted : 0;
}
