// Start, progress, stop, failure and closing, driven through the main window
// with real analysis runs on small fixture corpora.
#include "RunFixtures.h"
#include "app/MainWindow.h"
#include "config/Global.h"
#include "paths/GetBaseNames.h"
#include "support/ModalDialogs.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/FilePair.h"
#include "worker/WorkThread.h"

#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using velmora::test::ModalDialogs;

namespace {

using velmora::test::readAll;

// A corpus big enough that a run is still busy when the window reacts to its first file.
QStringList makeLargeCorpus(const QString& dir, int files)
{
    // The text is built once, to at least 400 KiB, and written to each file. With 120 files that
    // is about 47 MiB to read in one pass.
    QByteArray text;
    const char* words[] = {"river",   "stone",  "light",   "garden", "window", "market", "silver",
                           "morning", "letter", "harbour", "winter", "forest", "candle", "bridge"};
    for (int i = 0; text.size() < 400 * 1024; ++i) {
        // 7 * i alone would only switch between words 0 and 7; i / 5 shifts the pair every five
        // words. So i = 0 to 4 gives river, morning, river, morning, river, and i = 5 gives (35 +
        // 1) % 14 = 8, letter.
        text += words[(i * 7 + i / 5) % 14];
        text += (i % 12 == 11) ? ".\n" : " ";
    }
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        // The number is padded to three digits, so 120 files run from part000.txt to part119.txt
        // and sort by name in the order they were made.
        const QString path = QStringLiteral("%1/part%2.txt").arg(dir).arg(i, 3, 10, QLatin1Char('0'));
        QFile f(path);
        // One file that cannot be opened gives an empty list, not a shorter one, so a caller can
        // tell by the size.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(text);
        paths.append(path);
    }
    return paths;
}

} // namespace

// Tests share the window and the recorded status messages, both renewed by init() for each test
// and each data row. The window's workThread tells whether a run is on: startProcessing() sets it,
// and it is null again once the window has dealt with the end of the run.
class TestRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;
    // Every status bar change since init(), including the empty text when a message is cleared. A
    // message shown only in passing can be found here after the bar is empty again.
    QStringList statusMessages;

    void fill(const QStringList& tar, const QStringList& ref, const QStringList& kw)
    {
        w->ui->listWidgetTarCorpus->addFiles(tar);
        w->ui->listWidgetRefCorpus->addFiles(ref);
        w->ui->listWidgetKeywordCorpus->addFiles(kw);
    }
    // Waits with qWait and not a plain sleep, because the worker's signals reach the window only
    // while events are processed. Returns at once with true when there is no run, and false when
    // the time is up and the worker is still set.
    bool waitForFinish(int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (w->workThread && clock.elapsed() < ms)
            QTest::qWait(10);
        return !w->workThread;
    }
    // The state after any end of a run: finished, stopped and failed runs all have to leave the
    // bar at 100 and the buttons as before. A failed check returns only from this helper; the test
    // is marked as failed but the caller goes on.
    void checkIdleAfterRun()
    {
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
        QVERIFY(w->ui->pushButtonStart->isEnabled());
        QVERIFY(!w->ui->pushButtonStop->isEnabled());
        QCOMPARE(w->ui->progressBar->value(), 100);
        // Null only when every override cursor has been taken back, so a wait cursor set twice and
        // restored once fails here.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w->ui->tableWidgetResults->isSortingEnabled());
        QVERIFY(w->ui->tableWidgetKeywords->isSortingEnabled());
    }

