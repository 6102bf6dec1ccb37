// Exports: a result set made from the input goes through all three forms.
// Every XML part of the workbook is well-formed (expat), each CSV table
// parses back to its cells, and the JSON reads back to the same paths,
// keywords and numbers and writes the same text again.
//
// The input's first byte holds flags (stopped, Ranking Details, dispersion,
// a keyword past a cell's limit), the rest pieces cut at 0x1E: keywords,
// file paths of any bytes, and the numbers made from them.

#include "FuzzCheck.h"
#include "support/CsvReader.h"

#include "engine/text/NumberFormat.h"
#include "export/Export.h"
#include "export/ExportText.h"

#include <expat.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// A number from a piece's bytes: a whole one, or a double from its first
// eight bytes (any bit pattern but NaN and infinity).
Count integerOf(std::string_view piece)
{
    // Polynomial hash in base 131 that wraps modulo 2^64, so a piece of any length gives a value:
    // "ab" is 97 * 131 + 98 = 12805, and an empty piece is 0. Long pieces reach the top bits,
    // which is how extreme counts get into the exports.
    std::uint64_t n = 0;
    for (unsigned char c : piece)
        n = n * 131 + c;
    return Count(n);
}

double realOf(std::string_view piece)
{
    // Starting from zero matters: a piece shorter than eight bytes overwrites only part of x, and
    // the rest must not be indeterminate. Bit patterns for NaN or infinity fall back to the
    // integer hash divided by 7, which is finite and usually has a long fraction.
    double x = 0;
    std::memcpy(&x, piece.data(), std::min(piece.size(), sizeof x));
    return std::isfinite(x) ? x : double(integerOf(piece)) / 7.0;
}

std::optional<double> optionalRealOf(std::string_view piece)
{
    // A length divisible by three, the empty piece included, stands for a missing figure, so the
    // input's lengths decide which optional cells are blank.
    return piece.size() % 3 == 0 ? std::nullopt : std::optional<double>(realOf(piece));
}

Number numberOf(std::string_view piece)
{
    // Odd lengths give the integer alternative and even ones the real, so the empty piece is the
    // real 0.0.
    return piece.size() % 2 ? Number(integerOf(piece)) : Number(realOf(piece));
}

// The first byte holds flags; the rest, cut at each 0x1E, gives keywords
// (even pieces, as valid UTF-8, as the engine makes them) and file paths
// (odd pieces, any bytes).
ResultSet resultSet(const std::uint8_t* data, std::size_t size)
{
    // Needs size >= 1, which the entry point checks before calling.
    const std::uint8_t flags = data[0];
    // Starting with one empty piece keeps pieces[0] and pieces.back() valid even when the input is
    // only the flags byte. Two separators in a row leave an empty piece between them.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0x1E)
            pieces.emplace_back();
        else
            pieces.back() += char(data[i]);
    }
    auto record = std::make_shared<RunRecord>();
    AnalysisJob& job = record->job;
    record->stopped = flags & 1;
    record->started = "2026-03-01T09:30:00";
    if (flags & 8)
        record->candidates = std::size_t(integerOf(pieces[0]) & 0xFFFF);
    // Taken as raw bytes, not passed through validUtf8; checkJson expects exactly these bytes
    // back.
    job.tokenDef = pieces[0];
    job.loggerStatsFile = "/out/" + pieces.back();
    job.refFilenames = {"/ref/r.txt"};
    for (std::size_t i = 0; i < pieces.size() && record->keywords.size() < 8; i += 2) {
        std::string w = validUtf8(pieces[i]);
        // Only the first keyword is lengthened, and only if it is not empty.
        if (!w.empty() && (flags & 0x10) && i == 0)
            w = std::string(kXlsxCellChars, 'x') + w; // past a workbook cell's limit
        // The last number comes from the raw piece, not from w, so the two numbers can differ once
        // validUtf8 or the long prefix has changed the keyword.
        record->keywords.push_back({w, integerOf(w), numberOf(w), numberOf(pieces[i])});
        // Pushed in step with record->keywords, so one index k serves both lists.
        record->fileKeywordWords.push_back(w);
    }
    for (std::size_t i = 1; i < pieces.size() && job.tarFilenames.size() < 4; i += 2)
        job.tarFilenames.push_back("/c/" + pieces[i]);
    // With no odd piece there would be no target, and the ranking and per-file tables would have
    // no rows to check.
    if (job.tarFilenames.empty())
        job.tarFilenames.push_back("/c/a.txt");
    for (std::size_t f = 0; f < job.tarFilenames.size(); ++f) {
        const std::string& path = job.tarFilenames[f];
        // The "/c/" prefix guarantees that rfind finds a slash. A piece "a/b" gives the name "b",
        // and one ending in a slash gives an empty name.
        const std::string name = path.substr(path.rfind('/') + 1);
        FileKeywordsRow row{name, path, {}};
        // A checkerboard: file 0 gets keywords 0, 2, 4 and file 1 gets 1, 3, 5, so neighbouring
        // files never share a keyword. With a single keyword, file 1 has an empty list.
        for (std::size_t k = 0; k < record->keywords.size(); ++k)
            if ((k + f) % 2 == 0)
                row.keywords.push_back(std::uint32_t(k));
        record->fileKeywords.push_back(row);
        record->ranking.push_back(
            {name, path, integerOf(path), Count(f), realOf(name), realOf(path), Count(path.size()), integerOf(name)});
    }
    record->counted = job.refFilenames;
    // A stopped run has counted half its targets, rounded down: one of three, or none of one. The
    // references always come first in the list.
    const std::size_t counted = record->stopped ? job.tarFilenames.size() / 2 : job.tarFilenames.size();
    for (std::size_t f = 0; f < counted; ++f)
        record->counted.push_back(job.tarFilenames[f]);
    ResultSet set;
    set.version = "1.4.0";
    if (flags & 2) {
        RobustFigures details;
        if (flags & 0x20)
            details.sampleSize = Count(pieces.size());
        details.rhoNormKeyTypes = optionalRealOf(pieces[0]);
        // Copies the ranking row by row, so details and ranking agree on order and shared figures.
        // Only the last two columns are new, and either may be missing.
        for (const RankedRow& r : record->ranking)
            details.rows.push_back({r.baseName, r.path, r.allTokens, r.keyTypes, r.keyTokens, r.normKeyTypes,
                                    r.normKeyTokens, optionalRealOf(r.path), optionalRealOf(r.baseName)});
        set.rankingDetails = details;
    }
    if (flags & 4) {
        std::vector<KeywordDispersionRow> rows;
        for (const KeywordRow& k : record->keywords) {
            Dispersion d;
            d.freq = k.freq;
            d.range = Count(k.keyword.size());
            d.rangePercent = optionalRealOf(k.keyword);
            // The suffixes change the length as well as the bytes. The lengths L, L + 1 and L + 2
            // include exactly one multiple of three, so each row has exactly one missing figure: a
            // four-byte keyword lacks juillandD.
            d.dp = optionalRealOf(k.keyword + "d");
            d.juillandD = optionalRealOf(k.keyword + "jd");
            rows.push_back({k.keyword, d});
        }
        set.dispersion = rows;
    }
    set.record = record;
    return set;
}

