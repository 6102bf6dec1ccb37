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
// write them), an empty cell as an empty field.
std::string csvText(const ExportTable& table);

// Writes the export of `results` at `path`: the xlsx or json file itself, or
// for CSV one file per table named {stem}-{table}.csv beside it, where stem
// is the path without its ".csv". Returns the files written. Throws
// ExportError.
std::vector<std::string> writeExport(const ResultSet& results, ExportFormat format, const std::string& path);

// The JSON export as text.
std::string resultsJson(const ResultSet& results);
// Reads a JSON export back. Throws ExportError when the text is not one
// (damaged, cut short, another program's JSON, a later format).
ResultSet readResultsJson(std::string_view text);
ResultSet loadResultsJson(const std::string& path);

} // namespace velmora
