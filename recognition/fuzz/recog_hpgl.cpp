// The plotter command scanner over arbitrary data, also through a file so that skips past
// the window move a real file position.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../modules/hpgl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<uint8_t> block(data, data + size);
    recog::MemorySource memory(block.empty() ? nullptr : block.data(), int32_t(block.size()));
    recog::HpglFormat(memory);
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/recog_hpgl_fuzz_" + std::to_string(getpid()) + ".plt";
    }();
    if (FILE* f = fopen(path.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
        recog::FileSource file(path);
        if (file.Open(1) == 0) recog::HpglFormat(file);
        unlink(path.c_str());
    }
    return 0;
}
