// Mask tables: how a vector colour is drawn in an output (another colour, a two-level brush
// and a line width), loaded from binary mask files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "objects/ui/masktable.h"
#include "os/bitmap.h"
#include "os/never_destroyed.h"
#include "vx/cfg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/alloc_guard.h"

namespace {

// Reads mask files into table objects and answers how a given colour is to be drawn: its type,
// replacement colour, brush and line width. CFG_LoadMaskFile reads the file, ParseMaskFile checks
// it and hands over one table at a time, and NewTable turns each into an object listed in g_mask.
// The colour queries then go through Lookup, which caches its answers per table. A table's entries
// and cache are freed by the destroy hook when its object is destroyed.
constexpr uint8_t kSignature[5] = {0x7C, 0x24, 0x24, 0x27, 0x4A};
// 67,108,864 bytes; a larger file is not read into memory and the load fails.
constexpr long kMaxFile = 64L << 20;
constexpr double kInchPerCm = 0.39370078740157477;

// One remembered answer of Lookup. The key is the colour after the black and white exchange,
// packed as red, green, blue; index -1 remembers that the colour has no entry.
struct CacheNode {
    uint32_t key;
    int32_t index;
    CacheNode* next;
};

// Private data of a table object, which owns both the entry array with its pattern rows and the
// cache list.
struct MaskPrivate {
    CFG_MaskHeader header;
    vx::masks::Entry* entries;
    int32_t count;
    CacheNode* cache;
};

// Tables are listed in load order. The three defaults are plain pointers to tables, so they must
// be cleared when a table goes away.
struct MaskState {
    std::vector<OBJ_Object*> tables;
    OBJ_Object* defaults[3] = {};
    bool hookSet = false;
};
// Initialised as a constant, so the store is usable even from code that runs during static
// initialisation.
constinit os::NeverDestroyed<MaskState> g_maskStore{};
constinit MaskState& g_mask = g_maskStore.value;

// The type is tested before the cast, so null or an object of another type yields null rather than
// misread data.
MaskPrivate* Priv(OBJ_Object* t) {
    if (!t || OBJ_GetTypeTrace(t, VX_HERE) != CFG_MASK_TABLE_TYPE) return nullptr;
    return static_cast<MaskPrivate*>(OBJ_PrivateDataTrace(t, VX_HERE));
}

// Builds the value byte by byte, lowest first, so it needs no alignment and does not depend on the
// machine's byte order: 01 02 00 00 gives 513.
uint32_t U32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// Also used on a half-read array: entries not reached were zeroed, so their rows are null and
// skipped.
void FreeEntries(vx::masks::Entry* e, int32_t n) {
    if (!e) return;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].rows) RMM_Free(e[i].rows);
    RMM_Free(e);
}

// Black and white trade places for the look-up.
void Swap(uint8_t& r, uint8_t& g, uint8_t& b) {
    // The second test must be an else, or black just turned into white would be turned back.
    if (r == 0 && g == 0 && b == 0) r = g = b = 255;
    else if (r == 255 && g == 255 && b == 255) r = g = b = 0;
}

const vx::masks::Entry* Lookup(MaskPrivate* p, uint8_t r, uint8_t g, uint8_t b) {
    Swap(r, g, b);
    uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    CacheNode* prev = nullptr;
    for (CacheNode* n = p->cache; n; prev = n, n = n->next)
        if (n->key == key) {
            // A hit further down the list moves to the front, so colours in frequent use are found
            // quickly. At the head there is nothing to move.
            if (prev) {
                prev->next = n->next;
                n->next = p->cache;
                p->cache = n;
            }
            return n->index < 0 ? nullptr : &p->entries[n->index];
        }
    int32_t found = -1;
    // Flag 0x01 picks the nearest entry by squared distance, the lower index winning a tie. For
    // (12, 0, 0), entries (0, 0, 0) and (20, 0, 0) score 144 and 64, so the second is taken.
    if (p->header.flags & 0x01) {
        int64_t best = -1;
        for (int32_t i = 0; i < p->count; ++i) {
            const auto& e = p->entries[i];
            int64_t dr = int64_t(e.rgb[0]) - r, dg = int64_t(e.rgb[1]) - g, db = int64_t(e.rgb[2]) - b;
            int64_t d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {
                best = d;
                found = i;
                if (d == 0) break;
            }
        }
    } else {
        for (int32_t i = 0; i < p->count && found < 0; ++i)
            if (p->entries[i].rgb[0] == r && p->entries[i].rgb[1] == g && p->entries[i].rgb[2] == b) found = i;
        // Without an exact match, flag 0x02 makes the last entry of the table the fallback.
        if (found < 0 && (p->header.flags & 0x02) && p->count > 0) found = p->count - 1;
    }
    auto* node = static_cast<CacheNode*>(RMM_AllocName(1, sizeof(CacheNode), VX_HERE));
    // Misses are cached too. If the node cannot be allocated the answer is still returned, just
    // not remembered.
    if (node) {
        *node = CacheNode{key, found, p->cache};
        p->cache = node;
    }
    return found < 0 ? nullptr : &p->entries[found];
}

