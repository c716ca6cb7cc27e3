// Drawing attribute values in their three forms (engine, dialog, API), the texts they travel
// in to and from clients, and one attribute of a vector object read or written.
#include "impl/api_attributes.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/impl.h"
#include "vx/isl_tool_attributes.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_num.h"

#include "impl/api_frame.h"

namespace {

using vx::api::AttrKind;

// Holds one value in its engine, dialog and API numbering; rows of these drive the conversions.
// The attribute table gives each id a kind and, where needed, its rows, and the converters pick a
// source and a target column by direction. Reading an object's attribute fetches the value from
// the core and then writes it as text. Setting one parses the text and checks a font name before
// the core is touched. Both object calls pass convert 0, so their numbers skip the tables, while
// measures still travel with a unit.
struct ValueRow {
    int32_t engine, dialog, api;
};

// Null rows with a count of 0 mean that the value needs no conversion, which is a different case
// from the refusing count of 1.
struct AttrRow {
    int32_t id;
    AttrKind kind;
    const ValueRow* rows;
    int32_t count; // rows without a table and a count of 1 refuse every value
};

// Numbers need not be consecutive: engine 253 is API 4, and an engine value of 3 has no row and is
// refused.
constexpr ValueRow kLineStyle[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {253, 253, 4}};
constexpr ValueRow kFill[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}, {5, 5, 6}};
constexpr ValueRow kOneTwo[] = {{0, 0, 1}, {1, 1, 2}};
constexpr ValueRow kZeroOne[] = {{0, 0, 0}, {1, 1, 1}};
constexpr ValueRow kIconSize[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}};
constexpr ValueRow kDimStyle[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
constexpr ValueRow kOneTwoThree[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}};
// The dialog column is 0 throughout, so engine 5 becomes dialog 0, and dialog 0 turns back into
// engine 0, the first row that matches. Other dialog values are refused.
constexpr ValueRow kSeven[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}, {6, 0, 6}};

// Takes the count from the array itself, so a table can grow without a second edit.
#define ROWS(t) t, int32_t(std::size(t))
// The kind decides which member of the value union is in use and how text is parsed. Attributes 9,
// 15 and 16 have code of their own that is reached before their entry here matters.
constexpr AttrRow kAttributes[] = {
    {1, AttrKind::Measure, nullptr, 0},     {2, AttrKind::Short, ROWS(kLineStyle)},
    {3, AttrKind::Short, ROWS(kFill)},      {4, AttrKind::Short, ROWS(kOneTwo)},
    {5, AttrKind::Long, nullptr, 0},        {6, AttrKind::Long, nullptr, 0},
    {7, AttrKind::Short, ROWS(kOneTwo)},    {8, AttrKind::Short, ROWS(kOneTwo)},
    {9, AttrKind::Real, nullptr, 0},        {10, AttrKind::Measure, nullptr, 0},
    {11, AttrKind::Short, ROWS(kZeroOne)},  {12, AttrKind::Short, ROWS(kZeroOne)},
    {13, AttrKind::Short, ROWS(kZeroOne)},  {14, AttrKind::Short, nullptr, 0},
    {15, AttrKind::Short, nullptr, 0},      {16, AttrKind::Short, nullptr, 0},
    {17, AttrKind::Text, nullptr, 0},       {18, AttrKind::Measure, nullptr, 0},
    {19, AttrKind::Measure, nullptr, 0},    {20, AttrKind::Short, ROWS(kZeroOne)},
    {21, AttrKind::Short, nullptr, 1},      {22, AttrKind::Short, ROWS(kIconSize)},
    {23, AttrKind::Short, ROWS(kOneTwo)},   {24, AttrKind::Short, ROWS(kDimStyle)},
    {25, AttrKind::Short, ROWS(kZeroOne)},  {26, AttrKind::Short, nullptr, 0},
    {27, AttrKind::Short, nullptr, 0},      {28, AttrKind::Long, nullptr, 0},
    {29, AttrKind::Short, ROWS(kOneTwo)},   {30, AttrKind::Short, ROWS(kOneTwoThree)},
    {31, AttrKind::Short, ROWS(kOneTwo)},   {32, AttrKind::Short, ROWS(kSeven)},
};
#undef ROWS
static_assert(std::size(kAttributes) == 32);

