#pragma once

#include "engine/io/FileIO.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The file and directory choosers behind the corpus lists. One object serves
// every list that shares a remembered load folder.
class FileIOGUI
{
public:
    // Same shapes as the QFileDialog static functions, so tests can put a
    // scripted answer in place of a real dialog.
    using FilesChooser =
        std::function<QStringList(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                  QString* selectedFilter, QFileDialog::Options options)>;
    using DirChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                                             QFileDialog::Options options)>;

    explicit FileIOGUI(const QStringList& validExtensions);

    QStringList validExtensions;
    QStringList filters;
    QString load_directory;
    velmora::FileIO fileIO;

    FilesChooser chooseFiles;
    DirChooser chooseDirectory;

    // Chosen files in natural order; empty when the dialog was cancelled.
    QStringList openFiles(QWidget* parent, const QString& caption);
    // Files below the chosen folder whose extension is one of validExtensions
    // (exact case), in natural order; empty when cancelled or nothing matched.
    QStringList openDir(QWidget* parent, const QString& caption);

    // The filters as one string for a dialog: "A;;B;;All Files (*.*)".
    QString filterString() const { return filters.join(QStringLiteral(";;")); }

    static QFileDialog::Options fileDialogOptions();
    static QFileDialog::Options dirDialogOptions();

    // Stable natural order of paths (digit runs by value, text lower-cased).
    static QStringList naturalSort(const QStringList& paths);
};
