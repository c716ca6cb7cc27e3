// The cross-section window. On a solid-model page every change is one request to the
// modelling plug-in; on another 3D page the window edits a copy of the view's 3D view record
// through the renderer's clipping operations, writes it back and redraws the window. The
// plane position of the view record runs the other way: slider 30 stores 70.
#include "cross_section.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "cdl_app.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "threed_support.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gdi;
namespace of = os::font;
namespace om = os::menu;

namespace {

constexpr uint32_t kTemplate = 8000, kPlaneTemplate = 9000;
constexpr int32_t kHelpContext = 1277, kPlaneHelp = 1280;
constexpr const char* kTipClass = "VxSliderTip";
constexpr uint32_t BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1;

// The slider's window procedure is static and receives only a handle, so sliders maps each
// subclassed handle back to its object. open is set by the export before the window is created and
// cleared again in WM_DESTROY.
struct SectionState {
    SCrossSectionWnd* open = nullptr;
    std::map<HWND, STipSliderCtrl*> sliders;
} g_section;

// Draws the whole tip through GetDC, which does not validate the update region. TipProc therefore
// still hands WM_PAINT to DefWindowProc; without that the window would keep receiving WM_PAINT.
void PaintTip(HWND w) {
    og::HDC dc = og::GetDC(w);
    if (!dc) return;
    ow::Rect c;
    ow::GetClientRect(w, &c);
    og::Rect r{c.left, c.top, c.right, c.bottom};
    og::HBRUSH back = og::CreateSolidBrush(oc::GetSysColor(oc::COLOR_INFOBK));
    og::FillRect(dc, &r, back);
    og::DeleteObject(back);
    // Each edge is a one-pixel filled rectangle. Right and bottom are exclusive, so the last row
    // runs from bottom - 1 to bottom.
    auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
        og::HBRUSH b = og::CreateSolidBrush(oc::GetSysColor(colour));
        og::Rect e{x1, y1, x2, y2};
        og::FillRect(dc, &e, b);
        og::DeleteObject(b);
    };
    line(c.left, c.top, c.right, c.top + 1, oc::COLOR_BTNSHADOW);
    line(c.left, c.top, c.left + 1, c.bottom, oc::COLOR_BTNSHADOW);
    line(c.left, c.bottom - 1, c.right, c.bottom, oc::COLOR_3DDKSHADOW);
    line(c.right - 1, c.top, c.right, c.bottom, oc::COLOR_3DDKSHADOW);
    const std::string text = ow::GetWindowText(w);
    auto old = og::SelectObject(dc, og::GetStockObject(of::DEFAULT_GUI_FONT));
    og::SetBkMode(dc, og::TRANSPARENT);
    og::SetTextColor(dc, oc::GetSysColor(oc::COLOR_INFOTEXT));
    og::Rect tr{c.left, c.top, c.right, c.bottom};
    of::DrawTextA(dc, text.c_str(), int(text.size()), &tr, of::DT_CENTER | of::DT_VCENTER | of::DT_SINGLELINE);
    og::SelectObject(dc, old);
    og::ReleaseDC(w, dc);
}

intptr_t TipProc(HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case ow::WM_PAINT: PaintTip(w); return ow::DefWindowProc(w, m, wp, lp);
    // Reporting the background as erased keeps the default handling of WM_PAINT from wiping what
    // PaintTip has just drawn, and avoids flicker while the value changes.
    case ow::WM_ERASEBKGND: return 1;
    default: return ow::DefWindowProc(w, m, wp, lp);
    }
}

std::string PercentText(int32_t pos) {
    char b[32];
    std::snprintf(b, sizeof b, "%d %%", pos);
    return b;
}

// The casts to int16_t keep the sign: 0xFFFF becomes -1, not 65535. Negative coordinates occur
// when the mouse is captured and dragged left of or above the window.
ow::Point PointOf(intptr_t lp) { return ow::Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)}; }

} // namespace

SCrossSectionWnd* CrossSectionWindow() { return g_section.open; }

// ---- the value tip ----

void SSliderTip::Create(HWND owner) {
    ow::WndClass known;
    // The class is registered by the first tip only; later tips find it and go straight to
    // creating their window.
    if (!ow::GetClassInfo(kTipClass, &known)) {
        ow::WndClass c;
        c.style = 0x0001 | 0x0002 | 0x0800 | 0x1000;   // CS_VREDRAW, CS_HREDRAW, CS_SAVEBITS, CS_BYTEALIGNCLIENT
        c.proc = &TipProc;
        c.name = kTipClass;
        ow::RegisterClassEx(c);
    }
    // The popup starts hidden at a nominal 10 by 10; SetTipText gives it its real size and ShowAt
    // its place.
    hwnd_ = ow::CreateWindowEx(0, kTipClass, "", ow::WS_POPUP, 0, 0, 10, 10, owner, 0, 0, nullptr);
}

