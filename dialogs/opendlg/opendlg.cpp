// The engine's open dialog: the filter list of a folder kind, remembered folders and
// filter indexes, the common dialog in the chosen style, and the parse of its result.
#include "opendlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/sysinfo.h"
#include "os/text.h"
#include "vx/sel_cp.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

namespace od = os::dialog;

// An open request goes through four stages: a filter list is built for the folder kind, the common
// dialog runs in the Explorer or the old style, hooks follow the user's actions, and the result
// buffer is parsed into a null-terminated array of full names. The shared g_open carries the run's
// options to the hooks and brings back the folder and the selection order, so it must be set
// before the dialog starts, and one dialog at a time can use it. Remembered folders and filter
// indexes stay in it between runs.
enum : int32_t { kUiKeepsDialogs = 80, kMsgAllFiles = 382 };
// The composite format is named without an extension; -1 asks for the default format.
constexpr uint32_t kCompositeFormat = FMT_DOCUMENT_PACKAGE, kDefaultFormat = FMT_MPAGE_SMF_V30;
constexpr int32_t kOldStyleSwitch = 2;   // "Open & Save Dialog Style" value of the old style

// One kind's remembered folder and filter index.
struct KindMemory {
    // Empty means that no folder is known, and the dialog is then started without an initial one.
    char folder[256] = {};
    // Counted from 1 as in the common dialog; 0 means that no filter was remembered yet.
    uint32_t index = 0;
    // The folder is taken from the settings once; after that the folder of the last run wins.
    bool loaded = false;
};

struct OpenState {
    KindMemory documents, symbols, penMaps, profiles;
    // The folder last browsed to or picked. It is not cleared between runs.
    char current[256] = {};
    // The running dialog's offer of the multi-page box and of several files.
    int32_t offerMultipage = 0, multiple = 0;
    // The names in the order the user selected them: name and order number.
    std::vector<std::pair<std::string, int32_t>> order;
    // The old style's file list shows each file's document id before its name; the
    // external dialog never does.
    bool external = false;
    // The window procedures that were in place before the list and the edit were subclassed; the
    // replacements forward to them.
    os::window::WndProc listProc = nullptr, editProc = nullptr;
} g_open;

bool DocumentIds() {
    // With feature 80 off, a saveMode of 0 also makes dlg_UseExplorerOpen choose the old style, so
    // the ids appear in the dialog whose list and edit are subclassed for them.
    if (g_open.external || CFG_UIconfigured(80)) return false;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    return file && file->saveMode == 0;
}

// "<id>\t<name>": the id the file carries, else the one its name makes.
std::string WithDocumentId(os::window::HWND list, const char* name) {
    FLR_FileSpec spec{};
    char folder[256] = {};
    // The list's grandparent is asked for its folder. If it does not fill the buffer, the folder
    // kept in g_open stands in.
    const os::window::HWND common = os::window::GetParent(os::window::GetParent(list));
    if (common) os::window::SendMessage(common, od::CDM_GETFOLDERPATH, sizeof folder, intptr_t(folder));
    const char* from = folder[0] ? folder : g_open.current;
    const size_t nf = strnlen(from, sizeof spec.folder), nn = strnlen(name, sizeof spec.name);
    char id[96] = {};
    // A folder or name that would leave no room for its NUL in the spec is not copied; the id is
    // then made from the name alone.
    if (nf < sizeof spec.folder && nn < sizeof spec.name) {
        memcpy(spec.folder, from, nf);
        memcpy(spec.name, name, nn);
        // A result other than 0 means that no id was read, so whatever the call left in the buffer
        // is discarded.
        if (COM_GetID(&spec, id, 81) != 0) id[0] = 0;
    }
    if (!id[0]) COM_MakeID(std::string(name, nn).c_str(), id);
    id[80] = 0;
    return std::string(id) + "\t" + std::string(name, nn);
}

enum : int32_t { kMultipageBox = 6000, kNameEdit = 1152, kHelpButton = 1038, kFrameHelp = 2224 };
constexpr uint32_t kCdnHelp = uint32_t(-605);

int32_t InOrderSelected() {
    const auto* ui = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    return ui ? ui->openFilesInOrder : 0;
}

// The quoted names of the file-name edit: "a" "b" ...; a text without quotes is one name.
std::vector<std::string> QuotedNames(const std::string& text) {
    std::vector<std::string> out;
    if (text.find('"') == std::string::npos) {
        if (!text.empty()) out.push_back(text);
        return out;
    }
    for (size_t at = text.find('"'); at != std::string::npos;) {
        const size_t end = text.find('"', at + 1);
        // A quote without a partner ends the parse; the names found so far are kept.
        if (end == std::string::npos) break;
        // An empty pair of quotes names nothing and is left out.
        if (end > at + 1) out.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('"', end + 1);
    }
    return out;
}

