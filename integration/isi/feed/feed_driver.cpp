// Our page-feeder scanner driver over the os/ scanner stand-in: the device hands out the bytes
// of a multi-page TIFF, which a start writes into a file of a private folder and reports with
// its page count. Its one scanner, "Feeder", is offered only while the stand-in holds data, and
// it has no scan window: a feeder runs headless.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "feed_pages.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/safefile.h"
#include "os/scanner.h"
#include "vx/isi.h"

namespace {

constexpr char kScanner[] = "Feeder";

struct FeedState {
    bool open = false;
    std::string folder;   // private folder of the scans
    int32_t scans = 0;
} g_feed;

void* Callback(const char* name) {
    const os::Handle isi = os::module::GetModuleHandle("VX2_isi");
    return isi ? os::module::GetProcAddress(isi, name) : nullptr;
}

bool MakeFolder() {
    // The folder made earlier serves while it is still ours alone, else a new one is made.
    struct stat st {};
    if (!g_feed.folder.empty() && lstat(g_feed.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 0077) == 0)
        return true;
    g_feed.folder.clear();
    std::string name = os::folders::Temp();
    if (name.empty()) name = "/tmp";
    name += "/vx-feed-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return false;
    g_feed.folder = buffer.data();
    return true;
}

// The device's bytes from the first page on; false when a read fails or nothing came.
bool ReadDevice(std::string* bytes) {
    os::scanner::Rewind();
    os::scanner::Start();
    uint8_t* data = nullptr;
    int32_t length = 0, r = 0;
    while ((r = os::scanner::Read(&data, &length)) == 0)
        if (data && length > 0) bytes->append(reinterpret_cast<const char*>(data), size_t(length));
    os::scanner::Close();
    return r == 1 && !bytes->empty();
}

// One feed written as a file of the folder: its name and pages, or empty with the reason.
std::string Scan(int32_t* pages, std::string* error) {
    *pages = 0;
    std::string bytes;
    if (!ReadDevice(&bytes)) {
        *error = "the feeder gave no pages";
        return {};
    }
    if (!MakeFolder()) {
        *error = "no folder for the scans";
        return {};
    }
    const std::string file = g_feed.folder + "/scan" + std::to_string(++g_feed.scans) + ".tif";
    if (!os::safefile::WriteWhole(file, bytes)) {
        *error = "the scan could not be written";
        return {};
    }
    *pages = feed_isd::PagesOf(file);
    if (*pages == 0) {
        unlink(file.c_str());
        *error = "the feeder's data are no TIFF pages";
        return {};
    }
    return file;
}

} // namespace

extern "C" {

VX_EXPORT int32_t ISD_GetScanDriverInfo(VXHANDLE, char* block) {
    if (!block) return -1;
    char version[8];
    snprintf(version, sizeof version, "%02d%d", ISI_DRIVER_VERSION / 100, ISI_DRIVER_VERSION % 100);
    size_t at = strlen(version) + 1;
    memcpy(block, version, at);
    if (os::scanner::Loaded()) {
        memcpy(block + at, kScanner, sizeof kScanner);
        at += sizeof kScanner;
    }
    block[at] = 0;
    return 0;
}

VX_EXPORT int32_t ISD_OpenScanner(VXHANDLE, const char* scannerType) {
    if (!scannerType || strcasecmp(scannerType, kScanner) != 0 || !os::scanner::Loaded()) return -1;
    g_feed.open = true;
    return 0;
}

VX_EXPORT int32_t ISD_CloseScanner(void) {
    g_feed.open = false;
    return 0;
}

VX_EXPORT int32_t ISD_GetScannerInfo(ISI_ScannerInfo* record) {
    if (!record) return -1;
    *record = ISI_ScannerInfo{};
    record->present = os::scanner::Loaded() ? 1 : 0;
    snprintf(record->name, sizeof record->name, "%s", kScanner);
    return 0;
}

// Nothing to show: the feeder's window is always "visible" to the library.
VX_EXPORT int32_t ISD_SetScanParameter(int32_t id, const char*) { return id == ISI_PARAM_VISIBLE && g_feed.open ? 0 : -1; }

VX_EXPORT int32_t ISD_StartScan(VXHANDLE) {
    if (!g_feed.open) return -1;
    int32_t pages = 0;
    std::string error;
    const std::string file = Scan(&pages, &error);
    if (file.empty()) {
        os::journal::Record("scanner", std::string("feed.isd failed: ") + error);
        return -1;
    }
    using Complete = int32_t (*)(int32_t, const char*, int32_t, int32_t);
    auto complete = reinterpret_cast<Complete>(Callback("ISI_ScanComplete"));
    return complete && complete(1, file.c_str(), pages, 1) == 0 ? 0 : -1;
}

VX_EXPORT int32_t ISD_StopScan(void) { return 0; }

} // extern "C"
