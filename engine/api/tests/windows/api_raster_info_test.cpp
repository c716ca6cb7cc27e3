// Raster layer facts through the API against libtiff's own reading of the same files:
// header tags of a tiled page, the colour table of a palette page, a tile's bytes decoded by
// libtiff, palettes, the information text, default formats and the absent scanner.
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include "viw_fixture.h"
#include "viw_raster_testutil.h"
#include "t6_tiff.h"

#include <map>
#include <regex>

#include "vx/api.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/impl.h"

namespace {

// The scan calls reach SANE through the scanner library: the system's backends (which leak
// at their exit, out of reach of any suppression once unloaded) stay out of these tests.
const bool kNoSaneBackends = [] {
    // This lambda runs during static initialization, so the SANE variable is set before main and
    // before any test can make a scan call. An unset or empty VX_TEST_TMP falls back to /tmp.
    const char* base = getenv("VX_TEST_TMP");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/sane-none-XXXXXX";
    // mkdtemp creates only the last component of its path, so the parent folder has to exist
    // first.
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path());
    // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
    // writable buffer; afterwards dir holds the real folder name. On failure the environment is
    // left as it was.
    if (!mkdtemp(dir.data())) return false;
    // The dll.conf file lists the backends SANE should load, so an empty one loads none.
    std::ofstream(dir + "/dll.conf") << "";
    // The last argument 0 means no overwrite: a SANE_CONFIG_DIR already set by whoever runs the
    // tests wins over this folder.
    setenv("SANE_CONFIG_DIR", dir.c_str(), 0);
    // atexit takes a plain function pointer, so the handler cannot capture dir and reads this
    // static instead. The string is constructed before the handler is registered, so the handler
    // runs before the string is destroyed.
    static const std::string kept = dir;
    atexit([] {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving an exit handler would end the process.
        std::error_code e;
        std::filesystem::remove_all(kept, e);
    });
    return true;
}();


using namespace viwtest;

// Each test opens one generated TIFF with OpenLayer, which leaves the window id in docwin_ and
// returns the layer id that the calls under test take. Expected values come from running the
// command line tools on the same file.
class ApiRasterInfo : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert() || !rastertest::Have("/usr/bin/tiffinfo") || !rastertest::Have("/usr/bin/tiffcp"))
            GTEST_SKIP() << "ImageMagick or libtiff tools missing";
        std::filesystem::create_directories(dir_);
        // The format list is built after the tool check and before any document is opened;
        // TearDown drops it again ahead of the base class's own teardown.
        ASSERT_EQ(FMT_BuildFormatList(), 0);
    }
    void TearDown() override {
        FMT_DestroyFormatList();
        ViewWindowTest::TearDown();
    }
    // The window's first layer id after opening the file.
    uint32_t OpenLayer(const std::string& tif) {
        // Each failure on the way returns 0, so callers need just one ASSERT_NE against 0 before
        // they use the layer.
        int16_t count = 0;
        if (IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &docwin_) != 0) return 0;
        OBJ_Object* page = PageOf(OBJ_GetObjectFromIDTrace(docwin_, VX_HERE));
        if (!page || DOC_LoadAllData(page) != 0) return 0;
        OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        return layer ? OBJ_GetObjectIDTrace(layer, VX_HERE) : 0;
    }
    // A failed call becomes text such as "error 5", so a mismatch in EXPECT_EQ shows the return
    // code and cannot be taken for an empty tag value.
    std::string Tag(uint32_t layer, int32_t tag) {
        char buf[256] = "";
        const int32_t r = IMPL_GetHeaderTagValue(layer, tag, sizeof buf, buf);
        return r == 0 ? std::string(buf) : "error " + std::to_string(r);
    }
    // tiffinfo's "Name: value" numbers.
    std::map<std::string, std::string> TiffInfo(const std::string& tif) {
        // The exit status is not looked at here. If the tool prints nothing the map stays empty,
        // and the caller's check on "Tile Width" stops the test.
        rastertest::Run({"tiffinfo", tif}, dir_ + "/info.txt");
        const std::string t = rastertest::ReadBytes(dir_ + "/info.txt");
        std::map<std::string, std::string> m;
        // Group 2 is the first number and group 4 an optional second one after a comma.
        // "Resolution: 200, 200" therefore gives "Resolution" = 200 and "Resolution y" = 200,
        // while "Image Width: 600 Image Length: 500" on one line gives two separate matches.
        std::regex field("(Image Width|Image Length|Tile Width|Tile Length|Resolution): ([0-9.]+)(, ([0-9.]+))?");
        for (std::sregex_iterator i(t.begin(), t.end(), field), e; i != e; ++i) {
            m[(*i)[1]] = (*i)[2];
            if ((*i)[4].matched) m[std::string((*i)[1]) + " y"] = (*i)[4];
        }
        return m;
    }
    // The drawing has fixed coordinates: the bar reaches x 500, and the circle of radius 120
    // around 300,300 reaches y 420. The 600 by 500 size used by the callers holds both in full.
    std::string Page(const std::string& name, int w, int h) {
        const std::string tif = dir_ + "/" + name + ".tif";
        rastertest::Run({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill", "black",
                         "-draw", "rectangle 40,30 500,60", "-draw", "circle 300,300 300,420", "-monochrome", "-density",
                         "200", "-compress", "Group4", tif});
        return tif;
    }
    uint32_t docwin_ = 0;
};

