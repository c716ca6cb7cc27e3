// Baseline JPEG beside libjpeg-turbo in one run. Encoding: an A4 300 dpi colour scan (4:2:2,
// planes in, split before the clock starts as the library's pixels are made before it) and
// the same page in grey through the encoding stages, against
// jpeg_write_scanlines with the same tables (the standard tables as they are, quality 50),
// baseline, standard Huffman tables (no optimisation), the same sampling, into memory.
// Decoding: libjpeg-turbo's files of the page (4:2:0, 4:2:2, grey) through the entropy and
// MCU stages, against jpeg_read_scanlines with the integer DCT and no fancy upsampling.
// Entropy decoding alone: those files and a file named on the command line through the
// Huffman stage into coefficient blocks, against jpeg_read_coefficients.
// Each side's fastest of the repeats (7), the two sides alternating.
// Usage: mark_jpeg_bench [repeats] [file.jpg]
#include <cstddef>
#include <cstdio>
#include <utility>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../stages/jpeg/tests/jpeg_markers.h"
#include "mark_stages.h"
#include "vx/icl.h"
#include "vx/trl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kWidth = 2480, kHeight = 3508;

// Paper with text-like strokes, a photograph-like gradient patch and sensor noise.
std::vector<uint8_t> Scan() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* px = &rgb[(size_t(y) * kWidth + x) * 3];
            int r = 238, g = 236, b = 230;
            if ((y / 50) % 3 == 1 && (x / 8) % 6 < 3 && x > 200 && x < kWidth - 200) r = g = b = 40;
            if (y > 2000 && y < 3000 && x > 300 && x < 2100) {
                r = 128 + int(100 * std::sin(x / 90.0));
                g = 128 + int(100 * std::cos(y / 70.0));
                b = (x + y) / 20 % 256;
            }
            const int n = int(rng() % 7) - 3;
            px[0] = uint8_t(std::clamp(r + n, 0, 255));
            px[1] = uint8_t(std::clamp(g + n, 0, 255));
            px[2] = uint8_t(std::clamp(b + n, 0, 255));
        }
    return rgb;
}

// Each side takes the page in its own input form, made before the clock starts: the
// library interleaved pixels, the stages R, G and B planes (or grey bytes).
struct Lines {
    const std::vector<uint8_t>* pixels; // planes: all of R, then G, then B
    int planes; // 3: R, G, B planes; 1: grey bytes
    int y = 0;
};

std::vector<uint8_t> Planar(const std::vector<uint8_t>& rgb) {
    const size_t n = size_t(kWidth) * kHeight;
    std::vector<uint8_t> planes(3 * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) planes[k * n + i] = rgb[3 * i + k];
    return planes;
}

int32_t LinesProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Lines*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->y >= kHeight) return ICL_END;
    ICL_StartOutList(p);
    if (s->planes == 1) {
        Msg* o = ICL_GetNextOutMsg(p);
        o->owns = 0;
        o->data = const_cast<uint8_t*>(s->pixels->data()) + size_t(s->y) * kWidth;
        o->length = kWidth;
    } else {
        for (int k = 0; k < 3; ++k) {
            Msg* o = ICL_GetNextOutMsg(p);
            o->owns = 0;
            o->data = const_cast<uint8_t*>(s->pixels->data()) + (size_t(k) * kHeight + size_t(s->y)) * kWidth;
            o->length = kWidth;
        }
    }
    ++s->y;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t CountProc(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) *static_cast<size_t*>(context) += in->length;
    return 0;
}

