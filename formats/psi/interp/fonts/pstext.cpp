// Text showing by outlines: each glyph of the current font built from its charstring,
// placed at the current point with the text matrix, and filled like a path.
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cspace.h"
#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "psfont.h"
#include "pstext.h"
#include "truetype.h"
#include "pstype1.h"

namespace {
bool currentPoint(PsGState* g, float* x, float* y) {
    if (!g->path || g->path->pointCount == 0) return false;
    PS_PathGetPoint(g->path, g->path->pointCount - 1, x, y, 1);
    return true;
}

// The charstring of a glyph of the current font, ".notdef" when absent.
bool charStringOf(const PsGState* g, const char* name, int32_t nameLength, PsObject* out) {
    PsObject strings, key;
    if (g->font.font.type != PS_TDICT || PS_DictGetStr(PS_DictOf(&g->font.font), "CharStrings", &strings) != 0 ||
        strings.type != PS_TDICT)
        return false;
    if (name && nameLength > 0) {
        PS_MakeName(&key, name, nameLength);
        if (PS_DictGet(PS_DictOf(&strings), &key, out) == 0) return out->type == PS_TSTRING;
    }
    PS_MakeName(&key, ".notdef");
    return PS_DictGet(PS_DictOf(&strings), &key, out) == 0 && out->type == PS_TSTRING;
}
}  // namespace

namespace {
// A device position as the request's whole number: one far off the page (a hostile matrix) is
// held at the ends of the range, not converted out of it.
int32_t devicePosition(float v) {
    if (!(v > -2.0e9f)) return -2000000000;
    return v < 2.0e9f ? int32_t(v) : 2000000000;
}

// A device font's string goes to the device whole, with its spacing in character space.
int deviceText(PsGState* g, float x, float y, int spacing, int32_t spacingCode, float ax, float ay, float cx,
               float cy, const uint8_t* bytes, int32_t length, const char* glyphName) {
    PsTextRequest r{};
    uint8_t code = 0;
    if (glyphName) {
        int32_t found = -1;
        const size_t n = std::strlen(glyphName);
        for (const char* want : {glyphName, ".notdef"}) {
            const size_t wn = want == glyphName ? n : 7;
            for (int32_t c = 0; c < 256 && found < 0; ++c)
                if (g->font.glyphNames[c] && size_t(g->font.glyphNameLengths[c]) == wn &&
                    std::memcmp(g->font.glyphNames[c], want, wn) == 0)
                    found = c;
            if (found >= 0) break;
        }
        code = uint8_t(found < 0 ? 0 : found);
        r.glyphName = glyphName;
        r.length = 1;
        r.bytes = &code;
    } else {
        r.length = length;
        r.bytes = bytes;
    }
    PS_CurrentDeviceColor(r.color);
    r.x = devicePosition(x);
    r.y = devicePosition(y);
    r.spacing = spacing;
    r.spacingCode = spacingCode;
    if (spacing) {
        PsMatrix fm, inv;
        std::memcpy(fm.m, g->font.fontMatrix, sizeof fm.m);
        if (PS_InvertMatrix(&fm, &inv) == 0) {
            PS_Transform(&inv, &r.ax, ax, ay, &r.ay, 1);
            PS_Transform(&inv, &r.cx, cx, cy, &r.cy, 1);
        } else {
            g_ps->error = 0;
        }
    }
    PsObject embed;
    r.embedded = PS_DictGetStr(PS_DictOf(&g->font.font), "Embed", &embed) == 0 && embed.type == PS_TINT && embed.v.i == 1;
    r.flags = 0;
    if (!g->nullDevice && g_ps->deviceCall && g_ps->deviceCall(8, &r) != 0) return 1;
    const PsMatrix ctm = PS_CTM();
    float dx = r.advance[0], dy = r.advance[1];
    if (dx == 0 && dy == 0) {
        float wx, wy;
        if (PS_StringWidth(glyphName, r.bytes, r.length, &wx, &wy) != 0) return 1;
        PS_Transform(&ctm, &dx, wx, wy, &dy, 1);
    }
    if (spacing && !(r.flags & 1)) {
        int32_t count = 0;
        for (int32_t i = 0; i < r.length; ++i) count += r.bytes[i] == spacingCode;
        float sx, sy;
        PS_Transform(&ctm, &sx, ax * float(r.length) + cx * float(count), ay * float(r.length) + cy * float(count), &sy, 1);
        dx += sx;
        dy += sy;
    }
    return PS_PathSetCurrentPoint(g->path, x + dx, y + dy);
}
}  // namespace

PsTextState g_psText;

void PS_TextMatrix(PsMatrix* out) {
    const PsGState* g = PS_GS();
    PsMatrix fm, ctm = PS_CTM();
    std::memcpy(fm.m, g->font.fontMatrix, sizeof fm.m);
    ctm.m[4] = ctm.m[5] = 0;
    PS_ConcatMatrix(&fm, &ctm, out);
}

