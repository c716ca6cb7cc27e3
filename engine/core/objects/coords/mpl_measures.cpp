// Measures: conversion between units (pixels at a map's, a device's or the default
// resolution), resolutions between units, and the text forms of measures and unit names.
#include "objects/coords/mpl_neighbours.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace vx::mpl;

namespace {

// Converts a measure by multiplying its value with one linear factor, which Convert builds from
// the source unit into pixels or millimetres and on into the target unit. The caller puts the
// wanted unit in the destination before the call, and Convert can add the source's area or volume
// bit to it. Pixels need a resolution, which a PixelSource brings from a map, a device or the
// default; other lengths go through millimetres without one. The text functions join a locale
// number to a unit name held in g_meas, a shared buffer that the next name overwrites.
constexpr double kDegToRad = 0.01745329251888889;
// Both angle factors use pi rounded to 3.1415926534, so they undo each other; taking only one of
// them from M_PI would break that.
constexpr double kRadToDeg = 57.29577951654373;
constexpr double kInchPerCm = 0.3937007874015748;
// Lies above MPL_UNIT_TWIPS, so the range tests in Convert skip it.
constexpr int32_t kNoFactor = 31; // a unit code that adds no factor

// Pixels per inch and per centimetre of the resolution in use.
struct PixelRes {
    double d, c;
};

// kind decides which other member is read: map for kMap, deviceDpi for kDevice, neither for
// kDefault.
struct PixelSource {
    enum Kind { kDefault, kMap, kDevice } kind;
    const MPL_Map* map;
    double deviceDpi;
};

// Only a map can give the two axes different resolutions; a device and the default ignore yAxis.
PixelRes Resolve(const PixelSource& src, bool yAxis) {
    switch (src.kind) {
    case PixelSource::kMap: {
        PixelRes r;
        if (yAxis) {
            MPL_GetResYFactor(1, MPL_RES_PER_INCH, src.map, &r.d);
            MPL_GetResYFactor(1, MPL_RES_PER_CM, src.map, &r.c);
        } else {
            MPL_GetResXFactor(1, MPL_RES_PER_INCH, src.map, &r.d);
            MPL_GetResXFactor(1, MPL_RES_PER_CM, src.map, &r.c);
        }
        return r;
    }
    // The per-centimetre figure is derived from the dpi: 96 per inch gives about 37.8 per
    // centimetre.
    case PixelSource::kDevice: return {src.deviceDpi, src.deviceDpi * kInchPerCm};
    // 78.74 is 200 / 2.54, so both figures describe the same resolution and must change together.
    default: return {200.0, 78.74015748031496};
    }
}

// Pixels in one unit. At 200 per inch a foot is 2400 pixels and a point 200 / 72, about 2.78.
double ToPixels(int32_t unit, PixelRes r) {
    switch (unit) {
    case MPL_UNIT_PIXELS: return 1.0;
    case MPL_UNIT_INCH: return r.d;
    case MPL_UNIT_CM: return r.c;
    case MPL_UNIT_MM: return r.c * 0.1;
    case MPL_UNIT_M: return r.c * 100.0;
    case MPL_UNIT_FEET: return r.d * 12.0;
    case MPL_UNIT_POINTS: return r.d / 72.0;
    case MPL_UNIT_TWIPS: return r.d / 1440.0;
    default: return 1.0;
    }
}

// Units in one pixel, the reciprocal of ToPixels case by case; a unit added to one switch needs
// its counterpart in the other.
double FromPixels(int32_t unit, PixelRes r) {
    switch (unit) {
    case MPL_UNIT_PIXELS: return 1.0;
    case MPL_UNIT_INCH: return 1.0 / r.d;
    case MPL_UNIT_CM: return 1.0 / r.c;
    case MPL_UNIT_MM: return 10.0 / r.c;
    case MPL_UNIT_M: return 1.0 / r.c * 0.01;
    case MPL_UNIT_FEET: return 1.0 / r.d / 12.0;
    case MPL_UNIT_POINTS: return 72.0 / r.d;
    case MPL_UNIT_TWIPS: return 1440.0 / r.d;
    default: return 1.0;
    }
}

// Millimetres in one unit; millimetres themselves take the default of 1.0. FromMm holds the
// reciprocals and must cover the same units.
double ToMm(int32_t unit) {
    switch (unit) {
    case MPL_UNIT_INCH: return 25.4;
    case MPL_UNIT_CM: return 10.0;
    case MPL_UNIT_M: return 1000.0;
    case MPL_UNIT_FEET: return 304.8;
    case MPL_UNIT_POINTS: return 25.4 / 72.0;
    case MPL_UNIT_TWIPS: return 25.4 / 1440.0;
    default: return 1.0;
    }
}

double FromMm(int32_t unit) {
    switch (unit) {
    case MPL_UNIT_INCH: return 1.0 / 25.4;
    case MPL_UNIT_CM: return 0.1;
    case MPL_UNIT_M: return 0.001;
    case MPL_UNIT_FEET: return 1.0 / 304.8;
    case MPL_UNIT_POINTS: return 72.0 / 25.4;
    case MPL_UNIT_TWIPS: return 1440.0 / 25.4;
    default: return 1.0;
    }
}

bool IsUser(int32_t unit) { return unit >= MPL_UNIT_USER1 && unit <= MPL_UNIT_USER3; }

// A user unit as its base unit and factor; one without a usable factor adds none.
int32_t UserBase(int32_t unit, double* factor) {
    UserUnit u{};
    // The base has to be a built-in unit, so one lookup is enough and user units cannot chain.
    // Convert divides by a target's factor, which is why zero, negative and non-finite ones are
    // turned away.
    if (LocaleUnit(unit - MPL_UNIT_USER1, &u) && std::isfinite(u.factor) &&
        u.factor > 0.0 && u.base >= 0 && u.base <= MPL_UNIT_TWIPS) {
        *factor = u.factor;
        return u.base;
    }
    *factor = 1.0;
    return kNoFactor;
}

// The value of src in the unit of *dstCode; *dstCode takes the area or volume bit of src.
double Convert(int32_t srcCode, double value, int32_t* dstCode, const PixelSource& px) {
    // Equal codes return the value untouched, with no rounding; this also lets a value in
    // MPL_UNIT_NONE through, which the test below would turn into 0.
    if (srcCode == *dstCode) return value;
    int32_t su = srcCode & MPL_UNIT_MASK, du = *dstCode & MPL_UNIT_MASK;
    if (su == MPL_UNIT_NONE || du == MPL_UNIT_NONE) return 0.0;
    double e = 1.0, f;
    if (IsUser(su)) {
        su = UserBase(su, &f);
        // The factor counts base units per user unit, so a source multiplies and a target divides.
        // A user unit of 3 feet converted to inches gives 3 * 304.8 / 25.4 = 36.
        e = f;
    }
    if (IsUser(du)) {
        du = UserBase(du, &f);
        e /= f;
    }
    // Angles have no length factor. Radians become degrees first and go back when radians are the
    // target, so only the degree side needs a special case.
    if (su == MPL_UNIT_DEGREES || su == MPL_UNIT_RADIANS) {
        if (su == MPL_UNIT_DEGREES && *dstCode == MPL_UNIT_RADIANS) e *= kDegToRad;
        if (su == MPL_UNIT_RADIANS) {
            e *= kRadToDeg;
            if (*dstCode == MPL_UNIT_RADIANS) e *= kDegToRad;
        }
    } else if (su == MPL_UNIT_PIXELS || du == MPL_UNIT_PIXELS) {
        // The axis bit is read from the side that is in pixels, the source first. With pixels on
        // both sides the factor is 1 on either axis.
        bool yAxis = su == MPL_UNIT_PIXELS ? (srcCode & MPL_UNIT_YAXIS) : (*dstCode & MPL_UNIT_YAXIS);
        PixelRes r = Resolve(px, yAxis);
        if (su <= MPL_UNIT_TWIPS) e *= ToPixels(su, r);
        if (du <= MPL_UNIT_TWIPS) e *= FromPixels(du, r);
    } else {
        if (su <= MPL_UNIT_TWIPS) e *= ToMm(su);
        if (du <= MPL_UNIT_TWIPS) e *= FromMm(du);
    }
    // e is a linear factor, so an area takes it twice and a volume three times: 1 square inch is
    // 25.4 * 25.4 = 645.16 square millimetres.
    if (srcCode & MPL_UNIT_AREA) {
        *dstCode |= MPL_UNIT_AREA;
        return value * e * e;
    }
    if (srcCode & MPL_UNIT_VOLUME) {
        *dstCode |= MPL_UNIT_VOLUME;
        return value * e * e * e;
    }
    return value * e;
}

// Without a map, pixels count at the default 200 per inch.
PixelSource FromMap(const MPL_Map* map) {
    return map ? PixelSource{PixelSource::kMap, map, 0} : PixelSource{PixelSource::kDefault, nullptr, 0};
}

// Turns a missing text into an empty one, so callers can print it and the matchers below can
// refuse it.
const char* Text(int32_t id) {
    const char* t = UnitText(id);
    return t ? t : "";
}

// Appends src to dst (of size bytes), cut to fit.
void Append(char* dst, size_t size, const char* src) {
    size_t n = strlen(dst);
    // No room is left beyond the terminator. Otherwise size - n counts the terminator too: 38
    // characters in a buffer of 40 leave space for one more.
    if (n + 1 >= size) return;
    snprintf(dst + n, size - n, "%s", src);
}

void Number(char* out, size_t size, double value, int32_t decimals) {
    // Terminated at both ends, so the buffer is a valid string even if the formatter writes
    // nothing or fills it; size must be at least 1.
    out[0] = 0;
    FormatNumber(out, size, value, decimals);
    out[size - 1] = 0;
}

// text must hold MPL_MEAS_TEXT_SIZE bytes. The result is the number, a space and the unit name,
// such as "25.4 mm"; a null argument gives -1 and leaves text alone.
int32_t MeasText(const MPL_Meas* m, char* text, int32_t decimals) {
    if (!m || !text) return -1;
    char num[MPL_NUMBER_TEXT_SIZE];
    Number(num, sizeof num, m->value, decimals);
    snprintf(text, MPL_MEAS_TEXT_SIZE, "%s ", num);
    Append(text, MPL_MEAS_TEXT_SIZE, MPL_XlatUNITStoSTR(m->unit));
    return 0;
}

int32_t PairText(const MPL_Meas2* p, char* text, int32_t decimals) {
    if (!p || !text) return -1;
    char x[MPL_NUMBER_TEXT_SIZE], y[MPL_NUMBER_TEXT_SIZE];
    Number(x, sizeof x, p->x, decimals);
    Number(y, sizeof y, p->y, decimals);
    snprintf(text, MPL_MEAS_TEXT_SIZE, "%s x %s ", x, y);
    Append(text, MPL_MEAS_TEXT_SIZE, MPL_XlatUNITStoSTR(p->unit));
    return 0;
}

// An empty form never matches. Comparing zero characters would succeed for every text, and the
// first unit without a language text would then win.
bool StartsWithCi(const char* text, const char* form) {
    size_t n = strlen(form);
    return n > 0 && strncasecmp(text, form, n) == 0;
}
bool StartsWith(const char* text, const char* form) {
    size_t n = strlen(form);
    return n > 0 && strncmp(text, form, n) == 0;
}
bool EqualsCi(const char* text, const char* form) {
    return form[0] && strcasecmp(text, form) == 0;
}

// Backs the pointers returned by MPL_XlatUNITStoSTR and MPL_XlatRESNtoSTR. Separate buffers let
// one unit name and one resolution name be held together, but there is no locking between threads.
struct MeasState {
    char unitText[40];
    char resText[20];
} g_meas;

} // namespace

