// LZW against libtiff's strips and tiles (predictor, 24 and 32 bits, 1 bit, a peer's file),
// whole and in random cuts; our strips read back by tiffinfo and tiffcmp; our GIF data read
// by giftopnm; restart points; damaged codes.
#include <random>

#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

// Tests the LZW decoder and encoder against each other and against outside tools. Fixture images
// are made once by a script and shared; Decode and Encode each run one pipeline and join the
// sink's messages into one string, which Diff compares with the raw pixels. Cuts decides how coded
// data is split into messages, so the same data can be decoded whole, in random pieces or byte by
// byte. The later tests cover table restarts, GIF output, decoding from a restart point and codes
// that must set the pipeline's data error.
class Lzw : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// One picture in coded and raw form. The tests also fill it by position in braces, so the order of
// the members matters.
struct Image {
    std::string name;
    int32_t width, height, tileWidth, tileLength, bits, flags, tiles;
    Bytes coded, raw;
    // Coded length of each tile, in the order the tiles lie in `coded`.
    std::vector<size_t> sizes;
};

const std::vector<Image>& Images() {
    // Built on the first call only, so the script runs once however many tests ask for the images.
    static std::vector<Image> all = [] {
        std::vector<Image> v;
        const std::string dir = TempDir("lzw");
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py lzw " + dir, &status);
        // A failed script is reported here but does not stop the function; the tests then work on
        // whatever was listed.
        EXPECT_EQ(status, 0);
        std::istringstream list(ReadFile(dir + "/list"));
        for (std::string line; std::getline(list, line);) {
            std::istringstream f(line);
            Image i;
            // The order follows the columns of the list; a line without all eight is skipped.
            if (!(f >> i.name >> i.width >> i.height >> i.tileWidth >> i.tileLength >> i.bits >> i.flags >> i.tiles))
                continue;
            i.coded = ReadFile(dir + "/" + i.name + ".lzw");
            i.raw = ReadFile(dir + "/" + i.name + ".raw");
            std::istringstream sizes(ReadFile(dir + "/" + i.name + ".sizes"));
            for (size_t n; sizes >> n;) i.sizes.push_back(n);
            v.push_back(i);
        }
        // The files can go, since their contents are now in memory.
        std::filesystem::remove_all(dir);
        return v;
    }();
    return all;
}

// Runs the groups through the decoder and returns the first failure, or else the result of the
// copy. Damaged data is reported apart from that, through `mark`; `store` is handed to the decoder
// for restart points.
int32_t Decode(const Image& im, const std::vector<Group>& groups, Bytes* out, int32_t* mark = nullptr,
               RSL_Con* store = nullptr) {
    Source src{groups, TRL_LZW};
    Sink sink;
    sink.per = 1;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_LZW) |
                TRL_OpenLZWtoRAW(p, im.width, im.height, im.tileWidth, im.tileLength, im.bits, im.flags, store) |
                ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) r = ICL_PoolCopy(p);
    // The flag belongs to the pipeline, so it is taken before the close.
    if (mark) *mark = p->dataError;
    ICL_ClosePipeLine(p);
    // Callers reuse one buffer for several decodes.
    out->clear();
    for (const Bytes& b : Flat(sink)) *out += b;
    return r;
}