private slots:
    void init()
    {
        // Set before the window is built, so that its constructor already finds the check turned
        // off.
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
        statusMessages.clear();
        connect(w->ui->statusbar, &QStatusBar::messageChanged, this,
                [this](const QString& m) { statusMessages.append(m); });
    }
    void cleanup()
    {
        // Also runs after a test that failed halfway, when a worker may still be busy. A QThread
        // must not be destroyed while it runs, so it is told to stop and waited for before the
        // window goes.
        if (w && w->workThread) {
            w->workThread->mystop();
            w->workThread->wait();
        }
        // wait() only ends the thread; the window still needs events to handle the finish and let
        // go of the worker.
        waitForFinish(5000);
        w.reset();
    }

    // The checks of Start, in order, with the window's own messages.
    void startChecks_data()
    {
        // tar, ref and kw say how many fixture files to load into each list. Each row expects
        // either a status bar message or a message box, never both.
        QTest::addColumn<QString>("tokenDef");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("tar");
        QTest::addColumn<int>("ref");
        QTest::addColumn<int>("kw");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        const QString none;
        // The lists are empty too, so this row shows that the pattern is checked before the files.
        QTest::newRow("bad regex beats empty lists")
            << "[" << 0 << 0 << 0 << 0 << "The token defintion is not valid regex." << none;
        QTest::newRow("reference mode, nothing")
            << "[\\p{L}]+" << 0 << 0 << 0 << 1 << none << "No target or reference files loaded.";
        QTest::newRow("reference mode, no reference")
            << "[\\p{L}]+" << 0 << 2 << 0 << 1 << none << "No reference files loaded.";
        QTest::newRow("reference mode, no target")
            << "[\\p{L}]+" << 0 << 0 << 2 << 0 << none << "No target files loaded.";
        // Three references are loaded, yet the message speaks of target and keyword files: in this
        // mode references do not make up for anything.
        QTest::newRow("keyword mode, nothing")
            << "[\\p{L}]+" << 1 << 0 << 3 << 0 << none << "No target or keyword files loaded.";
        QTest::newRow("keyword mode, no keywords")
            << "[\\p{L}]+" << 1 << 2 << 3 << 0 << none << "No keyword files loaded.";
        QTest::newRow("keyword mode, no target")
            << "[\\p{L}]+" << 1 << 0 << 0 << 1 << none << "No target files loaded.";
        // Files are loaded for both lists, so only the definition is left to object to. An empty
        // one gets a box, unlike the invalid one in the first row.
        QTest::newRow("empty definition") << "" << 0 << 2 << 2 << 0 << none << "No token definition given.";
    }
    void startChecks()
    {
        QFETCH(QString, tokenDef);
        QFETCH(int, mode);
        QFETCH(int, tar);
        QFETCH(int, ref);
        QFETCH(int, kw);
        QFETCH(QString, status);
        QFETCH(QString, box);
        fill(targets().mid(0, tar), references().mid(0, ref), keywordFiles().mid(0, kw));
        w->ui->tabWidget->setCurrentIndex(mode);
        w->ui->plainTextEditTokenDefinition->setPlainText(tokenDef);
        // 37 and "earlier" are marks left for Start to meet. A refused Start must not touch the
        // bar, but it must remove the old message: rows with a box expect an empty status bar.
        w->ui->progressBar->setValue(37);
        w->ui->statusbar->showMessage(QStringLiteral("earlier"));

        // Has to exist before Start, since a modal box holds up startProcessing() until it is
        // closed.
        ModalDialogs closer;
        w->startProcessing();
        QCOMPARE(w->ui->statusbar->currentMessage(), status);
        if (box.isEmpty()) {
            QCOMPARE(closer.boxes.size(), 0);
        } else {
            QCOMPARE(closer.boxes.size(), 1);
            QCOMPARE(closer.boxes[0].title, QStringLiteral("Velmora Error"));
            QCOMPARE(closer.boxes[0].text, box);
            QCOMPARE(closer.boxes[0].icon, QMessageBox::Critical);
        }
        QVERIFY(!w->workThread);
        QCOMPARE(w->ui->progressBar->value(), 37);
    }

    // A single blank is a token definition: the run starts.
    void blankDefinitionStarts()
    {
        // The counterpart of the empty definition in startChecks: trimming the text before the
        // test for emptiness would refuse this run. The three rows at the end are one for each
        // target file.
        fill(targets(), references(), {});
        w->ui->plainTextEditTokenDefinition->setPlainText(QStringLiteral(" "));
        ModalDialogs closer;
        w->startProcessing();
        QVERIFY(w->workThread);
        QVERIFY(waitForFinish());
        checkIdleAfterRun();
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), 3);
    }

    // The progress bar takes the integer part of the real percentage.
    void progressArithmetic_data()
    {
        // done is the count before the call, so fileProcessed() works with done + 1. The first two
        // rows depend on floating point: 29 / 100 * 100 comes out just below 29 and is cut to 28,
        // and 57 gives 56 in the same way. Multiplying before dividing would change both values.
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("shown");
        QTest::newRow("29 of 100") << qint64(28) << qint64(100) << 28;
        QTest::newRow("57 of 100") << qint64(56) << qint64(100) << 56;
        QTest::newRow("1 of 7") << qint64(0) << qint64(7) << 14;
        QTest::newRow("all") << qint64(6) << qint64(7) << 100;
    }
    void progressArithmetic()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, shown);
        // The counters are set by hand and the slot is called directly, so no worker is involved.
        w->numberOfFiles = total;
        w->processedFiles = done;
        w->fileProcessed(QStringLiteral("x.txt"));
        QCOMPARE(w->processedFiles, done + 1);
        QCOMPARE(w->ui->progressBar->value(), shown);
    }

    // Progress over whole runs: every processed file moves the bar; the finish sets 100.
    void progressOfRuns_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("tar");
        QTest::addColumn<int>("ref");
        QTest::addColumn<QList<int>>("values");
        // Seven steps, as two targets count twice and three references once: 1/7 is 14.2 and shows
        // as 14, 2/7 is 28.5 and shows as 28, up to 7/7.
        QTest::newRow("3 reference, 2 target") << 0 << 2 << 3 << QList<int>{14, 28, 42, 57, 71, 85, 100};
        // Keyword mode never reads the four reference files, yet they count.
        QTest::newRow("keyword mode, 4 references listed") << 1 << 2 << 4 << QList<int>{12, 25, 37, 50, 100};
    }
    void progressOfRuns()
    {
        QFETCH(int, mode);
        QFETCH(int, tar);
        QFETCH(int, ref);
        QFETCH(QList<int>, values);
        QStringList refs = references();
        refs.append(fixture("reference/extra.txt")); // never read in keyword mode
        fill(targets().mid(0, tar), refs.mid(0, ref), keywordFiles());
        w->ui->tabWidget->setCurrentIndex(mode);
        QList<int> seen;
        // valueChanged fires only when the value differs, so setting 100 at the finish adds no
        // second 100 to the first row's list.
        connect(w->ui->progressBar, &QProgressBar::valueChanged, this, [&seen](int v) { seen.append(v); });
        w->startProcessing();
        // Targets count twice, once for counting and once for ranking. In the keyword row the
        // total is 2 * 2 + 4 = 8, of which only four steps happen: 12, 25, 37 and 50, and then the
        // finish jumps to 100.
        QCOMPARE(w->numberOfFiles, qint64(2 * tar + ref));
        QVERIFY(waitForFinish());
        QCOMPARE(seen, values);
    }

    // Keyword-list mode end to end: the tables and logs hold what the fixture
    // gives by hand (keywords dog, cat, fish; normalised per 1000).
    void keywordModeResults()
    {
        fill(targets(), {}, keywordFiles());
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(!w->ui->checkBoxTarFilesSep->isEnabled());
        ModalDialogs closer;
        w->startProcessing();
        QVERIFY(waitForFinish());
        QCOMPARE(closer.boxes.size(), 0);
        checkIdleAfterRun();

        // Ranking table, by base name: KeyTypes, KeyTokens, NormKeyTypes, NormKeyTokens, AllTypes, AllTokens.
        const QHash<QString, QVariantList> expected = {
            {"a.txt", {2LL, 2LL, 500.0, 400.0, 4LL, 5LL}},
            {"b.txt", {1LL, 2LL, 250.0, 250.0, 4LL, 8LL}},
            {"c.txt", {0LL, 0LL, 0.0, 0.0, 2LL, 2LL}},
        };
        // The normalised values follow from the counts: a.txt has 2 key types of 4, so 500, and 2
        // key tokens of 5, so 400; b.txt has 1 of 4 and 2 of 8, so 250 twice.
        auto* results = w->ui->tableWidgetResults;
        QCOMPARE(results->rowCount(), 3);
        QCOMPARE(results->horizontalHeader()->sortIndicatorSection(), 3);
        for (int r = 0; r < 3; ++r) {
            const QString name = results->item(r, 0)->text();
            QVERIFY2(expected.contains(name), qPrintable(name));
            // The name cell shows the base name only and carries the full path under the
            // decoration role.
            QCOMPARE(results->item(r, 0)->data(Qt::DecorationRole).toString(), fixture("target/" + name));
            for (int c = 1; c <= 6; ++c) {
                const QVariant cell = results->item(r, c)->data(Qt::DisplayRole);
                const QVariant want = expected[name].at(c - 1);
                // Counts must be stored as integers and normalised values as doubles, not as text.
                // Text would sort 1000 before 250.
                QCOMPARE(cell.typeId() == QMetaType::Double, want.typeId() == QMetaType::Double);
                QCOMPARE(cell.toDouble(), want.toDouble());
                QCOMPARE(results->item(r, c)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
            }
        }
        // Sorted by NormKeyTypes, largest first.
        QCOMPARE(results->item(0, 0)->text(), QStringLiteral("a.txt"));
        QCOMPARE(results->item(2, 0)->text(), QStringLiteral("c.txt"));

        // File keywords in keyword-map order, "Key n" columns for the widest row.
        auto* fk = w->ui->tableWidgetFileKeywords;
        // Two leading columns plus as many key columns as the widest row needs, here the two of
        // a.txt.
        QCOMPARE(fk->columnCount(), 4);
        QCOMPARE(fk->horizontalHeaderItem(2)->text(), QStringLiteral("Key 1"));
        QCOMPARE(fk->horizontalHeaderItem(3)->text(), QStringLiteral("Key 2"));
        QHash<QString, QStringList> rows;
        for (int r = 0; r < fk->rowCount(); ++r) {
            // A cell that was never set has no item, as a row may have fewer keywords than there
            // are columns. Such cells are skipped.
            QStringList words;
            for (int c = 2; c < fk->columnCount(); ++c)
                if (fk->item(r, c))
                    words.append(fk->item(r, c)->text());
            rows.insert(fk->item(r, 0)->text(), words);
        }
        QCOMPARE(rows.value("a.txt"), (QStringList{"dog", "cat"}));
        QCOMPARE(rows.value("b.txt"), (QStringList{"dog"}));
        QCOMPARE(rows.value("c.txt"), QStringList());

        // Keyword table: the keywords found in the target, keyness and effect equal to the count.
        auto* kt = w->ui->tableWidgetKeywords;
        // fish is in the keyword list but not in the targets, so it gets no row. The counts 3 and
        // 1 add up to the four key tokens of the ranking table, 2 + 2 + 0.
        QCOMPARE(kt->rowCount(), 2);
        QCOMPARE(kt->item(0, 0)->text(), QStringLiteral("dog"));
        QCOMPARE(kt->item(0, 1)->data(Qt::DisplayRole).toLongLong(), 3);
        QCOMPARE(kt->item(0, 3)->data(Qt::DisplayRole).toDouble(), 3.0);
        QCOMPARE(kt->item(1, 0)->text(), QStringLiteral("cat"));
        QCOMPARE(kt->item(1, 1)->data(Qt::DisplayRole).toLongLong(), 1);

        // The logs land where the path resolver says.
        const GetBaseNames names;
        QCOMPARE(w->loggerStatsFile, names.get_writable_path(QStringLiteral("logger_stats.txt")));
        QCOMPARE(w->loggerFileKeywordsFile, names.get_writable_path(QStringLiteral("logger_file_keywords.txt")));
        QCOMPARE(w->loggerKeywordsFile, names.get_writable_path(QStringLiteral("logger_keywords.txt")));
        // The whole file is compared, which fixes the order of rows and fields, the tabs, the
        // single decimal and the final line feed.
        QCOMPARE(readAll(w->loggerStatsFile),
                 QByteArray("File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens\n"
                            "a.txt\t2\t2\t500.0\t400.0\t4\t5\n"
                            "b.txt\t1\t2\t250.0\t250.0\t4\t8\n"
                            "c.txt\t0\t0\t0.0\t0.0\t2\t2\n"));
        // A file without keywords keeps its line, with the tab after the name.
        QCOMPARE(readAll(w->loggerFileKeywordsFile),
                 QByteArray("Word\tKeywords\na.txt\tdog\tcat\nb.txt\tdog\nc.txt\t\n"));
    }

    // Reference mode with the defaults: a full run fills all three tables and a
    // second Start runs again on a new worker.
    void referenceModeTwice()
    {
        fill(targets(), references(), {});
        // The row counts are the same in both rounds, so the second run has to replace the rows of
        // the first and not add to them.
        for (int round = 0; round < 2; ++round) {
            ModalDialogs closer;
            w->startProcessing();
            QVERIFY(waitForFinish());
            QCOMPARE(closer.boxes.size(), 0);
            checkIdleAfterRun();
            QCOMPARE(w->ui->tableWidgetResults->rowCount(), 3);
            QCOMPARE(w->ui->tableWidgetFileKeywords->rowCount(), 3);
            // Splitting text that ends with a line feed gives one empty piece more than there are
            // lines, hence the 1 taken off below. This log has no header line.
            const QList<QByteArray> lines = readAll(w->loggerKeywordsFile).split('\n');
            // One keyword row per log line (the log ends with a line feed).
            QCOMPARE(w->ui->tableWidgetKeywords->rowCount(), lines.size() - 1);
        }
    }

    // The keyword table's sort indicator orders the keyword list of the next run.
    void keywordOrderFromHeader()
    {
        fill(targets(), references(), {});
        // sortItems() also sets the header's sort indicator, and that has to happen before Start
        // for the run to pick it up.
        w->ui->tableWidgetKeywords->sortItems(0, Qt::AscendingOrder);
        w->ui->comboBoxKeynessThreshold->setCurrentText(QStringLiteral("0.0"));
        w->startProcessing();
        QVERIFY(waitForFinish());
        auto* kt = w->ui->tableWidgetKeywords;
        // With fewer than two rows any order would pass as sorted.
        QVERIFY(kt->rowCount() > 1);
        // Emitted ascending by keyword: the log lists them in that order.
        QStringList logged;
        for (const QByteArray& line : readAll(w->loggerKeywordsFile).split('\n'))
            if (!line.isEmpty())
                logged.append(QString::fromUtf8(line.split('\t').first()));
        QStringList sorted = logged;
        // QString compares by code unit and not by locale, so capitals come before small letters.
        // The log has to follow the same order.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(logged, sorted);
        QCOMPARE(logged.size(), kt->rowCount());
    }

    // Stop during the counting of target files; a second Start meanwhile is refused.
    void stopMidRun()
    {
        QTemporaryDir dir;
        const QStringList big = makeLargeCorpus(dir.path(), 120);
        QCOMPARE(big.size(), 120);
        fill(big, {}, keywordFiles());
        w->ui->tabWidget->setCurrentIndex(1);

        w->startProcessing();
        QVERIFY(w->workThread);
        // No events are processed between the two calls, so the first run cannot have ended and
        // the second Start is sure to meet it.
        w->startProcessing();
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral("Processing is already running."));

        QString stoppingMessage;
        // The total is 240, so the bar first leaves 0 at the third file: 3 / 240 is 1.25 percent.
        // The stop is clicked from inside that signal, and the message is read right after the
        // click because it is gone once the run ends. A filled stoppingMessage keeps later values
        // from clicking again.
        connect(w->ui->progressBar, &QProgressBar::valueChanged, this, [&](int v) {
            if (v > 0 && stoppingMessage.isEmpty()) {
                QVERIFY(!w->ui->pushButtonStart->isEnabled());
                QVERIFY(w->ui->pushButtonStop->isEnabled());
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
                w->ui->pushButtonStop->click();
                stoppingMessage = w->ui->statusbar->currentMessage();
            }
        });
        QVERIFY(waitForFinish());
        QCOMPARE(stoppingMessage, QStringLiteral("Stopping processing..."));
        checkIdleAfterRun();
        // 240 would be all 120 targets counted and ranked; fewer means that the stop cut the run
        // short.
        QVERIFY(w->processedFiles < 240);
        // The ranking log holds its header and one line per ranked file.
        const QList<QByteArray> stats = readAll(w->loggerStatsFile).split('\n');
        QCOMPARE(stats.first(),
                 QByteArray("File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens"));
        // Two pieces are not rows: the header and the empty piece after the last line feed. A log
        // with only its header splits into two and stands for no rows.
        QCOMPARE(w->ui->tableWidgetResults->rowCount(), stats.size() - 2);
        // Stopped while counting (the usual case): nothing is ranked.
        if (w->processedFiles <= 120)
            QCOMPARE(w->ui->tableWidgetResults->rowCount(), 0);

        // Stop is disabled after a run and does nothing without one.
        w->stopProcessing();
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
    }

    // A run that fails: the box shows the worker's text, then everything is restored.
    void failingRun()
    {
        QTemporaryDir dir;
        const QString gone = dir.path() + "/gone.txt";
        // The file is there when it is added to the list and removed before Start, so it is the
        // worker that finds it missing.
        QFile::copy(fixture("target/a.txt"), gone);
        fill({fixture("target/b.txt"), gone}, references(), {});
        QFile::remove(gone);
        const QByteArray keywordsBefore = readAll(w->loggerKeywordsFile);

        ModalDialogs closer;
        w->startProcessing();
        QVERIFY(waitForFinish());
        QCOMPARE(closer.boxes.size(), 1);
        QCOMPARE(closer.boxes[0].title, QStringLiteral("Velmora Error"));
        QCOMPARE(closer.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(closer.boxes[0].text.startsWith("Unable to read file: " + gone), qPrintable(closer.boxes[0].text));
        // Paths and rows quoted from files are never read as markup.
        QCOMPARE(closer.boxes[0].format, Qt::PlainText);
        // By now the status bar is empty again, so the message is looked up in the recorded ones.
        QVERIFY(statusMessages.contains(QStringLiteral("Processing failed.")));
        checkIdleAfterRun();
        // The failure came while counting: the logs of the previous run stay.
        QCOMPARE(readAll(w->loggerKeywordsFile), keywordsBefore);
    }

    // Closing during a run stops the worker and waits for it.
    void closeDuringRun()
    {
        QTemporaryDir dir;
        const QStringList big = makeLargeCorpus(dir.path(), 120);
        fill(big, {}, keywordFiles());
        w->ui->tabWidget->setCurrentIndex(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->startProcessing();
        // Waits for visible progress, so that the close meets a worker in the middle of its files.
        QVERIFY(QTest::qWaitFor([&] { return w->ui->progressBar->value() > 0; }, 20000));
        WorkThread* worker = w->workThread;
        QVERIFY(worker && worker->isRunning());
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral("Stopping processing before exit..."));
        // close() returns with the thread ended but before the window has handled the finish, so
        // the pointer is still set. These checks have to come before waitForFinish(), which
        // processes events until the window has let go of the worker.
        QVERIFY(w->workThread == worker);
        QVERIFY(worker->isFinished());
        QVERIFY(waitForFinish());
        QVERIFY(w->processedFiles < 240);
    }

    // Closing without a run just closes.
    void closeWhenIdle()
    {
        w->show();
        QVERIFY(w->close());
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
    }

    // Keyword mode only disables the box. The tick stays, so the choice is back when the user
    // returns to reference mode.
    void modeSwitchKeepsCheckedState()
    {
        w->ui->checkBoxTarFilesSep->setChecked(true);
        w->ui->tabWidget->setCurrentIndex(1);
        QVERIFY(!w->ui->checkBoxTarFilesSep->isEnabled());
        QVERIFY(w->ui->checkBoxTarFilesSep->isChecked());
        w->ui->tabWidget->setCurrentIndex(0);
        QVERIFY(w->ui->checkBoxTarFilesSep->isEnabled());
        QVERIFY(w->ui->checkBoxTarFilesSep->isChecked());
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestRun)
#include "tst_run.moc"
