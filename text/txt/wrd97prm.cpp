// Property modifiers of Word 97 groups: their operand sizes, and the control words of the
// paragraph, character and section modifiers. Codes no handler knows are stepped over.
#include "wrd97.h"
#include "wrd97ids.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace txt::w97 {

// Turns the modifiers of Word 97 property groups into RTF control words. Walk steps through a
// group's codes and operands and hands each to a visitor: scans look for one flag, byte or code,
// while W97_ApplyGroup passes the modifiers of one class to the paragraph, character, section or
// table handler. Handlers write through the Reader and leave state in it, such as fonts, language
// and picture location, that later modifiers read, so order matters. The last part follows
// references to pictures, form fields and embedded objects, whose binary bytes are flushed before
// they are freed.
int32_t OperandSize(uint16_t code, const uint8_t* operand, int32_t left) {
    if (code == 0) return 0;
    // The top three bits of a code choose the operand size: 0x2403 gives 1, one byte; 0x840F gives
    // 4, two bytes; 0x6412 gives 3, four bytes; 0xEA3F gives 7, three bytes. A 6, as in 0xC60D, is
    // left for the default, where the operand carries its own length.
    switch (code >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default:
        // The row definition's operand begins with a 16-bit length, every other with a byte.
        if (code == 0xD608) return left >= 2 ? U16(operand) + 1 : left + 1;
        // The length byte does not count itself, so a stored 5 means 6 bytes. When the length
        // itself is missing, the answer is larger than what is left, here and for the row
        // definition, so a caller that compares the two sees that the operand is cut.
        return left >= 1 ? operand[0] + 1 : 1;
    }
}

namespace {

// Calls visit(code, operand, size) for each modifier while more than one byte remains; a
// visit that answers false ends the walk (a search that has its answer reads no further).
template <typename Visit>
void Walk(const uint8_t* bytes, int32_t length, Visit visit) {
    int32_t at = 0;
    while (length - at > 1) {
        const uint16_t code = U16(bytes + at);
        at += 2;
        const int32_t size = ModifierSize(code, bytes + at, length - at);
        // An operand that runs past the end stops the walk before the visit, so a visitor is not
        // handed a size larger than the bytes that remain.
        if (size > length - at) break;
        // Visitors may return nothing or a bool, and the choice is made at compile time. Only the
        // bool kind can end the walk early.
        if constexpr (std::is_same_v<decltype(visit(code, bytes + at, size)), bool>) {
            if (!visit(code, bytes + at, size)) break;
        } else {
            visit(code, bytes + at, size);
        }
        at += size;
    }
}

}  // namespace

int8_t SpecialFlag(const uint8_t* bytes, int32_t length) {
    // A later 0x0855 overwrites an earlier one, so the last in the group wins. The starting -1
    // lets callers tell a group without the modifier from one that sets it to 0.
    int8_t flag = -1;
    Walk(bytes, length, [&](uint16_t code, const uint8_t* op, int32_t size) {
        if (code == 0x0855 && size >= 1) flag = op[0] ? 1 : 0;
    });
    return flag;
}

// Gathers effect bits for a group and appends its 0x4A50 fonts to eastAsian from *count on. The
// count is not reset here, so it must be valid on entry, and one array can collect the fonts of
// several groups. A null or too short group leaves it untouched.
uint32_t CharacterEffects(const Grpprl* group, int16_t* eastAsian, int32_t* count, int32_t room) {
    uint32_t effects = 0;
    if (!group || group->length < 2) return 0;
    Walk(group->bytes, group->length, [&](uint16_t code, const uint8_t* op, int32_t size) {
        // Bits 10 to 12 of a code hold its class. For 0x4A50, 0x4A50 >> 10 is 18 and 18 & 7 is 2,
        // the character class; modifiers of other classes are passed over.
        if (((code >> 10) & 7) != 2 || size < 1) return;
        // Once the array is full, further fonts are dropped and the count stays at room, but the
        // switch below still sets the effect bit for them.
        if (code == 0x4A50 && *count < room) eastAsian[(*count)++] = int16_t(size >= 2 ? U16(op) : op[0]);
        else if (code == 0x4A50) *count = room;
        switch (code) {
        case 0x0806: case 0x080A: case 0x083C: case 0x4A30: case 0x6A03: effects |= kEffectsOther; break;
        case 0x286F: effects |= kEffectsHint; break;
        case 0x486D: case 0x486E: effects |= kEffectsLanguage; break;
        case 0x4A50: effects |= kEffectsByLanguage; break;
        case 0x4A4F: effects |= kEffectsAsciiFont; break;
        case 0x4A51: effects |= kEffectsOtherFont; break;
        default: break;
        }
    });
    return effects;
}

bool HasModifier(const uint8_t* bytes, int32_t length, uint16_t code) {
    bool found = false;
    // The visitor answers false at the first match, which ends the walk. The variable holds the
    // latest comparison, so it is also right when the walk runs to the end without one.
    Walk(bytes, length, [&](uint16_t c, const uint8_t*, int32_t) { return !(found = c == code); });
    return found;
}

// The group must not be null here; CharacterEffects and W97_ApplyGroup accept null, this does not.
int8_t W97_SpecialFlagScan(const Grpprl* group) { return SpecialFlag(group->bytes, group->length); }

// Reads a group stored behind its own length, which takes lengthBytes bytes: 1 or 2, as head has
// room for no more. On failure the answer is -1 and the group's length stays 0, so it reads as
// empty.
int32_t ReadGroup(OBJ_Object* stream, uint32_t offset, int32_t lengthBytes, Grpprl* group) {
    *group = Grpprl{};
    uint8_t head[2] = {};
    if (ReadAt(stream, offset, head, lengthBytes) != lengthBytes) return -1;
    // A stored length above kModifierArea is cut to it instead of refused, so the bytes fit the
    // group's array. Walk then drops a modifier that the cut splits.
    const int32_t length = std::min<int32_t>(lengthBytes == 2 ? U16(head) : head[0], kModifierArea);
    if (ReadAt(stream, offset + uint32_t(lengthBytes), group->bytes, length) != length) return -1;
    group->length = length;
    return 0;
}

}  // namespace txt::w97

