// Printing and faxing through a stand-in print library bound as library 4 that records what
// it was asked, the option codes and their refusals, and the rasterize record that merge and
// rasterize hand to the core.
#include "viw_fixture.h"

#include <optional>

#include "vx/api.h"
#include "vx/cfg_rec.h"
#include "vx/csl_rasterize.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace {

using namespace viwtest;

struct Printed {
    std::vector<std::vector<int32_t>> prints, faxes, areas;
    std::vector<std::string> phones;
    int dialogs = 0;
};
// The entries are plain C functions with no argument for a context, so they can reach their record
// only through a global.
Printed g_printed;

extern "C" int32_t FakeAPIPrint(OBJ_Object*, int32_t type, int32_t range, int32_t first, int32_t last, int32_t copies,
                                int32_t mode, int32_t tile, int32_t scale, int32_t orientation, int32_t banner) {
    g_printed.prints.push_back({type, range, first, last, copies, mode, tile, scale, orientation, banner});
    return 0;
}
// The row is stored before the checks, so a fax refused here still counts in faxes. The phone
// number is copied into a string, as the caller's buffer may be gone by the time a test looks.
extern "C" int32_t FakeAPIFax(void*, OBJ_Object*, const char* phone, int32_t range, int32_t first, int32_t last,
                              int32_t mode, int32_t resolution, int32_t tile, int32_t scale, int32_t orientation,
                              int32_t banner, int32_t watermark, const char*) {
    g_printed.faxes.push_back({range, first, last, mode, resolution, tile, scale, orientation, banner, watermark});
    g_printed.phones.push_back(phone);
    // The plug-in's own checks: a page range starts at 1, a number has at most 58 characters.
    return (range == 2 && first < 1) || strlen(phone) > 58 ? -1 : 0;
}
extern "C" int32_t FakePrint(OBJ_Object*, int32_t) {
    g_printed.dialogs++;
    return 0;
}
// Both x values come before both y values; a row reads x1, x2, y1, y2 and banner.
extern "C" int32_t FakePrintArea(OBJ_Object*, OBJ_Object*, int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t banner) {
    g_printed.areas.push_back({x1, x2, y1, y2, banner});
    return 0;
}
// Binds the four entries by name as library 4 and clears the record, so a test that creates it
// starts from nothing. It must exist before the first print or fax call of a test.
struct PrintLibrary : RowBinder {
    PrintLibrary()
        : RowBinder(4, "VX_prntest.dll",
                    {{"iPRN_APIPrint", reinterpret_cast<void*>(&FakeAPIPrint)},
                     {"iPRN_APIFax", reinterpret_cast<void*>(&FakeAPIFax)},
                     {"iPRN_Print", reinterpret_cast<void*>(&FakePrint)},
                     {"iPRN_PrintArea", reinterpret_cast<void*>(&FakePrintArea)}}) {
        g_printed = Printed{};
    }
};

// The rasterize records handed to the core, kept instead of rasterizing.
std::vector<CSL_RasterizeRecord> g_records;
// Takes the place of the step that rasterizes. The record is copied, since the caller owns the
// original, and the page output is left alone, so the tests' page pointer stays null.
int32_t KeepRecord(OBJ_Object*, OBJ_Object*, CSL_RasterizeRecord* r, OBJ_Object**) {
    g_records.push_back(*r);
    return 0;
}

// Ten small pages in one window are enough to test page ranges at their upper limit. The calls are
// then judged by what reaches g_printed or g_records, as nothing is printed or rasterized in these
// tests.
class ApiPrint : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // Ten pages of one G4 file.
        std::vector<std::string> a = {"convert"};
        // Each pass adds one image in parentheses, so that its size and drawing apply to it alone;
        // ten of them make the ten pages of the file.
        for (int i = 0; i < 10; i++)
            for (const char* s : {"(", "-size", "400x300", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 300,60", ")"})
                a.push_back(s);
        for (const char* s : {"-monochrome", "-density", "200", "-compress", "Group4"}) a.push_back(s);
        a.push_back(dir_ + "/ten.tif");
        ASSERT_EQ(rastertest::Run(a), 0);
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, (dir_ + "/ten.tif").c_str(), 1, &count, &id_), 0);
        ASSERT_EQ(DOC_LoadAllData(PageOf(OBJ_GetObjectFromIDTrace(id_, VX_HERE))), 0);
        g_records.clear();
    }
    void TearDown() override {
        // The rasterize step and the pages per sheet are not tied to the window. Left set, they
        // would carry over into later tests.
        API_SetRasterizeStepForTests(nullptr);
        IMPL_SetPagesPerSheet(1);
        ViewWindowTest::TearDown();
    }
    // The print restriction is a property of the whole document, so it is set on the root and not
    // on the shown page.
    OBJ_Object* Root() { return OBJ_GetRootTrace(PageOf(OBJ_GetObjectFromIDTrace(id_, VX_HERE)), VX_HERE); }
    uint32_t id_ = 0;
};

