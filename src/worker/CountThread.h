#pragma once

#include "engine/count/FrequencyList.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <string>

// Counts a corpus and writes it as a frequency list, away from the GUI
// thread. Ends with exactly one of saved, failed or cancelled, before
// finished; a cancelled or failed count leaves no file.
class CountThread : public QThread
{
    Q_OBJECT

public:
    CountThread(velmora::CorpusCountJob job, QString outPath, std::string version, QObject* parent = nullptr);
    ~CountThread() override; // asks the count to stop and waits for it

    // Stops before the next file (or the next part of the list); any thread.
    void stop() { m_flag.store(0); }

signals:
    // After each counted file: how many of how many.
    void progressed(int done, int total);
    void saved(const QString& path, qlonglong types, qlonglong tokens);
    void failed(const QString& message);
    void cancelled();

protected:
    void run() override;

private:
    velmora::CorpusCountJob m_job;
    QString m_outPath;
    std::string m_version;
    std::atomic<int> m_flag{1};
};
