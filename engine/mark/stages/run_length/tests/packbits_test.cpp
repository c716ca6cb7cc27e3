// PackBits coders, line cutting, tiles and the record index; libtiff's tiffcp is the
// oracle for the coded strips both ways.
#include <random>

#include "mark_testutil.h"

using namespace marktest;

namespace {

class PackBits : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so no test sees the engine object of
    // another.
    EngineWithMark engine;
};

// Codes one line by itself. The coder takes its length in pixels of one bit, hence the factor 8,
// and returns the number of coded bytes, to which the roomy buffer is cut.
Bytes Encode(const Bytes& line) {
    Bytes out(line.size() * 2 + 16, '\0');
    int32_t n = TRL_MSB_to_PBIT(reinterpret_cast<const uint8_t*>(line.data()), reinterpret_cast<uint8_t*>(out.data()),
                                int32_t(line.size() * 8));
    return out.substr(0, size_t(n));
}

TEST_F(PackBits, EncoderPackets) {
    // A header byte is signed: 0xFE is -2 and repeats the next byte 1 + 2 = 3 times, while 0x01
    // announces 1 + 1 = 2 literal bytes.
    EXPECT_EQ(Encode(B({0x41, 0x41, 0x41, 0x42, 0x43})), B({0xFE, 0x41, 0x01, 0x42, 0x43}));
    // A packet gives at most 128 bytes, so 200 splits into 0x81 (-127, 128 bytes) and 0xB9 (-71,
    // 72 bytes).
    EXPECT_EQ(Encode(Bytes(200, 'x')), B({0x81, 'x', 0xB9, 'x'}));
    EXPECT_EQ(Encode(B({7})), B({0x00, 7}));
    // No two neighbours are equal, so only literals fit: header 127 for 128 bytes, then header 1
    // for the last two.
    Bytes lit;
    for (int i = 0; i < 130; ++i) lit.push_back(char(i));
    EXPECT_EQ(Encode(lit), B({127}) + lit.substr(0, 128) + B({1}) + lit.substr(128));
}

// Walks the packets of one coded line: the line they give, or "bad" for a packet that has
// no data, is cut short or is the -128 that the coder never writes.
Bytes Packets(const Bytes& coded) {
    Bytes line;
    for (size_t at = 0; at < coded.size();) {
        // The cast brings back the sign: 0x81 reads as -127 and not as 129.
        const int n = int8_t(coded[at++]);
        if (n == -128) return "bad";
        if (n >= 0) {
            // The packet needs n + 1 bytes after its header; without this test substr would
            // quietly return a shorter piece and hide the cut.
            if (at + size_t(n) + 1 > coded.size()) return "bad";
            line += coded.substr(at, size_t(n) + 1);
            at += size_t(n) + 1;
        } else {
            if (at >= coded.size()) return "bad";
            // A run header n stands for 1 - n copies, from 2 for -1 to 128 for -127.
            line += Bytes(size_t(1 - n), coded[at++]);
        }
    }
    return line;
}

// A full packet of 128 bytes that closes the line is its last packet: nothing follows it.
TEST_F(PackBits, LinesEndingOnAFullPacketGetNoStrayPacket) {
    EXPECT_EQ(Encode(Bytes(128, 'x')), B({0x81, 'x'}));
    // Two full runs end the line exactly at 256, so four bytes are the whole output.
    EXPECT_EQ(Encode(Bytes(256, 0)), B({0x81, 0, 0x81, 0}));
    Bytes alternating;
    // 0xAA and 0x55 in turn never repeat, which forces two full literal packets.
    for (int i = 0; i < 256; ++i) alternating.push_back(char(i & 1 ? 0x55 : 0xAA));
    EXPECT_EQ(Encode(alternating), B({127}) + alternating.substr(0, 128) + B({127}) + alternating.substr(128));
    // Lines of every length around the packet sizes, of runs, literals and both.
    for (size_t n = 1; n <= 400; ++n) {
        // Kind 0 is one long run and kind 1 counts upwards without repeats. Kind 2 is a run of
        // 130, just over a full packet, followed by literals; kind 3 is 126 literals, just under
        // one, followed by a run of nines.
        for (int kind = 0; kind < 4; ++kind) {
            Bytes line;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t v = kind == 0 ? 0xFF : kind == 1 ? uint8_t(i) : kind == 2 ? uint8_t(i < 130 ? 7 : i)
                                                                                         : uint8_t(i < 126 ? i : 9);
                line.push_back(char(v));
            }
            // Packets gives "bad" for a stray header without data, so the comparison checks the
            // form of the packets as well as the bytes they stand for.
            ASSERT_EQ(Packets(Encode(line)), line) << n << " kind " << kind;
        }
    }
}

