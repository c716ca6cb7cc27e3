// The find window: one modeless window per process beside a document window, whose text
// it searches forwards, backwards or from the first or last match through the engine's
// search, each match shown and highlighted in the chosen colour. Its settings are the
// Text Search category.
#include <algorithm>
#include <cstring>
#include <string>

#include "dlg_fields.h"
#include "dlg_supp.h"
#include "opendlg.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_search.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_cp.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Controls, message numbers, window properties and limits. The two limits differ on purpose of
// use: a search takes up to 200 characters, the settings keep only the first 30.
enum : int32_t {
    kPattern = 5601, kNext = 5603, kFirst = 5602, kLast = 5604, kDirection = 5607, kCase = 5608, kWords = 5609,
    kColour = 5610, kBlink = 5611, kHelpId = 1205, kTitle = 598, kMsgWhite = 711, kMsgNotFound = 588,
    kMsgNoSearch = 589, kReload = 21, kMostPattern = 200, kMostStored = 30,
    kSearchProperty = 110, kDcProperty = 111, kRedraw = 108, kViewDisplay = 35, kViewMap = 24,
};
// Option bits handed to the search engine. Forward and backward set together mean the whole
// document, where Next starts over at the first match.
constexpr uint32_t kIgnoreCase = 0x1, kWholeWords = 0x2, kForward = 0x8, kBackward = 0x10, kBlinks = 0x20;

// Shared by all functions here, as there is one find window per process. The low bits of flags
// hold the options above and the top byte the character set of the pattern. While busy is set,
// Find returns at once.
struct FindState {
    uint32_t flags = 0;
    bool busy = false;
} g_find;

// The document window is kept in the dialog's user slot, which WM_INITDIALOG fills; before that
// this yields null.
OBJ_Object* Docwin(VXHANDLE d) { return reinterpret_cast<OBJ_Object*>(ow::GetWindowLongPtr(ow::HWND(d), od::DWLP_USER)); }
OBJ_Object* SearchOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kSearchProperty)) : nullptr;
}
// The property is cleared before the object is destroyed, so nobody can reach a dead search
// through the document window.
void Release(OBJ_Object* docwin) {
    OBJ_Object* s = SearchOf(docwin);
    if (!s) return;
    ISL_SetProperty(docwin, kSearchProperty, 0);
    OBJ_DestroyObjectTrace(s, __FILE__, __LINE__);
}
uint32_t Charset() { return g_find.flags >> 24; }
CFG_TextSearchSettings* Settings() { return static_cast<CFG_TextSearchSettings*>(CFG_GetDefaults(CFG_TEXT_SEARCH, 0)); }
VXLPARAM Item(VXHANDLE d, int32_t id, uint32_t m, VXWPARAM wp = 0, VXLPARAM lp = 0) {
    return dlg_SendDlgItemMessageUI(d, id, m, wp, lp);
}

// The argument is the position in the direction list: 0 is both ways, 1 forwards, 2 backwards.
// Init must add the list's texts in that same order.
uint32_t DirectionBits(VXLPARAM index) { return index == 0 ? kForward | kBackward : index == 2 ? kBackward : kForward; }
void TakeDirection(VXHANDLE d) {
    const VXLPARAM at = Item(d, kDirection, oc::CB_GETCURSEL);
    g_find.flags = (g_find.flags & ~(kForward | kBackward)) | DirectionBits(at < 0 ? 1 : at);
}

std::string WhiteName() { return dlg_MessageText(kMsgWhite, 80); }
// Must give the same text as the list holds, since Init looks the colour up by this name. White
// therefore goes by the message text here, in FillColours and in SelectedColour.
std::string ColourName(uint32_t colour) {
    if ((colour & 0xFFFFFF) == 0xFFFFFF) return WhiteName();
    const char* n = EGF_XlatCOLOURtoSTR(colour);
    return n ? n : "";
}
uint32_t SelectedColour(VXHANDLE d) {
    const VXLPARAM at = Item(d, kColour, oc::CB_GETCURSEL);
    if (at < 0) return 0;
    char text[128] = {};
    // CB_GETLBTEXT copies without knowing the buffer's size, so the length is asked first; 127
    // characters plus the terminator still fit. A longer name, like no selection, gives colour 0.
    if (Item(d, kColour, oc::CB_GETLBTEXTLEN, VXWPARAM(at)) >= VXLPARAM(sizeof text)) return 0;
    Item(d, kColour, oc::CB_GETLBTEXT, VXWPARAM(at), VXLPARAM(text));
    if (WhiteName() == text) return 0xFFFFFF;
    return EGF_XlatSTRtoCOLOUR(text);
}

