#pragma once

#include "engine/results/RobustRanking.h"

#include <QDialog>

class CopyContentsTableWidget;
class QLabel;
class QSpinBox;

// Ranking Details: per ranked file the figures that do not grow with its
// length (rarefied keyword types, the top-three share) beside its tokens,
// keyword types and NormKeyTokens. Sortable and copyable like the result
// tables; choosing a row chooses the file in the ranking table.
class RankingDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RankingDetailsDialog(QWidget* parent = nullptr);

    // The figures to show; note says what is missing (still counting, a
    // file no longer readable), or is empty.
    void setFigures(const velmora::RobustFigures& figures, const QString& note);

    CopyContentsTableWidget* table() const { return m_table; }
    // 0: the default sample size (the smallest file's tokens).
    QSpinBox* sampleSizeBox() const { return m_sampleSize; }

    static QString headerToolTip(int column);

signals:
    void fileChosen(const QString& path);
    void sampleSizeChanged(int n); // 0: the default

private:
    QLabel* m_intro = nullptr;
    QLabel* m_note = nullptr;
    QSpinBox* m_sampleSize = nullptr;
    CopyContentsTableWidget* m_table = nullptr;
};
