// Scanning: one pipeline from the driver's buffers through the decoder of the scanner's data
// code, doubling of half-resolution data, the look-back queue, the turn, cleaning and skew
// measurement into a raster store and a raster file, with a live view and an overview
// painted beside. A G4 scan into a G4 file without processing or previews goes to the file
// undecoded. The scan's state lives while the scan runs: a change without a running scan
// does nothing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "os/safefile.h"
#include "pil_scan.h"
#include "vx/pil.h"
#include "deskew.h"
#include "despeck.h"
#include "filters.h"
#include "clip.h"
#include "mark_colour.h"
#include "mark_stages.h"
#include "os/bitmap.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "scanstages.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "stage_util.h"

namespace {

using namespace vx::mark;

struct ScanState {
    bool running;
    Trans* buffer;
    Trans* ctx;
    Trans* vrle;
    Trans* liveClip;
    Trans* livePainter;
    Trans* overviewPainter;
    int32_t viewLeft, viewRight; // the live view's columns
    int32_t firstColumn;
    int32_t direction;
} g_scan{};

// The client size of a preview window, 0 x 0 when it is none.
os::window::Rect ClientOf(const VXLPARAM* record) {
    os::window::Rect r{};
    const auto h = record ? os::window::HWND(record[1]) : os::window::HWND(0);
    if (!h || !os::window::IsWindow(h) || !os::window::GetClientRect(h, &r)) return os::window::Rect{};
    return r;
}

// The colour maps a scan's previews make, freed with the scan.
struct PreviewMaps {
    SEL_CLOR* grey = nullptr;
    SEL_CLOR* display = nullptr; // the screen's palette when it has one
    MPL_Map* overview = nullptr;
    ~PreviewMaps() {
        if (grey) SEL_CLOR_Free(grey);
        if (display) SEL_CLOR_Free(display);
        if (overview) MPL_FreeMap(overview);
    }
    // A screen of 8 bits or fewer shows colour through the engine's default palette.
    bool MakeDisplay() {
        os::bitmap::HDC screen = os::bitmap::GetDC(0);
        const int bits = os::bitmap::GetDeviceCaps(screen, os::bitmap::BITSPIXEL) *
                         os::bitmap::GetDeviceCaps(screen, os::bitmap::PLANES);
        os::bitmap::ReleaseDC(0, screen);
        if (bits > 8) return true;
        display = SEL_CLOR_Alloc(256);
        if (!display) return false;
        SEL_CLOR_SetDefault(display, SEL_CLOR_DEFAULT_STOCK_CUBE);
        return true;
    }
    // The 64 greys from black to white the previews of grey lines paint with.
    SEL_CLOR* Grey() {
        if (!grey && (grey = SEL_CLOR_Alloc(64)) != nullptr) {
            grey->coloursUsed = 64;
            grey->bits = 8;
            grey->greyKind = 1;
            SEL_CLOR_SetContinuosColours(grey, SEL_CLOR_EGFtoSEL(0), SEL_CLOR_EGFtoSEL(0xFFFFFF), 1);
        }
        return grey;
    }
};

bool GreyRamp(const SEL_CLOR* c) { return c && c->greyKind == 1; }

int32_t NearestWhite(const SEL_CLOR* c) {
    if (!c || !c->entries) return 255;
    const int32_t i = SEL_CLOR_GetNearestIndex(c, 0xFFFFFF, 0);
    return i >= 0 && i < 256 ? i : 255;
}

// The live view: the columns from the first column on as wide as the window less its
// margin, every line, painted a band at a time and scrolling.
int32_t OpenLiveView(PipeLine* p, const os::window::Rect& client, COM_GUI* gui, int32_t form, int32_t lines,
                     int32_t pixels, int32_t maxBits, int32_t dataCode, SEL_CLOR* palette, PreviewMaps& maps) {
    const int32_t tw = client.right - 12, th = client.bottom - 12;
    if (tw < 1 || th < 1) return 0;
    if (form == TRL_8BIT && palette && !GreyRamp(palette)) return 0;
    const int32_t band = pil_ScanLiveBand(client.bottom);
    RSL_Rect view{g_scan.firstColumn, g_scan.firstColumn + tw - 1, 0, lines == INT_MAX ? INT_MAX : lines - 1};
    const MPL_Rect target{6, 6 + tw - 1, 6, 6 + th - 1};
    int32_t l = 0, w = 0, err = 0;
    if (form == TRL_TBL) {
        err |= iTRL_OpenClip(p, &view, lines, pixels, &l, &w);
        g_scan.liveClip = ICL_GetCurTrans(p);
        err |= iTRL_OpenPaintDC(p, &target, 0, gui, band, nullptr, TRL_TBL, 1);
    } else if (form == TRL_8BIT) {
        err |= iTRL_OpenClip8Bit(p, &view, lines, pixels, &l, &w, 255);
        g_scan.liveClip = ICL_GetCurTrans(p);
        err |= iTRL_Open8BitShift(p);
        err |= iTRL_OpenPaintDC(p, &target, 0, gui, band, maps.Grey(), TRL_8BIT, 1);
    } else {
        err |= iTRL_OpenRGBtoBitPlanes(p, maxBits, pixels, dataCode == 9 ? 8448 : 0, 0);
        err |= iTRL_OpenClip8Bit(p, &view, lines, pixels, &l, &w, 255);
        g_scan.liveClip = ICL_GetCurTrans(p);
        if (maps.display) {
            err |= iTRL_Open24BitTo8Bit(p, w, maps.display, 1);
            err |= iTRL_OpenPaintDC(p, &target, 0, gui, band, maps.display, TRL_8BIT, 1);
        } else {
            err |= iTRL_OpenPaintDC(p, &target, 0, gui, band, nullptr, TRL_PLANES, 1);
        }
    }
    if (err == 0) {
        g_scan.livePainter = ICL_GetCurTrans(p);
        g_scan.viewLeft = view.firstPixel, g_scan.viewRight = view.lastPixel;
    }
    return err;
}

// The overview: the whole scan fitted into the window less its margins, in bands of 5;
// its pixels are as wide as they are high on the page, whatever the two resolutions. A
// scan of open length is fitted by its width and painted until the window is full.
int32_t OpenOverview(PipeLine* p, const os::window::Rect& client, COM_GUI* gui, int32_t form, int32_t lines,
                     int32_t pixels, int32_t maxBits, int32_t dataCode, int32_t xres, int32_t yres,
                     SEL_CLOR* palette, PreviewMaps& maps) {
    const int32_t tw = client.right - 19, th = client.bottom - 19;
    if (tw < 1 || th < 1) return 0;
    const bool openLength = lines == INT_MAX;
    MPL_Map* m = maps.overview = MPL_AllocMap();
    if (!m) return -1;
    if (MPL_SetElemMap(xres > 0 ? xres : 0, yres > 0 ? yres : 0, 0, 0, m) != 0) return -1;
    // The page's size in page units, from the scan's pixels at its resolutions (an open
    // length measured over 1,000 lines).
    const int32_t measured = openLength ? 1000 : lines;
    MPL_SetCOMPloc(0, 0, pixels, measured, m);
    MPL_Rect comp{0, pixels - 1, 0, measured - 1}, work{}, page{};
    MPL_COMPtoWORK(&comp, &work, m);
    MPL_WORKtoPAGE(&work, &page, m);
    const double pageW = std::abs(double(page.x2) - page.x1) + 1, pageH = std::abs(double(page.y2) - page.y1) + 1;
    const double scale = openLength ? tw / pageW : std::min(tw / pageW, th / pageH);
    if (!(scale > 0) || MPL_SetMapExact(scale, 1.0, 0, 0, m, 32767) != 0) return -1;
    if (openLength) {
        // As many lines as fill the window; the overview's branch ends with them.
        const double perLine = scale * pageH / measured;
        const int64_t fill = perLine > 0 ? int64_t(std::ceil(th / perLine)) : 1;
        const int32_t n = int32_t(std::clamp<int64_t>(fill, 1, INT_MAX - 1));
        MPL_SetCOMPloc(0, 0, pixels, n, m);
        comp.y2 = n - 1;
        MPL_COMPtoWORK(&comp, &work, m);
    }
    MPL_Rect disp{};
    MPL_WORKtoDISP(&work, &disp, m);
    const int32_t w = std::clamp(std::abs(disp.x2 - disp.x1) + 1, 1, tw);
    const int32_t l = std::clamp(std::abs(disp.y2 - disp.y1) + 1, 1, th);
    MPL_SetDISPsize(w, l, m);
    MPL_Rect mer{};
    MPL_GetMER(&mer, m);
    MPL_SetDISPloc(&mer, m);
    const MPL_Rect shown{0, w - 1, 0, l - 1}, target{6, 6 + w - 1, 6, 6 + l - 1};
    int32_t err = 0;
    if (form == TRL_TBL) {
        err |= TRL_OpenScaleTT(p, &comp, &shown, m, pixels > 10 * tw ? 1 : 0, 0);
        err |= iTRL_OpenPaintDC(p, &target, 0, gui, 5, nullptr, TRL_TBL, 0);
    } else if (form == TRL_8BIT) {
        SEL_CLOR* grey = maps.Grey();
        const int32_t white = NearestWhite(GreyRamp(palette) ? palette : grey);
        err |= iTRL_OpenScale8Bit(p, &comp, &shown, m, nullptr, white, 1);
        err |= iTRL_Open8BitShift(p);
        err |= iTRL_OpenPaintDC(p, &target, 0, gui, 5, grey, TRL_8BIT, 0);
    } else {
        err |= iTRL_OpenRGBtoBitPlanes(p, maxBits, pixels, dataCode == 9 ? 8448 : 0, 0);
        err |= iTRL_OpenScale24Bit(p, &comp, &shown, m, 0xFFFFFF, 1);
        if (maps.display) {
            err |= iTRL_Open24BitTo8Bit(p, w, maps.display, 1);
            err |= iTRL_OpenPaintDC(p, &target, 0, gui, 5, maps.display, TRL_8BIT, 0);
        } else {
            err |= iTRL_OpenPaintDC(p, &target, 0, gui, 5, nullptr, TRL_PLANES, 0);
        }
    }
    if (err == 0) g_scan.overviewPainter = ICL_GetCurTrans(p);
    return err;
}

// Degrees to radians by the factor the scan's turn has always used.
constexpr double kDegree = 3.1415926534 / 180;

using vx::mark::Tell;

// The scan's file: written into a temporary beside the target that takes the target's place
// only when the whole scan got there, so a failed scan leaves the old file as it was and
// no file cut short where there was none.
class ScanFile {
public:
    ScanFile() = default;
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;
    ~ScanFile() { Drop(); }

