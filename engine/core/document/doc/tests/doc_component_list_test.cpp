// Component lists: a VIZ project names coloured raster layers, its path after the third
// blank; a DC list places its second raster relative to the first, and a line whose file
// is missing or whose scale is zero is skipped with error 1108.
#include "doc_open_fixture.h"
#include "document/doc/doc_component_lists.h"
#include "os/dialog.h"
#include "vx/isl.h"

namespace {

using namespace docopen;

class DocListTest : public DocOpenTest {
protected:
    void SetUp() override {
        DocOpenTest::SetUp();
        mode_ = MSG_GetCurMode();
        MSG_ChangeMode(mode_ | MSG_MODE_SHOW);
        os::dialog::SetPresenter([this](const os::dialog::Box& b) {
            boxes_.push_back(b.text);
            return os::dialog::IDOK;
        });
    }
    void TearDown() override {
        os::dialog::SetPresenter({});
        MSG_ChangeMode(mode_);
        DocOpenTest::TearDown();
    }
    // The list written into the test folder and read onto a new page.
    int32_t Read(const std::string& file, const std::string& text, bool dc, OBJ_Object** page,
                 std::vector<vx::doc::DcPlacement>* placed = nullptr) {
        WriteBytes(dir_ + "/" + file, text);
        *page = DOC_CreateNewPage();
        held_.push_back(*page);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", file.c_str());
        OBJ_Object* handle = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ, &handle), 0);
        int32_t r = dc ? vx::doc::readAutotrolDC(handle, spec, *page, placed)
                       : vx::doc::readVizProject(handle, spec, *page);
        FLR_Close(handle);
        return r;
    }
    std::vector<std::string> boxes_;
    int32_t mode_ = 0;
};

TEST_F(DocListTest, VizLinesNameColouredLayers) {
    WriteBytes(dir_ + "/river.tif", "x");
    std::string text = "PROJECT\n"
                       "ROAD GREEN X C:\\MAPS\\ROAD.TIF\n"
                       "RIVER blue Y " + dir_ + "/RIVER.TIF\n"
                       "PARK X Y C:\\BORED\\park.tif\n"
                       "FIELD WHITE\n"
                       "PLAIN X Y plain.tif\n";
    OBJ_Object* page = nullptr;
    ASSERT_EQ(Read("p.prj", text, false, &page), 0);
    std::vector<OBJ_Object*> layers = inMemory(page);
    ASSERT_EQ(layers.size(), 4u);
    struct Want {
        const char* name;
        uint32_t colour;
        std::string file;
    } want[] = {{"ROAD", 0x00FF00, dir_ + "/ROAD.TIF"},
                {"RIVER", 0x0000FF, dir_ + "/river.tif"},
                {"PARK", 0xFF0000, dir_ + "/park.tif"},
                {"PLAIN", 0xFFFFFF, dir_ + "/plain.tif"}};
    for (size_t i = 0; i < layers.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(getp<char>(layers[i], 100), want[i].name);
        EXPECT_EQ(uint32_t(ISL_GetViewProperty(nullptr, layers[i], DOC_VIEW_COLOUR)), want[i].colour);
        EXPECT_EQ(get(layers[i], 106), DOC_LAYER_RASTER);
        EXPECT_EQ(get(layers[i], 144), DOC_ON_FILE);
        char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
        FLR_GetFullFilename(getp<OBJ_Object>(layers[i], 135), full);
        EXPECT_EQ(std::string(full), want[i].file);
    }
    EXPECT_EQ(vx::doc::colourFromName("dark magenta"), 0xFF00FFu);
    EXPECT_EQ(vx::doc::colourFromName("white"), 0u);
}

