// The TIFF writers against libtiff: directories around raw strips, page links, tags kept
// and dropped, palettes, and the two fixed-layout variants.
#include "hel_testutil.h"

#include "vx/cfg.h"
#include "vx/rmm.h"

using namespace heltest;

namespace {

// Writes the pages of a read chain to a new file as the save path does: a directory,
// the page's raw strips after it, the directory again with the new offsets.
int32_t WritePages(const std::vector<Header*>& pages, const std::string& src,
                   const std::string& out, bool msb) {
    // Strip offsets of the read headers index into these source bytes, so the whole source is
    // loaded before any page is written. An empty chain skips the loop below and returns 0.
    std::string data = rastertest::ReadBytes(src);
    rastertest::File f(out, FLR_CREATE);
    if (!f.h) return -99;
    int64_t end = 0;
    for (Header* h : pages) {
        // The low byte keeps the page's compression; only the family above it changes, and
        // HEL_WriteHeader gets the byte order from there: 5120 for msb, 768 otherwise.
        h->format = (msb ? 5120 : 768) | (h->format & 0xFF);
        HEL_TiffArea a;
        memcpy(&a, h->formatArea, sizeof a);
        a.base = 0;
        // The first directory sits at 8, right after the 8-byte TIFF file header. Later ones start
        // where the previous page's strips ended, rounded to an even position.
        a.dirOffset = end ? end : 8;
        // The first page has no earlier directory to link, so its position is cleared. Later pages
        // keep the position of the previous page's next-pointer, which the loop at the end of each
        // round stores in them.
        a.prevNextPos = pages.front() == h ? 0 : a.prevNextPos;
        memcpy(h->formatArea, &a, sizeof a);
        int32_t high = int32_t(a.dirOffset >> 32);
        // A directory at 8 is written from position 0, because the file header goes out in the
        // same call. For others the 64-bit offset is split into its low and high halves.
        FLR_Seek(f.h, int32_t(a.dirOffset == 8 ? 0 : a.dirOffset), &high, FLR_SEEK_SET);
        // This first write is needed for its length: it sets dataBegin, the place where the strips
        // may start. The strip offsets it puts in the file still belong to the source.
        if (int32_t r = HEL_WriteHeader(h, f.h)) return r;
        memcpy(&a, h->formatArea, sizeof a);
        int64_t at = a.dataBegin;
        std::vector<uint32_t> offs(h->stripCount);
        // Each strip is copied as stored, without decoding, and the strips are packed back to
        // back. With dataBegin 200 and counts 50 and 30, the new offsets are 200 and 250, and the
        // page ends at 280.
        for (uint32_t i = 0; i < h->stripCount; ++i) {
            high = 0;
            FLR_Seek(f.h, int32_t(at), &high, FLR_SEEK_SET);
            FLR_Write(f.h, data.data() + h->stripOffsets[i], int32_t(h->stripByteCounts[i]));
            offs[i] = uint32_t(at);
            at += h->stripByteCounts[i];
        }
        // The record takes the new offsets only after the copy, since the copy finds its source
        // bytes through the old ones.
        for (uint32_t i = 0; i < h->stripCount; ++i) h->stripOffsets[i] = offs[i];
        high = 0;
        FLR_Seek(f.h, int32_t(a.dirOffset == 8 ? 0 : a.dirOffset), &high, FLR_SEEK_SET);
        // The same directory goes over the first one at the same place, now with offsets that
        // match the copied strips.
        if (int32_t r = HEL_WriteHeader(h, f.h)) return r;
        // TIFF directories begin on an even position: an end at 1001 moves to 1002, while 1000
        // stays.
        end = at + (at & 1);
        // Keep the next-pointer of this page for the one after it.
        memcpy(&a, h->formatArea, sizeof a);
        for (Header* n : pages) {
            HEL_TiffArea b;
            memcpy(&b, n->formatArea, sizeof b);
            b.prevNextPos = a.prevNextPos;
            memcpy(n->formatArea, &b, sizeof b);
        }
    }
    return 0;
}

// Follows the next links from the first object until there is none. The vector only borrows the
// headers, so the read must outlive it; without an object it is empty.
std::vector<Header*> Chain(const Read& r) {
    std::vector<Header*> v;
    for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o)) v.push_back(HEL_Data(o));
    return v;
}

