// Line, polyline, arc, ellipse and polygon elements (ring counts and sizes, curve kinds,
// tension, hatch and raster fill ids) with stroke, line style, fill style and gradient
// records built from fuzz bytes, path elements of nested members and metafile elements,
// drawn through the renderer's classes into a 64 by 64 context.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"
#include "vx/com.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"
#include "vx/style.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;

namespace {

// Reads one fuzz input front to back through a shared cursor, so counts, flags and coordinates
// come from whatever bytes are next. The entry point sets up a bitmap, map, display record, dash
// table and style lists, then draws up to three elements, each filled from the bytes, passed to
// Prepare and drawn only if that returns 0. The cursor goes by reference into every helper, so the
// order of reads is the input format. Once the bytes run out, U8 gives 0 and Block returns fewer
// bytes than asked, so the builders finish on zeros.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t U8() { return n ? (--n, *p++) : 0; }
    // The first byte ends up highest: 00 00 01 2C gives 300. With a single byte 01 left, the
    // missing three read as 0 and the result is 16777216.
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | U8();
        return int32_t(v);
    }
    // The count is taken by value, so Block(r.n) drains the reader even though n shrinks with each
    // byte pushed.
    std::vector<uint8_t> Block(size_t want) {
        std::vector<uint8_t> b;
        for (size_t i = 0; i < want && n; ++i) b.push_back(uint8_t(U8()));
        return b;
    }
};

// Returns a block that the caller hands to an element; nothing in this function's callers frees it
// by itself. One spare point is allocated so that n of 0 still asks for a non-empty block.
EEL_POINT* Points(Bytes& r, uint32_t n) {
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(n + 1, sizeof(EEL_POINT), __FILE__, __LINE__));
    // The remainder keeps the sign, so coordinates run from -399999 to 399999. Braced initialisers
    // are evaluated left to right, which fixes x before y in the input.
    for (uint32_t i = 0; pts && i < n; ++i) pts[i] = {r.I32() % 400000, r.I32() % 400000};
    return pts;
}

void Area(Bytes& r, EEL_AreaParms* a) {
    a->width.unit = (r.U8() & 1) ? 14 : 0;
    // Widths go from 0 to 31.875 in steps of an eighth; a byte of 20 gives 2.5.
    a->width.value = double(r.U8()) / 8.0;
    a->lineColour = uint32_t(r.I32());
    a->fillColour = uint32_t(r.I32());
    uint32_t styleCodes[] = {0, 247, 248, 250, 251, 253, 1, 9};
    a->lineStyle = styleCodes[r.U8() % 8];
    a->areaFlags = uint32_t(r.I32());
}

