// Extended entity data, spatial filters and groups: the encoded extended-data lists and the
// element that keeps them with a converted element, an insert's clip polygon found through
// its dictionaries, and GROUP objects gathering their members per view context.
#include "acd_driver.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const uint32_t kGrowth = 512;

// Appends text of n bytes to the group's buffer, growing it 512 bytes at a time (more when
// one item needs it).
int32_t appendText(EedGroup* g, const char* text, uint32_t n) {
    // Counts the closing zero as well and is computed in 64 bits so the sum cannot wrap. With size
    // 500 and 20 new bytes it is 521, past a capacity of 512, so the buffer grows to 1024.
    const uint64_t need = uint64_t(g->size) + n + 1;
    if (need > 0x7FFFFFFF) return ACD_ERR_NO_MEMORY;
    if (need > g->capacity) {
        uint64_t capacity = uint64_t(g->capacity) + kGrowth;
        // One step was not enough: the need is rounded up to whole steps. An empty group taking
        // 600 bytes needs 601 and gets 1024.
        if (capacity < need) capacity = (need + kGrowth - 1) / kGrowth * kGrowth;
        auto* grown = static_cast<uint8_t*>(acd_ReAlloc(g->bytes, size_t(capacity), 1));
        if (!grown) return ACD_ERR_NO_MEMORY;
        g->bytes = grown;
        g->capacity = uint32_t(capacity);
    }
    memcpy(g->bytes + g->size, text, n);
    // The size leaves out the closing zero, so the next item overwrites it and the text stays one
    // unbroken string.
    g->size += n;
    g->bytes[g->size] = 0;
    return 0;
}

bool isReal(int16_t c) {
    return (c >= 1010 && c <= 1013) || (c >= 1020 && c <= 1023) || (c >= 1030 && c <= 1033) || (c >= 1040 && c <= 1042);
}

// Entries in the layouts arrays: one less than the context count, and never negative. A count of 3
// gives 2; a count of 1 or 0 gives none.
int32_t contextLayouts(const AcdDriverState& s) { return s.contextCount > 1 ? s.contextCount - 1 : 0; }

bool sameHandle(Handle a, Handle b) { return a.high == b.high && a.low == b.low; }

} // namespace

