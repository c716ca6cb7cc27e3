// The state the built-in definitions leave, kept once a process and copied into later starts.
// Every page of an indexed document starts a fresh interpreter; running the built-in text
// each time was most of a start. A process's first start runs it and keeps nothing (most
// start once); the next that runs it keeps an image of the VM it leaves, laid out as one
// block, with the place of every pointer inside; a later start whose context matches copies
// the image into one block of its own and moves the pointers. The
// copy holds the same VM records (count, sizes, order), dictionaries with the same buckets
// and order, and the same context words as running the text would. Whatever the capture cannot
// account for (a managed object made, a device call, a pointer it cannot place, a key hashed by
// address) keeps no image, and such starts run the text as before.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "os/safefile.h"

#include "FFs.h"
#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "ps.h"

int PS_StartLevelWords(int32_t words[4]);
void PS_SetStartLevelWords(const int32_t words[4]);
PsList* PS_LevelGStates(int32_t level);

namespace {
constexpr size_t kHeader = 8;  // the VM header before each address (PS_VMAlloc)

// Context ranges the built-in text neither reads nor writes (the driver's and the document's
// words), and those the copy rebuilds (stacks, VM records, pools). The rest must match before
// the text, and is carried as the text leaves it.
struct Range {
    size_t at, size;
};
#define PS_FIELD(f) Range{offsetof(PsContext, f), sizeof(PsContext::f)}
const Range kOwnWords[] = {
    PS_FIELD(limits), PS_FIELD(driverPage), PS_FIELD(driverFields), PS_FIELD(paletteLayout),
    PS_FIELD(realTimeClock), PS_FIELD(userTimeClock), PS_FIELD(device), PS_FIELD(deviceCall),
    PS_FIELD(dscConforming), PS_FIELD(boundingBoxPresent), PS_FIELD(boundingBox), PS_FIELD(mediaWidth),
    PS_FIELD(mediaHeight), PS_FIELD(specialPageOrder), PS_FIELD(printerDriver), PS_FIELD(currentFile),
    PS_FIELD(progress), PS_FIELD(startOffset), PS_FIELD(pageNumber), PS_FIELD(pageSource),
    PS_FIELD(documentPath), PS_FIELD(fontsFolder), PS_FIELD(polyResolution), PS_FIELD(polyPointLimit),
    PS_FIELD(polyUnresolved), PS_FIELD(pageWidth), PS_FIELD(pageHeight), PS_FIELD(pageSizeSource),
    PS_FIELD(documentStorage), PS_FIELD(colorManaged), PS_FIELD(cmykTransform), PS_FIELD(imageTransform),
    PS_FIELD(outputProfile), PS_FIELD(calOutputProfile), PS_FIELD(renderingIntent),
    PS_FIELD(imagesPrescanned)};
const Range kRebuilt[] = {PS_FIELD(vmGlobal), PS_FIELD(vmLocal), PS_FIELD(ostack), PS_FIELD(dstack),
                          PS_FIELD(names), PS_FIELD(vmArena), PS_FIELD(vmArenaBytes),
                          PS_FIELD(dictHeads)};  // the lookups' kept heads: stale once the copy frees the VM
// The context's own blocks: never compared or carried, and the text must not change them.
const Range kOwnPointers[] = {PS_FIELD(saveLevels), PS_FIELD(stdFiles), PS_FIELD(psExec)};
// Pointer words the text must leave as it found them (compared, so equal in the copy too).
const Range kSamePointers[] = {PS_FIELD(pdfExec), PS_FIELD(keptNode), PS_FIELD(pdfGStates), PS_FIELD(tempFiles),
                               PS_FIELD(lastFont)};
#undef PS_FIELD

// The context bytes compared and carried, as runs: every start compares and copies them.
std::vector<Range> carriedRuns() {
    std::vector<uint8_t> m(sizeof(PsContext), 1);
    for (const Range& r : kOwnWords) std::fill_n(m.begin() + std::ptrdiff_t(r.at), r.size, uint8_t(0));
    for (const Range& r : kRebuilt) std::fill_n(m.begin() + std::ptrdiff_t(r.at), r.size, uint8_t(0));
    for (const Range& r : kOwnPointers) std::fill_n(m.begin() + std::ptrdiff_t(r.at), r.size, uint8_t(0));
    std::vector<Range> runs;
    for (size_t i = 0; i < m.size();) {
        if (!m[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < m.size() && m[end]) ++end;
        runs.push_back(Range{i, end - i});
        i = end;
    }
    return runs;
}
const std::vector<Range>& carried() {
    static const std::vector<Range> runs = carriedRuns();
    return runs;
}

struct Template {
    std::vector<unsigned char> before;   // the context as the text found it
    std::vector<unsigned char> after;    // and as it left it
    int32_t levelBefore[4], levelAfter[4];  // the first save level's words
    int32_t budget = 0, driverStop = 0, execCount = 0;
    std::vector<unsigned char> image;    // every VM block, header first
    std::vector<uint32_t> globalBlocks;  // each record's address in the image (UINT32_MAX: empty)
    std::vector<int32_t> globalSizes;
    std::vector<uint32_t> localBlocks;
    std::vector<int32_t> localSizes;
    std::vector<int32_t> preGlobalSizes;  // the name pool's blocks, made before the text
    std::vector<uint32_t> moved;          // image offsets of pointers held as image offsets
    std::vector<std::pair<uint32_t, int>> stdFiles;  // image offsets of cells naming a standard file
    std::vector<PsObject> dstack;         // bottom first; pointers as image offsets
    std::vector<uint8_t> dstackMoved;
    uint32_t names = 0;
    std::vector<int64_t> opNames;         // image offset or -1 per operator slot
    std::vector<PsOperatorHandler> handlers;
    std::vector<std::pair<uint32_t, uint8_t>> tables;  // image offset of each table; 1: the name pool
    // Read from a start image: the image and the moved offsets (unaligned words) stay in the
    // file's mapping, and the tables' functions are this process's, written at each copy.
    std::shared_ptr<const unsigned char> mapping;
    const unsigned char* fileImage = nullptr;
    size_t fileImageBytes = 0;
    const unsigned char* fileMoved = nullptr;
    size_t fileMovedCount = 0;
    // Its bytes in the file and their hash, checked when a start first matches it (1 good,
    // -1 not): a process reads the one its starts use.
    const unsigned char* section = nullptr;
    size_t sectionBytes = 0;
    uint64_t sectionHash = 0;
    mutable int8_t checked = 0;
};

std::mutex g_lock;
std::vector<std::shared_ptr<const Template>> g_templates;  // one per start-up context kind
bool g_enabled = true;
// Whether a start that may defer its definitions has run them to keep a copy yet.
bool g_deferredCaptureTried = false;
// Whether a fresh start was seen: the first keeps no copy.
bool g_freshStartSeen = false;
// A process writing a start image keeps a copy from its first start too.
bool g_keepFirst = false;
// A start image was asked for: the first start looks for no other.
bool g_imageAsked = false;
constexpr size_t kTemplatesMax = 4;

bool sameCarried(const unsigned char* a, const unsigned char* b) {
    for (const Range& r : carried())
        if (std::memcmp(a + r.at, b + r.at, r.size) != 0) return false;
    return true;
}

int32_t driverStop(const PsContext* c) {
    return c->driverPage && (*static_cast<const uint8_t*>(c->driverPage) & 1) ? 1 : 0;
}

void listRecords(const PsVMRecords& r, std::vector<std::pair<uintptr_t, int32_t>>& out) {
    int32_t i = 0;
    for (const PsVMBlock* b = r.head; b && i < r.count; b = b->next)
        for (int32_t k = 0; k < 256 && i < r.count; ++k, ++i)
            out.emplace_back(reinterpret_cast<uintptr_t>(b->address[k]), b->size[k]);
}

// Walks what the text left from its roots, by type, and lays the VM out as one image in which
// every pointer it finds holds its target's image offset.
class Capture {
public:
    Capture(Template& t, PsContext* c) : t_(t), c_(c) {}

    bool run() {
        std::vector<std::pair<uintptr_t, int32_t>> global, local;
        listRecords(c_->vmGlobal, global);
        listRecords(c_->vmLocal, local);
        size_t size = 0;
        bool fits = true;
        auto lay = [&](const std::vector<std::pair<uintptr_t, int32_t>>& list, std::vector<uint32_t>& offsets,
                       std::vector<int32_t>& sizes) {
            for (const auto& [address, n] : list) {
                sizes.push_back(n);
                if (n <= 0) {
                    offsets.push_back(UINT32_MAX);
                    continue;
                }
                size += kHeader;
                offsets.push_back(uint32_t(size));
                blocks_.push_back({address, n, uint32_t(size), 0});
                size += (size_t(n) + 7) & ~size_t(7);
                if (size >= (size_t(1) << 31)) fits = false;
            }
        };
        lay(global, t_.globalBlocks, t_.globalSizes);
        lay(local, t_.localBlocks, t_.localSizes);
        if (!fits) return false;
        std::sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) { return a.address < b.address; });
        t_.image.assign(size, 0);
        for (const Block& e : blocks_)
            std::memcpy(&t_.image[e.offset - kHeader], reinterpret_cast<const unsigned char*>(e.address) - kHeader,
                        kHeader + size_t(e.size));
        // The roots: the dictionary stack, the name pool and the operator names.
        for (int32_t i = PS_StackCount(&c_->dstack) - 1; i >= 0; --i) {
            PsObject cell = *PS_StackAt(&c_->dstack, i);
            uint8_t moved = 0;
            if (!rootCell(cell, &moved)) return false;
            t_.dstack.push_back(cell);
            t_.dstackMoved.push_back(moved);
        }
        int64_t at;
        if (!target(c_->names, kTable, &at) || at < 0) return false;
        t_.names = uint32_t(at);
        pool_ = c_->names;
        const PsExecStack* es = c_->psExec;
        t_.opNames.assign(PS_OPERATOR_SLOTS, -1);
        t_.handlers.assign(es->handlers, es->handlers + PS_OPERATOR_SLOTS);
        for (int32_t i = 0; i < PS_OPERATOR_SLOTS; ++i) {
            if (!es->names[i]) continue;
            if (!target(es->names[i], kLeaf, &at) || at < 0) return false;
            t_.opNames[size_t(i)] = at;
        }
        while (!work_.empty()) {
            Block* b = work_.back();
            work_.pop_back();
            if (!walk(*b)) return false;
        }
        return true;
    }

