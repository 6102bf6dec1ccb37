#pragma once

#include <QString>

// Where the application's read-only resources and the user's writable data
// live. A packaged build and a development run (from the source tree) keep
// them in different places; which one this is is fixed at build time.
// Every returned path uses "/" as its separator. Failures (a folder that
// cannot be created, a copy that fails) are thrown as std::runtime_error.
//
// Packaged resource root (the folder that holds "app_resources"):
//   Linux    <prefix>/share/velmora, the install data folder chosen at configure time
//   Windows  the folder of the executable
//   macOS    the bundle's Contents/Resources folder (next to Contents/MacOS)
// Development run: the top of the source tree, resources in "to_include".
class GetBaseNames
{
public:
    explicit GetBaseNames(const QString& resourceFolderName = QStringLiteral("to_include"));

    // The system name ("Windows", "Darwin", "Linux", ...) and the executable's
    // folder may be given explicitly, so that the rules of every system can be
    // exercised on any of them. An empty value means the running one.
    GetBaseNames(const QString& resourceFolderName, const QString& systemName, const QString& exePath = QString());

    QString exe_path;
    QString source_path;
    QString resource_base_path;
    QString application_base_path; // empty on systems without one
    QString system_name;

    QString get_resource_path(const QString& relativePath = QString()) const;
    QString get_application_support_path(const QString& relativePath = QString()) const;
    QString get_writable_path(const QString& relativePath = QString()) const;
    QString get_application_path(const QString& relativePath = QString()) const;
    static QString get_uppath(const QString& path, int n);

    // The per-user data folder, worked out from the environment now; nothing is created.
    QString user_data_path() const;

    // True when this binary was built as the packaged application.
    static bool is_packaged();
    // "Windows", "Darwin", "Linux" or the kernel's own name elsewhere.
    static QString running_system_name();

private:
    void init(const QString& resourceFolderName, const QString& systemName, const QString& exePath);
};
