// Paste files: raster portions written behind other bytes of a handle, cut out and read by
// libtiff's tiffinfo and libjpeg's djpeg, and read back; bare G4 streams cut out of TIFF
// files by PIL against libtiff's own decoding; truncated streams refused.
#include <array>
#include <cmath>
#include <filesystem>

#include "pageops_testutil.h"
#include "raster/tests/raster_testutil.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

// Holds one open file for a scope. The destructor closes it, so a test can read the file by path
// once the enclosing block has ended.
struct Handle {
    OBJ_Object* h = nullptr;
    // The path is split at its last slash, since the file spec keeps folder and name apart:
    // "/a/b/x.vx" gives "/a/b" and "x.vx". A failed open is recorded with EXPECT because gtest's
    // ASSERT macros return from the function, which a constructor does not allow.
    Handle(const std::string& path, int32_t mode) {
        FLR_FileSpec s{};
        const size_t slash = path.find_last_of('/');
        snprintf(s.folder, sizeof s.folder, "%s", path.substr(0, slash).c_str());
        snprintf(s.name, sizeof s.name, "%s", path.substr(slash + 1).c_str());
        EXPECT_EQ(FLR_OpenFile(&s, mode, &h), 0) << path;
    }
    ~Handle() {
        if (h) FLR_Close(h);
    }
    void Seek(int64_t at) {
        // The offset travels as two 32-bit halves, the upper one by pointer. Behind the 40-byte
        // prefix the low half is 40 and the high half 0.
        int32_t high = int32_t(at >> 32);
        FLR_Seek(h, int32_t(at), &high, FLR_SEEK_SET);
    }
};

// Stands in front of every raster portion, so writers and readers have to work from the handle's
// current position. The cut file starts right after it, so offsets stored inside a TIFF must count
// from the start of the portion; counted from the start of the file they would be 40 too high for
// tiffinfo.
const Bytes kPrefix = "the caller's own record, 40 bytes long.!";

// Builds a colour table for the given number of colours, filling 256 entries at most. The caller
// owns the result; Clear frees it along with the raster.
SEL_CLOR* Map(int32_t count) {
    SEL_CLOR* m = SEL_CLOR_Alloc(count);
    if (m && m->entries)
        for (int32_t i = 0; i < std::min(count, 256); ++i) {
            // With two colours entry 0 gets 255 and entry 1 gets 0. With more, the index is the
            // value: entry 77 becomes 77, 178, 77.
            const uint8_t v = uint8_t(count == 2 ? (i ? 0 : 255) : i);
            m->entries[i] = SEL_CLOR_Entry{v, uint8_t(255 - v), v, 0};
        }
    if (m) m->coloursUsed = std::min(count, 256);
    return m;
}

// A plane store: red rises across, green down, blue is their mix.
OBJ_Object* PlaneStore(int32_t w, int32_t h, std::vector<uint8_t>* rgb) {
    Source src{{}, TRL_PLANES};
    rgb->assign(size_t(w) * h * 3, 0);
    for (int32_t y = 0; y < h; ++y) {
        // One group is one line of the picture, with a separate byte string for each of the three
        // planes.
        Group g(3, Bytes(size_t(w), '\0'));
        for (int32_t x = 0; x < w; ++x) {
            // In a 64 by 40 picture the pixel at x 10, y 20 gets red 2550 / 63 = 40, green 5100 /
            // 39 = 130 and blue 85. Red and green run in different directions, so a turned or
            // mirrored picture differs from the original.
            const uint8_t r = uint8_t(x * 255 / (w - 1)), gr = uint8_t(y * 255 / (h - 1)), b = uint8_t((r + gr) / 2);
            g[0][size_t(x)] = char(r), g[1][size_t(x)] = char(gr), g[2][size_t(x)] = char(b);
            uint8_t* px = rgb->data() + (size_t(y) * w + x) * 3;
            px[0] = r, px[1] = gr, px[2] = b;
        }
        src.groups.push_back(g);
    }
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_PLANES) |
                TRL_OpenRSLWrite(p, h, w, h, w, &store);
    // Lines move only if both setup codes were zero. The pipe holds the address of the local src,
    // so it has to be closed before this function returns.
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    return store;
}