// A selection change: names kept keep their order, closed up; of the new ones the first in
// the edit takes the last number and the others follow in the edit's order.
void FollowSelection(os::window::HWND dialog) {
    const std::string text = od::GetDlgItemText(dialog, kNameEdit);
    const std::vector<std::string> names = QuotedNames(text);
    // With nothing selected the old order is forgotten, so a later selection starts again at 1.
    if (names.empty()) {
        g_open.order.clear();
        return;
    }
    if (text.find('"') == std::string::npos) {
        g_open.order = {{names[0], 1}};
        return;
    }
    std::vector<std::pair<std::string, int32_t>> kept;
    // The earlier order is filtered by what is still selected; names that were deselected drop out
    // here.
    for (const auto& o : g_open.order)
        if (std::find(names.begin(), names.end(), o.first) != names.end()) kept.push_back(o);
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Closes the gaps: if a, b and c had 1, 2 and 3 and b was deselected, a keeps 1 and c becomes
    // 2.
    for (size_t i = 0; i < kept.size(); ++i) kept[i].second = int32_t(i + 1);
    std::vector<std::string> fresh;
    for (const std::string& n : names)
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == n; })) fresh.push_back(n);
    const int32_t total = int32_t(kept.size() + fresh.size());
    int32_t next = int32_t(kept.size()) + 1;
    // Suppose a has 1 and c has 2, and the edit reads "c" "d" "a" "e". The new names are d and e
    // and the total is 4: d takes 4, e takes 3, and the order becomes a, c, e, d.
    for (size_t i = 0; i < fresh.size(); ++i) kept.emplace_back(fresh[i], i == 0 ? total : next++);
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    g_open.order = kept;
    std::string rewritten;
    for (const auto& k : kept) rewritten += (rewritten.empty() ? "\"" : " \"") + k.first + "\"";
    // The edit is rewritten just when the text differs, so it is not set again to what it already
    // holds.
    if (rewritten != text) od::SetDlgItemText(dialog, kNameEdit, rewritten);
}

// The multi-page box: shown checked from the System setting when offered, else hidden
// where several files may be chosen.
void StartMultipageBox(os::window::HWND host) {
    // The host is the hook's child dialog in the Explorer style and the dialog itself in the old
    // style. A template without the box needs nothing here.
    if (!os::window::GetDlgItem(host, kMultipageBox)) return;
    dlg_SetControlTextId(VXHANDLE(host), kMultipageBox, 378);
    if (g_open.offerMultipage == 1) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        od::CheckDlgButton(host, kMultipageBox, sys && sys->openAsMultipage ? 1 : 0);
    } else if (g_open.multiple) {
        os::window::ShowWindow(os::window::GetDlgItem(host, kMultipageBox), os::window::SW_HIDE);
    }
}

// A click on the box: the System setting follows it and is written at once.
void ToggleMultipage() {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys) return;
    CFG_SystemSettings changed = *sys;
    // The setting is flipped without reading the box. The two agree because StartMultipageBox
    // checked the box from this same setting.
    changed.openAsMultipage = changed.openAsMultipage ? 0 : 1;
    CFG_SetDefaults(CFG_SYSTEM, &changed, 1);
}

void LabelCommon(os::window::HWND dialog, bool explorer) {
    const int32_t labels[][2] = {{1090, 128}, {1091, explorer ? 2970 : 688}, {1089, 387}, {1040, 390},
                                 {od::IDOK, 377}, {od::IDCANCEL, 151}, {kHelpButton, 314}, {6001, 687}};
    // One table serves both styles; controls that the dialog at hand does not have are passed
    // over.
    for (const auto& l : labels)
        if (os::window::GetDlgItem(dialog, l[0])) dlg_SetControlTextId(VXHANDLE(dialog), l[0], l[1]);
}

// The width of a label's text in the label's own font; 0 when it cannot be measured.
int32_t LabelTextWidth(os::window::HWND label) {
    const std::string text = os::window::GetWindowText(label);
    if (text.empty()) return 0;
    const os::Handle dc = os::gdi::GetDC(0);
    if (!dc) return 0;
    // A label without a font of its own answers 0, and the text is then measured in the font the
    // device context already has.
    const os::Handle font = os::Handle(os::window::SendMessage(label, os::controls::WM_GETFONT, 0, 0));
    const os::Handle old = font ? os::gdi::SelectObject(dc, font) : 0;
    os::font::Size size{};
    const bool measured = os::font::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    // The old font goes back before the context is released, so the label's font is not left
    // selected in it.
    if (font) os::gdi::SelectObject(dc, old);
    os::gdi::ReleaseDC(0, dc);
    return measured ? size.cx : 0;
}

// Widens a label to `width` when it is narrower, and moves its control right and narrows
// it by as much, so the control's right edge stays.
void WidenLabel(os::window::HWND dialog, int32_t labelId, int32_t controlId, int32_t width) {
    const os::window::HWND label = os::window::GetDlgItem(dialog, labelId);
    const os::window::HWND control = os::window::GetDlgItem(dialog, controlId);
    os::window::Rect l{}, c{};
    if (!label || !control || !os::window::GetWindowRect(label, &l) || !os::window::GetWindowRect(control, &c)) return;
    // With a label 50 wide, a wanted width of 70 and a control 200 wide, more is 20: the control
    // moves right by 20 and shrinks to 180.
    const int32_t more = width - (l.right - l.left);
    if (more <= 0 || more >= c.right - c.left) return;   // a control is never squeezed away
    os::window::Point lt{l.left, l.top}, ct{c.left, c.top};
    // The rectangles are in screen coordinates, but MoveWindow places a child relative to its
    // parent's client area.
    os::window::ScreenToClient(dialog, &lt);
    os::window::ScreenToClient(dialog, &ct);
    os::window::MoveWindow(label, lt.x, lt.y, width, l.bottom - l.top, true);
    os::window::MoveWindow(control, ct.x + more, ct.y, c.right - c.left - more, c.bottom - c.top, true);
}