// RFC 4180 records, as a spreadsheet reads them.
std::vector<std::vector<std::string>> parseCsv(const std::string& bytes)
{
    velmora::test::CsvRecords csv = velmora::test::readCsv(bytes);
    // Input that the reader could not finish as whole records fails here, before any cell is
    // compared.
    FUZZ_CHECK(csv.complete);
    return std::move(csv.records);
}

std::string cellText(const Cell& cell)
{
    // Text goes through validUtf8 because paths may hold any bytes, while the parsed CSV is
    // expected to hold the repaired form. A cell that is neither text nor number is expected to be
    // empty.
    if (const auto* s = std::get_if<std::string_view>(&cell.value))
        return validUtf8(*s);
    if (const auto* n = std::get_if<Count>(&cell.value))
        return formatInt(*n);
    if (const auto* x = std::get_if<double>(&cell.value))
        return formatReal(*x);
    return {};
}

void checkCsv(const ExportTable& table)
{
    const std::string verbatim = csvText(table, true), safe = csvText(table, false);
    FUZZ_CHECK(verbatim.rfind("\xEF\xBB\xBF", 0) == 0 && safe.rfind("\xEF\xBB\xBF", 0) == 0);
    // The three signature bytes are cut off first, or they would stick to the first cell. Table
    // row r is then record r + 1, after the heading record.
    const auto exact = parseCsv(verbatim.substr(3)), prefixed = parseCsv(safe.substr(3));
    FUZZ_CHECK(exact.size() == table.rows + 1 && prefixed.size() == table.rows + 1);
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < table.rows; ++r) {
        table.row(r, cells);
        FUZZ_CHECK(exact[r + 1].size() == cells.size() && prefixed[r + 1].size() == cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string want = cellText(cells[c]);
            FUZZ_CHECK(exact[r + 1][c] == want);
            // Only text cells count as formulas: the text "-5" must come back as "'-5", but the
            // number -5 stays "-5". The test looks at the first character after UTF-8 repair, as
            // that is what is written.
            const bool formula = std::holds_alternative<std::string_view>(cells[c].value) && !want.empty() &&
                                 std::string_view("=+-@\t\r").find(want[0]) != std::string_view::npos;
            FUZZ_CHECK(prefixed[r + 1][c] == (formula ? "'" + want : want));
        }
    }
}

