// Message boxes while presenting: a modal dialog of the layer's own, owned by the box's
// owner (else the active window), that the display shows like any other window; its text,
// an icon of the box's kind and the buttons of its flags, and the button pressed is the
// answer. Escape and the close box answer Cancel only where the box has one (an OK box
// takes them as OK; a Yes/No box must be answered).
#include "present_boxes.h"
#include "present_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/window.h"

namespace os::present::detail {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;
namespace ctl = os::controls;

enum : int32_t { kIcon = 20, kText = 21 };
enum : uintptr_t { kTimeoutTimer = 1 };

struct BoxRun {
    const dlg::Box* box = nullptr;
    std::vector<int> buttons;
    int defButton = dlg::IDOK;
} g_box;

const char* ButtonText(int id) {
    switch (id) {
    case dlg::IDOK: return "OK";
    case dlg::IDCANCEL: return "Cancel";
    case dlg::IDABORT: return "&Abort";
    case dlg::IDRETRY: return "&Retry";
    case dlg::IDIGNORE: return "&Ignore";
    case dlg::IDYES: return "&Yes";
    case dlg::IDNO: return "&No";
    default: return "";
    }
}

// What Escape and the close box mean: Cancel where there is one, OK for an OK box, nothing
// (0) for a box without either.
int EscapeAnswer(const std::vector<int>& buttons) {
    if (std::find(buttons.begin(), buttons.end(), int(dlg::IDCANCEL)) != buttons.end()) return dlg::IDCANCEL;
    if (buttons.size() == 1 && buttons[0] == dlg::IDOK) return dlg::IDOK;
    return 0;
}

// The icon: a disc with "?", "i" or "X", or a warning triangle with "!".
void PaintIcon(const win::DrawItemStruct& d, uint32_t kind) {
    using namespace os::gdi;
    const Rect r{d.rcItem.left, d.rcItem.top, d.rcItem.right, d.rcItem.bottom};
    const int32_t w = r.right - r.left, h = r.bottom - r.top, side = std::min(w, h);
    if (side <= 4) return;
    const Rect face{r.left, r.top, r.left + side, r.top + side};
    COLORREF fill = RGB(40, 90, 200);
    const char* mark = "?";
    if (kind == dlg::MB_ICONHAND) fill = RGB(200, 30, 30), mark = "X";
    else if (kind == dlg::MB_ICONASTERISK) mark = "i";
    else if (kind == dlg::MB_ICONEXCLAMATION) fill = RGB(240, 190, 20), mark = "!";
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(0, 1, fill);
    const HGDIOBJ oldBrush = SelectObject(d.dc, brush), oldPen = SelectObject(d.dc, pen);
    if (kind == dlg::MB_ICONEXCLAMATION) {
        const Point tri[3] = {{face.left + side / 2, face.top}, {face.right - 1, face.bottom - 1}, {face.left, face.bottom - 1}};
        Polygon(d.dc, tri, 3);
    } else {
        Ellipse(d.dc, face.left, face.top, face.right, face.bottom);
    }
    SelectObject(d.dc, oldBrush);
    SelectObject(d.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    os::font::LogFontA lf{};
    lf.height = -(side * 2 / 3);
    lf.weight = 700;
    std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Sans");
    const Handle font = os::font::CreateFontIndirectA(&lf);
    const HGDIOBJ oldFont = font ? SelectObject(d.dc, font) : 0;
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, kind == dlg::MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
    Rect text = face;
    if (kind == dlg::MB_ICONEXCLAMATION) text.top += side / 6;
    os::font::DrawTextA(d.dc, mark, 1, &text, os::font::DT_CENTER | os::font::DT_VCENTER | os::font::DT_SINGLELINE |
                                                  os::font::DT_NOPREFIX);
    if (font) {
        SelectObject(d.dc, oldFont);
        DeleteObject(font);
    }
}

intptr_t BoxProc(win::HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case dlg::WM_INITDIALOG: {
        win::SendMessage(d, dlg::DM_SETDEFID, uintptr_t(g_box.defButton), 0);
        win::SetFocus(win::GetDlgItem(d, g_box.defButton));
        if (g_box.box->timeoutMs > 0) win::SetTimer(d, kTimeoutTimer, g_box.box->timeoutMs);
        return 0;
    }
    case win::WM_TIMER:
        if (wp == kTimeoutTimer) {
            win::KillTimer(d, kTimeoutTimer);
            dlg::EndDialog(d, g_box.defButton);
            return 1;
        }
        return 0;
    case win::WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const win::DrawItemStruct*>(lp);
        if (item && item->ctlId == uint32_t(kIcon)) {
            PaintIcon(*item, g_box.box->flags & dlg::MB_ICONMASK);
            return 1;
        }
        return 0;
    }
    case win::WM_COMMAND: {
        int id = int(wp & 0xFFFF);
        if (id == dlg::IDCANCEL && std::find(g_box.buttons.begin(), g_box.buttons.end(), id) == g_box.buttons.end())
            id = EscapeAnswer(g_box.buttons);
        if (std::find(g_box.buttons.begin(), g_box.buttons.end(), id) == g_box.buttons.end()) return 1;
        dlg::EndDialog(d, id);
        return 1;
    }
    default: return 0;
    }
}

