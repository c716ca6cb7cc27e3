// The layers window's lines: their records, texts and states, and which commands of the
// context menu a selection leaves.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vx/obj.h"

namespace vx::layerpane {

// The commands of the context menu.
enum : uint32_t {
    LAYER_ACTIVE = 1213, LAYER_DISPLAY = 1214, LAYER_COLOUR = 1215, LAYER_INFO = 1219, LAYER_MOVE = 1221,
    LAYER_HIDE = 1222, LAYER_INACTIVE = 1223, LAYER_COMPARE = 1224, LAYER_EXPAND = 1225, LAYER_CONTRACT = 1226,
    LAYER_TOGGLE = 1227, LAYER_SHOW = 1228, LAYER_CONSOLIDATE = 1229
};
// Line states.
enum : int32_t { kHidden = 0, kShown = 1, kActive = 2 };
// Layer flags (property 27).
inline constexpr uint32_t kMayActivate = 0x10, kMayShowHide = 0x40, kUnlisted = 0x80;

// The record attached to a line.
struct LineRecord {
    OBJ_Object* layer = nullptr;
    OBJ_Object* carrier = nullptr; // the engine layer that carries a CAD layer
    int16_t cad = 0;
    int16_t expanded = 0;
};

// "      +" or "      -" and the name of an engine layer; 17 spaces and the name of a CAD layer.
std::string LineText(const LineRecord& r, const std::string& name);
// The name part of a line's text (after its first seven characters).
std::string NameOfText(const std::string& text);

// What the menu pruning reads of a selected line.
struct LineFacts {
    bool cad = false;
    bool shown = false;
    bool expanded = false;
    bool carriesCad = false;
    uint32_t flags = 0;
    bool alreadyActive = false; // the page's active raster or edit layer
    bool raster = false;
    int32_t colours = 0;       // second word of the colour record
    int32_t colourWord5 = 0;   // its fifth word
    bool hasEditData = false;
};
struct MenuFacts {
    std::vector<LineFacts> selected;
    size_t lineCount = 0;
    bool pageHasActiveEdit = false;
};
// The commands taken out of the menu for a selection.
std::set<uint32_t> PrunedCommands(const MenuFacts& facts);

} // namespace vx::layerpane
