// Profile bytes through the colour binding: opened from memory, their kind tested and their
// description read into a list entry, and a transform from sRGB into them tried.
#include <cstdint>
#include <cstring>

#include "os/icm.h"
#include "pil_colormgt.h"
#include "vx/msg.h"
#include "vx/rmm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
        os::icm::SetAvailable(true);
        iPIL_OpenCMSLib();
    }
    if (size > (1u << 20)) return 0;
    void* h = iPIL_OpenColorProfileFromMemory(data, int32_t(size));
    if (!h) return 0;
    uint32_t cls = 0;
    iPIL_IsValidProfileFromHandle(h, 0, &cls);
    iPIL_IsValidProfileFromHandle(h, 1, &cls);
    ProfileListEntry* list = nullptr;
    iPIL_AddProfileToList(&list, "/fuzz/profile.icc", h);
    if (list && strnlen(list->description, sizeof list->description) >= sizeof list->description) __builtin_trap();
    iPIL_DestroyProfilesList(list);
    void* cs = iPIL_GetInputColorSpace(0, nullptr, nullptr, 0, nullptr, nullptr, -1, nullptr);
    if (void* t = iPIL_CreateColorTransform(cs, h, nullptr)) {
        uint8_t px[12] = {1, 2, 3, 200, 100, 50, 0, 0, 0, 255, 255, 255}, out[16] = {};
        iPIL_TranslateColor(t, px, os::icm::BM_BGRTRIPLETS, 4, 1, out, os::icm::BM_BGRTRIPLETS);
        iPIL_DestroyColorTransform(t);
    }
    RMM_Free(cs);
    iPIL_CloseColorProfile(h);
    return 0;
}
