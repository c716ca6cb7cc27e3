// The control object: its interfaces, late-bound calls through the registered type library
// and without it, the engine counted over two controls, the version exchange, the reserved
// slots and the control file's about dialog.
#include "cfgpane_fixture.h"

#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/sel.h"

namespace {

using namespace cfgtest;

int32_t OpenCount() {
    int32_t n = SEL_OpenLib(nullptr) - 1;
    SEL_CloseLib(0);
    return n;
}

TEST_F(ConfigurationTest, AnswersItsInterfaces) {
    Ptr<IDispatch> dispatch = control_.As<IDispatch>(IID_IDispatch);
    EXPECT_EQ(static_cast<void*>(dispatch.get()), static_cast<void*>(control_.get()));
    for (const IID* iid : {&IID_ICFGDialogs, &IID_ICFGDocument, &IID_IINIColdFormatting, &IID_IINIConfiguration,
                           &IID_IINIFilePreferences, &IID_IMaskTable, &IID_IINIStampPreferences, &IID_IINIVectorPens,
                           &IID_ILanguages, &os::com::IID_IObjectSafety, &IID_ISupportErrorInfo}) {
        Ptr<IUnknown> p = control_.As<IUnknown>(*iid);
        EXPECT_TRUE(p) << iid->ToString();
    }
    Ptr<ISupportErrorInfo> errors = control_.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ILanguages), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IINIStampPreferences), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IQuorelConfiguration), S_FALSE);
    Ptr<os::activex::IObjectSafety> safety = control_.As<os::activex::IObjectSafety>(os::com::IID_IObjectSafety);
    uint32_t supported = 0, enabled = 0;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_ICFGDialogs, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    uint32_t count = 0;
    EXPECT_EQ(control_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    Ptr<ITypeInfo> info;
    EXPECT_EQ(control_->GetTypeInfo(1, 9, info.put()), DISP_E_BADINDEX);
    EXPECT_EQ(control_->Reserved108(1, 2), S_OK);
    EXPECT_EQ(control_->Reserved109(-5, 0), S_OK);
}

