// A document from bytes in memory through the control, as a host hands them over: the
// bytes as a byte array, then what a host asks of what it got, then the close.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "docpane.h"
#include "docpane_exports.h"
#include "os/folders.h"
#include "testsupport/temp_folders.h"
#include "vx/isl.h"
#include "vx/sel.h"


using namespace os::com;
using namespace quoreldoc;

namespace {

// One control for the run, let go at exit with its class and library, so the run ends with
// nothing of the control's left over.
struct Harness {
    vxtest::TempFolders folders;
    IQuorelDoc* doc = nullptr;
    Harness() {
        folders.Make("docpane-fuzz-");
        os::folders::SetEngine(VX_ENGINE_DIR);
        os::folders::SetTemp(folders.dir());
        VX_ComRegister();
        CoCreateInstance(CLSID_QuorelDoc, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelDoc, reinterpret_cast<void**>(&doc));
    }
    ~Harness() {
        if (doc) doc->Release();
        RevokeClassObject(CLSID_QuorelDoc);
        const TypeLibDesc& d = QUORELDOCUMENTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        os::folders::SetTemp("");
    }
};

IQuorelDoc* Control() {
    static Harness harness;
    return harness.doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    IQuorelDoc* doc = Control();
    if (!doc) return 0;
    SafeArray* a = SafeArrayCreateVector(VT_UI1, 0, uint32_t(size));
    if (!a) return 0;
    if (size) memcpy(a->data, data, size);
    Variant bytes = Variant::OwnArray(a, VT_UI1);
    int32_t id = 0;
    if (doc->LoadMemoryDocument(&bytes, &id) == S_OK) {
        int16_t pages = 0, layers = 0;
        doc->get_NumberOfPages(&pages);
        doc->get_NumberOfLayers(0, &layers);
        int32_t layer = 0;
        doc->get_layerID(0, 1, &layer);
        Variant info = Variant::OwnArray(SafeArrayCreateVector(VT_VARIANT, 0, 18), VT_VARIANT);
        doc->GetLayerInfo(layer, &info);
        Bstr text;
        doc->get_RasterInfoString(layer, text.put());
        doc->CloseDocument(VARIANT_FALSE);
    }
    return 0;
}
