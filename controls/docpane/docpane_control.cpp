// The control object: construction and destruction with the engine's start and stop, the
// interfaces it answers, the registry of live controls behind owner property 148, the
// class factory and the library's registration entry.
#include "docpane_control.h"
#include "docpane_exports.h"

#include <map>

#include "os/dialog.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/sel_cp.h"

namespace docpane {

namespace {

// Live controls by token. The engine keeps a token, never the control's address, so an
// event that arrives after a control has gone finds nothing to call.
struct LiveState {
    int count = 0;
    uintptr_t nextToken = 0x5D0C0001;
    std::map<uintptr_t, CDocpane*> byToken;
} g_live;

} // namespace

CDocpane::CDocpane(IUnknown* outer) : Control(outer, IID_IDocEvents, false) {
    DOCPANE_FRAME;
    ++g_live.count;
    state_.token = g_live.nextToken++;
    g_live.byToken[state_.token] = this;
    if (vx::ctl::StartEngine(state_.engine) == -1) return;
    state_.active = true;
    if (FAILED(default_.LoadInfo()))
        os::dialog::MessageBox(0, "Can't find type library docpane.tlb.", "", 0);
}

CDocpane::~CDocpane() {
    DOCPANE_FRAME;
    --g_live.count;
    if (g_live.count == 0 || state_.document) CloseDocument(false);
    if (g_live.count == 0) SEL_RestoreOSFont();
    if (viewlist::Empty()) {
        if (VXHANDLE w = COM_GetCrosSectionWnd()) os::window::SendMessage(w, os::window::WM_CLOSE, 0, 0);
    }
    g_live.byToken.erase(state_.token);
    vx::ctl::StopEngine(state_.engine);
}

CDocpane* CDocpane::FromToken(uintptr_t token) {
    auto it = g_live.byToken.find(token);
    return it == g_live.byToken.end() ? nullptr : it->second;
}

int CDocpane::LiveCount() { return g_live.count; }

extern "C" void* iDOCPANE_DispatchOfOwner(uintptr_t token) {
    CDocpane* c = CDocpane::FromToken(token);
    return c ? static_cast<IDispatch*>(c->Default()) : nullptr;
}

void* CDocpane::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IQuorelDoc) return static_cast<IQuorelDoc*>(&default_);
    if (iid == IID_IDocContents) return static_cast<IDocContents*>(&contents_);
    if (iid == IID_IDocProperties) return static_cast<IDocProperties*>(&properties_);
    if (iid == IID_IDocSave) return static_cast<IDocSave*>(&save_);
    if (iid == IID_IFileProperties) return static_cast<IFileProperties*>(&fileProperties_);
    if (iid == IID_IPenMapping) return static_cast<IPenMapping*>(&penMapping_);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT CDocpane::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == IID_IDocSave || iid == IID_IDocContents ? S_OK : S_FALSE;
}

bool PropertiesPart::Active() const { return owner_->Active(); }
bool SavePart::Active() const { return owner_->Active(); }

IUnknown* ControllingOf(CDocpane* control) { return control->Controlling(); }

void DialogGui(COM_GUI* gui) {
    *gui = COM_GUI{};
    gui->hwnd = COM_GetFrameWnd();
}

} // namespace docpane

extern "C" os::com::HRESULT VX_ComRegister() {
    using namespace docpane;
    return vx::ctl::RegisterControl<CDocpane>(
        {"About Quorel Document", "Quorel Document ActiveX Control", 1, vx::ctl::AboutOwner::MainWindow},
        QUORELDOCUMENTLib_Library(), &CLSID_QuorelDoc, "QUORELDOCUMENT.Docpane.1");
}
