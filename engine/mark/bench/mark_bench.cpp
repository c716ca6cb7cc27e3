// Decoding speed beside the peers, in one run: CC1 lines of an 8-bit A3 300 dpi scan
// beside zlib's uncompress of the same lines coded at level 1, and PackBits strips of a
// bilevel A3 page through the decoding stage beside libtiff's decoder.
// Ratios are our time over the peer's (below 1: faster).
// Usage: mark_bench [repeats]
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cc1.h"
#include "mark_bench_util.h"
#include "mark_stages.h"
#include "vx/icl.h"
#include "vx/trl.h"

namespace {

using markbench::Clock;
using markbench::Seconds;

using markbench::Scan;

// Times two decoders against library peers on one generated grey page and prints throughput and
// time ratios. Everything is coded before the clock starts, and for each side the fastest of the
// repeats counts. The CC1 half calls its line decoder directly, while the PackBits half runs a
// pipeline: StripSource hands out the strips held in Strips, the stage expands them and Drain
// discards the result. Strips keeps the read position between calls, so it must be rewound before
// each pipeline run.
struct Strips {
    std::vector<std::vector<uint8_t>> data;
    size_t pos = 0;
};

int32_t StripSource(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Strips*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->pos >= s->data.size()) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    // The message borrows the vector's memory, so the strips must outlive the pipeline and stay
    // unchanged while it runs.
    out->owns = 0;
    out->data = s->data[s->pos].data();
    out->length = uint32_t(s->data[s->pos].size());
    ++s->pos;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t Drain(PipeLine*, void*, int32_t) { return 0; }

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? atoi(argv[1]) : 3;
    const int W = 3508, H = 4961;
    const std::vector<uint8_t> img = Scan(W, H);

    // CC1 beside inflate.
    std::vector<std::vector<uint8_t>> cc1(H), z(H);
    size_t cc1Bytes = 0, zBytes = 0;
    for (int y = 0; y < H; ++y) {
        cc1[y].resize(size_t(2 * W + 16));
        // The line is coded into a 7032-byte buffer, then cut to the length EncodeLine returns, so
        // size() is the coded length from here on.
        cc1[y].resize(size_t(vx::mark::cc1::EncodeLine(&img[size_t(y) * W], W, cc1[y].data())));
        uLongf n = compressBound(W);
        z[y].resize(n);
        compress2(z[y].data(), &n, &img[size_t(y) * W], W, 1);
        // compress2 has replaced the capacity in n with the coded size.
        z[y].resize(n);
        cc1Bytes += cc1[y].size();
        zBytes += n;
    }
    std::vector<uint8_t> line(W + 8);
    double tc = 1e9, tz = 1e9;
    bool ok = true;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        for (int y = 0; y < H; ++y) {
            bool bad = false;
            vx::mark::cc1::DecodeLine(cc1[y].data(), int64_t(cc1[y].size()), line.data(), W, &bad);
            // One bad line in any repeat clears ok for good; it only adds a note to the printed
            // ratio and leaves the exit code alone.
            ok &= !bad;
        }
        tc = std::min(tc, Seconds(t0));
        t0 = Clock::now();
        for (int y = 0; y < H; ++y) {
            // uncompress takes the room in n and overwrites it with the decoded size, so it is set
            // again for each line.
            uLongf n = W;
            uncompress(line.data(), &n, z[y].data(), uLong(z[y].size()));
        }
        tz = std::min(tz, Seconds(t0));
    }
    // Throughput counts decoded bytes, not coded ones: 3508 * 4961 is about 17.4 MB.
    const double mb = double(W) * H / 1e6;
    printf("CC1 decode      %8.1f MB/s (%zu coded bytes)\n", mb / tc, cc1Bytes);
    printf("zlib inflate    %8.1f MB/s (%zu coded bytes, level 1)\n", mb / tz, zBytes);
    printf("CC1 / zlib time %8.2f (target <= 0.5)%s\n", tc / tz, ok ? "" : "  DECODE ERRORS");

    // PackBits strips of a bilevel page (the grey page thresholded), libtiff's coder.
    const int bpl = (W + 7) / 8, rps = 64;
    std::vector<uint8_t> bits(size_t(bpl) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (img[size_t(y) * W + x] < 128) bits[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    char name[] = "/tmp/mark_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return 1;
    // Only the unique name is needed, as TIFFOpen opens the file by path.
    close(fd);
    TIFF* t = TIFFOpen(name, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    const int strips = (H + rps - 1) / rps;
    for (int s = 0; s < strips; ++s) {
        // The last strip is short: 4961 rows make 78 strips, of which the last holds 4961 - 77 *
        // 64 = 33 rows.
        const int rows = std::min(rps, H - s * rps);
        TIFFWriteEncodedStrip(t, s, &bits[size_t(s) * rps * bpl], tmsize_t(rows) * bpl);
    }
    // Closing writes out the directory, which the reopening for reading depends on.
    TIFFClose(t);
    t = TIFFOpen(name, "r");
    Strips raw;
    for (int s = 0; s < strips; ++s) {
        std::vector<uint8_t> d(size_t(TIFFRawStripSize(t, s)));
        TIFFReadRawStrip(t, s, d.data(), tmsize_t(d.size()));
        raw.data.push_back(d);
    }
    std::vector<uint8_t> strip(size_t(rps) * bpl);
    double tl = 1e9, tp = 1e9;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        for (int s = 0; s < strips; ++s) TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size()));
        tl = std::min(tl, Seconds(t0));
        // The previous run left pos at the end; without this the source would answer ICL_END at
        // once and nothing would be decoded.
        raw.pos = 0;
        PipeLine* p = ICL_OpenPipeLine();
        ICL_AddTransToPipe(p, StripSource, &raw, 0, ICL_KIND_SOURCE, TRL_PBIT);
        iTRL_OpenPBITtoMSB(p, W, 1, nullptr);
        ICL_AddTransToPipe(p, Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
        // The clock restarts here so that building the pipeline is not counted.
        t0 = Clock::now();
        ICL_PoolCopy(p);
        tp = std::min(tp, Seconds(t0));
        ICL_ClosePipeLine(p);
    }
    TIFFClose(t);
    unlink(name);
    const double pbMb = double(bpl) * H / 1e6;
    printf("PackBits stage  %8.1f MB/s\n", pbMb / tp);
    printf("libtiff         %8.1f MB/s\n", pbMb / tl);
    printf("ours / libtiff  %8.2f time (target <= 1.0)\n", tp / tl);
    return 0;
}
