/*
 * Turns a Project into JSON text and back, and reads or writes that text on disk. Saving passes
 * the file lists through storedPath, which shortens paths below the project's folder, and writes
 * the finished text in one atomic step. Loading goes the other way: the file's kind is checked,
 * its bytes are parsed, and Reader hands out a member only after checking its presence and kind.
 * Format name and version come before the rest, so a foreign or later file gets its own message.
 * After loading, a caller can find missing files and drop them from the lists.
 */
#include "project/ProjectFile.h"

#include "engine/RunError.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileKind.h"
#include "engine/text/Decoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>

namespace velmora {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kFormat = "velmora-project";

// Strings here hold paths as UTF-8. Going through char8_t makes the path constructor read them so;
// plain char would be read in the native narrow encoding, which on Windows need not be UTF-8.
fs::path fsPath(const std::string& path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string utf8(const fs::path& p)
{
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

// Made absolute first, since the parent of a bare file name would be an empty path. Saving and
// loading both take their base folder from here and must agree on it.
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

// Keeps order and duplicates. Starting from json::array() writes an empty list as [], where a
// default json would be null and Reader::strings would refuse it.
json storedList(const std::vector<std::string>& paths, const fs::path& folder)
{
    json list = json::array();
    for (const std::string& p : paths)
        list.push_back(storedPath(p, folder));
    return list;
}

// The article is part of each text, which follows "not " in Reader's messages.
const char* kindOf(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "an object";
    case json::value_t::number_float:
        return "a number with a fraction or exponent";
    default:
        return "a number";
    }
}

// Reads members and checks each for its kind and range: a value of the
// wrong kind is refused by name, never converted (1.9 is no cut-off, 1e300
// no version, 4294967297 no int).
class Reader
{
public:
    explicit Reader(std::string path) : m_path(std::move(path)) {}

    [[noreturn]] void invalid(const std::string& member, const std::string& what) const
    {
        throw ProjectError("The project file " + m_path + " is not valid: " + member + ": " + what);
    }

    // The reference points into the parsed document, which must outlive it. A member that is
    // present but null is found here and left to the caller's kind check.
    const json& member(const json& object, const std::string& where, const char* name) const
    {
        const auto it = object.find(name);
        if (it == object.end())
            throw ProjectError(std::string("The project has no \"") + name + "\" in " +
                               (where.empty() ? std::string("the file") : where) + ".");
        return *it;
    }

    const json& object(const json& parent, const std::string& where, const char* name) const
    {
        const json& v = member(parent, where, name);
        if (!v.is_object())
            invalid(path(where, name), std::string("an object was expected, not ") + kindOf(v));
        return v;
    }

    std::string string(const json& parent, const std::string& where, const char* name) const
    {
        const json& v = member(parent, where, name);
        if (!v.is_string())
            invalid(path(where, name), std::string("a string was expected, not ") + kindOf(v));
        return v.get<std::string>();
    }

    bool boolean(const json& parent, const std::string& where, const char* name) const
    {
        const json& v = member(parent, where, name);
        if (!v.is_boolean())
            invalid(path(where, name), std::string("true or false was expected, not ") + kindOf(v));
        return v.get<bool>();
    }

    // Compares in the value's own signedness. The test min > 0 keeps a negative limit from being
    // cast: with min -1 and value 5, the cast would make the limit 18446744073709551615 and 5
    // would seem too small. max must be 0 or more for the same reason. An integer too large for 64
    // bits is parsed as floating point and fails the kind check.
    std::int64_t integer(const json& v, const std::string& member, std::int64_t min, std::int64_t max) const
    {
        if (!v.is_number_integer())
            invalid(member, std::string("an integer was expected, not ") + kindOf(v));
        // The parser keeps every integer from 0 up as unsigned.
        const bool below = v.is_number_unsigned() ? min > 0 && v.get<std::uint64_t>() < std::uint64_t(min)
                                                  : v.get<std::int64_t>() < min;
        const bool above =
            v.is_number_unsigned() ? v.get<std::uint64_t>() > std::uint64_t(max) : v.get<std::int64_t>() > max;
        if (below || above)
            invalid(member, v.dump() + " is outside " + std::to_string(min) + " to " + std::to_string(max));
        return v.get<std::int64_t>();
    }

    std::int64_t integer(const json& parent, const std::string& where, const char* name, std::int64_t min,
                         std::int64_t max) const
    {
        return integer(member(parent, where, name), path(where, name), min, max);
    }

    std::vector<std::string> strings(const json& parent, const std::string& where, const char* name) const
    {
        const json& v = member(parent, where, name);
        const std::string at = path(where, name);
        if (!v.is_array())
            invalid(at, std::string("an array was expected, not ") + kindOf(v));
        std::vector<std::string> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_string())
                invalid(at + "[" + std::to_string(i) + "]", std::string("a string was expected, not ") + kindOf(v[i]));
            out.push_back(v[i].get<std::string>());
        }
        return out;
    }

