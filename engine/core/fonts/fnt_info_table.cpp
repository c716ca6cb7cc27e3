// The font information table: per row the kind, character set, sizes with their metrics
// and the character widths; rows come from the database lazily, from description files,
// from descriptions of documents and from the readers' metrics streams.
#include "fnt_internal.h"
#include "fonts/readers/fnt_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "os/bitmap.h"
#include "os/font.h"
#include "os/gdi.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/tfl.h"

namespace vx::fnt {

namespace {

// Order of a row record: kBegin, the row's own values, then per size kSize, its metrics, its
// groups and kSizeEnd, and last kEnd. A group is kProportional or kFixed, then kFirst, kLast and
// its widths. The index uses kIndexRef, kRow and kIndexEnd instead.
enum : int32_t {
    kBegin = 10, kEnd = 11, kIndexStart = 12, kIndexEnd = 13, kRow = 51, kMatch = 52,
    kCharset = 53, kIndexRef = 55, kKind = 59, kSizeCount = 64, kSize = 65, kSizeEnd = 66,
    kHeight = 67, kAscent = 68, kDescent = 69, kXLeading = 70, kILeading = 71,
    kAverage = 73, kPitch = 74, kMissing = 75, kProportional = 76, kFixed = 77,
    kFirst = 78, kLast = 79, kWidths = 80, kAlias = 81, kByteWidths = 82,
};

// Widest 16-bit width array a tag carries.
constexpr int32_t kMaxTagWidths = 510;

// A single byte is widened without sign, so 200 stays 200; longer data gives its first two bytes
// in the machine's order, and no data gives 0.
int16_t Get16(const void* data, int32_t length) {
    if (!data || length < 1) return 0;
    if (length == 1) return int16_t(*static_cast<const uint8_t*>(data));
    int16_t v;
    memcpy(&v, data, 2);
    return v;
}

// The count must be the one the array was filled with, since each record owns its chain of groups.
void FreeSizes(SizeRecord* sizes, int32_t count) {
    if (!sizes) return;
    for (int32_t i = 0; i < count; ++i) FreeGroups(sizes[i].groups);
    RMM_Free(sizes);
}

} // namespace

// Holds a row while its stream is read. Sizes and head reach the table only at kEnd, so a stream
// that breaks off leaves the row's sizes as they were.
struct MetricsBuild {
    FontPool* pool;
    int32_t row;
    bool database;
    bool refused;       // the row already has sizes: nothing of the stream applies
    bool ended;
    FontData head;
    SizeRecord sizes[FNT_MAX_SIZES];
    int32_t sizeCount;
    bool sizeOpen;      // the current size is one of the 15
    WidthGroup* group;  // the current group, last of the current size
    bool haveMatch;
    uint8_t match[kMatchInfo];
};

// Each build that is returned must go to MetricsEnd, a refused one too, as that is where it is
// deleted. A row with sizes is refused, so a caller who wants to replace one empties it first.
MetricsBuild* MetricsBegin(FontPool* pool, int32_t row, bool fromDatabase) {
    auto* b = new (std::nothrow) MetricsBuild{};
    if (!b) return nullptr;
    b->pool = pool;
    b->row = row;
    b->database = fromDatabase;
    FontInfoTable* t = pool ? pool->info : nullptr;
    if (t && row >= 0 && row < t->count && t->rows[row].data.sizeCount > 0) b->refused = true;
    b->head = FontData{0, 1, 32, 0, 0};
    return b;
}

// Returns 0 to go on and nonzero for a tag that could not be used. EnsureRowLoaded stops at the
// first nonzero answer; BuildInfoRow hands this function to the enumerator and judges only by
// MetricsEnd.
int32_t MetricsHandler(void* context, int32_t tag, const void* data, int32_t length) {
    auto* b = static_cast<MetricsBuild*>(context);
    if (!b || b->refused || b->ended) return -1;
    SizeRecord* s = b->sizeOpen ? &b->sizes[b->sizeCount - 1] : nullptr;
    int16_t v = Get16(data, length);
    switch (tag) {
    // A second kBegin starts the row again: the groups gathered so far are freed and the defaults
    // return.
    case kBegin:
        for (int32_t i = 0; i < b->sizeCount; ++i) FreeGroups(b->sizes[i].groups);
        memset(b->sizes, 0, sizeof b->sizes);
        b->sizeCount = 0;
        b->sizeOpen = false;
        b->group = nullptr;
        b->head = FontData{0, 1, 32, 0, 0};
        return 0;
    case kKind:
        b->head.kind = uint8_t(v);
        return 0;
    case kCharset:
        b->head.charset = uint8_t(MapStoredCharset(length >= 2 ? uint16_t(v) : uint8_t(v)));
        return 0;
    case kMatch:
        if (!data || length < 1) return -1;
        // The buffer is cleared first, so a short record ends in zeros and a long one is cut at
        // kMatchInfo.
        memset(b->match, 0, kMatchInfo);
        memcpy(b->match, data, size_t(length < kMatchInfo ? length : kMatchInfo));
        b->haveMatch = true;
        return 0;
    case kSize:
        // Without this, ranges and widths that follow could still land in a group of the size
        // before.
        b->group = nullptr;
        if (b->sizeCount >= FNT_MAX_SIZES) {
            // Closing the size makes the metrics and groups of a surplus size fail instead of
            // overwriting the last one kept.
            b->sizeOpen = false;
            return -1;
        }
        b->sizeCount++;
        b->sizeOpen = true;
        return 0;
    case kHeight: case kAscent: case kDescent: case kXLeading: case kILeading:
    case kAverage: case kMissing:
        if (!s) return -1;
        if (tag == kHeight) s->height = v;
        else if (tag == kAscent) s->ascent = v;
        else if (tag == kDescent) s->descent = v;
        else if (tag == kXLeading) s->externalLeading = v;
        else if (tag == kILeading) s->internalLeading = v;
        else if (tag == kAverage) s->averageWidth = v;
        else s->missingWidth = v;
        return 0;
    // The pitch is kept once for the whole row, although WriteRowRecord repeats it in each size;
    // the last one read wins.
    case kPitch:
        b->head.pitchFamily = uint16_t(v);
        return 0;
    case kProportional:
    case kFixed: {
        if (!s) return -1;
        // The tag number itself serves as the kind of the group.
        WidthGroup* g = NewGroup(tag, 1, 0);  // an empty range until first and last come
        if (!g) return -1;
        // Groups are appended so that they keep the order of the stream; BuildStyleWidths relies
        // on which one is first.
        WidthGroup** link = &s->groups;
        while (*link) link = &(*link)->next;
        *link = g;
        b->group = g;
        return 0;
    }
    case kFirst:
        if (!s || !b->group) return -1;
        b->group->first = uint16_t(v);
        return 0;
    // The width array is made here, so kFirst has to come before kLast: 32 to 126 gives 95
    // entries. A repeated kLast drops the earlier array, and a reversed range gets none.
    case kLast: {
        if (!s || !b->group) return -1;
        WidthGroup* g = b->group;
        g->last = uint16_t(v);
        if (g->widths) RMM_Free(g->widths);
        g->widths = nullptr;
        if (g->kind == FNT_GROUP_PROPORTIONAL && g->last >= g->first) {
            g->widths = static_cast<int16_t*>(RMM_CallocName(size_t(g->last - g->first + 1), 2, VX_HERE));
            if (!g->widths) return -1;
        }
        return 0;
    }
    // A fixed group takes one width for its whole range. A proportional one needs its array from
    // kLast and copies no more than the range holds: 10 bytes of 16-bit widths fill 5 entries, and
    // the rest stay 0 from the allocation.
    case kWidths:
    case kByteWidths: {
        WidthGroup* g = s ? b->group : nullptr;
        if (!g || !data || length < 1) return -1;
        if (g->kind == FNT_GROUP_FIXED) {
            g->width = v;
            return 0;
        }
        if (!g->widths) return -1;
        int32_t n = g->last - g->first + 1;
        int32_t step = tag == kWidths ? 2 : 1;
        int32_t have = length / step;
        const auto* p = static_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < n && i < have; ++i) {
            if (step == 2) memcpy(&g->widths[i], p + 2 * i, 2);
            else g->widths[i] = int16_t(p[i]);
        }
        return 0;
    }
    // Unlike the sizes, an alias goes into the name table at once and is not taken back if the
    // stream fails later.
    case kAlias:
        if (!data || length < 1 || !b->pool || !b->pool->names) return -1;
        {
            char alias[FNT_NAME_SIZE];
            int32_t n = length < FNT_MAX_NAME ? length : FNT_MAX_NAME;
            memcpy(alias, data, size_t(n));
            alias[n] = 0;
            return AddAlias(b->pool->names, b->row, alias);
        }
    case kSizeEnd:
        // This has to wait for the end of the size, because kMissing may come after kAverage, as
        // it does in the records written below.
        if (s && s->averageWidth == 0) s->averageWidth = s->missingWidth;
        b->sizeOpen = false;
        b->group = nullptr;
        return 0;
    case kEnd: {
        NoteFontChange();
        b->ended = true;
        FontInfoTable* t = b->pool ? b->pool->info : nullptr;
        if (!t || b->row < 0 || b->row >= t->count) return -1;
        FontInfoRow& r = t->rows[b->row];
        SizeRecord* sizes = nullptr;
        // The new array is allocated before the old sizes are freed, so running out of memory
        // leaves the row's sizes whole.
        if (b->sizeCount > 0) {
            sizes = static_cast<SizeRecord*>(RMM_CallocName(size_t(b->sizeCount), sizeof(SizeRecord), VX_HERE));
            if (!sizes) return -1;
            memcpy(sizes, b->sizes, sizeof(SizeRecord) * size_t(b->sizeCount));
        }
        // Must come before the head is replaced, since the old size count lives in r.data.
        FreeSizes(r.sizes, r.data.sizeCount);
        r.sizes = sizes;
        r.data = b->head;
        r.data.sizeCount = uint16_t(b->sizeCount);
        b->sizeCount = 0;  // the row owns the groups now
        if (b->haveMatch && b->pool->match) {
            MatchTblDefine(b->pool->match, b->row, b->match);
        }
        return 0;
    }
    // Unknown tags are passed over without an error, as are those with no use here, such as kRow
    // and kSizeCount.
    default:
        return 0;
    }
}

