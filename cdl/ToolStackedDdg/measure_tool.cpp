// The 3D measurement tool window and its panes. The plug-in's words are 32 bits: the document
// window goes as its object id and the result record as the handle of its global memory
// block, which the window allocates zeroed, reads within its 176 bytes and frees.
#include "measure_tool.h"

#include <new>

#include "cdl_app.h"
#include "os/controls.h"
#include "threed_support.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gmem;

namespace {

constexpr uint32_t kTemplate = 502;
constexpr int32_t kHelpContext = 1278;
constexpr uint32_t BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1;
// List order: message, pane template.
const struct { int32_t message; uint32_t pane; } kTools[7] = {
    {3492, 10045}, {3488, 503}, {3489, 504}, {3490, 10041}, {3491, 10040}, {3487, 501}, {3493, 10046},
};
// Indexed by unit code minus one, which is also the position in the linear units list: code 3 is
// position 2, message 1310.
const int32_t kLinearNames[5] = {1307, 1298, 1310, 1308, 1301};

// The one open tool window. It is set by the create call before the window exists and cleared on
// WM_DESTROY; the exported calls reach the panes through it.
struct ToolState {
    SMeasureToolWnd* open = nullptr;
} g_tool;

const CFG_3DSettings* ThreeDSettings() { return static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0)); }
// Missing settings count as off. While this is on, the tool does not become active through
// OnUpdate and its check box stays disabled there.
bool NativeRender() {
    const CFG_3DSettings* s = ThreeDSettings();
    return s && s->nativeAcisRender;
}
// A control the template lacks is passed over without an error.
void SetEditText(HWND pane, int32_t id, const std::string& text) {
    if (HWND c = ow::GetDlgItem(pane, id)) ow::SetWindowText(c, text);
}
std::string EditText(HWND pane, int32_t id) {
    HWND c = ow::GetDlgItem(pane, id);
    return c ? ow::GetWindowText(c) : std::string();
}

} // namespace

SMeasureToolWnd* MeasureTool() { return g_tool.open; }

// ---- the window ----

SMeasureToolWnd::SMeasureToolWnd(HWND parent) : SToolWindow(kTemplate, parent, kToolPlaceholder) {}

// The panes hold copies of the record's handle, so they go before the block is freed.
SMeasureToolWnd::~SMeasureToolWnd() {
    DestroyPanes();
    if (record) og::GlobalFree(record);
    record = 0;
}

// Templates 503 and 10045 share one class, which picks its control ids by template. An unknown id
// and a failed allocation both give null, which AddPane takes as failure.
SStackPane* SMeasureToolWnd::CreatePane(uint32_t templateId) {
    switch (templateId) {
    case 501: return new (std::nothrow) SDistanceMeasurePane(this);
    case 504: return new (std::nothrow) SResultMeasurePane(this);
    case 503: case 10045: return new (std::nothrow) SOptionMeasurePane(templateId, this);
    case 10041: return new (std::nothrow) SArcMeasurePane(this);
    case 10040: return new (std::nothrow) SAngleMeasurePane(this);
    case 10046: return new (std::nothrow) SMinDistanceMeasurePane(this);
    default: return nullptr;
    }
}

// Each call first sets a base state, linear units on and the other two off, then adds what the
// shown pane needs. Pane 10041 ends with all three enabled, pane 10040 with angle units only.
// Hiding a pane returns the controls to the base state.
void SMeasureToolWnd::OnPaneShown(uint32_t templateId, bool shown) {
    ow::EnableWindow(Item(kToolCalibrate), false);
    ow::EnableWindow(Item(kToolLinear), true);
    ow::EnableWindow(Item(kToolAngle), false);
    if (!shown) return;
    if (templateId == 501) ow::EnableWindow(Item(kToolCalibrate), true);
    if (templateId == 10041) ow::EnableWindow(Item(kToolCalibrate), true), ow::EnableWindow(Item(kToolAngle), true);
    if (templateId == 10040) ow::EnableWindow(Item(kToolLinear), false), ow::EnableWindow(Item(kToolAngle), true);
}

// The order matters: the lists are filled before a selection is set in them, and units, accuracy
// and record are ready before AddPane, since a pane copies the host's units and record handle
// while it is created.
bool SMeasureToolWnd::OnInitDialog() {
    SDialog::OnInitDialog();
    const struct { int32_t id, message; } texts[] = {{10042, 3494}, {10005, 2924}, {kToolActive, 3475},
                                                     {kToolCalibrate, 3496}, {2, 591}, {kToolReset, 3495}, {9, 314}};
    for (const auto& t : texts) cdl_SetDlgItemTextId(hwnd_, t.id, t.message);
    ow::SendMessage(hwnd_, os::dialog::DM_SETDEFID, 10042, 0);
    RES_AdjustSystemMenu(hwnd_);
    FillLists();
    HWND list = Item(kToolList);
    ow::SendMessage(list, ow::LB_SETCURSEL, 0, 0);
    HWND linear = Item(kToolLinear), angle = Item(kToolAngle);
    const CFG_3DSettings* s = ThreeDSettings();
    // The configured unit is the default, and 3 stands in when there are no settings. For an
    // active 3D page the plug-in's answer replaces it, unless that answer is 0.
    int32_t units = s ? s->linearUnit : 3;
    if (OBJ_Object* active = COM_GetActiveDocwin())
        if (OBJ_Object* p = PageOfDocwin(active); p && ISL_Is3D(p))
            if (const int32_t answer = ACIS_PreProcess(34, ObjectId(p), 0, 1)) units = answer;
    ow::SendMessage(linear, oc::CB_SETCURSEL, uintptr_t(units - 1), 0);
    const auto* places = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ow::SendMessage(angle, oc::CB_SETCURSEL, places && places->measureTool3DAngularUnits == 17 ? 1 : 0, 0);
    // Read back from the list instead of taken from units: a code outside the list leaves nothing
    // selected, LinearUnits() then gives 0, and linearUnits falls back to 3. Both start values are
    // kept so that WM_DESTROY can tell whether the user changed a unit.
    startLinear = LinearUnits();
    startAngle = places ? places->measureTool3DAngularUnits : 16;
    linearUnits = startLinear > 0 ? startLinear : 3;
    angleUnits = ow::SendMessage(angle, oc::CB_GETCURSEL, 0, 0) == 1 ? 17 : 16;
    accuracy = s ? s->accuracy : 3;
    record = og::GlobalAlloc(og::GHND, kResultRecordBytes);
    for (const auto& t : kTools) AddPane(t.pane);
    ShowPane(kTools[0].pane);
    RestorePlacement(hwnd_, kPlaceMeasureTool, 4);
    SetText(MessageText(3486, 80) + "  -  " + MessageText(kTools[0].message, 80));
    return true;
}

