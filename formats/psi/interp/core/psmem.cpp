// Managed objects, VM records and save levels.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "FFs.h"
#include "gfx.h"
#include "limits.h"
#include "ps.h"

#if defined(__SANITIZE_ADDRESS__)
#define PS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PS_ASAN 1
#endif
#endif
#ifdef PS_ASAN
#include <sanitizer/asan_interface.h>
#define PS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PS_POISON(p, n) ((void)(p), (void)(n))
#define PS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

PsInterpState g_psState;
PsContext* g_ps = nullptr;

// ---- managed objects ----
namespace {
void link(PsManaged* o, PsManaged** head, PsManaged** tail) {
    o->prev = *tail;
    o->next = nullptr;
    if (*tail) (*tail)->next = o;
    else *head = o;
    *tail = o;
}

bool onList(const PsManaged* o, const PsManaged* head) {
    for (const PsManaged* p = head; p; p = p->next)
        if (p == o) return true;
    return false;
}

// The sweep's destroyed addresses, looked up by address: a sweep of many objects stays linear.
std::unordered_set<const PsManaged*>& pendingSet() {
    static std::unordered_set<const PsManaged*> s;
    return s;
}
bool pending(const PsManaged* o) { return pendingSet().count(o) != 0; }

void addPending(PsManaged* o) {
    pendingSet().insert(o);
    PsInterpState& s = g_psState;
    if (s.pendingCount == s.pendingCapacity) {
        const int32_t cap = s.pendingCapacity ? s.pendingCapacity * 2 : 128;
        auto* n = static_cast<PsManaged**>(PS_Calloc(sizeof(PsManaged*) * size_t(cap)));
        if (!n) return;
        if (s.pending) std::memcpy(n, s.pending, sizeof(PsManaged*) * size_t(s.pendingCount));
        PS_Free(s.pending);
        s.pending = n;
        s.pendingCapacity = cap;
    }
    s.pending[s.pendingCount++] = o;
}

void beginSweep() {
    g_psState.sweeping = 1;
    pendingSet().clear();
    g_psState.pendingCount = 0;
    g_psState.pendingCapacity = 0;
    g_psState.pending = nullptr;
}

void endSweep() {
    PS_Free(g_psState.pending);
    g_psState.pending = nullptr;
    g_psState.pendingCount = g_psState.pendingCapacity = 0;
    g_psState.sweeping = 0;
    pendingSet().clear();
}

// Destroy everything on a list, head first; a destructor may unlink others, so restart
// from the head after each one.
void sweepList(PsManaged** head) {
    beginSweep();
    for (;;) {
        PsManaged* o = *head;
        while (o && (pending(o) || !o->destructor)) o = o->next;
        if (!o) break;
        addPending(o);
        o->destructor(o);
    }
    endSweep();
}

PsManaged* newManaged(size_t size, void (*destructor)(PsManaged*), bool streamList) {
    if (size < sizeof(PsManaged)) size = sizeof(PsManaged);
    auto* o = static_cast<PsManaged*>(PS_Calloc(size));
    if (!o) return nullptr;
    o->size = int32_t(size);
    o->references = 1;
    o->levelTag = 0;
    o->onStreamList = streamList ? 1 : 0;
    o->destructor = destructor;
    PsInterpState& s = g_psState;
    if (streamList) {
        link(o, &s.streamHead, &s.streamTail);
        ++s.streamObjects;
    } else {
        if (s.scopeCount >= 0 && g_ps && g_ps->scopeFlag) {
            if (s.scopeCount == 0) s.scopeMark = s.liveTail;
            ++s.scopeCount;
        }
        link(o, &s.liveHead, &s.liveTail);
    }
    return o;
}
}  // namespace

PsManaged* PS_NewObject(size_t size, void (*destructor)(PsManaged*)) {
    return newManaged(size, destructor, false);
}

PsManaged* PS_NewStreamObject(size_t size, void (*destructor)(PsManaged*)) {
    return newManaged(size, destructor, true);
}

void PS_AddRef(void* object) {
    if (object) ++static_cast<PsManaged*>(object)->references;
}

