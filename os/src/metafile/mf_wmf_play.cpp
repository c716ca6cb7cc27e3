// The Windows metafile player: records in the context's own mapping, objects in the
// player's table (each new one in the lowest free slot), the context's state restored.
#include "mf_internal.h"

#include "os/bitmap.h"
#include "os/font.h"

#include <algorithm>
#include <cmath>

namespace os::metafile::internal {
namespace {

using namespace os::gdi;
using namespace os::gdi::internal;

// Replays the records of one metafile into dc. PlayWmf fills in the table sizes, then hands the
// records to One in file order; One decodes the parameters and makes the matching drawing call, or
// stores a new object through Add. Later records name objects by slot number alone, so the table
// must fill and empty in the same order as the recorder's. With a fit, the picture's own mapping
// records are replaced by a world transform that Refit rebuilds whenever the window changes.
struct WmfPlayer {
    HDC dc = 0;
    const WmfFit* fit = nullptr;
    Point winOrg{0, 0};
    // Refit divides by both extents, so neither may become zero. The starting value is 1 by 1, and
    // a new extent is taken under a fit only when both parts are nonzero.
    Size winExt{1, 1};
    Xf base;   // under a fit: the world transform the picture's window is put under
    // Owned handles, indexed by the object number used in the file; 0 marks a free slot. The size
    // comes from the file header and stays fixed during playback.
    std::vector<Handle> objs;
    std::vector<uint8_t> kind;   // 0 drawing object, 1 region, 2 a slot kept for a font
    // Counts the saves made by META_SAVEDC that are still open, so that a restore record can't pop
    // the save PlayWmf made for itself.
    int saves = 0;

    // Maps the window rectangle onto a box of fit->w by fit->h with its corner at 0, 0. With a fit
    // width of 200, a window origin of 50 and an extent of 100, the scale is 2 and the shift -100,
    // so x 50 lands on 0 and x 150 on 200. A scale that is not finite or has become zero is not
    // set, and the earlier transform stays in force.
    void Refit() {
        double sx = fit->w / winExt.cx, sy = fit->h / winExt.cy;
        XForm x{static_cast<float>(sx), 0, 0, static_cast<float>(sy), static_cast<float>(-winOrg.x * sx),
                static_cast<float>(-winOrg.y * sy)};
        if (std::isfinite(x.eM11) && std::isfinite(x.eM22) && x.eM11 != 0 && x.eM22 != 0) SetWorldTransform(dc, &x);
    }
    // Takes ownership of h. A null handle, meaning that creation failed, gives false, and so does
    // a full table, where h is deleted because no slot will hold it. One passes that false on,
    // which ends playback.
    bool Add(Handle h, uint8_t k = 0) {
        if (!h) return false;
        for (size_t i = 0; i < objs.size(); ++i)
            if (!objs[i]) {
                objs[i] = h;
                kind[i] = k;
                return true;
            }
        DeleteObject(h);
        return false;   // more objects than the header allows
    }
    // A number past the table and a free slot both give 0, so callers need a single test before
    // they use the handle or index kind with the same number.
    Handle Obj(uint32_t i) { return i < objs.size() ? objs[i] : 0; }
    // A region object of the format (logical units) as a region in device units.
    HRGN ReadRegion(Reader& r, uint64_t at) {
        // The scan count sits 10 bytes into the object and the first scan 22 bytes in. A scan is a
        // count n, top, bottom, n edge values and the count again, 8 + 2n bytes in all: with n = 4
        // it holds two rectangles and p moves on by 16. A failure returns 0, which Add turns into
        // false.
        uint32_t scans = r.u16(at + 10);
        if (r.bad || scans > 0x7FFF) return 0;
        std::vector<Point> pts;
        std::vector<int> counts;
        uint64_t p = at + 22;
        for (uint32_t i = 0; i < scans; ++i) {
            uint32_t n = r.u16(p);
            int32_t top = r.i16(p + 2), bottom = r.i16(p + 4);
            // Edges come in left and right pairs, so an odd count is malformed. The length test
            // covers the n edges and the repeated count behind them.
            if (r.bad || n % 2 || !r.has(p + 6, 2ull * n + 2)) return 0;
            for (uint32_t k = 0; k < n; k += 2) {
                int32_t l = r.i16(p + 6 + 2ull * k), rt = r.i16(p + 8 + 2ull * k);
                // All four corners are converted, not just two, because a world transform may turn
                // the rectangle into a slanted figure. The conversion uses the mapping in force
                // when the region is created, so later mapping records don't move it.
                Point c[4] = {{l, top}, {rt, top}, {rt, bottom}, {l, bottom}};
                LPtoDP(dc, c, 4);
                pts.insert(pts.end(), c, c + 4);
                counts.push_back(4);
            }
            p += 8 + 2ull * n;
        }
        if (counts.empty()) return CreateRectRgn(0, 0, 0, 0);
        // The rectangles are listed with their corners in the same order, and WINDING keeps areas
        // covered twice inside the region, where an alternate fill would cut them out.
        return CreatePolyPolygonRgn(pts.data(), counts.data(), static_cast<int>(counts.size()), WINDING);
    }
    // Splits the DIB that starts at byte at of an n-byte record into a copied header with colour
    // table and a pointer to its pixels. *bits points into the record itself and is valid only as
    // long as the record's bytes are.
    bool DibAt(Reader& r, uint64_t at, uint64_t n, std::vector<uint8_t>* info, const uint8_t** bits, size_t* bitsSize) {
        // Without this test, n - at would wrap round to a huge length.
        if (at > n) return false;
        os::bitmap::BitmapInfoHeader h;
        if (!os::bitmap::ReadInfoHeader(r.p + at, static_cast<size_t>(n - at), &h)) return false;
        // Up to 8 bits per pixel a colour table follows the header. A clrUsed of zero, or one not
        // below the full size, means the full table: a 4-bit DIB with a 40-byte header and clrUsed
        // 0 has 16 entries, so its pixels start at 40 + 64 = 104; with clrUsed 10 they start at
        // 80.
        uint64_t colours = h.bitCount <= 8 ? (h.clrUsed && h.clrUsed < (1u << h.bitCount) ? h.clrUsed : 1u << h.bitCount) : 0;
        uint64_t hb = h.size + 4 * colours;
        if (!r.has(at, hb)) return false;
        info->assign(r.p + at, r.p + at + hb);
        *bits = r.p + at + hb;
        *bitsSize = static_cast<size_t>(n - at - hb);
        return true;
    }

