// PDF font slots: the reader's record of each font resource, and the code maps from which the
// driver turns the codes of a font's text into Windows codes of the font it shows in.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ops.h"
#include "pdfcmap.h"
#include "pdfrun.h"
#include "stdfonts.h"

const PdfFontSlot* g_pdfCurrentSlot = nullptr;

namespace {
#define PS_ENCODING(name, ...) const char* const k_##name[224] = {__VA_ARGS__};
#include "encodings.inc"
#undef PS_ENCODING

// Windows glyphs the metrics-made name table lacks.
int32_t missingWindowsCode(const char* name) { return !std::strcmp(name, "Euro") ? 0x80 : -1; }

// The Windows code of one glyph name, or -1 when the table has none.
int32_t codeOfName(const char* name) {
    if (!name || !*name || name[0] == '.') return -1;
    if (missingWindowsCode(name) >= 0) return missingWindowsCode(name);
    const int32_t found = PS_ExtendedWindowsCode(name);
    const int32_t code = found >= 0 ? found : 32;
    return code == 32 && std::strcmp(name, "space") != 0 ? -1 : code;
}

// The Windows codes of a named encoding's glyphs, -1 where the table has none; the tables are
// fixed, so each is looked up once.
struct NamedCodes {
    int32_t code[256];
    explicit NamedCodes(const char* const table[224]) {
        for (int32_t c = 0; c < 256; ++c) code[c] = c < 32 ? -1 : codeOfName(table[c - 32]);
    }
};

// Changes the codes where a named encoding's glyph sits at another Windows code.
void fromNames(int32_t map[256], const NamedCodes& codes) {
    for (int32_t c = 32; c < 256; ++c)
        if (codes.code[c] >= 0) map[c] = codes.code[c];
}

// The glyph-name codes over a map: names the table knows replace the map's entries.
void overlay(int32_t map[256], const char* const* names, int32_t (*convert)(const char* const*, int32_t*, int32_t)) {
    if (!names) return;
    const char* cut[256];
    char cells[256][PDF_GLYPH_NAME_MAX + 1];
    for (int32_t c = 0; c < 256; ++c) {
        cut[c] = nullptr;
        if (!names[c] || !names[c][0]) continue;
        std::snprintf(cells[c], sizeof cells[c], "%s", names[c]);
        cut[c] = cells[c];
    }
    int32_t codes[256];
    convert(cut, codes, 255);
    for (int32_t c = 0; c < 256; ++c) {
        if (cut[c] && cut[c][0] != '.' && (codes[c] != 32 || !std::strcmp(cut[c], "space"))) map[c] = codes[c];
        if (cut[c] && convert == PS_EncodingToWinAnsi && missingWindowsCode(cut[c]) >= 0) map[c] = missingWindowsCode(cut[c]);
    }
}

bool standard14(const char* baseFont) {
    char file[64];
    return baseFont && PS_MapFontName(baseFont, file, sizeof file) == 0;
}

void copyName(char* out, size_t room, const char* in) { std::snprintf(out, room, "%s", in ? in : ""); }
}  // namespace

void pdf_IdentityCodeMap(int32_t map[256]) {
    for (int32_t c = 0; c < 256; ++c) map[c] = c;
}
void pdf_StandardToWinAnsi(int32_t map[256]) {
    static const NamedCodes codes(k_StandardEncoding);
    fromNames(map, codes);
}
void pdf_MacRomanToWinAnsi(int32_t map[256]) {
    static const NamedCodes codes(k_MacRomanEncoding);
    fromNames(map, codes);
    map[0xCA] = 32;  // the nonbreaking space
}
void pdf_MacExpertToWinAnsi(int32_t map[256]) {
    static const NamedCodes codes(k_MacExpertEncoding);
    fromNames(map, codes);
}
void pdf_PdfDocToWinAnsi(int32_t map[256]) {
    // Where PDFDocEncoding leaves Latin-1 (which Windows ANSI keeps from 0xA0 on).
    static const struct {
        int32_t code;
        const char* name;
    } kOwn[] = {{0x18, "breve"},          {0x19, "caron"},          {0x1A, "circumflex"},    {0x1B, "dotaccent"},
                {0x1C, "hungarumlaut"},   {0x1D, "ogonek"},         {0x1E, "ring"},          {0x1F, "tilde"},
                {0x80, "bullet"},         {0x81, "dagger"},         {0x82, "daggerdbl"},     {0x83, "ellipsis"},
                {0x84, "emdash"},         {0x85, "endash"},         {0x86, "florin"},        {0x87, "fraction"},
                {0x88, "guilsinglleft"},  {0x89, "guilsinglright"}, {0x8A, "minus"},         {0x8B, "perthousand"},
                {0x8C, "quotedblbase"},   {0x8D, "quotedblleft"},   {0x8E, "quotedblright"}, {0x8F, "quoteleft"},
                {0x90, "quoteright"},     {0x91, "quotesinglbase"}, {0x92, "trademark"},     {0x93, "fi"},
                {0x94, "fl"},             {0x95, "Lslash"},         {0x96, "OE"},            {0x97, "Scaron"},
                {0x98, "Ydieresis"},      {0x99, "Zcaron"},         {0x9A, "dotlessi"},      {0x9B, "lslash"},
                {0x9C, "oe"},             {0x9D, "scaron"},         {0x9E, "zcaron"},        {0xA0, "Euro"}};
    for (const auto& row : kOwn) {
        const int32_t w = codeOfName(row.name);
        if (w >= 0) map[row.code] = w;
    }
}

