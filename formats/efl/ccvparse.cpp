// The CalComp 906/907 instruction layer: character values relative to the base character,
// numbers in the current radix, delta moves, and the instructions that draw open lines,
// filled outlines, circles, arcs and texts and define fill patterns. Every read of an
// instruction's characters is bounded by what its record holds.
#include "ccv.h"

#include "vx/cfg.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ccv {

namespace {

using plotread::Trunc;

// A space therefore reads as 0, '0' as 16 and '_' as 63, so the delta codes 16 to 63 are the
// characters '0' to '_'.
constexpr int kBase = 0x20;
// Degrees per radian. Angles are held in degrees and divided by this before sin and cos.
constexpr double kDeg = 57.29577951654374;

// x digits, y digits (negative: minus sign) of the delta moves 16 to 63.
const int8_t kDelta[48][2] = {
    {3, 3},  {-3, 3},  {3, -3},  {-3, -3}, {2, 2},  {-2, 2},  {2, -2},  {-2, -2}, {1, 1},  {-1, 1},  {1, -1},  {-1, -1},
    {0, 3},  {-3, 0},  {3, 0},   {0, -3},  {0, 2},  {-2, 0},  {2, 0},   {0, -2},  {0, 1},  {-1, 0},  {1, 0},   {0, -1},
    {2, 3},  {-2, 3},  {2, -3},  {-2, -3}, {1, 3},  {-1, 3},  {1, -3},  {-1, -3}, {3, 2},  {-3, 2},  {3, -2},  {-3, -2},
    {3, 1},  {-3, 1},  {3, -1},  {-3, -1}, {1, 2},  {-1, 2},  {1, -2},  {-1, -2}, {2, 1},  {-2, 1},  {2, -1},  {-2, -1}};

// Indexed by pen number. SetUp takes colours from here when colourPen is set, and from the plotter
// settings otherwise.
const uint32_t kPenPalette[256] = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0,
    0xFF0000, 0xFF8080, 0xA60000, 0xA65353, 0x800000, 0x804040, 0x4C0000, 0x4C2626, 0x260000, 0x261313,
    0xFF4000, 0xFF9F80, 0xA62900, 0xA66853, 0x802000, 0x805040, 0x4C1300, 0x4C3026, 0x260A00, 0x261813,
    0xFF8000, 0xFFBF80, 0xA65300, 0xA67C53, 0x804000, 0x806040, 0x4C2600, 0x4C3926, 0x261300, 0x261D13,
    0xFFBF00, 0xFFDF80, 0xA67C00, 0xA69153, 0x806000, 0x807040, 0x4C3900, 0x4C4326, 0x261D00, 0x262113,
    0xFFFF00, 0xFFFF80, 0xA6A600, 0xA6A653, 0x808000, 0x808040, 0x4C4C00, 0x4C4C26, 0x262600, 0x262613,
    0xBFFF00, 0xDFFF80, 0x7CA600, 0x91A653, 0x608000, 0x708040, 0x394C00, 0x434C26, 0x1D2600, 0x212613,
    0x80FF00, 0xBFFF80, 0x53A600, 0x7CA653, 0x408000, 0x608040, 0x264C00, 0x394C26, 0x132600, 0x1D2613,
    0x40FF00, 0x9FFF80, 0x29A600, 0x68A653, 0x208000, 0x508040, 0x134C00, 0x304C26, 0x0A2600, 0x182613,
    0x00FF00, 0x80FF80, 0x00A600, 0x53A653, 0x008000, 0x408040, 0x004C00, 0x264C26, 0x002600, 0x132613,
    0x00FF40, 0x80FF9F, 0x00A629, 0x53A668, 0x008020, 0x408050, 0x004C13, 0x264C30, 0x00260A, 0x132618,
    0x00FF80, 0x80FFBF, 0x00A653, 0x53A67C, 0x008040, 0x408060, 0x004C26, 0x264C39, 0x002613, 0x13261D,
    0x00FFBF, 0x80FFDF, 0x00A67C, 0x53A691, 0x008060, 0x408070, 0x004C39, 0x264C43, 0x00261D, 0x132621,
    0x00FFFF, 0x80FFFF, 0x00A6A6, 0x53A6A6, 0x008080, 0x408080, 0x004C4C, 0x264C4C, 0x002626, 0x132626,
    0x00BFFF, 0x80DFFF, 0x007CA6, 0x5391A6, 0x006080, 0x407080, 0x00394C, 0x26434C, 0x001D26, 0x132126,
    0x0080FF, 0x80BFFF, 0x0053A6, 0x537CA6, 0x004080, 0x406080, 0x00264C, 0x26394C, 0x001326, 0x131D26,
    0x0040FF, 0x809FFF, 0x0029A6, 0x5368A6, 0x002080, 0x405080, 0x00134C, 0x26304C, 0x000A26, 0x131826,
    0x0000FF, 0x8080FF, 0x0000A6, 0x5353A6, 0x000080, 0x404080, 0x00004C, 0x26264C, 0x000026, 0x131326,
    0x4000FF, 0x9F80FF, 0x2900A6, 0x6853A6, 0x200080, 0x504080, 0x13004C, 0x30264C, 0x0A0026, 0x181326,
    0x8000FF, 0xBF80FF, 0x5300A6, 0x7C53A6, 0x400080, 0x604080, 0x26004C, 0x39264C, 0x130026, 0x1D1326,
    0xBF00FF, 0xDF80FF, 0x7C00A6, 0x9153A6, 0x600080, 0x704080, 0x39004C, 0x43264C, 0x1D0026, 0x211326,
    0xFF00FF, 0xFF80FF, 0xA600A6, 0xA653A6, 0x800080, 0x804080, 0x4C004C, 0x4C264C, 0x260026, 0x261326,
    0xFF00BF, 0xFF80DF, 0xA6007C, 0xA65391, 0x800060, 0x804070, 0x4C0039, 0x4C2643, 0x26001D, 0x261321,
    0xFF0080, 0xFF80BF, 0xA60053, 0xA6537C, 0x800040, 0x804060, 0x4C0026, 0x4C2639, 0x260013, 0x26131D,
    0xFF0040, 0xFF809F, 0xA60029, 0xA65368, 0x800020, 0x804050, 0x4C0013, 0x4C2630, 0x26000A, 0x261318,
    0x545454, 0x767676, 0x989898, 0xBBBBBB, 0xDDDDDD, 0xFFFFFF};

