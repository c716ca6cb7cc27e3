// Layer contents other than rasters, read through the test vector hub: a layer of no kind
// takes it from its file; a drawing lands in the layer's edit data, placed where it was
// drawn, with the name kept and the hub's import settings on the page; a reader that
// throws or refuses leaves the page without the layer; a 3D layer without its library
// fails; a TIFF's annotations become an edit layer; a layer reads from bytes in memory.
#include "save_fixture.h"

#include "document/doc/doc_component_lists.h"
#include "document/doc/doc_internal.h"
#include "vx/efl_import.h"
#include "os/dialog.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/mpl.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using namespace savetest;

// Keeps the recognition library from taking the hub's files for text.
const std::string kBinaryTail("\0\1\2\3\xFF", 5);

class LayerLoadTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        EEL_InstallCoreHooksForTests();
        loggedIn_ = MSG_GetCurMode() < 0 || MSG_ChangeMode(MSG_GetCurMode()) != 0;
        if (loggedIn_) MSG_Login(nullptr, MSG_MODE_SHOW);
        mode_ = MSG_GetCurMode();
        MSG_ChangeMode(MSG_MODE_SHOW);
        os::dialog::SetPresenter([this](const os::dialog::Box& b) {
            boxes_.push_back(b.text + " #" + std::to_string(MSG_GetLastError(0, nullptr)));
            return os::dialog::IDOK;
        });
        setenv("VX_HUB_READ_LOG", Out("hub.log").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_HUB_READ_LOG");
        os::dialog::SetPresenter({});
        MSG_ChangeMode(mode_);
        if (loggedIn_) MSG_Logout();
        SaveTest::TearDown();
    }
    // A page holding one layer of the given kind on the file, still on file.
    OBJ_Object* PageWith(const std::string& file, int32_t kind, OBJ_Object** layer) {
        OBJ_Object* s = Storage(file);
        OBJ_Object* page = DOC_CreatePage("Sheet", s, DOC_LOADED, 0);
        *layer = DOC_CreateLayer("Drawing", s, DOC_ON_FILE, 0, kind, 0);
        destroy(s);
        EXPECT_EQ(insert(page, page, *layer), 0);
        held_.push_back(page);
        return page;
    }
    int32_t mode_ = 0;
    bool loggedIn_ = false;
    std::vector<std::string> boxes_;
};

TEST_F(LayerLoadTest, LayerOfNoKindTakesItFromItsFile) {
    WriteBytes(Out("plan.vec"), "VXVEC 40960 81920 450560 286720" + kBinaryTail);
    std::string tif = docopen::MultiPageTiff("kinds");
    std::filesystem::copy_file(tif, Out("scan.tif"));
    OBJ_Object* layer = nullptr;
    OBJ_Object* page = PageWith("plan.vec", 0, &layer);
    ASSERT_EQ(DOC_LoadObject(layer), 0);
    EXPECT_EQ(get(layer, 106), 8);
    EXPECT_EQ(get(layer, 144), 1);
    EXPECT_STREQ(getp<char>(layer, 100), "Drawing") << "the name from before the read";
    EXPECT_NE(get(layer, 115), 0);
    const char* info = getp<char>(page, 137);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "VXHUB-INFO") << "the record the reader left is the page's";
    // The line from (10, 20) to (110, 70) in work units is the layer's component place.
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    MPL_Rect work{10, 110, 20, 70}, comp{};
    MPL_Rect expected{};
    ASSERT_EQ(MPL_GetMER(&expected, map), 0);
    const auto* extent = getp<MPL_Rect>(layer, 125);
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(extent->x1, expected.x1);
    EXPECT_EQ(extent->y2, expected.y2);
    ASSERT_EQ(MPL_WORKtoCOMP(&work, &comp, map), 0);
    EXPECT_EQ(comp.x1, 0);
    EXPECT_EQ(comp.y1, 0);

    OBJ_Object* raster = nullptr;
    PageWith("scan.tif", 0, &raster);
    ASSERT_EQ(DOC_LoadObject(raster), 0);
    EXPECT_EQ(get(raster, 106), 1);
    EXPECT_NE(get(raster, 121), 0);
    EXPECT_TRUE(boxes_.empty());
}

