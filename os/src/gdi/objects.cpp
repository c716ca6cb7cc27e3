// Pens, brushes and regions in the one object table; stock objects; selection, deletion
// and the saved states of contexts; window and screen surfaces; device capabilities and
// the failures tests can ask for.
#include "gdi_state.h"
#include "os/never_destroyed.h"
#include "os/window.h"
#include "os/sysinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace os::gdi::internal {
namespace {

// Makes and destroys the drawing objects, keeps each context's selections and saved states, and
// works out the pixels a context draws on. Objects made here go through Add into the bitmap
// layer's table, and FindObject resolves both those handles and the fixed stock range. The DcState
// hung on each context holds a reference on every non-stock pen, brush and font selected or saved
// in it, and DeleteExt only marks an object that is still referenced, leaving the last Unref to
// erase it. Window pixels live in the shared g_gdi store: GetTarget finds or sizes them through
// Surface, and a window may borrow a bitmap's pixels until something draws on it. ReleaseDc must
// run when a context ends, since it drops those references and clears the cached context.
constexpr Handle kStockBase = 0x7F000100u;
constexpr int kStockCount = 20;

// The pixels kept for one window or for the screen. While shown is set, reads go to that bitmap
// and pixels may be empty, so code that needs the window's own memory goes through OwnPixels.
struct WindowSurface {
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    os::bitmap::detail::PixelBytes pixels;
    std::vector<RGBQuad> colours;
    HBITMAP shown = 0;   // a bitmap whose pixels the window shows instead of its own
    bool drawn = false;  // a context of the window was taken, not only its pixels read
};

struct GdiState {
    std::unique_ptr<Object> stock[kStockCount];
    bool stockReady = false;
    int failKinds = 0, failCount = 0, failSkip = 0;
    // Map nodes do not move, so a WindowSurface pointer survives the adding of other windows. It
    // does not survive the erasing of its own entry, which Surface does once the window is gone.
    std::map<Handle, WindowSurface> surfaces;   // by window; 0 is the screen
    bool peeking = false;                       // GetWindowSurface reads, it does not draw
    uint64_t drawings = 0;                      // window surfaces taken to draw on, ever
    // The context last asked for and its state: every drawing call and mode change asks
    // again, mostly for the same context. Forgotten when that context is released.
    Handle lastDc = 0;
    DcState* lastState = nullptr;
};
os::BuiltAtLoad<GdiState> g_gdiStore{};
GdiState& g_gdi = g_gdiStore.value();

// Fills the stock table on first need. The objects are placed straight into their slots and not
// through Add, so they take no part in the failures that tests ask for there.
void MakeStock() {
    if (g_gdi.stockReady) return;
    // Set before anything is built, so a look-up of a stock handle made while the table fills
    // returns at once instead of starting over.
    g_gdi.stockReady = true;
    auto brush = [](int i, uint32_t style, COLORREF c) {
        auto b = std::make_unique<BrushObj>();
        b->style = style;
        b->colour = c;
        b->stock = true;
        // Marks the one brush whose own colour is only a placeholder: BrushPaintOf takes the
        // colour from the context's dcBrush value instead.
        b->dcBrush = i == DC_BRUSH;
        g_gdi.stock[i] = std::move(b);
    };
    auto pen = [](int i, uint32_t style, COLORREF c) {
        auto p = std::make_unique<PenObj>();
        p->style = style;
        p->colour = c;
        p->stock = true;
        p->dcPen = i == DC_PEN;
        g_gdi.stock[i] = std::move(p);
    };
    brush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
    brush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
    brush(GRAY_BRUSH, BS_SOLID, 0x808080);
    brush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
    brush(BLACK_BRUSH, BS_SOLID, 0);
    brush(NULL_BRUSH, BS_NULL, 0);
    pen(WHITE_PEN, PS_SOLID, 0xFFFFFF);
    pen(BLACK_PEN, PS_SOLID, 0);
    pen(NULL_PEN, PS_NULL, 0);
    brush(DC_BRUSH, BS_SOLID, 0xFFFFFF);
    pen(DC_PEN, PS_SOLID, 0);
    // Slots for which MakeStockFont gives nothing stay null, as slot 9 does, so users of the table
    // must expect an empty entry.
    for (int i = 10; i <= 17; ++i)
        if (auto f = MakeStockFont(i)) {
            f->stock = true;
            g_gdi.stock[i] = std::move(f);
        }
}

// Stock objects are not counted: they live as long as the store, and Unref skips them in the same
// way.
void Ref(Object* o) {
    if (o && !o->stock) ++o->refs;
}

void Ref(Handle h) { Ref(FindObject(h)); }

// Drops one reference. An object that reaches zero stays in the table unless DeleteExt has already
// been called for it; only then is it erased here, and the handle must not be used afterwards.
void Unref(Handle h) {
    Object* o = FindObject(h);
    if (!o || o->stock) return;
    if (--o->refs <= 0) {
        o->refs = 0;
        if (o->doomed) os::bitmap::detail::EraseExt(h);
    }
}

// The one way new objects get into the table. When a failure is injected it returns 0 and the
// unique_ptr frees the object, so creators can pass the result straight on.
Handle Add(std::unique_ptr<Object> o) {
    if (os::bitmap::detail::InjectedFailure(os::bitmap::detail::kFailObject)) return 0;
    return os::bitmap::detail::AddExt(std::move(o));
}

// Copies a bitmap's pixels as a brush pattern.
bool PatternFromSurface(const SurfaceRef& s, Pattern* out) {
    out->width = s.width;
    out->height = s.height;
    out->bits = s.bits;
    out->rowBytes = s.rowBytes;
    // A one-bit device bitmap has no colours of its own as a pattern: BrushPaintOf gives its bits
    // the context's text and background colours. Other bitmaps keep the colours copied below.
    out->mono = s.device && s.bits == 1;
    out->pixels.clear();
    // Rows are copied in the order Row gives them, padding included, so the pattern owns its bytes
    // and does not depend on the bitmap living on.
    for (int32_t y = 0; y < s.height; ++y) out->pixels.insert(out->pixels.end(), s.Row(y), s.Row(y) + s.rowBytes);
    out->colours.assign(s.colours, s.colours + s.colourCount);
    return true;
}

// Finds or makes the surface of a window, or of the screen for 0, at its present size and depth. A
// change of either drops the shown bitmap and gives zeroed pixels, so nothing drawn earlier is
// kept. Pointers into the old pixels are no good after that.
WindowSurface* Surface(Handle window, uint32_t bits) {
    // Surfaces of destroyed windows are dropped here, on the next request for any surface. Entry 0
    // is spared because it is the screen and not a window.
    for (auto it = g_gdi.surfaces.begin(); it != g_gdi.surfaces.end();)
        it = it->first && !os::window::IsWindow(it->first) ? g_gdi.surfaces.erase(it) : std::next(it);
    int32_t w, h;
    if (window) {
        os::window::Rect r;
        if (!os::window::GetClientRect(window, &r)) return nullptr;
        w = r.right - r.left;
        h = r.bottom - r.top;
    } else {
        os::window::Rect r = os::window::GetScreenRect();
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    // An empty client area still gets a 1 by 1 surface, so later code never meets a zero size, and
    // the upper bound of 32768 limits the memory asked for.
    w = std::clamp(w, 1, 1 << 15);
    h = std::clamp(h, 1, 1 << 15);
    WindowSurface& s = g_gdi.surfaces[window];
    // GetWindowSurface sets peeking so that looking at a window neither marks it as drawn nor
    // moves the count that Drawings reports.
    if (!g_gdi.peeking) s.drawn = true, ++g_gdi.drawings;
    if (s.width != w || s.height != h || s.bits != bits) {
        s.shown = 0;
        s.width = w;
        s.height = h;
        s.bits = bits;
        os::bitmap::detail::AssignZeros(s.pixels, static_cast<size_t>(os::bitmap::DibRowBytes(w, bits)) * static_cast<size_t>(h));
    }
    return &s;
}

// The surface's own pixels, made (black) when first needed: a window that took the bitmap it
// shows at its size has none until it draws on itself.
uint8_t* OwnPixels(WindowSurface* ws) {
    const size_t n = static_cast<size_t>(os::bitmap::DibRowBytes(ws->width, ws->bits)) * static_cast<size_t>(ws->height);
    if (ws->pixels.size() != n) os::bitmap::detail::AssignZeros(ws->pixels, n);
    return ws->pixels.data();
}

// The pixels of the bitmap a window shows, while it still fits the window.
bool Shown(WindowSurface* ws, SurfaceRef* out) {
    if (!ws->shown) return false;
    if (os::bitmap::detail::BitmapSurface(ws->shown, out) && out->width == ws->width && out->height == ws->height &&
        out->bits == ws->bits)
        return true;
    // The bitmap is gone or no longer matches in size or depth. Forgetting it here means the
    // window falls back to its own pixels from now on.
    ws->shown = 0;
    return false;
}

// The window takes its own copy of what it shows.
void StopShowing(WindowSurface* ws) {
    SurfaceRef b;
    if (!Shown(ws, &b)) return;
    const size_t rowBytes = os::bitmap::DibRowBytes(ws->width, ws->bits);
    // The two row lengths may differ in padding, so only the shorter length is copied, and each
    // side steps by its own.
    const size_t used = std::min<size_t>(rowBytes, b.rowBytes);
    uint8_t* own = OwnPixels(ws);
    for (int32_t y = 0; y < ws->height; ++y) memcpy(own + size_t(y) * rowBytes, b.Row(y), used);
    ws->shown = 0;
}

} // namespace

// Handles from kStockBase up to kStockBase + 19 index the stock table directly: 0x7F00010D is slot
// 13. Other handles are looked up in the shared table. The result can be null, also for an empty
// stock slot.
Object* FindObject(Handle h) {
    if (h >= kStockBase && h < kStockBase + kStockCount) {
        MakeStock();
        return g_gdi.stock[h - kStockBase].get();
    }
    // Every object of the table's own kind comes through Add (fonts are objects too): no
    // run-time type check, which cost as much as the look-up on every selection.
    return static_cast<Object*>(os::bitmap::detail::FindExt(h));
}

// The first value is 1 and each call gives a new one, so GetTarget can tell whether its cached
// clip is current by comparing numbers instead of regions.
uint64_t NextClipGen() {
    static uint64_t gen = 0;
    return ++gen;
}

RegionObj* FindRegion(HRGN h) { return FindAs<RegionObj>(h, Type::Region); }

HRGN NewRegion(Region r) {
    auto o = std::make_unique<RegionObj>();
    o->rgn = std::move(r);
    return Add(std::move(o));
}

// A context's extension is only ever the DcState made below: it needs no checked cast,
// which every drawing call would pay for.
static DcState* DcStateOf(HDC dc) {
    if (dc && dc == g_gdi.lastDc) return g_gdi.lastState;
    return static_cast<DcState*>(os::bitmap::detail::DcExt(dc));
}

// Gives the context's state, making it on first use, or null when dc is not a context. The cached
// answer skips the validity check, which holds only because ReleaseDc forgets the context.
DcState* State(HDC dc) {
    if (dc && dc == g_gdi.lastDc) return g_gdi.lastState;
    os::bitmap::detail::DcRef ref;
    if (!os::bitmap::detail::DcInfo(dc, &ref)) return nullptr;
    if (auto* st = DcStateOf(dc)) {
        g_gdi.lastDc = dc;
        g_gdi.lastState = st;
        return st;
    }
    auto st = std::make_unique<DcState>();
    // The starting selections are stock handles, which are not counted, so no Ref is needed here
    // and the later Unref of them does nothing.
    st->v.pen = kStockBase + BLACK_PEN;
    st->v.brush = kStockBase + WHITE_BRUSH;
    st->v.font = kStockBase + 13;   // the system font
    // The pointer is taken before ownership moves to the context's table entry; st is empty after
    // the next call.
    DcState* raw = st.get();
    os::bitmap::detail::SetDcExt(dc, std::move(st));
    return raw;
}

std::vector<Recorder*>& LiveRecorders() {
    static std::vector<Recorder*> live;
    return live;
}

// Uses DcStateOf and not State, so asking whether a context records does not create a state for
// it.
DcState* RecorderState(HDC dc) {
    auto* st = DcStateOf(dc);
    return st && st->rec ? st : nullptr;
}

// Resolves a context to pixels, limits and clip. With drawing set, a window that shows a bitmap
// first takes its own copy, so the bitmap is not written through the window; without it the
// bitmap's pixels are handed out directly. Out is written only on success.
bool GetTarget(HDC dc, Target* out, bool drawing) {
    os::bitmap::detail::DcRef ref;
    if (!os::bitmap::detail::DcInfo(dc, &ref)) return false;
    DcState* st = State(dc);
    Target t;
    t.st = st;
    if (ref.screen) {
        uint32_t bits = static_cast<uint32_t>(os::bitmap::GetDeviceCaps(dc, BITSPIXEL));
        WindowSurface* ws = Surface(ref.window, bits);
        if (!ws) return false;
        if (drawing) StopShowing(ws);
        SurfaceRef shown;
        const bool showing = !drawing && Shown(ws, &shown);
        // The colour table is rebuilt on each call because the system palette can change between
        // calls. RGBQuad stores blue first, hence the order of the fields.
        if (bits <= 8) {
            std::vector<os::bitmap::PaletteEntry> pal(256);
            uint32_t n = os::bitmap::GetSystemPaletteEntries(dc, 0, 256, pal.data());
            ws->colours.clear();
            for (uint32_t i = 0; i < n; ++i) ws->colours.push_back(RGBQuad{pal[i].blue, pal[i].green, pal[i].red, 0});
        }
        t.s.width = ws->width;
        t.s.height = ws->height;
        t.s.bits = bits;
        t.s.rowBytes = os::bitmap::DibRowBytes(ws->width, bits);
        // OwnPixels allocates, so it is not called for a window that only shows a bitmap; the
        // pointer and row length are then taken from the bitmap below.
        t.s.pixels = showing ? nullptr : OwnPixels(ws);
        t.s.colours = ws->colours.data();
        t.s.colourCount = static_cast<uint32_t>(ws->colours.size());
        t.s.device = true;
        if (showing) {
            t.s.pixels = shown.pixels;
            t.s.rowBytes = shown.rowBytes;
        }
    } else if (!os::bitmap::detail::BitmapSurface(ref.selected, &t.s)) {
        return false;
    }
    t.mono = t.s.device && t.s.bits == 1;
    t.limit = Rect{0, 0, t.s.width, t.s.height};
    t.clip = nullptr;
    if (st->v.hasClip) {
        const Rect& L = t.limit;
        // The clip cut to the surface is kept between calls and worked out again only when the
        // clip's number or the surface size changes. Left and top are not compared because the
        // limit starts at 0,0 every time.
        if (st->cutGen != st->v.clipGen || st->cutLimit.right != L.right || st->cutLimit.bottom != L.bottom) {
            st->clipCut = Combine(st->v.clip, RectRegion(L.left, L.top, L.right, L.bottom), RGN_AND);
            st->cutGen = st->v.clipGen;
            st->cutLimit = L;
        }
        t.clip = &st->clipCut;
    }
    *out = t;
    return true;
}

Paint BrushPaint(const Target& t, Handle brush) { return BrushPaintOf(t, FindAs<BrushObj>(brush, Type::Brush)); }

// Turns a brush into pixel values for this target. Colours are resolved on each call, so a later
// change of text colour, background colour or the context's brush colour shows in the next
// drawing. A null brush or BS_NULL gives the default Paint, which paints nothing.
Paint BrushPaintOf(const Target& t, const BrushObj* b) {
    Paint p;
    if (!b || b->style == BS_NULL) return p;
    const DcVals& v = t.st->v;
    COLORREF colour = b->dcBrush ? v.dcBrush : b->colour;
    if (b->style == BS_SOLID) return SolidPaint(t, colour);
    p.none = false;
    p.solid = false;
    p.orgX = v.brushOrg.x;
    p.orgY = v.brushOrg.y;
    if (b->style == BS_HATCHED) {
        static const uint8_t kHatch[6][8] = {
            {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},   // horizontal
            {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},   // vertical
            {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},   // forward diagonal
            {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // backward diagonal
            {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},   // cross
            {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},   // diagonal cross
        };
        // ExtCreatePen stores a hatch number without checking its range, so it is clamped here
        // before it indexes the table.
        int hs = std::clamp(b->hatch, 0, 5);
        uint32_t fg = ColourToPixel(t.s, colour), bg = ColourToPixel(t.s, v.bk);
        p.w = p.h = 8;
        p.values.resize(64);
        p.opaque.resize(64);
        // In transparent mode only the hatch lines are painted. The background values are still
        // filled in, but opaque is false for them.
        p.hasMask = v.bkMode == TRANSPARENT;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The top bit is the leftmost pixel: 0x08 has bit 3 set, which is x = 4, so the
                // vertical hatch draws its line in the fifth column.
                bool on = (kHatch[hs][y] >> (7 - x)) & 1;
                p.values[y * 8 + x] = on ? fg : bg;
                p.opaque[y * 8 + x] = on;
            }
        return p;
    }
    const Pattern& pt = b->pattern;
    if (pt.width <= 0 || pt.height <= 0) {
        p.none = true;
        return p;
    }
    p.w = pt.width;
    p.h = pt.height;
    p.values.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
    SurfaceRef ps;
    ps.width = pt.width;
    ps.height = pt.height;
    ps.bits = pt.bits;
    ps.rowBytes = pt.rowBytes;
    // The cast is there only because SurfaceRef holds a writable pointer; the pattern is just read
    // through it.
    ps.pixels = const_cast<uint8_t*>(pt.pixels.data());
    ps.colours = pt.colours.data();
    ps.colourCount = static_cast<uint32_t>(pt.colours.size());
    uint32_t fg = ColourToPixel(t.s, v.text), bg = ColourToPixel(t.s, v.bk);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) {
            uint32_t pv = PixelGet(ps, x, y);
            p.values[static_cast<size_t>(y) * p.w + x] =
                pt.mono ? (pv ? bg : fg) : ColourToPixel(t.s, PixelToColour(ps, pv));
        }
    return p;
}

} // namespace os::gdi::internal

