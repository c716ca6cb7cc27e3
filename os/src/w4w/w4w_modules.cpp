// The W4W filter modules: recognition answers no version, each import filter converts
// through LibreOffice run headless, and the RTF export filter moves the RTF into place.
#include "os/w4w.h"

#include "w4w_internal.h"

#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/never_destroyed.h"
#include "os/process.h"
#include "os/profile.h"
#include "os/safefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace os::w4w {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "W4W Filters";
constexpr int kDefaultTimeout = 120;
constexpr int kFilters[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 20,  21,  22,
                            23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40,  42,  43,
                            44, 45, 46, 47, 48, 49, 51, 52, 54, 56, 57, 58, 59, 60, 62, 63, 703, 801};
// Every sheet as its own file, contents as shown, UTF-8.
constexpr const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";

os::BuiltAtLoad<std::string> g_missingNotedStore{};
std::string& g_missingNoted = g_missingNotedStore.value();   // the converter last journalled as missing

bool Executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string Find(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return name[0] == '/' && Executable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty() || dir[0] != '/') continue;   // never the working folder
        const std::string candidate = dir + "/" + name;
        if (Executable(candidate)) return candidate;
    }
    return {};
}

bool Present() { return !Converter().empty(); }

int TimeoutSeconds() {
    const std::string text = profile::GetSystemString(kSection, "Timeout", std::to_string(kDefaultTimeout));
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || v <= 0) return kDefaultTimeout;
    return int(std::min(v, 24L * 3600));
}

// A folder name as a file URL: bytes outside the unreserved set percent-encoded.
std::string FileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string Absolute(const std::string& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return ec ? std::string() : a.lexically_normal().string();
}

// A private folder (mode 0700) for one conversion, removed whole when it goes out of scope.
struct PrivateFolder {
    std::string path;
    PrivateFolder() {
        std::string base = folders::UserTemp();
        if (base.empty()) return;
        std::string name = base + "/w4w-XXXXXX";
        if (::mkdtemp(name.data())) path = name;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string ReadWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Moves a file, copying where the two are on different file systems: the target is the old
// file or the whole new one, never a copy cut short.
bool MoveFile(const fs::path& from, const fs::path& to) { return safefile::MoveWhole(from, to); }

// The converter's output files of one kind, oldest first: sheets are written in their order.
std::vector<fs::path> Outputs(const std::string& folder, const char* extension) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && e.path().extension() == extension) found.push_back({e.last_write_time(ec), e.path()});
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

int Convert(const char* source, const char* target, bool table) {
    if (!source || !target || !*source || !*target) return -1;
    const std::string converter = Converter();
    const std::string document = Absolute(source);
    if (converter.empty() || document.empty()) return -1;
    PrivateFolder work;
    if (work.path.empty()) return -1;
    const std::string profileDir = work.path + "/profile", outDir = work.path + "/out";
    if (::mkdir(profileDir.c_str(), 0700) != 0 || ::mkdir(outDir.c_str(), 0700) != 0) return -1;
    process::StartInfo run;
    run.program = converter;
    run.args = {"-env:UserInstallation=" + FileUrl(profileDir),
                "--headless",
                "--norestore",
                "--nolockcheck",
                "--convert-to",
                table ? kCsvFilter : "rtf",
                "--outdir",
                outDir,
                document};
    run.stdoutFile = work.path + "/log";
    run.ownGroup = true;
    if (process::Run(run, uint32_t(TimeoutSeconds()) * 1000u) != 0) return -1;
    if (!table) {
        const auto rtf = Outputs(outDir, ".rtf");
        return rtf.size() == 1 && MoveFile(rtf[0], target) ? 0 : -1;
    }
    std::vector<Sheet> sheets;
    for (const fs::path& csv : Outputs(outDir, ".csv")) sheets.push_back(ParseCsv(ReadWhole(csv)));
    if (sheets.empty()) return -1;
    // The W4W file is replaced whole: a kill leaves the bridge's empty temporary or the codes.
    return safefile::WriteWhole(target, TableCodes(sheets)) ? 0 : -1;
}

// Recognition: no filter claims a version here, so every document is read as version 0.
int32_t AutoRecBlock(const void*, int32_t, int32_t, uint32_t* result) {
    if (result) *result = 0;
    return 0;
}

// A spreadsheet's version text ends in "C": its W4W file is codes, not RTF.
int32_t WFWfrom(const char* source, const char* w4wFile, const char* version, int32_t, int32_t) {
    const bool table = version && *version && version[std::strlen(version) - 1] == 'C';
    return Convert(source, w4wFile, table);
}

// The W4W file of a word processor already holds RTF.
int32_t WFWto(const char* w4wFile, const char* rtfFile, const char*, int32_t, int32_t) {
    if (!w4wFile || !rtfFile) return -1;
    return MoveFile(w4wFile, rtfFile) ? 0 : -1;
}

void Register(const std::string& module, const char* entry, void* address) {
    module::SetSystemEntry(module, entry, address);
    module::SetSystemProbe(module, &Present);
    module::SetSystemModule(module, true);
}

}  // namespace

std::string Converter() {
    const std::string asked = profile::GetSystemString(kSection, "Converter", "soffice");
    std::string found = Find(asked);
    if (found.empty() && g_missingNoted != asked) {
        g_missingNoted = asked;
        journal::Record("w4w", "w4w: converter " + asked + " not found");
    }
    if (!found.empty()) g_missingNoted.clear();
    return found;
}

namespace detail {
bool Claims(const std::string& key) {
    if (key == "auto32w" || key == "w019t32w") return true;
    if (key.size() != 8 || key[0] != 'w' || key.compare(4, 4, "f32w") != 0) return false;
    int filter = 0;
    for (size_t i = 1; i < 4; ++i) {
        if (key[i] < '0' || key[i] > '9') return false;
        filter = filter * 10 + (key[i] - '0');
    }
    return std::find(std::begin(kFilters), std::end(kFilters), filter) != std::end(kFilters);
}

void SeedModules() {
    Register("auto32w.dll", "AutoRecBlock", reinterpret_cast<void*>(&AutoRecBlock));
    for (int filter : kFilters) {
        char name[32];
        std::snprintf(name, sizeof name, "W%03dF32W.DLL", filter);
        Register(name, "WFWfrom", reinterpret_cast<void*>(&WFWfrom));
    }
    Register("W019T32W.DLL", "WFWto", reinterpret_cast<void*>(&WFWto));
}
}  // namespace detail

}  // namespace os::w4w
