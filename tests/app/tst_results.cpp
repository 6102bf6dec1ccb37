// What the window keeps of a run (its record) and shows beside the tables.
#include "config/Global.h"
#include "app/MainWindow.h"
#include "app/RankingDetailsDialog.h"
#include "app/ResultsMenu.h"
#include "app/RunSummaryArea.h"
#include "engine/results/RunRecord.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kData = QStringLiteral(VELMORA_TEST_DATA_DIR "/run");

QString fixture(const QString& rel) { return kData + QLatin1Char('/') + rel; }

QStringList targets() { return {fixture("target/a.txt"), fixture("target/b.txt"), fixture("target/c.txt")}; }
QStringList references() { return {fixture("reference/r1.txt"), fixture("reference/r2.txt"), fixture("reference/r3.txt")}; }
QStringList keywordFiles() { return {fixture("keywords/animals.txt")}; }

std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Closes every modal message box as soon as it appears.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Files big enough that a run is still counting when the window sees its first file.
QStringList makeLargeCorpus(const QString& dir, int files)
{
    QByteArray text;
    const char* words[] = {"river", "stone", "light", "garden", "window", "market", "silver"};
    for (int i = 0; text.size() < 400 * 1024; ++i) {
        text += words[(i * 3 + i / 5) % 7];
        text += ' ';
    }
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("%1/part%2.txt").arg(dir).arg(i, 3, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(text);
        paths.append(path);
    }
    return paths;
}

// Keyword list "cat dog"; a holds cat twice and dog once in 4 tokens, b cat
// once in 6, c nothing at all.
struct SmallCorpus
{
    QTemporaryDir dir;
    QStringList targets, keywords;
    SmallCorpus()
    {
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            return f.fileName();
        };
        targets = {write("a.txt", "cat cat dog bird"), write("b.txt", "cat fish fish fish fish fish"),
                   write("c.txt", "")};
        keywords = {write("kw.txt", "cat dog")};
    }
};

QStringList column(const QTableWidget* table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, c);
        out << (item ? item->data(Qt::DisplayRole).toString() : QString());
    }
    return out;
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;

    void fill(const QStringList& tar, const QStringList& ref, const QStringList& kw)
    {
        w->ui->listWidgetTarCorpus->addFiles(tar);
        w->ui->listWidgetRefCorpus->addFiles(ref);
        w->ui->listWidgetKeywordCorpus->addFiles(kw);
    }
    bool run()
    {
        w->startProcessing();
        QElapsedTimer clock;
        clock.start();
        while (w->workThread && clock.elapsed() < 30000)
            QTest::qWait(10);
        return !w->workThread;
    }
    QAction* details() { return w->resultsMenu->action(ResultsMenu::RankingDetails); }

    bool recounted()
    {
        return QTest::qWaitFor([&] { return w->runRecount != nullptr; }, 20000);
    }

