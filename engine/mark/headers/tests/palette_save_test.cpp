// A bilevel page loaded from a TIFF and saved through the raster save as GIF: our header
// with the LZW encoder's two-colour data reads in giftopnm as the page.
#include "bitmap_testutil.h"

#include "vx/pil.h"
#include "vx/pil_load.h"

using namespace bmptest;

namespace {

// The same page takes two routes to PPM: straight from the PBM through ppmtoppm, and through TIFF,
// the loader, the GIF save and giftopnm. No step between may lose anything, so the two results
// must match byte for byte.
TEST(PaletteSave, BilevelPageSavesAsGif) {
    for (const char* t : {"convert", "giftopnm", "ppmtoppm"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("palsave");
    // 203 is not a multiple of 8: a packed PBM row takes 26 bytes, the last with 5 bits of
    // padding, so padding that leaks into the picture shows in the comparison.
    Shell(markkit::Python() + "text " + d + "/t.pbm 203 61");
    Shell("convert " + d + "/t.pbm -compress Group4 " + d + "/t.tif");
    FLR_FileSpec s = markkit::SpecOf(d + "/t.tif");
    OBJ_Object* in = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, in), 0);
    int32_t high = 0;
    // The header read has moved the position, so the handle is rewound before the raster loader
    // gets it.
    FLR_Seek(in, 0, &high, FLR_SEEK_SET);
    OBJ_Object* store = PIL_LoadRaster(in, header);
    ASSERT_NE(store, nullptr);
    const Bytes want = Shell("ppmtoppm < " + d + "/t.pbm");
    struct Case {
        const char* name;
        int32_t format;
        std::string decode;
    } cases[] = {{"t.gif", 15360 | 33, "giftopnm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d + "/" + c.name;
        FLR_FileSpec o = markkit::SpecOf(path);
        OBJ_Object* out = nullptr;
        ASSERT_EQ(FLR_OpenFile(&o, FLR_CREATE, &out), 0);
        EXPECT_EQ(PIL_SaveRast(store, out, header, nullptr, c.format, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
        // Closed before giftopnm opens the path, so that it reads a finished file.
        FLR_Close(out);
        int status = -1;
        const Bytes got = Shell(c.decode + " " + path + " 2>/dev/null | ppmtoppm", &status);
        // The sizes are compared on their own because a mismatch then prints two numbers; the
        // whole comparison yields only true or false, not a dump of pixels.
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(status, 0);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(in);
    std::filesystem::remove_all(d);
}

} // namespace
