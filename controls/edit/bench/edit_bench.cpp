// Auto deskew and despeckle (mode 2, sizes 20 and boxes 10) of a 300 dpi A4 text page turned
// 2.5 degrees and stored as G4: through the edit control, through the bare engine calls the
// control makes, and, in the same run on the same page, ImageMagick's deskew (convert
// -deskew 40%) and unpaper (which also despeckles and deskews; its black and grey filters
// off). Prints the times, ours / peer, and the control's own overhead over the bare call.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docpane.h"
#include "docpane_exports.h"
#include "edit_control.h"
#include "os/activex.h"
#include "os/folders.h"
#include "os/window.h"
#include "view_control.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/csu.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sel.h"

namespace {

namespace win = os::window;
using namespace os::com;

// Every measured job, ours and the peers' alike, runs this many times and its fastest run counts.
constexpr int kRounds = 5;

// The steady clock never goes back, so a correction of the system time cannot spoil a difference.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The minimum is taken, not the mean, because other load on the machine can only add time. The
// callable returns nothing; the jobs report failure through a variable they capture.
template <class F>
double Best(F&& run) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const double t = Now();
        run();
        best = std::min(best, Now() - t);
    }
    return best;
}

// A program from its argument vector, standard input and output from files.
bool Run(std::vector<std::string> argv, const std::string& in = "/dev/null", const std::string& out = "/dev/null") {
    const std::string name = argv[0];
    // The redirections are carried out in the child, so the benchmark's own streams stay as they
    // are.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which is taken by value and so can be written to
    // and lives until the program has ended.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // The p variant searches the path for names without a slash. Failure comes back as the return
    // value, not in errno.
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), ::environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // The child is waited for only if it was started, and only a normal exit with code 0 counts as
    // a run.
    const bool ran = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A program ended by a signal prints -1. One that could not be started prints 0, since status
    // was never filled in.
    if (!ran) fprintf(stderr, "edit_bench: %s failed (%d)\n", name.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return ran;
}

// Debian's ImageMagick itself, not a stand-in found first on the path.
std::string Convert() { return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

// The page leaves the workspace before its reference is given up. Null is accepted, because a
// failed call leaves nothing to drop.
void Drop(OBJ_Object* page) {
    if (!page) return;
    CFG_RemoveDocumentFromWorkspace(page, 0);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
}

} // namespace

