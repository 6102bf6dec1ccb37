/*
 * Runs the application's update check, either on request from the help action or silently at
 * startup when the last one is over a day old. Both paths build an UpdateChecker thread, whose
 * three result signals lead to one handler each. The handlers first close the progress dialog, if
 * there is one, then show the outcome; a silent run reports neither a failure nor the lack of an
 * update.
 */
#include "app/MainWindow.h"
#include "config/Global.h"
#include "update/LocalTime.h"
#include "update/NoUpdateDialog.h"
#include "update/UpdateChecker.h"
#include "update/UpdateDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

void MainWindow::helpCheckForUpdates()
{
    _perform_update_check(false);
}

void MainWindow::checkForUpdatesOnStartup()
{
    if (_should_check_for_updates())
        _perform_update_check(true);
}

// A missing or unreadable date counts as due. Otherwise the age must exceed 24 * 3600 = 86400
// seconds: a check made 86400 seconds ago gives false, one a microsecond older gives true.
bool MainWindow::_should_check_for_updates() const
{
    if (Updates::lastCheckDate.isEmpty())
        return true;
    const std::optional<qint64> last = velmora::localtime::parse_iso(Updates::lastCheckDate);
    if (!last)
        return true;
    // Exactly 24 hours is not yet enough.
    return velmora::localtime::now_micros() - *last > 24LL * 3600 * velmora::localtime::kMicrosPerSecond;
}

void MainWindow::_perform_update_check(bool silent)
{
    // Stamped before the outcome is known, so a failed check also holds back the next startup
    // check.
    Updates::lastCheckDate = velmora::localtime::now_iso();

    QProgressDialog* busy = nullptr;
    if (!silent) {
        busy = new QProgressDialog(QStringLiteral("Checking for updates..."), QString(), 0, 0, this);
        busy->setWindowTitle(QStringLiteral("Update Check"));
        busy->setCancelButton(nullptr);
        // Minimum and maximum both 0 make the bar a busy indicator, as the check reports no
        // progress.
        busy->setRange(0, 0);
        busy->setWindowModality(Qt::WindowModal);
        busy->setMinimumDuration(0);
        busy->setAutoClose(false);
        busy->setAutoReset(false);
        busy->show();
        QCoreApplication::processEvents();
    }

    const bool beta = Version::APP_VERSION.toLower().contains(QLatin1String("beta"));
    auto* checker = new UpdateChecker(Version::APP_VERSION, beta, updateCacheDir, 10.0, silent, this);
    update_checker = checker;

    // The checker's thread is never destroyed while it runs: it goes away
    // only once finished (or, running, with the window, which interrupts
    // and waits for it).
    connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    // A later check may have replaced update_checker by the time this one is destroyed; the
    // comparison keeps the newer pointer from being cleared.
    connect(checker, &QObject::destroyed, this, [this, checker] {
        if (update_checker == checker)
            update_checker = nullptr;
    });

    // Becomes null if the dialog is destroyed before the result arrives, and is null from the
    // start in a silent run; closeBusy accepts both.
    const QPointer<QProgressDialog> guard(busy);
    connect(checker, &UpdateChecker::updateAvailable, this,
            [this, guard, silent](const QVariantMap& manifest) { _handle_update_available(manifest, guard, silent); });
    connect(checker, &UpdateChecker::noUpdateAvailable, this,
            [this, guard, silent](const QString& version) { _handle_no_update(version, guard, silent); });
    connect(checker, &UpdateChecker::checkFailed, this,
            [this, guard, silent](const QString& message) { _handle_update_error(message, guard, silent); });
    // Started only after the connections are made, so no result can be missed.
    checker->start();
}

namespace {

void closeBusy(QProgressDialog* busy)
{
    if (busy) {
        busy->close();
        // The window is the dialog's parent, so without this each manual check would leave a
        // closed dialog behind until the window goes.
        busy->deleteLater();
    }
}

} // namespace

void MainWindow::_handle_update_available(const QVariantMap& manifest, QProgressDialog* busy, bool)
{
    closeBusy(busy);
    const QVariant version = manifest.value(QStringLiteral("version"));
    // The type test matters when the manifest has no version: the invalid QVariant converts to an
    // empty string, which would match an empty skippedVersion.
    if (version.typeId() == QMetaType::QString && version.toString() == Updates::skippedVersion)
        return;
    UpdateDialog dialog(manifest, Version::APP_VERSION, this);
    dialog.exec();
}

void MainWindow::_handle_no_update(const QString& version, QProgressDialog* busy, bool silent)
{
    closeBusy(busy);
    if (silent)
        return;
    NoUpdateDialog dialog(version, this);
    dialog.exec();
}

void MainWindow::_handle_update_error(const QString& message, QProgressDialog* busy, bool silent)
{
    closeBusy(busy);
    if (silent)
        return;
    // The message quotes the server (a reason phrase, a version): never let
    // it become markup, and so never a link the desktop would follow.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Update Check Failed"), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
