// The Word 97 reader's token buffer: one array of tokens reused for every batch, appended
// whole when it fills or a state flushes it, and the font stack of the open groups.
#include "eastasian.h"
#include "wrd97.h"

#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace txt::w97 {

TokenBuffer* BufCreate(void* source) {
    auto* b = static_cast<TokenBuffer*>(RMM_Calloc(1, sizeof(TokenBuffer)));
    if (!b) return nullptr;
    b->tokens = static_cast<EtxToken*>(RMM_Calloc(kTokens, sizeof(EtxToken)));
    b->arena = static_cast<char*>(RMM_Alloc(kArena, 1));
    if (!b->tokens || !b->arena) {
        RMM_Free(b->tokens);
        RMM_Free(b->arena);
        RMM_Free(b);
        return nullptr;
    }
    b->source = source;
    b->shaping = -1;
    return b;
}

void BufFree(TokenBuffer* b) {
    if (!b) return;
    RMM_Free(b->pageUnits);
    RMM_Free(b->tokens);
    RMM_Free(b->arena);
    RMM_Free(b);
}

void Flush(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (!b || b->count == 0) return;
    ETX_SrcAppendTokens(b->source, b->tokens, b->count);
    b->stepCount += b->count;
    b->count = 0;
    b->arenaUsed = 0;
}

char* ArenaText(Reader* r, int32_t n) {
    TokenBuffer* b = r->buffer;
    if (n < 1 || n > kArena) return nullptr;
    if (kArena - b->arenaUsed < n) Flush(r);
    // A flush with no tokens leaves text a step hands back untouched.
    if (kArena - b->arenaUsed < n) return nullptr;
    char* at = b->arena + b->arenaUsed;
    b->arenaUsed += n;
    return at;
}


void Text(Reader* r, const void* bytes, int32_t length) {
    if (length < 1) length = bytes ? int32_t(std::strlen(static_cast<const char*>(bytes))) : 0;
    if (length < 1) return;
    EtxToken& t = NextToken(r);
    t.id = ETX_TOKEN_TEXT;
    t.text = bytes;
    t.length = length;
    t.number = -1;
}

void Wide(Reader* r, const void* units, int32_t count) {
    if (count < 1) return;
    EtxToken& t = NextToken(r);
    t.id = ETX_TOKEN_UNICODE;
    t.text = units;
    t.length = count;
    t.number = -1;
}

void GroupStart(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->fontDepth < kFontStack) b->fonts[b->fontDepth] = b->font;
    ++b->fontDepth;
    Word(r, ETX_TOKEN_GROUP_START);
}

void GroupEnd(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->fontDepth > 0 && --b->fontDepth < kFontStack) b->font = b->fonts[b->fontDepth];
    Word(r, ETX_TOKEN_GROUP_END);
}

}  // namespace txt::w97

#include "wrd97ids.h"

#include "os/text.h"
#include "vx/sel_cp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace txt::w97 {

// The unit of each byte of the single-byte pages a conversion writes, asked once a byte: a
// byte of these pages reads the same alone as inside a run.
struct PageUnits {
    static constexpr uint16_t kPages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1257};
    static constexpr int32_t kCount = int32_t(std::size(kPages));
    char16_t units[kCount][256];
    uint8_t asked[kCount][256];  // 0 not yet, 1 one unit, 2 anything else
};

namespace {

using ids::Id;

int32_t ScriptClass(uint16_t u, uint8_t hint) {
    if (u >= 32 && u <= 127) return 0;
    if (txt::EastAsianUnit(u)) return 1;
    if (hint == 0) return 2;
    if ((u >= 0x03D0 && u <= 0x03FF) || (u >= 0x0500 && u <= 0x1DFF)) return 2;
    auto in = [u](std::initializer_list<uint16_t> list) { return std::find(list.begin(), list.end(), u) != list.end(); };
    if (u >= 0x00A0 && u <= 0x00BF) return in({160, 162, 163, 165, 166, 169, 171, 172, 174, 181, 187}) ? 2 : 1;
    if (u >= 0x00C0 && u <= 0x017F) return in({215, 247, 256, 257, 275, 283, 299, 324, 328, 333, 363}) ? 1 : 2;
    if (u >= 0x0180 && u <= 0x024F) return u == 402 || (u >= 506 && u <= 511) ? 1 : 2;
    if (u >= 0x0250 && u <= 0x02AF) return u == 593 || u == 609 ? 1 : 2;
    return 1;
}

// A font name inside a field instruction: no quote or backslash can end the name or add a switch.
void CleanName(const char* in, char* out, size_t size) {
    size_t n = 0;
    for (; *in && n + 1 < size; ++in)
        if (*in != '"' && *in != '\\') out[n++] = *in;
    out[n] = 0;
}

bool EastAsian(uint16_t u) { return txt::EastAsianUnit(u); }

void EmitConverted(Reader* r, const uint8_t* units, int32_t count);

// How many units lead the text that are ASCII and not zero: eight or four units a step, then one.
int32_t AsciiUnits(const uint8_t* units, int32_t count) {
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80)), zero = _mm_setzero_si128();
    for (; n + 8 <= count; n += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * n));
        const bool ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) == 0xFFFF;
        if (!ascii || _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;
    }
