// Opening arbitrary data as a document with the plug-ins bound: the recognition library names
// the format, the mark library decodes, and the vector hub of the tests (files it reads
// lazily, PDF and Illustrator conversions, DS2 documents, job tickets) stands in for the
// hub of id 0. The files that open through another (converted, cut into segments), the
// multi-page drawing formats and the lazily read documents are walked page by page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "os/folders.h"
#include "platform/imh_internal.h"
#include "raster/store/pil_load_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

namespace {

// An engine folder of the run's own: the built plug-ins and the tests' vector hub.
bool Engine() {
    const std::string dir = vxtest::MakeProcessTempDir("fuzzdocplugins");
    if (dir.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* lib : {"VX2_mark.so", "VX_recog.so", "VX_gzx.so", "VX2_zlib.so", "VX2_EEL.so"})
        fs::copy_file(std::string(VX_ENGINE_DIR) + "/" + lib, dir + "/" + lib, fs::copy_options::overwrite_existing, ec);
    fs::copy_file(std::string(VX_FMT_PLUGIN_DIR) + "/VX2_efl.so", dir + "/VX2_efl.so",
                  fs::copy_options::overwrite_existing, ec);
    os::folders::SetEngine(dir);
    static std::string folder = dir;
    atexit([] {
        std::error_code e;
        std::filesystem::remove_all(folder, e);
    });
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    FMT_BuildFormatList();
    // The loader's memory rule gets this process's budget (its RSS limit under the sanitizers),
    // not the machine's: a page the process could not hold is refused as it would be there.
    vx::pil::SetMemAvailable(int64_t(256) << 20);
    // The hub converts PDF and Illustrator files into a copy of this one.
    setenv("VX_HUB_CONVERTED", (dir + "/converted.ps").c_str(), 1);
    if (FILE* f = fopen((dir + "/converted.ps").c_str(), "wb")) {
        fputs("%!PS-Adobe-3.0\n%%Pages: 1\n%%EOF\n", f);
        fclose(f);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Engine();
    if (ready) vxfuzz::OpenAndLoadAll("fuzzdocopenplugins", "in.dat", data, size, 16);
    return 0;
}