    // The blocks made before the text must be the name pool's: the copy drops them.
    static bool preBlocksArePool(const PsContext* c) {
        std::vector<std::pair<uintptr_t, int32_t>> global, local;
        listRecords(c->vmGlobal, global);
        listRecords(c->vmLocal, local);
        if (!local.empty() || !c->names) return false;
        for (const auto& [a, n] : global)
            if (a != reinterpret_cast<uintptr_t>(c->names) && a != reinterpret_cast<uintptr_t>(c->names->heads))
                return false;
        return true;
    }

private:
    enum Kind : uint8_t { kNone, kCells, kDict, kTable, kNode, kLeaf };
    struct Block {
        uintptr_t address;
        int32_t size;
        uint32_t offset;  // of the address in the image
        uint8_t kind;
    };

    Block* find(uintptr_t p) {
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), p,
                                   [](uintptr_t v, const Block& e) { return v < e.address; });
        if (it == blocks_.begin()) return nullptr;
        --it;
        // An interval may end at its block's end (the empty rest of a string or an array).
        return p <= it->address + uintptr_t(it->size) ? &*it : nullptr;
    }

    // The image offset of a pointer (-1: null or one of the small words of empty blocks),
    // giving its block the kind; structures must start their block, cells and texts need not.
    bool target(const void* pointer, Kind kind, int64_t* at) {
        const auto p = reinterpret_cast<uintptr_t>(pointer);
        if (p < 16) {
            *at = -1;
            return p == 0 || kind == kCells || kind == kLeaf;
        }
        Block* b = find(p);
        if (!b) return false;
        *at = int64_t(b->offset) + int64_t(p - b->address);
        if (kind == kNone) return true;  // only moved: the caller walks what it names
        if (kind != kCells && kind != kLeaf && p != b->address) return false;
        if (b->kind == kNone || (b->kind == kLeaf && kind != kLeaf)) {
            b->kind = kind;
            if (kind != kLeaf) work_.push_back(b);
        } else if (b->kind != kind && kind != kLeaf) {
            return false;
        }
        return true;
    }

    // The pointer stored at `slot` (inside a VM block) becomes its target's image offset.
    bool slot(const void* slotAddress, Kind kind) {
        const auto s = reinterpret_cast<uintptr_t>(slotAddress);
        Block* holder = find(s);
        if (!holder || s + sizeof(void*) > holder->address + uintptr_t(holder->size)) return false;
        const uint32_t imageAt = holder->offset + uint32_t(s - holder->address);
        void* p;
        std::memcpy(&p, slotAddress, sizeof p);
        int64_t at;
        if (!target(p, kind, &at)) return false;
        if (at < 0) return true;
        const uintptr_t v = uintptr_t(at);
        std::memcpy(&t_.image[imageAt], &v, sizeof v);
        t_.moved.push_back(imageAt);
        return true;
    }

    static int cellKind(const PsObject& o) {
        switch (o.type) {
        case PS_TARRAY: return kCells;
        case PS_TDICT: return kDict;
        case PS_TSTRING: case PS_TNAMEREF: return kLeaf;
        case PS_TFILE: return 100;
        case PS_TNULL: case PS_TINT: case PS_TREAL: case PS_TBOOL: case PS_TOPER: case PS_TMARK:
        case PS_TSAVE: case PS_TSTOP: case PS_TNAME: case PS_TREF:
            return kNone;
        default:
            return PS_Ptr(&o) ? -1 : int(kNone);
        }
    }

    bool rootCell(PsObject& cell, uint8_t* moved) {
        const int k = cellKind(cell);
        if (k < 0 || k == 100) return false;
        if (k == kNone) return true;
        int64_t at;
        if (!target(PS_Ptr(&cell), Kind(k), &at)) return false;
        if (at >= 0) {
            PS_SetPtr(&cell, reinterpret_cast<const void*>(uintptr_t(at)));
            *moved = 1;
        }
        return true;
    }

    bool cell(const PsObject* o) {
        const int k = cellKind(*o);
        if (k < 0) return false;
        if (k == kNone) return true;
        if (k == 100) {
            const void* p = PS_Ptr(o);
            if (!p) return true;
            for (int i = 0; i < 3; ++i)
                if (p == c_->stdFiles[i]) {
                    Block* holder = find(reinterpret_cast<uintptr_t>(o));
                    if (!holder) return false;
                    t_.stdFiles.emplace_back(holder->offset + uint32_t(reinterpret_cast<uintptr_t>(&o->v) - holder->address), i);
                    return true;
                }
            return false;
        }
        return slot(&o->v, Kind(k));
    }

    // A dictionary key whose hash comes from an address would land in another bucket.
    static bool keyByAddress(const PsObject& k) {
        return k.type == PS_TFILE || k.type == PS_TARRAY || k.type == PS_TDICT || k.type >= PS_TPATH;
    }

    bool walk(Block& b) {
        void* base = reinterpret_cast<void*>(b.address);
        switch (b.kind) {
        case kCells: {
            if (b.size % int32_t(sizeof(PsObject)) != 0) return false;
            const auto* cells = static_cast<const PsObject*>(base);
            for (size_t i = 0; i < size_t(b.size) / sizeof(PsObject); ++i)
                if (!cell(&cells[i])) return false;
            return true;
        }
        case kDict:
            if (b.size != int32_t(sizeof(PsDict))) return false;
            return slot(&static_cast<PsDict*>(base)->table, kTable);
        case kTable: {
            if (b.size != int32_t(sizeof(PsHashTable))) return false;
            auto* t = static_cast<PsHashTable*>(base);
            const bool pool = t == pool_;
            t_.tables.emplace_back(b.offset, uint8_t(pool));
            if (!slot(&t->heads, kNone) || !slot(&t->iterNode, kNone)) return false;
            Block* heads = find(reinterpret_cast<uintptr_t>(t->heads));
            if (!heads || heads->address != reinterpret_cast<uintptr_t>(t->heads) || heads->kind != kNone ||
                heads->size != int32_t(sizeof(PsHashNode*)) * t->buckets)
                return false;
            heads->kind = kLeaf;  // its words are walked here, once
            for (int32_t i = 0; i < t->buckets; ++i) {
                if (!slot(&t->heads[i], kNone)) return false;
                for (PsHashNode* n = t->heads[i]; n; n = n->next)
                    if (!node(n, pool)) return false;
            }
            return true;
        }
        case kLeaf:
            return true;
        default:
            return false;
        }
    }

    // A node of a table; a dictionary's node may carry its pair in its own block.
    bool node(PsHashNode* n, bool pool) {
        Block* b = find(reinterpret_cast<uintptr_t>(n));
        // Unwalked so far: a chain reached twice is refused.
        if (!b || b->address != reinterpret_cast<uintptr_t>(n) || b->kind != kNone) return false;
        auto* pair = static_cast<PsObject*>(n->key);
        const bool inBlock = !pool && b->size == int32_t(sizeof(PsHashNode) + 2 * sizeof(PsObject)) &&
                             reinterpret_cast<unsigned char*>(pair) == reinterpret_cast<unsigned char*>(n) + sizeof(PsHashNode);
        if (b->size != int32_t(sizeof(PsHashNode)) && !inBlock) return false;
        b->kind = kNode;
        if (!slot(&n->next, kNone) || !slot(&n->key, pool ? kLeaf : kNone)) return false;
        if (pool) return true;
        if (!inBlock) {
            Block* p = find(reinterpret_cast<uintptr_t>(pair));
            if (!p || p->address != reinterpret_cast<uintptr_t>(pair) || p->size != int32_t(2 * sizeof(PsObject)) ||
                p->kind != kNone)
                return false;
            p->kind = kLeaf;
        }
        return !keyByAddress(pair[0]) && cell(&pair[0]) && cell(&pair[1]);
    }

    Template& t_;
    PsContext* c_;
    std::vector<Block> blocks_;
    std::vector<Block*> work_;
    const PsHashTable* pool_ = nullptr;
};

