// Menu definitions as text paths: writing a menu as comma-separated paths, and adding and
// deleting entries named by path.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/menu_objects.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/alloc_guard.h"

using namespace vx::ui;

namespace {

constexpr int32_t kEditCut = 1077, kEditPaste = 1079;

bool Hidden(int32_t id) { return (Svc().testCommand(nullptr, id, 1) & 4) != 0; }

// "12.-3.40" -> {12, -3, 40}; false for anything that is no such list.
bool ParsePath(const char* path, std::vector<int32_t>* ids) {
    if (!path) return false;
    const char* p = path;
    while (*p) {
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        if (end == p || v < -32768 || v > 65535) return false;
        ids->push_back(int32_t(int16_t(v)));
        p = end;
        if (*p == '.') {
            ++p;
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    return true;
}

int32_t Count(OBJ_Object* list) { return list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; }

// Item lists may hold an item whose sub-list leads back to it: the walk is bounded.
constexpr size_t kMaxEntries = 4096;
constexpr int kMaxDepth = 8;

void WriteList(OBJ_Object* list, const std::string& prefix, std::vector<std::string>* out, int depth) {
    if (!list || depth > kMaxDepth || out->size() >= kMaxEntries) return;
    bool lastWasEntry = false;
    for (int32_t i = 0, n = Count(list); i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        ItemData* d = AsItem(o);
        if (!d) continue;
        if (d->id == CFG_MENU_SEPARATOR) {
            if (lastWasEntry) out->push_back(prefix + "-2");
            lastWasEntry = false;
            continue;
        }
        if (Hidden(d->id) && d->id != kEditCut && d->id != kEditPaste) continue;
        if (out->size() >= kMaxEntries) return;
        std::string path = prefix + std::to_string(d->id);
        out->push_back(path);
        lastWasEntry = true;
        WriteList(d->subItems, path + ".", out, depth + 1);
    }
    if (!out->empty() && !lastWasEntry && out->back() == prefix + "-2") out->pop_back();
}

// Where a path leads: the list holding the entry and its index, or (menu bar, one id) a
// popup of bar 1.
struct Where {
    OBJ_Object* list = nullptr;
    int32_t index = -1;
    OBJ_Object* entry = nullptr;
    OBJ_Object* topPopup = nullptr;
};

OBJ_Object* BarPopup(int32_t id) {
    OBJ_Object* bar = MenuBar1();
    for (OBJ_Object* p = bar ? OBJ_GetFirstChildTrace(bar, VX_HERE) : nullptr; p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        if (MenuObjectId(p) == id) return p;
    return nullptr;
}

bool Resolve(int32_t key, const std::vector<int32_t>& ids, Where* w) {
    OBJ_Object* list;
    size_t k = 0;
    if (key == CFG_MENU_BAR) {
        if (ids.empty()) return false;
        OBJ_Object* popup = BarPopup(ids[0]);
        if (!popup) return false;
        if (ids.size() == 1) {
            w->topPopup = w->entry = popup;
            return true;
        }
        list = AsPopup(popup)->items;
        k = 1;
    } else {
        OBJ_Object* popup = ContextPopup(key);
        if (!popup) return false;
        list = AsPopup(popup)->items;
    }
    for (; k < ids.size(); ++k) {
        int32_t found = -1;
        for (int32_t i = 0, n = Count(list); i < n; ++i)
            if (MenuObjectId(OBJ_ListGetObjectTrace(list, i, VX_HERE)) == ids[k]) {
                found = i;
                break;
            }
        if (found < 0) return false;
        OBJ_Object* e = OBJ_ListGetObjectTrace(list, found, VX_HERE);
        if (k + 1 == ids.size()) {
            w->list = list;
            w->index = found;
            w->entry = e;
            return true;
        }
        list = ItemSubList(e);
        if (!list) return false;
    }
    return false;
}

bool InsertAt(OBJ_Object** list, int32_t index, OBJ_Object* o) {
    if (!*list) *list = OBJ_CreateObjectListTrace(VX_HERE);
    return *list && OBJ_ListInsertObjectTrace(*list, index, o, VX_HERE) == 0;
}

int32_t AddPopupToBar(int32_t id, const std::vector<int32_t>& ids, int32_t place) {
    OBJ_Object* bar = MenuBar1();
    if (!bar) bar = NewBar1();
    if (!bar) return -1;
    OBJ_Object* named = nullptr;
    if (ids.size() > 1) return -1;
    if (ids.size() == 1) {
        named = BarPopup(ids[0]);
        if (!named) return -1;
    } else if (place != -1 && place != -2) {
        return -1;
    }
    OBJ_Object* popup = NewPopup(id);
    if (!popup) return -1;
    bool ok = place == -1 ? PlaceOnBar(bar, popup, nullptr, true)
              : place == -2 ? PlaceOnBar(bar, popup, nullptr, false)
              : place == -3 ? InsertBefore(bar, named, popup)
                            : PlaceOnBar(bar, popup, named, false);
    if (!ok) {
        OBJ_DestroyObjectTrace(popup, VX_HERE);
        return -1;
    }
    return 0;
}

} // namespace

int32_t CFG_GetMenuDefinition(char* buffer, int32_t size, int32_t key) try {
    if (!buffer || size <= 0) return -1;
    std::vector<std::string> entries;
    if (key == CFG_MENU_BAR) {
        OBJ_Object* bar = MenuBar1();
        if (!bar) return -1;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(bar, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
            int32_t id = MenuObjectId(p);
            if (Hidden(id)) continue;
            size_t mark = entries.size();
            std::string path = std::to_string(id);
            entries.push_back(path);
            WriteList(PopupItems(p), path + ".", &entries, 0);
            if (entries.size() == mark + 1) entries.pop_back();   // nothing left in it
        }
    } else {
        OBJ_Object* popup = ContextPopup(key);
        if (!popup) return -1;
        WriteList(PopupItems(popup), "", &entries, 0);
    }
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ',';
        text += entries[i];
    }
    if (text.size() + 1 > size_t(size)) return -1;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return int32_t(entries.size());
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_AddMenuItem(int32_t key, int32_t id, int32_t kind, const char* path, int32_t place) try {
    std::vector<int32_t> ids;
    if (!ParsePath(path ? path : "", &ids)) return -1;
    if (key == CFG_MENU_BAR && kind == 1) return AddPopupToBar(id, ids, place);
    if (kind == 1) return -1;   // popups stand only on the menu bar
    Where w;
    if (key != CFG_MENU_BAR && ids.empty()) {
        OBJ_Object* popup = ContextPopup(key);
        if (!popup || (place != -1 && place != -2)) return -1;
        OBJ_Object* item = NewPoolItem(id);
        if (!item) return -1;
        if (kind == 2 && !(AsItem(item)->subItems = OBJ_CreateObjectListTrace(VX_HERE))) return -1;
        PopupData* p = AsPopup(popup);
        return InsertAt(&p->items, place == -1 ? 0 : Count(p->items), item) ? 0 : -1;
    }
    if (!Resolve(key, ids, &w)) return -1;
    OBJ_Object** target;
    int32_t index;
    OBJ_Object* sub = w.topPopup ? nullptr : ItemSubList(w.entry);
    if (w.topPopup) {
        if (place != -1 && place != -2) return -1;   // the bar holds popups only
        target = &AsPopup(w.topPopup)->items;
        index = place == -1 ? 0 : Count(*target);
    } else if (sub && (place == -1 || place == -2)) {
        target = &AsItem(w.entry)->subItems;
        index = place == -1 ? 0 : Count(*target);
    } else {
        target = &w.list;
        index = place == -1 ? 0 : place == -2 ? Count(w.list) : place == -3 ? w.index : w.index + 1;
    }
    OBJ_Object* item = NewPoolItem(id);
    if (!item) return -1;
    if (kind == 2 && !(AsItem(item)->subItems = OBJ_CreateObjectListTrace(VX_HERE))) return -1;
    return InsertAt(target, index, item) ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t CFG_DeleteMenuItem(int32_t key, const char* path) try {
    std::vector<int32_t> ids;
    Where w;
    if (!ParsePath(path ? path : "", &ids) || !Resolve(key, ids, &w)) return -1;
    if (w.topPopup) {
        // Out of the bar and gone; its items stay in the pool.
        OBJ_RemoveObjectTrace(w.topPopup, VX_HERE);
        OBJ_DestroyObjectTrace(w.topPopup, VX_HERE);
        return 0;
    }
    return OBJ_ListRemoveObjectTrace(w.list, w.index, VX_HERE) ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
