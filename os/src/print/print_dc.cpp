// Printer contexts and jobs: the page surface, the call order, the abort procedure, the
// page file and the job's journal line.
#include "print_internal.h"
#include "print_cups.h"

#include "os/folders.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "os/path.h"
#include "os/safefile.h"
#include "../gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace os::print {

namespace {

using internal::Geometry;
using os::bitmap::HBITMAP;

// Implements printer device contexts and carries print jobs through them. CreateDCA ties an HDC to
// a PrinterDc in the shared g_print state and selects a page bitmap into it. StartDocA opens the
// output, StartPage whitens the bitmap, EndPage passes its pixels to the job's writer, and EndDoc
// or AbortDoc closes the job through EndJob, which keeps, sends or discards the file. The flags
// inDoc, inPage and cancelled record the stage, and calls out of order are refused. CapsOf and
// Gone are hooks for capability queries and for a context's end.
struct Job {
    int id = 0;
    std::string docName, file;
    std::string reserved;        // a spool name made for this job, removed when it fails
    os::safefile::Pending pending;
    std::unique_ptr<internal::PageWriter> writer;
    std::string sizes;
    int pages = 0;
    bool toCups = false;         // the finished PDF goes to the printer's CUPS destination
};

// g is computed from printer and dm, and surface is made to g's size, so these have to change
// together, as in ResetDCA. cancelled means EndPage has already ended the job; it holds until
// EndDoc, AbortDoc or the next StartDocA.
struct PrinterDc {
    os::printer::Printer printer;
    DevMode dm;
    Geometry g;
    HBITMAP surface = 0;
    AbortProc abort = nullptr;
    bool inDoc = false, inPage = false, cancelled = false;
    Job job;
};

struct PrintState {
    std::map<HDC, std::unique_ptr<PrinterDc>> dcs;
    int nextJob = 1;
    std::string spool;
    bool hooked = false;
    std::map<HPRINTER, std::string> handles;   // OpenPrinterA's
    HPRINTER nextHandle = 0x5000;
} g_print;

PrinterDc* Find(HDC dc) {
    auto it = g_print.dcs.find(dc);
    return it == g_print.dcs.end() ? nullptr : it->second.get();
}

// False means the query is not answered here, either because the context is no printer's or
// because the index is not handled.
bool CapsOf(HDC dc, int index, int* out) {
    PrinterDc* p = Find(dc);
    if (!p) return false;
    const Geometry& g = p->g;
    // Pixels to whole millimetres, rounded: 2400 pixels at 300 dpi are 203.2 mm, reported as 203.
    auto mm = [](int32_t px, int32_t dpi) { return static_cast<int>(std::lround(px * 25.4 / dpi)); };
    switch (index) {
    case os::gdi::TECHNOLOGY: *out = DT_RASPRINTER; return true;
    case os::gdi::HORZSIZE: *out = mm(g.horzRes, g.dpiX); return true;
    case os::gdi::VERTSIZE: *out = mm(g.vertRes, g.dpiY); return true;
    case os::gdi::HORZRES:
    case os::gdi::DESKTOPHORZRES: *out = g.horzRes; return true;
    case os::gdi::VERTRES:
    case os::gdi::DESKTOPVERTRES: *out = g.vertRes; return true;
    case os::gdi::LOGPIXELSX: *out = g.dpiX; return true;
    case os::gdi::LOGPIXELSY: *out = g.dpiY; return true;
    case os::gdi::PHYSICALWIDTH: *out = g.physW; return true;
    case os::gdi::PHYSICALHEIGHT: *out = g.physH; return true;
    case os::gdi::PHYSICALOFFSETX: *out = g.offX; return true;
    case os::gdi::PHYSICALOFFSETY: *out = g.offY; return true;
    // The axes are crossed on purpose: a pixel gets narrower as dpiX grows. At 600 by 300 dpi the
    // aspect is 300 to 600, a pixel half as wide as it is tall.
    case os::gdi::ASPECTX: *out = g.dpiY; return true;
    case os::gdi::ASPECTY: *out = g.dpiX; return true;
    case os::gdi::ASPECTXY: *out = static_cast<int>(std::lround(std::hypot(g.dpiX, g.dpiY))); return true;
    // -1 is the platform's answer for a device with more colours than a palette can count.
    case os::gdi::NUMCOLORS: *out = g.mono ? 2 : -1; return true;
    case os::gdi::COLORRES:
    case os::gdi::SIZEPALETTE: *out = 0; return true;
    case os::gdi::RASTERCAPS:
        *out = os::gdi::RC_BITBLT | os::gdi::RC_BITMAP64 | os::gdi::RC_GDI20_OUTPUT | os::gdi::RC_DI_BITMAP |
               os::gdi::RC_DIBTODEV | os::gdi::RC_STRETCHBLT | os::gdi::RC_STRETCHDIB;
        return true;
    default: return false;
    }
}

bool EndJob(PrinterDc& p, bool aborted);

// Ends an open job as aborted before anything is freed, because EndJob still needs the entry for
// the journal line. Contexts without an entry are ignored, so the hook can be called for any of
// them.
void Gone(HDC dc) {
    auto it = g_print.dcs.find(dc);
    if (it == g_print.dcs.end()) return;
    PrinterDc& p = *it->second;
    if (p.inDoc) EndJob(p, true);
    os::bitmap::DeleteObject(p.surface);
    g_print.dcs.erase(it);
}

// A new page surface of the geometry, selected into the context in place of the old one.
bool MakeSurface(HDC dc, PrinterDc& p) {
    HBITMAP b;
    if (p.g.mono) {
        b = os::bitmap::CreateBitmap(p.g.horzRes, p.g.vertRes, 1, 1, nullptr);
    } else {
        os::bitmap::BitmapInfoHeader h;
        h.width = p.g.horzRes;
        // A negative height makes the bitmap top-down, with row 0 at the top of the page.
        h.height = -p.g.vertRes;
        h.bitCount = 32;
        b = os::bitmap::CreateDIBitmap(0, &h, 0, nullptr, nullptr, os::bitmap::DIB_RGB_COLORS);
    }
    // Leaves the old surface selected and intact, which is what lets ResetDCA go back to its
    // former mode.
    if (!b) return false;
    // The new bitmap is selected before the old one is deleted, so the context never holds a
    // deleted bitmap.
    os::bitmap::SelectObject(dc, b);
    if (p.surface) os::bitmap::DeleteObject(p.surface);
    p.surface = b;
    return true;
}

void ClearSurface(PrinterDc& p) {
    os::bitmap::detail::SurfaceRef s;
    if (os::bitmap::detail::BitmapSurface(p.surface, &s)) {
        // All bits set is white in the 32-bit surface and in the 1-bit one alike, so one fill
        // serves both.
        memset(s.pixels, 0xFF, static_cast<size_t>(s.rowBytes) * static_cast<size_t>(s.height));
        s.Mark(0, s.height);
    }
}

// Reads the job's fields, so it has to run before EndJob resets them. An aborted job shows an
// empty file name, and a job without pages shows "-" for its sizes.
std::string JournalLine(const PrinterDc& p, bool aborted) {
    const DevMode& d = p.dm;
    std::string s = "job=" + std::to_string(p.job.id) + " printer=" + os::journal::Quote(p.printer.name) +
                    " doc=" + os::journal::Quote(p.job.docName) + " orientation=" + std::to_string(d.orientation) +
                    " paper=" + std::to_string(d.paperSize) + " width=" + std::to_string(p.g.paperW10) +
                    " length=" + std::to_string(p.g.paperH10) + " copies=" + std::to_string(d.copies) +
                    " source=" + std::to_string(d.defaultSource) + " color=" + std::to_string(d.color) +
                    " dpi=" + std::to_string(p.g.dpiX) + "x" + std::to_string(p.g.dpiY) +
                    " pages=" + std::to_string(p.job.pages) + " sizes=" + (p.job.sizes.empty() ? "-" : p.job.sizes) +
                    " file=" + os::journal::Quote(aborted ? std::string() : p.job.file) +
                    " aborted=" + (aborted ? "1" : "0");
    return s;
}

// Ends the job: the page file is kept only when it is complete. False when a job with
// pages could not be written.
bool EndJob(PrinterDc& p, bool aborted) {
    bool ok = !aborted && p.job.pages > 0 && p.job.writer && p.job.writer->Finish();
    // The writer was given pending's descriptor, so it is destroyed before Commit or Abandon deals
    // with the file.
    p.job.writer.reset();
    if (ok)
        ok = os::safefile::Commit(p.job.pending);
    else
        os::safefile::Abandon(p.job.pending);
    // Removes the placeholder that ReserveSpoolName created. A path the caller chose is never in
    // reserved and is not deleted here.
    if (!ok && !p.job.reserved.empty()) unlink(p.job.reserved.c_str());
    if (ok && p.job.toCups) {
        // the spool file was only the document's carrier: sent or not, it goes
        int id = 0;
        std::string error;
        ok = cups::Send(p.printer, p.dm, p.job.docName, p.job.file, &id, &error);
        unlink(p.job.file.c_str());
        os::journal::Record("print", "cups job=" + std::to_string(p.job.id) + " destination=" +
                                         os::journal::Quote(p.printer.destination) + " id=" + std::to_string(id) +
                                         " pages=" + std::to_string(p.job.pages) +
                                         (ok ? std::string(" sent") : " failed " + os::journal::Quote(error)));
        // Replaces the deleted spool path in the journal with the server's job number, for example
        // "cups:42".
        if (ok) p.job.file = "cups:" + std::to_string(id);
    }
    // Having no pages is not a failure: EndDoc right after StartDocA leaves no file and still
    // returns 1. A job with pages that could not be finished, committed or sent is journalled as
    // aborted and returns false.
    bool failed = !ok && !aborted && p.job.pages > 0;
    if (failed) aborted = true;
    if (!ok && !aborted) p.job.file.clear();   // a job without pages leaves no file
    os::journal::Record("print", JournalLine(p, aborted));
    p.inDoc = p.inPage = false;
    p.job = Job{};
    return !failed;
}

bool EnsureSpool(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of the folder is refused, as is a
    // folder owned by another user.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // Takes away access for group and others when an existing folder grants it.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

// A new spool name, made exclusively so that no other file is ever taken over.
std::string ReserveSpoolName(int job, const char* ext) {
    std::string dir = SpoolFolder();
    if (!EnsureSpool(dir)) return {};
    // Job numbers start at 1 in each process, so names from earlier runs may still exist. Job 3
    // tries "job3.pdf", then "job3-1.pdf", and so on up to "job3-9999.pdf".
    for (int n = 0; n < 10000; ++n) {
        std::string name = os::path::Join(dir, "job" + std::to_string(job) + (n ? "-" + std::to_string(n) : "") + ext);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The empty file stays behind to hold the name until the job replaces or removes it.
            close(fd);
            return name;
        }
        // Just a taken name is worth another try; any other error would meet the next name as
        // well.
        if (errno != EEXIST) return {};
    }
    return {};
}

int Fail(uint32_t error) {
    SetLastError(error);
    return SP_ERROR;
}

} // namespace

