// Fonts, string formats and strings drawn and measured.
#include "gdiplus_internal.h"

namespace os::gdiplus {

// ---- text ----
Status GdipCreateFontFromLogfontA(HDC dc, const os::font::LogFontA* lf, GpFont** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    if (!lf) return InvalidParameter;
    (void)dc;
    // The font object serves only to look up the file. The path and the index are copied into
    // locals, so it can be deleted before the result is tested, on success and failure alike.
    os::font::HFONT h = os::font::CreateFontIndirectA(lf);
    std::string path, family;
    int index = 0;
    bool found = h && os::font::GetFontFile(h, &path, &index, &family);
    if (h) os::gdi::DeleteObject(h);
    if (!found) return FontFamilyNotFound;
    *out = Make<GpFont>();
    // The size below is the height without its sign, so -16 and 16 both give an em of 16; a height
    // of 0 gives 12.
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
    // The font selected in the device context is only read: its description is fetched and goes
    // the same way as one given by the caller. The handle still belongs to the context, so it is
    // not deleted here.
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
    // The range test relies on the near, centre and far values being consecutive in the
    // enumeration.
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
// A negative length means that the text ends in a zero, so u"abc" with -1 gives 3. Any other
// length is used as given, without looking for a terminator.
int LengthOf(const char16_t* text, int length) {
    if (length >= 0) return length;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

// Glyphs larger on the device than FreeType sizes a face (its pixel sizes are 16-bit): cairo
// would fail to make the scaled font and keep what it had made for it. They are filled from
// their outlines in font units instead, as cairo draws any large glyph.
constexpr double kLargestGlyph = 1 << 14;

// Carries the cairo context through FreeType's user pointer, together with the current point,
// which FreeType does not pass to its callbacks but OutlineConic needs.
struct OutlinePen {
    cairo_t* cr;
    double x = 0, y = 0;
};
int OutlineMove(const FT_Vector* to, void* u) {
    auto* p = static_cast<OutlinePen*>(u);
    lib::cairo_move_to(p->cr, p->x = to->x, p->y = to->y);
    // Zero tells FreeType to go on; any other value would stop the outline there.
    return 0;
}
int OutlineLine(const FT_Vector* to, void* u) {
    auto* p = static_cast<OutlinePen*>(u);
    lib::cairo_line_to(p->cr, p->x = to->x, p->y = to->y);
    return 0;
}
int OutlineConic(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* p = static_cast<OutlinePen*>(u);
    // cairo has only cubic curves. A quadratic one becomes the same cubic when each control point
    // lies two thirds of the way from an end to c: from 0 over 3 to 6 gives 2 and 4.
    const double x1 = p->x + 2.0 / 3 * (c->x - p->x), y1 = p->y + 2.0 / 3 * (c->y - p->y);
    const double x2 = to->x + 2.0 / 3 * (c->x - to->x), y2 = to->y + 2.0 / 3 * (c->y - to->y);
    lib::cairo_curve_to(p->cr, x1, y1, x2, y2, p->x = to->x, p->y = to->y);
    return 0;
}
int OutlineCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* p = static_cast<OutlinePen*>(u);
    // The end point is stored as it is passed on, so that a conic that follows starts from the
    // right place.
    lib::cairo_curve_to(p->cr, c1->x, c1->y, c2->x, c2->y, p->x = to->x, p->y = to->y);
    return 0;
}

// Gathers the glyphs into one path and fills it once with the source already set on the context.
// Glyph positions are in user units, while the outlines are in font units.
void FillOutlines(cairo_t* cr, FT_Face face, const std::vector<cairo_glyph_t>& glyphs, double em, bool aa) {
    // The scale from font units to the em size: an em of 20 on a face of 2000 units gives 0.01.
    // The lower limit of 1 avoids a division by zero.
    const double perUnit = em / std::max<double>(1, face->units_per_EM);
    const FT_Outline_Funcs funcs{OutlineMove, OutlineLine, OutlineConic, OutlineCubic, 0, 0};
    lib::cairo_new_path(cr);
    ftlib::FT_Set_Transform(face, nullptr, nullptr);   // cairo may have left its own on the face
    for (const cairo_glyph_t& gl : glyphs) {
        // Loaded unscaled, so the pixel size limit of FreeType does not apply. A glyph that fails
        // to load or has no outline is left out, and the rest are still drawn.
        if (ftlib::FT_Load_Glyph(face, FT_UInt(gl.index), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        // Each glyph gets its own origin and scale. The current path is not part of what cairo
        // saves, so the outline stays in place when the transform is restored.
        lib::cairo_save(cr);
        lib::cairo_translate(cr, gl.x, gl.y);
        lib::cairo_scale(cr, perUnit, -perUnit);   // font units rise upwards
        OutlinePen pen{cr};
        ftlib::FT_Outline_Decompose(&face->glyph->outline, &funcs, &pen);
        lib::cairo_restore(cr);
    }
    // Here the setting belongs to the context, because these are ordinary fills; glyphs drawn
    // through a cairo font take it from the font options.
    lib::cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    lib::cairo_fill(cr);
}
} // namespace
Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const RectF* layout, const GpStringFormat* format, RectF* box, int* codepoints, int* lines) {
    // The format, codepoints and lines may be null; the other pointers are required.
    if (!graphics || !text || !font || !layout || !box) return InvalidParameter;
    int n = LengthOf(text, length);
    Line l;
    if (!LayOut(font, text, n, &l)) return FontFamilyNotFound;
    *box = Place(l, *layout, format);
    if (codepoints) *codepoints = n;
    // The text is laid out as one Line, so the count is 1.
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
        // With the moves around it, the turn leaves the layout corner in place: a point 10 to the
        // right of the corner ends up 10 below it.
        lib::cairo_rotate(cr, M_PI / 2);
        lib::cairo_translate(cr, -layout->X, -layout->Y);
    }
    // The ClearType hint gets grey smoothing too; with the hints not named here the text is drawn
    // without smoothing.
    bool aa = graphics->hint == TextRenderingHintAntiAlias || graphics->hint == TextRenderingHintAntiAliasGridFit ||
              graphics->hint == TextRenderingHintClearTypeGridFit;
    for (cairo_glyph_t& gl : l.glyphs) {
        // The x offsets along the line are kept and shifted to the box, while y is replaced,
        // putting the glyphs on one baseline at the ascent below the top of the box.
        gl.x += box.X - 0.5;   // glyph outlines sit on pixel corners
        gl.y = box.Y + l.ascent - 0.5;
    }
    SetSource(cr, brush, brush->colour);
    cairo_matrix_t m;
    lib::cairo_get_matrix(cr, &m);
    // The root is at least as large as the matrix's stretch in any direction; for an even scale s
    // it is s * √2. An em of 100 at scale 100 gives 14142 and uses the font, at scale 120 it gives
    // 16971 and uses outlines. Written as a negated <=, the test also sends NaN to the outlines.
    if (!(font->em * std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy) <= kLargestGlyph)) {
        FillOutlines(cr, FaceOf(font), l.glyphs, font->em, aa);
        return Ok;
    }
    cairo_font_face_t* cf = lib::cairo_ft_font_face_create_for_ft_face(FaceOf(font), 0);
    lib::cairo_set_font_face(cr, cf);
    lib::cairo_set_font_size(cr, font->em);
    cairo_font_options_t* o = lib::cairo_font_options_create();
    lib::cairo_font_options_set_antialias(o, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    lib::cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    lib::cairo_set_font_options(cr, o);
    // cairo_set_font_options copies the options, so they can be freed before the glyphs are shown.
    lib::cairo_font_options_destroy(o);
    lib::cairo_show_glyphs(cr, l.glyphs.data(), int(l.glyphs.size()));
    // The context is put back on its default font first, so that it no longer holds a reference to
    // the face when ours is released.
    lib::cairo_set_font_face(cr, nullptr);
    lib::cairo_font_face_destroy(cf);
    return Ok;
}

} // namespace os::gdiplus
