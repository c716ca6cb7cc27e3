// Drawing a raster paste element into a device context: the visible part of its raster
// resampled to the display through a pipeline, made a device bitmap and put on the target
// with the raster operation of its paste mode, or through a transparent-colour blit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/icm.h"
#include "pil_pageops.h"
#include "pil_paste.h"
#include "vx/pil_paint.h"
#include "vx/rndr.h"
#include "vx/com.h"
#include "vx/egf_gui.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace {

constexpr MSGID kNoMap = 34142, kNoBitmap = 34143, kNoContext = 34144, kNoPipeline = 34149, kNoStage = 34150;


void Log(MSGID id) { MSG_LogMsg_Named(-1, id, 0, 0, "pilpaste", 0); }

// What the edit element library draws into: the device context first.
struct PasteTarget {
    VXHANDLE dc;
    uint32_t word;
};

MPL_Rect Ordered(const MPL_Rect& r) {
    return MPL_Rect{std::min(r.x1, r.x2), std::max(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.y1, r.y2)};
}

// A paste is placed only while its page rectangle stays within this reach of the origin: the
// mirrored part sums two of its edges less a third, and the file's rectangle can map to the
// ends of the coordinate range.
constexpr int32_t kPageReach = 1 << 29;

bool WithinReach(const MPL_Rect& r) {
    return std::max({std::abs(int64_t(r.x1)), std::abs(int64_t(r.x2)), std::abs(int64_t(r.y1)),
                     std::abs(int64_t(r.y2))}) <= kPageReach;
}

// The pixel span of a scaled rectangle's side; 0 when it does not fit a bitmap's dimension.
int32_t Span(int32_t from, int32_t to) {
    const int64_t n = int64_t(to) - from + 1;
    return n > 0 && n <= INT32_MAX ? int32_t(n) : 0;
}

MPL_Rect UpdateOf(const SEL_DSP* d) {
    return MPL_Rect{d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_RIGHT], d->more[PIL_DSP_UPDATE_TOP],
                    d->more[PIL_DSP_UPDATE_BOTTOM]};
}
void SetUpdate(SEL_DSP* d, const MPL_Rect& u) {
    d->more[PIL_DSP_UPDATE_LEFT] = u.x1, d->more[PIL_DSP_UPDATE_RIGHT] = u.x2;
    d->more[PIL_DSP_UPDATE_TOP] = u.y1, d->more[PIL_DSP_UPDATE_BOTTOM] = u.y2;
}

int32_t BitsOf(const EEL_PASTE* p) {
    const auto* c = static_cast<const SEL_CLOR*>(p->colourTable);
    return c ? c->bits : 0;
}

struct Released {
    MPL_Map* map = nullptr;
    SEL_BMAP* bitmap = nullptr;
    PipeLine* pipe = nullptr;
    bmp::HDC memory = 0;
    bmp::HBITMAP device = 0;
    bmp::HPALETTE palette = 0;
    os::Handle oldBitmap = 0, oldPalette = 0;
    ~Released() {
        if (oldPalette) gdi::SelectPalette(memory, oldPalette, false);
        if (palette) bmp::DeleteObject(palette);
        if (oldBitmap) bmp::SelectObject(memory, oldBitmap);
        if (device) bmp::DeleteObject(device);
        if (memory) bmp::DeleteDC(memory);
        if (pipe) ICL_ClosePipeLine(pipe);
        if (bitmap) SEL_BMAP_Free(bitmap);
        if (map) MPL_FreeMap(map);
    }
};

// The device bitmap of an engine bitmap. Bilevel pixels become a monochrome bitmap (0
// black), which a blit paints in the target's text and background colours; deeper ones a
// bitmap of their own colours, made on the reference context. A one-bit target copies a
// monochrome bitmap's bits as they are, not in its colours: for a copying blit the ink is made
// the bit of the text colour (white, 1, in a one-bit merge's light ink on black), the rest the
// other. The transparent blit turns such ink itself, through the drawing's invert flag.
bmp::HBITMAP DeviceBitmap(bmp::HDC reference, const SEL_BMAP* b, bool copied) {
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    if (bits == 1) {
        const uint32_t row = (uint32_t(b->width) + 15) / 16 * 2;
        std::vector<uint8_t> mono(size_t(row) * size_t(b->height), 0);
        const bool lightInk = copied && bmp::GetDeviceCaps(reference, gdi::BITSPIXEL) == 1 &&
                              (gdi::GetTextColor(reference) & 0xFFFFFF) == 0xFFFFFF;
        const bool zeroWhite = (b->kindWord != 0) != lightInk, bottomUp = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP;
        for (int32_t y = 0; y < b->height; ++y) {
            const uint8_t* from = b->pixels + size_t(bottomUp ? b->height - 1 - y : y) * b->rowBytes;
            uint8_t* to = mono.data() + size_t(y) * row;
            memcpy(to, from, std::min<size_t>(row, b->rowBytes));
            if (zeroWhite)
                for (uint32_t i = 0; i < row; ++i) to[i] = uint8_t(~to[i]);
        }
        return bmp::CreateBitmap(b->width, b->height, 1, 1, mono.data());
    }
    uint8_t* info = SEL_GetBitInfoWIN(b);
    if (!info) return 0;
    bmp::BitmapInfoHeader h{};
    bmp::HBITMAP out = 0;
    if (bmp::ReadInfoHeader(info, 40, &h)) {
        std::vector<bmp::RGBQuad> table(bits <= 8 ? 256 : 0);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = bmp::RGBQuad{info[40 + 4 * i], info[41 + 4 * i], info[42 + 4 * i], 0};
        out = bmp::CreateDIBitmap(reference, &h, bmp::CBM_INIT, b->pixels, table.empty() ? nullptr : table.data(),
                                  bmp::DIB_RGB_COLORS);
    }
    RMM_Free(info);
    return out;
}

