// Baseline JPEG encoding behind a JFIF header of the header library, read by the peers:
// djpeg and jpegtopnm (no warning, the image's size), PIL (the declared tables), identify (the sampling
// and the quality it estimates), numpy's inverse DCT of hand-made coefficient blocks, and
// the picture quality of a natural image.
#include <array>
#include <cmath>
#include <random>

#include "jfif_tables.h"
#include "../jpeg_encode.h"
#include "jpeg_testutil.h"
#include "mark_testutil.h"

using namespace marktest;
namespace jfif = vx::mark::hdr::jfif;

namespace {

constexpr const char* kSamplePng = "/usr/libexec/installed-tests/SDL2_image/sample.png";

// One byte a pixel when grey, else three in the order red, green, blue; Encode and Psnr index by
// that layout. A Picture may carry no pixels when just its size and greyness are wanted, as for a
// header.
struct Picture {
    int32_t width = 0, height = 0;
    bool grey = false;
    std::vector<uint8_t> pixels; // interleaved
};

// Gradients, an edge and noise: every coefficient position gets used.
Picture Card(int32_t w, int32_t h, bool grey) {
    Picture p{w, h, grey, {}};
    // The seed depends on the size alone, so a card is the same on every run. One number is drawn
    // a pixel whether grey or not, so a grey card equals the red plane of a colour card of that
    // size.
    std::mt19937 rng(uint32_t(w * 7919 + h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t n = int32_t(rng() % 32);
            // The sum can pass 255 and must be clipped before the cast, which would wrap it: at w
            // = 64, x = 63 it is 196 + 40 + up to 31 = 267.
            p.pixels.push_back(uint8_t(std::min(255, x * 200 / std::max(1, w) + (x > w / 2 ? 40 : 0) + n)));
            if (grey) continue;
            p.pixels.push_back(uint8_t(std::min(255, y * 255 / std::max(1, h) + n / 2)));
            // A falling sawtooth: x + y = 85 gives 0 and 86 gives 253, so blue has a hard diagonal
            // edge every 85 or so pixels.
            p.pixels.push_back(uint8_t(255 - std::min(255, (x + y) * 3 % 256)));
        }
    return p;
}

// The entropy-coded data of the picture: 8BIT lines (grey, or through a palette) or PLANES.
Bytes Encode(const Picture& pic, int32_t scale, int32_t h, const std::vector<uint8_t>* palette = nullptr,
             const std::vector<uint8_t>* indexes = nullptr) {
    // Each line of the picture becomes one group of messages, and the four stages turn those
    // groups into the coded data. Palette and indexes belong together: the palette selects the
    // 8BIT form, while the indexes replace pic.pixels as the line data.
    Source src;
    const bool eight = pic.grey || palette;
    src.form = eight ? TRL_8BIT : TRL_PLANES;
    for (int32_t y = 0; y < pic.height; ++y) {
        Group g;
        if (indexes) {
            g.emplace_back(reinterpret_cast<const char*>(indexes->data()) + size_t(y) * pic.width, size_t(pic.width));
        } else if (pic.grey) {
            g.emplace_back(reinterpret_cast<const char*>(pic.pixels.data()) + size_t(y) * pic.width, size_t(pic.width));
        } else {
            // PLANES wants three messages a line, one for each colour, so the interleaved pixels
            // are pulled apart here: red, then green, then blue.
            for (int32_t k = 0; k < 3; ++k) {
                Bytes plane(size_t(pic.width), '\0');
                for (int32_t x = 0; x < pic.width; ++x) plane[size_t(x)] = char(pic.pixels[(size_t(y) * pic.width + x) * 3 + k]);
                g.push_back(plane);
            }
        }
        src.groups.push_back(g);
    }
    Sink sink;
    sink.per = 1;
    const int32_t r = RunPipe(src, sink, [&](PipeLine* p) {
        // The stages are opened in the order the data passes them, since each takes the output
        // form of the one before. The first that refuses leaves its code in e, and the rest are
        // not opened.
        int32_t e = eight ? TRL_Open8Bit2YUV(p, pic.width, palette ? palette->data() : nullptr, pic.grey)
                          : TRL_Open24BitPlaneToYUV(p, pic.width);
        // The last argument is the vertical sampling, held at 1 to agree with vSampling in Jfif.
        if (e == 0) e = TRL_OpenYUVtoSample(p, pic.width, pic.grey, h, 1);
        if (e == 0) e = TRL_OpenSampletoDCT(p, scale);
        if (e == 0) e = TRL_OpenDCTtoHuffman(p);
        return e;
    });
    // An EXPECT, because gtest's ASSERT can't be used in a function that returns a value. A failed
    // run is therefore reported and the data gathered so far still goes back to the caller.
    EXPECT_TRUE(r == 0 || r == ICL_END) << r;
    Bytes out;
    for (const Bytes& b : Flat(sink)) out += b;
    return out;
}

// Scale and h must be the ones given to Encode. The header tells the decoder which steps to
// multiply by and how the blocks interleave, and nothing in the coded data would reveal a
// mismatch.
Bytes Jfif(const Picture& pic, int32_t scale, int32_t h, const Bytes& data) {
    jfif::Params prm;
    prm.width = uint32_t(pic.width);
    prm.height = uint32_t(pic.height);
    prm.quality = scale;
    prm.hSampling = uint32_t(h);
    prm.vSampling = 1;
    prm.colour = !pic.grey;
    Bytes head(jfif::HeaderSize(prm), '\0');
    // HeaderSize provides the room and Build returns the length used; cutting to that length keeps
    // stray zero bytes from standing between header and data.
    head.resize(jfif::Build(reinterpret_cast<uint8_t*>(head.data()), prm));
    return head + data;
}

double Psnr(const jpegtest::Image& got, const Picture& want) {
    // A picture of another shape scores 0, below every floor used here, and the loop never indexes
    // got beyond its pixels.
    if (got.width != want.width || got.height != want.height || got.planes != (want.grey ? 1 : 3)) return 0;
    double sum = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        const double d = double(got.pixels[i]) - want.pixels[i];
        sum += d * d;
    }
    const double mse = sum / double(want.pixels.size());
    // Equal pictures would divide by zero, so they score 99. Otherwise a mean squared error of
    // 65.025 gives 65025 / 65.025 = 1000, that is 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// SetUp skips each test of the fixture when djpeg is missing, so the tests need to ask only for
// their further tools.
class JpegEncode : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
        dir = TempDir("jpegenc");
    }
    // djpeg's picture of the file; its messages (warnings) in *messages.
    jpegtest::Image Peer(const std::string& file, std::string* messages) {
        // Starts as a failure, so a status that is never filled in can't pass for success.
        int st = -1;
        *messages = Shell("djpeg -pnm -outfile /dev/null " + file + " 2>&1", &st);
        EXPECT_EQ(st, 0) << file;
        // djpeg runs twice: above for its messages alone, with the picture thrown away, and here
        // for the pixels, with the float inverse DCT.
        return jpegtest::Djpeg(file, "-dct float");
    }
    EngineWithMark engine;
    std::string dir;
};

