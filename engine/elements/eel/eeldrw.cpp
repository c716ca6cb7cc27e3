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
#include <cmath>
#include <cstring>
#include <vector>
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/egf_gui.h"
#include "vx/sel_clor.h"
#include "vx/style.h"
#include "vx/stubs.h"
#include "vx/rsl.h"
#include "vx/msg.h"
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;

namespace {

// The GUI record's clip stack: 16 region handles, then the depth byte.
constexpr int kClipSlots = 16;
// 16 handles of 4 bytes put the depth byte at offset 64 of views, right after the last slot.
constexpr size_t kDepthAt = kClipSlots * sizeof(uint32_t);
// Units of a dash record. EEL_DrwLayer swaps the first for the second during a merge and puts it
// back afterwards.
constexpr int32_t kUnitPixels = 14, kUnitMillimetres = 3;

struct DrwState {
    uint32_t ntFamily = 0;
} g_drw;

// The stack is kept in a byte array, so handles are copied with memcpy rather than read through a
// cast pointer. The index is not checked here; callers keep it within 0 to 15.
uint32_t Slot(const COM_GUI* g, int i) {
    uint32_t v;
    memcpy(&v, g->views + i * sizeof v, sizeof v);
    return v;
}
void SetSlot(COM_GUI* g, int i, uint32_t v) { memcpy(g->views + i * sizeof v, &v, sizeof v); }

// One context serves a whole walk. Its address travels as the user value, and nested group walks
// get the same one, so pass switches and the answer hold across all levels.
struct Context {
    COM_GUI* gui;
    SEL_DSP* dsp;
    // The pass switches decide what Step draws: annotations need notePass, icons iconPass, and the
    // other classes mainPass. A group is entered in every pass, because its members may belong to
    // any of them.
    uint32_t mainPass, notePass, markPass, iconPass;
    uint32_t filter;
    EEL_MER work;
    const MPL_Map* map;
    EEL_EDTDESC* edt;
    DOC_StyleRecord* styles;
    // WalkGroup starts the inner walk with this function, so it must be the one the outer walk was
    // started with.
    int32_t (*step)(void*, EEL_OBJECT*, VXLPARAM, EEL_ENUMCTX*);
    // Set by RotatedStep only; the drawing steps leave it at 0.
    int32_t answer;
    OBJ_Object* window;
    OBJ_Object* layer;
};

HatchPattern* Hatches(const Context& c) { return c.edt ? static_cast<HatchPattern*>(c.edt->hatchTable) : nullptr; }
EGF_RasterFillStyle* Fills(const Context& c) {
    return c.edt ? static_cast<EGF_RasterFillStyle*>(c.edt->brushCache) : nullptr;
}
// The same field that Fills reads, handed on as a plain word for the drawers that take it in that
// form.
VXLPARAM EditWord(const Context& c) { return c.edt ? VXLPARAM(c.edt->brushCache) : 0; }

DOC_StyleRecord* StylesOf(OBJ_Object* layer) {
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, VX_HERE) : nullptr;
    return root ? reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
}

// A style's data for the element's style number: the data (NULL for a number of 0 or
// less), false when the number names no style of the list.
bool StyleData(const Context& c, int list, int32_t number, size_t need, void** data) {
    *data = nullptr;
    // No style number is not an error: the caller goes on to draw with a null style. A positive
    // number that cannot be found makes it skip the element.
    if (number <= 0) return true;
    STYLE_List* l = c.styles ? c.styles->lists[list] : nullptr;
    int32_t length = 0;
    if (!l || STYLE_QueryData(l, number, &length, data) != 0 || !*data) return false;
    // The sign is tested first, because a negative length cast to size_t would be huge and pass
    // the size test.
    if (length < 0 || size_t(length) < need) return false;   // too short to be read as the style
    return true;
}

// Groups are walked member by member with the caller's step; a mask group's clipping ends
// with the group.
void WalkGroup(void* first, EEL_OBJECT* g, Context& c) {
    // The group itself is altered during its walk, so the original flags are kept here and written
    // back as soon as the walk returns.
    uint32_t saved = g->u.group.groupFlags;
    g->u.group.groupFlags = (saved & ~(3u << 10)) | (1u << 10);   // MSTR: the walk below skips its before-call
    // Members may leave clips on the stack. For a mask group everything above this depth is popped
    // afterwards; without a GUI record the depth is 0 and nothing is popped.
    uint8_t before = EEL_ClipDepth(c.gui);
    // The inner filter is derived from the context's each time and not stored, so nested groups
    // derive the same one: 0x783c from EEL_DrwObject becomes 0x723c.
    EEL_EnumerateObject(first, g, (c.filter & ~0x800u) | 0x200u, c.step, VXLPARAM(&c));
    g->u.group.groupFlags = saved;
    while (c.gui && EEL_GROUP_MSK(saved) && EEL_ClipDepth(c.gui) > before) EEL_PopClip(c.gui);
}

