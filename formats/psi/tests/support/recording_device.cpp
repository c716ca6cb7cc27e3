// The request painter and the picture comparison, built optimised beside the tests: they
// walk every pixel of many pictures.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "../recording_device.h"

namespace psi_rec {
// Paints the recorded requests of a device at `deviceDpi` onto a page of the given size in
// points at `dpi`, y up in device space and down in the picture.
Picture paint(const std::vector<Request>& reqs, double pageWidthPt, double pageHeightPt, int32_t dpi,
              int32_t deviceDpi, const double* tileStep) {
    using namespace os::gdi;
    Picture pic;
    // Points become pixels at 72 to the inch, rounded to the nearest: 200 points at 150 dpi is
    // 416.67, so 417 pixels.
    pic.width = int32_t(std::lround(pageWidthPt * dpi / 72.0));
    pic.height = int32_t(std::lround(pageHeightPt * dpi / 72.0));
    // Recorded coordinates are in device units; a 600 dpi device painted at 150 dpi gives 0.25
    // pixel for each unit.
    const double s = double(dpi) / deviceDpi;
    HDC dc = CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h{};
    h.size = sizeof h;
    h.width = pic.width;
    // The negative height makes the bitmap top-down, so row 0 in memory is the top row of the
    // picture. With 32 bits a pixel the rows have no padding, and both the tile copy and the final
    // read-out index it as y * width + x.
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
        // Device y runs up, so it is taken from the picture height: with s = 0.25 and a height of
        // 400, device y 100 lands on row 375.
        return Point{int32_t(std::lround(x * s)), int32_t(std::lround(pic.height - y * s))};
    };
    // Flattens a request into the point and count arrays the polygon calls take. A kind of 0 opens
    // a new run and other kinds extend it, so kinds 0,1,1,0,1 give counts 3,2. A path that doesn't
    // begin with 0 still gets its first run from the empty check.
    auto runs = [&](const Request& r, std::vector<Point>& pts, std::vector<int>& counts) {
        for (size_t i = 0; i < r.kinds.size(); ++i) {
            if (r.kinds[i] == 0 || counts.empty()) counts.push_back(0);
            pts.push_back(px(r.xy[2 * i], r.xy[2 * i + 1]));
            ++counts.back();
        }
    };
    // The requests of the pattern cell seen since the last tiled fill. They point into reqs, which
    // must stay unchanged while painting.
    std::vector<const Request*> cell;
    const Request* lastClip = nullptr;
    // The clip of a code-4 request as a region, or 0 for none.
    auto clipRegion = [&](const Request& r) -> HRGN {
        // No path at all means no clip, which differs from the empty region below: that one lets
        // nothing through.
        if (r.recordCount == 0 || r.kinds.empty()) return 0;
        std::vector<Point> pts;
        std::vector<int> counts;
        runs(r, pts, counts);
        std::vector<Point> p2;
        std::vector<int> c2;
        size_t at = 0;
        for (int n : counts) {
            // Runs of one point enclose nothing and are left out, but the position still moves
            // past them. Counts 1,4 skip point 0 and copy points 1 to 4.
            if (n >= 2) {
                p2.insert(p2.end(), pts.begin() + long(at), pts.begin() + long(at + size_t(n)));
                c2.push_back(n);
            }
            at += size_t(n);
        }
        return c2.empty() ? CreateRectRgn(0, 0, 0, 0)
                          : CreatePolyPolygonRgn(p2.data(), c2.data(), int(c2.size()),
                                                 r.records.size() && r.records[0].rule == 1 ? ALTERNATE : WINDING);
    };
    for (size_t ri = 0; ri < reqs.size(); ++ri) {
        const Request& r = reqs[ri];
        // The first colour component alone sets the grey. It is clamped to 0..255 and repeated in
        // all three bytes, so 128 becomes 0x808080.
        const uint32_t g = uint32_t(std::max(0, std::min(255, int(r.color[0]))));
        const COLORREF c = g | g << 8 | g << 16;
        if (tileStep && r.cell) {
            // The cell's own clip (the filled area) is the driver's polygon below.
            if (r.code != 4) cell.push_back(&r);
            // With a tile step given, cell requests are held back and painted only when the fill
            // that uses them arrives.
            continue;
        }
        // This fill closes the cell: its path is the area to cover, counts[0] the number of rows
        // and counts[1] the number of columns, each taken as at least 1.
        if (tileStep && r.code == 6 && !cell.empty()) {
            std::vector<Point> pts;
            std::vector<int> counts;
            runs(r, pts, counts);
            std::vector<Request> shifted;
            for (int32_t row = 0; row < std::max(1, r.counts[0]); ++row)
                for (int32_t col = 0; col < std::max(1, r.counts[1]); ++col)
                    for (const Request* q : cell) {
                        Request m = *q;
                        m.cell = 0;
                        for (size_t i = 0; i + 1 < m.xy.size(); i += 2) {
                            // The shift is added before scaling, so the steps are in device units
                            // and rows go up the page: a row step of 100 puts row 2 at y + 200.
                            m.xy[i] += col * tileStep[0];
                            m.xy[i + 1] += row * tileStep[1];
                        }
                        shifted.push_back(std::move(m));
                    }
            // The copies go onto a white picture of their own. Passing no tile step makes them
            // paint directly and keeps the recursion one level deep; the same page size and dpi
            // make its pixels line up with this page.
            const Picture tiles = paint(shifted, pageWidthPt, pageHeightPt, dpi, deviceDpi, nullptr);
            // The tiles' ink goes onto the page inside the filled area and the clip.
            HRGN test = CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), r.rule == 1 ? ALTERNATE : WINDING);
            // The fill area is narrowed by the latest page clip. A clip request without a path
            // yields no region and leaves the area whole.
            if (lastClip)
                if (HRGN cur = clipRegion(*lastClip)) {
                    CombineRgn(test, test, cur, RGN_AND);
                    DeleteObject(cur);
                }
            auto* px32 = static_cast<uint8_t*>(bits);
            for (int32_t y = 0; y < pic.height; ++y)
                for (int32_t x = 0; x < pic.width; ++x) {
                    const uint8_t v = tiles.grey[size_t(y) * size_t(pic.width) + size_t(x)];
                    // A value of 255 counts as unpainted, so the page keeps what it had there.
                    // Testing it first also spares the region lookup for blank pixels.
                    if (v == 255 || !PtInRegion(test, x, y)) continue;
                    uint8_t* o = px32 + 4 * (size_t(y) * size_t(pic.width) + size_t(x));
                    o[0] = o[1] = o[2] = v;
                }
            DeleteObject(test);
            // Emptied so that the next pattern starts with its own cell and a later plain fill
            // isn't taken for a tiled one.
            cell.clear();
            continue;
        }
        if (r.code == 4) {
            // Kept for later tiled fills, which write into the bitmap memory directly and so
            // bypass the clip selected here.
            lastClip = &r;
            HRGN rg = clipRegion(r);
            SelectClipRgn(dc, rg);
            if (rg) DeleteObject(rg);
        } else if (r.code == 6) {
            std::vector<Point> pts;
            std::vector<int> counts;
            runs(r, pts, counts);
            HBRUSH b = CreateSolidBrush(c);
            os::Handle oldBrush = SelectObject(dc, b);
            // Without the null pen the polygon would also get an outline, making each filled shape
            // larger than its path.
            os::Handle oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            SetPolyFillMode(dc, r.rule == 1 ? ALTERNATE : WINDING);
            PolyPolygon(dc, pts.data(), counts.data(), int(counts.size()));
            // The old pen and brush go back first, so that the brush is no longer selected when it
            // is deleted.
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(b);
        } else if (r.code == 5) {
            LogBrush lb{};
            lb.style = BS_SOLID;
            lb.colour = c;
            // Both tables follow PostScript's numbering, 0 to 2, and the remainder below keeps
            // larger values inside them.
            static const uint32_t caps[3] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE};
            static const uint32_t joins[3] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
            // A line never gets thinner than one pixel: a width of 1 unit at 0.25 rounds to 0 and
            // is raised to 1.
            const uint32_t w = uint32_t(std::max(1L, std::lround(r.width * s)));
            // Dashes are cut here, each piece a path of its own with its caps and the joins inside
            // it, as PostScript draws them; the pen is solid.
            const uint32_t style = PS_GEOMETRIC | caps[r.cap % 3] | joins[r.join % 3] | PS_SOLID;
            HPEN pen = ExtCreatePen(style, w, &lb, 0, nullptr);
            os::Handle oldPen = SelectObject(dc, pen);
            SetMiterLimit(dc, r.miterLimit > 0 ? r.miterLimit : 10.0f, nullptr);
            std::vector<double> dash;
            double period = 0;
            for (int32_t i = 0; i < r.dashCount && i < 16; ++i) {
                dash.push_back(r.dashes[i] * s);
                period += dash.back();
            }
            // A pattern without length is drawn solid. It would otherwise divide by zero in the
            // offset and never get to the end of the dash loops.
            if (!(period > 0)) dash.clear();
            auto draw = [&](const std::vector<std::pair<double, double>>& piece) {
                std::vector<Point> q;
                // Rounding waits until here, so dash ends are worked out in fractions of a pixel
                // and errors don't add up along the line.
                for (const auto& xy : piece) q.push_back(Point{int32_t(std::lround(xy.first)), int32_t(std::lround(xy.second))});
                if (q.size() >= 2) Polyline(dc, q.data(), int(q.size()));
            };
            size_t start = 0;
            // The index goes one past the last point so that the final run is closed too. Each run
            // is the points from start up to, but not including, i.
            for (size_t i = 1; i <= r.kinds.size(); ++i) {
                if (i < r.kinds.size() && r.kinds[i] != 0) continue;
                std::vector<std::pair<double, double>> run;
                for (size_t k = start; k < i; ++k) run.emplace_back(r.xy[2 * k] * s, pic.height - r.xy[2 * k + 1] * s);
                start = i;
                if (dash.empty()) {
                    draw(run);
                    continue;
                }
                // The offset into the pattern: the element it falls in and what is left of it.
                size_t e = 0;
                // The pattern starts afresh for each run. With dashes 6,4 and offset 8, the first
                // element uses up 6, the remaining 2 fall into the gap, and the run begins there
                // with 2 left.
                double left = dash[0], off = std::fmod(double(r.dashOffset) * s, period);
                if (off < 0) off += period;
                while (off >= left) {
                    off -= left;
                    e = (e + 1) % dash.size();
                    left = dash[e];
                }
                left -= off;
                std::vector<std::pair<double, double>> piece;
                // Even elements are ink and odd ones gaps, so a run that begins inside a gap has
                // no piece open yet.
                if (e % 2 == 0 && !run.empty()) piece.push_back(run[0]);
                for (size_t k = 1; k < run.size(); ++k) {
                    double x0 = run[k - 1].first, y0 = run[k - 1].second;
                    const double x1 = run[k].first, y1 = run[k].second;
                    double len = std::hypot(x1 - x0, y1 - y0);
                    // Cuts the segment at each change of element: 20 pixels with dashes 6,4 draw 0
                    // to 6 and 10 to 16. A zero-length segment never enters, so the division by
                    // len holds.
                    while (len > left) {
                        const double f = left / len;
                        x0 += (x1 - x0) * f;
                        y0 += (y1 - y0) * f;
                        len -= left;
                        if (e % 2 == 0) {
                            piece.emplace_back(x0, y0);
                            draw(piece);
                            piece.clear();
                        } else {
                            // The end of a gap is the first point of the next dash.
                            piece.assign(1, {x0, y0});
                        }
                        e = (e + 1) % dash.size();
                        left = dash[e];
                    }
                    left -= len;
                    // Corners reached inside a dash are added to its piece, so one polyline
                    // carries the dash round the corner and the pen makes the join.
                    if (e % 2 == 0) piece.emplace_back(x1, y1);
                }
                if (e % 2 == 0) draw(piece);
            }
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
    }
    const size_t count = size_t(pic.width) * size_t(pic.height);
    pic.grey.resize(count);
    const auto* p = static_cast<const uint8_t*>(bits);
    uint8_t* out = pic.grey.data();
    // Grey is the plain mean of the three colour bytes. The copy has to be made before the bitmap
    // is deleted, because bits points into its memory.
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t((int(p[4 * i]) + p[4 * i + 1] + p[4 * i + 2]) / 3);
    // The context goes first, since the bitmap is still selected into it.
    DeleteDC(dc);
    DeleteObject(bm);
    return pic;
}