TEST_F(PackBits, BufferDecoderCarriesCutCodesAndNeverOverruns) {
    // The input ends right after the header of a 6-byte literal.
    const Bytes first = B({0x05});
    uint8_t dst[300];
    int32_t used = -1, made = -1, carry = 0;
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(first.data()), dst, 1, 100, &used, &made, &carry), 0);
    // The pending code comes back as 0x100 plus the header byte, which keeps it apart from 0, the
    // value for nothing pending.
    EXPECT_EQ(carry, 0x105);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(made, 0);
    // The first six bytes complete the literal begun by the earlier call, by way of the same carry
    // variable; 0xFF (-1) then gives two nines, eight bytes in all.
    const Bytes rest = B({1, 2, 3, 4, 5, 6, 0xFF, 9});
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(rest.data()), dst, 8, 100, &used, &made, &carry), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst), size_t(made)), B({1, 2, 3, 4, 5, 6, 9, 9}));
    EXPECT_EQ(carry, 0);
    // -128 is a no-op, as in TIFF.
    const Bytes noop = B({0x80, 0xFE, 7});
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(noop.data()), dst, 3, 100, &used, &made, &carry), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst), size_t(made)), B({7, 7, 7}));
    // A run of 128 into 10 bytes: the rest waits in the carry, the buffer is not passed.
    const Bytes run = B({0x81, 5, 0x01, 8, 9});
    // The fill value makes a write past the tenth byte visible in dst[10].
    memset(dst, 0xEE, sizeof dst);
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(run.data()), dst, 5, 10, &used, &made, &carry), 0);
    EXPECT_EQ(made, 10);
    EXPECT_EQ(dst[10], 0xEE);
    EXPECT_NE(carry, 0);
    int32_t total = made;
    // The first ten bytes are copied out now because the next call writes to dst from its start
    // again.
    Bytes all(reinterpret_cast<char*>(dst), 10);
    // Decoding goes on from the first unused input byte. The second call owes 118 bytes of the run
    // and the two literals, 120 in all, which fit into its 200.
    const Bytes tail = run.substr(size_t(used));
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(tail.data()), dst, int32_t(tail.size()), 200, &used,
                              &made, &carry), 0);
    all += Bytes(reinterpret_cast<char*>(dst), size_t(made));
    total += made;
    EXPECT_EQ(total, 130);
    EXPECT_EQ(all, Bytes(128, 5) + B({8, 9}));
    // A literal cut by the destination goes on with the next call.
    const Bytes lit = B({0x04, 1, 2, 3, 4, 5});
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(lit.data()), dst, 6, 2, &used, &made, &carry), 0);
    EXPECT_EQ(made, 2);
    // Header 4 means five literals; two are out, so three are owed, and 512 marks the carry as a
    // literal already begun.
    EXPECT_EQ(carry, 3 + 512);
    // The pointer and the length are worked out from the old value of used before the call stores
    // a new one.
    ASSERT_EQ(TRL_PBIT_to_MSB(reinterpret_cast<const uint8_t*>(lit.data() + used), dst, 6 - used, 10, &used, &made,
                              &carry), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst), size_t(made)), B({3, 4, 5}));
}