// With the 3D library in the engine folder a 3D layer gets its scene in the root group, and
// the layer's edit data goes with the scene in it.
TEST_F(LayerLoadTest, AThreeDLayerGetsItsSceneFromTheLibrary) {
    if (!std::filesystem::exists(VX_ENGINE_DIR "/VX_en3d.so")) GTEST_SKIP() << "the 3D library is not built";
    Link(VX_ENGINE_DIR "/VX_en3d.so", "VX_en3d.so");
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    WriteBytes(Out("model.vec"), "VXVEC 0 0 100 100" + kBinaryTail);
    OBJ_Object* layer = nullptr;
    PageWith("model.vec", 11, &layer);
    ASSERT_EQ(DOC_LoadLayerData(layer), 0);
    auto* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(get(layer, 115)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->property113, 1u);
    int scenes = 0;
    for (EEL_OBJECT* m = d->root->u.group.first; m; m = m->next) scenes += m->type == 43;
    EXPECT_EQ(scenes, 1);
}

TEST_F(LayerLoadTest, UnknownFilesAndFailingReadersLeaveThePage) {
    struct Case {
        const char* bytes;
        int32_t kind;
        int32_t status;
        int32_t lastError;
        size_t boxes;
    } cases[] = {
        {"nothing anyone reads", 0, -1, 1319, 1},
        {"VXUNR: a drawing the hub cannot read", 0, -1, 1320, 1},  // the format as a list gave it: not asked again
        {"VXTHROW", 0, -6408, 33986, 2},  // 2708 first
        {"VXFAIL", 2, -6401, 1124, 1},
        {"VXVEC 0 0 100 100", 11, -1, 33986, 1},  // no 3D library, so no model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        boxes_.clear();
        WriteBytes(Out("bad.vec"), c.bytes + kBinaryTail);
        OBJ_Object* layer = nullptr;
        OBJ_Object* page = PageWith("bad.vec", c.kind, &layer);
        if (c.lastError == 1320) set(layer, 132, 0x20020000);
        OBJ_AddReferenceTrace(layer, VX_HERE);
        MSG_SetLastError(0);
        EXPECT_EQ(DOC_LoadLayerData(layer), c.status);
        EXPECT_EQ(MSG_GetLastError(0, nullptr), c.lastError);
        EXPECT_EQ(get(layer, 115), 0) << "no edit data stays behind";
        EXPECT_EQ(boxes_.size(), c.boxes);
        // Through the tree the failed layer leaves its page, and the next failure of that
        // load is only logged.
        EXPECT_EQ(DOC_LoadObject(layer), c.status);
        EXPECT_EQ(OBJ_GetFirstChildTrace(page, VX_HERE), nullptr);
        destroy(layer);
        MSG_ChangeMode(MSG_MODE_SHOW);
    }
}

TEST_F(LayerLoadTest, LayerReadsFromBytesInMemory) {
    const std::string bytes = "VXVEC 0 0 409600 409600";
    WriteBytes(Out("none.vec"), "");
    OBJ_Object* layer = nullptr;
    PageWith("none.vec", 0, &layer);
    EXPECT_EQ(ELS_Func(layer, ELS_LOAD_FROM_MEMORY, VXLPARAM(bytes.size()), VXLPARAM(bytes.data())), 0);
    EXPECT_EQ(get(layer, 106), 8);
    EXPECT_NE(get(layer, 115), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_LOAD_FROM_MEMORY, 0, VXLPARAM(bytes.data())), -4023);
}

