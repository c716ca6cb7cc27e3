// The DGN V7 writer: the edit elements of a layer as a 2D design file, after three fixed
// control elements.
#include "dgnwrite.h"

#include "dgn_common.h"
#include "dgnparse.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/efl_import.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns a layer's edit elements into one in-memory byte stream and hands it to the output file in
// blocks. dgn_WriteLayer drives it: it sets up a Writer with the page-to-design mapping and the
// palette, walks the element tree once to size the progress bar, puts the fixed elements, then
// walks again with writeOne, which picks a writer by class. The writers build their bytes through
// element(), which fills the common header, and append them with Writer::Put. Writer also holds
// the sticky short-write flag that the driver folds into the status, and that status decides
// whether the file is kept or abandoned.
constexpr int32_t kNotExpressible = 0x2000;
constexpr int32_t kShort = EFL_WRITE_SHORT;
constexpr MSGID kMsgProgress = 306, kMsgEntity = 33973, kMsgEntities = 33975;
constexpr uint32_t kFilterOwnLive = 31293;
constexpr size_t kChunk = 101;  // vertices of one line string
constexpr size_t kGroupDepth = 64;

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the byte order of the machine.
void put16(uint8_t* p, uint16_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}
// The words are swapped but the bytes inside each are not: 0x01020304 is stored as 02 01 04 03.
// Coordinates, angles and multipliers go through here, so a plain memcpy of an int32_t would
// garble them.
void put32(uint8_t* p, int32_t v) {  // high word first
    put16(p, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    put16(p + 2, static_cast<uint16_t>(v));
}

// Truncates toward zero, so -2.7 gives -2. NaN gives 0 and values beyond 32 bits stop at the
// limits, which keeps the cast itself in range.
int32_t saturateDown(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);  // truncated
}

// Page to design coordinates. X and Y give the integers stored in vertices and ranges, DX and DY
// the unrounded values for centres stored as doubles. The default yScale of -1 turns the page's y
// over. xScale must not be 0, as X and DX divide by it; mappingOf replaces zero scales before they
// get here.
struct Mapping {
    double xScale = 1, xOffset = 0, yScale = -1, yOffset = 0;
    bool geo = false;
    double s = 1, x0 = 0, y0 = 0;
    int32_t X(double x) const { return geo ? saturateDown(x * s + x0) : saturateDown(trunc(x - xOffset) / xScale); }
    int32_t Y(double y) const { return geo ? saturateDown(y0 - y * s) : saturateDown(trunc(y - yOffset) / yScale); }
    double DX(double x) const { return geo ? x * s + x0 : (x - xOffset) / xScale; }
    double DY(double y) const { return geo ? y0 - y * s : (y - yOffset) / yScale; }
    // Design units per page unit along x, and along minus y.
    double XUnit() const { return geo ? 1.0 / s : xScale; }
    // Lengths need a positive divisor, so the usual negative yScale is negated here: yScale -10
    // gives 10.
    double YUnit() const { return geo ? 1.0 / s : (yScale == 0 ? 1.0 : -yScale); }
};

struct Writer {
    OBJ_Object* file = nullptr;
    MPL_Map* map = nullptr;
    Mapping m;
    uint32_t palette[255] = {};
    Bytes out;
    // Sticky: once set, Flush drops what is buffered without writing, so the element writers need
    // no error checks of their own and the caller looks at the flag afterwards.
    bool shortWrite = false;
    // `total` is a divisor in Progress and must stay at least 1.
    int64_t total = 1, written = 0;
    int32_t percent = 0;
    SEL_UPDATE_Level* level = nullptr;

    void Flush() {
        if (out.empty() || shortWrite) {
            out.clear();
            return;
        }
        const int32_t n = static_cast<int32_t>(out.size());
        if (FLR_Write(file, out.data(), n) != n) shortWrite = true;
        out.clear();
    }
    // Elements are appended whole and the buffer is written once it reaches 64 KB, so a failed
    // write may show only some elements later. The last bytes need an explicit Flush.
    void Put(const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        if (out.size() >= 65536) Flush();
    }
    // Sends one hit for each percent gained, so a step may send several or none. The percentage is
    // capped at 100 because elements that countOf counts as 0 still advance `written`. `percent`
    // moves on without a level too.
    void Progress() {
        ++written;
        const int32_t p = static_cast<int32_t>(std::min<int64_t>(100, written * 100 / total));
        for (; percent < p; ++percent)
            if (level) SEL_UPDATE_Hit(level);
    }
};

