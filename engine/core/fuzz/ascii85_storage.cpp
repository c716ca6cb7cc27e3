// ASCII85 blocks from outside: recognised when a file opens, then read and sought.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

const std::string& Folder() {
    static std::string dir;
    // The folder is made on the first call and kept for later runs. The quiet login sits in the
    // same branch, so it happens once, before the first FLR call, because the harness fills its
    // spec from here first. Without a folder no run could write its file, hence the abort.
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("fuzza85");
        if (dir.empty()) abort();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", Folder().c_str());
    snprintf(spec.name, sizeof spec.name, "block.txt");
    // The fixed prefix goes in front of the input, so the fuzzer's bytes are spent on the block's
    // contents.
    std::string text = "|>$$'85";
    text.append(reinterpret_cast<const char*>(data), size);
    if (FLR_WriteFile(&spec, text.data(), int32_t(text.size())) != 0) return 0;

    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ, &h) != 0) return 0;
    FLR_StatusRecord st;
    FLR_Stat(h, &st);
    if (const char* tag = FLR_ASCII85_GetTagData(h)) (void)strlen(tag);
    uint8_t buf[512];
    // The total is tested after each read, so reading stops soon after 4 MiB.
    int32_t total = 0, n;
    while ((n = FLR_Read(h, buf, sizeof buf)) > 0 && total < (1 << 22)) total += n;
    // Seeks from the input's own bytes, and small reads there.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        int32_t off;
        memcpy(&off, data + i, 4);
        // The origin is 1 to 3 (a first byte of 5 gives 3), and the read below takes 1 to 200
        // bytes, within buf.
        FLR_Seek(h, off, nullptr, 1 + int32_t(data[i] % 3));
        FLR_Read(h, buf, 1 + data[i + 1] % 200);
        FLR_GetByte(h);
    }
    FLR_Write(h, "x", 1);
    FLR_Close(h);
    return 0;
}
