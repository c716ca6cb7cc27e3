// The page size table (category 27): the built-in ISO and ANSI sizes and the user's custom
// sizes, with removed built-ins.
#include <strings.h>

#include <cstring>
#include <string>

#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"
#include "vx/lst.h"
#include "vx/alloc_guard.h"

using namespace vx::cfg;

namespace {

// Keeps one live list of page sizes, built from 42 fixed entries plus what the settings file adds
// or marks removed. PageSizesRead builds it on first use or reload, PageSizesWrite stores it, and
// the CFG_ functions look up, add, delete, restore or walk entries in the list they are given,
// live or the caller's own. List calls may give back a new address, so functions that grow or
// shrink the live list also store that address in g_pgsiz. A write leaves the file alone unless
// the changed flag there is set.
constexpr uint32_t kPendingPageSizes = 0x02000000;
constexpr uint16_t kSuffixMsg = 184;
constexpr int32_t kEntrySize = sizeof(CFG_PageSizeEntry);
static_assert(sizeof(CFG_PageSizeEntry) == 80, "page size entries are 80 bytes");

struct PgSizCfgState {
    bool read = false;
    bool changed = false;
    CFG_PageSizes holder{};
} g_pgsiz;

struct BuiltIn {
    uint16_t nameId;
    int32_t flags, unit;
    double width, height;
};
// An entry's id is its position plus one, and the settings file names removed sizes by that id, so
// reordering the rows would make a stored 3 hide a different size.
const BuiltIn kBuiltIns[42] = {
    {PG_1, CFG_PAGE_ANSI, CFG_UNIT_INCH, 8.5, 14},     {PG_2, CFG_PAGE_ANSI, CFG_UNIT_INCH, 8.5, 11},
    {PG_3, CFG_PAGE_ANSI, CFG_UNIT_INCH, 11, 8.5},     {PG_4, CFG_PAGE_ANSI, CFG_UNIT_INCH, 17, 11},
    {PG_5, CFG_PAGE_ANSI, CFG_UNIT_INCH, 22, 17},      {PG_6, CFG_PAGE_ANSI, CFG_UNIT_INCH, 34, 22},
    {PG_7, CFG_PAGE_ANSI, CFG_UNIT_INCH, 44, 34},      {PG_8, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 237.8, 168.2},
    {PG_9, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 168.2, 118.9}, {PG_10, CFG_PAGE_ISO_A, CFG_UNIT_CM, 118.9, 84.1},
    {PG_11, CFG_PAGE_ISO_A, CFG_UNIT_CM, 84.1, 59.4},  {PG_12, CFG_PAGE_ISO_A, CFG_UNIT_CM, 59.4, 42.0},
    {PG_13, CFG_PAGE_ISO_A, CFG_UNIT_CM, 42.0, 29.7},  {PG_14, CFG_PAGE_ISO_A, CFG_UNIT_CM, 29.7, 21.0},
    {PG_15, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 21.0, 14.8}, {PG_16, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 14.8, 10.5},
    {PG_17, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 10.5, 7.4}, {PG_18, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 7.4, 5.2},
    {PG_19, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 5.2, 3.7}, {PG_20, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 3.7, 2.6},
    {PG_21, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 141.4, 100.0}, {PG_22, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 100.0, 70.7},
    {PG_23, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 70.7, 50.0}, {PG_24, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 50.0, 35.3},
    {PG_25, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 35.3, 25.0}, {PG_26, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 25.0, 17.6},
    {PG_27, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 17.6, 12.5}, {PG_28, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 12.5, 8.8},
    {PG_29, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 8.8, 6.2}, {PG_30, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 6.2, 4.4},
    {PG_31, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 4.4, 3.1}, {PG_32, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 129.7, 91.7},
    {PG_33, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 91.7, 64.8}, {PG_34, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 64.8, 45.8},
    {PG_35, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 45.8, 32.4}, {PG_36, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 32.4, 22.9},
    {PG_37, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 22.9, 16.2}, {PG_38, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 16.2, 11.4},
    {PG_39, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 11.4, 8.1}, {PG_40, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 8.1, 5.7},
    {PG_41, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 5.7, 4.0}, {PG_42, CFG_PAGE_ISO_OTHER, CFG_UNIT_CM, 4.0, 2.8},
};

CFG_PageSizeEntry BuiltInEntry(int32_t id) {
    const BuiltIn& b = kBuiltIns[id - 1];
    CFG_PageSizeEntry e{};
    e.id = id;
    e.flags = b.flags;
    e.unit = b.unit;
    e.width = b.width;
    e.height = b.height;
    CopyText(e.name, sizeof e.name, MsgText(b.nameId));
    return e;
}

bool Append(CFG_PageSizeEntry*& list, const CFG_PageSizeEntry& e) {
    int32_t n = LST_Count(list);
    void* block = list;
    if (LST_InsertItems(&block, kEntrySize, n, 1) != 0 || !block) return false;
    list = static_cast<CFG_PageSizeEntry*>(block);
    list[n] = e;
    return true;
}

void FreeList(CFG_PageSizeEntry*& list) {
    if (list) {
        void* block = list;
        LST_DeleteItems(&block, kEntrySize, 0, LST_Count(list));
    }
    list = nullptr;
}

// Units 2 in the locale record hands the choice to the session record, where iMeasure 0 means
// metric; a missing locale record counts as 2, a missing session record as not metric.
bool Metric() {
    auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t units = l ? l->units : 2;
    if (units == 2) {
        auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        return s && s->iMeasure == 0;
    }
    return units == 0;
}

// Rebuilds the live list from nothing: built-ins first, so ids 1 to 42 sit at indexes 0 to 41,
// then the file's keys in their order. Pointers into the former list are dead afterwards. If a
// built-in cannot be appended, the list is left empty rather than partial.
void Build() {
    CFG_PageSizeEntry*& list = g_pgsiz.holder.list;
    FreeList(list);
    for (int32_t id = 1; id <= 42; ++id)
        if (!Append(list, BuiltInEntry(id))) {
            FreeList(list);
            return;
        }
    if (SettingsExists()) {
        char keys[kMaxLineBuf * 4];
        keys[0] = keys[1] = 0;
        std::string removedKey = MsgText(K_PGSIZE_REMOVED_DEFAULT_PAGE_SIZES);
        if (CFG_GetSectionTags(S_PGSIZE, keys, sizeof keys, nullptr) == 0) {
            for (const char* key = keys; *key; key += strlen(key) + 1) {
                if (strcasecmp(key, removedKey.c_str()) == 0) {
                    char value[kMaxLineBuf];
                    if (CFG_ReadIniStringByKeyText(S_PGSIZE, key, "", value, sizeof value, nullptr) != 0) continue;
                    // A value of "3,14" gives id 3, then moves past the comma to 14; when no
                    // further comma is found the loop ends.
                    for (char* p = value; *p;) {
                        int32_t id = Atoi(p);
                        for (int32_t i = 0; i < LST_Count(list); ++i)
                            if (list[i].id == id && !(list[i].flags & CFG_PAGE_CUSTOM)) list[i].removed = 1;
                        char* comma = strchr(p, ',');
                        if (!comma) break;
                        p = comma + 1;
                    }
                    continue;
                }
                CFG_NamedPageSize s{};
                // Any other key is the name of a custom size; one whose value does not read as a
                // page size is skipped.
                if (CFG_ReadIniPageSizeNamed(S_PGSIZE, key, &s, nullptr) != 0) continue;
                CFG_PageSizeEntry e{};
                e.unit = s.unit;
                e.width = s.width;
                e.height = s.height;
                CopyText(e.name, sizeof e.name, key);
                // The stored id is not used: customs get new ids in file order. Suffix 0 keeps the
                // key as the name, since a suffix added on each load would make it longer every
                // time.
                CFG_PageSizeEntry* grown = CFG_AddCustomPageSize(list, nullptr, &e, 0);
                if (grown) list = grown;
            }
        }
    }
    // Adding the file's customs set this flag, though the list now only mirrors the file.
    g_pgsiz.changed = false;
}

void* PageSizesRead(uint32_t reload) {
    if (!g_pgsiz.read || reload) {
        g_pgsiz.read = true;
        Build();
    }
    return &g_pgsiz.holder;
}

VXSTATUS PageSizesWrite(const void* record, uint32_t write) {
    PageSizesRead(0);
    CFG_PageSizeEntry*& list = g_pgsiz.holder.list;
    if (record && record != &g_pgsiz.holder) {
        const auto* in = static_cast<const CFG_PageSizes*>(record);
        // A caller's separate list is copied, so it stays the caller's; passing the live list back
        // skips the free, which would otherwise destroy the source of the copy.
        if (in->list != list) {
            FreeList(list);
            list = in->list ? static_cast<CFG_PageSizeEntry*>(LST_Copy(in->list, kEntrySize)) : nullptr;
        }
    }
    if (!WriteNow(write, kPendingPageSizes)) return 0;
    if (!list || !g_pgsiz.changed) return 0;
    g_pgsiz.changed = false;
    std::string section = MsgText(S_PGSIZE);
    bool ok = CFG_PutIniSection(section.c_str(), nullptr) == 0;
    std::string removed;
    for (int32_t i = 0; i < LST_Count(list); ++i) {
        const CFG_PageSizeEntry& e = list[i];
        // Only customs and the ids of removed built-ins are stored, as Build makes the rest from
        // kBuiltIns. With 3 and 5 removed, the text becomes "3,5".
        if (e.flags & CFG_PAGE_CUSTOM) {
            CFG_NamedPageSize s{};
            s.id = e.id;
            s.kind = e.flags;
            s.unit = e.unit;
            s.width = e.width;
            s.height = e.height;
            ok &= CFG_WriteIniPageSizeNamed(S_PGSIZE, e.name, &s, nullptr) == 0;
        } else if (e.removed) {
            removed += (removed.empty() ? "" : ",") + std::to_string(e.id);
        }
    }
    if (!removed.empty()) ok &= CFG_WriteIniString(S_PGSIZE, K_PGSIZE_REMOVED_DEFAULT_PAGE_SIZES, removed.c_str(), nullptr) == 0;
    return ok ? 0 : -1;
}

void PageSizesClose() {
    FreeList(g_pgsiz.holder.list);
    g_pgsiz.read = g_pgsiz.changed = false;
}

} // namespace

