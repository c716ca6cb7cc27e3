// The OLE application object: one per process, made by the start and freed by the end; the
// embedding switch, the count of live objects and server locks that ends an embedded
// server, and the class objects registered in the process.
#include <cstring>
#include <string>

#include "ole_document.h"
#include "ole_module.h"
#include "os/gmem.h"
#include "os/menu.h"
#include "vx/csl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "os/com.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/ole.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/types.h"

namespace vxole {
namespace {

using namespace os::com;

// {B35B5100-2901-101B-A25F-04021C007002}
constexpr CLSID kClsidDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
// {B35B5101-2901-101B-A25F-04021C007002}
constexpr CLSID kClsidTransfer{0xB35B5101, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

struct Application {
    os::window::HWND frame = 0;
    int32_t objects = 0;
    int32_t locks = 0;
    bool embedded = false;
    bool oleHere = false;      // OleInitialize answered S_OK for this start
    bool registered = false;
    uint32_t cookie = 0;         // of the document class object
    bool transferLoaded = false; // this start registered the transfer class
    IClassFactory* factory = nullptr;
};

Application* g_app = nullptr;

void Log(const std::string& text, HRESULT hr) {
    char code[16];
    snprintf(code, sizeof code, "%08x", unsigned(hr));
    os::journal::Record("ole", "32893 " + text + " " + code);
}

class DocumentFactory final : public ClassFactory<DocumentFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (out) *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!out) return E_POINTER;
        // Counted up and down once, so a server whose last client asked in vain closes.
        AddObject();
        const HRESULT hr = CreateDocumentInstance(iid, out);
        ObjectDestroyed();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        if (lock) {
            LockServerCount(1);
        } else {
            LockServerCount(-1);
            AddObject();
            ObjectDestroyed();
        }
        return S_OK;
    }
    static void AddObject() {
        if (g_app) ++g_app->objects;
    }
    static void ObjectDestroyed();
    static void LockServerCount(int d) {
        if (g_app) g_app->locks += d;
    }
};

void DocumentFactory::ObjectDestroyed() {
    if (!g_app) return;
    --g_app->objects;
    if (g_app->objects <= 0 && g_app->locks <= 0 && g_app->embedded && g_app->frame &&
        os::window::IsWindow(g_app->frame)) {
        os::journal::Record("ole", "last object gone: WM_CLOSE to the frame");
        os::window::PostMessage(g_app->frame, os::window::WM_CLOSE, 0, 0);
    }
}

} // namespace

// "-Embedding", or else "/Embedding", taken out of the caller's buffer where it stands (the
// rest moves up); true when one was there. A line without the switch is not written to.
bool TakeEmbeddingSwitch(char* line) {
    if (!line) return false;
    for (const char* sw : {"-Embedding", "/Embedding"}) {
        if (char* at = strstr(line, sw)) {
            memmove(at, at + 10, strlen(at + 10) + 1);
            return true;
        }
    }
    return false;
}

uintptr_t FrameWindowHandle() {
    if (g_app && g_app->frame) return g_app->frame;
    return uintptr_t(COM_GetFrameWnd());
}

} // namespace vxole

using namespace vxole;

