// PDF annotations as edit elements: sticky notes and free text as single elements, the marking
// kinds as hotspot groups of the drawn mark and a pop-up note with author, contents and date.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace {
constexpr double kTextWidthPoints = 2.55;

// Truncates toward zero, so -3.7 gives -3. NaN becomes 0, since casting it to an integer is
// undefined. The limits are symmetric, so infinities and huge products end at ±2147483647 and the
// result can be negated without overflow.
int32_t clampWork(double v) {
    const double r = std::trunc(v);
    if (!(r == r)) return 0;
    return int32_t(std::fmax(-2147483647.0, std::fmin(2147483647.0, r)));
}
// A user-space point in device space, then in extended work units (y negated).
struct Device {
    double x, y;
};
// Uses the matrix in force at the moment of the call, so the annotation's coordinate system must
// be current when its element is built. Coordinates pass through float on the way.
Device toDevice(double x, double y) {
    const PsMatrix m = PS_CTM();
    float xo = 0, yo = 0;
    PS_Transform(&m, &xo, float(x), float(y), &yo, 0);
    return {double(xo), double(yo)};
}
// One device unit is 4096 work units: device (1.5, 2) becomes (6144, -8192). Because y changes
// sign here, offsets in device space have to be added before this call.
EEL_POINT work(const Device& p) { return {clampWork(p.x * 4096), clampWork(p.y * -4096)}; }

// The block is zero-filled and one byte longer than the text, which supplies the terminator memcpy
// leaves out. Null comes back for null input and for a failed allocation alike; an empty string
// still gets a block of its own.
char* rmmCopy(const char* s) {
    if (!s) return nullptr;
    const size_t n = std::strlen(s);
    auto* t = static_cast<char*>(RMM_CallocName(n + 1, 1, "driver", __LINE__));
    if (!t) return nullptr;
    std::memcpy(t, s, n);
    return static_cast<char*>(RMM_ChownName(t, "driver", __LINE__));
}

// Unit code 6 is also written out by hand in psdrv_ParseDefaultAppearance, so the two places have
// to stay in step.
EEL_MEAS points(double v) { return EEL_MEAS{6, 0, v}; }

// The value is left unwritten for an object of another type, and an infinite or NaN real is
// written but reported as false. Callers therefore use it after a true result and substitute their
// own default otherwise.
bool numberOf(const PsObject& o, double* v) {
    if (o.type == PS_TINT) *v = o.v.i;
    else if (o.type == PS_TREAL) *v = o.v.r;
    else return false;
    return std::isfinite(*v);
}

uint32_t colourOf(const PdfAnnotRecord* r) {
    // The cap comes before the narrowing to int16_t: a component of 300 becomes 255, whereas 65535
    // cast directly would turn into -1.
    const int16_t rgb[3] = {int16_t(std::min<uint16_t>(r->colour[0], 255)), int16_t(std::min<uint16_t>(r->colour[1], 255)),
                            int16_t(std::min<uint16_t>(r->colour[2], 255))};
    return psdrv_ColourWord(rgb);
}
uint32_t lineStyleOf(const PdfAnnotRecord* r) { return r->borderStyle == 'D' ? 1u : 0u; }

// The attribute block every record starts from.
EEL_TextParms defaultParms(uint32_t flags) {
    EEL_TextParms p{};
    p.colour = p.colour2 = 0xFFFFFF;
    std::snprintf(p.fontName, sizeof p.fontName, "%s", "Arial");
    p.height = points(20.0);
    p.width = points(10.0);
    p.dashScale = 1.0;
    p.charset = 1;
    p.textFlags = flags;
    return p;
}

EEL_POINT* newPoints(size_t n) {
    // A request for no points looks the same as a failed allocation, so callers with a possibly
    // empty list must test the count first, as the ink loop in markOf does.
    if (n == 0) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), "driver", __LINE__));
    return p ? static_cast<EEL_POINT*>(RMM_ChownName(p, "driver", __LINE__)) : nullptr;
}

