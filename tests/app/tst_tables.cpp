// The three result tables: configuration, rows from worker payloads, the rank
// copy that keeps the file-keywords table in the ranking table's order, and Clear.
#include "app/MainWindow.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "worker/FilePair.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <algorithm>

namespace {

// The name is the text after the last slash, so "/c/one.txt" gives "one.txt" beside the full path.
// Two paths in different folders can therefore share a name.
QVariant pair(const QString& path)
{
    return QVariant::fromValue(FilePair{path.section(QLatin1Char('/'), -1), path});
}

// Elements follow the ranking table's columns, so a header section number also indexes this list:
// in a row for "/p/delta.txt" with 1, 40, 1.5, section 2 is 40. Counts stay qlonglong and
// normalised values stay double.
QVariantList ranked(const QString& path, qlonglong keyTypes, qlonglong keyTokens, double normTypes, double normTokens,
                    qlonglong allTypes, qlonglong allTokens)
{
    return {pair(path), keyTypes, keyTokens, normTypes, normTokens, allTypes, allTokens};
}

// The file comes first, then one element per keyword. Without words the row has a single element,
// which must add no keyword column.
QVariantList filekeyed(const QString& path, const QStringList& words = {})
{
    QVariantList row{pair(path)};
    for (const QString& w : words)
        row.append(w);
    return row;
}

// Reads the path from column 0 rather than the visible name, so files with equal names in
// different folders stay distinct. Rows need an item in column 0, as it is used without a null
// check.
QStringList columnPaths(QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out.append(table->item(r, 0)->data(Qt::DecorationRole).toString());
    return out;
}

// A column without a header item gives an empty string, so it shows up as a mismatch in the
// comparison. Hidden columns such as Rank are listed too.
QStringList headerTexts(QTableWidget* table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out.append(table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
    return out;
}

// The click goes to the viewport, which is where a header receives its mouse events, and to the
// middle of the section, away from the edges that start a resize. A section starting at x = 100
// and 80 wide is clicked at x = 140.
void clickHeader(QHeaderView* header, int section)
{
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Calls the window's slots directly in the order a run would, with no worker thread, then reads
// the tables back. Each test gets a fresh window from init(), so sort state and rank cells do not
// carry over.
class TestTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;

    // Rows as a run delivers them for each file: filekeyed, then ranked; then the finish.
    void deliver(const QList<QVariantList>& rankedRows)
    {
        w->threadStarted();
        for (const QVariantList& row : rankedRows) {
            // Only the file element is passed on, so these rows add no keyword columns. This call
            // also enters the file's rank cell in resultsRankStore, which is why it precedes
            // showRanks.
            w->showFileKeywords({row.at(0)});
            w->showRanks(row);
        }
        w->threadFinished();
    }

private slots:
    void init()
    {
        // Set before the window exists, so the setting is already off whenever the window reads
        // it.
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
        w->resize(1344, 756);
        w->show();
        // Header clicks and cell rectangles need a window that is really laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() { w.reset(); }

    // Checks the tables as a new window presents them. The third file-keywords column, "Keywords",
    // exists only until a run starts; threadStarted cuts the table back to File and Rank.
    void configuration()
    {
        auto* results = w->ui->tableWidgetResults;
        auto* fk = w->ui->tableWidgetFileKeywords;
        auto* kt = w->ui->tableWidgetKeywords;
        QCOMPARE(headerTexts(results), (QStringList{"File", "KeyTypes", "KeyTokens", "NormKeyTypes", "NormKeyTokens",
                                                    "AllTypes", "AllTokens"}));
        QCOMPARE(headerTexts(fk), (QStringList{"File", "Rank", "Keywords"}));
        QCOMPARE(headerTexts(kt), (QStringList{"Keyword", "Freq", "Keyness", "Effect"}));
        // Rank holds a copied sort key, so it is kept out of sight.
        QVERIFY(fk->isColumnHidden(1));
        QCOMPARE(w->rankHeader, results->horizontalHeader());
        // A braced list needs one element type, hence the casts to the common base class.
        for (QTableWidget* t :
             {static_cast<QTableWidget*>(results), static_cast<QTableWidget*>(fk), static_cast<QTableWidget*>(kt)}) {
            QVERIFY(t->isSortingEnabled());
            QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(t->horizontalHeaderItem(0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        }
        QCOMPARE(results->horizontalHeaderItem(3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(fk->horizontalHeaderItem(2)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        // Section 3 is NormKeyTypes here and Effect in the keywords table; both start with the
        // largest value on top.
        QCOMPARE(results->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(results->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(kt->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(kt->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // "Key n" columns grow with the widest row and stay; rows fill what they have.
    void keyColumns()
    {
        // The run is never finished in this test, so rows keep their order of arrival: 0 is
        // none.txt, 1 is three.txt, 2 is one.txt.
        auto* fk = w->ui->tableWidgetFileKeywords;
        w->threadStarted();
        QCOMPARE(fk->columnCount(), 2);
        w->showFileKeywords(filekeyed("/c/none.txt"));
        QCOMPARE(fk->columnCount(), 2);
        w->showFileKeywords(filekeyed("/c/three.txt", {"war", "peace", "army"}));
        QCOMPARE(headerTexts(fk), (QStringList{"File", "Rank", "Key 1", "Key 2", "Key 3"}));
        w->showFileKeywords(filekeyed("/c/one.txt", {"war"}));
        // File and Rank plus the three keywords of the widest row so far make five; the later
        // one-word row does not shrink the table.
        QCOMPARE(fk->columnCount(), 5);
        QCOMPARE(fk->item(2, 2)->text(), QStringLiteral("war"));
        // Unfilled cells have no item at all, not an empty one, so code that reads keyword cells
        // must expect null.
        QVERIFY(!fk->item(2, 3) && !fk->item(2, 4));
        QVERIFY(!fk->item(0, 2));
        QCOMPARE(fk->item(1, 4)->text(), QStringLiteral("army"));
        // The rank is the number 0 until a header click copies a value in.
        QCOMPARE(fk->item(1, 1)->data(Qt::DisplayRole), QVariant(qlonglong(0)));
        QCOMPARE(fk->item(1, 4)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(fk->item(1, 0)->text(), QStringLiteral("three.txt"));
        QCOMPARE(fk->item(1, 0)->data(Qt::DecorationRole).toString(), QStringLiteral("/c/three.txt"));
        // The store is keyed by base name and holds the table's own item, not a copy. Writing
        // through it changes the cell, and the entry is tied to the lifetime of that row.
        QCOMPARE(w->resultsRankStore.value("three.txt"), fk->item(1, 1));
    }

    // Numbers are numbers: 9 sorts before 10, reals by value.
    void numericCells()
    {
        // The values are picked so that text order would fail: as text "10" comes before "9", and
        // "12" before "2.5".
        w->threadStarted();
        w->showKeywords({QStringLiteral("ten"), qlonglong(10), 2.5, 0.75});
        w->showKeywords({QStringLiteral("nine"), qlonglong(9), 12.0, 1.5});
        w->threadFinished();
        auto* kt = w->ui->tableWidgetKeywords;
        kt->sortItems(1, Qt::AscendingOrder);
        QCOMPARE(kt->item(0, 0)->text(), QStringLiteral("nine"));
        kt->sortItems(2, Qt::AscendingOrder);
        QCOMPARE(kt->item(0, 0)->text(), QStringLiteral("ten"));
        QCOMPARE(kt->item(0, 1)->data(Qt::DisplayRole).typeId(), int(QMetaType::LongLong));
        QCOMPARE(kt->item(0, 3)->data(Qt::DisplayRole).typeId(), int(QMetaType::Double));
        QCOMPARE(kt->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(kt->item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // The path under role 1 opens on a click and leaves no empty icon slot beside the name.
    void fileCell()
    {
        deliver({ranked("/corpus/deep/story.txt", 1, 2, 3.0, 4.0, 5, 6)});
        auto* results = w->ui->tableWidgetResults;
        QString opened;
        // Replaces the opener so that the click records the path here and launches nothing.
        results->setFileOpener([&opened](const QString& path) { opened = path; });
        const QRect cell = results->visualItemRect(results->item(0, 0));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(opened, QStringLiteral("/corpus/deep/story.txt"));
        QCOMPARE(results->item(0, 0)->text(), QStringLiteral("story.txt"));

        // The file cell needs the room of its text alone, like a cell without a path.
        auto* plain = new QTableWidgetItem(QStringLiteral("story.txt"));
        // With sorting on, Qt may move a row as soon as an item is set, so it is turned off first.
        // setItem then replaces the AllTypes cell, and the table owns the new item.
        results->setSortingEnabled(false);
        results->setItem(0, 5, plain);
        // Both size hints use the same option, so a difference in width can come only from the
        // items. A path treated as an icon would make the first one wider.
        QStyleOptionViewItem option;
        option.initFrom(results);
        const QSize named = results->itemDelegateForIndex(results->model()->index(0, 0))
                                ->sizeHint(option, results->model()->index(0, 0));
        const QSize bare = results->itemDelegateForIndex(results->model()->index(0, 5))
                               ->sizeHint(option, results->model()->index(0, 5));
        QCOMPARE(named.width(), bare.width());
    }

    // A header click copies that column into the rank cells and orders the
    // file-keywords table like the ranking table; a second click reverses both.
    void headerClickOrdersFileKeywords_data()
    {
        // The sections cover an integer column, a real column and the text column.
        QTest::addColumn<int>("section");
        QTest::newRow("KeyTokens") << 2;
        QTest::newRow("NormKeyTokens") << 4;
        QTest::newRow("File") << 0;
    }
    void headerClickOrdersFileKeywords()
    {
        QFETCH(int, section);
        // Numeric and text order differ on purpose: KeyTokens 7, 9, 40, 300 would sort as 300, 40,
        // 7, 9 if compared as text.
        deliver({ranked("/p/delta.txt", 1, 40, 1.5, 10.25, 10, 90), ranked("/p/alpha.txt", 2, 7, 2.5, 99.5, 11, 91),
                 ranked("/p/charlie.txt", 3, 300, 0.5, 0.125, 12, 92), ranked("/p/bravo.txt", 4, 9, 3.5, 7.0, 13, 93)});
        auto* results = w->ui->tableWidgetResults;
        auto* fk = w->ui->tableWidgetFileKeywords;
        // Two clicks cover both directions. Which one comes first is not assumed; the expected
        // order is built from the indicator after the click.
        for (int click = 0; click < 2; ++click) {
            clickHeader(w->rankHeader, section);
            QCOMPARE(w->rankHeader->sortIndicatorSection(), section);
            QStringList order = columnPaths(results);
            QCOMPARE(columnPaths(fk), order);
            // Whatever section was clicked, the file-keywords table sorts by its hidden Rank
            // column and takes over only the direction.
            QCOMPARE(fk->horizontalHeader()->sortIndicatorSection(), 1);
            QCOMPARE(fk->horizontalHeader()->sortIndicatorOrder(), w->rankHeader->sortIndicatorOrder());
            // The values are all distinct: each direction has one order.
            QStringList expected = {"/p/alpha.txt", "/p/bravo.txt", "/p/charlie.txt", "/p/delta.txt"};
            // By KeyTokens: alpha 7, bravo 9, delta 40, charlie 300.
            if (section == 2)
                expected = {"/p/alpha.txt", "/p/bravo.txt", "/p/delta.txt", "/p/charlie.txt"};
            // By NormKeyTokens: charlie 0.125, bravo 7.0, delta 10.25, alpha 99.5.
            if (section == 4)
                expected = {"/p/charlie.txt", "/p/bravo.txt", "/p/delta.txt", "/p/alpha.txt"};
            if (w->rankHeader->sortIndicatorOrder() == Qt::DescendingOrder)
                std::reverse(expected.begin(), expected.end());
            QCOMPARE(order, expected);
        }
    }

    // Two files named a.txt share one store entry: the later row's cell gets
    // the value; the earlier one stays at 0 and is ordered by it.
    void sharedBaseName()
    {
        deliver({ranked("/one/a.txt", 1, 5, 1.0, 1.0, 1, 1), ranked("/two/a.txt", 1, 1, 1.0, 1.0, 1, 1),
                 ranked("/b.txt", 1, 3, 1.0, 1.0, 1, 1)});
        auto* fk = w->ui->tableWidgetFileKeywords;
        clickHeader(w->rankHeader, 2);
        const bool descending = w->rankHeader->sortIndicatorOrder() == Qt::DescendingOrder;
        // The shared cell (second a.txt row) ends with the value of whichever a.txt
        // comes last in the ranking table: 1 when descending (5, 3, 1), 5 when ascending.
        const qlonglong shared = descending ? 1 : 5;
        // Descending, the rank cells are b 3, two/a 1, one/a 0. Ascending, they are one/a 0, b 3,
        // two/a 5.
        const QStringList expected = descending ? QStringList{"/b.txt", "/two/a.txt", "/one/a.txt"}
                                                : QStringList{"/one/a.txt", "/b.txt", "/two/a.txt"};
        QCOMPARE(columnPaths(fk), expected);
        for (int r = 0; r < fk->rowCount(); ++r) {
            const QString path = fk->item(r, 0)->data(Qt::DecorationRole).toString();
            const qlonglong want = path == "/one/a.txt" ? 0 : path == "/two/a.txt" ? shared : 3;
            QCOMPARE(fk->item(r, 1)->data(Qt::DisplayRole).toLongLong(), want);
        }
        // Both directions.
        if (descending == (w->rankHeader->sortIndicatorOrder() == Qt::DescendingOrder)) {
            clickHeader(w->rankHeader, 2);
            // The second click flips the direction, so the shared cell also changes: from 1 to 5
            // if the first click sorted descending, from 5 to 1 otherwise.
            const QStringList back = descending ? QStringList{"/one/a.txt", "/b.txt", "/two/a.txt"}
                                                : QStringList{"/b.txt", "/two/a.txt", "/one/a.txt"};
            QCOMPARE(columnPaths(fk), back);
        }
        // Only the rank store merges equal names; the ranking table keeps both a.txt rows.
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), 3);
    }

    // With ties, the result is that of sorting the whole table after every
    // single row's update, computed here the slow way.
    void tiesMatchRowByRowSorting()
    {
        // A fixed seed gives the same rows on each run, so a failure can be repeated. The narrow
        // ranges force ties: 60 rows share at most four KeyTypes values, 0 to 3.
        QRandomGenerator rng(20261215);
        QList<QVariantList> rows;
        for (int i = 0; i < 60; ++i)
            rows.append(ranked(QStringLiteral("/t/f%1.txt").arg(i), rng.bounded(4), rng.bounded(5), 1.0, 1.0,
                               rng.bounded(3), 1));
        deliver(rows);
        auto* results = w->ui->tableWidgetResults;
        auto* fk = w->ui->tableWidgetFileKeywords;

        // Section 2 appears twice to get both directions. The clicks build on each other, because
        // the order of tied rows depends on the order left by the click before.
        for (int section : {2, 2, 5, 1}) {
            // The file-keywords table and its rank values before the click.
            QList<QPair<QString, qlonglong>> model;
            for (int r = 0; r < fk->rowCount(); ++r)
                model.append({fk->item(r, 0)->data(Qt::DecorationRole).toString(),
                              fk->item(r, 1)->data(Qt::DisplayRole).toLongLong()});
            clickHeader(w->rankHeader, section);
            const Qt::SortOrder order = w->rankHeader->sortIndicatorOrder();
            // A click runs the copy twice (section clicked and indicator changed).
            for (int pass = 0; pass < 2; ++pass) {
                // Sorting once at the end would give other ties. Take A = 3, B = 0, in that order,
                // and an ascending copy that sets B to 1, then A to 1. After the first update the
                // order is B, A, and the tie keeps it; one final sort would leave A, B.
                for (int r = 0; r < results->rowCount(); ++r) {
                    const QString path = results->item(r, 0)->data(Qt::DecorationRole).toString();
                    const qlonglong value = results->item(r, section)->data(Qt::DisplayRole).toLongLong();
                    for (auto& entry : model)
                        if (entry.first == path)
                            entry.second = value;
                    // Descending swaps the operands instead of negating the result, so equal
                    // values compare false both ways and the stable sort keeps their order.
                    std::stable_sort(model.begin(), model.end(), [order](const auto& a, const auto& b) {
                        return order == Qt::AscendingOrder ? a.second < b.second : b.second < a.second;
                    });
                }
            }
            QStringList expected;
            for (const auto& entry : model)
                expected.append(entry.first);
            QCOMPARE(columnPaths(fk), expected);
        }
    }

    void clearTables()
    {
        w->threadStarted();
        w->showFileKeywords(filekeyed("/c/x.txt", {"a", "b", "c"}));
        w->showRanks(ranked("/c/x.txt", 1, 2, 3.0, 4.0, 5, 6));
        w->showKeywords({QStringLiteral("a"), qlonglong(1), 2.0, 3.0});
        w->threadFinished();
        w->ui->pushButtonResultsClear->click();
        auto* fk = w->ui->tableWidgetFileKeywords;
        for (QTableWidget* t : {static_cast<QTableWidget*>(w->ui->tableWidgetResults), static_cast<QTableWidget*>(fk),
                                static_cast<QTableWidget*>(w->ui->tableWidgetKeywords)}) {
            // Clear removes the rows and switches sorting off, but leaves the headers and keyword
            // columns in place.
            QCOMPARE(t->rowCount(), 0);
            QVERIFY(!t->isSortingEnabled());
        }
        QCOMPARE(headerTexts(fk), (QStringList{"File", "Rank", "Key 1", "Key 2", "Key 3"}));
        // The name outlives its removed cell. Only the key is checked here; the value must not be
        // used as a live item.
        QVERIFY(w->resultsRankStore.contains("x.txt"));
        // An empty ranking table: a header click changes nothing.
        clickHeader(w->rankHeader, 1);
        QCOMPARE(fk->rowCount(), 0);
        // The next run drops the old keyword columns.
        w->threadStarted();
        QCOMPARE(fk->columnCount(), 2);
        w->threadFinished();
    }

    // Clear between a file's filekeyed and ranked rows: the rank copy must not
    // reach the removed cell, and later rows work as before.
    void clearDuringRun()
    {
        w->threadStarted();
        w->showFileKeywords(filekeyed("/c/x.txt"));
        // Removes the row that holds x.txt's rank cell while the run goes on. The ranked row that
        // follows then has no partner in the file-keywords table.
        w->clear_tables();
        w->showRanks(ranked("/c/x.txt", 7, 7, 7.0, 7.0, 7, 7));
        w->showFileKeywords(filekeyed("/c/y.txt"));
        w->showRanks(ranked("/c/y.txt", 2, 2, 2.0, 2.0, 2, 2));
        w->threadFinished();
        clickHeader(w->rankHeader, 1);
        auto* fk = w->ui->tableWidgetFileKeywords;
        QCOMPARE(fk->rowCount(), 1);
        // The copy also meets x.txt with its value 7 in the ranking table. Finding 2 shows that
        // y.txt got its own value and nothing else.
        QCOMPARE(fk->item(0, 1)->data(Qt::DisplayRole).toLongLong(), 2);
    }
};

QTEST_MAIN(TestTables)
#include "tst_tables.moc"
