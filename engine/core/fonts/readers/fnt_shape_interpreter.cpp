// The shape program interpreter: pen moves, vectors, octant and fractional arcs, bulges
// and subshapes, and the path builder that turns its points into open-stroke outlines.
#include "fonts/readers/fnt_shape.h"

#include <cmath>
#include <cstring>

#include "fonts/type1/fnt_glyph_outline.h"
#include "vx/fnt.h"

namespace vx::fnt {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Direction steps in half units, indexed by the low digit of a vector byte and scaled by the high
// one. The longer side equals the length, so 0x41 gives L = 4, d = 1 and a move of (4, 2).
constexpr int8_t kDX[16] = {2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2};
constexpr int8_t kDY[16] = {0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1};

struct Run {
    ShapeFile* main;
    ShapeFile* big;
    double factor;
    ShapeRunState* s;
    ShapeSink sink;
    void* context;
};

// The reference names the entry at the present depth, so take it again after a push or pop.
ShapeRunEntry& Here(ShapeRunState* s) { return s->stack[s->depth]; }

// Turns a relative step into an absolute point. Programs count y upwards while the stored position
// counts it downwards, hence the subtraction. The sink is told of pen-up moves too, because those
// begin a new contour.
void Move(Run& r, double dx, double dy, double bulge = 0) {
    ShapeRunEntry& e = Here(r.s);
    e.x += dx * r.s->scaleX;
    e.y -= dy * r.s->scaleY;
    r.sink(r.context, r.s->pen, e.x, e.y, bulge);
}

// Sign-and-magnitude and two's-complement negatives read alike.
void Octants(uint8_t byte, bool* clockwise, int32_t* count, int32_t* start) {
    *clockwise = (byte & 0x80) != 0;
    int32_t low = byte & 0x7F;
    // Bit 3 is clear in a plain start/count pair, so when it is set the byte is a two's-complement
    // negative. Both 0x92 and 0xEE give clockwise, start 1, count 2: the low bits of 0xEE are 110,
    // and 128 - 110 is 0x12.
    if (low & 8) low = 128 - low;
    *count = low & 7;
    // A count of 0 means all eight octants, a full circle.
    if (*count == 0) *count = 8;
    *start = (low >> 4) & 7;
}

double Cos(double degrees) { return std::cos(degrees * kPi / 180.0); }
double Sin(double degrees) { return std::sin(degrees * kPi / 180.0); }

// Draws the arc as chords of 22.5 degrees, two per octant, so a full circle takes 16. The pen
// already stands on the arc at the start angle. The centre is therefore never needed: only
// differences between points around it are sent.
void OctantArc(Run& r, int32_t radius, uint8_t octant) {
    bool cw;
    int32_t c, s;
    Octants(octant, &cw, &c, &s);
    const double R = radius;
    int32_t k = 2 * s;
    double px = R * Cos(k * 22.5), py = R * Sin(k * 22.5);
    for (int32_t i = 0; i < 2 * c; ++i) {
        k += cw ? -1 : 1;
        const double nx = R * Cos(k * 22.5), ny = R * Sin(k * 22.5);
        Move(r, nx - px, ny - py);
        px = nx, py = ny;
    }
}

void FractionalArc(Run& r, int32_t startByte, int32_t endByte, int32_t radius, uint8_t octant) {
    bool cw;
    int32_t c, s;
    Octants(octant, &cw, &c, &s);
    // The offset bytes split one octant into 255 parts: 45 / 255 degrees each, so 255 reaches the
    // next octant boundary.
    const double so = startByte * 0.1764705882352941, eo = endByte * 0.1764705882352941;
    const double R = radius, sign = cw ? -1.0 : 1.0;
    int32_t n = 2 * c;
    // An octant entered or left part way gets one chord of its own instead of two half-octant
    // chords. With count 3 and both offsets set, n falls from 6 to 2, which leaves the middle
    // octant for the loop.
    if (startByte > 0) n -= 2;
    if (endByte > 0) n -= 2;
    const double a = 45.0 * s + sign * so;
    double px = R * Cos(a), py = R * Sin(a);
    auto to = [&](double angle) {
        const double nx = R * Cos(angle), ny = R * Sin(angle);
        Move(r, nx - px, ny - py);
        px = nx, py = ny;
    };
    // Start and end lie in the same octant here (count 1 with both offsets set), so a single chord
    // joins them.
    if (n < 0) {
        to(45.0 * s + sign * eo);
        return;
    }
    int32_t k = 2 * s;
    if (startByte > 0) {
        // Runs to the end of the first octant, since a + sign * (45 - so) is 45 * s + sign * 45.
        // From there k is again a whole number of 22.5 degree steps.
        to(a + sign * (45.0 - so));
        k = 2 * s + (cw ? -2 : 2);
    }
    for (int32_t i = 0; i < n; ++i) {
        k += cw ? -1 : 1;
        to(k * 22.5);
    }
    if (endByte > 0) to(k * 22.5 + sign * eo);
}

int32_t Execute(Run& r, const uint8_t* p, int32_t n, bool fromBig);

// The subshape runs on the caller's state, so position, pen, scale and stack depth carry over both
// ways. A code that cannot be read is passed over and the calling program goes on. Nesting is
// lowered again on return, but the subshape count only rises, which bounds the total work of one
// run.
void Subshape(Run& r, uint32_t code) {
    // A shape may refer to itself, and a reference repeated at each level grows without
    // bound: both the depth and the count of runs are cut.
    if (r.s->nesting >= kShapeNestingMax || r.s->subshapes >= kShapeSubshapesMax) return;
    ++r.s->subshapes;
    ++r.s->nesting;
    ShapeRun(r.main, r.big, r.factor, code, r.s, r.sink, r.context);
    --r.s->nesting;
}

int32_t Execute(Run& r, const uint8_t* p, int32_t n, bool fromBig) {
    ShapeRunState* s = r.s;
    ShapeFile* source = fromBig ? r.big : r.main;
    const bool unicode = source && (source->kind == kShapeSourceUnicode || source->kind == kShapeCompiledUnicode);
    bool skip = false;
    int32_t i = 0;
    // Operands past the end of the program read as 0, so a truncated command cannot read outside
    // the buffer. The loops of commands 9 and 13 then stop as well.
    auto byte = [&](int32_t at) -> int32_t { return at < n ? p[at] : 0; };
    auto sbyte = [&](int32_t at) -> int32_t { return at < n ? int8_t(p[at]) : 0; };
    while (i < n) {
        const uint8_t op = p[i++];
        // Command 14 affects just the next command. A skipped command must still step over its
        // operands, or the following bytes would be taken for commands.
        const bool skipped = skip;
        skip = false;
        switch (op) {
        case 0:
            return 0;
        case 1:
            if (!skipped) s->pen = true;
            break;
        case 2:
            if (!skipped) s->pen = false;
            break;
        case 3: {
            const int32_t v = byte(i++);
            // A zero divisor is ignored and the scale stays as it was.
            if (!skipped && v != 0) s->scaleX /= v, s->scaleY /= v;
            break;
        }
        case 4: {
            const int32_t v = byte(i++);
            if (!skipped) s->scaleX *= v, s->scaleY *= v;
            break;
        }
        case 5:
            // The push writes to depth + 1, so the test keeps the highest index in use at 14.
            if (!skipped && s->depth < 14) {
                s->stack[s->depth + 1] = s->stack[s->depth];
                ++s->depth;
                Here(s).scaleX = s->scaleX;
                Here(s).scaleY = s->scaleY;
            }
            break;
        case 6:
            if (!skipped && s->depth >= 1) {
                --s->depth;
                // The pop returns to the saved position but keeps the current scale and pen flag.
                // The sink gets a pen-up point, so that the next stroke starts there and is not
                // joined to the last one.
                r.sink(r.context, false, Here(s).x, Here(s).y, 0);
            }
            break;
        case 7: {
            s->pen = true;
            const int32_t b1 = byte(i);
            const uint8_t* zero = nullptr;
            // The length of shape 0 is what tells the two forms behind a zero byte apart: five
            // bytes select the long form with an origin and a size.
            const int32_t zeroCount = b1 == 0 && source ? ShapeZero(source, &zero) : 0;
            if (b1 != 0) {
                uint32_t code = uint32_t(b1);
                // Unicode files hold subshape codes in two bytes, high byte first. A code below
                // 256 has a zero first byte and is read by the last branch, so 0x00 0x41 still
                // gives 0x41.
                if (unicode) code = uint32_t(b1) << 8 | uint32_t(byte(i + 1)), i += 2;
                else i += 1;
                if (skipped) break;
                // At depth 0 RunProgram multiplies the factor in again for a subshape of the big
                // font, so it is taken out before the call and put back after. With factor 2 and
                // scale 2 the subshape is handed 1 and runs at 2, not 4.
                if (fromBig && r.factor != 0) s->scaleX /= r.factor, s->scaleY /= r.factor;
                Subshape(r, code);
                if (fromBig && r.factor != 0) s->scaleX *= r.factor, s->scaleY *= r.factor;
            } else if (zeroCount == 5) {
                // Seven operand bytes: the zero, a two-byte code, a signed x and y origin, then
                // width and height. Width and height are fitted to the font's own box: width 8
                // against a box width of 16 halves scaleX.
                const uint32_t code = uint32_t(byte(i + 1)) << 8 | uint32_t(byte(i + 2));
                const int32_t xo = sbyte(i + 3), yo = sbyte(i + 4), w = sbyte(i + 5), h = sbyte(i + 6);
                i += 7;
                if (skipped) break;
                if (s->depth >= 14) break;
                s->stack[s->depth + 1] = s->stack[s->depth];
                ++s->depth;
                Here(s).scaleX = s->scaleX;
                Here(s).scaleY = s->scaleY;
                Here(s).x += xo * s->scaleX;
                Here(s).y -= yo * s->scaleY;
                r.sink(r.context, false, Here(s).x, Here(s).y, 0);
                // A shape 0 whose height or width byte is 0 leaves that scale alone.
                if (zero[3] != 0) s->scaleX *= double(w) / zero[3];
                if (zero[0] != 0) s->scaleY *= double(h) / zero[0];
                Subshape(r, code);
                // The scales saved by the push above are brought back, since the fitting and the
                // subshape's own commands changed the current ones. This counts on the subshape
                // popping as often as it pushes.
                const double sx = Here(s).scaleX, sy = Here(s).scaleY;
                if (s->depth > 0) --s->depth;
                s->scaleX = sx, s->scaleY = sy;
                if (fromBig && s->depth == 0) s->scaleX *= r.factor, s->scaleY *= r.factor;
            } else {
                const uint32_t code = uint32_t(byte(i + 1));
                i += 2;
                if (!skipped) Subshape(r, code);
            }
            break;
        }
        case 8: {
            const int32_t dx = sbyte(i), dy = sbyte(i + 1);
            i += 2;
            if (!skipped) Move(r, dx, dy);
            break;
        }
        case 9:
            while (i < n) {
                const int32_t dx = sbyte(i), dy = sbyte(i + 1);
                i += 2;
                if (dx == 0 && dy == 0) break;
                if (!skipped) Move(r, dx, dy);
            }
            break;
        case 10: {
            const int32_t radius = byte(i), oct = byte(i + 1);
            i += 2;
            if (!skipped) OctantArc(r, radius, uint8_t(oct));
            break;
        }
        case 11: {
            // The radius takes two bytes, high byte first: 1 and 44 give 300.
            const int32_t so = byte(i), eo = byte(i + 1), radius = byte(i + 2) * 256 + byte(i + 3);
            const int32_t oct = byte(i + 4);
            i += 5;
            if (!skipped) FractionalArc(r, so, eo, radius, uint8_t(oct));
            break;
        }
        case 12: {
            const int32_t dx = sbyte(i), dy = sbyte(i + 1), b = sbyte(i + 2);
            i += 3;
            // The bulge byte is a fraction of 127, so 127 gives 1.0, a half circle, and the sign
            // picks the side.
            if (!skipped) Move(r, dx, dy, b / 127.0);
            break;
        }
        case 13:
            while (i < n) {
                const int32_t dx = sbyte(i), dy = sbyte(i + 1);
                i += 2;
                if (dx == 0 && dy == 0) break;
                // The closing (0, 0) pair has no bulge byte, so the bulge may be read only after
                // the test for the end.
                const int32_t b = sbyte(i++);
                if (!skipped) Move(r, dx, dy, b / 127.0);
            }
            break;
        case 14:
            skip = true;
            break;
        case 15:
            break;
        default: {
            if (skipped) break;
            const int32_t L = op >> 4, d = op & 15;
            Move(r, kDX[d] * L * 0.5, kDY[d] * L * 0.5);
            break;
        }
        }
    }
    return 0;
}

// Shapes of the big font are brought to the main font's size here. The factor goes in only at
// depth 0 and comes out after the run: with factor 1.5 a scale of 2 becomes 3 for the program and
// 2 again for the caller.
int32_t RunProgram(Run& r, const uint8_t* bytes, int32_t length, bool fromBig) {
    ShapeRunState* s = r.s;
    if (fromBig && s->depth == 0) s->scaleX *= r.factor, s->scaleY *= r.factor;
    Execute(r, bytes, length, fromBig);
    if (fromBig && r.factor != 0) s->scaleX /= r.factor, s->scaleY /= r.factor;
    return 0;
}

// ---- the path builder ----------------------------------------------------------------------

struct Builder {
    uint8_t* out;
    int32_t capacity;
    int32_t contour = 0;         // offset of the current contour's header
    int32_t contourLength = 0;   // 0 until a contour is open
    int32_t curveKind = 0, curveCount = 0;
    int32_t end = 0;             // end of the last finished contour
    double lastX = 0, lastY = 0;
};

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Converts to 16.16 fixed point, so 1.5 becomes 98304. NaN gives 0 and large values stop at the
// int32_t limits, because casting an out-of-range double is undefined.
int32_t Fixed(double v) {
    const double f = v * 65536.0;
    if (!(f == f)) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return int32_t(f);
}

void CloseCurve(Builder& b) {
    if (b.curveCount > 0) {
        uint8_t* h = b.out + b.contour + b.contourLength;
        Put16(h, uint16_t(b.curveKind));
        Put16(h + 2, uint16_t(b.curveCount));
        b.contourLength += 4 + 8 * b.curveCount;
    }
    b.curveKind = 0;
    b.curveCount = 0;
}

// Call CloseCurve first, or the points of the open curve are not counted. A contour holding
// nothing but its start point is not kept: its offset does not advance and the next header
// overwrites it, so repeated pen-up moves leave no empty contours.
void FinishContour(Builder& b) {
    if (b.contourLength > kContourHeader) {
        Put32(b.out + b.contour, uint32_t(b.contourLength));
        Put32(b.out + b.contour + 4, kContourOpen);
        b.end = b.contour + b.contourLength;
        b.contour = b.end;
        b.contourLength = 0;
    }
}

void StartCurve(Builder& b, int32_t kind) {
    CloseCurve(b);
    b.curveKind = kind;
}

void Append(Builder& b, double x, double y) {
    if (b.contourLength == 0) return;
    // The extra four bytes are the gap for the curve header. The sum is made in 64 bits so it
    // cannot overflow before the capacity test.
    const int64_t at = int64_t(b.contour) + b.contourLength + 4 + 8 * int64_t(b.curveCount);
    if (at + 8 > b.capacity) return;   // what would not fit is dropped
    Put32(b.out + at, uint32_t(Fixed(x)));
    Put32(b.out + at + 4, uint32_t(Fixed(y)));
    ++b.curveCount;
}

void BuilderPoint(void* context, bool pen, double x, double y, double bulge) {
    Builder& b = *static_cast<Builder*>(context);
    if (!pen) {
        CloseCurve(b);
        FinishContour(b);
        // A contour is opened only if its header, one curve header and one point fit. Otherwise
        // the length stays 0 and Append drops the points that follow.
        if (b.contour + kContourHeader + 4 + 8 <= b.capacity) {
            b.contourLength = kContourHeader;
            Put32(b.out + b.contour + 8, uint32_t(Fixed(x)));
            Put32(b.out + b.contour + 12, uint32_t(Fixed(y)));
        } else {
            b.contourLength = 0;
        }
    } else if (bulge == 0) {
        // Successive lines share one curve, while each arc below starts its own.
        if (b.curveKind != kCurveLine) StartCurve(b, kCurveLine);
        Append(b, x, y);
    } else {
        StartCurve(b, kCurveQuadratic);
        const double x0 = b.lastX, y0 = b.lastY;
        auto perpX = [](double, double py, double, double qy) { return py - qy; };
        auto perpY = [](double px, double, double qx, double) { return qx - px; };
        // A control point at bulge times the chord length from the chord's middle makes the curve
        // pass through the top of the arc. From (0, 0) to (10, 0) with bulge 0.5 the control point
        // is (5, 5) and the curve peaks at (5, 2.5).
        if (std::fabs(bulge) <= 0.5) {
            const double mx = (x0 + x) / 2 + bulge * perpX(x0, y0, x, y);
            const double my = (y0 + y) / 2 + bulge * perpY(x0, y0, x, y);
            Append(b, mx, my);
            Append(b, x, y);
        } else {
            // Deeper arcs are cut in four. M is the arc's middle, o the bulge of each half, and q1
            // and q3 the middles of the halves. A half circle from (0, 0) to (10, 0) has M = (5,
            // 5) and q1 near (1.46, 3.54).
            const double o = std::tan(std::atan(bulge) / 2);
            const double Mx = (x0 + x) / 2 + bulge / 2 * perpX(x0, y0, x, y);
            const double My = (y0 + y) / 2 + bulge / 2 * perpY(x0, y0, x, y);
            const double q1x = (x0 + Mx) / 2 + o / 2 * perpX(x0, y0, Mx, My);
            const double q1y = (y0 + My) / 2 + o / 2 * perpY(x0, y0, Mx, My);
            const double q3x = (Mx + x) / 2 + o / 2 * perpX(Mx, My, x, y);
            const double q3y = (My + y) / 2 + o / 2 * perpY(Mx, My, x, y);
            const double px[5] = {x0, q1x, Mx, q3x, x}, py[5] = {y0, q1y, My, q3y, y};
            for (int k = 0; k < 4; ++k)
                Append(b, (px[k] + px[k + 1]) / 2 + o / 2 * perpX(px[k], py[k], px[k + 1], py[k + 1]),
                       (py[k] + py[k + 1]) / 2 + o / 2 * perpY(px[k], py[k], px[k + 1], py[k + 1]));
            Append(b, x, y);
        }
    }
    // Kept for pen-up points too, as an arc needs its start point and receives only its end.
    b.lastX = x;
    b.lastY = y;
}

int32_t BuildOutline(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, uint8_t* out, int32_t capacity) {
    Builder b{out, capacity};
    // Opens a contour at the origin, so that a shape drawing at once has a start point. If the run
    // fails, nothing is finished and the result is 0.
    BuilderPoint(&b, false, 0, 0, 0);
    ShapeRunState s;
    ShapeRun(main, big, factor, code, &s, BuilderPoint, &b);
    CloseCurve(b);
    FinishContour(b);
    return b.end;
}

void Ignore(void*, bool, double, double, double) {}

} // namespace

