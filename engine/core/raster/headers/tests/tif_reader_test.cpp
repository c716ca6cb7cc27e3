// The TIFF readers against tiffdump over files written by tiffcp, pages and previews,
// and crafted hostile directories.
#include "hel_testutil.h"

#include <cmath>

#include "vx/cfg.h"
#include "vx/rsl.h"
#include "vx/trl.h"

using namespace heltest;

namespace {

// The sub-format the reader must give for a directory, from the tags tiffdump printed.
int32_t ExpectedSub(Tags& t) {
    // An absent compression tag means 1, uncompressed. Tags are looked up with count first because
    // operator[] on the map would insert an empty list, and taking its first value would then be
    // invalid.
    int comp = t.count(259) ? int(t[259][0]) : 1;
    bool lsb = t.count(266) && t[266][0] == 2;
    bool tiled = t.count(322) || t.count(323);
    // The number of strips or tiles, taken from the offsets tag that belongs to the layout.
    size_t n = tiled ? t[324].size() : t[273].size();
    switch (comp) {
    // With several pieces the layout alone decides here; fill order matters only for a single
    // strip or tile. In Group 4 below, both count.
    case 1: return !tiled && n > 1 ? 28 : tiled && n > 1 ? 27 : lsb ? 13 : 11;
    case 2: return lsb ? 51 : 16;
    case 3: {
        // Bit 0 of the Group 3 options tag marks two-dimensional coding.
        bool twoD = t.count(292) && (int(t[292][0]) & 1);
        return lsb ? (twoD ? 37 : 20) : (twoD ? 36 : 15);
    }
    case 4: return !tiled && n > 1 ? (lsb ? 21 : 22) : tiled && n > 1 ? (lsb ? 23 : 24) : (lsb ? 3 : 4);
    // LZW gets its own sub-format only when tiles differ in width from the image, as 256-wide
    // tiles do in the 300-wide base.
    case 5: return t.count(322) && t[322][0] != t[256][0] ? 76 : 33;
    case 32773: return lsb ? 38 : 12;
    // No low byte of a format can equal -1, so a compression not listed here fails the comparison.
    default: return -1;
    }
}

struct MatrixCase {
    const char* base;
    // Only the options: the loop adds the tool's name, the input and the output.
    std::vector<std::string> options;
};

TEST(TiffReader, AgreesWithTiffdumpOverTiffcpMatrix) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/ppm2tiff");
    std::vector<MatrixCase> cases;
    // Two byte orders, six compressions and four layouts give 48 cases, and the reversed fill
    // order for g4 adds 8. The grey, rgb and pal loops below add 18, for 74 in all.
    for (const char* order : {"-B", "-L"})
        for (const char* c : {"none", "g3", "g3:2d", "g4", "lzw", "packbits"})
            for (std::vector<std::string> layout : std::vector<std::vector<std::string>>{
                     {"-r", "1"}, {"-r", "64"}, {"-s", "-r", "100000"}, {"-t", "-w", "256", "-l", "256"}}) {
                std::vector<std::string> o = {order, "-c", c};
                o.insert(o.end(), layout.begin(), layout.end());
                cases.push_back({"bw", o});
                if (std::string(c) == "g4") {
                    o.push_back("-f");
                    o.push_back("lsb2msb");
                    cases.push_back({"bw", o});
                }
            }
    for (const char* base : {"grey", "rgb", "pal"})
        for (const char* c : {"none", "lzw", "packbits"})
            for (const char* r : {"1", "64"})
                cases.push_back({base, {"-L", "-c", c, "-r", r}});
    int checked = 0;
    for (auto& c : cases) {
        std::string in = Base(c.base);
        std::string out = Path("m.tif");
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(in);
        argv.push_back(out);
        std::string label = c.base;
        for (auto& o : c.options) label += " " + o;
        // Skipping refused combinations would let the test pass with nothing compared, which is
        // why the number checked is held above 40 at the end.
        if (heltest::Run(argv) != 0) continue;   // a combination tiffcp refuses
        auto dirs = Dump(out);
        ASSERT_FALSE(dirs.empty()) << label;
        Tags& t = dirs[0];
        Read r(out);
        ASSERT_EQ(r.result, 0) << label;
        Header* h = r.h();
        EXPECT_EQ(h->imageWidth, t[256][0]) << label;
        EXPECT_EQ(h->imageLength, t[257][0]) << label;
        int bits = 0;
        // One value per sample, so the rgb base sums 8 + 8 + 8 to 24.
        for (double b : t[258]) bits += int(b);
        EXPECT_EQ(h->colours->bits, bits) << label;
        int photo = int(t[262][0]);
        int comp = int(t[259][0]);
        // Photometric 1 is min-is-black and sets negative at any depth. Compression 2 is left out
        // of the rule.
        EXPECT_EQ(h->negative, (photo == 1 || (photo == 2 && bits == 1)) && comp != 2 ? 1 : 0) << label;
        EXPECT_EQ(h->xres, t[282][0]) << label;
        EXPECT_EQ(h->rotation, 0) << label;
        bool tiled = t.count(324) != 0;
        // Tiles have their own offset and count tags, but the header keeps both kinds in the strip
        // arrays.
        const auto& off = tiled ? t[324] : t[273];
        const auto& cnt = tiled ? t[325] : t[279];
        ASSERT_EQ(h->stripCount, off.size()) << label;
        for (size_t i = 0; i < off.size(); ++i) {
            EXPECT_EQ(h->stripOffsets[i], off[i]) << label << " strip " << i;
            EXPECT_EQ(h->stripByteCounts[i], cnt[i]) << label << " strip " << i;
        }
        if (tiled) {
            EXPECT_EQ(h->tileWidth, t[322][0]) << label;
            EXPECT_EQ(h->tileLength, t[323][0]) << label;
            // The stored width covers whole tiles: for a 300-pixel image and 256-pixel tiles the
            // first multiple that holds it is 512.
            EXPECT_EQ(h->width % h->tileWidth, 0u) << label;
        } else {
            uint32_t rows = t.count(278) ? uint32_t(t[278][0]) : h->imageLength;
            // Without tiles, tileLength carries the rows per strip, capped at the image: 64 stays
            // 64, while 100000 becomes 200.
            EXPECT_EQ(h->tileLength, std::min(rows, h->imageLength)) << label;
        }
        EXPECT_EQ(h->format & 0xFF, ExpectedSub(t)) << label;
        // The high byte tells the byte order: 5120 for big-endian files, 768 for little-endian
        // ones. The low byte compared above is the sub-format.
        EXPECT_EQ(h->format & 0xFF00, c.options[0] == "-B" ? 5120 : 768) << label;
        if (photo == 3) {
            EXPECT_EQ(h->colours->coloursUsed, 256) << label;
            // The colour map lists all reds, then all greens, then all blues, so index 1 is the
            // red of entry 1. Its 16-bit value is reduced to the high byte.
            EXPECT_EQ(h->colours->entries[1].red, uint8_t(uint32_t(t[320][1]) >> 8)) << label;
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(TiffReader, DeflateIsRefused) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    std::string out = Path("zip.tif");
    ASSERT_EQ(heltest::Run({"tiffcp", "-c", "zip", Base("grey"), out}), 0);
    OpenLib();
    Read r(out);
    // The full read answers -2404, while the TIFF reader called directly below answers -1 and
    // leaves message 1500.
    EXPECT_EQ(r.result, -2404);
    // The reader's own refusal, before the read reports the failed format.
    MSG_SetLastError(0);
    OBJ_Object* obj = HEL_AllocateHeader();
    uint8_t raw[8];
    uint16_t size = 8;
    {
        rastertest::File f(out, FLR_READ);
        EXPECT_EQ(tif_ReadHeaderLSB(obj, f.h, raw, &size), -1);
    }
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1500);
    OBJ_DestroyObjectTrace(obj, VX_HERE);
}

TEST(TiffReader, PagesCountAndChain) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    std::string out = Path("three.tif");
    ASSERT_EQ(heltest::Run({"tiffcp", Base("bw"), Base("grey"), Base("rgb"), out}), 0);
    Read r(out);
    ASSERT_EQ(r.result, 0);
    int n = 0;
    for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o)) ++n;
    EXPECT_EQ(n, 3);
    // Pages follow the order of tiffcp's inputs, so the third is the rgb base with 24 bits.
    Header* third = HEL_Data(HEL_QueryNext(HEL_QueryNext(r.obj)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->colours->bits, 24);
    rastertest::File f(out, FLR_READ);
    EXPECT_EQ(HEL_QueryPages(f.h, 256), 3);
    int32_t kind = 0;
    EXPECT_EQ(HEL_QueryLayers(f.h, &kind, 0, 768), 1);
    EXPECT_EQ(kind, 82);
    // A single subfile marked reduced-resolution still counts as the first page.
    std::string one = Path("one.tif");
    // Tag 254 with value 1 marks a reduced-resolution image. Here no full-size directory exists
    // that it could be a preview of, so it has to count as a page.
    rastertest::WriteBytes(one, BuildTiff({{{254, 4, 1, L({1})}, {256, 4, 1, L({16})}, {257, 4, 1, L({8})},
                                            {273, 4, 1, L({8})}}}));
    rastertest::File g(one, FLR_READ);
    EXPECT_EQ(tif_CountPagesLSB(g.h, nullptr, -1), 1);
}

