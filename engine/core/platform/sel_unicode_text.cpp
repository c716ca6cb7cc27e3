// Wide and ANSI text, code-page runs for ANSI-only fonts, symbol fonts and the best code
// page of a text.
#include "vx/sel_cp.h"

#include "vx/rmm.h"

#include "os/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include "vx/alloc_guard.h"

namespace {

// One character of a symbol font and its byte in that font. The tables of these pairs must be in
// ascending order of unicode, since SymbolCode searches them by halving.
struct SymbolPair {
    uint16_t unicode;
    uint8_t code;
};
#include "sel_unicode_symbols.inc"

template <size_t N>
int SymbolCode(const SymbolPair (&table)[N], VXWCHAR c) {
    // lower_bound gives the first entry not below c, which may be a later character or the end, so
    // the match is checked before its code is used. A character without an entry gives -1, which
    // no byte code can equal.
    const SymbolPair* end = table + N;
    const SymbolPair* p = std::lower_bound(table, end, c, [](const SymbolPair& e, VXWCHAR v) { return e.unicode < v; });
    return p != end && p->unicode == c ? p->code : -1;
}

// dst must have room for UNICODE_FONTNAME_SIZE bytes; a longer name is cut and still terminated. A
// null dst is skipped, which lets callers leave out the font name.
void CopyFontName(char* dst, const char* name) {
    if (!dst) return;
    size_t n = std::min(strlen(name), static_cast<size_t>(UNICODE_FONTNAME_SIZE - 1));
    memcpy(dst, name, n);
    dst[n] = 0;
}

// The units before the terminator. A length of 0 or more is an upper limit, so the text needs no
// terminator within it; a negative length requires one.
size_t WideLength(const VXWCHAR* s, int32_t length) {
    if (length >= 0) {
        size_t n = 0;
        while (n < static_cast<size_t>(length) && s[n]) ++n;
        return n;
    }
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// ---- run splitting ------------------------------------------------------------------------

enum RunKind { kLatin, kTurkish, kGreek, kCyrillic, kHebrew, kSymbol };

// The six letters that code page 1254 holds in place of six letters of 1252. Continues ends a
// Turkish run at those displaced letters (0xD0, 0xDD, 0xDE, 0xF0, 0xFD and 0xFE), because 1254 has
// no byte for them.
bool IsTurkishLetter(VXWCHAR c) {
    return c == 0x011E || c == 0x011F || c == 0x0130 || c == 0x0131 || c == 0x015E || c == 0x015F;
}

// Decides the kind of a run from its first character. Whatever has no script of its own here,
// ASCII included, starts a Latin run.
RunKind StartKind(VXWCHAR c) {
    if (IsTurkishLetter(c)) return kTurkish;
    if (c >= 0x0370 && c <= 0x03FF) return kGreek;
    if ((c >= 0x0400 && c <= 0x04FF) || c == 0x2116) return kCyrillic;
    if (c >= 0x0590 && c <= 0x05FF) return kHebrew;
    return kLatin;
}

// A Latin run's byte for a character, and the code page a special letter gives the run
// (0: unchanged). -1 for a character from U+2000 to U+2FFF that a Latin run does not hold.
struct LatinByte {
    int byte;
    uint16_t codePage;
};
LatinByte LatinConvert(VXWCHAR c) {
    static const struct {
        uint16_t c;
        uint8_t b;
        uint16_t cp;
    } kLetters[] = {
        {0x0104, 0xC0, 1257}, {0x0105, 0xE0, 1257}, {0x0106, 0xC3, 1257}, {0x0107, 0xE3, 1257},
        {0x0118, 0xC6, 1257}, {0x0119, 0xE6, 1257}, {0x0122, 0xCC, 1257}, {0x0123, 0xEC, 1257},
        {0x012A, 0xCE, 1257}, {0x012B, 0xEE, 1257}, {0x0141, 0xD9, 1257}, {0x0142, 0xF9, 1257},
        {0x0143, 0xD1, 1257}, {0x0144, 0xF1, 1257}, {0x017B, 0xDD, 1257}, {0x017C, 0xFD, 1257},
        {0x0150, 0xD5, 1250}, {0x0151, 0xF5, 1250}, {0x015A, 0x8C, 1250}, {0x015B, 0x9C, 1250},
        {0x0124, 'H', 0},     {0x0125, 'h', 0},     {0x0126, 'H', 0},     {0x0127, 'h', 0},
        {0x0128, 'I', 0},     {0x0129, 'i', 0},     {0x0171, 'u', 0},     {0x3000, 0x20, 0},
        {0x2013, 0x96, 0},    {0x2018, 0xB4, 0},    {0x2019, 0xB4, 0},    {0x201C, 0x93, 0},
        {0x201D, 0x94, 0},    {0x2022, 0x95, 0},    {0x25CF, 0x95, 0},    {0x2026, 0x85, 0},
        {0x2030, 0x89, 0},    {0x20AC, 0x80, 0},    {0x2500, '-', 0},     {0x252C, '-', 0},
        {0x2534, '-', 0},     {0x2550, '-', 0},     {0x2502, 0xA6, 0},    {0x2524, 0xA6, 0},
        {0x2551, 0xA6, 0},
    };
    // Below the table's first letter every character is its own byte.
    if (c < 0x0104) return {c & 0xFF, 0};
    // Exact entries go before the ranges below, which would otherwise take some of them: U+2500 is
    // '-' here but falls in the '+' range.
    for (const auto& l : kLetters)
        if (l.c == c) return {l.b, l.cp};
    if (c >= 0x2000 && c <= 0x2003) return {0x20, 0};
    if (c >= 0x2564 && c <= 0x2569) return {'-', 0};
    if (c >= 0x255E && c <= 0x2563) return {0xA6, 0};
    // The rest of the box drawing block, after the two narrower ranges: U+2566 has become '-' and
    // U+2560 0xA6, while the corner U+250C arrives here and becomes '+'.
    if (c >= 0x2500 && c <= 0x257F) return {'+', 0};
    if (c >= 0x2000 && c <= 0x2FFF) return {-1, 0};
    // Characters outside the handled ranges keep their low byte, so U+4E2D gives 0x2D. The result
    // is still 0 or more, and such a character does not end a Latin run.
    return {c & 0xFF, 0};
}

// Whether c can join a run already begun. The Greek, Cyrillic and Hebrew runs take ASCII too, so
// spaces and digits do not split them: a Greek letter, a space and "5" make one run, and a
// following U+00E9 starts a Latin one.
bool Continues(RunKind kind, VXWCHAR c) {
    switch (kind) {
    case kTurkish:
        if (IsTurkishLetter(c)) return true;
        return c <= 0x00FF && c != 0x00D0 && c != 0x00DD && c != 0x00DE && c != 0x00F0 && c != 0x00FD &&
               c != 0x00FE;
    case kGreek: return (c >= 0x0370 && c <= 0x03FF) || c <= 0x007F;
    case kCyrillic: return (c >= 0x0400 && c <= 0x04FF) || c <= 0x007F || c == 0x2116;
    case kHebrew: return (c >= 0x0590 && c <= 0x05FF) || c <= 0x007F;
    case kLatin:
        // Letters from U+0100 to U+01FF never join a Latin run, they begin one. A run's special
        // code page therefore comes from its first character, and two letters asking for different
        // pages cannot meet in one run.
        if ((c >= 0x0100 && c <= 0x01FF) || (c >= 0x0300 && c <= 0x05FF) || c == 0x2116) return false;
        return LatinConvert(c).byte >= 0;
    case kSymbol: return false;
    }
    return false;
}

struct RunOut {
    uint16_t codePage;
    std::string bytes;
    const char* font;
};

// Appends a copy of the run; the list owns the text and font name until
// UNICODE_FreeCodepageMultiString. On failure the count is unchanged, so the list can still be
// freed as it stands.
bool AddRun(UNICODE_CodepageMultiString* list, const RunOut& r) {
    // The array grows by four entries whenever the count reaches a multiple of four: at 0 to 4, at
    // 4 to 8. This holds because runs are added one at a time and none is removed.
    if (list->count % 4 == 0) {
        auto* grown = static_cast<UNICODE_CodepageRun*>(
            RMM_ReAlloc(list->runs, static_cast<size_t>(list->count) + 4, sizeof(UNICODE_CodepageRun)));
        if (!grown) return false;
        list->runs = grown;
    }
    char* text = static_cast<char*>(RMM_Alloc(r.bytes.size() + 1, 1));
    char* font = nullptr;
    if (!text) return false;
    memcpy(text, r.bytes.c_str(), r.bytes.size() + 1);
    if (r.font) {
        font = static_cast<char*>(RMM_Calloc(UNICODE_FONTNAME_SIZE, 1));
        if (!font) {
            RMM_Free(text);
            return false;
        }
        CopyFontName(font, r.font);
    }
    list->runs[list->count++] = UNICODE_CodepageRun{r.codePage, text, font};
    return true;
}

// ---- best code page -----------------------------------------------------------------------

bool InFarEast(VXWCHAR c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2460 && c <= 0x257F) || (c >= 0x3000 && c <= 0x33FE) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF01 && c <= 0xFFEE);
}
// Kana, their half-width forms and other characters taken as proof of Japanese. The ranges lie
// inside those of InFarEast, which is tested first; a range added here must be covered there too.
bool OnlyJapanese(VXWCHAR c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3190 && c <= 0x319F) || (c >= 0x32D0 && c <= 0x32FE) ||
           (c >= 0x3300 && c <= 0x3357) || (c >= 0x337B && c <= 0x337F) || (c >= 0xFA0E && c <= 0xFA2D) ||
           (c >= 0xFF65 && c <= 0xFF9F);
}
// The Korean counterpart, mainly Hangul, under the same condition. Ideographs from U+4E00 to
// U+9FFF are in neither set, since several code pages share them.
bool OnlyKorean(VXWCHAR c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x3200 && c <= 0x321C) ||
           (c >= 0x3260 && c <= 0x327F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFA0B) ||
           (c >= 0xFFA0 && c <= 0xFFDC);
}

