// The layers window: a modeless tool window with one owner-drawn list of the shown page's
// layers and their sub-layers, refilled only when the page's layers changed, and its popup
// menu of layer commands trimmed to what the selected lines allow.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "vx/viw_floating.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/viw_layers_window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace gdi = os::gdi;
namespace ctl = os::controls;

namespace vx::views {
namespace {

// Keeps an owner-drawn list in step with the layers of one page in one document window. The state
// is g_layers: its descriptor identifies both page and window, and ShownPage and ShownWindow
// derive them from it. Each list line owns a heap LayerLine as item data, of kind 0 for a layer
// and 1 for a sub-layer. VIW_UpdateLayersWin is the entry for changes and refills the list only if
// the descriptor or the lines no longer agree. Clicks pass through ListProc, and the popup's
// commands come back to LayersProc, which runs them on the selected lines or the caret line.
constexpr int32_t kList = 1040;
constexpr uint32_t kPermShowHide = 0x40, kPermActivate = 0x10, kPermUnlisted = 0x80;
constexpr int32_t kHide = 1222, kShow = 1214, kShowToo = 1228, kToggle = 1227, kActivate = 1213,
                  kDeactivate = 1223, kExpand = 1225, kContract = 1226, kColour = 1215, kCompare = 1224,
                  kMove = 1221, kInfo = 1219, kConsolidate = 1229, kHelp = 1231, kRefresh = 1452;
constexpr MSGID kMsgDialogFailed = 1245, kMsgConsolidate = 2634;
constexpr int32_t kHelpLayers = 469, kAnswerStop = 4;
constexpr uint32_t kDisplayChange = 0x007E, kInitMenu = 0x0116, kInitMenuPopup = 0x0117, kSettingsChanged = 2224;
constexpr uintptr_t kLanguageChanged = 21;

// One set of values serves the single layers window. WM_DESTROY puts it back to its defaults, so a
// window opened later starts without a descriptor.
struct LayersState {
    VXHANDLE window = 0;
    win::WndProc listProc = nullptr;  // the list box's own procedure, under the subclass
    OBJ_Object* descriptor = nullptr;  // of the page whose layers are listed, in its window
    bool refilling = false;
};
LayersState g_layers;

// Gives 0 until WM_INITDIALOG has stored the window, so nothing can be sent to the list before
// that.
VXHANDLE List() { return g_layers.window ? win::GetDlgItem(g_layers.window, kList) : 0; }
VXLPARAM Send(uint32_t message, VXWPARAM wp = 0, VXLPARAM lp = 0) {
    return win::SendMessage(List(), message, wp, lp);
}
uint32_t Permissions(OBJ_Object* o) { return uint32_t(ISL_GetProperty(o, DOC_PROP_PERMISSIONS)); }

OBJ_Object* ShownWindow() {
    return g_layers.descriptor ? reinterpret_cast<OBJ_Object*>(DOC_Get(g_layers.descriptor, DOC_GET_DESCRIPTOR_VIEW, 0, 0)) : nullptr;
}
OBJ_Object* ShownPage() {
    return g_layers.descriptor ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(g_layers.descriptor, DOC_PROP_VIEWDESC_OBJECT))
                               : nullptr;
}

// The sub-layers of a layer (a new list per call).
std::vector<OBJ_Object*> SubLayers(OBJ_Object* layer) {
    std::vector<OBJ_Object*> out;
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_LAYER_LIST));
    if (!list) return out;
    const int32_t n = OBJ_ListGetCountTrace(list, VX_HERE);
    for (int32_t i = 0; i < n; i++) out.push_back(OBJ_ListGetObjectTrace(list, i, VX_HERE));
    OBJ_DestroyObjectTrace(list, VX_HERE);
    return out;
}

bool Listed(OBJ_Object* layer) {
    return DOC_Validate(layer, 8, 0, 0) == 0 && !(Permissions(layer) & kPermUnlisted);
}
// The state is kept in the default view of the layer, not per window, so it outlives a refill of
// the list and is the same whichever window is shown.
bool Expanded(OBJ_Object* layer) { return ISL_GetViewProperty(nullptr, layer, DOC_VIEW_FILTERED) != 0; }

// Index i is list position i, so results of Selected can index the vector. The pointers stay owned
// by the list and are valid only until Empty or Contract frees them.
std::vector<LayerLine*> Lines() {
    std::vector<LayerLine*> lines;
    const int32_t n = int32_t(Send(win::LB_GETCOUNT));
    for (int32_t i = 0; i < n; i++) lines.push_back(reinterpret_cast<LayerLine*>(Send(win::LB_GETITEMDATA, VXWPARAM(i))));
    return lines;
}

// The list box holds bare pointers, so the lines are freed before the reset makes them
// unreachable.
void Empty() {
    for (LayerLine* l : Lines()) delete l;
    Send(win::LB_RESETCONTENT);
}

// The list stores a copy of the line. A negative position appends; otherwise the line goes in
// before that position.
void Add(const LayerLine& line, int32_t at = -1) {
    auto* item = new LayerLine(line);
    const VXLPARAM i = at < 0 ? Send(win::LB_ADDSTRING, 0, 0) : Send(win::LB_INSERTSTRING, VXWPARAM(at), 0);
    // If the list box refuses the line, nothing else would own the copy, so it is freed here.
    if (i < 0) {
        delete item;
        return;
    }
    Send(win::LB_SETITEMDATA, VXWPARAM(i), VXLPARAM(item));
}

