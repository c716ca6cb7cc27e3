// The page list: the tree of a multi-page document as lines that open and close, from
// which the user goes to a page.
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_api.h"
#include "dlg_supp.h"
#include "opendlg.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

// Shows a document's tree in a plain list box and takes the user to the chosen page. Each line has
// an entry in g_list at the same index, holding its object and depth, so lines and entries must be
// inserted and removed together. Whether a line is open is not stored: the "+" or "-" in its text
// is the only record, which Toggle reads back through FirstMark. Accept leaves the page in
// g_list.chosen, and iDLG_PageContents changes the window's page only after the box has closed.
enum : int32_t {
    kLabel = 670, kRootName = 671, kList = 672, kHelpId = 1118, kTitle = 376, kMsgLabel = 375,
    kMsgPage = 2552, kMsgNoChildren = 2499, kMsgOutside = 2503, kMsgOutOfRange = 2505, kMsgNotShown = 34213,
    kNoChildren = -4803, kBadChoice = -4802, kNotDisplayed = -4801,
    kShowObject = 70, kPageChangeNotice = 32783, kGrowth = 50,
};
constexpr uint32_t kSetRedraw = 0x000B;   // WM_SETREDRAW
constexpr uint32_t kOptShowSelection = 0x4;
constexpr uintptr_t kSpaceKey = 0x20;

struct PageListEntry {
    OBJ_Object* object;
    // 0 for the root's children; the root itself has no line, its name stands above the list.
    uint32_t depth;
};

struct PageListState {
    OBJ_Object* docwin = nullptr;
    OBJ_Object* root = nullptr;
    VXHANDLE owner = 0;
    PageListEntry* entries = nullptr;
    int32_t count = 0, room = 0;
    OBJ_Object* chosen = nullptr;
} g_list;

OBJ_Object* First(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }
bool IsPage(OBJ_Object* o) { return OBJ_GetTypeTrace(o, __FILE__, __LINE__) == OBJ_TYPE_PAGE; }
// Types numbered below the page type are the ones that can hold children, and so can be opened.
bool Holds(OBJ_Object* o) { return OBJ_GetTypeTrace(o, __FILE__, __LINE__) < OBJ_TYPE_PAGE; }

VXLPARAM ToList(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) { return dlg_SendDlgItemMessageUI(d, kList, m, wp, lp); }

// The loaded children, without loading any further ones.
template <class F> void EachLoadedChild(OBJ_Object* o, F f) {
    // Fetching a child or sibling may load it, so the loaded state is asked before each fetch.
    if (!o || IsPage(o) || !OBJ_IsFirstChildLoadedTrace(o, __FILE__, __LINE__)) return;
    for (OBJ_Object* c = First(o); c; c = OBJ_IsNextSiblingLoadedTrace(c, __FILE__, __LINE__) ? Next(c) : nullptr) f(c);
}

std::string Name(OBJ_Object* o) {
    // A missing name gives an empty string, and at most 1,024 bytes are read.
    const auto* n = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME));
    return n ? std::string(n, strnlen(n, 1024)) : std::string();
}

std::string PageNumberPart(OBJ_Object* o) {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!s || !s->pageNumberingInDialogs) return {};
    // Child numbers start at 0, so number 2 is shown as 3.
    return ", " + dlg_MessageText(kMsgPage, 32) + " " + std::to_string(OBJ_GetChildNumTrace(o, __FILE__, __LINE__) + 1);
}

// The mark must stay the first character that is not a space, since FirstMark looks for it there.
// A page gets a space instead of a mark.
std::string Closed(OBJ_Object* o) { return std::string(1, Holds(o) ? '+' : ' ') + "  " + Name(o) + PageNumberPart(o); }