TEST_F(ApiPrint, WithoutThePrintLibraryEveryPrintSucceeds) {
    // the print library is built now: row 4 bound to a library without its entries
    RowBinder none(4, "VX_prnnone.dll", {});
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), 0);
    // The third argument is 1 here, which asks for the dialog; even that call reports success
    // without the library.
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 1, 3, 0, 0, 1, 1, 0, 1, 1, 0), 0);
    EXPECT_EQ(IMPL_PrintAreaDocumentWindow(id_, 0, 0, 0, 50000, 50000, 0), 0);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "555 0101", 3, 0, 0, 1, 1, 0, 1, 1, 0, 0, "job"), 0);
}

TEST_F(ApiPrint, PrintArgumentsReachThePlugIn) {
    PrintLibrary lib;
    // One row for each call: a label for the failure text, the arguments in call order, and the
    // expected return. Refused rows differ from a valid call in one respect, so the label names
    // the cause.
    const struct {
        const char* what;
        int32_t type, range, first, last, copies, mode, tile, scale, orientation, banner, want;
    } kCases[] = {
        {"range 3..12 of ten", 0, 2, 3, 12, 1, 1, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"range 0..10", 0, 2, 0, 10, 1, 1, 0, 1, 1, 0, 0},
        {"last below first", 0, 2, 5, 4, 1, 1, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"range 4", 0, 4, 0, 0, 1, 1, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"combined modes", 0, 3, 0, 0, 1, 3, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"tile 2", 0, 3, 0, 0, 1, 1, 2, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"banner 2", 0, 3, 0, 0, 1, 1, 0, 1, 1, 2, VN_ERR_INVALID_PARAMETERS},
        {"no copies", 0, 3, 0, 0, 0, 1, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"print type 2", 2, 3, 0, 0, 1, 1, 0, 1, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"scale 8", 0, 3, 0, 0, 1, 1, 0, 8, 1, 0, VN_ERR_INVALID_PARAMETERS},
        {"orientation 6", 0, 3, 0, 0, 1, 1, 0, 1, 6, 0, VN_ERR_INVALID_PARAMETERS},
        {"as displayed, fit or actual, best fit", 1, 3, 0, 0, 2, 4, -1, 5, 1, 1, 0},
        {"settings kept", 0, 1, 0, 0, 1, 64, 1, -1, -1, 0, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IMPL_PrintDocumentWindow(id_, c.type, 0, c.range, c.first, c.last, c.copies, c.mode, c.tile, c.scale,
                                           c.orientation, c.banner),
                  c.want)
            << c.what;
    // Only the rows that expect 0 reach the library, and they arrive in table order: the range
    // 0..10, the displayed print and the kept settings.
    ASSERT_EQ(g_printed.prints.size(), 3u);
    // The API's codes are translated on the way: mode 1 arrives as 64 and orientation 1 as 4.
    // Type, range, pages, copies, tile and banner go through as given, a first page of 0 included.
    EXPECT_EQ(g_printed.prints[0], (std::vector<int32_t>{0, 2, 0, 10, 1, 64, 0, 1, 4, 0}));
    // Mode 4 arrives as 36 and scale 5 as 8, while tile -1 stays as it is.
    EXPECT_EQ(g_printed.prints[1], (std::vector<int32_t>{1, 3, 0, 0, 2, 36, -1, 8, 4, 1}));
    // Mode 64 arrives as 1024. A scale or orientation of -1 is not translated, so the library can
    // see that its setting is to be kept.
    EXPECT_EQ(g_printed.prints[2], (std::vector<int32_t>{0, 1, 0, 0, 1, 1024, 1, -1, -1, 0}));
    EXPECT_EQ(IMPL_PrintDocumentWindow(999999, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), VN_ERR_INVALID_DOCWIN);
}

TEST_F(ApiPrint, RestrictedDocumentsAndPrintFiles) {
    PrintLibrary lib;
    ISL_SetProperty(Root(), DOC_PROP_PRINT_DISABLED, 1);
    ASSERT_EQ(ISL_GetProperty(Root(), DOC_PROP_PRINT_DISABLED), 1);
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), VN_ERR_NOT_ALLOWED);
    EXPECT_EQ(IMPL_PrintAreaDocumentWindow(id_, 0, 0, 0, 100, 100, 0), VN_ERR_NOT_ALLOWED);
    // The dialog still opens: the plug-in decides there.
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 1, 3, 0, 0, 1, 1, 0, 1, 1, 0), 0);
    EXPECT_EQ(g_printed.dialogs, 1);
    // Neither refused call got as far as the library; the dialog was the only request to reach it.
    EXPECT_TRUE(g_printed.prints.empty());
    ISL_SetProperty(Root(), DOC_PROP_PRINT_DISABLED, 0);

    // These are the live defaults that the print call reads, not a copy. Both fields changed below
    // must be put back by hand, or later prints would go to a file.
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_NE(print, nullptr);
    const CFG_PrintSettings saved = *print;
    print->printToFile = 1;
    print->printToFileName[0] = 0;
    // Printing to a file needs a name: with the switch on and the name empty the call is refused,
    // and with a name in place the same call succeeds.
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), -382);
    snprintf(print->printToFileName, sizeof print->printToFileName, "%s", (dir_ + "/out.prn").c_str());
    EXPECT_EQ(IMPL_PrintDocumentWindow(id_, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), 0);
    print->printToFile = saved.printToFile;
    memcpy(print->printToFileName, saved.printToFileName, sizeof saved.printToFileName);
}

