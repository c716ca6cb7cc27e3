// Hotspots by their id and the walk over a layer's elements. A hotspot is a hot group
// whose name is its id; it holds a hotspot element with the data string, an icon and the
// shape that was made hot. The element library is reached through its record of calls.
#include "vx/isl_edit_data.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace {

constexpr uint32_t kTypeHotspot = 96;
constexpr uint32_t kTypeIcon = 24;
constexpr uint32_t kTypeHotspotIcon = 101;
constexpr uint32_t kWalkFilter = 0x713D;
constexpr uint32_t kVisibleLive = 0x793C;
constexpr uint32_t kAll = 0x793F;
constexpr uint32_t kHotGroupMask = EEL_GSET_UNB | EEL_GSET_MOV | EEL_GSET_SCL | EEL_GSET_HOT;

struct HotspotState {
    // Set while a next-element walk has passed the caller's element.
    bool passed = false;
} g_hotspot;

const vx::later::Elements& Eel() { return vx::later::Get().elements; }

EEL_EDTDESC* EditData(OBJ_Object* layer) {
    if (!layer || OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) return nullptr;
    if (ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return nullptr;
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    return d && d->root ? d : nullptr;
}

// A hotspot id as stored: a new block of at most 40 characters; NULL for an id with ':'
// or none. *failed tells an allocation failure from a refusal.
char* StoredId(const char* id, bool* failed = nullptr) {
    if (failed) *failed = false;
    if (!id || strchr(id, ':')) return nullptr;
    size_t n = strnlen(id, ISL_HOTSPOT_ID_MAX);
    auto* s = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!s) {
        if (failed) *failed = true;
        return nullptr;
    }
    memcpy(s, id, n);
    s[n] = 0;
    return s;
}

bool ValidId(const char* id) { return id && !strchr(id, ':'); }

// The layer's hot groups named id, NULL-ended, in the layer's order; the caller frees it.
EEL_OBJECT** FindGroups(OBJ_Object* layer, const char* id, uint32_t filter) {
    if (!EditData(layer) || !id) return nullptr;
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    if (!view) return nullptr;
    EEL_CRITERION c[3] = {};
    c[0].code = 1;
    c[0].value.number = EEL_TYPE_GROUP;
    c[1].code = 2;
    c[1].value.text = id;
    return Eel().findObjects(view, c, nullptr, filter);
}

// Groups, symbols, dimensions and hotspot symbols keep members.
bool HasMembers(const EEL_OBJECT* e) {
    return e->type == EEL_TYPE_GROUP || e->type == EEL_TYPE_SYMBOL || e->type == EEL_TYPE_DIMENSION ||
           e->type == EEL_TYPE_HOTSPOT_SYMBOL;
}

// The first element of the type among the group's members at any depth, hidden and
// deleted ones included.
EEL_OBJECT* FirstOfType(EEL_OBJECT* group, uint32_t type) {
    if (!group || !HasMembers(group)) return nullptr;
    for (EEL_OBJECT* m = group->u.group.first; m; m = m->next) {
        if (m->type == type) return m;
        if (HasMembers(m))
            if (EEL_OBJECT* inner = FirstOfType(m, type)) return inner;
    }
    return nullptr;
}

// A new copy of data with its size (length and terminator); size 0 without data.
bool SetData(EEL_OBJECT* hotspot, const char* data) {
    char* copy = nullptr;
    uint32_t size = 0;
    if (data) {
        size_t n = strlen(data);
        copy = static_cast<char*>(RMM_Alloc(n + 1, 1));
        if (copy) {
            memcpy(copy, data, n + 1);
            size = uint32_t(n + 1);
        }
    }
    if (hotspot->u.hotspot.data) RMM_Free(hotspot->u.hotspot.data);
    hotspot->u.hotspot.data = copy;
    hotspot->u.hotspot.dataSize = size;
    return !data || copy;
}

void Rename(EEL_OBJECT* group, const char* id) {
    char* name = StoredId(id);
    if (group->u.group.name) RMM_Free(group->u.group.name);
    group->u.group.name = name;
}