// Room for `needed` entries: grown by 50, or to needed + 50 when that is still too small.
bool Reserve(int32_t needed) {
    if (needed <= g_list.room) return true;
    // With no room yet, one entry gives room for 50, while 120 entries exceed 50 and give 170.
    int32_t room = g_list.room + kGrowth;
    if (room < needed) room = needed + kGrowth;
    auto* grown = static_cast<PageListEntry*>(RMM_AllocName(size_t(room), sizeof(PageListEntry), __FILE__, __LINE__));
    // The old array is still in place here, so a failed allocation loses no line.
    if (!grown) return false;
    if (g_list.count) memcpy(grown, g_list.entries, size_t(g_list.count) * sizeof(PageListEntry));
    if (g_list.entries) RMM_Free(g_list.entries);
    g_list.entries = grown;
    g_list.room = room;
    return true;
}

bool InsertEntry(VXHANDLE d, int32_t at, OBJ_Object* o, uint32_t depth, const std::string& text) {
    if (at < 0 || at > g_list.count || !Reserve(g_list.count + 1)) return false;
    // Moves the entries from this line on down by one; the room was made before, so the last one
    // stays inside the array.
    memmove(g_list.entries + at + 1, g_list.entries + at, size_t(g_list.count - at) * sizeof(PageListEntry));
    g_list.entries[at] = {o, depth};
    ++g_list.count;
    ToList(d, ow::LB_INSERTSTRING, VXWPARAM(at), VXLPARAM(text.c_str()));
    return true;
}

void Rewrite(VXHANDLE d, int32_t at, const std::string& text) {
    // The list box loses its selection when the selected line is deleted, so it is noted first and
    // set again. The entries are not touched, as the line still stands for the same object.
    const VXLPARAM selected = ToList(d, ow::LB_GETCURSEL, 0, 0);
    ToList(d, ow::LB_DELETESTRING, VXWPARAM(at), 0);
    ToList(d, ow::LB_INSERTSTRING, VXWPARAM(at), VXLPARAM(text.c_str()));
    if (selected == at) ToList(d, ow::LB_SETCURSEL, VXWPARAM(at), 0);
}

void Open(VXHANDLE d, int32_t at) {
    if (at < 0 || at >= g_list.count) return;
    // A copy, not a reference: inserting the children can replace the whole array.
    const PageListEntry e = g_list.entries[at];
    const std::string indent(size_t(e.depth) * 3, ' ');
    Rewrite(d, at, indent + "- " + Name(e.object) + PageNumberPart(e.object));
    // First also loads the first child when needed, without which the loop below would find
    // nothing loaded. An empty object gets the message but keeps its "-" mark.
    if (!IsPage(e.object) && !First(e.object)) {
        MSG_DispError_Named(0, kNoChildren, kMsgNoChildren, 0, 0, __FILE__, __LINE__);
        return;
    }
    ToList(d, kSetRedraw, 0, 0);
    int32_t where = at + 1;
    EachLoadedChild(e.object, [&](OBJ_Object* c) {
        // The next place moves on only after a successful insertion, which keeps the children in
        // order. A child at depth 1 gets two spaces, mark, two spaces here, and three spaces,
        // mark, one space when rewritten; its name starts after five characters both ways.
        if (InsertEntry(d, where, c, e.depth + 1, indent + "  " + Closed(c))) ++where;
    });
    ToList(d, kSetRedraw, 1, 0);
}

void Close(VXHANDLE d, int32_t at) {
    if (at < 0 || at >= g_list.count) return;
    const PageListEntry e = g_list.entries[at];
    Rewrite(d, at, std::string(size_t(e.depth) * 3, ' ') + "+ " + Name(e.object) + PageNumberPart(e.object));
    // Everything below a line follows it directly with a greater depth. With depths 0, 1, 2, 1, 0
    // and the first line closed, the end is index 4 and three lines go.
    int32_t end = at + 1;
    while (end < g_list.count && g_list.entries[end].depth > e.depth) ++end;
    if (end == at + 1) return;
    ToList(d, kSetRedraw, 0, 0);
    // From the last to the first, so that the indexes still to be deleted do not shift.
    for (int32_t i = end - 1; i > at; --i) ToList(d, ow::LB_DELETESTRING, VXWPARAM(i), 0);
    // Closes the gap in the entries. The size is reckoned from the old count, so the count is
    // lowered afterwards.
    memmove(g_list.entries + at + 1, g_list.entries + end, size_t(g_list.count - end) * sizeof(PageListEntry));
    g_list.count -= end - at - 1;
    ToList(d, kSetRedraw, 1, 0);
}

