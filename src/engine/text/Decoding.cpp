#include "engine/text/Decoding.h"

#include "engine/Cancel.h"
#include "engine/RunError.h"
#include "engine/io/FileOpen.h"
#include "engine/text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

#ifdef _WIN32
struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
#endif


[[noreturn]] void failRead(const std::string& path, int err)
{
    throw RunError("Unable to read file: " + path,
                   "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
}

// A device, FIFO or socket has no end to read to (a link to /dev/zero, a pipe
// that a writer keeps open) and may act on being opened: only regular files
// are read.
[[noreturn]] void failNotRegular(const std::string& path, const char* kind)
{
    throw RunError("Unable to read file: " + path, std::string("Not a regular file but ") + kind + ": '" + path + "'");
}

// Files are read in pieces of this size, so that work given up stops soon.
constexpr std::size_t kReadPiece = 8 * kCancelCheckBytes;

// Outcome of the UTF-8 check: the offset of the first ill-formed byte, or
// npos with the length of the text less an incomplete sequence at the end.
struct Utf8Scan
{
    std::size_t errorAt = std::string_view::npos;
    std::size_t validLength = 0;
};

inline bool isCont(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

Utf8Scan scanUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    std::size_t nextCheck = 16 * kCancelCheckBytes;
    while (i < n) {
        if (i >= nextCheck) {
            checkCancelled();
            nextCheck = i + 16 * kCancelCheckBytes;
        }
        i = utf8::skipAscii(p, i, n);
        if (i >= n)
            break;
        const unsigned char c = p[i];
        int len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return {i, 0};
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= n)
                return {std::string_view::npos, i}; // valid so far, cut off by the end
            const unsigned char b = p[i + k];
            const bool ok = k == 1 ? (b >= lo && b <= hi) : isCont(b);
            if (!ok)
                return {i, 0};
        }
        i += static_cast<std::size_t>(len);
    }
    return {std::string_view::npos, n};
}

std::string hexByte(unsigned char b)
{
    static const char digits[] = "0123456789abcdef";
    return {digits[b >> 4], digits[b & 15]};
}

// UTF-16LE without signature handling. An odd last byte, and a high surrogate
// in the last complete unit, are dropped; any other unpaired surrogate fails.
bool decodeUtf16le(std::string_view bytes, std::string& out, std::string& why)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t u = 0; u < units; ++u) {
        if ((u & (kCancelCheckBytes - 1)) == 0)
            checkCancelled();
        const char32_t w = p[2 * u] | (char32_t(p[2 * u + 1]) << 8);
        if (w < 0xD800 || w > 0xDFFF) {
            utf8::append(out, w);
        } else if (w <= 0xDBFF) {
            if (u + 1 == units)
                break; // a high surrogate at the end is an incomplete pair
            const char32_t w2 = p[2 * u + 2] | (char32_t(p[2 * u + 3]) << 8);
            if (w2 < 0xDC00 || w2 > 0xDFFF) {
                why = "utf-16le: illegal UTF-16 surrogate at offset " + std::to_string(2 * u);
                return false;
            }
            utf8::append(out, 0x10000 + ((w - 0xD800) << 10) + (w2 - 0xDC00));
            ++u;
        } else {
            why = "utf-16le: illegal encoding (lone low surrogate) at offset " + std::to_string(2 * u);
            return false;
        }
    }
    return true;
}

// Windows-1252 as the Unicode Consortium publishes it; 0 marks the five
// undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool decodeCp1252(std::string_view bytes, std::string& out, std::string& why)
{
    out.clear();
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if ((i & (kCancelCheckBytes - 1)) == 0)
            checkCancelled();
        const auto b = static_cast<unsigned char>(bytes[i]);
        char32_t cp = b;
        if (b >= 0x80 && b < 0xA0) {
            cp = kCp1252High[b - 0x80];
            if (cp == 0) {
                why = "windows-1252: undefined byte 0x" + hexByte(b) + " at offset " + std::to_string(i);
                return false;
            }
        }
        utf8::append(out, cp);
    }
    return true;
}

// Attempts 2 to 4, for bytes that are not UTF-8.
std::string decodeNonUtf8(std::string_view bytes, const std::string& path, std::string why)
{
    std::string out, reason;
    if (decodeUtf16le(bytes, out, reason))
        return out;
    why += "; " + reason;
    if (decodeCp1252(bytes, out, reason))
        return out;
    why += "; " + reason;

    // ASCII never succeeds here (the undefined bytes are above 0x7F), but it is
    // the last attempt and its complaint is what the user sees.
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == bytes.size())
        return std::string(bytes);
    const std::string ascii = "'ascii' codec can't decode byte 0x" + hexByte(static_cast<unsigned char>(bytes[i])) +
                              " in position " + std::to_string(i) + ": ordinal not in range(128)";
    why += "; " + ascii;
    throw RunError(ascii + ". Unable to decode file: " + path, why);
}

