// Font remap tables: which face stood in for which, shared by reference count, and the
// built-in knowledge of the faces that can stand in for foreign font names.
#include "fnt_internal.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vx/later.h"
#include "vx/rmm.h"

namespace vx::fnt {

namespace {

// Both the first capacity of a table and the step by which it grows.
enum { kGrowBy = 50 };

// A slot with used at 0 is free, though it may still hold the record and hash of a deleted remap.
// While it is in use, hash must be the FontNameHash of record.source, or FindSlot passes it by.
struct RemapSlot {
    uint32_t used;
    RemapRecord record;
    uint32_t hash;
};

// The rows hold their names, not pointers to them: a table of pointers is written by the
// loader at every start of every program, and these are read only when a name is remapped.
// A longer name fails to compile.
struct KeyRow {
    // Looked for anywhere in a name, with case respected.
    char key[32];
    char target[32];
    // The width factor is x / y and the height factor is y / 1000, so x = 900 and y = 1000 give
    // 0.9 and 1.0. A y of 0 must not occur.
    int32_t x, y;
};

// Matched against the whole name without regard to case. The factors come from x and y as in
// KeyRow, any weight other than 400 means bold, and any italic other than 0 means italic.
struct ExactRow {
    char source[32];
    char target[56];
    int32_t x, y;
    int32_t italic, weight;
};

#include "fnt_remap_tables.inc"

constexpr int32_t kRowsA = int32_t(sizeof kTableA / sizeof kTableA[0]);
constexpr int32_t kRowsB = int32_t(sizeof kTableB / sizeof kTableB[0]);

// Parallel to kTableB by index, and valid only once g_hashedB is set, which HashTableB does on the
// first lookup.
uint32_t g_hashesB[kRowsB];
bool g_hashedB = false;

// A null source is stored as an empty string, and a long one is cut to fit with its terminator.
void Copy(char* to, size_t size, const char* from) { snprintf(to, size, "%s", from ? from : ""); }

// The zero fill matters: it is what marks every new slot as unused.
RemapSlot* NewSlots(int32_t count) {
    return static_cast<RemapSlot*>(RMM_CallocName(size_t(count), sizeof(RemapSlot), VX_HERE));
}

int32_t FindSlot(const RemapTbl* t, const char* name, bool usedOnly);

} // namespace
} // namespace vx::fnt

struct RemapTbl {
    FontPool* pool;
    // Starts at 1. Clone raises it and Destroy lowers it, and the destroy that finds it at 1 frees
    // the table.
    int32_t refs;
    // Set by a copy, to one more than the source's value. Defining, updating or deleting a remap
    // leaves it alone.
    int32_t revision;
    int32_t capacity;
    // One past the highest slot filled since the table was last empty, so it never exceeds
    // capacity. Slots below it may be unused, because deletion leaves gaps.
    int32_t mark;
    vx::fnt::RemapSlot* slots;
    CFG_FontRemap view;   // the settings' form of the last queried slot
};

