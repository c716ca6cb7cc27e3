// Remote and network-service output: each page rendered into a raster file of the device's
// format, listed in a print job file for the device's outside program, which is started with
// the job file's path as its only argument (an argument vector: no shell ever reads a name).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "prn_module.h"

#include "os/journal.h"
#include "os/process.h"
#include "os/module.h"
#include "os/window.h"
#include "vx/sel.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::prn {

namespace {

// Renders one page of a print run into a raster file and hands that file to an outside program, a
// job list or a network-service client. RemotePage is the centre: it picks a folder, creates the
// file and its header, has StateView build a private view at the header's resolution, adds a
// banner for kind 2 and then renders. JobFile gathers the page files between Open and Finish, and
// Discard removes them when a run fails. The state's display parameters are ready for rendering
// only after StateView has succeeded.
const CFG_PrintSettings* Print() { return static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

bool IsFolder(const char* path) { return path && path[0] && access(path, W_OK | X_OK) == 0; }

// Tries the server folder, then the File settings' document folder, then the working directory,
// and falls back to "." when even that cannot be read, so the result is never empty. A configured
// folder that cannot be written is passed over silently.
std::string Folder(const CFG_PrintSettings* p) {
    if (p && IsFolder(p->serverDir)) return p->serverDir;
    if (const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)))
        if (IsFolder(f->documentDir)) return f->documentDir;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

std::string FullName(const FLR_FileSpec& spec) { return std::string(spec.folder) + "/" + spec.name; }

// The device's format: those with sub-formats of their own, else CALS type I.
int32_t PageFormat(int32_t device) {
    static const int32_t kOwn[] = {771, 772, 783, 1028, 3080, 5124, 5135};
    for (int32_t id : kOwn)
        if (id == device) {
            uint32_t header = 0, compression = 0;
            FMT_GetRastSubFormats(FMT_FormatId(id), &header, &compression);
            return int32_t(FMT_GetFormatFromSubFormats(FMT_FormatId(header), compression));
        }
    return int32_t(FMT_GetFormatFromSubFormats(FMT_FormatId(1024), 4));
}

// The engine API library's entries, when it is there (library 15).
void* ApiEntry(const char* name) {
    const VXHANDLE api = SEL_IMH_GetLibraryInstance(15, nullptr);
    return api ? os::module::GetProcAddress(os::Handle(api), name) : nullptr;
}

// Does nothing unless the library is there, both entries are found and API_NotifyRequired answers
// nonzero, so printing goes on without the library.
void NotifyRemotePrint(OBJ_Object* stateObj, const FLR_FileSpec* spec, int32_t page, int32_t pages) {
    auto required = reinterpret_cast<int32_t (*)(int32_t)>(ApiEntry("API_NotifyRequired"));
    auto notify = reinterpret_cast<int32_t (*)(OBJ_Object*, const FLR_FileSpec*, int32_t, int32_t)>(
        ApiEntry("API_NotifyRemotePrint"));
    if (required && notify && required(32807)) notify(stateObj, spec, page, pages);
}

} // namespace

std::string JobFolder() { return Folder(Print()); }

// The null test matters: a page without a watermark yields a null property, which would otherwise
// equal a null layer and make NextPlacedLayer stop before its first layer.
bool IsWatermarkOf(OBJ_Object* page, OBJ_Object* layer) {
    return layer && reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK)) == layer;
}

// With children A and B and watermark W the steps are nullptr, A, B, W, nullptr. The watermark
// test comes first because W could otherwise fall through to the property lookup and be returned
// again without end.
OBJ_Object* NextPlacedLayer(OBJ_Object* page, OBJ_Object* layer) {
    if (IsWatermarkOf(page, layer)) return nullptr;
    OBJ_Object* next = layer ? OBJ_GetNextSiblingTrace(layer, VX_HERE) : OBJ_GetFirstChildTrace(page, VX_HERE);
    return next ? next : reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK));
}

OBJ_Object* FirstRaster(OBJ_Object* page) {
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        const VXLPARAM kind = ISL_GetProperty(l, DOC_PROP_LAYER_KIND);
        if (kind == 1 || kind == 10) return l;
    }
    return nullptr;
}

