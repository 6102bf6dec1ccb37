#pragma once

#include "export/Export.h"

namespace velmora {

// An Excel workbook with one sheet per table: bold, frozen headers, numbers
// as numbers (integers beyond 2^53 as text), column widths from the content.
// Throws ExportError.
void writeXlsx(const std::vector<ExportTable>& tables, const std::string& path);

} // namespace velmora
