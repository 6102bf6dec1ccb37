#pragma once

#include "export/Export.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Export Results": the form (Excel workbook, CSV files, JSON) and where to
// write it. The file name follows the form's extension as the form changes.
// Export asks before replacing files that exist, naming each.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    // tables: those the export will hold (their names only).
    ExportDialog(const std::vector<velmora::ExportTable>& tables, const QString& suggestedPath,
                 QWidget* parent = nullptr);

    velmora::ExportFormat format() const;
    void setFormat(velmora::ExportFormat format);
    QString path() const;
    void setPath(const QString& path);
    QLineEdit* pathEdit() const { return m_path; }
    // CSV text exactly as it is, without the apostrophe before formula text.
    bool csvVerbatim() const;
    QCheckBox* csvVerbatimBox() const { return m_csvVerbatim; }
    // The files the export will write.
    QStringList files() const;

    void accept() override;

    // The path with the form's extension in place of a known one.
    static QString withExtension(const QString& path, velmora::ExportFormat format);

private:
    void browse();
    void updateNote();

    QButtonGroup* m_formats = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_note = nullptr;
    QCheckBox* m_csvVerbatim = nullptr;
    QPushButton* m_ok = nullptr;
    QStringList m_sheets, m_stems;
};
