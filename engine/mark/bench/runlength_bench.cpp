// Run-length decoding speed beside libtiff's PackBits in one run: an A0 400 dpi drawing
// coded by our RLE, RLE9, RLC and CMP encoders, and BMP RLE8 and TGA RLE codes of an A3
// 300 dpi 8-bit scan, each decoded by its stage; libtiff decodes the same pages' PackBits
// strips (TIFFReadEncodedStrip). Throughput is output bytes (packed or 8-bit lines) a second;
// ratios are our time per output byte over libtiff's (below 1: faster).
// Usage: mark_rle_bench [repeats] [decoder]  (best of repeats, 5 by default, each round
// timing libtiff and every decoder once; a decoder's name, such as CMP, runs that one alone)
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mark_bench_util.h"
#include "runlength.h"
#include "vx/icl.h"
#include "vx/trl.h"

namespace {

using markbench::Clock;
using markbench::Seconds;
using Bytes = std::vector<uint8_t>;

struct Collect {
    std::vector<Bytes>* out;
    uint64_t bytes;
    uint32_t sum;
};

int32_t CollectProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    auto* c = static_cast<Collect*>(context);
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    if (!in || !in->length) return 0;
    c->bytes += in->length;
    c->sum += in->data[0] + in->data[in->length - 1];
    if (c->out) c->out->emplace_back(in->data, in->data + in->length);
    return 0;
}

uint64_t Run(const std::vector<Bytes>& parts, int32_t form, const std::function<int32_t(PipeLine*)>& open,
             std::vector<Bytes>* out = nullptr) {
    markbench::Parts src{&parts, 0};
    Collect c{out, 0, 0};
    PipeLine* p = ICL_OpenPipeLine();
    if ((ICL_AddTransToPipe(p, markbench::PartsProc, &src, 0, ICL_KIND_SOURCE, form) | open(p) |
         ICL_AddTransToPipe(p, CollectProc, &c, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return c.bytes;
}

// Chunks of 64 KB, as a file source reads them.
std::vector<Bytes> Chunks(const std::vector<Bytes>& coded) {
    Bytes all;
    for (const Bytes& b : coded) all.insert(all.end(), b.begin(), b.end());
    std::vector<Bytes> out;
    for (size_t at = 0; at < all.size(); at += 65536)
        out.emplace_back(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + 65536)));
    return out;
}

Bytes Drawing(int w, int h) {
    const int stride = (w + 7) / 8;
    Bytes img(size_t(stride) * h, 0);
    auto set = [&](int x, int y) { img[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8)); };
    std::mt19937 rng(3);
    for (int k = 0; k < 9000; ++k) {
        const int x = int(rng() % uint32_t(w - 900)), y = int(rng() % uint32_t(h - 900)), len = 80 + int(rng() % 800);
        for (int i = 0; i < len; ++i) (k & 1) ? set(x + i, y) : set(x, y + i);
    }
    for (int k = 0; k < 3000; ++k) {
        const int x = int(rng() % uint32_t(w - 200)), y = int(rng() % uint32_t(h - 40));
        for (int dy = 0; dy < 24; ++dy)
            for (int dx = 0; dx < 16; ++dx)
                if (rng() % 3 == 0) set(x + dx, y + dy);
    }
    return img;
}

Bytes Scan(int w, int h) {
    Bytes img(size_t(w) * h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 255;
            if ((y / 50) % 3 == 1 && (x / 9) % 7 < 3 && x > 200 && x < w - 200) v = 40 + int(rng() % 3) * 8;
            if (y > h / 2 && y < h / 2 + 900 && x > 300 && x < 2200) v = ((x / 40 + y / 40) * 16) % 256;
            img[size_t(y) * w + x] = uint8_t(v);
        }
    return img;
}

// BMP RLE8 and TGA RLE (8-bit) codes of the scan's lines, file order.
Bytes Rle8(const Bytes& img, int w, int h) {
    Bytes o;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = img.data() + size_t(y) * w;
        for (int x = 0; x < w;) {
            int n = 1;
            while (x + n < w && n < 255 && s[x + n] == s[x]) ++n;
            if (n >= 3 || w - x < 3) {
                o.push_back(uint8_t(n));
                o.push_back(s[x]);
                x += n;
                continue;
            }
            int k = 0;
            while (x + k < w && k < 254 && !(x + k + 2 < w && s[x + k] == s[x + k + 1] && s[x + k] == s[x + k + 2])) ++k;
            k = std::max(k, 3);
            k = std::min(k, w - x);
            o.push_back(0);
            o.push_back(uint8_t(k));
            o.insert(o.end(), s + x, s + x + k);
            if (k & 1) o.push_back(0);
            x += k;
        }
        o.push_back(0);
        o.push_back(0);
    }
    o.push_back(0);
    o.push_back(1);
    return o;
}