// Bytes of the text in the code page, and whether every character was there.
size_t Encoded(uint32_t cp, const VXWCHAR* text, size_t n, bool* clean) {
    bool used = false;
    std::string s = os::text::FromUtf16(cp, std::u16string_view(text, n), &used);
    *clean = !used;
    return s.size();
}

} // namespace

// ---- ANSI and wide ------------------------------------------------------------------------

int32_t SEL_ToWideString(uint32_t codePage, const char* text, int32_t length, VXWCHAR* dst, int32_t size) try {
    if (!dst || size <= 0) return 0;
    dst[0] = 0;
    if (!text || size == 1) return 0;
    // A negative length means terminated text; otherwise the length is a limit and a terminator
    // inside it still ends the text. Line ends at the tail are then dropped, so "ab\r\n" gives 2
    // characters.
    size_t n = length < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(length));
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    if (n == 0) return 0;
    if (codePage == os::text::CP_SYMBOL) codePage = 1252;
    std::u16string w = os::text::ToUtf16(codePage, std::string_view(text, n));
    // Longer text is cut to leave room for the terminator, and the result counts the characters
    // written without it.
    size_t k = std::min(w.size(), static_cast<size_t>(size) - 1);
    memcpy(dst, w.data(), k * sizeof(VXWCHAR));
    dst[k] = 0;
    return static_cast<int32_t>(k);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t SEL_ToAnsiString(uint32_t codePage, const VXWCHAR* text, int32_t length, char* dst, int32_t size) try {
    if (!dst || size <= 0) return 0;
    dst[0] = 0;
    if (!text || size == 1) return 0;
    size_t n = WideLength(text, length);
    size_t room = static_cast<size_t>(size) - 1, k = 0;
    if (codePage == os::text::CP_SYMBOL) {
        // Symbol text carries its font code in the low byte, so U+F0B7 becomes 0xB7.
        for (; k < n && k < room; ++k) dst[k] = static_cast<char>(text[k] & 0xFF);
    } else {
        // Character by character, so a two-byte character is never cut in half.
        for (size_t i = 0; i < n; ++i) {
            // A high surrogate is converted together with the unit after it, since half a pair is
            // not a character.
            size_t units = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < n) ? 2 : 1;
            std::string b = os::text::FromUtf16(codePage, std::u16string_view(text + i, units));
            // Stops at the first character that does not fit. With a size of 4, two characters of
            // two bytes each give only the first, and the result is 2.
            if (k + b.size() > room) break;
            memcpy(dst + k, b.data(), b.size());
            k += b.size();
            i += units - 1;
        }
    }
    dst[k] = 0;
    return static_cast<int32_t>(k);
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXWCHAR* SEL_ToWideStringInPlace(uint32_t codePage, void* buffer) {
    if (!buffer) return nullptr;
    // The output overwrites the input, so the text is copied first, at most 1023 bytes of it. The
    // buffer must hold the wide result: "abc" needs 8 bytes with its terminator.
    char copy[1024];
    size_t n = strnlen(static_cast<const char*>(buffer), sizeof copy - 1);
    memcpy(copy, buffer, n);
    copy[n] = 0;
    // Each byte gives at most one character, so n + 1 characters always suffice.
    SEL_ToWideString(codePage, copy, static_cast<int32_t>(n), static_cast<VXWCHAR*>(buffer), static_cast<int32_t>(n + 1));
    return static_cast<VXWCHAR*>(buffer);
}

