// The thumbnail window: one picture per page of the linked document window's document in a
// list view, rebuilt lazily; a click shows that page in the document window.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/menu.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/mpl.h"
#include "vx/res.h"
#include "vx/sel_bmap.h"

namespace win = os::window;
namespace bmp = os::bitmap;

namespace vx::views {
namespace {

// Written by Create and zeroed by DestroyHook. Record checks it, so a record that is not set up
// yet or is already torn down reads as no window at all.
constexpr uint32_t kThumbMagic = 0x424D4854;  // "THMB"
constexpr MSGID kMsgNoMemory = 1273, kMsgPrefix = 2552;
constexpr int32_t kListId = 1000000;
// Posted by the two functions that open the window, so the first pictures are built from the
// message loop, once the window is registered and linked.
constexpr uint32_t kMsgUpdate = 0x0400 + 19;  // 1043
constexpr uint32_t kDisplayChange = 0x007E, kInitMenu = 0x0116, kInitMenuPopup = 0x0117;
constexpr uintptr_t kAlignLeft = 1, kAlignTop = 2, kSnapToGrid = 5;  // how LVM_ARRANGE lines the items up

// The pictures of one build, one per page; a page without a picture keeps none (its
// placeholder).
struct ThumbImages {
    // The index is the page's place in the document and also the image number of its list item. A
    // failed page therefore stays in as a null entry; leaving it out would shift the later
    // pictures onto the wrong labels.
    std::vector<SEL_BMAP*> pictures;
    int32_t width = 0, height = 0;
    // The set owns its bitmaps. The list view is handed a bare pointer to the set, so it must be
    // given another set, or none, before this one is deleted.
    ~ThumbImages() {
        for (SEL_BMAP* b : pictures)
            if (b) SEL_BMAP_Free(b);
    }
};

// Private data of a thumbnail window object (type 391), in the order of its fields.
struct ThumbRecord {
    uint32_t magic;
    VXHANDLE list;
    // 1 is a single row, 2 a single column, 3 tiles of a configured size. The menu commands 1446
    // to 1448 follow the same order.
    int32_t mode;
    VXHANDLE memoryDc;
    // Counted from one, with 0 for no page yet; list items count from zero, hence the "- 1"
    // wherever this is sent to the list.
    int32_t current;
    int32_t thumbW, thumbH;
    // The client size last used in modes 1 and 2, without borders or caption. Both share the one
    // pair, and SetMode swaps its sides when the strip turns.
    int32_t stripW, stripH;
    int32_t mosaicW, mosaicH;
    CFG_Measure size;
    // With 2, BuildImages does not load page data before asking for a picture; 1 loads each page
    // first.
    int32_t loadMode;
    // Holds a counted reference, taken and given back in viw_LinkThumbnailWin, and released in
    // DestroyHook if it is still set then.
    OBJ_Object* linked;
    // Set by whatever makes the pictures outdated and cleared by Rebuild. Setting it draws
    // nothing: the work waits for the next VIW_UpdateThumbnailWin.
    int32_t stale;
    // While set, VIW_InvalidateThumbnailWin drops its calls instead of remembering them.
    int32_t busy;
    // The number of entries in pictures, nulls included, and so the number of list items AddItems
    // makes.
    int32_t images;
    ThumbImages* pictures;
};

// Shared by the whole module rather than kept per window, which fits because one thumbnail window
// is registered at a time.
struct ThumbState {
    bool registered = false;
    win::WndProc listProc = nullptr;  // the list view's own procedure, under ours
    bool framed = false;              // the current-page frame is on the list
    win::Rect frame{};
    VXHANDLE listFont = 0;            // the list's font, ours to delete
};
ThumbState g_thumb;

const CFG_InitialWindowSettings* Windows() {
    return static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}

ThumbRecord* Record(OBJ_Object* o) {
    auto* t = static_cast<ThumbRecord*>(WindowRecord(o, OBJ_TYPE_THUMBWIN, sizeof(ThumbRecord)));
    return t && t->magic == kThumbMagic ? t : nullptr;
}
// The object lives in the window's pointer-sized slot.
OBJ_Object* ObjectOf(VXHANDLE window) {
    // The slot is zero until Create fills it and again after WM_DESTROY, so messages outside that
    // span find no object.
    return window ? reinterpret_cast<OBJ_Object*>(win::GetWindowLongPtr(window, win::GWLP_USERDATA)) : nullptr;
}

// One and a half times the icon-title font's height, which is the first four bytes of the font
// structure. The height is usually negative, hence the absolute value: the fallback of -11 gives
// 33 / 2 = 16 pixels.
int32_t LabelHeight() {
    unsigned char font[60] = {};
    int32_t h = -11;
    if (win::SystemParametersInfo(win::SPI_GETICONTITLELOGFONT, sizeof font, font, 0)) memcpy(&h, font, sizeof h);
    return int32_t(std::abs(int64_t(h)) * 3 / 2);
}
int32_t FrameWidth() { return 2 * win::GetSystemMetrics(win::SM_CXFRAME); }
int32_t FrameHeight() { return win::GetSystemMetrics(win::SM_CYCAPTION) + 2 * win::GetSystemMetrics(win::SM_CYFRAME); }

// The list's font: the icon-title font in the current language's character set; a new
// language gets a new one.
void SetListFont(VXHANDLE list) {
    uint8_t raw[os::font::kLogFontBytes] = {};
    os::font::LogFontA lf;
    if (win::SystemParametersInfo(win::SPI_GETICONTITLELOGFONT, sizeof raw, raw, 0)) lf = os::font::ReadLogFont(raw);
    else lf.height = -11;
    lf.charSet = uint8_t(MSG_QueryCurrentLanguageInt(12));
    // The list is switched to the new font before the old one is deleted, so it does not go on
    // drawing with a deleted handle.
    const VXHANDLE font = os::font::CreateFontIndirectA(&lf);
    if (list) win::SendMessage(list, os::controls::WM_SETFONT, uintptr_t(font), 1);
    if (g_thumb.listFont) os::gdi::DeleteObject(g_thumb.listFont);
    g_thumb.listFont = font;
}

// The largest extent of the linked document's objects shown in the window, and its pages.
void PageSizes(OBJ_Object* docwin, int32_t* w, int32_t* h, int32_t* n) {
    *w = *h = 1;
    *n = 0;
    // Any page leads to its document by climbing parents until there is none. With no page shown,
    // the outputs stay at 1, 1 and 0, and the zero count makes VIW_CalcThumbnailSize return an
    // empty size.
    OBJ_Object* page = docwin ? ShownPage(docwin) : nullptr;
    OBJ_Object* doc = page;
    while (doc && OBJ_GetParentTrace(doc, VX_HERE)) doc = OBJ_GetParentTrace(doc, VX_HERE);
    if (!doc) return;
    *n = int32_t(std::max<VXLPARAM>(DOC_Get(doc, DOC_GET_PAGE_COUNT, 0, 0), 0));
    // The list is made for this call and destroyed at the end; the pages in it are only looked at.
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_PAGE_LIST, 0, 0));
    for (int32_t i = 0, c = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < c; ++i) {
        OBJ_Object* p = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        const auto* e = p ? reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin, p, DOC_VIEW_WORK_RECT)) : nullptr;
        // The rectangle runs left, right, top, bottom. An all-zero one carries no size and is
        // skipped, though its page still counts in n.
        if (!e || (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0)) continue;
        // Both edges belong to the page, so 0 to 2479 is 2480 wide. The 64-bit difference cannot
        // overflow before it is clamped back.
        const int64_t ew = int64_t(e[1]) - e[0] + 1, eh = int64_t(e[3]) - e[2] + 1;
        *w = int32_t(std::clamp<int64_t>(std::max<int64_t>(*w, ew), 1, INT32_MAX));
        *h = int32_t(std::clamp<int64_t>(std::max<int64_t>(*h, eh), 1, INT32_MAX));
    }
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
}

