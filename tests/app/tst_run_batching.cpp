// Rows of a run reach the tables in batches: what a batch may and may not
// change. Real runs over a generated corpus of many small files, and rows
// handed to the window the way the worker's signals hand them.
#if __has_include("config/Global.h")
#include "config/Global.h"
#else
#include "app/Global.h"
#endif
#include "app/MainWindow.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/FilePair.h"
#include "worker/WorkThread.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFiles = 1200;
constexpr int kKeywords = 40;

QString keyword(int i)
{
    return QStringLiteral("key") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26);
}

// How many keywords file i holds: a few, with the widest file late in the
// list, so that the "Key" columns grow while the table is already long.
int keywordsOf(int i)
{
    if (i == kFiles - 7)
        return kKeywords;
    if (i == kFiles / 2)
        return 20;
    return 1 + (i * 7) % 9;
}

// Keyword-list mode: target files fNNNN.txt, each with its keywords once and
// filler words, and one keyword file.
struct Corpus
{
    QTemporaryDir dir;
    QStringList targets;
    QString keywordFile;

    Corpus()
    {
        QFile list(dir.filePath(QStringLiteral("keywords.txt")));
        if (!list.open(QIODevice::WriteOnly))
            return;
        for (int k = 0; k < kKeywords; ++k)
            list.write(keyword(k).toUtf8() + ' ');
        keywordFile = list.fileName();
        for (int i = 0; i < kFiles; ++i) {
            QFile f(dir.filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
            if (!f.open(QIODevice::WriteOnly))
                return;
            QByteArray text;
            for (int k = 0; k < keywordsOf(i); ++k)
                text += keyword(k).toUtf8() + ' ';
            for (int w = 0; w < 200; ++w)
                text += (w % 3 ? "river stone light " : "garden\n");
            f.write(text);
            targets.append(f.fileName());
        }
    }
};

QList<QByteArray> logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeLast();  // the final line feed
    lines.removeFirst(); // the header
    return lines;
}

// A table row as tab-separated text, the way the logs write it.
QByteArray rowText(QTableWidget* table, int row, QList<int> columns)
{
    QStringList fields;
    for (int c : columns)
        fields.append(table->item(row, c) ? table->item(row, c)->text() : QString());
    return fields.join(QLatin1Char('\t')).toUtf8();
}

QByteArray fileKeywordsText(QTableWidget* table, int row)
{
    QByteArray text = table->item(row, 0)->text().toUtf8();
    for (int c = 2; c < table->columnCount() && table->item(row, c); ++c)
        text += '\t' + table->item(row, c)->text().toUtf8();
    return text;
}

QVariantList fileRow(const QString& path, const QStringList& words = {})
{
    QVariantList row{QVariant::fromValue(FilePair{path.section(QLatin1Char('/'), -1), path})};
    for (const QString& w : words)
        row.append(w);
    return row;
}

QVariantList rankRow(const QString& path, double normKeyTypes)
{
    return {QVariant::fromValue(FilePair{path.section(QLatin1Char('/'), -1), path}),
            qlonglong(1),
            qlonglong(2),
            normKeyTypes,
            1.0,
            qlonglong(3),
            qlonglong(4)};
}

} // namespace

class TestRunBatching : public QObject
{
    Q_OBJECT

    std::unique_ptr<Corpus> corpus;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<QTemporaryDir> logs;

    bool waitForFinish(int ms = 60000)
    {
        return QTest::qWaitFor([&] { return !w->workThread; }, ms);
    }

    // Starts a keyword-list run over the corpus.
    void start()
    {
        w->ui->listWidgetTarCorpus->addFiles(corpus->targets);
        w->ui->listWidgetKeywordCorpus->addFiles({corpus->keywordFile});
        w->ui->tabWidget->setCurrentIndex(1);
        w->ui->pushButtonStart->click();
        QVERIFY(w->workThread);
    }

    // Calls `act` once, from the progress bar, when the run is ranking files.
    template <class Act>
    void whenRanking(Act act)
    {
        auto done = std::make_shared<bool>(false);
        connect(w->ui->progressBar, &QProgressBar::valueChanged, this, [this, done, act] {
            if (!*done && w->processedFiles > kFiles + 20) {
                *done = true;
                act();
            }
        });
    }

