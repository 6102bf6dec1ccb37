/*
 * Runs one analysis on its own thread and turns its callbacks into Qt signals. The constructor
 * packs its arguments into a job; run drives the analysis, whose reports pass through the
 * recording sink, which fills the record, to Private, where UTF-8 text becomes QString and
 * QVariant values. Private's text caches are used by those callbacks alone, while the stop flag is
 * atomic because mystop may come from another thread. When the analysis returns, run completes the
 * record and hands it out as const.
 */
#include "worker/WorkThread.h"

#include "engine/AnalysisRun.h"

#include <QVariant>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> toUtf8(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Heterogeneous lookup: a keyword is found by its bytes without a copy.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The variant keeps the kind of number the run gave: a Count of 12 becomes a qlonglong, 12.5 stays
// a double.
QVariant numberVariant(const velmora::Number& n)
{
    if (std::holds_alternative<velmora::Count>(n))
        return QVariant(static_cast<qlonglong>(std::get<velmora::Count>(n)));
    return QVariant(std::get<double>(n));
}

} // namespace

struct WorkThread::Private : velmora::RunSink
{
    // Members are initialised in the order they are declared, so record exists before recording
    // refers to it, and recording before analysis does. Keep q, record, recording and analysis in
    // that order.
    Private(WorkThread* owner, velmora::AnalysisJob job)
        : q(owner),
          record(std::make_shared<velmora::RunRecord>()),
          recording(*this, *record),
          analysis(std::move(job), recording)
    {
        // The job argument has been moved from by now, so the copy for the record is read back
        // from the analysis.
        record->job = analysis.job();
    }

    void processed(const std::string& path) override { emit q->processed(fromUtf8(path)); }

    void keyed(const std::string& keyword, velmora::Count freq, const velmora::Number& keyness,
               const velmora::Number& effect) override
    {
        emit q->keyed(QVariantList{text(keyword), QVariant(static_cast<qlonglong>(freq)), numberVariant(keyness),
                                   numberVariant(effect)});
    }

    void filekeyed(const std::string& baseName, const std::string& path,
                   const std::vector<std::string_view>& keywords) override
    {
        QVariantList row;
        // One cell more than there are keywords, for the FilePair in front.
        row.reserve(static_cast<qsizetype>(keywords.size()) + 1);
        row.append(QVariant::fromValue(file(baseName, path)));
        for (std::string_view k : keywords)
            row.append(text(k));
        emit q->filekeyed(row);
    }

    void ranked(const velmora::RankedRow& r) override
    {
        emit q->ranked(QVariantList{
            QVariant::fromValue(file(r.baseName, r.path)), QVariant(static_cast<qlonglong>(r.keyTypes)),
            QVariant(static_cast<qlonglong>(r.keyTokens)), QVariant(r.normKeyTypes), QVariant(r.normKeyTokens),
            QVariant(static_cast<qlonglong>(r.allTypes)), QVariant(static_cast<qlonglong>(r.allTokens))});
    }

    void errored(const std::string& message) override { emit q->errored(fromUtf8(message)); }

    bool wantsWidestFileRow() const override { return true; }
    void widestFileRow(std::size_t keywords) override
    {
        // Limited before the cast, since a size_t can exceed an int; the margin lets a receiver
        // add two more columns without overflow.
        emit q->widestFileRow(static_cast<int>(std::min<std::size_t>(keywords, INT_MAX - 2)));
    }

    // One string per keyword for the whole run: every file's row refers to the
    // same few hundred keywords, and the window keeps a cell for each mention.
    QString text(std::string_view keyword)
    {
        const auto known = texts.find(keyword);
        if (known != texts.end())
            return known->second;
        // The map key owns its bytes, as the view only borrows them. The returned QString shares
        // its data with the stored one.
        return texts.emplace(std::string(keyword), fromUtf8(keyword)).first->second;
    }

    // A file's filekeyed and ranked rows name it with the same strings.
    FilePair file(const std::string& baseName, const std::string& path)
    {
        // lastPath starts out empty, so the null check makes the first call convert its names even
        // if the path is empty too.
        if (path != lastPath || lastFile.baseName.isNull()) {
            lastPath = path;
            lastFile = FilePair{fromUtf8(baseName), fromUtf8(path)};
        }
        return lastFile;
    }

    WorkThread* q;
    std::shared_ptr<velmora::RunRecord> record;
    velmora::RecordingSink recording; // passes every report on to this sink
    velmora::AnalysisRun analysis;
    std::atomic<bool> stopAsked{false};
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> texts;
    std::string lastPath;
    FilePair lastFile;
};

WorkThread::WorkThread(int tabIndex, const QStringList& tarFilenames, const QStringList& refFilenames,
                       const QStringList& keywordFilenames, const QString& keyness_measure, const QString& threshold,
                       const QString& effect_measure, int cutoff, int normValue, bool ignoreCase,
                       const QString& tokenDef, bool useTarCorpusList, bool useRefCorpusList, bool useTarFilesSep,
                       const QString& sort_section, bool reverse_order, const QString& loggerKeywordsFile,
                       const QString& loggerFileKeywordsFile, const QString& loggerStatsFile, QObject* parent)
    : QThread(parent)
{
    // Queued connections store their arguments by meta type, so the types are registered before a
    // signal can be emitted.
    qRegisterMetaType<FilePair>("FilePair");
    qRegisterMetaType<std::shared_ptr<const velmora::RunRecord>>();
    velmora::AnalysisJob job;
    job.tabIndex = tabIndex;
    job.tarFilenames = toUtf8(tarFilenames);
    job.refFilenames = toUtf8(refFilenames);
    job.keywordFilenames = toUtf8(keywordFilenames);
    job.keyness_measure = keyness_measure.toStdString();
    job.threshold = threshold.toStdString();
    job.effect_measure = effect_measure.toStdString();
    job.cutoff = cutoff;
    job.normValue = normValue;
    job.ignoreCase = ignoreCase;
    job.tokenDef = tokenDef.toStdString();
    job.useTarCorpusList = useTarCorpusList;
    job.useRefCorpusList = useRefCorpusList;
    job.useTarFilesSep = useTarFilesSep;
    job.sort_section = sort_section.toStdString();
    job.reverse_order = reverse_order;
    job.loggerKeywordsFile = loggerKeywordsFile.toStdString();
    job.loggerFileKeywordsFile = loggerFileKeywordsFile.toStdString();
    job.loggerStatsFile = loggerStatsFile.toStdString();
    d = new Private(this, std::move(job));
}

WorkThread::~WorkThread()
{
    // run works on d until it ends, so the wait must come before the delete. Without an earlier
    // mystop this blocks for the rest of the run.
    wait();
    delete d;
}

void WorkThread::mystop()
{
    // Set before the analysis is told to stop, so that run reads true once the analysis ends
    // because of it.
    d->stopAsked.store(true);
    d->analysis.stop();
}

void WorkThread::run()
{
    d->analysis.run();
    // Says that a stop was asked for, even if it came too late to cut anything short.
    d->record->stopped = d->stopAsked.load();
    emit recorded(std::shared_ptr<const velmora::RunRecord>(d->record));
}
