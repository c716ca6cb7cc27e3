// Drawing a laid-out page through the element library into a memory context at 100 dpi, and
// finding the border lines of a page image, shared by the page-drawing and table tests.
#pragma once

#include "etx_reader_util.h"
#include "etx_test_util.h"
#include "etxfdoc.h"
#include "etxlayp.h"
#include "etxopage.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace etxtest {

namespace gdi = os::gdi;

inline constexpr int kW = 850, kH = 1100;  // a letter page at 100 dpi

struct Gray {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    bool Dark(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] < 128; }
};

// Rows (or columns) holding a dark run at least `length` long.
inline std::vector<int> Lines(const Gray& g, bool horizontal, int length) {
    std::vector<int> out;
    const int outer = horizontal ? g.h : g.w, inner = horizontal ? g.w : g.h;
    for (int a = 0; a < outer; ++a) {
        int run = 0, best = 0;
        for (int b = 0; b < inner; ++b) {
            const bool d = horizontal ? g.Dark(b, a) : g.Dark(a, b);
            run = d ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best >= length) out.push_back(a);
    }
    return out;
}

// The centres of the bands of consecutive lines.
inline std::vector<double> Bands(const std::vector<int>& lines) {
    std::vector<double> out;
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
        out.push_back((lines[i] + lines[j]) / 2.0);
        i = j + 1;
    }
    return out;
}

inline Gray ReadPgm(const std::string& path) {
    Gray g;
    const std::string bytes = etxtest::ReadAll(path);
    int maxv = 0, n = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &g.w, &g.h, &maxv, &n) != 3 || g.w <= 0 || g.h <= 0) return {};
    const size_t at = size_t(n) + 1, size = size_t(g.w) * size_t(g.h);
    if (bytes.size() < at + size) return {};
    g.px.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return g;
}

// A white 100 dpi page in a memory context with a layer whose view map shows work units as
// its pixels, one to one; what is drawn into it read back as grey levels.
struct Canvas {
    OBJ_Object* layer = nullptr;
    gdi::HDC dc{};
    os::bitmap::HBITMAP bitmap{};
    gdi::HGDIOBJ old{};
    COM_GUI gui{};
    SEL_DSP dsp{};
    MPL_Map* map = nullptr;
    Canvas() {
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        EEL_CreateEdtDesc(layer, 0, VX_HERE);
        map = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        MPL_SetResolution(100, 100, MPL_RES_PER_INCH, 0, map);
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
        dc = gdi::CreateCompatibleDC(0);
        bitmap = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
        old = gdi::SelectObject(dc, bitmap);
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        gui.dc = dc;
        dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    }
    ~Canvas() {
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bitmap);
        gdi::DeleteDC(dc);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // The surface's rows at once: a page read pixel by pixel through the context costs
    // more than its drawing. The grey is the mean of the three colour bytes, in any order.
    Gray Read() const {
        Gray g{kW, kH, std::vector<uint8_t>(size_t(kW) * kH)};
        std::vector<uint8_t> rows;
        int32_t w = 0, h = 0;
        uint32_t bits = 0;
        if (!gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits) || w != kW || h != kH || bits != 32 ||
            rows.size() < size_t(kW) * kH * 4)
            return Gray{};
        for (size_t i = 0; i < g.px.size(); ++i) {
            const uint8_t* p = &rows[i * 4];
            g.px[i] = uint8_t((p[0] + p[1] + p[2]) / 3);
        }
        return g;
    }
};

inline Gray Draw(EEL_OBJECT* page) {
    Canvas c;
    c.dsp.overrideColour = 0x8000000;
    EEL_CalcObjectMer(c.map, page);
    EEL_DrwObject(&c.gui, nullptr, c.layer, page, &c.dsp);
    return c.Read();
}

