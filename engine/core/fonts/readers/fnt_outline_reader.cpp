// Shared steps of the readers that build their own glyph outlines.
#include "fonts/readers/fnt_outline_reader.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fonts/type1/fnt_glyph_outline.h"
#include "vx/com.h"

namespace vx::fnt {

// Carries a reader's font from its name to its drawn glyph. A name is found or added in the pool's
// table and its row built from the reader's metrics; the row's first size then sets the scale of
// the matrix. Strokes are packed into contour bytes, which are transformed in place, flattened
// into points, and then handed back, given to a callback or drawn. Because the transform
// overwrites the outline, its bytes must be built or copied again before another use. Row numbers
// are kept by the caller only after success, so a failed build is tried again.
int32_t ReaderQueryRow(FontPool* pool, const char* name, void* record, EnumMetricsFn metrics, int32_t* cached) {
    if (cached && *cached >= 0) return *cached;
    if (!pool || !name || !record) return -1;
    FontNameTable* names = PoolNames(pool);
    int32_t row = FindName(names, name);
    if (row < 0 && AddName(names, name, &row) != 0) return -1;
    if (BuildInfoRow(pool, record, metrics, row) != 0) return -1;
    if (cached) *cached = row;
    return row;
}

// Loads the row if needed; on false, out is left untouched.
bool ReaderUnitSize(FontPool* pool, int32_t row, SizeRecord* out) {
    FontInfoTable* t = pool ? PoolInfo(pool) : nullptr;
    if (!t || row < 0 || row >= t->count || EnsureRowLoaded(t, row) != 0) return false;
    const FontInfoRow& r = t->rows[row];
    if (!r.sizes || r.data.sizeCount == 0) return false;
    *out = r.sizes[0];
    // The copy is kept apart from the row, so it does not hold on to the row's groups.
    out->groups = nullptr;
    return true;
}

GlyphMatrix ReaderScaledMatrix(const GlyphMatrix* m, double height, const SizeRecord& size, bool given) {
    GlyphMatrix r{};
    if (m && given) r = *m;
    else MatrixIdentity(&r, 65536);
    const int32_t cell = size.ascent + size.descent;
    // With ascent 15 and descent 5, a height of 40 gives 40 / 20 = 2, or 131072 in 16.16. An empty
    // cell or a height that is not finite gives 65536, a factor of one.
    const double f = cell != 0 && std::isfinite(height) ? height / cell * 65536.0 : 65536.0;
    MatrixScale(Truncate(f), &r);
    return r;
}

int32_t ReaderOutlinePoints(uint8_t* outline, int32_t length, const GlyphMatrix* m, int32_t dx, int32_t dy,
                            int32_t* points, int32_t pointRoom, int32_t* pointCount, int32_t* counts,
                            int32_t* contourCount, bool sumTotal) {
    if (!outline || length <= 0 || !points || !pointCount || !counts || !contourCount) return -1;
    *pointCount = 0;
    // No offset goes in here: dx and dy are in the units of the flattened points and are added to
    // those below.
    if (m) TransformOutline(outline, uint32_t(length), m, 0, 0);
    // contourCount is read as the room in counts and later overwritten with the number used, so
    // callers must set it before each call.
    const int32_t maxContours = *contourCount < 64 ? *contourCount : 64;
    const int32_t c = FlattenOutlineFine(outline, uint32_t(length), reinterpret_cast<os::gdi::Point*>(points),
                                         pointRoom, counts, maxContours);
    if (c <= 0) return -1;
    int32_t total = 0;
    for (int32_t i = 0; i < c; ++i) total += counts[i];
    // The buffer is read as x, y pairs, so it needs two integers for each point of pointRoom.
    if (dx != 0 || dy != 0)
        for (int32_t i = 0; i < total; ++i) points[2 * i] += dx, points[2 * i + 1] += dy;
    *contourCount = c;
    if (sumTotal) *pointCount = total;
    return 0;
}

int32_t ReaderDrawOutline(void* gui, uint8_t* outline, int32_t length, const GlyphMatrix& m, int32_t x, int32_t y,
                          bool fill) {
    if (!gui || !outline || length <= 0) return -1;
    auto dc = os::gdi::HDC(static_cast<COM_GUI*>(gui)->dc);
    // Multiplied in 64 bits and then clamped, since 16.16 ends just below 32768: x = 32768 would
    // otherwise wrap to a negative position.
    const int64_t ox = int64_t(x) * 65536, oy = int64_t(y) * 65536;
    TransformOutline(outline, uint32_t(length), &m, int32_t(ox > INT32_MAX ? INT32_MAX : ox < INT32_MIN ? INT32_MIN : ox),
                     int32_t(oy > INT32_MAX ? INT32_MAX : oy < INT32_MIN ? INT32_MIN : oy));
    // Kept for the next glyph: a text's glyphs come one by one, and each is written before read.
    thread_local std::vector<os::gdi::Point> points(kPointCapacity);
    thread_local std::vector<int32_t> counts(kCountCapacity);
    const int32_t c = FlattenOutline(outline, uint32_t(length), points.data(), kPointCapacity, counts.data(),
                                     kCountCapacity);
    // Flattening to nothing is a success with nothing drawn; a negative count is an error.
    if (c <= 0) return c == 0 ? 0 : -1;
    if (fill) FillGlyphPolygons(dc, points.data(), counts.data(), c);
    else DrawGlyphPolylines(dc, points.data(), counts.data(), c);
    return 0;
}

void PutTag(MetricsProc proc, void* c, int32_t tag) { proc(c, tag, nullptr, 0); }

// The callback gets the address of a parameter, so it must copy the byte if it wants to keep it.
void PutTag8(MetricsProc proc, void* c, int32_t tag, uint8_t v) { proc(c, tag, &v, 1); }

void PutTag16(MetricsProc proc, void* c, int32_t tag, int32_t v) {
    // Out-of-range values stop at the limit instead of changing sign: 40000 is sent as 32767,
    // bytes FF 7F, low byte first.
    const int32_t clamped = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
    const uint16_t s = uint16_t(int16_t(clamped));
    uint8_t b[2] = {uint8_t(s), uint8_t(s >> 8)};
    proc(c, tag, b, 2);
}

void PutTagCode(MetricsProc proc, void* c, int32_t tag, uint32_t code) {
    // Code 0x8140 goes out as 40 81; PutTag16 would have clamped it to 32767.
    uint8_t b[2] = {uint8_t(code), uint8_t(code >> 8)};
    proc(c, tag, b, 2);
}

void PutTagText(MetricsProc proc, void* c, int32_t tag, const char* text) {
    // The length counts the ending zero, so "abc" is sent as 4 bytes.
    proc(c, tag, text, int32_t(strlen(text) + 1));
}

void PutMatchTag(MetricsProc proc, void* c) {
    static const uint8_t kMatch[9] = {0, 0, 0, 100, 0, 100, 0, 0, 0};
    proc(c, 52, kMatch, 9);
}

// The caller's buffer must hold 60 bytes. The face is cut to 31 characters, which with the ending
// zero fill bytes 28 to 59 exactly.
void ReaderLogFont(uint8_t* out, const char* face, uint8_t charset) {
    memset(out, 0, 60);
    out[23] = charset;
    snprintf(reinterpret_cast<char*>(out + 28), 32, "%.31s", face ? face : "");
}

int32_t ReaderPutStroke(uint8_t* out, int32_t capacity, int32_t at, const int32_t* xy, int32_t n) {
    if (!out || n <= 0 || at < 0) return at;
    // A single point becomes a line to itself, so it still has one line to draw.
    const int32_t lineCount = n > 1 ? n - 1 : 1;
    const int64_t bytes = int64_t(kContourHeader) + 4 + 8 * int64_t(lineCount);
    // The line count is stored in two bytes, and the size is worked out in 64 bits so a huge n
    // cannot overflow. Nothing is written unless the whole stroke fits.
    if (lineCount > 0xFFFF || at + bytes > capacity) return at;
    auto put32 = [&](int32_t o, int32_t v) {
        const auto u = uint32_t(v);
        out[o] = uint8_t(u), out[o + 1] = uint8_t(u >> 8), out[o + 2] = uint8_t(u >> 16), out[o + 3] = uint8_t(u >> 24);
    };
    // The contour's length, its kind and its start point take 16 bytes, then comes the line
    // record. Three points give two lines: 16 + 4 + 2 * 8 = 36 bytes, and the next contour starts
    // right there.
    put32(at, int32_t(bytes));
    put32(at + 4, int32_t(kContourOpen));
    put32(at + 8, xy[0]);
    put32(at + 12, xy[1]);
    out[at + 16] = uint8_t(kCurveLine), out[at + 17] = 0;
    out[at + 18] = uint8_t(lineCount), out[at + 19] = uint8_t(lineCount >> 8);
    int32_t w = at + 20;
    // The start point is already in the header, so the lines begin at the second point unless
    // there is just one.
    for (int32_t k = n > 1 ? 1 : 0; k < n; ++k, w += 8) {
        put32(w, xy[2 * k]);
        put32(w + 4, xy[2 * k + 1]);
    }
    return at + int32_t(bytes);
}

// Taking the array by reference makes the compiler check its size; it is cleared first, so a
// failure with no spec leaves an empty string.
bool ReaderFilePath(const FLR_FileSpec* spec, char (&out)[FLR_FULLNAME_SIZE + 4]) {
    memset(out, 0, sizeof out);
    return spec && FLR_FullFileName(out, spec->folder, spec->name) == 0;
}

ReaderBinding* ReaderNewBinding(void* record, const SizeRecord& size, const GlyphMatrix& matrix) {
    // The row starts as 0, which is a valid row number, so the caller must set it.
    auto* b = new (std::nothrow) ReaderBinding{};
    if (!b) return nullptr;
    b->record = record;
    b->size = size;
    b->matrix = matrix;
    return b;
}

// Frees the binding alone; the record belongs to its reader. A null device does no harm.
int32_t ReaderReleaseBinding(void*, void* device, void*) {
    delete static_cast<ReaderBinding*>(device);
    return 0;
}

void ReaderResolveRow(FontPool* pool, const char* display, const FontSpec* spec, ReaderBinding* b) {
    char name[FNT_NAME_SIZE];
    snprintf(name, sizeof name, "%s", display);
    int32_t resolved = -1;
    if (pool && spec) ResolveFont(pool, nullptr, name, spec->charset, &resolved, nullptr);
    // When nothing is resolved, or the pool or spec is null, the binding keeps the record's own
    // row.
    if (resolved >= 0) b->row = resolved;
}

int32_t ReaderScaledOutlinePoints(uint8_t* outline, int32_t length, const GlyphMatrix* matrix, double height,
                                  const SizeRecord& size, int32_t dx, int32_t dy, int32_t* points,
                                  int32_t* pointCount, int32_t* counts, int32_t* contourCount) {
    GlyphMatrix m{};
    // Without a matrix the height is not used either, and the points come out in the outline's own
    // units.
    if (matrix) m = ReaderScaledMatrix(matrix, height, size);
    // The caller's point buffer is the shared point buffer's size; the count only comes out.
    return ReaderOutlinePoints(outline, length, matrix ? &m : nullptr, dx, dy, points, kPointCapacity, pointCount,
                               counts, contourCount, true);
}

// The height is not divided by a cell here, so it is the size of one font unit: a height of 2
// gives 131072 on the diagonal and doubles every coordinate.
ReaderGlyphEnum::ReaderGlyphEnum(double height) { MatrixIdentity(&matrix, Truncate(height * 65536.0)); }

bool ReaderGlyphEnum::Give(int32_t n, int32_t code, int32_t maxContours, FNT_GlyphProc proc, void* context,
                           bool skipPointless) {
    if (n <= 0) return false;
    int32_t pointCount = 0, contours = maxContours;
    // A point takes two words, so the 12500 words hold 6250 points.
    if (ReaderOutlinePoints(outline.data(), n, &matrix, 0, 0, points.data(), kEnumGlyphWords / 2, &pointCount,
                            counts.data(), &contours, true) != 0 || (skipPointless && pointCount <= 0))
        return false;
    // The callback sees the enumerator's own buffers, which the next glyph overwrites.
    EnumGlyph g{points.data(), pointCount, counts.data(), contours, fill};
    // Without a callback the answer is false, so the enumeration runs on to its end.
    return proc && proc(context, code, &g) != 0;
}

} // namespace vx::fnt
