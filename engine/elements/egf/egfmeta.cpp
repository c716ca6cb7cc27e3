// Metafile and path elements: a metafile played into its turned placement under a world
// transform about the placement's centre; a path's members gathered into one GDI path that is
// stroked, or made the clip region of a mask path.
#include "eelint.h"

#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/egf_shapes.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;
namespace mf = os::metafile;

namespace {

// Gates two things below: the inversion of bilevel metafiles, and whether arcs and ellipses join a
// path at all, since the older Windows family does not record those calls in a path.
bool NtFamily() { return SEL_OS_GetPlatform() >= 4; }

// The play rectangle in display coordinates; false when the page rectangle is under 2 units.
bool PlayRect(const EEL_OBJECT* e, const MPL_Map* map, gdi::Rect* out) {
    const EEL_METAFILE& m = e->u.metafile;
    EEL_POINT c0{m.placement.x1, m.placement.y1};
    EEL_POINT pts[4] = {c0, {m.placement.x2, m.placement.y1}, {m.placement.x1, m.placement.y2},
                        {m.placement.x2, m.placement.y2}};
    // Corner 0 is the pivot, so the loop starts at 1 and leaves it in place.
    for (int i = 1; i < 4; ++i) EEL_RotatePointByAngle(m.rotation, &c0, &pts[i]);
    MPL_Rect x{pts[0].x, pts[0].x, pts[0].y, pts[0].y};
    // The turned corners are boxed upright again: a 100 by 40 placement after a quarter turn gives
    // a 40 by 100 box. MPL_Rect runs x1, x2, y1, y2, unlike gdi::Rect with its left, top, right,
    // bottom.
    for (auto& p : pts) x.x1 = std::min(x.x1, p.x), x.x2 = std::max(x.x2, p.x), x.y1 = std::min(x.y1, p.y), x.y2 = std::max(x.y2, p.y);
    MPL_Rect w{}, page{}, disp{};
    MPL_XWORKtoWORK(&x, &w);
    MPL_WORKtoPAGE(&w, &page, map);
    // The mapping may flip an axis, so the edges are put in order before they are measured;
    // otherwise a flipped rectangle would have a negative size and be rejected.
    page = MPL_Rect{std::min(page.x1, page.x2), std::max(page.x1, page.x2), std::min(page.y1, page.y2),
                    std::max(page.y1, page.y2)};
    // Widened to 64 bits because edges at -2000000000 and 2000000000 are further apart than an
    // int32_t can hold. On failure *out is left unset.
    if (int64_t(page.x2) - page.x1 < 2 || int64_t(page.y2) - page.y1 < 2) return false;
    MPL_PAGEtoDISP(&page, &disp, map);
    *out = gdi::Rect{std::min(disp.x1, disp.x2), std::min(disp.y1, disp.y2), std::max(disp.x1, disp.x2),
                     std::max(disp.y1, disp.y2)};
    return true;
}

} // namespace

// The result is in degrees and not reduced to one turn; the caller does that. A rotation of 450
// (tenths) is 45 degrees, and on a page with rotation code 1 extra is 270, so the sum is 45 + 360
// + 270 = 675, which the caller brings down to 315.
double EGF_MetafileTurn(int32_t rotation, const MPL_Map* map) {
    float a = float(rotation) * 0.1f;
    int32_t r = 0;
    switch (map ? MPL_GetRotation(map) : 0) {
    case 1: case 5: r = 90; break;
    case 2: case 6: r = 180; break;
    case 3: case 7: r = 270; break;
    default: break;
    }
    double extra = r ? 360.0 - r : 0.0;
    if (a > 0) return double(a) + 360.0 + extra;
    if (a < 0) return (360.0 - double(a)) + extra;
    return extra;
}

