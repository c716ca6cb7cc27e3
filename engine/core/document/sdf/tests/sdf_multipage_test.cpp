// Multi-page writers: a three-page G4 document saved as TIFF, DCX and raster PDF, checked
// with libtiff's tools, python3, ImageMagick, poppler and qpdf, and read back page by page
// with the same pixels; pages that are not one raster layer are refused.
#include "save_fixture.h"
#include "vx/pil_load.h"

namespace {

using namespace savetest;

// Both helpers work on the pages vector that Document fills: RasterDocument makes the tree and the
// vector agree on one raster layer per page, and ExpectPixels later holds a saved file against the
// rows kept in it.
class MultipageTest : public SaveTest {
protected:
    // The raster-only document: the edit layers go.
    OBJ_Object* RasterDocument(std::vector<Page>& pages) {
        OBJ_Object* doc = Document(pages);
        if (!doc) return nullptr;
        // Only the first two pages lose a second layer. Resizing the vector drops the pointer to
        // the layer just destroyed, so no later loop can touch it.
        for (int i = 0; i < 2; ++i) {
            destroy(OBJ_RemoveObjectTrace(pages[size_t(i)].layers[1], VX_HERE));
            pages[size_t(i)].layers.resize(1);
        }
        return doc;
    }
    // The saved file opened again; each page's raster equals the source's.
    void ExpectPixels(const std::string& name, const std::vector<Page>& pages) {
        // An ASSERT that fails in here leaves only this helper and the calling test runs on, which
        // is why both tests call it as their last step.
        OBJ_Object* s = Storage(name);
        OBJ_Object* again = DOC_CreateDocumentObj(nullptr, "Again", s, 0);
        // The storage goes at once, so the reads below also show that the document does not depend
        // on the caller's object.
        destroy(s);
        ASSERT_NE(again, nullptr);
        held_.push_back(again);
        std::vector<OBJ_Object*> read = children(again);
        ASSERT_EQ(read.size(), pages.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(DOC_LoadAllData(read[i]), 0);
            OBJ_Object* l = OBJ_GetFirstChildTrace(read[i], VX_HERE);
            // The raster has to be loaded first: property 121 then gives the store whose rows are
            // compared.
            ASSERT_EQ(ELS_Func(l, ELS_LOAD_FULL_RASTER, 0, 0), 0);
            EXPECT_TRUE(CleanRows(StoreRows(getp<OBJ_Object>(l, 121), pages[i].width, pages[i].length), pages[i].width) ==
                        pages[i].rows);
        }
    }
};

TEST_F(MultipageTest, TiffHasThreeG4DirectoriesEqualToTheSources) {
    REQUIRE_PEER("/usr/bin/tiffinfo");
    REQUIRE_PEER("/usr/bin/tiffcmp");
    REQUIRE_PEER("/usr/bin/tiffsplit");
    std::vector<Page> pages;
    OBJ_Object* doc = RasterDocument(pages);
    ASSERT_NE(doc, nullptr);
    // Taken before the target is set and the save runs, so that it names the file the document
    // came from, which serves as the reference below.
    std::string source = vx::doc::storageFolder(getp<OBJ_Object>(doc, 135)) + "/" +
                         vx::doc::storageName(getp<OBJ_Object>(doc, 135));
    Target(doc, "pages.tif", 0x1080000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_TRUE(Temporaries().empty());
    int status = -1;
    std::string info = Peer({"tiffinfo", Out("pages.tif")}, &status);
    EXPECT_EQ(status, 0);
    size_t dirs = 0, g4 = 0;
    // Each search restarts one character behind the last hit, so every directory is counted once.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) ++dirs;
    for (size_t at = info.find("CCITT Group 4"); at != std::string::npos; at = info.find("CCITT Group 4", at + 1)) ++g4;
    EXPECT_EQ(dirs, 3u);
    EXPECT_EQ(g4, 3u);
    // tiffsplit writes one file per directory, with aaa, aab and aac behind the prefix, so each
    // page of the output meets the same page of the source. tiffcmp exits non-zero on a
    // difference.
    ASSERT_EQ(rastertest::Run({"tiffsplit", Out("pages.tif"), Out("out_")}), 0);
    ASSERT_EQ(rastertest::Run({"tiffsplit", source, Out("src_")}), 0);
    for (const char* n : {"aaa", "aab", "aac"}) {
        Peer({"tiffcmp", Out(std::string("src_") + n + ".tif"), Out(std::string("out_") + n + ".tif")}, &status);
        EXPECT_EQ(status, 0) << n;
    }
    ExpectPixels("pages.tif", pages);
}

TEST_F(MultipageTest, DcxStartsWithItsTableAndHoldsThreePcxFrames) {
    REQUIRE_PEER("/usr/bin/python3");
    REQUIRE_PEER("/usr/bin/identify");
    std::vector<Page> pages;
    OBJ_Object* doc = RasterDocument(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "pages.dcx", 0x1090000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    int status = -1;
    // Reads five little-endian 32-bit numbers: the magic and four table entries. 4 + 4 * 4 = 20,
    // so a first offset of 20 puts the first frame right behind the table; three rising offsets
    // and a zero make exactly three frames.
    std::string table = Peer({"/usr/bin/python3", "-c",
                              "import struct,sys; d=open(sys.argv[1],'rb').read(); "
                              "print(*struct.unpack_from('<I4I', d, 0))",
                              Out("pages.dcx")},
                             &status);
    ASSERT_EQ(status, 0);
    std::istringstream in(table);
    uint64_t magic = 0, o[4] = {};
    in >> magic >> o[0] >> o[1] >> o[2] >> o[3];
    EXPECT_EQ(magic, 0x3ADE68B1u);
    EXPECT_EQ(o[0], 20u);
    EXPECT_LT(o[0], o[1]);
    EXPECT_LT(o[1], o[2]);
    EXPECT_EQ(o[3], 0u);
    std::string frames = Peer({"identify", Out("pages.dcx")}, &status);
    EXPECT_EQ(status, 0);
    // ImageMagick reads the frames through its PCX decoder and names them after the container.
    for (size_t i = 0; i < 3; ++i) {
        // The space at the end matters: without it an expected length of 220 would also match
        // 2200.
        std::string frame = "[" + std::to_string(i) + "] DCX " + std::to_string(pages[i].width) + "x" +
                            std::to_string(pages[i].length) + " ";
        EXPECT_NE(frames.find(frame), std::string::npos) << frames;
    }
    EXPECT_EQ(frames.find("[3]"), std::string::npos) << frames;
    // Each layer now reads its own frame of the new file.
    for (size_t i = 0; i < 3; ++i) {
        OBJ_Object* s = getp<OBJ_Object>(pages[i].layers[0], 135);
        EXPECT_EQ(uint64_t(FLR_GetOffset(s)), o[i]);
    }
    ExpectPixels("pages.dcx", pages);
}

TEST_F(MultipageTest, VadPagesFollowOneAnotherAndEachLayerReadsItsOwnImage) {
    std::vector<Page> pages;
    OBJ_Object* doc = RasterDocument(pages);
    ASSERT_NE(doc, nullptr);
    // An older file is in the way, so the writer also has to replace one.
    WriteBytes(Out("pages.vad"), "old");
    Target(doc, "pages.vad", 0x1140000);
    ASSERT_EQ(SDF_WriteVADMultipage(doc, 0), 0);
    EXPECT_TRUE(Temporaries().empty());
    std::string bytes = ReadBytes(Out("pages.vad"));
    // Holds the end of the previous image and so the expected start of the next. Lengths of 100,
    // 150 and 120 would give starts 0, 100 and 250 and a final 370 that must equal the file size,
    // which rules out gaps and trailing bytes.
    int64_t next = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        OBJ_Object* s = getp<OBJ_Object>(pages[i].layers[0], 135);
        ASSERT_NE(s, nullptr);
        int64_t at = FLR_GetOffset(s), length = FLR_GetLength(s);
        EXPECT_EQ(at, next) << "the images follow one another";
        ASSERT_GT(length, 10);
        ASSERT_LE(uint64_t(at + length), bytes.size());
        EXPECT_EQ(bytes.substr(size_t(at), 4), "VAD0");
        EXPECT_EQ(get(pages[i].layers[0], 133), 0x3B35) << "bilevel pages are VAD fax coded";
        next = at + length;
        // Each image is a VAD file of its own with the page's pixels.
        std::string one = "page" + std::to_string(i) + ".vad";
        WriteBytes(Out(one), bytes.substr(size_t(at), size_t(length)));
        OBJ_Object* st = Storage(one);
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_Open(st, FLR_READ | FLR_RANDOM, &h), 0);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadSpecialFormatHeader(header, 0x3B00, h), 0);
        int32_t high = 0;
        // Reading the header moved the handle; the raster loader gets it from the start again.
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(h, header);
        FLR_Close(h);
        destroy(st);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(CleanRows(StoreRows(store, pages[i].width, pages[i].length), pages[i].width) == pages[i].rows);
        destroy(store);
        destroy(header);
    }
    EXPECT_EQ(size_t(next), bytes.size());
}

