// Unloading pages of a multi-image raster: a two-page fax that Ghostscript renders opens
// as two pages; a page given back goes on file without layers and decodes the same pixels
// when read again; pages shown in a window and changed layers stay.
#include "doc_open_fixture.h"

namespace {

using namespace docopen;

// Two letter pages with different strokes, as PostScript.
const char kTwoPages[] =
    "%!PS-Adobe-3.0\n"
    "%%Pages: 2\n"
    "%%Page: 1 1\n"
    "<< /PageSize [200 150] >> setpagedevice\n"
    "4 setlinewidth 20 20 moveto 180 130 lineto stroke\n"
    "showpage\n"
    "%%Page: 2 2\n"
    "<< /PageSize [220 160] >> setpagedevice\n"
    "6 setlinewidth 30 140 moveto 190 30 lineto stroke 40 40 moveto 40 120 lineto stroke\n"
    "showpage\n"
    "%%EOF\n";

// Writes the PostScript and has Ghostscript turn it into a Group 4 TIFF at 200 dpi. The checks are
// EXPECT because a function that returns a value can't use ASSERT; the path comes back even when
// rendering fails, and the caller's own checks then stop the test.
std::string TwoPageFax(const std::string& name) {
    std::string ps = Path(name + ".ps"), tif = Path(name + ".tif");
    WriteBytes(ps, kTwoPages);
    EXPECT_EQ(rastertest::Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r200",
                               "-sOutputFile=" + tif, ps}),
              0);
    return tif;
}

OBJ_Object* StoreOf(OBJ_Object* layer) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)); }

// Gives the rows of the layer's base raster as one string, or an empty one when there is no base
// raster. Rows pass through CleanRows with the width, as the reference image does, so the two can
// be compared byte for byte.
std::string Pixels(OBJ_Object* layer) {
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(StoreOf(layer)), VX_HERE));
    if (!r) return {};
    return CleanRows(StoreRows(StoreOf(layer), RSL_GetWidth(r), RSL_GetLength(r)), RSL_GetWidth(r));
}

TEST_F(DocOpenTest, UnloadedPageDecodesAgainWhenRead) {
    std::string tif = TwoPageFax("two");
    // The expected sizes and resolution are read from the file itself, so nothing depends on how
    // Ghostscript rounds a page to pixels.
    std::vector<Directory> dirs = TiffInfo(tif);
    ASSERT_EQ(dirs.size(), 2u);
    OBJ_Object* doc = Open(tif, "Fax");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(get(doc, 132), kMultiImage);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::string(getp<char>(pages[1], 100)), "Fax" + Suffix(2));
    // Opening makes the pages and their layers without any raster; DOC_LoadAllData brings the
    // pixels in.
    for (OBJ_Object* p : pages) EXPECT_EQ(store(inMemory(p)[0]), nullptr);

    ASSERT_EQ(DOC_LoadAllData(pages[1]), 0);
    OBJ_Object* layer = inMemory(pages[1])[0];
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(layer)), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), dirs[1].width);
    EXPECT_EQ(RSL_GetLength(r), dirs[1].length);
    EXPECT_DOUBLE_EQ(HEL_Data(getp<OBJ_Object>(layer, 122))->xres, dirs[1].xres);
    std::string first = Pixels(layer);
    ASSERT_FALSE(first.empty());
    std::string ref = Path("two2.pbm");
    // ImageMagick counts images from 0, so [1] is the second page. Its decoder gives a reference
    // independent of the engine's.
    ASSERT_EQ(rastertest::Run({"convert", tif + "[1]", "pbm:" + ref}), 0);
    rastertest::Pnm pnm = rastertest::ReadPnm(ref);
    // Compared with == inside EXPECT_TRUE so that a failure doesn't print whole images.
    EXPECT_TRUE(first == CleanRows(pnm.raster, pnm.width));

    EXPECT_EQ(DOC_UnloadObject(doc), -1) << "the document itself was never on file";
    ASSERT_EQ(DOC_UnloadObject(pages[1]), 0);
    EXPECT_EQ(get(pages[1], 144), DOC_ON_FILE);
    // inMemory is used because asking the tree for a first child, as below, brings the layer back.
    // The page itself stays in the document, which still counts two.
    EXPECT_TRUE(inMemory(pages[1]).empty());
    EXPECT_EQ(DOC_CountUndeletedChildren(doc), 2);

    OBJ_Object* again = OBJ_GetFirstChildTrace(pages[1], VX_HERE);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(store(again), nullptr);
    ASSERT_EQ(DOC_LoadAllData(pages[1]), 0);
    // The layer recreated by the child lookup is the one the load filled, so the pointer taken
    // before loading is still good.
    EXPECT_TRUE(Pixels(again) == first);

    OBJ_Object* found = nullptr;
    EXPECT_EQ(DOC_ResolveUnknown(doc, &found), 0);
    EXPECT_EQ(found, pages[0]);
}

TEST_F(DocOpenTest, ChangedLayersAreNotUnloaded) {
    std::string tif = TwoPageFax("kept");
    OBJ_Object* doc = Open(tif, "Kept");
    ASSERT_NE(doc, nullptr);
    OBJ_Object* page = inMemory(doc)[0];
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    OBJ_Object* layer = inMemory(page)[0];
    // The page is loaded first, so there is data to lose. The mark on the layer blocks unloading
    // both for the layer and for the page above it, and the raster stays in place.
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    EXPECT_EQ(DOC_UnloadObject(page), -1);
    EXPECT_EQ(DOC_UnloadObject(layer), -1);
    EXPECT_NE(store(layer), nullptr);
    EXPECT_EQ(DOC_UnloadObject(nullptr), -1);
}

} // namespace
