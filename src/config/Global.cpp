/*
 * Defines the release constants and builds the names that release files, folders and notes have on
 * the server. The platform functions take a key, find its row in one private table and put their
 * text together from that row, so a platform's label, extension and sub-folder are kept in a
 * single place. The naming functions pass their version argument through a shared fallback first.
 * The strings are set up during static initialisation, in the order they stand here.
 */
#include "config/Global.h"

#include "config/AppVersion.h"

#include <QHash>
#include <stdexcept>

const QString About::ORG_NAME = QStringLiteral("Quorlan");
const QString About::ORG_DOMAIN = QStringLiteral(VELMORA_ORG_DOMAIN);
const QString About::COMPANY_NAME = QStringLiteral("Quorlan"); // as in the licence
const QString About::APP_NAME = QStringLiteral("Velmora");
const QString About::APP_NAME_LOWER = QStringLiteral("velmora");
const QString About::DESCRIPTION = QStringLiteral(
    "Velmora is an application that ranks corpus files by their level of prototypicality in the corpus as a whole.");

// Must stay above APP_VERSION_LONG, which is built from it: statics in one source file are
// initialised from top to bottom.
const QString Version::APP_VERSION = QString::fromLatin1(velmora::appVersion);
// Windows file and product versions have four parts: the fourth is the build.
const QString Version::APP_VERSION_LONG = APP_VERSION + QLatin1Char('.') + QString::number(APP_BUILD_WIN);
const QString Version::RELEASE_DATE = QStringLiteral("April 21");
const QString Version::RELEASE_YEAR = QStringLiteral("2026");

const QString Version::VERSION_CHECK_URL =
    QStringLiteral("https://" VELMORA_UPDATE_HOST "/software/velmora/releases/latest_version.json");
const QString Version::VERSION_CHECK_URL_BETA =
    QStringLiteral("https://" VELMORA_UPDATE_HOST "/software/velmora/releases/latest_version_beta.json");

// The same five keys as the table in platform(); a key listed here without a row there would make
// the lookups throw.
const QStringList Version::PLATFORM_KEYS = {QStringLiteral("windows_installer"), QStringLiteral("windows_portable"),
                                            QStringLiteral("macos_intel"), QStringLiteral("macos_silicon"),
                                            QStringLiteral("linux")};

namespace {

// The extension includes its dot; the sub-folder has no slash at either end, so callers add the
// separator themselves.
struct PlatformInfo
{
    QString displayName;
    QString arch;
    QString extension;
    QString subdir;
};

// The reference stays valid for callers because the table is static and const: it is built on the
// first call and not changed afterwards.
const PlatformInfo& platform(const QString& key)
{
    static const QHash<QString, PlatformInfo> table = {
        {QStringLiteral("windows_installer"), {"Windows Installer", "x64", ".exe", "win"}},
        {QStringLiteral("windows_portable"), {"Windows Portable", "x64", ".zip", "win"}},
        {QStringLiteral("macos_intel"), {"macOS (Intel)", "intel", ".dmg", "macos/intel"}},
        {QStringLiteral("macos_silicon"), {"macOS (Apple Silicon)", "apple-silicon", ".dmg", "macos/silicon"}},
        {QStringLiteral("linux"), {"Linux", "x64", ".flatpak", "linux"}},
    };
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        throw std::invalid_argument("Unknown platform: " + key.toStdString());
    return *it;
}

QString versionOrDefault(const QString& version)
{
    return version.isEmpty() ? Version::APP_VERSION : version;
}

} // namespace

QString Version::platformArchLabel(const QString& key)
{
    return platform(key).arch;
}
QString Version::platformExtension(const QString& key)
{
    return platform(key).extension;
}
QString Version::platformSubdir(const QString& key)
{
    return platform(key).subdir;
}

QString Version::get_artifact_filename(const QString& platformKey, const QString& version)
{
    // Looked up first, so an unknown key throws before a name is built, and the last return can
    // take what remains to be linux.
    const PlatformInfo& p = platform(platformKey);
    const QString v = versionOrDefault(version);
    const QString app = About::APP_NAME;
    // With version 1.2.0 this gives Velmora-1.2.0-windows-x64-installer.exe. Passing all values to
    // one arg() call replaces the markers in a single pass, so a percent sign within a value is
    // not expanded again.
    if (platformKey == QLatin1String("windows_installer"))
        return QStringLiteral("%1-%2-windows-%3-installer%4").arg(app, v, p.arch, p.extension);
    if (platformKey == QLatin1String("windows_portable"))
        return QStringLiteral("%1-%2-windows-%3-portable%4").arg(app, v, p.arch, p.extension);
    if (platformKey.startsWith(QLatin1String("macos_")))
        return QStringLiteral("%1-%2-macos-%3%4").arg(app, v, p.arch, p.extension);
    return QStringLiteral("%1-%2-linux-%3%4").arg(app, v, p.arch, p.extension);
}

QString Version::get_artifact_relative_path(const QString& platformKey, const QString& version)
{
    // For macos_intel and 1.2.0: macos/intel/Velmora-1.2.0-macos-intel.dmg.
    return platform(platformKey).subdir + QLatin1Char('/') + get_artifact_filename(platformKey, version);
}

QString Version::get_release_folder_name(const QString& version)
{
    // Blanks are trimmed after the fallback is chosen, so a version of blanks alone is not
    // replaced by APP_VERSION.
    const QString v = versionOrDefault(version).trimmed();
    const QString lower = v.toLower();
    const qsizetype beta = lower.indexOf(QLatin1String("-beta"));
    if (beta >= 0) {
        // Only the part before the suffix loses its dots: 1.2.0-Beta.3 becomes Velmora120-beta.3,
        // in lower case throughout after the name.
        QString head = lower.left(beta);
        head.remove(QLatin1Char('.'));
        return About::APP_NAME + head + QStringLiteral("-beta") + lower.mid(beta + 5);
    }
    // Taken from v and not from the lowered copy, so other suffixes keep their case: 1.2.0 becomes
    // Velmora120.
    QString plain = v;
    plain.remove(QLatin1Char('.'));
    return About::APP_NAME + plain;
}

QString Version::get_release_notes_filename(const QString& version)
{
    return QStringLiteral("release_notes_%1.html").arg(versionOrDefault(version));
}

QString Version::get_platform_display_name(const QString& platformKey)
{
    return platform(platformKey).displayName;
}
