/*
 * Checks the strings the Version functions build for a release: artifact file names and paths,
 * folder and notes names, display names and the per-platform pieces behind them. Each slot ending
 * in _data fills a table, and Qt Test then runs the slot of the same name without that ending once
 * per row, which fetches its columns by name. An empty version column asks for the application's
 * own version, so those rows spell out 1.4.0 and must change when the project version does. The
 * slots share no state.
 */
#include "config/Global.h"

#include <QTest>
#include <stdexcept>

class TestVersionNaming : public QObject
{
    Q_OBJECT

private slots:
    void releaseVersion();
    void artifactFilename_data();
    void artifactFilename();
    void relativePath_data();
    void relativePath();
    void releaseFolderName_data();
    void releaseFolderName();
    void releaseNotesFilename_data();
    void releaseNotesFilename();
    void displayName_data();
    void displayName();
    void unknownPlatform();
    void platformTable_data();
    void platformTable();
};

// Both come from the build's project version; the four-part form ends in the Windows build.
void TestVersionNaming::releaseVersion()
{
    // A failed QCOMPARE leaves the slot at once, so the long form is compared only when the short
    // one matches.
    QCOMPARE(Version::APP_VERSION, QStringLiteral("1.4.0"));
    QCOMPARE(Version::APP_VERSION_LONG, QStringLiteral("1.4.0.1"));
}

void TestVersionNaming::artifactFilename_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    // Qt Test stores plain literals as QString, which is why the columns are declared with that
    // type; QFETCH needs the same type and column name.
    QTest::newRow("installer") << "windows_installer"
                               << ""
                               << "Velmora-1.4.0-windows-x64-installer.exe";
    QTest::newRow("portable") << "windows_portable"
                              << ""
                              << "Velmora-1.4.0-windows-x64-portable.zip";
    QTest::newRow("intel") << "macos_intel"
                           << ""
                           << "Velmora-1.4.0-macos-intel.dmg";
    // The key says silicon, but the file name carries the longer label apple-silicon.
    QTest::newRow("silicon") << "macos_silicon"
                             << ""
                             << "Velmora-1.4.0-macos-apple-silicon.dmg";
    QTest::newRow("linux") << "linux"
                           << ""
                           << "Velmora-1.4.0-linux-x64.flatpak";
    // A given version goes in unchanged: its dots, dash and suffix all stay.
    QTest::newRow("given version") << "linux"
                                   << "1.5.0-beta1"
                                   << "Velmora-1.5.0-beta1-linux-x64.flatpak";
}

void TestVersionNaming::artifactFilename()
{
    QFETCH(QString, key);
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(Version::get_artifact_filename(key, version), name);
    // Leaving the version out must give the same as passing an empty one. Rows with a version are
    // skipped, since the short call would answer with 1.4.0 instead of, say, 1.5.0-beta1.
    if (version.isEmpty())
        QCOMPARE(Version::get_artifact_filename(key), name);
}

void TestVersionNaming::relativePath_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("path");
    // The path is the platform's subdirectory, a slash and the artifact file name: macos/silicon,
    // then Velmora-1.4.0-macos-apple-silicon.dmg.
    QTest::newRow("silicon") << "macos_silicon"
                             << ""
                             << "macos/silicon/Velmora-1.4.0-macos-apple-silicon.dmg";
    // A two-part version is not padded to three parts.
    QTest::newRow("intel") << "macos_intel"
                           << "2.0"
                           << "macos/intel/Velmora-2.0-macos-intel.dmg";
    QTest::newRow("installer") << "windows_installer"
                               << ""
                               << "win/Velmora-1.4.0-windows-x64-installer.exe";
    // Both Windows artifacts share one directory, so only their file names keep them apart.
    QTest::newRow("portable") << "windows_portable"
                              << ""
                              << "win/Velmora-1.4.0-windows-x64-portable.zip";
    QTest::newRow("linux") << "linux"
                           << ""
                           << "linux/Velmora-1.4.0-linux-x64.flatpak";
}

void TestVersionNaming::relativePath()
{
    QFETCH(QString, key);
    QFETCH(QString, version);
    QFETCH(QString, path);
    QCOMPARE(Version::get_artifact_relative_path(key, version), path);
}

