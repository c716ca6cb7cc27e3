// PDF page files through cairo: one page of the sheet's size per printed page, the page
// raster placed at the printable area's offset, one device pixel to 72/dpi points, and
// kept lossless (cairo compresses images with Flate; nearest sampling, no interpolation).
#include "print_internal.h"

#include <cairo-pdf.h>
#include "../lazy_library.h"
#include <cairo.h>

#include <cerrno>
#include <unistd.h>

namespace os::print::internal {

// cairo is opened at the first drawing or PDF call (lazy_library.h), not at every start.
namespace lib {
OS_LAZY_ENTRY("libcairo.so.2", cairo_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_get_source)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_create)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_data)
OS_LAZY_ENTRY("libcairo.so.2", cairo_image_surface_get_stride)
OS_LAZY_ENTRY("libcairo.so.2", cairo_paint)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pattern_set_filter)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pdf_surface_create_for_stream)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pdf_surface_restrict_to_version)
OS_LAZY_ENTRY("libcairo.so.2", cairo_pdf_surface_set_size)
OS_LAZY_ENTRY("libcairo.so.2", cairo_scale)
OS_LAZY_ENTRY("libcairo.so.2", cairo_set_source_surface)
OS_LAZY_ENTRY("libcairo.so.2", cairo_show_page)
OS_LAZY_ENTRY("libcairo.so.2", cairo_status)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_destroy)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_finish)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_flush)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_mark_dirty)
OS_LAZY_ENTRY("libcairo.so.2", cairo_surface_status)
} // namespace lib

namespace {

cairo_status_t WriteFd(void* closure, const unsigned char* data, unsigned int length) {
    int fd = *static_cast<int*>(closure);
    while (length) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

class PdfWriter : public PageWriter {
public:
    explicit PdfWriter(int fd) : fd_(fd) {}
    ~PdfWriter() override {
        if (surface_) lib::cairo_surface_destroy(surface_);
    }

    bool AddPage(const Page& pg) override {
        const Geometry& g = pg.g;
        double wPt = g.paperW10 / 254.0 * 72.0, hPt = g.paperH10 / 254.0 * 72.0;
        if (!surface_) {
            surface_ = lib::cairo_pdf_surface_create_for_stream(&WriteFd, &fd_, wPt, hPt);
            if (lib::cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
            lib::cairo_pdf_surface_restrict_to_version(surface_, CAIRO_PDF_VERSION_1_5);
        } else {
            lib::cairo_pdf_surface_set_size(surface_, wPt, hPt);
        }
        int w = g.horzRes, h = g.vertRes;
        // An image cairo owns: the PDF surface may read it after this page has ended.
        cairo_surface_t* img = lib::cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        if (lib::cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            lib::cairo_surface_destroy(img);
            return false;
        }
        uint8_t* data = lib::cairo_image_surface_get_data(img);
        size_t stride = static_cast<size_t>(lib::cairo_image_surface_get_stride(img));
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = pg.pixels + static_cast<size_t>(y) * pg.rowBytes;
            auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            if (pg.bits == 32) {
                for (int x = 0; x < w; ++x)
                    dst[x] = static_cast<uint32_t>(src[4 * x]) | (static_cast<uint32_t>(src[4 * x + 1]) << 8) |
                             (static_cast<uint32_t>(src[4 * x + 2]) << 16);
            } else {
                for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7)) & 1) ? 0xFFFFFFu : 0;
            }
        }
        lib::cairo_surface_mark_dirty(img);
        cairo_t* cr = lib::cairo_create(surface_);
        lib::cairo_scale(cr, 72.0 / g.dpiX, 72.0 / g.dpiY);
        lib::cairo_set_source_surface(cr, img, g.offX, g.offY);
        lib::cairo_pattern_set_filter(lib::cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        lib::cairo_paint(cr);
        lib::cairo_show_page(cr);
        bool ok = lib::cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        lib::cairo_destroy(cr);
        lib::cairo_surface_destroy(img);   // the PDF surface has taken what it needs
        lib::cairo_surface_flush(surface_);
        return ok && lib::cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }

    bool Finish() override {
        if (!surface_) return false;
        lib::cairo_surface_finish(surface_);
        bool ok = lib::cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
        lib::cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return ok;
    }

private:
    int fd_;
    cairo_surface_t* surface_ = nullptr;
};

} // namespace

std::unique_ptr<PageWriter> NewPdfWriter(int fd) { return std::make_unique<PdfWriter>(fd); }

} // namespace os::print::internal
