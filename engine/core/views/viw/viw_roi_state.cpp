// The region-of-interest windows' shared state and the lookup of a thumbnail page's
// full-resolution file in the "complete_bitmap" directory beside its "thumbnail" one.
#include "views/viw/viw_roi.h"

#include <cstring>

#include "os/window.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/viw.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Keeps the single record g_roi behind the roi_ functions, through which both window procedures
// learn of each other. roi_FindRegionFile goes from the window's page to its storage, has
// RoiRegionFolder name the sibling folder, and keeps the storage object only if it opens for
// reading. The click throttle is a small state of its own: while the timer runs, roi_ArmClick
// remembers the latest press, and the tick replays it.
constexpr MSGID kMsgDetailCaption = 3548;
constexpr int32_t kPropPage = 107, kPropStorage = 135;

// regionFile is owned here and destroyed by roi_ReleaseRegionFile. A timer of 0 means that none
// runs, and wp and lp count only while armed is set.
struct RoiState {
    VXHANDLE detail = 0, thumbnail = 0;
    char thumbnailCaption[kRoiCaptionSize] = {};
    char detailCaption[kRoiCaptionSize] = {};
    OBJ_Object* regionFile = nullptr;
    uintptr_t timer = 0;
    bool armed = false;
    VXWPARAM wp = 0;
    VXLPARAM lp = 0;
};
RoiState g_roi;

void CopyCaption(char* buffer, const char* text) {
    const size_t n = text ? strnlen(text, kRoiCaptionSize - 1) : 0;
    if (n) memcpy(buffer, text, n);
    buffer[n] = 0;
}

bool Separator(char c) { return c == '\\' || c == '/'; }

} // namespace

void roi_SetDetailWindow(VXHANDLE window) { g_roi.detail = window; }
VXHANDLE roi_GetDetailWindow() { return g_roi.detail; }
void roi_SetThumbnailWindow(VXHANDLE window) { g_roi.thumbnail = window; }
VXHANDLE roi_GetThumbnailWindow() { return g_roi.thumbnail; }
const char* roi_GetThumbnailCaption() { return g_roi.thumbnailCaption; }
const char* roi_GetDetailCaption() { return g_roi.detailCaption; }
void roi_SetThumbnailCaption(const char* text) { CopyCaption(g_roi.thumbnailCaption, text); }
void roi_SetDetailCaption(const char* text) { CopyCaption(g_roi.detailCaption, text); }

OBJ_Object* roi_GetRegionFile() { return g_roi.regionFile; }

void roi_ReleaseRegionFile() {
    if (g_roi.regionFile) OBJ_DestroyObjectTrace(g_roi.regionFile, VX_HERE);
    g_roi.regionFile = nullptr;
}

// Walks the folder once with a small matcher. For "D:\Scan\thumbnail\a" the backslash sets state
// 1, the four letters raise it to 5, and the next separator finds "thumbnail", which gives
// "D:\Scan\complete_bitmap\a".
bool RoiRegionFolder(std::string_view folder, std::string* out) {
    // 0 no candidate, 1 a candidate starts here, 2..5 "s", "c", "a", "n" seen.
    int state = 1;
    for (size_t i = 0; i < folder.size(); ++i) {
        const char c = folder[i];
        if (state == 5 && Separator(c)) {
            if (folder.substr(i + 1, 9) == "thumbnail") {
                if (out) {
                    *out = std::string(folder.substr(0, i + 1));
                    *out += "complete_bitmap";
                    *out += folder.substr(i + 1 + 9);
                }
                return true;
            }
            // A "scan" not followed by "thumbnail" spends its separator.
            state = 0;
            continue;
        }
        if (Separator(c) || c == ':') {
            state = 1;
            continue;
        }
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        // A mismatch drops to 0 until the next separator or colon, so the "scan" in "myscan" does
        // not count.
        state = (state >= 1 && state <= 4 && lower == "scan"[state - 1]) ? state + 1 : 0;
    }
    return false;
}

