#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

namespace velmora {

// A scratch file for what a run writes once and reads back later, kept out
// of memory so that memory does not grow with the corpus. It lives in the
// system's temporary folder and disappears when closed (or when the process
// ends). When no such file can be made, or a write fails, the file is
// unusable and callers go without it.
class SpillFile
{
public:
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool usable() const;
    // Appends size bytes; their offset, or nothing once the file is unusable.
    std::optional<std::uint64_t> append(const void* data, std::size_t size);
    // Reads size bytes written at offset; false when that fails. Any thread.
    bool read(std::uint64_t offset, void* data, std::size_t size);

private:
    bool seek(std::uint64_t offset);

    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0;
    bool m_unflushed = false;
    bool m_atEnd = true; // no read since the last write: the position is the end
};

} // namespace velmora
