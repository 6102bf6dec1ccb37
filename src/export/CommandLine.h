#pragma once

#include "engine/AnalysisJob.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

enum class Shell { Posix, PowerShell };

// One argument as the shell reads it back unchanged: bare when it holds
// nothing the shell would interpret (for PowerShell, also starting with a
// letter), else in single quotes (POSIX: ' as '\''; PowerShell: each of its
// single quotes, the typographic ones included, doubled).
std::string quoteArgument(std::string_view arg, Shell shell);

// Longer commands put their file lists into list files: Windows refuses
// command lines of 8,191 characters and more.
inline constexpr std::size_t kMaxCommandLength = 8000;

struct CommandLine
{
    std::string command;
    // The list files the command names, (path, contents: one path per line),
    // to be written before the command is run.
    std::vector<std::pair<std::string, std::string>> listFiles;
};

// The velmora-cli command that repeats the job's analysis with every setting
// and file (the logs go to the folder the command runs in). For PowerShell
// "& program ...", or Start-Process with one argument string when a value would
// not reach the program unchanged from every PowerShell (see CommandLine.cpp). When the command
// would exceed kMaxCommandLength its file lists go into list files in
// listFolder, named velmora-{target,reference,keywords}-{stamp}.txt.
CommandLine commandLine(const AnalysisJob& job, Shell shell, const std::string& listFolder, const std::string& stamp,
                        const std::string& program = "velmora-cli");

// Writes the command's list files. Throws ExportError.
void writeListFiles(const CommandLine& command);

// The paths of a list file's text: one per line, UTF-8; a byte-order mark, CR
// before LF and empty lines are dropped.
std::vector<std::string> listFilePaths(std::string_view text);

} // namespace velmora
