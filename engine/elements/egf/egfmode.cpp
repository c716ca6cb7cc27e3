// Outline and fill modes: the pen, brush, raster operation, background mode and fill rule an
// element is drawn with, chosen from its attributes and the display parameters, recorded so
// that the reset leaves the device context as it was found.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"
#include "vx/cfg.h"

namespace gdi = os::gdi;

namespace {

constexpr uint8_t kThresholds[8][8] = {
    {1, 9, 33, 49, 3, 11, 35, 51},   {17, 25, 61, 45, 19, 27, 63, 47}, {37, 57, 5, 13, 39, 59, 7, 15},
    {53, 41, 21, 29, 55, 43, 23, 31}, {4, 12, 36, 52, 2, 10, 34, 50},   {20, 28, 63, 48, 18, 26, 62, 46},
    {40, 60, 8, 16, 38, 58, 6, 14},   {56, 44, 24, 32, 54, 42, 22, 30},
};

// Dithered brushes and pens per grey level, kept while a print or merge lasts.
struct ModeState {
    gdi::HBRUSH brushes[64] = {};
    gdi::HPEN pens[64] = {};
    uint32_t penStyle[64] = {}, penWidth[64] = {};
    uint32_t brushBits = 0, penBits = 0;
    // The pen map and colour mask table each display record draws with.
    struct Tables {
        const SEL_DSP* display;
        OBJ_Object* penMap;
        OBJ_Object* masks;
    };
    std::vector<Tables> tables;
} g_mode;

const ModeState::Tables* TablesOf(const SEL_DSP* d) {
    if (!d) return nullptr;
    for (const auto& t : g_mode.tables)
        if (t.display == d) return &t;
    return nullptr;
}

// Colours of a pen map are drawn on paper: black and white change places.
inline uint32_t SwapBlackWhite(uint32_t c) {
    if ((c & 0xFFFFFF) == 0) return 0xFFFFFF;
    if ((c & 0xFFFFFF) == 0xFFFFFF) return 0;
    return c;
}

inline int32_t PenMapDevice(const SEL_DSP* d) {
    if (EGF_DspWord(d, EGF_DSP_PRINTING)) return 3;
    return (EGF_DspWord(d, EGF_DSP_MODE) & 0x4000) ? 2 : 1;
}

int32_t MinDisplayWidth(const SEL_DSP* d, const MPL_Map* map) {
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum <= 0 || !map) return 0;
    return MPL_SC_WORKtoDISP(MPL_ORD_PAGEtoWORK(minimum, map), map);
}

inline void Channels(uint32_t c, uint8_t* r, uint8_t* g, uint8_t* b) {
    *r = uint8_t(c);
    *g = uint8_t(c >> 8);
    *b = uint8_t(c >> 16);
}

inline bool NtFamily() { return SEL_OS_GetPlatform() >= 4; }

void EmptyWhenDue(uint32_t dm, bool pens) {
    uint32_t& bits = pens ? g_mode.penBits : g_mode.brushBits;
    if ((dm & 0x6000) & bits) return;
    for (int i = 0; i < 64; ++i) {
        gdi::HGDIOBJ& h = pens ? g_mode.pens[i] : g_mode.brushes[i];
        if (h) gdi::DeleteObject(h);
        h = 0;
    }
    bits = dm & 0x6000;
}

gdi::HBITMAP DitherBitmap(uint32_t colour, uint32_t dm) {
    uint8_t rows[8];
    EGF_DitherPattern(EGF_DitherLevel(colour), !(NtFamily() && !(dm & 0x2000)), rows);
    uint8_t words[16] = {};
    for (int r = 0; r < 8; ++r) words[2 * r] = rows[r];
    return os::bitmap::CreateBitmap(8, 8, 1, 1, words);
}

gdi::HBRUSH DitherBrush(uint32_t colour, uint32_t dm) {
    EmptyWhenDue(dm, false);
    int level = EGF_DitherLevel(colour);
    if (g_mode.brushes[level]) return g_mode.brushes[level];
    gdi::HBITMAP bm = DitherBitmap(colour, dm);
    if (!bm) return 0;
    g_mode.brushes[level] = gdi::CreatePatternBrush(bm);
    gdi::DeleteObject(bm);
    return g_mode.brushes[level];
}

gdi::HPEN DitherPen(uint32_t colour, uint32_t style, uint32_t width, uint32_t dm) {
    EmptyWhenDue(dm, true);
    int level = EGF_DitherLevel(colour);
    gdi::HPEN& slot = g_mode.pens[level];
    if (slot && g_mode.penStyle[level] == (style & 0xF) && g_mode.penWidth[level] == width) return slot;
    if (slot) gdi::DeleteObject(slot);
    slot = 0;
    gdi::HBITMAP bm = DitherBitmap(colour, dm);
    if (!bm) return 0;
    gdi::LogBrush lb{gdi::BS_PATTERN, 0, uintptr_t(bm)};
    slot = gdi::ExtCreatePen(gdi::PS_GEOMETRIC | (style & 0xF), width ? width : 1, &lb, 0, nullptr);
    gdi::DeleteObject(bm);
    g_mode.penStyle[level] = style & 0xF;
    g_mode.penWidth[level] = width;
    return slot;
}