// Copies each layer's own map, rescales the copy and hangs it on the state's view, so the
// originals stay as they were. On success s->display points at the filled parameters, which
// RemotePage goes on to adjust. It fails for a scale or aspect of zero or less, and when no placed
// layer has a map.
bool StateView(OBJ_Object* stateObj, OBJ_Object* page, const MPL_Rect& window, double scale, double aspect,
               int32_t rotation, int32_t* width, int32_t* height) {
    PrintState* s = StateOf(stateObj);
    if (!s || !page || scale <= 0 || aspect <= 0 || !DOC_NewView(stateObj, page)) return false;
    auto* d = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(stateObj, page, DOC_VIEW_DISPLAY_PARAMS));
    if (!d) return false;
    int32_t dx = 0, dy = 0, w = 0, h = 0;
    bool first = true;
    for (OBJ_Object* l = NextPlacedLayer(page, nullptr); l; l = NextPlacedLayer(page, l)) {
        auto* own = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP));
        if (!own) continue;
        MPL_Map* map = MPL_AllocMap();
        if (!map) {
            MSG_WriteLogLine("1273: Insufficient memory.");
            return false;
        }
        *map = *own;
        MPL_SetMapExact(scale, aspect, rotation & 3, 0, map, 4096);
        // The first layer with a map fixes the display size and the corner offset; later page
        // layers reuse w, h, dx and dy and so line up with it.
        if (first) {
            // the size first, then the corner: a turned map places by the display's size
            MPL_Rect ds{};
            MPL_PAGEtoDISP(&window, &ds, map);
            // Both corners belong to the page, hence the one added: corners 0 and 1699 make 1700
            // pixels. A turned map can swap the corners, which abs here and min below absorb.
            w = std::abs(ds.x2 - ds.x1) + 1, h = std::abs(ds.y2 - ds.y1) + 1;
            MPL_SetDISPsize(w, h, map);
            MPL_PAGEtoDISP(&window, &ds, map);
            dx = std::min(ds.x1, ds.x2), dy = std::min(ds.y1, ds.y2);
            first = false;
        } else if (IsWatermarkOf(page, l)) {
            // In its own work units: the page window's corner at the origin by its own move.
            MPL_SetDISPsize(w, h, map);
            MPL_Rect ds{};
            MPL_PAGEtoDISP(&window, &ds, map);
            MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
            ISL_SetViewProperty(stateObj, l, DOC_VIEW_MAP, VXLPARAM(map));
            continue;
        } else {
            MPL_SetDISPsize(w, h, map);
        }
        MPL_MoveDISPloc(dx, dy, map);
        ISL_SetViewProperty(stateObj, l, DOC_VIEW_MAP, VXLPARAM(map));
        // The window's palette is duplicated, so the two views do not share one object. Without a
        // window no palette is set and the layer is shown.
        if (auto* c = s->window ? reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(s->window, l, DOC_VIEW_PALETTE)) : nullptr)
            ISL_SetViewProperty(stateObj, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(c)));
        ISL_SetViewProperty(stateObj, l, DOC_VIEW_VISIBLE, s->window ? ISL_GetViewProperty(s->window, l, DOC_VIEW_VISIBLE) : 1);
    }
    if (first || w <= 0 || h <= 0) return false;
    d->scale = scale;
    d->aspect = aspect;
    d->rotation = rotation & 3;
    d->mirror = 0;
    d->displayWidth = w, d->displayHeight = h;
    memcpy(d->workRect, &window, sizeof d->workRect);
    d->more[4] = 0, d->more[5] = 0, d->more[6] = w - 1, d->more[7] = h - 1;
    s->display = d;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

// A line break inside a value would start a new line of the job file, so "A\nB" comes out as "A
// B". The cast to unsigned keeps bytes from 0x80 up from comparing as negative and being blanked.
// Null gives an empty string.
std::string JobValue(const char* v) {
    std::string out = v ? v : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

JobFile::~JobFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool JobFile::Open(const std::string& folder) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    if (FLR_GetUniqueFname(&spec, "tmp") != 0) {
        MSG_WriteLogLine("1297: no unique file name could be made");
        return false;
    }
    path_ = FullName(spec);
    // Without O_CREAT the open works only on an existing file, so it relies on FLR_GetUniqueFname
    // having left one under that name.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) MSG_WriteLogLine(("1284: " + path_).c_str());
    return fd_ >= 0;
}

