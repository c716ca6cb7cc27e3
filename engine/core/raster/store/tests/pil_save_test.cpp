// The raster save against libtiff's and ImageMagick's tools: TIFF codings, the coded copy,
// multi-page chains, tile padding, previews, BMP and PCX files, and a cancelled save.
#include <gtest/gtest.h>

#include "../../tests/raster_testutil.h"
#include "store_testutil.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "platform/sel_progress.h"
#include "raster/codecs/fax_decoder.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/hel.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/sel_os.h"

using namespace rastertest;
using namespace storetest;

namespace {

// A bilevel page of strokes and blocks as a PBM.
std::string Page(const std::string& name, int w, int h) {
    std::string pbm = Path(name + ".pbm");
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                const int px = x * 8 + k;
                const bool black = px < w && (((px + y) % 37 < 3) || ((px / 20 + y / 15) % 5 == 0) || (px * y) % 101 == 7);
                if (black) b |= uint8_t(0x80 >> k);
            }
            data.push_back(char(b));
        }
    WriteBytes(pbm, data);
    return pbm;
}

std::string Tiff(const std::string& pnm, const std::string& name, std::vector<std::string> options) {
    const std::string base = Path(name + ".base.tif"), out = Path(name + ".tif");
    EXPECT_EQ(rastertest::Run({"ppm2tiff", "-c", "none", pnm, base}), 0);
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(base);
    argv.push_back(out);
    EXPECT_EQ(Run(argv), 0) << name;
    return out;
}


std::string Grey(const std::string& name, int w, int h) {
    std::string pgm = Path(name + ".pgm");
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data.push_back(char((x * 3 + y * 7) & 0xFF));
    WriteBytes(pgm, data);
    return pgm;
}

std::string Colour(const std::string& name, int w, int h) {
    std::string ppm = Path(name + ".ppm");
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data.push_back(char((x * 5 + y) & 0xFF));
            data.push_back(char((y * 3) & 0xFF));
            data.push_back(char(((x ^ y) * 7) & 0xFF));
        }
    WriteBytes(ppm, data);
    return ppm;
}

// The pixels differing between two images in ImageMagick, "0" when none.
std::string Differing(const std::string& a, const std::string& b) {
    const std::string out = Path("compare.out");
    rastertest::Run({"sh", "-c", "compare -metric AE '" + a + "' '" + b + "' null: 2>&1"}, out);
    return ReadBytes(out);
}

struct Loaded {
    OBJ_Object* header = nullptr;
    OBJ_Object* store = nullptr;
    ~Loaded() {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
    Header* h() const { return HEL_Data(header); }
    Rast* r() const { return static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)); }
};

void Load(Loaded& l, const std::string& path) {
    Engine();
    File f(path, FLR_READ | FLR_RANDOM);
    ASSERT_NE(f.h, nullptr);
    l.header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(l.header, f.h), 0) << path;
    int32_t high = 0;
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    l.store = PIL_LoadRaster(f.h, l.header);
    ASSERT_NE(l.store, nullptr) << path;
}

// Saves the store into a new file; the save's result.
int32_t Save(const Loaded& l, const std::string& path, int32_t format, int32_t page = -1, int32_t* chain = nullptr,
             int32_t progress = 0) {
    File f(path, FLR_CREATE);
    if (!f.h) return -99;
    return PIL_SaveRast(l.store, f.h, l.header, nullptr, format, progress, nullptr, nullptr, nullptr, page, chain);
}

// A tool's exit status, its report kept out of the test's output.
int Quiet(const std::vector<std::string>& argv) { return rastertest::Run(argv, Path("quiet.out")); }

std::string Output(const std::vector<std::string>& argv) {
    const std::string out = Path("tool.out");
    Run(argv, out);
    return ReadBytes(out);
}

// The bytes of strip 0 of a TIFF, through our own header reader.
std::string FirstStrip(const std::string& path) {
    File f(path, FLR_READ | FLR_RANDOM);
    OBJ_Object* o = HEL_AllocateHeader();
    std::string bytes;
    if (HEL_ReadHeader(o, f.h) == 0) {
        Header* h = HEL_Data(o);
        std::string all = ReadBytes(path);
        if (uint64_t(h->stripOffsets[0]) + h->stripByteCounts[0] <= all.size())
            bytes = all.substr(h->stripOffsets[0], h->stripByteCounts[0]);
    }
    OBJ_DestroyObjectTrace(o, VX_HERE);
    return bytes;
}