    // The temporary opened for writing; NULL when the target's folder takes no new file.
    OBJ_Object* Open(const char* fileName) {
        char folder[FLR_FOLDER_SIZE] = "", name[FLR_NAME_SIZE] = "";
        if (FLR_SplitPath(fileName, folder, name) != 0 || !name[0]) return nullptr;
        snprintf(name_, sizeof name_, "%s", name);
        FLR_FileSpec temp{};
        snprintf(temp.folder, sizeof temp.folder, "%s", folder);
        // Made exclusively (0600), so nobody else's file is written through.
        if (FLR_GetUniqueFname(&temp, "TMP") != 0) return nullptr;
        storage_ = FLR_CreateFileStorage(&temp, 0, 0);
        if (!storage_) {
            FLR_DeleteFile(&temp);
            return nullptr;
        }
        // A scratch storage is written in place and deleted with its storage unless committed.
        FLR_SetFlags(storage_, FLR_FLAG_TEMPORARY);
        if (FLR_Open(storage_, FLR_WRITE | FLR_RANDOM, &handle_) != 0) handle_ = nullptr;
        return handle_;
    }

    // Syncs the temporary and renames it over the target, which keeps its permissions.
    bool Commit() {
        if (!handle_) return false;
        const int fd = FLR_GetFileHandle(handle_); // flushes what the handle holds back
        char link[64], temp[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = fd > 0 ? ::readlink(link, temp, sizeof temp - 1) : -1;
        const int own = fd > 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        const bool closed = FLR_Close(handle_) == 0;
        handle_ = nullptr;
        if (n <= 0 || own < 0 || !closed) {
            if (own >= 0) ::close(own);
            return false;
        }
        temp[n] = 0;
        os::safefile::Pending p;
        p.fd = own;
        p.named = temp;
        const size_t slash = p.named.rfind('/');
        p.target = (slash == std::string::npos ? std::string() : p.named.substr(0, slash + 1)) + name_;
        // A linked target is replaced where the link points.
        if (char* real = ::realpath(p.target.c_str(), nullptr)) {
            p.target = real;
            free(real);
        }
        const bool ok = os::safefile::Commit(p); // deletes the temporary on failure
        if (ok) FLR_SetFlags(storage_, 0);
        return ok;
    }

    // Closes and deletes the temporary; the target stays as it was.
    void Drop() {
        if (handle_) FLR_Close(handle_);
        handle_ = nullptr;
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
        storage_ = nullptr;
    }

private:
    OBJ_Object* storage_ = nullptr;
    OBJ_Object* handle_ = nullptr;
    char name_[FLR_NAME_SIZE] = "";
};

// Clears the scan's state on every way out, so that no change reaches freed nodes.
struct Running {
    Running() {
        g_scan = ScanState{};
        g_scan.running = true;
        g_scan.direction = 1;
    }
    ~Running() { g_scan = ScanState{}; }
};

} // namespace

int32_t iPIL_ScanISD(const VXLPARAM* liveWindow, const VXLPARAM* overviewWindow, OBJ_Object** store, int32_t lines,
                     int32_t pixels, int32_t lineBuffer, int32_t dataCode, SEL_CLOR* colours, SEL_CLOR* palette,
                     int32_t xres, int32_t yres, int32_t format, const char* fileName, int32_t rotation,
                     int32_t mirror, int32_t negative, int32_t firstColumn, int32_t, int32_t cleaning,
                     double* skewTarget, double deskewAngle, double xFactor, double yFactor, VXLPARAM driverRead,
                     VXLPARAM driverStart, VXLPARAM driverClose) {
    // One scan at a time: a second while one runs would take the first one's state.
    if (g_scan.running) return -1;
    if (pixels <= 0 || lines <= 0 || !colours || !driverRead) return -1;
    if (dataCode != 4 && dataCode != 9 && dataCode != 11 && dataCode != 44 && dataCode != 49) return -1;
    const os::window::Rect liveClient = ClientOf(liveWindow), overviewClient = ClientOf(overviewWindow);
    const bool previews = liveClient.right > 0 || overviewClient.right > 0;
    COM_GUI liveGui{}, overviewGui{};
    liveGui.hwnd = liveClient.right > 0 ? VXHANDLE(liveWindow[1]) : 0;
    overviewGui.hwnd = overviewClient.right > 0 ? VXHANDLE(overviewWindow[1]) : 0;
    PreviewMaps maps;
    if (previews && !maps.MakeDisplay()) return -1;
    uint32_t family = 0, compression = 0;
    if (format) FMT_GetRastSubFormats(FMT_FormatId(format), &family, &compression);
    Running running;
    g_scan.firstColumn = firstColumn;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -1;
    struct Close {
        PipeLine*& p;
        ~Close() {
            if (p) ICL_ClosePipeLine(p);
        }
    } closer{p};
    const bool openLength = lines == INT_MAX;
    const bool direct = deskewAngle == 0.0 && cleaning == 0 && !skewTarget && !negative && !previews && fileName && *fileName &&
                        uint32_t(dataCode) == compression;
    const int32_t maxBits = colours->allocBits > 0 ? colours->allocBits : colours->bits;
    int32_t driverWidth = int32_t(pixels / (xFactor > 0 ? xFactor : 1.0));
    if (maxBits == 24) driverWidth *= 3;
    const int32_t driverLines = openLength ? INT_MAX : int32_t(lines / (yFactor > 0 ? yFactor : 1.0));
    int32_t err = isdscan_OpenSource(p, reinterpret_cast<ScanReadProc>(driverRead),
                                     reinterpret_cast<ScanNotifyProc>(driverStart),
                                     reinterpret_cast<ScanNotifyProc>(driverClose));
    int32_t form = TRL_TBL;
    switch (dataCode) {
    case 9:
    case 11:
        err |= TRL_OpenRAWtoMSB(p, maxBits == 4 ? (driverWidth + 1) / 2 : driverWidth, colours->bits);
        if (maxBits == 1) {
            err |= TRL_OpenMSBtoTBL(p, driverWidth);
            if (negative) err |= TRL_OpenNegate(p);
        } else if (maxBits == 4) {
            err |= TRL_OpenNBitTo8Bit(p, 4, 0, colours->greyKind != 0 ? 1 : 0, negative, pixels);
            form = TRL_8BIT;
        } else if (Trans* t = ICL_GetCurTrans(p)) {
            form = maxBits == 8 ? TRL_8BIT : TRL_PLANES;
            t->outputForm = maxBits == 8 ? TRL_8BIT : TRL_RGB;
        }
        break;
    case 44:
        err |= ctxtotbl_OpenDecoder(p, driverWidth, driverLines);
        g_scan.ctx = ICL_GetCurTrans(p);
        if (negative) err |= TRL_OpenNegate(p);
        break;
    case 49:
        err |= vrle2tbl_OpenDecoder(p, driverWidth, driverLines, negative);
        g_scan.vrle = ICL_GetCurTrans(p);
        break;
    case 4:
        if (direct) {
            form = TRL_G4;
        } else {
            err |= TRL_OpenG4G3toTBL(p, driverWidth, driverLines, driverWidth, driverLines, TRL_G4, nullptr);
            if (negative) err |= TRL_OpenNegate(p);
        }
        break;
    }
    if (err == 0 && (xFactor == 2.0 || yFactor == 2.0)) {
        if (form == TRL_TBL) err |= expandtt_OpenExpandTT(p, xFactor == 2.0, yFactor == 2.0);
        else if (form == TRL_8BIT) err |= expandtt_OpenExpand8Bit(p, xFactor == 2.0, yFactor == 2.0);
    }
    Trans* branchPoint = ICL_GetCurTrans(p);
    const int32_t form0 = form; // the lines' form at the branch point
    int32_t counted = 0;
    Header* h = nullptr;
    struct Owned {
        OBJ_Object* o = nullptr;
        ~Owned() {
            if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        }
    } header;
    OBJ_Object* file = nullptr;
    ScanFile target;
    int64_t position = 0, dataStart = 0;
    const bool toFile = fileName && *fileName && (family != 0 || compression != 0);
    if (err == 0 && (store || toFile)) {
        if (lineBuffer != 0) {
            err |= trlbuff_OpenBuffer(p, -lineBuffer, lineBuffer > 0 ? 18000 : 2 * std::abs(lineBuffer), 1.0);
            g_scan.buffer = ICL_GetCurTrans(p);
        }
        if (openLength) err |= linect_OpenCount(p, &counted);
        if (form == TRL_PLANES) {
            err |= TRL_OpenRGBtoBitPlanes(p, maxBits, pixels, dataCode == 9 ? 8448 : 0, 0);
            if (palette) {
                err |= TRL_Open24BitToPal(p, palette);
                form = TRL_8BIT;
            }
        }
        // A turned page keeps the scan's size: the clip takes it from the top, or for a
        // negative angle from as far down as the shear moved the left edge.
        RSL_Rect turned{0, pixels - 1, 0, openLength ? INT_MAX : lines - 1};
        if (deskewAngle < 0) {
            const int64_t y0 = std::llabs(int64_t(std::sin(deskewAngle * kDegree) * pixels));
            turned.firstLine = int32_t(std::min<int64_t>(y0, INT_MAX - 1));
            if (!openLength) turned.lastLine = int32_t(std::min<int64_t>(y0 + lines - 1, INT_MAX));
        }
        if (form == TRL_8BIT) {
            if (deskewAngle != 0) {
                int32_t sl = openLength ? INT_MAX : lines, l = 0, w = 0;
                err |= shear_OpenShear8Bit(p, pixels, &sl, float(deskewAngle));
                err |= iTRL_OpenClip8Bit(p, &turned, sl, pixels, &l, &w, 255);
            }
            if (cleaning != 0) err |= convolve_OpenConvolve(p, pixels, nullptr, CONVOLVE_BOX, cleaning, cleaning, 0, nullptr);
        } else if (form == TRL_TBL) {
            if (deskewAngle != 0) {
                int32_t dl = openLength ? INT_MAX : lines, dw = pixels, l = 0, w = 0;
                // A scan's angle turns as the grey shear does (positive clockwise), which the
                // clip above follows.
                err |= deskew2_OpenSigned(p, &dl, &dw, -deskewAngle, 0, 1.0);
                err |= TRL_OpenClip(p, &turned, dl, dw, &l, &w);
            }
            if (cleaning != 0) err |= despeck_Open(p, cleaning, cleaning, pixels, 0);
            // The measurement needs the page's end: an open-length scan has none to give.
            if (skewTarget && !openLength) {
                Trans* at = ICL_GetCurTrans(p);
                err |= deskang_OpenAngle(p, lines, pixels, skewTarget);
                ICL_SetCurTrans(p, at);
            }
            if (deskewAngle == 0 && !toFile) {
                RSL_Rect r{0, pixels - 1, 0, openLength ? INT_MAX : lines - 1};
                int32_t l = 0, w = 0;
                err |= TRL_OpenClip(p, &r, openLength ? INT_MAX : lines, pixels, &l, &w);
            }
        }
        Trans* branch = ICL_GetCurTrans(p);
        if (store) {
            *store = nullptr;
            err |= TRL_OpenRSLWrite(p, lines, pixels, lines, pixels, store);
            ICL_SetCurTrans(p, branch);
        }
        if (err == 0 && toFile) {
            header.o = HEL_AllocateHeader();
            h = HEL_Data(header.o);
            if (!h || HEL_NewHeader(h, int32_t(family)) != 0) return -1;
            h->format = format;
            h->length = openLength ? 1 : lines, h->imageLength = uint32_t(h->length);
            h->width = pixels, h->imageWidth = uint32_t(pixels);
            h->xres = xres, h->yres = yres;
            h->rotation = rotation, h->mirror = mirror;
            SEL_CLOR_Free(h->colours);  // the fresh header's own two colours
            h->colours = SEL_CLOR_Duplicate(colours);
            if (HEL_SetHeaderData(h, int32_t(compression)) != 0) return -1;
            file = target.Open(fileName);
            if (!file) return -1;
            int32_t l = h->length, w = pixels;
            if (!direct && pil_ClipHeader(p, h, &l, &w, form) != 0) return -1;
            position = Tell(file);
            if (pil_SaveHeader(h, file, position) != 0) return -1;
            dataStart = h->stripOffsets ? int64_t(h->stripOffsets[0]) : 0;
            if (direct) {
                err |= TRL_OpenWriteDisk(p, file);
            } else {
                int32_t cancelled = 0;
                err |= pil_SaveData(p, h, &l, &w, &cancelled, form, file, nullptr, 0, nullptr, nullptr, nullptr);
            }
        }
    }
    if (err == 0 && liveGui.hwnd) {
        ICL_SetCurTrans(p, branchPoint);
        err |= OpenLiveView(p, liveClient, &liveGui, form0, openLength ? INT_MAX : lines, pixels, maxBits, dataCode,
                            palette, maps);
    }
    if (err == 0 && overviewGui.hwnd) {
        ICL_SetCurTrans(p, branchPoint);
        err |= OpenOverview(p, overviewClient, &overviewGui, form0, openLength ? INT_MAX : lines, pixels, maxBits,
                            dataCode, xres, yres, palette, maps);
    }
    if (err != 0) return -1;
    const int32_t result = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    p = nullptr;
    if (openLength) {
        if (store && *store) {
            Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(*store, VX_HERE));
            RSL_SetLength(r, counted);
            RSL_SetTLength(r, counted);
        }
        if (h) h->length = counted, h->imageLength = uint32_t(counted);
    }
    if (file && h) {
        HEL_SetPreviewType(h, 0);
        const int32_t rewritten = pil_RewriteHeader(h, file, position, dataStart, 0);
        // Only a whole scan replaces the file.
        if (result == 0 && (rewritten != 0 || !target.Commit())) return -1;
    }
    return result;
}

