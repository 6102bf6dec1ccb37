#include "project/ProjectFile.h"

#include "engine/io/LogFile.h"
#include "engine/text/Decoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace velmora {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kFormat = "velmora-project";

fs::path fsPath(const std::string& path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string utf8(const fs::path& p)
{
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

fs::path folderOf(const std::string& projectPath)
{
    return fs::absolute(fsPath(projectPath)).lexically_normal().parent_path();
}

// Relative to the project's folder when the file lies below it.
std::string storedPath(const std::string& path, const fs::path& folder)
{
    const fs::path absolute = fs::absolute(fsPath(path)).lexically_normal();
    const fs::path relative = absolute.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != "..")
        return utf8(relative);
    return path;
}

std::string loadedPath(const std::string& stored, const fs::path& folder)
{
    const fs::path p = fsPath(stored);
    if (p.is_absolute())
        return stored;
    return utf8((folder / p).lexically_normal());
}

json storedList(const std::vector<std::string>& paths, const fs::path& folder)
{
    json list = json::array();
    for (const std::string& p : paths)
        list.push_back(storedPath(p, folder));
    return list;
}

template <typename T>
T field(const json& object, const char* name, const char* where)
{
    const auto it = object.find(name);
    if (it == object.end())
        throw ProjectError(std::string("The project has no \"") + name + "\" in " + where + ".");
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        throw ProjectError(std::string("The project's \"") + name + "\" in " + where + " has the wrong kind of value.");
    }
}

std::string label(const json& settings, const char* name, const std::vector<std::string>& valid)
{
    const std::string value = field<std::string>(settings, name, "settings");
    if (std::find(valid.begin(), valid.end(), value) == valid.end())
        throw ProjectError(std::string("The project's ") + name + " \"" + value + "\" is not one this version knows.");
    return value;
}

std::string format(bool list)
{
    return list ? "list" : "raw";
}

bool isList(const json& corpus, const char* where)
{
    const std::string f = field<std::string>(corpus, "format", where);
    if (f != "raw" && f != "list")
        throw ProjectError(std::string("The project's format in ") + where + " is \"" + f + "\", not raw or list.");
    return f == "list";
}

std::vector<std::string> loadedList(const json& corpus, const char* where, const fs::path& folder)
{
    std::vector<std::string> out;
    for (const std::string& p : field<std::vector<std::string>>(corpus, "files", where))
        out.push_back(loadedPath(p, folder));
    return out;
}

} // namespace

std::string projectText(const Project& project, const std::string& projectPath)
{
    const fs::path folder = folderOf(projectPath);
    const AnalysisJob& job = project.job;
    json j;
    j["format"] = kFormat;
    j["version"] = Project::kVersion;
    j["mode"] = job.keywordListMode() ? "keyword-list" : "reference";
    j["target"] = {{"format", format(job.useTarCorpusList)}, {"files", storedList(job.tarFilenames, folder)}};
    j["reference"] = {{"format", format(job.useRefCorpusList)}, {"files", storedList(job.refFilenames, folder)}};
    j["keywords"] = {{"files", storedList(job.keywordFilenames, folder)}};
    j["settings"] = {{"keyness", job.keyness_measure},
                     {"threshold", job.threshold},
                     {"effect", job.effect_measure},
                     {"cutoff", job.cutoff},
                     {"norm", job.normValue},
                     {"ignoreCase", job.ignoreCase},
                     {"tokenDefinition", job.tokenDef},
                     {"separate", job.useTarFilesSep},
                     {"sort", job.sort_section},
                     {"descending", job.reverse_order},
                     {"rarefactionSize", project.rarefactionSize}};
    return j.dump(2) + "\n";
}

void saveProject(const Project& project, const std::string& projectPath)
{
    LogFile::writeWhole(projectPath, LogFile::Mode::Truncate, projectText(project, projectPath));
}

Project readProjectText(const std::string& text, const std::string& projectPath)
{
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception&) {
        throw ProjectError("The file is not a Velmora project (it is not JSON).");
    }
    if (!j.is_object() || j.value("format", std::string()) != kFormat)
        throw ProjectError("The file is not a Velmora project.");
    const int version = field<int>(j, "version", "the file");
    if (version > Project::kVersion)
        throw ProjectError("The project was saved by a later version of Velmora (project format " +
                           std::to_string(version) + "; this version reads format " +
                           std::to_string(Project::kVersion) + " and earlier). Open it with that version.");
    if (version < 1)
        throw ProjectError("The project's version " + std::to_string(version) + " is not valid.");

    const fs::path folder = folderOf(projectPath);
    Project p;
    AnalysisJob& job = p.job;
    const std::string mode = field<std::string>(j, "mode", "the file");
    if (mode != "reference" && mode != "keyword-list")
        throw ProjectError("The project's mode \"" + mode + "\" is not reference or keyword-list.");
    job.tabIndex = mode == "keyword-list" ? 1 : 0;
    const json target = field<json>(j, "target", "the file");
    const json reference = field<json>(j, "reference", "the file");
    const json keywords = field<json>(j, "keywords", "the file");
    job.useTarCorpusList = isList(target, "target");
    job.useRefCorpusList = isList(reference, "reference");
    job.tarFilenames = loadedList(target, "target", folder);
    job.refFilenames = loadedList(reference, "reference", folder);
    job.keywordFilenames = loadedList(keywords, "keywords", folder);

    const json settings = field<json>(j, "settings", "the file");
    job.keyness_measure = label(settings, "keyness", keynessLabels);
    job.threshold = label(settings, "threshold", thresholdLabels);
    job.effect_measure = label(settings, "effect", effectLabels);
    job.cutoff = field<int>(settings, "cutoff", "settings");
    if (job.cutoff < -1 || job.cutoff > 999999)
        throw ProjectError("The project's cutoff " + std::to_string(job.cutoff) + " is outside -1 to 999999.");
    job.normValue = field<int>(settings, "norm", "settings");
    if (job.normValue < 100 || job.normValue > 10000000)
        throw ProjectError("The project's norm " + std::to_string(job.normValue) + " is outside 100 to 10000000.");
    job.ignoreCase = field<bool>(settings, "ignoreCase", "settings");
    job.tokenDef = field<std::string>(settings, "tokenDefinition", "settings");
    job.useTarFilesSep = field<bool>(settings, "separate", "settings");
    job.sort_section = label(settings, "sort", {"keyword", "freq", "keyness", "effect_size"});
    job.reverse_order = field<bool>(settings, "descending", "settings");
    p.rarefactionSize = std::max(0, settings.value("rarefactionSize", 0));
    return p;
}

Project loadProject(const std::string& projectPath)
{
    std::string bytes;
    try {
        bytes = readFileBytes(projectPath);
    } catch (const std::exception&) {
        throw ProjectError("Unable to read the project file: " + projectPath);
    }
    return readProjectText(bytes, projectPath);
}

std::vector<std::string> missingFiles(const Project& project)
{
    std::vector<std::string> missing;
    for (const auto* list : {&project.job.tarFilenames, &project.job.refFilenames, &project.job.keywordFilenames})
        for (const std::string& p : *list) {
            std::error_code ec;
            if (!fs::is_regular_file(fsPath(p), ec))
                missing.push_back(p);
        }
    return missing;
}

void dropFiles(Project& project, const std::vector<std::string>& files)
{
    const std::set<std::string> drop(files.begin(), files.end());
    for (auto* list : {&project.job.tarFilenames, &project.job.refFilenames, &project.job.keywordFilenames})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const std::string& p) { return drop.count(p) > 0; }),
                    list->end());
}

} // namespace velmora