// Characters of one instruction; a read past its record gives 0 and marks it short.
struct Chars {
    const uint8_t* p;
    int32_t avail;
    // Sticky: nothing resets it, so one test after several reads covers them all.
    bool shortRead = false;
    int32_t v(int32_t k) {
        if (k < 0 || k >= avail) {
            shortRead = true;
            return 0;
        }
        // Bytes below the base give negative values, so callers that use a value as a count or
        // index test its lower bound too.
        return int32_t(p[k]) - kBase;
    }
};

// Reads the most significant digit first, with draw.r as the radix. With r = 64 the digit values 1
// and 2 give 1 * 64 + 2 = 66. Digits past the record count as 0 and leave shortRead set.
int64_t Number(CcvReadState& s, Chars& c, int32_t at, int32_t digits) {
    int64_t n = 0;
    for (int32_t i = 0; i < digits; ++i) n = n * s.draw.r + c.v(at + i);
    return n;
}

int32_t Clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Decodes the delta at `at` with the pen; its length, or 0 when none stands there.
int32_t Delta(CcvReadState& s, Chars& c, int32_t at, bool move = true) {
    const int32_t code = c.v(at);
    // A character that is no delta code is treated like a short read: the 0 returned makes the
    // instruction handlers stop, and most of them then give up the rest of the record.
    if (c.shortRead || code < 16 || code > 63) {
        c.shortRead = true;
        return 0;
    }
    // The table entry holds the digit counts, and its signs are the signs of the move. Code 17 is
    // {-3, 3}: three digits of negative x, then three of positive y, 7 characters with the code
    // itself.
    const int xd = kDelta[code - 16][0], yd = kDelta[code - 16][1];
    const int64_t dx = Number(s, c, at + 1, std::abs(xd)) * (xd < 0 ? -1 : 1);
    const int64_t dy = Number(s, c, at + 1 + std::abs(xd), std::abs(yd)) * (yd < 0 ? -1 : 1);
    // With move false the caller wants the length alone, and neither the pen nor lastDx and lastDy
    // change.
    if (move) {
        CcvDrawState& d = s.draw;
        d.lastDx = Clamp(dx), d.lastDy = Clamp(dy);
        d.penX = Clamp(int64_t(d.penX) + d.lastDx);
        d.penY = Clamp(int64_t(d.penY) + d.lastDy);
    }
    return 1 + std::abs(xd) + std::abs(yd);
}

// Undoes the pen move of the last Delta but leaves lastDx and lastDy readable. Circles, arcs and
// character sizes use their deltas as vectors, so they call this after each one.
void TakeBack(CcvDrawState& d) {
    d.penX = Clamp(int64_t(d.penX) - d.lastDx);
    d.penY = Clamp(int64_t(d.penY) - d.lastDy);
}

// Turns plot units into map units: scale and offset, then 4096 per unit with y negated. At scale 1
// and offset 0, (10, 5) becomes (40960, -20480).
EEL_POINT Convert(const CcvReadState& s, double x, double y) {
    const EFL_ImportInfo& m = *s.draw.mapping;
    return EEL_POINT{Trunc((x * m.xScale + m.xOffset) * 4096), Trunc((y * m.yScale + m.yOffset) * -4096)};
}
EEL_POINT PenPoint(const CcvReadState& s) { return Convert(s, s.draw.penX, s.draw.penY); }

