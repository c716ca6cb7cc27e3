// Page display benchmarks (not tests): the document window's first paint of a 36 x 48 in
// 400 dpi G4 drawing fitted into a 1920 x 1080 window with its back buffer, beside mutool
// draw of the same image wrapped in a PDF ("x_mutool"), with the rise of peak resident
// memory over the paint ("hwm_rise_MB"); a full repaint of a 3840 x 2160 32-bit back buffer
// from two bilevel layers; an A0 merge of three layers to run tables. The last two run
// beside ImageMagick's composite of the same pages and netpbm's product ("x_convert",
// "x_pamarith").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/doc/bench/doc_bench_util.h"
#include "os/bitmap.h"
#include "vx/later.h"
#include "raster/render/rndr_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/isl.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/trl.h"

namespace {

using docbench::RunArgs;

double Seconds(const std::vector<std::string>& argv) { return docbench::BestOfThree(argv); }

// Empty until Dir() has made the folder, and still empty if that failed.
std::string g_dir;
void RemoveDir() {
    if (!g_dir.empty()) RunArgs({"rm", "-rf", g_dir});
}
std::string Dir() {
    if (g_dir.empty()) {
        char d[] = "/tmp/renderbenchXXXXXX";
        if (mkdtemp(d)) {
            g_dir = d;
            // Registered while g_dir is already built, so RemoveDir runs before the string is
            // destroyed.
            atexit(RemoveDir);
        }
    }
    return g_dir;
}

// A drawing of w x h: a frame, a grid of lines `pitch` apart, diagonals; `seed` moves them.
std::string Drawing(const std::string& name, int W, int H, int pitch, int seed) {
    const std::string pbm = Dir() + "/" + name + ".pbm";
    FILE* f = fopen(pbm.c_str(), "wb");
    // An empty path tells the caller that no file was made.
    if (!f) return "";
    fprintf(f, "P4\n%d %d\n", W, H);
    std::vector<uint8_t> row(size_t((W + 7) / 8));
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0);
        auto set = [&](int x) {
            if (x >= 0 && x < W) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        };
        // The seed shifts the grid: with pitch 97 and seed 1, (y + 37) % 97 < 4 puts the first
        // inner line at rows 60 to 63. Columns move by 53 per seed, so pages with different seeds
        // do not simply cover each other.
        const bool frame = y < 40 || y >= H - 40 || (y + seed * 37) % pitch < 4;
        for (int x = 0; x < W; ++x)
            if (frame || x < 40 || x >= W - 40 || (x + seed * 53) % pitch < 3) set(x);
        // Only the first diagonal moves with the seed, by 11 pixels each; the mirrored one stays
        // where it is.
        for (int k = 0; k < 6; ++k) set(int(int64_t(y) * W / H) + k + seed * 11), set(W - 1 - int(int64_t(y) * W / H) - k);
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
    return pbm;
}

std::string G4Tiff(const std::string& pbm) {
    const std::string plain = pbm + ".plain.tif", g4 = pbm + ".g4.tif";
    // The rows asked for per strip exceed the height of each page made here, so the whole image
    // becomes one strip.
    if (RunArgs({"pnmtotiff", "-none", "-miniswhite", pbm}, plain) != 0 ||
        RunArgs({"tiffcp", "-c", "g4", "-r", "1000000", plain, g4}) != 0)
        return "";
    unlink(plain.c_str());
    return g4;
}

// Windows the render reads, as the views will; the display records are the document
// model's view descriptors.
std::map<OBJ_Object*, RNDR_Window*> g_windows;
// The count test gives null for an unknown window, where operator[] alone would add an entry. The
// pointers belong to the Shown objects that registered them.
void* WindowData(OBJ_Object* w) { return g_windows.count(w) ? g_windows[w] : nullptr; }
SEL_DSP* ViewDisplay(OBJ_Object* view, OBJ_Object* page) {
    // The view is created on first use, and the property is then read again to get its record.
    if (!ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS)) DOC_NewView(view, page);
    auto* d = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(view, page, DOC_VIEW_DISPLAY_PARAMS));
    if (!d) {
        // Stands in when there is still no record, so the caller can bind a reference without a
        // null test.
        static SEL_DSP spare{};
        return &spare;
    }
    *d = SEL_DSP{};
    return d;
}

