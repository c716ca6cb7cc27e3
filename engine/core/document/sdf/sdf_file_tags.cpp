// Positions past 4 GiB in the native and list files, and their short tags.
#include "sdf_internal.h"

#include "vx/tfl.h"

namespace vx::doc {

int64_t fileTell(OBJ_Object* h) {
    int32_t high = 0;
    uint32_t low = uint32_t(FLR_Seek(h, 0, &high, FLR_SEEK_CUR));
    if (int32_t(low) == -1 && high == -1) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | low);
}

bool fileSeekTo(OBJ_Object* h, int64_t at) {
    int32_t high = int32_t(at >> 32);
    int32_t low = FLR_Seek(h, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return !(low == -1 && high == -1);
}

VXSTATUS writeTag0(OBJ_Object* h, int32_t tag) { return TFL_WriteTag(h, tag, TFL_NONE, 0, nullptr); }

VXSTATUS writeTag16(OBJ_Object* h, int32_t tag, int32_t v) {
    uint16_t x = uint16_t(v);
    return TFL_WriteTag(h, tag, TFL_SHORT, 0, &x);
}

VXSTATUS writeTag32(OBJ_Object* h, int32_t tag, int32_t v) {
    uint32_t x = uint32_t(v);
    return TFL_WriteTag(h, tag, TFL_LONG, 0, &x);
}

} // namespace vx::doc
