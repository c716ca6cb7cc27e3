// The entries that start a run (interactive, API, area and batch print) and the page loop
// they share: page range, copies and collation, the output path per device kind.
#include <algorithm>
#include <cstring>
#include <string>

#include "prn_module.h"

#include "os/journal.h"
#include "os/gdi.h"
#include "os/print.h"
#include "os/window.h"
#include "vx/rndr.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl_rasterize.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace pr = os::print;

namespace vx::prn {

namespace {

// Carries a print from its entry point down to single pages. Each entry passes a Guard, makes a
// print state, fills it from the settings and puts the page range into the shared run record.
// PageLoop, which the area print skips, opens a local printer, decides the passes and any job
// file, and calls Pass for each. Pass walks the window through its pages, and PrintOnePage sends
// each to the local printer or to RemotePage. The state belongs to the entry, which must destroy
// it on every way out. A cancel travels upward as kCancel and reaches the caller as 0.
const CFG_PrintSettings* Print() { return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

OBJ_Object* PageOf(OBJ_Object* docwin) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)); }

// A page that is its own root, as in a one-image file, gives null here. PageLoop then takes the
// name from the page itself, and PageCount answers 0.
OBJ_Object* DocumentOf(OBJ_Object* page) {
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    return root && root != page ? root : nullptr;
}

int32_t PageCount(OBJ_Object* root) { return root ? int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)) : 0; }

// Layers a printer is not handed as they are: a dynamic layer (kind 12), and with colour
// management any layer that is not a plain raster.
bool NeedsRasterizedCopy(const PrintState* s, OBJ_Object* page) {
    if (s->merge || s->colourMode == 4) return true;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        const VXLPARAM kind = ISL_GetProperty(l, DOC_PROP_LAYER_KIND);
        if (kind == 12) return true;
        if (s->colourManagement && OBJ_GetTypeTrace(l, VX_HERE) == OBJ_TYPE_LAYER && kind != 1) return true;
    }
    return false;
}

// The page merged into a new raster page at the printer's resolution, kept out of the
// user's window and workspace (the record's own colour words); the caller's reference.
OBJ_Object* RasterizedCopy(PrintState* s, OBJ_Object* page) {
    // Needs the printer's device context, so OpenPrinter must have run; without one the resolution
    // stays 0 and no copy is made.
    const auto dc = os::gdi::HDC(s->printerGui.dc);
    const int32_t xdpi = dc ? os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSX) : 0;
    const int32_t ydpi = dc ? os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSY) : 0;
    const int32_t width = dc ? os::gdi::GetDeviceCaps(dc, os::gdi::HORZRES) : 0;
    if (!s->window || xdpi <= 0 || ydpi <= 0 || width <= 0) return nullptr;
    CSL_RasterizeRecord* rec = nullptr;
    if (CSL_RasterizeSetup(s->window, page, &rec, 1) != 0 || !rec) return nullptr;
    int32_t bits = 1;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!ISL_GetViewProperty(s->window, l, DOC_VIEW_VISIBLE)) continue;
        const VXLPARAM kind = ISL_GetProperty(l, DOC_PROP_LAYER_KIND);
        auto* c = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(s->window, l, DOC_VIEW_PALETTE));
        // The copy gets the depth of its deepest visible layer. A layer of kind 1 with a palette
        // counts its real bits and anything else counts 8, so a lone 1-bit scan stays at 1 bit
        // until a layer of another kind is shown with it.
        const int32_t b = kind == 1 && c ? SEL_CLOR_GetNumBits(c) : 8;
        bits = std::max(bits, b);
    }
    rec->colourMode = 8;
    rec->sourcePaletteKind = 0;
    rec->sourceBits = bits;
    rec->explicitResolution = 1;
    rec->xres = xdpi, rec->yres = ydpi;
    if (s->scaleType == 1 && rec->pageWidth > 0) {
        rec->sizeMode = 254;
        rec->target.unit = 1;
        // With 4800 printable pixels at 600 dpi the target is 8 inches wide, and a page of 1000 by
        // 1500 units becomes 12 inches high, keeping its proportions. A page width of zero takes
        // the other branch, which avoids the division.
        rec->target.width = double(width) / xdpi;
        rec->target.height = rec->target.width * rec->pageHeight / rec->pageWidth;
    } else {
        rec->sizeMode = 255;
    }
    OBJ_Object* out = nullptr;
    const int32_t r = CSL_Merge(s->window, page, rec, &out, 0, 1);
    RMM_Free(rec);
    if (r != 0 && out) OBJ_DestroyObjectTrace(out, VX_HERE), out = nullptr;
    os::journal::Record("print", std::string("rasterized copy ") + (out ? "made" : "failed") + " bits=" +
                                     std::to_string(bits) + " dpi=" + std::to_string(xdpi));
    return out;
}

