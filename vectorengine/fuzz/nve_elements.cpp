// Line and polyline elements with stroke and gradient style records built from fuzz bytes,
// drawn through the renderer's classes into a 64 by 64 context.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t U8() { return n ? (--n, *p++) : 0; }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | U8();
        return int32_t(v);
    }
    std::vector<uint8_t> Block(size_t want) {
        std::vector<uint8_t> b;
        for (size_t i = 0; i < want && n; ++i) b.push_back(uint8_t(U8()));
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uintptr_t token = [] {
        uintptr_t t = 0;
        gp::GdiplusStartupInput in;
        gp::GdiplusStartup(&t, &in, nullptr);
        return t;
    }();
    (void)token;
    Bytes r{data, size};
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(64, 64, 1, (r.U8() & 1) ? 8 : 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = VXHANDLE(dc);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(0.05 + (r.U8() % 40) * 0.05, 1.0, int32_t(r.U8() % 8), 0, map);
    SEL_DSP d{};
    d.more[EGF_DSP_UPDATE_RIGHT] = 63;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 63;
    d.more[EGF_DSP_SMOOTHING] = int32_t(r.U8() & 1);
    d.more[nve::kDspHairline] = int32_t(r.U8() & 1);
    d.colourMode = int32_t(r.U8() & 0xF);
    CFG_DashRecord table{};
    table.id = 1;
    table.unit = (r.U8() & 1) ? 14 : 0;
    table.count = uint8_t(r.U8() % 41);
    for (int i = 0; i < table.count && i < 40; ++i) table.lengths[i] = double(int8_t(r.U8())) * 0.25;
    DOC_StyleRecord styles{};
    styles.lists[nve::kGradientList] = STYLE_Create();
    styles.lists[nve::kStrokeList] = STYLE_Create();
    std::vector<uint8_t> g = r.Block(r.U8() < 128 ? 204 : r.U8());
    std::vector<uint8_t> s = r.Block(r.U8() < 128 ? 56 : r.U8() % 60);
    if (!g.empty()) STYLE_Append(styles.lists[nve::kGradientList], int32_t(g.size()), g.data());
    if (!s.empty()) STYLE_Append(styles.lists[nve::kStrokeList], int32_t(s.size()), s.data());
    gp::GpGraphics* graphics = nullptr;
    if (gp::GdipCreateFromHDC(gp::HDC(dc), &graphics) == gp::Ok) {
        int elements = int(r.U8() % 4);
        for (int k = 0; k < elements && r.n; ++k) {
            bool poly = r.U8() & 1;
            EEL_OBJECT* e = EEL_AllocObject(poly ? EEL_TYPE_POLYLINE : EEL_TYPE_LINE);
            if (!e) continue;
            EEL_LineParms& lp = poly ? e->u.polyline.line : e->u.line.line;
            lp.width.unit = (r.U8() & 1) ? 14 : 0;
            lp.width.value = double(r.U8()) / 8.0;
            lp.colour = uint32_t(r.I32());
            uint32_t styleCodes[] = {0, 247, 248, 250, 253, 1, 9};
            lp.lineStyle = styleCodes[r.U8() % 7];
            lp.lineFlags = uint32_t(r.I32());
            std::vector<EEL_POINT> grad(r.U8() % 4);
            for (auto& p : grad) p = {r.I32() % 4000000, r.I32() % 4000000};
            nve::ObjectBuilder b;
            int32_t strokeNo = int32_t(r.U8() % 3), gradNo = int32_t(r.U8() % 3);
            if (poly) {
                uint32_t n = r.U8() % 12;
                auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(n + 1, sizeof(EEL_POINT), __FILE__, __LINE__));
                for (uint32_t i = 0; pts && i < n; ++i) pts[i] = {r.I32() % 400000, r.I32() % 400000};
                e->u.polyline.points = pts;
                e->u.polyline.pointCount = pts ? n : 0;
                e->u.polyline.dashScale = 0.25 + (r.U8() % 16) * 0.25;
                e->u.polyline.rendererWord = uint32_t(strokeNo);
                e->u.polyline.open3 = uint32_t(gradNo);
                nve::PolylineFactory o;
                if (b.Prepare(&o, e, &styles, &table, nullptr, nullptr, nullptr, map, &d) == 0) o.Draw(graphics);
            } else {
                e->u.line.start = {r.I32() % 400000, r.I32() % 400000};
                e->u.line.end = {r.I32() % 400000, r.I32() % 400000};
                e->u.line.dashScale = 0.25 + (r.U8() % 16) * 0.25;
                e->u.line.rendererWord = uint32_t(strokeNo);
                e->u.line.open1 = uint32_t(gradNo);
                e->u.line.extraPointCount = uint16_t(grad.size());
                e->u.line.extraPoints = grad.empty() ? nullptr : grad.data();
                nve::LineFactory o;
                if (b.Prepare(&o, e, &styles, &table, nullptr, nullptr, nullptr, map, &d) == 0) o.Draw(graphics);
                e->u.line.extraPoints = nullptr;
                e->u.line.extraPointCount = 0;
            }
            EEL_FreeObject(e);
        }
        gp::GdipDeleteGraphics(graphics);
    }
    STYLE_Destroy(styles.lists[nve::kGradientList]);
    STYLE_Destroy(styles.lists[nve::kStrokeList]);
    MPL_FreeMap(map);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
