/*
 * Holds menus in a table from handle to a list of entries; a popup entry names its submenu by
 * handle, so each step down the tree is a fresh lookup. Locate finds an entry by position in one
 * menu, or by command id through its popups too, and the editing calls change what it finds.
 * TrackPopupMenu takes its choice from a menu shown on the screen or, when none can be shown, from
 * answers queued beforehand, then returns it or posts it to the owner. Frame calls and popup
 * results are also written to the journal.
 */
#include "os/menu.h"

#include <deque>
#include <map>
#include <vector>

#include "menu_track.h"
#include "os/journal.h"
#include "os/never_destroyed.h"
#include "os/window.h"

namespace os::menu {
namespace {

struct Entry {
    uint32_t flags = 0;  // kind and state bits
    // The command id; MakeEntry puts kNoItem here for a popup and 0 for a separator.
    uint32_t id = 0;
    HMENU popup = 0;
    std::string text;
    Handle unchecked = 0, checked = 0;  // pictures in the check place, the caller's
};

struct Menu {
    bool bar = false;
    std::vector<Entry> entries;
};

struct MenuState {
    std::map<HMENU, Menu> menus;
    // New only counts up from here, so the handle of a destroyed menu is not given to the next one
    // and a stale handle fails in Get.
    HMENU next = 0x34000000u;
    HMENU frame = 0;
    std::map<Handle, HMENU> systemMenus;
    std::deque<uint32_t> popupAnswers;
};
os::BuiltAtLoad<MenuState> g_menuStore{};
MenuState& g_menu = g_menuStore.value();

constexpr uint32_t kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK;

// Map nodes do not move, so the pointer stays good while other menus are created, until this menu
// itself is erased.
Menu* Get(HMENU h) {
    auto it = g_menu.menus.find(h);
    return it == g_menu.menus.end() ? nullptr : &it->second;
}

// Position of an entry by position or command id (searching popups too when by command).
bool Locate(HMENU h, uint32_t item, uint32_t flags, Menu** owner, size_t* index) {
    Menu* m = Get(h);
    if (!m) return false;
    if (flags & MF_BYPOSITION) {
        // Positions count in this menu alone; popups are not entered. With three entries, 0 to 2
        // are found and 3 fails.
        if (item >= m->entries.size()) return false;
        *owner = m;
        *index = item;
        return true;
    }
    // The menu's own commands are tried before any popup, so an id used at both levels resolves to
    // the outer entry even when the popup stands first.
    for (size_t i = 0; i < m->entries.size(); ++i) {
        const Entry& e = m->entries[i];
        if (!(e.flags & (MF_POPUP | MF_SEPARATOR)) && e.id == item) {
            *owner = m;
            *index = i;
            return true;
        }
    }
    for (size_t i = 0; i < m->entries.size(); ++i)
        if ((m->entries[i].flags & MF_POPUP) && Locate(m->entries[i].popup, item, flags, owner, index)) return true;
    return false;
}

bool MakeEntry(uint32_t flags, uintptr_t item, const std::string& text, Entry* e) {
    // MF_BYPOSITION tells how to find a place and is no property of the entry, so it is not
    // stored.
    e->flags = flags & ~MF_BYPOSITION;
    e->text = flags & MF_SEPARATOR ? std::string() : text;
    if (flags & MF_POPUP) {
        // For a popup, `item` is the submenu's handle and must name a live menu; otherwise the
        // callers give up before changing anything.
        if (!Get(HMENU(item))) return false;
        e->popup = HMENU(item);
        e->id = kNoItem;
    } else {
        e->id = flags & MF_SEPARATOR ? 0 : uint32_t(item);
    }
    return true;
}

void Destroy(HMENU h) {
    Menu* m = Get(h);
    if (!m) return;
    // The submenu handles are copied out first because the erase below frees the entries that `m`
    // points to.
    std::vector<HMENU> subs;
    for (const Entry& e : m->entries)
        if (e.flags & MF_POPUP) subs.push_back(e.popup);
    // Erased before the recursion, so a submenu reached a second time is no longer found and its
    // Destroy returns at once.
    g_menu.menus.erase(h);
    for (HMENU s : subs) Destroy(s);
    if (g_menu.frame == h) g_menu.frame = 0;
}

HMENU New(bool bar) {
    HMENU h = g_menu.next++;
    g_menu.menus[h].bar = bar;
    return h;
}

} // namespace

HMENU CreateMenu() { return New(true); }
HMENU CreatePopupMenu() { return New(false); }

bool DestroyMenu(HMENU menu) {
    if (!Get(menu)) return false;
    Destroy(menu);
    return true;
}

bool IsMenu(HMENU menu) { return Get(menu) != nullptr; }

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t item, const std::string& text) {
    Menu* m = Get(menu);
    Entry e;
    if (!m || !MakeEntry(flags, item, text, &e)) return false;
    m->entries.push_back(e);
    return true;
}

bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const std::string& text) {
    Menu* m = Get(menu);
    Entry e;
    if (!m || !MakeEntry(flags, item, text, &e)) return false;
    if (flags & MF_BYPOSITION) {
        // A position past the end appends: with three entries, position 7 becomes 3.
        size_t at = position < m->entries.size() ? position : m->entries.size();
        m->entries.insert(m->entries.begin() + long(at), e);
        return true;
    }
    Menu* owner;
    size_t index;
    // By command, the new entry goes in front of the found one, in whichever popup holds it, so
    // `owner` may differ from `menu`.
    if (!Locate(menu, position, MF_BYCOMMAND, &owner, &index)) return false;
    owner->entries.insert(owner->entries.begin() + long(index), e);
    return true;
}

// Takes out only the entry: a popup it named stays in the table and can be attached again, whereas
// DeleteMenu destroys it with its submenus.
bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return false;
    owner->entries.erase(owner->entries.begin() + long(index));
    return true;
}

bool DeleteMenu(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return false;
    // Read before the erase, which invalidates the entry.
    HMENU popup = owner->entries[index].flags & MF_POPUP ? owner->entries[index].popup : 0;
    owner->entries.erase(owner->entries.begin() + long(index));
    if (popup) Destroy(popup);
    return true;
}

bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t newItem, const std::string& text) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return false;
    // Built apart, so a failure leaves the old entry whole. The new one replaces everything, check
    // and grey state and pictures included.
    Entry e;
    if (!MakeEntry(flags, newItem, text, &e)) return false;
    owner->entries[index] = e;
    return true;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = Get(menu);
    return m ? int(m->entries.size()) : -1;
}

uint32_t GetMenuItemID(HMENU menu, int position) {
    Menu* m = Get(menu);
    if (!m || position < 0 || size_t(position) >= m->entries.size()) return kNoItem;
    return m->entries[size_t(position)].id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = Get(menu);
    if (!m || position < 0 || size_t(position) >= m->entries.size()) return 0;
    return m->entries[size_t(position)].popup;
}

std::string GetMenuString(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    return Locate(menu, item, flags, &owner, &index) ? owner->entries[index].text : std::string();
}

uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return kNoItem;
    // The mask drops other stored flags. An enabled, unchecked command gives 0, which is distinct
    // from the kNoItem of an entry not found.
    return owner->entries[index].flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
}

uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return kNoItem;
    uint32_t& f = owner->entries[index].flags;
    uint32_t old = f & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags with neither of them enable the item; the mask
    // keeps MF_BYPOSITION out of the entry.
    f = (f & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, item, flags, &owner, &index)) return kNoItem;
    uint32_t& f = owner->entries[index].flags;
    uint32_t old = f & MF_CHECKED;
    // The radio bit goes too, so an item marked by CheckMenuRadioItem and then checked here shows
    // a tick and not a dot.
    f = (f & ~(MF_CHECKED | MFT_RADIOCHECK)) | (flags & MF_CHECKED);
    return old;
}

bool SetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, Handle unchecked, Handle checked) {
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &owner, &index)) return false;
    owner->entries[index].unchecked = unchecked;
    owner->entries[index].checked = checked;
    return true;
}

bool GetMenuItemBitmaps(HMENU menu, uint32_t item, uint32_t flags, Handle* unchecked, Handle* checked) {
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &owner, &index)) return false;
    if (unchecked) *unchecked = owner->entries[index].unchecked;
    if (checked) *checked = owner->entries[index].checked;
    return true;
}

// Height in the high word and width in the low one, both 13 pixels.
int32_t GetMenuCheckMarkDimensions() { return 13 << 16 | 13; }

