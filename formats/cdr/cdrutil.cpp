// The reader's utilities: numbers in the file's order, the primitive list, line styles,
// levels, putting elements on the layer, colours, hatch patterns, the saved reader state, and
// the view transform that moves primitives into drawing space.
#include "cdr.h"

#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---- memory ----

namespace {
// Blocks now held, allocation attempts so far, and the attempt number that is to fail, 0 for none.
int64_t g_live = 0, g_count = 0, g_failAt = 0;
}

// Failed attempts count too, so the n-th attempt is the same one whether or not an earlier one
// succeeded. The live count rises only for a block really handed out and must be matched by
// cdr_Free.
void* cdr_Alloc(size_t count, size_t size, const char* file, int line) {
    ++g_count;
    if (g_failAt && g_count == g_failAt) return nullptr;
    void* p = RMM_CallocName(count, size, file, line);
    if (p) ++g_live;
    return p;
}
// Growing an existing block leaves the live count alone; only a null block makes this a new
// allocation. A forced failure returns before the old block is touched, so the caller still owns
// it.
void* cdr_ReAlloc(void* block, size_t count, size_t size, const char* file, int line) {
    ++g_count;
    if (g_failAt && g_count == g_failAt) return nullptr;
    void* p = RMM_ReAllocName(block, count, size, file, line);
    if (p && !block) ++g_live;
    return p;
}
void cdr_Free(void* block) {
    if (!block) return;
    --g_live;
    RMM_Free(block);
}
int64_t cdr_LiveBlocks() { return g_live; }
int64_t cdr_Allocations() { return g_count; }
// n counts from now: after 10 attempts, n = 3 makes the 13th fail. Later attempts succeed again,
// and 0 switches the forced failure off.
void cdr_FailAllocationAt(int64_t n) {
    g_failAt = n ? g_count + n : 0;
}

// ---- numbers ----

uint16_t cdr_ReadI16(const CdrReader* r, const void* b) {
    // The header's motorola flag selects the byte order for the number readers here, so it must be
    // set before the first number is read through them.
    return uint16_t(r->s.hdr.motorola ? FLR_FromM16(b) : FLR_FromI16(b));
}
uint32_t cdr_ReadI32(const CdrReader* r, const void* b) { return r->s.hdr.motorola ? FLR_FromM32(b) : FLR_FromI32(b); }
void cdr_ReadReal32(const CdrReader* r, const void* b, float* out) {
    if (r->s.hdr.motorola) FLR_FromMFIEEE(b, out);
    else FLR_FromFIEEE(b, out);
}
void cdr_ReadReal64(const CdrReader* r, const void* b, double* out) {
    if (r->s.hdr.motorola) FLR_FromMDIEEE(b, out);
    else FLR_FromDIEEE(b, out);
}
// The two bytes are the high half of a 32-bit real whose low half is zero. Where they go depends
// on the byte order: 3F 80 in Motorola order and 80 3F in Intel order both give 1.0.
float cdr_ReadShortReal(const CdrReader* r, const void* b) {
    const uint8_t* p = static_cast<const uint8_t*>(b);
    uint8_t four[4] = {0, 0, p[0], p[1]};
    if (r->s.hdr.motorola) four[0] = p[0], four[1] = p[1], four[2] = 0, four[3] = 0;
    float v = 0;
    cdr_ReadReal32(r, four, &v);
    return v;
}
namespace {
void (*g_logHook)(int32_t, const char*) = nullptr;
}
// The hook sees a message before the library's log does; null removes it.
void cdr_SetLogHook(void (*hook)(int32_t, const char*)) { g_logHook = hook; }
void cdr_LogError(int32_t code, const char* text) {
    if (g_logHook) g_logHook(code, text);
    EFL_LogError(uint32_t(code), text);
}

// ---- primitive list ----

CdrPrimitive* cdr_NewPrimitive(const CdrPrimHeader* h, int32_t copy) {
    auto* p = static_cast<CdrPrimitive*>(cdr_Alloc(1, sizeof(CdrPrimitive), "cdrutil", __LINE__));
    if (p && copy && h) p->h = *h;
    return p;
}