VXLPARAM OpenExplorerHook(VXHANDLE hook, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    // In the Explorer style the hook receives a child dialog; the common dialog with the standard
    // controls is its parent.
    const os::window::HWND dialog = os::window::GetParent(os::window::HWND(hook));
    switch (message) {
    case od::WM_INITDIALOG:
        LabelCommon(dialog, true);
        StartMultipageBox(os::window::HWND(hook));
        return 1;
    case os::window::WM_COMMAND:
        if ((wParam & 0xFFFF) == kMultipageBox) {
            ToggleMultipage();
            return 1;
        }
        return 0;
    case os::window::WM_NOTIFY: {
        if (!lParam) return 0;
        const auto* n = reinterpret_cast<const os::window::NmHdr*>(lParam);
        switch (uint32_t(n->code)) {
        case od::CDN_INITDONE:
            // The labels are fitted at this notification and not at WM_INITDIALOG, because only
            // now has the common dialog finished arranging its controls.
            dlg_FitFileDialogLabels(dialog, false);
            COM_CenterWindow(VXHANDLE(dialog));
            break;
        case od::CDN_FOLDERCHANGE: {
            char folder[256] = {};
            os::window::SendMessage(dialog, od::CDM_GETFOLDERPATH, sizeof folder, intptr_t(folder));
            // A folder that fills the buffer without a NUL gives n equal to its size and fails the
            // check below, so the copy of n + 1 bytes always includes the end.
            const size_t n = strnlen(folder, sizeof folder);
            if (os::window::GetWindowLongPtr(dialog, od::DWLP_MSGRESULT) <= intptr_t(sizeof folder) &&
                n < sizeof g_open.current)
                memcpy(g_open.current, folder, n + 1);
            break;
        }
        case kCdnHelp: os::window::PostMessage(os::window::HWND(COM_GetFrameWnd()), kFrameHelp, 60, 0); break;
        case od::CDN_SELCHANGE:
            // The order is followed only when the preference asks for it; otherwise g_open.order
            // stays empty and the names are taken as the dialog returns them.
            if (InOrderSelected() == 1) FollowSelection(dialog);
            break;
        default: break;
        }
        return 0;
    }
    default: return 0;
    }
}

void CopyBounded(char* to, size_t size, const char* from) {
    // The target's size bounds the reading too. With 256 bytes, a text of 255 characters fits and
    // one of 256 gives an empty string.
    const size_t n = strnlen(from, size);
    if (n >= size) {   // a folder that does not fit is no folder
        to[0] = 0;
        return;
    }
    memcpy(to, from, n + 1);
}

// The caller gets a reference into g_open, so what it stores there is remembered for the next run.
// Without settings the entry is returned unmarked, and the folder is looked up again next time.
KindMemory& MemoryOf(int32_t kind, CFG_FileSettings* file) {
    switch (kind) {
    case 2:
        if (!g_open.symbols.loaded && file) {
            CopyBounded(g_open.symbols.folder, sizeof g_open.symbols.folder, file->symbolDir);
            g_open.symbols.loaded = true;
        }
        return g_open.symbols;
    case 3:
    case 4:
        if (!g_open.penMaps.loaded && file) {
            CopyBounded(g_open.penMaps.folder, sizeof g_open.penMaps.folder, file->penMapDir);
            // Pen maps and profiles start from the same settings folder but go separate ways
            // afterwards, each with its own memory.
            CopyBounded(g_open.profiles.folder, sizeof g_open.profiles.folder, file->penMapDir);
            g_open.penMaps.loaded = g_open.profiles.loaded = true;
        }
        return kind == 3 ? g_open.penMaps : g_open.profiles;
    default:
        if (!g_open.documents.loaded && file) {
            CopyBounded(g_open.documents.folder, sizeof g_open.documents.folder, file->documentDir);
            g_open.documents.loaded = true;
        }
        return g_open.documents;
    }
}

// The name's text cut to `most` bytes at a whole character of the UI's code page.
std::string MessageText(int32_t message, size_t most) {
    char text[vx::dlg::kMessageBuffer];
    MSG_LoadStringEx(0, MSGID(message), text, sizeof text);
    std::string s = text;
    if (s.size() <= most) return s;
    // The cut moves ahead by whole characters. With a limit of 49 and a two-byte character
    // starting at offset 48, the step would end at 50, so the text is cut to 48 bytes rather than
    // through the character.
    size_t cut = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t step = (i + 1 < s.size() && os::text::IsDBCSLeadByteEx(SEL_QueryUICodepage(), uint8_t(s[i]))) ? 2 : 1;
        if (i + step > most) break;
        i += step;
        cut = i;
    }
    return s.substr(0, cut);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