int PS_ReleaseStream(void* object) {
    auto* o = static_cast<PsManaged*>(object);
    // In a sweep a stream whose source went first must not read the freed source: the
    // pending list is looked at by address before the record is.
    if (!o || (g_psState.sweeping && pending(o))) return 1;
    if (!o->destructor) return 1;
    if (o->references <= 0) return 1;  // its destructor is already running
    if (--o->references > 0) return 0;
    if (g_psState.sweeping) addPending(o);
    o->destructor(o);
    return 1;
}

void PS_FreeObject(void* object) {
    auto* o = static_cast<PsManaged*>(object);
    if (!o) return;
    PsInterpState& s = g_psState;
    PsManaged** head = &s.liveHead;
    PsManaged** tail = &s.liveTail;
    if (o->onStreamList) {
        head = &s.streamHead;
        tail = &s.streamTail;
        if (s.streamObjects > 0) --s.streamObjects;
    }
    if (o->prev) o->prev->next = o->next;
    else if (*head == o) *head = o->next;
    if (o->next) o->next->prev = o->prev;
    else if (*tail == o) *tail = o->prev;
    if (s.scopeMark == o) s.scopeMark = o->prev;
    o->destructor = nullptr;
    if (g_ps && g_ps->scopeFlag && s.scopeCount > 0) --s.scopeCount;
    PS_Free(o);
}

int PS_IsLive(const void* object) {
    return object && onList(static_cast<const PsManaged*>(object), g_psState.liveHead) ? 1 : 0;
}

void PS_ResetObjectList() {
    g_psState.liveHead = g_psState.liveTail = nullptr;
    g_psState.streamHead = g_psState.streamTail = nullptr;
    g_psState.scopeMark = nullptr;
    g_psState.scopeCount = 0;
    g_psState.streamObjects = 0;
}

void PS_DestroyAllObjects() {
    sweepList(&g_psState.liveHead);
    sweepList(&g_psState.liveHead);
    sweepList(&g_psState.streamHead);
}

int32_t PS_LiveObjectCount() {
    int32_t n = 0;
    for (PsManaged* p = g_psState.liveHead; p; p = p->next) ++n;
    for (PsManaged* p = g_psState.streamHead; p; p = p->next) ++n;
    return n;
}

// ---- VM ----
// The 4-byte header sits right before the address; the block starts 8 bytes before it so
// that cells and records holding pointers stay aligned.
constexpr size_t kVMHeader = 8;

namespace {
bool record(PsVMRecords& r, void* address, int32_t size) {
    if (r.count % 256 == 0) {
        auto* b = static_cast<PsVMBlock*>(PS_Calloc(sizeof(PsVMBlock)));
        if (!b) return false;
        if (r.tail) r.tail->next = b;
        else r.head = b;
        r.tail = b;
    }
    r.tail->address[r.count % 256] = address;
    r.tail->size[r.count % 256] = size;
    ++r.count;
    r.bytes += size;
    return true;
}

// The blocks a start copied lie in one arena, freed with the last of them.
bool inArena(const void* address) {
    const auto* a = static_cast<const unsigned char*>(g_ps->vmArena);
    const auto* p = static_cast<const unsigned char*>(address);
    return a && p >= a && p < a + g_ps->vmArenaBytes;
}

}  // namespace

// Small VM blocks are cut in order from chunks: a VM block is freed only with all that came
// after it (a scope's end, the end of the job), so that a list's chunks are its blocks in
// record order, and freeing above a mark is cutting the chunks back.
struct PsVMChunk {
    PsVMChunk* prev;
    size_t used;
    size_t size;
    size_t pad;  // the data 16-aligned as a block of its own
};

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kChunkedMax = 8 * 1024;  // header included; larger blocks are blocks of their own

bool chunked(int32_t size) { return size > 0 && size_t(size) + kVMHeader <= kChunkedMax; }
unsigned char* chunkData(PsVMChunk* c) { return reinterpret_cast<unsigned char*>(c + 1); }

