// The Auto-trol 5000 vector file reader: blocks of typed records in the byte order of the
// platform that wrote them, read into polylines, polygons with holes and texts coloured by
// their layer number. The whole file is held in memory and every record is measured against
// it; the block chain is followed at most once per block, so a file cannot loop the read.
#include "plotread.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include "vx/fmt.h"

namespace attcread {

namespace {

using plotread::Trunc;

// Both the most points taken from one record and the size of AttcContext::line, so a whole
// polyline record fits.
constexpr int32_t kMaxRecordPoints = 41;
constexpr int32_t kMaxContours = 50;
// The room for one polygon over all its contours. The work buffer must hold at least this many
// points, and the limit also keeps every contour size within uint16_t.
constexpr int32_t kMaxPoints = 20005;
// A private answer of Text: the record cannot be used and the read ends there, but as a success.
// Records turns it into 0, so what was added before is kept.
constexpr int32_t kComplete = 111;
constexpr uint32_t kNoColour = 0xFFFFFF;

// Three percentages a row, one row for each layer number from 0 to 249. PaletteEntry turns them
// into colours and relies on the row count.
const uint8_t kPercent[250 * 3] = {
    100,40,50, 0,100,100, 100,60,0, 100,100,0, 80,0,0, 0,100,0, 100,40,50, 0,100,100, 100,60,0, 100,100,0,
    80,0,0, 0,100,0, 100,20,25, 40,40,100, 0,0,0, 0,100,100, 80,0,0, 60,0,0, 60,0,0, 40,0,0,
    40,0,0, 80,80,74, 80,80,50, 100,60,50, 100,40,25, 100,40,25, 100,20,0, 80,20,0, 80,20,0, 60,20,0,
    60,20,0, 40,20,0, 40,20,0, 80,80,74, 80,80,50, 100,60,50, 100,60,25, 100,40,25, 100,40,0, 100,40,0,
    80,40,0, 80,20,0, 60,20,0, 60,20,0, 40,20,0, 80,80,50, 100,80,50, 100,60,25, 100,60,25, 100,60,0,
    100,60,0, 100,40,0, 80,40,0, 80,40,0, 60,40,0, 60,20,0, 40,20,0, 80,80,50, 100,80,50, 100,80,25,
    100,60,25, 100,60,0, 100,60,0, 100,60,0, 80,60,0, 80,40,0, 60,40,0, 60,40,0, 40,20,0, 80,80,50,
    100,80,50, 100,80,25, 100,80,25, 100,80,0, 100,80,0, 80,60,0, 80,60,0, 60,60,0, 60,40,0, 40,40,0,
    40,40,0, 80,100,50, 100,100,50, 100,100,25, 100,100,25, 100,100,0, 100,100,0, 100,100,0, 80,80,0, 80,80,0,
    80,80,0, 60,60,0, 60,60,0, 80,100,50, 80,100,50, 80,100,25, 80,100,25, 80,100,0, 80,100,0, 80,100,0,
    60,80,0, 60,80,0, 60,60,0, 60,60,0, 40,60,0, 60,100,50, 60,100,50, 60,100,25, 60,100,25, 60,100,0,
    60,100,0, 40,100,0, 40,80,0, 40,80,0, 40,60,0, 20,60,0, 20,40,0, 60,100,74, 40,100,50, 40,100,50,
    20,100,25, 20,100,25, 0,100,0, 0,100,0, 0,80,0, 0,60,0, 0,60,0, 0,40,0, 0,40,0, 60,100,74,
    40,100,74, 40,80,50, 20,80,50, 20,80,25, 0,80,25, 0,60,25, 0,60,25, 0,60,25, 0,40,0, 0,20,0,
    0,20,0, 80,100,100, 60,80,100, 40,80,74, 40,80,74, 20,60,74, 20,60,50, 0,60,50, 0,40,50, 0,40,50,
    0,40,25, 0,20,25, 0,0,25, 60,80,100, 40,80,100, 40,60,74, 20,40,74, 20,40,74, 0,20,74, 0,20,74,
    0,20,50, 0,20,50, 0,20,50, 0,20,25, 0,0,25, 60,80,100, 40,60,100, 40,40,100, 20,40,100, 20,20,100,
    0,0,100, 0,0,100, 0,0,74, 0,0,74, 0,0,50, 0,0,50, 0,0,25, 80,80,100, 60,80,100, 60,60,100,
    40,40,100, 40,40,100, 20,20,100, 20,0,74, 20,0,74, 0,0,50, 0,0,50, 0,0,25, 0,0,25, 80,80,100,
    60,80,100, 60,60,100, 60,40,74, 40,40,74, 40,20,74, 20,0,74, 20,0,74, 20,0,50, 20,0,25, 20,0,25,
    0,0,25, 80,80,100, 60,80,100, 60,60,74, 60,60,74, 60,40,74, 40,40,74, 40,20,74, 40,0,50, 20,0,50,
    20,0,25, 20,0,25, 20,0,25, 80,80,100, 80,80,100, 60,60,74, 60,40,74, 60,40,74, 60,20,50, 60,0,50,
    40,0,50, 40,0,25, 40,0,25, 20,0,25, 20,0,25, 80,80,100, 80,80,74, 80,60,74, 80,40,74, 60,40,50,
    60,20,50, 60,0,25, 60,0,25, 40,0,25, 40,0,25, 40,0,25, 20,0,25, 80,80,74, 80,80,74, 80,60,74,
    80,40,50, 80,40,50, 80,40,50, 80,20,25, 0,0,0, 100,100,100, 89,89,89, 55,55,55, 0,0,0, 100,100,100,
};

struct Unit {
    const char* name;
    double mm;
};
const Unit kUnits[] = {{"mm", 1.0},       {"cm", 10.0},        {"m", 1000.0},    {"km", 1000000.0},
                       {"um", 0.001},     {"foot", 304.8},     {"yard", 914.4},  {"mile", 1609344.0},
                       {"mil", 0.0254},   {"uinch", 0.0000254}};

// The drawing attributes the records change.
struct AttcAttributes {
    double lineWidth;   // -1.0 for none
    double textSlant;
    double textA;
    double spacing;
    char font[9];
    int32_t layer;      // -1 to 250
    int32_t lineKind;   // 1, 2 or 3
};

// Everything one read shares. iEFL_ReadAutotrolFile owns it together with the point buffer, while
// data points into a vector that lives inside Read.
struct AttcContext {
    const uint8_t* data;
    size_t size;
    bool big;
    // Bytes in front of the file proper, 16 or 0. All offsets into the header and the blocks are
    // counted from behind them.
    size_t prefix;
    bool shortLayout;
    // Six values as they stand in the file. The window uses 0 and 1 as the lower x and y and 3 and
    // 4 as the upper ones.
    double ext[6];
    int32_t stage;
    // Points in the contour being read and in those already ended. Their sum is the next free
    // index in points.
    int32_t contourPoints, finishedPoints;
    bool inPolygon;
    bool used[256];
    uint32_t palette[256];
    // The element being built: its points (the work buffer) and the polygon's contours.
    EEL_POINT* points;
    // A polyline's points, apart from those of a polygon that may be open around it.
    EEL_POINT line[kMaxRecordPoints];
    uint16_t sizes[kMaxContours];
    int32_t contours;
    // Set when points had to be dropped or a contour could not be started. It is held until the
    // element is added, so that one element logs it once.
    bool overrun;
    EEL_OBJECT* polygon;
    EFL_ImportInfo* map;
    MPL_Map* elemMap;
    EEL_OBJECT* root;
    AttcAttributes a;
    // One flag for each 6144-byte block; it is what brings a chain that runs in a circle to an
    // end.
    std::vector<bool> visited;
    plotread::Progress progress;
};

// Scales percentages to 0 to 255 in whole numbers, so 40 becomes 102, and packs the first value
// into the highest of the three bytes.
uint32_t PaletteEntry(int n) {
    if (n < 0 || n >= 250) return kNoColour;   // no table entry: engine black
    const uint8_t* p = kPercent + 3 * n;
    return uint32_t(p[0] * 255 / 100) << 16 | uint32_t(p[1] * 255 / 100) << 8 | uint32_t(p[2] * 255 / 100);
}

// Codes up to 2 are negated and higher ones lowered by 5: 0 and 5 both give layer 0, 1 and 4 give
// -1, 255 gives 250. Results outside -1 to 250, such as 251 from code 256, become layer 1. The
// 64-bit step keeps the negation of the smallest int32_t from overflowing.
int32_t LayerNumber(int32_t code) {
    const int64_t n = code <= 2 ? -int64_t(code) : int64_t(code) - 5;
    return n < -1 || n > 250 ? 1 : int32_t(n);
}

uint32_t Colour(const AttcContext& c, int32_t layer) { return layer < 0 ? kNoColour : c.palette[layer & 0xFF]; }

// A cursor over the file in its byte order; a take past the end fails and sticks.
struct Cursor {
    const AttcContext* c;
    size_t pos;
    size_t end;   // a record's data end, else the file's
    // Once false it stays false and every later number reads as 0, so callers can take a run of
    // fields and test once at the end.
    bool ok = true;

