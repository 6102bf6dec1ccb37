#pragma once

// Whole files in and out of the suites.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace velmora::test {

// The file's bytes; "<missing>" when it cannot be read, so that a file that
// is not there never compares equal to an empty one.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes over the file; false when that fails.
[[nodiscard]] inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The same for a fixture: a failure fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(write(path, bytes), qPrintable(path));
}

#if !defined(_WIN32)
// A character device of the null device's numbers in `dir`, for tests of
// writers that must not replace a device: a regression then replaces this
// node, never the system's /dev/null. Empty where mknod is not allowed (not
// root).
inline QString makeNullDevice(const QString& dir)
{
    const QString path = dir + QStringLiteral("/device");
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return {};
    return path;
}
#endif

} // namespace velmora::test
