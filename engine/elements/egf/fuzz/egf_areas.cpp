// Polygons, regions, ellipses and texts built from fuzz bytes (part sizes and counts that
// disagree with the points, double-byte strings ending in a lead byte, replace ranges),
// run through compression, display conversion, the drawers (picture fills in every mode,
// icons), text widths and replacement.
#include "fuzz_bytes.h"
#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi = os::gdi;

namespace {

using Reader = vxfuzz::Bytes;

// Points on a wobbly circle, so that large counts cost few input bytes.
std::vector<EEL_POINT> Ring(uint32_t n, int32_t radius, uint32_t wobble, uint32_t seed) {
    std::vector<EEL_POINT> v(n);
    // The generator starts from the input's seed alone, so the same bytes rebuild the same points.
    // Setting the low bit makes seeds 4 and 5 equivalent.
    uint32_t s = seed | 1;
    for (uint32_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        double t = 6.283185307179586 * i / (n ? n : 1);
        // The added 1 keeps the divisor above zero: a wobble of 0 gives a remainder of 0 and an
        // exact circle. The shifted state is at most 65535, so the wobble only adds to the radius.
        double r = radius + double(int32_t(s >> 16) % int32_t(wobble + 1));
        v[i] = {int32_t(r * std::cos(t)), int32_t(r * std::sin(t))};
    }
    return v;
}

// Copies a vector into a block from RMM_AllocName that an element can hold after the vector is
// gone. An empty vector still gets room for one entry; a failed allocation gives null.
template <class T> T* Block(const std::vector<T>& v) {
    auto* p = static_cast<T*>(RMM_AllocName(v.size() ? v.size() : 1, sizeof(T), __FILE__, __LINE__));
    if (p && !v.empty()) memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

void Polygons(Reader& r, COM_GUI& gui, const MPL_Map* map, const SEL_DSP& d, HatchPattern* hatches,
              EGF_RasterFillStyle* fills) {
    // Up to a little past the device limit, which every failing pass walks once more.
    uint32_t n = r.U16() % 24001;
    std::vector<EEL_POINT> pts = Ring(n, r.I32() % 2000000, r.U16(), r.U8());
    // Free coordinates cost eight bytes a point, so they replace the ring only for up to 256
    // points.
    if ((r.U8() & 1) && n <= 256)
        for (EEL_POINT& p : pts) p = {r.I32(), r.I32()};   // anything at all, while bytes last
    uint32_t parts = r.U8() % 8;
    std::vector<uint16_t> sizes(parts);
    for (uint16_t& s : sizes) s = uint16_t(r.U16());
    EEL_OBJECT* src = EEL_AllocObject(EEL_TYPE_POLYGON);
    EEL_OBJECT* dst = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!src || !dst) {
        EEL_DestroyObject(src);
        EEL_DestroyObject(dst);
        return;
    }
    src->u.polygon.points = Block(pts);
    src->u.polygon.pointCount = n;
    src->u.polygon.partCount = parts;
    src->u.polygon.partSizes = parts ? Block(sizes) : nullptr;
    // The target gets its own copy of the points, because both objects are destroyed separately
    // and must not share a block.
    dst->u.polygon.points = Block(pts);
    // Room for as many part sizes as the source has, and at least one entry even when the source
    // has no parts.
    dst->u.polygon.partSizes = Block(std::vector<uint16_t>(parts ? parts : 1));
    EGF_CompressPolygon(dst, src);
    // Passed by address below. The local copy keeps whatever the call writes there out of the
    // element's own part count.
    uint32_t pc = src->u.polygon.partCount;
    EGF_PolygonToDisplay(src->u.polygon.points, n, src->u.polygon.partSizes, &pc, map, int32_t(r.U8() & 1));
    // The compressed copy is finished with here. Only the source goes on to the extent calculation
    // and the drawer.
    EEL_DestroyObject(dst);
    EEL_POLYGON& g = src->u.polygon;
    g.area.width = {(r.U8() & 1) ? 14u : 0u, 0, double(r.U8() % 8)};
    g.area.lineColour = g.area.fillColour = 0xFFFFFF;
    g.area.lineStyle = r.U8() % 3;
    g.area.areaFlags = r.U8() % 11;
    g.curveFlags = r.U8() & 0x3F;
    // Twelve values against the ten patterns added by the entry point, and 9 and 11 are also the
    // numbers of the picture fills.
    g.hatchStyle = r.U8() % 12;
    g.fillRule = r.U8() & 1;
    g.clipMode = uint8_t(r.U8() % 6);
    if (r.U8() & 1) src->flags |= EEL_FLAGS_MSK;
    EGF_CalcPolygonMer(src, map);
    EEL_MER work{-100000, 100000, -100000, 100000};
    // Derived from fields already read, so it takes no input byte. With clipMode 5 and fillRule 1
    // the sum is 6 and the mode is 1; results run from 0 to 4.
    g.rop = (g.clipMode + g.fillRule) % 5;   // of a picture fill its mode; the seeds' bytes keep their places
    EGF_DrwPolygon(&gui, src, nullptr, hatches, fills, nullptr, map, &d, &work, int32_t(r.U8() % 3));
    EEL_DestroyObject(src);
}

void Region(Reader& r, COM_GUI& gui, const MPL_Map* map, const SEL_DSP& d) {
    EEL_OBJECT* e = EEL_AllocObject(35);
    if (!e) return;
    uint32_t n = r.U8() % 12;
    std::vector<EEL_POINT> pts(n);
    // The remainder keeps the sign, so coordinates run from -3999999 to 3999999.
    for (EEL_POINT& p : pts) p = {r.I32() % 4000000, r.I32() % 4000000};
    e->u.region.shape = uint8_t(r.U8() % 6);
    e->u.region.points = Block(pts);
    e->u.region.pointCount = n;
    uint32_t parts = r.U8() % 4;
    std::vector<uint16_t> sizes(parts);
    // A size can be as large as 255 while the region has at most 11 points, so sizes often exceed
    // the points there are.
    for (uint16_t& s : sizes) s = uint16_t(r.U8());
    e->u.region.partCount = parts;
    e->u.region.partSizes = parts ? Block(sizes) : nullptr;
    e->u.region.fillMode = uint8_t(r.U8() % 3);
    e->u.region.combineMode = uint8_t(r.U8() % 6);
    EGF_DrwRegion(&gui, e, map, &d, 2);
    EEL_DestroyObject(e);
}

void Ellipse(Reader& r, COM_GUI& gui, const MPL_Map* map, const SEL_DSP& d, HatchPattern* hatches) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return;
    EEL_ELLIPSE& el = e->u.ellipse;
    el.centre = {r.I32() % 4000000, r.I32() % 4000000};
    // Unlike the centre, the corner takes the full 32-bit range, so the distance between the two
    // can be extreme.
    el.corner = {r.I32(), r.I32()};
    EGF_SetEllipseArcAngs(e, r.I32(), r.I32());
    el.rotation = r.I32();
    el.area.width = {14, 0, double(r.U8() % 4)};
    el.area.lineStyle = r.U8() % 2;
    el.area.areaFlags = r.U8() % 6;
    el.hatchStyle = r.U8() % 12;
    if (r.U8() & 1) e->flags |= EEL_FLAGS_MSK;
    // Gets the hatch table but null where Polygons passes its picture fills, so picture fills are
    // exercised by polygons only.
    EGF_DrwEllipse(&gui, e, nullptr, hatches, nullptr, nullptr, map, &d, nullptr, 1);
    EEL_DestroyObject(e);
}

