// The Windows metafile recorder. The format has 16-bit coordinates, no world transform,
// no paths and no curves: coordinates are written after the context's world transform,
// curves are flattened, and a path is written when it is stroked or filled, as the
// polygons and lines it became. Objects take the lowest free slot, as players expect.
#include "mf_internal.h"

#include "os/bitmap.h"
#include "os/text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace os::metafile::internal {
namespace {

using namespace os::gdi;
using namespace os::gdi::internal;

// Rounds to the nearest integer, halves upwards, and saturates: 2.5 gives 3, -2.5 gives -2 and
// 40000 gives 32767. NaN is tested first because it would pass through the clamp, and converting
// it to an integer is undefined.
int32_t Clamp16(double v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
}

// Turns the drawing calls made on one context into metafile records. Note receives a call with the
// context's state, changes its coordinates into the format's and appends records to w; objects get
// their create record from Index when they are first used. w holds the records alone, and Finish
// closes them and puts the header in front. The number of an object is not written in its create
// record but follows from the order of creates and deletes, so slots must change exactly as the
// player's table will.
class WmfRecorder final : public Recorder {
public:
    HDC dc = 0;
    // Empty for a metafile kept in memory; Finish picks the header's type field by it.
    std::string file;
    Writer w;
    // The largest record in words, for the header. It starts at 3, the size of a record without
    // parameters.
    uint32_t maxRecord = 3;
    // The index is the object number in the file and 0 marks a free slot. The vector never
    // shrinks, so its size is the number of slots a player has to provide.
    std::vector<Handle> slots;
    // The reverse of slots for real handles. Temporary regions occupy a slot but have no entry
    // here.
    std::map<Handle, uint16_t> slotOf;

    // The list holds plain pointers, so the destructor has to take this one out again.
    WmfRecorder() { LiveRecorders().push_back(this); }
    ~WmfRecorder() override {
        auto& l = LiveRecorders();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }

    // Reserves the size field and returns its offset for End to fill in. Records can't nest: Index
    // and RegionObject write records of their own, so they must be called before Begin, not
    // between Begin and End.
    size_t Begin(uint16_t fn) {
        size_t at = w.size();
        w.u32(0);
        w.u16(fn);
        return at;
    }
    void End(size_t at) {
        // Sizes count 16-bit words, so an odd record gets a padding byte. A line record has 4 + 2
        // + 2 + 2 = 10 bytes and stores 5.
        if (w.size() % 2) w.u8(0);
        uint32_t words = static_cast<uint32_t>((w.size() - at) / 2);
        w.set32(at, words);
        maxRecord = std::max(maxRecord, words);
    }
    // The values must come in file order, which for most calls is the last argument first.
    void Simple(uint16_t fn, std::initializer_list<int32_t> words) {
        size_t at = Begin(fn);
        for (int32_t v : words) w.i16(v);
        End(at);
    }
    void Colour(uint16_t fn, COLORREF c) {
        size_t at = Begin(fn);
        w.u32(c);
        End(at);
    }

    // World-transformed coordinates: what the format calls logical.
    static PD W(const DcState& st, double x, double y) {
        // Outside the advanced mode the world transform doesn't apply. In it, a scale of 2 with a
        // shift of 10 takes x = 5 to 20. The window and viewport mapping is not applied here,
        // because it is recorded separately.
        if (st.v.graphicsMode != GM_ADVANCED) return PD{x, y};
        const Xf& m = st.v.world;
        return PD{x * m.m11 + y * m.m21 + m.dx, x * m.m12 + y * m.m22 + m.dy};
    }
    void Pt(const DcState& st, double x, double y) {   // x then y
        PD p = W(st, x, y);
        w.i16(Clamp16(p.x));
        w.i16(Clamp16(p.y));
    }
    // The box's corners, bottom, right, top, left as the format orders them.
    void BoxWords(const DcState& st, int32_t l, int32_t t, int32_t r, int32_t b) {
        PD a = W(st, l, t), c = W(st, r, b);
        w.i16(Clamp16(c.y));
        w.i16(Clamp16(c.x));
        w.i16(Clamp16(a.y));
        w.i16(Clamp16(a.x));
    }
    // A single factor for lengths without a direction, such as pen widths, font heights, corner
    // sizes and text advances. It is the square root of the area scale: 2 across and 8 down give
    // 4, and a pure rotation gives 1.
    double WorldScale(const DcState& st) {
        if (st.v.graphicsMode != GM_ADVANCED) return 1;
        const Xf& m = st.v.world;
        return std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
    }

