#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velmora {

// A result log, written as raw UTF-8 bytes with "\n" line ends. A failure to
// open, write or close throws RunError with the system's text and the path.
// A log always ends with a complete line: after a failed write (a full disk)
// the file is cut back to the end of its last complete line, never below the
// size it had when opened.
class LogFile
{
public:
    enum class Mode { Truncate, Append };

    LogFile(const std::string& path, Mode mode);
    ~LogFile(); // closes quietly if close() was not called

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(std::string_view bytes);
    void close();

    // Opens, writes the bytes and closes.
    static void writeWhole(const std::string& path, Mode mode, std::string_view bytes);

private:
    [[noreturn]] void fail(const char* action, int err);
    [[noreturn]] static void failOn(const std::string& path, const char* action, int err);
    void cutToLastLine() const noexcept;
    static void cutToLastLine(const std::string& path, std::uintmax_t openedSize) noexcept;

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::uintmax_t m_openedSize = 0;
};

} // namespace velmora
