// The clipboard read behind a paste: the best block on the clipboard becomes a clipboard
// layer of its own (no page holds it) with a "Paste Object" group around the pasted
// raster, its area shape as a hidden mask where the block carries one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "edt_clipblock.h"
#include "edt_clipread.h"
#include "edt_tools.h"

#include "vx/doc.h"
#include "vx/egf_gui.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/fmt.h"

namespace vx::edt {

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8); }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// A read bitmap as a whole bitmap file (file header, info header, palette, bottom-up rows),
// the form the raster readers take.
std::vector<uint8_t> BitmapFile(const clip::DibImage& d) {
    const size_t palette = d.bits <= 8 ? d.palette.size() * 4 : 0;
    const size_t offset = 14 + clip::kInfoHeaderSize + palette;
    std::vector<uint8_t> f(offset + d.pixels.size(), 0);
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, uint32_t(f.size()));
    Put32(f, 10, uint32_t(offset));
    Put32(f, 14, 40);
    Put32(f, 18, uint32_t(d.width));
    // Rows go top down: a bottom-up file is read as a paste flipped top to bottom, which
    // its drawing reflects about the far edge, and that edge lies inside the last row.
    const size_t rows = size_t(d.height < 0 ? -int64_t(d.height) : int64_t(d.height));
    const size_t stride = rows ? d.pixels.size() / rows : 0;
    Put32(f, 22, uint32_t(-int32_t(rows)));
    Put16(f, 26, 1);
    Put16(f, 28, uint16_t(d.bits));
    Put32(f, 34, uint32_t(d.pixels.size()));
    Put32(f, 38, uint32_t(clip::PelsPerMetre(d.dpiX)));
    Put32(f, 42, uint32_t(clip::PelsPerMetre(d.dpiY)));
    Put32(f, 46, uint32_t(palette / 4));
    for (size_t i = 0; i * 4 < palette; ++i) Put32(f, 54 + i * 4, d.palette[i]);
    for (size_t y = 0; y < rows; ++y) {
        const size_t from = d.height > 0 ? rows - 1 - y : y;
        std::copy_n(d.pixels.begin() + ptrdiff_t(from * stride), stride, f.begin() + ptrdiff_t(offset + y * stride));
    }
    return f;
}

// Replaces the paste's store by an in-memory copy of all its pixels.
int32_t HoldInMemory(EEL_PASTE* paste, int32_t width, int32_t length) {
    MPL_Map* map = MPL_AllocMap();
    if (!map || width <= 0 || length <= 0) {
        if (map) MPL_FreeMap(map);
        return clip::kBadBlock;
    }
    MPL_SetElemMap(1200, 1200, 0, 0, map);
    MPL_SetCOMPloc(0, 0, width, length, map);
    MPL_Rect pixels{0, width - 1, 0, length - 1}, clipRect{};
    MPL_COMPtoWORK(&pixels, &clipRect, map);
    SEL_CLOR* colours =
        paste->colourTable ? SEL_CLOR_Copy(static_cast<const SEL_CLOR*>(paste->colourTable)) : nullptr;
    int32_t lines = 0, got = 0, cancel = 0;
    auto* held = static_cast<OBJ_Object*>(
        PIL_RastProcess(nullptr, paste->raster, map, 0.0, 0, &clipRect, &lines, &got, &colours, &cancel));
    MPL_FreeMap(map);
    if (colours) SEL_CLOR_Free(colours);
    if (!held || lines != length || got != width) {
        if (held) OBJ_DestroyObjectTrace(held, VX_HERE);
        return clip::kBadBlock;
    }
    OBJ_DestroyObjectTrace(paste->raster, VX_HERE);
    paste->raster = held;
    return 0;
}

