// A device callback that keeps a copy of every request by code, and a painter that draws
// the clip (4), polyline (5) and polygon (6) requests with os/gdi into a grey picture at a
// given resolution, written as PGM.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cspace.h"
#include "gfx.h"
#include "os/gdi.h"

namespace psi_rec {
struct Request {
    int32_t code = 0;
    int32_t rule = 0;              // 6
    int16_t color[4] = {0, 0, 0, 0};
    int16_t strokeColor[4] = {0, 0, 0, 0};  // 6
    float width = 0;               // 5
    int32_t cap = 0, join = 0, dashCount = 0;
    float dashes[16] = {};
    float dashOffset = 0;
    float miterLimit = 0;
    int32_t recordCount = 0;       // 4
    std::vector<PsClipRecord> records;
    std::vector<double> xy;        // every point, doubles
    std::vector<uint8_t> kinds;
    int32_t cell = 0;              // sent while a pattern cell was painted
    int32_t counts[2] = {0, 0};    // 6: the cell counts then
    PsShading shading{};           // 22, without its polygon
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
    if (g_ps) {
        q.cell = g_ps->patternCell;
        q.counts[0] = g_ps->patternCounts[0];
        q.counts[1] = g_ps->patternCounts[1];
    }
    if (code == 22 && data) {
        q.shading = *static_cast<PsShading*>(data);
        if (const PsPolygon* p = q.shading.polygon)
            for (int32_t i = 0; i < p->pointCount; ++i) {
                q.xy.push_back(p->points[2 * i]);
                q.xy.push_back(p->points[2 * i + 1]);
                q.kinds.push_back(p->kinds[i]);
            }
        q.shading.polygon = nullptr;
    }
    if (code == 4 && data) {
        auto* m = static_cast<PsClipMessage*>(data);
        q.recordCount = m->recordCount;
        if (m->records) q.records.assign(m->records, m->records + m->recordCount);
        for (int32_t i = 0; i < m->pointCount; ++i) {
            q.xy.push_back(m->points[2 * i]);
            q.xy.push_back(m->points[2 * i + 1]);
            q.kinds.push_back(m->kinds[i]);
        }
    } else if (code == 1 && data) {
        // A page request: its kind in rule, the copies in recordCount.
        auto* p = static_cast<PsPageRequest*>(data);
        q.rule = p->kind;
        q.recordCount = p->copies;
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
        for (int i = 0; i < 4; ++i) {
            q.color[i] = p->fillColor[i];
            q.strokeColor[i] = p->strokeColor[i];
        }
        for (int32_t i = 0; i < p->pointCount; ++i) {
            q.xy.push_back(p->points[2 * i]);
            q.xy.push_back(p->points[2 * i + 1]);
            q.kinds.push_back(p->kinds[i]);
        }
    }
    requests().push_back(std::move(q));
    return code == 1 || code == 4 || code == 5 || code == 6 || code == 22 ? answer() : 0;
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
    std::vector<uint8_t> grey;  // three bytes a pixel for a colour picture
    int32_t channels = 1;
};

// Paints the recorded requests of a device at `deviceDpi` onto a page of the given size in
// points at `dpi`, y up in device space and down in the picture. With a tile step (device
// units), a pattern cell's requests are not painted where they were sent: the filled polygon
// after them is painted with the cell repeated by its counts, as a driver would.
Picture paint(const std::vector<Request>& reqs, double pageWidthPt, double pageHeightPt, int32_t dpi,
              int32_t deviceDpi = 400, const double* tileStep = nullptr);

// Ghostscript's pictures of the pages (one program each, run between gsave and grestore
// showpage), grey at the given resolution on square pages of sizePt points.
std::vector<Picture> ghostscriptPages(const std::vector<std::string>& pages, int32_t sizePt, int32_t dpi);
// The same in colour: three bytes a pixel; `options` go on Ghostscript's command line.
std::vector<Picture> ghostscriptColourPages(const std::vector<std::string>& pages, int32_t sizePt, int32_t dpi,
                                            const std::string& options = "");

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
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") return false;
    out->channels = magic == "P6" ? 3 : 1;
    out->width = std::atoi(token().c_str());
    out->height = std::atoi(token().c_str());
    token();
    ++at;
    const size_t n = size_t(out->width) * size_t(out->height) * size_t(out->channels);
    if (out->width <= 0 || out->height <= 0 || bytes.size() < at + n) return false;
    out->grey.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
    if (end) *end = at + n;
    return true;
}

// A colour picture in grey by one luminance rule, so that two renderers' colours compare
// alike (Ghostscript's grey devices take colours to grey their own way).
inline void toGrey(Picture* p) {
    if (p->channels != 3) return;
    std::vector<uint8_t> g(size_t(p->width) * size_t(p->height));
    for (size_t i = 0; i < g.size(); ++i) {
        const uint8_t* c = &p->grey[3 * i];
        g[i] = uint8_t((c[0] * 299 + c[1] * 587 + c[2] * 114) / 1000);
    }
    p->grey.swap(g);
    p->channels = 1;
}

// Ink agreement of two pictures of one size: |A and B| / |A or B| over the pixels that lie
// more than `band` pixels from every ink edge of either picture.
double inkOverlap(const Picture& a, const Picture& b, int32_t band = 1);
}  // namespace psi_rec
