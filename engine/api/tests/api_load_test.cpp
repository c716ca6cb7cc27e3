// Loading and unloading documents made by libtiff's tools, from files, resolver locations and
// memory, and the object tree questions asked of them: types, parents, page counts, ids,
// numbers, rectangles, reordering and calibration.
#include "apitest.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "os/folders.h"
#include "vx/later.h"
#include "raster/tests/raster_testutil.h"
#include "vx/api.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace {

std::string g_resolved;   // what the test resolver answers

// Ignores the name it is asked about and answers with the global. The output is taken to hold 516
// bytes, terminator included, and a longer answer is cut.
int32_t Resolve(int32_t, OBJ_Object*, const char*, char* result) {
    snprintf(result, 516, "%s", g_resolved.c_str());
    return 0;
}

class ApiLoad : public ApiFileTest {
protected:
    void SetUp() override {
        ApiFileTest::SetUp();
        kept_ = vx::later::Get().api;
        // Works on a copy of the current function table, so only the resolver changes and the
        // other entries keep working. The table kept in the set-up goes back before the base class
        // tears down.
        vx::later::EngineApi api = kept_;
        api.queryResolveName = Resolve;
        vx::later::Set(api);
    }
    void TearDown() override {
        vx::later::Set(kept_);
        ApiFileTest::TearDown();
    }
    // Pages of 200, 240 and 280 by 150 pixels at 200 dpi, G4, joined by tiffcp.
    std::string Tiff(const std::string& name, int pages) const {
        std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
        for (int i = 0; i < pages; ++i) {
            const int w = 200 + 40 * i, h = 150;
            // A binary PBM: a text header, then rows packed eight pixels to a byte and rounded up
            // to whole bytes. A row of 200 pixels takes (200 + 7) / 8 = 25 bytes.
            std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < (w + 7) / 8; ++x) data.push_back(char((x + y + i) % 5 == 0 ? 0xFF : 0));
            // The page index shifts the pattern above, so the pages differ in content as well as
            // in width. It also keeps the intermediate files of the pages apart.
            const std::string pbm = Path(name + std::to_string(i) + ".pbm"), one = Path(name + std::to_string(i) + ".tif");
            std::ofstream(pbm, std::ios::binary) << data;
            // The density matters to the rectangle test: at 200 dots an inch, 200 pixels make
            // exactly one inch.
            EXPECT_EQ(rastertest::Run({"convert", pbm, "-units", "PixelsPerInch", "-density", "200", "-compress",
                                       "Group4", one}),
                      0);
            argv.push_back(one);
        }
        const std::string out = Path(name + ".tif");
        // tiffcp takes its last argument as the output, so this has to follow all the input pages.
        argv.push_back(out);
        EXPECT_EQ(rastertest::Run(argv), 0);
        return out;
    }
    // Counts pages independently of the engine, by the heading that tiffinfo prints once for each
    // directory. The tool's output goes to a file that is then searched.
    int TiffDirectories(const std::string& tif) const {
        const std::string out = Path(tif.substr(tif.rfind('/') + 1) + ".info");
        EXPECT_EQ(rastertest::Run({"tiffinfo", tif}, out), 0);
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::regex dir("TIFF Directory at offset");
        return int(std::distance(std::sregex_iterator(text.begin(), text.end(), dir), std::sregex_iterator()));
    }
    // Returns only the first of the five statistics. Comparing it before and after a piece of work
    // shows whether all blocks were given back.
    static int32_t InUse() {
        int32_t inUse = 0, allocations = 0, peak = 0, a = 0, b = 0;
        RMM_GetRMMStatistics(&inUse, &allocations, &peak, &a, &b);
        return inUse;
    }
    static int16_t Pages(uint32_t id) {
        // Starts at a count that no document can have, so a call that writes nothing cannot pass
        // for an answer.
        int16_t n = -1;
        EXPECT_EQ(IMPL_GetNumberPages(id, &n), 0);
        return n;
    }
    vx::later::EngineApi kept_{};
};

