// The shape font reader: one record per shape font file of the font folders and one per
// main font and big font named together ("txt;bigfont"), their metrics and their glyphs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/fnt_shape.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Range of codes whose outlines each record keeps. The slot is the code less 33, so code 65 sits
// in slot 32.
constexpr uint32_t kCacheFirst = 33, kCacheLast = 260;
// Fits the longest names built below with their final zero: 79 characters plus ".SHP", or twice 41
// characters plus the semicolon.
constexpr size_t kNameBytes = 84;

// One font as callers see it: a single file, or a pair when big is set. The record owns one
// reference to each of its files and gives it back when destroyed. Size and row are filled on
// demand by QueryRow.
struct ShapeRecord {
    uint8_t kind = kAutoCad;
    int32_t row = -1;
    bool haveSize = false;
    SizeRecord size{};
    char name1[kNameBytes] = {}, name2[kNameBytes] = {};
    uint32_t hash1 = 0, hash2 = 0;
    ShapeFile* main = nullptr;
    ShapeFile* big = nullptr;
    std::vector<uint8_t> cache[kCacheLast - kCacheFirst + 1];
    bool cached[kCacheLast - kCacheFirst + 1] = {};
    double factor = 1.0;
    ~ShapeRecord() {
        ShapeFileRelease(main);
        ShapeFileRelease(big);
    }
};

// Callers hold plain record pointers, so records sit behind unique_ptr and do not move when the
// vector grows. The outline buffer is shared by all records and holds just the latest glyph.
struct ShapeReader {
    FontPool* pool = nullptr;
    std::vector<std::unique_ptr<ShapeRecord>> records;   // oldest first; searched newest first
    LazyBytes<kOutlineBytes> outline;
};

void Upper(char* s) {
    // The cast matters: toupper is undefined for negative char values, which bytes above 127 can
    // be.
    for (; *s; ++s) *s = char(toupper(static_cast<unsigned char>(*s)));
}

// Gives a record two names to be found by, cut at the first dot: "txt.shx" becomes "txt.SHP" and
// "txt".
void SetNames(ShapeRecord* r, const std::string& file) {
    const size_t dot = file.find('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    snprintf(r->name1, sizeof r->name1, "%.79s.SHP", base.c_str());
    snprintf(r->name2, sizeof r->name2, "%.83s", base.c_str());
    r->hash1 = FontNameHash(r->name1);
    r->hash2 = FontNameHash(r->name2);
}

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) ShapeReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) { delete static_cast<ShapeReader*>(reader); }

int32_t Sniff(FILE* file, const char* head, int32_t length) {
    if (!head || length <= 0) return 0;
    uint8_t lines[4 * (kShapeSniffBytes + 2)];
    size_t m = 0;
    if (file) {
        // The start of the file is read separately from head, and the old position is put back so
        // the caller can go on reading where it was.
        const long at = ftell(file);
        rewind(file);
        m = fread(lines, 1, sizeof lines, file);
        fseek(file, at, SEEK_SET);
    }
    return ShapeFileSniff(reinterpret_cast<const uint8_t*>(head), size_t(length), m ? lines : nullptr, m) != kShapeNone;
}

// Takes over the caller's reference to the file, which the record's destructor releases. The plain
// pointer is taken before the move empties rec.
ShapeRecord* AddRecord(ShapeReader* r, ShapeFile* f) {
    auto rec = std::make_unique<ShapeRecord>();
    rec->main = f;
    SetNames(rec.get(), f->fileName);
    ShapeRecord* p = rec.get();
    r->records.push_back(std::move(rec));
    return p;
}

void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<ShapeReader*>(reader);
    if (!r || !spec) return;
    ShapeFile* f = ShapeFileOpen(spec);
    if (!f) return;
    AddRecord(r, f);
}

int32_t EnumFamilies(void* reader, FamilyProc proc, void* context) {
    auto* r = static_cast<ShapeReader*>(reader);
    if (!r || !proc) return 0;
    for (size_t i = r->records.size(); i-- > 0;) {
        ShapeRecord* f = r->records[i].get();
        // Pairs are left out, so the callback sees only fonts that stand for one file. A nonzero
        // answer from it ends the walk.
        if (f->big) continue;
        uint8_t lf[60];
        ReaderLogFont(lf, f->name1, ShapeFileCharset(f->main));
        if (proc(lf, 0x60002, context) != 0) break;
    }
    return 0;
}