void SMeasureToolWnd::FillLists() {
    HWND list = Item(kToolList), linear = Item(kToolLinear), angle = Item(kToolAngle);
    // The selections are read before the lists are emptied, since a reset drops them. On the first
    // call the lists are empty, the answers are negative, and nothing is selected again.
    const intptr_t at = ow::SendMessage(list, ow::LB_GETCURSEL, 0, 0), l = ow::SendMessage(linear, oc::CB_GETCURSEL, 0, 0),
                   a = ow::SendMessage(angle, oc::CB_GETCURSEL, 0, 0);
    ow::SendMessage(list, ow::LB_RESETCONTENT, 0, 0);
    ow::SendMessage(linear, oc::CB_RESETCONTENT, 0, 0);
    ow::SendMessage(angle, oc::CB_RESETCONTENT, 0, 0);
    for (const auto& t : kTools) ow::SendMessage(list, ow::LB_ADDSTRING, 0, intptr_t(MessageText(t.message, 80).c_str()));
    for (int32_t m : kLinearNames) ow::SendMessage(linear, oc::CB_ADDSTRING, 0, intptr_t(MessageText(m, 80).c_str()));
    for (int32_t m : {1299, 1315}) ow::SendMessage(angle, oc::CB_ADDSTRING, 0, intptr_t(MessageText(m, 80).c_str()));
    if (at >= 0) ow::SendMessage(list, ow::LB_SETCURSEL, uintptr_t(at), 0);
    if (l >= 0) ow::SendMessage(linear, oc::CB_SETCURSEL, uintptr_t(l), 0);
    if (a >= 0) ow::SendMessage(angle, oc::CB_SETCURSEL, uintptr_t(a), 0);
}

void SMeasureToolWnd::OnTextsChanged() {
    const struct { int32_t id, message; } texts[] = {{10042, 3494}, {10005, 2924}, {kToolActive, 3475},
                                                     {kToolCalibrate, 3496}, {2, 591}, {kToolReset, 3495}, {9, 314}};
    for (const auto& t : texts) cdl_SetDlgItemTextId(hwnd_, t.id, t.message);
    FillLists();
    const intptr_t at = ow::SendMessage(Item(kToolList), ow::LB_GETCURSEL, 0, 0);
    SetText(at >= 0 && at < 7 ? MessageText(3486, 80) + "  -  " + MessageText(kTools[at].message, 80) : MessageText(3486, 80));
    // Hidden panes get the refresh too, so their texts are already right when they are shown
    // later.
    for (const auto& t : kTools)
        if (SStackPane* p = PaneOf(t.pane); p && p->Handle()) ow::SendMessage(p->Handle(), kRefreshMessage, 21, 0);
}

// List positions count from 0 and unit codes from 1. With nothing selected the list answers -1, so
// the result is 0.
int32_t SMeasureToolWnd::LinearUnits() const { return int32_t(ow::SendMessage(Item(kToolLinear), oc::CB_GETCURSEL, 0, 0)) + 1; }

// Decides whether the Active box may be ticked. It does not ask whether the measuring tool is the
// current one, since ticking the box is what turns that tool on.
bool SMeasureToolWnd::Allowed() const {
    return docwin && page && In3DView(docwin, page) && IsSolidModelPage(page) && !NativeRender();
}

// Values 20 and 21 survive the clearing. The kind becomes 0, so the callers finish with the
// visible pane's Reset, which writes its own kind again.
void SMeasureToolWnd::ClearRecord() const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!record || !og::Read(record, &data, &size)) return;
    MeasureResult r = ReadResult(data, size);
    const double keep20 = r.v[20], keep21 = r.v[21];
    r = MeasureResult{};
    r.v[20] = keep20, r.v[21] = keep21;
    WriteResult(r, const_cast<uint8_t*>(data), size);
}

// Sent only while the tool is active on a 3D view. The record goes as its handle, cut to 32 bits.
void SMeasureToolWnd::SendClear() const {
    if (active && docwin && page && In3DView(docwin, page)) ACIS_PreProcess(14, docwinId, int32_t(record), 300);
}