// CAD layer switches and culling: the element's position class, or -1 when it is not drawn.
int32_t Position(const Context& c, EEL_OBJECT* e, int32_t cls, const EEL_CADLAYER** cadOut) {
    const EEL_CADLAYER* cad = EEL_GetObjectCadLayer(c.edt, e);
    *cadOut = cad;
    if (cad) {
        // A group on a hidden CAD layer is still entered, since each member is tested against its
        // own CAD layer. The two switches below do stop a group with all its members.
        if (cad->visible == 0 && cls != EEL_CLASS_GROUP) return -1;
        if (cad->property50 == 1) return -1;
        if (EGF_DspWord(c.dsp, EGF_DSP_PRINTING) == 1 && cad->property51 == 0) return -1;
    }
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, c.map);
    // MPL_XWORKtoWORK's rounding up of v / 4096 (exact in a double), inline: every element
    // passes here.
    auto work = [](int32_t v) { return v == MPL_UNDEFINED ? v : int32_t((int64_t(v) + 4095) >> 12); };
    // Rounding is upwards: 4096 gives 1, 4097 gives 2 and -1 gives 0. The sum is made in 64 bits
    // so that a large coordinate cannot overflow.
    const EEL_MER wmer{work(mer.x1), work(mer.x2), work(mer.y1), work(mer.y2)};
    int32_t position = EEL_ClassifyMer(&c.work, &wmer);
    bool merge = (EGF_DspWord(c.dsp, EGF_DSP_MODE) & 0x4000) != 0;
    // In the note pass of a merge DrawAnnotation may rescale an annotation, so its stored box does
    // not tell where it lands; groups are let through because they may hold annotations. In the
    // other passes only infinite lines are exempt.
    bool neverCulled = merge && c.notePass ? (cls == EEL_CLASS_ANNOTATION || cls == EEL_CLASS_GROUP)
                                           : cls == EEL_CLASS_INFINITE;
    // An exempt element outside the rectangle goes on with position 0, so callers must test for a
    // negative result and not for zero.
    if (position == 0 && !neverCulled) return -1;
    return position;
}

const ISL_UtilInfo* UtilityOf(OBJ_Object* window) {
    if (!window || OBJ_GetTypeTrace(window, VX_HERE) != OBJ_TYPE_UTILINFO) return nullptr;
    return static_cast<const ISL_UtilInfo*>(OBJ_PrivateDataTrace(window, VX_HERE));
}

// The object a window shows: a page utility keeps its page itself.
OBJ_Object* CurrentObject(OBJ_Object* window) {
    if (const ISL_UtilInfo* info = UtilityOf(window)) return info->page;
    return window ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_PAGE)) : nullptr;
}

// The resolution a window renders at, when it keeps one: a page utility's (merges).
double WindowResolution(OBJ_Object* window) {
    // 0 stands for no resolution of its own; DrawAnnotation then keeps the size unchanged.
    const ISL_UtilInfo* info = UtilityOf(window);
    return info ? info->xres : 0;
}

// The map under which the window shows its object: that of its raster layer, else of its
// active layer, else of the object's first child.
const MPL_Map* ShownMap(OBJ_Object* window) {
    // Null is a normal answer here, for a window that shows nothing or a shown object without a
    // layer, and leads to a factor of 1.
    OBJ_Object* shown = CurrentObject(window);
    if (!shown) return nullptr;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, shown, DOC_VIEW_ACTIVE_RASTER_LAYER));
    if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(window, shown, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (!layer) layer = OBJ_GetFirstChildTrace(shown, VX_HERE);
    return layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP)) : nullptr;
}

// An annotation merged into a raster keeps the size on the raster that it has on the
// screen: its box is scaled for this drawing by the window's resolution over the shown
// map's. The annotation word is cleared while it is drawn.
void DrawAnnotation(Context& c, EEL_OBJECT* e, const EEL_CADLAYER* cad, int32_t position) {
    EEL_TextParms& p = e->u.annotation.parms;
    const double height = p.height.value, width = p.width.value;
    if ((EGF_DspWord(c.dsp, EGF_DSP_MODE) & 0x4000) && EGF_DspWord(c.dsp, EGF_DSP_PRINTING) == 0) {
        double resolution = WindowResolution(c.window), scale = 0;
        const MPL_Map* shown = ShownMap(c.window);
        if (shown) MPL_GetScale(shown, &scale);
        double under = shown ? double(MPL_GetXres(shown)) * scale : 0;
        // With a window resolution of 300, a map resolution of 100 and a scale of 1.5, under is
        // 150 and the factor 2, so a height of 10 is drawn as 20.
        double f = under > 0 && resolution > 0 ? resolution / under : 1.0;
        // A very small divisor can push the quotient to infinity; the stored size is then used as
        // it is.
        if (std::isfinite(f) && f > 0) {
            p.height.value = height * f;
            p.width.value = width * f;
        }
    }
    int32_t word = c.dsp->more[EGF_DSP_ANNOTATION_WORD];
    c.dsp->more[EGF_DSP_ANNOTATION_WORD] = 0;
    EGF_DrwAnnotation(c.gui, e, cad, c.map, c.dsp, position);
    c.dsp->more[EGF_DSP_ANNOTATION_WORD] = word;
    // The element belongs to the layer, so a size left scaled would be scaled again by the next
    // drawing. Writing back the saved values is exact, which dividing by the factor would not be.
    p.height.value = height;
    p.width.value = width;
}