// Swaps the engine's name for white with the message text at the same position, so the order of
// the list stays as it was.
void FillColours(VXHANDLE d) {
    dlg_FillColourCombo(d, kColour, nullptr);
    // White is listed by its own text.
    const char* white = EGF_XlatCOLOURtoSTR(0xFFFFFF);
    const VXLPARAM at = white ? Item(d, kColour, oc::CB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM(white)) : -1;
    if (at >= 0) {
        Item(d, kColour, oc::CB_DELETESTRING, VXWPARAM(at));
        Item(d, kColour, oc::CB_INSERTSTRING, VXWPARAM(at), VXLPARAM(WhiteName().c_str()));
    }
}

// The text in the window's character set, cut to `most` characters and `bytes` bytes at a
// whole character.
std::string PatternText(VXHANDLE d, size_t most, size_t bytes) {
    char text[kMostPattern + 1] = {};
    dlg_GetDlgItemTextInCharset(Charset(), d, kPattern, text, int32_t(sizeof text));
    text[kMostPattern] = 0;
    const uint32_t cp = SEL_XlatCharsetToCodepage(Charset());
    size_t at = 0, chars = 0;
    const size_t n = strlen(text);
    while (at < n && chars < most) {
        // A lead byte and its trail byte count as one character and are taken together; a lead
        // byte at the very end counts alone. With a limit of 3 bytes and two double-byte
        // characters, the first brings the position to 2, the second would reach 4, and the result
        // is 2 bytes long.
        const size_t step = (os::text::IsDBCSLeadByteEx(cp, uint8_t(text[at])) && at + 1 < n) ? 2 : 1;
        if (at + step > bytes) break;
        at += step;
        ++chars;
    }
    return std::string(text, at);
}

// Fills the size array for ISL_CheckWinCoords with the window's present width twice and height
// twice. Init also takes its width and height for MoveWindow from here.
void OwnSize(VXHANDLE d, int32_t c[5]) {
    ow::Rect r;
    ow::GetWindowRect(ow::HWND(d), &r);
    c[0] = c[1] = r.right - r.left;
    c[2] = c[3] = r.bottom - r.top;
    c[4] = 9;
}

// Reads the controls, so the window must still exist. Starting from a copy of the record keeps the
// fields that have no control here, such as the character set.
void SaveSettings(VXHANDLE d) {
    CFG_TextSearchSettings* s = Settings();
    if (!s) return;
    CFG_TextSearchSettings copy = *s;
    // One byte is held back for the terminator, and the field is zeroed first so that no tail of a
    // longer, earlier pattern remains.
    const std::string pattern = PatternText(d, kMostStored, sizeof copy.searchString - 1);
    memset(copy.searchString, 0, sizeof copy.searchString);
    memcpy(copy.searchString, pattern.data(), pattern.size());
    copy.matchCase = od::IsDlgButtonChecked(ow::HWND(d), kCase) ? 1 : 0;
    copy.wholeWords = od::IsDlgButtonChecked(ow::HWND(d), kWords) ? 1 : 0;
    const VXLPARAM at = Item(d, kDirection, oc::CB_GETCURSEL);
    copy.direction = int32_t(at < 0 ? 0 : at);
    copy.highlightColour = SelectedColour(d);
    copy.blink = od::IsDlgButtonChecked(ow::HWND(d), kBlink) ? 1 : 0;
    ow::Rect r;
    ow::GetWindowRect(ow::HWND(d), &r);
    // The order is left, right, top, bottom, unlike that of a Rect; Init therefore reads the
    // position from elements 0 and 2.
    int32_t rect[4] = {r.left, r.right, r.top, r.bottom}, c[5];
    OwnSize(d, c);
    ISL_CheckWinCoords(rect, c);
    memcpy(copy.rect, rect, sizeof rect);
    CFG_SetDefaults(CFG_TEXT_SEARCH, &copy, 0);
}

