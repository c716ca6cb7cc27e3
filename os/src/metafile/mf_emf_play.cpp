// The enhanced metafile player. The metafile's own mapping and world transform are kept
// on a shadow context; the target draws under one world transform made of them, the
// frame-to-rectangle mapping and the caller's world transform, so the target's map mode
// stays the caller's. Objects live in the player's own table; the caller's state comes
// back with one RestoreDC.
#include "mf_internal.h"

#include "os/bitmap.h"
#include "os/font.h"

#include <algorithm>
#include <cmath>

namespace os::metafile::internal {
namespace {

using namespace os::gdi;
using namespace os::gdi::internal;

// Points are row vectors: x' = x*m11 + y*m21 + dx, and y' takes m12, m22 and dy. The order
// matters. With a scaling by 2 and b moving by 10, 5 goes to 10 and then 20, and r.dx is 10;
// swapped, r.dx would be 20.
Xf Then(const Xf& a, const Xf& b) {   // a, then b
    Xf r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
    r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
    return r;
}
Xf PageOf(const DcVals& v) {
    Xf p;
    p.m11 = static_cast<double>(v.vpExt.cx) / v.winExt.cx;
    p.m22 = static_cast<double>(v.vpExt.cy) / v.winExt.cy;
    p.dx = v.vpOrg.x - v.winOrg.x * p.m11;
    p.dy = v.vpOrg.y - v.winOrg.y * p.m22;
    return p;
}
// Outside GM_ADVANCED the stored world transform does not count, and the default Xf stands in as
// the identity.
Xf WorldOf(const DcVals& v) { return v.graphicsMode == GM_ADVANCED ? v.world : Xf{}; }

// State of one playback. PlayEmf fills it and sets rec and n before each call of One. The
// destructor frees the shadow context and the clip copy, but not objs: PlayEmf deletes those
// itself, after RestoreDC has put the caller's objects back into the target.
struct Player {
    HDC dc = 0, shadow = 0;
    Xf base;         // metafile device units to the target's logical units, the caller's world included
    Xf toDevice;     // metafile device units to the target's device units
    // Indexed by the handle numbers the records use. Slot 0 is refused by Obj and Put, and a zero
    // entry means the slot is empty.
    std::vector<Handle> objs;
    HRGN callerClip = 0;
    // depth0 is the save level from before the first record; saves counts the levels that the
    // metafile's own SAVEDC records have open above it.
    int depth0 = 0, saves = 0;
    const uint8_t* rec = nullptr;
    uint32_t n = 0;

    ~Player() {
        if (shadow) os::bitmap::DeleteDC(shadow);
        if (callerClip) DeleteObject(callerClip);
    }

