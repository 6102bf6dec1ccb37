/*
 * Builds a sortable table of per-file figures and refills it whenever new ones are handed in.
 * Nothing is calculated here: a changed sample size only goes out as a signal, and results come
 * back through setFigures(), which rewrites the header, the correlation line, the rows and the
 * note. Each file cell carries its path beside the name, and the handler for the current row reads
 * it from there to announce the chosen file.
 */
#include "app/RankingDetailsDialog.h"

#include "widgets/CopyContentsTableWidget.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Positions in this table, unrelated to the ranking table's column numbers. The header labels in
// the constructor follow this order, and ColumnCount must stay last.
enum Column { File, AllTokens, KeyTypes, Rarefied, NormKeyTokens, Top3Share, ColumnCount };

QString twoDecimals(double x)
{
    return QString::number(x, 'f', 2);
}

// An absent coefficient is spelled out, so it can't be mistaken for a rho of 0.00.
QString rhoText(const std::optional<double>& rho)
{
    return rho ? twoDecimals(*rho) : QStringLiteral("undefined");
}

// Stores the number itself, not its text, so that sorting compares values: 9 comes before 10,
// where as text "10" would come first.
QTableWidgetItem* numberItem(const QVariant& value)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

RankingDetailsDialog::RankingDetailsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rankingDetailsDialog"));
    setWindowTitle(QStringLiteral("Ranking Details"));
    auto* layout = new QVBoxLayout(this);

    m_intro = new QLabel(this);
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);

    auto* form = new QFormLayout;
    m_sampleSize = new QSpinBox(this);
    m_sampleSize->setObjectName(QStringLiteral("spinBoxSampleSize"));
    // The minimum, 0, stands for the default, and the spin box shows the special text in place of
    // that value.
    m_sampleSize->setRange(0, std::numeric_limits<int>::max());
    m_sampleSize->setSpecialValueText(QStringLiteral("smallest file"));
    m_sampleSize->setSuffix(QStringLiteral(" tokens"));
    // A typed number is reported once it is complete: entering 1500 does not also signal 1, 15 and
    // 150.
    m_sampleSize->setKeyboardTracking(false);
    m_sampleSize->setToolTip(QStringLiteral("The sample size n of the rarefied keyword types; files shorter than n "
                                            "get no value."));
    form->addRow(QStringLiteral("Sample size n"), m_sampleSize);
    layout->addLayout(form);

    m_table = new CopyContentsTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidgetRankingDetails"));
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("AllTokens"), QStringLiteral("KeyTypes"),
                                        QStringLiteral("Rarefied key types"), QStringLiteral("NormKeyTokens"),
                                        QStringLiteral("Top3Share")});
    // The header items exist only after the labels were set. setFigures() later relies on the one
    // for the rarefied column too.
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* header = m_table->horizontalHeaderItem(c);
        header->setToolTip(headerToolTip(c));
        header->setTextAlignment((c == File ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->setVisible(false);
    layout->addWidget(m_table, 1);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setVisible(false);
    layout->addWidget(m_note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_sampleSize, &QSpinBox::valueChanged, this, &RankingDetailsDialog::sampleSizeChanged);
    connect(m_table, &QTableWidget::cellClicked, m_table, &CopyContentsTableWidget::fileNameClicked);
    // The row is -1 when no cell is current, and a row may have no file item yet; nothing is
    // emitted in either case. Keyboard moves count as well as clicks.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (const QTableWidgetItem* cell = row >= 0 ? m_table->item(row, File) : nullptr)
            emit fileChosen(cell->data(Qt::DecorationRole).toString());
    });
    resize(820, 520);
}

QString RankingDetailsDialog::headerToolTip(int column)
{
    switch (column) {
    case File:
        return QStringLiteral("The file; click its name to open it");
    case AllTokens:
        return QStringLiteral("N: the tokens of the file");
    case KeyTypes:
        return QStringLiteral("The keyword types the file holds");
    // By this formula, a word found once in a file of 4 tokens adds 1 - C(3, 2) / C(4, 2) = 1 -
    // 3/6 = 0.5 at n = 2.
    case Rarefied:
        return QStringLiteral("Rarefied key types (Hurlbert 1971): the expected number of keyword types in a "
                              "random sample of n of the file's N tokens,\nsum over its keyword types w of "
                              "1 - C(N - k_w, n) / C(N, n), k_w the count of w in the file.\nComparable across "
                              "files of different lengths; empty for a file shorter than n and for list-format "
                              "targets.");
    case NormKeyTokens:
        return QStringLiteral("KeyTokens / AllTokens \u00D7 the Norm Freq. base");
    // For example, keyword counts of 50, 30, 10 and 10 give 90 / 100 = 0.9.
    case Top3Share:
        return QStringLiteral("The three largest keyword counts of the file / its KeyTokens.\nNear 1: a few words "
                              "piled into this file drive its rank. Empty when KeyTokens is 0.");
    default:
        return {};
    }
}

void RankingDetailsDialog::setFigures(const velmora::RobustFigures& figures, const QString& note)
{
    const QString n = figures.sampleSize ? QString::number(*figures.sampleSize) : QStringLiteral("none");
    // The header names the sample size the figures were made with, which may differ from the spin
    // box, where 0 stands for the default.
    m_table->horizontalHeaderItem(Rarefied)->setText(figures.sampleSize
                                                         ? QStringLiteral("Rarefied key types at n = %1").arg(n)
                                                         : QStringLiteral("Rarefied key types"));
    m_intro->setText(
        QStringLiteral("Spearman's rho with AllTokens (how far a figure just follows file length; "
                       "|rho| \u2265 0.5 is a warning): NormKeyTypes %1, NormKeyTokens %2, rarefied key types %3.")
            .arg(rhoText(figures.rhoNormKeyTypes), rhoText(figures.rhoNormKeyTokens), rhoText(figures.rhoRarefied)));

    // Refilling can change the current cell; with the table's signals blocked that does not send
    // out a file as if the user had chosen it.
    const QSignalBlocker block(m_table);
    const bool sorting = m_table->isSortingEnabled();
    // With sorting on, setting an item in the sort column could move the row at once, and the
    // remaining cells would land in another file's row.
    m_table->setSortingEnabled(false);
    // Empties the cells but keeps the headers. Absent figures are skipped below, so a value from
    // the previous filling would otherwise stay in its cell.
    m_table->clearContents();
    m_table->setRowCount(int(figures.rows.size()));
    int row = 0;
    for (const velmora::RobustRow& r : figures.rows) {
        auto* file = new QTableWidgetItem(QString::fromStdString(r.baseName));
        // The path the current-row handler reads back; the cell shows only the base name.
        file->setData(Qt::DecorationRole, QString::fromStdString(r.path));
        file->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, File, file);
        m_table->setItem(row, AllTokens, numberItem(qlonglong(r.allTokens)));
        m_table->setItem(row, KeyTypes, numberItem(qlonglong(r.keyTypes)));
        // No value leaves the cell empty, which keeps it apart from a true 0. The same goes for
        // the top-three share.
        if (r.rarefied)
            m_table->setItem(row, Rarefied, numberItem(*r.rarefied));
        m_table->setItem(row, NormKeyTokens, numberItem(r.normKeyTokens));
        if (r.top3)
            m_table->setItem(row, Top3Share, numberItem(*r.top3));
        ++row;
    }
    // Switching sorting back on sorts the finished rows at once by the column and direction chosen
    // before.
    m_table->setSortingEnabled(sorting);
    m_table->resizeColumnsToContents();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}