TEST(TiffWriter, RawStripsPassTiffinfoAndTiffcmp) {
    REQUIRE_PEER("/usr/bin/tiffcmp");
    // The cases mix strips and tiles, both byte orders and several compressions. The option list
    // starts with "-c" in each row, so opts[1] is the compression name used in the label.
    struct C { const char* base; std::vector<std::string> opts; bool msb; } cases[] = {
        {"bw", {"-c", "none", "-r", "64"}, false}, {"bw", {"-c", "g4", "-r", "64"}, true},
        {"bw", {"-c", "g4", "-t", "-w", "256", "-l", "256"}, false},
        {"bw", {"-c", "packbits"}, true}, {"bw", {"-c", "g3"}, false},
        {"grey", {"-c", "none", "-r", "16"}, false}, {"pal", {"-c", "none"}, true},
        {"rgb", {"-c", "none", "-r", "32"}, false},
    };
    for (auto& c : cases) {
        std::string src = Path("wsrc.tif"), out = Path("wout.tif");
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), c.opts.begin(), c.opts.end());
        argv.push_back(Base(c.base));
        argv.push_back(src);
        ASSERT_EQ(heltest::Run(argv), 0);
        Read r(src);
        ASSERT_EQ(r.result, 0);
        std::string label = std::string(c.base) + " " + c.opts[1];
        ASSERT_EQ(WritePages(Chain(r), src, out, c.msb), 0) << label;
        // With -D tiffinfo reads the image data as well as the tags, so a wrong strip offset or
        // count shows up here and not only in the comparison.
        EXPECT_EQ(heltest::Run({"tiffinfo", "-D", out}, Path("info.txt")), 0) << label;
        EXPECT_EQ(heltest::Run({"tiffcmp", src, out}, Path("cmp.txt")), 0)
            << label << rastertest::ReadBytes(Path("cmp.txt"));
        auto d = Dump(out);
        ASSERT_EQ(d.size(), 1u) << label;
        // Dump is indexed by page, tag number and value. Tag 262 is the photometric
        // interpretation; if it flipped, the same bits would show as an inverted image.
        EXPECT_EQ(d[0][262][0], Dump(src)[0][262][0]) << label;
    }
}

TEST(TiffWriter, ThreePagesAreLinked) {
    REQUIRE_PEER("/usr/bin/tiffsplit");
    std::string src = Path("p3src.tif"), out = Path("p3out.tif");
    // tiffcp appends its inputs in order, so pages 0, 1 and 2 are bw, grey and rgb, the order the
    // comparison below relies on.
    ASSERT_EQ(heltest::Run({"tiffcp", "-c", "none", Base("bw"), Base("grey"), Base("rgb"), src}), 0);
    Read r(src);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(Chain(r).size(), 3u);
    ASSERT_EQ(WritePages(Chain(r), src, out, false), 0);
    EXPECT_EQ(Dump(out).size(), 3u);
    std::string prefix = Path("split_");
    // tiffsplit finds the pages through the next-pointers and adds aaa, aab, aac to the prefix. A
    // wrong link would give a missing or a wrong part.
    ASSERT_EQ(heltest::Run({"tiffsplit", out, prefix}), 0);
    const char* names[] = {"aaa", "aab", "aac"};
    const char* bases[] = {"bw", "grey", "rgb"};
    for (int i = 0; i < 3; ++i) {
        std::string part = prefix + names[i] + ".tif";
        EXPECT_EQ(heltest::Run({"tiffcmp", Base(bases[i]), part}, Path("cmp.txt")), 0)
            << part << rastertest::ReadBytes(Path("cmp.txt"));
    }
}