// What a capture checks the text against, and the device calls the text makes (none allowed).
struct Mark {
    std::shared_ptr<Template> t;
    PsInterpState state;
    int32_t live = 0;
    int32_t refs[3] = {0, 0, 0};
    int32_t execDeferred = 0;
    PsGState* gstate = nullptr;
    PsDevice* device = nullptr;
    int (*deviceCall)(int32_t, void*) = nullptr;
};
thread_local Mark* t_mark = nullptr;
thread_local int32_t t_deviceCalls = 0;
int countingDevice(int32_t code, void* request) {
    ++t_deviceCalls;
    return t_mark && t_mark->deviceCall ? t_mark->deviceCall(code, request) : 0;
}

const unsigned char* bytesOf(const PsContext* c) { return reinterpret_cast<const unsigned char*>(c); }

bool sameRange(const unsigned char* a, const unsigned char* b, const Range& r) {
    return std::memcmp(a + r.at, b + r.at, r.size) == 0;
}

bool samePool(const PsInterpState& a, const PsInterpState& b) {
    return a.liveHead == b.liveHead && a.liveTail == b.liveTail && a.streamHead == b.streamHead &&
           a.streamTail == b.streamTail && a.scopeMark == b.scopeMark && a.scopeCount == b.scopeCount &&
           a.scopeVMMark == b.scopeVMMark && a.streamObjects == b.streamObjects && a.sweeping == b.sweeping;
}

