#include "app/MainWindow.h"
#include "app/SetupMain.h"
#include "config/Global.h"

#include <csignal>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with EFBIG and is reported,
    // where the default action would end the process half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        auto [app, window] =
            setupMain<MainWindow>(argc, argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME, Version::APP_VERSION,
                                  Version::RELEASE_DATE, Version::RELEASE_YEAR, About::DESCRIPTION);
        return app->exec();
    } catch (const std::exception& e) {
        std::cerr << About::APP_NAME.toStdString() << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << About::APP_NAME.toStdString() << ": unknown error during start-up" << std::endl;
    }
    return 1;
}
