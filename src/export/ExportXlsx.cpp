/*
 * Writes the export tables into a workbook through libxlsxwriter. writeXlsx switches the numeric
 * locale, then has a Workbook add the tables in turn, note the cut cells and close the file. Rows
 * are streamed, so cells must arrive row by row from the top, and anything learned on the way is
 * kept in members: cut cells for the closing note, and numbers the writer would shorten for
 * restoreDigits, which works on the finished file.
 */
#include "export/ExportXlsx.h"

#include "export/ExportText.h"
#include "export/XlsxNumbers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#ifndef _WIN32
#include <locale.h>
#endif

namespace velmora {

namespace {

// A sheet holds 1,048,576 rows; a longer table goes on in "Name (2)" and so on.
constexpr std::size_t kSheetRows = 1048576;
// Doubles hold every integer up to 2^53 exactly; larger ones go in as text.
constexpr Count kExactInteger = Count(1) << 53;
// Keeps a long path or token definition from making its column wider than this, in characters.
constexpr double kMaxWidth = 80.0;
// The list of cut cells stays well inside a cell.
constexpr std::size_t kCutListLength = 30000;

// Counts the bytes that do not continue a UTF-8 sequence, so "é" with its two bytes counts as one.
std::size_t codePoints(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Width in characters of a cell as a spreadsheet shows it by default.
double cellWidth(const Cell& cell)
{
    if (const auto* s = std::get_if<std::string_view>(&cell.value))
        return double(codePoints(*s));
    if (const auto* n = std::get_if<Count>(&cell.value))
        return double(std::to_string(*n).size());
    if (std::holds_alternative<double>(cell.value))
        return 11.0; // the General format shows at most about eleven characters
    return 0.0;
}

// "A1" for a 0-based row and column, with the sheet's name.
std::string cellName(const std::string& sheet, lxw_row_t row, lxw_col_t col)
{
    std::string letters;
    // Column letters are a base-26 number without a zero, hence the c - 1 in both places. Column
    // 27 starts with c = 28, which gives 'B', then c = 1, which gives 'A' in front: "AB".
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return "'" + sheet + "'!" + letters + std::to_string(row + 1);
}

// The writer prints numbers with printf, whose decimal separator follows the
// numeric locale (a comma in many, and the window takes the user's): this
// thread writes with the C locale's point meanwhile.
class CNumericLocale
{
public:
#ifdef _WIN32
    // Without a per-thread locale, setlocale would change the decimal separator for the whole
    // process.
    CNumericLocale() : m_perThread(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
    {
        // The name is copied because later setlocale calls may overwrite the string returned here.
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
            m_previous = current;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        _configthreadlocale(m_perThread);
    }

private:
    int m_perThread;
    std::string m_previous = "C";
#else
    // Starts from a duplicate of the thread's current locale, so only the numeric category
    // changes.
    CNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(nullptr))))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (m_c) {
            // The old locale has to be back in use before m_c is freed, since a locale still in
            // use must not be freed.
            uselocale(m_previous);
            freelocale(m_c);
        }
    }

private:
    locale_t m_c;
    locale_t m_previous = nullptr;
#endif

public:
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;
};

