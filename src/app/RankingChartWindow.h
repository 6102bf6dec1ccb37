#pragma once

#include "engine/results/RunRecord.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QScatterSeries;

// "Ranking Chart": every ranked target file ordered by one ranking column
// (NormKeyTypes unless another is chosen), as a profile of the whole corpus;
// the most and least typical files are labelled, hovering a point shows its
// file and figures, and clicking it asks for the file's row in the ranking
// table. A window of its own, saved as PNG or SVG or copied as an image.
class RankingChartWindow : public QWidget
{
    Q_OBJECT

public:
    // The ranking table's number columns, by their column number there.
    enum Column { KeyTypes = 1, KeyTokens, NormKeyTypes, NormKeyTokens, AllTypes, AllTokens };
    static constexpr int kLabelled = 3; // files labelled at each end

    explicit RankingChartWindow(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent = nullptr);

    static QString columnName(int column);
    static double value(const velmora::RankedRow& row, int column);
    // Rows of the run's ranking, largest value first; equal values keep the
    // ranking's order.
    static std::vector<std::size_t> profile(const velmora::RunRecord& run, int column);

    int column() const;
    void setColumn(int column);
    // The ranking rows in chart order (rank 1 first).
    const std::vector<std::size_t>& order() const { return m_order; }
    // The labelled files: the first ranks, then the last.
    QStringList labelledFiles() const;
    QString groupLabel(bool top) const;
    QString hoverText() const;

    QChartView* view() const { return m_view; }
    QChart* chart() const;
    QComboBox* columnBox() const { return m_columns; }
    QLineSeries* line() const { return m_line; }

    // The rank (1-based) of the point nearest to a position of the view's
    // viewport, if one lies close enough; 0 if none.
    int rankAt(const QPoint& viewportPos) const;
    // The position of a rank's point in the view's viewport.
    QPoint positionOf(int rank) const;

signals:
    // A point was clicked: its file's full path.
    void fileChosen(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void placeLabels();
    void hover(int rank, const QPoint& globalPos);
    void applyColours();
    QString describe(int rank) const;

    std::shared_ptr<const velmora::RunRecord> m_run;
    std::vector<std::size_t> m_order;
    QComboBox* m_columns = nullptr;
    QChartView* m_view = nullptr;
    QLabel* m_info = nullptr;
    QLineSeries* m_line = nullptr;
    QScatterSeries* m_marked = nullptr;
    QScatterSeries* m_hovered = nullptr;
    QGraphicsSimpleTextItem* m_top = nullptr;
    QGraphicsSimpleTextItem* m_bottom = nullptr;
};