// ---- the hooks the bitmap table calls ----
namespace os::bitmap::detail {
using namespace os::gdi;
using namespace os::gdi::internal;

// Selects an object into the slot for its type and returns the handle it replaces, or 0 on
// failure. A region becomes the clip and is not kept in a slot. An object already marked for
// deletion is refused, so it cannot gain new references.
Handle SelectExt(HDC dc, Handle object) {
    Object* o = FindObject(object);
    DcState* st = State(dc);
    if (!o || !st || o->doomed) return 0;
    Handle* slot = nullptr;
    if (o->type == Type::Region) return SelectClipRgn(dc, object);
    // The state is at hand: a context that does not record builds no record of the call.
    if (st->rec) st->rec->Note(dc, *st, {.op = RecOp::Select, .obj = object});
    slot = o->type == Type::Pen ? &st->v.pen : o->type == Type::Font ? &st->v.font : &st->v.brush;
    Handle old = *slot;
    if (old == object) return old;   // its one reference stays; no second look-up
    Ref(o);
    *slot = object;
    // The slot already holds the new handle when the old object is released, so if this erases a
    // doomed object the context no longer names it.
    Unref(old);
    return old;
}

// Deleting an object still selected or saved succeeds but only marks it: the handle keeps working
// for the contexts that hold it until the last Unref. Stock objects report success and stay.
bool DeleteExt(Handle object) {
    Object* o = FindObject(object);
    if (!o) return false;
    if (o->stock) return true;
    // Live recorders are told first, while the object can still be found, because the handle may
    // stop being valid below.
    for (Recorder* r : LiveRecorders()) r->Forget(object);
    if (o->refs > 0) {
        o->doomed = true;
        return true;
    }
    EraseExt(object);
    return true;
}

uint64_t Drawings() { return os::gdi::internal::g_gdi.drawings; }

void ReleaseDc(HDC dc) {
    // The state must be fetched before the cache is cleared. DcStateOf is used so that releasing a
    // context without a state does not create one.
    auto* st = os::gdi::internal::DcStateOf(dc);
    if (dc == g_gdi.lastDc) g_gdi.lastDc = 0, g_gdi.lastState = nullptr;
    if (!st) return;
    if (st->rec) st->rec->Released(dc);
    st->rec = nullptr;
    // Each saved state holds its own references, taken in SaveDC, besides those of the current
    // selection, so both sets have to be given back. An object marked for deletion may be erased
    // by this.
    for (DcVals& v : st->saved) {
        Unref(v.pen);
        Unref(v.brush);
        Unref(v.font);
    }
    st->saved.clear();
    Unref(st->v.pen);
    Unref(st->v.brush);
    Unref(st->v.font);
    // Zeroed so that the state no longer names objects whose references have been given up.
    st->v.pen = st->v.brush = st->v.font = 0;
}

// Slot 9 is left out because MakeStock puts nothing there.
bool IsStockObject(Handle h) { return h >= kStockBase && h < kStockBase + kStockCount && h != kStockBase + 9; }

int DeviceCaps(HDC dc, int index, int fallback) {
    os::window::Rect sr = os::window::GetScreenRect();
    int w = sr.right - sr.left, h = sr.bottom - sr.top;
    os::sysinfo::ScreenDpi sd = os::sysinfo::GetScreenDpi();
    int dpiX = sd.x > 0 ? sd.x : 96, dpiY = sd.y > 0 ? sd.y : 96;
    int bits = os::bitmap::GetDeviceCaps(dc, BITSPIXEL);
    bool palette = (fallback & RC_PALETTE) != 0;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return RecorderState(dc) ? DT_METAFILE : DT_RASDISPLAY;
    // Size in millimetres from pixels and dpi: 1920 pixels at 96 dpi give 1920 * 25.4 / 96 = 508.
    case HORZSIZE: return static_cast<int>(std::lround(w * 25.4 / dpiX));
    case VERTSIZE: return static_cast<int>(std::lround(h * 25.4 / dpiY));
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return h;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMCOLORS: return bits <= 8 ? (palette ? 20 : 1 << bits) : -1;
    case CURVECAPS: return 0x1FF;
    case LINECAPS: return 0xFE;
    case POLYGONALCAPS: return 0xFF;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        return fallback | RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return dpiX;
    case LOGPIXELSY: return dpiY;
    case COLORRES: return palette ? 18 : 0;
    default: return fallback;
    }
}

