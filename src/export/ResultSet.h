#pragma once

#include "engine/results/KeywordDispersion.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/RunRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// What an export holds: a run's record and, when they were worked out, its
// Ranking Details and keyword dispersion. Opening a JSON export gives one back.
struct ResultSet
{
    std::string application = "Velmora";
    std::string version; // the version that made the run
    std::shared_ptr<const RunRecord> record;
    std::optional<RobustFigures> rankingDetails;
    std::optional<std::vector<KeywordDispersionRow>> dispersion;
};

// One cell of an exported table. Text points into the result set or into the
// row's own scratch text, valid until the next row is asked for.
struct Cell
{
    std::variant<std::monostate, std::string_view, Count, double> value;
};

// One table of an export, its rows made on demand: a long form of a large
// run has millions of cells.
struct ExportTable
{
    std::string sheet; // "File Keywords"
    std::string stem;  // "file-keywords", for {stem}-file-keywords.csv
    std::vector<std::string> headers;
    std::size_t rows = 0;
    // Fills cells (headers.size() of them) with row r.
    std::function<void(std::size_t r, std::vector<Cell>& cells)> row;
};

// One setting of the run: its key in a JSON export, the label the other
// forms show, and its value. File lists give one value per file.
struct Setting
{
    std::string key;
    std::string label;
    std::variant<std::string, Count, bool, std::vector<std::string>> value;
};

// The nineteen settings of the run, in job order.
std::vector<Setting> runSettings(const AnalysisJob& job);

// Ranking, File Keywords, Keywords, then Ranking Details and Keyword
// Dispersion when the set has them, then Settings (Setting, Value; a file
// list one row per file, and the application, version and start time first).
// The tables refer to `results`, which must outlive them.
std::vector<ExportTable> exportTables(const ResultSet& results);

} // namespace velmora
