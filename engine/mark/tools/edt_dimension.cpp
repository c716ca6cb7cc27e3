// The dimension tool: three clicks of an extension-line dimension, two of a linear one or of
// a leader, the typed text, and the group of text, extension lines and arrows it leaves.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "edt_draw.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::edt {
namespace {

// The tool's distances in extended work units.
const int32_t kA = 10 * 4096, kB = 15 * 4096, kG = 20 * 4096;

// The same memory holds the clicked points during a gesture and the typed text while Build's
// dialog is open. Down and Move return early when it is null, so the handlers behind them may
// index it freely.
EEL_POINT* Pts(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }
// The style the rubber band draws by, and style 0's click stage.
int32_t& SketchStyle(Ctx& c) { return c.area->toolScratch[0]; }
int32_t& Stage(Ctx& c) { return c.area->toolScratch[1]; }

// In measurement mode the tool runs with a null layer, so the page's first layer lends its map.
// The result may still be null, which MoveTail checks for.
const MPL_Map* MapOf(Ctx& c, OBJ_Object* layer) { return LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)); }
// Drawing works as a toggle: a second call with the same points takes the band away again. Each
// change to a point therefore sits between two calls, the first with the old points and the second
// with the new ones.
void Rubber(Ctx& c, OBJ_Object* layer) { SketchElement(c.gui, layer, &c.area->element, c.view, MapOf(c, layer)); }
MPL_Point Current(Ctx& c) { return {c.area->currentPoint[0], c.area->currentPoint[1]}; }

// Offsets are added in 64 bits and clamped here, because a coordinate near the int32_t limit plus
// 20 * 4096 would otherwise overflow.
int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Writes the snapped position back, so that Current gives the snapped point from here on. The
// ortho step measures from the first click, so callers ask for it only while a gesture is running
// and Pts[0] is set.
void Snap(Ctx& c, OBJ_Object* layer, bool ortho) {
    MPL_Point p = Current(c);
    SnapToGrid(&p, MapOf(c, layer), c.view);
    if (ortho) OrthoSnap(&p, Pts(c)[0], c.view);
    c.area->currentPoint[0] = p.x, c.area->currentPoint[1] = p.y;
}

// Needs Snap to have run, since all three points start at the current point and the first band has
// no length. The reference window disabled here is enabled again by Finish or by dim_Key, which
// also release the mouse; every way out of a gesture must do both.
void Start(Ctx& c, int32_t style) {
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    CaptureMouse(c);
    EEL_POINT* p = Pts(c);
    p[0] = p[1] = p[2] = Current(c);
    SketchStyle(c) = style;
    Stage(c) = 0;
}

// Runs at the end of each move, after the band has been redrawn. The sketch cursor takes window
// coordinates and the status line display coordinates, so the snapped point is converted twice.
void MoveTail(Ctx& c, OBJ_Object* layer) {
    const MPL_Map* map = MapOf(c, layer);
    if (!map) return;
    const MPL_Point w = ToWindow(map, Current(c));
    MoveSketchCursor(c, layer, w.x, w.y);
    MPL_Point disp{};
    const MPL_Point cur = Current(c);
    MPL_PT_XWORKtoDISP(&cur, &disp, map);
    COM_StatusCursor(c.gui, disp.x, disp.y);
}

// Works on a copy of the points. Callers read 0 as no possible dimension line, 1 as a line along x
// and any other value as a line along y.
int32_t Orientation(const EEL_POINT* p) {
    EGF_DIMREC r{p[0], p[1], p[2], 0};
    EGF_CalcDimOrient(&r);
    return r.orientation;
}

// ---- members ------------------------------------------------------------------------------

EEL_MEAS Meas(const CFG_Measure& m) { return EEL_MEAS{uint32_t(m.unit), 0, m.value}; }

} // namespace
} // namespace vx::edt

using namespace vx::edt;

VX_EXPORT void dim_SetLineAttributes(EEL_OBJECT* line, const CFG_ToolSettings* t) {
    EEL_LineParms& l = line->u.line.line;
    l.width = Meas(t->dimThickness);
    l.colour = t->dimColour;
    l.lineStyle = uint32_t(t->dimLineStyle);
    // The low 11 bits come from the settings' style word and the higher flags of the line stay as
    // they were.
    l.lineFlags = (l.lineFlags & ~0x7FFu) | (t->dimStyleWord & 0x7FFu);
}

