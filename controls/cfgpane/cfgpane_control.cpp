// The configuration control object: its life with the engine, its interfaces, the type
// library it answers late-bound calls from, and its registration.
#include "cfgpane_control.h"

#include "os/dialog.h"

namespace vx::cfgpane {

using namespace os::com;

int Configuration::live = 0;

Configuration::Configuration(IUnknown* outer) : Control(outer, IID_IQuorelConfigurationEvents, false) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        LoadTypeInfo("Can't find CONFIG type library. Re-register it");
        return S_OK;
    });
}

Configuration::~Configuration() {
    ctl::MemberFrame([&] {
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void Configuration::LoadTypeInfo(const char* failure) {
    Ptr<ITypeLib> lib;
    const TypeLibDesc& d = QUORELCONFIGURATIONLib_Library();
    if (FAILED(LoadRegTypeLib(d.libid, 8, 0, 9, lib.put()))) {
        os::dialog::MessageBox(0, failure, "", os::dialog::MB_OK);
        return;
    }
    typeInfoLoaded_ = true;
    LoadInfo();
}

HRESULT Configuration::SaveProperties(os::activex::PropertyBag& bag) {
    return ctl::MemberFrame([&] { return bag.Write("_Version", Variant::I4(int32_t(8u << 16 | 0u))); });
}

HRESULT Configuration::LoadProperties(const os::activex::PropertyBag& bag) {
    return ctl::MemberFrame([&] {
        Variant version;
        bag.Read("_Version", VT_I4, &version);
        if (!typeInfoLoaded_) LoadTypeInfo("Can't find type library. Re-register it");
        return S_OK;
    });
}

HRESULT Configuration::ResetState() {
    return ctl::MemberFrame([&] {
        if (!typeInfoLoaded_) LoadTypeInfo("Can't find type library. Re-register it");
        return S_OK;
    });
}

void* Configuration::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IQuorelConfiguration) return static_cast<IQuorelConfiguration*>(this);
    if (iid == IID_ICFGDialogs) return static_cast<ICFGDialogs*>(this);
    if (iid == IID_ICFGDocument) return static_cast<ICFGDocument*>(this);
    if (iid == IID_IINIColdFormatting) return static_cast<IINIColdFormatting*>(this);
    if (iid == IID_IINIConfiguration) return static_cast<IINIConfiguration*>(this);
    if (iid == IID_IINIFilePreferences) return static_cast<IINIFilePreferences*>(this);
    if (iid == IID_IMaskTable) return static_cast<IMaskTable*>(this);
    if (iid == IID_IINIStampPreferences) return static_cast<IINIStampPreferences*>(this);
    if (iid == IID_IINIVectorPens) return static_cast<IINIVectorPens*>(this);
    if (iid == IID_ILanguages) return static_cast<ILanguages*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT Configuration::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == IID_IINIStampPreferences || iid == IID_ILanguages ? S_OK : S_FALSE;
}

HRESULT RegisterConfiguration() {
    return ctl::RegisterControl<Configuration>({"About Quorel Configuration", "Quorel Configuration ActiveX Control", 1,
                       ctl::AboutOwner::MainWindow}, QUORELCONFIGURATIONLib_Library());
}

} // namespace vx::cfgpane