std::string utf8Failure(std::string_view bytes, std::size_t at, std::size_t offset)
{
    return "utf-8-sig: invalid byte 0x" + hexByte(static_cast<unsigned char>(bytes[at])) + " at offset " +
           std::to_string(at + offset);
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    const Utf8Scan scan = scanUtf8(bytes);
    return scan.errorAt == std::string_view::npos && scan.validLength == bytes.size();
}

// Reads a regular file up to the size it had when opened: a file that keeps
// growing while it is read (a log being written) cannot make the read endless.
std::string readFileBytes(const std::string& path)
{
#ifdef _WIN32
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(openFile(path, "rb"));
    if (!f)
        failRead(path, errno ? errno : EIO);
    struct _stat64 st;
    if (_fstat64(_fileno(f.get()), &st) != 0)
        failRead(path, errno ? errno : EIO);
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        failRead(path, EISDIR);
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        failNotRegular(path, (st.st_mode & _S_IFMT) == _S_IFCHR ? "a character device" : "a device or pipe");
    const auto size = static_cast<std::size_t>(st.st_size);
    std::string data;
    data.reserve(size);
    std::size_t have = 0;
    while (have < size) {
        const std::size_t piece = std::min(size - have, kReadPiece);
        data.resize(have + piece);
        errno = 0;
        const std::size_t got = std::fread(data.data() + have, 1, piece, f.get());
        have += got;
        if (got == 0) {
            if (std::ferror(f.get()))
                failRead(path, errno ? errno : EIO);
            break; // the file shrank
        }
        checkCancelled();
    }
#else
    // The type first, so that a FIFO or a device is never opened; then again
    // on what was opened, in case the path changed in between (O_NONBLOCK
    // keeps even that open from waiting for a FIFO's writer).
    struct stat st;
    auto refuse = [&](mode_t mode) {
        if (S_ISDIR(mode))
            failRead(path, EISDIR);
        if (S_ISFIFO(mode))
            failNotRegular(path, "a FIFO (named pipe)");
        if (S_ISCHR(mode))
            failNotRegular(path, "a character device");
        if (S_ISBLK(mode))
            failNotRegular(path, "a block device");
        if (S_ISSOCK(mode))
            failNotRegular(path, "a socket");
        failNotRegular(path, "of an unknown type");
    };
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        refuse(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failRead(path, errno ? errno : EIO);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        failRead(path, errno ? errno : EIO);
    if (!S_ISREG(st.st_mode))
        refuse(st.st_mode);
    const auto size = static_cast<std::size_t>(st.st_size);
    // Memory is reserved at once but touched piece by piece, as it is read:
    // on some machines faulting in a large buffer takes a while.
    std::string data;
    data.reserve(size);
    std::size_t have = 0;
    while (have < size) {
        const std::size_t piece = std::min(size - have, kReadPiece);
        data.resize(have + piece);
        const ssize_t got = ::read(fd, data.data() + have, piece);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failRead(path, errno ? errno : EIO);
        }
        if (got == 0)
            break; // the file shrank
        have += static_cast<std::size_t>(got);
        checkCancelled();
    }
#endif
    data.resize(have);
    return data;
}

std::string decodeBytes(std::string_view bytes, const std::string& path)
{
    return decodeText(std::string(bytes), path);
}

std::string readTextFile(const std::string& path)
{
    return decodeText(readFileBytes(path), path);
}

std::string decodeKnownUtf8(std::string bytes)
{
    const std::size_t from = std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    std::size_t to = bytes.size();
    // A sequence the end cuts off goes, as decodeText drops it.
    for (std::size_t back = 1; back <= 3 && back <= to - from; ++back) {
        const auto c = static_cast<unsigned char>(bytes[to - back]);
        if (isCont(c))
            continue;
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (length > back)
            to -= back;
        break;
    }
    if (from > 0)
        std::memmove(bytes.data(), bytes.data() + from, to - from);
    bytes.resize(to - from);
    return bytes;
}

std::string decodeText(std::string bytes, const std::string& path)
{
    // The common case decodes in place: UTF-8 loses at most its signature and
    // an incomplete last sequence.
    const std::size_t offset = std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const Utf8Scan scan = scanUtf8(std::string_view(bytes).substr(offset));
    if (scan.errorAt == std::string_view::npos) {
        bytes.resize(offset + scan.validLength);
        bytes.erase(0, offset);
        return bytes;
    }
    return decodeNonUtf8(bytes, path, utf8Failure(std::string_view(bytes).substr(offset), scan.errorAt, offset));
}

} // namespace velmora