VX_EXPORT void dim_SetArrowAttributes(EEL_OBJECT* arrow, const CFG_ToolSettings* t) {
    EEL_ARROW& a = arrow->u.arrow;
    a.width = Meas(t->dimThickness);
    a.headSize = Meas(t->dimHeadLength);
    a.colour = t->dimColour;
    a.lineStyle = uint32_t(t->dimLineStyle);
    // Takes 17 bits where a line takes 11. Bits 15 and 16 are among them, and LeaderMembers tests
    // those to decide on a second arrow.
    a.arrowFlags = (a.arrowFlags & ~0x1FFFFu) | (t->dimStyleWord & 0x1FFFFu);
}

VX_EXPORT void dim_SetTextAttributes(EEL_OBJECT* text, const CFG_ToolSettings* t) {
    EEL_TextParms& p = text->u.text.parms;
    p.colour = t->dimColour;
    p.faceFlags = uint32_t(t->dimTextTypeface);
    snprintf(p.fontName, sizeof p.fontName, "%s", t->dimTextFont);
    p.height = Meas(t->dimTextHeight);
    p.width = Meas(t->dimTextWidth);
    // The text's seven flags sit above the arrow's 17 bits in the same style word. Bit 19 there,
    // for example, becomes bit 2 here, value 4.
    p.textFlags = (p.textFlags & ~0x7Fu) | ((t->dimStyleWord >> 17) & 0x7Fu);
    // This is the angle as set for the display. Build replaces it with the work angle before the
    // text is measured.
    p.angle = t->dimTextRotation;
    // Character set 1 until the font name says otherwise.
    p.charset = 1;
    if (strchr(p.fontName, '<')) {
        uint8_t cs = 1;
        if (FNT_FontGetCharsetFromFontName(0, &cs, p.fontName, 0) == 0) p.charset = cs;
    }
}

// Returns 4 after Cancel and 0 when the text has no buffer. The buffer must be as large as the
// window's point buffer, because its last byte is written below whatever the dialog returned.
VX_EXPORT int32_t dim_AskText(COM_GUI* gui, EEL_OBJECT* text) {
    char* buffer = text->u.text.text;
    if (!buffer) return 0;
    buffer[0] = '\0';
    EDT_TextRequest req = EDT_MakeTextRequest(buffer, 117, 3, 7998, 0, text->u.text.parms.charset);
    uint32_t& f = text->u.text.parms.textFlags;
    if (WIN_InBidi()) {
        if (WIN_InRightToLeftMode()) {
            // For styles 0 and 1, LinearMembers later sets the low alignment bits anew, so only
            // the changes to 0x1000 and 0x2000 last. A leader keeps all that is chosen here.
            req.options |= 4;
            f = (f | 0x1000u) & ~0x2000u;
            f = (f & ~(1u | 4u | 32u | 64u)) | 2u;
        } else {
            f &= ~(0x1000u | 0x2000u);
            f &= ~(1u | 2u | 4u | 32u | 64u);
        }
    }
    const int32_t answer = DLG_AcquireText(gui, &req);
    // Ends the text inside the buffer, so that Build's strlen cannot run past it.
    buffer[EDT_POINT_BUFFER_POINTS * 2 * sizeof(int32_t) - 1] = '\0';
    // Cancel may show in the return value or in the request's result, and either one is reported
    // as 4.
    return (answer & 4) || (req.result & 4) ? 4 : answer;
}

