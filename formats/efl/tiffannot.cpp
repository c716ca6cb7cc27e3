// The image annotations of a TIFF page (tag 32932) as markup elements of its annotation
// layer: lines, freehand lines, rectangles, highlights, texts, stamps and notes. Every size,
// count and offset of the tag's data is checked against its byte count.
#include "efl_internal.h"
#include "tiffannot.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tiffannot {

namespace {

// Extended units per page pixel: pixel 10 becomes 40960. From pixel 524288 on, the product no
// longer fits 32 bits, which is why scaled values go through X().
constexpr int32_t kUnit = 4096;
// Bytes kept of a mark's attribute record. Mark() reads up to byte 108 (the font block at 48 plus
// its 60 bytes), so each of its offsets must stay below this size.
constexpr size_t kAttributes = 164;
constexpr uint32_t kMaxPoints = 20005;
constexpr int32_t kFlatFrame = 50000;

// Reads little-endian values byte by byte, so records may start at unaligned addresses.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
// Clamps to the 32-bit range instead of wrapping. Callers widen to int64_t before they multiply or
// add, otherwise the overflow would happen before the clamp sees it.
int32_t X(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// What the latest attribute record left for the data blocks behind it, since lines, polylines and
// texts get their points or characters from a later record. Drawing does not reset kind, so
// several blocks after one mark are all drawn with the same settings.
struct Pending {
    int kind = 0;   // 0 nothing, 3 a straight line, 1 a polyline or text
    int32_t left = 0, top = 0, right = 0;   // extended work
    // The same corner unscaled, because AddLine() takes pixels and scales them itself.
    int32_t rawLeft = 0, rawTop = 0;        // pixels
    uint32_t lineColour = 0xFFFFFF, markColour = 0xFFFFFF;
    EEL_MEAS width{0, 0, 0.0};
    uint8_t font[60] = {};
    bool stamp = false;
};

struct Read {
    OBJ_Object* layer;
    MPL_Map* map;
    EEL_OBJECT* root;
    OBJ_Object* view;
    Pending p;
    bool framed = false;
    EEL_MER frame{};   // x1, x2, y1, y2 of the marks' bounds, extended work
};

// Copies the view's current bounds into the layer's extent property, writing through the property
// pointer. It has to run after the root has changed.
void Refresh(Read& r) {
    // An empty layer has no extent to give: the layer keeps the page's.
    if (!r.root->u.group.first) return;
    auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(r.layer, DOC_PROP_EXTENT));
    MPL_Rect m{};
    if (extent && r.view && EEL_GetElementMer(r.view, &m) == 0) *extent = m;
}

// A polygon of the four corners, its attributes set by the caller, put into the root.
bool PutRectangle(Read& r, int32_t l, int32_t t, int32_t rt, int32_t b, void (*fill)(EEL_POLYGON&, const uint8_t*),
                  const uint8_t* a) {
    // Shared pattern of the drawing functions: fill a temporary object, put it into the group,
    // then destroy the temporary whether or not the put succeeded.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return false;
    EEL_POINT corners[4] = {{l, t}, {l, b}, {rt, b}, {rt, t}};
    EEL_POLYGON& g = e->u.polygon;
    g.points = corners;
    g.pointCount = 4;
    fill(g, a);
    EGF_CalcPolygonMer(e, r.map);
    EEL_OBJECT* put = EEL_PutPolygon(r.root, e, r.map);
    // The corners are a local array, so the object must let go of them before it is destroyed.
    g.points = nullptr;
    g.pointCount = 0;
    EEL_DestroyObject(e);
    if (!put) iEFL_LogError(EFL_LOG_REFUSED, "");
    Refresh(r);
    return put != nullptr;
}

// Owns one font handle and frees it on scope exit. A change to the text parameters has no effect
// on measurements until make() is called again.
struct Font {
    FontObject* font = nullptr;
    ~Font() {
        if (font) FNT_FontDestroy(font);
    }
    void make(EEL_TextParms& parms, const MPL_Map* map) {
        if (font) FNT_FontDestroy(font);
        FontSpec spec{};
        EGF_SetupSelAttr(&parms, nullptr, map, nullptr, &spec);
        font = FNT_FontCreate(&spec);
    }
};

// Width of n characters in the given font. A missing font, no characters or a failed measurement
// gives 0, which callers treat as text that takes no room.
double Width(FontObject* font, const MPL_Map* map, const EEL_POINT& at, const char* text, size_t n) {
    if (!font || n == 0) return 0;
    MPL_Rect m{};
    if (FNT_FontCalcStringMer(font, double(MPL_GetXres(map)), &at, text, int32_t(n), 0, &m) != 0) return 0;
    return double(m.x2) - double(m.x1);
}

} // namespace

