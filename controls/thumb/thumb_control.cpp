// The thumbnail control object. Its window is a list of its own (items with a picture and a
// label, laid out as a strip or a mosaic), painted after each paint of the bound view.
#include "thumb_control.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/icon.h"
#include "os/menu.h"
#include "view_link.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "vx/sel_bmap.h"

namespace vx::thumb {

using namespace os::com;
namespace win = os::window;
namespace gdi = os::gdi;

// Raised first thing in the constructor and lowered last in the destructor, so 0 means that every
// control has been fully destroyed.
int Thumbnail::live = 0;

namespace {

constexpr const char* kClass = "VxThumbnailList";
// Shared by the real timer and by the WM_TIMER that BindToViewControl sends itself; Handle ignores
// timers with another id.
constexpr uintptr_t kResizeTimer = 1;

// Returns the engine's own record, which may be null. The destructor therefore changes a copy and
// hands that to CFG_SetDefaults.
CFG_InitialWindowSettings* Initial() {
    return static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}
int32_t ArrowX() { return win::GetSystemMetrics(win::SM_CXHSCROLL); }
int32_t ArrowY() { return win::GetSystemMetrics(win::SM_CYVSCROLL); }
uint32_t Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0; }

} // namespace

// Fits a cell of aspect a (width over height) into an area: layout 2 fills a column, 1 a strip,
// and any other value takes half of each side. The arrow allowance comes off afterwards. For 600
// by 150, aspect 0.75, layout 1 and arrows of 17, the width becomes 112 and the cell 78 by 116.
Cell CellSize(int32_t w, int32_t h, double a, int32_t layout, int32_t sx, int32_t sy) {
    // Written as a negation so that NaN is replaced by 1 as well as zero and negative values.
    if (!(a > 0)) a = 1;
    if (layout == 2) {
        const int32_t h2 = int32_t(w / a);
        if (h < h2) w = int32_t(a * h);
        else h = h2;
    } else if (layout == 1) {
        const int32_t w2 = int32_t(a * h);
        if (w < w2) h = int32_t(w / a);
        else w = w2;
    } else {
        w /= 2;
        h /= 2;
    }
    // An allowance that would take the whole size is none.
    const int32_t ax = 2 * sx >= w ? 0 : 2 * sx, ay = 2 * sy >= h ? 0 : 2 * sy;
    // Neither side drops below 1, so even an empty client area gives a size a bitmap can be made
    // with.
    return Cell{std::max(1, w - ax), std::max(1, h - ay)};
}

// Starts the engine before reading settings from it and makes no window; that waits for Activate
// or the first bind. Stored modes outside the known values become 1, and a type library that fails
// to load is reported but does not stop construction.
Thumbnail::Thumbnail(IUnknown* outer) : Control(outer, IID_IQuorelThumbnailEvents, false) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        if (const CFG_InitialWindowSettings* s = Initial()) {
            layout_ = s->thumbnailsDisplayMode >= 1 && s->thumbnailsDisplayMode <= 3 ? s->thumbnailsDisplayMode : 1;
            pictures_ = s->thumbnailsPageLoadMode == 2 ? 2 : 1;
        }
        if (FAILED(LoadInfo()))
            os::dialog::MessageBox(0, "Can't find Thumbnail type library. Re-register it", "", os::dialog::MB_OK);
        return S_OK;
    });
}

// The order matters: settings are saved while the engine still runs, the view is unlinked while
// the window handle is still valid, then pictures and window go, and the engine is stopped last.
Thumbnail::~Thumbnail() {
    ctl::MemberFrame([&] {
        if (CFG_InitialWindowSettings* s = Initial()) {
            CFG_InitialWindowSettings copy = *s;
            copy.thumbnailsDisplayMode = layout_;
            copy.thumbnailsPageLoadMode = pictures_;
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 1);
        }
        // A window the view still listed would be repainted after this control is gone.
        if (view_ && window_) ctl::ViewLinkWindow(view_, window_, false);
        // The member is cleared before Release runs, so nothing that happens during the call can
        // find the old pointer.
        if (view_) std::exchange(view_, nullptr)->Release();
        Deactivate();
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void* Thumbnail::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IQuorelThumbnail) return static_cast<IQuorelThumbnail*>(this);
    return nullptr;
}