// Attributes 29 to 32 are known to the converters but refused by the two object calls.
constexpr int32_t kObjectAttributes = 28;
constexpr int32_t kUnknownAttributeMessage = 32892;
// Goes with values that are not measures, so the core still gets a defined unit argument.
constexpr int32_t kNoUnit = 255;

// These values stay below 8 and those of the vertical table are multiples of 8, so the two halves
// can be split by a mask and joined with OR.
constexpr ValueRow kJustH[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}, {5, 5, 6}};
constexpr ValueRow kJustV[] = {{0, 0, 32}, {8, 8, 16}, {16, 16, 48}, {24, 24, 0}};
constexpr ValueRow kWeight[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}};
// The same bit can mean different styles in different columns: 32 is the third flag for the
// engine, the first for the dialog and the second for the API. Test a value only against its own
// column.
constexpr ValueRow kStyleFlags[] = {{128, 32, 16}, {64, 64, 32}, {32, 128, 64}};

const AttrRow* Find(int32_t id) {
    for (const AttrRow& r : kAttributes)
        if (r.id == id) return &r;
    return nullptr;
}

// The longest prefix passed in has 39 characters, so with a number of up to 11 the line fits the
// buffer.
void Log(const char* text, int32_t value) {
    char line[64];
    snprintf(line, sizeof line, "%s%" PRId32, text, value);
    MSG_LogMsg(0, kUnknownAttributeMessage, line, 0);
}

int32_t Column(const ValueRow& r, int32_t column) { return column == 0 ? r.engine : column == 1 ? r.dialog : r.api; }

// Direction 1..6 as its read and write columns (0 engine, 1 dialog, 2 API).
bool Columns(int32_t direction, int32_t* from, int32_t* to) {
    // Direction 5, for instance, reads index 4 of both arrays: from column 2 (API) to column 0
    // (engine).
    static const int32_t kFrom[] = {0, 0, 1, 1, 2, 2}, kTo[] = {1, 2, 0, 2, 0, 1};
    if (direction < 1 || direction > 6) return false;
    *from = kFrom[direction - 1];
    *to = kTo[direction - 1];
    return true;
}

// The first matching row wins, so row order matters where a column repeats a value. On a miss the
// output is not written.
bool Lookup(const ValueRow* rows, size_t n, int32_t from, int32_t to, int32_t in, int32_t* out) {
    for (size_t i = 0; i < n; ++i)
        if (Column(rows[i], from) == in) return *out = Column(rows[i], to), true;
    return false;
}

// Converts the two halves separately. Engine 9 to API: 9 & 7 is 1 and gives 2, the remaining 8
// gives 16, and the result is 18. The output is written only when both halves are known.
int32_t Justification(int32_t from, int32_t to, int32_t in, int32_t* out) {
    int32_t h = 0, v = 0;
    if (!Lookup(kJustH, std::size(kJustH), from, to, in & 7, &h)) {
        Log("Unknown Justification Horizontal Value ", in & 7);
        return VN_ERR_INVALID_PARAMETERS;
    }
    if (!Lookup(kJustV, std::size(kJustV), from, to, in & ~7, &v)) {
        Log("Unknown Justification Vertical Value ", in & ~7);
        return VN_ERR_INVALID_PARAMETERS;
    }
    *out = int32_t(int16_t(h | v));
    return 0;
}

// Low four bits are the weight, higher bits are style flags. Engine 130 to API: weight 2 gives 3,
// flag 128 gives 16, and the result is 19. Bits that are neither are dropped without a message.
int32_t Typeface(int32_t from, int32_t to, int32_t in, int32_t* out) {
    int32_t flagsIn = 0;
    for (const ValueRow& r : kStyleFlags) flagsIn |= Column(r, from);
    int32_t result = 0;
    if (!Lookup(kWeight, std::size(kWeight), from, to, in & 15, &result)) {
        // An unknown weight is accepted if a style flag is set, and the result then starts from 1.
        // API 16 to engine: weight 0 has no row, so 1 joined with flag 128 gives 129.
        if ((in & flagsIn) == 0) {
            Log("Unknown Typeface Value ", in);
            return VN_ERR_INVALID_PARAMETERS;
        }
        result = 1;
    }
    for (const ValueRow& r : kStyleFlags)
        if (in & Column(r, from)) result |= Column(r, to);
    *out = result;
    return 0;
}