// Narrows the extents of an added object to the plot window. A null mer, a window not yet set or
// one whose coordinates are all about 0 leaves them as they are.
void IntersectWindow(const CcvReadState& s, EEL_MER* mer, bool line) {
    if (!s.windowSet || !mer) return;
    const int64_t sum = std::llabs(s.window[0]) + std::llabs(s.window[1]) + std::llabs(s.window[2]) +
                        std::llabs(s.window[3]);
    if (sum <= 3) return;
    // For polygons a window without width or height does not clip.
    if (line && (s.window[0] == s.window[1] || s.window[2] == s.window[3])) return;
    const int32_t ax = Clamp(-int64_t(s.window[0])), bx = Clamp(-int64_t(s.window[1]));
    const int32_t ay = Clamp(-int64_t(s.window[2])), by = Clamp(-int64_t(s.window[3]));
    const int32_t x1 = std::max(mer->x1, std::min(ax, bx)), x2 = std::min(mer->x2, std::max(ax, bx));
    const int32_t y1 = std::max(mer->y1, std::min(ay, by)), y2 = std::min(mer->y2, std::max(ay, by));
    // Ranges that merely touch still overlap, so a extent of zero width or height is kept. Without
    // overlap all four fields become the empty mark.
    if (x1 > x2 || y1 > y2) *mer = EEL_MER{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    else *mer = EEL_MER{x1, y1, x2, y2};
}

// Ellipses and arcs give null here, which IntersectWindow takes as nothing to clip.
EEL_MER* MerOf(EEL_OBJECT* e) {
    switch (e->type) {
    case EEL_TYPE_POLYGON: return &e->u.polygon.mer;
    case EEL_TYPE_TEXT: return &e->u.text.mer;
    default: return nullptr;
    }
}

// The copy gets the pen as its attribute number; a refusal is logged and the read goes on.
void Add(CcvReadState& s, EEL_OBJECT* e) {
    EEL_OBJECT* copy = EEL_PutObject(s.root, e, s.draw.map);
    if (!copy) {
        iEFL_LogError(EFL_LOG_REFUSED, "");
        return;
    }
    // The pen also indexes penUsed, so a number outside 0 to 255 is counted as pen 0.
    const int32_t pen = s.draw.pen < 0 || s.draw.pen > 255 ? 0 : s.draw.pen;
    copy->attribute = uint16_t(pen);
    s.penUsed[pen] = true;
    IntersectWindow(s, MerOf(copy), e->type == EEL_TYPE_POLYGON);
}

// Maps any pen number to a valid index of the 256-entry pen tables; numbers out of range share
// entry 0.
int32_t PenIndex(int32_t pen) { return pen >= 1 && pen <= 255 ? pen : 0; }

// Draws all queued lines as one polygon object, a part for each line, and empties the queue even
// if the object could not be allocated.
void Emit(CcvReadState& s, bool filled) {
    CcvDrawState& d = s.draw;
    // The pen is lifted even when nothing is queued. Callers that go on drawing must put it down
    // again afterwards.
    d.penFlags &= ~kPenDown;
    if (d.pendingSizes.empty()) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (e) {
        EEL_POLYGON& p = e->u.polygon;
        const int32_t pen = PenIndex(d.pen);
        p.area.width = s.penWidth[pen];
        p.area.lineColour = PenColour(s, d.pen);
        p.area.lineStyle = PenLineStyle(s, d.pen, (d.penFlags & kAlternate) ? 1 : 0);
        p.penNumber = uint16_t(d.pen);
        if (filled) {
            p.curveFlags = (p.curveFlags & ~3u) | 1u;
            p.fillRule = 0;
            p.area.fillColour = PenColour(s, d.pen);
            uint32_t style;
            // The fill number picks the area style. 300 gives style 3; 5 gives style 4 with its
            // hatch number once pattern 5 is defined, and style 2 before that.
            if (s.fillNumber >= 255) {
                style = 3;
            } else if (s.fillNumber >= 0 && s.fillNumber < 32 && s.userDefined[s.fillNumber]) {
                style = 4;
                p.hatchStyle = uint32_t(s.userPattern[s.fillNumber]);
            } else {
                style = 2;
            }
            p.area.areaFlags = (p.area.areaFlags & ~0xFu) | style;
        } else {
            p.curveFlags &= ~3u;
            p.area.areaFlags &= ~0xFu;
        }
        p.points = d.pendingPoints.data();
        p.pointCount = uint32_t(d.pendingPoints.size());
        // A single line needs no part list; partSizes and partCount are filled in from two lines
        // up.
        if (d.pendingSizes.size() > 1) {
            p.partSizes = d.pendingSizes.data();
            p.partCount = uint32_t(d.pendingSizes.size());
        }
        EEL_SetObjectFlags(e, 1);
        EGF_CalcPolygonMer(e, d.map);
        Add(s, e);
        // The arrays belong to the pending vectors. They are detached before EEL_DestroyObject so
        // that it cannot release them, and since p refers into e this has to come first.
        p.points = nullptr;
        p.partSizes = nullptr;
        p.pointCount = p.partCount = 0;
        EEL_DestroyObject(e);
    }
    d.pendingPoints.clear();
    d.pendingSizes.clear();
    d.polylines = 0;
}

// Queues one line for the next Emit. polylines counts the entries of pendingSizes, so both change
// together here and in Emit. n is held + 1, which Update keeps within kMaxLinePoints.
void Append(CcvDrawState& d, const EEL_POINT* pts, size_t n) {
    d.pendingPoints.insert(d.pendingPoints.end(), pts, pts + n);
    d.pendingSizes.push_back(uint16_t(n));
    ++d.polylines;
}

// Normal queues the line and draws only when the queue is full. Forced and Fill both draw the
// queue and the current line at once.
enum class End { Normal, Forced, Fill };

// Starts a new line at the pen. line[0] is the start point and held counts the points after it, so
// a line of held = 3 has 4 points.
void Restart(CcvReadState& s) {
    s.draw.line.assign(1, PenPoint(s));
    s.draw.held = 0;
}

void EndLine(CcvReadState& s, End kind) {
    CcvDrawState& d = s.draw;
    if (d.held > 0 || kind != End::Normal) {
        const size_t n = size_t(d.held) + 1;
        // Here Emit runs even when no line is held, since earlier lines may still be queued.
        if (kind != End::Normal) {
            if (d.held > 0) Append(d, d.line.data(), n);
            Emit(s, false);
        } else if (d.polylines >= kMaxPolylines || d.pendingPoints.size() + n > size_t(kMaxLinePoints)) {
            // The queue would pass its limit with this line, so it is drawn first and the line
            // opens the next batch.
            Emit(s, false);
            Append(d, d.line.data(), n);
        } else {
            Append(d, d.line.data(), n);
        }
    }
    // Runs on every path, so the next line starts at the current pen position.
    Restart(s);
}

// Records the pen position after a move: a move with the pen down extends the current line, one
// with the pen up ends it and starts another at the new position.
void Update(CcvReadState& s) {
    CcvDrawState& d = s.draw;
    // The first move of the plot starts from the origin. If the pen is already down, the line gets
    // the origin and the new position as its two points.
    if (d.penFlags & kFirstMove) {
        d.penFlags &= ~kFirstMove;
        if (d.penFlags & kPenDown) {
            d.line.assign({Convert(s, 0, 0), PenPoint(s)});
            d.held = 1;
        } else {
            Restart(s);
        }
        return;
    }
    if (d.penFlags & kPenDown) {
        if (d.held + 1 >= kMaxLinePoints) return;
        ++d.held;
        d.line.resize(size_t(d.held) + 1);
        d.line[size_t(d.held)] = PenPoint(s);
    } else {
        EndLine(s, End::Normal);
    }
}

// Finishes a pen move and splits fill outlines. A move that returns to the outline's start marks
// it complete, and the move after that opens the next outline instead of drawing.
void MoveDone(CcvReadState& s) {
    CcvDrawState& d = s.draw;
    if (s.closePending) {
        s.closePending = false;
        s.fillX = d.penX, s.fillY = d.penY;
        d.penFlags &= ~kPenDown;
        // Queues the finished outline as one part of the fill. The pen goes down again only after
        // this call, because an Emit inside it lifts the pen.
        EndLine(s, End::Normal);
        d.penFlags |= kPenDown;
        return;
    }
    // Close means less than 8 plot units away in both x and y. With the start at (100, 100), the
    // point (105, 97) closes the outline and (108, 100) does not. Update still adds the closing
    // point.
    if (s.fillMode && std::llabs(int64_t(d.penX) - s.fillX) < 8 && std::llabs(int64_t(d.penY) - s.fillY) < 8)
        s.closePending = true;
    Update(s);
}

// Runs once, before the first instruction of the second pass, and needs the extents gathered by
// the first. It also undoes the pen position, pen flags and radix the first pass left behind.
void SetUp(CcvReadState& s) {
    CcvDrawState& d = s.draw;
    memset(s.userPattern, 0, sizeof s.userPattern);
    memset(s.userDefined, 0, sizeof s.userDefined);
    s.fillX = s.fillY = 0;
    s.closePending = false;
    d.penX = d.penY = d.lastDx = d.lastDy = 0;
    d.r = 64, d.r2 = 4096;
    d.penFlags = 0;
    d.held = 0;
    d.charSize = 0;
    d.polylines = 0;
    EFL_ImportInfo& m = *d.mapping;
    m.xMin = s.xMin, m.yMin = s.yMin, m.xMax = s.xMax, m.yMax = s.yMax;
    iEFL_SetMapFactor(d.layer, &m, plotread::kCalcompFormat);
    // Set after iEFL_SetMapFactor so that these values stand whatever the call wrote to the scale
    // and offset.
    m.xScale = m.yScale = 1.0;
    m.xOffset = m.yOffset = 0;
    const int32_t big = std::max(std::max(s.xMin, s.yMin), std::max(s.xMax, s.yMax));
    // Large plots are shrunk so that their largest coordinate lands on 89408: 447040 gives a scale
    // of 0.2. Convert multiplies by 4096, and 262144 * 4096 is already 2^30, half the positive
    // range of 32 bits.
    if (big > 262144) m.xScale = m.yScale = 89408.0 / big;
    d.line.assign(1, Convert(s, 0, 0));
    // Pens from the plotter settings.
    const auto* hp = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    for (int p = 0; p < 256; ++p) {
        const CFG_PenEntry* e = hp ? &hp->pens[p] : nullptr;
        // The palette comes first, then the plotter settings, and 0 when there are no settings.
        s.penColour[p] = s.colourPen ? kPenPalette[p] : e ? e->colour : 0;
        EEL_MEAS w{};
        if (e && e->width.value != 0.0) {
            w.unit = uint32_t(e->width.unit);
            w.value = e->width.value;
        } else {
            w.unit = 0;
            w.value = Trunc(1.0 * m.xScale);
        }
        s.penWidth[p] = w;
        // 0xFF marks a pen without a line style of its own; PenLineStyle then falls back to the
        // default.
        s.penStyle[p] = 0xFF;
        const int32_t n = e ? std::min<int32_t>(e->patternCount, 4) : 0;
        if (n > 0 && s.edit && s.edit->dashTable) {
            if (CFG_DashRecord* r = EGF_CreateDashRecord()) {
                r->count = uint8_t(n);
                r->unit = int32_t(w.unit);
                // Dashes are positive and gaps negative, so a pattern of 5, 3 is stored as 5, -3.
                for (int32_t i = 0; i < n; ++i) r->lengths[i] = (i % 2 ? -1.0 : 1.0) * double(e->pattern[i]);
                EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(s.edit->dashTable), r);
                s.penStyle[p] = uint32_t(r->id);
            }
        }
    }
    if (hp && (hp->useEmbeddedPens & 4)) d.penFlags |= kDefaultStyles;
    s.arcOutline = hp && (hp->penStyle & 0xF0) ? 1 : 0;
    // The palette request is used up by one set up.
    s.colourPen = false;
    // Comes after penFlags was cleared above, and makes Update treat the next move as the first.
    d.penFlags |= kFirstMove;
}

