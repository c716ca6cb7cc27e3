// Engineering and run-length raster headers: DSI blocks, codings and layers, the Autotrol
// record chain made contiguous, the CCRF record stream across block borders, the CIM and
// CMP id search and the RLC family's three layouts.
#include <cmath>

#include "vendor_testutil.h"

using namespace vendortest;

namespace {

class Engineering : public ::testing::Test {
protected:
    std::string d = TempDir("enghdr");
    void SetUp() override {
        if (!Have("python3")) GTEST_SKIP() << "python3 missing";
        OpenLib();
    }
    void TearDown() override { std::filesystem::remove_all(d); }
    std::string P(const std::string& name) const { return d + "/" + name; }
    std::string Blob(const std::string& name, size_t n, char c) {
        WriteFile(P(name), Bytes(n, c));
        return "@" + P(name);
    }
};

TEST_F(Engineering, DsiCodingsBlocksAndLayers) {
    struct Case {
        int coding, result, compression, negative;
        size_t boxes;
    } cases[] = {{0, 0, 11, 1, 0}, {2, 0, 15, 0, 0}, {4, 0, 4, 0, 0}, {1, -2413, 0, 0, 0}, {3, -2413, 0, 0, 1}, {7, -2413, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coding);
        Mode m(MSG_MODE_SHOW | MSG_MODE_LOG);
        Boxes boxes;
        Build("dsi", P("c.dsi"), "width=40 length=32 res=0 coding=" + std::to_string(c.coding));
        Direct r(heldsi_ReadHeader, ReadFile(P("c.dsi")), 164);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.h()->format, 6400 | c.compression);
        EXPECT_EQ(boxes.texts.size(), c.boxes);
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW | MSG_MODE_LOG);
        if (c.result) continue;
        EXPECT_EQ(r.h()->negative, c.negative);
        EXPECT_EQ(r.h()->xres, 200);
        EXPECT_EQ(r.h()->stripOffsets[0], 164u);
        EXPECT_EQ(r.h()->extraSize, 0u);
    }
    // Blocks A to E: all but C kept, in order; the strip behind all five.
    const std::string blocks = " A=" + Blob("a", 3, 'a') + " B=" + Blob("b", 5, 'b') + " C=" + Blob("c", 7, 'c') + " D=" + Blob("dd", 11, 'd') +
                               " E=" + Blob("e", 13, 'e');
    Build("dsi", P("b.dsi"), "width=640 length=480 res=400 coding=4 data=" + Blob("g4", 99, 'g') + blocks);
    Read r(P("b.dsi"), 6400);
    ASSERT_EQ(r.result, 0);
    const Header* h = r.h();
    EXPECT_EQ(h->format, 6400 | 4);
    EXPECT_EQ(h->width, 640);
    EXPECT_EQ(h->length, 480);
    EXPECT_EQ(h->xres, 400);
    EXPECT_EQ(h->stripOffsets[0], 164u + 39);
    EXPECT_EQ(Strip(P("b.dsi"), h), Bytes(99, 'g'));
    ASSERT_EQ(h->extraSize, 32u);
    EXPECT_EQ(Bytes(static_cast<const char*>(h->extraData), 32), Bytes(3, 'a') + Bytes(5, 'b') + Bytes(11, 'd') + Bytes(13, 'e'));
    // Saved: coding from the record, block C gone, the byte count written, the blocks behind.
    r.h()->stripByteCounts[0] = 99;
    const Bytes w = WriteWith(heldsi_WriteHeader, r.h(), P("w.dsi"), Bytes(99, 'g'));
    EXPECT_EQ(Le32At(w, 80), 0u);
    EXPECT_EQ(Le32At(w, 128), 99u);
    EXPECT_EQ(Le16At(w, 132), 4u);
    float fw = 0, fl = 0;
    memcpy(&fw, w.data() + 152, 4), memcpy(&fl, w.data() + 156, 4);
    EXPECT_EQ(fw, 640.0f);
    EXPECT_EQ(fl, 480.0f);
    Read back(P("w.dsi"), 6400);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->format, h->format);
    EXPECT_EQ(back.h()->width, 640);
    EXPECT_EQ(back.h()->length, 480);
    EXPECT_EQ(back.h()->xres, 400);
    EXPECT_EQ(back.h()->stripOffsets[0], 164u + 32);
    EXPECT_EQ(back.h()->extraSize, 32u);
    EXPECT_EQ(Strip(P("w.dsi"), back.h()), Bytes(99, 'g'));
    // Block sizes past the file refuse (their sum is not cut to 32 bits).
    Bytes huge = ReadFile(P("b.dsi"));
    for (int at : {48, 64, 96, 112}) huge[size_t(at) + 3] = char(0x40);
    EXPECT_EQ(Direct(heldsi_ReadHeader, huge, 164).result, -2413);
    // The layers: a raster layer when the byte count at 128 is not 0, and the edit layer.
    for (auto [count, layers] : {std::pair{99, 2}, {0, 1}}) {
        Build("dsi", P("q.dsi"), "width=8 length=8 count=" + std::to_string(count));
        FLR_FileSpec s = markkit::SpecOf(P("q.dsi"));
        OBJ_Object* file = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &file), 0);
        FLR_Seek(file, 7, nullptr, FLR_SEEK_SET);
        int32_t letters[4] = {};
        EXPECT_EQ(heldsi_QueryPages(file, letters, 4), layers);
        EXPECT_EQ(letters[0], layers == 2 ? 'R' : 'E');
        if (layers == 2) EXPECT_EQ(letters[1], 'E');
        EXPECT_EQ(vx::mark::hdr::Tell(file), 7);
        EXPECT_EQ(HEL_QueryPages(file, 6400), layers);
        int32_t one = 0;
        EXPECT_EQ(heldsi_QueryPages(file, &one, 1), layers);
        EXPECT_EQ(one, layers == 2 ? 'R' : 'E');
        FLR_Close(file);
    }
}