size_t Ours(const std::vector<uint8_t>& pixels, bool grey) {
    Lines src{&pixels, grey ? 1 : 3};
    size_t bytes = 0;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, LinesProc, &src, 0, ICL_KIND_SOURCE, grey ? TRL_8BIT : TRL_PLANES);
    if (r == 0) r = grey ? iTRL_Open8Bit2YUV(p, kWidth, nullptr, 1) : iTRL_Open24BitPlaneToYUV(p, kWidth);
    if (r == 0) r = iTRL_OpenYUVtoSample(p, kWidth, grey, grey ? 1 : 2, 1);
    if (r == 0) r = iTRL_OpenSampletoDCT(p, 256);
    if (r == 0) r = iTRL_OpenDCTtoHuffman(p);
    if (r == 0) r = ICL_AddTransToPipe(p, CountProc, &bytes, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0 && r != ICL_END) {
        fprintf(stderr, "encoding failed: %d\n", r);
        exit(1);
    }
    return bytes;
}

size_t Peer(const std::vector<uint8_t>& pixels, bool grey, int vertical = 1, std::vector<uint8_t>* keep = nullptr) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE); // the standard tables scaled by 100 %
    c.optimize_coding = FALSE;
    c.dct_method = JDCT_ISLOW;
    if (!grey) {
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = vertical;
        for (int k = 1; k < 3; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    const int stride = kWidth * (grey ? 1 : 3);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(c.next_scanline) * stride;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    if (keep) keep->assign(out, out + size);
    free(out);
    return size;
}

// Each side's fastest run, the two sides' runs alternating, so that a burst of load on the
// machine falls on both alike.
template <class F, class G>
std::pair<double, double> Best(int repeats, F ours, G peer) {
    double a = 1e30, b = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t = Clock::now();
        ours();
        a = std::min(a, Seconds(t));
        t = Clock::now();
        peer();
        b = std::min(b, Seconds(t));
    }
    return {a, b};
}

// The coded data in pieces the size a file read delivers.
struct Coded {
    const std::string* data;
    size_t at = 0;
};

int32_t CodedProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Coded*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->at >= s->data->size()) return ICL_END;
    ICL_StartOutList(p);
    Msg* o = ICL_GetNextOutMsg(p);
    o->owns = 0;
    o->data = reinterpret_cast<uint8_t*>(const_cast<char*>(s->data->data())) + s->at;
    o->length = uint32_t(std::min<size_t>(65536, s->data->size() - s->at));
    s->at += o->length;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The bytes that leave the stages: image lines, or with `entropyOnly` the coefficient blocks
// of the Huffman stage alone.
size_t DecodeOurs(const jpegtest::File& f, bool entropyOnly = false) {
    Coded src{&f.data};
    JPEG_TABLES t = f.tables;
    size_t bytes = 0;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, CodedProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
    if (r == 0) r = iTRL_OpenHuffmantoDCT(p, &t, nullptr, nullptr, nullptr, 0);
    if (r == 0 && !entropyOnly)
        r = iTRL_OpenDCTtoMCU(p, JPEG_SizeWord(&t), JPEG_SamplingWord(&t, 0), JPEG_SamplingWord(&t, 1),
                              JPEG_SamplingWord(&t, 2), JPEG_FrameWord(&t), t.width, 0);
    if (r == 0) r = ICL_AddTransToPipe(p, CountProc, &bytes, 0, ICL_KIND_SINK, ICL_GetCurTrans(p)->outputForm);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0 && r != ICL_END) {
        fprintf(stderr, "decoding failed: %d\n", r);
        exit(1);
    }
    return bytes;
}
size_t EntropyOurs(const jpegtest::File& f) { return DecodeOurs(f, true); }

