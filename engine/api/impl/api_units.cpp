// API units, their classes and the conversions of values, rectangles and reported points.
#include "impl/api_units.h"

#include <cmath>
#include <iterator>

#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"

#include "impl/api_tables.h"

namespace {

// Scanned in this order: engine code 2 is met first as centimetres, never as the default.
const vx::api::UnitRow kUnits[] = {
    {1, 1, 0x0001},  {2, 2, 0x0002},  {3, 0, 0x0004},   {4, 5, 0x0008},   {5, 3, 0x0010},
    {6, 4, 0x0020},  {7, 6, 0x0040},  {8, 7, 0x0080},   {9, 8, 0x0100},   {10, 9, 0x0200},
    {11, 10, 0x0400}, {12, 2, 0x0800}, {13, 12, 0x1000}, {0, 13, 0x2000}, {14, 14, 0x4000},
};

constexpr double kPageUnitsPerInch = 1200.0;
constexpr double kCoordinateBound = 873.8125;   // inches: 1,048,575 page units
// The full width or height of a page in proportional coordinates. The notify functions also
// multiply lengths by it to carry fractions in integers.
constexpr double kProportional = 100000.0;
// The engine code in the table row for API unit 0; it selects the proportional branch in the
// notify functions.
constexpr int32_t kEngineProportional = 13;
constexpr int32_t kViewMap = 24;
constexpr int32_t kViewPageRect = 39;
// This key and the next let mouse points and hotspot points be reported in different units.
constexpr int32_t kMouseUnits = 33892;
constexpr int32_t kHotspotUnits = 33893;

// Both codes are engine units, not API units. Equal codes return the value untouched, so no
// rounding error creeps in.
double Convert(int32_t from, double value, int32_t to) {
    if (from == to) return value;
    MPL_Meas src{from, value}, dst{to, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, nullptr);
    return dst.value;
}

// Nearest integer, halves away from zero.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// origin + round(extent x value / 100,000), truncated first and then corrected.
int32_t Proportional(int32_t origin, int32_t extent, int32_t value) {
    const double e = extent, v = value;
    // With extent 1000 and value 12,350 the exact result is 123.5: t is 123, the correction is
    // -0.5, which rounds to -1, and subtracting it gives 124. For 12,345 the correction is -0.45,
    // rounds to 0, and the result stays 123. The extent is a divisor, so it must not be 0. Working
    // in doubles keeps the product from overflowing 32 bits.
    const double t = std::trunc(e * v / kProportional);
    return int32_t(origin + t - RoundHalfAway((t * kProportional / e - v) * e / kProportional));
}

// The result may be null, so callers must test it before converting a point.
const MPL_Map* ViewMap(OBJ_Object* docwin, OBJ_Object* object) {
    return reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, object, kViewMap));
}

} // namespace

const vx::api::UnitRow* API_UnitRowsForTests(size_t* count) {
    if (count) *count = std::size(kUnits);
    return kUnits;
}

// The first row with the id decides: if its class is outside the mask the answer is -1 and no
// later row is tried. Since 0 is a valid engine code (API unit 3), callers must test for a
// negative result.
int32_t IMPL_ConvertUnitsFromAPI(int32_t apiUnit, int32_t classMask) {
    for (const vx::api::UnitRow& r : kUnits)
        if (r.api == apiUnit) return (r.classBit & classMask) ? r.engine : -1;
    return -1;
}

// Not an exact inverse of the conversion above: API units 2 and 12 both give engine code 2, which
// comes back as 2. A result of 0 is valid too, for engine code 13.
int32_t IMPL_ConvertUnitsToAPI(int32_t engineUnit, int32_t classMask) {
    for (const vx::api::UnitRow& r : kUnits)
        if (r.engine == engineUnit) return (r.classBit & classMask) ? int32_t(int16_t(r.api)) : -1;
    return -1;
}

