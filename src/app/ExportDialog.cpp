/*
 * Lets the user pick an export form and a path, and closes as accepted only once the user agrees
 * to replace files already on disk. The kForms table drives it: the radio buttons use its enum
 * values as ids, and format() turns the checked id back into the enum. A change of form, by click
 * or through setFormat(), rewrites the path's extension first and the note after it, since the CSV
 * note is built from the path. Nothing is written here; files() only names what an export to the
 * present path would create.
 */
#include "app/ExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct Form
{
    velmora::ExportFormat format;
    const char* label;
    const char* extension;
    const char* filter;
};

// The radio buttons appear in this order. Lookups go by the format field, so rows can move, but
// form() falls back on whichever row is first.
const Form kForms[] = {
    {velmora::ExportFormat::Xlsx, "Excel workbook (.xlsx): one sheet per table", ".xlsx", "Excel workbooks (*.xlsx)"},
    {velmora::ExportFormat::Csv, "CSV files (.csv): one file per table, named after this one", ".csv",
     "CSV files (*.csv)"},
    {velmora::ExportFormat::Json, "JSON (.json): every table and setting; opens again with Open Results", ".json",
     "JSON files (*.json)"},
};

const Form& form(velmora::ExportFormat f)
{
    for (const Form& x : kForms)
        if (x.format == f)
            return x;
    return kForms[0];
}

} // namespace

ExportDialog::ExportDialog(const std::vector<velmora::ExportTable>& tables, const QString& suggestedPath,
                           QWidget* parent)
    : QDialog(parent)
{
    for (const velmora::ExportTable& t : tables) {
        m_sheets << QString::fromStdString(t.sheet);
        m_stems << QString::fromStdString(t.stem);
    }
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(QStringLiteral("Export Results"));
    auto* layout = new QVBoxLayout(this);

    m_formats = new QButtonGroup(this);
    for (const Form& f : kForms) {
        auto* button = new QRadioButton(QString::fromUtf8(f.label), this);
        m_formats->addButton(button, int(f.format));
        layout->addWidget(button);
    }
    // With no button checked the group's id is -1, which is no form, so one is checked before the
    // calls to format() below. The group is exclusive, so from then on one button stays checked.
    m_formats->button(int(velmora::ExportFormat::Xlsx))->setChecked(true);

    auto* row = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("lineEditExportPath"));
    m_path->setMinimumWidth(420);
    auto* browseButton = new QPushButton(QStringLiteral("Browse..."), this);
    row->addWidget(m_path, 1);
    row->addWidget(browseButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File"), row);
    layout->addLayout(form);

    m_csvVerbatim = new QCheckBox(QStringLiteral("CSV text exactly as it is (no apostrophe before text starting "
                                                 "with =, +, -, @, tab or CR)"),
                                  this);
    m_csvVerbatim->setObjectName(QStringLiteral("checkBoxCsvVerbatim"));
    m_csvVerbatim->setToolTip(QStringLiteral("By default such text gets an apostrophe in front, so that a spreadsheet "
                                             "does not run it as a formula. Keep it exact for scripts."));
    layout->addWidget(m_csvVerbatim);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("Export"));
    layout->addWidget(buttons);

    // accept() is virtual, so this connection reaches the override below and with it the question
    // about replacing files.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &ExportDialog::browse);
    // Only a user's click emits idClicked. setFormat() checks a button from code, which is why it
    // repeats these two steps itself.
    connect(m_formats, &QButtonGroup::idClicked, this, [this] {
        setPath(withExtension(path(), format()));
        updateNote();
    });
    connect(m_path, &QLineEdit::textChanged, this, [this] { m_ok->setEnabled(!path().isEmpty()); });
    setPath(withExtension(suggestedPath, format()));
    updateNote();
}

velmora::ExportFormat ExportDialog::format() const
{
    return velmora::ExportFormat(m_formats->checkedId());
}

void ExportDialog::setFormat(velmora::ExportFormat f)
{
    m_formats->button(int(f))->setChecked(true);
    setPath(withExtension(path(), f));
    updateNote();
}

bool ExportDialog::csvVerbatim() const
{
    return m_csvVerbatim->isChecked();
}