// The system's unit: the Locale measuring system, 2 deferring to the session's.
int32_t SystemUnit() {
    // Missing settings count as 1. With a locale value of 2 and a session value of 0 the answer is
    // unit 2; values other than 0 give unit 1.
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t system = locale ? locale->units : 1;
    if (system == 2) {
        auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        system = session ? session->iMeasure : 1;
    }
    return system == 0 ? 2 : 1;
}

// Copies without a bound, so the result must have room for the text and its terminator. The texts
// passed in come from a 25-byte array.
int32_t Write(char* result, const char* text) {
    strcpy(result, text);
    return 0;
}

} // namespace

namespace vx::api {

int32_t AttributeKind(int32_t attributeID) {
    const AttrRow* r = Find(attributeID);
    return r ? int32_t(r->kind) : 0;
}

bool IsObjectAttribute(int32_t attributeID) { return attributeID >= 1 && attributeID <= kObjectAttributes; }

} // namespace vx::api

// Attributes 15, 16, 5 and 6 must be handled before the table lookup: their entries have no rows
// and would end in the silent success below.
int32_t API_ConvertAttributeValue(int32_t direction, int32_t idColumn, int32_t attributeID, int32_t in,
                                  int32_t* out) {
    (void)idColumn; // both id columns hold the attribute id
    int32_t from = 0, to = 0;
    if (!out || !Columns(direction, &from, &to)) return VN_ERR_FAILURE;
    if (attributeID == 15) return Justification(from, to, in, out);
    if (attributeID == 16) return Typeface(from, to, in, out);
    if (attributeID == 5 || attributeID == 6) return *out = in, 0;
    const AttrRow* r = Find(attributeID);
    if (!r) {
        Log("Unknown Tool AttributeID ", attributeID);
        return VN_ERR_INVALID_PARAMETERS;
    }
    // Success without writing the output. A caller must put the input there beforehand, as both
    // wrappers below do.
    if (!r->rows && r->count == 0) return 0;
    const bool wide = r->kind == AttrKind::Long;
    // Short attributes carry meaning in the low 16 bits only, so the rest is cut off before the
    // search: 65789 is looked up as 253.
    const int32_t key = wide ? in : int32_t(int16_t(in));
    if (r->rows && Lookup(r->rows, size_t(r->count), from, to, key, out)) {
        if (!wide) *out = int32_t(int16_t(*out));
        return 0;
    }
    // Reached when no row matches, and for attribute 21, whose entry refuses whatever it is given.
    Log("Unknown Tool Attribute Value ", in);
    return VN_ERR_INVALID_PARAMETERS;
}

int32_t API_AttributeValueToAPI(int32_t attributeID, int32_t in, int32_t* out) {
    *out = in;
    // A refused value is handed on unchanged and the wrapper still returns 0, so reading attribute
    // 21 gives the engine's own number.
    if (API_ConvertAttributeValue(2, 1, attributeID, in, out) != 0) *out = in;
    return 0;
}

int32_t API_AttributeValueToEngine(int32_t attributeID, int32_t in, int32_t* out) {
    *out = in;
    // The output already holds the input here, which covers attributes without rows; after a
    // refusal it still does, so the code returned must be checked.
    return API_ConvertAttributeValue(5, 1, attributeID, in, out);
}

