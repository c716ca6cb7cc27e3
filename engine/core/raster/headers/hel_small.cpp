// Helpers shared by the small fixed-header formats.
#include "hel_small.h"

#include <algorithm>

#include "tif_internal.h"

namespace vx::hel::small {

// Asking for zero bytes succeeds without a read, so optional blocks need no test by the caller.
bool ReadExact(OBJ_Object* f, uint8_t* to, uint32_t n) {
    return n == 0 || FLR_Read(f, to, int32_t(n)) == int32_t(n);
}

// The table is allocated for at least 2 and at most 2^24 entries, while coloursUsed keeps the
// count asked for: a count of 1 allocates 2 and records 1. The old table is freed after the new
// one exists, so a failure leaves h's palette as it was.
SEL_CLOR* NewColours(Header* h, int64_t count) {
    SEL_CLOR* m = SEL_CLOR_Alloc(int32_t(std::clamp<int64_t>(count, 2, 1 << 24)));
    if (!m) return nullptr;
    m->coloursUsed = int32_t(std::min<int64_t>(count, 1 << 24));
    SEL_CLOR_Free(h->colours);
    h->colours = m;
    return m;
}

// Both tables are allocated before h is touched, so a false return leaves the header unchanged.
// Strip offsets are 32 bits wide, so an offset past UINT32_MAX is refused.
bool OneStrip(Header* h, uint32_t lines, uint32_t width, int64_t offset, uint32_t count) {
    if (offset < 0 || offset > int64_t(UINT32_MAX)) return false;
    uint32_t* o = AllocTable(1);
    uint32_t* c = AllocTable(1);
    if (!o || !c) {
        RMM_Free(o);
        RMM_Free(c);
        return false;
    }
    o[0] = uint32_t(offset);
    c[0] = count;
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = o;
    h->stripByteCounts = c;
    h->stripCount = 1;
    h->length = int32_t(lines);
    h->imageLength = lines;
    h->tileLength = lines;
    h->width = int32_t(width);
    h->imageWidth = width;
    h->tileWidth = width;
    return true;
}

int32_t WriteAll(OBJ_Object* f, const uint8_t* p, uint32_t n, const char* module, bool quiet) {
    if (!f || FLR_Write(f, p, int32_t(n)) != int32_t(n)) {
        if (!quiet) Log(34055, 0, 0, module);
        return -2403;
    }
    return 0;
}

int32_t Register(int32_t family, int32_t name, uint16_t ident, uint16_t size, HEL_ReadProc r,
                 HEL_WriteProc w, HEL_CountProc c, const HEL_DefaultHeader* def, const char* module) {
    // Whatever error hel_AddFormat gives, the caller sees -2410.
    if (hel_AddFormat(family, name, ident, size, r, w, c, def) != 0) {
        Log(34052, 0, 0, module);
        return -2410;
    }
    return 0;
}

} // namespace vx::hel::small