// Arcs (pies and open arcs), ellipses and polygons with their own fields from the bytes.
void DrawShape(uint32_t kind, Bytes& r, DOC_StyleRecord* styles, CFG_DashRecord* table, EGF_RasterFillStyle* raster,
               MPL_Map* map, SEL_DSP* d, gp::GpGraphics* graphics) {
    // The caller passes only 2, 3 or 4 here, so the last choice is 4.
    EEL_OBJECT* e = EEL_AllocObject(kind == 2 ? EEL_TYPE_ARC : kind == 3 ? EEL_TYPE_ELLIPSE : EEL_TYPE_POLYGON);
    if (!e) return;
    nve::ObjectBuilder b;
    // Read before the kind is looked at, so these bytes precede the fields of all three shapes.
    uint16_t gradientCount = uint16_t(r.U8() % 5);
    EEL_POINT* gradient = gradientCount ? Points(r, gradientCount) : nullptr;
    if (kind == 2) {
        EEL_ARC& a = e->u.arc;
        a.centre = {r.I32() % 400000, r.I32() % 400000};
        a.radius = {r.I32() % 400000, r.I32() % 400000};
        // The remainder keeps the addition on the next line inside int32: at most 999999999 +
        // 360000000 = 1359999999.
        a.startAngle = r.I32() % 1000000000;
        a.endAngle = (r.U8() & 1) ? a.startAngle + 360000000 : r.I32();
        a.line.width.unit = (r.U8() & 1) ? 14 : 0;
        a.line.width.value = double(r.U8()) / 8.0;
        a.line.colour = uint32_t(r.I32());
        uint32_t styleCodes[] = {0, 247, 250, 251, 253, 1, 9};
        a.line.lineStyle = styleCodes[r.U8() % 7];
        a.line.lineFlags = uint32_t(r.I32());
        // Sixteen scales from 0.25 to 4.0, never zero; a byte of 19 leaves 3 and gives 1.0.
        a.dashScale = 0.25 + (r.U8() % 16) * 0.25;
        a.arcFlags = r.U8() & 3;
        // Three possible values against lists to which the entry point appends at most one record
        // each, so both matched and unmatched numbers are tried.
        a.rendererWord = r.U8() % 3;
        a.open2 = r.U8() % 3;
        a.extraPoints = gradient;
        a.extraPointCount = gradientCount;
        // The two low bits choose the class: any bit set draws through ArcFactory, none set
        // through PieFactory.
        if (a.arcFlags) {
            nve::ArcFactory o;
            if (b.Prepare(&o, e, styles, table, nullptr, raster, nullptr, map, d) == 0) o.Draw(graphics);
        } else {
            nve::PieFactory o;
            if (b.Prepare(&o, e, styles, table, nullptr, raster, nullptr, map, d) == 0) o.Draw(graphics);
        }
    } else if (kind == 3) {
        EEL_ELLIPSE& el = e->u.ellipse;
        el.centre = {r.I32() % 400000, r.I32() % 400000};
        el.corner = {r.I32() % 400000, r.I32() % 400000};
        el.startAngle = (r.U8() & 1) ? 0 : r.I32();
        el.endAngle = (r.U8() & 1) ? 360000000 : r.I32();
        Area(r, &el.area);
        // One byte picks the range and a second the value, giving 300 to 359 or 0 to 7.
        el.hatchStyle = r.U8() % 2 ? 300 + r.U8() % 60 : r.U8() % 8;
        el.dashScale = 0.25 + (r.U8() % 16) * 0.25;
        el.rotation = (r.U8() & 1) ? r.I32() : 0;
        el.rendererWord = r.U8() % 3;
        el.open1 = r.U8() % 3;
        el.open2 = r.U8() % 3;
        el.extraPoints = gradient;
        el.extraPointCount = gradientCount;
        nve::EllipseFactory o;
        if (b.Prepare(&o, e, styles, table, nullptr, raster, nullptr, map, d) == 0) o.Draw(graphics);
    } else {
        EEL_POLYGON& p = e->u.polygon;
        uint32_t n = r.U8() % 40;
        p.points = Points(r, n);
        // The count follows the allocation, so a failed one leaves a polygon of no points rather
        // than a count with nothing behind it.
        p.pointCount = p.points ? n : 0;
        uint32_t rings = r.U8() % 4;
        if (rings) {
            p.partSizes = static_cast<uint16_t*>(RMM_CallocName(rings, sizeof(uint16_t), __FILE__, __LINE__));
            // Each size is 0 to 49 and is not tied to the number of points, so the sizes may add
            // up to more or less than pointCount. Three rings of 40 over 10 points is a possible
            // input.
            for (uint32_t i = 0; p.partSizes && i < rings; ++i) p.partSizes[i] = uint16_t(r.U8() % 50);
            p.partCount = p.partSizes ? rings : 0;
        }
        Area(r, &p.area);
        p.fillRule = r.U8();
        p.curveFlags = r.U8();
        // Gives 0 to 4080 in steps of 16.
        p.open2 = uint32_t(r.U8()) << 4;   // tension
        p.hatchStyle = r.U8() % 2 ? 300 + r.U8() % 60 : r.U8() % 8;
        p.rop = r.U8() % 8;
        p.dashScale = 0.25 + (r.U8() % 16) * 0.25;
        p.rendererWord = r.U8() % 3;
        p.open5 = r.U8() % 3;
        p.open6 = r.U8() % 3;
        p.extraPoints = gradient;
        p.extraPointCount = gradientCount;
        nve::PolygonFactory o;
        if (b.Prepare(&o, e, styles, table, nullptr, raster, nullptr, map, d) == 0) o.Draw(graphics);
    }
    // Reached whether or not Prepare succeeded, and it comes after the draw because the factory
    // was prepared from this element.
    EEL_FreeObject(e);
}