TEST_F(ApiLoad, FilesAndMemoryLoadAsManyPagesAsTiffinfoCountsAndUnloadToTheBaseline) {
    const std::string tif = Tiff("three", 3);
    const int directories = TiffDirectories(tif);
    ASSERT_EQ(directories, 3);

    // A first load and unload settles the engine's lazily made blocks.
    uint32_t id = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, tif.c_str(), &id), 0);
    ASSERT_EQ(IMPL_UnloadDocument(id), 0);
    // Taken only after the warm-up round; earlier, blocks that the engine keeps for good would
    // look like ones never returned.
    const int32_t baseline = InUse();


    ASSERT_EQ(IMPL_LoadDocument(0, tif.c_str(), &id), 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Pages(id), directories);
    int16_t type = -1;
    EXPECT_EQ(IMPL_GetObjectType(id, &type), 0);
    // A document reports type 2. The layer below reports 4, and the pages in the tree test report
    // 3.
    EXPECT_EQ(type, 2);
    EXPECT_EQ(IMPL_UnloadDocument(id), 0);
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, VX_HERE), nullptr) << "the caller's reference was the last";
    EXPECT_EQ(InUse(), baseline);

    std::ifstream in(tif, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    uint32_t memory = 0;
    ASSERT_EQ(IMPL_LoadMemoryDocument(bytes.data(), int32_t(bytes.size()), &memory), 0);
    EXPECT_EQ(Pages(memory), directories);
    // A layer's id releases the whole document that holds it.
    uint32_t page = 0, layer = 0;
    // Page numbers count from 1, so this is the middle page of the three.
    ASSERT_EQ(IMPL_GetPageID(memory, 2, &page), 0);
    OBJ_Object* first = OBJ_GetFirstChildTrace(OBJ_GetObjectFromIDTrace(page, VX_HERE), VX_HERE);
    ASSERT_NE(first, nullptr);
    layer = OBJ_GetObjectIDTrace(first, VX_HERE);
    EXPECT_EQ(IMPL_GetObjectType(layer, &type), 0);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(IMPL_UnloadDocument(layer), 0);
    // The id released was the layer's, yet it is the document's id that must no longer resolve.
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(memory, VX_HERE), nullptr);
    EXPECT_EQ(InUse(), baseline);

    // Bytes of no known format, and bad arguments.
    const std::string junk(300, '\x01');
    uint32_t none = 77;
    EXPECT_EQ(IMPL_LoadMemoryDocument(junk.data(), int32_t(junk.size()), &none), VN_ERR_NO_DOCUMENTS_FOUND);
    EXPECT_EQ(IMPL_LoadMemoryDocument(nullptr, 10, &none), VN_ERR_INVALID_PARAMETERS);
    // Both failed loads must leave the output alone, so the starting value has to be intact.
    EXPECT_EQ(none, 77u);
    EXPECT_EQ(IMPL_UnloadDocument(0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_UnloadDocument(123456), VN_ERR_INVALID_PARAMETERS);
}

// A file with no 3D content converts to no bytes: a block of the memory manager all the same,
// the storage taken off the document again, the document the caller's to release.
TEST_F(ApiLoad, ThreeDDataComesBackAsAMemoryBlock) {
    const std::string tif = Tiff("flat", 2);
    uint32_t id = 0;
    void* block = nullptr;
    int32_t bytes = -1;
    // A first round settles the engine's lazily made blocks; the second must give all back.
    int32_t baseline = 0;
    for (int round = 0; round < 2; ++round) {
        // The baseline is read at the start of the second round and compared after it, so the
        // first round's lasting allocations do not count.
        if (round == 1) baseline = InUse();
        ASSERT_EQ(IMPL_Load3DDocument(0, tif.c_str(), &id, &block, &bytes), 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(bytes, 0);
        // The byte count describes the data, not the block. With no data the caller still gets a
        // real block of at least ten bytes, and has to free it.
        EXPECT_GE(RMM_Size(block), size_t(10));
        OBJ_Object* doc = OBJ_GetObjectFromIDTrace(id, VX_HERE);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(ISL_GetProperty(doc, DOC_PROP_3D_DATA), 0) << "the storage is the call's only";
        EXPECT_EQ(Pages(id), 2);
        RMM_Free(block);

        // The loaded document's data, through both spellings.
        for (auto get : {IMPl_GetDocument3DData, IMPL_GetDocument3DData}) {
            // Reset for each spelling, because the pointer otherwise still holds the block freed
            // just before.
            block = nullptr;
            bytes = -1;
            get(id, &block, &bytes);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(bytes, 0);
            RMM_Free(block);
            EXPECT_EQ(get(id, nullptr, &bytes), VN_ERR_INVALID_PARAMETERS);
            // An unknown id has a different code from a null output, so a caller can tell a bad
            // object from a bad argument.
            EXPECT_EQ(get(123456, &block, &bytes), VN_ERR_INVALID_OBJECT);
        }
        ASSERT_EQ(IMPL_UnloadDocument(id), 0);
        EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, VX_HERE), nullptr);
    }
    EXPECT_EQ(InUse(), baseline);

    // The common checks come first and leave the outputs alone.
    id = 77;
    block = nullptr;
    EXPECT_EQ(IMPL_Load3DDocument(5, tif.c_str(), &id, &block, &bytes), VN_ERR_INVALID_LOCATION);
    EXPECT_EQ(IMPL_Load3DDocument(0, Path("missing.tif").c_str(), &id, &block, &bytes), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_Load3DDocument(0, tif.c_str(), &id, nullptr, &bytes), VN_ERR_INVALID_PARAMETERS);
    // All three refusals happen before any output is written, so the id and the block keep the
    // values set above.
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(InUse(), baseline);
}