void SetOptMode(int32_t mode) {
    // Changes the defaults shared by the whole process, so a test that sets a mode has to set it
    // back. The assertion leaves only this helper, not the calling test.
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_TRUE(s);
    s->optMode = mode;
}

TEST(TiffReader, ReducedDirectoryIsPreviewOnlyWithOptMode) {
    REQUIRE_PEER("/usr/bin/tiffset");
    std::string out = Path("prev.tif");
    // The middle image is half the size of the other two, so its width of 300 later shows which
    // directory became the preview.
    ASSERT_EQ(heltest::Run({"tiffcp", Base("bw", 600, 200), Base("bw", 300, 100), Base("bw", 600, 200), out}), 0);
    // tiffset counts directories from 0, so -d 1 marks the middle one as reduced-resolution.
    ASSERT_EQ(heltest::Run({"tiffset", "-d", "1", "-s", "254", "1", out}), 0);
    OpenLib();
    for (int32_t mode : {0x10, 0}) {
        SetOptMode(mode);
        Read r(out);
        ASSERT_EQ(r.result, 0);
        Header* h = r.h();
        int n = 0;
        for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o)) ++n;
        // The reduced directory is not a page in either mode; the mode only decides whether it is
        // attached as a preview or left out.
        EXPECT_EQ(n, 2) << mode;
        Header* p = HEL_QueryPreview(h);
        if (mode) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->previewType, 2);
            EXPECT_EQ(p->imageWidth, 300u);
        } else {
            EXPECT_FALSE(p);
        }
    }
    SetOptMode(0);
    rastertest::File f(out, FLR_READ);
    EXPECT_EQ(HEL_QueryPages(f.h, 768), 2);
}