// Runs when the window is created and again on a reload request, so it must cope with controls
// that are already filled. An open search on the document window takes precedence over the stored
// settings, which lets a reopened window continue where it was.
void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{5600, 593}, {kNext, 596}, {kFirst, 594}, {kLast, 595}, {2, 591},
                                        {5606, 592}, {kCase, 597}, {kWords, 599}, {5613, 3634}, {5612, 3635},
                                        {kBlink, 3636}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    dlg_SetControlTextId(d, 2, 591);
    // Without the reset a reload would add the three directions a second time, and the positions
    // would no longer be limited to 0 to 2.
    Item(d, kDirection, oc::CB_RESETCONTENT);
    for (int32_t m : {586, 587, 590}) dlg_AddComboString(d, kDirection, m);
    FillColours(d);
    OBJ_Object* docwin = Docwin(d);
    const CFG_TextSearchSettings* s = Settings();
    const uint32_t ui = SEL_QueryUICharset() & 0xFF;
    OBJ_Object* search = SearchOf(docwin);
    // A stored character set of 1 means that of the user interface. If this has changed since the
    // search was opened, the search is dropped and the stored pattern is used instead.
    if (search && s && s->charset == 1 && (ISL_SearchGetFlags(search) >> 24) != ui) {
        Release(docwin);
        search = nullptr;
    }
    std::string pattern;
    uint32_t colour = 0;
    int32_t direction = 0;
    if (search) {
        const char* p = ISL_SearchGetPattern(search);
        pattern = p ? std::string(p, strnlen(p, kMostPattern)) : std::string();
        g_find.flags = ISL_SearchGetFlags(search);
        colour = ISL_SearchGetHighlightColour(search);
        direction = (g_find.flags & kForward) && (g_find.flags & kBackward) ? 0 : (g_find.flags & kBackward) ? 2 : 1;
    } else if (s) {
        pattern = std::string(s->searchString, strnlen(s->searchString, sizeof s->searchString));
        // The record says "match case" but the engine's bit says "ignore case", hence the
        // inversion. With matchCase 0, wholeWords 1 and blink 1 this gives 0x23; direction 0 later
        // adds 0x18, making 0x3B.
        g_find.flags = (s->matchCase ? 0 : kIgnoreCase) | (s->wholeWords ? kWholeWords : 0) | (s->blink ? kBlinks : 0);
        direction = s->direction >= 0 && s->direction <= 2 ? s->direction : 0;
        colour = s->highlightColour;
        // Has to be set before the edit control gets its font and text, because both read the
        // character set back out of the flags.
        g_find.flags |= uint32_t(s->charset == 1 ? ui : s->charset) << 24;
    }
    ow::HWND edit = ow::GetDlgItem(ow::HWND(d), kPattern);
    iDLG_InitEditFont(0, Charset(), VXHANDLE(edit), 0, 0);
    dlg_SetDlgItemTextInCharset(Charset(), d, kPattern, pattern.c_str());
    Item(d, kPattern, oc::EM_LIMITTEXT, kMostPattern);
    od::CheckDlgButton(ow::HWND(d), kCase, (g_find.flags & kIgnoreCase) ? 0 : 1);
    od::CheckDlgButton(ow::HWND(d), kWords, (g_find.flags & kWholeWords) ? 1 : 0);
    Item(d, kDirection, oc::CB_SETCURSEL, VXWPARAM(direction));
    g_find.flags = (g_find.flags & ~(kForward | kBackward)) | DirectionBits(direction);
    const std::string name = ColourName(colour);
    const VXLPARAM at = Item(d, kColour, oc::CB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM(name.c_str()));
    // A colour that is not in the list falls back to the first entry.
    Item(d, kColour, oc::CB_SETCURSEL, VXWPARAM(at < 0 ? 0 : at));
    od::CheckDlgButton(ow::HWND(d), kBlink, (g_find.flags & kBlinks) ? 1 : 0);
    if (s) {
        int32_t rect[4];
        memcpy(rect, s->rect, sizeof rect);
        int32_t c[5];
        OwnSize(d, c);
        ISL_CheckWinCoords(rect, c);
        // Only the position comes from the settings; the size stays what the window has now.
        ow::MoveWindow(ow::HWND(d), rect[0], rect[2], c[0], c[2], false);
    }
    // Closing the window switched the highlight off but left the search in place, so here it gets
    // the current flags and its highlight back.
    if (search) {
        ISL_SearchSetFlags(search, g_find.flags);
        ISL_SearchAllowMatchHighlight(search, 1);
    }
}