std::string SpoolFolder() {
    // An empty setting means the default, so SetSpoolFolder with an empty string goes back to it.
    return g_print.spool.empty() ? os::path::Join(os::folders::AppData(), "spool") : g_print.spool;
}
void SetSpoolFolder(const std::string& dir) { g_print.spool = dir; }

HDC CreateDCA(const std::string&, const std::string& deviceName, const std::string&, const uint8_t* devMode,
              size_t devModeSize) {
    auto p = std::make_unique<PrinterDc>();
    if (!os::printer::Find(deviceName, &p->printer)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return 0;
    }
    // The caller's device mode is merged over the printer's defaults, so fields it does not supply
    // still have values when the geometry is computed.
    p->dm = internal::DefaultDevMode(p->printer);
    if (devMode) {
        DevMode given;
        if (!ReadDevMode(devMode, devModeSize, &given)) return 0;
        internal::MergeDevMode(p->printer, given, &p->dm);
    }
    p->g = internal::GeometryOf(p->printer, p->dm);
    // The hooks serve all contexts, so they are installed once, with the first printer context.
    if (!g_print.hooked) {
        os::bitmap::detail::SetForeignDcHooks(&CapsOf, &Gone);
        g_print.hooked = true;
    }
    HDC dc = os::bitmap::CreateCompatibleDC(0);
    if (!dc) return 0;
    if (!MakeSurface(dc, *p)) {
        // The context is not in the map yet, so Gone would find nothing to clean up here.
        os::bitmap::DeleteDC(dc);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ClearSurface(*p);
    g_print.dcs[dc] = std::move(p);
    return dc;
}

bool IsPrinterDC(HDC dc) { return Find(dc) != nullptr; }

namespace internal {
HPRINTER AddPrinterHandle(const std::string& name) {
    HPRINTER h;
    do {
        h = g_print.nextHandle++;
        // When the counter wraps to zero it starts again at 0x5000. The loop then skips zero and
        // handles still in use, so a live handle is never given out twice.
        if (g_print.nextHandle == 0) g_print.nextHandle = 0x5000;
    } while (h == 0 || g_print.handles.count(h));
    g_print.handles[h] = name;
    return h;
}
bool PrinterHandleName(HPRINTER h, std::string* name) {
    auto it = g_print.handles.find(h);
    if (it == g_print.handles.end()) return false;
    *name = it->second;
    return true;
}
bool DropPrinterHandle(HPRINTER h) { return g_print.handles.erase(h) != 0; }

bool PrinterOfDc(HDC dc, os::printer::Printer* out) {
    PrinterDc* p = Find(dc);
    if (p && out) *out = p->printer;
    return p != nullptr;
}
} // namespace internal

bool GetDevMode(HDC dc, DevMode* out) {
    PrinterDc* p = Find(dc);
    if (!p) return false;
    if (out) *out = p->dm;
    return true;
}

// The procedure belongs to the context, not the job: it stays for later documents, and null turns
// it off.
int SetAbortProc(HDC dc, AbortProc proc) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    p->abort = proc;
    return 1;
}