namespace txt::w97 {
namespace {

using ids::Id;

void W(Reader* r, int32_t id) { Word(r, id); }
void V(Reader* r, int32_t id, int32_t value) { Value(r, id, value); }

// Picks a word from a table by a small index; nothing for an index beyond it.
template <size_t N>
void Pick(Reader* r, const int32_t (&words)[N], int32_t i) {
    // An entry of -1 marks an index that is valid but has no word of its own, and it writes
    // nothing, just like an index beyond the table.
    if (i >= 0 && i < int32_t(N) && words[i] >= 0) W(r, words[i]);
}

// Large paragraph groups live in "Data": a u16 length and at most `limit` bytes.
bool DataGroup(Reader* r, uint32_t fc, int32_t limit, Grpprl* out) {
    *out = Grpprl{};
    uint8_t len[2];
    if (!r->data || ReadAt(r->data, fc, len, 2) != 2) return false;
    const int32_t n = U16(len);
    // A group that is too long is refused whole, where ReadGroup would cut it. The output was
    // emptied first, so after a failure it holds no modifiers.
    if (n > limit || n > kModifierArea) return false;
    if (ReadAt(r->data, fc + 2, out->bytes, n) != n) return false;
    out->length = n;
    return true;
}

}  // namespace

int32_t GroupByte(Reader* r, const Grpprl* group, uint16_t code) {
    int32_t found, same;
    // The same code is passed twice so that both answers are filled by the same modifier and the
    // walk can stop there. A second code that never matched would make it read to the end.
    GroupBytePair(r, group, code, code, &found, &same);
    return found;
}

// Looks up the first operand byte of two codes in one walk; the first occurrence of each wins, and
// -1 means not found. The optional held code is only tested for presence, and in this group
// itself, not in a group that it refers to.
void GroupBytePair(Reader* r, const Grpprl* group, uint16_t a, uint16_t b, int32_t* foundA, int32_t* foundB,
                   uint16_t held, bool* holds) {
    *foundA = *foundB = -1;
    if (holds) *holds = false;
    Walk(group->bytes, group->length, [&](uint16_t c, const uint8_t* op, int32_t size) {
        if (holds && c == held) *holds = true;
        if (size < 1) return true;
        // The operand of 0x6646 is the place in the Data stream of a further group, which is
        // searched as if its modifiers stood here. Values found before it are kept, and it fills
        // only those still missing. A search for 0x6646 itself takes the operand byte instead.
        if (c == 0x6646 && size == 4 && a != 0x6646 && b != 0x6646) {
            Grpprl big;
            if (!DataGroup(r, U32(op), 1199, &big)) return true;
            int32_t inA = -1, inB = -1;
            GroupBytePair(r, &big, a, b, &inA, &inB);
            if (*foundA < 0) *foundA = inA;
            if (*foundB < 0) *foundB = inB;
        } else {
            if (c == a && *foundA < 0) *foundA = op[0];
            if (c == b && *foundB < 0) *foundB = op[0];
        }
        // Goes on while either value is missing or, when the caller asked for the held code, while
        // that has not been seen.
        return *foundA < 0 || *foundB < 0 || (holds && !*holds);
    });
}

namespace {

// Writes tab stops from an operand laid out as a length byte, a count of deleted tabs with their
// positions, then a count of added tabs with all their positions followed by one descriptor byte
// each. The 0xC615 form has a second 16-bit value for each deleted tab, stored after all the
// deleted positions.
void Tabs(Reader* r, uint16_t code, const uint8_t* op, int32_t size) {
    const int32_t length = op[0];
    const uint8_t* p = op + 1;
    const uint8_t* end = op + size;
    auto room = [&](int32_t n) { return end - p >= n; };
    if (!room(1)) return;
    const int32_t d = *p++;
    const bool close = code == 0xC615;
    for (int32_t k = 0; k < d; ++k) {
        const uint8_t* at = p + 2 * k;
        if (close) {
            const uint8_t* range = p + 2 * d + 2 * k;
            if (range + 2 > end) break;
            V(r, Id("quoreltabclose"), S16(range));
        }
        if (at + 2 > end) break;
        V(r, Id("quoreltabdel"), S16(at));
    }
    p += (close ? 4 : 2) * d;
    if (!room(1)) return;
    int32_t a = *p++;
    // The count of added tabs is checked against the operand's stated length. With one deleted
    // tab, two added and a length of 8 in the plain form, 2 + 2 + 6 = 10 bytes are needed, so the
    // count drops to (8 - 2 - 3) / 3 = 1.
    if (close ? length < 4 * d + 3 * a + 2 : length < 2 * d + 2 + 3 * a)
        a = std::max(0, close ? (length - 4 * d - 2) / 3 : (length - 2 * d - 3) / 3);
    // Each added tab costs three bytes, two for the position and one for the descriptor. This
    // second cap uses the bytes really present, so that the index 2 * a + k below stays inside the
    // operand whatever the stated length says.
    a = std::min<int32_t>(a, int32_t(end - p) / 3);
    static const int32_t kLeaders[] = {-1, Id("tldot"), Id("tlhyph"), Id("tlul"), Id("tlth")};
    static const int32_t kAligns[] = {-1, Id("tqc"), Id("tqr"), Id("tqdec")};
    for (int32_t k = 0; k < a; ++k) {
        uint8_t desc = p[2 * a + k];
        // In the 0xC615 form a first descriptor above 4 is replaced by 1, a centred tab without a
        // leader.
        if (close && k == 0 && desc > 4) desc = 1;
        // The low three bits are the alignment and the next three the leader: 0x0A gives alignment
        // 2 and leader 1, written as tldot, tqr and then tx. RTF wants the leader and the
        // alignment before the position they belong to. Alignment 0 needs no word, and 4 is a bar
        // tab with a word of its own.
        const int32_t align = desc & 7, leader = (desc >> 3) & 7;
        if (align >= 5) continue;
        Pick(r, kLeaders, leader);
        Pick(r, kAligns, align);
        V(r, align == 4 ? Id("tb") : Id("tx"), S16(p + 2 * k));
    }
}

// Writes one paragraph modifier. The cases read up to four operand bytes without looking at size,
// which relies on W97_ApplyGroup having padded a short operand with zeros.
void Paragraph(Reader* r, uint16_t code, const uint8_t* op, int32_t size) {
    const int32_t b = op[0];
    const int32_t v = size >= 2 ? S16(op) : b;
    switch (code) {
    case 0x2403: {
        static const int32_t k[] = {Id("ql"), Id("qc"), Id("qr"), Id("qj")};
        Pick(r, k, b);
        break;
    }
    case 0x2404: if (b == 1) W(r, Id("sbys")); break;
    case 0x2405: if (b == 1) W(r, Id("keep")); break;
    case 0x2406: if (b <= 1) V(r, Id("keepn"), b); break;
    case 0x2407: V(r, Id("pagebb"), b); break;
    case 0x240C: if (b == 1) W(r, Id("noline")); break;
    case 0x2416: V(r, Id("intbl"), b == 1 ? 1 : 0); break;
    case 0x2423: V(r, Id("nowrap"), b == 1 ? 1 : 0); break;
    case 0x242A: if (b == 1) W(r, Id("hyphpar")); break;
    case 0x2431: W(r, b == 1 ? Id("widctlpar") : Id("nowidctlpar")); break;
    case 0x2441: if (b == 0) V(r, Id("ltrpar"), 1); else V(r, Id("rtlpar"), 1); break;
    case 0x260A: W97_ListLevel(r, b); break;
    case 0x261B: {
        static const int32_t h[] = {Id("phcol"), Id("phmrg"), Id("phpg")};
        static const int32_t vv[] = {Id("pvmrg"), Id("pvpg"), Id("pvpara")};
        // One byte holds both anchors: 0x90 has 2 in the top two bits and 1 in the next two,
        // giving phpg and pvpg. The value 3 lies beyond both tables and writes nothing.
        Pick(r, h, (b >> 6) & 3);
        Pick(r, vv, (b >> 4) & 3);
        break;
    }
    case 0x442B: {
        // The top bit tells a minimum height from an exact one, which RTF expresses by sign:
        // 0x8190 becomes absh 400, at least 400 twips, and 0x0190 becomes absh -400, exactly 400.
        const int32_t n = U16(op) & 0x7FFF;
        V(r, Id("absh"), (U16(op) & 0x8000) ? n : -n);
        break;
    }
    case 0x442C:
        // The low three bits are the kind of drop cap and the next five its height in lines, so
        // 0x19 gives dropcapt 1 and dropcapli 3.
        V(r, Id("dropcapt"), b & 7);
        V(r, Id("dropcapli"), (b >> 3) & 31);
        break;
    case 0x442D: W97_WriteShading(r, U16(op), Id("shading")); break;
    case 0x4600:
        // A paragraph style carries character properties too, so both chains are written for the
        // same style number, the paragraph one first.
        W97_ParagraphStyleChain(r, U16(op));
        W97_CharacterStyleChain(r, U16(op));
        break;
    case 0x6412:
        V(r, Id("sl"), S16(op));
        V(r, Id("slmult"), S16(op + 2));
        break;
    case 0x6424: W(r, Id("brdrt")), W97_WriteBorder(r, op); break;
    case 0x6425: W(r, Id("brdrl")), W97_WriteBorder(r, op); break;
    case 0x6426: W(r, Id("brdrb")), W97_WriteBorder(r, op); break;
    case 0x6427: W(r, Id("brdrr")), W97_WriteBorder(r, op); break;
    case 0x6428: W(r, Id("brdrbtw")), W97_WriteBorder(r, op); break;
    case 0x6629: W(r, Id("brdrbar")), W97_WriteBorder(r, op); break;
    case 0x6646: {
        Grpprl big;
        if (DataGroup(r, U32(op), 1200, &big)) {
            // Default borders taken from this group die with it.
            const uint8_t* kept[6] = {};
            if (r->row) std::copy(r->row->defaults, r->row->defaults + 6, kept);
            // Each call applies one class and skips the other, so the table modifiers of the group
            // all take effect before its paragraph modifiers, whatever their order in the group.
            W97_ApplyGroup(r, &big, 5);
            if (r->row) std::copy(kept, kept + 6, r->row->defaults);
            W97_ApplyGroup(r, &big, 1);
        }
        break;
    }
    // Later writers give the indents under a second set of codes (0x845D to 0x8460) only.
    case 0x840E:
    // Inside a table a right indent above 360 is held at 360, so 500 is written as 360; outside a
    // table it stays 500.
    case 0x845D: V(r, Id("ri"), r->inTable && v >= 361 ? 360 : v); break;
    case 0x840F:
    case 0x845E: V(r, Id("li"), v); break;
    case 0x8411:
    case 0x8460: V(r, Id("fi"), v); break;
    case 0x8418:
        // Inside a table the horizontal position is left out altogether, while the vertical one
        // below is still written.
        if (r->inTable) break;
        // A few negative values are codes for an alignment, not distances. Any other value is a
        // distance: 720 becomes posx 720 and -720 becomes posnegx -720, with the sign kept.
        switch (v) {
        case -16: W(r, Id("posxo")); break;
        case -12: W(r, Id("posxi")); break;
        case -8: W(r, Id("posxr")); break;
        case -4: W(r, Id("posxc")); break;
        case 0: W(r, Id("posxl")); break;
        default: V(r, v > 0 ? Id("posx") : Id("posnegx"), v); break;
        }
        break;
    case 0x8419:
        switch (v) {
        case -12: W(r, Id("posyb")); break;
        case -8: W(r, Id("posyc")); break;
        case -4: W(r, Id("posyt")); break;
        case 0: W(r, Id("posyil")); break;
        default: V(r, v > 0 ? Id("posy") : Id("posnegy"), v); break;
        }
        break;
    case 0x841A: V(r, Id("absw"), v); break;
    // Besides writing the distance, this marks the Reader as being in a frame, which makes
    // Character leave out the hidden word v.
    case 0x842E: V(r, Id("dfrmtxty"), v), r->frame = true; break;
    case 0x842F:
        V(r, Id("dfrmtxtx"), v);
        if (v == 0) V(r, Id("absw"), 0);
        r->frame = true;
        break;
    case 0xA413: V(r, Id("sb"), v); break;
    case 0xA414: V(r, Id("sa"), v); break;
    case 0xC60D:
    case 0xC615: Tabs(r, code, op, size); break;
    default: break;
    }
}

// Names the character properties that can be switched relative to a style; -1 sends the code on to
// the switch in Character. Hidden text, 0x083C, is not among them and is handled there.
int32_t ToggleWord(uint16_t code) {
    switch (code) {
    case 0x0835: return Id("b");
    case 0x0836: return Id("i");
    case 0x0837: return Id("strike");
    case 0x0838: return Id("outl");
    case 0x0839: return Id("shad");
    case 0x083A: return Id("scaps");
    case 0x083B: return Id("caps");
    default: return -1;
    }
}

void Character(Reader* r, const Grpprl* g, int32_t cls, uint16_t code, const uint8_t* op, int32_t size) {
    const int32_t b = op[0];
    const int32_t v = size >= 2 ? S16(op) : b;
    TokenBuffer* buf = r->buffer;
    // A toggle's operand is 0 or 1 for a fixed value, 128 for the style's own value and 129 for
    // its opposite; other operands write nothing. If the style is bold, 129 writes b 0 in class 2,
    // but in class 6 it writes the style's value unchanged, b 1.
    if (const int32_t word = ToggleWord(code); word >= 0) {
        if (b <= 1) V(r, word, b);
        else if (b == 128 || b == 129) {
            const int32_t base = W97_StyleToggleValue(r->styles, code, g->style);
            V(r, word, b == 129 && cls == 2 ? 1 - base : base);
        }
        return;
    }
    switch (code) {
    case 0x0800: V(r, Id("deleted"), 1); break;
    case 0x0801: W(r, Id("revised")); break;
    case 0x0806: r->formData = true; break;
    case 0x080A: r->ole = uint8_t(b); break;
    case 0x083C: if (!r->frame) V(r, Id("v"), 1); break;
    case 0x0854: V(r, Id("impr"), 1); break;
    case 0x0858: V(r, Id("embo"), 1); break;
    case 0x085A: V(r, b == 0 ? Id("ltrch") : Id("rtlch"), 1); break;
    case 0x085C: W(r, Id("ab")); break;
    case 0x085D: W(r, Id("ai")); break;
    case 0x286F: buf->hint = uint8_t(b); break;
    case 0x2A0C: V(r, Id("highlight"), b & 31); break;
    case 0x2A32:
        // Each effect gets its own 0, since plain would also reset the font and size, which this
        // modifier leaves alone.
        for (int32_t id : {Id("b"), Id("i"), Id("outl"), Id("strike"), Id("shad"), Id("scaps"), Id("caps"), Id("v"),
                           Id("ul"), Id("cf")})
            V(r, id, 0);
        break;
    // The size has to follow plain, because plain puts the size back to the RTF default of 24
    // half-points. The 20 makes it ten points.
    case 0x2A33: W(r, Id("plain")), V(r, Id("fs"), 20); break;
    case 0x2A3E:
        switch (b) {
        case 0: W(r, Id("ulnone")); break;
        case 1: V(r, Id("ul"), 1); break;
        case 2: W(r, Id("ulw")); break;
        case 3: W(r, Id("uldb")); break;
        case 4: W(r, Id("uld")); break;
        default: break;
        }
        break;
    case 0x2A42: V(r, Id("cf"), b); break;
    case 0x2A48: {
        static const int32_t k[] = {Id("nosupersub"), Id("super"), Id("sub")};
        Pick(r, k, b);
        break;
    }
    case 0x2A53: V(r, Id("striked"), 1); break;
    // RTF has separate words for raising and lowering, each with a positive amount, so -6 becomes
    // dn 6. Zero is written as up 0.
    case 0x4845: V(r, v < 0 ? Id("dn") : Id("up"), v < 0 ? -v : v); break;
    case 0x484B: V(r, Id("kerning"), v); break;
    case 0x4852: V(r, Id("charscalex"), v); break;
    case 0x485F: V(r, Id("alang"), U16(op)); break;
    case 0x4866: W97_WriteShading(r, U16(op), Id("chshdng")); break;
    case 0x486D:
    // The language is only remembered; the 0x4A50 case below reads it, so a language modifier must
    // come before the font it is meant to affect.
    case 0x486E: r->language = U16(op); break;
    case 0x4A30: if (U16(op) != 10) W97_CharacterStyleChain(r, U16(op)); break;
    case 0x4A3D: W(r, Id("pard")); break;
    case 0x4A43: V(r, Id("fs"), U16(op)); break;
    case 0x4A4F:
        V(r, Id("f"), U16(op));
        buf->font = buf->classFonts[0] = int16_t(U16(op));
        break;
    case 0x4A50:
        // The font is noted for its class in any case, but becomes the current font, with an f
        // word, only when the language set so far is one of these four. Otherwise a font for East
        // Asian text would replace the one used for the rest.
        buf->classFonts[1] = int16_t(U16(op));
        if (r->language == 1041 || r->language == 1042 || r->language == 2052 || r->language == 1028) {
            V(r, Id("f"), U16(op));
            buf->font = int16_t(U16(op));
        }
        break;
    case 0x4A51:
        V(r, Id("f"), U16(op));
        buf->font = buf->classFonts[2] = int16_t(U16(op));
        break;
    case 0x4A5E: V(r, Id("af"), U16(op)); break;
    case 0x4A60: V(r, Id("acf"), U16(op)); break;
    case 0x4A61: V(r, Id("afs"), U16(op)); break;
    // Nothing is written yet: the location is kept in the Reader, to be followed once the
    // picture's character is handled.
    case 0x6A03: r->pictureLocation = U32(op); break;
    case 0x8840: V(r, Id("expndtw"), v); break;
    case 0xCA57: V(r, Id("crauth"), 1); break;
    case 0xEA08: if (b == 1 && size >= 3) V(r, Id("cchs"), U16(op + 1)); break;
    case 0xEA3F: {
        // A size of 0 skips the whole modifier, its position included.
        if (b == 0 || size < 3) break;
        V(r, Id("fs"), b);
        // The third byte is a signed position: 0xFA is -6 and writes dn 6. The values 128 and 0
        // leave the position as it was.
        const int32_t pos = int8_t(op[2]);
        if (op[2] == 128 || pos == 0) break;
        V(r, pos > 0 ? Id("up") : Id("dn"), pos > 0 ? pos : -pos);
        break;
    }
    default: break;
    }
}

// A page value: inside a header story the main text's saved one, when it is set and differs.
int32_t PageValue(const Reader* r, int32_t saved, int32_t value) {
    // The saved values are filled by W97_FindModifier, and 0 there means not set. With 12240 saved
    // and 11906 given, a header story writes 12240; outside a header, or with nothing saved, it
    // writes 11906.
    if (r->inHeader && r->savedPage[saved] != 0 && r->savedPage[saved] != value) return r->savedPage[saved];
    return value;
}

void Section(Reader* r, uint16_t code, const uint8_t* op, int32_t size) {
    const int32_t b = op[0];
    const int32_t v = size >= 2 ? S16(op) : b;
    switch (code) {
    case 0x3000:
    case 0x300E: {
        static const int32_t k[] = {Id("pgndec"), Id("pgnucrm"), Id("pgnlcrm"), Id("pgnucltr"), Id("pgnlcltr")};
        Pick(r, k, b);
        break;
    }
    case 0x3001: V(r, Id("pgnhn"), b); break;
    case 0x3006: W(r, Id("sectunlocked")); break;
    case 0x3009: {
        static const int32_t k[] = {Id("sbknone"), Id("sbkcol"), Id("sbkpage"), Id("sbkeven"), Id("sbkodd")};
        Pick(r, k, b);
        break;
    }
    case 0x300A: W(r, Id("titlepg")); break;
    case 0x3011: W(r, b ? Id("pgnrestart") : Id("pgncont")); break;
    case 0x3012: if (b == 1) W(r, Id("endnhere")); break;
    case 0x3013: {
        static const int32_t k[] = {Id("lineppage"), Id("linerestart"), Id("linecont")};
        Pick(r, k, b);
        break;
    }
    case 0x3019: if (b == 1) W(r, Id("linebetcol")); break;
    case 0x301A: {
        static const int32_t k[] = {Id("vertalt"), Id("vertalc"), Id("vertalj"), Id("vertalb")};
        Pick(r, k, b);
        break;
    }
    case 0x301D: if (b == 1) W(r, Id("lndscpsxn")); break;
    case 0x5007: V(r, Id("binfsxn"), v); break;
    case 0x5008: V(r, Id("binsxn"), v); break;
    // The stored value is one less than the number of columns, so 0 means a single column. Header
    // stories do not set columns.
    case 0x500B: if (!r->inHeader) V(r, Id("cols"), v + 1); break;
    case 0x5015: V(r, Id("linemode"), v < 0 ? 1 : v); break;
    case 0x501B: V(r, Id("linestarts"), v); break;
    case 0x501C: V(r, Id("pgnstarts"), v); break;
    case 0x522F: V(r, Id("pgbrdropt"), v); break;
    case 0x702B: W(r, Id("pgbrdrt")), W97_WriteBorder(r, op); break;
    case 0x702C: W(r, Id("pgbrdrl")), W97_WriteBorder(r, op); break;
    case 0x702D: W(r, Id("pgbrdrb")), W97_WriteBorder(r, op); break;
    case 0x702E: W(r, Id("pgbrdrr")), W97_WriteBorder(r, op); break;
    case 0x900C: V(r, Id("colsx"), v); break;
    case 0x9016: V(r, Id("linex"), v); break;
    case 0x9023: V(r, Id("margtsxn"), v); break;
    case 0x9024: V(r, Id("margbsxn"), v); break;
    case 0xB00F: V(r, Id("pgny"), v); break;
    case 0xB010: V(r, Id("pgnx"), v); break;
    case 0xB017: V(r, Id("headery"), v); break;
    case 0xB018: {
        // Slot 5 is the value of 0x9024, the bottom margin, saved by W97_FindModifier. If the
        // footer is empty, the footer distance matters only when it is clearly larger than that
        // margin: with 1440 saved, 1600 writes footery 1440, while 1500 writes nothing.
        const int32_t saved = r->savedPage[5];
        if (r->inHeader || !r->footerEmpty) V(r, Id("footery"), v);
        else if (saved != 0 && v > saved + 100) V(r, Id("footery"), saved);
        break;
    }
    case 0xB01F: V(r, Id("pgwsxn"), PageValue(r, 0, v)); break;
    case 0xB020: V(r, Id("pghsxn"), PageValue(r, 1, v)); break;
    case 0xB021: V(r, Id("marglsxn"), PageValue(r, 2, v)); break;
    case 0xB022: V(r, Id("margrsxn"), PageValue(r, 3, v)); break;
    case 0xB025: V(r, Id("guttersxn"), v); break;
    case 0xD202: W97_OutlineNumbering(r, op, size); break;
    case 0xF203:
    case 0xF204:
        if (size < 3) break;
        // Columns are counted from 0 in the operand and from 1 in RTF. The column number must come
        // first, as the width or spacing after it applies to that column.
        V(r, Id("colno"), b + 1);
        V(r, code == 0xF203 ? Id("colw") : Id("colsr"), S16(op + 1));
        break;
    default: break;
    }
}

}  // namespace

// Writes one border from its four bytes: width, type, colour, then spacing with flags. The word
// that names the side must already be written by the caller, since what follows here describes
// that side.
void W97_WriteBorder(Reader* r, const uint8_t* border) {
    // The width is stored in eighths of a point and RTF takes twips, 20 to the point: 4 becomes
    // 10, and 1 becomes 2 after rounding down. So the result is 0 only for a stored 0, which ends
    // the border without a style.
    const int32_t width = border[0] * 20 / 8;
    if (width == 0) {
        V(r, Id("brdrw"), 0);
        return;
    }
    static const int32_t kTypes[] = {
        -1, Id("brdrs"), Id("brdrth"), Id("brdrdb"), -1, Id("brdrhair"), Id("brdrdot"), Id("brdrdash"),
        Id("brdrdashd"), Id("brdrdashdd"), Id("brdrtriple"), Id("brdrthtnsg"), Id("brdrtnthsg"), Id("brdrtnthtnsg"),
        Id("brdrthtnmg"), Id("brdrtnthmg"), Id("brdrtnthtnmg"), Id("brdrthtnlg"), Id("brdrtnthlg"), Id("brdrtnthtnlg"),
        Id("brdrwavy"), Id("brdrwavydb"), Id("brdrdashsm"), Id("brdrdashdotstr"), Id("brdremboss"), Id("brdrengrave")};
    const int32_t type = border[1];
    // A type beyond the table falls back to a single line, but the two -1 entries inside it write
    // no style word at all.
    if (type < int32_t(std::size(kTypes))) Pick(r, kTypes, type);
    else W(r, Id("brdrs"));
    if (border[3] & 0x20) W(r, Id("brdrsh"));
    V(r, Id("brdrw"), width);
    // The low five bits are the spacing in points and 0x20 is the shadow: 0x24 writes brdrsh and a
    // brsp of 4 * 20 = 80 twips.
    if (border[3] & 31) V(r, Id("brsp"), (border[3] & 31) * 20);
    if (border[2]) V(r, Id("brdrcf"), border[2]);
}

// Writes shading in the words of the object it belongs to. The base word is both the word for
// percentages and the key that picks the family; any word other than chshdng and clshdng is
// treated as paragraph shading.
void W97_WriteShading(Reader* r, uint16_t shading, int32_t baseWord) {
    static const int16_t kSteps[] = {500, 1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 7500, 8000, 9000};
    static const int16_t kFine[] = {250,  750,  1250, 1500, 1750, 2250, 2750, 3250, 3500, 3750,
                                    4250, 4500, 4750, 5250, 5500, 5750, 6250, 6500, 6750, 7250,
                                    7750, 8250, 8500, 8750, 9250, 9500, 9750, 9700};
    enum { kChar, kCell, kPara };
    static const int32_t kPatterns[3][12] = {
        {Id("chbgdkhoriz"), Id("chbgdkvert"), Id("chbgdkfdiag"), Id("chbgdkbdiag"), Id("chbgdkcross"),
         Id("chbgdkdcross"), Id("chbghoriz"), Id("chbgvert"), Id("chbgfdiag"), Id("chbgbdiag"), Id("chbgcross"),
         Id("chbgdcross")},
        {Id("clbgdkhor"), Id("clbgdkvert"), Id("clbgdkfdiag"), Id("clbgdkbdiag"), Id("clbgdkcross"),
         Id("clbgdkdcross"), Id("clbghoriz"), Id("clbgvert"), Id("clbgfdiag"), Id("clbgbdiag"), Id("clbgcross"),
         Id("clbgdcross")},
        {Id("bgdkhoriz"), Id("bgdkvert"), Id("bgdkfdiag"), Id("bgdkbdiag"), Id("bgdkcross"), Id("bgdkdcross"),
         Id("bghoriz"), Id("bgvert"), Id("bgfdiag"), Id("bgbdiag"), Id("bgcross"), Id("bgdcross")}};
    static const int32_t kFore[] = {Id("chcfpat"), Id("clcfpat"), Id("cfpat")};
    static const int32_t kBack[] = {Id("chcbpat"), Id("clcbpat"), Id("cbpat")};
    const int32_t family = baseWord == Id("chshdng") ? kChar : baseWord == Id("clshdng") ? kCell : kPara;
    // The 16 bits hold a foreground colour, a background colour and a pattern. For example, 0x0D01
    // gives foreground 1, background 8 and pattern 3, which is kSteps[1], 1000 or ten percent.
    const int32_t fore = shading & 31, back = (shading >> 5) & 31, pattern = shading >> 10;
    // Patterns 2 to 13 and 35 to 62 are percentages in hundredths, and 14 to 25 are line patterns
    // with a word each. Pattern 0 and the numbers between and beyond these ranges write no shading
    // word, though the colours still follow.
    if (pattern == 1) V(r, baseWord, 10000);
    else if (pattern >= 2 && pattern <= 13) V(r, baseWord, kSteps[pattern - 2]);
    else if (pattern >= 35 && pattern <= 62) V(r, baseWord, kFine[pattern - 35]);
    else if (pattern >= 14 && pattern <= 25) W(r, kPatterns[family][pattern - 14]);
    if (fore) V(r, kFore[family], fore);
    if (back) V(r, kBack[family], back);
}

// Applies the modifiers of one class in the order they are stored: 1 paragraph, 2 character, 4
// section, 5 table. Class 6 also selects character modifiers, but keeps its own number on the way
// to Character, where it changes how a toggle of 129 is resolved.
void W97_ApplyGroup(Reader* r, const Grpprl* group, int32_t cls) {
    if (!group || group->length < 2) return;
    const int32_t want = cls == 6 ? 2 : cls;
    Walk(group->bytes, group->length, [&](uint16_t code, const uint8_t* op, int32_t size) {
        if (((code >> 10) & 7) != want || size < 1) return;
        // Every handler reads at most its class's operand size; a short tail is padded.
        uint8_t padded[8] = {};
        const uint8_t* at = op;
        if (size < int32_t(sizeof padded)) {
            // Eight bytes of the group's room at once, those past the operand cleared.
            if (op + sizeof padded <= group->bytes + kModifierArea) {
                uint64_t v = 0;
                std::memcpy(&v, op, sizeof v);
                // Keeps the low size bytes, so a two-byte operand is masked with 0xFFFF. This
                // counts on the low byte coming first in memory. Size is 1 to 7 here, which keeps
                // the shift below 64.
                v &= (uint64_t(1) << (8 * size)) - 1;
                std::memcpy(padded, &v, sizeof v);
            } else {
                std::copy(op, op + size, padded);
            }
            at = padded;
        }
        switch (want) {
        case 1: Paragraph(r, code, at, size); break;
        case 2: Character(r, group, cls, code, at, size); break;
        case 4: Section(r, code, at, size); break;
        case 5: W97_TableModifier(r, code, at, size); break;
        default: break;
        }
    });
}

// Searches a group for one code and answers 1 or 0. For some codes it also acts on the find: page
// measures are saved in the Reader, and list levels, character borders, symbols and certain
// indents are written out at once.
int32_t W97_FindModifier(Reader* r, const Grpprl* group, int32_t cls, uint16_t code) {
    if (!group) return 0;
    int32_t found = 0;
    int32_t level = -1;
    bool done = false;
    Walk(group->bytes, group->length, [&](uint16_t c, const uint8_t* op, int32_t size) {
        // When the table flag is sought, a reference to a group in Data settles the answer: that
        // group is searched in place of the rest of this one, and the walk ends even if it cannot
        // be read.
        if (cls == 1 && code == 0x2416 && c == 0x6646 && size == 4) {
            Grpprl big;
            if (DataGroup(r, U32(op), 1199, &big)) found = W97_FindModifier(r, &big, cls, code);
            return false;
        }
        // The level alone does not end the search, because the list number is a separate modifier
        // that comes after it. From here on only 0x460B is looked at.
        if (level >= 0) {
            // After a list level, the rest of the group is searched for its override.
            if (c == 0x460B && size >= 2) {
                W97_WriteListNumber(r, level, U16(op));
                found = 1, done = true;
            }
            return !done;
        }
        if (c != code || ((c >> 10) & 7) != (cls == 6 ? 2 : cls)) return true;
        uint8_t o[8] = {};
        // A copy of at most eight bytes, zeros behind a short operand, lets the cases read fixed
        // widths without checking the size.
        std::copy(op, op + std::min<int32_t>(size, sizeof o), o);
        switch (c) {
        case 0xB01F: case 0xB020: case 0xB021: case 0xB022: case 0x9024: {
            // The position in this table is the slot in savedPage: PageValue reads slots 0 to 3,
            // and the footer distance in Section reads slot 5. The 0 holds the place of slot 4,
            // which is not filled here.
            static const uint16_t kCodes[] = {0xB01F, 0xB020, 0xB021, 0xB022, 0, 0x9024};
            for (int32_t k = 0; k < 6; ++k)
                if (kCodes[k] == c) r->savedPage[k] = S16(o);
            found = 1, done = true;
            break;
        }
        case 0xD202: case 0x0802: case 0x2416: found = 1, done = true; break;
        case 0x840F:
            // Only these two indents count as found. With any other value the search goes on to a
            // later 0x840F in the group.
            if (S16(o) == 2610 || S16(o) == 2606) V(r, Id("fi"), -360), found = 1, done = true;
            break;
        case 0x260A: level = o[0]; break;
        // Only a single underline counts; other kinds leave the search running.
        case 0x2A3E: if (o[0] == 1) found = 1, done = true; break;
        case 0x6865:
            V(r, Id("chbrdr"), 1);
            W97_WriteBorder(r, o);
            found = 1, done = true;
            break;
        case 0x6A09: {
            V(r, Id("f"), U16(o));
            // The symbol's unit outlives the call: the token points at the group's bytes.
            Wide(r, op + 2, 1);
            found = 1, done = true;
            break;
        }
        default: found = 1, done = true; break;
        }
        return !done;
    });
    // A level without its override: the numbering of lists writes the level alone.
    if (level >= 0 && !found) V(r, Id("level"), level);
    return found;
}

}  // namespace txt::w97

