// Font objects: made from a caller's spec through the pool's names, remaps and readers,
// with their metrics at the caller's height.
#include "fnt_internal.h"

#include <cstdio>
#include <cstring>

#include "fonts/readers/fnt_reader.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

namespace vx::fnt {
namespace {

void ApplyRemapStyle(FontSpec& s, uint32_t style) {
    if (style & FNT_REMAP_STRIKEOUT) s.flags |= 1u;
    if (style & FNT_REMAP_UNDERLINE) s.flags = (s.flags & ~(7u << 4)) | (1u << 4);
    if (style & FNT_REMAP_ITALIC) s.italic = 1;
    if (style & FNT_REMAP_BOLD) s.weight = 700;
}

// The fields of a spec that creation copies as they come and never reads.
void CopyVerbatim(FontSpec& to, const FontSpec& from) {
    to.vAlign = from.vAlign, to.hAlign = from.hAlign;
    to.charSpacing = from.charSpacing, to.wordSpacing = from.wordSpacing;
    to.slant = from.slant, to.escapement = from.escapement, to.orientation = from.orientation;
    to.lineFactor = from.lineFactor;
    to.textColour = from.textColour, to.secondColour = from.secondColour, to.backColour = from.backColour;
    memcpy(to.callerWords, from.callerWords, sizeof to.callerWords);
}

// What creation reads of a font request: the request with its verbatim fields cleared.
FontSpec Shape(const FontSpec* spec) {
    FontSpec s;
    memcpy(&s, spec, sizeof s);
    CopyVerbatim(s, FontSpec{});
    return s;
}

// Font objects made lately on this thread, with the shape of their request and the state of the
// library they were made from: a text-producing module makes one per element, for a few
// faces and sizes whose spacings, angles and colours vary from element to element.
struct MadeFont {
    uint64_t changes = 0;   // 0: an empty slot
    const FontPool* pool = nullptr;
    FontSpec shape{};
    FontObject made{};
};
struct MadeFonts {
    MadeFont slot[4];
    uint32_t next = 0;
};
constinit thread_local MadeFonts t_made;

// A font made from no remap table, with no substitute, from a row whose resolution changes
// nothing when made again: another of the same spec is the same object while nothing the
// library made it from has changed.
FontObject* Kept(const FontSpec* spec, FontPool* pool) {
    const uint64_t changes = FontChanges();
    const FontSpec shape = Shape(spec);
    for (MadeFont& m : t_made.slot) {
        if (m.changes != changes || m.pool != pool || memcmp(&m.shape, &shape, sizeof shape) != 0) continue;
        auto* f = static_cast<FontObject*>(RMM_AllocName(1, sizeof(FontObject), __FILE__, __LINE__));
        if (!f) return nullptr;
        memcpy(f, &m.made, sizeof *f);
        CopyVerbatim(f->spec, *spec);
        if (pool->flags & kPoolTracksUse) MatchTblMarkUsed(PoolMatch(pool), f->row);
        return f;
    }
    return nullptr;
}

void Keep(const FontSpec* spec, FontPool* pool, const FontObject* f) {
    const FontInfoTable* info = PoolInfo(pool);
    // Making a font of an embedded TrueType row lets go of its data while it is no one's own.
    if (!info || f->row < 0 || f->row >= info->count || info->rows[f->row].data.kind == 9) return;
    MadeFont& m = t_made.slot[t_made.next++ % 4];
    m.changes = FontChanges();
    m.pool = pool;
    m.shape = Shape(spec);
    memcpy(&m.made, f, sizeof *f);
}

FontObject* Create(const FontSpec* spec, RemapTbl* table) {
    if (!spec) return nullptr;
    FontPool* pool = EnsurePool();
    if (!pool) return nullptr;
    if (!table)
        if (FontObject* f = Kept(spec, pool)) return f;
    auto* f = static_cast<FontObject*>(RMM_CallocName(1, sizeof(FontObject), __FILE__, __LINE__));
    if (!f) return nullptr;
    // A resolution that runs out of memory and throws takes the half-made font with it.
    struct Pending {
        FontObject* f;
        ~Pending() { RMM_Free(f); }
    } pending{f};
    f->pool = pool;
    f->spec = *spec;
    FontSpec& s = f->spec;
    const double callerHeight = spec->height;
    if (!(s.height > 0.0f)) s.height = 240.0f;
    s.faceName[FNT_MAX_NAME] = 0;

    RemapRecord r1{};
    int32_t row = -1;
    const int32_t substituted = ResolveFont(pool, table, s.faceName, s.charset, &row, &r1);
    f->row = int16_t(row);
    if ((pool->flags & kPoolTracksUse) && !substituted) MatchTblMarkUsed(PoolMatch(pool), row);
    RemapRecord r2{};
    f->fontRecord = MatchTblResolve(PoolMatch(pool), table, s.faceName, s.charset, row, &r2);
    const bool remapped = strcmp(r2.source, r2.target) != 0;
    // A substitute keeps the caller's character set as a remapped row does: the row's own set
    // would hide what the caller's face name tells of its text.
    AdjustSpec(PoolInfo(pool), row, &s, remapped || substituted, f->fontRecord);
    f->widthScale = f->heightScale = 1.0;
    if (remapped) {
        f->widthScale = r2.widthFactor;
        f->heightScale = r2.heightFactor;
        ApplyRemapStyle(s, r2.styleFlags);
    }
    if (substituted) {
        s.widthFactor *= r1.widthFactor;
        s.height *= r1.heightFactor;
        ApplyRemapStyle(s, r1.styleFlags);
    }

    int16_t size[7] = {};
    const bool sized = ScaledSizeRecord(PoolInfo(pool), row, callerHeight, size) == 0;
    const double h = sized ? size[0] : 0, a = sized ? size[1] : 0, d = sized ? size[2] : 0,
                 g = sized ? size[3] : 0;
    const double H = callerHeight;
    if (h != 0) {
        f->ascent = a * H / h;
        f->descent = d * H / h;
        f->gap = g * H / h;
    } else {
        f->ascent = 0.75 * H;
        f->descent = 0.25 * H;
        f->gap = 0.125 * H;
    }
    if (g == 0) f->gap = double(0.0025f) * H;

    if (s.charset == 1) {
        if (strncmp(spec->faceName, "DGN", 3) == 0) s.charset = 30;
        else if (strstr(spec->faceName, ".SHP") || strstr(spec->faceName, ".SHX")) s.charset = 36;
    }
    if (!table && !substituted) Keep(spec, pool, f);
    pending.f = nullptr;
    return f;
}

FontSpec Win31Spec(int32_t height, int32_t escapement, int32_t orientation, int32_t weight, uint32_t italic,
                   uint32_t underline, uint32_t strikeOut, uint32_t charset, const char* face) {
    FontSpec s{};
    if (face) snprintf(s.faceName, sizeof s.faceName, "%s", face);
    s.height = float(height);
    s.escapement = float(escapement);
    s.orientation = float(orientation);
    s.weight = weight;
    s.italic = int32_t(italic);
    s.flags = ((underline & 7u) << 4) | (strikeOut & 1u);
    s.charset = uint8_t(charset);
    s.textColour = s.secondColour = 0xFFFFFF;
    s.widthFactor = 1.0f;
    s.lineFactor = 1.0f;
    s.callerWords[1] = 1;
    return s;
}

} // namespace
} // namespace vx::fnt