// Switches to a tool by its place in kTools; an index outside 0 to 6 becomes 0. The old pane is
// hidden before the record is cleared, and the new one gets its units before Reset. Reset comes
// last because it blanks the fields that the unit calls may have filled, writes the pane's kind
// and asks for the first pick.
void SMeasureToolWnd::SelectTool(int32_t index) {
    if (index < 0 || index > 6) index = 0;
    tool = index;
    ow::SendMessage(Item(kToolList), ow::LB_SETCURSEL, uintptr_t(index), 0);
    if (SStackPane* v = Visible()) HidePane(v);
    ClearRecord();
    SendClear();
    ShowPane(kTools[index].pane);
    SetText(MessageText(3486, 80) + "  -  " + MessageText(kTools[index].message, 80));
    linearUnits = LinearUnits();
    angleUnits = ow::SendMessage(Item(kToolAngle), oc::CB_GETCURSEL, 0, 0) == 1 ? 17 : 16;
    if (SStackPane* v = Visible()) {
        v->SetUnits(linearUnits);
        v->SetAngleUnits(angleUnits);
    }
    // The plug-in is told the display unit before Reset asks it for a pick.
    ACIS_PreProcess(34, pageId, linearUnits, 2);
    if (SStackPane* v = Visible()) v->Reset();
}

void SMeasureToolWnd::EnableControls(bool activeBox) {
    ow::SendMessage(Item(kToolActive), BM_SETCHECK, active ? 1 : 0, 0);
    if (SStackPane* v = Visible()) {
        // This shows or hides the pane's window without touching the host's visible flag.
        // Visible() therefore still finds the pane while the tool is off, and the same pane comes
        // back when it is turned on.
        if (active) ow::ShowWindow(v->Handle(), ow::SW_SHOW), v->OnShow();
        else ow::ShowWindow(v->Handle(), ow::SW_HIDE);
    }
    // The Close and Help buttons are not in this list, so they keep working while the tool is off.
    for (int32_t id : {kToolList, kToolCalibrate, kToolLinear, kToolReset}) ow::EnableWindow(Item(id), active);
    ow::EnableWindow(Item(kToolActive), activeBox);
}

void SMeasureToolWnd::OnUpdate() {
    OBJ_Object* d = COM_GetActiveDocwin();
    OBJ_Object* p = PageOfDocwin(d);
    // The document, page and their ids are replaced together and before SelectTool, whose clearing
    // and unit calls send these ids to the plug-in.
    docwin = d, page = p, docwinId = ObjectId(d), pageId = ObjectId(p);
    active = d && p && VIW_GetCurrentTool(d) == kMeasureToolCommand && IsSolidModelPage(p) && !NativeRender();
    // The plug-in answers with the tool index for this page; SelectTool turns an answer outside
    // the list into the first tool.
    if (active) SelectTool(ACIS_PreProcess(33, pageId));
    ow::ShowWindow(hwnd_, ow::SW_SHOW);
    if (SStackPane* v = Visible()) ow::SendMessage(v->Handle(), kRefreshMessage, 20, 0);
    EnableControls(Allowed());
}

// The members take the given document and page even if the tool was already off. The plug-in is
// told, and the view refreshed, only on a change from active to inactive, so a repeated call sends
// nothing more.
void SMeasureToolWnd::Deactivate(OBJ_Object* d, OBJ_Object* p) {
    docwin = d, page = p, docwinId = ObjectId(d), pageId = ObjectId(p);
    const bool box = d && p && In3DView(d, p);
    const bool was = active;
    if (was) {
        // Cleared before EnableControls, which hides the pane and unticks the box according to
        // this flag.
        active = false;
        if (d && p) ACIS_PreProcess(14, docwinId, int32_t(record), 301);
    }
    EnableControls(box);
    if (was && d) COM_UI_Refresh(d);
}

void SMeasureToolWnd::Close() {
    // Noted before the window goes: after DestroyWindow this function uses the local variable and
    // no member.
    OBJ_Object* noted = COM_GetActiveDocwin();
    COM_Update3DMeasToolStatus();
    docwin = page = nullptr;
    // The registered handle is cleared only if it is this window's, so another window's
    // registration stays.
    if (COM_Get3DMeasurementTools() == hwnd_) COM_Set3DMeasurementTools(0);
    ow::DestroyWindow(hwnd_);
    if (noted) COM_UI_Refresh(noted);
}