int32_t IsEmpty(void* reader) { return ReaderIsEmpty<ShapeReader>(reader); }

// Expects an upper-case name with .SHP endings, as Find prepares it. The hash sorts out most
// records cheaply and the text comparison settles equal hashes. Of two records with the same name
// the one added last wins.
ShapeRecord* Match(ShapeReader* r, const char* upper) {
    const uint32_t h = FontNameHash(upper);
    for (size_t i = r->records.size(); i-- > 0;) {
        ShapeRecord* f = r->records[i].get();
        if ((f->hash1 == h && strcasecmp(f->name1, upper) == 0) || (f->hash2 == h && strcasecmp(f->name2, upper) == 0))
            return f;
    }
    return nullptr;
}

int32_t QueryRow(void* reader, void* record);

// Looks up a single font or a pair "main;big", and builds the pair's record when both halves are
// known but the pair is not. The new record joins the list and lives as long as the reader.
void* Find(void* reader, const char* name, uint8_t) {
    auto* r = static_cast<ShapeReader*>(reader);
    if (!r || !name || strlen(name) >= kNameBytes) return nullptr;
    char upper[kNameBytes];
    snprintf(upper, sizeof upper, "%s", name);
    Upper(upper);
    // Records are named with .SHP, so "ROMANS.SHX" is looked up as "ROMANS.SHP". The loop changes
    // both halves of a pair.
    for (char* p = strstr(upper, ".SHX"); p; p = strstr(p + 4, ".SHX")) p[3] = 'P';
    // Tried on the whole name before splitting, since a pair built earlier is a record of its own
    // and can be returned again.
    if (ShapeRecord* f = Match(r, upper)) return f;
    char* semi = strchr(upper, ';');
    if (!semi) return nullptr;
    *semi = 0;
    ShapeRecord* first = Match(r, upper);
    ShapeRecord* second = Match(r, semi + 1);
    // Both halves must be single fonts, because a record has room for only two files.
    if (!first || !second || first->big || second->big) return nullptr;
    auto rec = std::make_unique<ShapeRecord>();
    // The pair takes its own references, so its destructor does not release those of the two
    // single records.
    rec->main = ShapeFileRetain(first->main);
    rec->big = ShapeFileRetain(second->main);
    snprintf(rec->name1, sizeof rec->name1, "%.41s;%.41s", first->name1, second->name1);
    snprintf(rec->name2, sizeof rec->name2, "%s", name);
    rec->hash1 = FontNameHash(rec->name1);
    rec->hash2 = FontNameHash(rec->name2);
    // Fills the sizes of both halves, which the factor below needs. A main font of height 20 with
    // a big font of height 10 gives 2, so the big font's shapes are drawn twice as large. Without
    // both sizes the factor stays 1.
    QueryRow(r, first);
    QueryRow(r, second);
    if (first->haveSize && second->haveSize && second->size.height != 0)
        rec->factor = double(first->size.height) / second->size.height;
    if (first->haveSize) {
        // The pair is measured by its main font. With the size set here, QueryRow does not replace
        // it later.
        rec->size = first->size;
        rec->haveSize = true;
    }
    ShapeRecord* p = rec.get();
    r->records.push_back(std::move(rec));
    return p;
}

const char* Face(void*, void* record) { return static_cast<ShapeRecord*>(record)->name1; }

uint8_t CharsetOf(ShapeRecord* f) {
    if (f->big) {
        const bool mainBig = f->main->kind == kShapeSourceBig || f->main->kind == kShapeCompiledBig;
        // A pair answers with the charset of its big font, unless the main file is itself a big
        // font.
        return mainBig ? 36 : ShapeFileCharset(f->big);
    }
    return ShapeFileCharset(f->main);
}

