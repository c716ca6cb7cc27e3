// Edit feedback on a view: selection handles and frames in exclusive-or, the engine's private
// clipboard format, and the drawing and text of a search match.
#include "eelint.h"

#include "os/clipboard.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/eel_search.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstring>
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;

namespace {

// Draws edit marks on a view and handles the clipboard format and the text of a match. The define
// functions work out rectangles in display units and the draw functions paint them in
// exclusive-or, so the same call with the same context settings paints a mark and removes it
// again. The handle size and clipboard format id below are shared by all views: the size is fixed
// by the first device context that yields one, the id by the last successful registration. Matches
// are painted under their own draw mode instead, which is reset at the end.
struct GuiState {
    int32_t handleSize = 0;   // 0 until the first device context fixes it
    uint32_t clipboardFormat = 0;
} g_gui;

gdi::HDC Dc(const COM_GUI* gui) { return gdi::HDC(gui->dc); }

// Exclusive-or against the context's background: not-xor on a light one, xor on black.
int XorRop(gdi::HDC dc) { return gdi::GetBkColor(dc) != 0 ? gdi::R2_NOTXORPEN : gdi::R2_XORPEN; }

int32_t Gap(int32_t size) { return size / 3; }

} // namespace

// An eightieth of the device width, so 1280 gives 16, and never below 1. The first size found
// stays in force for later contexts too. Without a context the answer is 10, which is not kept, so
// a real context can still set the size.
int32_t EGF_GetHandleSize(const COM_GUI* gui) {
    if (g_gui.handleSize) return g_gui.handleSize;
    if (!gui || !gui->dc) return 10;
    int32_t size = gdi::GetDeviceCaps(Dc(gui), gdi::HORZRES) / 80;
    g_gui.handleSize = size > 0 ? size : 1;
    return g_gui.handleSize;
}

void EGF_ResetHandleSizeForTests(void) { g_gui.handleSize = 0; }

// Places one handle around a frame. Bits 1 and 2 put it beyond x1 or x2, bits 4 and 8 beyond y1 or
// y2, and an axis without a bit is centred.
void EGF_DefineControl(COM_GUI* gui, const MPL_Rect* frame, uint32_t position, MPL_Rect* out) {
    if (!frame || !out) return;
    int64_t s = EGF_GetHandleSize(gui), g = Gap(int32_t(s));
    int64_t w = int64_t(frame->x2) - frame->x1, h = int64_t(frame->y2) - frame->y1;
    int64_t x1 = frame->x1 + w / 2 - s / 2, x2 = frame->x1 + w / 2 + s / 2 + 1;
    int64_t y1 = frame->y1 + h / 2 - s / 2, y2 = frame->y1 + h / 2 + s / 2 + 1;
    // With size 16 the gap is 5, so for a frame from x 100 to 200 the left handle spans 73 to 90,
    // the right one 211 to 228 and the centred one 142 to 159. All are 17 wide, and the tests for
    // 2 and 8 come later and win over 1 and 4.
    if (position & 1) x1 = frame->x1 - g - s - 6, x2 = frame->x1 - g - 5;
    if (position & 4) y1 = frame->y1 - g - s - 6, y2 = frame->y1 - g - 5;
    if (position & 2) x1 = frame->x2 + g + 6, x2 = frame->x2 + g + s + 7;
    if (position & 8) y1 = frame->y2 + g + 6, y2 = frame->y2 + g + s + 7;
    *out = MPL_Rect{eel::Sat(x1), eel::Sat(x2), eel::Sat(y1), eel::Sat(y2)};
}

// The rectangle reaches a full handle size to each side of the centre, so it is twice as wide as
// the size. The size is returned even when no rectangle can be written.
int32_t EGF_DefineCenterControl(COM_GUI* gui, const MPL_Point* centre, MPL_Rect* out) {
    int32_t s = EGF_GetHandleSize(gui);
    if (centre && out)
        *out = MPL_Rect{eel::Sat(int64_t(centre->x) - s), eel::Sat(int64_t(centre->x) + s),
                        eel::Sat(int64_t(centre->y) - s), eel::Sat(int64_t(centre->y) + s)};
    return s;
}