bool SMeasureToolWnd::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kToolList:
        if (code == ow::LBN_SELCHANGE) SelectTool(int32_t(ow::SendMessage(Item(kToolList), ow::LB_GETCURSEL, 0, 0)));
        return true;
    case kToolLinear:
        if (code == oc::CBN_SELCHANGE) {
            // The pane is converted and redrawn first, then the plug-in gets the new unit. The
            // record needs no change, since it is kept in model units.
            linearUnits = LinearUnits();
            if (SStackPane* v = Visible()) v->SetUnits(linearUnits);
            ACIS_PreProcess(34, pageId, linearUnits, 2);
        }
        return true;
    case kToolAngle:
        if (code == oc::CBN_SELCHANGE) {
            angleUnits = ow::SendMessage(Item(kToolAngle), oc::CB_GETCURSEL, 0, 0) == 1 ? 17 : 16;
            if (SStackPane* v = Visible()) v->SetAngleUnits(angleUnits);
        }
        return true;
    case kToolActive: {
        // The flag follows the box. Ticking it makes measuring the document's current tool and
        // starts with the first entry in the list, whichever was chosen before. Unticking gives
        // the document tool 1561 and sends the plug-in command 301.
        active = ow::SendMessage(Item(kToolActive), BM_GETCHECK, 0, 0) == 1;
        if (active) {
            if (docwin) CSL_SetDocwinTool(docwin, page, kMeasureToolCommand);
            SelectTool(0);
        } else {
            if (docwin) CSL_SetDocwinTool(docwin, page, 1561);
            if (docwin && page) ACIS_PreProcess(14, docwinId, int32_t(record), 301);
        }
        const CFG_3DSettings* s = ThreeDSettings();
        accuracy = s ? s->accuracy : 3;
        // The box stays enabled in both cases, so the tool can be turned on again from here.
        EnableControls(true);
        if (docwin) COM_UI_Refresh(docwin);
        return true;
    }
    case kToolReset: {
        ClearRecord();
        SendClear();
        const CFG_3DSettings* s = ThreeDSettings();
        ow::SendMessage(Item(kToolLinear), oc::CB_SETCURSEL, uintptr_t((s ? s->linearUnit : 3) - 1), 0);
        // Setting a list's selection by message sends no change notice, so the handler is called
        // directly to pass the unit to the pane and the plug-in.
        OnCommand(kToolLinear, oc::CBN_SELCHANGE);
        ow::SendMessage(Item(kToolAngle), oc::CB_SETCURSEL, 0, 0);
        OnCommand(kToolAngle, oc::CBN_SELCHANGE);
        accuracy = s ? s->accuracy : 3;
        // Comes after the unit changes, as those redraw the pane; the fields are left empty and a
        // new pick is asked for.
        if (SStackPane* v = Visible()) v->Reset();
        return true;
    }
    case kToolCalibrate: {
        SCalibrateDlg dlg(hwnd_);
        dlg.DoModal();
        return true;
    }
    case 2: Close(); return true;
    case 9: COM_CallHelp(COM_GetFrameWnd(), 1, kHelpContext); return true;
    default: return SModelessDialog::OnCommand(id, code);
    }
}

bool SMeasureToolWnd::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    if (m == ow::WM_CLOSE) {
        Close();
        *result = 0;
        return true;
    }
    if (m == ow::WM_DESTROY) {
        // The placement and the two selections are read here, while the window and its controls
        // still exist.
        KeepPlacement(hwnd_, kPlaceMeasureTool);
        const int32_t linear = LinearUnits(), angle = ow::SendMessage(Item(kToolAngle), oc::CB_GETCURSEL, 0, 0) == 1 ? 17 : 16;
        if (auto* places = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
            places && (linear != startLinear || angle != startAngle)) {
            // The settings are written back as a whole record, so a copy keeps the other fields.
            // With both units as they were at the start nothing is written.
            CFG_InitialWindowSettings copy = *places;
            copy.measureTool3DLinearUnits = linear;
            copy.measureTool3DAngularUnits = angle;
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
        }
        DestroyPanes();
        // The pointer is cleared only if it still names this window, so a newer one stays
        // reachable.
        if (g_tool.open == this) g_tool.open = nullptr;
        return false;
    }
    return SModelessDialog::OnMessage(m, wp, lp, result);
}

// ---- the distance pane ----

bool SDistanceMeasurePane::OnInitDialog() {
    SStackPane::OnInitDialog();
    cdl_SetDlgItemTextId(hwnd_, 10023, 3497);
    // Both lists get the same four entries in the same order; Kind() uses their positions as row
    // and column.
    for (int32_t combo : {10015, 10016}) {
        for (int32_t m : {3500, 3501, 3502, 3503})
            ow::SendMessage(Item(combo), oc::CB_ADDSTRING, 0, intptr_t(MessageText(m, 80).c_str()));
        ow::SendMessage(Item(combo), oc::CB_SETCURSEL, 0, 0);
    }
    // The result tree stays disabled until both sides have been picked.
    ow::EnableWindow(Item(10021), false);
    SetKind(1);
    return true;
}

// Row is the first list and column the second, and each pair has its own code from 1 to 16. The
// order counts: positions 1 and 2 give 9, positions 2 and 1 give 11. A list without a selection
// counts as position 0.
int32_t SDistanceMeasurePane::Kind() const {
    static const int32_t table[4][4] = {{1, 2, 3, 4}, {5, 8, 9, 10}, {6, 11, 13, 14}, {7, 12, 15, 16}};
    const auto sel = [&](int32_t id) {
        const intptr_t i = ow::SendMessage(Item(id), oc::CB_GETCURSEL, 0, 0);
        return i >= 0 && i < 4 ? int(i) : 0;
    };
    return table[sel(10015)][sel(10016)];
}

// The three fields of a side have consecutive ids, 10008 to 10010 and 10011 to 10013. The tree is
// emptied whichever side is cleared, as the distance depends on both.
void SDistanceMeasurePane::ClearSide(int32_t s) {
    const int32_t first = s == 1 ? 10008 : 10011;
    for (int i = 0; i < 3; ++i) SetEditText(hwnd_, first + i, "");
    ow::SendMessage(Item(10021), oc::TVM_DELETEITEM, 0, intptr_t(oc::TVI_ROOT));
    ow::EnableWindow(Item(10021), false);
}

// Side 1 takes values 1 to 3 of the record, side 2 values 4 to 6.
void SDistanceMeasurePane::FillSide(int32_t s, const MeasureResult& r) {
    const int32_t base = s == 1 ? 1 : 4, first = s == 1 ? 10008 : 10011;
    for (int i = 0; i < 3; ++i) SetEditText(hwnd_, first + i, Format(r.v[base + i]));
}

