// The Word 97 style sheet: read whole, kept as each style's groups, and applied through the
// chains of base styles rather than written as a sheet.
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt::w97 {
namespace {

// A style sheet's length is the table's: nothing but the stream bounds it.
constexpr uint32_t kMaximumSheet = 4u << 20;

Grpprl* Group(const uint8_t* bytes, int32_t n, uint16_t style, const uint8_t* prefix, int32_t prefixLength) {
    auto* g = static_cast<Grpprl*>(RMM_Calloc(1, sizeof(Grpprl)));
    if (!g) return nullptr;
    g->style = style;
    const int32_t p = std::min(prefixLength, kModifierArea);
    std::copy(prefix, prefix + p, g->bytes);
    // Groups beyond the modifier area are cut there.
    const int32_t keep = std::clamp(n, 0, kModifierArea - p);
    std::copy(bytes, bytes + keep, g->bytes + p);
    g->length = p + keep;
    return g;
}

const Style* At(const StyleSheet* s, int32_t i) { return s && i >= 0 && i < s->count ? &s->styles[i] : nullptr; }

}  // namespace

StyleSheet* W97_ReadStyleSheet(OBJ_Object* table, uint32_t offset, uint32_t length) {
    if (length < 16 || length > kMaximumSheet) return nullptr;
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(length, 1));
    if (!bytes) return nullptr;
    if (ReadAt(table, offset, bytes, int32_t(length)) != int32_t(length)) {
        RMM_Free(bytes);
        return nullptr;
    }
    auto* s = static_cast<StyleSheet*>(RMM_Calloc(1, sizeof(StyleSheet)));
    const int32_t count = U16(bytes + 2);
    if (s) s->styles = static_cast<Style*>(RMM_Calloc(size_t(count) + 1, sizeof(Style)));
    if (!s || !s->styles) {
        RMM_Free(bytes);
        W97_FreeStyleSheet(s);
        return nullptr;
    }
    s->baseLength = U16(bytes + 4);
    s->defaultFont = U16(bytes + 14);
    uint32_t at = 2u + U16(bytes);
    for (int32_t i = 0; i < count && at + 2 <= length; ++i) {
        const uint32_t n = U16(bytes + at);
        const uint32_t start = at + 2;
        at = start + n;
        s->count = i + 1;
        if (n == 0) continue;
        const uint32_t end = std::min(at, length);
        if (start + 6 > end) continue;
        Style& st = s->styles[i];
        st.type = U16(bytes + start + 2) & 15;
        st.base = U16(bytes + start + 2) >> 4;
        st.groupCount = U16(bytes + start + 4) & 15;
        st.next = U16(bytes + start + 4) >> 4;
        uint32_t p = start + s->baseLength;
        if (p + 2 > end) continue;
        p += 2 + 2u * (U16(bytes + p) + 1u);  // the name and its terminating zero
        auto next = [&](uint32_t* from, uint32_t* size) {
            if ((p - start) & 1) ++p;
            if (p + 2 > end) return false;
            *size = std::min<uint32_t>(U16(bytes + p), end - (p + 2));
            *from = p + 2;
            p = *from + *size;
            return true;
        };
        uint32_t from = 0, size = 0;
        if (st.type == 1 && next(&from, &size) && size >= 2)
            st.para = Group(bytes + from + 2, int32_t(size - 2), uint16_t(i), nullptr, 0);
        if ((st.groupCount > 1 || st.type == 2) && next(&from, &size)) {
            uint8_t font[4] = {0x4F, 0x4A, uint8_t(s->defaultFont), uint8_t(s->defaultFont >> 8)};
            const bool prefix = i == 0 && s->defaultFont != 0;
            st.chars = Group(bytes + from, int32_t(size), uint16_t(i), font, prefix ? 4 : 0);
        }
    }
    RMM_Free(bytes);
    return s;
}

void W97_FreeStyleSheet(StyleSheet* sheet) {
    if (!sheet) return;
    if (sheet->styles)
        for (int32_t i = 0; i < sheet->count; ++i) {
            RMM_Free(sheet->styles[i].para);
            RMM_Free(sheet->styles[i].chars);
            RMM_Free(sheet->styles[i].chainWords);
            RMM_Free(sheet->styles[i].paraChainWords);
        }
    RMM_Free(sheet->styles);
    RMM_Free(sheet);
}

namespace {

// The chain from the outermost base to the style itself; a style met again (a chain that
// leads back to itself) ends it, and so does the count of styles.
int32_t Chain(const StyleSheet* s, int32_t style, int32_t* out, int32_t room) {
    int32_t n = 0;
    for (const Style* st = At(s, style); st && n < room && n < s->count; st = At(s, st->base)) {
        if (std::find(out, out + n, style) != out + n) break;
        out[n++] = style;
        style = st->base;
    }
    std::reverse(out, out + n);
    return n;
}

constexpr int32_t kChainRoom = 64;
constexpr int32_t kStyleNesting = 4;

}  // namespace