// Reports advances as runs of consecutive codes, page by page. Codes 65 to 67 with a gap on either
// side make one group: first 65, last 67 and three widths.
void WidthGroups(ShapeRecord* f, MetricsProc proc, void* c) {
    std::vector<uint16_t> bases;
    for (ShapeFile* file : {f->main, f->big}) {
        if (!file || !ShapeFileIndex(file)) continue;
        for (auto& [base, page] : file->pages) bases.push_back(base);
    }
    std::sort(bases.begin(), bases.end());
    // Both files of a pair may have the same page, which must be reported once. unique needs the
    // sorted order.
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    for (uint16_t base : bases) {
        std::vector<int16_t> run;
        uint32_t first = 0;
        auto flush = [&] {
            if (run.empty()) return;
            // A run of one code is given as a fixed group, a longer one as proportional, whatever
            // its widths are.
            PutTag(proc, c, run.size() == 1 ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL);
            PutTag16(proc, c, 78, int32_t(first));
            PutTag16(proc, c, 79, int32_t(first + run.size() - 1));
            proc(c, 80, run.data(), int32_t(run.size() * 2));
            run.clear();
        };
        for (uint32_t code = base; code < uint32_t(base) + 256; ++code) {
            const bool has = ShapeFileEntry(f->main, code, nullptr, nullptr) ||
                             (f->big && ShapeFileEntry(f->big, code, nullptr, nullptr));
            int32_t advance = 0;
            // A code without a shape, or whose program cannot be run, ends the current run, since
            // a group has no way to mark a hole.
            if (has && ShapeAdvance(f->main, f->big, f->factor, code, &advance) == 0) {
                if (run.empty()) first = code;
                // Widths are sent in 16 bits, so larger advances stop at the limits instead of
                // wrapping round.
                run.push_back(int16_t(advance > 32767 ? 32767 : advance < -32768 ? -32768 : advance));
            } else {
                flush();
            }
        }
        flush();
    }
}

int32_t Metrics(void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<ShapeRecord*>(record);
    if (!f || !proc) return -1;
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kAutoCad);
    if (f->name2[0]) PutTagText(proc, c, 81, f->name2);
    PutTag8(proc, c, 53, CharsetOf(f));
    PutTag(proc, c, 65);
    WidthGroups(f, proc, c);
    // A pair reports the size copied from its main font's record. Single fonts, and pairs without
    // a size, take the main file's own measures: 20 above and 6 below give height 26, ascent 20,
    // descent 6 and external leading 5.
    if (f->big && f->haveSize) {
        PutTag16(proc, c, 75, f->size.averageWidth);
        PutTag16(proc, c, 67, f->size.height);
        PutTag16(proc, c, 68, f->size.ascent);
        PutTag16(proc, c, 69, f->size.descent);
        PutTag16(proc, c, 70, f->size.externalLeading);
        PutTag16(proc, c, 71, f->size.internalLeading);
    } else {
        const ShapeFontInfo i = ShapeFileInfo(f->main);
        PutTag16(proc, c, 75, i.width);
        PutTag16(proc, c, 67, i.above + i.below);
        PutTag16(proc, c, 68, i.above);
        PutTag16(proc, c, 69, i.below);
        PutTag16(proc, c, 70, i.above / 4);
        PutTag16(proc, c, 71, 0);
    }
    PutTag(proc, c, 66);
    PutMatchTag(proc, c);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

int32_t QueryRow(void* reader, void* record) {
    auto* r = static_cast<ShapeReader*>(reader);
    auto* f = static_cast<ShapeRecord*>(record);
    if (!f) return -1;
    const int32_t row = ReaderQueryRow(r ? r->pool : nullptr, f->name1, f, Metrics, &f->row);
    // The size is fetched from the row once and then kept.
    if (row >= 0 && !f->haveSize) f->haveSize = ReaderUnitSize(r->pool, row, &f->size);
    return row;
}

// Codes that may stay empty: no missing-glyph outline is drawn in their place.
bool Silent(uint32_t code) { return code <= 13 || code == 32 || code == 0x8140; }

// The outline of a code into the reader's buffer: its byte count.
int32_t Outline(ShapeReader* r, ShapeRecord* f, uint32_t code, uint8_t charset, bool missing) {
    uint8_t* out = r->outline.data();
    const bool cacheable = code >= kCacheFirst && code <= kCacheLast;
    if (cacheable && f->cached[code - kCacheFirst]) {
        const std::vector<uint8_t>& c = f->cache[code - kCacheFirst];
        // Cached bytes are copied back to the shared buffer, so callers find the outline in the
        // same place either way. They came from that buffer and therefore fit.
        memcpy(out, c.data(), c.size());
        return int32_t(c.size());
    }
    int32_t n = ShapeOutline(f->main, f->big, f->factor, code, charset, out, kOutlineBytes);
    if (n == 0 && missing && !Silent(code)) n = MissingGlyphOutline(f->haveSize ? &f->size : nullptr, out);
    // Empty results are not stored, so such a code is run again at each request.
    if (n > 0 && cacheable) {
        f->cache[code - kCacheFirst].assign(out, out + n);
        f->cached[code - kCacheFirst] = true;
    }
    return n;
}

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<ShapeReader*>(reader);
    auto* f = static_cast<ShapeRecord*>(record);
    if (!r || !f) return -1;
    // Must come before the outline is made and scaled, as both use the record's size.
    QueryRow(r, f);
    const int32_t n = Outline(r, f, code, charset, missing && *missing);
    if (n <= 0) return -1;
    return ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, f->size, dx, dy, points, pointCount, counts,
                                     contourCount);
}