constinit const Category vx::cfg::kPageSizesCategory{PageSizesRead, PageSizesWrite, PageSizesClose, kPendingPageSizes};

CFG_PageSizeEntry* CFG_GetPageSize(CFG_PageSizeEntry* list, int32_t id) {
    for (int32_t i = 0; i < LST_Count(list); ++i)
        if (list[i].id == id) return &list[i];
    return nullptr;
}

// A custom entry is taken out of the list, while a built-in is only marked, so it can be restored
// later and keeps its place.
VXSTATUS CFG_DeletePageSize(CFG_PageSizeEntry** list, int32_t id) {
    if (!list) return -1;
    for (int32_t i = 0; i < LST_Count(*list); ++i) {
        CFG_PageSizeEntry& e = (*list)[i];
        if (e.id != id) continue;
        if (e.flags & CFG_PAGE_CUSTOM) {
            bool live = *list == g_pgsiz.holder.list;
            void* block = *list;
            LST_DeleteItems(&block, kEntrySize, i, 1);
            *list = static_cast<CFG_PageSizeEntry*>(block);
            if (live) g_pgsiz.holder.list = *list;
        } else {
            e.removed = 1;
        }
        g_pgsiz.changed = true;
        return 0;
    }
    return -1;
}

VXSTATUS CFG_RestoreDefaultPageSizes(CFG_PageSizeEntry** list, int32_t removeCustom) {
    if (!list || !*list) return -1;
    bool live = *list == g_pgsiz.holder.list;
    // Going backwards keeps unvisited indexes valid: deleting index 43 leaves index 42 where it
    // was.
    for (int32_t i = LST_Count(*list) - 1; i >= 0; --i) {
        (*list)[i].removed = 0;
        if (removeCustom && ((*list)[i].flags & CFG_PAGE_CUSTOM)) {
            void* block = *list;
            LST_DeleteItems(&block, kEntrySize, i, 1);
            *list = static_cast<CFG_PageSizeEntry*>(block);
        }
    }
    if (live) g_pgsiz.holder.list = *list;
    g_pgsiz.changed = true;
    return 0;
}