// The palette entry nearest to an RGB word: the least sum of channel differences, the lowest
// colour number on a tie.
int32_t nearest(const Writer& w, uint32_t rgb) {
    int32_t best = 0, score = INT32_MAX;
    for (int32_t j = 0; j < 255; ++j) {
        const uint32_t c = w.palette[j];
        const int32_t d = abs(int32_t(c >> 16 & 255) - int32_t(rgb >> 16 & 255)) +
                          abs(int32_t(c >> 8 & 255) - int32_t(rgb >> 8 & 255)) + abs(int32_t(c & 255) - int32_t(rgb & 255));
        // The strict comparison is what keeps the lowest number on a tie.
        if (d < score) {
            score = d;
            best = j;
        }
    }
    return best;
}

// A weight from a width record: the design's own weights (kind 14, weight + 1) and plain
// widths, at most 31.
int32_t weightOf(const EEL_MEAS& width) {
    double v = width.value;
    // A kind 14 value of 4 is weight 3. Other kinds except 0 have no weight here and give 0.
    if (width.unit == 14) v -= 1;
    else if (width.unit != 0) return 0;
    // Written as a negation so that NaN also ends as weight 0.
    if (!(v > 0)) return 0;
    // The weight has five bits in the symbology word, so 32 would spill into the colour byte.
    return std::min(31, static_cast<int32_t>(v));
}

// Styles 0 and 1 both become 0, 2 to 7 become 1 to 6, and higher ones stay at 6, so the result
// fits the three style bits.
int32_t styleOf(uint32_t s) { return s <= 1 ? 0 : s <= 7 ? static_cast<int32_t>(s) - 1 : 6; }

// Packs the colour number into the high byte, the weight into bits 3 to 7 and the style into bits
// 0 to 2: colour 4, weight 2, style 1 gives 0x0411. A null width means weight 0.
uint16_t symbology(const Writer& w, uint32_t colour, const EEL_MEAS* width, uint32_t style) {
    const int32_t weight = width ? weightOf(*width) : 0;
    return static_cast<uint16_t>(nearest(w, colour) << 8 | weight << 3 | styleOf(style));
}

// An element of `type` with `wtf` words to follow, its range from the page rectangle `mer`.
Bytes element(const Writer& w, int32_t type, int32_t wtf, const EEL_MER& mer, uint16_t attributeIndex, bool linkage,
              uint16_t sym) {
    // The count leaves out the first two words, hence the 4 extra bytes: a line with 24 words to
    // follow takes 52 bytes. The buffer starts zeroed, so fields a caller does not set stay 0.
    Bytes e(2 * static_cast<size_t>(wtf) + 4, 0);
    put16(e.data(), static_cast<uint16_t>(1 | type << 8));
    put16(e.data() + 2, static_cast<uint16_t>(wtf));
    // Low and high are sorted after the mapping, because a negative scale swaps them: with yScale
    // -1 the page's top edge y1 becomes the larger design y.
    const int32_t xa = w.m.X(mer.x1), xb = w.m.X(mer.x2), ya = w.m.Y(mer.y1), yb = w.m.Y(mer.y2);
    dgn_EncodeRange(std::min(xa, xb), e.data() + 4);
    dgn_EncodeRange(std::min(ya, yb), e.data() + 8);
    dgn_EncodeRange(0, e.data() + 12);  // the whole z range: 0 low, 0xFFFFFFFF high
    dgn_EncodeRange(std::max(xa, xb), e.data() + 16);
    dgn_EncodeRange(std::max(ya, yb), e.data() + 20);
    put32(e.data() + 24, -1);
    // The index counts words from byte 32 on. A filled shape of 5 vertices passes 23, which is
    // byte 32 + 46 = 78, just where its vertices end (38 + 8 * 5).
    put16(e.data() + 30, attributeIndex);
    // Bit 0x0800 is set only when linkage data follows the element's own data, so `linkage` must
    // agree with the extra words the caller counted in `wtf`.
    put16(e.data() + 32, linkage ? 0x0A00 : 0x0200);
    put16(e.data() + 34, sym);
    return e;
}

