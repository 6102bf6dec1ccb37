#pragma once

#include "engine/results/RunRecord.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QPoint;
class QTableWidget;
class ConcordanceDialog;
class MainWindow;

// The views of the last finished (or stopped) run beside the result tables:
// the concordance, from the "Results" menu and from "Show in Context" on a
// keyword cell or a file name of the result tables.
class ResultsViews : public QObject
{
    Q_OBJECT

public:
    explicit ResultsViews(MainWindow& window);

    // The run the views show; null before any run.
    void setRun(std::shared_ptr<const velmora::RunRecord> run);
    const std::shared_ptr<const velmora::RunRecord>& run() const { return m_run; }

    // Opens the concordance (or brings it forward) for one keyword (empty:
    // all) in one file (empty: every target file). Null before any run.
    ConcordanceDialog* showConcordance(const QString& keyword = {}, const QString& file = {});
    ConcordanceDialog* concordance() const;

    // What "Show in Context" at a cell would show: a keyword or a file path
    // (the other empty); both empty when the cell offers nothing.
    static std::pair<QString, QString> contextTarget(const QTableWidget* table, int row, int column,
                                                     const QTableWidget* ranking, const QTableWidget* fileKeywords,
                                                     const QTableWidget* keywords);

private:
    void contextMenu(QTableWidget* table, const QPoint& pos);

    MainWindow& m_window;
    std::shared_ptr<const velmora::RunRecord> m_run;
    QPointer<ConcordanceDialog> m_concordance;
};