// Stores the text and resizes the tip around it, leaving its position alone. The box is twice the
// text width and one and a half times its height: text of 24 by 13 gives 48 by 19. If the text
// cannot be measured, the size is 20 by 12.
void SSliderTip::SetTipText(const std::string& t) {
    text = t;
    if (!hwnd_) return;
    ow::SetWindowText(hwnd_, t);
    int32_t w = 20, h = 12;
    if (og::HDC dc = og::GetDC(hwnd_)) {
        auto old = og::SelectObject(dc, og::GetStockObject(of::DEFAULT_GUI_FONT));
        of::Size s{};
        if (of::GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &s)) w = s.cx * 2, h = s.cy * 3 / 2;
        og::SelectObject(dc, old);
        og::ReleaseDC(hwnd_, dc);
    }
    ow::SetWindowPos(hwnd_, 0, 0, 0, w, h, ow::SWP_NOMOVE | ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
}

void SSliderTip::ShowAt(ow::Point p, const std::string& t) {
    if (!hwnd_) return;
    // The text goes in first because it changes the height, which is read next to place the bottom
    // edge on p.y. With p.y at 200 and a height of 19 the top lands at 181.
    SetTipText(t);
    ow::Rect r;
    ow::GetWindowRect(hwnd_, &r);
    ow::SetWindowPos(hwnd_, ow::HWND_TOPMOST, p.x, p.y - (r.bottom - r.top), 0, 0, ow::SWP_NOSIZE | ow::SWP_NOACTIVATE);
    ow::ShowWindow(hwnd_, ow::SW_SHOWNOACTIVATE);
    ow::InvalidateRect(hwnd_, nullptr, false);
    ow::UpdateWindow(hwnd_);
}

// Returns early on a tip that is already hidden, so the mouse handlers can call it on every move
// at little cost.
void SSliderTip::Hide() {
    if (!Visible()) return;
    ow::ShowWindow(hwnd_, ow::SW_HIDE);
    text.clear();
    ow::SetWindowText(hwnd_, "");
}

bool SSliderTip::Visible() const { return hwnd_ && ow::IsWindowVisible(hwnd_); }

// ---- the slider ----

STipSliderCtrl::~STipSliderCtrl() {
    // hwnd_ is zero here if WM_NCDESTROY came first, since that handler has already dropped the
    // map entry.
    if (hwnd_) g_section.sliders.erase(hwnd_);
}

void STipSliderCtrl::Subclass(HWND h) {
    hwnd_ = h;
    // The map entry must exist before the procedure is replaced, because Proc passes messages for
    // a handle it does not find to DefWindowProc instead of to the slider.
    g_section.sliders[h] = this;
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(&Proc)));
    tip.Create(h);
    dragging = false;
}

int32_t STipSliderCtrl::Pos() const { return int32_t(Send(oc::TBM_GETPOS)); }
void STipSliderCtrl::SetPos(int32_t pos, bool redraw) const { Send(oc::TBM_SETPOS, redraw ? 1 : 0, pos); }

bool STipSliderCtrl::OverThumb(ow::Point p) const {
    ow::Rect t{};
    Send(oc::TBM_GETTHUMBRECT, 0, intptr_t(&t));
    // The right and bottom edges are outside, as usual for window rectangles.
    return p.x >= t.left && p.x < t.right && p.y >= t.top && p.y < t.bottom;
}

void STipSliderCtrl::ShowTipAtThumb() {
    ow::Rect t{}, c{};
    Send(oc::TBM_GETTHUMBRECT, 0, intptr_t(&t));
    ow::GetClientRect(hwnd_, &c);
    ow::Point p{t.left, c.bottom};
    // The tip is a popup and is placed in screen coordinates, while the thumb rectangle and the
    // client area are relative to the slider.
    ow::ClientToScreen(hwnd_, &p);
    tip.ShowAt(p, PercentText(Pos()));
}

// Refreshes the text of a visible tip without moving it; a hidden tip stays hidden.
void STipSliderCtrl::UpdateTip() {
    if (!tip.Visible()) return;
    tip.SetTipText(PercentText(Pos()));
    ow::InvalidateRect(tip.Handle(), nullptr, false);
    ow::UpdateWindow(tip.Handle());
}

