// Forms: a top-level window whose client area holds the menu bar (drawn), the cool bar with
// its toolbars, the status bar and the control sites. Drop-down menus are small popup
// windows of their own, so they show above the control windows.
#include <algorithm>
#include <cctype>

#include "os/bitmap.h"
#include "os/font.h"
#include "os/forms.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "../menu_label.h"

namespace os::forms {

namespace w = os::window;
namespace g = os::gdi;

namespace {

// The two class names decide which procedure a window gets: Register pairs this one with FormProc
// and the next with MenuProc, so a popup's messages don't pass through FormProc.
constexpr const char* kFormClass = "VX_Form";
constexpr const char* kMenuClass = "VX_FormMenu";
// The menu bar is drawn inside the client area, so the placing of controls, the cool bar and
// ScaleHeight all allow for kMenuBarPx. kItemPx is both the painted row height and the divisor
// that turns a click into a row.
constexpr int32_t kMenuBarPx = 20, kItemPx = 20, kPopupWidthPx = 220, kPopupMaxWidthPx = 560;
// Room beside an item's caption: the check mark before it, the shortcut column after it.
constexpr int32_t kCaptionLeftPx = 22, kShortcutPx = 70;

// Shared by the forms of the process. The list holds plain pointers that it does not own, in order
// of construction; the constructor adds to it, and Unload and the destructor take out. There is
// one popup slot in total, so opening a menu on one form closes a menu left open on another.
struct FormsState {
    std::vector<Form*> forms;
    os::font::HFONT font = 0;
    HWND popup = 0;
    Form* popupOwner = nullptr;
} g_forms;

// Made on first use and then kept. Callers select it into a device context and must select the old
// font back before releasing the context; they must not delete it.
os::font::HFONT Font() {
    if (!g_forms.font)
        g_forms.font = os::font::CreateFontA(-12, 0, 0, 0, os::font::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    return g_forms.font;
}

using os::menu::detail::Mnemonic;
using os::menu::detail::Shown;

// Measures with whatever font is selected in dc, so callers select Font() first. Otherwise the
// widths would not match the text as drawn.
int32_t TextWidth(g::HDC dc, const std::string& s) {
    os::font::Size sz{};
    os::font::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
    return sz.cx;
}

// A caption too wide for its room loses characters from the middle, so both ends (the
// start of a path and its file name) stay readable.
std::string ElideMiddle(g::HDC dc, const std::string& s, int32_t room) {
    // Without positive room the string comes back whole, so callers must not take the result as
    // sure to fit.
    if (room <= 0 || TextWidth(dc, s) <= room) return s;
    auto cut = [&](size_t head, size_t tail) { return s.substr(0, head) + "..." + s.substr(s.size() - tail); };
    // A path keeps its file name whole and as much of its folder as fits.
    const size_t slash = s.find_last_of('/');
    // A trailing slash has no file name after it, so such a string goes to the plain cut below.
    if (slash != std::string::npos && slash + 1 < s.size()) {
        const size_t tail = s.size() - slash;
        // Counts down from the longest folder part, so the first cut that fits keeps the most. For
        // "/home/docs/a.txt" the slash is at 10 and the tail is 6 characters, and the first try is
        // "/home/doc.../a.txt". If even the file name alone is too wide, the loop ends and the
        // plain cut takes over.
        for (size_t head = slash; head-- > 0;)
            if (TextWidth(dc, cut(head, tail)) <= room) return cut(head, tail);
    }
    // Shares the kept characters between both ends, the odd one going to the front: with "abcdefg"
    // and keep 5 the result is "abc...fg". The last try keeps nothing but the dots.
    for (size_t keep = s.size(); keep-- > 0;)
        if (TextWidth(dc, cut(keep - keep / 2, keep / 2)) <= room) return cut(keep - keep / 2, keep / 2);
    return "...";
}

void Fill(g::HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, os::bitmap::COLORREF c) {
    g::Rect rc{l, t, r, b};
    g::HBRUSH br = g::CreateSolidBrush(c);
    g::FillRect(dc, &rc, br);
    g::DeleteObject(br);
}
void Frame(g::HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, os::bitmap::COLORREF c) {
    g::Rect rc{l, t, r, b};
    g::HBRUSH br = g::CreateSolidBrush(c);
    g::FrameRect(dc, &rc, br);
    g::DeleteObject(br);
}
// The background is transparent so that a highlight filled beforehand shows through the letters.
// DT_NOPREFIX draws an ampersand as it stands, which is why menu captions go through Shown before
// they come here.
void Text(g::HDC dc, const std::string& s, int32_t l, int32_t t, int32_t r, int32_t b, bool grey, uint32_t align = 0) {
    g::SetBkMode(dc, g::TRANSPARENT);
    g::SetTextColor(dc, grey ? os::bitmap::RGB(128, 128, 128) : os::bitmap::RGB(0, 0, 0));
    g::Rect rc{l, t, r, b};
    os::font::DrawTextA(dc, s.c_str(), int(s.size()), &rc,
                        align | os::font::DT_SINGLELINE | os::font::DT_VCENTER | os::font::DT_NOPREFIX);
}

const os::bitmap::COLORREF kFace = os::bitmap::RGB(224, 224, 224), kEdge = os::bitmap::RGB(160, 160, 160),
                           kHot = os::bitmap::RGB(190, 205, 230), kWhite = os::bitmap::RGB(255, 255, 255);

// The modifiers as the form's own key messages left them: the keyboard's state may already
// be past a quick chord when its messages are read.
int g_mods = 0;
// Gets the messages of forms and their controls, not just key messages, so wParam may equal a key
// code by chance; the message tests further down keep such a value from changing g_mods. Alt is
// not tracked here: it comes from GetKeyState or from the WM_SYSKEYDOWN message itself.
void TrackModifier(uint32_t message, uintptr_t vk) {
    int bit = 0;
    if (vk == w::VK_SHIFT || vk == w::VK_LSHIFT || vk == w::VK_RSHIFT) bit = 1;
    else if (vk == w::VK_CONTROL || vk == w::VK_LCONTROL || vk == w::VK_RCONTROL) bit = 2;
    if (!bit) return;
    if (message == w::WM_KEYDOWN || message == w::WM_SYSKEYDOWN) g_mods |= bit;
    else if (message == w::WM_KEYUP || message == w::WM_SYSKEYUP) g_mods &= ~bit;
}

// Joins the tracked modifiers with the live keyboard, so a key counts as held if either says so.
// The bits are 1 for Shift, 2 for Ctrl and 4 for Alt, the same as ParseShortcut gives, because
// Shortcut compares the two sums directly.
int ShiftState() {
    int s = g_mods;
    if (w::GetKeyState(w::VK_SHIFT) < 0) s |= 1;
    if (w::GetKeyState(w::VK_CONTROL) < 0) s |= 2;
    if (w::GetKeyState(w::VK_MENU) < 0) s |= 4;
    return s;
}

// "Ctrl+O", "F2", "Ctrl+Shift+X" as a key and shift state.
bool ParseShortcut(const std::string& text, uint8_t* vk, int* shift) {
    // Results count only when this returns true; on failure *shift may already have been changed.
    if (text.empty()) return false;
    *shift = 0;
    std::string rest = text;
    // Prefixes are taken off in this fixed order, once each, so a combined shortcut has to be
    // written Ctrl, Shift, Alt. "Ctrl+Shift+X" gives shift 3 and key 'X'; "Shift+Ctrl+X" leaves
    // "Ctrl+X" after the loop and is not recognised.
    for (const auto& [prefix, bit] : {std::pair<std::string, int>{"Ctrl+", 2}, {"Shift+", 1}, {"Alt+", 4}}) {
        if (rest.rfind(prefix, 0) == 0) {
            *shift |= bit;
            rest = rest.substr(prefix.size());
        }
    }
    if (rest.size() == 1) {
        *vk = uint8_t(std::toupper(static_cast<unsigned char>(rest[0])));
        return true;
    }
    if (rest.size() >= 2 && rest[0] == 'F') {
        // The range test also turns away text that is no number, for which atoi gives 0. "F2"
        // becomes VK_F1 + 1.
        const int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 12) {
            *vk = uint8_t(w::VK_F1 + n - 1);
            return true;
        }
    }
    if (rest == "Del") return *vk = w::VK_DELETE, true;
    return false;
}

// Searches depth first, a parent before its children, and returns the first match. Name and index
// must both agree, which lets several items share a name and differ by index.
MenuItem* FindIn(const std::vector<std::unique_ptr<MenuItem>>& items, const std::string& name, int index) {
    for (const auto& m : items) {
        if (m->name == name && m->index == index) return m.get();
        if (MenuItem* c = FindIn(m->children, name, index)) return c;
    }
    return nullptr;
}

// The item must not be null. The walk goes up through the parents, so disabling or hiding a menu
// also blocks what lies under it, including shortcuts. A separator can't be chosen whatever its
// flags say.
bool Chooseable(MenuItem* m) {
    for (MenuItem* p = m; p; p = p->parent)
        if (!p->enabled || !p->visible) return false;
    return m->caption != "-";
}

intptr_t FormProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t MenuProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t ChildKeyProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam);

void Register() {
    // Asked each time: a reset of the window layer forgets the classes.
    w::WndClass known;
    if (w::GetClassInfo(kFormClass, &known) && w::GetClassInfo(kMenuClass, &known)) return;
    w::WndClass c;
    c.name = kFormClass;
    c.proc = FormProc;
    w::RegisterClassEx(c);
    w::WndClass m;
    m.name = kMenuClass;
    m.proc = MenuProc;
    w::RegisterClassEx(m);
}

// A band is as wide as it is set, its minimum, or what its toolbar needs to show in full.
int32_t ToolbarPx(const Toolbar& t) {
    int32_t px = 0;
    for (const Button& b : t.buttons) {
        if (!b.visible) continue;
        // The steps of 8 for a separator and the button width plus 1 for a button are repeated in
        // Form::Paint and Form::MouseDown; change them together or clicks will land beside the
        // drawn buttons.
        px += b.style == ButtonStyle::Separator ? 8 : t.ButtonWidthPx() + 1;
    }
    return px;
}
int32_t BandPx(const Band& b) {
    // The 6 is the room for the grip before the toolbar and the 4 a margin after it. Three visible
    // buttons 24 pixels wide and one separator need 3 * 25 + 8 = 83, so with no left offset the
    // band takes at least 93 pixels.
    int32_t px = ToPixelsX(std::max(b.width, b.minWidth));
    if (b.child && b.child->visible) px = std::max(px, 6 + ToPixelsX(b.child->left) + ToolbarPx(*b.child) + 4);
    return px;
}

// Gives null for a window whose form is not in the list, as for messages that arrive while the
// constructor is still creating the window. The procedures then fall back to default handling.
Form* FormOf(HWND h) {
    for (Form* f : g_forms.forms)
        if (f->hWnd() == h) return f;
    return nullptr;
}

} // namespace

