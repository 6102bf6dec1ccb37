#include "export/CommandLine.h"

#include "engine/RunError.h"
#include "engine/io/LogFile.h"
#include "export/Export.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

bool safeChar(char c, Shell shell)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    const std::string_view safe = shell == Shell::Posix ? "_-./:=@%+," : "_-./:\\";
    return safe.find(c) != std::string_view::npos;
}

// PowerShell 5.1 and 7.0 to 7.2 pass an argument to a program as it is, in
// double quotes when it holds white space, neither escaping the double quotes
// inside nor passing an empty one; 7.3 and later quote every argument by the C
// runtime's rules. Both give the program the same argument when it is not
// empty, holds no double quote and does not end in a backslash (which would
// escape the closing quote).
bool samePassedByEveryPowerShell(std::string_view arg)
{
    return !arg.empty() && arg.find('"') == std::string_view::npos && arg.back() != '\\';
}

// An argument as the C runtime's command-line parser (and CommandLineToArgvW)
// reads it back: in double quotes when it holds white space or a quote,
// backslashes doubled before a quote and at the end.
std::string windowsArgument(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

struct Arg
{
    std::string text;
    bool option = false; // an option's name or a fixed word: never quoted
};

// POSIX: the words as the shell reads them. PowerShell: the call operator
// (needed when the program's name is quoted); arguments that not every
// PowerShell passes on unchanged (see samePassedByEveryPowerShell) make the
// command Start-Process with one argument string, which every version hands to
// the program as it is.
std::string joinCommand(const std::string& program, const std::vector<Arg>& args, Shell shell)
{
    const bool verbatim = shell == Shell::PowerShell && !std::all_of(args.begin(), args.end(), [](const Arg& a) {
                              return a.option || samePassedByEveryPowerShell(a.text);
                          });
    std::string out;
    if (verbatim) {
        std::string line;
        for (const Arg& a : args) {
            if (!line.empty())
                line += ' ';
            line += windowsArgument(a.text);
        }
        out = "Start-Process -FilePath " + quoteArgument(program, shell) + " -ArgumentList " +
              quoteArgument(line, shell) + " -NoNewWindow -Wait";
        return out;
    }
    if (shell == Shell::PowerShell)
        out = "& ";
    out += quoteArgument(program, shell);
    for (const Arg& a : args) {
        out += ' ';
        out += a.option ? a.text : quoteArgument(a.text, shell);
    }
    return out;
}

std::string listText(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& p : paths) {
        out += p;
        out += '\n';
    }
    return out;
}

} // namespace

std::string quoteArgument(std::string_view arg, Shell shell)
{
    bool bare = !arg.empty();
    for (char c : arg)
        bare = bare && safeChar(c, shell);
    // In argument mode PowerShell reads a word that starts with a digit, a dot
    // or a dash as a number or an operator where it can: such words are quoted.
    if (bare && !(shell == Shell::PowerShell && !std::isalpha(static_cast<unsigned char>(arg.front()))))
        return std::string(arg);
    std::string out = "'";
    if (shell == Shell::Posix) {
        for (char c : arg) {
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
    } else {
        // ' and U+2018 to U+201B all open and close a PowerShell string.
        for (std::size_t i = 0; i < arg.size(); ++i) {
            const char c = arg[i];
            if (c == '\'') {
                out += "''";
            } else if (c == '\xE2' && i + 2 < arg.size() && arg[i + 1] == '\x80' && arg[i + 2] >= '\x98' &&
                       arg[i + 2] <= '\x9B') {
                out.append(arg.substr(i, 3));
                out.append(arg.substr(i, 3));
                i += 2;
            } else {
                out += c;
            }
        }
    }
    out += "'";
    return out;
}

CommandLine commandLine(const AnalysisJob& job, Shell shell, const std::string& listFolder, const std::string& stamp,
                        const std::string& program)
{
    const bool keywordMode = job.keywordListMode();
    struct List
    {
        const char* option;
        const char* fromOption;
        const char* name;
        const std::vector<std::string>* paths;
    };
    std::vector<List> lists = {{"--target", "--target-from", "target", &job.tarFilenames}};
    if (keywordMode)
        lists.push_back({"--keywords", "--keywords-from", "keywords", &job.keywordFilenames});
    else
        lists.push_back({"--reference", "--reference-from", "reference", &job.refFilenames});

    std::vector<Arg> settings = {{"--target-format", true},
                                 {job.useTarCorpusList ? "list" : "raw", true},
                                 {"--reference-format", true},
                                 {job.useRefCorpusList ? "list" : "raw", true},
                                 {"--keyness", true},
                                 {job.keyness_measure},
                                 {"--threshold", true},
                                 {job.threshold},
                                 {"--effect", true},
                                 {job.effect_measure},
                                 {"--cutoff", true},
                                 {std::to_string(job.cutoff)},
                                 {"--norm", true},
                                 {std::to_string(job.normValue)}};
    if (!job.ignoreCase)
        settings.push_back({"--case-sensitive", true});
    settings.push_back({"--token-def", true});
    settings.push_back({job.tokenDef});
    if (job.useTarFilesSep)
        settings.push_back({"--separate", true});
    settings.push_back({"--sort", true});
    settings.push_back({job.sort_section});
    if (!job.reverse_order)
        settings.push_back({"--ascending", true});

    std::vector<Arg> args;
    for (const List& l : lists) {
        if (l.paths->empty())
            continue;
        args.push_back({l.option, true});
        for (const std::string& p : *l.paths)
            args.push_back({p});
    }
    args.insert(args.end(), settings.begin(), settings.end());
    CommandLine out{joinCommand(program, args, shell), {}};
    if (out.command.size() <= kMaxCommandLength)
        return out;

    args.clear();
    for (const List& l : lists) {
        if (l.paths->empty())
            continue;
        std::string folder = listFolder;
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        const std::string file = folder + "velmora-" + l.name + "-" + stamp + ".txt";
        out.listFiles.push_back({file, listText(*l.paths)});
        args.push_back({l.fromOption, true});
        args.push_back({file});
    }
    args.insert(args.end(), settings.begin(), settings.end());
    out.command = joinCommand(program, args, shell);
    return out;
}

void writeListFiles(const CommandLine& command)
{
    for (const auto& [path, text] : command.listFiles) {
        try {
            LogFile::writeWhole(path, LogFile::Mode::Truncate, text);
        } catch (const RunError& e) {
            throw ExportError(std::string("The list file could not be written: ") + e.what());
        }
    }
}

std::vector<std::string> listFilePaths(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.emplace_back(line);
    }
    return out;
}

} // namespace velmora