// Watches the mouse and the keys to decide when the tip shows, then leaves the actual slider
// behaviour to the original procedure in base_. The move and button-up cases call that procedure
// first; the others set their flag and fall through to the call at the end.
intptr_t STipSliderCtrl::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_section.sliders.find(h);
    if (it == g_section.sliders.end()) return ow::DefWindowProc(h, m, wp, lp);
    STipSliderCtrl* self = it->second;
    const ow::WndProc base = self->base_;
    switch (m) {
    case ow::WM_MOUSEMOVE: {
        // The control handles the move first, so during a drag the thumb rectangle and position
        // read afterwards are the new ones.
        const intptr_t r = ow::CallWindowProc(base, h, m, wp, lp);
        if (self->dragging || self->OverThumb(PointOf(lp))) self->ShowTipAtThumb();
        else self->tip.Hide();
        return r;
    }
    case ow::WM_LBUTTONDOWN:
        // Only a press on the thumb counts as a drag; a click on the channel leaves the flag
        // alone. While it is set, the tip stays up even if the pointer leaves the thumb.
        if (self->OverThumb(PointOf(lp))) self->dragging = true;
        break;
    case ow::WM_LBUTTONUP: {
        const intptr_t r = ow::CallWindowProc(base, h, m, wp, lp);
        self->dragging = false;
        if (!self->OverThumb(PointOf(lp))) self->tip.Hide();
        return r;
    }
    case ow::WM_KEYDOWN:
        // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so one range test
        // covers them. Holding one counts as dragging, which keeps mouse moves from hiding the
        // tip.
        if (wp == ow::VK_END || wp == ow::VK_HOME || (wp >= ow::VK_LEFT && wp <= ow::VK_DOWN)) self->dragging = true;
        break;
    case ow::WM_KEYUP:
        if (wp == ow::VK_END || wp == ow::VK_HOME || (wp >= ow::VK_LEFT && wp <= ow::VK_DOWN)) self->dragging = false;
        break;
    // This is the last message the window gets. The original procedure is restored, and the map
    // entry and hwnd_ are cleared, so the destructor will not erase a handle that may have been
    // reused by then.
    case ow::WM_NCDESTROY: {
        ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(base));
        g_section.sliders.erase(h);
        self->hwnd_ = 0;
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    default: break;
    }
    return ow::CallWindowProc(base, h, m, wp, lp);
}

// ---- the Options button ----

SMenuButton::~SMenuButton() {
    if (menu) om::DestroyMenu(menu);
}

// May be called again, since an earlier menu is destroyed first. If the configuration has no popup
// 10 or no items for it, the menu stays empty and Drop returns 0 without showing it.
void SMenuButton::Build() {
    if (menu) om::DestroyMenu(menu);
    menu = om::CreatePopupMenu();
    if (OBJ_Object* popup = CFG_GetPopupMenu(10))
        if (auto* items = reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6))) RES_BuildSingleMenu(menu, items, 1, 0);
    // The marks are set after the items are added, because checking a command works only on items
    // already in the menu.
    SetCutMark(kCmdCutNormal);
    SetShowCheck(true);
}

// Works as a toggle: a call while the menu counts as open or the button as pressed only resets
// those flags and returns 0. Otherwise it runs the menu and returns the choice. A dismissed menu
// clears menuOpen here; after a choice it stays set for OptionsCommand to clear when it finishes
// the command.
uint32_t SMenuButton::Drop() {
    if (menuOpen) {
        menuOpen = pressed = false;
        ow::InvalidateRect(hwnd_, nullptr, false);
        return 0;
    }
    if (pressed) {
        pressed = false;
        ow::InvalidateRect(hwnd_, nullptr, false);
        return 0;
    }
    pressed = true, menuOpen = true;
    ow::InvalidateRect(hwnd_, nullptr, false);
    ow::Rect r;
    ow::GetWindowRect(hwnd_, &r);
    // With TPM_RETURNCMD the call blocks until the menu closes and returns the chosen id itself,
    // or 0 for none; no separate WM_COMMAND is sent for the choice.
    const uint32_t chosen =
        menu && om::GetMenuItemCount(menu) > 0
            ? om::TrackPopupMenu(menu, om::TPM_RETURNCMD | om::TPM_RIGHTBUTTON, r.left, r.bottom, 0, hwnd_, nullptr)
            : 0;
    pressed = false;
    if (!chosen) menuOpen = false;
    ow::InvalidateRect(hwnd_, nullptr, false);
    return chosen;
}

void SMenuButton::SetShowCheck(bool on) {
    showChecked = on;
    if (menu) om::CheckMenuItem(menu, kCmdPlaneShow, on ? om::MF_CHECKED : om::MF_UNCHECKED);
}

// The four cut commands, 1588 to 1591, form one radio group: marking one removes the mark from the
// other three.
void SMenuButton::SetCutMark(uint32_t command) {
    cutMark = command;
    if (menu) om::CheckMenuRadioItem(menu, kCmdCutNormal, kCmdCutShowEdgeOnly, command, om::MF_BYCOMMAND);
}