int main() {
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const std::string dir = "/tmp/edit_bench." + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string lines = dir + "/lines.txt", text = dir + "/text.pbm", plain = dir + "/plain.tif",
                      tif = dir + "/page.tif", pbm = dir + "/page.pbm";
    {
        std::ofstream t(lines);
        for (int i = 0; i < 40; ++i) t << "Line " << i << " of the quick brown fox jumps over the lazy dog, 0123456789\n";
    }
    // The page is made in steps that need each other. 2480 by 3508 pixels is A4 at 300 dpi (210 mm
    // / 25.4 * 300 is about 2480). The threshold follows the rotation, which makes grey edges, and
    // G4 accepts only bilevel data. The PBM is decoded from the finished TIFF, so unpaper works on
    // the same pixels.
    if (!Run({"pbmtext"}, lines, text) ||
        !Run({Convert(), text, "-scale", "300%", "-background", "white", "-rotate", "2.5", "+repage", "-gravity",
              "center", "-extent", "2480x3508", "+repage", "-threshold", "50%", "-type", "bilevel", "-units",
              "PixelsPerInch", "-density", "300", "-compress", "none", plain}) ||
        !Run({"tiffcp", "-c", "g4", plain, tif}) || !Run({Convert(), tif, pbm})) {
        fprintf(stderr, "edit_bench: could not make the page\n");
        return 1;
    }
    // The folders and language files are set up before the engine starts.
    os::folders::SetEngine(VX_ENGINE_DIR);
    os::folders::SetTemp(dir);
    SEL_OpenLib("lang*.lng");
    // The checks run from left to right and stop at the first failure, so no control is registered
    // with an engine that did not start.
    if (ISL_InitializeSystem(3) != 0 || VX_ComRegister() != S_OK || vx::view::RegisterView() != S_OK ||
        vx::edit::RegisterEdit() != S_OK)
        return 1;
    // This is set before the first operation, so the control and the bare calls are timed under
    // the same setting.
    CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, 0);
    win::RegisterClass("EditBenchFrame", nullptr);
    win::HWND frame = win::CreateWindow("EditBenchFrame", "frame", 0, 0, win::Rect{0, 0, 900, 1100}, true);
    double deskew = 0, deskewBare = 0, deskewWritten = 0, despeckle = 0, despeckleBare = 0;
    bool ok = true;
    {
        // This scope ends before the frame is destroyed and the engine shut down, so the container
        // and the controls are released while both still exist.
        os::activex::Container container(frame);
        Ptr<quoreldoc::IQuorelDoc> doc;
        Ptr<vx::view::IQuorelView> view;
        Ptr<vx::edit::IQuorelEdit> edit;
        CoCreateInstance(quoreldoc::CLSID_QuorelDoc, nullptr, CLSCTX_INPROC_SERVER, quoreldoc::IID_IQuorelDoc,
                         doc.put_void());
        CoCreateInstance(vx::view::CLSID_QuorelView, nullptr, CLSCTX_INPROC_SERVER, vx::view::IID_IQuorelView,
                         view.put_void());
        CoCreateInstance(vx::edit::CLSID_QuorelEdit, nullptr, CLSCTX_INPROC_SERVER, vx::edit::IID_IQuorelEdit,
                         edit.put_void());
        // The results of the three creations are judged here by their pointers, and the document
        // is opened before the view is bound to it.
        if (!doc || !view || !edit || doc->OpenFile(Bstr(tif).get()) != S_OK) return 1;
        container.Add(view.get(), win::Rect{0, 0, 800, 1000});
        // The cast reaches the class behind the interface, whose document window and current page
        // the bare calls need. It holds because the control is created in this process.
        auto* v = static_cast<vx::view::ViewControl*>(view.get());
        view->BindToDocumentControl(static_cast<IDispatch*>(doc.get()));
        win::Rect r{};
        win::GetClientRect(v->ControlWindow(), &r);
        // The document window is given the size of the control's client area.
        VIW_ChangeDocwinSize(v->Docwin(), r.right, r.bottom);
        edit->BindToViewControl(static_cast<IDispatch*>(view.get()));
        edit->BindToDocumentControl(static_cast<IDispatch*>(doc.get()));
        auto batch = edit.As<vx::edit::IRasterBatch>(vx::edit::IID_IRasterBatch);
        OBJ_Object* docwin = v->Docwin();
        OBJ_Object* page = v->CurrentPage();
        // IMPL_DespeckleEx takes the window's id where CSU_UtilDeskewAuto takes the object, so
        // both forms are kept.
        const uint32_t docwinId = OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__);
        const int32_t layer = int32_t(OBJ_GetObjectIDTrace(OBJ_GetFirstChildTrace(page, __FILE__, __LINE__), __FILE__, __LINE__));
        // The despeckle makes its page current and its layer active: the deskew then reads the same.
        const HRESULT first = batch->Despeckle(layer, 20, 10, 20, 10, 2), second = edit->DeskewAuto();
        // These two untimed calls also serve as a warm-up, so first-time costs stay out of the
        // rounds below.
        if (first != S_OK || second != S_OK) {
            fprintf(stderr, "edit_bench: despeckle %d, deskew %d\n", int(first), int(second));
            ok = false;
        }
        // The call stands before ok in the condition, so it still runs after an earlier failure
        // and all rounds do the same work. One failure keeps ok false to the end.
        deskew = Best([&] { ok = edit->DeskewAuto() == S_OK && ok; });
        // The bare call hands its result to the caller, so it is dropped in each round to keep
        // pages from piling up. The drop is part of the measured time.
        deskewBare = Best([&] {
            OBJ_Object* made = nullptr;
            ok = CSU_UtilDeskewAuto(docwin, page, &made) == 0 && made && ok;
            Drop(made);
        });
        // The same with the revision written as G4 TIFF, as the peers write theirs.
        deskewWritten = Best([&] {
            OBJ_Object* made = nullptr;
            ok = CSU_UtilDeskewAuto(docwin, page, &made) == 0 && made && ok;
            const std::string out = dir + "/ours.tif";
            // The save works on the root's id, which is reached from the new page; without a page,
            // root is null and the save is skipped.
            OBJ_Object* root = made ? OBJ_GetRootTrace(made, __FILE__, __LINE__) : nullptr;
            ok = root && IMPL_SaveObject(0, OBJ_GetObjectIDTrace(root, __FILE__, __LINE__), 2, 0, out.c_str(), nullptr) == 0 && ok;
            Drop(made);
        });
        despeckle = Best([&] { ok = batch->Despeckle(layer, 20, 10, 20, 10, 2) == S_OK && ok; });
        despeckleBare = Best([&] {
            OBJ_Object* made = nullptr;
            ok = IMPL_DespeckleEx(docwinId, 20, 10, 20, 10, 2, &made) == 0 && made && ok;
            Drop(made);
        });
        // The edit pointer is cleared and the view unbound from the document before the end of the
        // scope releases the remaining pointers.
        edit = {};
        view->BindToDocumentControl(nullptr);
    }
    win::DestroyWindow(frame);
    // The peers' times include starting a process and reading and writing files, which is why the
    // deskew was also timed with its result written out.
    const double convert = Best([&] {
        ok = Run({Convert(), tif, "-deskew", "40%", "+repage", "-compress", "Group4", dir + "/im.tif"}) && ok;
    });
    // Each round writes to the same name, so unpaper needs --overwrite to run more than once.
    const double unpaper = Best([&] {
        ok = Run({"unpaper", "-q", "--overwrite", "--no-blackfilter", "--no-grayfilter", pbm, dir + "/up.pbm"}) && ok;
    });
    if (!ok) fprintf(stderr, "edit_bench: a run failed\n");
    printf("deskew: control %.4f s, bare CSU_UtilDeskewAuto %.4f s, convert -deskew 40%% %.4f s\n", deskew, deskewBare,
           convert);
    // A ratio below 1 means ours was faster: 0.30 s against 0.40 s prints 0.750.
    printf("deskew written as G4: %.4f s, / convert: %.3f\n", deskewWritten, deskewWritten / convert);
    printf("despeckle: control %.4f s, bare IMPL_DespeckleEx %.4f s, unpaper %.4f s\n", despeckle, despeckleBare,
           unpaper);
    printf("deskew control / convert: %.3f (target <= 1.0)\n", deskew / convert);
    printf("despeckle control / unpaper: %.3f (target <= 1.0)\n", despeckle / unpaper);
    // Seconds become milliseconds: 0.1215 s through the control and 0.1210 s bare print 0.500 ms.
    // The two minima come from separate runs, so a small overhead can print as negative.
    printf("control overhead: deskew %.3f ms, despeckle %.3f ms (target < 1 ms)\n", (deskew - deskewBare) * 1e3,
           (despeckle - despeckleBare) * 1e3);
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not change the result.
    std::filesystem::remove_all(dir, ec);
    // The shutdown runs in the reverse order of the start: the engine first, then the language
    // library.
    ISL_ShutdownSystem();
    SEL_CloseLib(0);
    // The exit code tells only whether all runs succeeded. The targets are printed for the reader,
    // and missing one does not fail the program.
    return ok ? 0 : 1;
}
