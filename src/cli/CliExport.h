#pragma once

#include "export/Export.h"

#include <string>
#include <vector>

namespace velmora::cli {

// The paths of a --target-from, --reference-from or --keywords-from file.
// Throws std::runtime_error naming the file when it cannot be read, and the
// line too when a line holds a NUL byte.
std::vector<std::string> readPathList(const std::string& path);

// The export files of --export in the output folder: results.xlsx,
// results.json, and for CSV results-ranking.csv and the others beside it
// (the first of them here).
std::string exportPath(const std::string& outDir, ExportFormat format);

// Every file an export to target may write, known before the run: the CSV
// tables of Ranking Details and dispersion when those were asked for.
std::vector<std::string> exportFiles(const ExportTarget& target, bool rankingDetails, bool dispersion);

} // namespace velmora::cli
