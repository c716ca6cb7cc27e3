// The exchange, CAD model, 3D exchange and executable modules over arbitrary data, from
// memory and from a file (whose reads past the cached prefix and tail go to the file).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../server/recog.h"

namespace {

// Registry positions of these families.
const int32_t kPositions[] = {1, 10, 11, 12, 13, 14, 16, 17, 18, 23, 24, 25, 27, 28};

void RunAll(recog::StreamSource& source) {
    for (int32_t position : kPositions) {
        recog::RecognitionModule* m = recog::GetModule(position - 1);
        recog::RecognitionResult result;
        if (m) m->Recognize(source, result);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static const bool created = recog::CreateModules() == 0;
    if (!created) return 0;
    std::vector<uint8_t> block(data, data + size);
    recog::MemorySource memory(block.empty() ? nullptr : block.data(), int32_t(block.size()));
    RunAll(memory);
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/recog_exchange_fuzz_" + std::to_string(getpid()) + ".igs";
    }();
    if (FILE* f = fopen(path.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
        recog::FileSource file(path);
        if (file.Open(1) == 0) RunAll(file);
        // A compound file reaches the SolidWorks storage test this way.
        recog::RecognitionResult result;
        recog::IdentifyFile(path, result);
        unlink(path.c_str());
    }
    return 0;
}
