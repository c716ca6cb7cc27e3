// Images, bitmaps and metafiles: made, read, locked and drawn.
#include "gdiplus_internal.h"

namespace os::gdiplus {

// ---- images ----
Status GdipCreateBitmapFromHBITMAP(os::bitmap::HBITMAP bitmap, os::bitmap::HPALETTE, GpBitmap** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    os::bitmap::BitmapObject info;
    if (!bitmap || !os::bitmap::GetObject(bitmap, &info) || info.width <= 0 || info.height <= 0) return InvalidParameter;
    // The product is taken in 64 bits because two large 32-bit sides could overflow. The cap is
    // 2^26 pixels: 8192 x 8192 just passes, 8192 x 8193 is refused with OutOfMemory.
    if (int64_t(info.width) * info.height > (int64_t(1) << 26)) return OutOfMemory;
    // Any depth to 32 bits through the bitmap module's own blit.
    os::bitmap::BitmapInfoHeader h;
    h.width = info.width;
    // A negative height makes the section top-down, so its first word is the top-left pixel, the
    // order GpImage::pixels is kept in. A positive height would store the picture upside down.
    h.height = -info.height;
    h.bitCount = 32;
    void* bits = nullptr;
    // All three objects are made before any is tested. One test then covers every failure, and the
    // teardown at the end frees whichever of them exist.
    HDC src = os::gdi::CreateCompatibleDC(0), dst = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP copy = os::bitmap::CreateDIBSection(dst, &h, nullptr, os::gdi::DIB_RGB_COLORS, &bits);
    Status st = Ok;
    if (!src || !dst || !copy || !bits) {
        st = OutOfMemory;
    } else {
        auto oldSrc = os::gdi::SelectObject(src, bitmap);
        auto oldDst = os::gdi::SelectObject(dst, copy);
        // A bitmap can be selected into one context at a time, so a null result means there is
        // nothing to blit from. The copy is still selected out of dst below before it is deleted.
        if (!oldSrc) {
            st = InvalidParameter;   // selected elsewhere
        } else {
            os::gdi::BitBlt(dst, 0, 0, info.width, info.height, src, 0, 0, os::gdi::SRCCOPY);
            GpBitmap* b = Make<GpBitmap>();
            if (!b) {
                st = OutOfMemory;
            } else {
                b->width = info.width;
                b->height = info.height;
                // The section's memory goes away with `copy`, so the pixels are taken into the
                // vector here. Rows of 32-bit pixels have no padding, which lets width * height
                // words be read as one run.
                const auto* p = static_cast<const uint32_t*>(bits);
                b->pixels.assign(p, p + size_t(info.width) * info.height);
                *out = b;
            }
            // The caller's bitmap is put out of the temporary context again, so that the caller
            // can select or delete it afterwards. The old objects go back before either context is
            // deleted.
            os::gdi::SelectObject(src, oldSrc);
        }
        if (oldDst) os::gdi::SelectObject(dst, oldDst);
    }
    if (copy) os::gdi::DeleteObject(copy);
    if (src) os::gdi::DeleteDC(src);
    if (dst) os::gdi::DeleteDC(dst);
    return st;
}
// Serves bitmaps and metafiles alike: GpImage's destructor is virtual, so Drop frees the derived
// object through the base pointer. The null test matters because Drop would lower the live count
// even for null.
Status GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    Drop(image);
    return Ok;
}
Status GdipGetImageWidth(GpImage* image, uint32_t* width) {
    if (!image || !width) return InvalidParameter;
    *width = uint32_t(image->width);
    return Ok;
}
Status GdipGetImageHeight(GpImage* image, uint32_t* height) {
    if (!image || !height) return InvalidParameter;
    *height = uint32_t(image->height);
    return Ok;
}
Status GdipCreateImageAttributes(GpImageAttributes** out) {
    if (!out) return InvalidParameter;
    *out = Make<GpImageAttributes>();
    return *out ? Ok : OutOfMemory;
}
Status GdipDisposeImageAttributes(GpImageAttributes* attributes) {
    if (!attributes) return InvalidParameter;
    Drop(attributes);
    return Ok;
}
// Stores one inclusive range per colour channel, which DrawImagePart tests pixel by pixel. The
// default and bitmap types write the same fields, so the later call wins. The bounds are stored
// even when enable is 0, but are not read while keys is off.
Status GdipSetImageAttributesColorKeys(GpImageAttributes* a, ColorAdjustType type, int32_t enable, ARGB low,
                                       ARGB high) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    a->keys = enable != 0;
    a->low = low;
    a->high = high;
    return Ok;
}
// Of the matrix just the element [3][3] is used, as a factor on opacity. Disabling puts the factor
// back to 1, and the matrix may then be null.
Status GdipSetImageAttributesColorMatrix(GpImageAttributes* a, ColorAdjustType type, int32_t enable,
                                         const ColorMatrix* matrix, const ColorMatrix*, int) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    if (enable && !matrix) return InvalidParameter;
    a->alpha = enable ? std::clamp(matrix->m[3][3], 0.0f, 1.0f) : 1.0f;
    // clamp passes a NaN through unchanged, since both its comparisons are false; this turns it
    // into 1. Infinities have already been clamped to 0 or 1.
    if (!std::isfinite(a->alpha)) a->alpha = 1;
    return Ok;
}
// The mode is kept on the graphics and read at the next image drawn. DrawImagePart tells nearest
// neighbour from the rest, which share one smoothing filter.
Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode) {
    if (!graphics || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
    graphics->interpolation = mode;
    return Ok;
}
// Enabling replaces the whole table instead of adding to it; disabling empties it and ignores map
// and count. Order matters, since DrawImagePart takes the first entry that matches.
Status GdipSetImageAttributesRemapTable(GpImageAttributes* a, ColorAdjustType type, int32_t enable, uint32_t count,
                                        const ColorMap* map) {
    if (!a || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) return InvalidParameter;
    if (!enable) {
        a->remap.clear();
        return Ok;
    }
    if (!map || count == 0 || count > 65536) return InvalidParameter;
    a->remap.assign(map, map + count);
    return Ok;
}

// The low two bits of type are the number of clockwise quarter turns, and values from
// RotateNoneFlipX up add a left-right mirror. The loop walks the result and asks which source
// pixel belongs there, so each result pixel is written exactly once.
Status GdipImageRotateFlip(GpImage* image, RotateFlipType type) {
    if (!image || type < RotateNoneFlipNone || type > Rotate270FlipX) return InvalidParameter;
    // A metafile carries records and leaves pixels empty, so the loop below would have nothing to
    // read.
    if (dynamic_cast<GpMetafile*>(image)) return NotImplemented;
    int32_t w = image->width, h = image->height, turn = type & 3;
    bool swap = turn == 1 || turn == 3;
    int32_t nw = swap ? h : w, nh = swap ? w : h;
    // A separate buffer is needed because writing in place would overwrite pixels still to be
    // read.
    std::vector<uint32_t> out(image->pixels.size());
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            int32_t dx = type >= RotateNoneFlipX ? nw - 1 - x : x, sx = 0, sy = 0;
            // Quarter turns clockwise, then the mirror.
            switch (turn) {
            case 0: sx = dx, sy = y; break;
            // For a 3 x 2 image turned once the result is 2 x 3. Its pixel (0,0) reads sx = 0, sy
            // = 2 - 1 - 0 = 1, the source's bottom-left corner, which a clockwise turn brings to
            // the top left.
            case 1: sx = y, sy = h - 1 - dx; break;
            case 2: sx = w - 1 - dx, sy = h - 1 - y; break;
            default: sx = w - 1 - y, sy = dx; break;
            }
            out[size_t(y) * nw + x] = image->pixels[size_t(sy) * w + sx];
        }
    image->pixels = std::move(out);
    image->width = nw;
    image->height = nh;
    return Ok;
}

