// Project files: a round trip with relative and absolute paths, a project
// that moves with its corpus, missing files, and files that are refused.

#include "project/ProjectFile.h"
#include "support/JsonSchema.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>

using namespace velmora;

namespace {

// Makes a small real file, parents included, and returns its path in the form the job's lists
// take, so it can be used inside their initialisers.
std::string touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("text");
    return path.toStdString();
}

// Target and keyword files lie below the project's folder and the reference file outside it, so
// both relative and absolute storage occur. The project holds only paths: the two folders must
// outlive its use wherever the files are expected to exist.
Project sample(const QTemporaryDir& inside, const QTemporaryDir& outside)
{
    Project p;
    AnalysisJob& job = p.job;
    // refused_data() searches the saved text for several of these values, such as the cut-off -1,
    // the norm 10000 and the size 250. Changing one here means changing it there too.
    job.tabIndex = 1;
    job.tarFilenames = {touch(inside.filePath("corpus/tar/a.txt")), touch(inside.filePath("corpus/tar/b.txt"))};
    job.refFilenames = {touch(outside.filePath("ref/r.txt"))};
    job.keywordFilenames = {touch(inside.filePath("kw.txt"))};
    job.useTarCorpusList = true;
    job.useRefCorpusList = false;
    job.keyness_measure = keynessLabels[1];
    job.threshold = thresholdLabels[4];
    // Has to be the entry saved as "Log Ratio", the text that refused_data() replaces with an
    // unknown label.
    job.effect_measure = effectLabels[8];
    job.cutoff = -1;
    job.normValue = 10000;
    job.ignoreCase = false;
    // Contains a backslash, which JSON has to escape, so the round trip also tests the escaping.
    job.tokenDef = "(\\p{L}+)'s";
    job.useTarFilesSep = true;
    job.sort_section = "keyness";
    job.reverse_order = false;
    // Not part of the job, so compareJobs() does not cover it and roundTrip() checks it
    // separately.
    p.rarefactionSize = 250;
    return p;
}

// Compares field by field, so a field added to AnalysisJob is tested only once it is listed here.
// A mismatch normally ends this helper, not the slot that called it.
void compareJobs(const AnalysisJob& a, const AnalysisJob& b)
{
    QCOMPARE(a.tabIndex, b.tabIndex);
    QCOMPARE(a.tarFilenames, b.tarFilenames);
    QCOMPARE(a.refFilenames, b.refFilenames);
    QCOMPARE(a.keywordFilenames, b.keywordFilenames);
    QCOMPARE(a.useTarCorpusList, b.useTarCorpusList);
    QCOMPARE(a.useRefCorpusList, b.useRefCorpusList);
    QCOMPARE(a.keyness_measure, b.keyness_measure);
    QCOMPARE(a.threshold, b.threshold);
    QCOMPARE(a.effect_measure, b.effect_measure);
    QCOMPARE(a.cutoff, b.cutoff);
    QCOMPARE(a.normValue, b.normValue);
    QCOMPARE(a.ignoreCase, b.ignoreCase);
    QCOMPARE(a.tokenDef, b.tokenDef);
    QCOMPARE(a.useTarFilesSep, b.useTarFilesSep);
    QCOMPARE(a.sort_section, b.sort_section);
    QCOMPARE(a.reverse_order, b.reverse_order);
}

} // namespace

// The slots share no members: each makes its own temporary folders, so they can run alone or in
// any order.
class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void movesWithItsCorpus();
    void missingFilesListed();
    void refused_data();
    void refused();
    void unreadablePaths_data();
    void unreadablePaths();
    void saveKeepsTheOldProject();
    void manyMissingFilesShortened();
};

// Files below the project's folder are stored relative to it, the others
// as they are; everything comes back as it was.
void TestProjectFile::roundTrip()
{
    QTemporaryDir inside, outside;
    const Project p = sample(inside, outside);
    const std::string path = inside.filePath("analysis.velmora").toStdString();
    saveProject(p, path);
    const QString saved = QString::fromStdString(projectText(p, path));
    // The opening quote matters: an absolute path would also end in corpus/tar/a.txt, but with a
    // slash before it instead of a quote.
    QVERIFY2(saved.contains("\"corpus/tar/a.txt\""), qPrintable(saved));
    QVERIFY2(saved.contains("\"kw.txt\""), qPrintable(saved));
    QVERIFY2(saved.contains(QString::fromStdString("\"" + p.job.refFilenames[0] + "\"")), qPrintable(saved));
    QVERIFY(saved.contains("\"version\": 1"));
    VELMORA_VERIFY_SCHEMA("project.schema.json", saved.toUtf8());

    const Project back = loadProject(path);
    compareJobs(back.job, p.job);
    QCOMPARE(back.rarefactionSize, 250);
}

