// PNG lines: PIL's and ImageMagick's PNGs (1 to 32 bits, 16-bit grey, Adam7) through the
// deflate decoder and the line filter equal PIL's pixels, pass by pass when interlaced; the
// plane joiner.
#include <random>

#include "mark_testutil.h"
#include "stage_harness.h"

using namespace marktest;

namespace {

// The test framework builds a new fixture object for each test, so the engine member exists before
// the test body runs and is destroyed after it.
class PngLines : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Gives an empty string for equal bytes, so a check against "" prints two sizes and an offset on
// failure instead of whole images. Where one input is the start of the other, the offset is the
// shorter length: "ab" and "abc" give 2.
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
    // The script leaves a list file and, for each name in it, the compressed stream (.idat) and
    // the expected pixels (.raw). All are read back from this folder, so it is removed only after
    // the last case.
    Shell("/usr/bin/python3 " + markkit::KitDir() + "/codec_fixtures.py png " + dir, &status);
    ASSERT_EQ(status, 0);
    std::istringstream list(ReadFile(dir + "/list"));
    int cases = 0;
    std::mt19937 rng(6);
    for (std::string line; std::getline(list, line);) {
        std::istringstream f(line);
        std::string name;
        int32_t w, h, bits, interlace;
        // A list line that does not parse is passed over without a failure here; the count checked
        // after the loop is what notices it.
        if (!(f >> name >> w >> h >> bits >> interlace)) continue;
        const Bytes z = ReadFile(dir + "/" + name + ".idat"), raw = ReadFile(dir + "/" + name + ".raw");
        // Each image runs twice, first as one piece and then in pieces of 1 to 50 bytes, so that
        // block headers, codes and filter bytes also fall across message borders.
        for (bool cut : {false, true}) {
            Source src;
            for (size_t at = 0; at < z.size();) {
                // The second argument holds the last piece to the bytes that remain, so the cursor
                // ends exactly at the stream's size.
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
            Bytes got;
            for (const Bytes& b : Flat(sink)) got += b;
            EXPECT_EQ(Diff(got, raw), "") << name << (cut ? " in cuts" : "");
        }
        ++cases;
    }
    // A fixture list that is empty or cut short would otherwise pass with few or no comparisons
    // made.
    EXPECT_EQ(cases, 10);
    std::filesystem::remove_all(dir);
}

TEST_F(PngLines, FilterEdges) {
    // 10 pixels of 1 bit: 2-byte lines; Up on the first line sees zeros; type 7 passes raw.
    Source src;
    // Three lines, each a filter byte and two data bytes. Up adds the zeros above and leaves 12
    // 34; Sub adds the byte to the left, so 01 01 becomes 01 and 01 + 01 = 02.
    src.groups.push_back({B({2, 0x12, 0x34, 1, 0x01, 0x01, 7, 0xAA, 0xBB})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 10, 1, 0, 0); }), 0);
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({0x12, 0x34}), B({0x01, 0x02}), B({0xAA, 0xBB})}));
    // An interlaced 1 x 1 image: pass 1 holds its pixel, then the stage stands in pass 7.
    Source one;
    // Adam7 puts the top left pixel in pass 1, and the other six passes of a 1 x 1 image are
    // empty. Empty passes carry no filter byte, so two input bytes are the whole image.
    one.groups.push_back({B({0, 0x42})});
    Sink s1;
    ASSERT_EQ(RunPipe(one, s1, [](PipeLine* p) { return TRL_OpenFilterLine(p, 1, 1, 8, 1, 0); }), 0);
    EXPECT_EQ(Flat(s1), (std::vector<Bytes>{B({0x42})}));
    // Unfiltered modes only cut lines.
    Source plain;
    // 16 pixels of 1 bit are 2 bytes, and no filter byte is taken from the input. The middle line,
    // 3 4, has its bytes in different groups, so the stage must carry a part line over.
    plain.groups.push_back({B({1, 2, 3})});
    plain.groups.push_back({B({4, 5, 6})});
    Sink s2;
    ASSERT_EQ(RunPipe(plain, s2, [](PipeLine* p) { return TRL_OpenFilterLine(p, 3, 16, 1, 0, 1); }), 0);
    EXPECT_EQ(Flat(s2), (std::vector<Bytes>{B({1, 2}), B({3, 4}), B({5, 6})}));
    // Refused depths and widths.
    PipeLine* p = ICL_OpenPipeLine();
    // The depth of 3 bits and the width of 128,001 pixels are each tried with the other arguments
    // acceptable, so each refusal has a single cause.
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 10, 3, 0, 0), -1);
    EXPECT_EQ(TRL_OpenFilterLine(p, 1, 128001, 8, 0, 0), -1);
    ICL_ClosePipeLine(p);
}

