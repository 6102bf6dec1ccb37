// Paths, file reading, folder walking and log writing on the platform the
// engine runs on: non-ASCII and non-BMP names, a path over Windows' old
// 260-character limit, both separators, names that differ only in case.

#include "Check.h"

#include "engine/RunError.h"
#include "engine/io/FileIO.h"
#include "engine/io/LogFile.h"
#include "engine/io/NativePath.h"
#include "engine/text/Decoding.h"
#include "engine/text/NaturalSort.h"
#include "engine/text/Unicode.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using velmora::FileIO;
using velmora::LogFile;

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// A fresh folder below the system's temporary folder, removed at the end.
struct TempDir
{
    std::string path;
    TempDir()
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = velmora::utf8Path(fs::temp_directory_path() / ("velmora-platform-" + std::to_string(stamp)));
        fs::create_directories(velmora::nativePath(path));
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(velmora::nativePath(path), ec);
    }
};

void makeDirs(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(velmora::nativePath(path), ec);
    CHECK(!ec);
}

std::string walkForm(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// Below `root`, in the walk's form: the root as given, then native separators.
std::string under(const std::string& root, const std::string& rel)
{
    std::string tail = rel;
#ifdef _WIN32
    std::replace(tail.begin(), tail.end(), '/', '\\');
#endif
    return walkForm(root) + kSep + tail;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += "\n      " + x;
    return s;
}

// Files in folders named in four scripts, one outside the BMP, written by
// the log writer, read back, walked once each and in the same natural order
// as on every other platform.
void unicodeNames(const std::string& tmp)
{
    const std::string root = tmp + "/ünïcode";
    // In natural order: lower-cased code points, digit runs by value.
    const std::vector<std::string> files = {
        "Ελληνικά/α2.txt",  "Ελληνικά/α10.txt", "Кириллица/Файл.txt", "中文文本/文件.txt",
        "𝔘𝔫𝔦 😀/𝔣𝔦𝔩𝔢 1.txt", "𝔘𝔫𝔦 😀/𝔣𝔦𝔩𝔢 9.txt", "𝔘𝔫𝔦 😀/𝔣𝔦𝔩𝔢 10.txt",
    };
    std::vector<std::string> expected;
    for (const std::string& f : files) {
        makeDirs(root + "/" + f.substr(0, f.find('/')));
        LogFile::writeWhole(root + "/" + f, LogFile::Mode::Truncate, f + "\n");
        expected.push_back(under(root, f));
    }
    for (const std::string& f : files)
        CHECK_EQ(velmora::readFileBytes(root + "/" + f), f + "\n");

    const std::vector<std::string> walked = FileIO::walkFilePaths(root);
    CHECK_EQ(joined(sorted(walked)), joined(sorted(expected)));
    CHECK_EQ(joined(FileIO::natural_sort(walked)), joined(expected));
    // Read again by the walked paths: each file holds its own name.
    for (const std::string& p : walked) {
        const std::string bytes = velmora::readFileBytes(p);
        const std::string name = std::string(FileIO::baseName(p)) + "\n";
        CHECK(bytes.size() >= name.size() && bytes.compare(bytes.size() - name.size(), name.size(), name) == 0);
    }
}

// A path of more than 260 UTF-16 units: created, appended to, read, walked.
void longPath(const std::string& tmp)
{
    const std::string root = tmp + "/long";
    std::string dir = root;
    for (int i = 0; i < 6; ++i)
        dir += "/" + std::string(50, static_cast<char>('a' + i));
    makeDirs(dir);
    const std::string file = dir + "/Длинный путь.txt";
    CHECK(velmora::nativePath(file).native().size() > 260);
    try {
        LogFile::writeWhole(file, LogFile::Mode::Truncate, "one\n");
        LogFile::writeWhole(file, LogFile::Mode::Append, "two\n");
        CHECK_EQ(velmora::readFileBytes(file), std::string("one\ntwo\n"));
        CHECK_EQ(velmora::readTextFile(file), std::string("one\ntwo\n"));
    } catch (const velmora::RunError& e) {
        platformtest::fail(__FILE__, __LINE__, std::string("long path: ") + e.what() + " / " + e.cause());
    }
    const std::vector<std::string> walked = FileIO::walkFilePaths(root);
    CHECK_EQ(joined(walked), joined({walkForm(file)}));
}

// A folder given with "/" and, on Windows, with "\": the files below it are
// named by the folder in the platform's own form and its separator.
void separators(const std::string& tmp)
{
    const std::string root = tmp + "/sep/a";
    makeDirs(root + "/b");
    LogFile::writeWhole(root + "/one.txt", LogFile::Mode::Truncate, "1\n");
    LogFile::writeWhole(root + "/b/two.txt", LogFile::Mode::Truncate, "2\n");
    std::vector<std::string> given = {root, root + "/"};
#ifdef _WIN32
    given.push_back(walkForm(root));
    given.push_back(walkForm(root) + "\\");
#endif
    for (const std::string& g : given) {
        const std::vector<std::string> walked = FileIO::walkFilePaths(g);
        const std::vector<std::string> expected = {walkForm(root) + kSep + "one.txt",
                                                   walkForm(root) + kSep + "b" + kSep + "two.txt"};
        CHECK_EQ(joined(walked), joined(expected));
        for (const std::string& p : walked)
            CHECK_EQ(velmora::readFileBytes(p).size(), std::size_t(2));
    }
}

// Names that differ only in letter case: one file where the file system folds
// case (Windows), two where it does not; either way every file is taken once,
// and two spellings of one file are not read twice.
void letterCase(const std::string& tmp)
{
    const std::string dir = tmp + "/case";
    makeDirs(dir);
    LogFile::writeWhole(dir + "/Text.txt", LogFile::Mode::Truncate, "upper\n");
    LogFile::writeWhole(dir + "/text.txt", LogFile::Mode::Truncate, "lower\n");
    const std::vector<std::string> walked = FileIO::walkFilePaths(dir);
    const bool folds = walked.size() == 1;
    CHECK(walked.size() == 1 || walked.size() == 2);
    CHECK_EQ(velmora::readFileBytes(dir + "/Text.txt"), std::string(folds ? "lower\n" : "upper\n"));

    const std::vector<std::string> given = {dir + "/Text.txt", dir + "/text.txt", dir + "/TEXT.txt",
                                            walkForm(dir) + kSep + "Text.txt", dir + "/./Text.txt"};
    // The oracle: how many distinct existing files the spellings name.
    std::vector<std::string> distinct;
    for (const std::string& g : given) {
        std::error_code ec;
        const bool exists = fs::exists(velmora::nativePath(g), ec);
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const std::string& d) {
            std::error_code eq;
            return exists && fs::equivalent(velmora::nativePath(d), velmora::nativePath(g), eq);
        });
        if (!seen && exists)
            distinct.push_back(g);
    }
    std::vector<std::string> existing;
    for (const std::string& g : given) {
        std::error_code ec;
        if (fs::exists(velmora::nativePath(g), ec))
            existing.push_back(g);
    }
    const std::vector<std::string> unique = FileIO::withoutDuplicates(existing);
    // "./" is an alias on every platform but a different text; only Windows
    // folds it, together with case and separators.
