// Line-style records and their tables: creation, copies with their member elements,
// numbering on append, lookups and destruction. The settings build the configured table
// through these.
#include "eelint.h"

#include "vx/later.h"
#include "vx/rmm.h"

#include <cstring>
#include <strings.h>

namespace {

// A complex style's members: one slot per entry, a block the record owns.
EEL_OBJECT** Members(const CFG_DashRecord* r) { return static_cast<EEL_OBJECT**>(r->members); }

// Frees one record with the elements it owns, but leaves its next alone, so a caller walking a
// chain must read the link first.
void FreeRecord(CFG_DashRecord* r) {
    if (EEL_OBJECT** m = Members(r)) {
        for (int i = 0; i < EGF_DASH_ENTRIES; i++)
            if (m[i]) EEL_DestroyObject(m[i]);
        RMM_Free(m);
    }
    RMM_Free(r);
}

} // namespace

namespace eel {

// Settings values come as the core's records: the validators are given in those forms.
template <uint32_t (*F)(uint32_t)> int32_t Word(int32_t v) { return int32_t(F(uint32_t(v))); }

void AddSettingsMembers(vx::later::Elements& n) {
    n.createDash = EGF_CreateDashRecord;
    n.copyDash = EGF_CopyDashRecord;
    n.appendDash = EGF_AppendDashRecord;
    n.dashByName = [](CFG_DashRecord* t, const char* name) { return EGF_GetDashRecordByName(t, name); };
    n.destroyDashTable = EGF_DestroyDashTable;
    // The measure is rebuilt as an EEL_MEAS, validated in place and turned back, as this entry
    // takes and returns a CFG_Measure.
    n.validateMeas = [](CFG_Measure m) {
        EEL_MEAS e{uint32_t(m.unit), 0, m.value};
        EGF_ValidateMEAS(&e);
        return CFG_Measure{int32_t(e.unit), e.value};
    };
    n.validateRGB = EGF_ValidateRGB;
    n.validateLStyle = Word<EGF_ValidateLSTYLE>;
    n.validateROP = Word<EGF_ValidateROP>;
    n.validateCap = Word<EGF_ValidateCAP>;
    n.validateJoin = Word<EGF_ValidateJOIN>;
    n.validateFStyle = Word<EGF_ValidateFSTYLE>;
    n.validateHatchStyle = Word<EGF_ValidateHatchStyle>;
    n.validateAreaTool = Word<EGF_ValidateAREATOOL>;
    n.validateFace = Word<EGF_ValidateFACE>;
    n.validateJust = Word<EGF_ValidateJUST>;
    n.validateOrtho = EGF_ValidateORTHO;
    n.validateDim = Word<EGF_ValidateDIM>;
}

} // namespace eel

// The record comes zeroed: id 0, empty name, no members, no successor. Null when memory runs out.
CFG_DashRecord* EGF_CreateDashRecord(void) {
    return static_cast<CFG_DashRecord*>(RMM_CallocName(1, sizeof(CFG_DashRecord), VX_HERE));
}

// The copy has its own member elements and no successor, and belongs to the caller. It keeps the
// source's id until EGF_AppendDashRecord gives it one.
CFG_DashRecord* EGF_CopyDashRecord(const CFG_DashRecord* s) {
    if (!s) return nullptr;
    CFG_DashRecord* r = EGF_CreateDashRecord();
    if (!r) return nullptr;
    memcpy(r, s, sizeof *r);
    r->name[sizeof r->name - 1] = 0;
    // Cleared at once, or both records would own one member block and freeing them would release
    // it twice.
    r->members = nullptr;
    r->next = nullptr;
    if (EEL_OBJECT** from = Members(s)) {
        auto** to = static_cast<EEL_OBJECT**>(RMM_CallocName(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*), VX_HERE));
        // Without room for the members the style still draws its dashes.
        if (to)
            for (int i = 0; i < EGF_DASH_ENTRIES; i++) to[i] = from[i] ? EEL_CopyObject(from[i]) : nullptr;
        r->members = to;
    }
    return r;
}

// The new id follows the last record's, not the count: after ids 0, 1 and 5 comes 6. A successor
// of r is dropped. Without a table nothing is linked and r stays with the caller.
void EGF_AppendDashRecord(CFG_DashRecord* table, CFG_DashRecord* r) {
    if (!table || !r) return;
    CFG_DashRecord* last = table;
    while (last->next) last = last->next;
    last->next = r;
    r->next = nullptr;
    r->id = last->id + 1;
}

void EGF_CopyNewDashRecords(CFG_DashRecord** table, const CFG_DashRecord* source) {
    if (!table) return;
    for (const CFG_DashRecord* s = source; s; s = s->next) {
        // String id 0 never matches, so source records without one are copied every time. Others
        // are added once, even if the source repeats an id.
        if (EGF_GetDashRecordByStringID(*table, s->stringId)) continue;
        CFG_DashRecord* c = EGF_CopyDashRecord(s);
        if (!c) continue;
        if (!*table) {
            // Appending needs a record to follow, so the first one is numbered here.
            c->id = 0;
            *table = c;
        } else {
            EGF_AppendDashRecord(*table, c);
        }
    }
}

CFG_DashRecord* EGF_GetDashRecordByStyle(CFG_DashRecord* t, int32_t style) {
    for (; t; t = t->next)
        if (t->id == style) return t;
    return nullptr;
}

CFG_DashRecord* EGF_GetDashRecordByName(CFG_DashRecord* t, const char* name) {
    if (!name) return nullptr;
    // Case is ignored. The length test rejects a longer name that agrees only in the characters
    // the field can hold.
    for (; t; t = t->next)
        if (strncasecmp(t->name, name, sizeof t->name) == 0 && strlen(name) < sizeof t->name) return t;
    return nullptr;
}

CFG_DashRecord* EGF_GetDashRecordByStringID(CFG_DashRecord* t, int32_t stringId) {
    if (stringId == 0) return nullptr;
    for (; t; t = t->next)
        if (t->stringId == stringId) return t;
    return nullptr;
}

void EGF_DestroyDashTable(CFG_DashRecord* t) {
    while (t) {
        CFG_DashRecord* next = t->next;
        FreeRecord(t);
        t = next;
    }
}