// Direction in degrees of the point q seen from the centre c, counterclockwise from the positive x
// axis. asin gives an angle of 0 to 90 and the quadrant tests turn it: (-3, 4) around (0, 0) with
// r = 5 gives 53.13, then 180 - 53.13 = 126.87.
double AngleOf(double qx, double qy, double cx, double cy, double r) {
    const double dy = qy - cy;
    double b;
    // Guards the division. Below, a height that reaches r counts as 90, which keeps asin within
    // its domain when rounding makes dy slightly too large.
    if (r == 0) b = 0;
    else if (std::fabs(dy) < r) b = std::fabs(std::asin(dy / r)) * kDeg;
    else b = 90;
    if (qx < cx && qy > cy) return 180 - b;
    if (qx < cx && qy < cy) return 180 + b;
    if (qx > cx && qy < cy) return 360 - b;
    if (qy == cy && qx < cx) return 180;
    if (qx == cx && qy < cy) return 270;
    return b;
}

double Len(int32_t dx, int32_t dy) { return std::sqrt(double(dx) * dx + double(dy) * dy); }

// Draws a full circle or an arc and returns the characters used. The second character selects the
// form: 4 to 7 and 12 to 15 are circles, the others arcs; bit 0 makes an arc counterclockwise and
// bit 1 chooses the default line style.
int32_t CircleOrArc(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int32_t a1 = c.v(1);
    // Outside fill mode the lines so far are drawn first, keeping the plot's order. In fill mode
    // the curve becomes part of the outline, so the line must stay open.
    if (d.held > 0 && !s.fillMode) EndLine(s, End::Forced);
    const uint32_t dflt = (a1 & 2) ? 0 : 1;
    int32_t at = 2;
    const bool full = (a1 >= 4 && a1 <= 7) || a1 >= 12;
    if (full) {
        const int32_t count = a1 >= 13 ? 2 : 1;
        double cx = d.penX, cy = d.penY, r = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = Delta(s, c, at);
            if (!n) return c.avail;
            at += n;
            TakeBack(d);
            // Of two deltas the first is the high part, in units of 4096. (1, 0) followed by (10,
            // 0) puts the centre 4106 to the right of the pen, with radius 4106.
            const double k = i == 0 && count == 2 ? 4096.0 : 1.0;
            cx += d.lastDx * k, cy += d.lastDy * k;
            r += Len(d.lastDx, d.lastDy) * k;
        }
        if (s.fillMode) {
            EEL_OBJECT* el = EEL_AllocObject(EEL_TYPE_ELLIPSE);
            if (el) {
                // This ellipse stays in plot units, because Update converts each of its polygon
                // points through PenPoint. Converting here as well would scale twice.
                el->u.ellipse.centre = EEL_POINT{Trunc(cx), Trunc(cy)};
                el->u.ellipse.corner = EEL_POINT{Trunc(cx + r), Trunc(cy + r)};
                EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(el);
                // The pen is used to feed the polygon's points to Update, so its position and up
                // or down state are saved here and put back afterwards.
                const int32_t kx = d.penX, ky = d.penY, kf = d.penFlags & kPenDown;
                if (poly) {
                    for (uint32_t i = 0; i < poly->u.polygon.pointCount && poly->u.polygon.points; ++i) {
                        d.penX = poly->u.polygon.points[i].x, d.penY = poly->u.polygon.points[i].y;
                        d.penFlags |= kPenDown;
                        Update(s);
                    }
                    EEL_DestroyObject(poly);
                }
                d.penX = kx, d.penY = ky;
                d.penFlags = (d.penFlags & ~kPenDown) | kf;
                EEL_DestroyObject(el);
            }
        } else if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE)) {
            const EFL_ImportInfo& m = *d.mapping;
            EEL_ELLIPSE& el = e->u.ellipse;
            el.centre = Convert(s, cx, cy);
            el.corner = EEL_POINT{Clamp(int64_t(el.centre.x) + 4096 * int64_t(Trunc(r * m.xScale))),
                                  Clamp(int64_t(el.centre.y) + 4096 * int64_t(Trunc(r * m.yScale)))};
            el.startAngle = el.endAngle = 0;
            el.area.lineColour = PenColour(s, d.pen);
            el.area.width = s.penWidth[PenIndex(d.pen)];
            el.penNumber = uint16_t(d.pen);
            el.area.fillColour = 0;
            el.area.areaFlags &= ~0xFu;
            uint32_t style = PenLineStyle(s, d.pen, dflt);
            // Circles with a radius under 2000 plot units are too small for style 1 and take style
            // 0.
            if (style == 1 && r < 2000) style = 0;
            el.area.lineStyle = style;
            EEL_SetObjectFlags(e, 1);
            Add(s, e);
            EEL_DestroyObject(e);
        }
    } else {
        // An arc has two vectors, start to centre and centre to end. Codes from 8 up split each
        // into a high part times 4096 and a low part, four deltas in all.
        const int32_t count = a1 >= 8 ? 4 : 2;
        const double sx = d.penX, sy = d.penY;
        double half[2][2] = {{0, 0}, {0, 0}}, radius[2] = {0, 0};
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = Delta(s, c, at);
            if (!n) return c.avail;
            at += n;
            TakeBack(d);
            const double k = count == 4 && i % 2 == 0 ? 4096.0 : 1.0;
            const int h = i < count / 2 ? 0 : 1;
            half[h][0] += d.lastDx * k, half[h][1] += d.lastDy * k;
            radius[h] += Len(d.lastDx, d.lastDy) * k;
        }
        // From (0, 0) the vectors (10, 0) and (0, 10) give the centre (10, 0) and the end (10,
        // 10), with a start angle of 180 and an end angle of 90.
        const double cx = sx + half[0][0], cy = sy + half[0][1];
        const double ex = cx + half[1][0], ey = cy + half[1][1];
        d.penX = Trunc(ex), d.penY = Trunc(ey);
        const double r1 = radius[0], r2 = radius[1];
        const double s1 = AngleOf(sx, sy, cx, cy, r1);
        double s2 = AngleOf(ex, ey, cx, cy, r2);
        const bool ccw = a1 & 1;
        // The pen already stands at the arc's end, so the next line starts there.
        if (!s.fillMode) Restart(s);
        if (cx < s.xMax) {
            if (s.fillMode) {
                // Brings the end angle to the side the sweep runs to. From 180 to 90 a clockwise
                // arc keeps 90 and sweeps 90 degrees; a counterclockwise one goes on to 450 and
                // sweeps 270.
                if (!ccw && s2 > s1) s2 -= 360;
                if (ccw && s2 < s1) s2 += 360;
                const int32_t n = Trunc(std::fabs(s2 - s1));
                const int32_t kf = d.penFlags & kPenDown;
                // One point for each degree, with the count capped at 721.
                for (int32_t k = 0; k <= n && k <= 720; ++k) {
                    const double t = (ccw ? s1 + k : s1 - k) / kDeg;
                    d.penX = Trunc(r1 * std::cos(t) + cx), d.penY = Trunc(r1 * std::sin(t) + cy);
                    if (k >= 1) d.penFlags |= kPenDown;
                    Update(s);
                }
                // The stepped points are truncated and stop at whole degrees, so the pen is set to
                // the exact end again.
                d.penX = Trunc(ex), d.penY = Trunc(ey);
                d.penFlags = (d.penFlags & ~kPenDown) | kf;
            } else if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC)) {
                const EFL_ImportInfo& m = *d.mapping;
                EEL_ARC& a = e->u.arc;
                a.centre = Convert(s, cx, cy);
                a.radius = EEL_POINT{Clamp(4096 * int64_t(Trunc(r1 * m.xScale))), Clamp(4096 * int64_t(Trunc(r2 * m.yScale)))};
                // Angles are stored in millionths of a degree. The object runs counterclockwise,
                // so a clockwise arc swaps its ends.
                a.startAngle = Trunc((ccw ? s1 : s2) * 1000000);
                a.endAngle = Trunc((ccw ? s2 : s1) * 1000000);
                a.line.colour = PenColour(s, d.pen);
                a.line.width = s.penWidth[PenIndex(d.pen)];
                a.penNumber = uint16_t(d.pen);
                a.line.lineFlags = (a.line.lineFlags & ~0x7FFu) | uint32_t(s.arcOutline & 7) | 8u;
                uint32_t style = PenLineStyle(s, d.pen, dflt);
                if (style == 1 && r1 < 2000) style = 0;
                a.line.lineStyle = style;
                EEL_SetObjectFlags(e, 1);
                Add(s, e);
                EEL_DestroyObject(e);
            }
        }
    }
    if (!s.fillMode) d.penFlags &= ~kPenDown;
    return at;
}

