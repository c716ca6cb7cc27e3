// The Print page: the printer from the Print settings' list with its spooler status, the
// driver's properties, range, copies, collation, print to file, scale and what to print.
// Its printer choice refreshes the paper lists and the kept device mode the other pages use.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cdl_app.h"
#include "os/controls.h"
#include "os/icon.h"
#include "os/resource.h"
#include "os/print.h"
#include "os/text.h"
#include "print_devmode.h"
#include "print_pages.h"
#include "remote_print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;
namespace pr = os::print;

namespace {

enum : int32_t {
    kPrinterCombo = 1139, kProperties = 1025, kStatus = 1099, kDriver = 1098, kPort = 1101, kComment = 1100,
    kToFile = 1040, kAll = 1056, kPages = 1058, kCurrent = 1057, kFirst = 1152, kLast = 1153, kCopies = 1154,
    kSpin = 5023, kCollate = 1041, kScale = 5024, kWhat = 5009,
};
// The copy limit also keeps the count within the signed 16-bit fields that Store writes.
constexpr int32_t kMaxCopies = 9999, kHelp = 1249;
// The collate picture: the library's icons of a collated and an uncollated print, drawn at
// the page's client rectangle (243, 208) to (347, 244) inside the copies box.
constexpr int32_t kCopiesBox = 1073, kCollatedIcon = 5370, kUncollatedIcon = 5371;
constexpr ow::Rect kCollatePicture{243, 208, 347, 244};

// Paints in the copies box's own coordinates, while the picture's rectangle is given in the
// page's. The corner therefore goes through screen coordinates to reach the box. The icon is 347 -
// 243 = 104 wide and 244 - 208 = 36 high.
void DrawCollate(HWND group, os::gdi::HDC dc) {
    const HWND page = ow::GetParent(group);
    const int32_t w = kCollatePicture.right - kCollatePicture.left, h = kCollatePicture.bottom - kCollatePicture.top;
    // The check box is read at paint time, so whoever changes it must also invalidate the box to
    // swap the icon.
    const bool on = od::IsDlgButtonChecked(page, kCollate) == 1;
    const os::Handle icon = os::resource::LoadIcon(Instance(), uint32_t(on ? kCollatedIcon : kUncollatedIcon), w, h);
    if (!icon) return;
    ow::Point at{kCollatePicture.left, kCollatePicture.top};
    ow::ClientToScreen(page, &at);
    ow::ScreenToClient(group, &at);
    os::icon::DrawIconEx(dc, at.x, at.y, icon, w, h, 0, 0, os::icon::DI_NORMAL);
}

const struct {
    int32_t control, message;
} kTexts[] = {{1075, 440},  {1093, 3006}, {1025, 3007}, {1095, 3008}, {1094, 3009}, {1097, 3010}, {1096, 3011},
              {1040, 3040}, {1072, 3034}, {1056, 3035}, {1058, 3036}, {1057, 3039}, {1089, 3045}, {1090, 3038},
              {1073, 3041}, {1092, 3042}, {1041, 3043}, {5025, 439},  {5010, 437},  {1048, 3072}};

// The accepted values are mostly single bits, with 36 as the one combination. A value such as 3 is
// unknown, and Load and GetData replace it with 0.
const int32_t kWhatValues[] = {0, 1, 2, 4, 8, 16, 32, 36, 64, 128, 256, 512, 1024};
bool KnownWhat(int32_t v) {
    for (int32_t k : kWhatValues)
        if (k == v) return true;
    return false;
}

// A typed number, clamped into 32 bits instead of wrapping.
int32_t ReadNumber(HWND edit) {
    char text[80] = {};
    cdl_GetWindowTextA(edit, text, int32_t(sizeof text));
    errno = 0;
    // Text without a leading number reads as 0, which callers lift to their lower bound. A number
    // too long even for 64 bits comes back at that type's limit, so the checks below still catch
    // it.
    const long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}
// The selection record's pages are signed 16-bit words (the print library counts with
// them): larger values are held at the top, never wrapped.
int16_t Page16(int32_t v) { return int16_t(v < 0 ? 0 : v > INT16_MAX ? INT16_MAX : v); }

// The printer list is filled with narrow strings, so the wide name in the state is converted
// before it is searched for there.
std::string Narrow(const char16_t* w) { return ToUiAnsi(Utf8(w)); }

// Positions start at 1, matching the item data FillPrinters assigns. Zero or a negative position
// finds no entry, and neither do null settings.
CFG_PrinterEntry* EntryAt(const CFG_PrintSettings* p, intptr_t position) {
    intptr_t i = 1;
    for (CFG_PrinterEntry* e = p ? p->printers : nullptr; e; e = e->next, ++i)
        if (i == position) return e;
    return nullptr;
}

// The spooler's status bits and their texts (the core's built-in messages).
const struct {
    uint32_t status;
    int32_t id;
} kStatusTexts[] = {
    {0x1, 34280},     {0x2, 34267},     {0x4, 34281},      {0x8, 34277},      {0x10, 34278},     {0x20, 34270},
    {0x40, 34279},    {0x80, 34273},    {0x100, 34269},    {0x200, 34265},    {0x400, 34282},    {0x800, 34275},
    {0x2000, 34285},  {0x4000, 34283},  {0x8000, 34268},   {0x10000, 34286},  {0x20000, 34284},  {0x40000, 34271},
    {0x80000, 34276}, {0x100000, 34287}, {0x200000, 34274}, {0x400000, 34266}, {0x800000, 34288}, {0x1000000, 34289},
};
constexpr int32_t kNotAvailable = 34272, kReady = 34264;

} // namespace

