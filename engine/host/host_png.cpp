// A window's surface as a PNG (libpng), made in memory and put in place whole.
#include "host.h"

#include <png.h>

#include <string>
#include <vector>

#include "os/gdi.h"
#include "os/safefile.h"

namespace vxhost {

namespace {

// libpng calls this with each piece of coded output; the io pointer is the string given to
// png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Nothing to do, as the output stays in memory until WriteWhole.
void Flush(png_structp) {}

// One row of the surface as RGB bytes.
void RgbRow(const os::gdi::SurfaceView& v, int32_t y, std::vector<uint8_t>* out) {
    // Three bytes per pixel, so pixel x starts at offset 3x: x = 2 fills bytes 6 to 8.
    out->resize(size_t(v.width) * 3);
    for (int32_t x = 0; x < v.width; ++x) os::gdi::SurfaceRgb(v, x, y, out->data() + size_t(x) * 3);
}

} // namespace

// row is called once per line, top to bottom, and its pointer need only last until png_write_row
// returns. A negative level keeps libpng's default compression.
bool WriteRgbPng(int32_t width, int32_t height, int level, const std::function<const uint8_t*(int32_t)>& row,
                 const std::string& path, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures: info is also null when png could not be made, and the destroy call
    // accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    std::string bytes;
    // With no error handler given, libpng reports a failure by jumping back here, so this must
    // stand before the writing calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "PNG coding failed";
        return false;
    }
    png_set_write_fn(png, &bytes, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One cheap filter for every row: trying all five per row cost more than the
    // window's own paint.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    if (level >= 0) png_set_compression_level(png, level);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Reached only after png_write_end, so a coding failure leaves the file at path untouched.
    if (!os::safefile::WriteWhole(path, bytes)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WritePng(os::Handle window, const std::string& path, std::string* error) {
    os::gdi::SurfaceView v;
    if (!os::gdi::GetWindowSurface(window, &v) || !v.pixels) {
        *error = "the window has no surface";
        return false;
    }
    // Kept outside the lambda so the returned pointer outlives the call; each row then overwrites
    // the last.
    std::vector<uint8_t> line;
    return WriteRgbPng(v.width, v.height, -1, [&](int32_t y) {
        RgbRow(v, y, &line);
        return line.data();
    }, path, error);
}

} // namespace vxhost