// Scales a character's width and height by the map factors along the text direction. At 30 degrees
// with factors 2 and 1, a width of 10 becomes sqrt(17.32^2 + 5^2), about 18.03.
void ScaleForAngle(const CcvReadState& s, double angle, double* w, double* h) {
    const EFL_ImportInfo& m = *s.draw.mapping;
    // fmod keeps the value in range for the integer cast, and an infinite or NaN angle counts as
    // 0. The fraction is dropped, so 90.4 is handled as a right angle.
    const int64_t whole = std::isfinite(angle) ? int64_t(std::fmod(std::trunc(angle), 3600.0)) : 0;
    const double a = angle / kDeg;
    if (whole % 180 == 0) {
        *w *= m.xScale, *h *= m.yScale;
    } else if (whole % 90 == 0) {
        *w *= m.yScale, *h *= m.xScale;
    } else {
        *w = std::sqrt(std::pow(std::cos(a) * *w * m.xScale, 2) + std::pow(std::sin(a) * *w * m.yScale, 2));
        *h = std::sqrt(std::pow(std::sin(a) * *h * m.xScale, 2) + std::pow(std::cos(a) * *h * m.yScale, 2));
    }
}

int32_t Text(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int32_t n = c.v(1);
    // A missing or negative count gives up the rest of the record.
    if (c.shortRead || n < 0) return c.avail;
    if (2 + n > c.avail) return c.avail;
    char text[256] = {};   // a count is at most 0xFF - 0x20
    memcpy(text, c.p + 2, size_t(n));
    if (s.mode == 1) d.charSize = Trunc(d.charSize * 0.9375);
    // sz is the size without its sign, widened first so that the lowest 32-bit value has an
    // absolute value. The pen advance below uses the signed size, so a negative one moves
    // backwards.
    const double a = d.charAngle / kDeg, sz = std::abs(int64_t(d.charSize));
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT)) {
        EEL_TEXT& t = e->u.text;
        snprintf(t.parms.fontName, sizeof t.parms.fontName, "%s", "ROMANC");
        // The anchor lies one character size from the pen, at right angles to the text: at angle 0
        // straight above it, at 90 to its left.
        t.anchor = Convert(s, d.penX - sz * std::sin(a), d.penY + sz * std::cos(a));
        double h = sz, w = 0.9 * sz;
        ScaleForAngle(s, d.charAngle, &w, &h);
        t.parms.height.value = double(std::abs(int64_t(Trunc(h))));
        t.parms.width.value = double(std::abs(int64_t(Trunc(w))));
        t.parms.angle = Trunc(d.charAngle * 10);
        t.parms.colour = PenColour(s, d.pen);
        t.parms.penNumber = uint16_t(d.pen);
        t.text = text;
        EGF_CalcTextMer(e, d.map);
        EEL_SetObjectFlags(e, 1);
        Add(s, e);
        // text is a local array, so it is detached before the object is destroyed.
        t.text = nullptr;
        EEL_DestroyObject(e);
    }
    // The pen advances one character size per character: 5 characters of size 100 at angle 0 move
    // it 500 to the right.
    d.penX = Clamp(int64_t(d.penX) + Trunc(n * std::cos(a) * d.charSize));
    d.penY = Clamp(int64_t(d.penY) + Trunc(n * std::sin(a) * d.charSize));
    return n + 2;
}

