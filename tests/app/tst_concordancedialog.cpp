// The concordance in the window: its hits, sorts, counts and copy, stopping
// when closed or re-asked mid-search, the file view, and how the menu and
// "Show in Context" reach it.

#include "app/ConcordanceDialog.h"
#include "app/ConcordanceModel.h"
#include "app/FileViewDialog.h"
#include "app/KeywordDispersionDialog.h"
#include "app/MainWindow.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"

#include "support/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using velmora::test::writeFile;

std::shared_ptr<velmora::RunRecord> record(const QStringList& files, const QStringList& keywords)
{
    auto run = std::make_shared<velmora::RunRecord>();
    for (const QString& f : files)
        run->job.tarFilenames.push_back(f.toStdString());
    for (const QString& k : keywords)
        run->keywords.push_back({k.toStdString(), 1, velmora::Count(0), velmora::Count(0)});
    return run;
}

// Waits until every row asked for so far has its text (read on a worker).
bool waitLines(const ConcordanceModel& m)
{
    return QTest::qWaitFor([&] { return !m.loadingLines(); }, 10000);
}

// "File@Position:Keyword" of every row shown, once their text is there.
QStringList rows(const ConcordanceDialog& d)
{
    QStringList out;
    const ConcordanceModel* m = d.model();
    for (int r = 0; r < m->rowCount(); ++r)
        m->index(r, ConcordanceModel::Keyword).data(); // asks for the text
    if (!waitLines(*m))
        return {"lines never arrived"};
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, ConcordanceModel::File).data().toString() + "@" +
                   m->index(r, ConcordanceModel::Position).data().toString() + ":" +
                   m->index(r, ConcordanceModel::Keyword).data().toString();
    return out;
}

bool waitDone(ConcordanceDialog& d)
{
    return QTest::qWaitFor([&] { return !d.searching(); }, 60000);
}

} // namespace

class TestConcordanceDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString a, b;