    // Plays one record of n bytes, size field included. False means that the record is malformed
    // or an object could not be made or found, and PlayWmf stops there.
    bool One(const uint8_t* rec, uint64_t n) {
        Reader r(rec, n);
        uint32_t fn = r.u16(4);
        // S, U and C count in 16-bit words from byte 6, just behind the size and function fields.
        // C joins words k and k + 1, so the word after a colour at 0 is number 2. Parameters are
        // stored last argument first, which is why y is read before x.
        auto S = [&](int k) { return r.i16(6 + 2ull * k); };
        auto U = [&](int k) { return r.u16(6 + 2ull * k); };
        auto C = [&](int k) { return r.u32(6 + 2ull * k); };
        switch (fn) {
        case META_SETBKCOLOR: SetBkColor(dc, C(0)); break;
        case META_SETTEXTCOLOR: SetTextColor(dc, C(0)); break;
        case META_SETBKMODE: SetBkMode(dc, S(0)); break;
        case META_SETROP2: SetROP2(dc, S(0)); break;
        case META_SETPOLYFILLMODE: SetPolyFillMode(dc, S(0)); break;
        case META_SETSTRETCHBLTMODE: SetStretchBltMode(dc, S(0)); break;
        case META_SETMAPMODE:
            // Under a fit the world transform set by Refit does the whole scaling, so the map mode
            // and viewport records are passed over.
            if (!fit) SetMapMode(dc, S(0));
            break;
        case META_SETWINDOWORG:
        case META_OFFSETWINDOWORG:
        case META_SETWINDOWEXT: {
            int32_t y = S(0), x = S(1);
            if (r.bad) return false;
            if (fit) {
                if (fn == META_SETWINDOWORG) winOrg = {x, y};
                else if (fn == META_OFFSETWINDOWORG) winOrg = {winOrg.x + x, winOrg.y + y};
                else if (x && y) winExt = {x, y};
                Refit();
            } else if (fn == META_SETWINDOWORG) {
                SetWindowOrgEx(dc, x, y, nullptr);
            } else if (fn == META_OFFSETWINDOWORG) {
                OffsetWindowOrgEx(dc, x, y, nullptr);
            } else {
                SetWindowExtEx(dc, x, y, nullptr);
            }
            break;
        }
        case META_SETVIEWPORTORG:
            if (!fit) SetViewportOrgEx(dc, S(1), S(0), nullptr);
            break;
        case META_SETVIEWPORTEXT:
            if (!fit) SetViewportExtEx(dc, S(1), S(0), nullptr);
            break;
        case META_OFFSETVIEWPORTORG:
            if (!fit) OffsetViewportOrgEx(dc, S(1), S(0), nullptr);
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT: {
            // The divisors precede the multipliers. A zero divisor skips the record without ending
            // playback, while a truncated record still fails at the end of One.
            int32_t yd = S(0), yn = S(1), xd = S(2), xn = S(3);
            if (r.bad || !xd || !yd) break;
            if (fn == META_SCALEWINDOWEXT) {
                Size e = winExt;
                if (!fit) GetWindowExtEx(dc, &e);
                // The product is formed in double, since extent times multiplier can exceed 32
                // bits. An extent of 1000 with multiplier 1 and divisor 2 becomes 500.
                e = {ToInt32(static_cast<double>(e.cx) * xn / xd), ToInt32(static_cast<double>(e.cy) * yn / yd)};
                if (fit && e.cx && e.cy) winExt = e, Refit();
                else if (!fit) SetWindowExtEx(dc, e.cx, e.cy, nullptr);
            } else if (!fit) {
                Size e;
                GetViewportExtEx(dc, &e);
                SetViewportExtEx(dc, ToInt32(static_cast<double>(e.cx) * xn / xd), ToInt32(static_cast<double>(e.cy) * yn / yd),
                                 nullptr);
            }
            break;
        }
        case META_SAVEDC:
            SaveDC(dc);
            ++saves;
            break;
        case META_RESTOREDC: {
            int32_t k = S(0);
            // A negative k counts back from the newest save, a positive k names a level. With
            // three saves open, k = -1 gives 1, and k = 2 gives 3 - 2 + 1 = 2, leaving one save
            // open. Values outside 1 to saves are ignored, which keeps PlayWmf's own save on the
            // stack.
            int32_t back = k < 0 ? -k : saves - k + 1;
            if (r.bad || back < 1 || back > saves) break;
            RestoreDC(dc, -back);
            saves -= back;
            break;
        }
        case META_MOVETO: MoveToEx(dc, S(1), S(0), nullptr); break;
        case META_LINETO: LineTo(dc, S(1), S(0)); break;
        case META_SETPIXEL: SetPixel(dc, S(3), S(2), C(0)); break;
        case META_RECTANGLE: Rectangle(dc, S(3), S(2), S(1), S(0)); break;
        case META_ELLIPSE: Ellipse(dc, S(3), S(2), S(1), S(0)); break;
        case META_ROUNDRECT: RoundRect(dc, S(5), S(4), S(3), S(2), S(1), S(0)); break;
        case META_ARC:
        case META_PIE:
        case META_CHORD: {
            // The values are read and tested before drawing, so a truncated arc record draws
            // nothing.
            int32_t ye = S(0), xe = S(1), ys = S(2), xs = S(3), b = S(4), rt = S(5), t = S(6), l = S(7);
            if (r.bad) return false;
            if (fn == META_ARC) Arc(dc, l, t, rt, b, xs, ys, xe, ye);
            else if (fn == META_PIE) Pie(dc, l, t, rt, b, xs, ys, xe, ye);
            else Chord(dc, l, t, rt, b, xs, ys, xe, ye);
            break;
        }
        case META_POLYLINE:
        case META_POLYGON: {
            uint32_t count = U(0);
            // The length is tested before the points are allocated and read. A count of zero
            // passes and draws nothing.
            if (r.bad || !r.has(8, 4ull * count)) return false;
            std::vector<Point> p(count);
            for (uint32_t i = 0; i < count; ++i) p[i] = Point{r.i16(8 + 4ull * i), r.i16(10 + 4ull * i)};
            if (count && fn == META_POLYLINE) Polyline(dc, p.data(), static_cast<int>(count));
            if (count && fn == META_POLYGON) Polygon(dc, p.data(), static_cast<int>(count));
            break;
        }
        case META_POLYPOLYGON: {
            uint32_t parts = U(0);
            if (r.bad || !r.has(8, 2ull * parts)) return false;
            std::vector<int> counts(parts);
            // The total is 64-bit because four times the sum of up to 65535 counts doesn't fit in
            // 32 bits. With two parts of 3 and 4 points, the points start at byte 12 and take 28
            // bytes.
            uint64_t total = 0;
            for (uint32_t i = 0; i < parts; ++i) total += static_cast<uint64_t>(counts[i] = static_cast<int>(r.u16(8 + 2ull * i)));
            uint64_t at = 8 + 2ull * parts;
            if (!r.has(at, 4 * total)) return false;
            std::vector<Point> p(static_cast<size_t>(total));
            for (size_t i = 0; i < p.size(); ++i) p[i] = Point{r.i16(at + 4 * i), r.i16(at + 4 * i + 2)};
            if (parts) PolyPolygon(dc, p.data(), counts.data(), static_cast<int>(parts));
            break;
        }
        case META_INTERSECTCLIPRECT: IntersectClipRect(dc, S(3), S(2), S(1), S(0)); break;
        case META_EXCLUDECLIPRECT: ExcludeClipRect(dc, S(3), S(2), S(1), S(0)); break;
        case META_OFFSETCLIPRGN: {
            // OffsetClipRgn gets device units, so the offset is the difference of two converted
            // points, in which the origins cancel out. At two device units per logical unit and a
            // viewport origin of 10, 10, an offset of 5, 3 converts to 20, 16 and 10, 10, giving
            // 10, 6.
            Point d[2] = {{0, 0}, {S(1), S(0)}};
            LPtoDP(dc, d, 2);
            OffsetClipRgn(dc, d[1].x - d[0].x, d[1].y - d[0].y);
            break;
        }
        case META_CREATEPENINDIRECT: {
            uint32_t style = U(0);
            int32_t width = S(1);
            COLORREF colour = C(3);
            if (r.bad) return false;
            Handle h;
            // CreatePen has no cap or join styles, so a wide pen that carries them is made as a
            // geometric pen. Word 2, the unused y of the width, is skipped, and the colour starts
            // at word 3.
            if (width > 1 && (style & (PS_ENDCAP_MASK | PS_JOIN_MASK))) {
                LogBrush lb{BS_SOLID, colour, 0};
                h = ExtCreatePen(PS_GEOMETRIC | style, static_cast<uint32_t>(width), &lb, 0, nullptr);
            } else {
                h = CreatePen(style, width, colour);
            }
            return Add(h);
        }
        case META_CREATEBRUSHINDIRECT: {
            uint32_t style = U(0), hatch = U(3);
            COLORREF colour = C(1);
            if (r.bad) return false;
            Handle h = style == BS_NULL ? GetStockObject(NULL_BRUSH)
                       : style == BS_HATCHED ? CreateHatchBrush(static_cast<int>(hatch), colour)
                                             : CreateSolidBrush(colour);
            return Add(h);
        }
        case META_DIBCREATEPATTERNBRUSH: {
            uint32_t style = U(0);
            std::vector<uint8_t> info;
            const uint8_t* bits;
            size_t bs;
            if (r.bad || !DibAt(r, 10, n, &info, &bits, &bs)) return false;
            std::vector<uint8_t> packed = info;
            packed.insert(packed.end(), bits, bits + bs);
            Handle h = 0;
            os::bitmap::Dib d;
            if (style == BS_PATTERN) {   // a monochrome pattern: text and background colours
                if (!os::bitmap::ParsePackedDib(packed.data(), packed.size(), &d) || d.header.bitCount != 1) return false;
                int32_t w = d.header.width, hgt = d.header.height < 0 ? -d.header.height : d.header.height;
                // DIB rows are padded to 4 bytes and normally run bottom-up, while CreateBitmap
                // takes rows padded to 2 bytes and running top-down. A pattern 8 pixels wide has
                // drb 2 and srb 4, and in a bottom-up pattern 8 rows high, row 0 is copied from
                // row 7.
                uint32_t drb = (static_cast<uint32_t>(w) + 15) / 16 * 2, srb = os::bitmap::DibRowBytes(w, 1);
                std::vector<uint8_t> rows(static_cast<size_t>(drb) * static_cast<size_t>(hgt));
                for (int32_t y = 0; y < hgt; ++y) {
                    int32_t from = d.header.height < 0 ? y : hgt - 1 - y;
                    std::memcpy(rows.data() + static_cast<size_t>(y) * drb, d.bits.data() + static_cast<size_t>(from) * srb, drb);
                }
                HBITMAP b = os::bitmap::CreateBitmap(w, hgt, 1, 1, rows.data());
                // If either the bitmap or the brush can't be made, h stays 0 and Add reports the
                // failure.
                if (b) h = CreatePatternBrush(b), DeleteObject(b);
            } else {
                h = CreateDIBPatternBrushPt(packed.data(), packed.size(), DIB_RGB_COLORS);
            }
            return Add(h);
        }
        case META_CREATEPALETTE: {
            uint32_t version = U(0), count = U(1);
            // The count must be 1 to 256 and the entries must fit, because the loop below reads
            // rec directly and not through the reader.
            if (r.bad || version != 0x300 || !count || count > 256 || !r.has(10, 4ull * count)) return false;
            std::vector<PaletteEntry> e(count);
            for (uint32_t i = 0; i < count; ++i) e[i] = PaletteEntry{rec[10 + 4 * i], rec[11 + 4 * i], rec[12 + 4 * i], rec[13 + 4 * i]};
            return Add(os::bitmap::CreatePalette(0x300, e.data(), count));
        }
        case META_CREATEREGION: return Add(ReadRegion(r, 6), 1);
        case META_CREATEFONTINDIRECT: {
            os::font::LogFontA lf = LogFont16In(r, 6, n);
            if (r.bad) return false;
            return Add(os::font::CreateFontIndirectA(&lf));
        }
        case META_CREATEPATTERNBRUSH:
            // A bitmap brush of the old device-dependent kind: an empty slot keeps the numbering.
            return Add(CreateSolidBrush(0), 2);
        case META_SETTEXTALIGN: os::font::SetTextAlign(dc, U(0)); break;
        case META_TEXTOUT: {
            uint32_t count = U(0);
            // The text is padded to an even length, and the position follows it. Five characters
            // take 6 bytes, so y is at byte 14 and x at byte 16.
            uint64_t after = 8 + (count + 1) / 2 * 2ull;
            if (r.bad || !r.has(8, count) || !r.has(after, 4)) return false;
            int32_t y = r.i16(after), x = r.i16(after + 2);
            os::font::TextOutA(dc, x, y, reinterpret_cast<const char*>(rec + 8), static_cast<int>(count));
            break;
        }
        case META_EXTTEXTOUT: {
            int32_t y = S(0), x = S(1);
            uint32_t count = U(2), options = U(3);
            uint64_t at = 14;
            Rect box{};
            // The rectangle is present only with one of these options and pushes the text from
            // byte 14 to 22. That makes at == 22 the later test for whether a box is passed on.
            if (options & (os::font::ETO_OPAQUE | os::font::ETO_CLIPPED)) {
                box = Rect{r.i16(14), r.i16(16), r.i16(18), r.i16(20)};
                at = 22;
            }
            if (r.bad || !r.has(at, count)) return false;
            const char* text = reinterpret_cast<const char*>(rec + at);
            uint64_t dxAt = at + (count + 1) / 2 * 2ull;
            std::vector<int32_t> dx;
            if (count && n >= dxAt + 2ull * count)   // advances are optional
                for (uint32_t i = 0; i < count; ++i) dx.push_back(r.i16(dxAt + 2ull * i));
            // The record's text is made of character bytes, so the glyph index option is removed
            // before the call. A list of advances too short for the text was left empty above, and
            // null is passed in its place.
            os::font::ExtTextOutA(dc, x, y, options & ~static_cast<uint32_t>(os::font::ETO_GLYPH_INDEX),
                                  at == 22 ? &box : nullptr, text, count, dx.empty() ? nullptr : dx.data());
            break;
        }
        case META_SELECTOBJECT: {
            Handle h = Obj(U(0));
            if (r.bad || !h) return false;
            // Obj found a handle, so the number is a valid index into kind too. A slot of kind 2
            // selects nothing, yet the record counts as played.
            if (kind[U(0)] == 1) SelectClipRgn(dc, h);
            else if (kind[U(0)] == 0) SelectObject(dc, h);
            break;
        }
        case META_SELECTPALETTE: {
            Handle h = Obj(U(0));
            if (r.bad || !h) return false;
            SelectPalette(dc, h, false);
            break;
        }
        case META_REALIZEPALETTE: RealizePalette(dc); break;
        case META_SELECTCLIPREGION: {
            uint32_t i = U(0);
            if (r.bad) return false;
            Handle h = Obj(i);
            if (!h) return false;
            SelectClipRgn(dc, h);
            break;
        }
        case META_DELETEOBJECT: {
            uint32_t i = U(0);
            if (r.bad || i >= objs.size() || !objs[i]) return false;
            DeleteObject(objs[i]);
            // The freed slot is the next one Add fills if it is the lowest, which keeps the
            // numbers in step with the file. Its old kind is overwritten then.
            objs[i] = 0;
            break;
        }
        case META_FILLREGION:
        case META_FRAMEREGION:
        case META_PAINTREGION:
        case META_INVERTREGION: {
            Handle rg = Obj(U(0));
            if (r.bad || !rg) return false;
            // Region objects of this player are device units: drawn under an identity mapping.
            SaveDC(dc);
            SetMapMode(dc, MM_TEXT);
            SetWindowOrgEx(dc, 0, 0, nullptr);
            SetViewportOrgEx(dc, 0, 0, nullptr);
            if (GetGraphicsMode(dc) == GM_ADVANCED) ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
            // A missing brush is remembered, not returned at once, so that the RestoreDC below
            // still matches the SaveDC above.
            bool ok = true;
            if (fn == META_FILLREGION || fn == META_FRAMEREGION) {
                Handle b = Obj(U(1));
                ok = b != 0;
                if (ok && fn == META_FILLREGION) FillRgn(dc, rg, b);
                if (ok && fn == META_FRAMEREGION) FrameRgn(dc, rg, b, S(3), S(2));
            } else if (fn == META_PAINTREGION) {
                PaintRgn(dc, rg);
            } else {
                InvertRgn(dc, rg);
            }
            RestoreDC(dc, -1);
            if (!ok || r.bad) return false;
            break;
        }
        case META_PATBLT: PatBlt(dc, S(5), S(4), S(3), S(2), C(0)); break;
        case META_STRETCHDIB:
        case META_DIBSTRETCHBLT:
        case META_DIBBITBLT:
        case META_SETDIBTODEV: {
            std::vector<uint8_t> info;
            const uint8_t* bits;
            size_t bs;
            if (fn == META_SETDIBTODEV) {
                int32_t start = U(2), scans = U(1), ys = S(3), xs = S(4), h = S(5), w = S(6), yd = S(7), xd = S(8);
                // Negative sizes are refused because the unsigned casts below would turn them into
                // huge ones. Nine parameter words precede the DIB, which puts it at 6 + 18 = 24.
                if (r.bad || w < 0 || h < 0 || !DibAt(r, 24, n, &info, &bits, &bs)) return false;
                SetDIBitsToDevice(dc, xd, yd, static_cast<uint32_t>(w), static_cast<uint32_t>(h), xs, ys,
                                  static_cast<uint32_t>(start), static_cast<uint32_t>(scans), bits, bs, info.data(),
                                  info.size(), DIB_RGB_COLORS);
                break;
            }
            uint32_t rop = C(0);
            int k = fn == META_STRETCHDIB ? 3 : 2;   // the stretch record carries a colour usage word first
            int32_t sh, sw, sy, sx, dh, dw, dy, dx;
            if (fn == META_DIBBITBLT) {
                // This record has a single width and height, used for source and destination
                // alike.
                sy = S(k), sx = S(k + 1), dh = sh = S(k + 2), dw = sw = S(k + 3), dy = S(k + 4), dx = S(k + 5);
            } else {
                sh = S(k), sw = S(k + 1), sy = S(k + 2), sx = S(k + 3), dh = S(k + 4), dw = S(k + 5), dy = S(k + 6), dx = S(k + 7);
            }
            // The DIB starts behind the position words: byte 22 for META_DIBBITBLT, 26 for
            // META_DIBSTRETCHBLT and 28 for META_STRETCHDIB.
            uint64_t at = 6 + 2ull * (k + (fn == META_DIBBITBLT ? 6 : 8));
            if (r.bad) return false;
            // The high byte of these function numbers is the parameter count of the form without a
            // bitmap. For META_DIBBITBLT that is 9 words, so a record of exactly 24 bytes has no
            // DIB to read.
            if (fn != META_STRETCHDIB && n == 6 + 2ull * (fn >> 8)) {
                // No bitmap: a pattern blit, with a reserved word before the destination.
                int d = fn == META_DIBBITBLT ? k + 3 : k + 5;
                PatBlt(dc, S(d + 3), S(d + 2), S(d + 1), S(d), rop);
                break;
            }
            if (!DibAt(r, at, n, &info, &bits, &bs)) return false;
            StretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, bs, info.data(), info.size(), DIB_RGB_COLORS, rop);
            break;
        }
        default: break;   // text, escapes and the rest: passed over
        }
        // The short cases above use their parameters without testing the reader, so their
        // truncated records are reported here.
        return !r.bad;
    }
};

} // namespace