#define REQUIRE_TIFF_TOOLS()             \
    REQUIRE_PEER("/usr/bin/tiffcp");     \
    REQUIRE_PEER("/usr/bin/ppm2tiff");   \
    REQUIRE_PEER("/usr/bin/tiffcmp");    \
    REQUIRE_PEER("/usr/bin/tiffinfo")

TEST(PilSave, TiffCodingsMatchTheSourceInLibtiff) {
    REQUIRE_TIFF_TOOLS();
    const std::string src = Tiff(Page("save_src", 301, 203), "save_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    ASSERT_EQ(l.r()->dataType, TRL_G4);
    struct Case {
        int32_t format;
        const char* name;
    } cases[] = {
        {5120 | 4, "g4msb"}, {768 | 3, "g4lsb"}, {5120 | 11, "raw"}, {5120 | 15, "g3"}, {5120 | 16, "mh"},
        {5120 | 12, "packbits"}, {768 | 21, "g4lsb_strips"}, {5120 | 22, "g4msb_strips"}, {768 | 23, "g4lsb_tiles"},
        {5120 | 24, "g4msb_tiles"}, {5120 | 26, "pbit_strips"}, {5120 | 28, "raw_strips"}, {768 | 4, "g4msb_lsbfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(std::string("save_") + c.name + ".tif");
        ASSERT_EQ(Save(l, out, c.format), 0);
        EXPECT_EQ(Quiet({"tiffinfo", "-D", out}), 0);
        EXPECT_EQ(Quiet({"tiffcmp", src, out}), 0) << Output({"tiffcmp", src, out});
    }
    // G4 kept as G4 is copied without decoding: the strip is the source's, byte for byte.
    EXPECT_EQ(FirstStrip(Path("save_g4msb.tif")), FirstStrip(src));
    EXPECT_FALSE(FirstStrip(src).empty());
    {
        // So is the strip of a store that reads the file on demand, and nothing behind it.
        SystemScope scope;
        System()->demandLoadingFileSize = 0;
        Loaded demand;
        Load(demand, src);
        ASSERT_EQ(demand.r()->kind, RSL_KIND_FILE);
        ASSERT_EQ(Save(demand, Path("save_g4_demand.tif"), 5120 | 4), 0);
        EXPECT_EQ(FirstStrip(Path("save_g4_demand.tif")), FirstStrip(src));
    }
    // The LSB file carries the same coding with every byte's bits reversed.
    std::string lsb = FirstStrip(Path("save_g4lsb.tif")), msb = FirstStrip(src);
    ASSERT_FALSE(lsb.empty());
    for (char& ch : lsb) {
        uint8_t b = uint8_t(ch), v = 0;
        for (int i = 0; i < 8; ++i) v |= uint8_t(((b >> i) & 1) << (7 - i));
        ch = char(v);
    }
    EXPECT_EQ(lsb.substr(0, 16), msb.substr(0, 16));
}

// A bilevel page whose rows are made byte by byte, as a PBM.
std::string RowsPage(const std::string& name, int w, int h, uint8_t (*byte)(int x, int y)) {
    std::string pbm = Path(name + ".pbm");
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < (w + 7) / 8; ++x) data.push_back(char(byte(x, y)));
    WriteBytes(pbm, data);
    return pbm;
}

// Rows of one run, of one literal, a literal after a run, a run after a literal.
uint8_t MixedRows(int x, int y) {
    switch (y % 4) {
    case 0: return 0xFF;
    case 1: return x & 1 ? 0x55 : 0xAA;
    case 2: return x < 3 ? 0 : x & 1 ? 0x0F : 0xF0;
    default: return x < 60 ? uint8_t(x * 3) : 0x81;
    }
}

// PackBits lines whose last packet is a full run or literal of 128 bytes, or a packet just
// short or past it, read in libtiff as the source page, one strip or many.
TEST(PilSave, PackBitsLinesEndingOnFullPacketsReadInLibtiff) {
    REQUIRE_TIFF_TOOLS();
    struct Page_ {
        const char* name;
        int width;
        uint8_t (*byte)(int x, int y);
    } pages[] = {
        {"pb1016", 1016, MixedRows},
        {"pb1024", 1024, MixedRows},
        {"pb1032", 1032, MixedRows},
        // Alternating bits: every line one run of 0xAA or 0x55 bytes.
        {"pbcheck", 1024, [](int, int y) { return uint8_t(y & 1 ? 0x55 : 0xAA); }},
    };
    for (const Page_& pg : pages) {
        SCOPED_TRACE(pg.name);
        const std::string src = Tiff(RowsPage(pg.name, pg.width, 40, pg.byte), pg.name, {"-c", "none"});
        Loaded l;
        Load(l, src);
        for (int32_t format : {5120 | 12, 768 | 12, 5120 | 26}) {
            SCOPED_TRACE(format);
            const std::string out = Path(std::string(pg.name) + "_" + std::to_string(format) + ".tif");
            ASSERT_EQ(Save(l, out, format), 0);
            EXPECT_EQ(Quiet({"tiffinfo", "-D", out}), 0) << Output({"tiffinfo", "-D", out});
            EXPECT_EQ(Quiet({"tiffcmp", src, out}), 0) << Output({"tiffcmp", src, out});
            // libtiff's own copy of it, uncoded, is the source again.
            const std::string plain = out + ".none.tif";
            ASSERT_EQ(Quiet({"tiffcp", "-c", "none", out, plain}), 0);
            EXPECT_EQ(Quiet({"tiffcmp", src, plain}), 0);
        }
    }
}

// A min-is-black G4 page (libtiff's, its photometric set to 1, and ImageMagick's of a PBM)
// saved again, coded and raw, shows the same pixels in ImageMagick as the file it came from.
TEST(PilSave, MinIsBlackG4SavesAsTheSamePage) {
    REQUIRE_TIFF_TOOLS();
    REQUIRE_PEER("/usr/bin/tiffset");
    REQUIRE_PEER("/usr/bin/convert");
    const std::string pbm = Page("mib", 301, 203);
    const std::string tiffset = Tiff(pbm, "mib_tiffset", {"-c", "g4", "-s", "-r", "100000"});
    ASSERT_EQ(rastertest::Run({"tiffset", "-s", "262", "1", tiffset}), 0);
    const std::string magick = Path("mib_magick.tif");
    ASSERT_EQ(rastertest::Run({"convert", pbm, "-define", "quantum:polarity=min-is-black", "-compress", "Group4", magick}), 0);
    ASSERT_NE(Output({"tiffinfo", magick}).find("min-is-black"), std::string::npos) << Output({"tiffinfo", magick});
    // Plain and PackBits pages marked the same way.
    std::vector<std::string> sources = {tiffset, magick};
    for (const char* coding : {"none", "packbits"}) {
        sources.push_back(Tiff(pbm, std::string("mib_") + coding, {"-c", coding, "-s", "-r", "100000"}));
        ASSERT_EQ(rastertest::Run({"tiffset", "-s", "262", "1", sources.back()}), 0);
    }
    for (const std::string& src : sources) {
        const std::string want = Path("mib_want.pbm");
        ASSERT_EQ(rastertest::Run({"convert", src, "pbm:" + want}), 0);
        // Loaded, and left in the file to be read on demand (its lines, coded or plain, as
        // the file holds them).
        for (bool demand : {false, true}) {
            SCOPED_TRACE(src + (demand ? " on demand" : ""));
            SystemScope scope;
            if (demand) System()->demandLoadingFileSize = 0;
            Loaded l;
            Load(l, src);
            ASSERT_EQ(l.r()->kind, demand ? RSL_KIND_FILE : RSL_KIND_MEMORY);
            if (!demand) EXPECT_EQ(l.h()->negative, 0);
            for (int32_t format : {5120 | 4, 5120 | 11, 768 | 12}) {
                SCOPED_TRACE(format);
                const std::string out = Path("mib_out_" + std::to_string(format) + ".tif"), got = Path("mib_got.pbm");
                ASSERT_EQ(Save(l, out, format), 0);
                ASSERT_EQ(rastertest::Run({"convert", out, "pbm:" + got}), 0);
                EXPECT_TRUE(ReadBytes(got) == ReadBytes(want));
            }
        }
    }
}

TEST(PilSave, PagesChainIntoOneFile) {
    REQUIRE_TIFF_TOOLS();
    REQUIRE_PEER("/usr/bin/tiffsplit");
    std::vector<std::unique_ptr<Loaded>> pages;
    std::vector<std::string> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(Tiff(Page("chain" + std::to_string(i), 120 + 40 * i, 90 + 10 * i), "chain" + std::to_string(i),
                               {"-c", "g4", "-s", "-r", "100000"}));
        pages.push_back(std::make_unique<Loaded>());
        Load(*pages.back(), sources.back());
    }
    const std::string out = Path("chain.tif");
    {
        File f(out, FLR_CREATE);
        int32_t chain = 0;
        for (int i = 0; i < 3; ++i) {
            int32_t high = 0;
            FLR_Seek(f.h, 0, &high, FLR_SEEK_END);
            const int32_t before = chain;
            ASSERT_EQ(PIL_SaveRast(pages[i]->store, f.h, pages[i]->header, nullptr, 5120 | 4, 0, nullptr, nullptr,
                                   nullptr, i, &chain), 0);
            EXPECT_GT(chain, before);
        }
    }
    EXPECT_EQ(Quiet({"tiffinfo", "-D", out}), 0);
    const std::string info = Output({"tiffinfo", out});
    size_t dirs = 0;
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) ++dirs;
    EXPECT_EQ(dirs, 3u);
    const std::string prefix = Path("split_");
    ASSERT_EQ(rastertest::Run({"tiffsplit", out, prefix}), 0);
    const char* names[] = {"aaa", "aab", "aac"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Quiet({"tiffcmp", sources[size_t(i)], prefix + names[i] + ".tif"}), 0) << i;
}

