// The print setup common dialog: a printer with its status rows, its papers and sources and
// the orientation, over a wide device mode in a global memory block.
#include <cstring>
#include <vector>

#include "print_internal.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/text.h"

namespace os::print {

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

// Runs the modal setup dialog on a private copy of the printer and device mode, and hands the
// result back to the caller only on OK. PrintDlgW picks the starting printer and mode, then passes
// a SetupRun on its stack to SetupProc, which keeps the pointer in the window and works on it for
// the dialog's life. FillPrinter carries that state into the controls and ReadControls carries it
// back, so ReadControls has to run before anything uses or closes over the user's choices.
// MergeDevMode settles each mode read from the controls or the caller's block against the printer.
struct SetupRun {
    // The caller's record, borrowed for the length of the call; the dialog procedure takes the
    // hook and flags from it.
    PrintDlgRecord* rec = nullptr;
    // Changes together with dm: a mode is only meaningful for the printer whose papers and bins it
    // names.
    os::printer::Printer printer;
    DevMode dm;
};

std::u16string W(const std::string& s) { return os::text::Utf8ToUtf16(s); }

// Several bits may be set at once, and the first match in this order is shown: paused and busy
// together read "Paused". Bits not tested here read "Ready".
std::string StatusText(uint32_t status) {
    if (status & PRINTER_STATUS_ERROR) return "Error";
    if (status & PRINTER_STATUS_OFFLINE) return "Offline";
    if (status & PRINTER_STATUS_PAUSED) return "Paused";
    if (status & PRINTER_STATUS_BUSY) return "Busy";
    return "Ready";
}

// Rebuilds both lists from the printer, so it can be called again after a printer change or a
// visit to the properties.
void FillPrinter(ow::HWND d, SetupRun& run) {
    od::SendDlgItemMessage(d, kPsPaper, oc::CB_RESETCONTENT, 0, 0);
    for (const auto& ps : os::printer::PapersOf(run.printer)) {
        const intptr_t i = od::SendDlgItemMessage(d, kPsPaper, oc::CB_ADDSTRING, 0, intptr_t(ps.name.c_str()));
        // The id is stored with the entry at the index the list returned, so ReadControls gets the
        // paper back without depending on the order of the list.
        od::SendDlgItemMessage(d, kPsPaper, oc::CB_SETITEMDATA, uintptr_t(i), ps.id);
        // If no entry has the mode's paper id, nothing is selected here.
        if (ps.id == run.dm.paperSize) od::SendDlgItemMessage(d, kPsPaper, oc::CB_SETCURSEL, uintptr_t(i), 0);
    }
    od::SendDlgItemMessage(d, kPsSource, oc::CB_RESETCONTENT, 0, 0);
    for (const auto& b : os::printer::BinsOf(run.printer)) {
        const intptr_t i = od::SendDlgItemMessage(d, kPsSource, oc::CB_ADDSTRING, 0, intptr_t(b.name.c_str()));
        od::SendDlgItemMessage(d, kPsSource, oc::CB_SETITEMDATA, uintptr_t(i), b.id);
        if (b.id == run.dm.defaultSource) od::SendDlgItemMessage(d, kPsSource, oc::CB_SETCURSEL, uintptr_t(i), 0);
    }
    od::CheckRadioButton(d, kPsPortrait, kPsLandscape,
                         run.dm.orientation == DMORIENT_LANDSCAPE ? kPsLandscape : kPsPortrait);
    od::SetDlgItemText(d, kPsStatus, StatusText(run.printer.status));
    od::SetDlgItemText(d, kPsType, run.printer.driver);
    // The port stands in for a printer with no location.
    od::SetDlgItemText(d, kPsWhere, run.printer.location.empty() ? run.printer.port : run.printer.location);
    od::SetDlgItemText(d, kPsComment, run.printer.comment);
}

// The device mode the controls show.
void ReadControls(ow::HWND d, SetupRun& run) {
    const intptr_t paper = od::SendDlgItemMessage(d, kPsPaper, oc::CB_GETCURSEL, 0, 0);
    // A negative index means no selection, and the mode's present paper id stays. The source below
    // is handled the same way.
    if (paper >= 0) run.dm.paperSize = int16_t(od::SendDlgItemMessage(d, kPsPaper, oc::CB_GETITEMDATA, uintptr_t(paper), 0));
    const intptr_t bin = od::SendDlgItemMessage(d, kPsSource, oc::CB_GETCURSEL, 0, 0);
    if (bin >= 0) run.dm.defaultSource = int16_t(od::SendDlgItemMessage(d, kPsSource, oc::CB_GETITEMDATA, uintptr_t(bin), 0));
    run.dm.orientation = od::IsDlgButtonChecked(d, kPsLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // MergeDevMode ignores a value whose bit is not set, so the three fields the controls stand
    // for are claimed here.
    run.dm.fields |= DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE;
    // the printer's own rules decide what is kept
    DevMode merged = internal::DefaultDevMode(run.printer);
    internal::MergeDevMode(run.printer, run.dm, &merged);
    // This dialog has no controls for copies and collation, so both are carried over unchanged
    // from the mode it was working on.
    merged.copies = run.dm.copies, merged.collate = run.dm.collate;
    run.dm = merged;
}

// Returns 1 for a message it has dealt with and 0 for the rest. The hook, when enabled, sees
// initialisation after the controls are filled but sees later messages before this code does.
intptr_t SetupProc(ow::HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == od::WM_INITDIALOG) {
        auto* run = reinterpret_cast<SetupRun*>(lp);
        // Later messages do not bring the SetupRun pointer, so it is kept in the window. It stays
        // valid because PrintDlgW waits in the modal call while the window exists.
        ow::SetWindowLongPtr(d, od::DWLP_USER, lp);
        std::vector<os::printer::Printer> all;
        uint32_t n = 0;
        os::printer::Enumerate(2, &all, &n);
        for (const auto& p : all) {
            const intptr_t i = od::SendDlgItemMessage(d, kPsPrinter, oc::CB_ADDSTRING, 0, intptr_t(p.name.c_str()));
            if (p.name == run->printer.name) od::SendDlgItemMessage(d, kPsPrinter, oc::CB_SETCURSEL, uintptr_t(i), 0);
        }
        FillPrinter(d, *run);
        // The hook gets the caller's record as its last argument here, not the internal pointer,
        // and its result is not used.
        if ((run->rec->flags & PD_ENABLESETUPHOOK) && run->rec->hook) run->rec->hook(d, m, wp, intptr_t(run->rec));
        return 1;
    }
    auto* run = reinterpret_cast<SetupRun*>(ow::GetWindowLongPtr(d, od::DWLP_USER));
    // Messages that arrive before initialisation find no stored pointer and are left alone.
    if (!run) return 0;
    // A nonzero result from the hook ends the handling, so a hook can take over any later message,
    // OK and Cancel included.
    if ((run->rec->flags & PD_ENABLESETUPHOOK) && run->rec->hook && run->rec->hook(d, m, wp, lp)) return 1;
    if (m != ow::WM_COMMAND) return 0;
    // The low word is the control and the high word the notification: 0x00050002 is code 5 from
    // control 2.
    const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
    if (id == kPsPrinter && code == int32_t(oc::CBN_SELCHANGE)) {
        const std::string name = od::GetDlgItemText(d, kPsPrinter);
        os::printer::Printer p;
        if (os::printer::Find(name, &p)) {
            // Only the orientation survives a change of printer. Paper, source and the other
            // settings belong to the old printer's lists and start again from the new one's
            // defaults.
            const DevMode keep = run->dm;
            run->printer = p;
            run->dm = internal::DefaultDevMode(p);
            run->dm.orientation = keep.orientation;
            FillPrinter(d, *run);
        }
        return 1;
    }
    if (id == kPsProperties && code == 0) {
        // Brings in choices made since the controls were last filled; without it the properties
        // would start from an outdated mode.
        ReadControls(d, *run);
        uint8_t block[kDevModeWSize];
        WriteDevModeW(run->dm, block, sizeof block);
        const std::u16string name = W(run->printer.name);
        // The same block serves as input and output. If the answer is not OK it is not read back,
        // and the mode keeps what ReadControls just stored.
        if (DocumentPropertiesW(d, 0, name.c_str(), block, sizeof block, block, sizeof block,
                                DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT) == od::IDOK)
            ReadDevModeW(block, sizeof block, &run->dm);
        FillPrinter(d, *run);
        return 1;
    }
    if (id == od::IDOK && code == 0) {
        // Must come before EndDialog, while the controls can still be asked for their state.
        ReadControls(d, *run);
        od::EndDialog(d, od::IDOK);
        return 1;
    }
    if (id == od::IDCANCEL && code == 0) {
        // The working copy may have changed by now, but PrintDlgW does not copy it to the caller's
        // block after a cancel.
        od::EndDialog(d, od::IDCANCEL);
        return 1;
    }
    return 0;
}

// Lays out the dialog used when the caller supplies no template. SetupProc finds the controls by
// id, so positions may change freely, while the indices used below depend on the order of the
// list.
std::vector<uint8_t> BuiltInTemplate() {
    using namespace oc;
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION | ow::WS_SYSMENU | od::DS_MODALFRAME | od::DS_SETFONT;
    t.cx = 300, t.cy = 124;
    t.caption = "Print Setup";
    auto item = [](const char* cls, int32_t id, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy) {
        od::Item i;
        i.className = cls, i.id = uint32_t(id), i.style = style | ow::WS_VISIBLE, i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        return i;
    };
    // The values stand right of their labels' column.
    constexpr int16_t kValues = 50;
    // WS_GROUP on Portrait and again on OK marks off the two radio buttons as one group for the
    // arrow keys.
    t.items = {item(kComboBox, kPsPrinter, ow::WS_TABSTOP | CBS_DROPDOWNLIST | ow::WS_VSCROLL, kValues, 7, 180, 80),
               item(kButton, kPsProperties, ow::WS_TABSTOP, 236, 6, 58, 14),
               item(kStatic, kPsStatus, 0, kValues, 26, 244, 8), item(kStatic, kPsType, 0, kValues, 36, 244, 8),
               item(kStatic, kPsWhere, 0, kValues, 46, 244, 8), item(kStatic, kPsComment, 0, kValues, 56, 244, 8),
               item(kComboBox, kPsPaper, ow::WS_TABSTOP | CBS_DROPDOWNLIST | ow::WS_VSCROLL, kValues, 70, 120, 80),
               item(kComboBox, kPsSource, ow::WS_TABSTOP | CBS_DROPDOWNLIST | ow::WS_VSCROLL, kValues, 86, 120, 80),
               item(kButton, kPsPortrait, ow::WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 190, 78, 60, 10),
               item(kButton, kPsLandscape, BS_AUTORADIOBUTTON, 190, 90, 60, 10),
               item(kButton, od::IDOK, ow::WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 190, 106, 50, 14),
               item(kButton, od::IDCANCEL, ow::WS_TABSTOP, 244, 106, 50, 14)};
    // Texts are set by index into the list above: 1 is the properties button, 8 and 9 the
    // orientations, 10 and 11 OK and Cancel. This has to happen before the frame is inserted at 8
    // and moves the later ones up.
    t.items[1].text = "Properties...", t.items[8].text = "Portrait", t.items[9].text = "Landscape";
    t.items[10].text = "OK", t.items[11].text = "Cancel";
    const std::pair<const char*, int16_t> labels[] = {{"Name:", 9},   {"Status:", 26}, {"Type:", 36},  {"Where:", 46},
                                                      {"Comment:", 56}, {"Paper:", 72}, {"Source:", 88}};
    for (const auto& [text, y] : labels) {
        // Labels share the id -1, as no code looks them up. Each starts at 7 and is 42 wide,
        // ending at 49, just short of the values' column.
        od::Item l = item(kStatic, -1, 0, 7, y, 42, 8);
        l.text = text;
        t.items.push_back(l);
    }
    // The frame goes before the radio buttons it holds, so that they are drawn over it.
    od::Item group = item(kButton, -1, BS_GROUPBOX, 182, 66, 112, 36);
    group.text = "Orientation";
    t.items.insert(t.items.begin() + 8, group);
    return od::BuildTemplate(t);
}

} // namespace

