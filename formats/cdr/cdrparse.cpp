// The reader spine: the two entries, the reader of one read, the handler table, scale and
// automatic scaling, the pass over the views and their backward record chains, and the
// dispatchers of entities and primitives.
#include "cdr.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The place of a type in this list is its offset from kSlotEntityRead and kSlotEntityDraw: type 5
// stands fourth and has index 3. Inserting a type shifts the slots of all that follow, and the
// count here must match the one in cdr_EntitySlot.
constexpr uint16_t kEntityTypes[56] = {1,  2,  3,  5,  7,  8,  11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                       25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                       45, 47, 48, 50, 64, 65, 66, 77, 78, 79, 80, 81, 82, 83, 84, 100, 103, 104};
// Works the same way for kSlotPrimRead and kSlotPrimDraw: type 43 follows the thirteen types 1 to
// 13 and has index 13.
constexpr uint16_t kPrimitiveTypes[58] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  43,  44,
                                          45, 46, 47, 48, 50, 51, 52, 56, 59, 60, 61, 66,  67,  68,  71,
                                          72, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85,  89,  90,  91,
                                          92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104};
constexpr uint16_t kMsgProgress = 301;
constexpr MSGID kMsgPassFault = 2708;

// Shared by all drawings read in the process: raised at the first entity of type 28 and lowered
// only by iCDR_CloseLib.
bool g_figureIndexBuilt = false;
void (*g_tableHook)(CdrReader*, CdrHandlerTable*) = nullptr;

// Gives -1 for a type not in the list. Callers must test for it, since adding it to a slot base
// would reach the slot before the bank.
int32_t Slot(const uint16_t* list, int n, int32_t type) {
    for (int i = 0; i < n; ++i)
        if (list[i] == type) return i;
    return -1;
}

// Reads the view header and nothing more, so s.entity.box is still the view's own box afterwards.
// cdr_ReadViewSetup would replace it from version 10 on with the header of the record at 208.
int32_t ViewHeader(CdrReader* r) {
    return r->s.hdr.version == 8 ? cdr_ReadViewHeader8(r) : cdr_ReadViewHeader10(r);
}

// The setting "Cadra Input Auto Scale" switched on for a run and back however it ends.
struct AutoScaleOn {
    CFG_FileSettings* f;
    int32_t was;
    explicit AutoScaleOn(CFG_FileSettings* s) : f(s), was(s ? s->cadraInputAutoScale : 0) {
        if (f) f->cadraInputAutoScale = 1;
    }
    ~AutoScaleOn() {
        if (f) f->cadraInputAutoScale = was;
    }
};

// Ends the levels from the innermost outwards. End clears each pointer, so the destructor does
// nothing after the explicit call in the exception path. The busy marker is not a real box and is
// not ended.
struct Progress {
    CdrReader* r;
    ~Progress() { End(); }
    void End() {
        if (r->recordLevel) SEL_UPDATE_End(r->recordLevel);
        if (r->viewLevel) SEL_UPDATE_End(r->viewLevel);
        if (r->progressBox && r->progressBox != SEL_UPDATE_BUSY) SEL_UPDATE_End(r->progressBox);
        r->recordLevel = nullptr;
        r->viewLevel = nullptr;
        r->progressBox = nullptr;
    }
};

// Accepts null. The reader itself goes last, because the calls before it still take their pointers
// from it.
void FreeReader(CdrReader* r) {
    if (!r) return;
    cdr_ClearPrimitives(r);
    cdr_FreeScratch(r);
    cdr_Free(r->table);
    cdr_Free(const_cast<uint8_t*>(r->data));
    if (r->info) RMM_Free(r->info);
    cdr_Free(r);
}

