#pragma once

#include <QFrame>
#include <QStringList>

// The permanent area of the status bar that sums up the last run (or, before
// one, says what will decide the keyword cut-off). One line, cut with an
// ellipsis where the window is too narrow; the tooltip has every line in
// full; a click asks for the details.
class RunSummaryArea : public QFrame
{
    Q_OBJECT

public:
    explicit RunSummaryArea(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    // What the area shows, uncut.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_lines;
};
