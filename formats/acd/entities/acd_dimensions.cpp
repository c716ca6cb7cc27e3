// Dimension-style overrides: the variables an entity sets for itself in its "ACAD" extended
// data, kept by DIMSTYLE group code with one presence bit each.
#include "acd_dimensions.h"

#include "driver/acd_driver.h"

#include <string.h>

namespace {

// Keeps a sparse set of dimension variables in one fixed record. A group code becomes an index
// into kRows, and that index picks both the value slot and the presence bit, while the row's form
// tells how many bytes to move. Storing and reading go through the same table, so a value comes
// back in the form it was stored in. A record has to be zeroed before first use, because the
// presence bits alone decide what can be read.
enum Form : uint8_t { F_NONE, F_REAL, F_WORD, F_TEXT16, F_TEXT33, F_HANDLE };

struct Row {
    int16_t code;
    Form form;
};

// The codes in presence-bit order: 3-7, 40-48, 140-148, 71-79, 170-179, 270-289, 340-344, 371-372.
const Row kRows[ACD_DIM_VARIABLES] = {
    {3, F_TEXT16},   {4, F_TEXT16},   {5, F_TEXT33},   {6, F_TEXT33},   {7, F_TEXT33},   {40, F_REAL},
    {41, F_REAL},    {42, F_REAL},    {43, F_REAL},    {44, F_REAL},    {45, F_REAL},    {46, F_REAL},
    {47, F_REAL},    {48, F_REAL},    {140, F_REAL},   {141, F_REAL},   {142, F_REAL},   {143, F_REAL},
    {144, F_REAL},   {145, F_REAL},   {146, F_REAL},   {147, F_REAL},   {148, F_REAL},   {71, F_WORD},
    {72, F_WORD},    {73, F_WORD},    {74, F_WORD},    {75, F_WORD},    {76, F_WORD},    {77, F_WORD},
    {78, F_WORD},    {79, F_WORD},    {170, F_WORD},   {171, F_WORD},   {172, F_WORD},   {173, F_WORD},
    {174, F_WORD},   {175, F_WORD},   {176, F_WORD},   {177, F_WORD},   {178, F_WORD},   {179, F_WORD},
    {270, F_WORD},   {271, F_WORD},   {272, F_WORD},   {273, F_WORD},   {274, F_WORD},   {275, F_WORD},
    {276, F_WORD},   {277, F_WORD},   {278, F_WORD},   {279, F_WORD},   {280, F_WORD},   {281, F_WORD},
    {282, F_WORD},   {283, F_WORD},   {284, F_WORD},   {285, F_WORD},   {286, F_WORD},   {287, F_WORD},
    {288, F_WORD},   {289, F_WORD},   {340, F_HANDLE}, {341, F_HANDLE}, {342, F_HANDLE}, {343, F_HANDLE},
    {344, F_HANDLE}, {371, F_WORD},   {372, F_WORD},
};

// Group code to presence bit, built once.
struct CodeTable {
    // Codes without a row hold -1. The last index is 68, which fits int8_t, and a new row's code
    // must stay below 400.
    int8_t bit[400];
    CodeTable() {
        memset(bit, -1, sizeof bit);
        for (int32_t i = 0; i < ACD_DIM_VARIABLES; ++i) bit[kRows[i].code] = int8_t(i);
    }
};

int32_t bitOf(int32_t code) {
    static const CodeTable table;
    return code >= 0 && code < 400 ? table.bit[code] : -1;
}

// The room includes the terminating zero, so a text keeps at most 15 or 32 characters.
size_t textRoom(Form f) { return f == F_TEXT16 ? 16 : 33; }

} // namespace

extern "C" {

AcdDimStyleOverride* acd_NewDimStyleOverride(void) {
    auto* o = static_cast<AcdDimStyleOverride*>(acd_Alloc(1, sizeof(AcdDimStyleOverride)));
    if (o) acd_ClearDimStyleOverride(o);
    return o;
}

int32_t acd_FreeDimStyleOverride(AcdDimStyleOverride* o) {
    acd_Free(o);
    return 0;
}

int32_t acd_ClearDimStyleOverride(AcdDimStyleOverride* o) {
    if (o) memset(o, 0, sizeof *o);
    return 0;
}

// A null argument fails, but a code without a row is ignored with result 0. The value must point
// to data in the form of its code.
int32_t acd_ApplyDimStyleOverrides(int32_t code, const void* value, AcdDimStyleOverride* o) {
    if (!o || !value) return ACD_ERR_FAILED;
    const int32_t bit = bitOf(code);
    if (bit < 0) return 0;
    AcdDimValue& v = o->values[bit];
    switch (kRows[bit].form) {
    case F_REAL: memcpy(&v.real, value, sizeof v.real); break;
    case F_WORD: memcpy(&v.word, value, sizeof v.word); break;
    case F_HANDLE: memcpy(v.handle, value, sizeof v.handle); break;
    case F_TEXT16:
    case F_TEXT33: {
        // A text longer than its field is cut to fit.
        const size_t room = textRoom(kRows[bit].form);
        const char* t = static_cast<const char*>(value);
        size_t n = strnlen(t, room - 1);
        memcpy(v.text, t, n);
        v.text[n] = 0;
        break;
    }
    default: return 0;
    }
    // Marked only after the value is stored. Code 170 has index 32, so it sets bit 0 of
    // present[1].
    o->present[bit / 32] |= 1u << (bit % 32);
    return 0;
}

// Returns 1 only if a value was written; otherwise out is left as it was. The buffer must fit the
// code's form: up to 16 bytes for codes 3 and 4, up to 33 for codes 5 to 7.
int32_t acd_GetDimVarByCode(int32_t code, void* out, const AcdDimStyleOverride* o) {
    if (!o || !out) return 0;
    const int32_t bit = bitOf(code);
    if (bit < 0 || !(o->present[bit / 32] & (1u << (bit % 32)))) return 0;
    const AcdDimValue& v = o->values[bit];
    switch (kRows[bit].form) {
    case F_REAL: memcpy(out, &v.real, sizeof v.real); break;
    case F_WORD: memcpy(out, &v.word, sizeof v.word); break;
    case F_HANDLE: memcpy(out, v.handle, sizeof v.handle); break;
    default: memcpy(out, v.text, strlen(v.text) + 1); break;
    }
    return 1;
}

} // extern "C"
