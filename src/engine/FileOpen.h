#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <QString>
#endif

namespace velmora {

// fopen for a UTF-8 path; Windows needs the wide API for non-ASCII names.
inline std::FILE* openFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    const std::wstring widePath = QString::fromUtf8(path).toStdWString();
    const std::wstring wideMode = QString::fromLatin1(mode).toStdWString();
    return _wfopen(widePath.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace velmora