// Handles only the setup form of the dialog and returns false at once without PD_PRINTSETUP. True
// means the user chose OK; a cancel, a dialog that did not end with OK and a system without
// printers all give false.
bool PrintDlgW(PrintDlgRecord* rec) {
    if (!rec || !(rec->flags & PD_PRINTSETUP)) return false;
    SetupRun run;
    run.rec = rec;
    bool have = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // the caller's block is outside data: read only when the wide reader accepts it
    if (rec->devMode && os::gmem::Read(rec->devMode, &data, &size) && ReadDevModeW(data, size, &run.dm) &&
        os::printer::Find(run.dm.deviceName, &run.printer)) {
        // Starting from the defaults means a value in the caller's block that the printer does not
        // accept is replaced by one it does.
        DevMode merged = internal::DefaultDevMode(run.printer);
        internal::MergeDevMode(run.printer, run.dm, &merged);
        run.dm = merged;
        have = true;
    }
    // Reached with no block, an unreadable one, or one naming a printer that cannot be found. The
    // first printer is the fallback and any marked as default replaces it, the last such one if
    // there are several. The mode is then rebuilt whole, so nothing half-read remains.
    if (!have) {
        std::vector<os::printer::Printer> all;
        uint32_t n = 0;
        if (!os::printer::Enumerate(2, &all, &n) || all.empty()) return false;
        run.printer = all.front();
        for (const auto& p : all)
            if (p.attributes & os::printer::ATTRIBUTE_DEFAULT) run.printer = p;
        run.dm = internal::DefaultDevMode(run.printer);
    }
    intptr_t r;
    std::string name = "PRINTSETUP";
    // An empty template name counts as none, and the built-in layout is used.
    if ((rec->flags & PD_ENABLESETUPTEMPLATE) && !rec->setupTemplate.empty()) {
        name = rec->setupTemplate;
        r = od::DialogBoxParam(rec->instance, rec->setupTemplate, ow::HWND(rec->owner), SetupProc, intptr_t(&run));
    } else {
        const std::vector<uint8_t> t = BuiltInTemplate();
        r = od::DialogBoxIndirectParam(t.data(), t.size(), ow::HWND(rec->owner), SetupProc, intptr_t(&run), name);
    }
    const bool ok = r == od::IDOK;
    if (ok) {
        // A block that is large enough is reused, so its handle stays the same. A smaller one is
        // freed and replaced, so after OK the caller must take the handle from the record again
        // and not use a saved copy.
        if (!rec->devMode || os::gmem::GlobalSize(rec->devMode) < kDevModeWSize) {
            if (rec->devMode) os::gmem::GlobalFree(rec->devMode);
            rec->devMode = os::gmem::GlobalAlloc(os::gmem::GHND, kDevModeWSize);
        }
        if (void* p = os::gmem::GlobalLock(rec->devMode)) {
            WriteDevModeW(run.dm, static_cast<uint8_t*>(p), os::gmem::GlobalSize(rec->devMode));
            os::gmem::GlobalUnlock(rec->devMode);
        }
    }
    // Written after a cancel too; the paper and orientation are then those of the working copy,
    // not of the caller's block.
    os::journal::Record("printdialog", "template=" + os::journal::Quote(name) + " printer=" +
                                           os::journal::Quote(run.printer.name) + " paper=" +
                                           std::to_string(run.dm.paperSize) + " orientation=" +
                                           std::to_string(run.dm.orientation) + " result=" + std::to_string(r));
    return ok;
}

} // namespace os::print