void SMenuButton::EnableSolidItems(bool on) {
    solidItems = on;
    if (!menu) return;
    for (uint32_t id : {kCmdPlaneDefine, kCmdPlaneFromVertices, kCmdCutShowAll, kCmdCutShowEdgeOnly})
        om::EnableMenuItem(menu, id, on ? om::MF_ENABLED : om::MF_GRAYED);
}

// ---- the window ----

SCrossSectionWnd::SCrossSectionWnd(HWND parent) : SToolWindow(kTemplate, parent) {}

// Evaluated from page on each call, so page must be set before anything that branches on it.
bool SCrossSectionWnd::Solid() const { return IsSolidModelPage(page); }

bool SCrossSectionWnd::OnInitDialog() {
    SDialog::OnInitDialog();
    RES_AdjustSystemMenu(hwnd_);
    slider.Subclass(Item(kSectionSlider));
    options.Attach(Item(kSectionOptions));
    options.Build();
    OnTextsChanged();
    last = 50;
    // TBM_SETRANGE takes the minimum in the low word and the maximum in the high word, so this is
    // 0 to 100.
    slider.Send(oc::TBM_SETRANGE, 0, intptr_t(0 | (100 << 16)));
    slider.Send(oc::TBM_SETTICFREQ, 5);
    slider.SetPos(50, true);
    ow::SendMessage(Item(kSectionActive), BM_SETCHECK, 1, 0);
    ow::SendMessage(hwnd_, os::dialog::DM_SETDEFID, kSectionSlider, 0);
    RestorePlacement(hwnd_, kPlaceCrossSection, 4);
    return true;
}

void SCrossSectionWnd::OnTextsChanged() {
    SetTitleId(3395);
    cdl_SetDlgItemTextId(hwnd_, kSectionActive, 3475);
    cdl_SetDlgItemTextId(hwnd_, kSectionOptions, 3476);
}

// Replaces record with the view's current state and drops any edits not yet written back. On
// failure record is left empty, which the other methods take to mean that there is nothing to
// edit.
bool SCrossSectionWnd::CopyRecord() {
    const auto* now = docwin && page ? reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_RECORD)) : nullptr;
    if (!now) return record.clear(), false;
    record.assign(now, now + kView3DRecordBytes);
    return true;
}

void SCrossSectionWnd::WriteRecord() {
    if (record.empty() || !docwin || !page) return;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_3D_RECORD, VXLPARAM(record.data()));
    VIW_DisplayComponent(docwin);
}

// Reads the clipping sub-record as 32-bit words, i being a word index, so word 29 starts at byte
// 116. memcpy avoids reading an int through a byte buffer. A missing record or an index past the
// end gives 0, the same answer as an undefined plane in word 0.
int32_t SCrossSectionWnd::SubWord(size_t i) const {
    if (record.empty() || i * 4 >= kClipSubRecordBytes) return 0;
    int32_t v = 0;
    std::memcpy(&v, record.data() + kClipSubRecordOffset + i * 4, 4);
    return v;
}

void SCrossSectionWnd::SetSubWord(size_t i, int32_t v) {
    if (record.empty() || i * 4 >= kClipSubRecordBytes) return;
    std::memcpy(record.data() + kClipSubRecordOffset + i * 4, &v, 4);
}

// Bit 0x10 of word 28 means hidden, hence the negation. An empty record reads as zeros and so
// gives a shown plane with the normal cut.
void SCrossSectionWnd::MarksFromSub() {
    options.SetShowCheck(!(SubWord(28) & 0x10));
    options.SetCutMark(SubWord(2) ? kCmdCutReverse : kCmdCutNormal);
    options.EnableSolidItems(Solid());
}

void SCrossSectionWnd::MarksFromPlugin() {
    options.EnableSolidItems(Solid());
    if (!Solid()) return;
    options.SetShowCheck(ACIS_PreProcess(27, 0, pageId) != 0);
    const int32_t mode = ACIS_PreProcess(28, pageId);
    // Modes 0 to 3 follow the order of the four cut commands, so mode 2 gives 1588 + 2 = 1590,
    // kCmdCutShowAll. Any other answer leaves the mark as it was.
    if (mode >= 0 && mode <= 3) options.SetCutMark(kCmdCutNormal + uint32_t(mode));
}

void SCrossSectionWnd::RemovePlane() {
    if (Solid()) {
        // The removal request is sent only if operation 29 answers nonzero for this page.
        if (ACIS_PreProcess(29, pageId) != 0) ACIS_PreProcess(25, pageId);
        return;
    }
    if (!page || !CopyRecord()) return;
    EGF3D_DefineClippingPlane(Sub(), 4, VXLPARAM(0), VXLPARAM(0));
    WriteRecord();
}