// Adds at the tail, found by walking the list, so primitives keep their file order. Returns null
// with the list unchanged if memory runs out.
CdrPrimitive* cdr_AppendPrimitive(CdrReader* r, const CdrPrimHeader* h, int32_t copy) {
    CdrPrimitive* p = cdr_NewPrimitive(h, copy);
    if (!p) return nullptr;
    // The entity's flags are kept with the primitive because cdr_PlacePrimitive later decides by
    // them whether the view applies.
    p->entityFlagsA = r->list.entity.flagsA;
    if (CdrPrimitive* last = cdr_LastPrimitive(r->list.head)) last->next = p;
    else r->list.head = p;
    return p;
}

CdrPrimitive* cdr_ClonePrimitive(const CdrPrimitive* src) {
    auto* p = static_cast<CdrPrimitive*>(cdr_Alloc(1, sizeof(CdrPrimitive), "cdrutil", __LINE__));
    if (!p) return nullptr;
    *p = *src;
    // The rest is a plain copy, so both primitives point to the same block. Only one of them may
    // pass it to cdr_FreePrimitiveData.
    p->next = nullptr;
    return p;
}

// types ends with 0 and is in order of preference: for 51, 52 and a list holding 52 before 51, the
// 51 is returned. A null types or an empty list gives null.
CdrPrimitive* cdr_FindPrimitive(CdrPrimitive* list, const uint16_t* types) {
    for (; types && *types; ++types)
        for (CdrPrimitive* p = list; p; p = p->next)
            if (p->h.type == *types) return p;
    return nullptr;
}

// The list's last primitive wins if it has one of the first two types. Otherwise later types
// replace the result of earlier ones: for types 50, 60 and a list 60, 50, 3, the 60 is returned
// although the 50 stands behind it.
CdrPrimitive* cdr_FindLastOfTypes(CdrPrimitive* list, const uint16_t* types) {
    CdrPrimitive* last = cdr_LastPrimitive(list);
    if (!last || !types || !types[0]) return nullptr;
    if (last->h.type == types[0] || (types[1] && last->h.type == types[1])) return last;
    CdrPrimitive* result = nullptr;
    for (; *types; ++types)
        for (CdrPrimitive* p = list; p; p = p->next)
            if (p->h.type == *types) result = p;
    return result;
}

CdrPrimitive* cdr_FindPropertyScale(CdrPrimitive* list) {
    for (CdrPrimitive* p = list; p; p = p->next)
        if (p->h.type == 103 && p->u[0] == 19) return p;
    return nullptr;
}

// Maps an entity type to the primitive types searched for. At most two are filled in, so the third
// entry stays the terminating 0 that cdr_FindPrimitive needs. Entity types not listed give 0.
int32_t cdr_HasLineWidth(CdrPrimitive* list, int32_t entityType) {
    uint16_t want[3] = {0, 0, 0};
    switch (entityType) {
    case 2: want[0] = 50; break;
    case 3: want[0] = 51, want[1] = 52; break;
    case 7: want[0] = 60; break;
    case 8: want[0] = 56; break;
    case 11: want[0] = 59; break;
    default: return 0;
    }
    return cdr_FindPrimitive(list, want) ? 1 : 0;
}

CdrPrimitive* cdr_LastPrimitive(CdrPrimitive* list) {
    if (!list) return nullptr;
    while (list->next) list = list->next;
    return list;
}

// Returns null for fewer than two primitives; cdr_ClearPrimitives takes that as the sign that the
// head is the last one.
CdrPrimitive* cdr_SecondLastPrimitive(CdrPrimitive* list) {
    if (!list || !list->next) return nullptr;
    while (list->next->next) list = list->next;
    return list;
}

void cdr_FreePrimitiveData(CdrPrimitive* p) {
    if (!p) return;
    // Whatever block a listed primitive holds is its own, whatever its type: the curve a
    // type-12 or type-38 entity refers to is read under the referred primitive's header,
    // which may name another type.
    cdr_Free(p->block);
    p->block = nullptr;
}

void cdr_ClearPrimitives(CdrReader* r) {
    // From the last to the first.
    while (r->list.head) {
        CdrPrimitive* second = cdr_SecondLastPrimitive(r->list.head);
        CdrPrimitive* last = second ? second->next : r->list.head;
        // The block goes first, since its pointer lies in the primitive freed next.
        cdr_FreePrimitiveData(last);
        cdr_Free(last);
        if (second) second->next = nullptr;
        else r->list.head = nullptr;
    }
    r->list.read = 0;
}

// ---- line styles ----