// Returns a copy, so a caller can unload forms while going through it. The pointers in the copy
// are not kept up to date.
std::vector<Form*> Forms() { return g_forms.forms; }

Button* Toolbar::Find(const std::string& k) {
    for (Button& b : buttons)
        if (b.key == k) return &b;
    return nullptr;
}

// Adds up the tallest visible band of each row, in twips. With minimum heights 300 and 400, then
// 350 on a new row, the result is 400 + 350 = 750. A newRow mark on the first visible band adds
// nothing, since no row has begun yet.
int32_t CoolBar::Height() const {
    int32_t rows = 0, row = 0;
    bool any = false;
    for (const Band& b : bands) {
        if (!b.visible) continue;
        if (b.newRow && any) {
            rows += row;
            row = 0;
        }
        row = std::max(row, b.minHeight);
        any = true;
    }
    return visible ? rows + row : 0;
}

Form::Form(std::string name, std::string caption, int32_t widthTwips, int32_t heightTwips) : name_(std::move(name)) {
    Register();
    window_ = w::CreateWindowEx(w::WS_EX_ACCEPTFILES, kFormClass, caption, w::WS_OVERLAPPEDWINDOW, 0, 0,
                                ToPixelsX(widthTwips), ToPixelsY(heightTwips), 0, 0, 0, nullptr);
    // The list, and through it the window procedures, find the form by this address, so a Form has
    // to stay where it was constructed.
    g_forms.forms.push_back(this);
    w::DragAcceptFiles(window_, true);
    os::journal::Record("forms", "load " + name_);
}