#endif
    for (; n + 4 <= count; n += 4) {
        uint64_t v;
        std::memcpy(&v, units + 2 * n, sizeof v);
        if (v & 0xFF80FF80FF80FF80ull) break;
        // Every unit is below 0x80 here: one borrows into its top bit only when it is zero.
        if ((v - 0x0001000100010001ull) & ~v & 0x8000800080008000ull) break;
    }
    while (n < count && units[2 * n + 1] == 0 && units[2 * n] < 0x80 && units[2 * n] != 0) ++n;
    return n;
}

// The low bytes of ASCII units, sixteen a step where the processor packs them.
void Narrow(const uint8_t* units, int32_t count, char* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i) out[i] = char(units[2 * i]);
}

// ASCII converts to itself in every code page: the conversion is not asked.
void EmitAscii(Reader* r, const uint8_t* units, int32_t count) {
    if (char* text = ArenaText(r, count)) {
        Narrow(units, count, text);
        Text(r, text, count);
        return;
    }
    std::vector<char> ascii(size_t(count) + 1, 0);
    Narrow(units, count, ascii.data());
    Text(r, ascii.data(), count);
    Flush(r);
}

}  // namespace

void W97_EmitWideText(Reader* r, const uint8_t* units, int32_t count, bool split) {
    TokenBuffer* b = r->buffer;
    if (count == 0)
        while (U16(units + 2 * count) != 0) ++count;
    if (count < 1) return;
    if ((units[1] != 0xF0) && (b->complexScript || b->hint)) {
        if (!split) {
            Wide(r, units, count);
            return;
        }
        for (int32_t i = 0; i < count;) {
            const int32_t cls = ScriptClass(U16(units + 2 * i), b->hint);
            int32_t j = i + 1;
            while (j < count && ScriptClass(U16(units + 2 * j), b->hint) == cls) ++j;
            Value(r, Id("f"), b->classFonts[cls]);
            Wide(r, units + 2 * i, j - i);
            i = j;
        }
        return;
    }
    // No code page holds East Asian text: where the layout shapes 16-bit runs, those units go
    // as 16-bit runs in the East Asian font instead of losing their high bytes.
    if (b->shaping < 0) b->shaping = ETX_FontQueryUniscribeEnabled() == 1 ? 1 : 0;
    // Most text is ASCII: one look at it, not one for East Asian units and one for the conversion.
    if (AsciiUnits(units, count) == count) {
        EmitAscii(r, units, count);
        return;
    }
    if (split && b->shaping == 1) {
        int32_t i = 0;
        while (i < count && !EastAsian(U16(units + 2 * i))) ++i;
        if (i < count) {
            for (i = 0; i < count;) {
                const bool wide = EastAsian(U16(units + 2 * i));
                int32_t j = i + 1;
                while (j < count && EastAsian(U16(units + 2 * j)) == wide) ++j;
                if (wide) {
                    GroupStart(r);
                    Value(r, Id("f"), b->classFonts[1]);
                    Wide(r, units + 2 * i, j - i);
                    GroupEnd(r);
                    Flush(r);
                } else {
                    EmitConverted(r, units + 2 * i, j - i);
                }
                i = j;
            }
            return;
        }
    }
    EmitConverted(r, units, count);
}

namespace {

// The units of a zero-ended run in its page, appended to `out`; false where a byte does not
// read as one unit or the page is not one of the table's.
bool ReadBack(TokenBuffer* b, uint16_t page, const char* text, size_t length, char16_t* out) {
    const uint16_t* at = std::find(std::begin(PageUnits::kPages), std::end(PageUnits::kPages), page);
    if (at == std::end(PageUnits::kPages)) return false;
    if (!b->pageUnits && !(b->pageUnits = static_cast<PageUnits*>(RMM_Calloc(1, sizeof(PageUnits))))) return false;
    const int32_t k = int32_t(at - PageUnits::kPages);
    char16_t* units = b->pageUnits->units[k];
    uint8_t* asked = b->pageUnits->asked[k];
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (asked[c] == 0) {
            const char one = char(c);
            const std::u16string u = os::text::ToUtf16(page, std::string_view(&one, 1));
            asked[c] = u.size() == 1 ? 1 : 2;
            if (u.size() == 1) units[c] = u[0];
        }
        if (asked[c] != 1) return false;
        out[i] = units[c];
    }
    return true;
}

