// Area cut and copy: the area as shown on screen, the text inside it, the area's shape with
// a TIFF of the merged page under it, and the area as a metafile go on the clipboard in
// one opening; a cut then covers the area with the area shape itself, but only once the
// data is really on the clipboard.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "edt_clipblock.h"
#include "edt_cutcopy.h"
#include "edt_entries.h"
#include "edt_poly.h"
#include "edt_symbol.h"
#include "edt_tools.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gmem.h"
#include "os/window.h"
#include "vx/eel_search.h"
#include "vx/egf_gui.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

namespace bm = os::bitmap;
namespace gm = os::gmem;

// The window's pixels under a display rectangle as a 24-bit packed bitmap block; 0 when
// it cannot be made.
gm::HGLOBAL ScreenBlock(COM_GUI* gui, const MPL_Rect& win) {
    if (!gui || !gui->hwnd) return 0;
    const MPL_Point w{std::min(win.x1, win.x2), std::min(win.y1, win.y2)};
    // Both edges of the rectangle belong to it, so the count is the difference plus one: x1 = 10
    // and x2 = 19 give 10 columns. Swapped edges give the same result.
    const int32_t width = std::abs(win.x2 - win.x1) + 1, height = std::abs(win.y2 - win.y1) + 1;
    // The product is taken in 64 bits so that it cannot overflow before the test. The limit is
    // 2^26 pixels; 8192 by 8192 just passes.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 26)) return 0;
    WindowDc dc(gui);
    if (!dc.dc()) return 0;
    const bm::HDC mem = bm::CreateCompatibleDC(dc.dc());
    const bm::HBITMAP bitmap = bm::CreateCompatibleBitmap(dc.dc(), width, height);
    gm::HGLOBAL block = 0;
    if (mem && bitmap) {
        const os::Handle old = bm::SelectObject(mem, bitmap);
        os::gdi::BitBlt(mem, 0, 0, width, height, dc.dc(), w.x, w.y, os::gdi::SRCCOPY);
        // The bitmap has to leave the memory DC before the read below, because GetDIBits requires
        // one that is not selected into a DC.
        bm::SelectObject(mem, old);
        // Read back in the bitmap's own depth, then packed to 24 bits.
        bm::BitmapObject info;
        // A failed query counts as depth 0. Depths other than 24 and 32 get a stride of 0 below,
        // which skips the read and leaves the block 0.
        const int bits = bm::GetObject(bitmap, &info) ? info.bitsPixel : 0;
        bm::BitmapInfoHeader h;
        h.width = width;
        h.height = -height;  // rows from the top
        h.bitCount = uint16_t(bits);
        const size_t stride = (bits == 24 || bits == 32) ? bm::DibRowBytes(width, uint32_t(bits)) : 0;
        std::vector<uint8_t> rows(stride * size_t(height));
        // GetDIBits answers the number of rows it copied; anything short of the full height is
        // dropped rather than put out as a partial picture.
        if (stride && bm::GetDIBits(dc.dc(), bitmap, 0, uint32_t(height), rows.data(), &h, nullptr,
                                    bm::DIB_RGB_COLORS) == height) {
            const size_t packed = size_t(width) * 3;
            std::vector<uint8_t> bgr(packed * size_t(height));
            // The first three bytes of each pixel are kept, and the fourth of a 32-bit pixel is
            // dropped. At 32 bits, the pixel at x = 5 moves from byte 20 of its row to byte 15.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    for (int k = 0; k < 3; ++k)
                        bgr[size_t(y) * packed + size_t(x) * 3 + k] = rows[size_t(y) * stride + size_t(x) * (bits / 8) + k];
            const int dpiX = bm::GetDeviceCaps(dc.dc(), os::gdi::LOGPIXELSX);
            const int dpiY = bm::GetDeviceCaps(dc.dc(), os::gdi::LOGPIXELSY);
            const std::vector<uint8_t> dib = clip::MakeDib24(width, height, bgr.data(), packed, dpiX, dpiY);
            if (!dib.empty())
                block = gm::FromBytes(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE | gm::GMEM_ZEROINIT, dib.data(), dib.size());
        }
    }
    // Reached also when only one of the two was created, so each is tested by itself.
    if (bitmap) bm::DeleteObject(bitmap);
    if (mem) bm::DeleteDC(mem);
    return block;
}

