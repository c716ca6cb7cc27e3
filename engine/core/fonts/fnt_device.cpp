// Font objects bound to a drawing device: the reader's device font at the device's height
// and transform, strings drawn glyph by glyph with their boxes, clips and decorations, and
// the outlines of a string's glyphs.
#include "fnt_text.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "fonts/readers/fnt_text_decoration.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

using namespace vx::fnt;

namespace {

// 4096 / 1440: a length in twips times pixels per inch times this gives work units, 4096 to a
// pixel. 240 twips at 300 per inch come to about 204,800 units, or 50 pixels; 0.000244140625 below
// is 1 / 4096.
constexpr double kPerTwip = 2.8444444444;
constexpr int kClipSlots = 16;
// The views bytes start with 16 region handles of four bytes, so the depth byte sits at offset 64.
constexpr size_t kClipDepthAt = kClipSlots * sizeof(uint32_t);

os::gdi::HDC DcOf(const COM_GUI* gui) { return gui ? os::gdi::HDC(gui->dc) : 0; }

uint32_t ModeWord(const void* options) { return options ? *static_cast<const uint32_t*>(options) : 0; }

// Without a device the screen answers, and 96 stands in when there is no screen either. Only the
// screen DC obtained here is released; a DC passed in stays with its owner.
int32_t PixelsPerInch(os::gdi::HDC dc) {
    if (dc) return os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSY);
    os::gdi::HDC screen = os::gdi::GetDC(0);
    const int32_t r = screen ? os::gdi::GetDeviceCaps(screen, os::gdi::LOGPIXELSY) : 96;
    if (screen) os::gdi::ReleaseDC(0, screen);
    return r;
}

// Display pixels per work pixel: the view's scale is per page pixel, and a layer whose
// elements are not at the page's resolution (PostScript pages at 400 per inch under a
// 1200 page) would otherwise draw its text that many times too small or too large.
double ScaleRatio(const MPL_Map* map) {
    // A missing map or a zero denominator counts as 1:1, which also avoids the division by zero.
    return map && map->totalXDen ? double(map->totalXNum) / map->totalXDen : 1.0;
}

double MapResolution(const MPL_Map* map) {
    double f = 1.0;
    MPL_GetResXFactor(1, 1, map, &f);
    return f;
}


// The GUI record's current clip region: the top of its stack, 0 when the stack is empty.
VXHANDLE CurrentClip(const COM_GUI* gui) {
    // A depth above 16 is treated like an empty stack, so the read stays inside the slots. Depth 3
    // reads slot 2, at byte offset 8; memcpy is used because the stack lies in a plain byte array.
    const uint8_t depth = gui->views[kClipDepthAt];
    if (depth == 0 || depth > kClipSlots) return 0;
    uint32_t v;
    memcpy(&v, gui->views + (depth - 1) * sizeof v, sizeof v);
    return v;
}

// Glyphs of a system font that go as one string: their bytes and pens on one line.
struct GlyphRun {
    // Set once per string by FNT_FontDrawString. FlushRun leaves it alone, so gathering goes on
    // after a run has been drawn.
    bool on = false;
    uint8_t charset = 0;
    int32_t y = 0, end = 0;   // the line, and where the last glyph's pen run ends
    std::string bytes;
    // Kept the same length as bytes: bytes[i] starts at pens[i].
    std::vector<int32_t> pens;
};

// The state of one FNT_FontDrawString call, carried through the glyph enumeration to GlyphDrawer.
// The decoration is created there when first needed, the brush before the enumeration starts, and
// FNT_FontDrawString frees both afterwards.
struct DrawContext {
    FontObject* font;
    COM_GUI* gui;
    const MPL_Map* map;
    double refX, refY;   // the reference point, XWORK integers
    MPL_Point disp;      // and in DISP
    TextDecoration* decoration;
    os::Handle brush;
    GlyphRun run;
    // The last point converted: a glyph's pen starts where the one before it ended.
    bool converted = false;
    MPL_Point lastIn{}, lastOut{};
};