Form::~Form() {
    if (window_) {
        const HWND h = window_;
        // Cleared before the destroy, so code that runs during it finds a form without a window.
        // This path does not call the unload handlers; only Unload asks and tells them.
        window_ = 0;
        w::DestroyWindow(h);
    }
    std::erase(g_forms.forms, this);
    // MenuProc calls through popupOwner, so the pointer must not outlive the form.
    if (g_forms.popupOwner == this) {
        if (g_forms.popup) w::DestroyWindow(g_forms.popup);
        g_forms.popup = 0;
        g_forms.popupOwner = nullptr;
    }
}

void Form::FireLoad() {
    if (onLoad) onLoad();
}

std::string Form::Caption() const { return w::GetWindowText(window_); }
void Form::SetCaption(const std::string& caption) { w::SetWindowText(window_, caption); }

// Position and size are asked of the window on each call, with no copy kept here, so a move made
// by the user shows at once. The window layer works in pixels and callers in twips, hence the
// conversion at this border.
int32_t Form::Left() const {
    w::Rect r{};
    w::GetWindowRect(window_, &r);
    return ToTwipsX(r.left);
}
int32_t Form::Top() const {
    w::Rect r{};
    w::GetWindowRect(window_, &r);
    return ToTwipsY(r.top);
}
int32_t Form::Width() const {
    w::Rect r{};
    w::GetWindowRect(window_, &r);
    return ToTwipsX(r.right - r.left);
}
int32_t Form::Height() const {
    w::Rect r{};
    w::GetWindowRect(window_, &r);
    return ToTwipsY(r.bottom - r.top);
}
void Form::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Marks the position as the caller's own choice, which stops the first Show from centring the
    // form.
    placed_ = true;
    w::MoveWindow(window_, ToPixelsX(left), ToPixelsY(top), ToPixelsX(width), ToPixelsY(height), true);
}
void Form::SetLeft(int32_t left) {
    placed_ = true;
    w::Rect r{};
    w::GetWindowRect(window_, &r);
    // Just the left edge is converted. The top and the size go back in the pixels they were read
    // in, so repeated calls can't make them drift by rounding.
    w::MoveWindow(window_, ToPixelsX(left), r.top, r.right - r.left, r.bottom - r.top, true);
}
int32_t Form::ScaleWidth() const {
    w::Rect r{};
    w::GetClientRect(window_, &r);
    return ToTwipsX(r.right);
}
int32_t Form::ScaleHeight() const {
    w::Rect r{};
    w::GetClientRect(window_, &r);
    // Height left for controls, measured from the same origin Place uses, just under the menu bar.
    // A client area 300 pixels high leaves 280; one lower than the bar gives 0, not a negative
    // height.
    return ToTwipsY(std::max(0, r.bottom - kMenuBarPx));
}
int32_t Form::InnerTopPx() const { return kMenuBarPx; }
bool Form::Visible() const { return window_ && w::IsWindowVisible(window_); }
void Form::Show() {
    if (!window_) return;
    if (!shown_ && !placed_) {
        // A form its caller never placed opens centred over the first form shown (the
        // program's main window), whole on the screen.
        for (Form* other : g_forms.forms) {
            // The list is in order of construction, so the oldest other form that is visible now
            // is the one centred over. With none, the form stays where it was created.
            if (other == this || !other->window_ || !w::IsWindowVisible(other->window_)) continue;
            w::Rect over{}, mine{};
            w::GetWindowRect(other->window_, &over);
            w::GetWindowRect(window_, &mine);
            const int32_t wd = mine.right - mine.left, ht = mine.bottom - mine.top;
            // Halving the sum of both edges less the own width centres the form: over a window
            // from 0 to 1000, one 400 wide goes from 300 to 700. KeepOnScreen then gets the whole
            // rectangle, as the other window may be near an edge.
            const w::Rect at = w::KeepOnScreen(w::Rect{(over.left + over.right - wd) / 2, (over.top + over.bottom - ht) / 2,
                                                       (over.left + over.right - wd) / 2 + wd,
                                                       (over.top + over.bottom - ht) / 2 + ht});
            w::SetWindowPos(window_, 0, at.left, at.top, 0, 0, w::SWP_NOSIZE | w::SWP_NOZORDER | w::SWP_NOACTIVATE);
            break;
        }
    }
    shown_ = true;
    w::ShowWindow(window_, w::SW_SHOW);
    // Shown is activated, as a form's Show does: its keys (Escape, Enter) reach it at once.
    w::SetActiveWindow(window_);
    w::SetFocus(window_);
    os::journal::Record("forms", "show " + name_);
}
void Form::Hide() {
    if (window_) w::ShowWindow(window_, w::SW_HIDE);
}

// Closes in two questions and one act: onQueryUnload may refuse, then onUnload may, and only after
// both is the window destroyed. False means that the form stays, or that it has no window or is
// already unloading. The Form object itself lives on after success, but Show does nothing on it.
bool Form::Unload() {
    if (!window_ || unloading_) return false;
    bool cancel = false;
    if (onQueryUnload) onQueryUnload(&cancel);
    if (cancel) return false;
    if (onUnload) onUnload(&cancel);
    if (cancel) return false;
    unloading_ = true;
    os::journal::Record("forms", "unload " + name_);
    const HWND h = window_;
    // The handle is cleared and unloading_ set before the destroy, so a nested Unload or the later
    // destructor does not destroy the same window twice.
    window_ = 0;
    w::DestroyWindow(h);
    std::erase(g_forms.forms, this);
    unloading_ = false;
    // Called after the form has left the list, so a handler that looks at Forms() to see what is
    // still open does not count this one.
    if (onUnloadDone) onUnloadDone();
    return true;
}

