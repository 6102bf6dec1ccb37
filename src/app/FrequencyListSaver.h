#pragma once

#include <QObject>
#include <QString>

class CountThread;
class MainWindow;
class QProgressDialog;

// "Save Frequency List..." of the Results menu: the target or reference
// corpus of the last run, counted again on a worker (the run's counts are
// gone once it ends) and written as a frequency list, with a progress dialog
// that can cancel it.
class FrequencyListSaver : public QObject
{
    Q_OBJECT

public:
    explicit FrequencyListSaver(MainWindow* window);

    // The menu entry: asks which corpus (when the run had two) and where.
    void chooseAndSave();
    // Starts counting a corpus of the last run into path; false when there
    // is no run or a count is already going.
    bool save(bool reference, const QString& path);

    CountThread* thread() const { return m_thread; }
    QProgressDialog* progressDialog() const { return m_progress; }

signals:
    // A count's thread, just before it starts: the moment to connect to it
    // without missing its first signals.
    void starting(CountThread* thread);
    // Once a count has ended: the list was written, or not (failed, cancelled).
    void ended(bool saved);

private:
    MainWindow* m_window;
    CountThread* m_thread = nullptr;
    QProgressDialog* m_progress = nullptr;
};