// The glyphs gathered so far, drawn as one string whose steps are the distances between their
// pens: each lands where it would have been drawn alone.
void FlushRun(DrawContext& c) {
    GlyphRun& r = c.run;
    // With nothing gathered this does nothing, so it may be called before any glyph that is drawn
    // alone.
    if (r.bytes.empty()) return;
    FontObject* f = c.font;
    FontResourceSet* set = f->pool ? f->pool->resources : nullptr;
    const FontReaderOps& ops = ReaderOps(kSystem);
    const size_t n = r.bytes.size();
    std::vector<int16_t> steps(n);
    bool fits = true;
    for (size_t i = 0; i < n; ++i) {
        // Pens at 100, 108 and 115 with an end at 121 give steps of 8, 7 and 6. The last glyph has
        // no next pen, which is what end is for; the subtraction is done in 64 bits because two
        // far pens could overflow 32.
        const int64_t step = int64_t(i + 1 < n ? r.pens[i + 1] : r.end) - r.pens[i];
        fits = fits && step >= INT16_MIN && step <= INT16_MAX;
        steps[i] = int16_t(step);
    }
    // Steps are 16-bit. If one of them does not fit, the truncated steps are not used and each
    // glyph is drawn at its own pen instead.
    if (fits) {
        ops.drawString(SetReader(set, kSystem), f->deviceFont, c.gui, r.pens[0], r.y, r.bytes.data(), int32_t(n), r.charset,
                       steps.data());
    } else {
        for (size_t i = 0; i < n; ++i)
            ops.drawString(SetReader(set, kSystem), f->deviceFont, c.gui, r.pens[i], r.y, &r.bytes[i], 1, r.charset,
                           nullptr);
    }
    // The line, charset and end need no reset, since the next glyph to join sets them.
    r.bytes.clear();
    r.pens.clear();
}

MPL_Point ToDevice(DrawContext& c, double x, double y) {
    // An unscaled font skips the map: the distance from the reference point is divided by 4096 and
    // added to the reference point on the device, so 8,192 units to the right are 2 pixels.
    if (c.font->unscaled)
        return {Truncate(c.disp.x + (x - c.refX) * 0.000244140625), Truncate(c.disp.y + (y - c.refY) * 0.000244140625)};
    MPL_Point w{Truncate(x), Truncate(y)}, d = w;
    if (!c.map) return d;
    // The comparison is on the truncated integers that the map would receive, so a hit gives
    // exactly the result of converting again.
    if (c.converted && c.lastIn.x == w.x && c.lastIn.y == w.y) return c.lastOut;
    MPL_PT_XWORKtoDISP(&w, &d, c.map);
    c.converted = true, c.lastIn = w, c.lastOut = d;
    return d;
}

