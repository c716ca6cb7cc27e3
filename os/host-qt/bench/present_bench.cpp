// Presenting a 1920 x 1080 window (its surface blitted into a display image of the same
// format, as the display window's backing store receives it) beside a plain memcpy of the
// same bytes, in one run. Prints both times per frame and the ratio (target: at most 2).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/gdi.h"
#include "os/window.h"
#include "present_blit.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    constexpr int kW = 1920, kH = 1080, kFrames = 300;
    os::window::SetScreenRect(os::window::Rect{0, 0, kW, kH});
    os::window::RegisterClass("Bench", nullptr);
    const os::Handle w = os::window::CreateWindow("Bench", "bench", 0, 0, os::window::Rect{0, 0, kW, kH}, true);
    os::gdi::SurfaceView v;
    if (!w || !os::gdi::GetWindowSurface(w, &v) || v.bits != 32) {
        fprintf(stderr, "no 32-bit surface\n");
        return 1;
    }
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            reinterpret_cast<uint32_t*>(v.pixels + size_t(y) * v.rowBytes)[x] = uint32_t(x * 2654435761u ^ y * 40503u);
    QImage display(kW, kH, QImage::Format_RGB32);
    std::vector<uint8_t> copy(size_t(v.rowBytes) * v.height);
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
        double t0 = Now();
        for (int i = 0; i < kFrames; ++i) {
            QPainter p(&display);
            os::present::detail::Blit(p, w, QRect(0, 0, kW, kH));
        }
        double t1 = Now();
        for (int i = 0; i < kFrames; ++i) {
            os::gdi::GetWindowSurface(w, &v);
            memcpy(copy.data(), v.pixels, copy.size());
            asm volatile("" : : "r"(copy.data()) : "memory");
        }
        double t2 = Now();
        best[0] = std::min(best[0], (t1 - t0) / kFrames);
        best[1] = std::min(best[1], (t2 - t1) / kFrames);
    }
    // The display keeps the colour bytes; the byte above them is the display's.
    bool same = true;
    for (int y = 0; y < kH && same; ++y)
        for (int x = 0; x < kW && same; ++x)
            same = ((reinterpret_cast<const uint32_t*>(display.constScanLine(y))[x] ^
                     reinterpret_cast<const uint32_t*>(v.pixels + size_t(y) * v.rowBytes)[x]) & 0xFFFFFF) == 0;
    if (!same) {
        fprintf(stderr, "the display image differs from the surface\n");
        return 1;
    }
    printf("present 1920x1080: %.3f ms/frame, memcpy %.3f ms/frame, ratio %.2f\n", best[0] * 1e3, best[1] * 1e3,
           best[0] / best[1]);
    os::window::DestroyWindow(w);
    return 0;
}