// Runs bytes that the caller already holds, with no lookup by code. The state is not reset, so the
// run goes on from the position and scale it carries.
int32_t ShapeRunBytes(ShapeFile* main, ShapeFile* big, double factor, const uint8_t* bytes, int32_t length,
                      bool fromBig, ShapeRunState* state, ShapeSink sink, void* context) {
    if (!bytes || length < 0 || !state || !sink) return -1;
    Run r{main, big, factor, state, sink, context};
    return RunProgram(r, bytes, length, fromBig);
}

// Also the way back in for subshapes, which pass on the state of the running program. Code 0 is
// refused, as shape 0 holds the font's measures and no strokes.
int32_t ShapeRun(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, ShapeRunState* state,
                 ShapeSink sink, void* context) {
    if (code == 0 || !state || !sink) return -1;
    ShapeProgram p;
    if (ShapeReadProgram(main, big, code, &p) != 0) return -1;
    Run r{main, big, factor, state, sink, context};
    return RunProgram(r, p.bytes, p.length, p.fromBig);
}

int32_t ShapeOutline(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, uint8_t charset, uint8_t* out,
                     int32_t capacity) {
    if (!out || capacity < kContourHeader) return 0;
    int32_t n = BuildOutline(main, big, factor, code, out, capacity);
    // An empty result, from a missing shape or one without strokes, gets a second try with the
    // mapped code. The mapping works on 16 bits, so larger codes do not take part. The second
    // build starts again at the front of the buffer.
    if (n == 0 && code <= 0xFFFF) {
        uint16_t c = uint16_t(code);
        if (FNT_MapSpecialChar(&c, charset, nullptr) == 0 && c != code)
            n = BuildOutline(main, big, factor, c, out, capacity);
    }
    return n;
}