    // Rebuilds the target's world transform: the shadow's world, then the shadow's page mapping,
    // then base. It must follow each change to the shadow's mapping, otherwise later records draw
    // with the old one.
    void Update() {
        DcState* s = State(shadow);
        Xf m = Then(Then(WorldOf(s->v), PageOf(s->v)), base);
        XForm x{static_cast<float>(m.m11), static_cast<float>(m.m12), static_cast<float>(m.m21),
                static_cast<float>(m.m22), static_cast<float>(m.dx), static_cast<float>(m.dy)};
        // A zero determinant would flatten the drawing to a line or a point, so such a transform
        // is not set and the target keeps the one it had. The test uses the floats that are handed
        // over, not the doubles they came from.
        if (x.eM11 * x.eM22 - x.eM12 * x.eM21 != 0) SetWorldTransform(dc, &x);
    }
    // Cuts the target's clip back to the region the caller had set. It is called after the region
    // and path clip records, which can replace or widen the clip; without it the metafile could
    // draw outside the caller's region. If the caller had no region there is nothing to apply.
    void ReClip() {
        if (callerClip) ExtSelectClipRgn(dc, callerClip, RGN_AND);
    }
    // Turns a record's handle number into a real handle, either a stock object or a table entry.
    // *ok is written on failure alone, so callers must set it to true first. The failing returns
    // use the comma operator: they clear *ok and give 0.
    Handle Obj(uint32_t ih, bool* ok) {
        if (ih & kStockFlag) {
            uint32_t i = ih & ~kStockFlag;
            if (i == DEFAULT_PALETTE) return os::bitmap::GetStockPalette();
            // There is no stock object 9, and DC_PEN is the highest index accepted. The default
            // palette was dealt with above because it comes from the bitmap module.
            if (i > DC_PEN || i == 9) return *ok = false, 0;
            return GetStockObject(static_cast<int>(i));
        }
        if (ih == 0 || ih >= objs.size() || !objs[ih]) return *ok = false, 0;
        return objs[ih];
    }
    // Takes ownership of h: it is stored, or deleted when the index is out of range. An object
    // already in the slot is deleted first. A zero h with a good index still gives true and leaves
    // the slot empty, so a later select of that index fails in Obj.
    bool Put(uint32_t ih, Handle h) {
        if (ih == 0 || ih >= objs.size()) {
            if (h) DeleteObject(h);
            return false;
        }
        if (objs[ih]) DeleteObject(objs[ih]);
        objs[ih] = h;
        return true;
    }
    // A DIB of the record: info and bits inside the record, past its fixed part.
    bool Dib(Reader& r, uint32_t fixed, uint64_t offAt, const uint8_t** info, uint32_t* infoSize, const uint8_t** bits,
             uint32_t* bitsSize) {
        // Four values in a row at offAt: offset and size of the info, then offset and size of the
        // bits. Offsets count from the start of the record.
        uint32_t ob = r.u32(offAt), cb = r.u32(offAt + 4), ov = r.u32(offAt + 8), cv = r.u32(offAt + 12);
        // Both blocks must begin after the fixed fields and end inside the record, and the info
        // must hold at least the 40 bytes of a BITMAPINFOHEADER. On failure the outputs are left
        // unset. On success they point into the metafile's memory, so nothing here is to be freed.
        if (r.bad || cb < 40 || ob < fixed || ov < fixed || !r.has(ob, cb) || !r.has(ov, cv)) return false;
        *info = rec + ob;
        *infoSize = cb;
        *bits = rec + ov;
        *bitsSize = cv;
        return true;
    }
    // The info and the bits may lie apart in the record, while the parser wants them in one block,
    // so they are joined in a copy first. Gives 0 when the DIB does not parse; otherwise the
    // caller must delete the bitmap.
    HBITMAP DibBitmap(const uint8_t* info, uint32_t infoSize, const uint8_t* bits, uint32_t bitsSize) {
        std::vector<uint8_t> packed(info, info + infoSize);
        packed.insert(packed.end(), bits, bits + bitsSize);
        os::bitmap::Dib d;
        if (!os::bitmap::ParsePackedDib(packed.data(), packed.size(), &d)) return 0;
        return os::bitmap::CreateDIBitmap(0, &d.header, os::bitmap::CBM_INIT, d.bits.data(), d.colours.data(),
                                          DIB_RGB_COLORS);
    }
    // Reads count points, as 16-bit pairs of 4 bytes or 32-bit pairs of 8.
    bool Points(Reader& r, uint64_t at, uint32_t count, bool small, std::vector<Point>* out) {
        uint64_t each = small ? 4 : 8;
        // The length is checked before the vector grows, so a large count in a short record
        // allocates nothing. The product is 64-bit: at the limit, 16777216 points of 8 bytes are
        // 134217728 bytes. A count of 0 passes and gives an empty list.
        if (count > (1u << 24) || !r.has(at, each * count)) return false;
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            (*out)[i] = small ? Point{r.i16(at + 4 * i), r.i16(at + 4 * i + 2)} : Point{r.i32(at + 8 * i), r.i32(at + 8 * i + 4)};
        }
        return true;
    }

