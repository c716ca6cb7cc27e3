// PNG lines: PIL's and ImageMagick's PNGs (1 to 32 bits, 16-bit grey, Adam7) through the
// deflate decoder and the line filter equal PIL's pixels, pass by pass when interlaced; the
// plane joiner.
#include <random>

#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

// Holding the engine as a member keeps it alive from before the test body until after it.
class PngLines : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Names the first differing position instead of printing whole images: "abc" against "abd" gives
// sizes 3 and 3 and position 2. If one string begins with the other, the position is the shorter
// one's length.
std::string Diff(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

TEST_F(PngLines, PeerPngsDecodeToTheirPixels) {
    const std::string dir = TempDir("png");
    int status = -1;
    // The script leaves a list with name, width, height, bits and interlace per line, and for each
    // name the deflate stream (.idat) and the expected pixels (.raw).
    Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py png " + dir, &status);
    ASSERT_EQ(status, 0);
    std::istringstream list(ReadFile(dir + "/list"));
    int cases = 0;
    // A fixed seed repeats the same cuts in each run, so a failure can be reproduced.
    std::mt19937 rng(6);
    for (std::string line; std::getline(list, line);) {
        std::istringstream f(line);
        std::string name;
        int32_t w, h, bits, interlace;
        if (!(f >> name >> w >> h >> bits >> interlace)) continue;
        const Bytes z = ReadFile(dir + "/" + name + ".idat"), raw = ReadFile(dir + "/" + name + ".raw");
        // The stream goes in whole first, then in pieces of 1 to 50 bytes, so that the decoder
        // must keep its state across groups.
        for (bool cut : {false, true}) {
            Source src;
            for (size_t at = 0; at < z.size();) {
                const size_t n = std::min<size_t>(cut ? 1 + rng() % 50 : z.size(), z.size() - at);
                src.groups.push_back({z.substr(at, n)});
                at += n;
            }
            Sink sink;
            sink.per = 1;
            ASSERT_EQ(RunPipe(src, sink,
                              [&](PipeLine* p) {
                                  return TRL_OpenLZ77toRAW(p, w, bits, nullptr) |
                                         TRL_OpenFilterLine(p, h, w, bits, interlace, 0);
                              }),
                      0)
                << name;
            // The lines are joined before the comparison, as the .raw file holds the pixels
            // without line bounds.
            Bytes got;
            for (const Bytes& b : Flat(sink)) got += b;
            EXPECT_EQ(Diff(got, raw), "") << name << (cut ? " in cuts" : "");
        }
        ++cases;
    }
    // Lines that do not parse are skipped above, so this count catches a short or malformed list.
    EXPECT_EQ(cases, 10);
    std::filesystem::remove_all(dir);
}

TEST_F(PngLines, FilterEdges) {
    // 10 pixels of 1 bit: 2-byte lines; Up on the first line sees zeros; type 7 passes raw.
    Source src;
    // The second line has type 1 (Sub): 0x01 stays, and the next byte becomes 0x01 + 0x01 = 0x02.
    // The left neighbour is one byte back even at 1 bit per pixel.
    src.groups.push_back({B({2, 0x12, 0x34, 1, 0x01, 0x01, 7, 0xAA, 0xBB})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 10, 1, 0, 0); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({0x12, 0x34}), B({0x01, 0x02}), B({0xAA, 0xBB})}));
    // An interlaced 1 x 1 image: pass 1 holds its pixel, then the stage stands in pass 7.
    Source one;
    one.groups.push_back({B({0, 0x42})});
    Sink s1;
    ASSERT_EQ(RunPipe(one, s1, [](PipeLine* p) { return TRL_OpenFilterLine(p, 1, 1, 8, 1, 0); }), 0);
    EXPECT_EQ(Flat(s1), (std::vector<Bytes>{B({0x42})}));
    // Unfiltered modes only cut lines.
    Source plain;
    // Lines of 16 one-bit pixels take 2 bytes and carry no filter byte in this mode. The second
    // line, 3 and 4, spans both groups, so the stage must hold a partial line.
    plain.groups.push_back({B({1, 2, 3})});
    plain.groups.push_back({B({4, 5, 6})});
    Sink s2;
    ASSERT_EQ(RunPipe(plain, s2, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 16, 1, 0, 1); }), 0);
    EXPECT_EQ(Flat(s2), (std::vector<Bytes>{B({1, 2}), B({3, 4}), B({5, 6})}));
    // Refused depths and widths.
    PipeLine* p = ICL_OpenPipeLine();
    // A depth of 3 bits and a width of 128001 are both turned down when the stage is opened,
    // before any data flows.
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 10, 3, 0, 0), -1);
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 128001, 8, 0, 0), -1);
    ICL_ClosePipeLine(p);
}

TEST_F(PngLines, FailedSendsAreReported) {
    Source src;
    src.groups.push_back({B({0, 1, 2, 0, 3, 4})});
    Sink sink;
    // The sink refuses what it is sent with -7, and that same value must come back as the result
    // of the run, not a general error.
    sink.answer = -7;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 2, 2, 8, 0, 0); }), -7);
}