MenuItem& Form::AddMenu(const std::string& name, const std::string& caption, const std::string& shortcut,
                        MenuItem* parent, int index) {
    auto item = std::make_unique<MenuItem>();
    item->name = name;
    item->caption = caption;
    item->shortcut = shortcut;
    item->index = index;
    item->parent = parent;
    // Taken before the move empties item. The item sits in its own allocation, so the returned
    // reference stays good when further items make the vector grow.
    MenuItem* raw = item.get();
    (parent ? parent->children : menus_).push_back(std::move(item));
    return *raw;
}

MenuItem* Form::Menu(const std::string& name, int index) { return FindIn(menus_, name, index); }

// Clicks by name under the same conditions as a pick from the popup. False means unknown,
// disabled, hidden or a separator; an item without a handler still gives true. With index 2 an
// item "Recent" is recorded as "menu Recent(2)".
bool Form::ClickMenu(const std::string& name, int index) {
    MenuItem* m = Menu(name, index);
    if (!m || !Chooseable(m)) return false;
    os::journal::Record("forms", "menu " + name + (index >= 0 ? "(" + std::to_string(index) + ")" : ""));
    if (m->click) m->click(*m);
    return true;
}

Toolbar& Form::AddToolbar(const std::string& name) {
    // Held by pointer so that references given out here, and the child pointers of bands, survive
    // the adding of more toolbars.
    toolbars_.push_back(std::make_unique<Toolbar>());
    toolbars_.back()->name = name;
    return *toolbars_.back();
}
Toolbar* Form::FindToolbar(const std::string& name) {
    for (auto& t : toolbars_)
        if (t->name == name) return t.get();
    return nullptr;
}

// MouseDown comes through here too and passes the key, not the button. Find takes the first match,
// so keys should be unique within a toolbar.
bool Form::ClickButton(const std::string& toolbar, const std::string& key) {
    Toolbar* t = FindToolbar(toolbar);
    Button* b = t ? t->Find(key) : nullptr;
    if (!b || !b->enabled || !b->visible || !t->enabled || !t->visible) return false;
    // Toggled before the handler runs, so the handler reads the new state.
    if (b->style == ButtonStyle::Check) b->pressed = !b->pressed;
    os::journal::Record("forms", "button " + toolbar + "." + key);
    if (t->click) t->click(*b);
    Refresh();
    return true;
}

// Panels count from 1, so 0 and anything above the panel count are refused. True says that the
// panel exists, not that a handler ran.
bool Form::ClickPanel(int index) {
    if (index < 1 || size_t(index) > status_.panels.size()) return false;
    if (status_.panelClick) status_.panelClick(index);
    return true;
}

void Form::Place(HWND child, int32_t left, int32_t top, int32_t width, int32_t height) {
    if (!child) return;
    // Controls are placed relative to the area under the menu bar. Negative sizes, as a resize
    // handler gets when the form is very small, become 0.
    w::MoveWindow(child, ToPixelsX(left), kMenuBarPx + ToPixelsY(top), std::max(0, ToPixelsX(width)),
                  std::max(0, ToPixelsY(height)), true);
    // Key preview: the form sees the keys of its controls first.
    if (w::GetProp(child, "VX_FormKeys") == 0) {
        w::SetProp(child, "VX_FormKeys", w::SetWindowLongPtr(child, w::GWLP_WNDPROC, reinterpret_cast<intptr_t>(ChildKeyProc)));
        w::SetProp(child, "VX_FormOwner", intptr_t(window_));
    }
}

void Form::SetMousePointer(int pointer) {
    if (pointer == pointer_) return;
    pointer_ = pointer;
    os::journal::Record("forms", "pointer " + std::to_string(pointer));
}

void Form::Refresh() {
    if (window_) w::InvalidateRect(window_, nullptr, false);
}
// Refresh leaves the painting to a later WM_PAINT; this has it done before returning, for a caller
// that won't get back to the message loop soon.
void Form::PaintNow() {
    if (!window_) return;
    w::InvalidateRect(window_, nullptr, false);
    w::UpdateWindow(window_);
}

// Null asks for the menu bar itself, where the separator rule is not applied. For a drop-down,
// separator, Open, separator, separator, Exit, separator comes out as Open, separator, Exit.
// openMenu_ and menuSel_ are positions in these filtered lists, not in the stored ones, so
// painting, keys and clicks must all go through here.
std::vector<MenuItem*> Form::VisibleChildren(MenuItem* item) const {
    std::vector<MenuItem*> out;
    const auto& list = item ? item->children : menus_;
    for (const auto& c : list) {
        if (!c->visible) continue;
        // A separator shows only between two groups: hidden items leave none at an end or twice.
        if (item && c->caption == "-" && (out.empty() || out.back()->caption == "-")) continue;
        out.push_back(c.get());
    }
    if (item && !out.empty() && out.back()->caption == "-") out.pop_back();
    return out;
}

// Left is the running sum of the widths before it, in twips: widths 1000 and 2000 give 0 and 1000.
// Run before both painting and hit testing, because the widths may have changed since.
void Form::LayoutStatus() {
    int32_t x = 0;
    for (Panel& p : status_.panels) {
        p.Left = x;
        x += p.width;
    }
}

