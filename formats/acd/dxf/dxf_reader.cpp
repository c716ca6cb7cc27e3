// The DXF reader frame. Until the reader lands a DXF file is not read: the load reports it
// as failed rather than as an empty drawing.
#include "dxf_reader.h"

int32_t dxf_ReadDrawing(OBJ_Object*) { return -1; }