char* SEL_ToAnsiStringInPlace(uint32_t codePage, void* buffer) {
    if (!buffer) return nullptr;
    const VXWCHAR* w = static_cast<const VXWCHAR*>(buffer);
    size_t n = 0;
    while (n < 1022 && w[n]) ++n;
    // Copied because the narrow text is written over the wide text being read. At most 1022
    // characters are taken.
    std::u16string copy(w, n);
    // A character takes at most two bytes, so the text fits the 2 n + 2 bytes it came in.
    SEL_ToAnsiString(codePage, copy.c_str(), static_cast<int32_t>(n), static_cast<char*>(buffer),
                     static_cast<int32_t>(std::min<size_t>(2 * n + 1, 1023)));
    return static_cast<char*>(buffer);
}

// Converts a list of terminated strings that ends with an empty string, and returns how many were
// converted. A last string that was cut to fit counts as well.
int32_t SEL_ToWideStringTable(uint32_t codePage, const char* list, VXWCHAR* dst, int32_t size) {
    if (!dst || size <= 0) return 0;
    dst[0] = 0;
    if (!list) return 0;
    int32_t pos = 0, count = 0;
    const char* s = list;
    // One place is held back for the list's own terminator, and a string is begun only with room
    // for a character and its end. With a size of 10, "ab" and "cd" move pos to 3 and 6, and the
    // closing zero goes to 6.
    while (*s && size - pos - 1 > 1) {
        size_t len = strlen(s);
        int32_t n = SEL_ToWideString(codePage, s, static_cast<int32_t>(std::min<size_t>(len, INT32_MAX)), dst + pos,
                                     size - pos - 1);
        pos += n + 1;
        ++count;
        // Steps by the source length, not the converted one, so a cut string does not leave the
        // reader in its middle.
        s += len + 1;
    }
    dst[pos] = 0;
    return count;
}

