// The decoding filters beside the peer libraries on the same data, in one run: CCITT G4 and
// LZW against libtiff's own strip decoding, DCT against libjpeg-turbo called directly.
// Prints each time and ours / peer.
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "interp/FFs.h"
#include "interp/filters.h"
#include "interp/ps.h"

namespace {
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// A page of text-like strokes, 1 bit per pixel, 0 = black (min-is-white TIFF would be 1 = black).
std::vector<uint8_t> page(int w, int h) {
    std::mt19937 r(7);
    const int rb = (w + 7) / 8;
    std::vector<uint8_t> bits(size_t(rb) * size_t(h), 0);
    for (int line = 100; line + 40 < h; line += 60)
        for (int x = 100; x < w - 100;) {
            const int word = 20 + int(r() % 120);
            for (int y = line; y < line + 30; ++y)
                for (int xx = x; xx < x + word && xx < w; ++xx)
                    if ((xx * 7 + y * 3 + int(r() % 5)) % 9 < 3) bits[size_t(y) * rb + size_t(xx / 8)] |= uint8_t(0x80 >> (xx % 8));
            x += word + 15;
        }
    return bits;
}
// Writes one strip with the compression, returns its raw bytes; the file stays for libtiff.
std::string writeTiff(const char* path, const std::vector<uint8_t>& data, int w, int h, int bps, int spp, int comp) {
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_COMPRESSION, comp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bps == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(data.data()), tmsize_t(data.size()));
    TIFFClose(t);
    t = TIFFOpen(path, "r");
    std::string raw(size_t(TIFFRawStripSize(t, 0)), '\0');
    TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(t);
    return raw;
}
double timeTiff(const char* path, size_t size, int runs) {
    std::vector<uint8_t> out(size);
    TIFF* t = TIFFOpen(path, "r");
    const double t0 = now();
    for (int i = 0; i < runs; ++i) TIFFReadEncodedStrip(t, 0, out.data(), tmsize_t(out.size()));
    const double dt = (now() - t0) / runs;
    TIFFClose(t);
    return dt;
}
template <typename Open>
double timeOurs(const std::string& raw, size_t expect, int runs, Open open) {
    std::vector<unsigned char> out(expect + 16);
    size_t got = 0;
    const double t0 = now();
    for (int i = 0; i < runs; ++i) {
        PsStream* in = PS_OpenStringStream(raw.data(), int32_t(raw.size()));
        PsStream* f = open(in);
        got = 0;
        for (;;) {
            const int32_t n = f->read(f, out.data() + got, int32_t(out.size() - got));
            if (n <= 0) break;
            got += size_t(n);
            if (got >= out.size()) break;
        }
        PS_ReleaseStream(f);
        PS_ReleaseStream(in);
    }
    const double dt = (now() - t0) / runs;
    if (got != expect) std::printf("  (ours gave %zu bytes, expected %zu)\n", got, expect);
    return dt;
}
void report(const char* what, double ours, double peer) {
    std::printf("%-28s ours %8.3f ms  peer %8.3f ms  ours/peer %.2f\n", what, ours * 1e3, peer * 1e3, ours / peer);
}
}  // namespace

int main() {
    PsContext* c = PS_NewContext();
    if (!c) return 1;
    char dir[] = "/tmp/psi_bench_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string g4Path = std::string(dir) + "/g4.tif", lzwPath = std::string(dir) + "/lzw.tif";
    // CCITT G4: an A4 page at 300 dpi.
    const int w = 2480, h = 3508;
    const std::vector<uint8_t> bits = page(w, h);
    const std::string g4 = writeTiff(g4Path.c_str(), bits, w, h, 1, 1, COMPRESSION_CCITTFAX4);
    const PsCcittParams p{0, -1, 0, 0, w, h, 1, 1};  // BlackIs1: the TIFF's 1 bits are black
    report("CCITT G4 page", timeOurs(g4, bits.size(), 10, [&](PsStream* s) { return PS_OpenCCITTFilter(s, &p, 1); }),
           timeTiff(g4Path.c_str(), bits.size(), 10));
    // LZW: an RGB picture with gradients and noise.
    const int lw = 1200, lh = 900;
    std::vector<uint8_t> rgb(size_t(lw) * lh * 3);
    std::mt19937 r(3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i / 3 % size_t(lw)) / 5 + (i % 3) * 40 + (r() % 4));
    const std::string lzw = writeTiff(lzwPath.c_str(), rgb, lw, lh, 8, 3, COMPRESSION_LZW);
    report("LZW RGB picture", timeOurs(lzw, rgb.size(), 10, [](PsStream* s) { return PS_OpenLZWFilter(s, 1); }),
           timeTiff(lzwPath.c_str(), rgb.size(), 10));
    // DCT: the same picture as a baseline JPEG, decoded by libjpeg directly and through ours.
    jpeg_compress_struct cc;
    jpeg_error_mgr err;
    cc.err = jpeg_std_error(&err);
    jpeg_create_compress(&cc);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cc, &mem, &memSize);
    cc.image_width = lw;
    cc.image_height = lh;
    cc.input_components = 3;
    cc.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cc);
    jpeg_start_compress(&cc, TRUE);
    while (cc.next_scanline < cc.image_height) {
        JSAMPROW row = rgb.data() + size_t(cc.next_scanline) * lw * 3;
        jpeg_write_scanlines(&cc, &row, 1);
    }
    jpeg_finish_compress(&cc);
    jpeg_destroy_compress(&cc);
    const std::string jpg(reinterpret_cast<char*>(mem), memSize);
    free(mem);
    const int runs = 10;
    std::vector<uint8_t> out(rgb.size());
    const double t0 = now();
    for (int i = 0; i < runs; ++i) {
        jpeg_decompress_struct d;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpg.data()), jpg.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + size_t(d.output_scanline) * lw * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
    }
    const double peer = (now() - t0) / runs;
    report("DCT RGB picture",
           timeOurs(jpg, rgb.size(), runs, [](PsStream* s) { return PS_OpenDCTFilter(s, 0, 0, 0, 1, 0); }), peer);
    unlink(g4Path.c_str());
    unlink(lzwPath.c_str());
    rmdir(dir);
    PS_EndContext(c);
    return 0;
}
