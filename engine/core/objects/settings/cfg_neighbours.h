// What the view, print, tool, text, dash and hatch categories ask of modules that the core
// binds later (the edit element library, the font library, the mark library, the UI layer).
// A NULL member keeps the built-in behaviour written beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "vx/cfg_rec.h"

namespace vx::cfg {

enum : uint16_t {
#define CFGKEY(name, id) name = id,
#include "objects/settings/cfg_keys.inc"
#undef CFGKEY
};

// The frame window's state for CFG_SetWindowSettings.
struct FrameState {
    bool minimised = false, maximised = false;
    int32_t left = 0, top = 0, width = 0, height = 0;
    // Whether each tool window exists: status bar, symbol, thumbnails, measurement, detail,
    // text search, layers, reference, cross-section, model explorer, transformation, 3D
    // measurement tool.
    bool windows[12] = {};
};

struct Neighbours {
    // Validators of the edit element library: each gives a valid value for an invalid one.
    // Without them values are kept.
    CFG_Measure (*validateMeas)(CFG_Measure) = nullptr;
    uint32_t (*validateRGB)(uint32_t) = nullptr;
    int32_t (*validateLStyle)(int32_t) = nullptr;
    int32_t (*validateROP)(int32_t) = nullptr;
    int32_t (*validateCap)(int32_t) = nullptr;
    int32_t (*validateJoin)(int32_t) = nullptr;
    int32_t (*validateFStyle)(int32_t) = nullptr;
    int32_t (*validateHatchStyle)(int32_t) = nullptr;
    int32_t (*validateAreaTool)(int32_t) = nullptr;
    int32_t (*validateFace)(int32_t) = nullptr;
    int32_t (*validateJust)(int32_t) = nullptr;
    int32_t (*validateOrtho)(int32_t) = nullptr;
    int32_t (*validateDim)(int32_t) = nullptr;
    void (*validateFont)(char* name) = nullptr;
    // Dash tables. Without them the dash table is not built (NULL).
    CFG_DashRecord* (*createDash)() = nullptr;
    CFG_DashRecord* (*copyDash)(const CFG_DashRecord*) = nullptr;
    void (*appendDash)(CFG_DashRecord* table, CFG_DashRecord* record) = nullptr;
    CFG_DashRecord* (*dashByName)(CFG_DashRecord* table, const char* name) = nullptr;
    void (*destroyDashTable)(CFG_DashRecord* table) = nullptr;
    // Hatch tables (opaque). Without them the hatch table stays NULL.
    void (*addHatch)(void** table, const CFG_HatchLine* line) = nullptr;
    void* (*getHatch)(void* table, const char* name, int32_t style) = nullptr;
    int32_t (*removeHatchFamilies)(void* table, const char* name, int32_t style) = nullptr;
    void (*destroyHatchTable)(void* table) = nullptr;
    // Font remap tables and script names of the font library. Without them there is no
    // remap table, and every font name has character set 1 and no script name.
    void* (*remapCreate)() = nullptr;
    void (*remapCopy)(void* to, const void* from) = nullptr;
    void (*remapClear)(void* table) = nullptr;
    void (*remapDefine)(void* table, const CFG_FontRemap* entry) = nullptr;
    const CFG_FontRemap* (*remapQuery)(const void* table, int32_t index) = nullptr;
    void (*remapDestroy)(void* table) = nullptr;
    void (*charsetFromName)(uint8_t* charset, const char* name) = nullptr;
    const char* (*scriptName)(uint8_t charset) = nullptr;
    // The colour folder's default profile; without it the mark library's stubs are asked.
    bool (*defaultColorProfile)(char* out, size_t size) = nullptr;
    // The engine's format code of an engine API format number; without it the engine API
    // library's conversion.
    int32_t (*formatFromApi)(int32_t number) = nullptr;
    // The UI layer: refresh, the frame's state (false: no frame), engine-wide properties;
    // without them the UI layer's own functions and the window table.
    void (*uiRefresh)() = nullptr;
    bool (*frameState)(FrameState* out) = nullptr;
    void (*setSystemProperty)(int32_t id, VXLPARAM value) = nullptr;
};

const Neighbours& Nb();
// Copies the table; the old one goes to *previous when given.
void SetNeighbours(const Neighbours& table, Neighbours* previous = nullptr);

// Reads hatch pattern lines ("image.pat" form) from an open handle into a hatch table.
void ReadHatchLines(OBJ_Object* handle, void** table);

// Helpers shared by these categories.
// A category writer's write flag: without it the category is only marked pending, for the
// next write of all; with it the mark is cleared and the writer writes now.
bool WriteNow(uint32_t write, uint32_t pendingBit);
void CopyText(char* dst, size_t size, const std::string& src);
std::string MsgText(uint16_t id);
// A text of the settings file (or another file); false when the key is missing or empty.
bool ReadText(uint16_t section, uint16_t key, std::string& out, const struct FLR_FileSpec* file = nullptr);
// A key name built at run time, placed in the run-time message id for the typed readers.
uint16_t RuntimeKey(const std::string& name);
// Allocated copy of a text (memory manager), NULL when empty or out of memory.
char* AllocText(const std::string& text);
void FreeText(char*& text);
// True when the settings file is the user's own: owned by the user and writable by no one
// else. Program command lines are only taken from such a file.
bool SettingsFileIsOwn();

// Category state helper: the read and defaults-copied flags of Part-style readers.
struct Flags {
    bool defaults = false, read = false;
    // Applies the first-use rules; gives the effective reload.
    bool Begin(uint32_t& reload) {
        if (!read) {
            read = true;
            reload = 1;
        }
        bool fresh = !defaults;
        defaults = true;
        return fresh;
    }
    void Reset() { defaults = read = false; }
};

// Key tables of these categories: each key names its section and its value's form.
enum class XKind : uint8_t { Int, Long, Int16, Float, Double, Colour, Text, Measure, Rect, Pair, Unit, Triple };
enum : uint8_t { XRO = 1 };   // read only: never written
struct XKey {
    uint16_t section, id;
    XKind kind;
    uint32_t offset, size;
    uint8_t flags;
};
void ReadXKey(const XKey& key, void* record, const struct FLR_FileSpec* file = nullptr);
bool WriteXKey(const XKey& key, const void* record);
template <size_t N> void ReadXKeys(const XKey (&keys)[N], void* r) {
    for (const XKey& k : keys) ReadXKey(k, r);
}
template <size_t N> bool WriteXKeys(const XKey (&keys)[N], const void* r) {
    bool ok = true;
    for (const XKey& k : keys) ok &= WriteXKey(k, r);
    return ok;
}
#define CFG_XKEY(rec, sec, id, kind, field, flags) \
    ::vx::cfg::XKey { sec, id, ::vx::cfg::XKind::kind, offsetof(rec, field), sizeof(rec::field), flags }

template <size_t N> void ReadKeys(uint16_t section, const Key (&keys)[N], void* r) {
    for (const Key& k : keys) ReadKey(section, k, r);
}
template <size_t N> bool WriteKeys(uint16_t section, const Key (&keys)[N], const void* r) {
    bool ok = true;
    for (const Key& k : keys) ok &= WriteKey(section, k, r);
    return ok;
}

} // namespace vx::cfg

// The element and font libraries are libraries of their own: they read and fill the table
// through these C entries, since the core exports no C++ names.
extern "C" VX_EXPORT void CFG_GetNeighbours(vx::cfg::Neighbours* out);
extern "C" VX_EXPORT void CFG_SetNeighbours(const vx::cfg::Neighbours* table);
