// The charstring interpreter: Type 1 charstrings and the Type 2 charstrings of bare CFF
// programs run into a device path, with stem hints moving every point as it is placed.
#include <cmath>
#include <cstring>
#include <new>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// Interprets charstring bytes with an operand stack and appends move, line and curve nodes to a
// linked path in 16.16 device space. RunCharstring sets up one Interp, which all steps share, and
// RunGlyph reads bytes from it, pushing numbers and passing operators to the Type 1, Type 2 or
// escape handlers. These call MoveTo, LineTo and CurveTo, which advance the position and let
// active stem hints shift the stored point. Stems must be declared before the points they are to
// move. A nonzero result code ends the run at once.
constexpr int32_t kCallDepth = 10;
constexpr int32_t kOtherStack = 32;
// Points past this leave 16.16 device space.
constexpr double kDeviceLimit = 2147418112.0;

// Where the caller resumes after a subroutine. The key is saved too, because a subroutine decrypts
// with a key of its own and the caller must go on with the one it had reached.
struct Frame {
    const uint8_t* cursor;
    const uint8_t* end;
    uint16_t key;
};

struct Interp {
    const FontProgram* face;
    const TransformContext* t;
    const HintParameters* params;
    const DesignVector* weights;
    const EngineMemoryOps* mem;
    DevicePath* path;
    bool type2, hinting, encrypted;
    // Smaller than or equal to the size of stack: 24 for Type 1, 48 for Type 2.
    int32_t stackLimit;

    double stack[48];
    int32_t sp = 0;
    Frame calls[kCallDepth];
    int32_t depth = 0;
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    uint16_t key = 0;
    // Stands in for the PostScript stack: callothersubr moves operands here and pop brings values
    // back.
    double other[kOtherStack];
    int32_t otherCount = 0;

    double cx = 0, cy = 0;      // charstring units
    // Kept free of hint shifts, so that one point's shift does not carry over into the points
    // after it.
    double devX = 0, devY = 0;  // 16.16, unhinted
    int32_t hintDx = 0, hintDy = 0;
    double sbx = 0, sby = 0, wx = 0, wy = 0;
    // Lets the first width win, so the components of an accented glyph cannot replace the
    // composite's width.
    bool widthSet = false;
    double originX = 0, originY = 0;   // accent offset
    double shiftX = 0;                 // vstem3 centring
    bool accent = false;
    bool open = false;
    int32_t startX = 0, startY = 0;
    // The move node of the current contour; when it is still the tail, nothing has been drawn yet.
    PathNode* contourStart = nullptr;
    bool dotSection = false;
    bool flex = false;
    int32_t stemCount = 0;   // Type 2
    bool seenHint = false;
    bool type2WidthDone = false;
    StemHints hints;
    bool failedRange = false;
};

int32_t Fail(Interp& in, int32_t rc) {
    in.sp = 0;
    return rc;
}

// A device position checked against 16.16 space.
bool Fits(double v) { return v > -kDeviceLimit && v < kDeviceLimit; }

// Nodes come zeroed from scratch memory and are linked at the tail before their coordinates are
// set. After a failure the path may thus end in an unfinished node.
PathNode* NewNode(Interp& in, uint8_t kind) {
    auto* n = static_cast<PathNode*>(in.mem->scratchAllocate(in.mem->user, sizeof(PathNode)));
    if (!n) return nullptr;
    memset(n, 0, sizeof *n);
    n->kind = kind;
    DevicePath* p = in.path;
    if (p->tail) p->tail->next = n;
    else p->head = n;
    p->tail = n;
    ++p->nodeCount;
    return n;
}

// Device position of a charstring point whose unhinted device position is (x, y).
void Place(Interp& in, double csx, double csy, double x, double y, int32_t* ox, int32_t* oy) {
    int32_t dx = 0, dy = 0;
    if (in.hinting && !in.dotSection && in.hints.activeCount) HintsDelta(&in.hints, csx, csy, &dx, &dy);
    *ox = ClampInt(x + double(dx));
    *oy = ClampInt(y + double(dy));
}

// Each product is truncated by itself, so the result depends on how a distance is divided. With a
// factor of 655.36, a delta of 10 gives 6553, but two deltas of 5 give 3276 twice, 6552. Map
// operand pairs one at a time to keep positions stable.
void MapDelta(const Interp& in, double dx, double dy, double* ox, double* oy) {
    const auto& f = in.t->forward;
    double x = 0, y = 0;
    if (f[0][0] != 0.0) x += std::trunc(dx * f[0][0]);
    if (f[1][0] != 0.0) x += std::trunc(dy * f[1][0]);
    if (f[0][1] != 0.0) y += std::trunc(dx * f[0][1]);
    if (f[1][1] != 0.0) y += std::trunc(dy * f[1][1]);
    // One truncation per mapped delta.
    *ox = std::trunc(x);
    *oy = std::trunc(y);
}

// Joins the last point to the contour's start without moving the current point, from which later
// deltas still count.
int32_t ClosePath(Interp& in) {
    if (!in.open) return kT1Ok;
    in.open = false;
    PathNode* last = in.path->tail;
    if (!last || last == in.contourStart) return kT1Ok;
    const int32_t ex = last->x - in.startX, ey = last->y - in.startY;
    if (ex == 0 && ey == 0) return kT1Ok;
    // Gaps of up to 3/65536 of a device unit are truncation residue from MapDelta; the end is
    // snapped to the start instead of adding a tiny closing line.
    if (std::abs(ex) <= 3 && std::abs(ey) <= 3) {
        last->x = in.startX;
        last->y = in.startY;
        return kT1Ok;
    }
    PathNode* n = NewNode(in, kNodeLine);
    if (!n) return kT1NoMemory;
    n->x = in.startX;
    n->y = in.startY;
    return kT1Ok;
}

