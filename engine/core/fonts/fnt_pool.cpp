// The font pool: made empty, loaded from its database on the first access to a table, the
// database's head and sections read and its rows left for later.
#include "fnt_internal.h"

#include <cstdio>
#include <cstring>

#include "vx/cfg.h"
#include "vx/rmm.h"
#include "os/folders.h"
#include "vx/tfl.h"

namespace vx::fnt {

namespace {

// Sets up a pool in two stages. Creation only notes the database's file and the flags; the first
// PoolInfo, PoolNames or PoolMatch call runs PoolLoad, which has ReadHead follow the file's tags
// and then puts an empty table wherever the file gave none. Code that reads the pool's table
// pointers directly must call PoolLoad first. Destruction takes the tables as they stand and does
// not load them.
constexpr int32_t kDatabaseType = 33;

const CFG_SystemSettings* System() {
    return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
}

int32_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    return FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
}

bool SeekTo(OBJ_Object* f, int32_t at) {
    int32_t high = 0;
    // -1 can be the low half of a real position, so a seek counts as failed only when both halves
    // come back as -1.
    return !(FLR_Seek(f, at, &high, FLR_SEEK_SET) == -1 && high == -1);
}

void ReadHead(FontPool* p, OBJ_Object* f) {
    uint8_t header[TFL_HEADER_SIZE];
    if (FLR_Read(f, header, TFL_HEADER_SIZE) != TFL_HEADER_SIZE) return;
    // '!' is the database's character; the tagged-file table's one for its type reads too.
    static const uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};
    int32_t type = 0;
    bool ours = memcmp(header, kMagic, 5) == 0 && header[5] == '!';
    if (!ours && (TFL_CheckFileId(header, &type) < 0 || type != kDatabaseType)) return;
    uint8_t buffer[256];
    // Tags 1 and 3 size their tables by this, so tag 50 has to come before them; without it the
    // tables are made for 0 rows.
    int32_t rows = 0;
    for (;;) {
        int32_t tag = 0, dtype = 0, length = 0;
        int32_t rc = TFL_ReadTag(f, &tag, &dtype, &length, buffer, sizeof buffer);
        if (rc != 0 && rc != TFL_ERR_BUFFER) return;
        if (tag == 50 && dtype == TFL_SHORT) {
            int16_t n;
            memcpy(&n, buffer, 2);
            rows = n > 0 ? n : 0;
        } else if ((tag == 1 || tag == 3) && dtype == TFL_LONG) {
            int32_t at;
            memcpy(&at, buffer, 4);
            // The name and match sections lie elsewhere in the file: note where the next tag
            // starts, jump, read the table, then come back to go on with the tags.
            int32_t back = Tell(f);
            if (at <= 0 || !SeekTo(f, at)) return;
            if (tag == 1) {
                FontNameTable* t = NameTblCreate(f, rows, p);
                if (!t) return;
                // PoolLoad closes f once ReadHead returns, so the table must not hold on to it.
                t->file = nullptr;
                NameTblDestroy(p->names);
                p->names = t;
                p->nameOffset = at;
            } else {
                FontMatchTable* t = MatchTblCreate(f, rows, p);
                if (!t) return;
                MatchTblDestroy(p->match);
                p->match = t;
                p->matchOffset = at;
            }
            if (!SeekTo(f, back)) return;
        } else if (tag == 2) {
            FontInfoTable* t = InfoTblCreate(&p->file, p);
            if (!t) return;
            t->infoOffset = Tell(f);
            p->infoOffset = t->infoOffset;
            InfoTblReadIndex(t, f);
            InfoTblDestroy(p->info);
            p->info = t;
            return;
        }
    }
}

} // namespace

void PoolLoad(FontPool* p) {
    if (!p || (p->flags & kPoolLoaded)) return;
    FontChangeScope changing;
    // Set before the work, so a file that cannot be opened or read is not tried again on each
    // access.
    p->flags |= kPoolLoaded;
    OBJ_Object* f = nullptr;
    if (p->file.name[0] && FLR_OpenFile(&p->file, FLR_READ | FLR_RANDOM, &f) == 0) {
        ReadHead(p, f);
        FLR_Close(f);
    }
    if (!p->info) p->info = InfoTblCreate(&p->file, p);
    if (!p->names) p->names = NameTblCreate(nullptr, 0, p);
    if (!p->match) p->match = MatchTblCreate(nullptr, 0, p);
    if (!p->resources) {
        const CFG_SystemSettings* sys = System();
        char path[600];
        // An engine folder of /opt/vx and a search path of /usr/fonts give
        // /opt/vx/fonts;/usr/fonts.
        snprintf(path, sizeof path, "%s%cfonts;%s", os::folders::Engine().c_str(), '/',
                 sys ? sys->fontSearchPath : "");
        p->resources = ResourceSetCreate(p, path);
    }
}

FontInfoTable* PoolInfo(FontPool* p) { return p ? (PoolLoad(p), p->info) : nullptr; }
FontNameTable* PoolNames(FontPool* p) { return p ? (PoolLoad(p), p->names) : nullptr; }
FontMatchTable* PoolMatch(FontPool* p) { return p ? (PoolLoad(p), p->match) : nullptr; }

} // namespace vx::fnt

using namespace vx::fnt;

FontPool* FNT_PoolCreate(const FLR_FileSpec* database) {
    auto* p = static_cast<FontPool*>(RMM_CallocName(1, sizeof(FontPool), VX_HERE));
    if (!p) return nullptr;
    NoteFontChange();
    // Without a database the zeroed name stays empty, and PoolLoad skips the open.
    if (database) p->file = *database;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Font use is recorded for the report, in a remap table made on the first substitution.
    if (sys && sys->logErrors >= 3) p->flags |= kPoolTracksUse;
    return p;
}

void FNT_PoolDestroy(FontPool* p) {
    if (!p) return;
    FontChangeScope changing;
    // The report reads the match and name tables, so it comes before they are destroyed.
    if ((p->flags & kPoolTracksUse) && p->match) MatchTblReport(p->match, p->names);
    InfoTblDestroy(p->info);
    MatchTblDestroy(p->match);
    NameTblDestroy(p->names);
    ResourceSetDestroy(p->resources);
    FNT_RemapTblDestroy(static_cast<RemapTbl*>(p->usageRemap));
    RMM_Free(p);
}