namespace vx::fnt {

namespace {

// Compares the hash first and the text only when that agrees, so the match can ignore case only if
// FontNameHash does too. With usedOnly false, slots that were deleted also match.
int32_t FindSlot(const RemapTbl* t, const char* name, bool usedOnly) {
    if (!t || !name || !t->slots) return -1;
    uint32_t h = FontNameHash(name);
    for (int32_t i = 0; i < t->mark; ++i) {
        const RemapSlot& s = t->slots[i];
        if ((s.used || !usedOnly) && s.hash == h && strcasecmp(s.record.source, name) == 0) return i;
    }
    return -1;
}

bool Contains(const char* text, const char* part) { return strstr(text, part) != nullptr; }

// Factors of 1 mean an unchanged size, whereas the zeros left by memset would shrink the text to
// nothing.
void ClearRecord(RemapRecord* r, const char* source) {
    memset(r, 0, sizeof *r);
    Copy(r->source, sizeof r->source, source);
    r->widthFactor = 1.0f;
    r->heightFactor = 1.0f;
}

void HashTableB() {
    if (g_hashedB) return;
    for (int32_t i = 0; i < kRowsB; ++i) g_hashesB[i] = FontNameHash(kTableB[i].source);
    g_hashedB = true;
}

int32_t ExactRowOf(const char* name) {
    HashTableB();
    uint32_t h = FontNameHash(name);
    for (int32_t i = 0; i < kRowsB; ++i)
        if (g_hashesB[i] == h && strcasecmp(kTableB[i].source, name) == 0) return i;
    return -1;
}

// Writes the target back into name, so the next proposal starts from this face and not from the
// original one. Bold and italic are also kept in the state: the new name may no longer show them,
// yet later proposals must still carry them.
void ProposeExact(int32_t row, char* name, RemapRecord* out, AutoRemapState* st) {
    const ExactRow& r = kTableB[row];
    Copy(name, kRemapName, r.target);
    Copy(out->target, sizeof out->target, r.target);
    if (r.weight != 400 || st->bold) {
        out->styleFlags |= FNT_REMAP_BOLD;
        st->bold = 1;
    }
    if (r.italic || st->italic) {
        out->styleFlags |= FNT_REMAP_ITALIC;
        st->italic = 1;
    }
    // The division is done in double because x / y on the integers would drop the fraction: 900 /
    // 1000 would be 0.
    out->widthFactor = float(double(r.x) / double(r.y));
    out->heightFactor = float(r.y) * 0.001f;
}

// The style words have to be read before name is overwritten with the row's target further down.
// Styles seen in an earlier step come in through the state, which is why a plain name can still
// give a bold record.
void ProposeKey(int32_t row, char* name, RemapRecord* out, AutoRemapState* st, bool adjust) {
    const KeyRow& r = kTableA[row];
    if (Contains(name, "bold") || Contains(name, "Bold") || Contains(name, "Black") || st->bold) {
        out->styleFlags |= FNT_REMAP_BOLD;
        st->bold = 1;
    } else {
        out->styleFlags &= ~uint32_t(FNT_REMAP_BOLD);
    }
    if (Contains(name, "italic") || Contains(name, "Italic") || Contains(name, "Oblique") || st->italic) {
        out->styleFlags |= FNT_REMAP_ITALIC;
        st->italic = 1;
    } else {
        out->styleFlags &= ~uint32_t(FNT_REMAP_ITALIC);
    }
    double w = double(r.x) / double(r.y);
    if (Contains(name, "Narrow") || st->narrow) {
        // A row with x equal to y gives 0.85 for a narrow name. The state repeats this for later
        // proposals, each time on the fresh quotient of its own row, so the reduction does not
        // pile up.
        w *= 0.85;
        st->narrow = 1;
    }
    out->widthFactor = float(w);
    out->heightFactor = float(r.y) * 0.001f;
    Copy(name, kRemapName, r.target);
    // Done on name before it is copied to the target, so that both hold the same adjusted face.
    if (adjust) AdjustPsName(name, out->styleFlags & FNT_REMAP_BOLD, out->styleFlags & FNT_REMAP_ITALIC);
    Copy(out->target, sizeof out->target, name);
}

// For these character sets Propose leaves out its resumable walk through the key table. The search
// made after an extension has been cut off does not ask this.
bool SkipsKeys(uint8_t charset) {
    switch (charset) {
    case 128: case 129: case 130: case 134: case 136: case 161: case 162: case 186: case 204: case 238:
        return true;
    default:
        return false;
    }
}

// The part from the last "." on, when it is an extension of at most 4 characters.
char* ShortExtension(char* name) {
    // The first "." decides and is itself counted: ".shp" has 4 characters and passes, while
    // "a.b.ttf" is measured as ".b.ttf", which has 6, and gives null.
    char* dot = strchr(name, '.');
    return dot && strlen(dot) <= 4 ? dot : nullptr;
}

// Tries a style in parentheses, then the exact table, then the key table from where the last call
// stopped, then the name without its extension. On success name holds the proposal. On failure
// name may still have lost its extension.
int32_t Propose(char* name, uint8_t charset, RemapRecord* out, AutoRemapState* st) {
    // "Arial (Bd)" becomes "Arial" with the bold flag: the blanks before the parenthesis go too.
    // The flags are read first because the cut can fall on the parenthesis itself.
    if (char* paren = strchr(name, '(')) {
        const bool bold = Contains(paren, "Bd"), italic = Contains(paren, "Italic");
        char* end = paren;
        while (end > name && end[-1] == ' ') --end;
        *end = 0;
        Copy(out->target, sizeof out->target, name);
        if (bold) {
            out->styleFlags |= FNT_REMAP_BOLD;
            st->bold = 1;
        }
        if (italic) {
            out->styleFlags |= FNT_REMAP_ITALIC;
            st->italic = 1;
        }
        return 0;
    }
    int32_t row = ExactRowOf(name);
    if (row >= 0) {
        ProposeExact(row, name, out, st);
        return 0;
    }
    if (!SkipsKeys(charset) && !strchr(name, '<')) {
        // Starting at the stored position lets one name yield the targets of several matching rows
        // in turn, each row at most once.
        for (int32_t i = st->position < 0 ? 0 : st->position; i < kRowsA; ++i) {
            if (!Contains(name, kTableA[i].key)) continue;
            ProposeKey(i, name, out, st, true);
            st->position = i + 1;
            return 0;
        }
        // With the table used up, later calls go straight on to the extension step.
        st->position = kRowsA;
    }
    if (char* dot = ShortExtension(name)) {
        *dot = 0;
        row = ExactRowOf(name);
        if (row >= 0) {
            ProposeExact(row, name, out, st);
            return 0;
        }
        // This search starts at row 0 and leaves the position alone, so a repeated target from
        // here is caught by the check in AutoRemapNext.
        for (int32_t i = 0; i < kRowsA; ++i) {
            if (!Contains(name, kTableA[i].key)) continue;
            ProposeKey(i, name, out, st, false);
            return 0;
        }
    }
    return -1;
}

} // namespace

// Works in place, so name needs room for the longest result: "TimesNewRomanPS-BoldItalicMT" takes
// 29 bytes with its terminator. Names other than the two compared here stay as they are.
void AdjustPsName(char* name, bool bold, bool italic) {
    if (!bold && !italic) return;
    if (strcmp(name, "TimesNewRomanPSMT") == 0)
        strcpy(name, bold && italic ? "TimesNewRomanPS-BoldItalicMT"
                     : italic       ? "TimesNewRomanPS-ItalicMT"
                                    : "TimesNewRomanPS-BoldMT");
    else if (strcmp(name, "ArialMT") == 0)
        strcpy(name, bold && italic ? "Arial-BoldItalicMT" : italic ? "Arial-ItalicMT" : "Arial-BoldMT");
}

int32_t AutoRemapNext(char* name, uint8_t charset, RemapRecord* out, AutoRemapState* state) {
    ClearRecord(out, name);
    const int32_t position = state->position;
    int32_t rc = Propose(name, charset, out, state);
    if (rc != 0) return -1;
    // A proposal equal to the one before, made without moving on in the key table, cannot
    // lead anywhere new: the search ends there. One the key table made again from a later
    // row goes on: "Helvetica" gives "ArialMT" twice before the row that gives "Arial".
    if (state->proposals > 0 && state->position == position && strcmp(state->last, out->target) == 0) return -1;
    Copy(state->last, sizeof state->last, out->target);
    ++state->proposals;
    return 0;
}

int32_t RemapTblMark(const RemapTbl* table) { return table ? table->mark : 0; }
int32_t RemapTblCapacity(const RemapTbl* table) { return table ? table->capacity : 0; }

// The caller receives the one reference. The pool is only pointed to: destroying the table does
// not free it.
RemapTbl* RemapTblMake(FontPool* pool) {
    auto* t = static_cast<RemapTbl*>(RMM_CallocName(1, sizeof(RemapTbl), VX_HERE));
    if (!t) return nullptr;
    t->slots = NewSlots(kGrowBy);
    if (!t->slots) {
        RMM_Free(t);
        return nullptr;
    }
    t->pool = pool;
    t->refs = 1;
    t->capacity = kGrowBy;
    return t;
}

} // namespace vx::fnt