extern "C" {

// Writes an item as its code and its value, each closed by CR LF, and gives the length without
// adding a closing zero. With out NULL it only measures, so callers size a buffer first and call
// again. Code 1070 with the value 5 takes 6 + 1 + 2 = 9 bytes. A NULL item or a code it does not
// encode gives 0.
uint32_t acd_EncodeEedItem(const EedItem* item, char* out) {
    if (!item) return 0;
    const int16_t c = item->code;
    char head[16];
    const int hn = snprintf(head, sizeof head, "%d\r\n", int(c));
    char small[96];
    const char* value = nullptr;
    uint32_t vn = 0;
    if (c >= 1000 && c <= 1003) {
        value = item->text ? item->text : "";
        vn = uint32_t(strlen(value));
    } else if (c == 1004) {
        // Two digits a byte: the caller's buffer holds them when given.
        vn = uint32_t(item->chunkLength) * 2;
        if (out) {
            memcpy(out, head, size_t(hn));
            static const char kHex[] = "0123456789abcdef";
            for (uint32_t i = 0; i < item->chunkLength && item->chunk; ++i) {
                // High half first: the byte 0x3F becomes the digits 3f.
                out[hn + 2 * i] = kHex[item->chunk[i] >> 4];
                out[hn + 2 * i + 1] = kHex[item->chunk[i] & 15];
            }
            if (!item->chunk) vn = 0;
            memcpy(out + hn + vn, "\r\n", 2);
        }
        return uint32_t(hn) + vn + 2;
    } else if (c == 1005) {
        vn = item->handle.high ? uint32_t(snprintf(small, sizeof small, "%" PRIu32 "%" PRIu32, item->handle.high,
                                                   item->handle.low))
                               : uint32_t(snprintf(small, sizeof small, "%" PRIu32, item->handle.low));
        value = small;
    } else if (isReal(c)) {
        vn = uint32_t(snprintf(small, sizeof small, "%.16f", item->real));
        // snprintf gives the length it wanted, not what it stored, so 96 or more means the text
        // was cut. 1e80 would want 81 digits, a point and 16 decimals, 98 in all; the exponent
        // form fits for every finite value.
        if (vn >= sizeof small) {
            // A real too large for the small buffer is written in the exponent form.
            vn = uint32_t(snprintf(small, sizeof small, "%.16e", item->real));
        }
        value = small;
    } else if (c == 1070) {
        // Only the low 16 bits count, read as signed: 40000 is written as -25536.
        vn = uint32_t(snprintf(small, sizeof small, "%d", int(int16_t(item->integer))));
        value = small;
    } else if (c == 1071) {
        vn = uint32_t(snprintf(small, sizeof small, "%" PRId32, item->integer));
        value = small;
    } else {
        // acd_ParseEed takes this 0 as an item to pass over, not as an error.
        return 0;
    }
    if (out) {
        memcpy(out, head, size_t(hn));
        memcpy(out + hn, value, vn);
        memcpy(out + hn + vn, "\r\n", 2);
    }
    return uint32_t(hn) + vn + 2;
}

EedList* acd_NewEedList(const EedItem* first) {
    auto* list = static_cast<EedList*>(acd_Calloc(1, sizeof(EedList)));
    if (!list) return nullptr;
    // Only lack of memory discards the list. A first item that is not a 1001 is refused by
    // acd_ParseEed, and the caller then gets an empty list.
    if (first && acd_ParseEed(list, first) == ACD_ERR_NO_MEMORY) {
        acd_FreeEed(list);
        return nullptr;
    }
    return list;
}

// Adds one item to the end of the list. A 1001 item opens a new group and the items after it go to
// that group, so they must come in file order; an item before the first 1001 is refused.
int32_t acd_ParseEed(EedList* list, const EedItem* item) {
    if (!list || !item) return ACD_ERR_FAILED;
    EedGroup* last = list->first;
    while (last && last->next) last = last->next;
    if (item->code == 1001) {
        auto* g = static_cast<EedGroup*>(acd_Calloc(1, sizeof(EedGroup)));
        if (!g) return ACD_ERR_NO_MEMORY;
        g->appIndex = -1;
        // A long name is cut to the field here, but the group's bytes still get it whole, since
        // the 1001 item goes on to be encoded as the group's first text.
        snprintf(g->name, sizeof g->name, "%s", item->text ? item->text : "");
        if (last) last->next = g;
        else list->first = g;
        ++list->count;
        last = g;
    } else if (!last) {
        return ACD_ERR_FAILED;
    }
    // The first call measures and the second writes; only items longer than 256 bytes need a heap
    // block.
    const uint32_t n = acd_EncodeEedItem(item, nullptr);
    if (n == 0) return 0;
    char stack[256];
    char* text = n <= sizeof stack ? stack : static_cast<char*>(acd_Alloc(n, 1));
    if (!text) return ACD_ERR_NO_MEMORY;
    acd_EncodeEedItem(item, text);
    const int32_t r = appendText(last, text, n);
    if (text != stack) acd_Free(text);
    return r;
}

void acd_FreeEedList(EedList* list) { acd_FreeEed(list); }
EedList* acd_CopyEedList(const EedList* list) { return acd_CopyEed(list); }

// Wraps a converted element in a group together with a data element that holds its extended data.
// The element is taken over: the caller must go on with the returned pointer alone, as a failure
// destroys the element and gives NULL. Without a list the element comes back as it was. The list
// is only read and stays the caller's.
EEL_OBJECT* acd_AttachEed(EEL_OBJECT* element, EedList* eed) {
    if (!eed) return element;
    AcdDriverState& s = acd::State();
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* data = EEL_AllocObject(96);
    if (!group || !data) {
        if (group) EEL_DestroyObject(group);
        if (data) EEL_DestroyObject(data);
        if (element) EEL_DestroyObject(element);
        return nullptr;
    }
    const uint16_t attribute = element ? element->attribute : 0xFFFF;
    group->attribute = data->attribute = attribute;
    char name[32];
    // The counter advances only at the successful end, so a failed attempt leaves its number to
    // the next one.
    snprintf(name, sizeof name, "ACADHS%" PRIu32, s.eedCounter);
    group->u.group.name = static_cast<char*>(RMM_Alloc(strlen(name) + 1, 1));
    if (group->u.group.name) memcpy(group->u.group.name, name, strlen(name) + 1);
    EEL_SetGroupFlags(group, 30);
    // The texts of all groups are joined in list order into one zero-ended string whose dataSize
    // counts the zero: groups of 20 and 30 bytes give 51. If they are too long or memory runs out,
    // the group is still made, with no text set.
    uint64_t total = 0;
    for (const EedGroup* g = eed->first; g; g = g->next) total += g->size;
    if (eed->first && total < 0x7FFFFFFF) {
        auto* bytes = static_cast<char*>(RMM_Alloc(size_t(total) + 1, 1));
        if (bytes) {
            size_t at = 0;
            for (const EedGroup* g = eed->first; g; g = g->next)
                if (g->bytes && g->size) memcpy(bytes + at, g->bytes, g->size), at += g->size;
            bytes[at] = 0;
            data->u.hotspot.data = bytes;
            data->u.hotspot.dataSize = uint32_t(total + 1);
        }
    }
    data->flags &= ~7u;
    // The data element belongs to the group from here on, so the failure path below destroys just
    // the group and the element, which has not joined it yet.
    EEL_AppendObject(group, data);
    if (element) {
        EEL_MER mer;
        if (EEL_GetObjectMer(element, &mer, acd::TargetMap()) != 0) {
            EEL_DestroyObject(group);
            EEL_DestroyObject(element);
            return nullptr;
        }
        EEL_AppendObject(group, element);
        EEL_ExpandMer(&group->u.group.mer, &mer);
    }
    ++s.eedCounter;
    return group;
}

// ---- Spatial filters ----

AcdDictionary* acd_FindDictionary(Handle h, AcdDriverState* state) {
    AcdDriverState& s = state ? *state : acd::State();
    for (int32_t i = 0; i < s.dictionaryCount && s.dictionaries; ++i)
        if (sameHandle(s.dictionaries[i].handle, h)) return &s.dictionaries[i];
    return nullptr;
}

AcdSpatialFilter* acd_FindSpatialFilterByHandle(Handle h, AcdDriverState* state) {
    AcdDriverState& s = state ? *state : acd::State();
    for (int32_t i = 0; i < s.spatialFilterCount && s.spatialFilters; ++i)
        if (sameHandle(s.spatialFilters[i].handle, h)) return &s.spatialFilters[i];
    return nullptr;
}

// The match is exact, case included, and the first entry of that name wins. The pointer given
// leads into the dictionary's own entries. A NULL dictionary gives NULL, which lets lookups be
// chained without a test between them.
const Handle* acd_FindDictionaryEntry(const AcdDictionary* d, const char* name) {
    if (!d || !name || !d->entries) return nullptr;
    for (int32_t i = 0; i < d->entryCount; ++i)
        if (strcmp(d->entries[i].name, name) == 0) return &d->entries[i].handle;
    return nullptr;
}

// Follows each of the insert's dictionaries through its ACAD_FILTER entry to a second dictionary,
// and through that one's SPATIAL entry to the filter. A link that leads nowhere moves the search
// on to the next dictionary, and the first filter found is used.
const AcdSpatialFilter* acd_FindSpatialFilter(uint32_t count, const Handle* dictionaries, AcdDriverState* state) {
    if (!dictionaries) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const Handle* filters = acd_FindDictionaryEntry(acd_FindDictionary(dictionaries[i], state), "ACAD_FILTER");
        const Handle* spatial = filters ? acd_FindDictionaryEntry(acd_FindDictionary(*filters, state), "SPATIAL") : nullptr;
        const AcdSpatialFilter* f = spatial ? acd_FindSpatialFilterByHandle(*spatial, state) : nullptr;
        if (f) return f;
    }
    return nullptr;
}