// True only if kEnd was reached and the row was not refused. Groups still held by the build are
// freed; after a commit its size count is 0 and there are none.
bool MetricsEnd(MetricsBuild* b) {
    if (!b) return false;
    bool ok = b->ended && !b->refused;
    for (int32_t i = 0; i < b->sizeCount; ++i) FreeGroups(b->sizes[i].groups);
    delete b;
    return ok;
}

FontInfoTable* InfoTblCreate(const FLR_FileSpec* file, FontPool* pool) {
    auto* t = static_cast<FontInfoTable*>(RMM_CallocName(1, sizeof(FontInfoTable), VX_HERE));
    if (!t) return nullptr;
    if (file) t->file = *file;
    t->pool = pool;
    // Holds until BuildStyleWidths stores the resolution it measured at.
    t->pixelsPerInch = 96;
    return t;
}

// Setting the size count to 0 matters as much as freeing: MetricsBegin refuses a row whose count
// is above 0. The row's offset stays, but without kRowDefined EnsureRowLoaded will not use it.
void FreeRowContents(FontInfoRow* r) {
    NoteFontChange();
    FreeSizes(r->sizes, r->data.sizeCount);
    r->sizes = nullptr;
    r->data.sizeCount = 0;
    if (r->gdiWidths) RMM_Free(r->gdiWidths);
    for (int32_t*& w : r->gdiItalicWidths) {
        if (w) RMM_Free(w);
        w = nullptr;
    }
    if (r->encoding) RMM_Free(r->encoding);
    if (r->embedded) RMM_Free(r->embedded);
    r->gdiWidths = nullptr;
    r->encoding = nullptr;
    r->embedded = nullptr;
    r->embeddedLength = 0;
    r->flags &= ~kRowDefined;
}