namespace {

// count says how many of the six segments are in use; 0 leaves a style without a pattern.
struct BuiltInStyle {
    MSGID message;
    int count;
    double segments[6];
};
// The order matters: codes 0 to 4 in cdr_LineStyle index styleIds, which is filled in this order.
const BuiltInStyle kStyles[5] = {
    {1077, 0, {}},
    {983, 2, {0.205, -0.1}},
    {2981, 4, {2.33, -0.2225, 0.205, -0.2225}},
    {1070, 6, {2.13, -0.2225, 0.205, -0.2225, 0.205, -0.2225}},
    {2983, 2, {0.06, -0.06}},
};
// The same message as the last table entry; cdr_LineStyle recognises construction lines by the
// name it yields.
constexpr MSGID kConstructionStyle = 2983;

// A style's name: its message text, at most 20 characters. Without the language files every
// text is the same missing-text marker, which would make all five styles one record and
// every solid line a construction line; such a style is named by its message number.
void StyleName(MSGID id, char name[21]) {
    char text[64] = {};
    MSG_LoadStringEx(0, id, text, sizeof text);
    if (!text[0] || strncmp(text, "[string not available]", 22) == 0) snprintf(text, sizeof text, "Cadra Style %u", unsigned(id));
    // Cut to 20 characters here for storing and for looking up alike; cutting in one place only
    // would make long names miss their record.
    snprintf(name, 21, "%s", text);
}

// The first record becomes the table itself and gets id 1 here; later ones are handed to the
// library's append. Returns null if no record could be created.
CFG_DashRecord* Append(EEL_EDTDESC* d, const char* name) {
    CFG_DashRecord* rec = EGF_CreateDashRecord();
    if (!rec) return nullptr;
    snprintf(rec->name, sizeof rec->name, "%s", name);
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    if (table) {
        EGF_AppendDashRecord(table, rec);
    } else {
        d->dashTable = rec;
        rec->id = 1;
    }
    return rec;
}

}  // namespace

// Adds or refreshes the five built-in styles and the header's 18 styles in the edit data, and
// notes their ids for cdr_LineStyle. Returns -6403 if a record can't be created and 0 otherwise,
// also without edit data.
int32_t cdr_SetupLineStyles(EEL_EDTDESC* d, CdrReader* r) {
    if (!d) return 0;
    for (int i = 0; i < 5; ++i) {
        const BuiltInStyle& st = kStyles[i];
        char name[21];
        StyleName(st.message, name);
        // Fetched anew in each pass, because Append creates the table when there was none.
        auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
        CFG_DashRecord* rec = EGF_GetDashRecordByName(table, name);
        if (rec) {
            // A record with the name is rewritten only if one with our message number is found.
            // Otherwise the existing style is left as it is and no id is noted for this entry.
            rec = EGF_GetDashRecordByStringID(table, int32_t(st.message));
            if (!rec) continue;
        } else {
            rec = Append(d, name);
            if (!rec) return -6403;
            rec->stringId = int32_t(st.message);
        }
        rec->unit = 2;
        rec->count = uint8_t(st.count);
        for (int k = 0; k < st.count; ++k) rec->lengths[k] = st.segments[k];
        r->styleIds[i] = rec->id;
    }
    const CdrFileHeader& h = r->s.hdr;
    for (int i = 0; i < 18; ++i) {
        auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
        CFG_DashRecord* rec = EGF_GetDashRecordByName(table, h.styleNames[i]);
        // Unlike the built-in styles, a style of the same name is taken over and gets the file's
        // lengths.
        if (!rec) rec = Append(d, h.styleNames[i]);
        if (!rec) return -6403;
        rec->unit = h.unitCode;
        rec->count = 8;
        for (int k = 0; k < 8; ++k) rec->lengths[k] = double(h.styles[i][k]);
        r->fileStyleIds[i] = rec->id;
    }
    return 0;
}