// The value is cleaned here, so callers pass raw text, but the keyword is written as given. A
// short write counts as failure, and so does a file that is not open.
bool JobFile::Line(const std::string& keyword, const std::string& value) {
    const std::string line = keyword + " " + JobValue(value.c_str()) + "\n";
    return fd_ >= 0 && ::write(fd_, line.data(), line.size()) == ssize_t(line.size());
}

void JobFile::Page(const std::string& path) { pages_.push_back(path); }

// Synced before the rename: a kill leaves a ".tmp" and never a partial ".job".
std::string JobFile::Finish() {
    if (fd_ < 0) return "";
    const bool synced = ::fsync(fd_) == 0;
    ::close(fd_);
    fd_ = -1;
    if (!synced) return "";
    FLR_FileSpec spec{};
    // The new name is sought in the temporary file's own folder, because rename cannot cross file
    // systems.
    snprintf(spec.folder, sizeof spec.folder, "%s", path_.substr(0, path_.rfind('/')).c_str());
    if (FLR_GetUniqueFname(&spec, "job") != 0) return "";
    const std::string job = FullName(spec);
    if (::rename(path_.c_str(), job.c_str()) != 0) {
        ::unlink(job.c_str());
        return "";
    }
    // Until this assignment path_ names the temporary file, which Discard then removes; from here
    // Discard deletes the renamed one, as PageLoop needs when the program does not start.
    path_ = job;
    return job;
}

// Only what this run made goes: its own page files, then the job file; a path read back
// from a job file that someone else could write is never deleted.
void JobFile::Discard() {
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(0);
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    for (const auto& p : pages_) ::unlink(p.c_str());
    pages_.clear();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    MSG_ChangeMode(mode);
}

// Zero says that the program was started, not that it finished or succeeded: the handle is closed
// without waiting.
int32_t StartProgram(const char* program, const std::vector<std::string>& args) {
    // an absolute path only: a bare name would be looked up on PATH
    if (!program || program[0] != '/') return -1;
    os::process::StartInfo info;
    info.program = program;
    info.args = args;
    const os::Handle h = os::process::Start(info);
    if (!h) return -1;
    os::process::Close(h);
    return 0;
}