// Packs three bytes with the first one lowest: FF 00 00 gives 0x0000FF. Both 0 and 0xFFFFFF come
// back as 0xFFFFFF, and the fourth byte is ignored.
uint32_t Colour(const uint8_t* p) {
    const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return c == 0 || c == 0xFFFFFF ? 0xFFFFFF : c;
}

// Takes pixel coordinates and returns the number of lines added, 1 or 0. It does not refresh the
// layer's extent; the Refresh() at the end of ReadBlock() covers that.
int32_t AddLine(EEL_OBJECT* group, const MPL_Map* map, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                EEL_MEAS width) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return 0;
    e->u.line.start = EEL_POINT{X(int64_t(x1) * kUnit), X(int64_t(y1) * kUnit)};
    e->u.line.end = EEL_POINT{X(int64_t(x2) * kUnit), X(int64_t(y2) * kUnit)};
    e->u.line.line.width = width;
    e->u.line.line.colour = colour == 0 || colour == 0xFFFFFF ? 0xFFFFFF : colour;
    EEL_OBJECT* put = EEL_PutLine(group, e, map);
    EEL_DestroyObject(e);
    if (!put) {
        iEFL_LogError(EFL_LOG_REFUSED, "");
        return 0;
    }
    return 1;
}

// The text of an "OiAnText" block: the box is the pending mark's left to right; lines the
// box cannot hold are broken at spaces, and words wider than it before the first character
// that no longer fits.
std::string LayOutText(const std::string& text, double box, double space, bool* scanned,
                       const std::function<double(const char*, size_t)>& width) {
    // Works in two passes. The first splits words that are too wide and collects the break
    // positions; the second copies the text out with line breaks. With characters one unit wide
    // and a box of 4, "ab cd" becomes " ab\n\r cd".
    std::string t = text;
    // Bounds the growth of the text by inserted breaks. Once it is reached, the scan goes on
    // without inserting.
    const size_t capacity = 2 * text.size() + 40;
    std::vector<size_t> candidates;
    size_t wordStart = 0;
    bool seen = false;
    double spaceWidth = 0;
    // Widths are summed piece by piece, so a long text costs one measurement a character.
    double run = 0;   // the text from the word start to the current character
    size_t pos = 0;
    // Every step moves on by at least one character and the text grows only within its
    // capacity, so the scan ends; characters moved on by a break are scanned too.
    for (; pos < t.size(); ++pos) {
        const char c = t[pos];
        if (c == 0) break;
        const double w = width(t.data() + pos, 1);
        // Leading spaces count towards the width but are no break positions, so no empty line is
        // put before the first word.
        if (!seen && c == ' ') {
            run += w;
            continue;
        }
        seen = true;
        // The test on wordStart keeps at least one character of the word on a line, even if the
        // box is narrower than that character. With unit widths and a box of 3, "abcde" becomes
        // "abc\r\n de".
        if (c != ' ' && pos > wordStart + 1 && run + w > box && t.size() + 3 <= capacity) {
            t.insert(pos, "\r\n ");
            // Lands on the inserted space; the loop's increment then moves to the character that
            // did not fit, which is measured as part of the new line.
            pos += 2;
            wordStart = pos;
            run = width(" ", 1);
            continue;
        }
        run += w;
        // Puts a space behind an existing "\r\n". The scan then records it as a candidate, which
        // is how the second pass notices the line break.
        if (c == '\r' && pos + 2 <= t.size() && t.size() + 1 <= capacity) t.insert(pos + 2, " ");
        if (c == ' ') {
            candidates.push_back(pos);
            wordStart = pos;
            run = w;
            if (spaceWidth < 1.0) spaceWidth = space;
        }
    }
    // The end of the text is the last candidate, so the list is never empty and back() below is
    // valid even for an empty text.
    candidates.push_back(pos);
    if (scanned) *scanned = true;
    std::string out = " ";
    double consumed = 0, atLast = 0, measuredWidth = 0;
    size_t emitted = 0, reached = 0;
    bool havePrevious = false;
    size_t previous = 0;
    for (size_t c : candidates) {
        measuredWidth += width(t.data() + reached, c - reached);
        reached = c;
        const double w = measuredWidth;
        // The piece up to this candidate does not fit, so the line ends at the previous one. In
        // "ab cd" with a box of 4, the candidate at 5 gives 5 - 0 + 1 = 6, and the break goes to
        // position 2. Requiring previous > emitted avoids an empty line when a single piece is too
        // wide.
        if (havePrevious && w - consumed + spaceWidth > box && previous > emitted) {
            out.append(t, emitted, previous - emitted);
            out += "\n\r";
            // The next line is measured from behind the space at the break, so that space is not
            // charged to it.
            consumed = atLast;
            emitted = previous;
        }
        atLast = w + spaceWidth;
        // The text already breaks here: everything up to the break is copied as it stands and
        // measuring starts again from zero.
        if (c > 0 && t[c - 1] == '\n' && c >= emitted) {
            out.append(t, emitted, c - emitted);
            consumed = atLast = measuredWidth = 0;
            emitted = c;
        }
        previous = c;
        havePrevious = true;
    }
    const size_t last = candidates.back();
    if (last > emitted) out.append(t, emitted, last - emitted);
    return out;
}