// Counts down the failures set by FailCreations. Only calls of a chosen kind use up skips or
// failures: with a count of 2 and a skip of 1, the first matching call passes, the next two fail
// and later ones pass.
bool InjectedFailure(int what) {
    if (g_gdi.failCount > 0 && (g_gdi.failKinds & what)) {
        if (g_gdi.failSkip > 0) {
            --g_gdi.failSkip;
            return false;
        }
        --g_gdi.failCount;
        return true;
    }
    return false;
}

// Called for a bitmap that is going away, so windows showing it keep their picture. It has to run
// while the bitmap can still be read by its handle. If three windows show it, the first two get
// copies and the third may take the pixel storage itself.
void BitmapGone(HBITMAP bitmap, PixelBytes* pixels) {
    WindowSurface* last = nullptr;
    for (auto& [window, ws] : g_gdi.surfaces)
        if (ws.shown == bitmap) {
            if (last) StopShowing(last);
            last = &ws;
        }
    if (!last) return;
    // The last window takes the rows themselves when they lie as its own would.
    SurfaceRef b;
    const size_t rowBytes = os::bitmap::DibRowBytes(last->width, last->bits);
    const size_t n = rowBytes * static_cast<size_t>(last->height);
    // The storage can be taken over only if it is laid out as the window's own would be: same row
    // length, top row first, starting at the vector's first byte and long enough.
    if (pixels && Shown(last, &b) && b.rowBytes == rowBytes && !b.bottomUp && b.pixels == pixels->data() &&
        pixels->size() >= n) {
        last->pixels = std::move(*pixels);
        // Cut to the exact size because OwnPixels compares sizes and would replace a longer buffer
        // with zeros.
        last->pixels.resize(n);
        pixels->clear();
        last->shown = 0;
        return;
    }
    StopShowing(last);
}

} // namespace os::bitmap::detail