TEST_F(ApiRasterInfo, HeaderTagsOfATiledPageAgreeWithTiffinfo) {
    const std::string strips = Page("strips", 600, 500), tiled = dir_ + "/tiled.tif";
    // 256-pixel tiles do not divide 600 by 500 evenly, so the last column and row are partly
    // padding: 600/256 rounds up to 3 and 500/256 to 2, which makes 6 tiles.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-t", "-w", "256", "-l", "256", strips, tiled}), 0);
    const uint32_t layer = OpenLayer(tiled);
    ASSERT_NE(layer, 0u);
    auto info = TiffInfo(tiled);
    // operator[] on the map creates an empty string for a missing name, so this fixed value proves
    // that tiffinfo's output was parsed before the other entries are compared.
    ASSERT_EQ(info["Tile Width"], "256");
    EXPECT_EQ(Tag(layer, 107), info["Tile Width"]);
    EXPECT_EQ(Tag(layer, 108), info["Tile Length"]);
    EXPECT_EQ(Tag(layer, 111), info["Image Length"]);
    EXPECT_EQ(Tag(layer, 112), info["Image Width"]);
    // The API writes resolutions with two decimals where tiffinfo prints a whole number, so "200"
    // is compared as "200.00".
    EXPECT_EQ(Tag(layer, 103), info["Resolution"] + ".00");
    EXPECT_EQ(Tag(layer, 104), info["Resolution y"] + ".00");
    EXPECT_EQ(Tag(layer, 105), "0");
    EXPECT_EQ(Tag(layer, 106), "6") << "three across, two down";
    // The stored raster's size is the tile grid's.
    EXPECT_EQ(Tag(layer, 101), "512");
    EXPECT_EQ(Tag(layer, 102), "768");
    EXPECT_EQ(Tag(layer, 100), "22") << "tiled G4";

    char buf[8] = "x";
    // Tag numbers below, between and above the ones read so far are refused, and so is a buffer
    // size of 0. An unknown layer has its own error code.
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 109, sizeof buf, buf), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 99, sizeof buf, buf), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 123, sizeof buf, buf), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 106, 0, buf), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetHeaderTagValue(999999, 106, sizeof buf, buf), VN_ERR_INVALID_LAYER);
    // The value "6" needs two bytes. With room for one, only the terminator fits, so the call
    // warns and leaves an empty string.
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 106, 1, buf), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 115, sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "0") << "a bilevel page keeps no table";
}