// Whether the list shows the page's layers as they are.
bool Agrees(OBJ_Object* page) {
    const std::vector<LayerLine*> lines = Lines();
    size_t at = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (DOC_Validate(c, 8, 0, 0) != 0) continue;
        if (Permissions(c) & kPermUnlisted) return false;
        if (at >= lines.size() || !lines[at] || lines[at]->object != c || lines[at]->kind != 0) return false;
        const bool expanded = lines[at]->expanded;
        at++;
        if (expanded) {
            const size_t subs = SubLayers(c).size();
            for (size_t k = 0; k < subs; k++, at++)
                if (at >= lines.size() || !lines[at] || lines[at]->kind != 1 || lines[at]->owner != c) return false;
        }
    }
    // Lines left over belong to layers that are gone from the page.
    return at == lines.size();
}

void Fill(OBJ_Object* page) {
    Empty();
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (!Listed(c)) continue;
        const bool expanded = Expanded(c);
        Add(LayerLine{c, nullptr, 0, expanded});
        if (expanded)
            for (OBJ_Object* s : SubLayers(c)) Add(LayerLine{s, c, 1, false});
    }
}

std::vector<int32_t> Selected() {
    std::vector<int32_t> out;
    const int32_t n = int32_t(Send(win::LB_GETCOUNT));
    for (int32_t i = 0; i < n; i++)
        if (Send(win::LB_GETSEL, VXWPARAM(i)) > 0) out.push_back(i);
    return out;
}

// A sub-layer's visibility is kept in its default view, a layer's in the document window.
bool VisibleIn(OBJ_Object* docwin, const LayerLine& l) {
    return ISL_GetViewProperty(l.kind == 1 ? nullptr : docwin, l.object, DOC_VIEW_VISIBLE) != 0;
}

// The list is repainted without erasing, since DrawItem fills each line's background itself. The
// document, reference and detail windows follow.
void UpdateShown(OBJ_Object* docwin) {
    win::InvalidateRect(List(), nullptr, false);
    if (!docwin) return;
    VIW_UpdateWindow(docwin, 0);
    if (DocwinRecord* d = Docwin(docwin)) {
        if (d->reference) VIW_UpdateWindow(d->reference, 0);
        if (d->detail) VIW_UpdateWindow(d->detail, 0);
    }
}

// Show (0), hide (1) or toggle (2) every selected line.
void ShowHide(int32_t mode) {
    OBJ_Object* docwin = ShownWindow();
    const std::vector<LayerLine*> lines = Lines();
    for (int32_t i : Selected()) {
        const LayerLine* l = lines[size_t(i)];
        if (!l) continue;
        const bool visible = VisibleIn(docwin, *l);
        if (l->kind == 1) {
            // A sub-layer's value is set directly in the default view, whatever it was before.
            const int32_t v = mode == 0 ? 1 : mode == 1 ? 0 : !visible;
            ISL_SetViewProperty(nullptr, l->object, DOC_VIEW_VISIBLE, v);
            continue;
        }
        // A double click can start a toggle without the menu, so the permission is tested here. In
        // a mixed selection the layers that forbid it are passed over and the rest still change.
        if (mode == 2 && !(Permissions(l->object) & kPermShowHide)) continue;
        // Show and hide are called only when the state really changes: mode 0 on a visible layer
        // or mode 1 on a hidden one calls nothing.
        const bool show = mode == 0 ? !visible : mode == 1 ? false : !visible;
        const bool hide = mode == 1 ? visible : mode == 2 && visible;
        if (show) VIW_ShowLayer(docwin, l->object);
        else if (hide) VIW_HideLayer(docwin, l->object);
    }
    UpdateShown(docwin);
}

// Activity of the caret line's layer: it becomes the page's current (raster) layer, shown,
// or stops being it.
void ToggleActive() {
    OBJ_Object* docwin = ShownWindow();
    OBJ_Object* page = ShownPage();
    const std::vector<LayerLine*> lines = Lines();
    // Activity works on the caret line alone, however many lines are selected.
    const int32_t caret = int32_t(Send(win::LB_GETCARETINDEX));
    if (!docwin || !page || caret < 0 || size_t(caret) >= lines.size() || !lines[size_t(caret)]) return;
    const LayerLine& l = *lines[size_t(caret)];
    if (l.kind != 0) return;
    // The page keeps one current raster layer and one current layer of the other kinds, under
    // separate property ids, so activating one leaves the other in place.
    const int32_t id = ISL_GetProperty(l.object, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER ? 19 : 18;
    // Choosing the layer that is already current clears the property. A newly current layer is
    // also made visible in the window.
    if (ISL_GetViewProperty(docwin, page, id) != VXLPARAM(l.object)) {
        ISL_SetViewProperty(docwin, page, id, VXLPARAM(l.object));
        ISL_SetViewProperty(docwin, l.object, DOC_VIEW_VISIBLE, 1);
    } else {
        ISL_SetViewProperty(docwin, page, id, 0);
    }
    win::InvalidateRect(List(), nullptr, false);
}

// The list made again from the shown page, whatever it showed before.
void Rebuild() {
    // Window and page must be read before the descriptor is cleared, because both are derived from
    // it. Clearing it then makes VIW_UpdateLayersWin refill even if the lines agree.
    OBJ_Object* docwin = ShownWindow();
    OBJ_Object* page = ShownPage();
    g_layers.descriptor = nullptr;
    VIW_UpdateLayersWin(docwin, page);
}

LayerLine* CaretLine() {
    const int32_t caret = int32_t(Send(win::LB_GETCARETINDEX));
    // An empty list can still report caret index 0, so the count is tested too.
    if (caret < 0 || caret >= int32_t(Send(win::LB_GETCOUNT))) return nullptr;
    return reinterpret_cast<LayerLine*>(Send(win::LB_GETITEMDATA, VXWPARAM(caret)));
}

// The frame stays disabled while a dialog of the window runs.
struct FrameDisabled {
    VXHANDLE frame = COM_GetFrameWnd();
    FrameDisabled() { if (frame) win::EnableWindow(frame, false); }
    ~FrameDisabled() { if (frame) win::EnableWindow(frame, true); }
};

// Every view of an object, the default one first.
void SetInAllViews(OBJ_Object* object, int32_t id, VXLPARAM value) {
    ISL_SetViewProperty(nullptr, object, id, value);
    if (auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0))) {
        for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; i++)
            ISL_SetViewProperty(OBJ_ListGetObjectTrace(views, i, VX_HERE), object, id, value);
        OBJ_DestroyObjectTrace(views, VX_HERE);
    }
}

