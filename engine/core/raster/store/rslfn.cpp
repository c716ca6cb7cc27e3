// Field getters and setters of a store, and the accessors of an open handle.
#include "vx/rsl.h"
#include "vx/trl.h"

#include "rsl_internal.h"

// Reads and writes single fields of a raster store, either directly or through an open handle. The
// getters answer a null store or handle with a fallback value. Handle accessors resolve the handle
// through RSL_GetRSLCon and then use the store, while the per-entry accessors go through UsingSS,
// which bounds-checks the index before following it.
#define RSL_GETTER(name, field, none) \
    int32_t name(const Rast* r) { return r ? r->field : (none); }
// The generated setter hands back the store it was given, so calls can be nested; a null store
// passes through with nothing written.
#define RSL_SETTER(name, field) \
    Rast* name(Rast* r, int32_t v) {  \
        if (r) r->field = v;          \
        return r;                     \
    }

// The fallback is -1 here except for RSL_GetNegative, whose 0 for a null store looks the same as a
// stored 0.
RSL_GETTER(RSL_GetDataType, dataType, -1)
RSL_GETTER(RSL_GetClass, rastClass, -1)
RSL_SETTER(RSL_SetClass, rastClass)
RSL_GETTER(RSL_GetNegative, negative, 0)
RSL_SETTER(RSL_SetNegative, negative)
RSL_GETTER(RSL_GetLength, length, -1)
RSL_GETTER(RSL_GetWidth, width, -1)
RSL_GETTER(RSL_GetTLength, tileLength, -1)
RSL_SETTER(RSL_SetTLength, tileLength)
RSL_GETTER(RSL_GetTWidth, tileWidth, -1)
RSL_SETTER(RSL_SetTWidth, tileWidth)
RSL_GETTER(RSL_GetImageLength, imageLength, -1)
RSL_SETTER(RSL_SetImageLength, imageLength)
RSL_GETTER(RSL_GetImageWidth, imageWidth, -1)
RSL_SETTER(RSL_SetImageWidth, imageWidth)

double RSL_GetScale(const Rast* r) { return r ? r->scale : -1.0; }

Rast* RSL_SetScale(Rast* r, double v) {
    if (r) r->scale = v;
    return r;
}

// Returns the value, not the store as the generated setters do, so it cannot be nested with them.
int32_t RSL_SetLength(Rast* r, int32_t v) {
    r->length = v;
    return v;
}

namespace {

const RSL_ConEntry* Entry(const RSL_Con* h, int32_t entry) {
    if (!h || entry < 0 || entry >= h->entryCount) return nullptr;
    return &h->entries[entry];
}

// Null means either a bad index or an entry that has no segment at the moment; callers cannot tell
// which.
const RSL_SS* UsingSS(const RSL_Con* h, int32_t entry) {
    const RSL_ConEntry* e = Entry(h, entry);
    return e ? e->ss : nullptr;
}

} // namespace

OBJ_Object* RSL_GetRastCon(const RSL_Con* h) { return h ? h->store : nullptr; }

Rast* RSL_GetRSLCon(const RSL_Con* h) { return h ? vx::rsl::AsRast(h->store) : nullptr; }

int32_t RSL_GetDataTypeCon(const RSL_Con* h) { return RSL_GetDataType(RSL_GetRSLCon(h)); }

int32_t RSL_SetDataTypeCon(RSL_Con* h, int32_t type) {
    Rast* r = RSL_GetRSLCon(h);
    if (!r) return -1;
    r->dataType = type;
    return type;
}

int32_t RSL_GetTLengthCon(const RSL_Con* h) { return RSL_GetTLength(RSL_GetRSLCon(h)); }

int32_t RSL_GetNumStripsCon(const RSL_Con* h) {
    Rast* r = RSL_GetRSLCon(h);
    if (!h || !r) return -1;
    // In the plane types each strip counts once per plane, so a count of 5 with 3 planes gives 15.
    if (r->dataType == TRL_PLANES || r->dataType == TRL_CC1PLANES) return h->count * r->planes;
    return h->count;
}

RSL_SS* RSL_GetUsingSSCon(const RSL_Con* h, int32_t entry) {
    return const_cast<RSL_SS*>(UsingSS(h, entry));
}

int32_t RSL_GetSSBitCon(const RSL_Con* h, int32_t entry) {
    const RSL_SS* s = UsingSS(h, entry);
    return s ? s->bitOffset : 0;
}

int32_t RSL_GetSSLineCon(const RSL_Con* h, int32_t entry) {
    const RSL_SS* s = UsingSS(h, entry);
    return s ? s->firstLine : 0;
}

int32_t RSL_GetSSNumDataCon(const RSL_Con* h, int32_t entry) {
    const RSL_SS* s = UsingSS(h, entry);
    return s ? s->stateLength : 0;
}

uint8_t* RSL_GetSSDataCon(const RSL_Con* h, int32_t entry) {
    const RSL_SS* s = UsingSS(h, entry);
    return s ? s->state : nullptr;
}

int32_t RSL_GetSSByteOffset(const RSL_Con* h, int32_t entry) {
    const RSL_SS* s = UsingSS(h, entry);
    if (!s) return 0;
    // The segment's offset is relative to its block: block offset 4096 and byteOffset 100 give
    // 4196. With no block the base is 0.
    return (s->block ? s->block->offset : 0) + s->byteOffset;
}
