// The printing dialogs of the library: printer selection over the Print settings' printer
// list, the plot-pack device's options, the fax dialog on the print template, and the bare
// print dialog.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Runs modal dialogs that load their controls from shared settings at WM_INITDIALOG and, on OK,
// write the choices back. The printer, plot-pack and fax dialogs keep their working pointers in
// file-level state, so a dialog must not be run again inside itself. The printer dialog changes
// the current printer in the settings as soon as a row is picked, and its Setup button can open
// the plot-pack dialog on those same settings. The fax dialog also hands its result to the
// caller's FaxDialogInfo. The bare print dialog keeps no state and only reports which button ended
// it.
enum : int32_t {
    kHelp = 9, kFrameHelp = 2224, kMsgTemplate = 1245, kMsgPhone = 2379, kMsgUnknownKind = 2389,
    kPrinterList = 4777, kSetup = 4713, kScaleList = 4776, kBannerEdit = 4704, kOption = 4720,
    kSelection = 4773, kPhone = 4703, kScaleType = 4774, kMode = 4775, kCentre = 4730, kBanner = 4731,
    kWatermark = 4793, kCurrent = 4721, kAll = 4722, kRange = 4723, kFirst = 4702, kTo = 4738, kLast = 4701,
    kStandard = 4724, kFine = 4725, kHiddenCentre = 4726,
    kPhoneChars = 58, kBannerChars = 79, kTableSize = 8,
};

constexpr const char* kSetupCaption = "Printer Setup";

void Help() { ow::PostMessage(COM_GetFrameWnd(), kFrameHelp, 60, 0); }
void Enable(VXHANDLE d, int32_t id, bool on) { ow::EnableWindow(ow::GetDlgItem(d, id), on); }
void Hide(VXHANDLE d, int32_t id) { ow::ShowWindow(ow::GetDlgItem(d, id), ow::SW_HIDE); }
bool Checked(VXHANDLE d, int32_t id) { return od::IsDlgButtonChecked(d, id) == oc::BST_CHECKED; }
void Check(VXHANDLE d, int32_t id, bool on) { od::CheckDlgButton(d, id, on ? oc::BST_CHECKED : oc::BST_UNCHECKED); }

// ---- printer selection ----

struct SetupState {
    CFG_PrintSettings* print = nullptr;
    // The printer that was current when the list was filled. Cancel needs it because picking a row
    // overwrites the settings' current pointer at once.
    CFG_PrinterEntry* opening = nullptr;
} g_setup;

CFG_PrinterEntry* EntryAt(int32_t line) {
    CFG_PrinterEntry* e = g_setup.print ? g_setup.print->printers : nullptr;
    for (; e && line > 0; --line) e = e->next;
    return line == 0 ? e : nullptr;
}

// Adds one row per entry in chain order. EntryAt relies on that order, so the list box must not
// sort and no entry may be skipped here. The caller makes sure the settings are not null.
void FillPrinters(VXHANDLE d) {
    od::SendDlgItemMessage(d, kPrinterList, ow::LB_RESETCONTENT, 0, 0);
    int32_t line = 0, current = 0;
    for (CFG_PrinterEntry* e = g_setup.print->printers; e; e = e->next, ++line) {
        char text[256];
        if (e->kind == CFG_PRINTER_WINDOWS) std::snprintf(text, sizeof text, "%s on %s", e->name, e->port);
        else std::snprintf(text, sizeof text, "%s", e->name);
        od::SendDlgItemMessage(d, kPrinterList, ow::LB_ADDSTRING, 0, intptr_t(text));
        if (e == g_setup.print->current) current = line;
    }
    od::SendDlgItemMessage(d, kPrinterList, ow::LB_SETCURSEL, uintptr_t(current), 0);
    g_setup.opening = g_setup.print->current;
    if (g_setup.print->current && g_setup.print->current->kind == CFG_PRINTER_DOCUMENT) Enable(d, kSetup, false);
}

// Only the current printer is put back. Options that the plot-pack dialog has already stored stay
// stored. The null test matters for WM_CLOSE, which can arrive when no settings were found.
void RestoreAndEnd(VXHANDLE d) {
    if (g_setup.print) g_setup.print->current = g_setup.opening;
    od::EndDialog(d, 0);
}

