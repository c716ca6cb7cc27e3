// Raster paste elements: the raster resampled to the display through the core's paste
// stages into a device bitmap, handed to GDI+ and drawn into its rectangle with the key
// colour and the bilevel colours as image attributes; rotated pastes turned by GDI+.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/icm.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nve {
namespace {

namespace bmp = os::bitmap;
namespace gdi = os::gdi;

// The logged position is this helper's own, so the id alone tells the cases apart: 34142 for no
// map, 34144 for no memory context, 34143 for no device bitmap.
void Log(int32_t id) { MSG_LogMsg_Named(-1, id, 0, 0, "vectorengine/PasteFactory", __LINE__); }

// Rectangles list both x ends before both y ends. A turning or mirroring map can exchange the
// ends, and the inclusive sizes taken as x2 - x1 + 1 need them in ascending order.
MPL_Rect Ordered(const MPL_Rect& r) {
    return {std::min(r.x1, r.x2), std::max(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.y1, r.y2)};
}

// Null for a missing object as well as for one of another type, so the caller has a single test to
// make before it reads the raster's sizes.
Rast* Store(OBJ_Object* raster) {
    if (!raster || OBJ_GetTypeTrace(raster, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    return static_cast<Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE));
}

// A paste without a colour table counts as 0 bits, which the callers' tests send the bilevel way:
// it is rendered one bit deep, yet gets no invert or foreground colour, since those ask for
// exactly 1.
int32_t BitsOf(const EEL_PASTE& p) {
    const auto* c = static_cast<const SEL_CLOR*>(p.colourTable);
    return c ? c->bits : 0;
}

// Everything a rendering path makes but the GDI+ bitmap, released on every way out.
struct Owned {
    MPL_Map* map = nullptr;
    SEL_BMAP* bitmap = nullptr;
    PipeLine* pipe = nullptr;
    bmp::HDC memory = 0;
    bmp::HBITMAP device = 0;
    bmp::HPALETTE palette = 0;
    // Nonzero only while `palette` is selected into `memory`; the destructor takes it as the sign
    // that there is a selection to undo.
    os::Handle oldPalette = 0;
    // The order matters: the old palette goes back into the memory context first, because GDI must
    // not be asked to delete a palette that is still selected, and the context itself goes after
    // that. Each member is tested, so a path may return with any part of the set made.
    ~Owned() {
        if (oldPalette) gdi::SelectPalette(memory, oldPalette, false);
        if (device) bmp::DeleteObject(device);
        if (palette) bmp::DeleteObject(palette);
        if (memory) bmp::DeleteDC(memory);
        if (pipe) ICL_ClosePipeLine(pipe);
        if (bitmap) SEL_BMAP_Free(bitmap);
        if (map) MPL_FreeMap(map);
    }
};

// Converts in place, with open2 as the profile when it is set and open1 otherwise. At 24 bits the
// pixels themselves are converted; at 8 bits the colour table alone, at most 256 entries, so the
// pixel indexes keep their meaning. Other depths, or no profile, leave the bitmap as it was.
void TranslateBitmapColours(SEL_BMAP* b, const EEL_PASTE& p) {
    void* profile = reinterpret_cast<void*>(uintptr_t(p.open2 ? p.open2 : p.open1));
    if (!b || !profile) return;
    int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    if (bits == 24)
        PIL_TranslateColor(profile, b->pixels, uint32_t(os::icm::BM_RGBTRIPLETS), uint32_t(b->width),
                           uint32_t(b->height), b->pixels, uint32_t(os::icm::BM_RGBTRIPLETS));
    else if (bits == 8 && b->colours && b->colours->entries && b->colours->coloursUsed > 0)
        PIL_TranslateColor(profile, b->colours->entries, uint32_t(os::icm::BM_xRGBQUADS),
                           uint32_t(std::min(b->colours->coloursUsed, 256)), 1, b->colours->entries,
                           uint32_t(os::icm::BM_xRGBQUADS));
}

// The device bitmap of the rendered lines: monochrome (0 black) for one bit, else made on
// the drawing context, or the screen's when that records a metafile.
bmp::HBITMAP DeviceBitmap(bmp::HDC drawing, Owned& own, const EEL_PASTE& p) {
    SEL_BMAP* b = own.bitmap;
    int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    if (bits == 1) {
        // CreateBitmap takes rows padded to 16 bits, whatever padding the source has: a width of
        // 20 gives (20 + 15) / 16 * 2 = 4 bytes. The copy below is therefore limited to the
        // shorter of the two row sizes.
        uint32_t row = (uint32_t(b->width) + 15) / 16 * 2;
        std::vector<uint8_t> mono(size_t(row) * size_t(b->height), 0);
        // CreateBitmap wants the top row first, so a bottom-up source is read from its last row. A
        // nonzero kindWord inverts the bits, so that 0 is black for the remapping of black and
        // white in PasteFactory::Draw.
        bool zeroWhite = b->kindWord != 0, bottomUp = b->rowOrder == 2;
        for (int32_t y = 0; y < b->height; ++y) {
            const uint8_t* from = b->pixels + size_t(bottomUp ? b->height - 1 - y : y) * b->rowBytes;
            uint8_t* to = mono.data() + size_t(y) * row;
            std::memcpy(to, from, std::min<size_t>(row, b->rowBytes));
            if (zeroWhite)
                for (uint32_t i = 0; i < row; ++i) to[i] = uint8_t(~to[i]);
        }
        return bmp::CreateBitmap(b->width, b->height, 1, 1, mono.data());
    }
    // `screen` stays 0 unless the screen's context is taken here, so the release further down
    // gives back just what was acquired. A missing drawing context takes the screen's too.
    bmp::HDC screen = 0, reference = drawing;
    if (!drawing || gdi::GetDeviceCaps(drawing, gdi::TECHNOLOGY) == gdi::DT_METAFILE) reference = screen = bmp::GetDC(0);
    // Must come before the palette and the bitmap info are made, as both are built from the
    // bitmap's colours and would otherwise carry the untranslated ones.
    if (PIL_IsColorMgtAvailable() == 1) TranslateBitmapColours(b, p);
    if (b->colours) {
        // The palette stays in `own` beyond this function, because the caller hands it to GDI+
        // together with the device bitmap.
        own.palette = bmp::HPALETTE(SEL_GetPaletteWIN(b->colours));
        if (own.palette) own.oldPalette = gdi::SelectPalette(own.memory, own.palette, false);
    }
    bmp::HBITMAP out = 0;
    if (uint8_t* info = SEL_GetBitInfoWIN(b)) {
        bmp::BitmapInfoHeader h{};
        if (bmp::ReadInfoHeader(info, 40, &h)) {
            // The colour entries follow the 40-byte header, four bytes each. For 8 bits or fewer
            // all 256 are read, however many are used, so the info block must hold 40 + 4 * 256 =
            // 1,064 bytes.
            std::vector<bmp::RGBQuad> table(bits <= 8 ? 256 : 0);
            for (size_t i = 0; i < table.size(); ++i)
                table[i] = bmp::RGBQuad{info[40 + 4 * i], info[41 + 4 * i], info[42 + 4 * i], 0};
            // CBM_INIT fills the new bitmap from the pixels during the call, so the info block can
            // be freed right after it.
            out = bmp::CreateDIBitmap(reference, &h, bmp::CBM_INIT, b->pixels, table.empty() ? nullptr : table.data(),
                                      bmp::DIB_RGB_COLORS);
        }
        RMM_Free(info);
    }
    if (screen) bmp::ReleaseDC(0, screen);
    return out;
}

// Paired with SetUpdate to save, replace and put back the display's update rectangle; both keep
// the ends as they are, unordered.
MPL_Rect UpdateOf(const SEL_DSP* d) {
    return {d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_RIGHT], d->more[PIL_DSP_UPDATE_TOP],
            d->more[PIL_DSP_UPDATE_BOTTOM]};
}
void SetUpdate(SEL_DSP* d, const MPL_Rect& u) {
    d->more[PIL_DSP_UPDATE_LEFT] = u.x1, d->more[PIL_DSP_UPDATE_RIGHT] = u.x2;
    d->more[PIL_DSP_UPDATE_TOP] = u.y1, d->more[PIL_DSP_UPDATE_BOTTOM] = u.y2;
}

