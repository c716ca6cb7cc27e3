// The map record: allocation, the view and layer setters, and the getters.
#include "objects/coords/mpl_internal.h"

#include "vx/rmm.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx::mpl {

void Rational(double x, int32_t* num, int32_t* den, int32_t limit) {
    SEL_MATH_DoubleToRational(x, num, den, limit);
}

// compRect holds x1, x2, y1, y2 with both ends included, hence the + 1: a rectangle given as x 10
// to 4 is reordered to 4..10 and gets compWidth 7. Setters that write compRect call this
// afterwards, otherwise the four derived fields go stale.
void UpdateCompLocation(MPL_Map* map) {
    Normalise(map->compRect);
    map->compX = map->compRect.x1;
    map->compY = map->compRect.y1;
    map->compWidth = Sat64(int64_t(map->compRect.x2) - map->compRect.x1 + 1);
    map->compHeight = Sat64(int64_t(map->compRect.y2) - map->compRect.y1 + 1);
}

} // namespace vx::mpl

using namespace vx::mpl;

namespace {

// Leaves a record that converts one to one: the factors and their inverses are 1, so nothing
// divides by zero before the first setter runs.
void InitMap(MPL_Map* m) {
    memset(m, 0, sizeof *m);
    m->dispRect = {0, 1, 0, 1};
    m->resUnits = MPL_RES_PER_INCH;
    m->compRect = {0, 1, 0, 1};
    m->pageRes = 1200;
    m->scaleXNum = m->scaleXDen = m->scaleYNum = m->scaleYDen = 1;
    m->scaleX = m->invScaleX = m->scaleY = m->invScaleY = 1.0;
    m->elemXNum = m->elemXDen = m->elemYNum = m->elemYDen = 1;
    m->pagePerWorkX = m->workPerPageX = m->pagePerWorkY = m->workPerPageY = 1.0;
    m->totalXNum = m->totalXDen = m->totalYNum = m->totalYDen = 1;
    m->totalX = m->invTotalX = m->totalY = m->invTotalY = 1.0;
    m->compX = m->compY = 0;
    m->compWidth = m->compHeight = 1;
    m->dispWidth = m->dispHeight = 1;
    m->xworkToScaleX = m->xworkToScaleY = 1.0 / 4096.0;
    m->scaleToXworkX = m->scaleToXworkY = 4096.0;
}

// The XWORK factors follow totalX and totalY.
void UpdateXworkFactors(MPL_Map* m) {
    // One WORK unit is 4096 XWORK units. With totalX at 2, xworkToScaleX is 2/4096 and
    // scaleToXworkX is 2048. Both totals must be non-zero here, and this has to run again after
    // any change to them.
    m->xworkToScaleX = m->totalX / 4096.0;
    m->xworkToScaleY = m->totalY / 4096.0;
    m->scaleToXworkX = 4096.0 / m->totalX;
    m->scaleToXworkY = 4096.0 / m->totalY;
}

// Relative, not absolute, so the same tolerance fits tiny and huge scales. A zero value or
// denominator reports no error instead of dividing by it.
double RelError(int32_t num, int32_t den, double v) {
    if (v == 0.0 || den == 0) return 0.0;
    return std::fabs((double(num) / double(den) - v) / v);
}

// Unlike ScaleFraction this cannot refuse: a zero part is replaced by 1, so the pair can be
// divided either way round. The double stored beside the pair keeps the unrounded factor.
void RationalNonZero(double v, int32_t* num, int32_t* den) {
    Rational(v, num, den, 4096);
    if (*num == 0) *num = 1;
    if (*den == 0) *den = 1;
}

// A scale as a fraction; false when it has none. A scale too small for the precision is the
// smallest one, 1/4096.
bool ScaleFraction(double v, int32_t* num, int32_t* den, int32_t precision) {
    // With a precision of 4096, a scale of 5000 comes back as 1/0 and is refused, while 0.000001
    // comes back with numerator 0 and is raised to the minimum.
    Rational(v, num, den, precision);
    if (*den == 0) return false;
    if (*num == 0) *num = 1, *den = 4096;
    return true;
}

// Counts both end pixels and ignores their order: 2..5 and 5..2 both give 4. The 64-bit difference
// keeps ends far apart from overflowing before saturation.
int32_t Span(int32_t a, int32_t b) { return Sat64(std::llabs(int64_t(b) - a) + 1); }

// Goes back through WORK to PAGE with the factors and rotation now in the map, so it must run
// after these and dispRect have their final values.
void PageCentreFromDisp(MPL_Map* m) {
    MPL_Rect w, p;
    MPL_SCALEtoWORK(&m->dispRect, &w, m);
    MPL_WORKtoPAGE(&w, &p, m);
    m->pageCentreX = Sat64((int64_t(p.x1) + p.x2) / 2);
    m->pageCentreY = Sat64((int64_t(p.y1) + p.y2) / 2);
}

// Replaces a..b by a span of size pixels around the same middle. An odd sum is rounded away from
// zero: 0..9 cut to 4 pixels has sum 9, middle 5, start 5 - 2 = 3, and becomes 3..6. The mirror
// case -9..0 has middle -5 and becomes -7..-4.
int32_t CentreSpan(int32_t& a, int32_t& b, int32_t size) {
    int64_t s = int64_t(a) + b;
    s = s < 0 ? s - 1 : s + 1;
    int64_t c = s / 2;
    int64_t n1 = c - (int64_t(size) + 1) / 2;
    a = Sat64(n1);
    b = Sat64(n1 + size - 1);
    return 0;
}

bool Positive(double v) { return std::isfinite(v) && v > 0.0; }

} // namespace