// The text of the elements inside the area, from the page's layers in order.
gm::HGLOBAL TextBlock(Ctx& c, const EEL_MER& mer) {
    std::string text;
    // Children are numbered from 1, and the first missing one ends the walk. A layer without edit
    // data is passed over and does not end it.
    for (int i = 1;; ++i) {
        OBJ_Object* layer = OBJ_GetNthChildTrace(c.page, i, VX_HERE);
        if (!layer) break;
        EEL_EDTDESC* d = EditData(layer);
        if (!d || !d->root) continue;
        // The buffer starts empty for each layer, so one layer's text cannot be added again for
        // the next. Its size must also fit the 16-bit length argument.
        char buffer[4096] = "";
        // The corners are passed as x1, y1, x2, y2, while EEL_MER itself is laid out x1, x2, y1,
        // y2.
        const int16_t n = EEL_ExtractText(buffer, int16_t(sizeof buffer), layer, d->root, 0, mer.x1, mer.y1, mer.x2,
                                          mer.y2);
        if (n > 0 && buffer[0]) text += buffer;
    }
    if (text.empty()) return 0;
    // The extra byte carries the terminating null that CF_TEXT data must end with.
    return gm::FromBytes(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE | gm::GMEM_ZEROINIT, text.c_str(), text.size() + 1);
}

// The area's own extent (its points, or its ellipse's box) in extended work coordinates,
// without the margin its line width adds to the drawn frame.
bool AreaExtent(const EEL_OBJECT* e, EEL_MER* out) {
    // The extent starts inside out, so a shape that contributes no point still has x1 > x2 at the
    // end and is refused there.
    int64_t x1 = INT64_MAX, x2 = INT64_MIN, y1 = INT64_MAX, y2 = INT64_MIN;
    auto take = [&](int64_t x, int64_t y) {
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    };
    if (clip::IsPolygonKind(e->type)) {
        if (!e->u.polygon.points) return false;
        for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) take(e->u.polygon.points[i].x, e->u.polygon.points[i].y);
    } else if (clip::IsEllipseKind(e->type)) {
        const EEL_ELLIPSE& el = e->u.ellipse;
        // The corner is taken as an offset from the centre, of either sign. Centre (100, 50) with
        // corner (130, 70) gives offsets 30 and 20, so the box runs from 70 to 130 and from 30 to
        // 70.
        const int64_t dx = std::llabs(int64_t(el.corner.x) - el.centre.x), dy = std::llabs(int64_t(el.corner.y) - el.centre.y);
        take(el.centre.x - dx, el.centre.y - dy);
        take(el.centre.x + dx, el.centre.y + dy);
    }
    // Catches other element types and empty polygons, and checks the 64-bit limits before they are
    // narrowed. Testing x alone for emptiness is enough, since each point taken sets both axes.
    if (x1 > x2 || x1 < INT32_MIN || x2 > INT32_MAX || y1 < INT32_MIN || y2 > INT32_MAX) return false;
    *out = EEL_MER{int32_t(x1), int32_t(x2), int32_t(y1), int32_t(y2)};
    return true;
}

} // namespace

