/*
 * Holds the current run and at most one tracked window of each of four kinds. Menu actions and the
 * tables' context menus lead to the show methods, which return null without a run, build the
 * window on first need and otherwise bring the existing one forward. Each window is given the run
 * only when it is built, which is why setRun() closes the open ones. The windows delete themselves
 * on close, and the QPointers then read null, so no dangling pointer is left.
 */
#include "app/ResultsViews.h"

#include "app/ConcordanceDialog.h"
#include "app/KeywordChartWindow.h"
#include "app/KeywordDispersionDialog.h"
#include "app/MainWindow.h"
#include "app/RankingChartWindow.h"
#include "app/ResultsMenu.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"

#include <QAction>
#include <QMenu>

// Needs window.resultsMenu and window.ui to exist already. Asking for the four actions here is
// also what makes them appear in the menu.
ResultsViews::ResultsViews(MainWindow& window) : QObject(&window), m_window(window)
{
    // The lambda drops the signal's checked flag and calls with the default arguments, so the menu
    // passes an empty keyword and file.
    connect(window.resultsMenu->action(ResultsMenu::Concordance), &QAction::triggered, this,
            [this] { showConcordance(); });
    connect(window.resultsMenu->action(ResultsMenu::KeywordDispersion), &QAction::triggered, this,
            [this] { showDispersion(); });
    connect(window.resultsMenu->action(ResultsMenu::KeywordChart), &QAction::triggered, this,
            [this] { showKeywordChart(); });
    connect(window.resultsMenu->action(ResultsMenu::RankingChart), &QAction::triggered, this,
            [this] { showRankingChart(); });
    for (QTableWidget* table : {static_cast<QTableWidget*>(window.ui->tableWidgetResults),
                                static_cast<QTableWidget*>(window.ui->tableWidgetFileKeywords),
                                static_cast<QTableWidget*>(window.ui->tableWidgetKeywords)}) {
        // Qt emits customContextMenuRequested only under this policy.
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(table, &QWidget::customContextMenuRequested, this,
                [this, table](const QPoint& pos) { contextMenu(table, pos); });
    }
}

// Null is allowed: the show methods then return null and contextMenu() does nothing.
void ResultsViews::setRun(std::shared_ptr<const velmora::RunRecord> run)
{
    m_run = std::move(run);
    // A view of an earlier run would mix two runs' results.
    if (m_concordance)
        m_concordance->close();
    if (m_dispersion)
        m_dispersion->close();
    if (m_keywordChart)
        m_keywordChart->close();
    if (m_rankingChart)
        m_rankingChart->close();
}

KeywordDispersionDialog* ResultsViews::showDispersion()
{
    if (!m_run)
        return nullptr;
    if (!m_dispersion) {
        m_dispersion = new KeywordDispersionDialog(m_run, &m_window);
        // Without this a closed dialog would only be hidden, m_dispersion would stay set, and the
        // next call would show the old dialog again.
        m_dispersion->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_dispersion->show();
    m_dispersion->raise();
    m_dispersion->activateWindow();
    return m_dispersion;
}

KeywordDispersionDialog* ResultsViews::dispersion() const
{
    return m_dispersion;
}

namespace {

// Shows a new or hidden window, lifts it above its siblings and asks for the keyboard focus. It
// returns its argument with the type kept, so callers can return the result directly.
template <typename Window>
Window* bringForward(Window* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

KeywordChartWindow* ResultsViews::showKeywordChart()
{
    if (!m_run)
        return nullptr;
    if (!m_keywordChart) {
        m_keywordChart = new KeywordChartWindow(m_run, &m_window);
        m_keywordChart->setAttribute(Qt::WA_DeleteOnClose);
    }
    return bringForward(m_keywordChart.data());
}

RankingChartWindow* ResultsViews::showRankingChart()
{
    if (!m_run)
        return nullptr;
    if (!m_rankingChart) {
        m_rankingChart = new RankingChartWindow(m_run, &m_window);
        m_rankingChart->setAttribute(Qt::WA_DeleteOnClose);
        // Connected only where the window is built. Doing it on each call would add a connection
        // each time, and one chosen file would then call selectRankedFile() several times.
        connect(m_rankingChart, &RankingChartWindow::fileChosen, &m_window, &MainWindow::selectRankedFile);
    }
    // data() is needed because template deduction does not see through QPointer to the raw
    // pointer.
    return bringForward(m_rankingChart.data());
}

KeywordChartWindow* ResultsViews::keywordChart() const
{
    return m_keywordChart;
}

RankingChartWindow* ResultsViews::rankingChart() const
{
    return m_rankingChart;
}

ConcordanceDialog* ResultsViews::showConcordance(const QString& keyword, const QString& file)
{
    if (!m_run)
        return nullptr;
    if (!m_concordance) {
        m_concordance = new ConcordanceDialog(m_run, &m_window);
        m_concordance->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_concordance->show();
    m_concordance->raise();
    m_concordance->activateWindow();
    // Outside the creation branch, so a dialog that is already open gets the new keyword and file
    // as well.
    m_concordance->showQuery(keyword, file);
    return m_concordance;
}

ConcordanceDialog* ResultsViews::concordance() const
{
    return m_concordance;
}

// Which table it is decides what a column means, so the three known tables are passed in and
// compared by pointer. In fileKeywords, column 0 gives the path stored in the cell's data, column
// 1 gives nothing, and a cell "house" in column 3 gives {"house", ""}. A file cell without stored
// data ends up as two empty strings, like a cell that offers nothing.
std::pair<QString, QString> ResultsViews::contextTarget(const QTableWidget* table, int row, int column,
                                                        const QTableWidget* ranking, const QTableWidget* fileKeywords,
                                                        const QTableWidget* keywords)
{
    const QTableWidgetItem* cell = table->item(row, column);
    // item() is null for a cell that was never filled.
    if (!cell || cell->text().isEmpty())
        return {};
    // File cells keep the full path under role 1.
    if (column == 0 && (table == ranking || table == fileKeywords))
        return {QString(), cell->data(Qt::DecorationRole).toString()};
    if ((table == keywords && column == 0) || (table == fileKeywords && column >= 2))
        return {cell->text(), QString()};
    return {};
}

void ResultsViews::contextMenu(QTableWidget* table, const QPoint& pos)
{
    const QModelIndex index = table->indexAt(pos);
    if (!m_run || !index.isValid())
        return;
    const auto [keyword, file] = contextTarget(table, index.row(), index.column(), m_window.ui->tableWidgetResults,
                                               m_window.ui->tableWidgetFileKeywords, m_window.ui->tableWidgetKeywords);
    if (keyword.isEmpty() && file.isEmpty())
        return;
    // exec() runs its own event loop until the menu closes and returns null when it is dismissed,
    // which never equals `show`. keyword and file are copies, so changes to the table meanwhile do
    // not affect them. For a scroll area the signal's position is in viewport coordinates, hence
    // the mapping through viewport().
    QMenu menu(table);
    QAction* show = menu.addAction(tr("Show in Context"));
    if (menu.exec(table->viewport()->mapToGlobal(pos)) == show)
        showConcordance(keyword, file);
}