TEST_F(DocListTest, DcListPlacesLaterRastersRelativeToTheFirst) {
    std::string a = Path("dc_a.tif"), b = Path("dc_b.tif");
    ASSERT_EQ(rastertest::Run({"convert", Pbm("dc_a", 200, 100), "-units", "PixelsPerInch", "-density", "200",
                               "-compress", "Group4", a}), 0);
    ASSERT_EQ(rastertest::Run({"convert", Pbm("dc_b", 100, 50), "-units", "PixelsPerInch", "-density", "100",
                               "-compress", "Group4", b}), 0);
    std::filesystem::copy_file(a, dir_ + "/a.tif");
    std::filesystem::copy_file(b, dir_ + "/b.tif");
    std::string rel = dir_.substr(1);  // the folder token counts from the root
    std::string text = "R0|:|" + rel + "|a.tif|x|0.0254\n"
                       "2|0|0|0\n0|2|0|0\n0|0|1|0\n10|20|0|1\n"
                       "W0|:|" + rel + "|missing.dgn\n"
                       "R0|:|" + rel + "|gone.tif|x|1\n"
                       "1|0|0|0\n0|1|0|0\n0|0|1|0\n0|0|0|1\n"
                       "R0|:|" + rel + "|b.tif|x|0\n"
                       "1|0|0|0\n0|1|0|0\n0|0|1|0\n0|0|0|1\n"
                       "R0|:|" + rel + "|b.tif|x|1\n"
                       "4|0|0|0\n0|4|0|0\n0|0|1|0\n12|25|0|1\n"
                       "END\n"
                       "R0|:|" + rel + "|a.tif|x|1\n";
    OBJ_Object* page = nullptr;
    std::vector<vx::doc::DcPlacement> placed;
    ASSERT_EQ(Read("plan.dc", text, true, &page, &placed), 0);
    std::vector<OBJ_Object*> layers = inMemory(page);
    ASSERT_EQ(layers.size(), 2u) << "missing files and the zero scale are skipped; the list ends at END";
    EXPECT_EQ(boxes_.size(), 3u);
    ASSERT_EQ(placed.size(), 2u);
    // The first: scale 2 x 0.0254 / 0.0254.
    EXPECT_DOUBLE_EQ(placed[0].xScale, 2.0);
    EXPECT_DOUBLE_EQ(placed[0].xOffset, 10.0);
    // The second at 100 dpi and scale 4: 2 x 100 / 4 = 50 pixels per unit, 2 units right of
    // the first and 5 up.
    EXPECT_DOUBLE_EQ(placed[1].xres, 50.0);
    EXPECT_DOUBLE_EQ(placed[1].yres, 50.0);
    EXPECT_EQ(placed[1].x, 100);
    EXPECT_EQ(placed[1].y, -250);
    Header* h = HEL_Data(getp<OBJ_Object>(layers[1], 122));
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->xres, 50.0);
    EXPECT_EQ(get(layers[0], 106), DOC_LAYER_RASTER);

    OBJ_Object* other = nullptr;
    EXPECT_EQ(Read("none.dc", "X0|:|a|b\n", true, &other), 0);
    EXPECT_TRUE(inMemory(other).empty());
}

// A page on a list file builds the list's layers when its first child is asked for; a file
// that is no list leaves the page loaded and empty, logged, and is not read again.
TEST_F(DocListTest, PagesOnListFilesBuildTheirLayersOnFirstAccess) {
    WriteBytes(dir_ + "/road.tif", "x");
    WriteBytes(dir_ + "/roads.prj", "ROAD GREEN GREEN C:\\MAPS\\ROAD.TIF\nRIVER BLUE Y river.tif\n");
    WriteBytes(dir_ + "/notes.txt", "neither a list nor a tagged file\n");
    struct Case {
        const char* file;
        VXSTATUS result;
        std::vector<std::string> layers;
    } cases[] = {{"roads.prj", 0, {"ROAD", "RIVER"}}, {"notes.txt", -1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OBJ_Object* storage = fileStorage(dir_, c.file);
        OBJ_Object* page = DOC_CreatePage("list", storage, DOC_ON_FILE, 0);
        destroy(storage);
        ASSERT_NE(page, nullptr);
        held_.push_back(page);
        EXPECT_TRUE(inMemory(page).empty()) << "nothing is read before it is asked for";
        EXPECT_EQ(DOC_LoadObject(page), c.result);
        EXPECT_EQ(get(page, 144), DOC_LOADED);
        std::vector<std::string> names;
        for (OBJ_Object* l : inMemory(page)) names.push_back(getp<char>(l, 100));
        EXPECT_EQ(names, c.layers);
        EXPECT_EQ(DOC_LoadObject(page), 0) << "a loaded page is not read again";
        EXPECT_EQ(inMemory(page).size(), c.layers.size());
    }
    // Through the tree: the first child of a page on the project is its first layer.
    OBJ_Object* storage = fileStorage(dir_, "roads.prj");
    OBJ_Object* page = DOC_CreatePage("list", storage, DOC_ON_FILE, 0);
    destroy(storage);
    held_.push_back(page);
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(getp<char>(first, 100), "ROAD");
    EXPECT_EQ(uint32_t(ISL_GetViewProperty(nullptr, first, DOC_VIEW_COLOUR)), 0x00FF00u);
}

} // namespace