// Every XML part of the workbook parses as XML 1.0.
void checkWorkbook(const std::string& path)
{
    unzFile zip = unzOpen64(path.c_str());
    FUZZ_CHECK(zip != nullptr);
    int parts = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        FUZZ_CHECK(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK);
        const std::string n = name;
        if (n.size() < 4 || (n.substr(n.size() - 4) != ".xml" && n.substr(n.size() - 5) != ".rels"))
            continue;
        FUZZ_CHECK(unzOpenCurrentFile(zip) == UNZ_OK);
        std::string xml(std::size_t(info.uncompressed_size), '\0');
        FUZZ_CHECK(unzReadCurrentFile(zip, xml.data(), unsigned(xml.size())) == int(xml.size()));
        unzCloseCurrentFile(zip);
        XML_Parser parser = XML_ParserCreate(nullptr);
        // The final argument marks the end of the document, so a part cut short is an error rather
        // than a wait for more data.
        const bool wellFormed = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
        // The error code and line live in the parser, so they are printed before it is freed, and
        // the check that aborts comes last.
        if (!wellFormed)
            std::fprintf(stderr, "%s: %s at line %lu\n", name, XML_ErrorString(XML_GetErrorCode(parser)),
                         XML_GetCurrentLineNumber(parser));
        XML_ParserFree(parser);
        FUZZ_CHECK(wellFormed);
        ++parts;
    }
    unzClose(zip);
    // Without this, an archive with no XML parts would pass with nothing parsed.
    FUZZ_CHECK(parts > 0);
}

void checkJson(const ResultSet& set)
{
    const std::string json = resultsJson(set);
    const ResultSet back = readResultsJson(json);
    // Equal text alone would not notice a field the writer drops, since it would be absent both
    // times; the field comparisons below cover that.
    FUZZ_CHECK(resultsJson(back) == json);
    const RunRecord& a = *set.record;
    const RunRecord& b = *back.record;
    FUZZ_CHECK(b.job.tarFilenames == a.job.tarFilenames && b.job.refFilenames == a.job.refFilenames);
    FUZZ_CHECK(b.job.loggerStatsFile == a.job.loggerStatsFile && b.job.tokenDef == a.job.tokenDef);
    FUZZ_CHECK(b.countedTargets() == a.countedTargets());
    FUZZ_CHECK(b.ranking.size() == a.ranking.size() && b.keywords.size() == a.keywords.size());
    for (std::size_t i = 0; i < a.ranking.size(); ++i) {
        FUZZ_CHECK(b.ranking[i].path == a.ranking[i].path && b.fileKeywords[i].path == a.fileKeywords[i].path);
        FUZZ_CHECK(b.ranking[i].keyTokens == a.ranking[i].keyTokens);
        // Reals are compared as formatted text, the precision a reader of the exports sees, not
        // bit by bit.
        FUZZ_CHECK(formatReal(b.ranking[i].normKeyTypes) == formatReal(a.ranking[i].normKeyTypes));
    }
    for (std::size_t i = 0; i < a.keywords.size(); ++i) {
        FUZZ_CHECK(b.keywords[i].keyword == a.keywords[i].keyword && b.keywords[i].freq == a.keywords[i].freq);
        FUZZ_CHECK(formatNumber(b.keywords[i].keyness) == formatNumber(a.keywords[i].keyness));
        FUZZ_CHECK(formatNumber(b.keywords[i].effect) == formatNumber(a.keywords[i].effect));
    }
    FUZZ_CHECK(back.rankingDetails.has_value() == set.rankingDetails.has_value());
    if (set.rankingDetails)
        for (std::size_t i = 0; i < set.rankingDetails->rows.size(); ++i)
            FUZZ_CHECK(back.rankingDetails->rows[i].path == set.rankingDetails->rows[i].path);
    FUZZ_CHECK(back.dispersion.has_value() == set.dispersion.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The lower bound protects the read of the flags byte; the upper one keeps each run short, as
    // every input also writes and parses a workbook.
    if (size < 1 || size > 8192)
        return 0;
    const ResultSet set = resultSet(data, size);
    for (const ExportTable& t : exportTables(set))
        checkCsv(t);
    checkJson(set);
    // The process id keeps fuzzing processes that run side by side from overwriting each other's
    // workbook.
    const std::string path = "/tmp/fuzz_export_" + std::to_string(::getpid()) + ".xlsx";
    try {
        writeExport(set, ExportFormat::Xlsx, path);
    } catch (const ExportError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // A negated string literal is always false, so this always aborts, with the sentence
        // printed as the failed condition.
        FUZZ_CHECK(!"the workbook could not be written");
    }
    checkWorkbook(path);
    ::unlink(path.c_str());
    return 0;
}