// A width in pixels; false for a unit that gives none.
bool Convert(int32_t num, int32_t den, int32_t unit, double resolution, double* out) {
    if (den == 0) return false;
    double w = double(num) / double(den);
    // At a resolution of 300, 1/2 in unit 1 gives 150 pixels, and 254/100 in unit 2 gives about
    // 300. Unit 3 is already in pixels and ignores the resolution.
    switch (unit) {
    case 1: *out = w * resolution; return true;
    case 2: *out = w * kInchPerCm * resolution; return true;
    case 3: *out = w; return true;
    default: return false;
    }
}

bool InvertsPatterns(const SEL_DSP* dsp) {
    if (!dsp) return false;
    int32_t m = dsp->colourMode;
    // The second test needs both bits of 0x4001; one of them alone does not invert.
    return m == 8193 || (m & 0x4001) == 0x4001;
}

VXSTATUS DestroyHook(OBJ_Object* t) { return CFG_DestroyMaskPrivateData(t); }

OBJ_Object* NewTable(const vx::masks::Table& src) {
    // The hook is registered once, before the first table exists, so that destroying any table
    // releases its private data.
    if (!g_mask.hookSet) {
        OBJ_SetDestroyHook(CFG_MASK_TABLE_TYPE, DestroyHook);
        g_mask.hookSet = true;
    }
    void* data = nullptr;
    // With an id: the engine API hands tables out by it.
    OBJ_Object* t = OBJ_CreateObjectTrace(CFG_MASK_TABLE_TYPE, OBJ_CREATE_ID, int32_t(sizeof(MaskPrivate)), &data, VX_HERE);
    if (!t || !data) return nullptr;
    auto* p = static_cast<MaskPrivate*>(data);
    memset(p, 0, sizeof *p);
    p->header = src.header;
    p->count = src.count;
    // The object takes over the entry array here. When null is returned the array has not been
    // taken, and the parser frees it.
    p->entries = src.entries;
    return t;
}

} // namespace