    // Every row in the ranking and file-keywords tables is a row of the logs,
    // in any order, and the counts agree.
    void checkTablesMatchLogs(QTableWidget* results, QTableWidget* fk)
    {
        QList<QByteArray> stats = logLines(w->loggerStatsFile);
        QList<QByteArray> shown;
        for (int r = 0; r < results->rowCount(); ++r)
            shown.append(rowText(results, r, {0, 1, 2, 3, 4, 5, 6}));
        // The log writes reals in its own format; compare the counting columns.
        auto counts = [](const QByteArray& line) {
            const QList<QByteArray> f = line.split('\t');
            return f.at(0) + '\t' + f.at(1) + '\t' + f.at(2) + '\t' + f.at(5) + '\t' + f.at(6);
        };
        QList<QByteArray> want, got;
        for (const QByteArray& line : stats)
            want.append(counts(line));
        for (const QByteArray& line : shown)
            got.append(counts(line));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, want);

        QList<QByteArray> fkWant = logLines(w->loggerFileKeywordsFile), fkGot;
        for (QByteArray& line : fkWant)
            if (line.endsWith('\t'))
                line.chop(1); // a file without keywords
        for (int r = 0; r < fk->rowCount(); ++r)
            fkGot.append(fileKeywordsText(fk, r));
        std::sort(fkWant.begin(), fkWant.end());
        std::sort(fkGot.begin(), fkGot.end());
        QCOMPARE(fkGot, fkWant);
    }

