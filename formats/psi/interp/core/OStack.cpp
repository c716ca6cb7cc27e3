// Cells, arrays, the chained hash table, dictionaries and the name pool.
#include <cstdlib>
#include <cstring>

#include "FFs.h"
#include "ps.h"

// Builds the interpreter's cells and the containers made of them: arrays, a chained hash table,
// dictionaries on top of that table, a pool of interned names, and file objects over three
// standard streams. Storage comes from PS_VMAlloc, and a cell refers to it through a pointer kept
// in its payload bytes. A dictionary stores each entry as a pair of adjacent cells, key then
// value, and PS_Load searches the dictionary stack for it. Changes to dictionaries from an earlier
// save level are recorded for undo, and g_ps->restoring and g_ps->keptNode let a restore put old
// pairs and nodes back in place. The context g_ps must exist before dictionaries, names or
// standard files are used, apart from the few functions that test for it.
void* PS_Ptr(const PsObject* o) {
    void* p;
    std::memcpy(&p, o->v.bytes, sizeof p);
    return p;
}

// The pointer is copied bytewise because it lives in a byte payload, so neither alignment nor the
// payload's declared type matters.
void PS_SetPtr(PsObject* o, const void* p) { std::memcpy(o->v.bytes, &p, sizeof p); }

namespace {
// Zeroing the whole cell gives attr, length, level and unused payload bytes a known value. Since
// it wipes the cell first, anything a maker needs from that same cell must be read before the
// call.
void clear(PsObject* o, uint8_t type) {
    std::memset(o, 0, sizeof *o);
    o->type = type;
}
}  // namespace

void PS_MakeInteger(PsObject* o, int32_t v) { clear(o, PS_TINT); o->v.i = v; }
void PS_MakeReal(PsObject* o, double v) { clear(o, PS_TREAL); o->v.r = float(v); }
// Any nonzero input is stored as 1, so two true values compare and hash alike.
void PS_MakeBoolean(PsObject* o, int32_t v) { clear(o, PS_TBOOL); o->v.i = v ? 1 : 0; }
void PS_MakeMark(PsObject* o, int32_t kind) { clear(o, PS_TMARK); o->v.i = kind; }
void PS_MakeNull(PsObject* o) { clear(o, PS_TNULL); }
void PS_MakeStopMarker(PsObject* o) { clear(o, PS_TSTOP); }
void PS_MakeOperator(PsObject* o, int32_t index) {
    clear(o, PS_TOPER);
    o->attr = PS_AEXEC;
    o->v.i = index;
}
void PS_MakeFile(PsObject* o, PsStream* s) { clear(o, PS_TFILE); PS_SetPtr(o, s); }
void PS_MakeSave(PsObject* o, int32_t level) { clear(o, PS_TSAVE); o->v.i = level; }
void PS_MakeGState(PsObject* o, void* g) { clear(o, PS_TGSTATE); PS_SetPtr(o, g); }
// Keeps only the address of the bytes, which must therefore outlive the cell and its copies. The
// length is explicit and no terminator is needed.
void PS_MakeString(PsObject* o, const void* bytes, int32_t length) {
    clear(o, PS_TSTRING);
    o->length = length;
    PS_SetPtr(o, bytes);
}
// The text goes into the cell itself, cut at PS_NAME_MAX bytes and terminated. A negative length
// means text is NUL-terminated. The text must not lie inside *o, because clear wipes it before the
// copy.
void PS_MakeName(PsObject* o, const char* text, int32_t length) {
    clear(o, PS_TNAME);
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    if (n > PS_NAME_MAX) n = PS_NAME_MAX;
    std::memcpy(o->v.text, text, n);
    o->v.text[n] = 0;
    o->length = int32_t(n);
}
// Unlike PS_MakeName, this stores a pointer to the text, not the text itself.
void PS_MakeNameRef(PsObject* o, const char* interned, int32_t length) {
    clear(o, PS_TNAMEREF);
    o->length = length;
    PS_SetPtr(o, interned);
}
// Reads "12 0 R" as number 12 and generation 0: strtol stops at the first blank and the second
// number starts after it. Without a blank the generation is 0.
void PS_MakeIndirectRef(PsObject* o, const char* text) {
    clear(o, PS_TREF);
    o->v.ref[0] = int32_t(std::strtol(text, nullptr, 10));
    const char* blank = std::strchr(text, ' ');
    o->v.ref[1] = blank ? int32_t(std::strtol(blank + 1, nullptr, 10)) : 0;
}
void PS_MakeIndirectRef(PsObject* o, int32_t number, int32_t generation) {
    clear(o, PS_TREF);
    o->v.ref[0] = number;
    o->v.ref[1] = generation;
}
void PS_MakeStreamData(PsObject* o, const void* data, int32_t count) {
    clear(o, PS_TDATA);
    o->length = count;
    PS_SetPtr(o, data);
}
// Besides filling the cell, this writes count into the stream's capacity, so a stream shared with
// other cells changes for them too. A null stream is allowed.
void PS_MakePdfStream(PsObject* o, int32_t count, int32_t start, PsStream* s) {
    clear(o, PS_TDATA);
    o->length = count;
    o->extra = start;
    PS_SetPtr(o, s);
    if (s) s->capacity = count;
}