void TestVersionNaming::releaseFolderName_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("folder");
    // The dots are dropped, so 1.4.0 becomes 140 after the prefix.
    QTest::newRow("default") << ""
                             << "Velmora140";
    QTest::newRow("plain") << "1.4.0"
                           << "Velmora140";
    // The part before -beta loses its dots and the rest is lower-cased: 1.5.0 gives 150, -Beta2
    // gives -beta2. The capital B shows that the suffix is found regardless of case.
    QTest::newRow("beta, capital") << "1.5.0-Beta2"
                                   << "Velmora150-beta2";
    QTest::newRow("beta, blanks around") << "  1.5.0-beta \t"
                                         << "Velmora150-beta";
    QTest::newRow("beta suffix lower-cased") << "1.5.0-BETA-RC"
                                             << "Velmora150-beta-rc";
    // The second -beta stays in the suffix.
    QTest::newRow("first -beta splits") << "2.0-beta1-beta2"
                                        << "Velmora20-beta1-beta2";
    // Without a -beta suffix only the dots go; RC keeps its capitals.
    QTest::newRow("other letters keep case") << "1.5.0RC1"
                                             << "Velmora150RC1";
    QTest::newRow("beta without dash") << "1.5.0beta1"
                                       << "Velmora150beta1";
    // Blanks do not count as an empty version: no default steps in, and trimming leaves the bare
    // prefix.
    QTest::newRow("blanks only") << "   "
                                 << "Velmora";
}

void TestVersionNaming::releaseFolderName()
{
    QFETCH(QString, version);
    QFETCH(QString, folder);
    QCOMPARE(Version::get_release_folder_name(version), folder);
}

void TestVersionNaming::releaseNotesFilename_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("default") << ""
                             << "release_notes_1.4.0.html";
    // Unlike the folder name, the notes file keeps the version's dots and capitals.
    QTest::newRow("given") << "1.5.0-Beta2"
                           << "release_notes_1.5.0-Beta2.html";
}

void TestVersionNaming::releaseNotesFilename()
{
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(Version::get_release_notes_filename(version), name);
}

void TestVersionNaming::displayName_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("installer") << "windows_installer"
                               << "Windows Installer";
    QTest::newRow("portable") << "windows_portable"
                              << "Windows Portable";
    QTest::newRow("intel") << "macos_intel"
                           << "macOS (Intel)";
    QTest::newRow("silicon") << "macos_silicon"
                             << "macOS (Apple Silicon)";
    QTest::newRow("linux") << "linux"
                           << "Linux";
}

void TestVersionNaming::displayName()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(Version::get_platform_display_name(key), name);
}

void TestVersionNaming::unknownPlatform()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Version::get_artifact_filename(QStringLiteral("amiga")));
    // Keys are matched by exact case: "linux" is known, "Linux" is not.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Version::get_artifact_relative_path(QStringLiteral("Linux")));
    // An empty key has no default, unlike an empty version, and throws as well.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Version::get_platform_display_name(QString()));
}

void TestVersionNaming::platformTable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("subdir");
    // These are the pieces the full names are made of: x64, .exe and win appear in
    // win/Velmora-1.4.0-windows-x64-installer.exe. The extension includes its dot, and the
    // subdirectory has no slash at its end.
    QTest::newRow("installer") << "windows_installer"
                               << "x64"
                               << ".exe"
                               << "win";
    QTest::newRow("portable") << "windows_portable"
                              << "x64"
                              << ".zip"
                              << "win";
    QTest::newRow("intel") << "macos_intel"
                           << "intel"
                           << ".dmg"
                           << "macos/intel";
    QTest::newRow("silicon") << "macos_silicon"
                             << "apple-silicon"
                             << ".dmg"
                             << "macos/silicon";
    QTest::newRow("linux") << "linux"
                           << "x64"
                           << ".flatpak"
                           << "linux";
}

void TestVersionNaming::platformTable()
{
    QFETCH(QString, key);
    QFETCH(QString, arch);
    QFETCH(QString, ext);
    QFETCH(QString, subdir);
    QCOMPARE(Version::platformArchLabel(key), arch);
    QCOMPARE(Version::platformExtension(key), ext);
    QCOMPARE(Version::platformSubdir(key), subdir);
    // This looks from row to list only, so a key added to PLATFORM_KEYS needs its own row in the
    // tables above.
    QVERIFY(Version::PLATFORM_KEYS.contains(key));
}

// The generated main creates no application object, which string checks do not need. The moc
// output is included below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestVersionNaming)
#include "tst_version_naming.moc"