// Replaces any present plane. orientation counts from 1 and the plug-in's from 0, so it gets
// orientation - 1. On a solid page the requests take effect at once; on another page the new plane
// exists only in record, and the caller must call WriteRecord before anything reloads it.
void SCrossSectionWnd::DefineDefaultPlane(int32_t orientation, int32_t position) {
    RemovePlane();
    if (Solid()) {
        ACIS_PreProcess(16, pageId);
        ACIS_PreProcess(18, orientation - 1, pageId);
        ACIS_PreProcess(15, pageId);
        ACIS_PreProcess(22, position, pageId);
        MarksFromPlugin();
        slider.Enable(true);
        slider.SetPos(position, true);
        last = position;
        return;
    }
    // Operation 6 needs the view map of the page's first child. Without a child or a map the
    // method stops here, with the old plane already removed and none put in its place.
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    const VXLPARAM object = layer ? ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP) : 0;
    if (!object || (record.empty() && !CopyRecord())) return;
    uint8_t* sub = Sub();
    const float at = float(100 - position);
    EGF3D_DefineClippingPlane(sub, 4, VXLPARAM(0), VXLPARAM(0));
    EGF3D_DefineClippingPlane(sub, 6, object, VXLPARAM(1));
    EGF3D_DefineClippingPlane(sub, orientation, VXLPARAM(0), VXLPARAM(0));
    EGF3D_DefineClippingPlane(sub, 10, VXLPARAM(0), VXLPARAM(&at));
    EGF3D_DefineClippingPlane(sub, 7, VXLPARAM(0), VXLPARAM(1));
    EGF3D_DefineClippingPlane(sub, 8, VXLPARAM(0), VXLPARAM(0));
    MarksFromSub();
    slider.SetPos(50, true);
    last = 50;
}

// With fromSetUp the check box is enabled and set to on. Without it the on argument is ignored and
// the state the user has just clicked is used, which is why OnCommand can pass false. On a page
// without the plug-in this reloads record, so unwritten edits must be saved first.
void SCrossSectionWnd::Switch(bool fromSetUp, bool on) {
    HWND active = Item(kSectionActive);
    if (fromSetUp) {
        ow::EnableWindow(active, true);
        ow::SendMessage(active, BM_SETCHECK, on ? 1 : 0, 0);
    }
    // Both routes meet here: the check box is read back and alone decides what is enabled.
    on = ow::SendMessage(active, BM_GETCHECK, 0, 0) == 1;
    slider.Enable(on);
    options.Enable(on);
    options.inactive = !on;
    ow::InvalidateRect(options.Handle(), nullptr, false);
    if (!page) return;
    if (Solid()) {
        if (In3DView(docwin, page)) ACIS_PreProcess(24, on ? 1 : 0, pageId);
        return;
    }
    if (!CopyRecord()) return;
    if (!on) slider.tip.Hide();
    EGF3D_DefineClippingPlane(Sub(), 7, VXLPARAM(0), VXLPARAM(on ? 1 : 0));
    WriteRecord();
}

void SCrossSectionWnd::SetUp(OBJ_Object* d, OBJ_Object* p) {
    docwin = d, page = p, pageId = ObjectId(p);
    if (!page || !In3DView(docwin, page)) return NoPlane();
    // The two kinds of page need opposite orders. The plug-in holds its plane, so it is defined
    // and then switched on. On the other pages Switch reloads record and would throw away a plane
    // that was defined but not yet written, so it runs first.
    if (Solid()) {
        DefineDefaultPlane(1, 50);
        Switch(true, true);
        return;
    }
    CopyRecord();
    Switch(true, true);
    DefineDefaultPlane(1, 50);
    if (!SubWord(0)) return NoPlane();   // no renderer, or nothing to clip
    WriteRecord();
}

// Switch enables the check box as part of its work, so disabling it has to come last.
void SCrossSectionWnd::NoPlane() {
    slider.SetPos(50, true);
    last = 50;
    Switch(true, false);
    ow::EnableWindow(Item(kSectionActive), false);
}

void SCrossSectionWnd::Moved() {
    const int32_t pos = slider.Pos();
    // Scroll messages also arrive when the position has not changed; comparing with last avoids a
    // needless request or redraw. The tip is shown either way.
    if (pos != last) {
        last = pos;
        if (Solid()) {
            ACIS_PreProcess(22, pos, pageId);
        } else if (CopyRecord()) {
            const float at = float(100 - pos);
            EGF3D_DefineClippingPlane(Sub(), 10, VXLPARAM(0), VXLPARAM(&at));
            WriteRecord();
        }
    }
    slider.ShowTipAtThumb();
}