// Returns null when the allocation fails. The caller owns the record and gives it back through
// MPL_FreeMap, which accepts null.
MPL_Map* MPL_AllocMap(void) {
    MPL_Map* m = static_cast<MPL_Map*>(RMM_AllocName(1, sizeof(MPL_Map), "mplmset", __LINE__));
    if (m) InitMap(m);
    return m;
}

int32_t MPL_FreeMap(void* block) {
    if (block) RMM_Free(block);
    return 0;
}

int32_t MPL_SetMap(double scale, double aspect, int32_t rotation, int32_t mirror, MPL_Map* map) {
    return MPL_SetMapExact(scale, aspect, rotation, mirror, map, 4096);
}

int32_t MPL_SetMapExact(double scale, double aspect, int32_t rotation, int32_t mirror,
                        MPL_Map* map, int32_t precision) {
    if (!map || !Positive(scale) || !Positive(aspect)) return -1;
    // Worked on a copy: a refused setting leaves the map as it was.
    MPL_Map m = *map;
    MPL_Rect w;
    // The window is taken back to WORK under the old scale and rotation, before any of them
    // change. Projected again with the new ones further down, it keeps the same part of the
    // picture in view.
    MPL_SCALEtoWORK(&m.dispRect, &w, &m);
    // The pixel size is noted now because the new projection stretches or turns dispRect;
    // MPL_SetDISPsize then restores this size about the new middle.
    int32_t width = Span(m.dispRect.x1, m.dispRect.x2);
    int32_t height = Span(m.dispRect.y1, m.dispRect.y2);

    // WORK reaches the display by way of PAGE, so the layer's resolution enters here: 1200 page
    // units over 200 gives 6, and a scale of 0.5 with aspect 1 makes X 3. The resolution setters
    // do not touch the totals, so a new resolution shows in them only after the scale is set
    // again.
    double X = scale * m.pagePerWorkX * aspect;
    double Y = scale * m.pagePerWorkY;
    // Two valid inputs can still multiply to zero or infinity, and the inverses below need a
    // finite, non-zero value.
    if (!Positive(X) || !Positive(Y)) return -1;
    if (!ScaleFraction(X, &m.totalXNum, &m.totalXDen, precision) ||
        !ScaleFraction(Y, &m.totalYNum, &m.totalYDen, precision) ||
        !ScaleFraction(scale * aspect, &m.scaleXNum, &m.scaleXDen, precision) ||
        !ScaleFraction(scale, &m.scaleYNum, &m.scaleYDen, precision))
        return -1;
    // A resolution that does not divide the page unit gives a work-to-display factor a
    // rounding short of its whole fraction (0.16333... x 6.1224... is 0.9999999999999999):
    // floored, the last pixel of a page shown one to one would fall off.
    if (RelError(m.totalXNum, m.totalXDen, X) < 1e-12) X = double(m.totalXNum) / m.totalXDen;
    if (RelError(m.totalYNum, m.totalYDen, Y) < 1e-12) Y = double(m.totalYNum) / m.totalYDen;

    m.totalX = X;
    m.totalY = Y;
    m.invTotalX = 1.0 / X;
    m.invTotalY = 1.0 / Y;
    UpdateXworkFactors(&m);
    // Turns are taken modulo 4, so a rotation of 5 counts as 1, and any non-zero mirror sets the
    // mirror bit.
    int32_t code = (rotation & 3) | (mirror ? MPL_ROT_MIRROR : 0);
    m.pageRotation = code;
    m.rotation = code;
    m.scaleX = scale * aspect;
    m.invScaleX = 1.0 / (scale * aspect);
    m.scaleY = scale;
    m.invScaleY = 1.0 / scale;

    // Needs the new totals and rotation in m. The resize must follow it, and the page centre is
    // read last, from the finished window.
    MPL_WORKtoSCALE(&w, &m.dispRect, &m);
    MPL_SetDISPsize(width, height, &m);
    PageCentreFromDisp(&m);
    m.totalXError = RelError(m.totalXNum, m.totalXDen, X);
    *map = m;
    return 0;
}