// The page rectangle moved by minus the origin.
MPL_Rect Less(const MPL_Rect& r, const EEL_POINT& origin) {
    return {r.x1 - origin.x, r.x2 - origin.x, r.y1 - origin.y, r.y2 - origin.y};
}

// The raster's map for a paste: the view's, with the raster's pixels over the paste's page
// rectangle, turned and mirrored as the paste. Its page coordinates start at the paste's
// top left corner, the origin given back: a raster pixel is a whole work unit, and a paste
// anywhere else would have its first pixel rounded to the work grid, up to a whole source
// row or column away from where the paste begins.
EEL_POINT PasteMap(const MPL_Map* view, const EEL_PASTE* paste, const Rast* r, MPL_Map* m) {
    *m = *view;
    const MPL_Rect xwork{paste->rect.x1, paste->rect.x2, paste->rect.y1, paste->rect.y2};
    MPL_Rect onPage{};
    MPL_XWORKtoPAGE(&xwork, &onPage, view);
    onPage = Ordered(onPage);
    const EEL_POINT origin{onPage.x1, onPage.y1};
    const MPL_Rect page = Less(onPage, origin);
    // The mirror goes to the map as its bit value: a 1 there would be a quarter turn.
    const int32_t turns = paste->orientation & 3, mirror = paste->orientation & 4;
    MPL_SetElemScale(1.0, 1.0, turns, mirror, m);
    MPL_SetCOMPloc(0, 0, r->width, r->length, m);
    MPL_Rect comp{};
    MPL_PAGEtoCOMP(&page, &comp, m);
    comp = Ordered(comp);
    // Component units run along the raster's own axes, turned or not.
    MPL_SetElemScale(double(r->width) / (comp.x2 - comp.x1 + 1), double(r->length) / (comp.y2 - comp.y1 + 1), turns,
                     mirror, m);
    MPL_Rect work{};
    MPL_PAGEtoWORK(&page, &work, m);
    work = Ordered(work);
    MPL_SetCOMPloc(work.x1, work.y1, r->width, r->length, m);
    return origin;
}

// The context a colour device bitmap is made on: a metafile's records have no surface of
// their own, so the screen's.
struct Reference {
    bmp::HDC dc = 0, screen = 0;
    explicit Reference(bmp::HDC target) : dc(target) {
        if (gdi::GetDeviceCaps(target, gdi::TECHNOLOGY) == gdi::DT_METAFILE) dc = screen = bmp::GetDC(0);
    }
    ~Reference() {
        if (screen) bmp::ReleaseDC(0, screen);
    }
};

// The paste's colours translated by its colour transform, an id of the colour library.
void TranslatePasteColours(SEL_BMAP* b, void* transform) {
    if (!b || !transform) return;
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    if (bits == 24)
        PIL_TranslateColor(transform, b->pixels, uint32_t(os::icm::BM_RGBTRIPLETS), uint32_t(b->width),
                           uint32_t(b->height), b->pixels, uint32_t(os::icm::BM_RGBTRIPLETS));
    else if (bits == 8 && b->colours && b->colours->entries && b->colours->coloursUsed > 0)
        PIL_TranslateColor(transform, b->colours->entries, uint32_t(os::icm::BM_xRGBQUADS),
                           uint32_t(std::min(b->colours->coloursUsed, 256)), 1, b->colours->entries,
                           uint32_t(os::icm::BM_xRGBQUADS));
}