// The rotated rectangle's box in display units.
MPL_FRect RotatedBox(const EEL_PASTE& p, const MPL_Map* map) {
    // The corners are turned about the rectangle's first corner, not its centre, by `rotation`
    // tenths of a degree. The box of the four is then mapped to page and display units in floating
    // point, and its ends are put in order after each step because either map may reverse them.
    const EEL_MER& r = p.rect;
    EEL_POINT origin{r.x1, r.y1};
    EEL_POINT c[4] = {origin, RotatePointTenths({r.x2, r.y1}, origin, p.rotation),
                      RotatePointTenths({r.x1, r.y2}, origin, p.rotation),
                      RotatePointTenths({r.x2, r.y2}, origin, p.rotation)};
    // The box starts inside out, so the first corner sets all four ends.
    MPL_FRect box{1e300, -1e300, 1e300, -1e300}, page{}, disp{};
    for (const EEL_POINT& q : c) {
        box.x1 = std::min(box.x1, double(q.x)), box.x2 = std::max(box.x2, double(q.x));
        box.y1 = std::min(box.y1, double(q.y)), box.y2 = std::max(box.y2, double(q.y));
    }
    MPL_XWORKtoPAGEF(&box, &page, map);
    if (page.x1 > page.x2) std::swap(page.x1, page.x2);
    if (page.y1 > page.y2) std::swap(page.y1, page.y2);
    MPL_PAGEtoDISPF(&page, &disp, map);
    if (disp.x1 > disp.x2) std::swap(disp.x1, disp.x2);
    if (disp.y1 > disp.y2) std::swap(disp.y1, disp.y2);
    return disp;
}

} // namespace