// The library's decoding of the file: the lines' bytes, or with `coefficientsOnly` the count
// of coefficient blocks jpeg_read_coefficients keeps.
size_t DecodePeer(const std::vector<uint8_t>& file, bool coefficientsOnly = false) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    size_t bytes = 0;
    if (coefficientsOnly) {
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d);
        for (int c = 0; coefficients && c < d.num_components; ++c)
            bytes += size_t(d.comp_info[c].width_in_blocks) * d.comp_info[c].height_in_blocks;
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        return bytes;
    }
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> row(size_t(d.output_width) * size_t(d.output_components));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        bytes += jpeg_read_scanlines(&d, &r, 1) * row.size();
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return bytes;
}
size_t EntropyPeer(const std::vector<uint8_t>& file) { return DecodePeer(file, true); }

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "entropy") {
        // The Huffman stage alone on one file, to profile it.
        std::ifstream in(argv[2], std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), {});
        jpegtest::File f;
        if (!jpegtest::Parse(data, f)) return 1;
        const auto t = Clock::now();
        for (int i = 0; i < 20; ++i) EntropyOurs(f);
        printf("%.1f ms a decoding\n", Seconds(t) * 1e3 / 20);
        return 0;
    }
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const std::vector<uint8_t> rgb = Scan();
    std::vector<uint8_t> grey(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t((38 * rgb[3 * i] + 75 * rgb[3 * i + 1] + 15 * rgb[3 * i + 2]) / 128);
    printf("JPEG encode, A4 300 dpi (%d x %d), standard tables, baseline, best of %d\n", kWidth, kHeight, repeats);
    for (bool g : {false, true}) {
        const std::vector<uint8_t>& px = g ? grey : rgb;
        const std::vector<uint8_t> input = g ? grey : Planar(rgb);
        size_t ours = 0, theirs = 0;
        const auto [a, b] = Best(repeats, [&] { ours = Ours(input, g); }, [&] { theirs = Peer(px, g); });
        printf("  %-16s stages %7.1f ms %8zu bytes | libjpeg-turbo %7.1f ms %8zu bytes | time ours/peer %.2fx, size %+.1f %%\n",
               g ? "grey" : "colour 4:2:2", a * 1e3, ours, b * 1e3, theirs, a / b,
               100.0 * (double(ours) - double(theirs)) / double(theirs));
    }
    printf("JPEG decode of the same page (libjpeg-turbo's files), integer DCT, no fancy upsampling, best of %d\n",
           repeats);
    struct Case {
        const char* name;
        bool grey;
        int vertical;
    } cases[] = {{"colour 4:2:0", false, 2}, {"colour 4:2:2", false, 1}, {"grey", true, 1}};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> named;
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        Peer(c.grey ? grey : rgb, c.grey, c.vertical, &file);
        jpegtest::File f;
        if (!jpegtest::Parse(std::string(file.begin(), file.end()), f)) {
            fprintf(stderr, "%s: markers not read\n", c.name);
            return 1;
        }
        size_t ours = 0, theirs = 0;
        const auto [a, b] = Best(repeats, [&] { ours = DecodeOurs(f); }, [&] { theirs = DecodePeer(file); });
        printf("  %-16s stages %7.1f ms %9zu bytes | libjpeg-turbo %7.1f ms %9zu bytes | time ours/peer %.2fx (ceiling 2.0x)\n",
               c.name, a * 1e3, ours, b * 1e3, theirs, a / b);
        named.push_back({c.name, file});
    }
    if (argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        named.push_back({argv[2], std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    printf("Entropy decoding alone into coefficient blocks, beside jpeg_read_coefficients, best of %d\n", repeats);
    for (const auto& entry : named) {
        // Named, not bound: a lambda below takes the file, and clang 14 captures no binding.
        const std::string& name = entry.first;
        const std::vector<uint8_t>& file = entry.second;
        jpegtest::File f;
        if (!jpegtest::Parse(std::string(file.begin(), file.end()), f)) {
            fprintf(stderr, "%s: not a baseline JPEG read here\n", name.c_str());
            return 1;
        }
        size_t ours = 0, theirs = 0;
        const auto [a, b] = Best(repeats, [&] { ours = EntropyOurs(f); }, [&] { theirs = EntropyPeer(file); });
        printf("  %-16s stages %7.1f ms %7zu blocks | libjpeg-turbo %7.1f ms %7zu blocks | time ours/peer %.2fx\n",
               name.c_str(), a * 1e3, ours / 256, b * 1e3, theirs, a / b);
    }
    return 0;
}
