// The page picture every page of the print sheet draws in its group box: the sheet in the
// preview orientation, its printable area inside the margins, and the pages-per-sheet lines.
#include <algorithm>
#include <map>

#include "os/controls.h"
#include "os/gdi.h"
#include "print_pages.h"

namespace vx::cdl {

namespace og = os::gdi;
namespace ow = os::window;

namespace {

// The group boxes that show a picture, with their own procedures and what they draw: the
// picture is drawn after the box paints itself (its face would cover anything drawn before).
struct PictureBoxes {
    // base is the procedure the box had before BoxProc replaced it; every message is still passed
    // on to it.
    struct Box {
        ow::WndProc base;
        void (*draw)(HWND group, og::HDC dc);
    };
    // Keyed by window handle. An entry lasts from attaching until WM_NCDESTROY, so a handle the
    // system reuses later doesn't find an old one.
    std::map<HWND, Box> boxes;
} g_boxes;

void Draw(HWND group, og::HDC dc) {
    const PrintSheetState& ps = PS();
    if (!ow::IsWindowVisible(group)) return;
    if (ps.paperWidth <= 0 && ps.paperHeight <= 0) return;
    // Sorting the sides leaves the direction to previewOrientation alone: a paper listed as 2970
    // by 2100 still stands upright in portrait.
    const double shortSide = std::min(ps.paperWidth, ps.paperHeight), longSide = std::max(ps.paperWidth, ps.paperHeight);
    const bool landscape = ps.previewOrientation == 2;
    const double sw = landscape ? longSide : shortSide, sh = landscape ? shortSide : longSide;
    double m[4];   // top, bottom, left, right in tenths of a millimetre
    for (int i = 0; i < 4; ++i) m[i] = cdl_MeasureToTenthMM(ps.margins[i], cdl_LocaleMarginUnit());
    ow::Rect box;
    ow::GetClientRect(group, &box);
    const int32_t caption = ow::GetSystemMetrics(ow::SM_CYCAPTION);
    const int32_t roomW = box.right - 10, roomH = box.bottom - caption - 10;
    // Also catches a paper with just one side missing, which the earlier test lets through, and
    // keeps the scale positive.
    if (roomW <= 0 || roomH <= 0 || sw <= 0 || sh <= 0) return;
    // The tighter direction decides, so the sheet keeps its shape. With room for 105 by 200
    // pixels, a 2100 by 2970 sheet gets min(0.05, 0.067) = 0.05 and is drawn about 105 by 148.
    const double scale = std::min(roomW / sw, roomH / sh);
    const int32_t w = int32_t(sw * scale), h = int32_t(sh * scale);
    const int32_t x = (box.right - w) / 2, y = caption + 5;
    og::HPEN black = og::CreatePen(og::PS_SOLID, 1, 0), navy = og::CreatePen(og::PS_SOLID, 1, 0x800000);
    og::HBRUSH white = og::CreateSolidBrush(0xFFFFFF), hatch = og::CreateHatchBrush(og::HS_DIAGCROSS, 0xDDDDCC),
               shadow = og::CreateSolidBrush(0);
    const og::Rect right{x + w, y + 2, x + w + 2, y + h + 2}, bottom{x + 2, y + h, x + w + 2, y + h + 2};
    og::FillRect(dc, &right, shadow);
    og::FillRect(dc, &bottom, shadow);
    og::HGDIOBJ oldPen = og::SelectObject(dc, black), oldBrush = og::SelectObject(dc, white);
    og::Rectangle(dc, x, y, x + w, y + h);
    // the printable area, clamped to the sheet
    auto px = [&](double tenths) { return int32_t(tenths * scale); };
    // At a scale of 0.05 a margin of 300 tenths moves the edge 15 pixels inward. Margins too large
    // for the sheet stop at its far edge; the area is then empty and not drawn.
    const int32_t l = std::clamp(x + px(m[2]), x, x + w), r = std::clamp(x + w - px(m[3]), x, x + w);
    const int32_t t = std::clamp(y + px(m[0]), y, y + h), b = std::clamp(y + h - px(m[1]), y, y + h);
    og::SelectObject(dc, navy);
    og::SelectObject(dc, hatch);
    if (r > l && b > t) og::Rectangle(dc, l, t, r, b);
    if (ps.pagesPerSheet == 2 || ps.pagesPerSheet == 4) {
        // Two pages split the longer side: a horizontal line in portrait, a vertical one in
        // landscape. Four pages get both.
        const bool across = ps.pagesPerSheet == 4 || !landscape, down = ps.pagesPerSheet == 4 || landscape;
        if (across) og::MoveToEx(dc, l, (t + b) / 2, nullptr), og::LineTo(dc, r, (t + b) / 2);
        if (down) og::MoveToEx(dc, (l + r) / 2, t, nullptr), og::LineTo(dc, (l + r) / 2, b);
    }
    // The old pen and brush go back first, because GDI objects must not be deleted while selected
    // into a device context.
    og::SelectObject(dc, oldPen);
    og::SelectObject(dc, oldBrush);
    for (og::HGDIOBJ o : {og::HGDIOBJ(black), og::HGDIOBJ(navy), og::HGDIOBJ(white), og::HGDIOBJ(hatch), og::HGDIOBJ(shadow)})
        og::DeleteObject(o);
}

intptr_t BoxProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_boxes.boxes.find(h);
    if (it == g_boxes.boxes.end()) return ow::DefWindowProc(h, m, wp, lp);
    // Copied out of the map, since the erase below makes the iterator invalid while base is still
    // needed.
    const ow::WndProc base = it->second.base;
    const auto draw = it->second.draw;
    if (m == ow::WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so the entry is dropped and the former
        // procedure restored before it is passed on.
        g_boxes.boxes.erase(it);
        ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(base));
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    const intptr_t r = ow::CallWindowProc(base, h, m, wp, lp);
    if (m == ow::WM_PAINT) {
        // The base procedure has already handled the paint and validated the box, so a fresh
        // device context is used to draw over it.
        if (og::HDC dc = og::GetDC(h)) {
            draw(h, dc);
            og::ReleaseDC(h, dc);
        }
    } else if (m == os::controls::WM_PRINTCLIENT && wp) {
        // Here the sender supplies the device context in wp and keeps it, so it isn't released.
        draw(h, og::HDC(wp));
    }
    return r;
}

} // namespace

void cdl_AttachBoxPicture(HWND page, int32_t groupId, void (*draw)(HWND group, og::HDC dc)) {
    HWND group = ow::GetDlgItem(page, groupId);
    // A second attach does nothing. Otherwise BoxProc would be saved as its own base and call
    // itself without end.
    if (!group || g_boxes.boxes.count(group)) return;
    const auto base = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(group, ow::GWLP_WNDPROC, intptr_t(&BoxProc)));
    g_boxes.boxes[group] = {base, draw};
}

void cdl_AttachPagePicture(HWND page, int32_t groupId) { cdl_AttachBoxPicture(page, groupId, Draw); }

void cdl_RedrawPagePicture(HWND page, int32_t groupId) {
    // Nothing is drawn here; the box repaints at its next WM_PAINT, from the sheet state as it is
    // then.
    if (HWND group = ow::GetDlgItem(page, groupId)) ow::InvalidateRect(group, nullptr, true);
}

} // namespace vx::cdl