    // Plays one record. Offsets count from the record's start, where the type and size take the
    // first 8 bytes, so parameters begin at 8. False means the record was malformed or its object
    // could not be had; PlayEmf notes that and goes on. Results of the drawing calls themselves
    // are not looked at.
    bool One(uint32_t type) {
        Reader r(rec, n);
        auto U = [&](uint64_t off) { return r.u32(off); };
        auto I = [&](uint64_t off) { return r.i32(off); };
        switch (type) {
        case EMR_HEADER:
        case EMR_EOF:
        case EMR_GDICOMMENT:
        case EMR_SETMAPPERFLAGS:
            return true;
        case EMR_SETTEXTALIGN: os::font::SetTextAlign(dc, U(8)); break;
        case EMR_EXTCREATEFONTINDIRECTW: {
            uint32_t ih = U(8);
            os::font::LogFontA lf = LogFontWIn(r, 12);
            if (r.bad) return false;
            return Put(ih, os::font::CreateFontIndirectA(&lf));
        }
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW: {
            int32_t x = I(36), y = I(40);
            uint32_t count = U(44), offString = U(48), options = U(52), offDx = U(72);
            Rect box = r.rect(56);
            uint64_t unit = type == EMR_EXTTEXTOUTW ? 2 : 1;
            // The string must start after the 76 fixed bytes and fit in the record. With a count
            // of 0 the offset is not checked, since nothing is read through it.
            if (r.bad || count > (1u << 20) || (count && (offString < 76 || !r.has(offString, unit * count)))) return false;
            std::vector<int32_t> dx;
            // A zero offset means the record carries no spacing, and a null array is passed on in
            // its place.
            if (offDx && count) {
                if (offDx < 76 || !r.has(offDx, 4ull * count)) return false;
                for (uint32_t i = 0; i < count; ++i) dx.push_back(I(offDx + 4ull * i));
            }
            const Rect* rp = options & (os::font::ETO_OPAQUE | os::font::ETO_CLIPPED) ? &box : nullptr;
            if (type == EMR_EXTTEXTOUTW) {
                std::u16string text;
                // The string offset is not checked for being even, so the units are read one at a
                // time and not through a char16_t pointer.
                for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(r.u16(offString + 2ull * i)));
                os::font::ExtTextOutW(dc, x, y, options, rp, text.data(), count, dx.empty() ? nullptr : dx.data());
            } else {
                os::font::ExtTextOutA(dc, x, y, options, rp, reinterpret_cast<const char*>(rec + offString), count,
                                      dx.empty() ? nullptr : dx.data());
            }
            break;
        }
        case EMR_SETBKMODE: SetBkMode(dc, I(8)); break;
        case EMR_SETPOLYFILLMODE: SetPolyFillMode(dc, I(8)); break;
        case EMR_SETROP2: SetROP2(dc, I(8)); break;
        case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(dc, I(8)); break;
        case EMR_SETARCDIRECTION: SetArcDirection(dc, I(8)); break;
        case EMR_SETTEXTCOLOR: SetTextColor(dc, U(8)); break;
        case EMR_SETBKCOLOR: SetBkColor(dc, U(8)); break;
        case EMR_SETMITERLIMIT: SetMiterLimit(dc, static_cast<float>(U(8)), nullptr); break;
        case EMR_SETBRUSHORGEX: SetBrushOrgEx(dc, I(8), I(12), nullptr); break;
        case EMR_MOVETOEX: MoveToEx(dc, I(8), I(12), nullptr); break;
        case EMR_LINETO: LineTo(dc, I(8), I(12)); break;
        case EMR_SETPIXELV: SetPixel(dc, I(8), I(12), U(16)); break;
        // Mapping records change the shadow context alone, and Update then folds the result into
        // the target's world transform. The target's own map mode, origins and extents are not
        // touched.
        case EMR_SETMAPMODE: SetMapMode(shadow, I(8)), Update(); break;
        case EMR_SETWINDOWEXTEX: SetWindowExtEx(shadow, I(8), I(12), nullptr), Update(); break;
        case EMR_SETWINDOWORGEX: SetWindowOrgEx(shadow, I(8), I(12), nullptr), Update(); break;
        case EMR_SETVIEWPORTEXTEX: SetViewportExtEx(shadow, I(8), I(12), nullptr), Update(); break;
        case EMR_SETVIEWPORTORGEX: SetViewportOrgEx(shadow, I(8), I(12), nullptr), Update(); break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            int32_t xn = I(8), xd = I(12), yn = I(16), yd = I(20);
            // A zero divisor leaves the extents as they are and the record still counts as played;
            // a short record is reported by the test at the end.
            if (r.bad || !xd || !yd) break;
            DcVals& v = State(shadow)->v;
            Size e = type == EMR_SCALEVIEWPORTEXTEX ? v.vpExt : v.winExt;
            // Multiplies before dividing, in double, so the product cannot overflow 32 bits: an
            // extent of 300 scaled by 2/3 becomes 200.
            int32_t cx = ToInt32(static_cast<double>(e.cx) * xn / xd), cy = ToInt32(static_cast<double>(e.cy) * yn / yd);
            if (type == EMR_SCALEVIEWPORTEXTEX) SetViewportExtEx(shadow, cx, cy, nullptr);
            else SetWindowExtEx(shadow, cx, cy, nullptr);
            Update();
            break;
        }
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            XForm x{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
            if (r.bad) return false;
            for (float f : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy})
                if (!std::isfinite(f)) return true;   // nothing to draw with
            if (type == EMR_SETWORLDTRANSFORM) SetWorldTransform(shadow, &x);
            else ModifyWorldTransform(shadow, &x, U(32));
            Update();
            break;
        }
        // Both contexts are saved together so that their stacks stay level; RESTOREDC takes the
        // same number of steps on each.
        case EMR_SAVEDC:
            SaveDC(shadow);
            SaveDC(dc);
            ++saves;
            break;
        case EMR_RESTOREDC: {
            int32_t k = I(8);
            if (r.bad) return false;
            // Negative k counts back from the top, positive k names a level. With saves at 3, k =
            // -1 goes back 1, and k = 2 goes back 3 - 2 + 1 = 2, which leaves 1 level open.
            int32_t back = k < 0 ? -k : saves - k + 1;   // how many levels to go back
            if (back < 1 || back > saves) break;         // never below the caller's state
            RestoreDC(shadow, -back);
            // No Update is needed here: the target's world transform was saved along with the
            // shadow's mapping and comes back with it.
            RestoreDC(dc, -back);
            saves -= back;
            break;
        }
        case EMR_SELECTOBJECT: {
            bool ok = true;
            Handle h = Obj(U(8), &ok);
            if (!ok || r.bad) return false;
            SelectObject(dc, h);
            break;
        }
        case EMR_DELETEOBJECT: {
            uint32_t ih = U(8);
            if (r.bad || ih == 0 || ih >= objs.size()) return false;
            if (objs[ih]) DeleteObject(objs[ih]);
            // Clearing the slot keeps the clean-up in PlayEmf from deleting the object a second
            // time. Deleting a slot that is already empty counts as success.
            objs[ih] = 0;
            break;
        }
        case EMR_CREATEPEN: {
            uint32_t ih = U(8), style = U(12), colour = U(24);
            // The width is stored as a point; its x at 16 is used and its y at 20 is passed over.
            int32_t width = I(16);
            if (r.bad) return false;   // a short record makes no pen
            return Put(ih, CreatePen(style, width, colour));
        }
        case EMR_EXTCREATEPEN: {
            uint32_t ih = U(8), style = U(28), width = U(32), bstyle = U(36), colour = U(40), hatch = U(44), count = U(48);
            if (r.bad || count > 16 || !r.has(52, 4ull * count)) return false;
            std::vector<uint32_t> dashes(count);
            for (uint32_t i = 0; i < count; ++i) dashes[i] = U(52 + 4 * i);
            LogBrush lb{bstyle, colour, hatch};
            HBITMAP pattern = 0;
            if (bstyle == BS_DIBPATTERN || bstyle == BS_DIBPATTERNPT || bstyle == BS_PATTERN) {
                const uint8_t *info, *bits;
                uint32_t is, bs;
                // The dash array lengthens the fixed part: with 2 dashes the DIB may not start
                // before 52 + 8 = 60.
                if (!Dib(r, 52 + 4 * count, 12, &info, &is, &bits, &bs) || !(pattern = DibBitmap(info, is, bits, bs)))
                    return false;
                lb = LogBrush{BS_PATTERN, 0, pattern};
            } else if (bstyle != BS_SOLID && bstyle != BS_NULL && bstyle != BS_HATCHED) {
                return false;
            }
            Handle h = ExtCreatePen(style, width, &lb, count, count ? dashes.data() : nullptr);
            if (pattern) DeleteObject(pattern);
            return Put(ih, h);
        }
        case EMR_CREATEBRUSHINDIRECT: {
            uint32_t ih = U(8), style = U(12), colour = U(16), hatch = U(20);
            if (r.bad) return false;
            Handle h = 0;
            if (style == BS_NULL) h = GetStockObject(NULL_BRUSH);
            else if (style == BS_HATCHED) h = CreateHatchBrush(static_cast<int>(hatch), colour);
            else h = CreateSolidBrush(colour);   // a pattern named by handle means nothing in a file
            if (!h) return false;
            return Put(ih, h);
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            uint32_t ih = U(8);
            const uint8_t *info, *bits;
            uint32_t is, bs;
            if (!Dib(r, 32, 16, &info, &is, &bits, &bs)) return false;
            Handle h = 0;
            // Rebuilt as a true one-bit bitmap, so the brush takes the target's text and
            // background colours. The DIB's own colour table is dropped.
            if (type == EMR_CREATEMONOBRUSH) {
                os::bitmap::Dib d;
                std::vector<uint8_t> packed(info, info + is);
                packed.insert(packed.end(), bits, bits + bs);
                if (!os::bitmap::ParsePackedDib(packed.data(), packed.size(), &d) || d.header.bitCount != 1) return false;
                int32_t w = d.header.width, hgt = d.header.height < 0 ? -d.header.height : d.header.height;
                // Rows of a CreateBitmap bitmap are padded to 2 bytes, DIB rows to 4. For a width
                // of 8, drb is 23 / 16 * 2 = 2 while srb is 4, so rows are copied one by one and
                // the extra padding is left behind.
                uint32_t drb = (static_cast<uint32_t>(w) + 15) / 16 * 2, srb = os::bitmap::DibRowBytes(w, 1);
                std::vector<uint8_t> rows(static_cast<size_t>(drb) * static_cast<size_t>(hgt));
                for (int32_t y = 0; y < hgt; ++y) {
                    // A positive height means the DIB is stored bottom row first: with height 8,
                    // output row 0 comes from stored row 7. A negative height means it is already
                    // top-down.
                    int32_t from = d.header.height < 0 ? y : hgt - 1 - y;
                    std::memcpy(rows.data() + static_cast<size_t>(y) * drb, d.bits.data() + static_cast<size_t>(from) * srb, drb);
                }
                HBITMAP b = os::bitmap::CreateBitmap(w, hgt, 1, 1, rows.data());
                if (!b) return false;
                h = CreatePatternBrush(b);
                DeleteObject(b);
            } else {
                std::vector<uint8_t> packed(info, info + is);
                packed.insert(packed.end(), bits, bits + bs);
                h = CreateDIBPatternBrushPt(packed.data(), packed.size(), DIB_RGB_COLORS);
            }
            if (!h) return false;
            return Put(ih, h);
        }
        case EMR_CREATEPALETTE: {
            uint32_t ih = U(8), version = r.u16(12), count = r.u16(14);
            if (r.bad || version != 0x300 || !count || count > 256 || !r.has(16, 4ull * count)) return false;
            std::vector<PaletteEntry> e(count);
            for (uint32_t i = 0; i < count; ++i) e[i] = PaletteEntry{rec[16 + 4 * i], rec[17 + 4 * i], rec[18 + 4 * i], rec[19 + 4 * i]};
            return Put(ih, os::bitmap::CreatePalette(0x300, e.data(), count));
        }
        case EMR_SELECTPALETTE: {
            bool ok = true;
            Handle h = Obj(U(8), &ok);
            if (!ok || r.bad) return false;
            SelectPalette(dc, h, false);
            break;
        }
        case EMR_REALIZEPALETTE: RealizePalette(dc); break;
        case EMR_SETPALETTEENTRIES:
        case EMR_RESIZEPALETTE:
            break;   // palettes here are realised as a whole
        case EMR_EXTSELECTCLIPRGN: {
            uint32_t cb = U(8), mode = U(12);
            if (r.bad || !r.has(16, cb)) return false;
            // No region data with RGN_COPY means dropping the metafile's clip, which goes back to
            // the caller's region, not to no clip at all. In other modes an empty region changes
            // nothing.
            if (cb == 0) {
                if (mode == RGN_COPY) {
                    SelectClipRgn(dc, 0);
                    ReClip();
                }
                break;
            }
            // The rectangles are in metafile device units: each is turned into the target's.
            Reader d(rec + 16, cb);
            uint32_t hs = d.u32(0), count = d.u32(8);
            if (d.bad || hs != 32 || count > (cb - 32) / 16) return false;
            HRGN rgn = 0;
            if (toDevice.m12 == 0 && toDevice.m21 == 0) {   // scaled and moved: still rectangles
                XForm x{static_cast<float>(toDevice.m11), 0, 0, static_cast<float>(toDevice.m22),
                        static_cast<float>(toDevice.dx), static_cast<float>(toDevice.dy)};
                rgn = ExtCreateRegion(&x, cb, rec + 16);
            } else {
                // Turned: polygons, cut to the surface first (a far region costs nothing).
                Target t;
                if (!GetTarget(dc, &t)) return false;
                // The box is the surface with a margin of 2 units on each side, so edges made by
                // the cut fall outside the visible pixels. A surface 800 wide gives -2 to 802.
                double lo = -2, hx = t.s.width + 2.0, hy = t.s.height + 2.0;
                std::vector<Point> pts;
                std::vector<int> counts;
                for (uint32_t i = 0; i < count; ++i) {
                    Rect q = d.rect(32 + 16ull * i);
                    double xs[4] = {double(q.left), double(q.right), double(q.right), double(q.left)};
                    double ys[4] = {double(q.top), double(q.top), double(q.bottom), double(q.bottom)};
                    std::vector<PD> poly;
                    for (int k = 0; k < 4; ++k)
                        poly.push_back(PD{xs[k] * toDevice.m11 + ys[k] * toDevice.m21 + toDevice.dx,
                                          xs[k] * toDevice.m12 + ys[k] * toDevice.m22 + toDevice.dy});
                    // Each pass keeps the part of the polygon on the inner side of one edge and
                    // hands the result to the next pass. A polygon wholly outside becomes empty
                    // and ends the loop.
                    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {   // one side of the box at a time
                        auto inside = [&](const PD& p) {
                            return edge == 0 ? p.x >= lo : edge == 1 ? p.x <= hx : edge == 2 ? p.y >= lo : p.y <= hy;
                        };
                        auto cross = [&](const PD& a, const PD& b) {
                            double v = edge < 2 ? (edge == 0 ? lo : hx) : (edge == 2 ? lo : hy);
                            // Called when a and b lie on different sides of the edge, so the
                            // divisor is not zero. For a.x = -10, b.x = 10 and the edge at -2, f
                            // is 8 / 20 = 0.4 and the point gets x = -2.
                            double f = edge < 2 ? (v - a.x) / (b.x - a.x) : (v - a.y) / (b.y - a.y);
                            return PD{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
                        };
                        std::vector<PD> out;
                        for (size_t k = 0; k < poly.size(); ++k) {
                            const PD& a = poly[k];
                            const PD& b = poly[(k + 1) % poly.size()];
                            // The kept corner goes in before the crossing that follows it, which
                            // keeps the outline in order.
                            if (inside(a)) out.push_back(a);
                            if (inside(a) != inside(b)) out.push_back(cross(a, b));
                        }
                        poly = std::move(out);
                    }
                    if (poly.size() < 3) continue;
                    for (const PD& p : poly) pts.push_back(Point{ToInt32(p.x), ToInt32(p.y)});
                    counts.push_back(static_cast<int>(poly.size()));
                }
                // When nothing is left, an empty region is still made, so that RGN_COPY hides
                // everything instead of leaving the old clip. WINDING lets overlapping polygons of
                // the same turn unite rather than cancel out.
                rgn = counts.empty() ? CreateRectRgn(0, 0, 0, 0)
                                     : CreatePolyPolygonRgn(pts.data(), counts.data(), static_cast<int>(counts.size()), WINDING);
            }
            if (!rgn) return false;
            ExtSelectClipRgn(dc, rgn, static_cast<int>(mode));
            DeleteObject(rgn);
            ReClip();
            break;
        }
        // This record and the next can only shrink the clip, so the caller's region need not be
        // applied again.
        case EMR_INTERSECTCLIPRECT: IntersectClipRect(dc, I(8), I(12), I(16), I(20)); break;
        case EMR_EXCLUDECLIPRECT: ExcludeClipRect(dc, I(8), I(12), I(16), I(20)); break;
        case EMR_OFFSETCLIPRGN: {   // logical units of the metafile, moved as the target sees them
            double dx = I(8), dy = I(12);
            DcState* s = State(dc);
            Xf m = Then(WorldOf(s->v), PageOf(s->v));
            // An offset is a distance, not a position, so only the scaling and turning terms are
            // used and m.dx and m.dy are left out. At a scale of 2, (5, 3) moves the clip by (10,
            // 6). The metafile's mapping is already in the target's world transform through
            // Update.
            OffsetClipRgn(dc, ToInt32(dx * m.m11 + dy * m.m21), ToInt32(dx * m.m12 + dy * m.m22));
            break;
        }
        case EMR_SELECTCLIPPATH:
            SelectClipPath(dc, I(8));
            ReClip();
            break;
        case EMR_BEGINPATH: BeginPath(dc); break;
        case EMR_ENDPATH: EndPath(dc); break;
        case EMR_ABORTPATH: AbortPath(dc); break;
        case EMR_CLOSEFIGURE: CloseFigure(dc); break;
        case EMR_FLATTENPATH: FlattenPath(dc); break;
        case EMR_WIDENPATH: break;
        case EMR_STROKEPATH: StrokePath(dc); break;
        case EMR_FILLPATH: FillPath(dc); break;
        case EMR_STROKEANDFILLPATH: StrokeAndFillPath(dc); break;
        case EMR_RECTANGLE: Rectangle(dc, I(8), I(12), I(16), I(20)); break;
        case EMR_ELLIPSE: Ellipse(dc, I(8), I(12), I(16), I(20)); break;
        case EMR_ROUNDRECT: RoundRect(dc, I(8), I(12), I(16), I(20), I(24), I(28)); break;
        case EMR_ARC: Arc(dc, I(8), I(12), I(16), I(20), I(24), I(28), I(32), I(36)); break;
        case EMR_ARCTO: ArcTo(dc, I(8), I(12), I(16), I(20), I(24), I(28), I(32), I(36)); break;
        case EMR_PIE: Pie(dc, I(8), I(12), I(16), I(20), I(24), I(28), I(32), I(36)); break;
        case EMR_CHORD: Chord(dc, I(8), I(12), I(16), I(20), I(24), I(28), I(32), I(36)); break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
        case EMR_POLYGON:
        case EMR_POLYGON16:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16: {
            // The record types with 16-bit points are numbered from EMR_POLYBEZIER16 up, above the
            // 32-bit ones, so one comparison tells them apart.
            bool small = type >= EMR_POLYBEZIER16;
            std::vector<Point> p;
            uint32_t count = U(24);
            if (r.bad || !Points(r, 28, count, small, &p)) return false;
            if (!count) break;
            int c = static_cast<int>(count);
            switch (type) {
            case EMR_POLYLINE: case EMR_POLYLINE16: Polyline(dc, p.data(), c); break;
            case EMR_POLYGON: case EMR_POLYGON16: Polygon(dc, p.data(), c); break;
            case EMR_POLYBEZIER: case EMR_POLYBEZIER16: PolyBezier(dc, p.data(), count); break;
            case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: PolyBezierTo(dc, p.data(), count); break;
            default: PolylineTo(dc, p.data(), c); break;
            }
            break;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16: {
            bool small = type >= EMR_POLYBEZIER16;
            uint32_t parts = U(24), count = U(28);
            if (r.bad || parts > (1u << 20) || !r.has(32, 4ull * parts)) return false;
            std::vector<uint32_t> counts(parts);
            uint64_t sum = 0;
            // The sum is 64-bit so that it cannot wrap round to match: two counts of 2147483648
            // add up to 4294967296, not 0. Since the sum must equal count, which Points limits,
            // each part also fits the int that PolyPolygon takes.
            for (uint32_t i = 0; i < parts; ++i) sum += counts[i] = U(32 + 4ull * i);
            if (sum != count) return false;
            std::vector<Point> p;
            if (!Points(r, 32 + 4ull * parts, count, small, &p)) return false;
            if (!parts) break;
            if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16) {
                PolyPolyline(dc, p.data(), counts.data(), parts);
            } else {
                std::vector<int> ic(counts.begin(), counts.end());
                PolyPolygon(dc, p.data(), ic.data(), static_cast<int>(parts));
            }
            break;
        }
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN: {
            uint32_t cb = U(24);
            // The region data follows the type's own fields: FILLRGN has a brush index at 28,
            // FRAMERGN has that plus a width and a height, and the other two have none.
            uint64_t at = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
            if (r.bad || !r.has(at, cb)) return false;
            HRGN rgn = ExtCreateRegion(nullptr, cb, rec + at);
            if (!rgn) return false;
            bool ok = true;
            if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
                Handle b = Obj(U(28), &ok);
                if (ok && type == EMR_FILLRGN) FillRgn(dc, rgn, b);
                if (ok && type == EMR_FRAMERGN) FrameRgn(dc, rgn, b, I(32), I(36));
            } else if (type == EMR_INVERTRGN) {
                InvertRgn(dc, rgn);
            } else {
                PaintRgn(dc, rgn);
            }
            DeleteObject(rgn);
            // A bad brush index is reported only now, after the region has been deleted, so the
            // early return does not leak it.
            if (!ok) return false;
            break;
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT: {
            int32_t x = I(24), y = I(28), cx = I(32), cy = I(36);
            uint32_t rop = U(40);
            int32_t sx = I(44), sy = I(48);
            uint32_t cbBmi = U(88);
            if (r.bad) return false;
            // Without a source bitmap the record is a pure pattern operation, so PatBlt does it.
            if (cbBmi == 0) {
                PatBlt(dc, x, y, cx, cy, rop);
                break;
            }
            uint32_t fixed = type == EMR_BITBLT ? 100 : 108;
            // BITBLT has no source size of its own and uses the destination's; STRETCHBLT stores
            // one in 8 further bytes, which is why its fixed part is 108 and not 100.
            int32_t sw = type == EMR_BITBLT ? cx : I(100), sh = type == EMR_BITBLT ? cy : I(104);
            const uint8_t *info, *bits;
            uint32_t is, bs;
            if (r.bad || !Dib(r, fixed, 84, &info, &is, &bits, &bs)) return false;
            Reader hd(info, is);
            int32_t bw = hd.i32(4), bh = hd.i32(8);
            bh = bh < 0 ? -bh : bh;
            // If the source rectangle does not fit the stored bitmap, the bitmap is taken to begin
            // at that rectangle. With sx = 50, sw = 100 and a bitmap 100 wide, 150 > 100, so both
            // origins become 0. The sums are 64-bit so that large values do not overflow.
            if (sx < 0 || sy < 0 || static_cast<int64_t>(sx) + std::abs(sw) > bw || static_cast<int64_t>(sy) + std::abs(sh) > bh)
                sx = sy = 0;   // bits that hold only the source rectangle
            StretchDIBits(dc, x, y, cx, cy, sx, sy, sw, sh, bits, bs, info, is, DIB_RGB_COLORS, rop);
            break;
        }
        case EMR_STRETCHDIBITS: {
            int32_t x = I(24), y = I(28), sx = I(32), sy = I(36), sw = I(40), sh = I(44);
            uint32_t rop = U(68);
            int32_t cx = I(72), cy = I(76);
            const uint8_t *info, *bits;
            uint32_t is, bs;
            if (r.bad || !Dib(r, 80, 48, &info, &is, &bits, &bs)) return false;
            StretchDIBits(dc, x, y, cx, cy, sx, sy, sw, sh, bits, bs, info, is, DIB_RGB_COLORS, rop);
            break;
        }
        case EMR_SETDIBITSTODEVICE: {
            int32_t x = I(24), y = I(28), sx = I(32), sy = I(36), cx = I(40), cy = I(44);
            uint32_t start = U(68), lines = U(72);
            const uint8_t *info, *bits;
            uint32_t is, bs;
            // Negative sizes are refused because they are passed on as unsigned and would turn
            // into huge ones.
            if (r.bad || cx < 0 || cy < 0 || !Dib(r, 76, 48, &info, &is, &bits, &bs)) return false;
            SetDIBitsToDevice(dc, x, y, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), sx, sy, start, lines, bits,
                              bs, info, is, DIB_RGB_COLORS);
            break;
        }
        default:
            return true;   // records this player does not draw are passed over
        }
        // Catches short records in the cases that did not test r.bad themselves.
        return !r.bad;
    }
};

} // namespace

