// velmora-cli count and merge: frequency lists of a corpus, counted once and
// read as a list-format corpus afterwards, and the sum of such lists.

#include "cli/CliCommands.h"
#include "config/AppVersion.h"
#include "engine/RunError.h"
#include "engine/count/FrequencyList.h"
#include "engine/io/AtomicFile.h"
#include "engine/text/Tokenizer.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

namespace velmora::cli {

namespace {

// Printed alone on standard error after a usage error, and ahead of kCountHelp on standard output
// for --help.
const char* const kCountUsage = "Usage: velmora-cli count --corpus PATH... --out FILE [--format raw|list]\n"
                                "                   [--case-sensitive] [--token-def REGEX] [--list-files]\n";

const char* const kCountHelp = "\n"
                               "Counts a corpus exactly as an analysis counts it with the same settings and\n"
                               "writes a frequency list: five comment lines (version, token-def, case, files,\n"
                               "tokens), then rank<TAB>frequency<TAB>type, frequency descending, ties by the\n"
                               "type's code points. Given as a list-format reference corpus, the list gives\n"
                               "the analysis the counts of the whole corpus without reading it again.\n"
                               "\n"
                               "  --corpus PATH...         corpus files or folders (required; .txt files, folders\n"
                               "                           walked, as --target takes them)\n"
                               "  --out FILE               the list to write (required); written beside it first\n"
                               "                           and moved into place, so a failure leaves no part;\n"
                               "                           never a corpus file (refused), while an earlier list\n"
                               "                           found in a corpus folder is left out of the count\n"
                               "  --format F               raw (default) or list (the corpus is frequency lists)\n"
                               "  --case-sensitive         do not lower-case the texts\n"
                               "  --token-def REGEX        token definition (default [\\p{L}]+)\n"
                               "  --list-files             only print the files the count would read, each ended\n"
                               "                           by a NUL byte (--out, if given, as for the count)\n"
                               "  --help                   this text\n"
                               "\n"
                               "A type that a list cannot hold (empty, holding a line break, ending in a tab)\n"
                               "fails the count, naming the type and the first file it came from.\n"
                               "Exit status: 0 success, 1 the count failed, 2 bad usage or input, 130\n"
                               "interrupted (nothing written).\n";

const char* const kMergeUsage = "Usage: velmora-cli merge LIST... --out FILE [--force]\n";

const char* const kMergeHelp = "\n"
                               "Sums frequency lists written by velmora-cli count (or merge) into one list of the\n"
                               "same form: counts summed exactly, its files and tokens lines the sums. The lists of\n"
                               "any split of a corpus merge into the bytes of counting it whole.\n"
                               "\n"
                               "  LIST...                  the lists to sum\n"
                               "  --out FILE               the list to write (required)\n"
                               "  --force                  sum lists whose token-def or case lines differ; the\n"
                               "                           merged list says \"mixed\" for them\n"
                               "  --help                   this text\n"
                               "\n"
                               "Exit status: 0 success, 1 a list could not be read or summed, 2 bad usage or\n"
                               "lists counted with different settings.\n";

// The cause gets a line of its own, and none when it is empty.
void printFailure(const RunError& e)
{
    std::cerr << e.what() << "\n";
    if (!e.cause().empty())
        std::cerr << "cause: " << e.cause() << "\n";
}

// A bar on a terminal; nothing otherwise (a cluster keeps the output of each
// shard).
class Progress
{
public:
    // Standard error is the stream tested because the bar is drawn there; standard output may be
    // redirected without losing it.
    explicit Progress(std::size_t total) : m_total(total), m_tty(::isatty(STDERR_FILENO) == 1) {}
    void operator()(std::size_t done)
    {
        // The zero check also guards the division below.
        if (!m_tty || m_total == 0)
            return;
        // Redraws only when the whole percentage changes. With 300 files, 1 and 2 done both give 0
        // and 3 gives 1, so a large corpus does not flood the terminal.
        const int percent = static_cast<int>(done * 100 / m_total);
        if (percent == m_last)
            return;
        m_last = percent;
        std::fprintf(stderr, "\rcounting: %3d%% (%zu of %zu files)", percent, done, m_total);
        std::fflush(stderr);
    }
    void finish()
    {
        // Ends the bar's line so that the next message starts on a fresh one; nothing is printed
        // if no bar was drawn.
        if (m_tty && m_last >= 0)
            std::fputc('\n', stderr);
    }

private:
    std::size_t m_total;
    bool m_tty;
    // -1 differs from every real percentage, so 0% is drawn too, and it tells finish() that no bar
    // was drawn.
    int m_last = -1;
};

// An --out that exists and is no regular file is refused before any work:
// the list would take the place of a device, FIFO or folder.
void checkListOut(const std::string& out)
{
    // Called only for its check; the result is not used. The error becomes a UsageError so that
    // the caller prints the usage and exits with 2, not 1.
    try {
        writeTarget(out);
    } catch (const RunError& e) {
        throw UsageError("--out " + out + ": " + e.cause());
    }
}

} // namespace

// Works in three stages: parse and check the options, settle which files are read and that --out
// is none of them, then count and write. Failures in the first two stages are bad usage or input
// and exit with 2, except a failed print of the file list, which exits with 1.
int runCount(int argc, char** argv)
{
    CLI::App app("velmora-cli count", "velmora-cli count");
    // Removes CLI11's built-in help, so --help is an ordinary flag and its text is printed below.
    app.set_help_flag();
    bool help = false, caseSensitive = false, listFiles = false;
    std::vector<std::string> corpus;
    std::string out, format = "raw", tokenDef;
    // disable_flag_override() makes a form such as --help=false a parse error.
    app.add_flag("--help,-h", help)->disable_flag_override();
    // One or more values, with no upper limit.
    app.add_option("--corpus", corpus)->expected(1, -1)->allow_extra_args();
    app.add_option("--out", out);
    app.add_option("--format", format);
    app.add_flag("--case-sensitive", caseSensitive)->disable_flag_override();
    app.add_option("--token-def", tokenDef);
    app.add_flag("--list-files", listFiles)->disable_flag_override();

    CorpusCountJob job;
    try {
        app.parse(bindValues(app, argc, argv));
        // Checked before the required options, so --help works alone. That is also why those
        // options are tested by hand below: marked as required in CLI11, they would already fail
        // in parse().
        if (help) {
            std::cout << kCountUsage << kCountHelp;
            return 0;
        }
        if (format != "raw" && format != "list")
            throw UsageError("invalid value \"" + format + "\" for --format; valid values:\n  \"raw\"\n  \"list\"");
        job.listFormat = format == "list";
        job.ignoreCase = !caseSensitive;
        // Without the option the job keeps its own default. An explicitly empty definition is
        // passed on and left to the checks further down.
        if (app.count("--token-def"))
            job.tokenDef = tokenDef;
        if (app.count("--corpus") == 0)
            throw UsageError("--corpus is required");
        // --list-files writes no list, so it can do without --out; if --out is given, it is
        // checked as for a count.
        if (app.count("--out") == 0 && !listFiles)
            throw UsageError("--out is required");
        if (app.count("--out"))
            checkListOut(out);
    } catch (const CLI::ParseError& e) {
        return usageFailure(e, kCountUsage);
    } catch (const UsageError& e) {
        return usageFailure(e, kCountUsage);
    }
    // The list must never replace a corpus file, and an earlier list in a
    // counted folder is no corpus text: both settled before anything is read.
    const bool haveOut = app.count("--out") > 0;
    // Prints the refusal and hands back the exit status, so a caller can return it directly.
    auto refuseOut = [&](const std::string& file) {
        std::cerr << "velmora-cli: --out " << out << " would replace the corpus file " << file << "\n";
        return kExitUsage;
    };
    // A corpus argument that is itself the --out file is refused even if it holds an earlier list.
    // Only a file found by walking a folder can be left out instead, and that is decided after
    // collectFiles().
    for (const std::string& path : corpus)
        if (haveOut && isSameFile(path, out))
            return refuseOut(path);
    job.files = collectFiles(corpus);
    const std::vector<std::string> taken = haveOut ? takeOutFile(job.files, out) : std::vector<std::string>();
    // Among lists every list is an input; among texts only a list is ours.
    if (!taken.empty() && (job.listFormat || !isFrequencyListFile(out)))
        return refuseOut(taken.front());
    // Files still in `taken` here mean a raw count whose --out is an earlier list, since the other
    // cases have returned.
    const bool listLeftOut = !taken.empty();
    // Comes before the checks below, so an empty corpus prints nothing and still succeeds. The
    // note goes to standard error to keep standard output to paths alone, each ended by a NUL
    // because a file name may hold a line break.
    if (listFiles) {
        if (listLeftOut)
            std::cerr << "velmora-cli: leaving out " << out << ", the list to write\n";
        for (const std::string& f : job.files)
            std::cout << f << '\0';
        // Flushed before the stream is tested, so that a write failing only now, on a full disk
        // for instance, still gives a failure status.
        std::cout.flush();
        return std::cout ? 0 : kExitFailure;
    }
    // The analysis's Start checks, in its order.
    const char* problem = !Tokenizer::isValidPattern(job.tokenDef) ? "The token defintion is not valid regex."
                          : job.files.empty()                      ? "No corpus files loaded."
                          : job.tokenDef.empty()                   ? "No token definition given."
                                                                   : nullptr;
    // Only the first problem in the chain is reported, without the usage text.
    if (problem) {
        std::cerr << problem << "\n";
        return kExitUsage;
    }

    // 1 means keep going; Ctrl-C stores 0. Declared outside the try block so that it is still
    // alive when the handlers below unhook it.
    std::atomic<int> running{1};
    try {
        FrequencyListWriter writer(out);
        Progress progress(job.files.size());
        watchInterrupt(&running);
        // std::ref keeps the one Progress object in use. A copy would update its own m_last, and
        // finish() would still see -1 and leave out the line break.
        const CorpusCount count = countCorpus(job, &running, std::ref(progress));
        progress.finish();
        // An incomplete count is never written, as && stops before write(). write() gets the flag
        // as well, so Ctrl-C can also end the writing.
        const bool written =
            count.complete && writer.write(listHeaderFor(job, count, appVersion), count.types, &running);
        // Must happen on every way out of this block, since the handler would otherwise keep a
        // pointer to a local variable.
        watchInterrupt(nullptr);
        // interrupted() is asked too, so a Ctrl-C noted after a full write still stops short of
        // commit().
        if (!written || interrupted()) {
            std::cerr << "velmora-cli: interrupted; " << out << " not written\n";
            return kExitInterrupted;
        }
        // Until this call nothing has taken the place of an earlier list at --out, so the returns
        // above leave that list as it was.
        writer.commit();
        std::cerr << "velmora-cli: " << count.types.size() << " types, " << count.tokens << " tokens from "
                  << count.files << " files; list in " << out
                  << (listLeftOut ? " (found in the corpus and left out of the count)" : "") << "\n";
    } catch (const RunError& e) {
        watchInterrupt(nullptr);
        printFailure(e);
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        watchInterrupt(nullptr);
        std::cerr << "Not enough memory to count the corpus.\n";
        return kExitFailure;
    }
    return 0;
}

// Parses like runCount(), then sums the lists in one go. It sets no interrupt flag and draws no
// bar, so Ctrl-C keeps its present action.
int runMerge(int argc, char** argv)
{
    CLI::App app("velmora-cli merge", "velmora-cli merge");
    app.set_help_flag();
    bool help = false, force = false;
    std::vector<std::string> lists;
    std::string out;
    app.add_flag("--help,-h", help)->disable_flag_override();
    // A name without dashes makes this a positional argument, and the vector lets it take several
    // lists.
    app.add_option("LIST", lists);
    app.add_option("--out", out);
    app.add_flag("--force", force)->disable_flag_override();
    try {
        app.parse(bindValues(app, argc, argv));
        // As in runCount(), help comes before the checks for missing arguments.
        if (help) {
            std::cout << kMergeUsage << kMergeHelp;
            return 0;
        }
        if (lists.empty())
            throw UsageError("at least one LIST is required");
        if (app.count("--out") == 0)
            throw UsageError("--out is required");
        checkListOut(out);
    } catch (const CLI::ParseError& e) {
        return usageFailure(e, kMergeUsage);
    } catch (const UsageError& e) {
        return usageFailure(e, kMergeUsage);
    }
    try {
        FrequencyListWriter writer(out);
        const MergedList merged = mergeLists(lists, force, appVersion);
        writer.write(merged.header, merged.types);
        writer.commit();
        std::cerr << "velmora-cli: " << merged.types.size() << " types, " << merged.header.tokens << " tokens from "
                  << merged.header.files << " files; list in " << out << "\n";
    } catch (const ListSettingsError& e) {
        // Lists with different settings count as bad input and exit with 2, while a list that
        // cannot be read or summed exits with 1 below. With --force the merge goes ahead.
        std::cerr << e.what() << "\n--force merges them anyway, recording \"mixed\".\n";
        return kExitUsage;
    } catch (const RunError& e) {
        printFailure(e);
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to merge the lists.\n";
        return kExitFailure;
    }
    return 0;
}

} // namespace velmora::cli
