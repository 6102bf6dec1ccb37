// Runs the concordance of one keyword over a folder of target files through
// the window's Concordance dialog (offscreen) and reports when the first rows
// showed, when the search completed, the longest GUI-thread stall meanwhile,
// the number of hits and the resident memory afterwards.
//
// concordance_driver TARGET_DIR WORD [CONTEXT_TOKENS [SORT]]
//
// SORT (File, 1L .. 3R) is applied once the search is complete; its time runs
// until the rows show the sorted order (the sort runs on a worker). Then the
// view scrolls: 200 jumps to random places and 200 page steps, each followed
// by the events it causes, until every row shown has its text.
//
// Prints one JSON line on stdout.
#include "BenchCommon.h"
#include "app/ConcordanceDialog.h"
#include "app/ConcordanceModel.h"
#include "engine/results/RunRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

using bench::residentMb;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: concordance_driver TARGET_DIR WORD [CONTEXT_TOKENS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const std::string word = argv[2];

    auto record = std::make_shared<velmora::RunRecord>();
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString& f : files)
        record->job.tarFilenames.push_back(f.toStdString());
    record->keywords.push_back({word, 0, {}, {}});

    ConcordanceDialog dialog(record);
    if (argc > 3)
        dialog.contextBox()->setValue(std::atoi(argv[3]));
    const QString sort = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    qint64 sortMs = -1, sortStall = 0, scrollMs = -1, scrollStall = 0;
    dialog.show();
    const double idleMb = residentMb();

    QElapsedTimer clock;
    qint64 firstRows = -1, complete = -1, longestStall = 0, last = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - last - 10);
        last = now;
    });
    QObject::connect(dialog.model(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRows < 0)
            firstRows = clock.elapsed();
    });
    // A loop of its own: quitting the application's would close the dialog.
    QEventLoop searching;
    QObject::connect(&dialog, &ConcordanceDialog::searchDone, [&](bool) {
        complete = clock.elapsed();
        searching.quit();
    });
    clock.start();
    tick.start();
    dialog.showQuery(QString::fromStdString(word));
    searching.exec();
    const qint64 searchStall = longestStall;

    auto settle = [&] {
        // A paint now (it asks for the rows' text), then the events until
        // the rows shown have their text.
        dialog.table()->viewport()->repaint();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        while (dialog.model()->loadingLines());
    };
    if (!sort.isEmpty()) {
        longestStall = 0;
        last = clock.elapsed();
        const qint64 from = clock.elapsed();
        QEventLoop wait;
        QObject::connect(dialog.model(), &ConcordanceModel::sorted, &wait, &QEventLoop::quit);
        dialog.sortBox()->setCurrentText(sort);
        if (dialog.model()->sorting())
            wait.exec();
        sortMs = clock.elapsed() - from;
        sortStall = longestStall;
    }
    {
        // Every row in the view, as after scrolling to the end.
        while (dialog.model()->canFetchMore({}))
            dialog.model()->fetchMore({});
        settle();
        longestStall = 0;
        last = clock.elapsed();
        const qint64 from = clock.elapsed();
        QScrollBar* bar = dialog.table()->verticalScrollBar();
        QRandomGenerator random(14);
        for (int i = 0; i < 200; ++i) {
            bar->setValue(random.bounded(bar->maximum() + 1));
            settle();
        }
        for (int i = 0; i < 200; ++i) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            settle();
        }
        scrollMs = clock.elapsed() - from;

        scrollStall = longestStall;
    }
    std::printf("{\"hits\": %zu, \"first_rows_s\": %.3f, \"complete_s\": %.3f, \"longest_stall_s\": %.3f, "
                "\"sort_s\": %.3f, \"sort_stall_s\": %.3f, \"scroll_s\": %.3f, \"scroll_stall_s\": %.3f, "
                "\"idle_mb\": %.1f, \"resident_mb\": %.1f}\n",
                dialog.model()->hitCount(), double(firstRows) / 1000.0, double(complete) / 1000.0,
                double(searchStall) / 1000.0, double(sortMs) / 1000.0, double(sortStall) / 1000.0,
                double(scrollMs) / 1000.0, double(scrollStall) / 1000.0, idleMb, residentMb());
    return 0;
}
