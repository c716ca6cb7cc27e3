// Baseline JPEG decoding against djpeg (same fast integer transform, no fancy upsampling):
// grey, 4:4:4, 4:2:2, 4:2:0, RGB, restart intervals, odd sizes; whole and in any cut; a
// region; eighth scale; damaged and truncated data.
#include <unistd.h>

#include <random>

#include "../jpeg_common.h"
#include "jpeg_testutil.h"
#include "mark_testutil.h"

using namespace marktest;

namespace {

class Jpeg : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("cjpeg") || !Have("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
        dir = TempDir("jpeg");
    }
    EngineWithMark engine;
    std::string dir;
};

// The colour test card: gradients, a sharp edge and noise, so every coefficient counts.
Bytes Card(int32_t w, int32_t h, bool grey) {
    std::mt19937 rng(uint32_t(w * 131 + h));
    Bytes b = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t edge = (x > w / 2) ? 80 : 0;
            const int32_t n = int32_t(rng() % 24);
            b.push_back(char(uint8_t(std::min(255, x * 255 / std::max(1, w - 1) / 2 + edge + n))));
            if (grey) continue;
            b.push_back(char(uint8_t(std::min(255, y * 255 / std::max(1, h - 1)))));
            b.push_back(char(uint8_t(std::min(255, 255 - (x + y) % 200 + n / 2))));
        }
    return b;
}

struct Case {
    const char* name;
    int32_t w, h;
    bool grey;
    const char* options;
    int32_t tolerance; // largest sample difference to djpeg
};

// Grey is within 2 of the peer (the column pass truncates); colour carries the engine's
// integer conversion (Cb x 7/4 for 1.772 and the like), within 8 of the peer's.
const Case kCases[] = {
    {"grey", 61, 45, true, "-grayscale", 2},
    {"grey_restart", 40, 33, true, "-grayscale -restart 3B", 2},
    {"s11", 37, 29, false, "-sample 1x1", 8},
    {"s21", 50, 19, false, "-sample 2x1", 8},
    {"s22", 67, 43, false, "-sample 2x2", 8},
    {"s22_restart", 67, 43, false, "-sample 2x2 -restart 3B", 8},
    {"s21_restart_row", 35, 20, false, "-sample 2x1 -restart 1", 8},
    {"rgb", 23, 17, false, "-rgb", 2},
    {"tiny", 1, 1, false, "-sample 2x2", 8},
    {"odd", 17, 9, false, "-sample 2x2 -quality 95", 8},
};

std::string Make(const std::string& dir, const Case& c) {
    const std::string src = dir + "/" + c.name + (c.grey ? ".pgm" : ".ppm");
    WriteFile(src, Card(c.w, c.h, c.grey));
    const std::string jpg = dir + "/" + c.name + ".jpg";
    int st = -1;
    Shell(std::string("cjpeg -baseline -dct int ") + c.options + " -outfile " + jpg + " " + src, &st);
    EXPECT_EQ(st, 0) << c.name;
    return jpg;
}

// Any cut of the data gives the very same lines as the whole: single bytes, and `rounds`
// random cuts into pieces of up to `longest` bytes.
void ExpectCutsDecodeAsTheWhole(const jpegtest::File& f, const jpegtest::Image& whole, int rounds, size_t longest,
                                uint32_t seed) {
    std::vector<Bytes> ones;
    for (char ch : f.data) ones.emplace_back(1, ch);
    EXPECT_TRUE(jpegtest::Decode(f, ones).pixels == whole.pixels);
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        std::vector<Bytes> parts;
        for (size_t at = 0; at < f.data.size();) {
            const size_t n = std::min<size_t>(1 + rng() % longest, f.data.size() - at);
            parts.push_back(f.data.substr(at, n));
            at += n;
        }
        EXPECT_TRUE(jpegtest::Decode(f, parts).pixels == whole.pixels);
    }
}

TEST_F(Jpeg, DecodesLikeDjpegWholeAndInCuts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string jpg = Make(dir, c);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
        const jpegtest::Image want = jpegtest::Djpeg(jpg, "-dct fast -nosmooth");
        ASSERT_EQ(want.width, c.w);
        const jpegtest::Image got = jpegtest::Decode(f, {f.data});
        EXPECT_EQ(got.dataError, 0);
        EXPECT_LE(jpegtest::MaxDiff(got, want), c.tolerance);
        EXPECT_LE(jpegtest::MeanDiff(got, want), c.tolerance <= 2 ? 1.0 : 3.0);
        ExpectCutsDecodeAsTheWhole(f, got, 3, 300, 7);
    }
}