// The points are copied, so callers can pass an array on the stack. The extent is not computed
// here: each caller does that with EGF_CalcPolygonMer once the attributes it wants are set.
EEL_OBJECT* polygonOf(const EEL_POINT* pts, uint32_t n) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    EEL_POLYGON& g = e->u.polygon;
    g.points = newPoints(n);
    if (!g.points) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    std::memcpy(g.points, pts, sizeof(EEL_POINT) * n);
    g.pointCount = n;
    return e;
}

EEL_OBJECT* lineOf(const Device& a, const Device& b, const PdfAnnotRecord* r) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return nullptr;
    EEL_LINE& l = e->u.line;
    l.start = work(a);
    l.end = work(b);
    l.line.colour = colourOf(r);
    l.line.width = points(r->borderWidth);
    l.line.lineStyle = lineStyleOf(r);
    e->flags &= ~(3u << 8);
    return e;
}

// The record's Rect as four numbers; false when one is no number.
bool rectOf(const PdfAnnotRecord* r, float v[4]) { return psdrv_ReadFourNumbers(r->rect, v) == 0; }

// The time record: now, with the date's year, month and day when it gives them.
void setDate(const PdfAnnotRecord* r, int32_t out[9]) {
    // Starting from the current local time means a record with no usable date still gets a full
    // one. When the date is usable, hour, minute and second remain those of now.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    psdrv_AnnotDate(r, &t);
    const int32_t v[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    std::memcpy(out, v, sizeof v);
}

// The end shared by the marking kinds: the mark's copy in a hotspot group with its note,
// the group on the page. The mark is the caller's and stays so.
void finishMarking(PsDriver* d, const PdfAnnotRecord* r, EEL_OBJECT* mark) {
    MPL_Map* map = d->page.map;
    EEL_OBJECT* hot = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!hot) return;
    char name[32];
    std::snprintf(name, sizeof name, "PDF_ANNOT_HS%d", d->page.annotationNumber);
    hot->u.group.name = rmmCopy(name);
    EEL_SetGroupFlags(hot, 0x1E);
    hot->flags = (hot->flags & ~(3u << 10)) | (1u << 10);
    // Ink paths go in one by one; every other mark whole.
    bool put = false;
    if (r->kind == PDF_ANNOT_INK) {
        // The put stands left of the || on purpose: with the operands swapped, the first success
        // would short-circuit the rest and later paths would be lost. One path that goes in is
        // enough to keep the group.
        for (EEL_OBJECT* e = mark->u.group.first; e; e = e->next) put = EEL_PutObject(hot, e, map) != nullptr || put;
    } else {
        put = EEL_PutObject(hot, mark, map) != nullptr;
    }
    // This is also where an ink annotation without usable paths ends: markOf gives an empty group,
    // the loop puts nothing, and no hotspot is made.
    if (!put) {
        EEL_DestroyObject(hot);
        return;
    }
    EEL_OBJECT* note = EEL_AllocObject(28);
    if (!note) {
        EEL_DestroyObject(hot);
        return;
    }
    EEL_EXTENDED& x = note->u.extended;
    x.flags = (x.flags | 1u) & ~2u;
    x.textColour = x.captionColour = colourOf(r);
    std::snprintf(x.faceName, sizeof x.faceName, "%s", "Helvetica");
    setDate(r, x.date);
    // The contents go to string1 and the title to string2. Either may be null, and its length is
    // then 0.
    x.string1 = rmmCopy(r->contents);
    x.string2 = rmmCopy(r->title);
    x.textLength = x.string1 ? uint32_t(std::strlen(x.string1)) : 0;
    x.titleLength = x.string2 ? uint32_t(std::strlen(x.string2)) : 0;
    float box[4];
    bool ok;
    // The note's box comes from the pop-up's rectangle if there is one, otherwise from the
    // annotation's own. A stamp ignores its pop-up and replaces entries that are no numbers with
    // 0, the same rule markOf uses for its shape; for other kinds such an entry drops the whole
    // annotation.
    if (r->kind == PDF_ANNOT_STAMP) ok = false;
    else if (r->popup) ok = psdrv_ReadFourNumbers(r->popup->rect, box) == 0;
    else ok = rectOf(r, box);
    if (r->kind == PDF_ANNOT_STAMP) {
        for (int i = 0; i < 4; ++i) {
            double v = 0;
            box[i] = numberOf(r->rect[i], &v) ? float(v) : 0.0f;
        }
        ok = true;
    }
    if (!ok) {
        EEL_DestroyObject(note);
        EEL_DestroyObject(hot);
        return;
    }
    // The y values are sorted, the x values taken as they come. The note's corner below then
    // combines the first x with the larger y.
    const Device lo = toDevice(box[0], std::min(box[1], box[3])), hi = toDevice(box[2], std::max(box[1], box[3]));
    x.width = points(double(clampWork((hi.x - lo.x) * 4096)));
    x.height = points(double(clampWork((hi.y - lo.y) * 4096)));
    const EEL_POINT corner = work(Device{lo.x, hi.y});
    x.x = corner.x;
    x.y = corner.y;
    note->flags = (note->flags & ~(3u << 8)) | (1u << 8);
    // The note is destroyed right after it is put, as psdrv_Annotation does with the mark, so the
    // group has to hold a copy. The group itself is handed to the page and not destroyed here.
    EEL_PutObject(hot, note, map);
    EEL_DestroyObject(note);
    psdrv_AppendToTarget(d, hot, hot->u.group.mer);
}

