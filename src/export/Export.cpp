#include "export/Export.h"

#include "engine/RunError.h"
#include "engine/io/LogFile.h"
#include "export/ExportXlsx.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

bool endsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), s.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

void writeFile(const std::string& path, std::string_view bytes)
{
    try {
        LogFile::writeWhole(path, LogFile::Mode::Truncate, bytes);
    } catch (const RunError& e) {
        throw ExportError(e.what());
    }
}

} // namespace

std::string_view formatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx:
        return "xlsx";
    case ExportFormat::Csv:
        return "csv";
    case ExportFormat::Json:
        return "json";
    }
    return {};
}

std::optional<ExportFormat> parseExportFormat(std::string_view name)
{
    for (ExportFormat f : {ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Json})
        if (formatName(f) == name)
            return f;
    return std::nullopt;
}

std::vector<std::string> writeExport(const ResultSet& results, ExportFormat format, const std::string& path)
{
    switch (format) {
    case ExportFormat::Xlsx:
        writeXlsx(exportTables(results), path);
        return {path};
    case ExportFormat::Json:
        writeFile(path, resultsJson(results));
        return {path};
    case ExportFormat::Csv:
        break;
    }
    const std::string stem = endsWithNoCase(path, ".csv") ? path.substr(0, path.size() - 4) : path;
    std::vector<std::string> written;
    for (const ExportTable& t : exportTables(results)) {
        const std::string file = stem + "-" + t.stem + ".csv";
        writeFile(file, csvText(t));
        written.push_back(file);
    }
    return written;
}

} // namespace velmora