// A fresh start: the stacks empty, the first level alone, nothing but the name pool in VM.
bool freshStart(const PsContext* c, int32_t level[4]) {
    return c && c->psExec && c->names && c->stdFiles[0] && c->stdFiles[1] && c->stdFiles[2] &&
           PS_StackCount(&c->dstack) == 0 && PS_StackCount(&c->ostack) == 0 && c->vmArena == nullptr &&
           PS_StartLevelWords(level) == 0 && Capture::preBlocksArePool(c);
}

std::vector<int32_t> sizesOf(const PsVMRecords& r) {
    std::vector<std::pair<uintptr_t, int32_t>> list;
    listRecords(r, list);
    std::vector<int32_t> sizes;
    for (const auto& e : list) sizes.push_back(e.second);
    return sizes;
}

const Template* matching(const PsContext* c, const int32_t level[4]) {
    const std::vector<int32_t> pre = sizesOf(c->vmGlobal);
    for (const auto& t : g_templates) {
        if (t->budget != c->psExec->budget || t->driverStop != driverStop(c) ||
            t->execCount != PS_StackCount(&c->psExec->stack) || std::memcmp(t->levelBefore, level, sizeof t->levelBefore) != 0 ||
            t->preGlobalSizes != pre || c->vmLocal.count != 0 || c->ostack.maxCells != reinterpret_cast<const PsContext*>(t->before.data())->ostack.maxCells ||
            c->dstack.maxCells != reinterpret_cast<const PsContext*>(t->before.data())->dstack.maxCells)
            continue;
        if (sameCarried(t->before.data(), bytesOf(c))) return t.get();
    }
    return nullptr;
}

// Puts the template's state in place over a fresh start; false leaves the start as it was.
void placeTableFunctions(unsigned char* image, const Template& t);
bool checkedTemplate(const Template& t);