// A three-page G4 TIFF through the public PDF page save: each page's image is its TIFF
// strip as it is (nothing decoded), the file passes qpdf, poppler decodes each image to its
// TIFF page and draws each page as it draws tiff2pdf's wrapping of the same TIFF.
TEST(PilSave, PdfPagesCopyTheirG4StripsUnchanged) {
    REQUIRE_TIFF_TOOLS();
    for (const char* tool : {"/usr/bin/qpdf", "/usr/bin/pdfimages", "/usr/bin/pdftoppm", "/usr/bin/compare",
                             "/usr/bin/tiff2pdf"})
        REQUIRE_PEER(tool);
    std::vector<std::string> argv = {"tiffcp", "-c", "g4", "-r", "100000"};
    for (int i = 0; i < 3; ++i) {
        const std::string base = Path("pdfsrc" + std::to_string(i) + ".tif");
        ASSERT_EQ(Quiet({"ppm2tiff", "-c", "none", "-R", "72", Page("pdfsrc" + std::to_string(i), 301 + 100 * i, 203 + 50 * i), base}), 0);
        argv.push_back(base);
    }
    const std::string tif = Path("three.tif"), pdf = Path("three.pdf"), peer = Path("three_tiff2pdf.pdf");
    argv.push_back(tif);
    ASSERT_EQ(Quiet(argv), 0);
    Engine();
    const std::string bytes = ReadBytes(tif);
    File in(tif, FLR_READ | FLR_RANDOM);
    OBJ_Object* first = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadSpecialFormatHeader(first, 768, in.h), 0);
    std::vector<std::string> strips;
    {
        File out(pdf, FLR_CREATE);
        void* tree = nullptr;
        int32_t index = 0;
        const int64_t decoded = vx::fax::DecodedLines();
        for (OBJ_Object* o = first; o; o = HEL_QueryNext(o), ++index) {
            const Header* h = HEL_Data(o);
            ASSERT_EQ(h->stripCount, 1u);
            strips.push_back(bytes.substr(h->stripOffsets[0], h->stripByteCounts[0]));
            int32_t high = 0;
            FLR_Seek(in.h, 0, &high, FLR_SEEK_SET);
            OBJ_Object* store = PIL_LoadRaster(in.h, o);
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(PIL_SavePdfPage(store, nullptr, out.h, o, 32768 | 4, index, 3, &tree), 0) << index;
            OBJ_DestroyObjectTrace(store, VX_HERE);
        }
        EXPECT_EQ(index, 3);
        EXPECT_EQ(vx::fax::DecodedLines(), decoded);
        PIL_EndPdf(&tree);
        EXPECT_EQ(tree, nullptr);
    }
    OBJ_DestroyObjectTrace(first, VX_HERE);
    const std::string check = Output({"qpdf", "--check", pdf});
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string list = Output({"pdfimages", "-list", pdf});
    size_t ccitt = 0;
    for (size_t at = list.find(" ccitt "); at != std::string::npos; at = list.find(" ccitt ", at + 1)) ++ccitt;
    EXPECT_EQ(ccitt, 3u) << list;
    ASSERT_EQ(Quiet({"pdfimages", "-ccitt", pdf, Path("three_img")}), 0);
    ASSERT_EQ(Quiet({"tiff2pdf", "-o", peer, tif}), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i), at = std::to_string(i + 1);
        EXPECT_TRUE(ReadBytes(Path("three_img-00" + n + ".ccitt")) == strips[size_t(i)]);
        ASSERT_EQ(Quiet({"pdfimages", "-f", at, "-l", at, pdf, Path("three_dec" + n)}), 0);
        EXPECT_EQ(Differing(Path("three_dec" + n + "-000.pbm"), tif + "[" + n + "]"), "0");
        // 72 dpi: a pixel a point. poppler draws such an image with a few pixels moved, the
        // same for both files.
        for (const std::string& f : {pdf, peer})
            ASSERT_EQ(Quiet({"pdftoppm", "-r", "72", "-mono", "-f", at, "-l", at, "-singlefile", f, f + n}), 0);
        EXPECT_FALSE(ReadBytes(pdf + n + ".pbm").empty());
        EXPECT_TRUE(ReadBytes(pdf + n + ".pbm") == ReadBytes(peer + n + ".pbm"));
    }
}

