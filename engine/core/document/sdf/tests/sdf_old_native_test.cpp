// The older native files, made by a python3 writer of their layout: code-stream containers
// load as documents whose pages are storages over their byte ranges, and refuse bad files
// with their codes; component lists of versions 1 to 3 give the pages their settings and
// layers; a page exported as a DC list reads back as the same layers.
#include "doc_open_fixture.h"
#include "document/doc/doc_component_lists.h"
#include "document/sdf/sdf_internal.h"
#include "os/dialog.h"
#include "os/path.h"
#include "vx/sel_clor.h"
#include "vx/fmt.h"
#include "vx/sdf.h"
#include "vx/tfl.h"

#include <sys/stat.h>

namespace {

using namespace docopen;

class OldNativeTest : public DocOpenTest {
protected:
    // Each dialog is answered with OK, so a message raised by a bad file does not hold up the run.
    // The last error starts at 0, so a code found later comes from the test.
    void SetUp() override {
        DocOpenTest::SetUp();
        mode_ = MSG_GetCurMode();
        os::dialog::SetPresenter([](const os::dialog::Box&) { return os::dialog::IDOK; });
        MSG_SetLastError(0);
    }
    // The handles are closed before the base class clears up, and the presenter and message mode
    // go back to what other tests expect.
    void TearDown() override {
        for (OBJ_Object* h : handles_) FLR_Close(h);
        os::dialog::SetPresenter({});
        MSG_ChangeMode(mode_);
        DocOpenTest::TearDown();
    }
    // The script writes all sample files into dir_ in one run. Only success is remembered, so a
    // later call within the same test tries again after a failure.
    bool Fixtures() {
        if (made_) return true;
        made_ = rastertest::Run({"/usr/bin/python3", VX_TEST_SOURCE_DIR "/old_native_write.py", dir_}) == 0;
        return made_;
    }
    // Opens a file and leaves it positioned at the given byte. The handle belongs to handles_ and
    // is closed in TearDown, so callers must not close it. A failed open is reported and gives
    // null.
    OBJ_Object* Handle(const std::string& name, int64_t at) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
        if (h) {
            handles_.push_back(h);
            EXPECT_EQ(FLR_Seek(h, int32_t(at), nullptr, FLR_SEEK_SET), at);
        }
        return h;
    }
    // The container loaded below a placeholder on its file.
    int32_t LoadSmurf(const std::string& name, OBJ_Object** root) {
        OBJ_Object* storage = fileStorage(dir_, name);
        *root = DOC_CreateUnknown("", storage, DOC_ON_FILE);
        // The storage is released once the placeholder has been made from it; the root goes to
        // held_, so the test does not destroy it itself.
        destroy(storage);
        held_.push_back(*root);
        // Reading starts at byte 4, behind the four characters "SMF\" with which short.smf begins
        // as well.
        return SDF_LoadSmurf(*root, Handle(name, 4), 1, 1);
    }
    // A page on the list file, its layers built as on first access.
    int32_t ReadList(const std::string& name, OBJ_Object** page) {
        OBJ_Object* storage = fileStorage(dir_, name);
        *page = DOC_CreatePage("", storage, DOC_ON_FILE, 0);
        destroy(storage);
        held_.push_back(*page);
        // This handle serves only to show that the file is recognised as type 11. The layers are
        // then loaded from the page, through its own storage.
        OBJ_Object* h = Handle(name, 0);
        int32_t type = 0;
        TFL_ReadFileType(h, &type);
        EXPECT_EQ(type, 11);
        return DOC_LoadComponents(*page);
    }
    // Cuts the value to 32 bits, so it suits numbers only. Properties that hold a pointer, such as
    // the page rectangle, are read without it.
    static int32_t View(OBJ_Object* o, int32_t id) { return int32_t(ISL_GetViewProperty(nullptr, o, id)); }
    static std::string FileOf(OBJ_Object* layer) {
        char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
        FLR_GetFullFilename(getp<OBJ_Object>(layer, 135), full);
        return full;
    }
    std::vector<OBJ_Object*> handles_;
    bool made_ = false;
    int32_t mode_ = 0;
};

