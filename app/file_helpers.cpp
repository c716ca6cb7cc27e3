// Settings-file routines, the debug log, file and folder queries, text splitting and the
// folder browser.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "helpers.h"
#include "os/folders.h"
#include "os/forms.h"
#include "os/path.h"
#include "os/process.h"
#include "os/profile.h"

namespace rt {

namespace fs = std::filesystem;

namespace {
// While this is empty, ProgramFolder asks the system; SetProgramFolder fills it and so overrides
// that answer.
struct HelperState {
    std::string programFolder;
} g_helpers;

bool IsSep(char c) { return c == '/' || c == '\\'; }
// A colon as the second character, or a backslash anywhere, marks a Windows path: "C:/a" and "a\b"
// are converted, "/a/b" passes unchanged.
std::string Native(const std::string& p) {
    const bool windows = (p.size() >= 2 && p[1] == ':') || p.find('\\') != std::string::npos;
    return windows ? os::path::FromWindows(p) : p;
}
// Given as the default of a lookup, this tells an absent key from a key with an empty value.
constexpr const char* kMissing = "\x01missing\x01";
} // namespace

// Only RaiseLoggedError looks at this switch here; a direct WriteDebug call writes whatever it
// says.
bool DebugLogging = false;

// ---- KWMain ----
int WriteIni(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    os::path::MakeDirectories(fs::path(file).parent_path().string());
    os::profile::WriteString(file, section, key, value);
    return 0;
}
std::string ReadIni(const std::string& file, const std::string& section, const std::string& key) {
    std::string v = os::profile::GetString(file, section, key, "");
    // The reading buffer holds 255 characters: 254 and the end mark.
    if (v.size() > 254) v.resize(254);
    return v;
}
// Kind "S" or "s" reads text, with def for an absent key and a cut at 260 characters. Any other
// kind reads a whole number and does not use def. False means that an exception was caught, not
// that the key was absent.
bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, const std::string& kind,
                  const std::string& def, std::string* value) {
    try {
        if (kind.size() == 1 && std::toupper(static_cast<unsigned char>(kind[0])) == 'S') {
            std::string v = os::profile::GetString(file, section, key, def);
            if (v.size() > 260) v.resize(260);
            *value = v;
            return true;
        }
        // A whole number; the caller's default stays when the file's value is not one.
        const std::string v = os::profile::GetString(file, section, key, kMissing);
        // *value is not touched here, so the caller must have put its default there before the
        // call.
        if (v == kMissing) return true;
        char* end = nullptr;
        // Leading digits are enough: "12abc" stores "12". When nothing could be read, as for
        // "abc", end stays at the start of the text and "0" is stored.
        const long n = strtol(v.c_str(), &end, 10);
        *value = std::to_string(end != v.c_str() ? n : 0);
        return true;
    } catch (...) {
        return false;
    }
}

std::string ProgramFolder() {
    if (!g_helpers.programFolder.empty()) return g_helpers.programFolder;
    std::error_code ec;
    // The link under /proc leads to the running executable, so the result does not depend on the
    // current directory; "." is used only when it cannot be resolved.
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}
void SetProgramFolder(const std::string& dir) { g_helpers.programFolder = dir; }
std::string UserFolder() { return fs::path(os::forms::SettingsFile()).parent_path().string(); }

std::string DebugLogPath() { return UserFolder() + "/ostrelviewdebug.txt"; }
// The log is opened in append mode and closed again for each entry, so no handle is held between
// calls.
void WriteDebug(const std::string& text) {
    os::path::MakeDirectories(UserFolder());
    std::ofstream out(DebugLogPath(), std::ios::app | std::ios::binary);
    if (!out) os::forms::Raise(2583, "Path/File access error", "WriteDebug");
    out << text << "   \n";
    if (!out) os::forms::Raise(2583, "Device I/O error", "WriteDebug");
}
// The log entry has to come first because Raise does not return. If the log cannot be written,
// WriteDebug's error 2583 leaves this function in place of number.
void RaiseLoggedError(int32_t number, const std::string& source, const std::string& description) {
    if (DebugLogging) WriteDebug("Error in " + source + " " + description);
    os::forms::Raise(number, description, source);
}

