// Fixture of the document control's tests: the control library registered, the engine's
// folders in a private temporary folder (the engine folder is the build's, whose plug-ins the
// stubs bind), controls made through the class registry, and G4 TIFF files made by
// ImageMagick and libtiff's tiffcp.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <vector>

#include "docpane.h"
#include "docpane_engine.h"
#include "docpane_exports.h"
#include "os/activex.h"
#include "os/folders.h"
#include "os/window.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/sel.h"
#include "vx/rmm.h"


namespace dptest {

using namespace os::com;
using namespace quoreldoc;


// A program run from its argument vector (no shell), its output to a file; the exit status.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), ::environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline Bstr B(const std::string& utf8) { return Bstr(utf8); }

// Paints counted per window of the fake views.
inline std::map<os::window::HWND, int> g_paints;

inline intptr_t ViewProc(os::window::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == os::window::WM_PAINT) ++g_paints[window];
    return os::window::DefWindowProc(window, message, wParam, lParam);
}

// A view control as the list sees one: a control with a window.
class FakeView final : public Object, public os::activex::IVxControl {
public:
    explicit FakeView(IUnknown* outer) : Object(outer) {
        namespace w = os::window;
        window_ = w::CreateWindowEx(0, "DocpaneTestView", "view", w::WS_POPUP | w::WS_VISIBLE, 0, 0, 50, 40, 0, 0, 0,
                                    nullptr);
    }
    OS_COM_FORWARD_UNKNOWN
    HRESULT SetAmbient(IDispatch*) override { return S_OK; }
    HRESULT Activate(os::window::HWND, const os::window::Rect&) override { return S_FALSE; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT AmbientChanged(DISPID) override { return S_OK; }
    os::window::HWND Window() override { return window_; }
    HRESULT EventInterface(IID*) override { return E_NOTIMPL; }

private:
    ~FakeView() override { os::window::DestroyWindow(window_); }
    void* Lookup(const IID& iid) override {
        return iid == os::activex::IID_IVxControl ? static_cast<os::activex::IVxControl*>(this) : nullptr;
    }
    os::window::HWND window_ = 0;
};

inline Ptr<IUnknown> MakeView() {
    os::window::RegisterClass("DocpaneTestView", ViewProc);
    Ptr<IUnknown> v;
    CreateObject<FakeView>(nullptr, IID_IUnknown, v.put_void());
    return v;
}
inline os::window::HWND WindowOf(const Ptr<IUnknown>& v) {
    return v.As<os::activex::IVxControl>(os::activex::IID_IVxControl)->Window();
}

// The control library registered for the whole program, and taken back at its end.
struct Registered : ::testing::Environment {
    bool ok = false;
    void SetUp() override { ok = VX_ComRegister() == S_OK; }
    void TearDown() override {
        RevokeClassObject(CLSID_QuorelDoc);
        const TypeLibDesc& d = QUORELDOCUMENTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
};
inline Registered* const g_registered =
    static_cast<Registered*>(::testing::AddGlobalTestEnvironment(new Registered));

class DocpaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("docpane-"));
        dir_ = folders_.dir() + "/docs";
        // The user's temporary folder (downloads) lies inside the test's.
        os::folders::SetTemp(folders_.dir());
        os::folders::SetEngine(VX_ENGINE_DIR);
        ASSERT_TRUE(g_registered->ok);
        iDOCPANE_ResetEngineForTests();
        // The test holds the engine too, so it outlives the controls it makes.
        SEL_OpenLib("lang*.lng");
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
    }
    void TearDown() override {
        iDOCPANE_ResetEngineForTests();
        ISL_ShutdownSystem();
        SEL_CloseLib(0);
        os::folders::SetTemp("");
        folders_.Release();
    }

    Ptr<IQuorelDoc> Make() {
        Ptr<IQuorelDoc> doc;
        EXPECT_EQ(CoCreateInstance(CLSID_QuorelDoc, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelDoc, doc.put_void()), S_OK);
        return doc;
    }
    template <class I>
    static Ptr<I> As(const Ptr<IQuorelDoc>& doc) {
        return doc.As<I>(I::kIid);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Bilevel pages of 200, 240, ... by 150 pixels at 200 dpi, G4, joined by tiffcp.
    std::string Tiff(const std::string& name, int pages) const {
        std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
        for (int i = 0; i < pages; ++i) {
            const int w = 200 + 40 * i, h = 150;
            std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < (w + 7) / 8; ++x) data.push_back(char((x + y + i) % 5 == 0 ? 0xFF : 0));
            const std::string pbm = Path(name + std::to_string(i) + ".pbm"), one = Path(name + std::to_string(i) + ".tif");
            std::ofstream(pbm, std::ios::binary) << data;
            EXPECT_EQ(RunProgram({"convert", pbm, "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4", one}), 0);
            argv.push_back(one);
        }
        const std::string out = Path(name + ".tif");
        argv.push_back(out);
        EXPECT_EQ(RunProgram(argv), 0);
        return out;
    }

    static int32_t InUse() {
        int32_t inUse = 0, allocations = 0, peak = 0, a = 0, b = 0;
        RMM_GetRMMStatistics(&inUse, &allocations, &peak, &a, &b);
        return inUse;
    }

    vxtest::TempFolders folders_;
    std::string dir_;
};

} // namespace dptest