int32_t API_AttributeToText(char* result, int32_t attributeID, const void* value, int32_t storedUnit,
                            int32_t convert) {
    const AttrRow* r = Find(attributeID);
    if (!r || !result || !value) return VN_ERR_FAILURE;
    const auto* v = static_cast<const vx::api::AttrValue*>(value);
    char number[25] = {};
    // Listed as a real number but stored as a word in tenths, so it must be caught before the
    // switch: a word of 455 is written as 45.5.
    if (attributeID == 9) {
        SEL_OS_ftoa(number, sizeof number, int16_t(v->word) * 0.1, 1);
        return Write(result, number);
    }
    switch (r->kind) {
    case AttrKind::Measure: {
        const int32_t unit = SystemUnit();
        double x = v->real;
        // Measures are reported in the system's unit, whatever unit they are stored in; the
        // conversion is skipped when the two agree.
        if (storedUnit != unit) {
            MPL_Meas src{storedUnit, x}, dst{unit, 0.0};
            MPL_XlatMEAStoMEAS(&src, &dst, nullptr);
            x = dst.value;
        }
        const int32_t api = IMPL_ConvertUnitsToAPI(unit, VN_UNIT_CLASS_VALUES);
        if (api < 0) return VN_ERR_FAILURE;
        // Value and API unit share one text, such as 2.500 followed by a comma and the unit
        // number. The result needs 25 bytes, and a longer text is cut to fit.
        snprintf(result, 25, "%.3f,%" PRId32, x, api);
        return 0;
    }
    case AttrKind::Short:
    case AttrKind::Long: {
        // Only the low 16 bits of a short count and they keep their sign, so 65535 is written as
        // -1.
        int32_t out = r->kind == AttrKind::Short ? int32_t(int16_t(v->word)) : v->word;
        if (convert) API_AttributeValueToAPI(attributeID, out, &out);
        snprintf(number, sizeof number, "%" PRId32, out);
        return Write(result, number);
    }
    case AttrKind::Real:
        snprintf(number, sizeof number, "%.3f", v->real);
        return Write(result, number);
    case AttrKind::Text: {
        // Copies at most 99 characters and adds the terminator, so for this kind the result needs
        // up to 100 bytes.
        const size_t n = strnlen(v->text, sizeof v->text - 1);
        memcpy(result, v->text, n);
        result[n] = '\0';
        return 0;
    }
    }
    return VN_ERR_FAILURE;
}

int32_t API_TextToAttribute(void* value, int32_t* outUnit, int32_t attributeID, const char* text, int32_t units,
                            int32_t convert) {
    if (!text || !*text || !value || !outUnit) return VN_ERR_INVALID_PARAMETERS;
    *outUnit = kNoUnit;
    const AttrRow* r = Find(attributeID);
    if (!r) return VN_ERR_FAILURE;
    if (attributeID == 26) return VN_ERR_INVALID_ATTRIBUTE;
    auto* v = static_cast<vx::api::AttrValue*>(value);
    if (r->kind == AttrKind::Measure) {
        // A measure must come with a unit and other kinds must come without one; both mistakes are
        // reported as a wrong argument count.
        if (units == 0) return VN_ERR_INVALID_ARG_COUNT;
        const int32_t engine = IMPL_ConvertUnitsFromAPI(units, VN_UNIT_CLASS_VALUES);
        if (engine < 0) return VN_ERR_INVALID_UNITS;
        double x = 0;
        if (API_TextToReal(&x, text) != 0) return VN_ERR_INVALID_PARAMETERS;
        // Stored as typed, without conversion; the unit returned beside it says how to read it.
        v->real = x;
        *outUnit = engine;
        return 0;
    }
    if (units != 0) return VN_ERR_INVALID_ARG_COUNT;
    if (attributeID == 9) {
        double x = 0;
        if (API_TextToReal(&x, text) != 0) return VN_ERR_INVALID_PARAMETERS;
        // The counterpart of the tenths in API_AttributeToText: 12.34 becomes 123.4 and is stored
        // as 123.
        const double tenths = std::round(x * 10.0);
        // Written as a negated range test so that a NaN is refused too. The range accepted is
        // -3276.8 to 3276.7.
        if (!(tenths >= INT16_MIN && tenths <= INT16_MAX)) return VN_ERR_INVALID_PARAMETERS;
        v->word = int16_t(tenths);
        return 0;
    }
    switch (r->kind) {
    case AttrKind::Short:
    case AttrKind::Long: {
        int32_t x = 0;
        if ((r->kind == AttrKind::Short ? API_TextToInt(&x, text) : API_TextToLong(&x, text)) != 0)
            return VN_ERR_INVALID_PARAMETERS;
        if (r->kind == AttrKind::Short) x = int16_t(x);
        if (convert) {
            // The value union is filled only after the conversion succeeds, so a refused number
            // never reaches it.
            const int32_t rc = API_AttributeValueToEngine(attributeID, x, &x);
            if (rc != 0) return rc;
        }
        v->word = x;
        return 0;
    }
    case AttrKind::Real: {
        double x = 0;
        if (API_TextToReal(&x, text) != 0) return VN_ERR_INVALID_PARAMETERS;
        v->real = x;
        return 0;
    }
    case AttrKind::Text: {
        const size_t n = strlen(text);
        // At most 99 characters fit beside the terminator; longer texts are refused, not cut.
        if (n >= sizeof v->text) return VN_ERR_INVALID_PARAMETERS;
        memcpy(v->text, text, n + 1);
        return 0;
    }
    default: return VN_ERR_FAILURE;
    }
}