// One page through the output path of the state's device kind.
int32_t PrintOnePage(OBJ_Object* stateObj, int32_t printType, int32_t mask, int32_t sheet, int32_t count) {
    PrintState* s = StateOf(stateObj);
    switch (s->deviceKind) {
    case 1: {
        if (printType != 0) {
            s->failed = 1;
            MSG_DispWarning_Named(0, 0, 2390, 0, 0, __FILE__, __LINE__);
            return -1;
        }
        OBJ_Object* original = s->page;
        OBJ_Object* copy = nullptr;
        if (original && DOC_LoadAllData(original) == 0 && NeedsRasterizedCopy(s, original)) {
            copy = RasterizedCopy(s, original);
            if (!copy) {
                s->failed = 1;
                MSG_WriteLogLine("34155: Local print operation failed.");
                return -1;
            }
            // PrintPageLocal receives the page only through the state, so the copy stands in as
            // s->page for the call. The original goes back once the copy is destroyed, or the
            // state would keep a dangling pointer.
            s->page = copy;
        }
        auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        // The setting is shared and not this run's own, so it is put back right after the call,
        // whether the page printed or not.
        const int32_t keptWatermark = wm ? wm->print : 0;
        if (copy && wm) wm->print = 0;   // burnt into the copy
        const int32_t r = PrintPageLocal(stateObj, mask, sheet, count, nullptr);
        if (copy) {
            if (wm) wm->print = keptWatermark;
            DOC_DestroyViewDescriptors(copy, 0);
            OBJ_DestroyObjectTrace(copy, VX_HERE);
            s->page = original;
            // If the window has been left on another page, such as the copy just destroyed, it is
            // pointed back at the original.
            if (s->window && reinterpret_cast<OBJ_Object*>(ISL_GetProperty(s->window, ISL_WINPROP_PAGE)) != original)
                ISL_SetProperty(s->window, ISL_WINPROP_PAGE, VXLPARAM(original));
        }
        if (r != 0) s->failed = 1;
        if (r != 0 && r != kCancel) MSG_WriteLogLine("34155: Local print operation failed.");
        return r;
    }
    case 2:
    case 3: {
        // Outside a listed run M().job is null, and for kind 2 RemotePage then starts the device
        // program itself for this page.
        const int32_t r = RemotePage(stateObj, M().job, sheet, count, nullptr);
        if (r != 0) s->failed = 1;
        if (r != 0 && r != kCancel) MSG_WriteLogLine("34156: Remote print operation failed.");
        return r;
    }
    default:
        MSG_DispWarning_Named(0, 0, 2389, 0, 0, __FILE__, __LINE__);
        return -1;
    }
}

int32_t Pass(OBJ_Object* stateObj, int32_t printType, int32_t mask) {
    PrintState* s = StateOf(stateObj);
    const PRN_RunRecord& run = M().run;
    // Without a range, or without a window to turn the pages in, only the page already in the
    // state is printed, as sheet 1 of 1.
    if (!run.pageRange || !s->window) {
        s->pagePosition = 1;
        return PrintOnePage(stateObj, printType, mask, 1, 1);
    }
    for (int32_t n = run.firstPage; n <= run.lastPage; ++n) {
        // Moves the user's window through the pages without redrawing; PageLoop remembers the page
        // shown and goes back to it. A page that cannot be reached ends the pass with -1.
        if (!CSL_PageGotoNoRefresh(s->window, n)) return -1;
        OBJ_Object* page = PageOf(s->window);
        if (!page) return -1;
        s->page = page;
        s->pagePosition = n;
        // Sheets count from the start of the range: with pages 5 to 9, page 7 is sheet 3.
        const int32_t r = PrintOnePage(stateObj, printType, mask, n - run.firstPage + 1, run.lastPage);
        if (r != 0) return r;
        if (RNDR_GetPrintUserAbort()) return kCancel;
    }
    return 0;
}

// Fits the callback kept in the state, which passes no print type or mask. The mask comes from the
// run record instead, so it must be set before s->print is called.
int32_t StandardPrint(OBJ_Object* stateObj) { return PageLoop(stateObj, 0, M().run.selectionMask); }

