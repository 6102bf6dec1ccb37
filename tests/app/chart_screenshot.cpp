// velmora-chart-screenshot TARGET_DIR REFERENCE_DIR KEYWORD.png RANKING.png
// Starts the main window, runs one analysis of the .txt files of the two
// folders (threshold 0.05) and saves the keyword chart and the ranking chart
// (with one point hovered) as PNGs. scripts/screenshot runs it under Xvfb.
#include "../ui/ScreenshotRun.h"
#include "app/KeywordChartWindow.h"
#include "app/RankingChartWindow.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"

#include <QAction>
#include <QChartView>
#include <QMouseEvent>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: velmora-chart-screenshot TARGET_DIR REFERENCE_DIR KEYWORD.png RANKING.png\n";
        return 2;
    }
    const QString keywordOut = QString::fromLocal8Bit(argv[3]);
    const QString rankingOut = QString::fromLocal8Bit(argv[4]);
    const auto shell =
        velmora::test::startWindow(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QApplication* const app = shell.first.get();
    MainWindow* const window = shell.second.get();

    int status = 1;
    const auto finished = [&] { return !window->workThread && window->runRecord; };
    velmora::test::afterRun(app, window, finished, [&] {
        window->resultsMenu->action(ResultsMenu::KeywordChart)->trigger();
        window->resultsMenu->action(ResultsMenu::RankingChart)->trigger();
        KeywordChartWindow* keywords = window->resultsViews->keywordChart();
        RankingChartWindow* ranking = window->resultsViews->rankingChart();
        keywords->resize(900, 680);
        ranking->resize(1000, 600);
        QTimer::singleShot(800, [&, keywords, ranking] {
            // Point at a file in the middle of the profile, as a user would.
            QWidget* viewport = ranking->view()->viewport();
            const QPoint at = ranking->positionOf(std::max(1, int(ranking->order().size() + 1) / 2));
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTimer::singleShot(300, [&, keywords, ranking] {
                status = keywords->grab().save(keywordOut) && ranking->grab().save(rankingOut) ? 0 : 1;
                if (status != 0)
                    std::cerr << "cannot write the chart pictures\n";
                app->quit();
            });
        });
    });
    app->exec();
    return status;
}