bool restore(PsContext* c, const Template& t) {
    const size_t size = t.fileImage ? t.fileImageBytes : t.image.size();
    if (PS_StackGrow(&c->dstack, int32_t(t.dstack.size())) != 0) return false;
    auto* arena = static_cast<unsigned char*>(PS_VMTakeArena(size));
    if (size && !arena) return false;
    // The fresh name pool goes: the copy brings its own.
    PS_VMFreeAll();
    const auto* after = reinterpret_cast<const PsContext*>(t.after.data());
    c->vmGlobal.maximum = after->vmGlobal.maximum;
    c->vmLocal.maximum = after->vmLocal.maximum;
    c->vmArena = arena;
    c->vmArenaBytes = int64_t(size);
    auto at = [arena](uint32_t offset) {
        return offset == UINT32_MAX ? reinterpret_cast<void*>(uintptr_t(1)) : static_cast<void*>(arena + offset);
    };
    bool ok = true;
    for (size_t i = 0; ok && i < t.globalBlocks.size(); ++i) ok = PS_VMRecordBlock(1, at(t.globalBlocks[i]), t.globalSizes[i]) == 0;
    for (size_t i = 0; ok && i < t.localBlocks.size(); ++i) ok = PS_VMRecordBlock(0, at(t.localBlocks[i]), t.localSizes[i]) == 0;
    if (!ok) {
        PS_VMFreeAll();
        PS_InitNameTable();
        return false;
    }
    if (size) std::memcpy(arena, t.fileImage ? t.fileImage : t.image.data(), size);
    const auto base = reinterpret_cast<uintptr_t>(arena);
    auto move = [arena, base](uint32_t at) {
        uintptr_t v;
        std::memcpy(&v, arena + at, sizeof v);
        v += base;
        std::memcpy(arena + at, &v, sizeof v);
    };
    if (t.fileImage) {
        for (size_t i = 0; i < t.fileMovedCount; ++i) {
            uint32_t at;
            std::memcpy(&at, t.fileMoved + 4 * i, sizeof at);
            move(at);
        }
        placeTableFunctions(arena, t);
    } else {
        for (uint32_t at : t.moved) move(at);
    }
    for (const auto& [at, which] : t.stdFiles) {
        void* p = c->stdFiles[which];
        std::memcpy(arena + at, &p, sizeof p);
    }
    c->names = reinterpret_cast<PsHashTable*>(arena + t.names);
    PsExecStack* es = c->psExec;
    for (int32_t i = 0; i < PS_OPERATOR_SLOTS; ++i) {
        const int64_t at = t.opNames[size_t(i)];
        es->names[i] = at < 0 ? nullptr : reinterpret_cast<const char*>(arena + at);
        es->handlers[i] = t.handlers[size_t(i)];
    }
    for (size_t i = 0; i < t.dstack.size(); ++i) {
        PsObject cell = t.dstack[i];
        if (t.dstackMoved[i]) PS_SetPtr(&cell, reinterpret_cast<const void*>(base + reinterpret_cast<uintptr_t>(PS_Ptr(&cell))));
        PS_StackPush(&c->dstack, &cell);  // room made first
    }
    // The words the text leaves: everything compared before is carried as it ended.
    auto* to = reinterpret_cast<unsigned char*>(c);
    for (const Range& r : carried()) std::memcpy(to + r.at, t.after.data() + r.at, r.size);
    PS_SetStartLevelWords(t.levelAfter);
    return true;
}
}  // namespace

void PS_SetStartCopies(int on) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_enabled = on != 0;
    g_deferredCaptureTried = false;
    g_freshStartSeen = false;
    // Off and on again is a fresh process's state: its first start looks for an image again.
    if (!on) g_templates.clear(), g_imageAsked = false;
}

int PS_StartIsProcessFirst() {
    int32_t level[4];
    if (!freshStart(g_ps, level)) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_enabled || g_freshStartSeen) return 0;
    g_freshStartSeen = true;
    if (g_keepFirst) return 0;
    return 1;
}

int PS_StartCopyFirstDeferred() {
    // Only a start a copy could be kept from runs them early.
    int32_t level[4];
    if (!freshStart(g_ps, level)) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_enabled || g_deferredCaptureTried || g_templates.size() >= kTemplatesMax) return 0;
    g_deferredCaptureTried = true;
    return 1;
}

int32_t PS_StartCopyCount() {
    std::lock_guard<std::mutex> lock(g_lock);
    return int32_t(g_templates.size());
}

int PS_StartFromCopy() {
    PsContext* c = g_ps;
    int32_t level[4];
    if (!freshStart(c, level)) return 1;
    // A process's first fresh start looks for the image the build left beside the start-up files.
    if (c->fontsFolder[0]) PS_UseFoundStartImage((std::string(c->fontsFolder) + "/startup.img").c_str());
    std::shared_ptr<const Template> t;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_enabled) return 1;
        const Template* found = matching(c, level);
        for (auto k = g_templates.begin(); k != g_templates.end(); ++k)
            if (k->get() == found) {
                // A file template that fails its check goes, and this start runs the text.
                if (found->section && !checkedTemplate(*found)) {
                    g_templates.erase(k);
                    return 1;
                }
                t = *k;
                break;
            }
    }
    if (!t) return 1;
    return restore(c, *t) ? 0 : 1;
}

void PS_StartCaptureBegin() {
    PsContext* c = g_ps;
    delete t_mark;
    t_mark = nullptr;
    int32_t level[4];
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_enabled || g_templates.size() >= kTemplatesMax) return;
    }
    if (!freshStart(c, level)) return;
    auto* m = new Mark;
    m->t = std::make_shared<Template>();
    Template& t = *m->t;
    t.before.assign(bytesOf(c), bytesOf(c) + sizeof(PsContext));
    std::memcpy(t.levelBefore, level, sizeof level);
    t.budget = c->psExec->budget;
    t.driverStop = driverStop(c);
    t.execCount = PS_StackCount(&c->psExec->stack);
    t.preGlobalSizes = sizesOf(c->vmGlobal);
    m->state = g_psState;
    m->live = PS_LiveObjectCount();
    for (int i = 0; i < 3; ++i) m->refs[i] = c->stdFiles[i]->header.references;
    m->execDeferred = c->psExec->deferred;
    m->gstate = g_psGState;
    m->device = g_psDevice;
    m->deviceCall = c->deviceCall;
    c->deviceCall = countingDevice;
    t_deviceCalls = 0;
    t_mark = m;
}