VXLPARAM PlotpackProcImpl(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp);

void SetupDevice(VXHANDLE d) {
    CFG_PrinterEntry* e = g_setup.print->current;
    if (!e) return;
    switch (e->kind) {
    case CFG_PRINTER_WINDOWS: {
        PRN_WinPrtSetup(d, e->name, e->driver, e->port);
        const char* kept = static_cast<const char*>(PRN_GetPrintContext());
        // The setup may have ended on another printer than the one it was opened for. The kept
        // context is read as a device name, and at most 31 characters are compared, so names that
        // differ only after that count as equal.
        if (!kept || std::strncmp(kept, e->name, 31) == 0) return;
        int32_t line = 0;
        for (CFG_PrinterEntry* p = g_setup.print->printers; p; p = p->next, ++line)
            if (std::strncmp(p->name, kept, 31) == 0) {
                g_setup.print->current = p;
                od::SendDlgItemMessage(d, kPrinterList, ow::LB_SETCURSEL, uintptr_t(line), 0);
                return;
            }
        // The printer chosen there is not in the list: the highlight is cleared, while the current
        // entry stays as it was.
        od::SendDlgItemMessage(d, kPrinterList, ow::LB_SETCURSEL, uintptr_t(-1), 0);
        return;
    }
    case CFG_PRINTER_PLOT_DEVICE:
        if (dlg_DialogBoxParamUI(dlg_GetInstance(), "PLOTPACK", d, dlg_PlotpackSetupDialogProc,
                                 VXLPARAM(g_setup.print)) == -1)
            MSG_DispError_Named(-1, kMsgTemplate, kMsgTemplate, VXLPARAM("PLOTPACK"), 0, __FILE__, __LINE__);
        return;
    case CFG_PRINTER_DOCUMENT: return;
    default: MSG_DispWarning_Named(-1, -1, kMsgUnknownKind, VXLPARAM(e->name), 0, __FILE__, __LINE__); return;
    }
}

// ---- plot-pack device ----

struct PlotpackState {
    CFG_PrintSettings* print = nullptr;
} g_plotpack;

// Options the device lacks are disabled along with their labels. The enabled state is more than
// looks: AcceptPlotpack tests the scale list and the option box for it before storing their
// values.
void OpenPlotpack(VXHANDLE d) {
    static const int32_t labels[][2] = {{4768, 438}, {4769, 423}, {4720, 442}, {0, 0}};
    // Templates carry no texts: the caption the device dialog keeps is set here.
    ow::SetWindowText(d, kSetupCaption);
    dlg_StartDialog(d, DLG_DialogStart{1126, 0, labels, nullptr, nullptr, nullptr});
    CFG_PrinterEntry* e = g_plotpack.print ? g_plotpack.print->current : nullptr;
    if (!e) return;
    if (e->scaleList[0]) {
        od::SendDlgItemMessage(d, kScaleList, oc::CB_RESETCONTENT, 0, 0);
        std::string list = e->scaleList;
        // Splits the list at its commas. "A,B" gives A and B; "A,B," gives a third, empty item,
        // because the loop still runs once when the position equals the length.
        for (size_t at = 0; at <= list.size();) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            const std::string item = list.substr(at, comma - at);
            od::SendDlgItemMessage(d, kScaleList, oc::CB_ADDSTRING, 0, intptr_t(item.c_str()));
            at = comma + 1;
        }
        // Starting at -1 searches the combo box from its first item. A stored scale that is not on
        // offer gives a negative result, and the first item is selected instead.
        const intptr_t i = od::SendDlgItemMessage(d, kScaleList, oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(e->scale));
        od::SendDlgItemMessage(d, kScaleList, oc::CB_SETCURSEL, uintptr_t(i < 0 ? 0 : i), 0);
    } else {
        Enable(d, kScaleList, false);
        Enable(d, 4768, false);
    }
    if (std::strcmp(e->banner, "none") != 0) dlg_SetDlgItemTextInCharset(0, d, kBannerEdit, e->banner);
    else {
        Enable(d, kBannerEdit, false);
        Enable(d, 4769, false);
    }
    // -1 marks a device without this option, 0 means off and any other value on.
    if (e->timestamp == -1) Enable(d, kOption, false);
    else Check(d, kOption, e->timestamp != 0);
}

