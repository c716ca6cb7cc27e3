// The fill state turned into polygon fields. A style record rides in the root's style list
// (property 168) for the renderer's blending; hatches become vector patterns of the page.
#include "hpglfill.h"

#include "hpgl_parse.h"
#include "hpglpath.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"
#include "vx/style.h"

#include "os/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Keeps the fill state that FT and RF set and turns it into the fields of a polygon when one is
// drawn. HpglHandleFT records the type and its numbers; HpglFillAttributes later picks solid,
// hatched, shaded or raster fields from them. HpglHandleRF builds pixel patterns at the screen's
// depth and registers a bitmap of each in a list, and a raster fill refers to a bitmap by its
// position there. The patterns, the list and the hatch counter are process-wide, apart from the
// page state, so a restored page start does not bring them back.
HpglPageState& fillState() { return HpglState().S; }

int32_t g_hatchNameCounter = 0;  // never reset: names stay unique over the reads of a process
// The zero-based pattern that a fill of type 11 uses; an FT with a number outside the tables
// leaves it alone.
int32_t g_rasterFillIndex = 0;
// Maps a pattern index to its bitmap's position in the list, which is what a polygon stores.
int32_t g_rasterFillStyles[256] = {};

constexpr uint32_t kStyleTemplate[16] = {0x303, 0, 1, 0, 0, 0, 90000000, 0, 0xFFFF, 1, 0, 0, 0, 0x41200000, 0, 255};

// Sixteen 32-bit words that are also written as bytes: word 2 is bytes 8 to 11, and bytes 32 and
// 33 belong to word 8. The copies through memcpy avoid alignment and aliasing trouble.
struct StyleRecord {
    uint8_t bytes[64];
    StyleRecord() { std::memcpy(bytes, kStyleTemplate, sizeof bytes); }
    void setWord(int i, uint32_t v) { std::memcpy(bytes + 4 * i, &v, 4); }
};

// The record's number in the root's style list, kept as a signed 16-bit number; 0 without a list.
int32_t appendStyle(const StyleRecord& r) {
    auto* page = static_cast<OBJ_Object*>(fillState().TargetPage);
    if (!page) return 0;
    OBJ_Object* root = OBJ_GetRootTrace(page, __FILE__, __LINE__);
    if (!root) root = page;
    auto* list = reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, DOC_PROP_STYLE_LIST_3));
    if (!list) return 0;
    // The narrowing can make the number negative: 40000 would become -25536.
    return int32_t(int16_t(STYLE_AppendUnique(list, int32_t(sizeof r.bytes), r.bytes)));
}

// Swaps exact black and exact white and leaves each other colour as it is.
uint32_t exchangedBlackWhite(uint32_t c) { return c == 0 ? 0xFFFFFFu : c == 0xFFFFFFu ? 0u : c; }

namespace bmp = os::bitmap;

// A pattern of more than 4,096 pixels a side, or past the read's budget, is refused.
constexpr int32_t kRasterSide = 4096;
// 64 MiB, which is exactly one pattern of 4096 x 4096 pixels at 32 bits.
constexpr uint64_t kRasterBudget = uint64_t(64) << 20;

// Has no destructor, so a copy shares the same block. The entry in g_raster is the owner, and the
// block comes from calloc and goes back through free.
struct RasterPattern {
    int32_t width = 0, height = 0;
    uint8_t* data = nullptr;
};
RasterPattern g_raster[256];
HpglRasterFillNode* g_rasterList = nullptr;
// Bytes charged to the list, always at 32 bits a pixel; it goes back to zero only when the list is
// freed.
uint64_t g_rasterListBytes = 0;

// Asked of the screen's own context: a memory context answers with the depth of the bitmap it
// holds, one bit until one is selected.
int32_t screenBits() {
    bmp::HDC dc = bmp::GetDC(0);
    const int32_t bits = bmp::GetDeviceCaps(dc, bmp::BITSPIXEL);
    bmp::ReleaseDC(0, dc);
    return bits;
}