void SDistanceMeasurePane::ShowDistance(const MeasureResult& r) {
    HWND tree = Item(10021);
    // The old tree is removed first, so there is one root at a time: the distance, value 10, with
    // the three differences, values 7 to 9, below it.
    ow::SendMessage(tree, oc::TVM_DELETEITEM, 0, intptr_t(oc::TVI_ROOT));
    oc::TvInsert in;
    in.item.mask = oc::TVIF_TEXT;
    in.item.text = MessageText(372, 80) + " " + Format(r.v[10]);
    const oc::HTREEITEM root = oc::HTREEITEM(ow::SendMessage(tree, oc::TVM_INSERTITEMW, 0, intptr_t(&in)));
    const char* labels[3] = {"deltaX:  ", "deltaY:  ", "deltaZ:  "};
    for (int i = 0; i < 3; ++i) {
        oc::TvInsert c;
        c.parent = root;
        c.item.mask = oc::TVIF_TEXT | oc::TVIF_IMAGE;
        c.item.image = 1;
        c.item.text = labels[i] + Format(r.v[7 + i]);
        ow::SendMessage(tree, oc::TVM_INSERTITEMW, 0, intptr_t(&c));
    }
    // Expanded after the children are in, because an empty root has nothing to open.
    ow::SendMessage(tree, oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(root));
}

// The side, 1 or 2, goes as the plug-in's command. Unlike the panes that use PickFor, this one
// asks for nothing while the tool is inactive.
int32_t SDistanceMeasurePane::RequestPick() {
    auto* tool = static_cast<SMeasureToolWnd*>(host);
    if (!tool || !tool->active) return 0;
    return ACIS_PreProcess(14, ObjectId(COM_GetActiveDocwin()), int32_t(record), side);
}

void SDistanceMeasurePane::Reset() {
    ClearSide(1), ClearSide(2);
    side = 1, completed = false;
    // The kind is written before the request, so the block handed over already says what is to be
    // measured. The other panes' Reset keeps the same order.
    SetKind(Kind());
    RequestPick();
}

// Runs once for each finished pick. The first fills side 1 and moves on to side 2; the second
// fills side 2, shows the distance and returns to side 1. Both end by asking for the next pick, so
// measuring goes on until the tool is changed or turned off.
void SDistanceMeasurePane::OnPick() {
    const MeasureResult r = Shown();
    if (side == 1) {
        FillSide(1, r);
        side = 2;
    } else {
        FillSide(2, r);
        ow::EnableWindow(Item(10021), true);
        ShowDistance(r);
        completed = true;
        side = 1;
    }
    RequestPick();
}

// Fills the fields again from the record, so a unit change needs no new pick. completed is tested
// first because side is back at 1 after a full measurement and would not tell that both points are
// there.
void SDistanceMeasurePane::Redisplay() {
    if (!hwnd_) return;
    ClearSide(1), ClearSide(2);
    const MeasureResult r = Shown();
    if (completed) {
        FillSide(1, r), FillSide(2, r);
        ow::EnableWindow(Item(10021), true);
        ShowDistance(r);
    } else if (side == 2) {
        FillSide(1, r);
    }
}

bool SDistanceMeasurePane::OnCommand(int32_t id, int32_t code) {
    if ((id == 10015 || id == 10016) && code == oc::CBN_SELCHANGE) {
        const int32_t mine = id == 10015 ? 1 : 2, other = 3 - mine;
        ClearSide(mine);
        // A changed choice makes its own side's point out of date. After a full measurement the
        // other point goes as well, and a new one begins.
        if (completed) ClearSide(other), completed = false;
        const int32_t otherZ = other == 1 ? 10010 : 10013;
        side = EditText(hwnd_, otherZ).empty() ? mine : other;
        SetKind(Kind());
        RequestPick();
        return true;
    }
    return SStackPane::OnCommand(id, code);
}

// ---- the point pane ----

int32_t SResultMeasurePane::RequestPick() {
    return ACIS_PreProcess(14, ObjectId(COM_GetActiveDocwin()), int32_t(record), 1);
}

// Blanks the fields and sets kind 33 before asking, so the plug-in gets the block with this pane's
// kind in it.
void SResultMeasurePane::Reset() {
    for (int32_t id : {10033, 10034, 10035}) SetEditText(hwnd_, id, "");
    SetKind(33);
    RequestPick();
}

void SResultMeasurePane::OnPick() {
    Redisplay();
    RequestPick();
}

void SResultMeasurePane::Redisplay() {
    if (!hwnd_) return;
    const MeasureResult r = Shown();
    // Three zeros are taken as a record with no point in it, which keeps the fields blank when the
    // unit is changed before a pick.
    if (!r.v[1] && !r.v[2] && !r.v[3]) return;
    for (int i = 0; i < 3; ++i) SetEditText(hwnd_, 10033 + i, Format(r.v[1 + i]));
}

// ---- captions and unit names ----

std::string LinearUnitName(int32_t units) {
    // The range is tested before the table is used; a code outside 1 to 5 gives an empty name.
    return units >= 1 && units <= 5 ? MessageText(kLinearNames[units - 1], 80) : std::string();
}
std::string AngleUnitName(int32_t units) { return MessageText(units == 17 ? 1315 : 1299, 80); }

std::string MeasureCaption(const std::string& unitName, const std::string& suffix) {
    std::string head = MessageText(3522, 80);
    // The message may bring its own colon, which would end up before the bracket. With a message
    // "Size:", unit "mm" and no suffix the caption is "Size (mm) : ".
    if (!head.empty() && head.back() == ':') head.pop_back();
    return head + " (" + unitName + suffix + ") : ";
}

namespace {
// Sends a command with the pane's record for the document that is active now, which need not be
// the one the window noted last. It does not look at the tool's active flag.
int32_t PickFor(const SStackPane* pane, int32_t command) {
    return ACIS_PreProcess(14, ObjectId(COM_GetActiveDocwin()), int32_t(pane->record), command);
}
bool SolidActive() {
    OBJ_Object* d = COM_GetActiveDocwin();
    return d && IsSolidModelPage(PageOfDocwin(d)) && !NativeRender();
}
} // namespace

