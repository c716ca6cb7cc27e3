// Outside bytes into the drawing calls: a DIB (header, colour table, bits) into the blits
// and a pattern brush, region data into a region, and a stream of drawing operations
// whose coordinates reach the ends of the 32-bit range. Objects never outlive the run.
#include "byte_reader.h"
#include "os/gdi.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace os::gdi;

namespace {

// One input is spent in two parts: a two-byte length cuts off a DIB that feeds the blits, the
// pattern brush and the region, and what is left is decoded as up to twelve drawing steps. Reader
// turns bytes into coordinates for both. The steps share one memory context, so a pen, clip region
// or mapping that one step sets carries into those after it. The object count is taken before
// anything is made and compared after the teardown, so each creation needs its deletion.
struct Reader : osfuzz::ByteReader {
    int32_t Int() { return static_cast<int32_t>(U32()); }
    // Small values mostly, the far ends of the range sometimes.
    int32_t Coord() {
        // Of the 256 values of k, 220 give -64 to 191, 18 give a whole 32-bit value and 18 land
        // within 255 of an end: k = 239 and a byte of 10 give INT32_MAX - 10.
        uint8_t k = Byte();
        if (k < 220) return static_cast<int32_t>(Byte()) - 64;
        if (k < 238) return Int();
        return k & 1 ? INT32_MAX - Byte() : INT32_MIN + Byte();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so it is read on the first run alone, before that run makes an object; later runs
    // are held to the same count.
    static const size_t baseline = ObjectCount();
    if (size < 4) return 0;
    Reader r{{data, size}};
    const int depths[] = {1, 4, 8, 16, 24, 32};
    int bits = depths[r.Byte() % 6];
    size_t dibLen = r.Byte() | (static_cast<size_t>(r.Byte()) << 8);
    if (dibLen > r.n) dibLen = r.n;
    std::vector<uint8_t> dib(r.p, r.p + dibLen);   // its own buffer: reads past it are caught
    // The reader steps over the DIB, so the choices below come from the bytes after it.
    r.p += dibLen;
    r.n -= dibLen;

    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = bits == 1 ? os::bitmap::CreateBitmap(64, 48, 1, 1, nullptr) : 0;
    // Depths above 1 arrive here with bm still 0. The 256 colours cover each index an 8-bit pixel
    // can hold.
    if (!bm) {
        BitmapInfoHeader h;
        h.width = 64;
        h.height = -48;
        h.bitCount = static_cast<uint16_t>(bits);
        std::vector<RGBQuad> colours(256, RGBQuad{0x80, 0x40, 0x20, 0});
        std::vector<uint8_t> rows(os::bitmap::DibRowBytes(64, bits) * 48, 0x5A);
        bm = os::bitmap::CreateDIBitmap(0, &h, os::bitmap::CBM_INIT, rows.data(), colours.data(), 0);
    }
    HBITMAP old = SelectObject(dc, bm);

    // The DIB: its header and table, with the bits at a split the input chooses.
    size_t split = r.Byte();
    // The + 1 lets split equal dibLen, which leaves no bits at all. With dibLen 100, a value of
    // 250 gives 250 % 101 = 48: 48 bytes of header and table, 52 of bits.
    split = dibLen ? (split | static_cast<size_t>(r.Byte()) << 8) % (dibLen + 1) : 0;
    if (split < 40 && dibLen >= 40) split = 40;
    StretchDIBits(dc, r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Coord(),
                  dib.data() + split, dibLen - split, dib.data(), split, DIB_RGB_COLORS, static_cast<uint32_t>(r.Byte()) << 16);
    SetDIBitsToDevice(dc, r.Coord(), r.Coord(), r.Byte(), r.Byte(), r.Coord(), r.Coord(), r.Byte(), r.Byte(),
                      dib.data() + split, dibLen - split, dib.data(), split, DIB_RGB_COLORS);
    // The brush and the region both take the whole buffer from its start; the split plays no part
    // here.
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), dibLen, DIB_RGB_COLORS);
    HRGN rgn = ExtCreateRegion(nullptr, static_cast<uint32_t>(dibLen), dib.data());
    if (brush) SelectObject(dc, brush);
    if (rgn) SelectClipRgn(dc, rgn);

