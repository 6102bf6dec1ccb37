#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

// The application object and its main window, application first: the window
// must be destroyed before the application, which a pair's destructor does
// (members go in reverse order).
template <class Window>
using AppAndWindow = std::pair<std::unique_ptr<QApplication>, std::unique_ptr<Window>>;

// Asks for a style by name; Qt keeps its default when the name is unknown.
void requestPlatformStyle();

// Creates the application object with its identity and the main window.
// A failure while the window is built propagates to the caller; a failure
// while it is given its identity and shown only prints "failed".
template <class Window>
AppAndWindow<Window> setupMain(int& argc, char** argv, const QString& org_name, const QString& org_domain,
                               const QString& app_name, const QString& version, const QString& releaseDate,
                               const QString& releaseYear, const QString& description)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName(org_name);
    QApplication::setOrganizationDomain(org_domain);
    QApplication::setApplicationName(app_name);
    QApplication::setApplicationVersion(version);
    requestPlatformStyle();

    auto window = std::make_unique<Window>();

    try {
        window->setCopyright(releaseYear);
        window->setReleaseDate(QStringLiteral("%1, %2").arg(releaseDate, releaseYear));
        window->setInitialDescription(description);
        window->setWindowTitle(app_name);
        window->show();
    } catch (...) {
        std::cout << "failed" << std::endl;
    }
    return {std::move(app), std::move(window)};
}