// The bitmap's pixels reversed across, its rows down, or both.
void Flip(SEL_BMAP* b, bool across, bool down) {
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    std::vector<uint8_t> row(b->rowBytes);
    if (across)
        for (int32_t y = 0; y < b->height; ++y) {
            uint8_t* r = b->pixels + size_t(y) * b->rowBytes;
            memcpy(row.data(), r, b->rowBytes);
            for (int32_t x = 0; x < b->width; ++x) {
                const int32_t from = b->width - 1 - x;
                if (bits == 1) {
                    const bool on = row[size_t(from) / 8] & (0x80 >> (from % 8));
                    if (on) r[x / 8] |= uint8_t(0x80 >> (x % 8));
                    else r[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
                } else {
                    const size_t n = size_t(bits / 8);
                    memcpy(r + size_t(x) * n, row.data() + size_t(from) * n, n);
                }
            }
        }
    if (down)
        for (int32_t y = 0; y < b->height / 2; ++y) {
            uint8_t* a = b->pixels + size_t(y) * b->rowBytes;
            uint8_t* z = b->pixels + size_t(b->height - 1 - y) * b->rowBytes;
            memcpy(row.data(), a, b->rowBytes);
            memcpy(a, z, b->rowBytes);
            memcpy(z, row.data(), b->rowBytes);
        }
}

// The engine bitmap made a device bitmap and put on the target at (x, y) with the
// operation, or through the transparent blit when the operation is 0. The upright drawing
// keeps the invert flag for a white bilevel paste only and copies colour straight from its
// pixels where the target can stretch them; a turned one always blits.
bool PutBitmap(bmp::HDC dc, Released& own, const EEL_PASTE* paste, SEL_DSP* d, uint32_t op, int32_t x, int32_t y,
               bool upright) {
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(own.bitmap, SEL_BMAP_ATTR_BITS));
    const int32_t w = own.bitmap->width, h = own.bitmap->height;
    {
        const Reference reference(dc);
        if (bits > 1 && PIL_IsColorMgtAvailable() == 1) TranslatePasteColours(own.bitmap, paste->colourTransform);
        if (bits > 1 && own.bitmap->colours) {
            own.palette = bmp::HPALETTE(SEL_GetPaletteWIN(own.bitmap->colours));
            if (own.palette) own.oldPalette = gdi::SelectPalette(own.memory, own.palette, false);
        }
        own.device = DeviceBitmap(reference.dc, own.bitmap, op != 0);
    }
    if (!own.device) {
        Log(kNoBitmap);
        return false;
    }
    own.oldBitmap = bmp::SelectObject(own.memory, own.device);
    if (op == 0) {
        const int32_t keptInvert = d->invert;
        if (upright && !(bits == 1 && paste->colour == 0xFFFFFF)) d->invert = 0;
        // A bilevel paste's ink is the drawing's foreground: where that is white (a one-bit
        // merge's light ink on black) the ink goes on inverted, not as black on black.
        if (bits == 1 && (gdi::GetTextColor(dc) & 0xFFFFFF) == 0xFFFFFF) d->invert = 1;
        const bool drawn =
            EEL_DrawTransparentBitmap(dc, own.memory, x, y, w, h, d, paste->colour2, paste->open1, paste->open2) != 0;
        d->invert = keptInvert;
        return drawn;
    }
    if (upright && bits > 1 && (gdi::GetDeviceCaps(dc, gdi::RASTERCAPS) & gdi::RC_STRETCHDIB)) {
        uint8_t* info = SEL_GetBitInfoWIN(own.bitmap);
        if (!info) return false;
        const size_t infoSize = bits <= 8 ? SEL_BITINFO_SIZE : SEL_BITINFO_SIZE_TRUECOLOUR;
        const int lines = gdi::StretchDIBits(dc, x, y, w, h, 0, 0, w, h, own.bitmap->pixels,
                                             size_t(own.bitmap->rowBytes) * size_t(h), info, infoSize,
                                             gdi::DIB_RGB_COLORS, op);
        RMM_Free(info);
        return lines > 0;
    }
    return gdi::BitBlt(dc, x, y, w, h, own.memory, 0, 0, op);
}

} // namespace

