// The layers window's synchronisation at each paint with 200 layers that did not change:
// prints the time per paint beside the 1 ms a paint may cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_view.h"
#include "layerpane_control.h"
#include "os/folders.h"
#include "os/window.h"
#include "views/viw/viw.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace win = os::window;
using namespace os::com;

namespace {
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }
} // namespace

int main(int argc, char** argv) {
    const int layers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200, rounds = 200;
    std::string dir = (std::filesystem::temp_directory_path() / "layersbench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    std::filesystem::create_directories(dir + "/windows");
    std::ofstream(dir + "/windows/image.ini") << "";
    os::folders::SetWindows(dir + "/windows");
    os::folders::SetAppData(dir);
    vx::ctl::EngineStart start;
    vx::ctl::StartEngine(start);
    win::RegisterClass("VxLayersBench", FrameProc);
    win::HWND frame = win::CreateWindow("VxLayersBench", "frame", 0, 0, win::Rect{0, 0, 900, 700}, true);
    win::HWND child =
        win::CreateWindowEx(0, "VxLayersBench", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 500, 400, frame, 1, 0, nullptr);
    OBJ_Object* root = DOC_CreateNewDocument("bench");
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(root, nullptr, page, __FILE__, __LINE__);
    for (int i = 0; i < layers; ++i) {
        OBJ_Object* l = DOC_CreateNewLayer(2, 0);
        const std::string name = "layer " + std::to_string(i);
        ISL_SetProperty(l, DOC_PROP_NAME, VXLPARAM(name.c_str()));
        ISL_SetProperty(l, DOC_PROP_PERMISSIONS, ISL_GetProperty(l, DOC_PROP_PERMISSIONS) | vx::layerpane::kMayShowHide);
        OBJ_InsertObjectTrace(page, nullptr, l, __FILE__, __LINE__);
    }
    OBJ_Object* docwin = nullptr;
    VIW_CreateDocwin(child, &docwin);
    OBJ_AddReferenceTrace(root, __FILE__, __LINE__);
    VIW_BindDocToDocwin(docwin, page);
    vx::ctltest::FakeView view;
    view.docwinId = OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__);
    {
        Ptr<vx::layerpane::IQuorelLayersWin> control;
        CreateObject<vx::layerpane::LayersWin>(nullptr, vx::layerpane::IID_IQuorelLayersWin, control.put_void());
        Ptr<os::activex::IVxControl> site = control.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        site->Activate(frame, win::Rect{500, 0, 800, 400});
        control->BindToViewControl(&view);
        auto* c = static_cast<vx::layerpane::LayersWin*>(control.get());
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            c->Synchronise();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%d layers, unchanged: %.3f ms a paint's synchronisation (target under 1 ms), ratio to 1 ms %.3f, %zu lines\n",
                    layers, best * 1e3, best * 1e3, c->States().size());
    }
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
    win::DestroyWindow(frame);
    vx::ctl::StopEngine(start);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
