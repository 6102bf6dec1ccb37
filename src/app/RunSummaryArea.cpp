/*
 * Shows a list of lines as one clickable line of text. setLines() is the way in; text() joins the
 * lines, and both the size hints and the painting work from that joined string, so they agree on
 * what is shown.
 */
#include "app/RunSummaryArea.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QString kSeparator = QStringLiteral("  \u00B7  ");

} // namespace

RunSummaryArea::RunSummaryArea(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("runSummaryArea"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RunSummaryArea::setLines(const QStringList& lines)
{
    m_lines = lines;
    setToolTip(lines.join(QLatin1Char('\n')));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString RunSummaryArea::text() const
{
    return m_lines.join(kSeparator);
}

QSize RunSummaryArea::sizeHint() const
{
    // Room for the whole text, but never most of the bar: the message area
    // keeps its share.
    const int limit = parentWidget() ? parentWidget()->width() * 3 / 5 : 600;
    // The 8 pixels are the margins paintEvent() takes off, 4 on each side. In a parent 1000 wide
    // the limit is 600; in one 300 wide it would be 180 and is raised to 200.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + 8, std::max(limit, 200));
    return {width, fontMetrics().height() + 2};
}

QSize RunSummaryArea::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), 120), fontMetrics().height() + 2};
}

void RunSummaryArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect r = contentsRect().adjusted(4, 0, -4, 0);
    painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

void RunSummaryArea::mouseReleaseEvent(QMouseEvent* event)
{
    // A press inside that is released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