// "" when equal, else where they part.
std::string Diff(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    // The scan ends with the shorter string: "abc" and "ab" differ first at 2. Reporting a
    // position keeps whole pictures out of the test log.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

// With a generator the pieces are 1 to 200 bytes long, else `piece` bytes, else everything at
// once. Empty data gives no groups.
std::vector<Group> Cuts(const Bytes& z, std::mt19937* rng, size_t piece = 0) {
    std::vector<Group> g;
    for (size_t at = 0; at < z.size();) {
        size_t n = rng ? 1 + (*rng)() % 200 : piece ? piece : z.size();
        n = std::min(n, z.size() - at);
        g.push_back({z.substr(at, n)});
        at += n;
    }
    return g;
}

TEST_F(Lzw, LibtiffStripsAndTilesWholeAndInCuts) {
    ASSERT_GE(Images().size(), 9u);
    std::mt19937 rng(11);
    for (const Image& im : Images()) {
        Bytes got;
        int32_t mark = -1;
        if (im.tiles) {
            // One message per tile of a tile row.
            std::vector<Group> rows;
            // Rounds up, because a partly filled tile at the right edge is still stored: width 100
            // with tiles of 32 gives 131 / 32 = 4.
            const int32_t across = (im.width + im.tileWidth - 1) / im.tileWidth;
            size_t at = 0;
            for (size_t t = 0; t < im.sizes.size(); ++t) {
                // A new group starts at the first tile of a row, so each group carries `across`
                // messages.
                if (t % size_t(across) == 0) rows.push_back({});
                rows.back().push_back(im.coded.substr(at, im.sizes[t]));
                at += im.sizes[t];
            }
            EXPECT_EQ(Decode(im, rows, &got, &mark), 0) << im.name;
            EXPECT_EQ(mark, 0) << im.name;
            EXPECT_EQ(Diff(got, im.raw), "") << im.name;
            continue;
        }
        EXPECT_EQ(Decode(im, Cuts(im.coded, nullptr), &got, &mark), 0) << im.name;
        EXPECT_EQ(mark, 0) << im.name;
        EXPECT_EQ(Diff(got, im.raw), "") << im.name;
        EXPECT_EQ(Decode(im, Cuts(im.coded, &rng), &got), 0) << im.name;
        EXPECT_EQ(Diff(got, im.raw), "") << im.name << " in cuts";
        // Codes are at least nine bits wide here, so with one-byte messages none arrives whole.
        EXPECT_EQ(Decode(im, Cuts(im.coded, nullptr, 1), &got), 0) << im.name;
        EXPECT_EQ(Diff(got, im.raw), "") << im.name << " in bytes";
    }
}

// Our strips behind a TIFF header: tiffinfo -D reads them, tiffcmp finds the source.
Bytes Tiff(int32_t width, int32_t height, int32_t samples, const Bytes& strip, int32_t predictor) {
    auto le16 = [](Bytes& b, uint32_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); };
    auto le32 = [&](Bytes& b, uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    Bytes b = "II";
    // The number 42 identifies a TIFF file, and the 8 after it places the directory right behind
    // this header.
    le16(b, 42);
    le32(b, 8);
    struct Tag {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Header 8, entry count 2, eleven entries of 12 and the next-directory offset 4 put the bit
    // depths at 146 and the strip at 154. The 11 must match the tag list, or both offsets point at
    // the wrong bytes.
    const uint32_t bpsAt = 8 + 2 + 11 * 12 + 4, dataAt = bpsAt + 8;
    // TIFF wants the entries in ascending order. Three 16-bit depths do not fit the four-byte
    // value field, so colour stores their offset and grey stores the 8 itself.
    std::vector<Tag> tags{{256, 4, 1, uint32_t(width)},
                          {257, 4, 1, uint32_t(height)},
                          {258, 3, uint32_t(samples), samples == 1 ? 8u : bpsAt},
                          {259, 3, 1, 5},
                          {262, 3, 1, samples == 1 ? 1u : 2u},
                          {273, 4, 1, dataAt},
                          {277, 3, 1, uint32_t(samples)},
                          {278, 4, 1, uint32_t(height)},
                          {279, 4, 1, uint32_t(strip.size())},
                          {284, 3, 1, 1},
                          {317, 3, 1, uint32_t(predictor)}};
    le16(b, uint16_t(tags.size()));
    for (const Tag& t : tags) {
        le16(b, t.tag);
        le16(b, t.type);
        le32(b, t.count);
        // Written low byte first, a 16-bit value lands at the start of the field, where readers
        // look for it.
        le32(b, t.value);
    }
    // No further directory follows.
    le32(b, 0);
    // Four depths are written whatever the sample count, which keeps this block at the 8 bytes
    // that dataAt counts on.
    for (int i = 0; i < 4; ++i) le16(b, 8);
    return b + strip;
}

// Sends one message per line and passes the line count as the strip length too, so a TIFF picture
// becomes a single strip.
int32_t Encode(const Bytes& raw, int32_t lineBytes, int32_t lines, int32_t bits, int32_t format, Bytes* out) {
    Source src{{}, TRL_8BIT};
    for (int32_t y = 0; y < lines; ++y) src.groups.push_back({raw.substr(size_t(y) * size_t(lineBytes), size_t(lineBytes))});
    Sink sink;
    const int32_t r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenRAWtoLZW(p, lineBytes, lines, bits, format); });
    out->clear();
    for (const Bytes& b : Flat(sink)) *out += b;
    return r;
}