// One card to encode, with the floor its decoded picture must reach.
struct Case {
    const char* name;
    int32_t w, h;
    bool grey;
    int32_t hs;    // horizontal sampling of luma
    // In 1/256 of the standard tables: 256 leaves them as they are, 64 divides the steps by four,
    // 1024 multiplies them by four, and 4096 pushes steps of 16 and more to the limit of 255.
    int32_t scale; // table scale S
    double psnr;   // the least the card keeps
};

// Most sizes are no multiple of a block, so the padding at the right and bottom edges is coded
// too. With sampling 2 a coded unit is 16 pixels wide, so 17 pixels need a second unit holding one
// real column. The floors fall as the tables coarsen: 32 at scale 64, 10 at 4096.
const Case kCases[] = {
    {"grey", 61, 45, true, 1, 256, 29},        {"colour_11", 64, 40, false, 1, 256, 28},
    {"colour_21", 66, 35, false, 2, 256, 26},  {"fine", 40, 24, false, 2, 64, 32},
    {"coarse", 40, 24, false, 2, 1024, 18},    {"clamped", 40, 24, false, 1, 4096, 10},
    {"w1", 1, 7, false, 2, 256, 20},           {"w9", 9, 13, false, 1, 256, 24},
    {"w17", 17, 5, false, 2, 256, 24},         {"w17_grey", 17, 11, true, 1, 256, 28},
    {"w9_h4", 9, 3, false, 4, 256, 20},        {"one", 1, 1, true, 1, 256, 30},
};