int StartDocA(HDC dc, const DocInfo& info) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (p->inDoc) return Fail(ERROR_INVALID_PARAMETER);
    // Built in a local and moved into the context at the end, so a failed start leaves the context
    // as it was. The job number is used up even then.
    Job job;
    job.id = g_print.nextJob++;
    job.docName = info.docName;
    bool tiff = p->printer.output == os::printer::Output::Tiff;
    // a CUPS printer prints to a file like the PDF printer when asked to
    job.toCups = p->printer.output == os::printer::Output::Cups && info.output.empty();
    if (info.output.empty()) {
        job.reserved = ReserveSpoolName(job.id, tiff ? ".tif" : ".pdf");
        if (job.reserved.empty()) return Fail(ERROR_ACCESS_DENIED);
        job.file = job.reserved;
    } else {
        job.file = info.output;
    }
    // Each failure from here on has to undo the steps before it: the reserved name, and after this
    // call the pending file as well.
    if (!os::safefile::Begin(job.file, job.pending)) {
        if (!job.reserved.empty()) unlink(job.reserved.c_str());
        return Fail(ERROR_ACCESS_DENIED);
    }
    job.writer = tiff ? internal::NewTiffWriter(job.pending.fd) : internal::NewPdfWriter(job.pending.fd);
    if (!job.writer) {
        os::safefile::Abandon(job.pending);
        if (!job.reserved.empty()) unlink(job.reserved.c_str());
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    p->job = std::move(job);
    p->inDoc = true;
    p->inPage = false;
    // A new document clears a cancellation that neither EndDoc nor AbortDoc has picked up.
    p->cancelled = false;
    SetLastError(ERROR_SUCCESS);
    return p->job.id;
}

