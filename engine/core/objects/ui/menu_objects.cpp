// Menu definitions as engine objects: menu bars, popups and the pool of menu items read
// from the UI configuration, and the context popups.
#include <cstring>
#include <set>
#include <string>

#include "objects/ui/menu_objects.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/tfl.h"
#include "vx/alloc_guard.h"

using namespace vx::ui;

namespace {

constexpr int32_t kSectionBuffer = 99;
constexpr int32_t kMaxBars = 64;   // more bars than any configuration has: the file is damaged
// Read as a signed 16-bit id this is -11; the next ones are -12, -13 and so on.
constexpr uint16_t kFirstAutoId = 0xFFF5;

// Callers ask by `key`, the configuration fills by `section`. The row owns its popup, which is
// null until that section has been read.
struct ContextRow {
    int32_t key, section;
    OBJ_Object* popup;
};

// Root of all menu objects. Popups and sub-lists refer to items that the pool owns, so the same
// item can appear in several menus.
struct MenuCfgState {
    OBJ_Object* pool = nullptr;   // owns every item; index 0 the separator
    OBJ_Object* bars = nullptr;   // bar n at index n - 1
    // The keys have a gap at 5 and the sections are not in order, so rows are found by searching,
    // not by index.
    ContextRow context[11] = {{1, 120, nullptr}, {2, 121, nullptr}, {3, 122, nullptr}, {4, 125, nullptr},
                              {6, 124, nullptr}, {7, 126, nullptr}, {8, 8, nullptr},   {9, 127, nullptr},
                              {10, 115, nullptr}, {11, 113, nullptr}, {12, 112, nullptr}};
    uint16_t nextAuto = kFirstAutoId;
} g_menucfg;

// The destination needs kMenuText + 1 bytes; longer source text is cut.
void CopyText(char* dst, const char* src) {
    size_t n = strnlen(src, kMenuText);
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Called before an item or popup is created, so that destroying one also releases the lists in its
// private data.
void Hooks() {
    OBJ_SetDestroyHook(OBJ_TYPE_MENU, CFG_DestroyCFGObj);
    OBJ_SetDestroyHook(OBJ_TYPE_MENUITEM, CFG_DestroyCFGObj);
    OBJ_SetDestroyHook(OBJ_TYPE_BUTTONBOX, CFG_DestroyCFGObj);
}

// Made on first use, with the separator put in at index 0 before any other item can be added. If
// the separator cannot be inserted it is destroyed and the pool is returned without it.
OBJ_Object* Pool() {
    if (g_menucfg.pool) return g_menucfg.pool;
    g_menucfg.pool = OBJ_CreateObjectListTrace(VX_HERE);
    if (OBJ_Object* sep = vx::ui::NewItem(CFG_MENU_SEPARATOR)) {
        if (OBJ_ListInsertObjectTrace(g_menucfg.pool, 0, sep, VX_HERE) != 0) OBJ_DestroyObjectTrace(sep, VX_HERE);
    }
    return g_menucfg.pool;
}

// The first match wins when two items carry the same id.
OBJ_Object* PoolItemById(int32_t id) {
    OBJ_Object* pool = Pool();
    int32_t n = OBJ_ListGetCountTrace(pool, VX_HERE);
    for (int32_t i = 0; i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(pool, i, VX_HERE);
        if (ItemData* d = vx::ui::AsItem(o); d && d->id == id) return o;
    }
    return nullptr;
}

OBJ_Object* PoolItemByName(const char* name) {
    OBJ_Object* pool = Pool();
    int32_t n = OBJ_ListGetCountTrace(pool, VX_HERE);
    for (int32_t i = 0; i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(pool, i, VX_HERE);
        ItemData* d = vx::ui::AsItem(o);
        // The id must mark a sub-menu, so an ordinary command that happens to have the same name
        // is not taken. Names are compared with case.
        if (d && (d->id == -1 || (d->id >= -29 && d->id <= -11)) && strcmp(d->name, name) == 0) return o;
    }
    return nullptr;
}

// Bar n, made on first use together with the bars before it.
OBJ_Object* Bar(int32_t n, bool create) {
    // The number comes from the configuration file, so it is limited before the loop below creates
    // that many objects.
    if (n < 1 || n > kMaxBars) return nullptr;
    if (!g_menucfg.bars) {
        if (!create) return nullptr;
        g_menucfg.bars = OBJ_CreateObjectListTrace(VX_HERE);
        if (!g_menucfg.bars) return nullptr;
    }
    // Filling up one by one keeps bar n at index n - 1: asking for bar 3 first makes bars 1, 2 and
    // 3. If one fails, those made before it stay.
    while (create && OBJ_ListGetCountTrace(g_menucfg.bars, VX_HERE) < n) {
        int32_t number = OBJ_ListGetCountTrace(g_menucfg.bars, VX_HERE) + 1;
        BarData* d = nullptr;
        OBJ_Object* bar = OBJ_CreateObjectTrace(OBJ_TYPE_MENUDEF, OBJ_CREATE_LINKED, sizeof(BarData),
                                                reinterpret_cast<void**>(&d), VX_HERE);
        if (!bar) return nullptr;
        d = static_cast<BarData*>(OBJ_PrivateDataTrace(bar, VX_HERE));
        d->number = number;
        if (OBJ_ListInsertObjectTrace(g_menucfg.bars, number - 1, bar, VX_HERE) != 0) {
            OBJ_DestroyObjectTrace(bar, VX_HERE);
            return nullptr;
        }
    }
    return OBJ_ListGetObjectTrace(g_menucfg.bars, n - 1, VX_HERE);
}

// The list is created with its first item, so a null list means empty. On false the item is still
// the caller's.
bool AppendTo(OBJ_Object** list, OBJ_Object* item) {
    if (!*list) *list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!*list) return false;
    return OBJ_ListInsertObjectTrace(*list, OBJ_ListGetCountTrace(*list, VX_HERE), item, VX_HERE) == 0;
}

// The tag types whose bytes TagValue turns into a number.
bool IsNumber(int32_t type) { return type >= 1 && type <= 4; }

// Tag 102: a pool item by id, or by the name of a sub-menu item.
void AppendPoolItem(OBJ_Object* popup, int32_t type, const char* buf) {
    PopupData* p = vx::ui::AsPopup(popup);
    if (!p) return;
    // The cast matches the signed 16-bit form of stored ids: 65525 in the file finds item -11. An
    // item not yet in the pool is skipped without an error, so items have to be read before the
    // popups that use them.
    OBJ_Object* item = type == TFL_TEXT ? PoolItemByName(buf) : PoolItemById(int16_t(TagValue(type, buf)));
    if (item) AppendTo(&p->items, item);
}

// Popups made by tag 100 that no tag 101 placed go when the section ends.
struct Loose {
    OBJ_Object* popups[16] = {};
    int count = 0;
    void Add(OBJ_Object* p) {
        // When all 16 places are taken the oldest popup is destroyed. That is not the one being
        // read, since the current popup is the newest.
        if (count == 16) {
            OBJ_DestroyObjectTrace(popups[0], VX_HERE);
            memmove(popups, popups + 1, sizeof popups[0] * 15);
            --count;
        }
        popups[count++] = p;
    }
    // From here the bar owns the popup; left in this list, it would be destroyed with the section
    // while still on the bar. A popup not in the list is ignored.
    void Placed(OBJ_Object* p) {
        for (int i = 0; i < count; ++i)
            if (popups[i] == p) {
                memmove(popups + i, popups + i + 1, sizeof popups[0] * size_t(count - i - 1));
                --count;
                return;
            }
    }
    // Runs on every way out of the reader, including read errors.
    ~Loose() {
        for (int i = 0; i < count; ++i) OBJ_DestroyObjectTrace(popups[i], VX_HERE);
    }
};

} // namespace