// Two filter points are the opposite corners of a rectangle; three or more are the polygon's own
// vertices. Fewer than two give NULL, which acd_BuildFilterClips treats as a failure.
EEL_OBJECT* acd_BuildClipPolygon(const AcdSpatialFilter* f, AcdViewContext* c, AcdDriverState*) {
    if (!f || !c || !f->points || f->pointCount < 2) return nullptr;
    const bool rectangle = f->pointCount == 2;
    const int32_t n = rectangle ? 4 : f->pointCount;
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
    if (!e) return nullptr;
    auto* points = static_cast<EEL_POINT*>(RMM_Alloc(size_t(n), sizeof(EEL_POINT)));
    if (!points) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    const double* p = f->points;
    for (int32_t i = 0; i < n; ++i) {
        double x, y;
        // The corners are taken in turn round the rectangle so its edges do not cross: (0,0) and
        // (10,5) give (0,0), (10,0), (10,5), (0,5).
        if (rectangle) {
            x = (i == 0 || i == 3) ? p[0] : p[2];
            y = (i < 2) ? p[1] : p[3];
        } else {
            x = p[2 * i], y = p[2 * i + 1];
        }
        // Each corner goes through the context's transform by itself, so a rectangle under a
        // rotated insert stays a rotated four-sided clip and is not widened to an upright box.
        const MPL_Point w = acd_PointToWork(c, x, y, 0);
        points[i].x = w.x, points[i].y = w.y;
    }
    e->u.polygon.points = points;
    e->u.polygon.pointCount = uint32_t(n);
    // Only the mask field changes: a clip left invisible is passed over by the page fit's
    // moves and scales and ends away from what it clips.
    e->flags = (e->flags | EEL_FLAGS_MSK) & ~0x200u;
    // The box is computed from the points, so they must be in place first.
    EGF_CalcPolygonMer(e, acd::TargetMap());
    return e;
}

