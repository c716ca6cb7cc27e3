// Edit layers of the stroked classes (lines, crossouts, polylines with heads, arrows, arcs,
// infinite and complex lines, groups, a paste) built from fuzz bytes: point counts, dash
// records of up to 41 entries, zero-length segments, huge coordinates, the vector renderer's
// switches; drawn by the layer drawing into a 64 by 64 bitmap of 1 or 32 bits.
#include "fuzz_bytes.h"
#include "os/gdi.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/cfg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/style.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi = os::gdi;

namespace {

struct Reader : vxfuzz::Bytes {
    // Braced initialisers are evaluated left to right, so x takes the first four bytes and y the
    // next four.
    EEL_POINT Pt() { return EEL_POINT{I32(), I32()}; }
};

// One document with one note layer (so both passes run), its map and its style record.
struct World {
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edt = nullptr;
    MPL_Map* map = nullptr;
    DOC_StyleRecord* styles = nullptr;
    // Number of the line style Make appends, handed to infinite and complex elements; it stays 0
    // when the document has no list 5.
    int32_t complexStyle = 0;
};

// The world is built on the first call and kept for later inputs, so what a run changes in it has
// to be put back by the entry point. The flag is set before the work starts: a build that fails
// early leaves edt null, and later calls return null without trying again.
World* Make() {
    static World w;
    static bool made = false;
    if (made) return w.edt ? &w : nullptr;
    made = true;
    DOC_InstallObjectHooks();
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    OBJ_Object* page = DOC_CreateNewPage();
    if (!doc || !page || OBJ_InsertObjectTrace(doc, doc, page, VX_HERE) != 0) return nullptr;
    w.layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    if (!w.layer || OBJ_InsertObjectTrace(page, page, w.layer, VX_HERE) != 0) return nullptr;
    w.edt = EEL_GetEdtDesc(EEL_CreateEdtDesc(w.layer, 0, VX_HERE));
    w.map = MPL_AllocMap();
    if (!w.edt || !w.map) return nullptr;
    // EEL_DrwLayer is given the layer but no map, so the layer carries the map as its view
    // property.
    ISL_SetViewProperty(nullptr, w.layer, DOC_VIEW_MAP, VXLPARAM(w.map));
    w.styles = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(doc, DOC_PROP_STYLES));
    if (w.styles && w.styles->lists[5]) {
        EGF_LINESTYLE s{};
        s.line.width = {14, 0, 2};
        s.line.colour = 0xFFFFFF;
        s.line.lineStyle = 1;
        s.penNumber = 0xFFFF;
        w.complexStyle = STYLE_Append(w.styles->lists[5], int32_t(sizeof s), &s);
    }
    return &w;
}

// Widths run from 0 to 19.5 in half steps: a byte of 45 gives 45 % 40 = 5, so 2.5. The three flag
// fields sit in bits 0 to 1, 3 to 4 and 11 to 12 and cannot run into each other.
EEL_LineParms Line(Reader& r) {
    EEL_LineParms lp{};
    lp.width.unit = (r.U8() & 1) ? 14 : 0;
    lp.width.value = double(r.U8() % 40) * 0.5;
    lp.colour = uint32_t(r.I32()) & 0xFFFFFF;
    lp.lineStyle = r.U8() & 1;
    lp.lineFlags = (r.U8() % 3) | ((r.U8() % 4) << 3) | ((r.U8() % 3) << 11);
    return lp;
}

// The block goes to the element that gets the points. At least one entry is asked for, so null
// means a failed allocation and not an empty list; callers then set their count to 0.
EEL_POINT* Points(Reader& r, uint32_t n) {
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(n ? n : 1, sizeof(EEL_POINT), VX_HERE));
    if (!p) return nullptr;
    // Once the input is used up each byte reads as 0, so the remaining points become {0, 0} and
    // form zero-length segments.
    for (uint32_t i = 0; i < n; ++i)
        // Small steps keep repeats and zero-length segments likely.
        p[i] = (r.U8() & 1) ? r.Pt() : EEL_POINT{int32_t(r.U8()) * 4096, int32_t(r.U8()) * 4096};
    return p;
}

