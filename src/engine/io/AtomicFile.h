#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The path a whole-file write goes to: path itself or, for a symbolic link,
// the file it finally names, so that the link stays a link. Throws
// RunError("Unable to write file: " + path, reason) when that path exists and
// is not a regular file (a folder, device, FIFO or socket): replacing one
// would put a plain file where the device or folder was, and opening a FIFO
// blocks until a reader comes.
std::string writeTarget(const std::string& path);

// Files that replace their targets together. Each is written to a temporary
// file in its target's folder (so the rename stays on one file system);
// commit() flushes every one to disk and only then renames them over their
// targets. A failure before that leaves every target as it was; a set
// destroyed uncommitted removes its temporary files. Failures throw
// RunError("Unable to write file: " + target, reason).
class AtomicFiles
{
public:
    AtomicFiles() = default;
    ~AtomicFiles();
    AtomicFiles(const AtomicFiles&) = delete;
    AtomicFiles& operator=(const AtomicFiles&) = delete;

    // Checks target with writeTarget and creates its temporary file.
    std::size_t add(const std::string& target);
    void write(std::size_t index, std::string_view bytes);
    // For writers that open a path themselves (they replace the empty file).
    const std::string& tempPath(std::size_t index) const;
    const std::string& target(std::size_t index) const;
    void commit();

private:
    struct Entry
    {
        std::string target;   // as given, for messages
        std::string resolved; // what gets replaced
        std::string temp;
        int fd = -1;
        mutable bool handedOut = false;
    };
    [[noreturn]] void fail(const Entry& e, int err);
    void closeAll() noexcept;

    std::vector<Entry> m_entries;
    bool m_committed = false;
};

// One file replaced whole through AtomicFiles.
void writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace velmora
