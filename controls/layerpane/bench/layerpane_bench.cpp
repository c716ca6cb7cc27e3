// The layers window's synchronisation at each paint when nothing changed: 200 layers, and one
// layer expanded into the 200 CAD layers it carries. Prints the median time per paint beside
// the 1 ms a paint may cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_view.h"
#include "layerpane_control.h"
#include "os/folders.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace win = os::window;
using namespace os::com;

namespace {

// Times how long the layers control takes to synchronise when nothing has changed, for a page of
// many layers and for one layer expanded into as many CAD layers. main starts the engine on a
// temporary folder, builds both documents and calls Measure for each; Measure binds a control to a
// fake view of the page and prints the median of repeated Synchronise calls. For the second run
// the elements module is swapped for one that answers with the CAD layers in g_cad, so those must
// exist before the run and outlive it.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// The CAD layers of the one carrying layer, as the element module lists them.
OBJ_Object* g_carrier = nullptr;
std::vector<OBJ_Object*> g_cad;
// Builds a new list on each call and answers null for a layer other than the carrier, so only that
// one line can expand.
OBJ_Object* CadLayersOf(OBJ_Object* layer) {
    if (layer != g_carrier || g_cad.empty()) return nullptr;
    OBJ_Object* list = OBJ_CreateObjectListTrace(__FILE__, __LINE__);
    for (size_t i = 0; i < g_cad.size(); ++i) OBJ_ListInsertObjectTrace(list, int32_t(i), g_cad[i], __FILE__, __LINE__);
    return list;
}

OBJ_Object* NewLayer(const std::string& name) {
    OBJ_Object* l = DOC_CreateNewLayer(2, 0);
    ISL_SetProperty(l, DOC_PROP_NAME, VXLPARAM(name.c_str()));
    // The show/hide bit is added to the permissions the layer already has, which stay as they
    // were.
    ISL_SetProperty(l, DOC_PROP_PERMISSIONS, ISL_GetProperty(l, DOC_PROP_PERMISSIONS) | vx::layerpane::kMayShowHide);
    return l;
}

// The median of a paint's synchronisation over the page's layers in the window of a bound
// control; expand: the first line is expanded first.
void Measure(const char* what, win::HWND frame, OBJ_Object* page, bool expand) {
    win::HWND child =
        win::CreateWindowEx(0, "VxLayersBench", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 500, 400, frame, 1, 0, nullptr);
    OBJ_Object* docwin = nullptr;
    VIW_CreateDocwin(child, &docwin);
    VIW_BindDocToDocwin(docwin, page);
    vx::ctltest::FakeView view;
    // The control gets to the page through this ID, so the docwin has to exist and hold the page
    // before BindToViewControl.
    view.docwinId = OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__);
    {
        // The inner block lets go of the control before the docwin, the child window and the fake
        // view it is bound to disappear.
        Ptr<vx::layerpane::IQuorelLayersWin> control;
        CreateObject<vx::layerpane::LayersWin>(nullptr, vx::layerpane::IID_IQuorelLayersWin, control.put_void());
        Ptr<os::activex::IVxControl> site = control.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        site->Activate(frame, win::Rect{500, 0, 800, 400});
        control->BindToViewControl(&view);
        auto* c = static_cast<vx::layerpane::LayersWin*>(control.get());
        if (expand) {
            const win::HWND list = site->Window();
            win::SendMessage(list, win::LB_SETSEL, 1, 0);
            win::SendMessage(list, win::LB_SETCARETINDEX, 0, 0);
            c->Command(vx::layerpane::LAYER_EXPAND);
        }
        // One untimed call takes up the work of binding and expanding; the timed calls then find
        // nothing changed.
        c->Synchronise();
        std::vector<double> times;
        // An odd number of runs has a true middle: of 201 times, index 100 has 100 on either side.
        for (int r = 0; r < 201; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            c->Synchronise();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        const double ms = times[times.size() / 2] * 1e3;
        // The target is 1 ms, so the time in milliseconds is also the ratio and is printed twice.
        // The line count shows whether the expansion took place.
        std::printf("%s, unchanged: %.3f ms a paint's synchronisation (median), ratio to the 1 ms target %.3f, %zu lines\n",
                    what, ms, ms, c->States().size());
    }
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    win::DestroyWindow(child);
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one layer.
    const int layers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string dir = (std::filesystem::temp_directory_path() / "layersbench-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so dir holds the real folder name only from here
    // on.
    if (!mkdtemp(dir.data())) return 1;
    std::filesystem::create_directories(dir + "/windows");
    std::ofstream(dir + "/windows/image.ini") << "";
    // Both folders are set before StartEngine, so the engine starts on the temporary folder.
    os::folders::SetWindows(dir + "/windows");
    os::folders::SetAppData(dir);
    vx::ctl::EngineStart start;
    vx::ctl::StartEngine(start);
    win::RegisterClass("VxLayersBench", FrameProc);
    win::HWND frame = win::CreateWindow("VxLayersBench", "frame", 0, 0, win::Rect{0, 0, 900, 700}, true);

    OBJ_Object* root = DOC_CreateNewDocument("bench");
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(root, nullptr, page, __FILE__, __LINE__);
    for (int i = 0; i < layers; ++i) OBJ_InsertObjectTrace(page, nullptr, NewLayer("layer " + std::to_string(i)), __FILE__, __LINE__);
    OBJ_AddReferenceTrace(root, __FILE__, __LINE__);
    Measure((std::to_string(layers) + " layers").c_str(), frame, page, false);

    OBJ_Object* cadRoot = DOC_CreateNewDocument("bench-cad");
    OBJ_Object* cadPage = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(cadRoot, nullptr, cadPage, __FILE__, __LINE__);
    g_carrier = NewLayer("drawing");
    OBJ_InsertObjectTrace(cadPage, nullptr, g_carrier, __FILE__, __LINE__);
    // These layers are not inserted into the page; the control can find them only through
    // CadLayersOf, and main has to destroy them itself.
    for (int i = 0; i < layers; ++i)
        g_cad.push_back(DOC_CreateLayer(("cad " + std::to_string(i)).c_str(), nullptr, DOC_LOADED, 0, 3, 3));
    // A copy of the module's table, not a pointer to it, so the old entries can be put back; the
    // changed table starts from it and differs only in cadLayers.
    const vx::later::Elements kept = *IMH_GetElementsModule();
    vx::later::Elements withCad = kept;
    withCad.cadLayers = CadLayersOf;
    IMH_SetElementsModule(&withCad);
    OBJ_AddReferenceTrace(cadRoot, __FILE__, __LINE__);
    Measure(("one layer expanded into " + std::to_string(layers) + " CAD layers").c_str(), frame, cadPage, true);
    // Put back before the CAD layers are destroyed, so that no later lookup can hand out a dead
    // layer.
    IMH_SetElementsModule(&kept);
    for (OBJ_Object* o : g_cad) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
    g_cad.clear();

    OBJ_DestroyObjectTrace(cadRoot, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
    win::DestroyWindow(frame);
    vx::ctl::StopEngine(start);
    std::error_code ec;
    // With the error code overload a folder that can't be removed throws nothing, and the run
    // still ends with 0.
    std::filesystem::remove_all(dir, ec);
    return 0;
}
