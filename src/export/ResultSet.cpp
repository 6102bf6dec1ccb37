/*
 * Presents a result set as a list of tables that the CSV and workbook writers can walk without
 * knowing the result types. A table holds its names, headers, row count and a callback that fills
 * a cell vector for one row on demand, so large results are not copied into cells up front. Text
 * cells are views: they point into the result set, or for Settings into rows the callback itself
 * keeps alive. The result set must therefore outlive its tables.
 */
#include "export/ResultSet.h"

#include <algorithm>

namespace velmora {

namespace {

// The cell does not own its text, so s must refer to a string that outlives the use of the cell; a
// temporary would leave it dangling.
Cell text(std::string_view s)
{
    return Cell{s};
}

Cell integer(Count n)
{
    return Cell{n};
}

Cell real(double x)
{
    return Cell{x};
}

// Keeps the kind of the figure: a count goes out as an integer, and a double as a real even when
// its value is whole.
Cell number(const Number& n)
{
    return std::holds_alternative<Count>(n) ? integer(std::get<Count>(n)) : real(std::get<double>(n));
}

// No value gives an empty cell, which readers can tell apart from a real 0.
Cell optionalReal(const std::optional<double>& x)
{
    return x ? real(*x) : Cell{};
}

ExportTable rankingTable(const RunRecord& record)
{
    ExportTable t{"Ranking",
                  "ranking",
                  {"File", "Path", "KeyTypes", "KeyTokens", "NormKeyTypes", "NormKeyTokens", "AllTypes", "AllTokens"},
                  record.ranking.size(),
                  {}};
    // The callback keeps a reference to the record and does not check r, which must be below the
    // table's row count.
    t.row = [&record](std::size_t r, std::vector<Cell>& c) {
        const RankedRow& row = record.ranking[r];
        c = {text(row.baseName),     text(row.path),          integer(row.keyTypes), integer(row.keyTokens),
             real(row.normKeyTypes), real(row.normKeyTokens), integer(row.allTypes), integer(row.allTokens)};
    };
    return t;
}

// Long form: a row per file and keyword, and a file without keywords keeps
// one row with no position, so that every ranked file is there.
ExportTable fileKeywordsTable(const RunRecord& record)
{
    // The first table row of each file. Files with 2, 0 and 3 keywords give the starts 0, 2 and 3
    // and 6 rows in all. The list is shared, so copies of the callback do not copy it.
    auto starts = std::make_shared<std::vector<std::size_t>>();
    std::size_t rows = 0;
    for (const FileKeywordsRow& f : record.fileKeywords) {
        starts->push_back(rows);
        rows += std::max<std::size_t>(1, f.keywords.size());
    }
    ExportTable t{"File Keywords", "file-keywords", {"File", "Path", "Position", "Keyword"}, rows, {}};
    t.row = [&record, starts](std::size_t r, std::vector<Cell>& c) {
        // Finds the last file that starts at or before r. With starts 0, 2 and 3, row 4 has its
        // upper bound at the end, index 3, so the file is 2 and the position 4 - 3 = 1, shown as
        // 2. The starts strictly increase, because even a file without keywords takes a row, so
        // the search has one answer.
        const auto file = std::size_t(std::upper_bound(starts->begin(), starts->end(), r) - starts->begin()) - 1;
        const FileKeywordsRow& f = record.fileKeywords[file];
        const std::size_t position = r - (*starts)[file];
        // The last two cells stay empty for a file without keywords, whose single row has position
        // 0 and so fails the test below.
        c = {text(f.baseName), text(f.path), Cell{}, Cell{}};
        if (position < f.keywords.size()) {
            c[2] = integer(Count(position + 1));
            // The file's list holds indexes into the record's shared word list, not the words
            // themselves.
            c[3] = text(record.fileKeywordWords[f.keywords[position]]);
        }
    };
    return t;
}

ExportTable keywordsTable(const RunRecord& record)
{
    ExportTable t{"Keywords", "keywords", {"Keyword", "Freq", "Keyness", "Effect"}, record.keywords.size(), {}};
    t.row = [&record](std::size_t r, std::vector<Cell>& c) {
        const KeywordRow& k = record.keywords[r];
        c = {text(k.keyword), integer(k.freq), number(k.keyness), number(k.effect)};
    };
    return t;
}

ExportTable detailsTable(const RobustFigures& figures)
{
    ExportTable t{"Ranking Details",
                  "ranking-details",
                  {"File", "Path", "AllTokens", "KeyTypes", "RarefiedKeyTypes", "NormKeyTokens", "Top3Share"},
                  figures.rows.size(),
                  {}};
    // Refers to the figures inside the result set, not to a copy, so the set must not be changed
    // or destroyed while the table is in use.
    t.row = [&figures](std::size_t r, std::vector<Cell>& c) {
        const RobustRow& row = figures.rows[r];
        c = {text(row.baseName),         text(row.path),          integer(row.allTokens), integer(row.keyTypes),
             optionalReal(row.rarefied), real(row.normKeyTokens), optionalReal(row.top3)};
    };
    return t;
}

ExportTable dispersionTable(const std::vector<KeywordDispersionRow>& rows)
{
    ExportTable t{"Keyword Dispersion",
                  "dispersion",
                  {"Keyword", "Freq", "Range", "Range%", "DP", "DPnorm", "D"},
                  rows.size(),
                  {}};
    t.row = [&rows](std::size_t r, std::vector<Cell>& c) {
        const KeywordDispersionRow& row = rows[r];
        const Dispersion& d = row.figures;
        c = {text(row.keyword),  integer(d.freq),        integer(d.range),         optionalReal(d.rangePercent),
             optionalReal(d.dp), optionalReal(d.dpNorm), optionalReal(d.juillandD)};
    };
    return t;
}

ExportTable settingsTable(const ResultSet& results)
{
    // Settings rows own their texts: numbers and booleans are written out.
    struct Row
    {
        std::string label;
        std::string value;
        std::optional<Count> number; // written as a number
    };
    // Shared with the row callback, which keeps the strings alive after this function returns and
    // for as long as a copy of the table exists.
    auto rows = std::make_shared<std::vector<Row>>();
    const auto add = [&rows](const std::string& label, std::string value, std::optional<Count> number = {}) {
        rows->push_back({label, std::move(value), number});
    };
    const RunRecord& record = *results.record;
    add("Application", results.application);
    add("Version", results.version);
    add("Run started", record.started);
    add("Stopped", record.stopped ? "true" : "false");
    for (const Setting& s : runSettings(record.job)) {
        // A list gives one row per path, each with the same label, and an empty list gives no row
        // at all.
        if (const auto* list = std::get_if<std::vector<std::string>>(&s.value)) {
            for (const std::string& path : *list)
                add(s.label, path);
        } else if (const auto* n = std::get_if<Count>(&s.value)) {
            add(s.label, std::to_string(*n), *n);
        } else if (const auto* b = std::get_if<bool>(&s.value)) {
            add(s.label, *b ? "true" : "false");
        } else {
            // Takes for granted that a string is the only type left; std::get throws for another,
            // so a new type of setting value needs its own branch above.
            add(s.label, std::get<std::string>(s.value));
        }
    }
    if (results.rankingDetails && results.rankingDetails->sampleSize)
        add("Ranking Details sample size", std::to_string(*results.rankingDetails->sampleSize),
            *results.rankingDetails->sampleSize);
    ExportTable t{"Settings", "settings", {"Setting", "Value"}, rows->size(), {}};
    // Captures the shared pointer by value; a reference would dangle, since rows is a local
    // variable.
    t.row = [rows](std::size_t r, std::vector<Cell>& c) {
        const Row& row = (*rows)[r];
        c = {text(row.label), row.number ? integer(*row.number) : text(row.value)};
    };
    return t;
}

} // namespace

std::vector<Setting> runSettings(const AnalysisJob& job)
{
    // Settings come out in this order in the Settings table, which shows the labels. The Count
    // casts choose the integer alternative of the value explicitly.
    return {
        {"tabIndex", "Analysis mode (0: reference corpus, 1: keyword lists)", Count(job.tabIndex)},
        {"tarFilenames", "Target file", job.tarFilenames},
        {"refFilenames", "Reference file", job.refFilenames},
        {"keywordFilenames", "Keyword list file", job.keywordFilenames},
        {"keyness_measure", "Keyness statistic", job.keyness_measure},
        {"threshold", "Threshold (p-value)", job.threshold},
        {"effect_measure", "Effect size measure", job.effect_measure},
        {"cutoff", "Threshold (rank)", Count(job.cutoff)},
        {"normValue", "Norm freq. base", Count(job.normValue)},
        {"ignoreCase", "Ignore case", job.ignoreCase},
        {"tokenDef", "Token definition", job.tokenDef},
        {"useTarCorpusList", "Target corpus as frequency lists", job.useTarCorpusList},
        {"useRefCorpusList", "Reference corpus as frequency lists", job.useRefCorpusList},
        {"useTarFilesSep", "Treat target files separately", job.useTarFilesSep},
        {"sort_section", "Keyword order", job.sort_section},
        {"reverse_order", "Descending", job.reverse_order},
        {"loggerKeywordsFile", "Keyword log", job.loggerKeywordsFile},
        {"loggerFileKeywordsFile", "File-keywords log", job.loggerFileKeywordsFile},
        {"loggerStatsFile", "Statistics log", job.loggerStatsFile},
    };
}

// The order matters to the callers: CSV files are matched to their tables by position, and the
// workbook puts its note on cut cells below the last table, which is Settings. Details and
// dispersion appear only when the set has them, so the number of CSV files varies with the
// results.
std::vector<ExportTable> exportTables(const ResultSet& results)
{
    const RunRecord& record = *results.record;
    std::vector<ExportTable> tables = {rankingTable(record), fileKeywordsTable(record), keywordsTable(record)};
    if (results.rankingDetails)
        tables.push_back(detailsTable(*results.rankingDetails));
    if (results.dispersion)
        tables.push_back(dispersionTable(*results.dispersion));
    tables.push_back(settingsTable(results));
    return tables;
}

} // namespace velmora
