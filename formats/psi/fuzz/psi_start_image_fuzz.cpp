// A start image read from any bytes, then a fresh start that copies it when it matches: either
// as the bytes are (first byte odd), or as edits (offset, byte to add) to a real image made
// from a start at the first run, which keeps most of a valid file's shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FFs.h"
#include "exec.h"
#include "ops.h"

namespace {
int anyDevice(int32_t, void*) { return 0; }

void freshStart() {
    PsContext* c = PS_NewContext();
    if (!c) return;
    c->deviceCall = anyDevice;
    if (PS_InitSystemDict() == 0) {
        PsObject f;
        static const char kText[] = "1 2 add pop systemdict /moveto known pop";
        PS_MakeFile(&f, PS_OpenStringStream(kText, int32_t(sizeof kText - 1)));
        f.attr = PS_AEXEC;
        if (PS_Push(&f) == 0) PS_RunExecStack();
    }
    PS_EndContext(c);
}

const std::vector<unsigned char>& realImage() {
    static const std::vector<unsigned char> image = [] {
        std::vector<unsigned char> bytes;
        PS_SetStartCopies(0);
        PS_SetStartCopies(1);
        PS_KeepFirstStart(1);
        freshStart();
        PS_KeepFirstStart(0);
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir ? dir : ".") + "/psi_start_image_fuzz.img";
        if (PS_WriteStartImage(path.c_str()) == 0)
            if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
                unsigned char buf[65536];
                for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
                std::fclose(f);
            }
        std::remove(path.c_str());
        return bytes;
    }();
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<unsigned char> bytes;
    if (data[0] & 1) {
        bytes.assign(data + 1, data + size);
    } else {
        bytes = realImage();
        for (size_t i = 1; i + 4 <= size && !bytes.empty(); i += 4) {
            const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % bytes.size();
            bytes[at] = uint8_t(bytes[at] + data[i + 3]);
        }
    }
    PS_SetStartCopies(0);
    PS_SetStartCopies(1);
    if (PS_UseStartImageBytes(bytes.data(), bytes.size()) > 0) freshStart();
    PS_SetStartCopies(0);
    return 0;
}