// Dense codes, many a stuffed 0xFF and codes past the look-up's bits: blocks decoded from a
// window that holds all their bytes (a word at a time) and those decoded as the bytes come
// (single bytes, random pieces: the careful way) give the same lines.
TEST_F(Jpeg, DenseCodesDecodeTheSameWholeAndInCuts) {
    const Case dense[] = {{"dense", 320, 240, false, "-sample 1x1 -quality 100", 0},
                          {"dense_restart", 320, 240, false, "-sample 2x1 -quality 98 -restart 3B", 0},
                          {"dense_grey", 480, 360, true, "-grayscale -quality 100 -restart 1", 0}};
    for (const Case& c : dense) {
        SCOPED_TRACE(c.name);
        const std::string jpg = Make(dir, c);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
        ASSERT_GT(f.data.size(), 20000u);
        ASSERT_NE(f.data.find(Bytes("\xFF\x00", 2)), Bytes::npos);
        const jpegtest::Image got = jpegtest::Decode(f, {f.data});
        EXPECT_EQ(got.dataError, 0);
        // At these qualities the transforms' truncation shows more than on the card above.
        EXPECT_LE(jpegtest::MeanDiff(got, jpegtest::Djpeg(jpg, "-dct fast -nosmooth")), c.grey ? 1.5 : 3.0);
        ExpectCutsDecodeAsTheWhole(f, got, 1, 2000, 11);
    }
}

// Random pictures, from smooth to noise, in every sampling, at qualities up to 100 and with
// restart intervals of blocks or rows: the blocks decoded a word at a time from a full window
// and those decoded from single bytes or random pieces (the careful way, from checkpoints)
// give the very same lines.
TEST_F(Jpeg, FastBlocksAgreeWithCarefulOnesOverRandomFiles) {
    const char* samplings[] = {"-grayscale", "-sample 1x1", "-sample 2x1", "-sample 2x2", "-rgb"};
    std::mt19937 rng(2051);
    for (int32_t round = 0; round < 16; ++round) {
        const int32_t w = 40 + int32_t(rng() % 200), h = 24 + int32_t(rng() % 150);
        const char* sampling = samplings[rng() % 5];
        const bool grey = std::string(sampling) == "-grayscale";
        const int32_t quality = 60 + int32_t(rng() % 41), noise = 1 + int32_t(rng() % (round % 2 ? 255 : 31));
        std::string options = std::string(sampling) + " -quality " + std::to_string(quality);
        if (const uint32_t r = rng() % 3) options += " -restart " + std::to_string(1 + rng() % 4) + (r == 1 ? "B" : "");
        SCOPED_TRACE(options + " " + std::to_string(w) + "x" + std::to_string(h) + " noise " + std::to_string(noise));
        Bytes pnm = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * (grey ? 1 : 3); ++x)
                pnm.push_back(char(uint8_t((x * 7 + y * 3) % 256 + int32_t(rng() % uint32_t(noise)) - noise / 2)));
        const std::string src = dir + "/random.pnm", jpg = dir + "/random.jpg";
        WriteFile(src, pnm);
        int st = -1;
        Shell("cjpeg -baseline -dct int " + options + " -outfile " + jpg + " " + src, &st);
        ASSERT_EQ(st, 0);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
        const jpegtest::Image whole = jpegtest::Decode(f, {f.data});
        EXPECT_EQ(whole.dataError, 0);
        ExpectCutsDecodeAsTheWhole(f, whole, 2, 3000, uint32_t(round));
        // A fault common to both roads still shows beside the peer (whose transform differs:
        // sawtooth pictures at quality 100 come within 5 on average).
        EXPECT_LE(jpegtest::MeanDiff(whole, jpegtest::Djpeg(jpg, "-dct fast -nosmooth")), 6.0);
    }
}