TEST_F(ApiPrint, AreasInProportionalUnitsOnly) {
    PrintLibrary lib;
    // The second argument is the unit, and 0, the proportional one, is the only one taken here.
    EXPECT_EQ(IMPL_PrintAreaDocumentWindow(id_, 1, 0, 0, 1, 1, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_PrintAreaDocumentWindow(999999, 0, 0, 0, 1, 1, 0), VN_ERR_INVALID_DOCWIN);
    // Coordinates are parts of 100000 of the page: 50000 of 2400 units is 1200 across, and 100000
    // takes the full 1800 down.
    ASSERT_EQ(IMPL_PrintAreaDocumentWindow(id_, 0, 0, 0, 50000, 100000, 1), 0);
    ASSERT_EQ(g_printed.areas.size(), 1u);
    // 400 x 300 pixels at 200 dpi: 2400 x 1800 page units.
    EXPECT_EQ(g_printed.areas[0], (std::vector<int32_t>{0, 1200, 0, 1800, 1}));
}

TEST_F(ApiPrint, FaxArgumentsAndRefusals) {
    PrintLibrary lib;
    // A missing number is refused at once. The lines after it change one argument each: mode 3,
    // tile 2, resolution 3, watermark 2, and a range that ends at 12 in a ten-page document.
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, nullptr, 3, 0, 0, 1, 1, 0, 1, 1, 0, 0, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "1", 3, 0, 0, 3, 1, 0, 1, 1, 0, 0, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "1", 3, 0, 0, 1, 1, 2, 1, 1, 0, 0, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "1", 3, 0, 0, 1, 3, 0, 1, 1, 0, 0, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "1", 3, 0, 0, 1, 1, 0, 1, 1, 0, 2, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "1", 2, 3, 12, 1, 1, 0, 1, 1, 0, 0, "j"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FaxDocumentWindow(999999, "1", 3, 0, 0, 1, 1, 0, 1, 1, 0, 0, "j"), VN_ERR_INVALID_DOCWIN);
    EXPECT_TRUE(g_printed.faxes.empty());
    // Passes here, refused by the plug-in.
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, "555", 2, 0, 10, 1, 1, 0, 1, 1, 0, 0, "j"), VN_ERR_FAILURE);
    // 59 digits, one more than the library takes; the API does not check the length itself.
    EXPECT_EQ(IMPL_FaxDocumentWindow(id_, std::string(59, '1').c_str(), 3, 0, 0, 1, 1, 0, 1, 1, 0, 0, "j"),
              VN_ERR_FAILURE);
    ASSERT_EQ(IMPL_FaxDocumentWindow(id_, "555 0101", 2, 1, 10, 32, 2, -1, 7, 5, 1, 0, "j"), 0);
    // The two refused faxes were recorded too, so the accepted one is the third, at index 2.
    ASSERT_EQ(g_printed.faxes.size(), 3u);
    // Faxes have codes of their own to translate: mode 32 arrives as 512, scale 7 as 64 and
    // orientation 5 as 16. Resolution 2 and tile -1 stay unchanged.
    EXPECT_EQ(g_printed.faxes[2], (std::vector<int32_t>{2, 1, 10, 512, 2, -1, 64, 16, 1, 0}));
    EXPECT_EQ(g_printed.phones[2], "555 0101");
}