void Colour() {
    OBJ_Object* docwin = ShownWindow();
    const std::vector<LayerLine*> lines = Lines();
    const std::vector<int32_t> chosen = Selected();
    if (!docwin || chosen.empty() || !lines[size_t(chosen[0])]) return;
    const LayerLine& first = *lines[size_t(chosen[0])];
    // The popup starts on the colour of the first selected line, even if the others differ.
    const VXLPARAM start = ISL_GetViewProperty(first.kind == 1 ? nullptr : docwin, first.object, DOC_VIEW_COLOUR);
    VXLPARAM r;
    {
        // The inner block ends with the dialog, so the frame is enabled again before an error is
        // shown or a window is repainted.
        FrameDisabled off;
        r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "SELECTCOLOURPOPUP", g_layers.window, VIW_SelectColourProc, start);
    }
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("SetColourPopup"), 0);
        return;
    }
    if (r != 1) return;
    const VXLPARAM colour = VXLPARAM(VIW_GetLayerColour());
    DocwinRecord* d = Docwin(docwin);
    for (int32_t i : chosen) {
        const LayerLine* l = lines[size_t(i)];
        if (!l) continue;
        if (l->kind == 1) {
            SetInAllViews(l->object, 8, colour);
            continue;
        }
        ISL_SetViewProperty(docwin, l->object, DOC_VIEW_COLOUR, colour);
        // The reference and detail windows have their own layer colours, so each is set along with
        // the document window.
        if (d && d->reference) ISL_SetViewProperty(d->reference, l->object, DOC_VIEW_COLOUR, colour);
        if (d && d->detail) ISL_SetViewProperty(d->detail, l->object, DOC_VIEW_COLOUR, colour);
    }
    VIW_UpdateLayersWin(docwin, ShownPage());
    UpdateShown(docwin);
}

// Each selected collapsed layer line gets its sub-layer lines after it.
void Expand() {
    const std::vector<LayerLine*> lines = Lines();
    const std::vector<int32_t> chosen = Selected();
    // From the bottom, so that the lines above keep their places.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        LayerLine* l = lines[size_t(*it)];
        if (!l || l->kind != 0 || l->expanded) continue;
        const std::vector<OBJ_Object*> subs = SubLayers(l->object);
        if (subs.empty()) continue;
        int32_t at = *it + 1;
        // The new lines go in directly below their layer. With the layer at 3 and two sub-layers,
        // they land at 4 and 5.
        for (OBJ_Object* s : subs) Add(LayerLine{s, l->object, 1, false}, at++);
        // The flag in the line and the one in the document change together: Agrees reads the
        // first, a later Fill the second.
        l->expanded = true;
        ISL_SetViewProperty(nullptr, l->object, DOC_VIEW_FILTERED, 1);
    }
    win::InvalidateRect(List(), nullptr, false);
}

// Works on the caret line only, while Expand takes the whole selection.
void Contract() {
    const int32_t caret = int32_t(Send(win::LB_GETCARETINDEX));
    LayerLine* l = CaretLine();
    if (!l || l->kind != 0 || !l->expanded) return;
    for (size_t k = SubLayers(l->object).size(); k > 0; k--) {
        auto* next = reinterpret_cast<LayerLine*>(Send(win::LB_GETITEMDATA, VXWPARAM(caret + 1)));
        // The count is tested before the pointer is used, because item data asked for past the end
        // comes back as -1, which is not null. The kind and owner tests stop the loop at the next
        // layer's line.
        if (Send(win::LB_GETCOUNT) <= caret + 1 || !next || next->kind != 1 || next->owner != l->object) break;
        Send(win::LB_DELETESTRING, VXWPARAM(caret + 1));
        delete next;
    }
    l->expanded = false;
    ISL_SetViewProperty(nullptr, l->object, DOC_VIEW_FILTERED, 0);
    win::InvalidateRect(List(), nullptr, false);
}

// Selected layers with edit data are merged into the first of them in list order. Sub-layer lines
// and layers without edit data are left out.
void Consolidate() {
    const std::vector<LayerLine*> lines = Lines();
    std::vector<OBJ_Object*> edits;
    for (int32_t i : Selected())
        if (const LayerLine* l = lines[size_t(i)]; l && l->kind == 0 && ISL_GetProperty(l->object, DOC_PROP_EDIT_DATA))
            edits.push_back(l->object);
    if (edits.empty()) return;
    {
        FrameDisabled off;
        if (MSG_DispInfo(kMsgConsolidate, MSG_BOX_QUESTION | MSG_BOX_YESNOCANCEL, 0, 0) == kAnswerStop) return;
    }
    OBJ_Object* target = edits[0];
    // With A, B and C selected, B is merged into A and then C into A. With one layer nothing is
    // merged, but it is still simplified below.
    for (size_t i = 1; i < edits.size(); i++) ISL_LayerConsolidate(target, edits[i]);
    // The edit data is fetched again after the merging instead of using a value from before it.
    if (auto* edit = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(target, DOC_PROP_EDIT_DATA)))
        DOC_Set(edit, DOC_SET_MODIFIED, 0, 0);
    DOC_Set(target, DOC_SET_MODIFIED, 0, 0);
    ISL_LayerSimplify(target);
    // The target is marked collapsed before the rebuild, so Fill gives it a single line.
    ISL_SetViewProperty(nullptr, target, DOC_VIEW_FILTERED, 0);
    // The merging may change the page's layers, so the list is made again without asking whether
    // it agrees.
    Rebuild();
    UpdateShown(ShownWindow());
}