TEST_F(Jpeg, SamplePlanesThenConversionGiveTheSameLines) {
    for (const Case& c : kCases) {
        if (std::string(c.options).find("-rgb") != std::string::npos) continue; // YCbCr only
        SCOPED_TRACE(c.name);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, c)), f));
        const jpegtest::Image one = jpegtest::Decode(f, {f.data});
        const jpegtest::Image two = jpegtest::Decode(f, {f.data}, nullptr, nullptr, 0, true);
        EXPECT_EQ(two.width, one.width);
        EXPECT_TRUE(two.pixels == one.pixels);
    }
    // A source at the head, so that closing the pipeline frees what the Open made.
    Source src;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB), 0);
    EXPECT_EQ(TRL_OpenYUVBlocksToBitPlanes(p, JPEG_Pair(36001, 8), 0x10001, 0x10001, 0x10001, 3), -1);
    EXPECT_EQ(TRL_OpenYUVBlocksToBitPlanes(p, JPEG_Pair(36000, 8), 0x10002, 0x10001, 0x10001, 3), 0);
    ICL_ClosePipeLine(p);
}

TEST_F(Jpeg, StripsDecodeEachFromScratch) {
    // Two files of the same tables stand for the strips of one image.
    const Case top{"strip_top", 40, 32, false, "-sample 2x2", 8}, bottom{"strip_bottom", 40, 16, false, "-sample 2x2", 8};
    jpegtest::File a, b;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, top)), a));
    ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, bottom)), b));
    const jpegtest::Image wantA = jpegtest::Decode(a, {a.data}), wantB = jpegtest::Decode(b, {b.data});
    jpegtest::File both = a;
    both.tables.height = 48;
    const jpegtest::Image got = jpegtest::Decode(both, {a.data, b.data}, nullptr, nullptr, 0, false, 1);
    ASSERT_EQ(got.height, 48);
    EXPECT_EQ(got.dataError, 0);
    std::vector<uint8_t> want = wantA.pixels;
    want.insert(want.end(), wantB.pixels.begin(), wantB.pixels.end());
    EXPECT_TRUE(got.pixels == want);
}

TEST_F(Jpeg, ConvertMadeFilesDecode) {
    if (!Have("convert")) GTEST_SKIP();
    const std::string src = dir + "/im.ppm", jpg = dir + "/im.jpg";
    WriteFile(src, Card(90, 70, false));
    int st = -1;
    Shell("convert " + src + " -quality 80 " + jpg, &st);
    ASSERT_EQ(st, 0);
    jpegtest::File f;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
    EXPECT_LE(jpegtest::MaxDiff(jpegtest::Decode(f, {f.data}), jpegtest::Djpeg(jpg, "-dct fast -nosmooth")), 6);
}

TEST_F(Jpeg, RegionComesBackWidenedToMcus) {
    const Case c{"region", 80, 64, false, "-sample 2x2", 6};
    const std::string jpg = Make(dir, c);
    jpegtest::File f;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
    const jpegtest::Image full = jpegtest::Decode(f, {f.data});
    RSL_Rect want{21, 50, 17, 63}, region{0, 79, 0, 63};
    const jpegtest::Image part = jpegtest::Decode(f, {f.data}, &want, &region);
    EXPECT_EQ(region.firstPixel, 16);
    EXPECT_EQ(region.lastPixel, 63);
    EXPECT_EQ(region.firstLine, 16);
    ASSERT_EQ(part.width, 48);
    ASSERT_GE(part.height, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x)
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_EQ(part.At(x, y, k), full.At(16 + x, 16 + y, k)) << x << "," << y;
}

TEST_F(Jpeg, EighthScaleMakesOnePixelPerBlock) {
    for (const Case& c : {Case{"e_grey", 64, 48, true, "-grayscale", 2}, Case{"e_11", 64, 40, false, "-sample 1x1", 8},
                          Case{"e_22", 64, 48, false, "-sample 2x2", 8}}) {
        SCOPED_TRACE(c.name);
        const std::string jpg = Make(dir, c);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
        const jpegtest::Image got = jpegtest::Decode(f, {f.data}, nullptr, nullptr, 1);
        const jpegtest::Image want = jpegtest::Djpeg(jpg, "-dct fast -nosmooth -scale 1/8");
        ASSERT_EQ(want.width, c.w / 8);
        EXPECT_LE(jpegtest::MaxDiff(got, want), c.tolerance);
    }
}

