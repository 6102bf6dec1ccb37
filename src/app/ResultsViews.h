#pragma once

#include "engine/results/RunRecord.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QPoint;
class QTableWidget;
class ConcordanceDialog;
class KeywordChartWindow;
class KeywordDispersionDialog;
class MainWindow;
class RankingChartWindow;

// The views of the last finished (or stopped) run beside the result tables:
// the concordance and the keyword dispersion from the "Results" menu, and the
// concordance from "Show in Context" on a keyword cell or a file name of the
// result tables.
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
    // Opens the keyword dispersion of the run (or brings it forward).
    KeywordDispersionDialog* showDispersion();
    KeywordDispersionDialog* dispersion() const;
    // Opens the keyword chart or the ranking chart of the run (or brings it
    // forward). Null before any run.
    KeywordChartWindow* showKeywordChart();
    RankingChartWindow* showRankingChart();
    KeywordChartWindow* keywordChart() const;
    RankingChartWindow* rankingChart() const;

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
    QPointer<KeywordDispersionDialog> m_dispersion;
    QPointer<KeywordChartWindow> m_keywordChart;
    QPointer<RankingChartWindow> m_rankingChart;
};