// Answers 0 whether or not the element was drawn, so one that is hidden, culled or of another pass
// does not end the walk.
int32_t Step(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    Context& c = *reinterpret_cast<Context*>(user);
    int32_t cls = EGF_GetObjectClass(e);
    const EEL_CADLAYER* cad = nullptr;
    // Tested before the class is looked at, so a group that is culled takes all its members with
    // it.
    int32_t position = Position(c, e, cls, &cad);
    if (position < 0) return 0;
    // Only a polygon's own fill, or a one-pixel polyline (a glyph's outline, which the
    // polyline's drawing tells), takes over what the polygon or outline before it left selected.
    if ((cls != EEL_CLASS_POLYGON && cls != EEL_CLASS_POLYLINE) || !c.mainPass) eel::PutBackLeftModes();
    auto* table = static_cast<CFG_DashRecord*>(c.edt ? c.edt->dashTable : nullptr);
    if (EEL_UseVectorRenderer(e, c.dsp, c.map)) {
        // Outside the main pass the element is still finished here. Falling through would hand it
        // to the drawers below, which are meant for elements the renderer does not take.
        if (c.mainPass) {
            // Polygons and polylines of the main pass skipped the call above, so whatever was left
            // selected must be put back before the other renderer uses the device.
            eel::PutBackLeftModes();
            c.dsp->more[EGF_DSP_RENDERER_BUSY] = 1;
            NVE_DrawObjects(c.gui, e, c.styles, table, Hatches(c), reinterpret_cast<const void*>(EditWord(c)), cad, c.map,
                            c.dsp, &c.work, position);
            c.dsp->more[EGF_DSP_RENDERER_BUSY] = 0;
        }
        return 0;
    }
    // Comes before the main pass test below, so that the note pass also reaches annotations and
    // icons inside groups.
    if (cls == EEL_CLASS_GROUP) {
        WalkGroup(first, e, c);
        return 0;
    }
    if (cls == EEL_CLASS_ANNOTATION) {
        if (c.notePass) DrawAnnotation(c, e, cad, position);
        return 0;
    }
    if (cls == EEL_CLASS_ICON) {
        if (c.iconPass) EGF_DrwIcon(c.gui, e, c.map, c.dsp, position);
        return 0;
    }
    // Everything from here on belongs to the main pass.
    if (!c.mainPass) return 0;
    void* style = nullptr;
    switch (cls) {
    case 4: EGF_DrwArc(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 5: EGF_DrwLine(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 6: EGF_DrwEllipse(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position); break;
    case 7: EGF_DrwArrow(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 8: EGF_DrwPolyline(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 9: {
        // Held in a block of its own, so it is in force for this polygon's drawing only and ends
        // before the next element.
        eel::LeavingModes leaving;
        EGF_DrwPolygon(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position);
        break;
    }
    case 10: EGF_DrwText(c.gui, e, cad, c.map, c.dsp, position); break;
    case 12: EGF_DrwPaste(c.gui, e, cad, c.map, c.dsp, position); break;
    case 27: EGF_DrwCloud(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 29: EGF_DrwDiamond(c.gui, e, table, Hatches(c), Fills(c), cad, c.map, c.dsp, &c.work, position); break;
    case 30: EGF_DrwCrossout(c.gui, e, table, cad, c.map, c.dsp, position); break;
    case 31: EGF_DrwHighlight(c.gui, e, table, Hatches(c), EditWord(c), cad, c.map, c.dsp, position); break;
    case 32: EGF_DrwMetafile(c.gui, e, cad, c.map, c.dsp, position); break;
    case 33:
        // A null style with a true result is passed on as null; an unknown or too short style
        // leaves the path undrawn.
        if (StyleData(c, eel::kPathStyleList, int32_t(e->u.path.styleNumber), sizeof(EGF_PATHSTYLE), &style))
            EGF_DrwPath(c.gui, e, static_cast<EGF_PATHSTYLE*>(style), table, Hatches(c), EditWord(c), cad, c.map,
                        c.dsp, &c.work, position);
        break;
    case 34:
        if (StyleData(c, eel::kComplexLineList, int32_t(e->u.complex.styleNumber), sizeof(EGF_LINESTYLE), &style)) {
            // The style is copied out: list data need not be aligned for the record.
            EGF_LINESTYLE copy{};
            if (style) memcpy(&copy, style, sizeof copy);
            EGF_DrwComplexLine(c.gui, e, style ? &copy : nullptr, table, Hatches(c), EditWord(c), cad, c.map, c.dsp,
                               &c.work, position);
        }
        break;
    case 35: EGF_DrwRegion(c.gui, e, c.map, c.dsp, position); break;
    case 36: EGF_DrwInfiniteLine(c.gui, e, table, cad, c.map, c.dsp, position, c.styles); break;
    case EEL_CLASS_VIEWPORT: {   // the 3D library; -1 without it
        // Holds pointers into this walk's context, the work rectangle among them, so it is good
        // only for the duration of the call.
        EEL_DrwContext pub{c.gui,   c.dsp,   c.mainPass, c.notePass, c.markPass, c.iconPass,
                           c.filter, &c.work, c.map,      c.layer,    c.edt,      c.window};
        EEL3D_Draw(e, 2, &pub, 0);
        break;
    }
    case EEL_CLASS_FTEXT:
        // The formatted-text library draws its own objects; 0 without it. The placement is
        // the element's words after the object: position, three scales and angle.
        ETX_ObjRender(e->u.ftext.textObject, c.window, c.layer, c.gui, c.dsp, &e->u.ftext.position);
        break;
    default: break;   // no drawing of its own
    }
    return 0;
}

int32_t HighlightStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    Context& c = *reinterpret_cast<Context*>(user);
    int32_t cls = EGF_GetObjectClass(e);
    // The group's own box and CAD layer are not tested here; each highlight inside is judged by
    // itself.
    if (cls == EEL_CLASS_GROUP) {
        WalkGroup(first, e, c);
        return 0;
    }
    if (cls != EEL_CLASS_HIGHLIGHT || !e->u.highlight.open[EEL_HIGHLIGHT_ACTIVE]) return 0;
    const EEL_CADLAYER* cad = nullptr;
    int32_t position = Position(c, e, cls, &cad);
    if (position < 0) return 0;
    // Only the kinds the settings show, as in an ordinary paint.
    EGF_DrwHighlight(c.gui, e, static_cast<CFG_DashRecord*>(c.edt ? c.edt->dashTable : nullptr), Hatches(c),
                     EditWord(c), cad, c.map, c.dsp, position);
    // Without a window handle, as when drawing into some other device, there is nothing to
    // invalidate.
    if (c.gui->hwnd) {
        MPL_Rect d{};
        EEL_GetObjectMerInDSP(e, &d, c.map);
        // The map may turn or mirror the box, so its corners are sorted first. The right and
        // bottom edges of a window rectangle are exclusive, hence the 1: columns 10 to 20 become
        // 10 to 21.
        os::window::Rect r{std::min(d.x1, d.x2), std::min(d.y1, d.y2), std::max(d.x1, d.x2) + 1,
                           std::max(d.y1, d.y2) + 1};
        os::window::InvalidateRect(os::window::HWND(c.gui->hwnd), &r, false);
    }
    return 0;
}

// Draws nothing and calls neither Position nor a drawer, which is why EEL_PasteRotated can run it
// with no GUI record and no display record.
int32_t RotatedStep(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    Context& c = *reinterpret_cast<Context*>(user);
    int32_t cls = EGF_GetObjectClass(e);
    if (cls == EEL_CLASS_GROUP) {
        WalkGroup(first, e, c);
    } else if (cls == EEL_CLASS_PASTE && e->u.paste.rotation != 0 && e->u.paste.colourTable) {
        // A bilevel paste does not count: only colour tables of more than 2 bits a pixel.
        if (static_cast<const SEL_CLOR*>(e->u.paste.colourTable)->bits > 2) c.answer = 1;
    }
    return 0;
}

// The frame every layer walk shares: the view's map and edit data, the override colour of
// the layer, the work rectangle of the update rectangle.
struct Frame {
    OBJ_Object* lay = nullptr;
    EEL_EDTDESC* edt = nullptr;
    const MPL_Map* map = nullptr;
    uint32_t overrideColour = 0;
    int32_t overrideSwitch = 0;
    SEL_DSP* dsp = nullptr;
    std::fenv_t fp{};
    // Clip depth before Enter pushed its region; Leave pops down to it.
    uint8_t entry = 0;
    COM_GUI* gui = nullptr;
    // Tells Leave whether this frame may touch the clip stack. A frame entered without clipping
    // leaves the caller's clips alone.
    bool clipped = false;
};

// Each Enter needs its Leave, since it changes the display record, the clip stack and the
// floating-point environment. The override values are saved first because the layer's colour may
// replace them at the end.
void Enter(Frame& f, COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* dsp, bool clip) {
    f.gui = gui;
    f.dsp = dsp;
    f.overrideColour = dsp->overrideColour;
    f.overrideSwitch = dsp->overrideSwitch;
    f.lay = eel::LayerOf(layer);
    f.edt = eel::LayerData(f.lay);
    f.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, f.lay, DOC_VIEW_MAP));
    // Leave the floating-point environment as found.
    std::fegetenv(&f.fp);
    // Besides saving the environment, this clears the exception flags and keeps floating-point
    // exceptions from trapping until Leave restores what was saved.
    std::feholdexcept(&f.fp);
    if (clip && gui) {
        int32_t l = EGF_DspWord(dsp, EGF_DSP_UPDATE_LEFT), t = EGF_DspWord(dsp, EGF_DSP_UPDATE_TOP);
        int32_t r = EGF_DspWord(dsp, EGF_DSP_UPDATE_RIGHT), b = EGF_DspWord(dsp, EGF_DSP_UPDATE_BOTTOM);
        f.entry = EEL_ClipDepth(gui);
        f.clipped = true;
        // A GDI region excludes its right and bottom edges, so an update rectangle of 0 to 99
        // needs a region of 0 to 100. The sum is made in 64 bits because INT32_MAX + 1 would
        // overflow.
        gdi::HRGN region = gdi::CreateRectRgn(l, t, eel::Sat(int64_t(r) + 1), eel::Sat(int64_t(b) + 1));
        // Once pushed, the region belongs to the stack and EEL_PopClip deletes it. If the push
        // fails it still belongs to this function and is deleted here.
        if (EEL_PushClip(gui, region) != 0 && region) gdi::DeleteObject(region);
    }
    g_drw.ntFamily = SEL_OS_GetPlatform() >= 4 ? 1 : 0;
    EGF_SetWideCoordinates(int32_t(g_drw.ntFamily));
    uint32_t colour = uint32_t(ISL_GetViewProperty(window, f.lay, DOC_VIEW_COLOUR));
    // With either of these two values the override already in the display record stays in force.
    if (colour != 0 && colour != 0x8000000) {
        dsp->overrideColour = colour;
        dsp->overrideSwitch = 1;
    }
}

// The rectangle is widened by one pixel on each side, 10 to 20 becoming 9 to 21, so that rounding
// does not cull an element at the very edge. Callers make sure first that the view has a map.
EEL_MER WorkRect(const SEL_DSP* dsp, const MPL_Map* map) {
    int32_t l = EGF_DspWord(dsp, EGF_DSP_UPDATE_LEFT), t = EGF_DspWord(dsp, EGF_DSP_UPDATE_TOP);
    int32_t r = EGF_DspWord(dsp, EGF_DSP_UPDATE_RIGHT), b = EGF_DspWord(dsp, EGF_DSP_UPDATE_BOTTOM);
    MPL_Rect disp{eel::Sat(int64_t(l) - 1), eel::Sat(int64_t(r) + 1), eel::Sat(int64_t(t) - 1),
                  eel::Sat(int64_t(b) + 1)},
        w{};
    MPL_DISPtoWORK(&disp, &w, map);
    // A turned or mirrored map can swap the ends, and EEL_ClassifyMer relies on this rectangle
    // having its lower value first.
    return EEL_MER{std::min(w.x1, w.x2), std::max(w.x1, w.x2), std::min(w.y1, w.y2), std::max(w.y1, w.y2)};
}

// Pops the region of Enter and any clip the walk left above it. If Enter's push failed because the
// stack was full, the depth still equals the entry depth and no foreign clip is popped.
void Leave(Frame& f) {
    while (f.clipped && EEL_ClipDepth(f.gui) > f.entry) EEL_PopClip(f.gui);
    f.dsp->overrideColour = f.overrideColour;
    f.dsp->overrideSwitch = f.overrideSwitch;
    std::fesetenv(&f.fp);
}

bool NotesLayer(OBJ_Object* lay) {
    int32_t kind = lay ? int32_t(ISL_GetProperty(lay, DOC_PROP_LAYER_KIND)) : 0;
    return kind == 4 || kind == 6 || kind == 8 || kind == 12;
}

int32_t WindowType(OBJ_Object* window) { return window ? OBJ_GetTypeTrace(window, VX_HERE) : 0; }

// A window other than a reference window whose current object is a 3D object shown as 3D.
bool Over3D(OBJ_Object* window) {
    if (!window || WindowType(window) == OBJ_TYPE_REFWIN) return false;
    OBJ_Object* shown = CurrentObject(window);
    return shown && ISL_Is3D(shown) && ISL_GetViewProperty(window, shown, DOC_VIEW_3D_MODE) == 1;
}

} // namespace

// A null record counts as an empty stack, which lets WalkGroup run without a device.
uint8_t EEL_ClipDepth(const COM_GUI* g) { return g ? g->views[kDepthAt] : 0; }

// The handle stays the property of the stack, so the caller must not delete it. The depth is
// limited to 16 so that a larger depth byte cannot lead past the last slot.
VXHANDLE EEL_TopClip(const COM_GUI* g) {
    uint8_t depth = EEL_ClipDepth(g);
    return depth ? VXHANDLE(Slot(g, std::min<int>(depth, kClipSlots) - 1)) : 0;
}

// The stack takes over the region only when the answer is 0; after any failure the caller still
// has to delete it.
int32_t EEL_PushClip(COM_GUI* g, VXHANDLE region) try {
    if (!g) return -1;
    uint8_t depth = g->views[kDepthAt];
    if (depth >= kClipSlots) return -1;   // full: nothing new is selected
    // The region replaces the current clip and is not intersected with the one below. GDI works
    // with a copy, so the handle can stay in the slot until it is popped.
    gdi::SelectClipRgn(gdi::HDC(g->dc), gdi::HRGN(region));
    SetSlot(g, depth, region);
    g->views[kDepthAt] = uint8_t(depth + 1);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

void EEL_PopClip(COM_GUI* g) {
    if (!g) return;
    uint8_t depth = g->views[kDepthAt];
    if (depth == 0) return;
    uint32_t top = Slot(g, depth - 1);
    SetSlot(g, depth - 1, 0);
    g->views[kDepthAt] = uint8_t(depth - 1);
    // When the last region goes there is nothing below, and selecting a null region removes the
    // clipping altogether.
    uint32_t below = depth >= 2 ? Slot(g, depth - 2) : 0;
    gdi::SelectClipRgn(gdi::HDC(g->dc), gdi::HRGN(below));
    if (top) gdi::DeleteObject(gdi::HGDIOBJ(top));
}

// Answers 2 for a box wholly inside r, 0 for one wholly to one side and 1 for the rest. With r
// from 0 to 100 both ways, a box of 10 to 20 gives 2, 90 to 110 gives 1 and 101 to 120 gives 0. A
// null argument gives 1, so nothing is culled for lack of a rectangle.
int32_t EEL_ClassifyMer(const EEL_MER* r, const EEL_MER* m) {
    if (!r || !m) return 1;
    // Edges count as inside, so a box that only touches r is not culled. The corners of m may come
    // in either order; those of r must be sorted.
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; };
    if (in(m->x1, r->x1, r->x2) && in(m->x2, r->x1, r->x2) && in(m->y1, r->y1, r->y2) && in(m->y2, r->y1, r->y2))
        return 2;
    if ((m->x1 < r->x1 && m->x2 < r->x1) || (m->x1 > r->x2 && m->x2 > r->x2) || (m->y1 < r->y1 && m->y2 < r->y1) ||
        (m->y1 > r->y2 && m->y2 > r->y2))
        return 0;
    return 1;
}

// The attribute is an index into the layer table, with 0xFFFF for none. Null means that no CAD
// layer applies, and Position then applies no switches.
const EEL_CADLAYER* EEL_GetObjectCadLayer(const EEL_EDTDESC* d, const EEL_OBJECT* e) {
    if (!d || !e || e->attribute == 0xFFFF || e->attribute >= d->cadLayerCount || !d->cadLayers) return nullptr;
    OBJ_Object* o = d->cadLayers[e->attribute];
    if (!o) return nullptr;
    return static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

int32_t EEL_UseVectorRenderer(EEL_OBJECT* e, const SEL_DSP* dsp, const MPL_Map* map) {
    if (!e || !dsp) return 0;
    auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    int32_t mode = EGF_DspWord(dsp, EGF_DSP_MODE);
    if (!sys || !sys->vectorRendererStarted || EEL_FLAG_MSK(e->flags) == 1 || (mode & 0xC)) return 0;
    // These modes switch off smoothing only. An element whose own renderer word is positive still
    // goes to the renderer.
    bool smooth = EGF_DspWord(dsp, EGF_DSP_SMOOTHING) && !(mode & 0x6000);
    // Areas: the two fill styles the renderer leaves to GDI, and its own hatches.
    auto area = [smooth](const EEL_AreaParms& a, uint32_t hatch, uint32_t word) {
        uint32_t fill = a.areaFlags & 0xF;
        // Without smoothing or a renderer word, fill 4 with hatch 310 goes to the renderer and
        // with hatch 299 does not. Fills 3 and 5 are refused whatever the other values say.
        bool own = smooth || int32_t(word) > 0 || (fill == 4 && hatch >= 300 && hatch <= 352);
        return own && fill != 3 && fill != 5;
    };
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_ARC: return smooth || int32_t(e->u.arc.rendererWord) > 0;
    case EEL_CLASS_LINE: return smooth || int32_t(e->u.line.rendererWord) > 0;
    case EEL_CLASS_POLYLINE: return smooth || int32_t(e->u.polyline.rendererWord) > 0;
    case EEL_CLASS_PATH: return smooth || int32_t(e->u.path.rendererWord) > 0;
    case EEL_CLASS_ELLIPSE: return area(e->u.ellipse.area, e->u.ellipse.hatchStyle, e->u.ellipse.rendererWord);
    case EEL_CLASS_POLYGON: return area(e->u.polygon.area, e->u.polygon.hatchStyle, e->u.polygon.rendererWord);
    case EEL_CLASS_PASTE:
        // The simple refusals come first, because the decision below allocates a map and runs
        // several conversions. Smoothing plays no part for a paste.
        if (!EGF_DspWord(dsp, EGF_DSP_PASTE_RENDERER) || (mode & 0x6000) || e->u.paste.rop == 1) return 0;
        return EEL_UseVectorRendererForPaste(e, dsp, map);
    case EEL_CLASS_METAFILE: {
        auto* word = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        return word && word->wordRenderEmfWithApi && !EGF_DspWord(dsp, EGF_DSP_METAFILE_GDI);
    }
    default: return 0;
    }
}

// Works out how many raster pixels fall on one shown pixel and picks the renderer when the mean of
// both directions is above 0.5. The placement is rebuilt in a scratch map, first to fit the raster
// to its box and then with the display's settings.
int32_t EEL_UseVectorRendererForPaste(EEL_OBJECT* e, const SEL_DSP* dsp, const MPL_Map* map) try {
    if (!e || !dsp || !map || EGF_GetObjectClass(e) != EEL_CLASS_PASTE) return 0;
    OBJ_Object* raster = e->u.paste.raster;
    const Rast* store = raster && OBJ_GetTypeTrace(raster, VX_HERE) == OBJ_TYPE_RASTSTORE
                            ? static_cast<const Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE))
                            : nullptr;
    // Without a raster store both sizes are 0, the ratio cannot rise above 0 and the answer is 0.
    int64_t W = store ? RSL_GetWidth(store) : 0, L = store ? RSL_GetLength(store) : 0;
    int64_t U = int64_t(EGF_DspWord(dsp, EGF_DSP_UPDATE_RIGHT)) - EGF_DspWord(dsp, EGF_DSP_UPDATE_LEFT);
    int64_t V = int64_t(EGF_DspWord(dsp, EGF_DSP_UPDATE_BOTTOM)) - EGF_DspWord(dsp, EGF_DSP_UPDATE_TOP);
    MPL_Map* m = MPL_AllocMap();
    if (!m) {
        MSG_LogMsg_Named(-1, 34142, 0, 0, VX_HERE);
        return 0;
    }
    // Releases the scratch map on every way out, including the early return for a tiny box.
    struct Free {
        MPL_Map* m;
        ~Free() { MPL_FreeMap(m); }
    } release{m};
    const EEL_MER& r = e->u.paste.rect;
    MPL_Rect placed{r.x1, r.x2, r.y1, r.y2}, unsorted{};
    MPL_XWORKtoPAGE(&placed, &unsorted, map);
    MPL_Rect page{std::min(unsorted.x1, unsorted.x2), std::max(unsorted.x1, unsorted.x2),
                  std::min(unsorted.y1, unsorted.y2), std::max(unsorted.y1, unsorted.y2)};
    // A box spanning less than 2 page units in either direction is left to the ordinary drawer.
    if (int64_t(page.x2) - page.x1 < 2 || int64_t(page.y2) - page.y1 < 2) return 0;
    // The mirror goes to the map as its bit value: a 1 there would be a quarter turn.
    int32_t turns = e->u.paste.orientation & 3, mirror = e->u.paste.orientation & 4;
    int32_t w32 = int32_t(std::clamp<int64_t>(W, 0, INT32_MAX)), l32 = int32_t(std::clamp<int64_t>(L, 0, INT32_MAX));
    // The first round uses a scale of 1 just to measure the box; the measured size then gives the
    // real scale. A raster 600 pixels wide over a measured width of 300 gets 2.0.
    MPL_SetElemScale(1.0, 1.0, turns, mirror, m);
    MPL_SetCOMPloc(0, 0, w32, l32, m);
    MPL_Rect work{}, comp{};
    MPL_PAGEtoWORK(&page, &work, m);
    MPL_WORKtoCOMPneg(&work, &comp, m);
    // Both end coordinates count, so 0 to 299 is a width of 300. The 1 also keeps the divisor from
    // being zero.
    double cw = std::fabs(double(comp.x2) - comp.x1) + 1, ch = std::fabs(double(comp.y2) - comp.y1) + 1;
    MPL_SetElemScale(double(W) / cw, double(L) / ch, turns, mirror, m);
    MPL_PAGEtoWORK(&page, &work, m);
    // The location is set again because the work coordinates have changed with the scale.
    MPL_SetCOMPloc(work.x1, work.y1, w32, l32, m);
    MPL_SetMap(dsp->scale, dsp->aspect, dsp->rotation, dsp->mirror, m);
    MPL_Rect back{};
    MPL_PAGEtoWORK(&unsorted, &work, m);
    MPL_WORKtoCOMPneg(&work, &comp, m);
    MPL_COMPtoWORK(&comp, &back, m);
    bool degenerate = false;
    // A box that collapsed to a single coordinate is widened by one and then converted from work
    // coordinates; otherwise the page rectangle is converted directly.
    if (back.x1 == back.x2) back.x2 = eel::Sat(int64_t(back.x2) + 1), degenerate = true;
    if (back.y1 == back.y2) back.y2 = eel::Sat(int64_t(back.y2) + 1), degenerate = true;
    MPL_Rect shown{};
    if (degenerate) MPL_WORKtoSCALE(&back, &shown, m);
    else MPL_PAGEtoSCALE(&page, &shown, m);
    double w = std::fabs(double(shown.x2) - shown.x1) + 1, h = std::fabs(double(shown.y2) - shown.y1) + 1;
    // Each raster size is capped at three times the update rectangle: a length of 10000 with an
    // update height of 500 counts as 1500.
    double Lc = L > 3 * V ? double(3 * V) : double(L), Wc = W > 3 * U ? double(3 * U) : double(W);
    // After an odd number of quarter turns the raster's width runs along the shown height, so the
    // pairs are swapped. Uncapped and unturned, 1000 by 800 shown at 1600 by 1280 gives 0.625 and
    // the renderer; shown at 4000 by 3200 it gives 0.25 and the ordinary drawer.
    double ratio = (MPL_GetRotation(map) & 1) ? (Wc / h + Lc / w) / 2 : (Lc / h + Wc / w) / 2;
    return ratio > 0.5 ? 1 : 0;
} VX_ON_ALLOC_FAILURE(0)