// The configured tile size in pixels of the list's device, held between 1 and 4096. A conversion
// that yields no finite number falls back to 64.
int32_t MosaicPixels(ThumbRecord* t) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.dc = t->memoryDc;
    g.hwnd = t->list;
    const MPL_Meas from{t->size.unit, t->size.value};
    MPL_Meas to{MPL_UNIT_PIXELS, 0};
    MPL_XlatMEAStoMEAS_DEV(&g, &from, &to);
    return std::isfinite(to.value) ? int32_t(std::clamp(to.value, 1.0, 4096.0)) : 64;
}

// The order matters: the items go first, then the list lets go of the image set, and only then is
// the set deleted, since the list holds a plain pointer to it.
void ClearList(ThumbRecord* t) {
    win::SendMessage(t->list, win::LVM_DELETEALLITEMS, 0, 0);
    win::SendMessage(t->list, win::LVM_SETIMAGELIST, 0, 0);
    delete t->pictures;
    t->pictures = nullptr;
    t->images = 0;
}

// Builds a complete new set before touching the old one, so the list has valid pictures
// throughout. Callers must have checked that a document window is linked.
void BuildImages(ThumbRecord* t) {
    auto* made = new ThumbImages;
    made->width = t->thumbW, made->height = t->thumbH;
    OBJ_Object* page = ShownPage(t->linked);
    OBJ_Object* doc = page;
    while (doc && OBJ_GetParentTrace(doc, VX_HERE)) doc = OBJ_GetParentTrace(doc, VX_HERE);
    auto* p = doc ? reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_FIRST_PAGE, 0, 0)) : nullptr;
    // The bound of 1048576 steps ends the walk even if the chain of next pages runs in a circle.
    for (int guard = 0; p && guard < (1 << 20); ++guard) {
        // A page the window has not shown yet is loaded and placed as the window would, and
        // gets its view there to be drawn through.
        if (t->loadMode != 2 && DOC_LoadAllData(p) == 0) {
            PlaceRasterLayers(p);
            if (!ISL_GetViewProperty(t->linked, p, DOC_VIEW_DISPLAY_PARAMS)) DOC_NewView(t->linked, p);
        }
        // A null result is stored as well, to keep entry and page number in step.
        made->pictures.push_back(ISL_GetPageThumbnail(t->linked, p, t->thumbW, t->thumbH, t->loadMode));
        p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0));
    }
    // The list takes the new set before the old one is freed; the other way round it could paint
    // from deleted memory.
    win::SendMessage(t->list, win::LVM_SETIMAGELIST, 0, VXLPARAM(made));
    delete t->pictures;
    t->pictures = made;
    t->images = int32_t(made->pictures.size());
}

// Recreates the items from the page count alone, without touching the pictures, so a language
// change can renew the labels cheaply. Without the configured prefix the first label is just " 1".
void AddItems(ThumbRecord* t) {
    win::SendMessage(t->list, win::LVM_DELETEALLITEMS, 0, 0);
    char prefix[16] = {};
    if (CFG_UIconfigured(24)) MSG_LoadStringEx(0, kMsgPrefix, prefix, 11);
    for (int32_t i = 0; i < t->images; ++i) {
        char label[48];
        snprintf(label, sizeof label, "%s %d", prefix, i + 1);
        win::LvItem item;
        item.mask = win::LVIF_TEXT | win::LVIF_IMAGE;
        item.item = i;
        item.image = i;
        item.text = label;
        win::SendMessage(t->list, win::LVM_INSERTITEM, 0, VXLPARAM(&item));
    }
}