namespace vx::mark {

// The upright renderer: the visible part of the raster at display resolution, put on the
// target at the paste's place. 0 after a blit or when nothing is visible, -1 on failure.
int32_t pil_PasteUpright(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* d) {
    return pil_PasteUprightMirrored(target, view, paste, foreground, d, false, false);
}

int32_t pil_PasteUprightMirrored(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t, SEL_DSP* d, bool mirrorX,
                                 bool mirrorY) {
    const bmp::HDC dc = target ? bmp::HDC(static_cast<PasteTarget*>(target)->dc) : 0;
    Rast* r = pil_Store(paste->raster);
    if (!dc || !view || !d || !r || r->width <= 0 || r->length <= 0) return -1;
    const int32_t bits = BitsOf(paste);
    const uint32_t op = pil_PasteOperation(int32_t(paste->rop2), int32_t(paste->rop), d->colourMode, d->invert);
    Released own;
    own.map = MPL_AllocMap();
    if (!own.map) {
        Log(kNoMap);
        return -1;
    }
    own.memory = bmp::CreateCompatibleDC(dc);
    if (!own.memory) own.memory = bmp::CreateCompatibleDC(0);
    if (!own.memory) {
        Log(kNoContext);
        return -1;
    }
    // The paste on the page, and the part of it the update rectangle shows.
    const MPL_Rect xwork{paste->rect.x1, paste->rect.x2, paste->rect.y1, paste->rect.y2};
    MPL_Rect page{};
    MPL_XWORKtoPAGE(&xwork, &page, view);
    page = Ordered(page);
    if (!WithinReach(page)) return -1;
    if (page.x2 - page.x1 < 2 || page.y2 - page.y1 < 2) return 0;
    const MPL_Rect update = Ordered(UpdateOf(d));
    MPL_Rect shown{};
    MPL_DISPtoPAGE(&update, &shown, view);
    shown = Ordered(shown);
    const MPL_Rect clip{std::max(page.x1, shown.x1), std::min(page.x2, shown.x2), std::max(page.y1, shown.y1),
                        std::min(page.y2, shown.y2)};
    if (clip.x1 > clip.x2 || clip.y1 > clip.y2) return 0;
    // A mirrored paste draws the part of its raster that the mirror brings into view, and
    // the drawing is flipped before it is put on the target.
    const MPL_Rect part{mirrorX ? page.x1 + page.x2 - clip.x2 : clip.x1, mirrorX ? page.x1 + page.x2 - clip.x1 : clip.x2,
                        mirrorY ? page.y1 + page.y2 - clip.y2 : clip.y1, mirrorY ? page.y1 + page.y2 - clip.y1 : clip.y2};
    // The raster's own map: its pixels over the paste's page rectangle, turned as the paste.
    MPL_Map& m = *own.map;
    const EEL_POINT origin = PasteMap(view, paste, r, &m);
    MPL_SetMap(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, &m);
    // The raster is spread over the display pixels from the one nearest the part's first
    // edge to the one its far edge lies in: rounded to the nearest, a far edge a little
    // inside a pixel's last half would add a column or row, and the raster would be spread
    // over it, its last column and row drawn twice.
    MPL_Rect scaled{};
    MPL_PAGEtoSCALE(&part, &scaled, &m);
    scaled = Ordered(scaled);
    const MPL_FRect partF{double(part.x1), double(part.x2), double(part.y1), double(part.y2)};
    MPL_FRect far{};
    MPL_PAGEtoSCALEF(&partF, &far, &m);  // half a pixel on, as its rounding to the nearest
    scaled.x2 = std::max(scaled.x1, int32_t(std::floor(std::max(far.x1, far.x2) - 0.5)));
    scaled.y2 = std::max(scaled.y1, int32_t(std::floor(std::max(far.y1, far.y2) - 0.5)));
    const int32_t dw = Span(scaled.x1, scaled.x2), dh = Span(scaled.y1, scaled.y2);
    if (dw <= 0 || dh <= 0) return 0;
    MPL_SetDISPsize(dw, dh, &m);
    const MPL_Rect partInMap = Less(part, origin);
    MPL_SetDISPloc(&partInMap, &m);
    // The resampling depth: bilevel when the view shows no grey.
    if (d->colourMode & (0x4 | 0x8)) {
        d->more[RNDR_DSP_NO_GREY] = 1;
        d->more[PIL_DSP_DITHER_FLAG] = 1;
    }
    // Old platforms show a colour paste under a watermark on a palette display through the
    // default palette.
    const auto* pc = static_cast<const SEL_CLOR*>(paste->colourTable);
    const bool substitute = SEL_OS_GetPlatform() < 4 && d->more[RNDR_DSP_WATERMARK] && d->colourMode == 0x2002 &&
                            bits > 8 && pc && pc->coloursUsed == 0;
    const int32_t depth = d->more[RNDR_DSP_NO_GREY] ? 1 : substitute ? 8 : bits > 8 ? 24 : bits > 1 ? 8 : 1;
    const MPL_Rect keptUpdate = UpdateOf(d);
    SetUpdate(d, MPL_Rect{0, dw - 1, 0, dh - 1});
    own.bitmap = depth == 24 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 16777216)
                 : depth == 8 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 256)
                              : SEL_BMAP_Alloc(dw, dh, 16, 1, 0, 2);
    if (own.bitmap && depth > 1) SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_ROW_ORDER, 2);
    if (own.bitmap && depth == 8) {
        auto* mine = reinterpret_cast<SEL_CLOR*>(SEL_BMAP_GetAttrib(own.bitmap, SEL_BMAP_ATTR_COLOUR_MAP));
        if (mine && substitute) {
            SEL_CLOR_SetDefault(mine, 3);
        } else if (mine && mine->entries && pc && pc->entries) {
            memcpy(mine->entries, pc->entries, sizeof(SEL_CLOR_Entry) * size_t(std::min(pc->coloursUsed, 256)));
            mine->coloursUsed = pc->coloursUsed;
            mine->greyKind = pc->greyKind;
        }
    }
    if (own.bitmap && depth == 1) SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_COLOURS_USED, 2);
    int32_t err = own.bitmap ? 0 : -1;
    // An 8-bit raster under a bilevel map keeps no colours to threshold by: its values are
    // read as a grey ramp for the call.
    struct Ramp {
        Rast* r;
        SEL_CLOR* ramp = nullptr;
        ~Ramp() {
            if (!ramp) return;
            r->colours = nullptr;
            SEL_CLOR_Free(ramp);
        }
    } ramp{r};
    if (depth == 1 && !r->colours && (r->dataType == TRL_8BIT || r->dataType == TRL_CC1)) {
        ramp.ramp = SEL_CLOR_Alloc(256);
        if (ramp.ramp) {
            ramp.ramp->coloursUsed = 256;
            SEL_CLOR_SetContinuosColours(ramp.ramp, 0x000000, 0xFFFFFF, 1);
            r->colours = ramp.ramp;
        }
    }
    if (err == 0) {
        own.pipe = pil_ResizePaste(own.bitmap->colours, paste->raster, &m, d, 0);
        if (!own.pipe) err = -1;
    }
    if (err == 0) err = pil_PaintBitmap(nullptr, nullptr, own.bitmap, own.pipe, MPL_GetRotation(&m), d);
    SetUpdate(d, keptUpdate);
    if (err == 0) err = ICL_PoolCopy(own.pipe);
    if (own.pipe) ICL_ClosePipeLine(own.pipe);
    own.pipe = nullptr;
    if (err != 0) return -1;
    if (mirrorX || mirrorY) Flip(own.bitmap, mirrorX, mirrorY);
    MPL_Rect at{};
    MPL_PAGEtoDISP(&clip, &at, view);
    at = Ordered(at);
    return PutBitmap(dc, own, paste, d, op, at.x1, at.y1, true) ? 0 : -1;
}

