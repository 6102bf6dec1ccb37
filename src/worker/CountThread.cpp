#include "worker/CountThread.h"

#include <new>

CountThread::CountThread(velmora::CorpusCountJob job, QString outPath, std::string version, QObject* parent)
    : QThread(parent), m_job(std::move(job)), m_outPath(std::move(outPath)), m_version(std::move(version))
{}

CountThread::~CountThread()
{
    stop();
    wait();
}

void CountThread::run()
{
    const int total = static_cast<int>(m_job.files.size());
    try {
        velmora::FrequencyListWriter writer(m_outPath.toStdString());
        const velmora::CorpusCount count = velmora::countCorpus(
            m_job, &m_flag, [&](std::size_t done) { emit progressed(static_cast<int>(done), total); });
        if (!count.complete || !writer.write(velmora::listHeaderFor(m_job, count, m_version), count.types, &m_flag)) {
            emit cancelled();
            return;
        }
        writer.commit();
        emit saved(m_outPath, static_cast<qlonglong>(count.types.size()), static_cast<qlonglong>(count.tokens));
    } catch (const velmora::RunError& e) {
        emit failed(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        emit failed(QStringLiteral("Not enough memory to count the corpus."));
    }
}