// Compares the whole value, not its bits. The -1 is what RefreshStatus leaves when the spooler
// gives no answer.
int32_t SPrintPage::StatusMessage(int32_t status) {
    if (status == -1 || status == 0x1000) return kNotAvailable;
    for (const auto& s : kStatusTexts)
        if (uint32_t(status) == s.status) return s.id;
    return kReady;   // also a value with several bits
}

// Fills the page's fields and the shared sheet state from the print state and the settings. The
// settings may be null, in which case copies, collation and print to file take defaults and the
// margins, range and what to print keep their values. The print state must not be null.
void SPrintPage::Load(::PrintState* state, CFG_PrintSettings* p) {
    PrintSheetState& ps = PS();
    settings = p;
    copies = p && p->copies[0] > 0 ? p->copies[0] : 1;
    if (copies > kMaxCopies) copies = kMaxCopies;
    collate = p && p->copies[1] ? 1 : 0;
    printToFile = p && p->printToFile ? 1 : 0;
    const PrnSelection* sel = cdl_Selection();
    // Without a selection or its root document the page count is 0.
    pageCount = sel && sel->root ? int32_t(DOC_Get(sel->root, DOC_GET_PAGE_COUNT, 0, 0)) : 0;
    firstPage = sel ? sel->firstPage : 1;
    lastPage = sel ? sel->lastPage : 1;
    scaleMode = state->scaleType;
    ps.orientation = state->orientationMode;
    ps.scaleMode = state->scaleType;
    ps.din = state->largeFormatTiling ? 1 : 0;
    // Kinds outside 1 to 3 become kKindNone, and the names are then left empty by the steps below.
    ps.deviceKind = state->deviceKind >= 1 && state->deviceKind <= 3 ? state->deviceKind : kKindNone;
    ps.printerName[0] = ps.driverName[0] = ps.portName[0] = 0;
    if (ps.deviceKind == kKindLocal) {
        cdl_CopyToWide(ps.printerName, state->deviceName);
        cdl_CopyToWide(ps.driverName, state->driverName);
        cdl_CopyToWide(ps.portName, state->portName);
    } else if (ps.deviceKind == kKindRemote) {
        cdl_CopyToWide(ps.printerName, state->deviceName);
    }
    // SelectPrinter uses this up, so the saved settings go into the device mode only for the first
    // local printer chosen after loading.
    ps.applySavedOnce = 1;
    // The device mode is begun with the names just copied, and before fields are set in it.
    cdl_DevModeBegin(0, ps.printerName, ps.deviceKind);
    cdl_DevModeSetField(pr::DM_COPIES, copies);
    cdl_DevModeSetField(pr::DM_COLLATE, collate);
    // margins follow the locale's unit; a settings unit of the other system is converted
    if (p) {
        const int32_t unit = cdl_LocaleMarginUnit();
        // Three cases: an unknown unit is only relabelled, leaving the numbers alone. The other
        // known unit has its four margins converted. A matching unit changes nothing.
        if (p->margins.unit != 1 && p->margins.unit != 2) {
            p->margins.unit = unit;
        } else if (p->margins.unit != unit) {
            double* v[4] = {&p->margins.top, &p->margins.bottom, &p->margins.left, &p->margins.right};
            for (double* d : v) {
                MPL_Meas from{p->margins.unit, *d}, to{unit, 0};
                MPL_XlatMEAStoMEAS(&from, &to, nullptr);
                *d = to.value;
            }
            // The unit is relabelled only after all four values are converted, because each
            // conversion reads the old one. The settings record itself is changed, and the state
            // then copies from it.
            p->margins.unit = unit;
        }
        ps.margins[0] = p->margins.top, ps.margins[1] = p->margins.bottom;
        ps.margins[2] = p->margins.left, ps.margins[3] = p->margins.right;
        ps.marginUnit = p->margins.unit;
        // Only print modes 2 and 4 give several pages per sheet, any other gives 1.
        ps.pagesPerSheet = p->printMode == 2 || p->printMode == 4 ? p->printMode : 1;
        rangeChoice = p->pageRange >= 0 && p->pageRange <= 2 ? p->pageRange : 0;
        whatToPrint = KnownWhat(p->printRange) ? p->printRange : 0;
    }
}

