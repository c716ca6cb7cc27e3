// Property sheets on the dialog manager: the sheet is a modal dialog made from a template
// laid out here around its pages' sizes; each page is a child dialog made from its own
// template on first activation. The notifications follow the platform's order: a page
// hears PSN_KILLACTIVE before the next one PSN_SETACTIVE (and is shown after it), and OK
// gives PSN_KILLACTIVE to the current page, then PSN_APPLY to every page made, in order.
#include "os/propsheet.h"

#include <algorithm>
#include <map>
#include <memory>

#include "os/controls.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "os/resource.h"

namespace os::propsheet {
namespace {

using namespace os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// window stays 0 until MakePage succeeds, so a nonzero window is the mark of a page that exists;
// NotifyPage and ApplyAll pass over the rest. MakePage hands the address of page to the page's
// dialog, so the vector holding these records must not grow or move once the sheet is up.
struct PageRec {
    Page page;
    od::Template t;
    HWND window = 0;
};
// Lives in PropertySheet's frame for the whole modal run; everything else only points at it. cur
// is -1 until a first page has been activated, and self, tab and area are filled in by Init.
struct Sheet {
    Header h;
    std::string name;
    std::vector<PageRec> pages;
    int32_t cur = -1;
    HWND self = 0, tab = 0;
    Rect area;   // the pages' place in the sheet's client area
};
// Borrowed pointers, not owned: SheetProc adds one at WM_INITDIALOG and removes it at
// WM_NCDESTROY.
struct SheetState {
    std::map<HWND, Sheet*> sheets;
};
os::BuiltAtLoad<SheetState> g_sheetsStore{};
SheetState& g_sheets = g_sheetsStore.value();

// Null for a window that is no sheet, one not yet initialised or one already destroyed.
Sheet* Of(HWND h) {
    auto it = g_sheets.sheets.find(h);
    return it == g_sheets.sheets.end() ? nullptr : it->second;
}

bool LoadPage(const Page& p, od::Template* out) {
    Handle res = os::resource::Find(p.instance, os::resource::RT_DIALOG, p.templateName);
    if (!res) return false;
    size_t size = 0;
    const uint8_t* data = os::resource::Lock(res, &size);
    const bool ok = data && od::ParseTemplate(data, size, out);
    os::resource::Free(res);
    return ok;
}

// Returns 0 for an index out of range (cur of -1 included) or a page never made. Callers take 0 as
// consent, so a page the user never opened cannot block leaving, applying or cancelling. The
// notification sits on this stack frame, so it is good only while the page handles the message.
intptr_t NotifyPage(Sheet& s, int32_t i, int32_t code, intptr_t lParam) {
    if (i < 0 || size_t(i) >= s.pages.size() || !s.pages[size_t(i)].window) return 0;
    PshNotify n;
    n.hdr.from = s.self;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessage(s.pages[size_t(i)].window, WM_NOTIFY, 0, intptr_t(&n));
}

bool MakePage(Sheet& s, int32_t i) {
    PageRec& r = s.pages[size_t(i)];
    if (r.window) return true;
    // A copy is altered, so r.t keeps the caption that Init puts on the tab.
    od::Template t = r.t;
    // The page has to be a frameless child inside the sheet, whatever its template asked for.
    // WS_VISIBLE goes too: the page must stay hidden until Activate has its consent and shows it.
    t.style = (t.style & ~uint32_t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | WS_BORDER |
                                   od::DS_MODALFRAME | od::DS_CENTER)) |
              WS_CHILD | od::DS_CONTROL;
    t.x = t.y = 0;
    t.caption.clear();
    const std::vector<uint8_t> bytes = od::BuildTemplate(t);
    r.window = od::CreateDialogIndirectParam(bytes.data(), bytes.size(), s.self, r.page.proc, intptr_t(&r.page),
                                             s.name + "/" + r.page.templateName);
    if (!r.window) return false;
    // The template's own size is overridden: every page fills the same area, which Init must have
    // worked out before the first page is made.
    SetWindowPos(r.window, 0, s.area.left, s.area.top, s.area.right - s.area.left, s.area.bottom - s.area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// PSN_SETACTIVE, then the page shown and the one before hidden; false when the page
// cannot be made or refuses (-1).
bool Activate(Sheet& s, int32_t i) {
    if (i < 0 || size_t(i) >= s.pages.size() || !MakePage(s, i)) return false;
    // A refusal returns before anything is hidden or cur changes, so the earlier page stays in
    // view.
    if (NotifyPage(s, i, PSN_SETACTIVE, 0) == -1) return false;
    HWND now = s.pages[size_t(i)].window;
    if (s.cur >= 0 && s.cur != i && s.pages[size_t(s.cur)].window) ShowWindow(s.pages[size_t(s.cur)].window, SW_HIDE);
    ShowWindow(now, SW_SHOWNORMAL);
    s.cur = i;
    // Activation can also come from PSM_SETCURSEL or a failed apply, where the tab control has not
    // moved by itself.
    SendMessage(s.tab, oc::TCM_SETCURSEL, uintptr_t(i), 0);
    return true;
}

// True when the current page lets itself be left.
bool KillActive(Sheet& s) { return s.cur < 0 || NotifyPage(s, s.cur, PSN_KILLACTIVE, 0) == 0; }

// ok is 1 when the sheet is about to close and 0 for a plain apply; pages receive it as lParam.
// The first refusal stops the loop, but pages before it have already applied. PSNRET_INVALID
// brings the refusing page forward, PSNRET_INVALID_NOCHANGEPAGE leaves the current one showing.
bool ApplyAll(Sheet& s, intptr_t ok) {
    for (int32_t i = 0; i < int32_t(s.pages.size()); ++i) {
        if (!s.pages[size_t(i)].window) continue;
        const intptr_t r = NotifyPage(s, i, PSN_APPLY, ok);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID && i != s.cur) Activate(s, i);
            return false;
        }
    }
    return true;
}

// Any refusal leaves the sheet open. Otherwise code becomes PropertySheet's result, which is how a
// caller tells OK from the extra button.
void Accept(Sheet& s, intptr_t code) {
    if (!KillActive(s) || !ApplyAll(s, 1)) return;
    od::EndDialog(s.self, code);
}

// Only the current page may veto, with a nonzero answer; after that every page made hears
// PSN_RESET before the dialog ends.
void Cancel(Sheet& s) {
    if (NotifyPage(s, s.cur, PSN_QUERYCANCEL, 0)) return;
    for (int32_t i = 0; i < int32_t(s.pages.size()); ++i) NotifyPage(s, i, PSN_RESET, 0);
    od::EndDialog(s.self, od::IDCANCEL);
}

// self and tab come first because making and notifying pages relies on them, and area must be set
// before Activate.
void Init(Sheet& s, HWND h) {
    s.self = h;
    s.tab = GetDlgItem(h, IDC_TABCONTROL);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        oc::TcItem item;
        const Page& p = s.pages[i].page;
        item.text = (p.flags & PSP_USETITLE) ? p.title : s.pages[i].t.caption;
        SendMessage(s.tab, oc::TCM_INSERTITEMA, i, intptr_t(&item));
    }
    Rect r;
    GetClientRect(s.tab, &r);
    SendMessage(s.tab, oc::TCM_ADJUSTRECT, 0, intptr_t(&r));
    // r is relative to the tab control, but pages are children of the sheet, so the tab's origin
    // is added. With the tab at (6, 6) in the sheet and r at (4, 24, 300, 200), area is (10, 30,
    // 306, 206).
    Rect place;
    GetWindowRect(s.tab, &place);
    Point origin{place.left, place.top};
    ScreenToClient(h, &origin);
    s.area = Rect{origin.x + r.left, origin.y + r.top, origin.x + r.right, origin.y + r.bottom};
    if (HWND apply = GetDlgItem(h, IDC_APPLYNOW)) EnableWindow(apply, false);
    // A start page past the end falls back to page 0, and so does one that cannot be made or
    // refuses.
    const int32_t start = s.h.startPage < s.pages.size() ? int32_t(s.h.startPage) : 0;
    if (!s.pages.empty() && !Activate(s, start)) Activate(s, 0);
}