// A store's plane lines as interleaved RGB.
std::vector<uint8_t> RgbOf(OBJ_Object* store, int32_t* w, int32_t* h) {
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    *w = r->width, *h = r->length;
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    // The bounds are inclusive: a raster 64 wide and 40 long is read as 0 to 63 and 0 to 39.
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = -1, n = 0, k = 0;
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &k, 0, store, nullptr);
    if (rc == 0) rc = ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_PLANES);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(rc, 0);
    // The loop below takes three planes from each line, so the reader has to deliver planes even
    // when the store holds JPEG data. form starts at -1, so a value left untouched fails here too.
    EXPECT_EQ(form, TRL_PLANES);
    std::vector<uint8_t> out(size_t(*w) * *h * 3, 0);
    // Lines or pixels that did not arrive stay zero. A short read then shows up as a difference in
    // the caller's comparison instead of an access past the end.
    for (size_t y = 0; y < sink.got.size() && y < size_t(*h); ++y)
        for (int c = 0; c < 3; ++c)
            for (int32_t x = 0; x < *w && size_t(x) < sink.got[y][size_t(c)].size(); ++x)
                out[(y * size_t(*w) + size_t(x)) * 3 + size_t(c)] = uint8_t(sink.got[y][size_t(c)][size_t(x)]);
    return out;
}

class PasteFiles : public ::testing::Test {
protected:
    EngineWithMark engine;
    std::string dir;
    void SetUp() override {
        dir = TempDir("pastefiles");
        // The process logs into one file: a login of its own here would take the log from
        // the tests that read it.
        rastertest::LogCapture::File();
        ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    }
    void TearDown() override { HEL_CloseHeaderLib(); }

    // Writes the paste behind the prefix with `write`; the raster portion cut out as a file.
    std::string Write(EEL_PASTE* paste, int32_t (*write)(OBJ_Object*, EEL_PASTE*), const std::string& name,
                      int32_t* result) {
        // The writer comes in as a function pointer so that both paste writers share this path.
        // Its return code goes to result, and the returned name is that of the cut file; the
        // complete file stays beside it for Read.
        const std::string path = dir + "/" + name + ".vx";
        {
            // This inner block closes the handle before the file is read back below.
            Handle f(path, FLR_CREATE);
            FLR_Write(f.h, kPrefix.data(), int32_t(kPrefix.size()));
            *result = write(f.h, paste);
        }
        const Bytes all = ReadFile(path);
        const std::string cut = dir + "/" + name + ".cut";
        // substr throws when its start lies past the end, so a file no longer than the prefix
        // gives an empty cut file.
        WriteFile(cut, all.size() > kPrefix.size() ? all.substr(kPrefix.size()) : Bytes());
        return cut;
    }
    // Reads the raster portion behind the prefix back into a fresh element.
    int32_t Read(const std::string& name, EEL_PASTE* paste, bool recognise) {
        // Opens the complete file, not the cut one, and seeks past the prefix first, as the
        // readers start where the handle stands. recognise chooses which of the two version 3
        // readers is called.
        Handle f(dir + "/" + name + ".vx", FLR_READ | FLR_RANDOM);
        f.Seek(int64_t(kPrefix.size()));
        return recognise ? PIL_PasteV3ReadV3(f.h, paste) : PIL_PasteV3Read(f.h, paste);
    }
};

// Releases what a paste owns and nulls both pointers, so the struct keeps no stale ones. A paste
// without a colour table is accepted.
void Clear(EEL_PASTE* p) {
    Destroy(p->raster);
    p->raster = nullptr;
    if (p->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(p->colourTable));
    p->colourTable = nullptr;
}