// The rectangle and the recorded size are compared separately: the rectangle may already have the
// wanted span while dispWidth still holds the old one, or the reverse.
int32_t MPL_SetDISPsize(int32_t width, int32_t height, MPL_Map* map) {
    if (!map) return -1;
    MPL_Rect& d = map->dispRect;
    if (width != Span(d.x1, d.x2)) CentreSpan(d.x1, d.x2, width);
    if (height != Span(d.y1, d.y2)) CentreSpan(d.y1, d.y2, height);
    if (width != map->dispWidth) {
        // Half of the growth goes to each side: from 100 to 140 wide the offset drops by 20. The
        // division truncates, so a change of one pixel leaves it alone.
        map->dispOffsetX = Sat64(map->dispOffsetX - (int64_t(width) - map->dispWidth) / 2);
        map->dispWidth = width;
    }
    if (height != map->dispHeight) {
        map->dispOffsetY = Sat64(map->dispOffsetY - (int64_t(height) - map->dispHeight) / 2);
        map->dispHeight = height;
    }
    return 0;
}

int32_t MPL_SetDISPloc(const MPL_Rect* pageRect, MPL_Map* map) {
    if (!map || !pageRect) return -1;
    MPL_Rect pr = *pageRect;
    // Read before dispRect is cleared below, since the window keeps its pixel size and only its
    // place changes.
    int32_t width = Span(map->dispRect.x1, map->dispRect.x2);
    int32_t height = Span(map->dispRect.y1, map->dispRect.y2);
    // The conversions below are made with the window at the origin, so their results can be stored
    // as the new dispRect.
    map->dispRect = {0, 0, 0, 0};
    // One page unit more at the far edges. Comparing its image with that of the plain rectangle
    // shows how many pixels the last page unit covers.
    MPL_Rect ex = {pr.x1, Sat64(int64_t(pr.x2) + 1), pr.y1, Sat64(int64_t(pr.y2) + 1)};
    MPL_Rect a, b;
    MPL_PAGEtoDISP(&ex, &a, map);
    MPL_PAGEtoDISP(&pr, &b, map);
    MPL_Rect& d = map->dispRect;
    // If the plain rectangle ends at 27 and the extended one at 30, the last unit fills 27..29 and
    // x2 becomes 29. When the axis runs backwards the extra unit appears at the low end, so x1
    // gets the same treatment. Equal results, as when zoomed out, use the plain edge.
    d.x1 = a.x1 < b.x1 ? a.x1 + 1 : b.x1;
    d.x2 = a.x2 > b.x2 ? a.x2 - 1 : b.x2;
    d.y1 = a.y1 < b.y1 ? a.y1 + 1 : b.y1;
    d.y2 = a.y2 > b.y2 ? a.y2 - 1 : b.y2;
    MPL_SetDISPsize(width, height, map);
    map->dispWidth = width;
    map->dispHeight = height;
    // Taken straight from the requested rectangle, not back from dispRect, so pixel rounding does
    // not shift the centre.
    map->pageCentreX = Sat64((int64_t(pr.x1) + pr.x2) / 2);
    map->pageCentreY = Sat64((int64_t(pr.y1) + pr.y2) / 2);
    return 0;
}

// A pure shift: dispWidth, dispHeight and the offsets stay as they are, but the page centre has to
// be worked out again.
int32_t MPL_MoveDISPloc(int32_t dx, int32_t dy, MPL_Map* map) {
    if (!map) return -1;
    MPL_Rect& d = map->dispRect;
    d.x1 = Sat64(int64_t(d.x1) + dx);
    d.x2 = Sat64(int64_t(d.x2) + dx);
    d.y1 = Sat64(int64_t(d.y1) + dy);
    d.y2 = Sat64(int64_t(d.y2) + dy);
    PageCentreFromDisp(map);
    return 0;
}