// Form fields, pictures and embedded objects: what a picture character's location points to.
#include "escher.h"

#include "vx/rmm.h"
#include "vx/stubs.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace txt::w97 {
namespace {

using ids::Id;

constexpr uint32_t kInflateCap = 64u << 20;
// Both limits apply to the size a picture claims before inflating: at most 64 MiB, and at most
// 1000 times its stored bytes, so 200 stored bytes may claim no more than 200,000.
constexpr uint32_t kInflateRatio = 1000;

uint32_t StreamSize(OBJ_Object* stream) {
    FLR_StatusRecord st{};
    // A missing stream and a failed query both give size 0. The result is capped so that it also
    // fits a signed 32-bit count.
    if (!stream || FLR_Stat(stream, &st) != 0) return 0;
    return uint32_t(std::min<uint64_t>(st.size, 0x7FFFFFFFu));
}

// `count` bytes of the stream at offset in a buffer of their own; null when they are not all there.
uint8_t* ReadBytes(OBJ_Object* stream, uint32_t at, uint32_t count) {
    // The range is checked before the allocation, so a count that the stream cannot supply costs
    // no memory. A count of 0 also gives null. The caller owns the buffer and frees it with
    // RMM_Free.
    if (count == 0 || Within(stream, at, count) != count) return nullptr;
    auto* p = static_cast<uint8_t*>(RMM_Alloc(count, 1));
    if (p && ReadAt(stream, at, p, int32_t(count)) != int32_t(count)) {
        RMM_Free(p);
        return nullptr;
    }
    return p;
}

}  // namespace

