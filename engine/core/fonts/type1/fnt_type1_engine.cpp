// The Type 1 engine's faces: opened from a program, closed with all they own, their
// encoding and blend axes, and the character transform of a glyph request.
#include "fonts/type1/fnt_type1_engine.h"
#include "fonts/type1/fnt_type1_glyphs.h"

#include <cmath>
#include <cstring>

namespace vx::fnt {

namespace {

// Opens and closes faces, and answers queries on an open one: its character transform, a glyph's
// charstring, an encoding name, its blend axes. Opening allocates a zeroed record, hands it to the
// parser for its kind and, on failure, runs the same closing path as a normal close, which works
// because unset pointers are null. A glyph request passes the transform check first and the name
// lookup second. Blocks come from the caller's memory operations and must go back through the same
// set.
void* Zeroed(const EngineMemoryOps* m, size_t n) {
    void* p = m->allocate(m->user, n);
    if (p) memset(p, 0, n);
    return p;
}

void Release(const EngineMemoryOps* m, void* p) {
    if (p) m->free(m->user, p);
}

bool Zero(double v) { return std::fabs(v) <= 1e-12; }

} // namespace

int32_t SetupTransform(const FontProgram* face, float a, float b, float c, float d, TransformContext* out) {
    const double la = std::sqrt(double(a) * a + double(b) * b), lc = std::sqrt(double(c) * c + double(d) * d);
    // The tests are written negated so that a NaN, which fails the comparison, is rejected too.
    // The transform 12, 0, 0, -12 passes with row lengths of 12 and a determinant of 144.
    if (!(la >= 1.0) || !(lc >= 1.0)) return kT1BadTransform;
    if (!(std::fabs(double(a) * d - double(b) * c) >= 1.0)) return kT1BadTransform;
    if (!(std::fabs(double(a) + c) < 4096.0) || !(std::fabs(double(b) + d) < 4096.0) ||
        !(std::fabs(double(a) - c) < 4096.0) || !(std::fabs(double(b) - d) < 4096.0))
        return kT1BadTransform;
    double f[4] = {0.001, 0, 0, 0.001};
    const ProgramValue* m = face ? DictValue(face->font, "FontMatrix") : nullptr;
    // Only the four linear entries are used, not the translation. Without a six-element array the
    // default of 0.001 stands, while an entry that is not a number counts as 0.
    if (m && m->kind == kValArray && m->length == 6)
        for (int32_t i = 0; i < 4; ++i)
            f[i] = m->array[i].kind == kValInteger ? double(m->array[i].integer)
                   : m->array[i].kind == kValReal  ? double(m->array[i].real)
                                                   : 0.0;
    TransformContext t{};
    t.p[0][0] = f[0] * a + f[1] * c;
    t.p[0][1] = f[0] * b + f[1] * d;
    t.p[1][0] = f[2] * a + f[3] * c;
    t.p[1][1] = f[2] * b + f[3] * d;
    for (auto& row : t.p)
        for (double& v : row)
            if (Zero(v)) v = 0.0;
    // With a = 12, c = 0 and the default matrix, p[0][0] is 0.012, so 500 units times forward give
    // 393216, which is 6 pixels in 16.16.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) t.forward[i][j] = t.p[i][j] * 65536.0;
    const double det = t.p[0][0] * t.p[1][1] - t.p[0][1] * t.p[1][0];
    // The character transform has passed its own determinant test, but a singular FontMatrix can
    // still make the product singular, and the inverse divides by det.
    if (det == 0.0 || !std::isfinite(det)) return kT1BadTransform;
    t.inverse[0][0] = t.p[1][1] / det / 65536.0;
    t.inverse[0][1] = -t.p[0][1] / det / 65536.0;
    t.inverse[1][0] = -t.p[1][0] / det / 65536.0;
    t.inverse[1][1] = t.p[0][0] / det / 65536.0;
    // Relies on the exact zeros set above. A slant that changes only p[1][0] still gives 2.
    t.orientation = t.p[0][1] == 0.0 ? 2 : t.p[0][0] == 0.0 ? 0 : 1;
    if (out) *out = t;
    return kT1Ok;
}

const CharStringEntry* FindCharString(const FontProgram* face, const char* name) {
    if (!face || !name || !face->charStrings) return nullptr;
    const size_t n = strlen(name);
    int32_t lo = 0, hi = face->charStringCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const CharStringEntry& e = face->charStrings[mid];
        // Length decides before bytes, as in the table's sort order: B comes before AE. A plain
        // alphabetical comparison would miss entries.
        int32_t c = e.nameLength < n ? -1 : e.nameLength > n ? 1 : memcmp(e.name, name, n);
        if (c == 0) return &e;
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

// A bad transform is reported before a missing glyph, so context is already filled when kT1NoGlyph
// is returned. The entry handed out lies in the face's own table and is valid only until that
// table is freed.
int32_t PrepareGlyph(const GlyphRequest* r, TransformContext* context, const CharStringEntry** glyph) {
    if (!r || !r->face) return kT1BadFont;
    if (const int32_t rc = SetupTransform(r->face, r->a, r->b, r->c, r->d, context)) return rc;
    if (!r->glyphName || !r->glyphName[0]) return kT1NoGlyph;
    const CharStringEntry* e = FindCharString(r->face, r->glyphName);
    if (!e) return kT1NoGlyph;
    if (glyph) *glyph = e;
    return kT1Ok;
}

int32_t OpenFontProgram(const uint8_t* program, size_t length, const EngineMemoryOps* memory, FontProgram** face,
                        int32_t* multipleMaster, int32_t kind) {
    if (face) *face = nullptr;
    if (!face || !memory || !memory->allocate || !memory->free || (!program && length)) return kT1BadFont;
    auto* f = static_cast<FontProgram*>(Zeroed(memory, sizeof(FontProgram)));
    if (!f) return kT1NoMemory;
    // Set before parsing, so that closing a half-parsed face also frees the dictionaries and
    // tables built so far.
    f->owner = 1;
    f->kind = kind == 1 ? 1 : 0;
    int32_t rc = kind == 1 ? ParseCffProgram(f, program, length, memory) : ParseType1Program(f, program, length, memory);
    // The internal codes 8 and 9 must not reach the caller and become 6, while 2 or 5 pass
    // unchanged.
    if (rc > kT1BadFont) rc = kT1BadFont;
    if (rc != kT1Ok) {
        CloseFontProgram(&f, memory);
        return rc;
    }
    if (multipleMaster) *multipleMaster = f->blend && f->blendPrivate ? 1 : 0;
    *face = f;
    return kT1Ok;
}

int32_t CloseFontProgram(FontProgram** handle, const EngineMemoryOps* memory) {
    if (!handle || !*handle || !memory) return kT1Ok;
    FontProgram* f = *handle;
    // A face with owner 0 only borrows these tables, so they are left alone. Its hints, vectors
    // and record are freed below in either case.
    if (f->owner) {
        FreeDictionary(memory, f->font);
        FreeDictionary(memory, f->privateDict);
        FreeDictionary(memory, f->blend);
        FreeDictionary(memory, f->blendFontInfo);
        FreeDictionary(memory, f->blendPrivate);
        if (f->charStrings) {
            for (int32_t i = 0; i < f->charStringCount; ++i) {
                Release(memory, f->charStrings[i].name);
                Release(memory, f->charStrings[i].bytes);
            }
            Release(memory, f->charStrings);
        }
        if (f->subrs) {
            for (int32_t i = 0; i < f->subrCount; ++i) Release(memory, f->subrs[i].bytes);
            Release(memory, f->subrs);
        }
    }
    Release(memory, f->hints);
    Release(memory, f->weights);
    Release(memory, f->normalDesign);
    Release(memory, f->userDesign);
    Release(memory, f);
    *handle = nullptr;
    return kT1Ok;
}

int32_t GetEncodingName(const FontProgram* face, int32_t code, const EngineMemoryOps* memory, char** out) {
    if (out) *out = nullptr;
    if (!face || !memory || !out) return kT1BadFont;
    const ProgramValue* e = DictValue(face->font, "Encoding");
    if (!e || e->kind != kValEncoding || !e->encoding) return kT1NoGlyph;
    // The mask keeps the index inside the 256 entries: 0x141 reads entry 0x41.
    const ProgramValue& n = e->encoding[code & 0xFF];
    if (!n.bytes || n.length == 0) return kT1NoGlyph;
    auto* s = static_cast<char*>(memory->allocate(memory->user, size_t(n.length) + 1));
    if (!s) return kT1NoMemory;
    memcpy(s, n.bytes, n.length);
    s[n.length] = 0;
    *out = s;
    return kT1Ok;
}

void FreeBlendAxes(const EngineMemoryOps* memory, BlendAxes* axes) {
    if (!memory || !axes) return;
    if (axes->names) {
        for (int32_t i = 0; i < axes->count; ++i) Release(memory, axes->names[i]);
        Release(memory, axes->names);
    }
    Release(memory, axes->ranges);
    *axes = BlendAxes{};
}

int32_t GetBlendAxes(const FontProgram* face, const EngineMemoryOps* memory, BlendAxes* out) {
    if (!face || !memory || !out) return kT1BadFont;
    *out = BlendAxes{};
    const ProgramValue* types = DictValue(face->font, "BlendAxisTypes");
    const ProgramValue* map = DictValue(face->font, "BlendDesignMap");
    const int32_t count = types && types->kind == kValArray ? types->length : 0;
    if (count == 0) return kT1Ok;
    out->names = static_cast<char**>(Zeroed(memory, sizeof(char*) * size_t(count)));
    out->ranges = static_cast<float*>(Zeroed(memory, sizeof(float) * 2 * size_t(count)));
    out->count = count;
    if (!out->names || !out->ranges) {
        FreeBlendAxes(memory, out);
        return kT1NoMemory;
    }
    for (int32_t i = 0; i < count; ++i) {
        const ProgramValue& n = types->array[i];
        const uint16_t len = n.kind == kValName || n.kind == kValString ? n.length : 0;
        out->names[i] = static_cast<char*>(Zeroed(memory, size_t(len) + 1));
        // The name array was zeroed and count is already set, so the cleanup frees the names made
        // so far and skips the rest.
        if (!out->names[i]) {
            FreeBlendAxes(memory, out);
            return kT1NoMemory;
        }
        if (len) memcpy(out->names[i], n.bytes, len);
        // Without a usable map entry the axis keeps the range 0, 0 from the zeroed block.
        if (!map || map->kind != kValArray || i >= map->length) continue;
        const ProgramValue& axis = map->array[i];
        if (axis.kind != kValArray || axis.length == 0) continue;
        // Each pair starts with a design coordinate: a map of [200 0] [500 0.4] [900 1] gives the
        // range 200 to 900, and a single pair supplies both ends.
        const ProgramValue* pairs[2] = {&axis.array[0], &axis.array[axis.length - 1]};
        for (int32_t k = 0; k < 2; ++k) {
            const ProgramValue& pair = *pairs[k];
            if (pair.kind != kValArray || pair.length == 0) continue;
            if (pair.array[0].kind != kValInteger) {
                FreeBlendAxes(memory, out);
                return kT1BadFont;
            }
            out->ranges[2 * i + k] = float(pair.array[0].integer);
        }
    }
    return kT1Ok;
}

} // namespace vx::fnt
