/*
 * Writes log bytes through a C stdio stream and turns a failed open, write, flush or close into a
 * RunError. writeWhole shows the full order: construct, write, close. The destructor closes
 * without reporting, so errors that surface only when buffered bytes reach the file need an
 * explicit close().
 */
#include "engine/LogFile.h"

#include "engine/FileOpen.h"
#include "engine/RunError.h"

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

std::string systemText(int err)
{
    return std::strerror(err);
}

} // namespace

LogFile::LogFile(const std::string& path, Mode mode)
    : m_path(path)
{
    errno = 0;
    m_file = openFile(path, mode == Mode::Truncate ? "wb" : "ab");
    if (!m_file)
        fail("open", errno);
}

LogFile::~LogFile()
{
    if (m_file)
        std::fclose(m_file);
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
    // Given up before anything can throw, so neither fail() nor the destructor closes the stream
    // twice.
    m_file = nullptr;
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    // Saved now because fclose may overwrite errno.
    const int flushErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!flushed)
        fail("write", flushErr);
    if (!closed)
        fail("close", errno);
}

void LogFile::writeWhole(const std::string& path, Mode mode, std::string_view bytes)
{
    LogFile log(path, mode);
    log.write(bytes);
    log.close();
}

void LogFile::fail(const char* action, int err)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    // stdio need not set errno, and 0 would read as success.
    if (err == 0)
        err = EIO;
    const std::string text = systemText(err);
    throw RunError(text + ": '" + m_path + "'",
                   std::string("cannot ") + action + " log file (errno " + std::to_string(err) + ": " + text + ")");
}

} // namespace velmora