void Finish(OBJ_Object* docwin, int32_t r) {
    API_NotifyPrintComplete(docwin, int16_t(r));
    if (r != 0 && r != kCancel) MSG_DispError_Named(0, 0, 2383, 0, 0, __FILE__, __LINE__);
}

// The Print settings' pen mask table, loaded for one run as the default of type 2.
class PenMasks {
public:
    ~PenMasks() { Restore(); }
    void Load(const CFG_PrintSettings* p) {
        if (!p || !p->penMaskTable[0]) return;
        // The old default is fetched before the new one goes in, since Restore needs it. Only the
        // first table of the file becomes the default; the others are held until Restore unloads
        // them.
        CFG_GetDefaultMaskTable(&previous_, kSlot);
        if (CFG_LoadMaskFile(&tables_, &count_, p->penMaskTable) != 0) count_ = 0;
        if (count_ > 0) {
            CFG_SetDefaultMaskTable(kSlot, tables_[0]);
            swapped_ = true;
        }
        os::journal::Record("print", "pen masks " + os::journal::Quote(p->penMaskTable) + " tables=" +
                                         std::to_string(count_));
    }
    // The default is switched back before the tables are unloaded, or it would point at a table
    // already gone. Flag, count and pointer are cleared, so the destructor may run this again
    // after an explicit call.
    void Restore() {
        if (swapped_) CFG_SetDefaultMaskTable(kSlot, previous_);
        swapped_ = false;
        for (int32_t i = 0; i < count_; ++i) CFG_UnloadMaskTable(tables_[i]);
        count_ = 0;
        if (tables_) RMM_Free(tables_);
        tables_ = nullptr;
    }

private:
    static constexpr int32_t kSlot = 2;
    OBJ_Object* previous_ = nullptr;
    OBJ_Object** tables_ = nullptr;
    int32_t count_ = 0;
    bool swapped_ = false;
};

std::string Message(MSGID id) {
    char text[256] = {};
    MSG_LoadStringEx(0, id, text, int32_t(sizeof text));
    return text;
}

// The document file's name without folder and extension: the print file's default name.
std::string PrintFileBase(OBJ_Object* page) {
    char name[FLR_NAME_SIZE] = {};
    OBJ_Object* child = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    auto* file = child ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(child, DOC_PROP_SOURCE)) : nullptr;
    if (file) FLR_GetBaseFilename(file, name);
    std::string base(name, strnlen(name, sizeof name));
    // Without a source file name the document's name is used, and if that leaves nothing either,
    // the result is "print".
    if (base.empty()) {
        OBJ_Object* root = DocumentOf(page);
        if (const char* n = reinterpret_cast<const char*>(ISL_GetProperty(root ? root : page, DOC_PROP_NAME))) base = n;
    }
    // Both separators count, so "C:\plans\roof.v2.tif" gives "roof.v2". A dot in first place is
    // kept, because cutting there would leave nothing.
    const size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base.empty() ? "print" : base;
}

// Print to file: the output's name from the save dialog into the Print settings; 0 chosen,
// kCancel when the dialog was left (or is not there to ask).
int32_t AskPrintFile(PrintState* s) {
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!p || p->printToFile != 1) return 0;
    DLG_ExternalSaveRecord x{};
    x.gui = s->windowGui;
    snprintf(x.title, sizeof x.title, "%s", Message(3085).c_str());
    const std::string kept(p->printToFileName, strnlen(p->printToFileName, sizeof p->printToFileName));
    const size_t slash = kept.rfind('/');
    if (slash != std::string::npos && slash < sizeof x.folder) memcpy(x.folder, kept.data(), slash), x.folder[slash] = 0;
    snprintf(x.defaultName, sizeof x.defaultName, "%s.prn", PrintFileBase(s->page).c_str());
    const std::string filter = Message(34409) + " (*.prn)|*.prn|" + Message(382) + " (*.*)|*.*||";
    // An oversized filter is refused instead of cut, because a cut would lose the closing bars of
    // the list.
    if (filter.size() >= sizeof x.filter) return -1;
    memcpy(x.filter, filter.c_str(), filter.size() + 1);
    x.filterIndex = 1;
    x.flags = 2;
    if (DLG_ExternalSaveDialog(&x) != 0 || x.result != 1) return kCancel;
    const size_t n = strnlen(x.file, sizeof x.file);
    // An empty name or one too long for the settings field is an error; cutting it would name a
    // different file. The copy below takes n + 1 bytes to include the terminator.
    if (n == 0 || n >= sizeof p->printToFileName) return -1;
    memcpy(p->printToFileName, x.file, n + 1);
    return 0;
}