// The position advances first, because even a flex move, which draws nothing, must be tracked for
// OtherSubr 2 to record it.
int32_t MoveTo(Interp& in, double dx, double dy) {
    in.cx += dx;
    in.cy += dy;
    double mx, my;
    MapDelta(in, dx, dy, &mx, &my);
    in.devX += mx;
    in.devY += my;
    if (!Fits(in.devX) || !Fits(in.devY)) return kT1BadFont;
    if (in.flex) return kT1Ok;   // flex points are collected, not drawn
    if (const int32_t rc = ClosePath(in)) return rc;
    PathNode* n = in.path->tail;
    // Consecutive moves: the last one wins.
    if (!n || n->kind != kNodeMove) {
        n = NewNode(in, kNodeMove);
        if (!n) return kT1NoMemory;
    }
    Place(in, in.cx, in.cy, in.devX, in.devY, &n->x, &n->y);
    in.startX = n->x;
    in.startY = n->y;
    in.contourStart = n;
    return kT1Ok;
}

// Makes sure a contour has its move node before the first segment. Contours are counted here and
// not in MoveTo, so moves without drawing add none.
int32_t Open(Interp& in) {
    if (in.open) return kT1Ok;
    PathNode* n = in.path->tail;
    if (!n || n->kind != kNodeMove) {
        // Drawing without a move starts at the current point.
        n = NewNode(in, kNodeMove);
        if (!n) return kT1NoMemory;
        Place(in, in.cx, in.cy, in.devX, in.devY, &n->x, &n->y);
    }
    in.startX = n->x;
    in.startY = n->y;
    in.contourStart = n;
    in.open = true;
    ++in.path->contourCount;
    return kT1Ok;
}

int32_t LineTo(Interp& in, double dx, double dy) {
    // Must run before the position advances, since a missing move node is placed at the point
    // where the line starts.
    if (const int32_t rc = Open(in)) return rc;
    in.cx += dx;
    in.cy += dy;
    double mx, my;
    MapDelta(in, dx, dy, &mx, &my);
    in.devX += mx;
    in.devY += my;
    if (!Fits(in.devX) || !Fits(in.devY)) return kT1BadFont;
    PathNode* n = NewNode(in, kNodeLine);
    if (!n) return kT1NoMemory;
    Place(in, in.cx, in.cy, in.devX, in.devY, &n->x, &n->y);
    return kT1Ok;
}

// The deltas chain: the first control point is relative to the current point, the second to the
// first, and the end to the second. All three are hinted separately.
int32_t CurveTo(Interp& in, double d1x, double d1y, double d2x, double d2y, double d3x, double d3y) {
    if (const int32_t rc = Open(in)) return rc;
    PathNode* n = NewNode(in, kNodeCurve);
    if (!n) return kT1NoMemory;
    double mx, my;
    const double d[3][2] = {{d1x, d1y}, {d2x, d2y}, {d3x, d3y}};
    int32_t* out[3][2] = {{&n->c1x, &n->c1y}, {&n->c2x, &n->c2y}, {&n->x, &n->y}};
    for (int32_t i = 0; i < 3; ++i) {
        in.cx += d[i][0];
        in.cy += d[i][1];
        MapDelta(in, d[i][0], d[i][1], &mx, &my);
        in.devX += mx;
        in.devY += my;
        if (!Fits(in.devX) || !Fits(in.devY)) return kT1BadFont;
        Place(in, in.cx, in.cy, in.devX, in.devY, out[i][0], out[i][1]);
    }
    return kT1Ok;
}

int32_t AddStem(Interp& in, int32_t vertical, double at, double delta) {
    in.seenHint = true;
    if (!in.hinting) return kT1Ok;
    // Stem operands are relative to the sidebearing, while points are tested at glyph positions,
    // so the sidebearing and the accent offset are added.
    const double base = vertical ? in.sbx + in.originX : in.sby + in.originY;
    return HintsAddStem(&in.hints, vertical, at + base, delta);
}

// Reads a charstring byte, decrypting a Type 1 one; -1 at the end.
int32_t Byte(Interp& in) {
    if (in.cursor >= in.end) return -1;
    const uint8_t c = *in.cursor++;
    // DecryptByte updates the key from the byte it reads, so encrypted bytes must be consumed in
    // sequence with none left out.
    return in.encrypted ? DecryptByte(c, &in.key) : c;
}

// Starts a glyph or subroutine, resetting the key to 4330, the fixed start value for Type 1
// charstrings.
int32_t Begin(Interp& in, const uint8_t* bytes, uint32_t length) {
    in.cursor = bytes;
    in.end = bytes + length;
    in.key = 4330;
    if (in.encrypted) {
        const int32_t skip = in.params ? in.params->lenIV : 4;
        if (skip > 0) {
            if (uint32_t(skip) > length) return kT1BadFont;
            // The leading lenIV bytes carry no program, but they are read through Byte because
            // they bring the key to its state for the first real byte. Without parameters the
            // usual 4 is assumed.
            for (int32_t i = 0; i < skip; ++i) Byte(in);
        }
    }
    return kT1Ok;
}