// The dark pixels of a box of a page image, and how near one image's ink lies to another's.
struct Ink {
    std::vector<uint8_t> on;
    int w = 0, h = 0;
};
inline Ink InkOf(const Gray& g, int x0, int y0, int x1, int y1) {
    Ink k;
    k.w = x1 - x0, k.h = y1 - y0;
    k.on.assign(size_t(k.w) * k.h, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && y >= 0 && x < g.w && y < g.h) k.on[size_t(y - y0) * k.w + (x - x0)] = g.px[size_t(y) * g.w + x] < 128;
    return k;
}
// The share of a's ink that has b's within r pixels, and how much ink a has.
inline double Near(const Ink& a, const Ink& b, int r, size_t* count) {
    size_t n = 0, hit = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (!a.on[size_t(y) * a.w + x]) continue;
            ++n;
            bool found = false;
            for (int dy = -r; dy <= r && !found; ++dy)
                for (int dx = -r; dx <= r && !found; ++dx) {
                    const int X = x + dx, Y = y + dy;
                    found = X >= 0 && Y >= 0 && X < b.w && Y < b.h && b.on[size_t(Y) * b.w + X];
                }
            hit += found;
        }
    if (count) *count = n;
    return n ? double(hit) / double(n) : 1.0;
}

// Page 1 of LibreOffice's `dir/<stem>.pdf` in grey at 100 dpi; empty when there is none.
inline Gray PeerPage(const std::string& dir, const std::string& stem) {
    Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile " + stem + ".pdf " + stem + " >/dev/null 2>&1");
    return ReadPgm(dir + "/" + stem + ".pgm");
}

// Page 1 of an RTF file laid out at a resolution, NULL when it cannot be; the caller
// destroys it.
inline EEL_OBJECT* FirstSheet(const std::string& rtf, int32_t res) {
    etx::EtxSource* src = ReadRtf(rtf);
    if (!src) return nullptr;
    etx::EtxFmtDoc* doc = etx::EtxFmtDocCreate(src, 0x32050000u, res);
    if (!doc) return nullptr;
    EEL_OBJECT* page = nullptr;
    if (etx::EtxFmtDocSheet(doc, 0, &page) != 1 && page) {
        EEL_DestroyObject(page);
        page = nullptr;
    }
    etx::EtxFmtDocRelease(doc);
    return page;
}

// Page 1 of an RTF file as we lay it out and draw it; empty when it cannot be. With
// VX_KEEP_SHAPES set it is also written to `keep` (when given) as a PGM file.
inline Gray OurPage(const std::string& rtf, const std::string& keep = "") {
    EEL_OBJECT* page = FirstSheet(rtf, 100);
    if (!page) return {};
    Gray ours = Draw(page);
    EEL_DestroyObject(page);
    if (!keep.empty() && getenv("VX_KEEP_SHAPES") && !ours.px.empty()) {
        std::string pgm = "P5 " + std::to_string(ours.w) + " " + std::to_string(ours.h) + " 255\n";
        pgm.append(ours.px.begin(), ours.px.end());
        WriteAll(keep, pgm);
    }
    return ours;
}

// Every text piece of a laid-out page with its position in twips (x, y, text), pages held in
// formatted-text elements walked into.
using PagePiece = std::tuple<int32_t, int32_t, std::string>;
inline void PageWords(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<PagePiece>& out, int32_t res = 1) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            PageWords(e->u.group.first, dx, dy, out, res);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<etx::EtxObject*>(e->u.ftext.textObject);
            if (etx::EtxPage* p = etx::EtxPageOf(o)) {
                PageWords(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out, res);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etx::etxobj_GetText(o, &n, &second);
            const int32_t unit = etx::EtxToElement(1440, res);
            std::string text = t && n > 0 ? std::string(t, size_t(n)) : std::string();
            if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                out.emplace_back(int32_t(int64_t(dx + e->u.ftext.position.x) * 1440 / unit),
                                 int32_t(int64_t(dy + e->u.ftext.position.y) * 1440 / unit), text);
        }
    }
}

}  // namespace etxtest