// Rounds a row up to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, and (120 + 31) /
// 8 = 18 with the low two bits cleared is 16.
uint32_t rowBytes(int32_t width, int32_t bits) { return uint32_t(((uint64_t(width) * uint64_t(bits) + 31) / 8) & ~uint64_t(3)); }

// Summed afresh from the patterns that hold data, at 32 bits a pixel, so the result is an upper
// bound at smaller depths.
uint64_t rasterBytes() {
    uint64_t n = 0;
    for (const RasterPattern& p : g_raster) n += p.data ? uint64_t(rowBytes(p.width, 32)) * uint64_t(p.height) : 0;
    return n;
}

// One pixel of colour c (or, on an 8-bit screen, the pen number: its palette maps it).
void storePixel(uint8_t* at, int32_t bits, uint32_t c, uint8_t pen) {
    switch (bits) {
    case 8: at[0] = pen; break;
    case 16: {
        // The low byte of c goes to the top five bits of a 5-6-5 value: 0x0000FF gives 0xF800,
        // stored low byte first as 00 F8.
        const uint32_t v = ((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c >> 19) & 0x1F);
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        break;
    }
    case 24:
    case 32:
        // The bytes are stored in the reverse of their order in c, so 0x0000FF becomes 00 00 FF.
        at[0] = uint8_t(c >> 16);
        at[1] = uint8_t(c >> 8);
        at[2] = uint8_t(c);
        if (bits == 32) at[3] = 0;
        break;
    default: break;
    }
}

// (Re)allocates pattern i zeroed at its size; false when refused or out of memory.
bool allocatePattern(int32_t i, int32_t bits) {
    RasterPattern& p = g_raster[i];
    // The old block goes first. The caller has already stored the new size, so the budget sum
    // would count the old block at that size; and a refusal then leaves a null pointer behind.
    std::free(p.data);
    p.data = nullptr;
    if (p.width <= 0 || p.height <= 0 || p.width > kRasterSide || p.height > kRasterSide) return false;
    // Depths below 8 are sized as 8, so that the block has at least a byte for each pixel.
    const uint64_t size = uint64_t(rowBytes(p.width, std::max(bits, 8))) * uint64_t(p.height);
    if (rasterBytes() + size > kRasterBudget) return false;
    p.data = static_cast<uint8_t*>(std::calloc(size_t(std::max<uint64_t>(size, 1)), 1));
    return p.data != nullptr;
}

void fillWithPen(int32_t i, int32_t bits) {
    const HpglPageState& s = HpglState().S;
    RasterPattern& p = g_raster[i];
    // Below 8 bits the pattern stays zeroed, since a pixel has no whole byte to be written to.
    if (!allocatePattern(i, bits) || bits < 8) return;
    // Cutting the pen to eight bits keeps it inside the table of 256 pens.
    const uint8_t pen = uint8_t(s.CurrentPen);
    const uint32_t c = s.PenTable[pen].Colour & 0xFFFFFF;
    const uint32_t row = rowBytes(p.width, bits);
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++) storePixel(p.data + size_t(y) * row + size_t(x) * size_t(bits / 8), bits, c, pen);
}

void registerPattern(int32_t i, bool all) {
    if (!fillState().LoadingPage) return;
    const int32_t position = AppendRasterFillBitmap(&g_rasterList, i);
    // When the list refuses the bitmap, the index keeps the position it had.
    if (position < 0) return;
    // An RF without parameters makes each of the 256 indices refer to this one bitmap.
    if (all) std::fill(std::begin(g_rasterFillStyles), std::end(g_rasterFillStyles), position);
    else g_rasterFillStyles[i] = position;
}


uint32_t shadingColour(bool exchange) {
    const HpglPageState& s = fillState();
    const uint32_t c = exchange ? exchangedBlackWhite(s.PenColour) : s.PenColour;
    const uint32_t shade = ShadeColour(SEL_CLOR_EGFtoSEL(c), s.ShadingLevel);
    // The shade also joins the pen palette. HpglShadingPalette calls this method for that effect
    // alone.
    if (auto* pens = static_cast<SEL_CLOR*>(s.PenPalette)) SEL_CLOR_AddColour(pens, shade);
    return shade;
}

