// CC1 and CCRF: the stored bit layouts, random lines from ImageMagick through a raster
// store and back, CCRF codes cut at every message boundary.
#include <random>

#include "cc1.h"
#include "raster/store/rsl_internal.h"
#include "mark_testutil.h"

using namespace marktest;

namespace {

// Checks the CC1 line coder and the CCRF stages from both sides: fixed bit and byte patterns pin
// the stored layout, and seeded random lines must come back unchanged. The CC1 tests call the
// coder directly or reach it through a raster store's pipelines, while the CCRF tests run a
// pipeline of source, stage and sink. The engine is a fixture member, so it exists before a test
// body opens its first pipeline and until after the last one is closed.
class Codes : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// The buffer allows two bytes of code per input byte plus 16, and the result is cut to the length
// the coder returns.
Bytes Cc1(const Bytes& line) {
    Bytes out(line.size() * 2 + 16, '\0');
    int32_t n = vx::mark::cc1::EncodeLine(reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()),
                                          reinterpret_cast<uint8_t*>(out.data()));
    return out.substr(0, size_t(n));
}

// The code's bits, most significant first through the little-endian words.
std::string Bits(const Bytes& code) {
    std::string s;
    // Whole words only: up to three bytes left over at the end are ignored.
    for (size_t w = 0; w + 4 <= code.size(); w += 4) {
        uint32_t v = uint32_t(uint8_t(code[w])) | uint32_t(uint8_t(code[w + 1])) << 8 |
                     uint32_t(uint8_t(code[w + 2])) << 16 | uint32_t(uint8_t(code[w + 3])) << 24;
        // Bit 31 goes first, so the bytes 01 00 00 00 read as 31 zeros and a one.
        for (int b = 31; b >= 0; --b) s.push_back(char('0' + ((v >> b) & 1)));
    }
    return s;
}

TEST_F(Codes, Cc1BitLayout) {
    // The four fields take 7 + 3 + 5 + 4 = 19 bits, and 13 zeros fill up the 32-bit word.
    EXPECT_EQ(Bits(Cc1(B({10, 10, 10, 10, 11}))), std::string("0111000" "000" "00111" "0010") + std::string(13, '0'));
    // 300 zeros: 0, 255 for the first 256 bytes, then 0, 43.
    const std::string zeros = Bits(Cc1(Bytes(300, '\0')));
    // The run splits into 256 + 44 bytes, each count stored less one. The fields end after 20
    // bits; the 12 that fill the word are not compared.
    EXPECT_EQ(zeros.substr(0, 3 + 5 + 3 + 9), "000" "00110" "000" "101010101");
    EXPECT_EQ(zeros.size(), 32u);
    // A pattern starting with 11 ends the line early: padded with its last value, marked.
    Bytes bad = Cc1(B({5, 6}));
    // Byte 3 is the top of the first little-endian word, so this sets the first two bits of the
    // code and keeps the six after them.
    bad[3] = char(0xC0 | (uint8_t(bad[3]) & 0x3F));
    uint8_t out[32];
    bool err = false;
    EXPECT_EQ(vx::mark::cc1::DecodeLine(reinterpret_cast<const uint8_t*>(bad.data()), int64_t(bad.size()), out, 8, &err),
              8);
    EXPECT_TRUE(err);
    // The decoding stage marks the pipeline's data error.
    Source src{{{bad}}, TRL_CC1};
    PipeLine* p = ICL_OpenPipeLine();
    Sink sink;
    ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_CC1) | TRL_OpenCC1ToRAW(p, 8) |
                  ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_8BIT), 0);
    // Bad data does not make the copy fail. It shows in dataError, which has to be read before the
    // pipeline is closed.
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    EXPECT_EQ(p->dataError, 1);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0][0].size(), 8u);
    // Data that ends before the line does too.
    const Bytes shortCode = Cc1(B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The flag is still true from the first decode and would satisfy the last check by itself.
    err = false;
    // The length of 4 gives the decoder a single word of the code for a 12-byte line.
    vx::mark::cc1::DecodeLine(reinterpret_cast<const uint8_t*>(shortCode.data()), 4, out, 12, &err);
    EXPECT_TRUE(err);
}

