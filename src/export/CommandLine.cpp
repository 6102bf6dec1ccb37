#include "export/CommandLine.h"

#include "engine/RunError.h"
#include "engine/io/LogFile.h"
#include "export/Export.h"


namespace velmora {

namespace {

bool safeChar(char c, Shell shell)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    const std::string_view safe = shell == Shell::Posix ? "_-./:=@%+," : "_-./:\\";
    return safe.find(c) != std::string_view::npos;
}

std::string joinArgs(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args) {
        if (!out.empty())
            out += ' ';
        out += a;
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
    // PowerShell reads a leading "-" word as an operator or number only in
    // some places: quote those too.
    if (bare && !(shell == Shell::PowerShell && arg.front() == '-'))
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

    auto q = [shell](std::string_view a) { return quoteArgument(a, shell); };
    std::vector<std::string> settings = {"--target-format",
                                         job.useTarCorpusList ? "list" : "raw",
                                         "--reference-format",
                                         job.useRefCorpusList ? "list" : "raw",
                                         "--keyness",
                                         q(job.keyness_measure),
                                         "--threshold",
                                         q(job.threshold),
                                         "--effect",
                                         q(job.effect_measure),
                                         "--cutoff",
                                         q(std::to_string(job.cutoff)),
                                         "--norm",
                                         q(std::to_string(job.normValue))};
    if (!job.ignoreCase)
        settings.push_back("--case-sensitive");
    settings.push_back("--token-def");
    settings.push_back(q(job.tokenDef));
    if (job.useTarFilesSep)
        settings.push_back("--separate");
    settings.push_back("--sort");
    settings.push_back(q(job.sort_section));
    if (!job.reverse_order)
        settings.push_back("--ascending");

    std::vector<std::string> args = {q(program)};
    for (const List& l : lists) {
        if (l.paths->empty())
            continue;
        args.push_back(l.option);
        for (const std::string& p : *l.paths)
            args.push_back(q(p));
    }
    args.insert(args.end(), settings.begin(), settings.end());
    CommandLine out{joinArgs(args), {}};
    if (out.command.size() <= kMaxCommandLength)
        return out;

    args = {q(program)};
    for (const List& l : lists) {
        if (l.paths->empty())
            continue;
        std::string folder = listFolder;
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        const std::string file = folder + "velmora-" + l.name + "-" + stamp + ".txt";
        out.listFiles.push_back({file, listText(*l.paths)});
        args.push_back(l.fromOption);
        args.push_back(q(file));
    }
    args.insert(args.end(), settings.begin(), settings.end());
    out.command = joinArgs(args);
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
