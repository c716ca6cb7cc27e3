// The OLE application object: one start, the embedding switch taken out of the caller's
// line, the document class registered in the process, and the last object of an embedded
// server closing the frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/com.h"
#include "os/folders.h"
#include "os/registry.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/window.h"
#include "vx/types.h"
#include "temp_dir.h"

namespace {

using namespace os::com;
namespace win = os::window;

// The test loads the built OLE library, binds its exports into a table of function pointers and
// takes it through an embedded start and then a plain one. A frame window counts the close
// requests it gets, which shows when the library thinks its last object has gone. The order
// matters: the settings folder is redirected before the start writes to the registry, the frame is
// set before objects are counted, and messages are pumped before each count is checked.
struct App {
    int32_t (*init)(VXHANDLE, const char*, int32_t);
    int32_t (*uninit)();
    int32_t (*setFrame)(VXHANDLE);
    int32_t (*embedded)();
    int32_t (*available)();
    int32_t (*add)();
    int32_t (*destroyed)();
    int32_t (*lock)();
    int32_t (*unlock)();
};

// The cast is unchecked, so the signatures in the table must be kept equal to the exports by hand.
// A name that is not found leaves a null pointer, which Ole tests for.
template <class F>
void Bind(os::Handle m, const char* name, F*& out) {
    out = reinterpret_cast<F*>(os::module::GetProcAddress(m, name));
}

// The load runs once per process and its outcome is kept, so after a failure each later call
// returns nullptr as well. The library is not unloaded here.
const App* Ole() {
    static App a{};
    static bool ok = [] {
        os::Handle m = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_ole.so");
        if (!m) return false;
        Bind(m, "iOLE_Initialize", a.init);
        Bind(m, "iOLE_Uninitialize", a.uninit);
        Bind(m, "iOLE_SetFrameWindow", a.setFrame);
        Bind(m, "iOLE_IsEmbeddedInvocation", a.embedded);
        Bind(m, "iOLE_IsOleAvailable", a.available);
        Bind(m, "iOLE_AddObject", a.add);
        Bind(m, "iOLE_ObjectDestroyed", a.destroyed);
        Bind(m, "iOLE_LockServer", a.lock);
        Bind(m, "iOLE_UnlockServer", a.unlock);
        return a.init && a.uninit && a.setFrame && a.embedded && a.available && a.add && a.destroyed && a.lock &&
               a.unlock;
    }();
    return ok ? &a : nullptr;
}

// Must equal what %C0 expands to in the registry entries.
constexpr CLSID kDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

int g_closes = 0;
// The close is counted and swallowed: the default handling would destroy the window, which the
// plain start needs again.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_CLOSE) {
        ++g_closes;
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

// The start writes its registry entries: into a folder of the test's own.
struct OwnAppData {
    // Stays empty when no folder could be made; the test stops on that before starting the
    // library.
    std::string dir;
    OwnAppData() {
        std::string templ = vxtest::MakeTempDir("ole-appdata-");
        if (!templ.empty()) dir = templ;
        os::folders::SetAppData(dir);
        os::registry::ResetAll();
    }
    ~OwnAppData() {
        // Reset while the test's folder is still set, the reverse of the constructor's order.
        os::registry::ResetAll();
        os::folders::SetAppData("");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

TEST(OleApplication, EmbeddedStartEndsWithItsLastObject) {
    OwnAppData appData;
    ASSERT_FALSE(appData.dir.empty());
    const App* ole = Ole();
    ASSERT_NE(ole, nullptr);
    EXPECT_EQ(ole->available(), 0);
    EXPECT_EQ(ole->embedded(), 0);
    // A writable array, because the start cuts the switch out in place.
    char line[] = "x.tif -Embedding";
    ASSERT_EQ(ole->init(0, line, 0), 1);
    EXPECT_STREQ(line, "x.tif ") << "the file name and the blank stay";
    EXPECT_EQ(ole->embedded(), 1);
    EXPECT_EQ(ole->available(), 1);
    char again[] = "-Embedding";
    EXPECT_EQ(ole->init(0, again, 0), 1) << "made once";
    EXPECT_STREQ(again, "-Embedding");

    // The document class is found in the process; its factory refuses aggregation.
    Ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kDocument, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.put_void()), S_OK);
    // Lives on the stack, so its counts are constants and nothing is ever freed. IUnknown is
    // requested below, the interface aggregation calls for, so the refusal is due to the outer
    // object and not to the interface id.
    struct Outer final : IUnknown {
        HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } outer;
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);

    win::RegisterClass("OleTestFrame", FrameProc);
    win::HWND frame = win::CreateWindow("OleTestFrame", "frame", 0, 0, win::Rect{0, 0, 100, 100}, false);
    ole->setFrame(VXHANDLE(frame));
    g_closes = 0;
    os::journal::Clear();
    // Two objects come and go under one lock: the objects count 2, 1, 0 while the lock remains, so
    // no close may arrive.
    ole->add();
    ole->add();
    ole->lock();
    ole->destroyed();
    ole->destroyed();
    win::PumpMessages();
    EXPECT_EQ(g_closes, 0) << "a server lock keeps it";
    // The check below covers the unlock and the further object together: both steps may yield one
    // close in total.
    ole->unlock();
    ole->add();
    ole->destroyed();
    win::PumpMessages();
    EXPECT_EQ(g_closes, 1);
    // The journal was cleared before the first object was added, so the single record belongs to
    // this sequence.
    EXPECT_EQ(os::journal::Of("ole").size(), 1u);

    // Released before the library shuts down, so no reference to its factory is left over.
    factory.reset();
    EXPECT_EQ(ole->uninit(), 0);
    EXPECT_EQ(ole->available(), 0);
    EXPECT_EQ(CoGetClassObject(kDocument, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.put_void()),
              REGDB_E_CLASSNOTREG);
    // Shows that the shutdown balanced the start's OLE initialisation.
    EXPECT_EQ(os::ole::OleInitCount(), 0);

    // Started plainly, no switch: the line is left alone and nothing closes the frame.
    char plain[] = "y.tif";
    ASSERT_EQ(ole->init(0, plain, 0), 1);
    EXPECT_STREQ(plain, "y.tif");
    EXPECT_EQ(ole->embedded(), 0);
    ole->setFrame(VXHANDLE(frame));
    // The counter is not reset, so the 1 expected below is the embedded run's close and means that
    // none was added.
    ole->add();
    ole->destroyed();
    win::PumpMessages();
    EXPECT_EQ(g_closes, 1);
    ole->uninit();
    win::DestroyWindow(frame);
}

} // namespace