// A bilevel palette keeps its two colours, and its lighter entry is the white bit: ImageMagick's
// black-first table, the reverse, and a table too short for two entries (which is ignored).
TEST(TiffReader, BilevelPalettesKeepTheirColours) {
    REQUIRE_PEER("/usr/bin/convert");
    const std::string magick = Path("pal1.tif");
    ASSERT_EQ(heltest::Run({"convert", "-size", "16x8", "xc:white", "-fill", "black", "-draw", "rectangle 2,2 9,5", "-type",
                   "Palette", "-depth", "1", "-compress", "none", magick}),
              0);
    auto dirs = Dump(magick);
    ASSERT_FALSE(dirs.empty());
    ASSERT_EQ(dirs[0][262][0], 3);
    // Three colours times the two entries of a one-bit image.
    ASSERT_EQ(dirs[0][320].size(), 6u);
    {
        Read r(magick);
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.h()->colours->coloursUsed, 2);
        EXPECT_EQ(r.h()->colours->entries[0].red, uint8_t(uint32_t(dirs[0][320][0]) >> 8));
        EXPECT_EQ(r.h()->colours->entries[1].red, uint8_t(uint32_t(dirs[0][320][1]) >> 8));
        EXPECT_EQ(r.h()->colours->bits, 1);
        EXPECT_EQ(r.h()->negative, 1) << "0 black, 1 white";
    }
    struct Case {
        std::vector<uint8_t> map;
        uint32_t count;
        int32_t used, negative;
    } cases[] = {{S({0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0}), 6, 2, 0}, {S({0xFFFF, 0, 0xFFFF}), 3, -1, 0}};
    for (const Case& c : cases) {
        // The strip offset 8 points into the directory itself, which does no harm because only the
        // header is read. 16 by 8 one-bit pixels need the 16 bytes given.
        const std::string f = BuildTiff({{{256, 4, 1, L({16})}, {257, 4, 1, L({8})}, {258, 3, 1, S({1})},
                                          {262, 3, 1, S({3})}, {273, 4, 1, L({8})}, {279, 4, 1, L({16})},
                                          {320, 3, c.count, c.map}}});
        const std::string path = Path("crafted_pal1.tif");
        rastertest::WriteBytes(path, f);
        Read r(path);
        ASSERT_EQ(r.result, 0) << c.count;
        if (c.used > 0) {
            EXPECT_EQ(r.h()->colours->coloursUsed, c.used);
            EXPECT_EQ(r.h()->colours->entries[0].red, 0xFF);
        }
        EXPECT_EQ(r.h()->negative, c.negative) << c.count;
    }
}