TEST_F(ApiRasterInfo, ColourTablesAgreeWithTheFilesColormap) {
    if (!rastertest::Have("/usr/bin/tiffdump")) GTEST_SKIP() << "tiffdump missing";
    const std::string tif = dir_ + "/pal.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "64x32", "xc:white", "-fill", "red", "-draw", "rectangle 5,5 20,20",
                               "-fill", "blue", "-draw", "rectangle 30,5 40,20", "-type", "Palette", "-depth", "8",
                               "-compress", "none", tif}),
              0);
    // libtiff's colormap: every red, then every green, then every blue, 16 bits each.
    rastertest::Run({"tiffdump", tif}, dir_ + "/dump.txt");
    std::smatch m;
    const std::string dump = rastertest::ReadBytes(dir_ + "/dump.txt");
    // The pattern accepts only digits and spaces up to the closing bracket. A listing cut short
    // with dots does not match, so the test stops here and never compares part of a table.
    ASSERT_TRUE(std::regex_search(dump, m, std::regex("Colormap \\(320\\) SHORT \\(3\\) ([0-9]+)<([0-9 ]+)>")));
    std::vector<uint32_t> v;
    std::istringstream in(m[2].str());
    // The 16-bit samples are cut to their high byte, so 65535 becomes 255.
    for (uint32_t x; in >> x;) v.push_back(x >> 8);
    const size_t n = v.size() / 3;
    std::string want = std::to_string(n);
    std::vector<uint32_t> refs;
    for (size_t i = 0; i < n; i++) {
        // Red goes in the low byte, green in the next and blue in the third. Pure red is thus 255,
        // pure blue 16711680 and white 16777215.
        refs.push_back(v[i] | v[n + i] << 8 | v[2 * n + i] << 16);
        want += "," + std::to_string(refs.back());
    }
    const uint32_t layer = OpenLayer(tif);
    ASSERT_NE(layer, 0u);
    EXPECT_EQ(Tag(layer, 115), want);
    char small[4] = "";
    // Four bytes hold three characters and the terminator, so the text is cut to its first three
    // characters and a warning is returned.
    EXPECT_EQ(IMPL_GetHeaderTagValue(layer, 115, sizeof small, small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(small), want.substr(0, 3));
    int32_t count = -1;
    uint32_t colours[256] = {};
    // The palette is asked for through the window id here; the bilevel palette test below asks
    // through a layer id.
    ASSERT_EQ(IMPL_GetObjectPalette(docwin_, 0, &count, colours), 0);
    ASSERT_EQ(size_t(count), n);
    EXPECT_EQ(std::vector<uint32_t>(colours, colours + n), refs);

    // A table of black then white that the reader left as a plain map, and a built-in one.
    OBJ_Object* l = OBJ_GetObjectFromIDTrace(layer, VX_HERE);
    auto* h = const_cast<Header*>(HeaderOf(l));
    ASSERT_NE(h, nullptr);
    // The layer's own table is kept so that it can be put back: the header is changed in place and
    // must not be left pointing at the temporary table.
    SEL_CLOR* saved = h->colours;
    SEL_CLOR* two = SEL_CLOR_Alloc(256);
    // The table has room for 256 entries but uses 2, and the tag text must follow the used count:
    // "2,0,16777215".
    two->coloursUsed = 2;
    two->entries[0] = SEL_CLOR_Entry{0, 0, 0, 0};
    two->entries[1] = SEL_CLOR_Entry{255, 255, 255, 0};
    h->colours = two;
    EXPECT_EQ(Tag(layer, 115), "2,0,16777215");
    // Marking the same table as a default one makes the tag read "0", the same answer a page
    // without a table gives.
    two->defaultPalette = 1;
    EXPECT_EQ(Tag(layer, 115), "0");
    // The saved pointer goes back before the temporary table is freed; the other way round the
    // header would briefly hold a dangling pointer.
    h->colours = saved;
    SEL_CLOR_Free(two);

    EXPECT_EQ(IMPL_GetObjectPalette(layer, 0, nullptr, colours), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetObjectPalette(999999, 0, &count, colours), VN_ERR_INVALID_OBJECT);
}