bool SPrintPage::OnInitDialog() {
    SPropertyPage::OnInitDialog();
    cdl_AttachPagePicture(hwnd_, 1048);
    cdl_AttachBoxPicture(hwnd_, kCopiesBox, DrawCollate);
    for (const auto& t : kTexts) cdl_SetDlgItemTextId(hwnd_, t.control, t.message);
    first_.Attach(Item(kFirst));
    last_.Attach(Item(kLast));
    copies_.Attach(Item(kCopies));
    scale_.Attach(Item(kScale));
    printers_.Attach(Item(kPrinterCombo));
    PrintSheetState& ps = PS();
    // the lists are current when the plug-in's context holds this printer's papers
    const int32_t n = ps.printerName[0]
                          ? pr::DeviceCapabilitiesW(ps.printerName, ps.portName, pr::DC_PAPERNAMES, nullptr, 0, nullptr, 0)
                          : -1;
    // The papers count as current when the driver's count equals the kept one and at least one
    // kept id is nonzero. Otherwise FillPrinters is told to choose the printer again, which
    // reloads the lists.
    bool current = PRN_GetPrintContext() && n >= 1 && n == ps.paperCount;
    if (current) {
        current = false;
        for (int32_t i = 0; i < ps.paperCount; ++i) current |= ps.paperIds[i] != 0;
    }
    FillPrinters(!current);
    copies_.SetInt(copies);
    // Choosing a printer above can renew the device mode, so the copies are put into it again
    // afterwards.
    cdl_DevModeSetField(pr::DM_COPIES, copies);
    od::CheckDlgButton(hwnd_, kCollate, collate ? 1 : 0);
    // Four characters hold page numbers up to 9999.
    ow::SendMessage(first_.Handle(), oc::EM_LIMITTEXT, 4, 0);
    ow::SendMessage(last_.Handle(), oc::EM_LIMITTEXT, 4, 0);
    ShowRange();
    FillScale();
    od::CheckDlgButton(hwnd_, kToFile, printToFile ? 1 : 0);
    const PrnSelection* sel = cdl_Selection();
    const int32_t offered = sel ? sel->word : 0;
    // When the selection offers bit 2, that choice is preselected over the one from the settings.
    COM_LoadSelBox(VXLPARAM(Item(kWhat)), kWhat, offered, (offered & 2) ? 2 : whatToPrint);
    return true;
}