TEST_F(OldNativeTest, SmurfDocumentLoadsWithItsNameAndPagesOverTheirBytes) {
    REQUIRE_PEER("/usr/bin/python3");
    ASSERT_TRUE(Fixtures());
    OBJ_Object* root = nullptr;
    ASSERT_EQ(LoadSmurf("doc.smf", &root), 0);
    EXPECT_EQ(vx::doc::typeOf(root), OBJ_TYPE_DOCUMENT);
    EXPECT_STREQ(getp<char>(root, 100), "Atlas");
    EXPECT_TRUE(inMemory(root).empty());

    // A page's data is a storage over its range; the block of kind 6 after it is skipped.
    ASSERT_EQ(LoadSmurf("page.smf", &root), 0);
    std::vector<OBJ_Object*> pages = inMemory(root);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(vx::doc::typeOf(pages[0]), OBJ_TYPE_PAGE);
    EXPECT_STREQ(getp<char>(pages[0], 100), "Sheet");
    // The page's bytes are not copied out: its storage names a range of the container. The offset
    // must be where the ten digits lie in the file, and the length 10.
    OBJ_Object* range = getp<OBJ_Object>(pages[0], 135);
    std::string bytes = ReadBytes(dir_ + "/page.smf");
    EXPECT_EQ(FLR_GetOffset(range), int32_t(bytes.find("0123456789")));
    EXPECT_EQ(FLR_GetLength(range), 10);

    // The tagged wrapper of version 1 opens as a native file.
    VXSTATUS status = -1;
    OBJ_Object* storage = fileStorage(dir_, "tagged.smf");
    // Goes through the general native open instead of LoadSmurf, so the wrapper around the
    // container is read too.
    OBJ_Object* tagged = vx::doc::openNative(nullptr, "T", storage, &status);
    destroy(storage);
    ASSERT_NE(tagged, nullptr) << status;
    held_.push_back(tagged);
    EXPECT_EQ(vx::doc::typeOf(tagged), OBJ_TYPE_DOCUMENT);
    EXPECT_STREQ(getp<char>(tagged, 100), "Atlas");
    EXPECT_EQ(inMemory(tagged).size(), 1u);

    // The id is the first object's name.
    char id[100] = {};
    EXPECT_EQ(SDF_GetSmurfId(Handle("doc.smf", 9), id, sizeof id), 0);
    EXPECT_STREQ(id, "Atlas");
    // With room for 4 bytes the name is cut to three characters and a closing zero, "Atl", and the
    // call still succeeds.
    char small[4] = {};
    EXPECT_EQ(SDF_GetSmurfId(Handle("doc.smf", 9), small, sizeof small), 0);
    EXPECT_STREQ(small, "Atl");
    EXPECT_EQ(SDF_GetSmurfId(Handle("page.smf", 9), id, sizeof id), 0) << "after a skipped block";
    EXPECT_STREQ(id, "Atlas");
    // The first object's name is wanted; when a child begins before any name has come, there is no
    // id to give.
    EXPECT_EQ(SDF_GetSmurfId(Handle("childfirst.smf", 9), id, sizeof id), -1) << "a child starts first";
}

TEST_F(OldNativeTest, SmurfUnknownRecordsAreLoggedAndSkipped) {
    REQUIRE_PEER("/usr/bin/python3");
    ASSERT_TRUE(Fixtures());
    LogCapture log;
    OBJ_Object* root = nullptr;
    // An unknown record is no error: the load returns 0 and the name is still read, with only a
    // log line to tell of the skipped value.
    ASSERT_EQ(LoadSmurf("unknown.smf", &root), 0);
    EXPECT_STREQ(getp<char>(root, 100), "Atlas");
    EXPECT_TRUE(log.Has("Unknown tag. Value = 12")) << log.Text();
}