unsigned char* cut(PsVMRecords& r, size_t n) {
    const size_t need = (n + kVMHeader + 7) & ~size_t(7);
    PsVMChunk* c = r.chunks;
    if (!c || c->used + need > c->size) {
        c = static_cast<PsVMChunk*>(PS_MallocOwned(sizeof(PsVMChunk) + kChunkBytes));
        if (!c) return nullptr;
        c->prev = r.chunks;
        c->used = 0;
        c->size = kChunkBytes;
        r.chunks = c;
    }
    unsigned char* block = chunkData(c) + c->used;
    c->used += need;
    return block;
}

// Back to the chunk position of `block` (nullptr: every chunk goes).
void cutBack(PsVMRecords& r, const unsigned char* block) {
    while (PsVMChunk* c = r.chunks) {
        if (block && block >= chunkData(c) && block < chunkData(c) + c->size) {
            c->used = size_t(block - chunkData(c));
            return;
        }
        r.chunks = c->prev;
        PS_Free(c);
    }
}

void freeRecords(PsVMRecords& r, int32_t mark) {
    if (mark < 0) mark = 0;
    if (mark >= r.count) {
        if (mark == 0) cutBack(r, nullptr);
        return;
    }
    const unsigned char* firstCut = nullptr;
    // Blocks wholly above the mark go; the last kept block keeps its slots below the mark.
    PsVMBlock* b = r.head;
    PsVMBlock* keep = nullptr;
    for (int32_t i = 0; b; ++i, b = b->next) {
        const int32_t first = i * 256;
        const int32_t last = first + 255 < r.count - 1 ? first + 255 : r.count - 1;
        for (int32_t k = last; k >= first && k >= mark; --k) {
            const int32_t slot = k % 256;
            if (b->size[slot] > 0) {
                unsigned char* block = static_cast<unsigned char*>(b->address[slot]) - kVMHeader;
                if (inArena(b->address[slot])) {
                } else if (chunked(b->size[slot])) {
                    firstCut = block;
                } else {
                    PS_Free(block);
                }
                r.bytes -= b->size[slot];
            }
            b->address[slot] = nullptr;
            b->size[slot] = 0;
        }
        if (first < mark) keep = b;
    }
    PsVMBlock* rest = keep ? keep->next : r.head;
    if (keep) keep->next = nullptr;
    else r.head = nullptr;
    r.tail = keep;
    while (rest) {
        PsVMBlock* n = rest->next;
        PS_Free(rest);
        rest = n;
    }
    r.count = mark;
    if (mark == 0) cutBack(r, nullptr);
    else if (firstCut) cutBack(r, firstCut);
}
}  // namespace

void* PS_VMAlloc(size_t n) {
    PsContext* c = g_ps;
    if (!c) return nullptr;
    const bool global = PS_AllocMode() != 0;
    PsVMRecords& r = global ? c->vmGlobal : c->vmLocal;
    if (n > size_t(INT32_MAX) - 8 ||
        c->vmGlobal.bytes + c->vmLocal.bytes + int64_t(n) > psi_limits::vmBudgetBytes) {
        PS_SetError(PSE_VMERROR);
        return nullptr;
    }
    if (n == 0) {
        if (!record(r, reinterpret_cast<void*>(uintptr_t(1)), 0)) {
            PS_SetError(PSE_VMERROR);
            return nullptr;
        }
        return reinterpret_cast<void*>(uintptr_t(1));
    }
    auto* block = chunked(int32_t(n)) ? cut(r, n) : static_cast<unsigned char*>(PS_MallocOwned(n + kVMHeader));
    if (!block) {
        PS_SetError(PSE_VMERROR);
        return nullptr;
    }
    std::memset(block, 0, kVMHeader);
    unsigned char* address = block + kVMHeader;
    address[-4] = global ? 1 : 0;
    if (!record(r, address, int32_t(n))) {
        if (chunked(int32_t(n))) cutBack(r, block);
        else PS_Free(block);
        PS_SetError(PSE_VMERROR);
        return nullptr;
    }
    return address;
}

namespace {
std::atomic<uint64_t> g_vmFrees{0};
}  // namespace

uint64_t PS_VMFreeCount() { return g_vmFrees.load(std::memory_order_relaxed); }

