// Shape placement on the page, group and single-shape layout, the rotation rules and the
// hand-off to the geometry module that a later part of this library provides and to the text
// in shapes.
#include "etxshplay.h"

#include "etxegf.h"
#include "etxlayp.h"
#include "etxopict.h"
#include "etxshpcall.h"
#include "etxshppre.h"
#include "etxshptext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "vx/services.h"
#include "vx/fmt.h"

namespace etx {

namespace {

// The name must be a control word in the parser's table, since the entry found is read directly.
int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN gives 0, as clamping would not
// catch it, and the range is symmetric so that any result can be negated without overflow.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

constexpr EtxShapeServices kStandIns{etxshppre_Geometry};
EtxShapeServices g_later = kStandIns;

// Element units per twip. A missing output or a resolution that is not positive counts as 1, so
// the factor does not fall to zero and flatten the shape.
double Scale(const EtxShapeOutput* out) { return (out && out->resolution > 0 ? out->resolution : 1) * kShapeK; }

// Negative extents become zero, so the starting rectangle is never inverted. Returns null when no
// group can be had.
EEL_OBJECT* NewGroup(int32_t w, int32_t h) {
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return nullptr;
    g->u.group.mer = EEL_MER{0, std::max(0, w), 0, std::max(0, h)};
    return g;
}

// Grows the group's rectangle to take in the element; one whose rectangle cannot be got leaves the
// group as it was.
void Widen(EEL_OBJECT* group, EEL_OBJECT* e) {
    EEL_MER m{};
    if (EEL_GetObjectMer(e, &m, nullptr) == 0) EEL_ExpandMer(&group->u.group.mer, &m);
}

// Flips about c by scaling with -1, so the point c itself stays where it is.
void Mirror(EEL_OBJECT* g, const EEL_POINT& c, bool h, bool v) {
    if (h || v) EEL_ScaleObject(nullptr, g, &c, h ? -1.0 : 1.0, v ? -1.0 : 1.0);
}

// The picture of a picture frame, W x H twips, unless it would not show.
void AddPicture(ShapeObject* s, const EtxShapeOutput* out, int32_t W, int32_t H, int32_t x, int32_t y,
                EEL_OBJECT* group) {
    if (!s->picture || !s->picture->pib) return;
    const ShapePicture& p = *s->picture;
    if (s->anchor && s->anchor->behindDocument && s->anchor->wrapType == 3) {
        // Brightness is shifted so that zero becomes 0x8000. For example, brightness 0x4000 gives
        // b = 0xC000: with contrast 0x10000 the last test holds and nothing is drawn, while with
        // contrast 0x18000 no test holds and the picture is drawn.
        const int32_t b = p.brightness + 0x8000, c = p.contrast;
        if (b == 0x10000 || (c <= 0x50000 && b >= 0xE666) || (c <= 0x8000 && b >= 0x8000) ||
            (c <= 0x10000 && b >= 0xC000))
            return;
    }
    if (p.cropFromLeft || p.cropFromTop || p.cropFromRight || p.cropFromBottom)
        etxopict_CropFromFractions(p.pib, p.cropFromLeft, p.cropFromTop, p.cropFromRight, p.cropFromBottom,
                                   s->frame.inInstance ? 0 : 1, W, H);
    // The frame's line is the picture's outline: the picture draws no borders of its own.
    for (int32_t side : {1, 3, 0, 2}) etxopict_SetBorderNone(p.pib, side, 1);
    // Laid out to the frame's width in the page, as the line layout lays out a picture, so it
    // is decoded at the output's resolution: element rectangles are rounded out to whole
    // 4,096-unit cells, and at a coarser resolution they dwarf a small picture.
    EtxPicture* pic = PictureOf(p.pib);
    // Only a picture with neither an element nor a resolution of its own takes the output's. The
    // cap keeps the value within the 16-bit field.
    if (pic && !pic->element && pic->resolution <= 0 && out && out->resolution > 0)
        pic->resolution = int16_t(std::min(out->resolution, 32767));
    // A picture is decoded once: one decoded before keeps the resolution it was decoded at.
    const int32_t before = pic && pic->element ? std::max<int32_t>(pic->resolution, 1) : 0;
    etxopict_Place(p.pib, W, out ? out->state : nullptr, nullptr, nullptr);
    auto* e = static_cast<EEL_OBJECT*>(etxobj_GetStdObj(p.pib, 0, nullptr));
    if (!e) return;
    // The scaling and moving below are done on a copy, so the element the picture holds keeps its
    // size and can serve again. The group takes the copy.
    EEL_OBJECT* copy = EEL_CopyObject(e);
    if (!copy) return;
    EEL_MER m{};
    const double k = Scale(out);
    if (EEL_GetObjectMer(copy, &m, nullptr) == 0 && m.x2 > m.x1 && m.y2 > m.y1) {
        // The decoded picture stands at the origin with its displayed size; stretched to the
        // frame from that size, not from its rounded rectangle.
        const double r = before ? before : pic && pic->resolution > 0 ? pic->resolution : 1;
        // Sizes are in the units the picture was decoded at, which may differ from the output's. A
        // picture 1440 twips wide decoded at resolution 100, in a 1440 twip frame at output
        // resolution 200, is scaled by 2.
        const double dw = pic ? etxopict_DisplayedWidth(pic) * r * kShapeK : 0.0;
        const double dh = pic ? etxopict_DisplayedHeight(pic) * r * kShapeK : 0.0;
        const EEL_POINT origin{0, 0};
        if (dw >= 1.0 && dh >= 1.0) {
            EEL_ScaleObject(nullptr, copy, &origin, W * k / dw, H * k / dh);
        } else {
            // Without a usable displayed size the element's own rectangle is stretched instead. It
            // is moved to the origin first because the scaling holds the origin fixed.
            EEL_MoveObject(nullptr, copy, -m.x1, -m.y1);
            EEL_ScaleObject(nullptr, copy, &origin, W * k / double(m.x2 - m.x1), H * k / double(m.y2 - m.y1));
        }
    }
    // The offset comes after the scaling, which would otherwise multiply it too.
    if (x || y) EEL_MoveObject(nullptr, copy, Trunc(x * k), Trunc(y * k));
    EEL_AppendObject(group, copy);
    Widen(group, copy);
}

}  // namespace

// Gives the live table and not a copy, so a caller that keeps the reference sees functions set
// later.
const EtxShapeServices& etxshp_Services() { return g_later; }

void SetEtxShapeServices(const EtxShapeServices& given, EtxShapeServices* previous) {
    vx::MergeServices(g_later, given, kStandIns, previous);
}

// Draws the plain W x H twip rectangle of the shape, with its line and fill, at the group's
// origin. Returns -1, with the group unchanged, when there is no shape, no group or no memory.
int32_t etxshp_DrawBox(EtxObject* o, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !group) return -1;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return -1;
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), "etxshplay.c", __LINE__));
    if (!pts) {
        EEL_DestroyObject(e);
        return -1;
    }
    const double k = Scale(out);
    const int32_t w = Trunc(W * k), h = Trunc(H * k);
    pts[0] = {0, 0}, pts[1] = {w, 0}, pts[2] = {w, h}, pts[3] = {0, h};
    EEL_POLYGON& p = e->u.polygon;
    p.points = pts;
    p.pointCount = 4;
    p.curveFlags = 1;
    // A line or fill needs both the shape's record and the flag in its type information; either
    // one alone draws nothing.
    const bool lined = s->line && s->typeInfo && s->typeInfo->fLine;
    const bool filled = s->fill && s->typeInfo && s->typeInfo->fFilled;
    p.area.width = {MPL_UNIT_TWIPS, 0, lined ? double(s->line->lineWidth) : 0.0};
    p.area.lineStyle = lined ? uint32_t(s->line->lineDashing) : 253u;
    p.area.lineColour = lined ? s->line->lineColor : 0;
    p.area.areaFlags &= ~0xFu;
    if (filled) {
        p.area.fillColour = s->fill->fillColor;
        p.area.areaFlags |= 1u;
        etxShapeApplyFill(e, nullptr, nullptr, o, 0, 0, W, H, out);
    }
    EGF_CalcPolygonMer(e, nullptr);
    EEL_AppendObject(group, e);
    return 0;
}