// Lines of every shape (noise, small steps, runs of every length, jumps) come back; the
// decoder never writes past its slack.
TEST_F(Codes, Cc1RandomLinesRoundTrip) {
    // A fixed seed repeats the same lines on each run, so a reported round can be reproduced.
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        const int32_t n = 1 + int32_t(rng() % 3000);
        Bytes line(size_t(n), '\0');
        uint8_t v = uint8_t(rng());
        for (int32_t i = 0; i < n;) {
            const int32_t kind = int32_t(rng() % 4);
            // Kind 0 holds v for up to 600 bytes, the others run for 1 to 12. The limit n - i
            // makes the last stretch end with the line.
            int32_t len = std::min<int32_t>(1 + int32_t(rng() % (kind == 0 ? 600 : 12)), n - i);
            for (int32_t k = 0; k < len; ++k, ++i) {
                // Steps of -4 to +4 that wrap within a byte: 2 - 4 gives 254.
                if (kind == 1) v = uint8_t(v + int32_t(rng() % 9) - 4);
                if (kind == 2) v = uint8_t(rng());
                if (kind == 3 && rng() % 3 == 0) v = uint8_t(v + 1);
                line[size_t(i)] = char(v);
            }
        }
        const Bytes code = Cc1(line);
        Bytes out(size_t(n) + 8, '\x5A');
        bool bad = false;
        ASSERT_EQ(vx::mark::cc1::DecodeLine(reinterpret_cast<const uint8_t*>(code.data()), int64_t(code.size()),
                                            reinterpret_cast<uint8_t*>(out.data()), n, &bad), n);
        EXPECT_FALSE(bad) << round;
        ASSERT_EQ(out.substr(0, size_t(n)), line) << round;
    }
}

// 8-bit and plane lines from ImageMagick (noise, gradients, flat runs) through a raster
// store that keeps them as CC1, read back through the store's read stages.
TEST_F(Codes, Cc1LinesThroughAStoreComeBackIdentical) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string dir = TempDir("cc1");
    const int32_t W = 301, H = 37;
    Shell("convert -size " + std::to_string(W) + "x" + std::to_string(H) +
          " plasma:fractal -seed 4 +noise Gaussian -depth 8 " + dir + "/a.ppm 2>/dev/null");
    Shell("convert " + dir + "/a.ppm -colorspace Gray -depth 8 " + dir + "/a.pgm 2>/dev/null");
    const Bytes ppm = ReadFile(dir + "/a.ppm"), pgm = ReadFile(dir + "/a.pgm");
    // The pixels alone are 301 x 37 = 11,137 bytes, and a header must come before them. A missing
    // file would make the unsigned subtraction below wrap.
    ASSERT_GT(pgm.size(), size_t(W) * H);
    // The pixels are the tail of each file, so the headers need no parsing.
    const Bytes grey = pgm.substr(pgm.size() - size_t(W) * H), rgb = ppm.substr(ppm.size() - size_t(W) * H * 3);
    for (int planes : {1, 3}) {
        Source src{{}, planes == 1 ? TRL_8BIT : TRL_PLANES};
        std::vector<Group> want;
        for (int32_t y = 0; y < H; ++y) {
            Group g;
            if (planes == 1) {
                g.push_back(grey.substr(size_t(y) * W, W));
                // Covers columns 10 to 289. At 280 bytes the run is longer than the 256 that one
                // count holds.
                if (y % 5 == 0) g[0].replace(10, 280, 280, char(y)); // long runs
            } else {
                for (int k = 0; k < 3; ++k) {
                    Bytes plane(W, '\0');
                    // Picks one sample out of the interleaved pixels: y = 1, x = 2, k = 1 reads
                    // byte (301 + 2) * 3 + 1 = 910.
                    for (int32_t x = 0; x < W; ++x) plane[size_t(x)] = rgb[(size_t(y) * W + size_t(x)) * 3 + size_t(k)];
                    g.push_back(plane);
                }
            }
            src.groups.push_back(g);
            want.push_back(g);
        }
        OBJ_Object* store = nullptr;
        Sink none;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, src.form), 0);
        ASSERT_EQ(TRL_OpenRSLWrite(p, H, W, H, W, &store), 0);
        ASSERT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        ASSERT_NE(store, nullptr);
        // Proves that the lines are held coded; a store keeping them plain would pass the
        // comparison below as well.
        EXPECT_EQ(RSL_GetDataType(vx::rsl::AsRast(store)), planes == 1 ? TRL_CC1 : TRL_CC1PLANES);
        // Read back through the store's read stages.
        Sink sink;
        p = ICL_OpenPipeLine();
        // The bounds are inclusive, hence W - 1 and H - 1.
        RSL_Rect whole{0, W - 1, 0, H - 1};
        int32_t form = -1, lines = 0, pixels = 0;
        ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &lines, &pixels, 0, store, nullptr), 0);
        EXPECT_EQ(form, planes == 1 ? TRL_8BIT : TRL_PLANES);
        ASSERT_EQ(ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, form), 0);
        ASSERT_EQ(ICL_PoolCopy(p), 0);
        EXPECT_EQ(p->dataError, 0);
        ICL_ClosePipeLine(p);
        // A plain truth check keeps a failure short: it prints the line count, not the bytes of
        // both pictures.
        EXPECT_TRUE(sink.got == want) << planes << " planes, " << sink.got.size() << " lines";
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
    std::filesystem::remove_all(dir);
}