void TestProjectFile::movesWithItsCorpus()
{
    QTemporaryDir inside, outside, moved;
    const Project p = sample(inside, outside);
    saveProject(p, inside.filePath("analysis.velmora").toStdString());
    // Moves the project file and its corpus in one step. The target is a new name below the other
    // temporary folder, since rename does not replace an existing folder.
    QVERIFY(QDir().rename(inside.path(), moved.path() + "/elsewhere"));
    const Project back = loadProject((moved.path() + "/elsewhere/analysis.velmora").toStdString());
    // The relative name is resolved against the folder the project is loaded from, not the one it
    // was saved in.
    QCOMPARE(back.job.tarFilenames[0], (moved.path() + "/elsewhere/corpus/tar/a.txt").toStdString());
    QCOMPARE(back.job.refFilenames, p.job.refFilenames); // absolute: unchanged
    QVERIFY(missingFiles(back).empty());
}

void TestProjectFile::missingFilesListed()
{
    QTemporaryDir inside, outside;
    Project p = sample(inside, outside);
    const std::string path = inside.filePath("analysis.velmora").toStdString();
    saveProject(p, path);
    QVERIFY(QFile::remove(inside.filePath("corpus/tar/b.txt")));
    QVERIFY(QFile::remove(outside.filePath("ref/r.txt")));
    // Loading succeeds although files are gone; finding them is a separate step, which lists
    // target files before reference files.
    Project back = loadProject(path);
    const std::vector<std::string> missing = missingFiles(back);
    QCOMPARE(missing, (std::vector<std::string>{inside.filePath("corpus/tar/b.txt").toStdString(),
                                                outside.filePath("ref/r.txt").toStdString()}));
    // Removes just the listed names. The reference list ends up empty, which is allowed, and the
    // keyword list is unchanged.
    dropFiles(back, missing);
    QCOMPARE(back.job.tarFilenames, std::vector<std::string>{p.job.tarFilenames[0]});
    QVERIFY(back.job.refFilenames.empty());
    QCOMPARE(back.job.keywordFilenames, p.job.keywordFilenames);
}

