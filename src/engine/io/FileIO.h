#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Directory walking, natural ordering and the two extension rules of the
// file lists. Paths are UTF-8 strings.
class FileIO
{
public:
    // Every file below folder, top-down and depth-first: a folder's own files
    // first (in the order the file system lists them), then each sub-folder in
    // turn. Hidden files are included; links to folders are not followed;
    // unreadable folders are skipped silently.
    static void walkFilePaths(const std::string& folder, const std::function<void(const std::string&)>& onFile);
    static std::vector<std::string> walkFilePaths(const std::string& folder);

    // The paths without those that name a file an earlier one already names,
    // in their given order: exact duplicates everywhere; on Windows also paths
    // that differ only in letter case or in "/" against "\", since there
    // they name the same file (which would otherwise be read twice).
    static std::vector<std::string> withoutDuplicates(std::vector<std::string> paths);

    // Stable natural order (digit runs by value, text by lower-cased code point).
    static std::vector<std::string> natural_sort(std::vector<std::string> paths);

    // Last path component; on Windows "\" separates components as well as "/".
    static std::string_view baseName(std::string_view path);

    // The file list's rule: from the last dot of the base name, when that dot is
    // neither its first nor its last character; otherwise empty.
    static std::string_view listExtension(std::string_view path);

    // The directory import's rule: from the last dot, where dots at the very
    // start of the name do not count (".hidden.txt" -> ".txt", ".txt" -> "").
    static std::string_view walkExtension(std::string_view fileName);
};

} // namespace velmora