// Returns the dash record id for a line code, or 0. As a side effect it marks construction lines,
// which cdr_PutElement then sends to their own level, so it has to run before the element is put.
int32_t cdr_LineStyle(CdrReader* r, int32_t code) {
    const int32_t type = r->s.entity.type;
    if (type == 5 || (type >= 32 && type <= 39)) return 0;
    const int32_t c = code & 0xFF;
    int32_t id = 0;
    // The top bit selects the file's own styles: 0x83 is fileStyleIds[3], while 0x02 is
    // styleIds[2]. Numbers beyond either table give 0.
    if (c & 0x80) id = c - 128 < 18 ? r->fileStyleIds[c - 128] : 0;
    else id = c < 5 ? r->styleIds[c] : 0;
    char name[21];
    StyleName(kConstructionStyle, name);
    CFG_DashRecord* rec = r->edit ? EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(r->edit->dashTable), name) : nullptr;
    if (rec && rec->id == id) {
        r->s.constructionFlag = 1;
        r->s.styleMatched = 1;
        // The first construction line fixes the level at one past the present table.
        // cdr_EnsureLevel then finds it beyond the count and creates it with the construction
        // name.
        if (r->s.constructionLevel == 0) r->s.constructionLevel = r->edit ? int32_t(r->edit->cadLayerCount) : kCdrLevelSlots;
    }
    return id;
}

// Entries 2 and 3 together hold a double, written through memcpy because an int32_t array need not
// be aligned for one. Entry 1 isn't set.
int32_t* cdr_DefaultWidth(CdrReader*, int32_t record[4]) {
    record[0] = 1;
    const double zero = 0.0;
    memcpy(&record[2], &zero, sizeof zero);
    return record;
}

// ---- levels ----

namespace {

// Taken from the block's real size, which can be larger than cadLayerCount.
size_t Capacity(const EEL_EDTDESC* d) { return d->cadLayers ? RMM_Size(d->cadLayers) / sizeof(OBJ_Object*) : 0; }

// Makes room for at least this many slots and doesn't shrink the table. On failure the old table
// pointer stays in place.
int32_t Grow(EEL_EDTDESC* d, size_t slots) {
    const size_t had = Capacity(d);
    if (had >= slots) return 0;
    void* grown = d->cadLayers ? RMM_ReAllocName(d->cadLayers, slots, sizeof(OBJ_Object*), "cdrutil", __LINE__)
                               : cdr_Alloc(slots, sizeof(OBJ_Object*), "cdrutil", __LINE__);
    if (!grown) return -1;
    // Tests the old pointer, so it must come before the assignment below. It takes back the count
    // added by cdr_Alloc, as cdr_Free won't release this table.
    if (d->cadLayers == nullptr) --g_live;  // the table belongs to the edit data from here on
    d->cadLayers = static_cast<OBJ_Object**>(grown);
    // New slots must be null, since cdr_EnsureLevel takes a null slot for a level not created yet.
    memset(d->cadLayers + had, 0, (slots - had) * sizeof(OBJ_Object*));
    return 0;
}

// Returns null if the object can't be created, and the slot then stays empty. The name is cut to
// the size of the field.
OBJ_Object* NewLevel(const char* name, uint32_t shown) {
    OBJ_Object* o = OBJ_CreateObjectTrace(1, OBJ_CREATE_ID, int32_t(sizeof(EEL_CADLAYER)), nullptr, "cdrutil", __LINE__);
    if (!o) return nullptr;
    auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, "cdrutil", __LINE__));
    c->visible = shown;
    c->property50 = 0;
    c->property51 = 1;
    snprintf(c->name, sizeof c->name, "%s", name);
    c->layerColour = 0x8000000;
    c->colour = 0x8000000;
    return o;
}

}  // namespace

int32_t cdr_CreateLevelTable(CdrReader* r) {
    EEL_EDTDESC* d = r->edit;
    if (!d) return -1;
    // A layer read into before keeps its levels; the table only grows.
    if (Grow(d, kCdrLevelSlots) != 0) return -1;
    if (d->cadLayerCount < uint32_t(kCdrLevelSlots)) d->cadLayerCount = kCdrLevelSlots;
    return 0;
}