Bytes Tga(const Bytes& img, int w, int h) {
    Bytes o;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = img.data() + size_t(y) * w;
        for (int x = 0; x < w;) {
            int n = 1;
            while (x + n < w && n < 128 && s[x + n] == s[x]) ++n;
            if (n >= 2) {
                o.push_back(uint8_t(0x80 | (n - 1)));
                o.push_back(s[x]);
                x += n;
                continue;
            }
            int k = 1;
            while (x + k < w && k < 128 && !(x + k + 1 < w && s[x + k] == s[x + k + 1])) ++k;
            o.push_back(uint8_t(k - 1));
            o.insert(o.end(), s + x, s + x + k);
            x += k;
        }
    }
    return o;
}

// libtiff's PackBits strips of the page (64 lines each), written once; a pass decodes them
// all (TIFFReadEncodedStrip) and answers the output bytes.
struct PackBits {
    std::string path;
    TIFF* t = nullptr;
    Bytes out;
    PackBits(const Bytes& img, int w, int h, int bits) {
        path = "/tmp/mark_rle_bench_" + std::to_string(getpid()) + "_" + std::to_string(bits) + ".tif";
        const tsize_t line = bits == 1 ? (w + 7) / 8 : w;
        const int rows = 64;
        TIFF* o = TIFFOpen(path.c_str(), "w");
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rows);
        for (int s = 0, y = 0; y < h; ++s, y += rows)
            TIFFWriteEncodedStrip(o, s, const_cast<uint8_t*>(img.data() + size_t(y) * line), std::min(rows, h - y) * line);
        TIFFClose(o);
        t = TIFFOpen(path.c_str(), "r");
        out.resize(size_t(line) * rows);
    }
    ~PackBits() {
        TIFFClose(t);
        unlink(path.c_str());
    }
    uint64_t operator()() {
        uint64_t bytes = 0;
        const int strips = int(TIFFNumberOfStrips(t));
        for (int s = 0; s < strips; ++s) bytes += uint64_t(TIFFReadEncodedStrip(t, s, out.data(), tsize_t(out.size())));
        return bytes;
    }
};

// One timed pass: the output bytes and the seconds it took.
struct Timed {
    const char* name;
    std::function<uint64_t()> pass;
    uint64_t expect = 0;  // 0 for the reference
    size_t code = 0;
    double best = 1e9;
    uint64_t bytes = 0;
    std::vector<double> rounds;  // seconds of each round
};

// Every pass once a round, so that a change in the machine's load falls on every side of a
// ratio alike; the best of the rounds counts.
void Rounds(std::vector<Timed>& all, int repeats) {
    for (int r = 0; r < repeats; ++r)
        for (Timed& t : all) {
            const auto t0 = Clock::now();
            t.bytes = t.pass();
            t.rounds.push_back(Seconds(t0));
            t.best = std::min(t.best, t.rounds.back());
        }
}

// Prints each decoder against the reference (the first); the slowest decoder's ratio.
double Report(const std::vector<Timed>& all) {
    const double reference = double(all[0].bytes) / all[0].best;
    std::printf("  %-24s %6.1f MB/s out\n", all[0].name, reference / 1e6);
    double worst = 0;
    for (size_t i = 1; i < all.size(); ++i) {
        const Timed& t = all[i];
        const double speed = double(t.bytes) / t.best;
        std::printf("  %-24s code %9zu bytes, %6.1f MB/s out%s\n", t.name, t.code, speed / 1e6,
                    t.bytes == t.expect ? "" : "  (OUTPUT SIZE DIFFERS)");
        // The ratio within each round, whose median a burst of load on one side moves least.
        std::vector<double> paired;
        for (size_t r = 0; r < t.rounds.size(); ++r)
            paired.push_back((double(all[0].bytes) / all[0].rounds[r]) / (double(t.bytes) / t.rounds[r]));
        std::sort(paired.begin(), paired.end());
        std::printf("  %-24s ours / libtiff PackBits %.2f (%.2f the median round)\n", "", reference / speed,
                    paired[paired.size() / 2]);
        worst = std::max(worst, reference / speed);
    }
    return worst;
}