// White stays white under the given special modes; every other colour becomes black.
inline uint32_t BlackOrWhite(uint32_t colour, bool keepWhite) {
    return keepWhite && (colour & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : keepWhite ? 0 : 0xFFFFFF;
}

// An 8 by 8 picture of two colours for the placeholder fills.
gdi::HBITMAP TwoColourPattern(uint32_t ink, uint32_t paper, bool translucent) {
    uint32_t px[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = translucent ? ((x + y) & 1) == 0 : ((x + 8 - y) % 4) == 0;
            gdi::COLORREF c = on ? ink : paper;
            px[y * 8 + x] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    return os::bitmap::CreateBitmap(8, 8, 1, 32, px);
}

// While a layer draws (a keeping scope is open), solid pens and brushes are made once per
// attribute set and context and kept until the outermost scope ends, instead of made and
// deleted for every element. A recording context gets its objects one element at a time, as
// before: what it records stays the same.
struct Keep {
    int depth = 0;
    gdi::HDC dc = 0;   // the context the kept objects serve; 0 while nothing may be kept
    struct Pen {
        uint32_t style;
        int32_t width;
        uint32_t colour;
        gdi::HPEN pen;
    };
    struct Brush {
        uint32_t colour;
        gdi::HBRUSH brush;
    };
    std::vector<Pen> pens;
    std::vector<Brush> brushes;
    // The last mode record reset while a scope is open, given to the next element instead of
    // a fresh allocation; it belongs to nobody else while it waits here.
    EGF_MODE* spare = nullptr;
    // What is on the context, as far as a mode knows it: -1 and 0 say unknown.
    struct Now {
        gdi::HGDIOBJ pen = 0, brush = 0;
        int rop = -1, bkMode = -1, fillMode = -1;
        bool bkKnown = false;
        gdi::COLORREF bk = 0;
    };
    // A polygon drawn as an element of the scope leaves its pen, brush and modes selected for
    // the next one (glyphs come by the thousand, mostly alike): the next mode takes them over,
    // and anything else puts back what was there before (PutBackLeftModes).
    struct Left {
        gdi::HDC dc = 0;   // 0: nothing left
        EGF_MODE was{};    // the record of the polygon: what to put back (0: untouched), nothing owned
        Now now;
    } left;
    bool mayLeave = false;        // a polygon element of the scope is being drawn
    EGF_MODE* leavable = nullptr; // the open mode whose selections all last as long as the scope
    Now leavableNow;
};
thread_local Keep g_keep;
constexpr size_t kKeptOfEach = 32;   // past it, objects are made and deleted per element again

// The scope's record is reached once per call and handed on: each reach of a thread's
// variable from this library is a call of its own.
bool Keeping(const Keep& k, gdi::HDC dc) { return k.depth > 0 && k.dc && k.dc == dc; }
bool Keeping(gdi::HDC dc) { return Keeping(g_keep, dc); }

// A pen of CreatePen's arguments; *owned tells whether the mode must delete it.
gdi::HPEN SolidPen(Keep& keep, gdi::HDC dc, uint32_t style, int32_t width, uint32_t colour, bool* owned) {
    *owned = true;
    if (!Keeping(keep, dc)) return gdi::CreatePen(style, width, colour);
    for (const Keep::Pen& k : keep.pens)
        if (k.style == style && k.width == width && k.colour == colour) return *owned = false, k.pen;
    gdi::HPEN pen = gdi::CreatePen(style, width, colour);
    if (pen && keep.pens.size() < kKeptOfEach) {
        keep.pens.push_back(Keep::Pen{style, width, colour, pen});
        *owned = false;
    }
    return pen;
}

gdi::HBRUSH SolidBrush(Keep& keep, gdi::HDC dc, uint32_t colour, bool* owned) {
    *owned = true;
    if (!Keeping(keep, dc)) return gdi::CreateSolidBrush(colour);
    for (const Keep::Brush& k : keep.brushes)
        if (k.colour == colour) return *owned = false, k.brush;
    gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
    if (brush && keep.brushes.size() < kKeptOfEach) {
        keep.brushes.push_back(Keep::Brush{colour, brush});
        *owned = false;
    }
    return brush;
}

// How long a selected object lives: made for the mode and deleted by it, kept by the scope or
// stock, or held by the dither caches (which may replace it while the scope lasts).
enum class Hold { Owned, Scope, Cache };

enum : unsigned { kSetPen = 1, kSetBrush = 2, kSetRop = 4, kSetBk = 8, kSetFill = 16 };

struct Ctx {
    Keep& k;
    gdi::HDC dc;
    EGF_MODE* m;
    Keep::Now now{};
    unsigned set = 0;      // what this mode chose (kSet...)
    bool lasting = true;   // every object it selected lives as long as the scope
};

gdi::COLORREF Bk(Ctx& c) {
    if (!c.now.bkKnown) {
        c.now.bk = gdi::GetBkColor(c.dc);
        c.now.bkKnown = true;
    }
    return c.now.bk;
}

// What an area's erase fill paints: the paper where the drawing named it, else the context's
// background colour. The raster operations keep following the background.
gdi::COLORREF Paper(Ctx& c, const SEL_DSP* d) {
    const uint32_t paper = uint32_t(EGF_DspWord(d, EGF_DSP_PAPER));
    return (paper & EGF_DSP_PAPER_SET) ? paper & 0xFFFFFF : Bk(c);
}

// Selecting what is on the context already is passed over: the record holds what was there
// before, since the first selection or the mode taken over.
gdi::HGDIOBJ SelectOnce(Ctx& c, gdi::HGDIOBJ object, gdi::HGDIOBJ& now, VXLPARAM& old, Hold hold) {
    if (hold != Hold::Scope) c.lasting = false;
    if (object != now) {
        gdi::HGDIOBJ was = gdi::SelectObject(c.dc, object);
        if (!old) old = VXLPARAM(was);
        now = object;
    }
    return object;
}

void SelectPen(Ctx& c, gdi::HPEN pen, Hold hold) {
    if (!pen) return;
    c.set |= kSetPen;
    SelectOnce(c, pen, c.now.pen, c.m->oldPen, hold);
    if (hold == Hold::Owned) {
        if (c.m->pen) gdi::DeleteObject(gdi::HGDIOBJ(c.m->pen));
        c.m->pen = VXLPARAM(pen);
    }
}

void SelectBrush(Ctx& c, gdi::HBRUSH brush, Hold hold) {
    if (!brush) return;
    c.set |= kSetBrush;
    SelectOnce(c, brush, c.now.brush, c.m->oldBrush, hold);
    if (hold == Hold::Owned) {
        if (c.m->brush) gdi::DeleteObject(gdi::HGDIOBJ(c.m->brush));
        c.m->brush = VXLPARAM(brush);
    }
}

inline Hold Owning(bool owned) { return owned ? Hold::Owned : Hold::Scope; }

void SelectSolidPen(Ctx& c, uint32_t style, int32_t width, uint32_t colour) {
    bool owned;
    gdi::HPEN pen = SolidPen(c.k, c.dc, style, width, colour, &owned);
    SelectPen(c, pen, Owning(owned));
}

void SelectSolidBrush(Ctx& c, uint32_t colour) {
    bool owned;
    gdi::HBRUSH brush = SolidBrush(c.k, c.dc, colour, &owned);
    SelectBrush(c, brush, Owning(owned));
}

void SetRop(Ctx& c, uint32_t rop) {
    const int want = EGF_XlatROPtoGUI(Bk(c), rop);
    c.set |= kSetRop;
    if (want == c.now.rop) return;
    int prev = gdi::SetROP2(c.dc, want);
    if (!c.m->rop) c.m->rop = prev;
    c.now.rop = want;
}

void Transparent(Ctx& c) {
    c.set |= kSetBk;
    if (c.now.bkMode == gdi::TRANSPARENT) return;
    int prev = gdi::SetBkMode(c.dc, gdi::TRANSPARENT);
    if (!c.m->bkMode) c.m->bkMode = prev;
    c.now.bkMode = gdi::TRANSPARENT;
}

void FillRule(Ctx& c, int mode) {
    c.set |= kSetFill;
    if (mode == c.now.fillMode) return;
    int prev = gdi::SetPolyFillMode(c.dc, mode);
    if (!c.m->fillMode) c.m->fillMode = prev;
    c.now.fillMode = mode;
}

// What the last polygon left goes back: the context is as no polygon had been drawn.
void PutBackLeft(Keep& k = g_keep) {
    Keep::Left& l = k.left;
    if (!l.dc) return;
    const gdi::HDC dc = l.dc;
    l.dc = 0;
    const EGF_MODE& w = l.was;
    if (w.oldPen) gdi::SelectObject(dc, gdi::HGDIOBJ(w.oldPen));
    if (w.oldBrush) gdi::SelectObject(dc, gdi::HGDIOBJ(w.oldBrush));
    if (w.rop) gdi::SetROP2(dc, int(w.rop));
    if (w.bkMode) gdi::SetBkMode(dc, int(w.bkMode));
    if (w.fillMode) gdi::SetPolyFillMode(dc, int(w.fillMode));
}

// A new mode on the context takes over what the last polygon left: its record holds what was
// there before the polygon, and what it knows is on the context is not chosen again.
bool TakeLeft(Ctx& c) {
    Keep::Left& l = c.k.left;
    c.k.leavable = nullptr;
    if (!l.dc) return false;
    if (l.dc != c.dc) {
        PutBackLeft(c.k);
        return false;
    }
    *c.m = l.was;
    c.now = l.now;
    l.dc = 0;
    return true;
}

// After a mode that took over: what it did not choose itself goes back now, so the context is
// what it would be had the polygon before put everything back.
void PutBackUnchosen(Ctx& c) {
    EGF_MODE* m = c.m;
    if (m->oldPen && !(c.set & kSetPen)) gdi::SelectObject(c.dc, gdi::HGDIOBJ(m->oldPen)), m->oldPen = 0, c.now.pen = 0;
    if (m->oldBrush && !(c.set & kSetBrush))
        gdi::SelectObject(c.dc, gdi::HGDIOBJ(m->oldBrush)), m->oldBrush = 0, c.now.brush = 0;
    if (m->rop && !(c.set & kSetRop)) gdi::SetROP2(c.dc, int(m->rop)), m->rop = 0, c.now.rop = -1;
    if (m->bkMode && !(c.set & kSetBk)) gdi::SetBkMode(c.dc, int(m->bkMode)), m->bkMode = 0, c.now.bkMode = -1;
    if (m->fillMode && !(c.set & kSetFill))
        gdi::SetPolyFillMode(c.dc, int(m->fillMode)), m->fillMode = 0, c.now.fillMode = -1;
}

EGF_MODE* NewMode(Keep& k) {
    if (EGF_MODE* m = k.spare) {
        k.spare = nullptr;
        *m = EGF_MODE{};
        return m;
    }
    return static_cast<EGF_MODE*>(RMM_CallocName(1, sizeof(EGF_MODE), VX_HERE));
}

void FreeMode(Keep& k, EGF_MODE* m) {
    if (k.depth > 0 && !k.spare) k.spare = m;
    else RMM_Free(m);
}

// The fill's pattern brush, or a solid one of the colour.
void SelectPlainBrush(Ctx& c, uint32_t style, uint32_t colour) {
    if (c.m->extra) return SelectBrush(c, gdi::CreatePatternBrush(gdi::HBITMAP(c.m->extra)), Hold::Owned);
    if (EGF_XlatFSTYLEtoGUI(style) == 1) return;
    SelectSolidBrush(c, colour);
}

// A geometric pen of a pattern bitmap; the bitmap is not kept.
gdi::HPEN PatternPen(VXHANDLE bitmap, uint32_t style, uint32_t width) {
    if (!bitmap) return 0;
    gdi::LogBrush lb{gdi::BS_PATTERN, 0, uintptr_t(bitmap)};
    gdi::HPEN pen = gdi::ExtCreatePen(gdi::PS_GEOMETRIC | (style & 0xF), width ? width : 1, &lb, 0, nullptr);
    gdi::DeleteObject(gdi::HGDIOBJ(bitmap));
    return pen;
}

// Pen map and colour mask: the line's width and colour, or a pattern pen instead of both.
gdi::HPEN MappedLine(gdi::HDC dc, const ModeState::Tables& t, const SEL_DSP* d, const MPL_Map* map, int32_t pen,
                     uint32_t options, uint32_t lineStyle, int32_t* width, uint32_t* colour) {
    gdi::HPEN pattern = 0;
    int32_t dm = EGF_DspWord(d, EGF_DSP_MODE);
    double xres = map ? double(MPL_GetXres(map)) : 0;
    if (t.penMap && pen >= 0) {
        int32_t device = PenMapDevice(d);
        double weight = CFG_GetPenMapLineWeight(t.penMap, pen, device, xres);
        if (weight != -1.0 && map)
            *width = std::max(MPL_SC_XWORKtoDISP(eel::Trunc(weight * 4096.0), map), MinDisplayWidth(d, map));
        if (!(options & 1)) {
            int32_t kind = CFG_GetPenMapLineColourToType(t.penMap, pen, device);
            uint32_t c = 0;
            if (kind == 1 && CFG_GetPenMapLineColour(t.penMap, pen, device, &c) == 0) *colour = SwapBlackWhite(c);
            else if (kind == 2)
                pattern = PatternPen(CFG_GetPenMapLinePattern(t.penMap, pen, device, VXHANDLE(dc), dm),
                                     uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle)), uint32_t(std::max(*width, 1)));
            if (pattern) return pattern;
        }
    }
    if (t.masks) {
        uint8_t r, g, b;
        Channels(*colour, &r, &g, &b);
        int32_t type = CFG_GetMaskType(t.masks, r, g, b), flag = CFG_GetMaskColorFlag(t.masks);
        if (!(options & 2) && map) {
            double work = double(MPL_SC_DISPtoWORK(*width, map));
            double mw = CFG_GetMaskWidth(t.masks, r, g, b, work, xres);
            if (mw != work) *width = MPL_SC_WORKtoDISP(eel::Trunc(mw), map);
        }
        if (type) {
            if (flag == 2) {
                *colour = 0xFFFFFF;
            } else if (flag != 1 && type == 1) {
                uint8_t nr = r, ng = g, nb = b;
                if (CFG_GetMaskRGB(t.masks, r, g, b, &nr, &ng, &nb) == 0) *colour = uint32_t(nr) | uint32_t(ng) << 8 | uint32_t(nb) << 16;
            } else if (flag != 1 && type == 2) {
                pattern = PatternPen(CFG_GetMaskBrush(d, t.masks, r, g, b, VXHANDLE(dc)),
                                     uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle)), uint32_t(std::max(*width, 1)));
            }
        }
    }
    return pattern;
}