TEST(TiffWriter, ForeignTagsSurviveAndFileOffsetsDoNot) {
    REQUIRE_PEER("/usr/bin/tiffset");
    std::string src = Path("tags.tif"), out = Path("tagsout.tif");
    ASSERT_EQ(heltest::Run({"tiffcp", "-c", "none", Base("bw"), src}), 0);
    ASSERT_EQ(heltest::Run({"tiffset", "-s", "315", "Some Artist Name", src}), 0);
    ASSERT_EQ(heltest::Run({"tiffset", "-s", "306", "2020:01:02 03:04:05", src}), 0);
    // Tags 34665 and 330 hold positions of other directories in the source file. After the strips
    // and directories move, such numbers would point at unrelated bytes.
    ASSERT_EQ(heltest::Run({"tiffset", "-s", "34665", "100", src}), 0);
    ASSERT_EQ(heltest::Run({"tiffset", "-s", "330", "1", "200", src}), 0);
    // Shows that the source really carries the tag, so its absence from the output means it was
    // dropped.
    ASSERT_TRUE(Dump(src)[0].count(330));
    Read r(src);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(WritePages(Chain(r), src, out, false), 0);
    std::string dump = Path("tags.txt");
    ASSERT_EQ(heltest::Run({"tiffdump", out}, dump), 0);
    std::string text = rastertest::ReadBytes(dump);
    // The count includes the closing NUL: 16 characters and 1 make 17 here, 19 and 1 make 20 for
    // the date.
    EXPECT_NE(text.find("Artist (315) ASCII (2) 17<Some Artist Name\\0>"), std::string::npos) << text;
    EXPECT_NE(text.find("DateTime (306) ASCII (2) 20<2020:01:02 03:04:05\\0>"), std::string::npos) << text;
    EXPECT_EQ(text.find("(330)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(34665)"), std::string::npos) << text;
    EXPECT_EQ(heltest::Run({"tiffcmp", src, out}), 0);
}

TEST(TiffWriter, GreyPaletteIsWrittenAsPhotometric) {
    std::string src = Path("gsrc.tif");
    ASSERT_EQ(heltest::Run({"tiffcp", "-c", "none", Base("grey"), src}), 0);
    for (int changed : {0, 1}) {
        Read r(src);
        ASSERT_EQ(r.result, 0);
        SEL_CLOR* c = r.h()->colours;
        ASSERT_EQ(c->bits, 8);
        // Zero in both rounds, so the photometric value can differ only through the entries, where
        // a single red value is changed.
        c->greyKind = 0;
        for (int i = 0; i < 256; ++i) c->entries[i] = SEL_CLOR_Entry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        if (changed) c->entries[7].red = 200;
        std::string out = Path("gout.tif");
        ASSERT_EQ(WritePages(Chain(r), src, out, false), 0);
        auto d = Dump(out);
        ASSERT_EQ(d.size(), 1u);
        // Photometric 1 is plain grey with black at 0, 3 is a palette image. A ramp where entry i
        // is grey level i adds nothing to the former, so no colour map (320) is expected.
        EXPECT_EQ(d[0][262][0], changed ? 3 : 1);
        EXPECT_EQ(d[0].count(320), changed ? 1u : 0u);
        if (changed) {
            // A TIFF colour map holds all reds, then all greens, then all blues: 3 times 256
            // values. Green of entry 7 is therefore at 256 + 7.
            ASSERT_EQ(d[0][320].size(), 768u);
            // 8-bit values widen to 16 bits by 257, which takes 255 to exactly 65535; 200 becomes
            // 51400.
            EXPECT_EQ(d[0][320][7], 200 * 257);
            EXPECT_EQ(d[0][320][256 + 7], 7 * 257);
        }
    }
}

