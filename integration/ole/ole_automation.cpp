// The automation objects of a running engine: the application object with its DDE and client
// API companions, the application class, and their place in the running object table, so
// that another process of the user finds the engine with GetActiveObject.
#include <cstring>
#include <string>

#include "ole_module.h"
#include "os/com.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/window.h"
#include "vexilor.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/rmm.h"
#include "vx/types.h"

namespace vxole {
namespace {

using namespace os::com;
using namespace vexilor;

constexpr CLSID kClsidApplication{0xB35B5103, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
constexpr uint32_t kHeaderSize = 60;   // a client API block's own header

void Log(const std::string& text) { os::journal::Record("ole", "32893 " + text); }

// The engine API's entries, found in its library when the host has loaded it; without it
// every call answers -1.
template <class F>
F EngineEntry(const char* name) {
    const os::Handle api = os::module::GetModuleHandle("VX2_api");
    return api ? reinterpret_cast<F>(os::module::GetProcAddress(api, name)) : nullptr;
}
int32_t EngineOleDispatch(void* block) {
    auto f = EngineEntry<int32_t (*)(void*)>("API_OleDispatch");
    return f ? f(block) : -1;
}
int32_t EngineProcessCommand(int32_t kind, char* text, char** reply) {
    auto f = EngineEntry<int32_t (*)(int32_t, char*, char**)>("API_ProcessCommand");
    return f ? f(kind, text, reply) : -1;
}
void EngineProcessCommandLine(int32_t* result, const char* line, int32_t kind) {
    if (auto f = EngineEntry<void (*)(int32_t*, const char*, int32_t)>("API_ProcessCommandLine")) f(result, line, kind);
}
int32_t EngineAdvise(const char* name, int32_t a, int32_t b, int32_t c, int32_t d) {
    auto f = EngineEntry<int32_t (*)(uint16_t, uint32_t, VXHANDLE, uint32_t, uint16_t, uint32_t)>(name);
    return f ? f(uint16_t(a), uint32_t(b), VXHANDLE(c), uint32_t(d), 4, 0) : -1;
}
int32_t EngineIntercept(int32_t a, int32_t b, int32_t c) {
    auto f = EngineEntry<int32_t (*)(int16_t, int16_t, VXHANDLE)>("API_InterceptMenuAction");
    return f ? f(int16_t(a), int16_t(b != 0), VXHANDLE(c)) : -1;
}

class AppObject;

// The companions forward their counts to the application object.
class DdeObject final : public InfoDispatch<IDDE> {
public:
    explicit DdeObject(AppObject* app) : app_(app) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT get_Application(IDispatch** r) override;
    HRESULT get_Parent(IDispatch** r) override { return get_Application(r); }
    HRESULT Execute(BSTR command, int32_t* result) override {
        std::string text = BstrToUtf8(command);
        const int32_t r = EngineProcessCommand(1, text.data(), nullptr);
        if (result) *result = r;
        return S_OK;
    }
    HRESULT Request(BSTR item, BSTR* answer, int32_t* result) override {
        std::string text = BstrToUtf8(item);
        char* reply = nullptr;
        const int32_t r = EngineProcessCommand(2, text.data(), &reply);
        if (answer) *answer = nullptr;
        if (r == 0 && reply && answer) *answer = SysAllocStringUtf8(reply);
        // The engine allocates the reply from its own heap.
        if (reply) RMM_Free(reply);
        if (result) *result = r;
        return S_OK;
    }
    HRESULT RegisterSpecialAdvise(int32_t a, int32_t b, int32_t c, int32_t d) override {
        EngineAdvise("API_RegisterSpecialAdvise", a, b, c, d);
        return S_OK;
    }
    HRESULT UnregisterSpecialAdvise(int32_t a, int32_t b, int32_t c, int32_t d) override {
        EngineAdvise("API_UnregisterSpecialAdvise", a, b, c, d);
        return S_OK;
    }
    HRESULT InterceptMenuAction(int32_t a, int32_t b, int32_t c) override {
        EngineIntercept(a, b, c);
        return S_OK;
    }

private:
    AppObject* app_;
};

class CapiObject final : public InfoDispatch<ICAPI> {
public:
    explicit CapiObject(AppObject* app) : app_(app) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT get_Application(IDispatch** r) override;
    HRESULT get_Parent(IDispatch** r) override { return get_Application(r); }
    HRESULT CallServer(const Variant& v, int32_t* result) override {
        int32_t r = -1;
        // A byte array by reference is read through: a caller in another process gets its
        // answer back only that way.
        SafeArray* array = nullptr;
        if (v.vt == (VT_ARRAY | VT_UI1)) array = v.parray;
        else if (v.vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && v.pparray) array = *v.pparray;
        else if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal && v.pvarVal->vt == (VT_ARRAY | VT_UI1))
            array = v.pvarVal->parray;
        if (array && SUCCEEDED(SafeArrayLock(array))) {
            std::span<uint8_t> bytes;
            // A block shorter than the length its own header states is refused before the
            // engine reads past it.
            if (array->As(&bytes) && bytes.size() >= 8) {
                const uint32_t stated = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                                        uint32_t(bytes[7]) << 24;
                if (stated >= kHeaderSize && stated <= bytes.size()) r = EngineOleDispatch(bytes.data());
            }
            SafeArrayUnlock(array);
        }
        if (result) *result = r;
        return S_OK;
    }
    // The tenth slot's neighbour for callers of this process: the block's address itself.
    virtual HRESULT CallServerDirect(void* block, int32_t* result) {
        if (result) *result = block ? EngineOleDispatch(block) : -1;
        return S_OK;
    }

private:
    AppObject* app_;
};

class AppObject final : public InfoDispatch<IImageApplication> {
public:
    AppObject() : dde_(this), capi_(this) {}
    HRESULT Load() {
        Ptr<ITypeLib> lib;
        const TypeLibDesc& d = VexilorLib_Library();
        if (FAILED(LoadRegTypeLib(d.libid, d.major, d.minor, d.lcid, lib.put()))) {
            Log("Couldn't find typelib");
            os::journal::Record("ole", "32892 " + os::folders::Engine() + "/" kTypeLibraryFile);
            return E_FAIL;
        }
        Ptr<ITypeInfo> probe;
        if (FAILED(lib->GetTypeInfoOfGuid(IID_IImageApplication, probe.put()))) {
            Log("Couldn't locate specific interface");
            return E_FAIL;
        }
        if (FAILED(LoadInfo())) {
            Log("Couldn't load IImageApplication typelib");
            return E_FAIL;
        }
        if (FAILED(dde_.LoadInfo())) {
            Log("Couldn't load IDDE typelib");
            return E_FAIL;
        }
        if (FAILED(capi_.LoadInfo())) {
            Log("Couldn't load ICAPI typelib");
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IImageApplication)
            *out = static_cast<IImageApplication*>(this);
        else if (iid == IID_IDDE)
            *out = static_cast<IDDE*>(&dde_);
        else if (iid == IID_ICAPI)
            *out = static_cast<ICAPI*>(&capi_);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    HRESULT get_Application(IDispatch** r) override {
        if (!r) return E_POINTER;
        AddRef();
        *r = this;
        return S_OK;
    }
    HRESULT get_Parent(IDispatch** r) override { return get_Application(r); }
    HRESULT get_FullName(BSTR* r) override {
        if (!r) return E_POINTER;
        *r = SysAllocStringUtf8(ExpandRegistryText("%H"));
        return S_OK;
    }
    HRESULT put_Visible(VARIANT_BOOL v) override {
        if (v) {
            const auto frame = os::window::HWND(FrameWindowHandle());
            COM_UI_ShowVexilor(!frame || os::window::IsIconic(frame) ? 9 : 5);
        } else {
            COM_UI_ShowVexilor(0);
        }
        visible_ = v ? 1 : 0;
        return S_OK;
    }
    HRESULT get_Visible(VARIANT_BOOL* r) override {
        if (!r) return E_POINTER;
        *r = VARIANT_BOOL(visible_);
        return S_OK;
    }
    HRESULT get_DDE(IDispatch** r) override {
        if (!r) return E_POINTER;
        dde_.AddRef();
        *r = &dde_;
        return S_OK;
    }
    HRESULT ShowWindow(int16_t show) override {
        if (show < 0 || show > 9) return E_INVALIDARG;
        COM_UI_ShowVexilor(show);
        return S_OK;
    }
    HRESULT Quit() override;
    HRESULT ProcessCommandLine(BSTR line) override;

    bool automation = false;
    bool started_ = false;
    int16_t visible_ = 0;
    bool uiLocked = false;

private:
    ~AppObject() = default;
    friend class DdeObject;
    friend class CapiObject;
    uint32_t refs_ = 1;
    DdeObject dde_;
    CapiObject capi_;
};

struct Automation {
    AppObject* app = nullptr;
    int32_t locks = 0;
    uint32_t rotCookie = 0;
    uint32_t factoryCookie = 0;
    IClassFactory* factory = nullptr;
};
Automation g_auto;

uint32_t AppObject::Release() {
    const uint32_t left = --refs_;
    if (left) return left;
    // Only an object started for automation takes the frame with it: one that failed to start
    // does not, nor one of a host that started the library itself (a control initialises and
    // ends the library around each copy, and its window must outlive that).
    const bool started = started_ && automation;
    if (g_auto.app == this) g_auto.app = nullptr;
    const auto frame = os::window::HWND(FrameWindowHandle());
    delete this;
    if (started && frame && os::window::IsWindow(frame)) os::window::DestroyWindow(frame);
    return 0;
}

HRESULT AppObject::Quit() {
    os::ole::CoDisconnectObject(static_cast<IImageApplication*>(this), 0);
    CSU_CloseAllWindows(1, 0);
    const auto frame = os::window::HWND(FrameWindowHandle());
    os::journal::Record("ole", "quit: WM_CLOSE 1 to the frame");
    if (frame) os::window::PostMessage(frame, os::window::WM_CLOSE, 1, 0);
    return S_OK;
}

HRESULT AppObject::ProcessCommandLine(BSTR line) {
    if (!uiLocked) {
        AddRef();
        uiLocked = true;
    }
    std::string text = BstrToUtf8(line);
    if (text.size() > 511) text.resize(511);
    int32_t result = 0;
    EngineProcessCommandLine(&result, text.c_str(), 4);
    return S_OK;
}

HRESULT DdeObject::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch) && !(iid == IID_IDDE)) return E_NOINTERFACE;
    *out = static_cast<IDDE*>(this);
    AddRef();
    return S_OK;
}
uint32_t DdeObject::AddRef() { return app_->AddRef(); }
uint32_t DdeObject::Release() { return app_->Release(); }
HRESULT DdeObject::get_Application(IDispatch** r) { return app_->get_Application(r); }

