// The match table: per font row, the reader font that serves it, the substitution that
// produced it, and the nine match bytes the font database keeps.
#include "fonts/fnt_internal.h"

#include <cstdio>
#include <cstring>

#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/tfl.h"

namespace vx::fnt {

namespace {

// In the stream an info tag holds the match bytes for all row tags after it, until the next info
// tag; the end tag closes the table.
constexpr int32_t kTagRow = 51, kTagInfo = 52, kTagEnd = 15;
constexpr MSGID kReportLine = 34051;

// Makes room for row and 32 entries from there: row 40 gives a capacity of 72. The entries may
// move, so pointers into them must not be held across a call.
bool Grow(FontMatchTable* t, int32_t row) {
    if (row < t->capacity) return true;
    int32_t cap = row + 32;
    // Capacity and count are int16_t, so 32766 is the last usable row and 32767 is refused below.
    if (cap > 32767) cap = 32767;
    if (row >= cap) return false;
    // New entries start zeroed: no record, no flags and an empty remap.
    auto* e = static_cast<MatchEntry*>(RMM_CallocName(size_t(cap), sizeof(MatchEntry), VX_HERE));
    if (!e) return false;
    if (t->entries) {
        memcpy(e, t->entries, sizeof(MatchEntry) * size_t(t->capacity));
        RMM_Free(t->entries);
    }
    t->entries = e;
    t->capacity = int16_t(cap);
    return true;
}

void LogLine(const char* text) { MSG_LogMsgLine(kReportLine, VXLPARAM(text), 0); }

void LogName(const char* name) {
    char line[128];
    snprintf(line, sizeof line, "    %s\n", name);
    LogLine(line);
}

// Always leaves a name in out, which must hold at least the 13 bytes of the fallback.
void RowName(const FontNameTable* names, int32_t row, char* out) {
    if (!names || NameOfRow(names, row, out) != 0) strcpy(out, "Unknown font");
}

} // namespace

// Any failure destroys the half-built table and returns null. Size only makes rows exist; until
// MatchTblDefine marks them, MatchTblSave skips them.
FontMatchTable* MatchTblCreate(OBJ_Object* reader, int32_t size, FontPool* pool) {
    auto* t = static_cast<FontMatchTable*>(RMM_CallocName(1, sizeof(FontMatchTable), VX_HERE));
    if (!t) return nullptr;
    t->pool = pool;
    if (size > 0) {
        if (!Grow(t, size - 1)) {
            MatchTblDestroy(t);
            return nullptr;
        }
        t->count = int16_t(size);
    }
    if (reader && MatchTblLoad(t, reader) != 0) {
        MatchTblDestroy(t);
        return nullptr;
    }
    return t;
}

// Frees the entries but not the font records they point to.
void MatchTblDestroy(FontMatchTable* t) {
    if (!t) return;
    NoteFontChange();
    if (t->entries) RMM_Free(t->entries);
    RMM_Free(t);
}

// Sets a row's match bytes, zeros for a null info, growing the table as needed. A negative row or
// failed growth gives -1.
int32_t MatchTblDefine(FontMatchTable* t, int32_t row, const uint8_t* info) {
    if (!t || row < 0 || !Grow(t, row)) return -1;
    NoteFontChange();
    if (row >= t->count) t->count = int16_t(row + 1);
    // Taken only after Grow, which may have replaced the array.
    MatchEntry& e = t->entries[row];
    if (info) memcpy(e.info, info, kMatchInfo);
    else memset(e.info, 0, kMatchInfo);
    // Forces MatchTblResolve to search again, since the old record was chosen under the previous
    // definition.
    e.record = nullptr;
    e.flags = (e.flags | kMatchDefined) & ~kMatchUsed;
    return 0;
}

// With a null out it only tells whether the row exists.
int32_t MatchTblQueryInfo(const FontMatchTable* t, int32_t row, uint8_t* out) {
    if (!t || row < 0 || row >= t->count) return -1;
    if (out) memcpy(out, t->entries[row].info, kMatchInfo);
    return 0;
}

// Finds the font serving a row, searching only while no record is kept. After that the kept record
// is returned whatever name and charset are passed, until the row is redefined or MatchTblForget
// runs.
void* MatchTblResolve(FontMatchTable* t, void* remapTable, const char* name, uint8_t charset,
                      int32_t row, RemapRecord* out) {
    if (!t || row < 0 || row >= t->count) return nullptr;
    MatchEntry& e = t->entries[row];
    if (e.record) {
        FontInfoTable* info = t->pool ? PoolInfo(t->pool) : nullptr;
        // Embedded data of such a row is released when its font came from elsewhere; a target of
        // "EmbeddedFont" means the data is still in use.
        if (row > 0 && info && row < info->count && info->rows[row].data.kind == 9 &&
            strcmp(e.remap.target, "EmbeddedFont") != 0) {
            FontInfoRow& r = info->rows[row];
            if (r.embedded) NoteFontChange();
            if (r.embedded) RMM_Free(r.embedded);
            // Cleared after the free, so that a later call for this row does not free it again.
            r.embedded = nullptr;
            r.embeddedLength = 0;
        }
        // The caller's document learns the substitution made for another caller.
        if (remapTable && e.remap.source[0])
            FNT_RemapTblDefineRemap(static_cast<RemapTbl*>(remapTable), &e.remap);
    } else {
        FontChangeScope changing;
        FontResourceSet* set = t->pool ? t->pool->resources : nullptr;
        void* found = FindFont(set, name, charset);
        if (!found) {
            char buffer[FNT_NAME_SIZE] = {};
            if (name) snprintf(buffer, sizeof buffer, "%s", name);
            // A substitution is tried only when the direct search fails. It gets e.remap to fill
            // in, which later calls copy to their own remap table.
            found = SubstituteFont(set, buffer, charset, remapTable, &e.remap, row);
        }
        // If this too is null, nothing is remembered and the next call searches again.
        e.record = found;
    }
    if (out) *out = e.remap;
    return e.record;
}

// Drops the records alone; match bytes, flags and remaps stay, so each row is resolved afresh on
// its next use.
void MatchTblForget(FontMatchTable* t) {
    if (!t) return;
    NoteFontChange();
    for (int32_t i = 0; i < t->count; ++i) t->entries[i].record = nullptr;
}

void MatchTblMarkUsed(FontMatchTable* t, int32_t row) {
    if (t && row >= 0 && row < t->count) t->entries[row].flags |= kMatchUsed;
}

int32_t MatchTblSave(const FontMatchTable* t, OBJ_Object* file) {
    if (!t || !file) return -1;
    const uint8_t* last = nullptr;
    for (int32_t i = 0; i < t->count; ++i) {
        const MatchEntry& e = t->entries[i];
        if (!(e.flags & kMatchDefined)) continue;
        // Equal neighbours share one info tag: rows 0 and 1 with bytes A and row 2 with B are
        // written as A, 0, 1, B, 2, end.
        if (!last || memcmp(last, e.info, kMatchInfo) != 0) {
            if (TFL_WriteTag(file, kTagInfo, TFL_DATA, kMatchInfo, e.info) != 0) return -1;
            last = e.info;
        }
        int16_t row = int16_t(i);
        if (TFL_WriteTag(file, kTagRow, TFL_SHORT, 2, &row) != 0) return -1;
    }
    return TFL_WriteTag(file, kTagEnd, TFL_NONE, 0, nullptr) == 0 ? 0 : -1;
}

int32_t MatchTblLoad(FontMatchTable* t, OBJ_Object* file) {
    if (!t || !file) return -1;
    uint8_t buffer[256];
    uint8_t current[kMatchInfo] = {};
    for (;;) {
        int32_t tag = 0, type = 0, length = 0;
        int32_t rc = TFL_ReadTag(file, &tag, &type, &length, buffer, sizeof buffer);
        // A tag too long for the buffer does not stop the load; other errors end it, keeping the
        // rows read so far.
        if (rc != 0 && rc != TFL_ERR_BUFFER) break;
        if (tag == kTagEnd) break;
        if (tag == kTagInfo) {
            int32_t n = length < kMatchInfo ? length : kMatchInfo;
            // Cleared first, so a short info tag leaves zeros and not remains of the one before.
            memset(current, 0, kMatchInfo);
            if (n > 0) memcpy(current, buffer, size_t(n));
        } else if (tag == kTagRow && type == TFL_SHORT) {
            int16_t row;
            memcpy(&row, buffer, 2);
            // Uses the latest info, or zeros if none has come. A row that cannot be defined is
            // passed over.
            MatchTblDefine(t, row, current);
        }
    }
    return 0;
}

namespace {

// A source the name table holds was listed with its row already.
bool KnownName(const FontNameTable* names, const char* name) {
    return names && FindName(const_cast<FontNameTable*>(names), name) >= 0;
}

} // namespace

// Logs the fonts marked as used, first those found directly, then the substituted ones. The
// message mode is changed for the duration and restored at the end.
void MatchTblReport(const FontMatchTable* t, const FontNameTable* names) {
    if (!t) return;
    int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(mode | 4);
    char name[128];
    LogLine("\n\nThe fonts that have been used are as following:\n");
    LogLine("  Unremapped fonts:\n");
    for (int32_t i = 0; i < t->count; ++i) {
        const MatchEntry& e = t->entries[i];
        // An empty remap source means that no substitution was recorded.
        if (!e.record || !(e.flags & kMatchUsed) || e.remap.source[0]) continue;
        RowName(names, i, name);
        // Compares 16 characters, the whole literal, so longer names that begin with it are left
        // out as well.
        if (strncmp(name, "Times-Roman - PS", 16) == 0) continue;
        LogName(name);
    }
    LogLine("  Remapped fonts:\n");
    for (int32_t i = 0; i < t->count; ++i) {
        const MatchEntry& e = t->entries[i];
        if (!e.record || !(e.flags & kMatchUsed) || !e.remap.source[0]) continue;
        if (strcmp(e.remap.target, "EmbeddedFont") == 0) continue;
        RowName(names, i, name);
        LogName(name);
    }
    // The pool's own remaps add sources that have no row in the name table; known ones are skipped
    // to avoid listing them twice.
    if (auto* usage = t->pool ? static_cast<RemapTbl*>(t->pool->usageRemap) : nullptr) {
        for (int16_t i = 0; i < RemapTblMark(usage); ++i)
            if (const RemapRecord* r = FNT_RemapTblQueryRemap(usage, i))
                if (strcmp(r->target, "EmbeddedFont") != 0 && !KnownName(names, r->source)) LogName(r->source);
    }
    MSG_ChangeMode(mode);
}

} // namespace vx::fnt
