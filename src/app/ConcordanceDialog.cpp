/*
 * Searches a run's target files for its keywords on a worker thread and shows the hits, with their
 * context, in a table that can be sorted and copied. Choosing a keyword or context size stops the
 * search under way and starts a new one; its batches reach the model through queued signals, and
 * its end fills the counts and applies the chosen sort. Each search has a number, and signals
 * carrying an older number are dropped. Activating a row reads its file again and opens it with
 * the hits marked.
 */
#include "app/ConcordanceDialog.h"

#include "app/ConcordanceModel.h"
#include "app/FileViewDialog.h"
#include "engine/RunError.h"
#include "engine/text/Decoding.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using velmora::ConcordanceSort;

namespace {

// The sort box's entries after "Text order".
constexpr ConcordanceSort kSorts[] = {ConcordanceSort::File, ConcordanceSort::L1, ConcordanceSort::L2,
                                      ConcordanceSort::L3,   ConcordanceSort::R1, ConcordanceSort::R2,
                                      ConcordanceSort::R3};

} // namespace

ConcordanceWorker::ConcordanceWorker(velmora::ConcordanceQuery query, QObject* parent)
    : QThread(parent), m_search(std::move(query))
{}

// Runs on the worker thread and reports through signals alone. Each way out emits done once, and a
// failure emits its message first, so the dialog knows of the error when done arrives. An
// exception must not leave this function, as QThread does not handle it.
void ConcordanceWorker::run()
{
    try {
        const bool complete = m_search.run([this](std::vector<velmora::ConcordanceHit>&& hits) {
            // A queued signal copies its arguments; through the shared pointer that costs a
            // pointer, not a copy of the hits.
            emit batch(std::make_shared<std::vector<velmora::ConcordanceHit>>(std::move(hits)));
        });
        emit done(complete);
    } catch (const velmora::RunError& e) {
        emit failed(QString::fromUtf8(e.what()));
        emit done(false);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
        emit done(false);
    }
}

QString ConcordanceTableView::cellText(int row, int column) const
{
    // A concordance's rows may still be waiting for their text: a copy
    // holds the text itself, not placeholders.
    if (const auto* concordance = qobject_cast<const ConcordanceModel*>(model()))
        return concordance->textNow(row, column);
    return model()->index(row, column).data().toString();
}

