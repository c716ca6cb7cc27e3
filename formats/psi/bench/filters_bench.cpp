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

#include "FFs.h"
#include "filters.h"
#include "ps.h"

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
// Decodes the strip once with libtiff into out; the seconds it took.
double runTiff(const char* path, std::vector<uint8_t>& out, int runs) {
    TIFF* t = TIFFOpen(path, "r");
    const double t0 = now();
    for (int i = 0; i < runs; ++i) TIFFReadEncodedStrip(t, 0, out.data(), tmsize_t(out.size()));
    const double dt = (now() - t0) / runs;
    TIFFClose(t);
    return dt;
}
// Decodes raw through the filter that open makes over a string stream, into out.
template <typename Open>
double runOurs(const std::string& raw, std::vector<uint8_t>& out, int runs, Open open) {
    size_t got = 0;
    const double t0 = now();
    for (int i = 0; i < runs; ++i) {
        PsStream* in = PS_OpenStringStream(raw.data(), int32_t(raw.size()));
        PsStream* f = open(in);
        got = 0;
        while (got < out.size()) {
            const int32_t n = f->read(f, out.data() + got, int32_t(out.size() - got));
            if (n <= 0) break;
            got += size_t(n);
        }
        PS_ReleaseStream(f);
        PS_ReleaseStream(in);
    }
    const double dt = (now() - t0) / runs;
    if (got != out.size()) std::printf("  (ours gave %zu bytes, expected %zu)\n", got, out.size());
    return dt;
}
// The two sides take turns, seven rounds each (the first side alternating), and each keeps its
// fastest round; the outputs of the last rounds must be equal.
template <typename Ours, typename Peer>
void compare(const char* what, size_t size, Ours ours, Peer peer) {
    std::vector<uint8_t> a(size), b(size);
    double bestOurs = 1e30, bestPeer = 1e30;
    for (int round = 0; round < 7; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side ^ (round & 1)) == 0) {
                const double t = ours(a);
                if (t < bestOurs) bestOurs = t;
            } else {
                const double t = peer(b);
                if (t < bestPeer) bestPeer = t;
            }
        }
    }
    std::printf("%-28s ours %8.3f ms  peer %8.3f ms  ours/peer %.2f  output %s\n", what, bestOurs * 1e3,
                bestPeer * 1e3, bestOurs / bestPeer, a == b ? "equal" : "DIFFERS");
}
// The peer's decoding: libjpeg straight from memory with the library's default settings,
// one scanline per call, as the filter asks for them.
double runJpeg(const std::string& jpg, std::vector<uint8_t>& out, int runs) {
    jpeg_error_mgr err;
    const double t0 = now();
    for (int i = 0; i < runs; ++i) {
        jpeg_decompress_struct d;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpg.data()), jpg.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        const size_t stride = size_t(d.output_width) * size_t(d.output_components);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + size_t(d.output_scanline) * stride;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
    }
    return (now() - t0) / runs;
}
std::string encodeJpeg(const std::vector<uint8_t>& pixels, int w, int h, int components, bool subsample) {
    jpeg_compress_struct cc;
    jpeg_error_mgr err;
    cc.err = jpeg_std_error(&err);
    jpeg_create_compress(&cc);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cc, &mem, &memSize);
    cc.image_width = JDIMENSION(w);
    cc.image_height = JDIMENSION(h);
    cc.input_components = components;
    cc.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cc);
    if (!subsample)
        for (int i = 0; i < cc.num_components; ++i) cc.comp_info[i].h_samp_factor = cc.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cc, TRUE);
    while (cc.next_scanline < cc.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(cc.next_scanline) * size_t(w) * size_t(components);
        jpeg_write_scanlines(&cc, &row, 1);
    }
    jpeg_finish_compress(&cc);
    jpeg_destroy_compress(&cc);
    std::string jpg(reinterpret_cast<char*>(mem), memSize);
    free(mem);
    return jpg;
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
    compare("CCITT G4 page", bits.size(),
            [&](std::vector<uint8_t>& o) { return runOurs(g4, o, 10, [&](PsStream* s) { return PS_OpenCCITTFilter(s, &p, 1); }); },
            [&](std::vector<uint8_t>& o) { return runTiff(g4Path.c_str(), o, 10); });
    // LZW: an RGB picture with gradients and noise.
    const int lw = 1200, lh = 900;
    std::vector<uint8_t> rgb(size_t(lw) * lh * 3);
    std::mt19937 r(3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i / 3 % size_t(lw)) / 5 + (i % 3) * 40 + (r() % 4));
    const std::string lzw = writeTiff(lzwPath.c_str(), rgb, lw, lh, 8, 3, COMPRESSION_LZW);
    compare("LZW RGB picture", rgb.size(),
            [&](std::vector<uint8_t>& o) { return runOurs(lzw, o, 10, [](PsStream* s) { return PS_OpenLZWFilter(s, 1); }); },
            [&](std::vector<uint8_t>& o) { return runTiff(lzwPath.c_str(), o, 10); });
    // DCT: the same picture as a baseline JPEG (the library's default 2x2 chroma subsampling,
    // and 4:4:4), and a grey one, each decoded by libjpeg directly and through the filter.
    auto dct = [&](const char* what, const std::string& jpg, size_t size) {
        compare(what, size,
                [&](std::vector<uint8_t>& o) { return runOurs(jpg, o, 10, [](PsStream* s) { return PS_OpenDCTFilter(s, 0, 0, 0, 1, 0); }); },
                [&](std::vector<uint8_t>& o) { return runJpeg(jpg, o, 10); });
    };
    dct("DCT RGB picture", encodeJpeg(rgb, lw, lh, 3, true), rgb.size());
    dct("DCT RGB picture 4:4:4", encodeJpeg(rgb, lw, lh, 3, false), rgb.size());
    // Photograph-like detail: far more entropy-coded data per pixel.
    std::vector<uint8_t> detail(rgb.size());
    for (size_t i = 0; i < detail.size(); ++i) detail[i] = uint8_t(rgb[i] / 2 + (r() % 96));
    dct("DCT detailed RGB picture", encodeJpeg(detail, lw, lh, 3, true), detail.size());
    std::vector<uint8_t> grey(size_t(lw) * lh);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[i * 3 + 1];
    dct("DCT grey picture", encodeJpeg(grey, lw, lh, 1, false), grey.size());
    unlink(g4Path.c_str());
    unlink(lzwPath.c_str());
    rmdir(dir);
    PS_EndContext(c);
    return 0;
}