// A character chain's words as they were written last, with what the chain left in the
// fonts, the hint and the language: its groups never change, so the same words come again
// unless the chain reads the language and it differs.
struct ChainWords {
    static constexpr int32_t kLeft = -1;  // a font the chain left as it was
    uint32_t effects;
    uint16_t language, languageAfter;
    uint8_t hintAfter;
    int32_t fontsAfter[4];  // the font in force, then the three class fonts
    int32_t count;
    EtxToken words[1];
};

namespace {

int16_t* Fonts(TokenBuffer* b, int32_t k) { return k == 0 ? &b->font : &b->classFonts[k - 1]; }

// The words a chain kept writes again; false when there are none to take.
bool PlayChain(Reader* r, const ChainWords* c) {
    if (!c || ((c->effects & kEffectsByLanguage) && c->language != r->language)) return false;
    TokenBuffer* b = r->buffer;
    // Where they fit before the buffer is full, in one copy: no word would append it on the way.
    if (c->count <= kTokens - b->count) {
        std::memcpy(b->tokens + b->count, c->words, sizeof(EtxToken) * size_t(c->count));
        b->count += c->count;
    } else {
        for (int32_t i = 0; i < c->count; ++i) NextToken(r) = c->words[i];
    }
    for (int32_t k = 0; k < 4; ++k)
        if (c->fontsAfter[k] != ChainWords::kLeft) *Fonts(b, k) = int16_t(c->fontsAfter[k]);
    if (c->effects & kEffectsHint) b->hint = c->hintAfter;
    if (c->effects & kEffectsLanguage) r->language = c->languageAfter;
    return true;
}

void WalkChain(Reader* r, const int32_t* chain, int32_t n) {
    ++r->styleNesting;
    for (int32_t k = 0; k < n; ++k) {
        const Style& st = r->styles->styles[chain[k]];
        if (st.chars) W97_ApplyGroup(r, st.chars, 6);
    }
    --r->styleNesting;
}

}  // namespace

namespace {

// Whether a paragraph style's group only writes words of its operands: a modifier that reads
// or sets other reader state (a nested style, a large group in "Data", the table and frame
// cases) makes its chain's words unfit to keep.
bool WordsOnly(const Grpprl* g) {
    if (!g) return true;
    int32_t at = 0;
    while (g->length - at > 1) {
        const uint16_t c = U16(g->bytes + at);
        at += 2;
        const int32_t size = ModifierSize(c, g->bytes + at, g->length - at);
        if (size > g->length - at) break;
        at += size;
        if (((c >> 10) & 7) != 1 || size < 1) continue;
        switch (c) {
        case 0x4600: case 0x6646: case 0x840E: case 0x845D: case 0x8418: case 0x842E: case 0x842F: return false;
        default: break;
        }
    }
    return true;
}

}  // namespace

void W97_ParagraphStyleChain(Reader* r, int32_t style) {
    if (r->styleNesting >= kStyleNesting) return;
    Style* head = r->styles && style >= 0 && style < r->styles->count ? &r->styles->styles[style] : nullptr;
    if (head && PlayChain(r, head->paraChainWords)) return;
    int32_t chain[kChainRoom];
    const int32_t n = Chain(r->styles, style, chain, kChainRoom);
    // As for character chains: walked the first time, its words kept from the second on when
    // it only writes words. Uses: 1 walked once, 2 kept from now on, 3 never kept.
    if (head && head->paraChainUses < 2) ++head->paraChainUses;
    if (head && head->paraChainUses == 2)
        for (int32_t k = 0; k < n; ++k) {
            const Style& st = r->styles->styles[chain[k]];
            if (st.type == 1 && !WordsOnly(st.para)) head->paraChainUses = 3;
        }
    TokenBuffer* b = r->buffer;
    const int32_t start = b->count, steps = b->stepCount;
    ++r->styleNesting;
    for (int32_t k = 0; k < n; ++k) {
        const Style& st = r->styles->styles[chain[k]];
        if (st.type == 1 && st.para) W97_ApplyGroup(r, st.para, 1);
    }
    --r->styleNesting;
    // Words appended on the way (a full buffer) are not all here to keep.
    if (!head || head->paraChainUses != 2 || b->stepCount != steps || b->count < start) return;
    const int32_t count = b->count - start;
    auto* c = static_cast<ChainWords*>(
        RMM_Alloc(sizeof(ChainWords) + sizeof(EtxToken) * size_t(std::max(count - 1, 0)), 1));
    if (!c) return;
    c->effects = 0;
    c->language = c->languageAfter = 0;
    c->hintAfter = 0;
    for (int32_t& f : c->fontsAfter) f = ChainWords::kLeft;
    c->count = count;
    std::memcpy(c->words, b->tokens + start, sizeof(EtxToken) * size_t(count));
    RMM_Free(head->paraChainWords);
    head->paraChainWords = c;
}