CdrReader* CreateReader(OBJ_Object* file, EEL_EDTDESC* edit) {
    auto* r = static_cast<CdrReader*>(cdr_Alloc(1, sizeof(CdrReader), "cdrparse", __LINE__));
    if (!r) return nullptr;
    r->file = file;
    r->edit = edit;
    FLR_Buffer(file);
    // The whole file, read once: every later read is a bounded look into it.
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    // Joins the two halves into 64 bits; low is made unsigned first so that its sign cannot spread
    // into the upper half.
    const int64_t size = low < 0 ? -1 : (int64_t(high) << 32 | uint32_t(low));
    int32_t zero = 0;
    // Sizes beyond 31 bits are refused. The seek back is needed because finding the size left the
    // position at the end.
    if (size < 0 || size > 0x7FFFFFFF || FLR_Seek(file, 0, &zero, FLR_SEEK_SET) < 0) {
        cdr_Free(r);
        return nullptr;
    }
    // The extra byte keeps the request above zero for an empty file.
    auto* data = static_cast<uint8_t*>(cdr_Alloc(size_t(size) + 1, 1, "cdrparse", __LINE__));
    if (!data) {
        cdr_Free(r);
        return nullptr;
    }
    int64_t got = 0;
    // Reads in pieces of at most 1 MiB, so 2.5 MiB takes at least three calls. A failed or empty
    // read ends the loop without an error; size then becomes what did arrive, and all later checks
    // are made against that.
    while (got < size) {
        const int32_t n = FLR_Read(file, data + got, int32_t(std::min<int64_t>(size - got, 1 << 20)));
        if (n <= 0) break;
        got += n;
    }
    r->data = data;
    r->size = got;
    return r;
}

// The lower limit keeps the cast to int32_t from giving 0, which cdr_AutoScale would divide by;
// the upper one is the largest int32_t.
bool ValidScale(double v) { return std::isfinite(v) && v >= 1.0 && v <= 2147483647.0; }

// The corners may come in any order; the box is kept as left, top, right, bottom with y upwards. A
// first call with (3,5) and (1,2) stores 1, 5, 3, 2. Later calls only widen it.
void WidenBox(CdrReader* r, float x1, float y1, float x2, float y2) {
    const float l = std::min(x1, x2), rt = std::max(x1, x2), t = std::max(y1, y2), b = std::min(y1, y2);
    if (r->firstBox) {
        r->box[0] = l, r->box[1] = t, r->box[2] = rt, r->box[3] = b;
        r->firstBox = 0;
    } else {
        r->box[0] = std::min(r->box[0], l), r->box[1] = std::max(r->box[1], t);
        r->box[2] = std::max(r->box[2], rt), r->box[3] = std::min(r->box[3], b);
    }
    // Set only while cdr_AutoScale runs, which needs the extents in this form for
    // EFL_SetMapFactor.
    if (r->info) {
        r->info->xMin = r->box[0], r->info->yMin = r->box[3];
        r->info->xMax = r->box[2], r->info->yMax = r->box[1];
    }
}

double ViewScale(const CdrReader* r) {
    return r->s.view.isDouble ? r->s.view.scaled : double(r->s.view.scalef);
}

}  // namespace

void cdr_SetTableHook(void (*hook)(CdrReader*, CdrHandlerTable*)) { g_tableHook = hook; }

int32_t cdr_EntitySlot(int32_t type) { return Slot(kEntityTypes, 56, type); }
int32_t cdr_PrimitiveSlot(int32_t type) { return Slot(kPrimitiveTypes, 58, type); }

// Picks the readers and drawers for one file version. Null means no memory; a version other than
// 8, 10 or 11 gets a table in which nothing is filled in here. Entity types without a read
// handler, such as 14, are still known: cdr_ReadEntity returns 0 for them.
CdrHandlerTable* cdr_BuildHandlerTable(int32_t version) {
    auto* t = static_cast<CdrHandlerTable*>(cdr_Alloc(1, sizeof(CdrHandlerTable), "cdrparse", __LINE__));
    if (!t || (version != 8 && version != 10 && version != 11)) return t;
    const bool v8 = version == 8;
    t->slot[kSlotRecordHeader].read = v8 ? cdr_ReadRecordHeader8 : cdr_ReadRecordHeader10;
    t->slot[kSlotAttr32].read = v8 ? cdr_ReadAttributes8 : cdr_ReadAttributes10;
    t->slot[kSlotAttr40].read = cdr_SkipAttributes40;
    t->slot[kSlotPrimHeader].read = v8 ? cdr_ReadPrimitiveHeader8 : cdr_ReadPrimitiveHeader10;
    static const uint16_t kWithPrimitives[] = {1,  2,  3,  5,  7,  8,  11, 16, 17, 18, 19, 20, 22, 23, 24, 26,
                                               27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 39, 40, 103, 104};
    // Every type named in these lists must also stand in kEntityTypes, or the index of -1 would
    // overwrite the slot before the bank.
    for (uint16_t type : kWithPrimitives) t->slot[kSlotEntityRead + cdr_EntitySlot(type)].read = cdr_ReadPrimitives;
    if (v8)
        for (uint16_t type : {50, 66}) t->slot[kSlotEntityRead + cdr_EntitySlot(type)].read = cdr_ReadPrimitives;
    for (uint16_t type : {12, 38}) t->slot[kSlotEntityRead + cdr_EntitySlot(type)].read = cdr_ReadReferencedPrimitives;
    t->slot[kSlotViewHeader].read = v8 ? cdr_ReadViewHeader8 : cdr_ReadViewHeader10;
    if (v8) cdr_FillPrimitiveSlots8(t);
    else cdr_FillPrimitiveSlots10(t);
    cdr_FillDrawSlots(t, version);
    t->slot[kSlotEntityColour].colour = v8 ? cdr_EntityColour8 : cdr_EntityColour10;
    t->slot[kSlotLayerColour].layerColour = v8 ? cdr_LayerColour8 : cdr_LayerColour10;
    return t;
}

