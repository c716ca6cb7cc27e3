// The wireless bitmap, PCX, Brooktrout and FXS headers: files of netpbm and ImageMagick
// read to their tools' sizes, golden bytes of the writers and hostile headers.
#include "hel_testutil.h"

#include <cstring>

#include "vx/flr.h"
#include "vx/rmm.h"

using namespace heltest;

namespace {

std::string Pbm(int w, int h) {
    std::string pbm = Path("s" + std::to_string(w) + "x" + std::to_string(h) + ".pbm");
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Rows are padded to whole bytes: 20 pixels take 3 bytes, and the 4 spare bits carry pattern
    // too.
    int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) data.push_back(char((x * 7 + y * 3) & 0xFF));
    rastertest::WriteBytes(pbm, data);
    return pbm;
}

} // namespace

TEST(WbmpHeader, NetpbmFilesBothWays) {
    REQUIRE_PEER("/usr/bin/pbmtowbmp");
    REQUIRE_PEER("/usr/bin/wbmptopbm");
    OpenLib();
    // The sizes are picked for the length of their encoded numbers. 20 by 7 takes one byte each,
    // 200 by 130 two each, and 5000 by 3 two and one, so the headers are 4, 6 and 5 bytes long.
    for (auto [w, l] : std::vector<std::pair<int, int>>{{20, 7}, {200, 130}, {5000, 3}}) {
        SCOPED_TRACE(w);
        std::string wbmp = Path("n" + std::to_string(w) + ".wbmp");
        ASSERT_EQ(heltest::Run({"pbmtowbmp", Pbm(w, l)}, wbmp), 0);
        Direct d(wbmp_ReadHeader, rastertest::ReadBytes(wbmp));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.h()->format, 17408 | 11);
        EXPECT_EQ(d.h()->imageWidth, uint32_t(w));
        EXPECT_EQ(d.h()->imageLength, uint32_t(l));
        EXPECT_EQ(d.h()->negative, 1);
        // Two leading bytes, then width and length at seven bits per byte, which puts the steps at
        // 128 and 16384. The first strip must start right behind them.
        uint32_t header = 2 + (w < 128 ? 1 : w < 16384 ? 2 : 3) + (l < 128 ? 1 : 2);
        EXPECT_EQ(d.h()->stripOffsets[0], header);
        // Our header before netpbm's rows reads back in wbmptopbm to the same picture.
        NewHeader n;
        n.h()->imageWidth = uint32_t(w);
        n.h()->imageLength = uint32_t(l);
        int32_t r = -1;
        std::string ours = Written(wbmp_WriteHeader, n.h(), &r);
        ASSERT_EQ(r, 0);
        std::string theirs = rastertest::ReadBytes(wbmp);
        EXPECT_EQ(ours, theirs.substr(0, header));
        // 200 is 1 * 128 + 72: the first byte is 1 with the continuation bit set (0x81), the last
        // is 72 (0x48).
        if (w == 200) EXPECT_EQ(ours.substr(2, 2), std::string("\x81\x48"));
        std::string mine = Path("ours.wbmp"), back = Path("back.pbm"), ref = Path("ref.pbm");
        // Only the header differs between the two inputs, and both go through the same tool, so a
        // difference in the pictures can come from the header alone.
        rastertest::WriteBytes(mine, ours + theirs.substr(header));
        ASSERT_EQ(heltest::Run({"wbmptopbm", mine}, back), 0);
        ASSERT_EQ(heltest::Run({"wbmptopbm", wbmp}, ref), 0);
        EXPECT_EQ(rastertest::ReadBytes(back), rastertest::ReadBytes(ref));
    }
    // Widths past two bytes take the standard third byte (the netpbm tools here do not).
    for (uint32_t w : {16400u, 20000u}) {
        NewHeader n;
        n.h()->imageWidth = w;
        n.h()->imageLength = 2;
        int32_t r = -1;
        std::string ours = Written(wbmp_WriteHeader, n.h(), &r);
        ASSERT_EQ(r, 0);
        // Two leading bytes, three for the width and one for the length. For 20000 the width bytes
        // are 0x81, 0x9C and 0x20, that is 1 * 16384 + 28 * 128 + 32.
        EXPECT_EQ(ours.size(), 6u);
        EXPECT_EQ(uint8_t(ours[2]), 0x81);
        EXPECT_EQ(uint8_t(ours[3]), 0x80 | ((w >> 7) & 0x7F));
        EXPECT_EQ(uint8_t(ours[4]), w & 0x7F);
        // Two rows of w / 8 bytes make w / 4, so the file is as long as its header claims.
        Direct d(wbmp_ReadHeader, ours + std::string(w / 4, '\0'));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.h()->imageWidth, w);
        EXPECT_EQ(d.h()->stripOffsets[0], 6u);
    }
    // The explicit length is needed because the literal starts with zero bytes, at which a plain C
    // string would end. The width here promises another byte and the data stops.
    Direct cut(wbmp_ReadHeader, std::string("\0\0\x81", 3));
    EXPECT_EQ(cut.result, -2413);
    // Six groups of seven bits run past what a 32-bit width holds, and no length follows. The
    // answer must be the same as for the cut file.
    Direct endless(wbmp_ReadHeader, std::string("\0\0\xff\xff\xff\xff\xff\x01", 8));
    EXPECT_EQ(endless.result, -2413);
}