int32_t Push(Interp& in, double v) {
    if (in.sp >= in.stackLimit) return kT1BadFont;
    in.stack[in.sp++] = v;
    return kT1Ok;
}

int32_t RunGlyph(Interp& in, const CharStringEntry* glyph);

const CharStringEntry* StandardGlyph(const Interp& in, double code) {
    // Written as a negated range test so that NaN is refused before the cast to an index.
    // Fractions are cut off, so 65.5 looks up entry 65.
    if (!(code >= 0 && code < 256)) return nullptr;
    const ProgramValue& n = StandardEncodingTable()[int32_t(code)];
    if (!n.bytes || !n.length) return nullptr;
    return FindCharString(in.face, reinterpret_cast<const char*>(n.bytes));
}

// seac and the accent form of Type 2 endchar: the accent, then the base, one path.
int32_t Compose(Interp& in, double asb, double adx, double ady, double bchar, double achar) {
    const CharStringEntry* base = StandardGlyph(in, bchar);
    const CharStringEntry* acc = StandardGlyph(in, achar);
    // Components may not be composites themselves, which limits the recursion through RunGlyph to
    // one level.
    if (!base || !acc || in.accent) return kT1NoGlyph;
    if (const int32_t rc = ClosePath(in)) return rc;
    const double keepWx = in.wx, keepWy = in.wy;
    const double keepSbx = in.sbx, keepSby = in.sby;
    // Each component starts over from the glyph origin.
    auto restart = [&](double ox, double oy) {
        in.accent = true;
        in.originX = ox;
        in.originY = oy;
        in.cx = ox;
        in.cy = oy;
        double mx, my;
        MapDelta(in, ox, oy, &mx, &my);
        in.devX = mx;
        in.devY = my;
        in.shiftX = 0;
        in.sp = 0;
        in.otherCount = 0;
        in.dotSection = false;
        in.seenHint = false;
        in.stemCount = 0;
        in.type2WidthDone = false;
        if (in.hinting) HintsClear(&in.hints);
    };
    // With an asb of 20 and an adx of 100 the accent's origin is 80, and its own sidebearing of 20
    // then brings its starting point to 100.
    restart(adx - asb, ady);
    // RunGlyph overwrites the reading position and key, so the composite's are put aside here and
    // restored after both components.
    const uint8_t* c = in.cursor;
    const uint8_t* e = in.end;
    const uint16_t k = in.key;
    int32_t rc = RunGlyph(in, acc);
    if (rc == kT1Ok) {
        restart(0, 0);
        rc = RunGlyph(in, base);
    }
    in.cursor = c;
    in.end = e;
    in.key = k;
    in.accent = false;
    in.originX = in.originY = 0;
    in.wx = keepWx;
    in.wy = keepWy;
    in.sbx = keepSbx;
    in.sby = keepSby;
    return rc;
}

int32_t EndChar(Interp& in) {
    if (const int32_t rc = ClosePath(in)) return rc;
    // A trailing move starts no contour.
    DevicePath* p = in.path;
    if (p->tail && p->tail->kind == kNodeMove) {
        PathNode* prev = nullptr;
        // The list is singly linked, so the node before the tail is found from the head. Removing
        // one is enough, as MoveTo merges consecutive moves.
        for (PathNode* n = p->head; n != p->tail; n = n->next) prev = n;
        if (prev) prev->next = nullptr;
        else p->head = nullptr;
        p->tail = prev;
        --p->nodeCount;
    }
    // A component ends here as well, but the advance is written just once, by the composite.
    if (!in.accent) {
        double mx, my;
        MapDelta(in, in.wx, in.wy, &mx, &my);
        p->advanceX = ClampInt(mx);
        p->advanceY = ClampInt(my);
    }
    return kT1Ok;
}

// The multiple master blend of OtherSubrs 14 to 18: n values of k masters.
int32_t Blend(Interp& in, int32_t n, int32_t args) {
    const int32_t k = in.weights ? in.weights->count : 0;
    if (k < 1 || n * k != args || args > in.otherCount) return kT1BadFont;
    double* a = in.other + in.otherCount - args;
    // Results go through a temporary and then replace the operands they came from; as n is at most
    // args, writing them back cannot overflow.
    double out[16];
    if (n > 16) return kT1BadFont;
    for (int32_t i = 0; i < n; ++i) {
        double v = a[i];
        for (int32_t j = 1; j < k; ++j) v += a[n + i * (k - 1) + (j - 1)] * in.weights->values[j];
        out[i] = v;
    }
    in.otherCount -= args;
    for (int32_t i = 0; i < n; ++i) in.other[in.otherCount++] = out[i];
    return kT1Ok;
}

struct FlexStart {
    double cx, cy, devX, devY;
};

