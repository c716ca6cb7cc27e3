// The engine folder, the per-user data folder and the names of the settings, log and help
// files.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/bounded_copy.h"
#include "imh_internal.h"
#include "vx/msg.h"
#include "os/folders.h"
#include "os/path.h"
#include "os/profile.h"
#include "os/safefile.h"
#include "vx/sel_os.h"
#include "vx/alloc_guard.h"

namespace {

constexpr size_t kNameSize = 516;
constexpr size_t kUserFolderSize = 260;

static struct PathState {
    char engine[kNameSize];
    char userFolder[kUserFolderSize];
    char ini[kNameSize];
    char log[kNameSize];
    char help[kNameSize];
} g_path;

using vx::CopyBounded;

// A setter's name must fit its buffer whole; a longer one would name another file.
void SetName(char* buffer, const char* name) {
    if (!name) name = "";
    if (strlen(name) >= kNameSize) return;
    strcpy(buffer, name);
}

std::string WinIniName(const char* key) {
    std::string v = os::profile::GetSystemString("Vexilor", key, "");
    if (v.size() > 514) v.resize(514);
    return v.empty() ? v : os::path::FromWindows(v);
}

// The application data folder with "Quorel" in it (without a home only its name: it is not
// made), else the engine folder. 1 when the wanted folder is in use.
int32_t UserDataFolder(int32_t perUser) {
    if (g_path.userFolder[0]) return 1;
    if (SEL_OS_GetPlatform() < 5 || !perUser) {
        CopyBounded(g_path.userFolder, kUserFolderSize, SEL_GetSystemPath());
        return 1;
    }
    std::string folder = os::path::Join(os::folders::AppData(), "Quorel");
    if (folder.size() < kUserFolderSize && os::folders::UserHomeMissing()) {
        // No home: the per-user name stays, in a folder that is not made, so nothing is saved,
        // rather than a home being made for it or the engine folder's defaults written over.
        CopyBounded(g_path.userFolder, kUserFolderSize, folder);
        return 0;
    }
    if (folder.size() < kUserFolderSize && os::folders::MakeUserFolder(folder)) {
        CopyBounded(g_path.userFolder, kUserFolderSize, folder);
        // Once a start: what killed writers of this user left here (a settings copy cut
        // off before it took its name) goes.
        os::safefile::SweepFolder(folder);
        return 1;
    }
    CopyBounded(g_path.userFolder, kUserFolderSize, SEL_GetSystemPath());
    return 0;
}

std::string InFolder(const std::string& folder, const char* file) {
    return folder == "/" ? folder + file : folder + '/' + file;
}

} // namespace

namespace vx::imh {
void ResetFileNames() { memset(&g_path, 0, sizeof g_path); }
} // namespace vx::imh

extern "C" {

const char* SEL_GetSystemPath(void) try {
    // The folder of the engine's libraries; os::folders finds it once per process.
    std::string dir = os::folders::Engine();
    // The root keeps its separator: an empty folder would name the current one.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    CopyBounded(g_path.engine, kNameSize, dir);
    return g_path.engine;
} VX_ON_ALLOC_FAILURE(nullptr)

void SEL_SetINIFilename(const char* name) { SetName(g_path.ini, name); }

const char* SEL_GetINIFilename(void) try {
    if (g_path.ini[0]) return g_path.ini;
    std::string set = WinIniName("INI Filename");
    if (!set.empty()) {
        CopyBounded(g_path.ini, kNameSize, set);
        return g_path.ini;
    }
    UserDataFolder(1);
    std::string user = InFolder(g_path.userFolder, "image.ini");
    if (os::path::Exists(user)) {
        CopyBounded(g_path.ini, kNameSize, user);
        return g_path.ini;
    }
    std::string windows = InFolder(os::folders::Windows(), "image.ini");
    if (os::path::Exists(windows)) {
        CopyBounded(g_path.ini, kNameSize, windows);
        return g_path.ini;
    }
    std::string engine = InFolder(SEL_GetSystemPath(), "image.ini");
    if (SEL_OS_GetPlatform() >= 5 && user != engine && os::path::Exists(engine)) {
        // The first start's copy appears whole or not at all, and never over a copy that
        // another start made meanwhile: a part of a settings file would be used as all of it.
        std::ifstream in(engine, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.good() || in.eof()) os::safefile::WriteWhole(user, bytes, os::safefile::kKeepExisting);
    }
    CopyBounded(g_path.ini, kNameSize, user);
    return g_path.ini;
} VX_ON_ALLOC_FAILURE(nullptr)

void SEL_SetLOGFilename(const char* name) { SetName(g_path.log, name); }

const char* SEL_GetLOGFilename(int32_t perUser) try {
    if (g_path.log[0]) return g_path.log;
    std::string set = WinIniName("LOG Filename");
    if (set.empty()) {
        UserDataFolder(perUser);
        set = InFolder(g_path.userFolder, "image.log");
    }
    CopyBounded(g_path.log, kNameSize, set);
    return g_path.log;
} VX_ON_ALLOC_FAILURE(nullptr)

void SEL_SetHLPFilename(const char* name) { SetName(g_path.help, name); }

const char* SEL_GetHLPFilename(void) try {
    const char* language = MSG_QueryCurrentLanguageStr(10);
    std::string file = language ? language : "";
    if (file.empty()) file = "image.hlp";
    CopyBounded(g_path.help, kNameSize, InFolder(SEL_GetSystemPath(), file.c_str()));
    return g_path.help;
} VX_ON_ALLOC_FAILURE(nullptr)

} // extern "C"
