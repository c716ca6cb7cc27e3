// Repainting an A0 drawing at 400 dpi (13,244 x 18,720, G4) fitted into a 1920 x 1080 view:
// through the bound view control, through VIW_PaintWindow on a bare document window, and
// mutool drawing the same page wrapped into a PDF by tiff2pdf at 1920 x 1080. Each paint
// renders afresh (the redraw flag set). Prints control / bare and bare / mutool.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "docpane.h"
#include "docpane_exports.h"
#include "os/activex.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/window.h"
#include "view_control.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sel.h"

namespace {

namespace win = os::window;
using namespace os::com;

// At 400 dots per inch the page is 33.11 x 46.8 inches, about 841 x 1189 mm.
constexpr int kW = 13244, kH = 18720, kWinW = 1920, kWinH = 1080, kRounds = 20;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Keeps the shortest of the kRounds runs rather than their mean, so a run slowed by other work on
// the machine does not raise the figure. The start value of 1e30 seconds is replaced by the first
// run.
template <class F>
double Best(F&& paint) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const double t = Now();
        paint();
        best = std::min(best, Now() - t);
    }
    return best;
}

bool Run(const std::string& command) { return system(command.c_str()) == 0; }

} // namespace

int main() {
    // The process id in the name keeps two benches running at once out of each other's files.
    const std::string dir = "/tmp/view_bench." + std::to_string(getpid());
    const std::string tif = dir + "/a0.tif", pdf = dir + "/a0.pdf";
    const std::string py = "import numpy as np\nw, h = " + std::to_string(kW) + ", " + std::to_string(kH) +
                           "\na = np.zeros((h, w), dtype=bool)\n"
                           "for x in range(0, w, 400): a[:, x:x + 3] = True\n"
                           "for y in range(0, h, 400): a[y:y + 3, :] = True\n"
                           "a[1000:1040, 500:12000] = True\n"
                           "from PIL import Image\n"
                           "Image.fromarray(~a).save('" + dir + "/one.tif', compression='group4', dpi=(400, 400))\n";
    // Each command reads what the one before it wrote, and the first failure ends the chain. The
    // PDF is made from the same TIFF the control opens, so both sides draw one picture.
    if (!Run("mkdir -p " + dir) || !Run("/usr/bin/python3 -c \"" + py + "\"") ||
        !Run("tiffcp -c g4 " + dir + "/one.tif " + tif) || !Run("tiff2pdf -o " + pdf + " " + tif)) {
        fprintf(stderr, "view_bench: could not make the drawing\n");
        return 1;
    }
    os::folders::SetEngine(VX_ENGINE_DIR);
    os::folders::SetTemp(dir);
    SEL_OpenLib("lang*.lng");
    if (ISL_InitializeSystem(3) != 0 || VX_ComRegister() != S_OK || vx::view::RegisterView() != S_OK) return 1;
    win::RegisterClass("ViewBenchFrame", nullptr);
    win::HWND frame = win::CreateWindow("ViewBenchFrame", "frame", 0, 0, win::Rect{0, 0, kWinW + 100, kWinH + 100}, true);
    double control = 0, bare = 0, mutool = 0;
    {
        // The block ends the life of the container, the document and the view before the frame is
        // destroyed and the engine shut down.
        os::activex::Container container(frame);
        Ptr<quoreldoc::IQuorelDoc> doc;
        Ptr<vx::view::IQuorelView> view;
        CoCreateInstance(quoreldoc::CLSID_QuorelDoc, nullptr, CLSCTX_INPROC_SERVER, quoreldoc::IID_IQuorelDoc, doc.put_void());
        CoCreateInstance(vx::view::CLSID_QuorelView, nullptr, CLSCTX_INPROC_SERVER, vx::view::IID_IQuorelView,
                         view.put_void());
        if (!doc || !view || doc->OpenFile(Bstr(tif).get()) != S_OK) return 1;
        // the client area of the control is 1920 x 1080: room for its bars around it
        container.Add(view.get(), win::Rect{0, 0, kWinW + 16, kWinH + 16});
        auto* c = static_cast<vx::view::ViewControl*>(view.get());
        view->BindToDocumentControl(static_cast<IDispatch*>(doc.get()));
        win::HWND w = c->ControlWindow();
        // The client size is read back rather than taken from the constants, and the bare window
        // below is created with the same r, so both paints cover equal areas.
        win::Rect r{};
        win::GetClientRect(w, &r);
        VIW_ChangeDocwinSize(c->Docwin(), r.right, r.bottom);
        view->put_ZoomLevel(0, 3);
        // SendMessage returns once the window has handled the message, so the time covers the
        // whole paint.
        control = Best([&] {
            ISL_SetProperty(c->Docwin(), ISL_WINPROP_REDRAW_PENDING, 1);
            win::SendMessage(w, win::WM_PAINT, 0, 0);
        });

        win::HWND plain = win::CreateWindowEx(0, "ViewBenchFrame", "bare", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                              r.right, r.bottom, 0, 0, 0, nullptr);
        OBJ_Object* docwin = nullptr;
        VIW_CreateDocwin(VXHANDLE(plain), &docwin);
        // The page comes from the bound view, so the bare window draws the document already open
        // instead of loading a second one.
        OBJ_Object* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c->Docwin(), ISL_WINPROP_PAGE));
        // The reference goes on the page's root before the bind, so the bare window's use of the
        // document is counted apart from the view's.
        OBJ_AddReferenceTrace(OBJ_GetRootTrace(page, __FILE__, __LINE__), __FILE__, __LINE__);
        VIW_BindDocToDocwin(docwin, page);
        VIW_CreateBmap(docwin, 1);
        VIW_ChangeDocwinSize(docwin, r.right, r.bottom);
        // The same zoom arguments as put_ZoomLevel was given above, so that the two paints are
        // compared at one setting.
        IMPL_SetZoom(OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__), 0, 3);
        bare = Best([&] {
            ISL_SetProperty(docwin, ISL_WINPROP_REDRAW_PENDING, 1);
            // A fresh zeroed structure and device context are made in every round, so getting and
            // releasing the context is part of the bare time.
            COM_GUI gui{};
            gui.dc = VXHANDLE(os::gdi::GetDC(plain));
            gui.hwnd = VXHANDLE(plain);
            VIW_PaintWindow(docwin, &gui);
            os::gdi::ReleaseDC(plain, os::gdi::HDC(gui.dc));
        });
        // The window is unregistered and its docwin destroyed while the window still exists; only
        // then does the window go.
        COM_UnregisterHWnd(VXHANDLE(plain));
        OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
        win::DestroyWindow(plain);
        // The view is unbound while doc still holds the document control. The locals then go in
        // reverse order: view, doc, container.
        view->BindToDocumentControl(nullptr);
    }
    win::DestroyWindow(frame);
    // Each round starts a new process that reads the PDF and writes a PNG, and all of that is in
    // the time. The size is written out here and has to change together with kWinW and kWinH.
    mutool = Best([&] { Run("mutool draw -q -w 1920 -h 1080 -o " + dir + "/out.png " + pdf); });
    printf("control paint %.4f s, bare paint %.4f s, mutool draw %.4f s\n", control, bare, mutool);
    // A ratio of 1.05 means that painting through the control takes 5 per cent longer than the
    // bare call.
    printf("control / bare: %.3f (target <= 1.05)\n", control / bare);
    printf("bare / mutool draw: %.3f (target <= 1.0)\n", bare / mutool);
    Run("rm -rf " + dir);
    ISL_ShutdownSystem();
    SEL_CloseLib(0);
    return 0;
}
