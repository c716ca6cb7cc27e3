// What the view, print, tool, text, dash and hatch categories share: the UI layer's calls
// that tests watch, the key tables and small helpers. The element and font libraries are
// reached through their records (vx/later.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "vx/later.h"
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

// The UI layer's calls, replaced by tests that watch them; a NULL member calls the UI
// layer's own function or reads the window table.
struct SettingsServices {
    // Refresh, the frame's state (false: no frame), engine-wide properties.
    void (*uiRefresh)() = nullptr;
    bool (*frameState)(FrameState* out) = nullptr;
    void (*setSystemProperty)(int32_t id, VXLPARAM value) = nullptr;
};

const SettingsServices& Nb();
// Copies the table; the old one goes to *previous when given.
void SetSettingsServices(const SettingsServices& table, SettingsServices* previous = nullptr);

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

// Category state helper: the read and defaults-copied flags of the category readers.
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

} // namespace vx::cfg
