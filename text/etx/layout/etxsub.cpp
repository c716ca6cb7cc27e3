// Sub-object placement and heading tabs.
#include "etxsub.h"

#include "os/font.h"
#include "os/gdi.h"

#include "vx/egf_draw.h"
#include "vx/doc.h"
#include "vx/isl.h"

#include <algorithm>
#include <cstring>
#include "vx/services.h"

namespace etx {
namespace {

// These thin wrappers give the library calls the signatures that the replaceable table
// EtxSubServices holds.
void Move(OBJ_Object* layer, EEL_OBJECT* e, int32_t dx, int32_t dy) { EEL_MoveObject(layer, e, dx, dy); }
void ScaleText(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* o, double sx, double sy) {
    EEL_ScaleETXObject(layer, e, o, sx, sy);
}
void Scale(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* o, double sx, double sy) {
    EEL_ScaleObject(layer, e, o, sx, sy);
}
void Rotate(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* c, int32_t a, int32_t r) {
    EEL_RotateObject(layer, e, c, a, r);
}
// Filled by position: ScaleText and Scale share a signature, so swapping them would still compile.
// The table is both the starting set and an argument to each merge in SetEtxSubServices.
constexpr EtxSubServices kLibraryOps{Move, ScaleText, Scale, Rotate};

struct SubState {
    EtxSubServices ops = kLibraryOps;
    // Zero means not created yet; etxsub_HeadingFont fills a slot on first use and
    // etxsub_DeleteFonts empties both.
    uintptr_t font20 = 0, font10 = 0;
};
SubState& S() {
    static SubState s;
    return s;
}

// The layer's edit data in the view, or the layer itself when the view has none for it.
OBJ_Object* EditData(OBJ_Object* view, OBJ_Object* layer) {
    if (!view || !layer) return layer;
    auto* d = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, VXLPARAM(view), 0));
    return d ? d : layer;
}

// A failed lookup counts as factor 1. The fraction is dropped, so 2.9 becomes 2.
int32_t ResFactor(const MPL_Map* map, bool vertical) {
    double f = 1.0;
    if ((vertical ? MPL_GetResYFactor(1, 1, map, &f) : MPL_GetResXFactor(1, 1, map, &f)) != 0) f = 1.0;
    return int16_t(int32_t(f));
}

// 1440 twips give 4096 units at factor 1.
constexpr double kTwipToXwork = 2.8444444444444446;

// An edge in extended work units, held to the 32-bit range.
int32_t Xwork(int32_t anchor, int32_t twips, int32_t r) {
    // Computed in double so the product cannot overflow an int, and clamped first because
    // converting an out-of-range double is undefined. Anchor 1000 with 1440 twips at factor 1
    // gives 5096.
    const double v = anchor + double(twips) * r * kTwipToXwork;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The band for a tab whose edges along the line are a..b (pixels) and whose line lies at
// `at` across; `before` puts the band before the line (above or left).
int32_t Band(int32_t a, int32_t b, int32_t at, int32_t size, bool before, bool horizontalEdges, int32_t along,
             int32_t across, EtxSubRect* out) {
    // The mapping to pixels can reverse the edges, so they are put in order before the visibility
    // test.
    if (a > b) std::swap(a, b);
    // A tab wholly outside the window returns 0 and leaves *out untouched.
    if (b < 0 || a > along - 1) return 0;
    a = std::max(a, 0);
    b = std::min(b, along - 1);
    // With the line at 100 and size 20, the band is 80..100 before the line and 100..120 after it.
    int32_t lo = before ? at - size : at, hi = before ? at : at + size;
    // Pushed back inside the window.
    if (lo < 0) hi -= lo, lo = 0;
    // lo must move before hi is overwritten, since both use the old overshoot. With across 110, a
    // band 100..120 overshoots by 11 and becomes 89..109.
    if (hi > across - 1) lo -= hi - (across - 1), hi = across - 1;
    if (horizontalEdges) *out = {a, lo, b, hi};
    else *out = {lo, a, hi, b};
    return 1;
}

// A tab's thickness runs across its edges, so row tabs (vertical) take the x factor and x scale,
// and column tabs the y ones.
int32_t TabSize(const MPL_Map* map, bool vertical) {
    const int32_t f = ResFactor(map, !vertical);
    // Integer division truncates: factor 96 gives 49152 / 4096 = 12, and a 2:1 scale then makes it
    // 24. The callers cap the result.
    int32_t s = int32_t(512.0 * f) / 4096;
    const int32_t num = vertical ? map->scaleXNum : map->scaleYNum, den = vertical ? map->scaleXDen : map->scaleYDen;
    if (den != 0) s = int32_t(int64_t(s) * num / den);
    return s;
}

}  // namespace