// Draws one enumerated glyph. It first works out the box if one is needed, then either adds the
// glyph to the run or draws it now in a fixed order: run so far, background, clipped glyph,
// decoration. A control code gets an empty box instead.
int32_t GlyphDrawer(void* context, int32_t code, int32_t charset, const GlyphBox* b) {
    auto& c = *static_cast<DrawContext*>(context);
    FontObject* f = c.font;
    const FontSpec& s = f->spec;
    const uint8_t kind = RecordKind(f->fontRecord);
    os::gdi::HDC dc = DcOf(c.gui);
    const MPL_Point start = ToDevice(c, b->penStartX, b->penStartY), end = ToDevice(c, b->penEndX, b->penEndY);
    // Bits 7 and 8 choose the background: 0 draws none, 1 leaves spaces unfilled, and the other
    // values fill behind spaces too.
    const uint32_t back = (s.flags >> 7) & 3;
    // The glyphs kept on control codes draw as the characters the binding prints for them.
    const bool control =
        code < 32 && kind == kSystem && !SystemBindingPrintsControlCode(f->deviceFont, uint8_t(charset), uint16_t(code));
    const bool background = back != 0 && !(back == 1 && code == 32);
    // Clipping is for Type 1 glyphs on a slanted line: the pen has to move by more than one unit
    // on both axes, and the up and down vectors must point opposite ways on both. Horizontal text
    // has no vertical pen movement, so it is not clipped.
    bool clip = kind == kType1 && code != 32 && std::fabs(b->penEndX - b->penStartX) > 1.0 &&
                std::fabs(b->penEndY - b->penStartY) > 1.0 && b->upX * b->downX < 0 && b->upY * b->downY < 0;
    os::gdi::Point poly[4];
    if (control || background || clip) {
        // A control box is narrowed by 15 percent on both sides, rises to 0.6 of the upper extent
        // and stands on the baseline. With a pen run of 1,000 units it spans 150 to 850.
        const double inset = control ? (b->penEndX - b->penStartX) * 0.15 : 0;
        const double u = control ? 0.6 : 1.0, d = control ? 0.0 : 1.0;
        const double x0 = b->penStartX, y0 = b->penStartY, x1 = b->penEndX, y1 = b->penEndY;
        // The corners go round the box: start and end along the top, then end and start along the
        // bottom. Another order would make the sides cross. The factor 1.02 makes the box slightly
        // taller than the glyph's extents.
        const double px[4] = {x0 + inset + 1.02 * b->upX, x1 - inset + 1.02 * b->upX, x1 - inset + 1.02 * b->downX,
                              x0 + inset + 1.02 * b->downX};
        const double py[4] = {y0 + u * 1.02 * b->upY, y1 + u * 1.02 * b->upY, y1 + d * 1.02 * b->downY,
                              y0 + d * 1.02 * b->downY};
        for (int i = 0; i < 4; ++i) {
            const MPL_Point p = ToDevice(c, px[i], py[i]);
            poly[i] = {p.x, p.y};
        }
    }
    // A glyph of a run only joins it: the run is drawn when it ends.
    if (c.run.on && !control) {
        char byte;
        const int32_t one = SystemBindingGlyphByte(f->deviceFont, uint8_t(charset), uint16_t(code), &byte);
        // A result of 0 ends the glyph with nothing drawn, 1 means that one byte stands for it,
        // and any other value sends it on to be drawn by itself.
        if (one == 0) return 0;
        // Only a glyph whose pen stays on one device line can join, because a run is drawn with a
        // single y.
        if (one == 1 && end.y == start.y) {
            // A run has one line and one charset, so a change in either draws the gathered glyphs
            // first. This has to come before the assignments below, which overwrite the values
            // that FlushRun reads.
            if (!c.run.bytes.empty() && (start.y != c.run.y || uint8_t(charset) != c.run.charset)) FlushRun(c);
            c.run.y = start.y;
            c.run.charset = uint8_t(charset);
            // Each joining glyph moves the end, so it is the last one's end that closes the final
            // step.
            c.run.end = end.x;
            c.run.bytes.push_back(byte);
            c.run.pens.push_back(start.x);
            return 0;
        }
    }
    // This glyph could not join, so the earlier ones are drawn first and the painting order stays
    // that of the text.
    FlushRun(c);
    const int four = 4;
    if (control) {
        // With the null brush only the outline is drawn, by whatever pen is selected in the
        // device.
        os::Handle old = os::bitmap::SelectObject(dc, os::gdi::GetStockObject(os::gdi::NULL_BRUSH));
        os::gdi::PolyPolygon(dc, poly, &four, 1);
        os::bitmap::SelectObject(dc, old);
        return 0;
    }
    if (background && c.brush) {
        // The null pen keeps a border from being added around the fill. Both old objects go back
        // afterwards, because FNT_FontDrawString deletes the brush and it must not still be
        // selected then.
        os::Handle oldPen = os::bitmap::SelectObject(dc, os::gdi::GetStockObject(os::gdi::NULL_PEN));
        os::Handle oldBrush = os::bitmap::SelectObject(dc, c.brush);
        os::gdi::PolyPolygon(dc, poly, &four, 1);
        os::bitmap::SelectObject(dc, oldBrush);
        os::bitmap::SelectObject(dc, oldPen);
    }
    os::gdi::HRGN region = 0;
    if (clip) {
        region = os::gdi::CreatePolygonRgn(poly, 4, os::gdi::ALTERNATE);
        // The polygon is intersected with the clip already in force, so the glyph cannot escape
        // the view. If no region can be made, the glyph is drawn without the extra clip.
        if (region) os::gdi::ExtSelectClipRgn(dc, region, os::gdi::RGN_AND);
        else clip = false;
    }
    FontResourceSet* set = f->pool ? f->pool->resources : nullptr;
    FontInfoTable* info = PoolInfo(f->pool);
    // A font whose row is not in the info table passes a null row to the reader.
    const FontInfoRow* row = info && f->row >= 0 && f->row < info->count ? &info->rows[f->row] : nullptr;
    ReaderOps(kind).drawGlyph(SetReader(set, kind), f->deviceFont, row, c.gui, start.x, start.y, uint8_t(charset),
                              uint16_t(code), (s.flags & 2) ? -1 : 0, f->options);
    if (clip) {
        // Puts back the clip on top of the record's stack; with an empty stack the handle is 0,
        // which removes clipping. The device holds its own copy of a region, so ours can be
        // deleted.
        os::gdi::SelectClipRgn(dc, os::gdi::HRGN(CurrentClip(c.gui)));
        os::bitmap::DeleteObject(region);
    }
    // Bits 0, 4 to 6 and 15 ask for decorations. The object is made at the first glyph that needs
    // it and reused for the rest of the string; if making it fails, the glyph stays plain and the
    // next one tries again.
    if (s.flags & (1u | (7u << 4) | (1u << 15))) {
        if (!c.decoration)
            c.decoration = TextDecorationCreate(f->fontRecord, &f->spec, f->ascent, f->descent,
                                                static_cast<const DecorationOptions*>(f->options), c.map);
        if (c.decoration) TextDecorationDraw(c.decoration, VXHANDLE(dc), code == 32, start.x, start.y, end.x, end.y);
    }
    return 0;
}