TEST_F(PackBits, DecodingStageAcrossCutsAndRestartPoints) {
    std::mt19937 rng(3);
    // 37 bytes a line at one bit a pixel.
    const int32_t pixels = 8 * 37, lines = 150;
    Bytes rows, coded;
    for (int32_t y = 0; y < lines; ++y) {
        Bytes line(37, '\0');
        // About one byte in three is random and the others are 0, so the lines mix short runs and
        // literals. The fixed seed gives the same data each time.
        for (auto& ch : line) ch = char(rng() % 3 == 0 ? rng() : 0);
        rows += line;
        // Each line is coded alone, so no packet crosses a line end.
        coded += Encode(line);
    }
    coded.insert(0, B({0x80})); // a no-op before the first code
    // Random message cuts.
    Source src{{}, TRL_PBIT};
    for (size_t at = 0; at < coded.size();) {
        // Pieces of 1 to 40 bytes can part a header from its data or a literal in the middle, so
        // the stage has to carry its state from message to message.
        size_t n = std::min<size_t>(1 + rng() % 40, coded.size() - at);
        src.groups.push_back({coded.substr(at, n)});
        at += n;
    }
    // A store in sub-strip mode takes a restart point every 64 lines.
    OBJ_Object* store = RSL_AllocRast(pixels, lines, pixels, 1);
    ASSERT_NE(store, nullptr);
    RSL_Rect whole{0, pixels - 1, 0, lines - 1};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_WRITE | RSL_OPEN_WHOLE);
    ASSERT_NE(h, nullptr);
    // The store gets the complete coded data as one block; the same handle then goes to the
    // decoding stage, and the restart points are read back from it.
    ASSERT_EQ(RSL_AddBlock(h, 0, int32_t(coded.size()), coded.data()), 0);
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenPBITtoMSB(p, pixels, 1, h); }), 0);
    Bytes got;
    for (auto& b : Flat(sink)) got += b;
    EXPECT_EQ(got, rows);
    std::vector<int32_t> restart;
    for (RSL_SS* s = RSL_GetRSLCon(h)->slots[0].firstSS; s; s = s->next) restart.push_back(s->firstLine);
    EXPECT_NE(std::find(restart.begin(), restart.end(), 64), restart.end());
    EXPECT_NE(std::find(restart.begin(), restart.end(), 128), restart.end());
    RSL_CloseRast(h);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST_F(PackBits, CuttingTilesAndTheIndex) {
    // RAW to MSB: 7 + 13 bytes into lines of 10.
    Source raw{{{Bytes("abcdefg")}, {Bytes("hijklmnopqrst")}}, TRL_MSB};
    Sink rs;
    // 80 pixels of one bit make 10 bytes, so the first line takes three bytes from the second
    // message.
    ASSERT_EQ(RunPipe(raw, rs, [](PipeLine* p) { return TRL_OpenRAWtoMSB(p, 80, 1); }), 0);
    EXPECT_EQ(Flat(rs), (std::vector<Bytes>{"abcdefghij", "klmnopqrst"}));
    // RAW to TILE: three tiles of 4 bytes; the third holds 2 bytes and 2 zeros per row.
    Source lines{{{Bytes("0123456789")}, {Bytes("ABCDEFGHIJ")}}, TRL_MSB};
    Sink ts;
    ts.per = 3;
    ASSERT_EQ(RunPipe(lines, ts, [](PipeLine* p) { return TRL_OpenRAWtoTILE(p, 10, 4, 2); }), 0);
    ASSERT_GE(ts.got.size(), 1u);
    // Each tile holds its piece of the upper row, then that of the lower one. The last needs an
    // explicit length, since its zeros would end a plain C string.
    EXPECT_EQ(ts.got[0], (Group{"0123ABCD", "4567EFGH", Bytes("89\0\0IJ\0\0", 8)}));
    // Get a tile: 100 x 100 in 64 x 64 tiles passes four and ends at the fifth.
    Source tiles{{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}, TRL_MSB};
    Sink gs;
    // 100 pixels need two tiles of 64 in each direction, 2 x 2 = 4, so inputs "5" and "6" do not
    // come out.
    ASSERT_EQ(RunPipe(tiles, gs, [](PipeLine* p) { return TRL_OpenGetaTile(p, 100, 100, 64, 64); }), 0);
    EXPECT_EQ(Flat(gs).size(), 4u);
    // The index: three records of two messages of five bytes, the last one short.
    Source recs{{{"aaaaa"}, {"bbbbb"}, {"ccccc"}, {"ddddd"}, {"eeeee"}}, TRL_MSB};
    Sink is;
    // The -1 marks entries that were not written; the fourth is there to show that the stage stops
    // after three records.
    int32_t offsets[4] = {-1, -1, -1, -1}, sizes[4] = {-1, -1, -1, -1};
    ASSERT_EQ(RunPipe(recs, is, [&](PipeLine* p) { return TRL_OpenRecordIndex(p, 3, offsets, sizes, 2); }), 0);
    // Two messages of five bytes make a record, hence steps of 10; the fifth message alone is the
    // third record, of 5 bytes.
    EXPECT_EQ(std::vector<int32_t>(offsets, offsets + 3), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 3), (std::vector<int32_t>{10, 10, 5}));
    EXPECT_EQ(offsets[3], -1);
    // The index is only noted on the way: all five messages still arrive.
    EXPECT_EQ(Flat(is).size(), 5u);
}

