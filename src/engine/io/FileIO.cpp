#include "engine/io/FileIO.h"

#include "engine/text/NaturalSort.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velmora {

namespace {

fs::path toPath(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

void walk(const fs::path& dir, const std::function<void(const std::string&)>& onFile)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return; // unreadable folder: skipped with everything below it
    std::vector<fs::path> subdirs;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        std::error_code typeEc;
        // is_directory follows links, so a link to a folder is a folder here
        // (and not a file) but is never descended into.
        if (entry.is_directory(typeEc)) {
            if (!entry.is_symlink(typeEc))
                subdirs.push_back(entry.path());
        } else {
            onFile(fromPath(entry.path()));
        }
    }
    for (const auto& sub : subdirs)
        walk(sub, onFile);
}

} // namespace

void FileIO::walkFilePaths(const std::string& folder, const std::function<void(const std::string&)>& onFile)
{
    walk(toPath(folder), onFile);
}

std::vector<std::string> FileIO::walkFilePaths(const std::string& folder)
{
    std::vector<std::string> out;
    walkFilePaths(folder, [&](const std::string& p) { out.push_back(p); });
    return out;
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
