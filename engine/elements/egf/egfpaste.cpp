// Pasted rasters: the turned outline of the paste, erase boxes, placeholder stripes, the
// colour rules and the background pre-fill around the mark library's raster drawing.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/com.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>

namespace gdi = os::gdi;

namespace {

constexpr int32_t kMsgPasteFailed = 33981;
constexpr int32_t kStripeBitmap = 800;

// What the mark library draws a paste into.
struct PasteTarget {
    VXHANDLE dc;
    uint32_t word;
};

// The first corner is the pivot: the other three turn about it by the paste's rotation, and the
// map step follows on the turned corners. The order runs round the rectangle, so the four points
// can go to Polygon as they are.
void Outline(const EEL_PASTE& p, const MPL_Map* map, gdi::Point out[4]) {
    EEL_POINT c[4] = {{p.rect.x1, p.rect.y1}, {p.rect.x1, p.rect.y2}, {p.rect.x2, p.rect.y2}, {p.rect.x2, p.rect.y1}};
    for (int i = 1; i < 4; ++i) EGF_RotatePointByTenths(p.rotation, &c[0], &c[i]);
    for (int i = 0; i < 4; ++i) {
        MPL_Point d{};
        MPL_PT_XWORKtoDISP(&c[i], &d, map);
        out[i] = gdi::Point{d.x, d.y};
    }
}

// The quotient loses its fraction, so 7 over 2 gives 3 and 1 over 2 gives 0, which GDI still draws
// as a one-pixel pen. No map or a zero denominator gives 1.
int32_t FramePenWidth(const MPL_Map* map) {
    if (!map || map->scaleXDen == 0) return 1;
    return int16_t(map->scaleXNum / map->scaleXDen);
}

// Fills the outline with a pen and brush, copy-pen, winding or alternate as asked.
void FillOutline(gdi::HDC dc, const gdi::Point pts[4], gdi::HPEN pen, gdi::HBRUSH brush, int fillMode) {
    // Pen and brush are owned from here on and deleted at the end, so callers pass freshly made
    // ones and must not use them again.
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
    int oldRop = gdi::SetROP2(dc, gdi::R2_COPYPEN);
    // A fillMode of 0 leaves the context's own mode alone; oldFill then stays 0 and nothing is put
    // back.
    int oldFill = fillMode ? gdi::SetPolyFillMode(dc, fillMode) : 0;
    gdi::Polygon(dc, pts, 4);
    if (oldFill) gdi::SetPolyFillMode(dc, oldFill);
    gdi::SetROP2(dc, oldRop);
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    // Deleted last, because GDI does not free an object that is still selected into a context.
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
}

// The 8 by 8 stripes of the placeholder: one dark pixel in four along the diagonals.
gdi::HBITMAP StripeBitmap() {
    // Loaded or built, the bitmap belongs to the caller, which deletes it.
    if (VXHANDLE h = RES_LoadBitmap(kStripeBitmap)) return gdi::HBITMAP(h);
    // Rows of a one-bit bitmap are padded to 16 bits, hence two bytes a row with the second left
    // at 0.
    uint8_t rows[8 * 2] = {};
    for (int y = 0; y < 8; ++y) {
        // Row 0 clears x = 0 and 4 and gives 0x77; row 1 clears x = 3 and 7 and gives 0xEE, which
        // shifts the stripe by one pixel.
        uint8_t bits = 0xFF;
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 4 == 0) bits = uint8_t(bits & ~(0x80 >> x));
        rows[y * 2] = bits;
    }
    return os::bitmap::CreateBitmap(8, 8, 1, 1, rows);
}

// What paints the paper under a paste: the paper the drawing named (a one-bit merge's black
// under light ink), else the context's background colour.
gdi::COLORREF Paper(gdi::HDC dc, const SEL_DSP* dsp) {
    // Black paper has no colour bits, so the separate set bit tells it from paper that was not
    // named.
    const uint32_t paper = uint32_t(EGF_DspWord(dsp, EGF_DSP_PAPER));
    return (paper & EGF_DSP_PAPER_SET) ? gdi::COLORREF(paper & 0xFFFFFF) : gdi::GetBkColor(dc);
}

} // namespace