// Makes sure that level n exists. Beyond the table it grows the table and names the level after
// the recorded name or as construction; an empty slot inside the table gets its number as the
// name, so slot 5 is called "5". Existing levels are left unchanged.
int32_t cdr_EnsureLevel(CdrReader* r, int32_t n) {
    EEL_EDTDESC* d = r->edit;
    if (!d || n < 0) return -1;
    const CdrState& s = r->s;
    // Reference levels start out invisible while the overlay is off.
    const uint32_t hidden = s.referenceSwitch && s.overlayOn == 0;
    if (uint32_t(n) >= d->cadLayerCount) {
        if (Grow(d, size_t(n) + 1) != 0) return -1;
        d->cadLayerCount = uint32_t(n) + 1;
        char name[160];
        if (s.constructionFlag && r->drawFlag) snprintf(name, sizeof name, "%s--Construction", s.recordedName);
        else if (s.constructionFlag) snprintf(name, sizeof name, "Construction");
        else snprintf(name, sizeof name, "%s", s.recordedName);
        if (!d->cadLayers[n]) d->cadLayers[n] = NewLevel(name, s.constructionFlag || hidden ? 0 : 1);
    } else if (!d->cadLayers[n]) {
        char name[16];
        snprintf(name, sizeof name, "%d", n);
        d->cadLayers[n] = NewLevel(name, hidden ? 0 : 1);
        // Runs after the level is in its slot, so the colour function can find it there.
        if (CdrLayerColourFn f = r->table ? r->table->slot[kSlotLayerColour].layerColour : nullptr) f(r, n);
    }
    return 0;
}

// Puts the given element, or the scratch object when use is 0 or the element is null, and assigns
// its level. The level work is done even if nothing could be put, and the result is then null. The
// caller keeps ownership of the element it passed.
EEL_OBJECT* cdr_PutElement(CdrReader* r, EEL_OBJECT* element, int32_t use) {
    CdrState& s = r->s;
    EEL_OBJECT* source = element && use ? element : s.scratch;
    EEL_OBJECT* copy = source && r->root ? EEL_PutObject(r->root, source, r->map) : nullptr;
    r->lastElement = copy;
    // A layer of 255 or more left from before falls back to 0 before a level is chosen.
    if (s.currentLayer >= 255) s.currentLayer = 0;
    int32_t level = s.currentLayer;
    bool chosen = true;
    // Construction comes before reference, and reference before companion. With none of them the
    // element stays on the current layer, which is then not rewritten.
    if (s.constructionFlag || s.styleMatched) level = s.constructionLevel;
    else if (s.referenceSwitch) level = s.referenceLevel;
    else if (s.companionSwitch) level = s.companionLevel;
    else chosen = false;
    cdr_EnsureLevel(r, level);
    if (copy) copy->attribute = uint16_t(level);
    if (chosen) s.currentLayer = uint16_t(level);
    // Lasts for one element; styleMatched is left set.
    s.constructionFlag = 0;
    if (s.currentLayer < kCdrLevelSlots && r->edit && s.currentLayer < r->edit->cadLayerCount) {
        const int32_t L = s.currentLayer;
        int32_t v = 0;
        if (s.hdr.version == 8) v = L < 255 ? s.hdr.layerColour8[L] : 0;
        else if (s.hdr.version == 10) v = L < 255 ? s.hdr.layerColour10[L] : 0;
        else v = s.hdr.layerColour11[L];
        // The sign of a layer's colour number carries its visibility, and the magnitude is the
        // colour. With -3 the level is hidden, while cdr_LayerColour8 still uses pen index 2.
        if (v < 0 && r->edit->cadLayers && r->edit->cadLayers[L]) {
            auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(r->edit->cadLayers[L], "cdrutil", __LINE__));
            if (c) c->visible = 0;
        }
    }
    return copy;
}

// ---- colours ----

int32_t cdr_PercentToByte(int32_t p) { return p * 255 / 100; }

namespace {

// The first component goes into the highest of the three bytes: 100, 50, 0 becomes 0xFF7F00.
uint32_t Pack(const uint16_t rgb[3]) {
    return uint32_t(cdr_PercentToByte(rgb[0]) & 0xFF) << 16 | uint32_t(cdr_PercentToByte(rgb[1]) & 0xFF) << 8 |
           uint32_t(cdr_PercentToByte(rgb[2]) & 0xFF);
}

// Enters the colour into the view's palette if there is one, and returns it unchanged so that
// callers can pass it straight on.
uint32_t Added(CdrReader* r, uint32_t colour) {
    auto* map = r->layer ? reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, r->layer, DOC_VIEW_PALETTE)) : nullptr;
    if (map) SEL_CLOR_AddColour(map, SEL_CLOR_EGFtoSEL(colour));
    return colour;
}

// While reference data is read outside a drawing record, the overlay colour replaces the entity's
// own.
int32_t ColourIndex(const CdrReader* r) {
    if (r->s.referenceSwitch && r->drawFlag == 0) return r->s.overlayColour;
    return r->s.entity.attr[1];
}

}  // namespace