// ---- the length and area panes ----

SOptionMeasurePane::SOptionMeasurePane(uint32_t templateId, SStackHost* h) : SStackPane(templateId, h) {
    // The two templates have the same controls under different ids. They are chosen once here, so
    // the other methods serve both panes.
    if (templateId == 10045) valueId_ = 10063, groupId_ = 10062, checkId_ = 10103, secondId_ = 10104;
    else valueId_ = 10002, groupId_ = 10006, checkId_ = 10100, secondId_ = 10102;
}

bool SOptionMeasurePane::OnInitDialog() {
    SStackPane::OnInitDialog();
    if (Area()) SetEditText(hwnd_, 10097, MessageText(2235, 80) + ":");
    else cdl_SetDlgItemTextId(hwnd_, 10096, 3601);
    cdl_SetDlgItemTextId(hwnd_, checkId_, 3653);
    // Called for the caption it writes. The redraw it also causes leaves the fields alone, since a
    // fresh record holds zeros.
    SetUnits(linearUnits);
    return true;
}

void SOptionMeasurePane::SetUnits(int32_t units) {
    SStackPane::SetUnits(units);
    SetEditText(hwnd_, groupId_, MeasureCaption(LinearUnitName(units), Area() ? MessageText(1293, 80) : std::string()));
}

int32_t SOptionMeasurePane::RequestPick() { return PickFor(this, 1); }

void SOptionMeasurePane::Reset() {
    SetEditText(hwnd_, valueId_, ""), SetEditText(hwnd_, secondId_, "");
    ow::SendMessage(Item(checkId_), BM_SETCHECK, 0, 0);
    option = false;
    // The plug-in has its own copy of the option's state: 302 goes out when the box is ticked, 303
    // when it is cleared. Unticking the box here has to be followed by 303, or the two would
    // differ.
    PickFor(this, 303);
    SetKind(Area() ? 35 : 34);
    RequestPick();
}

bool SOptionMeasurePane::OnCommand(int32_t id, int32_t code) {
    if (id != checkId_) return SStackPane::OnCommand(id, code);
    option = ow::SendMessage(Item(checkId_), BM_GETCHECK, 0, 0) == 1;
    if (option) {
        // The second field is not filled yet; it gets its value with the next pick or redraw while
        // the option is on.
        PickFor(this, 302);
    } else {
        SetEditText(hwnd_, secondId_, "");
        PickFor(this, 303);
    }
    return true;
}

void SOptionMeasurePane::OnUpdate() {
    // The command is sent only if a solid model page is active and native rendering is off; the
    // box and the flag are cleared in either case.
    if (SolidActive()) PickFor(this, 303);
    ow::SendMessage(Item(checkId_), BM_SETCHECK, 0, 0);
    option = false;
}

void SOptionMeasurePane::Redisplay() {
    if (!hwnd_) return;
    const MeasureResult r = Shown();
    const int32_t main = Area() ? 12 : 11;
    // A zero main value is taken as nothing measured yet, so the fields stay as they are.
    if (r.v[main] == 0) return;
    SetEditText(hwnd_, valueId_, Format(r.v[main]));
    if (option) SetEditText(hwnd_, secondId_, Format(r.v[14]));
}

void SOptionMeasurePane::OnPick() {
    const MeasureResult r = Shown();
    const int32_t main = Area() ? 12 : 11;
    SetEditText(hwnd_, valueId_, Format(r.v[main]));
    if (option) SetEditText(hwnd_, secondId_, Format(r.v[14]));
    // The pane that measures areas asks for the next pick at once, while the other one only
    // redraws.
    if (Area()) RequestPick();
    else Redisplay();
}

// ---- the arc pane ----

bool SArcMeasurePane::OnInitDialog() {
    SStackPane::OnInitDialog();
    const struct { int32_t id, message; } texts[] = {{10074, 3519}, {10072, 3522}, {10075, 3521}, {10076, 3602},
                                                     {10077, 3601}, {10078, 619}};
    for (const auto& t : texts) cdl_SetDlgItemTextId(hwnd_, t.id, t.message);
    ow::SendMessage(Item(10060), oc::CB_ADDSTRING, 0, intptr_t(MessageText(3524, 80).c_str()));
    ow::SendMessage(Item(10060), oc::CB_SETCURSEL, 0, 0);
    SetEditText(hwnd_, 10093, LinearUnitName(linearUnits));
    SetEditText(hwnd_, 10085, AngleUnitName(angleUnits));
    return true;
}

void SArcMeasurePane::SetUnits(int32_t units) {
    // The base call stores the unit and redraws the values; the unit's name beside them is this
    // pane's own and is written after it.
    SStackPane::SetUnits(units);
    SetEditText(hwnd_, 10093, LinearUnitName(units));
}
void SArcMeasurePane::SetAngleUnits(int32_t units) {
    SStackPane::SetAngleUnits(units);
    SetEditText(hwnd_, 10085, AngleUnitName(units));
}

int32_t SArcMeasurePane::RequestPick() { return PickFor(this, 1); }

void SArcMeasurePane::Reset() {
    for (int32_t id : {10061, 10062, 10063, 10064, 10067, 10069}) SetEditText(hwnd_, id, "");
    ow::SendMessage(Item(10060), oc::CB_SETCURSEL, 0, 0);
    SetKind(36);
    RequestPick();
}

