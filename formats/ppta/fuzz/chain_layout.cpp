// The same chain with the formatted-text library's code bound in this program, so every
// slide's RTF goes through its page builder as the application's would.
#include "chain_run.h"

#include "etxobj.h"
#include "etxrtfpg.h"

#include "os/journal.h"
#include "os/module.h"

namespace {

void* CloneText(void* o) { return etx::etxobj_Clone(static_cast<etx::EtxObject*>(o)); }
void ReleaseText(void* o) { etx::etxobj_Release(static_cast<etx::EtxObject*>(o)); }
int32_t RtfPage(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file, OBJ_Object* document) {
    return etx::EtxGetRtfPageEgf(object, editData, storage, file, document);
}

bool Bind() {
    static const bool bound = [] {
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjClone", reinterpret_cast<void*>(&CloneText));
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjDestroy", reinterpret_cast<void*>(&ReleaseText));
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_GetRTFPageEGF", reinterpret_cast<void*>(&RtfPage));
        os::module::SetSystemModule("VX2_etx.DLL", true);
        return true;
    }();
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Bind()) return 0;
    pptafuzz::RunChain(data, size);
    // Damaged pictures' boxes are journalled; kept across inputs they grow without end.
    os::journal::Clear();
    return 0;
}