int32_t IUTL_UnitConversion(int32_t fromUnit, double value, int32_t toUnit, double* result) {
    const int32_t from = IMPL_ConvertUnitsFromAPI(fromUnit, VN_UNIT_CLASS_VALUES);
    const int32_t to = IMPL_ConvertUnitsFromAPI(toUnit, VN_UNIT_CLASS_VALUES);
    if (from < 0 || to < 0) return VN_ERR_INVALID_UNITS;
    if (result) *result = Convert(from, value, to);
    return 0;
}

// x ends up ascending in both cases. y ends up descending for orientation 1 and ascending
// otherwise: 10 and 50 become 50 and 10 for orientation 1.
void IUTL_OrderRect(double* x1, double* y1, double* x2, double* y2, int32_t orientation) {
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (orientation == 1 ? *y1 < *y2 : *y2 < *y1) std::swap(*y1, *y2);
}

void IUTL_OrderRectInt(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t orientation) {
    // A double holds each 32-bit integer exactly, so the round trip loses nothing.
    double a = *x1, b = *y1, c = *x2, d = *y2;
    IUTL_OrderRect(&a, &b, &c, &d, orientation);
    *x1 = int32_t(a), *y1 = int32_t(b), *x2 = int32_t(c), *y2 = int32_t(d);
}

int32_t IUTL_RectFromAPIUnits(MPL_Rect* rect, double x1, double y1, double x2, double y2, int32_t apiUnit,
                              int32_t orientation) {
    const int32_t unit = IMPL_ConvertUnitsFromAPI(apiUnit, VN_UNIT_CLASS_LENGTHS);
    if (unit < 0) return VN_ERR_INVALID_UNITS;
    // Both x values come first because MPL_Rect is filled by position in that order below.
    double v[4] = {x1, x2, y1, y2};
    for (double& d : v) {
        if (unit != MPL_UNIT_INCH) d = Convert(unit, d, MPL_UNIT_INCH);
        // The bound applies in inches whatever the caller's unit, and keeps the products below
        // within 32 bits. The test is written in the negative so that NaN, which fails both
        // comparisons, is rejected too.
        if (!(d >= -kCoordinateBound && d <= kCoordinateBound)) return VN_ERR_INVALID_COORDINATE;
    }
    // The casts cut toward zero: 1.0004 inches is 1200.48 and becomes 1200.
    MPL_Rect r{int32_t(v[0] * kPageUnitsPerInch), int32_t(v[1] * kPageUnitsPerInch), int32_t(v[2] * kPageUnitsPerInch),
               int32_t(v[3] * kPageUnitsPerInch)};
    // Orientation 1 counts y with the opposite sign from the page. A pair in descending order, as
    // IUTL_OrderRect leaves it, is ascending after the negation.
    if (orientation == 1) r.y1 = -r.y1, r.y2 = -r.y2;
    if (rect) *rect = r;
    return 0;
}

int32_t IUTL_RectFromAPIUnitsInt(MPL_Rect* rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t apiUnit,
                                 int32_t orientation) {
    return IUTL_RectFromAPIUnits(rect, x1, y1, x2, y2, apiUnit, orientation);
}

int32_t IUTL_RectFromProportional(MPL_Rect* rect, OBJ_Object* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  int32_t orientation) {
    MPL_Rect extent;
    MPL_InitPageRect(&extent);
    // The extent is asked from the object itself, and a nonzero status is treated like a missing
    // object.
    if (!object || DOC_Get(object, DOC_GET_EXTENT, 0, VXLPARAM(&extent)) != 0) return VN_ERR_INVALID_OBJECT;
    const int32_t w = extent.x2 - extent.x1, h = extent.y2 - extent.y1;
    MPL_Rect r;
    // Proportional divides by the extent, so if either side is 0 both axes use a fixed factor of
    // 4096 instead.
    if (w != 0 && h != 0) {
        r = {Proportional(extent.x1, w, x1), Proportional(extent.x1, w, x2), Proportional(extent.y1, h, y1),
             Proportional(extent.y1, h, y2)};
    } else {
        // The product is formed in 64 bits because a large coordinate times 4096 exceeds 32 bits;
        // the cast then narrows it.
        r = {int32_t(int64_t(x1) * 4096), int32_t(int64_t(x2) * 4096), int32_t(int64_t(y1) * 4096),
             int32_t(int64_t(y2) * 4096)};
    }
    if (orientation == 1) r.y1 = -r.y1, r.y2 = -r.y2;
    if (rect) *rect = r;
    return 0;
}