int32_t CharSize(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int32_t n = Delta(s, c, 1);
    if (!n) return c.avail;
    TakeBack(d);
    const int32_t dx = d.lastDx, dy = d.lastDy;
    // The length of the delta gives the size and its direction the text angle: (0, 160) gives size
    // 150 and angle 90.
    d.charSize = Trunc(Len(dx, dy) * 0.9375);
    if (d.charSize != 0) {
        d.charAngle = std::atan2(double(dy), double(dx)) * kDeg;
        if (dx < 0 && dy != 0) d.charAngle += 180;
    } else {
        // A size that comes out as 0 is replaced by size 100 at 90 degrees.
        d.charSize = 100;
        d.charAngle = 90;
    }
    return 1 + n;
}

// Sets size and angle from three deltas that leave the pen in place: the y of the first is the
// height, the second is the text direction, and the low byte of the third's y is a scale factor in
// bits.
int32_t CharBox(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int32_t a2 = c.v(2);
    int32_t at = 3, delta[3][2];
    for (auto& v : delta) {
        const int32_t n = Delta(s, c, at);
        if (!n) return c.avail;
        at += n;
        TakeBack(d);
        v[0] = d.lastDx, v[1] = d.lastDy;
    }
    // This form carries a fourth delta, which is measured so that it can be skipped.
    if (a2 == 15) {
        const int32_t n = Delta(s, c, at, false);
        if (!n) return c.avail;
        at += n;
    }
    d.charAngle = std::atan2(double(delta[1][1]), double(delta[1][0])) * kDeg;
    const int32_t b = delta[2][1] & 0xFF;
    const double f = 3.0 * ((b >> 5) & 1) + 4.0 * ((b >> 6) & 1) + 0.5 * ((b >> 3) & 1) + 0.25 * ((b >> 2) & 1) +
                     0.125 * ((b >> 1) & 1) + 0.0625 * (b & 1);
    // Bit 7 is the sign. A factor byte of 0x28 is 3 + 0.5 = 3.5, so a height of 20 gives 70, and
    // 0xA8 gives -70.
    d.charSize = Trunc((b & 0x80 ? -double(delta[0][1]) : double(delta[0][1])) * f);
    return at;
}

