// decoder: writes a JPEG file (progressive ones included) as a Windows bitmap.
//   decoder <source.jpg> <out.bmp>
// The output is created new (an existing file is an error): 24-bit colour, or 8-bit grey
// with a grey palette. Exit status 0 on success.
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// base must stay the first member: libjpeg only holds a pointer to it, and OnError casts that
// pointer back to the whole record to reach jump.
struct Failure {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires error_exit not to return, so this jumps to the setjmp in main, which cleans up
// and exits with status 4.
void OnError(j_common_ptr c) { longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1); }

void Le16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>& b, uint32_t v) {
    Le16(b, v & 0xFFFF), Le16(b, v >> 16);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of 0
// counts as failure, which keeps it from spinning.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w, n -= size_t(w);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: decoder source.jpg out.bmp\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 3;
    jpeg_decompress_struct d;
    Failure err;
    d.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, planes = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        fclose(in);
        return 4;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    // The output format has to be chosen after the header is read and before decompression starts.
    // It limits planes to 1 or 3, the two layouts the loop below handles.
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    width = d.output_width, height = d.output_height, planes = uint32_t(d.output_components);
    // Bitmap rows are padded to four bytes: 5 colour pixels take 15 bytes, so row is (120 + 31) /
    // 32 * 4 = 16.
    const uint64_t row = (uint64_t(width) * planes * 8 + 31) / 32 * 4;
    // The cap keeps the 32-bit size fields written later from overflowing.
    if (row * height > (uint64_t(1) << 31)) longjmp(err.jump, 1);
    pixels.assign(size_t(row * height), 0);
    std::vector<uint8_t> line(size_t(width) * planes);
    while (d.output_scanline < height) {
        JSAMPROW r = line.data();
        // The call advances output_scanline, so the first row read goes to index height - 1 and
        // the last to index 0.
        jpeg_read_scanlines(&d, &r, 1);
        // Bottom-up rows, blue first.
        uint8_t* out = pixels.data() + size_t(height - d.output_scanline) * row;
        for (uint32_t x = 0; x < width; ++x) {
            if (planes == 1) out[x] = line[x];
            else out[3 * x] = line[3 * x + 2], out[3 * x + 1] = line[3 * x + 1], out[3 * x + 2] = line[3 * x];
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(in);

    const uint32_t paletteBytes = planes == 1 ? 256 * 4 : 0;
    std::vector<uint8_t> head;
    head.push_back('B'), head.push_back('M');
    Le32(head, uint32_t(54 + paletteBytes + pixels.size()));
    Le32(head, 0);
    Le32(head, 54 + paletteBytes);
    Le32(head, 40);
    Le32(head, width);
    Le32(head, height);
    Le16(head, 1);
    Le16(head, uint16_t(planes * 8));
    Le32(head, 0);
    Le32(head, uint32_t(pixels.size()));
    Le32(head, 2835), Le32(head, 2835);
    Le32(head, planes == 1 ? 256 : 0), Le32(head, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) head.push_back(uint8_t(i)), head.push_back(uint8_t(i)), head.push_back(uint8_t(i)), head.push_back(0);
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return 5;
    const bool ok = WriteAll(fd, head.data(), head.size()) && WriteAll(fd, pixels.data(), pixels.size()) && fsync(fd) == 0;
    // close runs even after a failed write, and its own failure counts too. O_EXCL guarantees that
    // the file removed here is one this run created.
    if (close(fd) != 0 || !ok) {
        unlink(argv[2]);
        return 6;
    }
    return 0;
}