TEST_F(LayerLoadTest, ConfigurationHidesKindsAndGuardsReadOnlyDrawings) {
    constexpr uint32_t kDeletable = 1u << 17;
    WriteBytes(Out("plan.vec"), "VXVEC 0 0 409600 409600" + kBinaryTail);
    ASSERT_EQ(CFG_UIsetConfigure(18, 0), 0);  // drawings of kind 8 are not shown
    file_->disableReadOnlyMods = 1;
    OBJ_Object* hidden = nullptr;
    PageWith("plan.vec", 0, &hidden);
    vx::doc::layerRec(hidden)->flags |= kDeletable;
    ASSERT_EQ(DOC_LoadObject(hidden), 0);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, hidden, DOC_VIEW_VISIBLE), 0);
    EXPECT_NE(vx::doc::layerRec(hidden)->flags & kDeletable, 0u) << "the hub's own format stays deletable";
    ASSERT_EQ(CFG_UIsetConfigure(18, 1), 0);
    OBJ_Object* dgn = nullptr;
    PageWith("plan.vec", 2, &dgn);
    set(dgn, 132, 0x281B0000);
    vx::doc::layerRec(dgn)->flags |= kDeletable;
    ASSERT_EQ(DOC_LoadObject(dgn), 0);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, dgn, DOC_VIEW_VISIBLE), 1);
    EXPECT_EQ(vx::doc::layerRec(dgn)->flags & kDeletable, 0u) << "a drawing the engine cannot write back";
}

TEST_F(LayerLoadTest, WindowsShowingThePageTakeInItsLoadedRasters) {
    std::filesystem::copy_file(docopen::MultiPageTiff("views"), Out("scan.tif"));
    OBJ_Object* first = nullptr;
    OBJ_Object* page = PageWith("scan.tif", DOC_LAYER_RASTER, &first);
    OBJ_Object* second = DOC_CreateLayer("Second", getp<OBJ_Object>(first, 135), DOC_ON_FILE, 1, DOC_LAYER_RASTER, 0);
    ASSERT_EQ(insert(page, first, second), 0);
    OBJ_Object* win = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 16, nullptr, VX_HERE);
    ASSERT_NE(DOC_NewView(win, page), nullptr);
    ASSERT_NE(DOC_NewView(win, first), nullptr);
    ASSERT_NE(DOC_NewView(win, second), nullptr);
    // The window shows the page against its bottom-left corner.
    ASSERT_EQ(ISL_SetViewProperty(win, page, DOC_VIEW_CENTRE_MODE, 7), 0);
    ASSERT_EQ(ISL_SetViewProperty(win, page, DOC_VIEW_DISPLAY_WIDTH, 300), 0);
    ASSERT_EQ(ISL_SetViewProperty(win, page, DOC_VIEW_DISPLAY_HEIGHT, 200), 0);
    ASSERT_EQ(DOC_LoadObject(first), 0);
    // Placed on the page at its 200 dpi: 6 work units a pixel.
    const auto* extent = getp<MPL_Rect>(first, 125);
    EXPECT_NEAR(double(extent->x2) - extent->x1, docopen::kPages[0].w * 6.0, 1.0);
    EXPECT_NEAR(double(extent->y2) - extent->y1, docopen::kPages[0].h * 6.0, 1.0);
    {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(win, first, DOC_VIEW_MAP));
        ASSERT_NE(map, nullptr);
        MPL_Rect comp{0, map->compRect.x2 - map->compRect.x1, 0, map->compRect.y2 - map->compRect.y1}, work{}, c{};
        MPL_COMPtoWORK(&comp, &work, map);
        MPL_WORKtoSCALE(&work, &c, map);
        EXPECT_EQ(map->dispRect.x1, c.x1) << "the window's left edge on the image's";
        EXPECT_EQ(map->dispRect.x2 - map->dispRect.x1 + 1, 300);
        EXPECT_EQ(map->dispRect.y2, c.y2) << "the window's bottom edge on the image's";
        EXPECT_EQ(map->dispRect.y2 - map->dispRect.y1 + 1, 200);
    }
    ASSERT_EQ(ISL_SetViewProperty(win, page, DOC_VIEW_CENTRE_MODE, 0), 0);
    auto* secondMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(win, second, DOC_VIEW_MAP));
    ASSERT_NE(secondMap, nullptr);
    const MPL_Rect before = secondMap->dispRect;
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_ACTIVE_RASTER_LAYER), VXLPARAM(first)) << "the first raster becomes the active one";
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_FIRST_DISPLAY), 0) << "a shown layer still waits for its data";
    ASSERT_EQ(DOC_LoadObject(second), 0);
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_ACTIVE_RASTER_LAYER), VXLPARAM(first));
    EXPECT_EQ(ISL_GetViewProperty(win, page, DOC_VIEW_FIRST_DISPLAY), 1);
    EXPECT_EQ(memcmp(&secondMap->dispRect, &before, sizeof before), 0) << "no centre mode: the window stays";
    DOC_DestroyViewDescriptors(win, 0);
    destroy(win);
}