// The integer is converted while the argument is evaluated, before PS_MakeReal clears the cell.
// Cells of other types are left alone.
void PS_IntToReal(PsObject* o) {
    if (o->type == PS_TINT) PS_MakeReal(o, double(o->v.i));
}

// Codes 10 and 18 share one name, and code 8 gives empty text. Codes without a case, such as 9 or
// 11, give nullptr, so the result needs a test before use.
const char* PS_TypeNameText(int type) {
    switch (type) {
    case 0: return "null";
    case 1: return "integer";
    case 2: return "real";
    case 3: return "boolean";
    case 4: return "operator";
    case 5: return "mark";
    case 6: return "file";
    case 7: return "save";
    case 8: return "";
    case 10: return "array";
    case 12: return "dict";
    case 14: return "name";
    case 15: return "string";
    case 16: return "path";
    case 17: return "gstate";
    case 18: return "array";
    case 19: return "reference";
    case 20: return "streamdata";
    default: return nullptr;
    }
}

// ---- arrays ----
int PS_MakeArray(PsObject* o, int attr, int32_t n) {
    if (n < 0) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    // The cells are allocated before o is touched, so a failed call leaves the caller's object as
    // it was.
    auto* cells = static_cast<PsObject*>(PS_VMAlloc(sizeof(PsObject) * size_t(n)));
    if (!cells) return 2;
    for (int32_t i = 0; i < n; ++i) PS_MakeNull(&cells[i]);
    clear(o, PS_TARRAY);
    o->attr = uint8_t(attr);
    o->length = n;
    PS_SetPtr(o, cells);
    return 0;
}

// Besides plain arrays this accepts PS_TBOS cells. A wrong type returns 2 without setting an
// error, while a bad index also sets a range error.
int PS_ArrayGet(const PsObject* a, int32_t i, PsObject* out) {
    if (a->type != PS_TARRAY && a->type != PS_TBOS) return 2;
    if (i < 0 || i >= a->length) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    *out = PS_ArrayOf(a)[i];
    return 0;
}

// The checks run in the order type, range, access, and the first to fail decides both the error
// set and the return code.
int PS_ArrayPut(const PsObject* a, int32_t i, const PsObject* v) {
    if (a->type != PS_TARRAY) {
        PS_SetError(PSE_TYPECHECK);
        return 6;
    }
    if (i < 0 || i >= a->length) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    if (a->attr & PS_AACCESS) {
        PS_SetError(PSE_INVALIDACCESS);
        return 2;
    }
    PsObject* cell = &PS_ArrayOf(a)[i];
    // A value equal to what the cell holds is not written again.
    if (!PS_SameObject(cell, v)) *cell = *v;
    return 0;
}

// The result is a view: it shares a's cells, so a put through either is seen by both. With length
// 5, start 2 and count 3 pass, because 2 + 3 is not above 5, and cover cells 2 to 4. The sum is
// taken in 64 bits so that it cannot overflow.
int PS_ArrayInterval(const PsObject* a, int32_t start, int32_t count, PsObject* out) {
    if (a->type != PS_TARRAY) return 2;
    if (start < 0 || count < 0 || int64_t(start) + count > a->length) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    *out = *a;
    out->length = count;
    PS_SetPtr(out, PS_ArrayOf(a) + start);
    return 0;
}

int PS_ArrayPutInterval(const PsObject* dst, const PsObject* src, int32_t index) {
    if (dst->type != PS_TARRAY) {
        PS_SetError(PSE_TYPECHECK);
        return 5;
    }
    // Range and access are settled for the whole interval before the first cell is written, so a
    // rejected call changes nothing.
    if (index < 0 || int64_t(index) + src->length > dst->length) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    if (dst->attr & PS_AACCESS) {
        PS_SetError(PSE_INVALIDACCESS);
        return 2;
    }
    for (int32_t i = 0; i < src->length; ++i)
        if (PS_ArrayPut(dst, index + i, &PS_ArrayOf(src)[i]) != 0) return 1;
    return 0;
}

