// "Save Frequency List..." in the window: the chosen corpus of the last run
// written as the engine writes it, a cancel from the progress dialog, a
// failure shown in the error box.
#include "RunFixtures.h"
#include "app/FrequencyListSaver.h"
#include "app/MainWindow.h"
#include "app/ResultsMenu.h"
#include "config/Global.h"
#include "engine/count/FrequencyList.h"
#include "engine/results/RunRecord.h"
#include "support/ModalDialogs.h"
#include "ui/MainWindowUI.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/CountThread.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using velmora::test::ModalDialogs;

namespace {

// QString::toStdString encodes as UTF-8, so paths with letters outside ASCII reach the job intact.
std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// A file that can't be opened gives an empty array, the same as an empty file. A caller comparing
// two reads has to make sure that one of them has content.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The list the engine writes for these files with the window's defaults.
QByteArray engineList(const QStringList& files, const QString& out)
{
    // Only the files are set. The other settings stay at the job's own defaults, so the comparison
    // holds only while the window's defaults produce the same list.
    velmora::CorpusCountJob job;
    job.files = utf8(files);
    const velmora::CorpusCount count = velmora::countCorpus(job);
    velmora::FrequencyListWriter writer(out.toStdString());
    writer.write(velmora::listHeaderFor(job, count, Version::APP_VERSION.toStdString()), count.types);
    // The commit has to come before the read below, which takes the finished file from disk.
    writer.commit();
    return readBytes(out);
}

} // namespace

class TestFrequencyListWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> w;

    // Fills both corpus lists, starts the count and runs the event loop for up to 30 seconds.
    // Waiting for workThread to be null is not enough by itself, as a run record must be there
    // too; false means the time ran out.
    bool run(const QStringList& tar, const QStringList& ref)
    {
        w->ui->listWidgetTarCorpus->addFiles(tar);
        w->ui->listWidgetRefCorpus->addFiles(ref);
        w->startProcessing();
        return QTest::qWaitFor([&] { return !w->workThread && w->runRecord; }, 30000);
    }

private slots:
    void init()
    {
        // Set before the window is built, so that its construction already sees the startup check
        // turned off.
        Updates::checkOnStartup = false;
        w = std::make_unique<MainWindow>();
    }
    void cleanup() { w.reset(); }

    void savesTheChosenCorpus_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("target") << 0;
        QTest::newRow("reference") << 1;
    }
    void savesTheChosenCorpus()
    {
        QFETCH(int, choice);
        QAction* entry = w->resultsMenu->action(ResultsMenu::SaveFrequencyList);
        QVERIFY(!entry->isEnabled());
        QVERIFY(run(targets(), references()));
        QVERIFY(entry->isEnabled());
        QTemporaryDir tmp;
        const QString out = tmp.filePath("list"); // no suffix: .txt is added
        QStringList offered;
        // The answers are registered before the entry is triggered, because the dialogs open
        // during that call or after it. The first picks the corpus, the second the path.
        ModalDialogs dialogs;
        dialogs
            .on<QInputDialog>([&](QInputDialog* d) {
                offered = d->comboBoxItems();
                // value() gives an empty string for an index outside the list, so a missing entry
                // shows up in the comparison of offered below instead of stopping the program
                // here.
                d->setTextValue(offered.value(choice));
                d->accept();
            })
            .on<QFileDialog>([&](QFileDialog* d) {
                d->selectFile(out);
                static_cast<QDialog*>(d)->accept(); // QFileDialog's own is protected
            });
        QSignalSpy ended(w->frequencyListSaver, &FrequencyListSaver::ended);
        entry->trigger();
        // wait() sees only signals that arrive after it is called. If the save ended inside
        // trigger(), the wait returns false and the count of 1 lets the test go on.
        QVERIFY(ended.wait(20000) || ended.count() == 1);
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(offered, QStringList({"Target corpus (3 files)", "Reference corpus (3 files)"}));
        const QByteArray expected = engineList(choice ? references() : targets(), tmp.filePath("expected"));
        // Guards the comparison below: two unreadable files would both read as empty and compare
        // equal.
        QVERIFY(expected.contains("\n# files: 3\n"));
        QCOMPARE(readBytes(out + ".txt"), expected);
        QVERIFY2(w->statusBar()->currentMessage().startsWith("Frequency list saved: " + out + ".txt"),
                 qPrintable(w->statusBar()->currentMessage()));
    }

    // Cancel in the progress dialog once the first file is counted: the
    // count stops before the next, and no list (nor part of one) is left.
    void cancelLeavesNoList()
    {
        QVERIFY(run(targets(), references()));
        QTemporaryDir tmp;
        // 0 means that Cancel has not been pressed yet. The first progress report should bring 1,
        // which is checked after the save has ended.
        int cancelledAt = 0;
        std::unique_ptr<QSignalSpy> saved;
        // Connected before the thread starts, so that no file is counted
        // unseen. Blocking: the worker waits until the button has been pressed.
        const QMetaObject::Connection hook =
            connect(w->frequencyListSaver, &FrequencyListSaver::starting, this, [&](CountThread* thread) {
                // The spy can only be made here, where the thread is first handed out.
                saved = std::make_unique<QSignalSpy>(thread, &CountThread::saved);
                connect(
                    thread, &CountThread::progressed, this,
                    [&](int done) {
                        // Presses the button once only, so a later report can't overwrite the
                        // recorded position.
                        if (cancelledAt == 0) {
                            cancelledAt = done;
                            w->frequencyListSaver->progressDialog()->findChild<QPushButton*>()->click();
                        }
                    },
                    Qt::BlockingQueuedConnection);
            });
        QSignalSpy ended(w->frequencyListSaver, &FrequencyListSaver::ended);
        QVERIFY(w->frequencyListSaver->save(true, tmp.filePath("ref.txt")));
        disconnect(hook);
        QVERIFY(saved && w->frequencyListSaver->progressDialog());
        // The wait runs the event loop, which the blocked worker needs: its queued call is
        // delivered here, in the window's thread.
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(cancelledAt, 1);
        QCOMPARE(saved->count(), 0);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Frequency list not saved: cancelled."));
        // The progress handler holds references to locals of this function, so the thread should
        // be gone before they go out of scope.
        QVERIFY(QTest::qWaitFor([&] { return w->frequencyListSaver->thread() == nullptr; }, 5000));
    }

    void failureShowsTheMessage()
    {
        QTemporaryDir tmp;
        // A copy is used because the file is deleted below, and the fixture itself must stay for
        // other tests.
        const QString gone = tmp.filePath("gone.txt");
        QFile::copy(fixture("reference/r1.txt"), gone);
        QVERIFY(run(targets(), {gone}));
        // Removed only after the run has succeeded, so the failure comes from the save, which has
        // to read the file again.
        QVERIFY(QFile::remove(gone));
        ModalDialogs dialogs;
        QSignalSpy ended(w->frequencyListSaver, &FrequencyListSaver::ended);
        QVERIFY(w->frequencyListSaver->save(true, tmp.filePath("ref.txt")));
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Velmora Error"));
        QCOMPARE(dialogs.boxes[0].text, "Unable to read file: " + gone);
        // The deleted copy was in this directory too, so an empty listing means that the failed
        // save left no ref.txt behind.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestFrequencyListWindow)
#include "tst_frequencylist_window.moc"