bool CheckMenuRadioItem(HMENU menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags) {
    Menu* owner;
    size_t index;
    if (!Locate(menu, check, flags, &owner, &index)) return false;
    for (Entry& e : owner->entries) {
        bool in = (flags & MF_BYPOSITION) ? false : e.id >= first && e.id <= last;
        if (in && !(e.flags & (MF_POPUP | MF_SEPARATOR))) e.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
    }
    // Set after the clearing, which may have covered this entry too. By command with first 10,
    // last 12 and check 11, the commands 10 to 12 lose their marks and 11 gets the dot.
    owner->entries[index].flags |= MF_CHECKED | MFT_RADIOCHECK;
    return true;
}

HMENU SetFrameMenu(HMENU menu) {
    HMENU old = g_menu.frame;
    // A handle that names no menu is stored as 0, and Destroy resets the field when the frame's
    // menu goes, so GetFrameMenu gives a live menu or 0.
    g_menu.frame = Get(menu) ? menu : 0;
    journal::Record("frame", "menu " + std::to_string(g_menu.frame));
    return old;
}

HMENU GetFrameMenu() { return g_menu.frame; }

void DrawMenuBar() { journal::Record("frame", "drawmenubar"); }

void PostFrameCommand(uint32_t id) { journal::Record("frame", "command " + std::to_string(id)); }

HMENU GetSystemMenu(Handle window) {
    auto it = g_menu.systemMenus.find(window);
    // The menu is built once for each window and then reused with the caller's changes; if it was
    // destroyed meanwhile, a new one is built.
    if (it != g_menu.systemMenus.end() && Get(it->second)) return it->second;
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, "");
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close");
    AppendMenu(m, MF_SEPARATOR, 0, "");
    AppendMenu(m, MF_STRING, SC_TASKLIST, "S&witch To...");
    g_menu.systemMenus[window] = m;
    return m;
}

namespace {
// Whether the command is an enabled item of the menu or of its popups.
bool Offers(HMENU h, uint32_t id, int depth) {
    const Menu* m = Get(h);
    // The depth limit ends the search even if popups contain one another.
    if (!m || depth > 16) return false;
    for (const Entry& e : m->entries) {
        if (e.flags & MF_POPUP) {
            if (Offers(e.popup, id, depth + 1)) return true;
        } else if (!(e.flags & MF_SEPARATOR) && e.id == id) {
            // The first match in a menu settles it there: a greyed one gives false, though the
            // caller one level up goes on to its later entries.
            return !(e.flags & (MF_GRAYED | MF_DISABLED));
        }
    }
    return false;
}
} // namespace

uint32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, Handle owner, const void*) {
    if (!Get(menu)) return 0;
    uint32_t id = 0;
    // False without a presenter and also while another menu is being tracked, so a nested call
    // takes a queued answer.
    const bool shown = detail::Presenting();
    if (shown) {
        id = detail::Track(menu, x, y, owner);
    } else if (!g_menu.popupAnswers.empty()) {
        id = g_menu.popupAnswers.front();
        g_menu.popupAnswers.pop_front();
    }
    // A queued command that the menu does not offer, or offers greyed, counts as a dismissal; it
    // has left the queue all the same.
    if (id && !Offers(menu, id, 0)) id = 0;
    journal::Record("popup", std::to_string(menu) + " at " + std::to_string(x) + "," + std::to_string(y) + " -> " +
                                 std::to_string(id) + (shown ? " (shown)" : ""));
    // With TPM_RETURNCMD the caller gets the id and nothing is posted. Otherwise the owner is sent
    // the command and the result is just 1 or 0.
    if (flags & TPM_RETURNCMD) return id;
    if (id && owner) window::PostMessage(owner, window::WM_COMMAND, id, 0);
    return id ? 1 : 0;
}

// Answers are used in the order queued, one for each popup not shown; a queued 0 stands for a menu
// dismissed without a choice.
void QueuePopupAnswer(uint32_t command) { g_menu.popupAnswers.push_back(command); }
// The presenter is called between batches of messages while a menu is open, and returning false
// closes the menu. An empty function brings back the queued answers.
void SetPopupPresenter(std::function<bool(Handle popup)> presenter) { detail::SetTurn(std::move(presenter)); }
void ClearPopupAnswers() { g_menu.popupAnswers.clear(); }

size_t MenuCount() { return g_menu.menus.size(); }

} // namespace os::menu
