// The current font: the one Type 1 or bare CFF program the process has open, the memory the
// engine is given (a scratch arena emptied before every call), the glyph names of character
// codes, the multiple master instance, and the cache of rendered glyph images.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fonts/type1/fnt_type1_front.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "os/never_destroyed.h"
#include "vx/rmm.h"

namespace vx::fnt {

namespace {

#include "fonts/type1/fnt_type1_name_tables.inc"

constexpr size_t kScratchBytes = 61400;
// Counts the terminator, so the longest name an entry can hold is 19 characters.
constexpr int32_t kNameField = 20;
constexpr uint32_t kBuckets = 256;

// One rendered glyph, keyed by name, the four matrix values and weight together. The entry owns
// glyph.image, a private copy made by CacheGlyphBitmap and released by FreeCache. Each entry sits
// on two lists at once, so it may be freed only when both are dropped.
struct CacheEntry {
    char name[kNameField];
    float t[4];
    int32_t weight;
    CachedGlyph glyph;
    CacheEntry* next;        // in the order added
    CacheEntry* nextInBucket;
};

// All state behind the functions here. A null face means no font is open. instance and axes are
// derived from face and are released before it, and instanceWeight has meaning only while instance
// is set.
struct CurrentFontState {
    std::string key;
    FontProgram* face = nullptr;
    int32_t multipleMaster = 0;
    int32_t kind = 0;
    FontProgram* instance = nullptr;
    int32_t instanceWeight = 0;
    bool haveAxes = false;
    BlendAxes axes{};
    CacheEntry* head = nullptr;
    CacheEntry* tail = nullptr;
    CacheEntry* buckets[kBuckets] = {};
    // entries goes back to 0 when the cache is emptied, while renders keeps counting across fonts.
    int32_t entries = 0, renders = 0;
    // Memory() sets this to 1 and hands its address to the engine. The next scratch allocation
    // sees it, rewinds the arena and clears it.
    int32_t scratchReset = 1;
    size_t scratchFill = 0;
    alignas(16) uint8_t scratch[kScratchBytes];
};
os::BuiltAtLoad<CurrentFontState> g_currentStore{};
CurrentFontState& g_current = g_currentStore.value();

// A request for zero bytes asks for one, so the result does not hang on how RMM_Alloc treats zero.
void* EngineAlloc(void*, size_t n) { return RMM_Alloc(1, n ? n : 1); }
void EngineFree(void*, void* p) {
    if (p) RMM_Free(p);
}
void* EngineScratchAlloc(void*, size_t n) {
    CurrentFontState& s = g_current;
    if (s.scratchReset) {
        s.scratchFill = 0;
        s.scratchReset = 0;
    }
    // Rounds up to a multiple of 8, so 13 becomes 16. As the arena is 16-aligned and the fill
    // moves only by such steps, each block handed out is 8-aligned.
    n = (n + 7) & ~size_t(7);
    if (s.scratchFill + n >= kScratchBytes) {
        s.scratchFill = 0;
        return nullptr;
    }
    void* p = s.scratch + s.scratchFill;
    s.scratchFill += n;
    return p;
}

// Rebuilt before every engine call, each starting with an empty arena.
const EngineMemoryOps* Memory() {
    static EngineMemoryOps ops;
    ops = EngineMemoryOps{&g_current.scratchReset, EngineAlloc, EngineFree, EngineScratchAlloc, nullptr};
    // Asking for the memory table is itself what marks the arena for emptying, so scratch blocks
    // must not be relied on after another call to Memory().
    g_current.scratchReset = 1;
    return &ops;
}

// Frees images and entries by walking the order-added list. Pointers handed out by
// CurrentGlyphImage from the cache are dead after this.
void FreeCache() {
    CurrentFontState& s = g_current;
    for (CacheEntry* e = s.head; e;) {
        CacheEntry* next = e->next;
        if (e->glyph.image) RMM_Free(e->glyph.image);
        RMM_Free(e);
        e = next;
    }
    s.head = s.tail = nullptr;
    // The buckets point at the entries just freed, so they must be cleared along with the list.
    memset(s.buckets, 0, sizeof s.buckets);
    s.entries = 0;
}

// Drops the open font after an error. The cache is left in place: its glyphs cannot be reached
// while face is null, because CurrentGlyphImage checks that first, and the next OpenCurrentFont
// empties it through SEL_CloseCurrentFont.
void ResetCurrentFont() {
    CurrentFontState& s = g_current;
    s.key.clear();
    if (s.haveAxes) FreeBlendAxes(Memory(), &s.axes);
    s.haveAxes = false;
    if (s.instance) CloseFontProgram(&s.instance, Memory());
    if (s.face) CloseFontProgram(&s.face, Memory());
    s.multipleMaster = 0;
}

uint32_t Hash(const char* name, const float t[4], int32_t weight) {
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
    uint32_t bits[4];
    // The floats are hashed by their bits, in step with the memcmp in FindCachedGlyph. As a result
    // 0.0 and -0.0 are different keys.
    memcpy(bits, t, sizeof bits);
    for (uint32_t b : bits) h = (h ^ b) * 16777619u;
    // The weight enters without a multiply, so for one name and matrix, weights 400 and 656 differ
    // by 256 and share a bucket. The full comparison in the lookup tells them apart.
    return (h ^ uint32_t(weight)) % kBuckets;
}

// Glyph names of 20 characters or more do not fit the entry's field: they are not cached.
bool Cacheable(const char* name) { return strlen(name) < size_t(kNameField); }

CacheEntry* FindCachedGlyph(const char* name, const float t[4], int32_t weight) {
    if (!Cacheable(name)) return nullptr;
    for (CacheEntry* e = g_current.buckets[Hash(name, t, weight)]; e; e = e->nextInBucket)
        if (e->weight == weight && memcmp(e->t, t, sizeof e->t) == 0 && strcmp(e->name, name) == 0) return e;
    return nullptr;
}

// Stores a copy of the glyph, leaving the caller's image with the caller. It reports nothing: a
// long name or a failed allocation just leaves the glyph uncached, which the caller finds out by
// looking it up again.
void CacheGlyphBitmap(const char* name, const float t[4], int32_t weight, const CachedGlyph& g) {
    if (!Cacheable(name)) return;
    auto* e = static_cast<CacheEntry*>(RMM_Alloc(1, sizeof(CacheEntry)));
    if (!e) return;
    memset(e, 0, sizeof *e);
    snprintf(e->name, sizeof e->name, "%s", name);
    memcpy(e->t, t, sizeof e->t);
    e->weight = weight;
    e->glyph = g;
    if (g.image) {
        // Rows are whole bytes at one bit per pixel: a width of 10 takes 2 bytes, so 12 rows add
        // 24 bytes to the header.
        const size_t bytes = offsetof(GlyphImage, rows) + size_t((g.image->width + 7) / 8) * g.image->height;
        e->glyph.image = static_cast<GlyphImage*>(RMM_Alloc(1, bytes));
        if (!e->glyph.image) {
            // The entry is not yet on either list, so freeing it here leaves the cache as it was.
            RMM_Free(e);
            return;
        }
        memcpy(e->glyph.image, g.image, bytes);
    }
    CurrentFontState& s = g_current;
    if (s.tail) s.tail->next = e;
    else s.head = e;
    s.tail = e;
    const uint32_t b = Hash(name, t, weight);
    e->nextInBucket = s.buckets[b];
    s.buckets[b] = e;
    ++s.entries;
}

// Reads the whole file into a new block that the caller must release with RMM_Free. The outputs
// are written only when the result is true, and length is the number of bytes really read.
bool ReadProgramFile(const FLR_FileSpec* file, uint8_t** out, size_t* length) {
    char full[FLR_FULLNAME_SIZE + 4] = {};
    if (!file || FLR_FullFileName(full, file->folder, file->name) != 0) return false;
    FILE* f = fopen(full, "rb");
    if (!f) return false;
    struct stat st {};
    // A size past what any font program needs is refused before anything is allocated.
    if (fstat(fileno(f), &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) > kMaxProgramBytes) {
        fclose(f);
        return false;
    }
    const size_t n = size_t(st.st_size);
    auto* b = static_cast<uint8_t*>(RMM_Alloc(1, n));
    if (!b) {
        fclose(f);
        return false;
    }
    size_t got = 0;
    while (got < n) {
        const size_t r = fread(b + got, 1, std::min<size_t>(65535, n - got), f);
        if (r == 0) break;
        got += r;
    }
    fclose(f);
    *out = b;
    *length = got;
    return true;
}

// Glyphs of a multiple master font come from its instance once SelectMasterInstance has made one,
// and from the base program until then.
const FontProgram* GlyphFace() {
    return g_current.multipleMaster && g_current.instance ? g_current.instance : g_current.face;
}

} // namespace

const char* CurrentFontKey() { return g_current.key.c_str(); }
int32_t CurrentFontKind() { return g_current.kind; }
int32_t CurrentFontIsMultipleMaster() { return g_current.multipleMaster; }
const FontProgram* CurrentInstance() { return g_current.instance; }
int32_t GlyphCacheCount() { return g_current.entries; }
int32_t GlyphCacheRenders() { return g_current.renders; }

// Opens from the embedded bytes if there are some, else from the file. The previous font is closed
// first, so a failed open leaves no font open rather than the old one.
int32_t OpenCurrentFont(const char* key, const uint8_t* embedded, uint32_t length, const FLR_FileSpec* file,
                        int32_t kind) try {
    if (SEL_CloseCurrentFont() != 0) return -1;
    uint8_t* block = nullptr;
    size_t size = 0;
    if (embedded && length) {
        block = static_cast<uint8_t*>(RMM_Alloc(1, length));
        if (!block) return -1;
        memcpy(block, embedded, length);
        size = length;
    } else {
        // With no embedded bytes, this key has nothing on disk to fall back on.
        if (!key || strcmp(key, "EmbeddedFont") == 0) return -1;
        FLR_FileSpec spec{};
        if (file) spec = *file;
        spec.vRefNum = 0;
        if (!ReadProgramFile(&spec, &block, &size)) return -1;
    }
    CurrentFontState& s = g_current;
    const int32_t rc = OpenFontProgram(block, size, Memory(), &s.face, &s.multipleMaster, kind);
    // The block is a temporary copy on both routes and is released whether or not the open
    // succeeded.
    RMM_Free(block);
    if (rc != kT1Ok) {
        ResetCurrentFont();
        return -1;
    }
    s.kind = kind == 1 ? 1 : 0;
    // Assigning the string can throw. The handler below then closes the face already opened, so no
    // font stays open without its key.
    s.key = key ? key : "";
    return 0;
} catch (...) {
    ResetCurrentFont();
    return -1;
}

// Writes the glyph name for a code, cut to fit size, and returns 0, or -1 with an empty name. An
// embedded font with a row tries its differences, then its base table, then the encoding in the
// program. Other fonts use the fixed tables, except the Symbol and ZapfDingbats names, which go
// straight to the program's encoding.
int32_t GlyphNameForCode(const FontInfoRow* row, const char* face, uint16_t code, char* name, int32_t size,
                         bool embedded) {
    if (!name || size < 1) return -1;
    name[0] = 0;
    const char* found = nullptr;
    if (embedded && row) {
        // The differences table: a count, then rows of a code and a 30-byte name.
        if (const uint8_t* d = row->encoding) {
            const int32_t count = d[0];
            for (int32_t i = 0; i < count && !found; ++i) {
                // Row i starts at byte 1 + 31 * i, so the third row starts at 63.
                const uint8_t* r = d + 1 + 31 * i;
                if (r[0] == code) {
                    // A name of the full 30 bytes has no terminator, so the length is bounded here
                    // and passed on as the print precision.
                    const size_t n = strnlen(reinterpret_cast<const char*>(r + 1), 30);
                    snprintf(name, size_t(size), "%.*s", int(n), reinterpret_cast<const char*>(r + 1));
                    // An empty name does not count as a match, and the search goes on.
                    if (name[0]) return 0;
                }
            }
        }
        // Only bits 14 to 17 choose the table: flags of 0xC005 give 0xC000, the WinAnsi table.
        // Values not listed leave table null, and the program's own encoding decides.
        const uint32_t base = row->flags & 0x3C000;
        const char* const* table = base == 0xC000 ? kWinAnsiEncoding
                                   : base == 0x4000 ? kMacRomanEncoding
                                   : base == 0x8000 ? kMacExpertEncoding
                                                    : nullptr;
        if (table && code < 256) found = table[code];
        if (table == kWinAnsiEncoding && code < 256) {
            static const uint8_t bullets[] = {127, 128, 129, 141, 142, 143, 144, 157, 158};
            for (uint8_t b : bullets)
                if (code == b) found = "bullet";
        }
    } else if (!face || (strcmp(face, "ZapfDingbats") && strcmp(face, "Symbol") && strcmp(face, "ZapfDingbats - PS") &&
                         strcmp(face, "Symbol - PS"))) {
        // Codes above 255 have no name: they draw .notdef.
        found = code < 256 ? kWinAnsiEncoding[code] : ".notdef";
        static const uint8_t bullets[] = {127, 128, 129, 141, 142, 143, 144, 157, 158};
        for (uint8_t b : bullets)
            if (code == b) found = "bullet";
        static const struct {
            uint8_t code;
            const char* name;
        } extras[] = {{1, "fi"},       {2, "fl"},      {3, "caron"},  {4, "dotaccent"}, {5, "dotlessi"}, {6, "fraction"},
                      {7, "hungarumlaut"}, {8, "lslash"}, {9, "ogonek"}, {11, "breve"},    {12, "minus"},    {14, "Lslash"}};
        // These replace whatever the table gave for the low codes.
        for (const auto& e : extras)
            if (code == e.code) found = e.name;
        snprintf(name, size_t(size), "%s", found);
        return 0;
    }
    if (found) {
        snprintf(name, size_t(size), "%s", found);
        return 0;
    }
    char* n = nullptr;
    // Reached when no table gave a name. Without an open face this counts as a bad font.
    const int32_t rc = g_current.face ? GetEncodingName(g_current.face, code, Memory(), &n) : kT1BadFont;
    if (rc != kT1Ok) {
        // A code without a glyph is an ordinary answer and keeps the font open. Other errors close
        // it.
        if (rc != kT1NoGlyph) ResetCurrentFont();
        return -1;
    }
    snprintf(name, size_t(size), "%s", n);
    EngineFree(nullptr, n);
    return 0;
}

int32_t SelectMasterInstance(const char* face, int32_t weight, int32_t width) {
    CurrentFontState& s = g_current;
    if (!s.face) return -1;
    // An instance already made for this weight is kept, which saves rebuilding it for each glyph.
    if (s.instance && s.instanceWeight == weight) return 0;
    if (s.instance) CloseFontProgram(&s.instance, Memory());
    if (s.haveAxes) FreeBlendAxes(Memory(), &s.axes);
    s.haveAxes = false;
    if (GetBlendAxes(s.face, Memory(), &s.axes) != kT1Ok) {
        ResetCurrentFont();
        return -1;
    }
    s.haveAxes = true;
    double design[16] = {};
    // Capped at the size of design, however many axes the font reports.
    const int32_t count = std::min<int32_t>(s.axes.count, 16);
    if (count > 0) design[0] = weight;
    if (count > 1) design[1] = width;
    // Numbers after underscores in the face name override the arguments: "Name_400_600" gives 400
    // for the first axis and 600 for the second.
    if (const char* u = face ? strchr(face, '_') : nullptr) {
        design[0] = atof(u + 1);
        if (const char* v = strchr(u + 1, '_')) design[1] = atof(v + 1);
    }
    const int32_t rc = MakeMasterInstance(s.face, design, count, Memory(), &s.instance);
    if (rc != kT1Ok) {
        if (rc == kT1BadFont) {
            FreeBlendAxes(Memory(), &s.axes);
            s.haveAxes = false;
        }
        ResetCurrentFont();
        return -1;
    }
    s.instanceWeight = weight;
    return 0;
}

// Returns 0 when the caller has nothing to free, 1 when it owns out->image and must pass it to
// FreeCurrentGlyphImage, and -1 on failure. An image returned with 0 belongs to the cache and
// lasts until SEL_CloseCurrentFont.
int32_t CurrentGlyphImage(const float t[4], const char* name, int32_t weight, CachedGlyph* out) {
    *out = CachedGlyph{};
    if (!g_current.face || !name) return -1;
    if (CacheEntry* e = FindCachedGlyph(name, t, weight)) {
        *out = e->glyph;
        return 0;
    }
    GlyphRequest r{const_cast<FontProgram*>(GlyphFace()), t[0], t[1], t[2], t[3], 1, name, 0, 0};
    GlyphBitmap b{};
    // Counts attempts, including failed ones, but not cache hits.
    ++g_current.renders;
    const int32_t rc = RenderGlyphBitmap(&r, Memory(), &b);
    if (rc != kT1Ok) {
        if (b.image) FreeGlyphBitmap(b.image, Memory());
        return -1;
    }
    CachedGlyph g{b.advanceX, b.advanceY, b.left, b.bottom, b.image};
    // A glyph without an image is not cached and is rendered again on each request.
    if (b.image) CacheGlyphBitmap(name, t, weight, g);
    // The caller gets the cached copy when there is one, else the engine's image to free.
    if (CacheEntry* e = b.image ? FindCachedGlyph(name, t, weight) : nullptr) {
        FreeGlyphBitmap(b.image, Memory());
        *out = e->glyph;
        return 0;
    }
    *out = g;
    return b.image ? 1 : 0;
}

// On success the caller releases the path with FreeCurrentGlyphPath.
int32_t CurrentGlyphPath(const char* name, GlyphPath** out) {
    *out = nullptr;
    if (!g_current.face) return -1;
    GlyphRequest r{const_cast<FontProgram*>(GlyphFace()), 1000, 0, 0, -1000, 0, name, 0, 0};
    return GetGlyphPath(&r, Memory(), out) == kT1Ok ? 0 : -1;
}

void FreeCurrentGlyphPath(GlyphPath* path) { FreeGlyphPath(path, Memory()); }
void FreeCurrentGlyphImage(GlyphImage* image) { FreeGlyphBitmap(image, Memory()); }

// Writes each contour as a 16-byte header followed by one record per point, and returns the bytes
// used. When space runs out or a contour's end index is out of range, it stops and returns the
// size of the contours already complete.
int32_t PathToGlyphOutline(const GlyphPath* path, uint8_t* out, int32_t capacity) {
    if (!path || !out) return 0;
    int32_t at = 0;
    auto put32 = [&](int32_t where, uint32_t v) {
        // Stores the low byte first, whatever the machine's own order.
        for (int32_t i = 0; i < 4; ++i) out[where + i] = uint8_t(v >> (8 * i));
    };
    // Converts to 16.16 fixed point, cutting toward zero: 1.5 becomes 98304 and -0.5 becomes
    // -32768.
    auto fixed = [](float v) { return uint32_t(int32_t(std::trunc(double(v) * 65536.0))); };
    int32_t i = 0;
    for (int32_t c = 0; c < path->contourCount; ++c) {
        const int32_t last = path->contourEnds[c];
        if (last < i || last >= path->pointCount) break;
        const int32_t header = at;
        if (at + 16 > capacity) return header;
        put32(at + 4, kContourClosed);
        put32(at + 8, fixed(path->points[i].x));
        put32(at + 12, fixed(path->points[i].y));
        at += 16;
        for (int32_t k = i; k <= last; ++k) {
            const GlyphPathPoint& p = path->points[k];
            // A curve record carries two controls and an end point, 4 + 24 = 28 bytes. A line
            // carries only its end point, 12 bytes.
            const int32_t n = p.hasControls ? 3 : 1;
            if (at + 4 + 8 * n > capacity) return header;   // the contour is left out whole
            out[at] = uint8_t(p.hasControls ? kCurveCubic : kCurveLine);
            out[at + 1] = 0;
            out[at + 2] = uint8_t(n);
            out[at + 3] = 0;
            at += 4;
            const float xy[6] = {p.c1x, p.c1y, p.c2x, p.c2y, p.x, p.y};
            // Starting at index 4 skips the control values for a line.
            for (int32_t j = p.hasControls ? 0 : 4; j < 6; ++j, at += 4) put32(at, fixed(xy[j]));
        }
        // The length is known only now. It includes the header, so a contour of two lines stores
        // 16 + 12 + 12 = 40.
        put32(header, uint32_t(at - header));
        i = last + 1;
    }
    return at;
}

} // namespace vx::fnt

// Closes the font in order of dependence: axes, instance, then face. It may be called with nothing
// open, and returns -1 if a close reported an error, though the state is cleared either way.
int32_t SEL_CloseCurrentFont(void) {
    using namespace vx::fnt;
    int32_t rc = 0;
    if (g_current.face) {
        int32_t bad = 0;
        if (g_current.multipleMaster) {
            if (g_current.haveAxes) FreeBlendAxes(Memory(), &g_current.axes);
            g_current.haveAxes = false;
            if (g_current.instance) bad |= CloseFontProgram(&g_current.instance, Memory());
        }
        bad |= CloseFontProgram(&g_current.face, Memory());
        if (bad) {
            ResetCurrentFont();
            rc = -1;
        }
    }
    g_current.key.clear();
    g_current.multipleMaster = 0;
    // Done even when no face is open, since ResetCurrentFont leaves cached glyphs behind and the
    // cache key does not include the font.
    FreeCache();
    return rc;
}