// Needs the header, whose reader has made sure that unitFactor is above zero. Null settings count
// as no scale given.
int32_t cdr_SetScale(CdrReader* r, const void* settings) {
    const auto* f = static_cast<const CFG_FileSettings*>(settings);
    const double u = r->s.hdr.unitFactor;
    const double s = f ? f->cadraInputScale : 0.0;
    const bool automatic = f && f->cadraInputAutoScale;
    // The user's scale multiplies the result only when it is not zero and automatic scaling is
    // off: 0.5 with a unit factor of 25.4 gives 0.5 * kCdrWorkPerInch / 25.4.
    const double scale = s != 0.0 && !automatic ? s * kCdrWorkPerInch / u : kCdrWorkPerInch / u;
    // A scale that would truncate to nothing or overflow refuses the file.
    if (!ValidScale(scale)) {
        cdr_LogError(kCdrCodeUnknownType, "Scale out of range");
        return -1;
    }
    // The fraction is cut off. baseScale keeps this first value so that cdr_AutoScale can work out
    // how far it moved.
    r->s.scale = r->s.baseScale = int32_t(scale);
    return 0;
}

// Walks all views once with extentsPass set, so the records are only measured, and derives a new
// scale from the box. Returns -1 when there is no info block, leaving the scale as it was, and -2
// when the result is unusable; the caller refuses the drawing only for -2.
int32_t cdr_AutoScale(CdrReader* r, void*) {
    r->info = static_cast<EflImportInfo*>(EFL_CreateInfo(r->layer, kCdrFormat));
    if (!r->info) return -1;
    memset(r->box, 0, sizeof r->box);
    r->firstBox = 1;
    r->extentsPass = 1;
    cdr_ReadViews(r, 0);
    r->extentsPass = 0;
    EFL_SetMapFactor(r->layer, r->info, kCdrFormat);
    // With xScale 600, unit factor 1 and a scale of 1000 this gives 600 / 1200 * 1000 = 500.
    const double scale = r->info->xScale * r->s.hdr.unitFactor * (1.0 / 1200.0) * double(r->s.scale);
    // Released before the range test so that both ways out leave no info behind, and WidenBox
    // stops writing to it.
    RMM_Free(r->info);
    r->info = nullptr;
    if (!ValidScale(scale)) {
        cdr_LogError(kCdrCodeUnknownType, "Scale out of range");
        return -2;
    }
    const int32_t next = int32_t(scale);
    // Going from 1000 to 500 gives 0.5, and the sizes below, already read from the header, shrink
    // by the same factor.
    const double k = double(next) / double(r->s.baseScale);
    CdrFileHeader& h = r->s.hdr;
    for (int i = 0; i < 3; ++i) {
        h.textSize[i] = float(h.textSize[i] * k);
        h.textSizeScaled[i] = float(h.textSizeScaled[i] * k);
    }
    h.settingsSize[0] = float(h.settingsSize[0] * k);
    h.settingsSize[1] = float(h.settingsSize[1] * k);
    r->s.scale = next;
    return 0;
}