// Returns an element that is not yet in a list, or null when its allocation fails; the caller
// appends it. With no bytes left the selector reads 0 and a class 5 element at the origin comes
// out, which is why the calling loops test r.n first.
EEL_OBJECT* Element(Reader& r, const World& w, int depth) {
    EEL_OBJECT* e = nullptr;
    switch (r.U8() % 8) {
    case 0:
        e = EEL_AllocObject(5);
        if (!e) return nullptr;
        e->u.line.start = r.Pt();
        e->u.line.end = r.Pt();
        e->u.line.line = Line(r);
        e->u.line.penNumber = 0xFFFF;
        e->u.line.dashScale = double(int8_t(r.U8())) * 0.1;
        break;
    case 1:
        e = EEL_AllocObject(30);
        if (!e) return nullptr;
        for (auto* p : {&e->u.crossout.stroke1[0], &e->u.crossout.stroke1[1], &e->u.crossout.stroke2[0],
                        &e->u.crossout.stroke2[1]})
            *p = r.Pt();
        e->u.crossout.line = Line(r);
        e->u.crossout.penNumber = 0xFFFF;
        break;
    case 2: {
        e = EEL_AllocObject(8);
        if (!e) return nullptr;
        uint32_t n = r.U8() % 16;
        e->u.polyline.points = Points(r, n);
        e->u.polyline.pointCount = e->u.polyline.points ? n : 0;
        e->u.polyline.line = Line(r);
        e->u.polyline.penNumber = 0xFFFF;
        // The first byte fills bits 4 to 11 and the second adds to bits 8 to 11: 0x12 and 0x05
        // give 0x120 | 0x500 = 0x520. Bits 0 to 3 stay clear.
        e->u.polyline.polylineFlags = r.U8() << 4 | (r.U8() & 0xF) << 8;
        for (auto* p : {&e->u.polyline.endWings[0], &e->u.polyline.endWings[1], &e->u.polyline.startWings[0],
                        &e->u.polyline.startWings[1]})
            *p = r.Pt();
        break;
    }
    case 3: {
        e = EEL_AllocObject(7);
        if (!e) return nullptr;
        EEL_ARROW& a = e->u.arrow;
        a.tail = r.Pt();
        a.tip = r.Pt();
        for (auto* p : {&a.tipWings[0], &a.tipWings[1], &a.tailWings[0], &a.tailWings[1]}) *p = r.Pt();
        // An arrow holds width, colour and style as fields of its own, so they are copied one by
        // one. Line uses flag bits up to 12, which leaves 13 to 16 for the two values added here.
        EEL_LineParms lp = Line(r);
        a.width = lp.width;
        a.colour = lp.colour;
        a.lineStyle = lp.lineStyle;
        a.arrowFlags = lp.lineFlags | (r.U8() & 3) << 13 | (r.U8() & 3) << 15;
        a.headStyles = r.U8() & 0x3F;
        a.penNumber = 0xFFFF;
        break;
    }
    case 4:
        e = EEL_AllocObject(4);
        if (!e) return nullptr;
        e->u.arc.centre = r.Pt();
        e->u.arc.radius = r.Pt();
        e->u.arc.startAngle = r.I32();
        e->u.arc.endAngle = r.I32();
        e->u.arc.line = Line(r);
        e->u.arc.penNumber = 0xFFFF;
        break;
    case 5:
        e = EEL_AllocObject(EEL_TYPE_INFINITE);
        if (!e) return nullptr;
        e->u.infinite.pointA = r.Pt();
        e->u.infinite.pointB = r.Pt();
        e->u.infinite.direction = {2147483647.0, 2147483647.0};
        e->u.infinite.kind = r.U8() % 3;
        e->u.infinite.styleNumber = (r.U8() & 1) ? uint32_t(w.complexStyle) : r.U8();
        break;
    case 6: {
        e = EEL_AllocObject(EEL_TYPE_COMPLEX);
        if (!e) return nullptr;
        EEL_COMPLEX& c = e->u.complex;
        uint32_t n = r.U8() % 16;
        c.points = Points(r, n);
        c.pointCount = c.points ? n : 0;
        c.styleNumber = (r.U8() & 1) ? uint32_t(w.complexStyle) : r.U8();
        uint32_t members = r.U8() % 4;
        for (uint32_t i = 0; i < members; ++i) {
            EEL_OBJECT* m = EEL_AllocObject((r.U8() & 1) ? 5 : 7);
            if (m) EEL_AppendObject(e, m);
        }
        // Ordinals are raw bytes from 0 to 255 while there are at most three members, so they can
        // point past the member list.
        uint8_t count = uint8_t(r.U8() % 6);
        c.memberOrdinals = static_cast<uint8_t*>(RMM_CallocName(count ? count : 1, 1, VX_HERE));
        if (c.memberOrdinals)
            for (uint8_t i = 0; i < count; ++i) c.memberOrdinals[i] = uint8_t(r.U8());
        c.memberOrdinalCount = c.memberOrdinals ? count : 0;
        break;
    }
    default: {
        e = EEL_AllocObject(1);
        if (!e) return nullptr;
        EEL_SetGroupFlags(e, EEL_GSET_UNB);
        EEL_InitMer(&e->u.group.mer);
        // Groups at depths 0 to 2 take up to two members and one at depth 3 takes none, which
        // bounds the tree at 1 + 2 + 4 + 8 = 15 elements.
        uint32_t members = depth < 3 ? r.U8() % 3 : 0;
        for (uint32_t i = 0; i < members && r.n; ++i)
            if (EEL_OBJECT* m = Element(r, w, depth + 1)) EEL_AppendObject(e, m);
        break;
    }
    }
    return e;
}

} // namespace

