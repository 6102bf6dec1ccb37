/*
 * Draws the top keywords of a run as horizontal bars of relative frequency, with a second bar per
 * keyword when reference counts are at hand. bars() sorts the rows, cuts them to the number asked
 * for and scales them; rebuild() turns the result into a new chart that replaces the old one. The
 * spin box and a palette change both lead to rebuild(), so the chart is never patched in place.
 * The run itself is only read.
 */
#include "app/KeywordChartWindow.h"

#include "app/ChartExport.h"
#include "engine/results/RunSummary.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using velmora::RunRecord;

namespace {

// Room for one keyword's label and its bars, so that a hundred keywords stay
// readable: the chart grows and scrolls rather than squeezing them.
constexpr int kRowHeight = 22;
constexpr int kChrome = 150; // title, axis and legend

// A frequency of 50 in 200000 tokens with a norm of 1000000 gives 250. Dividing as double first
// avoids both integer division and an overflow in the product. Without tokens the result is 0
// rather than a division by zero.
double perNorm(velmora::Count freq, double tokens, int norm)
{
    return tokens > 0 ? static_cast<double>(freq) / tokens * norm : 0.0;
}

// The target's token total: from the run where it counted it (reference
// mode), else the sum over the ranked files (keyword-list mode counts no
// corpus total, and ranks every target file it counted).
double targetTokens(const RunRecord& run)
{
    if (run.targetTokens)
        return static_cast<double>(*run.targetTokens);
    velmora::WideCount sum = 0;
    for (const velmora::RankedRow& row : run.ranking)
        sum += row.allTokens;
    return static_cast<double>(sum);
}

// Keyword rows in the order of the run's sort key. Reference mode reports
// them in that order already; keyword-list mode in keyword-file order, which
// the keyword table sorts only when the run ends. Stable, as the run sorts.
std::vector<std::size_t> sortedRows(const RunRecord& run)
{
    // Sorts indexes, not rows, because referenceFreqs runs parallel to keywords and is looked up
    // with the same index.
    std::vector<std::size_t> rows(run.keywords.size());
    std::iota(rows.begin(), rows.end(), std::size_t(0));
    const std::string& section = run.job.sort_section;
    const auto less = [&](std::size_t a, std::size_t b) {
        const velmora::KeywordRow& x = run.keywords[a];
        const velmora::KeywordRow& y = run.keywords[b];
        if (section == "freq")
            return x.freq < y.freq;
        if (section == "keyness")
            return velmora::toReal(x.keyness) < velmora::toReal(y.keyness);
        if (section == "effect_size")
            return velmora::toReal(x.effect) < velmora::toReal(y.effect);
        // Any other sort section ends up here, sorted by keyword.
        return x.keyword < y.keyword; // UTF-8 byte order is code-point order
    };
    const bool descending = run.job.reverse_order;
    // Descending swaps the arguments instead of reversing the result, so ties keep their original
    // order: frequencies 5, 9, 9 give rows 1, 2, 0, where a reversed ascending sort would give 2,
    // 1, 0.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return descending ? less(b, a) : less(a, b); });
    return rows;
}

} // namespace

QList<KeywordChartWindow::Bar> KeywordChartWindow::bars(const RunRecord& run, int n)
{
    const int norm = run.job.normValue;
    const double target = targetTokens(run);
    // Decided once for the whole run: either every bar gets a reference value or none does, which
    // lets rebuild() look at the first bar only. The size check keeps the lookup by row within
    // bounds.
    const bool reference =
        !run.job.keywordListMode() && run.referenceTokens && run.referenceFreqs.size() == run.keywords.size();
    QList<Bar> out;
    for (std::size_t row : sortedRows(run)) {
        if (out.size() >= n)
            break;
        const velmora::KeywordRow& k = run.keywords[row];
        Bar bar{QString::fromStdString(k.keyword), perNorm(k.freq, target, norm), std::nullopt};
        if (reference)
            bar.reference = perNorm(run.referenceFreqs[row], static_cast<double>(*run.referenceTokens), norm);
        out.append(bar);
    }
    return out;
}

// The title is rich text because of its line break. The second line holds text such as "p < 0.01",
// so it is escaped before joining, while the break itself stays outside the escaping.
QString KeywordChartWindow::title(const RunRecord& run, int shown)
{
    const velmora::AnalysisJob& job = run.job;
    QString line = tr("Top %1 of %2 keywords %3")
                       .arg(shown)
                       .arg(run.keywords.size())
                       .arg(QString::fromStdString(velmora::keywordOrderText(job.sort_section, job.reverse_order)));
    if (job.keywordListMode())
        return line + QStringLiteral("<br>") + tr("Keyword lists: target only");
    const QString threshold =
        job.threshold == "0.0" ? tr("no p-value threshold") : tr("p < %1").arg(QString::fromStdString(job.threshold));
    return line + QStringLiteral("<br>") +
           tr("%1, %2; effect size: %3")
               .arg(QString::fromStdString(job.keyness_measure), threshold, QString::fromStdString(job.effect_measure))
               .toHtmlEscaped();
}