namespace vx::masks {

// Returns 0 once the chain of tables ends and -1 on the first malformed one. Tables accepted by
// the sink before an error stay with the sink.
int32_t ParseMaskFile(const uint8_t* data, size_t size, const std::function<bool(Table&)>& sink) {
    if (!data || size < 8 || memcmp(data, kSignature, sizeof kSignature) != 0) return -1;
    uint64_t pos = 8;
    for (;;) {
        // Positions are 64-bit, so adding a 32-bit length or offset from the file cannot wrap past
        // the size check.
        if (pos + 72 > size) return -1;
        const uint8_t* h = data + pos;
        Table t{};
        memcpy(t.header.label, h, 32);
        t.header.label[31] = 0;
        t.header.widthNumerator = I32(h + 32);
        t.header.widthDenominator = I32(h + 36);
        t.header.widthUnit = I32(h + 40);
        t.header.count = I32(h + 44);
        t.header.next = I32(h + 48);
        t.header.flags = I32(h + 52);
        t.header.unused = I32(h + 56);
        t.header.limit = I32(h + 60);
        t.header.widthSource = h[64];
        t.header.colourFlag = h[65];
        if (t.header.count < 1 || t.header.count > 256) return -1;
        auto* entries = static_cast<Entry*>(RMM_AllocName(size_t(t.header.count), sizeof(Entry), VX_HERE));
        if (!entries) return -1;
        // Zeroing leaves rows null in entries not yet read, which FreeEntries relies on if parsing
        // stops midway.
        memset(entries, 0, size_t(t.header.count) * sizeof(Entry));
        uint64_t at = pos + 72, total = 0;
        bool ok = true;
        for (int32_t i = 0; i < t.header.count && ok; ++i) {
            if (at + 4 > size) { ok = false; break; }
            uint32_t len = U32(data + at);
            total += len;
            // Every field read below lies inside the entry, and the entry inside the file.
            if (len < 58 || total > uint64_t(uint32_t(t.header.limit)) || at + len > size) { ok = false; break; }
            const uint8_t* e = data + at;
            Entry& out = entries[i];
            memcpy(out.rgb, e + 4, 3);
            out.type = I32(e + 40);
            out.widthNumerator = I32(e + 44);
            out.widthDenominator = I32(e + 48);
            out.widthUnit = I32(e + 52);
            out.noWidth = e[57];
            if (out.type == 2) {
                // The drawn colour takes offsets 144 to 146, hence at least 147 bytes.
                if (len < 147) { ok = false; break; }
                memcpy(out.drawn, e + 144, 3);
            } else if (out.type == 1) {
                if (len < 160) { ok = false; break; }
                out.depth = I32(e + 144);
                out.bitmapWidth = I32(e + 148);
                out.bitmapHeight = I32(e + 152);
                out.bytesPerRow = uint16_t(e[156] | e[157] << 8);
                if (out.bitmapHeight < 0) { ok = false; break; }
                uint64_t rows = uint64_t(out.bytesPerRow) * uint64_t(uint32_t(out.bitmapHeight));
                // The rows start at offset 160 and must fit in the entry: 4 bytes per row and 8
                // rows need a length of at least 192.
                if (160 + rows > len) { ok = false; break; }
                if (rows) {
                    out.rows = static_cast<uint8_t*>(RMM_AllocName(size_t(rows), 1, VX_HERE));
                    if (!out.rows) { ok = false; break; }
                    memcpy(out.rows, e + 160, size_t(rows));
                }
            }
            at += len;
        }
        if (!ok) {
            FreeEntries(entries, t.header.count);
            return -1;
        }
        t.entries = entries;
        t.count = t.header.count;
        // Taken before the sink runs, because the sink receives the table by a reference it may
        // change.
        uint32_t next = uint32_t(t.header.next);
        // By returning true the sink takes over the entries; on false they are still owned here.
        if (!sink(t)) {
            FreeEntries(entries, t.count);
            return -1;
        }
        if (next == 0) return 0;
        // The chain only moves forward, so a file cannot send the reader round in circles.
        if (next <= pos || next >= size) return -1;
        pos = next;
    }
}

// Clearing the fields makes a second call harmless.
void FreeTable(Table& t) {
    FreeEntries(t.entries, t.count);
    t.entries = nullptr;
    t.count = 0;
}

void CloseMasks() {
    std::vector<OBJ_Object*> tables;
    // The list is emptied before the objects are destroyed, so g_mask no longer holds them while
    // their destroy hooks run.
    tables.swap(g_mask.tables);
    for (OBJ_Object* t : tables) OBJ_DestroyObjectTrace(t, VX_HERE);
    for (auto& d : g_mask.defaults) d = nullptr;
}

} // namespace vx::masks

