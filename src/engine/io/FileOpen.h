#pragma once

#include "engine/io/NativePath.h"

#include <cstdio>
#include <string>

namespace velmora {

// fopen for a UTF-8 path; Windows needs the wide API for non-ASCII names and
// the long form for long paths.
inline std::FILE* openFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    const std::string m(mode);
    return _wfopen(nativePath(path).c_str(), std::wstring(m.begin(), m.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace velmora