int32_t iPIL_ScanISDModify(int32_t viewColumn, int32_t, int32_t, double, int32_t direction, int32_t bufferRequest,
                           int32_t* positionOut) {
    if (!g_scan.running) return 0;
    if (viewColumn != g_scan.firstColumn) {
        const int32_t shift = viewColumn - g_scan.firstColumn;
        g_scan.viewLeft += shift, g_scan.viewRight += shift;
        if (g_scan.liveClip) clip_MoveEdges(g_scan.liveClip, g_scan.viewLeft, g_scan.viewRight);
        g_scan.firstColumn = viewColumn;
    }
    if (direction != g_scan.direction) {
        if (g_scan.buffer) trlbuff_Modify(g_scan.buffer, direction, 0, 0, nullptr);
        if (g_scan.ctx) ctxtotbl_SetDirection(g_scan.ctx, direction);
        if (g_scan.vrle) vrle2tbl_SetDirection(g_scan.vrle, direction);
        for (Trans* painter : {g_scan.livePainter, g_scan.overviewPainter})
            if (painter) PaintDCSetDirection(painter->context, direction);
        g_scan.direction = direction;
    }
    if ((bufferRequest || positionOut) && g_scan.buffer)
        trlbuff_Modify(g_scan.buffer, direction, bufferRequest, 0, positionOut);
    return 0;
}
