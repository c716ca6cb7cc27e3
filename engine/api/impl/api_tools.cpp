// The drawing tools' default attributes as text, for the system and for one edit layer, and
// the API's tool ids as the engine's tool commands.
#include <cinttypes>
#include <cstring>
#include <iterator>

#include "vx/impl.h"
#include "vx/isl_tool_attributes.h"

#include "impl/api_attributes.h"
#include "impl/api_frame.h"

namespace {

// Reads and writes default tool attributes as text and maps tool ids to engine commands. The
// exported entry points hand a trace label and a scope to one shared getter and one shared setter.
// Both resolve the target first, then run the same tool and attribute checks, and reach the core
// after every check has passed. Two separate tables carry the data: one pairs ids with commands,
// the other lists the attributes each tool accepts. The engine numbers in the two tables are
// unrelated, so they must not be swapped.
struct ToolCommand {
    int32_t api, engine;
};

// Both conversions scan this table, so ids and commands must each stay unique or the later row
// becomes unreachable. Id 30 has no row, and the commands don't rise with the ids: 5 maps to 1237
// but 29 maps to 1236.
constexpr ToolCommand kToolCommands[] = {
    {1, 1077},  {2, 1078},  {3, 1079},  {4, 1235},  {5, 1237},  {6, 1238},  {7, 1239},  {8, 1243},
    {9, 1240},  {10, 1241}, {11, 1242}, {12, 1244}, {13, 1246}, {14, 1245}, {15, 1248}, {16, 1249},
    {17, 1250}, {18, 1251}, {19, 1285}, {20, 1288}, {21, 1289}, {22, 1286}, {23, 1287}, {24, 1297},
    {25, 1298}, {26, 1293}, {27, 1294}, {28, 1299}, {29, 1236}, {31, 1253}, {32, 1254}, {33, 1302},
};
// Catches a dropped or added row at compile time; it does not detect duplicates.
static_assert(std::size(kToolCommands) == 32);

// One tool's engine number for attribute calls and the attribute ids it accepts. Unused places in
// ids are zero-filled by the initialiser, which supplies the end mark; a row using all 16 places
// would end at the array's bound instead.
struct ToolAttributes {
    int32_t api, engine;
    int32_t ids[16]; // ends at the first 0
};

// A tool can be known and still accept nothing: 15 has an empty list, so an attribute request for
// it fails as not applying, while a tool without a row, such as 1, fails as an invalid parameter.
constexpr ToolAttributes kToolAttributes[] = {
    {4, 5, {1, 2, 4, 5, 7}},
    {5, 3, {1, 2, 3, 5, 6}},
    {6, 14, {1, 2, 3, 5, 6}},
    {7, 6, {1, 2, 3, 5, 6}},
    {8, 7, {1, 2, 4, 5, 10, 11, 12, 13}},
    {9, 17, {1, 2, 4, 5}},
    {10, 8, {1, 2, 4, 5}},
    {11, 9, {1, 2, 5, 3, 6, 7}},
    {12, 10, {5, 9, 16, 17, 18, 19}},
    {13, 11, {5, 9, 16, 17, 18, 19, 20}},
    {14, 13, {1, 2, 4, 5, 9, 10, 11, 12, 13, 24, 16, 17, 18, 19, 22}},
    {15, 2, {}},
    {16, 96, {21, 22, 25}},
    {17, 18, {1, 2}},
    {18, 72, {1}},
    {29, 4, {1, 2, 4, 5}},
    {31, 19, {1, 5}},
    {32, 80, {1, 5, 6}},
};

// The pointer refers to the static table, so it stays valid and needs no release.
const ToolAttributes* ToolRow(int32_t tool) {
    for (const ToolAttributes& t : kToolAttributes)
        if (t.api == tool) return &t;
    return nullptr;
}

// Keeps the low 32 bits of the address, which is enough for a trace line; the result can't be
// turned back into a pointer on a 64-bit build.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Either means the object id decides: 0xFFFFFFFF selects the system defaults, another id must name
// a layer.
enum class Scope { System, Layer, Either };

// The checks in their documented order; the engine tool is written once they have passed.
void CheckTool(vx::api::Call& call, int32_t tool, int32_t attribute, int32_t* engineTool) {
    // No check returns early, so t may still be null at the end, hence the guard before the engine
    // number is read.
    const ToolAttributes* t = ToolRow(tool);
    call.Check(t != nullptr, VN_ERR_INVALID_PARAMETERS);
    call.Check(vx::api::AttributeKind(attribute) != 0, VN_ERR_INVALID_ATTRIBUTE);
    call.Check(IMPL_CheckIfAttributeApplies(tool, attribute) == 0, VN_ERR_ATTRIBUTE_DOESNT_APPLY);
    if (t) *engineTool = t->engine;
}

int32_t GetAttribute(const char* label, Scope scope, uint32_t objID, int32_t tool, int32_t attribute,
                     char* resultBuffer) {
    VN_IMPL_FRAME(label, "objID=%lu, toolID=%d, attributeID=%d, resultBuffer=%#lX", (unsigned long)objID, int(tool),
                  int(attribute), Ptr(resultBuffer));
    const bool system = scope == Scope::System || (scope == Scope::Either && objID == uint32_t(-1));
    // The lookup is skipped for the system, where layer stays null and is not used. It comes
    // before the tool checks, so a bad layer is examined ahead of a bad tool.
    OBJ_Object* layer = system ? nullptr : call.Need(API_LayerFromID(objID), VN_ERR_INVALID_LAYER);
    int32_t engineTool = 0;
    CheckTool(call, tool, attribute, &engineTool);
    call.Check(resultBuffer != nullptr, VN_ERR_INVALID_PARAMETERS);
    // Must come before the core call: after a failed check engineTool may still be 0, and the
    // layer or the buffer may be null.
    if (call.Failed()) return call.Result();
    vx::api::AttrValue value{};
    int32_t unit = 255;
    const int32_t rc = system ? ISL_GetSystemToolAttribute(engineTool, attribute, &value, &unit)
                              : ISL_GetLayerToolAttribute(layer, engineTool, attribute, &value, &unit);
    // The same core failure is reported with a different code per variant; the setter below uses
    // one code for all of them.
    if (rc != 0) return call.Finish(scope == Scope::Either ? VN_ERR_FAILURE : VN_ERR_INVALID_PARAMETERS);
    // The system and layer variants pass numbers as the core holds them; the combined one
    // speaks the API's values.
    const int32_t text = API_AttributeToText(resultBuffer, attribute, &value, unit, scope == Scope::Either);
    // The buffer is printed as a string, so it is traced only once the conversion has filled it.
    if (text == 0) API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "resultBuffer=%s", resultBuffer);
    return call.Finish(text);
}