TEST(PcxHeader, PeerFilesReadAsIdentifySeesThem) {
    REQUIRE_PEER("/usr/bin/ppmtopcx");
    REQUIRE_PEER("/usr/bin/identify");
    std::string ppm = Path("pcx.ppm");
    {
        std::string data = "P6\n45 17\n255\n";
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 45; ++x) {
                data.push_back(char(x * 5));
                data.push_back(char(y * 15));
                data.push_back(char(((x / 5) % 4) * 60));
            }
        rastertest::WriteBytes(ppm, data);
    }
    std::string pbm = Pbm(45, 17), pgm = Path("pcx.pgm");
    ASSERT_EQ(heltest::Run({"convert", ppm, "-colorspace", "gray", pgm}), 0);
    std::string p16 = Path("pcx16.ppm");
    ASSERT_EQ(heltest::Run({"convert", ppm, "-colors", "16", "ppm:" + p16}), 0);
    // bits is checked against colours->bits, maxBits against allocBits and planes against
    // reserved. The first two differ only for the sixteen-colour file, which is stored as four
    // planes: it reads as 8 bits with allocBits 4.
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool toStdout;
        int bits, maxBits, planes;
    } cases[] = {
        {"pnm24", {"ppmtopcx", "-24bit", ppm}, true, 24, 24, 3},
        {"pnm8", {"ppmtopcx", "-8bit", pgm}, true, 8, 8, 1},
        {"pnm1", {"ppmtopcx", pbm}, true, 1, 1, 1},
        {"pnm4planes", {"ppmtopcx", p16}, true, 8, 4, 4},
        {"im24", {"convert", ppm, "-density", "150", "-units", "PixelsPerInch", "pcx:" + Path("im24.pcx")}, false, 24, 24, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = Path(std::string(c.name) + ".pcx");
        // ppmtopcx writes to standard output, which Run sends to the file. convert names its
        // output in argv, so that path has to match the one built from c.name above.
        ASSERT_EQ(heltest::Run(c.argv, c.toStdout ? file : ""), 0);
        std::string bytes = rastertest::ReadBytes(file);
        ASSERT_GE(bytes.size(), 128u);
        std::string idOut = Path("pcxid.txt");
        ASSERT_EQ(heltest::Run({"identify", "-format", "%w %h", file}, idOut), 0);
        int iw = 0, ih = 0;
        ASSERT_EQ(sscanf(rastertest::ReadBytes(idOut).c_str(), "%d %d", &iw, &ih), 2);
        Read r(file);
        ASSERT_EQ(r.result, 0);
        Header* h = r.h();
        EXPECT_EQ(h->format, 3072 | 8);
        EXPECT_EQ(h->imageWidth, uint32_t(iw));
        EXPECT_EQ(h->imageLength, uint32_t(ih));
        EXPECT_EQ(h->colours->bits, c.bits);
        EXPECT_EQ(h->colours->allocBits, c.maxBits);
        EXPECT_EQ(h->colours->reserved, c.planes);
        // Bytes 66 and 67 hold the line length, low byte first. The casts keep a byte above 127
        // from being sign-extended into the sum.
        EXPECT_EQ(h->bytesPerLine, uint32_t(uint8_t(bytes[66]) | uint8_t(bytes[67]) << 8));
        EXPECT_EQ(h->stripOffsets[0], 128u);
        if (std::string(c.name) == "im24") EXPECT_EQ(h->xres, 150);
    }
}