void Place(VXHANDLE d);

// The match's page in the document window, the match highlighted in the window's context.
void ShowMatch(VXHANDLE d) {
    OBJ_Object* docwin = Docwin(d);
    OBJ_Object* search = SearchOf(docwin);
    if (!search) return;
    // Place may scroll and repaint the document window, which would wipe a highlight drawn
    // earlier; so it comes first.
    Place(d);
    const auto window = ow::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    if (!window) return;
    auto dc = os::Handle(ISL_GetProperty(docwin, kDcProperty));
    // During Find the device context lies in the window's property and belongs to Find. One is
    // fetched here only when none is there, and only that one is released.
    const bool own = !dc;
    if (own) dc = os::bitmap::GetDC(window);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.dc = VXHANDLE(dc);
    gui.hwnd = VXHANDLE(window);
    ISL_SearchDrawHighlight(docwin, &gui, search);
    if (own && dc) os::bitmap::ReleaseDC(window, dc);
}

// The match's page shown; a match the find window covers is moved into the middle of the
// larger free band above or below it.
void Place(VXHANDLE d) {
    OBJ_Object* docwin = Docwin(d);
    OBJ_Object* search = SearchOf(docwin);
    if (!search) return;
    ISL_SearchShowMatchedPage(docwin);
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    EEL_POINT at{};
    if (!page || ISL_SearchGetPoint(search, &at) != 0) return;
    // The match's point is in its own layer's coordinates: that layer's map places it.
    OBJ_Object* layer = ISL_SearchQueryLayer(search);
    // When the search names no layer, the active raster layer, the active edit layer and the
    // page's first child are tried in turn.
    if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    if (!layer) layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (!layer) layer = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__);
    const auto* map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, kViewMap)) : nullptr;
    auto* display = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, kViewDisplay));
    const auto window = ow::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    if (!map || !display || !window) return;
    // The match and the find window in the document window's client coordinates.
    const MPL_Point xw{at.x, at.y};
    MPL_Point disp{}, p{};
    MPL_PT_XWORKtoDISP(&xw, &disp, map);
    MPL_PT_DISPtoWIN(&disp, &p);
    ow::Rect r, client;
    ow::GetWindowRect(ow::HWND(d), &r);
    ow::GetClientRect(window, &client);
    ow::Point tl{r.left, r.top}, br{r.right, r.bottom};
    ow::ScreenToClient(window, &tl);
    ow::ScreenToClient(window, &br);
    // A match outside the find window, or exactly on its edge, is visible and needs no scrolling.
    if (!(p.x > tl.x && p.x < br.x && p.y > tl.y && p.y < br.y)) return;
    // Heights of the free bands, 0 where the find window reaches past the client area. With a
    // client area from 0 to 600 and the find window from 100 to 400, above is 100 and below 200;
    // the middle is then 500, and a match at 250 gives a distance of -250 pixels.
    const int32_t above = std::max(0, tl.y - client.top), below = std::max(0, client.bottom - br.y);
    const bool useAbove = above > below;
    // The find window covers the full height, so there is nowhere to move the match to.
    if ((useAbove ? above : below) <= 0) return;
    const int32_t middle = useAbove ? (client.top + tl.y) / 2 : (br.y + client.bottom) / 2;
    const int32_t pixels = p.y - middle;
    if (!pixels) return;
    // The same distance in page units, through the view's conversion of two rows.
    const MPL_WinRect from{0, 0, 1, 1}, to{0, pixels, 1, pixels + 1};
    MPL_Rect d0{}, d1{}, p0{}, p1{};
    MPL_WINtoDISP(&from, &d0);
    MPL_WINtoDISP(&to, &d1);
    MPL_DISPtoPAGE(&d0, &p0, map);
    MPL_DISPtoPAGE(&d1, &p1, map);
    const int64_t shift = int64_t(p1.y1) - p0.y1;
    if (!shift) return;
    int32_t* view = display->pageRect;   // x1, x2, y1, y2
    // Both edges move by the same amount, so the height of the visible section and with it the
    // zoom are unchanged.
    view[2] = int32_t(view[2] + shift);
    view[3] = int32_t(view[3] + shift);
    ISL_SetProperty(docwin, kRedraw, 1);
    VDS_Func(docwin, VDS_CENTRE, page, 0);
    VDS_Func(docwin, VDS_PLACE, page, 0);
    ow::InvalidateRect(window, nullptr, false);
    // Paints at once instead of waiting for the message loop; the highlight that ShowMatch draws
    // next then lands on the finished picture.
    ow::UpdateWindow(window);
}