// Returns a palette the caller must delete, or 0 when the metafile has no palette entries; 0 is no
// error, and the picture then plays without one.
VXHANDLE EGF_MakeMetafilePalette(VXHANDLE handle) try {
    if (!handle) return 0;
    // With no buffer the call only reports how many entries there are, which sizes the vector for
    // the second call.
    uint32_t n = mf::GetEnhMetaFilePaletteEntries(mf::HENHMETAFILE(handle), 0, nullptr);
    if (n == 0 || n > 65536) return 0;
    std::vector<os::bitmap::PaletteEntry> entries(n);
    if (mf::GetEnhMetaFilePaletteEntries(mf::HENHMETAFILE(handle), n, entries.data()) == 0) return 0;
    return VXHANDLE(os::bitmap::CreatePalette(0x300, entries.data(), n));
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwMetafile(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER*, const MPL_Map* map, SEL_DSP* dsp,
                        int32_t) try {
    if (!gui || !gui->dc || !e || EGF_GetObjectClass(e) != EEL_CLASS_METAFILE) return -1;
    const EEL_METAFILE& m = e->u.metafile;
    if (!m.bits || m.bitsSize == 0) return -1;
    gdi::Rect rect;
    if (!PlayRect(e, map, &rect)) return -1;
    double t = std::fmod(EGF_MetafileTurn(m.rotation, map), 360.0) * M_PI / 180.0;
    gdi::HDC dc = gdi::HDC(gui->dc);
    mf::HENHMETAFILE h = 0;
    // Kind 1 holds enhanced metafile bits. The rest is taken as an old Windows metafile and
    // converted, for which GDI wants a reference context and the picture's extents.
    if (m.kind == 1) {
        h = mf::SetEnhMetaFileBits(m.bitsSize, m.bits);
    } else {
        gdi::HDC ref = gdi::CreateCompatibleDC(dc);
        mf::MetaFilePict pict;
        pict.mm = int32_t(m.mappingMode & 0xFF);
        pict.xExt = rect.right - rect.left;
        pict.yExt = rect.bottom - rect.top;
        h = mf::SetWinMetaFileBits(m.bitsSize, m.bits, ref, &pict);
        // Released before h is tested, so a failed conversion does not leak the reference context.
        if (ref) gdi::DeleteDC(ref);
    }
    if (!h) return -1;
    VXHANDLE palette = EGF_MakeMetafilePalette(VXHANDLE(h));
    gdi::HPALETTE oldPalette = 0;
    if (palette) {
        oldPalette = gdi::SelectPalette(dc, gdi::HPALETTE(palette), false);
        gdi::RealizePalette(dc);
    }
    // World transforms work only in the advanced graphics mode, so this must come before the first
    // ModifyWorldTransform.
    int oldMode = gdi::SetGraphicsMode(dc, gdi::GM_ADVANCED);
    float cx = float((double(rect.left) + rect.right) / 2.0), cy = float((double(rect.top) + rect.bottom) / 2.0);
    // Right multiplication appends each step: the rectangle's centre moves to the origin, the
    // picture turns there, then it moves back. In another order it would swing about the context's
    // origin and land elsewhere.
    gdi::XForm to{1, 0, 0, 1, -cx, -cy}, turn{float(std::cos(t)), float(std::sin(t)), float(-std::sin(t)),
                                              float(std::cos(t)), 0, 0},
        back{1, 0, 0, 1, cx, cy};
    gdi::ModifyWorldTransform(dc, &to, gdi::MWT_RIGHTMULTIPLY);
    gdi::ModifyWorldTransform(dc, &turn, gdi::MWT_RIGHTMULTIPLY);
    gdi::ModifyWorldTransform(dc, &back, gdi::MWT_RIGHTMULTIPLY);
    bool bilevel = NtFamily() && (EGF_DspWord(dsp, EGF_DSP_MODE) & 0x1);
    int saved = 0;
    if (bilevel && (gdi::GetDeviceCaps(dc, gdi::RASTERCAPS) & gdi::RC_BITBLT)) {
        // A nonzero saved also records that there is a state to restore after the play.
        saved = gdi::SaveDC(dc);
        gdi::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dc, rect.left, rect.top,
                    0x00FB0A09);
    }
    // The outcome is held rather than returned, because the context, metafile and palette below
    // must be put back after a failed play too.
    int32_t result = mf::PlayEnhMetaFile(dc, h, &rect) ? 0 : -1;
    if (bilevel) {
        gdi::HRGN r = gdi::CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
        if (r) {
            gdi::InvertRgn(dc, r);
            gdi::DeleteObject(r);
        }
    }
    if (saved) gdi::RestoreDC(dc, saved);
    // The transform must be identity again before the next line, since GDI refuses to leave the
    // advanced mode otherwise.
    gdi::ModifyWorldTransform(dc, nullptr, gdi::MWT_IDENTITY);
    gdi::SetGraphicsMode(dc, oldMode ? oldMode : gdi::GM_COMPATIBLE);
    mf::DeleteEnhMetaFile(h);
    if (palette) {
        // The old palette goes back first, so that the one being deleted is no longer selected.
        gdi::SelectPalette(dc, oldPalette, false);
        gdi::RealizePalette(dc);
        gdi::DeleteObject(gdi::HGDIOBJ(palette));
    }
    return result;
} VX_ON_ALLOC_FAILURE(-1)