namespace {

// The corner of a display rectangle (in the element's own order) an orientation code starts at.
EEL_POINT Corner(const MPL_Rect& r, int32_t code) {
    switch (code & 7) {
    case 0: case 5: return EEL_POINT{r.x1, r.y1};
    case 1: case 6: return EEL_POINT{r.x1, r.y2};
    case 2: case 7: return EEL_POINT{r.x2, r.y2};
    default: return EEL_POINT{r.x2, r.y1};
    }
}

// The outer corner of that pixel, the rectangle's sides in either order.
MPL_FPoint Edge(const MPL_Rect& r, int32_t code) {
    const auto near = [](int32_t v, int32_t other) { return double(v <= other ? v : v + 1); };
    const auto far = [](int32_t v, int32_t other) { return double(v >= other ? v + 1 : v); };
    switch (code & 7) {
    case 0: case 5: return MPL_FPoint{near(r.x1, r.x2), near(r.y1, r.y2)};
    case 1: case 6: return MPL_FPoint{near(r.x1, r.x2), far(r.y2, r.y1)};
    case 2: case 7: return MPL_FPoint{far(r.x2, r.x1), far(r.y2, r.y1)};
    default: return MPL_FPoint{far(r.x2, r.x1), near(r.y1, r.y2)};
    }
}

// The point a paste turns about: the middle of its first page unit, as the view shows it.
// The rectangle holds whole page units from the first to the last, so a turn keeps that
// unit where it was: where a unit is a pixel, the first pixel stays put; where pixels hold
// many units, the turned picture falls beside the corner. The unit lies in the corner of the
// first pixel that the paste starts from (the view's code picks it).
MPL_FPoint Pivot(const EEL_PASTE* paste, const MPL_Map* view, const MPL_Rect& disp, int32_t code) {
    const MPL_FRect first{double(paste->rect.x1), double(paste->rect.x1), double(paste->rect.y1), double(paste->rect.y1)};
    MPL_FRect page{}, shown{};
    MPL_XWORKtoPAGEF(&first, &page, view);
    const double ux = std::floor(page.x1), uy = std::floor(page.y1);
    const MPL_FRect unit{ux, ux + 1, uy, uy + 1};
    MPL_PAGEtoDISPF(&unit, &shown, view);
    const double hx = std::fabs(shown.x2 - shown.x1) / 2, hy = std::fabs(shown.y2 - shown.y1) / 2;
    const MPL_FPoint edge = Edge(disp, code);
    const EEL_POINT pixel = Corner(disp, code);
    return MPL_FPoint{edge.x + (pixel.x + 0.5 > edge.x ? hx : -hx), edge.y + (pixel.y + 0.5 > edge.y ? hy : -hy)};
}

// A display point turned about another by an angle in tenths of a degree, in the view's
// sense (a mirrored view turns the other way).
MPL_FPoint Turned(MPL_FPoint p, const MPL_FPoint& about, int32_t angle, int32_t viewCode) {
    const double t = (360.0 - ((viewCode & 4) ? -angle : angle) / 10.0) * M_PI / 180.0;
    const double dx = p.x - about.x, dy = p.y - about.y;
    return MPL_FPoint{about.x + dx * std::cos(t) - dy * std::sin(t), about.y + dy * std::cos(t) + dx * std::sin(t)};
}

// Where the segment painter puts a line's pixel from its start, worked in its own fixed point.
EEL_POINT Placed(int32_t angle, int32_t code, int64_t px, int64_t py) {
    constexpr int64_t kOne = 4096;
    const double t = (360.0 - angle / 10.0) * M_PI / 180.0;
    const int64_t cosA = int64_t(std::cos(t) * double(kOne)), sinA = int64_t(std::sin(t) * double(kOne));
    const int32_t xr = int32_t((cosA * px - sinA * py) / kOne), yr = int32_t((sinA * px + cosA * py) / kOne);
    const bool mirror = (code & 4) != 0;
    switch (code & 3) {
    case 0: return EEL_POINT{mirror ? -xr : xr, yr};
    case 1: return EEL_POINT{yr, mirror ? xr : -xr};
    case 2: return EEL_POINT{mirror ? xr : -xr, -yr};
    default: return EEL_POINT{-yr, mirror ? -xr : xr};
    }
}

} // namespace

