/*
 * Counts the run's keywords again on a worker thread started by the constructor, and fills the
 * table once that thread ends. The worker leaves its rows or its error text in shared objects,
 * which the GUI thread reads only after the finish, so they need no lock. Closing and destroying
 * the dialog both go through stop(), which clears the flag handed to the count and waits for the
 * thread.
 */
#include "app/KeywordDispersionDialog.h"

#include "app/ConcordanceModel.h"
#include "engine/RunError.h"
#include "widgets/CopyContentsTableWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Follows the header labels set in the constructor: Keyword 0, Freq 1, Range 2, Range % 3, DP 4.
constexpr int kDpColumn = 4;

// A figure cell: a number that sorts by value; an undefined figure gets no
// cell at all, so it shows empty and sorts after every number.
QTableWidgetItem* figure(const QVariant& value)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

KeywordDispersionDialog::KeywordDispersionDialog(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent)
    : QDialog(parent), m_run(std::move(run))
{
    setWindowTitle(tr("Keyword Dispersion"));
    resize(760, 560);
    m_table = new CopyContentsTableWidget(this);
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels(
        {tr("Keyword"), tr("Freq"), tr("Range"), tr("Range %"), tr("DP"), tr("DPnorm"), tr("D")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_status = new QLabel(tr("Counting the target files..."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    // Both lambdas share ownership of these, since the constructor returns long before either is
    // done with them.
    auto result = std::make_shared<std::vector<velmora::KeywordDispersionRow>>();
    auto error = std::make_shared<QString>();
    m_thread = QThread::create([this, result, error] {
        try {
            *result = velmora::keywordDispersion(*m_run, &m_running);
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    // With the dialog as context object this runs in the GUI thread, where the widgets may be
    // touched. After an error m_rows stays unset, so rows() still gives none.
    connect(m_thread, &QThread::finished, this, [this, result, error] {
        m_thread->deleteLater();
        m_thread = nullptr;
        if (!error->isEmpty())
            m_status->setText(*error);
        else
            fill(*result);
        emit computed();
    });
    m_thread->start();
}

KeywordDispersionDialog::~KeywordDispersionDialog()
{
    stop();
}

void KeywordDispersionDialog::done(int result)
{
    stop();
    QDialog::done(result);
}

void KeywordDispersionDialog::stop()
{
    // Null once the count has finished or been stopped, so the destructor's call after done() does
    // nothing.
    if (!m_thread)
        return;
    QThread* thread = m_thread;
    m_thread = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    m_running.store(0);
    // The worker reads m_run and m_running through this, so it must have ended before the dialog
    // goes; deleting a running QThread would also abort the program.
    thread->wait();
    delete thread;
}

void KeywordDispersionDialog::fill(const std::vector<velmora::KeywordDispersionRow>& rows)
{
    m_rows = rows;
    // With sorting on, a row could move as soon as its sort cell is set, and the remaining cells
    // would land in other rows.
    m_table->setSortingEnabled(false);
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const velmora::KeywordDispersionRow& row = rows[static_cast<std::size_t>(r)];
        const velmora::Dispersion& d = row.figures;
        m_table->setItem(r, 0, new QTableWidgetItem(qStringOf(row.keyword)));
        m_table->setItem(r, 1, figure(qlonglong(d.freq)));
        m_table->setItem(r, 2, figure(qlonglong(d.range)));
        int column = 3;
        for (const std::optional<double>& v : {d.rangePercent, d.dp, d.dpNorm, d.juillandD}) {
            if (v)
                m_table->setItem(r, column, figure(*v));
            // Counted up for a missing figure too: without a DP, column 4 stays empty and DPnorm
            // still goes into column 5.
            ++column;
        }
    }
    // Rows went in in keyword-log order; the sort is stable.
    m_table->setSortingEnabled(true);
    m_table->sortItems(kDpColumn, Qt::AscendingOrder);
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_status->setText(tr("%n keyword(s) over %1 target file(s); DP 0: spread evenly, near 1: in few files.", "",
                         static_cast<int>(rows.size()))
                          .arg(m_run->countedTargets().size()));
}