void InfoTblDestroy(FontInfoTable* t) {
    if (!t) return;
    NoteFontChange();
    for (int32_t i = 0; i < t->capacity; ++i) FreeRowContents(&t->rows[i]);
    if (t->rows) RMM_Free(t->rows);
    RMM_Free(t);
}

// Makes sure the row exists, with room in steps of 32: row 40 gives a capacity of 64. The limits
// keep count and capacity within 16 bits. Growing moves the array, so references to rows taken
// before the call must not be used after it.
int32_t InfoTblGrow(FontInfoTable* t, int32_t row) {
    if (!t || row < 0 || row > 32766) return -1;
    if (row >= t->capacity || row >= t->count) NoteFontChange();
    if (row >= t->capacity) {
        int32_t cap = (row / 32 + 1) * 32;
        if (cap > 32767) cap = 32767;
        auto* rows = static_cast<FontInfoRow*>(RMM_CallocName(size_t(cap), sizeof(FontInfoRow), VX_HERE));
        if (!rows) return -1;
        // No place in the database yet; EnsureRowLoaded turns down offsets of 0 or less.
        for (int32_t i = 0; i < cap; ++i) rows[i].offset = -1;
        if (t->rows) {
            // The copied rows take over the sizes and width tables, so only the old array itself
            // is freed.
            memcpy(rows, t->rows, sizeof(FontInfoRow) * size_t(t->capacity));
            RMM_Free(t->rows);
        }
        t->rows = rows;
        t->capacity = int16_t(cap);
    }
    if (row >= t->count) t->count = int16_t(row + 1);
    return 0;
}

