// Drawing a raster paste element into a device context: the visible part of its raster
// resampled to the display through a pipeline, made a device bitmap and put on the target
// with the raster operation of its paste mode, or through a transparent-colour blit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "pil_pageops.h"
#include "pil_paste.h"
#include "raster/render/pil_paint.h"
#include "raster/render/rndr.h"
#include "vx/egf_gui.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace {

constexpr MSGID kNoMap = 34142, kNoBitmap = 34143, kNoContext = 34144;

void Log(MSGID id) { MSG_LogMsg_Named(-1, id, 0, 0, "pilpaste", 0); }

// What the edit element library draws into: the device context first.
struct PasteTarget {
    VXHANDLE dc;
    uint32_t word;
};

MPL_Rect Ordered(const MPL_Rect& r) {
    return MPL_Rect{std::min(r.x1, r.x2), std::max(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.y1, r.y2)};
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
    ~Released() {
        if (device) bmp::DeleteObject(device);
        if (memory) bmp::DeleteDC(memory);
        if (pipe) ICL_ClosePipeLine(pipe);
        if (bitmap) SEL_BMAP_Free(bitmap);
        if (map) MPL_FreeMap(map);
    }
};

// A device bitmap of the engine bitmap's pixels in its own row order and colours.
bmp::HBITMAP DeviceBitmap(bmp::HDC dc, const SEL_BMAP* b) {
    const int32_t bits = int32_t(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS));
    bmp::BitmapInfoHeader h{};
    h.width = b->width;
    h.height = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP ? b->height : -b->height;
    h.bitCount = uint16_t(bits);
    std::vector<bmp::RGBQuad> table(256);
    if (bits == 1) {
        // The engine's bilevel rows hold black as 1 when 0 is white.
        const bool zeroWhite = b->kindWord != 0;
        table[0] = zeroWhite ? bmp::RGBQuad{255, 255, 255, 0} : bmp::RGBQuad{0, 0, 0, 0};
        table[1] = zeroWhite ? bmp::RGBQuad{0, 0, 0, 0} : bmp::RGBQuad{255, 255, 255, 0};
        h.clrUsed = 2;
    } else if (bits == 8 && b->colours && b->colours->entries) {
        for (int32_t i = 0; i < 256; ++i)
            table[size_t(i)] = bmp::RGBQuad{b->colours->entries[i].blue, b->colours->entries[i].green,
                                            b->colours->entries[i].red, 0};
        h.clrUsed = 256;
    }
    void* pixels = nullptr;
    bmp::HBITMAP out = bmp::CreateDIBSection(dc, &h, bits <= 8 ? table.data() : nullptr, 0, &pixels);
    if (!out || !pixels) return out;
    const uint32_t row = bmp::DibRowBytes(b->width, uint32_t(bits));
    for (int32_t y = 0; y < b->height; ++y) {
        const uint8_t* from = b->pixels + size_t(y) * b->rowBytes;
        uint8_t* to = static_cast<uint8_t*>(pixels) + size_t(y) * row;
        memcpy(to, from, std::min<size_t>(row, b->rowBytes));
    }
    return out;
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
    m = *view;
    const int32_t turns = paste->orientation & 3, mirror = paste->orientation & 4 ? 1 : 0;
    MPL_SetElemScale(1.0, 1.0, turns, mirror, &m);
    MPL_SetCOMPloc(0, 0, r->width, r->length, &m);
    MPL_Rect comp{};
    MPL_PAGEtoCOMP(&page, &comp, &m);
    comp = Ordered(comp);
    // Component units run along the raster's own axes, turned or not.
    MPL_SetElemScale(double(r->width) / (comp.x2 - comp.x1 + 1), double(r->length) / (comp.y2 - comp.y1 + 1), turns,
                     mirror, &m);
    MPL_Rect work{};
    MPL_PAGEtoWORK(&page, &work, &m);
    work = Ordered(work);
    MPL_SetCOMPloc(work.x1, work.y1, r->width, r->length, &m);
    MPL_SetMap(d->scale, d->aspect > 0 ? d->aspect : 1.0, d->rotation, d->mirror, &m);
    MPL_Rect scaled{};
    MPL_PAGEtoSCALE(&part, &scaled, &m);
    scaled = Ordered(scaled);
    const int32_t dw = scaled.x2 - scaled.x1 + 1, dh = scaled.y2 - scaled.y1 + 1;
    if (dw <= 0 || dh <= 0) return 0;
    MPL_SetDISPsize(dw, dh, &m);
    MPL_SetDISPloc(&part, &m);
    // The resampling depth: bilevel when the view shows no grey.
    if (d->colourMode & (0x4 | 0x8)) {
        d->more[RNDR_DSP_NO_GREY] = 1;
        d->more[PIL_DSP_DITHER_FLAG] = 1;
    }
    const int32_t depth = d->more[RNDR_DSP_NO_GREY] ? 1 : bits > 8 ? 24 : bits > 1 ? 8 : 1;
    const MPL_Rect keptUpdate = UpdateOf(d);
    SetUpdate(d, MPL_Rect{0, dw - 1, 0, dh - 1});
    own.bitmap = depth == 24 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 16777216)
                 : depth == 8 ? SEL_BMAP_Alloc(dw, dh, 32, 1, 0, 256)
                              : SEL_BMAP_Alloc(dw, dh, 16, 1, 0, 2);
    if (own.bitmap && depth > 1) SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_ROW_ORDER, 2);
    if (own.bitmap && depth == 8) {
        auto* mine = reinterpret_cast<SEL_CLOR*>(SEL_BMAP_GetAttrib(own.bitmap, SEL_BMAP_ATTR_COLOUR_MAP));
        const auto* pc = static_cast<const SEL_CLOR*>(paste->colourTable);
        if (mine && mine->entries && pc && pc->entries) {
            memcpy(mine->entries, pc->entries, sizeof(SEL_CLOR_Entry) * size_t(std::min(pc->coloursUsed, 256)));
            mine->coloursUsed = pc->coloursUsed;
            mine->greyKind = pc->greyKind;
        }
    }
    if (own.bitmap && depth == 1) SEL_BMAP_SetAttrib(own.bitmap, SEL_BMAP_ATTR_COLOURS_USED, 2);
    int32_t err = own.bitmap ? 0 : -1;
    if (err == 0) {
        own.pipe = pil_ResizePaste(own.bitmap->colours, paste->raster, &m, d, 0);
        if (!own.pipe) err = -1;
    }
    if (err == 0) err = pil_PaintBitmap(nullptr, nullptr, own.bitmap, own.pipe, MPL_GetRotation(&m), d);
    SetUpdate(d, keptUpdate);
    if (err == 0) err = ICL_PoolCopy(own.pipe);
    if (err != 0) return -1;
    ICL_ClosePipeLine(own.pipe);
    own.pipe = nullptr;
    if (mirrorX || mirrorY) Flip(own.bitmap, mirrorX, mirrorY);
    own.device = DeviceBitmap(dc, own.bitmap);
    if (!own.device) {
        Log(kNoBitmap);
        return -1;
    }
    os::Handle old = bmp::SelectObject(own.memory, own.device);
    MPL_Rect at{};
    MPL_PAGEtoDISP(&clip, &at, view);
    at = Ordered(at);
    bool drawn;
    if (op == 0) {
        const int32_t keptInvert = d->invert;
        if (!(depth == 1 && paste->colour == 0xFFFFFF)) d->invert = 0;
        drawn = EEL_DrawTransparentBitmap(dc, own.memory, at.x1, at.y1, dw, dh, d, paste->colour2, paste->open1,
                                          paste->open2) != 0;
        d->invert = keptInvert;
    } else {
        drawn = gdi::BitBlt(dc, at.x1, at.y1, dw, dh, own.memory, 0, 0, op);
    }
    bmp::SelectObject(own.memory, old);
    return drawn ? 0 : -1;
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
        Orientation(EEL_PASTE* paste, int32_t c) : p(paste), code(c) { p->orientation = uint8_t(MPL_RotAdd(p->orientation, code)); }
        ~Orientation() { p->orientation = uint8_t(MPL_RotAdd(p->orientation, code)); }
    } guard(paste, code);
    // The rectangle itself stays as the element holds it; the renderer reads it ordered and
    // flips its drawing by the element's own mirrors.
    EEL_PASTE ordered = *paste;
    ordered.orientation = uint8_t(MPL_RotAdd(paste->orientation, code));
    ordered.rect.x1 = std::min(paste->rect.x1, paste->rect.x2), ordered.rect.x2 = std::max(paste->rect.x1, paste->rect.x2);
    ordered.rect.y1 = std::min(paste->rect.y1, paste->rect.y2), ordered.rect.y2 = std::max(paste->rect.y1, paste->rect.y2);
    return pil_PasteUprightMirrored(target, map, &ordered, foreground, display, paste->rect.x1 > paste->rect.x2,
                                    paste->rect.y1 > paste->rect.y2);
}