    // ---- objects ----
    uint16_t FreeSlot() {
        for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) return static_cast<uint16_t>(i);
        slots.push_back(0);
        return static_cast<uint16_t>(slots.size() - 1);
    }
    void Free(uint16_t ih) {
        Simple(META_DELETEOBJECT, {ih});
        // The map entry is found through the handle still in the slot, so it must be erased before
        // the slot is cleared.
        slotOf.erase(slots[ih]);
        slots[ih] = 0;
    }
    void BrushRecord(const BrushObj& b) {
        if (b.style == BS_PATTERN || b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT) {
            std::vector<uint8_t> dib = PatternDib(b.pattern);
            size_t at = Begin(META_DIBCREATEPATTERNBRUSH);
            // The style tells the player how to colour the pattern: BS_PATTERN is drawn in the
            // text and background colours, BS_DIBPATTERN in the DIB's own.
            w.u16(b.pattern.mono ? BS_PATTERN : BS_DIBPATTERN);
            w.u16(DIB_RGB_COLORS);
            w.bytes(dib.data(), dib.size());
            End(at);
            return;
        }
        size_t at = Begin(META_CREATEBRUSHINDIRECT);
        w.u16(b.style);
        w.u32(b.colour);
        w.u16(static_cast<uint32_t>(b.hatch));
        End(at);
    }
    // A slot holding the object; fake handles (regions made here) pass `made`.
    int Index(const DcState& st, Handle h) {
        // The first use of an object writes its create record; later uses find the number here. A
        // handle of no known type gives -1, with no record written and no slot filled, and callers
        // then leave out what needed it.
        auto it = slotOf.find(h);
        if (it != slotOf.end()) return it->second;
        uint16_t ih = FreeSlot();
        if (os::bitmap::detail::IsPalette(h)) {
            size_t at = Begin(META_CREATEPALETTE);
            PutPalette(w, h);
            End(at);
        } else if (auto* pen = FindAs<PenObj>(h, Type::Pen)) {
            size_t at = Begin(META_CREATEPENINDIRECT);
            // The low 16 bits keep the line style along with the cap and join flags, which the
            // player looks at for wide pens.
            uint32_t style = pen->style & 0xFFFF;
            if ((pen->style & PS_STYLE_MASK) == PS_USERSTYLE || (pen->style & PS_STYLE_MASK) == PS_ALTERNATE)
                style = (style & ~PS_STYLE_MASK) | PS_DOT;   // the format has no dash lists
            w.u16(style);
            w.i16(Clamp16(pen->width * WorldScale(st)));
            // The width is stored as a point, and this is its y, which the player skips.
            w.i16(0);
            w.u32(pen->ext ? pen->brush.colour : pen->colour);
            End(at);
        } else if (auto* brush = FindAs<BrushObj>(h, Type::Brush)) {
            BrushRecord(*brush);
        } else if (os::font::LogFontA lf; FindAs<Object>(h, Type::Font) && os::font::GetFontLogFont(h, &lf)) {
            size_t at = Begin(META_CREATEFONTINDIRECT);
            // The format has no world transform: its logical units are the page's, so the
            // height (like a pen's width) is carried through the transform's scale.
            LogFont16Out(w, lf, static_cast<int32_t>(std::lround(std::clamp(lf.height * WorldScale(st), -32768.0, 32767.0))));
            End(at);
        } else {
            return -1;
        }
        // The slot is filled only after the create record is complete, so both tables change
        // together.
        slots[ih] = h;
        slotOf[h] = ih;
        return ih;
    }
    // A region written as the format's region object, in logical units; freed by the caller.
    int RegionObject(const DcState& st, const Region& r, bool device, bool raw = false) {
        // One scan per band of the region, with its edges as left and right pairs. With device
        // set, the region is in device units and goes back through the viewport and window
        // mapping; otherwise it is logical and goes through the world transform, unless raw asks
        // for the numbers as they are.
        struct Scan {
            int32_t top, bottom;
            std::vector<int32_t> xs;
        };
        std::vector<Scan> scans;
        // Undoes the window and viewport mapping. With both origins at 0, a window extent of 1000
        // and a viewport extent of 500, device x 50 becomes 100.
        auto page = [&](double x, double y) {   // device to the format's logical units
            const DcVals& v = st.v;
            return PD{(x - v.vpOrg.x) * v.winExt.cx / v.vpExt.cx + v.winOrg.x,
                      (y - v.vpOrg.y) * v.winExt.cy / v.vpExt.cy + v.winOrg.y};
        };
        DcState plain = st;
        plain.v.graphicsMode = GM_COMPATIBLE;
        const DcState& ws = raw ? plain : st;
        for (const Band& b : r.bands) {
            PD a = device ? page(0, b.top) : W(ws, 0, b.top), c = device ? page(0, b.bottom) : W(ws, 0, b.bottom);
            // A negative extent or scale swaps top and bottom, so they are put in order again
            // here, as the edges are below.
            Scan s{Clamp16(std::min(a.y, c.y)), Clamp16(std::max(a.y, c.y)), {}};
            for (const Span& sp : b.spans) {
                PD l = device ? page(sp.x0, b.top) : W(ws, sp.x0, b.top), rr = device ? page(sp.x1, b.top) : W(ws, sp.x1, b.top);
                s.xs.push_back(Clamp16(std::min(l.x, rr.x)));
                s.xs.push_back(Clamp16(std::max(l.x, rr.x)));
            }
            // Rounding to 16-bit units can flatten a thin band to no height, and such a band is
            // left out.
            if (s.bottom > s.top && !s.xs.empty()) scans.push_back(std::move(s));
        }
        // A vertical flip reverses the order of the bands, so the scans are sorted from the top
        // down again.
        std::sort(scans.begin(), scans.end(), [](const Scan& a, const Scan& b) { return a.top < b.top; });
        int32_t l = INT32_MAX, t = INT32_MAX, rgt = INT32_MIN, btm = INT32_MIN, maxScan = 0;
        size_t bytes = 22;
        for (const Scan& s : scans) {
            t = std::min(t, s.top), btm = std::max(btm, s.bottom);
            l = std::min(l, s.xs.front()), rgt = std::max(rgt, s.xs.back());
            maxScan = std::max<int32_t>(maxScan, static_cast<int32_t>(s.xs.size() / 2));
            bytes += 8 + 2 * s.xs.size();
        }
        // Without scans the bounds still hold their extreme starting values, so an empty region
        // gets a zero box.
        if (scans.empty()) l = t = rgt = btm = 0;
        // The size goes into a signed 16-bit field. A single rectangle takes 22 + 8 + 4 = 34
        // bytes; a region over the limit returns -1 before a slot is taken or a record begun.
        if (bytes > 0x7FFF) return -1;
        uint16_t ih = FreeSlot();
        size_t at = Begin(META_CREATEREGION);
        // The fields from here to the bounds fill 22 bytes, with the scan count at byte 10, where
        // ReadRegion looks for them.
        w.u16(0);
        w.i16(6);
        w.u32(0);
        w.i16(static_cast<int32_t>(bytes));
        w.i16(static_cast<int32_t>(scans.size()));
        w.i16(maxScan);
        for (int32_t v : {l, t, rgt, btm}) w.i16(v);
        for (const Scan& s : scans) {
            w.u16(static_cast<uint32_t>(s.xs.size()));
            w.i16(s.top);
            w.i16(s.bottom);
            for (int32_t x : s.xs) w.i16(x);
            w.u16(static_cast<uint32_t>(s.xs.size()));
        }
        End(at);
        slots[ih] = 0xFFFFFFFFu;   // held until freed below
        return ih;
    }
    // Must follow the record that used the region. The slot has no handle behind it and no entry
    // in slotOf, so clearing it is enough, and the next object gets the number again.
    void DropRegion(int ih) {
        Simple(META_DELETEOBJECT, {ih});
        slots[static_cast<size_t>(ih)] = 0;
    }