TEST(PcxHeader, ResolutionsCornersAndDepths) {
    // Builds the smallest header the reader accepts. The corners are inclusive, so Xmax 99 and
    // Ymax 49 with zero minimums mean 100 by 50, and 13 bytes per line hold 100 one-bit pixels.
    auto header = [](uint16_t xd, uint16_t yd, uint8_t bpp, uint8_t planes) {
        std::string s(128, '\0');
        s[0] = 10;
        s[1] = 5;
        s[2] = 1;
        s[3] = char(bpp);
        s[8] = 99;
        s[10] = 49;
        s[12] = char(xd);
        s[13] = char(xd >> 8);
        s[14] = char(yd);
        s[15] = char(yd >> 8);
        s[65] = char(planes);
        s[66] = 13;
        s[68] = 1;
        for (int i = 0; i < 48; ++i) s[16 + i] = char(i * 5);
        return s;
    };
    // The fax pair 203 by 98 comes back as 200 by 200, while 200 by 100 and 300 by 300 pass
    // unchanged. A zero on one axis discards both values for 200 by 200; the good axis is not
    // copied over.
    struct Res { uint16_t x, y; double ex, ey; } res[] = {{203, 98, 200, 200}, {200, 100, 200, 100}, {300, 300, 300, 300}, {0, 300, 200, 200}};
    for (const Res& c : res) {
        Direct d(pcx_ReadHeader, header(c.x, c.y, 1, 1));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.h()->xres, c.ex);
        EXPECT_EQ(d.h()->yres, c.ey);
        EXPECT_EQ(d.h()->imageWidth, 100u);
        EXPECT_EQ(d.h()->imageLength, 50u);
    }
    Direct four(pcx_ReadHeader, header(100, 100, 2, 1));
    ASSERT_EQ(four.result, 0);
    // Header palette red, green, blue into the entries.
    EXPECT_EQ(four.h()->colours->entries[1].red, 15);
    EXPECT_EQ(four.h()->colours->entries[1].blue, 25);
    // Four bits in each of two planes is a combination the reader must refuse.
    Direct odd(pcx_ReadHeader, header(100, 100, 4, 2));
    EXPECT_EQ(odd.result, -2413);
    std::string reversed = header(100, 100, 1, 1);
    // Xmax - Xmin + 1 would be 99 - 200 + 1 = -100, which must not turn into a huge unsigned
    // width.
    reversed[4] = char(200);   // Xmin beyond Xmax
    Direct rev(pcx_ReadHeader, reversed);
    EXPECT_EQ(rev.result, -2413);
    // One byte short of the 128-byte header is already too short.
    Direct cut(pcx_ReadHeader, header(100, 100, 1, 1).substr(0, 127));
    EXPECT_EQ(cut.result, -2413);
}

