/*
 * Writes log files in binary mode and repairs their tail when a write fails. The object form goes
 * through stdio from constructor to write() to close(), while writeWhole does all three steps at
 * once, on POSIX with a bare descriptor. Both remember the size at opening, which cutToLastLine
 * uses as the floor when it trims an unfinished line. Errors end in failOn, after the file has
 * been closed and cut.
 */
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Cleared so that a failure that sets no errno is seen as 0, which failOn turns into EIO.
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
    // fclose writes out what is still buffered, so it can fail and leave half a line; a destructor
    // can only trim that, not report it.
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
    // Cleared before anything can throw, so that neither fail() nor the destructor closes the
    // stream again. fail() then skips its own cut, which is why close() cuts first.
    m_file = nullptr;
    errno = 0;
    // Flushed apart from fclose, so that a full disk is reported as a write failure and not as a
    // close failure.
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
#if defined(_WIN32)
    LogFile log(path, mode);
    log.write(bytes);
    log.close();
#else
    // A row is appended per file ranked: open, write and close, without the
    // seek and the stat that stdio adds and its buffer.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Truncate ? O_TRUNC : O_APPEND);
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failOn(path, "open", errno);
    // Stays 0 for Truncate, so a failed write may cut back to the start of the file.
    std::uintmax_t openedSize = 0;
    struct stat st;
    if (mode == Mode::Append && ::fstat(fd, &st) == 0)
        openedSize = static_cast<std::uintmax_t>(st.st_size);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            // err was saved before close and the cut, which may both change errno.
            cutToLastLine(path, openedSize);
            failOn(path, "write", err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Linux closes the descriptor even when close() reports a failure.
    if (::close(fd) != 0) {
        const int err = errno;
        cutToLastLine(path, openedSize);
        failOn(path, "close", err);
    }
#endif
}

void LogFile::cutToLastLine() const noexcept
{
    cutToLastLine(m_path, m_openedSize);
}

void LogFile::cutToLastLine(const std::string& utf8Path, std::uintmax_t openedSize) noexcept
try {
    const fs::path path = toPath(utf8Path);
    std::error_code ec;
    // A log path may name something like /dev/null, which cannot be resized.
    if (!fs::is_regular_file(path, ec))
        return;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size <= openedSize)
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // The last line feed after the opening size, read backwards in blocks.
    std::uintmax_t keep = openedSize;
    char block[4096];
    // With openedSize 100 and size 10000 the blocks start at 5904, 1808 and 100, so bytes from
    // before the opening are not searched.
    for (std::uintmax_t end = size; end > openedSize;) {
        const std::uintmax_t from = end - std::min<std::uintmax_t>(end - openedSize, sizeof block);
        in.seekg(static_cast<std::streamoff>(from));
        if (!in.read(block, static_cast<std::streamsize>(end - from)))
            return;
        std::size_t k = static_cast<std::size_t>(end - from);
        while (k > 0 && block[k - 1] != '\n')
            --k;
        // k counts the bytes up to and including the line feed, so that byte is kept. With no line
        // feed in the new part, keep stays at openedSize.
        if (k > 0) {
            keep = from + k;
            break;
        }
        end = from;
    }
    // Closed first, since Windows may refuse to resize a file that is open.
    in.close();
    fs::resize_file(path, keep, ec);
} catch (...) {
    // Best effort: the failure that led here is what gets reported.
}

void LogFile::fail(const char* action, int err)
{
    // Closing comes before the cut because fclose may still write buffered bytes, which would
    // lengthen the file again.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        cutToLastLine();
    }
    failOn(m_path, action, err);
}

void LogFile::failOn(const std::string& path, const char* action, int err)
{
    if (err == 0)
        err = EIO;
    const std::string text = systemText(err);
    throw RunError(text + ": '" + path + "'",
                   std::string("cannot ") + action + " log file (errno " + std::to_string(err) + ": " + text + ")");
}

} // namespace velmora