void SPrintPage::ShowRange() {
    const int32_t radio = rangeChoice == 1 ? kPages : rangeChoice == 2 ? kCurrent : kAll;
    for (int32_t id : std::initializer_list<int32_t>{kAll, kPages, kCurrent}) od::CheckDlgButton(hwnd_, id, id == radio ? 1 : 0);
    first_.SetInt(firstPage);
    last_.SetInt(lastPage);
}

// The choices depend on the device kind, so the box is rebuilt at each printer change. A local
// printer gets seven, and a remote or service printer gets one and has scaleMode forced to 1. For
// kKindNone the box stays empty.
void SPrintPage::FillScale() {
    ow::SendMessage(scale_.Handle(), oc::CB_RESETCONTENT, 0, 0);
    const int32_t kind = PS().deviceKind;
    if (kind == kKindLocal) {
        const struct {
            int32_t data, message;
        } items[] = {{1, 733}, {32, 1253}, {64, 1252}, {2, 1231}, {4, 1256}, {8, 1251}, {16, 1279}};
        for (const auto& i : items) scale_.AddStringId(i.message, i.data);
        scale_.SelectByData(scaleMode);
    } else if (kind == kKindRemote || kind == kKindService) {
        scale_.AddStringId(733, 1);
        scale_.SelectByData(1);
        scaleMode = 1;
    }
}

// Lists the settings' printers and selects the one named in the state. If that name is empty or
// not found, the first entry is selected and SelectPrinter runs even without `reselect`, so the
// state names the printer the box shows.
void SPrintPage::FillPrinters(bool reselect) {
    ow::SendMessage(printers_.Handle(), oc::CB_RESETCONTENT, 0, 0);
    intptr_t position = 1;
    for (CFG_PrinterEntry* e = settings ? settings->printers : nullptr; e; e = e->next, ++position)
        printers_.AddItemA(e->name, position);
    const std::string want = Narrow(PS().printerName);
    intptr_t at = want.empty() ? -1 : printers_.FindExactA(-1, want.c_str());
    const bool found = at >= 0;
    if (!found) at = 0;
    ow::SendMessage(printers_.Handle(), oc::CB_SETCURSEL, uintptr_t(at), 0);
    ShowStatus();
    od::SetDlgItemTextW(hwnd_, kDriver, PS().driverName);
    od::SetDlgItemTextW(hwnd_, kPort, PS().portName);
    if (reselect || !found) SelectPrinter();
}

// Makes the box's selection the sheet's printer. The names and kind go into the state first,
// because the status, the device mode and the paper lists are all looked up through them. The
// device mode comes before the lists, since the automatic paper choice needs one.
void SPrintPage::SelectPrinter() {
    PrintSheetState& ps = PS();
    CFG_PrinterEntry* e = EntryAt(settings, printers_.GetSelectedData());
    if (e) {
        cdl_CopyToWide(ps.printerName, e->name);
        cdl_CopyToWide(ps.driverName, e->driver);
        cdl_CopyToWide(ps.portName, e->port);
        ps.deviceKind = e->kind >= 1 && e->kind <= 3 ? e->kind : kKindNone;
        settings->current = e;
    } else {
        // Without an entry the names are emptied, and the refreshes below then leave both paper
        // lists empty.
        ps.printerName[0] = ps.driverName[0] = ps.portName[0] = 0;
        ps.deviceKind = kKindNone;
        if (settings) settings->current = nullptr;
    }
    od::SetDlgItemTextW(hwnd_, kDriver, ps.driverName);
    od::SetDlgItemTextW(hwnd_, kPort, ps.portName);
    ow::EnableWindow(Item(kProperties), ps.deviceKind == kKindLocal || ps.deviceKind == kKindRemote);
    if (ps.deviceKind == kKindLocal) {
        RefreshStatus();
        cdl_DevModeMakeCurrent(hwnd_, ps.printerName, ps.deviceKind);
        // The flag is cleared only once there is a device mode to receive the saved settings, so a
        // failed attempt leaves them for the next local printer.
        if (ps.applySavedOnce && cdl_DevModeGet()) {
            cdl_DevModeApplySaved(cdl_DevModeGet());
            ps.applySavedOnce = 0;
        }
        ow::EnableWindow(Item(kCollate), true);
    } else if (ps.deviceKind == kKindRemote) {
        ps.status = 0;
        ps.comment[0] = 0;
        // No stored status equals -2 here, since the status was just set to 0. ShowStatus
        // therefore rewrites the text even if 0 was already shown.
        shownStatus_ = -2;
        ShowStatus();
        cdl_DevModeMakeCurrent(hwnd_, ps.printerName, ps.deviceKind);
        // A remote printer without a device mode stops here, leaving the paper lists, the scale
        // choices and the change flags untouched.
        if (!cdl_DevModeGet()) return;
    }
    cdl_RefreshPaperList(settings);
    cdl_RefreshPaperSources();
    // The list refresh selects a paper only when automatic choice is on. This covers the other
    // case, and it must follow the refresh because the id is looked up in the new list.
    if (const uint8_t* dm = cdl_DevModeGet()) {
        pr::DevMode d;
        if (pr::ReadDevModeW(dm, cdl_DevModeSize(), &d)) cdl_SelectPaperById(d.paperSize);
    }
    ps.previewOrientation = cdl_PreviewOrientation(ps.orientation);
    FillScale();
    // These flags live in the shared state, so a change of printer can be noticed outside this
    // page.
    ps.paperListChanged = ps.orientationRefresh = ps.sourceByPrinter = 1;
    cdl_RedrawPagePicture(hwnd_, 1048);
}

