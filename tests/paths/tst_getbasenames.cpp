/*
 * The tests check the folders GetBaseNames reports by steering what it depends on: environment
 * variables, and a system name and program folder given to the constructor, so Windows, macOS and
 * Linux rules run on one host. The slots share the process environment and a temporary home
 * folder. HOME is pointed at that folder before each slot or data row, and a slot sets its other
 * variables before it asks for a path. Slots that write use subfolders of their own, so files left
 * by one do not mislead another. VELMORA_PACKAGED selects at compile time which layout and
 * writable-path expectations are built.
 */
#include "paths/GetBaseNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Replaces an existing file, as WriteOnly truncates. A failed QVERIFY in a helper normally returns
// from the helper alone, so the slot is marked as failed but goes on. The file is closed on
// return, so the caller can at once read it or change its time.
void writeFile(const QString& path, const QByteArray& contents)
{
    // QFile::open creates no folders, so the parent has to be there first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

QByteArray readFile(const QString& path)
{
    // The marker keeps a file that cannot be opened apart from an empty one, which reads as an
    // empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Has to follow the last write to the file, since a later write would move the time again. The
// callers are compiled only with VELMORA_PACKAGED, hence maybe_unused.
[[maybe_unused]] void setMtime(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // setFileTime works only on an open file. ReadWrite keeps the contents, where WriteOnly alone
    // would empty the file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Owner, group and other bits only: the "User" flags depend on who runs the test.
[[maybe_unused]] int modeOf(const QString& path)
{
    // Qt keeps one hex digit each for owner, user, group and other; the mask clears the second.
    // Owner read and write with group read gives 0x4000 + 0x2000 + 0x0040 = 0x6040.
    return int(QFileInfo(path).permissions()) & 0x7077;
}

// Sets or removes a variable; a null value removes it.
void setEnv(const char* name, const QString& value)
{
    // The test is for null, not for empty, so a variable holding blank text stays distinct from
    // one that is absent.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

// Lies years back, so a copy stamped with the current time cannot match, and has no fraction of a
// second that a file system might drop.
[[maybe_unused]] const QDateTime kOldTime(QDate(2020, 3, 4), QTime(5, 6, 7));

} // namespace

class TestGetBaseNames : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and deletes its whole tree when destroyed, so the slots
    // need not clean up.
    QTemporaryDir home;
    // The environment as found at the start. qgetenv gives a null array for an unset variable, and
    // that difference is needed when the values are put back.
    QByteArray savedHome, savedXdg, savedLocal;

private slots:
    // Runs once, ahead of the first init(). Saving the variables in init() instead would record
    // the temporary home from the second call on.
    void initTestCase()
    {
        QVERIFY(home.isValid());
        savedHome = qgetenv("HOME");
        savedXdg = qgetenv("XDG_DATA_HOME");
        savedLocal = qgetenv("LOCALAPPDATA");
    }
    // Qt Test calls this before every slot and again before every data row, so a variable set by
    // one row cannot leak into the next.
    void init()
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("LOCALAPPDATA");
    }
    void cleanupTestCase()
    {
        qputenv("HOME", savedHome);
        // The null state is passed on as a null QString, which setEnv turns into a removal: a
        // variable absent at the start is absent again.
        setEnv("XDG_DATA_HOME", savedXdg.isNull() ? QString() : QString::fromUtf8(savedXdg));
        setEnv("LOCALAPPDATA", savedLocal.isNull() ? QString() : QString::fromUtf8(savedLocal));
    }

    // The per-user data folder by system and environment; "~" is the temporary home.
    void userDataFolder_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expected");
        // A null string, so the variable is removed. The blank entries in the rows below are set
        // as they stand, spaces included.
        const QString none;
        // White space alone counts as no value, so the path falls back to the folder below the
        // home.
        QTest::newRow("windows, blank LOCALAPPDATA") << "Windows" << none << " \t "
                                                     << "~/AppData/Local/Quorlan/Velmora";
        // The value is trimmed and its backslashes turned round: " D:\Data " becomes "D:/Data",
        // and the two folder names follow.
        QTest::newRow("windows, padded LOCALAPPDATA") << "Windows" << none << " D:\\Data "
                                                      << "D:/Data/Quorlan/Velmora";
        QTest::newRow("windows, no LOCALAPPDATA") << "Windows"
                                                  << "/xdg" << none << "~/AppData/Local/Quorlan/Velmora";
        // Both variables hold usable values here, so a rule that looked at either would give a
        // different path.
        QTest::newRow("macos ignores both variables") << "Darwin"
                                                      << "/xdg"
                                                      << "C:\\L"
                                                      << "~/Library/Application Support/quorlan.velmora";
        QTest::newRow("linux, no XDG_DATA_HOME") << "Linux" << none << "C:\\L"
                                                 << "~/.local/share/quorlan.velmora";
        QTest::newRow("linux, blank XDG_DATA_HOME") << "Linux"
                                                    << "   " << none << "~/.local/share/quorlan.velmora";
        // Trimming also takes the line break at the end: "  /data/x \n" becomes "/data/x".
        QTest::newRow("linux, padded XDG_DATA_HOME") << "Linux"
                                                     << "  /data/x \n"
                                                     << none << "/data/x/quorlan.velmora";
        // A relative value stays relative; it is not resolved against the current folder.
        QTest::newRow("linux, relative XDG_DATA_HOME") << "Linux"
                                                       << "rel/dir" << none << "rel/dir/quorlan.velmora";
        // A system name without a rule of its own gets the XDG rule, not an error.
        QTest::newRow("other systems follow linux") << "FreeBSD"
                                                    << "/data/y" << none << "/data/y/quorlan.velmora";
    }
    void userDataFolder()
    {
        QFETCH(QString, system);
        QFETCH(QString, xdg);
        QFETCH(QString, local);
        QFETCH(QString, expected);
        // A null column removes the variable. Both have to be in place before user_data_path() is
        // called, since that call reads them.
        setEnv("XDG_DATA_HOME", xdg);
        setEnv("LOCALAPPDATA", local);
        expected.replace(QLatin1Char('~'), home.path());
        const GetBaseNames names(QStringLiteral("to_include"), system, QStringLiteral("/opt/app/bin"));
        QCOMPARE(names.user_data_path(), expected);
        // Resource paths must come back with forward slashes under every system name, Windows
        // included.
        QCOMPARE(names.get_resource_path().contains(QLatin1Char('\\')), false);
    }

    // The environment is read at every request, not at construction.
    void environmentReadPerRequest()
    {
        const GetBaseNames names(QStringLiteral("to_include"), QStringLiteral("Linux"));
        QCOMPARE(names.user_data_path(), home.path() + "/.local/share/quorlan.velmora");
        qputenv("XDG_DATA_HOME", "/later");
        // The same const object answers both times, so a path remembered from construction or from
        // the first call would fail here.
        QCOMPARE(names.user_data_path(), QStringLiteral("/later/quorlan.velmora"));
    }

#if defined(Q_OS_UNIX)
    // Without HOME (or with it empty) the home folder comes from the user
    // database, never from "/".
    void homeFromUserDatabase_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QByteArray>("homeValue"); // null: unset
        QTest::addColumn<QString>("tail");
        // A null array leaves HOME unset, while QByteArray("") is not null and sets it to an empty
        // value; both must lead to the same folder.
        QTest::newRow("linux, HOME unset") << "Linux" << QByteArray() << "/.local/share/quorlan.velmora";
        QTest::newRow("linux, HOME empty") << "Linux" << QByteArray("") << "/.local/share/quorlan.velmora";
        QTest::newRow("macos, HOME unset")
            << "Darwin" << QByteArray() << "/Library/Application Support/quorlan.velmora";
        QTest::newRow("windows rule, HOME unset") << "Windows" << QByteArray() << "/AppData/Local/Quorlan/Velmora";
    }
    void homeFromUserDatabase()
    {
        QFETCH(QString, system);
        QFETCH(QByteArray, homeValue);
        QFETCH(QString, tail);
        // The result points to storage that a later getpwuid call may reuse, so the folder is
        // copied into dbHome before names is asked for a path.
        const passwd* pw = getpwuid(getuid());
        if (!pw || !pw->pw_dir || !*pw->pw_dir)
            QSKIP("this user has no home folder in the user database");
        // cleanPath drops a trailing slash, so that adding the tail, which starts with one, gives
        // a single slash: "/home/u/" becomes "/home/u".
        const QString dbHome = QDir::cleanPath(QFile::decodeName(pw->pw_dir));
        if (homeValue.isNull())
            qunsetenv("HOME");
        else
            qputenv("HOME", homeValue);
        const GetBaseNames names(QStringLiteral("to_include"), system, QStringLiteral("/opt/app/bin"));
        // A home of "/" is the one path cleanPath leaves with a slash at its end. It is emptied
        // here, so the expected path starts "/.local", not "//.local".
        QCOMPARE(names.user_data_path(), QString(dbHome == QLatin1String("/") ? QString() : dbHome) + tail);

        // XDG_DATA_HOME alone is enough on Linux.
        qputenv("XDG_DATA_HOME", "/xdg");
        if (system == QLatin1String("Linux"))
            QCOMPARE(names.user_data_path(), QStringLiteral("/xdg/quorlan.velmora"));
    }

    // A user without HOME and without an entry in the user database has no
    // home folder: a failure, not "/". Checked in a child process that takes
    // on such a user id, which needs root.
    void noHomeFolderAnywhereFails()
    {
        if (geteuid() != 0)
            QSKIP("needs root to take on a user id without an entry in the user database");
        // Counts up from an arbitrary start until an id has no entry, as the first one may be
        // taken on this machine.
        uid_t uid = 54321;
        while (getpwuid(uid))
            ++uid;
        // Giving up root cannot be undone, so a child does it and the test process keeps its
        // rights. The child's changes to the environment stay in the child too.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The group goes first: once setuid has dropped root, setgid to a foreign group would
            // be refused. Exit code 3 tells this failure from a wrong result.
            if (setgid(uid) != 0 || setuid(uid) != 0)
                _exit(3);
            qunsetenv("HOME");
            qunsetenv("XDG_DATA_HOME");
            try {
                GetBaseNames(QStringLiteral("to_include"), QStringLiteral("Linux"), QStringLiteral("/opt/app/bin"))
                    .user_data_path();
                // _exit skips exit handlers and does not flush output buffers inherited from the
                // parent, which could otherwise appear twice in the test log.
                _exit(1);
            } catch (const std::runtime_error&) {
                _exit(0);
            }
            _exit(2);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // The exit code has a meaning only after a normal exit. A child ended by a signal, such as
        // the abort after an exception of another type, fails here.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // 1: a path came back
    }
