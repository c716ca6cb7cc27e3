// The steps after the table passes: every entity decoded into memory in draw order, filed
// into blocks and spaces by the driver, then the paper space's viewports converted, the blocks
// stored, the extents computed and the two spaces converted. One implementation over both
// readers.
#include "dwg13prs_collect.h"
#include "dwg13prs_header.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_registry.h"
#include "vx/flr.h"

#include <string.h>

namespace {

Dwg13State& readerOf(bool r2000) { return r2000 ? Dwg15() : Dwg13(); }

bool isPolylineKind(uint16_t k) { return k == 15 || k == 16 || k == 29 || k == 30; }
bool isInsertKind(uint16_t k) { return k == 7 || k == 8; }

// Kinds whose body points at lists of its own: a collected record takes them over (the
// driver frees and copies them with the record).
bool hasLists(uint16_t k) {
    return isInsertKind(k) || (k >= 20 && k <= 26) || k == 34 || (k >= 36 && k <= 39) || (k >= 44 && k <= 47) ||
           k == 74 || k == 77 || k == 78 || k == 0xFFF0 || k == 0xFFF5 || k == 0xFFF8 || k == 0xFFF9 || k == 0xFFFD ||
           k == 0xFFFE || k == 0xFFFF;
}

void emptyBox(double* box) {
    if (!box) return;
    for (int i = 0; i < 3; ++i) box[i] = 1e20, box[3 + i] = -1e20;
}

void freeStored(AcdStoredEntity* e) {
    while (e) {
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
}

// The draw-order key: the table's sort handle for the entity, else its own handle; without a
// table the file offset, so that entities keep file order.
Handle sortKey(const DwgParseContext& c, const AcdEntityHeader& e) {
    if (!c.drawOrder) return Handle{0, e.filePosition};
    const int32_t at = sortents_Find(c.drawOrder, e.handle, 2);
    DrawOrderEntry* entry = at >= 0 ? sortents_GetEntry(c.drawOrder, uint32_t(at)) : nullptr;
    return entry ? entry->sortHandle : e.handle;
}

int32_t collect(bool r2000) {
    Dwg13State& s = readerOf(r2000);
    DwgParseContext& c = s.context;
    AcdEntityHeader& e = s.entity;
    s.viewportFlag = 1;
    if (!r2000) c.paperNameCounter = 0;
    AcdStoredEntity head{};
    AcdStoredEntity* last = nullptr;
    const uint32_t n = acd_HandleMapCount(c.shared.handleMap);
    for (uint32_t i = 0; i < n; ++i) {
        HandleMapEntry* entry = acd_HandleMapAt(c.shared.handleMap, i);
        if (!entry) break;
        e.filePosition = entry->value;
        if (dwg13_SeekObject(r2000, entry->value) != 0 || (r2000 ? dwg15_ReadObject() : dwg13_ReadObject()) != 0 ||
            (Is2004(s) && (c.objectHandle.high != entry->handle.high || c.objectHandle.low != entry->handle.low))) {
            acd_CountRecord(&c.shared, s.info.versionCode);
            continue;
        }
        e.elevation = 0, e.thickness = 0;
        e.extrusion[0] = e.extrusion[1] = 0, e.extrusion[2] = 1;
        e.linetypeScale = 1.0;
        if ((Is2004(s) ? dwg2004_DecodeEntity() : r2000 ? dwg15_DecodeEntity() : dwg13_DecodeEntity()) != 0) {
            acd_FreeEedList(e.eedList);
            e.eedList = nullptr;
            dwg13::FreeBodyLists(s);
            acd_CountRecord(&c.shared, s.info.versionCode);
            continue;
        }
        e.sortHandle = sortKey(c, e);
        const size_t size = r2000 ? acd_EntityBodySize2000(e.kind) : acd_EntityBodySize(e.kind);
        auto* rec = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
        void* body = rec && size ? acd_Calloc(1, size) : nullptr;
        if (!rec || (size && !body)) {
            acd_Free(rec);
            dwg13::FreeBodyLists(s);
            acd_FreeEedList(e.eedList);
            e.eedList = nullptr;
            freeStored(head.next);
            s.viewportFlag = 0;
            return -1;
        }
        rec->header = e;
        rec->header.eedList = e.eedList ? acd_CopyEedList(e.eedList) : nullptr;
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        if (size) memcpy(body, s.body, size < sizeof s.body ? size : sizeof s.body);
        rec->body = body;
        if (body && hasLists(e.kind)) rec->ownsArrays = 1;
        else if (!body) dwg13::FreeBodyLists(s);
        // The lists now belong to the record: the next object starts from a clear body.
        memset(s.body, 0, sizeof s.body);
        // After the last one inserted when the key is greater (a file without a draw-order
        // table comes in rising keys), equal keys in their order of arrival.
        AcdStoredEntity* at = last && acd_CompareHandles(e.sortHandle, last->header.sortHandle) > 0 ? last : &head;
        while (at->next && acd_CompareHandles(at->next->header.sortHandle, e.sortHandle) <= 0) at = at->next;
        rec->next = at->next;
        at->next = rec;
        last = rec;
        acd_CountRecord(&c.shared, s.info.versionCode);
    }
    s.viewportFlag = 0;
    c.shared.pendingEntities = head.next;
    return 0;
}

using Convert = int32_t (*)(AcdEntityHeader*, AcdEntityBody*);

// A list converted in order, each record freed; after the first failure the rest are only
// freed.
int32_t convertList(Dwg13State& s, bool r2000, AcdStoredEntity* e) {
    DwgParseContext& c = s.context;
    const Convert convert = r2000 ? acd_ConvertEntity2000 : acd_ConvertEntity;
    int32_t result = 0;
    while (e) {
        AcdStoredEntity* next = e->next;
        if (result == 0) {
            const uint16_t k = e->header.kind;
            if (isPolylineKind(k)) {
                result = acd_ConvertStoredPolyline(e, &c.shared, &c.object, &s.info);
            } else if (isInsertKind(k)) {
                result = acd_ConvertStoredInsert(e, &c.shared, &c.object, &s.info);
            } else {
                if (e->header.entityMode == 3) e->header.paperSpace = 1;
                result = convert(&e->header, e->body);
                acd_CountRecord(&c.shared, s.info.versionCode);
            }
        }
        acd_FreeStoredEntity(e);
        e = next;
    }
    return result;
}

int32_t convertSpaces(bool r2000) {
    Dwg13State& s = readerOf(r2000);
    DwgParseContext& c = s.context;
    const Convert convert = r2000 ? acd_ConvertEntity2000 : acd_ConvertEntity;
    int32_t result = 0;
    for (int32_t paper = 0; paper < 2; ++paper) {
        const AcdStoredEntity* header = nullptr;
        AcdStoredEntity* members = acd_TakeSpaceMembers(&c.shared, paper, &header);
        if (result == 0 && header) {
            AcdStoredEntity copy = *header;
            result = convert(&copy.header, copy.body);
        }
        if (result == 0) result = convertList(s, r2000, members);
        else freeStored(members);
    }
    acd_ProgressDone();
    return result;
}

// Each named block: its header record and entities handed to the driver's block slot of the
// block's registry index; a block the registry does not know is dropped.
int32_t storeBlocks(bool r2000) {
    Dwg13State& s = readerOf(r2000);
    DwgParseContext& c = s.context;
    int32_t result = 0;
    const AcdStoredEntity* header = nullptr;
    AcdStoredEntity* members = nullptr;
    for (int32_t i = 0; acd_TakeBlockRecord(&c.shared, i, &header, &members); ++i) {
        const int32_t index = header ? (r2000 ? dwg15_LookupObjectIndex : dwg13_LookupObjectIndex)(header->header.handle) : -1;
        if (index < 0 || result != 0) {
            freeStored(members);
            continue;
        }
        const auto* body = static_cast<const AcdBlockBody*>(header->body);
        AcdBlockHeader record{};
        if (body) {
            memcpy(record.name, body->name, sizeof record.name);
            record.name[sizeof record.name - 1] = 0;
        }
        record.handle = header->header.handle;
        result = acd_PutBlockHeader(index, &record);
        if (result == 0) result = acd_StoreEntity(index, &header->header, header->body);
        for (AcdStoredEntity* e = members; e;) {
            AcdStoredEntity* next = e->next;
            if (result == 0) {
                const uint16_t k = e->header.kind;
                if (isPolylineKind(k)) result = acd_StorePolylineVertex(index, e, &c.shared, &c.object, &s.info);
                else if (isInsertKind(k)) result = acd_StoreInsertAttribute(index, e, &c.shared, &c.object, &s.info);
                else result = acd_StoreEntity(index, &e->header, e->body);
                acd_CountRecord(&c.shared, s.info.versionCode);
            }
            acd_FreeStoredEntity(e);
            e = next;
        }
    }
    return result;
}

// The box of the model space's entities and then the paper space's, each list's box starting
// with a z maximum of 0.0; then the spatial filters' narrowing of it.
void computeExtents(bool r2000, double* box) {
    emptyBox(box);
    const DwgReaderState& shared = readerOf(r2000).context.shared;
    for (int32_t paper = 0; paper < 2; ++paper) {
        double list[6];
        emptyBox(list);
        list[5] = 0.0;
        for (const AcdStoredEntity* e = acd_SpaceMembers(&shared, paper); e; e = e->next) {
            double one[6];
            emptyBox(one);
            r2000 ? acd_GetEntityExtents2000(e, one, 1, 1, 1) : acd_GetEntityExtents(e, one, 1, 1, 1);
            acd_UnionBox(list, one);
        }
        acd_UnionBox(box, list);
    }
    double narrowed[6];
    emptyBox(narrowed);
    acd_ApplySpatialFilters(box, narrowed);
    acd_UnionBox(box, narrowed);
}

// The main paper-space viewport. R13/R14: the block table's choice when paper space holds it,
// else the one paired with the current viewport entity header, else none. R2000: the viewport
// of the layout asked for (layout 0's rule for none, and for a number past the layouts).
Handle mainViewport(Dwg13State& s, bool r2000, const AcdStoredEntity* list) {
    DwgParseContext& c = s.context;
    auto holds = [&](Handle h) {
        for (const AcdStoredEntity* e = list; e; e = e->next)
            if (e->header.kind == 34 && acd_CompareHandles(e->header.handle, h) == 0) return true;
        return false;
    };
    if (!r2000) {
        const Handle main = c.shared.mainViewport;
        if ((!main.high && !main.low) || holds(main)) return main;
        Handle paired{0, 0};
        if (acd_FindHandle(&paired, &c.shared, &s.info) == 0 && holds(paired)) return paired;
        return Handle{0, 0};
    }
    const int32_t count = c.layoutCapacity;
    if (!c.shared.layoutBlocks || count <= 0) return Handle{0, 0};
    int32_t i = acd_GetRequestedLayout() - 1;
    if (i < 0 || i >= count) i = 0;
    if (i != 0) return c.shared.layoutBlocks[i][0];
    for (int32_t k = 0; k < count; ++k)
        if (acd_CompareHandles(c.shared.layoutBlocks[k][1], c.blockControlPaper) == 0) return c.shared.layoutBlocks[k][0];
    return Handle{0, 0};
}

// The paper space's VIEWPORT entities numbered (1 the main one) and converted while the
// viewport flag is set; the main one takes the paper's size when it is smaller than the
// paper, and its view centre and height change places with its own.
int32_t convertViewports(bool r2000) {
    Dwg13State& s = readerOf(r2000);
    DwgParseContext& c = s.context;
    const AcdHeaderVars& h = s.header;
    const double w = h.pExtMax[0] - h.pExtMin[0], ht = h.pExtMax[1] - h.pExtMin[1];
    s.info.viewportCount = 0;
    if (h.tileMode != 0) return 0;
    s.viewportFlag = 1;
    auto* list = const_cast<AcdStoredEntity*>(acd_SpaceMembers(&c.shared, 1));
    const Handle main = mainViewport(s, r2000, list);
    const bool hasMain = main.high || main.low;
    const Convert convert = r2000 ? acd_ConvertEntity2000 : acd_ConvertEntity;
    int32_t result = 0;
    for (AcdStoredEntity* e = list; e && result == 0; e = e->next) {
        if (e->header.kind != 34 || !e->body) continue;
        auto* b = static_cast<AcdViewportBody*>(e->body);
        ++s.info.viewportCount;
        if (hasMain && acd_CompareHandles(e->header.handle, main) == 0) {
            b->id = 1;
        } else {
            if (s.info.viewportCount == 1 && hasMain) s.info.viewportCount = 2;
            b->id = int16_t(s.info.viewportCount);
        }
        if (b->id == 1) {
            if (w > 0 && ht > 0 && w > b->width && ht > b->height) b->width = w, b->height = ht, b->viewHeight = ht;
            for (int i = 0; i < 2; ++i) {
                const double centre = b->centre[i];
                b->centre[i] = b->viewCentre[i], b->viewCentre[i] = centre;
            }
            const double height = b->height;
            b->height = b->viewHeight, b->viewHeight = height;
        }
        e->header.paperSpace = 1;
        result = convert(&e->header, e->body);
        acd_FreeEedList(e->header.eedList);
        e->header.eedList = nullptr;
        acd_CountRecord(&c.shared, s.info.versionCode);
    }
    s.viewportFlag = 0;
    return result;
}

int32_t polylineExtents(bool r2000, void* polyline, double* box, double sx, double sy, double sz) {
    emptyBox(box);
    const auto* p = static_cast<const AcdStoredEntity*>(polyline);
    if (!p || !box) return 0;
    double all[6];
    emptyBox(all);
    for (const AcdStoredEntity* v = acd_PolylineMembers(&readerOf(r2000).context.shared, p->header.handle); v; v = v->next) {
        double one[6];
        const int32_t status = r2000 ? acd_GetEntityExtents2000(v, one, sx, sy, sz) : acd_GetEntityExtents(v, one, sx, sy, sz);
        if (status != 0) return status;
        acd_UnionBox(all, one);
    }
    acd_UnionBox(box, all);
    return 0;
}

void* findPaperEntity(const Handle* handle) {
    if (!handle) return nullptr;
    for (AcdStoredEntity* e = Dwg15().context.setAside; e; e = e->next)
        if (acd_CompareHandles(e->header.handle, *handle) == 0) return e;
    return nullptr;
}

void freeSetAside(Dwg13State& s) {
    freeStored(s.context.setAside);
    s.context.setAside = nullptr;
}

} // namespace

extern "C" {

int32_t dwg13_CollectEntities(void) { return collect(false); }
int32_t dwg15_CollectEntities(void) { return collect(true); }
int32_t dwg13_ConvertViewports(void) { return convertViewports(false); }
int32_t dwg15_ConvertViewports(void) { return convertViewports(true); }
int32_t dwg13_StoreBlocks(void) { return storeBlocks(false); }
int32_t dwg15_StoreBlocks(void) { return storeBlocks(true); }
void dwg13_ComputeExtents(double* box) { computeExtents(false, box); }
void dwg15_ComputeExtents(double* box) { computeExtents(true, box); }
int32_t dwg13_ConvertSpaces(void) { return convertSpaces(false); }
int32_t dwg15_ConvertSpaces(void) { return convertSpaces(true); }
void dwg15_FreeSetAsideList(void) { freeSetAside(Dwg15()); }
int32_t dwg13_GetPolylineExtents(void* p, double box[6], double sx, double sy, double sz) {
    return polylineExtents(false, p, box, sx, sy, sz);
}
int32_t dwg15_GetPolylineExtents(void* p, double box[6], double sx, double sy, double sz) {
    return polylineExtents(true, p, box, sx, sy, sz);
}
void* dwg15_FindPaperEntity(const Handle* handle) { return findPaperEntity(handle); }
int32_t dwg2004_GetPolylineExtents(void* p, double box[6], double sx, double sy, double sz) {
    return polylineExtents(true, p, box, sx, sy, sz);
}
void* dwg2004_FindPaperEntity(const Handle* handle) { return findPaperEntity(handle); }

} // extern "C"