void SPrintPage::RefreshStatus() {
    PrintSheetState& ps = PS();
    ps.comment[0] = 0;
    // The status starts at -1 and is replaced only by a spooler answer, so a failed open or query
    // shows the printer as not available.
    ps.status = -1;
    pr::HPRINTER h = 0;
    if (ps.printerName[0] && pr::OpenPrinterW(ps.printerName, &h)) {
        pr::PrinterInfo2 info;
        if (pr::GetPrinterW(h, 2, &info)) {
            // The comment is cut to 254 units, and the terminator follows as unit 255 at most.
            const std::u16string c = info.comment.substr(0, 254);
            memcpy(ps.comment, c.data(), c.size() * sizeof(char16_t));
            ps.comment[c.size()] = 0;
            ps.status = int32_t(info.status);
        }
        pr::ClosePrinter(h);
    }
    ShowStatus();
}

void SPrintPage::ShowStatus() {
    if (!hwnd_) return;
    od::SetDlgItemTextW(hwnd_, kComment, PS().comment);
    // The timer brings this here every three seconds, so the status text is written only when the
    // value differs from the one last shown. The comment is written each time.
    if (PS().status == shownStatus_) return;
    shownStatus_ = PS().status;
    od::SetDlgItemText(hwnd_, kStatus, MessageText(StatusMessage(PS().status), 80));
}

// Clamps the typed page to the document and raises the last page if it would fall before it. In a
// document of 10 pages with last page 4, typing 7 gives 7 to 7.
void SPrintPage::ReadFirst(int32_t typed) {
    firstPage = typed < 1 ? 1 : typed > pageCount ? pageCount : typed;
    if (lastPage < firstPage) lastPage = firstPage;
}

// The mirror of ReadFirst: the first page is lowered instead. With first page 5, typing 2 gives 2
// to 2.
void SPrintPage::ReadLast(int32_t typed) {
    lastPage = typed < 1 ? 1 : typed > pageCount ? pageCount : typed;
    if (firstPage > lastPage) firstPage = lastPage;
}