namespace vx::ui {

// Takes any object, null included, and gives null unless it is a menu item. Most code here relies
// on this instead of checking types itself.
ItemData* AsItem(OBJ_Object* o) {
    return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_MENUITEM ? static_cast<ItemData*>(OBJ_PrivateDataTrace(o, VX_HERE))
                                                                : nullptr;
}

PopupData* AsPopup(OBJ_Object* o) {
    return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_MENU ? static_cast<PopupData*>(OBJ_PrivateDataTrace(o, VX_HERE))
                                                            : nullptr;
}

// The item belongs to the caller until a list takes it. Zeroing the data gives empty texts and no
// sub-list.
OBJ_Object* NewItem(int32_t id) {
    Hooks();
    // Items are counted and can stand in several lists at once, whereas popups are linked and sit
    // under one parent.
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_MENUITEM, OBJ_CREATE_COUNTED, sizeof(ItemData), nullptr, VX_HERE);
    if (!o) return nullptr;
    ItemData* d = static_cast<ItemData*>(OBJ_PrivateDataTrace(o, VX_HERE));
    memset(d, 0, sizeof *d);
    d->id = int16_t(id);
    return o;
}

// The pool owns the returned item. If it cannot be added it is destroyed here, so the caller never
// holds an item outside the pool.
OBJ_Object* NewPoolItem(int32_t id) {
    OBJ_Object* o = NewItem(id);
    OBJ_Object* pool = Pool();
    if (o && (!pool || OBJ_ListInsertObjectTrace(pool, OBJ_ListGetCountTrace(pool, VX_HERE), o, VX_HERE) != 0)) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

// Belongs to the caller until it is put on a bar or into a context row.
OBJ_Object* NewPopup(int32_t id) {
    Hooks();
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_MENU, OBJ_CREATE_LINKED, sizeof(PopupData), nullptr, VX_HERE);
    if (!o) return nullptr;
    PopupData* d = static_cast<PopupData*>(OBJ_PrivateDataTrace(o, VX_HERE));
    memset(d, 0, sizeof *d);
    d->id = int16_t(id);
    return o;
}