int32_t SetAttribute(const char* label, Scope scope, uint32_t objID, int32_t tool, int32_t attribute,
                     const char* text, int32_t units) {
    VN_IMPL_FRAME(label, "objID=%lu, toolID=%d, attributeID=%d, value=%#lX, units=%d", (unsigned long)objID,
                  int(tool), int(attribute), Ptr(text), int(units));
    const bool system = scope == Scope::System || (scope == Scope::Either && objID == uint32_t(-1));
    OBJ_Object* layer = system ? nullptr : call.Need(API_LayerFromID(objID), VN_ERR_INVALID_LAYER);
    int32_t engineTool = 0;
    CheckTool(call, tool, attribute, &engineTool);
    if (call.Failed()) return call.Result();
    vx::api::AttrValue value{};
    int32_t unit = 255;
    // The text is parsed before anything is stored, so a value that can't be converted leaves the
    // defaults unchanged. The last argument selects API values for the combined variant, matching
    // the getter.
    int32_t rc = API_TextToAttribute(&value, &unit, attribute, text, units, scope == Scope::Either);
    // Works on the original text, and runs only if the conversion succeeded, so a conversion error
    // is the one reported.
    if (rc == 0) rc = API_CheckLanguageGroupName(attribute, text);
    if (rc != 0) return call.Finish(rc);
    call.Info("value=%s", text);
    rc = system ? ISL_SetSystemToolAttribute(engineTool, attribute, &value, unit)
                : ISL_SetLayerToolAttribute(layer, engineTool, attribute, &value, unit);
    return call.Finish(rc != 0 ? VN_ERR_FAILURE : 0);
}

} // namespace

