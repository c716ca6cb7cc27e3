// Samples painted into controls: a line and fill sample over a hatched backdrop, a hotspot
// icon with its number, and the revision-mark samples of the rich-edit fields.
#include <cstring>

#include "cdl_supp.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/icon.h"
#include "vx/res.h"
#include "vx/sel_clor.h"

namespace vx::cdl {

namespace og = os::gdi;
namespace ow = os::window;
namespace oc = os::controls;

namespace {
// Paints previews directly into dialog controls and formats rich-edit fields as revision-mark
// samples. The painting functions borrow the control's device context, select their pens and
// brushes, put the former ones back, delete what they created and release the context. Such
// painting is not kept by the control, so it has to be repeated after a repaint. The rich-edit
// functions instead send a default character format and then set the text, which the control
// keeps.
bool NoColour(uint32_t c) { return c == 0x8100000u || c == 0x8000000u; }

og::COLORREF Gui(uint32_t colour, const void* display) {
    return og::COLORREF(SEL_CLOR_XlatCOLOURtoGUI(colour, static_cast<const SEL_DSP*>(display)));
}

void Box(og::HDC dc, const ow::Rect& r, og::HPEN pen, og::HBRUSH brush) {
    // The previous pen and brush are restored before returning, because the callers delete theirs
    // right afterwards and a GDI object must not be deleted while it is selected.
    og::HGDIOBJ p = og::SelectObject(dc, pen), b = og::SelectObject(dc, brush);
    og::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    og::SelectObject(dc, p);
    og::SelectObject(dc, b);
}
} // namespace

void cdl_DrawFillSample(HWND control, uint32_t lineColour, uint32_t fillColour, int32_t style, const void* display,
                        int32_t plain) {
    if (!control || NoColour(lineColour) || NoColour(fillColour) || style == 6 || style == 7) return;
    const og::COLORREF line = Gui(lineColour, display), fill = Gui(fillColour, display);
    og::HDC dc = og::GetDC(control);
    if (!dc) return;
    ow::Rect c;
    ow::GetClientRect(control, &c);
    const int oldMode = og::SetBkMode(dc, og::TRANSPARENT), oldRop = og::SetROP2(dc, og::R2_COPYPEN);
    const og::COLORREF back = og::GetBkColor(dc);
    og::HPEN black = og::CreatePen(og::PS_SOLID, 1, 0);
    // With plain set to 1 and a fill code of 0xFFFFFF or 0, the sample is just a black frame
    // filled with the background colour; line colour and style play no part.
    if (plain == 1 && (fillColour == 0xFFFFFF || fillColour == 0)) {
        og::HBRUSH b = og::CreateSolidBrush(back);
        Box(dc, c, black, b);
        og::DeleteObject(b);
    } else {
        og::HBRUSH white = og::CreateSolidBrush(0xFFFFFF), hatch = og::CreateHatchBrush(og::HS_BDIAGONAL, 0);
        Box(dc, c, black, white);
        // The background mode is transparent, so the hatch brush paints only its lines and the
        // white box drawn before it shows between them.
        Box(dc, c, black, hatch);
        og::DeleteObject(white);
        og::DeleteObject(hatch);
        const int32_t inset = style == 2 ? 8 : 9;
        // The sample sits inside the backdrop: a client area 100 wide with an inset of 9 gives a
        // box from 9 to 91, leaving the hatching visible around it.
        const ow::Rect s{c.left + inset, c.top + inset, c.right - inset, c.bottom - inset};
        og::HPEN pen = og::CreatePen(og::PS_SOLID, 3, line);
        og::HBRUSH brush = 0;
        switch (style) {
        case 0: brush = og::HBRUSH(og::GetStockObject(og::NULL_BRUSH)); break;
        case 1: brush = og::CreateSolidBrush(fill); break;
        case 2: brush = og::CreateHatchBrush(og::HS_DIAGCROSS, back); break;
        case 3:
            // Combining with the pixels below makes the fill see-through. R2_MASKPEN ands them, so
            // white turns into the fill colour and the black hatch lines stay black; R2_MERGEPEN
            // ors them, so white stays and the lines take the fill colour.
            og::SetROP2(dc, back != 0 ? og::R2_MASKPEN : og::R2_MERGEPEN);
            brush = og::CreateSolidBrush(fill);
            break;
        case 4: brush = og::CreateHatchBrush(og::HS_BDIAGONAL, fill); break;
        default: break;
        }
        if (brush) {
            Box(dc, s, pen, brush);
            // Style 0 uses a stock brush, which is not ours to delete; the other brushes were
            // created above.
            if (style != 0) og::DeleteObject(brush);
        }
        og::DeleteObject(pen);
    }
    og::DeleteObject(black);
    og::SetROP2(dc, oldRop);
    og::SetBkMode(dc, oldMode);
    og::ReleaseDC(control, dc);
}

void cdl_DrawHotspotIcon(HWND icon, HWND number, int32_t iconNumber) {
    // These two numbers leave both the icon and the number control as they are.
    if (iconNumber == 65535 || iconNumber == 65534 || !icon) return;
    og::HDC dc = og::GetDC(icon);
    if (dc) {
        ow::Rect c;
        ow::GetClientRect(icon, &c);
        og::HBRUSH white = og::CreateSolidBrush(0xFFFFFF);
        og::HGDIOBJ old = og::SelectObject(dc, white);
        og::HGDIOBJ pen = og::SelectObject(dc, og::GetStockObject(og::NULL_PEN));
        // With a null pen Rectangle comes out one pixel smaller on the right and bottom, so the
        // extra 1 is needed to cover the whole client area.
        og::Rectangle(dc, c.left, c.top, c.right + 1, c.bottom + 1);
        og::SelectObject(dc, pen);
        og::SelectObject(dc, old);
        og::DeleteObject(white);
        if (VXHANDLE h = RES_LoadHotspotIcon(iconNumber)) os::icon::DrawIcon(dc, 0, 0, os::icon::HICON(h));
        og::ReleaseDC(icon, dc);
    }
    if (number) ow::SetWindowText(number, std::to_string(iconNumber));
}

void cdl_SetRichColorSample(HWND dialog, int32_t id, const char16_t* text, int32_t kind, uint32_t colour) {
    HWND c = ow::GetDlgItem(dialog, id);
    if (!c) return;
    oc::CharFormat f;
    // A style bit that is in the mask but not in the effects is switched off, so a field shown as
    // bold before loses it when its kind changes.
    f.mask = oc::CFM_COLOR | oc::CFM_BOLD | oc::CFM_ITALIC | oc::CFM_UNDERLINE | oc::CFM_STRIKEOUT;
    f.colour = Gui(colour, nullptr);
    std::string t = Utf8(text);
    switch (kind) {
    case 0: if (id == 5621) t = " "; break;
    case 1: f.effects = oc::CFE_BOLD; break;
    case 2: f.effects = oc::CFE_ITALIC; break;
    case 3: case 4: f.effects = oc::CFE_UNDERLINE; break;
    case 5: f.effects = oc::CFE_STRIKEOUT; break;
    case 6: t = "^"; break;
    case 7: t = "#"; break;
    default: f.mask = oc::CFM_COLOR; break;
    }
    ow::SendMessage(c, oc::EM_SETCHARFORMAT, oc::SCF_DEFAULT, intptr_t(&f));
    // Kinds from 8 up change only the colour and keep the field's text.
    if (kind < 8) ow::SetWindowText(c, t);
}

void cdl_SetRevisionSamples(HWND dialog, int32_t mode, uint32_t colour) {
    static const struct {
        int32_t mode;
        const char* texts[4];
    } kModes[] = {{0, {" ", " ", " ", " "}}, {8, {"|", " ", "|", " "}}, {9, {" ", "|", " ", "|"}},
                  {10, {"|", " ", " ", "|"}}};
    // An unlisted mode leaves this null, so the four fields are recoloured but keep their texts.
    // Mode 9 puts bars into controls 5629 and 5631 and blanks into the other two.
    const char* const* texts = nullptr;
    for (const auto& m : kModes)
        if (m.mode == mode) texts = m.texts;
    for (int32_t k = 0; k < 4; ++k) {
        HWND c = ow::GetDlgItem(dialog, 5628 + k);
        if (!c) continue;
        oc::CharFormat f;
        f.mask = oc::CFM_COLOR;
        f.colour = Gui(colour, nullptr);
        ow::SendMessage(c, oc::EM_SETCHARFORMAT, oc::SCF_DEFAULT, intptr_t(&f));
        if (texts) ow::SetWindowText(c, texts[k]);
    }
}

} // namespace vx::cdl