// A companion has a fixed colour, ahead of the other rules. Nested content is coloured by the
// outer file's version; otherwise the function table decides, and without an entry the colour is
// 0.
uint32_t cdr_CurrentColour(CdrReader* r) {
    if (r->s.companionSwitch) return 0xFF0000;
    if (r->s.nestingFlag) return r->s.outerVersion >= 10 ? cdr_EntityColour10(r) : cdr_EntityColour8(r);
    CdrColourFn f = r->table ? r->table->slot[kSlotEntityColour].colour : nullptr;
    return f ? f(r) : 0;
}

// Numbers 1 to 13 are pens, stored from index 0. 0 means that the colour comes from the layer, and
// numbers out of range give white.
uint32_t cdr_EntityColour8(CdrReader* r) {
    const int32_t c = ColourIndex(r);
    if (c > 13 || c < 0) return 0xFFFFFF;
    if (c == 0) return cdr_LayerColour8(r, r->s.currentLayer);
    return Added(r, Pack(r->s.hdr.pens[c - 1]));
}

// As cdr_EntityColour8, but with 200 palette entries.
uint32_t cdr_EntityColour10(CdrReader* r) {
    const int32_t c = ColourIndex(r);
    if (c > 200 || c < 0) return 0xFFFFFF;
    if (c == 0) {
        // cdr_LayerColour10 reads layers below 1023 only, so this layer has to be caught first.
        if (r->s.currentLayer == 1023) return cdr_SpecialLayerColour(r);
        return cdr_LayerColour10(r, r->drawFlag ? r->recordLayer : r->s.currentLayer);
    }
    return Added(r, Pack(r->s.hdr.palette[c - 1]));
}

uint32_t cdr_LayerColour8(CdrReader* r, int32_t layer) {
    const int32_t v = layer >= 0 && layer < 255 ? r->s.hdr.layerColour8[layer] : 0;
    // The sign marks a hidden layer and is dropped here. A stored 0 gives index -1, which ends in
    // white.
    const int32_t i = std::abs(v) - 1;
    if (i > 12 || i < 0) return 0xFFFFFF;
    return Added(r, Pack(r->s.hdr.pens[i]));
}

uint32_t cdr_LayerColour10(CdrReader* r, int32_t layer) {
    int32_t v = 0;
    // Version 11 has a longer layer table; other versions use the 255-entry one. A layer outside
    // the table counts as 0 and gives white.
    if (r->s.hdr.version == 11) v = layer >= 0 && layer < 1023 ? r->s.hdr.layerColour11[layer] : 0;
    else v = layer >= 0 && layer < 255 ? r->s.hdr.layerColour10[layer] : 0;
    const int32_t i = std::abs(v) - 1;
    if (i > 199 || i < 0) return 0xFFFFFF;
    return Added(r, Pack(r->s.hdr.palette[i]));
}

uint32_t cdr_SpecialLayerColour(CdrReader* r) {
    // In percent, as Pack expects: the result is 0xFFD8A5.
    const uint16_t rgb[3] = {100, 85, 65};
    return Added(r, Pack(rgb));
}

// ---- hatch patterns ----

int32_t cdr_HatchPattern(CdrReader* r, int32_t templateIndex) {
    // Without edit data there is no hatch table to add to, and the counter stays unchanged.
    if (!r->edit) return -1;
    HatchPattern p{};
    // Template 1 leans the other way; other values use 45 degrees.
    p.angle = templateIndex == 1 ? 135.0 : 45.0;
    p.spacing = 5.0;
    p.penWidth.unit = 3;
    p.offsetUnit = 3;
    p.colour = 0xFFFFFF;
    // The running number keeps the names of patterns added by this reader apart.
    snprintf(p.name, sizeof p.name, "Cadra Hatch %d", r->hatchCounter++);
    p.colour = cdr_CurrentColour(r);
    return EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&r->edit->hatchTable), &p);
}

// ---- reader state ----

void cdr_SaveReaderState(const CdrReader* r, CdrState* area) { *area = r->s; }
// Replaces the whole state, including the header, the view, the current layer and the scratch
// pointer. Fields directly in the reader, such as the primitive list, aren't part of it.
void cdr_RestoreReaderState(CdrReader* r, const CdrState* area) { r->s = *area; }

