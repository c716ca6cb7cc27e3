// Raster layers from device-independent bitmaps in global memory blocks: ImageMagick's BMP
// of a bilevel and a colour page, less the file header, becomes the page's last layer with
// the pixels ImageMagick reads; blocks whose parts do not fit are refused.
#include "doc_open_fixture.h"

#include "os/gmem.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"

namespace {

using namespace docopen;

// Page and Dib prepare the inputs, and Layer joins them by passing the packed bytes to the import
// call in a temporary global block. RastOf then reaches the stored raster through the layer.
class DocDibTest : public DocOpenTest {
protected:
    // The packed bitmap of ImageMagick's BMP (version 3 header) of the source.
    std::string Dib(const std::string& source, const std::string& name, const char* type = "Bilevel") {
        std::string bmp = Path(name + ".bmp");
        EXPECT_EQ(rastertest::Run({"convert", source, "-type", type, "bmp3:" + bmp}), 0);
        std::string bytes = ReadBytes(bmp);
        // A BMP file header is 14 bytes, so the info header starts at offset 0 of the result. A
        // file no longer than that gives an empty string, so callers check the size before they
        // index.
        return bytes.size() > 14 ? bytes.substr(14) : std::string();
    }
    OBJ_Object* Layer(OBJ_Object* page, const std::string& dib) {
        os::gmem::HGLOBAL block = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, dib.data(), dib.size());
        OBJ_Object* layer = DOC_CreateRasterLayerFromDIB(page, block, 200, 150);
        // The call must leave the block to its caller, whether it succeeds or refuses. The pixels
        // are compared after this free, so the layer cannot depend on the block's memory.
        EXPECT_EQ(os::gmem::GlobalFree(block), 0u);
        return layer;
    }
    OBJ_Object* Page() {
        OBJ_Object* page = DOC_CreatePage("Clip", nullptr, DOC_LOADED, 0);
        held_.push_back(page);
        return page;
    }
    static Rast* RastOf(OBJ_Object* layer) {
        auto* store = getp<OBJ_Object>(layer, 121);
        return store ? static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store), VX_HERE)) : nullptr;
    }
};

TEST_F(DocDibTest, BitmapsBecomeTheLastLayerWithImageMagicksPixels) {
    REQUIRE_PEER("/usr/bin/convert");
    std::string pbm = Pbm("clip", 77, 41);
    OBJ_Object* page = Page();
    std::string dib = Dib(pbm, "clip1");
    ASSERT_GT(dib.size(), 40u);
    // Offset 14 of the info header holds the low byte of the bit count.
    ASSERT_EQ(dib[14], 1) << "one bit a pixel";
    OBJ_Object* bilevel = Layer(page, dib);
    ASSERT_NE(bilevel, nullptr);
    EXPECT_EQ(get(bilevel, 106), DOC_LAYER_RASTER);
    EXPECT_STREQ(getp<char>(bilevel, 100), "New layer");
    EXPECT_EQ(get(bilevel, 133), 0x2109);
    EXPECT_EQ(get(bilevel, 144), DOC_LOADED);
    Header* h = HEL_Data(getp<OBJ_Object>(bilevel, 122));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->width, 77);
    EXPECT_EQ(h->length, 41);
    // The two resolutions passed by Layer differ, so swapped axes would show here.
    EXPECT_DOUBLE_EQ(h->xres, 200);
    EXPECT_DOUBLE_EQ(h->yres, 150);
    // Each pixel's value shows the colour its table entry gives, as ImageMagick reads it.
    auto* map = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, bilevel, DOC_VIEW_PALETTE));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->coloursUsed, 2);
    const SEL_CLOR_Entry& zero = map->entries[0];
    const bool zeroIsBlack = zero.red == 0 && zero.green == 0 && zero.blue == 0;
    rastertest::Pnm want = rastertest::ReadPnm(pbm);  // 1 is black
    // PBM stores black as 1. If table entry 0 is black the layer stores it as 0, so the expected
    // bits are inverted. That also flips the 3 padding bits of each 10-byte row, and both sides go
    // through CleanRows at width 77.
    if (zeroIsBlack)
        for (char& c : want.raster) c = char(~c);
    EXPECT_TRUE(CleanRows(StoreRows(getp<OBJ_Object>(bilevel, 121), 77, 41), 77) == CleanRows(want.raster, 77));

    std::string ppm = Path("colour.ppm");
    ASSERT_EQ(rastertest::Run({"convert", "-size", "30x20", "gradient:red-blue", ppm}), 0);
    OBJ_Object* colour = Layer(page, Dib(ppm, "clip24", "TrueColor"));
    ASSERT_NE(colour, nullptr);
    Rast* r = RastOf(colour);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), 30);
    EXPECT_EQ(RSL_GetLength(r), 20);
    std::vector<OBJ_Object*> layers = inMemory(page);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], bilevel);
    EXPECT_EQ(layers[1], colour) << "each bitmap goes last";
}

TEST_F(DocDibTest, BlocksWhosePartsDoNotFitAreRefused) {
    REQUIRE_PEER("/usr/bin/convert");
    const std::string good = Dib(Pbm("cut", 64, 32), "cut");
    // The 40-byte header and two 4-byte colours make 48 bytes, and one row of 64 pixels takes 8.
    ASSERT_GT(good.size(), 48u + 8u);
    // Overwrites four bytes, low byte first. At offset 14 this sets the 16-bit bit count and
    // zeroes the low half of the compression field.
    auto with = [&](size_t at, uint32_t v) {
        std::string d = good;
        for (int i = 0; i < 4; ++i) d[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        return d;
    };
    // The source fills its rows exactly: 32 rows of 8 bytes are 256. Width 65 pads each row to 12
    // bytes and needs 384, and height 33 needs 264, so both run past the block.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"rows cut short", good.substr(0, good.size() - 1)},
        {"colour table cut", good.substr(0, 44)},
        {"header only", good.substr(0, 40)},
        {"width beyond the rows", with(4, 65)},
        {"height beyond the rows", with(8, 33)},
        {"header larger than the block", with(0, uint32_t(good.size() + 1))},
        {"compressed", with(16, 1)},
        {"four bits", with(14, 4)},
        {"zero width", with(4, 0)},
    };
    OBJ_Object* page = Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Layer(page, c.bytes), nullptr);
    }
    // A refusal must not leave a partly built layer on the page.
    EXPECT_TRUE(inMemory(page).empty());
    EXPECT_EQ(DOC_CreateRasterLayerFromDIB(page, 0, 200, 200), nullptr) << "no block";
    // The unedited block is accepted by the same page, so the refusals come from the edits.
    ASSERT_NE(Layer(page, good), nullptr);
}

} // namespace