// Pen map and colour mask of the fill: its colour, or a pattern kept as the record's extra.
void MappedFill(gdi::HDC dc, EGF_MODE* m, const ModeState::Tables& t, const SEL_DSP* d, int32_t pen,
                uint32_t options, uint32_t* fs, uint32_t* colour) {
    int32_t dm = EGF_DspWord(d, EGF_DSP_MODE);
    if (t.penMap && pen >= 0 && !(options & 1)) {
        int32_t device = PenMapDevice(d);
        int32_t kind = CFG_GetPenMapFillColourToType(t.penMap, pen, device);
        uint32_t c = 0;
        if (kind == 1 && CFG_GetPenMapFillColour(t.penMap, pen, device, &c) == 0)
            *colour = (dm & 0xC) ? c : SwapBlackWhite(c);
        else if (kind == 2 && !m->extra)
            m->extra = VXLPARAM(CFG_GetPenMapFillPattern(t.penMap, pen, device, VXHANDLE(dc), dm));
    }
    if (t.masks && (*fs == 1 || *fs == 3)) {
        uint8_t r, g, b;
        Channels(*colour, &r, &g, &b);
        int32_t type = CFG_GetMaskType(t.masks, r, g, b);
        if (type == 2) {
            if (!m->extra) m->extra = VXLPARAM(CFG_GetMaskBrush(d, t.masks, r, g, b, VXHANDLE(dc)));
            *fs = 1;
        } else if (type == 1) {
            uint8_t nr = r, ng = g, nb = b;
            if (CFG_GetMaskRGB(t.masks, r, g, b, &nr, &ng, &nb) == 0) *colour = uint32_t(nr) | uint32_t(ng) << 8 | uint32_t(nb) << 16;
            *fs = 1;
        }
    }
}