TEST_F(OldNativeTest, SmurfBadFilesGiveTheirCodes) {
    REQUIRE_PEER("/usr/bin/python3");
    ASSERT_TRUE(Fixtures());
    // Written by hand, not by the script: six bytes, of which two are left once the reader starts
    // at byte 4.
    WriteBytes(dir_ + "/short.smf", "SMF\\\1\2");
    const struct {
        const char* file;
        int32_t result;
        MSGID message;
    } cases[] = {
        {"nopage.smf", -1, 2425},    // a page without its data fails its end check
        {"long8.smf", -4018, 2426},  // data longer than the file
        {"deep.smf", -1, 2425},      // nesting beyond any document tree
        {"badblock.smf", -1, 2423},  // a block without the value 3
        {"short.smf", -4018, 2426},  // the header cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, because several cases expect the same message and a leftover one
        // would let the next pass without raising its own.
        MSG_SetLastError(0);
        OBJ_Object* root = nullptr;
        EXPECT_EQ(LoadSmurf(c.file, &root), c.result);
        EXPECT_EQ(MSG_GetLastError(0, nullptr), c.message);
    }
}

TEST_F(OldNativeTest, Version1ListGivesThePageItsFixedTagsAndLayers) {
    REQUIRE_PEER("/usr/bin/python3");
    ASSERT_TRUE(Fixtures());
    OBJ_Object* page = nullptr;
    ASSERT_EQ(ReadList("v1.lst", &page), 0);
    EXPECT_STREQ(getp<char>(page, 100), "Plan");
    EXPECT_EQ(uint32_t(get(page, 27)), 0x205u);
    // The property is a pointer to four 32-bit numbers, so it is checked for null before the
    // values are copied into a vector.
    auto* rect = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_PAGE_RECT));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(View(page, 6), 3);
    EXPECT_EQ(View(page, 3), 1);
    EXPECT_EQ(View(page, 1), 1);
    EXPECT_EQ(View(page, 2), 0);
    EXPECT_EQ(View(page, 4), 4);
    EXPECT_EQ(get(page, 145), 2);
    std::vector<OBJ_Object*> layers = inMemory(page);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_STREQ(getp<char>(layers[0], 100), "Base");
    EXPECT_EQ(get(layers[0], 106), 1);
    EXPECT_EQ(FileOf(layers[0]), dir_ + "/base.tif");
    EXPECT_STREQ(getp<char>(layers[1], 100), "Notes");
    EXPECT_EQ(get(layers[1], 106), 2);
    EXPECT_EQ(FileOf(layers[1]), dir_ + "/notes.vx");

    // A list without layers is still a valid list: it loads with 0 and leaves the page empty.
    ASSERT_EQ(ReadList("v1empty.lst", &page), 0);
    EXPECT_TRUE(inMemory(page).empty());
}