// Changes the one table that all placements share. Swapping it between an etxsub_Set and its
// etxsub_Reset would undo the placement with different functions.
void SetEtxSubServices(const EtxSubServices& given, EtxSubServices* previous) {
    vx::MergeServices(S().ops, given, kLibraryOps, previous);
}

// Changes the element itself. The move comes first so that the scales and the rotation can all use
// the target position as their fixed point; steps that would change nothing are skipped.
int32_t etxsub_Set(OBJ_Object* view, OBJ_Object* layer, EEL_OBJECT* e, const EtxPlacement* p) {
    if (!e || !p) return 0;
    OBJ_Object* d = EditData(view, layer);
    const EEL_POINT at{p->x, p->y};
    const EtxSubServices& ops = S().ops;
    if (p->x != 0 || p->y != 0) ops.move(d, e, p->x, p->y);
    if (p->scaleX != 1.0f || p->scaleY != 1.0f) ops.scaleText(d, e, &at, p->scaleX, p->scaleY);
    if (p->extraScaleX != 1.0f) ops.scale(d, e, &at, p->extraScaleX, 1.0);
    if (p->rotation != 0) ops.rotate(d, e, &at, p->rotation, 0);
    return 0;
}

// Undoes etxsub_Set by running the inverse steps in the opposite order, so it needs the same
// placement values. A scale of 2 is undone by 0.5 about the same point.
int32_t etxsub_Reset(OBJ_Object* view, OBJ_Object* layer, EEL_OBJECT* e, const EtxPlacement* p) {
    if (!e || !p) return 0;
    OBJ_Object* d = EditData(view, layer);
    const EEL_POINT at{p->x, p->y};
    const EtxSubServices& ops = S().ops;
    if (p->rotation != 0) ops.rotate(d, e, &at, -p->rotation, 0);
    // A zero scale cannot be undone: it is left as it is rather than divided by.
    if ((p->scaleX != 1.0f || p->scaleY != 1.0f) && p->scaleX != 0.0f && p->scaleY != 0.0f)
        ops.scaleText(d, e, &at, 1.0 / p->scaleX, 1.0 / p->scaleY);
    if (p->extraScaleX != 1.0f && p->extraScaleX != 0.0f) ops.scale(d, e, &at, 1.0 / p->extraScaleX, 1.0);
    if (p->x != 0 || p->y != 0) ops.move(d, e, -p->x, -p->y);
    return 0;
}

// The element is placed only for the time of the drawing. With a null placement both etxsub_Set
// and etxsub_Reset do nothing, and it is drawn where it stands.
int32_t etxsub_DrawElement(OBJ_Object* view, OBJ_Object* layer, COM_GUI* target, SEL_DSP* context, EEL_OBJECT* e,
                           const EtxPlacement* p) {
    if (!e) return 0;
    etxsub_Set(view, layer, e, p);
    // This has to follow etxsub_Set, so that the calculation sees the placed element, and precede
    // the drawing. Without a view map it is skipped.
    if (e->type == 11) {
        auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP));
        if (map) EGF_CalcAnnotnMer(e, map);
    }
    EEL_DrwObject(target, view, layer, e, context);
    etxsub_Reset(view, layer, e, p);
    return 0;
}