using namespace vx::fnt;

RemapTbl* FNT_RemapTblCreate(void) { return RemapTblMake(EnsurePool()); }

// Gives a table with its own slots, so later changes to one do not show in the other. Clone, by
// contrast, hands out the same table.
RemapTbl* FNT_RemapTblDuplicate(RemapTbl* table) {
    if (!table) return nullptr;
    RemapTbl* t = RemapTblMake(table->pool);
    if (t && FNT_RemapTblCopy(t, table) != 0) {
        FNT_RemapTblDestroy(t);
        return nullptr;
    }
    return t;
}

// Each clone must be matched by a call of FNT_RemapTblDestroy, or the table stays allocated.
RemapTbl* FNT_RemapTblClone(RemapTbl* table) {
    if (table) ++table->refs;
    return table;
}

// Returns the references that remain: a count of 3 gives 2, then 1, and the last call frees the
// table and gives 0.
int32_t FNT_RemapTblDestroy(RemapTbl* table) {
    if (!table) return 0;
    if (table->refs >= 2) return --table->refs;
    NoteFontChange();
    if (table->slots) RMM_Free(table->slots);
    RMM_Free(table);
    return 0;
}

VXSTATUS FNT_RemapTblCopy(RemapTbl* to, const RemapTbl* from) {
    if (!to || !from) return -1;
    if (to == from) return 0;
    FontChangeScope changing;
    // Only slots below the source's mark are copied later, so the rest must be cleared here or old
    // remaps would stay marked as used.
    if (to->slots) memset(to->slots, 0, sizeof(RemapSlot) * size_t(to->capacity));
    to->mark = 0;
    if (to->capacity != from->capacity || !to->slots) {
        if (to->slots) RMM_Free(to->slots);
        to->slots = from->capacity > 0 ? NewSlots(from->capacity) : nullptr;
        // If the allocation fails the table is left empty, with no slots and capacity 0.
        // FNT_RemapTblDefineRemap can start it again from there.
        to->capacity = to->slots ? from->capacity : 0;
        if (!to->slots) return -1;
    }
    if (from->mark > 0) memcpy(to->slots, from->slots, sizeof(RemapSlot) * size_t(from->mark));
    to->mark = from->mark;
    to->revision = from->revision + 1;
    to->pool = from->pool;
    if (to->pool) MatchTblForget(to->pool->match);
    return 0;
}