void TestProjectFile::refused_data()
{
    QTemporaryDir inside, outside;
    // This path need not exist: it is the base for relative names and appears in the messages.
    // Each edited row departs from this valid text in one place, so the refusal can be traced to
    // that change.
    const std::string valid = projectText(sample(inside, outside), "/p/x.velmora");
    // Replaces the first match only. A pattern that is not found ends the run, since the row would
    // otherwise test the unchanged, valid text.
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string s = valid;
        const std::size_t at = s.find(from);
        if (at == std::string::npos)
            qFatal("no %s", from.c_str());
        s.replace(at, from.size(), to);
        return QByteArray::fromStdString(s);
    };
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("later version") << changed("\"version\": 1", "\"version\": 2")
                                   << "The project was saved by a later version of Velmora (project format 2; this "
                                      "version reads format 1 and earlier). Open it with that version.";
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "The file is not a Velmora project (it is not JSON).";
    QTest::newRow("other JSON") << QByteArray("{\"name\": \"x\"}") << "The file is not a Velmora project.";
    QTest::newRow("unknown effect label")
        << changed("Log Ratio", "Log Odds") << "The project's effect \"Log Odds\" is not one this version knows.";
    const QString invalid = "The project file /p/x.velmora is not valid: ";
    // One below the lowest value allowed, and -1 itself is what the valid text holds.
    QTest::newRow("cut-off out of range")
        << changed("\"cutoff\": -1", "\"cutoff\": -2") << invalid + "settings.cutoff: -2 is outside -1 to 999999";
    // Renaming the key makes the required one absent while the text remains well-formed JSON.
    QTest::newRow("missing list") << changed("\"keywords\"", "\"keyword\"")
                                  << "The project has no \"keywords\" in the file.";
    // Values of the wrong kind, and numbers that would be cut or wrapped.
    QTest::newRow("norm a string") << changed("\"norm\": 10000", "\"norm\": \"many\"")
                                   << invalid + "settings.norm: an integer was expected, not a string";
    QTest::newRow("format a number") << changed("\"format\": \"velmora-project\"", "\"format\": 1")
                                     << "The file is not a Velmora project.";
    // The first "list" format in the text belongs to the target corpus, so the message names
    // target.format.
    QTest::newRow("corpus format a number") << changed("\"format\": \"list\"", "\"format\": 1")
                                            << invalid + "target.format: a string was expected, not a number";
    QTest::newRow("rarefaction a string")
        << changed("\"rarefactionSize\": 250", "\"rarefactionSize\": \"x\"")
        << invalid + "settings.rarefactionSize: an integer was expected, not a string";
    QTest::newRow("rarefaction null") << changed("\"rarefactionSize\": 250", "\"rarefactionSize\": null")
                                      << invalid + "settings.rarefactionSize: an integer was expected, not null";
    QTest::newRow("rarefaction negative") << changed("\"rarefactionSize\": 250", "\"rarefactionSize\": -3")
                                          << invalid + "settings.rarefactionSize: -3 is outside 0 to 2147483647";
    // Cutting 1.9 down to 1 would give a cut-off within the range, so the fraction itself must be
    // refused.
    QTest::newRow("cut-off with a fraction")
        << changed("\"cutoff\": -1", "\"cutoff\": 1.9")
        << invalid + "settings.cutoff: an integer was expected, not a number with a fraction or exponent";
    QTest::newRow("cut-off true") << changed("\"cutoff\": -1", "\"cutoff\": true")
                                  << invalid + "settings.cutoff: an integer was expected, not a boolean";
    // This is 2^32 + 1, which would turn into 1 if cut to 32 bits; the message must show the full
    // number.
    QTest::newRow("norm beyond 32 bits") << changed("\"norm\": 10000", "\"norm\": 4294967297")
                                         << invalid + "settings.norm: 4294967297 is outside 100 to 10000000";
    // This is 2^64 - 1, which would turn into -1 as a signed 64-bit number, so it must be reported
    // as written.
    QTest::newRow("norm beyond 64 bits") << changed("\"norm\": 10000", "\"norm\": 18446744073709551615")
                                         << invalid + "settings.norm: 18446744073709551615 is outside 100 to 10000000";
    QTest::newRow("version 1e300") << changed("\"version\": 1", "\"version\": 1e300")
                                   << invalid + "version: an integer was expected, not a number with a fraction or "
                                                "exponent";
    // Only numbers below 1 count as out of range. A higher version such as 2 is a valid number and
    // gets the "later version" message instead.
    QTest::newRow("version 0") << changed("\"version\": 1", "\"version\": 0")
                               << invalid + "version: 0 is outside 1 to 9223372036854775807";
    QTest::newRow("case folding a string") << changed("\"ignoreCase\": false", "\"ignoreCase\": \"no\"")
                                           << invalid + "settings.ignoreCase: true or false was expected, not a string";
    // Copies the line break and indentation of the saved text; a change in the writer's layout
    // makes changed() stop the run.
    const std::string keywordFiles = "\"keywords\": {\n    \"files\": [";
    // The 7 goes in front of the existing name, hence index 0 in the message.
    QTest::newRow("a file name a number") << changed(keywordFiles, keywordFiles + "7, ")
                                          << invalid + "keywords.files[0]: a string was expected, not a number";
    // The old names move into an extra key "x", which keeps the brackets balanced, so the text
    // still parses and only the type of "files" is wrong. The settings row below does the same.
    QTest::newRow("files an object") << changed(keywordFiles, "\"keywords\": {\"files\": {}, \"x\": [")
                                     << invalid + "keywords.files: an array was expected, not an object";
    QTest::newRow("settings an array") << changed("\"settings\": {", "\"settings\": [], \"x\": {")
                                       << invalid + "settings: an object was expected, not an array";
}

void TestProjectFile::refused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        readProjectText(text.toStdString(), "/p/x.velmora");
        QFAIL("read");
    } catch (const ProjectError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    // What the reader refuses, the published schema refuses too.
    if (!message.endsWith("(it is not JSON)."))
        QVERIFY2(!velmora::test::schemaErrors("project.schema.json", text).isEmpty(), text.constData());
}