void Info() {
    const LayerLine* l = CaretLine();
    if (!l || l->kind != 0) return;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = g_layers.window;
    DLG_DocumentInfo(l->object, &gui);
}

void Move() {
    const LayerLine* l = CaretLine();
    if (!l || l->kind != 0 || !ShownWindow()) return;
    viw_MoveKnownLayer(ShownWindow(), l->object);
}

void Compare() {
    const LayerLine* l = CaretLine();
    if (!l || l->kind != 0 || !ShownWindow()) return;
    DLG_LayerCompare(ShownWindow());
    // The comparison may have changed the layers, so the list is checked against the page again.
    VIW_UpdateLayersWin(ShownWindow(), ShownPage());
}

// The active document window's current page, or none.
void FollowActive() {
    OBJ_Object* docwin = OBJ_GetActiveView(nullptr);
    // The full name is needed: the ShownPage without a parameter in the unnamed namespace would
    // hide the one that takes a window.
    OBJ_Object* page = docwin ? vx::views::ShownPage(docwin) : nullptr;
    // With no shown page, both arguments are null and the list is emptied.
    VIW_UpdateLayersWin(page ? docwin : nullptr, page);
}

// A solid-model page shown in 3D by the kernel's own render offers no layer commands.
bool SolidPage() {
    OBJ_Object* docwin = ShownWindow();
    OBJ_Object* page = ShownPage();
    if (!docwin || !page) return false;
    // Both bits of the mask must be set; a page with only 0x4000000 or only 0x800000 is not
    // treated as solid.
    if ((uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) & 0x4800000u) != 0x4800000u) return false;
    if (ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE) != 1) return false;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    // Missing 3D settings count the same as the setting being 0.
    return !s || s->nativeAcisRender == 0;
}

// A command may stand both in the menu and in one of its popups: every entry of it goes.
void Remove(VXHANDLE menu, int32_t id) {
    // One call deletes one entry, so it is repeated until it finds none; the search by command
    // also goes into popups.
    while (os::menu::DeleteMenu(menu, uint32_t(id), os::menu::MF_BYCOMMAND)) {
    }
}
// Goes through popups by recursion, so each entry with this command is greyed wherever it stands.
// Positions are used because they pick out one entry even if the command occurs twice.
void Grey(VXHANDLE menu, int32_t id) {
    namespace m = os::menu;
    for (int i = 0, n = m::GetMenuItemCount(menu); i < n; i++) {
        const uint32_t state = m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION);
        if (state & m::MF_POPUP) Grey(m::GetSubMenu(menu, i), id);
        else if (!(state & m::MF_SEPARATOR) && m::GetMenuItemID(menu, i) == uint32_t(uint16_t(id)))
            m::EnableMenuItem(menu, uint32_t(i), m::MF_BYPOSITION | m::MF_GRAYED);
    }
}

// A colour raster keeps its own colours: it takes no layer colour.
bool ColourRaster(OBJ_Object* docwin, const LayerLine& l) {
    if (l.kind != 0 || ISL_GetProperty(l.object, DOC_PROP_LAYER_KIND) != DOC_LAYER_RASTER) return false;
    const auto* pal = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(docwin, l.object, DOC_VIEW_PALETTE));
    // A palette of one bit does not count as a colour raster, and neither does a layer without a
    // palette.
    return pal && SEL_CLOR_GetNumBits(pal) > 1;
}
bool Dynamic(const LayerLine& l) { return l.kind == 0 && ISL_GetProperty(l.object, DOC_PROP_LAYER_KIND) == DOC_LAYER_DYNAMIC; }

// No separator first, last or next to another.
void TidySeparators(VXHANDLE menu) {
    namespace m = os::menu;
    const auto separator = [&](int i) { return (m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION) & m::MF_SEPARATOR) != 0; };
    // Goes from the end, so a deletion does not move entries still to be visited. With | for a
    // separator, the menu | A | | B | becomes A | B: the last goes, then one of the pair, then the
    // first.
    for (int i = m::GetMenuItemCount(menu) - 1; i >= 0; i--) {
        const int n = m::GetMenuItemCount(menu);
        if (separator(i) && (i == 0 || i == n - 1 || separator(i - 1))) m::DeleteMenu(menu, uint32_t(i), m::MF_BYPOSITION);
    }
    if (m::GetMenuItemCount(menu) > 0 && separator(0)) m::DeleteMenu(menu, 0, m::MF_BYPOSITION);
}

// Whether a menu still holds a command, in it or in one of its popups.
bool HoldsCommand(VXHANDLE menu) {
    namespace m = os::menu;
    for (int i = 0, n = m::GetMenuItemCount(menu); i < n; i++) {
        const uint32_t state = m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION);
        if (state & m::MF_POPUP) {
            if (HoldsCommand(m::GetSubMenu(menu, i))) return true;
        } else if (!(state & m::MF_SEPARATOR)) {
            return true;
        }
    }
    return false;
}

// Popups the trimming left without a command go; those kept lose their surplus separators.
void TidyPopups(VXHANDLE menu) {
    namespace m = os::menu;
    // Backwards again, because deleting an entry moves up those after it.
    for (int i = m::GetMenuItemCount(menu) - 1; i >= 0; i--) {
        if (!(m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION) & m::MF_POPUP)) continue;
        const VXHANDLE sub = m::GetSubMenu(menu, i);
        TidyPopups(sub);
        if (HoldsCommand(sub)) TidySeparators(sub);
        else m::DeleteMenu(menu, uint32_t(i), m::MF_BYPOSITION);
    }
}

