/*
 * Gives numbers in a finished workbook back the digits lost when they were written with 16
 * significant digits. writerText reproduces the written form and writerLoses tells whether it
 * reads back as a different double. restoreDigits copies the zip entry by entry to a second file,
 * sends the worksheets that have listed cells through SheetRewriter, and puts the copy in place of
 * the original. The cells of a sheet must be listed in the order they have in its XML, since both
 * are walked once, side by side.
 */
#include "export/XlsxNumbers.h"

#include "engine/io/FileOpen.h"
#include "engine/text/NumberFormat.h"
#include "export/Export.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace velmora {

namespace {

// One read from an entry, 65536 bytes. A chunk may end in the middle of a tag, which SheetRewriter
// allows for.
constexpr std::size_t kChunk = 1 << 16;

// Column letters and row digits ("AB12") as 0-based column and row.
bool parseRef(std::string_view ref, std::uint32_t& row, std::uint32_t& col)
{
    // Letters count in base 26 with A as 1: AB is 1 * 26 + 2 = 28, so AB12 gives column 27 and row
    // 11.
    std::uint64_t c = 0, r = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        c = c * 26 + std::uint64_t(ref[i] - 'A' + 1);
    const std::size_t letters = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i)
        r = r * 10 + std::uint64_t(ref[i] - '0');
    // Both parts must be present, letters first, with nothing after the digits. The limits are the
    // size of an xlsx sheet, whose last cell is XFD1048576. row and col are set only on success.
    if (letters == 0 || i == letters || i != ref.size() || c == 0 || r == 0 || c > 16384 || r > 1048576)
        return false;
    row = std::uint32_t(r - 1);
    col = std::uint32_t(c - 1);
    return true;
}

std::string_view attribute(std::string_view tag, std::string_view name)
{
    // The leading space makes the name match as a whole: a search for r must not hit the end of a
    // longer attribute name.
    std::string key(" ");
    key.append(name).append("=\"");
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::size_t begin = at + key.size();
    const std::size_t end = tag.find('"', begin);
    return end == std::string_view::npos ? std::string_view() : tag.substr(begin, end - begin);
}

// Streams a worksheet's XML through, replacing the listed cells' values. XML
// text holds no raw '<', so the stream is cut into pieces that each start at
// a '<': a tag and the text after it.
class SheetRewriter
{
public:
    // The cells are held by reference and must outlive the rewriter; the name is used in messages.
    SheetRewriter(const std::vector<XlsxNumber>& cells, std::string name) : m_cells(cells), m_name(std::move(name)) {}

    // Appends the rewritten form of data to out; the last call has last set.
    void feed(std::string_view data, bool last, std::string& out)
    {
        m_pending.append(data);
        // The last piece may be incomplete, so everything from the final '<' waits for the next
        // call. If a chunk ends within a number, its digits are thus never judged in halves. On
        // the last call the rest goes through as well.
        std::size_t end = last ? m_pending.size() : m_pending.rfind('<');
        if (end == std::string::npos)
            end = 0;
        std::size_t pos = 0;
        while (pos < end) {
            std::size_t next = m_pending.find('<', pos + 1);
            if (next == std::string::npos || next > end)
                next = end;
            piece(std::string_view(m_pending).substr(pos, next - pos), out);
            pos = next;
        }
        // Erased only after the loop, because the pieces are views into this string.
        m_pending.erase(0, end);
        if (last && m_next != m_cells.size())
            fail("a cell to correct was not found");
    }

private:
    void piece(std::string_view p, std::string& out)
    {
        if (p.starts_with("<c ")) {
            const std::string_view tag = p.substr(0, p.find('>'));
            std::uint32_t row = 0, col = 0;
            // Only the next listed cell is compared, so one listed out of order is never met and
            // feed fails at the end. A cell with a t attribute, as text cells have, is left alone.
            m_armed = m_next < m_cells.size() && attribute(tag, "t").empty() &&
                      parseRef(attribute(tag, "r"), row, col) && row == m_cells[m_next].row &&
                      col == m_cells[m_next].col;
        } else if (m_armed && p.starts_with("<v>")) {
            const double value = m_cells[m_next].value;
            // The piece ends before the closing tag, so what follows the three characters of the
            // opening one is the number alone. Any other text means the list and the sheet don't
            // match, and nothing is replaced on a guess.
            if (p.substr(3) != writerText(value))
                fail("the cell holds " + std::string(p.substr(3)) + ", not " + writerText(value));
            out += "<v>";
            out += formatReal(value);
            m_armed = false;
            ++m_next;
            return;
        }
        out.append(p);
    }