bool PlaceOnBar(OBJ_Object* bar, OBJ_Object* popup, OBJ_Object* after, bool first) {
    // A popup has one parent, so it is taken off its present bar before it is inserted again.
    if (OBJ_GetParentTrace(popup, VX_HERE)) OBJ_RemoveObjectTrace(popup, VX_HERE);
    OBJ_Object* position = first ? nullptr : after ? after : bar;
    return OBJ_InsertObjectTrace(bar, position, popup, VX_HERE) == 0;
}

bool InsertBefore(OBJ_Object* bar, OBJ_Object* next, OBJ_Object* popup) {
    if (OBJ_GetParentTrace(popup, VX_HERE)) OBJ_RemoveObjectTrace(popup, VX_HERE);
    // The sibling is looked up after the removal. Otherwise, if the popup already stood right
    // before `next`, it would be given itself as its position. `next` must not be the popup
    // itself.
    return OBJ_InsertObjectTrace(bar, OBJ_GetPrevSiblingTrace(next, VX_HERE), popup, VX_HERE) == 0;
}

// Tags 90 and 100 start a new item or popup, and the tags after them fill in the current one;
// those that come before any start are ignored. Returns 0 at the end tag, a read error as it came,
// or -1 if an object cannot be made. What was read before an error stays.
int32_t ReadMenuBarSection(OBJ_Object* file) {
    OBJ_Object* item = nullptr;
    OBJ_Object* popup = nullptr;
    Loose loose;
    char buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(file, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        bool number = IsNumber(type), text = type == TFL_TEXT;
        // Fetched again for each tag, as tag 90 changes the current item.
        ItemData* d = AsItem(item);
        switch (t) {
        case 90:
            // The separator id means "no id yet" until tag 92 sets one; tag 94 depends on that.
            item = NewPoolItem(CFG_MENU_SEPARATOR);
            if (!item) return -1;
            if (text) CopyText(AsItem(item)->label, buf);
            break;
        case 91: if (d && text) CopyText(d->second, buf); break;
        case 92: if (d && number) d->id = int16_t(TagValue(type, buf)); break;
        case 93: if (d && (number || type == 6)) d->flags = uint8_t(buf[0]); break;
        case 94:
            if (d && text) {
                CopyText(d->name, buf);
                // A named item without an id is a sub-menu and takes the next automatic number:
                // the first gets -11, the second -12. An id from tag 92 has to come before the
                // name to prevent this.
                if (d->id == CFG_MENU_SEPARATOR) d->id = int16_t(g_menucfg.nextAuto--);
            }
            break;
        case 95:
            if (!d) break;
            if (number) {
                // Finds only items read so far, the current one among them, so sub-lists can form
                // loops. Searches through them therefore remember the lists they have visited.
                if (OBJ_Object* sub = PoolItemById(int16_t(TagValue(type, buf)))) AppendTo(&d->subItems, sub);
            } else if (text) {
                // By name: the counter names no item yet, so nothing is appended.
                g_menucfg.nextAuto--;
            }
            break;
        case 100:
            popup = NewPopup(CFG_MENU_SEPARATOR);
            if (!popup) return -1;
            // Registered at once, so the popup is released if reading stops before it is placed.
            loose.Add(popup);
            if (text) CopyText(AsPopup(popup)->name, buf);
            break;
        case 101:
            if (popup && number) {
                OBJ_Object* bar = Bar(TagValue(type, buf), true);
                // A popup that could not be placed stays registered and goes when the section
                // ends.
                if (bar && PlaceOnBar(bar, popup, nullptr, false)) loose.Placed(popup);
            }
            break;
        case 102: if (popup && (number || text)) AppendPoolItem(popup, type, buf); break;
        case 103: if (popup && number) AsPopup(popup)->id = int16_t(TagValue(type, buf)); break;
        default: break;
        }
    }
}