int32_t IUTL_RectToAPIUnits(double* x1, double* y1, double* x2, double* y2, const MPL_Rect* rect, int32_t apiUnit,
                            int32_t orientation) {
    const int32_t unit = IMPL_ConvertUnitsFromAPI(apiUnit, VN_UNIT_CLASS_LENGTHS);
    if (unit < 0 || !rect) return VN_ERR_INVALID_UNITS;
    const double k = 1.0 / kPageUnitsPerInch;
    // Here the corners are in x, y, x, y order, unlike the array in IUTL_RectFromAPIUnits, so the
    // y values sit at 1 and 3. A page value of 1800 becomes 1.5 inches.
    double v[4] = {rect->x1 * k, rect->y1 * k, rect->x2 * k, rect->y2 * k};
    if (unit != MPL_UNIT_INCH)
        for (double& d : v) d = Convert(MPL_UNIT_INCH, d, unit);
    if (orientation == 1) v[1] = -v[1], v[3] = -v[3];
    *x1 = v[0], *y1 = v[1], *x2 = v[2], *y2 = v[3];
    return 0;
}

int32_t IUTL_ProportionalToXWork(const MPL_Rect* e, int32_t unitType, int32_t x, int32_t y, int32_t* out) {
    if (unitType != 0 || !e || !out) return -1;
    if (e->x1 != e->x2 && e->y1 != e->y2) {
        // Truncates where IUTL_RectFromProportional rounds: over an extent from 0 to 1000, 12,350
        // gives 123 here and 124 there.
        out[0] = int32_t(e->x1 + std::trunc(double(e->x2 - e->x1) * x / kProportional));
        out[1] = int32_t(e->y1 + std::trunc(double(e->y2 - e->y1) * y / kProportional));
    } else {
        // Unsigned arithmetic makes a large product wrap instead of being a signed overflow.
        out[0] = int32_t(uint32_t(x) * 4096u);
        out[1] = int32_t(uint32_t(y) * 4096u);
    }
    return 0;
}

int32_t IUTL_DisplayToPage(OBJ_Object* docwin, OBJ_Object* page, double x, double y, double* pageX, double* pageY) {
    // The map is taken from the page's first child, so a page without children can't be converted
    // and gives -1.
    OBJ_Object* child = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    if (!child) return -1;
    const MPL_Map* map = ViewMap(docwin, child);
    double px = 0, py = 0;
    if (!map || MPL_fPT_DISPtoPAGE(x, y, &px, &py, map) != 0) return -1;
    *pageX = px, *pageY = py;
    return 0;
}

int32_t IUTL_PageToProportional(double x, double y, OBJ_Object* docwin, OBJ_Object* page, double* outX,
                                double* outY) {
    // On a page rectangle from 0 to 10,200, x = 5,100 gives 50,000. Points outside the page are
    // not clamped and fall below 0 or above 100,000; a side of zero length gives 0.
    const auto* r = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, kViewPageRect));
    if (!r) return -1;
    *outX = r->x2 == r->x1 ? 0.0 : (x - r->x1) * kProportional / (r->x2 - r->x1);
    *outY = r->y2 == r->y1 ? 0.0 : (y - r->y1) * kProportional / (r->y2 - r->y1);
    return 0;
}

