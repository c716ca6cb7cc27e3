// Attribute values to display texts and drawing values and back, and their valid ranges.
// Text results live in one fixed buffer per routine, overwritten by the next call.
#include "eelint.h"

#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/sel_num.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Returned for values that no table or range covers, so callers get a text and not a null pointer.
constexpr MSGID kNoName = 1086;
constexpr MSGID kMsgUnknown = 33983;

// One table row serves both directions: value to text compares the first field, text to value
// compares the loaded name of the second.
struct Named {
    uint32_t value;
    MSGID id;
};

// In the order the lookup from text tries them. The values are engine colours, red in the
// high byte, as the renderer draws them: "Red" must name the colour that draws red.
constexpr Named kColours[16] = {
    {0x000000, 962}, {0xFF0000, 963}, {0x800000, 976}, {0xFFFF00, 975},
    {0x808000, 977}, {0x0000FF, 1073}, {0x000080, 981}, {0x00FFFF, 1091},
    {0x008080, 982}, {0x00FF00, 1041}, {0x008000, 978}, {0xFF00FF, 1062},
    {0x800080, 980}, {0x808080, 979}, {0xC0C0C0, 1042}, {0xFFFFFF, 1038},
};
// The position is the fill style itself, so reordering these ids changes the meaning of stored
// styles in both directions.
constexpr MSGID kFills[5] = {1084, 1067, 1033, 681, 1046};
// Only these six types can be read back from text. Their ids must agree with the switch in
// EGF_XlatOBJTYPEtoSTRID, or a type written as text would not come back as itself.
constexpr Named kTypes[6] = {{3, 965}, {6, 1032}, {9, 1071}, {14, 970}, {24, 1050}, {2, 1080}};

// A colour text and a fill text can be held at the same time because they use separate members.
// Two colour texts cannot: the first must be copied before the second call.
struct EgfXlatState {
    char colour[30];
    char fill[20];
    char rop[20];
    char type[40];
    char style[24];
} g_egfxlat;

// Only logs the value. Each caller goes on to return its own fallback, so an unknown value does
// not stop the translation.
void Unknown(int64_t value) { MSG_LogMsg_Named(-1, kMsgUnknown, VXLPARAM(value), 0, VX_HERE); }

char* Text(MSGID id, char* buffer, int32_t size) { return MSG_LoadStringEx(0, id, buffer, size); }

// The names are read into 20 characters and compared without case over at most 20.
bool Matches(MSGID id, const char* text) {
    char name[20];
    Text(id, name, sizeof name);
    // The comparison includes the terminator when it falls within the 20 characters, so a mere
    // prefix is no match: "Re" does not select a colour named "Red".
    return strncasecmp(name, text, 20) == 0;
}

} // namespace

const char* EGF_XlatCOLOURtoSTR(uint32_t colour) {
    char* out = g_egfxlat.colour;
    // Exact table values win over the numeric form: 0xFF0000 gives the name with id 963, while
    // 0xFF0001 falls through and gives "255,0,1".
    for (const Named& c : kColours)
        if (c.value == colour) return Text(c.id, out, sizeof g_egfxlat.colour);
    // Only values that fit in 24 bits can be written as three parts. The longest result,
    // "255,255,255", takes 12 bytes with its terminator.
    if (colour < 0x1000000) {
        snprintf(out, sizeof g_egfxlat.colour, "%d,%d,%d", int((colour >> 16) & 0xFF),
                 int((colour >> 8) & 0xFF), int(colour & 0xFF));
        return out;
    }
    Unknown(colour);
    return Text(kNoName, out, sizeof g_egfxlat.colour);
}

// Accepts both forms that EGF_XlatCOLOURtoSTR writes, names first. A null text gives 0, the same
// value as the first table entry, so callers cannot tell the two apart.
uint32_t EGF_XlatSTRtoCOLOUR(const char* text) {
    if (!text) return 0;
    for (const Named& c : kColours)
        if (Matches(c.id, text)) return c.value;
    // "r,g,b" with missing parts as 0; each part is read as a number and shifted in place.
    int32_t part[3] = {0, 0, 0};
    const char* p = text;
    // Stops after three parts or when no comma is left. "10,20" leaves the third part at 0, and in
    // "1,2,3,4" the 4 is ignored.
    for (int i = 0; i < 3 && p; i++) {
        char piece[32];
        const char* comma = strchr(p, ',');
        size_t n = comma ? size_t(comma - p) : strlen(p);
        // A part longer than 31 characters is cut, which leaves room in the piece for the
        // terminator.
        if (n >= sizeof piece) n = sizeof piece - 1;
        memcpy(piece, p, n);
        piece[n] = 0;
        part[i] = SEL_OS_atoi(piece);
        p = comma ? comma + 1 : nullptr;
    }
    // For "255,128,0" this adds 0xFF0000, 0x8000 and 0, which gives 0xFF8000.
    return (uint32_t(part[0]) << 16) + (uint32_t(part[1]) << 8) + uint32_t(part[2]);
}

