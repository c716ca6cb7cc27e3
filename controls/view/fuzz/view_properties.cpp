// The control's persistent data from bytes, as a container hands a saved stream back: the
// property bag read, the control's properties loaded from it, the page asked and saved.
#include <cstddef>
#include <cstdint>

#include "os/activex.h"
#include "os/folders.h"
#include "testsupport/temp_folders.h"
#include "view_control.h"

using namespace os::com;
using namespace vx::view;

namespace {

// One control for the run, let go at exit with its class and library.
struct Harness {
    vxtest::TempFolders folders;
    IQuorelView* view = nullptr;
    Harness() {
        folders.Make("view-fuzz-");
        os::folders::SetEngine(VX_ENGINE_DIR);
        os::folders::SetTemp(folders.dir());
        RegisterView();
        CoCreateInstance(CLSID_QuorelView, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelView, reinterpret_cast<void**>(&view));
    }
    ~Harness() {
        if (view) view->Release();
        RevokeClassObject(CLSID_QuorelView);
        const TypeLibDesc& d = QUORELVIEWLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        os::folders::SetTemp("");
    }
};

IQuorelView* Control() {
    static Harness harness;
    return harness.view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    IQuorelView* view = Control();
    if (!view) return 0;
    os::activex::PropertyBag bag;
    if (bag.Load(data, size) != S_OK) return 0;
    auto* control = static_cast<ViewControl*>(view);
    control->LoadProperties(bag);
    int32_t id = 0;
    view->get_ActivePageID(&id);
    os::activex::PropertyBag out;
    control->SaveProperties(out);
    view->BindToDocumentControl(nullptr);
    return 0;
}