bool vectorHatching() {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return sys && (sys->useVectorHatching & 1);
}

void shade(EEL_POLYGON& p) {
    const HpglPageState& s = fillState();
    const uint32_t sc = shadingColour(true);
    // The shade was computed in the SEL form, so it is converted back before it goes into the
    // element.
    p.area.lineColour = p.area.fillColour = SEL_CLOR_SELtoEGF(sc);
    int32_t v = 255;
    if (s.Mode.TransparencyMode != 0) {
        double hsl[3];
        ColourToHsl(hsl, s.PenColour);
        // Saturation raises the level: pure red has lightness 0.5 and saturation 1, so 127.5 / 0.5
        // = 255. The divisor does not drop below about 0.5, so there is no division by zero.
        const double level = hsl[2] * 255.0 / (1.0 - hsl[1] * 0.5);
        v = level >= 255.0 ? 255 : int32_t(std::trunc(level));
        v = int32_t(int64_t(v) * s.ShadingLevel / 100);
        if (sc == 0) v = 0;
        else if (hsl[2] >= 0.5) v = v < 30 ? 200 : v < 50 ? 150 : v;
    }
    StyleRecord r;
    r.bytes[32] = r.bytes[33] = uint8_t(v);
    p.rendererWord = uint32_t(appendStyle(r));
}

}  // namespace

int32_t& HpglHatchNameCounter() { return g_hatchNameCounter; }
int32_t& HpglRasterFillIndex() { return g_rasterFillIndex; }
int32_t* HpglRasterFillStyles() { return g_rasterFillStyles; }

uint32_t ShadeColour(uint32_t colour, int32_t level) {
    // Only the low 16 bits of the level count, read as a signed number.
    const int32_t l = int32_t(int16_t(level & 0xFFFF));
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int32_t c = int32_t((colour >> shift) & 0xFF);
        // Moves each channel from white towards the colour by the level: channel 0 at level 50
        // gives 255 - 127 = 128, and level 100 gives the channel itself.
        out |= (uint32_t(255 - (255 - c) * l / 100) & 0xFF) << shift;
    }
    // Pure results are exchanged: level 0 makes each channel 255 and so returns 0, while black at
    // level 100 returns white.
    if (out == 0xFFFFFFu) return 0;
    if (out == 0) return 0xFFFFFFu;
    return out;
}