int32_t SEL_ToAnsiStringTable(uint32_t codePage, const VXWCHAR* list, char* dst, int32_t size) {
    if (!dst || size <= 0) return 0;
    dst[0] = 0;
    if (!list) return 0;
    int32_t pos = 0;
    const VXWCHAR* s = list;
    while (*s && size - pos - 1 > 1) {
        size_t len = WideLength(s, -1);
        int32_t n = SEL_ToAnsiString(codePage, s, static_cast<int32_t>(std::min<size_t>(len, INT32_MAX)), dst + pos,
                                     size - pos - 1);
        pos += n + 1;
        s += len + 1;
    }
    dst[pos] = 0;
    return 0;
}

// ---- runs and symbol fonts ----------------------------------------------------------------

int32_t UNICODE_CharDetermineSymbolFont(VXWCHAR c, char* dst, uint32_t* codePage, char* fontName) {
    if (c < 0x2000 || c > 0x2FFF) return 0;
    int code = SymbolCode(kSymbolFont, c);
    const char* font = "Symbol";
    if (code < 0) {
        code = SymbolCode(kWingdingsFont, c);
        font = "Wingdings";
    }
    if (code < 0) return 0;
    if (dst) *dst = static_cast<char>(code);
    if (codePage) *codePage = os::text::CP_SYMBOL;
    CopyFontName(fontName, font);
    return 1;
}