TEST(PilSave, TilesPadTheImage) {
    REQUIRE_TIFF_TOOLS();
    const std::string src = Tiff(Page("tiles_src", 1000, 700), "tiles_src", {"-c", "g4", "-t", "-w", "256", "-l", "256"});
    Loaded l;
    Load(l, src);
    const std::string out = Path("tiles.tif");
    ASSERT_EQ(Save(l, out, 5120 | 24), 0);
    EXPECT_EQ(Quiet({"tiffinfo", "-D", out}), 0);
    EXPECT_EQ(Quiet({"tiffcmp", src, out}), 0);
    File f(out, FLR_READ | FLR_RANDOM);
    Loaded back;
    back.header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(back.header, f.h), 0);
    EXPECT_EQ(back.h()->tileWidth, 256u);
    EXPECT_EQ(back.h()->stripCount, 4u * 3u);   // 1024 x 768 in tiles
    EXPECT_EQ(back.h()->imageWidth, 1000u);
    EXPECT_EQ(back.h()->imageLength, 700u);
}

TEST(PilSave, PreviewDirectoryFollowsThePage) {
    REQUIRE_TIFF_TOOLS();
    SystemScope scope;
    const std::string src = Tiff(Page("prev_src", 3000, 2000), "prev_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    System()->optMode |= 0x10;
    System()->previewImageSize = 1024;
    System()->previewBuild = 0.5f;
    const std::string out = Path("prev.tif");
    ASSERT_EQ(Save(l, out, 5120 | 4), 0);
    EXPECT_EQ(Quiet({"tiffinfo", "-D", out}), 0);
    const std::string info = Output({"tiffinfo", out});
    EXPECT_NE(info.find("Image Width: 1024 Image Length: 683"), std::string::npos) << info;
    EXPECT_NE(info.find("reduced-resolution image"), std::string::npos) << info;
    const std::string plain = Path("prev_plain.tif");
    EXPECT_EQ(rastertest::Run({"tiffcp", "-c", "none", out, plain}), 0);
    // The reduced copy is the page's picture: its strokes joined, so darker, never blank.
    const double page = std::stod(Output({"convert", src, "-format", "%[fx:mean]", "info:"}));
    const double reduced = std::stod(Output({"convert", plain + "[1]", "-format", "%[fx:mean]", "info:"}));
    EXPECT_LT(reduced, page + 0.02);
    EXPECT_GT(reduced, page - 0.3);
    // Without the option bit there is no preview.
    System()->optMode &= ~0x10;
    ASSERT_EQ(Save(l, Path("noprev.tif"), 5120 | 4), 0);
    EXPECT_EQ(Output({"tiffinfo", Path("noprev.tif")}).find("reduced-resolution"), std::string::npos);
}

TEST(PilSave, PyramidHalvesDownTo512) {
    REQUIRE_TIFF_TOOLS();
    REQUIRE_PEER("/usr/bin/tiffdump");
    SystemScope scope;
    const std::string src = Tiff(Page("pyr_src", 4000, 3000), "pyr_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    const std::string out = Path("pyramid.tif");
    ASSERT_EQ(Save(l, out, 12544 | 24), 0);
    const std::string dump = Output({"tiffdump", out});
    std::vector<int> widths;
    for (size_t at = dump.find("ImageWidth"); at != std::string::npos; at = dump.find("ImageWidth", at + 1)) {
        const size_t lt = dump.find('<', at);
        widths.push_back(std::stoi(dump.substr(lt + 1)));
    }
    EXPECT_EQ(widths, (std::vector<int>{4000, 2000, 1000, 500})) << dump;
}

// The store's packed rows, pad bits cleared.
std::string Rows(OBJ_Object* store, int32_t width, int32_t length) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    const std::string out = Path("rows.bin");
    PipeLine* p = ICL_OpenPipeLine();
    File sink(out, FLR_CREATE);
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && f == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0) r = TRL_OpenWriteDisk(p, sink.h);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    sink.Close();
    std::string rows = ReadBytes(out);
    const int rb = (width + 7) / 8;
    std::string clean;
    // Lines may come padded to a wider store: keep the image's bytes of each.
    const size_t stored = lines > 0 ? rows.size() / size_t(lines) : 0;
    for (int y = 0; y < length && stored; ++y) {
        std::string line = rows.substr(size_t(y) * stored, size_t(rb));
        if (width % 8) line.back() = char(uint8_t(line.back()) & uint8_t(0xFF << (8 - width % 8)));
        clean += line;
    }
    return clean;
}