TEST_F(JpegEncode, ReadsInDjpegWithoutWarningsAtItsSize) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Picture pic = Card(c.w, c.h, c.grey);
        const Bytes data = Encode(pic, c.scale, c.hs);
        // Must come before the substr below: with fewer than two bytes, size() - 2 would wrap
        // round and substr would throw.
        ASSERT_GE(data.size(), 4u);
        // The coder itself writes the end-of-image marker; Jfif adds nothing after the data.
        EXPECT_EQ(data.substr(data.size() - 2), B({0xFF, 0xD9}));
        const std::string file = dir + "/" + c.name + ".jpg";
        WriteFile(file, Jfif(pic, c.scale, c.hs, data));
        std::string messages;
        const jpegtest::Image got = Peer(file, &messages);
        EXPECT_EQ(messages, "");
        EXPECT_EQ(got.width, c.w);
        EXPECT_EQ(got.height, c.h);
        EXPECT_GE(Psnr(got, pic), c.psnr);
        if (Have("jpegtopnm")) {
            int st = -1;
            const std::string said = Shell("jpegtopnm " + file + " 2>&1 >/dev/null", &st);
            EXPECT_EQ(st, 0);
            // The first letter is left out so that the word is found with a capital or without.
            EXPECT_EQ(said.find("orrupt"), std::string::npos) << said;
            EXPECT_EQ(said.find("arning"), std::string::npos) << said;
        }
        // Our own decoder reads it too, near the peer's picture (chroma replicated, not smoothed).
        jpegtest::File f;
        // An ASSERT, as Decode below works on what Parse put into f.
        ASSERT_TRUE(jpegtest::Parse(ReadFile(file), f));
        const jpegtest::Image ours = jpegtest::Decode(f, {f.data});
        EXPECT_EQ(ours.dataError, 0);
        EXPECT_LE(jpegtest::MeanDiff(ours, got), 4.0);
    }
}

TEST_F(JpegEncode, PaletteLinesTakeTheirColours) {
    // A palette of 256 colours in blue, green, red, spare order; the same picture as PLANES.
    std::vector<uint8_t> palette(1024);
    for (int32_t i = 0; i < 256; ++i) {
        // Four bytes an entry, the fourth staying zero. The green byte wraps, as 37 * 7 = 259
        // becomes 3, so neighbouring indexes don't just form a smooth ramp.
        palette[size_t(4 * i)] = uint8_t(255 - i);
        palette[size_t(4 * i + 1)] = uint8_t(i * 7);
        palette[size_t(4 * i + 2)] = uint8_t(i);
    }
    Picture pic{48, 24, false, {}};
    std::vector<uint8_t> indexes;
    for (int32_t y = 0; y < pic.height; ++y)
        for (int32_t x = 0; x < pic.width; ++x) {
            // Wraps at the far corner: 47 * 5 + 23 = 258 becomes index 2.
            const uint8_t i = uint8_t(x * 5 + y);
            indexes.push_back(i);
            // Entries are stored blue first, so reading bytes 2, 1, 0 gives the red, green, blue
            // order of Picture.
            for (int32_t k : {2, 1, 0}) pic.pixels.push_back(palette[size_t(4 * i + k)]);
        }
    // Byte for byte, not merely close: looking a colour up must give the same luma and chroma as
    // the same colour arriving in planes.
    EXPECT_EQ(Encode(pic, 256, 2, &palette, &indexes), Encode(pic, 256, 2));
    // A grey line goes through its palette's luma: a falling ramp comes out inverted.
    std::vector<uint8_t> falling(1024);
    // Three equal bytes have that same value as luma, so index 10 must code as 245, just as the
    // inverted picture below holds 255 - 10.
    for (int32_t i = 0; i < 256; ++i) falling[size_t(4 * i)] = falling[size_t(4 * i + 1)] = falling[size_t(4 * i + 2)] = uint8_t(255 - i);
    Picture grey = Card(24, 8, true), inverse = grey;
    for (auto& v : inverse.pixels) v = uint8_t(255 - v);
    // The grey pixels serve as indexes here; pic.grey keeps the output to one component although a
    // palette is given.
    EXPECT_EQ(Encode(grey, 256, 1, &falling, &grey.pixels), Encode(inverse, 256, 1));
}

