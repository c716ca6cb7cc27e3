// The drawing module's own records: objects, context state, surfaces, regions and the
// raster primitives the shape, region and blit code share.
#pragma once

#include "os/gdi.h"
#include "gdi_internal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace os::gdi::internal {

using os::bitmap::detail::Ext;
using os::bitmap::detail::SurfaceRef;

struct Span {
    int32_t x0, x1;   // [x0, x1)
};
struct Band {
    int32_t top, bottom;   // [top, bottom)
    std::vector<Span> spans;
};
// y-x banded: bands in order, never empty, never two neighbours alike; spans in order,
// disjoint and never touching.
struct Region {
    std::vector<Band> bands;
};
int RegionKind(const Region& r);
Rect RegionBox(const Region& r);
Region RectRegion(int64_t l, int64_t t, int64_t r, int64_t b);
Region Combine(const Region& a, const Region& b, int op);
void OffsetRegion(Region* r, int64_t dx, int64_t dy);
bool RegionHas(const Region& r, int32_t x, int32_t y);
// Rows from y0 on, each a list of spans in any order (merged here).
Region RegionFromRows(int32_t y0, std::vector<std::vector<Span>>& rows);
std::vector<Rect> RegionRects(const Region& r);

// Device points: 64-bit integers so that far coordinates never wrap, and doubles for
// outlines; pixel (x, y) covers [x, x+1) x [y, y+1).
struct P64 {
    int64_t x, y;
};
struct PD {
    double x, y;
};
using Poly = std::vector<PD>;
// The fill's rows in order, each as its merged spans (never empty) within the limits.
using RowSink = void (*)(void* ctx, int32_t y, const std::vector<Span>& spans);
void ScanPolygonRows(const std::vector<Poly>& polys, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight,
                     int32_t yBottom, RowSink sink, void* ctx);
// The box of whole points, its ends included; total > 0.
struct PointBox {
    int32_t x0, y0, x1, y1;
};
PointBox BoxOfPoints(const Point* points, size_t total);
// A solid colour copied onto the 32-bit rows of row y at top + y * down: what the sink then
// does, which the scan of whole points does itself.
struct CopyRows32 {
    uint8_t* top;
    ptrdiff_t down;
    uint32_t value;
};
// The same for whole points moved by (dx, dy): polygons of counts[i] points in turn, box
// their BoxOfPoints where the caller has it, copy what the sink does where it is that.
void ScanPointRows(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, int fillMode,
                   int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom, RowSink sink, void* ctx,
                   const PointBox* box = nullptr, const CopyRows32* copy = nullptr);
// Fills rows [yTop, yBottom) by centre sampling (fillMode ALTERNATE or WINDING) at 1/16
// pixel precision, spans clipped to [xLeft, xRight).
Region ScanPolygons(const std::vector<Poly>& polys, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight,
                    int32_t yBottom);
// The same region from whole points moved by (dx, dy), as ScanPointRows takes them.
Region ScanPointPolygons(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, int fillMode,
                         int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom);
// Shapes made into region objects are scanned within +-kRegionLimit (rectangles keep the
// whole 32-bit range): no page comes near it, and a far polygon cannot ask for 2^32 rows.
constexpr int32_t kRegionLimit = 1 << 15;
Region EllipseRegion(double l, double t, double r, double b, const Rect& limit);
// The region a finished path encloses (device units) under a fill mode.
struct Path;
Region PathRegion(const Path& p, int fillMode);
Region RoundRectRegion(int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h, const Rect& limit);

// ---- objects ----
enum class Type { Pen, Brush, Region, Font };
struct Object : Ext {
    explicit Object(Type t) : type(t) {}
    Type type;
    int refs = 0;          // context slots (current and saved) holding it
    bool doomed = false;   // deleted while selected: freed when the last slot lets go
    bool stock = false;
};
struct Pattern {   // a brush's picture, in its own format
    int32_t width = 0, height = 0;
    uint32_t bits = 0, rowBytes = 0;
    bool mono = false;   // 0 bits take the text colour, 1 bits the background colour
    std::vector<uint8_t> pixels;   // top-down
    std::vector<RGBQuad> colours;
};
struct BrushObj : Object {
    BrushObj() : Object(Type::Brush) {}
    uint32_t style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    bool dcBrush = false;
    Pattern pattern;
};
struct PenObj : Object {
    PenObj() : Object(Type::Pen) {}
    uint32_t style = PS_SOLID;   // whole style word
    int32_t width = 0;
    COLORREF colour = 0;
    bool ext = false, dcPen = false;
    BrushObj brush;              // geometric pens paint with it
    std::vector<uint32_t> dashes;
};
struct RegionObj : Object {
    RegionObj() : Object(Type::Region) {}
    Region rgn;
};
Object* FindObject(Handle h);
template <class T> T* FindAs(Handle h, Type t) {
    Object* o = FindObject(h);
    return o && o->type == t ? static_cast<T*>(o) : nullptr;
}
RegionObj* FindRegion(HRGN h);
HRGN NewRegion(Region r);
// Served by the font module: the stock font of a stock index (null for none).
std::unique_ptr<Object> MakeStockFont(int index);