EGF_MODE* DrawMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour, uint32_t lineStyle,
                   uint32_t fs, int32_t hatch, int32_t fillRule, const SEL_DSP* d, uint32_t options,
                   bool guiColours, const MPL_Map* map = nullptr, int32_t penNumber = -1) {
    if (!gui) return nullptr;
    Keep& keep = g_keep;
    EGF_MODE* m = NewMode(keep);
    if (!m) return nullptr;
    Ctx c{keep, gdi::HDC(gui->dc), m};
    const bool took = TakeLeft(c);
    uint32_t dm = uint32_t(EGF_DspWord(d, EGF_DSP_MODE));
    const ModeState::Tables* tables = guiColours ? nullptr : TablesOf(d);
    gdi::HPEN mappedPen = 0;
    if (tables) mappedPen = MappedLine(c.dc, *tables, d, map, penNumber, options, lineStyle, &width, &lineColour);
    bool sketch = EGF_DspWord(d, EGF_DSP_SKETCH) != 0;
    bool wideSwitch = EGF_DspWord(d, EGF_DSP_MASK_SWITCH) || EGF_DspWord(d, EGF_DSP_PENMAP_SWITCH);
    bool nt = NtFamily();
    uint32_t colour = guiColours ? lineColour : SEL_CLOR_XlatCOLOURtoGUI(lineColour, d);
    uint32_t style = uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle));
    uint32_t w = uint32_t(width < 0 ? 0 : width);
    FillRule(c, fillRule ? gdi::ALTERNATE : gdi::WINDING);
    if (EGF_DspWord(d, EGF_DSP_OUTLINE_ONLY) && fs != 2 && fs != 5) fs = 0;
    if ((dm & 8) && (options & 4) && hatch == 7) fs = 3;
    gdi::COLORREF bk = Bk(c);
    const bool erase = fs == 2 && (options & EGF_MODE_ERASE_AREA);
    bool nullWide = w > 2 && !wideSwitch && !(options & 0x12);
    if (mappedPen) {
        Transparent(c);
        SelectPen(c, mappedPen, Hold::Owned);
    }
    switch (mappedPen ? 6u : fs) {
    case 0: case 1: case 4: case 5: case 8: case 255: {
        bool forced = (dm & 8) && !((options & 4) && !(options & 8));
        if (forced) colour = dm == 0x2009 ? BlackOrWhite(colour, true) : 0xFFFFFF;
        if (!forced && nt && (dm & 0xC)) {
            SelectPen(c, DitherPen(colour, nullWide ? gdi::PS_NULL : style, w, dm), Hold::Cache);
        } else {
            Transparent(c);
            if (dm == 0x2002 && nullWide) SelectSolidPen(c, gdi::PS_NULL, 0, colour);
            else SelectSolidPen(c, style, int32_t(w), colour);
        }
        break;
    }
    case 2:
        if ((lineColour == 0 && fillColour == 0) || (colour & 0xFFFFFF) == (bk & 0xFFFFFF)) {
            if (sketch) SelectSolidPen(c, gdi::PS_NULL, int32_t(w), COM_GetSketchColour(gui));
            else SelectSolidPen(c, gdi::PS_SOLID, int32_t(w), erase ? Paper(c, d) : bk);
        } else {
            SelectSolidPen(c, style, int32_t(w), colour);
        }
        break;
    case 3:
        if (dm & 0xC) {
            SelectPen(c, DitherPen(colour, w > 2 && !(options & 2) ? gdi::PS_NULL : style, w, dm), Hold::Cache);
        } else {
            Transparent(c);
            if (dm == 0x2002 && nullWide) SelectSolidPen(c, gdi::PS_NULL, 0, colour);
            else SelectSolidPen(c, style, int32_t(w), colour);
        }
        break;
    default:
        break;
    }
    if (tables) MappedFill(c.dc, m, *tables, d, penNumber, options, &fs, &fillColour);
    uint32_t fill = guiColours ? fillColour : SEL_CLOR_XlatCOLOURtoGUI(fillColour, d);
    if (EGF_DspWord(d, EGF_DSP_OUTLINE_ONLY) && fs != 2 && fs != 5) fs = 0;
    switch (fs) {
    case 0: case 8:
        SelectBrush(c, gdi::GetStockObject(gdi::NULL_BRUSH), Hold::Scope);
        SetRop(c, 0);
        break;
    case 1:
        if ((dm & 8) && !(options & 4)) {
            fill = dm == 0x2009 ? BlackOrWhite(fill, true) : 0xFFFFFF;
            SelectPlainBrush(c, fs, fill);
        } else if ((dm & 4) || ((dm & 8) && (options & 4))) {
            SelectBrush(c, DitherBrush(fill, dm), Hold::Cache);
        } else {
            SelectPlainBrush(c, fs, fill);
        }
        SetRop(c, 0);
        break;
    case 2:
        if (sketch) {
            gdi::HBITMAP bm = TwoColourPattern(COM_GetSketchColour(gui), bk, false);
            m->extra = VXLPARAM(bm);
            SelectBrush(c, bm ? gdi::CreatePatternBrush(bm) : 0, Hold::Owned);
        } else {
            SelectSolidBrush(c, erase ? Paper(c, d) : bk);
        }
        SetRop(c, 0);
        break;
    case 3:
        if (dm & 0xC) {
            SelectBrush(c, DitherBrush(fill, dm), Hold::Cache);
        } else if (m->extra) {
            SelectBrush(c, gdi::CreatePatternBrush(gdi::HBITMAP(m->extra)), Hold::Owned);
        } else if (!(dm & 2) && (fill & 0xFFFFFF) != (bk & 0xFFFFFF)) {
            gdi::HBITMAP bm = TwoColourPattern(fill, bk, true);
            m->extra = VXLPARAM(bm);
            SelectBrush(c, bm ? gdi::CreatePatternBrush(bm) : 0, Hold::Owned);
        } else {
            SelectSolidBrush(c, fill);
        }
        SetRop(c, 1);
        break;
    case 4: {
        if (dm & 0xC) fill = (dm == 0x2009 || dm == 0x2005) ? BlackOrWhite(fill, true) : 0xFFFFFF;
        VXHANDLE b = EGF_SetHatchBrush(gui, hatch, fill, 0, &m->extra);
        SelectBrush(c, gdi::HBRUSH(b), b != VXHANDLE(gdi::GetStockObject(gdi::NULL_BRUSH)) ? Hold::Owned : Hold::Scope);
        SetRop(c, 0);
        break;
    }
    case 5:
        SelectBrush(c, gdi::GetStockObject(gdi::NULL_BRUSH), Hold::Scope);
        SetRop(c, 2);
        break;
    case 255:
        SelectPlainBrush(c, fs, fill);
        SetRop(c, 2);
        break;
    default:
        break;
    }
    if (took) PutBackUnchosen(c);
    if (c.lasting && !m->pen && !m->brush && !m->extra && Keeping(keep, c.dc)) {
        keep.leavable = m;
        keep.leavableNow = c.now;
    }
    return m;
}

