// Queries of the library by face name, and the families and scripts of its readers.
#include "fnt_internal.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fonts/readers/fnt_reader.h"

using namespace vx::fnt;

namespace {

// PoolLoad runs before the set is read, so resources is taken only from a pool that has been
// through loading. A null pool gives a null set, which FindFont, SubstituteFont and SetReader
// accept.
FontResourceSet* Resources(FontPool* pool) {
    if (!pool) return nullptr;
    PoolLoad(pool);
    return pool->resources;
}

} // namespace

// Charset 40 is answered as kType1 before the pool or the name is looked at, so even a null name
// succeeds. A failed query leaves type untouched.
VXSTATUS FNT_GetFontType(const char* faceName, uint8_t charset, int32_t* type) {
    if (charset == 40) {
        if (type) *type = kType1;
        return 0;
    }
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    void* record = FindFont(Resources(pool), faceName, charset);
    if (!record) return -1;
    if (type) *type = RecordKind(record);
    return 0;
}

// The caller's buffer needs FNT_MAX_NAME + 1 bytes, since the resolved face is written back into
// it. The face and the substituted flag are stored before the size record is asked for, so they
// may have changed even when the result is -1.
VXSTATUS FNT_GetFontSize(char* faceName, FNT_FontSize* out, int32_t* substituted) {
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    if (strnlen(faceName, FNT_MAX_NAME + 1) > size_t(FNT_MAX_NAME)) faceName[FNT_MAX_NAME] = 0;
    // The caller's buffer receives the resolved face, which may be longer than its name.
    char name[FNT_NAME_SIZE] = {};
    snprintf(name, sizeof name, "%s", faceName);
    int32_t row = -1;
    RemapRecord r{};
    const int32_t noted = ResolveFont(pool, nullptr, name, 1, &row, &r);
    // Cuts a longer resolved face to what the caller's buffer must be able to hold.
    name[FNT_MAX_NAME] = 0;
    memcpy(faceName, name, strlen(name) + 1);
    if (substituted) *substituted = noted ? 1 : 0;
    int16_t v[7] = {};
    if (ScaledSizeRecord(PoolInfo(pool), row, 0.0, v) != 0) return -1;
    if (out) memcpy(out->v, v, sizeof v);
    return 0;
}

// Gives 0 for a face found under its own name, with out left as it was, and 1 for one that is not,
// even when no substitute turns up. The search for a substitute, and so any entry it adds to a
// table, happens only when out is given.
int32_t FNT_QueryRemap(const char* faceName, uint8_t charset, RemapTbl* table, RemapRecord* out) {
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    char name[FNT_NAME_SIZE] = {};
    snprintf(name, FNT_MAX_NAME + 1, "%s", faceName);
    FontResourceSet* set = Resources(pool);
    if (FindFont(set, name, charset)) return 0;
    if (out) SubstituteFont(set, name, charset, table, out, -1);
    return 1;
}

// The result is 601 when the outline comes from a substitute face and 0 when it comes from the
// face asked for.
int32_t FNT_GetGlyphOutline(const char* faceName, uint16_t code, uint8_t charset, int32_t* points,
                            int32_t* pointCount, int32_t* counts, int32_t* countCount, int32_t row) {
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    FontResourceSet* set = Resources(pool);
    char name[FNT_NAME_SIZE] = {};
    snprintf(name, FNT_MAX_NAME + 1, "%s", faceName);
    int32_t result = 0;
    void* record = FindFont(set, name, charset);
    if (!record) {
        RemapRecord r{};
        record = SubstituteFont(set, name, charset, nullptr, &r, -1);
        if (!record) return -1;
        result = 601;
    }
    const uint8_t kind = RecordKind(record);
    int32_t missing = 0;
    if (ReaderOps(kind).glyphOutline(SetReader(set, kind), record, nullptr, 0, 0, 0.0, code, charset, points,
                                     pointCount, counts, countCount, &missing, row) != 0)
        return -1;
    return result;
}

int32_t FNT_FindGlyph(const char* faceName, const uint8_t* bytes, int32_t* glyph) {
    FontPool* pool = EnsurePool();
    if (!pool || !faceName) return -1;
    FontResourceSet* set = Resources(pool);
    // Unlike the outline query, an unknown face fails here instead of falling back to a
    // substitute.
    void* record = FindFont(set, faceName, 1);
    if (!record) return -1;
    const uint8_t kind = RecordKind(record);
    return ReaderOps(kind).findGlyph(SetReader(set, kind), record, bytes, glyph);
}

int32_t FNT_FontIsResourceEmpty(int32_t type) {
    FontPool* pool = EnsurePool();
    FontResourceSet* set = Resources(pool);
    if (!set || type < 1 || type > 11) return 1;
    // Only the kinds the folders fill make the question pay for the scan.
    if (type >= kHershey && type <= kCadra) EnsureScanned(set);
    return ReaderOps(type).isEmpty(SetReader(set, type));
}

int32_t FNT_FontEnumFontFamilies(FNT_FamilyCallback proc, void* context) {
    FontResourceSet* set = Resources(EnsurePool());
    if (!set || !proc) return 0;
    EnsureScanned(set);
    // kTruetype is not among the kinds walked. The scan above comes first because it is what hands
    // the folder files to their readers.
    for (int32_t kind : {kSystem, kHershey, kAutoCad, kMe10, kDgn, kCadra, kType1})
        ReaderOps(kind).enumFamilies(SetReader(set, kind), proc, context);
    return 0;
}

// Both accepted values of kind give the same enumeration. It comes from the system reader alone,
// so the folders are not scanned for it.
int32_t FNT_FontEnumFontLanguageGroups(int32_t kind, FNT_ScriptCallback proc, void* context) {
    if (kind != 0 && kind != 1) return -1;
    FontResourceSet* set = Resources(EnsurePool());
    if (!set || !proc) return -1;
    return ReaderOps(kSystem).enumLanguageGroups(SetReader(set, kSystem), proc, context);
}