int32_t CFG_LoadMaskFile(OBJ_Object*** tables, int32_t* count, const char* path) try {
    if (!tables || !count || !path) return -1;
    int32_t capacity = 10, n = 0;
    auto** out = static_cast<OBJ_Object**>(RMM_AllocName(size_t(capacity), sizeof(OBJ_Object*), VX_HERE));
    if (!out) return -1;
    *tables = out;
    std::vector<uint8_t> data;
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size > 0 && size <= kMaxFile && fseek(f, 0, SEEK_SET) == 0) {
            data.resize(size_t(size));
            // A short read leaves the buffer empty, which the parser rejects by its size check, so
            // read errors end as -1 without a case of their own.
            if (fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
        }
    }
    fclose(f);
    int32_t r = vx::masks::ParseMaskFile(data.data(), data.size(), [&](vx::masks::Table& t) {
        // The array grows by ten, from 10 to 20 and so on. The old one is freed, so the caller's
        // pointer has to follow each move.
        if (n == capacity) {
            auto** grown = static_cast<OBJ_Object**>(
                RMM_AllocName(size_t(capacity + 10), sizeof(OBJ_Object*), VX_HERE));
            if (!grown) return false;
            memcpy(grown, out, size_t(n) * sizeof(OBJ_Object*));
            RMM_Free(out);
            out = grown;
            *tables = out;
            capacity += 10;
        }
        OBJ_Object* obj = NewTable(t);
        if (!obj) return false;
        // Listed in the store as well as in the caller's array; CFG_UnloadMaskTable finds only
        // tables that are in this list.
        g_mask.tables.push_back(obj);
        out[n++] = obj;
        return true;
    });
    // The count is written only on success, so callers must check the result before using it.
    if (r == 0) *count = n;
    return r;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_DestroyMaskPrivateData(OBJ_Object* table) {
    MaskPrivate* p = Priv(table);
    if (!p) return 0;
    // Pointers and counts are reset after freeing, so running this by hand and then again through
    // the destroy hook frees nothing twice.
    FreeEntries(p->entries, p->count);
    p->entries = nullptr;
    p->count = 0;
    for (CacheNode* c = p->cache; c;) {
        CacheNode* next = c->next;
        RMM_Free(c);
        c = next;
    }
    p->cache = nullptr;
    return 0;
}

int32_t CFG_UnloadMaskTable(OBJ_Object* table) {
    for (size_t i = 0; i < g_mask.tables.size(); ++i)
        if (g_mask.tables[i] == table) {
            g_mask.tables.erase(g_mask.tables.begin() + long(i));
            for (auto& d : g_mask.defaults)
                if (d == table) d = nullptr;
            return OBJ_DestroyObjectTrace(table, VX_HERE);
        }
    return -1;
}

// Slots run from 1 to 3. An empty slot still returns 0, with null in table.
int32_t CFG_GetDefaultMaskTable(OBJ_Object** table, int32_t slot) {
    if (!table || slot < 1 || slot > 3) return -1;
    *table = g_mask.defaults[slot - 1];
    return 0;
}

int32_t CFG_SetDefaultMaskTable(int32_t slot, OBJ_Object* table) {
    if (slot < 1 || slot > 3) return -1;
    // The table is not checked or taken over, and null empties the slot.
    g_mask.defaults[slot - 1] = table;
    return 0;
}

int32_t CFG_GetMaskTableLabel(CFG_MaskHeader* label, OBJ_Object* table) {
    MaskPrivate* p = Priv(table);
    if (!label || !p) return -1;
    *label = p->header;
    return 0;
}

int32_t CFG_GetAvailableMaskTables(OBJ_Object*** tables, int32_t* count) {
    if (!tables || !count) return -1;
    size_t n = g_mask.tables.size();
    // The caller receives a new array, but the tables in it still belong to the store. With no
    // tables one element is allocated, so the request is never for zero bytes.
    auto** out = static_cast<OBJ_Object**>(RMM_AllocName(n ? n : 1, sizeof(OBJ_Object*), VX_HERE));
    if (!out) return -1;
    for (size_t i = 0; i < n; ++i) out[i] = g_mask.tables[i];
    *tables = out;
    *count = int32_t(n);
    return 0;
}

int32_t CFG_GetMaskColorFlag(OBJ_Object* table) {
    MaskPrivate* p = Priv(table);
    return p ? p->header.colourFlag : 0;
}

int32_t CFG_GetMaskType(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b) {
    MaskPrivate* p = Priv(table);
    const vx::masks::Entry* e = p ? Lookup(p, r, g, b) : nullptr;
    if (!e) return 0;
    // The numbering differs from the entry's own: type 1, the pattern, is reported as 2 and
    // anything else as 1. 0 means no entry.
    return e->type == 1 ? 2 : 1;
}

