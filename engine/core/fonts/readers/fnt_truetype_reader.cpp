// The TrueType reader: fonts whose TrueType data a document defined and the system did not
// install, drawn from their own tables.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/fnt_truetype.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Serves fonts from TrueType data that a document carries, behind a table of function pointers.
// AddFont parses the bytes held by a pool row into a record, Find returns that record by name, and
// BindDevice joins it to a size and matrix for DrawGlyph. GlyphOutline and DrawGlyph both fetch
// their shape through Outline, which fills the reader's one shared buffer, so a result must be
// used before the next glyph is asked for. Records belong to the reader and live until Destroy.
// TrueTypeEnumFile stands apart: it reads a font file into temporary tables and needs no reader.
struct TrueTypeRecord {
    uint8_t kind = kTruetype;
    int32_t row = -1;
    bool haveSize = false;
    SizeRecord size{};
    char name[84] = {};
    uint32_t hash = 0;
    TrueTypeTables tables;
    // Indexed by code - 1, so code 1 is in slot 0 and code 255 in slot 254. Code 0 and codes above
    // 255 are not cached.
    std::vector<uint8_t> cache[255];
    bool cached[255] = {};
};

struct TrueTypeReader {
    FontPool* pool = nullptr;
    // Held by pointer so that a record keeps its address when the vector grows; Find and the
    // bindings hand out raw pointers to it.
    std::vector<std::unique_ptr<TrueTypeRecord>> records;   // searched newest first
    LazyBytes<kOutlineBytes> outline;
};

// Returns null when memory runs out instead of throwing.
void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) TrueTypeReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) { delete static_cast<TrueTypeReader*>(reader); }

// A null reader counts as empty.
int32_t IsEmpty(void* reader) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    return !r || r->records.empty() ? 1 : 0;
}

void* Find(void* reader, const char* name, uint8_t) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    // Stored names hold at most 83 characters; a longer name is refused here because cutting it
    // could match the wrong font.
    if (!r || !name || strlen(name) >= sizeof(TrueTypeRecord::name)) return nullptr;
    char upper[84];
    snprintf(upper, sizeof upper, "%s", name);
    for (char* p = upper; *p; ++p) *p = char(toupper(static_cast<unsigned char>(*p)));
    const uint32_t h = FontNameHash(upper);
    // Going backwards lets a later definition hide an earlier one of the same name. The hash is a
    // cheap filter, and the name comparison decides.
    for (size_t i = r->records.size(); i-- > 0;) {
        TrueTypeRecord* f = r->records[i].get();
        if (f->hash == h && strcasecmp(f->name, upper) == 0) return f;
    }
    return nullptr;
}

const char* Face(void*, void* record) { return static_cast<TrueTypeRecord*>(record)->name; }

// The font's metrics come from its definition, which the row already holds.
int32_t Metrics(void*, MetricsProc proc, void* c) {
    if (!proc) return -1;
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kTruetype);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

// Finds the font's row in the pool on first use and remembers it. A font without a row has one
// requested with Metrics as the source, and that call returns before the size step; a later call
// that finds the row set reads the size. A failed size read leaves haveSize false and is tried
// again next time.
int32_t QueryRow(void* reader, void* record) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    auto* f = static_cast<TrueTypeRecord*>(record);
    if (!f || !r) return -1;
    if (f->row < 0) {
        const int32_t row = FindName(PoolNames(r->pool), f->name);
        if (row < 0) return ReaderQueryRow(r->pool, f->name, f, Metrics, &f->row);
        f->row = row;
    }
    if (!f->haveSize) f->haveSize = ReaderUnitSize(r->pool, f->row, &f->size);
    return f->row;
}

// Takes just the face name from the caller; the data, flags and metrics come from the pool's own
// row. The tables keep a copy of the bytes, so the record does not depend on the row's data
// afterwards.
int32_t AddFont(void* reader, FontDescription* given) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    if (!r || !given || !r->pool) return -1;
    FontDescription d{};
    if (DescribeRow(r->pool, given->faceName, &d) != 0 || !d.embedded || d.embeddedLength == 0) return -1;
    auto f = std::make_unique<TrueTypeRecord>();
    if (TrueTypeBuild(d.embedded, d.embeddedLength, d.flags, d.ascent, d.descent, &f->tables) != 0) return -1;
    snprintf(f->name, sizeof f->name, "%s", d.faceName);
    f->hash = FontNameHash(f->name);
    f->row = FindName(PoolNames(r->pool), f->name);
    f->haveSize = ReaderUnitSize(r->pool, f->row, &f->size);
    // The record joins the list last, so a failure above leaves the reader as it was.
    r->records.push_back(std::move(f));
    return 0;
}

// The outline of a code into the reader's buffer (font y axis up): its byte count.
int32_t Outline(TrueTypeReader* r, TrueTypeRecord* f, uint16_t code, bool missing) {
    uint8_t* out = r->outline.data();
    const bool cacheable = code >= 1 && code <= 255;
    // A hit is copied into the shared buffer, so callers find the outline in the same place either
    // way.
    if (cacheable && f->cached[code - 1]) {
        const std::vector<uint8_t>& c = f->cache[code - 1];
        memcpy(out, c.data(), c.size());
        return int32_t(c.size());
    }
    bool mapped = false;
    int32_t n = TrueTypeOutline(f->tables, code, out, kOutlineBytes, &mapped);
    // The box stands for unmapped codes alone. A mapped code with no outline, such as a space,
    // stays blank.
    if (n == 0 && !mapped && missing) {
        // The box is drawn in the library's y-down axis; the font's axis is up.
        n = MissingGlyphOutline(f->haveSize ? &f->size : nullptr, out);
        // In 16.16 fixed point this is 1, 0, 0, -1: a y of 100 becomes -100.
        GlyphMatrix flip{65536, 0, 0, -65536};
        TransformOutline(out, uint32_t(n), &flip, 0, 0);
    }
    // Empty results are not cached and are worked out again at each call.
    if (n > 0 && cacheable) {
        f->cache[code - 1].assign(out, out + n);
        f->cached[code - 1] = true;
    }
    return n;
}

