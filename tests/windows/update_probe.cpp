// velmora-update-probe MANIFEST_URL CA.pem
// Not a test by itself: scripts/windows-wine-tests puts it beside an installed
// or unpacked velmora.exe and runs it there. It starts the window as the
// program does, checks for updates from the Help menu against MANIFEST_URL
// (trusting the roots of CA.pem), and in the update dialog presses "Download
// Now", which hands the running platform's download address to the browser:
// caught here instead. Prints
//   platform key: <the dialog's platform key>
//   download: <the address>
// and exits 0, or prints what came instead of the update dialog and exits 1.
#include "app/MainWindow.h"
#include "app/SetupMain.h"
#include "config/Global.h"
#include "update/UpdateChecker.h"
#include "update/UpdateDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: velmora-update-probe MANIFEST_URL CA.pem\n";
        return 2;
    }
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    const QList<QSslCertificate> roots = QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2]));
    if (roots.isEmpty()) {
        std::cerr << "no certificate in " << argv[2] << "\n";
        return 2;
    }
    Updates::checkOnStartup = false;
    UpdateChecker::setEndpointOverride(UpdateChecker::Endpoint{url, url, roots});
    QString opened;
    UpdateDialog::setUrlOpener([&opened](const QUrl& address) { opened = address.toString(); });

    auto shell =
        setupMain<MainWindow>(argc, argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME, Version::APP_VERSION,
                              Version::RELEASE_DATE, Version::RELEASE_YEAR, About::DESCRIPTION);
    QApplication* const app = shell.first.get();
    MainWindow* const window = shell.second.get();

    int status = 1;
    bool clicked = false;
    auto* poll = new QTimer(app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<UpdateDialog*>(modal)) {
            if (clicked)
                return;
            clicked = true;
            std::cout << "platform key: " << dialog->platform_key.toStdString() << std::endl;
            // After this callback: the box the click opens runs its own loop,
            // in which this timer would not fire again.
            QTimer::singleShot(0, dialog->pushButtonDownload, &QPushButton::click);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!opened.isEmpty() && box->windowTitle() == QStringLiteral("Download Started")) {
                std::cout << "download: " << opened.toStdString() << std::endl;
                status = 0;
            } else {
                std::cout << "instead of the update dialog: " << box->windowTitle().toStdString() << ": "
                          << box->text().toStdString() << std::endl;
            }
            box->done(0);
            poll->stop();
            QTimer::singleShot(0, app, &QApplication::quit);
            if (auto* dialog = qobject_cast<UpdateDialog*>(QApplication::activeModalWidget()))
                dialog->done(0);
        }
    });
    poll->start(200);
    QTimer::singleShot(0, window, &MainWindow::helpCheckForUpdates);
    QTimer::singleShot(60000, app, [app] {
        std::cerr << "no answer within a minute\n";
        app->exit(1);
    });
    const int loop = app->exec();
    return loop != 0 ? loop : status;
}