// View i runs from directory entry i to entry i + 1, so the directory holds one entry more than
// there are views. With dataBase 512 and entries 0 and 300, view 0 covers 512 to 812. Returns -1
// when the entries lie outside the file and 1 for an unusable view.
int32_t cdr_LocateView(CdrReader* r, int32_t index) {
    CdrState& s = r->s;
    const uint8_t* b = nullptr;
    if (cdr_Bytes(r, int64_t(s.hdr.viewDirectory) + 4 * int64_t(index), 8, &b) != 0) return -1;
    const int64_t start = int64_t(s.hdr.dataBase) + cdr_ReadI32(r, b);
    const int64_t end = int64_t(s.hdr.dataBase) + cdr_ReadI32(r, b + 4);
    // A view that runs backwards or past the file is empty.
    if (end < start || end > r->size) {
        s.viewStart = s.viewEnd = start;
        s.viewLength = 0;
        return 1;
    }
    s.viewStart = start;
    s.viewEnd = end;
    s.viewLength = end - start;
    return 0;
}

// Version 8 needs only the view header. Later versions also have a record at 208 that holds the
// view's placement, read here through the ordinary record and primitive header slots.
int32_t cdr_ReadViewSetup(CdrReader* r) {
    CdrState& s = r->s;
    CdrSlot& view = r->table->slot[kSlotViewHeader];
    if (!view.read || view.read(r) != 0) return -1;
    if (s.hdr.version == 8) return 0;
    const bool v11 = s.hdr.version == 11;
    s.nextRecordPos = s.viewStart + 208;
    s.recordLength = s.viewLength - 208;
    if (s.recordLength <= 0 || r->table->slot[kSlotRecordHeader].read(r) != 0) return -1;
    // Set by hand after the header read: 208 plus the full header of 32 or 40 bytes, whatever
    // length the record's type would give.
    s.primPos = s.viewStart + (v11 ? 248 : 240);
    s.bodyEnd = s.viewEnd;
    if (r->table->slot[kSlotPrimHeader].read(r) != 0) return -1;
    s.placementKind = s.prim.type;
    const bool dbl = s.prim.precision != 0;
    CdrCursor c{r, s.viewStart + (v11 ? 264 : 256), s.viewEnd, true};
    memset(s.placement, 0, sizeof s.placement);
    // Type 9 has eight values and the others two, each of 8 or 4 bytes by precision. Unused places
    // stay zero from the memset.
    const int n = s.prim.type == 9 ? 8 : 2;
    for (int k = 0; k < n; ++k) s.placement[k] = dbl ? c.f64() : double(c.f32());
    return c.ok ? 0 : -1;
}

// Finds where the backward walk starts. The last bytes of a view hold the length of its closing
// record. With the view ending at 5000 and a length of 44, that record starts at 5000 - 4 - 44 =
// 4952; if it begins with 60, the walk starts at 4892 with length 60. Returns 1 to skip this view
// and -1 to end the pass over all views.
int32_t cdr_FindLastRecord(CdrReader* r) {
    CdrState& s = r->s;
    const bool wide = s.hdr.version >= 10;
    const int64_t tail = wide ? 4 : 2;
    const uint8_t* b = nullptr;
    if (s.viewLength < tail || cdr_Bytes(r, s.viewEnd - tail, tail, &b) != 0) return 1;
    const int64_t L = wide ? cdr_ReadI32(r, b) : cdr_ReadI16(r, b);
    const int64_t closing = s.viewEnd - tail - L;
    if (closing < s.viewStart) return 1;
    // The closing record read just before: the chain has nowhere further to go.
    if (closing == s.recordPos) return -1;
    // In this layout the closing record is itself the first one to process; in the others it only
    // points to the record before it.
    if (!wide && !s.hdr.layoutSwitch) {
        s.nextRecordPos = closing;
        s.recordLength = L;
        return 0;
    }
    if (cdr_Bytes(r, closing, tail, &b) != 0 || closing + tail > s.viewEnd) return 1;
    const int64_t front = wide ? cdr_ReadI32(r, b) : cdr_ReadI16(r, b);
    s.nextRecordPos = closing - front;
    s.recordLength = front;
    s.recordPos = closing;
    return 0;
}