void MPL_XlatMEAStoMEAS(const MPL_Meas* src, MPL_Meas* dst, const MPL_Map* map) {
    if (!src || !dst) return;
    int32_t code = dst->unit;
    dst->value = Convert(src->unit, src->value, &code, FromMap(map));
    dst->unit = code;
}

void MPL_XlatMEAS2toMEAS2(const MPL_Meas2* src, MPL_Meas2* dst, const MPL_Map* map) {
    if (!src || !dst) return;
    PixelSource px = FromMap(map);
    // The y code carries the axis bit on both sides, so pixels use the map's vertical resolution
    // for y.
    int32_t xCode = dst->unit, yCode = dst->unit | MPL_UNIT_YAXIS;
    double x = Convert(src->unit, src->x, &xCode, px);
    double y = Convert(src->unit | MPL_UNIT_YAXIS, src->y, &yCode, px);
    dst->x = x;
    dst->y = y;
    // The x code is stored, since yCode holds the axis bit that was added only for the call.
    dst->unit = xCode;
}

void MPL_XlatMEAS3toMEAS3(const MPL_Meas3* src, MPL_Meas3* dst, const MPL_Map* map) {
    if (!src || !dst) return;
    PixelSource px = FromMap(map);
    // Each call gets its own copy of the target code because Convert may add bits to it. No axis
    // bit is added here, so x, y and z in pixels share one resolution.
    int32_t code = dst->unit, c2 = dst->unit, c3 = dst->unit;
    double x = Convert(src->unit, src->x, &code, px);
    double y = Convert(src->unit, src->y, &c2, px);
    double z = Convert(src->unit, src->z, &c3, px);
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->unit = code;
}