bool SArcMeasurePane::OnCommand(int32_t id, int32_t code) {
    if (id == 10060 && code == oc::CBN_SELCHANGE) {
        // The same fields are blanked as in Reset, but the list is left alone, so the user's
        // choice stays.
        for (int32_t e : {10061, 10062, 10063, 10064, 10067, 10069}) SetEditText(hwnd_, e, "");
        SetKind(36);
        RequestPick();
        return true;
    }
    return SStackPane::OnCommand(id, code);
}

void SArcMeasurePane::Redisplay() {
    if (!hwnd_) return;
    const MeasureResult r = Shown();
    // Value 18 is zero while no arc has been measured, and the blank fields are then kept.
    if (r.v[18] == 0) return;
    const struct { int32_t id, value; } shown[] = {{10061, 15}, {10062, 16}, {10063, 17}, {10064, 18}, {10067, 11}, {10069, 19}};
    for (const auto& s : shown) SetEditText(hwnd_, s.id, Format(r.v[s.value]));
}

void SArcMeasurePane::OnPick() {
    const MeasureResult r = Shown();
    // Values 15 to 18 and 11 are converted as lengths and 19 as an angle. This handler has no zero
    // test, so a pick replaces all six fields.
    const struct { int32_t id, value; } shown[] = {{10061, 15}, {10062, 16}, {10063, 17}, {10064, 18}, {10067, 11}, {10069, 19}};
    for (const auto& s : shown) SetEditText(hwnd_, s.id, Format(r.v[s.value]));
    RequestPick();
}

// ---- the angle pane ----

namespace {
// In list order: the position chosen in list 10086 picks the row, and its kind goes into the
// record. Row 0 has kind 38, the one Reset writes.
const struct { int32_t message, kind; } kAngles[5] = {{3525, 38}, {3532, 46}, {3534, 47}, {3535, 48}, {3536, 49}};
}

bool SAngleMeasurePane::OnInitDialog() {
    SStackPane::OnInitDialog();
    cdl_SetDlgItemTextId(hwnd_, 10057, 3519);
    cdl_SetDlgItemTextId(hwnd_, 10095, 619);
    SetAngleUnits(angleUnits);
    for (const auto& a : kAngles) ow::SendMessage(Item(10086), ow::LB_ADDSTRING, 0, intptr_t(MessageText(a.message, 80).c_str()));
    ow::SendMessage(Item(10086), ow::LB_SETCURSEL, 0, 0);
    return true;
}

void SAngleMeasurePane::SetAngleUnits(int32_t units) {
    SStackPane::SetAngleUnits(units);
    SetEditText(hwnd_, 10059, MeasureCaption(AngleUnitName(units)));
}

int32_t SAngleMeasurePane::RequestPick() { return PickFor(this, 1); }

void SAngleMeasurePane::Reset() {
    ow::SendMessage(Item(10086), ow::LB_SETCURSEL, 0, 0);
    SetEditText(hwnd_, 10060, "");
    SetKind(38);
    RequestPick();
}

bool SAngleMeasurePane::OnCommand(int32_t id, int32_t code) {
    if (id == 10086 && code == ow::LBN_SELCHANGE) {
        const intptr_t i = ow::SendMessage(Item(10086), ow::LB_GETCURSEL, 0, 0);
        // The list answers -1 when nothing is selected, which must not be used as an index.
        if (i >= 0 && i < 5) {
            SetKind(kAngles[i].kind);
            if (i != 0) SetEditText(hwnd_, 10060, ""), RequestPick();
        }
        return true;
    }
    return SStackPane::OnCommand(id, code);
}

void SAngleMeasurePane::Redisplay() {
    // A zero is written too, so a unit change before the first pick shows a formatted 0. On a
    // change of tool the Reset that follows blanks it.
    if (hwnd_) SetEditText(hwnd_, 10060, Format(Shown().v[13]));
}

void SAngleMeasurePane::OnPick() {
    Redisplay();
    RequestPick();
}

// ---- the minimum-distance pane ----

bool SMinDistanceMeasurePane::OnInitDialog() {
    SStackPane::OnInitDialog();
    cdl_SetDlgItemTextId(hwnd_, 10088, 3519);
    cdl_SetDlgItemTextId(hwnd_, 10087, 3518);
    // Both lists get the same four entries, whose positions are the row and column in Kind().
    for (int32_t list : {10074, 10075}) {
        for (int32_t m : {3500, 3501, 3502, 3504})
            ow::SendMessage(Item(list), ow::LB_ADDSTRING, 0, intptr_t(MessageText(m, 80).c_str()));
        ow::SendMessage(Item(list), ow::LB_SETCURSEL, 0, 0);
    }
    SetUnits(linearUnits);
    return true;
}

void SMinDistanceMeasurePane::SetUnits(int32_t units) {
    SStackPane::SetUnits(units);
    SetEditText(hwnd_, 10091, MeasureCaption(LinearUnitName(units)));
}

int32_t SMinDistanceMeasurePane::Kind() const {
    // The codes run from 17 to 32, one for each pair, and are not in row order: positions 0 and 3
    // give 26, positions 3 and 0 give 28.
    static const int32_t table[4][4] = {{17, 18, 19, 26}, {20, 22, 23, 27}, {21, 24, 25, 31}, {28, 29, 32, 30}};
    const auto sel = [&](int32_t id) {
        const intptr_t i = ow::SendMessage(Item(id), ow::LB_GETCURSEL, 0, 0);
        return i >= 0 && i < 4 ? int(i) : 0;
    };
    return table[sel(10074)][sel(10075)];
}

int32_t SMinDistanceMeasurePane::RequestPick() { return PickFor(this, side); }