using namespace vx::fnt;

FontObject* FNT_FontCreate(const FontSpec* spec) { return Create(spec, nullptr); }

FontObject* FNT_FontCreateWithRemapTbl(const FontSpec* spec, RemapTbl* table) { return Create(spec, table); }

FontObject* FNT_FontCreateIndirectWin31(const SEL_LOGFONT* lf) {
    if (!lf) return nullptr;
    char face[sizeof lf->faceName + 1] = {};
    memcpy(face, lf->faceName, sizeof lf->faceName);
    FontSpec s = Win31Spec(lf->height, lf->escapement, lf->orientation, lf->weight, lf->italic, lf->underline,
                           lf->strikeOut, lf->charSet, face);
    return Create(&s, nullptr);
}

FontObject* FNT_FontCreateWin31(int32_t height, int32_t, int32_t escapement, int32_t orientation, int32_t weight,
                                uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charset, uint32_t,
                                uint32_t, uint32_t, uint32_t, const char* faceName) {
    FontSpec s = Win31Spec(height, escapement, orientation, weight, italic, underline, strikeOut, charset, faceName);
    return Create(&s, nullptr);
}

int32_t FNT_FontDestroy(FontObject* font) {
    if (!font) return -1;
    RMM_Free(font);
    return 0;
}

int32_t SEL_FreeDSP(void* block) { return RMM_Free(block); }

int32_t FNT_FontGetFontSize(FontObject* font, FNT_FontSize* out) {
    if (!font || !out) return -1;
    return ScaledSizeRecord(PoolInfo(font->pool), font->row, font->spec.height, out->v) == 0 ? 0 : -1;
}

const FontData* FNT_FontGetFontData(FontObject* font) {
    if (!font) return nullptr;
    FontInfoTable* info = PoolInfo(font->pool);
    if (EnsureRowLoaded(info, font->row) != 0) return nullptr;
    return &info->rows[font->row].data;
}