// A raster file held in memory into a paste element; its pixel size and resolution come
// from its header. kBadBlock when the file does not read.
int32_t ReadRasterFile(const std::vector<uint8_t>& file, EEL_PASTE* paste, int32_t size[2], int32_t res[2]) {
    if (file.empty() || file.size() > size_t(INT32_MAX)) return clip::kBadBlock;
    OBJ_Object* handle = nullptr;
    if (FLR_OpenMemory(file.data(), FLR_READ | FLR_RANDOM, int32_t(file.size()), &handle) != 0 || !handle)
        return clip::kBadBlock;
    int32_t stored[2] = {0, 0};
    OBJ_Object* header = HEL_AllocateHeader();
    const Header* h = HEL_Data(header);
    int32_t r = h && HEL_ReadHeader(header, handle) == 0 ? 0 : clip::kBadBlock;
    if (r == 0) {
        const bool turned = h->rotation == 90 || h->rotation == 270;
        stored[0] = int32_t(h->imageWidth), stored[1] = int32_t(h->imageLength);
        size[0] = int32_t(turned ? h->imageLength : h->imageWidth);
        size[1] = int32_t(turned ? h->imageWidth : h->imageLength);
        res[0] = int32_t(std::lround(h->xres)), res[1] = int32_t(std::lround(h->yres));
        if (size[0] <= 0 || size[1] <= 0) r = clip::kBadBlock;
        if (res[0] < 1 || res[1] < 1) res[0] = res[1] = 200;
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(handle);
    if (r != 0) return r;
    handle = nullptr;
    if (FLR_OpenMemory(file.data(), FLR_READ | FLR_RANDOM, int32_t(file.size()), &handle) != 0 || !handle)
        return clip::kBadBlock;
    r = PIL_PasteV3ReadV3(handle, paste) == 0 && paste->raster ? 0 : clip::kBadBlock;
    // The store may read from the block's file, which ends here: the pixels are copied out.
    if (r == 0) r = HoldInMemory(paste, stored[0], stored[1]);
    FLR_Close(handle);
    return r;
}

// The hidden mask of the pasted area in the group, from the block's shape moved into the
// pasted rectangle.
bool AddMask(EEL_OBJECT* group, const clip::Shape& shape, const EEL_MER& rect, const MPL_Map* map) {
    EEL_OBJECT mask{};
    std::vector<EEL_POINT> points;
    if (!clip::ShapeToElement(shape, &mask, &points)) return true;
    mask.flags = (mask.flags & ~(EEL_FLAGS_VIS | (3u << 10))) | EEL_FLAGS_MSK;
    EEL_OBJECT* put = nullptr;
    if (clip::IsPolygonKind(shape.kind)) {
        for (EEL_POINT& p : points) p.x += rect.x1, p.y += rect.y1;
        mask.u.polygon.points = points.data();
        mask.u.polygon.mer = rect;
        put = EEL_PutPolygon(group, &mask, map);
    } else {
        EEL_ELLIPSE& e = mask.u.ellipse;
        const int32_t dx = e.corner.x - e.centre.x, dy = e.corner.y - e.centre.y;
        e.centre = EEL_POINT{dx, dy};
        e.corner = EEL_POINT{2 * dx, 2 * dy};
        e.startAngle = 0;
        e.endAngle = 360000000;
        put = EEL_PutEllipse(group, &mask, map);
    }
    if (put) put->flags = (put->flags & ~(EEL_FLAGS_VIS | (3u << 10))) | EEL_FLAGS_MSK;
    return put != nullptr;
}

// A little more than a page unit off the far edge, so that the rounding of the move to the
// page's layer cannot bring it back out.
void PullFarEdgeIn(int32_t first, int32_t* far, double workPerPage) {
    const int64_t unit = int64_t(std::floor(4096.0 * workPerPage)) + 1;
    if (int64_t(*far) - first > unit) *far = int32_t(*far - unit);
}

} // namespace

EDT_BuildArea* AreaOf(OBJ_Object* docwin) {
    return IsDocwin(docwin) ? reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin, 116)) : nullptr;
}

bool FindClipLayer(OBJ_Object* docwin, ClipLayer* out) {
    const EDT_BuildArea* a = AreaOf(docwin);
    if (!a || !a->clipboardLayer) return false;
    const int32_t* r = a->clipboardRead;
    out->kind = r[0];
    out->layer = a->clipboardLayer;
    out->size[0] = r[1], out->size[1] = r[2];
    out->res[0] = r[3], out->res[1] = r[4];
    out->rect = EEL_MER{r[5], r[6], r[7], r[8]};
    return true;
}

MPL_Map* ClipLayerMap(const ClipLayer& cl) {
    MPL_Map* map = MPL_AllocMap();
    if (!map) return nullptr;
    if (IsElementKind(cl.kind)) {
        // Read elements keep the map their block gave the layer.
        const auto* own = cl.layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, cl.layer, DOC_VIEW_MAP)) : nullptr;
        if (!own) {
            MPL_FreeMap(map);
            return nullptr;
        }
        *map = *own;
        return map;
    }
    MPL_SetElemMap(cl.res[0], cl.res[1], 0, 0, map);
    MPL_SetCOMPloc(0, 0, cl.size[0], cl.size[1], map);
    return map;
}