// Reads where the index lies from the current file position, then notes the offset of each row.
// The records themselves are not read until EnsureRowLoaded needs them.
int32_t InfoTblReadIndex(FontInfoTable* t, OBJ_Object* file) {
    uint8_t buffer[256];
    int32_t tag = 0, type = 0, length = 0;
    if (TFL_ReadTag(file, &tag, &type, &length, buffer, sizeof buffer) != 0 || tag != 54 ||
        type != TFL_LONG)
        return -1;
    int32_t at;
    memcpy(&at, buffer, 4);
    t->indexOffset = at;
    int32_t high = 0;
    // The position comes back in two halves, so a low half of -1 is a failure only when the high
    // half is -1 too.
    if (at <= 0 || (FLR_Seek(file, at, &high, FLR_SEEK_SET) == -1 && high == -1)) return -1;
    int32_t offset = -1;
    for (;;) {
        int32_t rc = TFL_ReadTag(file, &tag, &type, &length, buffer, sizeof buffer);
        // A value too large for the buffer is no reason to stop, as the index needs only the short
        // and long values.
        if (rc != 0 && rc != TFL_ERR_BUFFER) return -1;
        if (tag == kIndexEnd) return 0;
        // An offset holds for the rows named after it until the next kIndexRef.
        if (tag == kIndexRef && type == TFL_LONG) memcpy(&offset, buffer, 4);
        else if (tag == kRow && type == TFL_SHORT) {
            int16_t row;
            memcpy(&row, buffer, 2);
            // A row number out of range is skipped and the rest of the index is still read.
            if (InfoTblGrow(t, row) != 0) continue;
            FontInfoRow& r = t->rows[row];
            r.flags = (r.flags | kRowDefined) & ~kRowChanged;
            r.offset = offset;
            NoteFontChange();
        }
    }
}

// Loads a defined row on first use and costs nothing after that. Other functions call it before
// they touch the sizes, because a row known only from the index has none in memory.
int32_t EnsureRowLoaded(FontInfoTable* t, int32_t row) {
    if (!t || row < 0 || row >= t->count) return -1;
    FontInfoRow& r = t->rows[row];
    if (!(r.flags & kRowDefined)) return -1;
    if (r.flags & kRowLoaded) return 0;
    if (r.offset <= 0) return -1;
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&t->file, FLR_READ | FLR_RANDOM, &file) != 0) return -1;
    int32_t high = 0;
    bool ok = !(FLR_Seek(file, r.offset, &high, FLR_SEEK_SET) == -1 && high == -1);
    // A failed seek leaves no build; the loop and MetricsEnd both accept that, so the file is
    // still closed on the one path below.
    MetricsBuild* b = ok ? MetricsBegin(t->pool, row, true) : nullptr;
    // Room for the widest width array a tag can carry.
    std::vector<uint8_t> buffer(65536 + 2);
    while (b) {
        int32_t tag = 0, type = 0, length = 0;
        int32_t rc = TFL_ReadTag(file, &tag, &type, &length, buffer.data(), int32_t(buffer.size()));
        if (rc != 0) break;
        if (MetricsHandler(b, tag, buffer.data(), length) != 0) break;
        if (tag == kEnd) break;
    }
    ok = MetricsEnd(b);
    FLR_Close(file);
    NoteFontChange();
    if (!ok) return -1;
    r.flags |= kRowLoaded;
    return 0;
}