    // pos is compared first so that the unsigned subtraction cannot wrap, and n is compared with
    // what is left instead of being added to pos, which could overflow.
    bool has(size_t n) const { return ok && pos <= end && n <= end - pos; }
    bool raw(void* out, size_t n) {
        if (!has(n)) return ok = false;
        memcpy(out, c->data + pos, n);
        pos += n;
        return true;
    }
    uint64_t word(int n) {
        uint8_t b[8] = {};
        if (!raw(b, size_t(n))) return 0;
        uint64_t v = 0;
        // Puts the value together by shifting, so the byte order of the machine running this plays
        // no part. The bytes 0 0 1 2 give 258 when big is set and 0x02010000 when it is not.
        for (int i = 0; i < n; ++i) v |= uint64_t(b[c->big ? n - 1 - i : i]) << (8 * i);
        return v;
    }
    int32_t i32() { return int32_t(uint32_t(word(4))); }
    float f32() {
        const uint32_t v = uint32_t(word(4));
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
    double f64() {
        const uint64_t v = word(8);
        double d;
        memcpy(&d, &v, 8);
        return d;
    }
    double real(bool single) { return single ? double(f32()) : f64(); }
    bool skip(size_t n) {
        if (!has(n)) return ok = false;
        pos += n;
        return true;
    }
};

// Block 2 is the first with a position inside the file, 6144 * 2 - 11264 = 1024 bytes after the
// prefix; block 3 follows at 7168. Lower numbers would come out negative, which is why EnterBlock
// refuses them.
int64_t BlockStart(const AttcContext& c, int64_t b) { return int64_t(c.prefix) + 6144 * b - 11264; }

// Enters block b, passing over flagged blocks: the position of its first record, or -1 when
// the chain leaves the file, turns negative or comes back to a block already entered.
int64_t EnterBlock(AttcContext& c, int32_t b, int32_t* next) {
    for (;;) {
        if (b < 2) return -1;
        const int64_t start = BlockStart(c, b);
        if (start < 0 || uint64_t(start) >= c.size) return -1;
        // Block 2 gives 1024 / 6144 = 0, block 3 gives 1 and so on, one index for each block.
        const size_t index = size_t((uint64_t(start) - c.prefix) / 6144);
        if (index >= c.visited.size() || c.visited[index]) return -1;
        // Marked before the flag is looked at, so a circle made up of flagged blocks alone ends
        // too.
        c.visited[index] = true;
        Cursor k{&c, size_t(start), c.size};
        *next = k.i32();
        k.skip(4);
        const int32_t flag = k.i32();
        if (!k.ok) return -1;
        // Records begin behind the block's header, whose length depends on the layout. For a
        // flagged block the loop goes on with the number just stored in next.
        if (flag == 0) return start + (c.shortLayout ? 496 : 1040);
        b = *next;
    }
}

// The window is the file's extent widened by one unit on each side. A NaN fails both comparisons,
// so such a point is dropped before Convert sees it.
double InWindowX(const AttcContext& c, double x) { return x >= c.ext[0] - 1 && x <= c.ext[3] + 1; }
double InWindowY(const AttcContext& c, double y) { return y >= c.ext[1] - 1 && y <= c.ext[4] + 1; }

// Applies scale and offset and turns the result into 4096ths: x 3 with scale 2 and offset 1 gives
// 7 * 4096 = 28672. y changes sign, and with FMT_DC the offset is a height from which the scaled y
// is taken.
EEL_POINT Convert(const AttcContext& c, double x, double y) {
    const EFL_ImportInfo& m = *c.map;
    const int32_t X = Trunc((x * m.xScale + m.xOffset) * 4096);
    const int32_t Y = m.format == FMT_DC ? Trunc((m.yOffset - y * m.yScale) * 4096)
                                             : Trunc((y * m.yScale + m.yOffset) * -4096);
    return EEL_POINT{X, Y};
}

// Reads `count` points of a record; those inside the window are converted into the work
// buffer from `at` on (never beyond its end: the rest is dropped and logged once).
int32_t ReadPoints(AttcContext& c, Cursor& k, bool single, int32_t count, int32_t at, EEL_POINT* to, int32_t room) {
    // Points past the limit are not read at all. Records moves on by the record's own length, so
    // the next record is still found.
    if (count > kMaxRecordPoints) {
        c.overrun = true;
        count = kMaxRecordPoints;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count && k.ok; ++i) {
        // Two separate initialisers, so x is surely read before y. As arguments of one call their
        // order would be open.
        const double x = k.real(single), y = k.real(single);
        k.skip(single ? 4 : 8);
        if (!k.ok) break;
        if (!InWindowX(c, x) || !InWindowY(c, y)) continue;
        if (at + kept >= room) {
            c.overrun = true;
            // Goes on reading instead of leaving the loop, so every point of the record is still
            // checked against the end of the data.
            continue;
        }
        to[at + kept++] = Convert(c, x, y);
    }
    return kept;
}

// The copy goes into the root group with the layer number as its attribute; a refusal ends
// the read with -1.
int32_t Add(AttcContext& c, EEL_OBJECT* e) {
    // Reports what was dropped while this element was gathered, then clears the mark so that the
    // next one starts afresh.
    if (c.overrun) iEFL_LogError(EFL_LOG_NOT_SUPPORTED, nullptr);
    c.overrun = false;
    EEL_OBJECT* copy = EEL_PutObject(c.root, e, c.elemMap);
    if (!copy) {
        iEFL_LogError(EFL_LOG_REFUSED, nullptr);
        return -1;
    }
    const int32_t n = c.a.layer;
    // Layer -1 is stored as 0xFFFF and is not marked as used, so it does not show in the table
    // handed to ReplaceAttributeTable.
    copy->attribute = n < 0 ? 0xFFFF : uint16_t(n);
    if (n >= 0) c.used[n & 0xFF] = true;
    return 0;
}

// A width of -1.0 leaves the object's own width, and just kind 2 changes the style. Lines and
// polygon outlines both get their attributes here.
void LineAttributes(const AttcContext& c, EEL_MEAS* width, uint32_t* style) {
    if (c.a.lineWidth != -1.0) {
        width->unit = 0;
        width->value = Trunc(c.a.lineWidth * c.map->xScale);
    }
    if (c.a.lineKind == 2) *style = 1;
}

int32_t Polyline(AttcContext& c, Cursor& k, bool single, int32_t n) {
    // n counts words of four bytes. A point has three numbers, so it takes 3 words in single
    // precision and 6 in double.
    const int32_t count = single ? n / 3 : n / 6;
    if (count == 1) return 0;
    const int32_t kept = ReadPoints(c, k, single, count, 0, c.line, kMaxRecordPoints);
    if (kept < 2) {
        // The element is given up, so its dropped points must not be logged against the next one.
        c.overrun = false;
        return 0;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return -1;
    EEL_POLYLINE& p = e->u.polyline;
    LineAttributes(c, &p.line.width, &p.line.lineStyle);
    p.line.colour = Colour(c, c.a.layer);
    p.points = c.line;
    p.pointCount = uint32_t(kept);
    EEL_SetObjectFlags(e, 0x4001);
    EGF_CalcPolylineMer(e, c.elemMap);
    const int32_t r = Add(c, e);
    // The points lie in the context, so the object lets go of them before it is destroyed.
    p.points = nullptr;
    p.pointCount = 0;
    EEL_DestroyObject(e);
    return r;
}

// Drops the open polygon, if there is one, without adding it. The points and sizes belong to the
// context and are detached first. Calling it with nothing open does no harm, which the clean-up
// after a failed read relies on.
void ClosePolygon(AttcContext& c) {
    if (c.polygon) {
        c.polygon->u.polygon.points = nullptr;
        c.polygon->u.polygon.partSizes = nullptr;
        c.polygon->u.polygon.pointCount = c.polygon->u.polygon.partCount = 0;
        EEL_DestroyObject(c.polygon);
    }
    c.polygon = nullptr;
    c.inPolygon = false;
}

bool OpenPolygon(AttcContext& c) {
    ClosePolygon(c);
    c.polygon = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!c.polygon) return false;
    EEL_POLYGON& p = c.polygon->u.polygon;
    LineAttributes(c, &p.area.width, &p.area.lineStyle);
    p.area.lineColour = p.area.fillColour = Colour(c, c.a.layer);
    p.area.areaFlags = (p.area.areaFlags & ~0xFu) | 1u;
    // Counts the contour being filled as well, so its size goes to index contours - 1 once it
    // ends.
    c.contours = 1;
    c.contourPoints = c.finishedPoints = 0;
    c.inPolygon = true;
    c.overrun = false;
    return true;
}

// Builds one polygon over several records: stage 0 opens it, 2 adds points, 1 ends a contour and
// starts the next, 3 finishes and adds it. Contours of 4 and 3 points give the sizes 4 and 3 and a
// total of 7.
int32_t PolygonPart(AttcContext& c, Cursor& k, bool single, int32_t n) {
    switch (c.stage) {
    case 0:
        if (!OpenPolygon(c)) return -1;
        return 0;
    case 2: {
        // Points without an opening record start a polygon by themselves.
        if (!c.inPolygon && !OpenPolygon(c)) return -1;
        // Records has already taken the leading code word, hence n - 1: ten points in single
        // precision make a record of 31 words.
        const int32_t count = single ? (n - 1) / 3 : (n - 1) / 6;
        c.contourPoints += ReadPoints(c, k, single, count, c.finishedPoints + c.contourPoints, c.points, kMaxPoints);
        return 0;
    }
    case 1:
        if (!c.inPolygon) return 0;
        // The fill takes the layer in force when a contour ends, while the outline keeps the
        // colour from the opening.
        c.polygon->u.polygon.area.fillColour = Colour(c, c.a.layer);
        if (c.contours >= kMaxContours) {
            // No room for another contour: its points join the last one.
            c.overrun = true;
            return 0;
        }
        c.sizes[c.contours - 1] = uint16_t(c.contourPoints);
        ++c.contours;
        c.finishedPoints += c.contourPoints;
        c.contourPoints = 0;
        return 0;
    default: {
        if (!c.inPolygon) return 0;
        const int32_t total = c.finishedPoints + c.contourPoints;
        EEL_POLYGON& p = c.polygon->u.polygon;
        if (c.contours > 1) {
            p.area.lineStyle = 0;
            c.sizes[c.contours - 1] = uint16_t(c.contourPoints);
            p.partCount = uint32_t(c.contours);
            p.partSizes = c.sizes;
        } else {
            // With one contour no sizes are given and the points stand as a single outline.
            p.partCount = 0;
        }
        int32_t r = 0;
        // Fewer than two points are no shape. The polygon is then closed without being added, and
        // the read goes on.
        if (total > 1) {
            p.points = c.points;
            p.pointCount = uint32_t(total);
            EEL_SetObjectFlags(c.polygon, 0x4001);
            EGF_CalcPolygonMer(c.polygon, c.elemMap);
            r = Add(c, c.polygon);
        }
        ClosePolygon(c);
        return r;
    }
    }
}

// Scales a text's width and height for the mapping at a whole-degree angle.
void ScaleByAngle(const AttcContext& c, double angle, double* w, double* h) {
    const double fx = c.map->xScale, fy = c.map->yScale;
    // The angle is cut to whole degrees and brought within one turn before the conversion, so a
    // huge value cannot overflow and an infinite one counts as 0.
    const int64_t a = int64_t(std::isfinite(angle) ? std::fmod(std::trunc(angle), 360.0) : 0.0);
    if (a % 180 == 0) {
        *w *= fx, *h *= fy;
    } else if (a % 90 == 0) {
        *w *= fy, *h *= fx;
    } else {
        // Between the axes each length is split into its parts along x and y, each part is scaled
        // by its own factor and the two are joined again. At 45 degrees, with factors 2 and 1, a
        // width of 10 becomes the root of 200 + 50, about 15.8.
        const double r = double(a) * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
        *w = std::sqrt(std::pow(cs * *w * fx, 2) + std::pow(sn * *w * fy, 2));
        *h = std::sqrt(std::pow(sn * *h * fx, 2) + std::pow(cs * *h * fy, 2));
    }
}

// Takes the size and angle of a text from its matrix and from two points, the origin and an
// opposite corner. The numbers must be read in exactly this order, the third coordinate of each
// point being skipped.
int32_t Text(AttcContext& c, Cursor& k, bool single) {
    double m[12];
    for (double& v : m) v = k.real(single);
    const double ox = k.real(single), oy = k.real(single);
    k.skip(single ? 4 : 8);
    const double cx = k.real(single), cy = k.real(single);
    k.skip(single ? 4 : 8);
    k.skip(4);
    const int32_t count = k.i32();
    if (!k.ok) return kComplete;
    // Both buffers hold 400 bytes, so with at most 256 characters they stay terminated by the
    // zeros they started with.
    if (count < 0 || count > 256) return kComplete;
    char raw[400] = {};
    if (!k.raw(raw, size_t(count))) return kComplete;
    char clean[400] = {};
    int32_t j = 0;
    for (int32_t i = 0; i < count && raw[i]; ++i) {
        const char ch = raw[i];
        if (ch == '<') {
            // Skips the letter after '<' as well if it is F or U. Together with the line for '>'
            // and '@' this turns "<Uab>@c" into "abc".
            if (i + 1 < count && (raw[i + 1] == 'F' || raw[i + 1] == 'U')) ++i;
            continue;
        }
        if (ch == '>' || ch == '@') continue;
        clean[j++] = ch;
    }
    for (double& v : m)
        if (std::fabs(v) <= 0.000001) v = 0.0;
    MPL_Matrix mx{};
    mx.m00 = m[0], mx.m01 = m[1], mx.m10 = m[3], mx.m11 = m[4], mx.p2 = 1.0;
    double sx = 0, sy = 0, shear = 0, rot = 0;
    MPL_Srv_DecomposeMatrix(&mx, &sx, &sy, &shear, &rot);
    constexpr double D = 57.29577951654374;
    // The text's angle in degrees. It is used for the scaling, and in tenths of a degree for the
    // object.
    const double rho = std::fabs(shear * D) - std::fabs(rot * D);
    double sigma = std::fabs(shear * D);
    if (sigma > 0) sigma -= 360;
    const double dx = cx - ox, dy = cy - oy;
    double phi;
    if (dx == 0) {
        // Also avoids a division by zero. It serves for a corner below as well as above, since
        // half a turn more does not change the magnitudes taken below.
        phi = 90;
    } else {
        const double b = std::atan(std::fabs(dy) / std::fabs(dx)) * D;
        if (dx > 0 && dy >= 0) phi = b;
        else if (dx > 0) phi = 360 - b;
        else if (dy > 0) phi = 180 - b;
        else phi = 180 + b;
    }
    // Splits the diagonal between the two points along the text and across it. With no rotation
    // and a corner 30 across and 40 up, the length is 50, the height 40 and the width 30.
    const double theta = std::fabs(rho - phi) / D, len = std::sqrt(dx * dx + dy * dy);
    double h = std::fabs(len * std::sin(theta)), w = std::fabs(len * std::cos(theta));
    ScaleByAngle(c, rho, &w, &h);
    // Nothing to see: no characters, a single blank, or a height that is zero or not finite. The
    // record is passed over and the read goes on.
    if (clean[0] == 0 || (clean[0] == ' ' && clean[1] == 0) || h == 0.0 || !std::isfinite(h)) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return -1;
    EEL_TEXT& t = e->u.text;
    t.parms.colour = Colour(c, c.a.layer);
    char font[16] = {};
    snprintf(font, sizeof font, "%s", c.a.font);
    // The name is padded with blanks to a fixed length, and these have to go before it is compared
    // or stored.
    for (size_t n = strlen(font); n > 0 && font[n - 1] == ' '; --n) font[n - 1] = 0;
    if (strcmp(font, "helv") == 0) strcpy(font, "helv_");
    snprintf(t.parms.fontName, sizeof t.parms.fontName, "%s", font);
    t.parms.textFlags = (t.parms.textFlags & ~0x7Fu) | 0x18u;
    if (c.a.textSlant > 0.0) t.parms.faceFlags |= 0x80u;
    t.parms.height.value = double(std::abs(int64_t(Trunc(h))));
    t.parms.width.value = 0.0;
    t.parms.angle = Trunc(rho * 10);
    // The shear angle in whole degrees, made negative by taking off a full turn when it is not 0.
    t.parms.slant = Trunc(sigma);
    // The line gap: the spacing factor's part of a line beyond the text height.
    t.parms.extra1.value = c.a.spacing == 0.0 ? 0.0 : h * c.a.spacing - h;
    t.anchor = Convert(c, ox, oy);
    t.text = clean;
    EEL_SetObjectFlags(e, 0x4001);
    EGF_CalcTextMer(e, c.elemMap);
    const int32_t r = Add(c, e);
    t.text = nullptr;
    EEL_DestroyObject(e);
    return r;
}

void LineFont(AttcContext& c, Cursor& k, bool single, int32_t n) {
    const double width = k.real(single);
    k.skip(single ? 8 : 16);
    k.skip(8);
    // A record too short for the flags counts as having none, which puts the line kind back to 1.
    const int32_t flags = n > (single ? 7 : 8) ? k.i32() : 0;
    // Nothing is changed before all these fields have been read, so a damaged record leaves the
    // attributes as they were.
    if (!k.ok) return;
    c.a.lineWidth = width;
    if (flags & 0x80) k.skip(8);
    if (flags & 0x100) k.skip(4);
    if (flags & 0x400) {
        const int32_t dashes = k.i32();
        if (dashes > 0) k.skip(size_t(dashes) * 4);
    }
    // 0x400 is tested first and decides when both bits are set.
    c.a.lineKind = (flags & 0x400) ? 2 : (flags & 0x1000) ? 3 : 1;
}

void TextParameters(AttcContext& c, Cursor& k, bool single) {
    const double a = k.real(single), b = k.real(single);
    k.skip(single ? 4 : 8);
    const double slant = k.real(single);
    k.skip(single ? 4 : 8);
    k.skip(4);
    char name[9] = {};
    k.raw(name, 8);
    // As in LineFont, values are taken over together or not at all.
    if (!k.ok) return;
    c.a.textA = a, c.a.spacing = b, c.a.textSlant = slant;
    if (char* space = strchr(name, ' ')) *space = 0;
    memcpy(c.a.font, name, sizeof name);
}

// Compares only the beginning of the name and ignores case, so "SUN4" counts as SUN. For an
// unknown platform big is left untouched and Read stops, since no number could be read without the
// byte order.
bool PlatformBigEndian(const char* name, bool* big) {
    struct P {
        const char* name;
        size_t n;
        bool big;
    };
    static const P kPlatforms[] = {{"SUN", 3, true}, {"VAX", 3, false}, {"APOLLO", 6, true},
                                   {"HPPA", 4, true}, {"IBM-PC", 6, false}};
    for (const P& p : kPlatforms)
        if (strncasecmp(name, p.name, p.n) == 0) {
            *big = p.big;
            return true;
        }
    return false;
}

// The answer is inches per unit: "cm" gives 10 * 0.03937, about 0.394. A name not in the table
// counts as millimetres. The four bytes come without a terminator, hence the larger local buffer.
double UnitInches(const char* raw) {
    char name[5] = {};
    memcpy(name, raw, 4);
    if (char* space = strchr(name, ' ')) *space = 0;
    for (const Unit& u : kUnits)
        if (strcasecmp(name, u.name) == 0) return u.mm * 0.03937007874015748;
    return 0.03937007874015748;
}

EEL_EDTDESC* EditData(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

void SetPalette(OBJ_Object* layer, AttcContext& c) {
    auto* pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // A palette of fewer than 8 bits cannot hold 256 colours. It is taken off the view, and the
    // view is asked again before a new one is allocated.
    if (pal && pal->bits < 8) {
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
        pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    }
    if (!pal) {
        pal = SEL_CLOR_Alloc(256);
        if (pal) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(pal));
    }
    for (int i = 0; i < 256; ++i) {
        // The context's own table is filled even when the view has no palette, because Colour
        // reads from it. Numbers from 250 on get kNoColour.
        c.palette[i] = PaletteEntry(i);
        if (pal) SEL_CLOR_AddColour(pal, SEL_CLOR_EGFtoSEL(c.palette[i]));
    }
}

// The records from the first block's; the answer is 0 or the failing step's result.
int32_t Records(AttcContext& c, int64_t at, int32_t next) {
    Cursor k{&c, size_t(at), c.size};
    for (;;) {
        // A copy, so that k stays on the start of the record while the header is read.
        Cursor head = k;
        const int32_t type = head.i32(), n = head.i32();
        head.skip(8);
        if (!head.ok || type < 0 || type > 110 || n < 0) return 0;
        if (c.size) c.progress.To(int64_t(k.pos) * 100 / int64_t(c.size));
        const size_t dataStart = head.pos;
        if (!head.has(size_t(n) * 4)) return 0;
        const size_t after = dataStart + size_t(n) * 4;
        // The record's data only: a field past its end fails.
        Cursor d{&c, dataStart, after};
        // Types come in pairs with the same content, the odd one in single and the even one in
        // double precision: 101 and 102 are both polylines.
        const bool single = type % 2 == 1;
        int32_t r = 0;
        if (type == 0 || type == 3 || type == 4) {
            // Type 0 ends the read when no block follows. Types 3 and 4 are stepped over when next
            // is negative; otherwise all three go on in the next block.
            if (type == 0 && next <= 0) return 0;
            if (next < 0) {
                k.pos = after;
                continue;
            }
            int32_t following = 0;
            const int64_t first = EnterBlock(c, next, &following);
            if (first < 0) return 0;
            next = following;
            k.pos = size_t(first);
            continue;
        }
        switch (type) {
        case 51:
        case 52: TextParameters(c, d, single); break;
        case 53:
        case 54: LineFont(c, d, single, n); break;
        case 57:
        case 58: {
            const int32_t code = d.i32();
            if (d.ok) c.a.layer = LayerNumber(code);
            break;
        }
        case 101:
        case 102: c.stage = 0, r = Polyline(c, d, single, n); break;
        case 103:
        case 104: c.stage = 1; break;
        case 105:
        case 106: r = Text(c, d, single); break;
        case 109:
        case 110: {
            const int32_t sub = d.i32();
            if (!d.ok || sub < 1 || sub > 4) return 0;
            // The codes 1 to 4 in the file become the stages 0, 1, 2 and 3 that PolygonPart
            // expects.
            c.stage = sub == 1 ? 0 : sub == 2 ? 1 : sub == 3 ? 2 : 3;
            r = PolygonPart(c, d, single, n);
            break;
        }
        default: break;
        }
        if (r == kComplete) return 0;
        if (r != 0) return r;
        // Moves on by the length in the header, however much of the data the handler took.
        k.pos = after;
    }
}

int32_t Read(OBJ_Object* layer, void** slot, OBJ_Object* handle, AttcContext& c) {
    EEL_EDTDESC* edit = EditData(layer);
    if (!edit || !edit->root) return 0;
    c.root = edit->root;
    c.elemMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    std::vector<uint8_t> file;
    if (!plotread::ReadRest(handle, &file)) return 0;
    c.data = file.data();
    c.size = file.size();
    // The four marker bytes show that 16 bytes stand in front of the file proper.
    c.prefix = c.size >= 4 && memcmp(c.data, "\x12\x34\x56\x78", 4) == 0 ? 16 : 0;
    c.visited.assign(c.size / 6144 + 2, false);
    SetPalette(layer, c);
    c.progress.Start(layer);

    // Header.
    char platform[7] = {};
    Cursor h{&c, c.prefix + 36, c.size};
    h.raw(platform, 6);
    // The platform name has to come before any number, because it sets the byte order for all that
    // follows.
    if (!h.ok || !PlatformBigEndian(platform, &c.big)) return 0;
    h.pos = c.prefix + 76;
    c.shortLayout = h.i32() == 120;
    h.pos = c.prefix + 112;
    const int32_t firstBlock = h.i32();
    h.pos = c.prefix + 184;
    for (double& v : c.ext) v = h.f64();
    char unit[4] = {};
    h.raw(unit, 4);
    if (!h.ok || firstBlock < 0) return 0;
    int32_t next = 0;
    const int64_t records = EnterBlock(c, firstBlock, &next);
    if (records < 0) return 0;
    // EnterBlock may have passed over flagged blocks, so the block is found by going back from its
    // first record and not from firstBlock.
    const int64_t blockStart = records - (c.shortLayout ? 496 : 1040);
    Cursor b{&c, size_t(blockStart) + 16, c.size};
    const int32_t code = b.i32();
    b.pos = size_t(blockStart) + 48;
    const double slant = b.f64();
    b.pos = size_t(blockStart) + 68;
    char font[9] = {};
    b.raw(font, 8);
    const double width = b.f64();
    // In both layouts this field lies 108 bytes before the first record: 496 - 388 and 1040 - 932.
    b.pos = size_t(blockStart) + (c.shortLayout ? 388 : 932);
    const int32_t styleFlags = b.i32();
    if (!b.ok) return 0;

    // Mapping.
    auto* given = slot ? static_cast<EFL_ImportInfo*>(*slot) : nullptr;
    EFL_ImportInfo* made = nullptr;
    if (given) {
        if (given->format == FMT_DC) {
            OBJ_Object* raster = COM_GetLoadedRaster(layer);
            auto* rmap = raster ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP)) : nullptr;
            // The drawing takes over the resolution of the loaded raster, so that both lie on the
            // same scale.
            if (rmap && c.elemMap) MPL_SetElemMap(MPL_GetXres(rmap), MPL_GetYres(rmap), 0, 0, c.elemMap);
        }
        c.map = given;
    } else {
        made = static_cast<EFL_ImportInfo*>(iEFL_CreateInfo(layer, plotread::kAutotrolFormat));
        if (!made) return -1;
        c.map = made;
        // The extent is stored before iEFL_SetMapFactor is called, so that the mapping can be
        // worked out with it in place.
        made->xMin = c.ext[0], made->yMin = c.ext[1], made->xMax = c.ext[3], made->yMax = c.ext[4];
        iEFL_SetMapFactor(layer, made, plotread::kAutotrolFormat);
        const auto* fs = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        // Missing settings count like automatic scaling switched off: the drawing keeps its real
        // size, and the scales are multiplied by the inches in one unit.
        if (!fs || fs->autoTrolInputAutoScale == 0) {
            const double u = UnitInches(unit);
            made->xScale *= u;
            made->yScale *= u;
            made->yOffset = Trunc(double(made->yOffset) * u);
        }
        if (c.elemMap) MPL_SetElemMap(1200, 1200, 0, 0, c.elemMap);
    }