// Each part becomes a message of its own, so the caller decides where the code is cut. The check
// is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
std::vector<Bytes> CcrfDecode(const std::vector<Bytes>& parts, int32_t pixels) {
    Source src{{}, TRL_MSB};
    for (const Bytes& b : parts) src.groups.push_back({b});
    Sink sink;
    EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenCCRFtoMSB(p, pixels); }), 0);
    return Flat(sink);
}

TEST_F(Codes, CcrfDecodeCases) {
    // The messages fed in, the line width in bits and the lines expected. In the first case 24
    // pixels make a 3-byte line, and 03 41 fills it with three bytes of 41; in the second, 82 is
    // followed by two bytes taken as they are.
    struct Case {
        std::vector<Bytes> in;
        int32_t pixels;
        std::vector<Bytes> out;
    } cases[] = {
        {{B({0x03, 0x41})}, 24, {B({0x41, 0x41, 0x41})}},
        {{B({0x82, 0x01, 0x02})}, 16, {B({1, 2})}},
        {{B({0x00, 0x81, 0x00, 0x05})}, 2048, {Bytes(256, 5)}},
        {{B({0x00, 0x0B, 1, 2, 3, 4, 5, 0x02, 9})}, 16, {B({9, 9})}},
        {{B({0x00, 0x06}), B({0x77, 0x02, 0x41})}, 16, {B({0x41, 0x41})}},
        {{B({0x00, 0x0D, 0x02, 0x41})}, 16, {B({0x41, 0x41})}},
        // A run passing the end of the line is cut there.
        {{B({0x05, 7, 0x82, 1, 2})}, 24, {B({7, 7, 7})}},
    };
    for (const Case& c : cases) EXPECT_EQ(CcrfDecode(c.in, c.pixels), c.out);
}

TEST_F(Codes, CcrfEncodeCasesAndRandomRoundTrips) {
    auto encode = [](const std::vector<Bytes>& lines, int32_t pixels) {
        Source src{{}, TRL_MSB};
        for (const Bytes& b : lines) src.groups.push_back({b});
        Sink sink;
        EXPECT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenMSBtoCCRF(p, pixels); }), 0);
        return Flat(sink);
    };
    // The coder sends one message per line and a last one, 00 03 00 00, after the data.
    EXPECT_EQ(encode({B({1, 2, 3})}, 24), (std::vector<Bytes>{B({0x83, 1, 2, 3}), B({0, 3, 0, 0})}));
    EXPECT_EQ(encode({B({0x41, 0x41, 0x41, 0x42})}, 32), (std::vector<Bytes>{B({0x03, 0x41, 0x81, 0x42}), B({0, 3, 0, 0})}));
    // The run length 200 is C8, in the low byte of the two-byte count 80 C8.
    EXPECT_EQ(encode({Bytes(200, '\0')}, 1600)[0], B({0x00, 0x80, 0xC8, 0x00}));
    std::mt19937 rng(12);
    for (int round = 0; round < 20; ++round) {
        const int32_t bytes = 1 + int32_t(rng() % 5000), pixels = bytes * 8;
        std::vector<Bytes> lines;
        for (int y = 0; y < 4; ++y) {
            Bytes l(size_t(bytes), '\0');
            for (size_t i = 0; i < l.size();) {
                size_t n = std::min<size_t>(1 + rng() % (rng() % 4 ? 6 : 40000), l.size() - i);
                char v = char(rng());
                // About one byte in three is replaced at random, which mixes short repeats with
                // single bytes inside a stretch.
                for (size_t k = 0; k < n; ++k) l[i + k] = rng() % 3 ? v : char(rng());
                i += n;
            }
            lines.push_back(l);
        }
        Bytes stream;
        for (const Bytes& b : encode(lines, pixels)) stream += b;
        std::vector<Bytes> parts;
        for (size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 17 bytes separate counts from their data, so the decoder must carry
            // its state from message to message.
            size_t n = std::min<size_t>(1 + rng() % 17, stream.size() - at);
            parts.push_back(stream.substr(at, n));
            at += n;
        }
        // Equality also shows that the closing 00 03 00 00 adds no line.
        EXPECT_EQ(CcrfDecode(parts, pixels), lines) << round;
    }
}

} // namespace
