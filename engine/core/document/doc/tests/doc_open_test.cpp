// Opening files as documents: multi-page G4 TIFFs made by ImageMagick and checked with
// libtiff's tools open one page per image, and each layer's raster is read only when
// asked for; a damaged image drops its layer and the page walk still ends.
#include "doc_open_fixture.h"

namespace {

using namespace docopen;

TEST_F(DocOpenTest, MultiPageG4OpensOnePagePerImageAndLoadsOnlyTheLayerAsked) {
    std::string tif = MultiPageTiff("m");
    std::vector<Directory> dirs = TiffInfo(tif);
    ASSERT_EQ(dirs.size(), 3u);
    OBJ_Object* doc = Open(tif, "Scan");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(vx::doc::typeOf(doc), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(doc, 132), kMultiImage);
    EXPECT_EQ(get(doc, 133), kMultiImage);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vx::doc::typeOf(pages[i]), OBJ_TYPE_PAGE);
        EXPECT_EQ(std::string(getp<char>(pages[i], 100)), "Scan" + Suffix(i + 1));
        EXPECT_EQ(get(pages[i], 132), kMultiImage);
        EXPECT_EQ(get(pages[i], 146), i);
        std::vector<OBJ_Object*> layers = inMemory(pages[i]);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(get(layers[0], 106), DOC_LAYER_RASTER);
        EXPECT_EQ(store(layers[0]), nullptr) << "no raster is read while opening";
        Header* h = HEL_Data(getp<OBJ_Object>(layers[0], 122));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->next, nullptr) << "each layer keeps its own image's header only";
        EXPECT_EQ(h->width, dirs[i].width);
        EXPECT_EQ(h->length, dirs[i].length);
    }

    OBJ_Object* layer = OBJ_GetFirstChildTrace(pages[1], VX_HERE);
    ASSERT_EQ(layer, inMemory(pages[1])[0]);
    ASSERT_EQ(ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0), 0);
    OBJ_Object* s = store(layer);
    ASSERT_NE(s, nullptr);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(s), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), dirs[1].width);
    EXPECT_EQ(RSL_GetLength(r), dirs[1].length);
    EXPECT_DOUBLE_EQ(HEL_Data(getp<OBJ_Object>(layer, 122))->xres, dirs[1].xres);
    EXPECT_EQ(get(layer, 144), DOC_LOADED);
    EXPECT_EQ(get(layer, 114), 1);
    // ImageMagick reads the second image through libtiff.
    std::string ref = Path("m2.pbm");
    ASSERT_EQ(rastertest::Run({"convert", tif + "[1]", "pbm:" + ref}), 0);
    rastertest::Pnm pnm = rastertest::ReadPnm(ref);
    ASSERT_EQ(pnm.width, dirs[1].width);
    EXPECT_TRUE(CleanRows(StoreRows(s, pnm.width, pnm.height), pnm.width) == CleanRows(pnm.raster, pnm.width));
    EXPECT_EQ(store(inMemory(pages[0])[0]), nullptr);
    EXPECT_EQ(store(inMemory(pages[2])[0]), nullptr);

    // Asking again reads nothing more: the same store stays.
    EXPECT_EQ(DOC_LoadAllData(pages[1]), 0);
    EXPECT_EQ(store(layer), s);
    EXPECT_EQ(store(inMemory(pages[0])[0]), nullptr);
}

TEST_F(DocOpenTest, PageNamesKeepTheWholeSuffixWithinEightyCharacters) {
    std::string tif = MultiPageTiff("names");
    const std::string suffix = Suffix(3);
    ASSERT_LT(suffix.size(), 60u);
    for (size_t n : {size_t(10), 79 - suffix.size(), 80 - suffix.size(), 78 - suffix.size() + 3, size_t(80)}) {
        SCOPED_TRACE(n);
        std::string name(n, 'n');
        OBJ_Object* doc = Open(tif, name.c_str());
        ASSERT_NE(doc, nullptr);
        std::string page = getp<char>(inMemory(doc)[2], 100);
        EXPECT_EQ(page, name.substr(0, std::min(n, 80 - suffix.size())) + suffix);
        EXPECT_LE(page.size(), 80u);
    }
}