void PS_VMFreeAbove(int32_t mark) {
    if (!g_ps) return;
    if (g_ps->vmLocal.count > mark) g_vmFrees.fetch_add(1, std::memory_order_relaxed);
    freeRecords(g_ps->vmLocal, mark);
}

namespace {
// One arena of a copied start kept from the job that ended for the next start: every start of
// a document's reader takes one of the same size, and a fresh block of megabytes costs its
// pages again (mapped, faulted in, unmapped). Arenas are the process's, as the copies they are
// made from are, not a job's blocks; poisoned while kept, so that a pointer the old job left
// into it still reads as freed memory under the sanitizer.
std::mutex g_spareLock;
void* g_spare = nullptr;
size_t g_spareBytes = 0;

// The newest is kept: the next start is most likely of the kind that just ended.
void keepArena(void* arena, size_t n) {
    if (!arena) return;
    PS_POISON(arena, n);
    void* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        old = g_spare;
        g_spare = arena, g_spareBytes = n;
    }
    std::free(old);
}
}  // namespace

void* PS_VMTakeArena(size_t n) {
    if (n == 0) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        if (g_spare && g_spareBytes == n) {
            void* arena = g_spare;
            g_spare = nullptr, g_spareBytes = 0;
            PS_UNPOISON(arena, n);
            return arena;
        }
    }
    return std::malloc(n);
}

void PS_VMFreeAll() {
    if (!g_ps) return;
    g_vmFrees.fetch_add(1, std::memory_order_relaxed);
    freeRecords(g_ps->vmLocal, 0);
    freeRecords(g_ps->vmGlobal, 0);
    keepArena(g_ps->vmArena, size_t(g_ps->vmArenaBytes));
    g_ps->vmArena = nullptr;
    g_ps->vmArenaBytes = 0;
}

int PS_VMRecordBlock(int global, void* address, int32_t size) {
    if (!g_ps || size < 0) return 1;
    return record(global ? g_ps->vmGlobal : g_ps->vmLocal, address, size) ? 0 : 1;
}

int PS_VMIsGlobal(const void* address) {
    if (reinterpret_cast<uintptr_t>(address) < 16) return 0;
    const auto* p = static_cast<const unsigned char*>(address) - 4;
    return (p[0] == 0xCE || p[0] == 0xCF) && p[1] == '~' && p[2] == '*' && p[3] == 'p';
}

// ---- save levels ----
struct PsUndoEntry {
    int32_t kind;
    PsUndoEntry* next;
    PsObject* cell;
    PsObject saved;
    PsDict* dict;
    PsObject* pair;
    PsHashNode* node;
};

struct PsSaveLevel {
    PsManaged header;
    int32_t vmMark;
    PsUndoEntry* undo;
    int32_t objectFormat;
    int32_t globalFlag;
    int32_t modeAtSave;  // the allocation mode restore returns to
    PsList* gstates;     // the level's graphics states, the last current
};