// The mark is cleared before the work starts, so an invalidation that arrives during the build
// sets it again and is honoured at the next update.
void Rebuild(ThumbRecord* t) {
    t->stale = 0;
    if (!t->linked || !ShownPage(t->linked)) {
        ClearList(t);
        win::InvalidateRect(t->list, nullptr, false);
        return;
    }
    win::Rect c{};
    win::GetClientRect(t->list, &c);
    int32_t W = 1, H = 1, n = 0;
    PageSizes(t->linked, &W, &H, &n);
    VIW_CalcThumbnailSize(t->mode, c.right, c.bottom, W, H, n, LabelHeight(), MosaicPixels(t), &t->thumbW, &t->thumbH);
    // Covers a document without pages and a window too small for any picture; the list is emptied
    // in place of building zero-sized bitmaps.
    if (n == 0 || t->thumbW <= 0 || t->thumbH <= 0) {
        ClearList(t);
        return;
    }
    const int32_t L = LabelHeight();
    // The 10-pixel gap is added along the directions in which items follow each other. With a
    // label height of 16 and a picture of 100 by 140, the spacing is 110 by 156 in a row, 100 by
    // 166 in a column and 110 by 166 for tiles.
    const int32_t sx = t->mode == 2 ? t->thumbW : t->thumbW + 10, sy = t->mode == 1 ? L + t->thumbH : L + t->thumbH + 10;
    win::SendMessage(t->list, win::LVM_SETICONSPACING, 0, VXLPARAM((uint32_t(sy) << 16) | uint16_t(sx)));
    BuildImages(t);
    AddItems(t);
    win::SendMessage(t->list, win::LVM_ARRANGE, t->mode == 1 ? kAlignLeft : t->mode == 2 ? kAlignTop : kSnapToGrid, 0);
    if (t->current > 0) win::SendMessage(t->list, win::LVM_ENSUREVISIBLE, t->current - 1, 0);
}

void EraseFrame(ThumbRecord* t);

// A click beside the items arrives as -1 and does nothing. The frame comes off first, while the
// pixels under it are still those it was drawn on.
void Click(ThumbRecord* t, int32_t item) {
    if (item < 0 || !t->linked) return;
    EraseFrame(t);
    t->current = item + 1;
    // Showing the page can raise invalidations for this very document; held off here, they do not
    // mark the pictures stale, and BuildImages renews them directly at the size already worked
    // out.
    t->busy = 1;
    CSL_PageGoto(t->linked, item + 1);
    BuildImages(t);
    t->busy = 0;
    win::SendMessage(t->list, win::LVM_ENSUREVISIBLE, item, 0);
}

