#pragma once

#include "engine/results/RunRecord.h"
#include "engine/results/RunSummary.h"

#include <QThread>

#include <atomic>
#include <memory>

// Reads a finished run's files again, away from the GUI thread, for its
// summary and Ranking Details (recountRun). Emits recounted once, before
// finished, also when stopped.
class RecountThread : public QThread
{
    Q_OBJECT

public:
    explicit RecountThread(std::shared_ptr<const velmora::RunRecord> record, QObject* parent = nullptr);
    ~RecountThread() override; // asks the work to stop and waits for it

    void stop() { m_flag.store(0); }
    std::shared_ptr<const velmora::RunRecord> record() const { return m_record; }

signals:
    void recounted(std::shared_ptr<const velmora::RunRecount> recount);

protected:
    void run() override;

private:
    std::shared_ptr<const velmora::RunRecord> m_record;
    std::atomic<int> m_flag{1};
};

Q_DECLARE_METATYPE(std::shared_ptr<const velmora::RunRecount>)