TEST_F(ApiLoad, LocationsAndNamesAreCheckedBeforeAnythingLoads) {
    const std::string tif = Tiff("loc", 2);
    uint32_t id = 5;
    // Each row breaks a rule and names the code expected for it. Where a row breaks two, as with
    // location 1 and an empty name, the code shows which check runs first.
    const struct {
        int16_t location;
        std::string name;
        int32_t result;
    } cases[] = {
        {5, tif, VN_ERR_INVALID_LOCATION},
        {1, "", VN_ERR_INVALID_LOCATION},            // the location is checked before the name
        {42, tif, VN_ERR_INVALID_LOCATION},          // no resolver holds it
        {0, Path("missing.tif"), VN_ERR_FILE_NO_EXIST},
        {0, "/" + std::string(513, 'n'), VN_ERR_INVALID_FILENAME},
        {0, "/" + std::string(257, 'f') + "/a.tif", VN_ERR_INVALID_FILENAME},
        {0, "", VN_ERR_INVALID_FILENAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + " " + c.name.substr(0, 60));
        EXPECT_EQ(IMPL_LoadDocument(c.location, c.name.c_str(), &id), c.result);
        // The same variable goes through every row, so an output written by any failed load would
        // show up here.
        EXPECT_EQ(id, 5u);
    }
    // A registered resolver's location: the name goes to the resolver unchecked.
    uint16_t location = 0;
    ASSERT_EQ(IMPL_AllocateLocationID(&location), 0);
    // The resolver answers with a backslash before the file name, and the load has to accept that
    // separator too.
    g_resolved = dir_ + "\\loc.tif";
    ASSERT_EQ(IMPL_LoadDocument(int16_t(location), "symbolic-name", &id), 0);
    // Two pages show that the resolver's file was loaded, since the symbolic name itself is no
    // path to anything.
    EXPECT_EQ(Pages(id), 2);
    EXPECT_EQ(IMPL_UnloadDocument(id), 0);
    // The location is given back only after the document loaded through it has been released.
    IMPL_FreeLocationID(location);
}

