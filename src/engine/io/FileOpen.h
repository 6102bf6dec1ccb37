#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <filesystem>
#endif

namespace velmora {

// fopen for a UTF-8 path; Windows needs the wide API for non-ASCII names.
inline std::FILE* openFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    const std::string m(mode);
    return _wfopen(p.c_str(), std::wstring(m.begin(), m.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace velmora
