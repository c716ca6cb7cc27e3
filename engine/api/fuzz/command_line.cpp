// Engine command lines from outside bytes, the kinds clients and the host use later: the parse stays in the text and keeps
// it unchanged. Names are looked for in an empty folder made for the run.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vx/api_capi.h"
#include "vx/doc.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static bool moved = [] {
        const std::string folder = vxtest::MakeProcessTempDir("vx-cmdline-fuzz-");
        // The document openers the names reach need the document hooks, as in the engine.
        DOC_InstallObjectHooks();
        return !folder.empty() && chdir(folder.c_str()) == 0;
    }();
    if (!moved) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string line(text.c_str());   // up to the first NUL, as a C text
    for (int32_t kind : {2, 3, 4}) {
        int32_t result = 0;
        API_ProcessCommandLine(&result, line.c_str(), kind);
        if (result & ~0x38) __builtin_trap();
    }
    return 0;
}