// A popup first in the menu offers what the document window allows of it: kept (its handle)
// only with a command available, and then without a label of its own.
VXHANDLE FirstPopupAvailable(OBJ_Object* docwin, VXHANDLE menu) {
    namespace m = os::menu;
    if (m::GetMenuItemCount(menu) <= 0 || !(m::GetMenuState(menu, 0, m::MF_BYPOSITION) & m::MF_POPUP)) return 0;
    const VXHANDLE sub = m::GetSubMenu(menu, 0);
    // The caller runs this before it greys anything, so that the greying has the last word on the
    // entries.
    if (RES_TestPopupCommands(docwin, sub) > 0) return sub;
    m::DeleteMenu(menu, 0, m::MF_BYPOSITION);
    return 0;
}
void UnlabelFirstPopup(VXHANDLE menu, VXHANDLE sub) {
    namespace m = os::menu;
    const uint32_t state = m::GetMenuState(menu, 0, m::MF_BYPOSITION);
    // The trimming may have deleted the popup since its handle was taken, so the first entry must
    // still be a popup with that same handle.
    if (!sub || state == m::kNoItem || !(state & m::MF_POPUP) || m::GetSubMenu(menu, 0) != sub) return;
    // Modifying an entry replaces its flags, so the greyed and disabled bits are read first and
    // passed back in.
    m::ModifyMenu(menu, 0, m::MF_BYPOSITION | m::MF_POPUP | (state & (m::MF_GRAYED | m::MF_DISABLED)), uintptr_t(sub), "");
}

// The lines chosen for the popup: the selection, or the first line when none is selected.
std::vector<int32_t> PopupLines() {
    std::vector<int32_t> chosen = Selected();
    if (chosen.empty() && Send(win::LB_GETCOUNT) > 0) {
        // The line is selected in the list itself too, because the commands read the selection
        // again when they run.
        Send(win::LB_SETSEL, 1, 0);
        chosen = {0};
    }
    return chosen;
}

// Popup menu 1, trimmed to what the selection allows.
void Popup(int32_t x, int32_t y) {
    if (!ShownWindow() || !ShownPage() || Send(win::LB_GETCOUNT) <= 0 || SolidPage()) return;
    OBJ_Object* popup = CFG_GetPopupMenu(1);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    VXHANDLE menu = os::menu::CreatePopupMenu();
    if (!menu) return;
    if (items) RES_BuildSingleMenu(menu, items, 1, 0);
    TrimLayersPopup(menu);
    // The trimming can remove everything, and an empty menu is not shown.
    if (os::menu::GetMenuItemCount(menu) > 0) {
        win::Point p{x, y};
        win::ClientToScreen(List(), &p);
        // The window is the menu's owner, so the chosen command reaches LayersProc as WM_COMMAND.
        os::menu::TrackPopupMenu(menu, os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0, g_layers.window, nullptr);
    }
    os::menu::DestroyMenu(menu);
}

bool Blocked() {
    OBJ_Object* docwin = ShownWindow();
    DocwinRecord* d = docwin ? Docwin(docwin) : nullptr;
    // The window takes no input while the frame is disabled, or while the document window's mode
    // bits are anything but 0 or 16.
    return !win::IsWindowEnabled(COM_GetFrameWnd()) || (d && d->modeBits != 0 && d->modeBits != 16);
}

intptr_t ListProc(VXHANDLE list, uint32_t message, uintptr_t wp, intptr_t lp) {
    switch (message) {
    case win::WM_LBUTTONDOWN:
        if (Blocked()) return 0;
        // The list is brought up to date before the list box handles the click, so the click lands
        // on a current line.
        VIW_UpdateLayersWin(ShownWindow(), ShownPage());
        break;
    // The menu opens at the list's top left corner, as this message brings no pointer position.
    case 2228: Popup(0, 0); return 0;
    case win::WM_RBUTTONDOWN: {
        if (Blocked()) return 0;
        // The halves are read as signed, since a pointer left of or above the window gives
        // negative values: a low word of 0xFFFE is -2.
        const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
        // Fewer than two lines selected: the line under the pointer is selected first.
        if (win::SendMessage(list, win::LB_GETSELCOUNT, 0, 0) < 2) {
            // The click goes straight to the list box's own procedure, past the left-button case
            // above. The button-up must follow, because a list box holds the mouse from the press
            // until the release.
            win::CallWindowProc(g_layers.listProc, list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, lp);
            win::CallWindowProc(g_layers.listProc, list, win::WM_LBUTTONUP, 0, lp);
        }
        Popup(x, y);
        return 0;
    }
    default: break;
    }
    return win::CallWindowProc(g_layers.listProc, list, message, wp, lp);
}

// A line's mark: 806 for the page's current (raster) layer, 807 for any other shown object,
// none for a hidden one or a sub-layer of a hidden layer.
void DrawMark(gdi::HDC dc, const LayerLine& line, const gdi::Rect& item, bool selected) {
    OBJ_Object* docwin = ShownWindow();
    OBJ_Object* page = ShownPage();
    if (!docwin || !page || !VisibleIn(docwin, line)) return;
    if (line.kind == 1 && !ISL_GetViewProperty(docwin, line.owner, DOC_VIEW_VISIBLE)) return;
    const bool current = line.kind == 0 && (ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER) == VXLPARAM(line.object) ||
                                            ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER) == VXLPARAM(line.object));
    const auto bitmap = gdi::HBITMAP(RES_LoadBitmap(current ? 806 : 807));
    os::bitmap::BitmapObject info{};
    if (!bitmap || !os::bitmap::GetObject(bitmap, &info)) return;
    if (gdi::HDC memory = gdi::CreateCompatibleDC(dc)) {
        const auto old = gdi::SelectObject(memory, bitmap);
        // A sub-layer's mark is moved right by 10, in line with its indented label.
        const int32_t left = item.left + (line.kind == 1 ? 10 : 0);
        gdi::StretchBlt(dc, left, item.top, 22, item.bottom - item.top, memory, 0, 0, info.width, info.height,
                        selected ? gdi::MERGEPAINT : gdi::SRCAND);
        // The bitmap must be out of the memory context before it can be deleted.
        gdi::SelectObject(memory, old);
        gdi::DeleteDC(memory);
    }
    gdi::DeleteObject(bitmap);
}