KeywordChartWindow::KeywordChartWindow(std::shared_ptr<const RunRecord> run, QWidget* parent)
    : QWidget(parent, Qt::Window), m_run(std::move(run))
{
    setWindowTitle(tr("Keyword Chart"));
    setMinimumSize(800, 500);
    resize(900, 700);

    m_count = new QSpinBox(this);
    m_count->setRange(10, 100);
    // Set before valueChanged is connected, so rebuild() does not run while m_view is still
    // missing.
    m_count->setValue(30);
    auto* savePng = new QPushButton(tr("Save PNG..."), this);
    auto* saveSvg = new QPushButton(tr("Save SVG..."), this);
    auto* copy = new QPushButton(tr("Copy Image"), this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Keywords:"), this));
    bar->addWidget(m_count);
    bar->addStretch(1);
    bar->addWidget(savePng);
    bar->addWidget(saveSvg);
    bar->addWidget(copy);

    m_view = new QChartView(new QChart);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_scroll = new QScrollArea(this);
    // The view fills the scroll area but does not shrink below the minimum height from
    // fitHeight(); beyond that the area scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_view);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_count, &QSpinBox::valueChanged, this, &KeywordChartWindow::rebuild);
    connect(savePng, &QPushButton::clicked, this,
            [this] { ChartExport::saveWithDialog(this, m_view, QStringLiteral("keyword-chart"), false); });
    connect(saveSvg, &QPushButton::clicked, this,
            [this] { ChartExport::saveWithDialog(this, m_view, QStringLiteral("keyword-chart"), true); });
    connect(copy, &QPushButton::clicked, this, [this] { ChartExport::copyImage(m_view); });
    rebuild();
}

QChart* KeywordChartWindow::chart() const
{
    return m_view->chart();
}

void KeywordChartWindow::rebuild()
{
    const QList<Bar> shown = m_run ? bars(*m_run, m_count->value()) : QList<Bar>();
    // Can be less than the spin box asks for when the run has fewer keywords. The title and
    // fitHeight() both use this real number.
    m_shown = int(shown.size());
    auto* chart = new QChart;
    chart->setTitle(m_run ? title(*m_run, m_shown) : QString());
    auto* series = new QHorizontalBarSeries;
    auto* target = new QBarSet(tr("Target"));
    QBarSet* reference = nullptr;
    if (!shown.isEmpty() && shown.front().reference)
        reference = new QBarSet(tr("Reference"));
    QStringList categories;
    // Starting both at 0 keeps zero on the axis, so bar lengths can be compared.
    double low = 0.0;
    double high = 0.0;
    // Bars run from the bottom up: the first keyword goes last, to the top.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        categories << it->keyword;
        target->append(it->target);
        low = std::min(low, it->target);
        high = std::max(high, it->target);
        if (reference) {
            const double r = it->reference.value_or(0.0);
            reference->append(r);
            low = std::min(low, r);
            high = std::max(high, r);
        }
    }
    series->append(target);
    if (reference)
        series->append(reference);
    series->setBarWidth(0.8);
    // The series has to be in the chart, and each axis too, before attachAxis() can link them.
    chart->addSeries(series);

    auto* keywords = new QBarCategoryAxis;
    keywords->append(categories);
    chart->addAxis(keywords, Qt::AlignLeft);
    series->attachAxis(keywords);
    auto* values = new QValueAxis;
    // Leaves 5% of room past the longest bar: 200 gives 210. With no bars, or only zeros, the
    // range becomes 0 to 1, since an empty one could not be drawn. applyNiceNumbers() then widens
    // it to round ticks.
    values->setRange(low, high > low ? high * 1.05 : low + 1.0);
    values->setTitleText(tr("Relative frequency per %1 words").arg(m_run ? m_run->job.normValue : 0));
    values->setLabelFormat(QStringLiteral("%.4g"));
    values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setVisible(reference != nullptr);

    // setChart() hands the previous chart back to the caller, so it is deleted here, after the
    // swap, along with its series, sets and axes.
    QChart* old = m_view->chart();
    m_view->setChart(chart);
    delete old;
    ChartExport::applyPalette(m_view, palette());
    // Set after applyPalette(), so these are the colours the bars end up with.
    target->setColor(palette().color(QPalette::Highlight));
    target->setBorderColor(palette().color(QPalette::Highlight));
    if (reference) {
        reference->setColor(palette().color(QPalette::Mid));
        reference->setBorderColor(palette().color(QPalette::Mid));
    }
    fitHeight();
}

// In reference mode 30 keywords need 150 + 30 * 22 = 810 pixels. Keyword-list mode has one bar per
// keyword, and 22 * 3 / 4 is 16 in integers, so 630 are enough. Relies on m_shown, so rebuild()
// calls it last.
void KeywordChartWindow::fitHeight()
{
    const int perKeyword = m_run && !m_run->job.keywordListMode() ? kRowHeight : kRowHeight * 3 / 4;
    m_view->setMinimumHeight(kChrome + m_shown * perKeyword);
}

// The colours are read from the palette only while building, so a new palette, such as a switch to
// a dark theme, needs a new chart.
void KeywordChartWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}
