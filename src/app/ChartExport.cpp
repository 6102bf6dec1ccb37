/*
 * Turns a chart view into a picture for a file or the clipboard, and colours a chart from a
 * palette. PNG files and clipboard images both come from one raster image, while SVG output paints
 * the same scene into a generator, so the formats share size and content. The dialog function asks
 * for a path, hands it to the matching saver and reports a failure to the user.
 */
#include "app/ChartExport.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLegend>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <QXYSeries>

namespace ChartExport {

namespace {

// A view without width or height still counts as one pixel, because a QImage of size zero is null
// and cannot be painted on.
QSize drawnSize(QChartView* view)
{
    return view->size().expandedTo(QSize(1, 1));
}

// Painting the scene instead of grabbing the widget includes parts that are scrolled out of sight.
// The scene keeps its aspect ratio, so with other proportions a strip of the target stays
// uncovered and shows the background filled in beforehand.
void render(QChartView* view, QPainter& painter, const QSize& size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    view->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), view->sceneRect());
}

} // namespace

QImage image(QChartView* view)
{
    const QSize size = drawnSize(view);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before anything is painted.
    out.fill(view->chart()->backgroundBrush().color());
    QPainter painter(&out);
    render(view, painter, size);
    painter.end();
    return out;
}

bool savePng(QChartView* view, const QString& path)
{
    // The format is named outright, so the file is a PNG whatever the ending of the path.
    return image(view).save(path, "PNG");
}

bool saveSvg(QChartView* view, const QString& path, const QString& title)
{
    const QSize size = drawnSize(view);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    painter.fillRect(QRect(QPoint(0, 0), size), view->chart()->backgroundBrush());
    render(view, painter, size);
    return painter.end();
}

void copyImage(QChartView* view)
{
    QApplication::clipboard()->setImage(image(view));
}

void applyPalette(QChartView* view, const QPalette& palette)
{
    QChart* chart = view->chart();
    const QColor text = palette.color(QPalette::WindowText);
    const QColor grid = palette.color(QPalette::Mid);
    chart->setBackgroundBrush(palette.color(QPalette::Window));
    chart->setPlotAreaBackgroundBrush(palette.color(QPalette::Base));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(text);
    chart->legend()->setLabelColor(text);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(grid);
        axis->setGridLineColor(grid);
    }
    // The view's own brush colours the area around the chart, which the chart's background does
    // not reach.
    view->setBackgroundBrush(palette.color(QPalette::Window));
}

void saveWithDialog(QWidget* parent, QChartView* view, const QString& name, bool svg)
{
    const QString ending = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    const QString filter = svg ? QObject::tr("SVG image (*.svg)") : QObject::tr("PNG image (*.png)");
    QString path =
        QFileDialog::getSaveFileName(parent, svg ? QObject::tr("Save Chart as SVG") : QObject::tr("Save Chart as PNG"),
                                     QDir::home().filePath(name + ending), filter);
    if (path.isEmpty())
        return;
    // A name typed without the ending gets it: "run" becomes "run.png", while "run.PNG" stays as
    // it is.
    if (!path.endsWith(ending, Qt::CaseInsensitive))
        path += ending;
    const bool saved = svg ? saveSvg(view, path, view->chart()->title()) : savePng(view, path);
    if (!saved)
        QMessageBox::critical(parent, QStringLiteral("Velmora Error"),
                              QObject::tr("The chart could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace ChartExport