// Builds tab-separated text: a header line, then one line for each row that has a selected cell.
// The columns are those with a selected cell anywhere, and an unselected cell within this grid
// becomes an empty field, so the fields stay aligned. With cells (2, 0) and (5, 1) selected, row 2
// has its text and then an empty field, row 5 an empty field and then its text.
QString ConcordanceTableView::selectionText() const
{
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty())
        return {};
    QList<int> rows, columns;
    QSet<QPair<int, int>> selected;
    for (const QModelIndex& index : indexes) {
        selected.insert({index.row(), index.column()});
        if (!rows.contains(index.row()))
            rows.append(index.row());
        if (!columns.contains(index.column()))
            columns.append(index.column());
    }
    std::sort(rows.begin(), rows.end());
    const QHeaderView* hh = horizontalHeader();
    // Sorted by place on screen, so columns the user has moved are copied in the order shown.
    std::sort(columns.begin(), columns.end(), [hh](int a, int b) { return hh->visualIndex(a) < hh->visualIndex(b); });
    QStringList header;
    for (int column : std::as_const(columns))
        header.append(model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    QString text = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row : std::as_const(rows)) {
        QStringList fields;
        for (int column : std::as_const(columns))
            fields.append(selected.contains({row, column}) ? cellText(row, column) : QString());
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

// Handles Copy before the base class, which would copy the current cell only. An empty selection
// leaves the clipboard as it was.
void ConcordanceTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectionText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

ConcordanceDialog::ConcordanceDialog(std::shared_ptr<const velmora::RunRecord> run, QWidget* parent)
    : QDialog(parent), m_run(std::move(run))
{
    setWindowTitle(tr("Concordance"));
    resize(1100, 640);
    m_listFormat = m_run->job.useTarCorpusList;
    m_files = m_run->countedTargets();
    // The order matters: entry i of this list is item i + 1 of the keyword box, after "All
    // keywords", and startSearch() relies on that offset.
    for (const velmora::KeywordRow& row : m_run->keywords)
        m_keywords.push_back(row.keyword);

    m_keyword = new QComboBox(this);
    m_keyword->addItem(tr("All keywords"));
    for (const std::string& k : m_keywords)
        m_keyword->addItem(qStringOf(k));
    m_context = new QSpinBox(this);
    // The range comes before the value, because the spin box would clamp the value to its default
    // range.
    m_context->setRange(velmora::kMinContextTokens, velmora::kMaxContextTokens);
    m_context->setValue(velmora::kDefaultContextTokens);
    m_sort = new QComboBox(this);
    // After "Text order" the items must follow the order of kSorts, since applySort() picks the
    // sort by position.
    m_sort->addItems({tr("Text order"), tr("File"), "1L", "2L", "3L", "1R", "2R", "3R"});

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Keyword:"), this));
    controls->addWidget(m_keyword, 1);
    controls->addWidget(new QLabel(tr("Context tokens:"), this));
    controls->addWidget(m_context);
    controls->addWidget(new QLabel(tr("Sort:"), this));
    controls->addWidget(m_sort);

    m_model = new ConcordanceModel(this);
    m_table = new ConcordanceTableView(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // One fixed height taken from the font spares measuring the rows' contents.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(ConcordanceModel::Left, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ConcordanceModel::Right, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ConcordanceModel::Keyword, QHeaderView::ResizeToContents);
    // Fitted to the rows in sight only: others would have their text read
    // for nothing, a thousand rows at a time.
    m_table->horizontalHeader()->setResizeContentsPrecision(0);

    m_counts = new QTableWidget(0, 2, this);
    m_counts->setHorizontalHeaderLabels({tr("Keyword or file"), tr("Hits")});
    m_counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_counts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_counts->verticalHeader()->hide();

    auto* split = new QSplitter(this);
    split->addWidget(m_table);
    split->addWidget(m_counts);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    m_status = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    if (m_listFormat) {
        // A frequency list has no running text to show.
        m_status->setText(QString::fromUtf8(velmora::kNoRunningText));
        for (QWidget* w : {static_cast<QWidget*>(m_keyword), static_cast<QWidget*>(m_context),
                           static_cast<QWidget*>(m_sort), static_cast<QWidget*>(m_table)})
            w->setEnabled(false);
        // Leaving before the connections are made means that no control can start a search;
        // showQuery() checks the same flag.
        return;
    }

    // Connected only after the boxes have been filled, so setting them up starts no search. The
    // first one comes from showQuery().
    connect(m_keyword, &QComboBox::currentIndexChanged, this, [this] { startSearch(); });
    connect(m_context, &QSpinBox::valueChanged, this, [this] { startSearch(); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this] { applySort(); });
    // The saved result text is put back once and emptied, so a further signal changes nothing.
    // While a new search runs, the status line belongs to that search.
    connect(m_model, &ConcordanceModel::sorted, this, [this] {
        if (!m_worker && !m_resultText.isEmpty())
            m_status->setText(std::exchange(m_resultText, {}));
    });
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) { openRow(index.row()); });
}

// The worker has no parent to delete it, and destroying a QThread that still runs aborts the
// program. This covers a dialog deleted without having been closed through done().
ConcordanceDialog::~ConcordanceDialog()
{
    stopSearch();
}

void ConcordanceDialog::done(int result)
{
    // Closing the view stops its search at once.
    stopSearch();
    QDialog::done(result);
}

// A keyword that is not in the box gives index -1, which becomes 0, "All keywords". The file given
// here, or none, also applies to later searches started from the controls, until the next call.
void ConcordanceDialog::showQuery(const QString& keyword, const QString& file)
{
    if (m_listFormat)
        return;
    m_onlyFile = file;
    const int index = keyword.isEmpty() ? 0 : m_keyword->findText(keyword, Qt::MatchExactly);
    // Blocked, because the index change would start a search of its own besides the one below.
    // That explicit call is needed even if the index stays the same, as the file may differ.
    const QSignalBlocker block(m_keyword);
    m_keyword->setCurrentIndex(std::max(0, index));
    startSearch();
}