int PS_OpSetCharWidth(int) {
    PsObject *wx, *wy;
    if (PS_GetTypedOperand(0x3, &wy, 0) != 0 || PS_GetTypedOperand(0x3, &wx, 1) != 0) return 1;
    g_psText.charWidth[0] = wx->type == PS_TINT ? float(wx->v.i) : wx->v.r;
    g_psText.charWidth[1] = wy->type == PS_TINT ? float(wy->v.i) : wy->v.r;
    g_psText.widthSet = 1;
    return PS_Pop(2);
}

namespace {
// A Type 42 font's TrueType program: its sfnts strings joined, each without the pad byte that
// ends an odd one. Kept for the font last used, known by its strings.
struct Type42Program {
    std::vector<std::pair<const void*, int32_t>> parts;
    std::vector<uint8_t> data;
    PsTTOutlineFont font{};
    bool usable = false;
};

const Type42Program* type42Program(const PsGState* g) {
    thread_local Type42Program kept;
    PsObject sfnts;
    if (PS_DictGetStr(PS_DictOf(&g->font.font), "sfnts", &sfnts) != 0 || sfnts.type != PS_TARRAY) return nullptr;
    std::vector<std::pair<const void*, int32_t>> parts;
    for (int32_t i = 0; i < sfnts.length; ++i) {
        PsObject s;
        if (PS_ArrayGet(&sfnts, i, &s) != 0 || s.type != PS_TSTRING) return nullptr;
        parts.push_back({PS_Ptr(&s), s.length});
    }
    // The same strings at the same places may still be another font's (memory a restore gave
    // back and a later font took): the bytes decide.
    bool same = parts == kept.parts && !kept.data.empty();
    for (size_t i = 0, at = 0; same && i < parts.size(); ++i) {
        const size_t even = size_t(parts[i].second & ~1);
        same = at + even <= kept.data.size() && (even == 0 || std::memcmp(parts[i].first, kept.data.data() + at, even) == 0);
        at += even;
    }
    if (!same) {
        kept.parts = parts;
        kept.data.clear();
        kept.usable = false;
        for (const auto& [p, n] : parts) {
            const auto* bytes = static_cast<const uint8_t*>(p);
            const int32_t even = n & ~1;
            if (bytes && even > 0) kept.data.insert(kept.data.end(), bytes, bytes + even);
        }
        kept.usable = !kept.data.empty() &&
                      PS_TTOpenOutlines(kept.data.data(), uint32_t(kept.data.size()), &kept.font) &&
                      kept.font.unitsPerEm > 0;
    }
    return kept.usable ? &kept : nullptr;
}

// The glyph CharStrings gives the name (.notdef's without it) drawn from the program, in the
// device and in b's matrix; its advance in character space. False when the font has none.
bool type42Glyph(const PsGState* g, const char* name, int32_t length, PsGlyphBuild* b, float adv[2]) {
    if (g->font.font.type != PS_TDICT) return false;
    PsObject strings, key, v;
    if (PS_DictGetStr(PS_DictOf(&g->font.font), "CharStrings", &strings) != 0 || strings.type != PS_TDICT) return false;
    int32_t gid = -1;
    for (int pass = 0; pass < 2 && gid < 0; ++pass) {
        if (pass == 0 && (!name || length <= 0)) continue;
        if (pass == 0) PS_MakeName(&key, name, length);
        else PS_MakeName(&key, ".notdef");
        if (PS_DictGet(PS_DictOf(&strings), &key, &v) == 0 && v.type == PS_TINT && v.v.i >= 0) gid = v.v.i;
    }
    const Type42Program* program = type42Program(g);
    if (gid < 0 || !program || gid >= program->font.numGlyphs) return false;
    const float em = 1.0f / float(program->font.unitsPerEm);
    const int32_t advance = PS_TTAdvance(&program->font, gid);
    adv[0] = advance > 0 ? float(advance) * em : 0;
    adv[1] = 0;
    if (b->widthOnly) return true;
    thread_local std::vector<float> xy;
    thread_local std::vector<uint8_t> kinds;
    if (!PS_TTGlyphOutline(&program->font, gid, xy, kinds)) return false;
    // Whole contours only, within the glyph's room.
    size_t n = kinds.size();
    if (n > size_t(PS_GLYPH_POINTS)) {
        n = PS_GLYPH_POINTS;
        while (n > 0 && kinds[n] != PS_PT_MOVE) --n;
    }
    for (size_t i = 0; i < n; ++i) {
        float x, y;
        PS_Transform(&b->matrix, &x, xy[2 * i] * em, xy[2 * i + 1] * em, &y, 1);
        b->device[i][0] = x;
        b->device[i][1] = y;
        b->kinds[i] = kinds[i];
    }
    b->count = int32_t(n);
    return true;
}

// Type 1 glyphs built once for each program, subroutines and matrix: the device outline and
// the advance, as the charstring's run would make them again. A glyph whose run did more
// than draw (the seac text, an OtherSubrs procedure, the operand stack left changed) is not
// kept. The cache holds at most the bytes that setcacheparams keeps (@cachesize), and a glyph
// of more than @cachelimit points is not kept; it is emptied whenever VM is freed, since its
// keys are VM addresses.
class GlyphCache {
public:
    struct Key {
        const void* program;
        const void* subrs;
        int32_t length, subrsLength, lenIV;
        float matrix[4];
        bool operator==(const Key& o) const {
            return program == o.program && subrs == o.subrs && length == o.length && subrsLength == o.subrsLength &&
                   lenIV == o.lenIV && std::memcmp(matrix, o.matrix, sizeof matrix) == 0;
        }
    };
    struct Glyph {
        std::vector<uint8_t> program;  // the charstring as it was: a string changed in place is not this glyph
        std::vector<uint8_t> kinds;
        std::vector<float> device;
        float advance[2];
        // As PS_PathAddPlainOutline takes an outline: a move first, no move after a move, every
        // coordinate under 1e30 in size.
        bool plain = false;
        // The steps the flattening of its curves took at that flatness (PS_PathFlattenSteps).
        float flatness = -1;
        std::vector<double> steps;
    };