    static std::string path(const std::string& where, const char* name)
    {
        return where.empty() ? std::string(name) : where + "." + name;
    }

private:
    std::string m_path;
};

std::string label(const Reader& r, const json& settings, const char* name, const std::vector<std::string>& valid)
{
    const std::string value = r.string(settings, "settings", name);
    if (std::find(valid.begin(), valid.end(), value) == valid.end())
        throw ProjectError(std::string("The project's ") + name + " \"" + value + "\" is not one this version knows.");
    return value;
}

std::string format(bool list)
{
    return list ? "list" : "raw";
}

bool isList(const Reader& r, const json& corpus, const char* where)
{
    const std::string f = r.string(corpus, where, "format");
    if (f != "raw" && f != "list")
        throw ProjectError(std::string("The project's format in ") + where + " is \"" + f + "\", not raw or list.");
    return f == "list";
}

std::vector<std::string> loadedList(const Reader& r, const json& corpus, const char* where, const fs::path& folder)
{
    std::vector<std::string> out;
    for (const std::string& p : r.strings(corpus, where, "files"))
        out.push_back(loadedPath(p, folder));
    return out;
}

} // namespace

// The member names must match those readProjectText asks for, so a renamed one has to change in
// both. nlohmann's default object sorts its keys, so the text is in alphabetical order, not in the
// order of these lines.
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
    // Written beside the old project and renamed over it: a full disk or a
    // file-size limit leaves the old one whole.
    try {
        writeFileAtomically(projectPath, projectText(project, projectPath));
    } catch (const RunError& e) {
        throw ProjectError(std::string(e.what()) + (e.cause().empty() ? "" : ": " + e.cause()));
    }
}

