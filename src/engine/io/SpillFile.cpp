#include "engine/io/SpillFile.h"

namespace velmora {

SpillFile::SpillFile() : m_file(std::tmpfile()) {}

SpillFile::~SpillFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool SpillFile::usable() const
{
    return m_file != nullptr;
}

bool SpillFile::seek(std::uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(m_file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::optional<std::uint64_t> SpillFile::append(const void* data, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return std::nullopt;
    // Writes always go to the end, also after reads moved the position. A
    // seek where the stream already stands is not free: it flushes the
    // buffer and reads a block back.
    if ((!m_atEnd && !seek(m_size)) || std::fwrite(data, 1, size, m_file) != size) {
        std::fclose(m_file); // a full disk, say: keep nothing from here on
        m_file = nullptr;
        return std::nullopt;
    }
    const std::uint64_t at = m_size;
    m_size += size;
    m_unflushed = true;
    m_atEnd = true;
    return at;
}

bool SpillFile::read(std::uint64_t offset, void* data, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    if (!m_file || offset > m_size || size > m_size - offset)
        return false;
    if (m_unflushed) {
        if (std::fflush(m_file) != 0)
            return false;
        m_unflushed = false;
    }
    m_atEnd = false;
    return seek(offset) && std::fread(data, 1, size, m_file) == size;
}

} // namespace velmora
