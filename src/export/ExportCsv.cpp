/*
 * Writes one export table as CSV text: a byte-order mark, the header record, then a record per
 * table row, fetched through the table's row callback into one reused cell vector. Text cells pass
 * through csvCellText first and csvField second, so an added apostrophe ends up inside the quotes.
 */
#include "export/Export.h"

#include "engine/text/NumberFormat.h"
#include "export/ExportText.h"

namespace velmora {

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    // The text say "hi" becomes "say ""hi""", with the outer quotes added around the doubled inner
    // ones.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

void appendCell(std::string& out, const Cell& cell, bool verbatim)
{
    // Only text can get the apostrophe, so a negative number stays a plain number. A cell that
    // matches no branch adds nothing, which leaves its field empty.
    if (const auto* s = std::get_if<std::string_view>(&cell.value))
        out += csvField(csvCellText(*s, verbatim));
    else if (const auto* n = std::get_if<Count>(&cell.value))
        out += formatInt(*n);
    else if (const auto* x = std::get_if<double>(&cell.value))
        out += formatReal(*x);
}

} // namespace

std::string csvText(const ExportTable& table, bool verbatim)
{
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < table.headers.size(); ++c) {
        if (c)
            out += ',';
        out += csvField(table.headers[c]);
    }
    out += "\r\n";
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < table.rows; ++r) {
        table.row(r, cells);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c)
                out += ',';
            appendCell(out, cells[c], verbatim);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace velmora