// Bytes are taken in stages: map, bitmap depth, update rectangle and mode, dash record, elements,
// then the renderer switches. Moving a stage changes what a saved input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World* w = Make();
    if (!w) return 0;
    Reader r{{data, size}};
    MPL_SetMap(0.05 + (r.U8() % 40) * 0.05, 1.0, int32_t(r.U8() % 4), 0, w->map);
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(64, 64, 1, (r.U8() & 1) ? 1 : 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = dc;
    SEL_DSP d{};
    d.overrideColour = 0x8000000;
    // Left and top lie between 0 and 63 while right and bottom stay 63, so the rectangle is never
    // inverted and stays inside the bitmap.
    d.more[EGF_DSP_UPDATE_LEFT] = int32_t(r.U8() % 64);
    d.more[EGF_DSP_UPDATE_TOP] = int32_t(r.U8() % 64);
    d.more[EGF_DSP_UPDATE_RIGHT] = 63;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 63;
    d.more[EGF_DSP_MODE] = int32_t(r.U8() & 0x0F) | ((r.U8() & 3) << 13);
    CFG_DashRecord dash{};
    dash.id = 1;
    dash.unit = (r.U8() & 1) ? 14 : 3;
    dash.count = uint8_t(r.U8() % 42);   // 41 is one more than a record holds
    dash.pattern = uint8_t(r.U8() & 3);
    // The fill stops at 40 entries even when count says 41, so this loop stays inside the record
    // while the drawing sees the larger count.
    for (int i = 0; i < dash.count && i < 40; ++i) dash.lengths[i] = r.Len();
    // The dash record lives in this call's stack frame and the descriptor outlives it, so the old
    // table is kept here and put back at the end.
    void* table = w->edt->dashTable;
    w->edt->dashTable = &dash;
    EEL_InitMer(&w->edt->root->u.group.mer);
    int elements = int(r.U8() % 8);
    for (int i = 0; i < elements && r.n; ++i)
        if (EEL_OBJECT* e = Element(r, *w, 0)) {
            EEL_AppendObject(w->edt->root, e);
            EEL_CalcObjectMer(w->map, e);
        }
    // Bytes left over: the vector renderer counted as started (its library is absent, so what
    // it takes is not drawn), smoothing, pastes through it, and one paste of a raster.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Zero, which is also what a spent input gives, skips the block. A value of 5 sets bits 0 and
    // 2: renderer started and pastes through it, no smoothing.
    if (uint32_t f = r.U8()) {
        if (sys) sys->vectorRendererStarted = int32_t(f & 1);
        d.more[EGF_DSP_SMOOTHING] = int32_t((f >> 1) & 1);
        d.more[EGF_DSP_PASTE_RENDERER] = int32_t((f >> 2) & 1);
        d.scale = 0.05 + (r.U8() % 40) * 0.05;
        d.aspect = 1.0;
        if (EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE)) {
            p->u.paste.raster = RSL_AllocRast(int32_t(1 + r.U8() % 64), int32_t(1 + r.U8() % 64), 64, 1);
            EEL_POINT a = r.Pt(), b = r.Pt();
            // The two points are not sorted, so the rectangle can be inverted or empty.
            p->u.paste.rect = EEL_MER{a.x, b.x, a.y, b.y};
            p->u.paste.orientation = uint8_t(r.U8() & 7);
            p->u.paste.rop = r.U8() & 1;
            EEL_AppendObject(w->edt->root, p);
            EEL_CalcObjectMer(w->map, p);
        }
    }
    EEL_DrwLayer(&gui, nullptr, w->layer, &d);
    if (sys) sys->vectorRendererStarted = 0;
    if (EEL_ClipDepth(&gui) != 0) __builtin_trap();   // the stack is balanced
    // The head is read afresh on each turn. An element is unlinked before it is destroyed, so the
    // group does not keep a pointer to freed memory.
    while (EEL_OBJECT* e = w->edt->root->u.group.first) {
        EEL_RemoveObject(w->edt->root, e);
        EEL_DestroyObject(e);
    }
    w->edt->dashTable = table;
    EGF_FreeDitherCaches();
    // A bitmap must not be deleted while it is selected into a context, so the old one goes back
    // first.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