// A dialog procedure's return value only says the message was handled; the sender's answer travels
// in DWLP_MSGRESULT.
intptr_t Done(HWND h, intptr_t v) {
    SetWindowLongPtr(h, od::DWLP_MSGRESULT, v);
    return 1;
}

intptr_t SheetProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == od::WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lp);
        g_sheets.sheets[h] = s;
        Init(*s, h);
        // The hook runs after Init, so it finds the tabs and the first page in place; its answer
        // is ignored here, while for later messages nonzero ends the handling.
        if (s->h.hook) s->h.hook(h, m, wp, lp);
        return 1;
    }
    Sheet* s = Of(h);
    if (!s) return 0;
    if (s->h.hook && s->h.hook(h, m, wp, lp)) return 1;
    // The hook may have destroyed the sheet, which drops its entry, so the pointer is looked up
    // again before use.
    if (!(s = Of(h))) return 1;
    switch (m) {
    case WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id == od::IDOK) Accept(*s, od::IDOK);
        else if (id == od::IDCANCEL) Cancel(*s);
        else if (id == od::IDHELP) NotifyPage(*s, s->cur, PSN_HELP, 0);
        else if (id == IDC_APPLYNOW) {
            if (KillActive(*s) && ApplyAll(*s, 0)) EnableWindow(GetDlgItem(h, IDC_APPLYNOW), false);
        } else if (s->h.extraId && id == s->h.extraId) Accept(*s, s->h.extraId);
        else return 0;
        return 1;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NmHdr*>(lp);
        if (!n || n->from != s->tab) return 0;
        // An answer of 1 makes the tab control keep its present tab.
        if (n->code == oc::TCN_SELCHANGING) return Done(h, KillActive(*s) ? 0 : 1);
        if (n->code == oc::TCN_SELCHANGE) {
            const int32_t to = int32_t(SendMessage(s->tab, oc::TCM_GETCURSEL, 0, 0));
            // By now the tab has already switched, so a refused page means putting the selection
            // back to cur.
            if (!Activate(*s, to)) SendMessage(s->tab, oc::TCM_SETCURSEL, uintptr_t(s->cur), 0);
            return Done(h, 0);
        }
        return 0;
    }
    case PSM_SETCURSEL:
        if (int32_t(wp) != s->cur && KillActive(*s)) return Done(h, Activate(*s, int32_t(wp)) ? 1 : 0);
        return Done(h, 0);
    case PSM_CHANGED:
        if (HWND apply = GetDlgItem(h, IDC_APPLYNOW)) EnableWindow(apply, true);
        return Done(h, 0);
    case PSM_UNCHANGED:
        if (HWND apply = GetDlgItem(h, IDC_APPLYNOW)) EnableWindow(apply, false);
        return Done(h, 0);
    case PSM_APPLY: return Done(h, KillActive(*s) && ApplyAll(*s, 0) ? 1 : 0);
    case PSM_CANCELTOCLOSE:
        if (HWND cancel = GetDlgItem(h, od::IDCANCEL)) EnableWindow(cancel, false);
        return Done(h, 0);
    case PSM_SETTITLE: SetWindowText(h, lp ? reinterpret_cast<const char*>(lp) : ""); return Done(h, 0);
    case PSM_PRESSBUTTON: {
        static const int32_t ids[] = {0, 0, 0, od::IDOK, IDC_APPLYNOW, od::IDCANCEL, od::IDHELP};
        const int32_t id = wp < 7 ? ids[wp] : 0;
        // Posted rather than sent, so the caller gets its answer before the button acts. Values 0
        // to 2 and those above 6 map to no id and do nothing.
        if (id) PostMessage(h, WM_COMMAND, uintptr_t(id), intptr_t(GetDlgItem(h, id)));
        return Done(h, 0);
    }
    case PSM_GETTABCONTROL: return Done(h, intptr_t(s->tab));
    case PSM_GETCURRENTPAGEHWND: return Done(h, s->cur >= 0 ? intptr_t(s->pages[size_t(s->cur)].window) : 0);
    // After this Of no longer finds the sheet, whose storage goes when PropertySheet returns.
    case WM_NCDESTROY: g_sheets.sheets.erase(h); return 0;
    default: return 0;
    }
}