private slots:
    void initTestCase()
    {
        a = dir.filePath("a.txt");
        b = dir.filePath("b.txt");
        writeFile(a, "The cat saw the dog.\nA Cat!");
        writeFile(b, "dog cat");
    }

    void hitsCountsAndSorts()
    {
        ConcordanceDialog d(record({a, b}, {"cat", "dog"}));
        d.showQuery({});
        QVERIFY(waitDone(d));
        QCOMPARE(rows(d), (QStringList{"a.txt@4:cat", "a.txt@16:dog", "a.txt@23:Cat", "b.txt@0:dog", "b.txt@4:cat"}));
        QCOMPARE(d.statusLabel()->text(), QString("5 hits in 2 of 2 files"));

        d.keywordBox()->setCurrentText("cat");
        QVERIFY(waitDone(d));
        QCOMPARE(rows(d), (QStringList{"a.txt@4:cat", "a.txt@23:Cat", "b.txt@4:cat"}));
        QCOMPARE(d.model()->perFile(), (std::vector<qint64>{2, 1}));

        // 1L: "a" before "dog" before "the", whatever their case.
        d.sortBox()->setCurrentText("1L");
        QTRY_VERIFY(!d.model()->sorting());
        QCOMPARE(rows(d), (QStringList{"a.txt@23:Cat", "b.txt@4:cat", "a.txt@4:cat"}));
        d.sortBox()->setCurrentText("Text order");
        QCOMPARE(rows(d), (QStringList{"a.txt@4:cat", "a.txt@23:Cat", "b.txt@4:cat"}));
    }

    // A row's text is read from its file when it is first shown: a file
    // changed or gone since the search shows what is left of it, and its
    // rows keep their keyword and position.
    void rowsOfAFileChangedSinceTheSearch()
    {
        QTemporaryDir here;
        const QString c = here.filePath("c.txt"), e = here.filePath("e.txt");
        velmora::ConcordanceQuery q;
        q.keywords = {"cat", "dog"};
        q.contextTokens = 1;
        const velmora::ConcordanceSearch search(q);
        ConcordanceModel m;
        m.reset({c.toStdString(), e.toStdString()}, q.keywords, search.index());
        m.append(search.hitsOfText("one cat two three", 0));
        m.append(search.hitsOfText("dog four", 1));
        writeFile(c, "one ca");
        auto line = [&m](int row) {
            m.index(row, ConcordanceModel::Left).data(); // asks for the text
            if (!waitLines(m))
                return QString("line never arrived");
            return m.index(row, ConcordanceModel::Left).data().toString() + "|" +
                   m.index(row, ConcordanceModel::Keyword).data().toString() + "|" +
                   m.index(row, ConcordanceModel::Right).data().toString() + "@" +
                   m.index(row, ConcordanceModel::Position).data().toString();
        };
        QCOMPARE(line(0), QString("one |ca|@4"));
        QCOMPARE(line(1), QString("|dog|@0")); // e.txt was never written
    }

    // A file rewritten since the search, even to the same size and time,
    // does not show text cut from the old places: its rows say so, in the
    // view, a copy and the file view; the other file's rows are as before.
    void rowsOfAFileRewrittenSinceTheSearch()
    {
        QTemporaryDir here;
        const QString c = here.filePath("c.txt"), e = here.filePath("e.txt");
        writeFile(c, "the cat sat on a mat");
        writeFile(e, "one cat");
        ConcordanceDialog d(record({c, e}, {"cat"}));
        d.contextBox()->setValue(1);
        d.showQuery("cat");
        QVERIFY(waitDone(d));
        const QFileInfo before(c);
        const QDateTime modified = before.lastModified();
        writeFile(c, "the dog sat on a mat");
        QCOMPARE(QFileInfo(c).size(), before.size());
        {
            QFile f(c);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        ConcordanceModel* m = d.model();
        QCOMPARE(m->rowCount(), 2);
        m->index(0, ConcordanceModel::Left).data();
        m->index(1, ConcordanceModel::Left).data();
        QVERIFY(waitLines(*m));
        auto line = [m](int row) {
            return m->index(row, ConcordanceModel::Left).data().toString() + "|" +
                   m->index(row, ConcordanceModel::Keyword).data().toString() + "|" +
                   m->index(row, ConcordanceModel::Right).data().toString() + "@" +
                   m->index(row, ConcordanceModel::Position).data().toString();
        };
        QCOMPARE(line(0), QString("|cat|") + kChangedSinceSearch + "@4");
        QCOMPARE(line(1), QString("one |cat|@4"));
        QCOMPARE(m->textNow(0, ConcordanceModel::Right), QString(kChangedSinceSearch));
        QCOMPARE(m->textNow(0, ConcordanceModel::Left), QString());
        QCOMPARE(m->textNow(1, ConcordanceModel::Left), QString("one "));

        d.openRow(0);
        QVERIFY(!d.findChild<FileViewDialog*>());
        QVERIFY2(d.statusLabel()->text().contains("changed since the search"), qPrintable(d.statusLabel()->text()));
        d.openRow(1);
        QVERIFY(d.findChild<FileViewDialog*>());
    }

    void copiesLikeTheResultTables()
    {
        ConcordanceDialog d(record({a}, {"cat"}));
        d.contextBox()->setValue(1);
        d.showQuery("cat");
        QVERIFY(waitDone(d));
        d.table()->selectAll();
        QTest::keySequence(d.table(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("File\tLeft\tKeyword\tRight\tPosition\n"
                                                               "a.txt\tThe \tcat\t saw\t4\n"
                                                               "a.txt\tA \tCat\t!\t23\n"));
    }

    // Closing the view or asking another query stops the search at once;
    // no row of the old query reaches the new one.
    void stopsWhenClosedOrReasked()
    {
        QTemporaryDir big;
        QStringList files;
        QByteArray text;
        for (int i = 0; i < 50000; ++i)
            text += "cat dog ";
        for (int f = 0; f < 12; ++f) {
            files << big.filePath(QString("f%1.txt").arg(f));
            writeFile(files.back(), text);
        }
        {
            ConcordanceDialog d(record(files, {"cat", "dog"}));
            d.show();
            d.showQuery({});
            QTest::qWait(30);
            QVERIFY(d.searching());
            QElapsedTimer t;
            t.start();
            d.close();
            QVERIFY(!d.searching());
            QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
            const std::size_t kept = d.model()->hitCount();
            QTest::qWait(50);
            QCOMPARE(d.model()->hitCount(), kept);
            QVERIFY(kept < 12u * 100000u);
        }
        ConcordanceDialog d(record(files, {"cat", "dog"}));
        d.showQuery({});
        QTest::qWait(30);
        d.keywordBox()->setCurrentText("dog");
        QVERIFY(waitDone(d));
        QCOMPARE(d.model()->hitCount(), std::size_t(12 * 50000));
        QCOMPARE(d.model()->perKeyword(), (std::vector<qint64>{12 * 50000}));
    }

    // Sorts run on a worker: until it is done the rows keep their order, then
    // they show the engine's stable sort from text order, whatever order
    // they showed before.
    void sortsOnAWorker()
    {
        QTemporaryDir here;
        const QString c = here.filePath("c.txt"), e = here.filePath("e.txt");
        velmora::ConcordanceQuery q;
        q.keywords = {"cat", "dog"};
        const velmora::ConcordanceSearch search(q);
        // Ties on every key, a hit at each end of a file, two files.
        const std::vector<std::vector<velmora::ConcordanceHit>> texts = {
            search.hitsOfText("cat b dog a cat b x dog a y cat z", 0),
            search.hitsOfText("a dog b cat a\nDog B cat", 1)};
        ConcordanceModel m;
        m.reset({c.toStdString(), e.toStdString()}, q.keywords, search.index());
        std::vector<velmora::ConcordanceHit> all;
        for (const auto& hits : texts) {
            all.insert(all.end(), hits.begin(), hits.end());
            m.append(std::vector<velmora::ConcordanceHit>(hits));
        }
        auto shown = [&m] {
            std::vector<std::pair<std::uint32_t, std::int64_t>> out;
            for (int r = 0; r < m.rowCount(); ++r)
                out.emplace_back(m.hit(r).file, m.hit(r).offset());
            return out;
        };
        QSignalSpy sorted(&m, &ConcordanceModel::sorted);
        // From one sort to the next: R1 first, so that a sort that started
        // from the rows' order instead of text order would show.
        for (const auto key : {velmora::ConcordanceSort::R1, velmora::ConcordanceSort::L1, velmora::ConcordanceSort::R2,
                               velmora::ConcordanceSort::L3, velmora::ConcordanceSort::File}) {
            const auto before = shown();
            std::vector<velmora::ConcordanceHit> expected = all;
            velmora::sortHits(expected, key, m.files(), *search.index());
            std::vector<std::pair<std::uint32_t, std::int64_t>> want;
            for (const auto& h : expected)
                want.emplace_back(h.file, h.offset());
            QVERIFY(want != before); // the fixture tells the sorts apart
            sorted.clear();
            m.sortBy(key);
            QVERIFY(m.sorting());
            QCOMPARE(shown(), before); // nothing moves on the GUI thread meanwhile
            QVERIFY(sorted.wait(10000));
            QVERIFY(!m.sorting());
            QCOMPARE(shown(), want);
        }
        m.sortBy(std::nullopt);
        QVERIFY(!m.sorting());
        std::vector<std::pair<std::uint32_t, std::int64_t>> textOrder;
        for (const auto& h : all)
            textOrder.emplace_back(h.file, h.offset());
        QCOMPARE(shown(), textOrder);
    }

    // A new query gives up a sort under way: it is not waited for, and its
    // order never reaches the new query's rows. Closing the view mid-sort,
    // with row texts still being read, gives it up too.
    void newQueryStopsTheSort()
    {
        velmora::ConcordanceQuery q;
        q.keywords = {"cat", "dog"};
        const velmora::ConcordanceSearch search(q);
        QByteArray text;
        for (int i = 0; i < 100000; ++i)
            text += "cat dog ";
        const std::vector<velmora::ConcordanceHit> hits = search.hitsOfText(text.toStdString(), 0);
        QTemporaryDir here;
        const QString f = here.filePath("f.txt");
        writeFile(f, text);
        auto filled = [&](ConcordanceModel& m) {
            m.reset({f.toStdString()}, q.keywords, search.index());
            for (int copy = 0; copy < 4; ++copy)
                m.append(std::vector<velmora::ConcordanceHit>(hits));
        };
        ConcordanceModel m;
        filled(m);
        QSignalSpy sorted(&m, &ConcordanceModel::sorted);
        QElapsedTimer t;
        t.start();
        m.sortBy(velmora::ConcordanceSort::L1);
        QVERIFY(sorted.wait(60000));
        const qint64 whole = t.elapsed();

        const int givenUp = ConcordanceSortWorker::givenUp();
        m.sortBy(velmora::ConcordanceSort::R1);
        QVERIFY(m.sorting());
        t.restart();
        m.reset({f.toStdString()}, {"dog"}, search.index());
        const qint64 stopped = t.elapsed();
        QVERIFY(!m.sorting());
        QVERIFY2(stopped * 4 < whole, qPrintable(QString("%1 ms of %2").arg(stopped).arg(whole)));
        QTRY_COMPARE(ConcordanceSortWorker::givenUp(), givenUp + 1);
        m.append(search.hitsOfText("a dog", 0));
        QTest::qWait(50);
        QCOMPARE(sorted.count(), 1);
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.hit(0).offset(), std::int64_t(2));

        {
            auto d = std::make_unique<ConcordanceDialog>(record({f, f, f, f}, {"cat", "dog"}));
            d->show();
            d->showQuery({});
            QVERIFY(waitDone(*d));
            d->sortBox()->setCurrentText("2R");
            QVERIFY(d->model()->sorting());
            QCOMPARE(d->statusLabel()->text(), QString("Sorting..."));
            d->model()->index(0, ConcordanceModel::Left).data(); // a row's text asked for
            d.reset();                                           // closes it
            QCOMPARE(ConcordanceSortWorker::givenUp(), givenUp + 2);
        }
    }

    void listFormatHasNoRunningText()
    {
        auto run = record({a}, {"cat"});
        run->job.useTarCorpusList = true;
        ConcordanceDialog d(run);
        d.showQuery("cat");
        QVERIFY(!d.searching());
        QCOMPARE(d.statusLabel()->text(), QString(velmora::kNoRunningText));
        QVERIFY(!d.table()->isEnabled());
        QCOMPARE(d.model()->rowCount(), 0);
    }

    // The file view marks the hit of the row among every keyword of the run.
    void fileViewMovesBetweenHits()
    {
        ConcordanceDialog d(record({a, b}, {"cat", "dog"}));
        d.showQuery("cat");
        QVERIFY(waitDone(d));
        d.openRow(1); // a.txt, "Cat" at 23
        auto* view = d.findChild<FileViewDialog*>();
        QVERIFY(view);
        QCOMPARE(view->hitCount(), 3);
        QCOMPARE(view->currentHit(), 2);
        QCOMPARE(view->editor()->textCursor().position(), 23);
        view->showHit(view->currentHit() - 1);
        QCOMPARE(view->editor()->textCursor().position(), 16);
        QCOMPARE(view->editor()->extraSelections().size(), 3);
    }

    void menuAndShowInContext()
    {
        Updates::checkOnStartup = false;
        MainWindow window;
        QAction* entry = window.resultsMenu->action(ResultsMenu::Concordance);
        QVERIFY(!entry->isEnabled());
        window.resultsViews->setRun(record({a, b}, {"cat", "dog"}));
        window.resultsMenu->setRunAvailable(true);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        ConcordanceDialog* d = window.resultsViews->concordance();
        QVERIFY(d);
        QVERIFY(waitDone(*d));
        QCOMPARE(d->model()->hitCount(), std::size_t(5));

        // A file name of the ranking: all keywords in that one file.
        window.resultsViews->showConcordance({}, b);
        QCOMPARE(window.resultsViews->concordance(), d);
        QVERIFY(waitDone(*d));
        QCOMPARE(rows(*d), (QStringList{"b.txt@0:dog", "b.txt@4:cat"}));

        window.resultsMenu->action(ResultsMenu::KeywordDispersion)->trigger();
        QVERIFY(window.resultsViews->dispersion());
    }

    // The right-click menu itself: on a keyword cell it offers "Show in
    // Context", which shows that keyword's concordance; on a number, nothing.
    void rightClickMenu()
    {
        Updates::checkOnStartup = false;
        MainWindow window;
        window.show();
        window.resultsViews->setRun(record({a, b}, {"cat", "dog"}));
        window.resultsMenu->setRunAvailable(true);
        QTableWidget* keywords = window.ui->tableWidgetKeywords;
        keywords->setRowCount(1);
        keywords->setItem(0, 0, new QTableWidgetItem("dog"));
        keywords->setItem(0, 1, new QTableWidgetItem("2"));

        auto rightClick = [&](int column) {
            QStringList offered;
            // The menu runs its own loop until it closes: answer it from a
            // timer that lives as long as this call.
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                poll.stop();
                for (QAction* action : menu->actions())
                    offered << action->text();
                // As a user would: the first entry, then Enter.
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            poll.start();
            const QPoint at = keywords->visualRect(keywords->model()->index(0, column)).center();
            emit keywords->customContextMenuRequested(at); // returns once the menu, if any, has closed
            poll.stop();
            return offered;
        };
        QCOMPARE(rightClick(1), QStringList());
        QVERIFY(!window.resultsViews->concordance());
        QCOMPARE(rightClick(0), QStringList{"Show in Context"});
        ConcordanceDialog* d = window.resultsViews->concordance();
        QVERIFY(d);
        QVERIFY(waitDone(*d));
        QCOMPARE(rows(*d), (QStringList{"a.txt@16:dog", "b.txt@0:dog"}));
    }

    // Figures as keyword_dispersion.txt has them (worked by hand in
    // tst_cli_results), sorted by DP, an undefined figure empty.
    void dispersionTable()
    {
        QTemporaryDir d;
        writeFile(d.filePath("t1.txt"), "cat cat dog");
        writeFile(d.filePath("t2.txt"), "Cat bird");
        writeFile(d.filePath("t3.txt"), ", ");
        auto run = record({d.filePath("t1.txt"), d.filePath("t2.txt"), d.filePath("t3.txt")}, {"dog", "cat", "bird"});
        KeywordDispersionDialog dialog(run);
        QSignalSpy computed(&dialog, &KeywordDispersionDialog::computed);
        QVERIFY(computed.wait(10000));
        dialog.table()->selectAll();
        QCOMPARE(dialog.table()->selectionText(),
                 QString("Keyword\tFreq\tRange\tRange %\tDP\tDPnorm\tD\n"
                         "cat\t3\t2\t66.66666666666667\t0.06666666666666668\t0.06666666666666668\t0.8571428571428572\n"
                         "dog\t1\t1\t33.333333333333336\t0.4\t0.4\t0\n"
                         "bird\t1\t1\t33.333333333333336\t0.6\t0.6\t0\n"));

        auto one = record({d.filePath("t1.txt")}, {"cat"});
        KeywordDispersionDialog single(one);
        QSignalSpy done(&single, &KeywordDispersionDialog::computed);
        QVERIFY(done.wait(10000));
        QCOMPARE(single.table()->rowCount(), 1);
        QVERIFY(!single.table()->item(0, 5)); // DPnorm of a single file
        QVERIFY(!single.table()->item(0, 6)); // D of fewer than two files
    }

    void showInContextTargets()
    {
        QTableWidget ranking(1, 3), fileKeywords(1, 4), keywords(1, 4);
        auto fileCell = [](const QString& path) {
            auto* item = new QTableWidgetItem(QFileInfo(path).fileName());
            item->setData(Qt::DecorationRole, path);
            return item;
        };
        ranking.setItem(0, 0, fileCell("/c/x.txt"));
        ranking.setItem(0, 1, new QTableWidgetItem("3"));
        fileKeywords.setItem(0, 0, fileCell("/c/y.txt"));
        fileKeywords.setItem(0, 2, new QTableWidgetItem("cat"));
        keywords.setItem(0, 0, new QTableWidgetItem("dog"));
        keywords.setItem(0, 1, new QTableWidgetItem("5"));
        using P = std::pair<QString, QString>;
        auto at = [&](const QTableWidget& t, int column) {
            return ResultsViews::contextTarget(&t, 0, column, &ranking, &fileKeywords, &keywords);
        };
        QCOMPARE(at(ranking, 0), P({}, "/c/x.txt"));
        QCOMPARE(at(ranking, 1), P());
        QCOMPARE(at(fileKeywords, 0), P({}, "/c/y.txt"));
        QCOMPARE(at(fileKeywords, 2), P("cat", {}));
        QCOMPARE(at(fileKeywords, 3), P());
        QCOMPARE(at(keywords, 0), P("dog", {}));
        QCOMPARE(at(keywords, 1), P());
    }
};

QTEST_MAIN(TestConcordanceDialog)
#include "tst_concordancedialog.moc"