    // The starting attributes come from the entered block. Text spacing is not among them and
    // stays 0.0, which Text takes as no extra line gap until a record sets it.
    c.a.layer = LayerNumber(code);
    c.a.textSlant = slant;
    memcpy(c.a.font, font, 8);
    c.a.lineWidth = width;
    c.a.lineKind = (styleFlags & 0x1000) ? 3 : (styleFlags & 0x400) ? 2 : 1;

    const int32_t result = Records(c, records, next);
    // A polygon still open at the end of the records is dropped, not added.
    ClosePolygon(c);
    if (result == 0) {
        // The attribute table is replaced only after a complete read, with the layers that Add
        // marked as used.
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = c.palette[i];
        plotread::ReplaceAttributeTable(layer, c.used, " %d", colours, colours);
    }
    // The record goes back through an empty slot; without one the reader frees what it made.
    if (made) {
        if (slot && !*slot) *slot = made;
        else RMM_Free(made);
    }
    if (result == 0) plotread::FinishLayer(layer, plotread::kAutotrolFormat, plotread::kAutotrolSavedAs);
    return result;
}

} // namespace

} // namespace attcread

EFL_EXPORT int32_t iEFL_ReadAutotrolFile(OBJ_Object* layer, void** info, OBJ_Object* handle) {
    using namespace attcread;
    auto* c = new (std::nothrow) AttcContext{};
    if (!c) return 0;
    // Held outside the context and owned by this function, while polygons merely borrow it.
    c->points = static_cast<EEL_POINT*>(RMM_Calloc(1, plotread::kWorkBufferSize));
    if (!c->points) {
        delete c;
        return EFL_READ_NO_MEMORY;
    }
    iEFL_InitializeErrorLog();
    int32_t result;
    try {
        // Exceptions, such as a vector running out of memory, are caught here so that none leaves
        // the exported function; they become -1.
        result = Read(layer, info, handle, *c);
    } catch (...) {
        plotread::ReportFault();
        result = -1;
    }
    // After an exception a polygon may still be open with its arrays in the context, so it has to
    // be closed before the buffer and the context are freed.
    ClosePolygon(*c);
    c->progress.End();
    char base[FLR_NAME_SIZE + 2];
    plotread::SourceBaseName(layer, base, sizeof base);
    iEFL_TerminateErrorLog(base);
    RMM_Free(c->points);
    delete c;
    return result;
}
