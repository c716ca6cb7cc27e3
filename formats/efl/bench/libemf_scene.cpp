// Enhanced metafiles written by libEMF, the peer's own recorder: "scene OUT" writes a drawing
// under a scaled world transform with saved states, Bezier pieces and stock objects (libEMF
// records no bitmaps); "bench OUT N" writes N drawing records.
#include <libEMF/emf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Scene(const char* out) {
    RECT frame = {0, 0, 50800, 38100};   // 20 by 15 inches: the drawing lies well inside
    HDC dc = CreateEnhMetaFileA(0, out, &frame, "libemf_scene\0scene\0");
    if (!dc) return 1;
    HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, pen);
    SelectObject(dc, red);
    Rectangle(dc, 25, 25, 150, 100);
    SaveDC(dc);
    XFORM twice = {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    SetWorldTransform(dc, &twice);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 100, 12, 225, 50);   // 200..450 by 24..100 after the transform
    // Back to the identity before the restore, which emf2svg does not take the transform from.
    XFORM identity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    ModifyWorldTransform(dc, &identity, MWT_IDENTITY);
    RestoreDC(dc, -1);
    SelectObject(dc, pen);
    MoveToEx(dc, 25, 150, nullptr);
    POINT curve[3] = {{75, 125}, {125, 200}, {175, 150}};
    PolyBezierTo(dc, curve, 3);
    POINT zig[4] = {{225, 250}, {300, 325}, {375, 250}, {450, 325}};
    Polyline(dc, zig, 4);
    HENHMETAFILE mf = CloseEnhMetaFile(dc);
    DeleteEnhMetaFile(mf);
    DeleteObject(pen);
    DeleteObject(red);
    return 0;
}

int Bench(const char* out, long n) {
    RECT frame = {0, 0, 25400, 25400};
    HDC dc = CreateEnhMetaFileA(0, out, &frame, "libemf_scene\0bench\0");
    if (!dc) return 1;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    unsigned seed = 1;
    auto next = [&] { return int((seed = seed * 1103515245u + 12345u) >> 16) % 1000; };
    for (long i = 0; i < n; ++i) {
        const int x = next(), y = next();
        switch (i % 4) {
        case 0: LineTo(dc, x, y); break;
        case 1: Rectangle(dc, x, y, x + 20, y + 15); break;
        case 2: Ellipse(dc, x, y, x + 12, y + 18); break;
        default: {
            POINT p[4] = {{x, y}, {x + 10, y + 3}, {x + 7, y + 12}, {x - 2, y + 9}};
            Polygon(dc, p, 4);
        }
        }
    }
    HENHMETAFILE mf = CloseEnhMetaFile(dc);
    DeleteEnhMetaFile(mf);
    DeleteObject(pen);
    DeleteObject(brush);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "scene") == 0) return Scene(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "bench") == 0) return Bench(argv[2], strtol(argv[3], nullptr, 10));
    fprintf(stderr, "usage: %s scene OUT | bench OUT COUNT\n", argv[0]);
    return 2;
}