void AcceptPlotpack(VXHANDLE d) {
    CFG_PrinterEntry* e = g_plotpack.print ? g_plotpack.print->current : nullptr;
    if (!e) return;
    if (ow::IsWindowEnabled(ow::GetDlgItem(d, kScaleList))) {
        const intptr_t sel = od::SendDlgItemMessage(d, kScaleList, oc::CB_GETCURSEL, 0, 0);
        const intptr_t n = sel < 0 ? -1 : od::SendDlgItemMessage(d, kScaleList, oc::CB_GETLBTEXTLEN, uintptr_t(sel), 0);
        // The length reported by the combo box leaves out the terminating zero, so it must be
        // strictly below the buffer's size. A longer text, or no selection at all, leaves the
        // stored scale unchanged.
        if (n >= 0 && n < intptr_t(sizeof e->scale)) od::SendDlgItemMessage(d, kScaleList, oc::CB_GETLBTEXT, uintptr_t(sel), intptr_t(e->scale));
        char banner[kBannerChars + 1] = {};
        dlg_GetDlgItemTextInCharset(0, d, kBannerEdit, banner, int32_t(sizeof banner));
        banner[kBannerChars] = 0;
        std::snprintf(e->banner, sizeof e->banner, "%s", banner);
    }
    // Skipping a disabled box keeps the -1 in place; storing the check state would turn a missing
    // option into one that is off.
    if (ow::IsWindowEnabled(ow::GetDlgItem(d, kOption))) e->timestamp = Checked(d, kOption) ? 1 : 0;
    CFG_SetDefaults(CFG_PRINT, g_plotpack.print, 1);
}

VXLPARAM PlotpackProcImpl(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    switch (m) {
    case od::WM_INITDIALOG:
        g_plotpack.print = reinterpret_cast<CFG_PrintSettings*>(lp);
        OpenPlotpack(d);
        return 1;
    case ow::WM_CLOSE: od::EndDialog(d, 0); return 1;
    case ow::WM_COMMAND:
        switch (int32_t(wp & 0xFFFF)) {
        case vx::dlg::kIdOk:
            AcceptPlotpack(d);
            od::EndDialog(d, 1);
            break;
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); break;
        case kHelp: Help(); break;
        default: break;
        }
        return 1;
    default: return 0;
    }
}

// ---- fax ----

// The values a list shows, by item; rebuilt with each fill.
struct ValueTable {
    // Only the first count slots are valid. Eight slots are enough for the longest table below,
    // which has seven rows.
    int32_t values[kTableSize] = {};
    int32_t count = 0;
};

struct FaxState {
    FaxDialogInfo* info = nullptr;
    CFG_FaxSettings* fax = nullptr;
    CFG_WatermarkSettings* watermark = nullptr;
    ValueTable scaleTypes, modes;
    int32_t pages = 1;
} g_fax;

// Pairs of a setting's value and the id of its text, in the order shown. Each value is a single
// bit so that FillValues can filter the rows with a mask.
const int32_t kScaleTypes[][2] = {{1, 733}, {32, 1253}, {64, 1252}, {2, 1231}, {4, 1256}, {8, 1251}, {16, 1279}};
const int32_t kModes[][2] = {{4, 1236}, {1, 1287}, {2, 1259}, {8, 1274}, {16, 1289}};

// Fills a combo box with the rows the mask lets through and records their values by item, since an
// item's position differs from its value. For kModes with mask 0x0F, the values 4, 1, 2 and 8
// become items 0 to 3 and 16 is left out; a current value of 2 selects item 2. A current value
// that no shown row has, 0 included, selects item 0. The combo box must not sort, or items and
// values would no longer match.
template <size_t N>
void FillValues(VXHANDLE d, int32_t combo, const int32_t (&rows)[N][2], uint32_t mask, int32_t current,
                bool nonZero, ValueTable* table) {
    *table = ValueTable{};
    od::SendDlgItemMessage(d, combo, oc::CB_RESETCONTENT, 0, 0);
    int32_t chosen = 0;
    for (const auto& r : rows) {
        if (!(uint32_t(r[0]) & mask) || table->count >= kTableSize) continue;
        if (r[0] == current && (!nonZero || current != 0)) chosen = table->count;
        table->values[table->count++] = r[0];
        dlg_AddComboString(d, combo, r[1]);
    }
    od::SendDlgItemMessage(d, combo, oc::CB_SETCURSEL, uintptr_t(chosen), 0);
}