TEST_F(OldNativeTest, Version2And3ListsDifferOnlyInTheEditLayersColour) {
    REQUIRE_PEER("/usr/bin/python3");
    ASSERT_TRUE(Fixtures());
    // The lists hold a colour ID, so the expected colour is worked out from ID 3 and not written
    // as RGB.
    const uint32_t stored = SDF_ColourIDToRGB(3);
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        OBJ_Object* page = nullptr;
        ASSERT_EQ(ReadList("v" + std::to_string(version) + ".lst", &page), 0);
        EXPECT_STREQ(getp<char>(page, 100), "Plan");
        EXPECT_EQ(uint32_t(get(page, 27)), 0x15u) << "mapped flags set or cleared on 0x7F";
        auto* rect = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_PAGE_RECT));
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(View(page, 1), 1);
        EXPECT_EQ(View(page, 3), 2);
        EXPECT_EQ(View(page, 7), 1);
        EXPECT_EQ(View(page, 10), 1);
        EXPECT_EQ(get(page, 146), 5);
        std::vector<OBJ_Object*> layers = inMemory(page);
        ASSERT_EQ(layers.size(), 2u) << "surplus placements make no layers";
        EXPECT_EQ(uint32_t(View(layers[0], 8)), stored);
        // The one difference between the versions: the edit layer in a version 2 list gets
        // 0x08000000, while version 3 gives it the stored colour like the raster layer.
        EXPECT_EQ(uint32_t(View(layers[1], 8)), version == 2 ? 0x08000000u : stored);
        // The expected placements of the raster layer and the edit layer. The third number of the
        // edit layer is 0.
        const int32_t want[2][4] = {{1200, -1, 2400, -1}, {600, -1, 0, -1}};
        for (int i = 0; i < 2; ++i) {
            auto* ext = getp<int32_t>(layers[size_t(i)], 125);
            ASSERT_NE(ext, nullptr);
            EXPECT_EQ(std::vector<int32_t>(ext, ext + 4), std::vector<int32_t>(want[i], want[i] + 4));
            EXPECT_EQ(uint32_t(get(layers[size_t(i)], 27)), 0x7u);
            EXPECT_EQ(get(layers[size_t(i)], 144), DOC_ON_FILE);
            EXPECT_EQ(View(layers[size_t(i)], 11), 1);
            int32_t size = 0;
            auto* info = static_cast<const char*>(ISL_GetUserAttribute(layers[size_t(i)], "**User Info**", &size));
            ASSERT_NE(info, nullptr);
            EXPECT_STREQ(info, "checked");
        }
        EXPECT_EQ(FileOf(layers[1]), dir_ + "/notes.vx");
    }
    OBJ_Object* page = nullptr;
    // The same file listed twice makes the whole load fail instead of giving two layers on one
    // file.
    EXPECT_EQ(ReadList("v2twice.lst", &page), -1) << "a repeated file name";
}

TEST_F(OldNativeTest, Version3ListWrittenBySaveReadsBack) {
    // One byte is enough, as the test compares names, types, colours and placements and not what
    // the layers contain.
    WriteBytes(dir_ + "/a.tif", "x");
    WriteBytes(dir_ + "/b.vx", "x");
    OBJ_Object* page = DOC_CreateNewPage();
    held_.push_back(page);
    set(page, 100, VXLPARAM("Sheet"));
    set(page, 136, VXLPARAM(fileStorage(dir_, "sheet.clf")));
    set(page, 133, 0x10F0000);
    const char* files[] = {"a.tif", "b.vx"};
    for (int i = 0; i < 2; ++i) {
        OBJ_Object* s = fileStorage(dir_, files[i]);
        OBJ_Object* l = DOC_CreateLayer(i ? "Notes" : "Base", s, DOC_ON_FILE, 0, i ? 2 : 1, 0);
        destroy(s);
        // An empty page has no first child, so the page itself marks the place for the first
        // layer; the second is placed by the first. The order Base, Notes is relied on when
        // reading back.
        ASSERT_EQ(insert(page, vx::doc::firstChild(page) ? vx::doc::firstChild(page) : page, l), 0);
        ISL_SetViewProperty(nullptr, l, DOC_VIEW_COLOUR, i ? 0xFF0000 : 0x0000FF);
        int32_t ext[4] = {1200, -1, 600, -1};
        set(l, 125, VXLPARAM(ext));
        DOC_Set(l, DOC_SET_CLEAR_MODIFIED, 0, 0);
    }
    ASSERT_EQ(vx::doc::saveCompList(page), 0);
    OBJ_Object* back = nullptr;
    ASSERT_EQ(ReadList("sheet.clf", &back), 0);
    EXPECT_STREQ(getp<char>(back, 100), "Sheet");
    std::vector<OBJ_Object*> layers = inMemory(back);
    ASSERT_EQ(layers.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get(layers[size_t(i)], 106), i ? 2 : 1);
        EXPECT_EQ(FileOf(layers[size_t(i)]), dir_ + "/" + files[i]);
        // The colour passes through its ID on the way to the file, so the expected value makes the
        // same trip. That holds even for a colour whose ID does not lead back to the exact RGB.
        EXPECT_EQ(uint32_t(View(layers[size_t(i)], 8)), SDF_ColourIDToRGB(int16_t(SDF_RGBToColourID(i ? 0xFF0000 : 0x0000FF))));
        auto* ext = getp<int32_t>(layers[size_t(i)], 125);
        ASSERT_NE(ext, nullptr);
        // Both layers were given 600 as the third number. Only the raster layer gets it back; the
        // edit layer reads 0.
        EXPECT_EQ(ext[2], i ? 0 : 600) << "placements are kept for raster layers";
    }
}

