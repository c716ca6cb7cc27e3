// Drawing on device contexts: pens, brushes, regions and paths in the bitmap module's one
// object table; raster operations of two and three operands on 1 to 32 bits per pixel;
// lines, shapes and fills; clipping; map modes and world transforms; blits.
// Our own rasteriser, with the platform's visible rules: a line leaves its end pixel, a
// fill leaves its right and bottom edges, pixels are sampled at their centres.
#pragma once

#include "os/export.h"
#include "os/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

OS_API_BEGIN

namespace os::gdi {

using os::bitmap::BitmapInfoHeader;
using os::bitmap::COLORREF;
using os::bitmap::HBITMAP;
using os::bitmap::HDC;
using os::bitmap::RGB;
using os::bitmap::RGBQuad;
using os::bitmap::CLR_INVALID;
// The table, shared with bitmaps and palettes.
using os::bitmap::CreateCompatibleDC;
using os::bitmap::CreateDIBSection;
using os::bitmap::DeleteDC;
using os::bitmap::DeleteObject;
using os::bitmap::GetDC;
using os::bitmap::GetDeviceCaps;
using os::bitmap::ObjectCount;
using os::bitmap::ReleaseDC;
using os::bitmap::SelectObject;

using HPEN = Handle;
using HBRUSH = Handle;
using HRGN = Handle;
using HGDIOBJ = Handle;

struct Point {
    int32_t x = 0, y = 0;
};
struct Size {
    int32_t cx = 0, cy = 0;
};
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct XForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// ---- numbers that travel: the platform's values ----
enum : uint32_t {   // three-operand raster operations
    SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062,
};
enum : int {        // two-operand raster operations
    R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN,
    R2_NOTMASKPEN, R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT,
    R2_MERGEPEN, R2_WHITE,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum : int {
    MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC,
};
enum : int { GM_COMPATIBLE = 1, GM_ADVANCED = 2 };
enum : uint32_t { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3 };
enum : int { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : uint32_t {   // pens
    PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
    PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0xF,
    PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00,
    PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
    PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000,
};
enum : uint32_t {   // brushes
    BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6,
};
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };
enum : int {        // stock objects
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, DEFAULT_PALETTE = 15, DC_BRUSH = 18,
    DC_PEN = 19,
};
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0 };
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum : int {        // object types
    OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10,
    OBJ_EXTPEN = 11,
};
enum : uint8_t { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
enum : uint32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
enum : int {        // device capabilities
    DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
    BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMCOLORS = 24, CURVECAPS = 28,
    LINECAPS = 30, POLYGONALCAPS = 32, TEXTCAPS = 34, CLIPCAPS = 36, RASTERCAPS = 38, ASPECTX = 40,
    ASPECTY = 42, ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106,
    COLORRES = 108, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113, DESKTOPVERTRES = 117, DESKTOPHORZRES = 118,
};
enum : int { DT_RASDISPLAY = 1, DT_METAFILE = 5 };
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
enum : int {
    RC_BITBLT = 0x1, RC_BANDING = 0x2, RC_SCALING = 0x4, RC_BITMAP64 = 0x8, RC_GDI20_OUTPUT = 0x10,
    RC_DI_BITMAP = 0x80, RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800,
    RC_FLOODFILL = 0x1000, RC_STRETCHDIB = 0x2000,
};

// ---- objects ----
struct LogBrush {
    uint32_t style = BS_SOLID;
    COLORREF colour = 0;
    uintptr_t hatch = 0;   // hatch style; for BS_PATTERN a bitmap
};
HPEN CreatePen(uint32_t style, int32_t width, COLORREF colour);
// Geometric pens take the brush's colour or pattern, caps, joins and user dashes.
HPEN ExtCreatePen(uint32_t style, uint32_t width, const LogBrush* brush, uint32_t styleCount,
                  const uint32_t* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);   // copies the bitmap
// A packed DIB from outside: header, colour table and rows checked against size.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, size_t size, uint32_t usage);
HBRUSH CreateBrushIndirect(const LogBrush* brush);
HGDIOBJ GetStockObject(int index);
int GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, int type);
struct LogPen {
    uint32_t style = 0;
    int32_t width = 0;
    COLORREF colour = 0;
};
bool GetPenInfo(HPEN pen, LogPen* out);
using os::bitmap::HPALETTE;
// The palette a context draws with (the stock palette at first); realising gives the
// number of its entries. Metafile contexts record both.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool background);
uint32_t RealizePalette(HDC dc);
bool GetBrushInfo(HBRUSH brush, LogBrush* out);

// ---- context state ----
int SaveDC(HDC dc);                   // the new depth, 0 on failure
bool RestoreDC(HDC dc, int saved);    // negative: relative to the current depth
int SetROP2(HDC dc, int rop2);        // previous, 0 on failure
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
bool SetBrushOrgEx(HDC dc, int32_t x, int32_t y, Point* old);
bool GetBrushOrgEx(HDC dc, Point* out);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);
bool SetMiterLimit(HDC dc, float limit, float* old);
bool MoveToEx(HDC dc, int32_t x, int32_t y, Point* old);
bool GetCurrentPositionEx(HDC dc, Point* out);