// ---- the view transform ----

void cdr_NegateY(double*, double* y) { *y = -*y; }
void cdr_NegateY(float*, float* y) { *y = -*y; }
void cdr_ScalePoint(double* x, double* y, double sx, double sy) { *x *= sx, *y *= sy; }
void cdr_ScalePoint(float* x, float* y, double sx, double sy) { *x = float(*x * sx), *y = float(*y * sy); }
void cdr_TranslatePoint(double* x, double* y, double dx, double dy) { *x += dx, *y += dy; }
void cdr_TranslatePoint(float* x, float* y, double dx, double dy) { *x = float(*x + dx), *y = float(*y + dy); }
// Turns by t radians about (cx, cy): (1, 0) about the origin by a quarter turn gives (0, 1). The
// offsets are taken first, because both results need both old coordinates.
void cdr_RotatePoint(double* x, double* y, double t, double cx, double cy) {
    const double dx = *x - cx, dy = *y - cy, c = std::cos(t), s = std::sin(t);
    *x = dx * c - dy * s + cx;
    *y = dx * s + dy * c + cy;
}
// Goes through the double version, so both precisions use the same arithmetic and round once at
// the end.
void cdr_RotatePoint(float* x, float* y, double t, double cx, double cy) {
    double a = *x, b = *y;
    cdr_RotatePoint(&a, &b, t, cx, cy);
    *x = float(a), *y = float(b);
}
// The factors act crosswise: a negative mirror[1] flips x and a negative mirror[0] flips y. With
// cy = 2, y = 5 becomes -1.
void cdr_MirrorPoint(double* x, double* y, const double mirror[2], double cx, double cy) {
    if (mirror[1] < 0) *x = 2 * cx - *x;
    if (mirror[0] < 0) *y = 2 * cy - *y;
}
void cdr_MirrorPoint(float* x, float* y, const double mirror[2], double cx, double cy) {
    double a = *x, b = *y;
    cdr_MirrorPoint(&a, &b, mirror, cx, cy);
    *x = float(a), *y = float(b);
}

namespace {

// The view's offset, its two rotations and its scale as doubles, whichever precision they were
// stored in.
struct Valid {
    double ox, oy, a, b, s;
};
Valid ValidForm(const CdrViewTransform& v) {
    if (v.isDouble) return {v.md[2], v.md[5], v.rotationA, v.rotationB, v.scaled};
    return {v.mf[2], v.mf[5], v.rotAf, v.rotBf, v.scalef};
}

// The order is fixed: scaling is about zero, the later steps are about the view's offset. The
// rotation is split so that the mirror acts between the two parts; without a mirror they add up to
// a. With scale 2, offset (10, 0) and no rotation, (1, 1) becomes (2, 2), then (12, 2), then (12,
// -2).
void Transform(const CdrViewTransform& v, double* x, double* y) {
    const Valid f = ValidForm(v);
    cdr_ScalePoint(x, y, f.s, f.s);
    cdr_TranslatePoint(x, y, f.ox, f.oy);
    cdr_RotatePoint(x, y, f.a - f.b, f.ox, f.oy);
    cdr_MirrorPoint(x, y, v.mirror, f.ox, f.oy);
    cdr_RotatePoint(x, y, f.b, f.ox, f.oy);
    cdr_NegateY(x, y);
}

}  // namespace

void cdr_TransformPoint(const CdrReader* r, uint16_t flagsA, double* x, double* y) {
    // Entities with this flag skip the view, but their y is still negated to match the drawing's
    // direction.
    if (flagsA & kFlagA4) return cdr_NegateY(x, y);
    Transform(r->s.view, x, y);
}

void cdr_TransformPoint(const CdrReader* r, uint16_t flagsA, float* x, float* y) {
    double a = *x, b = *y;
    cdr_TransformPoint(r, flagsA, &a, &b);
    *x = float(a), *y = float(b);
}