// The state of one FNT_GetStringOutline call. The two buffers are shared by all its glyphs, so the
// callback has to use or copy the data before it returns.
struct OutlineContext {
    FontObject* font;
    FontResourceSet* set;
    double height;
    GlyphMatrix matrix;
    FNT_OutlineCallback proc;
    void* context;
    std::vector<int32_t> points, counts;
};

int32_t OutlineOfGlyph(void* context, int32_t code, int32_t charset, const GlyphBox* b) {
    auto& c = *static_cast<OutlineContext*>(context);
    const uint8_t kind = RecordKind(c.font->fontRecord);
    // countCount goes in as the room in the counts buffer and comes back as the number used;
    // pointCount only comes back.
    int32_t pointCount = 0, countCount = kCountCapacity, missing = 1;
    // The height is held in work units and handed over in pixels, hence the factor 1 / 4096. A
    // glyph whose outline fails is left out, and the enumeration goes on with the next.
    if (ReaderOps(kind).glyphOutline(SetReader(c.set, kind), c.font->fontRecord, &c.matrix, Truncate(b->penStartX),
                                     Truncate(b->penStartY), c.height * 0.000244140625, uint16_t(code),
                                     uint8_t(charset), c.points.data(), &pointCount, c.counts.data(), &countCount,
                                     &missing, c.font->row) == 0 &&
        c.proc)
        c.proc(c.context, c.points.data(), pointCount, c.counts.data(), countCount);
    return 0;
}

} // namespace