PasteFactory::~PasteFactory() {
    // The factory owns the image that PrepareUnrotatedPaste stores in it.
    if (image) gp::GdipDisposeImage(image);
    image = nullptr;
}

double FitPasteToView(SEL_DSP* display, MPL_Map* map, int32_t width, int32_t length, int32_t* displayWidth,
                      int32_t* displayHeight, const MPL_Rect& page, MPL_Rect* scaled) {
    // Reads the view's own update rectangle, so this has to run before PrepareUnrotatedPaste
    // replaces that with the size of its bitmap.
    MPL_Rect update = Ordered(UpdateOf(display));
    int32_t viewW = update.x2 - update.x1, viewH = update.y2 - update.y1;
    // Example: a 6000 by 4000 raster shown at 1200 by 800 in a view of 500 by 400 is limited to
    // 1500 by 1200, and the factor is (1500 / 1200 + 1200 / 800) / 2 = 1.375.
    double w = std::min<double>(width, 3.0 * viewW), l = std::min<double>(length, 3.0 * viewH);
    double dw = std::max(*displayWidth, 1), dh = std::max(*displayHeight, 1);
    // On a map turned by an odd number of quarter turns the raster's width runs along the
    // display's height, so the ratios are crossed.
    double factor = (MPL_GetRotation(map) & 1) ? (w / dh + l / dw) / 2 : (w / dw + l / dh) / 2;
    // An empty update rectangle makes both limits 0 and so the factor 0; the paste is then
    // rendered at display scale.
    if (!(factor > 0) || !std::isfinite(factor)) factor = 1.0;
    MPL_SetMap(display->scale * factor, display->aspect > 0 ? display->aspect : 1.0, display->rotation,
               display->mirror, map);
    MPL_PAGEtoSCALE(&page, scaled, map);
    *scaled = Ordered(*scaled);
    *displayWidth = scaled->x2 - scaled->x1 + 1;
    *displayHeight = scaled->y2 - scaled->y1 + 1;
    // The caller divides the rendered size by this factor, so the paste keeps its place on the
    // display whatever raster was taken.
    return factor;
}