TEST(TiffReader, ResolutionRules) {
    // An axis of 5 is too low and takes the other axis's value; when both are too low the result
    // is 200 by 200. Unit 3 is per centimetre: 118 * 2.54 = 299.72, truncated to 299.
    struct C { uint32_t xn, yn, unit; double x, y; } cases[] = {
        {5, 300, 2, 300, 300}, {300, 300, 2, 300, 300}, {5, 5, 2, 200, 200}, {118, 118, 3, 299, 299},
        {0, 300, 2, 300, 300},   // zero numerator: out of range, the other axis
    };
    for (auto& c : cases) {
        std::string f = BuildTiff({{{256, 4, 1, L({16})}, {257, 4, 1, L({8})}, {273, 4, 1, L({8})},
                                    {279, 4, 1, L({16})}, {282, 5, 1, R(c.xn, 1)}, {283, 5, 1, R(c.yn, 1)},
                                    {296, 3, 1, S({c.unit})}}});
        std::string p = Path("res.tif");
        rastertest::WriteBytes(p, f);
        Read r(p);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.h()->xres, c.x) << c.xn << "/" << c.yn;
        EXPECT_EQ(r.h()->yres, c.y) << c.xn << "/" << c.yn;
    }
}

TEST(TiffReader, OrientationAndShortStrip) {
    // The capture has to be in place before the reads, because the short-strip message checked at
    // the end is logged by them.
    rastertest::LogCapture log;
    for (uint32_t o = 1; o <= 8; ++o) {
        std::string f = BuildTiff({{{256, 4, 1, L({64})}, {257, 4, 1, L({8})}, {273, 4, 1, L({8})},
                                    {274, 3, 1, S({o})}, {279, 4, 1, L({10})}}});
        std::string p = Path("orient.tif");
        rastertest::WriteBytes(p, f);
        Read r(p);
        ASSERT_EQ(r.result, 0);
        // Both tables are indexed by the orientation value, which starts at 1, so slot 0 is
        // filler. Orientation 6, for example, gives rotation 270 without mirroring, and 5 the same
        // rotation mirrored.
        static const int32_t rot[9] = {0, 0, 0, 180, 180, 270, 270, 90, 90};
        static const int32_t mir[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
        EXPECT_EQ(r.h()->rotation, rot[o]);
        EXPECT_EQ(r.h()->mirror, mir[o]);
        // 64 x 8 bits need 64 bytes; 10 was given
        EXPECT_EQ(r.h()->stripByteCounts[0], 64u);
    }
    EXPECT_TRUE(log.Has("Expecting 64 bytes, header indicates 10 bytes")) << log.Text();
}

TEST(TiffReader, WidthLimit) {
    // The last width accepted and the first refused. 500000 one-bit pixels take exactly the 62500
    // bytes given; 500001 would need one more, but a short count alone is repaired, as the short
    // strip above shows, so the refusal is due to the width.
    for (uint32_t w : {500000u, 500001u}) {
        std::string f = BuildTiff({{{256, 4, 1, L({w})}, {257, 4, 1, L({1})}, {273, 4, 1, L({8})},
                                    {279, 4, 1, L({62500})}}});
        std::string p = Path("wide.tif");
        rastertest::WriteBytes(p, f);
        Read r(p);
        EXPECT_EQ(r.result, w == 500000 ? 0 : -2404) << w;
    }
}

// Hostile directories: each is refused or read within the file, never past it.
TEST(TiffReader, HostileDirectories) {
    // A minimal directory that reads without error, so each refusal below comes from the one thing
    // changed.
    const std::vector<Ent> good = {{256, 4, 1, L({16})}, {257, 4, 1, L({8})}, {273, 4, 1, L({8})},
                                   {279, 4, 1, L({16})}};
    struct C { const char* name; std::string file; int32_t result; };
    std::vector<C> cases;
    cases.push_back({"cyclic chain", BuildTiff({good, good}, 0, true), 0});
    // Twenty bytes hold the 8-byte file header, the entry count and 10 of the first entry's 12
    // bytes.
    cases.push_back({"truncated", BuildTiff({good}).substr(0, 20), -1});
    auto withEntry = [&](Ent e) {
        std::vector<Ent> d = good;
        d.push_back(e);
        // TIFF wants entries in ascending tag order. Sorting keeps the added entry from being
        // refused for its position instead of its content.
        std::sort(d.begin(), d.end(), [](const Ent& a, const Ent& b) { return a.tag < b.tag; });
        return BuildTiff({d});
    };
    // A count of 2^30 LONGs whose value offset is in the file.
    {
        // 2^30 values of 4 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic and would
        // pass a careless size check. The four data bytes land in the entry's value field, where a
        // reader takes them as offset 8.
        std::string f = withEntry({305, 4, 1u << 30, L({8})});
        cases.push_back({"count 2^30", f, -1});
    }
    {
        // The same count on the strip offsets, a tag the reader has to load. The good directory's
        // own 273 entry stays, so the tag appears twice.
        std::string f = withEntry({273, 4, 0x40000000u, L({8})});
        cases.push_back({"offsets 2^30", f, -1});
    }
    // A resolution of 300/0 must not spoil the read: the file is accepted.
    cases.push_back({"zero denominators", withEntry({282, 5, 1, R(300, 0)}), 0});
    // Planar configuration 2 keeps each sample in a plane of its own, which the reader refuses.
    cases.push_back({"planar 2", withEntry({284, 3, 1, S({2})}), -1});
    // 100 characters do not fit in the entry, so its value is taken as an offset, here far past
    // the end of the file.
    cases.push_back({"offset past end", withEntry({270, 2, 100, L({0x7FFFFFF0})}), -1});
    {
        // 21,334 entries: more than a directory may hold
        std::string f = "II*";
        f.push_back(0);
        f += std::string("\x08\0\0\0", 4);
        f.push_back(char(21334 & 0xFF));
        f.push_back(char(21334 >> 8));
        // All the entries are really present, so the refusal comes from their number and not from
        // a file that ends too soon.
        f += std::string(21334 * 12 + 4, '\0');
        cases.push_back({"21334 entries", f, -1});
    }
    {
        std::string f = BuildTiff({good});
        // Replaces the offset of the first directory, stored low byte first at bytes 4 to 7, with
        // 0x7FFFFFF0.
        f[4] = '\xF0'; f[5] = '\xFF'; f[6] = '\xFF'; f[7] = '\x7F';   // first directory past the end
        cases.push_back({"first directory past end", f, -1});
    }
    for (auto& c : cases) {
        std::string p = Path("hostile.tif");
        rastertest::WriteBytes(p, c.file);
        OpenLib();
        OBJ_Object* obj = HEL_AllocateHeader();
        uint8_t raw[8];
        uint16_t size = 8;
        int32_t result;
        {
            rastertest::File f(p, FLR_READ);
            // The reader is called directly, so its own -1 is seen and not the code the full read
            // puts in its place.
            result = tif_ReadHeaderLSB(obj, f.h, raw, &size);
        }
        EXPECT_EQ(result, c.result) << c.name;
        if (result == 0) {
            Header* h = HEL_Data(obj);
            for (uint32_t i = 0; i < h->stripCount; ++i)
                EXPECT_LE(uint64_t(h->stripOffsets[i]) + h->stripByteCounts[i], c.file.size()) << c.name;
        }
        OBJ_DestroyObjectTrace(obj, VX_HERE);
        rastertest::File f(p, FLR_READ);
        int32_t pages = tif_CountPagesLSB(f.h, nullptr, -1);
        EXPECT_GE(pages, 0) << c.name;
        // The cyclic file has two directories, so a count that ends at 2 shows the walk stops on
        // meeting the first one again.
        EXPECT_LE(pages, 2) << c.name;
    }
}

TEST(TiffReader, ByteCountsPastTheFileAreRepaired) {
    std::string f = BuildTiff({{{256, 4, 1, L({16})}, {257, 4, 1, L({16})}, {273, 4, 2, L({8, 40})},
                                {278, 4, 1, L({8})}, {279, 4, 2, L({0x7FFFFFFF, 0x7FFFFFFF})}}});
    std::string p = Path("repair.tif");
    rastertest::WriteBytes(p, f);
    Read r(p);
    ASSERT_EQ(r.result, 0);
    // The first strip is cut at the start of the second, 40 - 8 = 32, although its 8 rows of 2
    // bytes need only 16.
    EXPECT_EQ(r.h()->stripByteCounts[0], 32u);
    // The last strip has no successor and runs to the end of the file: 346 - 40 = 306 bytes.
    EXPECT_EQ(r.h()->stripByteCounts[1], f.size() - 40);
}

} // namespace