// A little-endian TIFF of one image: strips as given, PackBits or none.
Bytes MakeTiff(int32_t width, int32_t length, int32_t bits, int32_t rowsPerStrip, const std::vector<Bytes>& strips,
               int32_t compression) {
    Bytes data;
    std::vector<uint32_t> offs, counts;
    for (const Bytes& s : strips) {
        // Strip data start right behind the 8-byte file header, so an offset is 8 plus what has
        // been gathered so far.
        offs.push_back(uint32_t(8 + data.size()));
        counts.push_back(uint32_t(s.size()));
        data += s;
        // A zero byte keeps the next strip, and in the end the directory, at an even offset. The
        // count was taken before it and leaves the padding out.
        if (data.size() & 1) data.push_back('\0');
    }
    auto u16 = [](Bytes& b, uint32_t v) { b.push_back(char(v)); b.push_back(char(v >> 8)); };
    auto u32 = [&](Bytes& b, uint32_t v) { u16(b, v & 0xFFFF); u16(b, v >> 16); };
    Bytes out = "II";
    u16(out, 42);
    const uint32_t ifd = uint32_t(8 + data.size());
    // The arrays follow the directory: 2 bytes for the entry count, 9 entries of 12 bytes and 4
    // for the next directory. The 9 has to match the list below, or the offsets in entries 273 and
    // 279 point to the wrong place.
    const uint32_t arrays = ifd + 2 + 9 * 12 + 4;
    u32(out, ifd);
    out += data;
    const uint32_t n = uint32_t(strips.size());
    struct E { uint16_t tag, type; uint32_t count, value; };
    // Entries must stay in ascending tag order. With one strip the offset and count sit in the
    // entry itself; with four, the entries point to arrays, and the counts begin 16 bytes after
    // the offsets.
    std::vector<E> e{{256, 4, 1, uint32_t(width)}, {257, 4, 1, uint32_t(length)}, {258, 3, 1, uint32_t(bits)},
                     {259, 3, 1, uint32_t(compression)}, {262, 3, 1, 1},
                     {273, 4, n, n == 1 ? offs[0] : arrays}, {277, 3, 1, 1}, {278, 4, 1, uint32_t(rowsPerStrip)},
                     {279, 4, n, n == 1 ? counts[0] : arrays + 4 * n}};
    u16(out, uint16_t(e.size()));
    for (const E& x : e) {
        u16(out, x.tag);
        u16(out, x.type);
        u32(out, x.count);
        // A 16-bit value fills the first two bytes of the 4-byte value field, and zeros fill the
        // rest.
        if (x.type == 3 && x.count == 1) {
            u16(out, x.value);
            u16(out, 0);
        } else {
            u32(out, x.value);
        }
    }
    // A next-directory offset of 0 says that this image is the only one.
    u32(out, 0);
    if (n > 1) {
        for (uint32_t o : offs) u32(out, o);
        for (uint32_t c : counts) u32(out, c);
    }
    return out;
}

