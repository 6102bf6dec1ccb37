#pragma once

// Reads an xlsx workbook back with openpyxl (Debian python3-openpyxl, which
// scripts/install-deps installs), as JSON: per sheet its name, frozen cell,
// whether the header is bold, column widths and every cell with its type.
// First every XML part goes through expat, which refuses what is not
// well-formed XML 1.0: spreadsheet programs refuse such a workbook whole,
// while openpyxl may read it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace velmora::test {

// The first python3 that has openpyxl: the system's before any other on PATH
// (a python3 of pyenv or a virtual environment does not see Debian's modules).
inline QString pythonWithOpenpyxl()
{
    QStringList candidates;
    for (const QString& found :
         {QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}),
          QStandardPaths::findExecutable(QStringLiteral("python3"))})
        if (!found.isEmpty() && !candidates.contains(found))
            candidates << found;
    for (const QString& python : candidates) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

inline const char* const kReadXlsx = R"PY(
import json, re, sys, zipfile, openpyxl
import xml.parsers.expat
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                xml.parsers.expat.ParserCreate().Parse(z.read(name), True)
            except xml.parsers.expat.ExpatError as e:
                sys.exit("%s is not well-formed XML: %s" % (name, e))
# A spreadsheet program reads "_xHHHH_" in text as the character HHHH;
# openpyxl 3.0 leaves it as it is.
def text(v):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), v)
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None:
                cells.append(["none", None])
            elif isinstance(v, bool):
                cells.append(["bool", v])
            elif isinstance(v, int):
                cells.append(["int", str(v)])
            elif isinstance(v, float):
                cells.append(["float", repr(v)])
            else:
                cells.append(["str", text(str(v))])
        rows.append(cells)
    widths = {k: (d.width or 0) for k, d in ws.column_dimensions.items()}
    bold = all(c.font.b for c in ws[1]) if ws.max_row >= 1 else False
    out.append({"name": ws.title, "freeze": ws.freeze_panes, "bold": bold, "widths": widths, "rows": rows})
print(json.dumps(out))
)PY";

// The sheets, or an error text in "error".
inline QJsonDocument readXlsx(const QString& path, QString* error)
{
    const QString python = pythonWithOpenpyxl();
    if (python.isEmpty()) {
        *error = QStringLiteral("no python3 with openpyxl (scripts/install-deps installs python3-openpyxl)");
        return {};
    }
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kReadXlsx), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

} // namespace velmora::test
