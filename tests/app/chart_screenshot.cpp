// velmora-chart-screenshot TARGET_DIR REFERENCE_DIR KEYWORD.png RANKING.png
// Starts the main window, runs one analysis of the .txt files of the two
// folders (threshold 0.05) and saves the keyword chart and the ranking chart
// (with one point hovered) as PNGs. scripts/screenshot runs it under Xvfb.
#include "app/KeywordChartWindow.h"
#include "app/MainWindow.h"
#include "app/RankingChartWindow.h"
#include "app/ResultsMenu.h"
#include "app/ResultsViews.h"
#include "app/SetupMain.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <iostream>

namespace {

QStringList textFiles(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        paths << dir.absoluteFilePath(name);
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: velmora-chart-screenshot TARGET_DIR REFERENCE_DIR KEYWORD.png RANKING.png\n";
        return 2;
    }
    const QString keywordOut = QString::fromLocal8Bit(argv[3]);
    const QString rankingOut = QString::fromLocal8Bit(argv[4]);
    Updates::checkOnStartup = false;
    const auto shell =
        setupMain<MainWindow>(argc, argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME, Version::APP_VERSION,
                              Version::RELEASE_DATE, Version::RELEASE_YEAR, About::DESCRIPTION);
    QApplication* const app = shell.first.get();
    MainWindow* const window = shell.second.get();
    MainWindowUI& ui = *window->ui;
    ui.listWidgetTarCorpus->addFiles(textFiles(QString::fromLocal8Bit(argv[1])));
    ui.listWidgetRefCorpus->addFiles(textFiles(QString::fromLocal8Bit(argv[2])));
    ui.comboBoxKeynessThreshold->setCurrentText(QStringLiteral("0.05"));

    int status = 1;
    QTimer::singleShot(300, [&] { ui.pushButtonStart->click(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->workThread || !window->runRecord)
            return;
        poll.stop();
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
    poll.start(300);
    QTimer::singleShot(60000, [&] {
        std::cerr << "the analysis did not finish within a minute\n";
        app->quit();
    });
    app->exec();
    return status;
}