TEST_F(ConfigurationTest, LateBoundCallsReachTheSameMembers) {
    Ptr<ICFGDialogs> dialogs = As<ICFGDialogs>(IID_ICFGDialogs);
    // put SaveAndReset false, then get it back, by DISPID through the feature interface.
    Variant arg = Variant::Bool(false);
    DISPID named = DISPID_PROPERTYPUT;
    DispParams put{&arg, &named, 1, 1};
    ASSERT_EQ(dialogs->Invoke(ICFGDialogs_Id::SaveAndReset, GUID_NULL, 9, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                              nullptr),
              S_OK);
    EXPECT_EQ(CFG_UIconfigured(49), 0);
    Variant result;
    DispParams none{};
    ASSERT_EQ(dialogs->Invoke(ICFGDialogs_Id::SaveAndReset, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    const OLECHAR* name = u"ErrorMessage";
    DISPID id = 0;
    ASSERT_EQ(control_->GetIDsOfNames(GUID_NULL, &name, 1, 9, &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(os::journal::Of("messagebox").empty());
}

TEST(ConfigurationTypeLibrary, WithoutTheLibraryOneBoxAndOnlyVtableCallsWork) {
    LibraryRegistered::Unregister();
    os::journal::Clear();
    Ptr<IQuorelConfiguration> control = MakeConfiguration();
    ASSERT_TRUE(control);
    std::vector<os::journal::Entry> boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("text=\"Can't find CONFIG type library. Re-register it\""), std::string::npos)
        << boxes[0].text;
    const OLECHAR* name = u"ErrorMessage";
    DISPID id = 0;
    EXPECT_TRUE(FAILED(control->GetIDsOfNames(GUID_NULL, &name, 1, 9, &id)));
    Ptr<ICFGDialogs> dialogs = control.As<ICFGDialogs>(IID_ICFGDialogs);
    Variant result;
    DispParams none{};
    EXPECT_EQ(dialogs->Invoke(ICFGDialogs_Id::SaveAndReset, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr),
              E_UNEXPECTED);
    boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("text=\"Can't find type library.\""), std::string::npos) << boxes[1].text;
    VARIANT_BOOL v = 7;
    EXPECT_EQ(dialogs->get_SaveAndReset(&v), S_OK);
    EXPECT_TRUE(v == 0 || v == 1);

    // A reset with the library registered again loads it.
    RegisterTypeLib(&QUORELCONFIGURATIONLib_Library());
    auto* object = static_cast<Configuration*>(static_cast<IQuorelConfiguration*>(control.get()));
    EXPECT_FALSE(object->HasTypeInfo());
    EXPECT_EQ(object->ResetState(), S_OK);
    EXPECT_TRUE(object->HasTypeInfo());
    EXPECT_EQ(control->GetIDsOfNames(GUID_NULL, &name, 1, 9, &id), S_OK);
    EXPECT_EQ(id, 2);
    control.reset();
    LibraryRegistered::Unregister();
}

TEST(ConfigurationEngine, ASecondControlNeitherStartsNorStopsTheEngine) {
    LibraryRegistered library;
    ASSERT_EQ(OpenCount(), 0);
    Ptr<IQuorelConfiguration> first = MakeConfiguration(), second = MakeConfiguration();
    EXPECT_EQ(OpenCount(), 2);
    first.reset();
    EXPECT_EQ(OpenCount(), 1);
    second.reset();
    EXPECT_EQ(OpenCount(), 0);
}

TEST_F(ConfigurationTest, VersionExchangeAndErrorTexts) {
    Variant info = Variant::OwnArray(SafeArrayCreateVector(VT_BSTR, 0, 2), VT_BSTR);
    EXPECT_EQ(control_->ControlInfo(&info), S_OK);
    int32_t i1 = 1;
    BSTR version = nullptr;
    SafeArrayGetElement(info.parray, &i1, &version);
    EXPECT_EQ(BstrToUtf8(version), "7.60GC");
    SysFreeString(version);
    Bstr text;
    EXPECT_EQ(control_->get_ErrorMessage(-100, text.put()), S_OK);
    EXPECT_FALSE(text.IsNull());
    Bstr last;
    HRESULT hr = control_->LastErrorText(last.put());
    EXPECT_TRUE(SUCCEEDED(hr) || hr == S_FALSE);
}

TEST_F(ConfigurationTest, AboutBoxShowsTheControlsCaptionModally) {
    std::string caption, version;
    static std::string* c = &caption;
    static std::string* v = &version;
    c = &caption;
    v = &version;
    RegisterConfiguration();
    os::dialog::SetDialogPresenter([](os::window::HWND dialog) {
        *c = os::window::GetWindowText(dialog);
        os::window::EnumChildWindows(
            dialog,
            [](os::window::HWND child, intptr_t) {
                if (os::window::GetDlgCtrlID(child) == 201) *v = os::window::GetWindowText(child);
                return true;
            },
            0);
        return false;
    });
    EXPECT_EQ(control_->AboutBox(), S_OK);
    os::dialog::SetDialogPresenter({});
    EXPECT_EQ(caption, "About Quorel Configuration");
    // The engine folder's English texts: message 112 formats message 111 and the version.
    EXPECT_EQ(version, "Version 7.60GC");
    RevokeClassObject(CLSID_QuorelConfiguration);
}

} // namespace

namespace {

using namespace cfgtest;

TEST(ConfigurationFile, RegistersItsClassAndLibraryWhenLoaded) {
    LibraryRegistered::Unregister();
    HRESULT hr = E_FAIL;
    os::Handle file = LoadControlLibrary(VX_ENGINE_DIR "/cfgpane.so", &hr);
    ASSERT_NE(file, 0u) << hr;
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("QUORELCONFIGURATION.QuorelConfigurationCtrl.1", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_QuorelConfiguration);
    os::journal::Clear();
    {
        Ptr<IQuorelConfiguration> control;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelConfiguration, control.put_void()),
                  S_OK);
        EXPECT_TRUE(os::journal::Of("messagebox").empty());
        const OLECHAR* name = u"AboutBox";
        DISPID id = 0;
        EXPECT_EQ(control->GetIDsOfNames(GUID_NULL, &name, 1, 9, &id), S_OK);
        EXPECT_EQ(id, -552);
        DispParams none{};
        EXPECT_EQ(control->Invoke(id, GUID_NULL, 9, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
        std::vector<os::journal::Entry> runs = os::journal::Of("dialog");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].text.find("\"#1\""), std::string::npos) << runs[0].text;
        Ptr<os::activex::IConnectionPointContainer> points =
            control.As<os::activex::IConnectionPointContainer>(os::com::IID_IConnectionPointContainer);
        Ptr<os::activex::IConnectionPoint> point;
        EXPECT_EQ(points->FindConnectionPoint(IID_IQuorelConfigurationEvents, point.put()), S_OK);
    }
    RevokeClassObject(CLSID_QuorelConfiguration);
    LibraryRegistered::Unregister();
}

} // namespace