TEST_F(PngLines, FailedSendsAreReported) {
    Source src;
    src.groups.push_back({B({0, 1, 2, 0, 3, 4})});
    Sink sink;
    // The sink's error must come out of the run unchanged, not as 0 or as a general failure code.
    sink.answer = -7;
    EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 2, 2, 8, 0, 0); }), -7);
}

TEST_F(PngLines, DePlaneJoinsBits) {
    Source src;
    src.groups.push_back({B({0x80, 0x00, 0x80})});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenDePlane(p, 3, 1, 1, 2); }), 0);
    // The top bits of the three plane bytes are 1, 0 and 1, which join to binary 101, or 5; the
    // next bits are all 0 and give the second pixel. As 101 reads the same both ways, this case
    // does not tell the order of the planes.
    EXPECT_EQ(Flat(sink), (std::vector<Bytes>{B({5, 0})}));
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenDePlane(p, 8, 1, 1, 8), 0);
    // With 8 as the first count the opener answers 0 and yet the pipeline must have no current
    // stage; a count of 5 with the same other arguments is refused.
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr);
    EXPECT_EQ(TRL_OpenDePlane(p, 5, 1, 1, 8), -1);
    ICL_ClosePipeLine(p);
}

} // namespace

namespace {

// The CRC-32 that PNG uses, worked bit by bit with the reflected polynomial, a start value of all
// ones and a final inversion. It shares no code with the chunk writer, so it can check the
// writer's results. The text "123456789" gives CBF43926.
uint32_t Crc(const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : b) {
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
        // change the upper 24 bits of the register too.
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Entry n is what eight shifts make of the byte n, without the start value and the final
// inversion, which belong to the user of the table. For n = 128, seven shifts bring the bit down
// to 1 and the eighth gives EDB88320.
std::vector<uint32_t> CrcTable() {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

// Most significant byte first, as PNG stores its numbers: 8192 becomes 00 00 20 00. The top byte
// needs no mask because the shift of an unsigned value leaves only 8 bits.
Bytes Be32(uint32_t v) { return B({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }

// The length counts the data alone, while the CRC covers type and data but not the length. A chunk
// is therefore 12 bytes longer than its data, and an empty IEND is exactly 12 bytes.
Bytes Chunk(const std::string& type, const Bytes& data) { return Be32(uint32_t(data.size())) + type + data + Be32(Crc(type + data)); }

class PngChunks : public ::testing::Test {
protected:
    EngineWithMark engine;
};

// Our chunks behind a test IHDR: pngcheck and the peers read the PNG, and our chunk reader
// gives the stream back in any cut.
TEST_F(PngChunks, WrittenChunksReadBack) {
    std::mt19937 rng(3);
    const int32_t w = 70, h = 300;
    Bytes rows, filtered;
    for (int32_t y = 0; y < h; ++y) {
        // Filter type 0 leaves a line as it is, so the rows a PNG reader gives must equal the
        // unfiltered bytes kept beside these.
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
    // Level 0 stores without compressing, so the stream is a little longer than its 300 x 71 =
    // 21,300 input bytes. That is enough for two full IDATs and a third, shorter one.
    Shell("/usr/bin/python3 -c \"import zlib,sys; open(sys.argv[2],'wb').write(zlib.compress(open(sys.argv[1],'rb').read(),0))\" " +
              dir + "/f " + dir + "/z",
          &status);
    ASSERT_EQ(status, 0);
    const Bytes z = ReadFile(dir + "/z");
    ASSERT_GT(z.size(), 16384u);
    // The chunk writer gets a bare pointer to these entries, so the vector is declared outside the
    // loop and outlives each run that uses it.
    const std::vector<uint32_t> table = CrcTable();
    // The first message fills one chunk exactly, then goes one byte beyond it, then holds the
    // whole stream; in the last case no second group is added.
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
        // The five bytes after width and height are depth 8, colour type 0 (grey), and zeros for
        // compression, filter method and no interlacing.
        const Bytes ihdr = Chunk("IHDR", Be32(uint32_t(w)) + Be32(uint32_t(h)) + B({8, 0, 0, 0, 0}));
        const Bytes png = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) + ihdr + chunks;
        WriteFile(dir + "/ours.png", png);
        if (Have("pngcheck")) {
            const std::string out = Shell("pngcheck -v " + dir + "/ours.png 2>&1", &status);
            EXPECT_EQ(status, 0) << out;
        }
        if (Have("pngtopnm")) {
            // The messages on the error stream are dropped because the standard output is compared
            // byte for byte with the image.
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
            // Pieces of 1 to 20 bytes split the 8-byte chunk headers and the 4-byte CRCs across
            // messages, which the reader has to put together again.
            const size_t n = std::min<size_t>(1 + rng() % 20, body.size() - at);
            back.groups.push_back({body.substr(at, n)});
            at += n;
        }
        Sink got;
        int32_t mark = -1;
        // The pipeline is built by hand here because its data error mark has to be read after the
        // copy and before the pipeline is closed.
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
    // Two IDATs and the IEND each add 12 bytes to their data: 8,204 + 13 + 12 = 8,229. The second
    // chunk therefore starts at offset 8,204, where its length and type are checked next.
    EXPECT_EQ(all.size(), 12 + 8192 + 12 + 1 + 12u);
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
        // The first chunk has its length at 0 to 3, its type at 4 to 7 and "abc" at 8 to 10, so
        // offset 11 is where the CRC begins. The data stays whole.
        if (damage) b[11] ^= 1; // a byte of the first chunk's CRC
        Source src;
        src.groups.push_back({b});
        Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) | TRL_OpenChunktoLZ77(p) |
                      ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB),
                  0);
        // A wrong CRC does not stop the copy: the answer is still 0 and all five data bytes
        // arrive, and only the mark tells of the damage.
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        EXPECT_EQ(p->dataError, damage ? 1 : 0);
        ICL_ClosePipeLine(p);
        Bytes got;
        for (const Bytes& x : Flat(sink)) got += x;
        EXPECT_EQ(got, "abcde");
    }
}

TEST_F(PngChunks, GifInterlacedLinesComeBackInOrder) {
    // Small heights leave some passes without rows: 1 has only the first pass, and 2 has only the
    // first and the last. For 10 the rows arrive as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (int32_t n : {1, 2, 9, 10, 23}) {
        // Rows in GIF's order: 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
        std::vector<int32_t> order;
        for (int32_t y = 0; y < n; y += 8) order.push_back(y);
        for (int32_t y = 4; y < n; y += 8) order.push_back(y);
        for (int32_t y = 2; y < n; y += 4) order.push_back(y);
        for (int32_t y = 1; y < n; y += 2) order.push_back(y);
        Source src;
        // Each row is three copies of a letter that names its place, from A for row 0 to W for row
        // 22, so a row put in the wrong place shows in the comparison.
        for (int32_t y : order) src.groups.push_back({Bytes(3, char('A' + y))});
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenDeInterlace(p, n, 3); }), 0);
        std::vector<Bytes> want;
        for (int32_t y = 0; y < n; ++y) want.push_back(Bytes(3, char('A' + y)));
        EXPECT_EQ(Flat(sink), want) << n;
    }
}