    HDC other = CreateCompatibleDC(0);
    HBITMAP obm = os::bitmap::CreateBitmap(17, 9, 1, 1, nullptr);
    HBITMAP oold = SelectObject(other, obm);
    std::vector<HGDIOBJ> made;
    for (int step = 0; step < 12 && r.n; ++step) {
        uint8_t op = r.Byte();
        // Four coordinates are taken whatever the operation, even one that uses none of them.
        int32_t a = r.Coord(), b = r.Coord(), c = r.Coord(), d = r.Coord();
        switch (op % 24) {
        case 0: MoveToEx(dc, a, b, nullptr); LineTo(dc, c, d); break;
        case 1: Rectangle(dc, a, b, c, d); break;
        case 2: Ellipse(dc, a, b, c, d); break;
        case 3: RoundRect(dc, a, b, c, d, r.Coord(), r.Coord()); break;
        case 4: Arc(dc, a, b, c, d, r.Coord(), r.Coord(), r.Coord(), r.Coord()); break;
        case 5: Pie(dc, a, b, c, d, r.Coord(), r.Coord(), r.Coord(), r.Coord()); break;
        case 6: Chord(dc, a, b, c, d, r.Coord(), r.Coord(), r.Coord(), r.Coord()); break;
        case 7: {
            Point pts[6];
            for (Point& p : pts) p = Point{r.Coord(), r.Coord()};
            // The count runs from 2 to 6, the size of pts: op 79 is case 7 and 79 % 5 = 4, so it
            // passes 6.
            Polygon(dc, pts, 2 + op % 5);
            Polyline(dc, pts, 2 + op % 5);
            break;
        }
        case 8: SetROP2(dc, 1 + op % 16); break;
        case 9: {
            HPEN p = CreatePen(op % 7, a & 31, static_cast<COLORREF>(b));
            // The pen stays selected after this step, so it is kept in made and deleted only once
            // dc is gone.
            if (p) SelectObject(dc, p), made.push_back(p);
            break;
        }
        case 10: {
            LogBrush lb{static_cast<uint32_t>(op % 3), static_cast<COLORREF>(a), static_cast<uintptr_t>(b & 7)};
            uint32_t style = PS_GEOMETRIC | (static_cast<uint32_t>(c) & 0xFF0F);
            HPEN p = ExtCreatePen(style, static_cast<uint32_t>(d & 63), &lb, 0, nullptr);
            if (p) SelectObject(dc, p), made.push_back(p);
            break;
        }
        case 11: BitBlt(dc, a, b, c & 127, d & 127, other, r.Coord(), r.Coord(), static_cast<uint32_t>(op) << 16); break;
        case 12: StretchBlt(dc, a, b, c, d, other, r.Coord(), r.Coord(), r.Coord(), r.Coord(), SRCCOPY); break;
        case 13: SetStretchBltMode(dc, 1 + op % 4); break;
        // Extents count only in mapping modes that let them be set, so the mode goes first; op 14
        // gives mode 7.
        case 14: SetMapMode(dc, 1 + op % 8); SetWindowExtEx(dc, a, b, nullptr); SetViewportExtEx(dc, c, d, nullptr); break;
        case 15: {
            // A world transform is accepted only in advanced mode. Dividing by 65536 brings the
            // far ends of the range to about 32768 either way.
            SetGraphicsMode(dc, GM_ADVANCED);
            XForm x{float(a) / 65536, float(b) / 65536, float(c) / 65536, float(d) / 65536, float(a), float(b)};
            SetWorldTransform(dc, &x);
            break;
        }
        case 16: {
            HRGN x = CreateEllipticRgn(a, b, c, d);
            if (x) ExtSelectClipRgn(dc, x, 1 + op % 5), DeleteObject(x);
            break;
        }
        case 17: PatBlt(dc, a, b, c, d, static_cast<uint32_t>(op) << 16); break;
        case 18: BeginPath(dc); MoveToEx(dc, a, b, nullptr); LineTo(dc, c, d); Ellipse(dc, a, d, c, b); EndPath(dc);
                 if (op & 1) StrokeAndFillPath(dc); else if (HRGN p = PathToRegion(dc)) DeleteObject(p); break;
        case 19: { Rect x{a, b, c, d}; InvertRect(dc, &x); DrawFocusRect(dc, &x); FrameRect(dc, &x, GetStockObject(GRAY_BRUSH)); break; }
        case 20: SaveDC(dc); break;
        case 21: RestoreDC(dc, -1); break;
        case 22: { Rect x{a, b, c, d}; ScrollDC(dc, c & 63, d & 63, &x, nullptr, 0, nullptr); break; }
        default: SetPixel(dc, a, b, static_cast<COLORREF>(c)); GetPixel(dc, c, d); break;
        }
    }
    // Each bitmap is swapped out before its context goes, since a selected bitmap can't be
    // deleted.
    SelectObject(other, oold);
    DeleteDC(other);
    DeleteObject(obm);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
    for (HGDIOBJ o : made) DeleteObject(o);
    if (brush) DeleteObject(brush);
    if (rgn) DeleteObject(rgn);
    if (ObjectCount() != baseline) __builtin_trap();   // a leak is a fault too
    return 0;
}