// Steps over count deltas without moving the pen and returns the length including the two leading
// characters.
int32_t StepDeltas(CcvReadState& s, Chars& c, int32_t count) {
    int32_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = Delta(s, c, at, false);
        if (!n) return c.avail;
        at += n;
    }
    return at;
}

// Turns one pattern row of 32 bits into a hatch line: runs of set bits become positive dashes,
// runs of clear bits negative gaps.
void PatternRow(CcvReadState& s, Chars& c, int32_t at, int32_t u) {
    if (s.userRows[u] >= 32) return;
    const int32_t row = ++s.userRows[u];
    // 32 bits make at most 32 runs, so the array has room to spare.
    double dashes[41];
    int32_t count = 0, run = 0;
    bool setBit = false, runSet = false, first = true;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t v = c.v(at + 4 + k) & 0xFF;
        for (int32_t bit = 7; bit >= 0; --bit) {
            const bool on = (v >> bit) & 1;
            setBit |= on;
            if (first) {
                runSet = on, run = 1, first = false;
            } else if (on == runSet) {
                ++run;
            } else {
                if (count < 41) dashes[count++] = runSet ? run : -run;
                runSet = on, run = 1;
            }
        }
    }
    // The last run has no change of bit after it, so it is stored here.
    if (count < 41) dashes[count++] = runSet ? run : -run;
    // A row without set bits draws nothing, but it has already been counted, so later rows keep
    // their height.
    if (!setBit) return;
    double offset = 0;
    // A dash list must start with a dash, so a leading gap becomes the offset and wraps to the
    // end. 4 clear, 4 set and 24 clear bits give -4, 4, -24, which turns into offset -4 with 4,
    // -28; the total stays 32.
    if (dashes[0] < 0) {
        offset = dashes[0];
        for (int32_t i = 1; i < count; ++i) dashes[i - 1] = dashes[i];
        --count;
        if (count > 0 && dashes[count - 1] < 0) dashes[count - 1] += offset;
        else dashes[count++] = offset;
    }
    HatchPattern h{};
    snprintf(h.name, sizeof h.name, "CALCOM_USER_DEF%d", u);
    // Row numbers start at 1, and the spacing of 32 repeats the row at the pattern's height.
    h.originX = offset, h.originY = row, h.angle = 0, h.offset = 0, h.spacing = 32.0;
    h.colour = PenColour(s, s.draw.pen);
    h.offsetUnit = 0;
    h.mode = 0;
    h.dashCount = uint8_t(count);
    for (int32_t i = 0; i < count; ++i) h.dashes[i] = dashes[i];
    if (!s.edit) return;
    auto** table = reinterpret_cast<HatchPattern**>(&s.edit->hatchTable);
    const int32_t number = EGF_AddHatchPattern(table, &h);
    if (number >= 0) {
        s.userPattern[u] = number;
        s.userDefined[u] = true;
    }
}

int32_t PatternRows(CcvReadState& s, Chars& c) {
    const int32_t u = c.v(2);
    int32_t at = 0;
    // A run of rows belongs to the pattern its first row names.
    while (at + 12 <= c.avail && c.v(at) == 14 && c.v(at + 1) == 22) {
        if (u >= 0 && u < 32) PatternRow(s, c, at, u);
        at += 12;
    }
    // If not even one full row of 12 characters is there, the whole record is used up.
    return at ? at : c.avail;
}

// Sets the plot window from the pen position and the position reached by the deltas that follow,
// up to the closing pair. The pen itself ends where it began.
int32_t Window(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int32_t sx = d.penX, sy = d.penY, flags = d.penFlags;
    int32_t at = 4;
    bool closed = false;
    while (at + 1 < c.avail) {
        // '.' has the value 14, below the delta codes, so the closing pair cannot be mistaken for
        // a move.
        if (c.p[at] == '.' && c.p[at + 1] == '>') {
            closed = true;
            break;
        }
        const int32_t n = Delta(s, c, at);
        if (!n) break;
        at += n;
    }
    if (!closed) {
        // Without its closing pair the window ends the record.
        d.penX = sx, d.penY = sy;
        return c.avail;
    }
    const EEL_POINT a = Convert(s, sx, sy), b = PenPoint(s);
    // Stored as both x values, then both y values, in map units and in no particular order;
    // IntersectWindow sorts them.
    s.window[0] = a.x, s.window[2] = a.y, s.window[1] = b.x, s.window[3] = b.y;
    s.windowSet = true;
    d.penX = sx, d.penY = sy;
    d.penFlags = flags;
    Restart(s);
    return at;
}

int32_t ColourDefinition(CcvReadState& s, Chars& c) {
    const int64_t p = Number(s, c, 2, 3);
    const double c1 = double(Number(s, c, 5, 2)), c2 = double(Number(s, c, 7, 2)), c3 = double(Number(s, c, 9, 2));
    if (c.shortRead || p < 0 || p > 1023) return 13;
    const double m = std::max(c1, std::max(c2, c3));
    // The components count as shares of the largest, and all zero gives key 0 without a division.
    // 10, 5, 10 leave just the middle term, 0.5 * 256 = 128. Fill looks the keys up.
    s.colourKey[p] = m <= 0 ? 0 : Trunc((1 - c3 / m) * 65536 + (1 - c2 / m) * 256 + (1 - c1 / m));
    return 13;
}