// Text and free text: the box {x1, x2, y1, y2} and anchor (x1, y2) of the integer Rect.
bool textBox(const PdfAnnotRecord* r, EEL_POINT* anchor, EEL_MER* box) {
    float v[4];
    if (!rectOf(r, v)) return false;
    // Truncation happens in user space, before the matrix. With an identity matrix, the Rect 10.7
    // 20.2 110.9 60.8 becomes 10 20 110 60, which gives the anchor (40960, -245760) and a box of x
    // 40960 to 450560 and y -245760 to -81920.
    for (float& f : v) f = std::trunc(f);
    const EEL_POINT a = work(toDevice(v[0], v[3])), b = work(toDevice(v[2], v[1]));
    *anchor = a;
    *box = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    return true;
}

void textAnnotation(PsDriver* d, const PdfAnnotRecord* r) {
    EEL_POINT anchor;
    EEL_MER box;
    if (!textBox(r, &anchor, &box)) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ANNOTATION);
    if (!e) return;
    EEL_ANNOTATION& a = e->u.annotation;
    a.parms = defaultParms(0x200400);
    std::snprintf(a.parms.fontName, sizeof a.parms.fontName, "%s", "Helvetica");
    a.parms.height = points(10.0);
    a.parms.width = points(kTextWidthPoints);
    a.parms.charset = 0;
    a.parms.textFlags &= ~(3u << 17);
    // Bits 17 and 18 form one field, cleared just before; a note that is not open gets the value 1
    // there, any other keeps 0.
    if (r->open == 0) a.parms.textFlags |= 1u << 17;
    a.anchor = anchor;
    a.mer = box;
    // Wrapping needs the finished attributes because it measures with their font. Missing contents
    // give null text, and the element is still placed, unlike in freeText.
    a.text = psdrv_WrapAnnotText(r->contents, box.x1, box.x2, box.y1, box.y2, &a.parms, &d->page);
    // Must follow the text assignment and precede the append, which passes the resulting extent
    // on.
    EGF_CalcAnnotnMer(e, d->page.map);
    psdrv_AppendToTarget(d, e, a.mer);
}

void freeText(PsDriver* d, const PdfAnnotRecord* r) {
    EEL_POINT anchor;
    EEL_MER box;
    if (!textBox(r, &anchor, &box) || !r->contents) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return;
    EEL_TEXT& t = e->u.text;
    // Attributes are layered: the page's current text settings, then the driver's width factor (0
    // means none), then the default appearance. A usable font size in the appearance normally
    // replaces the width, and the factor with it; a size of 0 leaves the scaled width standing.
    t.parms = d->page.text;
    if (d->textWidthFactor != 0) t.parms.width.value *= double(d->textWidthFactor);
    psdrv_ParseDefaultAppearance(r->defaultAppearance, &t.parms);
    t.anchor = anchor;
    t.text = psdrv_WrapAnnotText(r->contents, box.x1, box.x2, box.y1, box.y2, &t.parms, &d->page);
    if (!t.text) {
        EEL_DestroyObject(e);
        return;
    }
    EGF_CalcTextMer(e, d->page.map);
    psdrv_AppendToTarget(d, e, t.mer);
}

