// PostScript, PDF and Illustrator pages turned into a Group 4 TIFF by an outside Ghostscript.
// Ghostscript interprets whatever program the file holds, so it runs with -dSAFER, bounded in
// time, from an absolute path or a bare name found on PATH, with an argument vector (no
// shell), and writes into a folder that only this process can reach. Its own temporary
// folder is a new private one, removed after it: SAFER lets a document reach Ghostscript's
// temporary folder, which must not be ours. Beside it the document may read only its input
// and write only the output.
#include "efl_internal.h"

#include "os/process.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "vx/fmt.h"

namespace {

constexpr MSGID kMsgFailed = 932, kMsgMissing = 933, kMsgStatus = 2429;
constexpr int32_t kPdf = FMT_PDF, kIllustrator = FMT_ILLUSTRATOR9;
constexpr int32_t kDefaultTimeout = 25;

void failMsg(MSGID id, int line) { MSG_DispError_Named(-1, -1, id, 0, 0, "psread", line); }

bool executable(const std::string& path) {
    struct stat st{};
    return path.size() > 1 && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The program to run: an absolute path as it stands, a bare name from the absolute folders
// of PATH (a relative or empty entry would make the current folder decide); a relative path
// is never run. Empty when there is none.
std::string resolveProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program[0] == '/') return executable(program) ? program : std::string();
    if (program.find('/') != std::string::npos) return {};
    const char* path = getenv("PATH");
    std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= list.size()) {
        size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        std::string folder = list.substr(from, to - from);
        from = to + 1;
        if (folder.empty() || folder[0] != '/') continue;
        if (folder.back() != '/') folder += '/';
        if (executable(folder + program)) return folder + program;
    }
    return {};
}

// Ghostscript expands a '%' in the output name into the page number.
std::string outputArgument(const std::string& path) {
    std::string s = "-sOutputFile=";
    for (char c : path) {
        s += c;
        if (c == '%') s += '%';
    }
    return s;
}

// An empty file of a new eight-hex-digit ".tmp" name, created exclusively in `folder`.
bool uniqueOutput(const std::string& folder, std::string* name) {
    std::random_device rd;
    for (int i = 0; i < 64; ++i) {
        char n[16];
        snprintf(n, sizeof n, "%08X.tmp", unsigned(rd()));
        std::string full = folder + "/" + n;
        int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            *name = n;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes a folder Ghostscript had and whatever it left in it; what a document made there
// may be any kind of file or folder, never followed.
void removeTree(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            const std::string full = path + "/" + n;
            struct stat st{};
            if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(full);
            else ::unlink(full.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

bool nonEmptyFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

namespace efl {

std::string GhostscriptProgram() {
    char buf[FLR_FULLNAME_SIZE] = {};
    CFG_IniGetString("File", "Ghostscript Program", "gs", buf, sizeof buf, nullptr);
    return buf;
}

int32_t GhostscriptTimeout() {
    int32_t t = CFG_IniGetInt("File", "Ghostscript Timeout", kDefaultTimeout, nullptr);
    return t > 0 ? t : kDefaultTimeout;
}

std::string PrivateFolder(const char* prefix) {
    const char* base = FLR_GetTempPath();
    std::string tmpl = std::string(base && *base ? base : "/tmp");
    while (tmpl.size() > 1 && tmpl.back() == '/') tmpl.pop_back();
    tmpl += std::string("/") + prefix + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    ::chmod(tmpl.c_str(), 0700);
    return tmpl;
}

} // namespace efl

EFL_EXPORT int32_t iEFL_ConvertPSFile(FLR_FileSpec* in, FLR_FileSpec* out, int32_t format) {
    const std::string program = resolveProgram(efl::GhostscriptProgram());
    if (program.empty()) {
        failMsg(kMsgMissing, __LINE__);
        return -1;
    }
    if (!in || !out || !in->name[0]) {
        failMsg(kMsgFailed, __LINE__);
        return -1;
    }
    const std::string folder = efl::PrivateFolder("vxgs");
    std::string name;
    // The caller's spec must hold the folder whole.
    if (folder.empty() || folder.size() >= FLR_FOLDER_SIZE || !uniqueOutput(folder, &name)) {
        if (!folder.empty()) ::rmdir(folder.c_str());
        failMsg(kMsgFailed, __LINE__);
        return -1;
    }
    const std::string target = folder + "/" + name;
    const std::string scratch = efl::PrivateFolder("vxgt");
    if (scratch.empty()) {
        ::unlink(target.c_str());
        ::rmdir(folder.c_str());
        failMsg(kMsgFailed, __LINE__);
        return -1;
    }
    std::string input = in->name;
    const std::string inputPath = std::string(in->folder[0] ? in->folder : ".") + "/" + input;

    os::process::StartInfo run;
    run.program = program;
    run.args = {"-q", "-dSAFER", "--permit-file-read=" + inputPath, "--permit-file-write=" + target,
                "-dBATCH", "-dNOPAUSE", "-r160"};
    for (const char* v : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"}) run.environment.push_back(std::string(v) + "=" + scratch);
    if (format != kPdf && format != kIllustrator) run.args.push_back("-g1700x2200");
    // Without it the fax device widens every page near 1728 pixels to exactly that.
    run.args.push_back("-dAdjustWidth=0");
    run.args.push_back("-sDEVICE=tiffg4");
    run.args.push_back(outputArgument(target));
    run.args.push_back("-f");
    if (input[0] == '-') input = "./" + input;
    run.args.push_back(input);
    run.args.push_back("-c");
    run.args.push_back("quit");
    run.workingDir = in->folder;

    COM_StatusMsg(kMsgStatus);
    int code = os::process::Run(run, uint32_t(efl::GhostscriptTimeout()) * 1000u);
    COM_StatusMsg(kMsgStatus);
    removeTree(scratch);
    int32_t result = 0;
    if (code != 0) result = code < 0 ? code : -1;
    else if (!nonEmptyFile(target)) result = -1;
    if (result != 0) {
        ::unlink(target.c_str());
        ::rmdir(folder.c_str());
        failMsg(kMsgFailed, __LINE__);
        return result;
    }
    FLR_FileSpec made{};
    snprintf(made.name, sizeof made.name, "%s", name.c_str());
    snprintf(made.folder, sizeof made.folder, "%s", folder.c_str());
    *out = made;
    return 0;
}
