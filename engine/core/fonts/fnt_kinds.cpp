// Names of font kinds, character sets, pitches and families, as the font description file
// writes and reads them.
#include "fnt_internal.h"

#include <cstring>
#include <strings.h>

namespace vx::fnt {

namespace {

// Translates numbers to names and back by scanning small constant tables, with no state kept
// between calls. A number without a name gives a null pointer, while an unmatched name gives a
// fallback that differs by function: 255, -1 or 1. The two public functions at the end reuse the
// kind table but give kind 1 another name.
constexpr const char* kKinds[] = {"Invalid", "TrueType", "Hershey", "Me10",    "Type1",   "Dgn",
                                  "AutoCAD", "Cadra",    "PsType1", "PsTType", "T2Embed", "Truetype"};

struct CharsetRow {
    int32_t value;
    const char* name;
};

// In this order: the reader takes the first name the text begins with.
constexpr CharsetRow kCharsets[] = {
    {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},         {2, "SYMBOL_CHARSET"},
    {36, "AUTOCAD_CHARSET"},      {37, "ACADSHIFTJIS_CHARSET"},   {38, "MACROMAN_CHARSET"},
    {39, "UNICODE_CHARSET"},      {30, "DECMULTINATIONAL_CHARSET"}, {31, "ACADBIG5_CHARSET"},
    {32, "MACEXPERT_CHARSET"},    {33, "PDFDOC_CHARSET"},         {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"},    {129, "HANGEUL_CHARSET"},       {130, "JOHAB_CHARSET"},
    {134, "GB2312_CHARSET"},      {136, "CHINESEBIG5_CHARSET"},   {161, "GREEK_CHARSET"},
    {162, "TURKISH_CHARSET"},     {163, "VIETNAMESE_CHARSET"},    {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"},      {186, "BALTIC_CHARSET"},        {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},        {238, "EASTEUROPE_CHARSET"},    {255, "OEM_CHARSET"},
};

constexpr const char* kPitches[] = {"DEFAULT_PITCH", "FIXED_PITCH", "VARIABLE_PITCH"};
constexpr const char* kFamilies[] = {"FF_DONTCARE", "FF_ROMAN",  "FF_SWISS",
                                     "FF_MODERN",   "FF_SCRIPT", "FF_DECORATIVE"};

} // namespace

const char* KindName(int32_t kind) { return kind >= 0 && kind <= 11 ? kKinds[kind] : nullptr; }

// The match is case-sensitive because entries 1 and 11 differ only in the case of one letter:
// "TrueType" gives 1, "Truetype" gives 11.
int32_t KindFromDescriptionName(const char* name) {
    for (int32_t i = 0; i <= 11; ++i)
        if (name && strcmp(kKinds[i], name) == 0) return i;
    return 255;
}

const char* CharsetName(int32_t charset) {
    for (const auto& c : kCharsets)
        if (c.value == charset) return c.name;
    return nullptr;
}

// Text may continue after the name: "GREEK_CHARSET,0" gives 161. Null text matches no row and
// gives -1.
int32_t CharsetFromPrefix(const char* text) {
    for (const auto& c : kCharsets)
        if (text && strncmp(text, c.name, strlen(c.name)) == 0) return c.value;
    return -1;
}

const char* PitchName(int32_t pitch) { return pitch >= 0 && pitch <= 2 ? kPitches[pitch] : nullptr; }

// Families are multiples of 16, so 32 picks entry 2, "FF_SWISS", and 40 gives null.
const char* FamilyName(int32_t family) {
    return family >= 0 && family % 16 == 0 && family <= 80 ? kFamilies[family / 16] : nullptr;
}

// The name must not be null, as it goes straight to strcmp.
int32_t PitchValue(const char* name) {
    for (int32_t i = 0; i < 3; ++i)
        if (strcmp(kPitches[i], name) == 0) return i;
    return -1;
}

int32_t FamilyValue(const char* name) {
    for (int32_t i = 0; i < 6; ++i)
        if (strcmp(kFamilies[i], name) == 0) return i * 16;
    return -1;
}

// Values 256 to 474 shift down to 36 to 254, so 256 becomes 36; above that only the low byte
// stays, so 475 becomes 219.
int32_t MapStoredCharset(int32_t value) {
    if (value < 256) return value;
    return value > 474 ? (value & 0xFF) : value - 220;
}

} // namespace vx::fnt

const char* FNT_InfoQueryFontTypeName(int32_t kind) {
    if (kind == 1) return "System";
    return vx::fnt::KindName(kind);
}

int32_t FNT_InfoQueryFontTypeFromName(const char* name) {
    if (!name) return 1;
    if (strcmp(name, "System") == 0) return 1;
    // Starting at 2 and ignoring case makes "TrueType" match entry 11, not 1.
    for (int32_t k = 2; k <= 11; ++k)
        if (strcasecmp(vx::fnt::KindName(k), name) == 0) return k;
    return 1;
}