// A path's members from the bytes: every member kind, nested paths as deep as the bytes say.
void Members(Bytes& r, EEL_OBJECT* path, int depth) {
    // An exhausted reader gives a count of 0, which also ends the recursion, so the total number
    // of members is bounded by the input length.
    uint32_t count = r.U8() % 6;
    for (uint32_t k = 0; k < count && r.n; ++k) {
        static const OBJTYPE kinds[] = {EEL_TYPE_LINE, EEL_TYPE_POLYLINE, EEL_TYPE_POLYGON, EEL_TYPE_ARC,
                                        EEL_TYPE_ELLIPSE, EEL_TYPE_PATH, EEL_TYPE_TEXT};
        OBJTYPE type = kinds[r.U8() % 7];
        EEL_OBJECT* m = EEL_AllocObject(type);
        // Members appended so far stay with the path, which is still drawn and freed by the
        // caller.
        if (!m) return;
        switch (type) {
        case EEL_TYPE_LINE:
            m->u.line.start = {r.I32() % 400000, r.I32() % 400000};
            m->u.line.end = {r.I32() % 400000, r.I32() % 400000};
            break;
        case EEL_TYPE_POLYLINE: {
            uint32_t n = r.U8() % 20;
            m->u.polyline.points = Points(r, n);
            m->u.polyline.pointCount = m->u.polyline.points ? n : 0;
            break;
        }
        case EEL_TYPE_POLYGON: {
            uint32_t n = r.U8() % 20;
            m->u.polygon.points = Points(r, n);
            m->u.polygon.pointCount = m->u.polygon.points ? n : 0;
            uint32_t rings = r.U8() % 4;
            if (rings) {
                m->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(rings, sizeof(uint16_t), __FILE__, __LINE__));
                // As in DrawShape, ring sizes are independent of the point count; here they stop
                // at 29.
                for (uint32_t i = 0; m->u.polygon.partSizes && i < rings; ++i) m->u.polygon.partSizes[i] = uint16_t(r.U8() % 30);
                m->u.polygon.partCount = m->u.polygon.partSizes ? rings : 0;
            }
            m->u.polygon.curveFlags = r.U8();
            m->u.polygon.open2 = uint32_t(r.U8()) << 4;
            break;
        }
        case EEL_TYPE_ARC:
            m->u.arc.centre = {r.I32() % 400000, r.I32() % 400000};
            m->u.arc.radius = {r.I32() % 400000, r.I32() % 400000};
            m->u.arc.startAngle = r.I32();
            m->u.arc.endAngle = r.I32();
            m->u.arc.arcFlags = r.U8() & 15;
            break;
        case EEL_TYPE_ELLIPSE:
            m->u.ellipse.centre = {r.I32() % 400000, r.I32() % 400000};
            m->u.ellipse.corner = {r.I32() % 400000, r.I32() % 400000};
            m->u.ellipse.startAngle = (r.U8() & 1) ? 0 : r.I32();
            m->u.ellipse.endAngle = (r.U8() & 1) ? 360000000 : r.I32();
            m->u.ellipse.rotation = (r.U8() & 1) ? r.I32() % 3600 : 0;
            break;
        // Going down one level costs four bytes: the count, the kind and the two flags here. A
        // path met at depth 100 is still appended, but gets no members. Children are attached to m
        // before m itself joins its parent.
        case EEL_TYPE_PATH:
            m->u.path.field = r.U8() & 1;
            m->u.path.open2 = r.U8() & 1;
            // Long chains of single nested paths reach past the builder's depth limit.
            if (depth < 100) Members(r, m, depth + 1);
            break;
        // Text members land here: they get no fields of their own, only the flags below.
        default: break;
        }
        // Read after the switch, so for a nested path this byte follows all the bytes of its
        // members.
        m->flags = r.U8() & 0x30;   // some members deleted
        // From here the member belongs to the path; only the outermost element is passed to
        // EEL_FreeObject.
        EEL_AppendObject(path, m);
    }
}

void DrawPath(Bytes& r, DOC_StyleRecord* styles, CFG_DashRecord* table, EGF_RasterFillStyle* raster, MPL_Map* map,
              SEL_DSP* d, gp::GpGraphics* graphics) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PATH);
    if (!e) return;
    e->u.path.styleNumber = r.U8() % 3;
    e->u.path.rendererWord = r.U8() % 3;
    e->u.path.open3 = r.U8() % 3;
    e->u.path.open4 = r.U8() % 3;
    e->u.path.field = r.U8() & 1;
    // The whole tree must be in place before Prepare, and the bounds build below walks the same
    // tree.
    Members(r, e, 0);
    nve::ObjectBuilder b;
    nve::PathFactory o;
    if (b.Prepare(&o, e, styles, table, nullptr, raster, nullptr, map, d) == 0) o.Draw(graphics);
    // The bounds' build: no display record, no dashes.
    gp::GpPath* bounds = nullptr;
    // Runs even when Prepare refused the element, so geometry building is also reached for paths
    // that were not drawn.
    if (gp::GdipCreatePath(gp::FillModeAlternate, &bounds) == gp::Ok) {
        nve::BuildPathGeometry(bounds, e, 0, map, nullptr, nullptr, nullptr);
        gp::Rect box;
        gp::GdipGetPathWorldBoundsI(bounds, &box, nullptr, nullptr);
        gp::GdipDeletePath(bounds);
    }
    EEL_FreeObject(e);
}