    [[noreturn]] void fail(const std::string& why) const
    {
        throw ExportError("The numbers of " + m_name + " could not be corrected: " + why + ".");
    }

    const std::vector<XlsxNumber>& m_cells;
    std::string m_name;
    std::string m_pending;
    std::size_t m_next = 0;
    // Set by a cell's opening tag and used by the value after it. It is kept between calls, as a
    // chunk may end between the two.
    bool m_armed = false;
};

// minizip's stdio functions, opening through openFile for UTF-8 paths on Windows.
voidpf ZCALLBACK openUtf8(voidpf, const void* filename, int mode)
{
    const char* how = "rb";
    if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        how = "r+b";
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        how = "wb";
    return filename ? openFile(static_cast<const char*>(filename), how) : nullptr;
}

zlib_filefunc64_def fileFunctions()
{
    // The library's own functions are filled in first and the opening one replaced after; the
    // other way round the replacement would be lost.
    zlib_filefunc64_def def{};
    fill_fopen64_filefunc(&def);
    def.zopen64_file = openUtf8;
    return def;
}

// Closes the archive on leaving the scope, also when an exception passes. A failed open shows only
// as a null from get(). Copies are forbidden, as two owners would close one handle twice.
class Unzip
{
public:
    explicit Unzip(const std::string& path)
    {
        zlib_filefunc64_def def = fileFunctions();
        m_file = unzOpen2_64(path.c_str(), &def);
    }
    ~Unzip()
    {
        if (m_file)
            unzClose(m_file);
    }
    Unzip(const Unzip&) = delete;
    Unzip& operator=(const Unzip&) = delete;
    unzFile get() const { return m_file; }

private:
    unzFile m_file = nullptr;
};

class Zip
{
public:
    explicit Zip(const std::string& path)
    {
        zlib_filefunc64_def def = fileFunctions();
        m_file = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &def);
    }
    ~Zip()
    {
        if (m_file)
            zipClose(m_file, nullptr);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    zipFile get() const { return m_file; }
    bool close()
    {
        // zipClose writes the central directory, so only its result shows that the archive is
        // complete; the destructor has no way to report it.
        const int rc = zipClose(m_file, nullptr);
        // Cleared even after a failure, so that the destructor doesn't close the handle a second
        // time.
        m_file = nullptr;
        return rc == ZIP_OK;
    }

private:
    zipFile m_file = nullptr;
};

