// The page picture every page of the print sheet draws in its group box: the sheet in the
// preview orientation, its printable area inside the margins, and the pages-per-sheet lines.
#include <algorithm>

#include "os/gdi.h"
#include "print_pages.h"

namespace vx::cdl {

namespace og = os::gdi;
namespace ow = os::window;

void cdl_DrawPagePicture(HWND page, int32_t groupId) {
    const PrintSheetState& ps = PS();
    HWND group = ow::GetDlgItem(page, groupId);
    if (!group || !ow::IsWindowVisible(group)) return;
    if (ps.paperWidth <= 0 && ps.paperHeight <= 0) return;
    const double shortSide = std::min(ps.paperWidth, ps.paperHeight), longSide = std::max(ps.paperWidth, ps.paperHeight);
    const bool landscape = ps.previewOrientation == 2;
    const double sw = landscape ? longSide : shortSide, sh = landscape ? shortSide : longSide;
    double m[4];   // top, bottom, left, right in tenths of a millimetre
    for (int i = 0; i < 4; ++i) m[i] = cdl_MeasureToTenthMM(ps.margins[i], cdl_LocaleMarginUnit());
    ow::Rect box;
    ow::GetWindowRect(group, &box);
    ow::Point tl{box.left, box.top};
    ow::ScreenToClient(page, &tl);
    const int32_t caption = ow::GetSystemMetrics(ow::SM_CYCAPTION);
    const int32_t roomW = box.right - box.left - 10, roomH = box.bottom - box.top - caption - 10;
    if (roomW <= 0 || roomH <= 0 || sw <= 0 || sh <= 0) return;
    const double scale = std::min(roomW / sw, roomH / sh);
    const int32_t w = int32_t(sw * scale), h = int32_t(sh * scale);
    const int32_t x = tl.x + (box.right - box.left - w) / 2, y = tl.y + caption + 5;
    og::HDC dc = og::GetDC(page);
    if (!dc) return;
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
    const int32_t l = std::clamp(x + px(m[2]), x, x + w), r = std::clamp(x + w - px(m[3]), x, x + w);
    const int32_t t = std::clamp(y + px(m[0]), y, y + h), b = std::clamp(y + h - px(m[1]), y, y + h);
    og::SelectObject(dc, navy);
    og::SelectObject(dc, hatch);
    if (r > l && b > t) og::Rectangle(dc, l, t, r, b);
    if (ps.pagesPerSheet == 2 || ps.pagesPerSheet == 4) {
        const bool across = ps.pagesPerSheet == 4 || !landscape, down = ps.pagesPerSheet == 4 || landscape;
        if (across) og::MoveToEx(dc, l, (t + b) / 2, nullptr), og::LineTo(dc, r, (t + b) / 2);
        if (down) og::MoveToEx(dc, (l + r) / 2, t, nullptr), og::LineTo(dc, (l + r) / 2, b);
    }
    og::SelectObject(dc, oldPen);
    og::SelectObject(dc, oldBrush);
    for (og::HGDIOBJ o : {og::HGDIOBJ(black), og::HGDIOBJ(navy), og::HGDIOBJ(white), og::HGDIOBJ(hatch), og::HGDIOBJ(shadow)})
        og::DeleteObject(o);
    og::ReleaseDC(page, dc);
}

} // namespace vx::cdl