// Quadrilateral q's four points in device space.
void quad(const PdfAnnotRecord* r, int32_t q, Device p[4]) {
    // Eight numbers per quadrilateral, x before y: q = 1 reads values 8 to 15. The caller must
    // keep q below valueCount / 8.
    for (int k = 0; k < 4; ++k) p[k] = toDevice(r->values[8 * q + 2 * k], r->values[8 * q + 2 * k + 1]);
}

// Returns a new element that the caller must destroy, or null when the record yields no mark.
// Nothing is placed on the page here; finishMarking does that.
EEL_OBJECT* markOf(PsDriver* d, const PdfAnnotRecord* r) {
    MPL_Map* map = d->page.map;
    const uint32_t colour = colourOf(r);
    switch (r->kind) {
    case PDF_ANNOT_LINE: {
        float v[4];
        if (psdrv_ReadFourNumbers(r->line, v) != 0) return nullptr;
        return lineOf(toDevice(std::trunc(v[0]), std::trunc(v[1])), toDevice(std::trunc(v[2]), std::trunc(v[3])), r);
    }
    case PDF_ANNOT_CIRCLE: {
        float v[4];
        if (!rectOf(r, v)) return nullptr;
        const Device a = toDevice(v[0], v[1]), b = toDevice(v[2], v[3]);
        const double ax = a.x * 4096, ay = a.y * 4096, bx = b.x * 4096, by = b.y * 4096;
        const double rx = std::fabs(bx - ax) / 2, ry = std::fabs(by - ay) / 2;
        // Taking the minimum makes the centre independent of which corners the Rect names. With an
        // identity matrix, 10 20 50 40 gives radii 81920 and 40960, the centre (122880, -122880)
        // and the corner (204800, -81920).
        const double cx = std::min(ax, bx) + rx, cy = -(std::min(ay, by) + ry);
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        if (!e) return nullptr;
        EEL_ELLIPSE& el = e->u.ellipse;
        el.centre = {clampWork(cx), clampWork(cy)};
        el.corner = {clampWork(cx + rx), clampWork(cy + ry)};
        el.startAngle = el.endAngle = 0;
        el.area.lineColour = el.area.fillColour = colour;
        el.area.width = points(r->borderWidth);
        el.area.lineStyle = lineStyleOf(r);
        // The colour is the border's: the ellipse is drawn, not filled.
        el.area.areaFlags &= ~0xFu;
        return e;
    }
    case PDF_ANNOT_SQUARE: {
        float v[4];
        if (!rectOf(r, v)) return nullptr;
        const EEL_POINT a = work(toDevice(v[0], v[1])), b = work(toDevice(v[2], v[3]));
        // Only two opposite corners go through the matrix and the other two are combined from
        // them, so the sides stay parallel to the device axes.
        const EEL_POINT pts[4] = {{a.x, a.y}, {a.x, b.y}, {b.x, b.y}, {b.x, a.y}};
        EEL_OBJECT* e = polygonOf(pts, 4);
        if (!e) return nullptr;
        EEL_POLYGON& g = e->u.polygon;
        g.area.areaFlags &= ~0xFu;
        g.area.lineColour = g.area.fillColour = colour;
        g.area.lineStyle = lineStyleOf(r);
        g.area.width = points(r->borderWidth);
        EGF_CalcPolygonMer(e, map);
        return e;
    }
    case PDF_ANNOT_HIGHLIGHT:
    case PDF_ANNOT_UNDERLINE:
    case PDF_ANNOT_STRIKEOUT: {
        // Integer division ignores an incomplete last quadrilateral: 20 values make two, and the
        // remaining four are not read.
        const int32_t quads = r->values ? r->valueCount / 8 : 0;
        if (quads < 1) return nullptr;
        EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_GROUP);
        if (!inner) return nullptr;
        for (int32_t q = 0; q < quads; ++q) {
            Device p[4];
            quad(r, q, p);
            EEL_OBJECT* e = nullptr;
            if (r->kind == PDF_ANNOT_HIGHLIGHT) {
                // The last two points are visited in reverse so that the outline runs around the
                // shape instead of crossing itself. Points (0,10) (50,10) (0,0) (50,0) are drawn
                // as (0,10) (50,10) (50,0) (0,0).
                const EEL_POINT pts[4] = {work(p[0]), work(p[1]), work(Device{p[3].x, p[2].y}), work(Device{p[2].x, p[3].y})};
                e = polygonOf(pts, 4);
                if (e) {
                    EEL_POLYGON& g = e->u.polygon;
                    // Sets the low four bits to 3, where the square and circle clear them, and
                    // clears bits 8 to 11 as well.
                    g.area.areaFlags = (g.area.areaFlags & ~0xF0Fu) | 3u;
                    g.area.lineColour = g.area.fillColour = colour;
                    g.area.lineStyle = lineStyleOf(r);
                    g.area.width = points(r->borderWidth);
                    EGF_CalcPolygonMer(e, map);
                }
            } else if (r->kind == PDF_ANNOT_UNDERLINE) {
                e = lineOf(p[2], p[3], r);
            } else {
                // The line sits 5/12 of the quadrilateral's height above its third and fourth
                // points: with y values of 112 and 100 it runs at 105. The shift is added in
                // device space, where y is not yet negated.
                const Device s{p[2].x, p[2].y + std::fabs(p[0].y - p[3].y) * 5 / 12};
                const Device t{p[3].x, p[3].y + std::fabs(p[1].y - p[2].y) * 5 / 12};
                e = lineOf(s, t, r);
            }
            // A failed element ends the loop but keeps the quadrilaterals already gathered.
            if (!e) break;
            EEL_MER m;
            EEL_GetObjectMer(e, &m, map);
            // Appending hands the element over to the group, so it is not destroyed here, in
            // contrast to EEL_PutObject. The group's extent is widened by hand for each member.
            EEL_AppendObject(inner, e);
            EEL_ExpandMer(&inner->u.group.mer, &m);
        }
        return inner;
    }
    case PDF_ANNOT_INK: {
        // Every path a polyline, gathered in a group of their own until they are put.
        EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_GROUP);
        if (!inner) return nullptr;
        for (int32_t i = 0; r->paths && i < r->pathCount; ++i) {
            const double* path = r->paths[i];
            // The first entry counts the numbers that follow, which are x, y pairs: 4, 10, 20, 30,
            // 40 makes two points. An odd last number is dropped.
            const uint32_t n = uint32_t(path[0]) / 2;
            // An empty path has to be skipped here: newPoints would return null for it, and the
            // break below would lose all later paths.
            if (n == 0) continue;
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
            if (!e) break;
            EEL_POLYLINE& l = e->u.polyline;
            l.points = newPoints(n);
            if (!l.points) {
                EEL_DestroyObject(e);
                break;
            }
            for (uint32_t k = 0; k < n; ++k) l.points[k] = work(toDevice(std::trunc(path[1 + 2 * k]), std::trunc(path[2 + 2 * k])));
            l.pointCount = n;
            l.line.colour = colour;
            l.line.lineStyle = lineStyleOf(r);
            l.line.width = points(r->borderWidth);
            e->flags &= ~(3u << 8);
            EGF_CalcPolylineMer(e, map);
            EEL_AppendObject(inner, e);
            EEL_ExpandMer(&inner->u.group.mer, &l.mer);
        }
        return inner;
    }
    case PDF_ANNOT_STAMP: {
        float v[4];
        for (int i = 0; i < 4; ++i) {
            double x = 0;
            v[i] = numberOf(r->rect[i], &x) ? float(x) : 0.0f;
        }
        const EEL_POINT a = work(toDevice(v[0], v[1])), b = work(toDevice(v[2], v[3]));
        const EEL_POINT pts[4] = {{a.x, a.y}, {a.x, b.y}, {b.x, b.y}, {b.x, a.y}};
        EEL_OBJECT* e = polygonOf(pts, 4);
        if (!e) return nullptr;
        EGF_CalcPolygonMer(e, map);
        return e;
    }
    default: return nullptr;
    }
}
}  // namespace