// A second call succeeds but keeps the first window and ignores the new rectangle. Without a
// parent the window becomes a popup.
HRESULT Thumbnail::Activate(HWND parent, const win::Rect& r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (window_) return S_OK;
        win::RegisterClass(kClass, Proc);
        window_ = win::CreateWindowEx(0, kClass, "", (parent ? win::WS_CHILD : win::WS_POPUP) | win::WS_VISIBLE,
                                      r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 1, 0, nullptr);
        if (!window_) return E_FAIL;
        // Set only once the window exists. Messages sent during creation find no object, and Proc
        // gives them the default handling.
        win::SetWindowLongPtr(window_, win::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        return S_OK;
    });
}

// May be called repeatedly, as a second call finds nothing left to free. It does not unlink the
// window from the view; the destructor does that beforehand.
HRESULT Thumbnail::Deactivate() {
    DropImages();
    items_.clear();
    if (window_) {
        // With the pointer cleared first, messages sent during destruction go to the default
        // handling and not to this object.
        win::SetWindowLongPtr(window_, win::GWLP_USERDATA, 0);
        win::DestroyWindow(std::exchange(window_, HWND(0)));
    }
    return S_OK;
}

// Only the id is stored and it is looked up on every call, with a check of the object's type.
// Callers get a document window or null and have to test for it.
OBJ_Object* Thumbnail::Docwin() const {
    OBJ_Object* w = docwinId_ ? OBJ_GetObjectFromIDTrace(docwinId_, __FILE__, __LINE__) : nullptr;
    return w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN ? w : nullptr;
}

// Null without a bound document window or a page in it. Most actions use this as their test for
// having something to work on.
OBJ_Object* Thumbnail::CurrentPage() const {
    OBJ_Object* w = Docwin();
    return w ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w, ISL_WINPROP_PAGE)) : nullptr;
}

// Width over height of the current page's extent, or 1 when there is no page or its height is not
// positive. Both ends count, hence the + 1: an extent of 0, 599, 0, 799 gives 600 / 800 = 0.75.
double Thumbnail::Aspect() const {
    OBJ_Object* w = Docwin();
    OBJ_Object* page = CurrentPage();
    const auto* e = w && page ? reinterpret_cast<const int32_t*>(ISL_GetViewProperty(w, page, DOC_VIEW_WORK_RECT)) : nullptr;
    if (!e || e[3] - e[2] + 1 <= 0) return 1;
    // The extent is x1, x2, y1, y2.
    return double(e[1] - e[0] + 1) / double(e[3] - e[2] + 1);
}

Cell Thumbnail::CellOfClient() const {
    win::Rect c{};
    if (window_) win::GetClientRect(window_, &c);
    return CellSize(c.right, c.bottom, Aspect(), layout_, ArrowX(), ArrowY());
}

// Deletes the bitmaps but leaves the labels in items_, so the two lists can differ in length
// afterwards. Clearing haveList_ keeps Timer from rebuilding until a Build has succeeded.
void Thumbnail::DropImages() {
    for (os::Handle h : images_)
        if (h) gdi::DeleteObject(h);
    images_.clear();
    haveList_ = false;
}

