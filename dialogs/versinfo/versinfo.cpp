// The file versions box: every file of the engine's folder with its version and size, and
// the version log "halcrest.log" saved from it.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "info_boxes.h"
#include "os/dialog.h"
#include "os/safefile.h"
#include "os/version.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

// Lists the regular files of the engine folder as lines of name, tab, version, tab, size, and
// saves that list as a text log in columns. VersionsProc fills the list once when the box opens,
// and the save button reads the lines back from the list box instead of the folder, so the log
// holds what the user sees. The two tabs tie the parts together: dlg_FileVersionEntries writes
// them, the list box turns them into columns through tab stops, and dlg_VersionLogText splits at
// them again.
enum : int32_t {
    kCaptionName = 6320, kCaptionVersion = 6321, kCaptionSize = 6322, kList = 6323, kSaveLog = 6324,
    kMsgTitle = 697, kMsgSaveLog = 696, kMsgNotWritten = 2187, kMsgWritten = 2197,
};

// The version block is read into a block of this size.
constexpr uint32_t kVersionBlock = 20480;

void FillList(VXHANDLE d) {
    ow::HWND list = ow::GetDlgItem(d, kList);
    if (!list) return;
    // In dialog units, not pixels. An entry has two tabs, so after a short name the version starts
    // at the first stop and the size at the second.
    const int32_t stops[3] = {80, 135, 188};
    ow::SendMessage(list, ow::LB_SETTABSTOPS, 3, reinterpret_cast<intptr_t>(stops));
    const char* folder = SEL_GetSystemPath();
    for (const std::string& e : dlg_FileVersionEntries(folder ? folder : ""))
        dlg_SendMessageUI(VXHANDLE(list), ow::LB_ADDSTRING, 0, reinterpret_cast<VXLPARAM>(e.c_str()));
}

std::vector<std::string> ListEntries(VXHANDLE d) {
    std::vector<std::string> out;
    ow::HWND list = ow::GetDlgItem(d, kList);
    const intptr_t n = list ? ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0) : 0;
    for (intptr_t i = 0; i < n; ++i) {
        // The length leaves out the terminator, hence the extra byte that the resize below removes
        // again; a line whose length cannot be read is left out of the log.
        const intptr_t length = ow::SendMessage(list, ow::LB_GETTEXTLEN, uintptr_t(i), 0);
        if (length < 0) continue;
        std::string text(size_t(length) + 1, '\0');
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        text.resize(strlen(text.c_str()));
        out.push_back(text);
    }
    return out;
}

void SaveLog(VXHANDLE d) {
    const char* folder = SEL_GetSystemPath();
    std::string path;
    // path is filled in before the write is tried, so the message can name the file on failure
    // too.
    if (!dlg_WriteVersionLog(folder ? folder : "", ListEntries(d), &path)) {
        MSG_DispError_Named(0, 0, kMsgNotWritten, VXLPARAM(path.c_str()), 0, __FILE__, __LINE__);
        return;
    }
    MSG_DispInfo(kMsgWritten, 16, VXLPARAM(path.c_str()), 0);
}

VXLPARAM VersionsProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: {
        dlg_InitDialogFont(d, 0);
        COM_CenterWindow(d);
        COM_SetDialogId(1177);
        // Help goes away when there is no topic for 1177, and this comes before dlg_StackEnabled
        // so that it meets the button in its final state.
        if (!COM_HelpIDExists(1177))
            if (ow::HWND help = ow::GetDlgItem(d, vx::dlg::kIdHelp)) {
                ow::ShowWindow(help, ow::SW_HIDE);
                ow::EnableWindow(help, false);
            }
        static const uint16_t stack[] = {vx::dlg::kIdHelp, kSaveLog, vx::dlg::kIdOk, 0};
        dlg_StackEnabled(d, stack);
        DLG_SetWindowText(d, kMsgTitle);
        DLG_SetControlText(d, kCaptionName, 693);
        DLG_SetControlText(d, kCaptionVersion, 695);
        DLG_SetControlText(d, kCaptionSize, 694);
        DLG_SetControlText(d, vx::dlg::kIdOk, vx::dlg::kMsgOk);
        DLG_SetControlText(d, kSaveLog, kMsgSaveLog);
        DLG_SetControlText(d, vx::dlg::kIdHelp, vx::dlg::kMsgHelp);
        FillList(d);
        return 1;
    }
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id == vx::dlg::kIdOk || id == vx::dlg::kIdCancel) od::EndDialog(d, 0);
        else if (id == kSaveLog) SaveLog(d);
        return 1;
    }
    default: return 0;
    }
}

