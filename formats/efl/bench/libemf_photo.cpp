// An enhanced metafile holding a 24-bit photograph: "libemf_photo OUT W H" records a frame
// of W x H device units with libEMF, whose StretchDIBits records nothing, then puts one
// EMR_STRETCHDIBITS of a W/2 x H/2 24-bit gradient with dark bands before the end record,
// laid out by libEMF's own record structure, and mends the header's counts.
#include <libEMF/emf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Slurp(const char* path) {
    std::vector<unsigned char> out;
    if (FILE* f = std::fopen(path, "rb")) {
        unsigned char b[65536];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.insert(out.end(), b, b + n);
        std::fclose(f);
    }
    return out;
}

void Put32(std::vector<unsigned char>& v, size_t at, unsigned int x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}
unsigned int Get32(const std::vector<unsigned char>& v, size_t at) {
    return unsigned(v[at]) | unsigned(v[at + 1]) << 8 | unsigned(v[at + 2]) << 16 | unsigned(v[at + 3]) << 24;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w < 8 || h < 8 || w > 4000 || h > 4000) return 2;
    // 0.01 mm at 96 dots an inch: the frame is the picture's own size.
    RECT frame = {0, 0, w * 2540 / 96, h * 2540 / 96};
    HDC dc = CreateEnhMetaFileA(0, argv[1], &frame, "libemf_photo\0photo\0");
    if (!dc) return 1;
    // Corner marks, so the recording has drawing of its own.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1, 0);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    DeleteObject(pen);

    std::vector<unsigned char> file = Slurp(argv[1]);
    if (file.size() < 108 + 20) return 1;
    // The end record is the last; the photograph goes before it.
    size_t eof = 0;
    for (size_t at = Get32(file, 4); at + 8 <= file.size();) {
        const unsigned type = Get32(file, at), size = Get32(file, at + 4);
        if (size < 8) return 1;
        if (type == EMR_EOF) {
            eof = at;
            break;
        }
        at += size;
    }
    if (!eof) return 1;
    const int pw = w / 2, ph = h / 2;
    const unsigned row = unsigned((pw * 3 + 3) & ~3), image = row * unsigned(ph);
    EMRSTRETCHDIBITS r;
    std::memset(&r, 0, sizeof r);
    r.emr.iType = EMR_STRETCHDIBITS;
    r.rclBounds.right = w - 1, r.rclBounds.bottom = h - 1;
    r.xDest = 0, r.yDest = 0, r.cxDest = w, r.cyDest = h;
    r.xSrc = 0, r.ySrc = 0, r.cxSrc = pw, r.cySrc = ph;
    r.offBmiSrc = sizeof r;
    r.cbBmiSrc = sizeof(BITMAPINFOHEADER);
    r.offBitsSrc = r.offBmiSrc + r.cbBmiSrc;
    r.cbBitsSrc = image;
    r.iUsageSrc = DIB_RGB_COLORS;
    r.dwRop = SRCCOPY;
    r.emr.nSize = r.offBitsSrc + image;
    BITMAPINFOHEADER bi;
    std::memset(&bi, 0, sizeof bi);
    bi.biSize = sizeof bi;
    bi.biWidth = pw, bi.biHeight = ph, bi.biPlanes = 1, bi.biBitCount = 24, bi.biCompression = BI_RGB;
    bi.biSizeImage = image;
    std::vector<unsigned char> rec(r.emr.nSize, 0);
    std::memcpy(rec.data(), &r, sizeof r);
    std::memcpy(rec.data() + r.offBmiSrc, &bi, sizeof bi);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            unsigned char* p = rec.data() + r.offBitsSrc + size_t(y) * row + 3 * size_t(x);
            // Blue-green-red gradients, with dark bands a sixth of the width apart.
            const bool band = (x * 6 / pw) % 2 == 1 && (y * 4 / ph) % 2 == 0;
            p[0] = band ? 20 : static_cast<unsigned char>(255 * y / ph);
            p[1] = band ? 20 : static_cast<unsigned char>(128 + 127 * x / pw);
            p[2] = band ? 20 : static_cast<unsigned char>(255 - 200 * x / pw);
        }
    file.insert(file.begin() + long(eof), rec.begin(), rec.end());
    Put32(file, 48, Get32(file, 48) + unsigned(rec.size()));   // bytes
    Put32(file, 52, Get32(file, 52) + 1);                      // records
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