// False comes back when dc has no state, the header is too short, the save fails or a record is
// malformed. In the last case, what was drawn before that record remains.
bool PlayWmf(HDC dc, const std::vector<uint8_t>& bits, const WmfFit* fit) {
    if (!State(dc) || bits.size() < kWmfHeaderBytes) return false;
    Reader h(bits.data(), bits.size());
    uint32_t objects = h.u16(10);
    WmfPlayer p;
    p.dc = dc;
    p.fit = fit;
    p.objs.assign(objects, 0);
    p.kind.assign(objects, 0);
    // The level is kept so that the restore at the end also undoes saves that the records left
    // open.
    int depth = SaveDC(dc);
    if (!depth) return false;
    if (fit) {
        // World transforms need the advanced graphics mode, so it is set before the first Refit.
        SetGraphicsMode(dc, GM_ADVANCED);
        p.Refit();
    }
    bool ok = true;
    size_t at = kWmfHeaderBytes;
    while (at + 6 <= bits.size()) {
        Reader r(bits.data() + at, bits.size() - at);
        uint64_t n = static_cast<uint64_t>(r.u32(0)) * 2;
        uint32_t fn = r.u16(4);
        // Sizes are in words, so a size field of 5 means 10 bytes. A record smaller than its own
        // 6-byte head is refused, which also stops a size of zero from looping forever. Fewer than
        // 6 bytes left over, or a missing META_EOF, simply ends playback without an error.
        if (n < 6 || n > bits.size() - at) {
            ok = false;
            break;
        }
        if (fn == META_EOF) break;
        if (!p.One(bits.data() + at, n)) {
            ok = false;
            break;
        }
        at += static_cast<size_t>(n);
    }
    // Restoring comes before the deletions, so that the context has its earlier objects selected
    // again when the player's are destroyed.
    RestoreDC(dc, depth);
    for (Handle o : p.objs)
        if (o) DeleteObject(o);
    return ok;
}

} // namespace os::metafile::internal
