// Layer queries on real 1-bit TIFF pages, checked against ImageMagick's own counts.
#include <map>
#include <sstream>
#include <string>

#include "viw_fixture.h"
#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/impl.h"
#include "vx/lst.h"

namespace {

using viwtest::ViewWindowTest;

// Each test gets a fresh fax page in a window, its data loaded, and the id of its first layer in
// layer_. The tests reach the layer by that id through the API and by object pointer through the
// core, and compare the two views or an outside tool's figures. SetUp stops at the first failed
// step, so a test body never runs with a zero id.
class ApiLayers : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        tif_ = viwtest::FaxPage(dir_, "fax");
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif_.c_str(), 1, &count, &docwin_), 0);
        OBJ_Object* page = PageOf(OBJ_GetObjectFromIDTrace(docwin_, VX_HERE));
        ASSERT_NE(page, nullptr);
        // The load comes before the first child is taken, so layer_ names a raster layer whose
        // pixels and header are there to be queried.
        ASSERT_EQ(DOC_LoadAllData(page), 0);
        OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        ASSERT_NE(layer, nullptr);
        layer_ = OBJ_GetObjectIDTrace(layer, VX_HERE);
    }
    // ImageMagick's pixel count of one colour ("#000000" or "#FFFFFF") from its histogram.
    long Histogram(const std::string& colour) {
        std::string out;
        rastertest::Run({"convert", tif_, "-format", "%c", "histogram:info:" + dir_ + "/hist.txt"});
        std::ifstream in(dir_ + "/hist.txt");
        // Each histogram line begins with its count. stol skips the leading blanks and stops at
        // the colon, so "  12: (0,0,0) #000000 black" gives 12.
        for (std::string line; std::getline(in, line);)
            if (line.find(colour) != std::string::npos) return std::stol(line);
        // No line names the colour: -1 can equal no pixel count, so the comparison in the caller
        // fails instead of passing on a zero.
        return -1;
    }
    std::string tif_;
    uint32_t docwin_ = 0, layer_ = 0;
};

TEST_F(ApiLayers, NamedPropertiesOfAOneBitLayer) {
    char buf[128];
    ASSERT_EQ(IMPL_GetLayerProperties(layer_, "numBits|numColors", sizeof buf, buf), 0);
    // Every entry is followed by a comma and a blank, the last one too, so callers that split the
    // text meet a trailing separator.
    EXPECT_STREQ(buf, "numBits=1, numColors=2, ");
    // Blanks around a name are dropped, the empty entry between two bars is skipped, and case does
    // not matter in the lookup, though the name comes back as the caller spelled it. A name
    // without a value gives a quoted NULL and not an error.
    ASSERT_EQ(IMPL_GetLayerProperties(layer_, " NUMBITS | | depth", sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "NUMBITS=1, depth=\"NULL\", ");
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, "", sizeof buf, buf), VN_ERR_INVALID_TAGLIST);
    // A list that holds only blanks and bars has no names left after trimming, so it is refused
    // just like the empty string.
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, " | ", sizeof buf, buf), VN_ERR_INVALID_TAGLIST);
    EXPECT_EQ(IMPL_GetLayerProperties(999999, "numBits", sizeof buf, buf), VN_ERR_INVALID_LAYER);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
    OBJ_Object* edit = CSL_NewLayer(docwin, PageOf(docwin), 3);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(IMPL_GetLayerProperties(OBJ_GetObjectIDTrace(edit, VX_HERE), "numBits|numColors|depth", sizeof buf, buf), 0);
    // A new layer of kind 3 has no raster behind it: the numeric properties then read -1, while
    // the call still succeeds.
    EXPECT_STREQ(buf, "numBits=-1, numColors=-1, depth=\"NULL\", ");
    char small[8];
    // The full text "numBits=1, " needs 12 bytes with its terminator. Eight bytes take the first
    // seven characters, "numBits", and the closing zero, so even the cut text is a valid string.
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, "numBits", sizeof small, small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "numBits");
}