TEST(PcxHeader, WriterGoldenFields) {
    OpenLib();
    for (int bits : {1, 8, 24}) {
        NewHeader n;
        Header* h = n.h();
        h->imageWidth = 45;
        h->imageLength = 17;
        h->xres = 300.7;
        h->yres = 150;
        if (bits > 1) {
            // The header arrives with a colour table of its own, which has to be freed before the
            // pointer is replaced. The one-bit case keeps that table.
            SEL_CLOR_Free(h->colours);
            h->colours = SEL_CLOR_Alloc(bits == 8 ? 256 : 1 << 24);
            h->colours->greyKind = bits == 8;
        }
        int32_t r = -1;
        std::string b = Written(pcx_WriteHeader, h, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(b.size(), 128u);
        EXPECT_EQ(b[0], 10);
        EXPECT_EQ(b[1], bits == 1 ? 3 : 5);
        EXPECT_EQ(b[3], bits == 1 ? 1 : 8);
        EXPECT_EQ(b[65], bits == 24 ? 3 : 1);
        // The writer stores the last column and row, not the size: 45 - 1 and 17 - 1.
        EXPECT_EQ(uint8_t(b[8]), 44);
        EXPECT_EQ(uint8_t(b[10]), 16);
        // 300.7 is truncated to 300, not rounded to 301. It needs both bytes, 0x2C and 0x01.
        EXPECT_EQ(uint8_t(b[12]) | uint8_t(b[13]) << 8, 300);
        EXPECT_EQ(uint8_t(b[14]), 150);
        // A grey table is marked by 2 in byte 68.
        if (bits == 8) EXPECT_EQ(b[68], 2);
        // Read back by our reader.
        Direct d(pcx_ReadHeader, b);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.h()->imageWidth, 45u);
        EXPECT_EQ(d.h()->colours->bits, bits);
    }
}

TEST(FaxHeaders, BrooktroutReadsWritesAndFillsLines) {
    OpenLib();
    const HEL_FORMAT* f = hel_FindFormat(4608);
    ASSERT_TRUE(f);
    // The length is given because the header contains zero bytes.
    std::string def(reinterpret_cast<const char*>(f->defaultHeader->bytes), 128);
    EXPECT_EQ(def.substr(0, 4), std::string("\xBB\x01\x00\x01", 4));
    Direct d(brk_ReadHeader, def);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.h()->format, 4608 | 15);
    EXPECT_EQ(d.h()->imageWidth, 1728u);
    EXPECT_EQ(d.h()->imageLength, 1080u);
    EXPECT_EQ(d.h()->xres, 200);
    EXPECT_EQ(d.h()->yres, 100);
    std::string zero = def;
    // With bytes 45 and 46 cleared the reader supplies a length of its own, 2160, which is twice
    // the 1080 lines read from the unchanged header.
    zero[45] = zero[46] = 0;
    Direct z(brk_ReadHeader, zero);
    ASSERT_EQ(z.result, 0);
    EXPECT_EQ(z.h()->length, 2160);
    NewHeader n;
    n.h()->imageWidth = 2048;
    n.h()->imageLength = 2000;
    // The fraction is dropped on the way through writer and reader: 204.9 returns as 204.
    n.h()->xres = 204.9;
    n.h()->yres = 196;
    int32_t r = -1;
    std::string w = Written(brk_WriteHeader, n.h(), &r);
    ASSERT_EQ(r, 0);
    Direct back(brk_ReadHeader, w);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->imageWidth, 2048u);
    EXPECT_EQ(back.h()->imageLength, 2000u);
    EXPECT_EQ(back.h()->xres, 204);
    EXPECT_EQ(back.h()->yres, 196);
    EXPECT_EQ(w.substr(0, 4), def.substr(0, 4));
    // 70000 is more than 16 bits can hold and would wrap to 4464. The writer must refuse it; r
    // still holds 0 from the good write, so -2403 can only come from this call.
    n.h()->imageWidth = 70000;
    Written(brk_WriteHeader, n.h(), &r);
    EXPECT_EQ(r, -2403);
    Direct cut(brk_ReadHeader, def.substr(0, 100));
    EXPECT_EQ(cut.result, -2413);
}