TEST_F(Engineering, AutotrolChainLinesAndRefusals) {
    // Lines of 2 bytes each, the chain's image record 40 bytes past the locator.
    Bytes framed;
    for (int i = 0; i < 16; ++i) framed += Bytes{char(2), char(3), char(5)};
    WriteFile(P("lines"), framed);
    Build("adx", P("a.rtl"), "width=8 length=16 xo=4 yo=-8 xres=200 yres=100 c=3 m=7 n=21 lines=@" + P("lines"));
    const Bytes file = ReadFile(P("a.rtl"));
    Read r(P("a.rtl"), 10240);
    ASSERT_EQ(r.result, 0);
    const Header* h = r.h();
    EXPECT_EQ(h->format, 10240 | 39);
    EXPECT_EQ(h->width, 8);
    EXPECT_EQ(h->length, 16);
    EXPECT_EQ(h->xres, 200);
    EXPECT_EQ(h->yres, 100);
    EXPECT_EQ(h->stripCount, 1u);
    Bytes runs;
    for (int i = 0; i < 16; ++i) runs += Bytes{char(3), char(5)};
    EXPECT_EQ(Strip(P("a.rtl"), h), runs);
    ASSERT_EQ(h->extraSize, 32u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<const int16_t*>(h->extraData)[i], 2);
    const vx::mark::hdr::AutotrolExtents x = vx::mark::hdr::GetAutotrolExtents(h);
    EXPECT_DOUBLE_EQ(x.left, -4.0 / 200);
    EXPECT_DOUBLE_EQ(x.top, 8.0 / 100);
    EXPECT_DOUBLE_EQ(x.right, 4.0 / 200);
    EXPECT_DOUBLE_EQ(x.bottom, 24.0 / 100);
    // The kept chain is contiguous: the locator names the image record right behind it.
    const uint32_t locator = 12 + 21;
    EXPECT_EQ(Be32At(Bytes(reinterpret_cast<const char*>(h->rawHeader), h->rawSize), locator + 10), locator + 18);
    EXPECT_EQ(h->rawSize, locator + 18 + 30 + 3 * 8 + 2 + 7 + 12 + 4);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(h->rawHeader) + locator + 18, 30), file.substr(12 + 21 + 18 + 40, 30));
    // Written back by the raw writer: the contiguous chain, which reads again.
    const Bytes w = WriteWith(helpbit_WriteRawHeader, r.h(), P("w.rtl"));
    EXPECT_EQ(w.size(), h->rawSize);

    struct Refusal {
        std::string args;
        int32_t result;
        size_t boxes;
    } refusals[] = {
        {"width=8 length=16767", 0, 0},
        {"width=8 length=16768", -1, 1},
        {"width=8 length=16 tilew=4", -1, 1},
        {"width=8 length=16 tilel=15", -1, 1},
        {"width=8 length=16 rtype=2", -1, 1},
        {"width=8 length=16 tilew=0", -2413, 0},
        {"width=8 length=16 n=4090", -2413, 0},
        {"width=8 length=16 c=600", -2413, 0},
        {"width=8 length=16 m=4000", -2413, 0},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.args);
        Mode m(MSG_MODE_SHOW);
        Boxes boxes;
        Build("adx", P("r.rtl"), c.args);
        Direct x(heladx_ReadHeader, ReadFile(P("r.rtl")), 4096);
        EXPECT_EQ(x.result, c.result);
        EXPECT_EQ(boxes.texts.size(), c.boxes);
        EXPECT_EQ(MSG_GetCurMode(), MSG_MODE_SHOW);
        if (c.result == 0) EXPECT_EQ(x.h()->length, 16767);
    }
}