// Returns the list to use from now on, as the append may move it; on nullptr the caller keeps
// using the old one.
CFG_PageSizeEntry* CFG_AddCustomPageSize(CFG_PageSizeEntry* list, int32_t* id, const CFG_PageSizeEntry* templ,
                                         int32_t suffix) try {
    // Without a template the new size starts from entry 14 (29.7 by 21.0 cm) for metric users or
    // entry 3 (11 by 8.5 inch) for others.
    CFG_PageSizeEntry base = templ ? *templ : BuiltInEntry(Metric() ? 14 : 3);
    // The negated comparison also refuses NaN.
    if (!(base.width > 0.0) || !(base.height > 0.0) || !base.name[0]) return nullptr;
    int32_t n = LST_Count(list);
    // New entries go at the end, so the last id is the highest and one more is unused.
    int32_t newId = n ? list[n - 1].id + 1 : CFG_PAGE_FIRST_CUSTOM;
    if (newId < CFG_PAGE_FIRST_CUSTOM) newId = CFG_PAGE_FIRST_CUSTOM;
    CFG_PageSizeEntry e{};
    e.id = newId;
    e.flags = CFG_PAGE_CUSTOM;
    e.unit = base.unit;
    e.width = base.width;
    e.height = base.height;
    std::string name(base.name, strnlen(base.name, sizeof base.name));
    if (suffix) {
        std::string text = MsgText(kSuffixMsg);
        name += " " + (text.empty() ? std::string("(Custom)") : text);
    }
    CopyText(e.name, sizeof e.name, name);
    // A null list is never live, even while the live list is null too, so a caller's new list is
    // not stored over it.
    bool live = list && list == g_pgsiz.holder.list;
    // A failed append leaves the list as it was.
    if (!Append(list, e)) return nullptr;
    if (live) g_pgsiz.holder.list = list;
    if (id) *id = newId;
    g_pgsiz.changed = true;
    return list;
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t CFG_EnumeratePageSizes(CFG_PageSizeEntry* list, CFG_PageSizeCallback callback, VXLPARAM user) {
    if (!list || !callback) return -1;
    // The callback gets a running number that skips removed entries, and a non-zero result stops
    // the walk and is returned; with nothing visited the result stays -1.
    int32_t result = -1, visited = 0;
    for (int32_t i = 0; i < LST_Count(list); ++i) {
        if (list[i].removed) continue;
        result = callback(visited++, &list[i], user);
        if (result) break;
    }
    return result;
}
