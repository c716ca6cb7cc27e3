// Times our blits and polygon fills beside pixman and cairo on the same input, in one run,
// and prints the ratios (our time / peer time: below 1 we are faster). Not a test.
// Usage: gdi_bench [scale]   (1: an E-size page at 200 dpi, 6800 x 8800; 0.5: a quarter)
#include "os/gdi.h"

#include <cairo.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace os::gdi;

namespace {

// Runs each workload through the library's own drawing calls and then through a peer, and hands
// both averages to one printing helper. The timer makes one untimed call first, so first-touch
// costs of fresh memory stay out of the average. Three independent blocks follow in main: a 32-bit
// copy, three 1-bit raster operations and a filled polygon. Each block builds its own surfaces and
// buffers at the page size worked out from the scale, and the fixed random seeds give the same
// input on each run.
double Seconds(const std::function<void()>& f, int reps) {
    f();   // warm
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

struct Page {
    HDC dc;
    HBITMAP bm, old;
    // One-bit pages come from CreateBitmap, other depths from a DIB header. The bitmap stays
    // selected for the page's whole life, so callers draw through dc alone.
    Page(int w, int h, int bits) {
        dc = CreateCompatibleDC(0);
        if (bits == 1) {
            bm = os::bitmap::CreateBitmap(w, h, 1, 1, nullptr);
        } else {
            BitmapInfoHeader hdr;
            hdr.width = w;
            // A negative height asks for rows stored top down, the order the peers' buffers use.
            hdr.height = -h;
            hdr.bitCount = static_cast<uint16_t>(bits);
            bm = os::bitmap::CreateDIBitmap(0, &hdr, 0, nullptr, nullptr, 0);
        }
        old = SelectObject(dc, bm);
    }
    ~Page() {
        // The first bitmap goes back in before anything is deleted, because a bitmap should not be
        // deleted while a device context still holds it.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
};

void Report(const char* what, double ours, double peer, const char* peerName) {
    // Times arrive in seconds and are shown in milliseconds: 0.004 against 0.008 prints 4.00, 8.00
    // and ratio 0.50.
    printf("%-28s ours %8.2f ms  %-10s %8.2f ms  ratio %.2f\n", what, ours * 1e3, peerName, peer * 1e3, ours / peer);
}

} // namespace

int main(int argc, char** argv) {
    double scale = argc > 1 ? atof(argv[1]) : 1.0;
    const int W = static_cast<int>(6800 * scale), H = static_cast<int>(8800 * scale);
    printf("page %d x %d\n", W, H);

    {   // 32-bit copies
        // Declared outside the inner scope so that both pages are freed before the peer's buffers
        // are allocated; at scale 1 each page holds about 239 MB of pixels.
        double ours;
        {
            Page a(W, H, 32), b(W, H, 32);
            PatBlt(a.dc, 0, 0, W, H, WHITENESS);
            ours = Seconds([&] { BitBlt(b.dc, 0, 0, W, H, a.dc, 0, 0, SRCCOPY); }, 5);
        }
        std::vector<uint32_t> s(static_cast<size_t>(W) * H, 0xFFFFFF), d(static_cast<size_t>(W) * H);
        // pixman counts strides in 32-bit units, so at 32 bits per pixel the stride is simply W.
        double peer = Seconds([&] { pixman_blt(s.data(), d.data(), W, W, 32, 32, 0, 0, 0, 0, W, H); }, 5);
        Report("BitBlt SRCCOPY 32-bit", ours, peer, "pixman");
    }
    {   // 1-bit raster operations beside a word-wise loop
        Page a(W, H, 1), b(W, H, 1);
        std::mt19937 rng(1);
        Rect r{0, 0, W, H};
        HBRUSH grey = CreateHatchBrush(HS_DIAGCROSS, 0);
        FillRect(a.dc, &r, grey);
        DeleteObject(grey);
        // Rows are rounded up to whole 64-bit words: a width of 6800 gives 107 words, and 8800
        // rows give 941,600.
        size_t words = (static_cast<size_t>(W) + 63) / 64 * H;
        std::vector<uint64_t> s(words), d(words);
        for (auto& v : s) v = (static_cast<uint64_t>(rng()) << 32) | rng();
        struct Op {
            const char* name;
            uint32_t rop;
            int kind;
        } ops[] = {{"BitBlt SRCCOPY 1-bit", SRCCOPY, 0}, {"BitBlt SRCAND 1-bit", SRCAND, 1},
                   {"BitBlt SRCINVERT 1-bit", SRCINVERT, 2}};
        for (const Op& op : ops) {
            double ours = Seconds([&] { BitBlt(b.dc, 0, 0, W, H, a.dc, 0, 0, op.rop); }, 5);
            double peer = Seconds([&] {
                uint64_t* dp = d.data();
                const uint64_t* sp = s.data();
                for (size_t i = 0; i < words; ++i)
                    dp[i] = op.kind == 0 ? sp[i] : op.kind == 1 ? dp[i] & sp[i] : dp[i] ^ sp[i];
            }, 5);
            Report(op.name, ours, peer, "word loop");
        }
    }
    {   // a 10,000-point polygon
        std::mt19937 rng(2);
        std::vector<Point> pts(10000);
        for (size_t i = 0; i < pts.size(); ++i) {   // a star-like ring over the whole page
            // The radius runs from 0.3 to 0.4998 of the shorter side, below one half, so no point
            // leaves the page.
            double a = 2 * M_PI * i / pts.size(), rad = (0.3 + 0.2 * (rng() % 1000) / 1000.0) * std::min(W, H);
            pts[i] = Point{static_cast<int32_t>(W / 2 + rad * std::cos(a)), static_cast<int32_t>(H / 2 + rad * std::sin(a))};
        }
        double ours;
        {
            Page p(W, H, 32);
            // Without a pen only the interior is drawn, which matches cairo_fill, since that
            // strokes no outline.
            SelectObject(p.dc, GetStockObject(NULL_PEN));
            SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
            ours = Seconds([&] { Polygon(p.dc, pts.data(), static_cast<int>(pts.size())); }, 3);
            SelectObject(p.dc, GetStockObject(BLACK_PEN));
            SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Even-odd is the counterpart of the alternate mode a GDI device context starts with, and
        // edges are left hard on both sides.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgb(cr, 0, 0, 0);
        double peer = Seconds([&] {
            // cairo_fill clears the path, so it has to be built again in each repetition.
            cairo_move_to(cr, pts[0].x, pts[0].y);
            for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
            cairo_close_path(cr);
            cairo_fill(cr);
        }, 3);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        Report("Polygon 10000 points", ours, peer, "cairo");
    }
    return 0;
}