namespace {

// The store a demand load makes from each TIFF layout: how its strips decode, its
// inversion and its LZW flags, over files written by tiffcp and ImageMagick.
TEST(TiffReader, FileBackedStoreFromTheHeader) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    struct Case {
        const char* base;
        std::vector<std::string> argv;   // after the tool: options; input and output follow
        int32_t dataType;                // -1: refused
        // lzwFlags is 2 only for the "lzw:2" file, whose rows are stored as horizontal
        // differences.
        int32_t negative, lzwFlags;
        bool magick = false;
    };
    const std::vector<Case> cases = {
        {"bw", {"-c", "none", "-r", "64"}, TRL_FILERAW2, 0, 0},
        {"bw", {"-c", "none", "-s", "-r", "100000"}, TRL_FILERAW, 0, 0},
        {"bw", {"-c", "g4", "-s", "-r", "100000"}, TRL_G4, 0, 0},
        {"bw", {"-c", "g4", "-f", "lsb2msb", "-s", "-r", "100000"}, TRL_G4LSB, 0, 0},
        {"bw", {"-c", "g4", "-r", "64"}, TRL_G4STRIP, 0, 0},
        {"bw", {"-c", "g4", "-t", "-w", "256", "-l", "256"}, TRL_G4STRIP, 0, 0},
        {"bw", {"-c", "g3", "-s", "-r", "100000"}, TRL_G3, 0, 0},
        {"bw", {"-c", "g3:2d", "-s", "-r", "100000"}, TRL_G32D, 0, 0},
        {"bw", {"-c", "packbits", "-s", "-r", "100000"}, TRL_PBIT, 0, 0},
        {"bw", {"-c", "lzw", "-r", "64"}, TRL_LZW, 0, 0},
        {"rgb", {"-c", "lzw:2", "-r", "64"}, TRL_LZW, 0, 2},
        {"grey", {"-c", "lzw", "-r", "64"}, TRL_LZW, 0, 0},
        // Inverted bilevel data keeps its inversion; inverted grey does not.
        {"bw", {"-define", "quantum:polarity=min-is-black", "-compress", "Group4"}, TRL_G4, 1, 0, true},
        {"grey", {"-define", "quantum:polarity=min-is-black", "-compress", "None"}, TRL_FILERAW, 0, 0, true},
        // Four-bit lines are left to a full load.
        {"grey", {"-depth", "4", "-compress", "None"}, -1, 0, 0, true},
    };
    for (const auto& c : cases) {
        std::string src = Path("fb.tif");
        std::vector<std::string> argv = {c.magick ? "convert" : "tiffcp"};
        // The tools take their arguments in different orders: convert wants the input before the
        // options, tiffcp after them. The output is last for both.
        if (c.magick) argv.push_back(Base(c.base));
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        if (!c.magick) argv.push_back(Base(c.base));
        // The "tiff:" prefix fixes convert's output format whatever the file name says.
        argv.push_back(c.magick ? "tiff:" + src : src);
        std::string label = std::string(c.base) + " " + c.argv[1] + " " + c.argv.back();
        ASSERT_EQ(heltest::Run(argv), 0) << label;
        Read r(src);
        ASSERT_EQ(r.result, 0) << label;
        // The store is built over this open file, so f is opened first and closes only at the end
        // of the round, after the store is destroyed.
        rastertest::File f(src, FLR_READ);
        OBJ_Object* store = RSL_AllocFileRast(int32_t(r.h()->imageWidth),
                                              int32_t(r.h()->imageLength), f.h, r.h());
        if (c.dataType < 0) {
            EXPECT_EQ(store, nullptr) << label;
            // Reached with a store only when the expectation above has failed; it is released so
            // that the remaining cases run without a leftover object.
            if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
            continue;
        }
        ASSERT_NE(store, nullptr) << label;
        auto* rs = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        EXPECT_EQ(rs->dataType, c.dataType) << label;
        EXPECT_EQ(rs->negative, c.negative) << label;
        EXPECT_EQ(rs->lzwFlags, c.lzwFlags) << label;
        EXPECT_EQ(rs->fileStrips, int32_t(r.h()->stripCount)) << label;
        for (int32_t i = 0; i < rs->fileStrips; ++i)
            EXPECT_EQ(rs->offsets[i], int64_t(r.h()->stripOffsets[i])) << label;
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
}

} // namespace

