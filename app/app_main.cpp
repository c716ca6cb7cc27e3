// The program: options, the main window, then the presenter's loop or one headless paint
// written as PNG.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app.h"
#include "host.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "os/shm.h"

namespace rt {

namespace {


bool Ended(intptr_t param) {
    auto* w = reinterpret_cast<MainWindow*>(param);
    return w->Ended() || !w->Form().Loaded();
}

// A window's surface and where it lies in the picture.
struct Placed {
    os::gdi::SurfaceView v;
    int32_t ox, oy;
};

// The window's surface at (ox, oy) of the picture, then its visible children over it: the
// order they are drawn in.
void Place(os::window::HWND window, int32_t ox, int32_t oy, std::vector<Placed>* out) {
    os::gdi::SurfaceView v;
    if (os::gdi::GetWindowSurface(window, &v) && v.pixels) out->push_back(Placed{v, ox, oy});
    os::window::Point base{0, 0};
    os::window::ClientToScreen(window, &base);
    for (os::window::HWND c = os::window::GetFirstChild(window); c; c = os::window::GetNextSibling(c)) {
        if (!os::window::IsWindowVisible(c)) continue;
        os::window::Point at{0, 0};
        os::window::ClientToScreen(c, &at);
        Place(c, ox + at.x - base.x, oy + at.y - base.y, out);
    }
}

// Row y of the picture, `width` RGB pixels, from the surfaces in their order (black where
// none lies).
void ComposeRow(const std::vector<Placed>& surfaces, int32_t width, int32_t y, uint8_t* row) {
    std::fill_n(row, size_t(width) * 3, uint8_t(0));
    for (const Placed& s : surfaces) {
        const os::gdi::SurfaceView& v = s.v;
        const int32_t sy = y - s.oy;
        if (sy < 0 || sy >= v.height) continue;
        // Only the part inside the picture; true-colour rows go through a plain loop.
        const int32_t x0 = std::max(0, -s.ox), x1 = std::min(v.width, width - s.ox);
        uint8_t* out = row + size_t(std::max(0, s.ox + x0)) * 3;
        if (x0 >= x1) continue;
        if (v.bits == 32 || v.bits == 24) {
            const size_t step = size_t(v.bits / 8);
            const uint8_t* p = v.pixels + size_t(sy) * v.rowBytes + size_t(x0) * step;
            for (int32_t x = x0; x < x1; ++x, p += step, out += 3) out[0] = p[2], out[1] = p[1], out[2] = p[0];
        } else {
            for (int32_t x = x0; x < x1; ++x, out += 3) os::gdi::SurfaceRgb(v, x, sy, out);
        }
    }
}

void PaintAll(os::window::HWND window) {
    os::window::InvalidateRect(window, nullptr, false);
    os::window::UpdateWindow(window);
    for (os::window::HWND c = os::window::GetFirstChild(window); c; c = os::window::GetNextSibling(c))
        if (os::window::IsWindowVisible(c)) PaintAll(c);
}

bool ParseSize(const std::string& s, int32_t* w, int32_t* h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
    *w = a, *h = b;
    return true;
}

} // namespace

os::window::HWND MainWindow::PaintedWindow(int32_t* width, int32_t* height) {
    os::window::Rect client{};
    if (!form_->Loaded() || !os::window::GetClientRect(form_->hWnd(), &client)) return 0;
    *width = client.right, *height = client.bottom;
    PaintAll(form_->hWnd());
    os::window::PumpMessages();
    return form_->hWnd();
}

bool MainWindow::Snapshot(std::vector<uint8_t>* rgb, int32_t* width, int32_t* height) {
    const os::window::HWND window = PaintedWindow(width, height);
    if (!window) return false;
    std::vector<Placed> surfaces;
    Place(window, 0, 0, &surfaces);
    rgb->assign(size_t(*width) * size_t(*height) * 3, 0);
    for (int32_t y = 0; y < *height; ++y) ComposeRow(surfaces, *width, y, rgb->data() + size_t(y) * size_t(*width) * 3);
    return true;
}

// The PNG of the whole window, each row composed as it is coded: no picture of the window is
// held beside its surfaces.
bool WriteWindowPng(MainWindow& w, const std::string& path, std::string* error) {
    int32_t width = 0, height = 0;
    const os::window::HWND window = w.PaintedWindow(&width, &height);
    if (!window) return false;
    std::vector<Placed> surfaces;
    Place(window, 0, 0, &surfaces);
    std::vector<uint8_t> row(size_t(width) * 3);
    return vxhost::WriteRgbPng(width, height, 1, [&](int32_t y) {
        ComposeRow(surfaces, width, y, row.data());
        return row.data();
    }, path, error);
}

bool WritePng(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, const std::string& path, std::string* error) {
    // A window is mostly flat runs: zlib's fastest level codes it in a third of the default's
    // time for a file about twice the size, the same pixels either way.
    return vxhost::WriteRgbPng(width, height, 1, [&](int32_t y) { return rgb.data() + size_t(y) * size_t(width) * 3; },
                               path, error);
}

int Main(const std::vector<std::string>& args) {
    std::string png, file;
    int32_t width = 0, height = 0;
    bool files = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!files && a == "--") {
            files = true;
        } else if (!files && a == "--png" && i + 1 < args.size()) {
            png = args[++i];
        } else if (!files && a == "--size" && i + 1 < args.size()) {
            if (!ParseSize(args[++i], &width, &height)) {
                fprintf(stderr, "RasterTovane: bad size %s (WxH, 64 to 16384)\n", args[i].c_str());
                return 2;
            }
        } else if (!files && a.rfind("--", 0) == 0) {
            fprintf(stderr, "RasterTovane: unknown option %s\nusage: RasterTovane [--png FILE] [--size WxH] [file]\n", a.c_str());
            return 2;
        } else if (file.empty()) {
            file = a;
        } else {
            fprintf(stderr, "RasterTovane: one file only\n");
            return 2;
        }
    }
    // What a run ended by a kill left in the runtime folder goes before anything looks there.
    os::shm::RuntimeFolder();
    const vxhost::Presenter* presenter = png.empty() ? vxhost::LoadPresenter(ProgramFolder()) : nullptr;
    const bool presented = presenter && presenter->available();
    if (!presented && png.empty()) {
        png = (file.empty() ? std::string("RasterTovane") : std::filesystem::path(file).stem().string()) + ".png";
        fprintf(stderr, "RasterTovane: no display; writing the window as %s\n", png.c_str());
    }
    if (!presented && (width == 0 || height == 0)) width = 1280, height = 1024;
    // Headless, the virtual screen holds the window whatever its size.
    if (!presented) os::window::SetScreenRect(os::window::Rect{0, 0, std::max(width + 64, 1024), std::max(height + 64, 768)});
    SetPresented(presented);
    // Shown on a display, three-dimensional pages get Mesa's off-screen contexts where it is
    // installed; headless runs keep the layer's deterministic no-format answer.
    if (presented) os::gl::UseOffscreenRendering(true);
    // The display opens before the main window is made: a box of its start-up (a file that
    // cannot be opened) shows and waits like any other.
    if (presented && presenter->prepare) presenter->prepare();
    int status = 0;
    {
        StartOptions o;
        o.commandLine = file;
        o.width = width, o.height = height;
        MainWindow w(o);
        if (presented) {
            presenter->run(Ended, reinterpret_cast<intptr_t>(&w));
            if (presenter->close) presenter->close();
        } else {
            w.SizeControls(10);
            std::string error;
            if (!WriteWindowPng(w, png, &error)) {
                fprintf(stderr, "RasterTovane: %s\n", error.empty() ? "the window has no surface" : error.c_str());
                status = 1;
            }
        }
    }
    RevokeControlClasses();
    return status;
}

} // namespace rt