// Adds a binary token that points at the caller's bytes instead of copying them. The bytes must
// therefore live until Flush, and callers that own them free them only after that.
void Binary(Reader* r, const uint8_t* bytes, int32_t count) {
    if (!bytes || count < 1) return;
    Word(r, ETX_TOKEN_BIN);
    // The token just added by Word is the last in the buffer, so nothing may be written between
    // the two steps.
    EtxToken& t = r->buffer->tokens[r->buffer->count - 1];
    t.text = bytes;
    t.length = count;
}

// The word for a picture type, or -1 if there is none. Type 1, which W97_Picture uses for text
// effects, has none.
int32_t BlipWord(int32_t type) {
    switch (type) {
    case 2: return Id("emfblip");
    case 3: return Id("wmetafile");
    case 4: return Id("macpict");
    case 5: return Id("jpegblip");
    case 6: return Id("pngblip");
    case 7: return Id("dibitmap");
    default: return -1;
    }
}

namespace {

bool MetafileInstance(uint16_t instance, int32_t windowsType) {
    // Bit 0x10 says that a second identifier follows and does not change the kind, so it is
    // cleared for the comparison: 0x3D50 is tested as 0x3D40.
    const uint16_t plain = instance & ~0x10;
    return plain == 0x3D40 || plain == 0x2160 || plain == 0x5420 || (plain == 0x2170 && windowsType == 3) ||
           (instance == 0x2170 && windowsType == 3);
}

}  // namespace