// Expects nextRecordPos and recordLength from cdr_FindLastRecord and follows the chain until a
// length of zero, a failed header or a position that breaks the rules. Records are thus handled
// from last to first.
void cdr_ReadViewRecords(CdrReader* r, int32_t progress) {
    CdrState& s = r->s;
    int64_t limit = s.viewEnd;
    int64_t previous = 100;
    while (s.recordLength != 0) {
        const int64_t pos = s.nextRecordPos;
        // The chain moves strictly towards the view's start and stays inside the view.
        if (pos < s.viewStart || s.recordLength < 0 || pos + s.recordLength > limit) break;
        // The next record must end at or before this point. As its length is not zero, the
        // position falls on every round and the loop must end even on a damaged chain.
        limit = pos;
        if (progress && r->recordLevel && s.viewLength > 0) {
            const int64_t p = (pos - s.viewStart) * 100 / s.viewLength;
            // The position falls from about 100 percent to 0. Moving from 60 to 55 gives five
            // hits, and the whole walk never gives more than the 100 steps of the level.
            const int64_t steps = previous - p;
            if (steps >= 1 && steps <= 100)
                for (int64_t k = 0; k < steps; ++k) SEL_UPDATE_Hit(r->recordLevel);
            previous = p;
        }
        s.styleMatched = 0;
        if (r->table->slot[kSlotRecordHeader].read(r) != 0) break;
        s.lengthSum += s.recordLength;
        // The group lasts while entities of type 8 follow each other. It is closed before the
        // first entity of another type is drawn, so its polygon is put ahead of that entity.
        if (s.groupOpen && s.groupKind == 15 && s.groupSawType8 && s.entity.type != 8) cdr_CloseIslandGroup(r);
        if (r->extentsPass) {
            cdr_MeasureEntity(r);
        } else {
            // Also read for entities flagged B5, though those are neither read further nor drawn.
            cdr_ReadAttributeBlock(r);
            if (!(s.entity.flagsB & kFlagB5)) {
                cdr_ReadEntity(r);
                cdr_DrawEntity(r);
                s.overrideFlag[3] = 0;
            }
            if (s.entity.type == 8 && s.groupOpen && s.groupKind == 15) s.groupSawType8 = 1;
        }
        // The header just read told the length of the record before it. Until here recordLength
        // had to describe the current one.
        s.recordLength = s.frontLength;
    }
    // cdr_DrawEntity keeps the primitives of types 1 and 28, so some may be left when the chain
    // ends.
    cdr_ClearPrimitives(r);
}

void cdr_CloseIslandGroup(CdrReader* r) {
    CdrState& s = r->s;
    // Only the polygon of collected boundaries; a group that collected none puts nothing.
    if (s.scratch && s.scratch->type == EEL_TYPE_POLYGON && r->boundaries > 0) {
        EEL_SetObjectFlags(s.scratch, EEL_SETF_VIS);
        if (!(s.entity.flagsB & kFlagB5)) cdr_PutElement(r, s.scratch, 1);
        cdr_Scratch(r, EEL_TYPE_LINE);
    }
    // The group state is reset even when nothing was put; 255 stands for no group, as in
    // cdr_ReadDrawing.
    r->boundaries = 0;
    s.groupOpen = 0;
    s.groupKind = 255;
    s.groupSawType8 = 0;
}

// Serves both passes: cdr_AutoScale calls it without progress to measure, cdr_ReadDrawing with
// progress to draw. An exception ends the pass with a message but is not passed on, so the caller
// goes on and still frees the reader.
void cdr_ReadViews(CdrReader* r, int32_t progress) {
    Progress guard{r};
    const int32_t last = int32_t(r->s.hdr.lastView);
    try {
        if (progress) {
            r->progressBox = SEL_UPDATE_Start(kMsgProgress, r->drawingName, 0, 1, 0);
            if (r->progressBox && r->progressBox != SEL_UPDATE_BUSY)
                r->viewLevel = SEL_UPDATE_StartLevel(r->progressBox, std::max(last, 1), 1);
        }
        // lastView is an index, not a count, so 0 still means one view.
        for (int32_t i = 0; i <= last; ++i) {
            if (progress && r->viewLevel) r->recordLevel = SEL_UPDATE_StartLevel(r->viewLevel, 100, 1);
            const int32_t located = cdr_LocateView(r, i);
            // A negative result ends the pass, since the later directory entries lie even further
            // out; a positive one only skips this view.
            if (located < 0) break;
            int32_t found = 1;
            if (located == 0 && cdr_ReadViewSetup(r) == 0) {
                found = cdr_FindLastRecord(r);
                if (found < 0) break;
                if (found == 0) cdr_ReadViewRecords(r, progress);
            }
            if (r->viewLevel) SEL_UPDATE_Hit(r->viewLevel);
            // Each view has its own record level, closed here. After a break the guard closes it
            // instead.
            if (r->recordLevel) SEL_UPDATE_End(r->recordLevel);
            r->recordLevel = nullptr;
        }
    } catch (const std::exception&) {
        MSG_DispError_Named(-1, 0, kMsgPassFault, 0, 0, "cdrparse", 411);
        guard.End();
        cdr_ClearPrimitives(r);
        EFL_TerminateErrorLog(r->drawingName);
    }
}