// A number other than 0 starts a fill at the pen; 0 ends it and draws the collected outlines.
int32_t Fill(CcvReadState& s, Chars& c) {
    CcvDrawState& d = s.draw;
    const int64_t f = Number(s, c, 2, 3);
    if (c.shortRead) return c.avail;
    if (f != 0) {
        s.fillNumber = Clamp(f);
        // A number equal to a stored colour key is replaced by the index of the first match.
        for (int32_t k = 0; k < 1024; ++k)
            if (s.colourKey[k] == f) {
                s.fillNumber = k;
                break;
            }
        if (d.held > 0) EndLine(s, End::Fill);
        // Must follow EndLine, whose Emit lifts the pen.
        d.penFlags |= kPenDown;
        s.fillMode = true;
        s.fillX = d.penX, s.fillY = d.penY;
    } else {
        s.fillMode = false;
        if (d.held > 0) d.penFlags &= ~kPenDown;
        // An unfinished line after complete outlines is dropped. With closePending set the line is
        // a complete outline that no further move has queued yet, so it is kept, and a lone
        // outline is filled even if it was not closed.
        if (!s.closePending && d.polylines > 0) d.held = 0;
        if (d.held > 0 || d.polylines > 0) {
            if (d.held > 0) Append(d, d.line.data(), size_t(d.held) + 1);
            Emit(s, true);
            Restart(s);
        }
        s.closePending = false;
    }
    return 5;
}

// Lines collected so far are drawn before the pen changes, because Emit takes colour, width and
// style from the current pen. With change false it just draws them.
void SelectPen(CcvReadState& s, int32_t pen, bool change) {
    CcvDrawState& d = s.draw;
    if (d.pen != 0 && (d.held > 0 || d.polylines > 0)) EndLine(s, End::Forced);
    if (change) d.pen = pen;
}

} // namespace

uint32_t PenColour(const CcvReadState& s, int32_t pen) { return s.penColour[PenIndex(pen)]; }

// A style of the pen's own wins; dflt counts only when the plotter settings switched default
// styles on.
uint32_t PenLineStyle(const CcvReadState& s, int32_t pen, uint32_t dflt) {
    const uint32_t own = s.penStyle[PenIndex(pen)];
    if (own != 0xFF) return own;
    return (s.draw.penFlags & kDefaultStyles) ? dflt : 0;
}

// Length in characters of a delta with this code, 2 to 7, or -1 if it is no delta. Code 16 has
// three digits for each axis and gives 7.
int32_t DeltaLength(int32_t code) {
    if (code < 16 || code > 63) return -1;
    return 1 + std::abs(kDelta[code - 16][0]) + std::abs(kDelta[code - 16][1]);
}

// Runs one instruction. Handlers that work out their own length return the characters used; 0
// means that no length was determined here.
int32_t Execute(CcvReadState& s, const uint8_t* p, int32_t avail) {
    Chars c{p, avail};
    CcvDrawState& d = s.draw;
    const int32_t code = c.v(0);
    // The first pass draws nothing. It gathers the extents of the moves and has to follow radix
    // changes, since the digits of later deltas depend on them.
    if (s.pass == 1) {
        if (code >= 16 && code <= 63) {
            if (Delta(s, c, 0)) {
                s.xMin = std::min(s.xMin, d.penX), s.yMin = std::min(s.yMin, d.penY);
                s.xMax = std::max(s.xMax, d.penX), s.yMax = std::max(s.yMax, d.penY);
            }
        } else if (code == 7) {
            // The character holds the radix less one: a value of 63 gives 64.
            d.r = c.v(1) + 1;
            d.r2 = d.r * d.r;
        } else if (code == 2) {
            d.penFlags |= kPenDown;
        } else if (code == 3) {
            d.penFlags &= ~kPenDown;
        }
        return 0;
    }
    if (s.firstOfPassTwo) {
        // Cleared before the call, so that the set up happens once and ahead of the instruction at
        // hand.
        s.firstOfPassTwo = false;
        SetUp(s);
    }
    if (code >= 16 && code <= 63) {
        if (Delta(s, c, 0)) MoveDone(s);
        return 0;
    }
    switch (code) {
    case 1:
        if (c.v(1) != 0 && c.v(2) != 0 && c.v(3) != 1) {
            d.penFlags &= ~kPenDown;
            EndLine(s, End::Normal);
        }
        return 0;
    case 2: d.penFlags |= kPenDown; return 0;
    case 3: d.penFlags &= ~kPenDown; return 0;
    case 4: SelectPen(s, c.v(1), true); return 0;
    case 5: return Text(s, c);
    case 6: return CharSize(s, c);
    case 7:
        d.r = c.v(1) + 1;
        d.r2 = d.r * d.r;
        return 0;
    case 11:
        if (c.v(1) == 5 && (c.v(2) == 14 || c.v(2) == 15)) return CharBox(s, c);
        return 0;
    case 12:
        if (c.v(1) > 15) return 0;
        return CircleOrArc(s, c);
    case 13: {
        const int32_t a1 = c.v(1);
        // While kAlternate is set, Emit asks for line style 1 as the default.
        if (a1 == 0) d.penFlags |= kAlternate;
        else if (a1 == 1) d.penFlags &= ~kAlternate;
        else return StepDeltas(s, c, (a1 + 1) / 2);
        return 2;
    }
    case 14:
        switch (c.v(1)) {
        case 21:
        case 33: d.penFlags |= kPenDown; return 0;
        case 22: return PatternRows(s, c);
        case 30:
            if (c.v(2) == 0 && c.v(3) == 0) return Window(s, c);
            return 0;
        case 32: SelectPen(s, 0, false); return 0;
        case 35: return ColourDefinition(s, c);
        case 44: return Fill(s, c);
        default: return 0;
        }
    default: return 0;
    }
}

void FinalFlush(CcvReadState& s) {
    CcvDrawState& d = s.draw;
    // Read before Emit, which lifts the pen.
    const bool down = d.penFlags & kPenDown;
    if (d.polylines > 0) Emit(s, false);
    if (down && d.held > 2) {
        Append(d, d.line.data(), size_t(d.held) + 1);
        Emit(s, false);
    }
    d.held = 0;
}

} // namespace ccv