// Takes the size nearest in height, and the earlier one on a tie: for 13, sizes of 12 and 14 are
// equally far and the first listed wins. The fraction of the requested height is dropped before
// comparing.
const SizeRecord* SizeForHeight(const SizeRecord* sizes, int32_t count, double height) {
    if (!sizes || count <= 0) return nullptr;
    if (count == 1) return sizes;
    // Converting a NaN or a huge double to an integer is undefined in C++, so such heights count
    // as 0.
    int64_t h = std::isfinite(height) && std::fabs(height) < 2e9 ? int64_t(height) : 0;
    const SizeRecord* best = sizes;
    int64_t bestDiff = INT64_MAX;
    for (int32_t i = 0; i < count; ++i) {
        int64_t d = sizes[i].height - h;
        if (d < 0) d = -d;
        if (d < bestDiff) {
            bestDiff = d;
            best = &sizes[i];
        }
    }
    return best;
}

// Scales by the requested height over the size's height without internal leading. With height 16
// and internal leading 3, a request for 26 gives 26 / 13 = 2, so the height comes out as 32. The
// caller's array must hold seven values.
int32_t ScaledSizeRecord(FontInfoTable* t, int32_t row, double height, int16_t* out) {
    if (EnsureRowLoaded(t, row) != 0 || !out) return -1;
    const FontInfoRow& r = t->rows[row];
    const SizeRecord* s = SizeForHeight(r.sizes, r.data.sizeCount, height);
    if (!s) return -1;
    int32_t cell = s->height - s->internalLeading;
    double x = cell != 0 ? height / cell : 1.0;
    // A factor of 0 would wipe out all the metrics, so the stored size is returned unscaled, as it
    // is when the divisor is 0.
    if (x == 0.0 || !std::isfinite(x)) x = 1.0;
    const int16_t v[7] = {s->height, s->ascent, s->descent, s->externalLeading,
                          s->internalLeading, s->missingWidth, s->averageWidth};
    // A hostile height scales past what the 16-bit record holds: the values saturate.
    for (int i = 0; i < 7; ++i) out[i] = int16_t(std::clamp(std::trunc(v[i] * x), -32768.0, 32767.0));
    return 0;
}

