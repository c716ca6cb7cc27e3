// The preview window: a modal frame with the preview tool bar, the sheet pictures played
// from their metafiles, scaled into the client area, and a status line. The engine's
// windows are hidden while it is up.
#include <algorithm>
#include <cstdio>

#include "cdl_app.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "os/window.h"
#include "prn_preview.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/prn_state.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace gdi = os::gdi;
namespace mf = os::metafile;

namespace {

// Shows the recorded sheets in a modal dialog built in memory. cdl_RunPreviewWindow fills g_frame,
// the state the callbacks share, and blocks until Close ends the dialog. FrameProc turns a button
// press into a change of the current sheet or of the number shown; UpdateButtons then sets the
// buttons and status line and invalidates the picture. The picture's paint asks the view for each
// sheet's metafile and plays it scaled to fit, so painting can itself draw a sheet that has no
// picture yet.
constexpr const char* kPictureClass = "VxPrnPreviewPicture";
constexpr int32_t kBarHeight = 26, kStatusHeight = 20;

// The window procedures get no view argument, so they find it here. It is reset before and after a
// run, and view is null between runs.
struct Frame {
    CPrnPreviewView* view = nullptr;
    CPrnPreview preview;
    bool print = false;
} g_frame;

constexpr int32_t kButtons[] = {kPreviewPrint, kPreviewNext, kPreviewPrev, kPreviewNumPages, kPreviewZoomIn,
                                kPreviewZoomOut, kPreviewClose};

// The sheet's size in printer pixels, for the pictures' shape.
gdi::Size SheetSize() {
    // Only the proportions matter to PaintPictures; this first value stays when there is no
    // printer context or it reports an empty size.
    gdi::Size s{850, 1100};
    ::PrintState* st = g_frame.view ? g_frame.view->state : nullptr;
    if (st && st->printerGui.dc) {
        const int32_t w = gdi::GetDeviceCaps(gdi::HDC(st->printerGui.dc), gdi::HORZRES);
        const int32_t h = gdi::GetDeviceCaps(gdi::HDC(st->printerGui.dc), gdi::VERTRES);
        if (w > 0 && h > 0) s = gdi::Size{w, h};
    }
    return s;
}

void PaintPictures(HWND h) {
    gdi::HDC dc = gdi::GetDC(h);
    if (!dc) return;
    ow::Rect c{};
    ow::GetClientRect(h, &c);
    gdi::Rect all{0, 0, c.right, c.bottom};
    gdi::FillRect(dc, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::GRAY_BRUSH)));
    CPrnPreviewView* view = g_frame.view;
    const int32_t shown = g_frame.preview.shown;
    if (view && c.right > 0 && c.bottom > 0) {
        const gdi::Size sheet = SheetSize();
        const int32_t cellW = c.right / shown, margin = 8;
        for (int32_t k = 0; k < shown; ++k) {
            const int32_t n = g_frame.preview.current + k;
            // With two cells and the last sheet in the first, the second stays grey. Breaking out,
            // not returning, still reaches ReleaseDC.
            if (n > view->Sheets()) break;
            // The tighter side decides. A sheet of 3400 by 4400 in a 1600 by 1116 window, one
            // shown: 1584 / 3400 is about 0.47 and 1100 / 4400 is 0.25, so it is 850 by 1100 at x
            // 375, y 8.
            const double scale = std::min(double(cellW - 2 * margin) / sheet.cx, double(c.bottom - 2 * margin) / sheet.cy);
            if (scale <= 0) break;
            const int32_t w = int32_t(sheet.cx * scale), hgt = int32_t(sheet.cy * scale);
            const int32_t x = k * cellW + (cellW - w) / 2, y = (c.bottom - hgt) / 2;
            gdi::Rect r{x, y, x + w, y + hgt};
            gdi::FillRect(dc, &r, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
            const std::string file = view->PictureOf(n);
            if (file.empty()) continue;   // a sheet that cannot be reached stays blank
            if (mf::HENHMETAFILE m = mf::GetEnhMetaFileA(file.c_str())) {
                mf::PlayEnhMetaFile(dc, m, &r);
                mf::DeleteEnhMetaFile(m);
            }
        }
    }
    gdi::ReleaseDC(h, dc);
}

intptr_t PictureProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == ow::WM_PAINT) {
        PaintPictures(h);
        // PaintPictures draws through GetDC, which does not validate the window; DefWindowProc
        // does, and without it WM_PAINT would keep coming.
        return ow::DefWindowProc(h, m, wp, lp);
    }
    if (m == ow::WM_ERASEBKGND) return 1;
    return ow::DefWindowProc(h, m, wp, lp);
}

