#pragma once

// What the screenshot programs share: the main window started as the program
// starts it, with the .txt files of two folders, and one analysis run.

#include "app/MainWindow.h"
#include "app/SetupMain.h"
#include "config/Global.h"
#include "ui/MainWindowUI.h"
#include "widgets/ListWidgetDragDrop.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <functional>
#include <iostream>

namespace velmora::test {

inline QStringList textFiles(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        paths << dir.absoluteFilePath(name);
    return paths;
}

// The application and its window, with the two folders' files added.
inline auto startWindow(int& argc, char** argv, const QString& targetDir, const QString& referenceDir)
{
    Updates::checkOnStartup = false; // no network for a picture
    auto shell =
        setupMain<MainWindow>(argc, argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME, Version::APP_VERSION,
                              Version::RELEASE_DATE, Version::RELEASE_YEAR, About::DESCRIPTION);
    MainWindowUI& ui = *shell.second->ui;
    ui.listWidgetTarCorpus->addFiles(textFiles(targetDir));
    ui.listWidgetRefCorpus->addFiles(textFiles(referenceDir));
    // A small sample corpus: the uncorrected threshold keeps enough keywords to show.
    ui.comboBoxKeynessThreshold->setCurrentText(QStringLiteral("0.05"));
    return shell;
}

// Starts the analysis and calls then once finished() holds; quits the
// application when that takes more than a minute.
inline void afterRun(QApplication* app, MainWindow* window, std::function<bool()> finished, std::function<void()> then)
{
    auto* poll = new QTimer(app);
    auto started = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [=] {
        if (!*started) {
            *started = true;
            window->ui->pushButtonStart->click();
            return;
        }
        if (!finished())
            return;
        poll->stop();
        then();
    });
    poll->start(300);
    QTimer::singleShot(60000, app, [app] {
        std::cerr << "the analysis did not finish within a minute\n";
        app->quit();
    });
}

} // namespace velmora::test