// Metafile bits as the bytes give them (seeds: EMF and WMF files), the stated size no more
// than the bytes held.
void DrawMetafile(Bytes& r, MPL_Map* map, SEL_DSP* d, gp::GpGraphics* graphics) {
    EEL_OBJECT* e = EEL_AllocObject(32);
    if (!e) return;
    EEL_METAFILE& m = e->u.metafile;
    m.placement = {r.I32() % 400000, r.I32() % 400000, r.I32() % 400000, r.I32() % 400000};
    m.kind = r.U8() & 1;
    m.mappingMode = r.U8() % 9;
    m.rotation = (r.U8() & 1) ? r.I32() % 3600 : 0;
    // Takes everything that is left, so it has to be the last field read. It also ends the element
    // loop in the entry point, which stops when no bytes remain.
    std::vector<uint8_t> bits = r.Block(r.n);
    // The element only borrows the vector's memory, so the vector must live through Prepare and
    // Draw.
    m.bits = bits.data();
    m.bitsSize = uint32_t(bits.size());
    nve::ObjectBuilder b;
    nve::MetafileFactory o;
    // Metafiles are prepared without style lists, dash table or raster fill, unlike the other
    // elements.
    if (b.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, map, d) == 0) o.Draw(graphics);
    m.bits = nullptr;   // the vector's
    m.bitsSize = 0;
    EEL_FreeObject(e);
}

} // namespace