// Paints back to front: the face over the whole client area first, then the bars on top. It draws
// from current state and keeps nothing, so a change shows after a Refresh.
void Form::Paint() {
    g::HDC dc = os::bitmap::GetDC(window_);
    if (!dc) return;
    w::Rect client{};
    w::GetClientRect(window_, &client);
    const os::Handle oldFont = os::bitmap::SelectObject(dc, Font());
    Fill(dc, 0, 0, client.right, client.bottom, kFace);
    // The menu bar.
    int32_t x = 4;
    int top = 0;
    for (MenuItem* m : VisibleChildren(nullptr)) {
        const std::string s = Shown(m->caption);
        // Captions start at x 4 and take their text width plus 14, so widths of 30 and 26 cover 4
        // to 48 and 48 to 88. OpenMenu and MouseDown work out the same sums and must change with
        // this one.
        const int32_t tw = TextWidth(dc, s) + 14;
        if (top == openMenu_) Fill(dc, x, 1, x + tw, kMenuBarPx - 1, kHot);
        Text(dc, s, x + 7, 0, x + tw, kMenuBarPx, !m->enabled);
        x += tw;
        ++top;
    }
    Fill(dc, 0, kMenuBarPx - 1, client.right, kMenuBarPx, kEdge);
    // The cool bar and its bands.
    if (cool_.visible) {
        const int32_t cl = ToPixelsX(cool_.left), ct = kMenuBarPx + ToPixelsY(cool_.top);
        const int32_t cw = ToPixelsX(cool_.width), ch = ToPixelsY(cool_.Height());
        Frame(dc, cl, ct, cl + cw, ct + ch, kEdge);
        int32_t bx = cl + 2;
        std::vector<const Band*> shown;
        for (const Band& b : cool_.bands)
            if (b.visible) shown.push_back(&b);
        for (size_t i = 0; i < shown.size(); ++i) {
            const Band& b = *shown[i];
            // The last visible band runs to 2 pixels before the cool bar's right end, whatever its
            // own width. With the bar at 0, 600 wide, and bx at 202 it gets 396 and ends at 598.
            const int32_t bw = i + 1 == shown.size() ? cl + cw - bx - 2 : BandPx(b);
            Fill(dc, bx, ct + 2, bx + 2, ct + ch - 2, kEdge);   // the band's grip
            if (Toolbar* t = b.child; t && t->visible) {
                int32_t px = bx + 6 + ToPixelsX(t->left);
                const int32_t limit = bx + bw;
                for (const Button& bt : t->buttons) {
                    if (!bt.visible) continue;
                    if (bt.style == ButtonStyle::Separator) {
                        px += 8;
                        continue;
                    }
                    // The first button that would cross the band's end stops the drawing, so that
                    // one and those after it are left out, not cut through.
                    if (px + t->ButtonWidthPx() > limit) break;
                    const int32_t py = ct + 2;
                    if (bt.pressed) Fill(dc, px, py, px + t->ButtonWidthPx(), py + t->HeightPx(), kHot);
                    Frame(dc, px, py, px + t->ButtonWidthPx(), py + t->HeightPx(), bt.pressed ? kEdge : kWhite);
                    // Image numbers count from 1. With 0 or a number past the list, the first
                    // three characters of the key stand in, so "Open" shows as "Ope".
                    std::string label = bt.image > 0 && size_t(bt.image) <= t->images.size() ? t->images[size_t(bt.image - 1)]
                                                                                          : bt.key.substr(0, 3);
                    Text(dc, label, px, py, px + t->ButtonWidthPx(), py + t->HeightPx(), !bt.enabled || !t->enabled,
                         os::font::DT_CENTER);
                    px += t->ButtonWidthPx() + 1;
                }
            }
            bx += bw;
        }
    }
    // The status bar.
    if (status_.visible) {
        LayoutStatus();
        const int32_t sy = client.bottom - status_.HeightPx();
        Fill(dc, 0, sy, client.right, sy + 1, kEdge);
        for (size_t i = 0; i < status_.panels.size(); ++i) {
            const Panel& p = status_.panels[i];
            const int32_t l = ToPixelsX(p.Left) + 2;
            // The last panel stretches to the right edge whatever its width. One that leaves no
            // room between its edges is skipped by the next line.
            const int32_t r = i + 1 == status_.panels.size() ? client.right - 2 : ToPixelsX(p.Left + p.width) - 1;
            if (r <= l) continue;
            Frame(dc, l, sy + 3, r, sy + status_.HeightPx() - 1, kEdge);
            Text(dc, p.text, l + 3, sy + 3, r - 2, sy + status_.HeightPx() - 1, false);
        }
    }
    os::bitmap::SelectObject(dc, oldFont);
    os::bitmap::ReleaseDC(window_, dc);
}

bool Form::Shortcut(uint8_t vk, int shift) {
    // A std::function, because the lambda has to call itself for the children.
    std::function<MenuItem*(const std::vector<std::unique_ptr<MenuItem>>&)> walk =
        [&](const std::vector<std::unique_ptr<MenuItem>>& items) -> MenuItem* {
        for (const auto& m : items) {
            uint8_t k = 0;
            int s = 0;
            // The modifiers must match exactly: Ctrl+Shift+S arrives as 3 and does not set off an
            // item with Ctrl+S, which is 2. The first match in menu order ends the search, even if
            // it then turns out to be disabled.
            if (ParseShortcut(m->shortcut, &k, &s) && k == vk && s == shift) return m.get();
            if (MenuItem* c = walk(m->children)) return c;
        }
        return nullptr;
    };
    MenuItem* m = walk(menus_);
    if (!m) return false;
    // A disabled item's shortcut does nothing, but the key is still the menu's.
    if (Chooseable(m)) {
        os::journal::Record("forms", "shortcut " + m->shortcut + " " + m->name);
        if (m->click) m->click(*m);
    }
    return true;
}

