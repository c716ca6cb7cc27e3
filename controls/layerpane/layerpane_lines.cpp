// Line texts and the pruning of the context menu.
#include "layerpane_lines.h"

namespace vx::layerpane {

std::string LineText(const LineRecord& r, const std::string& name) {
    if (r.cad) return std::string(17, ' ') + name;
    // Six spaces and the sign make a prefix of seven characters, and NameOfText cuts off just that
    // many, so the two must change together. The spaces also leave room for the icon.
    return std::string(6, ' ') + (r.expanded ? "-" : "+") + name;
}

// An engine layer without a name has a text of exactly seven characters and gives an empty string.
// A CAD line would keep ten of its 17 spaces.
std::string NameOfText(const std::string& text) { return text.size() > 7 ? text.substr(7) : std::string(); }

namespace {
bool ColourRefused(const LineFacts& l) { return l.raster && l.colours > 1 && l.colourWord5 == 0; }
} // namespace

std::set<uint32_t> PrunedCommands(const MenuFacts& f) {
    std::set<uint32_t> out;
    if (f.pageHasActiveEdit) out.insert(LAYER_COMPARE);
    if (f.selected.empty()) return out;
    // One refusing line is enough to take the colour command from the whole selection.
    for (const LineFacts& l : f.selected)
        if (ColourRefused(l)) out.insert(LAYER_COLOUR);
    if (f.selected.size() == 1) {
        const LineFacts& l = f.selected[0];
        out.insert(LAYER_TOGGLE);
        if (f.lineCount == 1) out.insert({LAYER_COMPARE, LAYER_MOVE});
        if (l.cad) {
            out.insert(l.expanded ? LAYER_EXPAND : LAYER_CONTRACT);
            if (l.shown) out.insert({LAYER_DISPLAY, LAYER_SHOW});
            else out.insert(LAYER_HIDE);
            out.insert({LAYER_ACTIVE, LAYER_INACTIVE, LAYER_INFO, LAYER_CONSOLIDATE, LAYER_MOVE});
            return out;
        }
        // A shown, inactive layer with flags 0x50 and no CAD layers, among several lines, keeps
        // activate, colour, information, move, hide and compare, unless the page's active edit
        // layer or its colours take one out.
        if (!l.carriesCad) out.insert(LAYER_CONSOLIDATE);
        if (l.expanded || !l.carriesCad) out.insert(LAYER_EXPAND);
        if (!l.expanded) out.insert(LAYER_CONTRACT);
        if (!(l.flags & kMayShowHide)) out.insert({LAYER_DISPLAY, LAYER_SHOW, LAYER_HIDE});
        else if (l.shown) out.insert({LAYER_DISPLAY, LAYER_SHOW});
        else out.insert(LAYER_HIDE);
        if (l.alreadyActive || !(l.flags & kMayActivate)) out.insert(LAYER_ACTIVE);
        else out.insert(LAYER_INACTIVE);
        return out;
    }
    bool allShown = true, allHidden = true, anyCad = false, anyWithout = false, anyWith = false;
    for (const LineFacts& l : f.selected) {
        allShown &= l.shown;
        allHidden &= !l.shown;
        anyCad |= l.cad;
        // CAD lines count for neither mark, so these two speak only of engine layers.
        if (!l.cad) (l.hasEditData ? anyWith : anyWithout) = true;
    }
    // In a mixed selection neither mark holds, and toggle, show and hide all stay.
    if (allShown || allHidden) {
        out.insert(LAYER_TOGGLE);
        if (allShown) out.insert({LAYER_DISPLAY, LAYER_SHOW});
        else out.insert(LAYER_HIDE);
    }
    out.insert({LAYER_ACTIVE, LAYER_INACTIVE, LAYER_MOVE, LAYER_INFO, LAYER_EXPAND, LAYER_CONTRACT});
    if (anyCad) out.insert({LAYER_COMPARE, LAYER_CONSOLIDATE});
    if (anyWithout || !anyWith) out.insert(LAYER_CONSOLIDATE);
    return out;
}

} // namespace vx::layerpane
