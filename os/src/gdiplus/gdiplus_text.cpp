// Fonts, string formats and strings drawn and measured.
#include "gdiplus_internal.h"

namespace os::gdiplus {

// ---- text ----
Status GdipCreateFontFromLogfontA(HDC dc, const os::font::LogFontA* lf, GpFont** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    if (!lf) return InvalidParameter;
    (void)dc;
    os::font::HFONT h = os::font::CreateFontIndirectA(lf);
    std::string path, family;
    int index = 0;
    bool found = h && os::font::GetFontFile(h, &path, &index, &family);
    if (h) os::gdi::DeleteObject(h);
    if (!found) return FontFamilyNotFound;
    *out = Make<GpFont>();
    if (!*out) return OutOfMemory;
    (*out)->path = path;
    (*out)->index = index;
    (*out)->em = lf->height == 0 ? 12.0 : std::abs(double(lf->height));
    return Ok;
}
Status GdipCreateFontFromDC(HDC dc, GpFont** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    os::font::LogFontA lf;
    auto h = static_cast<os::font::HFONT>(os::gdi::GetCurrentObject(dc, os::font::OBJ_FONT));
    if (!h || !os::font::GetFontLogFont(h, &lf)) return InvalidParameter;
    return GdipCreateFontFromLogfontA(dc, &lf, out);
}
Status GdipDeleteFont(GpFont* font) {
    if (!font) return InvalidParameter;
    Drop(font);
    return Ok;
}
Status GdipCreateStringFormat(int flags, uint16_t, GpStringFormat** out) {
    if (!out) return InvalidParameter;
    *out = Make<GpStringFormat>();
    if (!*out) return OutOfMemory;
    (*out)->flags = flags;
    return Ok;
}
Status GdipDeleteStringFormat(GpStringFormat* format) {
    if (!format) return InvalidParameter;
    Drop(format);
    return Ok;
}
Status GdipSetStringFormatFlags(GpStringFormat* format, int flags) {
    if (!format) return InvalidParameter;
    format->flags = flags;
    return Ok;
}
Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align) {
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
    format->align = align;
    return Ok;
}
Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align) {
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar) return InvalidParameter;
    format->line = align;
    return Ok;
}
Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint) {
    if (!graphics || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return InvalidParameter;
    graphics->hint = hint;
    return Ok;
}
namespace {
int LengthOf(const char16_t* text, int length) {
    if (length >= 0) return length;
    int n = 0;
    while (text[n]) ++n;
    return n;
}
} // namespace
Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const RectF* layout, const GpStringFormat* format, RectF* box, int* codepoints, int* lines) {
    if (!graphics || !text || !font || !layout || !box) return InvalidParameter;
    int n = LengthOf(text, length);
    Line l;
    if (!LayOut(font, text, n, &l)) return FontFamilyNotFound;
    *box = Place(l, *layout, format);
    if (codepoints) *codepoints = n;
    if (lines) *lines = 1;
    return Ok;
}
Status GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                      const RectF* layout, const GpStringFormat* format, const GpBrush* brush) {
    if (!graphics || !text || !font || !layout || !brush) return InvalidParameter;
    int n = LengthOf(text, length);
    Line l;
    if (!LayOut(font, text, n, &l)) return FontFamilyNotFound;
    Target t;
    if (Flattened(graphics)) return Ok;
    if (Status s = Open(graphics, &t); s != Ok) return s;
    cairo_t* cr = t.cr;
    bool vertical = format && (format->flags & StringFormatFlagsDirectionVertical);
    RectF box = Place(l, *layout, format);
    if (vertical) {
        // Top to bottom: the line turned a quarter about the layout corner.
        lib::cairo_translate(cr, layout->X, layout->Y);
        lib::cairo_rotate(cr, M_PI / 2);
        lib::cairo_translate(cr, -layout->X, -layout->Y);
    }
    cairo_font_face_t* cf = lib::cairo_ft_font_face_create_for_ft_face(FaceOf(font), 0);
    lib::cairo_set_font_face(cr, cf);
    lib::cairo_set_font_size(cr, font->em);
    cairo_font_options_t* o = lib::cairo_font_options_create();
    bool aa = graphics->hint == TextRenderingHintAntiAlias || graphics->hint == TextRenderingHintAntiAliasGridFit ||
              graphics->hint == TextRenderingHintClearTypeGridFit;
    lib::cairo_font_options_set_antialias(o, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    lib::cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    lib::cairo_set_font_options(cr, o);
    lib::cairo_font_options_destroy(o);
    for (cairo_glyph_t& gl : l.glyphs) {
        gl.x += box.X - 0.5;   // glyph outlines sit on pixel corners
        gl.y = box.Y + l.ascent - 0.5;
    }
    SetSource(cr, brush, brush->colour);
    lib::cairo_show_glyphs(cr, l.glyphs.data(), int(l.glyphs.size()));
    lib::cairo_set_font_face(cr, nullptr);
    lib::cairo_font_face_destroy(cf);
    return Ok;
}

} // namespace os::gdiplus