void DestroyClipLayer(OBJ_Object* docwin) {
    EDT_BuildArea* a = AreaOf(docwin);
    if (!a || !a->clipboardLayer) return;
    OBJ_DestroyObjectTrace(a->clipboardLayer, VX_HERE);
    a->clipboardLayer = nullptr;
    std::memset(a->clipboardRead, 0, sizeof a->clipboardRead);
}

bool IsElementKind(int32_t kind) { return kind != clip::kReadRaster && kind != clip::kReadBitmap && kind != 0; }

namespace {

// Our element block, read as the layer's own file: the layer takes the rights of the page's
// first layer and stands under the document while it loads, as the loader expects of a layer.
int32_t BuildElementLayer(OBJ_Object* docwin, int32_t kind, const std::vector<uint8_t>& bytes) {
    EDT_BuildArea* area = AreaOf(docwin);
    auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    if (!area || !root || bytes.empty() || bytes.size() > size_t(INT32_MAX)) return clip::kBadBlock;
    OBJ_Object* layer = DOC_CreateNewLayer(0, 1);
    if (!layer) return clip::kBadBlock;
    int32_t r = DOC_SetNewLayerPerms(layer, FirstLayer(page)) == 0 ? 0 : clip::kBadBlock;
    if (r == 0 && OBJ_InsertObjectTrace(root, nullptr, layer, VX_HERE) != 0) r = clip::kBadBlock;
    if (r == 0) {
        r = ELS_Func(layer, ELS_LOAD_FROM_MEMORY, VXLPARAM(bytes.size()), VXLPARAM(bytes.data())) == 0 ? 0 : clip::kBadBlock;
        OBJ_RemoveObjectTrace(layer, VX_HERE);
    }
    EEL_EDTDESC* d = r == 0 ? EditData(layer) : nullptr;
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    // A block without an element pastes nothing: the other formats of the copy then serve.
    if (!d || !d->root || !d->root->u.group.first || !map) r = clip::kBadBlock;
    if (r != 0) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return r;
    }
    EEL_CalcGroupMer(map, d->root);
    const EEL_MER m = d->root->u.group.mer;
    area->clipboardLayer = layer;
    const int32_t read[9] = {kind, 0, 0, 0, 0, m.x1, m.x2, m.y1, m.y2};
    std::memcpy(area->clipboardRead, read, sizeof read);
    return 0;
}

} // namespace