// Crosses two writers with two kinds of raster, and reads each file with both readers. The
// expected compression follows the raster, not the writer.
TEST_F(PasteFiles, BilevelAndPalettePastesRoundTripThroughTiff) {
    if (!Have("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    Page pg = Blank(203, 117);
    // The start column shifts from row to row: row 5 begins at 5, row 12 at 12, row 19 at 6. The
    // width of 203 is 25 full bytes and 3 bits, so the partly used last byte of a line is covered
    // as well.
    for (int32_t y = 5; y < 110; y += 7)
        for (int32_t x = y % 13; x < 200; x += 3) Set(pg, x, y);
    struct Case {
        const char* name;
        bool palette;
        int32_t (*write)(OBJ_Object*, EEL_PASTE*);
        const char* compression;
    };
    const Case cases[] = {
        {"g4_v2writer", false, PIL_PasteWrite, "CCITT Group 4"},
        {"g4_v3writer", false, PIL_PasteV3Write, "CCITT Group 4"},
        {"pal_v2writer", true, PIL_PasteWrite, "PackBits"},
        {"pal_v3writer", true, PIL_PasteV3Write, "PackBits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EEL_PASTE paste{};
        paste.raster = c.palette ? GreyStore(203, 117, 77) : StoreOf(pg);
        paste.colourTable = Map(c.palette ? 256 : 2);
        paste.open3 = 300, paste.open4 = 200;
        paste.orientation = 5;   // a quarter turn, mirrored
        OBJ_Object* raster = paste.raster;
        int32_t r = -1;
        const std::string cut = Write(&paste, c.write, c.name, &r);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(paste.raster, raster) << "the element keeps its raster";
        int status = -1;
        // With -D tiffinfo also decompresses the image data, so the check reaches beyond the tags.
        // Its error output is merged in to appear in the failure message.
        const std::string info = Shell("tiffinfo -D " + cut + " 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find(c.compression), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 203 Image Length: 117"), std::string::npos) << info;
        for (bool recognise : {false, true}) {
            EEL_PASTE back{};
            ASSERT_EQ(Read(c.name, &back, recognise), 0) << "recognised " << recognise;
            Rast* got = static_cast<Rast*>(OBJ_PrivateDataTrace(back.raster, VX_HERE));
            EXPECT_EQ(got->width, 203);
            EXPECT_EQ(got->length, 117);
            EXPECT_EQ(back.open3, 300u);
            EXPECT_EQ(back.open4, 200u);
            EXPECT_EQ(back.orientation, 5);
            ASSERT_NE(back.colourTable, nullptr);
            EXPECT_EQ(static_cast<SEL_CLOR*>(back.colourTable)->bits, c.palette ? 8 : 1);
            // Pixels are compared for the bilevel cases only; the palette cases check size, the
            // carried fields and the table's depth.
            if (!c.palette) EXPECT_TRUE(Same(PageOf(back.raster), pg));
            Clear(&back);
        }
        Clear(&paste);
    }
}

TEST_F(PasteFiles, ColourPastesAreStoredTurnedAndTheElementStaysAsItWas) {
    if (!Have("djpeg") || !Have("tiffinfo")) GTEST_SKIP() << "djpeg or tiffinfo missing";
    std::vector<uint8_t> rgb;
    const int32_t w = 64, h = 40;
    EEL_PASTE paste{};
    paste.raster = PlaneStore(w, h, &rgb);
    paste.colourTable = Map(16777216);
    paste.open3 = paste.open4 = 150;
    paste.orientation = 1;
    OBJ_Object* raster = paste.raster;
    int32_t r = -1;
    const std::string cut = Write(&paste, PIL_PasteWrite, "jfif", &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(paste.raster, raster);
    EXPECT_EQ(paste.orientation, 1);
    int32_t ow = 0, oh = 0;
    // The comparison is exact because this store still holds the original planes, not a decoded
    // JPEG.
    EXPECT_EQ(RgbOf(paste.raster, &ow, &oh), rgb) << "the element's raster is not turned";
    int status = -1;
    const std::string ppm = Shell("djpeg -pnm " + cut, &status);
    ASSERT_EQ(status, 0);
    // The first nine characters are the PPM header up to the size line: three for "P6" and its
    // newline, six for "40 64" and its newline.
    EXPECT_EQ(ppm.substr(0, 9), "P6\n40 64\n") << "a quarter turn exchanges width and length";
    EXPECT_EQ(Shell("djpeg -outfile /dev/null " + cut + " 2>&1"), "");

    EEL_PASTE back{};
    ASSERT_EQ(Read("jfif", &back, false), 0);
    // The turn is now in the pixels, so the orientation comes back as 0; keeping 1 would turn the
    // picture twice.
    EXPECT_EQ(back.orientation, 0);
    int32_t bw = 0, bh = 0;
    const std::vector<uint8_t> got = RgbOf(back.raster, &bw, &bh);
    ASSERT_EQ(bw, h);
    ASSERT_EQ(bh, w);
    // Turned clockwise: the source's bottom-left pixel is the top-left one.
    double worst = 0;
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
            for (int c = 0; c < 3; ++c) {
                // Target pixel (0, 0) comes from source (0, 39), the bottom left, and target (39,
                // 63) from source (63, 0), the top right.
                const int sx = y, sy = h - 1 - x;
                worst = std::max(worst, std::fabs(double(got[(size_t(y) * bw + x) * 3 + c]) -
                                                  double(rgb[(size_t(sy) * w + sx) * 3 + c])));
            }
    // JPEG is lossy, so each sample may be off by up to 24 of 255. The limit applies to the single
    // worst sample, not to an average.
    EXPECT_LE(worst, 24.0);

    // The store read back keeps its JPEG data, so the version 3 writer writes JFIF again.
    ASSERT_EQ(static_cast<Rast*>(OBJ_PrivateDataTrace(back.raster, VX_HERE))->dataType, TRL_JPEG);
    back.open3 = back.open4 = 150;
    const std::string again = Write(&back, PIL_PasteV3Write, "jfif_v3", &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(Shell("djpeg -outfile /dev/null " + again + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("djpeg -pnm " + again).substr(0, 9), "P6\n40 64\n");
    EEL_PASTE third{};
    ASSERT_EQ(Read("jfif_v3", &third, true), 0);
    EXPECT_EQ(third.open3, 150u);
    EXPECT_EQ(third.open4, 150u);
    int32_t tw = 0, th = 0;
    const std::vector<uint8_t> thirdRgb = RgbOf(third.raster, &tw, &th);
    ASSERT_EQ(tw, bw);
    ASSERT_EQ(th, bh);
    double drift = 0;
    // Measured against the first decoded generation, not the source, so it shows only what the
    // second write and read added.
    for (size_t i = 0; i < got.size(); ++i) drift = std::max(drift, std::fabs(double(thirdRgb[i]) - got[i]));
    EXPECT_LE(drift, 24.0) << "a second generation stays near the first";
    Clear(&third);
    Clear(&back);

    Clear(&paste);
}

// Same picture and orientation as in the JPEG test, but plain planes given to the version 3
// writer. The pixels are stored as they lie, so the orientation must come back as 1, and LZW is
// lossless, so the bytes must match exactly.
TEST_F(PasteFiles, ColourPlanesOutsideJpegGoToLzwTiffUnturned) {
    if (!Have("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    std::vector<uint8_t> rgb;
    EEL_PASTE paste{};
    paste.raster = PlaneStore(64, 40, &rgb);
    paste.colourTable = Map(16777216);
    paste.orientation = 1;
    int32_t r = -1, status = -1, bw = 0, bh = 0;
    const std::string tif = Write(&paste, PIL_PasteV3Write, "lzw", &r);
    ASSERT_EQ(r, 0);
    const std::string info = Shell("tiffinfo -D " + tif + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("LZW"), std::string::npos) << info;
    EEL_PASTE back{};
    ASSERT_EQ(Read("lzw", &back, false), 0);
    EXPECT_EQ(back.orientation, 1);
    EXPECT_EQ(RgbOf(back.raster, &bw, &bh), rgb);
    Clear(&back);
    Clear(&paste);
}

TEST_F(PasteFiles, UnsupportedDepthsAndMissingRastersWriteNothing) {
    EEL_PASTE paste{};
    int32_t r = 0;
    Write(&paste, PIL_PasteWrite, "none", &r);
    EXPECT_EQ(r, -1);
    // Now there is a raster but no colour table. The writer must refuse before its first byte,
    // which leaves the file equal to the prefix.
    paste.raster = GreyStore(8, 8, 1);
    Write(&paste, PIL_PasteV3Write, "nomap", &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(ReadFile(dir + "/nomap.vx"), kPrefix);
    Clear(&paste);
    EEL_PASTE back{};
    // The seek lands at the end of that 40-byte file, so both readers find no data; each must
    // return -1 and leave the raster null.
    EXPECT_EQ(Read("nomap", &back, false), -1);
    EXPECT_EQ(back.raster, nullptr);
    EXPECT_EQ(Read("nomap", &back, true), -1);
    EXPECT_EQ(back.raster, nullptr);
}

TEST_F(PasteFiles, BareG4StreamsAreKeptCodedAndTruncatedOnesRefused) {
    if (!Have("convert") || !Have("tiffcp") || system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick, tiffcp or PIL missing";
    const std::string pbm = dir + "/fax.pbm";
    Shell("convert -size 1728x600 xc:white -fill black -draw 'rectangle 100,80 900,200' -draw 'circle 1300,400 1400,450'"
          " -pointsize 60 -draw \"text 200,400 'FAX 0123'\" -monochrome " + pbm);
    Shell("convert " + pbm + " -compress Group4 " + dir + "/fax_in.tif");
    std::vector<std::string> pages = {dir + "/fax_in.tif"};
    // The fax page of mgetty-viewfax (scripts/packages.txt).
    const std::string viewfax = "/usr/share/doc/mgetty-viewfax/viewfax.tif";
    if (std::filesystem::exists(viewfax))
        pages.push_back(viewfax);
    // Tags 273 and 279 are TIFF's strip offsets and strip byte counts. The script copies the bytes
    // of the single strip to a file, and saves the uncompressed page as PBM for comparison. More
    // than one strip trips its assert, which reaches the test as a nonzero exit status.
    const std::string script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "o, n = im.tag_v2[273], im.tag_v2[279]\nassert len(o) == 1\n"
                               "d = open(sys.argv[1], 'rb').read()[o[0]:o[0] + n[0]]\n"
                               "open(sys.argv[2], 'wb').write(d)\n"
                               "Image.open(sys.argv[3]).convert('1').save(sys.argv[4])\n";
    WriteFile(dir + "/cut.py", script);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        // One strip, its bits in the order a bare stream keeps them.
        const std::string tif = dir + "/one.tif";
        // 99999 rows per strip is more than the page has, so everything lands in one strip. Each
        // strip is coded on its own, so with several strips the first would hold only part of the
        // page.
        Shell("tiffcp -c g4 -f msb2lsb -r 99999 " + page + " " + tif);
        // libtiff does this decoding, so the expected page does not depend on the reader being
        // tested.
        Shell("tiffcp -c none " + tif + " " + dir + "/fax_none.tif");
        int status = -1;
        Shell("/usr/bin/python3 " + dir + "/cut.py " + tif + " " + dir + "/fax.g4 " + dir + "/fax_none.tif " + dir +
                  "/want.pbm",
              &status);
        ASSERT_EQ(status, 0);
        const Bytes g4 = ReadFile(dir + "/fax.g4");
        // Above 100 bytes, half the stream is at least 50, so the lengths tried below are all real
        // truncations and differ from each other.
        ASSERT_GT(g4.size(), 100u);
        const Page want = ReadPbm(dir + "/want.pbm");
        ASSERT_EQ(want.width, 1728);

        WriteFile(dir + "/v2.vx", kPrefix + g4);
        {
            Handle f(dir + "/v2.vx", FLR_READ | FLR_RANDOM);
            f.Seek(int64_t(kPrefix.size()));
            // A bare stream has no header to state its size, so the lines and the width of 1728
            // have to be passed in.
            OBJ_Object* store = static_cast<OBJ_Object*>(PIL_PasteV2Read(f.h, want.lines, 1728));
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->dataType, TRL_G4) << "kept coded";
            EXPECT_TRUE(Same(PageOf(store), want));
            Destroy(store);
        }
        // Half a stream, its first 20 bytes, and nothing behind the prefix at all. Each must give
        // a null store, not a partly filled page.
        for (size_t keep : {g4.size() / 2, size_t(20), size_t(0)}) {
            SCOPED_TRACE(keep);
            WriteFile(dir + "/short.vx", kPrefix + g4.substr(0, keep));
            Handle f(dir + "/short.vx", FLR_READ | FLR_RANDOM);
            f.Seek(int64_t(kPrefix.size()));
            OBJ_Object* store = static_cast<OBJ_Object*>(PIL_PasteV2Read(f.h, want.lines, 1728));
            EXPECT_EQ(store, nullptr);
            Destroy(store);
        }
    }
}

} // namespace
