/*
 * Counts a corpus on a worker thread and writes the result through a FrequencyListWriter. The flag
 * that stop clears is handed to both the counting and the writing, so either can end early. The
 * outcome waits in locals until the writer is destroyed; only then does one closing signal go out.
 */
#include "worker/CountThread.h"

#include <new>

CountThread::CountThread(velmora::CorpusCountJob job, QString outPath, std::string version, QObject* parent)
    : QThread(parent), m_job(std::move(job)), m_outPath(std::move(outPath)), m_version(std::move(version))
{}

CountThread::~CountThread()
{
    // run uses m_job and m_flag until it returns, so wait must come before the members are
    // destroyed.
    stop();
    wait();
}

void CountThread::run()
{
    const int total = static_cast<int>(m_job.files.size());
    bool written = false;
    QString failure;
    qlonglong types = 0, tokens = 0;
    // The writer is gone (its unfinished file with it) before the signal that
    // ends the count: a receiver finds the folder as the count leaves it.
    try {
        velmora::FrequencyListWriter writer(m_outPath.toStdString());
        const velmora::CorpusCount count = velmora::countCorpus(
            m_job, &m_flag, [&](std::size_t done) { emit progressed(static_cast<int>(done), total); });
        if (count.complete && writer.write(velmora::listHeaderFor(m_job, count, m_version), count.types, &m_flag)) {
            // Reached only after a complete count and a full write; a RunError from commit still
            // ends in failed.
            writer.commit();
            written = true;
            types = static_cast<qlonglong>(count.types.size());
            tokens = static_cast<qlonglong>(count.tokens);
        }
    } catch (const velmora::RunError& e) {
        failure = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Not enough memory to count the corpus.");
    }
    if (!failure.isEmpty())
        emit failed(failure);
    else if (written)
        emit saved(m_outPath, types, tokens);
    else
        emit cancelled();
}