namespace {
void destroySaveLevel(PsManaged* m) {
    auto* l = reinterpret_cast<PsSaveLevel*>(m);
    PsList* g = l->gstates;
    l->gstates = nullptr;
    if (g) PS_ReleaseStream(g);
    PS_FreeObject(m);
}

PsSaveLevel* currentLevel() {
    return g_ps && g_ps->saveLevels ? static_cast<PsSaveLevel*>(PS_ListLast(g_ps->saveLevels))
                                    : nullptr;
}

void addUndo(PsUndoEntry* e) {
    PsSaveLevel* l = currentLevel();
    if (!l) return;
    e->next = l->undo;
    l->undo = e;
}

PsUndoEntry* newUndo(int kind) {
    auto* e = static_cast<PsUndoEntry*>(PS_VMAlloc(sizeof(PsUndoEntry)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof *e);
    e->kind = kind;
    return e;
}
}  // namespace

int32_t PS_CurrentLevel() { return g_ps && g_ps->saveLevels ? PS_ListCount(g_ps->saveLevels) - 1 : 0; }

int32_t PS_ObjectFormat() {
    PsSaveLevel* l = currentLevel();
    return l ? l->objectFormat : 1;
}

void PS_SetObjectFormat(int32_t f) {
    if (PsSaveLevel* l = currentLevel()) l->objectFormat = f;
}

// The first level, made at start.
int PS_InitSaveLevels();
int PS_InitSaveLevels() {
    g_ps->saveLevels = PS_NewReleasingList();
    if (!g_ps->saveLevels) return 1;
    auto* l = reinterpret_cast<PsSaveLevel*>(PS_NewObject(sizeof(PsSaveLevel), destroySaveLevel));
    if (!l) return 1;
    l->objectFormat = 1;
    l->globalFlag = 1;
    l->gstates = PS_NewReleasingList();
    PS_ListPush(g_ps->saveLevels, &l);
    return l->gstates ? 0 : 1;
}

int PS_StartLevelWords(int32_t words[4]);
int PS_StartLevelWords(int32_t words[4]) {
    if (!g_ps || PS_ListCount(g_ps->saveLevels) != 1) return 1;
    const PsSaveLevel* l = currentLevel();
    if (!l || l->undo || PS_ListCount(l->gstates) != 0) return 1;
    words[0] = l->vmMark;
    words[1] = l->objectFormat;
    words[2] = l->globalFlag;
    words[3] = l->modeAtSave;
    return 0;
}

void PS_SetStartLevelWords(const int32_t words[4]);
void PS_SetStartLevelWords(const int32_t words[4]) {
    PsSaveLevel* l = currentLevel();
    if (!l) return;
    l->vmMark = words[0];
    l->objectFormat = words[1];
    l->globalFlag = words[2];
    l->modeAtSave = words[3];
}

PsList* PS_CurrentLevelGStates() {
    // The current level is the list's last: the one PS_LevelGStates(PS_CurrentLevel()) takes.
    PsSaveLevel* l = currentLevel();
    return l ? l->gstates : nullptr;
}

PsList* PS_LevelGStates(int32_t level) {
    if (!g_ps || !g_ps->saveLevels || level < 0 || level >= PS_ListCount(g_ps->saveLevels)) return nullptr;
    auto* l = static_cast<PsSaveLevel*>(PS_ListItemAt(g_ps->saveLevels, PS_ListCount(g_ps->saveLevels) - 1 - level));
    return l ? l->gstates : nullptr;
}

int32_t PS_Save() {
    PsSaveLevel* cur = currentLevel();
    auto* l = reinterpret_cast<PsSaveLevel*>(PS_NewObject(sizeof(PsSaveLevel), destroySaveLevel));
    if (!l) {
        PS_SetError(PSE_VMERROR);
        return -1;
    }
    l->vmMark = int32_t(g_ps->vmLocal.bytes > INT32_MAX ? INT32_MAX : g_ps->vmLocal.bytes);
    l->objectFormat = cur ? cur->objectFormat : 1;
    l->globalFlag = cur ? cur->globalFlag : 1;
    l->modeAtSave = PS_AllocMode();
    // save is an implicit gsave: the new level starts with a copy of the current state.
    l->gstates = PS_NewReleasingList();
    if (!l->gstates || PS_GStateOnSave(l->gstates) != 0) {
        destroySaveLevel(&l->header);
        PS_SetError(PSE_VMERROR);
        return -1;
    }
    PS_ListPush(g_ps->saveLevels, &l);
    return PS_CurrentLevel();
}

void PS_RecordCellUndo(PsObject* cell) {
    if (PsUndoEntry* e = newUndo(0)) {
        e->cell = cell;
        e->saved = *cell;
        addUndo(e);
    }
}

void PS_RecordRemoveUndo(PsDict* d, PsObject* pair) {
    if (PsUndoEntry* e = newUndo(1)) {
        e->dict = d;
        e->pair = pair;
        addUndo(e);
    }
}

void PS_RecordReinsertUndo(PsDict* d, PsObject* pair, PsHashNode* node) {
    if (PsUndoEntry* e = newUndo(2)) {
        e->dict = d;
        e->pair = pair;
        e->node = node;
        addUndo(e);
    }
}

int PS_RestoreTo(int32_t n) {
    if (!g_ps || n < 0 || n > PS_CurrentLevel()) return 1;
    int32_t times = PS_ListCount(g_ps->saveLevels) - n;
    // The state restore returns to is the last of the level below n; a page device that
    // differs from its own ends a page, as grestore's does.
    PsObject restoredDevice, remembered;
    PS_MakeNull(&restoredDevice);
    PS_MakeNull(&remembered);
    if (n >= 1) {
        if (auto* back = static_cast<PsGStateObject*>(PS_ListLast(PS_LevelGStates(n - 1))))
            restoredDevice = back->pageDevice;
    }
    while (times-- > 0 && PS_ListCount(g_ps->saveLevels) > 1) {
        PsSaveLevel* l = currentLevel();
        if (l->gstates) PS_GStatesLeaveLevel(l->gstates, &restoredDevice, &remembered);
        g_ps->restoring = 1;
        for (PsUndoEntry* e = l->undo; e; e = e->next) {
            if (e->kind == 0) {
                *e->cell = e->saved;
            } else if (e->kind == 1) {
                PS_HashRemove(e->dict->table, e->pair);
            } else {
                g_ps->keptNode = e->node;
                PS_HashInsert(e->dict->table, e->pair, 0);
            }
        }
        l->undo = nullptr;
        // Local VM made after the save stays: arrays made before it may hold cells that
        // point into it (array stores are not undone) and nothing checks the stacks.
        g_ps->restoring = 0;
        g_ps->keptNode = nullptr;
        PS_SetAllocMode(l->modeAtSave);
        PS_ListPop(g_ps->saveLevels);
    }
    PS_GStateRestorePage(&remembered);
    if (PS_SelectFontDirectory() != 0) return 1;
    PS_GStateRestoreDevice();
    return 0;
}

void PS_SetVMGlobal(int32_t global) {
    if (PsSaveLevel* l = currentLevel()) l->globalFlag = global;
    PS_SetAllocMode(global);
}

int PS_SelectFontDirectory() {
    PsObject* sys = PS_SystemDict();
    if (!sys) return 0;
    PsObject fd, which;
    if (PS_DictGetStr(PS_DictOf(sys), "FontDirectory", &fd) != 0 || fd.type == PS_TSTOP) return 0;
    if (PS_DictGetStr(PS_DictOf(sys), PS_AllocMode() ? "GlobalFontDirectory" : "LocalFontDirectory",
                      &which) != 0 ||
        which.type == PS_TSTOP)
        return 0;
    PsObject key;
    PS_MakeName(&key, "FontDirectory");
    PS_DictPut(PS_DictOf(sys), &key, &which);
    return 0;
}

void PS_BeginTempVM(int32_t* word) {
    if (!g_ps->separateStreams || g_ps->scopeFlag == 1) g_psState.scopeCount = 0;
    g_psState.scopeVMMark = g_ps->vmLocal.count;
    *word = PS_AllocMode();
    PS_SetAllocMode(0);
}

void PS_FreeTempVM() {
    PsInterpState& s = g_psState;
    if (g_ps->separateStreams && g_ps->scopeFlag != 1) {
        while (s.streamTail) {
            PsManaged* o = s.streamTail;
            if (o->destructor) o->destructor(o);
            else PS_FreeObject(o);
        }
    } else if (g_ps->scopeFlag && s.scopeMark && s.scopeCount != 0) {
        while (s.liveTail && s.liveTail != s.scopeMark) {
            PsManaged* o = s.liveTail;
            if (o->destructor) o->destructor(o);
            else PS_FreeObject(o);
        }
        s.scopeMark = nullptr;
    }
    PS_VMFreeAbove(s.scopeVMMark);
}

void PS_EndTempVM(int32_t word) {
    PS_SetAllocMode(word);
    if (!g_ps->separateStreams || g_ps->scopeFlag == 1) g_ps->scopeFlag = 0;
}

int PS_IsLiveStream(const void* object) {
    return object && (onList(static_cast<const PsManaged*>(object), g_psState.liveHead) ||
                      onList(static_cast<const PsManaged*>(object), g_psState.streamHead))
               ? 1
               : 0;
}