// Reads the header in front of a picture's data and returns the offset where the data starts, or 0
// on failure, in which case the outputs are left as they were. The end bounds each read.
uint32_t BlipHeader(OBJ_Object* s, uint32_t at, uint32_t end, int32_t windowsType, uint32_t* uncompressed,
                    uint32_t* stored, uint8_t* compression) {
    uint8_t h[8 + 32 + 34];
    if (at > end || end - at < 8 || ReadAt(s, at, h, 8) != 8) return 0;
    const uint16_t instance = U16(h);
    const uint32_t ids = (instance & 0x10) ? 32 : 16;
    // Behind the 8-byte record header come 16 or 32 bytes of identifiers, then 34 bytes for a
    // metafile or 1 byte for other pictures. Other data with one identifier thus starts at offset
    // 25, a metafile with two at 74, which is also the size of the buffer.
    const uint32_t rest = MetafileInstance(instance, windowsType) ? ids + 34 : ids + 1;
    if (end - at < 8 + rest || ReadAt(s, at + 8, h + 8, int32_t(rest)) != int32_t(rest)) return 0;
    *uncompressed = *stored = 0;
    *compression = 0xFE;
    if (MetafileInstance(instance, windowsType)) {
        const uint8_t* m = h + 8 + ids;
        *uncompressed = U32(m);
        *stored = U32(m + 28);
        *compression = m[32];
    }
    return at + 8 + rest;
}