// The reverse of FillValues: in the mode list above, item 2 gives 2 and item 0 gives 4. No
// selection gives 0, which is not a value in either table.
int32_t ReadValue(VXHANDLE d, int32_t combo, const ValueTable& table) {
    const intptr_t sel = od::SendDlgItemMessage(d, combo, oc::CB_GETCURSEL, 0, 0);
    if (sel < 0 || sel >= kTableSize || sel >= table.count) return 0;
    return table.values[sel];
}

// Scale types 2, 8, 16, 32 and 64 can be centred by the user. For the others, such as 1 and 4, the
// visible box is cleared and disabled, and the hidden box takes the saved setting instead.
// AcceptFax reads both: the visible box goes to the caller's info, the hidden one to the fax
// settings.
void CentreStep(VXHANDLE d, int32_t centre) {
    const int32_t t = ReadValue(d, kScaleType, g_fax.scaleTypes);
    if (t == 2 || t == 8 || t == 16 || t == 32 || t == 64) {
        Enable(d, kCentre, true);
        return;
    }
    Check(d, kCentre, false);
    Enable(d, kCentre, false);
    Enable(d, kHiddenCentre, true);
    Check(d, kHiddenCentre, centre != 0);
}

void EnableRange(VXHANDLE d) {
    const bool on = Checked(d, kRange);
    Enable(d, kFirst, on);
    Enable(d, kTo, on);
    Enable(d, kLast, on);
}

// An object with a parent is treated as a page within a document; without one, only the current
// page can be sent.
bool HasParent(const FaxDialogInfo* info) {
    return info->object && OBJ_GetParentTrace(info->object, __FILE__, __LINE__);
}

void Remove(VXHANDLE d, int32_t id) {
    if (CFG_UIconfigured(32)) Hide(d, id);
    else Enable(d, id, false);
}