const char* EGF_XlatFSTYLEtoSTR(uint32_t style) {
    if (style < 5) return Text(kFills[style], g_egfxlat.fill, sizeof g_egfxlat.fill);
    Unknown(style);
    return Text(kNoName, g_egfxlat.fill, sizeof g_egfxlat.fill);
}

uint32_t EGF_XlatSTRtoFSTYLE(const char* text) {
    if (!text) return 0;
    // The index is the style. Text that matches no name gives 0, the same result as the name of
    // style 0.
    for (uint32_t i = 0; i < 5; i++)
        if (Matches(kFills[i], text)) return i;
    return 0;
}

const char* EGF_XlatROPtoSTR(uint32_t rop) {
    // Borrows two of the fill names: 0 has the text of fill style 0's neighbour at index 1, and 1
    // has that of index 3.
    if (rop < 2) return Text(rop ? 681 : 1067, g_egfxlat.rop, sizeof g_egfxlat.rop);
    Unknown(rop);
    return Text(kNoName, g_egfxlat.rop, sizeof g_egfxlat.rop);
}

// Several types share one name, for example 10, 25 and 1081, so the id cannot be turned back into
// a unique type.
int32_t EGF_XlatOBJTYPEtoSTRID(uint32_t type) {
    switch (type) {
    case 0: case 40: return 1066;
    case 1: return 1044;
    case 2: return 1080;
    case 3: return 965;
    case 4: return 960;
    case 5: return 1059;
    case 6: return 1032;
    case 7: return 961;
    case 8: return 1072;
    case 9: return 1071;
    case 10: case 25: case 1081: return 648;
    case 11: return 959;
    case 12: case 1068: return 642;
    case 13: return 1029;
    case 14: return 970;
    case 17: return 1076;
    case 18: return 1035;
    case 19: return 1048;
    case 24: return 1050;
    case 69: return 971;
    default: break;
    }
    // These ranges are tested after the switch, which has already taken 69. Numbers between the
    // ranges, such as 70 or 78, are logged and get the fallback id.
    if (type >= 65 && type <= 68) return 973;
    if (type >= 72 && type <= 76) return 1034;
    if (type >= 80 && type <= 84) return 1047;
    if (type >= 88 && type <= 92) return 1063;
    if (type >= 96 && type <= 102) return 1049;
    Unknown(type);
    return kNoName;
}

const char* EGF_XlatOBJTYPEtoSTR(uint32_t type) {
    return Text(MSGID(EGF_XlatOBJTYPEtoSTRID(type)), g_egfxlat.type, sizeof g_egfxlat.type);
}

uint32_t EGF_XlatSTRtoOBJTYPE(const char* text) {
    if (!text) return 3;
    for (const Named& t : kTypes)
        if (Matches(t.id, text)) return t.value;
    // Unmatched text is treated like null and becomes type 3, without a log entry.
    return 3;
}

const char* EGF_XlatLSTYLEtoSTR(CFG_DashRecord* table, int32_t style) {
    // A null table means the configured default dash table, so callers without a table of their
    // own still get names.
    if (!table) table = static_cast<CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0));
    const CFG_DashRecord* r = EGF_GetDashRecordByStyle(table, style);
    // Cleared first, so a style without a record gives an empty string and not the name left by
    // the previous call.
    g_egfxlat.style[0] = 0;
    if (r) {
        // Copies a fixed 24 bytes whatever the length of the name, then forces a terminator, so at
        // most 23 characters survive.
        memcpy(g_egfxlat.style, r->name, sizeof g_egfxlat.style);
        g_egfxlat.style[sizeof g_egfxlat.style - 1] = 0;
    }
    return g_egfxlat.style;
}

int32_t EGF_XlatLSTYLEtoGUI(uint32_t style) {
    switch (style) {
    case 1: return 1;
    case 2: return 2;
    case 253: return 5;
    // Other styles quietly become 0. Unlike the fill and justification routines, nothing is logged
    // here.
    default: return 0;
    }
}