// The records are copied into the object, which then no longer depends on the handle. The handle
// is deleted on request, but just on success: after any error it still belongs to the caller.
Status GdipCreateMetafileFromEmf(uintptr_t emf, int32_t deleteEmf, GpMetafile** out) {
    if (!out) return InvalidParameter;
    *out = nullptr;
    auto h = os::metafile::HENHMETAFILE(emf);
    // The call with a null buffer returns the size needed; the second call below fills a buffer of
    // that size.
    uint32_t size = h ? os::metafile::GetEnhMetaFileBits(h, 0, nullptr) : 0;
    os::metafile::EnhMetaHeader head;
    if (!size || !os::metafile::GetEnhMetaFileHeader(h, sizeof head, &head)) return InvalidParameter;
    GpMetafile* m = Make<GpMetafile>();
    if (!m) return OutOfMemory;
    m->bits.resize(size);
    os::metafile::GetEnhMetaFileBits(h, size, m->bits.data());
    // The header's bounds include their right and bottom edges, hence the + 1: left 0 and right 99
    // give 100. Empty bounds such as 0 to -1 give 0.
    m->width = std::max(0, head.bounds.right - head.bounds.left + 1);
    m->height = std::max(0, head.bounds.bottom - head.bounds.top + 1);
    if (deleteEmf) os::metafile::DeleteEnhMetaFile(h);
    *out = m;
    return Ok;
}