// Whether a conversion's runs read in their code pages are the text's letters again (a symbol
// font's run counts as faithful: it draws the glyph; so do the conversion's stand-ins for
// punctuation and box drawing, U+2000 to U+2FFF and U+3000).
bool GivesBack(TokenBuffer* b, const UNICODE_CodepageMultiString* list, const VXWCHAR* text, int32_t count) {
    std::u16string back;
    for (uint16_t k = 0; k < list->count; ++k) {
        const UNICODE_CodepageRun& run = list->runs[k];
        if (run.fontName) return true;
        if (!run.text) continue;
        const size_t length = std::strlen(run.text), was = back.size();
        back.resize(was + length);
        if (!ReadBack(b, run.codePage, run.text, length, back.data() + was)) {
            back.resize(was);
            back += os::text::ToUtf16(run.codePage, run.text);
        }
    }
    if (back.size() != size_t(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t u = uint16_t(text[i]);
        if (back[size_t(i)] != u && !(u >= 0x2000 && u <= 0x2FFF) && u != 0x3000) return false;
    }
    return true;
}

void EmitConverted(Reader* r, const uint8_t* units, int32_t count) {
    TokenBuffer* b = r->buffer;
    if (AsciiUnits(units, count) == count) {
        EmitAscii(r, units, count);
        return;
    }
    std::vector<VXWCHAR> text(size_t(count) + 1, 0);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t u = U16(units + 2 * i);
        if (u >= 0xF001 && u < 0xF100) u &= 0x0FFF;
        text[size_t(i)] = VXWCHAR(u);
    }
    UNICODE_CodepageMultiString* list = UNICODE_StringToCodepageMultiString(text.data(), count);
    if (!list) {
        // Without a conversion the units' bytes are the text, up to the first zero byte.
        int32_t n = 0;
        while (n < 2 * count && units[n]) ++n;
        Text(r, units, n);
        return;
    }
    // The conversion writes a Latin letter it has no byte for as its low byte (č as a line
    // end): where the layout shapes 16-bit runs, text it does not give back goes as a 16-bit
    // run, written in the code pages that hold its letters.
    if (b->shaping == 1 && !GivesBack(b, list, text.data(), count)) {
        UNICODE_FreeCodepageMultiString(list);
        Wide(r, text.data(), count);
        Flush(r);
        return;
    }
    const FontTable* fonts = r->fonts;
    const int32_t current = b->font;
    const bool ansi = !fonts || current < 0 || current >= fonts->count || fonts->fonts[current].charset == 0;
    std::vector<std::string> instructions;
    instructions.reserve(list->count);
    for (uint16_t k = 0; k < list->count; ++k) {
        const UNICODE_CodepageRun& run = list->runs[k];
        if (!run.text || !run.text[0]) continue;
        if (run.fontName) {
            char name[UNICODE_FONTNAME_SIZE];
            CleanName(run.fontName, name, sizeof name);
            char line[160];
            std::snprintf(line, sizeof line, "SYMBOL %d \\f \"%s\" quorelc 2", uint8_t(run.text[0]), name);
            instructions.emplace_back(line);
            GroupStart(r);
            Word(r, Id("field"));
            GroupStart(r);
            Word(r, Id("fldinst"));
            Text(r, instructions.back().c_str(), int32_t(instructions.back().size()));
            GroupEnd(r);
            GroupEnd(r);
            Flush(r);
            continue;
        }
        static const uint16_t kPages[] = {1250, 1251, 1253, 1254, 1257};
        static const uint8_t kSets[] = {238, 204, 161, 162, 186};
        const uint16_t* page = std::find(std::begin(kPages), std::end(kPages), run.codePage);
        // A font of another character set (LibreOffice gives most the default set 1) has no
        // variant for the page: where the layout shapes 16-bit runs the segment goes as one.
        if (page != std::end(kPages) && !ansi && fonts && b->shaping == 1 &&
            fonts->fonts[current].charset != kSets[page - kPages]) {
            const int32_t length = int32_t(std::strlen(run.text));
            std::vector<VXWCHAR> wide(size_t(length) + 1, 0);
            // As the core's conversion reads it: line ends at the end dropped.
            int32_t n = length;
            while (n > 0 && (run.text[n - 1] == '\r' || run.text[n - 1] == '\n')) --n;
            if (!ReadBack(b, run.codePage, run.text, size_t(n), wide.data()))
                n = SEL_ToWideString(run.codePage, run.text, length, wide.data(), length + 1);
            if (n > 0) {
                Wide(r, wide.data(), n);
                Flush(r);
                continue;
            }
        }
        if (page != std::end(kPages)) {
            GroupStart(r);
            const int32_t variant = int32_t(page - kPages) + 1;
            Value(r, Id("f"), ansi && fonts ? fonts->count + 5 * current + variant : current);
            Text(r, run.text, 0);
            GroupEnd(r);
        } else {
            Text(r, run.text, 0);
        }
    }
    Flush(r);
    UNICODE_FreeCodepageMultiString(list);
}

}  // namespace

}  // namespace txt::w97