// Returns -1 for an id without a row, which includes 0 and 30.
int32_t IMPL_ConvertToolFromAPI(int32_t tool) {
    for (const ToolCommand& t : kToolCommands)
        if (t.api == tool) return t.engine;
    return -1;
}

int32_t API_ConvertToolToAPI(int32_t command) {
    // Command 0 maps to 0 rather than to the -1 of an unknown command; the opposite conversion has
    // no such case.
    if (command == 0) return 0;
    for (const ToolCommand& t : kToolCommands)
        if (t.engine == command) return t.api;
    return -1;
}

// Here 0 means the attribute applies; -1 covers both an unknown tool and an attribute missing from
// its list. For tool 4 (1, 2, 4, 5, 7), attribute 7 gives 0 and attribute 3 gives -1.
int32_t IMPL_CheckIfAttributeApplies(int32_t tool, int32_t attribute) {
    const ToolAttributes* t = ToolRow(tool);
    if (!t) return -1;
    for (int32_t id : t->ids) {
        // Stops before the comparison, so attribute 0 can't match the zero padding.
        if (id == 0) break;
        if (id == attribute) return 0;
    }
    return -1;
}

// Gives the attribute table's number, not the command: tool 4 yields 5 here and 1235 from
// IMPL_ConvertToolFromAPI.
int32_t API_EngineToolForTests(int32_t tool) {
    const ToolAttributes* t = ToolRow(tool);
    return t ? t->engine : -1;
}

int32_t IMPL_GetSystemToolAttribute(int32_t toolID, int32_t attributeID, char* resultBuffer) {
    // The id serves the trace line here, since the System scope already decides the target.
    return GetAttribute("GetSystemToolAttribute", Scope::System, uint32_t(-1), toolID, attributeID, resultBuffer);
}

int32_t IMPL_SetSystemToolAttribute(int32_t toolID, int32_t attributeID, const char* value, int32_t units) {
    return SetAttribute("SetSystemToolAttribute", Scope::System, uint32_t(-1), toolID, attributeID, value, units);
}

int32_t IMPL_GetLayerToolAttribute(uint32_t layerID, int32_t toolID, int32_t attributeID, char* resultBuffer) {
    // With the Layer scope an id of 0xFFFFFFFF is still looked up as a layer and does not fall
    // back to the system.
    return GetAttribute("GetLayerToolAttribute", Scope::Layer, layerID, toolID, attributeID, resultBuffer);
}

int32_t IMPL_SetLayerToolAttribute(uint32_t layerID, int32_t toolID, int32_t attributeID, const char* value,
                                   int32_t units) {
    return SetAttribute("SetLayerToolAttribute", Scope::Layer, layerID, toolID, attributeID, value, units);
}

int32_t IMPL_GetToolAttribute(uint32_t objID, int32_t toolID, int32_t attributeID, char* resultBuffer) {
    return GetAttribute("GetToolAttribute", Scope::Either, objID, toolID, attributeID, resultBuffer);
}

int32_t IMPL_SetToolAttribute(uint32_t objID, int32_t toolID, int32_t attributeID, const char* value,
                              int32_t units) {
    return SetAttribute("SetToolAttribute", Scope::Either, objID, toolID, attributeID, value, units);
}