TEST(TiffWriter, OddPositionGetsOnePadByteAndSecondWriteLinks) {
    OpenLib();
    OBJ_Object* o = HEL_AllocateHeader();
    Header* h = HEL_Data(o);
    h->format = 768 | 11;
    h->width = h->imageWidth = 16;
    h->length = h->imageLength = 4;
    h->tileWidth = 16;
    h->tileLength = 4;
    h->stripCount = 1;
    h->xres = h->yres = 300;
    for (int writes : {1, 2}) {
        std::string out = Path("odd.tif");
        HEL_TiffArea a{};
        int64_t next = 0, second = 0;
        {
            rastertest::File f(out, FLR_CREATE);
            // Eleven bytes leave the file at the odd position 11 while the directory is meant for
            // 12, so the writer has to fill byte 11 itself.
            ASSERT_EQ(FLR_Write(f.h, "0123456789A", 11), 11);
            a.dirOffset = 12;
            memcpy(h->formatArea, &a, sizeof a);
            ASSERT_EQ(tif_WriteHeaderLSB(h, f.h), 0);
            memcpy(&a, h->formatArea, sizeof a);
            EXPECT_EQ(a.dirOffset, 12);
            // After a write the area holds the position of this directory's own next-pointer. It
            // is still there for the second write, which stores its offset at that place.
            next = a.prevNextPos;
            if (writes == 2) {
                // A second directory at the end links the first one.
                int32_t high = 0;
                int32_t end = FLR_Seek(f.h, 0, &high, FLR_SEEK_END);
                a.dirOffset = second = end + (end & 1);
                memcpy(h->formatArea, &a, sizeof a);
                ASSERT_EQ(tif_WriteHeaderLSB(h, f.h), 0);
            }
        }
        std::string bytes = rastertest::ReadBytes(out);
        ASSERT_GT(bytes.size(), size_t(next + 4));
        EXPECT_EQ(bytes[11], 0);
        // A directory is a 2-byte entry count, 12 bytes an entry, then the next-pointer. Ten
        // entries at 12 would put the pointer at 14 + 120 = 134.
        EXPECT_EQ(next, 14 + 12 * int64_t(FLR_FromI16(bytes.data() + 12)));   // the directory at 12
        EXPECT_EQ(int64_t(FLR_FromI32(bytes.data() + next)), writes == 2 ? second : 0);
    }
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

TEST(TiffWriter, OptigraphicsResolutionAndFixedTemplate) {
    OpenLib();
    OBJ_Object* o = HEL_AllocateHeader();
    Header* h = HEL_Data(o);
    h->format = 12544 | 4;
    h->width = h->imageWidth = 1728;
    h->length = h->imageLength = 2200;
    h->tileWidth = 1728;
    h->tileLength = 2200;
    h->stripCount = 1;
    h->stripByteCounts[0] = 1234;
    h->text = static_cast<char*>(RMM_CallocName(1, 32, VX_HERE));
    strcpy(h->text, "A long description text");
    // This variant stores a sixteenth of the resolution: 300 / 16 = 18.75 and 200 / 16 = 12.5.
    for (auto [dpi, expect] : std::vector<std::pair<double, double>>{{300, 18.75}, {200, 12.5}, {4800, 300}}) {
        h->xres = h->yres = dpi;
        std::string out = Path("opti.tif");
        {
            rastertest::File f(out, FLR_CREATE);
            HEL_TiffArea a{};
            // Positions left by the previous round would refer to the file just replaced, so each
            // round starts from a zeroed area.
            memcpy(h->formatArea, &a, sizeof a);
            ASSERT_EQ(HEL_WriteHeader(h, f.h), 0);
        }
        auto d = Dump(out);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0][282][0], expect) << dpi;
        EXPECT_EQ(d[0][259][0], 4);
        EXPECT_FALSE(d[0].count(305));
    }
    h->format = 14336 | 4;
    std::string out = Path("fixed.tif");
    {
        rastertest::File f(out, FLR_CREATE);
        ASSERT_EQ(HEL_WriteHeader(h, f.h), 0);
    }
    std::string b = rastertest::ReadBytes(out);
    ASSERT_EQ(b.size(), 512u);
    // Entry k begins at 10 + 12k and its value 8 bytes later. So 30 is the value of entry 1, 42 of
    // entry 2, 138 of entry 10 and 150 of entry 11.
    EXPECT_EQ(FLR_FromM16(b.data() + 30), 1728u);
    EXPECT_EQ(FLR_FromM16(b.data() + 42), 2200u);
    EXPECT_EQ(FLR_FromM32(b.data() + 138), 2200u);
    EXPECT_EQ(FLR_FromM32(b.data() + 150), 1234u);
    // The 23-character text is cut to its first 11 characters and followed by 22 blanks, 33 bytes
    // in all.
    EXPECT_EQ(b.substr(200, 33), "A long desc" + std::string(22, ' '));
    auto d = Dump(out);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0][256][0], 1728);
    // The loop above left xres at 4800, so this 300 is not the record's value copied through.
    EXPECT_EQ(d[0][282][0], 300);
    // SHORT fields cannot hold a wider image: refused rather than cut.
    h->width = h->imageWidth = 70000;
    {
        rastertest::File f(out, FLR_CREATE);
        // A SHORT ends at 65535; 70000 cut to 16 bits would read as 4464, a believable but wrong
        // width.
        EXPECT_EQ(HEL_WriteHeader(h, f.h), -2407);
    }
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

} // namespace