void EGF_DrawScaleControl(COM_GUI* gui, const MPL_Rect* r) {
    if (!gui || !gui->dc || !r) return;
    gdi::HDC dc = Dc(gui);
    uint32_t colour = COM_GetSketchColour(gui);
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
    gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
    int oldRop = gdi::SetROP2(dc, XorRop(dc));
    gdi::Rectangle(dc, r->x1, r->y1, r->x2, r->y2);
    // The old mode, pen and brush go back before the deletes, because a pen or brush must not be
    // deleted while it is selected into a context.
    gdi::SetROP2(dc, oldRop);
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
}

void EGF_DrawRotateControl(COM_GUI* gui, const MPL_Rect* r, uint32_t position) {
    // 5, 6, 9 and 10 are the four corners, one x bit plus one y bit, and look like scale handles.
    // 16 is the centre mark; other positions draw nothing.
    if (position == 5 || position == 6 || position == 9 || position == 10) return EGF_DrawScaleControl(gui, r);
    if (position != 16 || !gui || !gui->dc || !r) return;
    gdi::HDC dc = Dc(gui);
    uint32_t colour = COM_GetSketchColour(gui);
    // 0.293 is about 1 - cos 45 degrees, the inset at which a diagonal meets the circle. For a
    // handle size of 16 and a centre mark of radius 16 the cross starts 4 pixels in.
    int32_t k = int32_t(EGF_GetHandleSize(gui) * 0.293);
    int oldRop = gdi::SetROP2(dc, XorRop(dc));
    // The empty brush keeps the inside of the circle from being inverted.
    gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    gdi::HPEN wide = gdi::CreatePen(gdi::PS_SOLID, 2, colour);
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, wide);
    gdi::Ellipse(dc, r->x1, r->y1, r->x2, r->y2);
    gdi::HPEN thin = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
    // The pen that comes back here is the wide one, so the result is dropped; oldPen already holds
    // the one to restore.
    gdi::SelectObject(dc, thin);
    gdi::MoveToEx(dc, r->x1 + k, r->y1 + k, nullptr);
    // The extra 1 matches the circle, whose right and bottom edges fall one pixel inside the
    // rectangle.
    gdi::LineTo(dc, r->x2 - k - 1, r->y2 - k - 1);
    gdi::MoveToEx(dc, r->x2 - k - 1, r->y1 + k, nullptr);
    gdi::LineTo(dc, r->x1 + k, r->y2 - k - 1);
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    gdi::SetROP2(dc, oldRop);
    gdi::DeleteObject(wide);
    gdi::DeleteObject(thin);
}

void EGF_DrawCenterControl(COM_GUI* gui, const MPL_Point* centre) {
    MPL_Rect r{};
    EGF_DefineCenterControl(gui, centre, &r);
    if (centre) EGF_DrawRotateControl(gui, &r, 16);
}

void EGF_DrawFrame(COM_GUI* gui, const MPL_Rect* r, uint32_t lineStyle, uint32_t colour, int32_t d) {
    if (!gui || !gui->dc || !r) return;
    gdi::HDC dc = Dc(gui);
    // The width stays at 1 because the device draws wider pens of this kind solid, which would
    // lose the line style.
    gdi::HPEN pen = gdi::CreatePen(uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle)), 1, SEL_CLOR_XlatCOLOURtoGUI(colour, nullptr));
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen);
    int oldRop = gdi::SetROP2(dc, XorRop(dc));
    // A positive d grows the frame on all sides and a negative one shrinks it.
    int32_t x1 = eel::Sat(int64_t(r->x1) - d), x2 = eel::Sat(int64_t(r->x2) + d);
    int32_t y1 = eel::Sat(int64_t(r->y1) - d), y2 = eel::Sat(int64_t(r->y2) + d);
    gdi::Point p[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    gdi::Polyline(dc, p, 5);
    gdi::SetROP2(dc, oldRop);
    gdi::SelectObject(dc, oldPen);
    gdi::DeleteObject(pen);
}