TEST_F(PngLines, DePlaneJoinsBits) {
    Source src;
    // Three planes of one byte each: the first pixel has the bits 1, 0, 1, which make 5, and the
    // second has 0 in all planes.
    src.groups.push_back({B({0x80, 0x00, 0x80})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenDePlane(p, 3, 1, 1, 2); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({5, 0})}));
    PipeLine* p = ICL_OpenPipeLine();
    // With 8 planes the call succeeds but adds no stage, so the pipeline still has no current one.
    // A count of 5 is refused.
    EXPECT_EQ(TRL_OpenDePlane(p, 8, 1, 1, 8), 0);
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr);
    EXPECT_EQ(TRL_OpenDePlane(p, 5, 1, 1, 8), -1);
    ICL_ClosePipeLine(p);
}

} // namespace

namespace {

// The CRC-32 that PNG uses, bit by bit and without a table, so the expected chunks do not depend
// on the table handed to the stage.
uint32_t Crc(const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : b) {
        // Without the cast, a char of 0x80 or more could be sign-extended and flip the upper 24
        // bits as well.
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Entry n is the remainder after eight steps from n, without the inversions that Crc does at start
// and end. For 128, seven shifts lead to 1 and the eighth step gives 0xEDB88320.
std::vector<uint32_t> CrcTable() {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

// Most significant byte first, as PNG stores its numbers: 8192 gives 0, 0, 0x20, 0.
Bytes Be32(uint32_t v) { return B({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }

// The length counts the data alone, while the CRC covers type and data but not the length. An
// empty chunk therefore takes 12 bytes.
Bytes Chunk(const std::string& type, const Bytes& data) { return Be32(uint32_t(data.size())) + type + data + Be32(Crc(type + data)); }

class PngChunks : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Our chunks behind a test IHDR: pngcheck and the peers read the PNG, and our chunk reader
// gives the stream back in any cut.
TEST_F(PngChunks, WrittenChunksReadBack) {
    std::mt19937 rng(3);
    // Each row is 70 samples and a filter byte, so 300 rows make 21,300 bytes, enough for more
    // than two chunks of 8,192.
    const int32_t w = 70, h = 300;
    Bytes rows, filtered;
    for (int32_t y = 0; y < h; ++y) {
        // Filter type 0 leaves the row unchanged, so the peer's pixels can be compared with rows
        // directly.
        filtered.push_back('\0');
        for (int32_t x = 0; x < w; ++x) {
            const char v = char(rng() % 5 ? (x * y) & 0xFF : rng());
            rows.push_back(v);
            filtered.push_back(v);
        }
    }
    const std::string dir = TempDir("pngchk");
    WriteFile(dir + "/f", filtered);
    int status = -1;
    // Level 0 stores the data without compressing it, which keeps the stream above the 16,384
    // bytes asserted below.
    Shell("/usr/bin/python3 -c \"import zlib,sys; open(sys.argv[2],'wb').write(zlib.compress(open(sys.argv[1],'rb').read(),0))\" " +
              dir + "/f " + dir + "/z",
          &status);
    ASSERT_EQ(status, 0);
    const Bytes z = ReadFile(dir + "/z");
    ASSERT_GT(z.size(), 16384u);
    const std::vector<uint32_t> table = CrcTable();
    // The first group ends exactly on a chunk bound, then one byte past it, and finally holds the
    // whole stream.
    for (size_t cut : {size_t(8192), size_t(8193), z.size()}) {
        Source src;
        src.groups.push_back({z.substr(0, cut)});
        if (cut < z.size()) src.groups.push_back({z.substr(cut)});
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenLZ77toCHK(p, table.data()); }), 0);
        Bytes chunks;
        for (const Bytes& b : Flat(sink)) chunks += b;
        // Every chunk but the last IDAT holds 8,192 bytes; IEND ends it.
        EXPECT_EQ(chunks.substr(chunks.size() - 12), Chunk("IEND", ""));
        EXPECT_EQ(chunks.substr(0, 8), Be32(8192) + "IDAT");
        // The last five bytes mean 8 bits, greyscale, and 0 for compression, filter and interlace.
        const Bytes ihdr = Chunk("IHDR", Be32(uint32_t(w)) + Be32(uint32_t(h)) + B({8, 0, 0, 0, 0}));
        const Bytes png = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) + ihdr + chunks;
        WriteFile(dir + "/ours.png", png);
        // The peer tools are optional: where one is not installed, its check is left out and the
        // rest still runs.
        if (Have("pngcheck")) {
            const std::string out = Shell("pngcheck -v " + dir + "/ours.png 2>&1", &status);
            EXPECT_EQ(status, 0) << out;
        }
        if (Have("pngtopnm")) {
            const Bytes pgm = Shell("pngtopnm " + dir + "/ours.png 2>/dev/null", &status);
            EXPECT_EQ(status, 0);
            const Bytes head = "P5\n70 300\n255\n";
            EXPECT_EQ(pgm, head + rows);
        }
        if (Have("identify")) EXPECT_NE(Shell("identify " + dir + "/ours.png 2>&1").find("70x300"), std::string::npos);
        // Back through the chunk reader in random cuts (the signature and IHDR are the header's).
        const Bytes body = png.substr(8 + ihdr.size());
        Source back;
        for (size_t at = 0; at < body.size();) {
            // Pieces of 1 to 20 bytes can split the 8-byte chunk headers and the CRCs, so the
            // reader has to collect them across groups.
            const size_t n = std::min<size_t>(1 + rng() % 20, body.size() - at);
            back.groups.push_back({body.substr(at, n)});
            at += n;
        }
        Sink got;
        int32_t mark = -1;
        // The pipeline is built by hand because the test needs its dataError, which must be read
        // before the close.
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &back, 0, ICL_KIND_SOURCE, TRL_MSB) | TRL_OpenChunktoLZ77(p) |
                      ICL_AddTransToPipe(p, SinkProc, &got, 0, ICL_KIND_SINK, TRL_MSB),
                  0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        mark = p->dataError;
        ICL_ClosePipeLine(p);
        Bytes stream;
        for (const Bytes& b : Flat(got)) stream += b;
        EXPECT_EQ(stream, z);
        EXPECT_EQ(mark, 0);
    }
    // 8,193 stream bytes give IDATs of 8,192 and 1.
    Source src;
    src.groups.push_back({z.substr(0, 8193)});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenLZ77toCHK(p, table.data()); }), 0);
    Bytes all;
    for (const Bytes& b : Flat(sink)) all += b;
    // Two chunks with 12 bytes of framing each, their 8,192 and 1 data bytes, and the 12 bytes of
    // IEND: 8,229 in all.
    EXPECT_EQ(all.size(), 12 + 8192 + 12 + 1 + 12u);
    // The first chunk takes 8 + 8,192 + 4 = 8,204 bytes, so the second header starts there.
    EXPECT_EQ(all.substr(8204, 8), Be32(1) + "IDAT");
    // A save that names no table gets the same chunks from the PNG writer's own.
    Source again;
    again.groups.push_back({z.substr(0, 8193)});
    Sink own;
    ASSERT_EQ(RunPipe(again, own, [&](PipeLine* p) { return TRL_OpenLZ77toCHK(p, nullptr); }), 0);
    Bytes same;
    for (const Bytes& b : Flat(own)) same += b;
    EXPECT_EQ(same, all);
    std::filesystem::remove_all(dir);
}