TEST_F(LayerLoadTest, FilesReadLazilyOpenThroughTheHubsResource) {
    WriteBytes(Out("talk.ps"), "%!PS-Adobe-3.0\n%%Pages: 2\nshowpage\nshowpage\n%%EOF\n");
    OBJ_Object* s = Storage("talk.ps");
    OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, "Talk", s, 0);
    destroy(s);
    ASSERT_NE(doc, nullptr);
    held_.push_back(doc);
    EXPECT_NE(get(doc, 132) & 0x10000000, 0) << std::hex << get(doc, 132);
    EXPECT_EQ(get(doc, 133), 0x1120000);
    EXPECT_NE(get(doc, 142), 0);
    size_t built = 0;
    for (OBJ_Object* c = vx::doc::firstChild(doc); c; c = vx::doc::nextSibling(c)) ++built;
    EXPECT_EQ(built, 1u) << "only the first page is built";
    OBJ_Object* first = OBJ_GetFirstChildTrace(doc, VX_HERE);
    ASSERT_NE(first, nullptr);
    OBJ_Object* second = OBJ_GetNextSiblingTrace(first, VX_HERE);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(OBJ_GetNextSiblingTrace(second, VX_HERE), nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(second, VX_HERE);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(get(layer, 115), 0) << "the content comes from the hub";
}

std::string g_located;

TEST_F(LayerLoadTest, LayerOnALocationIsReadFromWhereItsResolverSays) {
    std::filesystem::create_directories(Out("MAPS"));
    std::filesystem::copy_file(docopen::MultiPageTiff("located"), Out("MAPS/road.tif"));
    g_located = dir_;
    vx::later::EngineApi api{};
    api.queryResolveName = [](int32_t, OBJ_Object*, const char* symbolic, char* result) {
        snprintf(result, 516, "%s\\road.tif", (g_located + "/" + symbolic).c_str());
        return 0;
    };
    vx::later::Set(api);
    ACL_Func(0, 0, 0, 0);
    const int32_t id = int32_t(ACL_Func(VXLPARAM(""), 2, 0, 0));
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "MAPS");
    snprintf(spec.name, sizeof spec.name, "x");
    for (int32_t location : {id, id + 1}) {
        SCOPED_TRACE(location);
        OBJ_Object* page = DOC_CreatePage("Roads", nullptr, DOC_LOADED, 0);
        held_.push_back(page);
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* layer = DOC_CreateLayer("Road", storage, location, 0, DOC_LAYER_RASTER, 0);
        destroy(storage);
        ASSERT_EQ(insert(page, page, layer), 0);
        if (location == id) {
            ASSERT_EQ(DOC_LoadObject(layer), 0);
            EXPECT_NE(get(layer, 121), 0);
            EXPECT_EQ(get(layer, 144), DOC_LOADED);
        } else {
            EXPECT_EQ(DOC_LoadObject(layer), -1) << "no resolver is registered under that id";
            EXPECT_TRUE(children(page).empty());
        }
    }
    ACL_Func(0, 1, 0, 0);
}