// k counts from zero: 0 is A, 25 is Z, 26 is AA and 701 is ZZ. Negative values give A.
void etxsub_ColumnLabel(int32_t k, char out[3]) {
    if (k < 0) k = 0;
    if (k < 26) {
        out[0] = char('A' + k);
        out[1] = 0;
    } else {
        // 64 is one below 'A', because k / 26 is at least 1 here. The first letter stops at Z, so
        // 702 gives ZA again.
        out[0] = char(64 + std::min(k / 26, 26));
        out[1] = char(65 + k % 26);
        out[2] = 0;
    }
}

int32_t etxsub_ColumnBand(int32_t left, int32_t right, const EtxSubWindow* w, const MPL_Map* map,
                          const MPL_Point* anchor, EtxSubRect* band, int32_t* sizeOut) {
    // On this early return neither the band nor the size is written.
    if (!w || !map || !anchor || (w->state & 0x60)) return 0;
    const int32_t r = ResFactor(map, false);
    // MPL_Rect takes both x values and then both y values, unlike EtxSubRect. The source is a flat
    // line at the anchor's y, from the left to the right column edge.
    MPL_Rect src{Xwork(anchor->x, left, r), Xwork(anchor->x, right, r), anchor->y, anchor->y};
    MPL_Rect px{};
    MPL_XWORKtoDISP(&src, &px, map);
    int32_t size = TabSize(map, false);
    const int32_t rot = MPL_GetRotation(map) & 7;
    bool ok;
    // At even rotations the column's width still runs along the screen's x axis; at odd ones it
    // runs along y, so the window's width and height change places.
    if (rot % 2 == 0) {
        size = std::min(size, 20);
        ok = Band(px.x1, px.x2, px.y1, size, rot == 0 || rot == 4, true, w->width, w->height, band);
    } else {
        size = std::min(size, 30);
        ok = Band(px.y1, px.y2, px.x1, size, rot == 1 || rot == 5, false, w->height, w->width, band);
    }
    // The size is reported even when the band lies outside the window.
    if (sizeOut) *sizeOut = size;
    return ok ? 1 : 0;
}

// The counterpart of etxsub_ColumnBand with the axes exchanged: the line stands at the anchor's x,
// and even rotations measure along the window's height.
int32_t etxsub_RowBand(int32_t top, int32_t bottom, const EtxSubWindow* w, const MPL_Map* map,
                       const MPL_Point* anchor, EtxSubRect* band, int32_t* sizeOut) {
    if (!w || !map || !anchor || (w->state & 0x60)) return 0;
    const int32_t r = ResFactor(map, true);
    MPL_Rect src{anchor->x, anchor->x, Xwork(anchor->y, top, r), Xwork(anchor->y, bottom, r)};
    MPL_Rect px{};
    MPL_XWORKtoDISP(&src, &px, map);
    int32_t size = TabSize(map, true);
    const int32_t rot = MPL_GetRotation(map) & 7;
    bool ok;
    if (rot % 2 == 0) {
        size = std::min(size, rot == 0 || rot == 4 ? 30 : 20);
        ok = Band(px.y1, px.y2, px.x1, size, rot == 0 || rot == 4, false, w->height, w->width, band);
    } else {
        size = std::min(size, 20);
        ok = Band(px.x1, px.x2, px.y1, size, rot == 1 || rot == 5, true, w->width, w->height, band);
    }
    if (sizeOut) *sizeOut = size;
    return ok ? 1 : 0;
}

int32_t etxsub_DrawColumnTab(int32_t left, int32_t right, const char* label, uintptr_t dc, const EtxSubWindow* w,
                             const MPL_Map* map, const MPL_Point* anchor) {
    EtxSubRect band{};
    int32_t size = 0;
    // The size only chooses the label's font; the band already has its thickness.
    if (etxsub_ColumnBand(left, right, w, map, anchor, &band, &size)) etxsub_DrawTab(dc, size, &band, label);
    return 0;
}

int32_t etxsub_DrawRowTab(int32_t top, int32_t bottom, const char* label, uintptr_t dc, const EtxSubWindow* w,
                          const MPL_Map* map, const MPL_Point* anchor) {
    EtxSubRect band{};
    int32_t size = 0;
    if (etxsub_RowBand(top, bottom, w, map, anchor, &band, &size)) etxsub_DrawTab(dc, size, &band, label);
    return 0;
}