class DcExportTest : public OldNativeTest {
protected:
    // A page of two raster layers on G4 TIFFs whose target format is of the DC raster family,
    // the second one inch right and two down.
    OBJ_Object* TwoRasterPage(const std::string& list) {
        // The page hangs in held_, so it is released with the fixture. Its target storage names
        // the list that the export will write.
        OBJ_Object* page = DOC_CreateNewPage();
        held_.push_back(page);
        set(page, 136, VXLPARAM(fileStorage(dir_, list)));
        for (int i = 0; i < 2; ++i) {
            std::string name = std::string("Layer") + char('A' + i) + ".tif";
            // Both images are 80 by 40 pixels at 100 dots per inch; the resolution is what later
            // turns inches into pixel positions.
            EXPECT_EQ(rastertest::Run({"convert", Pbm("dc" + std::to_string(i), 80, 40), "-units", "PixelsPerInch",
                                       "-density", "100", "-compress", "Group4", dir_ + "/" + name}),
                      0);
            OBJ_Object* s = fileStorage(dir_, name);
            OBJ_Object* l = DOC_CreateLayer(name.c_str(), s, DOC_ON_FILE, 0, DOC_LAYER_RASTER, 0);
            destroy(s);
            EXPECT_EQ(insert(page, vx::doc::firstChild(page) ? vx::doc::firstChild(page) : page, l), 0);
            set(l, 133, 0x2804);
            // Placements count 1200 to the inch, so the second layer gets 1200 and 2400: one inch
            // right and two down. The first stays at 0 and 0.
            int32_t ext[4] = {i * 1200, -1, i * 2400, -1};
            set(l, 125, VXLPARAM(ext));
            DOC_Set(l, DOC_SET_CLEAR_MODIFIED, 0, 0);
        }
        return page;
    }
};

TEST_F(DcExportTest, TwoRasterLayersWriteLinesAndMatricesThatReadBack) {
    REQUIRE_PEER("/usr/bin/convert");
    OBJ_Object* page = TwoRasterPage("Plan.DC");
    ASSERT_EQ(SDF_SaveAutotrolDC(page), 0);
    std::string text = ReadBytes(dir_ + "/Plan.DC");
    std::vector<std::string> lines;
    // Cuts the text at each CR LF. A last line without one makes find return npos and stops the
    // test.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Two layers with five lines each: one line that names the file and four matrix rows.
    ASSERT_EQ(lines.size(), 10u);
    // The list holds paths in drive form. The first three characters, drive letter, colon and
    // separator, are dropped, and the rest is lower-cased with forward slashes, as the export is
    // expected to write it.
    std::string folder = os::path::ToDrivePath(dir_);
    std::string lower;
    for (char c : folder.substr(3)) lower += c == '\\' ? '/' : char(tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = lines[size_t(5 * i)];
        EXPECT_EQ(line, "R" + std::to_string(i) + "|c:::(" + lower + ")layer" + char('a' + i) + ".tif|MATRIX|0.0254|");
        for (int row = 0; row < 4; ++row) {
            const std::string& m = lines[size_t(5 * i + 1 + row)];
            EXPECT_EQ(std::count(m.begin(), m.end(), '|'), 4);
            EXPECT_EQ(m.back(), '|');
            // In "0.0000000000|" the point is at 1 and the bar at 12, which leaves ten digits
            // between them.
            EXPECT_EQ(m.find('.') + 11, m.find('|')) << "10 decimals: " << m;
        }
    }
    EXPECT_EQ(lines[4], "0.0000000000|0.0000000000|0.0000000000|1.0000000000|");
    // The last row of a matrix holds the shift in inches. The two inches down appear as -2, so the
    // vertical axis of the list points up.
    EXPECT_EQ(lines[9], "1.0000000000|-2.0000000000|0.0000000000|1.0000000000|");

    // The DC reader resolves the lower-cased names and places the second layer.
    OBJ_Object* back = DOC_CreateNewPage();
    held_.push_back(back);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "Plan.DC");
    std::vector<vx::doc::DcPlacement> placed;
    ASSERT_EQ(vx::doc::readAutotrolDC(Handle("Plan.DC", 0), spec, back, &placed), 0);
    std::vector<OBJ_Object*> layers = inMemory(back);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(FileOf(layers[0]), dir_ + "/LayerA.tif");
    EXPECT_EQ(FileOf(layers[1]), dir_ + "/LayerB.tif");
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].x, 100) << "one inch at 100 dpi";
    // The reader turns the sign back: -2 inches in the list become 200 pixels down.
    EXPECT_EQ(placed[1].y, 200);
}

