#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// libxlsxwriter 1.1.4 as Debian builds it (without its dtoa option) writes a
// number as printf "%.16G", which reads back as another double when the value
// needs 17 significant digits. The workbook is finished by putting the
// shortest round-trip digits into those cells.

struct XlsxNumber
{
    std::uint32_t row = 0; // 0-based, as written
    std::uint32_t col = 0;
    double value = 0.0;
};

// The writer's text for x (with the writer's C numeric locale).
std::string writerText(double x);

// Whether the writer's text for x reads back as another double.
bool writerLoses(double x);

// Rewrites the workbook at path: the cells sheets[k] lists (in the order
// written) in its (k+1)-th worksheet get the shortest round-trip digits. Each
// cell must hold the writer's text for its value. Throws ExportError.
void restoreDigits(const std::string& path, const std::vector<std::vector<XlsxNumber>>& sheets);

} // namespace velmora