void MarkChanged(OBJ_Object* layer) { DOC_Set(layer, DOC_SET_MODIFIED, 0, 0); }

struct Groups {
    EEL_OBJECT** list;
    explicit Groups(EEL_OBJECT** l) : list(l) {}
    ~Groups() {
        if (list) RMM_Free(list);
    }
    Groups(const Groups&) = delete;
    Groups& operator=(const Groups&) = delete;
};

struct Walk {
    EEL_OBJECT* given;
    EEL_OBJECT* found;
    int32_t count;
    int mode;  // 0 first, 1 next, 2 count
};

int32_t WalkProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto* w = reinterpret_cast<Walk*>(user);
    if (!e) {
        g_hotspot.passed = false;
        return 0;
    }
    switch (w->mode) {
    case 0:
        w->found = e;
        if (ctx) ctx->stop = 1;
        break;
    case 1:
        if (g_hotspot.passed) {
            w->found = e;
            if (ctx) ctx->stop = 1;
        } else if (e == w->given) {
            g_hotspot.passed = true;
        }
        break;
    default: w->count++;
    }
    return 0;
}

int32_t RunWalk(OBJ_Object* layer, Walk& w) {
    EEL_EDTDESC* d = EditData(layer);
    if (!d) return -1;
    g_hotspot.passed = false;
    Eel().enumerateObject(layer, d->root, kWalkFilter, WalkProc, VXLPARAM(&w));
    // A walk that was stopped early gets no closing call.
    g_hotspot.passed = false;
    return 0;
}

} // namespace

int32_t ISL_DestroyVectorObject(EEL_OBJECT* element) {
    if (!element || element->prev || element->next || element->parent) return -1;
    Eel().destroyObject(element);
    return 0;
}

EEL_OBJECT* ISL_ConvertObjectToHotspot(EEL_OBJECT* element, const char* id, const char* data) {
    if (!element || element->prev || element->next || element->parent) return nullptr;
    // The group keeps its own copy of the id: the caller's string may be a literal or freed.
    bool failed = false;
    char* name = StoredId(id, &failed);
    if (!name) return nullptr;
    const auto& eel = Eel();
    EEL_OBJECT* group = eel.allocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* hotspot = group ? eel.allocObject(kTypeHotspot) : nullptr;
    if (!hotspot || !SetData(hotspot, data)) {
        if (hotspot) eel.destroyObject(hotspot);
        if (group) eel.destroyObject(group);
        RMM_Free(name);
        return nullptr;
    }
    eel.setGroupFlags(group, kHotGroupMask);
    group->u.group.name = name;
    eel.appendObject(group, hotspot);
    eel.appendObject(group, element);
    // The group's only shape gives its enclosing rectangle.
    EEL_MER mer{};
    if (eel.objectMer(element, &mer, nullptr) == 0) group->u.group.mer = mer;
    return group;
}

int32_t ISL_GetFirstVectorObject(OBJ_Object* layer, EEL_OBJECT** out) {
    if (out) *out = nullptr;
    Walk w{nullptr, nullptr, 0, 0};
    if (RunWalk(layer, w) != 0) return -1;
    if (out) *out = w.found;
    return 0;
}

int32_t ISL_GetNextVectorObject(OBJ_Object* layer, EEL_OBJECT* element, EEL_OBJECT** out) {
    if (out) *out = nullptr;
    Walk w{element, nullptr, 0, 1};
    if (RunWalk(layer, w) != 0) return -1;
    if (out) *out = w.found;
    return 0;
}

int32_t ISL_GetVectorObjectCount(OBJ_Object* layer, int32_t* count) {
    if (count) *count = 0;
    Walk w{nullptr, nullptr, 0, 2};
    if (RunWalk(layer, w) != 0) return -1;
    if (count) *count = w.count;
    return 0;
}

int32_t ISL_SetHotspotIconNumber(OBJ_Object* layer, const char* id, int32_t icon) {
    Groups g(FindGroups(layer, id, kVisibleLive));
    if (!g.list) return -1;
    bool set = false;
    for (EEL_OBJECT** p = g.list; *p; ++p) {
        EEL_OBJECT* e = FirstOfType(*p, kTypeIcon);
        if (!e) e = FirstOfType(*p, kTypeHotspotIcon);
        if (!e) continue;
        e->u.icon.iconValue = uint16_t(icon);
        Eel().elementChanged(e);
        set = true;
    }
    MarkChanged(layer);
    return set ? 0 : -1;
}