class PngWriter : public ::testing::Test {
protected:
    EngineWithMark engine;
    std::string dir = TempDir("pngwrite");
    // This runs even when a fatal assertion has left the test body early, so the folder does not
    // stay behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// Lines through the deflate writer (and the chunk writer when `chunks`); the pieces sent.
int32_t Write(const std::vector<Bytes>& lines, uint8_t noPrefix, bool chunks, std::vector<Bytes>* out,
              int32_t answer = 0) {
    Source src;
    for (const Bytes& l : lines) src.groups.push_back({l});
    Sink sink;
    sink.answer = answer;
    const int32_t r = RunPipe(src, sink, [&](PipeLine* p) {
        int32_t a = TRL_OpenRAWtoLZ77(p, noPrefix);
        // The chunk writer is opened only after the deflate writer was accepted; a refusal goes
        // back as it is, and without chunks the 0 does.
        return a == 0 && chunks ? TRL_OpenLZ77toCHK(p, nullptr) : a;
    });
    *out = Flat(sink);
    return r;
}

Bytes Joined(const std::vector<Bytes>& v) {
    Bytes s;
    for (const Bytes& b : v) s += b;
    return s;
}

// The same seed gives the same rows on each run. About two bytes in three follow a slow pattern
// that compresses and the rest are noise, which keeps the output large enough for several pieces.
std::vector<Bytes> Rows(int32_t count, int32_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < count; ++y) {
        Bytes r;
        for (int32_t x = 0; x < bytes; ++x) r.push_back(char(rng() % 3 ? (x / 9 + y / 5) * 17 : rng()));
        rows.push_back(r);
    }
    return rows;
}

