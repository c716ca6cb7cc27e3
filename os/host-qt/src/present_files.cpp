// The file dialogs while presenting: an open or save dialog becomes a modal dialog of the
// layer's own (the folder, its files of the chosen type, the name, the types, OK and
// Cancel) that the display shows like any other window, so its input comes through the
// same routing. Its answer fills the same record a headless answer does.
#include "present_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "os/controls.h"
#include "os/window.h"

namespace os::present::detail {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;
namespace ctl = os::controls;

enum : int32_t { kFolder = 1088, kFiles = 1120, kName = 1152, kTypes = 1136, kNameLabel = 1090, kTypeLabel = 1089 };

struct FileRun {
    const dlg::OpenFileName* request = nullptr;
    bool save = false;
    std::string folder;
    std::vector<std::pair<std::string, std::string>> filters;
    dlg::FileAnswer answer;
} g_run;

std::vector<std::pair<std::string, std::string>> Filters(const char* list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* p = list; p && *p && out.size() < 256;) {
        std::string name = p;
        p += name.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(name, pattern);
        if (pattern.empty()) break;
    }
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "*.tif;*.g4" and "*.*": the patterns the lists use, matched without case.
bool Matches(const std::string& name, const std::string& patterns) {
    if (patterns.empty()) return true;
    size_t from = 0;
    while (from <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', from), patterns.size());
        const std::string p = Lower(patterns.substr(from, end - from));
        if (p == "*" || p == "*.*") return true;
        if (p.rfind("*.", 0) == 0) {
            const std::string ext = p.substr(1);
            const std::string n = Lower(name);
            if (n.size() >= ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) return true;
        } else if (Lower(name) == p) {
            return true;
        }
        from = end + 1;
    }
    return false;
}

void FillFiles(win::HWND d) {
    dlg::SendDlgItemMessage(d, kFiles, win::LB_RESETCONTENT, 0, 0);
    dlg::SetDlgItemText(d, kFolder, g_run.folder);
    const intptr_t type = dlg::SendDlgItemMessage(d, kTypes, ctl::CB_GETCURSEL, 0, 0);
    const std::string patterns =
        type >= 0 && size_t(type) < g_run.filters.size() ? g_run.filters[size_t(type)].second : std::string();
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(g_run.folder.empty() ? "." : g_run.folder, e)) {
        const std::string n = entry.path().filename().string();
        if (entry.is_directory(e)) names.push_back("[" + n + "]");
        else if (Matches(n, patterns)) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) dlg::SendDlgItemMessage(d, kFiles, win::LB_ADDSTRING, 0, intptr_t(n.c_str()));
}

// The names of the edit: one name, or names in double quotes when several may be chosen.
std::vector<std::string> NamesOf(const std::string& text) {
    std::vector<std::string> out;
    const bool several = !g_run.save && (g_run.request->flags & dlg::OFN_ALLOWMULTISELECT);
    if (several && text.find('"') != std::string::npos) {
        for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at)) {
            const size_t end = text.find('"', at + 1);
            if (end == std::string::npos) break;
            if (end > at + 1) out.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        return out;
    }
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    if (!t.empty()) out.push_back(t);
    return out;
}

// OK: a typed folder is entered; names end the dialog.
bool Accept(win::HWND d) {
    const std::vector<std::string> names = NamesOf(dlg::GetDlgItemText(d, kName));
    if (names.empty()) return false;
    if (names.size() == 1) {
        std::filesystem::path p(names[0]);
        if (p.is_relative()) p = std::filesystem::path(g_run.folder) / p;
        std::error_code e;
        if (std::filesystem::is_directory(p, e)) {
            g_run.folder = p.lexically_normal().string();
            dlg::SetDlgItemText(d, kName, "");
            FillFiles(d);
            return false;
        }
    }
    g_run.answer.ok = true;
    g_run.answer.folder = g_run.folder;
    g_run.answer.names = names;
    const intptr_t type = dlg::SendDlgItemMessage(d, kTypes, ctl::CB_GETCURSEL, 0, 0);
    g_run.answer.filterIndex = type >= 0 ? uint32_t(type + 1) : 0;
    return true;
}

