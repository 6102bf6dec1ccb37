/*
 * Recounts a finished run on a worker thread and emits the result as a shared pointer, so queued
 * delivery copies no data.
 */
#include "worker/RecountThread.h"

RecountThread::RecountThread(std::shared_ptr<const velmora::RunRecord> record, QObject* parent)
    : QThread(parent), m_record(std::move(record))
{
    qRegisterMetaType<std::shared_ptr<const velmora::RunRecount>>();
}

RecountThread::~RecountThread()
{
    stop();
    wait();
}

void RecountThread::run()
{
    emit recounted(std::make_shared<const velmora::RunRecount>(velmora::recountRun(*m_record, &m_flag)));
}