int32_t LineOf(OBJ_Object* o) {
    for (int32_t i = 0; i < g_list.count; ++i)
        if (g_list.entries[i].object == o) return i;
    return -1;
}

char FirstMark(VXHANDLE d, int32_t at) {
    const VXLPARAM n = ToList(d, ow::LB_GETTEXTLEN, VXWPARAM(at), 0);
    if (n < 0) return 0;
    // One byte more than the length, for the terminator that the list box writes.
    std::string text(size_t(n) + 1, '\0');
    ToList(d, ow::LB_GETTEXT, VXWPARAM(at), VXLPARAM(text.data()));
    for (char c : text) {
        if (c == ' ') continue;
        return c;
    }
    return 0;
}

// Opens a "+" line or closes a "-" line; true when the line was a page's.
bool Toggle(VXHANDLE d, int32_t at) {
    if (at < 0 || at >= g_list.count) return false;
    // A page has nothing to open; true tells the double click to accept it.
    if (IsPage(g_list.entries[at].object)) return true;
    const char mark = FirstMark(d, at);
    if (mark == '+') Open(d, at);
    else if (mark == '-') Close(d, at);
    // Selects the line again after its text was replaced.
    ToList(d, ow::LB_SETCURSEL, VXWPARAM(at), 0);
    return false;
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{kLabel, kMsgLabel}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    dlg_SetWindowTextUI(VXHANDLE(ow::GetDlgItem(ow::HWND(d), kRootName)), Name(g_list.root).c_str());
    const int32_t loaded = IsPage(g_list.root) ? 0 : OBJ_CountLoadedChildrenTrace(g_list.root, __FILE__, __LINE__);
    // Reserves for all loaded children at once, and for at least one entry.
    if (!Reserve(loaded > 0 ? loaded : 1)) return;
    if (!IsPage(g_list.root) && !First(g_list.root))
        MSG_DispError_Named(0, kNoChildren, kMsgNoChildren, 0, 0, __FILE__, __LINE__);
    EachLoadedChild(g_list.root, [&](OBJ_Object* c) { InsertEntry(d, g_list.count, c, 0, Closed(c)); });
    // Down to the current page: the nearest listed ancestor is opened, then again.
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(g_list.docwin, ISL_WINPROP_PAGE));
    int32_t found = -1;
    for (int32_t guard = 0; current && guard < 64; ++guard) {
        // Climbs from the current page to the nearest ancestor that has a line. For a page in B in
        // A, the first round opens A, the second opens B, and the third finds the page itself and
        // ends with its line.
        OBJ_Object* o = current;
        while (o && (found = LineOf(o)) < 0) o = OBJ_GetParentTrace(o, __FILE__, __LINE__);
        if (found < 0 || o == current || FirstMark(d, found) != '+') break;
        const int32_t before = g_list.count;
        Open(d, found);
        // Nothing was added, so another round would find the same ancestor again.
        if (g_list.count == before) break;
    }
    // Without a listed ancestor the first line is selected.
    ToList(d, ow::LB_SETCURSEL, VXWPARAM(found < 0 ? 0 : found), 0);
}

void Accept(VXHANDLE d) {
    const VXLPARAM at = ToList(d, ow::LB_GETCURSEL, 0, 0);
    // Nothing is selected: the box stays open without a message.
    if (at < 0) return;
    if (at >= g_list.count) {
        MSG_DispError_Named(0, kBadChoice, kMsgOutOfRange, 0, 0, __FILE__, __LINE__);
        return;
    }
    OBJ_Object* o = g_list.entries[at].object;
    // The object must still belong to the tree the list was built from. A refusal here leaves the
    // box open for another choice.
    if (!OBJ_IsDescendantTrace(g_list.root, o, __FILE__, __LINE__)) {
        MSG_DispError_Named(0, kBadChoice, kMsgOutside, 0, 0, __FILE__, __LINE__);
        return;
    }
    while (o && !IsPage(o)) o = First(o);
    // The way down follows first children, so choosing a chapter means its first page. This is
    // reached when that way ends without one.
    if (!o) {
        MSG_DispError_Named(0, kBadChoice, kMsgOutside, 0, 0, __FILE__, __LINE__);
        return;
    }
    // Set before the box ends, because the caller reads it after the result 1.
    g_list.chosen = o;
    od::EndDialog(ow::HWND(d), 1);
}