namespace {
// The caller must have checked that both resolutions and pageRes are above zero. For 200 on a 1200
// page the fraction is stored unreduced as 200/1200, with 6 PAGE units per WORK unit.
void SetElementResolution(MPL_Map* map, int32_t xRes, int32_t yRes) {
    map->elemXNum = xRes;
    map->elemXDen = map->pageRes;
    map->elemYNum = yRes;
    map->elemYDen = map->pageRes;
    map->pagePerWorkX = double(map->pageRes) / xRes;
    map->pagePerWorkY = double(map->pageRes) / yRes;
    map->workPerPageX = 1.0 / map->pagePerWorkX;
    map->workPerPageY = 1.0 / map->pagePerWorkY;
}
} // namespace

int32_t MPL_SetElemMap(int32_t xRes, int32_t yRes, int32_t rotation, int32_t mirrorBit,
                       MPL_Map* map) {
    if (!map) return -1;
    // Zero means unspecified here and becomes 100, whereas MPL_SetResolution refuses it. Negative
    // values are refused by both.
    if (xRes == 0) xRes = 100;
    if (yRes == 0) yRes = 100;
    if (xRes < 0 || yRes < 0 || map->pageRes <= 0) return -1;
    map->compRotation = rotation | mirrorBit;
    SetElementResolution(map, xRes, yRes);
    UpdateCompLocation(map);
    return 0;
}

// Takes the factors directly and does not look at pageRes. The doubles stay exact; the fractions
// are approximations with parts up to 4096.
int32_t MPL_SetElemScale(double workPerPageX, double workPerPageY, int32_t rotation,
                         int32_t mirrorBit, MPL_Map* map) {
    if (!map || !Positive(workPerPageX) || !Positive(workPerPageY)) return -1;
    map->workPerPageX = workPerPageX;
    map->workPerPageY = workPerPageY;
    RationalNonZero(workPerPageX, &map->elemXNum, &map->elemXDen);
    RationalNonZero(workPerPageY, &map->elemYNum, &map->elemYDen);
    map->pagePerWorkX = 1.0 / workPerPageX;
    map->pagePerWorkY = 1.0 / workPerPageY;
    map->compRotation = rotation | mirrorBit;
    UpdateCompLocation(map);
    return 0;
}

int32_t MPL_SetResolution(int32_t xRes, int32_t yRes, int32_t resUnits, int32_t compRotation,
                          MPL_Map* map) {
    // A resolution of 0 has no PAGE-per-WORK factor: refused rather than dividing by it.
    if (!map || xRes <= 0 || yRes <= 0 || map->pageRes <= 0) return -1;
    SetElementResolution(map, xRes, yRes);
    map->resUnits = resUnits;
    map->compRotation = compRotation;
    return 0;
}

int32_t MPL_SetCOMPloc(int32_t x, int32_t y, int32_t width, int32_t height, MPL_Map* map) {
    if (!map) return -1;
    // Far ends are included: x 10 with width 5 gives 10..14.
    map->compRect = {x, Sat64(int64_t(x) + width - 1), y, Sat64(int64_t(y) + height - 1)};
    UpdateCompLocation(map);
    return 0;
}

int32_t MPL_SetCOMPlocF(double x, double y, double width, double height, MPL_Map* map) {
    if (!map) return -1;
    // The ends are truncated towards zero one by one, after the sum: x 2.7 with width 3.5 gives 2
    // and 5.2, so 2..5, four units wide.
    map->compRect = {Trunc(x), Trunc(x + width - 1.0), Trunc(y), Trunc(y + height - 1.0)};
    UpdateCompLocation(map);
    return 0;
}

// Only the first corner of the converted rectangle is used. The layer moves there and keeps its
// size: 0..99 moved to 40 becomes 40..139, whatever the extent of pageRect.
int32_t MPL_SetCOMPlocPAGE(const MPL_Rect* pageRect, MPL_Map* map) {
    if (!map || !pageRect) return -1;
    MPL_Rect w;
    MPL_PAGEtoWORK(pageRect, &w, map);
    MPL_Rect& c = map->compRect;
    int64_t dx = int64_t(w.x1) - c.x1, dy = int64_t(w.y1) - c.y1;
    c = {w.x1, Sat64(c.x2 + dx), w.y1, Sat64(c.y2 + dy)};
    UpdateCompLocation(map);
    return 0;
}

