#pragma once

#include "engine/results/KeywordDispersion.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QThread;
class CopyContentsTableWidget;

// "Keyword Dispersion": Freq, Range, Range %, DP, DPnorm and D of every keyword
// of the last run, over the target files it counted, in a sortable, copyable
// table; most evenly spread first (DP ascending, ties in keyword-log order).
// The files are counted again off the GUI thread; closing stops that.
class KeywordDispersionDialog : public QDialog
{
    Q_OBJECT

public:
    KeywordDispersionDialog(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent = nullptr);
    ~KeywordDispersionDialog() override;

    CopyContentsTableWidget* table() const { return m_table; }
    QLabel* statusLabel() const { return m_status; }
    bool computing() const { return m_thread != nullptr; }
    // The figures once computed, in keyword-log order; none before.
    const std::optional<std::vector<velmora::KeywordDispersionRow>>& rows() const { return m_rows; }

signals:
    void computed();

protected:
    void done(int result) override;

private:
    void stop();
    void fill(const std::vector<velmora::KeywordDispersionRow>& rows);

    std::shared_ptr<const velmora::RunRecord> m_run;
    CopyContentsTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QThread* m_thread = nullptr;
    std::atomic<int> m_running{1};
    std::optional<std::vector<velmora::KeywordDispersionRow>> m_rows;
};