TEST_F(DocOpenTest, ImageCutInsideItsStripDropsItsLayerAndTheWalkEnds) {
    std::string tif = MultiPageTiff("cut");
    std::vector<uint32_t> offsets = TagValues(tif, "StripOffsets"), counts = TagValues(tif, "StripByteCounts");
    ASSERT_EQ(offsets.size(), 3u);
    ASSERT_EQ(counts.size(), 3u);
    // The third strip moves to the end of the file (its directory then lies before it); once
    // the document is open the file is cut inside that strip. (Cut before the open, the
    // header reader bounds the strip by the file and the raster load repairs the image.)
    std::string script =
        "import struct,sys\n"
        "p,off,n=sys.argv[1],int(sys.argv[2]),int(sys.argv[3])\n"
        "b=bytearray(open(p,'rb').read())\n"
        "end=len(b)\n"
        "b+=b[off:off+n]\n"
        "pos=b.find(struct.pack('<HHII',273,4,1,off))\n"
        "assert pos>0\n"
        "b[pos+8:pos+12]=struct.pack('<I',end)\n"
        "open(p,'wb').write(b)\n"
        "print(end+n//3)\n";
    std::string py = Path("cut.py");
    WriteBytes(py, script);
    std::string cutAt = Path("cut.txt");
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", py, tif, std::to_string(offsets[2]), std::to_string(counts[2])}, cutAt), 0);
    ASSERT_EQ(TagValues(tif, "StripOffsets").size(), 3u);

    OBJ_Object* doc = Open(tif, "Cut");
    ASSERT_NE(doc, nullptr);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    std::filesystem::resize_file(tif, std::stoull(ReadBytes(cutAt)));
    EXPECT_EQ(DOC_LoadAllData(pages[0]), 0);
    EXPECT_EQ(DOC_LoadAllData(pages[1]), 0);
    std::string third = getp<char>(inMemory(pages[2])[0], 100);
    LogCapture log;
    EXPECT_EQ(DOC_LoadAllData(pages[2]), -1);
    EXPECT_TRUE(inMemory(pages[2]).empty()) << "the layer that could not be read left its page";
    EXPECT_EQ(g_failedLayers, std::vector<std::string>{third});
    EXPECT_TRUE(log.Has(("Failed to getting the layer " + third).c_str())) << log.Text();
    EXPECT_NE(store(inMemory(pages[0])[0]), nullptr);
    EXPECT_NE(store(inMemory(pages[1])[0]), nullptr);
}

// Objects of one type whose destruction the test sees, for as long as the watch lives;
// the type's own hook still runs.
std::vector<OBJ_Object*> g_watched;
int g_watchedGone = 0;
OBJ_DestroyHook g_typeHook = nullptr;
VXSTATUS NoteGone(OBJ_Object* o) {
    for (OBJ_Object* w : g_watched) g_watchedGone += w == o;
    return g_typeHook ? g_typeHook(o) : 0;
}
struct DestroyWatch {
    int32_t type;
    explicit DestroyWatch(int32_t t) : type(t) {
        g_watched.clear();
        g_watchedGone = 0;
        g_typeHook = OBJ_SetDestroyHook(type, NoteGone);
    }
    ~DestroyWatch() { OBJ_SetDestroyHook(type, g_typeHook); }
};

