// Runs one analysis through the real main window (offscreen) and reports how
// the window kept up: run time from the Start click to the end of the finish,
// the longest GUI-thread stall while rows arrive, the finish's own stall,
// resident memory before and after, bytes per filled table cell, and the
// CPU time and page faults (expensive on virtual machines) of the run. Each
// stall also comes with the GUI thread's own CPU time in it: on a machine
// that other work keeps busy, a stall lasts several times the work in it.
//
// window_driver OUT_DIR TARGET_DIR REFERENCE_DIR [THRESHOLD [SORT_COLUMN]]
//
// SORT_COLUMN is the keyword table's column whose descending order the run
// gets (0 keyword, 1 freq, 2 keyness, 3 effect; 3 is the window's default).
// The three logs are written to OUT_DIR. Prints one JSON line on stdout.
#if __has_include("config/Global.h")
#include "config/Global.h"
#else
#include "app/Global.h"
#endif
#include "BenchCommon.h"
#include "app/MainWindow.h"
#include "ui/MainWindowUI.h"
#include "widgets/CopyContentsTableWidget.h"
#include "widgets/ListWidgetDragDrop.h"
#include "worker/WorkThread.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <vector>

namespace {

using bench::residentMb;

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// User and system time of all threads so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QStringList textFiles(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

qint64 filledCells(const QTableWidget* table)
{
    qint64 n = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            n += table->item(r, c) != nullptr;
    return n;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_driver OUT_DIR TARGET_DIR REFERENCE_DIR [THRESHOLD [SORT_COLUMN]]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Updates::checkOnStartup = false;

    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    MainWindow w;
    w.loggerKeywordsFile = out + QStringLiteral("/logger_keywords.txt");
    w.loggerFileKeywordsFile = out + QStringLiteral("/logger_file_keywords.txt");
    w.loggerStatsFile = out + QStringLiteral("/logger_stats.txt");
    w.show();

    w.ui->listWidgetTarCorpus->addFiles(textFiles(QString::fromLocal8Bit(argv[2])));
    w.ui->listWidgetRefCorpus->addFiles(textFiles(QString::fromLocal8Bit(argv[3])));
    if (argc > 4)
        w.ui->comboBoxKeynessThreshold->setCurrentText(QString::fromLocal8Bit(argv[4]));
    if (argc > 5)
        w.ui->tableWidgetKeywords->sortItems(std::atoi(argv[5]), Qt::DescendingOrder);
    settle(300);
    const double idleMb = residentMb();
    const long faultsBefore = pageFaults();
    const double cpuBefore = cpuSeconds();

    // A timer on the GUI thread: every gap between two of its firings beyond
    // its interval is time in which the window answered nothing.
    constexpr int kTick = 5;
    QElapsedTimer clock;
    struct Gap
    {
        qint64 endNs, lateNs, cpuNs;
    };
    std::vector<Gap> gaps;
    qint64 last = 0, lastCpu = 0;
    qint64 finishedAt = -1;
    // The tick that first saw the tables with all their rows: after it, no
    // row arrives any more.
    qint64 lastRowsAt = 0;
    int rowsSeen = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTick);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpuNow = threadCpuNs();
        gaps.push_back({now, now - last - qint64(kTick) * 1000000, cpuNow - lastCpu});
        last = now;
        lastCpu = cpuNow;
        const int rows = w.ui->tableWidgetResults->rowCount() + w.ui->tableWidgetFileKeywords->rowCount() +
                         w.ui->tableWidgetKeywords->rowCount();
        if (rows != rowsSeen) {
            rowsSeen = rows;
            lastRowsAt = now;
        }
        // The window drops its worker as the last step of a run's finish:
        // this gap held the finish.
        if (finishedAt < 0 && !w.workThread) {
            finishedAt = now;
            loop.quit();
        }
    });

    clock.start();
    lastCpu = threadCpuNs();
    w.ui->pushButtonStart->click();
    if (!w.workThread) {
        std::fprintf(stderr, "window_driver: the run did not start\n");
        return 1;
    }
    ticker.start();
    loop.exec();
    ticker.stop();

    // The finish is the gap that spans its end; the gaps up to the one in
    // which the last row reached its table are the time in which rows
    // arrived; any between the two came after the rows and before the finish.
    // The CPU figures: the most work the GUI thread did between two firings
    // in each span, and the work in the finish's gap.
    qint64 arrivingNs = 0, finishNs = 0, arrivingCpuNs = 0, finishCpuNs = 0, afterRowsNs = 0, afterRowsCpuNs = 0;
    for (const Gap& g : gaps) {
        if (g.endNs >= finishedAt) {
            finishNs = g.lateNs;
            finishCpuNs = g.cpuNs;
        } else if (g.endNs <= lastRowsAt) {
            arrivingNs = std::max(arrivingNs, g.lateNs);
            arrivingCpuNs = std::max(arrivingCpuNs, g.cpuNs);
        } else {
            afterRowsNs = std::max(afterRowsNs, g.lateNs);
            afterRowsCpuNs = std::max(afterRowsCpuNs, g.cpuNs);
        }
    }

    const long faults = pageFaults() - faultsBefore;
    const double cpu = cpuSeconds() - cpuBefore;
    settle(300);
    const double afterMb = residentMb();
    const qint64 cells = filledCells(w.ui->tableWidgetResults) + filledCells(w.ui->tableWidgetFileKeywords) +
                         filledCells(w.ui->tableWidgetKeywords);
    const bool sorted = w.ui->tableWidgetResults->isSortingEnabled() &&
                        w.ui->tableWidgetFileKeywords->isSortingEnabled() &&
                        w.ui->tableWidgetKeywords->isSortingEnabled();
    std::printf(
        "{\"run_s\": %.3f, \"cpu_s\": %.3f, \"stall_arriving_ms\": %.1f, \"stall_finish_ms\": %.1f, "
        "\"stall_arriving_cpu_ms\": %.1f, \"stall_finish_cpu_ms\": %.1f, \"stall_after_rows_ms\": %.1f, "
        "\"stall_after_rows_cpu_ms\": %.1f, \"idle_mb\": %.1f, "
        "\"after_mb\": %.1f, \"peak_mb\": %.1f, \"cells\": %lld, \"bytes_per_cell\": %.1f, "
        "\"page_faults\": %ld, \"rows\": %d, \"keywords\": %d, \"key_columns\": %d, \"progress\": %d, "
        "\"sorted\": %s}\n",
        double(finishedAt) / 1e9, cpu, double(arrivingNs) / 1e6, double(finishNs) / 1e6, double(arrivingCpuNs) / 1e6,
        double(finishCpuNs) / 1e6, double(afterRowsNs) / 1e6, double(afterRowsCpuNs) / 1e6, idleMb, afterMb, peakMb(),
        static_cast<long long>(cells), cells ? (afterMb - idleMb) * 1024.0 * 1024.0 / double(cells) : 0.0, faults,
        w.ui->tableWidgetResults->rowCount(), w.ui->tableWidgetKeywords->rowCount(),
        w.ui->tableWidgetFileKeywords->columnCount() - 2, w.ui->progressBar->value(), sorted ? "true" : "false");
    std::fflush(stdout);
    return 0;
}