// Opens the menu at this position of the visible bar. A position out of range or a disabled menu
// means closed, and callers pass -1 for just that.
void Form::OpenMenu(int top) {
    if (g_forms.popup) {
        w::DestroyWindow(g_forms.popup);
        g_forms.popup = 0;
    }
    const std::vector<MenuItem*> tops = VisibleChildren(nullptr);
    if (top < 0 || size_t(top) >= tops.size() || !tops[size_t(top)]->enabled) {
        openMenu_ = -1;
        Refresh();
        return;
    }
    openMenu_ = top;
    menuSel_ = -1;
    g::HDC dc = os::bitmap::GetDC(window_);
    const os::Handle old = os::bitmap::SelectObject(dc, Font());
    int32_t x = 4;
    // Adds up the captions to the left so that the popup starts under its own.
    for (int i = 0; i < top; ++i) x += TextWidth(dc, Shown(tops[size_t(i)]->caption)) + 14;
    const auto items = VisibleChildren(tops[size_t(top)]);
    // As wide as its widest item, within a limit past which captions are shortened.
    int32_t width = kPopupWidthPx;
    // The shortcut column is reserved even if no item has a shortcut. A caption 300 pixels wide
    // asks for 22 + 300 + 8 + 70 = 400; the result stays between 220 and 560.
    for (const MenuItem* m : items)
        if (m->caption != "-")
            width = std::max(width, kCaptionLeftPx + TextWidth(dc, Shown(m->caption)) + 8 + kShortcutPx);
    width = std::min(width, kPopupMaxWidthPx);
    os::bitmap::SelectObject(dc, old);
    os::bitmap::ReleaseDC(window_, dc);
    w::Point at{x, kMenuBarPx};
    w::ClientToScreen(window_, &at);
    // The 4 is 2 pixels above and below the rows, as PaintMenu draws them, so five items make 104
    // pixels.
    const w::Rect place = w::KeepOnScreen(
        w::Rect{at.x, at.y, at.x + width, at.y + int32_t(items.size()) * kItemPx + 4}, at.y - kMenuBarPx);
    // Set before the window is made, since MenuProc needs the owner to answer the popup's first
    // messages.
    g_forms.popupOwner = this;
    g_forms.popup = w::CreateWindowEx(w::WS_EX_TOOLWINDOW | w::WS_EX_TOPMOST, kMenuClass, "", w::WS_POPUP, place.left,
                                      place.top, place.right - place.left, place.bottom - place.top, window_, 0, 0,
                                      nullptr);
    // Shown without activation, so the focus stays with the form or its control. Their key
    // handling passes keys on to MenuKey while the menu is open.
    w::ShowWindow(g_forms.popup, w::SW_SHOWNOACTIVATE);
    Refresh();
}

// Takes the keys while a menu is open. The lists are built afresh because handlers may have hidden
// or added items since the last key; a position that no longer exists ends the call.
void Form::MenuKey(uint8_t vk) {
    const std::vector<MenuItem*> tops = VisibleChildren(nullptr);
    if (openMenu_ < 0 || size_t(openMenu_) >= tops.size()) return;
    const auto items = VisibleChildren(tops[size_t(openMenu_)]);
    auto close = [this] { OpenMenu(-1); };
    auto choose = [&](MenuItem* m) {
        // Closed before the handler runs, since that may open a dialog or change the menus. The
        // item belongs to the form, not to the popup, so m outlives the close. An item that can't
        // be chosen just closes the menu.
        close();
        if (Chooseable(m)) {
            os::journal::Record("forms", "menu " + m->name + (m->index >= 0 ? "(" + std::to_string(m->index) + ")" : ""));
            if (m->click) m->click(*m);
        }
    };
    if (vk == w::VK_ESCAPE) return close();
    if (vk == w::VK_DOWN || vk == w::VK_UP) {
        const int n = int(items.size());
        // At most one full round, so a list of nothing but separators still ends, and an empty one
        // never reaches the modulo. If row 1 is a separator, Down from row 0 lands on row 2.
        // Disabled rows can be reached but not run.
        for (int step = 0; step < n; ++step) {
            // From no row, Up starts at the last one as Down starts at the first.
            menuSel_ = vk == w::VK_DOWN ? (menuSel_ + 1) % n : menuSel_ < 0 ? n - 1 : (menuSel_ - 1 + n) % n;
            if (items[size_t(menuSel_)]->caption != "-") break;
        }
        if (g_forms.popup) w::InvalidateRect(g_forms.popup, nullptr, false);
        return;
    }
    if (vk == w::VK_LEFT || vk == w::VK_RIGHT) {
        const int n = int(tops.size());
        // Wraps round at both ends: with four menus, Left from position 0 gives (0 - 1 + 4) % 4 =
        // 3.
        return OpenMenu(vk == w::VK_RIGHT ? (openMenu_ + 1) % n : (openMenu_ - 1 + n) % n);
    }
    if (vk == w::VK_RETURN) {
        if (menuSel_ >= 0 && size_t(menuSel_) < items.size()) choose(items[size_t(menuSel_)]);
        return;
    }
    // Letter keys arrive as capital letters, so 'O' is lowered to 'o' before the comparison. The
    // first item with that letter is chosen without a further Enter.
    const char c = char(std::tolower(vk));
    for (MenuItem* m : items)
        if (Mnemonic(m->caption) == c) return choose(m);
}