// A remote printer gets the program's own dialog, whose answers go into its settings entry. A
// local printer gets the driver's dialog, which edits the kept device mode, and the page then
// takes its controls back from that mode.
void SPrintPage::Properties() {
    PrintSheetState& ps = PS();
    if (ps.deviceKind == kKindRemote) {
        CFG_PrinterEntry* e = settings ? settings->current : nullptr;
        if (!e) return;
        SRemotePrintDlg dlg(hwnd_);
        dlg.scaleChoices = e->scaleList, dlg.scale = e->scale, dlg.banner = e->banner;
        dlg.timestamp = e->timestamp, dlg.format = e->format, dlg.printer = e->name;
        // The entry changes only on OK. Texts longer than the entry's arrays are cut and still
        // terminated.
        if (dlg.DoModal() == od::IDOK) {
            snprintf(e->scale, sizeof e->scale, "%s", dlg.scale.c_str());
            snprintf(e->banner, sizeof e->banner, "%s", dlg.banner.c_str());
            e->timestamp = dlg.timestamp, e->format = dlg.format;
        }
        return;
    }
    uint8_t* dm = cdl_DevModeGet();
    if (ps.deviceKind != kKindLocal || !dm) return;
    pr::HPRINTER h = 0;
    if (!pr::OpenPrinterW(ps.printerName, &h)) return;
    // The controls are read now, since a number still being typed has not reached `copies`. The
    // driver's dialog then opens with the values shown on the page.
    copies = std::max(1, std::min(kMaxCopies, ReadNumber(copies_.Handle())));
    collate = od::IsDlgButtonChecked(hwnd_, kCollate) ? 1 : 0;
    cdl_DevModeSetField(pr::DM_COPIES, copies);
    cdl_DevModeSetField(pr::DM_COLLATE, collate);
    // The same buffer is both input and output, so the driver's changes land directly in the kept
    // device mode.
    const int32_t r = pr::DocumentPropertiesW(hwnd_, h, ps.printerName, dm, cdl_DevModeSize(), dm, cdl_DevModeSize(),
                                              pr::DM_IN_BUFFER | pr::DM_IN_PROMPT | pr::DM_OUT_BUFFER);
    // Driver code runs in this process and may alter the floating-point control state, so the
    // exceptions are masked again once it returns.
    cdl_MaskFloatingPointExceptions();
    RefreshStatus();
    // For this printer the device mode and papers are reloaded whatever the dialog returned. For
    // others anything but OK ends here, with the printer handle closed first.
    if (std::u16string(ps.printerName) == u"Acrobat PDFWriter") {
        cdl_DevModeMakeCurrent(hwnd_, ps.printerName, ps.deviceKind);
        cdl_RefreshPaperList(settings);
    } else if (r != od::IDOK) {
        pr::ClosePrinter(h);
        return;
    }
    pr::DevMode d;
    // The pointer is fetched again because making the mode current may have changed what is kept.
    // Only members whose bit is set in `fields` are taken over.
    if ((dm = cdl_DevModeGet()) && pr::ReadDevModeW(dm, cdl_DevModeSize(), &d)) {
        if (d.fields & pr::DM_COPIES) copies = std::max<int32_t>(1, d.copies), copies_.SetInt(copies);
        if (d.fields & pr::DM_COLLATE) {
            collate = d.collate == 1, od::CheckDlgButton(hwnd_, kCollate, collate);
            ow::InvalidateRect(Item(kCopiesBox), nullptr, true);
        }
        if (d.fields & pr::DM_PAPERSIZE) {
            // Null settings reload the list without the automatic choice, which would otherwise
            // replace the paper just picked in the driver's dialog.
            cdl_RefreshPaperList(nullptr);
            ps.paperListChanged = 1;
            cdl_SelectPaperById(d.paperSize);
            ps.sourceByDriver = 1;
            cdl_RedrawPagePicture(hwnd_, 1048);
        }
        if (d.fields & pr::DM_ORIENTATION) {
            // The preview is recomputed because orientation mode 16 follows the device mode, which
            // the driver has just changed.
            ps.orientationByDriver = 1;
            ps.previewOrientation = cdl_PreviewOrientation(ps.orientation);
        }
    }
    pr::ClosePrinter(h);
}

// Starts the three-second status poll. Validate stops it, and the next activation starts it again.
bool SPrintPage::OnSetActive() {
    ow::SetTimer(hwnd_, kTimer, 3000);
    return true;
}

bool SPrintPage::Validate() {
    ow::KillTimer(hwnd_, kTimer);
    return true;
}

void SPrintPage::OnHelp() { App().WinHelp(kHelp + 0x20000, 1); }