// Writes a picture's bytes as one binary token, inflating metafiles unless their compression is
// 0xFE. False means that no bytes could be had, which includes an empty range.
bool BlipData(Reader* r, OBJ_Object* s, int32_t type, uint32_t at, uint32_t end, uint32_t uncompressed,
              uint32_t stored, uint8_t compression) {
    uint8_t* bytes = nullptr;
    int32_t count = 0;
    const uint32_t available = at <= end ? end - at : 0;
    if (type >= 2 && type <= 4 && compression != 0xFE) {
        // A stored size of 0 means unknown, so the whole range is taken; a stored size past the
        // end is cut to what is available.
        bytes = InflateBlip(s, at, std::min(stored ? stored : available, available), uncompressed, &count);
    } else {
        const uint32_t n = (type >= 2 && type <= 4 && stored) ? std::min(stored, available) : available;
        bytes = ReadBytes(s, at, n);
        count = bytes ? int32_t(n) : 0;
    }
    if (!bytes) return false;
    Binary(r, bytes, count);
    // The token points into bytes, so it has to go out before the buffer is freed.
    Flush(r);
    RMM_Free(bytes);
    return true;
}

// Inflates stored bytes of the stream into a new buffer that the caller frees. The size is the
// room to give the output; *got is what was really produced, possibly less, and it is 0 whenever
// null is returned.
uint8_t* InflateBlip(OBJ_Object* stream, uint32_t at, uint32_t stored, uint32_t size, int32_t* got) {
    *got = 0;
    // The sizes come from the file: what they claim is bounded before anything is allocated.
    if (stored == 0 || size == 0 || size > kInflateCap || uint64_t(size) > uint64_t(stored) * kInflateRatio) return nullptr;
    uint8_t* in = ReadBytes(stream, at, stored);
    if (!in) return nullptr;
    auto* out = static_cast<uint8_t*>(RMM_Alloc(size, 1));
    if (!out) {
        RMM_Free(in);
        return nullptr;
    }
    z_stream z{};
    z.next_in = in;
    z.avail_in = stored;
    z.next_out = out;
    z.avail_out = size;
    int32_t result = PNG_InflateInitialize(&z, 15, ZLIB_VERSION, int32_t(sizeof z));
    if (result == Z_OK) {
        // One call has to do, since the whole input and the whole output buffer are there. If the
        // data holds 150 bytes and 100 were claimed, the result is Z_BUF_ERROR with a full buffer,
        // and the 100 are kept. If the input breaks off with room still left, the picture is
        // refused.
        result = PNG_Inflate(&z, Z_FINISH);
        PNG_InflateEnd(&z);
    }
    RMM_Free(in);
    // Cut data that filled the buffer is the picture's first bytes; anything else failed.
    if ((result != Z_STREAM_END && !(result == Z_BUF_ERROR && z.avail_out == 0 && z.total_out > 0) &&
         !(result == Z_OK && z.avail_out == 0)) || z.total_out == 0) {
        RMM_Free(out);
        return nullptr;
    }
    *got = int32_t(z.total_out);
    return out;
}