namespace {

using namespace cfgtest;

TEST(ConfigurationProperties, KeepOnlyTheVersionStampAndRetryTheLibrary) {
    LibraryRegistered::Unregister();
    os::journal::Clear();
    Ptr<IQuorelConfiguration> control = MakeConfiguration();
    auto* object = static_cast<Configuration*>(static_cast<IQuorelConfiguration*>(control.get()));
    os::activex::PropertyBag bag;
    ASSERT_EQ(object->SaveProperties(bag), S_OK);
    EXPECT_EQ(bag.Size(), 1u);
    Variant stamp;
    ASSERT_EQ(bag.Read("_Version", VT_I4, &stamp), S_OK);
    EXPECT_EQ(stamp.lVal, 0x00080000);
    // Still without the library: the later message.
    ASSERT_EQ(object->LoadProperties(bag), S_OK);
    std::vector<os::journal::Entry> boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("text=\"Can't find type library. Re-register it\""), std::string::npos);
    LibraryRegistered library;
    ASSERT_EQ(object->LoadProperties(bag), S_OK);
    EXPECT_TRUE(object->HasTypeInfo());
    EXPECT_EQ(os::journal::Of("messagebox").size(), 2u);
}

TEST_F(ConfigurationTest, WindowSwitchesReportTheEnginesRefusal) {
    Ptr<ICFGDocument> document = As<ICFGDocument>(IID_ICFGDocument);
    // What the engine answers for the item decides; the other switches answer S_OK anyway.
    bool zoomTaken = CFG_UIsetConfigure(81, 1) == 0;
    EXPECT_EQ(document->put_AllowMouseZoomInWindow(VARIANT_TRUE), zoomTaken ? S_OK : S_FALSE);
    bool menuTaken = CFG_UIsetConfigure(1071, 0) == 0;
    EXPECT_EQ(control_->put_AllowRightContextMenuInWindow(VARIANT_FALSE), menuTaken ? S_OK : S_FALSE);
    EXPECT_EQ(document->put_VectorObjectPermissions(vx::cfgpane::VN_OBJ_ACCESS_HOTSPOT, VARIANT_TRUE), S_OK);
}

TEST(ConfigurationEnumerations, CarryTheirValues) {
    EXPECT_EQ(vx::cfgpane::VN_CFGUI_INI, 2);
    EXPECT_EQ(vx::cfgpane::VN_CFGUI_TOOLDLG_HIGHLIGHTAREA, 149);
    EXPECT_EQ(vx::cfgpane::VN_CFGUI_FORMAT_HPGL, 193);
    EXPECT_EQ(vx::cfgpane::VN_FILEDLG_SAVEASVIEWED_CHECKED, 1081);
    EXPECT_EQ(vx::cfgpane::VN_RASTERIZE_COPY_ANNOTATIONS, 198);
    EXPECT_EQ(vx::cfgpane::VN_SNAPTO_MODE_ALL, 255);
    EXPECT_EQ(vx::cfgpane::VN_RGB_DKYELLOW, 8421376);
    EXPECT_EQ(vx::cfgpane::VN_MEASUREMENT_UNITS_RAD, 32);
    EXPECT_STREQ(vx::cfgpane::UNIT_TYPE_Help, vx::ctl::UNIT_TYPE_Help);
    EXPECT_STREQ(vx::cfgpane::CFGUI_SETTING_Help, "Values for the UIConfiguration property.");
}

} // namespace