// A bilevel TIFF of 16 by 2 pixels carrying an annotation block (tag 32932) of 12 bytes.
std::string AnnotatedTiff() {
    std::string t = "II*";
    t += '\0';
    auto u16 = [&](uint16_t v) { t += char(v & 0xFF); t += char(v >> 8); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) t += char((v >> (8 * i)) & 0xFF); };
    const uint16_t n = 11;
    u32(8);
    u16(n);
    const uint32_t data = 8 + 2 + n * 12 + 4, annot = data + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    entry(256, 3, 1, 16);
    entry(257, 3, 1, 2);
    entry(258, 3, 1, 1);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 0);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 1);
    entry(278, 3, 1, 2);
    entry(279, 4, 1, 4);
    entry(284, 3, 1, 1);
    entry(32932, 1, 12, annot);
    u32(0);
    t += std::string("\xF0\x0F\x0F\xF0", 4);
    t += "ANNOTATIONS!";
    return t;
}

TEST_F(LayerLoadTest, TiffAnnotationsBecomeAnEditLayerWhenAskedFor) {
    REQUIRE_PEER("/usr/bin/tiffinfo");
    WriteBytes(Out("note.tif"), AnnotatedTiff());
    int status = -1;
    std::string info = Peer({"tiffinfo", Out("note.tif")}, &status);
    ASSERT_EQ(status, 0) << info;
    for (int show : {0, 1}) {
        SCOPED_TRACE(show);
        file_->tiffShowAnnotations = show;
        OBJ_Object* raster = nullptr;
        OBJ_Object* page = PageWith("note.tif", DOC_LAYER_RASTER, &raster);
        ASSERT_EQ(DOC_LoadObject(raster), 0);
        std::vector<OBJ_Object*> layers = children(page);
        ASSERT_EQ(layers.size(), size_t(1 + show));
        if (!show) continue;
        EXPECT_EQ(layers[0], raster);
        EXPECT_STREQ(getp<char>(layers[1], 100), "Tiff Annotation Layer");
        EXPECT_EQ(get(layers[1], 106), 3);
        EXPECT_EQ(get(layers[1], 132), get(raster, 132));
        EXPECT_EQ(get(layers[1], 135), 0);
        EXPECT_NE(get(layers[1], 115), 0);
        EXPECT_EQ(ReadBytes(Out("hub.log")), "annotations Tiff Annotation Layer 12\n");
    }
}