TEST_F(Engineering, CcrfRecordsAcrossBlocks) {
    // The writer's 75 bytes: the width rounded up to bytes, no lines before any data.
    Record rec(6912 | 25, 1001, 10, 200);
    const Bytes w = WriteWith(helccrf_WriteHeader, rec.h(), P("w.crf"));
    ASSERT_EQ(w.size(), 75u);
    EXPECT_EQ(Be16At(w, 62), 126u);
    Read r(P("w.crf"), 6912);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h()->format, 6912 | 25);
    EXPECT_EQ(r.h()->width, 1008);
    EXPECT_EQ(r.h()->length, 0);
    EXPECT_EQ(r.h()->xres, 200);
    // Data records behind it add their lines: a run, a literal and a long run of 126 each.
    const Bytes lines = w.substr(51) + Bytes{char(126), 'x'} + char(0x80 + 126) + Bytes(126, 'y') + Bytes{'\0', char(0x80), char(126), 'z'};
    WriteFile(P("d.crf"), w.substr(0, 51) + lines);
    Read three(P("d.crf"), 6912);
    ASSERT_EQ(three.result, 0);
    EXPECT_EQ(three.h()->length, 3);

    // A type-1 command of 3 gives 600 lines; the lines of the data after it add to that.
    auto stream = [&](const Bytes& records) {
        WriteFile(P("s.crf"), w.substr(0, 51) + records);
        Direct x(helccrf_ReadHeader, ReadFile(P("s.crf")), 75);
        return std::pair{x.result, x.result == 0 ? x.h()->length : -1};
    };
    const Bytes width4 = {'\0', char(4), '\0', char(4)};
    EXPECT_EQ(stream(width4 + Bytes{'\0', char(1), '\0', char(3), '\0'}).second, 600);
    EXPECT_EQ(stream(width4 + Bytes{'\0', char(1), '\0', char(3), '\0', char(4), 'a', char(0x84), 'b', 'c', 'd', 'e'}).second, 602);
    // Without a width every record is a line.
    EXPECT_EQ(stream(Bytes{char(1), 'a', char(0x82), 'b', 'c', '\0', char(2)}).second, 3);
    // A literal of 0 bytes is a record.
    EXPECT_EQ(stream(width4 + Bytes{char(0x80), char(2), 'a', char(2), 'a'}).second, 1);
    // Command types above 12 have no length: refused.
    EXPECT_EQ(stream(width4 + Bytes{'\0', char(13), '\0'}).first, -2413);

    // Records cut at the 2048-byte block borders count once, whole (a record is at most one
    // line): a literal, a long run, a run and commands each placed across the first border.
    for (int cut = 0; cut < 5; ++cut) {
        SCOPED_TRACE(cut);
        Bytes s = width4;
        // Fill the first block with literal lines of 4 bytes up to `2048 - room`.
        const size_t room = cut == 0 ? 2 : cut == 1 ? 2 : cut == 2 ? 1 : cut == 3 ? 3 : 1;
        size_t lines0 = 0;
        while (51 + s.size() + 10 <= 2048 - room) s += Bytes{char(0x84), 'a', 'b', 'c', 'd'}, ++lines0;
        // Commands of 2 and 3 bytes (types 2 and 6) close the gap exactly.
        for (size_t gap = 2048 - room - 51 - s.size(); gap;) {
            const size_t n = gap == 4 || gap == 2 ? 2 : 3;
            s += n == 2 ? Bytes{'\0', char(2)} : Bytes{'\0', char(6), char(8)};
            gap -= n;
        }
        ASSERT_EQ(51 + s.size(), 2048 - room);
        size_t lines1 = 0;
        if (cut == 0) s += Bytes{char(0x88), 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, lines1 = 1;
        if (cut == 1) s += Bytes{'\0', char(0x80), char(8), 'v'}, lines1 = 1;
        if (cut == 2) s += Bytes{char(8), 'v'}, lines1 = 1;
        if (cut == 3) s += Bytes{'\0', char(11), '\0', '\0', '\0', '\0', '\0'}, lines1 = 0;
        if (cut == 4) s += Bytes{'\0', char(4), '\0', char(2)}, lines1 = 0;
        s += Bytes{char(0x84), 'a', 'b', 'c', 'd'};
        ASSERT_GT(51 + s.size(), 2048u);
        EXPECT_EQ(stream(s).second, int32_t(lines0 + lines1) + 1);
    }
}