// Returns 0 on every way out; whether there is something to draw shows only in o->image, which is
// set last. The key and bilevel colour fields are filled before the rendering and stay set even if
// it fails.
int32_t PrepareUnrotatedPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* view,
                              SEL_DSP* d) {
    EEL_PASTE& p = e->u.paste;
    Rast* r = Store(p.raster);
    if (!r || r->width <= 0 || r->length <= 0 || !view || !d) return 0;
    // The key applies when the low three bits of either operation word are 1.
    bool key = (p.rop2 & 7) == 1 || (p.rop & 7) == 1;
    o->keySwitch = key;
    if (key) {
        uint32_t k = p.colour2 & 0xFFFFFF;
        // On an inverted display a white key becomes black; other keys are kept. The next line
        // exchanges the low and third bytes into ARGB order, so 0x0000FF becomes 0xFFFF0000, and
        // equal limits make exactly one colour transparent.
        if (d->invert && k == 0xFFFFFF) k = 0;
        o->keyLow = o->keyHigh = 0xFF000000u | (k & 0xFF) << 16 | (k & 0xFF00) | ((k >> 16) & 0xFF);
    }
    int32_t bits = BitsOf(p);
    if (bits == 1) {
        o->invert = d->invert;
        // White needs no remapping, so `foreground` is set for other colours only, and Draw then
        // puts lightColour in place of black.
        if ((p.colour & 0xFFFFFF) != 0xFFFFFF) {
            o->lightColour = ColourToArgb(p.colour, d);
            o->foreground = 1;
        }
    }
    Owned own;
    if (!(own.map = MPL_AllocMap())) {
        Log(34142);
        return 0;
    }
    bmp::HDC drawing = holder ? bmp::HDC(*static_cast<const VXHANDLE*>(holder)) : 0;
    own.memory = bmp::CreateCompatibleDC(drawing);
    // If no context compatible with the drawing one can be had, one compatible with the screen
    // serves.
    if (!own.memory) own.memory = bmp::CreateCompatibleDC(0);
    if (!own.memory) {
        Log(34144);
        return 0;
    }
    MPL_Rect xwork{p.rect.x1, p.rect.x2, p.rect.y1, p.rect.y2}, page{};
    MPL_XWORKtoPAGE(&xwork, &page, view);
    page = Ordered(page);
    if (page.x2 - page.x1 < 2 || page.y2 - page.y1 < 2) return 0;
    // The raster's pixels over the paste's page rectangle, turned and mirrored as the paste.
    MPL_Map& m = *own.map;
    // Works on a copy, since the scales and locations set below must not reach the view's map.
    m = *view;
    int32_t turns = p.orientation & 3, mirror = (p.orientation & 4) ? 1 : 0;
    // The fit takes two passes. At element scale 1 the page rectangle is measured in raster units,
    // then the scale is set to raster size over measured size: 800 pixels over a measured 400 give
    // 2.0. Only with that scale in place is the location taken, and the display's scale comes
    // last.
    MPL_SetElemScale(1.0, 1.0, turns, mirror, &m);
    MPL_SetCOMPloc(0, 0, r->width, r->length, &m);
    MPL_Rect comp{};
    MPL_PAGEtoCOMP(&page, &comp, &m);
    comp = Ordered(comp);
    MPL_SetElemScale(double(r->width) / (comp.x2 - comp.x1 + 1), double(r->length) / (comp.y2 - comp.y1 + 1), turns,
                     mirror, &m);
    MPL_Rect work{};
    MPL_PAGEtoWORK(&page, &work, &m);
    work = Ordered(work);
    MPL_SetCOMPloc(work.x1, work.y1, r->width, r->length, &m);
    MPL_SetMap(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, &m);
    MPL_Rect scaled{};
    MPL_PAGEtoSCALE(&page, &scaled, &m);
    scaled = Ordered(scaled);
    int32_t dw = scaled.x2 - scaled.x1 + 1, dh = scaled.y2 - scaled.y1 + 1;
    if (dw <= 0 || dh <= 0) return 0;
    double factor = 1.0;
    if (d->more[kDspOwnResolution])
        factor = FitPasteToView(d, &m, r->width, r->length, &dw, &dh, page, &scaled);
    // Rendering sizes stay within what a view can show.
    if (dw <= 0 || dh <= 0 || int64_t(dw) * dh > (int64_t(1) << 28)) return 0;
    // Uses the sizes as FitPasteToView left them, so the map, the bitmap and the update rectangle
    // below agree.
    MPL_SetDISPsize(dw, dh, &m);
    MPL_SetDISPloc(&page, &m);
    // These modes force a bilevel rendering even of a colour paste. The two words stay set in the
    // display record after the return, unlike the update rectangle.
    if (d->colourMode & (0x4 | 0x8)) {
        d->more[RNDR_DSP_NO_GREY] = 1;
        d->more[PIL_DSP_DITHER_FLAG] = 1;
    }
    // The raster's depth is rounded up to one that is rendered: 4 bits give 8, 16 give 24, and 0
    // or 1 give 1.
    int32_t depth = d->more[RNDR_DSP_NO_GREY] ? 1 : bits > 8 ? 24 : bits > 1 ? 8 : 1;
    own.bitmap = depth == 24 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 16777216)
                 : depth == 8 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 256)
                              : SEL_BMAP_Alloc(dw, dh, 16, 1, 0, 2);
    if (!own.bitmap) return 0;
    // Order 2 is what DeviceBitmap reads as bottom-up, the row order of a DIB with a positive
    // height.
    if (depth > 1) SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_ROW_ORDER, 2);
    else SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_COLOURS_USED, 2);
    const auto* pc = static_cast<const SEL_CLOR*>(p.colourTable);
    // The paste's own table has to be in the bitmap before the pipeline is made, which is given
    // the bitmap's colours.
    if (depth == 8 && pc) SEL_BMAP_SetColours(pc, own.bitmap);
    MPL_Rect keptUpdate = UpdateOf(d);
    // The stages are to render the whole bitmap, not the part the view is updating. Errors are
    // gathered in `err` instead of returning at once, so that the kept rectangle is put back on
    // failure too.
    SetUpdate(d, MPL_Rect{0, dw - 1, 0, dh - 1});
    int32_t err = 0;
    own.pipe = pil_ResizePaste(own.bitmap->colours, p.raster, &m, d, 0);
    if (!own.pipe) err = -1;
    if (err == 0) err = pil_PaintBitmap(nullptr, nullptr, own.bitmap, own.pipe, MPL_GetRotation(&m), d);
    SetUpdate(d, keptUpdate);
    if (err == 0) err = ICL_PoolCopy(own.pipe);
    if (own.pipe) ICL_ClosePipeLine(own.pipe);
    // Cleared so that the destructor of `own` does not close the pipeline a second time.
    own.pipe = nullptr;
    if (err != 0) return 0;
    own.device = DeviceBitmap(drawing, own, p);
    if (!own.device) {
        Log(34143);
        return 0;
    }
    MPL_Rect at{};
    MPL_PAGEtoDISP(&page, &at, view);
    at = Ordered(at);
    o->destX = float(at.x1);
    o->destY = float(at.y1);
    // Takes the resolution factor out again: 1650 rendered columns at a factor of 1.375 are drawn
    // 1200 wide.
    o->destWidth = float(dw / factor);
    o->destHeight = float(dh / factor);
    gp::GpBitmap* b = nullptr;
    // GDI+ makes its own copy of the bitmap, so the device bitmap and palette can be deleted when
    // `own` goes out of scope.
    if (gp::GdipCreateBitmapFromHBITMAP(own.device, depth == 1 ? 0 : own.palette, &b) == gp::Ok)
        o->image = reinterpret_cast<gp::GpImage*>(b);
    return 0;
}

