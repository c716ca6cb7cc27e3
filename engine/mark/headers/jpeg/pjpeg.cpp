// Progressive JPEG files are not decoded here: the engine folder's decoder program writes
// them as a Windows bitmap that the core then loads.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "mark_headers.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "os/process.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kModule[] = "heljfif";
constexpr int32_t kMsgNoFile = 905;
constexpr int32_t kMsgNoDecoder = 1261;
constexpr int32_t kMsgDone = 2429;
constexpr int32_t kMsgConverting = 2430;
constexpr int32_t kQuestionRepair = 2354;
constexpr int kCutShort = 8; // the decoder's status for data that end early
constexpr uint32_t kTimeoutMs = 10 * 60 * 1000;

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void Status(int32_t id) { MSG_DispTimedInfo(MSGID(id), 0, MSG_BOX_INFORMATION, 0, 0); }

} // namespace

extern "C" VX_EXPORT int32_t ihel_ConvertPJPEGFile(FLR_FileSpec* source, FLR_FileSpec* out) {
    if (!source || !out) return -1;
    // A folder of our own in the temporary folder: no one else can place a file where the
    // decoder writes.
    const char* tmp = FLR_GetTempPath();
    std::string pattern = Joined(tmp && *tmp ? tmp : "/tmp", "vx_pjpeg_XXXXXX");
    if (!mkdtemp(pattern.data())) {
        ShowError(kMsgNoFile, VXLPARAM("temp_BMP"), 0, kModule, __LINE__);
        return -1;
    }
    const std::string folder = pattern;
    const std::string name = "temp_BMP.bmp";
    const std::string target = Joined(folder, name);
    os::process::StartInfo run;
    run.program = Joined(os::folders::Engine(), "decoder");
    run.args = {Joined(source->folder, source->name), target};
    Status(kMsgConverting);
    const int status = os::process::Run(run, kTimeoutMs);
    // Data that end early are a cut file, as for the formats the load pipeline reads: the
    // user decides whether the made-up rest is kept.
    if (status == kCutShort &&
        MSG_DispInfo(MSGID(kQuestionRepair), MSG_BOX_YESNO, VXLPARAM(CFG_GetWindowName(1)), 0) == MSG_RESULT_NO) {
        unlink(target.c_str());
        rmdir(folder.c_str());
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return kCutShort;
    }
    if (status != 0 && status != kCutShort) {
        unlink(target.c_str());
        rmdir(folder.c_str());
        ShowError(kMsgNoDecoder, VXLPARAM("decoder"), 0, kModule, __LINE__);
        return status < 0 ? -1 : status;
    }
    Status(kMsgDone);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || folder.size() >= sizeof out->folder ||
        name.size() >= sizeof out->name) {
        unlink(target.c_str());
        rmdir(folder.c_str());
        ShowError(kMsgNoFile, VXLPARAM(target.c_str()), 0, kModule, __LINE__);
        return -1;
    }
    memset(out, 0, sizeof *out);
    memcpy(out->folder, folder.c_str(), folder.size());
    memcpy(out->name, name.c_str(), name.size());
    return 0;
}