// Owns the libxlsxwriter workbook from constructor to close. If an exception comes before close,
// the destructor closes the book to free it.
class Workbook
{
public:
    Workbook(const std::string& path, const std::string& name)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows stream to disk as they are written
        m_book = workbook_new_opt(path.c_str(), &options);
        if (!m_book)
            throw ExportError("The workbook " + name + " could not be created.");
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    void add(const ExportTable& table)
    {
        // The widths are shared by all sheets of a table, so a continuation sheet is at least as
        // wide as the content before it needed.
        std::vector<double> widths(table.headers.size(), 0.0);
        for (std::size_t c = 0; c < table.headers.size(); ++c)
            widths[c] = double(codePoints(table.headers[c])) + 2.0; // bold
        std::vector<Cell> cells;
        const std::size_t perSheet = kSheetRows - 1;
        // Each sheet gives one row to the headers, leaving 1,048,575 for data. A table of
        // 1,048,576 rows therefore takes two sheets, the second with one data row, and an empty
        // table still gets a sheet with its headers.
        const std::size_t sheets = std::max<std::size_t>(1, (table.rows + perSheet - 1) / perSheet);
        std::size_t r = 0;
        for (std::size_t part = 0; part < sheets; ++part) {
            const std::string name = part == 0 ? table.sheet : table.sheet + " (" + std::to_string(part + 1) + ")";
            lxw_worksheet* sheet = workbook_add_worksheet(m_book, name.c_str());
            // Every sheet gets an entry here, even if it stays empty, so that the position in
            // m_numbers equals the position of the sheet.
            m_numbers.emplace_back();
            m_sheetName = name;
            if (!sheet)
                throw ExportError("The sheet " + name + " could not be added.");
            for (std::size_t c = 0; c < table.headers.size(); ++c)
                check(worksheet_write_string(sheet, 0, lxw_col_t(c), table.headers[c].c_str(), m_bold));
            worksheet_freeze_panes(sheet, 1, 0);
            const std::size_t end = std::min(table.rows, r + perSheet);
            lxw_row_t row = 1;
            // r runs on across the sheets of a table, while row starts again below the headers of
            // each.
            for (; r < end; ++r, ++row) {
                table.row(r, cells);
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    write(sheet, row, lxw_col_t(c), cells[c]);
                    widths[c] = std::max(widths[c], cellWidth(cells[c]));
                }
            }
            for (std::size_t c = 0; c < widths.size(); ++c)
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c] + 1.0, kMaxWidth), nullptr);
            m_lastSheet = sheet;
            m_nextRow = row;
        }
    }

    // A line below the last table (Settings) names the cells cut to fit.
    void noteCutCells()
    {
        // Both calls below write to the row after the last one used, which keeps to the top-down
        // order that streaming asks for.
        if (m_cut.empty() || !m_lastSheet)
            return;
        std::string names;
        std::size_t listed = 0;
        for (; listed < m_cut.size() && names.size() + m_cut[listed].size() < kCutListLength; ++listed)
            names += (listed ? ", " : "") + m_cut[listed];
        if (listed < m_cut.size())
            names += " and " + std::to_string(m_cut.size() - listed) + " more";
        check(worksheet_write_string(m_lastSheet, m_nextRow, 0, "Cells cut to 32,767 characters", nullptr));
        check(worksheet_write_string(m_lastSheet, m_nextRow, 1, names.c_str(), nullptr));
    }

    void close(const std::string& path, const std::string& name)
    {
        const lxw_error error = workbook_close(m_book);
        // workbook_close frees the book even when it fails, so the pointer is cleared before
        // anything can throw; the destructor would otherwise close it a second time.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw ExportError("The workbook " + name + " could not be written: " + lxw_strerror(error));
        try {
            restoreDigits(path, m_numbers);
        } catch (const ExportError& e) {
            std::string text = e.what();
            // The message may name the temporary path, which means nothing to the user. The search
            // goes on behind the inserted name, so a name that contains the path cannot make the
            // loop endless.
            for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
                text.replace(at, path.size(), name);
            throw ExportError(text);
        }
    }

private:
    void write(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const Cell& cell)
    {
        if (const auto* s = std::get_if<std::string_view>(&cell.value)) {
            bool cut = false;
            m_text = xlsxCellText(*s, &cut);
            if (cut)
                m_cut.push_back(cellName(m_sheetName, row, col));
            check(worksheet_write_string(sheet, row, col, m_text.c_str(), nullptr));
        } else if (const auto* n = std::get_if<Count>(&cell.value)) {
            // Beyond the limit a double would change the value: 9007199254740993 would become
            // 9007199254740992.
            if (*n > kExactInteger || *n < -kExactInteger)
                check(worksheet_write_string(sheet, row, col, std::to_string(*n).c_str(), nullptr));
            else
                check(worksheet_write_number(sheet, row, col, double(*n), nullptr));
        } else if (const auto* x = std::get_if<double>(&cell.value)) {
            check(worksheet_write_number(sheet, row, col, *x, nullptr));
            // The value is written now all the same; its position and full value are kept so that
            // close can have the digits put right.
            if (writerLoses(*x))
                m_numbers.back().push_back({row, col, *x});
        }
    }

    static void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw ExportError(std::string("A cell could not be written: ") + lxw_strerror(error));
    }

    lxw_workbook* m_book = nullptr;
    lxw_format* m_bold = nullptr;
    std::string m_text;
    std::string m_sheetName;
    std::vector<std::string> m_cut; // cells cut to the cell limit
    lxw_worksheet* m_lastSheet = nullptr;
    lxw_row_t m_nextRow = 0;
    // Per sheet, the cells whose digits the writer shortens.
    std::vector<std::vector<XlsxNumber>> m_numbers;
};

} // namespace

void writeXlsx(const std::vector<ExportTable>& tables, const std::string& path, const std::string& name)
{
    // Declared before the book and so destroyed after it: the destructor's workbook_close, which
    // may still write numbers, also runs with the decimal point.
    const CNumericLocale numeric;
    Workbook book(path, name);
    for (const ExportTable& t : tables)
        book.add(t);
    book.noteCutCells();
    book.close(path, name);
}

} // namespace velmora