// Plays the metafile into rect, given in the target's logical units. The transforms are worked out
// first, then the target is saved, the records are run and everything is put back. A failed record
// makes the result false but the rest still play; a record with an impossible size ends playback,
// as the next one cannot be found.
bool PlayEmf(HDC dc, const uint8_t* bits, size_t size, const Rect& rect) {
    DcState* st = State(dc);
    if (!st) return false;
    Reader h(bits, size);
    Rect frame = h.rect(24), bounds = h.rect(8);
    int32_t devX = h.i32(72), devY = h.i32(76), mmX = h.i32(80), mmY = h.i32(84);
    uint32_t hs = h.u32(4), total = h.u32(48), handles = h.u16(56);
    if (h.bad || devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0 || total > size) return false;

    Player p;
    p.dc = dc;
    // At least one slot, so that the reserved slot 0 exists even when the header gives no handles.
    p.objs.assign(std::max<uint32_t>(handles, 1), 0);
    // The frame in metafile device units, mapped onto the rectangle.
    double kx = devX / (mmX * 100.0), ky = devY / (mmY * 100.0);
    // The frame is in 0.01 mm, and kx is device units per 0.01 mm. For 1920 units over 508 mm, kx
    // is 1920 / 50800, so a frame edge at 25400 falls on 960.
    double fx0 = frame.left * kx, fy0 = frame.top * ky, fx1 = frame.right * kx, fy1 = frame.bottom * ky;
    if (!(fx1 > fx0) || !(fy1 > fy0)) {   // no frame: the bounds
        // The bounds include their last row and column, hence the + 1: 0 to 99 is 100 units wide.
        fx0 = bounds.left, fy0 = bounds.top, fx1 = bounds.right + 1.0, fy1 = bounds.bottom + 1.0;
    }
    if (!(fx1 > fx0) || !(fy1 > fy0)) return true;   // nothing drawn
    double rw = static_cast<double>(rect.right) - rect.left, rh = static_cast<double>(rect.bottom) - rect.top;
    Xf b;
    // A frame within its own rounding (0.01 mm) of the rectangle plays at one to one.
    if (std::fabs(fx1 - fx0 - rw) <= 0.5 && std::fabs(fy1 - fy0 - rh) <= 0.5) {
        // The scale stays at 1 and the move is a whole number, so pixels are not resampled: a
        // frame starting at 9.7 rounds to 10, and with rect.left at 30 the move is 20.
        b.dx = rect.left - std::floor(fx0 + 0.5);
        b.dy = rect.top - std::floor(fy0 + 0.5);
    } else {
        b.m11 = rw / (fx1 - fx0);
        b.m22 = rh / (fy1 - fy0);
        // Puts the frame's left edge on the rectangle's. A frame from 100 to 300 onto 0 to 100
        // gives m11 = 0.5 and dx = -50, so 300 lands on 100.
        b.dx = rect.left - fx0 * b.m11;
        b.dy = rect.top - fy0 * b.m22;
    }
    // Must be read before the target is switched to GM_ADVANCED and given a new world transform
    // below, while st still holds the caller's mode and mapping.
    p.base = Then(b, WorldOf(st->v));
    p.toDevice = Then(p.base, PageOf(st->v));

    p.depth0 = SaveDC(dc);
    if (!p.depth0) return false;
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means a clip region is set, and Player then owns the copy. Otherwise the empty
    // region is deleted and callerClip stays 0, which makes ReClip do nothing.
    if (clip && GetClipRgn(dc, clip) == 1) p.callerClip = clip;
    else if (clip) DeleteObject(clip);
    p.shadow = os::bitmap::CreateCompatibleDC(0);
    bool ok = p.shadow != 0;
    if (ok) {
        // Both need the advanced mode: the shadow so that WorldOf takes its world transform into
        // account, the target so that it accepts the one Update sets.
        SetGraphicsMode(p.shadow, GM_ADVANCED);
        SetGraphicsMode(dc, GM_ADVANCED);
        p.Update();
    }
    size_t at = hs;
    while (ok && at + 8 <= total) {
        Reader r(bits + at, total - at);
        uint32_t type = r.u32(0), n = r.u32(4);
        // A size of at least 8 also guarantees that the loop moves on. Comparing with total - at
        // avoids the overflow that at + n could run into.
        if (n < 8 || n % 4 || n > total - at) {
            ok = false;
            break;
        }
        p.rec = bits + at;
        p.n = n;
        if (!p.One(type)) ok = false;
        // Whatever follows the EOF record is not played. Reaching the end without one is not an
        // error.
        if (type == EMR_EOF) break;
        at += n;
    }
    // Restoring by absolute level also drops SAVEDC levels the metafile left open. It comes before
    // the deletions so that the player's objects are no longer selected in the target when they
    // go.
    RestoreDC(dc, p.depth0);
    for (Handle o : p.objs)
        if (o) DeleteObject(o);
    return ok;
}

} // namespace os::metafile::internal