// Strips of a TIFF (python reads the directory), one message each.
std::vector<Bytes> Strips(const std::string& file, const std::string& dir) {
    const std::string script = dir + "/strips.py";
    // The script writes each strip as a 4-byte little-endian length and then its bytes, the
    // framing that the loop below takes apart.
    WriteFile(script, "import struct,sys\n"
                      "d=open(sys.argv[1],'rb').read()\n"
                      "e='<' if d[:2]==b'II' else '>'\n"
                      "off=struct.unpack(e+'I',d[4:8])[0]\n"
                      "n=struct.unpack(e+'H',d[off:off+2])[0]\n"
                      "tags={}\n"
                      "for i in range(n):\n"
                      "  t,ty,c,v=struct.unpack(e+'HHI4s',d[off+2+12*i:off+14+12*i])\n"
                      "  size={3:2,4:4}[ty]\n"
                      "  raw=v if c*size<=4 else d[struct.unpack(e+'I',v)[0]:][:c*size]\n"
                      "  tags[t]=list(struct.unpack(e+('H' if ty==3 else 'I')*c,raw[:c*size]))\n"
                      "out=sys.stdout.buffer\n"
                      "for o,c in zip(tags[273],tags[279]): out.write(struct.pack('<I',c)+d[o:o+c])\n");
    Bytes all = Shell("/usr/bin/python3 " + script + " " + file);
    std::vector<Bytes> out;
    for (size_t at = 0; at + 4 <= all.size();) {
        // memcpy reads the length without asking for alignment; the step of 4 + n then leads to
        // the next one.
        uint32_t n;
        memcpy(&n, all.data() + at, 4);
        out.push_back(all.substr(at + 4, n));
        at += 4 + n;
    }
    return out;
}

