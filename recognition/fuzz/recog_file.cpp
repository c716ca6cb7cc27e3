// Recognition by file name over arbitrary files: the file source with its cached prefix
// and tail, the payload of wrapped files, the line reader and the file fall-backs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../recog_interface.cpp"
#include "../server/recog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/recog_fuzz_" + std::to_string(getpid()) + ".tif";
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    int32_t id = 0, wrapper = 0, password = 0;
    iRECOG_File(path.c_str(), &id, &wrapper, &password, 3);
    // Lines of the file as the text tests read them.
    recog::FileSource source(path);
    if (source.Open(1) == 0) {
        char line[256];
        for (int i = 0; i < 64 && recog::ReadTextLine(source, line, sizeof line); ++i) {
        }
    }
    unlink(path.c_str());
    return 0;
}