TEST_F(PngChunks, BadCrcSetsTheMarkAndOtherChunksEnd) {
    // The first header comes without a CRC before it; an empty IDAT is skipped.
    Bytes body = Chunk("IDAT", "abc") + Chunk("IDAT", "") + Chunk("IDAT", "de") + Chunk("IEND", "");
    for (bool damage : {false, true}) {
        Bytes b = body;
        // The CRC follows 4 bytes of length, 4 of type and the 3 of "abc", so it begins at offset
        // 11.
        if (damage) b[11] ^= 1; // a byte of the first chunk's CRC
        Source src;
        src.groups.push_back({b});
        Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) | TRL_OpenChunktoLZ77(p) |
                      ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB),
                  0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        // A wrong CRC is reported through the mark alone: the run still returns 0 and the data
        // below comes through complete.
        EXPECT_EQ(p->dataError, damage ? 1 : 0);
        ICL_ClosePipeLine(p);
        Bytes got;
        for (const Bytes& x : Flat(sink)) got += x;
        EXPECT_EQ(got, "abcde");
    }
}

TEST_F(PngChunks, GifInterlacedLinesComeBackInOrder) {
    // The heights cover empty and partly filled passes: 1 fills just the first, 2 leaves the
    // second and third empty, and 9 puts a second row (8) into the first.
    for (int32_t n : {1, 2, 9, 10, 23}) {
        // Rows in GIF's order: 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
        std::vector<int32_t> order;
        for (int32_t y = 0; y < n; y += 8) order.push_back(y);
        for (int32_t y = 4; y < n; y += 8) order.push_back(y);
        for (int32_t y = 2; y < n; y += 4) order.push_back(y);
        for (int32_t y = 1; y < n; y += 2) order.push_back(y);
        Source src;
        // Each row is filled with a letter of its own, so a misplaced row shows. For 10 rows the
        // order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        for (int32_t y : order) src.groups.push_back({Bytes(3, char('A' + y))});
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenDeInterlace(p, n, 3); }), 0);
        std::vector<Bytes> want;
        for (int32_t y = 0; y < n; ++y) want.push_back(Bytes(3, char('A' + y)));
        EXPECT_EQ(Flat(sink), want) << n;
    }
}

} // namespace
