// The common frame of the diagnostic reports: default report files, banners, lines (to the
// log when there is no file) and the notice that tells the user where the report went.
#include "vx/irpt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "os/clock.h"
#include "os/folders.h"
#include "os/path.h"
#include "os/process.h"
#include "platform/diag_internal.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "platform/flr/flr_internal.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/alloc_guard.h"

namespace {

// Frames a diagnostic report from its file to the notice at the end. The caller gets a storage and
// an open handle, writes the header, its own lines and the footer to the handle, then passes the
// storage and an outcome on for the user to be told. One table of report numbers supplies both the
// default file name and the title line. The line writer takes a null handle as a request to log,
// so the same report code works with or without a file. Nothing here closes the handle; that stays
// with the caller.
struct ReportKind {
    int32_t kind;
    const char* file;
    const char* title;
};

// The first entry with a matching number wins, so a number may stand here only once. For example
// 1643 gives the file docdump.txt and the title line "Document Dump".
const ReportKind kKinds[] = {
    {1519, "helprept.txt", "Help Command"},
    {1625, "heapwalk.txt", "Memory Heapwalk Dump"},
    {1626, "editenum.txt", "Enumerate Edit Objects"},
    {1627, "objstats.txt", "Object Statistics Dump"},
    {1632, "cmdcheck.txt", "Command Table Integrity Check"},
    {1633, "accelkey.txt", "Accelerator Key Integrity Check"},
    {1640, "cmdlist.txt", "Command Table Dump"},
    {1641, "ddecmds.txt", "DDE Transaction Table Dump"},
    {1642, "ddecheck.txt", "DDE Transaction Table Integrity Check"},
    {1643, "docdump.txt", "Document Dump"},
    {1644, "cfgrept.txt", "CFG Table Dump"},
    {1645, "fmtrept.txt", "Format Table Dump"},
    {1646, "apierr.txt", "API Error Messages"},
    {1647, "capifns.txt", "CAPI Function Table Dump"},
};

constexpr char kStart[] =
    "********** ********** **********  Vexilor Report Start  ********** ********** **********";
constexpr char kEnd[] =
    "********** ********** **********   Vexilor Report End   ********** ********** **********";
constexpr char kVersion[] = "7.60GC";
constexpr MSGID kMsgText = 34051;        // "%s"
constexpr MSGID kMsgFailed = 33905;      // "Failed to generate a Command Report."
constexpr MSGID kMsgWriteFailed = 33906; // "Failed to open or write to file: %s."
constexpr MSGID kMsgSaved = 33907;       // "The Command Report has been saved to: %s."
constexpr uint32_t kNoticeStyle = 20;
constexpr char kOpener[] = "/usr/bin/xdg-open";

// Gives null for a number outside the table. The callers differ on that: no default storage can be
// made, while a header is still written, without its title line.
const ReportKind* KindOf(int32_t kind) {
    for (const ReportKind& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

bool IsStorage(OBJ_Object* o) { return o && vx::flr::AsStorage(o) != nullptr; }

} // namespace

namespace vx::irpt {

// Fixed English names rather than the locale's keep the text at 24 characters, in the shape "Sat
// Jan 01 09:05:00 2000".
std::string TimeText() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t = os::clock::LocalTime();
    char text[64];
    // The unsigned remainder keeps both indexes inside their tables whatever the clock gives.
    // tm_year counts from 1900, so 100 is printed as 2000.
    snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d", kDays[unsigned(t.tm_wday) % 7],
             kMonths[unsigned(t.tm_mon) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

std::string ReportFolder() { return os::folders::UserTemp(); }

void ShowReport(const std::string& fullName) {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || !sys->launchExternalViewers) return;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string base = fullName.substr(fullName.find_last_of('/') + 1);
    size_t dot = base.find_last_of('.');
    std::vector<std::string> argv;
    // A name without a dot, or with nothing after its last dot, skips the lookup; argv stays empty
    // and the desktop's opener is tried.
    if (dot != std::string::npos && dot + 1 < base.size()) {
        // The entry is the program, its own arguments and "^" with the file pattern.
        char entry[256] = "";
        CFG_ReadWinIniString("Extensions", base.substr(dot + 1).c_str(), "", entry, sizeof entry);
        std::string program = entry;
        // What follows the caret is only a pattern. An entry "/opt/view -r ^.txt" is cut to
        // "/opt/view -r ", which leaves the program and one argument; the report's name is added
        // further down.
        size_t caret = program.find('^');
        if (caret != std::string::npos) program.resize(caret);
        argv = vx::imh::SplitCommandLine(program);
        if (!argv.empty()) argv[0] = os::path::FromWindows(argv[0]);
    }
    os::process::StartInfo info;
    if (!argv.empty() && !argv[0].empty() && argv[0][0] == '/') {
        info.program = argv[0];
        info.args.assign(argv.begin() + 1, argv.end());
    } else if (::access(kOpener, X_OK) == 0) {
        info.program = kOpener;
    } else {
        return;
    }
    // The name goes in last and as one argument of its own, after the split, so blanks in the
    // folder or file name do not break it up.
    info.args.push_back(fullName);
    // Shown, not waited for.
    if (os::Handle p = os::process::Start(info)) os::process::Close(p);
}

} // namespace vx::irpt

using vx::irpt::TimeText;

// A caller's spec wins, and the kind is then not looked at. Without one, the kind picks a fixed
// name in the report folder; an unknown kind or an unusable folder gives null.
OBJ_Object* IRPT_CreateStorage(const FLR_FileSpec* spec, int32_t kind) try {
    if (spec) return FLR_CreateFileStorage(spec, 0, 0);
    const ReportKind* k = KindOf(kind);
    if (!k) return nullptr;
    FLR_FileSpec s{};
    const std::string folder = vx::irpt::ReportFolder();
    // snprintf would silently cut a longer folder and so name a different one. The test is >=
    // because the ending null needs a byte too.
    if (folder.empty() || folder.size() >= sizeof s.folder) return nullptr;
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    snprintf(s.name, sizeof s.name, "%s", k->file);
    return vx::flr::OwnName(FLR_CreateFileStorage(&s, 0, 0));
} VX_ON_ALLOC_FAILURE(nullptr)

OBJ_Object* IRPT_OpenStorage(OBJ_Object* storage, int32_t replace) {
    if (!IsStorage(storage)) return nullptr;
    OBJ_Object* handle = nullptr;
    // A nonzero replace starts the contents anew, zero adds to the end of what is there.
    if (FLR_Open(storage, replace ? FLR_WRITE : FLR_APPEND, &handle) != 0) return nullptr;
    return handle;
}

// Gives both objects or neither: once the two pointers have passed the check, any failure leaves
// null in both and returns -1, so the caller has nothing to release.
int32_t IRPT_CreateOpenStorage(OBJ_Object** handle, OBJ_Object** storage, const FLR_FileSpec* spec,
                               int32_t kind, int32_t replace) {
    if (!handle || !storage) return -1;
    *handle = nullptr;
    *storage = IRPT_CreateStorage(spec, kind);
    if (!*storage) return -1;
    *handle = IRPT_OpenStorage(*storage, replace);
    if (!*handle) {
        // The caller is about to get null for the storage, so this is the last chance to release
        // it.
        IRPT_DestroyStorage(*storage);
        *storage = nullptr;
        return -1;
    }
    return 0;
}

// Null text is refused before the handle is looked at, so it gives -1 for the log as well as for a
// file.
int32_t IRPT_WriteLine(OBJ_Object* handle, const char* text) {
    if (!text) return -1;
    if (!handle) {
        // The text travels as the argument of a "%s" message, so percent signs in it are not taken
        // for a format. The line end follows as a message of its own.
        MSG_LogMsgLine(kMsgText, VXLPARAM(text), 0);
        MSG_LogMsgLine(kMsgText, VXLPARAM("\r\n"), 0);
        return 0;
    }
    return FLR_PutLine(text, handle) < 0 ? -1 : 0;
}

// The results of the single lines are not passed on: 0 says the header was gone through, not that
// each line reached the file. Only a failed allocation while building the texts gives an error.
int32_t IRPT_WriteHeader(OBJ_Object* handle, int32_t kind) try {
    IRPT_WriteLine(handle, kStart);
    if (const ReportKind* k = KindOf(kind)) IRPT_WriteLine(handle, k->title);
    IRPT_WriteLine(handle, (std::string("Version: ") + kVersion).c_str());
    IRPT_WriteLine(handle, TimeText().c_str());
    IRPT_WriteLine(handle, "");
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t IRPT_WriteFooter(OBJ_Object* handle) {
    IRPT_WriteLine(handle, "");
    IRPT_WriteLine(handle, kEnd);
    // When reports are appended to one file, this empty line keeps the next start banner apart
    // from this end banner.
    IRPT_WriteLine(handle, "");
    return 0;
}

// The storage is only asked for its name and stays the caller's to destroy. An outcome other than
// the three known ones shows nothing and still gives 0.
int32_t IRPT_PostProcess(OBJ_Object* storage, int32_t outcome) try {
    if (!IsStorage(storage)) return -1;
    char name[FLR_FULLNAME_SIZE] = "";
    FLR_GetFullFilename(storage, name);
    switch (outcome) {
    case IRPT_FAILED:
        MSG_DispInfo(kMsgFailed, kNoticeStyle, 0, 0);
        break;
    case IRPT_WRITE_FAILED:
        MSG_DispInfo(kMsgWriteFailed, kNoticeStyle, VXLPARAM(name), 0);
        break;
    case IRPT_WRITTEN: {
        MSG_DispInfo(kMsgSaved, kNoticeStyle, VXLPARAM(name), 0);
        // Only a fully written report is opened in a viewer, and the notice with its place comes
        // first.
        vx::irpt::ShowReport(name);
        break;
    }
    default:
        break;
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t IRPT_DestroyStorage(OBJ_Object* storage) {
    // A release: the storage's own destructor runs when its last reference goes.
    if (IsStorage(storage)) OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
