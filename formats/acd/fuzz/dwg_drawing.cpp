// Bytes as an R13/R14, an R2000 and an R2004 drawing read whole into the driver, twice, the
// second read ending with the memory blocks it began with.
#include "acd_fuzz_read.h"
#include "dwg/dwg13prs_drawing.h"

namespace {

int32_t read13(OBJ_Object* file) {
    int32_t id = 0;
    return dwg13_ReadDrawing(file, &id);
}

int32_t read15(OBJ_Object* file) {
    int32_t id = 0;
    return dwg15_ReadDrawing(file, &id);
}

int32_t read2004(OBJ_Object* file) {
    int32_t id = 0;
    return dwg2004_ReadDrawing(file, &id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    acdfuzz::ReadTwice(data, size, read13, "fuzz13.dwg");
    acdfuzz::ReadTwice(data, size, read15, "fuzz15.dwg");
    return acdfuzz::ReadTwice(data, size, read2004, "fuzz2004.dwg");
}