    void Forget(Handle object) override {
        // Drops the object's number if it has one. If the entry stayed, a new object with the same
        // handle value would be taken for the old one in Index and get no create record.
        auto it = slotOf.find(object);
        if (it != slotOf.end()) Free(it->second);
    }
    void Released(HDC) override { dc = 0; }

    // ---- figures ----
    void PolyOut(uint16_t fn, const DcState& st, const std::vector<PD>& pts) {
        // Fewer than two points make no figure, and a count above 32767 is beyond the limit kept
        // here, so in both cases no record is written. Points are expected before the world
        // transform; a caller with transformed points passes a state in compatible mode.
        if (pts.size() < 2 || pts.size() > 0x7FFF) return;
        size_t at = Begin(fn);
        w.u16(static_cast<uint32_t>(pts.size()));
        for (const PD& p : pts) {
            PD q = W(st, p.x, p.y);
            w.i16(Clamp16(q.x));
            w.i16(Clamp16(q.y));
        }
        End(at);
    }
    void PolyPolyOut(const DcState& st, const std::vector<std::vector<PD>>& polys) {
        size_t total = 0;
        for (const auto& p : polys) total += p.size();
        // The limit applies to the points of the whole set, and going over it drops the set, not
        // single polygons. The part counts precede the points in the record, hence the two loops
        // below.
        if (polys.empty() || total > 0x7FFF) return;
        size_t at = Begin(META_POLYPOLYGON);
        w.u16(static_cast<uint32_t>(polys.size()));
        for (const auto& p : polys) w.u16(static_cast<uint32_t>(p.size()));
        for (const auto& p : polys)
            for (const PD& q : p) {
                PD r = W(st, q.x, q.y);
                w.i16(Clamp16(r.x));
                w.i16(Clamp16(r.y));
            }
        End(at);
    }
    // Appends 16 points along the curve, ending exactly at d. The start is not appended, so the
    // caller must have it in out already. Halfway, at t = 0.5, the four points weigh 1/8, 3/8, 3/8
    // and 1/8. The points are passed by value because callers pass out.back(), and a reference to
    // it would dangle once push_back moves the storage.
    static void Bezier(std::vector<PD>& out, PD a, PD b, PD c, PD d) {
        for (int i = 1; i <= 16; ++i) {
            double t = i / 16.0, u = 1 - t;
            out.push_back(PD{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                             u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
        }
    }
    static std::vector<PD> Logical(const Point* p, uint32_t n) {
        std::vector<PD> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(PD{double(p[i].x), double(p[i].y)});
        return out;
    }
    // A path (device units) as the format's logical figures.
    void PathOut(const DcState& st, bool fill, bool stroke) {
        const Path& path = st.v.path;
        // Writes nothing until the path is complete.
        if (!path.done) return;
        const DcVals& v = st.v;
        auto page = [&](const PD& d) {
            return PD{(d.x - v.vpOrg.x) * v.winExt.cx / v.vpExt.cx + v.winOrg.x,
                      (d.y - v.vpOrg.y) * v.winExt.cy / v.vpExt.cy + v.winOrg.y};
        };
        struct Fig {
            std::vector<PD> pts;
            bool closed = false;
        };
        std::vector<Fig> figs;
        for (size_t i = 0; i < path.pts.size(); ++i) {
            uint8_t ty = path.types[i] & ~PT_CLOSEFIGURE;
            // A move starts a new figure, and so does the first point of a path that doesn't begin
            // with one.
            if (ty == PT_MOVETO || figs.empty()) figs.push_back(Fig{});
            Fig& f = figs.back();
            if (ty == PT_BEZIERTO && i + 2 < path.pts.size() && !f.pts.empty()) {
                // A curve takes three path points and starts at the figure's last one. Skipping
                // two more leaves i on the curve's end point, whose type byte is the one tested
                // for the close flag.
                Bezier(f.pts, f.pts.back(), page(path.pts[i]), page(path.pts[i + 1]), page(path.pts[i + 2]));
                i += 2;
            } else {
                f.pts.push_back(page(path.pts[i]));
            }
            if (path.types[i] & PT_CLOSEFIGURE) f.closed = true;
        }
        // Points here are already past the world transform: written as they are.
        DcState flat = st;
        flat.v.graphicsMode = GM_COMPATIBLE;
        if (fill) {
            std::vector<std::vector<PD>> polys;
            // Figures with a single point enclose nothing and are left out.
            for (Fig& f : figs)
                if (f.pts.size() > 1) polys.push_back(f.pts);
            // The outline comes with the fill only when stroked too.
            if (!stroke) Simple(META_SELECTOBJECT, {Index(st, GetStockObject(NULL_PEN))});
            PolyPolyOut(flat, polys);
            if (!stroke) Simple(META_SELECTOBJECT, {Index(st, st.v.pen)});
        } else if (stroke) {
            for (Fig& f : figs) {
                // A polyline record doesn't close itself, so the first point is repeated at the
                // end.
                if (f.closed && !f.pts.empty()) f.pts.push_back(f.pts.front());
                PolyOut(META_POLYLINE, flat, f.pts);
            }
        }
    }
    void Dib(size_t, const std::vector<uint8_t>& head, const void* bits, size_t n) {
        w.bytes(head.data(), head.size());
        w.bytes(bits, n);
    }

    // st has to be the state from before the call takes effect: the figures that continue a line
    // start at st.v.pos, and clip changes are combined with the old st.v.clip. The meaning of c.v
    // depends on the operation, usually the call's arguments in order. A call that can't be
    // expressed is left out without an error.
    void Note(HDC, DcState& st, const RecCall& c) override {
        const int32_t* v = c.v;
        // While a path is open, lines and shapes belong to the path and not to the picture. They
        // reach the file through PathOut, and writing them here as well would draw them twice.
        bool inPath = st.v.path.open;
        switch (c.op) {
        case RecOp::SaveDC: Simple(META_SAVEDC, {}); break;
        case RecOp::RestoreDC: Simple(META_RESTOREDC, {v[0]}); break;
        case RecOp::SetROP2: Simple(META_SETROP2, {v[0]}); break;
        case RecOp::SetBkMode: Simple(META_SETBKMODE, {v[0]}); break;
        case RecOp::SetBkColor: Colour(META_SETBKCOLOR, static_cast<COLORREF>(v[0])); break;
        case RecOp::SetTextColor: Colour(META_SETTEXTCOLOR, static_cast<COLORREF>(v[0])); break;
        case RecOp::SetPolyFillMode: Simple(META_SETPOLYFILLMODE, {v[0]}); break;
        case RecOp::SetStretchBltMode: Simple(META_SETSTRETCHBLTMODE, {v[0]}); break;
        case RecOp::SetTextAlign: Simple(META_SETTEXTALIGN, {v[0]}); break;
        case RecOp::SetMapMode: Simple(META_SETMAPMODE, {v[0]}); break;
        // v holds x before y, and the record wants y first, so the pairs are swapped here and in
        // the origin and extent cases below.
        case RecOp::SetWindowOrg: Simple(META_SETWINDOWORG, {v[1], v[0]}); break;
        case RecOp::SetWindowExt: Simple(META_SETWINDOWEXT, {v[1], v[0]}); break;
        case RecOp::SetViewportOrg: Simple(META_SETVIEWPORTORG, {v[1], v[0]}); break;
        case RecOp::SetViewportExt: Simple(META_SETVIEWPORTEXT, {v[1], v[0]}); break;
        case RecOp::OffsetWindowOrg: Simple(META_OFFSETWINDOWORG, {v[1], v[0]}); break;
        case RecOp::OffsetViewportOrg: Simple(META_OFFSETVIEWPORTORG, {v[1], v[0]}); break;
        case RecOp::Select: {
            // Index may write a create record first. If it returns -1, the selection is left out
            // and the earlier object stays selected in the playback.
            int ih = Index(st, c.obj);
            if (ih >= 0) Simple(META_SELECTOBJECT, {ih});
            break;
        }
        case RecOp::SelectPalette: {
            if (c.obj == os::bitmap::GetStockPalette()) break;
            int ih = Index(st, c.obj);
            if (ih >= 0) Simple(META_SELECTPALETTE, {ih});
            break;
        }
        case RecOp::RealizePalette: Simple(META_REALIZEPALETTE, {}); break;
        case RecOp::SelectClipRgn: {
            if (!c.obj) {   // no clipping: a region over the whole coordinate range
                // The raw flag keeps the world transform from moving or shrinking this rectangle.
                int ih = RegionObject(st, RectRegion(-32768, -32768, 32767, 32767), false, true);
                if (ih < 0) break;
                Simple(META_SELECTCLIPREGION, {ih});
                DropRegion(ih);
                break;
            }
            RegionObj* r = FindRegion(c.obj);
            if (!r) break;
            Region target = r->rgn;
            // The record replaces the clip region, so other modes are worked out here and the
            // result is written. With no clip set, RGN_AND and RGN_OR write the region alone and
            // the remaining modes write nothing. The clip is in device units, hence the device
            // flag below.
            if (c.u != RGN_COPY && st.v.hasClip) target = Combine(st.v.clip, r->rgn, static_cast<int>(c.u));
            else if (c.u != RGN_COPY && c.u != RGN_AND && c.u != RGN_OR) break;
            int ih = RegionObject(st, target, true);
            if (ih < 0) break;
            Simple(META_SELECTCLIPREGION, {ih});
            DropRegion(ih);
            break;
        }
        case RecOp::IntersectClipRect:
        case RecOp::ExcludeClipRect: {
            size_t at = Begin(c.op == RecOp::IntersectClipRect ? META_INTERSECTCLIPRECT : META_EXCLUDECLIPRECT);
            BoxWords(st, v[0], v[1], v[2], v[3]);
            End(at);
            break;
        }
        case RecOp::OffsetClipRgn: Simple(META_OFFSETCLIPRGN, {v[1], v[0]}); break;
        case RecOp::SelectClipPath: {   // the format has no paths: the region the path encloses
            if (!st.v.path.done) break;
            // The fill mode decides which overlapping parts of the path count as inside. From here
            // on the region is handled like the one in SelectClipRgn.
            Region target = PathRegion(st.v.path, st.v.fillMode);
            if (c.u != RGN_COPY && st.v.hasClip) target = Combine(st.v.clip, target, static_cast<int>(c.u));
            else if (c.u != RGN_COPY && c.u != RGN_AND && c.u != RGN_OR) break;
            int ih = RegionObject(st, target, true);
            if (ih < 0) break;
            Simple(META_SELECTCLIPREGION, {ih});
            DropRegion(ih);
            break;
        }
        case RecOp::MoveTo: {
            size_t at = Begin(META_MOVETO);
            PD p = W(st, v[0], v[1]);
            w.i16(Clamp16(p.y));
            w.i16(Clamp16(p.x));
            End(at);
            break;
        }
        case RecOp::LineTo: {
            if (inPath) break;
            size_t at = Begin(META_LINETO);
            PD p = W(st, v[0], v[1]);
            w.i16(Clamp16(p.y));
            w.i16(Clamp16(p.x));
            End(at);
            break;
        }
        case RecOp::Polyline:
        case RecOp::PolylineTo:
        case RecOp::PolyBezier:
        case RecOp::PolyBezierTo: {
            if (inPath || !c.pts || !c.count || c.count > 0x7FFF) break;
            std::vector<PD> in = Logical(c.pts, c.count), pts;
            bool to = c.op == RecOp::PolylineTo || c.op == RecOp::PolyBezierTo;
            // The To forms continue from the current position, which becomes the first point of
            // the figure.
            if (to) pts.push_back(PD{double(st.v.pos.x), double(st.v.pos.y)});
            if (c.op == RecOp::PolyBezier || c.op == RecOp::PolyBezierTo) {
                size_t i = 0;
                // Without a current position the first given point is the start, and the rest are
                // taken in threes. Four points therefore make one curve and 17 polyline points; a
                // remainder of one or two points is ignored.
                if (!to) pts.push_back(in[i++]);
                for (; i + 2 < in.size(); i += 3) Bezier(pts, pts.back(), in[i], in[i + 1], in[i + 2]);
            } else {
                pts.insert(pts.end(), in.begin(), in.end());
            }
            PolyOut(META_POLYLINE, st, pts);
            if (to) {   // the current position moves with the figure
                size_t at = Begin(META_MOVETO);
                PD p = W(st, c.pts[c.count - 1].x, c.pts[c.count - 1].y);
                w.i16(Clamp16(p.y));
                w.i16(Clamp16(p.x));
                End(at);
            }
            break;
        }
        case RecOp::Polygon:
            if (!inPath && c.pts && c.count <= 0x7FFF) PolyOut(META_POLYGON, st, Logical(c.pts, c.count));
            break;
        case RecOp::PolyPolyline:
        case RecOp::PolyPolygon: {
            if (inPath || !c.pts || !c.counts || !c.parts || c.parts > 0x7FFF) break;
            std::vector<std::vector<PD>> polys;
            size_t at = 0;
            for (uint32_t i = 0; i < c.parts; ++i) {
                // The signed cast turns very large counts negative, so they fail this test too.
                // The figures are written after the loop, so a bad count abandons the call with
                // nothing written.
                if (static_cast<int32_t>(c.counts[i]) < 2 || c.counts[i] > 0x7FFF) return;
                polys.push_back(Logical(c.pts + at, c.counts[i]));
                at += c.counts[i];
            }
            if (c.op == RecOp::PolyPolygon) PolyPolyOut(st, polys);
            else
                for (const auto& p : polys) PolyOut(META_POLYLINE, st, p);
            break;
        }
        case RecOp::Rectangle:
        case RecOp::Ellipse: {
            if (inPath) break;
            size_t at = Begin(c.op == RecOp::Rectangle ? META_RECTANGLE : META_ELLIPSE);
            BoxWords(st, v[0], v[1], v[2], v[3]);
            End(at);
            break;
        }
        case RecOp::RoundRect: {
            if (inPath) break;
            size_t at = Begin(META_ROUNDRECT);
            double s = WorldScale(st);
            // The corner height and width come first, scaled without direction, and the box
            // follows, which matches the player's reading from S(0) to S(5).
            w.i16(Clamp16(v[5] * s));
            w.i16(Clamp16(v[4] * s));
            BoxWords(st, v[0], v[1], v[2], v[3]);
            End(at);
            break;
        }
        case RecOp::Arc:
        case RecOp::ArcTo:
        case RecOp::Pie:
        case RecOp::Chord: {
            if (inPath) break;
            if (c.op == RecOp::ArcTo) {   // a line to the start, the arc, and the position at its end
                size_t at = Begin(META_LINETO);
                PD p = W(st, v[4], v[5]);
                w.i16(Clamp16(p.y));
                w.i16(Clamp16(p.x));
                End(at);
            }
            size_t at = Begin(c.op == RecOp::Pie ? META_PIE : c.op == RecOp::Chord ? META_CHORD : META_ARC);
            PD e = W(st, v[6], v[7]), s = W(st, v[4], v[5]);
            w.i16(Clamp16(e.y));
            w.i16(Clamp16(e.x));
            w.i16(Clamp16(s.y));
            w.i16(Clamp16(s.x));
            BoxWords(st, v[0], v[1], v[2], v[3]);
            End(at);
            break;
        }
        case RecOp::FillRect:
        case RecOp::FrameRect: {
            if (!c.obj) break;
            int ih = Index(st, c.obj);
            if (ih < 0) break;
            // The format has no fill or frame record for rectangles, so the brush is selected, the
            // area painted by pattern blits, and the context's own brush selected again at the
            // end.
            Simple(META_SELECTOBJECT, {ih});
            auto pat = [&](int32_t x, int32_t y, int32_t cx, int32_t cy) {
                size_t at = Begin(META_PATBLT);
                w.u32(PATCOPY);
                // The far corner is transformed too and the size taken as the difference, so the
                // transform's shift doesn't enter it. Adding in double avoids an integer overflow
                // at the far edge.
                PD a = W(st, x, y), b = W(st, static_cast<double>(x) + cx, static_cast<double>(y) + cy);
                w.i16(Clamp16(b.y - a.y));
                w.i16(Clamp16(b.x - a.x));
                w.i16(Clamp16(a.y));
                w.i16(Clamp16(a.x));
                End(at);
            };
            int32_t l = v[0], t = v[1], r = v[2], b = v[3];
            if (c.op == RecOp::FillRect) {
                pat(l, t, r - l, b - t);
            } else if (r > l && b > t) {
                // The frame is four strips one unit thick that don't overlap. For a box from 0, 0
                // to 10, 6 these are rows 0 and 5 at full width, then columns 0 and 9 from row 1,
                // four units high. The tests leave out strips that would coincide or be empty in
                // thin boxes.
                pat(l, t, r - l, 1);
                if (b - t > 1) pat(l, b - 1, r - l, 1);
                if (b - t > 2) {
                    pat(l, t + 1, 1, b - t - 2);
                    if (r - l > 1) pat(r - 1, t + 1, 1, b - t - 2);
                }
            }
            int back = Index(st, st.v.brush);
            if (back >= 0) Simple(META_SELECTOBJECT, {back});
            break;
        }
        case RecOp::InvertRect:
        case RecOp::PatBlt: {
            bool inv = c.op == RecOp::InvertRect;
            // InvertRect passes two corners and PatBlt a corner and a size, so the corners are
            // turned into a size first.
            int32_t x = v[0], y = v[1], cx = inv ? v[2] - v[0] : v[2], cy = inv ? v[3] - v[1] : v[3];
            size_t at = Begin(META_PATBLT);
            w.u32(inv ? DSTINVERT : c.u);
            PD a = W(st, x, y), b = W(st, static_cast<double>(x) + cx, static_cast<double>(y) + cy);
            w.i16(Clamp16(b.y - a.y));
            w.i16(Clamp16(b.x - a.x));
            w.i16(Clamp16(a.y));
            w.i16(Clamp16(a.x));
            End(at);
            break;
        }
        case RecOp::SetPixel: {
            size_t at = Begin(META_SETPIXEL);
            w.u32(static_cast<uint32_t>(v[2]));
            PD p = W(st, v[0], v[1]);
            w.i16(Clamp16(p.y));
            w.i16(Clamp16(p.x));
            End(at);
            break;
        }
        case RecOp::FillRgn:
        case RecOp::PaintRgn:
        case RecOp::InvertRgn:
        case RecOp::FrameRgn: {
            RegionObj* r = FindRegion(c.obj);
            if (!r) break;
            int brush = -1;
            if (c.op == RecOp::FillRgn || c.op == RecOp::FrameRgn) {
                // The brush gets its number before the temporary region takes a slot, and a brush
                // that can't be recorded stops the case before a region has been written.
                brush = Index(st, c.u);
                if (brush < 0) break;
            }
            // Here the region is in logical units, not device units as in the clip cases, so it
            // goes through the world transform.
            int ih = RegionObject(st, r->rgn, false);
            if (ih < 0) break;
            if (c.op == RecOp::FillRgn) Simple(META_FILLREGION, {ih, brush});
            else if (c.op == RecOp::FrameRgn) Simple(META_FRAMEREGION, {ih, brush, v[1], v[0]});
            else Simple(c.op == RecOp::PaintRgn ? META_PAINTREGION : META_INVERTREGION, {ih});
            DropRegion(ih);
            break;
        }
        case RecOp::StrokePath: PathOut(st, false, true); break;
        case RecOp::FillPath: PathOut(st, true, false); break;
        case RecOp::StrokeAndFillPath: PathOut(st, true, true); break;
        case RecOp::StretchBlt: {
            uint8_t r3 = static_cast<uint8_t>(c.u >> 16);
            // Finds out whether the raster operation depends on the source. In its code byte the
            // results for source 1 lie two bits above those for source 0, so the halves are
            // compared. SRCCOPY, 0xCC, gives 0x33 against 0 and needs the source; PATCOPY, 0xF0,
            // gives 0x30 twice and doesn't, so a pattern blit is enough.
            bool usesS = ((r3 >> 2) & 0x33) != (r3 & 0x33);
            PD a = W(st, v[0], v[1]), b = W(st, static_cast<double>(v[0]) + v[2], static_cast<double>(v[1]) + v[3]);
            if (!usesS) {
                size_t at = Begin(META_PATBLT);
                w.u32(c.u);
                w.i16(Clamp16(b.y - a.y));
                w.i16(Clamp16(b.x - a.x));
                w.i16(Clamp16(a.y));
                w.i16(Clamp16(a.x));
                End(at);
                break;
            }
            Target t;
            if (!GetTarget(c.obj, &t)) break;
            // The source rectangle's pixels as a 24-bit or 1-bit DIB, through a scratch context.
            std::vector<uint8_t> head, data;
            if (!SourceBits(c.obj, st, v[4], v[5], v[6], v[7], &head, &data)) break;
            int32_t sw = 0, sh = 0;
            // SourceBits measures the rectangle in source pixels, which may differ from the
            // logical size in v, so width and height are taken from the header it made.
            std::memcpy(&sw, head.data() + 4, 4);
            std::memcpy(&sh, head.data() + 8, 4);
            size_t at = Begin(META_STRETCHDIB);
            w.u32(c.u);
            w.u16(DIB_RGB_COLORS);
            // The DIB contains just the source rectangle, so its source origin is 0, 0.
            for (int32_t x : {sh, sw, 0, 0}) w.i16(x);
            w.i16(Clamp16(b.y - a.y));
            w.i16(Clamp16(b.x - a.x));
            w.i16(Clamp16(a.y));
            w.i16(Clamp16(a.x));
            Dib(at, head, data.data(), data.size());
            End(at);
            break;
        }
        case RecOp::StretchDIBits:
        case RecOp::SetDIBitsToDevice: {
            os::bitmap::BitmapInfoHeader h;
            if (!c.info || !c.data || !os::bitmap::ReadInfoHeader(static_cast<const uint8_t*>(c.info), c.infoSize, &h)) break;
            // The same table size rule as in the player's DibAt, so that both sides agree on where
            // the pixels start.
            uint64_t colours = h.bitCount <= 8 ? (h.clrUsed && h.clrUsed < (1u << h.bitCount) ? h.clrUsed : 1u << h.bitCount) : 0;
            uint64_t hb = h.size + 4 * colours;
            // The height is widened before it is negated, since the lowest 32-bit value has no
            // positive counterpart.
            uint64_t rows = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
            // This call may pass a part of the image, and v[7] is the number of rows the caller
            // supplies.
            if (c.op == RecOp::SetDIBitsToDevice) rows = std::min<uint64_t>(rows, static_cast<uint32_t>(v[7]));
            uint64_t need = static_cast<uint64_t>(os::bitmap::DibRowBytes(h.width, h.bitCount)) * rows;
            // Header and pixels must lie within the sizes the caller gave before they are copied.
            // The last limit keeps the record's length in range.
            if (hb > c.infoSize || need > c.size || hb + need > 0x7FFFFFF0ull) break;
            std::vector<uint8_t> head(static_cast<const uint8_t*>(c.info), static_cast<const uint8_t*>(c.info) + hb);
            PD a = W(st, v[0], v[1]), b = W(st, static_cast<double>(v[0]) + v[2], static_cast<double>(v[1]) + v[3]);
            if (c.op == RecOp::StretchDIBits) {
                size_t at = Begin(META_STRETCHDIB);
                w.u32(c.u);
                w.u16(DIB_RGB_COLORS);
                // Source height, width, y and x, in the order the player reads them.
                for (int i : {7, 6, 5, 4}) w.i16(v[i]);
                w.i16(Clamp16(b.y - a.y));
                w.i16(Clamp16(b.x - a.x));
                w.i16(Clamp16(a.y));
                w.i16(Clamp16(a.x));
                Dib(at, head, c.data, static_cast<size_t>(need));
                End(at);
            } else {
                size_t at = Begin(META_SETDIBTODEV);
                w.u16(DIB_RGB_COLORS);
                // Row count, first row, source y and x, then height and width. The size stays
                // untransformed, as this record copies pixels without stretching; only the
                // position goes through W.
                for (int i : {7, 6, 5, 4, 3, 2}) w.i16(v[i]);
                w.i16(Clamp16(a.y));
                w.i16(Clamp16(a.x));
                Dib(at, head, c.data, static_cast<size_t>(need));
                End(at);
            }
            break;
        }
        case RecOp::ExtTextOut: {
            // c.data holds 16-bit characters stored low byte first, so n counts characters, not
            // bytes.
            uint32_t n = static_cast<uint32_t>(c.size / 2);
            if (n > 0x7FFF || !c.data) break;
            size_t at = Begin(META_EXTTEXTOUT);
            PD p = W(st, v[0], v[1]);
            w.i16(Clamp16(p.y));
            w.i16(Clamp16(p.x));
            w.i16(static_cast<int32_t>(n));
            w.u16(static_cast<uint32_t>(v[2]) & 0x6);   // clipped, opaque: the rectangle follows
            // The rectangle may be present only with these option bits, because the player uses
            // the same bits to find where the text starts.
            if (v[2] & 0x6) {
                PD a = W(st, v[3], v[4]), b = W(st, v[5], v[6]);
                for (double q : {a.x, a.y, b.x, b.y}) w.i16(Clamp16(q));
            }
            // The format's text is 8-bit: the Western code page, byte values kept as they are.
            const uint8_t* s = static_cast<const uint8_t*>(c.data);
            for (uint32_t i = 0; i < n; ++i) {
                // A 16-bit unit becomes exactly one byte, so the count written above and the
                // advances below stay matched to the text. Codes below 0x80 and from 0xA0 to 0xFF
                // are kept as they are; the others go through code page 1252, where the euro sign
                // becomes 0x80, and what has no place there becomes a question mark.
                char16_t u = static_cast<char16_t>(s[2 * i] | s[2 * i + 1] << 8);
                char b = '?';
                if (u < 0x80 || (u >= 0xA0 && u < 0x100)) b = static_cast<char>(u);
                else os::text::WideCharToMultiByte(1252, &u, 1, &b, 1, "?", nullptr);
                w.u8(static_cast<uint8_t>(b));
            }
            // The player looks for the advances at an even offset, so odd text is padded: three
            // characters take 4 bytes.
            if (n % 2) w.u8(0);
            // The advances arrive as 32-bit values, low byte first, and are written only when
            // there is one for each character. They are scaled like the font height so that the
            // spacing fits the glyphs.
            if (c.info && c.infoSize >= static_cast<size_t>(n) * 4) {   // the advances, 16-bit
                const uint8_t* a = static_cast<const uint8_t*>(c.info);
                for (uint32_t i = 0; i < n; ++i) {
                    int32_t v32 = static_cast<int32_t>(static_cast<uint32_t>(a[4 * i]) | static_cast<uint32_t>(a[4 * i + 1]) << 8 |
                                                       static_cast<uint32_t>(a[4 * i + 2]) << 16 |
                                                       static_cast<uint32_t>(a[4 * i + 3]) << 24);
                    w.i16(Clamp16(v32 * WorldScale(st)));
                }
            }
            End(at);
            break;
        }
        default: break;
        }
    }

    bool SourceBits(HDC src, const DcState& dst, int32_t sx, int32_t sy, int32_t sw, int32_t sh, std::vector<uint8_t>* head,
                    std::vector<uint8_t>* data);

    std::vector<uint8_t> Finish() {
        // The end record goes in before the header is built, so that the total size includes it.
        // It is appended to w itself, so this must run once per recording.
        Simple(META_EOF, {});
        Writer h;
        h.u16(file.empty() ? 1 : 2);
        // The header's own size in words, for the 18 bytes written here.
        h.u16(9);
        h.u16(0x300);
        h.u32(static_cast<uint32_t>((kWmfHeaderBytes + w.size()) / 2));
        // The player sizes its object table from this field, so it must cover the highest slot
        // ever used and not just the objects still alive.
        h.u16(static_cast<uint32_t>(std::min<size_t>(slots.size(), 0xFFFF)));
        h.u32(maxRecord);
        h.u16(0);
        h.bytes(w.b.data(), w.b.size());
        return std::move(h.b);
    }
};

bool WmfRecorder::SourceBits(HDC src, const DcState& dst, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             std::vector<uint8_t>* head, std::vector<uint8_t>* data) {
    Target t;
    if (!GetTarget(src, &t)) return false;
    // The source rectangle is converted to device pixels by its two corners. The smaller
    // coordinates become the origin, so a flipped mapping still gives a positive size.
    P64 a = ToDevice(*t.st, sx, sy), b = ToDevice(*t.st, static_cast<double>(sx) + sw, static_cast<double>(sy) + sh);
    int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), W = std::llabs(b.x - a.x), H = std::llabs(b.y - a.y);
    // An empty rectangle has nothing to store, and the upper limit bounds the memory taken below.
    // The caller then writes no record.
    if (W <= 0 || H <= 0 || W > 16384 || H > 16384) return false;
    bool mono = t.s.bits == 1;
    uint32_t bits = mono ? 1 : 24;
    uint32_t rb = os::bitmap::DibRowBytes(static_cast<int32_t>(W), bits);
    PutInfoHeader(head, W, H, bits, rb);
    if (mono) {
        for (int i = 0; i < 2; ++i) {
            // A device-coloured monochrome source has no colours of its own: a 0 bit takes the
            // destination's text colour and a 1 bit its background colour. Other monochrome
            // sources bring their own table, with zero entries for colours it lacks.
            COLORREF c = t.s.device ? (i ? dst.v.bk : dst.v.text) : 0;
            RGBQuad q = t.s.device ? RGBQuad{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0}
                                   : (static_cast<uint32_t>(i) < t.s.colourCount ? t.s.colours[i] : RGBQuad{});
            head->insert(head->end(), {q.blue, q.green, q.red, 0});
        }
    }
    data->assign(static_cast<size_t>(rb) * static_cast<size_t>(H), 0);
    for (int64_t y = 0; y < H; ++y) {
        // Rows are stored bottom-up to match the positive height: with H = 3, y = 0 fills row 2.
        uint8_t* row = data->data() + static_cast<size_t>(H - 1 - y) * rb;
        for (int64_t x = 0; x < W; ++x) {
            int64_t px = x0 + x, py = y0 + y;
            // Parts of the rectangle outside the surface are stored as zero, so PixelGet runs only
            // on coordinates that exist.
            bool in = px >= 0 && py >= 0 && px < t.s.width && py < t.s.height;
            uint32_t v = in ? PixelGet(t.s, static_cast<int32_t>(px), static_cast<int32_t>(py)) : 0;
            if (mono) {
                // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
                if (v & 1) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                COLORREF c = in ? PixelToColour(t.s, v) : 0;
                // A COLORREF has red in its lowest byte, while 24-bit DIB pixels are stored blue,
                // green, red.
                row[3 * x] = static_cast<uint8_t>(c >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c);
            }
        }
    }
    return true;
}

// Owns the recorders of the open contexts by handle. DcState::rec is a plain pointer to the same
// object, so an entry must outlive the context's link to it.
struct Recorders {
    std::map<HDC, std::unique_ptr<WmfRecorder>> open;
} g_wmf;

} // namespace

HDC NewWmfContext(const char* file) {
    DcState* st = nullptr;
    HDC dc = NewRecordingContext(0, &st);
    if (!dc) return 0;
    auto r = std::make_unique<WmfRecorder>();
    r->dc = dc;
    if (file) r->file = file;
    // The context keeps the bare pointer, taken before the owner is moved into the map. The move
    // leaves the recorder at its address, so the pointer stays valid.
    st->rec = r.get();
    g_wmf.open[dc] = std::move(r);
    return dc;
}

bool FinishWmf(HDC dc, std::vector<uint8_t>* out, std::string* file) {
    return FinishRecording(g_wmf.open, dc, out, file);
}

} // namespace os::metafile::internal