TEST_F(DocOpenTest, LoadAllDataPassesOverALayerThatFailsAndStays) {
    // Layers of a dynamically read format whose data is still their saved link fail
    // without leaving the page. The layer holds the link once, however many of its fields
    // name it: the page goes with that one reference and the test's own keeps it alive.
    DestroyWatch watch(OBJ_TYPE_LISTENTRY);
    OBJ_Object* page = pageWithLayers(2, DOC_LAYER_RASTER);
    std::vector<OBJ_Object*> layers = inMemory(page);
    for (OBJ_Object* layer : layers) {
        vx::doc::LayerRecord* l = vx::doc::layerRec(layer);
        OBJ_Object* link = OBJ_CreateObjectTrace(OBJ_TYPE_LISTENTRY, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
        EXPECT_EQ(OBJ_AddReferenceTrace(link, VX_HERE), 2);
        g_watched.push_back(link);
        l->format = 0x4249;
        l->content = l->savedLink = link;
    }
    EXPECT_EQ(DOC_LoadAllData(page), -1);
    EXPECT_EQ(inMemory(page).size(), 2u);
    EXPECT_TRUE(g_failedLayers.empty());
    destroy(page);
    EXPECT_EQ(g_watchedGone, 0) << "a link named twice was released twice";
    if (g_watchedGone == 0)
        for (OBJ_Object* link : g_watched) {
            EXPECT_EQ(refs(link), 1);
            destroy(link);
        }
    EXPECT_EQ(g_watchedGone, 2);
}

TEST_F(DocOpenTest, SingleImageOpensAsOnePageLoadedOnFirstAccess) {
    std::string tif = Path("one.tif");
    ASSERT_EQ(rastertest::Run({"convert", Pbm("one", 200, 120), "-compress", "Group4", tif}), 0);
    OBJ_Object* page = Open(tif, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(vx::doc::typeOf(page), OBJ_TYPE_PAGE);
    EXPECT_EQ(get(page, 144), DOC_ON_FILE);
    EXPECT_TRUE(inMemory(page).empty());
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(get(page, 144), DOC_LOADED);
    EXPECT_EQ(store(layer), nullptr);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(layer)), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), 200);
    EXPECT_EQ(RSL_GetLength(r), 120);
}

TEST_F(DocOpenTest, UnrecognisedFileIsRefusedWithTheModeKept) {
    std::string junk = Path("junk.xyz");
    WriteBytes(junk, std::string(300, '\x01'));
    int32_t mode = MSG_GetCurMode();
    EXPECT_EQ(Open(junk, nullptr), nullptr);
    EXPECT_EQ(g_storageRefusals, 1);
    EXPECT_EQ(MSG_GetCurMode(), mode);
    EXPECT_EQ(DOC_CreateDocumentObj(nullptr, nullptr, nullptr, 0), nullptr);
}

TEST_F(DocOpenTest, OneLayerOfAPagesOwnFileTakesItsKindFromTheFormat) {
    std::string file = Path("own.bin");
    WriteBytes(file, "content");
    struct Case {
        int32_t format, kind, saveFormat;
    } cases[] = {
        {0x1403, DOC_LAYER_RASTER, 0x1403},
        {0x0D0A, DOC_LAYER_RASTER, 0x907},        // read only: saved as FileNet G4
        {0x08090000, 3, 0x08090000},              // a drawing
        {0x32070000, 3, 0x32070000},              // read lazily
        {0x24050000, 11, 0x24050000},             // a model
        {0x4249, DOC_LAYER_RASTER, 0x4249},       // a raster read through its resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::filesystem::path p(file);
        OBJ_Object* s = fileStorage(p.parent_path().string(), p.filename().string());
        OBJ_Object* page = DOC_CreatePage("Own", s, DOC_ON_FILE, 0);
        destroy(s);
        ASSERT_NE(page, nullptr);
        held_.push_back(page);
        set(page, 132, c.format);
        ASSERT_EQ(DOC_LoadComponents(page), 0);
        OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(get(layer, 106), c.kind);
        EXPECT_EQ(get(layer, 132), c.format);
        EXPECT_EQ(get(layer, 133), c.saveFormat);
    }
}

} // namespace