private slots:
    void init()
    {
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
    }
    void cleanup()
    {
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        w.reset();
    }

    void recordOfAFinishedRun_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("reference mode") << 0;
        QTest::newRow("keyword-list mode") << 1;
    }
    void recordOfAFinishedRun()
    {
        QFETCH(int, mode);
        fill(targets(), references(), keywordFiles());
        w->ui->tabWidget->setCurrentIndex(mode);
        QVERIFY(!w->runRecord);
        QVERIFY(!details()->isEnabled());

        QVERIFY(run());
        QVERIFY(w->runRecord);
        const velmora::RunRecord& record = *w->runRecord;
        QVERIFY(!record.failed);
        QVERIFY(!record.stopped);
        QCOMPARE(record.job.tabIndex, mode);
        QCOMPARE(record.job.tarFilenames, utf8(targets()));
        QCOMPARE(int(record.ranking.size()), w->ui->tableWidgetResults->rowCount());
        QCOMPARE(int(record.keywords.size()), w->ui->tableWidgetKeywords->rowCount());
        QCOMPARE(record.countedTargets(), record.job.tarFilenames);
        QVERIFY(details()->isEnabled());
    }

    // A failed run leaves no record: its tables and logs are only part of a run.
    void failedRunDropsTheRecord()
    {
        fill(targets(), references(), {});
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(details()->isEnabled());

        QTemporaryDir dir;
        const QString gone = dir.path() + "/gone.txt";
        QVERIFY(QFile::copy(fixture("target/a.txt"), gone));
        w->ui->listWidgetTarCorpus->addFiles({gone});
        QVERIFY(QFile::remove(gone));
        BoxCloser closer;
        QVERIFY(run());
        QVERIFY(!w->runRecord);
        QVERIFY(!details()->isEnabled());

        QVERIFY(QFile::copy(fixture("target/a.txt"), gone));
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(details()->isEnabled());
    }

    // A stopped run is kept, marked as stopped, with what was ranked before the stop.
    void stoppedRunIsKept()
    {
        QTemporaryDir dir;
        const QStringList big = makeLargeCorpus(dir.path(), 120);
        QCOMPARE(big.size(), 120);
        fill(big, {}, keywordFiles());
        w->ui->tabWidget->setCurrentIndex(1);
        connect(w->ui->progressBar, &QProgressBar::valueChanged, this, [&](int v) {
            if (v > 0)
                w->stopProcessing();
        });
        QVERIFY(run());
        QVERIFY(w->runRecord);
        QVERIFY(w->runRecord->stopped);
        QCOMPARE(int(w->runRecord->ranking.size()), w->ui->tableWidgetResults->rowCount());
        QVERIFY(w->runRecord->countedTargets().size() < 120);
        QVERIFY(details()->isEnabled());
    }

    // Ranking Details: the hand-worked figures, sorting by File, the sample
    // size, and a chosen row chosen in the ranking table too.
    void rankingDetails()
    {
        SmallCorpus corpus;
        fill(corpus.targets, {}, corpus.keywords);
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(run());
        QVERIFY(recounted());
        details()->trigger();
        RankingDetailsDialog* dialog = w->rankingDetails;
        QVERIFY(dialog && dialog->isVisible());
        CopyContentsTableWidget* table = dialog->table();
        table->sortItems(0, Qt::AscendingOrder);
        QCOMPARE(column(table, 0), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Rarefied key types at n = 4"));
        QCOMPARE(column(table, 1), (QStringList{"4", "6", "0"}));
        QCOMPARE(column(table, 2), (QStringList{"2", "1", "0"}));
        QCOMPARE(table->item(0, 3)->data(Qt::DisplayRole).toDouble(), 2.0);
        QCOMPARE(table->item(1, 3)->data(Qt::DisplayRole).toDouble(), 1 - (1 - 4.0 / 6));
        QVERIFY(!table->item(2, 3));
        QCOMPARE(column(table, 5), (QStringList{"1", "1", ""}));
        for (int c = 0; c < table->columnCount(); ++c)
            QVERIFY(!table->horizontalHeaderItem(c)->toolTip().isEmpty());

        dialog->sampleSizeBox()->setValue(5);
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Rarefied key types at n = 5"));
        QVERIFY(!table->item(0, 3)); // a is shorter than the sample
        QCOMPARE(table->item(1, 3)->data(Qt::DisplayRole).toDouble(), 1 - (1 - 5.0 / 6));

        table->setCurrentCell(1, 2);
        const QList<QTableWidgetItem*> chosen = w->ui->tableWidgetResults->selectedItems();
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(w->ui->tableWidgetResults->item(chosen.first()->row(), 0)->text(), QStringLiteral("b.txt"));
    }

    // The run summary in the permanent area, before and after a run.
    void runSummary()
    {
        RunSummaryArea* area = w->runSummary;
        QCOMPARE(area->lines(), QStringList{"Next run cuts the keywords by Effect, largest first"});
        w->ui->tableWidgetKeywords->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        QCOMPARE(area->lines(), QStringList{"Next run cuts the keywords by Keyword, smallest first"});

        SmallCorpus corpus;
        fill(corpus.targets, {}, corpus.keywords);
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(run());
        QVERIFY(recounted());
        QCOMPARE(area->lines().mid(1, 2),
                 (QStringList{"1 target files without tokens", "1 target files without keywords"}));
        QVERIFY2(area->lines().first().startsWith("Keywords: 2 "), qPrintable(area->text()));
        QCOMPARE(area->toolTip(), area->lines().join('\n'));

        QSignalSpy clicked(area, &RunSummaryArea::clicked);
        QTest::mouseClick(area, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(w->rankingDetails && w->rankingDetails->isVisible());
    }

    // Enter and Return insert nothing in the token definition; Tab and
    // Shift+Tab move along the tab chain instead of inserting a tab.
    void tokenDefinitionKeys()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QPlainTextEdit* edit = w->ui->plainTextEditTokenDefinition;
        edit->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(edit, "x");
        QCOMPARE(edit->toPlainText(), QStringLiteral("[\\p{L}]+x"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(w->ui->pushButtonResultsClear->hasFocus());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w->ui->comboBoxKeynessMeasure->hasFocus());
        QCOMPARE(edit->toPlainText(), QStringLiteral("[\\p{L}]+x"));
    }

    // A pasted line break is named when Start is pressed; the run goes ahead
    // as it always did, and its summary says it again.
    void pastedLineBreakNamed()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath("long.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("river stone ").repeated(250) + "end\n");
        text.close();
        fill({text.fileName()}, references(), {});
        w->ui->plainTextEditTokenDefinition->setPlainText(QStringLiteral("[\\p{L}]+\n"));
        w->ui->pushButtonStart->click();
        QVERIFY(w->workThread);
        QCOMPARE(w->runSummary->lines(), QStringList{"The token definition contains a line break"});
        QElapsedTimer clock;
        clock.start();
        while (w->workThread && clock.elapsed() < 30000)
            QTest::qWait(10);
        QVERIFY(w->runRecord);
        QVERIFY2(w->runSummary->lines().contains("The token definition contains a line break"),
                 qPrintable(w->runSummary->text()));
        // Only words at line ends are tokens: far too few for the files' size.
        QVERIFY2(w->runSummary->lines().contains(
                     "Fewer than one token per 1000 bytes of the target files: the token definition may be wrong"),
                 qPrintable(w->runSummary->text()));
    }

    // The ranking table's headers keep their texts and gain tooltips.
    void rankingHeaderTooltips()
    {
        const QStringList headers = {"File", "KeyTypes", "KeyTokens", "NormKeyTypes", "NormKeyTokens", "AllTypes", "AllTokens"};
        for (int c = 0; c < headers.size(); ++c) {
            const QTableWidgetItem* header = w->ui->tableWidgetResults->horizontalHeaderItem(c);
            QCOMPARE(header->text(), headers[c]);
            QVERIFY(!header->toolTip().isEmpty());
        }
        QVERIFY(w->ui->tableWidgetResults->horizontalHeaderItem(3)->toolTip().contains("KeyTypes / AllTypes"));
    }
};

QTEST_MAIN(TestResults)
#include "tst_results.moc"
