#pragma once

#include "export/ResultSet.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An export that could not be written or a results file that cannot be read,
// with the reason for the user.
struct ExportError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class ExportFormat { Xlsx, Csv, Json };

// "xlsx", "csv", "json"; parseExportFormat gives none for anything else.
std::string_view formatName(ExportFormat format);
std::optional<ExportFormat> parseExportFormat(std::string_view name);

// A CSV field as RFC 4180 has it: quoted when it holds a comma, a double
// quote, CR or LF, double quotes inside doubled.
std::string csvField(std::string_view text);
// A whole table: UTF-8 with a byte-order mark, CRLF after every record.
// Integers as digits, reals in their shortest round-trip form (as the logs
// write them), an empty cell as an empty field. Text cells as csvCellText
// has them: unless verbatim, one a spreadsheet would take as a formula gets
// an apostrophe in front.
std::string csvText(const ExportTable& table, bool verbatim = false);

struct ExportOptions
{
    bool csvVerbatim = false; // CSV text exactly as it is, for scripts
};

// One form of an export and where it goes.
struct ExportTarget
{
    ExportFormat format;
    std::string path;
};

// The files an export at `path` writes: the xlsx or json file itself, or for
// CSV one file per table named {stem}-{table}.csv beside it, where stem is the
// path without its ".csv". Which tables there are depends on `results`.
std::vector<std::string> exportFiles(const ResultSet& results, ExportFormat format, const std::string& path);

// Writes the export of `results` in every form of `targets` as one
// transaction: every file is written to a temporary file beside it, and all
// replace their targets only once all are complete, so a failure leaves every
// file as it was. Paths in the export are absolute (taken against the current
// folder). Returns the files written. Throws ExportError naming the file and
// the reason.
std::vector<std::string> writeExports(const ResultSet& results, const std::vector<ExportTarget>& targets,
                                      const ExportOptions& options = {});
std::vector<std::string> writeExport(const ResultSet& results, ExportFormat format, const std::string& path,
                                     const ExportOptions& options = {});

// The result set with every path in it absolute, against the current folder;
// the same record when they all are.
ResultSet withAbsolutePaths(const ResultSet& results);

// The JSON export as text.
std::string resultsJson(const ResultSet& results);
// Reads a JSON export back. Throws ExportError when the text is not one
// (damaged, cut short, another program's JSON, a later format).
ResultSet readResultsJson(std::string_view text);
ResultSet loadResultsJson(const std::string& path);

} // namespace velmora