// A null answer does not mean failure: a copy that succeeded gives null too. Only a cut that added
// its shape to the layer answers an element.
EEL_OBJECT* CutCopyArea(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area, int32_t command) {
    if (!c.area || !area || !c.page) return nullptr;
    if (!layer) layer = FirstLayer(c.page);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!map) return nullptr;
    // The previous cursor is kept and put back at the end; there must be no return between the two
    // calls.
    const int32_t cursor = SetCursor(c, layer, 194);
    EEL_MER mer{};
    EEL_OBJECT* added = nullptr;
    if (AreaExtent(area, &mer)) {
        // Two opposite corners are converted and then sorted, so the display rectangle is in order
        // even if the map turns or mirrors an axis.
        const MPL_Point a = ToWindow(map, MPL_Point{mer.x1, mer.y1}), b = ToWindow(map, MPL_Point{mer.x2, mer.y2});
        const MPL_Rect disp{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        const clip::Put blocks[] = {
            {os::clipboard::CF_DIB, ScreenBlock(c.gui, disp)},
            {os::clipboard::CF_TEXT, TextBlock(c, mer)},
            {clip::RasterFormat(), RasterBlock(c, layer, map, area, mer)},
            {os::clipboard::CF_ENHMETAFILE, MetafileBlock(c, disp)},
        };
        // A call that reports success with nothing but empty blocks must not count as placed, or a
        // cut would go ahead with no data behind it.
        const bool any = std::any_of(std::begin(blocks), std::end(blocks), [](const clip::Put& b) { return b.data != 0; });
        const bool placed = clip::rast_PutOnClipboard(VXHANDLE(COM_GetFrameWnd()), blocks, std::size(blocks)) == 0 && any;
        // Without the data on the clipboard a cut would erase what is nowhere else.
        if (placed && command == EDT_EDIT_CUT && !c.area->measurementMode) {
            EEL_EDTDESC* d = EditData(layer);
            if (d && d->root && (added = EEL_PutObject(d->root, area, map)) != nullptr) {
                added->flags = (added->flags & ~(3u << 10)) | EEL_FLAGS_STA;
                MarkErased(added);
                d->open1 = 1;
                if (c.gui && c.gui->hwnd) {
                    // The far edges of a window rectangle are exclusive, hence 2 there and 1 at
                    // the near edges. A span of 10 to 19 becomes 9 to 21, which repaints pixels 9
                    // to 20, one beyond the area on each side.
                    os::window::Rect wr{disp.x1 - 1, disp.y1 - 1, disp.x2 + 2, disp.y2 + 2};
                    os::window::InvalidateRect(c.gui->hwnd, &wr, false);
                }
            }
        }
    }
    SetCursor(c, layer, cursor);
    return added;
}