// A HIRF raster of 1200 by 320 pixels whose header places it from x 10 to 110 and y 0 to
// 50 in drawing units; its three tiles are a few bytes each.
std::string HirfBytes() {
    std::string b(2520, '\0');
    auto put = [&](size_t at, uint64_t v, int n) {
        if (b.size() < at + size_t(n)) b.resize(at + size_t(n), '\0');
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    auto putDouble = [&](size_t at, double d) {
        uint64_t v;
        memcpy(&v, &d, sizeof v);
        put(at, v, 8);
    };
    memcpy(&b[0], "CADC/KR RST", 11);
    const size_t p = 2368;
    put(280, p, 4);
    putDouble(2116, 10);
    putDouble(2124, 0);
    putDouble(2132, 110);
    putDouble(2140, 50);
    put(p + 74, 1, 2);
    put(p + 76, 300, 4);
    put(p + 80, 1000, 4);
    put(p + 84, 300, 2);
    put(p + 86, 300, 2);
    put(p + 108, 3, 2);
    put(p + 110, 1, 2);
    put(p + 112, 400, 4);
    put(p + 116, 320, 4);
    b.resize(p + 152, '\0');
    const size_t dir = b.size();
    put(p + 120, dir, 4);
    b.resize(dir + 4 + 18, '\0');
    for (int i = 0; i < 3; ++i) {
        put(dir + 4 + 6 * size_t(i), b.size(), 4);
        put(b.size(), uint64_t(4 + 2 + i), 2);
        b += std::string(2, '\0') + std::string(size_t(2 + i), char('a' + i));
    }
    return b;
}

TEST_F(LayerLoadTest, RasterPlacedInTheWorldGivesItsPageImportSettings) {
    WriteBytes(Out("map.hrf"), HirfBytes());
    OBJ_Object* layer = nullptr;
    OBJ_Object* page = PageWith("map.hrf", DOC_LAYER_RASTER, &layer);
    // Its tiles are no real image: the settings are made before the raster is read.
    DOC_LoadLayerData(layer);
    auto* info = getp<EFL_ImportInfo>(page, 137);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, 0x20020000);
    EXPECT_EQ(info->geo, 1);
    EXPECT_DOUBLE_EQ(info->xScale, 1200.0 / 100);
    EXPECT_DOUBLE_EQ(info->yScale, 320.0 / 50);
    EXPECT_EQ(info->xOffset, -120);
    EXPECT_EQ(info->yOffset, -320);
    EXPECT_EQ((std::vector<double>{info->xMin, info->yMin, info->xMax, info->yMax}),
              (std::vector<double>{10, 0, 110, 50}));
    // A page that has settings keeps them.
    WriteBytes(Out("other.hrf"), HirfBytes());
    OBJ_Object* second = DOC_CreateLayer("Second", getp<OBJ_Object>(page, 135), DOC_ON_FILE, 0, DOC_LAYER_RASTER, 0);
    ASSERT_EQ(insert(page, layer, second), 0);
    info->xOffset = 7;
    DOC_LoadLayerData(second);
    EXPECT_EQ(getp<EFL_ImportInfo>(page, 137)->xOffset, 7);

    // A DC list's first raster places the drawings of its page from its transformed world
    // rectangle: the settings wait on that layer and reach the page when it is loaded.
    const std::string rel = dir_.substr(1);
    WriteBytes(Out("plan.dc"), "R0|:|" + rel + "|map.hrf|x|0.0254\n2|0|0|0\n0|2|0|0\n0|0|1|0\n10|20|0|1\n");
    OBJ_Object* sheet = DOC_CreateNewPage();
    held_.push_back(sheet);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "plan.dc");
    OBJ_Object* handle = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ, &handle), 0);
    EXPECT_EQ(vx::doc::readAutotrolDC(handle, spec, sheet, nullptr), 0);
    FLR_Close(handle);
    OBJ_Object* first = OBJ_GetFirstChildTrace(sheet, VX_HERE);
    ASSERT_NE(first, nullptr);
    Header* h = HEL_Data(getp<OBJ_Object>(first, 122));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->matrixFlag, 1);
    EXPECT_EQ((std::vector<double>{h->matrix[0], h->matrix[5], h->matrix[12], h->matrix[13]}),
              (std::vector<double>{2, 2, 10, 20}));
    EXPECT_EQ((std::vector<double>{h->world[0], h->world[1], h->world[2], h->world[3]}),
              (std::vector<double>{30, 20, 230, 120}));
    EXPECT_EQ(get(sheet, 137), 0) << "the settings wait on the layer";
    DOC_LoadLayerData(first);
    info = getp<EFL_ImportInfo>(sheet, 137);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, 0x281F0000);
    EXPECT_DOUBLE_EQ(info->xScale, 1200.0 / 200);
    EXPECT_DOUBLE_EQ(info->yScale, 320.0 / 100);
    EXPECT_EQ(info->xOffset, -180);
    EXPECT_EQ(info->yOffset, 384);
    EXPECT_EQ(vx::doc::layerRec(first)->pendingImport, nullptr);
}

} // namespace
