#include "app/MainWindow.h"

void MainWindow::openFiles(const QString&) {}
void MainWindow::openDir(const QString&) {}
void MainWindow::closeFiles(const QString&) {}
void MainWindow::helpHelp() {}
void MainWindow::helpLicense() {}
void MainWindow::helpVersionHistory() {}