// On a page without the plug-in, record is reloaded first, edited by the chosen case and written
// once at the end. Cases that return false skip that end and change neither view nor marks.
bool SCrossSectionWnd::OptionsCommand(uint32_t id) {
    const bool solid = Solid();
    if (!solid) CopyRecord();
    const int32_t p = slider.Pos();
    switch (id) {
    case kCmdPlaneShow:
        // The request carries the opposite of the current mark, so the mark must be flipped after
        // it and not before.
        if (solid) ACIS_PreProcess(17, options.showChecked ? 0 : 1, pageId);
        else EGF3D_DefineClippingPlane(Sub(), 9, VXLPARAM(0), VXLPARAM(options.showChecked ? 0 : 1));
        options.SetShowCheck(!options.showChecked);
        break;
    case kCmdPlaneXY: case kCmdPlaneYZ: case kCmdPlaneXZ:
        // The ids 1581 to 1583 become orientations 1 to 3; kCmdPlaneXZ, for instance, gives 3.
        DefineDefaultPlane(int32_t(id - kCmdPlaneXY) + 1, 50);
        // This is the request Switch sends when Active is turned on.
        if (solid) ACIS_PreProcess(24, 1, pageId);
        break;
    case kCmdPlaneFromVertices:
        ACIS_PreProcess(19, pageId);
        if (docwin) CSL_SetDocwinTool(docwin, page, int32_t(kCmdPlaneFromVertices));
        break;
    case kCmdPlaneDefine: {
        SClipPlaneDlg dlg(this);
        if (dlg.DoModal() == os::dialog::IDOK) {
            // The dialog has already sent the typed plane from OnOK, so only the resulting
            // position is fetched here.
            slider.SetPos(ACIS_PreProcess(26, pageId), true);
            last = slider.Pos();
            MarksFromPlugin();
        }
        break;
    }
    case kCmdCutNormal:
    case kCmdCutReverse: {
        if (options.cutMark == id) return false;
        const bool reverse = id == kCmdCutReverse;
        int32_t now = p;
        if (solid) {
            const bool reversed = ACIS_PreProcess(30, pageId) != 0;
            // The scale runs the other way when the cut is reversed, so 30 becomes 70 to match.
            // The position is kept if the plug-in already has the wanted direction, as when going
            // from kCmdCutShowAll back to an unreversed normal cut.
            if (reversed != reverse) now = 100 - p;
            ACIS_PreProcess(21, reverse ? 1 : 0, 1, pageId);
            ACIS_PreProcess(22, now, pageId);
        } else {
            now = 100 - p;
            EGF3D_DefineClippingPlane(Sub(), 8, VXLPARAM(0), VXLPARAM(0));
            // Written after operation 8, so the chosen direction is what ends up in word 2
            // whatever that operation leaves there.
            SetSubWord(2, reverse ? 1 : 0);
        }
        slider.SetPos(now, true);
        // Keeping last in step stops the next scroll message from being taken for a move to this
        // position.
        last = now;
        options.SetCutMark(id);
        break;
    }
    case kCmdCutShowAll:
    case kCmdCutShowEdgeOnly:
        if (options.cutMark == id) return false;
        if (solid) ACIS_PreProcess(21, id == kCmdCutShowAll ? 2 : 3, 1, pageId);
        options.SetCutMark(id);
        break;
    case kCmdCrossSectionCut:
    case kCmdCutCapping: break;
    default: return false;
    }
    options.menuOpen = false;
    if (solid) {
        // The marks are read back from whichever side holds the plane, so the menu shows the state
        // actually in force. For a record page that means after the write.
        MarksFromPlugin();
    } else {
        WriteRecord();
        MarksFromSub();
    }
    return true;
}

bool SCrossSectionWnd::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kSectionActive: Switch(false, false); return true;
    case kSectionOptions:
        if (uint32_t chosen = options.Drop()) OptionsCommand(chosen);
        return true;
    case 9: COM_CallHelp(COM_GetFrameWnd(), 1, kHelpContext); return true;
    default:
        // Menu commands can also arrive as ordinary WM_COMMAND messages; ids 1580 to 1591 take the
        // same path as a choice from Drop.
        if (id >= int32_t(kCmdPlaneShow) && id <= int32_t(kCmdCutShowEdgeOnly)) return OptionsCommand(uint32_t(id)), true;
        return SModelessDialog::OnCommand(id, code);
    }
}

