// ACIS bodies (REGION, 3DSOLID, BODY): each body's data goes through a temporary SAT or SAB
// file to the solid-model library, whose picture of the body is placed on its anchor.
#include "acd_acis.h"
#include "acd_driver.h"
#include "entities/acd_simple.h"
#include "os/bitmap.h"
#include "os/metafile.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <unordered_map>
#include <vector>

namespace {

void putDouble(uint8_t* at, double v) { memcpy(at, &v, sizeof v); }
double getDouble(const uint8_t* at) {
    double v;
    memcpy(&v, at, sizeof v);
    return isfinite(v) ? v : 0;
}

void tempSpec(FLR_FileSpec* spec) {
    memset(spec, 0, sizeof *spec);
    const char* folder = FLR_GetTempPath();
    snprintf(spec->folder, sizeof spec->folder, "%s", folder ? folder : "/tmp");
}

int32_t whole(double v) {
    if (!isfinite(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The library's enhanced metafile as a group of elements: its Windows metafile bits go
// through a temporary "EMF" file into the metafile reader.
EEL_OBJECT* pictureGroup(os::metafile::HENHMETAFILE emf, const AcdViewContext* c) {
    (void)c;
    const os::metafile::HDC dc = os::bitmap::GetDC(os::Handle(uintptr_t(COM_GetLayersWnd())));
    const uint32_t size = os::metafile::GetWinMetaFileBits(emf, 0, nullptr, 1, dc);
    EEL_OBJECT* group = nullptr;
    auto* bits = size ? static_cast<uint8_t*>(acd_Alloc(size, 1)) : nullptr;
    if (bits && os::metafile::GetWinMetaFileBits(emf, size, bits, 1, dc) == size)
        group = acd_MetafileGroup(bits, size, "EMF", 0xF);
    acd_Free(bits);
    if (dc) os::bitmap::ReleaseDC(os::Handle(uintptr_t(COM_GetLayersWnd())), dc);
    os::metafile::DeleteEnhMetaFile(emf);
    return group;
}

} // namespace

// What the load learnt of one stored body's chunk: that the library refused it, or the
// pictures it answered for each view. A block's body is the same chunk at every insert and
// the picture is moved onto the anchor and scaled afterwards, so only the view's linear part
// and the colour tell pictures apart.
struct AcisView {
    double linear[9];
    uint32_t colour;
    EEL_OBJECT* picture;   // as the library's metafile made it, before placing
    uint8_t extent[48], frame[32];
    uint64_t members;
};
struct AcisChunkEntry {
    bool refused = false;
    std::vector<AcisView> views;
};
struct AcdAcisCache {
    std::unordered_map<const AcdChunk*, AcisChunkEntry> chunks;
};

namespace {

AcdAcisCache* cache() {
    AcdDriverState& s = acd::State();
    if (!s.acisCache) s.acisCache = new (std::nothrow) AcdAcisCache;
    return s.acisCache;
}

void linearOf(const AcdViewContext* c, double* out) {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) out[3 * i + k] = c->transform.m[i][k];
}

uint64_t membersOf(const EEL_OBJECT* g) {
    uint64_t n = 1;
    for (const EEL_OBJECT* m = g->u.group.first; m; m = m->next) ++n;
    return n;
}

// A request the load may still send: within its budget of bodies.
bool mayRequest() {
    AcdDriverState& s = acd::State();
    if (s.acisRequests < ACD_MAX_SAT_REQUESTS) {
        ++s.acisRequests;
        return true;
    }
    acd_LogExpansionLimit();
    return false;
}

// The picture of a chunk for the context: the load's own copy when this chunk was answered
// for this view before, else the library's answer (remembered for a block's chunk). The
// request's out fields are those the library gave.
EEL_OBJECT* pictureOf(AcdChunk* chunk, AcdViewContext* c, uint8_t* request, uint32_t colour, bool remember) {
    AcisChunkEntry* entry = nullptr;
    double linear[9];
    linearOf(c, linear);
    if (remember) {
        AcdAcisCache* cc = cache();
        if (!cc) return nullptr;
        try {
            entry = &cc->chunks[chunk];
        } catch (...) {
            return nullptr;
        }
        if (entry->refused) return nullptr;
        for (const AcisView& v : entry->views) {
            if (v.colour != colour || memcmp(v.linear, linear, sizeof linear) != 0) continue;
            // Each placing of a block's body counts against the expansion like the entities do.
            if (!acd_ChargeExpansion(v.members)) return nullptr;
            memcpy(request + ACD_SAT_EXTENT, v.extent, sizeof v.extent);
            memcpy(request + ACD_SAT_PICTURE_EXTENT, v.frame, sizeof v.frame);
            return EEL_CopyObject(v.picture);
        }
    }
    if (!mayRequest()) return nullptr;
    EEL_OBJECT* g = acd_SatFromChunk(chunk->byteCount, chunk->bytes, acd::TargetMap(), c, request, uint16_t(chunk->kind));
    if (!entry) return g;
    if (!g) {
        entry->refused = true;
        return nullptr;
    }
    AcisView v{};
    memcpy(v.linear, linear, sizeof linear);
    v.colour = colour;
    v.members = membersOf(g);
    memcpy(v.extent, request + ACD_SAT_EXTENT, sizeof v.extent);
    memcpy(v.frame, request + ACD_SAT_PICTURE_EXTENT, sizeof v.frame);
    v.picture = EEL_CopyObject(g);
    if (v.picture) {
        try {
            entry->views.push_back(v);
        } catch (...) {
            EEL_DestroyObject(v.picture);
        }
    }
    if (!acd_ChargeExpansion(v.members)) {
        EEL_DestroyObject(g);
        return nullptr;
    }
    return g;
}

} // namespace

extern "C" {

void acd_FreeAcisCache(void) {
    AcdDriverState& s = acd::State();
    if (!s.acisCache) return;
    for (auto& [chunk, entry] : s.acisCache->chunks)
        for (AcisView& v : entry.views)
            if (v.picture) EEL_DestroyObject(v.picture);
    delete s.acisCache;
    s.acisCache = nullptr;
}

OBJ_Object* acd_WriteTempFile(uint32_t byteCount, const uint8_t* bytes, FLR_FileSpec* spec, const char* part) {
    if (!spec || (!bytes && byteCount)) return nullptr;
    tempSpec(spec);
    // The name is made by creating the file: never an existing name, readable by its owner only.
    if (FLR_GetUniqueFname(spec, part) != 0) return nullptr;
    OBJ_Object* file = nullptr;
    // Written in place: the file is new and ours, read back at once and deleted, so the
    // replace-and-sync of a kept file would buy nothing.
    if (FLR_OpenFile(spec, FLR_OPENREADWRITE, &file) != 0 || !file) {
        FLR_DeleteFile(spec);
        return nullptr;
    }
    if (byteCount > 0x7FFFFFFFu || FLR_Write(file, bytes, int32_t(byteCount)) != int32_t(byteCount)) {
        FLR_Close(file);
        FLR_DeleteFile(spec);
        return nullptr;
    }
    return file;
}

OBJ_Object* acd_WriteSatTempFile(uint32_t byteCount, const uint8_t* bytes, FLR_FileSpec* spec, uint16_t satFormat) {
    return acd_WriteTempFile(byteCount, bytes, spec, satFormat == 3 ? "SAB" : "SAT");
}

EEL_OBJECT* acd_MetafileGroup(const uint8_t* bits, uint32_t size, const char* part, uint32_t groupFlags) {
    FLR_FileSpec spec;
    OBJ_Object* file = acd_WriteTempFile(size, bits, &spec, part);
    if (!file) return nullptr;
    FLR_Close(file);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    if (group) EEL_SetGroupFlags(group, groupFlags);
    // The reader takes the file open for reading; the colour map it hands back is ours.
    OBJ_Object* read = nullptr;
    if (group && FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &read) != 0) read = nullptr;
    VXLPARAM colours = 0;
    if (!read || EFL_ReadWMFFileData(group, acd::TargetMap(), read, &colours, nullptr) != 0 ||
        !group->u.group.first) {
        EEL_DestroyObject(group);
        group = nullptr;
    }
    if (colours) SEL_CLOR_Free(reinterpret_cast<SEL_CLOR*>(colours));
    if (read) FLR_Close(read);
    FLR_DeleteFile(&spec);
    return group;
}

EEL_OBJECT* acd_SatFromChunk(uint32_t byteCount, const uint8_t* bytes, const MPL_Map* map, AcdViewContext* c,
                             uint8_t* request, uint16_t satFormat) {
    (void)map;
    AcdDriverState& s = acd::State();
    FLR_FileSpec spec;
    OBJ_Object* file = acd_WriteSatTempFile(byteCount, bytes, &spec, satFormat);
    if (!file) return nullptr;
    FLR_Close(file);
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2];
    snprintf(full, sizeof full, "%s/%s", spec.folder, spec.name);
    if (strlen(full) >= ACD_SAT_NAME) {
        FLR_DeleteFile(&spec);
        return nullptr;
    }
    memset(request, 0, ACD_SAT_NAME);
    memcpy(request, full, strlen(full));
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) putDouble(request + ACD_SAT_TRANSFORM + 8 * (4 * i + k), c->transform.m[i][k]);
    const int32_t r = SAT_ReadFile(s.targetLayer, ACD_SAT_FORMAT_ID, 1, request);
    FLR_DeleteFile(&spec);
    uint64_t handle = 0;
    memcpy(&handle, request + ACD_SAT_PICTURE, sizeof handle);
    if (r != 0 || handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
    return pictureGroup(os::metafile::HENHMETAFILE(handle), c);
}

int32_t acd_ConvertAcisBody(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    AcdDriverState& s = acd::State();
    auto* list = static_cast<AcdChunkList*>(body);
    if (h->layerIndex < 0) h->layerIndex = 0;
    if (pair) pair[0] = h->colour;
    if (!list || list->count <= 0 || !list->chunks) return 0;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    uint8_t request[ACD_SAT_REQUEST];
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd::HiddenIn(c, layer)) continue;
        for (int32_t k = 0; k < list->count; ++k) {
            AcdChunk* chunk = list->chunks[k];
            if (!chunk || !chunk->bytes || chunk->byteCount == 0) continue;
            memset(request, 0, sizeof request);
            for (int a = 0; a < 3; ++a) putDouble(request + ACD_SAT_ANCHOR + 8 * a, chunk->anchor[a]);
            uint32_t colour = acd::ColourOf(pair, h, layer);
            colour = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
            if ((colour & 0xFFFFFF) == 0xFFFFFF) colour = 0x1000000;
            memcpy(request + ACD_SAT_COLOUR, &colour, 4);
            const uint16_t format = uint16_t(chunk->kind);
            if (s.readMode == 2) {
                // Every instance goes to the model, but no more of them than the load may send.
                const int32_t add = 1;
                memcpy(request + ACD_SAT_ADD, &add, 4);
                if (!mayRequest()) return 0;
                EEL_OBJECT* g = acd_SatFromChunk(chunk->byteCount, chunk->bytes, acd::TargetMap(), s.modelContext,
                                                 request, format);
                if (g) EEL_DestroyObject(g);
                return 0;
            }
            // A block's chunk is stored for the whole load; one read from the file is met once.
            EEL_OBJECT* g = pictureOf(chunk, c, request, colour, s.insertDepth > 0);
            if (!g) continue;
            if (chunk->anchorSet == 0)
                for (int a = 0; a < 3; ++a)
                    chunk->anchor[a] =
                        (getDouble(request + ACD_SAT_EXTENT + 8 * a) + getDouble(request + ACD_SAT_EXTENT + 24 + 8 * a)) / 2;
            const MPL_Point p = acd_PointToWork(c, chunk->anchor[0], chunk->anchor[1], chunk->anchor[2] + h->elevation);
            const uint8_t* e = request + ACD_SAT_PICTURE_EXTENT;
            const double w = fabs(trunc(getDouble(e) * 4096) - trunc(getDouble(e + 16) * 4096));
            const double hh = fabs(trunc(getDouble(e + 8) * -4096) - trunc(getDouble(e + 24) * -4096));
            const EEL_MER& mer = g->u.group.mer;
            const double ew = fabs(double(mer.x1) - mer.x2), eh = fabs(double(mer.y1) - mer.y2);
            if (ew > 0 && eh > 0) {
                EEL_MoveObject(s.targetLayer, g, p.x - whole(ew * 0.5), p.y - whole(eh * 0.5));
                EEL_ScaleObject(s.targetLayer, g, &p, w / ew, hh / eh);
            }
            if (c->clipRect) EEL_ClipMer(g, VXLPARAM(c->clipRect));
            for (EEL_OBJECT* m = g->u.group.first; m; m = m->next) {
                const uint32_t cls = EGF_GetObjectClass(m);
                uint32_t word = 1;
                if (cls == EEL_CLASS_LINE) word = m->u.line.line.colour;
                else if (cls == EEL_CLASS_POLYLINE) word = m->u.polyline.line.colour;
                else if (cls == EEL_CLASS_ARC) word = m->u.arc.line.colour;
                else if (cls == EEL_CLASS_POLYGON) word = m->u.polygon.area.lineColour;
                else if (cls == EEL_CLASS_ELLIPSE) word = m->u.ellipse.area.lineColour;
                // What the picture draws in colour 0 is its background: hidden.
                if (word == 0) m->flags &= ~3u;
            }
            if (acd_AppendElement(c->targetList, g, acd::TargetMap()) != 0) EEL_DestroyObject(g);
        }
    }
    return 0;
}

} // extern "C"

namespace acd {
void InstallAcisConverter(AcdConverter* table) { table[ACD_CV_ACIS] = acd_ConvertAcisBody; }
} // namespace acd