void* BindDevice(void* reader, void* record, const FontSpec*, double height, const GlyphMatrix* matrix, void*, void*) {
    auto* r = static_cast<ShapeReader*>(reader);
    auto* f = static_cast<ShapeRecord*>(record);
    if (!r || !f) return nullptr;
    ReaderBinding* b = ReaderNewBinding(f, f->size, ReaderScaledMatrix(matrix, height, f->size, matrix != nullptr));
    if (b) b->row = QueryRow(r, f);
    return b;
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t charset,
                  uint16_t code, int32_t, void*) {
    auto* r = static_cast<ShapeReader*>(reader);
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    const int32_t n = Outline(r, static_cast<ShapeRecord*>(b->record), code, charset, true);
    // Nothing to draw counts as success, so a space does not stop a line of text.
    if (n <= 0) return 0;
    // Shape fonts are strokes, never filled.
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, false);
}

int32_t FindGlyph(void*, void* record, const uint8_t* bytes, int32_t* glyph) {
    auto* f = static_cast<ShapeRecord*>(record);
    if (!f || !bytes) return -1;
    const char* name = reinterpret_cast<const char*>(bytes);
    int32_t code = ShapeFileFindName(f->main, name);
    // The big font is asked only when the main font has no shape of that name.
    if (code < 0 && f->big) code = ShapeFileFindName(f->big, name);
    if (code < 0) return -1;
    if (glyph) *glyph = code;
    return 0;
}

// Works on the file alone, without a reader or a record: no big font, no factor and no cache. It
// ends early with 0 once Give returns true.
int32_t EnumGlyphs(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                   void* context) {
    ShapeFile* f = ShapeFileOpen(spec);
    if (!f) return -1;
    // Releases the opened file on every return below.
    std::unique_ptr<ShapeFile, void (*)(ShapeFile*)> hold(f, ShapeFileRelease);
    if (!ShapeFileIndex(f)) return -1;
    ReaderGlyphEnum e(height);
    std::vector<uint16_t> bases;
    for (auto& [base, page] : f->pages) bases.push_back(base);
    for (uint16_t base : bases) {
        // Clips the page to the range asked for: page 0 with first 32 and last 90 tries codes 32
        // to 90. A page outside the range gives lo above hi and is passed over.
        const int32_t lo = std::max<int32_t>(base + 1, first), hi = std::min<int32_t>(base + 255, last);
        for (int32_t code = lo; code <= hi; ++code) {
            if (!ShapeFileEntry(f, uint32_t(code), nullptr, nullptr)) continue;
            const int32_t n = ShapeOutline(f, nullptr, 1.0, uint32_t(code), 1, e.outline.data(), kEnumOutlineBytes);
            if (e.Give(n, code, kEnumGlyphWords, proc, context, true)) return 0;
        }
    }
    return 0;
}

} // namespace

const FontReaderOps* ShapeReaderOps() {
    // A static table, so the returned pointer stays valid for the life of the program.
    static const FontReaderOps ops{.create = Create, .destroy = Destroy, .sniff = Sniff, .addFile = AddFile,
                                   .enumFamilies = EnumFamilies, .isEmpty = IsEmpty, .findFont = Find,
                                   .faceName = Face, .queryRow = QueryRow, .enumMetrics = EnumMetrics,
                                   .glyphOutline = GlyphOutline, .bindDevice = BindDevice,
                                   .releaseDevice = ReaderReleaseBinding, .drawGlyph = DrawGlyph,
                                   .findGlyph = FindGlyph, .enumGlyphs = EnumGlyphs};
    return &ops;
}

} // namespace vx::fnt