void OpenFax(VXHANDLE d) {
    FaxDialogInfo& info = *g_fax.info;
    g_fax.fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0));
    g_fax.watermark = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    // The print template is shared with the bare print dialog, so controls that the fax dialog
    // does not use are hidden.
    for (int32_t id : {4728, 4727, 4729, 4700}) Hide(d, id);
    if (!CFG_UIconfigured(1042)) Remove(d, kBanner);
    if (!CFG_UIconfigured(1043)) Remove(d, kWatermark);
    static const int32_t labels[][2] = {{4732, 230}, {4734, 232}, {4733, 439}, {4739, 435}, {4730, 441},
                                        {4731, 423}, {4793, 2617}, {4737, 436}, {4721, 427}, {4722, 395},
                                        {4723, 431}, {4738, 443}, {4724, 434}, {4725, 430}, {0, 0}};
    dlg_StartDialog(d, DLG_DialogStart{1150, 231, labels, nullptr, nullptr, nullptr});
    Enable(d, kBanner, false);
    if (g_fax.watermark)
        for (const char* b : g_fax.watermark->banner)
            if (b && b[0]) {
                Enable(d, kBanner, true);
                Check(d, kBanner, info.banner != 0);
                break;
            }
    Hide(d, 4712);
    if (g_fax.watermark && g_fax.watermark->hasMessages) Check(d, kWatermark, g_fax.watermark->print != 0);
    else Enable(d, kWatermark, false);
    Hide(d, 4794);
    if (g_fax.fax) od::SetDlgItemText(d, kPhone, g_fax.fax->phone);
    COM_LoadSelBox(VXLPARAM(d), kSelection, int32_t(info.selectionMask), 0x40);
    if (info.selectionMask & 2) COM_LoadSelBox(VXLPARAM(d), kSelection, int32_t(info.selectionMask), 2);
    // CheckRadioButton clears the other buttons whose ids lie between its two bounds, so the ids
    // of kCurrent, kAll and kRange must stay consecutive.
    od::CheckRadioButton(d, kCurrent, kRange, kCurrent);
    od::SendDlgItemMessage(d, kFirst, oc::EM_LIMITTEXT, 4, 0);
    od::SendDlgItemMessage(d, kLast, oc::EM_LIMITTEXT, 4, 0);
    g_fax.pages = 1;
    if (HasParent(&info)) {
        OBJ_Object* root = OBJ_GetRootTrace(info.object, __FILE__, __LINE__);
        // Without a root or with a count below 1, the document is taken to have one page, so the
        // upper bound is never less than the lower.
        const VXLPARAM n = root ? DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0) : 0;
        g_fax.pages = n > 0 ? int32_t(n) : 1;
        od::SetDlgItemText(d, kFirst, "1");
        od::SetDlgItemText(d, kLast, std::to_string(g_fax.pages));
        od::CheckRadioButton(d, kCurrent, kRange, kAll);
    } else {
        Enable(d, kAll, false);
        Enable(d, kRange, false);
    }
    EnableRange(d);
    FillValues(d, kScaleType, kScaleTypes, 0xFF, g_fax.fax ? g_fax.fax->scaleType : 0, false, &g_fax.scaleTypes);
    FillValues(d, kMode, kModes, 0x0F, g_fax.fax ? g_fax.fax->mode : 0, true, &g_fax.modes);
    // Must follow the filling of the scale list, because it reads the selected scale type through
    // the table made there.
    CentreStep(d, g_fax.fax ? g_fax.fax->center : 0);
    Check(d, kHiddenCentre, false);
    for (int32_t id : {4726, 4713, 4735, 4736}) Hide(d, id);
    // Modes 2 and 4 show as fine, all others as standard; missing settings count as 1, thus
    // standard.
    const int32_t res = g_fax.fax ? g_fax.fax->resMode : 1;
    od::CheckRadioButton(d, kStandard, kFine, res == 2 || res == 4 ? kFine : kStandard);
}

// A page edit's number, at least 1 and at most the page count.
void BoundPage(VXHANDLE d, int32_t edit) {
    const std::string text = od::GetDlgItemText(d, edit);
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > g_fax.pages) od::SetDlgItemText(d, edit, std::to_string(g_fax.pages));
    else if (v < 1) od::SetDlgItemText(d, edit, "1");
    // Leaving a page edit also chooses the range button, as the numbers count only with it.
    od::CheckRadioButton(d, kCurrent, kRange, kRange);
}