void MPL_XlatMEAStoMEAS_DEV(const void* gui, const MPL_Meas* src, MPL_Meas* dst) {
    if (!src || !dst) return;
    (void)gui;  // the record's device is not known here yet: every device is the screen
    double dpi = SEL_DEVICE_GetDPI(0);
    // The negated test also catches NaN, so zero, negative, NaN and infinite readings all fall
    // back to 96.
    if (!(dpi > 0.0) || !std::isfinite(dpi)) dpi = 96.0;
    int32_t code = dst->unit;
    dst->value = Convert(src->unit, src->value, &code, {PixelSource::kDevice, nullptr, dpi});
    dst->unit = code;
}

// The last argument is ignored and dst->unit is never written; unit codes above MPL_UNIT_USER3
// give 0.
void MPL_Srv_XlatMEAStoMEAS(const MPL_Meas* src, MPL_Meas* dst, const void*) {
    if (!src || !dst) return;
    if (src->unit == dst->unit) {
        dst->value = src->value;
        return;
    }
    int32_t su = src->unit & MPL_UNIT_MASK, du = dst->unit & MPL_UNIT_MASK;
    if (su > MPL_UNIT_USER3 || du > MPL_UNIT_USER3) {
        dst->value = 0.0;
        return;
    }
    // Lengths only: drop the area, volume and axis bits.
    int32_t code = du;
    dst->value = Convert(su, src->value, &code, {PixelSource::kDefault, nullptr, 0});
}