// Only types 32 to 40 have such a block; for the others this does nothing and returns 0.
int32_t cdr_ReadAttributeBlock(CdrReader* r) {
    const int32_t t = r->s.entity.type;
    CdrSlot* slot = nullptr;
    if (t >= 32 && t <= 39) slot = &r->table->slot[kSlotAttr32];
    else if (t == 40) slot = &r->table->slot[kSlotAttr40];
    return slot && slot->read ? slot->read(r) : 0;
}

// Hands the header to the primitive list and calls the read handler for the type. An unknown type
// is logged and returns 0: the chain knows the record's length, so the walk goes on.
int32_t cdr_ReadEntity(CdrReader* r) {
    const CdrEntityHeader& e = r->s.entity;
    r->list.entity = e;
    r->list.read = 0;
    const int32_t index = cdr_EntitySlot(e.type);
    if (index < 0) {
        char text[64];
        snprintf(text, sizeof text, "Entities of type %d (0x%X)", e.type, e.type);
        cdr_LogError(kCdrCodeUnknownType, text);
        return 0;
    }
    if (e.type == 31) return 0;
    if (e.type == 28 && !g_figureIndexBuilt) {
        // Raised before the build, so that an entity of type 28 met during it cannot start a
        // second one.
        g_figureIndexBuilt = true;
        cdr_BuildFigureIndex(r);
    }
    CdrSlot& slot = r->table->slot[kSlotEntityRead + index];
    return slot.read ? slot.read(r) : 0;
}

// Unlike an unknown entity, an unknown primitive is a failure: its header carries no length, so
// there is no way to step over its data.
int32_t cdr_ReadPrimitive(CdrReader* r) {
    const int32_t type = r->s.prim.type;
    const int32_t index = cdr_PrimitiveSlot(type);
    if (index < 0) {
        char text[64];
        snprintf(text, sizeof text, "Primitives of type %d (0x%X)", type, type);
        cdr_LogError(kCdrCodeUnknownType, text);
        return -1;
    }
    CdrSlot& slot = r->table->slot[kSlotPrimRead + index];
    return slot.read ? slot.read(r) : -1;
}

int32_t cdr_DrawEntity(CdrReader* r) {
    const int32_t type = r->s.entity.type;
    const int32_t index = cdr_EntitySlot(type);
    int32_t rc = 0;
    if (index >= 0) {
        int32_t slot = kSlotEntityDraw + index;
        // Entities with a line width go to a separate bank of five slots. Type 8 holds the last of
        // them, after 11, so the order is not numeric. Other types keep their ordinary slot.
        if (cdr_HasLineWidth(r->list.head, type)) {
            switch (type) {
            case 2: slot = kSlotLineWidth; break;
            case 3: slot = kSlotLineWidth + 1; break;
            case 7: slot = kSlotLineWidth + 2; break;
            case 11: slot = kSlotLineWidth + 3; break;
            case 8: slot = kSlotLineWidth + 4; break;
            default: break;
            }
        }
        if (r->table->slot[slot].read) rc = r->table->slot[slot].read(r);
        // The primitives of these two types stay in the list after drawing; all other types,
        // unknown ones included, have them cleared below.
        if (type == 1 || type == 28) return rc;
    }
    cdr_ClearPrimitives(r);
    if (type == 103 && r->s.groupOpen && r->s.groupKind == 15) {
        r->s.groupOpen = 0;
        r->s.groupKind = 255;
    }
    return rc;
}

// A set flag bit 0 suppresses the primitive, except for type 103. Types outside 1 to 104 are
// passed over with 0, while a type in range without a handler gives -1.
int32_t cdr_DrawPrimitive(CdrReader* r, CdrPrimitive* p) {
    if ((p->h.flags & 1) && p->h.type != 103) return 0;
    if (p->h.type == 0 || p->h.type > 104) return 0;
    const int32_t index = cdr_PrimitiveSlot(p->h.type);
    CdrSlot* slot = index >= 0 ? &r->table->slot[kSlotPrimDraw + index] : nullptr;
    return slot && slot->prim ? slot->prim(r, p) : -1;
}