void PS_StartCaptureEnd(int failed) {
    PsContext* c = g_ps;
    std::unique_ptr<Mark> m(t_mark);
    t_mark = nullptr;
    if (!m) return;
    c->deviceCall = m->deviceCall;
    Template& t = *m->t;
    const auto* before = reinterpret_cast<const PsContext*>(t.before.data());
    bool ok = !failed && t_deviceCalls == 0 && samePool(m->state, g_psState) && m->live == PS_LiveObjectCount() &&
              m->gstate == g_psGState && m->device == g_psDevice && c->psExec->deferred == m->execDeferred &&
              PS_StackCount(&c->psExec->stack) == t.execCount && PS_StackCount(&c->ostack) == 0 &&
              c->ostack.maxCells == before->ostack.maxCells && c->dstack.maxCells == before->dstack.maxCells &&
              c->ostack.overflowError == before->ostack.overflowError &&
              c->dstack.overflowError == before->dstack.overflowError && c->vmArena == nullptr &&
              PS_StartLevelWords(t.levelAfter) == 0;
    for (int i = 0; ok && i < 3; ++i) ok = c->stdFiles[i]->header.references == m->refs[i];
    t.after.assign(bytesOf(c), bytesOf(c) + sizeof(PsContext));
    for (const Range& r : kOwnWords) ok = ok && sameRange(t.before.data(), t.after.data(), r);
    for (const Range& r : kOwnPointers) ok = ok && sameRange(t.before.data(), t.after.data(), r);
    for (const Range& r : kSamePointers) ok = ok && sameRange(t.before.data(), t.after.data(), r);
    if (!ok) return;
    Capture capture(t, c);
    if (!capture.run()) return;
    std::sort(t.moved.begin(), t.moved.end());
    t.moved.erase(std::unique(t.moved.begin(), t.moved.end()), t.moved.end());
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_enabled && g_templates.size() < kTemplatesMax) g_templates.push_back(m->t);
}

// The kept starts written out for later processes: a build step runs a start of each kind and
// writes them, and a process's first start copies one instead of running the definitions.
// Only what does not depend on where this process lies goes in the file: the image already
// holds offsets, the tables' functions and the operators' handlers are taken from the loading
// process. A file of another version, with other structure sizes, definitions or operators,
// or whose bytes do not hash as it says, is not used.
namespace {
constexpr char kImageMagic[8] = {'V', 'X', 'P', 'S', 'S', 'T', 'A', 'R'};
constexpr uint32_t kImageVersion = 1;
constexpr size_t kImageHeader = 8 + 4 + 4 + 8;

// Four lanes, so that a start checks its image in a few hundredths of a millisecond.
uint64_t hashBytes(const void* bytes, size_t n, uint64_t h) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    auto mix = [](uint64_t v, uint64_t w) {
        v = (v ^ w) * k;
        return (v << 31) | (v >> 33);
    };
    uint64_t a = h, b = h + 1, c = h + 2, d = h + 3;
    for (; n >= 32; p += 32, n -= 32) {
        uint64_t w[4];
        std::memcpy(w, p, 32);
        a = mix(a, w[0]);
        b = mix(b, w[1]);
        c = mix(c, w[2]);
        d = mix(d, w[3]);
    }
    h = mix(mix(mix(a, b), c), d);
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h, w);
    }
    uint64_t w = n;
    for (size_t i = 0; i < n; ++i) w = (w << 8) | p[i];
    h = (h ^ w) * k;
    return h ^ (h >> 32);
}

// What an image was made from: the layouts it copies and the definitions and operators that
// filled it.
uint64_t imageSignature() {
    const size_t sizes[] = {sizeof(PsContext), sizeof(PsObject), sizeof(PsDict), sizeof(PsHashTable),
                            sizeof(PsHashNode), sizeof(PsExecStack), size_t(PS_OPERATOR_SLOTS), kHeader};
    uint64_t h = hashBytes(sizes, sizeof sizes, 1);
    const char* texts[2];
    size_t lengths[2];
    PS_BuiltinTexts(texts, lengths);
    for (int i = 0; i < 2; ++i) h = hashBytes(texts[i], lengths[i], h);
    int32_t rows = 0;
    const PsOperatorRow* row = PS_OperatorRows(&rows);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t words[3] = {row[i].slot, int32_t(row[i].family), int32_t(row[i].placeholder)};
        h = hashBytes(words, sizeof words, h);
        h = hashBytes(row[i].name, std::strlen(row[i].name), h);
    }
    return h;
}

// A table's six functions are words of the image, at these places.
constexpr size_t kTableFunctions[] = {offsetof(PsHashTable, allocNode), offsetof(PsHashTable, freeNode),
                                      offsetof(PsHashTable, copyKey), offsetof(PsHashTable, releaseKey),
                                      offsetof(PsHashTable, hash), offsetof(PsHashTable, equal)};

void tableFunctionWords(int pool, uintptr_t words[6]) {
    PsHashTable t;
    PS_TableFunctions(pool, &t);
    for (int i = 0; i < 6; ++i) std::memcpy(&words[i], reinterpret_cast<const unsigned char*>(&t) + kTableFunctions[i], sizeof(uintptr_t));
}

class Out {
public:
    std::vector<unsigned char> bytes;
    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    template <class T> void word(T v) { raw(&v, sizeof v); }
    template <class T> void list(const std::vector<T>& v) {
        word(uint64_t(v.size()));
        if (!v.empty()) raw(v.data(), v.size() * sizeof(T));
    }
};