intptr_t FileProc(win::HWND d, uint32_t m, uintptr_t wp, intptr_t) {
    switch (m) {
    case dlg::WM_INITDIALOG: {
        for (const auto& f : g_run.filters)
            dlg::SendDlgItemMessage(d, kTypes, ctl::CB_ADDSTRING, 0, intptr_t(f.first.c_str()));
        const uint32_t index = g_run.request->filterIndex;
        dlg::SendDlgItemMessage(d, kTypes, ctl::CB_SETCURSEL, index > 0 && index <= g_run.filters.size() ? index - 1 : 0,
                                0);
        const dlg::OpenFileName& q = *g_run.request;
        dlg::SetDlgItemText(d, kName, q.file ? std::string(q.file, strnlen(q.file, q.fileSize)) : std::string());
        FillFiles(d);
        win::SetFocus(win::GetDlgItem(d, kName));
        return 0;
    }
    case win::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t(wp >> 16);
        if (id == dlg::IDOK) {
            if (Accept(d)) dlg::EndDialog(d, 1);
            return 1;
        }
        if (id == dlg::IDCANCEL) {
            dlg::EndDialog(d, 0);
            return 1;
        }
        if (id == kTypes && code == int32_t(ctl::CBN_SELCHANGE)) {
            FillFiles(d);
            return 1;
        }
        if (id == kFiles && (code == int32_t(win::LBN_SELCHANGE) || code == int32_t(win::LBN_DBLCLK))) {
            const intptr_t at = dlg::SendDlgItemMessage(d, kFiles, win::LB_GETCURSEL, 0, 0);
            char text[1024] = "";
            if (at >= 0 && dlg::SendDlgItemMessage(d, kFiles, win::LB_GETTEXTLEN, uintptr_t(at), 0) < intptr_t(sizeof text))
                dlg::SendDlgItemMessage(d, kFiles, win::LB_GETTEXT, uintptr_t(at), intptr_t(text));
            std::string name = text;
            if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
            dlg::SetDlgItemText(d, kName, name);
            if (code == int32_t(win::LBN_DBLCLK) && Accept(d)) dlg::EndDialog(d, 1);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

std::vector<uint8_t> FileTemplate(const dlg::OpenFileName& q, bool save) {
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | dlg::DS_MODALFRAME | dlg::DS_SETFONT;
    t.cx = 300;
    t.cy = 170;
    t.caption = q.title && *q.title ? q.title : save ? "Save As" : "Open";
    auto item = [&](const char* cls, uint32_t id, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                    const char* text) {
        dlg::Item i;
        i.className = cls;
        i.id = id;
        i.style = style | win::WS_VISIBLE | win::WS_CHILD;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        i.text = text;
        t.items.push_back(i);
    };
    // The name first: the focus starts there, so typing and Enter need no click.
    item(ctl::kEdit, uint32_t(kName), uint32_t(win::WS_TABSTOP | win::WS_BORDER) | ctl::ES_AUTOHSCROLL, 70, 126, 160, 12,
         "");
    item(ctl::kStatic, uint32_t(kFolder), ctl::SS_LEFT | ctl::SS_NOPREFIX, 6, 6, 288, 8, "");
    item(ctl::kListBox, uint32_t(kFiles),
         uint32_t(win::WS_TABSTOP | win::WS_BORDER | win::WS_VSCROLL) | win::LBS_NOTIFY | win::LBS_NOINTEGRALHEIGHT, 6,
         18, 288, 100, "");
    item(ctl::kStatic, uint32_t(kNameLabel), ctl::SS_LEFT, 6, 128, 60, 8, "File name:");
    item(ctl::kStatic, uint32_t(kTypeLabel), ctl::SS_LEFT, 6, 146, 60, 8, "Files of type:");
    item(ctl::kComboBox, uint32_t(kTypes), uint32_t(win::WS_TABSTOP | win::WS_VSCROLL) | ctl::CBS_DROPDOWNLIST, 70, 144,
         160, 80, "");
    item(ctl::kButton, dlg::IDOK, uint32_t(win::WS_TABSTOP) | ctl::BS_DEFPUSHBUTTON, 238, 124, 56, 14,
         save ? "Save" : "Open");
    item(ctl::kButton, dlg::IDCANCEL, uint32_t(win::WS_TABSTOP), 238, 142, 56, 14, "Cancel");
    return dlg::BuildTemplate(t);
}

} // namespace

bool PresentFileDialog(const dlg::OpenFileName& request, bool save, dlg::FileAnswer* out) {
    if (!out) return false;
    const FileRun outer = g_run;
    g_run = FileRun{};
    g_run.request = &request;
    g_run.save = save;
    g_run.folder = request.initialDir && *request.initialDir ? request.initialDir : std::filesystem::current_path().string();
    g_run.filters = Filters(request.filter);
    g_run.answer.ok = false;
    const std::vector<uint8_t> bytes = FileTemplate(request, save);
    const intptr_t r = dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), 0, FileProc, 0,
                                                   save ? "PresentedSaveDialog" : "PresentedOpenDialog");
    const bool shown = r >= 0;
    if (shown) *out = g_run.answer;
    g_run = outer;
    // A dialog that could not be made leaves the record to the headless answers.
    return shown;
}

} // namespace os::present::detail