// Returns -1 only when PIL_Paste fails; wrong input, another class of element and the two early
// fills give 0.
int32_t EGF_DrwPaste(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER* cad, const MPL_Map* map, SEL_DSP* dsp,
                     int32_t) {
    if (!gui || !gui->dc || !e || EGF_GetObjectClass(e) != EEL_CLASS_PASTE) return 0;
    gdi::HDC dc = gdi::HDC(gui->dc);
    EEL_PASTE& p = e->u.paste;
    gdi::Point pts[4];
    Outline(p, map, pts);
    const int32_t frame = FramePenWidth(map);
    const uint32_t rop = p.rop & 7, rop2 = p.rop2 & 7;
    if (p.colour == 0 && rop == 0) {
        gdi::COLORREF bk = Paper(dc, dsp);
        FillOutline(dc, pts, gdi::CreatePen(gdi::PS_SOLID, frame, bk), gdi::CreateSolidBrush(bk), gdi::WINDING);
        return 0;
    }
    if (EGF_DspWord(dsp, EGF_DSP_PLACEHOLDER)) {
        gdi::HBITMAP stripes = StripeBitmap();
        gdi::HBRUSH brush = stripes ? gdi::CreatePatternBrush(stripes) : gdi::CreateSolidBrush(0xC0C0C0);
        FillOutline(dc, pts, gdi::CreatePen(gdi::PS_SOLID, frame, COM_GetSketchColour(gui)), brush, 0);
        // The pattern brush holds its own copy of the bitmap and is already gone, so the bitmap
        // can go too.
        if (stripes) gdi::DeleteObject(stripes);
        return 0;
    }
    uint32_t colour = p.colour;
    // A layer colour other than 0x8000000 wins; otherwise a paste colour of 0x8300000 takes
    // layerColour and other values stand.
    if (cad) colour = cad->colour != 0x8000000 ? cad->colour : p.colour == 0x8300000 ? cad->layerColour : p.colour;
    int32_t mode = EGF_DspWord(dsp, EGF_DSP_MODE);
    if (mode & (0x4 | 0x8)) colour = gdi::GetBkColor(dc);
    if ((mode & 0x4000) && (mode & 0x1) && p.colour == 0)
        colour = cad && cad->colour != 0x8000000 ? cad->colour : 0xFFFFFF;
    gdi::COLORREF gdiColour = SEL_CLOR_XlatCOLOURtoGUI(colour, dsp);
    gdi::COLORREF oldText = gdi::SetTextColor(dc, gdiColour);
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdiColour);
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen);
    int oldRop = gdi::SetROP2(dc, gdi::R2_COPYPEN);
    // FillOutline puts back the pen and the mix chosen above, so PIL_Paste still finds them
    // selected.
    if (!(colour == 0 && rop == 1) && p.rotation != 0 && rop == 0 && rop2 != 1) {
        gdi::COLORREF bk = Paper(dc, dsp);
        FillOutline(dc, pts, gdi::CreatePen(gdi::PS_SOLID, 1, bk), gdi::CreateSolidBrush(bk), 0);
    }
    PasteTarget target{gui->dc, 0};
    int32_t failed = PIL_Paste(&target, const_cast<MPL_Map*>(map), &p, colour, dsp);
    // The context is restored before the result is looked at, so a failed paste leaves no state
    // behind.
    gdi::SetTextColor(dc, oldText);
    gdi::SelectObject(dc, oldPen);
    gdi::SetROP2(dc, oldRop);
    gdi::DeleteObject(pen);
    if (failed) {
        MSG_LogMsg(-1, kMsgPasteFailed, 0, 0);
        return -1;
    }
    return 0;
}
