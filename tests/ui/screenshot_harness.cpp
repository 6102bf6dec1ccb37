// velmora-screenshot TARGET_DIR REFERENCE_DIR OUT.png [SUMMARY.png DETAILS.png
//                    [EXPORT.png [CONCORDANCE.png DISPERSION.png]]]
// Starts the main window as the program does, adds the .txt files of the two
// folders, runs one analysis with the default settings and, once it has
// finished, saves the window (menu bar included) as a PNG. With the two
// further names it also saves, once the files have been counted again, the
// status bar with the run summary and the Ranking Details dialog; with a
// sixth the Export Results dialog; with two more, the concordance of the
// run's first keyword and Keyword Dispersion.
#include "ScreenshotRun.h"
#include "app/ConcordanceDialog.h"
#include "app/ExportDialog.h"
#include "app/KeywordDispersionDialog.h"
#include "app/RankingDetailsDialog.h"
#include "config/AppVersion.h"
#include "engine/results/RunSummary.h"

#include <QStatusBar>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: velmora-screenshot TARGET_DIR REFERENCE_DIR OUT.png\n";
        return 2;
    }
    const QString targetDir = QString::fromLocal8Bit(argv[1]);
    const QString referenceDir = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const QString summaryOut = argc > 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    const QString detailsOut = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    const QString exportOut = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    const QString concordanceOut = argc > 8 ? QString::fromLocal8Bit(argv[7]) : QString();
    const QString dispersionOut = argc > 8 ? QString::fromLocal8Bit(argv[8]) : QString();

    const auto shell = velmora::test::startWindow(argc, argv, targetDir, referenceDir);
    // Plain names: clang 14 cannot capture structured bindings in the lambdas below.
    QApplication* const app = shell.first.get();
    MainWindow* const window = shell.second.get();
    MainWindowUI& ui = *window->ui;

    int status = 1;
    const auto finished = [&] {
        return !window->workThread && ui.progressBar->value() == 100 && (summaryOut.isEmpty() || window->runRecount);
    };
    velmora::test::afterRun(app, window, finished, [&] {
        // Give the resized columns one more paint before the picture.
        QTimer::singleShot(500, [&] {
            status = window->grab().save(out) ? 0 : 1;
            if (status != 0)
                std::cerr << "cannot write " << out.toStdString() << "\n";
            if (summaryOut.isEmpty()) {
                app->quit();
                return;
            }
            if (!ui.statusbar->grab().save(summaryOut))
                status = 1;
            window->showRankingDetails();
            QTimer::singleShot(500, [&] {
                if (!window->rankingDetails->grab().save(detailsOut))
                    status = 1;
                if (exportOut.isEmpty()) {
                    app->quit();
                    return;
                }
                velmora::ResultSet results;
                results.version = velmora::appVersion;
                results.record = window->runRecord;
                results.rankingDetails = velmora::robustFigures(*window->runRecord, window->runRecount->counts);
                auto* dialog = new ExportDialog(velmora::exportTables(results),
                                                QStringLiteral("/home/me/results/novels.xlsx"), window);
                dialog->show();
                QTimer::singleShot(500, [&, dialog] {
                    if (!dialog->grab().save(exportOut))
                        status = 1;
                    if (concordanceOut.isEmpty()) {
                        app->quit();
                        return;
                    }
                    dialog->hide();
                    window->rankingDetails->hide();
                    auto* concordance = new ConcordanceDialog(window->runRecord, window);
                    concordance->resize(1100, 520);
                    concordance->show();
                    QObject::connect(concordance, &ConcordanceDialog::searchDone, [&, concordance](bool) {
                        QTimer::singleShot(500, [&, concordance] {
                            if (!concordance->grab().save(concordanceOut))
                                status = 1;
                            concordance->hide();
                            auto* dispersion = new KeywordDispersionDialog(window->runRecord, window);
                            dispersion->show();
                            auto* wait = new QTimer(dispersion);
                            QObject::connect(wait, &QTimer::timeout, [&, dispersion, wait] {
                                if (dispersion->computing())
                                    return;
                                wait->stop();
                                if (!dispersion->grab().save(dispersionOut))
                                    status = 1;
                                app->quit();
                            });
                            wait->start(500);
                        });
                    });
                    concordance->showQuery(QString::fromStdString(window->runRecord->keywords.front().keyword));
                });
            });
        });
    });
    app->exec();
    return status;
}