// Saves both layouts at once: the current mode's rectangle from the window itself, the other one
// rebuilt from its remembered client size at the same corner. It needs a live window, so
// WM_DESTROY calls it before anything is released.
void StoreSettings(VXHANDLE window, ThumbRecord* t) {
    const CFG_InitialWindowSettings* s = Windows();
    win::Rect r{};
    if (!s || !win::GetWindowRect(window, &r)) return;
    // Starting from the present settings leaves the fields not set here as they were.
    CFG_InitialWindowSettings copy = *s;
    copy.thumbnailsDisplayMode = t->mode;
    copy.thumbnailsPageLoadMode = t->loadMode;
    copy.thumbnailSize = t->size;
    const int32_t here[4] = {r.left, r.right, r.top, r.bottom};
    const int32_t fw = FrameWidth(), fh = FrameHeight();
    if (t->mode == 3) {
        memcpy(copy.thumbnailsTileModeRect, here, sizeof here);
        // Turns a client size back into an outer rectangle with inclusive edges. With left 100, a
        // strip width of 400 and borders of 16, right is 515, and Create computes 515 - 100 - 16 +
        // 1 = 400 again.
        const int32_t strip[4] = {r.left, r.left + t->stripW + fw - 1, r.top, r.top + t->stripH + fh - 1};
        memcpy(copy.thumbnailsRect, strip, sizeof strip);
    } else {
        memcpy(copy.thumbnailsRect, here, sizeof here);
        const int32_t tile[4] = {r.left, r.left + t->mosaicW + fw - 1, r.top, r.top + t->mosaicH + fh - 1};
        memcpy(copy.thumbnailsTileModeRect, tile, sizeof tile);
    }
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

void Resize(ThumbRecord* t, int32_t w, int32_t h) {
    win::SetWindowPos(t->list, 0, 0, 0, w, h, win::SWP_NOZORDER | win::SWP_NOMOVE);
    if (t->mode == 3) t->mosaicW = w, t->mosaicH = h;
    else t->stripW = w, t->stripH = h;
    // Tiles take their size from the configured measure, so a new client size does not change
    // them. Without pictures there is nothing to adjust, and the first build is left to the update
    // message.
    if (!t->pictures || t->mode == 3) return;
    int32_t W = 1, H = 1, n = 0, tw = 0, th = 0;
    PageSizes(t->linked, &W, &H, &n);
    VIW_CalcThumbnailSize(t->mode, w, h, W, H, n, LabelHeight(), MosaicPixels(t), &tw, &th);
    // Rebuilding only on a changed picture size spares remaking every page for each step of a
    // drag.
    if (tw != t->thumbW || th != t->thumbH) Rebuild(t);
}

void SetMode(VXHANDLE window, ThumbRecord* t, int32_t mode) {
    if (mode == t->mode) return;
    // Read before the mode is overwritten, since it asks about the old mode as well as the new
    // one.
    const bool mosaic = mode == 3 || t->mode == 3;
    t->mode = mode;
    int32_t w = t->mosaicW, h = t->mosaicH;
    if (mode != 3) {
        // The long side lies across for a row and upright for a column: a strip of 400 by 180
        // becomes 180 by 400 and back.
        const int32_t big = std::max(t->stripW, t->stripH), small = std::min(t->stripW, t->stripH);
        w = mode == 1 ? big : small;
        h = mode == 1 ? small : big;
    }
    w += FrameWidth();
    h += FrameHeight();
    // A strip turned across keeps its corner unless it would pass the full screen: then it
    // moves back in, never past the screen's left or top, and a column never grows taller
    // than the screen.
    win::Rect r{};
    win::GetWindowRect(window, &r);
    int32_t x = r.left, y = r.top;
    if (mode == 1) {
        const int32_t cx = win::GetSystemMetrics(win::SM_CXFULLSCREEN);
        if (x + w > cx) x = std::max(cx - w, 0);
    } else if (mode == 2) {
        const int32_t cy = win::GetSystemMetrics(win::SM_CYFULLSCREEN);
        if (y + h > cy) {
            y = std::max(cy - h, 0);
            h = std::min(h, cy);
        }
    }
    // Sends WM_SIZE, so Resize runs inside this call and files the size under the new mode; that
    // is why the mode is already set. Resize also rebuilds a turned strip where its picture size
    // changes.
    win::SetWindowPos(window, 0, x, y, w, h, win::SWP_NOZORDER);
    win::SendMessage(t->list, win::LVM_ARRANGE, mode == 1 ? kAlignLeft : mode == 2 ? kAlignTop : kSnapToGrid, 0);
    // Resize returns early for tiles, so a change into or out of them is rebuilt here.
    if (mosaic) Rebuild(t);
}

// The frame around the current page's picture, drawn in exclusive-or so that drawing it
// again takes it off.
void DrawFrame(ThumbRecord* t, const win::Rect& r) {
    bmp::HDC dc = bmp::GetDC(t->list);
    if (!dc) return;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    os::gdi::HPEN pen = os::gdi::CreatePen(0, 3, s ? s->highlightBoxColour : 0x0000FF);
    // The former pen and brush are put back before the pen is deleted, because a pen still
    // selected into a context cannot be deleted. The null brush leaves the picture inside the
    // frame untouched.
    os::gdi::HGDIOBJ op = os::gdi::SelectObject(dc, pen),
                     ob = os::gdi::SelectObject(dc, os::gdi::GetStockObject(os::gdi::NULL_BRUSH));
    // The mode follows the context's background colour, not a pixel under the frame: the
    // frame itself changes those, and the erasing pass must combine as the drawing one did.
    const uint32_t back = os::gdi::GetBkColor(dc);
    // Each mode shows the pen's own colour on its background and undoes itself when repeated. On
    // white, red 0x0000FF gives 0xFFFF00 by exclusive-or, and inverting that gives 0x0000FF again;
    // on black the plain exclusive-or already does.
    const int rop = os::gdi::SetROP2(dc, (back & 0xFFFFFF) == 0 ? os::gdi::R2_XORPEN : os::gdi::R2_NOTXORPEN);
    os::gdi::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    os::gdi::SetROP2(dc, rop);
    os::gdi::SelectObject(dc, op);
    os::gdi::SelectObject(dc, ob);
    os::gdi::DeleteObject(pen);
    bmp::ReleaseDC(t->list, dc);
}
// Draws the stored rectangle a second time, which restores the pixels only if nothing has moved or
// repainted them since. The flag stops a second erase from putting the frame back.
void EraseFrame(ThumbRecord* t) {
    if (g_thumb.framed) DrawFrame(t, g_thumb.frame);
    g_thumb.framed = false;
}

int32_t CurrentNumber(ThumbRecord* t) {
    OBJ_Object* page = t->linked ? ShownPage(t->linked) : nullptr;
    return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0;
}

// After the list view painted: the current page followed and framed.
void AfterListPaint(ThumbRecord* t) {
    // The old frame is forgotten here, not erased: another exclusive-or pass over freshly painted
    // pixels would draw it.
    g_thumb.framed = false;
    if (!t->pictures || t->images == 0) return;
    const int32_t n = CurrentNumber(t);
    // This is how a page change made in the document window reaches the list: the next paint
    // notices the new number and scrolls to it.
    if (n != t->current && n > 0) {
        t->current = n;
        win::SendMessage(t->list, win::LVM_ENSUREVISIBLE, n - 1, 0);
    }
    // The document may have more pages now than at the last build, and then the current one has no
    // item to frame.
    if (t->current < 1 || t->current > t->images) return;
    win::Rect r{};
    // On the way in, the left field tells the list view which part of the item is wanted; the
    // answer overwrites it.
    r.left = win::LVIR_ICON;
    if (!win::SendMessage(t->list, win::LVM_GETITEMRECT, t->current - 1, VXLPARAM(&r))) return;
    r.left += 5;
    if (t->mode == 2) r.right += 10;
    g_thumb.frame = r;
    DrawFrame(t, r);
    g_thumb.framed = true;
}

// Put over the list view's own procedure to keep the frame right: off before a scroll shifts the
// pixels, on again after each paint. The record is found through the parent window, and without
// one the messages simply pass through.
intptr_t ListProc(win::HWND list, uint32_t m, uintptr_t wp, intptr_t lp) {
    ThumbRecord* t = Record(ObjectOf(win::GetParent(list)));
    if (t && m == win::LVM_SCROLL) EraseFrame(t);
    const intptr_t r = g_thumb.listProc ? win::CallWindowProc(g_thumb.listProc, list, m, wp, lp)
                                        : win::DefWindowProc(list, m, wp, lp);
    if (t && m == win::WM_PAINT) AfterListPaint(t);
    return r;
}

// Windows disables the owner while a modal dialog is open, so this serves as the test for one.
// Without a frame window the answer is false.
bool FrameDisabled() {
    const VXHANDLE f = COM_GetFrameWnd();
    return f && !win::IsWindowEnabled(f);
}

// Popup menu 7 of the UI configuration, the current mode and the page-load mode marked.
void Popup(VXHANDLE window, ThumbRecord* t, int32_t x, int32_t y) {
    OBJ_Object* popup = CFG_GetPopupMenu(7);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    VXHANDLE menu = os::menu::CreatePopupMenu();
    if (!menu) return;
    if (items) RES_BuildSingleMenu(menu, items, 1, 0);
    // Modes 1 to 3 map onto the commands 1446 to 1448, so mode 2 marks 1447.
    os::menu::CheckMenuRadioItem(menu, 1446, 1448, 1445 + t->mode, os::menu::MF_BYCOMMAND);
    os::menu::CheckMenuItem(menu, 1449, os::menu::MF_BYCOMMAND | (t->loadMode == 2 ? uint32_t(os::menu::MF_CHECKED) : 0));
    win::Point p{x, y};
    // The click comes in client coordinates, while the menu is placed in screen coordinates. The
    // choice then arrives as WM_COMMAND at this window.
    win::ClientToScreen(window, &p);
    os::menu::TrackPopupMenu(menu, os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
    os::menu::DestroyMenu(menu);
}

// Runs when the object is destroyed. WM_DESTROY has normally emptied the link and the pictures by
// then, leaving the memory context; an object that goes another way is released completely here.
VXSTATUS DestroyHook(OBJ_Object* o) {
    if (ThumbRecord* t = Record(o)) {
        if (t->linked) OBJ_DestroyObjectTrace(t->linked, VX_HERE);
        t->linked = nullptr;
        delete t->pictures;
        t->pictures = nullptr;
        if (t->memoryDc) bmp::DeleteDC(t->memoryDc);
        t->magic = 0;
    }
    return 0;
}

// Called from WM_CREATE. Any result but 0 becomes -1 there, which makes Windows abandon the window
// and CreateWindowEx return null.
int32_t Create(VXHANDLE window) {
    OBJ_SetDestroyHook(OBJ_TYPE_THUMBWIN, DestroyHook);
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_THUMBWIN, OBJ_CREATE_COUNTED | OBJ_CREATE_ID,
                                          int32_t(sizeof(ThumbRecord)), &priv, VX_HERE);
    if (!o || !priv) {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        MSG_LogMsgLine(kMsgNoMemory, 0, 0);
        return -1;
    }
    auto* t = static_cast<ThumbRecord*>(priv);
    memset(static_cast<void*>(t), 0, sizeof *t);
    t->magic = kThumbMagic;
    // Stored before the list is made, so that messages sent while it is created, and later
    // ListProc, can reach the record.
    win::SetWindowLongPtr(window, win::GWLP_USERDATA, reinterpret_cast<intptr_t>(o));
    win::Rect c{};
    win::GetClientRect(window, &c);
    t->list = win::CreateWindowEx(0, "SysListView32", "",
                                  win::WS_CHILD | win::WS_VISIBLE | win::LVS_ICON | win::LVS_SINGLESEL |
                                      win::LVS_NOLABELWRAP,
                                  0, 0, c.right, c.bottom, window, kListId, 0, nullptr);
    if (t->list)
        g_thumb.listProc = reinterpret_cast<win::WndProc>(
            win::SetWindowLongPtr(t->list, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ListProc)));
    g_thumb.framed = false;
    SetListFont(t->list);
    const CFG_InitialWindowSettings* s = Windows();
    // A mode outside 1 to 3 falls back to the row; other code relies on that range, for instance
    // when marking the menu.
    t->mode = s && s->thumbnailsDisplayMode >= 1 && s->thumbnailsDisplayMode <= 3 ? s->thumbnailsDisplayMode : 1;
    t->size = s ? s->thumbnailSize : CFG_Measure{MPL_UNIT_INCH, 1.0};
    t->loadMode = s && s->thumbnailsPageLoadMode == 2 ? 2 : 1;
    t->stale = 1;
    if (bmp::HDC dc = bmp::GetDC(t->list)) {
        t->memoryDc = bmp::CreateCompatibleDC(dc);
        bmp::ReleaseDC(t->list, dc);
    }
    const int32_t fw = FrameWidth(), fh = FrameHeight();
    if (s) {
        // Stored edges are inclusive, hence the + 1, and the borders come off to leave the client
        // size. Without settings these stay zero until the first WM_SIZE.
        t->stripW = s->thumbnailsRect[1] - s->thumbnailsRect[0] - fw + 1;
        t->stripH = s->thumbnailsRect[3] - s->thumbnailsRect[2] - fh + 1;
        t->mosaicW = s->thumbnailsTileModeRect[1] - s->thumbnailsTileModeRect[0] - fw + 1;
        t->mosaicH = s->thumbnailsTileModeRect[3] - s->thumbnailsTileModeRect[2] - fh + 1;
    }
    return t->list ? 0 : -1;
}

} // namespace

