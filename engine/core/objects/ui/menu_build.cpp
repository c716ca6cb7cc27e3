// Window menus built from the menu definitions: labels from the command table with their
// accelerator texts, hidden commands left out, the window-list and recent-file places,
// separators tidied, and the diagnostic check of mnemonics.
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "objects/ui/menu_objects.h"
#include "os/menu.h"
#include "os/never_destroyed.h"
#include "os/window.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/alloc_guard.h"

using namespace vx::ui;
namespace om = os::menu;

namespace {

constexpr int32_t kHelpAbout = 1509;
constexpr int32_t kMenusBuilt = 1630;
constexpr MSGID kMsgPlain = 34051;   // "%s"
// The check looks at the first 50 labels of a menu; Build drops the rest before storing them.
constexpr size_t kCheckLabels = 50;

// Sub-lists may lead back to an item already built: a build makes this many entries at most.
constexpr int32_t kMaxBuilt = 2000;
// The top menu has depth 0, so nine nested levels are built. A popup below that gets 0 from Build
// and is destroyed again by AddPopup.
constexpr int kMaxDepth = 8;

// State shared by the whole recursion of Build and read afterwards through RecentFilesPlace and
// WindowListMenu. A menu value of 0 means the place was not met, and recentPlace has a meaning
// only while recentMenu is not 0.
struct MenuBildState {
    int32_t budget = kMaxBuilt;
    uint32_t windowList = 0;
    uint32_t recentMenu = 0;
    int32_t recentPlace = 0;
    std::vector<std::vector<std::string>> labels;   // of each built menu, for the check
};
// constinit sets up the store and the reference before any dynamic initialiser runs, so early
// callers find the default values.
constinit os::NeverDestroyed<MenuBildState> g_menubildStore{};
constinit MenuBildState& g_menubild = g_menubildStore.value;

// The value 4 is a bit in the command's state, so other bits set beside it do not matter.
bool Hidden(int32_t id) { return (Svc().testCommand(nullptr, id, 1) & 4) != 0; }

// These ids stand for sub-menus and not for commands. The automatic ids given out while reading
// the configuration start at -11 and count down into this range.
bool IsSubMenuId(int32_t id) { return id == -1 || (id >= -30 && id <= -11); }

// Property 2 of a command is the message id of its label. A command without one gives an empty
// string, which callers take as a reason to leave the entry out. The buffer limits a label to 80
// characters.
std::string Label(int32_t command) {
    VXLPARAM id = Svc().getCommandProperty(command, 2);
    if (!id) return std::string();
    char buf[81];
    MSG_LoadStringEx(0, MSGID(id), buf, sizeof buf);
    return buf;
}

// A bracketed mnemonic goes as a whole, so "File(&F)" becomes "File"; otherwise just the ampersand
// goes and "&Open" becomes "Open". The bound i + 3 keeps the four-character test inside the
// string.
std::string WithoutMnemonic(std::string s) {
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == '(' && s[i + 1] == '&' && s[i + 3] == ')') {
            s.erase(i, 4);
            break;
        }
    size_t amp = s.find('&');
    if (amp != std::string::npos) s.erase(amp, 1);
    return s;
}

// Turns a virtual key code into the text shown after the tab in a menu label. The ranges below the
// switch are computed: 100 gives "Num 4" and 113 gives "F2".
std::string KeyName(int32_t key) {
    switch (key) {
    case 8: return "Back";
    case 9: return "Tab";
    case 12: return "Clear";
    case 13: return "Enter";
    case 18: return "Menu";
    case 19: return "Pause";
    case 20: return "Capital";
    case 27: return "Esc";
    case 32: return "Space";
    case 33: return "PgUp";
    case 34: return "PgDn";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 41: return "Select";
    case 42: return "Print";
    case 45: return "Insert";
    case 46: return "Del";
    case 47: return "Help";
    case 106: return "*";
    case 107: return "+";
    case 109: return "-";
    case 110: return ".";
    case 111: return "/";
    case 144: return "Num Lock";
    default: break;
    }
    if (key >= 96 && key <= 105) return "Num " + std::to_string(key - 96);
    if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
    // Letter and digit keys have their own character as code, so 65 gives "A".
    return std::string(1, char(key & 0xFF));
}

