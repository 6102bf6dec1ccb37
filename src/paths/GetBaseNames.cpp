/*
 * Works out where resources, the application and the user's data live, and copies resources to a
 * writable place on request. Both constructors go through init, which fills the path fields from
 * build-time macros, the system name and the executable's folder; the getters then join relative
 * paths onto them. get_writable_path links the two sides: a packaged build answers with a path
 * under the user data folder and fills it from the resources, while a development build answers
 * with the resource path itself. A requested folder is refreshed on each call, whereas an existing
 * file is left as it is.
 */
#include "paths/GetBaseNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace {

// The path is put after the text and a colon, so callers word the message to lead up to it, as in
// "Cannot copy A to: B".
[[noreturn]] void fail(const QString& what, const QString& path)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, path).toStdString());
}

// Joins with "/" and never leaves a trailing separator for an empty tail.
QString join(const QString& base, const QString& rel)
{
    if (rel.isEmpty())
        return base;
    // An empty base must not add a "/", which would turn a relative path into an absolute one.
    if (base.isEmpty())
        return rel;
    if (base.endsWith(QLatin1Char('/')))
        return base + rel;
    return base + QLatin1Char('/') + rel;
}

// Replaces backslashes on any platform, unlike QDir::fromNativeSeparators, so that Windows paths
// can also be handled when the code runs elsewhere.
QString slashes(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString runningExeDir()
{
    // applicationDirPath needs an application object to answer.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#if defined(Q_OS_LINUX)
    // Built before the application object (the update checker may be): ask the kernel.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // The link is resolved to the real executable, and the folder holding it is returned.
    if (self.exists())
        return self.canonicalPath();
#endif
    // With no source for the folder the result is empty, and paths joined onto it stay relative.
    return QString();
}

#if defined(Q_OS_UNIX)
// The home folder that the user database records for this user; empty when
// there is no entry.
QString userDatabaseHome()
{
    // sysconf may answer -1 when it has no fixed limit; 16384 bytes are then the starting size.
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB: from 16384
    // that takes six steps, and if the last try fails too, found stays null.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // pw_dir points into the local buffer, so it is converted to a QString before the buffer goes
    // away.
    return found && found->pw_dir ? QFile::decodeName(found->pw_dir) : QString();
}
#endif

QString homeFolder()
{
#if defined(Q_OS_UNIX)
    // Without HOME Qt would answer "/": ask the user database instead.
    QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.isEmpty())
        home = userDatabaseHome();
    // Cleaning drops a trailing "/" and resolves "." and ".." parts, so later joins start from a
    // plain path.
    if (!home.isEmpty())
        home = QDir::cleanPath(home);
#else
    const QString home = QDir::homePath();
#endif
    if (home.isEmpty())
        throw std::runtime_error("The home folder cannot be determined");
    return QDir::fromNativeSeparators(home);
}

void makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    // Something that exists but is not a folder is an error; otherwise mkpath creates the missing
    // parents as well.
    if (info.exists() || !QDir().mkpath(path))
        fail(QStringLiteral("Cannot create folder"), path);
}

// A name has an extension when it holds a dot that is neither its first nor its last character.
bool namesFile(const QString& path)
{
    // Only the last part of the path counts and the disk is not consulted: "a.b/data" and
    // ".config" are taken as folders, "data/list.txt" as a file. A file without an extension is
    // therefore treated as a folder by get_writable_path.
    const QString name = path.section(QLatin1Char('/'), -1);
    for (qsizetype i = 1; i + 1 < name.size(); ++i)
        if (name.at(i) == QLatin1Char('.'))
            return true;
    return false;
}

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // Canonical paths see through symbolic links but are empty for something that does not exist.
    // In that case the cleaned absolute paths are compared as text.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The file's own mode bits. Qt's "User" flags describe what the current user may do