// The top operand is the OtherSubr number and the one below it the argument count. Those arguments
// move to the other stack, and anything deeper stays for later operators.
int32_t CallOther(Interp& in, FlexStart& fs) {
    if (in.sp < 2) return kT1BadFont;
    const int32_t n = ClampInt(in.stack[in.sp - 1]);
    const int32_t k = ClampInt(in.stack[in.sp - 2]);
    in.sp -= 2;
    if (k < 0 || k > in.sp) return kT1BadFont;
    if (in.otherCount + k > kOtherStack) return kT1BadFont;
    // The arguments move over in PostScript order: the topmost ends on top.
    for (int32_t i = 0; i < k; ++i) in.other[in.otherCount + i] = in.stack[in.sp - k + i];
    in.otherCount += k;
    in.sp -= k;
    switch (n) {
    case 0: {
        // Flex ends with seven recorded points, 14 numbers, plus this call's three arguments: 17
        // in total.
        if (k != 3 || in.otherCount < 17) return kT1BadFont;
        double* v = in.other + in.otherCount - 17;
        double px[7], py[7];
        for (int32_t i = 0; i < 7; ++i) {
            px[i] = v[2 * i];
            py[i] = v[2 * i + 1];
        }
        const double height = v[14], ex = v[15], ey = v[16];
        in.otherCount -= 17;
        in.flex = false;
        // The seven flex moves advanced the position without drawing, so it goes back to where
        // flex began before the curves are drawn from there.
        in.cx = fs.cx;
        in.cy = fs.cy;
        in.devX = fs.devX;
        in.devY = fs.devY;
        bool line = false;
        if (in.hinting) {
            // Measures from the reference point, the first recorded, to the joint of the two
            // curves along the dominant axis. The limit is in hundredths of a pixel: a height of
            // 50 turns flexes shallower than half a pixel into a line.
            const double ddx = px[3] - px[0], ddy = py[3] - py[0];
            double mx, my;
            if (std::fabs(ddx) >= std::fabs(ddy)) MapDelta(in, std::round(ddx), 0, &mx, &my);
            else MapDelta(in, 0, std::round(ddy), &mx, &my);
            const double depth = std::hypot(mx, my) / 65536.0;
            line = depth < std::fabs(height * 0.01);
        }
        int32_t rc;
        if (line) {
            rc = LineTo(in, px[6] - in.cx, py[6] - in.cy);
        } else {
            rc = CurveTo(in, px[1] - in.cx, py[1] - in.cy, px[2] - px[1], py[2] - py[1], px[3] - px[2], py[3] - py[2]);
            if (!rc)
                rc = CurveTo(in, px[4] - px[3], py[4] - py[3], px[5] - px[4], py[5] - py[4], px[6] - px[5],
                             py[6] - py[5]);
        }
        if (rc) return rc;
        // For the pop, pop, setcurrentpoint that follow: y on top.
        in.other[in.otherCount++] = ey;
        in.other[in.otherCount++] = ex;
        return kT1Ok;
    }
    case 1:
        // Flex start takes no results, so its arguments are dropped. MoveTo stops making nodes
        // from here until OtherSubr 0.
        in.otherCount -= k;
        fs = FlexStart{in.cx, in.cy, in.devX, in.devY};
        in.flex = true;
        return kT1Ok;
    case 2:
        in.otherCount -= k;
        if (!in.flex || in.otherCount + 2 > kOtherStack) return kT1BadFont;
        // Records the absolute position reached by the preceding move, one pair per call, as input
        // for OtherSubr 0.
        in.other[in.otherCount++] = in.cx;
        in.other[in.otherCount++] = in.cy;
        return kT1Ok;
    case 3:
        // The subroutine number stays for the pop that follows.
        if (in.hinting) HintsClear(&in.hints);
        return kT1Ok;
    case 14: case 15: case 16: case 17: case 18: {
        // 14 to 17 yield one to four values and 18 yields six.
        const int32_t values = n == 18 ? 6 : n - 13;
        const int32_t rc = Blend(in, values, k);
        if (rc) return rc;
        // pop takes the first result first.
        for (int32_t i = 0, j = values - 1; i < j; ++i, --j) {
            double* a = in.other + in.otherCount - values;
            const double s = a[i];
            a[i] = a[j];
            a[j] = s;
        }
        return kT1Ok;
    }
    default:
        // Unknown OtherSubrs leave their arguments for pop.
        return kT1Ok;
    }
}

// vstem3 centring: the glyph moves so the middle stem sits on the pixel grid.
void CentreOnStem(Interp& in, double low, double high) {
    // Acts only before the first stem and before drawing: later, points already placed would stay
    // behind while the rest of the glyph moved.
    if (!in.hinting || in.seenHint) return;
    const DevicePath* p = in.path;
    if (p->nodeCount > 1 || (p->head && p->head->kind != kNodeMove)) return;
    const double base = in.sbx + in.originX;
    const double lo = low + base, hi = high + base;
    const double s = in.t->orientation == 2 ? in.hints.scaleX : in.hints.scaleY;
    const double widthPx = (hi - lo) * s;
    const double n = std::floor(widthPx + 0.5);
    const double centre = (lo + hi) / 2 * s;
    // An even stem is centred on a pixel boundary, an odd one, or one under two pixels, on a
    // pixel's middle. A centre at 10.4 goes to 10 for a width of 2 and to 10.5 for a width of 1.
    const double target = (n >= 2 && std::fmod(n, 2.0) == 0) ? std::floor(centre + 0.5) : std::floor(centre) + 0.5;
    const double shift = (target - centre) / s;   // charstring units
    in.shiftX = shift;
    // The sidebearing moves too, because AddStem offsets the stems by it and they must follow the
    // outline.
    in.sbx += shift;
    in.cx += shift;
    double mx, my;
    MapDelta(in, shift, 0, &mx, &my);
    in.devX += mx;
    in.devY += my;
    // The sidebearing operator has already placed the first move node, so it is shifted after the
    // fact, together with the start ClosePath compares against.
    if (p->head) {
        p->head->x = ClampInt(p->head->x + mx);
        p->head->y = ClampInt(p->head->y + my);
        in.startX = p->head->x;
        in.startY = p->head->y;
    }
}