#ifdef _WIN32
    CHECK_EQ(joined(unique), joined(distinct));
#else
    std::vector<std::string> exact;
    for (const std::string& g : existing)
        if (std::find(exact.begin(), exact.end(), g) == exact.end())
            exact.push_back(g);
    CHECK_EQ(joined(unique), joined(exact));
    CHECK_EQ(distinct.size(), std::size_t(folds ? 1 : 2));
#endif
}

// Logs are bytes with "\n" line ends on every platform, never "\r\n".
void logLineEnds(const std::string& tmp)
{
    const std::string file = tmp + "/журнал 日志.txt";
    LogFile::writeWhole(file, LogFile::Mode::Truncate, "a\tb\n\nc\n");
    LogFile::writeWhole(file, LogFile::Mode::Append, "d\r\ne\n");
    CHECK_EQ(velmora::readFileBytes(file), std::string("a\tb\n\nc\nd\r\ne\n"));
}

// A file that cannot be read names its path as given, UTF-8 intact.
void failureText(const std::string& tmp)
{
    const std::string missing = tmp + "/нет/файла 𝔘.txt";
    try {
        velmora::readFileBytes(missing);
        platformtest::fail(__FILE__, __LINE__, "no error for a missing file");
    } catch (const velmora::RunError& e) {
        CHECK_EQ(std::string(e.what()), "Unable to read file: " + missing);
        CHECK(e.cause().find(missing) != std::string::npos);
    }
}

// Non-ASCII lower-casing in worker threads, as a run does it: the threads end
// cleanly (ICU state kept per thread once crashed each one at its exit).
void lowerInThreads()
{
    std::string results[2];
    std::vector<std::thread> threads;
    for (std::string& r : results)
        threads.emplace_back([&r] { r = velmora::fullLower("ΟΔΟΣ Ёлка İ"); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& r : results)
        CHECK_EQ(r, std::string("οδος ёлка i̇"));
}

} // namespace

int main()
{
    TempDir tmp;
    unicodeNames(tmp.path);
    longPath(tmp.path);
    separators(tmp.path);
    letterCase(tmp.path);
    logLineEnds(tmp.path);
    failureText(tmp.path);
    lowerInThreads();
    if (platformtest::failures())
        std::cerr << platformtest::failures() << " check(s) failed\n";
    return platformtest::failures();
}