void EEL_DrwLayer(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* dsp) try {
    if (!gui || !layer || !dsp) return;
    // The renderer is started lazily and tried again on every call while it fails.
    if (auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); sys && !sys->vectorRendererStarted)
        sys->vectorRendererStarted = NVE_Startup();
    // Returns before Enter, so there is nothing to undo.
    if (Over3D(window)) return;   // layers are not drawn over a 3D view
    Frame f;
    Enter(f, gui, window, layer, dsp, true);
    eel::KeepingScope keep(gui->dc);
    EEL_EDTDESC* d = f.edt;
    // Remembers exactly the records that were switched, so those that were in millimetres from the
    // start are not turned into pixels at the end.
    std::vector<CFG_DashRecord*> changed;
    if (d && d->root && f.map) {
        // A merge into a raster may draw display-pixel dashes in millimetres, for this call only.
        auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        if ((EGF_DspWord(dsp, EGF_DSP_MODE) & 0x4000) && sys && sys->disableDisplayPixelOnRasterize) {
            // Bounds the walk, so a chain of dash records that loops back on itself cannot hang
            // the drawing.
            int guard = 0;
            for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r && guard < 100000; r = r->next, ++guard)
                if (r->unit == kUnitPixels) {
                    changed.push_back(r);
                    r->unit = kUnitMillimetres;
                }
        }
        uint32_t filter = EGF_DspWord(dsp, EGF_DSP_INCLUDE_MASKED) ? 0x723c : 0x721c;
        // The initialisers follow the field order of Context: the main pass is on and the note,
        // mark and icon passes are off for the first walk.
        Context c{gui, dsp, 1, 0, 0, 0, filter, WorkRect(dsp, f.map), f.map, d, StylesOf(f.lay), Step, 0, window, layer};
        EEL_EnumerateObject(layer, d->root, c.filter, Step, VXLPARAM(&c));
        int32_t type = WindowType(window);
        // Annotations and icons get a second walk over the same elements, so they lie on top of
        // everything the main pass drew, whatever their place in the layer.
        if (NotesLayer(f.lay) && type != OBJ_TYPE_REFWIN && type != OBJ_TYPE_DETAILWIN) {
            c.mainPass = 0;
            c.notePass = c.markPass = c.iconPass = 1;
            // Only a print asks the print settings, whose first read lists the printers.
            if (type == OBJ_TYPE_PRINTSTATE) {
                auto* print = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
                if (print && print->hotspots == 5) c.iconPass = 0;
            }
            EEL_EnumerateObject(layer, d->root, c.filter, Step, VXLPARAM(&c));
        }
    }
    // The last polygon may have left its modes selected and no further element follows to put them
    // back.
    eel::PutBackLeftModes();
    Leave(f);
    // Runs after both walks, since the dash table belongs to the layer and other drawings read the
    // same records.
    for (CFG_DashRecord* r : changed) r->unit = kUnitPixels;
} VX_ON_ALLOC_FAILURE()

