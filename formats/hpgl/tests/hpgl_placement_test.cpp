// Where a raster lands: every plot shape, rotation and orientation code against the placement
// rules worked out here on their own, from the start mode's box to the record's corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "hpgl_memory.h"
#include "os/folders.h"
#include "rtlread.h"

namespace placement {
namespace {

const std::string Esc = "\x1b";

// Both tests fill this by position in braces, so a new or moved field must be matched in those
// initialisers.
struct Case {
    bool wide;           // PlotWidth >= PlotHeight
    int16_t rotation;
    int code;            // orientation code 0..15
    bool zeroUser;       // reversed user ranges are empty (factor 0) rather than negative
    bool turnedFrame;    // P1y at the plot width
    int32_t escapeValue;  // 0, or 1 for the cursor from the pen
    int32_t mode;        // start mode
    int32_t hpglMode;
    int32_t windowSet;
    int32_t drawnBefore;
};

// r0 and r1 are the X edges, r2 and r3 the Y edges, in 1/4096 of a plotter unit. While Expected
// works, r1 and r3 start out as width and height and become edges only once r0 and r2 are added.
struct Box {
    int64_t r0, r1, r2, r3;
    int32_t rotation;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "[" << b.r0 << " " << b.r1 << " " << b.r2 << " " << b.r3 << " rot " << b.rotation << "]";
}

constexpr double kW = 10900.0 * 4096, kH = 7650.0 * 4096;
constexpr double kPenX = 300.0, kPenY = 200.0;  // plotter units
// A source pixel spans 1016/300 plotter units, so 16 pixels give 221948 and 2 rows give 27743 in
// box units. The row data in Placed is two bytes, which fits a width of 16 at one bit per pixel;
// change them together.
constexpr int32_t kRes = 300, kSrcW = 16, kSrcH = 2, kFirstY = 3;
constexpr double kScaleY = 1.5;

struct Plot {
    double W, H, P1x, P1y, P2x, P2y, uxMin, uxMax, uyMin, uyMax;
};

// Each bit of the code reverses one span: 8 turns P2x negative, 4 puts P2y below P1y, 2 reverses
// or empties user X, and 1 does the same to user Y. Code 5, for example, gives P2y = P1y - 5080
// and uyMax = -750, or 0 with zeroUser.
Plot PlotOf(const Case& s) {
    Plot p{};
    p.W = s.wide ? kW : kH;
    p.H = s.wide ? kH : kW;
    p.P1x = 0;
    p.P1y = s.turnedFrame ? p.W : 0;
    p.P2x = (s.code & 8) ? -10160 : 10160;
    p.P2y = p.P1y + ((s.code & 4) ? -5080 : 5080);
    p.uxMin = p.uyMin = 0;
    p.uxMax = (s.code & 2) ? (s.zeroUser ? 0 : -6000) : 6000;
    p.uyMax = (s.code & 1) ? (s.zeroUser ? 0 : -750) : 750;
    return p;
}

// A scale factor from the spans, at 300 dpi.
double Factor(double uMin, double uMax, double p1, double p2) {
    // Zero means no scaling. Callers test for it before dividing by the factor.
    if (uMax - uMin == 0 || p2 - p1 == 0) return 0;
    // Whole inches between the P points, then user units per inch in integer division. X gives
    // 10160/1016 = 10 and 6000/10 = 600, so 2.0; Y gives 5 and 150, so 0.5. The absolute value
    // makes reversed spans yield the same factor.
    const int64_t q = int64_t(std::trunc(std::trunc(p2 - p1) / 1016));
    if (q == 0) return 0;
    const int64_t d = std::llabs(int64_t(std::trunc(uMax - uMin)) / q);
    return d == 1016 || d == kRes ? 0 : double(d) / kRes;
}

// Rounds towards minus infinity, where a plain cast goes towards zero: -0.5 becomes -1, not 0.
// This matters because many edges are negative.
int64_t Fl(double v) { return int64_t(std::floor(v)); }

// Builds the box from cursor and raster size, then applies the branch for the plot shape and
// rotation. Codes that a branch does not name get only its common steps.
Box Expected(const Case& s) {
    const Plot p = PlotOf(s);
    const int code = s.code;
    const bool ev0 = s.escapeValue == 0;
    const bool fromPen = s.escapeValue == 1;
    // True only when P1y is 0 and code bit 4 is set. In the turned frame P2y is the plot width
    // less 5080, still positive.
    const bool yDown = p.P2y < p.P1y && p.P2y < 0;
    const bool turned = s.rotation == 90 && p.P1y == p.W && p.W != p.H;
    const double fx = Factor(p.uxMin, p.uxMax, p.P1x, p.P2x), fy = Factor(p.uyMin, p.uyMax, p.P1y, p.P2y);
    double cx = fromPen ? kPenX : 0, cy = fromPen ? kPenY : 0;
    // Changes cy itself, not just the box, because the code 2 and code 3 steps below read cy
    // again.
    if (s.mode == 1 && cy == 0) cy = 1.0;
    // In start mode 0 the box begins at 0,0, yet cx and cy keep the cursor for the branches that
    // use them.
    const bool atCursor = s.mode == 1 || s.mode == 3;
    Box b{atCursor ? int64_t(cx * 4096) : 0, int64_t(kSrcW * 1016.0 / kRes * 4096), atCursor ? int64_t(cy * 4096) : 0,
          int64_t(kSrcH * 1016.0 / kRes * 4096), 0};
    const int64_t W = int64_t(p.W), H = int64_t(p.H), P1x = int64_t(p.P1x), P1y = int64_t(p.P1y);
    // Plot width less the first row's offset: 3 * 1.5 * 4096 = 18432, so 44627968 for the wide
    // plot.
    const int64_t offset = Fl(p.W - kFirstY * kScaleY * 4096);
    // Negates Y, then turns width and height into far edges, so it must run once and before any
    // step that needs edges. A top of 4096 with height 27743 becomes -4096 and 23647.
    auto corners = [&] {
        b.r2 = -b.r2;
        b.r1 += b.r0;
        b.r3 += b.r2;
    };
    // The span is taken before r0 moves. With factor 2, edges 0 and 221948 become 0 and 110974.
    auto scaleX = [&] {
        const int64_t t = Fl(double(b.r0) / fx), span = b.r1 - b.r0;
        b.r0 -= t;
        b.r1 -= t + Fl(double(span) / fx);
    };
    // A factor below 1 turns the box over: with 0.5, edges 0 and 27743 become 0 and -27743.
    auto scaleY = [&] {
        const int64_t t = Fl(double(b.r2) / fy), span = b.r3 - b.r2;
        b.r2 -= t;
        b.r3 -= t + Fl(double(span) / fy);
    };
    // Mirrors the r2 edge about zero and keeps the signed height, so r3 is not mirrored itself.
    auto flipY = [&] {
        const int64_t h = b.r3 - b.r2;
        b.r2 = -b.r2;
        b.r3 = b.r2 + h;
    };
    // Done before the branches negate r2, so with Y downwards the edge comes out at or above zero
    // after that step.
    if (yDown) b.r2 = -std::llabs(b.r2);
    const bool wide = p.W >= p.H;
    if (wide && s.rotation == 90) {
        corners();
        if (code == 0 && ev0) b.r2 -= offset, b.r3 -= offset;
        if (code == 1) {
            // The old r2 is saved because r3 has to move by twice that value, which keeps the
            // height unchanged.
            const int64_t o = b.r2;
            b.r2 = -b.r2;
            b.r3 -= 2 * o;
        }
        if (code == 2) b.r0 -= H, b.r1 -= H, b.r2 -= W, b.r3 -= W;
        // Code 4 asks for the cursor relative to the pen or a mode value, neither set here,
        // except the mode value with Y downwards.
        if (code == 4 && s.hpglMode != 0 && yDown && !fromPen) {
            if (fx != 0) scaleX();
            if (fy != 0) scaleY();
        }
        // Code 7 includes bit 4, so each frame meets one condition: yDown when P1y is 0, turned
        // when P1y is the plot width.
        if (code == 7 && (turned || yDown)) flipY();
    } else if (wide && s.rotation == 0) {
        b.r2 = -b.r2;
        // For code 3 with a nonzero X factor and WindowSet other than 1, r1 stays a width here;
        // the pen step below adds r0 to it.
        if (!(s.windowSet != 1 && code == 3 && fx != 0)) b.r1 += b.r0;
        b.r3 += b.r2;
        b.rotation += 900;
        if (code == 0 && ev0) {
            const int64_t k = Fl(kFirstY * kScaleY * 4096);
            b.r0 += k, b.r1 += k;
        }
        if (code == 1) {
            b.rotation -= 900;
            b.r0 += P1x, b.r1 += P1x;
            const int64_t o = b.r2;
            b.r2 = -b.r2 - P1y;
            b.r3 -= P1y + 2 * o;
        }
        if (code == 2 && fx != 0) {
            // The axes trade places: cursor X sets r2 and cursor Y sets r0. From the pen, r2 =
            // -1228800 and r0 = -44646400 + 819200 = -43827200. Width and height are read first
            // because all four edges are overwritten.
            const int64_t w = b.r1 - b.r0, h = b.r3 - b.r2;
            b.r2 = Fl(-4096 * cx);
            b.r3 = b.r2 + h;
            b.r0 = -W - Fl(-4096 * cy);
            b.r1 = b.r0 + w;
        }
        if (code == 3 && s.windowSet != 1) {
            if (fromPen && s.mode != 3) {
                b.r0 = Fl(4096 * cy);
                b.r2 = Fl(4096 * cx);
                b.r1 += b.r0;
                b.r3 += b.r2;
            }
            if (fx != 0) scaleX();
            if (fy != 0) scaleY();
            if (s.drawnBefore != 1) b.rotation -= 900;
        }
    } else if (wide && s.rotation == 180) {
        corners();
        if (code == 0) b.r0 += W, b.r1 += W, b.r2 -= H, b.r3 -= H;
        if (code == 2) b.r0 += H / 2, b.r1 += H / 2, b.r2 -= H, b.r3 -= H;
        b.rotation += (code == 0 || code == 2) ? -900 : 900;
    } else if (wide && s.rotation == 270) {
        corners();
        b.rotation += 1800;
    } else if (!wide && s.rotation == 90) {
        if (ev0) b.r0 = -b.r0;
        corners();
        b.rotation += 2700;
        // Rotations add up without being reduced, so these codes expect 4500 exactly.
        if (code == 0 || code == 2 || code == 3) b.rotation += 1800;
        if (code == 2 && ev0) b.r0 -= offset, b.r1 -= offset;
        if (code == 3 && fx != 0) {
            // r0 is saved because it changes before the other edges use it. With the pen cursor in
            // mode 1 or 3, r0 ends at 819200 (pen Y) and r2 at -819200 + 2048000 = 1228800 (pen
            // X).
            const int64_t sv = b.r0;
            b.r0 -= Fl(sv - 4096 * cy), b.r1 -= Fl(sv - 4096 * cy);
            b.r2 += Fl(sv + 4096 * cy), b.r3 += Fl(sv + 4096 * cy);
        }
    } else if (!wide && s.rotation == 0) {
        if (ev0) b.r0 = -b.r0;
        corners();
        b.rotation += 1800;
        if (code == 0 && ev0) b.r0 += H, b.r1 += H;
    } else if (!wide && s.rotation == 180) {
        if (ev0) b.r0 = -b.r0;
        corners();
        if (code == 0 && ev0) b.r2 -= W, b.r3 -= W;
        if (code == 2) b.r0 -= W, b.r1 -= W, b.r2 -= W, b.r3 -= W;
        if (code == 4) {
            if (fx != 0 && !fromPen) scaleX();
            if (fy != 0) scaleY();
            // Only the turned frame gets here, since its P2y stays positive below P1y.
            if (!fromPen && p.P2y < p.P1y && p.P2y > 0) {
                flipY();
                b.r2 -= W, b.r3 -= W;
                if (b.r2 >= 0 && b.r3 > 0) b.r2 -= W, b.r3 -= W;
            }
        }
    } else if (!wide && s.rotation == 270) {
        if (ev0) b.r0 = -b.r0;
        corners();
        b.rotation += 2700;
        if (code == 0) b.r0 += W, b.r1 += W, b.r2 -= H, b.r3 -= H;
        if (code == 2) b.r2 -= H, b.r3 -= H;
    } else {
        corners();
    }
    // The record keeps 32-bit words.
    b.r0 = int32_t(uint32_t(uint64_t(b.r0)));
    b.r1 = int32_t(uint32_t(uint64_t(b.r1)));
    b.r2 = int32_t(uint32_t(uint64_t(b.r2)));
    b.r3 = int32_t(uint32_t(uint64_t(b.r3)));
    return b;
}

// The record the reader finishes for one raster under the setup.
bool Placed(const Case& s, Box* out) {
    // Uses the same PlotOf values as Expected, so both sides start from one setup while the
    // placement is worked out separately.
    const Plot p = PlotOf(s);
    HpglModule& m = HpglState();
    std::ostringstream rtl;
    rtl << Esc << "%" << s.escapeValue << "A" << Esc << "*r" << kSrcW << "S" << Esc << "*r" << kSrcH << "T" << Esc << "*b" << kFirstY
        << "Y" << Esc << "*r" << s.mode << "A";
    for (int y = 0; y < kSrcH; y++) rtl << Esc << "*b2W\xF0\x0F";
    rtl << Esc << "*rC" << Esc << "%0B";
    HpglMemoryFile f{rtl.str(), 0};
    m.Input = &HpglMemoryOps();
    // Page state and record live in the shared module, so both are reset for each case to keep one
    // case from affecting the next. r refers to m.R, so the fields set below go into the module's
    // own record.
    m.S = HpglPageState{};
    m.S.WindowSet = s.windowSet;
    m.S.DrawnThisRead = s.drawnBefore;
    m.R = HpglReadRecord{};
    HpglReadRecord& r = m.R;
    r.PlotWidth = p.W;
    r.PlotHeight = p.H;
    r.Rotation = s.rotation;
    r.P1x = p.P1x, r.P1y = p.P1y, r.P2x = p.P2x, r.P2y = p.P2y;
    r.UserXMin = p.uxMin, r.UserXMax = p.uxMax, r.UserYMin = p.uyMin, r.UserYMax = p.uyMax;
    r.MergeRop = 252;
    r.EscapeValue = s.escapeValue;
    r.HpglModeValue = s.hpglMode;
    r.RasterScaleY = kScaleY;
    double pen[2] = {kPenX * 4096, kPenY * 4096};
    RtlPieces pieces;
    RtlRead(r, &f, pen, &pieces);
    // The count is tested first, so the list is read only when there is exactly one piece. Failure
    // does not return early, so the cleanup below runs either way.
    const bool got = pieces.count == 1 && pieces.list && pieces.list[0];
    if (got) {
        // The edges are copied out before RtlFreePieces is called on the pieces.
        const EEL_PASTE& e = *pieces.list[0];
        *out = Box{e.rect.x1, e.rect.x2, e.rect.y1, e.rect.y2, e.rotation};
    }
    RtlFreePieces(&pieces);
    RtlReleaseRead(r);
    m.Input = nullptr;
    return got;
}

// Includes every field of the case, so a reported failure can be rebuilt as a single Case.
std::string Name(const Case& s) {
    std::ostringstream o;
    o << (s.wide ? "wide" : "tall") << " rot " << s.rotation << " code " << s.code << (s.zeroUser ? " empty user" : "")
      << (s.turnedFrame ? " turned" : "") << " ev " << s.escapeValue << " mode " << s.mode << " hpgl " << s.hpglMode << " window "
      << s.windowSet << " drawn " << s.drawnBefore;
    return o.str();
}

TEST(RtlPlacement, EveryShapeRotationAndCodeAsTheRulesGive) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    int checked = 0, failed = 0;
    for (bool wide : {true, false})
        for (int16_t rotation : {0, 90, 180, 270, 45})
            for (int code = 0; code < 16; code++)
                for (bool zeroUser : {false, true})
                    for (bool turned : {false, true})
                        for (int32_t ev : {0, 1})
                            for (int32_t mode : {0, 1, 3})
                                for (int32_t hpgl : {0, 1})
                                    for (int32_t window : {0, 1})
                                        for (int32_t drawn : {0, 1}) {
                                            // zeroUser is read only when code bit 1 or 2 is set.
                                            // With the skip, 26880 cases remain.
                                            if (zeroUser && (code & 3) == 0) continue;  // the same plot
                                            const Case s{wide, rotation, code, zeroUser, turned, ev, mode, hpgl, window, drawn};
                                            Box got{};
                                            ASSERT_TRUE(Placed(s, &got)) << Name(s);
                                            checked++;
                                            const Box want = Expected(s);
                                            // The count rises on each mismatch, but only the first
                                            // 20 are printed; the check after the loops reports
                                            // the total.
                                            if (!(got == want) && ++failed <= 20) ADD_FAILURE() << Name(s) << ": got " << got << ", want " << want;
                                        }
    EXPECT_EQ(failed, 0) << "of " << checked;
}

// Start mode 1 with the cursor at Y 0 starts one plotter unit up.
TEST(RtlPlacement, StartModeOneAtCursorYZero) {
    os::folders::SetEngine(VX_ENGINE_DIR);
    const Case s{true, 45, 0, false, false, 0, 1, 0, 0, 0};
    Box got{};
    ASSERT_TRUE(Placed(s, &got));
    // Rotation 45 places by the corners only: y runs from -1 unit down by the height.
    EXPECT_EQ(got.r2, -4096);
    // -4096 + 27743 = 23647, written out here rather than taken from Expected.
    EXPECT_EQ(got.r3, -4096 + int64_t(kSrcH * 1016.0 / kRes * 4096));
}

}  // namespace
}  // namespace placement