// Only the low four bits of attr take part. Names compare by text, but strings, arrays and
// dictionaries compare by address, so two strings with the same bytes in different places are not
// the same object.
int PS_SameObject(const PsObject* a, const PsObject* b) {
    if ((a->attr & 0x0F) != (b->attr & 0x0F) || a->type != b->type || a->length != b->length)
        return 0;
    if (a->type == PS_TNAME) return std::strcmp(a->v.text, b->v.text) == 0;
    switch (a->type) {
    case PS_TINT: case PS_TREAL: case PS_TBOOL: case PS_TOPER: case PS_TMARK: case PS_TSAVE:
        return a->v.i == b->v.i;
    case PS_TREF:
        return a->v.ref[0] == b->v.ref[0] && a->v.ref[1] == b->v.ref[1];
    default:
        return PS_Ptr(a) == PS_Ptr(b);
    }
}

// ---- hash tables ----
namespace {
// A fixed permutation of 0..255 (made once by a shuffle with a fixed seed).
const unsigned char kPearson[256] = {
#include "pearson.inc"
};
}  // namespace

// Two passes over the same permutation, started from different values, supply the low and high
// byte of the hash. With n = 0 the result is 85 * 256 + 170 = 21930, which falls in bucket 426 of
// a 512-bucket table.
uint16_t PS_PearsonHash(const void* bytes, size_t n) {
    unsigned h1 = 170, h2 = 85;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        h1 = kPearson[h1 ^ p[i]];
        h2 = kPearson[h2 ^ p[i]];
    }
    return uint16_t(h2 * 256 + h1);
}

// The callbacks define what a key is. A null copy stores the caller's pointer itself, and null
// release or free skips that step on removal. Hash and equal are required, and keys that compare
// equal must hash alike.
PsHashTable* PS_HashNew(int32_t buckets, PsHashNode* (*alloc)(), void (*free)(PsHashNode*),
                        void* (*copy)(void*), void (*release)(void*),
                        uint16_t (*hash)(const void*), int (*equal)(const void*, const void*)) {
    // The count is rounded up to a power of two and capped at 512: 100 gives 128, 0 gives 1 and
    // 5000 gives 512. Bucket selection masks with buckets - 1, which works only for powers of two.
    int32_t b = 1;
    while (b < buckets && b < 512) b <<= 1;
    auto* t = static_cast<PsHashTable*>(PS_VMAlloc(sizeof(PsHashTable)));
    if (!t) return nullptr;
    std::memset(t, 0, sizeof *t);
    t->heads = static_cast<PsHashNode**>(PS_VMAlloc(sizeof(PsHashNode*) * size_t(b)));
    if (!t->heads) return nullptr;
    std::memset(t->heads, 0, sizeof(PsHashNode*) * size_t(b));
    t->buckets = b;
    t->allocNode = alloc;
    t->freeNode = free;
    t->copyKey = copy;
    t->releaseKey = release;
    t->hash = hash;
    t->equal = equal;
    return t;
}

int32_t PS_HashCount(const PsHashTable* t) { return t ? t->count : 0; }

namespace {
int32_t bucketOfHash(const PsHashTable* t, uint16_t hash) { return int32_t(hash & 0x1FF) & (t->buckets - 1); }
int32_t bucketOf(const PsHashTable* t, const void* key) { return bucketOfHash(t, t->hash(key)); }

// Returns the stored key, not the probe. For a dictionary that is the address of the pair, so the
// value is the next cell.
void* findIn(const PsHashTable* t, const void* key, int32_t bucket) {
    for (PsHashNode* n = t->heads[bucket]; n; n = n->next)
        if (t->equal(n->key, key)) return n->key;
    return nullptr;
}

// Declared early because insertAbsent recognises a dictionary table by comparing its allocNode
// with this function.
PsHashNode* dictAllocNode();

// A key known to be absent, into its bucket (as PS_HashInsert would put it).
void* insertAbsent(PsHashTable* t, void* key, int32_t bucket) {
    PsHashNode* n;
    void* stored;
    // During a restore the general path is taken instead: dictAllocNode can then hand back the
    // kept node and dictCopyKey returns the key itself, so the old pair returns at its old
    // address.
    if (t->allocNode == dictAllocNode && !g_ps->restoring) {
        // A dictionary's node and its pair share one VM block: the bytes VM counts are those
        // of the two blocks.
        auto* block = static_cast<unsigned char*>(PS_VMAlloc(sizeof(PsHashNode) + 2 * sizeof(PsObject)));
        if (!block) return nullptr;
        n = reinterpret_cast<PsHashNode*>(block);
        stored = block + sizeof(PsHashNode);
        // Two cells are copied, so the key passed in must be a complete key and value pair,
        // although hashing reads only the first cell.
        std::memcpy(stored, key, 2 * sizeof(PsObject));
    } else {
        n = t->allocNode();
        if (!n) return nullptr;
        stored = t->copyKey ? t->copyKey(key) : key;
        if (!stored) return nullptr;
    }
    // The table changes only once node and key both exist, so a failed allocation leaves chain and
    // count intact. New nodes go to the front of their chain.
    n->key = stored;
    n->next = t->heads[bucket];
    t->heads[bucket] = n;
    ++t->count;
    return stored;
}
}  // namespace