namespace {

// The metafile's records onto the graphics' context: the world and page transforms
// become the context's world transform for the play, the context's state as before after.
Status PlayMetafile(GpGraphics* gr, const GpMetafile* m, REAL x, REAL y, REAL w, REAL h) {
    if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) return InvalidParameter;
    if (w == 0 || h == 0) return Ok;
    // A fresh handle is built from the kept bits for each play, so every way out from here on has
    // to delete it.
    auto mf = os::metafile::SetEnhMetaFileBits(uint32_t(m->bits.size()), m->bits.data());
    if (!mf) return GenericError;
    double page = PagePixels(gr);
    cairo_matrix_t pageM, wp;
    lib::cairo_matrix_init_scale(&pageM, page, page);
    // cairo applies the first matrix first: points go through the world transform, then the page
    // scale.
    lib::cairo_matrix_multiply(&wp, &gr->world, &pageM);
    HDC dc = gr->dc;
    int saved = os::gdi::SaveDC(dc);
    // The graphics' clip paths hold the picture too: each as a region of the context, whose
    // pixel corners lie half a pixel before the paths' whole coordinates.
    for (const GpGraphics::ClipPath& c : gr->clip) {
        std::vector<os::gdi::Point> pts;
        std::vector<int> counts;
        for (const Figure& f : c.figures) {
            // Fewer than three points enclose no area, so they add nothing to the region.
            if (f.points.size() < 3) continue;
            // The half pixel is added before rounding, so an edge at 9.5 lands on corner 10. The
            // clamp keeps the rounded value inside 32 bits.
            for (const PointF& q : f.points)
                pts.push_back({int32_t(std::lround(std::clamp(double(q.X) + 0.5, -1e9, 1e9))),
                               int32_t(std::lround(std::clamp(double(q.Y) + 0.5, -1e9, 1e9)))});
            counts.push_back(int(f.points.size()));
        }
        // A clip path without a usable figure lets nothing through. It therefore becomes an empty
        // region; skipping it would leave the picture unclipped.
        os::gdi::HRGN region =
            counts.empty() ? os::gdi::CreateRectRgn(0, 0, 0, 0)
                           : os::gdi::CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()),
                                                           c.mode == FillModeWinding ? os::gdi::WINDING : os::gdi::ALTERNATE);
        if (!region) {
            if (saved) os::gdi::RestoreDC(dc, saved);
            os::metafile::DeleteEnhMetaFile(mf);
            return OutOfMemory;
        }
        // RGN_AND narrows the clip the context already has, path after path, which gives the
        // intersection ClipPath promises.
        os::gdi::ExtSelectClipRgn(dc, region, os::gdi::RGN_AND);
        os::gdi::DeleteObject(region);
    }
    os::gdi::SetMapMode(dc, os::gdi::MM_TEXT);
    // A world transform is accepted in advanced mode alone, so this must come before
    // SetWorldTransform. With the origins at zero and MM_TEXT, that transform is the whole mapping
    // to pixels.
    os::gdi::SetGraphicsMode(dc, os::gdi::GM_ADVANCED);
    os::gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    os::gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
    os::gdi::XForm xf{float(wp.xx), float(wp.yx), float(wp.xy), float(wp.yy), float(wp.x0), float(wp.y0)};
    os::gdi::SetWorldTransform(dc, &xf);
    auto whole = [](double v) { return int32_t(std::lround(std::clamp(v, -1e9, 1e9))); };
    // The far edges are rounded from the sum, not from a rounded size: x = 0.4 and w = 10.3 give 0
    // and 11, so pictures laid side by side meet without a gap.
    os::gdi::Rect r{whole(x), whole(y), whole(double(x) + w), whole(double(y) + h)};
    bool played = os::metafile::PlayEnhMetaFile(dc, mf, &r);
    if (saved) os::gdi::RestoreDC(dc, saved);
    os::metafile::DeleteEnhMetaFile(mf);
    return played ? Ok : GenericError;
}