// The width of 50 is tied to the 54 step in PropertySheet's layout; change both together.
od::Item Button(int32_t id, const std::string& text, int16_t x, int16_t y, bool def) {
    od::Item i;
    i.className = oc::kButton;
    i.id = uint32_t(id);
    i.style = WS_VISIBLE | WS_TABSTOP | (def ? oc::BS_DEFPUSHBUTTON : oc::BS_PUSHBUTTON);
    i.x = x, i.y = y, i.cx = 50, i.cy = 14;
    i.text = text;
    return i;
}

} // namespace

// Every template is loaded before any window exists, so a bad page gives -1 without a sheet
// flashing up. Page windows themselves are made only on activation.
intptr_t PropertySheet(const Header& header) {
    Sheet s;
    s.h = header;
    s.name = header.name.empty() ? header.caption : header.name;
    int16_t w = 0, hgt = 0;
    for (const Page& p : header.pages) {
        PageRec r;
        r.page = p;
        if (!LoadPage(p, &r.t)) {
            os::journal::Record("dialog", "template=" + os::journal::Quote(p.templateName) + " page failed result=-1");
            return -1;
        }
        w = std::max(w, r.t.cx);
        hgt = std::max(hgt, r.t.cy);
        s.pages.push_back(std::move(r));
    }
    od::Template t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | od::DS_MODALFRAME | od::DS_SETFONT | od::DS_CENTER;
    // Dialog units scale with the font, so the sheet borrows the first page's font to keep its
    // layout in the units the pages were measured in.
    if (!s.pages.empty()) {
        const od::Template& first = s.pages.front().t;
        t.face = first.face, t.pointSize = first.pointSize, t.weight = first.weight;
    }
    t.caption = header.caption;
    std::vector<std::pair<int32_t, std::string>> buttons;   // right to left
    if (header.flags & PSH_HASHELP) buttons.push_back({od::IDHELP, "Help"});
    if (!(header.flags & PSH_NOAPPLYNOW)) buttons.push_back({IDC_APPLYNOW, "&Apply"});
    buttons.push_back({od::IDCANCEL, "Cancel"});
    buttons.push_back({od::IDOK, "OK"});
    if (header.extraId) buttons.push_back({header.extraId, header.extraText});
    // Walked backwards because the list runs right to left: the caller's first command button ends
    // up leftmost.
    for (auto it = header.commandButtons.rbegin(); it != header.commandButtons.rend(); ++it) buttons.push_back(*it);
    // Each button takes 50 plus a gap of 4, with 4 more at the left edge. OK, Cancel and Apply
    // need 3 * 54 + 4 = 166; for narrow pages tabW is then 158 and t.cx 166, and the buttons land
    // at x = 112, 58 and 4.
    const int16_t row = int16_t(buttons.size() * 54 + 4);
    const int16_t tabW = std::max<int16_t>(int16_t(w + 8), int16_t(row - 8)), tabH = int16_t(hgt + 22);
    t.cx = int16_t(tabW + 8), t.cy = int16_t(tabH + 26);
    od::Item tab;
    tab.className = oc::kTabControl;
    tab.id = IDC_TABCONTROL;
    tab.style = WS_VISIBLE | WS_TABSTOP;
    tab.x = 4, tab.y = 4, tab.cx = tabW, tab.cy = tabH;
    t.items.push_back(tab);
    int16_t x = int16_t(t.cx - 4);
    std::vector<od::Item> row_items;
    for (auto& [id, text] : buttons) {
        x = int16_t(x - 50);
        row_items.push_back(Button(id, text, x, int16_t(tabH + 8), id == od::IDOK));
        x = int16_t(x - 4);
    }
    // tab order left to right
    t.items.insert(t.items.end(), row_items.rbegin(), row_items.rend());
    const std::vector<uint8_t> bytes = od::BuildTemplate(t);
    // Modal, so s outlives the windows that point to it; its address reaches SheetProc as lp of
    // WM_INITDIALOG.
    return od::DialogBoxIndirectParam(bytes.data(), bytes.size(), header.owner, SheetProc, intptr_t(&s), s.name);
}

// Also 0 for a page that has not been activated yet, since its window does not exist.
HWND PageWindow(HWND sheet, uint32_t index) {
    Sheet* s = Of(sheet);
    return s && index < s->pages.size() ? s->pages[index].window : 0;
}

// -1 means either that the window is no live sheet or that no page could be activated.
int32_t CurrentPage(HWND sheet) {
    Sheet* s = Of(sheet);
    return s ? s->cur : -1;
}

} // namespace os::propsheet