TEST_F(JpegEncode, PilReadsTheDeclaredTables) {
    if (system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil missing";
    // The ends show the clamping: at 1 every step would round to 0 or 1 and is held at 1, while at
    // 4096 a table entry of 10 gives 160 and one of 16 gives 256, held at 255.
    for (int32_t scale : {1, 64, 256, 1024, 4096}) {
        SCOPED_TRACE(scale);
        const Picture pic = Card(33, 17, false);
        const std::string file = dir + "/pil_" + std::to_string(scale) + ".jpg";
        WriteFile(file, Jfif(pic, scale, 2, Encode(pic, scale, 2)));
        // PIL gives the tables in natural order; then the size and the mode, every warning an error.
        const std::string got = Shell(
            "/usr/bin/python3 -W error -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
            "print(' '.join(str(v) for v in im.quantization[0])); print(' '.join(str(v) for v in im.quantization[1])); "
            "print(im.size[0], im.size[1], im.mode)\" " + file + " 2>&1");
        std::string want;
        // Luma is table 0 and chroma table 1, the order in which the script prints them.
        for (const uint8_t* k : {jfif::kLuminance, jfif::kChrominance}) {
            for (int32_t i = 0; i < 64; ++i) {
                // The expected step, worked out here apart from the engine's own Quantiser. Adding
                // 128 rounds halves up: an entry of 10 at scale 64 is 2.5 and gives (640 + 128) /
                // 256 = 3.
                const int64_t q = std::clamp<int64_t>((int64_t(k[i]) * scale + 128) / 256, 1, 255);
                want += (i ? " " : "") + std::to_string(q);
            }
            want += "\n";
        }
        want += "33 17 RGB\n";
        // The script's error output is captured along with its answer, so a warning, raised as an
        // error, breaks the equality as well.
        EXPECT_EQ(got, want);
    }
}

TEST_F(JpegEncode, IdentifyShowsQualityAndSampling) {
    if (!Have("identify")) GTEST_SKIP() << "imagemagick missing";
    // The quality ImageMagick estimates from the tables: 50 for the tables as they are; for
    // tables as coarse as S = 1024 it gives none.
    const struct {
        int32_t scale, hs;
        const char* sampling;
        // 0 means that identify must print no quality line at all.
        int32_t quality;
    } cases[] = {{64, 2, "2x1,1x1,1x1", 88}, {256, 1, "1x1,1x1,1x1", 50}, {1024, 2, "2x1,1x1,1x1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const Picture pic = Card(40, 16, false);
        const std::string file = dir + "/im_" + std::to_string(c.scale) + ".jpg";
        WriteFile(file, Jfif(pic, c.scale, c.hs, Encode(pic, c.scale, c.hs)));
        const std::string v = Shell("identify -verbose " + file + " 2>&1");
        EXPECT_NE(v.find("Geometry: 40x16+0+0"), std::string::npos) << v;
        EXPECT_NE(v.find(std::string("jpeg:sampling-factor: ") + c.sampling), std::string::npos) << v;
        const size_t at = v.find("Quality: ");
        if (c.quality == 0) {
            EXPECT_EQ(at, std::string::npos) << v;
        } else {
            // Has to stop the test: npos + 9 wraps to 8, and atoi would read from an unrelated
            // place in the text.
            ASSERT_NE(at, std::string::npos) << v;
            // The 9 skips the length of "Quality: "; atoi then stops at the first character that
            // is no digit.
            EXPECT_NEAR(atoi(v.c_str() + at + 9), c.quality, 1);
        }
        EXPECT_EQ(v.find("arning"), std::string::npos) << v;
    }
}

TEST_F(JpegEncode, NaturalImageKeepsThirtyDecibels) {
    // The image and PIL are both optional on a test machine, so the lack of either skips the test
    // instead of failing it.
    if (!std::filesystem::exists(kSamplePng) || system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "libsdl2-image-tests or python3-pil missing";
    const std::string ppm = dir + "/sample.ppm";
    int st = -1;
    Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\" " +
              std::string(kSamplePng) + " " + ppm,
          &st);
    ASSERT_EQ(st, 0);
    const Bytes b = ReadFile(ppm);
    Picture pic;
    size_t at = 0;
    // Reads one field of the PPM header and leaves at on the white space that ended it, not after
    // it; the step to the pixels relies on this.
    auto token = [&] {
        while (at < b.size() && isspace(uint8_t(b[at]))) ++at;
        std::string t;
        while (at < b.size() && !isspace(uint8_t(b[at]))) t += b[at++];
        return t;
    };
    ASSERT_EQ(token(), "P6");
    pic.width = atoi(token().c_str());
    pic.height = atoi(token().c_str());
    // The third number, the largest sample value, is read only to get past it.
    token();
    // Exactly one white-space byte parts the header from the pixels. Skipping more would swallow
    // pixels whose value happens to be that of a space or a newline.
    ++at;
    pic.pixels.assign(b.begin() + at, b.end());
    // Catches a header read wrongly or a file cut short, before Encode indexes by width and
    // height.
    ASSERT_EQ(pic.pixels.size(), size_t(pic.width) * pic.height * 3);
    for (int32_t hs : {1, 2}) {
        SCOPED_TRACE(hs);
        const std::string file = dir + "/sample_" + std::to_string(hs) + ".jpg";
        WriteFile(file, Jfif(pic, 256, hs, Encode(pic, 256, hs)));
        std::string messages;
        const jpegtest::Image got = Peer(file, &messages);
        EXPECT_EQ(messages, "");
        EXPECT_GE(Psnr(got, pic), 30.0);
    }
}

// Coefficient blocks made by hand straight into the coder: a DC alone (then EOB), sixteen
// zeros before a value (one ZRL), and a last coefficient at position 63 (no EOB). numpy's
// inverse DCT of the dequantised blocks is what djpeg's float decode must give.
TEST_F(JpegEncode, CoderRunsAndEndsAsTheStandardSays) {
    if (system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-numpy missing";
    // Coefficients lie in natural order, as the DCT stage delivers them, so a zig-zag position is
    // turned into an index through kZigZag.
    std::vector<std::vector<int32_t>> blocks(3, std::vector<int32_t>(64, 0));
    // DC values are coded as differences from the block before: -5, 3, 1 go out as -5, 8, -2, so
    // both signs occur.
    blocks[0][0] = -5;
    blocks[1][0] = 3;
    blocks[1][jfif::kZigZag[17]] = 4; // zig-zag 1 to 16 zero
    blocks[2][0] = 1;
    // Position 63 is last in both orders and needs no kZigZag. After the value at zig-zag 5 come
    // 57 zeros, which take three ZRLs and a run of 9.
    blocks[2][63] = -2;
    blocks[2][jfif::kZigZag[5]] = 1;
    Source src;
    for (const auto& blk : blocks) {
        // The layout the DCT stage sends: a 32-bit tag, then 64 coefficients of 32 bits.
        Bytes m(4 + 256, '\0');
        const int32_t tag = 'Y';
        memcpy(m.data(), &tag, 4);
        memcpy(m.data() + 4, blk.data(), 256);
        src.groups.push_back({m});
    }
    Sink sink;
    sink.per = 1;
    // The coder stands alone in the pipe, so these exact coefficients reach it without a transform
    // or quantiser in between.
    const int32_t r = RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenDCTtoHuffman(p); });
    ASSERT_TRUE(r == 0 || r == ICL_END);
    Bytes data;
    for (const Bytes& b : Flat(sink)) data += b;
    // A DC difference of 0 and an EOB alone: 00 1010, padded with zero bits to a 16-bit word.
    {
        Source one;
        // Only the tag gets set; the coefficients stay zero.
        Bytes m(4 + 256, '\0');
        const int32_t tag = 'Y';
        memcpy(m.data(), &tag, 4);
        one.groups.push_back({m});
        Sink s1;
        s1.per = 1;
        ASSERT_TRUE(RunPipe(one, s1, [](PipeLine* p) { return TRL_OpenDCTtoHuffman(p); }) >= 0);
        Bytes all;
        for (const Bytes& b : Flat(s1)) all += b;
        // 001010 and ten zero bits make 28 00, and the end-of-image marker follows.
        EXPECT_EQ(all, B({0x28, 0x00, 0xFF, 0xD9}));
    }
    // Three blocks side by side make 24 by 8 pixels. Jfif reads just the size and the greyness, so
    // no pixels are needed.
    const Picture pic{24, 8, true, {}};
    const std::string file = dir + "/blocks.jpg";
    WriteFile(file, Jfif(pic, 256, 1, data));
    std::string messages;
    const jpegtest::Image got = Peer(file, &messages);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(got.width, 24);
    std::string coefficients;
    for (const auto& blk : blocks)
        for (int32_t v : blk) coefficients += std::to_string(v) + ",";
    // Builds the orthonormal 8-point DCT matrix a and undoes the transform as a.T @ b @ a, then
    // adds the 128 of the level shift. With a DC step of 16, the first block is -5 * 16 / 8 = -10
    // everywhere, a flat 118. The raw luma table is the right multiplier because the header above
    // is built at scale 256.
    const std::string want = Shell(
        "/usr/bin/python3 -c \"import numpy as np; q = np.array([" + [] {
            std::string s;
            for (int32_t v : jfif::kLuminance) s += std::to_string(v) + ",";
            return s;
        }() + "]).reshape(8, 8); c = np.array([" + coefficients +
        "]).reshape(3, 8, 8) * q\nk = np.arange(8); a = np.where(k == 0, np.sqrt(0.5), 1.0)[:, None] * "
        "np.cos((2 * k[None, :] + 1) * k[:, None] * np.pi / 16) / 2\nimg = np.hstack([a.T @ b @ a for b in c]) + 128\n"
        "print(' '.join(str(int(v)) for v in np.clip(np.round(img), 0, 255).astype(int).ravel()))\"");
    std::vector<int32_t> expected;
    for (size_t at = 0; at < want.size();) {
        char* end = nullptr;
        const long v = strtol(want.c_str() + at, &end, 10);
        // strtol consumed nothing, so the numbers have ended or the script printed something else;
        // without this the loop would never advance.
        if (end == want.c_str() + at) break;
        expected.push_back(int32_t(v));
        at = size_t(end - want.c_str());
    }
    // The comparison below indexes 8 rows of 24, so a short answer must stop here.
    ASSERT_EQ(expected.size(), 24u * 8u) << want;
    // The script joins the blocks from left to right, so a row of expected holds 24 samples. One
    // level of difference is allowed for the rounding of two float computations.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 24; ++x) EXPECT_NEAR(got.At(x, y, 0), expected[size_t(y * 24 + x)], 1) << x << "," << y;
}

TEST_F(JpegEncode, OpensRefuseWhatTheyCannotCode) {
    PipeLine* p = ICL_OpenPipeLine();
    Source src;
    src.form = TRL_PLANES;
    // The opens look at the form the last stage puts out, so a source is enough to test them; the
    // pipe is never run.
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_PLANES), 0);
    EXPECT_EQ(TRL_Open8Bit2YUV(p, 10, nullptr, 1), -1);       // not 8BIT
    EXPECT_EQ(TRL_Open24BitPlaneToYUV(p, 128001), -1);        // too wide
    EXPECT_EQ(TRL_Open24BitPlaneToYUV(p, 0), -1);
    EXPECT_EQ(TRL_OpenYUVtoSample(p, 10, 0, 0, 1), -1);       // no sampling
    EXPECT_EQ(TRL_OpenYUVtoSample(p, 128001, 0, 1, 1), -1);
    // The source is still the last stage, so a refused open leaves the pipe as it was and a caller
    // may go on with it.
    EXPECT_EQ(ICL_GetCurTrans(p)->outputForm, TRL_PLANES);    // nothing added
    ICL_ClosePipeLine(p);
    p = ICL_OpenPipeLine();
    Source eight;
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &eight, 0, ICL_KIND_SOURCE, TRL_8BIT), 0);
    EXPECT_EQ(TRL_Open8Bit2YUV(p, 10, nullptr, 0), -1);       // colour without a palette
    // The same missing palette is accepted once the line is declared grey, since the bytes can
    // then serve as luma directly.
    EXPECT_EQ(TRL_Open8Bit2YUV(p, 10, nullptr, 1), 0);
    ICL_ClosePipeLine(p);
}

