// The W4W conversion filters: virtual system modules ("auto32w.dll", "W<nnn>F32W.DLL" for
// each filter number, "W019T32W.DLL") that stand in for the outside filter libraries and
// convert through LibreOffice run headless. Word processor documents become RTF, which the
// "W4W file" holds until WFWto moves it to the RTF name; spreadsheets become CSV, written
// as W4W codes.
//
// The converter is "Converter" (default "soffice", looked up on PATH) in the system
// profile's section "[W4W Filters]", with "Timeout" in seconds (default 120). While it
// cannot be started the modules are absent.
#pragma once

#include <string>
#include <vector>

#include "os/export.h"

OS_API_BEGIN
namespace os::w4w {

// A sheet's cells, row by row, as the spreadsheet shows them.
using Sheet = std::vector<std::vector<std::string>>;

// Cells of CSV text: comma-separated, double quotes around a field that holds commas,
// quotes or line ends, quotes doubled inside.
Sheet ParseCsv(const std::string& text);

// The W4W codes of a workbook: the font table, then per sheet its column definitions and
// its rows of cells, a new page between sheets. Cell text arrives as UTF-8 and is written
// in the Windows Western code page; bytes that would begin or end a code are left out.
std::string TableCodes(const std::vector<Sheet>& sheets);

// The converter the modules run, as found now: an absolute path, or empty.
std::string Converter();

} // namespace os::w4w
OS_API_END
