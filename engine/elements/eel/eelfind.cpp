// Finding elements by criteria, counting them, their kind masks and the log dumps.
#include "eelint.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr MSGID kMsgDump = 34051;

struct EelFindState {
    // Dumps name elements by a number given at first sight, stable for the run.
    std::unordered_map<const void*, uint32_t> ids;
    // Numbering starts at 1, so 0 never names an element in a dump.
    uint32_t nextId = 1;
} g_eelfind;

// Gives the first entry with the code; later duplicates are not seen. The array must end with an
// entry whose code is 0, as nothing else stops the loop.
const EEL_CRITERION* Entry(const EEL_CRITERION* c, uint32_t code) {
    for (; c->code; c++)
        if (c->code == code) return c;
    return nullptr;
}

// The rectangle criterion's box in display pixels and, where the map allows, a window of
// work units outside which no element's display frame can meet it (eel::BoxWindow).
struct Box {
    // Remembers which code 14 entry the box was built from, so that Passes can tell it from a
    // second one.
    const EEL_CRITERION* entry = nullptr;
    bool given = false;
    MPL_Rect display{};
    bool windowed = false;
    EEL_MER work{};
};

// Codes 11, 12, 13 and 14 carry x1, x2, y1 and y2. If one is missing, given stays false and the
// code 14 test then fails for every element.
Box BoxOf(const EEL_CRITERION* all, const EEL_CRITERION* y2, const MPL_Map* map) {
    Box b;
    b.entry = y2;
    const EEL_CRITERION *x1 = Entry(all, 11), *x2 = Entry(all, 12), *y1 = Entry(all, 13);
    if (!x1 || !x2 || !y1 || !y2) return b;
    b.given = true;
    b.display = {x1->value.number, x2->value.number, y1->value.number, y2->value.number};
    b.windowed = map && eel::BoxWindow(b.display, map, &b.work);
    return b;
}

// Criteria of the rectangle alone, each corner once: what the index answers.
bool BoxOnly(const EEL_CRITERION* c) {
    // One bit per code seen. The range test comes before the shift, and the final mask 0xF << 11,
    // or 0x7800, demands all four codes.
    uint32_t seen = 0;
    for (; c->code; c++) {
        if (c->code < 11 || c->code > 14 || (seen & (1u << c->code))) return false;
        seen |= 1u << c->code;
    }
    return seen == (0xFu << 11);
}

// The cheap comparison in work units comes first and only ever rejects; whatever survives it is
// decided by the exact intersection in display pixels.
bool MeetsBox(EEL_OBJECT* e, const Box& b, const MPL_Map* map) {
    EEL_MER m;
    if (!b.given || !map || eel::FrameMer(e, &m, map) != 0) return false;
    // An element's corners may come in either order, so they are sorted here, while the window is
    // already sorted. With a window of x 100 to 200, an element from 250 to 210 is rejected
    // because its smaller x, 210, is beyond 200; one that merely touches 200 goes on to the exact
    // test.
    if (b.windowed && (std::max(m.x1, m.x2) < b.work.x1 || std::min(m.x1, m.x2) > b.work.x2 ||
                       std::max(m.y1, m.y2) < b.work.y1 || std::min(m.y1, m.y2) > b.work.y2))
        return false;
    MPL_Rect frame;
    return eel::MerToFrame(m, &frame, map) == 0 && MPL_RectsIntersect(&frame, &b.display) != 0;
}

// The view's map is looked up once for the whole walk, with the criteria's fixed parts.
struct Search {
    const EEL_CRITERION* criteria;
    const MPL_Map* map;
    const EEL_CRITERION* pointX;
    bool stopAtFirst;
    Box box;
    EEL_OBJECT** found;
    int32_t count;
    // Counts the elements that satisfied a code 16 entry so far; it carries over from one element
    // to the next.
    int32_t occurrences;
};

// Null for every other class, which makes the text criteria fail on such elements.
const char* TextOf(const EEL_OBJECT* e) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_TEXT: return e->u.text.text;
    case EEL_CLASS_ANNOTATION: return e->u.annotation.text;
    default: return nullptr;
    }
}

// A hotspot's data block as a string only when it holds a terminator.
bool HotspotEquals(const EEL_OBJECT* e, const char* s) {
    const auto* d = static_cast<const char*>(e->u.hotspot.data);
    if (!d || !s) return false;
    size_t n = e->u.hotspot.dataSize;
    // The search for the terminator is bounded by the block size, which keeps strcmp inside the
    // block: two bytes "ab" without a terminator match nothing, while three bytes with one match
    // "ab".
    const void* end = memchr(d, 0, n);
    return end && strcmp(d, s) == 0;
}

