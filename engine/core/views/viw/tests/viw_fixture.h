// The document window tests' fixture: the engine with its settings in a private folder, a
// headless frame with an MDI client, G4 pages made by ImageMagick and opened as documents,
// and the pixels of windows and of the page renderer's own output.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/help.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "vx/later.h"
#include "objects/tree/obj_internal.h"
#include "objects/ui/com_internal.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/sel_os.h"
#include "raster/tests/raster_testutil.h"
#include "row_binder.h"
#include "temp_folders.h"
#include "vx/viw.h"
#include "vx/csu_save.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace viwtest {

namespace win = os::window;
namespace bmp = os::bitmap;

// Objects the session still holds. The element library keeps the last dithered brush and
// pen of a plain display in its caches by design, so those are emptied first.
inline size_t HeldObjects() {
    if (void* eel = dlopen("VX2_EEL.so", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto release = reinterpret_cast<void (*)()>(dlsym(eel, "EGF_FreeDitherCaches"))) release();
        dlclose(eel);
    }
    return bmp::ObjectCount();
}

using vxtest::RowBinder;

// The element library's record of calls: the fixture's reset empties it, so the library is
// loaded (or found loaded) and installs it again; false when it is not built.
inline bool InstallElements() {
    void* eel = dlopen(VX_ENGINE_DIR "/VX2_EEL.so", RTLD_NOW);
    if (!eel) return false;
    auto install = reinterpret_cast<void (*)()>(dlsym(eel, "EEL_InstallCoreHooksForTests"));
    if (!install) {
        dlclose(eel);
        return false;
    }
    install();  // the library stays loaded: the record points into it
    return true;
}
inline bool HaveConvert() { return rastertest::Have("/usr/bin/convert") || rastertest::Have("/usr/local/bin/convert"); }

// The page of the first check: a bar and a circle on a fax page.
inline std::string FaxPage(const std::string& dir, const std::string& name) {
    const std::string tif = dir + "/" + name + ".tif";
    rastertest::RunMade({"convert", "-size", "1728x2200", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 1600,140",
                         "-draw", "circle 864,1100 864,1500", "-monochrome", "-density", "200", "-compress", "Group4", tif});
    return tif;
}

// Three G4 pages of different drawings in one TIFF.
inline std::string ThreePages(const std::string& dir, const std::string& name) {
    const std::string tif = dir + "/" + name + ".tif";
    rastertest::RunMade({"convert", "-size", "1200x900", "xc:white", "-fill", "black", "-draw", "rectangle 50,60 1100,90",
                         "(", "-size", "1200x900", "xc:white", "-fill", "black", "-draw", "circle 500,400 500,700", ")",
                         "(", "-size", "1200x900", "xc:white", "-fill", "black", "-draw", "rectangle 300,300 700,800", ")",
                         "-monochrome", "-density", "200", "-compress", "Group4", tif});
    return tif;
}