TEST(FaxHeaders, FxsModesEndOfPageAndCount) {
    // Fields are stored low byte first: width at 3, lines at 5, mode at 7, end of page at 97 and
    // page count at 101. The size argument lets a caller cut the file before some of them.
    auto fxs = [](uint8_t mode, uint32_t end, uint16_t pages, size_t size) {
        std::string s(size, '\0');
        s[3] = char(1728 & 0xFF);
        s[4] = char(1728 >> 8);
        s[5] = char(1100 & 0xFF);
        s[6] = char(1100 >> 8);
        s[7] = char(mode);
        // A short file simply lacks the fields past its end.
        for (size_t i = 0; i < 4 && 97 + i < size; ++i) s[97 + i] = char(end >> (8 * i));
        if (size > 101) s[101] = char(pages);
        return s;
    };
    // Mode 1 halves the 1100 lines to 550 at 100 lines per inch; mode 0 keeps them at 200. The
    // byte count is the end less 129, so 1129 gives 1000, and an end that cannot be right for the
    // 2000-byte file gives 0.
    struct Case { uint8_t mode; uint32_t end; int sub; uint32_t count; uint32_t image; double yres; } cases[] = {
        {1, 0, 3, 0, 550, 100},
        {0, 1129, 20, 1000, 1100, 200},
        {0, 100, 20, 0, 1100, 200},      // below 129: absent
        {0, 99999, 20, 0, 1100, 200},    // beyond the file
    };
    for (const Case& c : cases) {
        Direct d(fxs_ReadHeader, fxs(c.mode, c.end, 3, 2000));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.h()->format, 11008 | c.sub);
        EXPECT_EQ(d.h()->stripByteCounts[0], c.count) << c.end;
        EXPECT_EQ(d.h()->imageLength, c.image);
        // length stays 1100 in both modes; only imageLength follows the resolution.
        EXPECT_EQ(d.h()->length, 1100);
        EXPECT_EQ(d.h()->yres, c.yres);
        EXPECT_EQ(d.h()->xres, 200);
        EXPECT_EQ(d.h()->stripCount, 0u);
    }
    Raw r(fxs(0, 0, 3, 200));
    EXPECT_EQ(fxs_CountPages(r.handle, nullptr, -1), 3);
    // A 100-byte file ends before the page count at byte 101, so the answer is 0 pages.
    Raw shortFile(fxs(0, 0, 3, 100));
    EXPECT_EQ(fxs_CountPages(shortFile.handle, nullptr, -1), 0);
    Direct cut(fxs_ReadHeader, fxs(0, 0, 3, 127));
    EXPECT_EQ(cut.result, -2413);
    // The raw header is written as it is.
    Direct d(fxs_ReadHeader, fxs(0, 1129, 2, 128));
    Header* h = d.h();
    // The header gets a heap block of its own instead of a pointer into d.raw, and nothing here
    // frees it: it goes with the header object.
    h->rawHeader = static_cast<uint8_t*>(RMM_AllocName(1, 128, "test", __LINE__));
    memcpy(h->rawHeader, d.raw, 128);
    h->rawSize = 128;
    int32_t res = -1;
    // The end 1129 lies beyond this 128-byte file and so gives no byte count. It can reach the
    // output only if the raw bytes are copied and not rebuilt from the fields.
    EXPECT_EQ(Written(fxs_WriteHeader, h, &res), fxs(0, 1129, 2, 128));
    EXPECT_EQ(res, 0);
}

TEST(SmallHeaders, RegisteredWithTheirDefaults) {
    OpenLib();
    struct Case { int32_t family, name; uint16_t size; } cases[] = {
        {8448, 34521, 54}, {14592, 34548, 54}, {17408, 34595, 6}, {3072, 34550, 128}, {4608, 34522, 128}, {11008, 34539, 128},
    };
    for (const Case& c : cases) {
        const HEL_FORMAT* f = hel_FindFormat(c.family);
        ASSERT_TRUE(f) << c.family;
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->headerSize, c.size);
        EXPECT_EQ(f->defaultHeader->size, c.size);
        EXPECT_TRUE(f->reader);
    }
    const uint8_t* b = hel_FindFormat(8448)->defaultHeader->bytes;
    // Offsets follow the BMP layout: the info header's own size at 14, planes at 26 and bits per
    // pixel at 28. Only the low byte of each is compared.
    EXPECT_EQ(memcmp(b, "BM", 2), 0);
    EXPECT_EQ(b[14], 40);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(b[28], 8);
    const uint8_t* p = hel_FindFormat(3072)->defaultHeader->bytes;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 5);
    // Three bytes per colour from offset 16 on, so this is the red of palette entry 7.
    EXPECT_EQ(p[16 + 3 * 7], 7);
    EXPECT_EQ(p[68], 1);
}
