#include "app/MainWindow.h"

void MainWindow::helpCheckForUpdates() {}
void MainWindow::checkForUpdatesOnStartup() {}
bool MainWindow::_should_check_for_updates() const { return false; }
void MainWindow::_perform_update_check(bool) {}
void MainWindow::_handle_update_available(const QVariantMap&, QProgressDialog*, bool) {}
void MainWindow::_handle_no_update(const QString&, QProgressDialog*, bool) {}
void MainWindow::_handle_update_error(const QString&, QProgressDialog*, bool) {}