// Broken TIFF files of Debian's checkit-tiff package, fetched when it is not installed.
inline std::vector<std::string> BrokenTiffs(const std::string& scratch) {
    std::string root = "/usr/share/checkit_tiff";
    if (!std::filesystem::exists(root)) {
        std::filesystem::create_directories(scratch);
        const std::string fetch = "cd '" + scratch + "' && apt-get download checkit-tiff >/dev/null 2>&1 && dpkg -x checkit-tiff_*.deb x";
        if (system(fetch.c_str()) != 0) return {};
        root = scratch + "/x/usr/share/checkit_tiff";
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && (e.path().extension() == ".tif" || e.path().extension() == ".tiff"))
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A window's or context's surface as 0 black, 1 white, 2 other, row by row.
struct Pixels {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> ink;
    uint8_t At(int x, int y) const { return ink[size_t(y) * w + x]; }
    bool operator==(const Pixels& o) const { return w == o.w && h == o.h && ink == o.ink; }
};
inline Pixels SurfaceOf(bmp::HDC dc) {
    Pixels p;
    std::vector<uint8_t> rows;
    uint32_t bits = 0;
    if (!os::gdi::GetSurfaceBits(dc, &rows, &p.w, &p.h, &bits) || bits != 32) return Pixels{};
    p.ink.resize(size_t(p.w) * p.h);
    for (size_t i = 0; i < p.ink.size(); i++) {
        uint32_t v = 0;
        memcpy(&v, rows.data() + i * 4, 4);
        v &= 0xFFFFFF;
        p.ink[i] = v == 0 ? 0 : v == 0xFFFFFF ? 1 : 2;
    }
    return p;
}
inline Pixels WindowPixels(VXHANDLE window) {
    bmp::HDC dc = bmp::GetDC(window);
    Pixels p = SurfaceOf(dc);
    bmp::ReleaseDC(window, dc);
    return p;
}
// A P4 file's top-left w x h as ink.
inline Pixels PbmCrop(const std::string& path, int32_t w, int32_t h) {
    rastertest::Pnm pnm = rastertest::ReadPnm(path);
    Pixels p;
    p.w = w, p.h = h;
    p.ink.resize(size_t(w) * h, 2);
    const int rb = (pnm.width + 7) / 8;
    for (int y = 0; y < h && y < pnm.height; y++)
        for (int x = 0; x < w && x < pnm.width; x++)
            p.ink[size_t(y) * w + x] = (uint8_t(pnm.raster[size_t(y) * rb + x / 8]) & (0x80 >> (x % 8))) ? 0 : 1;
    return p;
}

// A help file whose context map holds `ids`, made the engine's help for as long as it lives;
// the help requests it answers are in the "help" journal ("<file> <command> <data> ...").
class ContextHelp {
public:
    ContextHelp(const std::string& folder, std::initializer_list<uint32_t> ids) {
        std::vector<uint8_t> b(85, 0);
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
        };
        put(0, 220991);  // the help file's magic
        put(4, 8);       // its directory, 55 bytes on
        memcpy(b.data() + 63, "|CTXOMAP", 9);
        put(72, 76);     // the context map, 9 bytes on
        b.push_back(uint8_t(ids.size())), b.push_back(0);
        for (uint32_t id : ids) {
            b.resize(b.size() + 8, 0);
            put(b.size() - 8, id);
        }
        Folder() = folder;
        FILE* f = fopen((folder + "/image.hlp").c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) fwrite(b.data(), 1, b.size(), f), fclose(f);
        vx::comui::ComServices s{};
        vx::comui::SetComServices(s, &saved_);
        s = saved_;
        s.engineFolder = [](char* buffer, int32_t size) {
            return int32_t(snprintf(buffer, size_t(size), "%s", Folder().c_str()));
        };
        s.languageHelpFile = [](char* buffer, int32_t) {
            buffer[0] = 0;
            return int32_t(0);
        };
        vx::comui::SetComServices(s, nullptr);
        vx::comui::ResetHelpState();
        os::help::SetViewer("");
    }
    ~ContextHelp() {
        vx::comui::ResetHelpState();
        vx::comui::SetComServices(saved_, nullptr);
    }
    // The help contexts asked for since `from` journal entries.
    static std::vector<std::string> Asked(size_t from) {
        std::vector<std::string> out;
        const auto heard = os::journal::Of("help");
        for (size_t i = from; i < heard.size(); i++) {
            std::istringstream in(heard[i].text);
            std::string file, command, data;
            in >> file >> command >> data;
            if (command == "1") out.push_back(data);
        }
        return out;
    }

private:
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }
    vx::comui::ComServices saved_{};
};

// What the fake later modules record.
struct Record {
    int32_t closeAnswer = 1;
    int32_t closeResult = -1;
    int32_t saveResult = -1;
    int saves = 0;
    std::vector<std::string> frameDrops;
};
inline Record g_record;

inline intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_DROPFILES) {
        const uint32_t n = win::DragQueryFile(wp, 0xFFFFFFFFu, nullptr, 0);
        for (uint32_t i = 0; i < n; i++) {
            std::string name(win::DragQueryFile(wp, i, nullptr, 0) + 1, '\0');
            win::DragQueryFile(wp, i, name.data(), uint32_t(name.size()));
            name.resize(name.size() - 1);
            g_record.frameDrops.push_back(name);
        }
        return 0;
    }
    return win::DefFrameProc(w, win::GetFirstChild(w), m, wp, lp);
}

class ViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("viw-"));
        os::folders::SetEngine(VX_ENGINE_DIR);
        dir_ = folders_.dir() + "/docs";
        CFG_CloseLib();
        // The open documents' list outlives a test; its entries do not.
        vx::obj::ForgetWorkspace();
        OBJ_ResetRegistry();
        vx::later::Reset();
        vx::views::ResetServices();
        vx::views::SetSaveServices({});
        vx::views::ResetWindowState();
        DOC_InstallObjectHooks();
        win::ResetAll();
        os::journal::Clear();
        // Every test: the one before may have shut the engine down (closing the header
        // library) or left names and libraries of its own folders.
        MSG_ChangeMode(MSG_MODE_QUIET);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        HEL_OpenHeaderLib();
        g_record = Record{};
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(system_, nullptr);
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        win::SetScreenRect(win::Rect{0, 0, 1600, 1200});
        win::RegisterClass("VxTestFrame", FrameProc);
        frame_ = win::CreateWindow("VxTestFrame", "frame", 0, 0, win::Rect{0, 0, 1400, 1000}, true);
        win::ClientCreateStruct ccs;
        client_ = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 1400, 1000, frame_, 1, 0,
                                      &ccs);
        COM_SetFrameWnd(frame_);
        baseline_ = bmp::ObjectCount();
    }
    void TearDown() override {
        if (formatsListed_) FMT_DestroyFormatList();
        formatsListed_ = false;
        win::DestroyWindow(frame_);
        win::PumpMessages();
        for (OBJ_Object* d : held_) OBJ_DestroyObjectTrace(d, VX_HERE);
        COM_SetFrameWnd(0);
        CSL_DestroyCommandList();
        vx::views::ResetServices();
        vx::views::SetSaveServices({});
        vx::later::Reset();
        vx::ui::ResetSwitches();
        win::ResetAll();
        CFG_CloseLib();
        HEL_CloseHeaderLib();
        vx::obj::ForgetWorkspace();
        OBJ_FreeRegistry();
        folders_.Release();
    }

    // The formats the engine can write, as the application lists them at start, so that a save
    // can go over the file it came from; the list goes with the test.
    void ListWritableFormats() {
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        formatsListed_ = true;
    }

    // A document opened from a file (a page for a one-image file); the test holds it.
    OBJ_Object* Open(const std::string& path) {
        std::filesystem::path p(path);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        EXPECT_NE(storage, nullptr);
        OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (root) held_.push_back(root);
        return root;
    }
    // One engine document window over the MDI client for a document or page.
    OBJ_Object* NewWindow(OBJ_Object* object) {
        OBJ_Object* list = VIW_NewDocumentWindows(object, 0);
        EXPECT_NE(list, nullptr);
        OBJ_Object* docwin = list && OBJ_ListGetCountTrace(list, VX_HERE) == 1 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE)
                                                                               : nullptr;
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
        return docwin;
    }
    // A 500 x 400 window over the file's page, shown and painted.
    OBJ_Object* Show(const std::string& tif) {
        OBJ_Object* doc = Open(tif);
        if (!doc) return nullptr;
        OBJ_Object* docwin = NewWindow(doc);
        if (docwin) {
            ClientSize(WindowOf(docwin), 500, 400);
            win::PumpMessages();
        }
        return docwin;
    }
    static VXHANDLE WindowOf(OBJ_Object* docwin) { return VXHANDLE(VIW_GetProperty(docwin, 109)); }
    static OBJ_Object* PageOf(OBJ_Object* docwin) { return reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)); }
    // Sizes a window so that its client area is w x h.
    static void ClientSize(VXHANDLE window, int32_t w, int32_t h) {
        win::Rect r{}, c{};
        win::GetWindowRect(window, &r);
        win::GetClientRect(window, &c);
        const int32_t dw = (r.right - r.left) - c.right, dh = (r.bottom - r.top) - c.bottom;
        win::SetWindowPos(window, 0, 0, 0, w + dw, h + dh, win::SWP_NOZORDER | win::SWP_NOMOVE);
    }
    // The page renderer's full render of the window's page into a fresh 32-bit surface.
    static Pixels Rendered(OBJ_Object* docwin, int32_t w, int32_t h) {
        bmp::HDC dc = bmp::CreateCompatibleDC(0);
        bmp::BitmapInfoHeader hd{};
        hd.width = w;
        hd.height = -h;
        hd.bitCount = 32;
        void* bits = nullptr;
        bmp::HBITMAP b = bmp::CreateDIBSection(dc, &hd, nullptr, 0, &bits);
        os::Handle old = bmp::SelectObject(dc, b);
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = dc;
        g.hwnd = WindowOf(docwin);
        // The whole window drawn straight into the fresh surface, not through the window's
        // own back buffer, whatever a scroll left there.
        auto* rw = static_cast<RNDR_Window*>(vx::views::RenderWindowOf(docwin));
        const VXHANDLE back = rw ? rw->backBuffer : 0;
        if (rw) rw->backBuffer = 0;
        auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_DISPLAY_PARAMS));
        int32_t update[4] = {};
        if (dsp) {
            memcpy(update, &dsp->more[PIL_DSP_UPDATE_LEFT], sizeof update);
            dsp->more[PIL_DSP_UPDATE_LEFT] = 0, dsp->more[PIL_DSP_UPDATE_TOP] = 0;
            dsp->more[PIL_DSP_UPDATE_RIGHT] = w - 1, dsp->more[PIL_DSP_UPDATE_BOTTOM] = h - 1;
        }
        EXPECT_EQ(RNDR_PageDocwinDisplay(&g, docwin, PageOf(docwin), 0), 0);
        if (dsp) memcpy(&dsp->more[PIL_DSP_UPDATE_LEFT], update, sizeof update);
        if (rw) rw->backBuffer = back;
        Pixels p = SurfaceOf(dc);
        bmp::SelectObject(dc, old);
        bmp::DeleteObject(b);
        bmp::DeleteDC(dc);
        return p;
    }
    static int Shown(const std::string& kind = "messagebox") { return int(os::journal::Of(kind).size()); }

    vxtest::TempFolders folders_;
    std::string dir_;
    CFG_SystemSettings* system_ = nullptr;
    win::HWND frame_ = 0, client_ = 0;
    size_t baseline_ = 0;
    std::vector<OBJ_Object*> held_;
    bool formatsListed_ = false;
};

} // namespace viwtest