HRESULT CapiObject::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch) && !(iid == IID_ICAPI)) return E_NOINTERFACE;
    *out = static_cast<ICAPI*>(this);
    AddRef();
    return S_OK;
}
uint32_t CapiObject::AddRef() { return app_->AddRef(); }
uint32_t CapiObject::Release() { return app_->Release(); }
HRESULT CapiObject::get_Application(IDispatch** r) { return app_->get_Application(r); }

class ApplicationFactory final : public ClassFactory<ApplicationFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (out) *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!g_auto.app) return E_FAIL;
        const HRESULT hr = g_auto.app->QueryInterface(iid, out);
        if (FAILED(hr)) g_auto.app->Quit();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        if (!g_auto.app) return S_OK;
        if (lock) g_auto.app->AddRef();
        else g_auto.app->Release();
        return S_OK;
    }
};

// "-Automation", or else "/Automation", taken out of the line where it stands.
bool TakeAutomationSwitch(char* line) {
    if (!line) return false;
    for (const char* sw : {"-Automation", "/Automation"}) {
        if (char* at = strstr(line, sw)) {
            memmove(at, at + 11, strlen(at + 11) + 1);
            return true;
        }
    }
    return false;
}

} // namespace

// The type library is part of this library: registered when it is loaded, so that
// LoadRegTypeLib finds it (and a test can take it away again).
namespace {
struct TypeLibRegistration {
    TypeLibRegistration() { RegisterTypeLib(&VexilorLib_Library()); }
    ~TypeLibRegistration() {
        const TypeLibDesc& d = VexilorLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
} g_typeLibRegistration;
} // namespace

bool StartAutomation(char* commandLine) {
    if (g_auto.app) return true;
    auto* app = new AppObject;
    if (FAILED(app->Load())) {
        app->Release();
        return false;
    }
    app->automation = TakeAutomationSwitch(commandLine);
    app->started_ = true;
    g_auto.app = app;
    g_auto.factory = new ApplicationFactory;
    if (FAILED(os::ole::CoRegisterClassObject(kClsidApplication, g_auto.factory, os::ole::CLSCTX_LOCAL_SERVER,
                                              os::ole::REGCLS_MULTIPLEUSE, &g_auto.factoryCookie))) {
        Log("CoRegisterClassObject(CLSID_Vexilor) failed");
        g_auto.factoryCookie = 0;
    }
    IUnknown* unknown = static_cast<IImageApplication*>(app);
    os::ole::CoLockObjectExternal(unknown, true, true);
    Ptr<os::ole::IMoniker> name;
    Ptr<os::ole::IRunningObjectTable> rot;
    OLECHAR* text = nullptr;
    HRESULT hr = os::ole::StringFromCLSID(kClsidApplication, &text);
    if (SUCCEEDED(hr)) hr = os::ole::CreateItemMoniker(reinterpret_cast<const OLECHAR*>(u"!"), text, name.put());
    if (text) os::ole::CoTaskMemFree(text);
    if (SUCCEEDED(hr)) hr = os::ole::GetRunningObjectTable(0, rot.put());
    if (SUCCEEDED(hr))
        hr = rot->Register(os::ole::ROTFLAGS_REGISTRATIONKEEPSALIVE | os::ole::ROTFLAGS_ALLOWANYCLIENT, unknown,
                           name.get(), &g_auto.rotCookie);
    if (hr == os::ole::MK_S_MONIKERALREADYREGISTERED) {
        // Another engine holds the name: it keeps it.
        rot->Revoke(g_auto.rotCookie);
        g_auto.rotCookie = 0;
    }
    if (FAILED(hr)) {
        Log("RegisterActiveObject(CLSID_Vexilor) failed");
        return false;
    }
    return true;
}

void EndAutomation() {
    if (g_auto.factoryCookie) os::ole::CoRevokeClassObject(g_auto.factoryCookie);
    g_auto.factoryCookie = 0;
    if (g_auto.factory) g_auto.factory->Release();
    g_auto.factory = nullptr;
    if (g_auto.rotCookie) os::ole::RevokeActiveObject(g_auto.rotCookie, nullptr);
    g_auto.rotCookie = 0;
    AppObject* app = g_auto.app;
    if (!app) return;
    os::ole::CoDisconnectObject(static_cast<IImageApplication*>(app), 0);
    if (app->uiLocked) {
        app->uiLocked = false;
        app->Release();
    }
    while (g_auto.locks > 0) {
        --g_auto.locks;
        app->Release();
    }
    // The module's own reference, the one the start made it with.
    g_auto.app = nullptr;
    app->Release();
}

} // namespace vxole

using namespace vxole;

extern "C" {

VX_EXPORT int32_t iOLE_IsAutomationInvocation(void) { return g_auto.app && g_auto.app->automation ? 1 : 0; }

VX_EXPORT int32_t iOLE_ShowVexilor(int32_t flag) {
    if (g_auto.app) g_auto.app->visible_ = flag ? 1 : 0;
    return 0;
}

VX_EXPORT int32_t iOLE_UILock(int32_t flag) {
    AppObject* app = g_auto.app;
    if (!app) return 0;
    if (flag && !app->uiLocked) {
        app->uiLocked = true;
        app->AddRef();
    } else if (!flag && app->uiLocked) {
        app->uiLocked = false;
        app->Release();
    }
    return 0;
}

VX_EXPORT int32_t iOLE_LockVexilor(int32_t flag) {
    AppObject* app = g_auto.app;
    if (!app) return g_auto.locks;
    if (flag) {
        ++g_auto.locks;
        app->AddRef();
    } else if (g_auto.locks > 0) {
        --g_auto.locks;
        app->Release();
    }
    return g_auto.locks;
}

VX_EXPORT int32_t iOLE_GetLockCount(void) { return g_auto.locks; }

} // extern "C"
