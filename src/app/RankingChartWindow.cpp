/*
 * Shows one run's ranking as a falling curve and ties the points back to files. A column change
 * runs the rebuild, which sorts row indexes into m_order and derives the points, markers, axes,
 * title and corner labels from it. Ranks are 1-based throughout: rank r is point r - 1 of the line
 * and entry r - 1 of m_order, which in turn indexes the run's ranking, so line and order must be
 * replaced together. Mouse events of the view's viewport are turned into a rank, which drives the
 * tooltip and the info line or sends out the file's path.
 */
#include "app/RankingChartWindow.h"

#include "app/ChartExport.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

using velmora::RankedRow;
using velmora::RunRecord;

namespace {

constexpr int kHoverDistance = 16; // pixels from a point that still hover it
constexpr int kLabelGap = 10;

// Six significant digits in the shorter of fixed and exponent form: 0.1234567 reads 0.123457,
// while a count of 1234567 reads 1.23457e+06.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// A range test, so it relies on the four key columns standing next to each other in the enum (1 to
// 4).
bool keyColumn(int column)
{
    return column >= RankingChartWindow::KeyTypes && column <= RankingChartWindow::NormKeyTokens;
}

} // namespace

QString RankingChartWindow::columnName(int column)
{
    // The array index is the column number, so the order must follow the Column enum, with the
    // file column at 0. A number outside 0 to 6 gives a null string.
    static const char* const names[] = {"File",          "KeyTypes", "KeyTokens", "NormKeyTypes",
                                        "NormKeyTokens", "AllTypes", "AllTokens"};
    return column >= 0 && column < 7 ? QString::fromLatin1(names[column]) : QString();
}

// Counts become doubles here for plotting and display only; sorting by a count compares the
// integers in profile(). A column without a figure gives 0.
double RankingChartWindow::value(const RankedRow& row, int column)
{
    switch (column) {
    case KeyTypes:
        return static_cast<double>(row.keyTypes);
    case KeyTokens:
        return static_cast<double>(row.keyTokens);
    case NormKeyTypes:
        return row.normKeyTypes;
    case NormKeyTokens:
        return row.normKeyTokens;
    case AllTypes:
        return static_cast<double>(row.allTypes);
    case AllTokens:
        return static_cast<double>(row.allTokens);
    default:
        return 0.0;
    }
}

std::vector<std::size_t> RankingChartWindow::profile(const RunRecord& run, int column)
{
    // Sorts indexes rather than rows, so the run stays untouched and an entry can still be looked
    // up in its ranking. With values 5, 9, 5 the result is 1, 0, 2.
    std::vector<std::size_t> rows(run.ranking.size());
    std::iota(rows.begin(), rows.end(), std::size_t(0));
    // Exact integer comparison for the count columns: doubles would tie
    // counts beyond 2^53.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        const RankedRow& x = run.ranking[a];
        const RankedRow& y = run.ranking[b];
        switch (column) {
        case KeyTypes:
            return x.keyTypes > y.keyTypes;
        case KeyTokens:
            return x.keyTokens > y.keyTokens;
        case AllTypes:
            return x.allTypes > y.allTypes;
        case AllTokens:
            return x.allTokens > y.allTokens;
        // The normalised columns are doubles already. For an unknown column both sides are 0,
        // nothing counts as larger and the ranking's own order remains.
        default:
            return value(x, column) > value(y, column);
        }
    });
    return rows;
}