void DrawItem(const win::DrawItemStruct* di) {
    const auto* line = reinterpret_cast<const LayerLine*>(di->itemData);
    // A line can be drawn between its insertion and the setting of its item data, when the data is
    // still null. Windows uses index -1 to draw the focus of an empty list.
    if (!line || di->itemId < 0) return;
    const bool selected = (di->itemState & win::ODS_SELECTED) != 0;
    gdi::SetBkMode(di->dc, gdi::TRANSPARENT);
    gdi::SetTextColor(di->dc, ctl::GetSysColor(selected ? ctl::COLOR_HIGHLIGHTTEXT : ctl::COLOR_WINDOWTEXT));
    gdi::HBRUSH brush = gdi::CreateSolidBrush(ctl::GetSysColor(selected ? ctl::COLOR_HIGHLIGHT : ctl::COLOR_WINDOW));
    const gdi::Rect item{di->rcItem.left, di->rcItem.top, di->rcItem.right, di->rcItem.bottom};
    gdi::FillRect(di->dc, &item, brush);
    gdi::DeleteObject(brush);
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(line->object, DOC_PROP_NAME));
    const bool subs = line->kind == 0 && !SubLayers(line->object).empty();
    const std::string label = LayerLabel(name, line->kind, subs, line->expanded);
    gdi::Rect r = item;
    // The label starts past the mark column, which is 22 wide.
    r.left += 23;
    // The font is 6 less than the line height, but at least 10: a line of 20 gives 14, a line of
    // 12 gives 10.
    const int32_t height = std::max(std::abs(item.bottom - item.top - 6), 10);
    const char* face = "";
    if (const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))) face = sys->dialogBoxFontFace;
    auto font = os::font::CreateFontA(height, 0, 0, 0, os::font::FW_NORMAL, 0, 0, 0, 1, os::font::OUT_TT_PRECIS, 0, 0,
                                      os::font::VARIABLE_PITCH | os::font::FF_SWISS, face);
    const auto old = font ? gdi::SelectObject(di->dc, font) : 0;
    os::font::DrawTextA(di->dc, label.c_str(), int(label.size()), &r, os::font::DT_SINGLELINE | os::font::DT_VCENTER);
    // The old font is selected back first, since a font still in use by the context can't be
    // deleted. If no font could be made, the label was drawn in the context's current one.
    if (font) gdi::SelectObject(di->dc, old), gdi::DeleteObject(font);
    DrawMark(di->dc, *line, item, selected);
}

// The list box fills the client area.
void FitList() {
    win::Rect c{};
    if (!g_layers.window || !win::GetClientRect(g_layers.window, &c)) return;
    win::MoveWindow(List(), 0, 0, c.right - c.left, c.bottom - c.top, true);
}

const CFG_InitialWindowSettings* WindowSettings() {
    return static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

// Where the window was last closed, kept on the screen and at least the dialog's size; the
// first time centred over the frame, like every other dialog (the template's place is the
// frame's top left corner, over the view's own corner).
void Place(VXHANDLE dialog) {
    const CFG_InitialWindowSettings* s = WindowSettings();
    win::Rect own{};
    win::GetWindowRect(dialog, &own);
    // The stored order is left, right, top, bottom. A rectangle without width or height, such as
    // one that was not stored yet, means the window is centred.
    if (s && s->layersRect[1] > s->layersRect[0] && s->layersRect[3] > s->layersRect[2]) {
        int32_t x = s->layersRect[0], y = s->layersRect[2];
        // The dialog's own size is the minimum: a stored width of 200 against an own width of 250
        // gives 250.
        int32_t w = std::max(s->layersRect[1] - s->layersRect[0], own.right - own.left);
        int32_t h = std::max(s->layersRect[3] - s->layersRect[2], own.bottom - own.top);
        vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
        win::MoveWindow(dialog, x, y, w, h, false);
    } else {
        COM_CenterWindow(dialog);
    }
    FitList();
}

void StoreRect(VXHANDLE dialog) {
    const CFG_InitialWindowSettings* s = WindowSettings();
    win::Rect r{};
    if (!s || !win::GetWindowRect(dialog, &r)) return;
    int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
    // A window at (100, 50) of 300 by 400 is stored as 100, 400, 50, 450, the order Place reads.
    const int32_t rect[4] = {x, x + w, y, y + h};
    // An unmoved window writes no settings.
    if (memcmp(rect, s->layersRect, sizeof rect) == 0) return;
    // The settings are read-only here, so a full copy with the new rectangle is stored, which
    // keeps the other fields.
    CFG_InitialWindowSettings copy = *s;
    memcpy(copy.layersRect, rect, sizeof rect);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

// The dialog font and the caption, in the current language.
void Texts(VXHANDLE dialog) {
    DLG_InitDialogFont(dialog, 0);
    char caption[256] = {};
    MSG_LoadStringEx(0, 327, caption, sizeof caption);
    // If the text can't be loaded, the caption stays as it was.
    if (caption[0]) win::SetWindowText(dialog, caption);
}

intptr_t LayersProc(VXHANDLE dialog, uint32_t message, uintptr_t wp, intptr_t lp) {
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        // Must come first: List depends on it, and so do the subclassing and the sizing in Place.
        g_layers.window = dialog;
        COM_SetLayersWnd(dialog);
        if (VXHANDLE list = List())
            g_layers.listProc = reinterpret_cast<win::WndProc>(
                win::SetWindowLongPtr(list, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ListProc)));
        Texts(dialog);
        RES_AdjustSystemMenu(dialog);
        COM_SetDialogId(kHelpLayers);
        Place(dialog);
        return 1;
    }
    case win::WM_DRAWITEM: DrawItem(reinterpret_cast<const win::DrawItemStruct*>(lp)); return 1;
    case win::WM_COMMAND: {
        if (Blocked()) return 0;
        switch (wp & 0xFFFF) {
        // The toggle sees the registered window and destroys it, so cancel closes the window this
        // way.
        case 2: VIW_LayersWin(); return 1;
        case kList:
            if (((wp >> 16) & 0xFFFF) == 2 /* LBN_DBLCLK */ && !SolidPage()) ShowHide(2);
            return 1;
        case kShow:
        case kShowToo: ShowHide(0); return 1;
        case kHide: ShowHide(1); return 1;
        case kToggle: ShowHide(2); return 1;
        case kActivate:
        case kDeactivate: ToggleActive(); return 1;
        case kColour: Colour(); return 1;
        case kExpand: Expand(); return 1;
        case kContract: Contract(); return 1;
        case kConsolidate: Consolidate(); return 1;
        case kInfo: Info(); return 1;
        case kMove: Move(); return 1;
        case kCompare: Compare(); return 1;
        case kHelp: COM_CallHelp(dialog, COM_HELP_CONTEXT, kHelpLayers); return 1;
        case kRefresh: FollowActive(); return 1;
        default: return 0;
        }
    }
    case win::WM_ACTIVATE:
        // The low word is zero when the window loses activation, and the high word is not zero
        // when it is minimised; neither refreshes the list.
        if ((wp & 0xFFFF) != 0 && ((wp >> 16) & 0xFFFF) == 0) {
            FollowActive();
            COM_SetDialogId(kHelpLayers);
        }
        return 0;
    case win::WM_SETFOCUS: COM_SetDialogId(kHelpLayers); return 0;
    case win::WM_SIZE:
        if (win::IsWindowEnabled(COM_GetFrameWnd())) FitList();
        return 0;
    case win::WM_CLOSE: win::SetFocus(COM_GetFrameWnd()); return 1;
    case win::WM_SETCURSOR:
        if (COM_GetHelpMode() != 1) return 0;
        COM_SetQueryCursor();
        return 1;
    case kDisplayChange: VIW_DesktopChanged(dialog); return 0;
    case win::WM_SYSCOMMAND:
    case kInitMenu:
    // While the frame is disabled, the answer 1 keeps the system menu and its commands from
    // working.
    case kInitMenuPopup: return win::IsWindowEnabled(COM_GetFrameWnd()) ? 0 : 1;
    case kSettingsChanged:
        if (wp == kLanguageChanged) Texts(dialog);
        return 1;
    case win::WM_DESTROY:
        // The lines are freed and the position stored while window and list still exist; the state
        // is reset after that, because List needs it.
        Empty();
        StoreRect(dialog);
        if (COM_GetLayersWnd() == dialog) COM_SetLayersWnd(0);
        g_layers = LayersState{};
        COM_UI_Refresh(nullptr);
        return 0;
    default: return 0;
    }
}