// Tells whether a turn by a degrees lays the shape nearer to its side, so that width and height
// change places. 30 is within 45 of 0 and gives 0; 90 gives 1. Exactly 45 also gives 1, since the
// comparison is strict. Both signs of a are tested.
int32_t etxshp_RotationSwaps(EtxObject* o, float a) {
    for (int32_t k = 0; k <= 1620; k += 180)
        if (std::fabs(k + a) < 45.0f || std::fabs(k - a) < 45.0f) return 0;
    ShapeObject* s = ShapeOf(o);
    // 135 and 315 lie exactly 45 from a half turn and would swap like 45 and 225; shapes with type
    // information other than type 20 are exempted here.
    if (s && s->typeInfo && s->typeInfo->shapeType != 20 && (a == 135.0f || a == 315.0f)) return 0;
    return 1;
}

void etxshp_NormaliseRotation(int32_t type, const ShapeFrameRec* f, int32_t rotation, int32_t W, int32_t H,
                              int32_t* geometryAngle, int32_t* textAngle) {
    int32_t g = 0, t = 0;
    // The rotation is in 65536ths of a degree and the factor is 10/65536, so 5898240 (90 degrees)
    // becomes 900 tenths.
    const int32_t r10 = Trunc(rotation * 0.000152587890625);
    // Folds into 0 to 3599. Rounding down rather than toward zero is what brings negatives up:
    // -900 becomes 2700.
    const auto reduce = [](int64_t v) { return int32_t(v - 3600 * int64_t(std::floor(double(v) / 3600.0))); };
    const bool fh = f && f->flipH, fv = f && f->flipV;
    const auto flipped = [&](int32_t r) -> int32_t {
        if (fh && !fv) return 1800 - r;
        if (fv && !fh) return -r;
        if (fh && fv) return r + 1800;
        return r;
    };
    // The geometry angle leaves the flips out because the layout mirrors the drawing itself. Text
    // is not mirrored, so its angle carries them: a shape flipped across only, with no rotation,
    // gets geometry 0 and text 1800.
    if (type != 20) {
        if (rotation != 0 || fh || fv) {
            t = reduce(flipped(r10));
            g = reduce(r10);
        }
    } else if (rotation != 0) {
        // The slope of the box's diagonal in tenths of a degree, for a line running corner to
        // corner. Zero width counts as upright, which also avoids the division.
        const int32_t d0 = W != 0 ? Trunc(std::atan(double(H) / double(W)) * 572.9577951654373) : 900;
        int32_t q = flipped(r10);
        // A line swaps at 135 degrees too.
        bool swap = true;
        for (int32_t k = 0; k <= 1620; k += 180)
            if (std::fabs(k + q / 10.0f) < 45.0f || std::fabs(k - q / 10.0f) < 45.0f) swap = false;
        // Folded only after the swap test above, so that the exact comparisons with 450, 1350,
        // 2250 and 3150 below see one value for each direction.
        q = reduce(q);
        int32_t d;
        if (fh != fv) {
            if (q == 450 || q == 2250) swap = false;
            d = swap ? -900 : -2 * d0;
        } else {
            if (q == 1350 || q == 3150) swap = false;
            // A line drawn in the swapped box has the diagonal of that box, so the turn makes up
            // the difference. With W 2000, H 1000 and 90 degrees, d0 is 265, d is 370 and the
            // angle 1270. The sum is not folded again and may leave 0 to 3599.
            d = swap ? (450 - d0) * 2 : 0;
        }
        g = t = q + d;
    }
    if (geometryAngle) *geometryAngle = g;
    if (textAngle) *textAngle = t;
}

