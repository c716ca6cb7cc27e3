// The thumbnail control's first full build of a 100-page and a 1,000-page G4 TIFF
// (square pages in 150 x 150 cells) beside the engine's thumbnails alone for every page, and beside
// vipsthumbnail of the same pages when it is installed. Prints both ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fake_view.h"
#include "os/folders.h"
#include "os/window.h"
#include "thumb_control.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_bmap.h"

namespace win = os::window;
using namespace os::com;

namespace {

// Measures elapsed time on the steady clock, so changes to the system time do not disturb it and
// time spent in child processes is included.
double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// Opens a file as a document and returns its root, or null if the storage or the document could
// not be made. The caller destroys the root.
OBJ_Object* Open(const std::string& path) {
    std::filesystem::path p(path);
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
    // The storage is let go here whether or not a document was made from it.
    if (storage) OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    return root;
}

void Bench(const std::string& dir, int pages) {
    const std::string file = dir + "/pages" + std::to_string(pages) + ".tif";
    std::string cat = "tiffcp";
    // The same page is repeated, so the cost per page is even and the ratios for different page
    // counts can be compared.
    for (int i = 0; i < pages; ++i) cat += " " + dir + "/page.tif";
    if (!Run(cat + " " + file)) {
        std::printf("%d pages: tiffcp failed\n", pages);
        return;
    }
    // Two opens of the file, so neither run finds the other's thumbnails kept on its pages.
    OBJ_Object* root = Open(file);
    OBJ_Object* alone = Open(file);
    if (!root || !alone) {
        std::printf("%d pages: the file did not open\n", pages);
        return;
    }
    win::HWND frame = win::CreateWindow("VxThumbBench", "frame", 0, 0, win::Rect{0, 0, 900, 700}, true);
    // Makes a child window with a docwin in it and binds the document's first page to it; returns
    // null if the docwin or the page is missing.
    auto show = [&](OBJ_Object* document, int id) -> OBJ_Object* {
        win::HWND child = win::CreateWindowEx(0, "VxThumbBench", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 400, 300,
                                              frame, id, 0, nullptr);
        OBJ_Object* w = nullptr;
        OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_FIRST_BELOW, 0, 0));
        if (VIW_CreateDocwin(child, &w) != 0 || !first) return nullptr;
        // Adds a reference before the binding; at the end of Bench the docwins are destroyed first
        // and the documents after them, each by its own call.
        OBJ_AddReferenceTrace(document, __FILE__, __LINE__);
        VIW_BindDocToDocwin(w, first);
        return w;
    };
    OBJ_Object* docwin = show(root, 1);
    OBJ_Object* bare = show(alone, 2);
    if (!docwin || !bare) return;
    OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(alone, DOC_GET_FIRST_BELOW, 0, 0));
    int made = 0;
    // The engine's run uses its own copy of the document and its own docwin, and it asks for the
    // 150 x 150 size that the control's cells are meant to have.
    const double engine = Seconds([&] {
        // Each picture is freed as soon as it is made, so memory does not grow with the page
        // count. Only pages that gave a picture are counted.
        for (auto* p = first; p; p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0)))
            if (SEL_BMAP* b = ISL_GetPageThumbnail(bare, p, 150, 150, 1)) SEL_BMAP_Free(b), ++made;
    });
    // A page without a picture from the engine gets the placeholder, so the count is shown.
    std::printf("%d pages: the engine made %d thumbnails\n", pages, made);
    vx::ctltest::FakeView view;
    // The control is given only this view, and the docwin's id in it is the link to the document.
    view.docwinId = OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__);
    Ptr<vx::thumb::IQuorelThumbnail> control;
    CreateObject<vx::thumb::Thumbnail>(nullptr, vx::thumb::IID_IQuorelThumbnail, control.put_void());
    Ptr<os::activex::IVxControl> site = control.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
    // A vertical strip whose cells come out 150 x 150 once the arrows are allowed for.
    const int32_t sx = win::GetSystemMetrics(win::SM_CXHSCROLL), sy = win::GetSystemMetrics(win::SM_CYVSCROLL);
    // The size is worked out from the system metrics, so the cells stay the same where scroll bars
    // differ: an arrow of 17 gives 150 + 34 = 184. The cell size is printed with the result so
    // that it can be checked.
    site->Activate(frame, win::Rect{0, 0, 150 + 2 * sx, 150 + 2 * sy});
    // Only the binding is timed; creating and activating the control lie outside the measurement.
    const double built = Seconds([&] { control->BindToViewControl(&view); });
    // The cell size is read from the class itself, so the interface pointer is cast back to the
    // type created above.
    const auto* t = static_cast<vx::thumb::Thumbnail*>(control.get());
    std::printf("%d pages: cells %dx%d, control %.3f s, engine alone %.3f s, control / engine %.3f\n", pages,
                t->CellNow().width, t->CellNow().height, built, engine, engine > 0 ? built / engine : 0.0);
    if (access("/usr/bin/vipsthumbnail", X_OK) == 0) {
        // This time includes starting the shell and the program and writing the output files,
        // which the other two runs do not have.
        const double vips = Seconds([&] {
            // The n=-1 option asks for all pages of the file. The quotes keep the shell from
            // treating the square brackets as a pattern.
            Run("/usr/bin/vipsthumbnail '" + file + "[n=-1]' --size 150x150 -o " + dir + "/vips_%s.png > /dev/null 2>&1");
        });
        std::printf("%d pages: vipsthumbnail %.3f s, control / vipsthumbnail %.3f\n", pages, vips,
                    vips > 0 ? built / vips : 0.0);
    } else {
        std::printf("%d pages: vipsthumbnail not installed (libvips-tools), no ratio\n", pages);
    }
    // Release the control while the view and the docwin it was bound to still exist.
    control.reset();
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(bare, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(alone, __FILE__, __LINE__);
    win::DestroyWindow(frame);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = (std::filesystem::temp_directory_path() / "thumbbench-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so from here on dir holds the real folder
    // name.
    if (!mkdtemp(dir.data())) return 1;
    std::filesystem::create_directories(dir + "/windows");
    std::ofstream(dir + "/windows/image.ini") << "";
    // The folders have to be set before StartEngine, because the engine finds its settings file
    // when it starts.
    os::folders::SetWindows(dir + "/windows");
    os::folders::SetAppData(dir);
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (!Run("convert -size 1728x1728 xc:white -fill black -draw 'rectangle 100,100 1600,140' -draw "
             "'circle 864,864 864,1300' -monochrome -density 200 -compress Group4 " + dir + "/page.tif")) {
        std::printf("convert failed\n");
        return 1;
    }
    vx::ctl::EngineStart start;
    vx::ctl::StartEngine(start);
    // The control asks for its pictures in the mode the engine's own calls use.
    if (auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0))) {
        // Change a copy and hand it back through CFG_SetDefaults, so that the fields not named
        // here keep their values.
        CFG_InitialWindowSettings copy = *s;
        copy.thumbnailsPageLoadMode = 1;
        copy.thumbnailsDisplayMode = 2;
        CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    }
    // Bench creates its windows from this class, so it must be registered before the first run.
    win::RegisterClass("VxThumbBench", FrameProc);
    // The 100-page run always takes place; the first argument replaces only the second count,
    // which is 1000 without it.
    for (int pages : {100, argc > 1 ? std::atoi(argv[1]) : 1000}) Bench(dir, pages);
    vx::ctl::StopEngine(start);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