// Fills the picture's measures and finds where its data lies. The properties buffer it may leave
// in the header belongs to the caller, who must free it even when the answer is -1.
int32_t ReadPictureHeader(OBJ_Object* s, uint32_t location, PictureHeader* h) {
    *h = PictureHeader{};
    uint8_t p[68];
    if (!s || ReadAt(s, location, p, 68) != 68) return -1;
    h->total = U32(p);
    h->headerLength = U16(p + 4);
    h->mode = U16(p + 6);
    // The fixed part read above is 68 bytes, so a shorter stated header cannot be right. A mode of
    // 0 means there is no picture.
    if (h->mode == 0 || h->headerLength < 68) return -1;
    h->width = U16(p + 8), h->height = U16(p + 10);
    h->goalWidth = U16(p + 28), h->goalHeight = U16(p + 30);
    h->scaleX = U16(p + 32), h->scaleY = U16(p + 34);
    h->cropLeft = S16(p + 36), h->cropTop = S16(p + 38), h->cropRight = S16(p + 40), h->cropBottom = S16(p + 42);
    h->flags = U16(p + 44);
    std::memcpy(h->borders, p + 46, 16);
    // The picture's bytes are bounded by the stream.
    const uint32_t size = StreamSize(s);
    // Without this test the subtraction in the next step could wrap around. With location 1000, a
    // stream of 5000 bytes and a stated total of 10000, the data ends at 5000.
    if (location >= size) return -1;
    h->dataEnd = location + std::min(h->total, size - location);
    h->dataAt = location + h->headerLength;
    if (h->dataAt > h->dataEnd) return -1;
    // For modes other than 100 the data follows the header directly. Mode 100 holds drawing
    // records, which have to be walked to find the picture.
    if (h->mode != 100) return 0;
    uint32_t at = h->dataAt;
    bool needBlip = false;
    while (at < h->dataEnd && h->dataEnd - at >= 8) {
        uint8_t rec[8];
        if (ReadAt(s, at, rec, 8) != 8) return -1;
        const uint16_t type = U16(rec + 2);
        const uint32_t length = U32(rec + 4);
        const uint32_t body = at + 8;
        // A record's length is compared with the room left instead of being added first, so a huge
        // length cannot overflow. The next offset is past this record's header in either case, so
        // the walk moves on.
        const uint32_t next = length > h->dataEnd - body ? h->dataEnd : body + length;
        if (needBlip && type != 0xF007) return 0;
        switch (type) {
        // A container is entered, not skipped: only its 8-byte header is passed, and its children
        // are read as the next records.
        case 0xF004: at = body; continue;
        case 0xF00A: {
            const uint32_t instance = U16(rec) >> 4;
            uint8_t sp[8];
            // The shape record has to come before the property table, because textEffect decides
            // below whether that table is kept.
            if (instance >= 136 && instance <= 175 && ReadAt(s, body, sp, 8) == 8) {
                h->shapeId = U32(sp);
                if (!(U32(sp + 4) & 8)) h->textEffect = true;
            }
            break;
        }
        case 0xF00B: {
            const uint32_t n = std::min<uint32_t>(next - body, 65536);
            uint8_t* table = ReadBytes(s, body, n);
            if (!table) break;
            int32_t top = 0, bottom = 0, left = 0, right = 0;
            Escher_GetCropping(&top, &bottom, table, int32_t(n), 0, 0, &left, &right);
            auto crop = [](int32_t v, int32_t goal, int32_t* out) {
                // Crops are stored as a fraction of the goal size in 65535ths: 16384 with a goal
                // of 2880 gives 720. Negative values turn into large unsigned ones and, like
                // values of 65535 and up, leave the crop from the header in place.
                if (uint32_t(v) < 0xFFFF) *out = int32_t(int64_t(v) * goal / 65535);
            };
            crop(top, h->goalHeight, &h->cropTop);
            crop(bottom, h->goalHeight, &h->cropBottom);
            crop(left, h->goalWidth, &h->cropLeft);
            crop(right, h->goalWidth, &h->cropRight);
            if (h->textEffect) {
                // Only a text effect needs its property table later. A second table replaces the
                // first, which is freed here so that the header owns just one.
                RMM_Free(h->properties);
                h->properties = table;
                h->propertiesLength = int32_t(n);
            } else {
                RMM_Free(table);
            }
            break;
        }
        // After this record a picture without a text effect must be followed directly by its
        // picture entry. Any other record ends the walk with blipType still 0, and W97_Picture
        // then writes nothing.
        case 0xF010: needBlip = !h->textEffect; break;
        case 0xF007: {
            uint8_t e[36];
            if (next - body < 36 || ReadAt(s, body, e, 36) != 36) return 0;
            h->blipType = e[0];
            uint32_t stored = 0;
            // The entry has a fixed part of 36 bytes, followed by as many extra bytes as e[33]
            // says, and only then the picture itself.
            const uint32_t blip = body + 36 + e[33];
            h->dataAt = BlipHeader(s, blip, next, e[0], &h->uncompressed, &stored, &h->compression);
            if (h->dataAt == 0) {
                h->blipType = 0;
                return 0;
            }
            // The end is narrowed to the stored size when that is known and smaller, since
            // W97_Picture later passes the distance from dataAt to dataEnd as the stored size.
            if (stored && stored < next - h->dataAt) h->dataEnd = h->dataAt + stored;
            else h->dataEnd = next;
            return 0;
        }
        default: break;
        }
        at = next;
    }
    return 0;
}

// Writes the picture at a location in the Data stream as a pict group. It returns 0 when the
// picture was written or there was nothing to write, and -1 when the header, the type or the mode
// 100 data could not be used.
int32_t W97_Picture(Reader* r, uint32_t location) {
    PictureHeader h;
    if (ReadPictureHeader(r->data, location, &h) != 0) {
        // The header can fail after a property table was already kept, so it is freed on this path
        // too.
        RMM_Free(h.properties);
        return -1;
    }
    // With mapping mode 100 a record that is neither anchor nor picture ends the walk unwritten.
    if (h.mode == 100 && !h.textEffect && h.blipType == 0) {
        RMM_Free(h.properties);
        return 0;
    }
    GroupStart(r);
    GroupEnd(r);
    GroupStart(r);
    Word(r, Id("pict"));
    int32_t type = h.blipType;
    if (h.textEffect) {
        GroupStart(r);
        Word(r, Id("picprop"));
        Value(r, Id("shplid"), int32_t(h.shapeId));
        W97_PictureShapeProperties(r, h.properties, h.propertiesLength);
        GroupEnd(r);
        type = 1;
    }
    RMM_Free(h.properties);
    static const int32_t kSideIds[4] = {Id("brdrt"), Id("brdrl"), Id("brdrb"), Id("brdrr")};
    for (int32_t k = 0; k < 4; ++k) {
        Word(r, kSideIds[k]);
        W97_WriteBorder(r, h.borders[k]);
    }
    Value(r, Id("picw"), h.width);
    Value(r, Id("pich"), h.height);
    Value(r, Id("picwgoal"), h.goalWidth);
    Value(r, Id("pichgoal"), h.goalHeight);
    // A width of 0 with a real height gets crops that together exceed the goal: a goal of 1440
    // gives 721 on each side. The scale below then takes its branch for a crop of the whole goal
    // and avoids the division.
    if (h.width == 0 && h.height != 0) h.cropLeft = h.cropRight = h.goalWidth / 2 + 1;
    auto scale = [&](int32_t stored, int32_t goal, int32_t a, int32_t b) {
        if (h.mode >= 1 && h.mode <= 8) return stored / 10;
        // A crop that takes the whole goal leaves the stored scale.
        if (goal - a - b <= 0) return stored / 10;
        // The stored scale is in tenths of a percent of the uncropped picture, so it is raised by
        // the share that the crop removes. A scale of 1000 with a goal of 1440 and 360 cropped
        // gives 1440 / 1080, written as 133.
        return int32_t(stored * 0.001 * goal / (goal - a - b) * 100);
    };
    Value(r, Id("picscalex"), scale(h.scaleX, h.goalWidth, h.cropLeft, h.cropRight));
    Value(r, Id("picscaley"), scale(h.scaleY, h.goalHeight, h.cropTop, h.cropBottom));
    Value(r, Id("piccropl"), h.cropLeft);
    Value(r, Id("piccropr"), h.cropRight);
    Value(r, Id("piccropt"), h.cropTop);
    Value(r, Id("piccropb"), h.cropBottom);
    int32_t result = 0;
    if (h.mode == 100) {
        const int32_t word = BlipWord(type);
        // A text effect ends here as well, since its type 1 has no picture word. The open pict
        // group has to be closed before leaving.
        if (word < 0) {
            GroupEnd(r);
            return -1;
        }
        if (type == 3) Value(r, word, 8);
        else Word(r, word);
        if (!BlipData(r, r->data, type, h.dataAt, h.dataEnd, h.uncompressed, h.dataEnd - h.dataAt, h.compression)) result = -1;
    } else if (h.mode >= 1 && h.mode <= 8) {
        Value(r, Id("wmetafile"), h.mode);
        if (h.flags & 0x20) Word(r, Id("picbmp"));
        Value(r, Id("picbpp"), h.flags >> 8);
        // If the data cannot be read, the group is still closed with its measures alone and the
        // result stays 0.
        uint8_t* bytes = ReadBytes(r->data, h.dataAt, h.dataEnd - h.dataAt);
        if (bytes) {
            Binary(r, bytes, int32_t(h.dataEnd - h.dataAt));
            Flush(r);
            RMM_Free(bytes);
        }
    }
    GroupEnd(r);
    Flush(r);
    return result;
}

