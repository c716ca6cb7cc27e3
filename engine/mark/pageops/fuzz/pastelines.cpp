// Paste builds over arbitrary lines: a width, length and form from the first bytes, then
// lines of (code, count, data) with counts as the input gives them. Line data are exactly
// what the input holds after the count, padded with zeros to what the count may read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/folders.h"
#include "pil_cutpaste.h"
#include "vx/msg.h"
#include "vx/obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        MSG_Login(nullptr, MSG_MODE_QUIET);
        os::folders::SetEngine(VX_ENGINE_DIR);
    }
    if (size < 5) return 0;
    static const int32_t kForms[] = {4, 5, 6, 9, 15, 3};
    static const int32_t kCodes[] = {11, 12, 14, 71, 13};
    const int32_t width = 1 + int32_t((uint32_t(data[0]) << 8 | data[1]) & 0x1FFF);
    const int32_t length = 1 + data[2];
    const int32_t form = kForms[data[3] % 6];
    void* b = iPIL_BuildPaste_Open(width, length, form);
    if (!b) return 0;
    size_t at = 4;
    while (at + 4 <= size) {
        const int32_t code = kCodes[data[at] % 5];
        int32_t count = int32_t(uint32_t(data[at + 1]) << 8 | data[at + 2]);
        if (data[at + 3] & 0x80) count = -count;
        const size_t take = std::min<size_t>(size - at - 4, data[at + 3] & 0x7F ? size_t(data[at + 3] & 0x7F) * 8 : 0);
        // Enough room for whatever the code may read: count bytes, three a pixel, or runs
        // of 16 bits up to twice the width.
        std::vector<uint8_t> line(std::max<size_t>({take, size_t(count > 0 ? count : 0) * 3,
                                                    size_t(width + 2) * 4 + 8, size_t(width + 7) / 8}),
                                  0);
        if (take) memcpy(line.data(), data + at + 4, take);
        iPIL_BuildPaste_AddDGN88Line(b, code, count, line.data());
        at += 4 + take;
    }
    OBJ_Object* store = iPIL_BuildPaste_Close(b);
    if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
    return 0;
}