int32_t API_CheckLanguageGroupName(int32_t attributeID, const char* name) {
    // Other attributes, a null name and names without '<' pass without asking the font library.
    if (attributeID != 17 || !name || !strchr(name, '<')) return 0;
    uint8_t charset = 0;
    return FNT_FontGetCharsetFromFontName(1, &charset, name, 0) ? 0 : VN_ERR_INVALID_LANGUAGE_GROUP_NAME;
}

int32_t IMPL_GetObjectAttribute(uint32_t layerID, uint32_t objectID, int32_t attributeID, char* resultBuffer) {
    VN_IMPL_FRAME("GetObjectAttribute", "layerID=%lu, objectID=%lu, attributeID=%d, resultBuffer=%#lX",
                  (unsigned long)layerID, (unsigned long)objectID, int(attributeID),
                  (unsigned long)(uint32_t)(uintptr_t)resultBuffer);
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(vx::api::IsObjectAttribute(attributeID), VN_ERR_INVALID_ATTRIBUTE);
    call.Check(resultBuffer != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    vx::api::AttrValue value{};
    int32_t unit = kNoUnit;
    if (ISL_GetObjectAttribute(nullptr, layer, int32_t(objectID), attributeID, &value, &unit) != 0)
        return call.Finish(VN_ERR_INVALID_PARAMETERS);
    // The buffer's size is not known here, so the caller must provide for the largest form, 100
    // bytes for a text attribute.
    const int32_t rc = API_AttributeToText(resultBuffer, attributeID, &value, unit, 0);
    // Traced only on success, since a failed conversion may have left the buffer unwritten.
    if (rc == 0) API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "resultBuffer=%s", resultBuffer);
    return call.Finish(rc);
}

int32_t IMPL_SetObjectAttribute(uint32_t layerID, uint32_t objectID, int32_t attributeID, const char* pValue,
                                int32_t units) {
    VN_IMPL_FRAME("SetObjectAttribute", "layerID=%lu, objectID=%lu, attributeID=%d, pValue=%#lX, units=%d",
                  (unsigned long)layerID, (unsigned long)objectID, int(attributeID),
                  (unsigned long)(uint32_t)(uintptr_t)pValue, int(units));
    OBJ_Object* layer = call.Need(API_LayerFromID(layerID), VN_ERR_INVALID_LAYER);
    call.Check(vx::api::IsObjectAttribute(attributeID), VN_ERR_INVALID_ATTRIBUTE);
    if (call.Failed()) return call.Result();
    // Object id 0 stands for the current selection, so something must be selected on the layer.
    if (objectID == 0 && !EEL_ObjectsSelected(layer)) return call.Finish(VN_ERR_INVALID_OBJECT);
    vx::api::AttrValue value{};
    int32_t unit = kNoUnit;
    // Also refuses a null or empty value, which is why the lines after it may use pValue as a
    // string.
    int32_t rc = API_TextToAttribute(&value, &unit, attributeID, pValue, units, 0);
    if (rc == 0) rc = API_CheckLanguageGroupName(attributeID, pValue);
    if (rc != 0) return call.Finish(rc);
    call.Info("pValue=%s", pValue);
    if (ISL_SetObjectAttribute(layer, int32_t(objectID), attributeID, &value, unit) != 0)
        return call.Finish(VN_ERR_INVALID_PARAMETERS);
    return 0;
}