// Fills a local Project and returns it only after the last check, so a refused file leaves the
// caller without a half-filled one.
Project readProjectText(const std::string& text, const std::string& projectPath)
{
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception&) {
        throw ProjectError("The file is not a Velmora project (it is not JSON).");
    }
    const auto formatIt = j.is_object() ? j.find("format") : j.end();
    if (!j.is_object() || formatIt == j.end() || !formatIt->is_string() || *formatIt != kFormat)
        throw ProjectError("The file is not a Velmora project.");
    const Reader r(projectPath);
    // The upper limit is wide so that a later version reaches its own message below: 2 is reported
    // as later, while 0 is out of range. Checked before the other members, which a later format
    // may arrange differently.
    const std::int64_t version = r.integer(j, "", "version", 1, std::numeric_limits<std::int64_t>::max());
    if (version > Project::kVersion)
        throw ProjectError("The project was saved by a later version of Velmora (project format " +
                           std::to_string(version) + "; this version reads format " +
                           std::to_string(Project::kVersion) + " and earlier). Open it with that version.");

    const fs::path folder = folderOf(projectPath);
    Project p;
    AnalysisJob& job = p.job;
    const std::string mode = r.string(j, "", "mode");
    if (mode != "reference" && mode != "keyword-list")
        throw ProjectError("The project's mode \"" + mode + "\" is not reference or keyword-list.");
    // The numbers follow the order in which MainWindowUI adds its pages: reference 0, keyword list
    // 1.
    job.tabIndex = mode == "keyword-list" ? 1 : 0;
    // All three sections are required in either mode, so the lists of the unused tab survive as
    // well.
    const json& target = r.object(j, "", "target");
    const json& reference = r.object(j, "", "reference");
    const json& keywords = r.object(j, "", "keywords");
    job.useTarCorpusList = isList(r, target, "target");
    job.useRefCorpusList = isList(r, reference, "reference");
    job.tarFilenames = loadedList(r, target, "target", folder);
    job.refFilenames = loadedList(r, reference, "reference", folder);
    job.keywordFilenames = loadedList(r, keywords, "keywords", folder);

    const json& settings = r.object(j, "", "settings");
    job.keyness_measure = label(r, settings, "keyness", keynessLabels);
    job.threshold = label(r, settings, "threshold", thresholdLabels);
    job.effect_measure = label(r, settings, "effect", effectLabels);
    // The window's spin box ranges.
    job.cutoff = int(r.integer(settings, "settings", "cutoff", -1, 999999));
    // Both ranges lie well inside int, so the casts lose nothing; a change to a spin box range
    // belongs here too.
    job.normValue = int(r.integer(settings, "settings", "norm", 100, 10000000));
    job.ignoreCase = r.boolean(settings, "settings", "ignoreCase");
    job.tokenDef = r.string(settings, "settings", "tokenDefinition");
    job.useTarFilesSep = r.boolean(settings, "settings", "separate");
    job.sort_section = label(r, settings, "sort", {"keyword", "freq", "keyness", "effect_size"});
    job.reverse_order = r.boolean(settings, "settings", "descending");
    // The one member that may be absent; the project then keeps 0. If present, it is checked like
    // the others.
    const auto rarefaction = settings.find("rarefactionSize");
    if (rarefaction != settings.end())
        p.rarefactionSize =
            int(r.integer(*rarefaction, "settings.rarefactionSize", 0, std::numeric_limits<int>::max()));
    return p;
}

Project loadProject(const std::string& projectPath)
{
    // A FIFO would block the reader, a device never end: refused like a folder.
    const std::string problem = notARegularFile(projectPath);
    if (!problem.empty())
        throw ProjectError("Unable to read the project file " + projectPath + ": " + problem + ".");
    std::string bytes;
    try {
        bytes = readFileBytes(projectPath);
    } catch (const RunError& e) {
        throw ProjectError("Unable to read the project file " + projectPath + ": " +
                           (e.cause().empty() ? std::string(e.what()) : e.cause()) + ".");
    } catch (const std::exception&) {
        throw ProjectError("Unable to read the project file: " + projectPath);
    }
    // Outside the try block, because a ProjectError is a std::exception too and would be replaced
    // by the general message above.
    return readProjectText(bytes, projectPath);
}

// With 25 paths and shown at 20, this gives 20 lines and "and 5 more"; no paths give an empty
// string.
std::string missingFilesText(const std::vector<std::string>& missing, std::size_t shown)
{
    std::string text;
    for (std::size_t i = 0; i < missing.size() && i < shown; ++i)
        text += missing[i] + "\n";
    if (missing.size() > shown)
        text += "and " + std::to_string(missing.size() - shown) + " more\n";
    return text;
}

std::vector<std::string> missingFiles(const Project& project)
{
    std::vector<std::string> missing;
    for (const auto* list : {&project.job.tarFilenames, &project.job.refFilenames, &project.job.keywordFilenames})
        for (const std::string& p : *list) {
            // The error_code overload does not throw: a path that cannot be examined counts as
            // missing, and so does a folder.
            std::error_code ec;
            if (!fs::is_regular_file(fsPath(p), ec))
                missing.push_back(p);
        }
    return missing;
}

// Compares whole strings, so the paths must be spelt as the lists hold them, which is how
// missingFiles returns them. Every copy of a match goes and the rest keep their order.
void dropFiles(Project& project, const std::vector<std::string>& files)
{
    // Copied before a list changes, so `files` may itself be one of the project's lists.
    const std::set<std::string> drop(files.begin(), files.end());
    for (auto* list : {&project.job.tarFilenames, &project.job.refFilenames, &project.job.keywordFilenames})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const std::string& p) { return drop.count(p) > 0; }),
                    list->end());
}

} // namespace velmora