namespace vx::edt {
namespace {

EEL_OBJECT* NewLine(const CFG_ToolSettings* t, const EEL_POINT& a, const EEL_POINT& b) {
    EEL_OBJECT* l = EEL_AllocObject(5);
    if (!l) return nullptr;
    dim_SetLineAttributes(l, t);
    l->u.line.start = a, l->u.line.end = b;
    return l;
}

// Attributes and both ends are set first, because EGF_CalcArrow works the arrow out from them.
EEL_OBJECT* NewArrow(const CFG_ToolSettings* t, const EEL_POINT& tail, const EEL_POINT& tip, const MPL_Map* map) {
    EEL_OBJECT* a = EEL_AllocObject(7);
    if (!a) return nullptr;
    dim_SetArrowAttributes(a, t);
    a->u.arrow.tail = tail, a->u.arrow.tip = tip;
    EGF_CalcArrow(a, map);
    return a;
}

// A member that could not be allocated is left out, and the rest of the group is still built.
void Add(EEL_OBJECT* group, EEL_OBJECT* member) {
    if (member) EEL_AppendObject(group, member);
}

// Moving the anchor makes the text's box stale, so the two are always updated together.
// LinearMembers and LeaderMembers call this once to measure the text and again to place it.
void SetAnchor(EEL_OBJECT* text, int64_t x, int64_t y, const MPL_Map* map) {
    text->u.text.anchor = {Sat(x), Sat(y)};
    EGF_CalcTextMer(text, map);
}

// Styles 0 and 1: the text on the dimension line, moved out when it does not fit, and the
// arrows (with the extension lines before them for style 0).
void LinearMembers(EEL_OBJECT* group, EEL_OBJECT* text, const EEL_POINT* p, int32_t style, int32_t orientation,
                   const CFG_ToolSettings* t, const MPL_Map* map) {
    const int64_t A = kA, B = kB;
    const bool ext = style == 0;
    int64_t cx, cy;
    if (orientation == 1) {
        // The difference is taken in 64 bits, since two points far apart can differ by more than
        // an int32_t holds.
        cx = p[0].x + (int64_t(p[1].x) - p[0].x) / 2;
        cy = ext ? p[2].y : p[0].y;
    } else {
        cx = ext ? p[2].x : p[0].x;
        cy = p[0].y + (int64_t(p[1].y) - p[0].y) / 2;
    }
    uint32_t& f = text->u.text.parms.textFlags;
    // Replaces the alignment bits from the settings, because the fitting below reckons from an
    // anchor at the middle of the dimension line.
    f = (f & ~(1u | 2u | 8u | 32u | 64u)) | 4u | 16u;
    SetAnchor(text, cx, cy, map);
    const EEL_MER m = text->u.text.mer;
    MPL_Meas in{int32_t(t->dimTextHeight.unit), t->dimTextHeight.value}, out{0, 0.0};
    MPL_XlatMEAStoMEAS(&in, &out, map);
    const double hd = out.value * 4096.0;
    // The text height in extended units. A value that is not finite counts as 0 and a huge one is
    // clamped, as converting it to an integer would otherwise be undefined.
    const int64_t h = std::isfinite(hd) ? int64_t(std::clamp(hd, -2e9, 2e9)) : 0, h2 = h / 2;
    const int32_t rot = text->u.text.parms.angle;
    // Angles are in tenths of a degree. Text at an angle other than a quarter turn is never moved
    // out and stays at the middle even when it does not fit.
    const bool flat = rot == 0 || rot == 1800, upright = rot == 900 || rot == 2700;
    int64_t s1, s2;
    int64_t tx = cx, ty = cy;
    if (orientation == 1) {
        const int64_t lo = std::min(p[0].x, p[1].x), hi = std::max(p[0].x, p[1].x);
        // The text needs 25 units free on both sides for the arrows to go inside. With points at 0
        // and 100 and text from 40 to 60, 40 - 25 = 15 and 60 + 25 = 85 both lie within, so it
        // fits.
        if (m.x1 - A - B >= lo && m.x2 + B + A <= hi) {
            s1 = m.x1, s2 = m.x2;
        } else {
            s1 = lo - B, s2 = hi + B;
            // With the arrows outside, 10 units of clearance are enough for the text to stay.
            // Between points at 0 and 60, text from 20 to 40 fails the first test (20 - 25 = -5)
            // but passes this one (10 and 50).
            if (!(m.x1 - A >= lo && m.x2 + A <= hi)) {
                const int64_t w = std::llabs(int64_t(m.x2) - m.x1);
                // The outer arrow's tail ends 25 units past the high end. Style 0 puts the text's
                // anchor half its width plus 35 units past that end, style 1 half its width plus
                // 25.
                if (flat) tx = hi + w / 2 + (ext ? 2 * A : A) + B;
                else if (upright) tx = hi + A + B + 2 * h2;
            }
        }
    } else {
        const int64_t lo = std::min(p[0].y, p[1].y), hi = std::max(p[0].y, p[1].y);
        if (m.y1 - A - B >= lo && m.y2 + B + A <= hi) {
            s1 = m.y1, s2 = m.y2;
        } else {
            s1 = lo - B, s2 = hi + B;
            if (!(m.y1 - A >= lo && m.y2 + A <= hi)) {
                const int64_t hgt = std::llabs(int64_t(m.y2) - m.y1);
                // Along y the text leaves past the low end, where along x it leaves past the high
                // one.
                if (flat) ty = lo - 2 * h2 - B - A;
                else if (upright) ty = lo - hgt / 2 - (ext ? 2 * A : A) - B;
            }
        }
    }
    SetAnchor(text, tx, ty, map);
    EEL_AppendObject(group, text);
    if (ext) {
        if (orientation == 1) {
            // The sign points from the first measured point to the dimension line and serves both
            // extension lines. Each starts 10 units off its point and runs 10 past the dimension
            // line: with p[0].y at 0 and p[2].y at -20, the first runs from -10 to -30.
            const int64_t d = p[2].y <= p[0].y ? -1 : 1;
            Add(group, NewLine(t, {p[0].x, Sat(p[0].y + A * d)}, {p[0].x, Sat(p[2].y + A * d)}));
            Add(group, NewLine(t, {p[1].x, Sat(p[1].y + A * d)}, {p[1].x, Sat(p[2].y + A * d)}));
        } else {
            const int64_t d = p[2].x <= p[0].x ? -1 : 1;
            Add(group, NewLine(t, {Sat(p[0].x + A * d), p[0].y}, {Sat(p[2].x + A * d), p[0].y}));
            Add(group, NewLine(t, {Sat(p[1].x + A * d), p[1].y}, {Sat(p[2].x + A * d), p[1].y}));
        }
    }
    // Tails lie half this span plus 10 units from the middle. Text from 40 to 60 between 0 and 100
    // gives tails at 30 and 70 with arrows pointing outwards. Points at 0 and 30 with no room give
    // s1 = -15 and s2 = 45, so tails at -25 and 55 and arrows pointing inwards.
    const int64_t half = (s2 - s1) / 2;
    if (orientation == 1) {
        const int32_t line = ext ? p[2].y : p[0].y;
        // Sorting the ends keeps each tail on the side of its own tip, whichever point was clicked
        // first.
        const int32_t lo = std::min(p[0].x, p[1].x), hi = std::max(p[0].x, p[1].x);
        Add(group, NewArrow(t, {Sat(cx - half - A), line}, {lo, line}, map));
        Add(group, NewArrow(t, {Sat(cx + half + A), line}, {hi, line}, map));
    } else {
        const int32_t line = ext ? p[2].x : p[0].x;
        const int32_t lo = std::min(p[0].y, p[1].y), hi = std::max(p[0].y, p[1].y);
        Add(group, NewArrow(t, {line, Sat(cy - half - A)}, {line, lo}, map));
        Add(group, NewArrow(t, {line, Sat(cy + half + A)}, {line, hi}, map));
    }
}

// Style 2: the shelf from the knee along the display's horizontal, the text clear of its
// end, the leader (and the second head's arrow) and the shelf line.
void LeaderMembers(EEL_OBJECT* group, EEL_OBJECT* text, EEL_POINT* p, const CFG_ToolSettings* t,
                   const MPL_Map* map) {
    const int64_t A = kA;
    int32_t dx = 0, dy = 0;
    // The shelf runs on from the knee, away from the tip: at rotation 0, a tip at x = 0 and a knee
    // at 50 units put its end at 70. When tip and knee are level on that axis, rotations 0 and 1
    // go the positive way, 2 and 3 the negative. Another rotation leaves the shelf without length.
    switch (map->rotation) {
    case 0: dx = p[1].x < p[0].x ? -1 : 1; break;
    case 1: dy = p[1].y < p[0].y ? -1 : 1; break;
    case 2: dx = p[0].x < p[1].x ? 1 : -1; break;
    case 3: dy = p[0].y < p[1].y ? 1 : -1; break;
    default: break;
    }
    p[2] = {Sat(p[1].x + int64_t(kG) * dx), Sat(p[1].y + int64_t(kG) * dy)};
    // Placed at the origin only to measure the text; its real anchor depends on the width and
    // height found here.
    SetAnchor(text, 0, 0, map);
    const int64_t w = std::llabs(int64_t(text->u.text.mer.x2) - text->u.text.mer.x1);
    const int64_t h = std::llabs(int64_t(text->u.text.mer.y2) - text->u.text.mer.y1);
    const int64_t x = p[2].x, y = p[2].y;
    const int32_t r = text->u.text.parms.angle;
    // Only quarter turns have a row in the shift tables. At any other angle the anchor stays on
    // the end of the shelf.
    const int ri = r == 0 ? 0 : r == 900 ? 1 : r == 1800 ? 2 : r == 2700 ? 3 : -1;
    int64_t nx = x, ny = y;
    if (ri >= 0) {
        struct Shift {
            int64_t x, y;
        };
        Shift s{};
        if (p[2].x == p[1].x) {
            if (p[2].y < p[1].y) {
                // Each table is indexed by the quarter turn, because the corner of the box that
                // the anchor stands for changes as the text turns. The shifts leave 10 units
                // between shelf and text and centre the box across the shelf. Unturned text 40
                // wide and 12 high on a shelf running towards lower x gets (-50, -6).
                const Shift v[4] = {{-w / 2, -(A + h)}, {-w / 2, -A}, {w / 2, -A}, {w / 2, -(A + h)}};
                s = v[ri];
            } else {
                const Shift v[4] = {{-w / 2, A}, {-w / 2, A + h}, {w / 2, A + h}, {w / 2, A}};
                s = v[ri];
            }
        } else if (p[2].x < p[1].x) {
            const Shift v[4] = {{-(A + w), -h / 2}, {-(A + w), h / 2}, {-A, h / 2}, {-A, -h / 2}};
            s = v[ri];
        } else {
            const Shift v[4] = {{A, -h / 2}, {A, h / 2}, {A + w, h / 2}, {A + w, -h / 2}};
            s = v[ri];
        }
        nx += s.x, ny += s.y;
    }
    SetAnchor(text, nx, ny, map);
    EEL_AppendObject(group, text);
    // Both arrows are calculated with the shorter of leader and shelf, so that their heads come
    // from the same length.
    const double L = std::min(MPL_DistPtToPt(&p[0], &p[1]), MPL_DistPtToPt(&p[1], &p[2]));
    EEL_OBJECT* leader = EEL_AllocObject(7);
    if (leader) {
        dim_SetArrowAttributes(leader, t);
        leader->u.arrow.tail = p[1], leader->u.arrow.tip = p[0];
        // Either bit asks for a head at the far end too. It is cleared on both arrows and the
        // second head gets an arrow of its own from the knee to the shelf's end, since the two
        // heads do not lie on one straight line.
        const uint32_t dual = 3u << 15;
        if (leader->u.arrow.arrowFlags & dual) {
            leader->u.arrow.arrowFlags &= ~dual;
            if (EEL_OBJECT* second = EEL_AllocObject(7)) {
                dim_SetArrowAttributes(second, t);
                second->u.arrow.arrowFlags &= ~dual;
                second->u.arrow.tail = p[1], second->u.arrow.tip = p[2];
                EGF_CalcArrowWithLength(second, map, L);
                EEL_AppendObject(group, second);
            }
        }
        EGF_CalcArrowWithLength(leader, map, L);
        EEL_AppendObject(group, leader);
    }
    Add(group, NewLine(t, p[1], p[2]));
}

void Build(Ctx& c, OBJ_Object* layer, int32_t style, int32_t orientation) {
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    const CFG_ToolSettings* t = ToolDefaults(layer);
    if (!d || !d->root || !map || !t) return;
    // The clicks are kept apart from the point buffer, which the dialog writes the text into.
    EEL_POINT p[3] = {Pts(c)[0], Pts(c)[1], Pts(c)[2]};
    EEL_OBJECT* group = EEL_AllocObject(13);
    if (!group) return;
    EEL_SetGroupFlags(group, 7);
    EEL_OBJECT* text = EEL_AllocObject(10);
    // With the gesture off, the move handlers leave the point buffer alone while the dialog is
    // writing text into it.
    c.area->gesture = 0;
    if (!text) {
        EEL_DestroyObject(group);
        return;
    }
    dim_SetTextAttributes(text, t);
    text->u.text.text = reinterpret_cast<char*>(c.area->points);
    const int32_t answer = dim_AskText(c.gui, text);
    if (answer & 4) {
        // The text only borrows the window's buffer, so the pointer is dropped before the object
        // is destroyed.
        text->u.text.text = nullptr;
        EEL_DestroyObject(text);
        EEL_DestroyObject(group);
        return;
    }
    const size_t n = strlen(text->u.text.text);
    // The element outlives this gesture and the next dimension's clicks overwrite the buffer, so
    // the text gets storage of its own.
    char* own = static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE));
    if (own) memcpy(own, text->u.text.text, n + 1);
    text->u.text.text = own;
    // The remainder keeps its sign in C++, so -900 becomes 2700 here. The member builders compare
    // the angle with 0, 900, 1800 and 2700 and would not recognise a negative one.
    int32_t r = MPL_ANG_DISPtoWORK(t->dimTextRotation, &map->rotation) % 3600;
    if (r < 0) r += 3600;
    text->u.text.parms.angle = r;
    if (style == 2) LeaderMembers(group, text, p, t, map);
    else LinearMembers(group, text, p, style, orientation, t, map);
    // The group's box is taken from its members, so it is calculated once they are all in and
    // before the group is placed.
    EEL_CalcGroupMer(map, group);
    PlaceElement(c, layer, group);
}