void ShowStatus(HWND d) {
    CPrnPreviewView* view = g_frame.view;
    if (!view) return;
    const int32_t n = g_frame.preview.current;
    const int32_t first = view->FirstPageOfSheet(n);
    // With four pages to a sheet, two sheets shown and a first page of 5, the end is 5 + 8 - 1 =
    // 12, or lastPage if that is lower.
    const int32_t last = std::min(first + view->pagesPerSheet * g_frame.preview.shown - 1, view->lastPage);
    char text[1200];
    if (first == last)
        std::snprintf(text, sizeof text, "%s %d", MessageText(2552, 512).c_str(), first);
    else
        std::snprintf(text, sizeof text, "%s %d-%d", MessageText(2552, 512).c_str(), first, last);
    od::SetDlgItemText(d, kPreviewStatus, text);
}

void UpdateButtons(HWND d) {
    CPrnPreviewView* view = g_frame.view;
    if (!view) return;
    const int32_t sheets = view->Sheets(), n = g_frame.preview.current;
    // Next needs a sheet beyond the last one shown: of 5 sheets with two shown, it is on at sheet
    // 3 (3 + 1 < 5) and off at 4.
    ow::EnableWindow(ow::GetDlgItem(d, kPreviewNext), n + g_frame.preview.shown - 1 < sheets);
    ow::EnableWindow(ow::GetDlgItem(d, kPreviewPrev), n > 1);
    const bool bestFit = view->state && view->state->orientationMode == 4;
    od::SetDlgItemText(d, kPreviewNumPages, MessageText(g_frame.preview.shown == 1 ? 3846 : 3856, 512));
    // Two shown keeps the button on even for a single sheet, so the user can go back to one.
    ow::EnableWindow(ow::GetDlgItem(d, kPreviewNumPages), (sheets > 1 || g_frame.preview.shown > 1) && !bestFit);
    // zooming is not offered: the pictures always fit the window
    ow::EnableWindow(ow::GetDlgItem(d, kPreviewZoomIn), false);
    ow::EnableWindow(ow::GetDlgItem(d, kPreviewZoomOut), false);
    ShowStatus(d);
    ow::InvalidateRect(ow::GetDlgItem(d, kPreviewPicture), nullptr, false);
}

void Layout(HWND d) {
    ow::Rect c{};
    ow::GetClientRect(d, &c);
    // The width is still 0 if a size message arrives before LabelToolBar has measured the texts,
    // for instance from the move in WM_INITDIALOG.
    const int32_t w = std::max(g_frame.preview.buttonWidth, 40);
    int32_t i = 0;
    for (int32_t id : kButtons) {
        if (HWND b = ow::GetDlgItem(d, id)) ow::MoveWindow(b, 10 + i * (w + 10), 3, w, 20, false);
        ++i;
    }
    // The picture gets what the bar and status line leave: a client height of 600 gives 600 - 26 -
    // 20 = 554. A window too low for both still gives it 1 pixel.
    if (HWND p = ow::GetDlgItem(d, kPreviewPicture))
        ow::MoveWindow(p, 0, kBarHeight, c.right, std::max(1, c.bottom - kBarHeight - kStatusHeight), false);
    if (HWND s = ow::GetDlgItem(d, kPreviewStatus)) ow::MoveWindow(s, 0, c.bottom - kStatusHeight, c.right, kStatusHeight, false);
    ow::InvalidateRect(d, nullptr, true);
}

// The buttons' texts, and their common width: the widest text and 10.
void LabelToolBar(HWND d) {
    const std::pair<int32_t, int32_t> texts[] = {{kPreviewPrint, 3843},   {kPreviewNext, 3844},    {kPreviewPrev, 3845},
                                                 {kPreviewNumPages, 3846}, {kPreviewZoomIn, 3847}, {kPreviewZoomOut, 3848},
                                                 {kPreviewClose, 1555}};
    HWND printButton = ow::GetDlgItem(d, kPreviewPrint);
    gdi::HDC dc = printButton ? gdi::GetDC(printButton) : 0;
    int32_t widest = 0;
    for (const auto& [id, message] : texts) {
        const std::string t = MessageText(message, 512);
        od::SetDlgItemText(d, id, t);
        gdi::Size size{int32_t(t.size()) * 6, 0};
        if (dc) os::font::GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &size);
        widest = std::max(widest, size.cx);
    }
    if (dc) gdi::ReleaseDC(printButton, dc);
    g_frame.preview.buttonWidth = widest + 10;
}

void Close(HWND d, intptr_t result) {
    // Undoes the hiding done in WM_INITDIALOG, before the dialog goes away.
    COM_UI_ShowVexilor(5);
    od::EndDialog(d, result);
}