// ---- the public calls ----
namespace os::gdi {
using namespace internal;

// Makes a simple pen; the user-defined and alternate styles are refused. A negative width becomes
// 0, and only the low 24 bits of the colour are kept. A PS_DASH pen of width 3 is stored as
// PS_SOLID, one of width 1 stays dashed.
HPEN CreatePen(uint32_t style, int32_t width, COLORREF colour) {
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) return 0;
    auto p = std::make_unique<PenObj>();
    p->style = style & PS_STYLE_MASK;
    p->width = std::max(width, 0);
    p->colour = colour & 0xFFFFFF;
    if (p->width > 1 && p->style != PS_NULL && p->style != PS_INSIDEFRAME) p->style = PS_SOLID;   // wide pens are solid
    p->brush.colour = p->colour;
    return Add(std::move(p));
}

// Unlike CreatePen, this keeps the whole style word, type bits included, and takes its colouring
// from a LogBrush. Anything inconsistent gives 0.
HPEN ExtCreatePen(uint32_t style, uint32_t width, const LogBrush* brush, uint32_t styleCount, const uint32_t* styles) {
    if (!brush) return 0;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    uint32_t kind = style & PS_STYLE_MASK;
    // Cosmetic pens must have width 1, and a dash list must come with PS_USERSTYLE and with no
    // other style. At most 16 dash lengths are accepted.
    if (kind > PS_ALTERNATE || (!geometric && width != 1) || (kind == PS_USERSTYLE) != (styleCount > 0) ||
        styleCount > 16 || (styleCount && !styles) || width > (1u << 24))
        return 0;
    if (kind == PS_ALTERNATE && geometric) return 0;
    auto p = std::make_unique<PenObj>();
    p->ext = true;
    p->style = style;
    p->width = static_cast<int32_t>(width);
    p->colour = brush->colour & 0xFFFFFF;
    p->brush.style = brush->style;
    p->brush.colour = p->colour;
    p->brush.hatch = static_cast<int>(brush->hatch);
    if (brush->style == BS_PATTERN) {
        SurfaceRef s;
        // For BS_PATTERN the hatch field carries a bitmap handle. Its pixels are copied, so the
        // pen does not need the bitmap afterwards.
        if (!os::bitmap::detail::BitmapSurface(static_cast<Handle>(brush->hatch), &s)) return 0;
        PatternFromSurface(s, &p->brush.pattern);
    } else if (brush->style != BS_SOLID && brush->style != BS_NULL && brush->style != BS_HATCHED) {
        return 0;
    }
    if (styleCount) p->dashes.assign(styles, styles + styleCount);
    return Add(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto b = std::make_unique<BrushObj>();
    b->colour = colour & 0xFFFFFF;
    return Add(std::move(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    auto b = std::make_unique<BrushObj>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->colour = colour & 0xFFFFFF;
    return Add(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    SurfaceRef s;
    if (!os::bitmap::detail::BitmapSurface(bitmap, &s)) return 0;
    auto b = std::make_unique<BrushObj>();
    b->style = BS_PATTERN;
    PatternFromSurface(s, &b->pattern);
    return Add(std::move(b));
}

// Makes a pattern brush from a packed DIB in memory. Only colour tables of RGB values are
// accepted, and the rows are copied, so the caller's memory is not needed later.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, size_t size, uint32_t usage) {
    if (!packedDib || usage != DIB_RGB_COLORS) return 0;
    os::bitmap::Dib dib;
    if (!os::bitmap::ParsePackedDib(static_cast<const uint8_t*>(packedDib), size, &dib)) return 0;
    const BitmapInfoHeader& h = dib.header;
    int32_t rows = h.height < 0 ? -h.height : h.height;
    // The product is taken in 64 bits so that large dimensions cannot wrap past the limit of
    // 16777216 pixels; 4096 by 4096 is just allowed.
    if (static_cast<int64_t>(h.width) * rows > (1 << 24)) return 0;   // a brush, not a page
    auto b = std::make_unique<BrushObj>();
    b->style = BS_DIBPATTERN;
    Pattern& p = b->pattern;
    p.width = h.width;
    p.height = rows;
    p.bits = h.bitCount;
    p.rowBytes = os::bitmap::DibRowBytes(h.width, h.bitCount);
    p.colours = dib.colours;
    p.pixels.resize(static_cast<size_t>(p.rowBytes) * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {   // kept top-down
        // A positive height means the DIB stores its bottom row first: with 4 rows, output row 0
        // comes from stored row 3. A negative height means the rows are already top-down.
        int32_t from = h.height < 0 ? y : rows - 1 - y;
        memcpy(p.pixels.data() + static_cast<size_t>(y) * p.rowBytes,
               dib.bits.data() + static_cast<size_t>(from) * p.rowBytes, p.rowBytes);
    }
    return Add(std::move(b));
}

HBRUSH CreateBrushIndirect(const LogBrush* brush) {
    if (!brush) return 0;
    switch (brush->style) {
    case BS_SOLID: return CreateSolidBrush(brush->colour);
    // The null brush is the shared stock one, so this branch adds nothing to the table and
    // deleting the result has no effect.
    case BS_NULL: return GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->hatch), brush->colour);
    case BS_PATTERN: return CreatePatternBrush(static_cast<HBITMAP>(brush->hatch));
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) {
    if (index == DEFAULT_PALETTE) return os::bitmap::GetStockPalette();
    if (index < 0 || index >= kStockCount) return 0;
    MakeStock();
    return g_gdi.stock[index] ? kStockBase + static_cast<Handle>(index) : 0;
}

// Asks each table in turn: this file's objects, then bitmaps, palettes and contexts. The stock
// palette is compared by handle as well as through IsPalette. Unknown handles give 0.
int GetObjectType(HGDIOBJ object) {
    if (Object* o = FindObject(object)) {
        if (o->type == Type::Pen) return static_cast<PenObj*>(o)->ext ? OBJ_EXTPEN : OBJ_PEN;
        if (o->type == Type::Font) return 6;   // OBJ_FONT
        return o->type == Type::Brush ? OBJ_BRUSH : OBJ_REGION;
    }
    if (os::bitmap::detail::IsBitmap(object)) return OBJ_BITMAP;
    if (os::bitmap::detail::IsPalette(object) || object == os::bitmap::GetStockPalette()) return OBJ_PAL;
    os::bitmap::detail::DcRef ref;
    if (os::bitmap::detail::DcInfo(object, &ref)) return ref.screen ? OBJ_DC : OBJ_MEMDC;
    return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, int type) {
    DcState* st = State(dc);
    if (!st) return 0;
    if (type == OBJ_PEN) return st->v.pen;
    if (type == OBJ_BRUSH) return st->v.brush;
    if (type == 6) return st->v.font;   // OBJ_FONT
    if (type == OBJ_BITMAP) {
        os::bitmap::detail::DcRef ref;
        os::bitmap::detail::DcInfo(dc, &ref);
        return ref.selected;
    }
    return 0;
}

bool GetPenInfo(HPEN pen, LogPen* out) {
    PenObj* p = FindAs<PenObj>(pen, Type::Pen);
    if (!p || !out) return false;
    *out = LogPen{p->style, p->width, p->colour};
    return true;
}

bool GetBrushInfo(HBRUSH brush, LogBrush* out) {
    BrushObj* b = FindAs<BrushObj>(brush, Type::Brush);
    if (!b || !out) return false;
    *out = LogBrush{b->style, b->colour, static_cast<uintptr_t>(b->hatch)};
    return true;
}

// Pushes a copy of the current state and returns the new depth, so the first save gives 1. The
// copy needs its own references: a pen selected and saved once counts 2, and deleting it then
// cannot take it from the saved state.
int SaveDC(HDC dc) {
    DcState* st = State(dc);
    if (!st) return 0;
    Record(dc, {.op = RecOp::SaveDC});
    os::bitmap::detail::DcRef ref;
    os::bitmap::detail::DcInfo(dc, &ref);
    // The selected bitmap is kept by the bitmap layer and not in the state, so its handle is noted
    // here for RestoreDC to select again. No reference is taken on it.
    st->v.bitmap = ref.selected;
    st->saved.push_back(st->v);
    Ref(st->v.pen);
    Ref(st->v.brush);
    Ref(st->v.font);
    return static_cast<int>(st->saved.size());
}

// A positive number names a save level, a negative one counts back from the newest. With three
// saves, -1 means level 3, and 1 means level 1 and is recorded as 1 - 3 - 1 = -3. Levels above the
// chosen one are thrown away along with it.
bool RestoreDC(HDC dc, int saved) {
    DcState* st = State(dc);
    if (!st || saved == 0) return false;
    int n = static_cast<int>(st->saved.size());
    int k = saved > 0 ? saved : n + 1 + saved;
    if (k < 1 || k > n) return false;
    // Metafiles hold the relative form: an absolute index means nothing to a player whose
    // context was saved before.
    Record(dc, {.op = RecOp::RestoreDC, .v = {k - n - 1}});
    // Copied out before the resize below destroys the entry. The loop starts just above this
    // level, so the entry's own references are not released but pass to the current state.
    DcVals back = st->saved[static_cast<size_t>(k - 1)];
    for (int i = k; i < n; ++i) {
        Unref(st->saved[static_cast<size_t>(i)].pen);
        Unref(st->saved[static_cast<size_t>(i)].brush);
        Unref(st->saved[static_cast<size_t>(i)].font);
    }
    st->saved.resize(static_cast<size_t>(k - 1));
    Unref(st->v.pen);
    Unref(st->v.brush);
    Unref(st->v.font);
    st->v = std::move(back);   // its references move with it
    os::bitmap::detail::DcRef ref;
    os::bitmap::detail::DcInfo(dc, &ref);
    // Only memory contexts have their bitmap put back, and only if it differs from the one now
    // selected.
    if (!ref.screen && st->v.bitmap && st->v.bitmap != ref.selected) os::bitmap::SelectObject(dc, st->v.bitmap);
    return true;
}

// The third argument is ignored. The first selection returns the stock palette as the old one,
// because an unset palette stands for it here and in RealizePalette.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    DcState* st = State(dc);
    if (!st || !os::bitmap::detail::IsPalette(palette)) return 0;
    Record(dc, {.op = RecOp::SelectPalette, .obj = palette});
    HPALETTE old = st->v.palette ? st->v.palette : os::bitmap::GetStockPalette();
    st->v.palette = palette;
    return old;
}

uint32_t RealizePalette(HDC dc) {
    DcState* st = State(dc);
    if (!st) return GDI_ERROR;
    Record(dc, {.op = RecOp::RealizePalette});
    HPALETTE p = st->v.palette ? st->v.palette : os::bitmap::GetStockPalette();
    return os::bitmap::GetPaletteEntries(p, 0, 0, nullptr);
}

// One screen resolution for the whole layer: the system information's.
void SetScreenDpi(int dpi) {
    // Values outside 1 to 4800 fall back to 96, so SetScreenDpi(0) returns to the usual
    // resolution.
    int d = dpi > 0 && dpi <= 4800 ? dpi : 96;
    os::sysinfo::SetScreenDpi({d, d});
}

void FailCreations(int kinds, int count, int skip) {
    g_gdi.failKinds = kinds;
    g_gdi.failCount = count > 0 ? count : 0;
    g_gdi.failSkip = skip > 0 ? skip : 0;
}

bool GetSurfaceBits(HDC dc, std::vector<uint8_t>* out, int32_t* width, int32_t* height, uint32_t* bits) {
    Target t;
    if (!out || !GetTarget(dc, &t, false)) return false;
    out->clear();
    // Each row is copied at its full stored length, so the output includes any padding and a
    // reader needs the row length as well as the width.
    for (int32_t y = 0; y < t.s.height; ++y) out->insert(out->end(), t.s.Row(y), t.s.Row(y) + t.s.rowBytes);
    if (width) *width = t.s.width;
    if (height) *height = t.s.height;
    if (bits) *bits = t.s.bits;
    return true;
}

// Gives a view of what the window shows without copying and without counting as drawing. The
// pointers lead into the window's surface or the bitmap it shows, so the view must be used before
// either is resized, replaced or destroyed.
bool GetWindowSurface(Handle window, SurfaceView* out) {
    if (!out || !window || !os::window::IsWindow(window)) return false;
    HDC dc = os::bitmap::GetDC(window);
    if (!dc) return false;
    Target t;
    // Set only around this call and cleared before the result is looked at, so a failure cannot
    // leave later drawing uncounted.
    g_gdi.peeking = true;
    bool ok = GetTarget(dc, &t, false);
    g_gdi.peeking = false;
    os::bitmap::ReleaseDC(window, dc);
    if (!ok) return false;
    out->pixels = t.s.pixels;
    out->width = t.s.width;
    out->height = t.s.height;
    out->bits = t.s.bits;
    out->rowBytes = t.s.rowBytes;
    out->colours = t.s.colours;
    out->colourCount = t.s.colourCount;
    return true;
}

// Reads one pixel as red, green, blue in out[0] to out[2]. x and y must lie inside the view, since
// the address is computed directly from them. A depth not handled below gives black.
void SurfaceRgb(const SurfaceView& v, int32_t x, int32_t y, uint8_t* out) {
    const uint8_t* row = v.pixels + size_t(y) * v.rowBytes;
    uint8_t r = 0, g = 0, b = 0;
    switch (v.bits) {
    case 32:
    case 24: {
        const uint8_t* p = row + size_t(x) * (v.bits / 8);
        b = p[0], g = p[1], r = p[2];
        break;
    }
    case 16: {
        const uint16_t p = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
        // Five bits for each colour, red highest, scaled to 0 to 255 with the fraction cut off:
        // 0x7C00 gives 31 * 255 / 31 = 255 red, and a field of 16 gives 131.
        r = uint8_t((p >> 10 & 31) * 255 / 31), g = uint8_t((p >> 5 & 31) * 255 / 31), b = uint8_t((p & 31) * 255 / 31);
        break;
    }
    case 8:
    case 1: {
        // One-bit pixels start at the top bit of each byte: x = 10 is byte 1, bit 5.
        const uint32_t i = v.bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8) & 1);
        if (i < v.colourCount) r = v.colours[i].red, g = v.colours[i].green, b = v.colours[i].blue;
        else r = g = b = uint8_t(v.bits == 1 ? (i ? 255 : 0) : i);
        break;
    }
    default: break;
    }
    out[0] = r, out[1] = g, out[2] = b;
}