// The turned bilevel renderer: the paste's black runs scaled to the display and drawn as
// turned segments straight onto the target. A raster kept as 8-bit lines is drawn upright.
int32_t pil_PasteBilevelRotated(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* d,
                                int32_t angle) {
    // The target holds only its device context: the segment painter gets a record of its own.
    COM_GUI ownGui{};
    ownGui.dc = target ? static_cast<PasteTarget*>(target)->dc : 0;
    const COM_GUI* gui = &ownGui;
    Rast* r = pil_Store(paste->raster);
    if (!gui->dc || !view || !d || !r || r->width <= 0 || r->length <= 0) return -1;
    Released own;
    own.map = MPL_AllocMap();
    if (!own.map) {
        Log(kNoMap);
        return -1;
    }
    MPL_Map& m = *own.map;
    const EEL_POINT origin = PasteMap(view, paste, r, &m);
    MPL_SetMapExact(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, &m, 4096);
    const MPL_Rect xwork{paste->rect.x1, paste->rect.x2, paste->rect.y1, paste->rect.y2};
    MPL_Rect page{}, disp{};
    MPL_XWORKtoPAGE(&xwork, &page, view);
    page = Ordered(page);
    if (!WithinReach(page)) return -1;
    MPL_XWORKtoDISP(&xwork, &disp, view);
    const int32_t combined = MPL_GetRotation(&m);
    const int32_t drawn = (paste->orientation & 4) ? -angle : angle;
    MPL_Rect scaled{};
    MPL_PAGEtoSCALE(&page, &scaled, &m);
    scaled = Ordered(scaled);
    const int32_t dw = Span(scaled.x1, scaled.x2), dh = Span(scaled.y1, scaled.y2);
    if (dw <= 0 || dh <= 0) return 0;
    MPL_SetDISPsize(dw, dh, &m);
    const MPL_Rect pageInMap = Less(page, origin);
    MPL_SetDISPloc(&pageInMap, &m);
    const bool odd = (combined & 1) != 0;
    own.pipe = ICL_OpenPipeLine();
    if (!own.pipe) {
        Log(kNoPipeline);
        return -1;
    }
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    if (TRL_OpenRSLRead(own.pipe, &form, &whole, &lines, &pixels, 0, paste->raster, &m) != 0) return -1;
    if (form == TRL_8BIT) {
        ICL_ClosePipeLine(own.pipe);
        own.pipe = nullptr;
        return pil_PasteUpright(target, view, paste, foreground, d);
    }
    if (form != TRL_TBL) {
        MSG_LogMsg_Named(-1, kNoStage, VXLPARAM("TRL_OpenRSLTrans"), 0, "pilpaste", 0);
        return -1;
    }
    MPL_Rect comp{};
    MPL_PAGEtoCOMP(&pageInMap, &comp, &m);
    comp = Ordered(comp);
    const MPL_Rect to{0, dw - 1, 0, dh - 1};
    // The segments go straight onto the target: only the update rectangle takes them.
    const MPL_Rect update = Ordered(UpdateOf(d));
    struct Clip {
        gdi::HDC dc;
        int saved;
        ~Clip() {
            if (saved) gdi::RestoreDC(dc, saved);
        }
    } clip{gdi::HDC(gui->dc), gdi::SaveDC(gdi::HDC(gui->dc))};
    gdi::IntersectClipRect(clip.dc, update.x1, update.y1, update.x2 + 1, update.y2 + 1);
    // The raster's first pixel goes where its centre lands, turned about the paste's first
    // page unit: turning the pixel's own index put a quarter turn a pixel off where pixels
    // hold many units, and turning about the pixel's corner put it off where a unit is a
    // pixel. The scaler's lines start a column and a line before the raster's first pixel,
    // and the painter counts a line's pixels from 1: the start steps back over them.
    MPL_Rect scaledFrom{}, scaledTo{};
    MPL_GetSCC_SCD(&comp, &to, &scaledFrom, &scaledTo, &m);
    const EEL_POINT first = Corner(disp, combined);
    const MPL_FPoint centre =
        Turned(MPL_FPoint{first.x + 0.5, first.y + 0.5}, Pivot(paste, view, disp, m.rotation), angle, m.rotation);
    const EEL_POINT lead = Placed(drawn, combined, int64_t(scaledFrom.x1) - scaledTo.x1 + 1, int64_t(scaledFrom.y1) - scaledTo.y1);
    const double sx = std::floor(centre.x) - lead.x, sy = std::floor(centre.y) - lead.y;
    if (!(std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9)) return -1;
    const EEL_POINT start{int32_t(sx), int32_t(sy)};
    int32_t err = TRL_OpenScaleTT(own.pipe, &comp, &to, &m, d->sample, d->negative);
    if (err == 0)
        err = TRL_OpenTblToRotDC(own.pipe, gui, start.x, start.y, drawn, combined, 0, odd ? dh : dw);
    if (err == 0) err = ICL_PoolCopy(own.pipe);
    return err == 0 ? 0 : -1;
}