namespace {

gdi::Point Disp(const EEL_POINT& p, const MPL_Map* map) {
    MPL_Point d{};
    MPL_PT_XWORKtoDISP(&p, &d, map);
    return gdi::Point{d.x, d.y};
}

void AddArc(gdi::HDC dc, const EEL_ARC& a, const MPL_Map* map) {
    gdi::Point c = Disp(a.centre, map);
    // The radius is an offset from the centre. Mapping the point at that offset and taking the
    // distance per axis gives display radii that follow unequal scales; Sat keeps the sum within
    // 32 bits.
    EEL_POINT edge{eel::Sat(int64_t(a.centre.x) + a.radius.x), eel::Sat(int64_t(a.centre.y) + a.radius.y)};
    gdi::Point r = Disp(edge, map);
    int32_t rx = std::abs(r.x - c.x), ry = std::abs(r.y - c.y);
    int32_t code = map ? map->rotation : 0;
    int32_t s = MPL_XANG_WORKtoDISP(a.startAngle, &code), en = MPL_XANG_WORKtoDISP(a.endAngle, &code);
    // A mirrored map reverses the sense of rotation, so start and end change places.
    if (map && MPL_GetMirror(map)) std::swap(s, en);
    MPL_NormalizeStartEndXAngles(&s, &en);
    int32_t x1 = eel::Sat(int64_t(c.x) - rx), x2 = eel::Sat(int64_t(c.x) + rx);
    int32_t y1 = eel::Sat(int64_t(c.y) - ry), y2 = eel::Sat(int64_t(c.y) + ry);
    // Angles are in millionths of a degree, so a sweep of 359.9 degrees or more is drawn as a
    // whole ellipse.
    if (std::llabs(int64_t(en) - s) >= 359900000) {
        gdi::Ellipse(dc, x1, y1, x2, y2);
        return;
    }
    bool clockwise = ((a.arcFlags >> 2) & 3) != 0;
    // Swapping the ends and reversing the direction covers the same sweep, traced the other way: 0
    // to 90 counterclockwise becomes 90 to 0 clockwise.
    if (clockwise) std::swap(s, en);
    gdi::SetArcDirection(dc, clockwise ? 2 : 1);
    auto radial = [&](int32_t ang) {
        double rad = ang * 1e-6 * M_PI / 180.0;
        return gdi::Point{eel::Trunc(c.x + rx * std::cos(rad)), eel::Trunc(c.y - rx * std::sin(rad))};
    };
    gdi::Point ps = radial(s), pe = radial(en);
    // Either low flag bit gives the bare curve; with both clear, the pie adds the two radii to the
    // centre.
    if (a.arcFlags & 3) gdi::Arc(dc, x1, y1, x2, y2, ps.x, ps.y, pe.x, pe.y);
    else gdi::Pie(dc, x1, y1, x2, y2, ps.x, ps.y, pe.x, pe.y);
}

} // namespace