// The default dialog handling in turn calls LayersProc, so the class needs no code of its own.
intptr_t ClassProc(VXHANDLE window, uint32_t message, uintptr_t wp, intptr_t lp) {
    return os::dialog::DefDlgProc(window, message, wp, lp);
}

} // namespace

// A collapsed layer "R&D" with sub-layers gives "+R&&D", an expanded one "-R&&D", and a sub-layer
// of that name four spaces and "R&&D". A null name leaves only the mark.
std::string LayerLabel(const char* name, int32_t kind, bool hasSubLayers, bool expanded) {
    std::string label;
    if (kind == 1) label = "    ";
    else label = hasSubLayers ? (expanded ? "-" : "+") : " ";
    for (const char* p = name ? name : ""; *p; ++p) {
        label += *p;
        // A single ampersand shows as itself.
        if (*p == '&') label += '&';
    }
    if (label.size() > kLabelLimit) label.resize(kLabelLimit);
    return label;
}

// Entries are removed when they do not fit the selection and greyed for dynamic layers. One chosen
// line is judged by its own state, several by flags gathered over all of them; the tidying must
// follow the removals, since these leave empty popups and stray separators.
void TrimLayersPopup(VXHANDLE menu) {
    OBJ_Object* docwin = ShownWindow();
    OBJ_Object* page = ShownPage();
    const std::vector<LayerLine*> lines = Lines();
    if (!menu || !docwin || !page || lines.empty()) return;
    const std::vector<int32_t> chosen = PopupLines();
    // Before the trimming greys anything: the test of the popup's commands enables what it keeps.
    const VXHANDLE firstPopup = FirstPopupAvailable(docwin, menu);
    const VXLPARAM current = ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER), currentRaster = ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER);
    if (chosen.size() == 1) {
        const LayerLine& l = *lines[size_t(chosen[0])];
        // For one line, show or hide says plainly what will happen, so the toggle is dropped.
        Remove(menu, kToggle);
        // Comparing and moving need a second line in the list.
        if (lines.size() == 1) Remove(menu, kCompare), Remove(menu, kMove);
        if (ColourRaster(docwin, l)) Remove(menu, kColour);
        if (Dynamic(l)) Grey(menu, kColour), Grey(menu, kActivate), Grey(menu, kMove);
        if (l.kind == 1) {
            Remove(menu, VisibleIn(docwin, l) ? kShowToo : kHide);
            Remove(menu, VisibleIn(docwin, l) ? kShow : kHide);
            // These commands work on whole layers, so a sub-layer line does not offer them.
            for (int32_t id : {kExpand, kContract, kActivate, kDeactivate, kInfo, kConsolidate, kMove}) Remove(menu, id);
        } else {
            const bool subs = !SubLayers(l.object).empty();
            if (!subs) Remove(menu, kConsolidate), Remove(menu, kExpand);
            Remove(menu, l.expanded ? kExpand : kContract);
            const bool visible = VisibleIn(docwin, l);
            if (!visible) Remove(menu, kHide);
            if (visible) Remove(menu, kShowToo), Remove(menu, kShow);
            // Without the permission neither direction is offered, whatever the visibility left
            // above.
            if (!(Permissions(l.object) & kPermShowHide)) Remove(menu, kHide), Remove(menu, kShowToo), Remove(menu, kShow);
            if (In3D(docwin, page)) {
                Remove(menu, kActivate), Remove(menu, kDeactivate);
            } else if (VXLPARAM(l.object) == current || VXLPARAM(l.object) == currentRaster) {
                Remove(menu, kActivate);
            } else {
                Remove(menu, kDeactivate);
                if (!(Permissions(l.object) & kPermActivate)) Remove(menu, kActivate);
            }
        }
    } else {
        // The flags start at the value of an empty set, and each chosen line can only turn them
        // over.
        bool same = true, allPermitted = true, anySub = false, allEdit = true;
        const bool first = VisibleIn(docwin, *lines[size_t(chosen[0])]);
        for (int32_t i : chosen) {
            const LayerLine& l = *lines[size_t(i)];
            same = same && VisibleIn(docwin, l) == first;
            if (l.kind == 0 && !(Permissions(l.object) & kPermShowHide)) allPermitted = false;
            anySub = anySub || l.kind == 1;
            if (l.kind == 0 && !ISL_GetProperty(l.object, DOC_PROP_EDIT_DATA)) allEdit = false;
            if (ColourRaster(docwin, l)) Remove(menu, kColour);
            if (Dynamic(l))
                for (int32_t id : {kColour, kActivate}) {
                    const int32_t e = CSL_CheckCommandEnabling(docwin, page, id, 0x10);
                    if (e != 1 && e != 3) Grey(menu, id);
                }
        }
        if (!allPermitted) Remove(menu, kShowToo), Remove(menu, kHide), Remove(menu, kShow);
        // Two visible lines keep only hide, two hidden ones only show. One visible and one hidden
        // line keep show, hide and toggle, as each of them then does something different.
        if (same && allPermitted) {
            Remove(menu, kToggle);
            if (first) Remove(menu, kShowToo), Remove(menu, kShow);
            else Remove(menu, kHide);
        }
        for (int32_t id : {kActivate, kDeactivate, kMove, kInfo, kExpand, kContract}) Remove(menu, id);
        // A single sub-layer among the chosen lines rules out comparing and consolidating.
        if (anySub) Remove(menu, kCompare), Remove(menu, kConsolidate);
        if (!allEdit) Remove(menu, kConsolidate);
    }
    if (current) Remove(menu, kCompare);
    TidyPopups(menu);
    UnlabelFirstPopup(menu, firstPopup);
    // Comes last, because a removed popup can leave the separators around it next to each other.
    TidySeparators(menu);
}

} // namespace vx::views