#endif

    void applicationSupportPathCreatesFolder()
    {
        qputenv("XDG_DATA_HOME", (home.path() + "/xdg").toUtf8());
        const GetBaseNames names;
        const QString base = home.path() + "/xdg/quorlan.velmora";
        // Without this check, a folder left by another slot would let the isDir() checks below
        // pass although nothing was created.
        QVERIFY(!QFileInfo::exists(base));

        // Only the folders leading to the file are made; the file itself is left to the caller.
        QCOMPARE(names.get_application_support_path(QStringLiteral("logs/logger_stats.txt")),
                 base + "/logs/logger_stats.txt");
        QVERIFY(QFileInfo(base + "/logs").isDir());
        QVERIFY(!QFileInfo::exists(base + "/logs/logger_stats.txt"));

        // Without an argument the base folder itself is returned.
        QCOMPARE(names.get_application_support_path(), base);
        QVERIFY(QFileInfo(base).isDir());
        // An existing folder is no failure.
        QCOMPARE(names.get_application_support_path(QStringLiteral("logs/x.txt")), base + "/logs/x.txt");
    }

    void folderThatCannotBeCreatedThrows()
    {
        // A plain file stands where a parent folder is needed, so creating anything below it
        // fails, even for root.
        writeFile(home.path() + "/blocker", "a file, not a folder");
        qputenv("XDG_DATA_HOME", (home.path() + "/blocker").toUtf8());
        const GetBaseNames names;
        try {
            names.get_application_support_path(QStringLiteral("logger_stats.txt"));
            QFAIL("expected a failure");
        } catch (const std::runtime_error& e) {
            // The message has to name the folder that could not be made; the second argument
            // prints the whole message if it does not.
            QVERIFY2(QString::fromUtf8(e.what()).contains(home.path() + "/blocker/quorlan.velmora"), e.what());
        }
#ifdef VELMORA_PACKAGED
        // In a packaged build writable paths lie in the same user folder, so they meet the same
        // obstacle.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, names.get_writable_path(QStringLiteral("cache")));
#endif
    }

    void uppath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // Three steps up: MacOS, Contents and Velmora.app are dropped, which leaves the folder
        // holding the bundle.
        QTest::newRow("bundle") << "/Applications/Velmora.app/Contents/MacOS" << 3 << "/Applications";
        QTest::newRow("one") << "/a/b/c" << 1 << "/a/b";
        QTest::newRow("zero") << "/a/b/c" << 0 << "/a/b/c";
        QTest::newRow("relative") << "a/b/c" << 2 << "a";
        // Going past the top is no error: "a/b" becomes "a", then empty, and stays empty for the
        // steps left over.
        QTest::newRow("too many") << "a/b" << 5 << "";
    }
    void uppath()
    {
        QFETCH(QString, path);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(GetBaseNames::get_uppath(path, n), expected);
    }

    void resourcePathNeverCreates()
    {
        GetBaseNames names;
        // The member is read at each call, so a test can redirect it after construction.
        names.resource_base_path = home.path() + "/res";
        QCOMPARE(names.get_resource_path(), home.path() + "/res");
        QCOMPARE(names.get_resource_path(QStringLiteral("help/help.md")), home.path() + "/res/help/help.md");
        QCOMPARE(names.get_resource_path(QStringLiteral("no/such/dir")), home.path() + "/res/no/such/dir");
        // Checked after all three calls, so it covers the plain base, a file name and a folder
        // name.
        QVERIFY(!QFileInfo::exists(home.path() + "/res"));
    }

    void fileOrFolderByName_data()
    {
        // The name alone decides, since nothing exists yet. A file needs a dot with text on both
        // sides: ".config" has none before it and "notes." none after it, so both are folders.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("log") << "logger_stats.txt" << true;
        QTest::newRow("backup.old") << "backup.old" << true;
        QTest::newRow(".config") << ".config" << false;
        QTest::newRow("trailing dot") << "notes." << false;
        QTest::newRow("cache") << "cache" << false;
    }
    // A folder name is created as a folder; a file name gets only its parent.
    void fileOrFolderByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFile);
        qputenv("XDG_DATA_HOME", (home.path() + "/kind").toUtf8());
        GetBaseNames names;
        names.resource_base_path = home.path() + "/kind-res";
        // The extra level shows that a missing parent is made for files and folders alike.
        const QString rel = "sub/" + name;
        const QString got = names.get_writable_path(rel);
        QFileInfo info(got);
        QVERIFY(info.dir().exists());
        // Both checks are needed: isDir() alone would also be false if an empty file had been
        // created, and a file must not exist at all.
        QCOMPARE(info.isDir(), !isFile);
        QCOMPARE(info.exists(), !isFile);
    }

    void layoutOfThisBuild()
    {
        const GetBaseNames names;
        QVERIFY(!names.exe_path.isEmpty());
        // applicationDirPath() needs a QCoreApplication, which the main function generated at the
        // end provides.
        QCOMPARE(names.exe_path, QCoreApplication::applicationDirPath());
#ifdef VELMORA_PACKAGED
        QVERIFY(GetBaseNames::is_packaged());
        // The macro must be a string literal, because the next check joins it to "/app_resources"
        // by placing the two side by side.
        QCOMPARE(names.source_path, QStringLiteral(VELMORA_EXPECTED_DATADIR));
        QCOMPARE(names.resource_base_path, QStringLiteral(VELMORA_EXPECTED_DATADIR "/app_resources"));
        QCOMPARE(names.application_base_path, names.exe_path);
        QCOMPARE(names.get_application_path(QStringLiteral("x")), names.exe_path + "/x");
#else
        QVERIFY(!GetBaseNames::is_packaged());
        QCOMPARE(names.source_path, QStringLiteral(VELMORA_SOURCE_ROOT));
        QCOMPARE(names.resource_base_path, QStringLiteral(VELMORA_SOURCE_ROOT "/to_include"));
        // Looks for a real source file, so a wrong root is noticed even if the strings agree.
        QVERIFY(QFileInfo(names.source_path + "/src/paths/GetBaseNames.cpp").isFile());
        QCOMPARE(names.application_base_path, names.source_path);
        // In a development run the first constructor argument names the resource folder below the
        // source root.
        const GetBaseNames other(QStringLiteral("assets"));
        QCOMPARE(other.resource_base_path, QStringLiteral(VELMORA_SOURCE_ROOT "/assets"));
#endif
    }

    void layoutByPlatform_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("resources");
        QTest::addColumn<QString>("appBase");