// Builds the shape's element once: a shape that has one already, or has no type information,
// returns 0 untouched. x and y are twips, and sx and sy scale the frame. The result stays in
// s->element until a caller takes it over.
int32_t etxshp_LayoutSingle(EtxObject* o, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy) {
    ShapeObject* s = ShapeOf(o);
    if (!s || s->element || !s->typeInfo) return 0;
    const uint32_t format = out && out->sourceFormat ? out->sourceFormat : s->sourceFormat;
    // For these two formats the setting is written into the shape's own text box record, so it
    // outlasts this call.
    if ((format == FMT_POWERPOINT97 || format == FMT_POWERPOINT2000) && s->textBox && s->text) s->textBox->rotateText = 1;
    etxshp_PrepareAttributes(o, out);
    const int32_t type = s->typeInfo->shapeType;
    // The differences are taken in 64 bits, as frame edges far apart would overflow 32. The added
    // twip below keeps a frame without extent from vanishing: 1440 wide at scale 0.5 gives 721.
    const int64_t dw = int64_t(s->frame.right) - s->frame.left, dh = int64_t(s->frame.bottom) - s->frame.top;
    const int32_t W = etxoshp_ClampCoord(int64_t(dw ? Trunc(double(dw) * sx) : 0) + 1);
    const int32_t H = etxoshp_ClampCoord(int64_t(dh ? Trunc(double(dh) * sy) : 0) + 1);
    int32_t a = 0, textAngle = 0;
    etxshp_NormaliseRotation(type, &s->frame, s->frame.rotation, W, H, &a, &textAngle);
    const bool swap = etxshp_RotationSwaps(o, float(a) / 10.0f) != 0;
    const double k = Scale(out);
    const EEL_POINT c{Trunc(Trunc(W / 2) * k), Trunc(Trunc(H / 2) * k)};
    EEL_OBJECT* g = NewGroup(Trunc(W * k), Trunc(H * k));
    if (!g) return -1;
    s->element = g;
    const bool isLine = type == 20;
    int32_t inset = 0;
    const bool effect = type >= 136 && type <= 175;
    const bool lined = s->line && s->typeInfo->fLine;
    if (s->typeInfo->fFilled || s->typeInfo->fLine) {
        // A shape turned onto its side is drawn in a box with the sides exchanged, so that after
        // the turn it fills the W x H frame.
        const int32_t Wp = swap ? H : W, Hp = swap ? W : H;
        if (type == 0) {
            etxshp_FreeForm(o, out, Wp, Hp, g);
        } else if (type == 20 || type == 32) {
            if (lined) {
                if (s->line->startArrowhead || s->line->endArrowhead) etxshp_ArrowLine(o, out, Wp, Hp, g, 0);
                else etxshp_PlainLine(o, out, Wp, Hp, g);
            }
        } else if (etxShapeIsConnector(type)) {
            if (lined) etxShapeConnector(o, out, Wp, Hp, g);
        } else if (etxShapeIsWedge(type)) {
            etxShapeWedge(o, out, W, H, g);
        } else if (effect) {
            // Types 136 to 175 draw geometry only when their text effect is vertical; otherwise
            // the group stays empty at this point.
            if (s->textEffect && s->textEffect->vertical) g_later.geometry(o, out, Wp, Hp, g);
        } else if (type == 75 && lined) {
            const int32_t lw = s->line->lineWidth;
            // A picture frame's outline is drawn outside the picture, the further out the thicker
            // the line: width 10 gives 20, 30 gives 30 and 100 gives 60. The box grows by twice
            // this, and the final move takes it off x and y again.
            inset = lw <= 20 ? lw * 2 : lw > 40 ? Trunc(lw * 0.6) : lw;
            g_later.geometry(o, out, Wp + 2 * inset, Hp + 2 * inset, g);
        } else {
            g_later.geometry(o, out, Wp, Hp, g);
        }
        // Mirroring and rotation.
        const bool fh = s->frame.flipH != 0, fv = s->frame.flipV != 0;
        if (s->frame.rotation == 0) {
            Mirror(g, c, fh, fv);
        } else {
            bool apply = true;
            // A rotated shape with text, other than types 0, 1, 20 and 202, is flipped and turned
            // here only if its text begins with a page setup object.
            if (type != 0 && type != 1 && type != 20 && type != 202 && s->text) {
                EtxObject* first = etxobj_FirstChild(s->text);
                apply = first && first != s->text && first->kind == kPageSetup;
            }
            if (apply) {
                if (!isLine) {
                    // Brings the centre of the swapped box onto c before the turn. With W 400 and
                    // H 200 the 200 x 400 drawing has its centre at (100, 200); the move by (100,
                    // -100) puts it at (200, 100).
                    if (swap) EEL_MoveObject(nullptr, g, Trunc((W - H) * 0.5 * k), Trunc((H - W) * 0.5 * k));
                    Mirror(g, c, fh, fv);
                    // A single flip reverses the sense of the turn, while two flips cancel out.
                    // For a = 900 the call gets 2700 unflipped and 900 when flipped one way.
                    EEL_RotateObject(nullptr, g, &c, (fh != fv) ? a : 3600 - a, 1);
                } else {
                    // No mirroring for a line: etxshp_NormaliseRotation has already worked the
                    // flips into its angle, and doing both would flip it twice.
                    EEL_RotateObject(nullptr, g, &c, 3600 - a, 1);
                }
            }
        }
        // The move to the page position comes last because c, the centre of the flips and turns,
        // is measured from the group's own origin.
        if (x || y || inset) EEL_MoveObject(nullptr, g, Trunc((x - inset) * k), Trunc((y - inset) * k));
    } else if (x || y) {
        EEL_MoveObject(nullptr, g, Trunc(x * k), Trunc(y * k));
    }
    // Picture and text join after the group has been turned and moved, so they are neither
    // mirrored nor shifted twice. Each is given x and y itself, and the text its own angle.
    if (type == 75) AddPicture(s, out, W, H, x, y, g);
    if (s->text) etxshptext_Layout(o, out, x, y, W, H, textAngle, g);
    return 0;
}