// The font library's decorations arrive with device colours already.
VXLPARAM HookSetFillMode(VXHANDLE dc, void*, int32_t width, uint32_t pen, uint32_t brush, int32_t lineStyle,
                         int32_t fillStyle, int32_t hatch, int32_t fillRule, void* display) {
    COM_GUI gui{};
    gui.dc = dc;
    return VXLPARAM(DrawMode(&gui, width, pen, brush, uint32_t(lineStyle), uint32_t(fillStyle), hatch, fillRule,
                             static_cast<const SEL_DSP*>(display), 0, true));
}

void HookResetMode(VXHANDLE dc, void*, VXLPARAM saved) {
    COM_GUI gui{};
    gui.dc = dc;
    EGF_ResetMode(&gui, reinterpret_cast<EGF_MODE*>(saved));
}

} // namespace

namespace eel {

void BeginKeeping(VXHANDLE dc) {
    PutBackLeft();
    if (g_keep.depth++ > 0) return;
    const gdi::HDC d = gdi::HDC(dc);
    g_keep.dc = d && gdi::GetDeviceCaps(d, gdi::TECHNOLOGY) != gdi::DT_METAFILE ? d : 0;
}

void EndKeeping() {
    PutBackLeft();
    if (g_keep.depth <= 0 || --g_keep.depth > 0) return;
    for (const Keep::Pen& k : g_keep.pens) gdi::DeleteObject(k.pen);
    for (const Keep::Brush& k : g_keep.brushes) gdi::DeleteObject(k.brush);
    g_keep.pens.clear();
    g_keep.brushes.clear();
    g_keep.dc = 0;
    RMM_Free(g_keep.spare);
    g_keep.spare = nullptr;
    ReleaseKeptFonts();
}

bool KeepingFor(VXHANDLE dc) { return Keeping(gdi::HDC(dc)); }

void PutBackLeftModes() { PutBackLeft(); }

LeavingModes::LeavingModes() {
    Keep& k = g_keep;
    was = k.mayLeave;
    k.mayLeave = true;
}
LeavingModes::~LeavingModes() { g_keep.mayLeave = was; }

bool MayLeaveModes() { return g_keep.mayLeave; }

void LeaveMode(COM_GUI* gui, EGF_MODE* m) {
    if (!m) return;
    const gdi::HDC dc = gui ? gdi::HDC(gui->dc) : 0;
    Keep& k = g_keep;
    Keep::Left& l = k.left;
    if (!k.mayLeave || m != k.leavable || l.dc || !Keeping(k, dc)) return EGF_ResetMode(gui, m);
    l.dc = dc;
    l.was = *m;
    l.now = k.leavableNow;
    k.leavable = nullptr;
    FreeMode(k, m);
}

void AddModeMembers(vx::later::Elements& record) {
    record.setFillMode = HookSetFillMode;
    record.resetMode = HookResetMode;
}

} // namespace eel