    static Key KeyOf(const PsGState* g, const PsObject& cs, const PsMatrix& m) {
        Key k{};
        k.program = PS_Ptr(&cs);
        k.length = cs.length;
        if (g->font.subrs.type == PS_TARRAY) {
            k.subrs = PS_Ptr(&g->font.subrs);
            k.subrsLength = g->font.subrs.length;
        }
        k.lenIV = g->font.lenIV;
        std::memcpy(k.matrix, m.m, sizeof k.matrix);
        return k;
    }

    Glyph* Find(const Key& k) {
        Refresh();
        auto it = map_.find(k);
        if (it == map_.end()) return nullptr;
        Glyph& glyph = it->second->second;
        if (glyph.program.size() != size_t(k.length) ||
            std::memcmp(glyph.program.data(), k.program, glyph.program.size()) != 0)
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &glyph;
    }

    Glyph* Keep(const Key& k, const PsGlyphBuild& b) {
        Refresh();
        int32_t limit = 250, size = 100000;
        Budget(&limit, &size);
        if (b.count > limit || k.length < 0) return nullptr;
        const size_t cost = Cost(size_t(k.length), size_t(b.count));
        if (cost > size_t(size)) return nullptr;
        if (auto it = map_.find(k); it != map_.end()) Drop(it);
        while (!order_.empty() && bytes_ + cost > size_t(size)) Drop(map_.find(order_.back().first));
        Glyph glyph;
        const auto* program = static_cast<const uint8_t*>(k.program);
        glyph.program.assign(program, program + k.length);
        glyph.kinds.assign(b.kinds, b.kinds + b.count);
        glyph.device.assign(&b.device[0][0], &b.device[0][0] + 2 * size_t(b.count));
        glyph.advance[0] = b.advance[0];
        glyph.advance[1] = b.advance[1];
        glyph.plain = b.count > 0 && b.kinds[0] == 0;
        for (int32_t i = 0; i < b.count && glyph.plain; ++i)
            glyph.plain = std::fabs(b.device[i][0]) < 1e30f && std::fabs(b.device[i][1]) < 1e30f &&
                          (i == 0 || b.kinds[i] != 0 || b.kinds[i - 1] != 0);
        order_.emplace_front(k, std::move(glyph));
        map_.emplace(k, order_.begin());
        bytes_ += cost;
        return &order_.front().second;
    }

    // Flattens the glyph's path at the origin it is shown at, in the steps its first show took.
    int Flatten(Glyph* glyph, PsPath* path, float flatness) {
        if (glyph->flatness == flatness) return PS_PathFlattenSteps(path, nullptr, &glyph->steps);
        bytes_ -= glyph->steps.size() * sizeof(double);
        glyph->steps.clear();
        glyph->flatness = -1;
        if (PS_PathFlattenSteps(path, &glyph->steps, nullptr) != 0) {
            glyph->steps.clear();
            return 1;
        }
        glyph->flatness = flatness;
        bytes_ += glyph->steps.size() * sizeof(double);
        return 0;
    }

private:
    struct Hash {
        size_t operator()(const Key& k) const {
            uint32_t bits[4];
            std::memcpy(bits, k.matrix, sizeof bits);
            size_t h = std::hash<const void*>()(k.program) ^ (std::hash<const void*>()(k.subrs) << 1);
            for (uint32_t v : bits) h = h * 1000003u ^ v;
            return h ^ size_t(k.length) ^ (size_t(k.lenIV) << 20);
        }
    };
    using Order = std::list<std::pair<Key, Glyph>>;

    static size_t Cost(size_t program, size_t points) { return program + points * 9 + 96; }

    // The bounds setcacheparams and setcachelimit keep, else their first values.
    static void Budget(int32_t* limit, int32_t* size) {
        PsObject* sys = PS_SystemDict();
        PsObject cache, v;
        if (!sys || PS_DictGetStr(PS_DictOf(sys), "@cache", &cache) != 0 || cache.type != PS_TDICT) return;
        if (PS_DictGetStr(PS_DictOf(&cache), "@cachelimit", &v) == 0 && v.type == PS_TINT) *limit = v.v.i;
        if (PS_DictGetStr(PS_DictOf(&cache), "@cachesize", &v) == 0 && v.type == PS_TINT) *size = v.v.i;
    }