TEST_F(Jpeg, DamagedDataMarksAndStillDeliversEveryLine) {
    const Case c{"damaged", 67, 43, false, "-sample 2x2 -restart 2B", 6};
    const std::string jpg = Make(dir, c);
    jpegtest::File f;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(jpg), f));
    const int32_t rows = (43 + 15) / 16 * 16;
    for (size_t keep : {size_t(0), size_t(1), f.data.size() / 3, f.data.size() - 3}) {
        SCOPED_TRACE(keep);
        jpegtest::File t = f;
        t.data = f.data.substr(0, keep);
        const jpegtest::Image got = jpegtest::Decode(t, {t.data});
        EXPECT_EQ(got.dataError, 1);
        EXPECT_EQ(got.height, rows);
        EXPECT_EQ(got.result, 0);
    }
    // Garbage in the middle: decoded to the end without a fault.
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        jpegtest::File t = f;
        for (int i = 0; i < 8; ++i) t.data[rng() % (t.data.size() - 2)] = char(rng());
        const jpegtest::Image got = jpegtest::Decode(t, {t.data});
        EXPECT_EQ(got.height, rows);
    }
}

// A run whose lines nobody reads (the load's check that coded data decode) ends as a read
// does, line for line, with the same mark, whatever the damage: cut, garbage, bytes after the
// image, one strip or a stream of pieces, with and without restart markers.
TEST_F(Jpeg, UnreadRunsEndAsReadRunsDo) {
    const Case made[] = {{"unread", 67, 43, false, "-sample 2x2", 8},
                         {"unread_restart", 67, 43, false, "-sample 2x2 -restart 2B", 8},
                         {"unread_grey", 61, 45, true, "-grayscale", 2},
                         {"unread_detailed", 160, 120, false, "-sample 1x1 -quality 100 -restart 7B", 8}};
    std::mt19937 rng(5);
    for (const Case& c : made) {
        SCOPED_TRACE(c.name);
        jpegtest::File f;
        ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, c)), f));
        std::vector<std::pair<std::string, Bytes>> variants = {{"whole", f.data}};
        for (size_t keep : {size_t(0), size_t(1), f.data.size() / 3, f.data.size() - 3})
            variants.push_back({"cut " + std::to_string(keep), f.data.substr(0, keep)});
        for (int round = 0; round < 12; ++round) {
            Bytes d = f.data;
            for (int i = 0; i < 1 + round; ++i) d[rng() % (d.size() - 2)] = char(rng());
            variants.push_back({"garbage " + std::to_string(round), d});
        }
        variants.push_back({"trailing", f.data + Bytes(3000, '\x5A')});
        for (const auto& [name, data] : variants) {
            SCOPED_TRACE(name);
            jpegtest::File t = f;
            t.data = data;
            std::vector<Bytes> pieces;
            for (size_t at = 0; at < data.size(); at += 700) pieces.push_back(data.substr(at, 700));
            if (pieces.empty()) pieces.push_back(data);
            for (int32_t perStrip : {0, 1}) {
                const std::vector<Bytes> in = perStrip ? std::vector<Bytes>{data} : pieces;
                const jpegtest::Image read = jpegtest::Decode(t, in, nullptr, nullptr, 0, false, perStrip);
                const jpegtest::Image unread =
                    jpegtest::Decode(t, in, nullptr, nullptr, 0, false, perStrip, ICL_MODE_UNREAD);
                EXPECT_EQ(unread.result, read.result) << perStrip;
                EXPECT_EQ(unread.dataError, read.dataError) << perStrip;
                EXPECT_EQ(unread.height, read.height) << perStrip;
                EXPECT_EQ(unread.width, read.width) << perStrip;
            }
        }
    }
}