class In {
public:
    In(const unsigned char* p, size_t n) : p_(p), left_(n) {}
    bool raw(void* to, size_t n) {
        if (n > left_) return false;
        if (n) std::memcpy(to, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }
    template <class T> bool word(T* v) { return raw(v, sizeof *v); }
    template <class T> bool list(std::vector<T>* v) {
        uint64_t n;
        if (!word(&n) || n > left_ / sizeof(T)) return false;
        v->resize(size_t(n));
        return raw(v->data(), size_t(n) * sizeof(T));
    }
    // A list left where it lies: its count and first byte.
    bool view(size_t each, const unsigned char** at, size_t* count) {
        uint64_t n;
        if (!word(&n) || n > left_ / each) return false;
        *at = p_;
        *count = size_t(n);
        p_ += size_t(n) * each;
        left_ -= size_t(n) * each;
        return true;
    }
    bool done() const { return left_ == 0; }

private:
    const unsigned char* p_;
    size_t left_;
};

// False when the template holds what another process could not take as it is.
bool writeTemplate(const Template& t, const std::vector<PsOperatorHandler>& handlers, Out& o) {
    if (t.handlers != handlers) return false;
    std::vector<unsigned char> image = t.image;
    std::vector<uint32_t> moved = t.moved;
    if (t.fileImage) {
        // Read from an image: written again as it was read (its tables' words are this process's).
        image.assign(t.fileImage, t.fileImage + t.fileImageBytes);
        moved.resize(t.fileMovedCount);
        if (!moved.empty()) std::memcpy(moved.data(), t.fileMoved, 4 * moved.size());
        placeTableFunctions(image.data(), t);
    }
    for (const auto& [at, pool] : t.tables) {
        uintptr_t words[6];
        tableFunctionWords(pool, words);
        for (int i = 0; i < 6; ++i) {
            unsigned char* w = &image[at + kTableFunctions[i]];
            if (std::memcmp(w, &words[i], sizeof words[i]) != 0) return false;
            std::memset(w, 0, sizeof words[i]);
        }
    }
    o.list(t.before);
    o.list(t.after);
    o.raw(t.levelBefore, sizeof t.levelBefore);
    o.raw(t.levelAfter, sizeof t.levelAfter);
    o.word(t.budget);
    o.word(t.driverStop);
    o.word(t.execCount);
    o.list(image);
    o.list(t.globalBlocks);
    o.list(t.globalSizes);
    o.list(t.localBlocks);
    o.list(t.localSizes);
    o.list(t.preGlobalSizes);
    o.list(moved);
    o.list(t.stdFiles);
    o.list(t.dstack);
    o.list(t.dstackMoved);
    o.word(t.names);
    o.list(t.opNames);
    o.list(t.tables);
    return true;
}

// Reads one template and checks that every place the copy writes or reads lies in its image.
bool readTemplate(In& in, Template& t) {
    if (!in.list(&t.before) || !in.list(&t.after) || !in.raw(t.levelBefore, sizeof t.levelBefore) ||
        !in.raw(t.levelAfter, sizeof t.levelAfter) || !in.word(&t.budget) || !in.word(&t.driverStop) ||
        !in.word(&t.execCount) || !in.view(1, &t.fileImage, &t.fileImageBytes) || !in.list(&t.globalBlocks) ||
        !in.list(&t.globalSizes) || !in.list(&t.localBlocks) || !in.list(&t.localSizes) ||
        !in.list(&t.preGlobalSizes) || !in.view(4, &t.fileMoved, &t.fileMovedCount) ||
        !in.list(&t.stdFiles) || !in.list(&t.dstack) || !in.list(&t.dstackMoved) || !in.word(&t.names) ||
        !in.list(&t.opNames) || !in.list(&t.tables))
        return false;
    const size_t size = t.fileImageBytes;
    auto inside = [size](uint64_t at, size_t n) { return at <= size && n <= size - at; };
    if (t.before.size() != sizeof(PsContext) || t.after.size() != sizeof(PsContext) ||
        t.globalBlocks.size() != t.globalSizes.size() || t.localBlocks.size() != t.localSizes.size() ||
        t.dstack.size() != t.dstackMoved.size() || t.opNames.size() != size_t(PS_OPERATOR_SLOTS) ||
        !inside(t.names, sizeof(PsHashTable)) || t.dstack.size() > (size_t(1) << 20))
        return false;
    for (const std::vector<uint32_t>* blocks : {&t.globalBlocks, &t.localBlocks}) {
        const std::vector<int32_t>& sizes = blocks == &t.globalBlocks ? t.globalSizes : t.localSizes;
        for (size_t i = 0; i < blocks->size(); ++i) {
            const uint32_t at = (*blocks)[i];
            if (at == UINT32_MAX ? sizes[i] > 0 : sizes[i] <= 0 || at < kHeader || !inside(at, size_t(sizes[i])))
                return false;
        }
    }
    for (const auto& [at, which] : t.stdFiles)
        if (!inside(at, sizeof(void*)) || which < 0 || which > 2) return false;
    for (const auto& [at, pool] : t.tables)
        if (!inside(at, sizeof(PsHashTable)) || pool > 1) return false;
    for (int64_t at : t.opNames)
        if (at < -1 || (at >= 0 && uint64_t(at) >= size)) return false;
    for (size_t i = 0; i < t.dstack.size(); ++i)
        if (t.dstackMoved[i] > 1 || (t.dstackMoved[i] && reinterpret_cast<uintptr_t>(PS_Ptr(&t.dstack[i])) > size))
            return false;
    return true;
}

// The rest of a file template's check, at its first use: the hash of its bytes and every
// moved word inside the image.
bool checkedTemplate(const Template& t) {
    if (t.checked == 0) {
        bool ok = hashBytes(t.section, t.sectionBytes, 7) == t.sectionHash;
        const size_t size = t.fileImageBytes;
        for (size_t i = 0; ok && i < t.fileMovedCount; ++i) {
            uint32_t at;
            uint64_t v;
            std::memcpy(&at, t.fileMoved + 4 * i, sizeof at);
            ok = at <= size && sizeof v <= size - at;
            if (ok) std::memcpy(&v, t.fileImage + at, sizeof v);
            ok = ok && v <= size;
        }
        t.checked = ok ? 1 : -1;
    }
    return t.checked == 1;
}

void placeTableFunctions(unsigned char* image, const Template& t) {
    uintptr_t words[2][6];
    tableFunctionWords(0, words[0]);
    tableFunctionWords(1, words[1]);
    for (const auto& [at, pool] : t.tables)
        for (int i = 0; i < 6; ++i) std::memcpy(image + at + kTableFunctions[i], &words[pool][i], sizeof(uintptr_t));
}

std::vector<PsOperatorHandler> liveHandlers() {
    std::vector<PsOperatorHandler> h(PS_OPERATOR_SLOTS, nullptr);
    PS_OperatorHandlers(h.data());
    return h;
}
}  // namespace

