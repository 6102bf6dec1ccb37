// The keyword chart and the ranking chart of a run, built from small runs
// through the window, offscreen.
#include "app/ChartExport.h"
#include "app/KeywordChartWindow.h"
#include "app/MainWindow.h"
#include "app/RankingChartWindow.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "config/Global.h"
#include "support/TestFiles.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The files live as long as this object: the temporary folder is removed with it, so it must stay
// in scope until the run has read them.
struct Corpus
{
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        velmora::test::writeFile(path, text);
        return path;
    }
};

// Letters-only words: "kaa", "kab", ... (the default token definition).
QStringList words(int n)
{
    QStringList out;
    // The index is written as two base-26 digits, so alphabetical order equals index order: 0
    // gives "kaa", 27 gives "kbb", 119 gives "kep". The scheme holds for up to 676 words.
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("k") + QChar('a' + i / 26) + QChar('a' + i % 26);
    return out;
}

// Looks at every third pixel both ways, so the result is a lower bound on the colours in the
// image.
int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The path is read from the decoration role of the first column. A missing table or cell gives an
// empty string, which matches no real path.
QString cellPath(const QTableWidget* table, int row)
{
    const QTableWidgetItem* cell = table ? table->item(row, 0) : nullptr;
    return cell ? cell->data(Qt::DecorationRole).toString() : QString();
}

} // namespace

// Each test drives a real main window: run or rankingRun fills its file lists and waits for the
// analysis, then keywordChart or rankingChart opens a chart through the menu action. The checks
// compare the chart with figures worked out by hand from the small texts.
class TestCharts : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;

    // Mode is the tab index: 0 compares with the reference files, 1 uses the keyword lists. The
    // lists keep what they hold, so a second call on the same window would add to the first call's
    // files.
    bool run(const QStringList& tar, const QStringList& ref, const QStringList& kw, int mode)
    {
        w->ui->listWidgetTarCorpus->addFiles(tar);
        w->ui->listWidgetRefCorpus->addFiles(ref);
        w->ui->listWidgetKeywordCorpus->addFiles(kw);
        w->ui->tabWidget->setCurrentIndex(mode);
        // Keywords cut in alphabetical order, so the expected order is plain.
        w->ui->tableWidgetKeywords->sortByColumn(0, Qt::AscendingOrder);
        w->startProcessing();
        // The worker pointer turns null when the run is over. A run that takes longer than 30
        // seconds or leaves no record counts as failed.
        return QTest::qWaitFor([&] { return !w->workThread; }, 30000) && w->runRecord;
    }
    // Opens the chart as a user would. The result may be null, so callers check it before use.
    KeywordChartWindow* keywordChart()
    {
        w->resultsMenu->action(ResultsMenu::KeywordChart)->trigger();
        return w->resultsViews->keywordChart();
    }
    RankingChartWindow* rankingChart()
    {
        w->resultsMenu->action(ResultsMenu::RankingChart)->trigger();
        RankingChartWindow* chart = w->resultsViews->rankingChart();
        // Point positions and mouse events need a window that is really shown, so one that is not
        // exposed in time is reported as null.
        if (chart && !QTest::qWaitForWindowExposed(chart))
            return nullptr;
        return chart;
    }

    // Eight target files against the keyword list "whale ship sea"; the list
    // (and so the ranking) is in name order. NormKeyTypes: f3 1000, f6 750,
    // f5 666.7, f7 333.3, f1 250, f8 200, f2 and f4 0 (tied).
    QStringList rankingRun(Corpus& c)
    {
        // The single letters are filler outside the keyword list; they only raise the token
        // totals. So f5 has 2 listed words among 3 tokens, 2 / 3 * 1000 = 666.7.
        const QStringList files = {
            c.write("f1.txt", "whale a b c"), c.write("f2.txt", "a b c"),         c.write("f3.txt", "whale ship sea"),
            c.write("f4.txt", "a b"),         c.write("f5.txt", "whale ship a"),  c.write("f6.txt", "whale ship sea a"),
            c.write("f7.txt", "whale a b"),   c.write("f8.txt", "whale a b c d"),
        };
        // QVERIFY can't be used in a function that returns a value, so failure is an empty list
        // that callers must check.
        if (!run(files, {}, {c.write("kw.txt", "whale ship sea")}, 1))
            return {};
        return files;
    }

