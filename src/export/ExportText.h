#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Text as UTF-8, each byte of an ill-formed sequence replaced by U+FFFD: file
// names need not be UTF-8, a spreadsheet's text must be.
std::string validUtf8(std::string_view bytes);

// Excel's limit on the characters of a cell.
constexpr std::size_t kXlsxCellChars = 32767;

// Text as a workbook cell stores it: valid UTF-8, characters XML 1.0 cannot
// hold (C0 controls but tab and LF, U+FFFE, U+FFFF) as "_xHHHH_", and a
// literal "_xHHHH_" kept by writing its underscore as "_x005F_". Longer than
// kXlsxCellChars in this form, it is cut to one character less plus U+2026
// and *cut is set.
std::string xlsxCellText(std::string_view text, bool* cut);

// A CSV text cell: valid UTF-8 and, unless verbatim, an apostrophe before
// text a spreadsheet would take as a formula (starting with =, +, -, @, tab
// or CR).
std::string csvCellText(std::string_view text, bool verbatim);

// Bytes that are not printable ASCII, and '%', as %HH; and back again (none
// for a malformed escape).
std::string percentEncoded(std::string_view bytes);
std::optional<std::string> percentDecoded(std::string_view text);

} // namespace velmora