// Lays out a group by laying out its members at page positions and collecting their elements; a
// shape without a group box goes to etxshp_LayoutSingle. Returns -1 when o is no shape or no group
// element can be had.
int32_t etxshp_LayoutDepth(EtxObject* o, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy,
                           int32_t depth) {
    ShapeObject* s = ShapeOf(o);
    if (!s) return -1;
    if (!s->groupBox) return etxshp_LayoutSingle(o, out, x, y, sx, sy);
    if (s->element) return 0;
    const double k = Scale(out);
    const int32_t w = s->frame.right - s->frame.left, h = s->frame.bottom - s->frame.top;
    EEL_OBJECT* g = NewGroup(0, 0);
    if (!g) return -1;
    // A new group's rectangle contains the origin; it is reset so that widening yields the extent
    // of the members alone.
    EEL_InitMer(&g->u.group.mer);
    s->element = g;
    int32_t a = 0, t = 0;
    etxshp_NormaliseRotation(kShapeTypeGroup, &s->frame, s->frame.rotation, w, h, &a, &t);
    const bool swap = etxshp_RotationSwaps(o, float(a) / 10.0f) != 0;
    const int32_t gw = s->groupBox->right - s->groupBox->left, gh = s->groupBox->bottom - s->groupBox->top;
    // A group box without extent lays its members out unscaled.
    float msx, msy;
    // Members are laid out before the group is turned, so a group on its side maps its box onto
    // the exchanged frame. A 1000 x 1000 box in a 2000 x 1000 frame at scale 1 gives factors 2 and
    // 1 upright, 1 and 2 when swapped.
    if (!swap) {
        msx = gw ? float(double(w) * sx / gw) : 1.0f;
        msy = gh ? float(double(h) * sy / gh) : 1.0f;
    } else {
        msx = gw ? float(double(h) * sy / gw) : 1.0f;
        msy = gh ? float(double(w) * sx / gh) : 1.0f;
    }
    // Groups nested to the limit get an empty element, which bounds the recursion. The member list
    // is a ring that ends at its head.
    if (depth < kShapeMaxNesting && s->members) {
        for (EtxObject* m = etxobj_FirstChild(s->members); m && m != s->members; m = etxobj_Next(m)) {
            ShapeObject* ms = ShapeOf(m);
            if (!ms) continue;
            // A member's position is relative to the group box. With left 300, box left 100,
            // factor 2 and x 50 it lands at 450. Doubles, 64 bits and the clamp keep extreme
            // coordinates from wrapping.
            const int32_t mx = etxoshp_ClampCoord(int64_t(x) + Trunc((double(ms->frame.left) - s->groupBox->left) * msx));
            const int32_t my = etxoshp_ClampCoord(int64_t(y) + Trunc((double(ms->frame.top) - s->groupBox->top) * msy));
            etxshp_LayoutDepth(m, out, mx, my, msx, msy, depth + 1);
            if (ms->element) {
                EEL_AppendObject(g, ms->element);
                Widen(g, ms->element);
                // The group now holds the element. Clearing the member's pointer leaves a single
                // holder and lets the member be laid out anew, since a set pointer ends its layout
                // early.
                ms->element = nullptr;
            }
        }
    }
    const bool fh = s->frame.flipH != 0, fv = s->frame.flipV != 0;
    if (fh || fv || a) {
        const int32_t ww = Trunc(w * sx * k), hh = Trunc(h * sy * k);
        // Members already stand at page positions, so the centre includes x and y. When swapped
        // they fill a box hh wide and ww high.
        EEL_POINT c{Trunc(double(Trunc(x * k)) + (swap ? hh : ww) / 2), Trunc(double(Trunc(y * k)) + (swap ? ww : hh) / 2)};
        Mirror(g, c, fh, fv);
        if (a) {
            EEL_RotateObject(nullptr, g, &c, (fh == fv) ? 3600 - a : a, 1);
            // The turn leaves the frame centred on the swapped box. With ww 2000 and hh 1000 the
            // centre moves by (500, -500), which puts the frame's corner back at x, y.
            if (swap) EEL_MoveObject(nullptr, g, ww / 2 - hh / 2, hh / 2 - ww / 2);
        }
    }
    return 0;
}