// (root may write anything) and would be written back as owner bits.
QFileDevice::Permissions modeBits(const QFileInfo& info)
{
    return info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Copies contents, modification time and permission bits, replacing what is there.
void copyFile(const QString& from, const QString& to)
{
    const QFileInfo src(from);
    const QFileInfo dst(to);
    // exists() follows links and is false for a dangling one, so the link is tested separately.
    // The old entry has to go because QFile::copy does not overwrite.
    if (dst.exists() || dst.isSymLink()) {
        if (dst.isDir())
            fail(QStringLiteral("Cannot replace a folder with a file"), to);
        // A read-only copy from an earlier refresh must not block this one.
        QFile::setPermissions(to, modeBits(dst) | QFileDevice::WriteOwner);
        if (!QFile::remove(to))
            fail(QStringLiteral("Cannot replace file"), to);
    }
    if (!QFile::copy(from, to))
        fail(QStringLiteral("Cannot copy %1 to").arg(from), to);
    // The copy may have taken the source's read-only bits: the time is set through
    // a writable handle, the final permissions last.
    QFile::setPermissions(to, modeBits(src) | QFileDevice::WriteOwner);
    QFile out(to);
    if (!out.open(QIODevice::ReadWrite) || !out.setFileTime(src.lastModified(), QFileDevice::FileModificationTime))
        fail(QStringLiteral("Cannot set the modification time of"), to);
    out.close();
    if (!QFile::setPermissions(to, modeBits(src)))
        fail(QStringLiteral("Cannot set the permissions of"), to);
}

// Merges into the target: files with the same relative path are replaced, and files found only in
// the target stay.
void copyTree(const QString& from, const QString& to)
{
    const QDir root(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // With from "/r/doc", the entry "/r/doc/a/b.txt" lands in "a/b.txt" below the target.
        const QString target = join(to, root.relativeFilePath(entry.filePath()));
        if (entry.isDir())
            makeFolder(target);
        else {
            // Creating the parent here makes the copy independent of the order in which the
            // iterator delivers folders and files.
            makeFolder(QFileInfo(target).path());
            copyFile(entry.filePath(), target);
        }
    }
}

} // namespace

GetBaseNames::GetBaseNames(const QString& resourceFolderName)
{
    init(resourceFolderName, QString(), QString());
}

GetBaseNames::GetBaseNames(const QString& resourceFolderName, const QString& systemName, const QString& exePath)
{
    init(resourceFolderName, systemName, exePath);
}

void GetBaseNames::init(const QString& resourceFolderName, const QString& systemName, const QString& exePath)
{
    // The system name and executable folder come first, because the paths below are derived from
    // them. An unknown system follows the Linux branch for its resources but gets no application
    // base path.
    system_name = systemName.isEmpty() ? running_system_name() : systemName;
    exe_path = slashes(exePath.isEmpty() ? runningExeDir() : exePath);
    const bool known = system_name == QLatin1String("Windows") || system_name == QLatin1String("Darwin") ||
                       system_name == QLatin1String("Linux");
    if (is_packaged()) {
        if (system_name == QLatin1String("Windows"))
            source_path = exe_path;
        else if (system_name == QLatin1String("Darwin"))
            source_path = join(get_uppath(exe_path, 1), QStringLiteral("Resources"));
        else {
#ifdef VELMORA_INSTALL_DATADIR
            source_path = QStringLiteral(VELMORA_INSTALL_DATADIR);
#else
            source_path = exe_path;
#endif
        }
        // A packaged build uses this fixed folder name; resourceFolderName matters only in the
        // development branch.
        resource_base_path = join(source_path, QStringLiteral("app_resources"));
        // Three levels up leads out of the bundle: "/Applications/X.app/Contents/MacOS" gives
        // "/Applications", while one level up, used above, gives the Contents folder.
        if (system_name == QLatin1String("Darwin"))
            application_base_path = get_uppath(exe_path, 3);
        else if (known)
            application_base_path = exe_path;
    } else {
#ifdef VELMORA_SOURCE_ROOT
        source_path = QStringLiteral(VELMORA_SOURCE_ROOT);
#else
        source_path = exe_path;
#endif
        resource_base_path = join(source_path, resourceFolderName);
        if (known)
            application_base_path = source_path;
    }
}