// Writes 9 bytes of the 16 (8 words) that a filled element adds to its length; the rest stay zero
// from element(). The caller must have made that room, as `at` is not checked.
void putFill(Bytes& e, size_t at, int32_t colour) {
    static const uint8_t head[8] = {0x07, 0x10, 0x41, 0x00, 0x02, 0x08, 0x01, 0x00};
    memcpy(e.data() + at, head, 8);
    e[at + 8] = static_cast<uint8_t>(colour);
}

EEL_MER merOf(const Writer& w, EEL_OBJECT* e) {
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, w.map);
    return mer;
}

// For n = 0 the rectangle stays inverted, with its low corner at INT32_MAX, so callers pass at
// least one point.
EEL_MER merOfPoints(const EEL_POINT* p, size_t n) {
    EEL_MER m{};
    m.x1 = m.y1 = INT32_MAX;
    m.x2 = m.y2 = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        m.x1 = std::min(m.x1, p[i].x);
        m.y1 = std::min(m.y1, p[i].y);
        m.x2 = std::max(m.x2, p[i].x);
        m.y2 = std::max(m.y2, p[i].y);
    }
    return m;
}

void writeLine(Writer& w, const EEL_POINT& a, const EEL_POINT& b, uint16_t sym) {
    const EEL_POINT p[2] = {a, b};
    Bytes e = element(w, 3, 24, merOfPoints(p, 2), 10, false, sym);
    put32(e.data() + 36, w.m.X(a.x));
    put32(e.data() + 40, w.m.Y(a.y));
    put32(e.data() + 44, w.m.X(b.x));
    put32(e.data() + 48, w.m.Y(b.y));
    w.Put(e);
}

// Line strings of at most 101 vertices, consecutive ones sharing a vertex.
void writeLineStrings(Writer& w, const EEL_POINT* p, size_t n, uint16_t sym) {
    if (n < 2) return;
    // Each step goes one vertex less than a full chunk, so the last vertex of one string is the
    // first of the next and the line has no gap. 250 vertices give strings from 0 (101), 100 (101)
    // and 200 (50). The test on start + 1 avoids a string of a single vertex: 201 vertices end
    // after two strings.
    for (size_t start = 0; start + 1 < n; start += kChunk - 1) {
        const size_t k = std::min(kChunk, n - start);
        Bytes e = element(w, 4, static_cast<int32_t>(4 * k + 17), merOfPoints(p + start, k), 39, false, sym);
        put16(e.data() + 36, static_cast<uint16_t>(k));
        for (size_t i = 0; i < k; ++i) {
            put32(e.data() + 38 + 8 * i, w.m.X(p[start + i].x));
            put32(e.data() + 42 + 8 * i, w.m.Y(p[start + i].y));
        }
        w.Put(e);
    }
}

// `fill` is a colour number, or -1 for no fill. The points are written as given, so a caller that
// wants a closed outline repeats the first point at the end.
void writeShape(Writer& w, const EEL_POINT* p, size_t n, uint16_t sym, int32_t fill) {
    const bool filled = fill >= 0;
    const int32_t wtf = static_cast<int32_t>(4 * n + 17 + (filled ? 8 : 0));
    Bytes e = element(w, 6, wtf, merOfPoints(p, n), static_cast<uint16_t>(filled ? 4 * n + 3 : 23), filled, sym);
    put16(e.data() + 36, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
        put32(e.data() + 38 + 8 * i, w.m.X(p[i].x));
        put32(e.data() + 42 + 8 * i, w.m.Y(p[i].y));
    }
    if (filled) putFill(e, 38 + 8 * n, fill);
    w.Put(e);
}

bool isFilled(uint32_t areaFlags) {
    const uint32_t f = areaFlags & 15;
    return f == 1 || f == 3;
}

