// What the window keeps of a run (its record) and shows beside the tables.
#include "config/Global.h"
#include "app/MainWindow.h"
#include "app/ResultsMenu.h"
#include "engine/results/RunRecord.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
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
};

QTEST_MAIN(TestResults)
#include "tst_results.moc"