// Operands are taken from the top of the stack, so surplus ones underneath are ignored; the stack
// is then emptied.
int32_t Type1Op(Interp& in, int32_t op, FlexStart& fs, bool* done) {
    double* s = in.stack;
    const int32_t n = in.sp;
    auto need = [&](int32_t k) { return n >= k; };
    int32_t rc = kT1Ok;
    switch (op) {
    case 1: if (!need(2)) return kT1BadFont; rc = AddStem(in, 0, s[n - 2], s[n - 1]); break;
    case 3: if (!need(2)) return kT1BadFont; rc = AddStem(in, 1, s[n - 2], s[n - 1]); break;
    case 4: if (!need(1)) return kT1BadFont; rc = MoveTo(in, 0, s[n - 1]); break;
    case 5: if (!need(2)) return kT1BadFont; rc = LineTo(in, s[n - 2], s[n - 1]); break;
    case 6: if (!need(1)) return kT1BadFont; rc = LineTo(in, s[n - 1], 0); break;
    case 7: if (!need(1)) return kT1BadFont; rc = LineTo(in, 0, s[n - 1]); break;
    case 8:
        if (!need(6)) return kT1BadFont;
        rc = CurveTo(in, s[n - 6], s[n - 5], s[n - 4], s[n - 3], s[n - 2], s[n - 1]);
        break;
    case 9: rc = ClosePath(in); break;
    case 13:
        if (!need(2)) return kT1BadFont;
        // The first hsbw (the composite's, under seac) gives the width.
        if (!in.widthSet) {
            in.wx = s[n - 1];
            in.wy = 0;
            in.widthSet = true;
        }
        in.sbx = s[n - 2];
        in.sby = 0;
        // The sidebearing point is absolute while MoveTo takes a delta, so the current position is
        // subtracted.
        rc = MoveTo(in, in.sbx + in.originX - in.cx, in.originY - in.cy);
        break;
    case 14: rc = EndChar(in); *done = true; break;
    case 21: if (!need(2)) return kT1BadFont; rc = MoveTo(in, s[n - 2], s[n - 1]); break;
    case 22: if (!need(1)) return kT1BadFont; rc = MoveTo(in, s[n - 1], 0); break;
    case 30:
        if (!need(4)) return kT1BadFont;
        // The curve leaves vertically and arrives horizontally, so the two missing deltas are
        // zero; case 31 is the mirror image.
        rc = CurveTo(in, 0, s[n - 4], s[n - 3], s[n - 2], s[n - 1], 0);
        break;
    case 31:
        if (!need(4)) return kT1BadFont;
        rc = CurveTo(in, s[n - 4], 0, s[n - 3], s[n - 2], 0, s[n - 1]);
        break;
    default: return kT1BadFont;
    }
    (void)fs;
    in.sp = 0;
    return rc;
}

// Type 2: the operand count beyond what an operator takes is the width, which is skipped.
int32_t SkipWidth(Interp& in, bool odd) {
    if (!in.type2WidthDone) {
        in.type2WidthDone = true;
        if (odd && in.sp > 0) return 1;
    }
    return 0;
}

// Each stem's low edge is relative to the previous stem's high edge. Operands 10 20 30 5 give
// stems from 10 to 30 and from 60 to 65.
int32_t Type2Stems(Interp& in, int32_t vertical) {
    int32_t i = SkipWidth(in, in.sp % 2 == 1);
    double edge = 0;
    for (; i + 1 < in.sp; i += 2) {
        const double low = edge + in.stack[i];
        const double width = in.stack[i + 1];
        edge = low + width;
        // Counted even without hinting, since the length of a hint mask depends on it.
        ++in.stemCount;
        if (in.hinting) {
            const double base = vertical ? in.originX : in.originY;
            if (const int32_t rc = HintsAddStem(&in.hints, vertical, low + base, width)) return rc;
        }
    }
    in.sp = 0;
    return kT1Ok;
}