// Works out the pixel height and glyph matrix, then has the reader bind a device font. The result
// is 0 either way; whether binding worked shows in deviceFont. An earlier device font is not
// released here, so a bound font goes through FNT_FontResetDC first.
int32_t FNT_FontSetDC(FontObject* font, const MPL_Map* map, COM_GUI* gui, void* options, int32_t deviceMode) {
    if (!font) return 0;
    FontSpec& s = font->spec;
    GlyphMatrix m{};
    double height;
    const int32_t rotation = MPL_GetRotation(map);
    if (deviceMode) {
        // The device's own resolution counts only when bit 0x2000 of the mode word is set;
        // otherwise the screen's is used.
        const int32_t P = PixelsPerInch((ModeWord(options) & 0x2000) ? DcOf(gui) : 0);
        // The factor is 1 / 1440, so 240 twips at 96 per inch are 16 pixels.
        height = s.height * P * 0.0006944444444444445;
        MatrixIdentity(&m, 0x10000);
        // Rotations 4 to 7 repeat the angles of 0 to 3; this mode does not mirror.
        static constexpr int32_t kAngles[8] = {0, 90, 180, 270, 0, 90, 180, 270};
        const int32_t angle = rotation >= 0 && rotation < 8 ? kAngles[rotation] : 0;
        s.orientation += float(angle * 10);
        // The orientation is in tenths of a degree and MatrixRotate takes degrees times 65,536, so
        // a quarter turn of 900 becomes 5,898,240.
        if (s.orientation != 0) MatrixRotate(Truncate(s.orientation * 0.1 * 65536), &m);
        // From here on ToDevice bypasses the map, and FNT_FontDrawString takes its resolution from
        // the device.
        font->unscaled = 1;
    } else {
        const int16_t R = int16_t(Truncate(MapResolution(map)));
        // 240 twips at a resolution of 300 give about 50 pixels, and a view at half scale makes
        // that 25. The absolute value makes negative heights work as well.
        height = std::fabs(Truncate(s.height * R * kPerTwip) * 0.00024414 * ScaleRatio(map));
        MatrixFromFontSpec(&s, &m);
        // The width scale applies to a and c and the height scale to b and d, each truncated back
        // to an integer.
        m.a = Truncate(m.a * font->widthScale);
        m.c = Truncate(m.c * font->widthScale);
        m.b = Truncate(m.b * font->heightScale);
        m.d = Truncate(m.d * font->heightScale);
        int32_t angle = 0;
        if (rotation >= 0 && rotation < 8) {
            // The low two bits count quarter turns, and 4 to 7 mirror as well: rotation 5 turns by
            // 90 degrees after negating a and b. The mirroring comes first because mirroring and
            // turning do not give the same result in the other order.
            angle = (rotation & 3) * 90;
            if (rotation >= 4) m.a = -m.a, m.b = -m.b;
        }
        MatrixRotate(angle * 65536, &m);
    }
    // The comma makes sure that the pool is loaded before its resources are read.
    FontResourceSet* set = font->pool ? (PoolLoad(font->pool), font->pool->resources) : nullptr;
    const uint8_t kind = RecordKind(font->fontRecord);
    font->deviceFont = font->fontRecord
                           ? ReaderOps(kind).bindDevice(SetReader(set, kind), font->fontRecord, &s, height, &m, gui, options)
                           : nullptr;
    font->gui = gui;
    // The options and map are kept as pointers and used again while drawing, so both must stay
    // alive until FNT_FontResetDC.
    font->options = options;
    font->map = map;
    return 0;
}

// Releases the device font. gui is left set, because the reader needs it for the release and
// FNT_FontGetGui still reports it. An unbound font is a no-op.
int32_t FNT_FontResetDC(FontObject* font) {
    if (!font || !font->deviceFont) return 0;
    font->options = nullptr;
    font->map = nullptr;
    FontResourceSet* set = font->pool ? font->pool->resources : nullptr;
    const uint8_t kind = RecordKind(font->fontRecord);
    const int32_t rc = ReaderOps(kind).releaseDevice(SetReader(set, kind), font->deviceFont, font->gui);
    // Cleared even when the release failed, so a second call does not hand the same device font to
    // the reader again.
    font->deviceFont = nullptr;
    return rc == 0 ? 0 : -1;
}