// Splits a polygon into its parts and writes each as its own element, a shape or, for long parts,
// a run of line strings. A smoothed outline of a single part is first replaced by its computed
// vertices.
int32_t writePolygon(Writer& w, EEL_OBJECT* o) {
    EEL_POLYGON& g = o->u.polygon;
    if (!g.points || g.pointCount == 0) return 0;
    const uint16_t sym = symbology(w, g.area.lineColour, &g.area.width, g.area.lineStyle);
    const int32_t fill = isFilled(g.area.areaFlags) ? nearest(w, g.area.fillColour) : -1;
    const int32_t closure = static_cast<int32_t>(g.curveFlags & 3);
    const bool closed = closure != 0;
    // Smoothed outlines go as their vertices.
    EEL_POINT* smooth = nullptr;
    const EEL_POINT* pts = g.points;
    uint32_t count = g.pointCount;
    const int32_t kind = static_cast<int32_t>(g.curveFlags >> 2 & 3);
    // Polygons with several parts are not smoothed: the part sizes count the original vertices and
    // would not match the computed ones.
    if (kind != 0 && g.partCount <= 1) {
        int32_t got = 0;
        smooth = EEL_DiscretizeCurve(g.points, static_cast<int32_t>(g.pointCount), kind, closure == 3 ? -1 : closure, &got);
        if (!smooth) return 0;
        pts = smooth;
        count = static_cast<uint32_t>(std::max(got, 0));
    }
    std::vector<uint32_t> parts;
    if (!smooth && g.partCount > 1 && g.partSizes) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < g.partCount && sum < count; ++i) {
            // Sizes are cut to the vertices that are left, so sizes 4 and 5 over 7 vertices become
            // 4 and 3 and the copy below never runs past the array.
            const uint32_t k = std::min<uint32_t>(g.partSizes[i], count - sum);
            parts.push_back(k);
            sum += k;
        }
    } else {
        parts.push_back(count);
    }
    size_t at = 0;
    std::vector<EEL_POINT> part;
    for (uint32_t k : parts) {
        part.assign(pts + at, pts + at + k);
        at += k;
        // An empty part has no first vertex, so it must be skipped before front() is taken.
        if (part.empty()) continue;
        const size_t before = part.size();
        if (closed) part.push_back(part.front());
        // The choice goes by the count before the closing vertex was added. Parts of 102 or more
        // vertices become line strings, which carry no fill, so only their outline is kept.
        if (before >= 102) writeLineStrings(w, part.data(), part.size(), sym);
        else writeShape(w, part.data(), part.size(), sym, fill);
    }
    // `pts` points into this array, so it is freed only after the last part is written.
    if (smooth) RMM_Free(smooth);
    return 0;
}

int32_t writeArc(Writer& w, EEL_OBJECT* o) {
    const EEL_ARC& a = o->u.arc;
    // Angles come in millionths of a degree and are cut to whole degrees; the file takes 360000
    // units to a degree. The subtraction is done in 64 bits because two 32-bit angles can differ
    // by more than 32 bits hold.
    const int32_t d = static_cast<int32_t>((int64_t{a.endAngle} - a.startAngle) / 1000000);
    int32_t start, sweep;
    if (d >= 0) {
        start = a.startAngle / 1000000 * 360000;
        sweep = d * 360000;
    } else {
        start = a.endAngle / 1000000 * 360000;
        // When the end angle is below the start, the arc is written backwards from its end. The
        // sweep is a magnitude with a separate sign bit, not two's complement. From 270 to 90
        // degrees d is -180, so the arc starts at 90 with a magnitude of 360 - 180 = 180 degrees,
        // 64800000, and the sign bit set.
        sweep = static_cast<int32_t>(static_cast<uint32_t>(d * 360000 + 129600000) | 0x80000000u);
    }
    Bytes e = element(w, 16, 38, merOf(w, o), 24, false, symbology(w, a.line.colour, &a.line.width, a.line.lineStyle));
    put32(e.data() + 36, start);
    put32(e.data() + 40, sweep);
    dgn_DoubleToVax(a.radius.x / w.m.XUnit(), e.data() + 44);
    dgn_DoubleToVax(a.radius.y / w.m.YUnit(), e.data() + 52);
    put32(e.data() + 60, 0);
    dgn_DoubleToVax(w.m.DX(a.centre.x), e.data() + 64);
    dgn_DoubleToVax(w.m.DY(a.centre.y), e.data() + 72);
    w.Put(e);
    return 0;
}

