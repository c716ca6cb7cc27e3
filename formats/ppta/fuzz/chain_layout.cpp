// The same chain with the formatted-text library's code bound in this program, so every
// slide's RTF goes through its page builder as the application's would.
#include "chain_run.h"

#include "etx_fuzz_entries.h"
#include "etxrtfpg.h"

#include "os/journal.h"

namespace {

int32_t RtfPage(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file, OBJ_Object* document) {
    return etx::EtxGetRtfPageEgf(object, editData, storage, file, document);
}

bool Bind() {
    static const bool bound = [] {
        os::module::SetSystemEntry("VX2_etx.DLL", "iETX_GetRTFPageEGF", reinterpret_cast<void*>(&RtfPage));
        return etxfuzz::BindTextEntries();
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