// Draws a source rectangle, possibly at fractional positions, into a destination rectangle. The
// pixels it touches are copied to a cairo surface with the attributes applied, then painted
// scaled. A negative dw or dh mirrors the picture.
Status DrawImagePart(GpGraphics* graphics, GpImage* image, double dx, double dy, double dw, double dh, double sx,
                     double sy, double sw, double sh, const GpImageAttributes* a) {
    // Written as !(sw > 0) so that NaN is refused together with zero and negative sizes.
    if (!(sw > 0) || !(sh > 0) || !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dw) ||
        !std::isfinite(dh) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh))
        return InvalidParameter;
    if (sx < 0 || sy < 0 || sx + sw > image->width || sy + sh > image->height) return InvalidParameter;
    if (dw == 0 || dh == 0) return Ok;
    int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
    // The copy covers whole pixels: sx = 1.25 and sw = 2.5 end at 3.75, so x0 = 1 and cw = 4 - 1 =
    // 3.
    int32_t cw = std::min<int32_t>(image->width - x0, int32_t(std::ceil(sx + sw)) - x0);
    int32_t ch = std::min<int32_t>(image->height - y0, int32_t(std::ceil(sy + sh)) - y0);
    if (cw <= 0 || ch <= 0) return Ok;
    cairo_surface_t* src = lib::cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
    // cairo reports failure through an error surface, not through null, so the status is tested
    // and the surface is still destroyed.
    if (lib::cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
        lib::cairo_surface_destroy(src);
        return OutOfMemory;
    }
    lib::cairo_surface_flush(src);
    unsigned char* data = lib::cairo_image_surface_get_data(src);
    int stride = lib::cairo_image_surface_get_stride(src);
    float alpha = a ? a->alpha : 1.0f;
    // The key is inclusive and all three channels must lie in range; the alpha byte is not
    // compared. With low 0x000000 and high 0x101010, 0x001020 stays visible because its blue is
    // too high.
    auto inKey = [a](uint32_t p) {
        if (!a || !a->keys) return false;
        for (int s = 0; s < 24; s += 8) {
            uint32_t v = (p >> s) & 0xFF, lo = (a->low >> s) & 0xFF, hi = (a->high >> s) & 0xFF;
            if (v < lo || v > hi) return false;
        }
        return true;
    };
    for (int y = 0; y < ch; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < cw; ++x) {
            // Stored pixels have no alpha, so they are made opaque first. A remap entry can
            // therefore match only if its old colour has alpha 0xFF.
            ARGB p = 0xFF000000u | (image->pixels[size_t(y0 + y) * image->width + x0 + x] & 0xFFFFFFu);
            if (a)
                for (const ColorMap& c : a->remap)
                    if (c.oldColor == p) {
                        // Stopping at the first match keeps a new colour from being remapped again
                        // by a later entry.
                        p = c.newColor;
                        break;
                    }
            // The key is tested on the remapped colour. The factor scales that colour's own alpha:
            // 0.5 on 255 rounds to 128. cairo's ARGB32 wants the channels premultiplied by the
            // result.
            uint32_t opacity = uint32_t(std::lround(alpha * double(p >> 24)));
            row[x] = inKey(p) ? 0 : Premultiplied(opacity << 24 | (p & 0xFFFFFFu));
        }
    }
    lib::cairo_surface_mark_dirty(src);
    Target t;
    if (Flattened(graphics)) {
        lib::cairo_surface_destroy(src);
        return Ok;
    }
    // When Open succeeds, t's destructor brings the drawing back to the context on return, so no
    // explicit commit follows the fill.
    if (Status s = Open(graphics, &t); s != Ok) {
        lib::cairo_surface_destroy(src);
        return s;
    }
    cairo_t* cr = t.cr;
    // Whole coordinates are pixel centres: the image's corner lies half a pixel before.
    lib::cairo_translate(cr, dx - 0.5, dy - 0.5);
    lib::cairo_scale(cr, dw / sw, dh / sh);
    // User units are now source pixels. The copy starts at x0, not sx, so it is shifted by the
    // fraction: with sx = 1.25 by -0.25, which puts 1.25 exactly on the destination's corner.
    lib::cairo_translate(cr, x0 - sx, y0 - sy);
    lib::cairo_set_source_surface(cr, src, 0, 0);
    lib::cairo_pattern_set_filter(lib::cairo_get_source(cr), graphics->interpolation == InterpolationModeNearestNeighbor
                                                       ? CAIRO_FILTER_NEAREST
                                                       : CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels outward. Without it smoothing would blend the picture's
    // border with transparency.
    lib::cairo_pattern_set_extend(lib::cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Fills just the part asked for, 0.25 to 2.75 of the three copied pixels in the example above,
    // though the surface holds whole ones.
    lib::cairo_rectangle(cr, sx - x0, sy - y0, sw, sh);
    lib::cairo_fill(cr);
    lib::cairo_surface_destroy(src);
    return Ok;
}

} // namespace

Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx,
                             REAL sy, REAL sw, REAL sh, Unit unit, const GpImageAttributes* a, void*, void*) {
    if (!graphics || !image || unit != UnitPixel) return InvalidParameter;
    if (auto* m = dynamic_cast<GpMetafile*>(image)) {
        // Only the whole picture plays.
        if (sx != 0 || sy != 0 || sw != REAL(m->width) || sh != REAL(m->height)) return NotImplemented;
        return PlayMetafile(graphics, m, dx, dy, dw, dh);
    }
    return DrawImagePart(graphics, image, dx, dy, dw, dh, sx, sy, sw, sh, a);
}
// The source is the whole image. A bitmap with a zero side is refused in DrawImagePart, since its
// source size must be positive.
Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
    if (!graphics || !image) return InvalidParameter;
    if (auto* m = dynamic_cast<GpMetafile*>(image)) return PlayMetafile(graphics, m, x, y, width, height);
    return DrawImagePart(graphics, image, x, y, width, height, 0, 0, image->width, image->height, nullptr);
}
Status GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                              int sw, int sh, Unit unit, const GpImageAttributes* a, void* cb, void* data) {
    return GdipDrawImageRectRect(graphics, image, REAL(dx), REAL(dy), REAL(dw), REAL(dh), REAL(sx), REAL(sy), REAL(sw),
                                 REAL(sh), unit, a, cb, data);
}

} // namespace os::gdiplus