RankingChartWindow::RankingChartWindow(std::shared_ptr<const RunRecord> run, QWidget* parent)
    : QWidget(parent, Qt::Window), m_run(std::move(run))
{
    setWindowTitle(tr("Ranking Chart"));
    setMinimumSize(800, 500);
    resize(1000, 640);

    m_columns = new QComboBox(this);
    // Each entry carries its column number as item data, which column() reads back; the entry's
    // index is that number minus KeyTypes.
    for (int c = KeyTypes; c <= AllTokens; ++c)
        m_columns->addItem(columnName(c), c);
    m_columns->setCurrentIndex(NormKeyTypes - KeyTypes);
    auto* savePng = new QPushButton(tr("Save PNG..."), this);
    auto* saveSvg = new QPushButton(tr("Save SVG..."), this);
    auto* copy = new QPushButton(tr("Copy Image"), this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Order by:"), this));
    bar->addWidget(m_columns);
    bar->addStretch(1);
    bar->addWidget(savePng);
    bar->addWidget(saveSvg);
    bar->addWidget(copy);

    auto* chart = new QChart;
    chart->legend()->setVisible(false);
    m_line = new QLineSeries;
    m_marked = new QScatterSeries;
    m_marked->setMarkerSize(8);
    m_hovered = new QScatterSeries;
    m_hovered->setMarkerSize(12);
    chart->addSeries(m_line);
    chart->addSeries(m_marked);
    chart->addSeries(m_hovered);
    auto* ranks = new QValueAxis;
    ranks->setTitleText(tr("Rank"));
    ranks->setLabelFormat(QStringLiteral("%d"));
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(ranks, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    // A series can be attached to an axis only once both belong to the chart. The mapping between
    // values and positions also goes through these axes.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(ranks);
        series->attachAxis(values);
    }
    // As children of the chart, the labels are placed in its coordinates, the same ones plotArea()
    // uses, and are deleted with it. The raised Z value keeps them above the curve.
    m_top = new QGraphicsSimpleTextItem(chart);
    m_bottom = new QGraphicsSimpleTextItem(chart);
    m_top->setZValue(10);
    m_bottom->setZValue(10);

    m_view = new QChartView(chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    // Without tracking, moves arrive only while a button is held. The view is a scroll area, so
    // its mouse events go to the viewport, and the filter has to sit there.
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    m_info = new QLabel(this);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_info);

    // Connected only now because filling the box and choosing its default also change the index,
    // and a rebuild needs the series, labels and info line to exist. The first rebuild is the
    // explicit call at the end.
    connect(m_columns, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    connect(savePng, &QPushButton::clicked, this,
            [this] { ChartExport::saveWithDialog(this, m_view, QStringLiteral("ranking-chart"), false); });
    connect(saveSvg, &QPushButton::clicked, this,
            [this] { ChartExport::saveWithDialog(this, m_view, QStringLiteral("ranking-chart"), true); });
    connect(copy, &QPushButton::clicked, this, [this] { ChartExport::copyImage(m_view); });
    applyColours();
    rebuild();
}

QChart* RankingChartWindow::chart() const
{
    return m_view->chart();
}

int RankingChartWindow::column() const
{
    return m_columns->currentData().toInt();
}

void RankingChartWindow::setColumn(int column)
{
    // Expects KeyTypes to AllTokens: NormKeyTypes (3) selects index 2. Choosing the current column
    // again emits no change, so nothing is rebuilt.
    m_columns->setCurrentIndex(column - KeyTypes);
}

// Only the key columns speak of typicality; the plain size columns are just high or low.
QString RankingChartWindow::groupLabel(bool top) const
{
    if (keyColumn(column()))
        return top ? tr("Most typical") : tr("Least typical");
    return top ? tr("Highest") : tr("Lowest");
}

QStringList RankingChartWindow::labelledFiles() const
{
    QStringList out;
    const int n = int(m_order.size());
    const int top = std::min(kLabelled, n);
    // The bottom group takes only what the top group leaves, so no file is named twice: 4 files
    // give 3 and 1, 2 files give 2 and 0. rebuild() repeats this split for the markers and ranks,
    // and the two must agree.
    const int bottom = std::min(kLabelled, n - top);
    for (int r = 0; r < top; ++r)
        out << QString::fromStdString(m_run->ranking[m_order[r]].baseName);
    for (int r = n - bottom; r < n; ++r)
        out << QString::fromStdString(m_run->ranking[m_order[r]].baseName);
    return out;
}

QString RankingChartWindow::hoverText() const
{
    return m_info->text();
}

void RankingChartWindow::rebuild()
{
    const int c = column();
    // Without a run the order is empty, and the other methods take that as their sign not to touch
    // m_run.
    m_order = m_run ? profile(*m_run, c) : std::vector<std::size_t>();
    const int n = int(m_order.size());
    QList<QPointF> points;
    points.reserve(n);
    // Both bounds start at 0, so the value axis includes zero even when the figures all lie far
    // above it.
    double low = 0.0;
    double high = 0.0;
    for (int r = 0; r < n; ++r) {
        const double v = value(m_run->ranking[m_order[r]], c);
        points.append(QPointF(r + 1, v));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    m_line->replace(points);
    // A single file is a point, not a line.
    m_line->setPointsVisible(n == 1);

    const int top = std::min(kLabelled, n);
    const int bottom = std::min(kLabelled, n - top);
    QList<QPointF> marked;
    for (int r = 0; r < top; ++r)
        marked.append(points[r]);
    for (int r = n - bottom; r < n; ++r)
        marked.append(points[r]);
    m_marked->replace(marked);
    m_hovered->clear();

    auto* ranks = qobject_cast<QValueAxis*>(chart()->axes(Qt::Horizontal).value(0));
    auto* values = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0));
    // A single point gets the range 0 to 2, which puts rank 1 in the middle.
    ranks->setRange(n > 1 ? 1.0 : 0.0, n > 1 ? double(n) : 2.0);
    if (n > 1)
        ranks->applyNiceNumbers();
    // Rounding to nice numbers may pull the lower end down to 0, a rank that does not exist; this
    // moves it back to 1.
    ranks->setMin(std::max(ranks->min(), n > 1 ? 1.0 : 0.0));
    // Leaves 5% headroom: 0 to 200 becomes 0 to 210 before rounding. If all values are 0 the range
    // is 0 to 1, as an axis needs some extent.
    values->setRange(low, high > low ? high + (high - low) * 0.05 : low + 1.0);
    values->applyNiceNumbers();
    values->setTitleText(columnName(c));

    chart()->setTitle(tr("%1 target files by %2, largest first").arg(n).arg(columnName(c)));

    QStringList topLines{groupLabel(true)};
    QStringList bottomLines{groupLabel(false)};
    const QStringList files = labelledFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Turns a position in the joined list into a rank. With 10 files, i = 2 is rank 3 and i =
        // 3 is 10 - 3 + 0 + 1 = 8, the first of the bottom group.
        const int rank = i < top ? i + 1 : n - bottom + (i - top) + 1;
        // Name and value go in through one arg() call, so a percent sequence within a file name is
        // not taken for a placeholder.
        const QString line = QStringLiteral("%1. %2 (%3)").arg(rank).arg(files[i], number(points[rank - 1].y()));
        (i < top ? topLines : bottomLines) << line;
    }
    m_top->setText(top > 0 ? topLines.join(QLatin1Char('\n')) : QString());
    m_bottom->setText(bottom > 0 ? bottomLines.join(QLatin1Char('\n')) : QString());
    m_info->setText(n > 0 ? tr("Point at the profile for a file's figures; click to select it in the ranking table.")
                          : tr("No ranked files."));
    // The labels are aligned by their size, so this must follow the new texts.
    placeLabels();
}