bool GetBaseNames::is_packaged()
{
#ifdef VELMORA_PACKAGED
    return true;
#else
    return false;
#endif
}

QString GetBaseNames::running_system_name()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_DARWIN)
    return QStringLiteral("Darwin");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    const QString kernel = QSysInfo::kernelType();
    // Only the first letter is raised, so "freebsd" becomes "Freebsd"; the test for an empty name
    // protects at(0).
    return kernel.isEmpty() ? kernel : kernel.at(0).toUpper() + kernel.mid(1);
#endif
}

QString GetBaseNames::user_data_path() const
{
    if (system_name == QLatin1String("Windows")) {
        const QString local = qEnvironmentVariable("LOCALAPPDATA").trimmed();
        // The value was trimmed, so a variable holding only spaces counts as unset and the home
        // folder is used.
        if (!local.isEmpty())
            return join(join(slashes(local), QStringLiteral("Quorlan")), QStringLiteral("Velmora"));
        return join(homeFolder(), QStringLiteral("AppData/Local/Quorlan/Velmora"));
    }
    if (system_name == QLatin1String("Darwin"))
        return join(homeFolder(), QStringLiteral("Library/Application Support/quorlan.velmora"));
    // Reached for Linux and for every other system not handled above. XDG_DATA_HOME takes
    // precedence over the home folder.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME").trimmed();
    if (!xdg.isEmpty())
        return join(xdg, QStringLiteral("quorlan.velmora"));
    return join(homeFolder(), QStringLiteral(".local/share/quorlan.velmora"));
}

QString GetBaseNames::get_resource_path(const QString& relativePath) const
{
    return join(resource_base_path, relativePath);
}

QString GetBaseNames::get_application_support_path(const QString& relativePath) const
{
    const QString base = user_data_path();
    const QString result = join(base, relativePath);
    // Creates the folder that will hold the result, not the result itself: "logs/a.txt" creates
    // "logs", but "logs" alone creates just the base folder.
    makeFolder(relativePath.isEmpty() ? base : QFileInfo(result).path());
    return result;
}

QString GetBaseNames::get_writable_path(const QString& relativePath) const
{
    QString target, resource;
    if (is_packaged()) {
        target = get_application_support_path(relativePath);
        resource = get_resource_path(relativePath);
    } else {
        // Both names are the same here, so the samePath tests below skip the copy. That matters
        // because copyFile removes its target first and would delete the resource itself.
        target = resource = get_resource_path(relativePath);
    }

    if (!namesFile(target)) {
        makeFolder(target);
        const QFileInfo res(resource);
        // Runs on each call, so shipped files are renewed in the target and changes made to them
        // there are overwritten.
        if (res.isDir() && !samePath(resource, target))
            copyTree(resource, target);
        return target;
    }

    // An existing file is returned untouched, which keeps the user's edits. A dangling link also
    // counts as present and is not replaced.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return target;
    makeFolder(QFileInfo(target).path());
    const QFileInfo res(resource);
    // When there is no resource to start from, no file is created; the caller gets a path whose
    // folder exists.
    if (res.exists() && !samePath(resource, target)) {
        if (res.isDir())
            fail(QStringLiteral("Cannot copy a folder to file"), target);
        copyFile(resource, target);
    }
    return target;
}

QString GetBaseNames::get_application_path(const QString& relativePath) const
{
    return join(application_base_path, relativePath);
}

// Drops the last n parts: "/a/b/c" with n = 1 gives "/a/b". A trailing "/" counts as an empty
// part, so "/a/b/" with n = 1 gives "/a/b".
QString GetBaseNames::get_uppath(const QString& path, int n)
{
    if (n <= 0)
        return path;
#if defined(Q_OS_WIN)
    const QString p = slashes(path);
#else
    const QString& p = path;
#endif
    QStringList parts = p.split(QLatin1Char('/'));
    // Asking for as many levels as there are parts, or more, gives an empty string instead of an
    // error.
    if (n >= parts.size())
        return QString();
    parts.resize(parts.size() - n);
    return parts.join(QLatin1Char('/'));
}