TEST_F(Lzw, OurStripsReadInLibtiffAndBack) {
    if (!Have("tiffinfo") || !Have("tiffcmp")) GTEST_SKIP() << "libtiff-tools";
    for (const Image& im : Images()) {
        // Only untiled 8-bit and 24-bit pictures with no flags are encoded, matching the header
        // that Tiff writes.
        if (im.tiles || (im.bits != 8 && im.bits != 24) || im.flags) continue;
        const int32_t samples = im.bits / 8, lineBytes = im.width * samples;
        Bytes strip;
        ASSERT_EQ(Encode(im.raw, lineBytes, im.height, im.bits, 0, &strip), 0);
        // Our decoder, the byte-padded end counted in the strip.
        Image back = im;
        Bytes got;
        ASSERT_EQ(Decode(back, Cuts(strip, nullptr), &got), 0);
        EXPECT_EQ(Diff(got, im.raw), "") << im.name;
        const std::string dir = TempDir("lzw_ours");
        WriteFile(dir + "/ours.tif", Tiff(im.width, im.height, samples, strip, 1));
        // The peer's plain copy of the same pixels.
        WriteFile(dir + "/plain.tif", Tiff(im.width, im.height, samples, Bytes(), 1));
        int status = -1;
        // Error output is merged in, because the next checks search the text as well as the exit
        // status.
        const std::string info = Shell("tiffinfo -D " + dir + "/ours.tif 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        // Makes libtiff decode our strip, so its pixels can be compared with the source without
        // our decoder.
        Shell("tiffcp -c none " + dir + "/ours.tif " + dir + "/none.tif", &status);
        ASSERT_EQ(status, 0);
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py strips " + dir + "/none.tif " + dir +
                  "/none.raw",
              &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(Diff(ReadFile(dir + "/none.raw"), im.raw), "") << im.name;
        Shell("tiffcmp " + dir + "/ours.tif " + dir + "/none.tif", &status);
        EXPECT_EQ(status, 0) << im.name;
        std::filesystem::remove_all(dir);
    }
}

// Long runs pass the 997-byte string limit and fill the table: both restarts decode.
TEST_F(Lzw, TableRestartsAndLongStrings) {
    std::mt19937 rng(8);
    Bytes raw(300000, '\0');
    // One byte in seven is random; the others hold i / 3000, which rises from 33 to 99 over this
    // part. The noise keeps bringing new strings into the table.
    for (size_t i = 100000; i < raw.size(); ++i) raw[i] = char(rng() % 7 == 0 ? rng() : i / 3000);
    // 0 gives TIFF strips and 15360 gives GIF sub-blocks.
    for (int32_t format : {0, 15360}) {
        Bytes coded;
        ASSERT_EQ(Encode(raw, 1000, 300, 8, format, &coded), 0);
        Image im{"restart", 1000, 300, 0, 0, 8, format ? 1 : 0, 0, coded, raw, {}};
        Bytes data = coded;
        if (format) {
            // Take the sub-blocks apart; the trailer ends it.
            ASSERT_GE(coded.size(), 2u);
            EXPECT_EQ(coded.substr(coded.size() - 2), B({0x00, 0x3B}));
            data.clear();
            // Each sub-block is a count and that many bytes, and a zero count ends the list. The
            // decoder is fed the codes alone, so the counts must go.
            for (size_t at = 0; at < coded.size() && coded[at];) {
                // Without the cast a full block's count of 255 could turn negative where char is
                // signed.
                const size_t n = uint8_t(coded[at]);
                data += coded.substr(at + 1, n);
                at += n + 1;
            }
        }
        Bytes got;
        std::mt19937 cut(2);
        ASSERT_EQ(Decode(im, Cuts(data, &cut), &got), 0);
        EXPECT_EQ(Diff(got, raw), "") << format;
    }
}

TEST_F(Lzw, OurGifDataReadsInGiftopnm) {
    if (!Have("giftopnm")) GTEST_SKIP() << "netpbm";
    // Both sizes fit one byte, as the GIF header below needs, and 61 is no multiple of 8, so the
    // rows of the bitmap end in padding.
    const int32_t w = 61, h = 23;
    Bytes pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pixels.push_back(char((x / 5 + y / 3) % 4 == 0 ? 1 : (x * y) % 2));
    for (int32_t bits : {1, 8}) {
        Bytes coded;
        ASSERT_EQ(Encode(pixels, w, h, bits, 15360, &coded), 0);
        ASSERT_GE(coded.size(), 2u);
        EXPECT_EQ(coded.substr(coded.size() - 2), B({0x00, 0x3B}));
        // A GIF around it: screen, a two-colour table padded to its size, the image.
        const int tableBits = bits == 1 ? 1 : 8;
        // The bit 0x80 announces a colour table and the low three bits give its size, 0 for 2
        // entries and 7 for 256.
        Bytes gif = "GIF89a" + B({w, 0, h, 0, 0x80 | (tableBits - 1), 0, 0});
        for (int i = 0; i < (1 << tableBits); ++i) gif += i == 1 ? B({255, 255, 255}) : B({0, 0, 0});
        // The last byte is the GIF code size. 2 means clear code 4 and first codes of 3 bits, 8
        // means 256 and 9 bits, just as the encoder starts. The coded data already brings the
        // closing 00 3B.
        gif += B({0x2C, 0, 0, 0, 0, w, 0, h, 0, 0, bits == 1 ? 2 : 8}) + coded;
        const std::string dir = TempDir("lzw_gif");
        WriteFile(dir + "/ours.gif", gif);
        int status = -1;
        const Bytes pnm = Shell("giftopnm " + dir + "/ours.gif 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << bits;
        const Bytes head = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        ASSERT_EQ(pnm.substr(0, head.size()), head) << bits;
        // P4: 1 is black, our index 1 is white.
        const size_t stride = size_t(w + 7) / 8;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 -
                // 2 = 5.
                const int black = uint8_t(pnm[head.size() + size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8) & 1;
                ASSERT_EQ(black, pixels[size_t(y) * w + x] == 0 ? 1 : 0) << bits << " " << x << "," << y;
            }
        std::filesystem::remove_all(dir);
    }
}

TEST_F(Lzw, RestartPointsAtClearCodes) {
    const Image* noise = nullptr;
    for (const Image& im : Images())
        if (im.name == "noise") noise = &im;
    ASSERT_NE(noise, nullptr);
    // Random bytes fill the table quickly, so clear codes come often.
    const Image& im = *noise;
    OBJ_Object* store = RSL_AllocRast(im.width, im.height, im.width, 1);
    RSL_Rect whole{0, im.width - 1, 0, im.height - 1};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_WRITE | RSL_OPEN_WHOLE | RSL_OPEN_UNPACKED);
    ASSERT_EQ(RSL_AddBlock(h, 0, int32_t(im.coded.size()), im.coded.data()), 0);
    Bytes got;
    std::mt19937 rng(4);
    // Decoding with the write handle records the restart points that are read from its slot below.
    ASSERT_EQ(Decode(im, Cuts(im.coded, &rng), &got, nullptr, h), 0);
    EXPECT_EQ(Diff(got, im.raw), "");
    std::vector<int32_t> at;
    // The lines are copied out because the handle is closed before they are used.
    for (RSL_SS* s = RSL_GetRSLCon(h)->slots[0].firstSS; s; s = s->next) at.push_back(s->firstLine);
    RSL_CloseRast(h);
    ASSERT_GE(at.size(), 2u);
    for (int32_t line : at) {
        RSL_Rect from{0, im.width - 1, line, im.height - 1};
        RSL_Con* rh = RSL_OpenRast(store, &from, RSL_OPEN_READ);
        // The read starts exactly on a recorded line, so the restart point found must be that line
        // and not an earlier one.
        ASSERT_EQ(RSL_GetSSLineCon(rh, 0), line);
        const size_t offset = size_t(RSL_GetSSByteOffset(rh, 0));
        // The decoder gets only the bytes from the restart point on, with the read handle to tell
        // it where it stands.
        ASSERT_EQ(Decode(im, Cuts(im.coded.substr(offset), &rng), &got, nullptr, rh), 0);
        // One byte per pixel, so the expected rest begins at line * width.
        EXPECT_EQ(Diff(got, im.raw.substr(size_t(line) * size_t(im.width))), "") << line;
        RSL_CloseRast(rh);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST_F(Lzw, CodesBeyondTheTableEndTheBranchWithTheMark) {
    // Clear (256), 'A' (65), then code 300 while the next free code is 258: 9-bit codes.
    const Bytes bad = B({0x80, 0x10, 0x65, 0x80});
    Image im{"bad", 4, 4, 0, 0, 8, 0, 0, bad, "", {}};
    Bytes got;
    int32_t mark = 0;
    // The copy itself succeeds; the damage is visible in the mark alone.
    EXPECT_EQ(Decode(im, Cuts(bad, nullptr), &got, &mark), 0);
    EXPECT_EQ(mark, 1);
    // A second strip that does not start with a clear code ends it too.
    const Image* grey = &Images()[0];
    // The first nine bits of 12 34 are 000100100, code 36 and not the clear code 256.
    Bytes twice = grey->coded + B({0x12, 0x34});
    Image g2 = *grey;
    g2.height = 0;
    // Cleared because the first half of the test left it at 1.
    mark = 0;
    EXPECT_EQ(Decode(g2, Cuts(twice, nullptr), &got, &mark), 0);
    // The lines decoded before the damage must still arrive in full.
    EXPECT_EQ(Diff(got, grey->raw), "");
    EXPECT_EQ(mark, 1);
}

} // namespace