TEST_F(Engineering, CimAndCmpIds) {
    struct Case {
        HEL_ReadProc reader;
        Bytes lead;
        const char* letter;
        int32_t result;
        uint16_t kept;
    } cases[] = {
        {helcim_ReadHeader, "", "cim", 0, 6},
        {helcim_ReadHeader, "junk\x7c", "cim", 0, 11},
        {helcim_ReadHeader, "\x7c\x3e\x24\x7c", "cim", 0, 10},
        {helcmp_ReadHeader, "\x7c\x3e\x24\x24\x27\x23", "cmp", 0, 12},
        {helcim_ReadHeader, Bytes(5000, 'x'), "cim", -2404, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead.size());
        const Bytes id = Bytes("\x7c\x3e\x24\x24\x27") + (std::string(c.letter) == "cim" ? "#" : "!");
        Direct r(c.reader, c.lead + id + Bytes(40, '\0'), 5000);
        EXPECT_EQ(r.result, c.result);
        if (c.result) continue;
        EXPECT_EQ(r.size, c.kept);
        EXPECT_EQ(r.h()->format, std::string(c.letter) == "cim" ? 1792 | 5 : 2048 | 6);
        EXPECT_EQ(r.h()->xres, 200);
    }
    // CIM is not scanned: length 0, width 1.
    Build("cim", P("c.cim"), "data=" + Blob("cd", 30, '\x11'));
    Read cim(P("c.cim"), 1792);
    ASSERT_EQ(cim.result, 0);
    EXPECT_EQ(cim.h()->length, 0);
    EXPECT_EQ(cim.h()->width, 1);
    // CMP is scanned; coded data of no width read as width 1.
    Build("cmp", P("e.cmp"), "");
    Read cmp(P("e.cmp"), 2048);
    ASSERT_EQ(cmp.result, 0);
    EXPECT_EQ(cmp.h()->width, 1);
    EXPECT_EQ(cmp.h()->tileWidth, 1u);
    EXPECT_EQ(cmp.h()->imageLength, uint32_t(cmp.h()->length));
    // An in/out length of 0 finds nothing.
    uint16_t none = 0;
    std::vector<uint8_t> raw(5000);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* f = nullptr;
    ASSERT_EQ(FLR_Open(storage, FLR_READ | FLR_RANDOM, &f), 0);
    OBJ_Object* hdr = HEL_AllocateHeader();
    EXPECT_EQ(helcmp_ReadHeader(hdr, f, raw.data(), &none), -2404);
    OBJ_DestroyObjectTrace(hdr, VX_HERE);
    FLR_Close(f);
    FLR_Close(storage);
    // The CMP writer puts the raw header back unchanged.
    Record rec(2048 | 6, 100, 100, 200);
    EXPECT_EQ(WriteWith(helcmp_WriteHeader, rec.h(), P("w.cmp")), Bytes("\x7c\x3e\x24\x24\x27!"));
}