void RankingChartWindow::placeLabels()
{
    if (m_order.empty())
        return;
    // A profile falls from the upper left to the lower right, which leaves
    // the other two corners free: the most typical files are named in the
    // upper right, the least typical in the lower left (their points are
    // marked, and each name carries its rank).
    const QRectF plot = chart()->plotArea();
    const QRectF top = m_top->boundingRect();
    m_top->setPos(plot.right() - kLabelGap - top.width(), plot.top() + kLabelGap);
    const QRectF bottom = m_bottom->boundingRect();
    m_bottom->setPos(plot.left() + kLabelGap, plot.bottom() - kLabelGap - bottom.height());
}

// The inverse of the mapping in rankAt(): value to chart, to scene, to viewport. The rank must lie
// between 1 and the number of points.
QPoint RankingChartWindow::positionOf(int rank) const
{
    const QPointF inChart = chart()->mapToPosition(m_line->at(rank - 1), m_line);
    return m_view->mapFromScene(chart()->mapToScene(inChart));
}

int RankingChartWindow::rankAt(const QPoint& viewportPos) const
{
    const int n = int(m_order.size());
    if (n == 0)
        return 0;
    const QPointF pos = chart()->mapFromScene(m_view->mapToScene(viewportPos));
    // The plot area is widened by the hover distance so that points on its edge can be reached
    // from just outside.
    if (!chart()->plotArea().adjusted(-kHoverDistance, -kHoverDistance, kHoverDistance, kHoverDistance).contains(pos))
        return 0;
    // Points lie in rank order along x: look only at those within reach.
    const double x = chart()->mapToValue(pos, m_line).x();
    // Ranks covered by one pixel. At 2 ranks per pixel the reach is 32 ranks to each side; with
    // few files it is at least 1, so the neighbouring points are still tested.
    const double perPixel =
        std::abs(chart()->mapToValue(pos + QPointF(1, 0), m_line).x() - chart()->mapToValue(pos, m_line).x());
    const double reach = std::max(1.0, perPixel * kHoverDistance);
    const int from = std::max(1, int(std::floor(x - reach)));
    const int to = std::min(n, int(std::ceil(x + reach)));
    int best = 0;
    // Distances are compared squared, so the limit is 256. A point 12 across and 9 down (225) is
    // hit, and one exactly 16 pixels away still counts.
    double bestDistance = kHoverDistance * kHoverDistance;
    for (int r = from; r <= to; ++r) {
        const QPointF p = chart()->mapToPosition(m_line->at(r - 1), m_line);
        const double d = (p.x() - pos.x()) * (p.x() - pos.x()) + (p.y() - pos.y()) * (p.y() - pos.y());
        if (d <= bestDistance) {
            // On equal distance the better rank wins.
            if (d < bestDistance || best == 0)
                best = r;
            bestDistance = d;
        }
    }
    return best;
}