int32_t ShapeAdvance(ShapeFile* main, ShapeFile* big, double factor, uint32_t code, int32_t* advance) {
    if (advance) *advance = 0;
    if (code == 0) return 0;
    ShapeRunState s;
    if (ShapeRun(main, big, factor, code, &s, Ignore, nullptr) != 0) return -1;
    const double x = s.stack[s.depth].x;
    if (advance) *advance = std::isfinite(x) && std::fabs(x) < 2e9 ? int32_t(std::lround(x)) : 0;
    return 0;
}

// Copies a ready program for codes 256 to 258, written in the commands Execute reads. It returns
// the byte count, or -1 for another code or too small a buffer.
int32_t ShapeBuiltInProgram(uint32_t code, int32_t above, uint8_t* out, int32_t capacity) {
    static const int8_t kDegree[] = {2, 8, 4, 18, 1, 9, 2, 0, 2, -2, 0, -2, -2, -2, -2, 0, -2, 2, 0, 2, 2,
                                     2, 0, 0, 2, 8, 16, -18, 0};
    static const int8_t kPlusMinus[] = {2, 8, 4, 2, 1, 8, 12, 0, 2, 8, 0, 8, 1, 8, -12, 0, 2, 8, 6, 6, 1,
                                        8, 0, -12, 2, 8, 10, -4, 0};
    static const int8_t kDiameter[] = {2, 8, 1, 0, 1, 8, 18, 20, 2, 8, -12, -1, 1, 9, 6, 0, 6, -6, 0,
                                       -6, -6, -6, -6, 0, -6, 6, 0, 6, 6, 6, 0, 0, 2, 8, 13, -19, 0};
    const int8_t* p;
    int32_t n;
    switch (code) {
    case 256: p = kDegree, n = int32_t(sizeof kDegree); break;
    case 257: p = kPlusMinus, n = int32_t(sizeof kPlusMinus); break;
    case 258: p = kDiameter, n = int32_t(sizeof kDiameter); break;
    default: return -1;
    }
    int32_t at = 0;
    if (above != 20) {
        if (capacity < 4) return -1;
        // The programs are drawn for a height of 20. Others get a prefix that multiplies by the
        // height and divides by 20, so 10 runs them at half scale.
        out[0] = 4, out[1] = uint8_t(above), out[2] = 3, out[3] = 20;
        at = 4;
    }
    if (at + n > capacity) return -1;
    memcpy(out + at, p, size_t(n));
    return at + n;
}

} // namespace vx::fnt
