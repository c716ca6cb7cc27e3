// decoder: writes a JPEG file (progressive ones included) as a Windows bitmap.
//   decoder <source.jpg> <out.bmp>
// The output is created new (an existing file is an error): 24-bit colour, or 8-bit grey
// with a grey palette. Exit status 0 on success; 7 when the image is larger than the
// memory the system has; 8 when the data end early (the bitmap is written, the missing
// part made up).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "jpeg_to_bmp.h"

namespace {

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
    std::vector<uint8_t> bmp;
    const int result = vx::decoder::ToBitmap(in, vx::decoder::MemAvailable(), bmp);
    fclose(in);
    if (result != vx::decoder::kDecoded && result != vx::decoder::kCutShort) return result;
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return 5;
    const bool ok = WriteAll(fd, bmp.data(), bmp.size()) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) {
        unlink(argv[2]);
        return 6;
    }
    return result;
}