// The font's y axis turned down, scaled by height / (ascent + descent).
GlyphMatrix DownMatrix(const GlyphMatrix* m, double height, const SizeRecord& size) {
    GlyphMatrix r{};
    if (m) r = *m;
    else MatrixIdentity(&r, 65536);
    // Both terms change sign, so a rotated or slanted matrix is turned over as a whole. Identity
    // becomes 65536, 0, 0, -65536.
    r.b = -r.b;
    r.d = -r.d;
    // A height of zero or less leaves the matrix unscaled.
    if (height > 0) return ReaderScaledMatrix(&r, height, size);
    return r;
}

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    auto* f = static_cast<TrueTypeRecord*>(record);
    if (!r || !f) return -1;
    // Must come first: it can fill in the size that the missing-glyph box and the matrix below
    // rely on.
    QueryRow(r, f);
    const int32_t n = Outline(r, f, code, missing && *missing);
    // A blank glyph reports -1 here just as a failure does, unlike DrawGlyph, which returns 0 for
    // it.
    if (n <= 0) return -1;
    const GlyphMatrix m = DownMatrix(matrix, height, f->size);
    return ReaderOutlinePoints(r->outline.data(), n, &m, dx, dy, points, kPointCapacity, pointCount, counts,
                               contourCount, true);
}

void* BindDevice(void* reader, void* record, const FontSpec*, double height, const GlyphMatrix* matrix, void*, void*) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    auto* f = static_cast<TrueTypeRecord*>(record);
    if (!r || !f) return nullptr;
    // The matrix is worked out once per binding and reused for each glyph. The binding points at
    // the record, so it must not outlive the reader.
    ReaderBinding* b = ReaderNewBinding(f, f->size, DownMatrix(matrix, height, f->size));
    if (b) b->row = QueryRow(r, f);
    return b;
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t,
                  uint16_t code, int32_t, void*) {
    auto* r = static_cast<TrueTypeReader*>(reader);
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    // Asks for the box, so an unmapped code leaves a visible mark on the page.
    const int32_t n = Outline(r, static_cast<TrueTypeRecord*>(b->record), code, true);
    if (n <= 0) return 0;
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, true);
}

} // namespace

int32_t TrueTypeEnumFile(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                         void* context) {
    char full[FLR_FULLNAME_SIZE + 4];
    if (!ReaderFilePath(spec, full)) return -1;
    FILE* f = fopen(full, "rb");
    if (!f) return -1;
    std::vector<uint8_t> data;
    uint8_t head[4] = {};
    bool ok = fread(head, 1, 4, f) == 4 &&
              (memcmp(head, "\x00\x01\x00\x00", 4) == 0 || memcmp(head, "true", 4) == 0) &&
              fseek(f, 0, SEEK_END) == 0;
    // A failed ftell gives -1, which the size test below rejects together with files shorter than
    // the 12-byte header.
    const long size = ok ? ftell(f) : -1;
    // A font file is read whole; one beyond any real font's size is not taken for one.
    ok = ok && size >= 12 && size <= (64L << 20) && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(size_t(size));
        ok = fread(data.data(), 1, data.size(), f) == data.size();
    }
    // Closed on success and failure alike, before any return below.
    fclose(f);
    TrueTypeTables t;
    // A cell of one unit: the outlines come out in ems, scaled to the height below.
    if (!ok || TrueTypeBuild(data.data(), uint32_t(data.size()), 0, 1, 0, &t) != 0) return -1;
    // The tables hold their own copy, so this one is released before the glyphs are walked.
    data = {};
    // The outlines come in 4096ths of the cell; the callback wants an em of the height.
    ReaderGlyphEnum e(height / 4096.0);
    e.matrix.d = -e.matrix.d;   // the font's y axis is up, the callback's down
    e.fill = 1;
    // The range is clamped to 0..65535, and a 32-bit counter can pass 65535 and end the loop. A
    // range that is empty after clamping calls nothing and still returns 0.
    for (int32_t code = std::max(first, 0); code <= std::min(last, 0xFFFF); ++code) {
        if (TrueTypeFind(t, uint16_t(code)) < 0) continue;
        bool mapped = false;
        // A mapped code without an outline is still passed on, with a count of 0; unmapped codes
        // were skipped above.
        const int32_t n = TrueTypeOutline(t, uint16_t(code), e.outline.data(), int32_t(e.outline.size()), &mapped);
        if (e.Give(n, code, 64, proc, context, true)) break;
    }
    return 0;
}

const FontReaderOps* TrueTypeReaderOps() {
    // Built once, on the first call, and shared by all callers; C++ makes that first
    // initialisation thread-safe. Operations not assigned below stay zero.
    static FontReaderOps ops = [] {
        FontReaderOps o{};
        o.create = Create;
        o.destroy = Destroy;
        o.isEmpty = IsEmpty;
        o.findFont = Find;
        o.faceName = Face;
        o.queryRow = QueryRow;
        o.enumMetrics = EnumMetrics;
        o.defineEmbedded = AddFont;
        o.glyphOutline = GlyphOutline;
        o.bindDevice = BindDevice;
        o.releaseDevice = ReaderReleaseBinding;
        o.drawGlyph = DrawGlyph;
        return o;
    }();
    return &ops;
}

} // namespace vx::fnt