// Renders s->page into a fresh file and delivers it in one of three ways: left for a
// network-service client, listed in the job, or passed straight to the device program when job is
// null. A failure after the file exists has to remove it, except when the job has already taken it
// over. A cancel reported by the renderer comes back as kCancel.
int32_t RemotePage(OBJ_Object* stateObj, JobFile* job, int32_t pageNumber, int32_t pages, SEL_UPDATE_Level* level) {
    PrintState* s = StateOf(stateObj);
    const CFG_PrintSettings* p = Print();
    if (!s || !s->page || !p || !p->current) return -1;
    const CFG_PrinterEntry& dev = *p->current;
    OBJ_Object* page = s->page;
    if (DOC_LoadAllData(page) != 0) return -1;
    // network-service pages go to the File folder, never the remote server's
    std::string folder;
    if (s->deviceKind == 3) {
        const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        char cwd[4096];
        folder = f && IsFolder(f->documentDir) ? f->documentDir : getcwd(cwd, sizeof cwd) ? cwd : ".";
    } else {
        folder = Folder(p);
    }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    if (FLR_GetUniqueFname(&spec, "tmp") != 0) {
        MSG_WriteLogLine("1297: no unique file name could be made");
        return -1;
    }
    const std::string path = FullName(spec);
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_CREATE, &file) != 0 || !file) {
        MSG_WriteLogLine(("1284: " + path).c_str());
        ::unlink(path.c_str());
        return -1;
    }
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = header ? HEL_Data(header) : nullptr;
    if (!h) {
        MSG_WriteLogLine("34041: Failed to allocate a header structure.");
        FLR_Close(file);
        ::unlink(path.c_str());
        return -1;
    }
    const int32_t pageFormat =
        s->deviceKind == 3 ? int32_t(FMT_GetFormatFromSubFormats(FMT_FormatId(2304), 7)) : PageFormat(dev.format);
    h->format = pageFormat;
    h->xres = h->yres = 0;
    // the page raster's own header, carried into the page format's family
    Header* own = nullptr;
    if (OBJ_Object* raster = FirstRaster(page))
        own = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(raster, DOC_PROP_RASTER_HEADER)));
    if (own) {
        if (HEL_CopyHeader(own, h, pageFormat & 0xFF00) != 0) {
            MSG_WriteLogLine("34043: Failed to copy the header structure.");
            OBJ_DestroyObjectTrace(header, VX_HERE);
            FLR_Close(file);
            ::unlink(path.c_str());
            return -1;
        }
        uint32_t family = 0, compression = 0, pageFamily = 0, pageCompression = 0;
        FMT_GetRastSubFormats(FMT_FormatId(h->format), &family, &compression);
        FMT_GetRastSubFormats(FMT_FormatId(pageFormat), &pageFamily, &pageCompression);
        // h->format is read back after the copy: its family is paired with the page format's
        // compression.
        h->format = int32_t(FMT_GetFormatFromSubFormats(FMT_FormatId(family), pageCompression));
        if (h->xres <= 0 || h->yres <= 0) h->xres = own->xres, h->yres = own->yres;
    }
    // Reached with no raster on the page or no usable resolution in its header. A zero left here
    // would give a scale that StateView refuses, or a division by zero in the aspect.
    if (h->xres <= 0 || h->yres <= 0) h->xres = h->yres = 200;
    // For failures between here and the rendering, while header and file are both still held. The
    // banner layer goes too, even if the failure struck before one was made.
    auto fail = [&]() {
        DestroyBannerLayer(s);
        OBJ_DestroyObjectTrace(header, VX_HERE);
        FLR_Close(file);
        ::unlink(path.c_str());
        return -1;
    };
    // The page as the device gets it, through the state's own view at the header's
    // resolution: the document window keeps its own scale, turn and banner.
    MPL_Rect win{0, 0, 0, 0};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&win));
    int32_t rotation = 0;
    if (M().run.selectionMask == kAreaMask) {
        const int32_t* a = M().area;
        // The area may arrive with its corners in either order and is clipped to the page: x
        // values 900 and 300 on an extent of 0 to 10200 give 300 to 900. An area wholly off the
        // page comes out inverted and fails on the check that follows.
        win = MPL_Rect{std::max(win.x1, std::min(a[0], a[1])), std::min(win.x2, std::max(a[0], a[1])),
                       std::max(win.y1, std::min(a[2], a[3])), std::min(win.y2, std::max(a[2], a[3]))};
        if (win.x2 < win.x1 || win.y2 < win.y1) return fail();
        if (const auto* shown = s->window ? reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(s->window, page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr)
            rotation = shown->rotation;
    }
    double scale = 0, aspect = 1.0;
    if (s->deviceKind == 3) {
        scale = h->xres / 1200.0;
    } else {
        // a device that cannot turn pages gets them turned for landscape
        if (dev.canRotate == 0 && s->orientationMode == 1) rotation = 0;
        if (dev.canRotate == 0 && s->orientationMode == 2) rotation = 3;
        aspect = double(h->xres) / double(h->yres);
        // Dividing by the aspect leaves yres / 1200: at 204 by 102 the aspect is 2.0 and the scale
        // 0.085, so the aspect alone accounts for the finer horizontal resolution.
        scale = h->xres / 1200.0 / aspect;
    }
    int32_t w = 0, ht = 0;
    if (!StateView(stateObj, page, win, scale, aspect, rotation, &w, &ht)) return fail();
    SEL_DSP* d = s->display;
    const int32_t cm = s->colourMode;
    d->scaleToGrey = cm == 4;
    d->colourMode = cm != 0;
    d->greyThreshold = s->thresholdValue;
    d->renderWord1 = 16385;
    d->renderWord2 = 2;
    // The banner: measured on a letter sheet, then one as wide as the page and as high as
    // its bands; the state's view shows it, the user's windows never do.
    if (s->banner && s->deviceKind == 2) {
        s->self = stateObj;
        const int32_t turned = rotation & 1;
        int32_t headerTw = 0, footerTw = 0;
        // The trial is made as page 1 of 1 just to learn the band heights, and is destroyed before
        // the real layer because the state holds a single banner layer.
        OBJ_Object* trial =
            CreateBannerLayer(stateObj, s, 1, 1, 1, 1, turned, 612, 792, int32_t(h->xres), int32_t(h->yres), nullptr);
        const int32_t measured = trial ? MeasureBanner(trial, &headerTw, &footerTw) : -1;
        DestroyBannerLayer(s);
        if (measured != 0) return fail();
        // In points: 1700 pixels at 200 per inch are 8.5 inches, giving 612 and the one added.
        // Twips are twentieths of a point, so bands of 720 and 360 become 54 points high.
        const int32_t bw = 1 + int32_t(double(w) / h->xres * 72.0);
        const int32_t bh = std::max(1, (headerTw + footerTw) / 20);
        OBJ_Object* banner = CreateBannerLayer(stateObj, s, pageNumber, pages, 1, 1, turned, bw, bh, int32_t(h->xres),
                                               int32_t(h->yres), nullptr);
        if (!banner) return fail();
        ISL_SetViewProperty(stateObj, banner, DOC_VIEW_VISIBLE, 1);
        if (s->window) ISL_SetViewProperty(s->window, banner, DOC_VIEW_VISIBLE, 0);
        os::journal::Record("print", "remote banner page=" + std::to_string(pageNumber) + " header=" +
                                         std::to_string(headerTw) + " footer=" + std::to_string(footerTw) +
                                         " width=" + std::to_string(bw) + " height=" + std::to_string(bh));
    }
    int32_t cancel = 0;
    const int32_t r = s->deviceKind == 3 ? PIL_FileNetPrint(stateObj, file, header, page, &cancel, level)
                                         : PIL_QuorelPrint(stateObj, file, header, page, &cancel, level);
    // Released before the outcome is looked at, so success, failure and cancel share one clean-up;
    // from here on fail must not be called.
    DestroyBannerLayer(s);
    FLR_Close(file);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    if (r != 0 || cancel == 1) {
        ::unlink(path.c_str());
        if (cancel == 1) return kCancel;
        MSG_WriteLogLine("34154: Failed processing the image for remote printing.");
        return -1;
    }
    if (s->deviceKind == 3) {
        // the page file is left for the client that asked for it
        os::window::ClipCursor(nullptr);
        NotifyRemotePrint(stateObj, &spec, pageNumber, pages);
        return 0;
    }
    if (job) {
        // The job owns the file before its lines are written: if a line fails, Discard still
        // deletes the page, which is why this branch has no unlink.
        job->Page(path);
        if (!job->Line("DELETE", "Y") || !job->Line("FILE", path)) {
            MSG_WriteLogLine("34157: Failed submitting the image for remote printing.");
            return -1;
        }
        return 0;
    }
    // an old device program takes one page at a time; its banner keeps the old budget
    std::string banner = JobValue(dev.banner[0] ? dev.banner : ".");
    const size_t fixed = strlen(dev.exec) + path.size() + strlen(s->deviceName) + strlen(dev.scale) + 32;
    // The banner gets what is left of 128 characters after the fixed parts and four more: with
    // fixed at 90 it keeps 34 characters, and from 124 on it is empty.
    banner = banner.substr(0, fixed + 4 < 128 ? 128 - fixed - 4 : 0);
    const std::vector<std::string> args = {path,
                                           "0",
                                           "Y",
                                           JobValue(s->deviceName),
                                           std::to_string(s->copies),
                                           JobValue(dev.scale),
                                           banner,
                                           dev.timestamp == 1 ? "Y" : "N"};
    if (StartProgram(dev.exec, args) != 0) {
        MSG_WriteLogLine("34157: Failed submitting the image for remote printing.");
        ::unlink(path.c_str());
        return -1;
    }
    return 0;
}

// Writing stops at the first line that fails, and the result is then false. The orientation is
// passed on only for a device that turns pages itself; for canRotate 0 RemotePage turns the page
// and this line says 0.
bool WriteJobHeader(JobFile& job, const PrintState* s) {
    const CFG_PrintSettings* p = Print();
    const CFG_PrinterEntry& dev = *p->current;
    const char* label = FMT_GetFormatLabel(FMT_FormatId(dev.format));
    const int32_t orientation = dev.canRotate == 1 ? (s->orientationMode == 1 ? 1 : s->orientationMode == 2 ? 2 : 0) : 0;
    return job.Line("BANNER", dev.banner[0] ? dev.banner : ".") && job.Line("COPIES", std::to_string(s->copies)) &&
           job.Line("FORMAT", label ? label : "") && job.Line("TIMESTAMP", dev.timestamp == 1 ? "Y" : "N") &&
           job.Line("SCALE", dev.scale) && job.Line("DEVICE", s->deviceName) && job.Line("ID", s->documentName) &&
           job.Line("ORIENTATION", std::to_string(orientation)) &&
           job.Line("FIT MODE", s->scaleType == 1 ? "1" : "0");
}

} // namespace vx::prn