// All entries must hold, and they are tested in array order up to the first failure. The order
// matters for codes 16 and 17, because an element turned down by an earlier entry is never counted
// as an occurrence.
bool Passes(Search* s, EEL_OBJECT* e) {
    const MPL_Map* map = s->map;
    const EEL_CRITERION* all = s->criteria;
    for (const EEL_CRITERION* c = all; c->code; c++) {
        bool ok = false;
        switch (c->code) {
        // The value 254 accepts every type.
        case 1: ok = e->type == uint32_t(c->value.number) || c->value.number == 254; break;
        case 2:
            ok = EGF_GetObjectClass(e) == EEL_CLASS_GROUP && e->u.group.name && c->value.text &&
                 strcmp(e->u.group.name, c->value.text) == 0;
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 11:
        case 12:
        case 13: ok = true; break;
        case 7: {
            const EEL_CRITERION* x = s->pointX;
            // The point's x comes from the code 6 entry and its y from this one; without a code 6
            // entry nothing matches.
            EEL_POINT p{x ? x->value.number : 0, c->value.number};
            ok = x && EEL_PtOnObject(e, &p, map);
            break;
        }
        case 8: ok = e->type == 10 || e->type == 11 || e->type == 96; break;
        case 9: {
            int32_t cls = EGF_GetObjectClass(e);
            if (cls == EEL_CLASS_HOTSPOT) ok = HotspotEquals(e, c->value.text);
            else {
                const char* t = TextOf(e);
                ok = t && c->value.text && strcmp(t, c->value.text) == 0;
            }
            break;
        }
        case 10:
            ok = e->type == 1 && EEL_GROUP_HOT(e->u.group.groupFlags) != 0;
            break;
        case 14:
            // A second rectangle entry is rare enough to be taken without a window.
            ok = MeetsBox(e, c == s->box.entry ? s->box : BoxOf(all, c, nullptr), map);
            break;
        case 15: {
            // The low half comes from the number, the high half from second. Going through
            // uint32_t prevents sign extension, which would turn a number with its top bit set
            // into a mask with all upper bits set. Type 28, whose bit is 0x100000000, is asked for
            // with number 0 and second 1.
            uint64_t mask = uint64_t(uint32_t(c->value.number)) | (uint64_t(uint32_t(c->second)) << 32);
            ok = (EEL_GetObjectKindBit(e) & mask) != 0;
            break;
        }
        case 16: {
            const char* t = TextOf(e);
            ok = t && c->value.text && strstr(t, c->value.text);
            // Counts once per element, however often the text occurs in it.
            if (ok) s->occurrences++;
            break;
        }
        // Picks the n-th element that passed code 16, so it must follow that entry. With number 3
        // the first two fail at counts 1 and 2, the third passes and the fourth fails at 4; number
        // 0 lets all through.
        case 17: ok = c->value.number == 0 || s->occurrences == c->value.number; break;
        // An unknown code rejects the element, so a mistyped criterion finds nothing instead of
        // everything.
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Collects hits in a block that grows ten slots at a time. It returns 0 in every case; an early
// end is requested through the context.
int32_t FindProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto* s = reinterpret_cast<Search*>(user);
    if (!e || !Passes(s, e)) return 0;
    // True at 0, 10, 20 and so on, which is exactly when the block is missing or full.
    if (s->count % 10 == 0) {
        size_t n = size_t(s->count) + 10;
        void* grown = s->found ? RMM_ReAllocName(s->found, n, sizeof(EEL_OBJECT*), VX_HERE)
                               : RMM_AllocName(n, sizeof(EEL_OBJECT*), VX_HERE);
        // The count has not moved, so the next hit tries to grow the block again.
        if (!grown) return 0;   // the element is dropped
        s->found = static_cast<EEL_OBJECT**>(grown);
    }
    s->found[s->count++] = e;
    // Set only after a hit has been stored, so a dropped element does not end the search.
    if (s->stopAtFirst && ctx) ctx->stop = 1;
    return 0;
}

struct Count {
    const EEL_MER* frame;
    const MPL_Map* map;
    int32_t n;
};

int32_t CountProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* c = reinterpret_cast<Count*>(user);
    if (!e) return 0;
    // A null frame counts every element that the filter lets through.
    if (c->frame && !EEL_ObjectInRect(e, c->frame, c->map)) return 0;
    c->n++;
    return 0;
}

int32_t CountLayer(OBJ_Object* object, uint32_t filter, const EEL_MER* frame) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(object));
    if (!d || !d->root) return 0;
    // The map is needed only for the frame test, so a plain count does not look it up.
    const MPL_Map* map =
        frame && object ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(object, nullptr, DOC_VIEW_MAP)) : nullptr;
    Count c{frame, map, 0};
    EEL_EnumerateObject(object, d->root, filter, CountProc, VXLPARAM(&c));
    return c.n;
}