int32_t MPL_ConvMap(double factor, const MPL_Map* src, MPL_Map* dst) {
    if (!src || !dst || !Positive(factor)) return -1;
    MPL_Map s = *src; // src and dst may be the same record
    dst->rotation = s.rotation;
    dst->dispRect = s.dispRect;
    dst->compRect = {Trunc(s.compRect.x1 / factor), Trunc(s.compRect.x2 / factor),
                     Trunc(s.compRect.y1 / factor), Trunc(s.compRect.y2 / factor)};
    UpdateCompLocation(dst);
    dst->totalX = s.totalX * factor;
    dst->totalY = s.totalY * factor;
    dst->invTotalX = 1.0 / dst->totalX;
    dst->invTotalY = 1.0 / dst->totalY;
    RationalNonZero(dst->totalX, &dst->totalXNum, &dst->totalXDen);
    RationalNonZero(dst->totalY, &dst->totalYNum, &dst->totalYDen);
    dst->totalXError = RelError(dst->totalXNum, dst->totalXDen, dst->totalX);
    dst->totalYError = RelError(dst->totalYNum, dst->totalYDen, dst->totalY);
    UpdateXworkFactors(dst);
    return 0;
}

int32_t MPL_MergeMap(const MPL_Map* viewMap, const MPL_Map* layerMap, MPL_Map* out) {
    if (!viewMap || !layerMap || !out) return -1;
    // Both inputs are copied first, so out may be either of them.
    MPL_Map v = *viewMap, l = *layerMap;
    out->rotation = v.rotation;
    out->dispRect = v.dispRect;
    out->totalXNum = v.totalXNum;
    out->totalXDen = v.totalXDen;
    out->totalYNum = v.totalYNum;
    out->totalYDen = v.totalYDen;
    // The totals come from the view as they are and are not recombined with the layer's PAGE
    // factors. The XWORK factors are derived from them, so they are refreshed right after.
    out->totalX = v.totalX;
    out->invTotalX = v.invTotalX;
    out->totalY = v.totalY;
    out->invTotalY = v.invTotalY;
    UpdateXworkFactors(out);
    out->compRotation = l.compRotation;
    out->resUnits = l.resUnits;
    out->compRect = l.compRect;
    UpdateCompLocation(out);
    out->pageRes = l.pageRes;
    out->elemXNum = l.elemXNum;
    out->elemXDen = l.elemXDen;
    out->elemYNum = l.elemYNum;
    out->elemYDen = l.elemYDen;
    out->pagePerWorkX = l.pagePerWorkX;
    out->workPerPageX = l.workPerPageX;
    out->pagePerWorkY = l.pagePerWorkY;
    out->workPerPageY = l.workPerPageY;
    return 0;
}

int32_t MPL_GetScale(const MPL_Map* map, double* out) {
    if (out) *out = map ? map->totalY : 1.0;
    return 0;
}

int32_t MPL_GetAspect(const MPL_Map* map, double* out) {
    if (out) *out = map && map->totalY != 0.0 ? map->totalX / map->totalY : 1.0;
    return 0;
}

int32_t MPL_GetRotation(const MPL_Map* map) {
    if (!map) return 0;
    // A mirrored view reverses the sense of the layer's turns, hence the subtraction. A mirrored
    // view with one turn over a layer with three gives (1 - 3) & 3 = 2 turns; the mask also brings
    // negative differences into 0..3. Two mirrors cancel through the exclusive or.
    int32_t r = map->rotation, c = map->compRotation;
    int32_t turns = (r & MPL_ROT_MIRROR) ? ((r - c) & 3) : ((r + c) & 3);
    return turns | ((r ^ c) & MPL_ROT_MIRROR);
}

int32_t MPL_GetCOMPRotation(const MPL_Map* map) { return map ? map->compRotation : 0; }

int32_t MPL_GetMirror(const MPL_Map* map) {
    if (!map) return 0;
    return ((map->rotation ^ map->compRotation) & MPL_ROT_MIRROR) ? 1 : 0;
}

// Rounds to nearest with halves going down, so a product a hair off 200 still reads as 200, and
// 200.5 does too. Without a map the answer is 200.
int32_t MPL_GetXres(const MPL_Map* map) {
    return map ? Ceil(map->pageRes * map->workPerPageX - 0.5) : 200;
}

int32_t MPL_GetYres(const MPL_Map* map) {
    return map ? Ceil(map->pageRes * map->workPerPageY - 0.5) : 200;
}

int32_t MPL_GetPAGEres(const MPL_Map* map) { return map ? map->pageRes : 1200; }