// Makes a picture for each page in a local list and swaps it in only when complete. Without a
// document window, page or window of its own it changes nothing. Afterwards there are as many
// labels as pictures.
void Thumbnail::Build(Cell cell) {
    OBJ_Object* w = Docwin();
    OBJ_Object* page = CurrentPage();
    if (!w || !page || !window_) return;
    // Counts attempts, so a build that later fails for want of a bitmap is included.
    ++builds_;
    cell_ = cell;
    std::vector<os::Handle> images;
    os::Handle dc = os::bitmap::GetDC(window_);
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0))) {
        os::Handle bitmap = 0;
        if (SEL_BMAP* b = ISL_GetPageThumbnail(w, p, cell.width, cell.height, pictures_)) {
            bitmap = SEL_BMAPtoWIN(dc, b);
            SEL_BMAP_Free(b);
        }
        if (!bitmap) {
            // The placeholder: the background with the engine's icon centred.
            bitmap = os::bitmap::CreateCompatibleBitmap(dc, cell.width, cell.height);
            if (os::Handle mem = bitmap ? gdi::CreateCompatibleDC(dc) : 0) {
                const os::Handle old = gdi::SelectObject(mem, bitmap);
                gdi::Rect all{0, 0, cell.width, cell.height};
                gdi::FillRect(mem, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
                // The icon is a square on the shorter side: in a cell of 78 by 116 it is 78 wide
                // and starts at y = 19.
                const int32_t side = std::min(cell.width, cell.height);
                if (os::Handle icon = RES_LoadIconEx(540, side, side))
                    os::icon::DrawIconEx(mem, (cell.width - side) / 2, (cell.height - side) / 2, icon, side, side, 0, 0, 3);
                gdi::SelectObject(mem, old);
                gdi::DeleteDC(mem);
            }
        }
        // Without even a placeholder the whole build is given up: the new bitmaps are deleted here
        // and the old ones by DropImages, so no half-filled list remains.
        if (!bitmap) {
            for (os::Handle h : images)
                if (h) gdi::DeleteObject(h);
            images.clear();
            if (dc) os::bitmap::ReleaseDC(window_, dc);
            DropImages();
            return;
        }
        images.push_back(bitmap);
    }
    if (dc) os::bitmap::ReleaseDC(window_, dc);
    // The old bitmaps must be deleted before the assignment, which would replace the handles
    // without freeing what they stand for.
    DropImages();
    images_ = std::move(images);
    haveList_ = true;
    // Labels already present are kept; surplus ones are cut off and missing ones added, so item 0
    // reads "Page 1". The buffer is ample: 5 characters, at most 20 digits and the terminator make
    // 26.
    if (items_.size() > images_.size()) items_.resize(images_.size());
    for (size_t i = items_.size(); i < images_.size(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Page %zu", i + 1);
        items_.emplace_back(text);
    }
}

// A new view replaces the old one, null unbinds, and the same view again serves as a refresh,
// which Paint uses when the page count has changed. The control holds its own reference on the
// view until it is replaced or the control ends.
HRESULT Thumbnail::BindToViewControl(IDispatch* view) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (view != view_) {
            // The unlink needs the view, so it comes before the reference is given up.
            if (view_ && window_) ctl::ViewLinkWindow(view_, window_, false);
            if (view_) std::exchange(view_, nullptr)->Release();
            if (!view) {
                docwinId_ = 0;
                if (window_) win::InvalidateRect(window_, nullptr, true);
                return S_OK;
            }
            view_ = view;
            view_->AddRef();
        }
        if (!view_) return S_OK;
        docwinId_ = ctl::ViewDocwinId(view_);
        if (window_) ctl::ViewLinkWindow(view_, window_, true);
        else Activate(0, win::Rect{0, 0, 150, 150});
        if (!CurrentPage()) {
            if (window_) win::InvalidateRect(window_, nullptr, true);
            return S_OK;
        }
        Build(CellOfClient());
        win::InvalidateRect(window_, nullptr, true);
        win::Rect c{};
        win::GetClientRect(window_, &c);
        // Rebuilds without the 100 ms wait. A client area of 500 by 300 is sent as 500 by 304; if
        // that differs from the last size by other than multiples of the arrow size, Size marks
        // the timer pending and the WM_TIMER sent next does the work at once.
        win::SendMessage(window_, win::WM_SIZE, 0, intptr_t((c.bottom + 4) << 16 | (c.right & 0xFFFF)));
        win::SendMessage(window_, win::WM_TIMER, kResizeTimer, 0);
        return S_OK;
    });
}

HRESULT Thumbnail::ControlInfo(Variant* info) {
    return ctl::MemberFrame([&] { return ctl::ControlInfo(info); });
}

HRESULT Thumbnail::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

// Computed afresh from cell, layout and scroll position. Painting, framing, scrolling and hit
// testing all use it and so agree on where an item lies. The label belongs to the rectangle, the
// gap does not.
win::Rect Thumbnail::ItemBounds(int32_t item) const {
    win::Rect c{};
    if (window_) win::GetClientRect(window_, &c);
    const int32_t w = cell_.width + kGap, h = cell_.height + kLabelHeight + kGap;
    int32_t col = 0, row = 0;
    if (layout_ == 1) col = item;
    else if (layout_ == 2) row = item;
    else {
        // At least one column, however narrow the window. With 500 pixels and 120 per item there
        // are 4 columns, so item 9 lands in column 1 of row 2.
        const int32_t columns = std::max(1, c.right / std::max(1, w));
        col = item % columns;
        row = item / columns;
    }
    // One scroll value serves both directions: it moves the horizontal strip sideways and the
    // other layouts up and down.
    const int32_t x = kGap + col * w - (layout_ == 1 ? scroll_ : 0);
    const int32_t y = kGap + row * h - (layout_ == 1 ? 0 : scroll_);
    return win::Rect{x, y, x + cell_.width, y + cell_.height + kLabelHeight};
}