TEST_F(Engineering, RunLengthLayouts) {
    const std::string data = Blob("rl", 700, '\x01');
    // RLC: the data right behind the 4 size bytes; RLC2: its 552-byte block with a
    // resolution double; RLCX: 524 bytes, 400 dpi when the resolution is 0.
    Build("rlc", P("a.rlc"), "width=1700 length=2200 data=" + data);
    Build("rlc2", P("b.rlc"), "width=1700 length=2200 res=300 data=" + data);
    Build("rlcx", P("c.rlc"), "width=1700 length=2200 data=" + data);
    Build("rlcx", P("d.rlc"), "width=1700 length=2200 res=250 data=" + data);
    struct Case {
        const char* name;
        int32_t family, format;
        uint32_t offset;
        double dpi;
    } cases[] = {{"a.rlc", 4096, 4096 | 14, 4, 200}, {"b.rlc", 4096, 7936 | 14, 556, 300}, {"b.rlc", 7936, 7936 | 14, 556, 300},
                 {"c.rlc", 8192, 8192 | 32, 524, 400}, {"d.rlc", 8192, 8192 | 32, 524, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r(P(c.name), c.family);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->format, c.format);
        EXPECT_EQ(r.h()->width, 1700);
        EXPECT_EQ(r.h()->length, 2200);
        EXPECT_EQ(r.h()->stripOffsets[0], c.offset);
        EXPECT_EQ(r.h()->xres, c.dpi);
        EXPECT_EQ(Strip(P(c.name), r.h()), Bytes(700, '\x01'));
    }
    // Written by their writers and read back.
    struct Trip {
        int32_t format;
        HEL_WriteProc writer;
        size_t size;
    } trips[] = {{4096 | 14, helrlc_WriteHeader, 4}, {7936 | 14, helrlc_WriteHeader2, 556}, {8192 | 32, helrlcx_WriteHeader, 524}};
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.format);
        Record rec(t.format, 1234, 567, 300);
        int32_t res = 0;
        const Bytes w = WriteWith(t.writer, rec.h(), P("t.rlc"), Bytes(600, '\x02'), &res);
        ASSERT_EQ(res, 0);
        EXPECT_EQ(w.size(), t.size + 600);
        Read back(P("t.rlc"), t.format & 0xFF00);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(back.h()->format, t.format);
        EXPECT_EQ(back.h()->width, 1234);
        EXPECT_EQ(back.h()->length, 567);
        EXPECT_EQ(back.h()->xres, t.format == (8192 | 32) ? 400 : t.format == (7936 | 14) ? 300 : 200);
    }
}

} // namespace