bool HasWindowSurface(Handle window) {
    if (!window || !os::window::IsWindow(window)) return false;
    auto it = g_gdi.surfaces.find(window);
    // An entry alone is not enough: ShowBitmapInWindow and GetWindowSurface can make one without
    // setting drawn.
    return it != g_gdi.surfaces.end() && it->second.drawn;
}

// Lets a window show a bitmap's pixels without copying them, until something draws on the window
// or BitmapGone is told of the bitmap. A null bitmap ends the sharing and leaves the window with
// its own copy. False means nothing was shared and the caller has to draw the bitmap instead.
bool ShowBitmapInWindow(Handle window, HBITMAP bitmap) {
    if (!window || !os::window::IsWindow(window)) return false;
    auto it = g_gdi.surfaces.find(window);
    WindowSurface* ws = it == g_gdi.surfaces.end() ? nullptr : &it->second;
    if (!bitmap) {
        if (!ws) return false;
        StopShowing(ws);
        return true;
    }
    SurfaceRef b;
    // Rows kept last first would not read as the window's top-down rows in place.
    if (!os::bitmap::detail::BitmapSurface(bitmap, &b) || b.bottomUp) return false;
    if (!ws || b.width != ws->width || b.height != ws->height || b.bits != ws->bits) {
        // A window not drawn on yet, or resized since, takes a bitmap of its size at once,
        // as its next drawing would make a surface of that size: the window's own pixels
        // are made only should it draw on itself. One whose screen depth changed stops
        // sharing at its next drawing.
        os::window::Rect r;
        HDC dc = os::window::GetClientRect(window, &r) ? os::bitmap::GetDC(window) : 0;
        if (!dc) return false;
        const uint32_t bits = static_cast<uint32_t>(os::bitmap::GetDeviceCaps(dc, BITSPIXEL));
        os::bitmap::ReleaseDC(window, dc);
        const int32_t w = std::clamp(r.right - r.left, 1, 1 << 15), h = std::clamp(r.bottom - r.top, 1, 1 << 15);
        if (bits <= 8 || b.width != w || b.height != h || b.bits != bits) return false;
        if (!ws) ws = &g_gdi.surfaces[window];
        ws->width = w, ws->height = h, ws->bits = bits;
        // Swapping with an empty buffer gives the memory back, as well as dropping pixels of the
        // old size. OwnPixels makes new ones if the window is drawn on.
        os::bitmap::detail::PixelBytes().swap(ws->pixels);
    }
    // Surfaces of 8 bits or fewer are read through the system palette that GetTarget loads, not
    // the bitmap's own colours, so they do not share. The check above covers only windows whose
    // recorded size or depth differed.
    if (ws->bits <= 8) return false;
    ws->shown = bitmap;
    return true;
}

} // namespace os::gdi