struct Eval {
    uint32_t flags;
    uint64_t mask;
};

int32_t EvalProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* v = reinterpret_cast<Eval*>(user);
    if (!e) return 0;
    // Bit 2 of the flags leaves masked elements out of the result.
    if ((v->flags & 2) && EEL_FLAG_MSK(e->flags)) return 0;
    v->mask |= EEL_GetObjectKindBit(e);
    return 0;
}

// Merges the kind bits of all elements visited; 0 means no edit data, no elements or only types
// without a bit.
uint64_t EvalLayer(OBJ_Object* object, uint32_t filter, uint32_t flags) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(object));
    if (!d || !d->root) return 0;
    Eval v{flags, 0};
    EEL_EnumerateObject(object, d->root, filter, EvalProc, VXLPARAM(&v));
    return v.mask;
}

uint32_t DumpId(const void* e) {
    auto it = g_eelfind.ids.find(e);
    if (it != g_eelfind.ids.end()) return it->second;
    uint32_t id = g_eelfind.nextId++;
    g_eelfind.ids.emplace(e, id);
    return id;
}

int32_t DumpProc(void*, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    auto* line = static_cast<char*>(RMM_AllocName(1, 1000, VX_HERE));
    if (!line) return 0;
    // Room for 64 levels of three characters and the terminator; the loop below stops at 64, so
    // deeper elements share the last indent.
    char indent[3 * 64 + 1] = "";
    VXLPARAM depth = ctx ? ctx->depth : 0;
    for (VXLPARAM i = 0; i < depth && i < 64; i++) strcat(indent, " . ");
    uint32_t f = e->flags;
    const char* name = e->type == 26 ? "STEXT" : EGF_XlatOBJTYPEtoSTR(e->type);
    // snprintf returns the length it wanted, not what it wrote, so the group part is appended only
    // if n is below 1000 and may use just the 1000 - n bytes left.
    int n = snprintf(line, 1000, "\r\n   %s %08lx -%-10s(%2d)- VIS:%d SEL:%d DEL:%d SHA:%d MSK:%d",
                     indent, static_cast<unsigned long>(DumpId(e)), name ? name : "",
                     int(e->type), EEL_FLAG_VIS(f) != 0, EEL_FLAG_SEL(f) != 0,
                     EEL_FLAG_DEL(f) != 0, EEL_FLAG_SHA(f) != 0, EEL_FLAG_MSK(f) != 0);
    if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP && n > 0 && n < 1000) {
        uint32_t g = e->u.group.groupFlags;
        snprintf(line + n, size_t(1000 - n), " GRP[UNB:%d MOV:%d SCL:%d MSK:%d HOT:%d MSTR:%d]",
                 EEL_GROUP_UNB(g) != 0, EEL_GROUP_MOV(g) != 0, EEL_GROUP_SCL(g) != 0,
                 EEL_GROUP_MSK(g) != 0, EEL_GROUP_HOT(g) != 0, EEL_GROUP_MSTR(g) != 0);
    }
    MSG_LogMsgLine(kMsgDump, VXLPARAM(line), 0);
    RMM_Free(line);
    return 0;
}

// Silent unless the configured log level is at least 2, so the element walk costs nothing in
// normal use.
void Dump(OBJ_Object* object, uint32_t filter, const char* header, bool all) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(object));
    if (!d) return;
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || sys->logErrors < 2) return;
    MSG_LogMsg_Named(-1, kMsgDump, VXLPARAM(header), 0, VX_HERE);
    EEL_EnumerateObject(object, d->root, filter, DumpProc, 0);
    if (all && d->root3D)
        EEL_EnumerateObject(object, static_cast<EEL_OBJECT*>(d->root3D), filter, DumpProc, 0);
}

} // namespace