int32_t LinkThumbnail(OBJ_Object* docwin) {
    OBJ_Object* o = ObjectOf(COM_GetThumbnailWnd());
    if (!Record(o)) return 0;
    return viw_LinkThumbnailWin(o, docwin);
}

// A snapshot that stays all zero when no thumbnail window is open. The handles and the linked
// object are lent without an added reference.
ThumbnailView ThumbnailState() {
    ThumbnailView v{};
    if (ThumbRecord* t = Record(ObjectOf(COM_GetThumbnailWnd()))) {
        v.list = t->list;
        v.mode = t->mode;
        v.width = t->thumbW, v.height = t->thumbH;
        v.images = t->images;
        v.stale = t->stale != 0;
        v.linked = t->linked;
        v.font = g_thumb.listFont;
        if (t->pictures)
            for (SEL_BMAP* b : t->pictures->pictures) v.placeholders += b ? 0 : 1;
    }
    return v;
}

// A plain flag, not a counter: one call with false ends the hold, however many calls with true
// came before.
void SetThumbnailBusy(bool busy) {
    if (ThumbRecord* t = Record(ObjectOf(COM_GetThumbnailWnd()))) t->busy = busy ? 1 : 0;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Finds the picture size for a client area of a by b, given the largest page W by H, n pages and
// label height L. Strips use the size that fits without a scroll bar, or else make room for the
// bar.
VX_EXPORT void VIW_CalcThumbnailSize(int32_t mode, int32_t a, int32_t b, int32_t W, int32_t H, int32_t n, int32_t L,
                                     int32_t mosaic, int32_t* tw, int32_t* th) {
    *tw = *th = 0;
    // An empty document shows an empty list: no page count to divide by.
    if (n <= 0 || W <= 0 || H <= 0) return;
    const int64_t w = W, h = H, pages = n;
    auto out = [&](int64_t x, int64_t y) {
        *tw = int32_t(std::clamp<int64_t>(x, 0, INT32_MAX));
        *th = int32_t(std::clamp<int64_t>(y, 0, INT32_MAX));
    };
    if (mode == 1) {
        // With a page of 300 by 500, b = 200 and L = 16, the height is 175 and the width 105.
        // Three pages need 3 * 115 + 8 = 353, which fits a = 420.
        const int64_t t = int64_t(b) - L - 9, s = t * w / h;
        if (pages * (s + 10) + 8 <= a) return out(s, t);
        // Four of those pages need 468. A 17-pixel bar leaves 94 by 158, needing 424: too much for
        // a = 420, so the bar stays and this size is used.
        const int64_t t2 = t - win::GetSystemMetrics(win::SM_CYHSCROLL), s2 = t2 * w / h;
        if (pages * (s2 + 10) + 8 > a) return out(s2, t2);
        // Here the pictures overflow at full height but would fit beside a bar, so the width is
        // divided to do without one: at a = 430, (430 - 40 - 8) / 4 = 95, and the height follows
        // as 158.
        const int64_t s3 = (a - 10 * pages - 8) / pages;
        return out(s3, s3 * h / w);
    }
    if (mode == 2) {
        // The same three steps turned upright: the width is fixed first, the stacked heights
        // including labels are tested against b, and the vertical bar's width is taken off when
        // they do not fit.
        const int64_t s = int64_t(a) - 18, t = s * h / w;
        if (pages * (L + t + 10) - 1 <= b) return out(s, t);
        const int64_t s2 = s - win::GetSystemMetrics(win::SM_CXVSCROLL), t2 = s2 * h / w;
        if (pages * (L + t2 + 10) - 1 > b) return out(s2, t2);
        const int64_t t3 = (b - pages * (L + 10) + 1) / pages;
        return out(t3 * w / h, t3);
    }
    // The longer side gets the tile size and the other follows the page's shape: 96 for a 300 by
    // 500 page gives 57 by 96.
    if (W > H) return out(mosaic, int64_t(mosaic) * h / w);
    return out(int64_t(mosaic) * w / h, mosaic);
}

// Gives back the reference on the old document window and takes one on the new; null just unlinks.
// The pictures are only marked stale, so the caller needs an update to see the change.
VX_EXPORT int32_t viw_LinkThumbnailWin(OBJ_Object* thumbnail, OBJ_Object* docwin) {
    ThumbRecord* t = Record(thumbnail);
    if (!t) return -1;
    if (t->linked == docwin) return 0;
    if (t->linked) OBJ_DestroyObjectTrace(t->linked, VX_HERE);
    t->linked = docwin;
    if (docwin) OBJ_AddReferenceTrace(docwin, VX_HERE);
    t->stale = 1;
    return 0;
}

VX_EXPORT int32_t VIW_UpdateThumbnailWin(OBJ_Object* docwin) {
    ThumbRecord* t = Record(ObjectOf(COM_GetThumbnailWnd()));
    if (!t) return 1;
    // The argument serves only to ask whether that window has a new page; what gets rebuilt is the
    // linked document.
    if (DocwinRecord* d = Docwin(docwin); d && d->newPage == 1) t->stale = 1;
    if (t->stale) Rebuild(t);
    return 1;
}

VX_EXPORT int32_t OBJ_InvalidateThumbnail(OBJ_Object* document) { return VIW_InvalidateThumbnailWin(document, 0); }

// Null marks the pictures stale outright. Otherwise they become stale only if the linked window is
// among the object's views, so changes to other documents cost no rebuild.
VX_EXPORT int32_t VIW_InvalidateThumbnailWin(OBJ_Object* object, VXLPARAM) {
    ThumbRecord* t = Record(ObjectOf(COM_GetThumbnailWnd()));
    if (!t || t->busy) return 1;
    if (!object) {
        t->stale = 1;
        return 1;
    }
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0));
    for (int32_t i = 0, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i)
        if (OBJ_ListGetObjectTrace(list, i, VX_HERE) == t->linked) t->stale = 1;
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return 1;
}