TEST_F(ApiPrint, PagesPerSheet) {
    int32_t n = 0;
    ASSERT_EQ(IMPL_GetPagesPerSheet(&n), 0);
    // The setting is shared by the whole process, and TearDown puts it back to 1, which is why 1
    // can be expected here whatever ran before.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(IMPL_SetPagesPerSheet(3), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetPagesPerSheet(4), 0);
    ASSERT_EQ(IMPL_GetPagesPerSheet(&n), 0);
    EXPECT_EQ(n, 4);
}

TEST_F(ApiPrint, RasterizeRecords) {
    // From here on each accepted call leaves one copied record in g_records, and a refused call
    // leaves none.
    API_SetRasterizeStepForTests(KeepRecord);
    OBJ_Object* page = nullptr;
    // Version 1: the threshold -100 to 100 read as 255 - (t + 100) * 255 / 200.
    for (const auto& [t, stored] : std::vector<std::pair<int32_t, int32_t>>{{0, 128}, {-100, 255}, {100, 0}}) {
        g_records.clear();
        ASSERT_EQ(IMPL_Rasterize(id_, 0, 1, 1, 0, t, 0, 0, 0, 0, 0, 0, &page, 1), 0);
        ASSERT_EQ(g_records.size(), 1u);
        // Integer division cuts the half: for 0, 100 * 255 / 200 is 127, and 255 - 127 gives 128.
        // The ends are exact, -100 giving 255 and 100 giving 0, so the scale runs backwards.
        EXPECT_EQ(g_records[0].conversionLevel, stored) << t;
        EXPECT_EQ(g_records[0].content, 0x40);
        EXPECT_EQ(g_records[0].colourMode, 1);
        // A resolution of 0 by 0 means none was asked for, and a size of 0 by 0 likewise leaves
        // the size mode at 255.
        EXPECT_EQ(g_records[0].explicitResolution, 0);
        EXPECT_EQ(g_records[0].sizeMode, 255);
    }
    g_records.clear();
    // Version 2: the threshold as given, a brightness, a resolution and a size.
    ASSERT_EQ(IMPL_Rasterize(id_, 0, 3, 1, 0, 200, 300, 300, 2, 8.5, 11, 1, &page, 2), 0);
    ASSERT_EQ(IMPL_Rasterize(id_, 0, 2, 2, 120, 0, 0, 0, 0, 0, 0, 0, &page, 2), 0);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].conversionLevel, 200);
    EXPECT_EQ(g_records[0].scope, 4);
    EXPECT_EQ(g_records[0].explicitResolution, 1);
    EXPECT_EQ(g_records[0].xres, 300.0);
    EXPECT_EQ(g_records[0].orientation, 2);
    // Giving a size switches the size mode from 255 to 254, and the width, height and unit are
    // then taken from the target.
    EXPECT_EQ(g_records[0].sizeMode, 254);
    EXPECT_EQ(g_records[0].target.width, 8.5);
    EXPECT_EQ(g_records[0].target.unit, 1);
    // With depth 2 the brightness lands in conversionMode, and the content becomes 0x20 where
    // depth 1 gave 0x40.
    EXPECT_EQ(g_records[1].conversionMode, 120);
    EXPECT_EQ(g_records[1].content, 0x20);
    // Every page for page -1.
    g_records.clear();
    // Page -1 overrides the scope of the merge type: type 3 gave scope 4 for page 0 above, but
    // here both type 8 and type 3 give scope 2.
    ASSERT_EQ(IMPL_Rasterize(id_, uint32_t(-1), 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, &page, 1), 0);
    ASSERT_EQ(IMPL_Rasterize(id_, uint32_t(-1), 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, &page, 1), 0);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].scope, 2);
    EXPECT_EQ(g_records[1].scope, 2);

    g_records.clear();
    // The calls run while the table is being built, so g_records has to be empty before this
    // point; the loop below only compares results already in hand.
    const struct {
        const char* what;
        int32_t got;
    } kRefused[] = {
        {"merge type 9", IMPL_Rasterize(id_, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, &page, 1)},
        {"depth 8", IMPL_Rasterize(id_, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, &page, 1)},
        {"v1 dither 2", IMPL_Rasterize(id_, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, &page, 1)},
        {"v1 threshold 101", IMPL_Rasterize(id_, 0, 1, 1, 0, 101, 0, 0, 0, 0, 0, 0, &page, 1)},
        {"v2 threshold 256", IMPL_Rasterize(id_, 0, 1, 1, 0, 256, 0, 0, 0, 0, 0, 0, &page, 2)},
        {"v2 brightness 151", IMPL_Rasterize(id_, 0, 1, 2, 151, 0, 0, 0, 0, 0, 0, 0, &page, 2)},
        {"resolution 300 by 0", IMPL_Rasterize(id_, 0, 1, 1, 0, 0, 300, 0, 0, 0, 0, 0, &page, 1)},
        {"orientation 7", IMPL_Rasterize(id_, 0, 1, 1, 0, 0, 0, 0, 7, 0, 0, 0, &page, 1)},
        {"width without height", IMPL_Rasterize(id_, 0, 1, 1, 0, 0, 0, 0, 0, 5, 0, 1, &page, 1)},
        {"size in pixels", IMPL_Rasterize(id_, 0, 1, 1, 0, 0, 0, 0, 0, 5, 5, 99, &page, 1)},
        {"merge resolution 300 by 0", IMPL_Merge(id_, 1, 300, 0, 0, 0, 32767, &page)},
        {"merge lighten 101", IMPL_Merge(id_, 1, 0, 0, 0, 0, 101, &page)},
        {"merge colour 2", IMPL_Merge(id_, 1, 0, 0, 2, 0, 32767, &page)},
        {"merge type 9", IMPL_Merge(id_, 9, 0, 0, 0, 0, 32767, &page)},
    };
    for (const auto& c : kRefused) EXPECT_EQ(c.got, VN_ERR_INVALID_PARAMETERS) << c.what;
    // Refusal comes before the step that would rasterize, so a bad argument never leads to a
    // half-filled record.
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(page, nullptr);
}

