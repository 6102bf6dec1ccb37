// velmora-bench-charts [FILES [KEYWORDS]]
// Times the two charts of a synthetic run offscreen: the ranking chart of
// FILES target files (default 10,000) and the keyword chart of its top
// KEYWORDS keywords (default 100), each from construction to a drawn picture
// of the whole window, then the ranking chart again after choosing another
// column. Prints milliseconds; see bench/README.md.
#include "app/KeywordChartWindow.h"
#include "app/RankingChartWindow.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins, which lets the same benchmark run
    // on a real screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int keywords = argc > 2 ? std::atoi(argv[2]) : 100;

    auto run = std::make_shared<velmora::RunRecord>();
    run->job.tarFilenames.reserve(files);
    // The seed is fixed, so repeated runs with one standard library time the same rows.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> tokens(200, 20000);
    for (int i = 0; i < files; ++i) {
        velmora::RankedRow row;
        row.baseName = "file" + std::to_string(i) + ".txt";
        row.path = "/corpus/" + row.baseName;
        row.allTokens = tokens(random);
        // The added 1 keeps this divisor of the share below above zero. With 200 tokens, the
        // fewest drawn, it gives 67 types; for file 0 that makes 33 key types and 100 key tokens,
        // or about 492.5 and 500 per thousand.
        row.allTypes = row.allTokens / 3 + 1;
        row.keyTypes = row.allTypes / (2 + i % 17);
        row.keyTokens = row.allTokens / (2 + i % 13);
        row.normKeyTypes = double(row.keyTypes) / double(row.allTypes) * 1000;
        row.normKeyTokens = double(row.keyTokens) / double(row.allTokens) * 1000;
        run->ranking.push_back(row);
        run->job.tarFilenames.push_back(row.path);
    }
    // The record holds 1000 keywords whatever the arguments say. Their frequencies fall from 5000
    // to 4001 and the two numbers from 100 to 90.01 and from 50 to 49.001, so the list is already
    // in descending order.
    for (int k = 0; k < 1000; ++k) {
        run->keywords.push_back({"keyword" + std::to_string(k), 5000 - k, velmora::Number(100.0 - k * 0.01),
                                 velmora::Number(50.0 - k * 0.001)});
        // One entry goes in for each keyword, which keeps the two lists parallel. The values cycle
        // through 0 to 49, so 20 keywords have a reference frequency of zero.
        run->referenceFreqs.push_back(k % 50);
    }
    run->targetTokens = 30000000;
    run->referenceTokens = 8000000;

    QElapsedTimer clock;
    clock.start();
    RankingChartWindow ranking(run);
    ranking.resize(1200, 700);
    ranking.show();
    // Grabbing paints the widget at once, without an event loop, so the drawing falls inside the
    // measured time.
    QImage picture = ranking.grab().toImage();
    const qint64 rankingMs = clock.elapsed();

    clock.restart();
    ranking.setColumn(RankingChartWindow::AllTokens);
    picture = ranking.grab().toImage();
    const qint64 switchMs = clock.elapsed();

    clock.restart();
    KeywordChartWindow chart(run);
    chart.countBox()->setValue(keywords);
    chart.resize(1200, 700);
    chart.show();
    // The view is grabbed instead of the window, so the size printed below is that of the chart's
    // own picture.
    picture = chart.view()->grab().toImage();
    const qint64 keywordMs = clock.elapsed();

    std::printf("ranking chart, %d files: %lld ms (construct, show, draw)\n", files, (long long)rankingMs);
    std::printf("ranking chart, %d files, another column: %lld ms\n", files, (long long)switchMs);
    std::printf("keyword chart, %d keywords: %lld ms (construct, show, draw %dx%d)\n", keywords, (long long)keywordMs,
                picture.width(), picture.height());
    return 0;
}