// Depth-first search through the sub-lists. The set holds the lists already entered, so a sub-list
// that leads back to one of them ends the branch instead of recursing for ever. Hidden commands
// are found too, as visibility is not tested here.
bool ContainsCommand(OBJ_Object* list, int32_t id, std::set<OBJ_Object*>* seen) {
    if (!list || !seen->insert(list).second) return false;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        if (MenuObjectId(o) == id || ContainsCommand(ItemSubList(o), id, seen)) return true;
    }
    return false;
}

// Declared ahead because AddPopup and Build call each other, one level deeper each time.
int32_t Build(uint32_t menu, OBJ_Object* items, int32_t keep, int32_t acc, int depth);

// A sub-menu entry as a window popup titled with its command's label.
void AddPopup(uint32_t menu, int32_t id, OBJ_Object* items, int32_t keep, int32_t acc, int depth,
              std::vector<std::string>* labels) {
    om::HMENU sub = om::CreatePopupMenu();
    if (!sub) return;
    std::string title = Label(id);
    // The popup is filled before it is attached, so one that ends up empty, has no title or cannot
    // be appended never shows in the parent. In those cases it is still owned here and is
    // destroyed below.
    if (Build(sub, items, keep, acc, depth + 1) > 0 && !title.empty() && om::AppendMenu(menu, om::MF_POPUP, sub, title)) {
        labels->push_back(title);
        return;
    }
    om::DestroyMenu(sub);
}

// Appends the entries to whatever the menu already holds and returns the number of items left
// after tidying. The result 0 covers a bad menu, too great a depth and an empty list alike. A zero
// `keep` strips mnemonics, and a nonzero `acc` adds the shortcut texts.
int32_t Build(uint32_t menu, OBJ_Object* items, int32_t keep, int32_t acc, int depth) {
    if (!om::IsMenu(menu) || depth > kMaxDepth) return 0;
    std::vector<std::string> labels;
    // Hidden entries passed so far. They take up a list index but no menu position, so the
    // recent-files place is the index less this count: index 5 after two hidden entries gives 3.
    int32_t skipped = 0;
    for (int32_t i = 0, n = items ? OBJ_ListGetCountTrace(items, VX_HERE) : 0; i < n; ++i) {
        // The budget is shared by all levels and pays for hidden entries as well. Once it is below
        // zero the enclosing loops stop at their next entry too, but what was built so far is
        // still tidied and kept.
        if (--g_menubild.budget < 0) break;
        OBJ_Object* o = OBJ_ListGetObjectTrace(items, i, VX_HERE);
        ItemData* d = AsItem(o);
        if (!d) continue;
        int32_t id = d->id;
        // An entry with a sub-menu id and no sub-list yields an empty popup, which AddPopup throws
        // away.
        if (IsSubMenuId(id)) {
            if (Hidden(id)) {
                ++skipped;
                continue;
            }
            AddPopup(menu, id, d->subItems, keep, acc, depth, &labels);
        } else if (id == CFG_MENU_RECENTFILES) {
            // Nothing is appended for this entry; only the place is noted. If several such entries
            // occur, the last one counts.
            g_menubild.recentMenu = menu;
            g_menubild.recentPlace = i - skipped;
        } else if (id == CFG_MENU_WINDOWLIST) {
            g_menubild.windowList = menu;
        } else if (id == CFG_MENU_SEPARATOR) {
            om::AppendMenu(menu, om::MF_SEPARATOR, 0, "");
        } else {
            // Commands 1077 and 1079 are built even when the command test reports them hidden.
            if (Hidden(id) && id != 1077 && id != 1079) {
                ++skipped;
                continue;
            }
            if (d->subItems) {
                AddPopup(menu, id, d->subItems, keep, acc, depth, &labels);
                continue;
            }
            std::string label = Label(id).substr(0, 80);
            if (!keep) label = WithoutMnemonic(label);
            if (label.empty()) continue;
            // Stored before the shortcut text is added, so the check sees the bare label.
            labels.push_back(label);
            if (acc) {
                // 80 label characters, up to 80 from RES_AddAccKey and the terminator need 161
                // bytes, which fit in the 200.
                char text[200];
                snprintf(text, 81, "%s", label.c_str());
                RES_AddAccKey(text, id);
                label = text;
            }
            // The cast through uint16_t stops a negative id from being sign-extended to pointer
            // width: -100 is stored as 65436.
            om::AppendMenu(menu, om::MF_STRING, uintptr_t(uint16_t(id)), label);
        }
    }
    if (labels.size() > kCheckLabels) labels.resize(kCheckLabels);
    // Sub-menus were stored during the loop, so they stand before their parent in this list.
    g_menubild.labels.push_back(labels);
    // Counting after the tidying makes a menu of nothing but separators return 0, so callers drop
    // it.
    return RES_RemoveExtraSeparators(menu);
}