int psdrv_ReadFourNumbers(const PsObject* objects, float out[4]) {
    for (int i = 0; i < 4; ++i) {
        // Stops at the first entry that is no number, with the earlier ones already written, so
        // the output counts only when 0 is returned. Limiting to ±1e30 keeps the conversion to
        // float finite.
        double v = 0;
        if (!numberOf(objects[i], &v)) return 1;
        out[i] = float(std::fmax(-1e30, std::fmin(1e30, v)));
    }
    return 0;
}

void psdrv_AnnotDate(const PdfAnnotRecord* r, std::tm* t) {
    // The text must begin with eight digits; a shorter string fails at its terminator, which is no
    // digit. Anything else leaves the time as it was. std::tm counts years from 1900 and months
    // from 0, hence the subtractions.
    if (!r || !r->date || !t) return;
    const char* s = r->date;
    // Only a date of at least eight digits says a day.
    for (int i = 0; i < 8; ++i)
        if (s[i] < '0' || s[i] > '9') return;
    if (std::strlen(s) <= 7) return;
    auto num = [&](int at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
        return v;
    };
    t->tm_year = num(0, 4) - 1900;
    t->tm_mon = num(4, 2) - 1;
    t->tm_mday = num(6, 2);
}

void psdrv_ParseDefaultAppearance(const char* da, EEL_TextParms* parms) {
    if (!da || !parms) return;
    const std::string s(da);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Colour and font are read independently: in "[1 0 0] r /Helv 12 Tf" the bracket gives the
    // colour and the first slash the font name and size. Either part may be missing without
    // affecting the other.
    const size_t open = s.find('[');
    if (open != std::string::npos) {
        double v[3];
        size_t at = open + 1;
        int got = 0;
        for (; got < 3; ++got) {
            while (at < s.size() && isBlank(s[at])) ++at;
            const size_t from = at;
            while (at < s.size() && !isBlank(s[at]) && s[at] != ']') ++at;
            char* end = nullptr;
            const std::string token = s.substr(from, at - from);
            v[got] = std::strtod(token.c_str(), &end);
            // A token that is not entirely a finite number stops the count below three, and the
            // colour already in the attributes stays.
            if (token.empty() || *end || !std::isfinite(v[got])) break;
        }
        if (got == 3) {
            int16_t rgb[3];
            // Components are scaled and truncated, so 0.5 gives 127. The limits are applied before
            // the cast so that a huge number cannot overflow int16_t.
            for (int i = 0; i < 3; ++i) rgb[i] = int16_t(std::fmax(-1.0, std::fmin(256.0, std::trunc(v[i] * 255))));
            parms->colour = psdrv_ColourWord(rgb);
        }
    }
    const size_t slash = s.find('/');
    if (slash == std::string::npos) return;
    size_t at = slash + 1;
    const size_t fontFrom = at;
    while (at < s.size() && !isBlank(s[at])) ++at;
    const std::string font = s.substr(fontFrom, at - fontFrom);
    while (at < s.size() && isBlank(s[at])) ++at;
    const size_t sizeFrom = at;
    while (at < s.size() && !isBlank(s[at])) ++at;
    const std::string size = s.substr(sizeFrom, at - sizeFrom);
    if (font.empty() || size.empty()) return;
    char* end = nullptr;
    // Reads the leading whole number: "12.5" gives 12, and a token without digits leaves end at
    // its start, which is rejected below after the font has been applied.
    const long points = std::strtol(size.c_str(), &end, 10);
    // A size of 0 asks for one fitted to the box: the attributes' own height stays.
    psdrv_FontFromAbbreviation(font.c_str(), parms);
    if (end == size.c_str() || points <= 0 || points > 10000) return;
    parms->height = EEL_MEAS{6, 0, double(points)};
    double w = 0;
    // The natural width is calculated from the attributes, so font and height must be set first.
    // If it fails, the previous width stays.
    if (EGF_CalcNaturalFontWidth(parms, &w) == 0) parms->width = EEL_MEAS{6, 0, w};
    parms->textFlags = (parms->textFlags & ~(3u << 22) & ~(1u << 21)) | (1u << 21);
}