int32_t FNT_RemapTblQueryRev(const RemapTbl* table) { return table ? table->revision : 0; }

// The pointer leads into the table's own slots. It ends with the table, with a copy into it that
// changes the capacity, or with a define that makes it grow. Changing source through it would
// leave the stored hash behind.
RemapRecord* FNT_RemapTblRemap(RemapTbl* table, const char* faceName) {
    int32_t i = FindSlot(table, faceName, true);
    return i < 0 ? nullptr : &table->slots[i].record;
}

// The index counts slots, deleted ones included, so a null in the middle does not mean the end.
// Walk up to RemapTblMark instead.
RemapRecord* FNT_RemapTblQueryRemap(RemapTbl* table, int16_t index) {
    if (!table || index < 0 || index >= table->mark || !table->slots[index].used) return nullptr;
    return &table->slots[index].record;
}

VXSTATUS FNT_RemapTblDeleteRemap(RemapTbl* table, const char* faceName) {
    int32_t i = FindSlot(table, faceName, false);
    if (i < 0 || !table->slots[i].used) return -1;
    NoteFontChange();
    // The record and the mark stay, so the other slots keep their indexes, and a later define can
    // take this one.
    table->slots[i].used = 0;
    return 0;
}

VXSTATUS FNT_RemapTblClearAll(RemapTbl* table) {
    if (!table) return -1;
    NoteFontChange();
    for (int32_t i = 0; i < table->mark; ++i) table->slots[i].used = 0;
    return 0;
}