QString RankingChartWindow::describe(int rank) const
{
    const RankedRow& row = m_run->ranking[m_order[rank - 1]];
    QStringList figures;
    for (int c = KeyTypes; c <= AllTokens; ++c)
        figures << QStringLiteral("%1 %2").arg(columnName(c), number(value(row, c)));
    return QStringLiteral("%1. %2: %3").arg(rank).arg(QString::fromStdString(row.baseName), figures.join(", "));
}

void RankingChartWindow::hover(int rank, const QPoint& globalPos)
{
    // Rank 0 means no point. The info line keeps the last file's figures, so its text can still be
    // selected after the pointer has moved away.
    if (rank == 0) {
        m_hovered->clear();
        QToolTip::hideText();
        return;
    }
    m_hovered->replace(QList<QPointF>{m_line->at(rank - 1)});
    const QString text = describe(rank);
    m_info->setText(text);
    const QString path = QString::fromStdString(m_run->ranking[m_order[rank - 1]].path);
    QToolTip::showText(globalPos, text + QLatin1Char('\n') + path, m_view);
}

bool RankingChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            hover(rankAt(mouse->position().toPoint()), mouse->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons count as rank 0 and choose nothing.
            const int rank = mouse->button() == Qt::LeftButton ? rankAt(mouse->position().toPoint()) : 0;
            if (rank > 0)
                emit fileChosen(QString::fromStdString(m_run->ranking[m_order[rank - 1]].path));
        } else if (event->type() == QEvent::Leave) {
            hover(0, {});
        }
    }
    // The event is passed on even after it was used here, so the chart view still gets it.
    return QWidget::eventFilter(watched, event);
}

void RankingChartWindow::applyColours()
{
    const QPalette& p = palette();
    ChartExport::applyPalette(m_view, p);
    QPen pen(p.color(QPalette::Highlight));
    pen.setWidthF(2.0);
    m_line->setPen(pen);
    m_marked->setColor(p.color(QPalette::WindowText));
    m_marked->setBorderColor(p.color(QPalette::Window));
    m_hovered->setColor(p.color(QPalette::Highlight));
    m_hovered->setBorderColor(p.color(QPalette::WindowText));
    m_top->setBrush(p.color(QPalette::WindowText));
    m_bottom->setBrush(p.color(QPalette::WindowText));
}

void RankingChartWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_view is null until the constructor sets it, and it is set after the series and labels, so
    // a view in place means everything applyColours() touches exists.
    if (event->type() == QEvent::PaletteChange && m_view)
        applyColours();
}