// Succeeds only if one font holds the entire string. Exactly count characters are read, without
// stopping at a terminator, and dst needs count + 1 bytes.
int32_t UNICODE_StringConvertToASymbolString(const VXWCHAR* text, int32_t count, char* dst, uint32_t* codePage,
                                             char* fontName) {
    if (!text || count <= 0) return 0;
    // The table is taken by reference so that it keeps its array type, from which SymbolCode
    // deduces the number of entries.
    auto all = [&](auto& table) {
        for (int32_t i = 0; i < count; ++i)
            if (SymbolCode(table, text[i]) < 0) return false;
        return true;
    };
    auto emit = [&](auto& table, const char* font) {
        if (dst) {
            for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<char>(SymbolCode(table, text[i]));
            dst[count] = 0;
        }
        if (codePage) *codePage = os::text::CP_SYMBOL;
        CopyFontName(fontName, font);
        return count;
    };
    // The full check comes before any writing, so a string that fails in both fonts leaves the
    // outputs unchanged.
    if (all(kSymbolFont)) return emit(kSymbolFont, "Symbol");
    if (all(kWingdingsFont)) return emit(kWingdingsFont, "Wingdings");
    return 0;
}

void UNICODE_FreeCodepageMultiString(UNICODE_CodepageMultiString* list) {
    if (!list) return;
    for (uint16_t i = 0; i < list->count; ++i) {
        RMM_Free(list->runs[i].text);
        RMM_Free(list->runs[i].fontName);
    }
    RMM_Free(list->runs);
    RMM_Free(list);
}

// Splits the text into runs that each need one code page, and for a symbol also a font. The caller
// frees the list with UNICODE_FreeCodepageMultiString. Null or empty text gives nullptr.
UNICODE_CodepageMultiString* UNICODE_StringToCodepageMultiString(const VXWCHAR* text, int32_t length) try {
    if (!text) return nullptr;
    // Here a length of 0 also means terminated text, not empty text.
    size_t n = WideLength(text, length > 0 ? length : -1);
    if (n == 0) return nullptr;
    auto* list = static_cast<UNICODE_CodepageMultiString*>(RMM_Calloc(1, sizeof(UNICODE_CodepageMultiString)));
    if (!list) return nullptr;
    size_t i = 0;
    while (i < n) {
        VXWCHAR c = text[i];
        RunOut run{1252, {}, nullptr};
        char symbolByte = 0;
        uint32_t symbolPage = 0;
        char fontName[UNICODE_FONTNAME_SIZE];
        RunKind kind = StartKind(c);
        // Only characters from U+2000 to U+2FFF without a Latin byte get here. Each one found in a
        // symbol font makes a run of its own, so two in a row give two runs. One that no table
        // holds goes on into a Latin run by its low byte.
        if (kind == kLatin && LatinConvert(c).byte < 0) {
            if (UNICODE_CharDetermineSymbolFont(c, &symbolByte, &symbolPage, fontName)) {
                // The run only points at the local font name; AddRun copies it before this pass of
                // the loop ends.
                run = RunOut{static_cast<uint16_t>(symbolPage), std::string(1, symbolByte), fontName};
                ++i;
                if (!AddRun(list, run) || list->count == UINT16_MAX) break;
                continue;
            }
        }
        size_t start = i;
        if (kind == kLatin) {
            // The first character always belongs to its run, even when it has no byte of its own.
            for (bool first = true; i < n && (first || Continues(kLatin, text[i])); first = false) {
                if (text[i] < 0x100) {
                    // Below U+0100 each character is its own byte and the run goes on.
                    size_t j = i + 1;
                    while (j < n && text[j] < 0x100) ++j;
                    const size_t was = run.bytes.size();
                    run.bytes.resize(was + (j - i));
                    for (size_t k = i; k < j; ++k) run.bytes[was + (k - i)] = static_cast<char>(text[k]);
                    i = j;
                    continue;
                }
                LatinByte lb = LatinConvert(text[i]);
                run.bytes.push_back(static_cast<char>(lb.byte < 0 ? text[i] & 0xFF : lb.byte));
                // Page 0 means the letter asks for nothing, so the run keeps its page. U+0141
                // followed by "a" gives the bytes 0xD9 0x61 in a run of page 1257.
                if (lb.codePage) run.codePage = lb.codePage;
                ++i;
            }
        } else {
            ++i;
            while (i < n && Continues(kind, text[i])) ++i;
            // Indexed by RunKind, so the pages must stay in the order of its first five values.
            static const uint16_t kPages[] = {1252, 1254, 1253, 1251, 1255};
            run.codePage = kPages[kind];
            // These pages write at most two bytes a unit: one pass into room for that.
            const size_t units = i - start;
            // The interface counts in int, so the doubled size must fit one; a longer run takes
            // the path through a string.
            if (units <= static_cast<size_t>(INT32_MAX / 2)) {
                run.bytes.resize(2 * units);
                const int got = os::text::WideCharToMultiByte(run.codePage, text + start, static_cast<int>(units),
                                                              run.bytes.data(), static_cast<int>(run.bytes.size()),
                                                              nullptr, nullptr);
                run.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
            } else {
                run.bytes = os::text::FromUtf16(run.codePage, std::u16string_view(text + start, units));
            }
        }
        if (!AddRun(list, run)) {
            UNICODE_FreeCodepageMultiString(list);
            return nullptr;
        }
        if (list->count == UINT16_MAX) break;   // the count is 16 bits
    }
    return list;
} VX_ON_ALLOC_FAILURE(nullptr)