private slots:
    void init()
    {
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
    }
    void cleanup()
    {
        // A test that failed early may leave its run going. The thread's destructor waits but asks
        // for no stop, so the stop is asked here, before the window goes.
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        w.reset();
    }

    // In the reference rows "the" and "a" are no keywords: each has 3 of 13 target tokens (231 per
    // thousand) against 5 of 18 in the reference (278), so neither is more frequent in the target.
    void keywordBars_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("norm");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QStringList>("keywords"); // top first
        QTest::addColumn<QList<double>>("target");
        QTest::addColumn<QList<double>>("reference"); // empty: no reference bars
        QTest::addColumn<QStringList>("titleHas");
        QTest::addColumn<QStringList>("titleLacks");

        // Target 13 tokens (sea 3, ship 2, whale 2); reference 18 tokens (whale 1).
        QTest::newRow("reference mode") << 0 << 1000 << "0.0" << QStringList{"sea", "ship", "whale"}
                                        << QList<double>{3.0 / 13 * 1000, 2.0 / 13 * 1000, 2.0 / 13 * 1000}
                                        << QList<double>{0.0, 0.0, 1.0 / 18 * 1000}
                                        << QStringList{"Top 3 of 3 keywords by Keyword, smallest first",
                                                       "Log Likelihood (4-term)", "no p-value threshold",
                                                       "Ratio of relative frequencies (RRF)"}
                                        << QStringList{"target only"};
        // At 0.05 only sea is left. Its four-term log likelihood is about 5.67 and that of ship,
        // with 2 against 0, about 3.67; the chi-square bound for one degree of freedom lies
        // between them at 3.84. The larger base turns 3 of 13 into 2307.7.
        QTest::newRow("reference mode, another norm base and threshold")
            << 0 << 10000 << "0.05" << QStringList{"sea"} << QList<double>{3.0 / 13 * 10000} << QList<double>{0.0}
            << QStringList{"Top 1 of 1 keywords", "p &lt; 0.05"} << QStringList{"no p-value threshold"};
        // The list words found in the target; its total from the ranked files.
        QTest::newRow("keyword-list mode")
            << 1 << 1000 << "0.0" << QStringList{"ship", "whale"} << QList<double>{2.0 / 13 * 1000, 2.0 / 13 * 1000}
            << QList<double>{} << QStringList{"Top 2 of 2 keywords", "Keyword lists: target only"}
            << QStringList{"Log Likelihood", "Reference"};
    }
    // The bars drawn are the top keywords with their relative frequencies per
    // the run's norm base, target and reference side by side.
    void keywordBars()
    {
        QFETCH(int, mode);
        QFETCH(int, norm);
        QFETCH(QString, threshold);
        QFETCH(QStringList, keywords);
        QFETCH(QList<double>, target);
        QFETCH(QList<double>, reference);
        QFETCH(QStringList, titleHas);
        QFETCH(QStringList, titleLacks);

        Corpus c;
        const QStringList tar = {c.write("a.txt", "whale whale sea ship the the a"),
                                 c.write("b.txt", "ship sea sea a the"), c.write("c.txt", "a")};
        const QStringList ref = {c.write("r.txt", "the a the a the a the a the a of of of in in is was whale")};
        // The word cloud is in no target file, so keyword-list mode shows two bars. The word sea
        // is missing from this list and appears in reference mode alone.
        const QStringList kw = {c.write("kw.txt", "whale ship cloud")};
        w->ui->spinBoxNormValue->setValue(norm);
        w->ui->comboBoxKeynessThreshold->setCurrentText(threshold);
        QVERIFY(run(tar, ref, kw, mode));
        // The run by itself opens no chart; the menu action below creates it.
        QVERIFY(!w->resultsViews->keywordChart());

        KeywordChartWindow* chart = keywordChart();
        QVERIFY(chart);
        // The default limit is well above the three keywords found, so these rows show them all.
        QCOMPARE(chart->countBox()->value(), 30);
        const QList<QAbstractSeries*> series = chart->chart()->series();
        QCOMPARE(series.size(), 1);
        auto* bars = qobject_cast<QHorizontalBarSeries*>(series.front());
        QVERIFY(bars);
        const QList<QBarSet*> sets = bars->barSets();
        // Without reference figures there is a single bar set, and no legend is needed to tell
        // sets apart.
        QCOMPARE(sets.size(), reference.isEmpty() ? 1 : 2);
        QCOMPARE(sets[0]->label(), QStringLiteral("Target"));
        QCOMPARE(chart->chart()->legend()->isVisible(), !reference.isEmpty());

        // Bars are laid out bottom-up: the top keyword is the last category.
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        QStringList shown = axis->categories();
        std::reverse(shown.begin(), shown.end());
        QCOMPARE(shown, keywords);
        const int n = int(keywords.size());
        QCOMPARE(sets[0]->count(), n);
        for (int i = 0; i < n; ++i) {
            // Maps the top-first expectation to the bottom-up bars: with n = 3, keyword 0 is bar 2
            // and keyword 2 is bar 0. QCOMPARE allows doubles a tiny relative difference, but an
            // expected 0.0 has to be met exactly.
            QCOMPARE(sets[0]->at(n - 1 - i), target[i]);
            if (!reference.isEmpty())
                QCOMPARE(sets[1]->at(n - 1 - i), reference[i]);
        }
        if (!reference.isEmpty())
            QCOMPARE(sets[1]->label(), QStringLiteral("Reference"));

        const QString title = chart->chart()->title();
        for (const QString& part : titleHas)
            QVERIFY2(title.contains(part), qPrintable(title));
        for (const QString& part : titleLacks)
            QVERIFY2(!title.contains(part), qPrintable(title));
    }

    // N from 10 to 100 picks the first keywords by the run's sort key, and a
    // hundred of them stay readable at the window's smallest size.
    void countCapsTheBars()
    {
        Corpus c;
        // More words than the largest count of 100, so the limit takes effect at each setting
        // tried.
        const QStringList list = words(120);
        QStringList reversed = list;
        std::reverse(reversed.begin(), reversed.end());
        // The text holds the words in reverse, so an alphabetical chart can't simply come from the
        // order in the file.
        QVERIFY(
            run({c.write("t.txt", reversed.join(' ').toUtf8())}, {}, {c.write("kw.txt", list.join(' ').toUtf8())}, 1));
        KeywordChartWindow* chart = keywordChart();
        QVERIFY(chart);
        QCOMPARE(chart->countBox()->minimum(), 10);
        QCOMPARE(chart->countBox()->maximum(), 100);
        for (int n : {10, 57, 100}) {
            chart->countBox()->setValue(n);
            // Looked up again after each change of the count, so the test doesn't rely on the old
            // axis surviving a redraw.
            auto* axis = qobject_cast<QBarCategoryAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
            QVERIFY(axis);
            QStringList shown = axis->categories();
            std::reverse(shown.begin(), shown.end());
            QCOMPARE(shown, list.mid(0, n));
            QVERIFY(chart->chart()->title().startsWith(QStringLiteral("Top %1 of 120 keywords").arg(n)));
        }
        chart->resize(800, 500);
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        // Sharing 500 pixels among 100 bars would leave 5 for each, too few for a line of text, so
        // the view has to grow taller than the window. The layout may follow the resize later,
        // hence the retry.
        QTRY_VERIFY(chart->view()->height() / 100 >= chart->fontMetrics().height());
    }

    // The profile: every ranked file, ordered by the chosen column, largest
    // first, ties in ranking order; the ends labelled.
    void rankingProfile_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("topLabel");

        // f2 and f4 both have 0 and keep their ranking order, f2 first.
        QTest::newRow("NormKeyTypes (the default)")
            << int(RankingChartWindow::NormKeyTypes) << QStringList{"f3", "f6", "f5", "f7", "f1", "f8", "f2", "f4"}
            << QList<double>{1000, 750, 2000.0 / 3, 1000.0 / 3, 250, 200, 0, 0} << "Most typical";
        // Here filler counts as well: f8 leads with five tokens though only one is a keyword. f1
        // and f6 tie at 4, and f1 comes first because the ranking is in name order. The top label
        // is the neutral one for this column.
        QTest::newRow("AllTokens") << int(RankingChartWindow::AllTokens)
                                   << QStringList{"f8", "f1", "f6", "f2", "f3", "f5", "f7", "f4"}
                                   << QList<double>{5, 4, 4, 3, 3, 3, 3, 2} << "Highest";
        // Raw counts tie where the normalised ones differ: f1, f7 and f8 have one keyword type
        // each and stay in name order, while NormKeyTypes puts f7 (1 of 3) before f1 (1 of 4).
        QTest::newRow("KeyTypes") << int(RankingChartWindow::KeyTypes)
                                  << QStringList{"f3", "f6", "f5", "f1", "f7", "f8", "f2", "f4"}
                                  << QList<double>{3, 3, 2, 1, 1, 1, 0, 0} << "Most typical";
    }
    void rankingProfile()
    {
        QFETCH(int, column);
        QFETCH(QStringList, order);
        QFETCH(QList<double>, values);
        QFETCH(QString, topLabel);

        Corpus c;
        QVERIFY(!rankingRun(c).isEmpty());
        RankingChartWindow* chart = rankingChart();
        QVERIFY(chart);
        // Checked before setColumn, so each row also confirms the default column.
        QCOMPARE(chart->column(), int(RankingChartWindow::NormKeyTypes));
        chart->setColumn(column);
        QCOMPARE(chart->columnBox()->currentText(), RankingChartWindow::columnName(column));

        const QList<QPointF> points = chart->line()->points();
        QCOMPARE(points.size(), order.size());
        QStringList files;
        for (int r = 0; r < points.size(); ++r) {
            // The x value is the rank, counted from 1, while the list index starts at 0.
            QCOMPARE(points[r].x(), double(r + 1));
            QCOMPARE(points[r].y(), values[r]);
            // order holds indexes into the run's ranking, not ranks: its entry r names the file
            // drawn at rank r + 1.
            files << QFileInfo(QString::fromStdString(w->runRecord->ranking[chart->order()[r]].path)).baseName();
        }
        QCOMPARE(files, order);

        QStringList labelled;
        for (const QString& name : chart->labelledFiles())
            labelled << QFileInfo(name).baseName();
        // Of eight points the first three and the last three carry labels. In the default order
        // those are f3, f6, f5 and f8, f2, f4; f7 and f1 in the middle have none.
        QCOMPARE(labelled, order.mid(0, 3) + order.mid(5, 3));
        QCOMPARE(chart->groupLabel(true), topLabel);
        QVERIFY(chart->chart()->title().contains(RankingChartWindow::columnName(column)));
    }

    // Hovering a point shows its file and figures; clicking it selects the
    // file's row in the ranking table, wherever that table has put it.
    void hoverAndClick()
    {
        Corpus c;
        const QStringList files = rankingRun(c);
        QVERIFY(!files.isEmpty());
        QTableWidget* table = w->ui->tableWidgetResults;
        table->sortByColumn(0, Qt::AscendingOrder); // by file name: rows no longer in rank order
        // Starts with nothing selected, so that a selection found later comes from a click on the
        // chart.
        table->clearSelection();
        RankingChartWindow* chart = rankingChart();
        QVERIFY(chart);
        QWidget* viewport = chart->view()->viewport();

        const QString f7 = c.dir.filePath("f7.txt");
        // Rank 4 in the default column is f7, with 1 keyword type in 3 tokens, hence the 333.333
        // expected below.
        QTest::mouseMove(viewport, chart->positionOf(4));
        QTRY_VERIFY2(chart->hoverText().startsWith(QStringLiteral("4. f7.txt: ")), qPrintable(chart->hoverText()));
        QVERIFY2(chart->hoverText().contains(QStringLiteral("NormKeyTypes 333.333")), qPrintable(chart->hoverText()));
        QVERIFY(chart->hoverText().contains(QStringLiteral("AllTokens 3")));

        // The ranks stand for f6, f2 and f7. Rank 4 comes last on purpose: the checks after the
        // loop expect f7 to be still selected.
        for (int rank : {2, 7, 4}) {
            const QString path = QString::fromStdString(w->runRecord->ranking[chart->order()[rank - 1]].path);
            QTest::mouseClick(viewport, Qt::LeftButton, {}, chart->positionOf(rank));
            const QList<QTableWidgetItem*> selected = table->selectedItems();
            QVERIFY(!selected.isEmpty());
            // Compared by path, since rank and row differ: f6 has rank 2 but is the sixth file by
            // name.
            QCOMPARE(cellPath(table, selected.front()->row()), path);
            // Each click must replace the selection before it, not add to it.
            QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        }
        QCOMPARE(cellPath(table, table->selectionModel()->selectedRows().front().row()), f7);

        // Far from every point: nothing chosen, the selection stays.
        QSignalSpy chosen(chart, &RankingChartWindow::fileChosen);
        const QPoint far = chart->positionOf(1) + QPoint(0, 200);
        // Ranks start at 1, which leaves 0 free to mean that no point is near.
        QCOMPARE(chart->rankAt(far), 0);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, far);
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(cellPath(table, table->selectionModel()->selectedRows().front().row()), f7);
    }

    void savedAndCopied_data()
    {
        QTest::addColumn<bool>("ranking");
        QTest::addColumn<QString>("expectedText"); // drawn in the chart
        QTest::newRow("keyword chart") << false << "whale";
        QTest::newRow("ranking chart") << true << "f3.txt";
    }
    // PNG, SVG and the clipboard all get the whole chart as drawn.
    void savedAndCopied()
    {
        QFETCH(bool, ranking);
        QFETCH(QString, expectedText);
        Corpus c;
        QVERIFY(!rankingRun(c).isEmpty());
        // The two chart types are cast to QWidget so that both branches have one type. The casts
        // back below are valid because the same flag picks the type.
        QWidget* window = ranking ? static_cast<QWidget*>(rankingChart()) : static_cast<QWidget*>(keywordChart());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QChartView* view = ranking ? static_cast<RankingChartWindow*>(window)->view()
                                   : static_cast<KeywordChartWindow*>(window)->view();

        QTemporaryDir out;
        const QString png = out.filePath("chart.png");
        QVERIFY(ChartExport::savePng(view, png));
        QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), view->size());
        // A blank picture of the right size would pass the checks before this one; more than three
        // sampled colours show that something was drawn.
        QVERIFY(distinctColours(image) > 3);

        const QString svg = out.filePath("chart.svg");
        QVERIFY(ChartExport::saveSvg(view, svg, QStringLiteral("Chart")));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox().size(), view->size());
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg"));
        // Searches the raw file, so it passes only if labels are stored as text and not as
        // outlines. The word whale labels a bar, and f3.txt is the labelled top point.
        QVERIFY2(text.contains(expectedText.toUtf8()), "the chart's text is missing from the SVG");

        // The folders don't exist and are not to be created: saving must report failure by
        // returning false.
        QVERIFY(!ChartExport::savePng(view, out.filePath("no/such/folder/chart.png")));
        QVERIFY(!ChartExport::saveSvg(view, out.filePath("no/such/folder/chart.svg"), QString()));

        // Emptied first, so that an image left by an earlier row can't satisfy the size check.
        QApplication::clipboard()->clear();
        ChartExport::copyImage(view);
        QCOMPARE(QApplication::clipboard()->image().size(), view->size());
    }

    // Both charts take their colours from the palette, also when it changes.
    void followsThePalette()
    {
        Corpus c;
        QVERIFY(!rankingRun(c).isEmpty());
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 36));
        dark.setColor(QPalette::Base, QColor(20, 20, 24));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(255, 140, 0));

        // Both charts are opened before the palette changes, so the checks cover repainting an
        // existing chart and not just its first colours.
        KeywordChartWindow* keywords = keywordChart();
        RankingChartWindow* ranking = rankingChart();
        QVERIFY(keywords && ranking);
        keywords->setPalette(dark);
        ranking->setPalette(dark);
        for (QChart* chart : {keywords->chart(), ranking->chart()}) {
            QCOMPARE(chart->backgroundBrush().color(), dark.color(QPalette::Window));
            QCOMPARE(chart->plotAreaBackgroundBrush().color(), dark.color(QPalette::Base));
            QCOMPARE(chart->titleBrush().color(), dark.color(QPalette::WindowText));
        }
        auto* bars = qobject_cast<QHorizontalBarSeries*>(keywords->chart()->series().front());
        QCOMPARE(bars->barSets().front()->color(), dark.color(QPalette::Highlight));
        QCOMPARE(ranking->line()->pen().color(), dark.color(QPalette::Highlight));
    }

    // A new run closes the charts of the one before.
    void newRunClosesTheCharts()
    {
        Corpus c;
        const QStringList files = rankingRun(c);
        QVERIFY(!files.isEmpty());
        // A QPointer turns null when its window is destroyed, so the check at the end asks for
        // deletion and not merely for hiding.
        QPointer<KeywordChartWindow> keywords = keywordChart();
        QPointer<RankingChartWindow> ranking = rankingChart();
        QVERIFY(keywords && ranking);
        // Started directly, as the lists still hold the files of the first run.
        w->startProcessing();
        QVERIFY(QTest::qWaitFor([&] { return !w->workThread; }, 30000));
        // Retried, because the windows may be deleted only once control is back in the event loop.
        QTRY_VERIFY(!keywords && !ranking);
    }
};

// Supplies main with the application object that widgets need and runs the private slots, with
// init and cleanup around each data row. The include below is needed because a Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
