/*
 * Replaces files whole by writing temporary siblings and renaming them into place. add() resolves
 * a target through writeTarget and opens a temporary file beside it, write() sends bytes to that
 * descriptor by index, and commit() flushes and closes the whole set before the first rename. An
 * entry's descriptor is -1 once it is closed, and m_committed tells the destructor whether
 * temporary files may still need removing. System errors travel as errno values to fail(), which
 * names the target as the caller gave it.
 */
#include "engine/io/AtomicFile.h"

#include "engine/RunError.h"
#include "engine/io/FileKind.h"
#include "engine/io/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace velmora {

namespace {

[[noreturn]] void failOn(const std::string& path, const std::string& reason)
{
    throw RunError("Unable to write file: " + path, reason);
}

// Fails with EEXIST when the name is taken, which add() relies on to pick another name instead of
// overwriting an existing file.
int openNew(const std::string& path)
{
#if defined(_WIN32)
    return _wopen(nativePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
#endif
}

bool writeAll(int fd, std::string_view bytes, int& err)
{
    for (std::size_t done = 0; done < bytes.size();) {
        // One call asks for at most 1 GiB, because _write takes an unsigned count and returns an
        // int; 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, std::size_t(1) << 30);
#if defined(_WIN32)
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n <= 0) {
            // A return of zero sets no errno, so EIO stands in.
            err = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool syncFd(int fd)
{
#if defined(_WIN32)
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

int closeFd(int fd)
{
#if defined(_WIN32)
    return _close(fd);
#else
    return ::close(fd);
#endif
}

// A file written by someone else at a path: open it again to flush it.
bool syncPath(const std::string& path, int& err)
{
#if defined(_WIN32)
    // _commit needs a descriptor open for writing, although nothing is written here.
    const int fd = _wopen(nativePath(path).c_str(), _O_RDWR | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) {
        err = errno;
        return false;
    }
    const bool ok = syncFd(fd);
    // Taken before closeFd, which may change errno; err means something only when the result is
    // false.
    err = errno;
    closeFd(fd);
    return ok;
}

void syncFolder([[maybe_unused]] const fs::path& folder)
{
#if !defined(_WIN32)
    // The renames reach the disk with the folder's entries; best effort.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace

std::string writeTarget(const std::string& path)
{
    fs::path p = nativePath(path);
    std::error_code ec;
    for (int hops = 0;; ++hops) {
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(st))
            break;
        // Up to 40 links are followed; a 41st, as in a loop of links, ends in ELOOP.
        if (hops == 40)
            failOn(path, std::strerror(ELOOP));
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            failOn(path, ec.message());
        // A relative link counts from the folder that holds it: /a/link naming b/c leads to
        // /a/b/c.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    const std::string resolved = utf8Path(p);
    const std::string problem = notARegularFile(resolved);
    // A missing target is fine, since the rename will create it. The text must stay equal to the
    // one notARegularFile returns for that case.
    if (!problem.empty() && problem != "it does not exist")
        failOn(path, problem);
    return resolved;
}

AtomicFiles::~AtomicFiles()
{
    closeAll();
    // After commit() has set the flag, the temporary files have been renamed or removed already.
    if (m_committed)
        return;
    for (const Entry& e : m_entries) {
        std::error_code ec;
        fs::remove(nativePath(e.temp), ec);
    }
}

std::size_t AtomicFiles::add(const std::string& target)
{
    Entry e;
    e.target = target;
    e.resolved = writeTarget(target);
    const fs::path resolved = nativePath(e.resolved);
    const std::string base = utf8Path(resolved.filename());
    const fs::path folder = resolved.parent_path();
    std::random_device random;
    // A taken name gets a new random suffix, for 17 tries at most; any other error throws at once.
    for (int attempt = 0; e.fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(random()));
        // Beside the target: a rename within one folder replaces atomically.
        e.temp = utf8Path(folder / nativePath(base + suffix));
        errno = 0;
        e.fd = openNew(e.temp);
        if (e.fd < 0 && (errno != EEXIST || attempt == 16))
            failOn(target, std::strerror(errno ? errno : EIO));
    }
#if !defined(_WIN32)
    // A replaced file keeps its permissions.
    struct stat old;
    if (::stat(e.resolved.c_str(), &old) == 0)
        ::fchmod(e.fd, old.st_mode & 07777);
#endif
    m_entries.push_back(std::move(e));
    return m_entries.size() - 1;
}

void AtomicFiles::write(std::size_t index, std::string_view bytes)
{
    Entry& e = m_entries.at(index);
    int err = 0;
    // The descriptor is -1 once commit() has closed it, so a late write is reported as EBADF.
    if (e.fd < 0)
        fail(e, EBADF);
    if (!writeAll(e.fd, bytes, err))
        fail(e, err);
}

const std::string& AtomicFiles::tempPath(std::size_t index) const
{
    // Makes commit() flush by path too, since m_entries' own descriptor may no longer belong to
    // the file at that path. The reference returned points into m_entries, so a later add() may
    // invalidate it.
    m_entries.at(index).handedOut = true;
    return m_entries.at(index).temp;
}

const std::string& AtomicFiles::target(std::size_t index) const
{
    return m_entries.at(index).target;
}

void AtomicFiles::commit()
{
    for (Entry& e : m_entries) {
        int err = 0;
        const int fd = e.fd;
        // Cleared first, so that closeAll() does not close the descriptor a second time when
        // fail() throws.
        e.fd = -1;
        if (!syncFd(fd)) {
            err = errno;
            closeFd(fd);
            fail(e, err);
        }
        if (closeFd(fd) != 0)
            fail(e, errno);
        // A writer that opened the path itself may have made a new file there.
        if (e.handedOut && !syncPath(e.temp, err))
            fail(e, err);
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        std::error_code ec;
        fs::rename(nativePath(e.temp), nativePath(e.resolved), ec);
        if (ec) {
            // Kept before the removals below reuse ec. If the second of three renames fails, the
            // first target stays replaced and the temporary files of the other two are removed.
            const std::string reason = ec.message();
            // Files renamed already stay; the rest keep their old contents.
            for (std::size_t k = i; k < m_entries.size(); ++k)
                fs::remove(nativePath(m_entries[k].temp), ec);
            m_committed = true;
            failOn(e.target, reason);
        }
    }
    // Each folder once: a CSV export puts a handful of files in one.
    std::vector<fs::path> folders;
    for (const Entry& e : m_entries) {
        fs::path folder = nativePath(e.resolved).parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    for (const fs::path& folder : folders)
        syncFolder(folder);
    m_committed = true;
}

void AtomicFiles::fail(const Entry& e, int err)
{
    failOn(e.target, std::strerror(err ? err : EIO));
}

void AtomicFiles::closeAll() noexcept
{
    for (Entry& e : m_entries)
        if (e.fd >= 0) {
            closeFd(e.fd);
            e.fd = -1;
        }
}

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    AtomicFiles files;
    const std::size_t i = files.add(path);
    files.write(i, bytes);
    files.commit();
}

} // namespace velmora