// A new run's state for a document window; the page shown and the window record.
OBJ_Object* StateFor(OBJ_Object* docwin, PrintState** out) {
    OBJ_Object* o = NewState(out);
    if (!o) return nullptr;
    PrintState* s = *out;
    s->window = docwin;
    s->page = docwin ? PageOf(docwin) : nullptr;
    if (docwin) s->windowGui.hwnd = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    return o;
}

} // namespace

// Wraps the passes in set-up and restoration: the copies word and the page shown by the window are
// changed during the run and put back at the end. A local printer opened here stays open on
// success, and the entry closes it with ClosePrinter.
int32_t PageLoop(OBJ_Object* stateObj, int32_t printType, int32_t mask) {
    PrintState* s = StateOf(stateObj);
    if (!s || !s->page) return -1;
    const CFG_PrintSettings* p = Print();
    OBJ_Object* root = DocumentOf(s->page);
    if (const char* name = reinterpret_cast<const char*>(ISL_GetProperty(root ? root : s->page, DOC_PROP_NAME)))
        SetDocumentName(s, name);
    const bool collate = p && p->copies[1] != 0;
    const int16_t kept = s->copies;
    // Collated copies are made by repeating the range: 3 copies of pages 1 and 2 come out as 1 2 1
    // 2 1 2. The copies word drops to 1 so that a remote job does not ask its program to multiply
    // them again.
    if (collate) s->copies = 1;
    if (s->deviceKind == 1 && OpenPrinter(s) != 0) {
        s->copies = kept;
        return -1;
    }
    OBJ_Object* current = s->window ? PageOf(s->window) : nullptr;
    const int32_t shown = current ? int32_t(DOC_Get(current, DOC_GET_PAGE_NUMBER, 0, 0)) : 0;
    int32_t passes = 1;
    if (collate) {
        passes = kept;
    } else if (s->deviceKind == 1 && s->copies >= 2) {
        // the driver makes the copies when the kept device mode asks for them
        pr::DevMode dm;
        // One pass is enough only if the driver can make several copies and the kept device mode
        // really asks for them. Otherwise the range is repeated, so 3 uncollated copies take 3
        // passes. Remote devices skip this test: they run one pass, and their program is told the
        // number of copies.
        const bool driver = pr::DeviceCapabilitiesA(s->deviceName, s->portName, pr::DC_COPIES, nullptr, 0, nullptr, 0) > 1 &&
                            M().context && pr::ReadDevMode(M().context, M().contextSize, &dm) &&
                            (dm.fields & pr::DM_COPIES) && dm.copies > 1;
        if (!driver) passes = s->copies;
    }
    int32_t r = 0;
    if (s->banner && BalanceBannerTexts(s) != 0) r = -1;
    // a remote device's pages are listed in one job file, unless its program is of the old kind
    JobFile job;
    const bool listed = s->deviceKind == 2 && !(p && p->oldPrintVer);
    if (r == 0 && listed) {
        if (!job.Open(JobFolder()) || !WriteJobHeader(job, s)) r = -1;
        // The module holds a pointer to a local object, so it has to be cleared once the passes
        // end and before this function returns.
        M().job = &job;
    }
    for (int32_t k = 0; k < passes && r == 0; ++k) r = Pass(stateObj, printType, mask);
    if (listed) {
        M().job = nullptr;
        std::string path;
        // Only a complete run gets the ".job" name; a failed or cancelled one stays a temporary
        // file until Discard removes it with its pages.
        if (r == 0) path = job.Finish();
        if (r == 0 && path.empty()) r = -1;
        if (r == 0 && StartProgram(p->current ? p->current->exec : nullptr, {path}) != 0) r = -1;
        // a started job's files are its program's
        if (r != 0) job.Discard();
        if (r == 0) M().lastOutput = path;
    }
    if (shown > 0 && s->window) CSL_PageGoto(s->window, shown);
    s->copies = kept;
    return r;
}

} // namespace vx::prn

using namespace vx::prn;

VX_BEGIN_DECLS

