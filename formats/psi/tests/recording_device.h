// A device callback that keeps a copy of every request by code, and a painter that draws
// the clip (4), polyline (5) and polygon (6) requests with os/gdi into a grey picture at a
// given resolution, written as PGM.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/gfx.h"
#include "os/gdi.h"

namespace psi_rec {
struct Request {
    int32_t code = 0;
    int32_t rule = 0;              // 6
    int16_t color[4] = {0, 0, 0, 0};
    float width = 0;               // 5
    int32_t cap = 0, join = 0, dashCount = 0;
    float dashes[16] = {};
    float dashOffset = 0;
    float miterLimit = 0;
    int32_t recordCount = 0;       // 4
    std::vector<PsClipRecord> records;
    std::vector<double> xy;        // every point, doubles
    std::vector<uint8_t> kinds;
};

inline std::vector<Request>& requests() {
    static std::vector<Request> r;
    return r;
}
inline int& answer() {
    static int a = 0;
    return a;
}

inline int device(int32_t code, void* data) {
    Request q;
    q.code = code;
    if (code == 4 && data) {
        auto* m = static_cast<PsClipMessage*>(data);
        q.recordCount = m->recordCount;
        if (m->records) q.records.assign(m->records, m->records + m->recordCount);
        for (int32_t i = 0; i < m->pointCount; ++i) {
            q.xy.push_back(m->points[2 * i]);
            q.xy.push_back(m->points[2 * i + 1]);
            q.kinds.push_back(m->kinds[i]);
        }
    } else if (code == 5 && data) {
        auto* l = static_cast<PsPolyline*>(data);
        q.width = l->width;
        q.cap = l->cap;
        q.join = l->join;
        q.dashCount = l->dashCount;
        for (int32_t i = 0; i < l->dashCount && i < 16; ++i) q.dashes[i] = l->dashLengths[i];
        q.dashOffset = l->dashOffset;
        q.miterLimit = l->miterLimit;
        for (int i = 0; i < 4; ++i) q.color[i] = l->color[i];
        for (int32_t i = 0; i < l->pointCount; ++i) {
            q.xy.push_back(l->points[2 * i]);
            q.xy.push_back(l->points[2 * i + 1]);
            q.kinds.push_back(l->kinds[i]);
        }
    } else if (code == 6 && data) {
        auto* p = static_cast<PsPolygon*>(data);
        q.rule = p->rule;
        for (int i = 0; i < 4; ++i) q.color[i] = p->fillColor[i];
        for (int32_t i = 0; i < p->pointCount; ++i) {
            q.xy.push_back(p->points[2 * i]);
            q.xy.push_back(p->points[2 * i + 1]);
            q.kinds.push_back(p->kinds[i]);
        }
    }
    requests().push_back(std::move(q));
    return code == 4 || code == 5 || code == 6 ? answer() : 0;
}

inline std::vector<const Request*> byCode(int32_t code) {
    std::vector<const Request*> out;
    for (const Request& r : requests())
        if (r.code == code) out.push_back(&r);
    return out;
}

// A grey picture, one byte a pixel, 255 white.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grey;
};

// Paints the recorded requests of a device at `deviceDpi` onto a page of the given size in
// points at `dpi`, y up in device space and down in the picture.
inline Picture paint(const std::vector<Request>& reqs, double pageWidthPt, double pageHeightPt, int32_t dpi,
                     int32_t deviceDpi = 400) {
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
    pic.grey.resize(size_t(pic.width) * size_t(pic.height));
    const auto* p = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < pic.grey.size(); ++i)
        pic.grey[i] = uint8_t((int(p[4 * i]) + p[4 * i + 1] + p[4 * i + 2]) / 3);
    DeleteDC(dc);
    DeleteObject(bm);
    return pic;
}

inline bool writePgm(const Picture& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", p.width, p.height);
    std::fwrite(p.grey.data(), 1, p.grey.size(), f);
    std::fclose(f);
    return true;
}

inline bool readPgm(const std::string& bytes, Picture* out, size_t from = 0, size_t* end = nullptr) {
    // P5, width, height, maxval, one whitespace byte, then the rows.
    size_t at = from;
    auto token = [&]() {
        while (at < bytes.size() && (isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else
                ++at;
        }
        const size_t s = at;
        while (at < bytes.size() && !isspace(uint8_t(bytes[at]))) ++at;
        return bytes.substr(s, at - s);
    };
    if (token() != "P5") return false;
    out->width = std::atoi(token().c_str());
    out->height = std::atoi(token().c_str());
    token();
    ++at;
    const size_t n = size_t(out->width) * size_t(out->height);
    if (out->width <= 0 || out->height <= 0 || bytes.size() < at + n) return false;
    out->grey.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
    if (end) *end = at + n;
    return true;
}

// Ink agreement of two pictures of one size: |A and B| / |A or B| over the pixels that lie
// more than `band` pixels from every ink edge of either picture.
inline double inkOverlap(const Picture& a, const Picture& b, int32_t band = 1) {
    if (a.width != b.width || a.height != b.height) return 0;
    const int32_t w = a.width, h = a.height;
    auto ink = [&](const Picture& p, int32_t x, int32_t y) { return p.grey[size_t(y) * size_t(w) + size_t(x)] < 128; };
    std::vector<uint8_t> edge(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const Picture* p : {&a, &b}) {
                const bool v = ink(*p, x, y);
                if ((x + 1 < w && ink(*p, x + 1, y) != v) || (y + 1 < h && ink(*p, x, y + 1) != v)) {
                    for (int32_t dy = -band; dy <= band + 1; ++dy)
                        for (int32_t dx = -band; dx <= band + 1; ++dx) {
                            const int32_t xx = x + dx, yy = y + dy;
                            if (xx >= 0 && yy >= 0 && xx < w && yy < h) edge[size_t(yy) * size_t(w) + size_t(xx)] = 1;
                        }
                }
            }
    int64_t both = 0, either = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (edge[size_t(y) * size_t(w) + size_t(x)]) continue;
            const bool u = ink(a, x, y), v = ink(b, x, y);
            both += u && v;
            either += u || v;
        }
    return either ? double(both) / double(either) : 1.0;
}
}  // namespace psi_rec