// The rubber band goes with the points it was drawn with; a last click's own P3 follows.
void Finish(Ctx& c, OBJ_Object* layer, int32_t style, int32_t orientation, const EEL_POINT* p3 = nullptr) {
    ReleaseMouse(c);
    Rubber(c, layer);
    if (p3) Pts(c)[2] = *p3;
    HideSketchCursor(c, layer);
    if (!c.area->measurementMode && layer) Build(c, layer, style, orientation);
    ShowSketchCursor(c, layer);
    c.area->gesture = 0;
    Stage(c) = 0;
    COM_EnableRefWnd(c.gui, 1);
    COM_UI_Refresh(c.docwin);
}

// ---- style 0 ------------------------------------------------------------------------------

[[gnu::used]] void dim_ExtLinearClick(Ctx& c, OBJ_Object* layer) {
    EEL_POINT* p = Pts(c);
    // Only the second click is squared to the first; the third sets the distance of the dimension
    // line and moves freely.
    Snap(c, layer, c.area->gesture && Stage(c) == 1);
    if (!c.area->gesture) {
        Start(c, 0);
        // A provisional third point, so that the band already shows a dimension line before the
        // user has chosen its place.
        p[2] = {Sat(int64_t(p[0].x) + kG), Sat(int64_t(p[0].y) - kG)};
        Stage(c) = 1;
        Rubber(c, layer);
        return;
    }
    if (Stage(c) == 1) {
        Rubber(c, layer);
        p[1] = Current(c);
        // Until the third point is chosen, the line is kept 20 units beyond the greater x and the
        // smaller y. Points (0, 0) and (100, 40) give (120, -20).
        p[2] = {Sat(int64_t(std::max(p[0].x, p[1].x)) + kG), Sat(int64_t(std::min(p[0].y, p[1].y)) - kG)};
        Rubber(c, layer);
        Stage(c) = 2;
        return;
    }
    // The clicked point is only tried in p[2] and the old one put back, because the band on screen
    // was drawn with the old one and Finish has to remove it with the same points.
    const EEL_POINT old = p[2];
    p[2] = Current(c);
    const int32_t o = Orientation(p);
    p[2] = old;
    if (o == 0) return;  // a click where no dimension line can go
    const EEL_POINT p3 = Current(c);
    Finish(c, layer, 0, o, &p3);
}