// The turned colour renderer: the whole raster painted along turned lines into a bitmap of
// the visible part of its turned rectangle, put on the target at its own size.
int32_t pil_PasteColourRotated(void* target, MPL_Map* view, EEL_PASTE* paste, uint32_t, SEL_DSP* d) {
    const bmp::HDC dc = target ? bmp::HDC(static_cast<PasteTarget*>(target)->dc) : 0;
    Rast* r = pil_Store(paste->raster);
    if (!dc || !view || !d || !r || r->width <= 0 || r->length <= 0) return -1;
    // The turned rectangle's box, and the part of it the update rectangle shows.
    const EEL_POINT anchor{paste->rect.x1, paste->rect.y1};
    EEL_POINT corners[4] = {anchor, {paste->rect.x2, paste->rect.y1}, {paste->rect.x1, paste->rect.y2},
                            {paste->rect.x2, paste->rect.y2}};
    for (int i = 1; i < 4; ++i) EEL_RotatePointByAngle(paste->rotation, &anchor, &corners[i]);
    MPL_Rect box{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const EEL_POINT& c : corners)
        box = MPL_Rect{std::min(box.x1, c.x), std::max(box.x2, c.x), std::min(box.y1, c.y), std::max(box.y2, c.y)};
    MPL_Rect boxPage{};
    MPL_XWORKtoPAGE(&box, &boxPage, view);
    boxPage = Ordered(boxPage);
    if (boxPage.x2 - boxPage.x1 < 2 || boxPage.y2 - boxPage.y1 < 2) return 0;
    const MPL_Rect update = Ordered(UpdateOf(d));
    MPL_Rect shown{};
    MPL_DISPtoPAGE(&update, &shown, view);
    shown = Ordered(shown);
    const MPL_Rect clip{std::max(boxPage.x1, shown.x1), std::min(boxPage.x2, shown.x2),
                        std::max(boxPage.y1, shown.y1), std::min(boxPage.y2, shown.y2)};
    if (clip.x1 > clip.x2 || clip.y1 > clip.y2) return 0;
    MPL_Rect clipDisp{};
    MPL_PAGEtoDISP(&clip, &clipDisp, view);
    clipDisp = Ordered(clipDisp);
    // The drawing's angle and mirror: the paste's own, the view's and the paste's quarter
    // turns, and a half turn with a mirror for the bitmap's bottom-up rows.
    const int32_t viewTurns = view->rotation & 3, pasteTurns = paste->orientation & 3;
    const bool viewMirror = (view->rotation & 4) != 0, pasteMirror = (paste->orientation & 4) != 0;
    double degrees = paste->rotation / 10.0 + 90.0 * viewTurns;
    if (viewMirror) degrees = -degrees;
    degrees += 90.0 * pasteTurns + 180.0;
    const bool mirrored = viewMirror != pasteMirror;
    MPL_Rect disp{};
    const MPL_Rect xwork{paste->rect.x1, paste->rect.x2, paste->rect.y1, paste->rect.y2};
    MPL_XWORKtoDISP(&xwork, &disp, view);
    const double shownWidth = double(std::max(disp.x2 - disp.x1, disp.x1 - disp.x2)) + 1;
    const double shownLength = double(std::max(disp.y2 - disp.y1, disp.y1 - disp.y2)) + 1;
    const bool across = ((viewTurns + pasteTurns) & 1) != 0;
    const double xs = shownWidth / (across ? r->length : r->width);
    const double ys = shownLength / (across ? r->width : r->length) / xs;
    Released own;
    MPL_Xform* xf = MPL_Srv_AllocXform();
    if (!xf) return -1;
    struct FreeXform {
        MPL_Xform* x;
        ~FreeXform() { MPL_Srv_FreeXform(x); }
    } freeXform{xf};
    MPL_Set_Xform(0, 0, xs, ys, degrees * 0.01745329251888889, mirrored ? 0 : 1, 0, 0, xf);
    // The raster's first corner goes where the turn about the paste's first unit takes it, as
    // the bilevel renderer turns it, to the nearest whole pixel: set against the box's edges,
    // the picture slid a pixel off the turn wherever the box holds a sliver of a pixel more.
    // The bitmap's rows run bottom-up.
    const MPL_FPoint corner = Turned(Edge(disp, MPL_RotAdd(view->rotation, paste->orientation)),
                                     Pivot(paste, view, disp, view->rotation), paste->rotation, view->rotation);
    MPL_Set_PostOffset(std::round(corner.x - clipDisp.x1), std::round(double(clipDisp.y2) + 1 - corner.y), xf);
    own.pipe = ICL_OpenPipeLine();
    if (!own.pipe) {
        Log(kNoPipeline);
        return -1;
    }
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    if (TRL_OpenRSLRead(own.pipe, &form, &whole, &lines, &pixels, 0, paste->raster, nullptr) != 0) return -1;
    if (form != TRL_8BIT && form != TRL_PLANES) return -1;
    const int32_t bw = clipDisp.x2 - clipDisp.x1 + 1, bh = clipDisp.y2 - clipDisp.y1 + 1;
    own.bitmap = SEL_BMAP_Alloc(bw, bh, 32, 1, 0, form == TRL_8BIT ? 256 : 16777216);
    if (!own.bitmap) return -1;
    SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_ROW_ORDER, 2);
    // What the turned raster leaves of the box is white, not the bitmap's first colour.
    uint8_t white = 0xFF;
    if (form == TRL_8BIT) {
        const auto* pc = static_cast<const SEL_CLOR*>(paste->colourTable);
        if (own.bitmap->colours && own.bitmap->colours->entries && pc && pc->entries) {
            memcpy(own.bitmap->colours->entries, pc->entries,
                   sizeof(SEL_CLOR_Entry) * size_t(std::clamp(pc->coloursUsed, 0, 256)));
            own.bitmap->colours->coloursUsed = pc->coloursUsed;
            own.bitmap->colours->greyKind = pc->greyKind;
        }
        white = uint8_t(SEL_CLOR_GetNearestIndex(own.bitmap->colours, 0xFFFFFF, 0));
    }
    memset(own.bitmap->pixels, white, size_t(own.bitmap->rowBytes) * size_t(bh));
    int32_t err = TRL_Open8BitToRotBMP(own.pipe, own.bitmap, xf, pixels, lines, d->sample);
    if (err == 0) err = ICL_PoolCopy(own.pipe);
    if (err != 0) return -1;
    // The painter carries the raster's edge into a sliver of the box beside it: what lies
    // outside the raster's turned corners stays paper.
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (const MPL_FPoint& p : {MPL_FPoint{0, 0}, MPL_FPoint{double(r->width), 0}, MPL_FPoint{0, double(r->length)},
                                MPL_FPoint{double(r->width), double(r->length)}}) {
        MPL_FPoint t{};
        MPL_Cvt_fPt(&p, &t, xf);
        lowX = std::min(lowX, t.x), highX = std::max(highX, t.x), lowY = std::min(lowY, t.y), highY = std::max(highY, t.y);
    }
    const size_t step = form == TRL_8BIT ? 1 : 3;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
            if (x + 0.5 < lowX || x + 0.5 > highX || y + 0.5 < lowY || y + 0.5 > highY)
                memset(own.bitmap->pixels + size_t(y) * size_t(own.bitmap->rowBytes) + size_t(x) * step, white, step);
    ICL_ClosePipeLine(own.pipe);
    own.pipe = nullptr;
    if (d->more[RNDR_DSP_NO_GREY]) {
        SEL_BMAP* mono = pil_BitmapToMono(own.bitmap, d->greyThreshold);
        if (!mono) return -1;
        SEL_BMAP_Free(own.bitmap);
        own.bitmap = mono;
    }
    const uint32_t op = pil_PasteOperation(int32_t(paste->rop2), int32_t(paste->rop), d->colourMode, d->invert);
    own.memory = bmp::CreateCompatibleDC(dc);
    if (!own.memory) own.memory = bmp::CreateCompatibleDC(0);
    if (!own.memory) {
        Log(kNoContext);
        return -1;
    }
    return PutBitmap(dc, own, paste, d, op, clipDisp.x1, clipDisp.y1, false) ? 0 : -1;
}

} // namespace vx::mark