int32_t CutCopySelection(Ctx& c, OBJ_Object* layer, int32_t command) {
    if (!c.area || !layer || !c.page) return -1;
    int32_t r = -1;
    // Measurement mode refuses the copy as well as the cut here, while an area copy is still
    // allowed in it.
    if (!c.area->measurementMode && EEL_ObjectsSelected(layer)) {
        const MPL_Map* map = LayerMap(c.docwin, layer);
        const int32_t cursor = SetCursor(c, layer, 194);
        EEL_MER mer{};
        EEL_GetSelectedObjectsMer(layer, &mer);
        // An inside-out extent means there is no frame to picture, and the result stays -1.
        if (map && mer.x1 <= mer.x2 && mer.y1 <= mer.y2) {
            // The elements as the vector hub writes them; absent with the hub.
            os::gmem::HGLOBAL own = 0;
            const std::vector<uint8_t> symbol = SymbolBytes(layer, "clipboard symbol", "temp");
            if (!symbol.empty())
                own = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE | os::gmem::GMEM_DDESHARE, symbol.data(), symbol.size());
            // The selection's frame gives the pictures of it the other formats hold.
            EEL_OBJECT* box = EEL_AllocObject(3);
            EEL_POINT pts[4] = {{mer.x1, mer.y1}, {mer.x2, mer.y1}, {mer.x2, mer.y2}, {mer.x1, mer.y2}};
            gm::HGLOBAL screen = 0, raster = 0, meta = 0;
            // Without the frame element the three pictures stay 0, but the symbol and the text can
            // still be put.
            if (box) {
                box->u.polygon.points = pts;
                box->u.polygon.pointCount = 4;
                const MPL_Point a = ToWindow(map, MPL_Point{mer.x1, mer.y1}), b = ToWindow(map, MPL_Point{mer.x2, mer.y2});
                const MPL_Rect disp{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
                screen = ScreenBlock(c.gui, disp);
                raster = RasterBlock(c, layer, map, box, mer);
                meta = MetafileBlock(c, disp);
                // The points are a local array only lent to the element. They are detached first
                // so that destroying it never meets a pointer into the stack.
                box->u.polygon.points = nullptr;
                box->u.polygon.pointCount = 0;
                EEL_DestroyObject(box);
            }
            uint32_t format = EGF_GetProprietaryClipboardFormat();
            // The format is registered on first use. If that fails too, the symbol is left out of
            // the table and the other formats still go out.
            if (!format) format = EGF_RegisterProprietaryClipboardFormat();
            const clip::Put blocks[] = {
                {os::clipboard::CF_DIB, screen},
                {os::clipboard::CF_TEXT, TextBlock(c, mer)},
                {format, format ? own : 0},
                {clip::RasterFormat(), raster},
                {os::clipboard::CF_ENHMETAFILE, meta},
            };
            // With no format the table holds 0 in place of the symbol, so its block is not handed
            // over and has to be freed here.
            if (own && !format) gm::GlobalFree(own);
            const bool any = std::any_of(std::begin(blocks), std::end(blocks), [](const clip::Put& b) { return b.data != 0; });
            r = clip::rast_PutOnClipboard(VXHANDLE(COM_GetFrameWnd()), blocks, std::size(blocks)) == 0 && any ? 0 : -1;
            // A cut removes only what the clipboard holds now.
            if (r == 0 && command == EDT_EDIT_CUT) {
                // This comes before the delete, while the selected elements still exist to be
                // drawn for.
                DrawGroupHighlights(c, layer);
                EEL_DeleteSelectedObjects(LayerView(c.docwin, layer));
                if (c.gui && c.gui->hwnd) {
                    // Uses the extent measured before the delete, as the selection it came from is
                    // gone by now.
                    const MPL_Point a = ToWindow(map, MPL_Point{mer.x1, mer.y1}), b = ToWindow(map, MPL_Point{mer.x2, mer.y2});
                    os::window::Rect wr{std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 2,
                                        std::max(a.y, b.y) + 2};
                    os::window::InvalidateRect(c.gui->hwnd, &wr, false);
                }
                if (EEL_EDTDESC* d = EditData(layer)) {
                    // The deleted elements may have set the edges of the root group, so its extent
                    // is worked out again from what remains.
                    EEL_CalcGroupMer(map, d->root);
                    d->open1 = 1;
                }
            }
        }
        SetCursor(c, layer, cursor);
    }
    // Runs whether or not anything was put: every call past the first guard ends with the select
    // tool current, refreshed if it already was and chosen otherwise.
    if (VIW_GetCurrentGroupTool(c.docwin) == EDT_GROUP_SELECT) COM_UI_Refresh(c.docwin);
    else EDT_SelectTool(c.gui, layer, EDT_GROUP_SELECT);
    return r;
}

bool ClipboardHasData() {
    namespace cb = os::clipboard;
    // A format of 0 means none is registered, and it is then not asked for. Text, a raster block
    // or a metafile alone does not count as data.
    const uint32_t own = EGF_GetProprietaryClipboardFormat();
    return (own && cb::IsClipboardFormatAvailable(own)) || cb::IsClipboardFormatAvailable(cb::CF_DIB);
}

int32_t rast_CutCopySelection(Ctx& c, OBJ_Object* layer, int32_t command) { return CutCopySelection(c, layer, command); }
bool rast_ClipboardHasData() { return ClipboardHasData(); }

} // namespace vx::edt

int32_t iEDT_DestroyProprietaryClipboardData(void*) { return 0; }

// The view descriptor is ignored. Null is also the answer when the window does not resolve, so a
// caller cannot tell that from a finished copy.
VX_EXPORT void* iEDT_CutCopyArea(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* area, int32_t command, SEL_DSP*) {
    vx::edt::Ctx c;
    if (!vx::edt::Resolve(gui, &c)) return nullptr;
    return vx::edt::CutCopyArea(c, layer, area, command);
}