// Lines wider than the planes the format once held (36,000) code whole.
TEST_F(JpegEncode, WideLinesCodeWhole) {
    // 36008 is 2250 units of 16 pixels and a half, so the last unit is partly padding; 9 lines
    // also need a second row of blocks.
    const Picture pic = Card(36008, 9, false);
    const std::string file = dir + "/wide.jpg";
    WriteFile(file, Jfif(pic, 256, 2, Encode(pic, 256, 2)));
    std::string messages;
    const jpegtest::Image got = Peer(file, &messages);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(got.width, 36008);
    EXPECT_GE(Psnr(got, pic), 24.0);
}

} // namespace

// The vector transform, one block or two at once, gives the scalar one's coefficients
// exactly, extreme blocks and the finest and coarsest quantisers included.
TEST(JpegForwardDct, VectorFormMatchesTheScalarOne) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(11);
    std::vector<std::array<int8_t, 64>> blocks;
    for (int32_t fill : {-128, 127, 0}) blocks.push_back({}), blocks.back().fill(int8_t(fill));
    std::array<int8_t, 64> checker{};
    // The parity of (i >> 3) + i is that of row plus column, so i = 1 and i = 8 give 127 and i = 9
    // gives -128: a checkerboard at full swing, which loads the highest frequencies as the flat
    // blocks load the DC.
    for (int32_t i = 0; i < 64; ++i) checker[size_t(i)] = int8_t(((i >> 3) + i) & 1 ? 127 : -128);
    blocks.push_back(checker);
    for (int32_t n = 0; n < 2000; ++n) {
        std::array<int8_t, 64> b{};
        for (auto& v : b) v = int8_t(rng() % 256);
        blocks.push_back(b);
    }
    for (int32_t q : {1, 16, 255}) {
        int32_t recip[64];
        for (int32_t k = 0; k < 64; ++k) {
            // Odd and even positions get different steps, 16 and 5 for q = 16, so a vector form
            // that mixes up neighbouring lanes shows.
            const int32_t qk = k % 2 ? q : std::max(1, q / 3);
            // The formula of iTRL_OpenSampletoDCT: 65536 / (4 * qk) rounded, the 4 cancelling the
            // transform's factor of four. It spans 16384 for a step of 1 to 64 for 255.
            recip[k] = (2 * qk + 65536) / (4 * qk);
        }
        int32_t other[64]; // the second block of a pair quantised by other steps
        // Reversing swaps odd and even positions, so for q = 16 and 255 the two halves differ in
        // every step, and a pair that used one table for both would fail.
        for (int32_t k = 0; k < 64; ++k) other[k] = recip[63 - k];
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            int32_t want[64], got[64];
            vx::mark::jpeg::ForwardDCTScalar(b.data(), recip, want);
            // ForwardDCT turns to the scalar form where the vector one declines, so the equality
            // must hold on any machine.
            vx::mark::jpeg::ForwardDCT(b.data(), recip, got);
            ASSERT_EQ(0, memcmp(want, got, sizeof want)) << "quantiser " << q;
            // Two blocks at once: each half gives its block's coefficients.
            const auto& c = blocks[(i * 7 + 3) % blocks.size()];
            int32_t wantC[64], gotB[64], gotC[64];
            // The partner index steps by 7 through 2004 blocks; as 7 and 2004 share no factor,
            // each block serves once as the second half, and none is paired with itself.
            vx::mark::jpeg::ForwardDCTScalar(c.data(), other, wantC);
            // False means there is no vector form for pairs here and the outputs aren't to be
            // read.
            if (!vx::mark::jpeg::ForwardDCTVectorPair(b.data(), recip, gotB, c.data(), other, gotC)) continue;
            ASSERT_EQ(0, memcmp(want, gotB, sizeof want)) << "pair, quantiser " << q;
            ASSERT_EQ(0, memcmp(wantC, gotC, sizeof wantC)) << "pair, quantiser " << q;
        }
    }
}