[[gnu::used]] void dim_ExtLinearMove(Ctx& c, OBJ_Object* layer) {
    EEL_POINT* p = Pts(c);
    Snap(c, layer, c.area->gesture && Stage(c) == 1);
    if (c.area->gesture && Stage(c) == 1) {
        Rubber(c, layer);
        p[1] = Current(c);
        p[2] = {Sat(int64_t(std::max(p[0].x, p[1].x)) + kG), Sat(int64_t(std::min(p[0].y, p[1].y)) - kG)};
        Rubber(c, layer);
    } else if (c.area->gesture && Stage(c) == 2) {
        // Tested on a copy, so where no dimension line can go the band stays at its last good
        // position.
        EEL_POINT q[3] = {p[0], p[1], Current(c)};
        if (Orientation(q)) {
            Rubber(c, layer);
            p[2] = Current(c);
            Rubber(c, layer);
        }
    }
    MoveTail(c, layer);
}

// ---- style 1 ------------------------------------------------------------------------------

[[gnu::used]] void dim_LinearClick(Ctx& c, OBJ_Object* layer) {
    Snap(c, layer, false);
    if (!c.area->gesture) {
        Start(c, 1);
        Rubber(c, layer);
        return;
    }
    const EEL_POINT* p = Pts(c);
    // The second point is the one the last move left, already squared to the first, so equal y
    // means a horizontal dimension. Without a move in between both points are the same and
    // orientation 1 is used.
    Finish(c, layer, 1, p[0].y == p[1].y ? 1 : 2);
}