// ---- KWEditSecurity ----
bool FileIsPresent(const std::string& path) {
    if (path.empty()) return false;
    const std::string p = Native(path);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    // Hidden files (a leading dot) do not count.
    const std::string name = fs::path(p).filename().string();
    return !name.empty() && name[0] != '.';
}
int64_t FileLength(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(Native(path), ec);
    // 0 stands both for an empty file and for one whose size cannot be read.
    return ec ? 0 : int64_t(n);
}
bool IsDirectoryEntry(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(Native(path), ec);
}
bool IsArchiveEntry(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(Native(path), ec);
}
double FileStamp(const std::string& path) {
    struct stat st{};
    if (path.empty() || stat(Native(path).c_str(), &st) != 0) return 0;
    // Days since 30 December 1899, local time.
    struct tm local{};
    localtime_r(&st.st_mtime, &local);
    // 1 January 1970 is day 25569 of that count, so noon local time on 2 January 1970 gives 1.5 +
    // 25569 = 25570.5. Adding the zone offset before dividing makes the fraction the local time of
    // day.
    return double(st.st_mtime + local.tm_gmtoff) / 86400.0 + 25569.0;
}
bool IsReadOnlyEntry(const std::string& path) {
    const std::string p = Native(path);
    std::error_code ec;
    if (path.empty() || !fs::exists(p, ec)) os::forms::Raise(53, "File not found", "IsReadOnlyEntry");
    // No write bit for anyone is the read-only attribute, even for a user who may write anyway.
    struct stat st {};
    return access(p.c_str(), W_OK) != 0 || (stat(p.c_str(), &st) == 0 && (st.st_mode & 0222) == 0);
}
// Only Path is used, not the record's Title: "/a/plan.v2.tif" gives "plan.v2".
std::string DocumentTitle(const DocumentRecord& doc) { return NameBeforeDot(FileNameAfterSlash(doc.Path)); }
std::string FileNameAfterSlash(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !IsSep(path[i - 1])) --i;
    return path.substr(i);
}
std::string FileNameOf(const std::string& path) { return OstrelSYS::Instance().GetFile(path); }
std::string NameBeforeDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
// Expects a bare file name, since separators are not looked at. "A.TIF" gives "tif"; no dot, or a
// dot at the end, gives empty text.
std::string ExtensionAfterDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string e = name.substr(dot + 1);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}
// "C:\a\b" gives "C:\". Without a drive letter the search starts at the third character, past the
// two leading separators of a share: "\\srv\x\f" gives "\\srv\". A path with no later separator
// comes back whole.
std::string KWGetDrive(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 3);
    for (size_t i = 2; i < path.size(); ++i)
        if (IsSep(path[i])) return path.substr(0, i + 1);
    return path;
}
std::string KWStripDrive(const std::string& path) {
    const std::string drive = KWGetDrive(path);
    if (drive.size() >= path.size()) return {};
    // The drive's own separator starts the rest: C:\a\b gives \a\b.
    size_t at = drive.size();
    if (at > 0 && IsSep(drive.back())) --at;
    return path.substr(at);
}
// The caller's path gains a closing separator even if the folder cannot be made; the error code is
// dropped, so a caller that depends on the folder must check for it.
void MakeFolder(std::string& path) {
    if (path.empty()) return;
    if (!IsSep(path.back())) path += path.find('\\') != std::string::npos || (path.size() > 1 && path[1] == ':') ? '\\' : '/';
    std::error_code ec;
    fs::create_directories(Native(path), ec);
}
std::string WindowsDirectory() { return os::folders::Windows(); }
void WriteProfile(const std::string& section, const std::string& key, const std::string& value, const std::string& file) {
    WriteIni(file, section, key, value);
}
// The same lookup as ReadIni, but the file is the last argument and the cut is at 1023 characters.
std::string ReadProfile(const std::string& section, const std::string& key, const std::string& file) {
    std::string v = os::profile::GetString(file, section, key, "");
    if (v.size() > 1023) v.resize(1023);
    return v;
}
int CountDrives() {
    int n = 0;
    for (char c = 'A'; c <= 'Y'; ++c)
        if (!os::folders::Drive(c).empty()) ++n;
    return n;
}
// No drive of this system is a CD-ROM drive letter: removable media mount as folders.
std::string CDDriveLetter() { return {}; }
std::string CDDriveList(bool) { return {}; }
// True means only that the program was started: its handle is closed at once, without waiting or
// asking for an exit code.
bool RunProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    os::process::StartInfo info;
    info.program = argv[0];
    info.args.assign(argv.begin() + 1, argv.end());
    const os::Handle h = os::process::Start(info);
    if (!h) return false;
    os::process::Close(h);
    return true;
}

