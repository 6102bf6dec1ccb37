#include "engine/io/NativePath.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace velmora {

#ifdef _WIN32
namespace {

// Below this many UTF-16 units every call takes the path as it is; at and
// above it (CreateDirectoryW stops at 248) the long form is used.
constexpr std::size_t kLongPath = 240;

std::string narrow(const wchar_t* w, int n)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace
#endif

fs::path nativePath(std::string_view utf8)
{
    fs::path p(std::u8string(utf8.begin(), utf8.end()));
#ifdef _WIN32
    const std::wstring& w = p.native();
    if (w.size() < kLongPath || w.starts_with(L"\\\\?\\"))
        return p;
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    if (ec)
        return p;
    // "\\?\" turns off the system's own clean-up: no "/", ".", ".." may remain.
    std::wstring s = full.lexically_normal().make_preferred().native();
    if (s.starts_with(L"\\\\"))
        return fs::path(L"\\\\?\\UNC\\" + s.substr(2));
    return fs::path(L"\\\\?\\" + s);
#else
    return p;
#endif
}

std::string utf8Path(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
#ifdef _WIN32
    int n = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wargv && n == argc) {
        std::vector<std::string> args;
        for (int i = 0; i < n; ++i)
            args.push_back(narrow(wargv[i], static_cast<int>(wcslen(wargv[i]))));
        LocalFree(wargv);
        return args;
    }
    if (wargv)
        LocalFree(wargv);
#endif
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace velmora