uint32_t UNICODE_StringDetermineCodepage(const VXWCHAR* text, int32_t length, uint32_t preferred) {
    // An empty text says nothing about its page, so the caller's preference stands. Unlike in the
    // conversions above, a negative length does not mean terminated text but gives 1252.
    if (length == 0) return preferred;
    if (length < 0 || !text) return 1252;
    size_t n = static_cast<size_t>(length);
    uint32_t result = 1252;
    bool ambiguous = false;
    for (size_t i = 0; i < n; ++i) {
        VXWCHAR c = text[i];
        // Until an ideograph or other shared character turns up, the last Greek, Cyrillic, Hebrew
        // or Arabic character sets the page: Greek followed by Cyrillic gives 1251. Afterwards
        // that result no longer counts.
        if (!ambiguous && (c < 0x1100 || (c >= 0x1200 && c <= 0x245F))) {
            if (c >= 0x0370 && c <= 0x03FF) result = 1253;
            else if (c >= 0x0400 && c <= 0x04FF) result = 1251;
            else if (c >= 0x0590 && c <= 0x05FF) result = 1255;
            else if (c >= 0x0600 && c <= 0x06FF) result = 1256;
            continue;
        }
        if (!InFarEast(c)) continue;
        // One such character settles the page at once, even after shared ideographs: two
        // ideographs followed by U+304B give 932.
        if (OnlyJapanese(c)) return 932;
        if (OnlyKorean(c)) return 949;
        ambiguous = true;
    }
    if (!ambiguous) return result;
    bool preferredFarEast = preferred == 932 || preferred == 936 || preferred == 949 || preferred == 950 ||
                            preferred == 1361;
    uint32_t best = 0;
    size_t bestBytes = 0;
    bool clean = false;
    // The preferred page goes first and wins outright if it holds the whole text. If not, its byte
    // count is the mark the other pages must beat.
    if (preferredFarEast) {
        size_t b = Encoded(preferred, text, n, &clean);
        if (clean) return preferred;
        best = preferred;
        bestBytes = b;
    }
    // The first page here that holds the whole text wins, so the order matters: text that fits
    // both 936 and 932 gives 936.
    for (uint32_t cp : {936u, 950u, 932u, 949u}) {
        if (preferredFarEast && cp == preferred) continue;
        size_t b = Encoded(cp, text, n, &clean);
        if (clean) return cp;
        // When no page holds everything, the one giving the most bytes is kept. The comparison is
        // strict, so a tie stays with the earlier page, the preferred one before the rest.
        if (best == 0 || b > bestBytes) {
            best = cp;
            bestBytes = b;
        }
    }
    return best;
}