// The message box runs its own message loop, through which another click on a search button could
// arrive. The busy mark makes Find ignore it until the box is closed.
void NotFound(int32_t message) {
    g_find.busy = true;
    MSG_DispInfo(MSGID(message), MSG_BOX_ERROR, 0, 0);
    g_find.busy = false;
}

// Serves the Next, First and Last buttons. The search is opened on first use and kept on the
// document window, so later clicks move on from the current match; a changed pattern replaces it.
void Find(VXHANDLE d, int32_t command) {
    if (g_find.busy) return;
    OBJ_Object* docwin = Docwin(d);
    if (!docwin) return;
    const auto window = ow::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    const os::Handle dc = window ? os::bitmap::GetDC(window) : 0;
    // Lends the context to ShowMatch for the length of this call. It must be taken out of the
    // property before it is released at the end.
    ISL_SetProperty(docwin, kDcProperty, VXLPARAM(dc));
    const std::string text = PatternText(d, kMostPattern, kMostPattern);
    OBJ_Object* search = SearchOf(docwin);
    if (search) {
        const char* p = ISL_SearchGetPattern(search);
        if (!p || text != std::string(p, strnlen(p, kMostPattern + 1))) {
            Release(docwin);
            search = nullptr;
        }
    }
    bool shown = true;
    if (!search) {
        // An empty pattern is not passed to the engine; it ends in the same message as a search
        // that could not be opened.
        search = text.empty() ? nullptr : ISL_SearchOpen(docwin, text.c_str(), g_find.flags);
        if (!search) {
            NotFound(kMsgNoSearch);
            shown = false;
        } else {
            ISL_SetProperty(docwin, kSearchProperty, VXLPARAM(search));
            ISL_SearchSetHighlightColour(search, SelectedColour(d));
            ISL_SearchAllowMatchHighlight(search, 1);
            // A new search has no current match to move on from, so Next begins at the first match
            // as well, even when the direction is backwards.
            if (command == kLast) ISL_SearchLast(search);
            else ISL_SearchFirst(search);
        }
    } else {
        int32_t r = 0;
        if (command == kFirst) r = ISL_SearchFirst(search);
        else if (command == kLast) r = ISL_SearchLast(search);
        else if ((g_find.flags & kForward) && (g_find.flags & kBackward)) {
            r = ISL_SearchNext(search);
            // Only the setting for both directions wraps round. Forwards or backwards alone stops
            // at the end and reports that nothing was found.
            if (r != 0) r = ISL_SearchFirst(search);
        } else if (g_find.flags & kBackward) r = ISL_SearchPrev(search);
        else r = ISL_SearchNext(search);
        if (r != 0) NotFound(kMsgNotFound);
    }
    // A move that found nothing still comes here; only a search that was not opened skips it.
    if (shown) ShowMatch(d);
    ISL_SetProperty(docwin, kDcProperty, 0);
    if (dc) os::bitmap::ReleaseDC(window, dc);
}

