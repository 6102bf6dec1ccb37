#pragma once

#include "engine/results/RunRecord.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QChart;
class QChartView;
class QScrollArea;
class QSpinBox;

// "Keyword Chart": the run's top keywords, in the order the run cut them, as
// horizontal bars of their relative frequency per the run's norm base: the
// target's and the reference's side by side (keyword-list mode: the target's
// only). A window of its own, saved as PNG or SVG or copied as an image.
class KeywordChartWindow : public QWidget
{
    Q_OBJECT

public:
    struct Bar
    {
        QString keyword;
        double target = 0.0;
        std::optional<double> reference; // reference mode only
    };

    explicit KeywordChartWindow(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent = nullptr);

    // The first n keywords by the run's sort key, with their relative
    // frequencies.
    static QList<Bar> bars(const velmora::RunRecord& run, int n);
    static QString title(const velmora::RunRecord& run, int shown);

    QChartView* view() const { return m_view; }
    QChart* chart() const;
    QSpinBox* countBox() const { return m_count; }

public slots:
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();

    std::shared_ptr<const velmora::RunRecord> m_run;
    QSpinBox* m_count = nullptr;
    QScrollArea* m_scroll = nullptr;
    QChartView* m_view = nullptr;
    int m_shown = 0;
};
