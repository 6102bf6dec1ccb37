#pragma once

#include <QString>

// Where the application's read-only resources and the user's writable data
// live. A packaged build and a development run (from the source tree) keep
// them in different places; which one this is is fixed at build time.
// Every returned path uses "/" as its separator. Failures (a folder that
// cannot be created, a copy that fails) are thrown as std::runtime_error.
class GetBaseNames
{
public:
    explicit GetBaseNames(const QString& resourceFolderName = QStringLiteral("to_include"));

    QString exe_path;
    QString source_path;
    QString resource_base_path;
    QString application_base_path; // empty on systems without one

    QString get_resource_path(const QString& relativePath = QString()) const;
    QString get_application_support_path(const QString& relativePath = QString()) const;
    QString get_writable_path(const QString& relativePath = QString()) const;
    QString get_application_path(const QString& relativePath = QString()) const;
    static QString get_uppath(const QString& path, int n);
};