TEST_F(PackBits, StripsOfTiffcpDecodeAndOurStripsPassLibtiff) {
    if (!Have("tiffcp") || !Have("convert") || !Have("tiffcmp")) GTEST_SKIP() << "libtiff-tools or ImageMagick missing";
    const std::string dir = TempDir("pbit");
    // 203 is no multiple of 8, so a bilevel row is 26 bytes with 5 bits of padding. In strips of
    // 16 rows, 57 rows give three full strips and one of 9.
    const int32_t W = 203, H = 57;
    // Seeded noise gives literals and short runs, while the solid block and the 40 equal grey
    // columns give longer runs.
    WriteFile(dir + "/make.py", "import numpy as np\n"
                                "rng=np.random.default_rng(9)\n"
                                "b=(rng.random((" + std::to_string(H) + "," + std::to_string(W) + "))<0.2).astype(np.uint8)\n"
                                "b[10:30,20:120]=1\n"
                                "open('" + dir + "/a.pbm','wb').write(b'P4\\n%d %d\\n'%(b.shape[1],b.shape[0])+np.packbits(b,axis=1).tobytes())\n"
                                "g=(rng.integers(0,4,b.shape)*60).astype(np.uint8)\n"
                                "g[:,50:90]=200\n"
                                "open('" + dir + "/a.pgm','wb').write(b'P5\\n%d %d\\n255\\n'%(b.shape[1],b.shape[0])+g.tobytes())\n");
    int status = -1;
    Shell("/usr/bin/python3 " + dir + "/make.py", &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* image;
        int32_t bits;
        const char* rows;
    } cases[] = {{"a.pbm", 1, ""}, {"a.pbm", 1, "-r 16"}, {"a.pgm", 8, ""}, {"a.pgm", 8, "-r 16"}};
    for (const Case& c : cases) {
        const std::string tag = std::string(c.image) + " " + c.rows;
        Shell("convert " + dir + "/" + c.image + " -compress none " + dir + "/plain0.tif 2>/dev/null");
        // One strip of all H rows lets plain[0] be the complete image that both directions are
        // compared with.
        Shell("tiffcp -c none -r " + std::to_string(H) + " " + dir + "/plain0.tif " + dir + "/plain.tif");
        // The string made for the -r option lives until the whole expression is done, so its
        // c_str() is still valid when it is appended.
        Shell(std::string("tiffcp -c packbits ") + (*c.rows ? c.rows : ("-r " + std::to_string(H)).c_str()) + " " + dir +
              "/plain0.tif " + dir + "/pb.tif");
        const std::vector<Bytes> plain = Strips(dir + "/plain.tif", dir), coded = Strips(dir + "/pb.tif", dir);
        ASSERT_EQ(plain.size(), 1u) << tag;
        ASSERT_FALSE(coded.empty()) << tag;
        if (*c.rows) {
            EXPECT_GT(coded.size(), 1u) << tag;
        }
        Source src{{}, TRL_PBIT};
        // Each strip becomes a group of its own, and the decoded lines of all of them must join
        // into the plain image.
        for (const Bytes& s : coded) src.groups.push_back({s});
        Sink sink;
        ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenPBITtoMSB(p, W, c.bits, nullptr); }), 0) << tag;
        Bytes rows;
        for (auto& b : Flat(sink)) rows += b;
        EXPECT_EQ(rows, plain[0]) << tag;
        // Our coder's strips in a TIFF of the same image: libtiff reads it as the plain one.
        const size_t bpl = size_t((W * c.bits + 7) / 8);
        const int32_t rps = *c.rows ? 16 : H;
        Source lines{{}, c.bits == 1 ? TRL_MSB : TRL_8BIT};
        for (int32_t y = 0; y < H; ++y) lines.groups.push_back({plain[0].substr(size_t(y) * bpl, bpl)});
        Sink enc;
        ASSERT_EQ(RunPipe(lines, enc, [&](PipeLine* p) { return TRL_OpenMSBtoPBIT(p, W, c.bits); }), 0);
        std::vector<Bytes> strips;
        // The grouping below takes each output message as one coded line.
        const std::vector<Bytes> coded_lines = Flat(enc);
        for (size_t y = 0; y < coded_lines.size(); ++y) {
            // A new strip opens at rows 0, 16, 32 and 48 when rps is 16, and only at row 0 when it
            // is H.
            if (y % size_t(rps) == 0) strips.emplace_back();
            strips.back() += coded_lines[y];
        }
        WriteFile(dir + "/ours.tif", MakeTiff(W, H, c.bits, rps, strips, 32773));
        int info = -1, cmp = -1;
        // -D has tiffinfo read the image data and not just the directory. Leaving out the first
        // letter finds both "Error" and "error" in the output.
        const std::string out = Shell("tiffinfo -D " + dir + "/ours.tif 2>&1", &info);
        EXPECT_EQ(info, 0) << tag << out;
        EXPECT_EQ(out.find("rror"), std::string::npos) << tag << out;
        // The reference comes from the same writer, so the two files differ only in compression
        // and strip layout, and tiffcmp judges the pixels.
        WriteFile(dir + "/ref.tif", MakeTiff(W, H, c.bits, H, {plain[0]}, 1));
        const std::string diff = Shell("tiffcmp " + dir + "/ref.tif " + dir + "/ours.tif 2>&1", &cmp);
        EXPECT_EQ(cmp, 0) << tag << diff;
    }
    // A failed ASSERT returns earlier and leaves the directory with its images in place.
    std::filesystem::remove_all(dir);
}

} // namespace