// ---- context state ----
struct Path {
    std::vector<PD> pts;    // device units
    std::vector<uint8_t> types;
    bool open = false;      // between BeginPath and EndPath
    bool done = false;      // closed by EndPath, ready for use
};
struct Xf {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
struct DcVals {
    Handle pen = 0, brush = 0, font = 0;
    uint32_t textAlign = 0;
    int32_t charExtra = 0;
    int rop2 = R2_COPYPEN, bkMode = OPAQUE, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    int arcDir = AD_COUNTERCLOCKWISE, mapMode = MM_TEXT, graphicsMode = GM_COMPATIBLE;
    COLORREF bk = 0xFFFFFF, text = 0, dcBrush = 0xFFFFFF, dcPen = 0;
    Point pos, brushOrg;
    Point winOrg, vpOrg;
    Size winExt{1, 1}, vpExt{1, 1};
    Xf world;
    float miter = 10.0f;
    bool hasClip = false;
    Region clip;   // device coordinates
    uint64_t clipGen = 0;   // changes with every change of clip
    HBITMAP bitmap = 0;
    Handle palette = 0;   // 0: the stock palette
    Path path;
};
struct Recorder;
struct DcState : Ext {
    DcVals v;
    Recorder* rec = nullptr;   // a recording context's recorder, owned by the metafile module
    std::vector<DcVals> saved;
    // The clip cut to the surface, for drawing: far parts of a clip cost nothing.
    Region clipCut;
    uint64_t cutGen = ~uint64_t{0};
    Rect cutLimit;
};
uint64_t NextClipGen();
DcState* State(HDC dc);   // made on first use; null for no context

// ---- recording contexts ----
// A metafile's context carries a recorder: every drawing call on it is told to the
// recorder, in the caller's logical terms, before the context carries it out.
enum class RecOp : uint8_t {
    SaveDC, RestoreDC, SetROP2, SetBkMode, SetBkColor, SetTextColor, SetPolyFillMode, SetStretchBltMode,
    SetArcDirection, SetTextAlign, SetBrushOrg, SetMiterLimit, MoveTo, SetMapMode, SetWindowOrg, SetWindowExt,
    SetViewportOrg, SetViewportExt, OffsetViewportOrg, OffsetWindowOrg, SetWorldTransform, ModifyWorldTransform,
    Select, SelectPalette, RealizePalette, SelectClipRgn, IntersectClipRect, ExcludeClipRect, OffsetClipRgn,
    SelectClipPath, LineTo, Polyline, PolylineTo, PolyPolyline, PolyBezier, PolyBezierTo, Polygon, PolyPolygon,
    Rectangle, RoundRect, Ellipse, Arc, ArcTo, Pie, Chord, FillRect, FrameRect, InvertRect, SetPixel, FillRgn,
    PaintRgn, InvertRgn, FrameRgn, BeginPath, EndPath, AbortPath, CloseFigure, FlattenPath, StrokePath, FillPath,
    StrokeAndFillPath, PatBlt, StretchBlt, StretchDIBits, SetDIBitsToDevice, ExtTextOut,
};
struct RecCall {
    RecOp op;
    int32_t v[10] = {};           // numbers and coordinates, in the call's order
    const Point* pts = nullptr;   // point lists
    uint32_t count = 0;
    const uint32_t* counts = nullptr;   // poly-figure sizes
    uint32_t parts = 0;
    Handle obj = 0;               // object, region or source context
    uint32_t u = 0;               // raster operation, mode or usage
    const void* data = nullptr;   // bits, or UTF-16 text
    size_t size = 0;
    const void* info = nullptr;   // bitmap header and colours, or text advances
    size_t infoSize = 0;
    XForm xf = {};
    float f = 0;
};
struct Recorder {
    virtual ~Recorder() = default;
    virtual void Note(HDC dc, DcState& st, const RecCall& c) = 0;
    virtual void Forget(Handle object) = 0;   // the application deleted it
    virtual void Released(HDC dc) = 0;        // the context goes away
};
// The recorders alive, told of deleted objects.
std::vector<Recorder*>& LiveRecorders();
// The context's recorder and state, or null when it does not record.
DcState* RecorderState(HDC dc);
inline void Record(HDC dc, const RecCall& c) {
    if (DcState* st = RecorderState(dc)) st->rec->Note(dc, *st, c);
}
// Calls that are carried out through other calls record once: the inner ones are muted.
struct MuteRecorder {
    explicit MuteRecorder(HDC dc) : st(RecorderState(dc)), saved(st ? st->rec : nullptr) {
        if (st) st->rec = nullptr;
    }
    ~MuteRecorder() {
        if (st) st->rec = saved;
    }
    MuteRecorder(const MuteRecorder&) = delete;
    MuteRecorder& operator=(const MuteRecorder&) = delete;
    DcState* st;
    Recorder* saved;
};

// A context's pixels: a selected bitmap, or the surface of a window or the screen.
struct Target {
    SurfaceRef s;
    bool mono = false;   // a monochrome device surface
    Rect limit;          // surface bounds meet the clip box
    const Region* clip = nullptr;
    DcState* st = nullptr;
};
// `drawing` false: the pixels are only read, and a window showing a bitmap keeps showing it.
bool GetTarget(HDC dc, Target* out, bool drawing = true);

// ---- pixels ----
uint32_t PixelGet(const SurfaceRef& s, int32_t x, int32_t y);
void PixelPut(SurfaceRef& s, int32_t x, int32_t y, uint32_t v);
uint32_t ColourToPixel(const SurfaceRef& s, COLORREF c);
COLORREF PixelToColour(const SurfaceRef& s, uint32_t v);
uint64_t Rop3Word(uint64_t p, uint64_t s, uint64_t d, uint8_t rop);
inline uint8_t Rop2To3(int r2) {   // R2 code n: truth table n-1 over (pen, destination)
    unsigned t = static_cast<unsigned>(r2 - 1) & 15;
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        int p = (i >> 2) & 1, d = i & 1;
        if (t >> ((p << 1) | d) & 1) out |= static_cast<uint8_t>(1 << i);
    }
    return out;
}
// dst row bits [bitStart, bitStart+bitCount) = rop(P, S, D); p and s use the row's layout.
void RopRow(uint8_t* d, const uint8_t* s, const uint8_t* p, uint64_t bitStart, uint64_t bitCount, uint8_t rop);

