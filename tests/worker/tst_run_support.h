/*
 * Turns the recorded cases into Job values, and a Job into either a worker thread or an argument
 * list, so that both ways of running work from the same inputs. loadCases reads the JSON with
 * paths resolved against the data folder; makeThread and cliArgs then map the same fields, and
 * both place the logs in a folder given by the caller. A new setting in Job has to be handled in
 * loadCases and in both of these to take effect.
 */
#pragma once

// Shared by the run and command-line tests: the end-to-end cases of
// data/run/expected/cases.json and small helpers around them.

#include "worker/WorkThread.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace runtest {

// VELMORA_SOURCE_ROOT must be a string literal set by the build, since it is joined to the path at
// compile time.
inline QString dataDir()
{
    return QStringLiteral(VELMORA_SOURCE_ROOT "/tests/engine/data/run");
}

inline QString dataPath(const QString& rel)
{
    return dataDir() + QLatin1Char('/') + rel;
}

// A file that cannot be opened yields a marker with its path, not empty bytes, so a comparison
// does not take a missing log for an empty one.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing: ") + path.toUtf8() + ">";
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A job in the window's terms, defaults as the window starts.
struct Job
{
    QString name;
    // 1 takes the keywords from the kw files; otherwise the ref files are the comparison corpus.
    int mode = 0;
    QStringList tar, ref, kw;
    QString keyness = QStringLiteral("Log Likelihood (4-term)");
    QString threshold = QStringLiteral("0.05 + Bonferroni");
    QString effect = QStringLiteral("Ratio of relative frequencies (RRF)");
    int cutoff = 1000;
    int norm = 1000;
    bool ignoreCase = true;
    QString tokenDef = QStringLiteral("[\\p{L}]+");
    bool tarList = false;
    bool refList = false;
    bool separate = false;
    QString sort = QStringLiteral("effect_size");
    bool reverse = true;
    bool generated = false;
};

// An absent or non-array value converts to an empty array and so gives an empty list.
inline QStringList absolute(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& p : v.toArray())
        out << dataPath(p.toString());
    return out;
}

inline QList<Job> loadCases()
{
    // A key missing from a case leaves the Job default in place. An unreadable file gives the
    // marker text of readBytes, which is not JSON, so the result is an empty list.
    QList<Job> jobs;
    const QJsonArray cases = QJsonDocument::fromJson(readBytes(dataPath("expected/cases.json"))).array();
    for (const QJsonValue& v : cases) {
        const QJsonObject o = v.toObject();
        Job j;
        j.name = o.value("name").toString();
        j.mode = o.value("mode").toInt(0);
        j.tar = absolute(o.value("tar"));
        j.ref = absolute(o.value("ref"));
        j.kw = absolute(o.value("kw"));
        j.keyness = o.value("keyness").toString(j.keyness);
        j.threshold = o.value("threshold").toString(j.threshold);
        j.effect = o.value("effect").toString(j.effect);
        j.cutoff = o.value("cutoff").toInt(j.cutoff);
        j.norm = o.value("norm").toInt(j.norm);
        j.ignoreCase = o.value("ignoreCase").toBool(j.ignoreCase);
        j.tarList = o.value("tarList").toBool(false);
        j.refList = o.value("refList").toBool(false);
        j.separate = o.value("separate").toBool(false);
        j.sort = o.value("sort").toString(j.sort);
        j.reverse = o.value("reverse").toBool(j.reverse);
        j.generated = o.value("generated").toBool(false);
        jobs << j;
    }
    return jobs;
}

inline QString keywordsLog(const QString& dir)
{
    return dir + "/logger_keywords.txt";
}
inline QString fileKeywordsLog(const QString& dir)
{
    return dir + "/logger_file_keywords.txt";
}
inline QString statsLog(const QString& dir)
{
    return dir + "/logger_stats.txt";
}

// Builds the thread without starting it. Several neighbouring parameters share a type, so a
// swapped pair would still compile; the order has to follow the constructor.
inline std::unique_ptr<WorkThread> makeThread(const Job& j, const QString& outDir)
{
    return std::make_unique<WorkThread>(j.mode, j.tar, j.ref, j.kw, j.keyness, j.threshold, j.effect, j.cutoff, j.norm,
                                        j.ignoreCase, j.tokenDef, j.tarList, j.refList, j.separate, j.sort, j.reverse,
                                        keywordsLog(outDir), fileKeywordsLog(outDir), statsLog(outDir));
}

// The command-line arguments for the same job (logs into outDir).
inline QStringList cliArgs(const Job& j, const QString& outDir)
{
    QStringList a;
    a << "--target" << j.tar;
    if (j.mode == 1)
        a << "--keywords" << j.kw;
    else
        a << "--reference" << j.ref;
    a << "--target-format" << (j.tarList ? "list" : "raw") << "--reference-format" << (j.refList ? "list" : "raw");
    a << "--keyness" << j.keyness << "--threshold" << j.threshold << "--effect" << j.effect;
    a << "--cutoff" << QString::number(j.cutoff) << "--norm" << QString::number(j.norm);
    // The three switches are added just for values that differ from the defaults: ignoreCase true
    // gives nothing, false gives --case-sensitive.
    if (!j.ignoreCase)
        a << "--case-sensitive";
    a << "--token-def" << j.tokenDef;
    if (j.separate)
        a << "--separate";
    a << "--sort" << j.sort;
    if (!j.reverse)
        a << "--ascending";
    a << "--out" << outDir;
    return a;
}

} // namespace runtest
