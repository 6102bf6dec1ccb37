#include "app/MainWindow.h"

// Run control arrives with the analysis engine's window side.
void MainWindow::startProcessing() {}
void MainWindow::stopProcessing() {}
void MainWindow::toggleTreatAsKeywordList() {}
void MainWindow::threadStarted() {}
void MainWindow::threadFinished() {}
void MainWindow::fileProcessed(const QString&) {}
void MainWindow::threadErrored(const QString&) {}
void MainWindow::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
