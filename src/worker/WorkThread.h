#pragma once

#include "engine/results/RunRecord.h"
#include "worker/FilePair.h"

#include <QStringList>
#include <QThread>
#include <QVariantList>

#include <atomic>
#include <memory>

// One analysis run on its own thread. Built from the nineteen job values for
// every Start; results leave only through the signals (queued to the GUI
// thread) and the three log files.
//
// Payloads:
//   processed  the path of the file just counted or ranked
//   keyed      [keyword (QString), freq (qlonglong), keyness, effect]; keyness and
//              effect are double, or qlonglong where the run gives a whole number
//   filekeyed  [FilePair, keyword (QString)...]
//   ranked     [FilePair, KeyTypes, KeyTokens (qlonglong), NormKeyTypes, NormKeyTokens (double),
//              AllTypes, AllTokens (qlonglong)]
//   errored    failure text, a blank line, then a diagnostic trace
//   recorded   what the run reported, once it has ended (also a failed or
//              stopped one), before finished
class WorkThread : public QThread
{
    Q_OBJECT

public:
    WorkThread(int tabIndex, const QStringList& tarFilenames, const QStringList& refFilenames,
               const QStringList& keywordFilenames, const QString& keyness_measure, const QString& threshold,
               const QString& effect_measure, int cutoff, int normValue, bool ignoreCase, const QString& tokenDef,
               bool useTarCorpusList, bool useRefCorpusList, bool useTarFilesSep, const QString& sort_section,
               bool reverse_order, const QString& loggerKeywordsFile, const QString& loggerFileKeywordsFile,
               const QString& loggerStatsFile, QObject* parent = nullptr);
    ~WorkThread() override; // waits for the run to end; does not ask it to stop

    // Asks the run to stop before its next file; returns at once. Any thread.
    void mystop();

signals:
    void processed(const QString& path);
    void keyed(const QVariantList& row);
    void filekeyed(const QVariantList& row);
    void ranked(const QVariantList& row);
    void errored(const QString& message);
    // Before the file rows: the most keywords a target file held when counted.
    void widestFileRow(int keywords);
    void recorded(std::shared_ptr<const velmora::RunRecord> record);

protected:
    void run() override;

private:
    struct Private;
    Private* d;
};

Q_DECLARE_METATYPE(std::shared_ptr<const velmora::RunRecord>)