bool SCrossSectionWnd::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    switch (m) {
    case ow::WM_HSCROLL:
        if (HWND(lp) == slider.Handle()) Moved();
        return false;
    // The slider gets no more mouse moves once the pointer has left it, so the dialog hides the
    // tip. The point is taken from dialog to screen to slider coordinates for the test; a drag in
    // progress keeps the tip.
    case ow::WM_MOUSEMOVE: {
        ow::Point p = PointOf(lp);
        ow::ClientToScreen(hwnd_, &p);
        ow::ScreenToClient(slider.Handle(), &p);
        ow::Rect c;
        ow::GetClientRect(slider.Handle(), &c);
        const bool inside = p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
        if (!inside && !slider.dragging) slider.tip.Hide();
        return false;
    }
    case ow::WM_ACTIVATE:
        // A low word of 0 means the window is being deactivated.
        if ((wp & 0xFFFF) == 0) slider.tip.Hide();
        return false;
    case ow::WM_CLOSE: Close(); *result = 0; return true;
    // Runs for every way of closing the window. The placement is saved while the window still
    // exists, then the window's own plane is removed, then those of the other document windows.
    case ow::WM_DESTROY: {
        KeepPlacement(hwnd_, kPlaceCrossSection);
        if (page) RemovePlane();
        // every 3D document window of the frame loses its plane
        std::vector<HWND> children;
        if (HWND frame = COM_GetFrameWnd())
            if (HWND client = ow::GetFirstChild(frame))
                for (HWND c = ow::GetFirstChild(client); c; c = ow::GetNextSibling(c))
                    children.push_back(c);
        // The handles were collected beforehand, so the walk through the siblings does not depend
        // on what the calls below do to the windows.
        for (HWND child : children) {
                COM_GUI gui;
                COM_InitGUI(&gui);
                gui.hwnd = child;
                OBJ_Object* d = COM_GetDocWinObject(&gui);
                OBJ_Object* p = d ? PageOfDocwin(d) : nullptr;
                if (!p || !ISL_Is3D(p)) continue;
                if (IsSolidModelPage(p)) {
                    const int32_t id = ObjectId(p);
                    if (ACIS_PreProcess(29, id) != 0) ACIS_PreProcess(25, id);
                    // A document still in the vertex-picking tool is put back to
                    // kToolDynamicRotate, and the plug-in is told of the change as well.
                    if (VIW_GetCurrentTool(d) == int32_t(kCmdPlaneFromVertices)) {
                        CSL_SetDocwinTool(d, p, kToolDynamicRotate);
                        ACIS_PreProcess(3, kToolDynamicRotate, 0, ObjectId(d), ObjectId(p), 0, 0);
                    }
                } else if (const auto* now = reinterpret_cast<const uint8_t*>(ISL_GetViewProperty(d, p, DOC_VIEW_3D_RECORD))) {
                    std::vector<uint8_t> copy(now, now + kView3DRecordBytes);
                    int32_t defined = 0;
                    std::memcpy(&defined, copy.data() + kClipSubRecordOffset, 4);
                    // Word 0 is zero when no plane is defined; such a view is neither written nor
                    // redrawn.
                    if (!defined) continue;
                    EGF3D_DefineClippingPlane(copy.data() + kClipSubRecordOffset, 4, VXLPARAM(0), VXLPARAM(0));
                    ISL_SetViewProperty(d, p, DOC_VIEW_3D_RECORD, VXLPARAM(copy.data()));
                    VIW_DisplayComponent(d);
                }
            }
        if (slider.tip.Handle()) ow::DestroyWindow(slider.tip.Handle());
        if (OBJ_Object* active = COM_GetActiveDocwin()) COM_UI_Refresh(active);
        if (g_section.open == this) g_section.open = nullptr;
        return false;
    }
    default: return SModelessDialog::OnMessage(m, wp, lp, result);
    }
}

// The registered handle is cleared before the window goes, so the export cannot find a destroyed
// window and try to close it again.
void SCrossSectionWnd::Close() {
    if (COM_GetCrosSectionWnd() == hwnd_) COM_SetCrosSectionWnd(0);
    ow::DestroyWindow(hwnd_);
}

// Attaches the window to the active document and loads that page's plane into the controls. A page
// with no plane yet gets the default one, switched off, so merely changing documents does not cut
// the model.
void SCrossSectionWnd::OnUpdate() {
    docwin = COM_GetActiveDocwin();
    page = PageOfDocwin(docwin);
    pageId = ObjectId(page);
    if (!page || !In3DView(docwin, page)) return NoPlane();
    if (Solid()) {
        if (ACIS_PreProcess(29, pageId) == 0) {
            DefineDefaultPlane(1, 50);
            Switch(true, false);
        }
        slider.SetPos(ACIS_PreProcess(26, pageId), true);
        Switch(true, ACIS_PreProcess(31, pageId) == 1);
        last = slider.Pos();
        // The slider limits a position to its range of 0 to 100, so the value sent back is the
        // limited one and both sides agree.
        ACIS_PreProcess(22, last, pageId);
        MarksFromPlugin();
        return;
    }
    CopyRecord();
    if (!SubWord(0)) {
        DefineDefaultPlane(1, 50);
        EGF3D_DefineClippingPlane(Sub(), 7, VXLPARAM(0), VXLPARAM(0));
        // The write has to come before Switch, which reloads record from the view and would
        // otherwise lose the new plane.
        WriteRecord();
        Switch(true, false);
    }
    if (!SubWord(0)) return NoPlane();
    float stored = 50;
    if (!record.empty()) std::memcpy(&stored, record.data() + kClipSubRecordOffset + 4 * 29, 4);
    // Word 29 holds the position as a float. The cast drops fractions: a stored 69.5 gives 30.5
    // and the slider goes to 30.
    slider.SetPos(int32_t(100 - stored), true);
    // -1 lies outside the slider's range, so Moved is sure to see a change and applies the
    // position. Moved also shows the tip, which is why it is hidden right after.
    last = -1;
    Switch(true, SubWord(30) != 0);
    Moved();
    slider.tip.Hide();
    MarksFromSub();
}