int32_t iPIL_Paste(void* target, MPL_Map* map, EEL_PASTE* paste, uint32_t foreground, SEL_DSP* display) {
    if (!paste || !paste->raster) return -1;
    // The paste's own mirrors join its orientation for the drawing and leave it after.
    int32_t code = 0;
    if (paste->rect.x1 > paste->rect.x2) code = MPL_RotAdd(code, 4);
    if (paste->rect.y1 > paste->rect.y2) code = MPL_RotAdd(code, 6);
    struct Orientation {
        EEL_PASTE* p;
        int32_t code;
        Orientation(EEL_PASTE* paste, int32_t c) : p(paste), code(c) {
            p->orientation = uint8_t(MPL_RotAdd(p->orientation, code));
        }
        ~Orientation() { p->orientation = uint8_t(MPL_RotAdd(p->orientation, code)); }
    } guard(paste, code);
    if (paste->rotation == 0) {
        // The rectangle itself stays as the element holds it; the upright renderer reads it
        // ordered and flips its drawing by the element's own mirrors.
        EEL_PASTE ordered = *paste;
        ordered.orientation = uint8_t(MPL_RotAdd(paste->orientation, code));
        ordered.rect.x1 = std::min(paste->rect.x1, paste->rect.x2);
        ordered.rect.x2 = std::max(paste->rect.x1, paste->rect.x2);
        ordered.rect.y1 = std::min(paste->rect.y1, paste->rect.y2);
        ordered.rect.y2 = std::max(paste->rect.y1, paste->rect.y2);
        return pil_PasteUprightMirrored(target, map, &ordered, foreground, display, paste->rect.x1 > paste->rect.x2,
                                        paste->rect.y1 > paste->rect.y2);
    }
    // The bilevel renderer takes the angle's low 16 bits, signed.
    if (BitsOf(paste) < 2)
        return pil_PasteBilevelRotated(target, map, paste, foreground, display,
                                       int32_t(int16_t(uint16_t(paste->rotation & 0xFFFF))));
    return pil_PasteColourRotated(target, map, paste, foreground, display);
}