// The unrotated rendering, turned by GDI+ about the rotated box's centre.
int32_t PrepareRotatedBilevelPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* view,
                                   SEL_DSP* d) {
    EEL_PASTE& p = e->u.paste;
    int32_t kept = p.rotation;
    p.rotation = 0;
    PrepareUnrotatedPaste(o, holder, e, view, d);
    // Has to be back before RotatedBox and HalfPixelAlongSides read the element's rotation.
    p.rotation = kept;
    MPL_FRect box = RotatedBox(p, view);
    if (box.x2 - box.x1 < 2.0 || box.y2 - box.y1 < 2.0) return 1;
    // The element turns counter-clockwise in tenths of a degree, GDI+ clockwise in degrees: 300
    // becomes 330.
    o->angle = float(360.0 - p.rotation * 0.1);
    o->mirror = MPL_GetMirror(view);
    double h1x, h1y;
    HalfPixelAlongSides(p.rect, p.rotation, view, &h1x, &h1y);
    // The same half-pixel shift goes into the centre and the destination below, so the image does
    // not move against its turning point.
    o->centreX = float((box.x1 + box.x2) / 2 + h1x);
    o->centreY = float((box.y1 + box.y2) / 2 + h1y);
    MPL_FRect place{};
    MPL_XWORKtoDISPF(&p.rect, &place, view);
    // The size of the unturned rectangle, which replaces the destination set by the unrotated
    // rendering. On an evenly turned view it is centred in the box: 100 wide in a box of 200
    // starts 50 further right, and turning about the centre then fills the box.
    double nw = std::fabs(place.x2 - place.x1) + 1, nh = std::fabs(place.y2 - place.y1) + 1;
    double x = box.x1, y = box.y1, bw = box.x2 - box.x1, bh = box.y2 - box.y1;
    if ((MPL_GetRotation(view) & 1) == 0) {
        x += (bw - nw) / 2;
        y += (bh - nh) / 2;
    } else {
        x -= (bh - nh) / 2;
        y -= (bw - nw) / 2;
    }
    o->destX = float(x + h1x);
    o->destY = float(y + h1y);
    o->destWidth = float(nw);
    o->destHeight = float(nh);
    return 0;
}