// Replaces the remap of the same source name, or else takes the first free slot, or else grows the
// table.
VXSTATUS FNT_RemapTblDefineRemap(RemapTbl* table, const RemapRecord* record) {
    if (!table || !record) return -1;
    if (!table->slots) {
        table->slots = NewSlots(kGrowBy);
        if (!table->slots) return -1;
        table->capacity = kGrowBy;
        table->mark = 0;
    }
    // Taken as a copy first: the terminators can then be forced without touching the caller's
    // record, and the growth below may free slots that record points into.
    RemapRecord r = *record;
    r.source[kRemapName - 1] = 0;
    r.target[kRemapName - 1] = 0;
    int32_t i = FindSlot(table, r.source, true);
    if (i < 0) {
        for (int32_t k = 0; k < table->capacity; ++k)
            if (!table->slots[k].used) {
                i = k;
                break;
            }
    }
    if (i < 0) {
        RemapSlot* grown = NewSlots(table->capacity + kGrowBy);
        if (!grown) return -1;
        memcpy(grown, table->slots, sizeof(RemapSlot) * size_t(table->capacity));
        RMM_Free(table->slots);
        table->slots = grown;
        // A full table of 50 grows to 100, and the new remap goes to index 50, the first of the
        // added slots.
        i = table->capacity;
        table->capacity += kGrowBy;
    }
    if (i + 1 > table->mark) table->mark = i + 1;
    RemapSlot& s = table->slots[i];
    // A document told again of a remap it holds (each font made with its table) changes nothing.
    if (!(s.used && memcmp(&s.record, &r, sizeof r) == 0)) NoteFontChange();
    s.used = 1;
    s.record = r;
    // Must follow source, since FindSlot rejects a slot by its hash before it looks at the text.
    s.hash = FontNameHash(r.source);
    return 0;
}

// Changes a remap that exists and fails for an unknown source name, where a define would add it.
VXSTATUS FNT_RemapTblUpdateRemap(RemapTbl* table, const RemapRecord* record) {
    if (!record) return -1;
    int32_t i = FindSlot(table, record->source, true);
    if (i < 0) return -1;
    NoteFontChange();
    table->slots[i].record = *record;
    table->slots[i].hash = FontNameHash(record->source);
    return 0;
}

// ---- the settings' view of a table ---------------------------------------------------------

namespace vx::fnt {

namespace {

void* SettingsCreate() { return RemapTblMake(CurrentPool()); }

void SettingsCopy(void* to, const void* from) {
    FNT_RemapTblCopy(static_cast<RemapTbl*>(to), static_cast<const RemapTbl*>(from));
}

void SettingsClear(void* table) { FNT_RemapTblClearAll(static_cast<RemapTbl*>(table)); }

// The settings keep height before width; the table keeps width before height.
void SettingsDefine(void* table, const CFG_FontRemap* e) {
    if (!e) return;
    RemapRecord r{};
    Copy(r.source, sizeof r.source, e->foreign);
    Copy(r.target, sizeof r.target, e->system);
    r.widthFactor = e->widthFactor;
    r.heightFactor = e->heightFactor;
    r.styleFlags = e->style;
    FNT_RemapTblDefineRemap(static_cast<RemapTbl*>(table), &r);
}

// The index counts used entries, so a reader of the settings walks 0, 1, ... until NULL.
const CFG_FontRemap* SettingsQuery(const void* table, int32_t index) {
    auto* t = const_cast<RemapTbl*>(static_cast<const RemapTbl*>(table));
    if (!t || index < 0) return nullptr;
    for (int32_t i = 0, n = 0; i < t->mark; ++i) {
        if (!t->slots[i].used) continue;
        // With slots 0 and 2 used and slot 1 deleted, index 1 gives slot 2.
        if (n++ != index) continue;
        const RemapRecord& r = t->slots[i].record;
        // Each table has one view, so the result of a query is overwritten by the next query on
        // the same table.
        CFG_FontRemap& v = t->view;
        memset(&v, 0, sizeof v);
        Copy(v.foreign, sizeof v.foreign, r.source);
        Copy(v.system, sizeof v.system, r.target);
        v.heightFactor = r.heightFactor;
        v.widthFactor = r.widthFactor;
        v.style = r.styleFlags;
        return &v;
    }
    return nullptr;
}

void SettingsDestroy(void* table) { FNT_RemapTblDestroy(static_cast<RemapTbl*>(table)); }

} // namespace

// One hook stands for all six, since BindRemapHooks sets them together. The default settings'
// table may be treated as a RemapTbl only if these hooks made it.
bool RemapHooksBound() { return vx::later::Get().fonts.remapCreate == SettingsCreate; }

void BindRemapHooks(vx::later::Fonts* record) {
    record->remapCreate = SettingsCreate;
    record->remapCopy = SettingsCopy;
    record->remapClear = SettingsClear;
    record->remapDefine = SettingsDefine;
    record->remapQuery = SettingsQuery;
    record->remapDestroy = SettingsDestroy;
}

} // namespace vx::fnt