int32_t writeEllipse(Writer& w, EEL_OBJECT* o) {
    const EEL_ELLIPSE& l = o->u.ellipse;
    const bool filled = isFilled(l.area.areaFlags);
    Bytes e = element(w, 15, filled ? 42 : 34, merOf(w, o), 20, filled,
                      symbology(w, l.area.lineColour, &l.area.width, l.area.lineStyle));
    dgn_DoubleToVax((double(l.corner.x) - l.centre.x) / w.m.XUnit(), e.data() + 36);
    dgn_DoubleToVax((double(l.centre.y) - l.corner.y) / w.m.YUnit(), e.data() + 44);
    // Rotation comes in 1/100000 degree: 4500000 (45 degrees) gives 16200000. The product needs 64
    // bits, and the remainder by a whole turn brings it back within 32.
    put32(e.data() + 52, static_cast<int32_t>(int64_t{l.rotation} * 360000 / 100000 % (int64_t{360} * 360000)));
    dgn_DoubleToVax(w.m.DX(l.centre.x), e.data() + 56);
    dgn_DoubleToVax(w.m.DY(l.centre.y), e.data() + 64);
    if (filled) putFill(e, 72, nearest(w, l.area.fillColour));
    w.Put(e);
    return 0;
}

// An arrow has no element of its own here: it becomes a shaft line plus, at the tip and if flagged
// also at the tail, either a filled triangle or two wing lines. The pieces are separate elements
// that share one symbology.
int32_t writeArrow(Writer& w, EEL_OBJECT* o) {
    const EEL_ARROW& a = o->u.arrow;
    const EEL_POINT p[6] = {a.tail, a.tip, a.tipWings[0], a.tipWings[1], a.tailWings[0], a.tailWings[1]};
    const uint16_t sym = symbology(w, a.colour, &a.width, a.lineStyle);
    const bool two = (a.arrowFlags & 0x18000) != 0;
    writeLine(w, p[0], p[1], sym);
    if (a.arrowFlags & 0x6000) {
        const int32_t fill = nearest(w, a.colour);
        // The tip is repeated to close the triangle, as writeShape does not close outlines itself.
        const EEL_POINT head[4] = {p[1], p[2], p[3], p[1]};
        writeShape(w, head, 4, sym, fill);
        if (two) {
            const EEL_POINT tail[4] = {p[0], p[4], p[5], p[0]};
            writeShape(w, tail, 4, sym, fill);
        }
    } else {
        writeLine(w, p[1], p[2], sym);
        writeLine(w, p[1], p[3], sym);
        if (two) {
            writeLine(w, p[0], p[4], sym);
            writeLine(w, p[0], p[5], sym);
        }
    }
    return 0;
}

int32_t writeText(Writer& w, EEL_OBJECT* o) {
    const EEL_TEXT& t = o->u.text;
    const char* text = t.text ? t.text : "";
    // The length is stored in the single byte at 58, so longer texts are cut at 255 bytes.
    const size_t c = std::min<size_t>(strlen(text), 255);
    MPL_Meas hin{static_cast<int32_t>(t.parms.height.unit), t.parms.height.value}, hout{0, 0};
    MPL_Meas win{static_cast<int32_t>(t.parms.width.unit), t.parms.width.value}, wout{0, 0};
    MPL_XlatMEAStoMEAS(&hin, &hout, w.map);
    MPL_XlatMEAStoMEAS(&win, &wout, w.map);
    const double H = trunc(hout.value), W = trunc(wout.value);
    const double h = H * 4096;
    const int32_t heightMul = saturateDown(h / w.m.XUnit() * 150);
    const int32_t lengthMul = saturateDown(W * 4096 / w.m.YUnit() * 180);
    // The angle comes in tenths of a degree and loses its fraction: 455 becomes 45.
    const int32_t degrees = t.parms.angle / 10;
    const double a = degrees * M_PI / 180.0;
    // Moves the origin from the anchor by one text height, at right angles to the writing
    // direction: at 0 degrees it goes h along page y, at 90 degrees h along page x.
    const double ox = t.anchor.x + h * sin(a), oy = t.anchor.y + h * cos(a);
    const int32_t low = static_cast<int32_t>(t.parms.textFlags & 7), high = static_cast<int32_t>(t.parms.textFlags & 0x18);
    const int32_t just = (low == 2 ? 9 : low == 4 ? 6 : 0) + (high == 0 ? 0 : high == 0x08 ? 2 : 1);
    // An odd length is rounded up to a whole word: 5 characters give 31 words, 66 bytes in all,
    // with 60 + 5 used and one zero byte of padding.
    const int32_t wtf = static_cast<int32_t>((c + 1) / 2 + 28);
    Bytes e = element(w, 17, wtf, merOf(w, o), 17, false, static_cast<uint16_t>(nearest(w, t.parms.colour) << 8));
    e[36] = t.parms.charset == 136 ? 172 : 3;
    e[37] = static_cast<uint8_t>(just);
    put32(e.data() + 38, lengthMul);
    put32(e.data() + 42, heightMul);
    put32(e.data() + 46, degrees % 360 * 360000);  // a whole turn more or less is the same turn
    put32(e.data() + 50, w.m.X(ox));
    put32(e.data() + 54, w.m.Y(oy));
    e[58] = static_cast<uint8_t>(c);
    e[59] = 0;
    memcpy(e.data() + 60, text, c);
    w.Put(e);
    return 0;
}

