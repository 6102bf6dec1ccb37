// velmora-screenshot TARGET_DIR REFERENCE_DIR OUT.png [CONCORDANCE.png DISPERSION.png]
// Starts the main window as the program does, adds the .txt files of the two
// folders, runs one analysis with the default settings and, once it has
// finished, saves the window (menu bar included) as a PNG. With two more
// names it then opens the concordance of the top keyword and the keyword
// dispersion, as from the Results menu, and saves each.
#include "app/ConcordanceDialog.h"
#include "app/KeywordDispersionDialog.h"
#include "app/MainWindow.h"
#include "app/ResultsViews.h"
#include "app/SetupMain.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"

#include <QComboBox>
#include <QDir>
#include <QTableWidget>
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
    if (argc < 4) {
        std::cerr << "usage: velmora-screenshot TARGET_DIR REFERENCE_DIR OUT.png\n";
        return 2;
    }
    const QString targetDir = QString::fromLocal8Bit(argv[1]);
    const QString referenceDir = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const QString concordanceOut = argc >= 6 ? QString::fromLocal8Bit(argv[4]) : QString();
    const QString dispersionOut = argc >= 6 ? QString::fromLocal8Bit(argv[5]) : QString();

    Updates::checkOnStartup = false; // no network for a picture
    const auto shell = setupMain<MainWindow>(argc, argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME,
                                             Version::APP_VERSION, Version::RELEASE_DATE, Version::RELEASE_YEAR,
                                             About::DESCRIPTION);
    // Plain names: clang 14 cannot capture structured bindings in the lambdas below.
    QApplication* const app = shell.first.get();
    MainWindow* const window = shell.second.get();
    MainWindowUI& ui = *window->ui;
    ui.listWidgetTarCorpus->addFiles(textFiles(targetDir));
    ui.listWidgetRefCorpus->addFiles(textFiles(referenceDir));
    // A small sample corpus: the uncorrected threshold keeps enough keywords to show.
    ui.comboBoxKeynessThreshold->setCurrentText(QStringLiteral("0.05"));

    int status = 1;
    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!started) {
            started = true;
            ui.pushButtonStart->click();
            return;
        }
        if (window->workThread || ui.progressBar->value() != 100)
            return;
        poll.stop();
        // Give the resized columns one more paint before the picture.
        QTimer::singleShot(500, [&] {
            status = window->grab().save(out) ? 0 : 1;
            if (status != 0)
                std::cerr << "cannot write " << out.toStdString() << "\n";
            if (status != 0 || concordanceOut.isEmpty()) {
                app->quit();
                return;
            }
            QTableWidgetItem* top = ui.tableWidgetKeywords->item(0, 0);
            ConcordanceDialog* concordance =
                window->resultsViews->showConcordance(top ? top->text() : QString());
            KeywordDispersionDialog* dispersion = window->resultsViews->showDispersion();
            if (!concordance || !dispersion) {
                std::cerr << "no run to show\n";
                status = 1;
                app->quit();
                return;
            }
            concordance->sortBox()->setCurrentText(QStringLiteral("1R"));
            auto* views = new QTimer(app);
            QObject::connect(views, &QTimer::timeout, [=, &status] {
                if (concordance->searching() || dispersion->computing())
                    return;
                views->stop();
                concordance->sortBox()->setCurrentText(QStringLiteral("1R"));
                QTimer::singleShot(500, [=, &status] {
                    const bool ok = concordance->grab().save(concordanceOut) && dispersion->grab().save(dispersionOut);
                    if (!ok)
                        std::cerr << "cannot write the views' pictures\n";
                    status = ok ? 0 : 1;
                    app->quit();
                });
            });
            views->start(200);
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
