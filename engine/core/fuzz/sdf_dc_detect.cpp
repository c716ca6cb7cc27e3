// DC lists and VIZ projects recognised from any first bytes: 1 or 0 only, never a read
// beyond the file or the first line's 128 characters.
#include <cstdint>
#include <cstdlib>

#include "vx/flr.h"
#include "vx/sdf.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzdcdetect", "in.dc", data, size, &spec)) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) abort();
    int32_t dc = SDF_IsDCFormat(h);
    int32_t viz = SDF_IsGTXPRJFormat(h);
    if ((dc != 0 && dc != 1) || (viz != 0 && viz != 1)) abort();
    if (dc && !(size >= 2 && (data[0] == 'R' || data[0] == 'W') && data[1] == '0')) abort();
    FLR_Close(h);
    return 0;
}