// ---- modParseString ----
namespace {
// Case is ignored, so the delimiter "x" also splits at "X". The casts are needed because tolower
// is undefined for negative char values.
bool IsDelimiter(char c, const std::string& delimiters) {
    const char lc = char(std::tolower(static_cast<unsigned char>(c)));
    for (char d : delimiters)
        if (char(std::tolower(static_cast<unsigned char>(d))) == lc) return true;
    return false;
}
} // namespace
// Positions count from 1, which leaves 0 free for "none"; callers subtract 1 before using them as
// indexes.
int FirstNonDelimiterPos(const std::string& text, const std::string& delimiters) {
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsDelimiter(text[i], delimiters)) return int(i) + 1;
    return 0;
}
int FirstDelimiterPos(const std::string& text, const std::string& delimiters) {
    for (size_t i = 0; i < text.size(); ++i)
        if (IsDelimiter(text[i], delimiters)) return int(i) + 1;
    return 0;
}
// Moves the first token out of text and skips the whole run of delimiters after it. With "a;;b"
// and ";", the first call gives "a", leaves "b" and returns true; the second gives "b" and returns
// false. False therefore marks the last token, which is still valid.
bool NextToken(std::string& text, std::string& token, const std::string& delimiters) {
    const int p = FirstDelimiterPos(text, delimiters);
    if (p == 0) {
        token = text;
        return false;
    }
    token = text.substr(0, size_t(p - 1));
    text = text.substr(size_t(p - 1));
    const int q = FirstNonDelimiterPos(text, delimiters);
    // Only delimiters are left, as in "a;", so the token just cut is the last and no empty one
    // follows.
    if (q == 0) return false;
    text = text.substr(size_t(q - 1));
    return true;
}
int SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiters) {
    std::string work = text;
    // Leading delimiters are dropped here, as NextToken would turn them into an empty first token.
    const int first = FirstNonDelimiterPos(work, delimiters);
    if (first == 0) {
        out.clear();
        return 0;
    }
    work = work.substr(size_t(first - 1));
    out.assign(51, std::string());
    size_t i = 0;
    while (NextToken(work, out[i], delimiters)) {
        ++i;
        // Growth happens between calls, since NextToken holds a reference to out[i] while it runs.
        // The 51 slots become 102 when i reaches 51.
        if (i >= out.size()) out.resize(2 * i);
    }
    // The last token was stored by the call that returned false, so i is its index and i + 1 the
    // count.
    out.resize(i + 1);
    return int(i) + 1;
}

// ---- the folder browser ----
bool BrowseSelectionAllowed(const std::string& path, bool noRootFolders) {
    if (!noRootFolders) return true;
    std::error_code ec;
    const std::string p = Native(path);
    // has_filename turns down "/" and paths that end in a separator. IsRoot gets the path as it
    // came, the other two tests its native form.
    return fs::is_directory(p, ec) && !OstrelSYS::Instance().IsRoot(path) && fs::path(p).has_filename();
}

// The callback preselects start when the dialog opens and sets the OK button anew at each change
// of selection. The options argument is ignored.
std::string kwBrowseFolder::BrowseForFolder(const std::string& start, os::Handle owner, const std::string& caption,
                                            uint32_t, bool noRootFolders) {
    return os::forms::BrowseForFolder(owner, caption, start, [&](uint32_t message, os::forms::BrowseState& s) {
        if (message == os::forms::BFFM_INITIALIZED) s.selection = start;
        else if (message == os::forms::BFFM_SELCHANGED) s.okEnabled = BrowseSelectionAllowed(s.selection, noRootFolders);
    });
}

} // namespace rt