// The counterpart of reading and drawing in the extents pass: widens the box and puts no element.
int32_t cdr_MeasureEntity(CdrReader* r) {
    CdrState& s = r->s;
    const int32_t type = s.entity.type;
    // The same test as in the drawing pass, so entities that will not be drawn do not affect the
    // scale.
    if (s.entity.flagsB & kFlagB5) return 0;
    if (type == 1 || type == 15 || type == 24 || type == 31 || type == 103 || (type == 50 && s.hdr.version == 8))
        return 0;
    r->list.entity = s.entity;
    r->list.read = 0;
    if (type == 2 || type == 3) {
        // The primitives come placed by their read handlers: their box is in drawing space.
        cdr_ReadPrimitives(r);
        const uint16_t want2[] = {2, 0}, want3[] = {3, 4, 0};
        // The lists of accepted primitive types end with 0.
        CdrPrimitive* p = cdr_FindPrimitive(r->list.head, type == 2 ? want2 : want3);
        if (p) {
            const bool d = p->h.precision != 0;
            double x1, y1, x2, y2;
            if (type == 2) {
                x1 = d ? p->pd[0][0] : p->pf[0][0], y1 = d ? p->pd[0][1] : p->pf[0][1];
                x2 = d ? p->pd[1][0] : p->pf[1][0], y2 = d ? p->pd[1][1] : p->pf[1][1];
            } else {
                const double cx = d ? p->pd[0][0] : p->pf[0][0], cy = d ? p->pd[0][1] : p->pf[0][1];
                // The radius may be negative, and the box needs its size only: centre (10,5) with
                // radius -2 gives 8 to 12 in x and 3 to 7 in y.
                const double rad = std::fabs(d ? p->rd[0] : p->rf[0]);
                x1 = cx - rad, x2 = cx + rad, y1 = cy - rad, y2 = cy + rad;
            }
            WidenBox(r, float(x1), float(y1), float(x2), float(y2));
        }
        cdr_ClearPrimitives(r);
        return 0;
    }
    const double k = ViewScale(r);
    const float* b = s.entity.box;
    // The record's box is in view units with y reversed. Scale 2 turns 1, 3, 4, 1 into (2,-6) and
    // (8,-2), which WidenBox then sorts.
    WidenBox(r, float(b[0] * k), float(-b[1] * k), float(b[2] * k), float(-b[3] * k));
    return 0;
}

