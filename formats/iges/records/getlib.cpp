// The directory cache. Entry i is the entry of sequence number 2i + 1, in block i / 1000.
#include "getlib.h"

#include "geomrec.h"
#include "utillib.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

#include <cstring>

namespace {

// Parses the fixed-column directory records into a chain of blocks and hands out copies of single
// entries, with parameter records attached on request. gtl_BuildDirectory must run before a fetch
// can find anything; gtl_ReadEntity then copies an entry, places the parameter cursor and runs the
// reader of its type. The chain and the annotation switch are shared by all callers. The cache
// owns its entries, while parameter records and pointer groups hang on the caller's copy and go
// through gtl_ReleaseEntity.
struct GtlState {
    IgesDirBlock* Head = nullptr;
    bool Annotation = false;
};

GtlState gtl;

// An 8-column field (or a 2-column status pair) read as an integer; all blanks is 0.
int32_t Field(const char* rec, int first, int width) {
    // One byte more than the widest field, zeroed, keeps the text terminated. Columns count from
    // 1, so Field(r, 9, 8) copies bytes 8 to 15.
    char f[9] = {};
    std::memcpy(f, rec + first - 1, size_t(width));
    bool blank = true;
    for (int i = 0; i < width; i++)
        if (f[i] != ' ' && f[i] != 0) blank = false;
    return blank ? 0 : SEL_OS_atol(f);
}

void FreeChain() {
    while (gtl.Head) {
        IgesDirBlock* next = gtl.Head->Next;
        for (IgesEntity* e : gtl.Head->Entries)
            if (e) RMM_Free(e);
        RMM_Free(gtl.Head);
        gtl.Head = next;
    }
}

// Takes an entry index, not a sequence number: sequence 2001 is entry 1000, found in block 1, slot
// 0. An index past the last entry yields null.
IgesEntity* FindEntry(int32_t i) {
    const int32_t number = i / GTL_BLOCK_ENTRIES;
    for (IgesDirBlock* b = gtl.Head; b; b = b->Next)
        if (b->Number == number) return b->Entries[i % GTL_BLOCK_ENTRIES];
    return nullptr;
}

}  // namespace

void gtl_ParseEntry(int32_t sequence, IgesEntity* e) {
    // With LastGlobal 5, sequence 3 reads records 8 and 9. A failed read leaves its fields as they
    // were, which is zero in a new cache entry.
    const int32_t first = utl_Sections().LastGlobal + sequence;
    if (utl_ReadRecord(first) >= 0) {
        const char* r = utl_Record();
        e->Type = Field(r, 1, 8);
        e->ParamPointer = Field(r, 9, 8);
        e->Structure = Field(r, 17, 8);
        e->LineFont = Field(r, 25, 8);
        e->Level = Field(r, 33, 8);
        e->View = Field(r, 41, 8);
        e->Matrix = Field(r, 49, 8);
        e->LabelDisplay = Field(r, 57, 8);
        // The four status pairs share columns 65 to 72: 00010200 gives blank status 0, subordinate
        // 1, use flag 2 and hierarchy 0.
        e->BlankStatus = Field(r, 65, 2);
        e->Subordinate = Field(r, 67, 2);
        e->UseFlag = Field(r, 69, 2);
        e->Hierarchy = Field(r, 71, 2);
    }
    if (utl_ReadRecord(first + 1) >= 0) {
        const char* r = utl_Record();
        e->LineWeight = Field(r, 9, 8);
        e->Color = Field(r, 17, 8);
        e->ParamLineCount = Field(r, 25, 8);
        e->Form = Field(r, 33, 8);
        e->Subscript = Field(r, 65, 8);
    }
}

int32_t gtl_BuildDirectory(int32_t last) {
    FreeChain();
    gtl.Annotation = false;
    if (last < 1) return 0;
    // Two lines make an entry, so 5 gives 3 and 4 gives 2; the 64-bit sum keeps the largest last
    // from overflowing.
    const int32_t entries = int32_t((int64_t(last) + 1) / 2);
    IgesDirBlock** link = &gtl.Head;
    int32_t number = 0;
    for (int32_t done = 0; done < entries; number++) {
        auto* b = static_cast<IgesDirBlock*>(RMM_CallocName(1, sizeof(IgesDirBlock), "getlib", __LINE__));
        if (!b) {
            FreeChain();
            return IGES_NO_MEMORY;
        }
        // The block joins the chain before its entries exist, so FreeChain can reach it if an
        // entry allocation fails.
        b->Number = number;
        *link = b;
        link = &b->Next;
        for (int32_t slot = 0; slot < GTL_BLOCK_ENTRIES && done < entries; slot++, done++) {
            auto* e = static_cast<IgesEntity*>(RMM_CallocName(1, sizeof(IgesEntity), "getlib", __LINE__));
            if (!e) {
                FreeChain();
                return IGES_NO_MEMORY;
            }
            b->Entries[slot] = e;
            e->Sequence = 2 * done + 1;
            gtl_ParseEntry(e->Sequence, e);
        }
    }
    return 0;
}

void gtl_FreeDirectory(int32_t) {
    FreeChain();
    gtl.Annotation = false;
}

void gtl_FetchEntry(int32_t sequence, IgesEntity* record) {
    record->Sequence = sequence;
    record->Params = nullptr;
    record->AssocCount = 0;
    record->Assocs = nullptr;
    record->PropCount = 0;
    record->Props = nullptr;
    if (sequence == 0) {
        record->Type = 0;
        return;
    }
    // For a negative or unknown number the directory fields keep what the caller had, so a caller
    // that tests Type has to pass in a zeroed record, as gtl_ReadEntity does.
    if (sequence < 0) return;
    IgesEntity* cached = FindEntry((sequence - 1) / 2);
    if (!cached) return;
    // The mark is written to the cache and not just to the copy, so it outlasts the switch until
    // the directory is rebuilt.
    if (gtl.Annotation) {
        cached->UseFlag = 1;
        cached->Structure = 999;
    }
    *record = *cached;
}

void gtl_SetAnnotationMark(int32_t on) { gtl.Annotation = on != 0; }
const IgesDirBlock* gtl_Head() { return gtl.Head; }

void gtl_ReadEntity(int32_t n, IgesEntity* record) {
    *record = IgesEntity{};
    gtl_FetchEntry(n, record);
    if (n <= 0 || record->Type == 0) return;
    const IgesReader read = gtl_ReaderFor(record->Type);
    if (!read || utl_BeginParameters(*record) != 0 || read(record) != 1) return;
    // The groups are read from wherever the reader stopped, so a reader has to consume exactly the
    // fields of its form.
    utl_ReadInt(&record->AssocCount);
    if (record->AssocCount > 0 && utl_ReadIntArray(&record->Assocs, record->AssocCount) != 0) record->AssocCount = 0;
    utl_ReadInt(&record->PropCount);
    if (record->PropCount > 0 && utl_ReadIntArray(&record->Props, record->PropCount) != 0) record->PropCount = 0;
}

void gtl_ReleaseEntity(IgesEntity* record) {
    if (record->Params) {
        if (const IgesReader release = gtl_ReleaseFor(record->Type)) release(record);
        if (record->Params) RMM_Free(record->Params);
        record->Params = nullptr;
    }
    if (record->Assocs) RMM_Free(record->Assocs);
    if (record->Props) RMM_Free(record->Props);
    record->Assocs = record->Props = nullptr;
    record->AssocCount = record->PropCount = 0;
}