namespace {

// Windows character sets for Japanese, Korean and Chinese. AdjustSpec measures no style widths for
// them.
bool FarEastern(uint8_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// The widths of a system font at a weight and slant, one inch high, over the first group of
// the size the requested height takes; the table stays empty for anything that cannot be measured.
void BuildStyleWidths(FontInfoTable* t, FontInfoRow& r, const FontSpec* spec, void* record, int32_t weight, bool italic,
                      int32_t** out) {
    if (RecordKind(record) != 1 || !t->pool || !t->pool->resources) return;
    const SizeRecord* s = SizeForHeight(r.sizes, r.data.sizeCount, spec->height);
    if (!s || !s->groups || s->groups->last < s->groups->first) return;
    // Entry 0 of the finished table belongs to this first character, so a reader has to subtract
    // it from the code.
    const uint32_t first = s->groups->first, last = s->groups->last;
    void* reader = SetReader(t->pool->resources, 1);
    const FontReaderOps& ops = ReaderOps(1);
    uint8_t bytes[os::font::kLogFontBytes];
    if (ops.logFont(reader, record, bytes) != 0) return;
    const os::font::LogFontA lf = os::font::ReadLogFont(bytes);
    os::gdi::HDC dc = os::bitmap::CreateCompatibleDC(0);
    if (!dc) return;
    const int32_t inch = os::bitmap::GetDeviceCaps(dc, os::gdi::LOGPIXELSY);
    SEL_LOGFONT want{};
    // A character height of one inch, for example -96 at 96 pixels per inch. The widths are then
    // in pixels at that size, which is why the resolution is stored with them.
    want.height = -inch;
    want.weight = weight;
    want.italic = italic ? 1 : 0;
    want.charSet = lf.charSet;
    want.outPrecision = lf.outPrecision;
    want.clipPrecision = lf.clipPrecision;
    want.quality = lf.quality;
    want.pitchAndFamily = lf.pitchAndFamily;
    memcpy(want.faceName, lf.faceName, sizeof want.faceName);
    // The copied name may fill the whole array, so the end is set by hand.
    want.faceName[sizeof want.faceName - 1] = 0;
    VXHANDLE font = SEL_CreateFontIndirect(&want, 0);
    if (font) {
        os::Handle old = os::bitmap::SelectObject(dc, os::Handle(font));
        auto* w = static_cast<int32_t*>(RMM_Calloc(last - first + 1, sizeof(int32_t)));
        // On success the row owns the table and FreeRowContents releases it; otherwise it is freed
        // here and the row's pointer stays null.
        if (w && os::font::GetCharWidth32A(dc, first, last, w)) {
            *out = w;
            t->pixelsPerInch = int16_t(inch);
            NoteFontChange();
        } else if (w) {
            RMM_Free(w);
        }
        // GDI does not delete a font while it is selected, so the old one goes back first.
        os::bitmap::SelectObject(dc, old);
        SEL_DeleteFont(font);
    }
    os::bitmap::DeleteDC(dc);
}

} // namespace

// Changes the caller's spec in place: the requested width becomes a factor on the row's own
// widths, and the character set is that of the row unless it was remapped. Along the way it fills
// the row's style width tables where they are missing.
int32_t AdjustSpec(FontInfoTable* t, int32_t row, FontSpec* spec, int32_t remapped, void* record) {
    if (!spec || EnsureRowLoaded(t, row) != 0) return -1;
    FontInfoRow& r = t->rows[row];
    const bool bold = spec->weight >= 700;
    // Italic widths have two tables, 0 for normal and 1 for bold; upright widths are measured only
    // in bold.
    int32_t** italic = spec->italic ? &r.gdiItalicWidths[bold ? 1 : 0] : nullptr;
    if ((!r.gdiWidths || (italic && !*italic)) && !FarEastern(spec->charset)) {
        char face[256] = {};
        if (t->pool) NameOfRow(PoolNames(t->pool), row, face);
        bool plain = true, upright = true;
        // Both the row's name and the requested face are searched, because a face that already
        // carries a style in its name must not be measured with that style added. The search is
        // case-sensitive.
        for (const char* name : {static_cast<const char*>(face), static_cast<const char*>(spec->faceName)}) {
            plain = plain && !strstr(name, "Bold") && !strstr(name, "BdIt") && !strstr(name, "Courier");
            upright = upright && !strstr(name, "Italic") && !strstr(name, "Oblique");
        }
        if (plain && !r.gdiWidths) BuildStyleWidths(t, r, spec, record, 700, false, &r.gdiWidths);
        // Italics are measured in the italic face (the one drawn), where the system has one.
        if (plain && upright && italic && !*italic) BuildStyleWidths(t, r, spec, record, bold ? 700 : 400, true, italic);
    }
    if (spec->widthFactor == 0.0f) spec->widthFactor = 1.0f;
    if (spec->width != 0.0f) {
        const SizeRecord* s = SizeForHeight(r.sizes, r.data.sizeCount, spec->height);
        if (!s) return -1;
        double a = double(s->averageWidth) * spec->height;
        // The factor is the wanted width over the average width at this height. With average 6,
        // height less leading 12, requested height 24 and width 18, it is 12 * 18 / (6 * 24) =
        // 1.5. An average or height of 0 leaves the factor alone.
        if (a != 0.0)
            spec->widthFactor = float((s->height - s->internalLeading) * double(spec->width) *
                                      spec->widthFactor / a);
    }
    // The width is now part of the factor; clearing it keeps a second call from applying it again.
    spec->width = 0.0f;
    if (!remapped) spec->charset = r.data.charset;
    return 0;
}

int32_t BuildInfoRow(FontPool* pool, void* record, EnumMetricsFn enumerate, int32_t row) {
    FontInfoTable* t = pool ? PoolInfo(pool) : nullptr;
    if (!t || !enumerate || row < 0 || InfoTblGrow(t, row) != 0) return -1;
    // Empties the row so that MetricsBegin does not refuse it. If the enumeration then fails, the
    // row stays undefined and its former contents are gone.
    FreeRowContents(&t->rows[row]);
    MetricsBuild* b = MetricsBegin(pool, row, false);
    if (!b) return -1;
    enumerate(record, MetricsHandler, b);
    if (!MetricsEnd(b)) return -1;
    t->rows[row].flags |= kRowDefined | kRowLoaded | kRowChanged;
    NoteFontChange();
    return 0;
}

namespace {

int32_t Tag(OBJ_Object* f, int32_t tag) { return TFL_WriteTag(f, tag, TFL_NONE, 0, nullptr); }
// Values are cut to 16 bits, so character 40000 is stored as -25536; the handler casts first and
// last back to unsigned and gets 40000 again.
int32_t Tag16(OBJ_Object* f, int32_t tag, int32_t v) {
    int16_t s = int16_t(v);
    return TFL_WriteTag(f, tag, TFL_SHORT, 2, &s);
}

int32_t WriteGroup(OBJ_Object* f, const WidthGroup* g) {
    if (g->last < g->first) return 0;
    if (g->kind == FNT_GROUP_FIXED) {
        if (Tag(f, kFixed) || Tag16(f, kFirst, g->first) || Tag16(f, kLast, g->last)) return -1;
        return Tag16(f, kWidths, g->width);
    }
    // A range wider than one tag carries goes as consecutive groups.
    for (int32_t lo = g->first; lo <= g->last; lo += kMaxTagWidths) {
        // A range of 0 to 1023 goes out as 0 to 509, 510 to 1019 and 1020 to 1023. Read back,
        // these are three groups and not one.
        int32_t hi = lo + kMaxTagWidths - 1 < g->last ? lo + kMaxTagWidths - 1 : g->last;
        int32_t n = hi - lo + 1;
        const int16_t* w = g->widths ? g->widths + (lo - g->first) : nullptr;
        if (Tag(f, kProportional) || Tag16(f, kFirst, lo) || Tag16(f, kLast, hi)) return -1;
        std::vector<int16_t> zero;
        if (!w) {
            zero.assign(size_t(n), 0);
            w = zero.data();
        }
        // Widths from 0 to 255 fit in bytes, which the handler widens without sign. One value
        // outside that range puts the whole piece in the 16-bit form.
        bool wide = false;
        for (int32_t i = 0; i < n; ++i)
            if (w[i] >= 256 || w[i] < 0) wide = true;
        if (wide) {
            if (TFL_WriteTag(f, kWidths, TFL_SHORTS, n * 2, w)) return -1;
        } else {
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) bytes[size_t(i)] = uint8_t(w[i]);
            if (TFL_WriteTag(f, kByteWidths, TFL_DATA, n, bytes.data())) return -1;
        }
    }
    return 0;
}

} // namespace

