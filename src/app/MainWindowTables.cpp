#include "app/MainWindow.h"

void MainWindow::configureTables() {}
void MainWindow::showRanks(const QVariantList&) {}
void MainWindow::showFileKeywords(const QVariantList&) {}
void MainWindow::showKeywords(const QVariantList&) {}
void MainWindow::addResultRow(const QVariantList&, QTableWidget*) {}
void MainWindow::addFileKeywordRow(const QVariantList&, QTableWidget*) {}
void MainWindow::addKeywordRow(const QVariantList&, QTableWidget*) {}
void MainWindow::customSort(int) {}
void MainWindow::clear_tables() {}