TEST_F(ApiPrint, MergeRecordsAndPageSizes) {
    API_SetRasterizeStepForTests(KeepRecord);
    OBJ_Object* page = nullptr;
    CSL_RasterizeRecord* setup = nullptr;
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id_, VX_HERE);
    // Asks the core for its own starting record, to learn the brightness a merge has when the
    // caller gives none. The record belongs to the caller, so the value is copied out before
    // RMM_Free.
    ASSERT_EQ(CSL_RasterizeSetup(docwin, PageOf(docwin), &setup, 0), 0);
    const int32_t brightness = setup->conversionMode;
    RMM_Free(setup);
    // The three calls differ on purpose: no brightness given, then a resolution with a brightness
    // of -40, then a type that also carries a page size.
    ASSERT_EQ(IMPL_Merge(id_, 1, 0, 0, 0, 1, 32767, &page), 0);
    ASSERT_EQ(IMPL_Merge(id_, 2, 200, 200, 1, 0, -40, &page), 0);
    ASSERT_EQ(IMPL_Merge(id_, 3 + 208, 0, 0, 0, 0, 32767, &page), 0);
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0].colourMode, 2);
    EXPECT_EQ(g_records[0].conversionMode, brightness) << "32767 keeps the set-up";
    EXPECT_EQ(g_records[1].colourMode, 4);
    // Any value but 32767 replaces the brightness of the set-up, and a negative one is stored with
    // its sign.
    EXPECT_EQ(g_records[1].conversionMode, -40);
    EXPECT_EQ(g_records[1].xres, 200.0);
    const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    ASSERT_NE(sizes, nullptr);
    // Type 3 + 208 must keep the scope of type 3, which is 4, and take its size from entry 12 of
    // the page size list.
    const CFG_PageSizeEntry& a3 = sizes->list[12];
    EXPECT_EQ(g_records[2].scope, 4);
    EXPECT_EQ(g_records[2].sizeMode, 254);
    EXPECT_EQ(g_records[2].target.width, a3.width);
    EXPECT_EQ(g_records[2].target.height, a3.height);
    EXPECT_EQ(g_records[2].target.unit, a3.unit);
    // Ties the index to a real paper size. If the list were reordered, the three comparisons above
    // could still agree, but this one would fail.
    EXPECT_NE(std::string(a3.name).find("A3"), std::string::npos) << a3.name;
}

} // namespace