// Tries the whole string in one call for bidirectional text, otherwise enumerates glyphs into
// GlyphDrawer. The result is 0 on each path, also when an exception such as failed memory ends the
// drawing.
int32_t FNT_FontDrawString(FontObject* font, double x, double y, const char* text, int32_t length,
                           uint8_t charset) try {
    // A binding without a device font draws nothing.
    if (!font || !font->deviceFont || !font->gui || !text || length <= 0) return 0;
    auto* gui = static_cast<COM_GUI*>(font->gui);
    const MPL_Map* map = font->map;
    const double r = font->unscaled ? PixelsPerInch(DcOf(gui)) : MapResolution(map);
    DrawContext c{font, gui, map, double(Truncate(x)), double(Truncate(y)), {}, nullptr, 0};
    const MPL_Point ref{Truncate(x), Truncate(y)};
    // Without a map the reference point is already in device units, so it stands as it is.
    c.disp = ref;
    if (map) MPL_PT_XWORKtoDISP(&ref, &c.disp, map);
    const uint32_t set = EffectiveCharset(font, charset);
    const uint8_t kind = RecordKind(font->fontRecord);
    FontResourceSet* resources = font->pool ? font->pool->resources : nullptr;
    // Bit 10 asks for bidirectional output. The reader then gets the whole text with one advance
    // per byte; if preparing the widths or drawing fails, control falls through to the
    // glyph-by-glyph path below.
    if ((font->spec.flags & (1u << 10)) && WIN_InBidi() && !font->unscaled) {
        WidthContext w;
        std::unique_ptr<float[]> widths(new (std::nothrow) float[size_t(length)]);
        std::unique_ptr<int16_t[]> advances(new (std::nothrow) int16_t[size_t(length)]);
        // Without the arrays the text goes glyph by glyph.
        if (widths && advances && PrepareWidths(font, &w) == 0 &&
            StringWidths(w, reinterpret_cast<const uint8_t*>(text), length, set, widths.get()) == 0) {
            for (int32_t i = 0; i < length; ++i)
                advances[i] = int16_t(Truncate(Truncate(widths[i] * r * kPerTwip) * 0.00024414 * ScaleRatio(map)));
            if (ReaderOps(kind).drawString(SetReader(resources, kind), font->deviceFont, gui, c.disp.x, c.disp.y, text,
                                           length, uint8_t(set), advances.get()) == 0)
                return 0;
        }
    }
    // Created under the same two bits that GlyphDrawer tests. If no brush can be made, the text is
    // still drawn, just without its background.
    if ((font->spec.flags >> 7) & 3) c.brush = os::gdi::CreateSolidBrush(font->spec.backColour);
    // Plain text of a system font goes a line at a time: nothing is drawn between its glyphs.
    c.run.on = kind == kSystem && !(font->spec.flags & (1u | (7u << 4) | (1u << 15) | (3u << 7))) &&
               SystemBindingDrawsRuns(font->deviceFont);
    FNT_FontEnumStringGlyphs(font, r, x, y, text, length, charset, GlyphDrawer, &c);
    // No further glyph comes to end the last run, so it is drawn here; without this a plain line
    // of system text would not show.
    FlushRun(c);
    if (c.decoration) TextDecorationFree(c.decoration);
    if (c.brush) os::bitmap::DeleteObject(c.brush);
    return 0;
}
catch (...) {
    return 0;
}

// Hands each glyph's outline to the callback. It works from the font record and the given
// resolution, so the font need not be bound to a device.
int32_t FNT_GetStringOutline(FontObject* font, double resolution, double x, double y, const char* text,
                             int32_t length, uint8_t charset, FNT_OutlineCallback proc, void* context) try {
    if (!font || !text || length <= 0) return 0;
    // The height is kept in work units and truncated to a whole number; OutlineOfGlyph turns it
    // into pixels.
    OutlineContext c{font, font->pool ? (PoolLoad(font->pool), font->pool->resources) : nullptr,
                     double(Truncate(font->spec.height * resolution * kPerTwip)), {}, proc, context, {}, {}};
    MatrixFromFontSpec(&font->spec, &c.matrix);
    // Two integers per point. The reader is given the buffer without its capacity, so it has to
    // hold kPointCapacity points from the start.
    c.points.resize(size_t(kPointCapacity) * 2);
    c.counts.resize(kCountCapacity);
    FNT_FontEnumStringGlyphs(font, resolution, x, y, text, length, charset, OutlineOfGlyph, &c);
    return 0;
}
catch (...) {
    return 0;
}

// After FNT_FontResetDC this still returns the record of the last binding.
COM_GUI* FNT_FontGetGui(FontObject* font) { return font ? static_cast<COM_GUI*>(font->gui) : nullptr; }

// 1 only while a system font is bound; a system font that has not been given a device answers 0.
int32_t FNT_FontQuerySystemFont(FontObject* font) {
    return font && font->deviceFont && RecordKind(font->fontRecord) == kSystem ? 1 : 0;
}

// Yes is -1 here, not the 1 of FNT_FontQuerySystemFont, so callers should test for nonzero. The
// first test also keeps other readers' device fonts away from the system binding.
int32_t FNT_FontQueryPolyRender(FontObject* font) {
    return FNT_FontQuerySystemFont(font) && SystemBindingDrawsPolygons(font->deviceFont) ? -1 : 0;
}

// 0 for unbound fonts and for the other readers' fonts, which have no system handle to give.
VXHANDLE FNT_FontQueryFontHandle(FontObject* font) {
    return FNT_FontQuerySystemFont(font) ? SystemBindingFont(font->deviceFont) : 0;
}