double COM_MeasToInches(const MPL_Meas* measure, const MPL_Map* map) {
    if (!measure) return 0.0;
    MPL_Meas in = {MPL_UNIT_INCH, 0.0};
    MPL_XlatMEAStoMEAS(measure, &in, map);
    return in.value;
}

// Brings b into a's unit at the default resolution, then orders by unit, x and y without any
// tolerance. Neither pointer may be null.
int32_t MPL_CompareMEAS2toMEAS2(const MPL_Meas2* a, const MPL_Meas2* b) {
    // By value: the record's padding carries no meaning.
    MPL_Meas2 c = *a;
    MPL_XlatMEAS2toMEAS2(b, &c, nullptr);
    // The units can still differ here when b brought an area or volume bit that a lacks.
    if (a->unit != c.unit) return uint32_t(a->unit) < uint32_t(c.unit) ? -1 : 1;
    if (a->x != c.x) return a->x < c.x ? -1 : 1;
    if (a->y != c.y) return a->y < c.y ? -1 : 1;
    return 0;
}

// A resolution is a count per unit, so it scales inversely to a length. 300 per inch becomes 300 /
// 2.54, about 118.11 per centimetre, because one inch is 2.54 centimetres.
void MPL_XlatRESNtoRESN(const MPL_Meas* src, MPL_Meas* dst, const MPL_Map* map) {
    if (!src || !dst) return;
    if (src->unit == dst->unit) {
        dst->value = src->value;
        return;
    }
    int32_t code = dst->unit;
    double per = Convert(src->unit, 1.0, &code, FromMap(map));
    // per is 0 when either side is MPL_UNIT_NONE; the result is then 0 and not infinity.
    dst->value = per != 0.0 ? src->value / per : 0.0;
    dst->unit = code;
}

void MPL_XlatRESN2toRESN2(const MPL_Meas2* src, MPL_Meas2* dst, const MPL_Map* map) {
    if (!src || !dst) return;
    MPL_Meas x = {src->unit, src->x}, y = {src->unit, src->y};
    MPL_Meas ox = {dst->unit, 0.0}, oy = {dst->unit, 0.0};
    MPL_XlatRESNtoRESN(&x, &ox, map);
    MPL_XlatRESNtoRESN(&y, &oy, map);
    dst->x = ox.value;
    dst->y = oy.value;
    dst->unit = ox.unit;
}

// The unit comes from the caller and is never read from the text. Null text or a value that is not
// finite gives 0.
void MPL_XlatSTRtoMEAS(const char* text, int32_t unit, MPL_Meas* out) {
    if (!out) return;
    double v = 0.0;
    if (text) ParseNumber(text, &v);
    out->value = std::isfinite(v) ? v : 0.0;
    out->unit = unit;
}

