// A PNG file through the core's raster load, as the PNG load tests run it.
#pragma once

#include "bitmap_testutil.h"

#include "vx/pil.h"
#include "vx/pil_load.h"

namespace pngtest {

using namespace bmptest;

struct Loaded {
    OBJ_Object* store = nullptr;
    int16_t code = 0;
    int32_t format = 0;
    int32_t read = -1;   // the header read's result
};

// The file's header read and its image loaded; the caller destroys the store.
inline Loaded Load(const std::string& path, OBJ_Object** headerOut) {
    Loaded l;
    FLR_FileSpec s = markkit::SpecOf(path);
    OBJ_Object* in = nullptr;
    if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in) != 0) return l;
    OBJ_Object* header = HEL_AllocateHeader();
    l.read = HEL_ReadHeader(header, in);
    if (l.read == 0) {
        l.format = HEL_Data(header)->format;
        int32_t high = 0;
        FLR_Seek(in, 0, &high, FLR_SEEK_SET);
        l.store = PIL_RasterLoad(in, header, nullptr, &l.code);
    }
    FLR_Close(in);
    *headerOut = header;
    return l;
}

} // namespace pngtest