int32_t CFG_GetMaskRGB(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b, uint8_t* outR, uint8_t* outG,
                       uint8_t* outB) {
    MaskPrivate* p = Priv(table);
    const vx::masks::Entry* e = p ? Lookup(p, r, g, b) : nullptr;
    uint8_t cr = r, cg = g, cb = b;
    if (e && e->type == 2) {
        cr = e->drawn[0];
        cg = e->drawn[1];
        cb = e->drawn[2];
        // Lookup exchanged black and white on the way in, so the drawn colour is exchanged on the
        // way out: a stored white is returned as black. A colour without a type 2 entry comes back
        // unchanged.
        Swap(cr, cg, cb);
    }
    if (outR) *outR = cr;
    if (outG) *outG = cg;
    if (outB) *outB = cb;
    return 0;
}

VXHANDLE CFG_GetMaskBrush(const SEL_DSP* dsp, OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b, VXHANDLE) try {
    MaskPrivate* p = Priv(table);
    const vx::masks::Entry* e = p ? Lookup(p, r, g, b) : nullptr;
    if (!e || e->type != 1 || !e->rows || !e->bytesPerRow || e->bitmapHeight <= 0) return 0;
    size_t bytes = size_t(e->bytesPerRow) * size_t(e->bitmapHeight);
    // Works on a copy, so inverting the pattern for one output does not alter the table.
    std::vector<uint8_t> rows(e->rows, e->rows + bytes);
    if (e->bitmapWidth == 8 && e->bytesPerRow == 4) {
        bool invert = InvertsPatterns(dsp);
        for (int32_t y = 0; y < e->bitmapHeight; ++y) {
            uint8_t v = rows[size_t(y) * 4];
            if (invert) v = uint8_t(~v);
            // An 8-pixel pattern in 4-byte rows uses just the first byte of each row, repeated
            // across all four to fill 32 pixels. Other shapes are passed on as stored and are not
            // inverted.
            memset(&rows[size_t(y) * 4], v, 4);
        }
    }
    // Device bitmaps pad their rows to 2 bytes.
    size_t stride = (size_t(e->bytesPerRow) + 1) & ~size_t(1);
    // A row of 3 bytes gets a stride of 4 with a zero at its end; rows of even length are
    // unchanged.
    std::vector<uint8_t> padded(stride * size_t(e->bitmapHeight), 0);
    for (int32_t y = 0; y < e->bitmapHeight; ++y)
        memcpy(&padded[size_t(y) * stride], &rows[size_t(y) * e->bytesPerRow], e->bytesPerRow);
    return os::bitmap::CreateBitmap(int32_t(e->bytesPerRow) * 8, e->bitmapHeight, 1, 1, padded.data());
} VX_ON_ALLOC_FAILURE(0)

double CFG_GetMaskWidth(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b, double def, double resolution) {
    MaskPrivate* p = Priv(table);
    if (!p) return def;
    const CFG_MaskHeader& h = p->header;
    // With source 0 the table's own width acts as a threshold: 1/100 in unit 1 at 300 is 3 pixels,
    // so a default of 5 is returned as it is, while a default of 2 goes on to the entry's width.
    // Source 1 skips this test, and other values keep the default.
    if (h.widthSource == 0) {
        double w;
        if (h.widthUnit == 0 || h.widthDenominator == 0 ||
            !Convert(h.widthNumerator, h.widthDenominator, h.widthUnit, resolution, &w))
            return def;
        if (w < def) return def;
    } else if (h.widthSource != 1) {
        return def;
    }
    const vx::masks::Entry* e = Lookup(p, r, g, b);
    // An entry can decline to give a width through noWidth 2, a zero unit or a zero denominator;
    // the default then stands.
    if (!e || e->noWidth == 2 || e->widthUnit == 0 || e->widthDenominator == 0) return def;
    double w;
    return Convert(e->widthNumerator, e->widthDenominator, e->widthUnit, resolution, &w) ? w : def;
}