// The text travels as the argument of a "%s" message, so a percent sign in a label is not read as
// a format.
void Log(const std::string& line) {
    std::string text = line + "\n";
    MSG_LogMsg_Named(-1, kMsgPlain, VXLPARAM(text.c_str()), 0, __FILE__, __LINE__);
}

// The character after a single "&"; 0 with *count the number of mnemonics.
char Mnemonic(const std::string& s, int* count) {
    *count = 0;
    char m = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') continue;
        // A doubled ampersand is a literal one and is skipped as a pair: "R&&D &Plan" has one
        // mnemonic, P. An ampersand at the very end counts as none.
        if (i + 1 < s.size() && s[i + 1] == '&') {
            ++i;
            continue;
        }
        if (i + 1 < s.size()) {
            if (!*count) m = s[i + 1];
            ++*count;
        }
    }
    return m;
}

bool Legal(char c) {
    // isalnum is undefined for negative values, which a plain char may hold for bytes above 127.
    // Bytes from 192 up are accepted whatever the locale says.
    unsigned char u = uint8_t(c);
    return isalnum(u) || u > 191;
}

// An item with no mnemonic, several, or an illegal one gets a single message and is not compared
// further.
void CheckMenu(const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
        int count;
        char m = Mnemonic(labels[i], &count);
        if (count == 0) {
            if (labels[i] != "[string not available]") Log("MenuCheck: no accelerator in item [" + labels[i] + "]");
            continue;
        }
        if (count > 1) {
            Log("MenuCheck: multiple accelerators in item [" + labels[i] + "]");
            continue;
        }
        if (!Legal(m)) {
            Log("MenuCheck: illegal accelerator in item [" + labels[i] + "]");
            continue;
        }
        // Comparing with later labels only reports each pair once; three items sharing a letter
        // give three lines. Case is ignored.
        for (size_t j = i + 1; j < labels.size(); ++j) {
            int other;
            char n = Mnemonic(labels[j], &other);
            if (other == 1 && Legal(n) && tolower(uint8_t(n)) == tolower(uint8_t(m)))
                Log("MenuCheck: accelerator conflict between [" + labels[i] + "] and [" + labels[j] + "]");
        }
    }
}

int32_t LogLevel() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->logErrors : 0;
}

} // namespace

namespace vx::ui {
// Returns false and leaves both outputs untouched when no build has met a recent-files entry.
bool RecentFilesPlace(uint32_t* menu, int32_t* position) {
    if (!g_menubild.recentMenu) return false;
    *menu = g_menubild.recentMenu;
    *position = g_menubild.recentPlace;
    return true;
}
uint32_t WindowListMenu() { return g_menubild.windowList; }
} // namespace vx::ui

