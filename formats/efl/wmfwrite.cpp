// The metafile writer: the page of the active document window drawn by the page renderer
// into a metafile recording context on a private temporary file, whose bytes then go to the
// output. The window's view is put back as it was.
#include "efl_internal.h"
#include "wmfread.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/rndr.h"
#include "vx/viw.h"

#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace mf = os::metafile;
namespace gdi = os::gdi;

// The current tool while an enhanced metafile is rendered; the window's own tool is set again
// straight after.
constexpr int32_t kSaveCommand = 1028;

// The file and its private folder, both gone whatever way the writer leaves.
struct TempFile {
    // Both stay empty when the folder could not be made. The writer tests path before it goes on,
    // and the destructor skips whatever is empty.
    std::string folder, path;
    TempFile() : folder(efl::PrivateFolder("vxwmf")) {
        if (!folder.empty()) path = folder + "/page.WMF";
    }
    ~TempFile() {
        // The file goes first, since rmdir removes only an empty folder.
        if (!path.empty()) ::unlink(path.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};

// One coordinate at the empty mark is enough to make the whole rectangle count as empty.
bool EmptyMer(const MPL_Rect& r) {
    return r.x1 == EEL_MER_EMPTY || r.x2 == EEL_MER_EMPTY || r.y1 == EEL_MER_EMPTY || r.y2 == EEL_MER_EMPTY;
}

// The window's page view record and the layer's map in it, put back on every way out.
struct KeptView {
    SEL_DSP* dsp;
    MPL_Map* map;
    SEL_DSP dspCopy{};
    MPL_Map* mapCopy = nullptr;
    KeptView(SEL_DSP* d, MPL_Map* m) : dsp(d), map(m) {
        dspCopy = *d;
        mapCopy = MPL_AllocMap();
        if (mapCopy) *mapCopy = *m;
    }
    ~KeptView() {
        *dsp = dspCopy;
        if (mapCopy) {
            *map = *mapCopy;
            MPL_FreeMap(mapCopy);
        }
    }
};

// Another layer's map in the window, put back on every way out.
struct KeptMap {
    MPL_Map* map;
    MPL_Map copy;
    explicit KeptMap(MPL_Map* m) : map(m), copy(*m) {}
    // The holder moved from gives up its map, so when the vector grows only the surviving holder
    // writes the copy back.
    KeptMap(KeptMap&& o) noexcept : map(o.map), copy(o.copy) { o.map = nullptr; }
    KeptMap(const KeptMap&) = delete;
    ~KeptMap() {
        if (map) *map = copy;
    }
};

// Renders the page of the window into dc; false when the renderer failed.
bool Render(gdi::HDC dc, OBJ_Object* docwin) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = VXHANDLE(dc);
    g.hwnd = VXHANDLE(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    return RNDR_PageMetafile(&g, docwin, page) == 0;
}

} // namespace

int32_t wmf_WriteMetafile(OBJ_Object* layer, OBJ_Object* out, void*) {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    if (!docwin || !layer) return -1;
    // Kind 12 takes the enhanced path throughout; any other kind is written as a Windows metafile.
    const bool emf = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == 12;
    TempFile temp;
    if (temp.path.empty()) return -1;
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
    const auto* merProperty = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
    if (!dsp || !map) return -1;
    MPL_Rect mer{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    if (merProperty) mer = *merProperty;
    bool drawn = false;
    {
        // The holders live only in this block, so the early returns inside it restore the view
        // too, and on success it is back before the file is copied out.
        KeptView kept(dsp, map);
        // All the maps are copied here before the first one is changed. The layer's own map is
        // left out because kept already holds it.
        std::vector<KeptMap> others;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (auto* m = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, l, DOC_VIEW_MAP)); m && m != map) others.emplace_back(m);
        MPL_Rect comp{}, disp{};
        // Both sizes must be measured now, under the window's present map, because MPL_SetMap
        // below replaces it.
        MPL_PAGEtoCOMP(&mer, &comp, map);
        MPL_PAGEtoDISP(&mer, &disp, map);
        const bool quarter = (MPL_GetRotation(map) & 1) != 0;
        // A turned or mirrored map can put x2 before x1, so only the distance counts.
        const int32_t compW = std::abs(comp.x2 - comp.x1), compH = std::abs(comp.y2 - comp.y1);
        const int32_t dispW = std::abs(disp.x2 - disp.x1), dispH = std::abs(disp.y2 - disp.y1);
        int32_t width, height;
        if (!emf) {
            // An odd rotation is a quarter turn and swaps the sides: a layer of 800 by 600 gives a
            // picture 600 wide and 800 high.
            width = quarter ? compH : compW;
            height = quarter ? compW : compH;
        } else {
            width = quarter ? compW : dispW;
            height = quarter ? compH : dispH;
        }
        dsp->invert = dsp->negative = dsp->sample = 0;
        dsp->displayRect[0] = 0, dsp->displayRect[1] = 0, dsp->displayRect[2] = width, dsp->displayRect[3] = height;
        // The renderer paints and clips to the update rectangle: the picture's, not the window's last paint.
        dsp->more[4] = 0, dsp->more[5] = 0, dsp->more[6] = width, dsp->more[7] = height;
        // Coordinates run from 0 to width inclusive, so a width of 640 makes a display of 641. The
        // map and the window extent below use the same sizes and must stay in step.
        dsp->displayWidth = width + 1;
        dsp->displayHeight = height + 1;
        // The order here is x1, x2, y1, y2, unlike displayRect, which takes left, top, right,
        // bottom.
        dsp->pageRect[0] = mer.x1, dsp->pageRect[1] = mer.x2, dsp->pageRect[2] = mer.y1, dsp->pageRect[3] = mer.y2;
        const double xres = MPL_GetXres(map), yres = MPL_GetYres(map);
        const double aspect = yres != 0 ? xres / yres : 1.0;
        dsp->aspect = aspect;
        double scale = 1.0;
        if (!emf) {
            // The scale depends on the resolution alone, not on the window's zoom: 300 by 300
            // gives 300 / 1200 = 0.25, and 200 by 100, with aspect 2, gives about 0.0417.
            scale = yres * 0.0008333333333333334 / aspect;
        } else {
            const MPL_Rect shown{0, width, 0, height};
            // Here the scale is instead fitted, so that the layer's extent fills the picture's
            // rectangle.
            MPL_CalcScale(&mer, &shown, dsp->rotation, aspect, &scale);
        }
        dsp->scale = scale;
        MPL_SetMap(scale, aspect, dsp->rotation, dsp->mirror, map);
        MPL_SetDISPsize(width + 1, height + 1, map);
        MPL_SetDISPloc(&mer, map);
        // The page's other layers (a scanned page under the layer) follow the picture's view.
        for (KeptMap& k : others) {
            const double ry = MPL_GetYres(k.map), rx = MPL_GetXres(k.map);
            // A layer without a resolution would divide by zero below, so its map stays as it is.
            if (ry <= 0 || rx <= 0) continue;
            // The scale is converted to the other layer's resolution so both cover the same area:
            // at scale 0.25 and 300, a layer of 600 gets 0.125.
            MPL_SetMap(scale * yres / ry, rx / ry, dsp->rotation, dsp->mirror, k.map);
            MPL_SetDISPsize(width + 1, height + 1, k.map);
            MPL_SetDISPloc(&mer, k.map);
        }

        if (!emf) {
            const gdi::HDC dc = mf::CreateMetaFileA(temp.path.c_str());
            if (!dc) return -1;
            // The mode must come before the extents, which the fixed mapping modes ignore. No
            // viewport extent is recorded on this path, so the program playing the file chooses
            // the final size.
            gdi::SetMapMode(dc, gdi::MM_ANISOTROPIC);
            gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
            gdi::SetWindowExtEx(dc, width + 1, height + 1, nullptr);
            drawn = Render(dc, docwin);
            // Closing completes the file on disk and has to happen even after a failed render.
            // Deleting the handle frees only the handle; the file remains to be read below.
            if (const mf::HMETAFILE made = mf::CloseMetaFile(dc)) mf::DeleteMetaFile(made);
            else drawn = false;
        } else {
            const auto window = os::Handle(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
            const gdi::HDC ref = gdi::GetDC(window);
            double inchesW = 0, inchesH = 0;
            mf::Rect frame{0, 0, 0, 0};
            if (!EmptyMer(mer)) {
                MPL_Rect work{};
                // Asked without a window, this gives the layer's own map, which the changes above
                // did not touch; the window's map is the fallback.
                const auto* own = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
                MPL_PAGEtoWORK(&mer, &work, own ? own : map);
                // Both ends belong to the extent, hence the 1: 0 to 2549 is 2550 units. Widening
                // first keeps the subtraction from overflowing.
                MPL_Meas pw{0, double(int64_t(work.x2) - work.x1 + 1)}, ph{0x80, double(int64_t(work.y2) - work.y1 + 1)};
                MPL_Meas iw{1, 0}, ih{1, 0};
                MPL_XlatMEAStoMEAS(&pw, &iw, own ? own : map);
                MPL_XlatMEAStoMEAS(&ph, &ih, own ? own : map);
                inchesW = iw.value, inchesH = ih.value;
                // The frame is in hundredths of a millimetre, 2540 to the inch, so 8.5 inches
                // become 21590.
                frame = mf::Rect{0, 0, int32_t(inchesW * 2540), int32_t(inchesH * 2540)};
            }
            // The description must end in two zero bytes; the second is the literal's own
            // terminator.
            static const char kDescription[] = "VEXILOR\0ENHANCED METAFILE\0";
            const gdi::HDC dc = mf::CreateEnhMetaFileA(ref, temp.path.c_str(), &frame, kDescription);
            if (!dc) {
                if (ref) gdi::ReleaseDC(window, ref);
                return -1;
            }
            const double pxX = gdi::GetDeviceCaps(ref, gdi::HORZRES), pxY = gdi::GetDeviceCaps(ref, gdi::VERTRES);
            const double mmX = gdi::GetDeviceCaps(ref, gdi::HORZSIZE), mmY = gdi::GetDeviceCaps(ref, gdi::VERTSIZE);
            gdi::SetMapMode(dc, gdi::MM_ANISOTROPIC);
            gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
            gdi::SetWindowExtEx(dc, width + 1, height + 1, nullptr);
            // The picture's true size in pixels of the reference device: 8.5 inches on 1920 pixels
            // over 480 mm give 863.6, cut to 863. A device reporting no size gives 0 instead of a
            // division by zero.
            const double vx = mmX > 0 ? pxX * inchesW * 25.4 / mmX : 0, vy = mmY > 0 ? pxY * inchesH * 25.4 / mmY : 0;
            gdi::SetViewportExtEx(dc, int32_t(vx), int32_t(vy), nullptr);
            const int32_t tool = VIW_GetCurrentTool(docwin);
            // No holder guards the tool, so nothing may return between this call and the one that
            // sets it back.
            VIW_SetCurrentTool(docwin, kSaveCommand);
            drawn = Render(dc, docwin);
            VIW_SetCurrentTool(docwin, tool);
            if (const mf::HENHMETAFILE made = mf::CloseEnhMetaFile(dc)) mf::DeleteEnhMetaFile(made);
            else drawn = false;
            if (ref) gdi::ReleaseDC(window, ref);
        }
    }
    if (!drawn) return -1;
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", temp.folder.c_str());
    // Must match the name TempFile builds; both kinds of metafile use it.
    snprintf(spec.name, sizeof spec.name, "%s", "page.WMF");
    OBJ_Object* in = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ, &in) != 0 || !in) return -1;
    char piece[2048];
    for (;;) {
        const int32_t got = FLR_Read(in, piece, int32_t(sizeof piece));
        if (got <= 0) break;
        // Write errors of the output are the caller's to find, as they always were.
        FLR_Write(out, piece, got);
    }
    // Closed before the return, when temp's destructor removes the file and its folder.
    FLR_Close(in);
    return 0;
}