TEST_F(DcExportTest, NothingToListFailsAndLeavesTheOldFile) {
    REQUIRE_PEER("/usr/bin/convert");
    OBJ_Object* page = TwoRasterPage("plan.dc");
    // Moves both layers out of the DC raster family, so the export finds nothing it may list.
    for (OBJ_Object* l : inMemory(page)) set(l, 133, 0x0304);
    MSG_SetLastError(0);
    EXPECT_EQ(SDF_SaveAutotrolDC(page), -1);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1147);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/plan.dc"));

    const std::string old = "R0|c:::(old)x.tif|MATRIX|0.0254|\r\n";
    // The same failure again, now with a file at the target; the second copy, plan.keep, gives cmp
    // something to compare with.
    WriteBytes(dir_ + "/plan.dc", old);
    WriteBytes(dir_ + "/plan.keep", old);
    EXPECT_EQ(SDF_SaveAutotrolDC(page), -1);
    EXPECT_EQ(ReadBytes(dir_ + "/plan.dc"), old);
    if (rastertest::Have("/usr/bin/cmp")) EXPECT_EQ(rastertest::Run({"cmp", dir_ + "/plan.dc", dir_ + "/plan.keep"}), 0);
    for (auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(e.path().extension(), ".TMP") << "no temporary left";

    // A folder that takes no new file: the list cannot be opened.
    for (OBJ_Object* l : inMemory(page)) set(l, 133, 0x2804);
    std::filesystem::create_directories(dir_ + "/locked");
    set(page, 136, VXLPARAM(fileStorage(dir_ + "/locked", "plan.dc")));
    chmod((dir_ + "/locked").c_str(), 0500);
    // The access test is needed because root may write to the folder despite mode 0500, and then
    // the export would not fail to open its list.
    if (access((dir_ + "/locked").c_str(), W_OK) != 0) EXPECT_EQ(SDF_SaveAutotrolDC(page), SDF_ERR_OPEN);
    // Gives the folder its write permission back, so that it can be cleared away afterwards.
    chmod((dir_ + "/locked").c_str(), 0700);
}