int32_t etxshp_Layout(EtxObject* o, const EtxShapeOutput* out, int32_t x, int32_t y, float sx, float sy) {
    return etxshp_LayoutDepth(o, out, x, y, sx, sy, 0);
}

// ---- placement ----

int32_t etxshp_PlaceBox(EtxObject* o, const EtxShapePlaceInput& in, EtxShapePlaceResult* res) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->anchor || !res) return -1;
    // Looked up on the first call only and kept for the later ones.
    static const int32_t bxColumn = Tok("shpbxcolumn"), bxMargin = Tok("shpbxmargin"), bxPage = Tok("shpbxpage"),
                         byMargin = Tok("shpbymargin"), byPage = Tok("shpbypage"), byPara = Tok("shpbypara"),
                         wpBaseline = Tok("quorelwpbaseline");
    ShapeAnchor& A = *s->anchor;
    *res = EtxShapePlaceResult{};
    // Page numbers count from 1. With facing pages only odd ones get the gutter, so page index 0
    // does and 1 does not; evenBreak drops it for both.
    const int32_t n = in.pageIndex + 1;
    int32_t g = in.gutter;
    if (in.facing) g = in.evenBreak ? 0 : (n & 1) ? in.gutter : 0;
    int32_t x = 0, y = 0;
    bool vertical = true;
    if (A.hAnchor == bxColumn) x = s->frame.columnOffset + in.columnLeft + g;
    else if (A.hAnchor == bxMargin) x = in.leftMargin + g;
    else if (A.hAnchor == bxPage) x = 0;
    else vertical = false;
    const bool para = A.vAnchor == byPara;
    // An unknown horizontal anchor leaves both x and y at 0, whatever the vertical anchor says.
    if (vertical) {
        if (A.vAnchor == byMargin) y = in.bodyLimit ? in.bodyTop : 0;
        else if (A.vAnchor == byPage) y = 0;
        else if (para) y = (s->flags & 2u) ? s->absoluteTop : (A.byIgnore && A.posrelv == 3) ? in.lineTop : in.paraTop;
        else if (A.vAnchor == wpBaseline) y = -in.baselineOffset;
    }
    int32_t t = s->frame.top, b = s->frame.bottom;
    const int32_t height = b - t, width = s->frame.right - s->frame.left;
    int32_t align = t;
    // A set posv replaces the frame's top with an alignment against margins, page, paragraph or
    // line. The value is still relative to y, which is added later.
    if (A.posv != 0) {
        const int32_t ref = A.byIgnore ? A.posrelv : A.vAnchor == byMargin ? 0 : A.vAnchor == byPage ? 1 : para ? 2 : -1;
        const int32_t H = in.pageHeight, M = in.topMargin + in.bottomMargin;
        switch (ref) {
        case 0: {
            // With H 15840, M 2880 and a shape 1440 high at t = 0, centring gives 5760 and the
            // bottom 11520.
            const int32_t v[6] = {t, 0, (H - M - b + t) / 2, t + H - M - b, 0, t + H - M - b};
            align = A.posv >= 1 && A.posv <= 5 ? v[A.posv] : t;
            break;
        }
        case 1: {
            // As for the margins but over the whole page; values 4 and 5 stay 360 twips clear of
            // its top and bottom edges.
            const int32_t v[6] = {t, 0, (H - b + t) / 2, t + H - b, 360, H - b + t - 360};
            align = A.posv >= 1 && A.posv <= 5 ? v[A.posv] : t;
            break;
        }
        case 3:
            if (A.posv == 2) {
                // Aligning to the line rewrites the frame itself: a shape 400 high runs from -200
                // to 200 when centred and from -400 to 0 when standing on the line.
                s->frame.top = -std::abs((b - t) / 2), s->frame.bottom = -s->frame.top, s->flags |= 1u;
            } else if (A.posv == 3 || A.posv == 5) {
                s->frame.top = -std::abs(b - t), s->frame.bottom = 0, s->flags |= 1u;
            }
            align = A.posv == 2 || A.posv == 3 || A.posv == 5 ? s->frame.top : 0;
            break;
        default:
            align = t;
            break;
        }
        // Keeps an aligned shape from rising above its paragraph. It depends on flag 1, which the
        // line cases above have just set, so a centred shape's -200 becomes 0 here.
        if (para && A.wrapType != 3 && align < 0 && (s->flags & 1u) && in.mode != 1) align = 0;
    }
    res->x = x, res->y = y;
    // Wrap distances are in EMU, 635 to the twip: 114300 gives 180.
    const int32_t distTop = A.dyWrapDistTop / 635, distBottom = A.dyWrapDistBottom / 635;
    const int32_t distLeft = A.dxWrapDistLeft / 635, distRight = A.dxWrapDistRight / 635;
    int32_t top = align + y, bottom;
    int32_t shapeTop = top;
    const int32_t type = s->typeInfo ? s->typeInfo->shapeType : kShapeTypeGroup;
    if (para && type == 75 && top < 0 && A.wrapType != 3) {
        top = 0;
        bottom = std::min(distBottom + height, in.pageHeight);
        if (bottom == in.pageHeight) top = in.pageHeight - height;
        shapeTop = top;
    } else if (para && int64_t(height) + top > in.pageHeight) {
        // A shape that would run off the page bottom is pushed up to end there. At top 14000 and
        // height 3000 on a page of 15840, the shape starts at 12840 and its wrap box higher by
        // distTop.
        bottom = in.pageHeight;
        top = in.pageHeight - distTop - height;
        shapeTop = in.pageHeight - height;
        s->flags |= 1u;
    } else {
        // The bottom must be worked out before the top distance comes off, or the box would end
        // too high by that distance.
        bottom = distBottom + height + top;
        top -= distTop;
        if (para && s->frame.top < 0) s->flags |= 1u;
    }
    // The column the anchor lies in.
    int32_t colL = in.leftMargin, colR = in.leftMargin + in.columnWidth;
    if (in.columns >= 2) {
        int32_t left = in.leftMargin;
        colL = left, colR = left + in.columnWidth;
        for (int32_t i = 0; i < in.columns; ++i) {
            // The last column starting at or left of the anchor wins. With margin 1440, width 4000
            // and gap 720 an anchor at 7000 falls in the column from 6160 to 10160; one left of
            // them all keeps the first.
            if (left <= in.anchorX) colL = left, colR = left + in.columnWidth;
            left += in.columnWidth + in.columnGap;
        }
    }
    const int32_t sx0 = x + s->frame.left;
    int32_t L = sx0 - distLeft, R = sx0 + width + distRight;
    int32_t shapeLeft = sx0;
    // A shape laid out in its table cell stays within the cell rather than the page.
    const bool inCell = in.inCell && A.layoutInCell && in.cellRight > in.cellLeft;
    if (inCell) {
        if (sx0 < in.cellLeft) {
            L = in.cellLeft, R = L + width + distRight, shapeLeft = in.cellLeft;
        } else if (int64_t(L) + width > in.cellRight) {
            R = in.cellRight, L = in.cellRight - distLeft - width, shapeLeft = in.cellRight - width;
        }
    } else if (sx0 < 0) {
        L = 0, R = width + distRight, shapeLeft = 0;
    } else if (int64_t(L) + width > in.pageWidth) {
        // The shape is pushed back from the right edge. On a 12240 page, a 2000 wide shape at
        // 11000 with distance 180 moves to 10240, its box starting at 10060.
        R = in.pageWidth, L = in.pageWidth - distLeft - width, shapeLeft = in.pageWidth - width;
    }
    int32_t boxL = L, boxR = R;
    if (A.wrapType != 1) {
        int32_t side = A.wrapSide;
        if (side == 3) {
            // Side 3 picks the roomier side for the text. With no room on one of them it becomes
            // 0, and the box stays that of the shape and its distances.
            const int32_t leftSpace = L - colL, rightSpace = colR - R;
            side = (leftSpace <= 0 || rightSpace <= 0) ? 0 : leftSpace > rightSpace ? 1 : 2;
        }
        // The box is the area closed to text, so text on the left alone means blocking from the
        // shape to the column's right edge, and side 2 the reverse.
        if (side == 1) boxL = L, boxR = colR;
        else if (side == 2) boxL = colL, boxR = R;
        res->side = side;
    } else if (L < colR && R > colL) {
        // With wrap type 1 no text runs beside the shape, so the box spans the whole column or
        // cell; a shape clear of the column blocks nothing.
        boxL = inCell ? in.cellLeft : colL, boxR = inCell ? in.cellRight : colR;
    } else {
        boxL = boxR = 0;
    }
    res->left = boxL, res->right = boxR, res->top = top, res->bottom = bottom;
    res->shapeLeft = shapeLeft, res->shapeTop = shapeTop;
    // Only a placed result becomes a float in etxshp_Place. Wrap type 3 never does, and in mode 1
    // only a shape laid out in its cell does.
    res->placed = !(A.wrapType == 3 || (in.mode == 1 && !(in.inCell && A.layoutInCell)));
    return 0;
}