// An empty number is refused, and so are spaces, dashes and a plus sign. The cast is needed
// because isdigit is undefined for negative char values other than EOF.
bool DigitsOnly(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

void AcceptFax(VXHANDLE d) {
    FaxDialogInfo& info = *g_fax.info;
    int32_t selection = COM_GetSelBox(VXLPARAM(d), kSelection);
    // Both values stand for no usable selection and become 0, the same result as Cancel.
    if (selection == -1 || selection == 0x8000) selection = 0;
    char phone[kPhoneChars + 1] = {};
    dlg_GetDlgItemTextInCharset(0, d, kPhone, phone, int32_t(sizeof phone));
    phone[kPhoneChars] = 0;
    // Tested before anything is written, so a refused number leaves the settings and the caller's
    // info untouched. The dialog stays open for another try.
    if (!DigitsOnly(phone)) {
        MSG_DispError_Named(-1, -1, kMsgPhone, 0, 0, __FILE__, __LINE__);
        return;
    }
    if (g_fax.fax) {
        std::snprintf(g_fax.fax->phone, sizeof g_fax.fax->phone, "%s", phone);
        if (Checked(d, kStandard)) {
            info.resolution = 1;
            // Only 3 and 4 are exchanged for each other, here and in the fine branch. Other stored
            // modes keep their value, and the choice itself travels in info.resolution.
            if (g_fax.fax->resMode == 4) g_fax.fax->resMode = 3;
        } else {
            info.resolution = 2;
            if (g_fax.fax->resMode == 3) g_fax.fax->resMode = 4;
        }
        CFG_SetDefaults(CFG_FAX, g_fax.fax, 1);
    } else {
        info.resolution = Checked(d, kStandard) ? 1 : 2;
    }
    if (!HasParent(&info) || Checked(d, kCurrent)) {
        info.range = 0;
    } else if (Checked(d, kAll)) {
        info.firstPage = 1;
        info.lastPage = uint16_t(g_fax.pages);
        info.range = 1;
    } else if (Checked(d, kRange)) {
        const long first = std::strtol(od::GetDlgItemText(d, kFirst).c_str(), nullptr, 10);
        const long last = std::strtol(od::GetDlgItemText(d, kLast).c_str(), nullptr, 10);
        // Clamped before the cast to 16 bits, since a plain cast would wrap: 70000 would turn into
        // 4464, which looks like a real page number.
        info.firstPage = uint16_t(first < 0 ? 0 : first > 0xFFFF ? 0xFFFF : first);
        info.lastPage = uint16_t(last < 0 ? 0 : last > 0xFFFF ? 0xFFFF : last);
        info.range = 1;
        // A range such as 5 to 3, or one beyond the page count, does not keep the dialog open: it
        // ends with 0, which the caller sees as a cancelled run.
        if (first < 1 || last < 1 || last < first || first > g_fax.pages || last > g_fax.pages) selection = 0;
    }
    if (g_fax.fax) {
        g_fax.fax->scaleType = ReadValue(d, kScaleType, g_fax.scaleTypes);
        g_fax.fax->mode = ReadValue(d, kMode, g_fax.modes);
        g_fax.fax->center = Checked(d, kHiddenCentre) ? 1 : 0;
    }
    info.centre = Checked(d, kCentre) ? 1 : 0;
    info.banner = Checked(d, kBanner) ? 1 : 0;
    if (g_fax.watermark) {
        g_fax.watermark->print = Checked(d, kWatermark) ? 1 : 0;
        CFG_SetDefaults(CFG_WATERMARK, g_fax.watermark, 0);
    }
    od::EndDialog(d, selection);
}

VXLPARAM BarePrintProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    switch (m) {
    case od::WM_INITDIALOG: dlg_StartDialog(d, DLG_DialogStart{1125, 0, nullptr, nullptr, nullptr, nullptr}); return 1;
    case ow::WM_COMMAND:
        // Nothing is acted on; the buttons only end the run.
        if (int32_t(wp & 0xFFFF) == vx::dlg::kIdOk) od::EndDialog(d, 1);
        else if (int32_t(wp & 0xFFFF) == vx::dlg::kIdCancel) od::EndDialog(d, 0);
        return 1;
    default: return 0;
    }
}

} // namespace

DLG_ENTRY VXLPARAM dlg_PlotpackSetupDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return PlotpackProcImpl(d, m, wp, lp);
}

DLG_ENTRY VXLPARAM dlg_PrinterSetupDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    switch (m) {
    case od::WM_INITDIALOG: {
        static const int32_t labels[][2] = {{4770, 440}, {4713, 547}, {0, 0}};
        ow::SetWindowText(d, kSetupCaption);
        dlg_StartDialog(d, DLG_DialogStart{1127, 2387, labels, nullptr, nullptr, nullptr});
        g_setup.print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
        if (g_setup.print) FillPrinters(d);
        return 1;
    }
    case ow::WM_CLOSE: RestoreAndEnd(d); return 1;
    case ow::WM_COMMAND: {
        // Without settings there is nothing to choose or store, so OK and Cancel both just end the
        // dialog and other commands are ignored.
        if (!g_setup.print) {
            if (int32_t(wp & 0xFFFF) == vx::dlg::kIdCancel || int32_t(wp & 0xFFFF) == vx::dlg::kIdOk) od::EndDialog(d, 0);
            return 1;
        }
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == kPrinterList && code == ow::LBN_SELCHANGE) {
            const intptr_t line = od::SendDlgItemMessage(d, kPrinterList, ow::LB_GETCURSEL, 0, 0);
            if (CFG_PrinterEntry* e = line < 0 ? nullptr : EntryAt(int32_t(line))) {
                // Written straight into the shared settings, so that Setup acts on the highlighted
                // printer. Setup is disabled for a document printer, for which SetupDevice does
                // nothing.
                g_setup.print->current = e;
                Enable(d, kSetup, e->kind != CFG_PRINTER_DOCUMENT);
            }
        } else if ((id == kPrinterList && code == ow::LBN_DBLCLK) || id == vx::dlg::kIdOk) {
            // The current entry already holds the choice by now, so storing the settings is all
            // that is left to do.
            CFG_SetDefaults(CFG_PRINT, g_setup.print, 1);
            od::EndDialog(d, 1);
        } else if (id == vx::dlg::kIdCancel) {
            RestoreAndEnd(d);
        } else if (id == kSetup) {
            SetupDevice(d);
        } else if (id == kHelp) {
            Help();
        }
        return 1;
    }
    default: return 0;
    }
}