[[gnu::used]] void dim_LinearMove(Ctx& c, OBJ_Object* layer) {
    Snap(c, layer, false);
    if (c.area->gesture) {
        EEL_POINT* p = Pts(c);
        Rubber(c, layer);
        p[1] = Current(c);
        // The longer axis wins and a tie goes to the horizontal. A move of 30 across and 40 up
        // keeps the first point's x and gives a vertical dimension.
        if (std::llabs(int64_t(p[1].y) - p[0].y) > std::llabs(int64_t(p[1].x) - p[0].x)) p[1].x = p[0].x;
        else p[1].y = p[0].y;
        Rubber(c, layer);
    }
    MoveTail(c, layer);
}

// ---- style 2 ------------------------------------------------------------------------------

[[gnu::used]] void dim_LeaderClick(Ctx& c, OBJ_Object* layer) {
    Snap(c, layer, c.area->gesture != 0);
    if (!c.area->gesture) {
        Start(c, 2);
        Rubber(c, layer);
        return;
    }
    // The first click is the arrow's tip and the second the knee. LeaderMembers works out the
    // shelf itself, so no orientation is passed.
    Finish(c, layer, 2, 0);
}

[[gnu::used]] void dim_LeaderMove(Ctx& c, OBJ_Object* layer) {
    Snap(c, layer, c.area->gesture != 0);
    if (c.area->gesture) {
        Rubber(c, layer);
        Pts(c)[1] = Current(c);
        Rubber(c, layer);
    }
    MoveTail(c, layer);
}