void EEL_DrwObject(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, EEL_OBJECT* e, SEL_DSP* dsp) {
    if (!gui || !layer || !e || !dsp) return;
    Frame f;
    // No clip is pushed: the element is drawn within whatever clip the caller has selected.
    Enter(f, gui, window, layer, dsp, false);
    eel::KeepingScope keep(gui->dc);
    if (f.map) {
        uint32_t filter = EGF_GetObjectClass(e) == EEL_CLASS_GROUP ? 0x783c : 0x7a3c;
        // Clears the same bit by which the two filters in EEL_DrwLayer differ, so masked elements
        // are treated alike in both.
        if (!EGF_DspWord(dsp, EGF_DSP_INCLUDE_MASKED)) filter &= ~0x20u;
        // All passes are on at once, so one walk draws the element whatever its class. Edit data
        // may be missing here; the table helpers then give null.
        Context c{gui, dsp, 1, 1, 1, 1, filter, WorkRect(dsp, f.map), f.map, f.edt, StylesOf(f.lay), Step, 0, window, layer};
        EEL_EnumerateObject(layer, e, filter, Step, VXLPARAM(&c));
    }
    eel::PutBackLeftModes();
    Leave(f);
}

int32_t EEL_DrwLayerHighlights(COM_GUI* gui, OBJ_Object* window, OBJ_Object* layer, SEL_DSP* dsp) {
    if (!gui || !layer || !dsp) return -1;
    Frame f;
    Enter(f, gui, window, layer, dsp, true);
    int32_t type = WindowType(window);
    // Windows of these kinds get no highlights, and the function still answers 0; -1 is kept for
    // null arguments.
    if (f.edt && f.edt->root && f.map && type != OBJ_TYPE_REFWIN && type != OBJ_TYPE_DETAILWIN &&
        type != OBJ_TYPE_PRINTSTATE) {
        uint32_t filter = EGF_DspWord(dsp, EGF_DSP_INCLUDE_MASKED) ? 0x723c : 0x721c;
        Context c{gui, dsp, 0, 1, 1, 1, filter, WorkRect(dsp, f.map), f.map, f.edt, StylesOf(f.lay), HighlightStep, 0, window, layer};
        EEL_EnumerateObject(layer, f.edt->root, filter, HighlightStep, VXLPARAM(&c));
    }
    Leave(f);
    return 0;
}

int32_t EEL_PasteRotated(OBJ_Object* window, OBJ_Object* layer) {
    OBJ_Object* lay = eel::LayerOf(layer);
    EEL_EDTDESC* d = eel::LayerData(lay);
    if (!d || !d->root) return 0;
    // The GUI record, display record and styles are null because RotatedStep only inspects
    // elements. The step must stay free of drawing for this to hold.
    Context c{nullptr, nullptr, 0, 0, 0, 0, 0x723c, EEL_MER{}, eel::LayerMap(window, lay), d, nullptr, RotatedStep, 0, window, layer};
    EEL_EnumerateObject(layer, d->root, c.filter, RotatedStep, VXLPARAM(&c));
    return c.answer;
}