    void Refresh() {
        const uint64_t frees = PS_VMFreeCount();
        if (frees == frees_) return;
        frees_ = frees;
        map_.clear();
        order_.clear();
        bytes_ = 0;
    }

    void Drop(std::unordered_map<Key, Order::iterator, Hash>::iterator it) {
        const Glyph& glyph = it->second->second;
        bytes_ -= Cost(glyph.program.size(), glyph.kinds.size()) + glyph.steps.size() * sizeof(double);
        order_.erase(it->second);
        map_.erase(it);
    }

    Order order_;
    std::unordered_map<Key, Order::iterator, Hash> map_;
    size_t bytes_ = 0;
    uint64_t frees_ = 0;
};

thread_local GlyphCache g_glyphCache;
// The kept glyph the last PS_BuildGlyph gave, or NULL: good until the next build.
thread_local GlyphCache::Glyph* g_builtKept = nullptr;
}  // namespace

int PS_BuildGlyph(const char* name, int32_t code, PsGlyphBuild* b) {
    PsGState* g = PS_GS();
    b->count = 0;
    b->advance[0] = b->advance[1] = 0;
    g_builtKept = nullptr;
    const int32_t type = g->font.typeCode;
    int32_t width[2] = {0, 0};
    float adv[2] = {0, 0};
    bool fractional = false, collected = false, cacheable = false;
    GlyphCache::Key cacheKey{};
    if (type == 1 || type == 201) {
        const char* glyph = name;
        int32_t length = name ? int32_t(std::strlen(name)) : 0;
        if (!name && code >= 0 && code < 256) {
            glyph = g->font.glyphNames[code];
            length = g->font.glyphNameLengths[code];
        }
        PsObject cs;
        if (charStringOf(g, glyph, length, &cs)) {
            const GlyphCache::Key key = GlyphCache::KeyOf(g, cs, b->matrix);
            if (GlyphCache::Glyph* found = g_glyphCache.Find(key)) {
                g_builtKept = found;
                const GlyphCache::Glyph* kept = found;
                b->advance[0] = kept->advance[0];
                b->advance[1] = kept->advance[1];
                if (b->widthOnly) return 0;
                b->count = int32_t(kept->kinds.size());
                // A glyph without outline (a space) keeps empty lists.
                if (!kept->kinds.empty()) std::memcpy(b->kinds, kept->kinds.data(), kept->kinds.size());
                if (!kept->device.empty())
                    std::memcpy(&b->device[0][0], kept->device.data(), kept->device.size() * sizeof(float));
                return 0;
            }
            PS_UseStateFontForGlyphs(g);
            g_psCharStr.font.composite[0] = 0;
            g_psCharStr.pushedPending = g_psCharStr.sideEffects = 0;
            const uint8_t* bytes = static_cast<const uint8_t*>(PS_Ptr(&cs));
            const int32_t lenIV = g->font.lenIV;
            int32_t stack[PS_T2_STACK], operands = 0, current[2] = {0, 0};
            int r;
            if (lenIV < 0) {
                r = PS_RunType1CharString(bytes, cs.length, &b->count, b->points, b->kinds, &operands, stack, current,
                                          width, b->widthOnly);
            } else {
                std::vector<uint8_t> plain(size_t(cs.length) + 10);
                if (PS_DecryptCharString(bytes, plain.data(), cs.length, lenIV) != 0) {
                    r = 0;
                } else {
                    r = PS_RunType1CharString(plain.data(), cs.length - lenIV, &b->count, b->points, b->kinds,
                                              &operands, stack, current, width, b->widthOnly);
                }
            }
            if (r != 0) return 1;
            cacheable = !b->widthOnly && g_psCharStr.sideEffects == 0 && g_psCharStr.pushedPending == 0;
            if (cacheable) cacheKey = key;
        }
    } else if (type == 3 || type == 203) {
        // The procedure paints the glyph itself, at the glyph origin; only its width comes back.
        PsObject key;
        if (g->font.procKind == 1) {
            const char* glyph = name ? name : code >= 0 && code < 256 ? g->font.glyphNames[code] : nullptr;
            const int32_t n = name ? int32_t(std::strlen(name)) : glyph ? g->font.glyphNameLengths[code] : 0;
            if (glyph) PS_MakeName(&key, glyph, n);
            else PS_MakeName(&key, ".notdef");
        } else {
            PS_MakeInteger(&key, code < 0 ? 0 : code);
        }
        const PsObject font = g->font.font;
        PsObject proc = g->font.glyphProc;
        proc.attr |= PS_AEXEC;
        if (PS_Push(&font) != 0 || PS_Push(&key) != 0 || PS_GSave() != 0) return 1;
        PsGState* inner = PS_GS();
        const bool pathMode = b->pathMode && !b->widthOnly;
        std::memcpy(inner->ctm, b->matrix.m, sizeof inner->ctm);
        // In path mode the procedure draws about the origin; its path is the glyph's outline.
        if (!pathMode) {
            inner->ctm[4] += b->origin[0];
            inner->ctm[5] += b->origin[1];
        }
        if (b->widthOnly || pathMode) inner->collectGlyphPaths = 1;
        PS_ClearPath(inner->path);
        g_psText.widthSet = 0;
        g_psText.charWidth[0] = g_psText.charWidth[1] = 0;
        PS_RunObject(&proc);
        const int failed = g_ps->error != 0;
        if (pathMode && !failed) {
            const int32_t n = std::min<int32_t>(inner->path->pointCount, PS_GLYPH_POINTS);
            for (int32_t i = 0; i < n; ++i) {
                const PsPathPoint* q = PS_PathPointAt(inner->path, i);
                b->kinds[i] = uint8_t(q->kind);
                b->device[i][0] = q->x;
                b->device[i][1] = q->y;
            }
            b->count = n;
            collected = true;
        }
        PS_GRestore();
        if (failed) return 1;
        adv[0] = g_psText.charWidth[0];
        adv[1] = g_psText.charWidth[1];
        fractional = true;
    } else if (type == 101) {
        PsGlyphRequest q{};
        q.glyphName = name;
        q.code = code >= 0 && code < 256 ? code : 0;
        q.outline = !b->widthOnly;
        q.points = b->points;
        q.kinds = b->kinds;
        if (!g_ps->deviceCall || g_ps->deviceCall(9, &q) != 0) {
            PS_SetError(PSE_UNREGISTERED);
            return 1;
        }
        b->count = q.count < 0 ? 0 : q.count > PS_GLYPH_POINTS ? PS_GLYPH_POINTS : q.count;
        width[0] = int32_t(q.advance[0]);
        width[1] = int32_t(q.advance[1]);
    } else if (type == 42 || type == 242) {
        const char* glyph = name;
        int32_t length = name ? int32_t(std::strlen(name)) : 0;
        if (!name && code >= 0 && code < 256) {
            glyph = g->font.glyphNames[code];
            length = g->font.glyphNameLengths[code];
        }
        if (type42Glyph(g, glyph, length, b, adv)) collected = !b->widthOnly;
        fractional = true;
    } else {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    if (!fractional) adv[0] = float(width[0]), adv[1] = float(width[1]);
    float wx, wy;
    PS_Transform(&b->matrix, &wx, adv[0], adv[1], &wy, 1);
    b->advance[0] = wx;
    b->advance[1] = wy;
    if (!b->widthOnly && !collected)
        for (int32_t i = 0; i < b->count; ++i) {
            float x, y;
            PS_Transform(&b->matrix, &x, float(b->points[i][0]), float(b->points[i][1]), &y, 1);
            b->device[i][0] = x;
            b->device[i][1] = y;
        }
    // Set last: a Type 3 procedure or an OtherSubrs procedure may have shown glyphs of its own.
    g_builtKept = cacheable ? g_glyphCache.Keep(cacheKey, *b) : nullptr;
    return 0;
}

int PS_FillGlyphFaces(PsPath* path) {
    PS_PathFlatten(path);
    return PS_FillPath(0, path) != 0 ? 1 : 0;
}

int PS_FillPlacedGlyphs(const PsPlacedOutline* glyphs, size_t count) {
    if (!PS_FillSendsPathAsItIs(0)) return -1;
    // The points go to the device at once: the buffers are kept for the next string.
    struct Buffers {
        std::vector<uint8_t> kinds;
        std::vector<int32_t> points, scaled, starts;
    };
    PsKeptTables<Buffers> held;
    Buffers& b = *held;
    // As the fill of the path: its near-point pass at fillPathBody's tolerance.
    PsPlacedAlso also{&b.scaled, &b.starts, false, 0};
    const int32_t n = PS_PlacedOutlinesToIntArrays(glyphs, count, 1e-6, &b.kinds, &b.points, &also);
    int result = n < 0 ? -1 : 0;
    if (n > 0) {
        g_ps->fillWork = 0;
        PsPolygon poly{};
        poly.rule = 0;
        PS_CurrentDeviceColor(poly.fillColor);
        for (int i = 0; i < 4; ++i) poly.strokeColor[i] = 255;
        poly.pointCount = n;
        poly.points = b.points.data();
        poly.kinds = b.kinds.data();
        if (also.scaledMade) poly.scaledPoints = b.scaled.data();
        if (also.startCount > 0) {
            poly.partStarts = b.starts.data();
            poly.partStartCount = also.startCount;
        }
        result = PS_FillPolygon(&poly, 0) != 0 ? 1 : 0;
    }
    return result;
}

int PS_FillGlyphPath(PsPath* path) {
    if (PS_FillGlyphFaces(path) != 0) return 1;
    // The glyph's outline too, one device unit wide, so that hairline parts are not lost.
    const PsGState* g = PS_GS();
    if (!g || g->collectGlyphPaths || g->nullDevice || g_ps->patternCell || path->pointCount < 2) return 0;
    // The tables kept for the next glyph; an outline drawn while they are in use takes its own.
    struct Tables {
        std::vector<uint8_t> kinds;
        std::vector<double> points;
    };
    PsKeptTables<Tables> t;
    const int32_t n = PS_PathToBuffers(path, &t->kinds, &t->points);
    int result = 0;
    if (n >= 2) {
        PsPolyline outline{};
        outline.width = 1.0f;
        outline.miterLimit = 10.0f;
        PS_CurrentDeviceColor(outline.color);
        outline.pointCount = n;
        outline.points = t->points.data();
        outline.kinds = t->kinds.data();
        result = PS_ScaleToDevice(&outline);
    }
    return result;
}

int PS_StringWidth(const char* glyphName, const uint8_t* bytes, int32_t length, float* wx, float* wy) {
    PsGState* g = PS_GS();
    *wx = *wy = 0;
    if (!g || g->font.font.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    ++g_ps->widthMeasuring;
    // Per call: a Type 3 procedure may show text in turn. Widths read no outline: only the
    // header is set, not the point tables.
    auto held = std::make_unique_for_overwrite<PsGlyphBuild>();
    PsGlyphBuild& b = *held;
    std::memcpy(b.matrix.m, g->font.fontMatrix, sizeof b.matrix.m);
    b.origin[0] = b.origin[1] = 0;
    b.widthOnly = 1;
    b.pathMode = 0;
    b.count = 0;
    b.advance[0] = b.advance[1] = 0;
    int result = 0;
    const int32_t n = glyphName ? 1 : length;
    for (int32_t i = 0; i < n && result == 0; ++i) {
        result = PS_BuildGlyph(glyphName, glyphName ? -1 : bytes[i], &b);
        *wx += b.advance[0];
        *wy += b.advance[1];
    }
    --g_ps->widthMeasuring;
    return result;
}

namespace {
// Characters of a font from the custom folder ("ExternalType3") whose glyph has a procedure of
// its own; false when the font is no such font or has no BuildChar.
bool externalCharacters(const PsGState* g, const uint8_t* bytes, int32_t length, std::vector<uint8_t>* external,
                        PsObject* buildChar) {
    if (!g_ps->customFont || g->font.font.type != PS_TDICT) return false;
    PsDict* font = PS_DictOf(&g->font.font);
    PsObject flag, encoding, strings;
    if (PS_DictGetStr(font, "ExternalType3", &flag) != 0 || flag.type != PS_TBOOL || !flag.v.i) return false;
    if (PS_DictGetStr(font, "Encoding", &encoding) != 0 || encoding.type != PS_TARRAY ||
        PS_DictGetStr(font, "CharStrings", &strings) != 0 || strings.type != PS_TDICT ||
        PS_DictGetStr(font, "BuildChar", buildChar) != 0)
        return false;
    external->assign(size_t(length), 0);
    bool any = false;
    for (int32_t i = 0; i < length; ++i) {
        PsObject glyph;
        if (bytes[i] >= encoding.length ||
            PS_DictGet(PS_DictOf(&strings), &PS_ArrayOf(&encoding)[bytes[i]], &glyph) != 0)
            continue;
        const bool own = (glyph.type == PS_TARRAY || glyph.type == PS_TSTRING) && glyph.length > 0;
        (*external)[size_t(i)] = own ? 1 : 0;
        any |= own;
    }
    return any;
}
}  // namespace

int PS_ShowString(int spacing, int32_t spacingCode, float ax, float ay, float cx, float cy, const uint8_t* bytes,
                  int32_t length) {
    PsGState* g = PS_GS();
    std::vector<uint8_t> external;
    PsObject buildChar;
    if (!g || !externalCharacters(g, bytes, length, &external, &buildChar))
        return PS_ShowGlyphs(spacing, spacingCode, ax, ay, cx, cy, bytes, length, nullptr);
    // Each character with a procedure of its own alone as a Type 3 glyph, the runs between
    // them in the font's own kind.
    int failed = 0;
    for (int32_t i = 0; i < length;) {
        int32_t j = i + 1;
        if (!external[size_t(i)])
            while (j < length && !external[size_t(j)]) ++j;
        if (external[size_t(i)]) {
            const PsFontState saved = g->font;
            g->font.typeCode = 3;
            g->font.glyphProc = buildChar;
            g->font.procKind = 0;
            failed |= PS_ShowGlyphs(spacing, spacingCode, ax, ay, cx, cy, bytes + i, 1, nullptr);
            // The procedure may have made another font current: only the same font is put back.
            g = PS_GS();
            if (!g) return 1;
            if (PS_SameObject(&g->font.font, &saved.font)) {
                g->font.typeCode = saved.typeCode;
                g->font.glyphProc = saved.glyphProc;
                g->font.procKind = saved.procKind;
            }
        } else {
            failed |= PS_ShowGlyphs(spacing, spacingCode, ax, ay, cx, cy, bytes + i, j - i, nullptr);
        }
        i = j;
    }
    return failed ? 1 : 0;
}

int PS_ShowGlyphs(int spacing, int32_t spacingCode, float ax, float ay, float cx, float cy, const uint8_t* bytes,
                  int32_t length, const char* glyphName) {
    PsGState* g = PS_GS();
    if (!g || g->font.font.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    float x, y;
    if (!currentPoint(g, &x, &y)) {
        PS_SetError(PSE_NOCURRENTPOINT);
        return 1;
    }
    PS_LoadFontEncoding(&g->font.font);
    const PsMatrix ctm = PS_CTM();
    const int32_t type = g->font.typeCode;
    if ((type == 101 || type > 200) && (g_ps->device.flags & PS_DEV_TEXT))
        return deviceText(g, x, y, spacing, spacingCode, ax, ay, cx, cy, bytes, length, glyphName);
    float dax = 0, day = 0, dcx = 0, dcy = 0;
    if (spacing) {
        PS_Transform(&ctm, &dax, ax, ay, &day, 1);
        PS_Transform(&ctm, &dcx, cx, cy, &dcy, 1);
    }
    // Per call: a Type 3 procedure may show text in turn. Each build sets the count and the
    // points it gives: the 22 KB of tables are not cleared for every string shown.
    auto held = std::make_unique_for_overwrite<PsGlyphBuild>();
    PsGlyphBuild& b = *held;
    PS_TextMatrix(&b.matrix);
    b.widthOnly = 0;
    b.pathMode = 0;
    b.count = 0;
    b.advance[0] = b.advance[1] = 0;
    struct HeldPath {
        PsPath* path = nullptr;
        void Drop() {
            PS_ReleaseStream(path);
            path = nullptr;
        }
        ~HeldPath() { Drop(); }
    } glyphPath;
    const int32_t n = glyphName ? 1 : length;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = glyphName ? -1 : bytes[i];
        b.origin[0] = x;
        b.origin[1] = y;
        if (PS_BuildGlyph(glyphName, code, &b) != 0) return 1;
        const float ox = x, oy = y;
        x += b.advance[0] + dax;
        y += b.advance[1] + day;
        if (spacing && code == spacingCode) x += dcx, y += dcy;
        if (b.count > 0 && !g->nullDevice) {
            // One path for the string's glyphs, emptied between them: a fresh one costs its
            // record and first block for every glyph shown.
            if (glyphPath.path && !PS_PathEmpty(glyphPath.path)) glyphPath.Drop();
            if (!glyphPath.path && !(glyphPath.path = PS_NewPath())) return 1;
            PsPath* path = glyphPath.path;
            // A kept plain outline at an origin that cannot overflow it is copied in.
            const bool plain = g_builtKept && g_builtKept->plain && std::fabs(ox) < 1e30f && std::fabs(oy) < 1e30f;
            if (!plain || !PS_PathAddPlainOutline(path, b.kinds, b.device, b.count, ox, oy))
                PS_PathAddShownOutline(path, b.kinds, b.device, b.count, ox, oy);
            // A kept glyph's curves are cut where its first show cut them, without the search.
            if (g_builtKept && g_glyphCache.Flatten(g_builtKept, path, g->flatness > 0 ? g->flatness : 2.0f) != 0)
                return 1;
            if (PS_FillGlyphPath(path) != 0) return 1;
        }
        PS_PathSetCurrentPoint(g->path, x, y);
    }
    return 0;
}

int PS_GlyphShow(const char* glyphName) { return PS_ShowGlyphs(0, -1, 0, 0, 0, 0, nullptr, 0, glyphName); }

int PS_CharPathText(const uint8_t* bytes, int32_t length) {
    PsGState* g = PS_GS();
    if (!g || g->font.font.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    float x, y;
    if (!currentPoint(g, &x, &y)) {
        PS_SetError(PSE_NOCURRENTPOINT);
        return 1;
    }
    PS_LoadFontEncoding(&g->font.font);
    // Per call: a Type 3 procedure may show text in turn.
    auto held = std::make_unique<PsGlyphBuild>();
    PsGlyphBuild& b = *held;
    PS_TextMatrix(&b.matrix);
    b.widthOnly = 0;
    b.pathMode = 1;
    // Characters without an outline (spaces) only advance: the later ones still add theirs.
    for (int32_t i = 0; i < length; ++i) {
        if (PS_BuildGlyph(nullptr, bytes[i], &b) != 0) return 1;
        for (int32_t k = 0; k < b.count; ++k) {
            if (k == 0 && b.kinds[0] != 0 && PS_PathAddPoint(g->path, 0, x + b.device[0][0], y + b.device[0][1], 0, 1) < 0)
                return 1;
            if (PS_PathAddPoint(g->path, b.kinds[k], x + b.device[k][0], y + b.device[k][1], 0, 1) < 0) return 1;
        }
        x += b.advance[0];
        y += b.advance[1];
    }
    return PS_PathSetCurrentPoint(g->path, x, y);
}

namespace {
int charPathHook(const PsObject* text) {
    return PS_CharPathText(static_cast<const uint8_t*>(PS_Ptr(text)), text->length);
}
}  // namespace

void PS_InstallTextEngine() { PS_CharPath = charPathHook; }

int PS_OpGlyphShow(int) {
    PsObject* n;
    if (PS_GetTypedOperand(0x10, &n, 0) != 0) return 1;
    char name[PS_NAME_MAX + 1];
    std::memcpy(name, n->v.text, size_t(n->length > PS_NAME_MAX ? PS_NAME_MAX : n->length < 0 ? 0 : n->length));
    name[n->length > PS_NAME_MAX ? PS_NAME_MAX : n->length < 0 ? 0 : n->length] = 0;
    const int r = PS_GlyphShow(name);
    PS_Pop(1);
    return r;
}

int PS_ShowPositioned(const float* xs, const float* ys, const uint8_t* bytes, int32_t length) {
    PsGState* g = PS_GS();
    if (!g || g->font.font.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    float x, y;
    if (!currentPoint(g, &x, &y)) {
        PS_SetError(PSE_NOCURRENTPOINT);
        return 1;
    }
    const PsMatrix ctm = PS_CTM();
    for (int32_t i = 0; i < length; ++i) {
        if (PS_ShowGlyphs(0, -1, 0, 0, 0, 0, bytes + i, 1, nullptr) != 0) return 1;
        float dx, dy;
        PS_Transform(&ctm, &dx, xs ? xs[i] : 0.0f, ys ? ys[i] : 0.0f, &dy, 1);
        x += dx;
        y += dy;
        PS_PathSetCurrentPoint(g->path, x, y);
    }
    return 0;
}

namespace {
int runProcedure(const PsObject* proc) {
    PsObject p = *proc;
    p.attr |= PS_AEXEC;
    PS_RunObject(&p);
    return g_ps->error ? 1 : 0;
}

bool fontAndPoint(PsGState* g, float* x, float* y) {
    if (!g || g->font.font.type != PS_TDICT) {
        PS_SetError(PSE_INVALIDFONT);
        return false;
    }
    if (!currentPoint(g, x, y)) {
        PS_SetError(PSE_NOCURRENTPOINT);
        return false;
    }
    return true;
}
}  // namespace

int PS_CShow(const PsObject* proc, const uint8_t* bytes, int32_t length) {
    PsGState* g = PS_GS();
    float x, y;
    if (!fontAndPoint(g, &x, &y)) return 1;
    PS_LoadFontEncoding(&g->font.font);
    for (int32_t i = 0; i < length; ++i) {
        float wx, wy;
        if (PS_StringWidth(nullptr, bytes + i, 1, &wx, &wy) != 0) return 1;
        PsObject c, ox, oy;
        PS_MakeInteger(&c, bytes[i]);
        PS_MakeReal(&ox, wx);
        PS_MakeReal(&oy, wy);
        if (PS_Push(&c) != 0 || PS_Push(&ox) != 0 || PS_Push(&oy) != 0 || runProcedure(proc) != 0) return 1;
    }
    return 0;
}

int PS_KShow(const PsObject* proc, const uint8_t* bytes, int32_t length) {
    PsGState* g = PS_GS();
    float x, y;
    if (!fontAndPoint(g, &x, &y)) return 1;
    PS_LoadFontEncoding(&g->font.font);
    auto held = std::make_unique<PsGlyphBuild>();
    PsGlyphBuild& b = *held;
    for (int32_t i = 0; i < length; ++i) {
        g = PS_GS();
        if (!currentPoint(g, &x, &y)) {
            PS_SetError(PSE_NOCURRENTPOINT);
            return 1;
        }
        PS_TextMatrix(&b.matrix);
        b.widthOnly = 0;
        b.origin[0] = x;
        b.origin[1] = y;
        if (PS_BuildGlyph(nullptr, bytes[i], &b) != 0) return 1;
        PS_PathSetCurrentPoint(g->path, x + b.advance[0], y + b.advance[1]);
        // The outline is filled after the procedure: built now, at this character's origin.
        PsPath* path = b.count > 0 ? PS_NewPath() : nullptr;
        if (path) PS_PathAddShownOutline(path, b.kinds, b.device, b.count, x, y);
        int r = 0;
        if (i + 1 < length) {
            PsObject c1, c2;
            PS_MakeInteger(&c1, bytes[i]);
            PS_MakeInteger(&c2, bytes[i + 1]);
            r = PS_Push(&c1) != 0 || PS_Push(&c2) != 0 || runProcedure(proc) != 0;
        }
        if (path) {
            if (r == 0 && !PS_GS()->nullDevice) r = PS_FillGlyphPath(path);
            PS_FreePath(path);
        }
        if (r != 0) return 1;
    }
    return 0;
}

int PS_OpCShow(int) { return PS_OpProcedureShow(0); }
int PS_OpKShow(int) { return PS_OpProcedureShow(1); }

int PS_OpProcedureShow(int kern) {
    PsObject *s, *p;
    if (PS_GetTypedOperand(0x8, &s, 0) != 0 || PS_GetOperand(&p, 1) != 0) return 1;
    if (p->type != PS_TARRAY || !(p->attr & PS_AEXEC)) {
        PS_SetError(PSE_TYPECHECK);
        return 1;
    }
    const PsObject proc = *p, text = *s;
    PS_Pop(2);
    const uint8_t* bytes = static_cast<const uint8_t*>(PS_Ptr(&text));
    return kern ? PS_KShow(&proc, bytes, text.length) : PS_CShow(&proc, bytes, text.length);
}