// ---- coordinates ----
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
bool SetWindowOrgEx(HDC dc, int32_t x, int32_t y, Point* old);
bool SetWindowExtEx(HDC dc, int32_t x, int32_t y, Size* old);
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, Point* old);
bool SetViewportExtEx(HDC dc, int32_t x, int32_t y, Size* old);
bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, Point* old);
bool OffsetWindowOrgEx(HDC dc, int32_t dx, int32_t dy, Point* old);
bool GetWindowOrgEx(HDC dc, Point* out);
bool GetWindowExtEx(HDC dc, Size* out);
bool GetViewportOrgEx(HDC dc, Point* out);
bool GetViewportExtEx(HDC dc, Size* out);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
bool SetWorldTransform(HDC dc, const XForm* xf);   // GM_ADVANCED only
bool ModifyWorldTransform(HDC dc, const XForm* xf, uint32_t mode);
bool GetWorldTransform(HDC dc, XForm* out);
// out = a then b (the 2 x 3 matrix product a x b); out may be a or b.
bool CombineTransform(XForm* out, const XForm* a, const XForm* b);
bool LPtoDP(HDC dc, Point* points, int count);
bool DPtoLP(HDC dc, Point* points, int count);

// ---- regions ----
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const Rect* r);
HRGN CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t w, int32_t h);
HRGN CreatePolygonRgn(const Point* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const Point* points, const int* counts, int polygons, int fillMode);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);   // the kind of the result
bool SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom);
int OffsetRgn(HRGN region, int32_t dx, int32_t dy);
int GetRgnBox(HRGN region, Rect* out);
bool PtInRegion(HRGN region, int32_t x, int32_t y);
bool RectInRegion(HRGN region, const Rect* r);
bool EqualRgn(HRGN a, HRGN b);
// Our layout, little-endian: u32 header size (32), u32 type (1), u32 count, u32 rectangle
// bytes, i32 bounds[4], then count rectangles of four i32. With out NULL, the size needed.
uint32_t GetRegionData(HRGN region, uint32_t size, uint8_t* out);
// Reads that layout back; every count and size is checked against size.
HRGN ExtCreateRegion(const XForm* xf, uint32_t size, const uint8_t* data);
bool FillRgn(HDC dc, HRGN region, HBRUSH brush);
bool PaintRgn(HDC dc, HRGN region);
bool InvertRgn(HDC dc, HRGN region);
bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int32_t w, int32_t h);

// ---- clipping: device coordinates; the context keeps a copy ----
int SelectClipRgn(HDC dc, HRGN region);   // NULL: no clipping
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int GetClipRgn(HDC dc, HRGN region);      // 1 copied, 0 none, -1 error
int GetClipBox(HDC dc, Rect* out);        // logical coordinates
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int OffsetClipRgn(HDC dc, int32_t dx, int32_t dy);

// ---- drawing ----
bool LineTo(HDC dc, int32_t x, int32_t y);
bool Polyline(HDC dc, const Point* points, int count);
bool PolylineTo(HDC dc, const Point* points, int count);
bool PolyPolyline(HDC dc, const Point* points, const uint32_t* counts, uint32_t polylines);
bool PolyBezier(HDC dc, const Point* points, uint32_t count);
bool PolyBezierTo(HDC dc, const Point* points, uint32_t count);
bool Polygon(HDC dc, const Point* points, int count);
bool PolyPolygon(HDC dc, const Point* points, const int* counts, int polygons);
// Rows of pixels filled with the brush and no outline: row top + i from xs[2i] up to, not
// including, xs[2i + 1] (an empty run leaves its row). The pixels are those of the runs'
// stepped outline filled by Polygon with the null pen, which is what a recording or mapped
// device context is given instead.
bool FillRows(HDC dc, int32_t top, const int32_t* xs, int rows);
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RoundRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t w, int32_t h);
bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Arc(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys, int32_t xe,
         int32_t ye);