VX_EXPORT int32_t iPRN_Print(OBJ_Object* docwin, int32_t mode) {
    Guard g("iPRN_Print");
    if (g.refused()) return -1;
    PrintState* s = nullptr;
    OBJ_Object* o = StateFor(docwin, &s);
    if (!o) return -1;
    s->self = o;
    s->mode = mode;
    s->print = s->standardPrint = StandardPrint;
    const os::window::HWND focus = os::window::GetFocus();
    const int32_t msgMode = MSG_GetCurMode();
    PRN_RunRecord& run = M().run;
    // a page of a one-image file is its own root
    OBJ_Object* root = s->page ? OBJ_GetRootTrace(s->page, VX_HERE) : nullptr;
    const bool same = root && run.document == root && M().documentId &&
                      OBJ_GetObjectFromIDTrace(M().documentId, VX_HERE) == root;
    if (!same) {
        const int32_t count = PageCount(root);
        run = PRN_RunRecord{};
        run.document = root;
        M().documentId = root ? OBJ_GetObjectIDTrace(root, VX_HERE) : 0;
        run.firstPage = int16_t(count > 0 ? 1 : 0);
        run.lastPage = int16_t(count);
        // A one-page document switches the range off, so Pass prints just the current page; a new
        // document with 12 pages starts as 1 to 12.
        run.pageRange = count > 1;
    }
    run.selectionMask = docwin ? COM_BuildSelMask(docwin, s->page) : 0;
    run.showProgress = 1;
    int32_t r = iPRN_GetPrintInfo(s, nullptr) == 1 ? 0 : -1;
    if (r == 0) {
        const int32_t sheet = CDL_Print(&s->windowGui, o);
        if (sheet == -1) {
            MSG_DispError_Named(0, 0, 2384, 0, 0, __FILE__, __LINE__);
            r = -1;
        } else if (sheet == 0x8000) {
            r = kCancel;
        }
    }
    // the run's pen mask table stands in for the default of type 2 until the run ends
    PenMasks masks;
    if (r == 0) masks.Load(Print());
    // a preview spools nothing: only a print asks where its file goes
    if (r == 0 && mode != 2) r = AskPrintFile(s);
    // the state's choices are what the settings keep; its banner texts print first
    if (r == 0 || r == kCancel) iPRN_SetPrintInfo(s, nullptr);
    if (r == 0) {
        r = OpenPrinter(s);
        if (r == 0 && s->print) r = s->print(o);
        ClosePrinter(s);
    }
    // The destructor would do this too, but only after the state is gone and any error message has
    // been shown; the explicit call ends the swap with the run.
    masks.Restore();
    if (r == 0 || r == kCancel) iPRN_DeleteBannerInfo(s);
    DestroyState(o);
    if (focus) os::window::SetFocus(focus);
    Finish(docwin, r);
    if (r != 0 && r != kCancel) MSG_ChangeMode(msgMode);
    return r == kCancel ? 0 : int16_t(r);
}

VX_EXPORT int32_t iPRN_APIPrint(OBJ_Object* docwin, int32_t printType, int32_t rangeKind, int32_t first, int32_t last,
                                int32_t copies, int32_t mask, int32_t tile, int32_t scaleType, int32_t orientation,
                                int32_t banner) {
    Guard g("iPRN_APIPrint");
    if (g.refused()) return -1;
    PrintState* s = nullptr;
    OBJ_Object* o = StateFor(docwin, &s);
    if (!o) return -1;
    PRN_RunRecord& run = M().run;
    run.selectionMask = docwin ? COM_BuildSelMask(docwin, s->page) : 0;
    run.showProgress = 1;
    if (iPRN_GetPrintInfo(s, nullptr) != 1) {
        MSG_DispError_Named(0, 0, 2384, 0, 0, __FILE__, __LINE__);
        DestroyState(o);
        return -1;
    }
    if (banner) s->banner = 1;
    // Arguments override the settings only when they carry a value: copies of 0 or less, and -1
    // for scale or orientation, leave the configured choice.
    if (copies > 0) s->copies = int16_t(copies);
    if (scaleType != -1) s->scaleType = scaleType;
    if (orientation != -1) s->orientationMode = orientation;
    s->tile = tile;
    OBJ_Object* root = DocumentOf(s->page);
    const int32_t count = PageCount(root);
    const PRN_RunRecord before = run;
    if (!root || rangeKind == 1 || count == 1) {
        run.pageRange = 0;
    } else if (rangeKind == 3) {
        run.pageRange = 1, run.firstPage = 1, run.lastPage = int16_t(count);
    } else if (rangeKind == 2) {
        // Pages outside the document are refused, not trimmed: with 10 pages, a request for 8 to
        // 12 returns -1 and leaves the remembered range as it was.
        if (first < 1 || last < 1 || first > count || last > count || last < first) {
            run = before;
            DestroyState(o);
            return -1;
        }
        run.pageRange = 1, run.firstPage = int16_t(first), run.lastPage = int16_t(last);
    }
    // Recording root and id lets the next iPRN_Print of this document start from the range set
    // here. A null root never matches there, so a one-image file starts afresh.
    run.document = root;
    M().documentId = root ? OBJ_GetObjectIDTrace(root, VX_HERE) : 0;
    (void)mask;
    int32_t r = PageLoop(o, printType, run.selectionMask);
    ClosePrinter(s);
    DestroyState(o);
    Finish(docwin, r);
    return r == kCancel ? 0 : int16_t(r);
}

