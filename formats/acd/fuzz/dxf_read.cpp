// Bytes as a DXF file read through every pass into the driver: no crash, no hang, nothing
// left allocated.
#include "acd_fuzz_read.h"
#include "dxf/dxf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return acdfuzz::ReadTwice(data, size, dxf_ReadDrawing, "fuzz.dxf");
}