bool ArcTo(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys, int32_t xe,
           int32_t ye);
bool Pie(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys, int32_t xe,
         int32_t ye);
bool Chord(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys, int32_t xe,
           int32_t ye);
int FillRect(HDC dc, const Rect* r, HBRUSH brush);
int FrameRect(HDC dc, const Rect* r, HBRUSH brush);
bool InvertRect(HDC dc, const Rect* r);
bool DrawFocusRect(HDC dc, const Rect* r);
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF colour);
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);

// ---- paths ----
bool BeginPath(HDC dc);
bool EndPath(HDC dc);
bool AbortPath(HDC dc);
bool CloseFigure(HDC dc);
bool FlattenPath(HDC dc);
bool StrokePath(HDC dc);
bool FillPath(HDC dc);
bool StrokeAndFillPath(HDC dc);
HRGN PathToRegion(HDC dc);
bool SelectClipPath(HDC dc, int mode);
// With count 0, the number of points; logical coordinates.
int GetPath(HDC dc, Point* points, uint8_t* types, int count);

// ---- blits ----
bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop);
bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop);
// info: a header followed by its colour table, infoSize bytes; bits: bitsSize bytes. Both
// from outside and checked; the lines copied, 0 on failure.
int StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, const void* bits, size_t bitsSize, const void* info, size_t infoSize,
                  uint32_t usage, uint32_t rop);
int SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t sx, int32_t sy,
                      uint32_t startScan, uint32_t lines, const void* bits, size_t bitsSize, const void* info,
                      size_t infoSize, uint32_t usage);
bool ScrollDC(HDC dc, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, HRGN update, Rect* updateRect);
// The window's surface shows the bitmap's pixels (a top-down bitmap of the window's size and
// depth, above 8 bits) instead of its own: drawing on the bitmap shows at once, and a back buffer
// blitted whole onto its window costs nothing, since a blit of pixels onto themselves is
// skipped. A window not drawn on yet, or resized since, takes a bitmap of its new size with no
// pixels of its own made. Drawing on the window first takes its own copy, as does a size
// change; at the bitmap's deletion the window keeps the bitmap's rows as its own. Bitmap 0
// ends the sharing and keeps what the window shows; false when the bitmap does not fit.
bool ShowBitmapInWindow(Handle window, HBITMAP bitmap);

// ---- the virtual screen and tests ----
// Dots per inch of the screen (96 until set); its size and depth come from os::window's
// screen rectangle and os::bitmap::SetScreenFormat.
void SetScreenDpi(int dpi);
// The next `count` creations of the kinds in `kinds` fail (1 contexts, 2 bitmaps, 4 pens,
// brushes and regions), after `skip` of those kinds have succeeded; 0 clears.
void FailCreations(int kinds, int count, int skip = 0);
// A window's or the screen's surface as top-down rows of its depth (tests).
bool GetSurfaceBits(HDC dc, std::vector<uint8_t>* out, int32_t* width, int32_t* height, uint32_t* bits);
// A window's surface in place, for a presenter that shows it without copying: rows
// top-down, `rowBytes` apart. The pixels move when the window's size or the screen's depth
// changes or the window shows a bitmap, so a presenter asks again for every frame it shows.
struct SurfaceView {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    uint32_t bits = 0, rowBytes = 0;
    const os::bitmap::RGBQuad* colours = nullptr;
    uint32_t colourCount = 0;
};
bool GetWindowSurface(Handle window, SurfaceView* out);
// One pixel of a surface as red, green, blue (palette entries, or grey beyond them).
void SurfaceRgb(const SurfaceView& v, int32_t x, int32_t y, uint8_t* rgb);
// Whether a context of the window was ever taken to draw on it (reading its surface with
// GetWindowSurface does not count).
bool HasWindowSurface(Handle window);

} // namespace os::gdi
OS_API_END