// Called by libFuzzer once per input. Moving, adding or removing a read changes what existing
// corpus files mean from that byte on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static is initialised once, so GDI+ starts on the first input and stays up
    // for the later ones.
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
    // The previous bitmap is kept because GDI will not delete one that is still selected into a
    // context.
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = VXHANDLE(dc);
    MPL_Map* map = MPL_AllocMap();
    // The first factor runs from 0.05 to 2.0 and so is never zero; a byte of 59 leaves 19 and
    // gives 1.0.
    MPL_SetMap(0.05 + (r.U8() % 40) * 0.05, 1.0, int32_t(r.U8() % 8), 0, map);
    SEL_DSP d{};
    // 63 is the last pixel index of the 64 by 64 bitmap.
    d.more[EGF_DSP_UPDATE_RIGHT] = 63;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 63;
    d.more[EGF_DSP_SMOOTHING] = int32_t(r.U8() & 1);
    d.more[nve::kDspHairline] = int32_t(r.U8() & 1);
    d.colourMode = int32_t(r.U8() & 0xF);
    CFG_DashRecord table{};
    table.id = 1;
    table.unit = (r.U8() & 1) ? 14 : 0;
    // The remainder allows 0 to 40 entries, which matches the bound of 40 in the fill loop.
    table.count = uint8_t(r.U8() % 41);
    // Bytes are taken as signed, so lengths run from -32.0 to 31.75, and zero and negative dashes
    // occur. FC is -4 and gives -1.0.
    for (int i = 0; i < table.count && i < 40; ++i) table.lengths[i] = double(int8_t(r.U8())) * 0.25;
    DOC_StyleRecord styles{};
    styles.lists[nve::kGradientList] = STYLE_Create();
    styles.lists[nve::kStrokeList] = STYLE_Create();
    styles.lists[nve::kLineStyleList] = STYLE_Create();
    styles.lists[nve::kFillList] = STYLE_Create();
    styles.lists[nve::kPathList] = STYLE_Create();
    // A first byte below 128 asks for the fixed size; otherwise the next byte is the size. Bytes
    // 200, 17 ask for 17 bytes, while 5 asks for 204. A short input yields less in either case.
    std::vector<uint8_t> g = r.Block(r.U8() < 128 ? 204 : r.U8());
    // The free size here is 0 to 59, so records can be shorter or slightly longer than 56; the
    // next two blocks vary around their own sizes likewise.
    std::vector<uint8_t> s = r.Block(r.U8() < 128 ? 56 : r.U8() % 60);
    std::vector<uint8_t> ls = r.Block(r.U8() < 128 ? 52 : r.U8() % 60);
    std::vector<uint8_t> fs = r.Block(r.U8() < 128 ? 64 : r.U8() % 70);
    // An empty block appends nothing, so the element is then prepared against a list without a
    // record from here. The size passed is what was actually read, not what was asked for.
    if (!g.empty()) STYLE_Append(styles.lists[nve::kGradientList], int32_t(g.size()), g.data());
    if (!s.empty()) STYLE_Append(styles.lists[nve::kStrokeList], int32_t(s.size()), s.data());
    if (!ls.empty()) STYLE_Append(styles.lists[nve::kLineStyleList], int32_t(ls.size()), ls.data());
    if (!fs.empty()) STYLE_Append(styles.lists[nve::kFillList], int32_t(fs.size()), fs.data());
    std::vector<uint8_t> ps = r.Block(r.U8() < 128 ? 64 : r.U8() % 70);
    if (!ps.empty()) STYLE_Append(styles.lists[nve::kPathList], int32_t(ps.size()), ps.data());
    EGF_RasterFillStyle raster{1, 0, nullptr};
    gp::GpGraphics* graphics = nullptr;
    // If this fails no element is built, but the clean-up at the end still runs.
    if (gp::GdipCreateFromHDC(gp::HDC(dc), &graphics) == gp::Ok) {
        int elements = int(r.U8() % 4);
        for (int k = 0; k < elements && r.n; ++k) {
            // Kinds are 0 line, 1 polyline, 2 arc or pie, 3 ellipse, 4 polygon, 5 path and 6
            // metafile. The tests for 5 and 6 must stay ahead of the one for 2 and above, which
            // would otherwise take them.
            uint32_t kind = r.U8() % 7;
            if (kind == 5) {
                DrawPath(r, &styles, &table, &raster, map, &d, graphics);
                continue;
            }
            if (kind == 6) {
                DrawMetafile(r, map, &d, graphics);
                continue;
            }
            if (kind >= 2) {
                DrawShape(kind, r, &styles, &table, &raster, map, &d, graphics);
                continue;
            }
            bool poly = kind == 1;
            EEL_OBJECT* e = EEL_AllocObject(poly ? EEL_TYPE_POLYLINE : EEL_TYPE_LINE);
            if (!e) continue;
            // Lines and polylines keep their stroke fields in different union members; the
            // reference lets one block of code fill either.
            EEL_LineParms& lp = poly ? e->u.polyline.line : e->u.line.line;
            lp.width.unit = (r.U8() & 1) ? 14 : 0;
            lp.width.value = double(r.U8()) / 8.0;
            lp.colour = uint32_t(r.I32());
            uint32_t styleCodes[] = {0, 247, 248, 250, 253, 1, 9};
            lp.lineStyle = styleCodes[r.U8() % 7];
            lp.lineFlags = uint32_t(r.I32());
            // Read for both kinds, though only the line branch attaches the points. Dropping the
            // read for polylines would shift all the bytes that follow.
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
                // Borrowed from the vector, in contrast to the allocated points in DrawShape.
                e->u.line.extraPoints = grad.empty() ? nullptr : grad.data();
                nve::LineFactory o;
                if (b.Prepare(&o, e, &styles, &table, nullptr, nullptr, nullptr, map, &d) == 0) o.Draw(graphics);
                // Cleared before EEL_FreeObject so that it is not handed memory that the vector
                // will release itself.
                e->u.line.extraPoints = nullptr;
                e->u.line.extraPointCount = 0;
            }
            EEL_FreeObject(e);
        }
        // The graphics object draws on the device context, so it goes before the context and its
        // bitmap.
        gp::GdipDeleteGraphics(graphics);
    }
    // The lists are shared by all the elements of one input, so they are destroyed only after the
    // loop.
    STYLE_Destroy(styles.lists[nve::kGradientList]);
    STYLE_Destroy(styles.lists[nve::kStrokeList]);
    STYLE_Destroy(styles.lists[nve::kLineStyleList]);
    STYLE_Destroy(styles.lists[nve::kFillList]);
    STYLE_Destroy(styles.lists[nve::kPathList]);
    MPL_FreeMap(map);
    // Puts the first bitmap back so that ours is no longer selected when it is deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