VX_EXPORT VXLPARAM VIW_ThumbnailWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    OBJ_Object* o = ObjectOf(window);
    ThumbRecord* t = Record(o);
    switch (message) {
    case win::WM_CREATE: return Create(window) == 0 ? 0 : -1;
    case win::WM_SIZE:
        // Minimised, the client is empty: its size is no layout to keep.
        if (t && !FrameDisabled() && (wp == 0 || wp == 2)) Resize(t, int32_t(lp & 0xFFFF), int32_t((lp >> 16) & 0xFFFF));
        return 0;
    // A settings change takes the same path as the posted update, and rebuilds only when the
    // pictures are stale or the page is new.
    case kMsgUpdate:
    case 0x001A /* WM_WININICHANGE */:
        if (t) VIW_UpdateThumbnailWin(t->linked);
        return 0;
    case VIW_PRIVATE_MESSAGE:
        if (t && wp == VIW_CODE_NO_DOCWIN) ClearList(t);
        // The font comes first because its character set follows the language the new labels are
        // in; the pictures are kept.
        if (t && wp == VIW_CODE_CAPTION) {
            SetListFont(t->list);
            AddItems(t);
            win::InvalidateRect(t->list, nullptr, false);
        }
        return 0;
    case win::WM_SETFOCUS:
        if (!FrameDisabled()) COM_SetDialogId(472);
        return 0;
    // Posting to itself would bring the same key back endlessly, hence the test against the
    // window's own handle.
    case win::WM_KEYDOWN:
        // Keys are the frame's (its accelerators); a host's own window has no frame to ask.
        if (VXHANDLE f = COM_GetFrameWnd(); f && f != window) win::PostMessage(f, message, wp, lp);
        return 0;
    case kDisplayChange: VIW_DesktopChanged(window); return 0;
    case win::WM_PAINT:
        // Comparing first keeps a paint from setting the title again each time.
        if (const char* caption = CFG_GetWindowName(6)) {
            if (win::GetWindowText(window) != caption) win::SetWindowText(window, caption);
        }
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_SETCURSOR:
    case win::WM_SYSCOMMAND:
    case kInitMenu:
    case kInitMenuPopup:
        if (FrameDisabled()) return 0;
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const win::NmListView*>(lp);
        if (t && nm && nm->hdr.from == t->list && nm->hdr.code == win::NM_CLICK) Click(t, nm->item);
        return 0;
    }
    case win::WM_COMMAND:
        if (!t) return 0;
        switch (wp & 0xFFFF) {
        case 1446: SetMode(window, t, 1); return 0;
        case 1447: SetMode(window, t, 2); return 0;
        case 1448: SetMode(window, t, 3); return 0;
        // Only the flag changes; it takes effect the next time BuildImages runs.
        case 1449: t->loadMode = t->loadMode == 2 ? 1 : 2; return 0;
        case 1451: COM_SetDialogId(472); return 0;
        default: return win::DefWindowProc(window, message, wp, lp);
        }
    case win::WM_RBUTTONDOWN:
        // The 16-bit casts keep the sign, as coordinates can be negative.
        if (t && !FrameDisabled()) Popup(window, t, int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF));
        return 0;
    case win::WM_MOUSEWHEEL: {
        if (!t) return 0;
        uint32_t lines = 3;
        if (!win::SystemParametersInfo(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
        // Turning the wheel away from the user gives a positive delta and scrolls up. Three lines
        // at a label height of 16 move the list 48 pixels; the cap of 100 tames the huge value
        // Windows uses for page-wise scrolling.
        const int32_t step = int16_t((wp >> 16) & 0xFFFF) > 0 ? -1 : 1;
        for (uint32_t i = 0; i < lines && i < 100; ++i)
            win::SendMessage(t->list, win::LVM_SCROLL, 0, step * LabelHeight());
        return 0;
    }
    case win::WM_GETMINMAXINFO:
        if (auto* mm = reinterpret_cast<win::MinMaxInfo*>(lp)) {
            const int32_t caption = win::GetSystemMetrics(win::SM_CYCAPTION);
            // The 18 and 9 match the margins in VIW_CalcThumbnailSize. At the smallest size a
            // strip picture is still as wide, or as high, as a caption even after the scroll bar
            // has taken its share.
            mm->minTrackSize = win::Point{win::GetSystemMetrics(win::SM_CXVSCROLL) + FrameWidth() + caption + 18,
                                          LabelHeight() + FrameHeight() + win::GetSystemMetrics(win::SM_CYHSCROLL) +
                                              caption + 9};
        }
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_CLOSE:
        if (COM_GetThumbnailWnd() == window) COM_SetThumbnailWnd(0);
        if (VXHANDLE f = COM_GetFrameWnd()) win::SetFocus(f);
        return win::DefWindowProc(window, message, wp, lp);
    case win::WM_DESTROY:
        // Repeated from WM_CLOSE, because DestroyWindow gets here without passing through that
        // message.
        if (COM_GetThumbnailWnd() == window) COM_SetThumbnailWnd(0);
        if (t) {
            // The parent is told before its children go, so the list still exists for ClearList.
            // The settings are saved first, while the window still has its rectangle.
            StoreSettings(window, t);
            ClearList(t);
            viw_LinkThumbnailWin(o, nullptr);
        }
        // Applies to the window opened by VIW_ThumbnailWinAcx, which registered itself as the
        // frame.
        if (COM_GetFrameWnd() == window) COM_SetFrameWnd(0);
        if (g_thumb.listFont) {
            os::gdi::DeleteObject(g_thumb.listFont);
            g_thumb.listFont = 0;
        }
        // The slot is emptied before the object goes, so ListProc finds no record for messages the
        // list still receives.
        win::SetWindowLongPtr(window, win::GWLP_USERDATA, 0);
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        COM_UI_Refresh(nullptr);
        return 0;
    default: return win::DefWindowProc(window, message, wp, lp);
    }
}

