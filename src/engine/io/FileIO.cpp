#include "engine/io/FileIO.h"

#include "engine/io/NativePath.h"
#include "engine/text/NaturalSort.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace velmora {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The walk's paths are built as text from the folder as given, so that they
// keep its form; only the file system calls see the native (wide, long) path.
#ifdef _WIN32
// MinGW's directory iterator (its _wopendir) stops at MAX_PATH even in the
// long form, so the walk asks the system itself.
void walk(const std::string& dir, const std::function<void(const std::string&)>& onFile)
{
    const std::string prefix = dir.empty() || dir.back() == kSeparator ? dir : dir + kSeparator;
    WIN32_FIND_DATAW found;
    const HANDLE h =
        FindFirstFileExW(nativePath(prefix + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return; // unreadable folder: skipped with everything below it
    std::vector<std::string> subdirs;
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..")
            continue;
        const std::string path = prefix + utf8Path(fs::path(found.cFileName));
        // A link to a folder is a folder (not a file) but is never descended into.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                subdirs.push_back(path);
        } else {
            onFile(path);
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
    for (const auto& sub : subdirs)
        walk(sub, onFile);
}
#else
// The folder's entries as readdir gives them, with the kind it records, so
// that only links (and file systems that record no kind) cost a stat: a
// corpus folder may hold tens of thousands of files.
void walk(const std::string& dir, const std::function<void(const std::string&)>& onFile)
{
    DIR* const d = opendir(dir.c_str());
    if (!d)
        return; // unreadable folder: skipped with everything below it
    const std::string prefix = dir.empty() || dir.back() == kSeparator ? dir : dir + kSeparator;
    std::vector<std::string> subdirs;
    const auto isFolder = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    while (const dirent* entry = readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        std::string path = prefix;
        path += name;
        bool link = entry->d_type == DT_LNK;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0) {
                link = S_ISLNK(st.st_mode);
                folder = S_ISDIR(st.st_mode);
            }
        }
        // A link to a folder is a folder here (and not a file) but is never
        // descended into; a dangling link is a file.
        if (link)
            folder = isFolder(path);
        if (!folder)
            onFile(path);
        else if (!link)
            subdirs.push_back(std::move(path));
    }
    closedir(d);
    for (const auto& sub : subdirs)
        walk(sub, onFile);
}
#endif

} // namespace

void FileIO::walkFilePaths(const std::string& folder, const std::function<void(const std::string&)>& onFile)
{
#ifdef _WIN32
    // The folder in Windows' own form, joined with "\\" like everything below it.
    std::string native = folder;
    std::replace(native.begin(), native.end(), '/', '\\');
    walk(native, onFile);
#else
    walk(folder, onFile);
#endif
}

std::vector<std::string> FileIO::walkFilePaths(const std::string& folder)
{
    std::vector<std::string> out;
    walkFilePaths(folder, [&](const std::string& p) { out.push_back(p); });
    return out;
}

std::vector<std::string> FileIO::withoutDuplicates(std::vector<std::string> paths)
{
    std::vector<char> first(paths.size(), 0);
#ifdef _WIN32
    std::unordered_set<std::string> seen;
#else
    std::unordered_set<std::string_view> seen; // the paths themselves, which stay put meanwhile
#endif
    seen.reserve(paths.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
#ifdef _WIN32
        // Windows' own key for a name: the absolute path in its native form,
        // upper-cased by the system's table (as NTFS compares names).
        std::error_code ec;
        std::wstring w = fs::absolute(nativePath(paths[i]), ec).lexically_normal().make_preferred().native();
        if (ec)
            w = nativePath(paths[i]).native();
        CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
        std::string key = utf8Path(fs::path(w));
#else
        const std::string_view key = paths[i];
#endif
        first[i] = seen.insert(std::move(key)).second;
        kept += first[i];
    }
    std::vector<std::string> unique;
    unique.reserve(kept);
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (first[i])
            unique.push_back(std::move(paths[i]));
    return unique;
}

std::vector<std::string> FileIO::natural_sort(std::vector<std::string> paths)
{
    return naturalSorted(std::move(paths));
}

std::string_view FileIO::baseName(std::string_view path)
{
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\");
#else
    const std::size_t cut = path.find_last_of('/');
#endif
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FileIO::listExtension(std::string_view path)
{
    const std::string_view name = baseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

std::string_view FileIO::walkExtension(std::string_view fileName)
{
    const std::size_t firstNonDot = fileName.find_first_not_of('.');
    if (firstNonDot == std::string_view::npos)
        return {};
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot < firstNonDot)
        return {};
    return fileName.substr(dot);
}

} // namespace velmora