int32_t EGF_DitherLevel(uint32_t c) {
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return int32_t((15 * r + 75 * g + 38 * b) / 512);
}

void EGF_DitherPattern(int32_t level, int32_t setBits, uint8_t rows[8]) {
    for (int r = 0; r < 8; ++r) {
        uint8_t v = setBits ? 0 : 0xFF;
        for (int col = 0; col < 8; ++col)
            if (level >= kThresholds[r][col]) v = setBits ? uint8_t(v | (0x80 >> col)) : uint8_t(v & ~(0x80 >> col));
        rows[r] = v;
    }
}

void EGF_FreeDitherCaches() {
    for (int i = 0; i < 64; ++i) {
        if (g_mode.brushes[i]) gdi::DeleteObject(g_mode.brushes[i]);
        if (g_mode.pens[i]) gdi::DeleteObject(g_mode.pens[i]);
        g_mode.brushes[i] = g_mode.pens[i] = 0;
    }
    g_mode.brushBits = g_mode.penBits = 0;
}

VXHANDLE EGF_SetHatchBrush(COM_GUI*, int32_t hatch, uint32_t colour, int32_t, VXLPARAM* extra) {
    static constexpr int kStyles[6] = {gdi::HS_BDIAGONAL, gdi::HS_VERTICAL, gdi::HS_HORIZONTAL,
                                       gdi::HS_CROSS,     gdi::HS_DIAGCROSS, gdi::HS_FDIAGONAL};
    if (hatch >= 1 && hatch <= 6) return VXHANDLE(gdi::CreateHatchBrush(kStyles[hatch - 1], colour));
    if (hatch == 0) {
        if (extra && *extra) return VXHANDLE(gdi::CreatePatternBrush(gdi::HBITMAP(*extra)));
        return VXHANDLE(gdi::GetStockObject(gdi::NULL_BRUSH));
    }
    return 0;
}