extern "C" {

VX_EXPORT int32_t iOLE_Initialize(VXHANDLE, const char* commandLine, int32_t) {
    if (g_app) return 1;
    auto* app = new Application;
    // The core hands the caller's own buffer through, edited in place as the host expects.
    app->embedded = TakeEmbeddingSwitch(const_cast<char*>(commandLine));
    app->frame = os::window::HWND(COM_GetFrameWnd());
    const HRESULT hr = os::ole::OleInitialize(nullptr);
    if (FAILED(hr)) {
        Log("OleInitialize Failed", hr);
        delete app;
        return 0;
    }
    app->oleHere = hr == S_OK;
    if (!RegisterDocumentClass()) {
        if (app->oleHere) os::ole::OleUninitialize();
        delete app;
        return 0;
    }
    // The transfer class lives in its own library of the engine folder.
    Ptr<IUnknown> known;
    const bool had = SUCCEEDED(CoGetClassObject(kClsidTransfer, CLSCTX_INPROC_SERVER, IID_IUnknown, known.put_void()));
    known.reset();
    HRESULT loaded = S_OK;
    app->transferLoaded = !had && LoadControlLibrary(os::folders::Engine() + "/VX2_tran.so", &loaded) != 0;
    app->factory = new DocumentFactory;
    const HRESULT reg = os::ole::CoRegisterClassObject(kClsidDocument, app->factory, os::ole::CLSCTX_LOCAL_SERVER,
                                                       os::ole::REGCLS_MULTIPLEUSE, &app->cookie);
    if (FAILED(reg)) {
        Log("CoRegisterClassObject(CLSID_VexilorDoc) failed", reg);
        app->factory->Release();
        if (app->transferLoaded) RevokeClassObject(kClsidTransfer);
        if (app->oleHere) os::ole::OleUninitialize();
        delete app;
        return 0;
    }
    app->registered = true;
    g_app = app;
    // The automation start: its registry entries first.
    if (!RegisterApplication()) return 0;
    return StartAutomation(const_cast<char*>(commandLine)) ? 1 : 0;
}

VX_EXPORT int32_t iOLE_Uninitialize(void) {
    Application* app = g_app;
    if (!app) return 0;
    EndAutomation();
    if (app->registered) os::ole::CoRevokeClassObject(app->cookie);
    if (app->transferLoaded) RevokeClassObject(kClsidTransfer);
    if (app->factory) app->factory->Release();
    DropClipboardObject();
    if (app->oleHere) os::ole::OleUninitialize();
    g_app = nullptr;
    delete app;
    return 0;
}

VX_EXPORT int32_t iOLE_SetFrameWindow(VXHANDLE frame) {
    if (g_app) g_app->frame = os::window::HWND(frame);
    return 0;
}

VX_EXPORT int32_t iOLE_IsEmbeddedInvocation(void) { return g_app && g_app->embedded ? 1 : 0; }
VX_EXPORT int32_t iOLE_IsOleAvailable(void) { return g_app ? 1 : 0; }

VX_EXPORT int32_t iOLE_AddObject(void) {
    DocumentFactory::AddObject();
    return 0;
}

VX_EXPORT int32_t iOLE_ObjectDestroyed(void) {
    DocumentFactory::ObjectDestroyed();
    return 0;
}

VX_EXPORT int32_t iOLE_LockServer(void) {
    DocumentFactory::LockServerCount(1);
    return 0;
}

VX_EXPORT int32_t iOLE_UnlockServer(void) {
    DocumentFactory::LockServerCount(-1);
    return 0;
}

} // extern "C"

extern "C" {

VX_EXPORT int32_t iOLE_UpdateMenus(VXHANDLE window) {
    if (!g_app) return 0;
    const os::menu::HMENU menu = os::menu::GetFrameMenu();
    if (!os::menu::IsMenu(menu)) return 0;
    const auto w = os::window::HWND(window);
    const bool embedded = w && DocumentOf(w) != nullptr;
    std::string container;
    if (embedded) {
        const uint8_t* p = nullptr;
        size_t n = 0;
        if (os::gmem::Read(os::Handle(os::window::GetProp(w, "CVexilorDoc::ContainerApp")), &p, &n))
            container.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    }
    static constexpr struct { int32_t command; uint32_t embeddedText; } kItems[] = {
        {1028, 2340}, {1029, 2342}, {1040, 2338}};
    for (const auto& item : kItems) {
        const uint32_t state = os::menu::GetMenuState(menu, uint32_t(item.command), os::menu::MF_BYCOMMAND);
        if (state == os::menu::kNoItem || (state & (os::menu::MF_POPUP | os::menu::MF_SEPARATOR))) continue;
        // Room for the label, the container's name and the 80 characters of the accelerator.
        char label[512] = {};
        const uint32_t message =
            embedded ? item.embeddedText : uint32_t(CSL_GetCommandProperty(item.command, 2));
        MSG_LoadStringEx(0, MSGID(message), label, 256);
        if (embedded && item.command == 1040) {
            const size_t at = strlen(label);
            snprintf(label + at, 256 - at, " %s", container.c_str());
        }
        RES_AddAccKey(label, item.command);
        os::menu::ModifyMenu(menu, uint32_t(item.command),
                             os::menu::MF_BYCOMMAND | os::menu::MF_STRING |
                                 (state & (os::menu::MF_GRAYED | os::menu::MF_DISABLED | os::menu::MF_CHECKED)),
                             uintptr_t(uint16_t(item.command)), label);
    }
    return 0;
}

} // extern "C"