// Each display axis follows one work axis through a monotone scale, floor, turn and clamp,
// so the box grown by 3 pixels, taken back to work units, serves when its own image reaches
// those 3 pixels on every side: a rectangle outside it lands at least a pixel clear of the
// box even after its frame grows by 2.
bool eel::BoxWindow(const MPL_Rect& d, const MPL_Map* map, EEL_MER* work) {
    // Widened to 64 bits so that growing by 3 cannot overflow near the ends of the int32_t range;
    // such a box gets no window.
    const int64_t lx = std::min(d.x1, d.x2), hx = std::max(d.x1, d.x2);
    const int64_t ly = std::min(d.y1, d.y2), hy = std::max(d.y1, d.y2);
    if (!map || lx - 3 < INT32_MIN || hx + 3 > INT32_MAX || ly - 3 < INT32_MIN || hy + 3 > INT32_MAX) return false;
    const MPL_Rect around{int32_t(lx - 3), int32_t(hx + 3), int32_t(ly - 3), int32_t(hy + 3)};
    MPL_Rect w{}, back{};
    MPL_DISPtoXWORK(&around, &w, map);
    MPL_XWORKtoDISP(&w, &back, map);
    // A box of x 10 to 50 grows to 7 to 53; if the way back gives 8 to 53, a pixel was lost to
    // rounding or clamping and the window is refused. The caller then relies on the exact test
    // alone, and work stays unwritten.
    if (!(back.x1 <= around.x1 && back.x2 >= around.x2 && back.y1 <= around.y1 && back.y2 >= around.y2))
        return false;
    *work = {std::min(w.x1, w.x2), std::max(w.x1, w.x2), std::min(w.y1, w.y2), std::max(w.y1, w.y2)};
    return true;
}

// Returns a null-terminated array from the RMM allocator, which passes to the caller. Null stands
// alike for no criteria, no hit and no memory for the result.
EEL_OBJECT** EEL_FindObjectByCriteria(OBJ_Object* object, const EEL_CRITERION* criteria,
                                      EEL_OBJECT* list, uint32_t filter) {
    if (!criteria) return nullptr;
    const MPL_Map* map = object ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(object, nullptr, DOC_VIEW_MAP)) : nullptr;
    Search s{criteria, map, Entry(criteria, 6), Entry(criteria, 5) != nullptr, BoxOf(criteria, Entry(criteria, 14), map), nullptr, 0, 0};
    // The index is used only for a search of the whole layer by rectangle alone, with both
    // selected and unselected elements wanted. If it cannot answer, the ordinary walk below does
    // the work.
    if (BoxOnly(criteria) && !list && s.box.windowed &&
        (filter & (EEL_F_SELECTED | EEL_F_UNSELECTED)) == (EEL_F_SELECTED | EEL_F_UNSELECTED)) {
        std::vector<EEL_OBJECT*> hits;
        if (eel::IndexedBoxFind(object, filter, map, s.box.display, s.box.work, &hits)) {
            if (hits.empty()) return nullptr;
            auto* block = static_cast<EEL_OBJECT**>(RMM_AllocName(hits.size() + 1, sizeof(EEL_OBJECT*), VX_HERE));
            if (!block) return nullptr;
            std::copy(hits.begin(), hits.end(), block);
            block[hits.size()] = nullptr;
            return block;
        }
    }
    if (Entry(criteria, 4)) EEL_EnumerateObject(object, list, filter, FindProc, VXLPARAM(&s));
    else EEL_EnumerateFromReference(object, list, filter, FindProc, VXLPARAM(&s));
    if (!s.count) return nullptr;
    // At a multiple of ten the block is full and needs one more slot for the terminator: 20 hits
    // fill 20 slots, while 13 hits leave slot 13 free.
    if (s.count % 10 == 0) {
        void* grown = RMM_ReAllocName(s.found, size_t(s.count) + 1, sizeof(EEL_OBJECT*), VX_HERE);
        if (!grown) {
            // Nothing half-made reaches the caller, and nothing leaks.
            RMM_Free(s.found);
            return nullptr;
        }
        s.found = static_cast<EEL_OBJECT**>(grown);
    }
    s.found[s.count] = nullptr;
    return s.found;
}

int32_t EEL_CountAllObjects(OBJ_Object* l) { return CountLayer(l, 0x713F, nullptr); }
int32_t EEL_CountObjects(OBJ_Object* l) { return CountLayer(l, 0x723D, nullptr); }
int32_t EEL_CountUnselectedObjects(OBJ_Object* l) { return CountLayer(l, 0x7238, nullptr); }
int32_t EEL_CountSelectedObjects(OBJ_Object* l) { return CountLayer(l, 0x7234, nullptr); }
// A null frame gives 0 here, because CountLayer would take it as no frame and count everything.
int32_t EEL_CountUnselectedObjectsByFrame(OBJ_Object* l, const EEL_MER* frame) {
    return frame ? CountLayer(l, 0x7238, frame) : 0;
}
int32_t EEL_CountSelectedObjectsByFrame(OBJ_Object* l, const EEL_MER* frame) {
    return frame ? CountLayer(l, 0x7234, frame) : 0;
}