// The labels fit their texts in the user's language: the folder label alone, the name and
// type labels to the wider of their two texts, so their controls stay aligned.
void dlg_FitFileDialogLabels(os::window::HWND dialog, bool endBeforeControls) {
    // Pairs of label and control, for the folder, the name and the type. The two labels that share
    // a width are the last two.
    constexpr int32_t kPairs[][2] = {{1091, 1137}, {1090, kNameEdit}, {1089, 1136}};
    if (endBeforeControls) {
        // First each label ends 2 pixels before its control.
        for (const auto& p : kPairs) {
            const os::window::HWND label = os::window::GetDlgItem(dialog, p[0]);
            const os::window::HWND control = os::window::GetDlgItem(dialog, p[1]);
            os::window::Rect l{}, c{};
            if (!label || !control || !os::window::GetWindowRect(label, &l) || !os::window::GetWindowRect(control, &c))
                continue;
            const int32_t width = c.left - 2 - l.left;
            // A label that starts at or past its control's left edge would get no width, so it is
            // left alone.
            if (width <= 0) continue;
            os::window::Point lt{l.left, l.top};
            os::window::ScreenToClient(dialog, &lt);
            os::window::MoveWindow(label, lt.x, lt.y, width, l.bottom - l.top, true);
        }
    }
    auto width = [&](int32_t id) {
        const os::window::HWND label = os::window::GetDlgItem(dialog, id);
        return label ? LabelTextWidth(label) : 0;
    };
    // This widening starts from the widths as they stand, so labels resized by the pass above are
    // measured afresh. A label that is wide enough already does not move.
    WidenLabel(dialog, 1091, 1137, width(1091));
    const int32_t common = std::max(width(1090), width(1089));
    WidenLabel(dialog, 1090, kNameEdit, common);
    WidenLabel(dialog, 1089, 1136, common);
}

std::string dlg_MessageText(int32_t message, size_t most) { return MessageText(message, most); }

VXLPARAM DLG_OpenListProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    if (!g_open.listProc) return 0;
    const os::window::HWND list = os::window::HWND(window);
    // Names are given their ids as they are added. The new text is a local that lives until the
    // forwarded call has returned.
    if (message == os::window::LB_ADDSTRING && lParam && DocumentIds()) {
        const std::string item = WithDocumentId(list, reinterpret_cast<const char*>(lParam));
        return os::window::CallWindowProc(g_open.listProc, list, message, wParam, intptr_t(item.c_str()));
    }
    return os::window::CallWindowProc(g_open.listProc, list, message, wParam, lParam);
}

VXLPARAM DLG_OpenEditProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    if (!g_open.editProc) return 0;
    const os::window::HWND edit = os::window::HWND(window);
    const char* text = reinterpret_cast<const char*>(lParam);
    // The list shows ids, so a selection would put them into the file name as well. A text without
    // a tab was not made from such entries and passes unchanged.
    if (message == os::window::WM_SETTEXT && text && DocumentIds() && strchr(text, '\t')) {
        // Of each id, tab and name only the name is left, the names one blank apart.
        std::string names;
        for (const char* tab = strchr(text, '\t'); tab; tab = strchr(tab + 1, '\t')) {
            // From "ID1\tA.TIF ID2\tB.TIF" the part after each tab up to the next blank or tab is
            // taken, which gives "A.TIF B.TIF".
            const size_t n = strcspn(tab + 1, " \t");
            if (n) names += (names.empty() ? "" : " ") + std::string(tab + 1, n);
        }
        return os::window::CallWindowProc(g_open.editProc, edit, message, wParam, intptr_t(names.c_str()));
    }
    return os::window::CallWindowProc(g_open.editProc, edit, message, wParam, lParam);
}