// Text longer than the column is kept whole and pushes the rest of the line right, so callers add
// their own space to keep the columns apart.
void Pad(std::string& out, const std::string& text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

} // namespace

std::vector<std::string> dlg_FileVersionEntries(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return out;
    std::vector<uint8_t> block(kVersionBlock);
    while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        // Folders have no size or version of their own to list.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        char line[512];
        uint32_t handle = 0;
        const uint32_t size = os::version::GetFileVersionInfoSizeA(path.c_str(), &handle);
        void* fixed = nullptr;
        uint32_t length = 0;
        // A file with no version block, one over 20480 bytes or one that cannot be read is still
        // listed, with its version left empty.
        if (size && size <= kVersionBlock && os::version::GetFileVersionInfoA(path.c_str(), handle, size, block.data()) &&
            os::version::VerQueryValueA(block.data(), "\\", &fixed, &length) && length >= sizeof(os::version::FixedFileInfo)) {
            const auto* f = static_cast<const os::version::FixedFileInfo*>(fixed);
            // Each 32 bit half holds two numbers, high word first: 0x00010002 and 0x00030004 print
            // as 1.2.3.4. fixed points into block, so the line is made before the next file reuses
            // it.
            snprintf(line, sizeof line, "%s\t%u.%u.%u.%u\t%lu", e->d_name, f->fileVersionMS >> 16,
                     f->fileVersionMS & 0xFFFF, f->fileVersionLS >> 16, f->fileVersionLS & 0xFFFF,
                     (unsigned long)st.st_size);
        } else {
            snprintf(line, sizeof line, "%s\t\t%lu", e->d_name, (unsigned long)st.st_size);
        }
        out.push_back(line);
    }
    closedir(dir);
    return out;
}

std::string dlg_VersionLogText(const std::vector<std::string>& entries, const std::string& date) {
    std::string out = "Vexilor Version Log\r\n" + std::string(23, '-') + "\r\n\r\n";
    out += "Date:          " + date + "\r\n";
    out += "RD Release:    Unknown\r\n";
    out += "\r\n";
    Pad(out, "File", 15);
    out += ' ';
    Pad(out, "Version", 20);
    out += " Size\r\n" + std::string(44, '-') + "\r\n";
    for (const std::string& e : entries) {
        const size_t a = e.find('\t');
        // Without a first tab b becomes npos as well, so one check drops entries with no tab or
        // just one.
        const size_t b = a == std::string::npos ? a : e.find('\t', a + 1);
        if (b == std::string::npos) continue;
        Pad(out, e.substr(0, a), 15);
        out += ' ';
        Pad(out, e.substr(a + 1, b - a - 1), 20);
        out += ' ' + e.substr(b + 1) + "\r\n";
    }
    return out;
}

bool dlg_WriteVersionLog(const std::string& folder, const std::vector<std::string>& entries, std::string* path) {
    const std::string target = folder + "/halcrest.log";
    if (path) *path = target;
    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    char date[32];
    strftime(date, sizeof date, "%m/%d/%y", &local);
    // The whole text is handed over in one call instead of being appended line by line, because a
    // save killed midway must leave the old log or the new one.
    return os::safefile::WriteWhole(target, dlg_VersionLogText(entries, date), os::safefile::kLinkIsTheFile);
}

int32_t iDLG_VersionInfoBox(COM_GUI* gui) {
    if (!gui) return -1;
    // Both a null gui and a box that could not be run give -1; a failed save has shown its own
    // message and still gives 0.
    return DLG_RUN(gui, "FileVersions", VersionsProc, 0) == -1 ? -1 : 0;
}