VX_EXPORT int32_t VIW_RegisterThumbnailWin(void) {
    win::WndClass c;
    // The flag alone is not enough: if Windows no longer knows the class, it is registered again.
    // GetClassInfo may have filled the structure, so it is reset first.
    if (!g_thumb.registered || !win::GetClassInfo(THUMB_CLASS, &c)) {
        c = win::WndClass{};
        c.proc = reinterpret_cast<win::WndProc>(&VIW_ThumbnailWndProc);
        c.windowExtra = 8;
        c.name = THUMB_CLASS;
        g_thumb.registered = win::RegisterClassEx(c);
    }
    return g_thumb.registered ? 1 : 0;
}

// Works as a switch: an open window is closed and that counts as success. Otherwise one is opened
// where the settings last left it.
VX_EXPORT int32_t VIW_ThumbnailWin(VXHANDLE owner) try {
    if (VXHANDLE open = COM_GetThumbnailWnd()) {
        COM_SetThumbnailWnd(0);
        win::DestroyWindow(open);
        if (owner) win::SetFocus(owner);
        return 1;
    }
    VIW_RegisterThumbnailWin();
    const CFG_InitialWindowSettings* s = Windows();
    const bool mosaic = s && s->thumbnailsDisplayMode == 3;
    const int32_t* r = s ? (mosaic ? s->thumbnailsTileModeRect : s->thumbnailsRect) : nullptr;
    int32_t x = 100, y = 100, w = 420, h = 200;
    // A missing or reversed rectangle leaves the default of 420 by 200 at 100, 100. Edges are
    // inclusive, so 100 to 515 is 416 wide.
    if (r && r[1] > r[0] && r[3] > r[2]) x = r[0], y = r[2], w = r[1] - r[0] + 1, h = r[3] - r[2] + 1;
    vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
    uint32_t style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME;
    if (owner && win::IsWindowVisible(owner)) style |= win::WS_VISIBLE;
    const char* caption = CFG_GetWindowName(6);
    VXHANDLE window = win::CreateWindowEx(4, THUMB_CLASS, caption ? caption : "", style, x, y, w, h, owner, 0, 0,
                                          nullptr);
    if (owner) win::SetFocus(owner);
    // A window without its object is useless to the rest of the module, so it is taken down and
    // reported as a failure.
    if (!window || !ObjectOf(window)) {
        if (window) win::DestroyWindow(window);
        return 0;
    }
    // Must precede the handling of the update message, since VIW_UpdateThumbnailWin finds the
    // window through this registration. As the message is posted, the link made below is also in
    // place by then.
    COM_SetThumbnailWnd(window);
    win::PostMessage(window, kMsgUpdate, 0, 0);
    if (OBJ_Object* active = COM_GetActiveDocwin()) viw_LinkThumbnailWin(ObjectOf(window), active);
    COM_UI_Refresh(nullptr);
    return 1;
} VX_ON_ALLOC_FAILURE(0)

