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
#include "ops.h"
#include "ps.h"

namespace {
int anyDevice(int32_t, void*) { return 0; }

// A start as the driver makes one: the start-up file and the device defaults of the data
// folder, the built-in definitions, then the job ended without running the document.
void freshStart() {
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    if (!c) return;
    std::snprintf(c->fontsFolder, sizeof c->fontsFolder, "%s", PSI_DATA_DIR);
    c->deviceCall = anyDevice;
    c->limits[3] = 500;
    const char* argv[] = {"startup.ps", PSI_DATA_DIR "/none.ps"};
    PS_InitInterpreter(c, 2, argv);
    g_ps = c;
    PS_EndJob();
    PS_Free(c);
    g_ps = nullptr;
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
        if (bytes.empty()) __builtin_trap();  // the harness's own start must keep an image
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