void SMinDistanceMeasurePane::Clear() {
    for (int32_t id : {10076, 10077, 10078, 10079, 10080, 10081, 10082}) SetEditText(hwnd_, id, "");
}

// Values 1 to 6, the two points, go to fields 10076 to 10081 in order, and the distance, value 10,
// to 10082.
void SMinDistanceMeasurePane::Fill() {
    const MeasureResult r = Shown();
    for (int i = 0; i < 6; ++i) SetEditText(hwnd_, 10076 + i, Format(r.v[1 + i]));
    SetEditText(hwnd_, 10082, Format(r.v[10]));
}

void SMinDistanceMeasurePane::Reset() {
    Clear();
    side = 1, firstPicked = completed = false;
    SetKind(Kind());
    RequestPick();
}

// A change in the first list starts again at side 1. A change in the second keeps a first pick
// already made and waits for side 2, unless the measurement was complete; then both are picked
// again.
bool SMinDistanceMeasurePane::OnCommand(int32_t id, int32_t code) {
    if ((id == 10074 || id == 10075) && code == ow::LBN_SELCHANGE) {
        const bool wasComplete = completed;
        if (wasComplete) Clear(), completed = false;
        if (id == 10074) {
            side = 1, firstPicked = false;
        } else {
            // firstPicked is still set after a full measurement, so without this line the old
            // first pick would be used for the new one.
            if (wasComplete) firstPicked = false;
            side = firstPicked ? 2 : 1;
        }
        SetKind(Kind());
        RequestPick();
        return true;
    }
    return SStackPane::OnCommand(id, code);
}

void SMinDistanceMeasurePane::OnPick() {
    // The first pick shows no values: the points and the distance are written together after the
    // second. The focus moves to the second list, so that its entry can be chosen before that
    // pick.
    if (side == 1) {
        side = 2, firstPicked = true;
        RequestPick();
        ow::SetFocus(Item(10075));
        return;
    }
    Fill();
    completed = true, side = 1;
    RequestPick();
}

void SMinDistanceMeasurePane::Redisplay() {
    if (!hwnd_) return;
    // Clearing comes first, so an unfinished measurement leaves the fields empty.
    Clear();
    if (completed) Fill();
}

// ---- the calibrate dialog ----

void SCalibrateDlg::OnOK() {
    // The entries are copied into members while the dialog's controls still exist.
    measurement = ow::GetWindowText(Item(10068));
    factor = ow::GetWindowText(Item(10071));
    units = ow::SendMessage(Item(10067), oc::CB_GETCURSEL, 0, 0);
    EndDialog(os::dialog::IDOK);
}

} // namespace vx::cdl

using namespace vx::cdl;

// C linkage and default visibility let a loader find these functions by their plain names.
#define MTK_EXPORT extern "C" __attribute__((visibility("default")))

// Returns -1 if there is no memory and 0 otherwise, even when the window could not be created. The
// two arguments are not used: OnUpdate asks for the active document itself.
MTK_EXPORT int32_t iMTK_Create3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page) try {
    (void)docwin, (void)page;
    auto* wnd = new (std::nothrow) SMeasureToolWnd(COM_GetFrameWnd());
    if (!wnd) return -1;
    // Set before Create(), so code that runs while the window is being created can already find it
    // through MeasureTool().
    g_tool.open = wnd;
    if (!wnd->Create() || !wnd->Handle()) {
        // WM_DESTROY clears the pointer. If that already happened during the failed creation, the
        // object is not deleted here.
        if (g_tool.open == wnd) g_tool.open = nullptr, delete wnd;
        return 0;
    }
    // Registered before OnUpdate, which asks for the first pick: the callback ignores picks while
    // no window is registered.
    COM_Set3DMeasurementTools(wnd->Handle());
    wnd->OnUpdate();
    return 0;
}
CDL_EXPORT_GUARD(-1)

MTK_EXPORT int32_t iMTK_Update3DMeasurementTool(OBJ_Object*) try {
    // Command 2 is the window's Close button, so this call shuts the tool window and, through
    // WM_DESTROY, keeps its placement and units.
    if (VXHANDLE h = COM_Get3DMeasurementTools()) ow::SendMessage(h, ow::WM_COMMAND, 2, 0);
    return 0;
}
CDL_EXPORT_GUARD(-1)

MTK_EXPORT int32_t iMTK_ResetCurrent3DMeasurementTool(void) try {
    // Both the registered handle and the object are tested, since one can be cleared before the
    // other while the window closes.
    if (COM_Get3DMeasurementTools() && g_tool.open)
        if (SStackPane* v = g_tool.open->Visible()) v->Reset();
    return 0;
}
CDL_EXPORT_GUARD(-1)

MTK_EXPORT int32_t iMTK_3DMeasurementToolCallback(int32_t, int32_t) try {
    if (COM_Get3DMeasurementTools() && g_tool.open)
        if (SStackPane* v = g_tool.open->Visible()) {
            // The model's unit is asked for before the values are shown, because Shown() converts
            // from it. In the other order a pick in a model with another unit would be converted
            // with the old one.
            v->QueryModelUnits();
            v->OnPick();
        }
    return 0;
}
CDL_EXPORT_GUARD(-1)

MTK_EXPORT int32_t iMTK_Deactivate3DMeasurementTool(OBJ_Object* docwin, OBJ_Object* page) try {
    // Without an open window there is nothing to turn off, and the call still reports success.
    if (COM_Get3DMeasurementTools() && g_tool.open) g_tool.open->Deactivate(docwin, page);
    return 0;
}
CDL_EXPORT_GUARD(-1)
