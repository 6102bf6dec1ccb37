#pragma once

#include <QMetaType>
#include <QString>

// A target file as the tables and logs name it: its base name (the last path
// component; on Windows after the last "/" or "\") and its path as the job holds it.
struct FilePair
{
    QString baseName;
    QString path;

    bool operator==(const FilePair& other) const = default;
};

Q_DECLARE_METATYPE(FilePair)