// The stream is the library's own for the same calls: python's zlib with level -1, method 8,
// 15 window bits, memory level 8, strategy 0, the filter byte and the line, a partial flush
// after each line and a finish. Pieces are 4,096 bytes but the last; switch 1 writes no
// filter bytes.
TEST_F(PngWriter, LinesBecomeTheLibrarysStream) {
    const std::vector<Bytes> rows = Rows(230, 301, 5);
    // Only the value 1 leaves the filter byte out. 7 must behave as 0 does, since the switch is
    // compared with 1 and not taken as true or false.
    for (uint8_t noPrefix : {uint8_t(0), uint8_t(1), uint8_t(7)}) {
        SCOPED_TRACE(int(noPrefix));
        std::vector<Bytes> pieces;
        ASSERT_EQ(Write(rows, noPrefix, false, &pieces), 0);
        ASSERT_GT(pieces.size(), 2u);
        // The partial flush after each line must not send a short piece: output leaves during the
        // lines only when the buffer is full, and the remainder at the end message.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) ASSERT_EQ(pieces[i].size(), 4096u) << i;
        const Bytes z = Joined(pieces);
        Bytes lines;
        for (const Bytes& r : rows) lines += r;
        WriteFile(dir + "/z", z);
        WriteFile(dir + "/lines", lines);
        int status = -1;
        const std::string py = std::string("import zlib,sys\n"
                                           "d=open(sys.argv[1],'rb').read()\n"
                                           "c=zlib.compressobj(-1,8,15,8,0)\n"
                                           "o=b''\n"
                                           "for i in range(0,len(d),301):\n"
                                           "    o+=c.compress(b'' if sys.argv[2]=='1' else b'\\0')+c.compress(d[i:i+301])+c.flush(zlib.Z_PARTIAL_FLUSH)\n"
                                           "o+=c.flush()\n"
                                           "sys.stdout.buffer.write(o)\n");
        WriteFile(dir + "/same.py", py);
        const Bytes same = Shell("/usr/bin/python3 " + dir + "/same.py " + dir + "/lines " + std::to_string(noPrefix), &status);
        ASSERT_EQ(status, 0);
        // Equality is tested as a plain truth value so that a failure prints the two sizes and not
        // the binary streams.
        EXPECT_TRUE(z == same) << z.size() << " and " << same.size();
        const Bytes back = Shell("/usr/bin/python3 -c \"import zlib,sys; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))\" " +
                                 dir + "/z", &status);
        ASSERT_EQ(status, 0);
        Bytes want;
        for (const Bytes& r : rows) want += (noPrefix == 1 ? Bytes() : Bytes(1, '\0')) + r;
        EXPECT_TRUE(back == want) << back.size() << " and " << want.size();
    }
    // No line at all is still a whole stream.
    std::vector<Bytes> pieces;
    // With no data message, the end message alone makes the compressor write its header and an
    // empty final block, which must unpack to 0 bytes.
    ASSERT_EQ(Write({}, 0, false, &pieces), 0);
    WriteFile(dir + "/empty", Joined(pieces));
    int status = -1;
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"import zlib,sys; print(len(zlib.decompress(open(sys.argv[1],'rb').read())))\" " + dir + "/empty", &status), "0\n");
    EXPECT_EQ(status, 0);
}