namespace {
std::string tmpPath(const std::string& name) {
    const char* d = std::getenv("VX_TEST_TMP");
    // The process id keeps test processes running side by side from overwriting each other's
    // files.
    return std::string(d ? d : "/tmp") + "/psi_rec_" + std::to_string(getpid()) + "_" + name;
}

std::vector<Picture> gsPages(const std::vector<std::string>& pages, int32_t sizePt, int32_t dpi, const char* device,
                             const std::string& options = "") {
    const std::string path = tmpPath("pages.ps");
    {
        // The inner block closes the stream, so the whole file is on disk before Ghostscript opens
        // it.
        std::ofstream f(path);
        for (const std::string& p : pages) f << "gsave " << p << " grestore showpage\n";
    }
    // The images come back through standard output, so -q is needed to keep messages out of them.
    const std::string cmd = std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=") + device + " -r" +
                            std::to_string(dpi) + " -dDEVICEWIDTHPOINTS=" + std::to_string(sizePt) +
                            " -dDEVICEHEIGHTPOINTS=" + std::to_string(sizePt) + " -dFIXEDMEDIA " + options + " -sOutputFile=- " + path +
                            " 2>/dev/null";
    FILE* gs = ::popen(cmd.c_str(), "r");
    std::vector<Picture> out;
    // A failed start gives an empty list. So does a missing gs, because the shell then starts but
    // delivers no image.
    if (!gs) {
        std::remove(path.c_str());
        return out;
    }
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) all.append(buf, n);
    ::pclose(gs);
    std::remove(path.c_str());
    size_t at = 0;
    while (at < all.size()) {
        Picture p;
        // The images follow one another in the output, and at moves on past each one read. Reading
        // stops at the first that can't be parsed, so the result may hold fewer pages than were
        // asked for.
        if (!readPgm(all, &p, at, &at)) break;
        out.push_back(std::move(p));
    }
    return out;
}
}  // namespace

std::vector<Picture> ghostscriptPages(const std::vector<std::string>& pages, int32_t sizePt, int32_t dpi) {
    return gsPages(pages, sizePt, dpi, "pgmraw");
}
std::vector<Picture> ghostscriptColourPages(const std::vector<std::string>& pages, int32_t sizePt, int32_t dpi,
                                            const std::string& options) {
    return gsPages(pages, sizePt, dpi, "ppmraw", options);
}

// Ink agreement of two pictures of one size: |A and B| / |A or B| over the pixels that lie
// more than `band` pixels from every ink edge of either picture.
double inkOverlap(const Picture& a, const Picture& b, int32_t band) {
    if (a.width != b.width || a.height != b.height) return 0;
    const int64_t w = a.width, h = a.height, n = w * h;
    // One zeroed block holds four planes of n bytes: the ink of each picture, the edges and the
    // grown edges.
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
    // The edge plane is reused as the output of the column pass and from then on marks the pixels
    // to leave out.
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
    // With 90 shared pixels out of 100 inked in either picture the result is 0.9. If no ink
    // remains outside the bands, as with two blank pictures, it is 1.
    return either ? double(both) / double(either) : 1.0;
}
}  // namespace psi_rec