// text is rewritten only when a bound applies, and must then hold MPL_NUMBER_TEXT_SIZE bytes. With
// 5 inches, no map and a high bound of 400, the value is 1000 pixels and comes back as 2 inches.
void MPL_XlatSTRtoMEAS_Bounded(char* text, int32_t unit, MPL_Meas* out, int32_t lowPixels,
                               int32_t highPixels, const MPL_Map* map) {
    if (!out) return;
    MPL_XlatSTRtoMEAS(text, unit, out);
    auto clamp = [&](int32_t bound, bool below) {
        MPL_Meas px = {MPL_UNIT_PIXELS, 0.0};
        MPL_XlatMEAStoMEAS(out, &px, map);
        if (below ? !(px.value < bound) : !(px.value > bound)) return;
        px.value = bound;
        MPL_XlatMEAStoMEAS(&px, out, map);
        if (text) Number(text, MPL_NUMBER_TEXT_SIZE, out->value, DecimalAccuracy());
    };
    clamp(lowPixels, true);
    // Runs on the result of the low bound, so the high bound wins if the two cross.
    clamp(highPixels, false);
}

int32_t MPL_XlatMEAStoSTR(const MPL_Meas* m, char* text) {
    return MeasText(m, text, DecimalAccuracy());
}

int32_t MPL_XlatMEAStoSTR_MEAS(const MPL_Meas* m, char* text) {
    return MeasText(m, text, MeasureAccuracy());
}

int32_t MPL_XlatMEAS2toSTR(const MPL_Meas2* p, char* text) {
    return PairText(p, text, DecimalAccuracy());
}

int32_t MPL_XlatMEAS2toSTR_MEAS(const MPL_Meas2* p, char* text) {
    return PairText(p, text, MeasureAccuracy());
}

int32_t MPL_XlatMEAS2toCOORDSTR_MEAS(const MPL_Meas2* p, char* text) {
    if (!p || !text) return -1;
    int32_t dec = MeasureAccuracy();
    char x[MPL_NUMBER_TEXT_SIZE], y[MPL_NUMBER_TEXT_SIZE];
    Number(x, sizeof x, p->x, dec);
    Number(y, sizeof y, p->y, dec);
    const char* sep = ListSeparator();
    // Gives a text such as "( 1, 2 ) inches". The separator is cut to 9 bytes so that it cannot
    // crowd out the numbers.
    snprintf(text, MPL_MEAS_TEXT_SIZE, "( %s%.9s %s ) ", x, sep ? sep : ",", y);
    Append(text, MPL_MEAS_TEXT_SIZE, MPL_XlatUNITStoSTR(p->unit));
    return 0;
}

const char* MPL_XlatUNITStoSTR(int32_t code) {
    char* out = g_meas.unitText;
    int32_t unit = code & MPL_UNIT_MASK;
    const char* name = nullptr;
    // Declared outside the switch because name may point into it until the copy below.
    UserUnit u{};
    switch (unit) {
    case MPL_UNIT_PIXELS: name = Text(1311); break;
    case MPL_UNIT_INCH: name = Text(1305); break;
    case MPL_UNIT_CM: name = Text(1298); break;
    case MPL_UNIT_MM: name = Text(1310); break;
    case MPL_UNIT_M: name = Text(1308); break;
    case MPL_UNIT_FEET: name = Text(1301); break;
    case MPL_UNIT_POINTS: name = Text(1313); break;
    case MPL_UNIT_TWIPS: name = Text(1318); break;
    case MPL_UNIT_USER1:
    case MPL_UNIT_USER2:
    case MPL_UNIT_USER3:
        if (LocaleUnit(unit - MPL_UNIT_USER1, &u)) {
            u.name[sizeof u.name - 1] = 0;
            name = u.name;
        } else {
            name = "";
        }
        break;
    case MPL_UNIT_NONE: name = Text(2949); break;
    case MPL_UNIT_DEGREES: name = Text(1299); break;
    case MPL_UNIT_RADIANS: name = Text(1315); break;
    default:
        LogUnknownUnit(code);
        snprintf(out, sizeof g_meas.unitText, "%s", Text(1086));
        return out;
    }
    snprintf(out, sizeof g_meas.unitText, "%s", name);
    // The suffix follows the name, as in "feet sq". A code with both bits set is shown as an area.
    if (code & MPL_UNIT_AREA) Append(out, sizeof g_meas.unitText, Text(1293));
    else if (code & MPL_UNIT_VOLUME) Append(out, sizeof g_meas.unitText, Text(1244));
    return out;
}

