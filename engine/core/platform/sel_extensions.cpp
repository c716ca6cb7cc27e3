// Extension libraries: "*.ext" files of the engine folder, loaded into rows 21 to 36 of the
// library table at the first open and called at start-up, shutdown, on command lines and
// in idle time.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imh_internal.h"
#include "os/module.h"
#include "os/process.h"
#include "os/profile.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/alloc_guard.h"

namespace {

constexpr uint16_t kMsgText = 34051;   // "%s"

static struct ExtState {
    int32_t idleCursor = SEL_IMH_FIRST_EXTENSION;
} g_ext;

// Code that runs inside the engine may only come from files that nobody but their owner
// (the user or the system) can have replaced.
bool OwnedSafely(const struct stat& st) {
    return (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

bool EndsWithExt(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return tail == ".ext";
}

std::vector<std::string> ExtensionFiles(const std::string& folder) {
    std::vector<std::string> names;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedSafely(st)) return names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir))
        if (EndsWithExt(e->d_name)) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void RegisterExtension(const std::string& path) {
    int32_t row = SEL_IMH_FIRST_EXTENSION;
    while (row <= SEL_IMH_LAST_EXTENSION && vx::imh::RowModule(row)) ++row;
    if (row > SEL_IMH_LAST_EXTENSION) return;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !OwnedSafely(st)) return;
    VXHANDLE module = SEL_LoadLibrary(path.c_str());
    if (!module) return;   // the row stays free for the next file
    vx::imh::SetRowModule(row, module);
    MSG_LogMsg_Named(-1, kMsgText, VXLPARAM(("extension library " + path).c_str()), 0, __FILE__, __LINE__);
}

template <typename Fn>
Fn EntryOf(int32_t row, const char* name) {
    VXHANDLE module = SEL_IMH_GetLibraryInstance(row, nullptr);
    return module ? reinterpret_cast<Fn>(vx::imh::OwnEntry(module, name)) : nullptr;
}

using StartupEntry = void (*)(int32_t);
using VoidEntry = void (*)();
using CommandEntry = void (*)(uint32_t, const char*);

void CallEach(const char* name) {
    for (int32_t row = SEL_IMH_FIRST_EXTENSION; row <= SEL_IMH_LAST_EXTENSION; ++row)
        if (auto fn = EntryOf<VoidEntry>(row, name)) fn();
}

void CommandEach(const char* name, int32_t value, const char* text) {
    for (int32_t row = SEL_IMH_FIRST_EXTENSION; row <= SEL_IMH_LAST_EXTENSION; ++row)
        if (auto fn = EntryOf<CommandEntry>(row, name)) fn(static_cast<uint32_t>(value) & 0xFFFF, text);
}

} // namespace

namespace vx::imh {

void LoadExtensions() {
    // The libraries of this start take their idle turns from the first row, wherever the
    // last start's round stopped.
    g_ext.idleCursor = SEL_IMH_FIRST_EXTENSION;
    std::string folder = SEL_GetSystemPath();
    for (const std::string& name : ExtensionFiles(folder.empty() ? "/" : folder))
        RegisterExtension(folder + '/' + name);
}

} // namespace vx::imh

extern "C" {

int32_t SEL_StartExtensions(const SEL_ExtStartup* record) try {
    char key[32];
    for (int i = 1; i <= 10; ++i) {
        snprintf(key, sizeof key, "AutoExecute%d", i);
        std::vector<std::string> argv = vx::imh::SplitCommandLine(os::profile::GetString(SEL_GetINIFilename(), "System", key, ""));
        if (argv.empty()) continue;
        os::process::StartInfo info;
        info.program = argv[0];
        info.args.assign(argv.begin() + 1, argv.end());
        if (os::Handle h = os::process::Start(info)) os::process::Close(h);
    }
    SELEXT_Startup(record);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

int32_t SEL_StopExtensions(void) {
    SELEXT_Shutdown();
    return 0;
}

void SELEXT_Startup(const SEL_ExtStartup* record) {
    int32_t value = record ? record->value : 0;
    for (int32_t row = SEL_IMH_FIRST_EXTENSION; row <= SEL_IMH_LAST_EXTENSION; ++row)
        if (auto fn = EntryOf<StartupEntry>(row, "EXT_Startup")) fn(value);
}

void SELEXT_Shutdown(void) { CallEach("EXT_Shutdown"); }

int32_t SELEXT_AreAnyUsed(void) {
    for (int32_t row = SEL_IMH_FIRST_EXTENSION; row <= SEL_IMH_LAST_EXTENSION; ++row)
        if (SEL_IMH_GetLibraryInstance(row, nullptr)) return 1;
    return 0;
}

void SELEXT_ProcessCmdLine(int32_t value, const char* commandLine) {
    CommandEach("EXT_ProcessCmdLine", value, commandLine);
}

void SELEXT_ProcessInitialCmdLine(int32_t value, const char* commandLine) {
    CommandEach("EXT_ProcessInitialCmdLine", value, commandLine);
}

void SELEXT_Idle(int32_t all) {
    if (all) return CallEach("EXT_Idle");
    int32_t row = g_ext.idleCursor;
    if (!SEL_IMH_GetLibraryInstance(row, nullptr)) {
        g_ext.idleCursor = SEL_IMH_FIRST_EXTENSION;
        return;
    }
    if (auto fn = EntryOf<VoidEntry>(row, "EXT_Idle")) fn();
    g_ext.idleCursor = row == SEL_IMH_LAST_EXTENSION ? SEL_IMH_FIRST_EXTENSION : row + 1;
}

} // extern "C"