int32_t BuildClipLayer(OBJ_Object* docwin, int32_t kind, const std::vector<uint8_t>& bytes) {
    DestroyClipLayer(docwin);
    if (IsElementKind(kind)) return BuildElementLayer(docwin, kind, bytes);
    clip::RasterBlock block;
    std::vector<uint8_t> file;
    if (kind == clip::kReadRaster) {
        if (clip::ReadRasterBlock(bytes.data(), bytes.size(), &block) != 0) return clip::kBadBlock;
        file.assign(bytes.begin() + ptrdiff_t(block.tiffOffset),
                    bytes.begin() + ptrdiff_t(block.tiffOffset + block.tiffSize));
    } else if (kind == clip::kReadBitmap) {
        clip::DibImage dib;
        if (clip::ReadDib(bytes.data(), bytes.size(), &dib) != 0) return clip::kBadBlock;
        file = BitmapFile(dib);
    } else {
        return clip::kBadBlock;
    }
    EEL_OBJECT* paste = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!paste) return clip::kBadBlock;
    int32_t size[2] = {0, 0}, res[2] = {200, 200};
    if (ReadRasterFile(file, &paste->u.paste, size, res) != 0) {
        EEL_DestroyObject(paste);
        return clip::kBadBlock;
    }
    ClipLayer cl;
    cl.kind = kind;
    cl.size[0] = size[0], cl.size[1] = size[1];
    cl.res[0] = res[0], cl.res[1] = res[1];
    EDT_BuildArea* area = AreaOf(docwin);
    cl.layer = area ? DOC_CreateNewLayer(0, 1) : nullptr;
    MPL_Map* map = cl.layer ? ClipLayerMap(cl) : nullptr;
    bool ok = cl.layer && map;
    if (ok && !EditData(cl.layer)) ok = EEL_CreateEdtDesc(cl.layer, 0, VX_HERE) != nullptr;
    EEL_EDTDESC* d = ok ? EditData(cl.layer) : nullptr;
    ok = d && d->root;
    if (ok) {
        const MPL_Rect comp{0, size[0], 0, size[1]};
        MPL_Rect work{}, xwork{};
        ok = MPL_COMPtoWORK(&comp, &work, map) == 0 && MPL_WORKtoXWORK(&work, &xwork) == 0;
        cl.rect = EEL_MER{std::min(xwork.x1, xwork.x2), std::max(xwork.x1, xwork.x2), std::min(xwork.y1, xwork.y2),
                          std::max(xwork.y1, xwork.y2)};
        // The far edges end a page unit inside the raster, as an imported image's do: at
        // the next pixel's edge, a paste laid one to one would be spread over one more
        // column and row and draw the last of each twice.
        PullFarEdgeIn(cl.rect.x1, &cl.rect.x2, map->workPerPageX);
        PullFarEdgeIn(cl.rect.y1, &cl.rect.y2, map->workPerPageY);
    }
    EEL_OBJECT* group = ok ? EEL_AllocObject(EEL_TYPE_GROUP) : nullptr;
    if (group) {
        group->attribute = 0xFFFF;
        group->u.group.mer = cl.rect;
        EEL_SetGroupFlags(group, EEL_GSET_MOV | EEL_GSET_SCL | EEL_GSET_MSK);
        char* name = static_cast<char*>(RMM_CallocName(1, 13, VX_HERE));
        if (name) std::memcpy(name, "Paste Object", 13);
        group->u.group.name = name;
        ok = name != nullptr;
        if (ok && kind == clip::kReadRaster &&
            (clip::IsPolygonKind(block.shape.kind) || clip::IsEllipseKind(block.shape.kind)))
            ok = AddMask(group, block.shape, cl.rect, map);
        paste->flags |= EEL_FLAGS_VIS;
        paste->attribute = 0xFFFF;
        paste->u.paste.rect = cl.rect;
        // Drawn opaque as it was copied, as a raster made a paste is: the file read leaves
        // colour and mode 0, which would draw the paste as an erase box.
        paste->u.paste.colour = 0xFFFFFF, paste->u.paste.rop = 0;
        paste->u.paste.colour2 = 0xFFFFFF, paste->u.paste.rop2 = 0;
        ok = ok && EEL_PutPaste(group, paste, map) != nullptr;
        if (ok) {
            EEL_AppendObject(d->root, group);
            group = nullptr;
            EEL_CalcGroupMer(map, d->root);
        }
    }
    if (group) EEL_DestroyObject(group);
    if (paste) EEL_DestroyObject(paste);
    if (!ok) {
        if (cl.layer) OBJ_DestroyObjectTrace(cl.layer, VX_HERE);
        if (map) MPL_FreeMap(map);
        return clip::kBadBlock;
    }
    MPL_FreeMap(map);
    ISL_SetProperty(cl.layer, DOC_PROP_FORMAT, FMT_EDT);
    ISL_SetProperty(cl.layer, DOC_PROP_SAVE_FORMAT, FMT_EDT);
    ISL_SetProperty(cl.layer, DOC_PROP_LAYER_KIND, 8);
    area->clipboardLayer = cl.layer;
    const int32_t read[9] = {kind, size[0], size[1], res[0], res[1], cl.rect.x1, cl.rect.x2, cl.rect.y1, cl.rect.y2};
    std::memcpy(area->clipboardRead, read, sizeof read);
    return 0;
}

int32_t GetClipboardData(OBJ_Object* docwin) {
    std::vector<uint8_t> bytes;
    const auto frame = VXHANDLE(COM_GetFrameWnd());
    int32_t kind = clip::TakeClipboard(frame, EGF_GetProprietaryClipboardFormat(), &bytes);
    // Elements that do not read leave the copy's pictures of them to paste.
    if (IsElementKind(kind) && BuildClipLayer(docwin, kind, bytes) == 0) return 1;
    if (IsElementKind(kind)) kind = clip::TakeClipboard(frame, 0, &bytes);
    if (!kind) {
        MSG_LogMsg_Named(-1, clip::kNoData, 0, 0, VX_HERE);
        MSG_DispError_Named(0, clip::kBadBlock, MSGID(clip::kBadBlock), 0, 0, VX_HERE);
        return 0;
    }
    if (BuildClipLayer(docwin, kind, bytes) != 0) {
        MSG_DispError_Named(0, clip::kBadBlock, MSGID(clip::kBadBlock), 0, 0, VX_HERE);
        return 0;
    }
    return 1;
}

} // namespace vx::edt

int32_t iEDT_GetClipboardData(OBJ_Object* docwin) {
    if (!vx::edt::IsDocwin(docwin)) return 0;
    return vx::edt::GetClipboardData(docwin);
}