int32_t PrepareRotatedColourPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* view,
                                  SEL_DSP* d) {
    // Colour pastes are turned by GDI+ as bilevel ones are; only the view-clipped box is kept.
    PrepareRotatedBilevelPaste(o, holder, e, view, d);
    // Drops the mirror taken from the view, so Draw leaves out its half turn for colour pastes.
    o->mirror = 0;
    return 0;
}

int32_t ObjectBuilder::Prepare(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* map,
                               SEL_DSP* display) {
    EEL_PASTE& p = e->u.paste;
    auto turn = [&] {
        // Each reversed side adds a mirrored code, and with both reversed the second is added to
        // the result of the first. This has to precede the rendering, which reads the orientation,
        // and the rectangle must not change before the second call.
        if (p.rect.x1 > p.rect.x2) p.orientation = uint8_t(MPL_RotAdd(p.orientation, 4));
        if (p.rect.y1 > p.rect.y2) p.orientation = uint8_t(MPL_RotAdd(p.orientation, 6));
    };
    if (p.rotation == 0) {
        // The core's paste stages draw only the unmirrored raster whole: a mirrored
        // rectangle is rendered upright and its bitmap flipped.
        bool across = p.rect.x1 > p.rect.x2, down = p.rect.y1 > p.rect.y2;
        PrepareUnrotatedPaste(o, holder, e, map, display);
        // Rotate180FlipX is the same as a vertical flip, so reversed y ends alone turn the bitmap
        // upside down; both sides reversed make a half turn.
        int flip = across && down ? gp::Rotate180FlipNone : across ? gp::RotateNoneFlipX : down ? gp::Rotate180FlipX : 0;
        if (o->image && flip) gp::GdipImageRotateFlip(o->image, static_cast<gp::RotateFlipType>(flip));
        return 0;
    }
    turn();
    if (BitsOf(p) > 1) PrepareRotatedColourPaste(o, holder, e, map, display);
    else PrepareRotatedBilevelPaste(o, holder, e, map, display);
    // The same additions again give the element its own rotation code back.
    turn();
    return 0;
}

