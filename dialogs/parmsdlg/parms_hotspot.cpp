// The Hotspot and Icon pages: the hotspot's shape decides which of its control groups
// work; both pages step an icon index from 1 to 130.
#include <initializer_list>

#include "dlg_fields.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "parmsdlg.h"
#include "vx/eel.h"

namespace {

namespace oc = os::controls;
namespace ow = os::window;

// Handles two page kinds that share one way of stepping an icon index, with the values kept in
// q->defaults->tool. The labels routine fills the shape list, the load routine selects the stored
// shape, and the command routine turns a list position back into a shape through kShapes. Whenever
// the shape is loaded or chosen, dlg_EnableHotspotControls switches the control groups to match.
constexpr int32_t kHotspotKind = 96, kIconKind = 24;
constexpr int32_t kShapeLabel = 2421, kShapeList = 2422;
constexpr int32_t kHotspotSpin = 2419, kHotspotIcon = 2420, kHotspotNumber = 2446;
constexpr int32_t kIconSpin = 2504, kIconIcon = 2505, kIconNumber = 2506;

constexpr int32_t kAreaControls[] = {2443, 2423, 2424, 2425, 2426, 2427, 2428, 2429, 2430, 2431, 2432, 2434, 2435};
constexpr int32_t kIconControls[] = {2445, 2418, 2419, 2446};
constexpr int32_t kSymbolControls[] = {2444, 2438, 2439, 2440, 2441, 2442};

// The area shapes, then the hotspot's own two.
constexpr int32_t kShapes[][2] = {{3, 965}, {9, 1071}, {14, 970}, {6, 1032}, {2, 1080}, {24, 1050}};

using Marks = ToolPageMarks;

int32_t Kind(const ToolParmsRequest* q) { return dlg_CurrentPageKind(q); }

// The array's size is deduced, so adding an id to one of the tables above is enough to include it.
template <size_t N> void Enable(VXHANDLE d, const int32_t (&ids)[N], bool on) {
    for (int32_t id : ids) ow::EnableWindow(ow::GetDlgItem(d, id), on);
}

} // namespace

// Turns on one group and turns off the other two: shape 24 enables the icon controls and disables
// the area and symbol controls.
void dlg_EnableHotspotControls(VXHANDLE d, int32_t shape) {
    bool area, icon, symbol;
    switch (shape) {
    case 3: case 6: case 9: case 14: area = true, icon = false, symbol = false; break;
    case 24: area = false, icon = true, symbol = false; break;
    case 2: area = false, icon = false, symbol = true; break;
    default: return;   // several shapes: the template's states stay
    }
    Enable(d, kAreaControls, area);
    Enable(d, kIconControls, icon);
    Enable(d, kSymbolControls, symbol);
}

bool dlg_HotspotPageLabels(VXHANDLE d, ToolParmsRequest* q) {
    // The Icon page has no labels to set but still answers true, which ends the host's search;
    // other kinds answer false.
    if (Kind(q) != kHotspotKind) return Kind(q) == kIconKind;
    dlg_SetControlTextId(d, kShapeLabel, 671);
    dlg_SetControlTextId(d, 2418, 661);
    // Labels are set each time a page is shown, so without this reset the shapes would be listed
    // again.
    ow::SendMessage(ow::GetDlgItem(d, kShapeList), oc::CB_RESETCONTENT, 0, 0);
    // List positions must match the order of kShapes, because the command routine uses the
    // position as an index: position 5 is shape 24.
    for (const auto& s : kShapes) dlg_AddComboString(d, kShapeList, s[1]);
    return true;
}

bool dlg_HotspotPageLoad(VXHANDLE d, ToolParmsRequest* q) {
    if (!q || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    if (Kind(q) == kIconKind) {
        dlg_DrawHotspotIcon(d, kIconIcon, kIconNumber, t.iconIndex);
        return true;
    }
    if (Kind(q) != kHotspotKind) return false;
    dlg_SetObjectTypeCombo(d, kShapeList, t.hotspotTool);
    dlg_DrawHotspotIcon(d, kHotspotIcon, kHotspotNumber, t.hotspotIconIndex);
    dlg_EnableHotspotControls(d, t.hotspotTool);
    return true;
}

bool dlg_HotspotPageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    if (Kind(q) != kHotspotKind || control != kShapeList || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    if (code == oc::CBN_SELCHANGE) {
        Marks m(q);
        const int32_t shape = dlg_ReadObjectTypeCombo(d, kShapeList, t.hotspotTool, m.words, 1);
        if (shape != t.hotspotTool) {
            t.hotspotTool = shape;
            // Raised only for a real change, since the layer entry restarts an active hotspot tool
            // when it sees this flag.
            q->flags |= kFlagHotspotShape;
        }
        m.Into(q);
    }
    // Read on each notification from the list, not just on a selection change. With nothing
    // selected the position is negative and the controls keep their state.
    const intptr_t at = ow::SendMessage(ow::GetDlgItem(d, kShapeList), oc::CB_GETCURSEL, 0, 0);
    if (at >= 0 && at < intptr_t(sizeof kShapes / sizeof kShapes[0])) dlg_EnableHotspotControls(d, kShapes[at][0]);
    return true;
}

bool dlg_IconSpin(VXHANDLE d, ToolParmsRequest* q, int32_t bar, int32_t code) {
    if (!q || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    int32_t* index = nullptr;
    int32_t icon = 0, number = 0;
    if (bar == kHotspotSpin && Kind(q) == kHotspotKind) index = &t.hotspotIconIndex, icon = kHotspotIcon, number = kHotspotNumber;
    else if (bar == kIconSpin && Kind(q) == kIconKind) index = &t.iconIndex, icon = kIconIcon, number = kIconNumber;
    else return false;
    const bool marked = *index == 65535 || *index == 65534;
    // An ordinary index moves only on line up and line down. An index of 65535 or 65534 lets other
    // codes through too, and those count as up.
    if (!marked && code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    Marks m(q);
    // The id just below the icon is its spin control: 2420 - 1 is kHotspotSpin and 2505 - 1 is
    // kIconSpin. The pairs have to stay consecutive.
    dlg_StepHotspotIcon(d, icon - 1, number, index, m.words, code == ow::SB_LINEDOWN ? 1 : 0);
    m.Into(q);
    return true;
}