uint32_t EGF_RegisterProprietaryClipboardFormat(void) try {
    // The configured product name; the engine's own before the configuration is read.
    const char* name = CFG_GetWindowName(1);
    if (!name || !*name) name = MSG_GetProductName();
    uint32_t id = os::clipboard::RegisterClipboardFormat(name ? name : "");
    // A failed registration returns 0 and leaves an earlier id in force. Until the first success
    // the function returns 0.
    if (id) g_gui.clipboardFormat = id;
    return g_gui.clipboardFormat;
} VX_ON_ALLOC_FAILURE(0)

uint32_t EGF_GetProprietaryClipboardFormat(void) { return g_gui.clipboardFormat; }

void EGF_ForgetClipboardFormatForTests(void) { g_gui.clipboardFormat = 0; }

void EGF_DrawMatch(COM_GUI* gui, SEL_DSP* dsp, const MPL_Map* map, const EEL_MATCH* m, uint32_t colour) {
    if (!gui || !gui->dc || !m) return;
    EGF_MODE* mode = EGF_SetDrawMode(gui, 0, colour, colour, 253, 255, 0, 0, dsp, map, -1, 0);
    if (!mode) return;
    gdi::HDC dc = Dc(gui);
    bool blink = EGF_DspWord(dsp, EGF_DSP_BLINK_ACTIVE) != 0;
    for (int32_t i = 0; i < m->count; ++i) {
        gdi::Point p[4];
        for (int k = 0; k < 4; ++k) {
            MPL_Point d{};
            MPL_PT_XWORKtoDISP(&m->runs[i].corners[k], &d, map);
            p[k] = gdi::Point{d.x, d.y};
        }
        gdi::Polygon(dc, p, 4);
        if (blink && gui->hwnd) {
            int32_t x1 = p[0].x, x2 = p[0].x, y1 = p[0].y, y2 = p[0].y;
            for (auto& q : p) x1 = std::min(x1, q.x), x2 = std::max(x2, q.x), y1 = std::min(y1, q.y), y2 = std::max(y2, q.y);
            // With blinking on, the bounding box of each run is marked for repainting, without
            // erasing the background.
            os::window::Rect r{x1, y1, x2, y2};
            os::window::InvalidateRect(os::window::HWND(gui->hwnd), &r, false);
        }
    }
    // One update after the loop has the window repaint all marked boxes at once instead of run by
    // run.
    if (blink && gui->hwnd) os::window::UpdateWindow(os::window::HWND(gui->hwnd));
    EGF_ResetMode(gui, mode);
}

// Writes the text of all runs one after another and returns its length, capped at 32767. A null
// buffer gives just the length, so a caller can size the buffer first. No terminating zero is
// written.
int16_t EGF_MatchGetText(const EEL_MATCH* m, char* buffer) {
    if (!m) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        const EEL_MATCHRUN& r = m->runs[i];
        // A negative count is taken as empty, so it can't move the write position back.
        int32_t n = std::max<int32_t>(r.count, 0);
        if (buffer && n > 0 && r.element && r.first >= 0) {
            const char* text = nullptr;
            int32_t len = 0;
            if (r.element->type == EEL_CLASS_TEXT && r.element->u.text.text) {
                text = r.element->u.text.text;
                // The limit stops the search for the end of the text after 32768 characters.
                len = int32_t(strnlen(text, 32768));
            } else if (r.element->type == EEL_CLASS_FTEXT && r.element->u.ftext.textObject) {
                int32_t set = 0;
                text = static_cast<const char*>(ETX_ObjQueryText(r.element->u.ftext.textObject, &len, &set));
            }
            // Characters the element no longer holds come out as blanks, so the size stays.
            for (int32_t k = 0; k < n; ++k)
                buffer[total + k] = text && r.first + k < len ? text[r.first + k] : ' ';
        }
        // Advances by the full count of the run, so later runs keep their place whatever this one
        // wrote.
        total += n;
    }
    return int16_t(std::min<int32_t>(total, INT16_MAX));
}

namespace eel {
void AddGuiMembers(vx::later::Elements& record) {
    // The hook drops the returned id, which stays available through
    // EGF_GetProprietaryClipboardFormat.
    record.registerClipboardFormat = [] { EGF_RegisterProprietaryClipboardFormat(); };
}
} // namespace eel