// Without an image this counts as success. A failing step ends the sequence by way of GpFailure,
// whose status is reported and returned, and the matrix and attributes are released either way.
int32_t PasteFactory::Draw(gp::GpGraphics* g) {
    if (!image) return 0;
    gp::Status last = gp::Ok;
    gp::GpMatrix* m = nullptr;
    gp::GpImageAttributes* a = nullptr;
    try {
        Check(gp::GdipSetInterpolationMode(g, gp::InterpolationModeHighQualityBicubic));
        // Pixel units at scale 1 make the destination fields device pixels. These settings and the
        // world transform remain on `g` after the return.
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        Check(gp::GdipCreateMatrix(&m));
        Check(gp::GdipCreateImageAttributes(&a));
        // With prepending, the last call acts on a point first: the centre is moved to the origin,
        // the turn is made, and the centre is moved back. Another order would swing the image away
        // from its place.
        Check(gp::GdipTranslateMatrix(m, centreX, centreY, gp::MatrixOrderPrepend));
        Check(gp::GdipRotateMatrix(m, angle, gp::MatrixOrderPrepend));
        Check(gp::GdipTranslateMatrix(m, -centreX, -centreY, gp::MatrixOrderPrepend));
        Check(gp::GdipSetWorldTransform(g, m));
        if (mirror) Check(gp::GdipImageRotateFlip(image, gp::Rotate180FlipNone));
        gp::ColorMap maps[2];
        uint32_t n = 0;
        // Inverted with a foreground, black becomes lightColour and white becomes black; inverted
        // alone, the two are exchanged; a foreground alone replaces black and leaves white.
        if (invert && foreground) maps[0] = {0xFF000000u, lightColour}, maps[1] = {0xFFFFFFFFu, 0xFF000000u}, n = 2;
        else if (invert) maps[0] = {0xFF000000u, 0xFFFFFFFFu}, maps[1] = {0xFFFFFFFFu, 0xFF000000u}, n = 2;
        else if (foreground) maps[0] = {0xFF000000u, lightColour}, n = 1;
        if (n) Check(gp::GdipSetImageAttributesRemapTable(a, gp::ColorAdjustTypeBitmap, 1, n, maps));
        if (keySwitch) Check(gp::GdipSetImageAttributesColorKeys(a, gp::ColorAdjustTypeBitmap, 1, keyLow, keyHigh));
        uint32_t w = 0, h = 0;
        Check(gp::GdipGetImageHeight(image, &h));
        Check(gp::GdipGetImageWidth(image, &w));
        // The source is the whole image, so a raster rendered larger or smaller than its place is
        // scaled to it here.
        Check(last = gp::GdipDrawImageRectRect(g, image, destX, destY, destWidth, destHeight, 0, 0, float(w), float(h),
                                               gp::UnitPixel, a, nullptr, nullptr));
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        last = f.status;
    }
    if (a) gp::GdipDisposeImageAttributes(a);
    if (m) gp::GdipDeleteMatrix(m);
    return last;
}

} // namespace nve
