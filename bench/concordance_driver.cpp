// Runs the concordance of one keyword over a folder of target files through
// the window's Concordance dialog (offscreen) and reports when the first rows
// showed, when the search completed, the longest GUI-thread stall meanwhile,
// the number of hits and the resident memory afterwards.
//
// concordance_driver TARGET_DIR WORD [CONTEXT_TOKENS [SORT]]
//
// SORT (File, 1L .. 3R) is applied once the search is complete; its time is
// the GUI thread's, since the view sorts in place.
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
    qint64 sortMs = -1;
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
    QObject::connect(&dialog, &ConcordanceDialog::searchDone, [&](bool) {
        complete = clock.elapsed();
        if (!sort.isEmpty()) {
            QElapsedTimer sorting;
            sorting.start();
            dialog.sortBox()->setCurrentText(sort);
            sortMs = sorting.elapsed();
        }
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    clock.start();
    tick.start();
    dialog.showQuery(QString::fromStdString(word));
    app.exec();
    std::printf("{\"hits\": %zu, \"first_rows_s\": %.3f, \"complete_s\": %.3f, \"longest_stall_s\": %.3f, "
                "\"sort_s\": %.3f, \"idle_mb\": %.1f, \"resident_mb\": %.1f}\n",
                dialog.model()->hitCount(), double(firstRows) / 1000.0, double(complete) / 1000.0,
                double(longestStall) / 1000.0, double(sortMs) / 1000.0, idleMb, residentMb());
    return 0;
}