namespace {

// The block has a 16-byte header with the orientation at 0 and the text length at 12. The text
// ends at the stated length, the end of the block or the first zero byte, whichever comes first.
void Text(Read& r, const uint8_t* data, uint32_t n) {
    if (n < 16) return;
    const int32_t orientation = I32(data);
    const uint32_t length = std::min<uint32_t>(U32(data + 12), n - 16);
    size_t len = 0;
    while (len < length && data[16 + len]) ++len;
    const std::string text(reinterpret_cast<const char*>(data + 16), len);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return;
    EEL_TEXT& t = e->u.text;
    const Pending& p = r.p;
    t.anchor = EEL_POINT{p.left, p.top};
    EEL_TextParms& parms = t.parms;
    parms.colour = p.markColour;
    const int32_t height = I32(p.font + 0), weight = I32(p.font + 16);
    parms.faceFlags = (weight > 400 ? 0x01u : 0) | (p.font[20] ? 0x80u : 0) | (p.font[21] ? 0x40u : 0) | (p.font[22] ? 0x20u : 0);
    // One byte more than the field, so a name that fills all 32 bytes is still terminated.
    char face[33] = {};
    std::memcpy(face, p.font + 28, 32);
    snprintf(parms.fontName, sizeof parms.fontName, "%s", face);
    parms.angle = orientation;
    parms.width.value = 0.0;
    parms.textFlags = (parms.textFlags & ~0x7Fu) | 6u;
    parms.height.value = height;
    Font f;
    // A first font is made with the raw height just to read its size values. The height is then
    // scaled by their ratio, for example 12 * 100 / 80 = 15, and the font is made again.
    f.make(parms, r.map);
    FNT_FontSize size{};
    if (f.font && FNT_FontGetFontSize(f.font, &size) == 0 && size.v[1] != 0)
        parms.height.value = double(int64_t(size.v[0]) * height / size.v[1]);
    f.make(parms, r.map);
    const double box = double(p.right) - double(p.left);
    // Captures the font holder by reference, so each call measures with the font made last.
    auto width = [&](const char* s, size_t k) { return Width(f.font, r.map, t.anchor, s, k); };
    // A stamp shrinks one unit at a time until it fits its mark; a height far too large for
    // that finds the same height by halving.
    auto fits = [&] { return width(text.data(), text.size()) <= box; };
    // Height 0 ends the loop, which matters when right lies left of left: the box is then negative
    // and no width fits it.
    for (int steps = 0; r.p.stamp && parms.height.value > 0.0 && !fits(); ++steps) {
        if (steps == 256) {
            // The height in high is known not to fit, and low moves up to heights that do. If 300
            // is the largest fitting height, a start at 1000 is down to 744 here, and the halving
            // closes in on low = 300, high = 301.
            double low = 0, high = parms.height.value;
            while (high - low > 1.0) {
                parms.height.value = std::floor((low + high) / 2);
                f.make(parms, r.map);
                (fits() ? low : high) = parms.height.value;
            }
            parms.height.value = low;
            f.make(parms, r.map);
            break;
        }
        parms.height.value -= 1.0;
        f.make(parms, r.map);
    }
    // The flag serves one text block; a further block of the same mark is not shrunk.
    r.p.stamp = false;
    // Runs after the shrinking, so that lines are broken with the final font's widths.
    std::string laid = LayOutText(text, box, width(" ", 1), nullptr, width);
    t.text = laid.data();
    EGF_CalcTextMer(e, r.map);
    EEL_OBJECT* put = EEL_PutText(r.root, e, r.map);
    t.text = nullptr;
    EEL_DestroyObject(e);
    if (!put) iEFL_LogError(EFL_LOG_REFUSED, "");
    Refresh(r);
}

// The block has an 8-byte header with the point count at 4, then 8 bytes a point, relative to the
// mark's top left corner in pixels.
void Points(Read& r, const uint8_t* data, uint32_t n) {
    if (n < 8) return;
    // The stated count is limited by the points the block has room for and by kMaxPoints, which
    // also bounds the allocation below.
    const uint32_t count = std::min({U32(data + 4), (n - 8) / 8, kMaxPoints});
    // A straight line uses the first two points and ignores the rest.
    if (r.p.kind == 3) {
        if (count < 2) return;
        AddLine(r.root, r.map, X(int64_t(r.p.rawLeft) + I32(data + 8)), X(int64_t(r.p.rawTop) + I32(data + 12)),
                X(int64_t(r.p.rawLeft) + I32(data + 16)), X(int64_t(r.p.rawTop) + I32(data + 20)), r.p.lineColour, r.p.width);
        return;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return;
    std::vector<EEL_POINT> pts(count);
    for (uint32_t i = 0; i < count; ++i)
        pts[i] = EEL_POINT{X(int64_t(I32(data + 8 + 8 * i)) * kUnit + r.p.left), X(int64_t(I32(data + 12 + 8 * i)) * kUnit + r.p.top)};
    EEL_POLYLINE& l = e->u.polyline;
    l.points = pts.data();
    l.pointCount = count;
    l.line.width = r.p.width;
    l.line.colour = r.p.markColour;
    EGF_CalcPolylineMer(e, r.map);
    EEL_OBJECT* put = EEL_PutPolyline(r.root, e, r.map);
    // The points belong to the vector, so they are detached before the object is destroyed.
    l.points = nullptr;
    l.pointCount = 0;
    EEL_DestroyObject(e);
    if (!put) iEFL_LogError(EFL_LOG_REFUSED, "");
    Refresh(r);
}

// Rectangles and highlights are complete in their attributes and are drawn at once. The other
// known types store their settings in the pending mark for Points() or Text(). An unknown type
// widens the frame but leaves the pending mark as it was.
void Mark(Read& r, const uint8_t* a) {
    const uint32_t type = U32(a);
    const int32_t left = I32(a + 4), top = I32(a + 8), right = I32(a + 12), bottom = I32(a + 16);
    const int32_t xl = X(int64_t(left) * kUnit), xt = X(int64_t(top) * kUnit), xr = X(int64_t(right) * kUnit),
                  xb = X(int64_t(bottom) * kUnit);
    if (!r.framed) {
        r.frame = EEL_MER{xl, xr, xt, xb};
        r.framed = true;
    }
    // Both x values take part in both bounds, as a mark may have left and right swapped; the same
    // goes for y.
    r.frame.x1 = std::min({r.frame.x1, xl, xr});
    r.frame.x2 = std::max({r.frame.x2, xl, xr});
    r.frame.y1 = std::min({r.frame.y1, xt, xb});
    r.frame.y2 = std::max({r.frame.y2, xt, xb});
    const uint32_t c1 = Colour(a + 20), c2 = Colour(a + 24);
    const EEL_MEAS lineWidth{0, 0, double(U32(a + 36))};
    Pending& p = r.p;
    auto text = [&](uint32_t colour) {
        p.kind = 1;
        p.left = xl;
        p.top = xt;
        p.right = xr;
        p.markColour = colour;
        p.width = lineWidth;
        std::memcpy(p.font, a + 48, sizeof p.font);
    };
    switch (type) {
    case 3:
        p.kind = 3;
        p.lineColour = c1;
        p.width = lineWidth;
        p.rawLeft = left;
        p.rawTop = top;
        p.left = xl;
        p.top = xt;
        p.right = xr;
        break;
    case 4:
    case 7:
    case 8: text(c1); break;
    case 9:
        text(c1);
        p.stamp = true;
        break;
    case 5:
        PutRectangle(r, xl, xt, xr, xb, [](EEL_POLYGON& g, const uint8_t* m) {
            g.area.width = EEL_MEAS{0, 0, double(U32(m + 36))};
            g.area.lineColour = Colour(m + 20);
        }, a);
        // Nothing is pending after a finished shape, so data blocks that follow it are skipped.
        p.kind = 0;
        break;
    case 6:
    case 10: {
        // A note gets shadow lines along its right and bottom edges, put in before its rectangle.
        // For left 10, top 20, right 100, bottom 50 they run at x = 101 from y 26 to 52, and at y
        // = 52 from x 16 to 101.
        if (type == 10) {
            const EEL_MEAS shadow{1, 0, 0.02};
            const int32_t r1 = X(int64_t(right) + 1), t6 = X(int64_t(top) + 6), b2 = X(int64_t(bottom) + 2),
                          l6 = X(int64_t(left) + 6);
            AddLine(r.root, r.map, r1, t6, r1, b2, c2, shadow);
            AddLine(r.root, r.map, l6, b2, r1, b2, c2, shadow);
        }
        // PutRectangle() takes a plain function pointer, so this lambda cannot capture; it reads
        // type and colours from the record passed to it. A note is outlined in its second colour
        // and filled with its first.
        PutRectangle(r, xl, xt, xr, xb, [](EEL_POLYGON& g, const uint8_t* m) {
            g.area.width = EEL_MEAS{0, 0, double(U32(m + 36)) + 0.01};
            g.area.lineColour = U32(m) == 10 ? Colour(m + 24) : Colour(m + 20);
            g.area.fillColour = Colour(m + 20);
            g.area.areaFlags = (g.area.areaFlags & ~0xFu) | (U32(m + 28) ? 3u : 1u);
        }, a);
        if (type == 10) {
            // The note's text follows in a later block and is drawn in the second colour.
            text(c2);
            p.lineColour = c2;
            p.width = EEL_MEAS{1, 0, 0.02};
        } else {
            p.kind = 0;
        }
        break;
    }
    default: break;
    }
}

// Puts one polygon around the bounds of all marks read. Without a mark there is no frame.
void Frame(Read& r) {
    if (!r.framed) return;
    EEL_MER f = r.frame;
    EEL_POINT corners[4] = {{f.x1, f.y1}, {f.x1, f.y2}, {f.x2, f.y2}, {f.x2, f.y1}};
    // A frame without width or height is opened up by kFlatFrame so that it has an area: with x1 =
    // x2 = 4096 the right corners move to 54096.
    if (f.x1 == f.x2) {
        corners[2].x = X(int64_t(corners[2].x) + kFlatFrame);
        corners[3].x = corners[2].x;
    }
    if (f.y1 == f.y2) {
        corners[2].y = X(int64_t(corners[2].y) + kFlatFrame);
        corners[1].y = corners[2].y;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    e->flags = (e->flags & ~(3u << 8)) | (1u << 8);
    e->u.polygon.points = corners;
    e->u.polygon.pointCount = 4;
    EGF_CalcPolygonMer(e, r.map);
    // Saved before the put, so that the root's bounds can be set back to those without the frame.
    const EEL_MER kept = r.root->u.group.mer;
    EEL_OBJECT* put = EEL_PutPolygon(r.root, e, r.map);
    e->u.polygon.points = nullptr;
    e->u.polygon.pointCount = 0;
    EEL_DestroyObject(e);
    // In front of all marks, and not part of the root's extent.
    if (put) {
        EEL_RemoveObject(r.root, put);
        EEL_InsertObject(r.root, put, 0);
        r.root->u.group.mer = kept;
    } else {
        iEFL_LogError(EFL_LOG_REFUSED, "");
    }
}

} // namespace

// Walks the records in order, starting behind the first 8 bytes. Attribute records set the pending
// mark and named blocks draw with it, so the order matters. A record that overruns the data ends
// the walk, but the marks read up to then still get their frame and extent.
void ReadBlock(OBJ_Object* layer, MPL_Map* map, EEL_OBJECT* root, OBJ_Object* view, const uint8_t* data, uint32_t count) {
    Read r{layer, map, root, view, {}};
    root->u.group.groupFlags = (root->u.group.groupFlags & ~(3u << 6)) | (1u << 6);
    // 64 bits wide, so adding a 32-bit size from the data cannot wrap and send the walk backwards.
    uint64_t pos = 8;
    while (pos + 8 <= count) {
        const uint8_t* rec = data + pos;
        const uint32_t type = U32(rec), size = U32(rec + 4);
        // Bytes behind the record's 8-byte header; the loop condition keeps this from going below
        // zero.
        const uint64_t left = count - pos - 8;
        if (type == 5) {
            // Zero-filled, so attributes missing from a short record read as 0.
            uint8_t a[kAttributes] = {};
            std::memcpy(a, rec + 8, size_t(std::min<uint64_t>({size, kAttributes, left})));
            if (size > left) break;
            Mark(r, a);
            pos += 8 + uint64_t(size);
        } else if (type == 2 || type == 6) {
            // These records carry an 8-byte name and a 4-byte length behind the header, with the
            // data from byte 20. That length, not the size in the header, decides where the next
            // record starts.
            if (left < 12) break;
            const uint32_t n = U32(rec + 16);
            if (n > left - 12) break;
            if (type == 2) r.p.stamp = false;
            if (type == 6 && r.p.kind != 0) {
                if (std::memcmp(rec + 8, "OiAnoDat", 8) == 0) Points(r, rec + 20, n);
                else if (std::memcmp(rec + 8, "OiAnText", 8) == 0) Text(r, rec + 20, n);
            }
            pos += 20 + uint64_t(n);
        } else {
            // Records of other kinds are stepped over by their size.
            pos += 8 + uint64_t(size);
        }
    }
    Frame(r);
    Refresh(r);
}

} // namespace tiffannot

// Finds the layer's edit root and view, then reads the block into them. The result is 0 on every
// path, so it does not tell a caller whether anything was read.
EFL_EXPORT int32_t iEFL_ReadTiffAnnot(OBJ_Object* layer, MPL_Map* map, const uint8_t* buffer, uint32_t count,
                                      uint32_t offset) try {
    if (!layer || !buffer) return 0;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return 0;
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    tiffannot::ReadBlock(layer, map, d->root, view, buffer + offset, count);
    return 0;
} catch (...) {
    // Memory ran out: what was read stays.
    return 0;
}