int32_t etxsub_DrawTab(uintptr_t dcWord, int32_t size, const EtxSubRect* r, const char* label) {
    namespace g = os::gdi;
    if (!r) return 0;
    const auto dc = g::HDC(dcWord);
    const g::Point corners[4] = {{r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}, {r->left, r->bottom}};
    const auto oldBrush = g::SelectObject(dc, g::GetStockObject(g::LTGRAY_BRUSH));
    // The null pen keeps the fill from drawing an outline; the edges are drawn separately below.
    const auto oldPen = g::SelectObject(dc, g::GetStockObject(g::NULL_PEN));
    g::Polygon(dc, corners, 4);
    g::SelectObject(dc, oldBrush);
    g::SelectObject(dc, oldPen);
    auto edge = [&](uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const auto pen = g::CreatePen(g::PS_SOLID, 1, colour);
        const auto old = g::SelectObject(dc, pen);
        g::MoveToEx(dc, x0, y0, nullptr);
        g::LineTo(dc, x1, y1);
        g::LineTo(dc, x2, y2);
        // The pen must be deselected before it is deleted, as GDI does not free an object still
        // selected into a device context.
        g::SelectObject(dc, old);
        g::DeleteObject(pen);
    };
    const int32_t L = r->left, T = r->top, R = r->right - 1, B = r->bottom - 1;
    // LineTo leaves out its end point, so going on to T - 1 is what colours the corner pixel at T.
    // The white line ends at R and therefore leaves that corner black.
    edge(0x000000, L, B, R, B, R, T - 1);                   // outer bottom and right
    edge(0x585858, L + 1, B - 1, R - 1, B - 1, R - 1, T);   // inner bottom and right
    edge(0xFFFFFF, L, B - 1, L, T, R, T);                   // outer top and left
    edge(0x8E8E8E, L + 1, B - 2, L + 1, T + 1, R - 1, T + 1);  // inner top and left
    if (label && *label) {
        const int32_t length = int32_t(std::strlen(label));
        g::Rect text{r->left, r->top, r->right - 1, r->bottom - 1};
        const auto oldFont = g::SelectObject(dc, etxsub_HeadingFont(size, length));
        const int oldMode = g::SetBkMode(dc, g::TRANSPARENT);
        os::font::DrawTextA(dc, label, length, &text, 37);
        g::SetBkMode(dc, oldMode);
        // The font is put back but not deleted, because etxsub_HeadingFont keeps it for later
        // tabs.
        g::SelectObject(dc, oldFont);
    }
    return 0;
}

uintptr_t etxsub_HeadingFont(int32_t size, int32_t length) {
    SubState& s = S();
    // Size 20 with "AB" takes the large font; "1000" has four characters and takes the small one,
    // as does any label at size 19.
    const bool large = size >= 20 && length < 4;
    // A reference to the slot, so the new handle is stored for later calls. If creation fails the
    // slot stays zero and the next call tries again.
    uintptr_t& f = large ? s.font20 : s.font10;
    if (!f) f = uintptr_t(os::font::CreateFontA(large ? 20 : 10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 1, 0, nullptr));
    return f;
}

int32_t etxsub_HeadingFontHeight(uintptr_t font) {
    const SubState& s = S();
    // The test for a nonzero font matters: an empty slot is zero too and would otherwise match a
    // null handle.
    if (font && font == s.font20) return 20;
    if (font && font == s.font10) return 10;
    return 0;
}

void etxsub_DeleteFonts() {
    SubState& s = S();
    if (s.font20) os::gdi::DeleteObject(os::Handle(s.font20));
    if (s.font10) os::gdi::DeleteObject(os::Handle(s.font10));
    // Clearing the slots makes a second call harmless and lets the next heading create its font
    // anew. Handles handed out earlier are no longer valid.
    s.font20 = s.font10 = 0;
}

}  // namespace etx