bool IsPopupSection(int32_t section) {
    for (const ContextRow& r : g_menucfg.context)
        if (r.section == section) return true;
    return false;
}

// Reads one context popup. The items it names must already be in the pool, as none are created
// here. Returns -1 for a section that has no row.
int32_t ReadPopupSection(OBJ_Object* file, int32_t section) {
    ContextRow* row = nullptr;
    for (ContextRow& r : g_menucfg.context)
        if (r.section == section) row = &r;
    if (!row) return -1;
    OBJ_Object* popup = NewPopup(CFG_MENU_SEPARATOR);
    if (!popup) return -1;
    char buf[kSectionBuffer];
    int32_t rc;
    while (true) {
        int32_t tag, type, len;
        rc = TFL_ReadTag(file, &tag, &type, &len, buf, sizeof buf);
        if (rc != 0) break;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) break;
        // Here tag 100 only names the single popup of the section and does not start another.
        if (t == 100 && type == TFL_TEXT) CopyText(AsPopup(popup)->name, buf);
        else if (t == 102 && (IsNumber(type) || type == TFL_TEXT)) AppendPoolItem(popup, type, buf);
        else if (t == 103 && IsNumber(type)) AsPopup(popup)->id = int16_t(TagValue(type, buf));
    }
    // The new popup is built aside, so a failed read leaves the row with the one it had.
    if (rc != 0) {
        OBJ_DestroyObjectTrace(popup, VX_HERE);
        return rc;
    }
    if (row->popup) OBJ_DestroyObjectTrace(row->popup, VX_HERE);
    row->popup = popup;
    return 0;
}

void ResetMenuIds() { g_menucfg.nextAuto = kFirstAutoId; }

// Does not create the bar, so null tells the caller that there is none; NewBar1 is the call that
// makes it.
OBJ_Object* MenuBar1() { return Bar(1, false); }

OBJ_Object* PopupItems(OBJ_Object* popup) {
    PopupData* p = AsPopup(popup);
    return p ? p->items : nullptr;
}

OBJ_Object* ItemSubList(OBJ_Object* item) {
    ItemData* d = AsItem(item);
    return d ? d->subItems : nullptr;
}

// Works for items and popups alike; 0 stands for any other object or null.
int32_t MenuObjectId(OBJ_Object* o) {
    if (ItemData* d = AsItem(o)) return d->id;
    if (PopupData* p = AsPopup(o)) return p->id;
    return 0;
}

// Null means either an unknown key or a row whose section has not been read.
OBJ_Object* ContextPopup(int32_t key) {
    for (ContextRow& r : g_menucfg.context)
        if (r.key == key) return r.popup;
    return nullptr;
}

OBJ_Object* NewBar1() { return Bar(1, true); }

} // namespace vx::ui

namespace {

// Sub-lists may lead back to a list already searched: each list is looked at once.
OBJ_Object* FindInList(OBJ_Object* list, int32_t id, std::set<OBJ_Object*>* seen) {
    if (!list || !seen->insert(list).second) return nullptr;
    int32_t n = OBJ_ListGetCountTrace(list, VX_HERE);
    for (int32_t i = 0; i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        ItemData* d = AsItem(o);
        if (!d) continue;
        // The item itself is compared before its sub-list, so the outer of two equal ids on one
        // branch is found.
        if (d->id == id) return o;
        if (OBJ_Object* sub = FindInList(d->subItems, id, seen)) return sub;
    }
    return nullptr;
}

} // namespace