// Starts with a fresh budget but keeps the noted window-list and recent-files menus; a list
// holding such an entry replaces them.
int32_t RES_BuildSingleMenu(VXHANDLE menu, OBJ_Object* items, int32_t keep, int32_t acc) {
    g_menubild.budget = kMaxBuilt;
    return Build(menu, items, keep, acc, 0);
}

int32_t RES_BuildMenus(void) try {
    // The mnemonic check runs when the configured log level is 5 or more.
    bool check = LogLevel() > 4;
    if (check) {
        Log("*************MenuCheck: begins*************");
    }
    // The noted handles belong to the menus about to be replaced, so they are cleared before
    // anything can return early.
    g_menubild.windowList = 0;
    g_menubild.recentMenu = 0;
    g_menubild.labels.clear();
    g_menubild.budget = kMaxBuilt;
    // A hidden menu bar is an empty menu on the frame. This path returns without sending
    // kMenusBuilt.
    if (Svc().menuBarHidden()) {
        om::HMENU old = om::SetFrameMenu(om::CreateMenu());
        if (old) om::DestroyMenu(old);
        return 0;
    }
    // The definitions are read on demand, when no bar exists yet.
    if (!CFG_GetMenuBars()) CFG_ReadCFGSection(5);
    if (OBJ_Object* bar1 = MenuBar1()) {
        om::HMENU bar = om::CreateMenu();
        std::vector<std::string> titles;
        bool about = false;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(bar1, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
            int32_t id = MenuObjectId(p);
            std::set<OBJ_Object*> seen;
            // Tested before the hidden check, so a popup that is left out still counts as holding
            // the command. Each popup gets its own set of visited lists.
            if (id == kHelpAbout || ContainsCommand(PopupItems(p), kHelpAbout, &seen)) about = true;
            if (Hidden(id)) continue;
            std::string title = Label(id);
            if (title.empty()) continue;
            om::HMENU sub = om::CreatePopupMenu();
            if (Build(sub, PopupItems(p), 1, 1, 0) > 0) {
                om::AppendMenu(bar, om::MF_POPUP, sub, title);
                titles.push_back(title);
            } else {
                om::DestroyMenu(sub);
            }
        }
        // With nothing to show, the new bar is dropped and the frame keeps the menu it has.
        if (om::GetMenuItemCount(bar) <= 0) {
            om::DestroyMenu(bar);
        } else {
            // When no popup holds the about command, it becomes an entry directly on the bar.
            if (!about) om::AppendMenu(bar, om::MF_STRING, kHelpAbout, Label(kHelpAbout));
            om::HMENU old = om::SetFrameMenu(bar);
            // The old menu is destroyed only after the new one is in place, and not if both are
            // the same handle.
            if (old && old != bar) om::DestroyMenu(old);
            RES_RefreshMenus(COM_GetActiveDocwin(), 0);
            om::DrawMenuBar();
        }
        g_menubild.labels.push_back(titles);
    }
    if (check) {
        for (const auto& labels : g_menubild.labels) CheckMenu(labels);
        Log("*************MenuCheck: ends***************");
    }
    // With a frame window the message is handled before this function returns; without one it is
    // posted.
    if (VXHANDLE frame = COM_GetFrameWnd()) os::window::SendMessage(frame, os::window::WM_COMMAND, kMenusBuilt, 0);
    else om::PostFrameCommand(kMenusBuilt);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t RES_RemoveExtraSeparators(VXHANDLE menu) {
    auto sep = [&](int pos) { return (om::GetMenuState(menu, uint32_t(pos), om::MF_BYPOSITION) & om::MF_SEPARATOR) != 0; };
    int n = om::GetMenuItemCount(menu);
    if (n < 0) return 0;
    // Going backwards, a deletion moves only positions already visited. Of two neighbours the
    // earlier goes, so A, three separators, B shrinks to A, one separator, B.
    for (int pos = n - 2; pos >= 0; --pos)
        if (sep(pos) && sep(pos + 1)) om::DeleteMenu(menu, uint32_t(pos), om::MF_BYPOSITION);
    n = om::GetMenuItemCount(menu);
    // The count is lowered with the deletion, so a menu that held one lone separator is not tested
    // at position 0 afterwards.
    if (n > 0 && sep(n - 1)) om::DeleteMenu(menu, uint32_t(--n), om::MF_BYPOSITION);
    if (n > 0 && sep(0)) om::DeleteMenu(menu, 0, om::MF_BYPOSITION);
    return om::GetMenuItemCount(menu);
}

// Appends a tab and the shortcut to the label in place, and leaves it alone if the command has no
// accelerator. Modifier bits 1 and 4 with key 83 give "Ctrl+Shift+S".
void RES_AddAccKey(char* label, int32_t command) try {
    if (!label) return;
    int32_t key = 0, modifiers = 0;
    if (Svc().getAccelerator(&key, &modifiers, command) != 1) return;
    std::string add = "\t";
    if (modifiers & 1) add += "Ctrl+";
    if (modifiers & 4) add += "Shift+";
    if (modifiers & 2) add += "Alt+";
    add += KeyName(key);
    // The caller's label has room for 80 more characters.
    size_t n = strlen(label);
    size_t room = add.size() < 80 ? add.size() : 80;
    memcpy(label + n, add.data(), room);
    // memcpy copied no terminator, and the old one has been overwritten by the tab.
    label[n + room] = 0;
} VX_ON_ALLOC_FAILURE()

int32_t RES_SetMenuText(VXHANDLE menu, int32_t command, uint32_t message) {
    uint32_t state = om::GetMenuState(menu, uint32_t(command), om::MF_BYCOMMAND);
    // Popups and separators are refused along with missing commands, as the call below would turn
    // them into plain text items.
    if (state == om::kNoItem || (state & (om::MF_POPUP | om::MF_SEPARATOR))) return -1;
    char text[81];
    MSG_LoadStringEx(0, MSGID(message), text, sizeof text);
    // Modifying an item sets its flags as well, so the greyed, disabled and checked states are
    // carried over from the old one.
    om::ModifyMenu(menu, uint32_t(command), om::MF_BYCOMMAND | om::MF_STRING | (state & (om::MF_GRAYED | om::MF_DISABLED | om::MF_CHECKED)),
                   uintptr_t(uint16_t(command)), text);
    return 0;
}

// Message 0xFFFF asks for a separator. Unlike Build, this adds no shortcut text to the label.
int32_t RES_AppendMenuItem(VXHANDLE menu, int32_t command, uint32_t message, int32_t keep) try {
    if (message == 0xFFFF) {
        om::AppendMenu(menu, om::MF_SEPARATOR, 0, "");
        return 0;
    }
    char text[81];
    MSG_LoadStringEx(0, MSGID(message), text, sizeof text);
    std::string label = keep ? std::string(text) : WithoutMnemonic(text);
    om::AppendMenu(menu, om::MF_STRING, uintptr_t(uint16_t(command)), label);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t RES_AppendMenuItemString(VXHANDLE menu, int32_t command, const char* label) {
    // A null label becomes an empty text.
    om::AppendMenu(menu, om::MF_STRING, uintptr_t(uint16_t(command)), label ? label : "");
    return 0;
}

// Taking these commands out can leave separators side by side or at an end, so the menu is tidied
// last.
void RES_AdjustSystemMenu(VXHANDLE window) {
    om::HMENU m = om::GetSystemMenu(window);
    for (uint32_t c : {om::SC_RESTORE, om::SC_MINIMIZE, om::SC_MAXIMIZE, om::SC_TASKLIST})
        om::DeleteMenu(m, c, om::MF_BYCOMMAND);
    RES_RemoveExtraSeparators(m);
}