void* PS_HashFind(const PsHashTable* t, const void* key) {
    if (!t) return nullptr;
    return findIn(t, key, bucketOf(t, key));
}

// With replace 0 an existing key wins and its stored address is returned. Otherwise the stored key
// is released and replaced while its node stays in the chain. A new key whose allocation fails
// gives nullptr.
void* PS_HashInsert(PsHashTable* t, void* key, int replace) {
    const int32_t b = bucketOf(t, key);
    for (PsHashNode* n = t->heads[b]; n; n = n->next) {
        if (!t->equal(n->key, key)) continue;
        if (!replace) return n->key;
        if (t->releaseKey) t->releaseKey(n->key);
        n->key = t->copyKey ? t->copyKey(key) : key;
        return n->key;
    }
    return insertAbsent(t, key, b);
}

int PS_HashRemove(PsHashTable* t, const void* key) {
    const int32_t b = bucketOf(t, key);
    // Walking the links rather than the nodes lets the head and a middle node be unlinked by the
    // same assignment.
    for (PsHashNode** p = &t->heads[b]; *p; p = &(*p)->next) {
        if (!t->equal((*p)->key, key)) continue;
        PsHashNode* n = *p;
        *p = n->next;
        --t->count;
        // A walk about to visit the removed node is moved on to its successor, so entries can be
        // removed while iterating.
        if (t->iterNode == n) t->iterNode = n->next;
        if (t->releaseKey) t->releaseKey(n->key);
        if (t->freeNode) t->freeNode(n);
        return 1;
    }
    return 0;
}

// The walk's position is stored in the table, so each table supports one walk at a time, and a
// rewind has to come before the first PS_HashNext.
void PS_HashRewind(PsHashTable* t) {
    t->iterBucket = 0;
    t->iterNode = t->heads[0];
}

void* PS_HashNext(PsHashTable* t) {
    while (!t->iterNode) {
        if (++t->iterBucket >= t->buckets) return nullptr;
        t->iterNode = t->heads[t->iterBucket];
    }
    PsHashNode* n = t->iterNode;
    // The position advances before the key is returned, so the caller may remove that entry and
    // carry on.
    t->iterNode = n->next;
    return n->key;
}

// Counts entries in the same order as PS_HashNext without disturbing its position. Each call
// starts again at bucket 0, so visiting a whole table by index costs quadratic time.
void* PS_HashAt(PsHashTable* t, int32_t i) {
    const int16_t wanted = int16_t(i);
    if (wanted < 0) return nullptr;
    int32_t k = 0;
    for (int32_t b = 0; b < t->buckets; ++b)
        for (PsHashNode* n = t->heads[b]; n; n = n->next)
            if (k++ == wanted) return n->key;
    return nullptr;
}