// Hue is left in sixths of a turn, from -1 to 5, and not scaled to degrees. Lightness and
// saturation come from the largest and smallest channel, so the channel order does not affect
// them.
void ColourToHsl(double hsl[3], uint32_t colour) {
    const double r = ((colour >> 16) & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = (colour & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    hsl[0] = hsl[1] = 0;
    hsl[2] = l;
    // A grey has no hue or saturation; leaving here also avoids dividing by a zero difference.
    if (mx == mn) return;
    const double d = mx - mn;
    hsl[1] = l >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    hsl[0] = r == mx ? (g - b) / d : g == mx ? (b - r) / d + 2 : (r - g) / d + 4;
}

int32_t HpglSolidFillStyle() {
    const HpglPageState& s = fillState();
    return s.Mode.TransparencyMode != 0 || s.Mode.MergeMode != 0 ? 3 : 1;
}

void HpglHandleFT() {
    HpglPageState& s = fillState();
    HpglSkipBlanks();
    // FT without a type selects type 1.
    const int32_t type = HasParameter() ? ReadInteger() : 1;
    const auto real = [] { return HasParameter() ? HpglReadReal() : 0.0; };
    if (type == 11 || type == 22) {
        // Numbers in the plot start at 1 and the tables at 0; a missing number becomes -1 and is
        // refused below.
        const int32_t index = HasParameter() ? ReadInteger() - 1 : -1;
        if (HasParameter()) ReadInteger();
        // The pattern tables hold 256: another number only reads its parameters.
        if (index < 0 || index > 255) return;
        g_rasterFillIndex = index;
    }
    s.FillType = type;
    s.FillTypeGiven = 1;
    if (type == 3 || type == 4) {
        // Without parameters both values go back to 0, and a zero spacing makes HpglHatchStyle
        // take its default.
        double spacing = 0, angle = 0;
        if (HasParameter()) {
            spacing = real();
            angle = real();
        }
        (type == 3 ? s.HatchSpacing : s.CrossHatchSpacing) = spacing;
        (type == 3 ? s.HatchAngle : s.CrossHatchAngle) = angle;
    } else if (type == 10) {
        s.ShadingLevel = HasParameter() ? HpglLow32(HpglReadReal()) : 50;
    } else if (type == 21) {
        // The type is still stored; with no case of its own in HpglFillAttributes, it is drawn
        // like a solid fill.
        if (s.LoadingPage) HpglLogError(kHpglErrUnsupported, "FT11/21");
    }
}

int32_t HpglHatchStyle() {
    HpglPageState& s = fillState();
    if (!vectorHatching()) return 1;
    HatchPattern r{};
    std::snprintf(r.name, sizeof r.name, "HPGL_HATCH%d", g_hatchNameCounter);
    // Advances for each hatch built, so two polygons with the same hatch settings still get
    // patterns of different names.
    g_hatchNameCounter++;
    const bool cross = s.FillType == 4;
    r.angle = cross ? s.CrossHatchAngle : s.HatchAngle;
    const double spacing = cross ? s.CrossHatchSpacing : s.HatchSpacing;
    // The default is one percent of the P1-P2 diagonal: a diagonal of 40960000 gives 10000 * 0.01
    // = 100.
    if (spacing == 0) r.spacing = std::trunc(s.P1P2Diagonal / 4096.0) * 0.01;
    else if (!s.Mode.ScalingActive) r.spacing = spacing;
    else r.spacing = std::trunc(spacing * (std::fabs(s.ScaleX) + std::fabs(s.ScaleY)) * 0.5);
    r.colour = s.PenColour;
    // Pattern 100 takes no dashes. For the others the current dash style is copied into the hatch,
    // with at most 40 lengths.
    if (s.LinePattern != 100) {
        EEL_EDTDESC* d = EEL_GetEdtDesc(static_cast<OBJ_Object*>(s.EditData));
        auto* table = d ? static_cast<CFG_DashRecord*>(d->dashTable) : nullptr;
        if (const CFG_DashRecord* dash = table ? EGF_GetDashRecordByStyle(table, HpglCurrentDashStyle(false)) : nullptr) {
            r.offsetUnit = uint32_t(dash->unit);
            r.dashCount = std::min<uint8_t>(dash->count, 40);
            r.mode = dash->pattern;
            std::copy(dash->lengths, dash->lengths + r.dashCount, r.dashes);
        }
    }
    EEL_EDTDESC* d = EEL_GetEdtDesc(static_cast<OBJ_Object*>(s.EditData));
    if (!d) return 1;
    auto** table = reinterpret_cast<HatchPattern**>(&d->hatchTable);
    const int32_t number = EGF_AddHatchPattern(table, &r);
    if (cross) {
        // The second family of the cross-hatch joins the same pattern.
        r.angle += 90;
        // The name is unchanged, only the angle differs. The number returned is that of the first
        // call.
        EGF_AddHatchPattern(table, &r);
    }
    return number;
}

// Runs the shade for its palette entry and drops the colour. Here black and white are not
// exchanged first.
void HpglShadingPalette() {
    const HpglPageState& s = fillState();
    if (s.ReadActive && s.FillType == 10) shadingColour(false);
}

void HpglFillAttributes(EEL_POLYGON& p, bool mergeRopRow) {
    HpglPageState& s = fillState();
    p.area.lineColour = p.area.fillColour = s.PenColour;
    // The low four bits hold the fill style and the join style starts at bit 4. The fillStyle
    // helper replaces only the low four, so the join survives each case below.
    p.area.areaFlags = 3u | (uint32_t(s.LineJoinStyle & 0xff) << 4);
    p.curveFlags = 1;
    const auto fillStyle = [&p](uint32_t f) { p.area.areaFlags = (p.area.areaFlags & ~0xFu) | (f & 0xF); };
    StyleRecord r;
    switch (s.FillType) {
    case 3:
    case 4:
        fillStyle(4);
        p.curveFlags = 0x11;
        p.hatchStyle = uint32_t(HpglHatchStyle());
        return;
    case 10: shade(p); return;
    case 11:
        fillStyle(8);
        p.rop = 3;
        // The clamp guards the table lookup; the value stored is a list position, not the
        // pattern's number.
        p.open2 = uint32_t(g_rasterFillStyles[std::clamp(g_rasterFillIndex, 0, 255)]);
        return;
    default: break;
    }
    // Applies only when the caller asks for it. It returns before the solid style is chosen, so
    // the low bits stay 3, and white and the three pure primaries get no style record.
    if (mergeRopRow && HpglState().R.MergeRop == 168) {
        const uint32_t c = s.PenColour;
        if (c != 0xFFFFFF && c != 0xFF0000 && c != 0x00FF00 && c != 0x0000FF) {
            r.bytes[32] = 0;
            r.bytes[33] = 150;
            p.rendererWord = uint32_t(appendStyle(r));
        }
        return;
    }
    r.setWord(2, 3);
    r.bytes[32] = 0;
    // The record is appended only while no FT has been read; after one the word is 0.
    p.rendererWord = s.FillTypeGiven == 0 ? uint32_t(appendStyle(r)) : 0;
    p.area.fillColour = s.PenColour;
    fillStyle(uint32_t(HpglSolidFillStyle()));
}

HpglRasterFillNode*& HpglRasterFillList() { return g_rasterList; }

void HpglFreeRasterFillList() {
    while (HpglRasterFillNode* n = g_rasterList) {
        // The head moves on before the node is deleted, since its next pointer is gone afterwards.
        g_rasterList = n->next;
        if (n->bitmap) bmp::DeleteObject(os::Handle(uintptr_t(n->bitmap)));
        delete n;
    }
    g_rasterListBytes = 0;
}

void HpglFreeRasterFills() {
    // A freed pattern has no size either: the next RF without one makes it 64 x 64 again.
    for (RasterPattern& p : g_raster) {
        std::free(p.data);
        p = RasterPattern{};
    }
}

void* CreateRasterFillBitmap(int32_t index) {
    if (index < 0 || index > 255) return nullptr;
    const RasterPattern& p = g_raster[index];
    if (!p.data || p.width <= 0 || p.height <= 0) return nullptr;
    bmp::HDC dc = bmp::CreateCompatibleDC(0);
    const int32_t bits = screenBits();
    bmp::HBITMAP made = 0;
    // On an 8-bit screen the pixels are pen numbers, so the pen table goes along as the colour
    // table. The colours are exchanged here because the stored pixels carry none.
    if (bits == 8) {
        bmp::BitmapInfoHeader h;
        h.width = p.width;
        h.height = -p.height;  // top row first, as the device bitmaps of the other depths
        h.bitCount = 8;
        h.sizeImage = rowBytes(p.width, 8) * uint32_t(p.height);
        h.clrUsed = h.clrImportant = 256;
        bmp::RGBQuad colours[256];
        for (int k = 0; k < 256; k++) {
            uint32_t c = fillState().PenTable[k].Colour & 0xFFFFFF;
            c = exchangedBlackWhite(c);
            colours[k] = bmp::RGBQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        }
        made = bmp::CreateDIBitmap(dc, &h, bmp::CBM_INIT, p.data, colours, bmp::DIB_RGB_COLORS);
    } else if (bits >= 8) {
        bmp::BitmapDescription d;
        d.width = p.width;
        d.height = p.height;
        d.widthBytes = int32_t(rowBytes(p.width, bits));
        d.bitsPixel = uint16_t(bits);
        d.bits = p.data;
        made = bmp::CreateBitmapIndirect(&d);
    }
    bmp::DeleteDC(dc);
    return reinterpret_cast<void*>(uintptr_t(made));
}

int32_t AppendRasterFillBitmap(HpglRasterFillNode** head, int32_t index) {
    if (!head || index < 0 || index > 255) return -1;
    // The list is bounded as the patterns are: a read cannot pile up bitmaps without end.
    const uint64_t size = uint64_t(rowBytes(g_raster[index].width, 32)) * uint64_t(g_raster[index].height);
    // The bound of four budgets, 256 MiB, applies to the module's own list; a list passed in by
    // another caller is not counted.
    if (head == &g_rasterList && g_rasterListBytes + size > 4 * kRasterBudget) return -1;
    auto* node = new (std::nothrow) HpglRasterFillNode{0, nullptr, nullptr};
    if (!node) return -1;
    HpglRasterFillNode** slot = head;
    int32_t position = 0;
    // New nodes go to the end, so that positions already handed out stay valid; the position is
    // the number of nodes before it.
    for (; *slot; slot = &(*slot)->next) position++;
    node->position = position;
    // A bitmap that could not be made still takes its place as null, and the positions after it do
    // not shift.
    node->bitmap = CreateRasterFillBitmap(index);
    *slot = node;
    if (head == &g_rasterList) g_rasterListBytes += size;
    return position;
}

void HpglHandleRF() {
    HpglPageState& s = fillState();
    const int32_t bits = screenBits();
    HpglSkipBlanks();
    if (!HasParameter()) {
        s.RasterFillCurrent = 0;
        // The default size is given only to a pattern without one; an earlier size is kept and
        // refilled with the current pen.
        if (g_raster[0].width == 0) g_raster[0].width = g_raster[0].height = 64;
        fillWithPen(0, bits);
        registerPattern(0, true);
        return;
    }
    const int32_t index = ReadInteger() - 1;
    const bool inRange = index >= 0 && index <= 255;
    if (!HasParameter()) {
        if (!inRange) return;
        s.RasterFillCurrent = index;
        if (g_raster[index].width == 0) g_raster[index].width = g_raster[index].height = 64;
        // An index alone makes a plain pattern of the current pen, and only this index is pointed
        // at the new bitmap.
        fillWithPen(index, bits);
        registerPattern(index, false);
        return;
    }
    const int32_t width = ReadInteger();
    const int32_t height = HasParameter() ? ReadInteger() : 0;
    const bool sized = width > 0 && height > 0 && width <= kRasterSide && height <= kRasterSide;
    if (!inRange || !sized) {
        // Refused: its pen numbers are read and dropped.
        while (HasParameter()) ReadInteger();
        return;
    }
    s.RasterFillCurrent = index;
    RasterPattern& p = g_raster[index];
    // The size must be stored before allocatePattern, which reads it from the entry.
    p.width = width;
    p.height = height;
    if (!allocatePattern(index, bits)) {
        while (HasParameter()) ReadInteger();
        return;
    }
    if (bits >= 8) {
        const uint32_t row = rowBytes(width, bits);
        for (int32_t y = 0; y < height; y++) {
            while (HpglPeek() == ',') HpglGet();
            HpglSkipBlanks();
            const int32_t c = HpglPeek();
            // A row that does not begin with a digit is left zeroed, and so is the rest of a row
            // whose numbers run out.
            if (c < '0' || c > '9') continue;
            for (int32_t x = 0; x < width && HasParameter(); x++) {
                // Pen numbers wrap at 256 and so stay inside the pen table: 257 reads pen 1.
                const uint8_t pen = uint8_t(ReadInteger());
                storePixel(p.data + size_t(y) * row + size_t(x) * size_t(bits / 8), bits,
                           exchangedBlackWhite(s.PenTable[pen].Colour & 0xFFFFFF), pen);
            }
        }
    }
    // Comes after the pixels are stored, because the bitmap is made from them at this point.
    registerPattern(index, false);
}