// Names for the log message. A class that gives nullptr here is not logged by itself.
const char* className(int32_t cls) {
    switch (cls) {
    case EEL_CLASS_GROUP: return "GROUP";
    case EEL_CLASS_ARC: return "ARC";
    case EEL_CLASS_LINE: return "LINE";
    case EEL_CLASS_ELLIPSE: return "ELLIPSE";
    case EEL_CLASS_ARROW: return "ARROW";
    case EEL_CLASS_POLYLINE: return "POLYLINE";
    case EEL_CLASS_POLYGON: return "POLYGON";
    case EEL_CLASS_TEXT: return "TEXT";
    case EEL_CLASS_ANNOTATION: return "ANNOTATION";
    case EEL_CLASS_PASTE: return "PASTE";
    default: return nullptr;
    }
}

// Declared ahead because writeOne and writeFormatted call each other.
int32_t writeFormatted(Writer& w, EEL_OBJECT* o);

// Writes one element by class. The result is a set of status bits that the walk ORs together; 0
// also covers classes this writer passes over without output.
int32_t writeOne(Writer& w, EEL_OBJECT* o) {
    switch (EGF_GetObjectClass(o)) {
    case EEL_CLASS_LINE: {
        const EEL_LINE& l = o->u.line;
        writeLine(w, l.start, l.end, symbology(w, l.line.colour, &l.line.width, l.line.lineStyle));
        return 0;
    }
    case EEL_CLASS_POLYLINE: {
        const EEL_POLYLINE& p = o->u.polyline;
        if (p.points) writeLineStrings(w, p.points, p.pointCount, symbology(w, p.line.colour, &p.line.width, p.line.lineStyle));
        return 0;
    }
    case EEL_CLASS_POLYGON: return writePolygon(w, o);
    case EEL_CLASS_ARC: return writeArc(w, o);
    case EEL_CLASS_ELLIPSE: return writeEllipse(w, o);
    case EEL_CLASS_ARROW: return writeArrow(w, o);
    case EEL_CLASS_TEXT: return writeText(w, o);
    case EEL_CLASS_ANNOTATION: case EEL_CLASS_PASTE: return kNotExpressible;
    case EEL_CLASS_FTEXT: return writeFormatted(w, o);
    default: return 0;
    }
}

// Counts for the progress bar, by class.
int64_t countOf(EEL_OBJECT* o) {
    switch (EGF_GetObjectClass(o)) {
    case EEL_CLASS_POLYGON: return o->u.polygon.pointCount + (isFilled(o->u.polygon.area.areaFlags) ? 1 : 0);
    case EEL_CLASS_ARROW: return o->u.arrow.arrowFlags & 0x18000 ? 2 : 1;
    case EEL_CLASS_ARC: case EEL_CLASS_LINE: case EEL_CLASS_ELLIPSE: return 1;
    case EEL_CLASS_POLYLINE: return o->u.polyline.pointCount > 0 ? o->u.polyline.pointCount - 1 : 0;
    case EEL_CLASS_TEXT: return 2;
    default: return 0;
    }
}

// The walk over a group's members: groups are entered with an explicit stack, so nesting
// costs no recursion.
template <class Visit> int32_t walk(EEL_OBJECT* root, Visit visit) {
    // Visits the members in list order, descending into groups and complex elements instead of
    // passing them to `visit`. The visitor's results are ORed together and only a bit in the
    // failure mask ends the walk early; other bits are kept and the walk goes on.
    struct Level {
        // The cursor keeps the place in its group while the members of a nested group are walked.
        EEL_OBJECT* group;
        EEL_OBJECT* cursor;
    };
    std::vector<Level> stack{{root, nullptr}};
    int32_t status = 0;
    while (!stack.empty()) {
        Level& top = stack.back();
        if (!EEL_GetNextObject(top.group, &top.cursor, kFilterOwnLive) || !top.cursor) {
            stack.pop_back();
            continue;
        }
        EEL_OBJECT* o = top.cursor;
        if (EGF_GetObjectClass(o) == EEL_CLASS_GROUP || EGF_GetObjectClass(o) == EEL_CLASS_COMPLEX) {
            // This may move the stack's storage and leave `top` dangling, so the loop must go
            // round and take it afresh before using it again.
            stack.push_back({o, nullptr});
            continue;
        }
        status |= visit(o);
        if (status & EFL_WRITE_FAILURE_MASK) break;
    }
    return status;
}