// ---- dictionaries ----
namespace {
// The kept node is handed out once and the slot emptied, so it cannot end up in two chains.
PsHashNode* dictAllocNode() {
    if (g_ps->restoring && g_ps->keptNode) {
        PsHashNode* n = g_ps->keptNode;
        g_ps->keptNode = nullptr;
        return n;
    }
    return static_cast<PsHashNode*>(PS_VMAlloc(sizeof(PsHashNode)));
}

// A removed node is parked, not released. There is a single slot, so PS_DictUndef collects the
// node right after the removal.
void dictFreeNode(PsHashNode* n) { g_ps->keptNode = n; }

void* dictCopyKey(void* key) {
    if (g_ps->restoring) return key;
    auto* pair = static_cast<PsObject*>(PS_VMAlloc(2 * sizeof(PsObject)));
    if (pair) std::memcpy(pair, key, 2 * sizeof(PsObject));
    return pair;
}

// A name and a string with the same bytes hash alike, as they must because dictEqual treats them
// as one key. Integers and reals hash their raw payload and stay separate keys: 1 and 1.0 are
// different entries.
uint16_t dictHash(const void* key) {
    const auto* o = static_cast<const PsObject*>(key);
    switch (o->type) {
    case PS_TNAME:
        return PS_PearsonHash(o->v.text, size_t(o->length));
    case PS_TSTRING:
        return PS_PearsonHash(PS_Ptr(o), size_t(o->length > 0 ? o->length : 0));
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        return PS_PearsonHash(o->v.bytes, 4);
    case PS_TARRAY: case PS_TDICT: {
        // The pointer's low word.
        return PS_PearsonHash(o->v.bytes, 4);
    }
    // The remaining types share bucket 0, where dictEqual goes by type alone, so every null key is
    // the same key.
    default:
        return 0;
    }
}

bool textOf(const PsObject* o, const char** p, int32_t* n) {
    if (o->type == PS_TNAME) {
        *p = o->v.text;
        *n = o->length;
        return true;
    }
    if (o->type == PS_TSTRING) {
        *p = static_cast<const char*>(PS_Ptr(o));
        *n = o->length;
        return true;
    }
    return false;
}

int dictEqual(const void* ka, const void* kb) {
    const auto* a = static_cast<const PsObject*>(ka);
    const auto* b = static_cast<const PsObject*>(kb);
    const char *pa, *pb;
    int32_t na, nb;
    // Names and strings are matched by content across the two types. Testing for length 0 first
    // keeps memcmp away from the pointer of an empty string.
    if (textOf(a, &pa, &na) && textOf(b, &pb, &nb))
        return na == nb && (na == 0 || std::memcmp(pa, pb, size_t(na)) == 0);
    if (a->type != b->type) return 0;
    switch (a->type) {
    case PS_TINT: case PS_TBOOL: case PS_TOPER: case PS_TMARK: case PS_TFILE: case PS_TSAVE:
        return a->type == PS_TFILE ? PS_Ptr(a) == PS_Ptr(b) : a->v.i == b->v.i;
    case PS_TREAL:
        return a->v.r == b->v.r;
    case PS_TARRAY: case PS_TDICT:
        return PS_Ptr(a) == PS_Ptr(b);
    default:
        return 1;
    }
}

// A dictionary's probe against a stored key, as dictEqual decides: name against name, the
// usual case of every executed name, without the call and with a first-byte test before memcmp.
[[gnu::always_inline]] inline bool sameKey(const PsObject* stored, const PsObject* key) {
    if (stored->type == PS_TNAME && key->type == PS_TNAME) {
        const int32_t n = key->length;
        return stored->length == n &&
               (n == 0 || (stored->v.text[0] == key->v.text[0] && std::memcmp(stored->v.text, key->v.text, size_t(n)) == 0));
    }
    return dictEqual(stored, key) != 0;
}

[[gnu::always_inline]] inline const void* findInDict(const PsHashTable* t, const PsObject* key, int32_t bucket) {
    for (PsHashNode* n = t->heads[bucket]; n; n = n->next)
        if (sameKey(static_cast<const PsObject*>(n->key), key)) return n->key;
    return nullptr;
}

// Decides whether a change needs undoing on restore. A local dictionary made at level 1 and
// changed at level 2 is recorded; one made at level 2 is not, and neither is a global one or a
// change made by the restore itself.
bool recorded(const PsDict* d) {
    return !d->global && !g_ps->restoring && d->level < PS_CurrentLevel();
}

// Cells of these types keep the level they carry when stored in a dictionary; PS_DictPut stamps
// the others with the current level.
bool composite(const PsObject* v) { return v->type == PS_TARRAY || v->type == PS_TDICT; }
}  // namespace

// The capacity is only the number reported as the maximum length, since the table has 512 buckets
// whatever is asked. A request for 40000 is kept in capacityWide and clipped to 32767 in the
// 16-bit field. The object is written last, so failure leaves it unchanged.
int PS_MakeDict(PsObject* o, int32_t capacity) {
    auto* d = static_cast<PsDict*>(PS_VMAlloc(sizeof(PsDict)));
    if (!d) return 1;
    std::memset(d, 0, sizeof *d);
    if (capacity < 0) capacity = 0;
    d->capacityWide = capacity;
    d->capacity = int16_t(capacity > 32767 ? 32767 : capacity);
    d->level = int16_t(PS_CurrentLevel());
    d->global = int16_t(PS_AllocMode());
    d->table = PS_HashNew(512, dictAllocNode, dictFreeNode, dictCopyKey, nullptr, dictHash, dictEqual);
    if (!d->table) return 1;
    clear(o, PS_TDICT);
    o->level = int16_t(PS_CurrentLevel());
    PS_SetPtr(o, d);
    return 0;
}

int32_t PS_DictLength(const PsDict* d) { return d ? d->table->count : 0; }
int32_t PS_DictMaxLength(const PsDict* d) { return d ? d->capacityWide : 0; }

// The keys' hash and equality read a pair's first cell only: a key is its own probe.
int PS_DictGet(PsDict* d, const PsObject* key, PsObject* out) {
    if (!d) return 1;
    // The inlined probe is valid only when the table uses both dictionary functions; other tables
    // go through their own callbacks.
    const PsHashTable* t = d->table;
    const auto* pair = static_cast<const PsObject*>(
        t && t->hash == dictHash && t->equal == dictEqual ? findInDict(t, key, bucketOfHash(t, dictHash(key)))
                                                          : PS_HashFind(t, key));
    // A missing key returns 1 without setting an error and leaves out untouched.
    if (!pair) return 1;
    *out = pair[1];
    return 0;
}

int PS_DictGetStr(PsDict* d, const char* key, PsObject* out) {
    PsObject k;
    PS_MakeName(&k, key);
    return PS_DictGet(d, &k, out);
}

