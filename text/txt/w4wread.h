// The W4W filter bridge's table: which conversion filter reads which format, and which
// formats it reads as a table.
#pragma once

#include <cstdint>

namespace txt {

// The filter number of a format id; -1 when no filter reads the format.
int32_t W4wFilterOf(uint32_t format);
// The format id a filter reads; 0x10101 (unknown) when it is no format of the list.
uint32_t W4wFormatOf(int32_t filter);
// The spreadsheets: their W4W file becomes a table of tokens, not RTF.
bool W4wIsSpreadsheet(uint32_t format);

}  // namespace txt
