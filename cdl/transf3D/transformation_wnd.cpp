// The 3D transformation window. It never changes the document: the solid-model plug-in
// moves the model on operation 10 with the page's id, a request code, a block of doubles
// (exact transformations only) and the mode.
#include "transformation_wnd.h"

#include <cmath>
#include <new>

#include "cdl_app.h"
#include "os/controls.h"
#include "os/gmem.h"
#include "threed_support.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gmem;

namespace {

constexpr uint32_t kTemplate = 493;
constexpr int32_t kHelpContext = 1282;
constexpr int32_t kTab = 5900, kReset = 5918, kClose = 5917, kExecute = 6015;
constexpr int32_t kEditIds[5] = {6007, 6009, 6011, 6014, 6012};
constexpr int32_t kImageButtons[10] = {5905, 5906, 5908, 5909, 5911, 5912, 5914, 5915, 5916, 6015};
constexpr uint32_t BM_SETCHECK = 0x00F1, BST_CHECKED = 1, BST_UNCHECKED = 0;

struct TransformState {
    STransformationWnd* open = nullptr;
} g_transform;

const struct { int32_t id, message; } kTexts[] = {
    {5920, 3615}, {5904, 3508}, {5907, 3507}, {5910, 3510}, {5913, 3511}, {kReset, 3513}, {kClose, 3514},
    {9, 314}, {6000, 3544}, {6001, 3508}, {6002, 3507}, {6003, 3511}, {6004, 3510}, {6013, 3542},
    {kExecute, 3645},
};

// The controls that follow the page: Reset, Close, the axes, the steps and mirrors, the
// types, the values and Execute.
const int32_t kTransformControls[] = {kReset, kClose, 5901, 5902, 5903, 5905, 5906, 5908, 5909, 5911, 5912, 5914,
                                      5915, 5916, 6001, 6002, 6003, 6004, 6007, 6009, 6011, 6014, 6012, kExecute};

void Check(HWND d, int32_t id, bool on) {
    if (HWND c = ow::GetDlgItem(d, id)) ow::SendMessage(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
void Show(HWND d, int32_t id, bool on) {
    if (HWND c = ow::GetDlgItem(d, id)) ow::ShowWindow(c, on ? ow::SW_SHOW : ow::SW_HIDE);
}

} // namespace

STransformationWnd* TransformationWindow() { return g_transform.open; }

std::vector<double> TransformationBlock(int32_t type, const double v[5]) {
    switch (type) {
    case kTransformTypeTranslation:
    case kTransformTypeMirror: return {3.0, v[0], v[1], v[2]};
    case kTransformTypeRotation: return {4.0, v[0], v[1], v[2], v[3]};
    case kTransformTypeScale:
        if (!(v[4] > 0)) return {};
        return {1.0, v[4]};
    default: return {};
    }
}

double KeptValue(int32_t field, double typed) {
    if (!std::isfinite(typed)) return 0;
    if (field == 4) return typed < 0 ? 0 : typed;
    return std::fabs(typed) < 0.001 ? 0 : typed;
}

STransformationWnd::STransformationWnd(HWND parent, OBJ_Object* d, OBJ_Object* p)
    : SToolWindow(kTemplate, parent), pageId(ObjectId(p)) {
    docwin = d;
    page = p;
}

bool STransformationWnd::OnInitDialog() {
    SDialog::OnInitDialog();
    RES_AdjustSystemMenu(hwnd_);
    ow::SendMessage(hwnd_, os::dialog::DM_SETDEFID, 5923, 0);
    tab.Attach(Item(kTab));
    tab.InsertTabId(0, 3643);
    tab.InsertTabId(1, 3644);
    OnTextsChanged();
    for (int i = 0; i < 5; ++i) edits[i].Attach(Item(kEditIds[i]));
    Layout();
    for (int i = 0; i < 10; ++i) {
        if (HWND b = Item(kImageButtons[i])) buttons[i].Subclass(b);
        buttons[i].SetState(false, false);
        buttons[i].SetColor(0, oc::GetSysColor(oc::COLOR_BTNFACE) + 0x1E1E1E, false);
    }
    buttons[3].LoadBitmaps(5922, 0);
    buttons[2].LoadBitmaps(5921, 0);
    Check(hwnd_, 5901, true);
    axis = 0;
    EnableFor(docwin, page);
    for (int32_t id = 5920; id <= 5924; ++id) tab.AddControl(Item(id), 0);
    for (int32_t id = 5901; id <= 5916; ++id) tab.AddControl(Item(id), 0);
    for (int32_t id = 6000; id <= 6015; ++id) tab.AddControl(Item(id), 1);
    tab.SelectTab(0);
    type = kTransformTypeTranslation;
    Check(hwnd_, 6001, true);
    ResetValues();
    RestorePlacement(hwnd_, kPlaceTransformation, 4);
    return true;
}

void STransformationWnd::Layout() {
    Show(hwnd_, kClose, false);
    ow::Rect t;
    ow::GetWindowRect(tab.Handle(), &t);
    ow::Point lt{t.left, t.top}, rb{t.right, t.bottom};
    ow::ScreenToClient(hwnd_, &lt), ow::ScreenToClient(hwnd_, &rb);
    const struct { int32_t id, dx, dy; } at[] = {
        {6000, 35, 30}, {6001, 45, 50}, {6002, 45, 65}, {6003, 45, 80}, {6004, 45, 95}, {6005, 35, 120},
        {6006, 35, 140}, {6007, 50, 135}, {6008, 35, 160}, {6009, 50, 155}, {6010, 35, 180}, {6011, 50, 175},
        {6013, 35, 200}, {6014, 35, 215}, {6012, 35, 135}, {kExecute, 155, 235},
    };
    for (const auto& a : at)
        if (HWND c = Item(a.id))
            ow::SetWindowPos(c, 0, lt.x + a.dx, lt.y + a.dy, 0, 0, ow::SWP_NOSIZE | ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
    ow::SetWindowPos(hwnd_, 0, 0, 0, rb.x + 15, rb.y + 65, ow::SWP_NOMOVE | ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
}

void STransformationWnd::EnableFor(OBJ_Object* d, OBJ_Object* p) {
    const bool on = p && IsSolidModelPage(p) && In3DView(d, p);
    for (int32_t id : kTransformControls)
        if (HWND c = Item(id)) ow::EnableWindow(c, on);
}

void STransformationWnd::ResetValues() {
    for (double& v : values) v = 0;
    switch (type) {
    case kTransformTypeRotation: values[0] = 1; break;
    case kTransformTypeMirror: values[2] = 1; break;
    case kTransformTypeScale: values[4] = double(1.2f); break;
    default: break;
    }
    for (int i = 0; i < 5; ++i) edits[i].SetValue(values[i]);
}

void STransformationWnd::ShowFields() {
    static const int32_t labels[4] = {3539, 3540, 3541, 3543};
    cdl_SetDlgItemTextId(hwnd_, 6005, labels[type & 3]);
    const bool xyz = type != kTransformTypeScale;
    for (int32_t id : {6006, 6007, 6008, 6009, 6010, 6011}) Show(hwnd_, id, xyz);
    Show(hwnd_, 6013, type == kTransformTypeRotation);
    Show(hwnd_, 6014, type == kTransformTypeRotation);
    Show(hwnd_, 6012, type == kTransformTypeScale);
}

void STransformationWnd::ReadEdit(int32_t field) {
    values[field] = KeptValue(field, edits[field].GetValue(0));
    edits[field].SetValue(values[field]);
}

void STransformationWnd::Step(int32_t code) const { ACIS_PreProcess(10, pageId, code, 0, 0); }

void STransformationWnd::Execute() {
    static const int32_t codes[4] = {227, 228, 229, 230};
    const std::vector<double> block = TransformationBlock(type, values);
    if (block.empty()) {
        ow::MessageBeep(0);
        return;
    }
    const og::HGLOBAL b = og::FromBytes(og::GHND, block.data(), block.size() * sizeof(double));
    if (!b) return;
    ACIS_PreProcess(10, pageId, codes[type & 3], int32_t(b), 1);
    og::GlobalFree(b);
}

bool STransformationWnd::OnCommand(int32_t id, int32_t code) {
    for (int i = 0; i < 5; ++i)
        if (id == kEditIds[i]) {
            if (code == oc::EN_KILLFOCUS) ReadEdit(i);
            return true;
        }
    // step codes by axis: + and - translation, the two rotation senses
    const int32_t a = axis * 2;
    switch (id) {
    case 5901: case 5902: case 5903: axis = id - 5901; return true;
    case 5906: Step(210 + a); return true;
    case 5905: Step(211 + a); return true;
    case 5909: Step(216 + a); return true;
    case 5908: Step(217 + a); return true;
    case 5912: Step(222); return true;
    case 5911: Step(223); return true;
    case 5914: case 5915: case 5916: Step(224 + (id - 5914)); return true;
    case kReset: ACIS_PreProcess(10, pageId, 0, 0, 2); return true;
    case 6001: case 6002: case 6003: case 6004:
        type = id - 6001;
        ResetValues();
        ShowFields();
        return true;
    case kExecute: Execute(); return true;
    case kClose: Close(); return true;
    case 9: COM_CallHelp(COM_GetFrameWnd(), 1, kHelpContext); return true;
    default: return SModelessDialog::OnCommand(id, code);
    }
}

bool STransformationWnd::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    switch (m) {
    case ow::WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const ow::NmHdr*>(lp);
        if (hdr && hdr->from == tab.Handle() && hdr->code == oc::TCN_SELCHANGE) {
            tab.OnSelChange();
            if (tab.Shown() == 1) ShowFields();
            *result = 0;
            return true;
        }
        return false;
    }
    case ow::WM_CLOSE: Close(); *result = 0; return true;
    case ow::WM_DESTROY:
        KeepPlacement(hwnd_, kPlaceTransformation);
        if (OBJ_Object* active = COM_GetActiveDocwin()) COM_UI_Refresh(active);
        if (g_transform.open == this) g_transform.open = nullptr;
        return false;
    default: return SModelessDialog::OnMessage(m, wp, lp, result);
    }
}

void STransformationWnd::Close() {
    if (COM_Get3DTransformationWnd() == hwnd_) COM_Set3DTransformationWnd(0);
    ow::DestroyWindow(hwnd_);
}

void STransformationWnd::OnTextsChanged() {
    SetTitleId(3515);
    for (const auto& t : kTexts) cdl_SetDlgItemTextId(hwnd_, t.id, t.message);
    tab.SetTabTextId(0, 3643);
    tab.SetTabTextId(1, 3644);
}

void STransformationWnd::OnUpdate() {
    docwin = COM_GetActiveDocwin();
    page = PageOfDocwin(docwin);
    pageId = ObjectId(page);
    EnableFor(docwin, page);
}

} // namespace vx::cdl

using namespace vx::cdl;

extern "C" __attribute__((visibility("default"))) int32_t iCDL_3DTransformation(COM_GUI* gui, OBJ_Object* docwin,
                                                                                 OBJ_Object* page) try {
    if (VXHANDLE open = COM_Get3DTransformationWnd()) {
        COM_Set3DTransformationWnd(0);
        ow::DestroyWindow(open);
        if (docwin) COM_UI_Refresh(docwin);
        return 1;
    }
    auto* wnd = new (std::nothrow) STransformationWnd(gui ? gui->hwnd : 0, docwin, page);
    if (!wnd) return 0;
    g_transform.open = wnd;
    if (!wnd->Create() || !wnd->Handle()) {
        if (g_transform.open == wnd) {
            g_transform.open = nullptr;
            delete wnd;
        }
        return 1;
    }
    ow::ShowWindow(wnd->Handle(), ow::SW_SHOW);
    COM_Set3DTransformationWnd(wnd->Handle());
    if (docwin) COM_UI_Refresh(docwin);
    return 1;
}
CDL_EXPORT_GUARD(1)