int32_t Type2Op(Interp& in, int32_t op, bool* done) {
    double* s = in.stack;
    int32_t n = in.sp;
    int32_t rc = kT1Ok;
    int32_t i = 0;
    switch (op) {
    case 1: case 18: return Type2Stems(in, 0);
    case 3: case 23: return Type2Stems(in, 1);
    case 19: case 20: {
        // Operands left before a mask are vertical stems whose operator was omitted, and they must
        // be counted before the mask length is computed.
        if (in.sp > 0) {
            const int32_t rc2 = Type2Stems(in, 1);
            if (rc2) return rc2;
        }
        in.type2WidthDone = true;
        // One bit per stem, rounded up to bytes: 9 stems take 2. The bits are not used, but the
        // bytes must be consumed or they would run as operators.
        const int32_t bytes = (in.stemCount + 7) / 8;
        for (int32_t k = 0; k < bytes; ++k)
            if (Byte(in) < 0) return kT1BadFont;
        in.sp = 0;
        return kT1Ok;
    }
    case 21:
        i = SkipWidth(in, n > 2);
        if (n - i < 2) return kT1BadFont;
        rc = MoveTo(in, s[i], s[i + 1]);
        break;
    case 22:
        i = SkipWidth(in, n > 1);
        if (n - i < 1) return kT1BadFont;
        rc = MoveTo(in, s[i], 0);
        break;
    case 4:
        i = SkipWidth(in, n > 1);
        if (n - i < 1) return kT1BadFont;
        rc = MoveTo(in, 0, s[i]);
        break;
    case 5:
        if (n < 2) return kT1BadFont;
        for (; i + 1 < n && !rc; i += 2) rc = LineTo(in, s[i], s[i + 1]);
        break;
    case 6: case 7: {
        if (n < 1) return kT1BadFont;
        bool horizontal = op == 6;
        // Lines alternate between horizontal and vertical, beginning with the direction the
        // operator names.
        for (; i < n && !rc; ++i, horizontal = !horizontal)
            rc = horizontal ? LineTo(in, s[i], 0) : LineTo(in, 0, s[i]);
        break;
    }
    case 8:
        if (n < 6) return kT1BadFont;
        for (; i + 5 < n && !rc; i += 6) rc = CurveTo(in, s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case 24:
        if (n < 8) return kT1BadFont;
        // Stops short of the last two operands, which belong to the closing line; case 25 likewise
        // keeps the last six for its curve.
        for (; i + 5 < n - 2 && !rc; i += 6) rc = CurveTo(in, s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        if (!rc) rc = LineTo(in, s[n - 2], s[n - 1]);
        break;
    case 25:
        if (n < 8) return kT1BadFont;
        for (; i + 1 < n - 6 && !rc; i += 2) rc = LineTo(in, s[i], s[i + 1]);
        if (!rc) rc = CurveTo(in, s[n - 6], s[n - 5], s[n - 4], s[n - 3], s[n - 2], s[n - 1]);
        break;
    case 26: {
        if (n < 4) return kT1BadFont;
        double dx1 = 0;
        // One operand beyond a multiple of four is the sideways start of the first curve, and the
        // loop resets it to zero for the following ones. Case 27 does the same for y.
        if (n % 4 == 1) dx1 = s[i++];
        for (; i + 3 < n && !rc; i += 4, dx1 = 0) rc = CurveTo(in, dx1, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
        break;
    }
    case 27: {
        if (n < 4) return kT1BadFont;
        double dy1 = 0;
        if (n % 4 == 1) dy1 = s[i++];
        for (; i + 3 < n && !rc; i += 4, dy1 = 0) rc = CurveTo(in, s[i], dy1, s[i + 1], s[i + 2], s[i + 3], 0);
        break;
    }
    case 30: case 31: {
        if (n < 4) return kT1BadFont;
        bool vertical = op == 30;
        for (; i + 3 < n && !rc; i += 4, vertical = !vertical) {
            // Only the final curve can have a fifth operand, the delta that is otherwise zero at
            // its end. With 9 operands the first curve uses four and the second the remaining
            // five.
            const double last = (n - i == 5) ? s[i + 4] : 0;
            if (vertical) rc = CurveTo(in, 0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
            else rc = CurveTo(in, s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
            if (n - i == 5) i += 1;
        }
        break;
    }
    case 9: rc = ClosePath(in); break;
    case 13:
        if (n < 2) return kT1BadFont;
        in.sbx = s[n - 2];
        in.wx = s[n - 1];
        rc = MoveTo(in, s[n - 2] + in.originX - in.cx, in.originY - in.cy);
        break;
    case 14:
        i = SkipWidth(in, n == 5 || n == 1);
        // Four operands are the accent's offset and the codes of base and accent. They are passed
        // by value, since Compose clears the stack that holds them.
        if (n - i >= 4 && s[i + 2] > 0 && s[i + 3] > 0) {
            rc = Compose(in, 0, s[i], s[i + 1], s[i + 2], s[i + 3]);
            if (!rc) rc = EndChar(in);
        } else {
            rc = EndChar(in);
        }
        *done = true;
        break;
    default:
        // callgsubr and anything else: the operands go, the glyph goes on.
        break;
    }
    in.sp = 0;
    return rc;
}

// Type 2 flex: two curves, or a line when the flex is shallower than the limit.
int32_t Type2Flex(Interp& in, int32_t op) {
    double* s = in.stack;
    const int32_t n = in.sp;
    const double k = in.t->forward[0][0] * 2.44140625e-7;
    double c[12];
    double lx = 0, ly = 0, depth = 0, limit = 0.5;
    switch (op) {
    case 34: {
        if (n < 7) return kT1BadFont;
        // The second curve undoes the first one's only vertical delta, so the flex ends at the
        // height where it began.
        const double v[12] = {s[0], 0, s[1], s[2], s[3], 0, s[4], 0, s[5], -s[2], s[6], 0};
        memcpy(c, v, sizeof c);
        depth = std::fabs(s[2]);
        lx = s[0] + s[1] + s[3] + s[4] + s[5] + s[6];
        break;
    }
    case 36: {
        if (n < 9) return kT1BadFont;
        // The last y is the negated sum of the other three, which again brings the end back to the
        // starting height.
        const double v[12] = {s[0], s[1], s[2], s[3], s[4], 0, s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7])};
        memcpy(c, v, sizeof c);
        depth = std::fabs(s[1] + s[3]);
        lx = s[0] + s[2] + s[4] + s[5] + s[6] + s[8];
        break;
    }
    case 35: {
        if (n < 13) return kT1BadFont;
        memcpy(c, s, sizeof c);
        double X = 0, Y = 0;
        for (int32_t i = 0; i < 6; ++i) {
            X += s[2 * i];
            Y += s[2 * i + 1];
        }
        // Depth is measured across the main direction, from the joint to the end, using the second
        // curve's deltas.
        depth = std::fabs(X) > std::fabs(Y) ? std::fabs(s[7] + s[9] + s[11]) : std::fabs(s[6] + s[8] + s[10]);
        limit = s[12] * 0.01;
        lx = X;
        ly = Y;
        break;
    }
    case 37: {
        if (n < 11) return kT1BadFont;
        double X = 0, Y = 0;
        for (int32_t i = 0; i < 5; ++i) {
            X += s[2 * i];
            Y += s[2 * i + 1];
        }
        memcpy(c, s, 10 * sizeof(double));
        // The last operand extends the longer direction and the other coordinate returns to its
        // start. If the first five deltas sum to (90, 4) and the operand is 10, the final delta is
        // (10, -4) and the line (100, 0).
        const bool wide = std::fabs(X) > std::fabs(Y);
        c[10] = wide ? s[10] : -X;
        c[11] = wide ? -Y : s[10];
        depth = wide ? std::fabs(s[7] + s[9]) : std::fabs(s[6] + s[8]);
        lx = wide ? X + s[10] : 0;
        ly = wide ? 0 : Y + s[10];
        break;
    }
    default: return kT1BadFont;
    }
    in.sp = 0;
    // Shallow flexes become lines only when hinting, as in Type 1: outlines keep their curves.
    const double measure = std::fabs(depth * k);
    if (in.hinting && !(measure > limit)) return LineTo(in, lx, ly);
    int32_t rc = CurveTo(in, c[0], c[1], c[2], c[3], c[4], c[5]);
    if (!rc) rc = CurveTo(in, c[6], c[7], c[8], c[9], c[10], c[11]);
    return rc;
}

int32_t Escape(Interp& in, int32_t op, FlexStart& fs, bool* done) {
    double* s = in.stack;
    const int32_t n = in.sp;
    int32_t rc = kT1Ok;
    switch (op) {
    case 0:
        // A toggle: the first call suspends hint shifts in Place and the next resumes them.
        in.dotSection = !in.dotSection;
        break;
    case 1:
    case 2: {
        if (n < 6) return Fail(in, kT1BadFont);
        if (op == 1) {
            // The middle stem by position.
            int32_t order[3] = {0, 1, 2};
            for (int32_t a = 0; a < 3; ++a)
                for (int32_t b = a + 1; b < 3; ++b)
                    if (s[n - 6 + 2 * order[b]] < s[n - 6 + 2 * order[a]]) {
                        const int32_t t = order[a];
                        order[a] = order[b];
                        order[b] = t;
                    }
            const double lo = s[n - 6 + 2 * order[1]], w = s[n - 5 + 2 * order[1]];
            // Must precede the AddStem calls, which set seenHint and read the shifted sidebearing.
            // The min and max handle stems given with a negative width.
            CentreOnStem(in, std::min(lo, lo + w), std::max(lo, lo + w));
        }
        for (int32_t i = 0; i < 3 && !rc; ++i) rc = AddStem(in, op == 1, s[n - 6 + 2 * i], s[n - 5 + 2 * i]);
        break;
    }
    case 6:
        if (n < 5) return Fail(in, kT1BadFont);
        rc = Compose(in, s[n - 5], s[n - 4], s[n - 3], s[n - 2], s[n - 1]);
        if (!rc) rc = EndChar(in);
        *done = true;
        break;
    case 7:
        if (n < 4) return Fail(in, kT1BadFont);
        if (!in.widthSet) {
            in.wx = s[n - 2];
            in.wy = s[n - 1];
            in.widthSet = true;
        }
        in.sbx = s[n - 4];
        in.sby = s[n - 3];
        rc = MoveTo(in, in.sbx + in.originX - in.cx, in.sby + in.originY - in.cy);
        break;
    case 12:
        if (n < 2) return Fail(in, kT1BadFont);
        if (s[n - 1] == 0) return Fail(in, kT1BadFont);
        s[n - 2] = s[n - 2] / s[n - 1];
        // The quotient replaces both operands and remains for the next operator, so this returns
        // before the stack is cleared below.
        in.sp = n - 1;
        return kT1Ok;   // div keeps its result
    case 16:
        if (in.type2) break;
        rc = CallOther(in, fs);
        return rc;   // leaves the rest of the stack
    case 17:
        if (in.type2) break;
        if (in.otherCount < 1) return Fail(in, kT1BadFont);
        rc = Push(in, in.other[--in.otherCount]);
        return rc;
    case 33:
        if (n < 2) return Fail(in, kT1BadFont);
        // Sets the charstring position alone: the device position stays where drawing left it, and
        // no node is made.
        in.cx = s[n - 2];
        in.cy = s[n - 1];
        break;
    case 34: case 35: case 36: case 37:
        if (!in.type2) return Fail(in, kT1BadFont);
        return Type2Flex(in, op);
    default:
        return Fail(in, kT1BadFont);
    }
    in.sp = 0;
    return rc;
}

int32_t RunGlyph(Interp& in, const CharStringEntry* glyph) {
    if (const int32_t rc = Begin(in, glyph->bytes, glyph->length)) return rc;
    // Calls may already be open when Compose runs a component, so this run returns only from
    // frames above its own starting depth.
    const int32_t baseDepth = in.depth;
    // Subroutines are frames in this same loop, not recursive calls, so a flex begun in one
    // subroutine can be finished in another.
    FlexStart fs{};
    bool done = false;
    while (!done) {
        const int32_t v = Byte(in);
        if (v < 0) {
            // The end of a subroutine without return, or of the glyph without endchar.
            if (in.depth > baseDepth) return kT1BadFont;
            return in.type2 ? EndChar(in) : kT1BadFont;
        }
        int32_t rc = kT1Ok;
        if (v >= 32 || v == 28 || v == 255) {
            double num;
            if (v <= 246 && v >= 32) {
                // One byte covers -107 to 107.
                num = v - 139;
            } else if (v >= 247 && v <= 250) {
                const int32_t w = Byte(in);
                if (w < 0) return kT1BadFont;
                // Two bytes continue where one byte stops: 247, 0 is 108 and 250, 255 is 1131. The
                // next range mirrors this from -108 to -1131.
                num = (v - 247) * 256 + w + 108;
            } else if (v >= 251 && v <= 254) {
                const int32_t w = Byte(in);
                if (w < 0) return kT1BadFont;
                num = -(v - 251) * 256 - w - 108;
            } else if (v == 255) {
                uint32_t u = 0;
                for (int32_t i = 0; i < 4; ++i) {
                    const int32_t w = Byte(in);
                    if (w < 0) return kT1BadFont;
                    u = (u << 8) | uint32_t(w);
                }
                // The same four bytes are 16.16 in Type 2 but a whole number in Type 1: 00 01 80
                // 00 reads as 1.5 or as 98304.
                num = in.type2 ? int32_t(u) / 65536.0 : double(int32_t(u));
            } else {
                if (!in.type2) return kT1BadFont;
                const int32_t a = Byte(in), b = Byte(in);
                if (a < 0 || b < 0) return kT1BadFont;
                // Big-endian and signed through the int16 cast: FF 38 is -200.
                num = int16_t(uint16_t((a << 8) | b));
            }
            rc = Push(in, num);
        } else if (v == 10) {
            if (in.sp < 1) return kT1BadFont;
            if (in.type2) return kT1BadFont;   // bare CFF faces carry no subroutines
            const double d = in.stack[--in.sp];
            if (!(d >= 0 && d < in.face->subrCount)) return kT1BadFont;
            const SubrEntry& e = in.face->subrs[int32_t(d)];
            if (!e.bytes) return kT1BadFont;
            // Also stops a subroutine that calls itself, before calls overflows.
            if (in.depth >= kCallDepth) return kT1BadFont;
            in.calls[in.depth++] = Frame{in.cursor, in.end, in.key};
            rc = Begin(in, e.bytes, e.length);
        } else if (v == 11) {
            if (in.depth <= baseDepth) return kT1BadFont;
            const Frame& f = in.calls[--in.depth];
            in.cursor = f.cursor;
            in.end = f.end;
            in.key = f.key;
        } else if (v == 12) {
            const int32_t w = Byte(in);
            if (w < 0) return kT1BadFont;
            rc = Escape(in, w, fs, &done);
        } else {
            rc = in.type2 ? Type2Op(in, v, &done) : Type1Op(in, v, fs, &done);
        }
        if (rc) return rc;
    }
    // endchar may come inside a subroutine, which leaves frames behind; dropping them restores the
    // depth for a surrounding composite.
    in.depth = baseDepth;
    return kT1Ok;
}

} // namespace

int32_t RunCharstring(const FontProgram* face, const TransformContext* t, const CharStringEntry* glyph,
                      const HintParameters* hints, const DesignVector* weights, int32_t hinting,
                      const EngineMemoryOps* memory, DevicePath* out) {
    if (!face || !t || !glyph || !memory || !out || !memory->scratchAllocate) return kT1BadFont;
    *out = DevicePath{};
    auto* in = static_cast<Interp*>(memory->scratchAllocate(memory->user, sizeof(Interp)));
    if (!in) return kT1NoMemory;
    // Scratch memory has no defined contents, so the member defaults are applied by constructing
    // the object in place.
    new (in) Interp{};
    in->face = face;
    in->t = t;
    in->params = hints;
    in->weights = weights;
    in->mem = memory;
    in->path = out;
    in->type2 = face->kind == 1;
    // A negative lenIV means the Type 1 charstrings are stored unencrypted.
    in->encrypted = !in->type2 && (!hints || hints->lenIV >= 0);
    in->stackLimit = in->type2 ? 48 : 24;
    // Hinting needs parameters and an orientation of 0 or 2; otherwise points are stored as
    // mapped.
    in->hinting = hinting && hints && (t->orientation == 0 || t->orientation == 2);
    if (in->hinting) HintsBegin(&in->hints, hints, t);
    const int32_t rc = RunGlyph(*in, glyph);
    // Releases the interpreter but not the path nodes, which out still refers to.
    if (memory->scratchFree) memory->scratchFree(memory->user, in);
    return rc;
}

} // namespace vx::fnt
