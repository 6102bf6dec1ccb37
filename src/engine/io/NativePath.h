#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Paths are UTF-8 strings throughout the engine; these turn them into what
// the file system calls take. On Windows a narrow path would be read in the
// ANSI code page, so the conversion is to wide characters, and a path too long
// for the old MAX_PATH limit gets the "\\?\" prefix (absolute, backslashes).
std::filesystem::path nativePath(std::string_view utf8);

// The UTF-8 text of a path, as std::filesystem holds it (no separators changed).
std::string utf8Path(const std::filesystem::path& path);

// The program's arguments in UTF-8, argv[0] first: on Windows from the wide
// command line (the narrow argv is in the ANSI code page and has lost every
// character outside it), elsewhere argv itself.
std::vector<std::string> utf8Arguments(int argc, char** argv);

} // namespace velmora