// Scroll is set to 0 first so that ItemBounds gives unscrolled positions. An item ending at 700 in
// a client 500 wide then needs 200 plus the gap; one that fits leaves the list at its start.
// Nothing is repainted here.
void Thumbnail::ScrollTo(int32_t item) {
    if (item < 0) return;
    win::Rect c{};
    win::GetClientRect(window_, &c);
    scroll_ = 0;
    const win::Rect b = ItemBounds(item);
    if (layout_ == 1) {
        if (b.right > c.right) scroll_ = b.right - c.right + kGap;
    } else if (b.bottom > c.bottom) {
        scroll_ = b.bottom - c.bottom + kGap;
    }
}

// Draws in an exclusive-or mode, so a second call at the same place removes the frame again. To
// erase it, call this before current_, scroll_ or the layout changes.
void Thumbnail::Frame(os::Handle dc, int32_t item) {
    if (item < 0 || size_t(item) >= items_.size()) return;
    const CFG_SystemSettings* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const gdi::COLORREF colour = sys ? gdi::COLORREF(sys->highlightBoxColour & 0xFFFFFF) : 0x0000FF;
    os::Handle pen = gdi::CreatePen(gdi::PS_SOLID, 3, colour);
    const os::Handle oldPen = gdi::SelectObject(dc, pen);
    const os::Handle oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    // Each mode shows the pen's own colour on its background. On white, 0xFFFFFF xor 0x0000FF is
    // 0xFFFF00, and inverted that is 0x0000FF; drawing once more gives white again.
    const int old = gdi::SetROP2(dc, gdi::GetBkColor(dc) != 0 ? gdi::R2_NOTXORPEN : gdi::R2_XORPEN);
    const win::Rect b = ItemBounds(item);
    gdi::Rectangle(dc, b.left - 2, b.top - 2, b.right + 2, b.bottom + 2);
    gdi::SetROP2(dc, old);
    // The old brush and pen go back before the pen is deleted, because GDI objects must not be
    // deleted while selected.
    gdi::SelectObject(dc, oldBrush);
    gdi::SelectObject(dc, oldPen);
    gdi::DeleteObject(pen);
}

// Brings the list in line with the document before drawing: a changed page count or a missing list
// binds the view again, and a changed page moves the current item. Then it draws background,
// visible items and frame, in that order.
void Thumbnail::Paint() {
    if (!window_) return;
    OBJ_Object* page = CurrentPage();
    int16_t count = 0;
    if (docwinId_) IMPL_GetNumberPages(docwinId_, &count);
    const size_t n = items_.size();
    // A count of 0, as when the call gives no number, is not taken as a change. Five items against
    // a count of 6 are.
    if ((n && count && n != size_t(count)) || (!n && page)) {
        if (view_) BindToViewControl(view_);
    }
    os::Handle dc = os::bitmap::GetDC(window_);
    if (!dc) return;
    win::Rect c{};
    win::GetClientRect(window_, &c);
    gdi::Rect all{0, 0, c.right, c.bottom};
    gdi::FillRect(dc, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    int16_t number = 0;
    if (page && IMPL_GetPageNumber(Id(page), &number) != 0) {
        items_.clear();
        current_ = -1;
    } else if (page && !images_.empty() && (number != current_ + 1 || clickPending_)) {
        if (!items_.empty()) {
            current_ = number - 1;
            if (pictures_ == 2 && !ISL_GetProperty(page, DOC_PROP_THUMBNAIL)) Build(cell_);
            ScrollTo(current_);
        } else {
            Build(CellOfClient());
        }
    }
    os::Handle mem = gdi::CreateCompatibleDC(dc);
    // Bounded by both lists, because labels can outlast their pictures after a failed build.
    for (size_t i = 0; i < items_.size() && i < images_.size(); ++i) {
        const win::Rect b = ItemBounds(int32_t(i));
        if (b.right < 0 || b.bottom < 0 || b.left > c.right || b.top > c.bottom) continue;
        if (mem) {
            const os::Handle old = gdi::SelectObject(mem, images_[i]);
            gdi::BitBlt(dc, b.left, b.top, cell_.width, cell_.height, mem, 0, 0, gdi::SRCCOPY);
            gdi::SelectObject(mem, old);
        }
        os::font::TextOutA(dc, b.left, b.top + cell_.height + 1, items_[i].c_str(), int(items_[i].size()));
    }
    if (mem) gdi::DeleteDC(mem);
    // Comes after the white fill and the pictures; on a surface that still held the old frame it
    // would erase it.
    if (!items_.empty()) Frame(dc, current_);
    os::bitmap::ReleaseDC(window_, dc);
    clickPending_ = false;
}

// The click event fires even when no page is shown. The old frame is drawn over to remove it, then
// the item under the point becomes current, or the current one stays if the point hits none. The
// early return comes before GetDC, so the single release at the end is enough.
void Thumbnail::Click(int32_t x, int32_t y) {
    Events().Fire(os::activex::DISPID_CLICK);
    if (!CurrentPage()) return;
    os::Handle dc = os::bitmap::GetDC(window_);
    if (dc && items_.size() > 1) Frame(dc, current_);
    int32_t hit = -1;
    for (size_t i = 0; i < items_.size() && hit < 0; ++i) {
        const win::Rect b = ItemBounds(int32_t(i));
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) hit = int32_t(i);
    }
    if (hit < 0) hit = current_;
    if (hit >= 0) {
        OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(CurrentPage(), DOC_GET_FIRST_PAGE, 0, 0));
        OBJ_Object* target = first ? reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_PAGE_AT, hit + 1, 0)) : nullptr;
        // By the page's id: a page number is taken for an id first, and from 1,024 on for
        // nothing but an id.
        if (target) IMPL_GotoPageID(docwinId_, Id(target));
        clickPending_ = true;
        if (pictures_ == 2 && target && !ISL_GetProperty(target, DOC_PROP_THUMBNAIL)) Build(cell_);
        current_ = hit;
        ScrollTo(hit);
        if (dc) Frame(dc, current_);
    }
    if (dc) os::bitmap::ReleaseDC(window_, dc);
}