namespace {
int32_t takeImage(const std::shared_ptr<const unsigned char>& mapping, size_t length);
void askImage() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_imageAsked = true;
}
}  // namespace

int32_t PS_UseFoundStartImage(const char* path) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_imageAsked || !g_enabled) return 0;
    }
    return PS_UseStartImage(path);
}

int32_t PS_UseStartImageBytes(const void* bytes, size_t n) {
    askImage();
    if (!bytes || n < kImageHeader) return 0;
    std::shared_ptr<unsigned char> copy(new unsigned char[n], std::default_delete<unsigned char[]>());
    std::memcpy(copy.get(), bytes, n);
    return takeImage(copy, n);
}

int32_t PS_UseStartImage(const char* path) {
    askImage();
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return 0;
    struct stat st;
    void* map = MAP_FAILED;
    size_t length = 0;
    if (::fstat(fd, &st) == 0 && st.st_size >= off_t(kImageHeader) && st.st_size < (off_t(1) << 30)) {
        length = size_t(st.st_size);
        map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    // Kept while a template read from it is: copies come straight from the file's pages.
    const std::shared_ptr<const unsigned char> mapping(static_cast<const unsigned char*>(map),
                                                       [length](const unsigned char* p) { ::munmap(const_cast<unsigned char*>(p), length); });
    return takeImage(mapping, length);
}

namespace {
int32_t takeImage(const std::shared_ptr<const unsigned char>& mapping, size_t length) {
    In head(mapping.get(), kImageHeader);
    char magic[8];
    uint32_t version = 0, count = 0;
    uint64_t signature = 0;
    head.raw(magic, sizeof magic);
    head.word(&version);
    head.word(&count);
    head.word(&signature);
    if (std::memcmp(magic, kImageMagic, sizeof magic) != 0 || version != kImageVersion || count == 0 ||
        count > kTemplatesMax || signature != imageSignature())
        return 0;
    In in(mapping.get() + kImageHeader, length - kImageHeader);
    std::vector<std::shared_ptr<Template>> read;
    const std::vector<PsOperatorHandler> handlers = liveHandlers();
    for (uint32_t i = 0; i < count; ++i) {
        auto t = std::make_shared<Template>();
        if (!in.word(&t->sectionHash) || !in.view(1, &t->section, &t->sectionBytes)) return 0;
        In section(t->section, t->sectionBytes);
        if (!readTemplate(section, *t) || !section.done()) return 0;
        t->handlers = handlers;
        t->mapping = mapping;
        read.push_back(std::move(t));
    }
    if (!in.done()) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_enabled) return 0;
    int32_t taken = 0;
    for (auto& t : read)
        if (g_templates.size() < kTemplatesMax) {
            g_templates.push_back(std::move(t));
            ++taken;
        }
    return taken;
}
}  // namespace

void PS_KeepFirstStart(int on) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_keepFirst = on != 0;
}

int PS_WriteStartImage(const char* path) {
    Out o;
    uint32_t count = 0;
    const std::vector<PsOperatorHandler> handlers = liveHandlers();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (const auto& t : g_templates) {
            Out one;
            if ((t->section && !checkedTemplate(*t)) || !writeTemplate(*t, handlers, one)) continue;
            o.word(hashBytes(one.bytes.data(), one.bytes.size(), 7));
            o.list(one.bytes);
            ++count;
        }
    }
    if (count == 0) return 1;
    Out head;
    head.raw(kImageMagic, sizeof kImageMagic);
    head.word(kImageVersion);
    head.word(count);
    head.word(imageSignature());
    // A build killed mid-write leaves the old image or the new one whole.
    os::safefile::Pending pending;
    if (!os::safefile::Begin(path, pending)) return 1;
    bool ok = true;
    for (const std::vector<unsigned char>* part : {&head.bytes, &o.bytes}) {
        size_t put = 0;
        while (ok && put < part->size()) {
            const ssize_t n = ::write(pending.fd, part->data() + put, part->size() - put);
            ok = n > 0;
            if (ok) put += size_t(n);
        }
    }
    if (!ok) {
        os::safefile::Abandon(pending);
        return 1;
    }
    return os::safefile::Commit(pending) ? 0 : 1;
}