VXLPARAM PageContentsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 1;
    case od::WM_VKEYTOITEM:
        // -1 leaves the key to the list box; -2 below tells it that the key was dealt with.
        if ((wp & 0xFFFF) != kSpaceKey) return -1;
        Toggle(d, int32_t(ToList(d, ow::LB_GETCURSEL, 0, 0)));
        return -2;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == kList && code == int32_t(ow::LBN_DBLCLK)) {
            const int32_t at = int32_t(ToList(d, ow::LB_GETCURSEL, 0, 0));
            // A double click on a holder only opens or closes it; on a page it is the same as OK.
            if (Toggle(d, at)) Accept(d);
            return 1;
        }
        if (id == kList && code == int32_t(ow::LBN_SELCHANGE)) {
            const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
            const VXLPARAM at = ToList(d, ow::LB_GETCURSEL, 0, 0);
            // Posted, not sent, so the list does not wait while the owner shows the object.
            if (s && (uint32_t(s->optMode) & kOptShowSelection) && at >= 0 && at < g_list.count)
                ow::PostMessage(ow::HWND(g_list.owner), vx::dlg::kHelpRequest, kShowObject,
                                intptr_t(g_list.entries[at].object));
            return 1;
        }
        if (id == vx::dlg::kIdOk) {
            Accept(d);
            return 1;
        }
        if (id == vx::dlg::kIdCancel) {
            // Any result but 1 leaves the window's page as it was.
            od::EndDialog(ow::HWND(d), 2);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

} // namespace

int32_t iDLG_PageContents(OBJ_Object* docwin) {
    if (!docwin) return 0;
    // Clears the choice of an earlier run, which would otherwise still be in the shared state.
    g_list = PageListState{};
    g_list.docwin = docwin;
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    if (!current) return 0;
    g_list.root = OBJ_GetRootTrace(current, __FILE__, __LINE__);
    const auto* gui = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI));
    g_list.owner = gui ? gui->hwnd : 0;
    const VXLPARAM r = DLG_RUN(gui, "MPLIST", PageContentsProc, 0);
    // The entries are freed on every way out of the box, also when it could not be opened. The
    // chosen object is not part of the array and stays usable.
    if (g_list.entries) RMM_Free(g_list.entries);
    g_list.entries = nullptr;
    g_list.count = g_list.room = 0;
    if (r == -1) return vx::dlg::kMsgTemplateFailed;
    OBJ_Object* page = g_list.chosen;
    // The choice is tested against the root once more, now that the box and its messages are over.
    if (r != 1 || !page || !OBJ_IsDescendantTrace(g_list.root, page, __FILE__, __LINE__)) return 0;
    if (page != current) {
        const bool tell = vx::dlg::api::NotifyRequired(kPageChangeNotice) != 0;
        ISL_SetProperty(docwin, ISL_WINPROP_PAGE, VXLPARAM(page));
        // The notice reads the window's page, so it follows the change.
        if (tell) vx::dlg::api::NotifyChangePage(docwin);
        // The page property is already changed at this point: a failed display is logged and
        // reported, but the old page is not put back.
        if (VIW_DisplayComponent(docwin) != 0) {
            MSG_LogMsg_Named(0, kMsgNotShown, 0, 0, __FILE__, __LINE__);
            return kNotDisplayed;
        }
    }
    // Reached after a choice of the page already shown as well, but not after Cancel or a failed
    // display.
    COM_Reset3DMeasurementTools();
    return 0;
}