// A formatted text is written as the plain elements the formatted-text library stands it in
// by, placed and turned where the text stands; the library's own form is put back as it was.
int32_t writeFormatted(Writer& w, EEL_OBJECT* o) {
    auto* plain = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(o->u.ftext.textObject, 1, nullptr));
    if (!plain) return 0;
    EEL_POINT at = o->u.ftext.position;
    // The library's object itself is moved, not a copy, so there must be no return between here
    // and the two calls that undo it, also when a member fails to write.
    EEL_MoveObject(nullptr, plain, at.x, at.y);
    EEL_RotateObject(nullptr, plain, &at, o->u.ftext.angle, 0);
    int32_t r = 0;
    if (EGF_GetObjectClass(plain) == EEL_CLASS_GROUP)
        r = walk(plain, [&](EEL_OBJECT* member) { return writeOne(w, member); });
    else
        r = writeOne(w, plain);
    // Undone in reverse order: the turn was made about the placed position, so it must be taken
    // back before the move.
    EEL_RotateObject(nullptr, plain, &at, -o->u.ftext.angle, 0);
    EEL_MoveObject(nullptr, plain, -at.x, -at.y);
    return r;
}

// The fixed elements: a 2D design file header, the digitizer set-up and the level symbology.
Bytes fixedElements() {
    Bytes h(1536, 0);
    put16(h.data(), static_cast<uint16_t>(8 | 9 << 8));
    put16(h.data() + 2, 766);
    for (int k = 0; k < 9; ++k) {
        uint8_t* v = h.data() + 46 + 118 * k;
        put16(v, 0x0080);  // the view is on
        memset(v + 2, 0xFF, 8);  // every level shown
        put32(v + 22, 1000000);  // extents
        put32(v + 26, 1000000);
        put32(v + 30, 1000000);
        // A 2D design keeps its view rotation as a 2 x 2 identity in the first four doubles,
        // as 2D seed files do: a 3 x 3 one reads there as a view that flattens y.
        const double one = 1.0;
        dgn_DoubleToVax(one, v + 34);
        dgn_DoubleToVax(one, v + 34 + 8 * 3);
        dgn_DoubleToVax(1.0, v + 106);
    }
    // Ten subunits to a master unit and 1000 design units to a subunit, so a master unit is 10000
    // design units.
    put32(h.data() + 1112, 10);
    put32(h.data() + 1116, 1000);
    memcpy(h.data() + 1120, "mu", 2);
    memcpy(h.data() + 1122, "su", 2);
    Bytes d(356, 0);
    put16(d.data(), static_cast<uint16_t>(8 << 8));
    put16(d.data() + 2, 176);
    Bytes l(156, 0);
    put16(l.data(), static_cast<uint16_t>(10 << 8));
    put16(l.data() + 2, 76);
    Bytes all = h;
    all.insert(all.end(), d.begin(), d.end());
    all.insert(all.end(), l.begin(), l.end());
    return all;
}

EEL_EDTDESC* editOf(OBJ_Object* layer) {
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

// Rebuilds the mapping from the import settings kept on the layer's parent, so that an imported
// design goes back to its own coordinates. Without such a record the default of scale 1 and -1
// stands.
Mapping mappingOf(OBJ_Object* layer, MPL_Map* map) {
    Mapping m;
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    auto* rec = page ? reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS)) : nullptr;
    if (!rec) return m;
    double rx = 0, ry = 0;
    if (map && rec->xResolution > 0 && rec->yResolution > 0 && map->elemXNum > 0 && map->elemYNum > 0) {
        // Corrects for a map whose size differs from the one at import. With ratio 2, scale 10 and
        // offset 100 become 20 and 200, so a point that moved from 600 to 1200 still maps to 50.
        rx = double(map->elemXNum) / rec->xResolution;
        ry = double(map->elemYNum) / rec->yResolution;
    }
    double xs = rec->xScale, ys = rec->yScale;
    // Scales are divisors, so a missing one is replaced before it is used.
    if (xs == 0 && ys == 0) xs = 1, ys = -1;
    else if (xs == 0) xs = ys;
    else if (ys == 0) ys = -xs;
    m.xScale = xs * (rx ? rx : 1);
    m.yScale = ys * (ry ? ry : 1);
    m.xOffset = rec->xOffset * (rx ? rx : 1);
    m.yOffset = rec->yOffset * (ry ? ry : 1);
    return m;
}

}  // namespace