TEST(PilSave, VadAndTg4FilesLoadBackToThePage) {
    REQUIRE_TIFF_TOOLS();
    const std::string src = Tiff(Page("core_src", 1000, 1000), "core_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    const std::string want = Rows(l.store, 1000, 1000);
    ASSERT_EQ(want.size(), 125u * 1000u);
    struct Case {
        const char* name;
        int32_t format;
        uint32_t tiles;
    } cases[] = {{"page.vad", 15104 | 53, 1}, {"page.tg4", 12032 | 24, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(c.name);
        ASSERT_EQ(Save(l, out, c.format), 0);
        Loaded back;
        Engine();
        File f(out, FLR_READ | FLR_RANDOM);
        back.header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadSpecialFormatHeader(back.header, c.format & 0xFF00, f.h), 0);
        EXPECT_EQ(back.h()->stripCount, c.tiles);
        EXPECT_EQ(back.h()->imageWidth, 1000u);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        back.store = PIL_LoadRaster(f.h, back.header);
        ASSERT_NE(back.store, nullptr);
        EXPECT_TRUE(Rows(back.store, 1000, 1000) == want);
    }
}

// The save leaves the watermark word as it found it, hands back a store of what it wrote
// and a header as written, and a failed save hands back neither.
TEST(PilSave, OutStoreOutHeaderAndWatermarkWord) {
    REQUIRE_TIFF_TOOLS();
    const std::string src = Tiff(Page("out_src", 200, 120), "out_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    auto* mark = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(mark, nullptr);
    const int32_t before = mark->merge;
    mark->merge = 1;
    OBJ_Object *store = nullptr, *header = nullptr;
    {
        File f(Path("out.tif"), FLR_CREATE);
        ASSERT_EQ(PIL_SaveRast(l.store, f.h, l.header, nullptr, 5120 | 22, 0, nullptr, &store, &header, -1, nullptr), 0);
    }
    EXPECT_EQ(mark->merge, 1);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(HEL_Data(header)->format, 5120 | 22);
    EXPECT_EQ(Quiet({"tiffcmp", src, Path("out.tif")}), 0);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    EXPECT_EQ(r->width, 200);
    EXPECT_EQ(r->length, 120);
    OBJ_DestroyObjectTrace(store, VX_HERE);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    store = header = nullptr;
    {
        File f(Path("out_bad.tif"), FLR_CREATE);
        EXPECT_EQ(PIL_SaveRast(l.store, f.h, l.header, nullptr, 5120 | 13, 0, nullptr, &store, &header, -1, nullptr), -1);
    }
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(mark->merge, 1);
    mark->merge = before;
}

TEST(PilSave, CancelGivesFailureAndKeepsMessageMode) {
    REQUIRE_TIFF_TOOLS();
    const std::string src = Tiff(Page("cancel_src", 400, 300), "cancel_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    LogCapture log;
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(mode | MSG_MODE_SHOW);
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(301, "outer", 1, 0, 0);
    ASSERT_NE(box, nullptr);
    vx::update::PressCancel();
    EXPECT_EQ(Save(l, Path("cancel.tif"), 5120 | 4, -1, nullptr, 1), -1);
    SEL_UPDATE_End(box);
    EXPECT_TRUE(log.Has("Saving cancelled by user.")) << log.Text();
    EXPECT_TRUE(MSG_GetCurMode() & MSG_MODE_SHOW);
    MSG_ChangeMode(mode);
}

// Lines padded for the format keep the page's own width in the file: a reader shows the page,
// not the padding.
TEST(PilSave, PaddedLinesKeepThePageWidthInTheFile) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/identify");
    REQUIRE_PEER("/usr/bin/compare");
    const std::string src = Tiff(Page("bmp_src", 33, 20), "bmp_src", {"-c", "g4", "-s", "-r", "100000"});
    Loaded l;
    Load(l, src);
    const struct {
        int32_t format;
        const char* name;
        const char* identify;  // kind width height depth
    } cases[] = {
        {8448 | 9, "save1.bmp", "BMP3 33 20 1"},
        // The JPEG 2000 family has no coder of its own: its layout makes the save a BMP, raw
        // lines included.
        {17152 | 9, "j9.bmp", "BMP3 33 20 1"},
        {17152 | 11, "j11.bmp", "BMP3 33 20 1"},
        {11264 | 11, "save1.ras", "SUN 33 20 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(c.name), got = Path(std::string(c.name) + ".pbm");
        ASSERT_EQ(Save(l, out, c.format), 0);
        EXPECT_EQ(Output({"identify", "-format", "%m %w %h %z", out}), c.identify);
        ASSERT_EQ(rastertest::Run({"convert", out, got}), 0);
        const std::string ae = Output({"sh", "-c", "compare -metric AE " + src + " " + got + " null: 2>&1"});
        EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    }
}

// A colour store's lines as red, green, blue bytes.
std::string RgbRows(OBJ_Object* store, int32_t width, int32_t length) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    const std::string out = Path("rgb_rows.bin");
    PipeLine* p = ICL_OpenPipeLine();
    File sink(out, FLR_CREATE);
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0) r = f == TRL_PLANES ? TRL_OpenBitPlanestoRGB(p, width, 1) : -1;
    if (r == 0) r = TRL_OpenWriteDisk(p, sink.h);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    sink.Close();
    return ReadBytes(out);
}

// Engine files of every depth read in ImageMagick (and netpbm for PCX) at their size and depth
// and with the source's pixels; PCX 8-bit files carry their palette, and
// 24-bit PCX files load back to the source's colours.
TEST(PilSave, BmpAndPcxDepthsReadInThePeers) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/identify");
    REQUIRE_PEER("/usr/bin/compare");
    REQUIRE_PEER("/usr/bin/pcxtoppm");
    struct Case {
        const char* name;
        std::string pnm;
        int32_t format;
        const char* identify;   // width height depth
    } cases[] = {
        {"bmp8", Grey("d_grey", 33, 12), 8448 | 9, "33 12 8"},
        {"bmp24", Colour("d_rgb", 33, 12), 8448 | 9, "33 12 8"},
        {"pcx1", Page("d_bw", 33, 12), 3072 | 8, "33 12 1"},
        {"pcx8", Grey("d_grey8", 40, 10), 3072 | 8, "40 10 8"},
        {"pcx24", Colour("d_rgb24", 30, 10), 3072 | 8, "30 10 8"},
        {"pcx24_odd", Colour("d_rgb24_odd", 31, 10), 3072 | 8, "31 10 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = Tiff(c.pnm, std::string("d_") + c.name, {"-c", "none"});
        Loaded l;
        Load(l, src);
        const std::string out = Path(std::string("d_") + c.name + (c.format >> 8 == 33 ? ".bmp" : ".pcx"));
        ASSERT_EQ(Save(l, out, c.format), 0);
        EXPECT_EQ(Output({"identify", "-format", "%w %h %z", out}), c.identify);
        EXPECT_EQ(Differing(c.pnm, out).substr(0, 1), "0") << Differing(c.pnm, out);
        if ((c.format >> 8) == 12) {
            const std::string ppm = Path(std::string("d_") + c.name + ".netpbm.ppm");
            ASSERT_EQ(rastertest::Run({"pcxtoppm", out}, ppm), 0);
            EXPECT_EQ(Differing(c.pnm, ppm).substr(0, 1), "0") << Differing(c.pnm, ppm);
        }
        if (std::string(c.name).rfind("pcx24", 0) == 0) {
            Loaded back;
            Load(back, out);
            const Pnm want = ReadPnm(c.pnm);
            EXPECT_TRUE(RgbRows(back.store, want.width, want.height) == want.raster);
        }
    }
}

TEST(PilSave, WirelessBitmapsRoundTripWithNetpbm) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/wbmptopbm");
    REQUIRE_PEER("/usr/bin/pbmtowbmp");
    const std::string pbm = Page("wbmp_src", 200, 30);
    const std::string src = Tiff(pbm, "wbmp_src", {"-c", "g4"});
    Loaded l;
    Load(l, src);
    const std::string out = Path("save.wbmp");
    ASSERT_EQ(Save(l, out, 17408 | 11), 0);
    const std::string bytes = ReadBytes(out);
    ASSERT_GE(bytes.size(), 4u);
    // Width 200 in the multi-byte form: 0x81 0x48.
    EXPECT_EQ(uint8_t(bytes[2]), 0x81);
    EXPECT_EQ(uint8_t(bytes[3]), 0x48);
    const std::string back = Path("save.wbmp.pbm");
    ASSERT_EQ(rastertest::Run({"wbmptopbm", out}, back), 0);
    EXPECT_EQ(ReadPnm(back).raster, ReadPnm(pbm).raster);
    // netpbm's file read and saved again gives netpbm's bytes.
    const std::string theirs = Path("theirs.wbmp");
    ASSERT_EQ(rastertest::Run({"pbmtowbmp", pbm}, theirs), 0);
    Loaded t;
    Load(t, theirs);
    ASSERT_EQ(Save(t, Path("again.wbmp"), 17408 | 11), 0);
    EXPECT_EQ(ReadBytes(Path("again.wbmp")), ReadBytes(theirs));
    // Widths past the two-byte form take three bytes, read back through our own reader
    // (netpbm's writer and reader here cannot describe widths of 16,384 or more).
    for (int width : {16384, 20000}) {
        SCOPED_TRACE(width);
        const std::string widePbm = Page("wbmp_wide" + std::to_string(width), width, 3);
        Loaded wide;
        Load(wide, Tiff(widePbm, "wbmp_wide" + std::to_string(width), {"-c", "g4"}));
        const std::string file = Path("wide" + std::to_string(width) + ".wbmp");
        ASSERT_EQ(Save(wide, file, 17408 | 11), 0);
        EXPECT_EQ(ReadBytes(file).substr(2, 3), width == 16384 ? std::string("\x81\x80\x00", 3) : std::string("\x81\x9c\x20", 3));
        // Read as WBMP by name: recognition looks only at the first bytes.
        Loaded back;
        File f(file, FLR_READ | FLR_RANDOM);
        back.header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadSpecialFormatHeader(back.header, 17408, f.h), 0);
        EXPECT_EQ(back.h()->imageWidth, uint32_t(width));
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        back.store = PIL_LoadRaster(f.h, back.header);
        ASSERT_NE(back.store, nullptr);
        EXPECT_TRUE(Rows(back.store, width, 3) == ReadPnm(widePbm).raster);
    }
}