// Fetches the position from the plug-in and puts the document back to kToolDynamicRotate, undoing
// the tool that kCmdPlaneFromVertices selects.
void SCrossSectionWnd::OnItemRefresh() {
    slider.SetPos(ACIS_PreProcess(26, pageId), true);
    last = slider.Pos();
    if (docwin) CSL_SetDocwinTool(docwin, page, kToolDynamicRotate);
}

// ---- the clipping-plane dialog ----

SClipPlaneDlg::SClipPlaneDlg(SCrossSectionWnd* owner) : SDialog(kPlaneTemplate, owner ? owner->Handle() : 0), owner_(owner) {}

bool SClipPlaneDlg::OnInitDialog() {
    SDialog::OnInitDialog();
    SetTitleId(3477);
    const struct { int32_t id, message; } texts[] = {{1, 377}, {2, 151}, {9, 314}, {9001, 3478}, {9003, 3479}, {9004, 3480},
                                                     {9005, 3481}, {9002, 3482}, {9006, 3479}, {9007, 3480}, {9008, 3481}};
    for (const auto& t : texts) cdl_SetDlgItemTextId(hwnd_, t.id, t.message);
    // Controls 9009 to 9011 hold the point and 9012 to 9014 the normal, the order in which OnOK
    // splits them.
    for (int i = 0; i < 6; ++i) {
        edits_[i].Attach(Item(9009 + i));
        edits_[i].SetValue(0);
    }
    ow::SendMessage(hwnd_, os::dialog::DM_SETDEFID, 9009, 0);
    return true;
}

bool SClipPlaneDlg::OnCommand(int32_t id, int32_t code) {
    if (id == 9) {
        COM_CallHelp(COM_GetFrameWnd(), 1, kPlaneHelp);
        return true;
    }
    return SDialog::OnCommand(id, code);
}

// Reads all six fields before storing any. The first one without a value brings up a message and
// gets the focus, and the dialog stays open with point and normal unchanged.
void SClipPlaneDlg::OnOK() {
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = edits_[i].GetValue(1);
        if (v[i] == kNoValue) {
            MSG_DispInfo(3614, 0, 0, 0);
            ow::SetFocus(edits_[i].Handle());
            return;
        }
    }
    std::memcpy(point, v, sizeof point);
    std::memcpy(normal, v + 3, sizeof normal);
    if (owner_ && ow::GetParent(hwnd_) == owner_->Handle()) {
        ACIS_PreProcess(20, point, normal, owner_->pageId);
        owner_->slider.Enable(true);
    }
    EndDialog(os::dialog::IDOK);
}

} // namespace vx::cdl

using namespace vx::cdl;

// Acts as a toggle: if the window is open it is closed, and its WM_DESTROY handler removes the
// planes. Otherwise a new one is created, registered and set up for the given page.
extern "C" __attribute__((visibility("default"))) int32_t iCDL_CrosSection(COM_GUI* gui, OBJ_Object* docwin,
                                                                           OBJ_Object* page) try {
    if (VXHANDLE open = COM_GetCrosSectionWnd()) {
        COM_SetCrosSectionWnd(0);
        ow::DestroyWindow(open);
        if (docwin) COM_UI_Refresh(docwin);
        return 1;
    }
    auto* wnd = new (std::nothrow) SCrossSectionWnd(gui ? gui->hwnd : 0);
    if (!wnd) return 0;
    // Set before Create so that CrossSectionWindow already answers while the dialog is being
    // initialised.
    g_section.open = wnd;
    if (!wnd->Create() || !wnd->Handle()) {
        // If creation failed but g_section still points to the object, WM_DESTROY has not cleared
        // it and the object is deleted here. Otherwise it is left alone.
        if (g_section.open == wnd) {
            g_section.open = nullptr;
            delete wnd;
        }
        return 1;
    }
    ow::ShowWindow(wnd->Handle(), ow::SW_SHOW);
    COM_SetCrosSectionWnd(wnd->Handle());
    COM_UpdateCrosSectionWnd();
    wnd->SetUp(docwin, page);
    if (docwin) COM_UI_Refresh(docwin);
    return 1;
}
// Completes the function-level try that starts in the export's signature.
CDL_EXPORT_GUARD(1)