int32_t EGF_XlatJUSTtoGUI(uint32_t just) {
    if (just <= 2) return int32_t(just);
    Unknown(just);
    return 0;
}

int32_t EGF_XlatFSTYLEtoGUI(uint32_t style) {
    switch (style) {
    case 0: case 4: case 5: return 1;
    // 255 counts as a known style here, although EGF_XlatFSTYLEtoSTR has no name for it.
    case 1: case 2: case 3: case 255: return 0;
    default: Unknown(style); return 1;
    }
}

int32_t EGF_XlatROPtoGUI(uint32_t background, uint32_t rop) {
    // The top byte is masked off, so 0x01000000 counts as black too. The background matters only
    // for rop 1 and 2.
    bool black = (background & 0xFFFFFF) == 0;
    switch (rop) {
    case 1: return black ? 15 : 9;
    case 2: return black ? 7 : 10;
    case 0: return 13;
    default: Unknown(rop); return 13;
    }
}

uint32_t EGF_XlatCAPtoGUI(uint32_t cap) {
    if (cap == 0) return 0;
    // Values 1 to 3 are translated and larger ones pass through, so 0x200 given again stays 0x200.
    return cap <= 3 ? 0x200 : cap;
}

uint32_t EGF_XlatJOINtoGUI(uint32_t join) {
    if (join == 1) return 0x2000;
    // 0, 2 and 3 give 0, while values above 3 pass unchanged, so an already translated 0x2000 is
    // kept.
    return join <= 3 ? 0 : join;
}

// Bit 0 is tested before bit 1, so with both set (f = 3) the weight is 900. With neither set it is
// 400.
int32_t EGF_XlatTFACEtoGUI_WGT(uint32_t f) { return f & 1 ? 900 : f & 2 ? 100 : 400; }
int32_t EGF_XlatTFACEtoGUI_FACE(uint32_t f) { return (f >> 7) & 1; }
int32_t EGF_XlatTFACEtoGUI_ULN(uint32_t f) { return (f >> 6) & 1; }
int32_t EGF_XlatTFACEtoGUI_STRK(uint32_t f) { return (f >> 5) & 1; }

// Repairs the measure in place and returns the same pointer, null included. An unlisted unit, such
// as 4, also resets the value, since a number without its unit means nothing.
EEL_MEAS* EGF_ValidateMEAS(EEL_MEAS* m) {
    if (!m) return m;
    switch (m->unit) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: break;
    default: m->unit = 1; m->value = 0.0; break;
    }
    return m;
}

// Clamps to the largest 24-bit value, whereas most of the checks below replace a bad value with a
// fixed default.
uint32_t EGF_ValidateRGB(uint32_t v) { return v <= 0xFFFFFF ? v : 0xFFFFFF; }
uint32_t EGF_ValidateDIM(uint32_t v) { return v <= 2 ? v : 0; }
uint32_t EGF_ValidateJUST(uint32_t v) { return v <= 2 ? v : 0; }
uint32_t EGF_ValidateLSTYLE(uint32_t v) { return v <= 2 ? v : 0; }
uint32_t EGF_ValidateCAP(uint32_t v) { return v <= 1 ? v : 0; }
uint32_t EGF_ValidateROP(uint32_t v) { return v <= 1 ? v : 0; }
uint32_t EGF_ValidateJOIN(uint32_t) { return 0; }
// The fallback is 1 here, while EGF_XlatSTRtoFSTYLE falls back to 0.
uint32_t EGF_ValidateFSTYLE(uint32_t v) { return v <= 4 ? v : 1; }
// Both ends are included: 300 and 352 are kept, 299 and 353 become 303.
uint32_t EGF_ValidateHatchStyle(uint32_t v) { return v >= 300 && v <= 352 ? v : 303; }
uint32_t EGF_ValidateFACE(uint32_t v) { return v; }
// Only the four exact values pass. Nothing is rounded or wrapped, so 901 and 3600 both become 0.
int32_t EGF_ValidateORTHO(int32_t v) { return v == 0 || v == 900 || v == 1800 || v == 2700 ? v : 0; }
uint32_t EGF_ValidateAREATOOL(uint32_t v) {
    // Accepts the values of kTypes except 2, with the same default of 3 as EGF_XlatSTRtoOBJTYPE.
    return v == 3 || v == 6 || v == 9 || v == 14 || v == 24 ? v : 3;
}
void EGF_ValidateFONT(void) {}
void EGF_CleanUpMergeCache(void) {}