TEST_F(MultipageTest, RasterPdfHasThreeCcittImagesAndChecksClean) {
    REQUIRE_PEER("/usr/bin/pdfinfo");
    REQUIRE_PEER("/usr/bin/pdfimages");
    REQUIRE_PEER("/usr/bin/qpdf");
    std::vector<Page> pages;
    OBJ_Object* doc = RasterDocument(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "pages.pdf", 0x1160000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    int status = -1;
    std::string info = Peer({"pdfinfo", Out("pages.pdf")}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\\n"))) << info;
    std::string list = Peer({"pdfimages", "-list", Out("pages.pdf")}, &status);
    size_t ccitt = 0;
    std::istringstream in(list);
    // The heading lines of the list do not contain ccitt, so only image rows can count.
    for (std::string line; std::getline(in, line);)
        if (line.find("ccitt") != std::string::npos && line.find(" 1 ") != std::string::npos) ++ccitt;
    EXPECT_EQ(ccitt, 3u) << list;
    // Exit status 0 from qpdf means neither errors nor warnings.
    Peer({"qpdf", "--check", Out("pages.pdf")}, &status);
    EXPECT_EQ(status, 0);
    // Each page's image, decoded by poppler, holds the source page's pixels.
    REQUIRE_PEER("/usr/bin/convert");
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // pdfimages counts pages from 1, and its image numbers start at 000 in each run, so one
        // page per run makes prefix-000 that page's image.
        const std::string n = std::to_string(i + 1), prefix = Out("img" + n);
        Peer({"pdfimages", "-f", n, "-l", n, "-png", Out("pages.pdf"), prefix}, &status);
        ASSERT_EQ(status, 0);
        Peer({"convert", prefix + "-000.png", "pbm:" + Out("img" + n + ".pbm")}, &status);
        ASSERT_EQ(status, 0);
        rastertest::Pnm pnm;
        ASSERT_TRUE(rastertest::ParsePnm(ReadBytes(Out("img" + n + ".pbm")), pnm));
        EXPECT_EQ(pnm.width, pages[i].width);
        EXPECT_EQ(pnm.height, pages[i].length);
        EXPECT_TRUE(CleanRows(pnm.raster, pnm.width) == pages[i].rows);
    }
}

TEST_F(MultipageTest, PagesThatAreNotOneRasterLayerAreRefused) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    // Validation already refuses such documents; the writers refuse them on their own too.
    Target(doc, "mixed.tif", 0x1080000);
    // The edit layers are still in place here. The save may fail with any negative code, but the
    // writer called directly has to give SDF_ERR_LAYERS.
    EXPECT_LT(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_EQ(SDF_WriteTIFFMultipage(doc, 0), SDF_ERR_LAYERS);
    EXPECT_FALSE(std::filesystem::exists(Out("mixed.tif")));
    // Page 1 keeps only its edit layer.
    destroy(OBJ_RemoveObjectTrace(pages[0].layers[0], VX_HERE));
    // Now every page has a single layer, so the layer count is no longer the reason to refuse; the
    // edit layer left on page 1 is, hence the other code.
    destroy(OBJ_RemoveObjectTrace(pages[1].layers[1], VX_HERE));
    Target(doc, "edit.dcx", 0x1090000);
    EXPECT_EQ(SDF_WriteDCXMultipage(doc, 0), SDF_ERR_NOT_RASTER);
    EXPECT_FALSE(std::filesystem::exists(Out("edit.dcx")));
    EXPECT_TRUE(Temporaries().empty());
}

} // namespace