int PS_Load(const PsObject* key, PsObject* out) {
    if (!g_ps) return 1;
    // Every executed name comes here and most go down to systemdict: the stack's cells are
    // walked in place, and an empty bucket is the usual answer of each dictionary above.
    const PsStack& ds = g_ps->dstack;
    // The walk runs from the newest dictionary at top towards limit, so a definition higher on the
    // stack hides those below it.
    const PsObject* d = ds.base ? ds.top : nullptr;
    const PsObject* const end = ds.base ? ds.limit : nullptr;
    PsContext::DictHeads* const kept = g_ps->dictHeads;
    constexpr size_t kKept = sizeof g_ps->dictHeads / sizeof g_ps->dictHeads[0];
    // A freed block may hold a new dictionary at an old one's address: kept heads are of no VM freed since.
    const uint64_t frees = PS_VMFreeCount();
    // The dictionaries share one hash: the key is hashed once for the whole stack.
    bool hashed = false;
    uint16_t hash = 0;
    for (; d < end; ++d) {
        if (d->type != PS_TDICT) continue;
        const PsDict* dict = PS_DictOf(d);
        if (!dict) continue;
        // Slots are numbered from the bottom of the stack, so pushing or popping dictionaries does
        // not renumber those underneath. With three entries the top one is slot 2 and the bottom
        // one slot 0.
        const size_t slot = size_t(end - 1 - d);
        PsHashNode* const* heads;
        int32_t mask;
        if (slot < kKept && kept[slot].dict == dict && kept[slot].frees == frees) {
            heads = kept[slot].heads, mask = kept[slot].mask;
        } else {
            const PsHashTable* t = dict->table;
            if (!t) continue;
            if (t->hash != dictHash || t->equal != dictEqual) {
                const auto* pair = static_cast<const PsObject*>(t->hash == dictHash
                    ? findIn(t, key, bucketOfHash(t, (hashed ? hash : (hashed = true, hash = dictHash(key)))))
                    : PS_HashFind(t, key));
                // A stop marker as the value counts as not found here, and the search continues in
                // the dictionaries below.
                if (pair && pair[1].type != PS_TSTOP) {
                    PS_CopyCell(out, &pair[1]);
                    return 0;
                }
                continue;
            }
            // The mask merges the two steps of bucketOfHash and has to select the same bucket: 511
            // for 512 buckets.
            heads = t->heads, mask = (t->buckets - 1) & 0x1FF;
            // Heads and mask can be kept because inserting and removing change only the chains;
            // nothing here replaces the bucket array or its size after PS_HashNew.
            if (slot < kKept) kept[slot] = PsContext::DictHeads{dict, heads, frees, mask};
        }
        if (!hashed) hash = dictHash(key), hashed = true;
        const PsHashNode* n = heads[hash & mask];
        for (; n; n = n->next)
            if (sameKey(static_cast<const PsObject*>(n->key), key)) break;
        if (!n) continue;
        const auto* pair = static_cast<const PsObject*>(n->key);
        if (pair[1].type != PS_TSTOP) {
            // Last: out may be the key itself.
            PS_CopyCell(out, &pair[1]);
            return 0;
        }
    }
    // A name the built-in procedures may define, before they ran.
    if (g_ps->builtinsPending && PS_EnsureBuiltins() == 0 && !g_ps->builtinsPending) return PS_Load(key, out);
    // Reached when no dictionary supplies the key and the built-ins offer no retry. The retry
    // above requires the pending flag to have cleared, so it cannot recurse endlessly.
    return 1;
}

int PS_LoadStr(const char* key, PsObject* out) {
    PsObject k;
    PS_MakeName(&k, key);
    return PS_Load(&k, out);
}

namespace {
// Replaces the array in v with a copy allocated in mode 1, then puts the previous mode back on
// success and failure alike. The copy is one level deep: nested arrays still share their cells.
int copyArrayGlobal(PsObject* v) {
    const int32_t mode = PS_AllocMode();
    PS_SetAllocMode(1);
    PsObject copy;
    const int r = PS_MakeArray(&copy, v->attr, v->length);
    if (r == 0) {
        std::memcpy(PS_ArrayOf(&copy), PS_ArrayOf(v), sizeof(PsObject) * size_t(v->length));
        *v = copy;
    }
    PS_SetAllocMode(mode);
    return r;
}
}  // namespace

