// Compressed MI files. The expansion runs in a folder made for the one read (mode 0700,
// created exclusively): the fixed names the programs expect cannot meet a file or a link
// another user planted in the shared temporary folder, and two reads cannot meet.
#include "mibread.h"

#include "miread.h"
#include "os/process.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr MSGID kMsgFailed = 926, kMsgNoProgram = 927;
constexpr int32_t kMsgExpanding = 2430, kMsgExpanded = 2429;
constexpr uint32_t kProgramTimeoutMs = 10 * 60 * 1000;
// The copy moves in large blocks: the file's bytes are the same, the calls a few.
constexpr int32_t kCopyBlock = 64 * 1024;

bool IsFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The source from its start into a new file (never one that exists, never through a link).
bool CopySource(OBJ_Object* source, const std::string& to) {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int32_t high = 0;
    bool ok = FLR_Seek(source, 0, &high, FLR_SEEK_SET) >= 0;
    std::vector<char> buffer(static_cast<size_t>(kCopyBlock));
    char* block = buffer.data();
    while (ok) {
        const int32_t n = FLR_Read(source, block, kCopyBlock);
        if (n <= 0) break;
        for (int32_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(fd, block + done, size_t(n - done));
            if (w <= 0) ok = false;
            else done += int32_t(w);
        }
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

std::string Join(const std::string& folder, const char* name) { return folder + "/" + name; }

MSGID g_lastMessage = 0;
std::string g_tempForTests;

void Show(MSGID id, int line) {
    g_lastMessage = id;
    MSG_LogMsg_Named(-1, id, 0, 0, "mibread", line);
}

}  // namespace

std::string mi_ExpandCompressed(OBJ_Object* source, const std::string& folder, int32_t* program) {
    *program = 0;
    const char* engine = SEL_GetSystemPath();
    const std::string base = engine ? engine : "";
    const std::string compress = Join(base, "cmprsw.exe");
    const std::string gzip = Join(Join(base, "GZIP"), "gzip.exe");
    if (!base.empty() && IsFolder(base) && IsFile(compress)) *program = 1;
    else if (!base.empty() && IsFolder(Join(base, "GZIP")) && IsFile(gzip)) *program = 2;
    else return {};
    os::process::StartInfo run;
    std::string copy, output;
    if (*program == 1) {
        copy = Join(folder, "source.mi");
        output = Join(folder, "expanded.mi");
        run.program = compress;
        run.args = {"compress", "-pv", "-db", "12", copy, output};
    } else {
        copy = Join(folder, "source.mi.z");
        output = Join(folder, "source.mi");
        run.program = gzip;
        run.args = {"-d", copy};
    }
    if (!CopySource(source, copy)) return {};
    run.workingDir = folder;
    COM_StatusMsg(kMsgExpanding);
    const int code = os::process::Run(run, kProgramTimeoutMs);
    COM_StatusMsg(kMsgExpanded);
    // A program that did not start, ran too long or failed has expanded nothing to trust.
    if (code != 0) return {};
    if (!IsFile(output)) {
        // The gzip library expands the copy itself.
        GZX_Unzip(copy.c_str(), output.c_str(), 0);
    }
    return IsFile(output) ? output : std::string();
}

void mi_SetTempFolderForTests(const std::string& folder) { g_tempForTests = folder; }

uint32_t mi_BinaryMessageForTests() {
    const MSGID id = g_lastMessage;
    g_lastMessage = 0;
    return id;
}

extern "C" int32_t iMI_ReadBinaryFile(OBJ_Object* page, void** mapping, OBJ_Object* source) {
    if (!source) return -1;
    const char* temp = g_tempForTests.empty() ? FLR_GetTempPath() : g_tempForTests.c_str();
    std::string pattern = temp && *temp ? temp : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/mi-XXXXXX";
    std::string folder;
    {
        std::string buffer = pattern;
        if (::mkdtemp(buffer.data())) folder = buffer;
    }
    if (folder.empty()) {
        Show(kMsgFailed, __LINE__);
        return -1;
    }
    int32_t program = 0;
    const std::string output = mi_ExpandCompressed(source, folder, &program);
    int32_t result = -1;
    if (program == 0) {
        Show(kMsgNoProgram, __LINE__);
    } else if (!output.empty()) {
        FLR_FileSpec spec{};
        const size_t slash = output.rfind('/');
        std::snprintf(spec.folder, sizeof spec.folder, "%s", output.substr(0, slash).c_str());
        std::snprintf(spec.name, sizeof spec.name, "%s", output.substr(slash + 1).c_str());
        OBJ_Object* handle = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &handle) == 0 && handle) {
            FLR_Buffer(handle);
            result = iMI_ReadFile(page, mapping, handle) == 0 ? 0 : -1;
            FLR_Close(handle);
        }
    }
    // Whatever happened: the folder and all the expansion left in it go.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (result != 0 && program != 0) Show(kMsgFailed, __LINE__);
    return result;
}
