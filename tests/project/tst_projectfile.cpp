// Project files: a round trip with relative and absolute paths, a project
// that moves with its corpus, missing files, and files that are refused.

#include "project/ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;

namespace {

std::string touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("text");
    return path.toStdString();
}

Project sample(const QTemporaryDir& inside, const QTemporaryDir& outside)
{
    Project p;
    AnalysisJob& job = p.job;
    job.tabIndex = 1;
    job.tarFilenames = {touch(inside.filePath("corpus/tar/a.txt")), touch(inside.filePath("corpus/tar/b.txt"))};
    job.refFilenames = {touch(outside.filePath("ref/r.txt"))};
    job.keywordFilenames = {touch(inside.filePath("kw.txt"))};
    job.useTarCorpusList = true;
    job.useRefCorpusList = false;
    job.keyness_measure = keynessLabels[1];
    job.threshold = thresholdLabels[4];
    job.effect_measure = effectLabels[8];
    job.cutoff = -1;
    job.normValue = 10000;
    job.ignoreCase = false;
    job.tokenDef = "(\\p{L}+)'s";
    job.useTarFilesSep = true;
    job.sort_section = "keyness";
    job.reverse_order = false;
    p.rarefactionSize = 250;
    return p;
}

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

class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void movesWithItsCorpus();
    void missingFilesListed();
    void refused_data();
    void refused();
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
    QVERIFY2(saved.contains("\"corpus/tar/a.txt\""), qPrintable(saved));
    QVERIFY2(saved.contains("\"kw.txt\""), qPrintable(saved));
    QVERIFY2(saved.contains(QString::fromStdString("\"" + p.job.refFilenames[0] + "\"")), qPrintable(saved));
    QVERIFY(saved.contains("\"version\": 1"));

    const Project back = loadProject(path);
    compareJobs(back.job, p.job);
    QCOMPARE(back.rarefactionSize, 250);
}

void TestProjectFile::movesWithItsCorpus()
{
    QTemporaryDir inside, outside, moved;
    const Project p = sample(inside, outside);
    saveProject(p, inside.filePath("analysis.velmora").toStdString());
    QVERIFY(QDir().rename(inside.path(), moved.path() + "/elsewhere"));
    const Project back = loadProject((moved.path() + "/elsewhere/analysis.velmora").toStdString());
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
    Project back = loadProject(path);
    const std::vector<std::string> missing = missingFiles(back);
    QCOMPARE(missing, (std::vector<std::string>{inside.filePath("corpus/tar/b.txt").toStdString(),
                                                outside.filePath("ref/r.txt").toStdString()}));
    dropFiles(back, missing);
    QCOMPARE(back.job.tarFilenames, std::vector<std::string>{p.job.tarFilenames[0]});
    QVERIFY(back.job.refFilenames.empty());
    QCOMPARE(back.job.keywordFilenames, p.job.keywordFilenames);
}

void TestProjectFile::refused_data()
{
    QTemporaryDir inside, outside;
    const std::string valid = projectText(sample(inside, outside), "/p/x.velmora");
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
    QTest::newRow("cut-off out of range")
        << changed("\"cutoff\": -1", "\"cutoff\": -2") << "The project's cutoff -2 is outside -1 to 999999.";
    QTest::newRow("missing list") << changed("\"keywords\"", "\"keyword\"")
                                  << "The project has no \"keywords\" in the file.";
    QTest::newRow("wrong kind") << changed("\"norm\": 10000", "\"norm\": \"many\"")
                                << "The project's \"norm\" in settings has the wrong kind of value.";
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
}

QTEST_APPLESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
