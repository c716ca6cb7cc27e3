// Layer drawing: the walk over an edit layer's elements with one drawing step per element
// (CAD layer switches, culling against the update rectangle, the class's drawer), inside a
// clip region pushed on the GUI record's stack for the call.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include "platform/alloc_guard.h"

namespace gdi = os::gdi;

namespace {

// The GUI record's clip stack: 16 region handles, then the depth byte.
constexpr int kClipSlots = 16;
// The slots take 16 * 4 = 64 bytes, so the depth sits in byte 64 of `views`, directly behind the
// last handle.
constexpr size_t kDepthAt = kClipSlots * sizeof(uint32_t);

struct DrwState {
    uint32_t ntFamily = 0;
} g_drw;

// Copies through memcpy because `views` is addressed in bytes. The index is not checked here, so
// callers must keep it within 0 to 15.
uint32_t Slot(const COM_GUI* g, int i) {
    uint32_t v;
    memcpy(&v, g->views + i * sizeof v, sizeof v);
    return v;
}
void SetSlot(COM_GUI* g, int i, uint32_t v) { memcpy(g->views + i * sizeof v, &v, sizeof v); }

// What one EEL_DrwLayer call hands to each Step, passed through the walk's user parameter and
// reused for nested group walks. `work` must be ordered (x1 <= x2, y1 <= y2), as EEL_ClassifyMer
// relies on that.
struct Context {
    COM_GUI* gui;
    SEL_DSP* dsp;
    uint32_t mainPass, notePass, iconPass;
    uint32_t filter;
    EEL_MER work;
    const MPL_Map* map;
    EEL_EDTDESC* edt;
};

int32_t Step(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*);

HatchPattern* Hatches(const Context& c) { return c.edt ? static_cast<HatchPattern*>(c.edt->hatchTable) : nullptr; }
EGF_RasterFillStyle* Fills(const Context& c) {
    return c.edt ? static_cast<EGF_RasterFillStyle*>(c.edt->brushCache) : nullptr;
}

void DrawGroup(void* first, EEL_OBJECT* g, Context& c) {
    uint32_t saved = g->u.group.groupFlags;
    // Bits 10 and 11 hold the mode: with 0xC00 saved, the group carries 0x400 during the walk and
    // gets 0xC00 back afterwards.
    g->u.group.groupFlags = (saved & ~(3u << 10)) | (1u << 10);   // MSTR: the walk below skips its before-call
    // Taken before the members are walked, so that the loop at the end removes the clips they
    // pushed and leaves those of enclosing groups.
    uint8_t before = EEL_ClipDepth(c.gui);
    EEL_EnumerateObject(first, g, (c.filter & ~0x800u) | 0x200u, Step, VXLPARAM(&c));
    g->u.group.groupFlags = saved;
    // A mask group's clipping ends with the group.
    while (EEL_GROUP_MSK(saved) && EEL_ClipDepth(c.gui) > before) EEL_PopClip(c.gui);
}

// Draws or skips one element. It returns 0 on every path, whether the element was drawn, culled or
// hidden. Groups come back here through DrawGroup, so their members pass the same tests one by
// one.
int32_t Step(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    Context& c = *reinterpret_cast<Context*>(user);
    int32_t cls = EGF_GetObjectClass(e);
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, c.map);
    EEL_MER wmer = mer;
    MPL_XWORKtoWORK(&mer, &wmer);
    const EEL_CADLAYER* cad = EEL_GetObjectCadLayer(c.edt, e);
    if (cad) {
        // A switched-off layer does not stop a group, because its members are tested against their
        // own layers. The two tests that follow do stop groups, and with them everything inside.
        if (cad->visible == 0 && cls != EEL_CLASS_GROUP) return 0;
        if (cad->property50 == 1) return 0;
        if (EGF_DspWord(c.dsp, EGF_DSP_PRINTING) == 1 && cad->property51 == 0) return 0;
    }
    int32_t position = EEL_ClassifyMer(&c.work, &wmer);
    bool merge = (EGF_DspWord(c.dsp, EGF_DSP_MODE) & 0x4000) != 0;
    // EEL_DrwLayer sets notePass to 0, so for its walks this comes down to class 36. A group
    // outside the update rectangle is then culled together with its members.
    bool neverCulled = merge && c.notePass ? (cls == 11 || cls == EEL_CLASS_GROUP) : cls == 36;
    if (position == 0 && !neverCulled) return 0;
    if (EEL_UseVectorRenderer(e, c.dsp, c.map)) return 0;   // the renderer is absent: never taken
    auto* table = static_cast<CFG_DashRecord*>(c.edt ? c.edt->dashTable : nullptr);
    if (cls == EEL_CLASS_GROUP) {
        DrawGroup(first, e, c);
        return 0;
    }
    if (!c.mainPass) return 0;
    switch (cls) {
    case 4: EGF_DrwArc(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 5: EGF_DrwLine(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 8: EGF_DrwPolyline(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 30: EGF_DrwCrossout(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 6: EGF_DrwEllipse(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position); break;
    case 9: EGF_DrwPolygon(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position); break;
    case 29: EGF_DrwDiamond(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position); break;
    case 35: EGF_DrwRegion(c.gui, e, c.map, c.dsp, position); break;
    case 27: EGF_DrwCloud(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 10: EGF_DrwText(c.gui, e, cad, c.map, c.dsp, position); break;
    case 11: EGF_DrwAnnotation(c.gui, e, cad, c.map, c.dsp, position); break;
    case 24: EGF_DrwIcon(c.gui, e, c.map, c.dsp, position); break;
    default: break;   // classes drawn by later parts of the library
    }
    return 0;
}

} // namespace

uint8_t EEL_ClipDepth(const COM_GUI* g) { return g ? g->views[kDepthAt] : 0; }

// The depth is capped at 16 before it becomes an index, so a larger value in the byte reads the
// last slot and not the bytes behind the stack.
VXHANDLE EEL_TopClip(const COM_GUI* g) {
    uint8_t depth = EEL_ClipDepth(g);
    return depth ? VXHANDLE(Slot(g, std::min<int>(depth, kClipSlots) - 1)) : 0;
}

// On success the stack owns the region and EEL_PopClip deletes it. On -1 from the two checks
// nothing was stored, and the caller still has to delete it.
int32_t EEL_PushClip(COM_GUI* g, VXHANDLE region) try {
    if (!g) return -1;
    uint8_t depth = g->views[kDepthAt];
    if (depth >= kClipSlots) return -1;   // full: nothing new is selected
    gdi::SelectClipRgn(gdi::HDC(g->dc), gdi::HRGN(region));
    SetSlot(g, depth, region);
    g->views[kDepthAt] = uint8_t(depth + 1);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

void EEL_PopClip(COM_GUI* g) {
    if (!g) return;
    uint8_t depth = g->views[kDepthAt];
    if (depth == 0) return;
    // The handle is read before its slot is zeroed, since it is needed for the deletion at the
    // end.
    uint32_t top = Slot(g, depth - 1);
    SetSlot(g, depth - 1, 0);
    g->views[kDepthAt] = uint8_t(depth - 1);
    // With depth 1 nothing lies below, and selecting a null region removes the clipping. The
    // popped region is deleted after this selection, when the one below has taken its place.
    uint32_t below = depth >= 2 ? Slot(g, depth - 2) : 0;
    gdi::SelectClipRgn(gdi::HDC(g->dc), gdi::HRGN(below));
    if (top) gdi::DeleteObject(gdi::HGDIOBJ(top));
}

// Returns 2 when m lies inside r, 0 when it lies wholly beyond one side, and 1 otherwise or on
// null. Edges belong to r: against x 0 to 100, a span of 100 to 120 gives 1 and 101 to 120 gives
// 0. The corners of m may come in either order, those of r may not.
int32_t EEL_ClassifyMer(const EEL_MER* r, const EEL_MER* m) {
    if (!r || !m) return 1;
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; };
    if (in(m->x1, r->x1, r->x2) && in(m->x2, r->x1, r->x2) && in(m->y1, r->y1, r->y2) && in(m->y2, r->y1, r->y2))
        return 2;
    if ((m->x1 < r->x1 && m->x2 < r->x1) || (m->x1 > r->x2 && m->x2 > r->x2) || (m->y1 < r->y1 && m->y2 < r->y1) ||
        (m->y1 > r->y2 && m->y2 > r->y2))
        return 0;
    return 1;
}

const EEL_CADLAYER* EEL_GetObjectCadLayer(const EEL_EDTDESC* d, const EEL_OBJECT* e) {
    // 0xFFFF marks an element without a layer. An index at or past the count also yields null,
    // which Step treats as having no layer switches.
    if (!d || !e || e->attribute == 0xFFFF || e->attribute >= d->cadLayerCount || !d->cadLayers) return nullptr;
    OBJ_Object* o = d->cadLayers[e->attribute];
    if (!o) return nullptr;
    return static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

int32_t EEL_UseVectorRenderer(EEL_OBJECT*, const SEL_DSP*, const MPL_Map*) {
    return 0;   // no vector renderer is started, so every element takes the GDI path
}

void EEL_DrwLayer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* dsp) {
    if (!gui || !layer || !dsp) return;
    // Both override fields are saved because the view's colour may replace them below. They go
    // back to the caller's values at the end.
    uint32_t overrideColour = dsp->overrideColour;
    int32_t overrideSwitch = dsp->overrideSwitch;
    OBJ_Object* lay = eel::LayerOf(layer);
    EEL_EDTDESC* d = eel::LayerData(lay);
    const MPL_Map* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, lay, 24));
    // Leave the floating-point environment as found.
    std::fenv_t fp;
    std::fegetenv(&fp);
    std::feholdexcept(&fp);
    int32_t l = EGF_DspWord(dsp, EGF_DSP_UPDATE_LEFT), t = EGF_DspWord(dsp, EGF_DSP_UPDATE_TOP);
    int32_t r = EGF_DspWord(dsp, EGF_DSP_UPDATE_RIGHT), b = EGF_DspWord(dsp, EGF_DSP_UPDATE_BOTTOM);
    // Read before the push, so the closing loop removes the update region and whatever clips the
    // walk left, but none that the caller had pushed.
    uint8_t entry = EEL_ClipDepth(gui);
    // A region's right and bottom edges are exclusive while the update rectangle includes them,
    // hence the + 1. It is added in 64 bits, so INT32_MAX saturates instead of wrapping.
    gdi::HRGN region = gdi::CreateRectRgn(l, t, eel::Sat(int64_t(r) + 1), eel::Sat(int64_t(b) + 1));
    // A refused push leaves the region with this function, which deletes it; drawing then goes on
    // under the clip already selected.
    if (EEL_PushClip(gui, region) != 0 && region) gdi::DeleteObject(region);
    g_drw.ntFamily = SEL_OS_GetPlatform() >= 4 ? 1 : 0;
    EGF_SetWideCoordinates(int32_t(g_drw.ntFamily));
    if (d && d->root && map) {
        uint32_t colour = uint32_t(ISL_GetViewProperty(window, lay, 8));
        // Either of these two values leaves the override as the caller set it.
        if (colour != 0 && colour != 0x8000000) {
            dsp->overrideColour = colour;
            dsp->overrideSwitch = 1;
        }
        // Widened by one unit on each side before the conversion, so 10 to 20 is culled as 9 to 21
        // and elements touching the edge survive.
        MPL_Rect disp{l - 1, r + 1, t - 1, b + 1}, w{};
        MPL_DISPtoWORK(&disp, &w, map);
        // The mapping can reverse an axis, so the corners are sorted again for EEL_ClassifyMer.
        Context c{gui, dsp, 1, 0, 0, 0x721c, EEL_MER{std::min(w.x1, w.x2), std::max(w.x1, w.x2), std::min(w.y1, w.y2),
                                                   std::max(w.y1, w.y2)},
                  map, d};
        EEL_EnumerateObject(layer, d->root, c.filter, Step, VXLPARAM(&c));
    }
    while (EEL_ClipDepth(gui) > entry) EEL_PopClip(gui);
    dsp->overrideColour = overrideColour;
    dsp->overrideSwitch = overrideSwitch;
    std::fesetenv(&fp);
}