// JFIF saves of colour and grey stores: djpeg reads them without a word at the store's size,
// identify sees the components and sampling, and the picture keeps 30 dB against the source.
TEST(PilSave, JfifFilesReadInDjpegAndImageMagick) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/ppm2tiff");
    REQUIRE_PEER("/usr/bin/djpeg");
    REQUIRE_PEER("/usr/bin/identify");
    REQUIRE_PEER("/usr/bin/compare");
    auto smooth = [](const std::string& name, int w, int h, bool grey) {
        std::string pnm = Path(name + (grey ? ".pgm" : ".ppm"));
        std::string data = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                data.push_back(char(x * 255 / w));
                if (grey) continue;
                data.push_back(char(y * 255 / h));
                data.push_back(char(128 + (x - y) / 3));
            }
        WriteBytes(pnm, data);
        return pnm;
    };
    struct Case {
        const char* name;
        int w, h;
        bool grey;
        int32_t format;
        const char* identify; // size, colour space, sampling
    } cases[] = {
        {"jfif_rgb", 75, 41, false, 9216 | 35, "75 41 sRGB 2x1,1x1,1x1"},
        {"jfif_rgb54", 17, 9, false, 9216 | 54, "17 9 sRGB 2x1,1x1,1x1"},
        {"jfif_grey", 33, 21, true, 9216 | 35, "33 21 Gray 1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pnm = smooth(c.name, c.w, c.h, c.grey);
        Loaded l;
        Load(l, Tiff(pnm, c.name, {"-c", "none"}));
        const std::string out = Path(std::string(c.name) + ".jpg");
        ASSERT_EQ(Save(l, out, c.format), 0);
        EXPECT_EQ(Output({"sh", "-c", "djpeg -outfile /dev/null '" + out + "' 2>&1"}), "");
        EXPECT_EQ(Output({"identify", "-format", "%w %h %[colorspace] %[jpeg:sampling-factor]", out}), c.identify);
        const std::string decoded = Path(std::string(c.name) + ".djpeg.pnm");
        ASSERT_EQ(rastertest::Run({"djpeg", "-pnm", "-outfile", decoded, out}), 0);
        const std::string psnr = Output({"sh", "-c", "compare -metric PSNR '" + pnm + "' '" + decoded + "' null: 2>&1"});
        EXPECT_GE(atof(psnr.c_str()), 30.0) << psnr;
    }
}

} // namespace