intptr_t FrameProc(HWND d, uint32_t m, uintptr_t wp, intptr_t) {
    switch (m) {
    case od::WM_INITDIALOG: {
        DLG_InitDialogFont(VXHANDLE(d), 0);
        // without a product name the frame keeps its own title
        if (const char* product = MSG_GetProductName(); product && *product) ow::SetWindowText(d, FromUiAnsi(product));
        // the frame takes the place of the engine's window
        ow::Rect r{};
        if (HWND owner = ow::HWND(COM_GetFrameWnd()); owner && ow::GetWindowRect(owner, &r) && r.right > r.left)
            ow::MoveWindow(d, r.left, r.top, r.right - r.left, r.bottom - r.top, false);
        LabelToolBar(d);
        Layout(d);
        COM_UI_ShowVexilor(0);
        UpdateButtons(d);
        return 1;
    }
    case ow::WM_SIZE:
        Layout(d);
        return 0;
    case ow::WM_CLOSE:
        Close(d, 3);
        return 1;
    case ow::WM_COMMAND: {
        CPrnPreviewView* view = g_frame.view;
        const int32_t id = int32_t(wp & 0xFFFF);
        CPrnPreview& pv = g_frame.preview;
        switch (id) {
        case kPreviewNext:
            // current moves after RenderSheet has reached the sheet, so a failure leaves the
            // display where it was. The step is one sheet even with two shown: 1 and 2 become 2
            // and 3.
            if (view && pv.current + pv.shown - 1 < view->Sheets() && view->RenderSheet(pv.current + 1)) pv.current++;
            UpdateButtons(d);
            return 1;
        case kPreviewPrev:
            if (view && pv.current > 1 && view->RenderSheet(pv.current - 1)) pv.current--;
            UpdateButtons(d);
            return 1;
        case kPreviewNumPages:
            if (view && !(view->state && view->state->orientationMode == 4)) pv.shown = pv.shown == 1 ? 2 : 1;
            UpdateButtons(d);
            return 1;
        case kPreviewPrint:
            // cdl_RunPreviewWindow reads this flag, not the dialog's result, to tell Print from
            // Close.
            g_frame.print = true;
            Close(d, 1);
            return 1;
        case kPreviewClose:
        case od::IDCANCEL:
            Close(d, 3);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

} // namespace

// The preview window on the view, modal over the engine's frame: 1 when its Print button
// ended it, else 3 (closed) or 2 (it could not be made).
int32_t cdl_RunPreviewWindow(CPrnPreviewView* view) {
    // registered again each time: the window system may have been reset since
    ow::RegisterClass(kPictureClass, &PictureProc);
    g_frame = Frame{};
    g_frame.view = view;
    // CurrentSheet is not capped at the range's end, so a document page past it would otherwise
    // start beyond the last sheet.
    g_frame.preview.current = std::max(1, std::min(view->CurrentSheet(), view->Sheets()));
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION | ow::WS_SYSMENU | ow::WS_THICKFRAME | ow::WS_MINIMIZEBOX | ow::WS_MAXIMIZEBOX |
              od::DS_SETFONT;
    t.cx = 400, t.cy = 300;
    t.caption = "Print Preview";
    auto item = [&](const char* cls, int32_t id, uint32_t style, const char* text) {
        od::Item i;
        i.className = cls;
        i.id = uint32_t(id);
        i.style = style | ow::WS_CHILD | ow::WS_VISIBLE;
        i.cx = 40, i.cy = 12;
        i.text = text;
        t.items.push_back(i);
    };
    for (int32_t id : kButtons) item("BUTTON", id, ow::WS_TABSTOP, "");
    item(kPictureClass, kPreviewPicture, 0, "");
    item("STATIC", kPreviewStatus, 0, "");
    const std::vector<uint8_t> bytes = od::BuildTemplate(t);
    const intptr_t r = od::DialogBoxIndirectParam(bytes.data(), bytes.size(), ow::HWND(COM_GetFrameWnd()), &FrameProc, 0,
                                                  "PrnPreview");
    // Copied out before the reset below clears it.
    const bool print = g_frame.print;
    g_frame = Frame{};
    // Covers a dialog that could not be made or ended without Close; after Close it repeats the
    // same call.
    COM_UI_ShowVexilor(5);
    return print ? 1 : r < 0 ? 2 : 3;
}

// Outside a run both getters give 1, the defaults left by the reset of g_frame.
int32_t cdl_PreviewCurrentSheet() { return g_frame.preview.current; }
int32_t cdl_PreviewShownSheets() { return g_frame.preview.shown; }

} // namespace vx::cdl