void W97_CharacterStyleChain(Reader* r, int32_t style) {
    // A style's group may name a character style, its own among them: such nesting is cut.
    if (r->styleNesting >= kStyleNesting) return;
    Style* head = r->styles && style >= 0 && style < r->styles->count ? &r->styles->styles[style] : nullptr;
    if (head && PlayChain(r, head->chainWords)) return;
    int32_t chain[kChainRoom];
    const int32_t n = Chain(r->styles, style, chain, kChainRoom);
    // A chain met the first time is only walked; from the second on its words are kept,
    // when it does nothing else than write words and set fonts, hint and language.
    // Uses: 1 walked once, 2 kept from now on, 3 never kept.
    uint32_t effects = 0;
    int16_t eastAsian[kChainRoom];
    int32_t eastAsianCount = 0;
    if (head && head->chainUses < 2) ++head->chainUses;
    if (head && head->chainUses == 2)
        for (int32_t k = 0; k < n; ++k)
            effects |= CharacterEffects(r->styles->styles[chain[k]].chars, eastAsian, &eastAsianCount, kChainRoom);
    if (effects & kEffectsOther) head->chainUses = 3;
    if (!head || head->chainUses != 2) {
        WalkChain(r, chain, n);
        return;
    }
    TokenBuffer* b = r->buffer;
    const int32_t start = b->count, steps = b->stepCount;
    const uint16_t language = r->language;
    int16_t before[4];
    for (int32_t k = 0; k < 4; ++k) before[k] = *Fonts(b, k);
    // Only an East Asian font under an East Asian language sets the font in force without
    // another word that always does: a mark no such font of the chain names tells whether it did.
    const bool marked = (effects & kEffectsByLanguage) && !(effects & (kEffectsAsciiFont | kEffectsOtherFont));
    int16_t mark = -32768;
    while (std::find(eastAsian, eastAsian + eastAsianCount, mark) != eastAsian + eastAsianCount) ++mark;
    if (marked) b->font = mark;
    WalkChain(r, chain, n);
    const bool fontLeft = marked && b->font == mark;
    if (fontLeft) b->font = before[0];
    // Words appended on the way (a full buffer) are not all here to keep; nor are a chain's
    // with more East Asian fonts than were looked at.
    if (b->stepCount != steps || b->count < start || eastAsianCount >= kChainRoom) return;
    const int32_t count = b->count - start;
    auto* c = static_cast<ChainWords*>(
        RMM_Alloc(sizeof(ChainWords) + sizeof(EtxToken) * size_t(std::max(count - 1, 0)), 1));
    if (!c) return;
    c->effects = effects;
    c->language = language;
    c->languageAfter = r->language;
    c->hintAfter = b->hint;
    c->count = count;
    const bool set[4] = {(marked && !fontLeft) || (effects & (kEffectsAsciiFont | kEffectsOtherFont)) != 0,
                         (effects & kEffectsAsciiFont) != 0, (effects & kEffectsByLanguage) != 0,
                         (effects & kEffectsOtherFont) != 0};
    for (int32_t k = 0; k < 4; ++k) c->fontsAfter[k] = set[k] ? *Fonts(b, k) : ChainWords::kLeft;
    std::memcpy(c->words, b->tokens + start, sizeof(EtxToken) * size_t(count));
    RMM_Free(head->chainWords);
    head->chainWords = c;
}

int32_t W97_StyleToggleValue(const StyleSheet* sheet, uint16_t code, int32_t style) {
    int32_t chain[kChainRoom];
    const int32_t n = Chain(sheet, style, chain, kChainRoom);
    int32_t value = 0;
    for (int32_t k = 0; k < n; ++k) {
        const Grpprl* g = sheet->styles[chain[k]].chars;
        if (!g) continue;
        int32_t at = 0;
        while (g->length - at > 1) {
            const uint16_t c = U16(g->bytes + at);
            at += 2;
            const int32_t size = ModifierSize(c, g->bytes + at, g->length - at);
            if (size > g->length - at) break;
            const uint8_t b = g->bytes[at];
            at += size;
            if (c != code || (b > 1 && b != 128 && b != 129)) continue;
            value = b <= 1 ? b : b == 128 ? value : 1 - value;
            break;
        }
    }
    return value;
}

void W97_CharacterReset(Reader* r, const Grpprl* chars) {
    Word(r, ids::Id("plain"));
    Value(r, ids::Id("fs"), 20);
    if (chars) W97_CharacterStyleChain(r, chars->style);
}

void W97_ParagraphReset(Reader* r, const Grpprl* para) {
    Word(r, ids::Id("pard"));
    Word(r, ids::Id("plain"));
    Value(r, ids::Id("fs"), 20);
    if (para) W97_ParagraphStyleChain(r, para->style);
}

}  // namespace txt::w97