// Writes the form field record at a location in the Data stream as a formfield group. Text, check
// box and list fields share the type word; check boxes and lists add their results.
int32_t W97_FormField(Reader* r, uint32_t location) {
    uint8_t head[4];
    if (!r->data || ReadAt(r->data, location, head, 4) != 4) return -1;
    const uint32_t total = U32(head);
    // The record's length is bounded by its stream.
    if (total < 4 + 68 || Within(r->data, location + 4, total - 4) != total - 4 || total > (1u << 20)) return -1;
    uint8_t* d = ReadBytes(r->data, location + 4, total - 4);
    if (!d) return -1;
    const int32_t n = int32_t(total - 4);
    // The field data starts at byte 64 or, when a marker of four 0xFF bytes stands there, just
    // after it. The length check above guarantees 68 bytes, so the marker can be read.
    const int32_t start = U32(d + 64) == 0xFFFFFFFFu ? 68 : 64;
    const uint8_t* rec = d + start;
    const int32_t left = n - start;
    if (left < 10) {
        RMM_Free(d);
        return -1;
    }
    // The first byte packs the type into two bits and the result into the next five: 0x65 gives
    // type 1 and result 25. For a list, a result above 24 is written as 0.
    const int32_t type = rec[0] & 3, res = (rec[0] >> 2) & 31;
    const int32_t c = rec[6];
    int32_t result = 0;
    GroupStart(r);
    Word(r, ETX_TOKEN_SYMBOL_STAR);
    Word(r, Id("formfield"));
    GroupStart(r);
    Value(r, Id("fftype"), type);
    if (type == 1) {
        Value(r, Id("ffhps"), U16(rec + 4));
        Value(r, Id("ffres"), res);
        Value(r, Id("ffdefres"), 10 + 2 * c < left ? rec[10 + 2 * c] : 0);
    } else if (type == 2) {
        Value(r, Id("ffres"), res > 24 ? 0 : res);
        Value(r, Id("ffdefres"), 0);
        int32_t marker = -1;
        // The list items have no stored offset, so they are found by stepping through 16-bit
        // units, from behind the name, to the 0xFFFF in front of them.
        for (int32_t at = 2 * c + 8; at + 2 <= left; at += 2)
            if (U16(rec + at) == 0xFFFF) {
                marker = at;
                break;
            }
        if (marker < 0 || marker + 2 >= left) {
            result = -1;
        } else {
            const int32_t count = rec[marker + 2];
            // The items follow the count and the extra-data size.
            int32_t at = marker + 6;
            for (int32_t k = 0; k < count && at + 2 <= left; ++k) {
                const int32_t units = U16(rec + at);
                at += 2;
                // Each item is a 16-bit count of characters followed by the characters. A count
                // that exceeds the bytes left ends the list with -1, keeping the items already
                // written.
                if (units > (left - at) / 2) {
                    result = -1;
                    break;
                }
                GroupStart(r);
                Word(r, ETX_TOKEN_SYMBOL_STAR);
                Word(r, Id("ffl"));
                char* copy = ArenaText(r, 2 * units);
                if (copy) std::memcpy(copy, rec + at, size_t(2 * units));
                // If there is no room for the copy, the item's group stays empty, so the items
                // after it keep their index and the field's result still points at the right one.
                if (copy) W97_EmitWideText(r, reinterpret_cast<const uint8_t*>(copy), units, false);
                GroupEnd(r);
                at += 2 * units;
            }
        }
    }
    // Errors found after the groups were opened only set the result and come through here, so the
    // braces stay balanced and the record is freed on one path.
    GroupEnd(r);
    GroupEnd(r);
    Flush(r);
    RMM_Free(d);
    return result;
}

int32_t W97_OleObject(Reader* r, uint32_t objectId) {
    if (!r->objectPool) return -1;
    char name[32];
    // The storage is named by an underscore and the id padded with zeros to nine digits: 1234
    // becomes _000001234.
    std::snprintf(name, sizeof name, "_%9.9ld", long(objectId));
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageInStorageFile(r->objectPool, name, FLR_READ, &storage) != 0 || !storage) return -1;
    OBJ_Object* pic = nullptr;
    OBJ_Object* meta = nullptr;
    // Both names start with the character 3. The hex escape ends there because P and M are not hex
    // digits.
    const char kPic[] = "\x03PIC", kMeta[] = "\x03META";
    // A failed open leaves a null, which both the test below and the closing at the end rely on.
    if (FLR_OpenOleStreamInStorage(storage, kPic, FLR_READ, &pic) != 0) pic = nullptr;
    if (FLR_OpenOleStreamInStorage(storage, kMeta, FLR_READ, &meta) != 0) meta = nullptr;
    int32_t result = -1;
    uint8_t p[76] = {};
    const uint32_t size = StreamSize(meta);
    uint8_t* data = nullptr;
    if (pic && meta && ReadAt(pic, 0, p, 76) == 76 && size >= 8 && (data = ReadBytes(meta, 0, size)) != nullptr) {
        result = 0;
        // The first 8 bytes of the META stream replace those at offset 6 of the PIC header, so the
        // mode, width and height below come from META, and the goals, scales and crops from PIC.
        std::memcpy(p + 6, data, 8);
        const int32_t mode = U16(p + 6);
        const bool linked = mode == 98 || mode == 94;
        GroupStart(r);
        // A linked picture becomes an INCLUDEPICTURE field with two groups open, where the others
        // have one. The linked branch at the end closes the inner one, and the shared GroupEnd
        // closes the outer.
        if (linked) {
            Word(r, Id("field"));
            GroupStart(r);
            Word(r, Id("fldinst"));
            Text(r, "INCLUDEPICTURE ", 15);
        } else {
            Word(r, Id("pict"));
        }
        Value(r, Id("picw"), U16(p + 8));
        Value(r, Id("pich"), U16(p + 10));
        Value(r, Id("picwgoal"), U16(p + 20));
        Value(r, Id("pichgoal"), U16(p + 24));
        // The scale is in tenths of a percent and is rounded, not cut: 996 becomes 100.
        Value(r, Id("picscalex"), (U16(p + 44) + 5) / 10);
        Value(r, Id("picscaley"), (U16(p + 48) + 5) / 10);
        Value(r, Id("piccropl"), U16(p + 52));
        Value(r, Id("piccropt"), U16(p + 56));
        Value(r, Id("piccropr"), U16(p + 60));
        Value(r, Id("piccropb"), U16(p + 64));
        static const uint8_t kMacWrapper[60] = {
            0x14, 0x00, 0x00, 0x00, 0x26, 0x06, 0x0f, 0x00, 0x1e, 0x00, 0xff, 0xff, 0xff, 0xff, 0x04,
            0x00, 0x14, 0x00, 0x00, 0x00, 0x57, 0x6f, 0x72, 0x64, 0x0e, 0x00, 0x4d, 0x69, 0x63, 0x72,
            0x6f, 0x73, 0x6f, 0x66, 0x74, 0x20, 0x57, 0x6f, 0x72, 0x64, 0x0e, 0x00, 0x00, 0x00, 0x26,
            0x06, 0x0f, 0x00, 0x12, 0x00, 0x57, 0x6f, 0x72, 0x64, 0xff, 0xff, 0x08, 0x00, 0x00, 0x00};
        if (mode >= 1 && mode <= 8) {
            // The size test covers the wrapper and the two 32-bit numbers behind it, which end at
            // byte 86. They give the offset and length of the Macintosh picture, and both are cut
            // to the data that was read.
            if (size >= 86 && std::memcmp(data + 18, kMacWrapper, 60) == 0) {
                const uint32_t at = std::min(U32(data + 78), size);
                const uint32_t n = std::min(U32(data + 82), size - at);
                Word(r, Id("macpict"));
                Binary(r, data + at, int32_t(n));
            } else {
                Value(r, Id("wmetafile"), mode);
                if (p[44] & 0x20) Word(r, Id("picbmp"));
                Value(r, Id("picbpp"), p[45]);
                Binary(r, data, int32_t(size));
            }
        } else if (mode == 99) {
            Value(r, Id("wbitmap"), int32_t(U32(p + 14)));
            Value(r, Id("wbmbitspixel"), p[23]);
            Value(r, Id("wbmplanes"), p[22]);
            Value(r, Id("wbmwidthbytes"), int32_t(U32(p + 20)));
            Binary(r, data, int32_t(size));
        } else if (linked) {
            Value(r, Id("picbpp"), p[45]);
            const uint32_t n = std::min<uint32_t>(data[0], size - 1);
            if (n > 0) Text(r, data + 1, int32_t(n));
            GroupEnd(r);
        }
        GroupEnd(r);
        Flush(r);
    }
    RMM_Free(data);
    // The streams are closed before the storage they were opened from, and only if their open
    // succeeded.
    if (pic) FLR_Close(pic);
    if (meta) FLR_Close(meta);
    FLR_Close(storage);
    return result;
}

}  // namespace txt::w97
