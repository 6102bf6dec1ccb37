#include "engine/io/LogFile.h"

#include "engine/RunError.h"
#include "engine/io/FileOpen.h"
#include "engine/io/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace velmora {

namespace {

std::string systemText(int err)
{
    return std::strerror(err);
}

fs::path toPath(const std::string& utf8)
{
    return nativePath(utf8);
}

} // namespace

LogFile::LogFile(const std::string& path, Mode mode) : m_path(path)
{
    errno = 0;
    m_file = openFile(path, mode == Mode::Truncate ? "wb" : "ab");
    if (!m_file)
        fail("open", errno);
    if (mode == Mode::Append) {
#if defined(_WIN32)
        std::error_code ec;
        m_openedSize = fs::file_size(toPath(path), ec);
        if (ec)
            m_openedSize = 0;
#else
        // The size of the file as opened, from its descriptor: no second
        // look-up of the path (a row is appended per file ranked).
        struct stat st;
        m_openedSize = ::fstat(fileno(m_file), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
#endif
    }
}

LogFile::~LogFile()
{
    if (m_file && std::fclose(m_file) != 0)
        cutToLastLine();
}

void LogFile::write(std::string_view bytes)
{
    if (bytes.empty())
        return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        fail("write", errno);
}

void LogFile::close()
{
    if (!m_file)
        return;
    std::FILE* f = m_file;
    m_file = nullptr;
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    const int flushErr = errno;
    const bool closed = std::fclose(f) == 0;
    const int closeErr = errno;
    if (!flushed || !closed)
        cutToLastLine();
    if (!flushed)
        fail("write", flushErr);
    if (!closed)
        fail("close", closeErr);
}

void LogFile::writeWhole(const std::string& path, Mode mode, std::string_view bytes)
{
    LogFile log(path, mode);
    log.write(bytes);
    log.close();
}

void LogFile::cutToLastLine() const noexcept
try {
    const fs::path path = toPath(m_path);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size <= m_openedSize)
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // The last line feed after the opening size, read backwards in blocks.
    std::uintmax_t keep = m_openedSize;
    char block[4096];
    for (std::uintmax_t end = size; end > m_openedSize;) {
        const std::uintmax_t from = end - std::min<std::uintmax_t>(end - m_openedSize, sizeof block);
        in.seekg(static_cast<std::streamoff>(from));
        if (!in.read(block, static_cast<std::streamsize>(end - from)))
            return;
        std::size_t k = static_cast<std::size_t>(end - from);
        while (k > 0 && block[k - 1] != '\n')
            --k;
        if (k > 0) {
            keep = from + k;
            break;
        }
        end = from;
    }
    in.close();
    fs::resize_file(path, keep, ec);
} catch (...) {
    // Best effort: the failure that led here is what gets reported.
}

void LogFile::fail(const char* action, int err)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        cutToLastLine();
    }
    if (err == 0)
        err = EIO;
    const std::string text = systemText(err);
    throw RunError(text + ": '" + m_path + "'",
                   std::string("cannot ") + action + " log file (errno " + std::to_string(err) + ": " + text + ")");
}

} // namespace velmora