int pdf_BuildCodeMaps(int32_t winMap[256], int32_t fontMap[256], const PdfFontSpec* spec, const char* const* names,
                      const char* baseFont) {
    const bool substitute = !standard14(baseFont);
    auto glyphCodes = spec->symbol ? PS_EncodingToSymbol : PS_EncodingToWinAnsi;
    const char* enc = spec->encodingName;
    if (enc[0] && (!spec->embedded || spec->kind == PDF_SLOT_TRUETYPE)) {
        if (!std::strcmp(enc, "MacRomanEncoding")) {
            pdf_IdentityCodeMap(winMap);
            pdf_MacRomanToWinAnsi(winMap);
            overlay(winMap, names, glyphCodes);
            if (substitute) std::memcpy(fontMap, winMap, 256 * sizeof(int32_t));
            else pdf_IdentityCodeMap(fontMap);
        } else if (!std::strcmp(enc, "MacExpertEncoding") || !std::strcmp(enc, "PDFDocEncoding")) {
            pdf_IdentityCodeMap(winMap);
            if (enc[0] == 'M') pdf_MacExpertToWinAnsi(winMap);
            else pdf_PdfDocToWinAnsi(winMap);
            overlay(winMap, names, glyphCodes);
        } else {
            pdf_IdentityCodeMap(winMap);
            pdf_IdentityCodeMap(fontMap);
        }
        return 0;
    }
    if (spec->embedded) {
        pdf_IdentityCodeMap(winMap);
        pdf_IdentityCodeMap(fontMap);
        return 0;
    }
    pdf_IdentityCodeMap(winMap);
    if ((baseFont && std::strstr(baseFont, "Zapf")) || (baseFont && !std::strcmp(baseFont, "ZapfDingbats"))) {
        overlay(winMap, names, PS_EncodingToDingbats);
    } else {
        pdf_StandardToWinAnsi(winMap);
        overlay(winMap, names, glyphCodes);
    }
    if (!substitute) {
        pdf_IdentityCodeMap(fontMap);
        return 0;
    }
    std::memcpy(fontMap, winMap, 256 * sizeof(int32_t));
    // A code whose glyph the differences also place at another code shows as that code.
    for (int32_t c = 0; c < 256 && names; ++c) {
        if (!names[c] || !names[c][0]) continue;
        for (int32_t i = 0; i < spec->differenceCount; ++i) {
            const PdfDifference& d = spec->differences[i];
            if (d.code != c && d.code >= 0 && d.code < 256 && !std::strncmp(d.name, names[c], PDF_GLYPH_NAME_MAX)) {
                fontMap[c] = d.code;
                break;
            }
        }
    }
    return 0;
}

void pdf_EmbeddedFaceName(const char* baseFont, const char* resourceName, char* out, size_t room) {
    if (!out || room == 0) return;
    char tail[PDF_EMB_FACE_MAX + 1];
    std::snprintf(tail, sizeof tail, "_Emb_%s", resourceName ? resourceName : "");
    const size_t limit = std::min(room - 1, size_t(PDF_EMB_FACE_MAX));
    const size_t keep = std::strlen(tail) >= limit ? 0 : limit - std::strlen(tail);
    std::snprintf(out, room, "%.*s%.*s", int(keep), baseFont ? baseFont : "", int(limit - std::min(limit, keep)), tail);
}

void pdf_InitFontSlots(int32_t first) {
    if (!g_pdfRun || first < 0) return;
    std::vector<PdfFontSlot>& slots = g_pdfRun->slots;
    const int32_t* times = PS_StdFontFamily("Times-Roman");
    for (size_t i = size_t(first); i < slots.size(); ++i) {
        PdfFontSlot& s = slots[i];
        std::memset(&s, 0, sizeof s);
        copyName(s.name, sizeof s.name, "Times-Roman");
        copyName(s.baseFont, sizeof s.baseFont, "Times-Roman");
        s.codeCount = 256;
        pdf_IdentityCodeMap(s.winMap);
        pdf_StandardToWinAnsi(s.winMap);
        std::memcpy(s.fontMap, s.winMap, sizeof s.fontMap);
        for (int32_t c = 0; c < 256; ++c) s.widths[c] = times[s.winMap[c] & 255];
        s.serif = 1;
        s.kind = PDF_SLOT_RESET;
        pdf_InitCIDInfo(&s.cid);
    }
}

int pdf_StoreFontSlot(int32_t slot, int32_t deviceIndex, const PsFontRequest* request, const PdfFontSpec* spec,
                      const int32_t widths[256], const char* const* names) {
    if (!g_pdfRun || slot < 0 || deviceIndex < 0 || !spec) return 1;
    std::vector<PdfFontSlot>& slots = g_pdfRun->slots;
    if (size_t(slot) + 1 >= slots.size()) {
        const size_t before = slots.size();
        slots.resize(size_t(slot) + 2);
        pdf_InitFontSlots(int32_t(before));
    }
    PdfFontSlot& s = slots[size_t(slot) + 1];
    copyName(s.name, sizeof s.name, request && request->name ? request->name : "");
    copyName(s.baseFont, sizeof s.baseFont, request && request->baseName ? request->baseName : "");
    s.codeCount = 256;
    for (int32_t c = 0; c < 256; ++c) s.widths[c] = widths ? widths[c] : 0;
    s.serif = spec->serif;
    s.fixedPitch = spec->fixedPitch;
    s.symbol = spec->symbol;
    s.italic = spec->italic;
    s.embedded = spec->embedded;
    s.substitute = spec->substitute;
    s.kind = spec->kind;
    s.cid = spec->cid;
    return pdf_BuildCodeMaps(s.winMap, s.fontMap, spec, names, s.baseFont) == 0 ? 0 : 1;
}
