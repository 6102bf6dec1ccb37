#pragma once

#include "export/Export.h"

namespace velmora {

// An Excel workbook with one sheet per table: bold, frozen headers, numbers
// as numbers (integers beyond 2^53 as text), column widths from the content.
// Text cells as xlsxCellText has them; a line at the end of the last table
// names the cells cut to fit. Writes at path; messages name the file as name
// (the target a temporary file stands for). Throws ExportError.
void writeXlsx(const std::vector<ExportTable>& tables, const std::string& path, const std::string& name);

} // namespace velmora