// Builds one clip polygon per view context, as each context maps the same filter points
// differently. It is all or nothing: if one clip fails, those already made are freed with the set
// and NULL is returned.
AcdElementSet* acd_BuildFilterClips(const AcdSpatialFilter* f, AcdDriverState* state) {
    AcdDriverState& s = state ? *state : acd::State();
    AcdElementSet* set = acd_AllocElementSet(0, &s);
    if (!set) return nullptr;
    bool ok = true;
    if (s.modelContext) ok = (set->model = acd_BuildClipPolygon(f, s.modelContext, &s)) != nullptr;
    if (ok && s.contextCount != 0 && s.paperContext) ok = (set->paper = acd_BuildClipPolygon(f, s.paperContext, &s)) != nullptr;
    int32_t i = 0;
    for (AcdViewContext* c = s.viewportContexts; ok && c && i < contextLayouts(s); c = c->next, ++i)
        ok = (set->layouts[i] = acd_BuildClipPolygon(f, c, &s)) != nullptr;
    if (!ok) {
        acd_FreeElementSet(set, &s);
        return nullptr;
    }
    return set;
}

// ---- Groups ----

int32_t acd_FindHandleSorted(const Handle* handles, uint32_t count, Handle h) {
    if (!handles || count == 0) return 0;
    // A halving search over the sorted members (acd_PutGroup sorts its copy).
    uint32_t lo = 0, hi = count;
    // The handle, if present, lies in lo up to but not including hi. The members must be in
    // acd_CompareHandles order. Among five members the one at index 3 is found by trying 2, then
    // 4, then 3.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int32_t c = acd_CompareHandles(handles[mid], h);
        if (c == 0) return 1;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return 0;
}

