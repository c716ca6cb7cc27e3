// Text from outside: line reads with short and long buffers on memory and buffered and
// unbuffered file handles, characters, and the S6 decoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vx/flr.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

const std::string& Folder() {
    static std::string dir;
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("fuzzline");
        if (dir.empty()) abort();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return dir;
}

// Reads until FLR_GetLine returns zero, with a cap of 200000 calls so that no input can keep the
// loop running. The size must be positive, as the buffer has just that many bytes.
void Lines(OBJ_Object* h, int32_t size) {
    std::vector<char> buf(static_cast<size_t>(size));
    for (int i = 0; i < 200000 && FLR_GetLine(buf.data(), size, h); ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Gives 1 to 40 bytes, or with the top bit set 211 times that, up to 8440. For 0x85 (133), 133
    // % 40 is 13, so 14 * 211 = 2954.
    int32_t lineSize = 1 + data[0] % 40;
    if (data[0] & 0x80) lineSize *= 211;
    // The first byte only sets the line size; the text is what follows and may be empty.
    ++data;
    --size;

    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, int32_t(size), &h) == 0) {
        Lines(h, lineSize);
        // Lines has moved the read position, so each reader starts again from the front.
        FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
        FLR_CharRecord c;
        for (int i = 0; i < 100000 && FLR_GetChar(h, &c) == 0; ++i) {
        }
        FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
        FLR_InitS6Read();
        uint8_t out[300];
        // The count runs from 1 to 300 and so fits out: size 299 asks for 300 bytes, size 300 for
        // 1.
        for (int i = 0; i < 100000 && FLR_S6Read(h, out, 1 + int32_t(size % 300)) > 0; ++i) {
        }
        FLR_Close(h);
    }

    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", Folder().c_str());
    snprintf(spec.name, sizeof spec.name, "lines.txt");
    if (FLR_WriteFile(&spec, data, int32_t(size)) != 0) return 0;
    for (int32_t mode : {int32_t(FLR_READ), int32_t(FLR_READ | FLR_BUFFERED)}) {
        // A mode that fails to open is skipped, and the other is still tried.
        if (FLR_OpenFile(&spec, mode, &h) != 0) continue;
        Lines(h, lineSize);
        FLR_Close(h);
    }
    return 0;
}
