// Codes that have no glyph in the encoding of the text, and the capitals style.
#include "fonts/fnt_internal.h"

namespace {

// PDFDocEncoding codes that differ from the Windows ANSI code page.
constexpr uint16_t kPdfDoc[][2] = {
    {26, 136},  {31, 126},  {129, 134}, {130, 135}, {131, 133}, {132, 151}, {133, 150},
    {134, 131}, {135, 47},  {136, 139}, {137, 155}, {138, 45},  {139, 137}, {140, 132},
    {141, 147}, {142, 148}, {143, 145}, {144, 146}, {145, 130}, {146, 153}, {149, 76},
    {150, 140}, {151, 138}, {152, 159}, {153, 90},  {154, 105}, {155, 108}, {157, 154},
    {158, 122},
};

// The fi and fl ligatures drawn as two narrowed glyphs.
constexpr uint8_t kFi[] = {0x21, 0x09, 0x20, 0x66, 0x21, 0x09, 0x23, 0x05, 0x20, 0x69, 0};
constexpr uint8_t kFl[] = {0x21, 0x09, 0x20, 0x66, 0x21, 0x09, 0x23, 0x05, 0x20, 0x6C, 0};

// Leaves the code untouched when it returns false, so the caller can still apply its own rule to
// it.
bool Acad(uint16_t* code) {
    switch (*code) {
    case 256: *code = 176; return true;
    case 257: *code = 177; return true;
    case 258: *code = 248; return true;
    default: return false;
    }
}

struct CapsState {
    uint8_t table[256];
} g_caps;

} // namespace

// Rewrites the code in place and returns 0 if it can be drawn, -1 if it is null or refused for
// this kind.
int32_t FNT_MapSpecialChar(uint16_t* code, uint8_t kind, const uint8_t** alternative) {
    if (alternative) *alternative = nullptr;
    if (!code) return -1;
    switch (kind) {
    case 30:
        if (*code == 225) *code = 228;
        return 0;
    case 31:
    case 37:
        if (Acad(code)) return 0;
        return *code > 127 ? -1 : 0;
    case 33:
        // These two leave before the table with the code unchanged, even when the caller passes no
        // place for the alternative.
        if (*code == 147 || *code == 148) {
            if (alternative) *alternative = *code == 147 ? kFi : kFl;
            return 0;
        }
        for (const auto& m : kPdfDoc)
            if (m[0] == *code) {
                *code = m[1];
                // Some results are themselves codes of the table: without this stop 131 would
                // become 133, then 150, then 140.
                break;
            }
        return 0;
    case 36:
        if (!Acad(code) && *code == 8709) *code = 216;
        return 0;
    case 128:
        return *code > 127 ? -1 : 0;
    default:
        return 0;
    }
}

namespace vx::fnt {

uint16_t FoldToCapitals(uint16_t code, const FontSpec* spec) {
    uint8_t set = spec ? spec->charset : 0;
    switch (set) {
    case 0: case 1: case 30: case 33: case 36: case 38: case 177: {
        if (code >= 'a' && code <= 'z') return uint16_t(code - 32);
        // The table has 256 entries, so wider codes must leave before it is indexed.
        if (code >= 256) return code;
        uint8_t* t = g_caps.table;
        for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
        // Accented small letters lie 32 above their capitals, so 233 gives 201; 247 is the
        // division sign and stays.
        for (int i = 224; i <= 254; ++i)
            if (i != 247) t[i] = uint8_t(i - 32);
        // These two capitals do not lie 32 below their small letters, so they are set singly.
        t[255] = 159;
        t[156] = 140;
        return t[code];
    }
    case 186:
        return code >= 'a' && code <= 'z' ? uint16_t(code - 32) : code;
    default:
        return code;
    }
}

} // namespace vx::fnt
