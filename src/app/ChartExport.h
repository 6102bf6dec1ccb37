#pragma once

#include <QImage>
#include <QString>

class QChartView;
class QWidget;

// Saving and copying a chart as a picture: the whole chart at the size it is
// drawn at, also where a scroll area shows only part of it.
namespace ChartExport {

QImage image(QChartView* view);
bool savePng(QChartView* view, const QString& path);
bool saveSvg(QChartView* view, const QString& path, const QString& title);
void copyImage(QChartView* view);

// The colours of a chart from a palette, so that it reads like the window
// around it (light or dark).
void applyPalette(QChartView* view, const QPalette& palette);

// The dialog, the saving and an error box on failure; for the chart windows'
// buttons. `name` is the suggested file name without its ending.
void saveWithDialog(QWidget* parent, QChartView* view, const QString& name, bool svg);

} // namespace ChartExport