VX_EXPORT int32_t iPRN_PrintArea(OBJ_Object* docwin, OBJ_Object* page, int32_t x1, int32_t x2, int32_t y1, int32_t y2,
                                 int32_t banner) {
    Guard g("iPRN_PrintArea");
    if (g.refused()) return -1;
    PrintState* s = nullptr;
    OBJ_Object* o = StateFor(docwin, &s);
    if (!o) return -1;
    if (page) s->page = page;
    int32_t r = iPRN_GetPrintInfo(s, nullptr) == 1 ? 0 : -1;
    PRN_RunRecord& run = M().run;
    run.pageRange = 0;
    // The page itself is recorded, not its root, so the next iPRN_Print on a document with pages
    // finds no match and builds its range anew.
    run.document = s->page;
    run.selectionMask = kAreaMask;
    run.showProgress = 1;
    s->copies = 1;
    // RemotePage reads this rectangle when the mask is kAreaMask, so it must be filled before
    // PrintOnePage runs.
    M().area[0] = x1, M().area[1] = x2, M().area[2] = y1, M().area[3] = y2;
    if (r == 0) {
        if (const char* name = reinterpret_cast<const char*>(ISL_GetProperty(DocumentOf(s->page), DOC_PROP_NAME)))
            SetDocumentName(s, name);
        if (banner) s->banner = 1;
        r = OpenPrinter(s);
        // Goes straight to one page, past PageLoop: no range, no repeated copies and no job file.
        if (r == 0) r = PrintOnePage(o, 0, kAreaMask, 1, 1);
        ClosePrinter(s);
    }
    DestroyState(o);
    return r == kCancel ? 0 : int16_t(r);
}

VX_EXPORT int32_t iPRN_APIBatchPrint(OBJ_Object* list) {
    Guard g("iPRN_APIBatchPrint");
    if (g.refused()) return -1;
    if (!list) return -1;
    PrintState* s = nullptr;
    OBJ_Object* o = NewState(&s);
    if (!o) return -1;
    M().run.showProgress = 1;
    int32_t r = iPRN_GetPrintInfo(s, nullptr) == 1 ? 0 : -1;
    const CFG_PrintSettings* p = Print();
    OBJ_Object* windows = r == 0 ? VIW_NewDocumentWindows(list, 1) : nullptr;
    const int32_t n = windows ? OBJ_ListGetCountTrace(windows, VX_HERE) : 0;
    for (int32_t k = 0; k < n; ++k) {
        OBJ_Object* docwin = OBJ_ListGetObjectTrace(windows, k, VX_HERE);
        if (!docwin) continue;
        // One state serves the whole list, so window, page and window handle are pointed at each
        // document in turn before its PageLoop.
        s->window = docwin;
        s->page = PageOf(docwin);
        s->windowGui.hwnd = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
        OBJ_Object* root = DocumentOf(s->page);
        const int32_t count = PageCount(root);
        PRN_RunRecord& run = M().run;
        run.document = root;
        run.pageRange = count > 1;
        run.firstPage = 1, run.lastPage = int16_t(count);
        r = PageLoop(o, 0, p ? p->printRange : 0);
        ClosePrinter(s);
        // The state goes on to the next document, so this one's failure mark and views are dropped
        // first, while the windows still exist.
        s->failed = 0;
        DOC_DestroyViewDescriptors(o, 0);
    }
    if (windows) OBJ_DestroyObjectTrace(windows, VX_HERE);
    DestroyState(o);
    if (r != 0 && r != kCancel) MSG_DispError_Named(0, 0, 2383, 0, 0, __FILE__, __LINE__);
    return r == kCancel ? 0 : int16_t(r);
}

VX_END_DECLS