// Bytes after the end-of-image marker (a 320 x 180 image and 30 KB more, twice the input
// window): the lines are the image's, nothing is marked, and the decode ends. A hang shows
// as the guard's alarm ending the child.
TEST_F(Jpeg, BytesAfterTheImageAreLeftUnread) {
    const Case c{"trailing", 320, 180, false, "-sample 2x2", 8};
    jpegtest::File f;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, c)), f));
    const jpegtest::Image clean = jpegtest::Decode(f, {f.data});
    ASSERT_EQ(clean.height, 192);
    std::mt19937 rng(11);
    Bytes tail;
    for (int i = 0; i < 30000; ++i) tail.push_back(char(i % 97 == 0 ? 0xFF : rng()));
    jpegtest::File t = f;
    t.data += tail;
    std::vector<Bytes> reads; // as the disk source gives them
    for (size_t at = 0; at < t.data.size(); at += 4096) reads.push_back(t.data.substr(at, 4096));
    for (int32_t perStrip : {0, 1}) {
        SCOPED_TRACE(perStrip);
        const std::vector<Bytes> pieces = perStrip ? std::vector<Bytes>{t.data} : reads;
        EXPECT_EXIT(
            {
                alarm(30);
                const jpegtest::Image got = jpegtest::Decode(t, pieces, nullptr, nullptr, 0, false, perStrip);
                _exit(got.result == 0 && got.dataError == 0 && got.pixels == clean.pixels ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(Jpeg, RefusesWhatIsNotBaseline) {
    const Case c{"refuse", 16, 16, true, "-grayscale", 2};
    jpegtest::File f;
    ASSERT_TRUE(jpegtest::Parse(ReadFile(Make(dir, c)), f));
    jpegtest::File bad = f;
    bad.tables.spectralEnd = 5; // a progressive scan
    EXPECT_EQ(jpegtest::Decode(bad, {bad.data}).result, -1);
    bad = f;
    bad.tables.huff[0].symbolCount = 300;
    EXPECT_EQ(jpegtest::Decode(bad, {bad.data}).result, -1);
    bad = f;
    bad.tables.huff[2].counts[0] = 3; // three codes of one bit
    bad.tables.huff[2].symbolCount += 3;
    EXPECT_EQ(jpegtest::Decode(bad, {bad.data}).result, -1);
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenDCTtoMCU(p, 0, 0x10001, 0x10001, 0x10001, 2, 16, 0), -1); // two components
    ICL_ClosePipeLine(p);
}

} // namespace

// The vector inverse transform with colour gives, for every sampling and both colour forms,
// the pixels of the scalar transform and conversion, chroma replicated: small, typical and
// damaged coefficients (samples far past 16 bits, and past what the vector unit takes).
TEST(JpegMcu, VectorColourMatchesTheScalarOne) {
    using namespace vx::mark::jpeg;
    std::mt19937 rng(205);
    const int32_t padded = 32;
    for (const auto [h, v] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}})
        for (int32_t transform : {0, 1})
            for (int32_t limit : {64, 2000, 1 << 18, 1 << 21})
                for (int32_t round = 0; round < 40; ++round) {
                    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v) + " transform " +
                                 std::to_string(transform) + " limit " + std::to_string(limit));
                    const int32_t blocks = h * v + 2;
                    std::vector<int32_t> in(size_t(64 * blocks));
                    for (auto& c : in) c = rng() % 3 ? 0 : int32_t(rng() % uint32_t(2 * limit)) - limit;
                    std::vector<uint8_t> planes(size_t(3 * padded * 16));
                    uint8_t* lines[16];
                    for (int32_t y = 0; y < 16; ++y) lines[y] = planes.data() + size_t(3 * padded * y);
                    if (!McuToLines(in.data(), h, v, 3, transform, lines, 0, padded)) GTEST_SKIP() << "no vector unit";
                    int32_t samples[6][64];
                    for (int32_t b = 0; b < blocks; ++b) InverseDCTScalar(in.data() + 64 * b, samples[b]);
                    for (int32_t y = 0; y < 8 * v; ++y)
                        for (int32_t x = 0; x < 8 * h; ++x) {
                            const int32_t luma = samples[(y / 8) * h + x / 8][8 * (y % 8) + x % 8] + 128;
                            const int32_t at = 8 * (y / v) + x / h;
                            const int32_t cb = samples[h * v][at], cr = samples[h * v + 1][at];
                            uint8_t want[3];
                            if (transform) YCbCrToRGB(luma, cb, cr, want[0], want[1], want[2]);
                            else want[0] = Clamp(luma), want[1] = Clamp(cb + 128), want[2] = Clamp(cr + 128);
                            for (int32_t k = 0; k < 3; ++k)
                                ASSERT_EQ(int(lines[y][k * padded + x]), int(want[k])) << x << "," << y << " plane " << k;
                        }
                }
}