// Owns the reader from CreateReader on; each return after that frees it first. The header must
// come before the handler table, which depends on its version, and the scale must be set before
// any automatic scaling, which starts from it. A pass stopped by an exception still returns 0.
int32_t cdr_ReadDrawing(OBJ_Object* file, EEL_EDTDESC* edit, OBJ_Object* layer, const MPL_Map* map) {
    auto* settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    CdrReader* r = CreateReader(file, edit);
    if (!r) return -1;
    EFL_InitializeErrorLog();
    r->xres = map ? MPL_GetXres(map) : 1200;
    r->yres = map ? MPL_GetYres(map) : 1200;
    r->root = edit ? edit->root : nullptr;
    r->layer = layer;
    r->map = map;
    if (cdr_ReadFileHeader(r) != 0) {
        FreeReader(r);
        return -1;
    }
    char base[FLR_NAME_SIZE + 2] = {};
    auto* source = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)) : nullptr;
    if (source) {
        FLR_GetBaseFilename(source, base);
        char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
        if (FLR_GetFullFilename(source, full) && full[0]) {
            snprintf(r->documentPath, sizeof r->documentPath, "%s", full);
            snprintf(r->reading[0], sizeof r->reading[0], "%s", full);
            r->readingCount = 1;
        }
    }
    char fileName[sizeof base];
    // Copied before the name is cut, because the closing of the error log wants the full name. The
    // cut is at the first dot: "part.v2.cdr" leaves "part".
    memcpy(fileName, base, sizeof base);
    if (char* dot = strchr(base, '.')) *dot = 0;
    snprintf(r->drawingName, sizeof r->drawingName, "%s", base);
    r->table = cdr_BuildHandlerTable(r->s.hdr.version);
    if (!r->table) {
        FreeReader(r);
        return -1;
    }
    // Runs once the table is complete and before anything is read through it, so a hook can
    // replace any handler.
    if (g_tableHook) g_tableHook(r, r->table);
    cdr_SetupLineStyles(edit, r);
    CdrState& s = r->s;
    s.groupOpen = 0;
    s.groupKind = 255;
    s.constructionFlag = s.constructionLevel = 0;
    s.symbolFlag = s.nestingFlag = s.referenceSwitch = s.companionSwitch = 0;
    r->extentsPass = 0;
    r->firstBox = 1;
    s.prevRecordPos = -1;
    if (cdr_SetScale(r, settings) != 0 || cdr_CreateLevelTable(r) != 0) {
        FreeReader(r);
        return -1;
    }
    int32_t scaled = 0;
    if (settings && settings->cadraInputAutoScale) {
        scaled = cdr_AutoScale(r, settings);
    } else {
        memset(r->box, 0, sizeof r->box);
        // With automatic scaling off, the view headers alone are scanned for the drawing's size. A
        // directory entry outside the file refuses the drawing here, whereas cdr_ReadViews would
        // only stop.
        for (int32_t i = 0; i <= int32_t(s.hdr.lastView); ++i) {
            const int32_t located = cdr_LocateView(r, i);
            if (located < 0) {
                FreeReader(r);
                return -1;
            }
            if (located > 0 || ViewHeader(r) != 0) continue;
            const double k = ViewScale(r);
            const float* b = s.entity.box;
            const float x1 = float(b[0] * k), y1 = float(-b[1] * k), x2 = float(b[2] * k), y2 = float(-b[3] * k);
            // The box starts as zeros, so the origin always counts as part of it. The first
            // readable view only lowers the flag.
            if (r->firstBox) {
                r->firstBox = 0;
                continue;
            }
            r->box[0] = std::min(r->box[0], x1), r->box[1] = std::max(r->box[1], y1);
            r->box[2] = std::max(r->box[2], x2), r->box[3] = std::min(r->box[3], y2);
        }
        const double u = s.hdr.unitFactor;
        // More than 430 after division by the unit factor, in width or height, turns automatic
        // scaling on for this drawing. With a factor of 25.4 the limit is 10922 units.
        if (std::fabs(r->box[2] - r->box[0]) / u > 430.0 || std::fabs(r->box[1] - r->box[3]) / u > 430.0) {
            AutoScaleOn on(settings);
            scaled = cdr_AutoScale(r, settings);
        }
    }
    // A result of -1 is tolerated: the drawing is then read at the scale from cdr_SetScale.
    if (scaled == -2) {
        FreeReader(r);
        return -1;
    }
    // The scan or the extents pass has moved this through the header reader, so it is reset for
    // the drawing pass.
    s.prevRecordPos = -1;
    cdr_ReadViews(r, 1);
    cdr_ReadCompanionOverlay(r);
    EFL_TerminateErrorLog(fileName);
    FreeReader(r);
    return 0;
}

int32_t cdr_FigureIndexBuilt() { return g_figureIndexBuilt ? 1 : 0; }

// Entry for the host. The settings in option are not used. No exception may leave a function with
// C linkage here, so all are turned into -1, as is any other failure.
extern "C" __attribute__((visibility("default"))) int32_t iCDR_ReadFile(OBJ_Object* layer, void* option,
                                                                        OBJ_Object* file) {
    (void)option;
    if (!layer || !file) return -1;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* edit = data ? EEL_GetEdtDesc(data) : nullptr;
    // Has to come before cdr_ReadDrawing, which takes its resolution from the map. Without a map
    // it assumes 1200 by 1200.
    if (map) MPL_SetElemMap(1200, 1200, 0, 0, map);
    try {
        return cdr_ReadDrawing(file, edit, layer, map) != 0 ? -1 : 0;
    } catch (...) {
        return -1;
    }
}

// The figure index outlives the single drawing and is released here. Lowering the flag lets a
// later read build it again, and makes a second call harmless.
extern "C" __attribute__((visibility("default"))) int32_t iCDR_CloseLib(void) {
    if (g_figureIndexBuilt) cdr_FreeFigureIndex();
    g_figureIndexBuilt = false;
    return 0;
}