TEST_F(ApiLoad, TreeQuestionsPagesAndRectangles) {
    const std::string tif = Tiff("tree", 3);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, tif.c_str(), &doc), 0);
    uint32_t pages[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(IMPL_GetPageID(doc, int16_t(i + 1), &pages[i]), 0);
        int16_t number = 0, type = 0;
        EXPECT_EQ(IMPL_GetPageNumber(pages[i], &number), 0);
        EXPECT_EQ(number, i + 1);
        EXPECT_EQ(IMPL_GetObjectType(pages[i], &type), 0);
        EXPECT_EQ(type, 3);
        uint32_t parent = 0;
        EXPECT_EQ(IMPL_GetParentID(pages[i], &parent), 0);
        EXPECT_NE(parent, 0u);
        // A window places the layers; placed at 1,200 units an inch, the extents read in inches.
        OBJ_Object* layer = OBJ_GetFirstChildTrace(OBJ_GetObjectFromIDTrace(pages[i], VX_HERE), VX_HERE);
        ASSERT_NE(layer, nullptr);
        // The fields run x1, x2, y1, y2. For the second page, 240 pixels at 200 dpi are 1.2
        // inches, which is 1440 units; the height of 150 pixels is 0.75 inch, or 900 units.
        const MPL_Rect placed{0, 1200 + 240 * i, 0, 900};
        ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&placed)), 0);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The extent was set on the layer but is asked of the page, so the page's rectangle must
        // come from what it holds. The layer is then asked directly, in millimetres: 0.75 inch is
        // 19.05.
        ASSERT_EQ(IMPL_GetObjectMER(&x1, &y1, &x2, &y2, pages[i], VN_UNITS_INCH), 0);
        EXPECT_NEAR(x2 - x1, (200 + 40 * i) / 200.0, 1e-9);
        EXPECT_NEAR(y2 - y1, 150 / 200.0, 1e-9);
        ASSERT_EQ(IMPL_GetObjectMER(&x1, &y1, &x2, &y2, OBJ_GetObjectIDTrace(layer, VX_HERE), VN_UNITS_MM), 0);
        EXPECT_NEAR(y2 - y1, 0.75 * 25.4, 1e-9);
    }
    OBJ_Object* list = nullptr;
    ASSERT_EQ(IMPL_GetPageIDs(pages[1], &list), 0) << "a page stands for its document";
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(OBJ_GetObjectIDTrace(OBJ_ListGetObjectTrace(list, i, VX_HERE), VX_HERE), pages[i]);
    // The list is an object made for the caller, who has to destroy it.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    EXPECT_EQ(IMPL_GetPageIDs(999999, &list), VN_ERR_INVALID_OBJECT);
    uint32_t parent = 1;
    EXPECT_EQ(IMPL_GetParentID(doc, &parent), 0);
    EXPECT_EQ(parent, 0u) << "the root has no parent";
    EXPECT_EQ(IMPL_GetParentID(999999, &parent), VN_ERR_INVALID_OBJECT);
    int16_t type = 9;
    EXPECT_EQ(IMPL_GetObjectType(999999, &type), 0) << "no object is type 0, never a failure";
    EXPECT_EQ(type, 0);
    uint32_t id = 9;
    EXPECT_EQ(IMPL_GetPageID(doc, 0, &id), VN_ERR_INVALID_DOCWIN);
    // A refused page number clears the output instead of leaving the old value, unlike a refused
    // load. Page 0 and a page past the end also have different error codes.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(IMPL_GetPageID(doc, 7, &id), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetPageID(pages[1], 1, &id), 0) << "a page number counts in the object's document";
    EXPECT_EQ(id, pages[0]);
    double x1, y1, x2, y2;
    // A rectangle can be asked of a page or a layer, but not of the whole document.
    EXPECT_EQ(IMPL_GetObjectMER(&x1, &y1, &x2, &y2, doc, VN_UNITS_INCH), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetObjectMER(&x1, &y1, &x2, &y2, pages[0], 99), VN_ERR_INVALID_UNITS);

    // Page 3 moved before page 1 becomes the first; then after page 2.
    EXPECT_EQ(IMPL_ReorderPage(pages[2], 1, 0, 0), 0);
    for (int i = 0; i < 3; ++i) {
        const uint32_t want[3] = {pages[2], pages[0], pages[1]};
        ASSERT_EQ(IMPL_GetPageID(doc, int16_t(i + 1), &id), 0);
        EXPECT_EQ(id, want[i]) << i;
    }
    // The target number counts in the order as it stands now. That order is pages[2], pages[0],
    // pages[1], so number 3 is pages[1], and moving behind it restores the original order.
    EXPECT_EQ(IMPL_ReorderPage(pages[2], 3, 1, 0), 0);
    ASSERT_EQ(IMPL_GetPageID(doc, 3, &id), 0);
    EXPECT_EQ(id, pages[2]);
    // The target number must be at least 1 and the placement is either 0 for before or 1 for
    // after. Only a page can be moved, so a document's id is refused.
    EXPECT_EQ(IMPL_ReorderPage(pages[2], 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ReorderPage(pages[2], 1, 2, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ReorderPage(doc, 1, 0, 0), VN_ERR_INVALID_PAGE);

    // Calibration: unset, then set in millimetres.
    double scale = 0;
    // The flag starts at a value the call would not give, so reading 0 proves that an uncalibrated
    // page is reported and not just left unwritten.
    int16_t units = 0, set = 7;
    ASSERT_EQ(IMPL_GetPageCalibration(0, pages[0], &scale, &units, &set), 0);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(IMPL_SetPageCalibration(0, pages[0], 2.5, VN_UNITS_MM), 0);
    ASSERT_EQ(IMPL_GetPageCalibration(0, pages[0], &scale, &units, &set), 0);
    EXPECT_EQ(set, 1);
    EXPECT_DOUBLE_EQ(scale, 2.5);
    EXPECT_EQ(units, VN_UNITS_MM);
    EXPECT_EQ(IMPL_SetPageCalibration(0, pages[0], 2.5, 99), VN_ERR_INVALID_PARAMETERS);

    // Loading into memory, unloading a page again.
    EXPECT_EQ(IMPL_LoadDocObjectIntoMemory(pages[1]), 0);
    // Unloading a page leaves the document in place; it is still there to be released at the end.
    EXPECT_EQ(IMPL_UnloadPage(pages[1]), 0);
    EXPECT_EQ(IMPL_UnloadPage(doc), VN_ERR_INVALID_PAGE);
    EXPECT_EQ(IMPL_LoadDocObjectIntoMemory(999999), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(ApiLoad, FormatsAndFileNamesOfALoadedDocument) {
    const std::string tif = Tiff("named", 2);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, tif.c_str(), &doc), 0);
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    int32_t onDisk = 0, target = 0;
    // The type detected from the file on disk and the source format kept by the loaded document
    // must agree.
    ASSERT_EQ(IMPL_GetFileType(tif.c_str(), &onDisk), 0);
    EXPECT_EQ(onDisk, 603);
    int16_t source = 0;
    ASSERT_EQ(IMPL_GetSourceFormat(doc, &source), 0);
    EXPECT_EQ(source, onDisk);
    // The target format is a value of its own, separate from the source format. It is already set
    // after loading, and setting it to an unknown format is refused.
    ASSERT_EQ(IMPL_GetFileFormat(root, &target), 0);
    EXPECT_GT(target, 0);
    EXPECT_EQ(IMPL_SetFileFormat(root, 9999), VN_ERR_INVALID_FORMAT);
    EXPECT_EQ(IMPL_SetFileFormat(root, 603), 0);
    ASSERT_EQ(IMPL_GetFileFormat(root, &target), 0);
    EXPECT_EQ(target, 603);
    EXPECT_EQ(IMPL_GetSourceFormat(999999, &source), VN_ERR_INVALID_OBJECT);
    int32_t none = 0;
    EXPECT_EQ(IMPL_GetFileFormat(nullptr, &none), VN_ERR_INVALID_OBJECT);

    char name[600];
    ASSERT_EQ(IMPL_GetFilename(root, name, sizeof name), 0);
    // Compared as paths rather than as strings, so a repeated separator does not count as a
    // difference.
    EXPECT_EQ(std::filesystem::path(name), std::filesystem::path(tif));
    char small[8];
    // A buffer that is too small gets a warning rather than an error, and a usable string: eight
    // bytes hold the first seven characters and the terminator.
    EXPECT_EQ(IMPL_GetFilename(root, small, sizeof small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(small), std::string(name).substr(0, 7));
    EXPECT_EQ(IMPL_SetFilename(nullptr, tif.c_str()), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SetFilename(root, (dir_ + "/missing-folder/x.tif").c_str()), VN_ERR_INVALID_FILENAME);
    // The new name needs an existing folder, but the file itself need not exist yet.
    EXPECT_EQ(IMPL_SetFilename(root, Path("renamed.tif").c_str()), 0);
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);

    // A placeholder names its folder and warns that it is not loaded.
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "named.tif");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    OBJ_Object* placeholder = DOC_CreateUnknown(nullptr, storage, DOC_ON_FILE);
    // The test drops its own reference to the storage as soon as the placeholder is made from it.
    // The placeholder must still be able to give its folder afterwards.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    ASSERT_NE(placeholder, nullptr);
    // The warning comes with a filled buffer: the folder is there, but the file name set in the
    // spec is not part of it.
    ASSERT_EQ(IMPL_GetFilename(placeholder, name, sizeof name), VN_WARN_NOT_LOADED);
    EXPECT_EQ(std::filesystem::path(name), std::filesystem::path(dir_));
    OBJ_DestroyObjectTrace(placeholder, VX_HERE);
}

} // namespace
