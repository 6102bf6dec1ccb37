#pragma once

// Whole files in and out of the suites.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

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

} // namespace velmora::test
