#pragma once

#include "engine/AnalysisJob.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Everything the window needs to set up the same analysis again: the three
// file lists, the list/raw choices, the mode and every setting. Paths are
// absolute (or as the lists held them) in memory; in the file, paths below
// the project file's folder are relative to it, so a project moves with
// its corpus.
struct Project
{
    // The format this version writes; a file of a later one is refused.
    static constexpr int kVersion = 1;

    AnalysisJob job;         // lists, mode and settings; its log paths are not kept
    int rarefactionSize = 0; // Ranking Details' sample size; 0: the default
};

// A project file that cannot be read, with the reason for the user.
struct ProjectError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The JSON text of a project saved at projectPath.
std::string projectText(const Project& project, const std::string& projectPath);
// Replaces the file only once the whole project is written; refuses a
// folder, device or FIFO at the path. Throws ProjectError with the reason.
void saveProject(const Project& project, const std::string& projectPath);

// Reads a project file; paths come back absolute. Throws ProjectError when
// the file cannot be read (or is a folder, device or FIFO), is not a project,
// comes from a later version, or holds a setting this version does not know;
// a value of the wrong kind or out of range gives "The project file {path} is
// not valid: {member}: {what is wrong}".
Project readProjectText(const std::string& text, const std::string& projectPath);
Project loadProject(const std::string& projectPath);

// The files of the project's lists that do not exist (in list order, each
// list's files: targets, references, keyword files).
std::vector<std::string> missingFiles(const Project& project);
// Missing files for a message: the first `shown`, one a line, then "and {n}
// more" for the rest (a project may list a million).
std::string missingFilesText(const std::vector<std::string>& missing, std::size_t shown = 20);
// The project without them.
void dropFiles(Project& project, const std::vector<std::string>& files);

} // namespace velmora