// What a shape paints with, realised for one target.
struct Paint {
    bool none = true;
    bool solid = true;
    uint32_t value = 0;
    int32_t w = 0, h = 0, orgX = 0, orgY = 0;
    std::vector<uint32_t> values;   // w*h target pixels
    std::vector<uint8_t> opaque;    // w*h; 0 where a transparent hatch shows the destination
    bool hasMask = false;
};
Paint BrushPaint(const Target& t, Handle brush);
Paint BrushPaintOf(const Target& t, const BrushObj* brush);
Paint SolidPaint(const Target& t, COLORREF c);
// Paints spans of a region through ROP3 code rop (clipped by the target).
void PaintRegion(Target& t, const Region& r, const Paint& p, uint8_t rop);
// The polygons' fill painted as PaintRegion paints ScanPolygons' region within the target's limit.
void PaintPolygons(Target& t, const std::vector<Poly>& polys, int fillMode, const Paint& p, uint8_t rop);
// The same for whole points moved by (dx, dy).
void PaintPointPolygons(Target& t, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy,
                        int fillMode, const Paint& p, uint8_t rop, const PointBox* box = nullptr);
void PaintSpan(Target& t, int32_t y, int32_t x0, int32_t x1, const Paint& p, uint8_t rop);
// A clip of one rectangle narrows *L to what it leaves; false for any other clip or none.
bool RectClipLimit(const Target& t, Rect* L);
// Clipping of one span or pixel by the target's limit and clip region.
bool Visible(const Target& t, int32_t x, int32_t y);

// ---- coordinates ----
P64 ToDevice(const DcState& st, double x, double y);
void ToLogical(const DcState& st, int64_t x, int64_t y, double* lx, double* ly);
bool AxisAligned(const DcState& st);   // no rotation or shear on the way to the device
inline int64_t Clamp64(double v) {
    if (!(v == v)) return 0;
    if (v > 4.0e15) return static_cast<int64_t>(4.0e15);
    if (v < -4.0e15) return static_cast<int64_t>(-4.0e15);
    return static_cast<int64_t>(v);
}
// Clamp64(std::floor(v)) without the library call: every point of every shape comes here.
inline int64_t FloorClamp64(double v) {
    if (v > -4.0e15 && v < 4.0e15) {
        int64_t i = static_cast<int64_t>(v);
        return i - (static_cast<double>(i) > v);
    }
    return Clamp64(v);
}
// Rounded to the nearest, clamped to 32 bits; 0 for not a number.
inline int32_t ToInt32(double v) {
    if (!(v == v)) return 0;
    v = v + 0.5;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    double f = v < 0 && static_cast<double>(static_cast<int64_t>(v)) != v ? static_cast<double>(static_cast<int64_t>(v)) - 1
                                                                         : static_cast<double>(static_cast<int64_t>(v));
    return static_cast<int32_t>(f);
}

} // namespace os::gdi::internal
