// Metafile elements: the element's EMF or WMF bits turned into a GDI+ metafile at drawing
// time and played into the element's box, turned about the box's centre.
#include "ObjectBuilder.h"

#include "os/metafile.h"

#include <algorithm>
#include <cmath>

namespace nve {

EEL_POINT RotatePointTenths(const EEL_POINT& p, const EEL_POINT& centre, int32_t tenths) {
    EEL_POINT q = p;
    if (tenths != 0) EEL_RotatePointByAngle(tenths, &centre, &q);
    return q;
}

void HalfPixelAlongSides(const EEL_MER& r, int32_t tenths, const MPL_Map* view, double* x, double* y) {
    // A box of turned corners joins the corner pixels' first edges; the picture's centre
    // lies half a pixel further along both of its turned sides.
    EEL_POINT origin{r.x1, r.y1}, along = RotatePointTenths({r.x2, r.y1}, origin, tenths),
                                  down = RotatePointTenths({r.x1, r.y2}, origin, tenths);
    MPL_Point w0{origin.x, origin.y}, wx{along.x, along.y}, wy{down.x, down.y};
    MPL_FPoint d0{}, dx{}, dy{};
    MPL_PT_XWORKtoDISPF(&w0, &d0, view);
    MPL_PT_XWORKtoDISPF(&wx, &dx, view);
    MPL_PT_XWORKtoDISPF(&wy, &dy, view);
    *x = *y = 0;
    for (const MPL_FPoint& to : {dx, dy}) {
        double ax = to.x - d0.x, ay = to.y - d0.y, len = std::hypot(ax, ay);
        if (len > 0) *x += ax / len / 2, *y += ay / len / 2;
    }
}

namespace {

double ViewTerm(const MPL_Map* map) {
    switch (MPL_GetRotation(map) & 7) {
    case 1:
    case 5: return 90;
    case 2:
    case 6: return 180;
    case 3:
    case 7: return 270;
    default: return 0;
    }
}

} // namespace

int32_t ObjectBuilder::Prepare(MetafileFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord*, CFG_DashRecord*,
                               const void*, const void*, const EEL_CADLAYER*, const MPL_Map* map, const SEL_DSP*) {
    const EEL_METAFILE& m = e->u.metafile;
    if (!m.bits || m.bitsSize == 0) return 1;
    const EEL_MER& r = m.placement;
    EEL_POINT origin{r.x1, r.y1};
    EEL_POINT corners[4] = {origin, RotatePointTenths({r.x2, r.y1}, origin, m.rotation),
                            RotatePointTenths({r.x1, r.y2}, origin, m.rotation),
                            RotatePointTenths({r.x2, r.y2}, origin, m.rotation)};
    MPL_FRect box{1e300, -1e300, 1e300, -1e300};
    for (const EEL_POINT& c : corners) {
        box.x1 = std::min(box.x1, double(c.x)), box.x2 = std::max(box.x2, double(c.x));
        box.y1 = std::min(box.y1, double(c.y)), box.y2 = std::max(box.y2, double(c.y));
    }
    MPL_FRect page{}, disp{};
    MPL_XWORKtoPAGEF(&box, &page, map);
    if (page.x1 > page.x2) std::swap(page.x1, page.x2);
    if (page.y1 > page.y2) std::swap(page.y1, page.y2);
    MPL_PAGEtoDISPF(&page, &disp, map);
    if (disp.x1 > disp.x2) std::swap(disp.x1, disp.x2);
    if (disp.y1 > disp.y2) std::swap(disp.y1, disp.y2);
    if (disp.x2 - disp.x1 < 2.0 || disp.y2 - disp.y1 < 2.0) return 1;
    double view = ViewTerm(map);
    if (view != 0) view = 360 - view;
    // A negative angle turns the other way from the positive one of the same size.
    double a = m.rotation * 0.1;
    o->angle = float(view + (a == 0 ? 0 : a + 360));
    float rect[4];
    RectFromCorners(rect, float(disp.x1), float(disp.x2), float(disp.y1), float(disp.y2), float(ViewTerm(map)));
    double hx = 0, hy = 0;
    if (m.rotation != 0) HalfPixelAlongSides(r, m.rotation, map, &hx, &hy);
    o->centreX = float((disp.x1 + disp.x2) / 2 + hx);
    o->centreY = float((disp.y1 + disp.y2) / 2 + hy);
    o->bits = m.bits;
    o->size = m.bitsSize;
    o->enhanced = m.kind == 1;
    if (!o->enhanced) o->mappingMode = int32_t(m.mappingMode & 0xFF);
    MPL_FRect place{};
    MPL_XWORKtoDISPF(&r, &place, map);
    double dx = std::fabs(place.x2 - place.x1), dy = std::fabs(place.y2 - place.y1);
    double w = rect[2], h = rect[3];
    bool odd = MPL_GetRotation(map) & 1;
    // The metafile's own display size in the box's frame: in a quarter-turned view the
    // exchanged sides take the other difference each (scaling the exchanged width by the
    // unexchanged ratio stretched the picture along its length).
    double nw = w > 0 && h > 0 ? (odd ? dy : dx) + 1 : w, nh = w > 0 && h > 0 ? (odd ? dx : dy) + 1 : h;
    // Centred on the box's centre, the point it turns about: in a quarter-turned view the
    // sides are exchanged, and the rectangle's own corner is no longer the box's.
    o->destX = float(o->centreX - nw / 2);
    o->destY = float(o->centreY - nh / 2);
    o->destWidth = float(nw);
    o->destHeight = float(nh);
    return 0;
}

int32_t MetafileFactory::Draw(gp::GpGraphics* g) {
    namespace mf = os::metafile;
    gp::Status last = gp::Ok;
    mf::HENHMETAFILE handle = 0;
    gp::GpMetafile* picture = nullptr;
    try {
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        if (angle != 0) {
            gp::GpMatrix* m = nullptr;
            Check(gp::GdipCreateMatrix(&m));
            gp::Status s = gp::GdipTranslateMatrix(m, centreX, centreY, gp::MatrixOrderPrepend);
            if (s == gp::Ok) s = gp::GdipRotateMatrix(m, angle, gp::MatrixOrderPrepend);
            if (s == gp::Ok) s = gp::GdipTranslateMatrix(m, -centreX, -centreY, gp::MatrixOrderPrepend);
            if (s == gp::Ok) s = gp::GdipSetWorldTransform(g, m);
            gp::GdipDeleteMatrix(m);
            Check(s);
        }
        if (enhanced) {
            handle = mf::SetEnhMetaFileBits(size, bits);
        } else {
            gp::HDC dc = 0;
            Check(gp::GdipGetDC(g, &dc));
            mf::MetaFilePict pict;
            pict.mm = mappingMode;
            pict.xExt = int32_t(destWidth);
            pict.yExt = int32_t(destHeight);
            handle = mf::SetWinMetaFileBits(size, bits, dc, &pict);
            gp::GdipReleaseDC(g, dc);
        }
        if (!handle) Check(gp::GenericError);
        gp::Status s = gp::GdipCreateMetafileFromEmf(uintptr_t(handle), 1, &picture);
        if (s != gp::Ok || !picture) {
            mf::DeleteEnhMetaFile(handle);
            handle = 0;
            Check(s != gp::Ok ? s : gp::GenericError);
        }
        handle = 0;   // the metafile's now
        last = gp::GdipDrawImageRect(g, reinterpret_cast<gp::GpImage*>(picture), destX, destY, destWidth, destHeight);
        gp::GdipDisposeImage(reinterpret_cast<gp::GpImage*>(picture));
        picture = nullptr;
        Check(last);
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    if (picture) gp::GdipDisposeImage(reinterpret_cast<gp::GpImage*>(picture));
    return last;
}

} // namespace nve