// The first match wins: fixed English short forms, then language texts, then user units, so a user
// unit cannot replace a built-in form. Area and volume suffixes are not read, and unmatched or
// null text means pixels.
int32_t MPL_XlatSTRtoUNITS(const char* text) {
    if (!text) return MPL_UNIT_PIXELS;
    if (StartsWithCi(text, "IN") || StartsWithCi(text, "INCH")) return MPL_UNIT_INCH;
    if (StartsWithCi(text, "FT") || StartsWithCi(text, "FEET")) return MPL_UNIT_FEET;
    if (StartsWithCi(text, "MM")) return MPL_UNIT_MM;
    if (StartsWithCi(text, "CM")) return MPL_UNIT_CM;
    // Compared whole, since as a prefix "M" would claim every other word that starts with it.
    if (EqualsCi(text, "M")) return MPL_UNIT_M;
    if (StartsWithCi(text, "TW")) return MPL_UNIT_TWIPS;
    if (StartsWithCi(text, "PT")) return MPL_UNIT_POINTS;
    if (StartsWithCi(text, Text(1311)) || StartsWithCi(text, Text(1312))) return MPL_UNIT_PIXELS;
    if (EqualsCi(text, Text(1298))) return MPL_UNIT_CM;
    if (EqualsCi(text, Text(1310))) return MPL_UNIT_MM;
    if (EqualsCi(text, Text(1308))) return MPL_UNIT_M;
    if (StartsWithCi(text, Text(1305)) || StartsWithCi(text, Text(1307)) ||
        StartsWith(text, Text(1306)))
        return MPL_UNIT_INCH;
    if (StartsWithCi(text, Text(1301)) || StartsWithCi(text, Text(1303)) ||
        StartsWithCi(text, Text(1302)))
        return MPL_UNIT_FEET;
    if (StartsWithCi(text, Text(1318))) return MPL_UNIT_TWIPS;
    if (StartsWithCi(text, Text(1313)) || StartsWithCi(text, Text(1314))) return MPL_UNIT_POINTS;
    if (StartsWithCi(text, Text(1299))) return MPL_UNIT_DEGREES;
    if (StartsWithCi(text, Text(1315))) return MPL_UNIT_RADIANS;
    for (int i = 0; i < 3; ++i) {
        UserUnit u{};
        if (!LocaleUnit(i, &u)) continue;
        u.name[sizeof u.name - 1] = 0;
        // Compared whole, so a short user name does not catch longer words. The result relies on
        // the three user codes being consecutive, as does the index passed to LocaleUnit
        // elsewhere.
        if (EqualsCi(text, u.name)) return MPL_UNIT_USER1 + i;
    }
    if (StartsWithCi(text, Text(2949))) return MPL_UNIT_NONE;
    return MPL_UNIT_PIXELS;
}

const char* MPL_XlatRESNtoSTR(int32_t code) {
    const char* t;
    if (code == MPL_RES_PER_INCH) {
        t = Text(1292);
    } else if (code == MPL_RES_PER_CM) {
        t = Text(1291);
    } else {
        LogUnknownUnit(code);
        t = Text(1086);
    }
    snprintf(g_meas.resText, sizeof g_meas.resText, "%s", t);
    return g_meas.resText;
}

// Only the exact per-centimetre text, in any case, selects centimetres; everything else, null
// included, means per inch.
int32_t MPL_XlatSTRtoRESN(const char* text) {
    return text && EqualsCi(text, Text(1291)) ? MPL_RES_PER_CM : MPL_RES_PER_INCH;
}

int32_t vx::mpl::FormatGenericMeasure(int32_t type, const void* value, char* text) {
    if (!value || !text) return -1;
    MPL_Meas m;
    MPL_Meas2 p;
    switch (type) {
    case 10:
        // Copied out because the untyped pointer need not be aligned for a double.
        memcpy(&m, value, sizeof m);
        return MPL_XlatMEAStoSTR_MEAS(&m, text);
    case 12:
        memcpy(&p, value, sizeof p);
        return MPL_XlatMEAS2toSTR_MEAS(&p, text);
    case 14:
        memcpy(&p, value, sizeof p);
        return MPL_XlatMEAS2toCOORDSTR_MEAS(&p, text);
    default: return -1;
    }
}
