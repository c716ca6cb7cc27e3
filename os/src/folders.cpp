#include "os/folders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/never_destroyed.h"
#include "os/path.h"
#include "os/profile.h"

namespace os::folders {
namespace {
struct FoldersState {
    bool loaded = false;
    std::string engine, windows, appData, temp, config;
    // The folder the default application data folder hangs from (the home), which is never
    // made; empty when there is none. Unused when the folder is configured.
    std::string appDataHome;
    bool appDataSet = false;
    std::map<char, std::string> drives;
    // Values set by the process win over the configuration.
    std::optional<std::string> setEngine, setWindows, setAppData, setTemp;
    std::map<char, std::string> setDrives;
};
os::BuiltAtLoad<FoldersState> g_foldersStore{};
FoldersState& g_folders = g_foldersStore.value();

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

// The file of the loaded object holding `address`, empty when none or the program itself.
// dladdr would also look for the nearest symbol, a walk over every symbol this library
// exports at every start; only the file is wanted here.
std::string ObjectFile(const void* address) {
    struct Search {
        uintptr_t address;
        const char* name;
    } search{reinterpret_cast<uintptr_t>(address), nullptr};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (ph.p_type == PT_LOAD && s->address >= start && s->address - start < ph.p_memsz) {
                    s->name = info->dlpi_name;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.name ? search.name : "";
}

std::string LibraryFolder() {
    std::string p = ObjectFile(reinterpret_cast<void*>(&LibraryFolder));
    if (p.empty()) {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return ".";
        p = info.dli_fname;
    }
    if (char* real = realpath(p.c_str(), nullptr)) {
        p = real;
        free(real);
    }
    return path::Dirname(p);
}

std::string DatabaseHome() {
    struct passwd entry {}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

void Load() {
    if (g_folders.loaded) return;
    g_folders.loaded = true;
    g_folders.engine = LibraryFolder();
    if (auto e = Env("VX_ENGINE_DIR"); !e.empty()) g_folders.engine = e;

    std::string config = Env("VX_OS_CONFIG");
    if (config.empty()) config = path::Join(g_folders.engine, "os.ini");
    g_folders.config = config;
    // The section is read once, not once a key: each read opens the file again.
    std::map<std::string, std::string> folders;
    for (auto& [k, v] : profile::GetSection(config, "Folders")) folders.emplace(Lower(k), std::move(v));
    auto get = [&](const char* key) {
        auto it = folders.find(Lower(key));
        return it == folders.end() ? std::string() : it->second;
    };

    if (auto v = get("Engine"); !v.empty() && Env("VX_ENGINE_DIR").empty()) g_folders.engine = v;

    // First: a user without a home keeps the settings in the private temporary folder.
    g_folders.temp = get("Temp");
    if (auto e = Env("TMPDIR"); !e.empty()) g_folders.temp = e;
    if (g_folders.temp.empty()) g_folders.temp = "/tmp";

    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules have it.
    std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] != '/') xdg.clear();
    if (!xdg.empty()) {
        g_folders.appDataHome = path::Dirname(xdg);
    } else {
        // Without HOME the user's home is the one the user database gives, as for "~": the
        // shared temporary folder would let anyone plant or read the settings.
        std::string home = Env("HOME");
        if (home.empty() || home[0] != '/') home = DatabaseHome();
        g_folders.appDataHome = home;
        // No home at all: never a fixed name in the shared temporary folder, where anyone could
        // make the folder first, but the user's private one; without that, the home that must
        // not exist (nothing is read there and every write fails).
        if (home.empty()) {
            const std::string own = UserTemp();
            xdg = path::Join(own.empty() ? "/nonexistent" : own, ".config");
        } else {
            xdg = path::Join(home, ".config");
        }
    }
    g_folders.appData = get("AppData");
    g_folders.appDataSet = !g_folders.appData.empty();
    if (g_folders.appData.empty()) g_folders.appData = xdg;
    if (auto e = Env("VX_APPDATA_DIR"); !e.empty()) g_folders.appData = e, g_folders.appDataSet = true;

    g_folders.windows = get("Windows");
    if (g_folders.windows.empty()) g_folders.windows = path::Join(g_folders.appData, "windows");
    if (auto e = Env("VX_WINDOWS_DIR"); !e.empty()) g_folders.windows = e;

    g_folders.drives.clear();
    for (const auto& [k, v] : profile::GetSection(config, "Drives")) {
        if (k.size() >= 1 && std::isalpha(static_cast<unsigned char>(k[0])) &&
            (k.size() == 1 || (k.size() == 2 && k[1] == ':')))
            g_folders.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])))] = v;
    }
}
} // namespace

std::string Engine() {
    Load();
    return g_folders.setEngine ? *g_folders.setEngine : g_folders.engine;
}
std::string Windows() {
    Load();
    return g_folders.setWindows ? *g_folders.setWindows : g_folders.windows;
}
std::string AppData() {
    Load();
    return g_folders.setAppData ? *g_folders.setAppData : g_folders.appData;
}
std::string Temp() {
    Load();
    return g_folders.setTemp ? *g_folders.setTemp : g_folders.temp;
}
std::string UserTemp() {
    const uid_t self = ::geteuid();
    struct stat st;
    std::string temp = Temp();
    if (::stat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == self &&
        !(st.st_mode & (S_IWGRP | S_IWOTH)))
        return temp;
    std::string run = Env("XDG_RUNTIME_DIR");
    if (!run.empty() && ::stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == self &&
        !(st.st_mode & 077))
        return run;
    // Made once; a name someone else holds (a link, a folder of theirs) is never used.
    std::string own = path::Join(temp, "vx-" + std::to_string(self));
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != self) return {};
    if ((st.st_mode & 077) && ::chmod(own.c_str(), 0700) != 0) return {};
    return own;
}
std::string SystemProfile() { return path::Join(Windows(), "win.ini"); }

bool UserHomeMissing() {
    Load();
    return !g_folders.setAppData && !g_folders.appDataSet &&
           (g_folders.appDataHome.empty() || !path::IsDirectory(g_folders.appDataHome));
}

bool MakeUserFolder(const std::string& dir) {
    if (path::IsDirectory(dir)) return true;
    return !UserHomeMissing() && path::MakeDirectories(dir);
}

std::string Drive(char letter) {
    Load();
    char d = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (auto it = g_folders.setDrives.find(d); it != g_folders.setDrives.end()) return it->second;
    if (auto it = g_folders.drives.find(d); it != g_folders.drives.end()) return it->second;
    return "/";
}

static void SetOpt(std::optional<std::string>& slot, const std::string& dir) {
    if (dir.empty())
        slot.reset();
    else
        slot = dir;
}
void SetEngine(const std::string& dir) { SetOpt(g_folders.setEngine, dir); }
void SetWindows(const std::string& dir) { SetOpt(g_folders.setWindows, dir); }
void SetAppData(const std::string& dir) { SetOpt(g_folders.setAppData, dir); }
void SetTemp(const std::string& dir) { SetOpt(g_folders.setTemp, dir); }
void SetDrive(char letter, const std::string& dir) {
    char d = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (dir.empty())
        g_folders.setDrives.erase(d);
    else
        g_folders.setDrives[d] = dir;
}
void Reload() { g_folders.loaded = false; }

std::string ConfigFile() {
    Load();
    return g_folders.config;
}

} // namespace os::folders