private slots:
    void initTestCase()
    {
        Updates::checkOnStartup = false;
        corpus = std::make_unique<Corpus>();
        QCOMPARE(corpus->targets.size(), kFiles);
    }

    void init()
    {
        w = std::make_unique<MainWindow>();
        logs = std::make_unique<QTemporaryDir>();
        w->loggerKeywordsFile = logs->filePath(QStringLiteral("logger_keywords.txt"));
        w->loggerFileKeywordsFile = logs->filePath(QStringLiteral("logger_file_keywords.txt"));
        w->loggerStatsFile = logs->filePath(QStringLiteral("logger_stats.txt"));
    }

    void cleanup()
    {
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        w.reset();
    }

    // Whenever the window looks during a run, each table holds the rows
    // received so far, in the order they came; the finish sorts them all.
    void rowOrderDuringRunAndSortAfter()
    {
        start();
        QList<QVariantList> ranked, filekeyed;
        connect(w->workThread, &WorkThread::ranked, this, [&](const QVariantList& row) { ranked.append(row); });
        connect(w->workThread, &WorkThread::filekeyed, this, [&](const QVariantList& row) { filekeyed.append(row); });
        auto* results = w->ui->tableWidgetResults;
        auto* fk = w->ui->tableWidgetFileKeywords;
        int looks = 0, partial = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            // From the worker's start (Start disabled) to the end of the finish.
            if (!w->workThread || w->ui->pushButtonStart->isEnabled())
                return;
            ++looks;
            QVERIFY(!results->isSortingEnabled());
            QVERIFY(results->rowCount() <= ranked.size());
            QVERIFY(fk->rowCount() <= filekeyed.size());
            if (results->rowCount() < ranked.size() || fk->rowCount() < filekeyed.size())
                ++partial;
            for (int r = 0; r < results->rowCount(); ++r)
                QCOMPARE(results->item(r, 0)->data(Qt::DecorationRole),
                         QVariant(ranked.at(r).at(0).value<FilePair>().path));
            for (int r = 0; r < fk->rowCount(); ++r) {
                const QVariantList& row = filekeyed.at(r);
                QCOMPARE(fk->item(r, 0)->data(Qt::DecorationRole), QVariant(row.at(0).value<FilePair>().path));
                QVERIFY(fk->columnCount() >= row.size() + 1);
                for (int k = 1; k < row.size(); ++k)
                    QCOMPARE(fk->item(r, k + 1)->text(), row.at(k).toString());
                QVERIFY(row.size() + 1 == fk->columnCount() || !fk->item(r, row.size() + 1));
            }
        });
        look.start(2);
        QVERIFY(waitForFinish());
        look.stop();
        QVERIFY(looks > 0);
        qInfo("looked %d times, %d with rows still waiting", looks, partial);

        QCOMPARE(ranked.size(), kFiles);
        QCOMPARE(results->rowCount(), kFiles);
        QCOMPARE(fk->rowCount(), kFiles);
        QCOMPARE(fk->columnCount(), kKeywords + 2);
        QCOMPARE(fk->horizontalHeaderItem(kKeywords + 1)->text(), QStringLiteral("Key %1").arg(kKeywords));
        checkTablesMatchLogs(results, fk);
        // Sorting is on: by "NormKeyTypes", largest first, ties in arrival order.
        QVERIFY(results->isSortingEnabled() && fk->isSortingEnabled());
        QStringList arrival;
        for (const QVariantList& row : std::as_const(ranked))
            arrival.append(row.at(0).value<FilePair>().path);
        for (int r = 1; r < results->rowCount(); ++r) {
            const double above = results->item(r - 1, 3)->data(Qt::DisplayRole).toDouble();
            const double here = results->item(r, 3)->data(Qt::DisplayRole).toDouble();
            QVERIFY(above >= here);
            if (above == here)
                QVERIFY(arrival.indexOf(results->item(r - 1, 0)->data(Qt::DecorationRole).toString()) <
                        arrival.indexOf(results->item(r, 0)->data(Qt::DecorationRole).toString()));
        }
    }

    // Rows still waiting when the run ends are shown before the finish: when
    // Start is enabled again, the tables are complete and sorted.
    void finishWaitsForRows()
    {
        w->threadStarted();
        w->queueRanks(rankRow("/p/low.txt", 1.0));
        w->queueRanks(rankRow("/p/high.txt", 9.0));
        w->queueFileKeywords(fileRow("/p/low.txt", {"war"}));
        w->queueFileKeywords(fileRow("/p/high.txt", {"war", "peace"}));
        w->queueKeywords({QStringLiteral("war"), qlonglong(2), 3.5, 1.5});
        w->queueKeywords({QStringLiteral("peace"), qlonglong(1), 7.5, 2.5});
        w->threadFinished();
        auto* results = w->ui->tableWidgetResults;
        if (!w->ui->pushButtonStart->isEnabled()) {
            QVERIFY(!results->isSortingEnabled());
            QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));
        }
        QVERIFY(results->isSortingEnabled());
        QCOMPARE(w->ui->progressBar->value(), 100);
        QCOMPARE(results->rowCount(), 2);
        QCOMPARE(results->item(0, 0)->text(), QStringLiteral("high.txt"));
        QCOMPARE(w->ui->tableWidgetFileKeywords->rowCount(), 2);
        QCOMPARE(w->ui->tableWidgetFileKeywords->columnCount(), 4);
        QCOMPARE(w->ui->tableWidgetKeywords->rowCount(), 2);
        QCOMPARE(w->ui->tableWidgetKeywords->item(0, 0)->text(), QStringLiteral("peace"));
        QTest::qWait(100);
        QCOMPARE(results->rowCount(), 2);
    }

    // The finish leaves the file-keywords table as Qt's stable sort by its
    // sort indicator leaves it: rows with a cell in that column in order,
    // equal ones as they came, then the rows without one as they stood. Rows
    // already in that order stay without a sort (nothing tells the views of
    // a new layout), and sorting is on with the indicator where it was.
    void finishSortsByIndicator_data()
    {
        QTest::addColumn<QList<QStringList>>("rows"); // path, then keywords
        QTest::addColumn<int>("section");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("expected"); // paths, top to bottom
        QTest::addColumn<bool>("stays");           // no row moves

        const QList<QStringList> mixed = {
            {"/p/b.txt", "x", "y"}, {"/p/a.txt", "z"}, {"/p/c.txt", "x", "y", "w"}, {"/q/a.txt", "y"}, {"/p/d.txt"}};
        QTest::newRow("file, descending, equal names as they came")
            << mixed << 0 << Qt::DescendingOrder
            << QStringList{"/p/d.txt", "/p/c.txt", "/p/b.txt", "/p/a.txt", "/q/a.txt"} << false;
        QTest::newRow("file, ascending") << mixed << 0 << Qt::AscendingOrder
                                         << QStringList{"/p/a.txt", "/q/a.txt", "/p/b.txt", "/p/c.txt", "/p/d.txt"}
                                         << false;
        QTest::newRow("Key 1, ascending, a row without keywords last")
            << mixed << 2 << Qt::AscendingOrder
            << QStringList{"/p/b.txt", "/p/c.txt", "/q/a.txt", "/p/a.txt", "/p/d.txt"} << false;
        QTest::newRow("Key 2, descending, rows without one after, as they stood")
            << mixed << 3 << Qt::DescendingOrder
            << QStringList{"/p/b.txt", "/p/c.txt", "/p/a.txt", "/q/a.txt", "/p/d.txt"} << false;
        QTest::newRow("rank, all equal") << mixed << 1 << Qt::DescendingOrder
                                         << QStringList{"/p/b.txt", "/p/a.txt", "/p/c.txt", "/q/a.txt", "/p/d.txt"}
                                         << true;
        QTest::newRow("no such column") << mixed << 40 << Qt::AscendingOrder
                                        << QStringList{"/p/b.txt", "/p/a.txt", "/p/c.txt", "/q/a.txt", "/p/d.txt"}
                                        << true;

        const QList<QStringList> ordered = {{"/s/e.txt", "a"}, {"/s/d.txt", "b"}, {"/s/c.txt", "b"}, {"/s/b.txt"}};
        QTest::newRow("already in order, ties, a gap at the end")
            << ordered << 2 << Qt::AscendingOrder << QStringList{"/s/e.txt", "/s/d.txt", "/s/c.txt", "/s/b.txt"}
            << true;
        QTest::newRow("names already descending")
            << ordered << 0 << Qt::DescendingOrder << QStringList{"/s/e.txt", "/s/d.txt", "/s/c.txt", "/s/b.txt"}
            << true;
        QTest::newRow("ascending names of a descending list")
            << ordered << 0 << Qt::AscendingOrder << QStringList{"/s/b.txt", "/s/c.txt", "/s/d.txt", "/s/e.txt"}
            << false;
    }
    void finishSortsByIndicator()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, section);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, expected);
        QFETCH(bool, stays);

        auto* fk = w->ui->tableWidgetFileKeywords;
        w->threadStarted();
        for (const QStringList& row : std::as_const(rows))
            w->queueFileKeywords(fileRow(row.first(), row.mid(1)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == rows.size(); }));
        fk->horizontalHeader()->setSortIndicator(section, order);
        auto layouts = std::make_shared<int>(0);
        connect(fk->model(), &QAbstractItemModel::layoutChanged, this, [layouts] { ++*layouts; });
        w->threadFinished();
        QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));

        QVERIFY(fk->isSortingEnabled());
        QCOMPARE(fk->horizontalHeader()->sortIndicatorSection(), section);
        QCOMPARE(fk->horizontalHeader()->sortIndicatorOrder(), order);
        QStringList shown;
        for (int r = 0; r < fk->rowCount(); ++r)
            shown.append(fk->item(r, 0)->data(Qt::DecorationRole).toString());
        QCOMPARE(shown, expected);
        if (stays)
            QCOMPARE(*layouts, 0);
        // Each row keeps its own cells.
        for (const QStringList& row : std::as_const(rows)) {
            QStringList line = row.mid(1);
            line.prepend(row.first().section(QLatin1Char('/'), -1));
            QCOMPARE(fileKeywordsText(fk, int(shown.indexOf(row.first()))), line.join(QLatin1Char('\t')).toUtf8());
        }
        // Sorting is on for real: a click on "File" sorts.
        fk->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        for (int r = 1; r < fk->rowCount(); ++r)
            QVERIFY(!(fk->item(r, 0)->text() < fk->item(r - 1, 0)->text()));
    }

    // A Clear while the finish waits for rows drops them and lets it finish.
    void clearWhileFinishWaits()
    {
        w->threadStarted();
        w->queueRanks(rankRow("/p/one.txt", 1.0));
        w->threadFinished();
        w->ui->pushButtonResultsClear->click();
        QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), 0);
        QVERIFY(w->ui->tableWidgetResults->isSortingEnabled());
    }

    // Rows that arrived before a Clear go with it, also those not shown yet;
    // later rows fill the tables as usual.
    void clearTakesWaitingRows()
    {
        w->threadStarted();
        w->queueFileKeywords(fileRow("/c/x.txt", {"a", "b", "c"}));
        w->queueRanks(rankRow("/c/x.txt", 7.0));
        w->queueKeywords({QStringLiteral("a"), qlonglong(1), 2.0, 3.0});
        w->ui->pushButtonResultsClear->click();
        QTest::qWait(100);
        for (QTableWidget* t : {static_cast<QTableWidget*>(w->ui->tableWidgetResults),
                                static_cast<QTableWidget*>(w->ui->tableWidgetFileKeywords),
                                static_cast<QTableWidget*>(w->ui->tableWidgetKeywords)})
            QCOMPARE(t->rowCount(), 0);
        // The Clear keeps the store's names, as for a row that was shown.
        QVERIFY(w->resultsRankStore.contains("x.txt"));
        QCOMPARE(w->resultsRankStore.value("x.txt"), nullptr);

        w->queueRanks(rankRow("/c/x.txt", 7.0)); // its file-keywords row was cleared
        w->queueFileKeywords(fileRow("/c/y.txt", {"a"}));
        w->queueRanks(rankRow("/c/y.txt", 2.0));
        QVERIFY(QTest::qWaitFor([&] { return w->ui->tableWidgetResults->rowCount() == 2; }));
        w->threadFinished();
        QCOMPARE(w->ui->tableWidgetFileKeywords->rowCount(), 1);
        w->customSort(3);
        QCOMPARE(w->ui->tableWidgetFileKeywords->item(0, 1)->data(Qt::DisplayRole).toDouble(), 2.0);
    }

    // A Clear while a real run is ranking: the tables end with exactly the
    // rows that came after it.
    void clearWhileRanking()
    {
        start();
        int rankedAfter = -1, fileKeyedAfter = -1;
        connect(w->workThread, &WorkThread::ranked, this, [&] {
            if (rankedAfter >= 0)
                ++rankedAfter;
        });
        connect(w->workThread, &WorkThread::filekeyed, this, [&] {
            if (fileKeyedAfter >= 0)
                ++fileKeyedAfter;
        });
        whenRanking([&] {
            w->ui->pushButtonResultsClear->click();
            rankedAfter = fileKeyedAfter = 0;
        });
        QVERIFY(waitForFinish());
        QVERIFY(rankedAfter >= 0);
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), rankedAfter);
        QCOMPARE(w->ui->tableWidgetFileKeywords->rowCount(), fileKeyedAfter);
        QVERIFY(rankedAfter < kFiles);
    }

    // Stop while ranking: every row the run sent is shown, as its logs hold them.
    void stopWhileRanking()
    {
        start();
        whenRanking([&] { w->ui->pushButtonStop->click(); });
        QVERIFY(waitForFinish());
        QVERIFY(w->ui->pushButtonStart->isEnabled());
        QCOMPARE(w->ui->progressBar->value(), 100);
        const int ranked = int(logLines(w->loggerStatsFile).size());
        QVERIFY(ranked > 0);
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), ranked);
        checkTablesMatchLogs(w->ui->tableWidgetResults, w->ui->tableWidgetFileKeywords);
    }

    // Closing while rows wait: the close stops and waits for the worker; the
    // run's end still shows what it sent; a window destroyed with rows
    // waiting takes them along.
    void closeWhileRanking_data()
    {
        QTest::addColumn<bool>("destroyAtOnce");
        QTest::newRow("finish handled") << false;
        QTest::newRow("destroyed at once") << true;
    }
    void closeWhileRanking()
    {
        QFETCH(bool, destroyAtOnce);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        start();
        WorkThread* worker = w->workThread;
        bool closed = false;
        whenRanking([&] { closed = w->close(); });
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 60000));
        QVERIFY(worker->isFinished());
        if (destroyAtOnce) {
            w.reset();
            QTest::qWait(50);
            return;
        }
        QVERIFY(waitForFinish());
        checkTablesMatchLogs(w->ui->tableWidgetResults, w->ui->tableWidgetFileKeywords);
    }

    // A wider row that arrives when the table is long adds its "Key" columns
    // without disturbing what is there: cells, selection, current cell,
    // scroll position.
    void widerRowKeepsTheTable()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->threadStarted();
        auto* fk = w->ui->tableWidgetFileKeywords;
        for (int i = 0; i < 400; ++i)
            w->queueFileKeywords(fileRow(QStringLiteral("/w/f%1.txt").arg(i), {"one", "two", QString::number(i)}));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 400; }));
        QCOMPARE(fk->columnCount(), 5);
        fk->setFocus();
        QItemSelectionModel* selection = fk->selectionModel();
        const QItemSelection block(fk->model()->index(150, 2), fk->model()->index(152, 4));
        selection->select(block, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(fk->model()->index(151, 3), QItemSelectionModel::NoUpdate);
        fk->verticalScrollBar()->setValue(fk->verticalScrollBar()->maximum() / 2);
        const int scrolled = fk->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        w->queueFileKeywords(fileRow("/w/wide.txt", {"a", "b", "c", "d", "e", "f"}));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 401; }));
        QCOMPARE(fk->columnCount(), 8);
        QCOMPARE(fk->horizontalHeaderItem(7)->text(), QStringLiteral("Key 6"));
        QCOMPARE(fk->horizontalHeaderItem(2)->text(), QStringLiteral("Key 1"));
        for (int i = 0; i < 400; ++i) {
            QCOMPARE(fk->item(i, 0)->data(Qt::DecorationRole).toString(), QStringLiteral("/w/f%1.txt").arg(i));
            QCOMPARE(fk->item(i, 4)->text(), QString::number(i));
            QVERIFY(!fk->item(i, 5));
            QCOMPARE(w->resultsRankStore.value(QStringLiteral("f%1.txt").arg(i)), fk->item(i, 1));
        }
        QCOMPARE(fk->item(400, 7)->text(), QStringLiteral("f"));
        QCOMPARE(selection->selectedIndexes().size(), 9);
        QVERIFY(selection->isSelected(fk->model()->index(150, 2)));
        QVERIFY(selection->isSelected(fk->model()->index(152, 4)));
        QCOMPARE(selection->currentIndex(), fk->model()->index(151, 3));
        QCOMPARE(fk->verticalScrollBar()->value(), scrolled);
        QVERIFY(fk->isColumnHidden(1));
        w->threadFinished();
    }

    // The widest row a run announces gets its columns before the rows come,
    // hidden and headerless until rows need them; a table that holds rows
    // already is left alone; rows wider than announced still widen the
    // table; and the finish leaves it exactly as wide as its widest row.
    void announcedWidestRowMakesRoomFirst()
    {
        auto* fk = w->ui->tableWidgetFileKeywords;
        auto cellsOf = [&](int r) {
            QStringList cells;
            for (int c = 2; c < fk->columnCount() && fk->item(r, c); ++c)
                cells.append(fk->item(r, c)->text());
            return cells;
        };
        auto checkShown = [&](int shown) {
            for (int c = 2; c < fk->columnCount(); ++c) {
                QCOMPARE(fk->isColumnHidden(c), c >= shown);
                if (c < shown)
                    QCOMPARE(fk->horizontalHeaderItem(c)->text(), QStringLiteral("Key %1").arg(c - 1));
                else
                    QVERIFY(!fk->horizontalHeaderItem(c));
            }
        };
        struct Case
        {
            int announced;
            QList<QStringList> rows;
            int during; // columns while the rows come
            int after;  // after the finish
        };
        const QList<Case> cases{
            {6, {{"a", "b"}, {"a", "b", "c", "d"}}, 8, 6}, // room no row took goes
            {4, {{"x"}, {"x", "y", "z", "u"}}, 6, 6},      // taken up exactly
            {1, {{"p", "q"}, {"p", "q", "r"}}, 5, 5},      // wider than announced
        };
        for (const Case& c : cases) {
            w->threadStarted();
            w->reserveKeyColumns(c.announced);
            QCOMPARE(fk->columnCount(), c.announced + 2);
            checkShown(2);
            int widest = 0;
            for (int r = 0; r < c.rows.size(); ++r) {
                w->queueFileKeywords(fileRow(QStringLiteral("/r/f%1.txt").arg(r), c.rows[r]));
                QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == r + 1; }));
                w->reserveKeyColumns(50); // the table holds rows: no effect
                widest = std::max(widest, int(c.rows[r].size()));
                checkShown(widest + 2);
            }
            QCOMPARE(fk->columnCount(), c.during);
            w->threadFinished();
            QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));
            QCOMPARE(fk->columnCount(), c.after);
            checkShown(c.after);
            QVERIFY(fk->isColumnHidden(1));
            for (int r = 0; r < c.rows.size(); ++r) {
                const int row = fk->findItems(QStringLiteral("f%1.txt").arg(r), Qt::MatchExactly).first()->row();
                QCOMPARE(cellsOf(row), c.rows[r]);
            }
        }
    }

    // A long table grows ahead of need: spare "Key" columns stay hidden and
    // headerless until rows need them, Clear keeps the table as wide as
    // before it, and the finish leaves the table exactly as wide as its
    // widest row, every cell where it was.
    void longTableGrowsAheadOfNeed()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->threadStarted();
        auto* fk = w->ui->tableWidgetFileKeywords;
        auto words = [](int n, int seed) {
            QStringList row;
            for (int k = 0; k < n; ++k)
                row.append(QStringLiteral("w%1").arg((k * 31 + seed) % 997));
            return row;
        };
        // Columns 2 to shown - 1 visible with their headers, the rest hidden.
        auto checkColumns = [&](int shown) {
            for (int c = 2; c < shown; ++c) {
                QVERIFY2(!fk->isColumnHidden(c), qPrintable(QString::number(c)));
                QCOMPARE(fk->horizontalHeaderItem(c)->text(), QStringLiteral("Key %1").arg(c - 1));
            }
            for (int c = shown; c < fk->columnCount(); ++c)
                QVERIFY2(fk->isColumnHidden(c), qPrintable(QString::number(c)));
        };
        for (int i = 0; i < 1000; ++i)
            w->queueFileKeywords(fileRow(QStringLiteral("/l/f%1.txt").arg(i), words(100, i)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 1000; }));
        QCOMPARE(fk->columnCount(), 102); // grown while short: exactly

        w->queueFileKeywords(fileRow("/l/wide.txt", words(105, 5)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 1001; }));
        const int grown = fk->columnCount();
        QVERIFY2(grown > 107, qPrintable(QString::number(grown)));
        checkColumns(107);
        for (int c = 107; c < grown; ++c)
            QVERIFY(!fk->horizontalHeaderItem(c));

        w->queueFileKeywords(fileRow("/l/wider.txt", words(110, 6)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 1002; }));
        QCOMPARE(fk->columnCount(), grown); // a spare column taken up
        checkColumns(112);

        w->clear_tables();
        w->queueFileKeywords(fileRow("/l/after-clear.txt", words(3, 7)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 1; }));
        checkColumns(112);
        for (int i = 0; i < 1200; ++i)
            w->queueFileKeywords(fileRow(QStringLiteral("/m/f%1.txt").arg(i), words(90 + i % 25, i)));
        QVERIFY(QTest::qWaitFor([&] { return fk->rowCount() == 1201; }));
        w->threadFinished();
        QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));
        QCOMPARE(fk->columnCount(), 116);
        checkColumns(116);
        QVERIFY(fk->isColumnHidden(1));
        for (int r = 0; r < fk->rowCount(); ++r) {
            const QString path = fk->item(r, 0)->data(Qt::DecorationRole).toString();
            const int i = path.startsWith(QLatin1String("/m/f")) ? path.mid(4).chopped(4).toInt() : -1;
            const QStringList expected = i >= 0 ? words(90 + i % 25, i) : words(3, 7);
            QStringList cells;
            for (int c = 2; c < fk->columnCount() && fk->item(r, c); ++c)
                cells.append(fk->item(r, c)->text());
            QCOMPARE(cells, expected);
            QCOMPARE(w->resultsRankStore.value(fk->item(r, 0)->text()), fk->item(r, 1));
        }
    }

    // The finish measures keyword cells once per text; the widths are those
    // of measuring every cell.
    void finishFitsColumnsLikeQt()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->threadStarted();
        const QStringList words = {"a", "mmmmmmmmmmmm", "ii", "WWW", "sesquipedalian", "x y"};
        for (int i = 0; i < 300; ++i) {
            QStringList row;
            for (int k = 0; k <= i % 5; ++k)
                row.append(words.at((i + k * 7) % words.size()));
            w->queueFileKeywords(fileRow(QStringLiteral("/s/%1.txt").arg(i), row));
        }
        w->threadFinished();
        QVERIFY(QTest::qWaitFor([&] { return w->ui->pushButtonStart->isEnabled(); }));
        auto* fk = w->ui->tableWidgetFileKeywords;
        QCOMPARE(fk->columnCount(), 7);
        QList<int> fitted;
        for (int c = 0; c < fk->columnCount(); ++c)
            fitted.append(fk->columnWidth(c));
        for (int c = 0; c < fk->columnCount(); ++c)
            fk->setColumnWidth(c, 5);
        fk->resizeColumnsToContents();
        for (int c = 2; c < fk->columnCount(); ++c)
            QCOMPARE(fitted.at(c), fk->columnWidth(c));
        QVERIFY(fitted.at(2) > fk->fontMetrics().horizontalAdvance(QStringLiteral("sesquipedalian")));
    }
};

QTEST_MAIN(TestRunBatching)
#include "tst_run_batching.moc"