// The writers behind a test IHDR: pngcheck passes the file and pngtopnm and identify read
// the rows back, 1-bit, grey, RGB and 16-bit RGB alike; IDATs hold 8,192 bytes but the last.
TEST_F(PngWriter, OurPngsReadInThePeers) {
    for (const char* t : {"pngcheck", "pngtopnm", "identify"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    struct Case {
        const char* what;
        int32_t width, depth, type, channels;
        const char* magic;
    } cases[] = {
        {"bilevel", 301, 1, 0, 1, "P4"}, {"grey", 173, 8, 0, 1, "P5"}, {"rgb", 211, 8, 2, 3, "P6"},
        {"rgb16", 97, 16, 2, 3, "P6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t h = 257;
        // Bits are rounded up to whole bytes: 301 pixels of 1 bit give 308 / 8 = 38 bytes, and 97
        // pixels of 16-bit RGB give 582.
        const int32_t bytes = (c.width * c.depth * c.channels + 7) / 8;
        const std::vector<Bytes> rows = Rows(h, bytes, uint32_t(c.width));
        std::vector<Bytes> pieces;
        ASSERT_EQ(Write(rows, 0, true, &pieces), 0);
        const Bytes chunks = Joined(pieces);
        const Bytes ihdr = Chunk("IHDR", Be32(uint32_t(c.width)) + Be32(uint32_t(h)) + B({c.depth, c.type, 0, 0, 0}));
        const Bytes png = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) + ihdr + chunks;
        const std::string f = dir + "/" + c.what + ".png";
        WriteFile(f, png);
        int status = -1;
        const std::string check = Shell("pngcheck -v " + f + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        // Every IDAT but the last is full.
        size_t at = 0, idats = 0;
        // The IEND left after the last IDAT keeps these reads inside the string; substr throws
        // when its start lies past the end.
        while (chunks.substr(at + 4, 4) == "IDAT") {
            const uint32_t n = uint32_t(uint8_t(chunks[at])) << 24 | uint32_t(uint8_t(chunks[at + 1])) << 16 |
                               uint32_t(uint8_t(chunks[at + 2])) << 8 | uint8_t(chunks[at + 3]);
            at += 12 + n;
            // The offset already stands at the next chunk, so the length just read is held to
            // 8,192 only when another IDAT follows.
            if (chunks.substr(at + 4, 4) == "IDAT") EXPECT_EQ(n, 8192u);
            ++idats;
        }
        EXPECT_GT(idats, 1u);
        EXPECT_EQ(chunks.substr(at), Chunk("IEND", ""));
        // PBM has no line for the greatest value, while the other two formats do. 16-bit samples
        // are stored high byte first in both PNG and PPM, so those rows compare without swapping.
        Bytes want = std::string(c.magic) + "\n" + std::to_string(c.width) + " " + std::to_string(h) + "\n" +
                     (c.depth == 1 ? "" : c.depth == 16 ? "65535\n" : "255\n");
        // PBM's 1 is black, PNG's 0; PBM pads its rows with zeros.
        const uint8_t pad = uint8_t(0xFF << ((8 - c.width % 8) % 8));
        // Only 1-bit rows are inverted, and only their last byte is masked. For 301 pixels, 5 bits
        // of that byte are used and the mask is F8; a width divisible by 8 would give FF and keep
        // it whole.
        for (const Bytes& r : rows)
            for (size_t i = 0; i < r.size(); ++i)
                want += c.depth != 1 ? r[i] : char(~r[i] & (i + 1 == r.size() ? pad : 0xFF));
        const Bytes got = Shell("pngtopnm " + f + " 2>/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(got == want) << got.size() << " and " << want.size();
        EXPECT_EQ(Shell("identify -format '%w %h' " + f + " 2>/dev/null"), std::to_string(c.width) + " " + std::to_string(h));
        // The checker reports bits per pixel and not per sample, so 16-bit RGB is expected as
        // 48-bit.
        EXPECT_NE(check.find(std::to_string(c.width) + " x " + std::to_string(h) + " image, " +
                             std::to_string(c.depth * c.channels) + "-bit"),
                  std::string::npos)
            << check;
    }
}

// A sink that fails stops the writer with its error; without the compression library the
// writer is refused at its opening instead of waiting for input that is never taken.
TEST_F(PngWriter, FailuresAreReported) {
    std::vector<Bytes> pieces;
    // The 40 rows of 2,000 bytes hold enough noise to fill the output buffer many times, so the
    // sink's error comes back while lines are still being written.
    EXPECT_EQ(Write(Rows(40, 2000, 9), 0, false, &pieces, -7), -7);
    EXPECT_EQ(Write(Rows(40, 2000, 9), 0, true, &pieces, -7), -7);
    const std::string engineDir = dir + "/engine";
    std::filesystem::create_directories(engineDir);
    // The new engine folder holds a link to this one module and nothing else, so the compression
    // library is not to be found there.
    std::filesystem::create_symlink(std::string(VX_ENGINE_DIR) + "/VX2_mark.so", engineDir + "/VX2_mark.so");
    os::folders::SetEngine(engineDir);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    PipeLine* p = ICL_OpenPipeLine();
    // The forwarding entry answers 0, which equals Z_OK, so the answer alone looks like success;
    // the refusal rests on the stream's inner state still being null. It comes before a stage is
    // added, hence the check that the pipeline has none.
    EXPECT_EQ(TRL_OpenRAWtoLZ77(p, 0), -1);
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr);
    ICL_ClosePipeLine(p);
    // Nothing reads this object; it is here for what its construction does, after the test has
    // pointed the engine at a folder that TearDown deletes.
    EngineWithMark back;
}

} // namespace