int32_t EGF_DrwPath(COM_GUI* gui, EEL_OBJECT* path, EGF_PATHSTYLE* style, CFG_DashRecord*, HatchPattern*, VXLPARAM,
                    const EEL_CADLAYER* cad, const MPL_Map* map, SEL_DSP* dsp, const EEL_MER*, int32_t) try {
    if (!style || !gui || !gui->dc || !path || path->type != EEL_TYPE_PATH) return 0;
    gdi::HDC dc = gdi::HDC(gui->dc);
    int32_t xwork = EGF_GetPixelMeas(&style->area.width, map);
    int32_t width = MPL_SC_XWORKtoDISP(xwork, map);
    // Widths in unit 14 are converted again and rounded up, so 1.2 pixels becomes 2.
    if (style->area.width.unit == 14) {
        MPL_Meas src{14, style->area.width.value}, px{MPL_UNIT_PIXELS, 0};
        MPL_XlatMEAStoMEAS(&src, &px, map);
        width = eel::Trunc(std::ceil(px.value));
        xwork = eel::Trunc(std::ceil(px.value * 4096.0));
    }
    // The colour value 0x8000000 counts as no override here. The result goes to EGF_SetDrawMode as
    // option bit 1, which stops a pen map from replacing the line or fill colour; its line weight
    // still applies.
    bool overridden = (dsp && dsp->overrideSwitch && dsp->overrideColour != 0x8000000) ||
                      (cad && cad->colour != 0x8000000) || EGF_DspWord(dsp, EGF_DSP_COLOUR_LOCK);
    uint32_t savedFlags = style->area.areaFlags;
    uint32_t fill = style->area.areaFlags & 0xF;
    // Fills 9 and 10 are drawn as fill 3. The caller's style is changed only for the drawing, 0x19
    // becoming 0x13, and savedFlags goes back at the end.
    if (fill == 9 || fill == 10) {
        fill = 3;
        style->area.areaFlags = (savedFlags & ~0xFu) | 3u;
    }
    uint32_t line = EGF_ResolveColour(style->area.lineColour, cad);
    uint32_t fillColour = fill == 2 ? 0 : EGF_ResolveColour(style->area.fillColour, cad);
    if (EGF_DspWord(dsp, EGF_DSP_THIN_PEN) || width < 1) width = 1, xwork = 1;
    if (!(fill != 0 && (EGF_DspWord(dsp, EGF_DSP_MODE) & 0x8))) {
        int32_t minPage = EGF_DspWord(dsp, EGF_DSP_MIN_LINE_WIDTH);
        // The minimum is in page units and is applied after the thin pen, so it can widen a line
        // just set to 1.
        if (minPage > 0 && map) {
            int32_t work = MPL_ORD_PAGEtoWORK(minPage, map);
            xwork = std::max(xwork, MPL_ORD_WORKtoXWORK(work));
            width = std::max(width, MPL_SC_WORKtoDISP(work, map));
        }
    }
    // Set before the path is used: StrokePath draws with this pen, and PathToRegion follows this
    // polygon fill rule.
    EGF_MODE* mode = EGF_SetDrawMode(gui, width, line, fillColour, style->area.lineStyle, fill,
                                     int32_t(style->hatchStyle), int32_t(style->fillRule & 1), dsp, map,
                                     style->penNumber, overridden ? 1u : 0u);
    bool nt = NtFamily();
    // Until EndPath, the drawing calls add to the path and put nothing on the surface.
    gdi::BeginPath(dc);
    std::vector<gdi::Point> pts;   // grows with the member: no polyline is cut short
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(path, &m, 0x7A3D)) {
        switch (EGF_GetObjectClass(m)) {
        case EEL_CLASS_LINE: {
            gdi::Point a = Disp(m->u.line.start, map), b = Disp(m->u.line.end, map);
            gdi::MoveToEx(dc, a.x, a.y, nullptr);
            gdi::LineTo(dc, b.x, b.y);
            break;
        }
        case EEL_CLASS_ARC:
            if (nt) AddArc(dc, m->u.arc, map);
            break;
        case EEL_CLASS_ELLIPSE:
            if (nt) {
                gdi::Point c = Disp(m->u.ellipse.centre, map), k = Disp(m->u.ellipse.corner, map);
                int32_t rx = std::abs(k.x - c.x), ry = std::abs(k.y - c.y);
                gdi::Ellipse(dc, c.x - rx, c.y - ry, c.x + rx, c.y + ry);
            }
            break;
        case EEL_CLASS_POLYLINE: {
            const EEL_POLYLINE& p = m->u.polyline;
            if (!p.points || p.pointCount == 0) break;
            pts.clear();
            for (uint32_t i = 0; i < p.pointCount; ++i) {
                gdi::Point d = Disp(p.points[i], map);
                // Neighbouring points that fall on the same pixel are merged: (5,5), (5,5), (6,5)
                // leaves two points.
                if (pts.empty() || d.x != pts.back().x || d.y != pts.back().y) pts.push_back(d);
            }
            gdi::Polyline(dc, pts.data(), int(std::min<size_t>(pts.size(), INT32_MAX)));
            break;
        }
        case EEL_CLASS_POLYGON: {
            const EEL_POLYGON& p = m->u.polygon;
            if (!p.points || p.pointCount == 0) break;
            uint32_t parts = p.partCount;
            // parts goes in as the stored part count and comes back as the count to draw; 0 means
            // a single polygon, otherwise each part's size is read from EGF_DisplayCounts.
            int32_t n = EGF_PolygonToDisplay(p.points, p.pointCount, p.partSizes, &parts, map,
                                             EGF_DspWord(dsp, EGF_DSP_THINNING));
            const MPL_Point* dp = EGF_DisplayPoints();
            if (n <= 0 || !dp) break;
            pts.assign(size_t(n), gdi::Point{});
            for (int32_t i = 0; i < n; ++i) pts[size_t(i)] = gdi::Point{dp[i].x, dp[i].y};
            if (parts == 0) {
                gdi::Polygon(dc, pts.data(), n);
            } else {
                const int32_t* counts = EGF_DisplayCounts();
                std::vector<int> c(counts, counts + parts);
                gdi::PolyPolygon(dc, pts.data(), c.data(), int(parts));
            }
            break;
        }
        default: break;
        }
    }
    // CloseFigure joins only the figure still open, the last one, back to its start.
    if (path->u.path.field != 0) gdi::CloseFigure(dc);
    gdi::EndPath(dc);
    // Flattening turns curves into line segments and needs a finished path, so it follows EndPath.
    if (path->u.path.open1 != 0) gdi::FlattenPath(dc);
    int32_t result = 0;
    if (EEL_FLAG_MSK(path->flags)) {
        gdi::HRGN region = gdi::PathToRegion(dc);
        if (region) {
            // GDI clips with a copy of the region, so the handle still needs an owner: the clip
            // stack when the push returns 0, otherwise it is deleted here. A mask path returns
            // SelectClipRgn's region code, a stroked one 0.
            result = gdi::SelectClipRgn(dc, region);
            if (EEL_PushClip(gui, region) != 0) gdi::DeleteObject(region);
        }
    } else {
        gdi::StrokePath(dc);
    }
    style->area.areaFlags = savedFlags;
    EGF_ResetMode(gui, mode);
    return result;
} VX_ON_ALLOC_FAILURE(-1)