int32_t ISL_SetHotspotData(OBJ_Object* layer, const char* id, const char* data) {
    Groups g(FindGroups(layer, id, kVisibleLive));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) {
        EEL_OBJECT* h = FirstOfType(*p, kTypeHotspot);
        if (!h) return -1;
        SetData(h, data);
    }
    MarkChanged(layer);
    return 0;
}

int32_t ISL_GetHotspotData(OBJ_Object* layer, const char* id, const char** data) {
    Groups g(FindGroups(layer, id, kVisibleLive));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) {
        EEL_OBJECT* h = FirstOfType(*p, kTypeHotspot);
        if (!h) return -1;
        if (data) *data = static_cast<const char*>(h->u.hotspot.data);
    }
    // Callers rely on a read marking the layer as a set does.
    MarkChanged(layer);
    return 0;
}

int32_t ISL_SetHotspotID(OBJ_Object* layer, const char* id, const char* newId) {
    if (!ValidId(newId)) return -1;
    Groups g(FindGroups(layer, id, kAll));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) Rename(*p, newId);
    return 0;
}

int32_t ISL_SetHotspot(OBJ_Object* layer, const char* id, const char* newId, const char* data) {
    if (!ValidId(newId)) return -1;
    Groups g(FindGroups(layer, id, kAll));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) {
        EEL_OBJECT* h = FirstOfType(*p, kTypeHotspot);
        if (!h) return -1;
        Rename(*p, newId);
        SetData(h, data);
    }
    MarkChanged(layer);
    return 0;
}

int32_t ISL_ActivateHotspot(OBJ_Object* window, OBJ_Object* layer, const char* id) {
    Groups g(FindGroups(layer, id, kVisibleLive));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) EDT_ActivateHotspot(window, layer, *p);
    return 0;
}

int32_t ISL_ActivateAllHotspots(OBJ_Object* window, OBJ_Object* layer) {
    if (!EditData(layer)) return 0;
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    if (!view) return 0;
    EEL_CRITERION c[3] = {};
    c[0].code = 1;
    c[0].value.number = EEL_TYPE_GROUP;
    c[1].code = 10;
    Groups g(Eel().findObjects(view, c, nullptr, kVisibleLive));
    int32_t n = 0;
    for (EEL_OBJECT** p = g.list; p && *p; ++p, ++n) EDT_ActivateHotspot(window, layer, *p);
    return n;
}

EEL_OBJECT* ISL_GetHotspotGroup(OBJ_Object* layer, const char* id) {
    Groups g(FindGroups(layer, id, kAll));
    return g.list ? g.list[0] : nullptr;
}

int32_t ISL_DestroyHotspot(OBJ_Object* layer, const char* id) {
    Groups g(FindGroups(layer, id, kAll));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) Eel().deleteObject(*p);
    return 0;
}

int32_t ISL_ShowHotspot(OBJ_Object* layer, const char* id, int32_t show) {
    Groups g(FindGroups(layer, id, kAll));
    if (!g.list) return -1;
    for (EEL_OBJECT** p = g.list; *p; ++p) {
        (*p)->flags = ((*p)->flags & ~3u) | (show ? 1u : 0u);
        Eel().elementChanged(*p);
    }
    return 0;
}

int32_t ISL_PlaceSymbol(OBJ_Object* window, OBJ_Object* view, const int32_t* point) {
    if (!window || !view || !point) return -1;
    // The symbol is the session's current symbol layer, which reading a symbol file (the
    // vector hub's EFL_ReadSymbol) made; without one the entry answers NULL.
    const auto* session = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    OBJ_Object* symbol = session ? session->object : nullptr;
    return EDT_PlaceSymbol(window, view, symbol, point[0], point[1]) ? 0 : -1;
}

void ISL_XlatCoord(VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM) {}