// The lines the text takes at `width` dialog units, counting a character as four units
// (the dialog font's average) and a little over for the wide ones.
int32_t LinesOf(const std::string& text, int32_t width) {
    int32_t lines = 0;
    bool wraps = false;
    size_t at = 0;
    while (true) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const int32_t chars = int32_t(end - at), need = (chars * 9 / 2 + width - 1) / width;
        wraps = wraps || need > 1;
        lines += std::max<int32_t>(1, need);
        if (end >= text.size() || lines > 40) break;
        at = end + 1;
    }
    // Breaking at words takes more room than the characters do: one line to spare.
    return lines + (wraps ? 1 : 0);
}

int32_t LongestLine(const std::string& text) {
    int32_t best = 0;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        best = std::max(best, int32_t(end - at));
        at = end + 1;
    }
    return best;
}

} // namespace

int ClosedAnswer(const std::vector<int>& buttons) {
    if (const int escape = EscapeAnswer(buttons)) return escape;
    for (int b : {int(dlg::IDNO), int(dlg::IDABORT)})
        if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return b;
    return buttons.empty() ? int(dlg::IDCANCEL) : buttons.front();
}

std::vector<uint8_t> BoxTemplate(const dlg::Box& box, const std::vector<int>& buttons, int defButton) {
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | dlg::DS_MODALFRAME | dlg::DS_SETFONT;
    t.caption = box.caption.empty() ? "Error" : box.caption;
    const bool icon = (box.flags & dlg::MB_ICONMASK) != 0;
    const int16_t textX = icon ? 40 : 10;
    constexpr int16_t kButtonW = 50, kButtonH = 14, kGap = 6;
    const int32_t buttonsW = int32_t(buttons.size()) * kButtonW + int32_t(buttons.size() - 1) * kGap;
    const int32_t textW = std::clamp<int32_t>(LongestLine(box.text) * 9 / 2 + 4, 60, 280);
    const int32_t textH = std::min<int32_t>(LinesOf(box.text, textW) * 8, 320);
    t.cx = int16_t(std::max<int32_t>(textX + textW + 10, buttonsW + 20));
    const int32_t top = std::max<int32_t>(textH, icon ? 22 : 0);
    t.cy = int16_t(10 + top + 12 + kButtonH + 8);
    auto item = [&](const char* cls, uint32_t id, uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    const std::string& text) {
        dlg::Item i;
        i.className = cls;
        i.id = id;
        i.style = style | win::WS_VISIBLE | win::WS_CHILD;
        i.x = int16_t(x), i.y = int16_t(y), i.cx = int16_t(cx), i.cy = int16_t(cy);
        i.text = text;
        t.items.push_back(i);
    };
    // The buttons first: the focus and Tab go among them.
    int32_t x = (t.cx - buttonsW) / 2;
    for (int b : buttons) {
        item(ctl::kButton, uint32_t(b), uint32_t(win::WS_TABSTOP) | (b == defButton ? ctl::BS_DEFPUSHBUTTON : 0), x,
             10 + top + 12, kButtonW, kButtonH, ButtonText(b));
        x += kButtonW + kGap;
    }
    if (icon) item(ctl::kStatic, uint32_t(kIcon), ctl::SS_OWNERDRAW, 10, 10, 22, 22, "");
    item(ctl::kStatic, uint32_t(kText), ctl::SS_LEFT | ctl::SS_NOPREFIX, textX, 10 + (top - textH) / 2, textW, textH,
         box.text);
    return dlg::BuildTemplate(t);
}

std::vector<int> BoxButtons(uint32_t flags) {
    switch (flags & dlg::MB_TYPEMASK) {
    case dlg::MB_OKCANCEL: return {dlg::IDOK, dlg::IDCANCEL};
    case dlg::MB_ABORTRETRYIGNORE: return {dlg::IDABORT, dlg::IDRETRY, dlg::IDIGNORE};
    case dlg::MB_YESNOCANCEL: return {dlg::IDYES, dlg::IDNO, dlg::IDCANCEL};
    case dlg::MB_YESNO: return {dlg::IDYES, dlg::IDNO};
    case dlg::MB_RETRYCANCEL: return {dlg::IDRETRY, dlg::IDCANCEL};
    default: return {dlg::IDOK};
    }
}

int PresentMessageBox(const dlg::Box& box) {
    if (Ending()) return ClosedAnswer(BoxButtons(box.flags));
    const BoxRun outer = g_box;
    g_box = BoxRun{};
    g_box.box = &box;
    g_box.buttons = BoxButtons(box.flags);
    g_box.defButton = dlg::DefaultButton(box.flags);
    // Owned by the box's owner's window, else by the window the user works in: the box is
    // modal to it and stays above it.
    win::HWND owner = box.owner && win::IsWindow(box.owner) ? box.owner : win::GetActiveWindow();
    while (owner && win::GetParent(owner)) owner = win::GetParent(owner);
    const std::vector<uint8_t> bytes = BoxTemplate(box, g_box.buttons, g_box.defButton);
    const intptr_t r = dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), owner, BoxProc, 0, "PresentedMessageBox");
    // No button pressed: ended by a termination (as closed), or no dialog could be made.
    const int answer = std::find(g_box.buttons.begin(), g_box.buttons.end(), int(r)) != g_box.buttons.end() ? int(r)
                       : Ending()                                                                          ? ClosedAnswer(g_box.buttons)
                                                                                                           : dlg::DefaultButton(box.flags);
    g_box = outer;
    SyncDisplay();
    return answer;
}

} // namespace os::present::detail