// Empty for an empty path. For CSV the path only lends its stem and is not itself in the list:
// out.csv with the stems a and b gives out-a.csv and out-b.csv.
QStringList ExportDialog::files() const
{
    if (path().isEmpty())
        return {};
    if (format() != velmora::ExportFormat::Csv)
        return {path()};
    QString stem = path();
    if (stem.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        stem.chop(4);
    QStringList out;
    // Both values go into a single arg() call, so a "%2" inside the user's file name is kept as
    // text and not filled in.
    for (const QString& t : m_stems)
        out << QStringLiteral("%1-%2.csv").arg(stem, t);
    return out;
}

// Looks at the final names from files(), so for CSV each table's file is checked rather than the
// name in the path field. Answering No returns without calling the base class, which leaves the
// dialog open with its settings.
void ExportDialog::accept()
{
    QStringList existing;
    for (const QString& f : files())
        if (QFileInfo::exists(f))
            existing << QDir::toNativeSeparators(f);
    if (!existing.isEmpty()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Replace Files"),
                        QStringLiteral("%1 already exist%2 and will be replaced:\n\n%3\n\nReplace %4?")
                            .arg(existing.size() == 1 ? QStringLiteral("This file") : QStringLiteral("These files"),
                                 existing.size() == 1 ? QStringLiteral("s") : QString(), existing.join('\n'),
                                 existing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        // Without this the box guesses the format, and a file name that looks like markup could be
        // rendered instead of shown.
        box.setTextFormat(Qt::PlainText);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    QDialog::accept();
}

QString ExportDialog::path() const
{
    return m_path->text().trimmed();
}

void ExportDialog::setPath(const QString& p)
{
    m_path->setText(p);
    // Needed besides the textChanged connection: setText() emits nothing when the text is
    // unchanged, as with an empty suggestion in a field that is still empty.
    m_ok->setEnabled(!path().isEmpty());
}

// Drops at most one known extension, in any letter case, and adds that of f: out.CSV becomes
// out.json for Json, while report.v2 becomes report.v2.json because .v2 is not in the table. An
// empty path stays empty, so that it does not turn into a bare extension and enable Export.
QString ExportDialog::withExtension(const QString& p, velmora::ExportFormat f)
{
    if (p.isEmpty())
        return p;
    QString stem = p;
    for (const Form& x : kForms)
        if (stem.endsWith(QLatin1String(x.extension), Qt::CaseInsensitive)) {
            stem.chop(int(qstrlen(x.extension)));
            break;
        }
    return stem + QLatin1String(form(f).extension);
}

void ExportDialog::browse()
{
    const Form& f = form(format());
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Results"), path(), QString::fromUtf8(f.filter));
    // Empty means the file dialog was cancelled, and the old path stays.
    if (!chosen.isEmpty())
        setPath(withExtension(chosen, format()));
}

// Disabling the verbatim box does not uncheck it, so the choice survives a detour through another
// form, and csvVerbatim() can be true while the form is not CSV.
void ExportDialog::updateNote()
{
    m_csvVerbatim->setEnabled(format() == velmora::ExportFormat::Csv);
    QString text;
    switch (format()) {
    case velmora::ExportFormat::Xlsx:
        text = QStringLiteral("Sheets: %1.").arg(m_sheets.join(QStringLiteral(", ")));
        break;
    case velmora::ExportFormat::Csv: {
        const QString stem = QFileInfo(withExtension(path(), velmora::ExportFormat::Csv)).completeBaseName();
        QStringList files;
        for (const QString& t : m_stems)
            files << QStringLiteral("%1-%2.csv").arg(stem, t);
        text = QStringLiteral("Files: %1 (UTF-8 with a byte-order mark, CRLF line ends).").arg(files.join(", "));
        break;
    }
    case velmora::ExportFormat::Json:
        text = QStringLiteral("Tables: %1; the run's time.").arg(m_sheets.join(QStringLiteral(", ")));
        break;
    }
    m_note->setText(text +
                    QStringLiteral("\nValues are exact, not rounded as shown: Keyness and Effect as in the keyword "
                                   "log, NormKeyTypes and NormKeyTokens at full precision."));
}
