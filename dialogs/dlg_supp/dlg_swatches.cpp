// The colour and fill swatches of the attribute pages, drawn on the control's own surface.
#include "dlg_fields.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/eel.h"
#include "vx/res.h"
#include "vx/sel_clor.h"

namespace {

namespace ow = os::window;
namespace og = os::gdi;
namespace oc = os::controls;

// Paints a sample of a colour, or of a line and fill, straight into a control's client area.
// Nothing is remembered, so the sample is lost when the control repaints and must be drawn again.
// Unset and mixed values return before any drawing and leave the control as it was. A record whose
// first word is kGlobalPage selects a separate treatment of pure white and black.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kGlobalPage = 256, kPatternBitmap = 805;

bool Marker(uint32_t colour) { return colour == kColourNotSet || colour == kColourMixed; }

// The caller's record is 32-bit words; its palette word is not an address here, so colours
// are translated without a display record.
og::COLORREF Gui(uint32_t colour) { return og::COLORREF(SEL_CLOR_XlatCOLOURtoGUI(colour, nullptr)); }

// Holds the control's device context for one drawing and releases it on every way out. A missing
// control leaves dc at 0, which callers must test before drawing. The control member has to stay
// declared before dc, whose initialiser reads it.
struct ControlDc {
    ow::HWND control;
    og::HDC dc;
    og::Rect r{};
    ControlDc(VXHANDLE d, int32_t id) : control(ow::GetDlgItem(d, id)), dc(control ? og::GetDC(control) : 0) {
        ow::Rect w{};
        if (control) ow::GetClientRect(control, &w);
        r = {w.left, w.top, w.right, w.bottom};
    }
    ~ControlDc() {
        if (dc) og::ReleaseDC(control, dc);
    }
};

} // namespace

void dlg_DrawColourSwatch(VXHANDLE d, int32_t control, uint32_t colour, const void* record) {
    if (Marker(colour)) return;
    ControlDc c(d, control);
    if (!c.dc) return;
    const auto* words = static_cast<const int32_t*>(record);
    // A null record counts as the global page here, so white and black get the outline;
    // dlg_DrawFillSwatch treats a null record as not global.
    if ((words && words[0] != kGlobalPage) || (colour != kWhite && colour != 0)) {
        og::HBRUSH brush = og::CreateSolidBrush(Gui(colour));
        og::FillRect(c.dc, &c.r, brush);
        og::DeleteObject(brush);
        return;
    }
    // White or black on the global page: an outline of the colour round the opposite one.
    og::HPEN pen = og::CreatePen(og::PS_SOLID, 1, colour == kWhite ? kWhite : 0);
    og::HBRUSH brush = og::CreateSolidBrush(colour == kWhite ? 0 : kWhite);
    og::HGDIOBJ oldPen = og::SelectObject(c.dc, pen), oldBrush = og::SelectObject(c.dc, brush);
    og::Rectangle(c.dc, c.r.left, c.r.top, c.r.right, c.r.bottom);
    og::SelectObject(c.dc, oldPen);
    og::SelectObject(c.dc, oldBrush);
    og::DeleteObject(pen);
    og::DeleteObject(brush);
}

void dlg_DrawFillSwatch(VXHANDLE d, int32_t control, uint32_t line, uint32_t fill, int32_t style,
                        const void* record) {
    if (Marker(line) || Marker(fill) || style == kFillNotSet || style == kFillMixed) return;
    ControlDc c(d, control);
    if (!c.dc) return;
    const auto* words = static_cast<const int32_t*>(record);
    const og::COLORREF background = oc::GetSysColor(oc::COLOR_BTNFACE);
    if (words && words[0] == kGlobalPage && (fill == kWhite || fill == 0)) {
        og::HBRUSH face = og::CreateSolidBrush(background);
        og::FillRect(c.dc, &c.r, face);
        og::DeleteObject(face);
        return;
    }
    og::HBITMAP pattern = og::HBITMAP(RES_LoadBitmap(kPatternBitmap));
    og::HBRUSH patternBrush = pattern ? og::CreatePatternBrush(pattern) : 0;
    // The pattern goes under the whole swatch, so an empty or hatched shape lets it show through.
    // Without the bitmap this backdrop is left out.
    if (patternBrush) og::FillRect(c.dc, &c.r, patternBrush);

    const int oldMode = og::SetBkMode(c.dc, og::TRANSPARENT);
    const int oldRop = og::SetROP2(c.dc, og::R2_COPYPEN);
    og::HBRUSH brush = 0;
    bool own = true;
    switch (style) {
    // A stock brush is not ours to delete, hence own is false.
    case 0: brush = og::HBRUSH(og::GetStockObject(og::NULL_BRUSH)), own = false; break;
    case 2:
        og::SetBkColor(c.dc, background);
        brush = og::CreateHatchBrush(EGF_XlatFSTYLEtoGUI(2), Gui(fill));
        break;
    case 3:
        // MASKPEN combines the colour with the pixels below by AND, MERGEPEN by OR. The mode is
        // still set when Rectangle runs, so it affects the outline as well as the fill.
        og::SetROP2(c.dc, background != 0 ? og::R2_MASKPEN : og::R2_MERGEPEN);
        brush = og::CreateSolidBrush(Gui(fill));
        break;
    // The backdrop's brush is reused and deleted once at the end; with own left true it would be
    // deleted twice.
    case 4: brush = patternBrush, own = false; break;
    default: brush = og::CreateSolidBrush(Gui(fill)); break;
    }
    // The inset leaves a border of pattern round the shape: in a 60 by 40 control, style 2 draws
    // from 8, 8 to 52, 32 and the others from 9, 9 to 51, 31.
    const int32_t inset = style == 2 ? 8 : 9;
    og::HPEN pen = og::CreatePen(og::PS_SOLID, 3, Gui(line));
    og::HGDIOBJ oldPen = og::SelectObject(c.dc, pen);
    og::HGDIOBJ oldBrush = brush ? og::SelectObject(c.dc, brush) : 0;
    og::Rectangle(c.dc, c.r.left + inset, c.r.top + inset, c.r.right - inset, c.r.bottom - inset);
    // The old objects go back first, because GDI objects must not be deleted while selected into a
    // device context.
    og::SelectObject(c.dc, oldPen);
    if (oldBrush) og::SelectObject(c.dc, oldBrush);
    og::DeleteObject(pen);
    if (own && brush) og::DeleteObject(brush);
    if (patternBrush) og::DeleteObject(patternBrush);
    og::SetROP2(c.dc, oldRop);
    og::SetBkMode(c.dc, oldMode);
}