// Copies the workbook at path to temp, rewriting the listed cells.
void copyRewritten(const std::string& path, const std::string& temp, const std::vector<std::vector<XlsxNumber>>& sheets)
{
    const auto fail = [&path](const std::string& why) {
        throw ExportError("The workbook " + path + " could not be finished: " + why + ".");
    };
    // Both archives are closed by the time an exception leaves this function, so the caller can
    // then remove temp.
    Unzip in(path);
    Zip out(temp);
    if (!in.get())
        fail("it cannot be read back");
    if (!out.get())
        fail("the file " + temp + " cannot be created");
    std::vector<char> buffer(kChunk);
    std::string rewritten;
    int rc = unzGoToFirstFile(in.get());
    for (; rc == UNZ_OK; rc = unzGoToNextFile(in.get())) {
        unz_file_info64 info{};
        std::array<char, 512> name{};
        // One byte less than the zeroed array holds, so the name stays terminated.
        if (unzGetCurrentFileInfo64(in.get(), &info, name.data(), uLong(name.size() - 1), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            fail("an entry cannot be read");
        const std::string entry(name.data());
        const std::vector<XlsxNumber>* cells = nullptr;
        // List k belongs to the sheet numbered k + 1: the first one goes with sheet1.xml. A sheet
        // whose list is empty is copied like any other entry.
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            std::string sheet("xl/worksheets/sheet");
            sheet.append(std::to_string(k + 1)).append(".xml");
            if (!sheets[k].empty() && entry == sheet)
                cells = &sheets[k];
        }

        zip_fileinfo zi{};
        zi.dosDate = info.dosDate;
        zi.internal_fa = info.internal_fa;
        zi.external_fa = info.external_fa;
        // Each corrected cell grows by a digit or two; the 4 GB limit needs zip64.
        const int zip64 = info.uncompressed_size + 8 * (cells ? cells->size() : 0) >= 0xFFFFFFFFull ? 1 : 0;
        int method = 0, level = 0;
        // Unchanged entries are copied as they are compressed.
        const int raw = cells ? 0 : 1;
        // Also reports the entry's method and level, which a raw copy must pass on to describe the
        // bytes it takes over. A rewritten entry is compressed anew and sets its own below.
        if (unzOpenCurrentFile2(in.get(), &method, &level, raw) != UNZ_OK)
            fail("the entry " + entry + " cannot be opened");
        if (cells) {
            method = Z_DEFLATED;
            level = Z_DEFAULT_COMPRESSION;
        }
        if (zipOpenNewFileInZip2_64(out.get(), entry.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method, level, raw,
                                    zip64) != ZIP_OK)
            fail("the entry " + entry + " cannot be written");
        static const std::vector<XlsxNumber> none;
        SheetRewriter rewriter(cells ? *cells : none, entry);
        for (;;) {
            const int n = unzReadCurrentFile(in.get(), buffer.data(), unsigned(buffer.size()));
            if (n < 0)
                fail("the entry " + entry + " is damaged");
            const char* data = buffer.data();
            std::size_t size = std::size_t(n);
            if (cells) {
                rewritten.clear();
                // At the end of the entry n is 0, and this call with no data flushes what is
                // pending and checks that each cell was found. That is why the loop ends after the
                // write and not before it.
                rewriter.feed(std::string_view(buffer.data(), size), n == 0, rewritten);
                data = rewritten.data();
                size = rewritten.size();
            }
            if (size > 0 && zipWriteInFileInZip(out.get(), data, unsigned(size)) != ZIP_OK)
                fail("the entry " + entry + " cannot be written");
            if (n == 0)
                break;
        }
        // minizip reports a wrong checksum of an unpacked entry only on closing it.
        if (unzCloseCurrentFile(in.get()) != UNZ_OK)
            fail("the entry " + entry + " is damaged");
        // In a raw copy the output sees only compressed bytes, so the unpacked size and the
        // checksum must come from the source entry.
        const int closed =
            raw ? zipCloseFileInZipRaw64(out.get(), info.uncompressed_size, info.crc) : zipCloseFileInZip(out.get());
        if (closed != ZIP_OK)
            fail("the entry " + entry + " cannot be written");
    }
    // The loop also stops on an error; only this code means that all entries were visited.
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        fail("its entries cannot be read");
    if (!out.close())
        fail("the file " + temp + " cannot be written");
}

} // namespace

std::string writerText(double x)
{
    std::array<char, 40> buf{};
    // 0.1 + 0.2 needs 17 digits, 0.30000000000000004; with 16 it becomes 0.3, as trailing zeros
    // are dropped.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 16);
    std::string out(buf.data(), r.ptr);
    // For a finite number this changes only the exponent's letter, from e to E.
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool writerLoses(double x)
{
    // Infinities and NaN are never reported as losing digits.
    if (!std::isfinite(x))
        return false;
    const std::string text = writerText(x);
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    return std::memcmp(&back, &x, sizeof x) != 0;
}

void restoreDigits(const std::string& path, const std::vector<std::vector<XlsxNumber>>& sheets)
{
    bool any = false;
    for (const auto& s : sheets)
        any = any || !s.empty();
    // With nothing listed, the workbook isn't opened or copied at all.
    if (!any)
        return;
    const auto fail = [&path](const std::string& why) {
        throw ExportError("The workbook " + path + " could not be finished: " + why + ".");
    };
    // The copy lies in the same folder, so the rename needn't cross file systems.
    const std::string temp = path + ".part";
    // Going through u8string makes the path count as UTF-8 on Windows too.
    const auto fsPath = [](const std::string& p) { return std::filesystem::path(std::u8string(p.begin(), p.end())); };
    try {
        copyRewritten(path, temp, sheets);
        std::filesystem::rename(fsPath(temp), fsPath(path));
    } catch (const std::filesystem::filesystem_error&) {
        std::error_code ignored;
        std::filesystem::remove(fsPath(temp), ignored);
        fail("it cannot replace the written file");
    } catch (...) {
        // A failure to remove the copy is ignored, so that the first error is the one the caller
        // sees.
        std::error_code ignored;
        std::filesystem::remove(fsPath(temp), ignored);
        throw;
    }
}

} // namespace velmora