// Does nothing when no search runs. Otherwise it blocks until the thread has ended, and only then
// deletes the worker. Raising the search number makes signals already queued for the old search
// count as stale.
void ConcordanceDialog::stopSearch()
{
    if (!m_worker)
        return;
    ConcordanceWorker* worker = m_worker;
    m_worker = nullptr;
    ++m_search;
    disconnect(worker, nullptr, this, nullptr);
    worker->stop();
    worker->wait();
    delete worker;
}

void ConcordanceDialog::startSearch()
{
    stopSearch();
    velmora::ConcordanceQuery query;
    if (m_onlyFile.isEmpty()) {
        query.files = m_files;
    } else {
        query.files = {m_onlyFile.toStdString()};
    }
    // Item 0 stands for all keywords, so item 3 is m_keywords[2].
    const int k = m_keyword->currentIndex();
    if (k <= 0)
        query.keywords = m_keywords;
    else
        query.keywords = {m_keywords[static_cast<std::size_t>(k - 1)]};
    query.tokenDef = m_run->job.tokenDef;
    query.ignoreCase = m_run->job.ignoreCase;
    query.contextTokens = m_context->value();
    auto* worker = new ConcordanceWorker(query);
    // The model gets the same file and keyword lists as the query, since hits refer to their file
    // by its index in them. It is reset before the worker starts, so no batch can meet the old
    // rows.
    m_model->reset(query.files, query.keywords, worker->index());
    m_counts->setRowCount(0);
    m_status->setText(tr("Searching..."));
    m_resultText.clear();
    m_failed = false;
    m_worker = worker;
    // Signals of a search that was stopped meanwhile may still be queued: they
    // are dropped by number (a new worker may sit at the old one's address).
    const quint64 search = ++m_search;
    connect(worker, &ConcordanceWorker::batch, this, [this, search](ConcordanceBatch hits) {
        if (search != m_search)
            return;
        // Moves the hits out of the shared vector, so a second receiver of this signal could not
        // count on finding them.
        m_model->append(std::move(*hits));
        m_status->setText(tr("Searching... %L1 hits").arg(qlonglong(m_model->hitCount())));
    });
    connect(worker, &ConcordanceWorker::failed, this, [this, search](const QString& message) {
        if (search != m_search)
            return;
        // Remembered for the done signal that follows, so that the counts do not overwrite the
        // error message.
        m_failed = true;
        m_status->setText(message);
    });
    connect(worker, &ConcordanceWorker::done, this, [this, search, worker](bool complete) {
        if (search != m_search)
            return;
        // The signal is sent from inside run(), so the thread may still be on its way out when it
        // arrives here.
        worker->wait();
        // Must be cleared before applySort(), which does nothing while a worker is set.
        m_worker = nullptr;
        worker->deleteLater();
        // Comes before the sort, because applySort() saves the status text written here and shows
        // it again once the rows are sorted.
        updateCounts(!m_failed);
        if (complete)
            applySort();
        // Sent after the sort has been asked for, so a receiver may find the model still sorting.
        emit searchDone(complete);
    });
    worker->start();
}

// Hands the chosen order to the model and shows "Sorting..." meanwhile. The result text is saved
// only if no sort is running: a second choice made during a sort would otherwise save "Sorting..."
// in its place.
void ConcordanceDialog::applySort()
{
    if (m_worker)
        return; // sorted once the search is complete
    const int s = m_sort->currentIndex();
    if (s <= 0) {
        m_model->sortBy(std::nullopt);
        return;
    }
    // The rows keep their order until the worker has sorted them.
    if (!m_model->sorting())
        m_resultText = m_status->text();
    m_status->setText(tr("Sorting..."));
    // Item 0 is text order and has no entry in the array, so item 1, File, is kSorts[0] and item
    // 7, 3R, is kSorts[6].
    m_model->sortBy(kSorts[s - 1]);
}