// A bilevel palette page of ImageMagick's (0 black, 1 white: the reverse of min-is-white)
// keeps its two colours and shows them: a copy of it reads back as ImageMagick reads the file.
TEST_F(ApiRasterInfo, ABilevelPalettePageShowsItsPalettesColours) {
    if (!rastertest::Have("/usr/bin/tiffdump") || !rastertest::Have("/usr/bin/compare")) GTEST_SKIP() << "tiffdump or compare missing";
    const std::string tif = dir_ + "/pal1.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "96x64", "xc:white", "-fill", "black", "-draw", "rectangle 5,5 40,30",
                               "-type", "Palette", "-depth", "1", "-compress", "none", tif}),
              0);
    rastertest::Run({"tiffdump", tif}, dir_ + "/dump.txt");
    const std::string dump = rastertest::ReadBytes(dir_ + "/dump.txt");
    // These two checks pin down the input: photometric 3 is a palette image, and the colormap
    // reads 0 65535 for each channel, so index 0 is black and index 1 white. If ImageMagick wrote
    // a plain bilevel page, the rest would prove nothing about palettes.
    ASSERT_NE(dump.find("Photometric (262) SHORT (3) 1<3>"), std::string::npos) << dump;
    ASSERT_NE(dump.find("Colormap (320) SHORT (3) 6<0 65535 0 65535 0 65535>"), std::string::npos) << dump;
    const uint32_t layer = OpenLayer(tif);
    ASSERT_NE(layer, 0u);
    EXPECT_EQ(Tag(layer, 115), "2,0,16777215");
    int32_t count = -1;
    uint32_t colours[256] = {};
    ASSERT_EQ(IMPL_GetObjectPalette(layer, 0, &count, colours), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(colours[0], 0u);
    EXPECT_EQ(colours[1], 0xFFFFFFu);
    // The page as the renderer shows it, rasterized into memory at its own size.
    OBJ_Object* memory = FLR_CreateMemoryStorage();
    ASSERT_NE(memory, nullptr);
    // The result is kept and asserted only after the memory object has been destroyed, because a
    // failing ASSERT returns from the test at once and would leave the object behind.
    const int32_t r = IMPL_RasterizeFileToMemory(docwin_, 0, 0, 0, 0, 0, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "",
                                                 "Arial", 12, 0, 0, 2, 0, 0, memory, 0, 0, 0, 0);
    docwin_ = 0;
    std::string bytes;
    OBJ_Object* h = nullptr;
    if (r == 0 && FLR_Open(memory, FLR_READ, &h) == 0 && h) {
        char buf[4096];
        // The loop ends on 0 as well as on a negative result, so a read error simply shortens the
        // bytes and shows up in the comparison below.
        for (int32_t n; (n = FLR_Read(h, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(n));
        FLR_Close(h);
    }
    OBJ_DestroyObjectTrace(memory, VX_HERE);
    ASSERT_EQ(r, 0);
    rastertest::WriteBytes(dir_ + "/shown.tif", bytes);
    // Both files pass through the same converter to PBM, so only pixels are compared. Swapped
    // palette colours would make every pixel differ.
    ASSERT_EQ(rastertest::Run({"convert", tif, dir_ + "/want.pbm"}), 0);
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/shown.tif", dir_ + "/got.pbm"}), 0);
    EXPECT_EQ(Differing(dir_ + "/want.pbm", dir_ + "/got.pbm", dir_ + "/ae.txt"), 0);
}

TEST_F(ApiRasterInfo, BuiltInPalettesNeedTheFlag) {
    const uint32_t layer = OpenLayer(Page("page", 600, 500));
    ASSERT_NE(layer, 0u);
    // A built-in palette given to the layer's default view.
    SEL_CLOR* builtIn = SEL_CLOR_Alloc(256);
    ASSERT_NE(builtIn, nullptr);
    builtIn->coloursUsed = 16;
    SEL_CLOR_SetDefault(builtIn, SEL_CLOR_DEFAULT_STANDARD16);
    builtIn->defaultPalette = 1;
    builtIn->greyKind = 0;
    OBJ_Object* l = OBJ_GetObjectFromIDTrace(layer, VX_HERE);
    ISL_SetViewProperty(nullptr, l, DOC_VIEW_PALETTE, VXLPARAM(builtIn));
    // The property is read back to see whether the view holds this very object. The steps below
    // change the object in place, which has an effect only if the pointer is the same.
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_PALETTE));
    if (map != builtIn) GTEST_SKIP() << "the default view keeps no palette of its own";
    int32_t count = -1;
    // The filler is not zero, so the later check that entry 0 is black cannot pass on an array
    // that was never written.
    std::vector<uint32_t> colours(256, 0xDEAD);
    // Without the flag a built-in palette is no error: the call succeeds and reports 0 colours.
    // With flag 1 the same palette reports its 16.
    ASSERT_EQ(IMPL_GetObjectPalette(layer, 0, &count, colours.data()), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(IMPL_GetObjectPalette(layer, 1, &count, colours.data()), 0);
    EXPECT_EQ(count, 16);
    // A grey map comes back as the whole ramp.
    builtIn->greyKind = 1;
    // coloursUsed is still 16 here, yet 256 entries come back, so for a grey map the count does
    // not follow that field.
    ASSERT_EQ(IMPL_GetObjectPalette(layer, 3, &count, colours.data()), 0);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(colours[0], 0u);
    EXPECT_EQ(colours[255], 0xFFFFFFu);
}

TEST_F(ApiRasterInfo, TileBytesDecodeToThePageRegion) {
    if (!rastertest::Have("/usr/bin/pamcut")) GTEST_SKIP() << "pamcut missing";
    const std::string tif = Page("page", 600, 500);
    const uint32_t layer = OpenLayer(tif);
    ASSERT_NE(layer, 0u);
    // 64 KiB is ample: 320 by 300 pixels at one bit each are 40 bytes by 300 rows, or 12000 bytes
    // uncompressed.
    std::vector<uint8_t> tile(1 << 16);
    int32_t bytes = -1;
    // API 75: single-page G4, the tile coded as T.6.
    ASSERT_EQ(IMPL_GetRasterTile(layer, 32, 16, 320, 300, 1.0, 75, 0, int32_t(tile.size()), tile.data(), &bytes), 0);
    ASSERT_GT(bytes, 0);
    rastertest::WriteBytes(dir_ + "/tile.g4", std::string(tile.begin(), tile.begin() + bytes));
    const std::string wrap = dir_ + "/wrap.py";
    rastertest::WriteBytes(wrap, vxtest::kWrapT6Script);
    // Raw T.6 data carries no dimensions, so the script is told 320 and 300 when it wraps the
    // bytes into a TIFF.
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", wrap, dir_ + "/tile.g4", "320", "300", dir_ + "/tile.tif"}), 0);
    // Rewriting the tile uncompressed makes libtiff decode all of it.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "none", dir_ + "/tile.tif", dir_ + "/plain.tif"}), 0);
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/plain.tif", dir_ + "/ours.pbm"}), 0);
    ASSERT_EQ(rastertest::Run({"convert", tif, dir_ + "/page.pbm"}), 0);
    ASSERT_EQ(rastertest::Run({"pamcut", "-left", "32", "-top", "16", "-width", "320", "-height", "300",
                               dir_ + "/page.pbm"},
                              dir_ + "/theirs.pbm"),
              0);
    EXPECT_EQ(Differing(dir_ + "/ours.pbm", dir_ + "/theirs.pbm", dir_ + "/ae.txt"), 0);

    // Too little room: the error, and neither a count nor bytes.
    std::vector<uint8_t> little(16, 0xAB);
    int32_t count = -7;
    EXPECT_NE(IMPL_GetRasterTile(layer, 32, 16, 320, 300, 1.0, 75, 0, 16, little.data(), &count), 0);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(little, std::vector<uint8_t>(16, 0xAB));
    // A left edge of 601 lies beyond the 600-pixel width.
    EXPECT_EQ(IMPL_GetRasterTile(layer, 601, 0, 10, 10, 1.0, 75, 0, 1000, tile.data(), &count),
              VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetRasterTile(layer, 0, 0, 10, 10, 1.0, 75, 0, 1000, nullptr, &count), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetRasterTile(999999, 0, 0, 10, 10, 1.0, 75, 0, 1000, tile.data(), &count), VN_ERR_INVALID_LAYER);
}

TEST_F(ApiRasterInfo, InformationTextDefaultsAndScanner) {
    const uint32_t layer = OpenLayer(Page("page", 600, 500));
    ASSERT_NE(layer, 0u);
    // The starting "x" makes the next check meaningful: a layer without information text must have
    // an empty string written for it.
    char buf[16] = "x";
    ASSERT_EQ(IMPL_GetRasterInfoString(buf, sizeof buf, layer), 0);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(IMPL_SetRasterInfoString(layer, "scanned twice over"), 0);
    // The text has 18 characters and the buffer takes 15 plus the terminator, so it ends after the
    // first letter of "over".
    EXPECT_EQ(IMPL_GetRasterInfoString(buf, sizeof buf, layer), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buf, "scanned twice o");
    EXPECT_EQ(IMPL_GetRasterInfoString(buf, 0, layer), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetRasterInfoString(buf, sizeof buf, 999999), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_SetRasterInfoString(layer, nullptr), VN_ERR_INVALID_PARAMETERS);

    int32_t api = 0;
    EXPECT_EQ(IMPL_GetDefaultLayerFormat(&api, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetDefaultLayerFormat(&api, 7), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetDefaultLayerFormat(6, 75), 0);
    ASSERT_EQ(IMPL_GetDefaultLayerFormat(&api, 6), 0);
    EXPECT_EQ(api, 75);
    // A vector format for rasters, and a format without an engine id.
    int32_t vector = 0;
    // The format is fetched from kind 1 and then offered to kind 6, so the test needs no fixed
    // number for a vector format.
    ASSERT_EQ(IMPL_GetDefaultLayerFormat(&vector, 1), 0);
    EXPECT_EQ(IMPL_SetDefaultLayerFormat(6, vector), VN_ERR_INVALID_FORMAT);
    EXPECT_EQ(IMPL_SetDefaultLayerFormat(6, 5), VN_ERR_INVALID_FORMAT);
    EXPECT_EQ(IMPL_SetDefaultLayerFormat(9, 75), VN_ERR_INVALID_PARAMETERS);

    // The scanner library with no scanner driver in the engine folder: nothing scans, and
    // each call says so; a window that is none is refused first.
    EXPECT_EQ(IMPL_StartScan(0), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_StartScan(docwin_), VN_ERR_FAILURE);
    // A layer id gets a different error from 0 or a real window, which shows that the argument is
    // checked before the missing driver is reported.
    EXPECT_EQ(IMPL_StartScan(layer), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_StopScan(), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_ScanToWindows(0, 0), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_ScanToWindows(VXHANDLE(0x7777), 0), VN_ERR_INVALID_PARAMETERS);
}

} // namespace