bool SPrintPage::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    if (m == ow::WM_TIMER && wp == kTimer) {
        RefreshStatus();
        return true;
    }
    if (m == ow::WM_NOTIFY && lp) {
        const auto* n = reinterpret_cast<const oc::NmUpDown*>(lp);
        // Only the header is read until the code proves this is an up-down notice, because other
        // notifications carry different records behind it.
        if (n->hdr.code != oc::UDN_DELTAPOS || ow::GetDlgCtrlID(n->hdr.from) != kSpin) return false;
        // Counting starts from the text in the field, so a typed but uncommitted number is
        // honoured. At 9999 the up arrow changes nothing, and at 1 the down arrow changes nothing.
        // The nonzero result below tells the control not to move its own position.
        copies = std::max(1, std::min(kMaxCopies, ReadNumber(copies_.Handle())));
        // the arrow up counts up (the control's negative delta)
        if (n->delta < 0 && copies < kMaxCopies) ++copies;
        else if (n->delta > 0 && copies >= 2) --copies;
        copies_.SetInt(copies);
        cdl_DevModeSetField(pr::DM_COPIES, copies);
        *result = 1;
        return true;
    }
    return false;
}

// A known control returns true even for notifications it ignores, while an unknown id returns
// false.
bool SPrintPage::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kPrinterCombo:
        if (code == oc::CBN_SELCHANGE) SelectPrinter();
        return true;
    case kProperties:
        if (code == oc::BN_CLICKED) Properties();
        return true;
    case kScale:
        if (code == oc::CBN_SELCHANGE) {
            scaleMode = int32_t(scale_.GetSelectedData());
            PS().scaleMode = scaleMode;
            // The flag needs both the settings' tiling option and scale choice 2, so choosing any
            // other scale clears it.
            PS().din = settings && settings->tilingOption && scaleMode == 2 ? 1 : 0;
        }
        return true;
    case kWhat:
        if (code == oc::CBN_SELCHANGE) whatToPrint = COM_GetSelBox(VXLPARAM(Item(kWhat)), kWhat);
        return true;
    case kAll:
    case kPages:
    case kCurrent:
        if (code != oc::BN_CLICKED) return true;
        for (int32_t r : std::initializer_list<int32_t>{kAll, kPages, kCurrent}) od::CheckDlgButton(hwnd_, r, r == id ? 1 : 0);
        rangeChoice = id == kAll ? 0 : id == kPages ? 1 : 2;
        if (id == kPages) {
            // Focus moves to the first page field with its text selected. The focus notice then
            // arrives in the kFirst case and sets the same range choice again.
            ow::SetFocus(first_.Handle());
            ow::SendMessage(first_.Handle(), oc::EM_SETSEL, 0, -1);
        }
        return true;
    case kFirst:
    case kLast:
        if (code == oc::EN_SETFOCUS) {
            // Entering either page field implies a page range, so the radio buttons follow without
            // a click.
            for (int32_t r : std::initializer_list<int32_t>{kAll, kPages, kCurrent}) od::CheckDlgButton(hwnd_, r, r == kPages ? 1 : 0);
            rangeChoice = 1;
        } else if (code == oc::EN_KILLFOCUS) {
            if (id == kFirst) ReadFirst(ReadNumber(first_.Handle()));
            else ReadLast(ReadNumber(last_.Handle()));
            // Both fields are rewritten, since clamping one page may have moved the other.
            first_.SetInt(firstPage);
            last_.SetInt(lastPage);
            if (PrnSelection* sel = cdl_Selection()) {
                if (id == kFirst) sel->firstPage = Page16(firstPage);
                else sel->lastPage = Page16(lastPage);
            }
        }
        return true;
    case kCopies:
        if (code == oc::EN_KILLFOCUS) {
            copies = std::max(1, std::min(kMaxCopies, ReadNumber(copies_.Handle())));
            copies_.SetInt(copies);
            cdl_DevModeSetField(pr::DM_COPIES, copies);
        }
        return true;
    case kCollate:
        if (code == oc::BN_CLICKED) {
            collate = od::IsDlgButtonChecked(hwnd_, kCollate) ? 1 : 0;
            // The repaint makes DrawCollate pick the icon for the new state.
            ow::InvalidateRect(Item(kCopiesBox), nullptr, true);
        }
        return true;
    default: return false;
    }
}