// For the first check the letter must be a capital W or R followed by 0. For the second, any
// number of spaces may part the words, but both colour names must be known, the path needs
// backslashes, and all of it must stand on one line.
TEST_F(OldNativeTest, DcAndVizFilesAreRecognisedByTheirFirstBytes) {
    const struct {
        const char* text;
        int dc, viz;
    } cases[] = {
        {"W0|c:::(maps)road.a50|\r\n", 1, 0},
        {"R0|c:::(maps)road.tif|MATRIX|0.0254|\r\n", 1, 0},
        {"w0|c:::(maps)road.a50|\r\n", 0, 0},
        {"R1|", 0, 0},
        {"ROAD GREEN RED C:\\MAPS\\ROAD.TIF\r\n", 0, 1},
        {"ROAD  GREEN   DARKBLUE D:\\X", 0, 1},
        {"ROAD GREEN GREY C:\\MAPS\\ROAD.TIF\n", 0, 0},
        {"ROAD GREEN RED C:/MAPS/ROAD.TIF\n", 0, 0},
        {"ROAD GREEN RED\nC:\\MAPS\\ROAD.TIF\n", 0, 0},
        {"", 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string name = "f" + std::to_string(n++);
        WriteBytes(dir_ + "/" + name, c.text);
        OBJ_Object* h = Handle(name, 0);
        // Both checks use one handle in turn, so the second must not depend on the first having
        // left the file at its start.
        EXPECT_EQ(SDF_IsDCFormat(h), c.dc);
        EXPECT_EQ(SDF_IsGTXPRJFormat(h), c.viz);
    }
}

TEST_F(OldNativeTest, LayerCopySharesContentAndHeaderAndOwnsItsColourMap) {
    std::string tif = Path("copy.tif");
    REQUIRE_PEER("/usr/bin/convert");
    ASSERT_EQ(rastertest::Run({"convert", Pbm("copy", 64, 32), "-compress", "Group4", tif}), 0);
    OBJ_Object* root = Open(tif, "Copy");
    ASSERT_NE(root, nullptr);
    // The open may give the page itself or a document around it; the layer is reached the same way
    // from either.
    OBJ_Object* page = vx::doc::isPage(root) ? root : vx::doc::firstChild(root);
    // Loads the layer's content and header now, as the comparison further down needs both to
    // exist.
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    OBJ_Object* layer = vx::doc::firstChild(page);
    ASSERT_NE(layer, nullptr);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_COLOUR, 0x123456);
    std::vector<uint8_t> record(296);
    memcpy(record.data(), reinterpret_cast<const void*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP_COPY)), record.size());
    // One changed byte makes the record differ from what the layer came with, so a copy that
    // merely built a fresh record would be noticed.
    record[5] ^= 0x5A;
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP_COPY, VXLPARAM(record.data()));
    vx::doc::LayerRecord* s = vx::doc::layerRec(layer);
    ASSERT_NE(s, nullptr);
    // The layer may come without a colour map; one is made then, so that there is always something
    // for the copy to duplicate.
    if (!s->colourMap) s->colourMap = SEL_CLOR_Alloc(2);
    ASSERT_NE(s->colourMap, nullptr);
    OBJ_Object* copy = OBJ_CopyObjectTrace(layer, VX_HERE);
    ASSERT_NE(copy, nullptr);
    vx::doc::LayerRecord* c = vx::doc::layerRec(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->content, s->content);
    ASSERT_NE(c->header, nullptr);
    // A header that takes references is shared; the plain ones the engine makes are copied.
    if (refs(s->header) > 0) EXPECT_EQ(c->header, s->header);
    EXPECT_NE(c->colourMap, s->colourMap);
    EXPECT_EQ(View(copy, 8), 0x123456);
    EXPECT_EQ(memcmp(reinterpret_cast<const void*>(ISL_GetViewProperty(nullptr, copy, DOC_VIEW_MAP_COPY)), record.data(), record.size()), 0);
    // Read before the source is destroyed, since s and its header must not be touched after that.
    int32_t width = HEL_Data(s->header)->width;
    SEL_CLOR* mine = static_cast<SEL_CLOR*>(c->colourMap);
    int32_t sourceBits = static_cast<SEL_CLOR*>(s->colourMap)->bits;
    // Changing the copy's map must leave the source's bits as they were; different addresses alone
    // would not show that the data is separate.
    mine->bits = sourceBits + 7;
    EXPECT_EQ(static_cast<SEL_CLOR*>(s->colourMap)->bits, sourceBits);

    // The source goes; the copy's own references keep its content and header.
    held_.erase(std::find(held_.begin(), held_.end(), root));
    destroy(root);
    ASSERT_NE(HEL_Data(c->header), nullptr);
    EXPECT_EQ(HEL_Data(c->header)->width, width);
    EXPECT_EQ(vx::doc::typeOf(c->content), OBJ_TYPE_RASTSTORE);
    // The copy was never put into held_, so the test has to release it.
    destroy(copy);
}

} // namespace
