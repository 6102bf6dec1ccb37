#pragma once

#include "app/ConcordanceWorkers.h"
#include "engine/results/Concordance.h"
#include "engine/results/RunRecord.h"

#include <QDialog>
#include <QThread>
#include <QTableView>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class ConcordanceModel;

// Runs one concordance search off the GUI thread and hands its hits on in
// batches. stop() cancels it; the search ends within about a megabyte of work.
class ConcordanceWorker : public QThread
{
    Q_OBJECT

public:
    ConcordanceWorker(velmora::ConcordanceQuery query, QObject* parent = nullptr);
    void stop() { m_search.cancel(); }
    const std::shared_ptr<velmora::ConcordanceIndex>& index() const { return m_search.index(); }

signals:
    void batch(ConcordanceBatch hits);
    void failed(const QString& message);
    void done(bool complete);

protected:
    void run() override;

private:
    velmora::ConcordanceSearch m_search;
};

// The table of hits: Ctrl+C copies the selection as tab-separated text with a
// header line, as the result tables do.
class ConcordanceTableView : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;
    QString selectionText() const;
    QString cellText(int row, int column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// "Concordance": the keywords of the last run in their contexts, over its
// target files, found as the run counted them.
class ConcordanceDialog : public QDialog
{
    Q_OBJECT

public:
    ConcordanceDialog(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent = nullptr);
    ~ConcordanceDialog() override;

    // One keyword (empty: all keywords of the run) and one file (empty: every
    // target file the run counted); starts the search.
    void showQuery(const QString& keyword, const QString& file = {});

    ConcordanceModel* model() const { return m_model; }
    ConcordanceTableView* table() const { return m_table; }
    bool searching() const { return m_worker != nullptr; }
    QComboBox* keywordBox() const { return m_keyword; }
    QComboBox* sortBox() const { return m_sort; }
    QSpinBox* contextBox() const { return m_context; }
    QLabel* statusLabel() const { return m_status; }
    // Opens the file view at a row (double-click and Enter do this).
    void openRow(int row);

signals:
    void searchDone(bool complete);

protected:
    void done(int result) override;

private:
    void startSearch();
    void stopSearch();
    void applySort();
    void updateCounts(bool final);

    std::shared_ptr<const velmora::RunRecord> m_run;
    std::vector<std::string> m_files;    // the run's counted target files
    std::vector<std::string> m_keywords; // keyword-log order
    QString m_onlyFile;
    bool m_listFormat = false;
    bool m_failed = false;
    ConcordanceModel* m_model = nullptr;
    ConcordanceTableView* m_table = nullptr;
    QComboBox* m_keyword = nullptr;
    QComboBox* m_sort = nullptr;
    QSpinBox* m_context = nullptr;
    QLabel* m_status = nullptr;
    QTableWidget* m_counts = nullptr;
    ConcordanceWorker* m_worker = nullptr;
    QString m_resultText; // the status shown again once a sort is done
    quint64 m_search = 0; // which search the worker runs; older ones' signals are dropped
};