namespace {

// Old-style JPEG directories around a JPEG stream made by ImageMagick. Without the mark
// library the JPEG header reader answers 0 and reads nothing, so only the layout shows;
// with it the first strip begins behind the JPEG header, which also gives the size.
TEST(TiffReader, OldStyleJpegDirectories) {
    REQUIRE_PEER("/usr/local/bin/convert");
    std::string jpg = Path("o.jpg");
    ASSERT_EQ(heltest::Run({"convert", "-size", "16x16", "xc:gray", jpg}), 0);
    std::string jpeg = rastertest::ReadBytes(jpg);
    ASSERT_GT(jpeg.size(), 100u);
    // The stream is to sit right behind the 8-byte file header, in the gap that BuildTiff leaves
    // when given n as its pad.
    const uint32_t at = 8, n = uint32_t(jpeg.size());
    heltest::OpenLib();
    // Whether a JPEG header format is registered decides which of the expected values below apply.
    const bool jfif = hel_FindFormat(9216) != nullptr;
    // Where the coded data begins: behind the scan header.
    const size_t sos = jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // Skips the two marker bytes and the segment, whose big-endian length includes its own two
    // bytes. A length of 8 puts the coded data 10 bytes behind the start of the marker.
    const uint32_t data = at + uint32_t(sos + 2 + (uint8_t(jpeg[sos + 2]) << 8 | uint8_t(jpeg[sos + 3])));
    const std::vector<Ent> common = {{256, 4, 1, L({16})}, {257, 4, 1, L({16})}, {258, 3, 1, S({8})},
                                     {259, 3, 1, S({6})}, {262, 3, 1, S({1})}};
    struct Case {
        const char* name;
        std::vector<Ent> extra;
        bool ok;
        uint32_t offset, count;   // first strip after reading
    };
    // In the first case the stream is split: the interchange tags cover its first 100 bytes and
    // the strip the rest. Without the JPEG reader the strip is extended back over the header, from
    // at + 100 to at, and its count grows from n - 100 to n. With it, the strip starts at the
    // coded data and ends where the stream does.
    const std::vector<Case> cases = {
        {"strips and interchange length",
         {{273, 4, 1, L({at + 100})}, {278, 4, 1, L({16})}, {279, 4, 1, L({n - 100})},
          {513, 4, 1, L({at})}, {514, 4, 1, L({100})}},
         true, jfif ? data : at, jfif ? at + n - data : n},
        {"no interchange format", {{273, 4, 1, L({at})}, {278, 4, 1, L({16})}, {279, 4, 1, L({n})}}, false, 0, 0},
        {"interchange format past the file",
         {{273, 4, 1, L({at})}, {279, 4, 1, L({n})}, {513, 4, 1, L({0x7FFFFFF0})}}, false, 0, 0},
        // Only the JPEG header can give the size.
        {"interchange format alone", {{513, 4, 1, L({at})}, {514, 4, 1, L({n})}}, jfif, data, at + n - data},
    };
    for (const auto& c : cases) {
        std::vector<Ent> dir = common;
        dir.insert(dir.end(), c.extra.begin(), c.extra.end());
        // The extra tags must be merged in ascending order with the common ones, which end at 262.
        std::sort(dir.begin(), dir.end(), [](const Ent& x, const Ent& y) { return x.tag < y.tag; });
        std::string f = BuildTiff({dir}, n);
        // Replaces the n zero bytes of padding with as many bytes of JPEG, so no offset already
        // written moves.
        f.replace(at, n, jpeg);
        std::string p = Path("ojpeg.tif");
        rastertest::WriteBytes(p, f);
        Read r(p);
        if (!c.ok) {
            // Only failure is required; the code may differ with the reason.
            EXPECT_NE(r.result, 0) << c.name;
            continue;
        }
        ASSERT_EQ(r.result, 0) << c.name;
        Header* h = r.h();
        EXPECT_EQ(h->format & 0xFF, 35) << c.name;
        HEL_TiffArea a;
        // formatArea is copied into a HEL_TiffArea and not cast to one, which avoids alignment and
        // aliasing trouble.
        memcpy(&a, h->formatArea, sizeof a);
        const bool strips = std::any_of(c.extra.begin(), c.extra.end(), [](const Ent& e) { return e.tag == 273; });
        // jpegOffset keeps the strip's offset as the file gives it, even though stripOffsets is
        // moved. With no strips it is the interchange offset.
        EXPECT_EQ(a.jpegOffset, strips ? at + 100 : at) << c.name;
        ASSERT_EQ(h->stripCount, 1u) << c.name;
        EXPECT_EQ(h->stripOffsets[0], c.offset) << c.name;
        // A header alone keeps the rest of the file.
        EXPECT_EQ(h->stripByteCounts[0], strips ? c.count : uint32_t(f.size()) - c.offset) << c.name;
    }
}

} // namespace
