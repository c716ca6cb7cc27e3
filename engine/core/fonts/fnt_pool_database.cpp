// Saving the font database: the old file's bytes are taken as they are, the changed rows
// and a new index, name and match section are written over the old index, and the result
// replaces the file in one step, so a save that fails leaves the old file loadable.
#include "fnt_internal.h"

#include <cstring>
#include <vector>

#include "vx/rmm.h"
#include "vx/tfl.h"
#include "vx/alloc_guard.h"

namespace vx::fnt {

namespace {

// Where the head's tags sit: fixed, so that the offsets can be rewritten in place.
constexpr int32_t kAtNameOffset = TFL_HEADER_SIZE + 4;
constexpr int32_t kAtMatchOffset = kAtNameOffset + 6;
constexpr int32_t kAtIndexOffset = kAtMatchOffset + 6 + 2;

int32_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    return FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
}

bool SeekTo(OBJ_Object* f, int32_t at) {
    int32_t high = 0;
    return !(FLR_Seek(f, at, &high, FLR_SEEK_SET) == -1 && high == -1);
}

int32_t Long(OBJ_Object* f, int32_t tag, int32_t v) { return TFL_WriteTag(f, tag, TFL_LONG, 4, &v); }

int32_t Rewrite(OBJ_Object* f, int32_t at, int32_t tag, int32_t v) {
    int32_t back = Tell(f);
    if (!SeekTo(f, at) || Long(f, tag, v) != 0 || !SeekTo(f, back)) return -1;
    return 0;
}

int32_t WriteDatabase(FontPool* p, OBJ_Object* f, int32_t oldLength) {
    FontInfoTable* info = p->info;
    // An index said to lie past the old file's end is damage: new records go at the end.
    if (info->indexOffset > oldLength) info->indexOffset = oldLength;
    int16_t rows = p->names->count;
    // The database's own type character, which the tagged-file table has retired.
    static const uint8_t kHeader[TFL_HEADER_SIZE] = {0x7C, 0x3E, 0x24, 0x24, 0x27, '!', 1};
    if (!SeekTo(f, 0) || FLR_Write(f, kHeader, TFL_HEADER_SIZE) != TFL_HEADER_SIZE ||
        TFL_WriteTag(f, 50, TFL_SHORT, 2, &rows) != 0 || Long(f, 1, p->nameOffset) != 0 ||
        Long(f, 3, p->matchOffset) != 0 || TFL_WriteTag(f, 2, TFL_NONE, 0, nullptr) != 0)
        return -1;
    info->infoOffset = p->infoOffset = Tell(f);
    if (Long(f, 54, info->indexOffset) != 0) return -1;
    // New row records take the old index's place.
    if (info->indexOffset > Tell(f) && !SeekTo(f, info->indexOffset)) return -1;
    for (int32_t i = 0; i < info->count; ++i) {
        FontInfoRow& r = info->rows[i];
        if ((r.flags & kRowDefined) && (r.flags & kRowChanged)) {
            if (WriteRowRecord(info, i, f) != 0) return -1;
            r.flags &= ~kRowChanged;
        }
    }
    info->indexOffset = Tell(f);
    if (Rewrite(f, kAtIndexOffset, 54, info->indexOffset) != 0) return -1;
    if (TFL_WriteTag(f, 12, TFL_NONE, 0, nullptr) != 0) return -1;
    for (int32_t i = 0; i < info->count; ++i) {
        const FontInfoRow& r = info->rows[i];
        if (!(r.flags & kRowDefined) || r.offset <= 0) continue;
        int16_t row = int16_t(i);
        if (Long(f, 55, r.offset) != 0 || TFL_WriteTag(f, 51, TFL_SHORT, 2, &row) != 0) return -1;
    }
    if (TFL_WriteTag(f, 13, TFL_NONE, 0, nullptr) != 0) return -1;
    p->nameOffset = Tell(f);
    if (Rewrite(f, kAtNameOffset, 1, p->nameOffset) != 0 || NameTblSave(p->names, f) != 0) return -1;
    p->matchOffset = Tell(f);
    if (Rewrite(f, kAtMatchOffset, 3, p->matchOffset) != 0 || MatchTblSave(p->match, f) != 0) return -1;
    return Tell(f);
}

struct Saved {
    int32_t infoOffset, nameOffset, matchOffset, indexOffset;
    std::vector<std::pair<uint32_t, int32_t>> rows;
};

} // namespace

} // namespace vx::fnt

using namespace vx::fnt;

VXSTATUS FNT_PoolSave(FontPool* p) try {
    if (!p) return -1;
    if (!(p->flags & kPoolLoaded)) return 0;
    if (!p->info || !p->names || !p->match) return -1;
    void* old = nullptr;
    int32_t length = 0;
    FLR_ReadFile(&p->file, &old, &length);
    OBJ_Object* m = nullptr;
    int32_t rc = FLR_OpenMemory(old, FLR_READWRITE, length, &m);
    if (old) RMM_Free(old);
    if (rc != 0) return -1;
    // What the save changes in memory goes back when the file cannot take it.
    Saved saved{p->infoOffset, p->nameOffset, p->matchOffset, p->info->indexOffset, {}};
    for (int32_t i = 0; i < p->info->count; ++i)
        saved.rows.emplace_back(p->info->rows[i].flags, p->info->rows[i].offset);
    int32_t end = WriteDatabase(p, m, length);
    std::vector<uint8_t> bytes;
    if (end > 0) {
        bytes.resize(size_t(end));
        int32_t high = 0;
        if (FLR_Seek(m, 0, &high, FLR_SEEK_SET) == -1 || FLR_HugeRead(m, bytes.data(), end) != end)
            end = -1;
    }
    FLR_Close(m);
    if (end > 0 && FLR_WriteFile(&p->file, bytes.data(), end) == 0) return 0;
    p->infoOffset = saved.infoOffset;
    p->nameOffset = saved.nameOffset;
    p->matchOffset = saved.matchOffset;
    p->info->indexOffset = saved.indexOffset;
    for (size_t i = 0; i < saved.rows.size(); ++i) {
        p->info->rows[i].flags = saved.rows[i].first;
        p->info->rows[i].offset = saved.rows[i].second;
    }
    return -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