#ifdef VELMORA_PACKAGED
        // Resources lie beside MacOS, in Contents/Resources, while the application base is the
        // folder three levels up that holds the bundle.
        QTest::newRow("macos bundle") << "Darwin"
                                      << "/Applications/Velmora.app/Contents/MacOS"
                                      << "/Applications/Velmora.app/Contents/Resources/app_resources"
                                      << "/Applications";
        QTest::newRow("windows") << "Windows"
                                 << "C:\\Program Files\\Velmora"
                                 << "C:/Program Files/Velmora/app_resources"
                                 << "C:/Program Files/Velmora";
        // The resources come from the data folder fixed at build time and do not follow the
        // program's folder, unlike on Windows and macOS.
        QTest::newRow("linux") << "Linux"
                               << "/usr/bin" << VELMORA_EXPECTED_DATADIR "/app_resources"
                               << "/usr/bin";
        // An unknown system still gets resources, but its application base is empty.
        QTest::newRow("other") << "FreeBSD"
                               << "/usr/local/bin" << VELMORA_EXPECTED_DATADIR "/app_resources"
                               << "";
#else
        // In development the resources depend neither on the system nor on the program's folder,
        // so the rows share one value.
        const QString res = QStringLiteral(VELMORA_SOURCE_ROOT "/to_include");
        QTest::newRow("macos") << "Darwin"
                               << "/Applications/Velmora.app/Contents/MacOS" << res << VELMORA_SOURCE_ROOT;
        QTest::newRow("windows") << "Windows"
                                 << "C:/dev/build" << res << VELMORA_SOURCE_ROOT;
        QTest::newRow("other") << "FreeBSD"
                               << "/usr/local/bin" << res << "";