int32_t IUTL_PageToUnits(double x, double y, int32_t engineUnit, double* outX, double* outY) {
    // The converted unit is discarded; the call serves to reject units that are not lengths.
    if (IMPL_ConvertUnitsToAPI(engineUnit, VN_UNIT_CLASS_LENGTHS) < 0) return VN_ERR_INVALID_UNITS;
    double ix = x / kPageUnitsPerInch, iy = y / kPageUnitsPerInch;
    if (engineUnit != MPL_UNIT_INCH) ix = Convert(MPL_UNIT_INCH, ix, engineUnit), iy = Convert(MPL_UNIT_INCH, iy, engineUnit);
    *outX = ix, *outY = iy;
    return 0;
}

int32_t IUTL_MouseNotifyPoint(OBJ_Object* docwin, OBJ_Object* page, int32_t x, int32_t y, int32_t* outX,
                              int32_t* outY) {
    if (!docwin || !page) return -1;
    double px = 0, py = 0;
    // The display point goes to page coordinates first, because both branches below start from
    // those.
    if (int32_t rc = IUTL_DisplayToPage(docwin, page, x, y, &px, &py)) return rc;
    const int32_t unit = CFG_GetAPINotifyUnits(kMouseUnits);
    double ox = 0, oy = 0;
    if (unit == kEngineProportional) {
        if (IUTL_PageToProportional(px, py, docwin, page, &ox, &oy) != 0) return -1;
        *outX = int32_t(ox), *outY = int32_t(oy);
        return 0;
    }
    // Lengths are scaled by 100,000 before the cast, so 1.5 inches is reported as 150,000;
    // proportional values above are already in that scale.
    if (int32_t rc = IUTL_PageToUnits(px, py, unit, &ox, &oy)) return rc;
    *outX = int32_t(ox * kProportional), *outY = int32_t(oy * kProportional);
    return 0;
}

int32_t IUTL_HotspotNotifyPoint(OBJ_Object* docwin, OBJ_Object* layer, double x, double y, int32_t* outX,
                                int32_t* outY) {
    if (!docwin || !layer) return -1;
    const MPL_Map* map = ViewMap(docwin, layer);
    const int32_t unit = CFG_GetAPINotifyUnits(kHotspotUnits);
    double a = 0, b = 0;
    if (!map) return -1;
    // Pixels are converted straight to display coordinates, with no page step and no scaling.
    if (unit == MPL_UNIT_PIXELS) {
        if (MPL_fPT_XWORKtoDISP(x, y, &a, &b, map) != 0) return -1;
        *outX = int32_t(a), *outY = int32_t(b);
        return 0;
    }
    if (MPL_fPT_XWORKtoPAGE(x, y, &a, &b, map) != 0) return -1;
    double ox = 0, oy = 0;
    if (unit == kEngineProportional) {
        // The page rectangle belongs to the page, which is reached here as the layer's parent.
        if (IUTL_PageToProportional(a, b, docwin, OBJ_GetParentTrace(layer, VX_HERE), &ox, &oy) != 0) return -1;
        *outX = int32_t(ox), *outY = int32_t(oy);
        return 0;
    }
    if (int32_t rc = IUTL_PageToUnits(a, b, unit, &ox, &oy)) return rc;
    *outX = int32_t(ox * kProportional), *outY = int32_t(oy * kProportional);
    return 0;
}

// Like the length branch of IUTL_HotspotNotifyPoint, but the caller picks the unit and gets
// unscaled doubles. A rejected unit is reported as -1 here, not as the invalid-units code.
int32_t IUTL_CalculateHotspotEventPoint(double* x, double* y, OBJ_Object* docwin, OBJ_Object* layer, double xworkX,
                                        double xworkY, int32_t engineUnit) {
    if (!docwin || !layer || !x || !y) return -1;
    const MPL_Map* map = ViewMap(docwin, layer);
    double a = 0, b = 0, ox = 0, oy = 0;
    if (!map || MPL_fPT_XWORKtoPAGE(xworkX, xworkY, &a, &b, map) != 0) return -1;
    if (IUTL_PageToUnits(a, b, engineUnit, &ox, &oy) != 0) return -1;
    *x = ox, *y = oy;
    return 0;
}