// Computes the shape's box from the current layout state, records it on the shape and among the
// context's floats, and lays the shape out if layOut is set. Returns 0 also when there was nothing
// to place.
int32_t etxshp_Place(EtxObject* o, EtxObject* anchor, EtxLayoutState* st, int32_t layOut) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !st) return 0;
    EtxLayoutContext* c = st->context;
    EtxShapeOutput out{c, st, st->resolution > 0 ? st->resolution : 1, nullptr, nullptr, 0};
    if (c && c->fmtDoc) out.document = nullptr;
    const EtxFramePage* page = c ? c->page : nullptr;
    if (!s->anchor || !page) {
        // Without an anchor or a page there is no position to work out, so the shape is only laid
        // out.
        if (layOut) etxshp_Layout(o, &out, 0, 0, 1.0f, 1.0f);
        return 0;
    }
    EtxShapePlaceInput in{};
    in.pageIndex = st->pageIndex;
    in.pageWidth = page->pageWidth, in.pageHeight = page->pageHeight;
    // A page that grows across has no right edge yet to push a shape back from: a sheet's page
    // is as wide as its cells and shapes make it.
    if (page->flags & 8u) in.pageWidth = std::numeric_limits<int32_t>::max();
    in.leftMargin = st->leftMargin, in.topMargin = std::max(0, st->topMargin), in.bottomMargin = st->bottomMargin;
    in.gutter = page->gutter;
    in.facing = (page->flags & 1) != 0, in.evenBreak = (page->flags & 2) != 0;
    in.columns = page->columns, in.columnWidth = page->columnWidth, in.columnGap = page->columnGap;
    in.columnLeft = st->currentX;
    in.bodyTop = in.topMargin, in.bodyLimit = page->pageHeight - st->bottomMargin;
    // The layout's paragraph and line tops are page coordinates, as the floats are.
    in.paraTop = st->paraTop;
    in.lineTop = st->lineTop;
    in.anchorX = st->penX;
    in.mode = c ? int32_t(c->mode & 3u) : 0;
    in.inCell = st->inCell;
    in.cellLeft = st->cellLeft, in.cellRight = st->cellRight;
    EtxShapePlaceResult r{};
    if (etxshp_PlaceBox(o, in, &r) != 0) return 0;
    if (!s->placement) {
        s->placement = new (std::nothrow) ShapePlacement{r.left, r.right, r.top, r.bottom, 0, o, nullptr, 1, nullptr};
    } else {
        ShapePlacement& p = *s->placement;
        const bool same = p.left == r.left && p.right == r.right && p.top == r.top && p.bottom == r.bottom;
        p.left = r.left, p.right = r.right, p.top = r.top, p.bottom = r.bottom;
        // Bit 1 says that the box came out the same as the time before; a new placement starts
        // without it.
        p.flags = same ? (p.flags | 1u) : (p.flags & ~1u);
    }
    if (s->placement) s->placement->anchorLine = anchor;
    // The shape's own corner is kept apart from the placement, whose box also covers wrap
    // distances and blocked column space.
    s->pageX = r.shapeLeft, s->pageY = r.shapeTop;
    if (r.placed && c) {
        const uint32_t wrap = uint32_t(std::clamp(s->anchor->wrapType, 0, 15));
        bool listed = false;
        // A float already listed for this shape is updated in place, so placing it again does not
        // add a second one.
        for (EtxFloatRect* f = c->floats; f; f = f->next)
            if (f->object == o) {
                const bool same = f->left == r.left && f->right == r.right && f->top == r.top && f->bottom == r.bottom;
                f->left = r.left, f->right = r.right, f->top = r.top, f->bottom = r.bottom;
                f->flags = (same ? (f->flags | 1u) : (f->flags & ~1u)) | 2u | (wrap << 8);
                listed = true;
            }
        if (!listed) {
            // The wrap type sits above the low eight flag bits, so type 2 gives flags 0x202; the
            // clamp holds it to four bits.
            EtxFloatRect fresh{r.left, r.right, r.top, r.bottom, 2u | (wrap << 8), o, anchor, 1, nullptr};
            EtxCtxAddFloat(c, &fresh);
        }
    }
    if (layOut) {
        const uint32_t mode = c ? c->mode : 0;
        if (c) c->mode = (c->mode & ~3u) | 1u;
        etxshp_Layout(o, &out, 0, 0, 1.0f, 1.0f);
        // The low mode bits are 1 while the shape's content is laid out. Afterwards the old value
        // returns if it was 1 or the wrap type is 3; otherwise they become 2, so mode 0 with wrap
        // type 2 ends as 2.
        if (c) c->mode = (c->mode & ~3u) | (((mode & 3u) == 1u || s->anchor->wrapType == 3) ? (mode & 3u) : 2u);
    }
    return 0;
}

// Places the anchored shapes that come before the first paragraph, section, table row or text run,
// without laying them out. The walk also ends at end or after 4096 objects.
void EtxShapePrePlace(EtxObject* first, EtxObject* end, EtxLayoutState* st) {
    int32_t guard = 0;
    for (EtxObject* o = first; o && o != end && guard < 4096; o = etxobj_WalkNext(o), ++guard) {
        if (o->kind == kParagraph || o->kind == kSection || o->kind == kTableRow || o->kind == kTextRun) break;
        if (ShapeOf(o) && ShapeOf(o)->anchor) etxshp_Place(o, nullptr, st, 0);
    }
}

// Gives the corner stored by the last etxshp_Place, or -1 if the shape has no placement yet.
// Either pointer may be null.
int32_t etxshp_PagePosition(EtxObject* o, int32_t* x, int32_t* y) {
    ShapeObject* s = ShapeOf(o);
    if (!s || !s->placement) return -1;
    if (x) *x = s->pageX;
    if (y) *y = s->pageY;
    return 0;
}

}  // namespace etx
