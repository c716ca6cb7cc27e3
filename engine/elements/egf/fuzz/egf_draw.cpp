// Lines, crossouts and polylines built from fuzz bytes (point counts, 40-entry dash records,
// zero-length segments, huge coordinates) drawn into a 64 by 64 bitmap.
#include "fuzz_bytes.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi = os::gdi;

namespace {

using Reader = vxfuzz::Bytes;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    // One input bit chooses between a monochrome and a 32-bit target.
    auto bm = os::bitmap::CreateBitmap(64, 64, 1, (r.U8() & 1) ? 1 : 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = dc;
    MPL_Map* map = MPL_AllocMap();
    // The scale runs from 0.05 to 2.0, so it is never zero.
    MPL_SetMap(0.05 + (r.U8() % 40) * 0.05, 1.0, 0, 0, map);
    SEL_DSP d{};
    d.more[EGF_DSP_UPDATE_RIGHT] = 63;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 63;
    d.more[EGF_DSP_MODE] = int32_t(r.U8() & 0x0F) | ((r.U8() & 3) << 13);
    CFG_DashRecord table{};
    table.id = 1;
    table.unit = (r.U8() & 1) ? 14 : 0;
    // Counts from 0 to 40 are possible, so both an empty record and a completely full one occur.
    // Entries past the count stay zero.
    table.count = uint8_t(r.U8() % 41);
    table.pattern = uint8_t(r.U8() & 3);
    for (int i = 0; i < table.count && i < 40; ++i) table.lengths[i] = r.Len();
    int elements = int(r.U8() % 6);
    // Up to five elements share the one dash record. The loop also ends when the input runs out.
    for (int e = 0; e < elements && r.n; ++e) {
        uint32_t kind = r.U8() % 3;
        EEL_LineParms lp{};
        lp.width.unit = (r.U8() & 1) ? 14 : 0;
        lp.width.value = double(r.U8() % 40) * 0.5;
        lp.colour = uint32_t(r.I32()) & 0xFFFFFF;
        // Style 1 equals the id given to the dash record above; style 0 does not.
        lp.lineStyle = r.U8() & 1;
        // Three separate fields: 0 to 2 from bit 0, 0 to 3 from bit 3 and 0 to 2 from bit 11.
        // Choices 2, 3 and 1 give 2 + 24 + 2048 = 2074.
        lp.lineFlags = (r.U8() % 3) | ((r.U8() % 4) << 3) | ((r.U8() % 3) << 11);
        int32_t position = int32_t(r.U8() % 3);
        if (kind == 0) {
            EEL_OBJECT* l = EEL_AllocObject(5);
            // Leaves the element loop and not the function, so the cleanup at the end still runs.
            if (!l) break;
            l->u.line.start = {r.I32(), r.I32()};
            l->u.line.end = {r.I32(), r.I32()};
            l->u.line.line = lp;
            // The byte is taken as signed, so the scale runs from -12.8 to 12.7 and can be zero or
            // negative.
            l->u.line.dashScale = double(int8_t(r.U8())) * 0.1;
            EGF_DrwLine(&gui, l, &table, nullptr, map, &d, position);
            EEL_DestroyObject(l);
        } else if (kind == 1) {
            EEL_OBJECT* c = EEL_AllocObject(30);
            if (!c) break;
            for (auto* p : {&c->u.crossout.stroke1[0], &c->u.crossout.stroke1[1], &c->u.crossout.stroke2[0],
                            &c->u.crossout.stroke2[1]})
                *p = {r.I32(), r.I32()};
            c->u.crossout.line = lp;
            EGF_DrwCrossout(&gui, c, &table, nullptr, map, &d, position);
            EEL_DestroyObject(c);
        } else {
            EEL_OBJECT* p = EEL_AllocObject(8);
            if (!p) break;
            uint32_t n = r.U8() % 12;
            std::vector<EEL_POINT> pts(n);
            for (auto& q : pts) {
                // Small steps keep repeats and zero-length segments likely.
                q = (r.U8() & 1) ? EEL_POINT{r.I32(), r.I32()} : EEL_POINT{int32_t(r.U8()) * 4096, int32_t(r.U8()) * 4096};
            }
            // The element only borrows the vector's storage here, unlike in egf_areas.cpp, where
            // it gets a block of its own.
            p->u.polyline.points = pts.empty() ? nullptr : pts.data();
            p->u.polyline.pointCount = n;
            p->u.polyline.line = lp;
            // The first byte fills bits 4 to 11 and the second adds to bits 8 to 11, where the two
            // are combined: 0x12 and 0x1 give 0x120.
            p->u.polyline.polylineFlags = r.U8() << 4 | (r.U8() & 0xF) << 8;
            for (auto* w : {&p->u.polyline.endWings[0], &p->u.polyline.endWings[1], &p->u.polyline.startWings[0],
                            &p->u.polyline.startWings[1]})
                *w = {r.I32(), r.I32()};
            EGF_DrwPolyline(&gui, p, &table, nullptr, map, &d, position);
            // Must come before the destroy call: the points belong to the vector, which frees them
            // itself at the end of this branch.
            p->u.polyline.points = nullptr;
            EEL_DestroyObject(p);
        }
    }
    // Drops the cached dithers after each run, so they do not pile up from one input to the next.
    EGF_FreeDitherCaches();
    MPL_FreeMap(map);
    // Puts the old bitmap back before the drawing bitmap is deleted, as GDI requires.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