// Returns 0 or the ORed status bits of the write. A null argument counts as a short write, and a
// layer without edit data returns before the file is touched.
int32_t dgn_WriteLayer(OBJ_Object* layer, OBJ_Object* file) {
    if (!layer || !file) return kShort;
    EEL_EDTDESC* edit = editOf(layer);
    if (!edit || !edit->root) return EFL_WRITE_NO_EDIT_DATA;
    Writer w;
    w.file = file;
    w.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    w.m = mappingOf(layer, w.map);
    if (auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0))) EEL_CompactList(view);
    uint8_t table[256][3];
    dgn_DefaultColours(table);
    for (int j = 0; j < 255; ++j)
        w.palette[j] = uint32_t(table[j + 1][0]) << 16 | uint32_t(table[j + 1][1]) << 8 | table[j + 1][2];
    int64_t total = 0;
    walk(edit->root, [&](EEL_OBJECT* o) {
        total += countOf(o);
        return 0;
    });
    w.total = total > 0 ? total : 1;

    w.Put(fixedElements());
    // Flushed at once so that a file that cannot be written ends the call before the progress box
    // opens and the elements are walked.
    w.Flush();
    if (w.shortWrite) {
        FLR_AbandonWrite(file);
        return kShort;
    }
    char base[FLR_NAME_SIZE] = {};
    if (auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE))) FLR_GetBaseFilename(source, base);
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(kMsgProgress, base, 0, 1, 0);
    w.level = box ? SEL_UPDATE_StartLevel(box, 100, 1) : nullptr;
    int32_t status = walk(edit->root, [&](EEL_OBJECT* o) {
        const int32_t r = writeOne(w, o);
        // Bits 10 and 11 are cleared element by element, so after a walk that stops early the
        // elements not reached keep theirs.
        if ((r & EFL_WRITE_FAILURE_MASK) == 0) o->flags &= ~(3u << 10);
        if (r != 0)
            if (const char* name = className(EGF_GetObjectClass(o)))
                MSG_LogMsg_Named(-1, kMsgEntity, VXLPARAM(name), 0, __FILE__, __LINE__);
        w.Progress();
        // Adds a write failure from an earlier flush, which the element writers do not report
        // themselves.
        return r | (w.shortWrite ? kShort : 0);
    });
    // The total counts vertices and the like while each element advances the bar by one, so the
    // walk can end early on the scale: a lone polyline of 11 points reaches 10 percent. This sends
    // the remaining hits.
    for (; w.percent < 100; ++w.percent)
        if (w.level) SEL_UPDATE_Hit(w.level);
    if (w.level) SEL_UPDATE_End(w.level);
    if (box) SEL_UPDATE_End(box);
    // The word 0xFFFF marks the end of the design; the rest of the block is zero.
    Bytes end(256, 0);
    end[0] = end[1] = 0xFF;
    w.Put(end);
    w.Flush();
    // Must come after the last Flush, which may itself be the write that fails.
    if (w.shortWrite) status |= kShort;
    if (status != 0) MSG_LogMsg_Named(-1, kMsgEntities, 0, 0, __FILE__, __LINE__);
    if ((status & EFL_WRITE_FAILURE_MASK) == 0) {
        // The value is kDgnFormat2D of dgnread.h. It is set only on success, so a failed write
        // leaves the layer's recorded format alone.
        edit->formatId = 0x281A0000u;
    } else {
        // A failed write leaves the file it was to replace as it was.
        FLR_AbandonWrite(file);
    }
    return status;
}

extern "C" int32_t iDGN_WriteDGNFile(OBJ_Object* layer, OBJ_Object* file) { return dgn_WriteLayer(layer, file); }