// Returns a new string with lines joined by CR LF, or null for null text or a failed allocation.
// The two y arguments are unused: text is not cut to the height of the box.
char* psdrv_WrapAnnotText(const char* text, int32_t x1, int32_t x2, int32_t, int32_t, EEL_TextParms* parms,
                          PsPageTarget* page) {
    if (!text) return nullptr;
    // Text beyond 1048576 bytes is dropped.
    const int32_t n = int32_t(std::min<size_t>(std::strlen(text), 1 << 20));
    std::vector<float> widths(size_t(n) + 1, 0.0f);
    FontSpec spec{};
    EGF_SetupSelAttr(parms, nullptr, page ? page->map : nullptr, nullptr, &spec);
    // Without a font or its widths every character counts as 0, so lines then break at carriage
    // returns alone.
    if (FontObject* font = FNT_FontCreate(&spec)) {
        float total = 0;
        if (FNT_FontGetStringWids(font, text, n, parms->charset, &total, widths.data()) != 0)
            std::fill(widths.begin(), widths.end(), 0.0f);
        FNT_FontDestroy(font);
    }
    // Work units per inch: the page map's, or the element map every page gets without one.
    double r = 400;
    if (page && page->map) MPL_GetResXFactor(1, 1, page->map, &r);
    if (!(r > 0)) r = 400;
    // Brings the box to 1440 units per inch for comparison with the character widths. At r = 400,
    // a box 1638400 work units wide gives a limit of 1440. The subtraction is done in double
    // because two int32_t extremes could overflow.
    const double limit = std::trunc(std::fabs(double(x2) - double(x1)) * (1440 / r) / 4096);
    std::string out;
    int32_t at = 0;
    while (at < n) {
        int64_t sum = 0;
        int32_t end = at, lastBlank = -1;
        bool over = false;
        while (end < n && text[end] != 13) {
            sum += int64_t(widths[size_t(end)]);
            // The first character of a line is accepted however wide it is, so each pass moves
            // forward and the outer loop ends.
            if (sum > limit && end > at) {
                over = true;
                break;
            }
            if (text[end] == ' ') lastBlank = end;
            ++end;
        }
        int32_t next;
        if (!over) {
            next = end < n ? end + 1 : end;  // past the carriage return
            if (end < n && next < n && text[next] == 10) ++next;
        } else if (lastBlank > at) {
            // The blank at the break is replaced by the line end. With a limit of 1440 and
            // characters of 150, "one two three" overflows at its tenth character and goes back to
            // the second blank, giving "one two" and "three".
            end = lastBlank;
            next = lastBlank + 1;
        } else {
            // No blank in the line: it runs to the next blank of the text, or its end.
            while (end < n && text[end] != ' ' && text[end] != 13) ++end;
            next = end < n ? end + 1 : end;
        }
        // The test on the position covers text that opens with a carriage return: the output is
        // still empty then, but the blank first line must be kept.
        if (!out.empty() || at > 0) out += "\r\n";
        out.append(text + at, size_t(end - at));
        at = next;
    }
    auto* t = static_cast<char*>(RMM_CallocName(out.size() + 1, 1, "driver", __LINE__));
    if (!t) return nullptr;
    std::memcpy(t, out.data(), out.size());
    return static_cast<char*>(RMM_ChownName(t, "driver", __LINE__));
}

int psdrv_Annotation(PsDriver* d, PdfAnnotRecord* r) {
    // A kind outside 1 to 11 returns before the clean-up, so its pop-up is left untouched. The
    // result is 0 in every case.
    if (!d || !r || r->kind < 1 || r->kind > 11) return 0;
    switch (r->kind) {
    case PDF_ANNOT_TEXT: textAnnotation(d, r); break;
    case PDF_ANNOT_FREETEXT: freeText(d, r); break;
    case PDF_ANNOT_WIDGET: break;
    default:
        if (EEL_OBJECT* mark = markOf(d, r)) {
            finishMarking(d, r, mark);
            EEL_DestroyObject(mark);
        }
        break;
    }
    // Has to come after the switch, since finishMarking reads the pop-up's rectangle. Clearing the
    // pointer keeps a second call on the same record from using or freeing it again.
    PS_Free(r->popup);
    r->popup = nullptr;
    return 0;
}