TEST_F(ApiLayers, ResolutionCountsAndMemory) {
    int32_t x = 0, y = 0;
    ASSERT_EQ(IMPL_GetLayerResolution(layer_, &x, &y), 0);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(IMPL_GetLayerResolution(999999, &x, &y), VN_ERR_INVALID_LAYER);
    // x held 200 from the call before, so the zero shows that a refused call clears its output and
    // leaves no stale value.
    EXPECT_EQ(x, 0);
    int16_t n = 0;
    ASSERT_EQ(IMPL_GetNumberLayers(docwin_, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(IMPL_GetNumberLayers(999999, 0, &n), VN_ERR_INVALID_DOCWIN);
    int32_t s[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(IMPL_GetMemoryStats(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_GE(s[2], s[0]);
}

TEST_F(ApiLayers, PixelCountsAgreeWithImageMagick) {
    int32_t black = 0, white = 0;
    ASSERT_EQ(IMPL_GetRasterPixelCount(&black, &white, layer_), 0);
    EXPECT_EQ(black, Histogram("#000000"));
    EXPECT_EQ(white, Histogram("#FFFFFF"));
    // The two colours together must cover the whole page, 1728 x 2200 = 3,801,600 pixels, so no
    // pixel is missed or counted twice.
    EXPECT_EQ(long(black) + white, 1728L * 2200L);
    // The window's id names a live object, but not a layer, and that is refused as well.
    EXPECT_EQ(IMPL_GetRasterPixelCount(&black, &white, docwin_), VN_ERR_INVALID_OBJECT);
}

TEST_F(ApiLayers, ColourOverrideSetReadAndRemoved) {
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
    OBJ_Object* edit = CSL_NewLayer(docwin, PageOf(docwin), 3);
    ASSERT_NE(edit, nullptr);
    // From here layer_ means the new layer and no longer the raster one. The change ends with the
    // test, since each test has its own fixture object.
    layer_ = OBJ_GetObjectIDTrace(edit, VX_HERE);
    int16_t r = 0, g = 0, b = 0;
    // A green of 300 is above the range and is accepted, then read back as 255: the value is
    // limited, not refused.
    ASSERT_EQ(IMPL_SetLayerRGBColor(docwin_, layer_, 10, 300, 30), 0);
    ASSERT_EQ(IMPL_GetLayerRGBColor(docwin_, layer_, &r, &g, &b), 0);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 30);
    // The triple 256, 0, 0 removes the override. Here 256 is not cut to 255 as 300 was above, and
    // the removal itself returns 0; only the next read reports that there is no override.
    ASSERT_EQ(IMPL_SetLayerRGBColor(docwin_, layer_, 256, 0, 0), 0);
    EXPECT_EQ(IMPL_GetLayerRGBColor(docwin_, layer_, &r, &g, &b), VN_ERR_NO_COLOR_OVERRIDE);
    EXPECT_EQ(IMPL_SetLayerRGBColor(docwin_, 999999, 1, 2, 3), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_SetLayerRGBColor(999999, layer_, 1, 2, 3), VN_ERR_INVALID_DOCWIN);
}

TEST_F(ApiLayers, ReorderShowAndHide) {
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* second = CSL_NewLayer(docwin, page, 3);
    OBJ_Object* third = CSL_NewLayer(docwin, page, 3);
    ASSERT_TRUE(second && third);
    OBJ_Object* first = OBJ_GetObjectFromIDTrace(layer_, VX_HERE);
    // Child numbers start at 1, and the lookup runs anew on each call, so it shows the order after
    // the latest move.
    auto nth = [&](int n) { return OBJ_GetNthChildTrace(page, n, VX_HERE); };
    ASSERT_EQ(nth(1), first);
    ASSERT_EQ(nth(3), third);
    // The order first, second, third becomes third, first, second: the moved layer takes place 1
    // and the others shift up by one.
    ASSERT_EQ(IMPL_ReorderLayers(OBJ_GetObjectIDTrace(third, VX_HERE), 1), 0);
    EXPECT_EQ(nth(1), third);
    EXPECT_EQ(nth(2), first);
    // Moving it to place 3 restores the starting order, which the id list and the lookup by number
    // further down depend on.
    ASSERT_EQ(IMPL_ReorderLayers(OBJ_GetObjectIDTrace(third, VX_HERE), 3), 0);
    EXPECT_EQ(nth(3), third);
    EXPECT_EQ(nth(1), first);
    EXPECT_EQ(IMPL_ReorderLayers(docwin_, 1), VN_ERR_INVALID_LAYER);

    int16_t count = 0;
    // The call makes the list and hands it over. Its items are 32-bit ids in layer order, readable
    // as a plain array, and the caller has to delete them.
    void* ids = nullptr;
    ASSERT_EQ(IMPL_GetLayerIDs(&count, &ids, OBJ_GetObjectIDTrace(page, VX_HERE)), 0);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(LST_Count(ids), 3);
    EXPECT_EQ(static_cast<uint32_t*>(ids)[0], layer_);
    // The item size of 4 must match the uint32_t ids. The count is taken from the list itself, so
    // all items go.
    LST_DeleteItems(&ids, 4, 0, LST_Count(ids));

    int16_t visible = -1;
    ASSERT_EQ(IMPL_GetDisplayLayer(docwin_, layer_, &visible), 0);
    EXPECT_EQ(visible, 1);
    ASSERT_EQ(IMPL_SetDisplayLayer(docwin_, layer_, 0), 0);
    // The layer argument takes a layer number as well as an id: 1 is the first layer, which is
    // layer_ again after the reordering, so the hidden state set by id is seen by number.
    ASSERT_EQ(IMPL_GetDisplayLayer(docwin_, 1, &visible), 0) << "by number";
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(IMPL_SetDisplayLayer(docwin_, layer_, 1), 0);
    ASSERT_EQ(IMPL_GetDisplayLayer(docwin_, layer_, &visible), 0);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(IMPL_GetDisplayLayer(docwin_, 999999, &visible), VN_ERR_INVALID_LAYER);
    // A layer cannot be placed relative to itself, even though both ids are valid.
    EXPECT_EQ(IMPL_MoveLayer(layer_, layer_, 1, 50000, 0, 0, 0), VN_ERR_INVALID_LAYER);
}

TEST_F(ApiLayers, RotatingALayer) {
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* raster = API_LayerFromID(layer_);
    EXPECT_EQ(IMPL_RotateLayer(docwin_, 999999, 1), VN_ERR_INVALID_LAYER);
    // Zero turns succeed before the layer id is looked at, so an id that was refused with one turn
    // passes here.
    EXPECT_EQ(IMPL_RotateLayer(docwin_, 999999, 0), 0);
    EXPECT_EQ(IMPL_RotateLayer(999999, layer_, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(DOC_Validate(page, 7, 0, 0), VXLPARAM(0)) << "nothing touched";
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, raster, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    // The code is copied as a number because map points at the layer's own data; read again
    // through the pointer later, it would only be compared with itself.
    const int32_t code = map->compRotation;
    // A whole turn: the same code, but the page counts as changed.
    ASSERT_EQ(IMPL_RotateLayer(docwin_, layer_, 4), 0);
    EXPECT_EQ(map->compRotation, code);
    EXPECT_NE(DOC_Validate(page, 7, 0, 0), VXLPARAM(0));
    // The extent is copied by value: the property is a pointer, and the rotation below may rewrite
    // what it points at.
    const MPL_Rect before = *reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(raster, DOC_PROP_EXTENT));
    ASSERT_EQ(IMPL_RotateLayer(docwin_, layer_, 1), 0);
    const MPL_Rect after = *reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(raster, DOC_PROP_EXTENT));
    // Two units of slack allow for rounding in the turn. The check compares sizes and not corners,
    // so it says nothing about where the turned layer lies.
    EXPECT_NEAR(after.x2 - after.x1, before.y2 - before.y1, 2) << "a quarter turn swaps width and height";
    EXPECT_NEAR(after.y2 - after.y1, before.x2 - before.x1, 2);
    // A vector layer with nothing to turn for a whole turn.
    OBJ_Object* edit = CSL_NewLayer(docwin, page, 3);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(IMPL_RotateLayer(docwin_, OBJ_GetObjectIDTrace(edit, VX_HERE), 4), 0);
}

TEST_F(ApiLayers, MovingBesideAnotherLayerByAShareOfItsSize) {
    uint32_t second = 0;
    ASSERT_EQ(IMPL_ImportLayer(docwin_, 0, viwtest::FaxPage(dir_, "second").c_str(), &second), 0);
    OBJ_Object* edit = API_LayerFromID(second);
    ASSERT_NE(edit, nullptr);
    OBJ_Object* raster = API_LayerFromID(layer_);
    // Gives a layer's enclosing rectangle from its view map, looked up without a window. A layer
    // without a map gives an all-zero rectangle.
    auto mer = [](OBJ_Object* layer) {
        MPL_Rect r{};
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP))) MPL_GetMER(&r, map);
        return r;
    };
    const MPL_Rect of = mer(raster);
    // Rules out the empty rectangle. With a width of zero, half the width would be no shift at all
    // and the check below would prove nothing.
    ASSERT_GT(of.x2 - of.x1, 0);
    // The offset is in parts of 100000 of the relative layer's size, so 50000 across is half its
    // width: the left edge must land at x1 + width / 2, while an offset of 0 down keeps the two
    // tops level.
    ASSERT_EQ(IMPL_MoveLayer(second, layer_, 1, 50000, 0, 0, 0), 0);
    const MPL_Rect moved = mer(edit);
    EXPECT_NEAR(moved.x1, of.x1 + (of.x2 - of.x1) / 2, 2) << "half the relative layer's width across";
    EXPECT_NEAR(moved.y1, of.y1, 2);
}

// tiffinfo's "Name: value" numbers of a file.
std::map<std::string, long> TiffInfo(const std::string& tif, const std::string& out) {
    rastertest::Run({"tiffinfo", tif}, out);
    std::ifstream in(out);
    std::map<std::string, long> v;
    for (std::string line; std::getline(in, line);) {
        // Each key is tried on each line, because tiffinfo prints width and length on the same
        // line.
        for (const char* key : {"Image Width: ", "Image Length: ", "Tile Width: ", "Tile Length: ", "Resolution: "}) {
            const size_t at = line.find(key);
            // The map key drops the colon and blank: "Tile Width: " is stored as "Tile Width".
            // stol stops at the first character that is no digit, so "Resolution: 150, 150" gives
            // the horizontal figure alone.
            if (at != std::string::npos) v[std::string(key, strlen(key) - 2)] = std::stol(line.substr(at + strlen(key)));
        }
    }
    return v;
}

TEST_F(ApiLayers, InfoOfATiledPageAgreesWithTiffinfo) {
    if (!rastertest::Have("/usr/bin/tiffcp") || !rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "no libtiff-tools";
    const std::string strips = dir_ + "/strips.tif", tiled = dir_ + "/tiled.tif";
    rastertest::Run({"convert", "-size", "600x500", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 580,60",
                     "-monochrome", "-density", "150", "-compress", "Group4", strips});
    // The strip file is rewritten with tiles of 256 by 256. The size of 600 by 500 is no multiple
    // of that, so the last column and the last row are only partly filled.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-t", "-w", "256", "-l", "256", "-c", "g4", strips, tiled}), 0);
    const auto peer = TiffInfo(tiled, dir_ + "/info.txt");
    // Makes sure the file really is tiled; without the key, the at() calls below would throw.
    ASSERT_EQ(peer.count("Tile Width"), 1u);
    int16_t count = 0;
    uint32_t docwin = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tiled.c_str(), 1, &count, &docwin), 0);
    OBJ_Object* page = PageOf(OBJ_GetObjectFromIDTrace(docwin, VX_HERE));
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    const uint32_t layer = OBJ_GetObjectIDTrace(OBJ_GetFirstChildTrace(page, VX_HERE), VX_HERE);
    int16_t type = 0, tiles = 0, format = 0, sub = -1, rotation = -1;
    int32_t colours = 0, w = 0, l = 0, xr = 0, yr = 0, tw = 0, tl = 0, elements = -1, selected = -1;
    char header[100], data[100], file[520];
    ASSERT_EQ(IMPL_GetLayerInfo(docwin, layer, &type, &colours, &w, &l, &xr, &yr, &tiles, &tw, &tl, &elements,
                                &selected, &format, &sub, header, data, file, &rotation),
              0);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(w, peer.at("Image Width"));
    EXPECT_EQ(l, peer.at("Image Length"));
    EXPECT_EQ(xr, peer.at("Resolution"));
    EXPECT_EQ(yr, peer.at("Resolution"));
    EXPECT_EQ(tw, peer.at("Tile Width"));
    EXPECT_EQ(tl, peer.at("Tile Length"));
    // Rounds up so that partly filled tiles count: (600 + 255) / 256 = 3 across and (500 + 255) /
    // 256 = 2 down, 6 tiles in all.
    const long across = (peer.at("Image Width") + tw - 1) / tw, down = (peer.at("Image Length") + tl - 1) / tl;
    EXPECT_EQ(tiles, across * down);
    EXPECT_EQ(colours, 2);
    EXPECT_EQ(elements, 0);
    EXPECT_EQ(std::string(file), tiled);
    auto* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(API_LayerFromID(layer), DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(h, nullptr);
    // The API has its own numbering for formats, so the expected value is the header's format
    // passed through the converter; the next check rules out zero.
    EXPECT_EQ(format, API_FFConvertToAPI(h->format));
    EXPECT_GT(format, 0);
    // A window id of -1 means no window is named, and the layer id alone is then enough.
    EXPECT_EQ(IMPL_GetLayerInfo(uint32_t(-1), layer, &type, &colours, &w, &l, &xr, &yr, &tiles, &tw, &tl, &elements,
                                &selected, &format, &sub, header, data, file, &rotation),
              0);
    // Both ids are valid here, but docwin_ shows the fixture's fax page and the layer belongs to
    // the tiled file.
    EXPECT_EQ(IMPL_GetLayerInfo(docwin_, layer, &type, &colours, &w, &l, &xr, &yr, &tiles, &tw, &tl, &elements,
                                &selected, &format, &sub, header, data, file, &rotation),
              VN_ERR_INVALID_DOCWIN) << "another window's document";
    EXPECT_EQ(w, 0) << "outputs are emptied first";
}

} // namespace