EGF_MODE* EGF_SetOutlineMode(COM_GUI* gui, int32_t width, uint32_t colour, uint32_t rop, uint32_t lineStyle,
                             const SEL_DSP* d) {
    if (!gui) return nullptr;
    Keep& keep = g_keep;
    PutBackLeft(keep);
    keep.leavable = nullptr;
    EGF_MODE* m = NewMode(keep);
    if (!m) return nullptr;
    Ctx c{keep, gdi::HDC(gui->dc), m};
    uint32_t g = SEL_CLOR_XlatCOLOURtoGUI(colour, d);
    if (rop == 0 && colour == 0 && EGF_DspWord(d, EGF_DSP_SKETCH)) rop = 1;
    SetRop(c, rop);
    Transparent(c);
    if (width > 1) {
        SelectSolidPen(c, gdi::PS_SOLID, width, g);
        SelectSolidBrush(c, g);
    } else {
        SelectSolidPen(c, uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle)), 1, g);
    }
    return m;
}

EGF_MODE* EGF_SetDrawMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour, uint32_t lineStyle,
                          uint32_t fillStyle, int32_t hatch, int32_t fillRule, const SEL_DSP* d, const MPL_Map* map,
                          int32_t penNumber, uint32_t options) {
    return DrawMode(gui, width, lineColour, fillColour, lineStyle, fillStyle, hatch, fillRule, d, options, false, map,
                    penNumber);
}

void EGF_SetDisplayTables(SEL_DSP* d, OBJ_Object* penMap, OBJ_Object* masks) try {
    if (!d) return;
    auto& v = g_mode.tables;
    v.erase(std::remove_if(v.begin(), v.end(), [d](const ModeState::Tables& t) { return t.display == d; }), v.end());
    if (penMap || masks) v.push_back(ModeState::Tables{d, penMap, masks});
    d->more[EGF_DSP_MASK_SWITCH] = masks ? 1 : 0;
    d->more[EGF_DSP_PENMAP_SWITCH] = penMap ? 1 : 0;
} VX_ON_ALLOC_FAILURE()

OBJ_Object* EGF_GetDisplayPenMap(const SEL_DSP* d) {
    const ModeState::Tables* t = TablesOf(d);
    return t ? t->penMap : nullptr;
}

OBJ_Object* EGF_GetDisplayMaskTable(const SEL_DSP* d) {
    const ModeState::Tables* t = TablesOf(d);
    return t ? t->masks : nullptr;
}

void EGF_ApplyColourMask(OBJ_Object* masks, const MPL_Map* map, uint32_t* colour, int32_t* width) {
    if (!masks) return;
    uint32_t c = colour ? *colour : 0;
    int32_t w = width ? *width : 0;
    uint8_t r, g, b;
    Channels(c, &r, &g, &b);
    int32_t type = CFG_GetMaskType(masks, r, g, b), flag = CFG_GetMaskColorFlag(masks);
    if (flag == 2) {
        c = 0xFFFFFF;
    } else if (flag != 1 && type == 1) {
        uint8_t nr = r, ng = g, nb = b;
        if (CFG_GetMaskRGB(masks, r, g, b, &nr, &ng, &nb) == 0) c = uint32_t(nr) | uint32_t(ng) << 8 | uint32_t(nb) << 16;
    }
    if (map) {
        double mw = CFG_GetMaskWidth(masks, r, g, b, double(w), double(MPL_GetXres(map)));
        w = MPL_SC_WORKtoDISP(eel::Trunc(mw), map);
    }
    if (colour) *colour = c;
    if (width) *width = w;
}