// Moves the primitive's points in place, so it must be called once per primitive; a second call
// would transform them again. Types not listed have no points moved here.
void cdr_PlacePrimitive(CdrReader* r, CdrPrimitive* p) {
    int points = 0;
    switch (p->h.type) {
    case 1: case 3: case 4: case 11: case 67: case 68: case 75: case 5: case 6: case 9: case 10: points = 1; break;
    case 2: case 66: points = 2; break;
    default: break;
    }
    for (int i = 0; i < points; ++i) {
        if (p->h.precision) cdr_TransformPoint(r, p->entityFlagsA, &p->pd[i][0], &p->pd[i][1]);
        else cdr_TransformPoint(r, p->entityFlagsA, &p->pf[i][0], &p->pf[i][1]);
    }
    // Radii, angles and text sizes follow the same flag as the points.
    if (!(p->entityFlagsA & kFlagA4)) cdr_TransformPrimitiveExtras(r, p);
}

namespace {

// Radii, angles and sizes of one precision form: reals rd/rf and text fields td/tf.
template <typename T>
void Extras(CdrReader* r, CdrPrimitive* p, T* rr, T* text, double s, double A, double m) {
    switch (p->h.type) {
    case 3: case 67: rr[0] = T(rr[0] * s); break;
    case 4: case 68:
        rr[0] = T(rr[0] * s);
        if (m >= 0) {
            rr[1] = T(rr[1] + A), rr[2] = T(rr[2] + A);
        } else {
            // Mirroring reverses the direction of an arc, so start and end swap as well as change
            // sign. With A = 0, an arc from 0.2 to 1.0 becomes -1.0 to -0.2. Both are read before
            // either is overwritten.
            const T a1 = rr[1], a2 = rr[2];
            rr[1] = T(A - a2), rr[2] = T(A - a1);
        }
        break;
    case 5: case 6: {
        const CdrViewTransform& v = r->s.view;
        const double place = v.isDouble ? v.placeScale : double(v.placeScalef);
        // Text keeps its size under the header setting, its own attribute bit or nesting, provided
        // that the placement scale is 1. Otherwise text[1], which cdr_DrawText reads as the
        // aspect, takes the view's scale.
        const bool keep = (r->s.hdr.settingsByte98 != 0 || (p->h.attr[0] & 1) || r->s.nestingFlag == 1) && place == 1.0;
        if (!keep) text[1] = T(text[1] * s);
        break;
    }
    case 11: case 75: {
        rr[0] = T(rr[0] * s);
        rr[3] = T(rr[3] * s);
        if (m < 0) {
            // Read first, since the two angles swap. With rot 0.5 and angles 0 and 1 the new
            // values are -2 and -1; rot itself stays.
            const T rot = rr[4], a1 = rr[1], a2 = rr[2];
            rr[1] = T(-(rot + a2) - rot);
            rr[2] = T(-(rot + a1) - rot);
        }
        break;
    }
    case 50: case 52: rr[0] = T(rr[0] * s); break;
    default: break;
    }
}

}  // namespace

void cdr_TransformPrimitiveExtras(CdrReader* r, CdrPrimitive* p) {
    const Valid f = ValidForm(r->s.view);
    const double m = r->s.view.mirror[0];
    // The precision flag of the primitive decides which arrays are changed, independently of the
    // form in which the view is stored.
    if (p->h.precision) Extras(r, p, p->rd, p->td, f.s, f.a, m);
    else Extras(r, p, p->rf, p->tf, f.s, f.a, m);
}

// Turns the nested view n into one that includes the scale and rotation of the outer view o, which
// isn't changed. The two may be stored in different precisions. It works in place, so a second
// call would apply the outer view twice.
void cdr_ComposeNestedTransform(CdrViewTransform* n, const CdrViewTransform* o) {
    const Valid outer = ValidForm(*o);
    if (n->isDouble) {
        // Points placed by the outer view had their y negated, so the nested offset's y is turned
        // back before it serves as an offset again.
        n->md[5] = -n->md[5];
        n->scaled = outer.s * n->scaled;
        n->rotationA = outer.a + n->rotationA;
        // Compares the rotation after the outer one was added. Flipping both signs moves the
        // mirror from one axis to the other, or clears a double mirror.
        if (n->rotationA != n->rotationB && n->mirror[0] < 0) n->mirror[0] = -n->mirror[0], n->mirror[1] = -n->mirror[1];
    } else {
        n->mf[5] = -n->mf[5];
        n->scalef = float(outer.s * n->scalef);
        n->rotAf = float(outer.a + n->rotAf);
        if (n->rotAf != n->rotBf && n->mirror[0] < 0) n->mirror[0] = -n->mirror[0], n->mirror[1] = -n->mirror[1];
    }
}