using namespace vx::views;

// VIW_LayersWin calls this each time it opens the window and ignores the answer, since registering
// the same class name again fails without harm.
uint32_t VIW_RegisterLayersWnd(void) {
    win::WndClass c;
    c.name = "Vexilor:LayersClass";
    c.proc = reinterpret_cast<win::WndProc>(&ClassProc);
    c.windowExtra = os::dialog::DLGWINDOWEXTRA;
    c.instance = vx::ui::CoreModule();
    return win::RegisterClassEx(c) ? 1u : 0u;
}

// Opens the window if it is closed and closes it if it is open; both answer 0, and a window that
// can't be made answers -1.
int32_t VIW_LayersWin(void) try {
    if (VXHANDLE w = COM_GetLayersWnd()) {
        // The registration is cleared before the window goes, so an update that arrives during the
        // destruction finds no window and returns.
        COM_SetLayersWnd(0);
        win::DestroyWindow(w);
        return 0;
    }
    VIW_RegisterLayersWnd();
    const VXHANDLE frame = COM_GetFrameWnd();
    const VXHANDLE w = DLG_CreateDialogParamUI(vx::ui::CoreModule(), "LayersWin", frame, LayersProc, 0);
    if (!w) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("LayersWin"), 0);
        return -1;
    }
    // A tool window is not left standing alone while the frame itself is hidden.
    if (frame && !win::IsWindowVisible(frame)) win::ShowWindow(w, win::SW_HIDE);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

void VIW_UpdateLayersWin(OBJ_Object* docwin, OBJ_Object* page) try {
    const VXHANDLE registered = COM_GetLayersWnd();
    // The flag turns away calls that come in while the list is being filled, which would otherwise
    // empty it halfway.
    if (!registered || g_layers.refilling) return;
    // Another list registered in the window's place is only repainted.
    if (registered != g_layers.window) {
        std::string cls = win::GetClassName(registered);
        // The class name is compared in capitals, since window class names do not depend on case.
        std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (cls == "LISTBOX") win::InvalidateRect(registered, nullptr, false);
        return;
    }
    if (!List()) return;
    g_layers.refilling = true;
    OBJ_Object* descriptor =
        docwin && page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) : nullptr;
    // The cheap comparison comes first, and the walk over page and list runs only for the same
    // descriptor. When both agree a repaint is enough, which keeps selection and scroll position.
    if (descriptor && descriptor == g_layers.descriptor && Agrees(page)) {
        win::InvalidateRect(List(), nullptr, false);
    } else if (descriptor) {
        // Stored before the filling, so the lines can already be drawn against the new page and
        // window.
        g_layers.descriptor = descriptor;
        Fill(page);
    } else {
        g_layers.descriptor = nullptr;
        Empty();
    }
    g_layers.refilling = false;
} VX_ON_ALLOC_FAILURE()

VXHANDLE VIW_GetInstance(void) { return VXHANDLE(vx::ui::CoreModule()); }

int32_t VIW_InvalidateLayersWin(OBJ_Object*, OBJ_Object*, int32_t) { return 1; }