Timed Ours(const char* name, const std::vector<Bytes>& coded, uint64_t expect,
           const std::function<int32_t(PipeLine*)>& open) {
    auto chunks = std::make_shared<std::vector<Bytes>>(Chunks(coded));
    size_t codeBytes = 0;
    for (const Bytes& c : *chunks) codeBytes += c.size();
    return {name, [chunks, open] { return Run(*chunks, TRL_MSB, open); }, expect, codeBytes};
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&](const char* name) { return only.empty() || only == name; };
    // A0 at 400 dpi: 13,244 x 18,720 pixels.
    const int W = 13244, H = 18720, stride = (W + 7) / 8;
    const Bytes page = Drawing(W, H);
    std::vector<Bytes> rows, tables;
    std::vector<int32_t> e(size_t(W) + 8);
    for (int y = 0; y < H; ++y) {
        rows.emplace_back(page.begin() + long(size_t(y) * stride), page.begin() + long(size_t(y + 1) * stride));
        int32_t n = TRL_MSB_to_TBL(page.data() + size_t(y) * stride, e.data(), W);
        if (n & 1) e[size_t(n++)] = W + 1;
        for (int k = 0; k < TRL_TBL_TERMINATORS; ++k) e[size_t(n++)] = W + 1;
        const auto* b = reinterpret_cast<const uint8_t*>(e.data());
        tables.emplace_back(b, b + size_t(n) * 4);
    }
    auto code = [&](const std::vector<Bytes>& in, int32_t form, const std::function<int32_t(PipeLine*)>& open) {
        std::vector<Bytes> out;
        Run(in, form, open, &out);
        return out;
    };
    const uint64_t pageBytes = uint64_t(stride) * H;
    std::printf("A0 400 dpi drawing, %d x %d, %llu bytes packed\n", W, H, (unsigned long long)pageBytes);
    PackBits pb1(page, W, H, 1);
    std::vector<Timed> drawing{{"libtiff PackBits", [&] { return pb1(); }}};
    auto add = [&](const char* name, const std::vector<Bytes>& coded, const std::function<int32_t(PipeLine*)>& open) {
        if (wanted(name)) drawing.push_back(Ours(name, coded, pageBytes, open));
    };
    add("RLE", code(rows, TRL_MSB, [&](PipeLine* p) { return iTRL_OpenMSBtoRLE(p, W, H, 1, 0); }),
        [&](PipeLine* p) { return iTRL_OpenRLEtoMSB(p, W, H); });
    add("RLE9", code(tables, TRL_TBL, [&](PipeLine* p) { return iTRL_OpenTBLtoRLE9(p, W, H, 1); }),
        [&](PipeLine* p) { return iTRL_OpenRLE9toTBL(p, W, H, 1) | TRL_OpenTBLtoMSB(p, W); });
    add("RLC", code(tables, TRL_TBL, [&](PipeLine* p) { return iTRL_OpenTBLtoRLC(p, W, H); }),
        [&](PipeLine* p) { return iTRL_OpenRLCtoTBL(p, W, H) | TRL_OpenTBLtoMSB(p, W); });
    add("CMP", code(tables, TRL_TBL, [&](PipeLine* p) { return iTRL_OpenTBLtoCMP(p, W); }),
        [&](PipeLine* p) { return iTRL_OpenCMPtoTBL(p, W) | TRL_OpenTBLtoMSB(p, W); });
    double worst = 0;
    if (drawing.size() > 1) {
        Rounds(drawing, repeats);
        worst = std::max(worst, Report(drawing));
    }
    // A3 at 300 dpi, 8 bits: 3,508 x 4,961.
    const int w = 3508, h = 4961;
    const Bytes scan = Scan(w, h);
    std::printf("A3 300 dpi 8-bit scan, %d x %d\n", w, h);
    PackBits pb8(scan, w, h, 8);
    std::vector<Timed> scans{{"libtiff PackBits", [&] { return pb8(); }}};
    if (wanted("BMP RLE8"))
        scans.push_back(Ours("BMP RLE8", {Rle8(scan, w, h)}, uint64_t(w) * h,
                             [&](PipeLine* p) { return iTRL_OpenRLE8to8BIT(p, w); }));
    if (wanted("TGA RLE"))
        scans.push_back(Ours("TGA RLE", {Tga(scan, w, h)}, uint64_t(w) * h,
                             [&](PipeLine* p) { return iTRL_OpenTARGARLEtoRAW(p, 8, w); }));
    if (scans.size() > 1) {
        Rounds(scans, repeats);
        worst = std::max(worst, Report(scans));
    }
    std::printf("slowest decoder / libtiff PackBits: %.2f\n", worst);
    return 0;
}