// The layout commands do not resize the window. They pass Size a changed measure, for example 500
// by 150 for a window of 500 by 300 going horizontal, and the rebuild follows when the timer
// fires. With fewer than two items only the layout value changes.
void Thumbnail::Command(uint32_t id) {
    win::Rect r{};
    win::GetWindowRect(window_, &r);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const bool several = items_.size() >= 2;
    switch (id) {
    case kMenuHorizontal:
        // Leaves the switch only, so choosing the current layout still returns the scroll to the
        // start and repaints.
        if (layout_ == 1) break;
        layout_ = 1;
        if (several) Size(width, height / 2);
        break;
    case kMenuVertical:
        if (layout_ == 2) break;
        layout_ = 2;
        if (several) Size(width / 2, height);
        break;
    case kMenuMosaic:
        layout_ = 3;
        if (several) Size(height, width * 2);
        break;
    case kMenuPages: pictures_ = pictures_ == 2 ? 1 : 2; break;
    default:
        pictures_ = 1;
        layout_ = 2;
        break;
    }
    // The value may have been measured along the other axis, so it cannot carry over to a new
    // layout.
    scroll_ = 0;
    win::InvalidateRect(window_, nullptr, true);
}

void Thumbnail::Menu(int32_t x, int32_t y) {
    if (!CurrentPage()) return;
    OBJ_Object* popup = CFG_GetPopupMenu(7);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    if (!items) return;
    os::menu::HMENU menu = os::menu::CreatePopupMenu();
    if (!menu) return;
    RES_BuildSingleMenu(menu, items, 1, 0);
    const uint32_t layoutItem = layout_ == 1 ? kMenuHorizontal : layout_ == 2 ? kMenuVertical : kMenuMosaic;
    os::menu::CheckMenuItem(menu, layoutItem, os::menu::MF_CHECKED | os::menu::MFT_RADIOCHECK);
    if (pictures_ == 2) os::menu::CheckMenuItem(menu, kMenuPages, os::menu::MF_CHECKED);
    HWND owner = win::GetParent(window_);
    // Within a browser page the parent has this window class, and the menu is then given to the
    // window one level above it.
    if (owner && win::GetClassName(owner) == "Internet Explorer_Server") owner = win::GetParent(owner);
    win::Point p{x, y};
    win::ClientToScreen(window_, &p);
    // With TPM_RETURNCMD the choice comes back as the return value, 0 for none, so the ignored
    // WM_COMMAND in Handle loses nothing.
    uint32_t chosen = os::menu::TrackPopupMenu(menu, os::menu::TPM_RETURNCMD | os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0,
                                               owner ? owner : window_, nullptr);
    os::menu::DestroyMenu(menu);
    // A cancelled menu counts as the current layout's command.
    if (!chosen) chosen = layoutItem;
    Command(chosen);
}