#endif
    }
    void layoutByPlatform()
    {
        QFETCH(QString, system);
        QFETCH(QString, exe);
        QFETCH(QString, resources);
        QFETCH(QString, appBase);
        const GetBaseNames names(QStringLiteral("to_include"), system, exe);
        QCOMPARE(names.resource_base_path, resources);
        QCOMPARE(names.application_base_path, appBase);
    }

#ifdef VELMORA_PACKAGED
    // A log present in the user's folder is returned untouched; a missing one is
    // seeded from the resource folder with its time and permissions, or left absent.
    void writableFileCopiedOnlyWhenMissing()
    {
        const QString xdg = home.path() + "/files";
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
        GetBaseNames names;
        names.resource_base_path = home.path() + "/files-res";
        const QString user = xdg + "/quorlan.velmora";

        writeFile(names.resource_base_path + "/logger_stats.txt", "from resources\n");
        // Done after writing, which would set the current time.
        setMtime(names.resource_base_path + "/logger_stats.txt", kOldTime);
        QFile::setPermissions(names.resource_base_path + "/logger_stats.txt",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

        QCOMPARE(names.get_writable_path(QStringLiteral("logger_stats.txt")), user + "/logger_stats.txt");
        QCOMPARE(readFile(user + "/logger_stats.txt"), QByteArray("from resources\n"));
        QCOMPARE(QFileInfo(user + "/logger_stats.txt").lastModified(), kOldTime);
        QCOMPARE(modeOf(user + "/logger_stats.txt"),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

        // The text differs from the resource, so a second copy over the user's file would show.
        writeFile(user + "/logger_stats.txt", "user data\n");
        names.get_writable_path(QStringLiteral("logger_stats.txt"));
        QCOMPARE(readFile(user + "/logger_stats.txt"), QByteArray("user data\n"));

        // No resource copy: the parent is made, the file is not.
        QCOMPARE(names.get_writable_path(QStringLiteral("deep/logger_keywords.txt")),
                 user + "/deep/logger_keywords.txt");
        QVERIFY(QFileInfo(user + "/deep").isDir());
        QVERIFY(!QFileInfo::exists(user + "/deep/logger_keywords.txt"));
    }

    // The cache folder is refreshed from the resource folder on every request.
    void writableFolderRefreshedEveryTime()
    {
        const QString xdg = home.path() + "/tree";
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
        GetBaseNames names;
        names.resource_base_path = home.path() + "/tree-res";
        const QString res = names.resource_base_path + "/cache";
        const QString user = xdg + "/quorlan.velmora/cache";

        // The seed and the user's file share a name but not their contents, which shows who wins.
        // own.txt exists only on the user's side and must survive.
        writeFile(res + "/update_cache.json", "{\"seed\":1}");
        writeFile(res + "/nested/deeper/note.txt", "note");
        setMtime(res + "/nested/deeper/note.txt", kOldTime);
        // A read-only seed must not block the next refresh.
        QFile::setPermissions(res + "/update_cache.json", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        writeFile(user + "/update_cache.json", "{\"user\":1}");
        writeFile(user + "/own.txt", "kept");

        // One request replaces the file of the same name, adds the nested folders and leaves extra
        // files alone, carrying over time and permissions.
        QCOMPARE(names.get_writable_path(QStringLiteral("cache")), user);
        QCOMPARE(readFile(user + "/update_cache.json"), QByteArray("{\"seed\":1}"));
        QCOMPARE(modeOf(user + "/update_cache.json"), int(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QCOMPARE(readFile(user + "/nested/deeper/note.txt"), QByteArray("note"));
        QCOMPARE(QFileInfo(user + "/nested/deeper/note.txt").lastModified(), kOldTime);
        QCOMPARE(readFile(user + "/own.txt"), QByteArray("kept"));

        // The refresh gave the copy the seed's read-only mode, and writeFile needs the owner's
        // write bit to open it.
        QFile::setPermissions(user + "/update_cache.json", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(user + "/update_cache.json", "{\"user\":2}");
        names.get_writable_path(QStringLiteral("cache"));
        QCOMPARE(readFile(user + "/update_cache.json"), QByteArray("{\"seed\":1}"));
        QCOMPARE(readFile(user + "/own.txt"), QByteArray("kept"));
    }

    // The installed help pages are where the installed application looks for them.
    void installedHelpPages()
    {
        // Serves as a switch only: any non-empty value runs the check, and the pages are looked up
        // through GetBaseNames.
        const QByteArray root = qgetenv("VELMORA_CHECK_INSTALLED_RESOURCES");
        if (root.isEmpty())
            QSKIP("only run against an installed tree");
        const GetBaseNames names;
        for (const char* page : {"help/help.md", "help/license.md", "help/version_history.md"})
            QVERIFY2(QFileInfo(names.get_resource_path(QString::fromLatin1(page))).isFile(), page);
    }
#else
    // Development run: the target is the resource copy itself, so only folders are made.
    void developmentWritablePaths()
    {
        // Points the user's folder at a name that nothing else uses, so the last check can show
        // that it was never touched.
        qputenv("XDG_DATA_HOME", (home.path() + "/never").toUtf8());
        GetBaseNames names;
        names.resource_base_path = home.path() + "/dev-res";
        writeFile(names.resource_base_path + "/logger_stats.txt", "old log\n");

        QCOMPARE(names.get_writable_path(QStringLiteral("logger_stats.txt")),
                 names.resource_base_path + "/logger_stats.txt");
        QCOMPARE(readFile(names.resource_base_path + "/logger_stats.txt"), QByteArray("old log\n"));
        // The same call makes a missing folder but, below, only names a missing file.
        QCOMPARE(names.get_writable_path(QStringLiteral("cache")), names.resource_base_path + "/cache");
        QVERIFY(QFileInfo(names.resource_base_path + "/cache").isDir());
        QCOMPARE(names.get_writable_path(QStringLiteral("logger_keywords.txt")),
                 names.resource_base_path + "/logger_keywords.txt");
        QVERIFY(!QFileInfo::exists(names.resource_base_path + "/logger_keywords.txt"));
        QVERIFY(!QFileInfo::exists(home.path() + "/never"));
    }
#endif
};

// Creates a QCoreApplication without a GUI, so no display is needed. The .moc include is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestGetBaseNames)
#include "tst_getbasenames.moc"