void TestProjectFile::unreadablePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "it does not exist";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("FIFO") << "fifo"
                          << "it is a FIFO";
    QTest::newRow("device") << "device"
                            << "it is a device";
}

// Opening and saving refuse what is no regular file, saying why; neither
// blocks on a FIFO nor replaces a device or folder.
void TestProjectFile::unreadablePaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    // For the "missing" kind nothing is created at this path.
    QString path = tmp.filePath("p.velmora");
    if (kind == "folder") {
        QVERIFY(QDir(tmp.path()).mkdir("p.velmora"));
    } else if (kind == "fifo") {
        // The FIFO has no writer, so an ordinary blocking open for reading would hang here instead
        // of failing the test.
        QVERIFY(::mkfifo(qPrintable(path), 0600) == 0);
    } else if (kind == "device") {
        // Comes back empty when the node cannot be made, and the row is then skipped.
        path = velmora::test::makeNullDevice(tmp.path());
        if (path.isEmpty())
            QSKIP("making a device node needs root");
    }
    try {
        loadProject(path.toStdString());
        QFAIL("opened");
    } catch (const ProjectError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Unable to read the project file " + path + ": " + reason + ".");
    }
    // Saving to a path that does not exist is the normal case, so there is no refusal to check.
    if (kind == "missing")
        return;
    QTemporaryDir inside, outside;
    try {
        saveProject(sample(inside, outside), path.toStdString());
        QFAIL("saved");
    } catch (const ProjectError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Unable to write file: " + path + ": " + reason);
    }
    struct stat st;
    // lstat looks at the entry itself. A save that wrote a new file and renamed it over the path
    // would have left a regular file here.
    QVERIFY(::lstat(qPrintable(path), &st) == 0);
    QVERIFY(!S_ISREG(st.st_mode));
}

// A full disk (here a file-size limit) while saving: the old project stays
// whole and readable, and nothing is left beside it.
void TestProjectFile::saveKeepsTheOldProject()
{
#if defined(VELMORA_SANITIZER_BUILD)
    QSKIP("needs a file-size limit, which the sanitizers' own files do not fit in");
#else
    QTemporaryDir inside, outside;
    Project p = sample(inside, outside);
    const std::string path = inside.filePath("analysis.velmora").toStdString();
    saveProject(p, path);
    const QByteArray old = [&] {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Each repeated name adds at least the 18 characters of "corpus/tar/a.txt" with its quotes, so
    // 200 of them go well past the 100 spare bytes allowed below.
    for (int i = 0; i < 200; ++i)
        p.job.tarFilenames.push_back(p.job.tarFilenames[0]);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default this signal ends the process. When it is ignored, the write fails with EFBIG
    // instead, which the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights.
    limit.rlim_cur = rlim_t(old.size()) + 100;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // Kept for later, because a failed check returns from the slot. The limit and the signal
    // handler apply to the whole process and have to be restored first.
    QString message;
    try {
        saveProject(p, path);
    } catch (const ProjectError& e) {
        message = QString::fromUtf8(e.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(message, QString::fromStdString("Unable to write file: " + path + ": " + std::strerror(EFBIG)));
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // Two names, not 202: the file still loads as the project saved first.
    QCOMPARE(loadProject(path).job.tarFilenames.size(), std::size_t(2));
    // Hidden files are included so that a temporary file left by the failed save would show. The
    // corpus is a folder and so is not listed.
    QCOMPARE(QDir(inside.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"analysis.velmora", "kw.txt"}));
#endif
}

void TestProjectFile::manyMissingFilesShortened()
{
    std::vector<std::string> missing;
    for (int i = 0; i < 1000000; ++i)
        missing.push_back("/gone/" + std::to_string(i) + ".txt");
    const std::string text = missingFilesText(missing);
    // Twenty names and one closing line: 1000000 - 20 = 999980 files are only counted.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 21);
    QVERIFY(text.starts_with("/gone/0.txt\n/gone/1.txt\n"));
    QVERIFY(text.ends_with("/gone/19.txt\nand 999980 more\n"));
    // At exactly twenty names the list is complete, so no "and 0 more" line may follow.
    missing.resize(20);
    QVERIFY(missingFilesText(missing).ends_with("/gone/19.txt\n"));
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
