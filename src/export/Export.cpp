/*
 * Turns one result set into files of one or more formats. writeExports makes the paths in the set
 * absolute, builds the tables once for the workbook and CSV forms, and has JSON made from the set
 * itself. The files of all targets go through one AtomicFiles object, and its commit comes after
 * the last target, so an exception on the way skips it. exportFiles supplies the names for the CSV
 * writing as well as for the returned list, which keeps the two in agreement.
 */
#include "export/Export.h"

#include "engine/RunError.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/NativePath.h"
#include "export/ExportXlsx.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace velmora {

namespace {

// The size test has to come first, since stepping back from s.end() by a longer suffix would leave
// the text. The casts are needed because tolower is undefined for negative values, which the bytes
// of a UTF-8 name can be where char is signed.
bool endsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), s.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

// The engine's RunError names the file; its cause is why.
ExportError exportError(const RunError& e)
{
    return ExportError(e.cause().empty() ? std::string(e.what()) : std::string(e.what()) + ": " + e.cause());
}

// An empty path counts as absolute, so it stays empty and does not by itself make
// withAbsolutePaths copy the record.
bool isAbsolute(const std::string& path)
{
    return path.empty() || nativePath(path).is_absolute();
}

std::string absolute(const std::string& path)
{
    if (isAbsolute(path))
        return path;
    // The error_code form does not throw for a filesystem error; the path then stays as it was
    // given.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(nativePath(path), ec);
    return ec ? path : utf8Path(p);
}

void makeAbsolute(std::string& path)
{
    path = absolute(path);
}

void makeAbsolute(std::vector<std::string>& paths)
{
    for (std::string& p : paths)
        makeAbsolute(p);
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
    // The comparison is exact, so "XLSX" gives none. A new format has to be added to this list as
    // well as to formatName.
    for (ExportFormat f : {ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Json})
        if (formatName(f) == name)
            return f;
    return std::nullopt;
}

ResultSet withAbsolutePaths(const ResultSet& results)
{
    // The first pass only looks for a relative path. It has to visit the same fields as the second
    // pass below: a path changed there but not checked here would stay relative whenever it is the
    // only one.
    const RunRecord& record = *results.record;
    const AnalysisJob& job = record.job;
    bool relative = false;
    const auto check = [&relative](const std::string& p) { relative = relative || !isAbsolute(p); };
    for (const auto* list : {&job.tarFilenames, &job.refFilenames, &job.keywordFilenames, &record.counted})
        std::for_each(list->begin(), list->end(), check);
    for (const std::string* p : {&job.loggerKeywordsFile, &job.loggerFileKeywordsFile, &job.loggerStatsFile})
        check(*p);
    for (const RankedRow& r : record.ranking)
        check(r.path);
    for (const FileKeywordsRow& f : record.fileKeywords)
        check(f.path);
    if (results.rankingDetails)
        for (const RobustRow& r : results.rankingDetails->rows)
            check(r.path);
    if (!relative)
        return results;

    // The changes go into a new record, so whoever else holds the given one keeps seeing its paths
    // unchanged.
    ResultSet out = results;
    auto copy = std::make_shared<RunRecord>(record);
    AnalysisJob& j = copy->job;
    for (auto* list : {&j.tarFilenames, &j.refFilenames, &j.keywordFilenames, &copy->counted})
        makeAbsolute(*list);
    for (std::string* p : {&j.loggerKeywordsFile, &j.loggerFileKeywordsFile, &j.loggerStatsFile})
        makeAbsolute(*p);
    for (RankedRow& r : copy->ranking)
        makeAbsolute(r.path);
    for (FileKeywordsRow& f : copy->fileKeywords)
        makeAbsolute(f.path);
    if (out.rankingDetails)
        for (RobustRow& r : out.rankingDetails->rows)
            makeAbsolute(r.path);
    out.record = std::move(copy);
    return out;
}

std::vector<std::string> exportFiles(const ResultSet& results, ExportFormat format, const std::string& path)
{
    if (format != ExportFormat::Csv)
        return {path};
    // Only a final ".csv", in any case, is taken off: "out/Run.CSV" gives "out/Run-ranking.csv",
    // while "out/run.txt" gives "out/run.txt-ranking.csv".
    const std::string stem = endsWithNoCase(path, ".csv") ? path.substr(0, path.size() - 4) : path;
    std::vector<std::string> files;
    for (const ExportTable& t : exportTables(results))
        files.push_back(stem + "-" + t.stem + ".csv");
    return files;
}

std::vector<std::string> writeExports(const ResultSet& given, const std::vector<ExportTarget>& targets,
                                      const ExportOptions& options)
{
    // The tables refer to the record's rows and strings instead of copying them, so this set must
    // stay alive, and be declared before them, until the last file is written.
    const ResultSet results = withAbsolutePaths(given);
    const std::vector<ExportTable> tables = exportTables(results);
    std::vector<std::string> written;
    try {
        AtomicFiles files;
        for (const ExportTarget& target : targets) {
            switch (target.format) {
            case ExportFormat::Xlsx: {
                // The workbook is written by path and not from a string, so it gets the temporary
                // path to write to and the target path for its messages.
                const std::size_t i = files.add(target.path);
                writeXlsx(tables, files.tempPath(i), target.path);
                break;
            }
            case ExportFormat::Json:
                files.write(files.add(target.path), resultsJson(results));
                break;
            case ExportFormat::Csv: {
                const std::vector<std::string> paths = exportFiles(results, target.format, target.path);
                // The index pairs a name with its table: exportFiles walks exportTables of the
                // same set, so both lists have the same order and length.
                for (std::size_t t = 0; t < tables.size(); ++t)
                    files.write(files.add(paths[t]), csvText(tables[t], options.csvVerbatim));
                break;
            }
            }
            for (const std::string& f : exportFiles(results, target.format, target.path))
                written.push_back(f);
        }
        files.commit();
    } catch (const RunError& e) {
        throw exportError(e);
    }
    return written;
}

std::vector<std::string> writeExport(const ResultSet& results, ExportFormat format, const std::string& path,
                                     const ExportOptions& options)
{
    return writeExports(results, {{format, path}}, options);
}

} // namespace velmora