// Null until a bar is first made and again after CFG_DestroyMenuObjs; RES_BuildMenus reads the
// definitions in that case.
OBJ_Object* CFG_GetMenuBars(void) { return g_menucfg.bars; }

OBJ_Object* CFG_GetPopupMenu(int32_t key) { return key == CFG_MENU_BAR ? nullptr : ContextPopup(key); }

// Selector 6 gives the item list, 7 the id and 8, for items only, the flags. The result 0 also
// stands for an unknown selector or an object of another type.
VXLPARAM CFG_GetMenuProperty(OBJ_Object* menu, int32_t selector) {
    if (PopupData* p = AsPopup(menu)) {
        if (selector == 6) return VXLPARAM(p->items);
        if (selector == 7) return p->id;
        return 0;
    }
    if (ItemData* d = AsItem(menu)) {
        if (selector == 6) return VXLPARAM(d->subItems);
        if (selector == 7) return d->id;
        // This is the address of the flags inside the item, not their value, and it is good only
        // as long as the item exists.
        if (selector == 8) return VXLPARAM(&d->flags);
    }
    return 0;
}

// The menu bar is searched before the context popups, so an id present in both is reported with
// CFG_MENU_BAR. `key` may be null and is not written when nothing is found.
OBJ_Object* CFG_GetMenuObject(int32_t* key, int32_t id) try {
    if (OBJ_Object* bar = MenuBar1()) {
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(bar, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
            std::set<OBJ_Object*> seen;
            OBJ_Object* found = MenuObjectId(p) == id ? p : FindInList(PopupItems(p), id, &seen);
            if (found) {
                if (key) *key = CFG_MENU_BAR;
                return found;
            }
        }
    }
    for (ContextRow& r : g_menucfg.context) {
        if (!r.popup) continue;
        std::set<OBJ_Object*> seen;
        OBJ_Object* found = MenuObjectId(r.popup) == id ? r.popup : FindInList(PopupItems(r.popup), id, &seen);
        if (found) {
            if (key) *key = r.key;
            return found;
        }
    }
    return nullptr;
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t CFG_DestroyMenuObjs(void) {
    // Popups and bars go before the pool, because their lists refer to its items. The pointers are
    // cleared so that the next use builds everything afresh, including the separator at index 0.
    for (ContextRow& r : g_menucfg.context) {
        if (r.popup) OBJ_DestroyObjectTrace(r.popup, VX_HERE);
        r.popup = nullptr;
    }
    if (g_menucfg.bars) OBJ_DestroyListAndObjectsTrace(g_menucfg.bars, VX_HERE);
    g_menucfg.bars = nullptr;
    if (g_menucfg.pool) OBJ_DestroyListAndObjectsTrace(g_menucfg.pool, VX_HERE);
    g_menucfg.pool = nullptr;
    // The sub-menus read next number from the start again, so that the labels the command
    // list keeps under their ids still find them.
    ResetMenuIds();
    return 0;
}

// The destroy hook for these types: it releases what the private data holds, not the object
// itself. Null or another type gives -1.
int32_t CFG_DestroyCFGObj(OBJ_Object* object) {
    if (!object) return -1;
    switch (OBJ_GetTypeTrace(object, VX_HERE)) {
    case OBJ_TYPE_MENU: {
        PopupData* p = AsPopup(object);
        // Only the list goes, not the items in it, which belong to the pool and may be in other
        // menus. Clearing the pointer makes a second call harmless.
        if (p->items) OBJ_DestroyObjectTrace(p->items, VX_HERE);
        p->items = nullptr;
        return 0;
    }
    case OBJ_TYPE_MENUITEM: {
        ItemData* d = AsItem(object);
        if (d->subItems) OBJ_DestroyObjectTrace(d->subItems, VX_HERE);
        d->subItems = nullptr;
        return 0;
    }
    case OBJ_TYPE_BUTTONBOX:
        DestroyBoxObject(object);
        return 0;
    default:
        return -1;
    }
}