int32_t Style(int32_t s) { return int32_t(EGF_ValidateDIM(uint32_t(s))); }

void Down(Ctx& c, OBJ_Object* layer, int32_t click, int32_t style) {
    if (click != 1 || !c.area->points) return;
    switch (Style(style)) {
    case 1: dim_LinearClick(c, layer); break;
    case 2: dim_LeaderClick(c, layer); break;
    default: dim_ExtLinearClick(c, layer); break;
    }
}

void Move(Ctx& c, OBJ_Object* layer, int32_t style) {
    if (!c.area->points) return;
    switch (Style(style)) {
    case 1: dim_LinearMove(c, layer); break;
    case 2: dim_LeaderMove(c, layer); break;
    default: dim_ExtLinearMove(c, layer); break;
    }
}

// Escape drops a running gesture and undoes what Start set up. The band is removed while its
// points are still unchanged, and the answer is 1 whether or not anything was cancelled.
[[gnu::used]] int32_t dim_Key(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    if (ch != 27 || !c.area->gesture) return 1;
    ReleaseMouse(c);
    Rubber(c, layer);
    c.area->gesture = 0;
    Stage(c) = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
    return 1;
}

} // namespace

void DimensionSteps(ToolSteps* s) { *s = ToolSteps{Down, nullptr, Move, dim_Key, nullptr}; }

} // namespace vx::edt