DLG_ENTRY VXLPARAM dlg_FaxDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    switch (m) {
    case od::WM_INITDIALOG:
        g_fax.info = reinterpret_cast<FaxDialogInfo*>(lp);
        if (g_fax.info) OpenFax(d);
        return 1;
    case ow::WM_COMMAND: {
        if (!g_fax.info) return 1;
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case kScaleType: CentreStep(d, g_fax.fax ? g_fax.fax->center : 0); break;
        case kCentre:
            // The two boxes exclude each other: checking the visible one clears and disables the
            // hidden one.
            if (Checked(d, kCentre)) {
                Check(d, kHiddenCentre, false);
                Enable(d, kHiddenCentre, false);
            } else {
                Enable(d, kHiddenCentre, true);
            }
            break;
        case kCurrent:
        case kAll:
        case kRange: EnableRange(d); break;
        case kStandard:
        case kFine: od::CheckRadioButton(d, kStandard, kFine, id); break;
        case kFirst:
        case kLast:
            // Bounding waits until the edit loses the focus. Doing it on every change would
            // rewrite a number while it is still being typed.
            if (code == oc::EN_KILLFOCUS) BoundPage(d, id);
            break;
        case kHelp: Help(); break;
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); break;
        case vx::dlg::kIdOk: AcceptFax(d); break;
        default: break;
        }
        return 1;
    }
    default: return 0;
    }
}

DLG_ENTRY int32_t iDLG_PrinterSetupDialog(COM_GUI* gui) {
    g_setup = SetupState{};
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "PRINTSETUP", gui ? gui->hwnd : 0,
                                            dlg_PrinterSetupDialogProc, 0);
    // Clearing the state again keeps no pointers into the settings once the dialog is gone.
    g_setup = SetupState{};
    if (r == -1) {
        MSG_DispError_Named(-1, -1, kMsgTemplate, VXLPARAM("PRINTSETUP"), 0, __FILE__, __LINE__);
        return kMsgTemplate;
    }
    // OK and Cancel both give 0; the difference shows only in which printer is current.
    return 0;
}

DLG_ENTRY int32_t iDLG_FaxDialog(COM_GUI* gui, FaxDialogInfo* info) {
    // A null info must not reach the dialog: its procedure ignores all commands without one,
    // Cancel included, so no button could end it.
    if (!info) return -1;
    g_fax = FaxState{};
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "PRINT", gui ? gui->hwnd : 0, dlg_FaxDialogProc,
                                            VXLPARAM(info));
    g_fax = FaxState{};
    if (r == -1) {
        MSG_DispError_Named(-1, -1, kMsgTemplate, VXLPARAM("PRINT"), 0, __FILE__, __LINE__);
        return -1;
    }
    // The selection from AcceptFax, or 0 for Cancel and for a refused page range.
    return int32_t(r);
}

DLG_ENTRY int32_t iDLG_PrintDialog(COM_GUI* gui, VXLPARAM param) {
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "PRINT", gui ? gui->hwnd : 0, BarePrintProc, param);
    if (r == -1) {
        MSG_DispError_Named(-1, -1, kMsgTemplate, VXLPARAM("PRINT"), 0, __FILE__, __LINE__);
        return -1;
    }
    // 1 for OK and 0 for Cancel; nothing else is read from the dialog.
    return int32_t(r);
}