// For an ActiveX host: the window is its own top level, and stands in as the frame window.
VX_EXPORT int32_t VIW_ThumbnailWinAcx(VXHANDLE* out) try {
    // Cleared at once, so the caller sees no window on any failing path. An open thumbnail window
    // is replaced here, not switched off.
    if (out) *out = 0;
    if (VXHANDLE open = COM_GetThumbnailWnd()) {
        COM_SetThumbnailWnd(0);
        win::DestroyWindow(open);
    }
    if (!VIW_RegisterThumbnailWin()) return 0;
    const CFG_InitialWindowSettings* s = Windows();
    const bool mosaic = s && s->thumbnailsDisplayMode == 3;
    const int32_t* r = s ? (mosaic ? s->thumbnailsTileModeRect : s->thumbnailsRect) : nullptr;
    int32_t x = 100, y = 100, w = 420, h = 200;
    if (r && r[1] > r[0] && r[3] > r[2]) x = r[0], y = r[2], w = r[1] - r[0] + 1, h = r[3] - r[2] + 1;
    vx::later::Get().views.checkWinCoords(&x, &y, &w, &h);
    const char* caption = CFG_GetWindowName(6);
    VXHANDLE window = win::CreateWindowEx(4, THUMB_CLASS, caption ? caption : "",
                                          win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME |
                                              win::WS_VISIBLE,
                                          x, y, w, h, 0, 0, 0, nullptr);
    if (!window || !ObjectOf(window)) {
        if (window) win::DestroyWindow(window);
        return 0;
    }
    // From here on the window answers as its own frame: FrameDisabled tests this very window, and
    // WM_KEYDOWN does not forward to it.
    COM_SetFrameWnd(window);
    COM_SetThumbnailWnd(window);
    win::PostMessage(window, kMsgUpdate, 0, 0);
    if (OBJ_Object* active = COM_GetActiveDocwin()) viw_LinkThumbnailWin(ObjectOf(window), active);
    if (out) *out = window;
    return 1;
} VX_ON_ALLOC_FAILURE(0)

} // extern "C"