int StartPage(HDC dc) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (p->cancelled) return Fail(ERROR_PRINT_CANCELLED);
    if (!p->inDoc || p->inPage) return Fail(ERROR_INVALID_PARAMETER);
    ClearSurface(*p);
    p->inPage = true;
    return 1;
}

int EndPage(HDC dc) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (p->cancelled) return Fail(ERROR_PRINT_CANCELLED);
    if (!p->inPage) return Fail(ERROR_INVALID_PARAMETER);
    // Cleared first, so the page counts as closed on every path below, including the failures.
    p->inPage = false;
    // Asked before the page is written, so a refusal drops this page along with the whole job.
    if (p->abort && p->abort(dc, 0) == 0) {
        EndJob(*p, true);
        p->cancelled = true;
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_APPABORT;
    }
    os::bitmap::detail::SurfaceRef s;
    if (!os::bitmap::detail::BitmapSurface(p->surface, &s)) return Fail(ERROR_INVALID_HANDLE);
    internal::Page page;
    page.pixels = s.pixels;
    page.rowBytes = s.rowBytes;
    page.bits = s.bits;
    // The geometry travels with each page, since ResetDCA may change it between pages of one
    // document.
    page.g = p->g;
    // The device makes the copies its mode asks for, each page repeated as a driver does;
    // a CUPS queue is handed the count instead.
    const int copies = p->job.toCups || !(p->dm.fields & DM_COPIES) ? 1 : std::max<int>(1, p->dm.copies);
    for (int k = 0; k < copies; ++k) {
        // Copies repeat page by page: with two copies, pages 1 and 2 are written as 1, 1, 2, 2,
        // and pages counts four.
        if (!p->job.writer->AddPage(page)) {
            EndJob(*p, true);
            p->cancelled = true;
            SetLastError(ERROR_ACCESS_DENIED);
            return SP_OUTOFDISK;
        }
        ++p->job.pages;
        if (!p->job.sizes.empty()) p->job.sizes += ",";
        p->job.sizes += std::to_string(p->g.physW) + "x" + std::to_string(p->g.physH);
    }
    return 1;
}