// Takes client pixels and tells whether something took the click. It repeats the geometry of
// Paint, including the same order of bars.
bool Form::MouseDown(int32_t x, int32_t y) {
    if (y < kMenuBarPx) {
        g::HDC dc = os::bitmap::GetDC(window_);
        const os::Handle old = os::bitmap::SelectObject(dc, Font());
        int32_t px = 4;
        int top = 0, hit = -1;
        for (MenuItem* m : VisibleChildren(nullptr)) {
            const int32_t tw = TextWidth(dc, Shown(m->caption)) + 14;
            if (x >= px && x < px + tw) hit = top;
            px += tw;
            ++top;
        }
        os::bitmap::SelectObject(dc, old);
        os::bitmap::ReleaseDC(window_, dc);
        // A click on the open caption closes its menu. A click on the empty part of the bar leaves
        // hit at -1, which closes too.
        OpenMenu(hit == openMenu_ ? -1 : hit);
        return true;
    }
    // The click that closes a menu is not used up: it goes on to the status bar or a toolbar
    // button under it.
    if (openMenu_ >= 0) OpenMenu(-1);
    w::Rect client{};
    w::GetClientRect(window_, &client);
    if (status_.visible && y >= client.bottom - status_.HeightPx()) {
        LayoutStatus();
        for (size_t i = 0; i < status_.panels.size(); ++i) {
            const Panel& p = status_.panels[i];
            const int32_t r = i + 1 == status_.panels.size() ? client.right : ToPixelsX(p.Left + p.width);
            if (x >= ToPixelsX(p.Left) && x < r) return ClickPanel(int(i) + 1);
        }
        return false;
    }
    if (!cool_.visible) return false;
    const int32_t cl = ToPixelsX(cool_.left), ct = kMenuBarPx + ToPixelsY(cool_.top), cw = ToPixelsX(cool_.width);
    if (y < ct || y >= ct + ToPixelsY(cool_.Height())) return false;
    int32_t bx = cl + 2;
    std::vector<Band*> shown;
    for (Band& b : cool_.bands)
        if (b.visible) shown.push_back(&b);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int32_t bw = i + 1 == shown.size() ? cl + cw - bx - 2 : BandPx(*shown[i]);
        if (Toolbar* t = shown[i]->child; t && t->visible) {
            int32_t px = bx + 6 + ToPixelsX(t->left);
            for (Button& bt : t->buttons) {
                if (!bt.visible) continue;
                if (bt.style == ButtonStyle::Separator) {
                    px += 8;
                    continue;
                }
                if (x >= px && x < px + t->ButtonWidthPx()) return ClickButton(t->name, bt.key);
                px += t->ButtonWidthPx() + 1;
            }
        }
        bx += bw;
    }
    return false;
}

intptr_t Form::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TrackModifier(message, wParam);
    switch (message) {
    case w::WM_SETFOCUS:
        // Key releases that went to another window were not seen here, so a modifier held while
        // leaving could stay set for good. Each return of the focus starts afresh.
        g_mods = 0;
        return w::DefWindowProc(window_, message, wParam, lParam);
    case w::WM_PAINT:
        Paint();
        return w::DefWindowProc(window_, message, wParam, lParam);
    case w::WM_SIZE:
        // An Error from the handler stops here, so the repaint still follows; exceptions of other
        // types pass through.
        if (onResize) {
            try {
                onResize();
            } catch (const Error&) {
            }
        }
        Refresh();
        return 0;
    case w::WM_SYSKEYDOWN:
    case w::WM_KEYDOWN: {
        const uint8_t vk = uint8_t(wParam);
        // menuChar_ tells the WM_CHAR that follows whether its key was used by a menu. Cleared on
        // each key press, so a press that made no character can't swallow a later one.
        menuChar_ = false;
        if (openMenu_ >= 0) {
            // Before the item runs: a dialog it opens may take the character first.
            menuChar_ = true;
            MenuKey(vk);
            return 0;
        }
        const int shift = ShiftState() | (message == w::WM_SYSKEYDOWN ? 4 : 0);
        // The order sets who wins: the form's own handler, then the menu shortcuts, then Alt with
        // a caption's letter. Each one that takes the key keeps it from those after it.
        if (KeyPreview && onKeyDown) {
            bool handled = false;
            onKeyDown(vk, shift, &handled);
            if (handled) return 0;
        }
        if (Shortcut(vk, shift)) return 0;
        // Alt alone: with Ctrl or Shift added the sum is more than 4 and no menu opens.
        if (shift == 4) {
            int top = 0;
            for (MenuItem* m : VisibleChildren(nullptr)) {
                if (Mnemonic(m->caption) == char(std::tolower(vk))) {
                    OpenMenu(top);
                    return 0;
                }
                ++top;
            }
        }
        return w::DefWindowProc(window_, message, wParam, lParam);
    }
    case w::WM_CHAR:
        if (TakeMenuChar()) return 0;
        if (KeyPreview && onKeyPress && openMenu_ < 0) {
            bool handled = false;
            onKeyPress(char(wParam), &handled);
            if (handled) return 0;
        }
        return w::DefWindowProc(window_, message, wParam, lParam);
    case w::WM_LBUTTONDOWN:
        // The casts through int16_t keep the sign, so 0xFFFF is read as -1 and not 65535.
        MouseDown(int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF));
        return 0;
    case w::WM_DROPFILES: {
        const os::Handle drop = os::Handle(wParam);
        std::vector<std::string> files;
        // This index asks for the number of files instead of a name.
        const uint32_t n = w::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        for (uint32_t i = 0; i < n; ++i) {
            // The first call gives the length without the closing zero, so one more is reserved
            // and the resize after the copy trims it again: "a.txt" takes a buffer of 6 and ends
            // at 5.
            std::string s(w::DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
            s.resize(w::DragQueryFile(drop, i, s.data(), uint32_t(s.size())));
            files.push_back(s);
        }
        // The names are copied by now, so the drop is released before the handler runs and also
        // when it throws.
        w::DragFinish(drop);
        if (onDrop && !files.empty()) onDrop(files);
        return 0;
    }
    case w::WM_CLOSE:
        // Not passed on to the default procedure, which would destroy the window even after a
        // handler had refused.
        Unload();
        return 0;
    default: return w::DefWindowProc(window_, message, wParam, lParam);
    }
}

namespace {

intptr_t FormProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (Form* f = FormOf(h)) {
        // The form's hook sees messages before the form does; a true return ends the handling with
        // its result.
        if (intptr_t result = 0; f->onMessage && f->onMessage(h, message, wParam, lParam, &result)) return result;
        return f->HandleMessage(message, wParam, lParam);
    }
    return w::DefWindowProc(h, message, wParam, lParam);
}

