// The W4W filter bridge: outside conversion filters, found by the format's filter number,
// turn a document into a W4W file, which becomes RTF for the RTF reader (word processors)
// or is read as a table here (spreadsheets).
//
// Ownership: both temporaries are the bridge's; the RTF goes to the RTF reader with its
// delete flag, so it is removed when that reader closes, read or not.
#pragma once

#include "vx/flr.h"
#include "vx/types.h"

#include <cstdint>

namespace txt {

// The filter number of a format id; -1 when no filter reads the format.
int32_t W4wFilterOf(uint32_t format);
// The format id a filter reads; 0x10101 (unknown) when it is no format of the list.
uint32_t W4wFormatOf(int32_t filter);
// The spreadsheets: their W4W file becomes a table of tokens, not RTF.
bool W4wIsSpreadsheet(uint32_t format);

}  // namespace txt

extern "C" {
// 0 when a filter read the document into the source, -1 when the format has no filter, a
// filter or its entry cannot be loaded, or nothing could be read.
VX_EXPORT int32_t iTXT_W4WSrcRead(void* source, FLR_FileSpec* spec, int32_t format);
}
