// The request painter and the picture comparison, built optimised beside the tests: they
// walk every pixel of many pictures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../recording_device.h"

namespace psi_rec {
// Paints the recorded requests of a device at `deviceDpi` onto a page of the given size in
// points at `dpi`, y up in device space and down in the picture.
Picture paint(const std::vector<Request>& reqs, double pageWidthPt, double pageHeightPt, int32_t dpi,
              int32_t deviceDpi) {
    using namespace os::gdi;
    Picture pic;
    pic.width = int32_t(std::lround(pageWidthPt * dpi / 72.0));
    pic.height = int32_t(std::lround(pageHeightPt * dpi / 72.0));
    const double s = double(dpi) / deviceDpi;
    HDC dc = CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h{};
    h.size = sizeof h;
    h.width = pic.width;
    h.height = -pic.height;
    h.planes = 1;
    h.bitCount = 32;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &h, nullptr, 0, &bits);
    SelectObject(dc, bm);
    const Rect all{0, 0, pic.width, pic.height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(white);
    auto px = [&](double x, double y) {
        return Point{int32_t(std::lround(x * s)), int32_t(std::lround(pic.height - y * s))};
    };
    auto runs = [&](const Request& r, std::vector<Point>& pts, std::vector<int>& counts) {
        for (size_t i = 0; i < r.kinds.size(); ++i) {
            if (r.kinds[i] == 0 || counts.empty()) counts.push_back(0);
            pts.push_back(px(r.xy[2 * i], r.xy[2 * i + 1]));
            ++counts.back();
        }
    };
    for (const Request& r : reqs) {
        const uint32_t g = uint32_t(std::max(0, std::min(255, int(r.color[0]))));
        const COLORREF c = g | g << 8 | g << 16;
        if (r.code == 4) {
            if (r.recordCount == 0 || r.kinds.empty()) {
                SelectClipRgn(dc, 0);
                continue;
            }
            std::vector<Point> pts;
            std::vector<int> counts;
            runs(r, pts, counts);
            std::vector<Point> p2;
            std::vector<int> c2;
            size_t at = 0;
            for (int n : counts) {
                if (n >= 2) {
                    p2.insert(p2.end(), pts.begin() + long(at), pts.begin() + long(at + size_t(n)));
                    c2.push_back(n);
                }
                at += size_t(n);
            }
            HRGN rg = c2.empty() ? CreateRectRgn(0, 0, 0, 0)
                                 : CreatePolyPolygonRgn(p2.data(), c2.data(), int(c2.size()),
                                                        r.records.size() && r.records[0].rule == 1 ? ALTERNATE : WINDING);
            SelectClipRgn(dc, rg);
            DeleteObject(rg);
        } else if (r.code == 6) {
            std::vector<Point> pts;
            std::vector<int> counts;
            runs(r, pts, counts);
            HBRUSH b = CreateSolidBrush(c);
            os::Handle oldBrush = SelectObject(dc, b);
            os::Handle oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            SetPolyFillMode(dc, r.rule == 1 ? ALTERNATE : WINDING);
            PolyPolygon(dc, pts.data(), counts.data(), int(counts.size()));
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(b);
        } else if (r.code == 5) {
            LogBrush lb{};
            lb.style = BS_SOLID;
            lb.colour = c;
            static const uint32_t caps[3] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE};
            static const uint32_t joins[3] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
            const uint32_t w = uint32_t(std::max(1L, std::lround(r.width * s)));
            std::vector<uint32_t> dashes;
            for (int32_t i = 0; i < r.dashCount; ++i) dashes.push_back(uint32_t(std::max(1L, std::lround(r.dashes[i] * s))));
            const uint32_t style = PS_GEOMETRIC | caps[r.cap % 3] | joins[r.join % 3] |
                                   (dashes.empty() ? PS_SOLID : PS_USERSTYLE);
            HPEN pen = ExtCreatePen(style, w, &lb, uint32_t(dashes.size()), dashes.empty() ? nullptr : dashes.data());
            os::Handle oldPen = SelectObject(dc, pen);
            SetMiterLimit(dc, r.miterLimit > 0 ? r.miterLimit : 10.0f, nullptr);
            std::vector<Point> pts;
            std::vector<int> counts;
            runs(r, pts, counts);
            size_t at = 0;
            for (int n : counts) {
                if (n >= 2) Polyline(dc, pts.data() + at, n);
                at += size_t(n);
            }
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
    }
    const size_t count = size_t(pic.width) * size_t(pic.height);
    pic.grey.resize(count);
    const auto* p = static_cast<const uint8_t*>(bits);
    uint8_t* out = pic.grey.data();
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t((int(p[4 * i]) + p[4 * i + 1] + p[4 * i + 2]) / 3);
    DeleteDC(dc);
    DeleteObject(bm);
    return pic;
}

// Ink agreement of two pictures of one size: |A and B| / |A or B| over the pixels that lie
// more than `band` pixels from every ink edge of either picture.
double inkOverlap(const Picture& a, const Picture& b, int32_t band) {
    if (a.width != b.width || a.height != b.height) return 0;
    const int64_t w = a.width, h = a.height, n = w * h;
    std::vector<uint8_t> store(size_t(n) * 4, 0);
    uint8_t* ia = store.data();
    uint8_t* ib = ia + n;
    uint8_t* edge = ib + n;
    uint8_t* grown = edge + n;
    const uint8_t* ga = a.grey.data();
    const uint8_t* gb = b.grey.data();
    for (int64_t i = 0; i < n; ++i) {
        ia[i] = ga[i] < 128;
        ib[i] = gb[i] < 128;
    }
    // A pixel is on an edge when its right or lower neighbour differs in either picture.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            const bool right = x + 1 < w && (ia[i] != ia[i + 1] || ib[i] != ib[i + 1]);
            const bool down = y + 1 < h && (ia[i] != ia[i + w] || ib[i] != ib[i + w]);
            edge[i] = right || down;
        }
    // Grown by the band (and one more towards the neighbour that differs), rows then columns.
    const int64_t lo = band, hi = band + 1;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (edge[y * w + x])
                for (int64_t xx = std::max<int64_t>(0, x - lo); xx <= std::min<int64_t>(w - 1, x + hi); ++xx)
                    grown[y * w + xx] = 1;
    std::memset(edge, 0, size_t(n));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (grown[y * w + x])
                for (int64_t yy = std::max<int64_t>(0, y - lo); yy <= std::min<int64_t>(h - 1, y + hi); ++yy)
                    edge[yy * w + x] = 1;
    int64_t both = 0, either = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (edge[i]) continue;
        both += ia[i] & ib[i];
        either += ia[i] | ib[i];
    }
    return either ? double(both) / double(either) : 1.0;
}
}  // namespace psi_rec