// Reads the controls afresh instead of relying on focus notices, because a field that still has
// the focus has not sent its last one.
void SPrintPage::GetData() {
    ReadFirst(ReadNumber(first_.Handle()));
    // The last page is read second and so wins a conflict: with 8 and 3 typed in a document of 10
    // pages, the result is 3 to 3.
    ReadLast(ReadNumber(last_.Handle()));
    copies = std::max(1, std::min(kMaxCopies, ReadNumber(copies_.Handle())));
    collate = od::IsDlgButtonChecked(hwnd_, kCollate) ? 1 : 0;
    printToFile = od::IsDlgButtonChecked(hwnd_, kToFile) ? 1 : 0;
    // An empty scale box has no positive item data, so the earlier scaleMode is kept.
    if (const intptr_t s = scale_.GetSelectedData(); s > 0) scaleMode = int32_t(s);
    const int32_t w = COM_GetSelBox(VXLPARAM(Item(kWhat)), kWhat);
    whatToPrint = KnownWhat(w) ? w : 0;
    rangeChoice = od::IsDlgButtonChecked(hwnd_, kAll) ? 0 : od::IsDlgButtonChecked(hwnd_, kPages) ? 1 : 2;
}

// Writes the page's fields to the settings, the print state, the selection and the device mode. It
// reads no controls itself, so GetData has to run first for the latest input to count.
void SPrintPage::Store(::PrintState* state, CFG_PrintSettings* p) {
    PrintSheetState& ps = PS();
    if (p) {
        p->printToFile = printToFile;
        p->copies[0] = int16_t(copies);
        p->copies[1] = collate;
    }
    state->copies = int16_t(copies);
    cdl_DevModeSetField(pr::DM_COPIES, copies);
    cdl_DevModeSetField(pr::DM_COLLATE, collate);
    if (PrnSelection* sel = cdl_Selection()) {
        // The three choices all become a first and last page in the selection: the whole document,
        // the typed pages, or the current page twice.
        if (rangeChoice == 0) {
            sel->firstPage = 1;
            sel->lastPage = Page16(pageCount);
        } else if (rangeChoice == 1) {
            sel->firstPage = Page16(firstPage);
            sel->lastPage = Page16(lastPage);
        } else {
            OBJ_Object* win = COM_GetActiveDocwin();
            if (!win) win = state->window;
            auto* page = win ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(win, ISL_WINPROP_PAGE)) : nullptr;
            // Without a window or a page in it, the current page falls back to 1.
            const int32_t n = page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 1;
            sel->firstPage = sel->lastPage = Page16(n);
        }
        sel->rangeFlag = pageCount == 1 ? 0 : 1;
        sel->word = whatToPrint;
    }
    state->scaleType = scaleMode;
    // Mirrors Load: a local printer has three names and a remote one only its device name. For
    // other kinds the names already in the print state stay as they were.
    if (ps.deviceKind == kKindLocal) {
        cdl_CopyToAnsi(state->deviceName, ps.printerName);
        cdl_CopyToAnsi(state->driverName, ps.driverName);
        cdl_CopyToAnsi(state->portName, ps.portName);
    } else if (ps.deviceKind == kKindRemote) {
        cdl_CopyToAnsi(state->deviceName, ps.printerName);
    }
    state->deviceKind = ps.deviceKind;
    if (p) {
        p->pageRange = rangeChoice;
        // An unknown value is stored as -1, which Load later reads as 0.
        p->printRange = KnownWhat(whatToPrint) ? whatToPrint : -1;
    }
    // A local printer's mode is validated after the copies and collation are set and before its
    // settings are saved, so the saved record comes from the validated mode.
    if (ps.deviceKind == kKindLocal) cdl_DevModeValidate(0, ps.printerName, ps.deviceKind);
    if (const uint8_t* dm = cdl_DevModeGet()) {
        cdl_DevModeSaveSettings(dm);
        if (auto* s = CFG_GetDefaults(CFG_DEVICE_MODE, 0)) CFG_SetDefaults(CFG_DEVICE_MODE, s, 0);
    }
    // Runs even when no device mode is kept. The name is narrowed first because this call takes a
    // narrow string.
    cdl_DevModeStore(ps.deviceKind, Narrow(ps.printerName).c_str());
}

} // namespace vx::cdl
