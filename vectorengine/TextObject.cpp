/*
 * Draws one string or one image through GDI+ with world units set to pixels. A string's font is
 * made beforehand from a font handle or, failing that, from the device context, and both it and
 * the string format may be null when the text is drawn. Text failures are caught, reported and
 * returned as a status, while image failures leave the draw call as exceptions. Each object owns
 * its GDI+ handles and frees them when destroyed.
 */
#include "GraphicObject.h"

#include "os/font.h"

#include <new>

namespace nve {

TextObject::~TextObject() {
    if (font) {
        if (font->font) gp::GdipDeleteFont(font->font);
        delete font;
    }
    if (format) {
        if (format->format) gp::GdipDeleteStringFormat(format->format);
        delete format;
    }
}

// If the allocation fails, font stays null and Draw passes a null font on. GDI+ errors are kept in
// font->status rather than raised.
void TextObject::CreateFont(gp::HDC dc, uintptr_t handle) {
    font = new (std::nothrow) FontWrapper();
    if (!font) return;
    os::font::LogFontA lf;
    if (handle && os::font::GetFontLogFont(os::font::HFONT(handle), &lf))
        font->status = gp::GdipCreateFontFromLogfontA(dc, &lf, &font->font);
    else
        font->status = gp::GdipCreateFontFromDC(dc, &font->font);
}

int32_t TextObject::Draw(gp::GpGraphics* g) {
    gp::GpSolidFill* brush = nullptr;
    gp::GpMatrix* m = nullptr;
    gp::Status result = gp::Ok;
    try {
        Check(gp::GdipCreateSolidFill(colour, &brush));
        gp::REAL dpi = 0;
        Check(gp::GdipGetDpiX(g, &dpi));
        // World units are device pixels, as for the shapes.
        Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
        Check(gp::GdipSetPageScale(g, 1.0f));
        Check(gp::GdipCreateMatrix(&m));
        if (angle != 0.0f && angle != 360.0f) {
            // With prepended steps the last one acts first: a point moves so that the centre is
            // the origin, turns, and moves back.
            Check(gp::GdipTranslateMatrix(m, centreX, centreY, gp::MatrixOrderPrepend));
            Check(gp::GdipRotateMatrix(m, angle, gp::MatrixOrderPrepend));
            Check(gp::GdipTranslateMatrix(m, -centreX, -centreY, gp::MatrixOrderPrepend));
            Check(gp::GdipSetWorldTransform(g, m));
        }
        // A layout of zero width and height has no bounds in GDI+, so the text is neither wrapped
        // nor cut off.
        gp::RectF layout{x, y, 0, 0};
        result = gp::GdipDrawString(g, text, length, font ? font->font : nullptr, &layout,
                                    format ? format->format : nullptr, reinterpret_cast<gp::GpBrush*>(brush));
    } catch (const GpFailure& f) {
        ReportStatus(f.status);
        result = f.status;
    }
    if (m) gp::GdipDeleteMatrix(m);
    if (brush) gp::GdipDeleteBrush(reinterpret_cast<gp::GpBrush*>(brush));
    return result;
}

ImageObject::~ImageObject() {
    if (image) gp::GdipDisposeImage(image);
    image = nullptr;
}

int32_t ImageObject::Draw(gp::GpGraphics* g) {
    gp::GpImageAttributes* a = nullptr;
    Check(gp::GdipCreateImageAttributes(&a));
    // Check can throw at any later call, so a local guard frees the attributes on every way out.
    struct Release {
        gp::GpImageAttributes* a;
        ~Release() { gp::GdipDisposeImageAttributes(a); }
    } release{a};
    if (keySwitch) Check(gp::GdipSetImageAttributesColorKeys(a, gp::ColorAdjustTypeBitmap, 1, keyLow, keyHigh));
    gp::ColorMatrix m{};
    // Identity matrix except for the alpha scale: an opacity of 0.5 halves each pixel's alpha and
    // leaves the colours alone.
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
    m.m[3][3] = opacity;
    Check(gp::GdipSetImageAttributesColorMatrix(a, gp::ColorAdjustTypeBitmap, 1, &m, nullptr, 0));
    uint32_t w = 0, h = 0;
    Check(gp::GdipGetImageWidth(image, &w));
    Check(gp::GdipGetImageHeight(image, &h));
    Check(gp::GdipSetPageUnit(g, gp::UnitPixel));
    Check(gp::GdipDrawImageRectRectI(g, image, int(destX), int(destY), int(destWidth), int(destHeight), 0, 0, int(w),
                                     int(h), gp::UnitPixel, a, nullptr, nullptr));
    return 0;
}

} // namespace nve
