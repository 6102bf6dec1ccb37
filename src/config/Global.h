#pragma once

#include <QString>
#include <QStringList>

// Identity of the release. Holders of class-level constants; never instantiated.
class About
{
public:
    About() = delete;
    static const QString ORG_NAME;
    static const QString ORG_DOMAIN;   // a build setting
    static const QString COMPANY_NAME; // shown in the About box's copyright line
    static const QString APP_NAME;
    static const QString APP_NAME_LOWER;
    static const QString DESCRIPTION;
};

class Version
{
public:
    Version() = delete;
    static const QString APP_VERSION;
    static const QString APP_VERSION_LONG;
    static constexpr int APP_BUILD_WIN = 1;
    static constexpr int APP_BUILD_MAC_INTEL = 1;
    static constexpr int APP_BUILD_MAC_SILICON = 1;
    static constexpr int APP_BUILD_LINUX = 1;
    static const QString RELEASE_DATE;
    static const QString RELEASE_YEAR;

    // Version manifests, on the organisation's web host (a build setting).
    static const QString VERSION_CHECK_URL;
    static const QString VERSION_CHECK_URL_BETA;

    // The five distributions: key -> display name, architecture label,
    // file extension and server sub-folder of their release files.
    static const QStringList PLATFORM_KEYS;
    static QString platformArchLabel(const QString& key);
    static QString platformExtension(const QString& key);
    static QString platformSubdir(const QString& key);

    // Release-file naming on the server; an empty version means APP_VERSION.
    // The platform functions throw std::invalid_argument for an unknown key.
    static QString get_artifact_filename(const QString& platformKey, const QString& version = QString());
    static QString get_artifact_relative_path(const QString& platformKey, const QString& version = QString());
    static QString get_release_folder_name(const QString& version = QString());
    static QString get_release_notes_filename(const QString& version = QString());
    static QString get_platform_display_name(const QString& platformKey);
};

// Update settings for this session; nothing stores them.
class Updates
{
public:
    Updates() = delete;
    static inline bool checkOnStartup = true;
    static inline QString lastCheckDate;
    static inline QString skippedVersion;
};