// Owns a memory DC and the 32-bit bitmap selected into it, for as long as the object lives.
struct Surface {
    os::bitmap::HDC dc = 0;
    os::bitmap::HBITMAP bitmap = 0;
    os::Handle old = 0;
    Surface(int w, int h) {
        dc = os::bitmap::CreateCompatibleDC(0);
        os::bitmap::BitmapInfoHeader hd{};
        hd.width = w;
        // A negative height makes the rows run from the top down, as in GDI.
        hd.height = -h;
        hd.bitCount = 32;
        void* p = nullptr;
        bitmap = os::bitmap::CreateDIBSection(dc, &hd, nullptr, 0, &p);
        old = os::bitmap::SelectObject(dc, bitmap);
    }
    ~Surface() {
        // The first bitmap goes back in before ours is deleted, because a bitmap should not be
        // deleted while a DC has it selected.
        os::bitmap::SelectObject(dc, old);
        os::bitmap::DeleteObject(bitmap);
        os::bitmap::DeleteDC(dc);
    }
};

// A page of raster layers in a document window of w x h, fitted at `scale`.
struct Shown {
    OBJ_Object* docwin = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = DOC_CreateNewPage();
    RNDR_Window window{};
    // Members are built in the order they are declared, so docwin and page have to stand above
    // this line, which uses both.
    SEL_DSP& display = *ViewDisplay(docwin, page);
    std::unique_ptr<Surface> screen, back;
    std::vector<std::pair<OBJ_Object*, OBJ_Object*>> layers;   // layer, header
    double scale;
    bool ok = true;
    Shown(int w, int h, double s) : scale(s) {
        // Process-wide setup, done for the first page only. The outline settings are switched off
        // so that a paint does not spend time on them.
        static bool once = false;
        if (!once) {
            once = true;
            HEL_OpenHeaderLib();
            auto* v = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
            if (v) v->displayPageOutline = v->displayRasterPageOutline = 0;
        }
        vx::later::Views views{};
        // The renderer asks for its window through this hook, so it is set before anything is
        // painted and taken back by the destructor.
        views.renderWindow = WindowData;
        vx::later::Set(views);
        display.scale = scale;
        display.aspect = 1.0;
        display.displayWidth = w;
        display.displayHeight = h;
        vx::render::SetUpdateRect(&display, MPL_Rect{0, w - 1, 0, h - 1});
        // Width and height here, whereas the update rectangle above ends at w - 1 and h - 1.
        window.windowRect[2] = w, window.windowRect[3] = h;
        screen = std::make_unique<Surface>(w, h);
        back = std::make_unique<Surface>(w, h);
        window.backBuffer = back->dc;
        // Points into this object, so the destructor has to erase it again.
        g_windows[docwin] = &window;
    }
    ~Shown() {
        for (auto& [l, hd] : layers) {
            OBJ_Object* store = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_DATA));
            ISL_SetProperty(l, DOC_PROP_RASTER_DATA, 0);
            ISL_SetProperty(l, DOC_PROP_RASTER_HEADER, 0);
            // A store can be the head of a chain. The next one is fetched and the link cut before
            // each is destroyed, so destroying one does not involve the rest.
            while (store) {
                OBJ_Object* next = RSL_GetNext(store);
                static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->next = nullptr;
                OBJ_DestroyObjectTrace(store, VX_HERE);
                store = next;
            }
            OBJ_DestroyObjectTrace(hd, VX_HERE);
        }
        g_windows.erase(docwin);
        // The view records go while the window and the page they belong to still exist.
        DOC_DestroyViewDescriptors(docwin, 0);
        OBJ_DestroyObjectTrace(page, VX_HERE);
        OBJ_DestroyObjectTrace(docwin, VX_HERE);
        vx::later::Reset();
    }
    // Builds a new map for a layer of lw x lh pixels at the page's scale; the caller hands it on.
    MPL_Map* Map(int lw, int lh) const {
        MPL_Map* map = MPL_AllocMap();
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, lw, lh, map);
        MPL_SetMapExact(scale, 1.0, 0, 0, map, 4096);
        // Rounded to the nearest pixel: the big drawing at scale 0.05625 becomes 14400 x 0.05625 =
        // 810 by 1080.
        MPL_SetDISPsize(int(lw * scale + 0.5), int(lh * scale + 0.5), map);
        MPL_Rect c{0, lw - 1, 0, lh - 1}, wk{}, d{};
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &d, map);
        // The layer's corners are carried through to display coordinates first. Taking the smaller
        // of each pair gives the top left corner even if an axis is turned round on the way.
        MPL_MoveDISPloc(std::min(d.x1, d.x2), std::min(d.y1, d.y2), map);
        return map;
    }
    // Opens the file as a user would: the header, then the layer's load (G4 stays coded).
    bool Add(const std::string& path) {
        FLR_FileSpec spec{};
        const size_t slash = path.find_last_of('/');
        snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
        snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
        OBJ_Object* file = nullptr;
        // The assignment is meant: it records the failure in ok and returns false at once.
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return ok = false;
        OBJ_Object* header = HEL_AllocateHeader();
        OBJ_Object* store = nullptr;
        if (HEL_ReadHeader(header, file) == 0) {
            int32_t high = 0;
            // The header read used the same handle, so the load starts again from the beginning.
            FLR_Seek(file, 0, &high, FLR_SEEK_SET);
            store = PIL_LoadRaster(file, header);
        }
        FLR_Close(file);
        if (!store) {
            OBJ_DestroyObjectTrace(header, VX_HERE);
            return ok = false;
        }
        Header* h = HEL_Data(header);
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        // Inserted into the page, so the destructor frees only the store and header and leaves the
        // layer to the page.
        OBJ_InsertObjectTrace(page, page, l, VX_HERE);
        ISL_SetProperty(l, DOC_PROP_RASTER_DATA, VXLPARAM(store));
        ISL_SetProperty(l, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        if (SEL_CLOR* pal = HEL_QueryPalette(h)) {
            // The default view and this window's view each get their own copy of the palette.
            ISL_SetViewProperty(nullptr, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
            ISL_SetViewProperty(docwin, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
        }
        MPL_Map* map = Map(h->width, h->length);
        MPL_Rect c{0, h->width, 0, h->length}, wk{};
        MPL_COMPtoWORK(&c, &wk, map);
        ISL_SetProperty(l, DOC_PROP_EXTENT, VXLPARAM(&wk));
        // As with the palettes, each view has a map of its own: a second one is built here and the
        // one used above goes to the window.
        ISL_SetViewProperty(nullptr, l, DOC_VIEW_MAP, VXLPARAM(Map(h->width, h->length)));
        ISL_SetViewProperty(docwin, l, DOC_VIEW_MAP, VXLPARAM(map));
        layers.push_back({l, header});
        MPL_Rect pe{};
        // Done after each layer, because a new one can enlarge the page's extents.
        if (vx::render::PageExtents(page, &pe)) memcpy(display.workRect, &pe, sizeof display.workRect);
        return true;
    }
    int32_t Paint() {
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = screen->dc;
        return RNDR_PageDocwinDisplay(&g, docwin, page, 0);
    }
};

long HwmKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
long RssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}
// Resets the peak to the present resident size (Linux: 5 into clear_refs).
void ResetHwm() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Big {
    std::string tif, pdf;
    double peer = 0;
};
Big& BigDrawing() {
    static Big b;
    static bool made = false;
    if (made) return b;
    made = true;
    const std::string pbm = Drawing("big", 14400, 19200, 1200, 0);
    b.tif = G4Tiff(pbm);
    unlink(pbm.c_str());
    b.pdf = Dir() + "/big.pdf";
    // peer stays 0 if the PDF cannot be made, and the comparison is then left out.
    if (!b.tif.empty() && RunArgs({"tiff2pdf", "-o", b.pdf, b.tif}) == 0)
        b.peer = Seconds({"mutool", "draw", "-q", "-c", "gray", "-w", "1920", "-h", "1080", "-F", "pnm", "-o",
                          Dir() + "/out.pnm", b.pdf});
    return b;
}

void DocwinFirstPaint(benchmark::State& s) {
    Big& b = BigDrawing();
    if (b.tif.empty()) {
        s.SkipWithError("could not make the drawing (netpbm, libtiff-tools)");
        return;
    }
    double total = 0, rise = 0;
    int64_t painted = 0;
    for (auto _ : s) {
        ResetHwm();
        // Read after the reset and before the clock starts, as the base for the rise.
        const long before = RssKb();
        auto t0 = std::chrono::steady_clock::now();
        {
            // The smaller of 0.1333 and 0.05625 fits the whole sheet, so the height decides. The
            // inner block ends the page's life before the clock is read, which puts its teardown
            // into the time.
            Shown page(1920, 1080, std::min(1920.0 / 14400, 1080.0 / 19200));
            page.display.scaleToGrey = 1;
            if (page.Add(b.tif)) painted += page.Paint() == 0;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The peak outlasts the freeing of the page, so reading it after the block still shows the
        // highest point.
        rise = std::max(rise, double(HwmKb() - before) / 1024.0);
    }
    s.counters["painted"] = double(painted);
    s.counters["hwm_rise_MB"] = rise;
    if (b.peer > 0 && s.iterations() > 0) s.counters["x_mutool"] = total / double(s.iterations()) / b.peer;
}

void Repaint4K(benchmark::State& s) {
    static std::string a, c;
    static double peer = 0;
    // The files are kept in statics, so another call of this function reuses them.
    if (a.empty()) {
        // Different pitches and seeds keep the two grids from lying on each other.
        const std::string pa = Drawing("k4a", 3840, 2160, 97, 1), pc = Drawing("k4b", 3840, 2160, 131, 2);
        a = G4Tiff(pa), c = G4Tiff(pc);
        // Multiplying black-on-white pages leaves black wherever either page is black, the
        // counterpart of painting both layers.
        peer = Seconds({"convert", pa, pc, "-compose", "Multiply", "-composite", Dir() + "/k4.pbm"});
    }
    if (a.empty() || c.empty()) {
        s.SkipWithError("could not make the pages");
        return;
    }
    // Loaded once, outside the loop: the rounds measure repaints only. At scale 1.0 each page
    // pixel meets one window pixel.
    Shown page(3840, 2160, 1.0);
    if (!page.Add(a) || !page.Add(c)) {
        s.SkipWithError("load");
        return;
    }
    int64_t painted = 0;
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        painted += page.Paint() == 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    s.counters["painted"] = double(painted);
    if (peer > 0 && s.iterations() > 0) s.counters["x_convert"] = total / double(s.iterations()) / peer;
}

// Ends the pipeline and drops the lines, so the time is that of the merge itself.
int32_t Discard(PipeLine*, void*, int32_t) { return 0; }

void MergeA0(benchmark::State& s) {
    static std::vector<std::string> files;
    static double peer = 0;
    const int W = 13244, H = 18720;   // A0 at 400 dpi
    if (files.empty()) {
        std::vector<std::string> pbms;
        for (int i = 0; i < 3; ++i) {
            // The pitches are 700, 911 and 1,122 with seeds 3 to 5, so the three grids differ.
            pbms.push_back(Drawing("a0_" + std::to_string(i), W, H, 700 + 211 * i, i + 3));
            files.push_back(G4Tiff(pbms.back()));
        }
        // ImageMagick's default limits refuse pages this large: netpbm multiplies them.
        const std::string two = Dir() + "/a0_two.pam";
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            // pamarith is run on two pages at a time here, so the peer's time is the sum of both
            // steps. If either fails, the comparison is dropped.
            if (RunArgs({"pamarith", "-multiply", pbms[0], pbms[1]}, two) != 0 ||
                RunArgs({"pamarith", "-multiply", two, pbms[2]}, Dir() + "/a0.pam") != 0) {
                best = 0;
                break;
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        peer = best < 1e30 ? best : 0;
    }
    // Nothing is painted here; the merge only needs the window and page objects, so a small window
    // will do.
    Shown page(64, 64, 1.0);
    for (const std::string& f : files)
        if (f.empty() || !page.Add(f)) {
            s.SkipWithError("could not make the pages");
            return;
        }
    int64_t merged = 0;
    double total = 0;
    for (auto _ : s) {
        auto t0 = std::chrono::steady_clock::now();
        PipeLine* p = ICL_OpenPipeLine();
        int32_t lines = 0, w = 0, form = 0;
        int32_t r = TRL_OpenMerge(page.docwin, p, page.page, &lines, &w, &form, 0, nullptr, nullptr);
        // Each step runs only if the one before returned 0, while the pipeline is closed in any
        // case. The sink takes run tables, so the merged lines are not packed into bits.
        if (r == 0) r = ICL_AddTransToPipe(p, Discard, nullptr, 0, ICL_KIND_SINK, TRL_TBL);
        if (r == 0) r = ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        merged += r == 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    s.counters["merged"] = double(merged);
    if (peer > 0 && s.iterations() > 0) s.counters["x_pamarith"] = total / double(s.iterations()) / peer;
}

// Few fixed rounds, because one round over pages of this size is slow. The painted and merged
// counters should equal the number of rounds.
BENCHMARK(DocwinFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Repaint4K)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MergeA0)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Placed outside the unnamed namespace so that the main it defines is visible to the linker.
BENCHMARK_MAIN();