void SetFlags(VXHANDLE d) {
    if (OBJ_Object* s = SearchOf(Docwin(d))) ISL_SearchSetFlags(s, g_find.flags);
}

void Close(VXHANDLE d) {
    COM_UnregisterHWnd(d);
    COM_SetFindWnd(0);
    // The settings are read from the controls, so this must precede DestroyWindow. That call sends
    // WM_DESTROY, whose handler saves once more and also covers a window destroyed without passing
    // through here.
    SaveSettings(d);
    if (OBJ_Object* s = SearchOf(Docwin(d))) {
        // ShowMatch follows with the highlight disallowed. The search itself is not released, so
        // Init can pick it up when the window opens again.
        ISL_SearchAllowMatchHighlight(s, 0);
        ShowMatch(d);
    }
    ow::DestroyWindow(ow::HWND(d));
}

VXLPARAM FindTextProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        ow::SetWindowLongPtr(ow::HWND(d), od::DWLP_USER, intptr_t(lp));
        Init(d);
        return 1;
    case ow::WM_COMMAND: {
        // A modal dialog runs: the window waits.
        if (!ow::IsWindowEnabled(ow::HWND(COM_GetFrameWnd()))) return 0;
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case kNext:
        case kFirst:
        case kLast: Find(d, id); return 1;
        case kDirection:
            TakeDirection(d);
            SetFlags(d);
            return 1;
        case kCase:
        case kWords:
            // Direction and blinking can be changed on an open search, but these two options drop
            // it, and the next Find opens a new one with the new flags.
            Release(Docwin(d));
            // The bit is flipped without reading the check box. The two agree because Init sets
            // the box from the same bit and each click changes both.
            g_find.flags ^= id == kCase ? kIgnoreCase : kWholeWords;
            return 1;
        case kColour:
            // Other notifications of the list do not touch the search, though the settings are
            // saved on each of them.
            if (code == int32_t(oc::CBN_SELCHANGE)) {
                if (OBJ_Object* s = SearchOf(Docwin(d))) {
                    ISL_SearchSetHighlightColour(s, SelectedColour(d));
                    ShowMatch(d);
                }
            }
            SaveSettings(d);
            return 1;
        case kBlink:
            g_find.flags ^= kBlinks;
            SetFlags(d);
            ShowMatch(d);
            return 1;
        case vx::dlg::kIdCancel: Close(d); return 1;
        default: return 0;
        }
    }
    case vx::dlg::kHelpRequest:
        if (wp == kReload) Init(d);
        return 1;
    case ow::WM_DESTROY:
        COM_UnregisterHWnd(d);
        // Clears the global handle only if it still names this window; after Close it is already
        // 0.
        if (COM_GetFindWnd() == d) COM_SetFindWnd(0);
        SaveSettings(d);
        ow::SetFocus(ow::HWND(COM_GetFrameWnd()));
        return 0;
    default: return 0;
    }
}

} // namespace

// Shows the find window, creating it if there is none or if the remembered handle no longer names
// a window. The document window is used only on creation, when it becomes the dialog's parameter
// and is registered with the new window. The result is 0 in every case, even after a failed
// creation.
int32_t iDLG_FindText(OBJ_Object* docwin, const COM_GUI* gui) {
    VXHANDLE find = COM_GetFindWnd();
    if (!find || !ow::IsWindow(ow::HWND(find))) {
        VXHANDLE owner = COM_GetFrameWnd();
        if (!owner && gui) owner = gui->hwnd;
        find = iDLG_CreateDialogParamUI(dlg_GetInstance(), "TEXTSEARCH", owner, FindTextProc, VXLPARAM(docwin));
        if (!find) {
            MSG_DispError_Named(0, 0, vx::dlg::kMsgTemplateFailed, VXLPARAM("IDD_TEXTFIND"), 0, __FILE__, __LINE__);
            return 0;
        }
        COM_UnregisterHWnd(find);
        if (docwin) COM_RegisterHWnd(find, docwin);
        COM_SetFindWnd(find);
        COM_UpdateFindWnd();
        COM_UI_Refresh(nullptr);
    }
    ow::ShowWindow(ow::HWND(find), ow::SW_SHOW);
    return 0;
}