int PS_DictPut(PsDict* d, const PsObject* key, const PsObject* value) {
    if (!d) return 0;
    // Working on a copy keeps the array replacement below from altering the caller's cell.
    PsObject v = *value;
    if (g_ps->mode != 0 && g_ps->mode != 1 && v.type == PS_TARRAY && !g_ps->initialising &&
        g_ps->allocIndex > 0)
        copyArrayGlobal(&v);
    PsHashTable* t = d->table;
    const int32_t bucket = bucketOf(t, key);
    auto* pair = static_cast<PsObject*>(findIn(t, key, bucket));
    const int16_t level = int16_t(PS_CurrentLevel());
    if (pair) {
        if (PS_SameObject(&pair[1], &v)) return 0;
        // The undo entry has to be made before the overwrite, while the cell still holds the old
        // value. A simple value is then stamped with the current level, so at level 2 the first
        // put over a level 0 cell records, and a second finds 2 < 2 false and does not.
        if (recorded(d) && pair[1].level < level) PS_RecordCellUndo(&pair[1]);
        pair[1] = v;
        if (!composite(&v)) pair[1].level = level;
        return 0;
    }
    // A full dictionary grows its limit instead of failing: 10 entries at limit 10 give a new
    // limit of 22. The bucket array stays the same size.
    if (d->table->count >= d->capacityWide) {
        const int64_t grown = int64_t(d->table->count) * 2 + 2;
        d->capacityWide = int32_t(grown > INT32_MAX ? INT32_MAX : grown);
        d->capacity = int16_t(d->capacityWide > 32767 ? 32767 : d->capacityWide);
    }
    PsObject fresh[2];
    fresh[0] = *key;
    fresh[1] = v;
    if (!composite(&v)) fresh[1].level = level;
    auto* stored = static_cast<PsObject*>(insertAbsent(t, fresh, bucket));
    // A key that is new to an older dictionary is undone by removing it again.
    if (stored && recorded(d)) PS_RecordRemoveUndo(d, stored);
    return 0;
}

int PS_DictUndef(PsDict* d, const PsObject* key) {
    if (!d) return 1;
    PsObject probe[2];
    probe[0] = *key;
    auto* pair = static_cast<PsObject*>(PS_HashFind(d->table, probe));
    if (!pair) return 1;
    PS_HashRemove(d->table, pair);
    // PS_HashRemove has just parked the node in keptNode through dictFreeNode. It is taken out and
    // the slot cleared at once, so no later allocation picks it up. The pair stays readable
    // because dictionary tables have no releaseKey, and the undo entry needs both to reinsert
    // them.
    PsHashNode* node = g_ps->keptNode;
    g_ps->keptNode = nullptr;
    if (recorded(d)) PS_RecordReinsertUndo(d, pair, node);
    return 0;
}

// Entries of dst with the same key are overwritten and its other entries stay. The walk uses src's
// own iterator, so it ends any other walk in progress on src.
int PS_DictCopyAll(PsDict* dst, PsDict* src) {
    if (!dst || !src) return 0;
    PS_HashRewind(src->table);
    while (auto* pair = static_cast<PsObject*>(PS_HashNext(src->table))) PS_DictPut(dst, &pair[0], &pair[1]);
    return 0;
}

// out must have room for two cells, the key followed by the value.
int PS_DictGetByIndex(PsDict* d, int32_t i, PsObject* out) {
    if (!d) return 1;
    auto* pair = static_cast<PsObject*>(PS_HashAt(d->table, i));
    if (!pair) return 1;
    out[0] = pair[0];
    out[1] = pair[1];
    return 0;
}

// The built-ins are set up before the lookup so that names they define can be found.
int PS_SystemDictGet(const char* key, PsObject* out) {
    PS_EnsureBuiltins();
    PsObject* sys = PS_SystemDict();
    return sys ? PS_DictGetStr(PS_DictOf(sys), key, out) : 1;
}

PsObject* PS_SystemDict() {
    if (!g_ps) return nullptr;
    const int32_t n = PS_StackCount(&g_ps->dstack);
    return n > 0 ? PS_StackAt(&g_ps->dstack, n - 1) : nullptr;
}

