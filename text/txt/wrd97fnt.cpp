// The Word 97 font table, written with five variants of every ANSI font for the Central
// European, Cyrillic, Greek, Turkish and Baltic character sets.
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt::w97 {
namespace {

using ids::Id;

// Turns the table stream's font entries into a FontTable and writes that table as one `fonttbl`
// group. Reading prepares six narrow spellings of every name, one per suffix, so that writing just
// picks one by index. A font of charset 0 is written six times, any other font once. The table
// owns its font array, and W97_FreeFontTable releases both.
constexpr int32_t kNameUnits = 31;
constexpr uint32_t kMaximumTable = 1u << 20;
// Runs parallel to kVariantSets: index 1 pairs " CE" with 238. Index 0 is the font itself, which
// is written with its own charset.
const char* const kSuffixes[6] = {"", " CE", " Cyr", " Greek", " Tur", " Baltic"};
constexpr uint8_t kVariantSets[6] = {0, 238, 204, 161, 162, 186};

bool WideNames(uint8_t charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

// A 16-bit name up to its zero from p on, cut at 31 units; the position after the zero.
uint32_t Name(const uint8_t* bytes, uint32_t p, uint32_t end, uint16_t* out) {
    // Units past the 31st are skipped but still walked over, so the returned position stays right
    // for whatever follows. No closing zero is stored; a short name ends in the zeroed font
    // record.
    int32_t n = 0;
    for (; p + 2 <= end; p += 2) {
        const uint16_t u = U16(bytes + p);
        if (u == 0) return p + 2;
        if (n < kNameUnits) out[n++] = u;
    }
    return end;
}

void Narrow(const uint16_t* name, const char* suffix, char* out) {
    int32_t n = 0;
    // Just the low byte of a unit survives, which is why the charsets of WideNames are written
    // from the 16-bit name. With the longest suffix, `out` needs 31 + 7 + 1 = 39 bytes.
    for (; n < kNameUnits && name[n]; ++n) out[n] = char(name[n] & 0xFF);
    std::strcpy(out + n, suffix);
}

}  // namespace

FontTable* W97_ReadFontTable(OBJ_Object* table, uint32_t offset, uint32_t length) {
    if (length < 4 || length > kMaximumTable) return nullptr;
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(length, 1));
    if (!bytes) return nullptr;
    auto* t = static_cast<FontTable*>(RMM_Calloc(1, sizeof(FontTable)));
    // No entry is shorter than its 40-byte head and a name's zero: the count is bounded so.
    const int32_t count = ReadAt(table, offset, bytes, int32_t(length)) == int32_t(length)
                              ? std::min<int32_t>(U16(bytes), int32_t((length - 4) / 42)) : 0;
    // The extra record keeps the request above zero bytes when count is 0, so a null here means a
    // failed allocation and not an empty table.
    if (t) t->fonts = static_cast<Font*>(RMM_Calloc(size_t(count) + 1, sizeof(Font)));
    if (!t || !t->fonts) {
        RMM_Free(bytes);
        W97_FreeFontTable(t);
        return nullptr;
    }
    uint32_t at = 4;
    for (int32_t i = 0; i < count && at + 42 <= length; ++i) {
        Font& f = t->fonts[i];
        const uint8_t* e = bytes + at;
        // A byte of 0x26 gives pitch 2, trueType 1 and family 2.
        f.pitch = e[1] & 3, f.trueType = (e[1] >> 2) & 1, f.family = (e[1] >> 4) & 7;
        f.weight = U16(e + 2), f.charset = e[4];
        const uint8_t alternate = e[5];
        at = Name(bytes, at + 40, length, f.name);
        if (alternate) at = Name(bytes, at, length, f.alternate);
        for (int32_t k = 0; k < 6; ++k) {
            Narrow(f.name, kSuffixes[k], f.narrow[k]);
            Narrow(f.alternate, kSuffixes[k], f.narrowAlternate[k]);
        }
        t->count = i + 1;
    }
    RMM_Free(bytes);
    return t;
}

void W97_FreeFontTable(FontTable* t) {
    if (!t) return;
    RMM_Free(t->fonts);
    RMM_Free(t);
}

void W97_WriteFontTable(Reader* r, const FontTable* t) {
    if (!t) return;
    static const int32_t kFamilies[] = {Id("fnil"),   Id("froman"), Id("fswiss"), Id("fmodern"),
                                        Id("fscript"), Id("fdecor"), Id("ftech"),  Id("fbidi")};
    GroupStart(r);
    Word(r, Id("fonttbl"));
    bool eastAsian = false;
    for (int32_t i = 0; i < t->count; ++i) {
        const Font& f = t->fonts[i];
        const int32_t variants = f.charset == 0 ? 6 : 1;
        for (int32_t k = 0; k < variants; ++k) {
            GroupStart(r);
            // The plain entry keeps index i, the number the document's text refers to. Variants
            // are numbered behind all plain fonts: with 3 fonts, font 1 gets 9 to 13, between font
            // 0's 4 to 8 and font 2's 14 to 18.
            Value(r, Id("f"), k == 0 ? i : t->count + 5 * i + k);
            Word(r, kFamilies[f.family & 7]);
            Value(r, Id("fcharset"), k == 0 ? f.charset : kVariantSets[k]);
            Value(r, Id("fprq"), f.pitch);
            Word(r, f.trueType ? Id("fttruetype") : Id("ftnil"));
            if (WideNames(f.charset)) {
                int32_t n = 0;
                while (n < kNameUnits && f.name[n]) ++n;
                Wide(r, f.name, n);
                if (!eastAsian) r->buffer->classFonts[1] = int16_t(i), eastAsian = true;
            } else {
                Text(r, f.narrow[k], 0);
            }
            // The test is on the 16-bit name because the narrow copies of an empty alternate still
            // hold their suffix.
            if (f.alternate[0]) {
                GroupStart(r);
                Word(r, Id("falt"));
                if (WideNames(f.charset)) {
                    int32_t n = 0;
                    while (n < kNameUnits && f.alternate[n]) ++n;
                    Wide(r, f.alternate, n);
                } else {
                    Text(r, f.narrowAlternate[k], 0);
                }
                GroupEnd(r);
            }
            Text(r, ";", 1);
            GroupEnd(r);
        }
    }
    GroupEnd(r);
    r->buffer->fontCount = t->count;
}

}  // namespace txt::w97