// Makes an empty group element per view context for each flagged GROUP, to be filled while
// entities are converted. On failure the elements made so far stay in their slots.
int32_t acd_PrepareGroupElements(void) {
    AcdDriverState& s = acd::State();
    if (!s.groups || s.groupCount == 0) return 0;
    const int32_t layouts = contextLayouts(s);
    auto group = [] {
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        if (g) EEL_SetGroupFlags(g, 15);
        return g;
    };
    for (int32_t i = 0; i < s.groupCount; ++i) {
        AcdGroup& g = s.groups[i];
        if (!g.flag) continue;
        if (s.modelContext && !(g.modelElement = group())) return ACD_ERR_NO_MEMORY;
        if (s.contextCount != 0 && s.paperContext && !(g.paperElement = group())) return ACD_ERR_NO_MEMORY;
        if (layouts > 0) {
            // Zeroed, so slots not reached after a failure are NULL and acd_AppendGroupElements
            // passes over them.
            g.layoutElements = static_cast<void**>(acd_Calloc(size_t(layouts), sizeof(void*)));
            if (!g.layoutElements) return ACD_ERR_NO_MEMORY;
            for (int32_t k = 0; k < layouts; ++k)
                if (!(g.layoutElements[k] = group())) return ACD_ERR_NO_MEMORY;
        }
    }
    return 0;
}

// Redirects the targets of all contexts to the elements of the GROUP that holds this handle. Gives
// 1 when it did so, and acd_RestoreGroupTargets must then follow; a second call before that gives
// 0. An entity listed in several GROUPs goes to the first flagged one only.
int32_t acd_InstallGroupTargets(const Handle* h) {
    AcdDriverState& s = acd::State();
    if (!h || !s.groups || s.groupTargets) return 0;
    for (int32_t i = 0; i < s.groupCount; ++i) {
        AcdGroup& g = s.groups[i];
        if (!g.flag || !g.handles || !acd_FindHandleSorted(g.handles->items, g.handles->count, *h)) continue;
        AcdElementSet* saved = acd_AllocElementSet(0, &s);
        if (!saved) return 0;
        // This record only lends the GROUP's element pointers for the swap; the targets that stood
        // before go to the saved set.
        AcdElementSet install{};
        install.model = static_cast<EEL_OBJECT*>(g.modelElement);
        install.paper = static_cast<EEL_OBJECT*>(g.paperElement);
        install.layouts = reinterpret_cast<EEL_OBJECT**>(g.layoutElements);
        acd_SwapElementSet(&s, &install, saved);
        s.groupTargets = saved;
        return 1;
    }
    return 0;
}

void acd_RestoreGroupTargets(void) {
    AcdDriverState& s = acd::State();
    AcdElementSet* saved = s.groupTargets;
    if (!saved) return;
    AcdElementSet* scratch = acd_AllocElementSet(0, &s);
    if (scratch) {
        acd_SwapElementSet(&s, saved, scratch);
        // Only the record goes: the elements swapped into it still belong to their GROUP and take
        // further members later.
        acd_FreeRecordBuffer(scratch);
    }
    acd_FreeRecordBuffer(saved);
    s.groupTargets = nullptr;
}

// Hands the filled group elements to the contexts' target lists after conversion. The context
// count must be the one acd_PrepareGroupElements saw, because the layoutElements arrays do not
// record their length.
int32_t acd_AppendGroupElements(void) {
    AcdDriverState& s = acd::State();
    const int32_t layouts = contextLayouts(s);
    auto append = [&](AcdViewContext* c, void*& slot) {
        auto* e = static_cast<EEL_OBJECT*>(slot);
        // The slot is emptied first, as the element is either passed on or destroyed below; a
        // second run then finds nothing to free twice.
        slot = nullptr;
        if (!e) return;
        // An element with no context, no members or a failed append is destroyed here, so empty
        // GROUPs leave nothing in the drawing.
        if (!c || !e->u.group.first || acd_AppendElement(c->targetList, e, acd::TargetMap()) != 0) EEL_DestroyObject(e);
    };
    for (int32_t i = 0; i < s.groupCount && s.groups; ++i) {
        AcdGroup& g = s.groups[i];
        append(s.modelContext, g.modelElement);
        append(s.contextCount != 0 ? s.paperContext : nullptr, g.paperElement);
        int32_t k = 0;
        for (AcdViewContext* c = s.viewportContexts; g.layoutElements && c && k < layouts; c = c->next, ++k)
            append(c, g.layoutElements[k]);
        // Slots beyond the end of the context list have nowhere to go; the NULL context makes
        // append destroy their elements.
        for (; g.layoutElements && k < layouts; ++k) append(nullptr, g.layoutElements[k]);
    }
    return 0;
}

} // extern "C"