namespace {
// How many units of the map's resolution go into one of res: a map at 200 per inch against res 100
// gives 2. Centimetre figures are brought to inches on either side, so the 2.54 cancels when both
// use them. Without a map, 200 per inch is assumed.
int32_t ResFactor(int32_t res, int32_t units, const MPL_Map* map, double* out, bool y) {
    if (!out) return 0;
    *out = 1.0;
    // Leaves the factor at 1 for an unknown resolution and avoids the division.
    if (res == 0) return 0;
    if (units == MPL_RES_PER_CM) *out = 1.0 / 2.54;
    if (map) {
        if (map->resUnits == MPL_RES_PER_CM) *out *= 2.54;
        *out = (map->pageRes * (y ? map->workPerPageY : map->workPerPageX) / res) * *out;
    } else {
        *out = (200.0 / res) * *out;
    }
    return 0;
}
} // namespace

int32_t MPL_GetResXFactor(int32_t res, int32_t units, const MPL_Map* map, double* out) {
    return ResFactor(res, units, map, out, false);
}

int32_t MPL_GetResYFactor(int32_t res, int32_t units, const MPL_Map* map, double* out) {
    return ResFactor(res, units, map, out, true);
}

int32_t MPL_CheckScale(double scale, double* out) {
    if (!out) return -1;
    if (!(scale >= 2.5e-6)) scale = 2.5e-6; // NaN too
    else if (scale > 10000.0) scale = 10000.0;
    *out = scale;
    return 0;
}

int32_t MPL_CalcScale(const MPL_Rect* rect, const MPL_Rect* winRect, int32_t rotation,
                      double aspect, double* out) {
    if (!rect || !winRect || !out) return -1;
    double w = std::fabs(double(rect->x2) - rect->x1) + 1.0;
    double h = std::fabs(double(rect->y2) - rect->y1) + 1.0;
    // A quarter or three-quarter turn shows the image on its side, so its height must fit the
    // window's width.
    if (rotation & 1) std::swap(w, h);
    // Leaves a small margin: a window of 0..799 offers 794 pixels, and an image 1588 wide gets
    // 0.5. The aspect is divided out because the setters multiply it into the X scale only; 0
    // counts as 1. The smaller of the two results fits both axes.
    double fx = std::fabs(double(winRect->x2) - winRect->x1 - 5.0) / w;
    if (aspect != 1.0 && aspect != 0.0) fx /= aspect;
    double fy = std::fabs(double(winRect->y2) - winRect->y1 - 5.0) / h;
    return MPL_CheckScale(fx < fy ? fx : fy, out);
}

// Positions 1 to 9 run row by row from the first corner: 6 is column 2, row 1, the middle of the
// far x edge. Any other value only resizes the window about its present middle.
int32_t MPL_CenterImage(int32_t width, int32_t height, int32_t position, MPL_Map* map) {
    if (!map) return -1;
    if (position >= 1 && position <= 9) {
        // The layer's extent moved to start at 0, so the placement depends on its size and not on
        // where compRect lies.
        MPL_Rect comp = {0, Sat64(int64_t(map->compRect.x2) - map->compRect.x1), 0,
                         Sat64(int64_t(map->compRect.y2) - map->compRect.y1)};
        MPL_Rect w, c;
        MPL_COMPtoWORK(&comp, &w, map);
        MPL_WORKtoSCALE(&w, &c, map);
        // Edge positions get the exact window span; the re-centring of a span one pixel
        // longer drifts by one at the far edges and on negative spans.
        int col = (position - 1) % 3, row = (position - 1) / 3;
        MPL_Rect& d = map->dispRect;
        if (col == 0) d.x1 = c.x1, d.x2 = Sat64(int64_t(c.x1) + width - 1);
        else if (col == 1) d.x1 = c.x1, d.x2 = c.x2;
        else d.x1 = Sat64(int64_t(c.x2) - width + 1), d.x2 = c.x2;
        if (row == 0) d.y1 = c.y1, d.y2 = Sat64(int64_t(c.y1) + height - 1);
        else if (row == 1) d.y1 = c.y1, d.y2 = c.y2;
        else d.y1 = Sat64(int64_t(c.y2) - height + 1), d.y2 = c.y2;
    }
    // Edge spans already have the requested size and stay where they were put; a middle column or
    // row still holds the whole image span and is cut or widened about its centre here. The call
    // also brings the recorded size and offsets up to date.
    MPL_SetDISPsize(width, height, map);
    return 0;
}