// Records the new size and puts off the rebuild. Each call cancels the pending timer first, so a
// run of quick resizes ends in one rebuild. Sizes up to four arrows either way are ignored: with
// arrows of 17, a width of 68 or less.
void Thumbnail::Size(int32_t cx, int32_t cy) {
    if (!CurrentPage()) return;
    // At least 1, because both values are divisors below.
    const int32_t sx = std::max(1, ArrowX()), sy = std::max(1, ArrowY());
    if (cx <= 4 * sx || cy <= 4 * sy) return;
    if (!items_.empty()) {
        if (timerPending_) win::KillTimer(window_, kResizeTimer);
        timerPending_ = false;
        // With arrows of 17, going from 500 to 483 starts no timer, while 500 to 451 does, since
        // 49 leaves 15. The remainder is negative when shrinking, so it is compared with 0 for
        // inequality.
        if ((cx - lastWidth_) % sx != 0 || (cy - lastHeight_) % sy != 0) {
            win::SetTimer(window_, kResizeTimer, 100);
            timerPending_ = true;
        }
    }
    lastWidth_ = cx;
    lastHeight_ = cy;
}

// Uses the size last recorded by Size and not the client area. A timer message with nothing
// pending, or before a list was built, rebuilds nothing.
void Thumbnail::Timer() {
    const Cell cell = CellSize(lastWidth_, lastHeight_, Aspect(), layout_, ArrowX(), ArrowY());
    if (timerPending_ && haveList_) {
        items_.clear();
        Build(cell);
        scroll_ = 0;
        win::InvalidateRect(window_, nullptr, true);
    }
    timerPending_ = false;
    // A window timer repeats until it is killed, so one resize would otherwise keep sending
    // messages.
    win::KillTimer(window_, kResizeTimer);
}

intptr_t Thumbnail::Proc(HWND window, uint32_t message, uintptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<Thumbnail*>(win::GetWindowLongPtr(window, win::GWLP_USERDATA));
    if (!self) return win::DefWindowProc(window, message, wp, lp);
    os::activex::ModuleGuard guard(os::activex::ThisModule());
    // Running out of memory ends the message with 0, so that exception does not pass out through
    // the window procedure.
    try {
        return self->Handle(message, wp, lp);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

intptr_t Thumbnail::Handle(uint32_t message, uintptr_t wp, intptr_t lp) {
    // Signed, so points left of or above the window stay negative.
    const int32_t x = int16_t(lp & 0xFFFF), y = int16_t((lp >> 16) & 0xFFFF);
    switch (message) {
    case win::WM_PAINT:
        Paint();
        // Paint draws through GetDC, which leaves the update region as it was. The default
        // handling validates it; without that WM_PAINT would keep arriving.
        return win::DefWindowProc(window_, message, wp, lp);
    // Sizes are unsigned, so the mask undoes the sign: a width of 40000 is read as -25536 above
    // and becomes 40000 again.
    case win::WM_SIZE: Size(x & 0xFFFF, (lp >> 16) & 0xFFFF); return 0;
    case win::WM_LBUTTONDOWN: Click(x, y); return 0;
    case win::WM_RBUTTONDOWN: Menu(x, y); return 0;
    case win::WM_TIMER:
        if (wp == kResizeTimer) Timer();
        return 0;
    case win::WM_VSCROLL:
    case win::WM_HSCROLL: {
        // The frame goes before the list moves and comes back with the next paint.
        if (os::Handle dc = os::bitmap::GetDC(window_)) {
            Frame(dc, current_);
            os::bitmap::ReleaseDC(window_, dc);
        }
        // Moves by four gaps a message, back for scroll code 0 and forward otherwise, and never to
        // before the start of the list.
        scroll_ = std::max(0, scroll_ + ((wp & 0xFFFF) == 0 ? -kGap * 4 : kGap * 4));
        win::InvalidateRect(window_, nullptr, true);
        return 0;
    }
    case win::WM_COMMAND: return 0;
    default: return win::DefWindowProc(window_, message, wp, lp);
    }
}

HRESULT RegisterThumbnail() {
    return ctl::RegisterControl<Thumbnail>({"About Quorel Thumbnail", "Quorel Thumbnail ActiveX Control", 1, ctl::AboutOwner::MainWindow}, QUORELTHUMBNAILLib_Library());
}

} // namespace vx::thumb