intptr_t ChildKeyProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Read first, because the WM_DESTROY branch removes the property and the call at the end still
    // needs the value.
    const auto next = reinterpret_cast<w::WndProc>(w::GetProp(h, "VX_FormKeys"));
    // The hook is not offered WM_DESTROY: if it took that message, the clean-up below would be
    // skipped.
    if (message != w::WM_DESTROY)
        if (Form* f = FormOf(HWND(w::GetProp(h, "VX_FormOwner"))); f && f->onMessage)
            if (intptr_t result = 0; f->onMessage(h, message, wParam, lParam, &result)) return result;
    // Keys go to the control that has the focus, so a Ctrl pressed there is known to the form only
    // through this call.
    TrackModifier(message, wParam);
    if (message == w::WM_KEYDOWN || message == w::WM_SYSKEYDOWN) {
        // The owner is stored as a window handle and looked up for each use. Once the form is
        // unloaded the lookup gives null and the control goes on without key preview.
        if (Form* f = FormOf(HWND(w::GetProp(h, "VX_FormOwner")))) {
            const int shift = ShiftState() | (message == w::WM_SYSKEYDOWN ? 4 : 0);
            bool handled = false;
            if (f->KeyPreview && f->onKeyDown) f->onKeyDown(uint8_t(wParam), shift, &handled);
            if (handled) return 0;
            if (f->MenuShortcut(uint8_t(wParam), shift)) return 0;
        }
    }
    if (message == w::WM_CHAR) {
        if (Form* f = FormOf(HWND(w::GetProp(h, "VX_FormOwner")))) {
            if (f->TakeMenuChar()) return 0;
            bool handled = false;
            if (f->KeyPreview && f->onKeyPress) f->onKeyPress(char(wParam), &handled);
            if (handled) return 0;
        }
    }
    if (message == w::WM_DESTROY) {
        // The control's own procedure goes back in place before it handles its destruction.
        w::SetWindowLongPtr(h, w::GWLP_WNDPROC, reinterpret_cast<intptr_t>(next));
        w::RemoveProp(h, "VX_FormKeys");
        w::RemoveProp(h, "VX_FormOwner");
    }
    return next ? w::CallWindowProc(next, h, message, wParam, lParam) : w::DefWindowProc(h, message, wParam, lParam);
}

intptr_t MenuProc(HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Form* f = g_forms.popupOwner;
    if (message == w::WM_PAINT && f) {
        f->PaintMenu(h);
        return w::DefWindowProc(h, message, wParam, lParam);
    }
    if (message == w::WM_LBUTTONDOWN && f) {
        // A click at y 45 gives 45 / 20 = row 2. Rows beyond the list are sorted out in MenuKey.
        f->MenuClick(int16_t((lParam >> 16) & 0xFFFF) / kItemPx);
        return 0;
    }
    if ((message == w::WM_KEYDOWN || message == w::WM_SYSKEYDOWN) && f) {
        // Should the popup get the focus after all, its keys still steer the menu. Alt
        // combinations are passed on as plain key presses.
        f->HandleMessage(w::WM_KEYDOWN, wParam, lParam);
        return 0;
    }
    return w::DefWindowProc(h, message, wParam, lParam);
}

} // namespace


// Reads and clears in one step, so one key press swallows at most one character.
bool Form::TakeMenuChar() {
    const bool taken = menuChar_;
    menuChar_ = false;
    return taken;
}

// The menu part of the key handling for a key that went to a control, called by ChildKeyProc after
// the preview. True means that the control must not see the key.
bool Form::MenuShortcut(uint8_t vk, int shift) {
    menuChar_ = false;
    if (openMenu_ >= 0) {
        // Set before MenuKey, as the chosen item may open a dialog with its own message loop, and
        // the character must be dropped there already.
        menuChar_ = true;
        MenuKey(vk);
        return true;
    }
    if (Shortcut(vk, shift)) return true;
    if (shift == 4) {
        int top = 0;
        for (MenuItem* m : VisibleChildren(nullptr)) {
            if (Mnemonic(m->caption) == char(std::tolower(vk))) {
                OpenMenu(top);
                return true;
            }
            ++top;
        }
    }
    return false;
}

void Form::PaintMenu(HWND popup) {
    const std::vector<MenuItem*> tops = VisibleChildren(nullptr);
    // A paint can arrive when the menu is closed or its position has gone; there are no rows to
    // draw then.
    if (openMenu_ < 0 || size_t(openMenu_) >= tops.size()) return;
    const auto items = VisibleChildren(tops[size_t(openMenu_)]);
    g::HDC dc = os::bitmap::GetDC(popup);
    if (!dc) return;
    const os::Handle old = os::bitmap::SelectObject(dc, Font());
    w::Rect r{};
    w::GetClientRect(popup, &r);
    Fill(dc, 0, 0, r.right, r.bottom, kWhite);
    Frame(dc, 0, 0, r.right, r.bottom, kEdge);
    for (size_t i = 0; i < items.size(); ++i) {
        // Row 3, for example, starts at 2 + 3 * 20 = 62. Separators take a full row too, so the
        // row numbers agree with those of MenuKey.
        const int32_t y = 2 + int32_t(i) * kItemPx;
        const MenuItem* m = items[i];
        if (m->caption == "-") {
            Fill(dc, 4, y + kItemPx / 2, r.right - 4, y + kItemPx / 2 + 1, kEdge);
            continue;
        }
        if (int(i) == menuSel_) Fill(dc, 2, y, r.right - 2, y + kItemPx, kHot);
        if (m->checked) Text(dc, "x", 6, y, 20, y + kItemPx, !m->enabled);
        // Without a shortcut the caption may use the shortcut column as well. In a popup 220 wide
        // it ends at 212 instead of 150, which leaves 190 or 128 pixels before it is shortened.
        const int32_t captionRight = r.right - (m->shortcut.empty() ? 8 : kShortcutPx);
        Text(dc, ElideMiddle(dc, Shown(m->caption), captionRight - kCaptionLeftPx), kCaptionLeftPx, y, captionRight, y + kItemPx,
             !m->enabled);
        Text(dc, m->shortcut, r.right - kShortcutPx, y, r.right - 6, y + kItemPx, !m->enabled, os::font::DT_RIGHT);
    }
    os::bitmap::SelectObject(dc, old);
    os::bitmap::ReleaseDC(popup, dc);
}

// A click is a selection followed by Enter. A row past the end fails the range test in MenuKey and
// the menu stays open; a separator closes it and runs nothing.
void Form::MenuClick(int row) {
    menuSel_ = row;
    MenuKey(w::VK_RETURN);
}

} // namespace os::forms
