#pragma once

// The small corpus of tests/app/data/run that the window's run tests share.

#include <QString>
#include <QStringList>

inline QString fixture(const QString& rel)
{
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/run/") + rel;
}

inline QStringList targets()
{
    return {fixture("target/a.txt"), fixture("target/b.txt"), fixture("target/c.txt")};
}

inline QStringList references()
{
    return {fixture("reference/r1.txt"), fixture("reference/r2.txt"), fixture("reference/r3.txt")};
}

inline QStringList keywordFiles()
{
    return {fixture("keywords/animals.txt")};
}
