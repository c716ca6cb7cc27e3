// The status line's text for what the current tool expects next.
#include <cstring>

#include "edt_tools.h"
#include "edt_undo.h"

#include "vx/flr.h"
#include "vx/msg.h"

namespace vx::edt {

namespace {

struct ToolText {
    int32_t tool, message;
};
// The rows are searched from the top and the first match wins, so a tool belongs here once. The
// three tools with a shape setting are answered before this table is reached.
constexpr ToolText kTexts[] = {
    {EDT_EDIT_CUT, 832},  {EDT_EDIT_COPY, 831},     {EDT_EDIT_PASTE, 858},    {EDT_TOOL_LINE, 854},
    {EDT_TOOL_ARC, 823},  {EDT_TOOL_BOX, 827},      {EDT_TOOL_CIRC, 830},     {1239, 836},
    {1240, 866},          {1241, 860},              {1242, 859},              {EDT_TOOL_ARROW, 824},
    {EDT_TOOL_DIM, 835},  {EDT_TOOL_ANNO, 822},     {EDT_TOOL_SYMBOL, 853},   {EDT_TOOL_RUBOUT, 862},
    {EDT_TOOL_HIGHLIGHT, 842}, {EDT_GROUP_SELECT, 864}, {EDT_GROUP_MOVE, 856}, {EDT_GROUP_ROTATE, 861},
    {EDT_TOOL_TEXT, 867},
};

// Tools whose text follows the element kind their shape setting chooses.
struct ShapeText {
    int32_t kind, message;
};
constexpr ShapeText kErase[] = {{3, 837}, {6, 839}, {9, 840}, {14, 838}};
// With the hotspot tool set to kind 6, for example, the message is 849; a kind without a row, such
// as 5, gets the caller's fallback.
constexpr ShapeText kHotspot[] = {{2, 852}, {3, 847}, {6, 849}, {9, 851}, {14, 848}, {24, 850}};
constexpr ShapeText kHighlightArea[] = {{3, 843}, {6, 845}, {9, 846}, {14, 844}};

template <size_t N>
int32_t ByShape(const ShapeText (&table)[N], int32_t kind, int32_t fallback) {
    for (const ShapeText& s : table)
        if (s.kind == kind) return s.message;
    return fallback;
}

} // namespace

int32_t StatusMessage(OBJ_Object* docwin, bool* withSymbolName) {
    if (withSymbolName) *withSymbolName = false;
    Ctx c;
    if (!docwin || !ResolveDocwin(docwin, &c)) return 2506;
    // Measurement mode is tested before the edit layer, so its text shows even when no layer is
    // being edited.
    if (c.area && c.area->measurementMode) return 855;
    const bool in3d = In3D(c);
    // An edit layer counts only together with display parameters; without them the text is the one
    // for no edit layer.
    OBJ_Object* edit = c.view ? c.edit : nullptr;
    EEL_EDTDESC* d = EditData(edit);
    if (!d) return in3d ? 3352 : 2506;
    // In 2D the two cases differ: 2506 without an edit layer, 869 with one whose tool has no text.
    // In 3D both give 3352.
    const int32_t fallback = in3d ? 3352 : 869;
    const int32_t tool = CurrentTool(c);
    const CFG_ToolSettings& t = d->defaults;
    if (tool == EDT_TOOL_ERASEAREA) return ByShape(kErase, t.eraseTool, fallback);
    if (tool == EDT_TOOL_HOTSPOT) return ByShape(kHotspot, t.hotspotTool, fallback);
    if (tool == EDT_TOOL_HIGHLIGHTAREA) return ByShape(kHighlightArea, t.highlightTool, fallback);
    for (const ToolText& e : kTexts)
        if (e.tool == tool) {
            if (tool == EDT_TOOL_SYMBOL && withSymbolName) *withSymbolName = true;
            return e.message;
        }
    return fallback;
}

} // namespace vx::edt

int32_t iEDT_SetStatusMsg(const COM_GUI* gui) {
    OBJ_Object* docwin = gui ? COM_GetDocWinObject(const_cast<COM_GUI*>(gui)) : COM_GetActiveDocwin();
    bool withName = false;
    const int32_t id = vx::edt::StatusMessage(docwin, &withName);
    if (!withName) {
        COM_StatusMsg(id);
        return 0;
    }
    vx::edt::Ctx c;
    // StatusMessage keeps its context to itself, so the window is resolved again to reach the
    // symbol's file name.
    EEL_EDTDESC* d = vx::edt::ResolveDocwin(docwin, &c) ? vx::edt::EditData(c.edit) : nullptr;
    char folder[260] = "", name[260] = "";
    if (d) {
        // The settings field may be filled to its last byte with no terminator. The extra zeroed
        // byte ends the string in that case.
        char path[sizeof d->defaults.symbolFile + 1] = "";
        std::memcpy(path, d->defaults.symbolFile, sizeof d->defaults.symbolFile);
        FLR_SplitPath(path, folder, name);
    }
    // The name has to be stored under 61440 before the list is shown, since the list joins message
    // 853 with that string; 0 ends it. Without a descriptor the name is empty.
    MSG_ReplaceString(61440, name);
    const int32_t list[3] = {853, 61440, 0};
    COM_StatusMsgCat(list);
    return 0;
}