// Writes the row at the current file position in the order MetricsHandler expects. It works from
// memory alone, so the row must be loaded first: one known only from the index would go out with
// no sizes.
int32_t WriteRowRecord(FontInfoTable* t, int32_t row, OBJ_Object* f) {
    if (!t || row < 0 || row >= t->count) return -1;
    FontInfoRow& r = t->rows[row];
    int32_t high = 0;
    int32_t at = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
    // Offsets are kept as signed 32-bit values, so a position that does not fit is turned down
    // along with a failed seek.
    if (at < 0) return -1;
    if (Tag(f, kBegin) || Tag16(f, kRow, row) || Tag16(f, kKind, r.data.kind) ||
        Tag16(f, kCharset, r.data.charset) || Tag16(f, kSizeCount, r.data.sizeCount))
        return -1;
    for (int32_t i = 0; i < r.data.sizeCount; ++i) {
        const SizeRecord& s = r.sizes[i];
        if (Tag(f, kSize) || Tag16(f, kHeight, s.height) || Tag16(f, kAscent, s.ascent) ||
            Tag16(f, kDescent, s.descent) || Tag16(f, kXLeading, s.externalLeading) ||
            Tag16(f, kILeading, s.internalLeading) || Tag16(f, kAverage, s.averageWidth) ||
            Tag16(f, kPitch, r.data.pitchFamily) || Tag16(f, kMissing, s.missingWidth))
            return -1;
        for (const WidthGroup* g = s.groups; g; g = g->next)
            if (WriteGroup(f, g)) return -1;
        if (Tag(f, kSizeEnd)) return -1;
    }
    if (Tag(f, kEnd)) return -1;
    // Set only once the whole record is written, so a failed write leaves the row pointing to its
    // earlier record.
    r.offset = at;
    return 0;
}

} // namespace vx::fnt