int EndDoc(HDC dc) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (p->cancelled) {
        // The job has already ended, so this call just reports it once and frees the context for a
        // new document.
        p->cancelled = false;
        return Fail(ERROR_PRINT_CANCELLED);
    }
    if (!p->inDoc) return Fail(ERROR_INVALID_PARAMETER);
    // A page left open is finished first. If that fails, its code is returned and the cancelled
    // mark is cleared, since EndDoc is itself the closing call.
    if (p->inPage) {
        int r = EndPage(dc);
        if (r <= 0) {
            p->cancelled = false;
            return r;
        }
    }
    return EndJob(*p, false) ? 1 : Fail(ERROR_ACCESS_DENIED);
}

int AbortDoc(HDC dc) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    if (p->cancelled) {   // the abort procedure already ended the job
        p->cancelled = false;
        // Counts as success, because the job the caller wants gone is already gone.
        return 1;
    }
    if (!p->inDoc) return Fail(ERROR_INVALID_PARAMETER);
    EndJob(*p, true);
    return 1;
}

HDC ResetDCA(HDC dc, const uint8_t* devMode, size_t devModeSize) {
    PrinterDc* p = Find(dc);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Refused inside a page, since the surface being drawn on would be replaced. Between pages it
    // is allowed, so one document can mix paper sizes and orientations.
    if (p->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DevMode given;
    if (!ReadDevMode(devMode, devMode ? devModeSize : 0, &given)) return 0;
    // Merged over the current mode, not the printer's defaults, so earlier settings carry on
    // unless given anew.
    DevMode d = p->dm;
    internal::MergeDevMode(p->printer, given, &d);
    Geometry old = p->g;
    DevMode oldDm = p->dm;
    p->dm = d;
    p->g = internal::GeometryOf(p->printer, d);
    // MakeSurface reads the geometry from p, so the new values go in first and are put back when
    // it fails.
    if (!MakeSurface(dc, *p)) {
        p->dm = oldDm;
        p->g = old;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ClearSurface(*p);
    return dc;
}

int Escape(HDC dc, int escape, size_t inSize, const void* in, size_t outSize, void* out) {
    PrinterDc* p = Find(dc);
    if (!p) return Fail(ERROR_INVALID_HANDLE);
    // Assembles the value byte by byte, lowest first, so the caller's buffer needs no alignment.
    auto get32 = [](const void* v) {
        const auto* b = static_cast<const uint8_t*>(v);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    };
    auto put32 = [](void* v, int32_t x) {
        auto* b = static_cast<uint8_t*>(v);
        // Lowest byte first, the reverse of get32: 5100, which is 0x13EC, is stored as EC 13 00
        // 00.
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i));
    };
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!in || inSize < 4) return 0;
        uint32_t e = get32(in);
        return e == QUERYESCSUPPORT || e == GETPHYSPAGESIZE || e == GETPRINTINGOFFSET || e == GETSETPRINTORIENT;
    }
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET:
        // Two 32-bit values, x then y, need eight bytes; a smaller buffer is refused before
        // anything is written.
        if (!out || outSize < 8) return Fail(ERROR_INSUFFICIENT_BUFFER);
        put32(out, escape == GETPHYSPAGESIZE ? p->g.physW : p->g.offX);
        put32(static_cast<uint8_t*>(out) + 4, escape == GETPHYSPAGESIZE ? p->g.physH : p->g.offY);
        return 1;
    case GETSETPRINTORIENT: {
        int previous = p->dm.orientation;
        // Without input this is a plain query. Setting the orientation already in force changes
        // nothing and so works even inside a page, while a real change goes through ResetDCA and
        // its rules.
        if (in && inSize >= 4) {
            uint32_t o = get32(in);
            if (o != DMORIENT_PORTRAIT && o != DMORIENT_LANDSCAPE) return Fail(ERROR_INVALID_PARAMETER);
            if (static_cast<int>(o) != previous) {
                DevMode d = p->dm;
                // Marks the orientation as the one field supplied, so the merge in ResetDCA has no
                // other field flagged.
                d.fields = DM_ORIENTATION;
                d.orientation = static_cast<int16_t>(o);
                uint8_t block[kDevModeSize];
                WriteDevMode(d, block, sizeof block);
                if (!ResetDCA(dc, block, sizeof block)) return SP_ERROR;
            }
        }
        // Read before the change, so the caller gets the old orientation and can restore it later.
        return previous;
    }
    default: return 0;
    }
}

} // namespace os::print
