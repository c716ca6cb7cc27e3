// Bytes as an R2.x to R12 DWG file read through every pass into the driver: no crash, no
// hang, nothing left allocated.
#include "acd_fuzz_read.h"
#include "dwg/dwgparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return acdfuzz::ReadTwice(data, size, dwg12_ReadDrawing, "fuzz.dwg");
}