// The old style's hook is called with the common dialog itself, not with a child of it, so
// controls are looked up directly in it.
VXLPARAM DLG_OpenDlgHook(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM) {
    const os::window::HWND d = os::window::HWND(dialog);
    switch (message) {
    case od::WM_INITDIALOG:
        COM_CenterWindow(dialog);
        LabelCommon(d, false);
        if (const os::window::HWND list = os::window::GetDlgItem(d, 1120)) {
            // One tab stop puts the names into a column of their own behind the ids.
            int32_t stop = 100;
            os::window::SendMessage(list, os::window::LB_SETTABSTOPS, 1, intptr_t(&stop));
            // The previous procedure is kept for forwarding; as long as it is null,
            // DLG_OpenListProc answers 0.
            g_open.listProc = os::window::WndProc(os::window::SetWindowLongPtr(
                list, os::window::GWLP_WNDPROC, intptr_t(reinterpret_cast<os::window::WndProc>(&DLG_OpenListProc))));
            // Items the list holds already are shown with their ids too.
            const intptr_t count = os::window::SendMessage(list, os::window::LB_GETCOUNT, 0, 0);
            for (intptr_t i = 0; DocumentIds() && i < count; ++i) {
                char item[512] = {};
                // An item that would not fit with its NUL is left as it is, since LB_GETTEXT takes
                // no buffer size.
                if (os::window::SendMessage(list, os::window::LB_GETTEXTLEN, uintptr_t(i), 0) >= intptr_t(sizeof item))
                    continue;
                os::window::SendMessage(list, os::window::LB_GETTEXT, uintptr_t(i), intptr_t(item));
                // A tab shows that the item already has its id, so it does not get a second one.
                if (strchr(item, '\t')) continue;
                const std::string shown = WithDocumentId(list, item);
                // The row is deleted and inserted again at the same index, which keeps the list's
                // order and the loop's count valid.
                os::window::SendMessage(list, os::window::LB_DELETESTRING, uintptr_t(i), 0);
                os::window::CallWindowProc(g_open.listProc, list, os::window::LB_INSERTSTRING, uintptr_t(i),
                                           intptr_t(shown.c_str()));
            }
        }
        if (const os::window::HWND edit = os::window::GetDlgItem(d, kNameEdit))
            g_open.editProc = os::window::WndProc(os::window::SetWindowLongPtr(
                edit, os::window::GWLP_WNDPROC, intptr_t(reinterpret_cast<os::window::WndProc>(&DLG_OpenEditProc))));
        StartMultipageBox(d);
        return 1;
    case os::window::WM_COMMAND:
        switch (int32_t(wParam & 0xFFFF)) {
        case kMultipageBox: ToggleMultipage(); return 1;
        case kHelpButton: os::window::PostMessage(os::window::HWND(COM_GetFrameWnd()), kFrameHelp, 60, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

void dlg_StartFilterList(DLG_FilterList* list) {
    // The zeroed bytes make an empty list that is already properly ended.
    memset(list->bytes, 0, sizeof list->bytes);
    list->used = 0;
    list->count = 0;
}

// Adds one pair of display text and pattern, each ended by a NUL. "Images" with the extensions
// "TIF *.BMP" gives the pattern "*.tif;*.bmp"; the Explorer style displays "Images (*.tif;*.bmp)",
// the old style "Images". Returns 1 when the entry was added and 0 when the list has no room for
// it.
int32_t dlg_AddFilter(DLG_FilterList* list, const char* display, int32_t message, const char* extensions,
                      bool explorer) {
    std::string pattern;
    const char* p = extensions ? extensions : "";
    while (*p) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        if (p == start) break;
        std::string token(start, p);
        // A bare extension becomes a pattern, while a token with a dot in it is taken as a pattern
        // already.
        if (token != "*.*" && token.find('.') == std::string::npos) token = "*." + token;
        // The separator is counted in. The first token that would reach the limit ends the
        // pattern, and the tokens after it are dropped too, so no pattern is cut in the middle.
        const size_t grown = pattern.size() + (pattern.empty() ? 0 : 1) + token.size();
        if (grown >= kFilterPatternLimit) break;
        if (!pattern.empty()) pattern += ';';
        pattern += token;
    }
    for (char& c : pattern) c = char(tolower(uint8_t(c)));
    // A message id other than 0 takes precedence over the display text.
    const std::string text = message ? MessageText(message, 49) : std::string(display ? display : "");
    std::string entry = explorer ? text + " (" + pattern + ")" : text;
    entry += '\0';
    entry += pattern;
    entry += '\0';
    // The list keeps its final NUL after the entry.
    if (list->used + entry.size() + 1 >= kFilterListSize) return 0;
    // The size was checked before the first byte is copied, so a refused entry leaves the list as
    // it was.
    memcpy(list->bytes + list->used, entry.data(), entry.size());
    // After this, used stands on the list's final NUL, where the next entry will start.
    list->used += entry.size();
    list->bytes[list->used] = 0;
    ++list->count;
    return 1;
}

void dlg_BuildFilterList(DLG_FilterList* list, int32_t kind, uint32_t preset, const CFG_FileSettings* file,
                         bool explorer, uint32_t* index) {
    struct Entry {
        int32_t message;
        const char* extensions;
        // The openMode value this entry answers to; -2 marks the entry for all files.
        int32_t mode;
    };
    // Without settings a zeroed record stands in, so the code below needs no null checks.
    static const CFG_FileSettings none{};
    if (!file) file = &none;
    std::vector<Entry> entries;
    switch (kind) {
    case 2: entries = {{386, file->symbolExts, 5}}; break;
    case 3: entries = {{3142, file->penMapExts, -1}}; break;
    case 4: entries = {{3687, file->pdfColorProfileExts, -1}}; break;
    default:
        entries = {{385, file->setExts, 0}, {383, file->docExts, 1}, {384, file->rasterExts, 2},
                   {389, file->overlayExts, 4}, {388, file->textExts, 3}};
    }
    // Added last, so it takes the highest number and serves as the fallback.
    entries.push_back({kMsgAllFiles, "*.*", -2});
    dlg_StartFilterList(list);
    uint32_t byPreset = 0, byMode = 0, all = 0;
    for (const Entry& e : entries) {
        char extensions[33];
        // Extensions longer than 32 characters come back empty, and the entry is then skipped like
        // one that has none.
        CopyBounded(extensions, sizeof extensions, e.extensions);
        if (!extensions[0]) continue;
        if (!dlg_AddFilter(list, nullptr, e.message, extensions, explorer)) continue;
        // The number is the position among the entries really added. If the first kind has no
        // extensions, the second gets number 1, so a position in the table would select the wrong
        // filter.
        const uint32_t number = list->count;
        if (number == preset && !byPreset) byPreset = number;
        if (e.mode == file->openMode && !byMode) byMode = number;
        if (e.mode == -2) all = number;
    }
    if (!index) return;
    // Kinds 3 and 4 start at their first entry. Otherwise a remembered index is used while such an
    // entry exists, and without one the entry for openMode; when either search fails, the filter
    // for all files is chosen.
    if (kind == 3 || kind == 4) *index = 1;
    else if (preset) *index = byPreset ? byPreset : all;
    else *index = byMode ? byMode : all;
}

// Turns the result buffer into full names. The array and its strings come from RMM_AllocName and
// pass to the caller, with a null pointer after the last name. On failure the return value is -1
// and *out is untouched. The buffer itself is changed, so anything else needed from it has to be
// read before.
int32_t dlg_ParseOpenResult(char*** out, DLG_OpenFileNameA* r, bool explorer, const char* order) {
    if (!out || !r || !r->file || r->maxFile == 0) return -1;
    char* buffer = r->file;
    const size_t size = r->maxFile;
    // Ends the buffer by force, so the scans below stop inside it.
    buffer[size - 1] = 0;
    size_t offset = r->fileOffset;
    if (offset == 0 || offset >= size) offset = strnlen(buffer, size) + 1;   // no folder given apart
    // For "C:\in" followed by names, the offset is 6 and byte 5 is the separator: a NUL, a blank
    // or a backslash, depending on style and selection. Overwriting it ends the folder. The
    // fallback offset is at most size, so this write stays inside the buffer.
    buffer[offset - 1] = 0;
    const std::string folder(buffer, strnlen(buffer, offset));

    std::vector<std::string> names;
    if (order && *order) {
        // The given order is a run of strings that ends with an empty one. It replaces the names
        // in the buffer, but the folder is still the buffer's.
        for (const char* n = order; *n; n += strlen(n) + 1) names.emplace_back(n);
    } else if (explorer) {
        for (size_t i = offset; i < size && buffer[i];) {
            const size_t n = strnlen(buffer + i, size - i);
            names.emplace_back(buffer + i, n);
            i += n + 1;
        }
    } else {
        const std::string all(buffer + offset, strnlen(buffer + offset, size - offset));
        size_t from = 0;
        while (true) {
            // The old style separates names by blanks. Two blanks in a row produce an empty name
            // here, which is dropped further down.
            const size_t blank = all.find(' ', from);
            names.push_back(all.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
            if (blank == std::string::npos) break;
            from = blank + 1;
        }
    }

    auto** list = static_cast<char**>(RMM_AllocName(names.size() + 1, sizeof(char*), __FILE__, __LINE__));
    if (!list) return -1;
    size_t made = 0;
    // Frees the strings made so far and the array, so each early exit below leaves nothing
    // allocated.
    auto fail = [&]() {
        for (size_t k = 0; k < made; ++k) RMM_Free(list[k]);
        RMM_Free(list);
        return -1;
    };
    for (std::string name : names) {
        // One final dot goes first, then the white space at the end: "README." becomes "README".
        if (!name.empty() && name.back() == '.') name.pop_back();
        while (!name.empty() && isspace(uint8_t(name.back()))) name.pop_back();
        if (name.empty()) continue;   // a doubled blank or separator names nothing
        std::string full;
        // A name with a drive or a separator in it is taken as complete; a plain name is joined to
        // the folder.
        if (name.find(':') == std::string::npos && std::none_of(name.begin(), name.end(), IsSeparator)) {
            char joined[FLR_FULLNAME_SIZE];
            // The 2 covers a separator and the NUL, checked before the join because
            // FLR_FullFileName is not told the size of the buffer.
            if (folder.size() + name.size() + 2 > sizeof joined) return fail();
            if (FLR_FullFileName(joined, folder.c_str(), name.c_str()) < 0) return fail();
            full = joined;
        } else {
            full = name;
        }
        if (full.size() >= FLR_FULLNAME_SIZE) return fail();
        char* copy = static_cast<char*>(RMM_AllocName(full.size() + 1, 1, __FILE__, __LINE__));
        if (!copy) return fail();
        memcpy(copy, full.c_str(), full.size() + 1);
        list[made++] = copy;
    }
    // A result without a single usable name is a failure, never an empty list.
    if (made == 0) return fail();
    list[made] = nullptr;
    *out = list;
    return 0;
}

// The extension is given without its dot. "page.bmp" with "tif" becomes "page.tif". The function
// returns false and leaves the name as it was when the result would not fit.
bool dlg_SetExtension(char* name, size_t size, const char* extension) {
    if (!name || !extension || !name[0]) return false;
    std::string s(name, strnlen(name, size));
    size_t last = s.find_last_of("\\/");
    const size_t dot = s.rfind('.');
    // A dot before the last separator belongs to a folder: "a.b\page" with "tif" becomes
    // "a.b\page.tif" and the folder's name is kept.
    if (dot == std::string::npos || (last != std::string::npos && dot < last)) s += '.';
    else s.erase(dot + 1);
    s += extension;
    if (s.size() >= size) return false;
    memcpy(name, s.c_str(), s.size() + 1);
    return true;
}

bool dlg_UseExplorerOpen() {
    // Feature 80 overrides the user's settings and always gives the Explorer style.
    if (!CFG_UIconfigured(kUiKeepsDialogs)) {
        const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        const auto* ui = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        if ((file && file->saveMode == 0) || (ui && ui->openSaveDialogStyle == kOldStyleSwitch)) return false;
    }
    return true;
}

// Returns 0 after Cancel as well, with *out untouched, so 0 alone does not tell that files were
// picked. On success the caller owns the names.
int32_t iDLG_OpenDialog(char*** out, DLG_OpenRequest* request) {
    if (!request) return -1;
    const bool explorer = dlg_UseExplorerOpen();
    request->asMultipage = 0;
    const std::string title = MessageText(request->title, 49);
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // A kind outside 1 to 4 is treated as 1, the documents.
    const int32_t kind = request->one >= 1 && request->one <= 4 ? request->one : 1;
    KindMemory& memory = MemoryOf(kind, file);

    static DLG_FilterList filters;
    uint32_t index = 0;
    dlg_BuildFilterList(&filters, kind, memory.index, file, explorer, &index);

    char* buffer = static_cast<char*>(RMM_AllocName(kOpenFileBuffer, 1, __FILE__, __LINE__));
    if (!buffer) return -1;
    // The common dialog takes the buffer's content as the opening file name, so it must start
    // empty.
    memset(buffer, 0, kOpenFileBuffer);
    DLG_OpenFileNameA r{};
    r.structSize = sizeof r;
    r.owner = request->gui.hwnd;
    r.instance = dlg_GetInstance();
    r.filter = filters.bytes;
    r.filterIndex = index;
    r.file = buffer;
    r.maxFile = kOpenFileBuffer;
    r.title = title.c_str();
    r.initialDir = memory.folder[0] ? memory.folder : nullptr;
    const bool keeps = CFG_UIconfigured(kUiKeepsDialogs) != 0;
    r.flags = od::OFN_ENABLEHOOK | od::OFN_PATHMUSTEXIST | od::OFN_FILEMUSTEXIST | od::OFN_ENABLESIZING;
    if (request->multiple) r.flags |= od::OFN_ALLOWMULTISELECT;
    if (explorer) {
        r.flags |= od::OFN_EXPLORER;
        if (request->multiple && request->offerMultipage && !keeps) r.templateName = "MULTIFILE_EXP";
    } else if (!keeps) {
        // The old style uses a template of this library for single and multiple selection alike,
        // unless feature 80 keeps the system's own dialogs.
        r.templateName = request->multiple ? "MULTIFILE_SELECT" : "SINGLEFILE_SELECT";
    }
    if (request->help == 1 && COM_HelpIDExists(request->dialogId)) r.flags |= od::OFN_SHOWHELP;
    if (request->readOnly == 0) r.flags |= od::OFN_HIDEREADONLY;
    if (r.templateName) r.flags |= od::OFN_ENABLETEMPLATE;
    r.hook = explorer ? &OpenExplorerHook : &DLG_OpenDlgHook;
    // The hooks read these fields while the dialog runs, so they are set before it opens. The
    // order of an earlier selection must not leak into this one.
    g_open.external = false;
    g_open.offerMultipage = request->offerMultipage;
    g_open.multiple = request->multiple;
    g_open.order.clear();
    COM_SetDialogId(request->dialogId);
    const bool chosen = dlg_GetOpenFileNameUI(&r) != 0;
    int32_t result = 0;
    if (chosen) {
        // The folder of the selection is remembered, before the parse cuts the buffer.
        const size_t folderEnd = r.fileOffset && r.fileOffset < kOpenFileBuffer ? r.fileOffset - 1 : 0;
        // With "C:\in\a.tif" the file offset is 6, so the first 5 characters are the folder.
        // Separators left at its end are stripped.
        std::string folder(buffer, strnlen(buffer, folderEnd));
        while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
        CopyBounded(g_open.current, sizeof g_open.current, folder.c_str());
        if (!explorer)
            for (size_t i = 0; i < kOpenFileBuffer && buffer[i]; ++i) buffer[i] = char(toupper(uint8_t(buffer[i])));
        // The names in the order they were selected, when the user asks for that order.
        std::string order;
        // Each name is followed by a NUL, and the string's own final NUL adds the empty name that
        // ends the sequence. A single file needs no order.
        if (explorer && InOrderSelected() == 1 && g_open.order.size() > 1)
            for (const auto& o : g_open.order) order += o.first + '\0';
        result = dlg_ParseOpenResult(out, &r, explorer, order.empty() ? nullptr : order.c_str());
    }
    g_open.order.clear();
    // The box writes its setting as soon as it is clicked, so a change counts after Cancel too.
    // When the parse failed, asMultipage stays 0.
    if ((!chosen || result == 0) && request->offerMultipage == 1) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        request->asMultipage = sys ? sys->openAsMultipage : 0;
    }
    // The filter and the folder are remembered whether or not a file was chosen.
    memory.index = r.filterIndex;
    if (g_open.current[0]) CopyBounded(memory.folder, sizeof memory.folder, g_open.current);
    RMM_Free(buffer);
    return result;
}

// The outcome is in x->result: 1 when names were returned, 2 otherwise. The return value is 0 in
// both cases and -1 only for a null argument or when the buffer could not be allocated.
int32_t iDLG_ExternalOpenDialog(char*** out, DLG_ExternalOpenRecord* x) {
    if (!out || !x) return -1;
    const bool explorer = dlg_UseExplorerOpen();
    // The caller's filter in place; one without its final "||" within the field ends there.
    for (char& c : x->filter)
        if (c == '|') c = 0;
    // A filter list ends with two NULs; setting the last two bytes keeps the reader inside the
    // field even if the caller's text fills it.
    x->filter[sizeof x->filter - 1] = x->filter[sizeof x->filter - 2] = 0;
    // The record's text fields may be full and without a NUL, so the length is bounded by the
    // field.
    const std::string title(x->title, strnlen(x->title, sizeof x->title));
    const std::string folder(x->folder, strnlen(x->folder, sizeof x->folder));
    char* buffer = static_cast<char*>(RMM_AllocName(kOpenFileBuffer, 1, __FILE__, __LINE__));
    if (!buffer) return -1;
    memset(buffer, 0, kOpenFileBuffer);
    DLG_OpenFileNameA r{};
    r.structSize = sizeof r;
    r.owner = x->gui.hwnd;
    r.instance = dlg_GetInstance();
    r.filter = x->filter;
    r.filterIndex = uint32_t(x->filterIndex);
    r.file = buffer;
    r.maxFile = kOpenFileBuffer;
    r.title = title.c_str();
    r.initialDir = folder.empty() ? nullptr : folder.c_str();
    const bool keeps = CFG_UIconfigured(kUiKeepsDialogs) != 0;
    // In the record's flags, 1 asks for help, 2 hides the read-only box, 4 allows several files, 8
    // selects the Explorer template for several files, and 16 offers the multi-page choice.
    r.flags = od::OFN_ENABLEHOOK | od::OFN_PATHMUSTEXIST | od::OFN_FILEMUSTEXIST;
    if (x->flags & 4) r.flags |= od::OFN_ALLOWMULTISELECT;
    if (explorer) {
        r.flags |= od::OFN_EXPLORER;
        if ((x->flags & 4) && (x->flags & 8) && !keeps) r.templateName = "MULTIFILE_EXP";
    } else if (!keeps) {
        r.templateName = (x->flags & 4) ? "MULTIFILE_SELECT" : "SINGLEFILE_SELECT";
    }
    if ((x->flags & 1) && COM_HelpIDExists(x->helpId)) r.flags |= od::OFN_SHOWHELP;
    if (x->flags & 2) r.flags |= od::OFN_HIDEREADONLY;
    if (r.templateName) r.flags |= od::OFN_ENABLETEMPLATE;
    r.hook = explorer ? &OpenExplorerHook : &DLG_OpenDlgHook;
    // Turns the document ids off for this run, since DocumentIds checks this field first.
    g_open.external = true;
    g_open.offerMultipage = (x->flags & 16) ? 1 : 0;
    g_open.multiple = (x->flags & 4) ? 1 : 0;
    g_open.order.clear();
    COM_SetDialogId(x->helpId);
    const bool chosen = dlg_GetOpenFileNameUI(&r) != 0;
    // Stands until names have really been parsed, so a failed parse reads the same as Cancel.
    x->result = 2;
    if (chosen) {
        const size_t folderEnd = r.fileOffset && r.fileOffset < kOpenFileBuffer ? r.fileOffset - 1 : 0;
        std::string picked(buffer, strnlen(buffer, folderEnd));
        while (picked.size() > 1 && IsSeparator(picked.back())) picked.pop_back();
        if (!explorer)
            for (size_t i = 0; i < kOpenFileBuffer && buffer[i]; ++i) buffer[i] = char(toupper(uint8_t(buffer[i])));
        if (!explorer)
            for (char& c : picked) c = char(toupper(uint8_t(c)));
        // A folder too long for the record's field is refused, never cut.
        char** names = nullptr;
        // The length is tested first, so a refused folder allocates no names. The record's folder
        // and filter index change only on success.
        if (picked.size() < sizeof x->folder && dlg_ParseOpenResult(&names, &r, explorer, nullptr) == 0) {
            *out = names;
            x->result = 1;
            x->filterIndex = int32_t(r.filterIndex);
            memcpy(x->folder, picked.c_str(), picked.size() + 1);
        }
    }
    if (x->flags & 16) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        // The same field carries the answer back and loses its other bits, so a caller has to set
        // its options again before reusing the record.
        x->flags = sys && sys->openAsMultipage ? 16 : 0;
    }
    RMM_Free(buffer);
    return 0;
}

// Fills the combo and returns the format list it was made from, or null when there is none for the
// kind. The selection is the wanted format, or the first entry if that format is not listed.
FMT_FormatEntry* dlg_FillFormatCombo(VXHANDLE combo, uint32_t kind, int32_t format) {
    FMT_FormatEntry* list = FMT_GetPossibleFormats(kind);
    if (!list) return nullptr;
    const int32_t n = LST_Count(list);
    for (int32_t i = 0; i < n; ++i) {
        const FMT_FormatEntry& e = list[i];
        // One byte more than each field gives a NUL even when the field is filled to its end.
        char label[sizeof e.label + 1] = {}, extension[sizeof e.extension + 1] = {};
        memcpy(label, e.label, sizeof e.label);
        memcpy(extension, e.extension, sizeof e.extension);
        char text[sizeof label + sizeof extension + 8];
        if (e.id == kCompositeFormat) snprintf(text, sizeof text, "%s", label);
        else snprintf(text, sizeof text, "%s (.%s)", label, extension);
        const VXLPARAM at = dlg_SendMessageUI(combo, os::controls::CB_ADDSTRING, 0, VXLPARAM(text));
        // The id is attached at the position the combo reported, which in a sorted combo can
        // differ from i. A negative answer means that the entry was not added.
        if (at >= 0) dlg_SendMessageUI(combo, os::controls::CB_SETITEMDATA, VXWPARAM(at), VXLPARAM(e.id));
    }
    const uint32_t wanted = format == -1 ? kDefaultFormat : uint32_t(format);
    const VXLPARAM count = dlg_SendMessageUI(combo, os::controls::CB_GETCOUNT, 0, 0);
    VXLPARAM pick = 0;
    // The search goes by the attached ids and not by list positions, for the same reason.
    for (VXLPARAM k = 0; k < count; ++k)
        if (uint32_t(dlg_SendMessageUI(combo, os::controls::CB_GETITEMDATA, VXWPARAM(k), 0)) == wanted) {
            pick = k;
            break;
        }
    dlg_SendMessageUI(combo, os::controls::CB_SETCURSEL, VXWPARAM(pick), 0);
    return list;
}

FMT_FormatEntry* iDLG_BuildTypeList(const COM_GUI* record, uint32_t kind, int32_t format) {
    // Without a record or a window there is no combo to fill, and the result is null.
    return record && record->hwnd ? dlg_FillFormatCombo(record->hwnd, kind, format) : nullptr;
}