int32_t EEL_CountChildren(EEL_OBJECT* group) {
    if (!group) return 0;
    Count c{nullptr, nullptr, 0};
    EEL_EnumerateObject(nullptr, group, 0x723D, CountProc, VXLPARAM(&c));
    return c.n;
}

// Stops at the first element found, so it is cheaper than comparing a count with 0.
int32_t EEL_ObjectsPresent(OBJ_Object* l) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(l));
    EEL_OBJECT* cursor = nullptr;
    return d && d->root && EEL_GetNextObject(d->root, &cursor, 0x723C) ? 1 : 0;
}

int32_t EEL_ObjectsSelected(OBJ_Object* l) {
    EEL_EDTDESC* d = eel::LayerData(eel::LayerOf(l));
    EEL_OBJECT* cursor = nullptr;
    return d && d->root && EEL_GetNextObject(d->root, &cursor, 0x7234) ? 1 : 0;
}

uint64_t EEL_EvaluateObject(EEL_OBJECT* e, uint32_t flags) {
    if (!e) return 0;
    Eval v{flags, 0};
    EEL_EnumerateObject(nullptr, e, 0x713C, EvalProc, VXLPARAM(&v));
    return v.mask;
}

// Accepts only a layer object itself, and gives 0 for a layer of kind 1; the selected counterpart
// makes neither check.
uint64_t EEL_EvaluateUnselectedObjects(OBJ_Object* l, uint32_t flags) {
    if (!l || OBJ_GetTypeTrace(l, VX_HERE) != OBJ_TYPE_LAYER) return 0;
    if (!eel::LayerData(l) || ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == 1) return 0;
    return EvalLayer(l, 0x7138, flags);
}

uint64_t EEL_EvaluateSelectedObjects(OBJ_Object* l, uint32_t flags) {
    return EvalLayer(l, 0x7134, flags);
}

void EEL_DumpUnselectedObjects(OBJ_Object* l) {
    Dump(l, 0x7138, "Object list dump of unselected objects on active edit layer follows:", false);
}
void EEL_DumpSelectedObjects(OBJ_Object* l) {
    Dump(l, 0x7134, "Object list dump of selected objects on active edit layer follows:", false);
}
void EEL_DumpAllObjects(OBJ_Object* l) {
    Dump(l, 0x793F, "Object list dump of ALL objects on active edit layer follows:", true);
}

// Several types share a bit, so a bit cannot be turned back into one type. Types without a bit
// give 0, match no code 15 mask and add nothing to an evaluation. The result must stay 64 bits
// wide, since type 28 and others lie above bit 31.
uint64_t EEL_GetObjectKindBit(const EEL_OBJECT* e) {
    if (!e) return 0;
    uint32_t t = e->type;
    switch (t) {
    case 5: return 0x1;
    case 4: return 0x2;
    case 7: return 0x4;
    case 8: return 0x8;
    case 17: return 0x10;
    case 18: return 0x20;
    case 19: return 0x40;
    case 14: case 74: case 82: case 98: return 0x80;
    case 6: case 75: case 83: case 99: return 0x100;
    case 3: case 73: case 81: case 97: return 0x200;
    case 9: case 76: case 84: case 100: return 0x400;
    case 12: case 15: return 0x2000;
    case 10: return 0x4000;
    // The only type whose bit depends on an icon setting.
    case 11: return e->u.annotation.customIcon ? 0x10000 : 0x8000;
    case 13: return 0x20000;
    case 1: {
        uint32_t g = e->u.group.groupFlags;
        // Tested before the other group flag, so a group with both counts as hot and shares its
        // bit with type 96.
        if (EEL_GROUP_HOT(g)) return 0x400000;
        return EEL_GROUP_UNB(g) ? 0x40000 : 0x80000;
    }
    case 2: case 102: return 0x80000;
    case 96: return 0x400000;
    case 24: case 101: return 0x200000;
    case 25: return 0x1000000;
    case 26: return 0x2000000;
    case 65: return 0x4000000;
    case 68: return 0x8000000;
    case 66: case 67: return 0x10000000;
    case 89: return 0x20000000;
    case 92: return 0x40000000;
    case 90: case 91: return 0x80000000;
    case 28: return 0x100000000;
    case 31: return 0x200000000;
    case 33: return 0x400000000;
    case 32: return 0x800000000;
    case 35: return 0x1000000000;
    case 30: return 0x2000000000;
    case 29: return 0x4000000000;
    case 27: return 0x8000000000;
    case 36: return 0x10000000000;
    default: return 0;
    }
}