// Rebuilds the counts table from the model: first the keywords, then the files, each only if it
// has hits. When `final` is false the status line is left alone, which keeps an error message in
// view.
void ConcordanceDialog::updateCounts(bool final)
{
    const std::size_t total = m_model->hitCount();
    qsizetype filesWithHits = 0;
    for (qint64 n : m_model->perFile())
        filesWithHits += n > 0;
    if (final)
        m_status->setText(tr("%L1 hits in %L2 of %L3 files")
                              .arg(qlonglong(total))
                              .arg(filesWithHits)
                              .arg(qlonglong(m_model->files().size())));
    m_counts->setRowCount(0);
    auto addRow = [this](const QString& name, qint64 n, const QString& tip) {
        const int row = m_counts->rowCount();
        m_counts->insertRow(row);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setToolTip(tip);
        m_counts->setItem(row, 0, nameItem);
        auto* count = new QTableWidgetItem;
        // Stored as a number, not as text, so that it compares by value: 9 comes before 10.
        count->setData(Qt::DisplayRole, qlonglong(n));
        m_counts->setItem(row, 1, count);
    };
    const auto& keywords = m_model->keywords();
    for (std::size_t k = 0; k < keywords.size(); ++k)
        if (m_model->perKeyword()[k] > 0)
            addRow(qStringOf(keywords[k]), m_model->perKeyword()[k], tr("keyword"));
    const auto& files = m_model->files();
    for (std::size_t f = 0; f < files.size(); ++f)
        if (m_model->perFile()[f] > 0)
            addRow(QFileInfo(qStringOf(files[f])).fileName(), m_model->perFile()[f], qStringOf(files[f]));
}

// Reads the file anew and searches its text again for all keywords, instead of using the rows in
// the table, which may cover a single keyword. The activated hit is found again by its offset,
// which is valid only if the text is the one searched; hence the stamp comparison first.
void ConcordanceDialog::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const velmora::ConcordanceHit& h = m_model->hit(row);
    const std::string path = m_model->files()[h.file];
    const std::int64_t offset = h.offset();
    std::string text;
    try {
        text = velmora::readTextFile(path);
    } catch (const velmora::RunError& e) {
        m_status->setText(QString::fromUtf8(e.what()));
        return;
    }
    // Its hits would be marked at places of the text the search read.
    const std::optional<velmora::TextStamp> searched =
        m_model->searchIndex() ? m_model->searchIndex()->stamp(h.file) : std::nullopt;
    // With no stamp on record there is nothing to compare, and the file is shown.
    if (searched && velmora::stampOf(path, text) != *searched) {
        m_status->setText(tr("%1 has changed since the search; search again to see its hits.")
                              .arg(QFileInfo(qStringOf(path)).fileName()));
        return;
    }
    // Every keyword of the run is highlighted, not just the one asked for.
    velmora::ConcordanceQuery all;
    all.keywords = m_keywords;
    all.tokenDef = m_run->job.tokenDef;
    all.ignoreCase = m_run->job.ignoreCase;
    // Only the place and length of each hit are used here, so the smallest context will do.
    all.contextTokens = velmora::kMinContextTokens;
    const velmora::ConcordanceSearch search(std::move(all));
    std::vector<std::pair<qint64, qint64>> hits;
    int current = 0;
    for (const velmora::ConcordanceHit& k : search.hitsOfText(text)) {
        // Taken before the hit is added, so the size is the index it is about to get: with two
        // hits already in the list, it becomes number 2. If no offset matches, the first hit stays
        // current.
        if (k.offset() == offset)
            current = static_cast<int>(hits.size());
        hits.emplace_back(k.offset(), velmora::hitLength(k, text));
    }
    auto* view = new FileViewDialog(qStringOf(path), text, hits, current, this);
    // Closing the view frees it at once; one left open goes with this dialog, its parent. As
    // show() does not block, several files can be open together.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
}
