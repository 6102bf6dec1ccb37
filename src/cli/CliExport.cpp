/*
 * Turns command-line values into the file names the export and the analysis work with. A list file
 * is read whole, refused if it holds a NUL byte and only then split into paths; the export names
 * are worked out from the format and options alone, without any results.
 */
#include "cli/CliExport.h"

#include "engine/text/Decoding.h"
#include "export/CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <stdexcept>

namespace velmora::cli {

std::vector<std::string> readPathList(const std::string& path)
{
    std::string bytes;
    try {
        bytes = readFileBytes(path);
    } catch (const std::exception&) {
        throw std::runtime_error("cannot read the list file " + path);
    }
    // The file system would take the name only up to the NUL, while the logs
    // name the whole line: not a path at all.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
        const auto line = std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n') + 1;
        throw std::runtime_error("line " + std::to_string(line) + " of the list file " + path + " holds a NUL byte");
    }
    return listFilePaths(bytes);
}

std::string exportPath(const std::string& outDir, ExportFormat format)
{
    // Going through u8string makes the bytes count as UTF-8 whatever the platform's narrow
    // encoding is.
    const std::filesystem::path dir(std::u8string(outDir.begin(), outDir.end()));
    const char* name = format == ExportFormat::Xlsx   ? "results.xlsx"
                       : format == ExportFormat::Json ? "results.json"
                                                      : "results.csv";
    const std::u8string s = (dir / name).u8string();
    return std::string(s.begin(), s.end());
}

std::vector<std::string> exportFiles(const ExportTarget& target, bool rankingDetails, bool dispersion)
{
    // An empty result set whose optional parts are merely present, so the exporter's own naming
    // function gives the list.
    ResultSet shape;
    shape.record = std::make_shared<RunRecord>();
    if (rankingDetails)
        shape.rankingDetails.emplace();
    if (dispersion)
        shape.dispersion.emplace();
    return velmora::exportFiles(shape, target.format, target.path);
}

} // namespace velmora::cli
