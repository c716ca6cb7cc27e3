#include "jpeg_to_bmp.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace vx::decoder {

namespace {

struct Failure {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool lost = false; // data ended early or were skipped
};

void OnError(j_common_ptr c) { longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1); }
// The program runs hidden: libjpeg's warnings would reach no one, but those that mean lost
// data are kept for the result.
void Warn(j_common_ptr c, int level) {
    if (level >= 0) return;
    auto* f = reinterpret_cast<Failure*>(c->err);
    switch (f->base.msg_code) {
    case JWRN_JPEG_EOF: case JWRN_HIT_MARKER: case JWRN_MUST_RESYNC: case JWRN_HUFF_BAD_CODE: f->lost = true; break;
    default: break;
    }
    ++f->base.num_warnings;
}

void Le16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Le32(std::vector<uint8_t>& b, uint32_t v) { Le16(b, v & 0xFFFF), Le16(b, v >> 16); }

// What the decode holds at once for the header's claimed size: the bitmap, a line, and
// for a file of several scans every coefficient of the image.
uint64_t Need(j_decompress_ptr d, uint64_t bitmap) {
    uint64_t need = bitmap + uint64_t(d->output_width) * uint64_t(d->output_components);
    if (jpeg_has_multiple_scans(d))
        for (int i = 0; i < d->num_components; ++i) {
            const jpeg_component_info& c = d->comp_info[i];
            need += (uint64_t(c.width_in_blocks) + uint64_t(c.h_samp_factor)) *
                    (uint64_t(c.height_in_blocks) + uint64_t(c.v_samp_factor)) * sizeof(JBLOCK);
        }
    return need;
}

// The decode proper; everything it changes after setjmp lives in the caller's objects.
struct Run {
    jpeg_decompress_struct d;
    Failure err;
    std::vector<uint8_t> line;
    uint32_t width = 0, height = 0, planes = 0;
    uint64_t row = 0;
    volatile int result = kBadData;
};

// Header and sizes: 0 to go on, else the result.
int Start(Run& r, FILE* in, int64_t available) {
    jpeg_stdio_src(&r.d, in);
    jpeg_read_header(&r.d, TRUE);
    r.d.out_color_space = r.d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_calc_output_dimensions(&r.d);
    r.width = r.d.output_width, r.height = r.d.output_height, r.planes = uint32_t(r.d.output_components);
    if (!r.width || !r.height || (r.planes != 1 && r.planes != 3)) return kBadData;
    r.row = (uint64_t(r.width) * r.planes * 8 + 31) / 32 * 4;
    const uint64_t bitmap = r.row * r.height;
    // A bitmap's sizes are 32-bit; a header alone may claim gigabytes.
    if (bitmap > (uint64_t(1) << 31)) return kTooLarge;
    if (available >= 0 && Need(&r.d, bitmap) > uint64_t(available)) return kTooLarge;
    // libjpeg's own arrays stay within what is left, with no backing store past it.
    if (available >= 0) r.d.mem->max_memory_to_use = long(std::max<int64_t>(available - int64_t(bitmap), 1));
    return 0;
}

} // namespace

int64_t MemAvailable() {
    FILE* f = fopen("/proc/meminfo", "re");
    if (!f) return -1;
    char text[256];
    long long kb = -1;
    while (fgets(text, sizeof text, f))
        if (sscanf(text, "MemAvailable: %lld kB", &kb) == 1) break;
    fclose(f);
    return kb < 0 ? -1 : int64_t(kb) * 1024;
}

int ToBitmap(FILE* in, int64_t available, std::vector<uint8_t>& bmp) {
    bmp.clear();
    if (!in) return kBadData;
    Run r;
    r.d.err = jpeg_std_error(&r.err.base);
    r.err.base.error_exit = OnError;
    r.err.base.emit_message = Warn;
    if (setjmp(r.err.jump)) {
        jpeg_destroy_decompress(&r.d);
        bmp.clear();
        return r.result;
    }
    jpeg_create_decompress(&r.d);
    if (int s = Start(r, in, available)) {
        r.result = s;
        longjmp(r.err.jump, 1);
    }
    jpeg_start_decompress(&r.d);
    if (r.d.output_width != r.width || r.d.output_height != r.height || uint32_t(r.d.output_components) != r.planes)
        longjmp(r.err.jump, 1);
    const uint32_t paletteBytes = r.planes == 1 ? 256 * 4 : 0;
    const uint32_t offset = 54 + paletteBytes;
    const uint64_t pixels = r.row * r.height;
    bmp.reserve(size_t(offset + pixels));
    bmp.push_back('B'), bmp.push_back('M');
    Le32(bmp, uint32_t(offset + pixels));
    Le32(bmp, 0);
    Le32(bmp, offset);
    Le32(bmp, 40);
    Le32(bmp, r.width);
    Le32(bmp, r.height);
    Le16(bmp, 1);
    Le16(bmp, uint16_t(r.planes * 8));
    Le32(bmp, 0);
    Le32(bmp, uint32_t(pixels));
    Le32(bmp, 2835), Le32(bmp, 2835);
    Le32(bmp, r.planes == 1 ? 256 : 0), Le32(bmp, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i)
        bmp.push_back(uint8_t(i)), bmp.push_back(uint8_t(i)), bmp.push_back(uint8_t(i)), bmp.push_back(0);
    bmp.resize(size_t(offset + pixels), 0);
    r.line.assign(size_t(r.width) * r.planes, 0);
    while (r.d.output_scanline < r.height) {
        JSAMPROW s = r.line.data();
        if (jpeg_read_scanlines(&r.d, &s, 1) != 1) longjmp(r.err.jump, 1);
        // Bottom-up rows, blue first.
        uint8_t* out = bmp.data() + offset + size_t(r.height - r.d.output_scanline) * r.row;
        const uint8_t* l = r.line.data();
        if (r.planes == 1) memcpy(out, l, r.width);
        else
            for (uint32_t x = 0; x < r.width; ++x) out[3 * x] = l[3 * x + 2], out[3 * x + 1] = l[3 * x + 1], out[3 * x + 2] = l[3 * x];
    }
    jpeg_finish_decompress(&r.d);
    jpeg_destroy_decompress(&r.d);
    return r.err.lost ? kCutShort : kDecoded;
}

} // namespace vx::decoder