std::string_view RoiBaseName(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string RoiCaption(std::string_view prefix, std::string_view fileName) {
    std::string caption(prefix);
    caption += ' ';
    caption += RoiBaseName(fileName);
    if (caption.size() > kRoiCaptionSize - 1) caption.resize(kRoiCaptionSize - 1);
    return caption;
}

int32_t roi_FindRegionFile(OBJ_Object* docwin) {
    // Released first, so a lookup that fails leaves no file of an earlier page behind.
    roi_ReleaseRegionFile();
    auto* page = docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kPropPage)) : nullptr;
    auto* storage = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, kPropStorage)) : nullptr;
    if (!storage || FLR_GetStorageType(storage) != FLR_KIND_FILE) return -1;

    char name[FLR_NAME_SIZE] = {}, folder[FLR_FOLDER_SIZE] = {};
    FLR_GetBaseFilename(storage, name);
    FLR_GetPath(storage, folder);
    char prefix[kRoiCaptionSize] = {};
    MSG_LoadStringEx(0, kMsgDetailCaption, prefix, sizeof prefix);
    roi_SetDetailCaption(RoiCaption(prefix, name).c_str());

    std::string region;
    // The size must stay below the field's, so that the zeroed spec keeps its terminator.
    if (!RoiRegionFolder(folder, &region) || region.size() >= sizeof FLR_FileSpec{}.folder) return -1;
    FLR_FileSpec spec{};
    memcpy(spec.folder, region.data(), region.size());
    memcpy(spec.name, name, strnlen(name, sizeof spec.name - 1));
    spec.vRefNum = 0;
    OBJ_Object* file = FLR_CreateFileStorage(&spec, 0, 0);
    if (!file) return -1;
    OBJ_Object* handle = nullptr;
    // The open is only a test: the handle is closed again at once, and the file is kept as a
    // closed storage object.
    if (FLR_Open(file, FLR_READ, &handle) != 0 || !handle) {
        OBJ_DestroyObjectTrace(file, VX_HERE);
        return -1;
    }
    FLR_Close(handle);
    g_roi.regionFile = file;
    return 0;
}

int32_t roi_ClickTimerRunning() { return g_roi.timer != 0 ? 1 : 0; }

void roi_StartClickTimer(VXHANDLE window) {
    roi_StopClickTimer(window);
    g_roi.timer = win::SetTimer(win::HWND(window), kRoiClickTimer, kRoiClickPeriodMs);
}

// A later press overwrites an earlier one, so one tick replays one press at most.
void roi_ArmClick(VXWPARAM wp, VXLPARAM lp) {
    g_roi.wp = wp;
    g_roi.lp = lp;
    g_roi.armed = true;
}

void roi_StopClickTimer(VXHANDLE window) {
    if (g_roi.timer) win::KillTimer(win::HWND(window), g_roi.timer);
    g_roi.timer = 0;
    g_roi.armed = false;
}

void roi_ClickTimerTick(VXHANDLE window) {
    // Copied before the stop, which clears armed. The stop has to precede the send: with the timer
    // still running, the thumbnail's WM_LBUTTONDOWN would arm the press again instead of acting on
    // it.
    const bool armed = g_roi.armed;
    const VXWPARAM wp = g_roi.wp;
    const VXLPARAM lp = g_roi.lp;
    roi_StopClickTimer(window);
    if (armed) win::SendMessage(win::HWND(window), win::WM_LBUTTONDOWN, wp, lp);
}

void roi_Reset() {
    roi_ReleaseRegionFile();
    // The timer is killed while its id and window are still known; the next line wipes both.
    if (g_roi.timer && g_roi.thumbnail) win::KillTimer(win::HWND(g_roi.thumbnail), g_roi.timer);
    g_roi = RoiState{};
    ResetRoiWindows();
}

} // namespace vx::views