void Icon(Reader& r, COM_GUI& gui, const MPL_Map* map, const SEL_DSP& d) {
    EEL_OBJECT* e = EEL_AllocObject(r.U8() & 1 ? 24 : 101);
    if (!e) return;
    e->u.icon.anchor = {r.I32() % 4000000, r.I32() % 4000000};
    // Gives icon values from 0 to 139.
    e->u.icon.iconValue = uint16_t(r.U8() % 140);
    EGF_DrwIcon(&gui, e, map, &d, 2);
    EEL_DestroyObject(e);
}

void Text(Reader& r) {
    EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!t) return;
    uint32_t n = r.U8() % 40;
    std::vector<char> s(n + 1, 0);
    // Setting the low bit keeps every byte nonzero, so the string is exactly n characters long and
    // ends at the extra zero. A byte of 0x80 becomes 0x81, which can still stand last.
    for (uint32_t i = 0; i < n; ++i) s[i] = char(r.U8() | 1);
    t->u.text.text = Block(s);
    const uint8_t sets[] = {0, 128, 129, 130, 134, 136};
    t->u.text.parms.charset = sets[r.U8() % 6];
    t->u.text.parms.textFlags = r.U8() | (r.U8() << 8);
    t->u.text.parms.slant = int32_t(r.U16()) - 32768;
    // One entry more than there are characters, so an empty text still has a valid array to pass.
    std::vector<float> w(n + 1);
    EGF_CalcTextWids(t->u.text.text, &t->u.text.parms, nullptr, w.data());
    EEL_POINT corners[4];
    // The two positions are unrelated to the text length: they may be negative, reversed or far
    // past the end.
    EGF_CalcTextRect(t, int16_t(r.U16()), int16_t(r.U16()), corners, nullptr);
    char repl[64] = {};
    // At most 63 bytes are filled, so the last byte of the zeroed buffer stays a terminator. Zeros
    // may also occur earlier, since these bytes are not altered.
    uint32_t rn = r.U8() % 64;
    for (uint32_t i = 0; i < rn; ++i) repl[i] = char(r.U8());
    // The top bit of one more byte picks the sign of the length: with rn = 10 the call gets 10 or
    // -10.
    EGF_TextReplace(t, int16_t(r.U16()), int16_t(r.U16()), repl, int16_t(r.U8() & 0x80 ? -int16_t(rn) : int16_t(rn)));
    EEL_DestroyObject(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(64, 64, 1, 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = dc;
    MPL_Map* map = MPL_AllocMap();
    // The scale runs from 0.01 to 1.96 in steps of 0.05 and is never zero.
    MPL_SetMap(0.01 + (r.U8() % 40) * 0.05, 1.0, 0, 0, map);
    SEL_DSP d{};
    d.overrideColour = 0x8000000;
    // 63 is the last column of the 64-pixel bitmap; the bottom edge is set the same way.
    d.more[EGF_DSP_UPDATE_RIGHT] = 63;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 63;
    // Four bits land at the bottom and two at bits 13 and 14. Bytes 0x05 and 3 give 0x6005.
    d.more[EGF_DSP_MODE] = int32_t(r.U8() & 0x0F) | ((r.U8() & 3) << 13);
    // Set from the input on every run, so a run does not inherit the choice of the one before it.
    EGF_SetWideCoordinates(int32_t(r.U8() & 1));
    HatchPattern* hatches = nullptr;
    for (int i = 0; i < 10; ++i) {
        HatchPattern h{};
        snprintf(h.name, sizeof h.name, "H%d", i);
        // Angles reach 382.5, past a full turn, and the spacing below may be zero.
        h.angle = double(r.U8()) * 1.5;
        h.spacing = double(r.U8() % 50);
        h.offset = double(r.U8() % 5);
        h.offsetUnit = 0;
        h.penWidth = {14, 0, 1};
        h.doublePass = r.U8() & 1;
        h.secondAngle = 90;
        h.secondSpacing = h.spacing;
        EGF_AddHatchPattern(&hatches, &h);
    }
    // A picture for fill style 8 under hatch numbers 9 and 11.
    EGF_RasterFillStyle* fills = nullptr;
    // The picture widths differ: style 9 gives 5 + 0 = 5 pixels and style 11 gives 5 + 2 = 7, both
    // 3 rows high.
    for (int32_t style : {9, 11}) {
        EGF_RasterFillStyle f{style, VXHANDLE(os::bitmap::CreateBitmap(5 + style % 3, 3, 1, 32, nullptr)), nullptr};
        EGF_AddRasterFillStyle(&fills, &f);
    }
    // At most six elements are drawn, and fewer once the input is used up. All share the same
    // device, map and tables.
    for (int step = 0; step < 6 && r.n; ++step) {
        switch (r.U8() % 4) {
        case 0: Polygons(r, gui, map, d, hatches, fills); break;
        case 1: Region(r, gui, map, d); break;
        case 2: Ellipse(r, gui, map, d, hatches); break;
        default: Text(r); break;
        }
    }
    if (r.n) Icon(r, gui, map, d);
    while (EEL_ClipDepth(&gui)) EEL_PopClip(&gui);
    // The tables are lent to the drawers at every step, so they are released only after the last
    // element and after the clip stack is emptied.
    EGF_DestroyHatchTable(hatches);
    EGF_DestroyRasterFillStyles(fills);
    MPL_FreeMap(map);
    // The bitmap has to leave the device context before it is deleted, so the previous one is
    // selected back first.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