// ---- the name pool ----
namespace {
// Switches allocation to mode 1 for the enclosing block and restores the earlier mode on every way
// out, so pool storage does not depend on the mode in force when a name is first seen.
struct GlobalScope {
    int32_t saved;
    GlobalScope() : saved(PS_AllocMode()) { PS_SetAllocMode(1); }
    ~GlobalScope() { PS_SetAllocMode(saved); }
};
PsHashNode* nameAllocNode() {
    GlobalScope g;
    return static_cast<PsHashNode*>(PS_VMAlloc(sizeof(PsHashNode)));
}
// Copies the text with its terminator, so the caller's buffer may be temporary.
void* nameCopyKey(void* key) {
    GlobalScope g;
    const size_t n = std::strlen(static_cast<const char*>(key));
    auto* p = static_cast<char*>(PS_VMAlloc(n + 1));
    if (p) std::memcpy(p, key, n + 1);
    return p;
}
uint16_t nameHash(const void* key) {
    return PS_PearsonHash(key, std::strlen(static_cast<const char*>(key)));
}
int nameEqual(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
}  // namespace

// Installs the same callbacks as PS_InitNameTable or PS_MakeDict and has to stay in step with
// them: insertAbsent, PS_DictGet and PS_Load recognise dictionary tables by comparing these
// pointers.
void PS_TableFunctions(int pool, PsHashTable* t) {
    t->allocNode = pool ? nameAllocNode : dictAllocNode;
    t->freeNode = pool ? nullptr : dictFreeNode;
    t->copyKey = pool ? nameCopyKey : dictCopyKey;
    t->releaseKey = nullptr;
    t->hash = pool ? nameHash : dictHash;
    t->equal = pool ? nameEqual : dictEqual;
}

int PS_InitNameTable() {
    GlobalScope g;
    g_ps->names = PS_HashNew(512, nameAllocNode, nullptr, nameCopyKey, nullptr, nameHash, nameEqual);
    return g_ps->names ? 0 : 1;
}

// Equal texts yield the same pooled pointer, so interned names can be compared by address. With
// add 0 this only looks up, and nullptr means the name is absent or there is no pool.
const char* PS_InternName(const char* text, int add) {
    if (!g_ps || !g_ps->names) return nullptr;
    if (auto* p = static_cast<const char*>(PS_HashFind(g_ps->names, text))) return p;
    if (!add) return nullptr;
    return static_cast<const char*>(PS_HashInsert(g_ps->names, const_cast<char*>(text), 0));
}

// ---- standard files ----
PsStream* (*PS_StdFileFactory)(int which) = nullptr;

// The factory is optional. Without one, or when it returns null, a null stream fills the slot.
int PS_InitStdFiles() {
    for (int i = 0; i < 3; ++i) {
        PsStream* s = PS_StdFileFactory ? PS_StdFileFactory(i) : nullptr;
        g_ps->stdFiles[i] = s ? s : PS_NewNullStream();
    }
    return 0;
}

int PS_ReleaseStdFiles() {
    // Clearing each slot after its release makes PS_WriteStdout drop later output instead of using
    // a released stream.
    for (auto& s : g_ps->stdFiles) {
        PS_ReleaseStream(s);
        s = nullptr;
    }
    return 0;
}

// The slot takes over the stream, which is released by the next replacement or by
// PS_ReleaseStdFiles. Indexes outside 0 to 2 are ignored, and s is then not taken over.
void PS_SetStdFile(int which, PsStream* s) {
    if (which < 0 || which > 2) return;
    PS_ReleaseStream(g_ps->stdFiles[which]);
    g_ps->stdFiles[which] = s;
}

int PS_OpenFileObject(PsObject* out, const char* name, const char* mode) {
    const size_t ml = std::strlen(mode);
    if (ml < 1 || ml > 2 || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') ||
        (ml == 2 && mode[1] != '+')) {
        PS_SetError(PSE_INVALIDFILEACCESS);
        return 1;
    }
    // The mode becomes a number: "r" is 1, "w" is 2 and "a" is 6; "r+" and "w+" are both 3, and
    // "a+" is 7.
    int m = ml == 2 ? 3 : (mode[0] == 'r' ? 1 : 2);
    if (mode[0] == 'a') m += 4;
    static const char* const special[] = {"%stdin", "%stdout", "%stderr"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, special[i]) == 0) {
            // The object shares the context's stream rather than opening one, so it refers to
            // whatever was installed at that moment.
            PS_MakeFile(out, g_ps->stdFiles[i]);
            return 0;
        }
    if (std::strcmp(name, "%statementedit") == 0 || std::strcmp(name, "%lineedit") == 0) {
        // These two names yield a file object with no stream, which PS_CheckReadable and
        // PS_CheckWritable both report as unusable.
        PS_MakeFile(out, nullptr);
        return 0;
    }
    PsStream* s = PS_OpenFileStream(name, m);
    if (!s) {
        PS_SetError(PSE_UNDEFINEDFILENAME);
        return 1;
    }
    PS_MakeFile(out, s);
    return 0;
}

// Zero means usable, as with the other status returns. Liveness is tested before readable is
// called, because that call goes through a pointer stored in the stream itself.
int PS_CheckReadable(PsStream* s) { return s && PS_IsLiveStream(s) && s->readable(s) ? 0 : 1; }
int PS_CheckWritable(PsStream* s) { return s && PS_IsLiveStream(s) && s->writable(s) ? 0 : 1; }

// Output is dropped when there is no context or no stream in slot 1. Flushing after each write
// keeps text from waiting in a buffer.
void PS_WriteStdout(const void* bytes, int32_t n) {
    PsStream* s = g_ps ? g_ps->stdFiles[1] : nullptr;
    if (!s) return;
    s->write(s, static_cast<const unsigned char*>(bytes), n);
    s->flush(s);
}