EGF_MODE* EGF_SetFillMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t fillColour, uint32_t lineStyle,
                          uint32_t fillStyle, int32_t hatch, int32_t fillRule, const SEL_DSP* d,
                          const MPL_Map* map) {
    return EGF_SetDrawMode(gui, width, lineColour, fillColour, lineStyle, fillStyle, hatch, fillRule, d, map, -1, 0);
}

EGF_MODE* EGF_SetGeometricPenMode(COM_GUI* gui, int32_t width, uint32_t lineColour, uint32_t, uint32_t lineStyle,
                                  uint32_t fs, int32_t, const SEL_DSP* d, const MPL_Map* map, int32_t penNumber,
                                  uint32_t options, uint32_t cap, uint32_t join) {
    if (!gui) return nullptr;
    Keep& keep = g_keep;
    PutBackLeft(keep);
    keep.leavable = nullptr;
    EGF_MODE* m = NewMode(keep);
    if (!m) return nullptr;
    Ctx c{keep, gdi::HDC(gui->dc), m};
    if (const ModeState::Tables* tables = TablesOf(d)) {
        gdi::HPEN mapped = MappedLine(c.dc, *tables, d, map, penNumber, options, lineStyle, &width, &lineColour);
        if (mapped) {   // a pattern pen of the map or mask stands for the line
            Transparent(c);
            SelectPen(c, mapped, Hold::Owned);
            SetRop(c, 0);
            return m;
        }
    }
    uint32_t dm = uint32_t(EGF_DspWord(d, EGF_DSP_MODE));
    if (EGF_DspWord(d, EGF_DSP_OUTLINE_ONLY) && fs != 2 && fs != 5) fs = 0;
    uint32_t colour = SEL_CLOR_XlatCOLOURtoGUI(lineColour, d);
    gdi::COLORREF bk = Bk(c);
    if (NtFamily() && (dm == 0x4001 || dm == 0x2001) && fs == 3) dm |= 0xC;
    uint32_t type = gdi::PS_GEOMETRIC | uint32_t(EGF_XlatLSTYLEtoGUI(lineStyle)) | EGF_XlatCAPtoGUI(cap) |
                    (join == 1 ? gdi::PS_JOIN_MITER : (join == 0 || join == 2 || join == 3) ? gdi::PS_JOIN_ROUND : join);
    uint32_t w = uint32_t(width < 1 ? 1 : width);
    int32_t rop = -1;
    gdi::LogBrush lb{gdi::BS_SOLID, colour, 0};
    gdi::HBITMAP pattern = 0;
    switch (fs) {
    case 1: rop = 0; break;
    case 3:
        rop = 1;
        if (!(dm & 2) && (colour & 0xFFFFFF) != (bk & 0xFFFFFF)) pattern = TwoColourPattern(colour, bk, true);
        break;
    case 5: rop = 2; break;
    case 2:
        rop = 0;
        if (EGF_DspWord(d, EGF_DSP_SKETCH)) pattern = TwoColourPattern(COM_GetSketchColour(gui), bk, false);
        else lb.colour = bk;
        break;
    default: break;
    }
    if (rop < 0) return m;
    if (fs == 1 || fs == 3 || fs == 5) {
        Transparent(c);
        if ((dm & 8) && !((options & 4) && !(options & 8))) colour = lb.colour = dm == 0x2009 ? BlackOrWhite(colour, true) : 0xFFFFFF;
    }
    if (NtFamily() && (dm & 0xC) && fs != 2) {
        SelectPen(c, DitherPen(colour, type & 0xF, w, dm), Hold::Cache);
    } else {
        if (pattern) {
            lb = gdi::LogBrush{gdi::BS_PATTERN, 0, uintptr_t(pattern)};
            m->extra = VXLPARAM(pattern);
        }
        SelectPen(c, gdi::ExtCreatePen(type, w, &lb, 0, nullptr), Hold::Owned);
    }
    SetRop(c, uint32_t(rop));
    return m;
}

void EGF_ResetMode(COM_GUI* gui, EGF_MODE* m) {
    if (!m) return;
    Keep& keep = g_keep;
    PutBackLeft(keep);   // a polygon drawn while this mode was open: its context as the mode left it
    if (m == keep.leavable) keep.leavable = nullptr;
    gdi::HDC dc = gui ? gdi::HDC(gui->dc) : 0;
    if (dc) {
        if (m->oldPen) gdi::SelectObject(dc, gdi::HGDIOBJ(m->oldPen));
        if (m->oldBrush) gdi::SelectObject(dc, gdi::HGDIOBJ(m->oldBrush));
    }
    if (m->pen) gdi::DeleteObject(gdi::HGDIOBJ(m->pen));
    if (m->brush) gdi::DeleteObject(gdi::HGDIOBJ(m->brush));
    if (m->extra) gdi::DeleteObject(gdi::HGDIOBJ(m->extra));
    if (dc) {
        if (m->rop) gdi::SetROP2(dc, int(m->rop));
        if (m->bkMode) gdi::SetBkMode(dc, int(m->bkMode));
        if (m->fillMode) gdi::SetPolyFillMode(dc, int(m->fillMode));
    }
    FreeMode(keep, m);
}
