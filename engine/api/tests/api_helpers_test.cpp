// Argument helpers, units, menu paths and command status.
#include "apitest.h"

#include <filesystem>
#include <fstream>

#include "vx/api.h"
#include "vx/csl.h"
#include "vx/impl.h"
#include "vx/mpl.h"

#include "impl/api_units.h"

namespace {

using Helpers = ApiTest;

// The checked converters report a bad text by their result; the lenient ones at the end answer
// with a number and no error.
TEST_F(Helpers, NumberTextsAreCheckedBeforeTheyAreConverted) {
    // Spaces around a number are skipped but not inside it, so 1 2 fails. An empty text counts as
    // 0 while three spaces are refused, and a lone + passes the check and converts to 0.
    const struct {
        const char* text;
        int32_t result, value;   // value only when result is 0
    } ints[] = {{" -12  ", 0, -12}, {"1 2", -1, 0}, {"", 0, 0}, {nullptr, -1, 0}, {"+", 0, 0},
                {"3.5", -1, 0},    {"   ", -1, 0}, {"12a", -1, 0}, {"--1", -1, 0}, {"007", 0, 7}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text ? c.text : "NULL");
        int32_t v = 99;
        EXPECT_EQ(API_TextToInt(&v, c.text), c.result);
        EXPECT_EQ(v, c.result == 0 ? c.value : 99) << "a failed conversion leaves the value";
        int32_t l = 99;
        EXPECT_EQ(API_TextToLong(&l, c.text), c.result);
    }
    const struct {
        const char* text;
        int32_t result;
        double value;
    } reals[] = {{"3.5", 0, 3.5}, {" -0.25 ", 0, -0.25}, {"1.2.3", -1, 0}, {".", 0, 0}, {"", 0, 0}, {"1 .5", -1, 0}};
    for (const auto& c : reals) {
        SCOPED_TRACE(c.text);
        double v = 99;
        EXPECT_EQ(API_TextToReal(&v, c.text), c.result);
        EXPECT_DOUBLE_EQ(v, c.result == 0 ? c.value : 99);
    }
    EXPECT_EQ(API_TextToLongOrZero("x"), 0);
    EXPECT_EQ(API_TextToLongOrZero(" 42"), 42);
    EXPECT_DOUBLE_EQ(API_TextToRealLoose("2.5 steps"), 2.5);
    EXPECT_DOUBLE_EQ(API_TextToRealLoose("steps"), 0.0);
}

TEST_F(Helpers, BoundedCopiesWarnWhenCutAndRefuseARoomlessBuffer) {
    char b[8];
    // The fill shows how far a copy went: with size 5 the zero lands in b[4], and b[5] must still
    // be x.
    memset(b, 'x', sizeof b);
    EXPECT_EQ(API_CopyText(b, 6, "abcde"), 0);
    EXPECT_STREQ(b, "abcde");
    memset(b, 'x', sizeof b);
    EXPECT_EQ(API_CopyText(b, 5, "abcde"), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(b, "abcd");
    EXPECT_EQ(b[5], 'x');
    memset(b, 'x', sizeof b);
    EXPECT_EQ(API_CopyText(b, 0, "abcde"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(b[0], 'x') << "no room for a terminator: nothing written";
    // The error texts go the same way: 12 characters into 12 and 13 bytes.
    const char* twelve = "twelve chars";
    char c[13];
    EXPECT_EQ(API_CopyText(c, 12, twelve), 2);
    EXPECT_EQ(strlen(c), 11u);
    EXPECT_EQ(API_CopyText(c, 13, twelve), 0);
    EXPECT_STREQ(c, twelve);

    unsigned char d[4] = {0, 0, 0, 0};
    const unsigned char s[6] = {1, 2, 3, 4, 5, 6};
    int32_t n = -1;
    EXPECT_EQ(API_CopyBytes(d, &n, 4, s, 3), 0);
    EXPECT_EQ(n, 3);
    // A full buffer is taken as a possible cut: 4 bytes into 4 are copied whole and still warn, so
    // a caller who wants a plain 0 needs one byte more than the data. The count gives the bytes
    // copied, 4 also when 6 were offered.
    EXPECT_EQ(API_CopyBytes(d, &n, 4, s, 4), VN_WARN_BUFFER_TOO_SMALL) << "equal to the size still warns";
    EXPECT_EQ(n, 4);
    EXPECT_EQ(API_CopyBytes(d, &n, 4, s, 6), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(d[3], 4);
}

TEST_F(Helpers, FileNamesAndFoldersAgainstRealLongNames) {
    // A folder of 250 characters and a file of 255 (the longest the system makes) inside.
    std::string folder = std::filesystem::absolute(dir_).string() + "/";
    // Leaves at least 51 characters for the new part and at most 250, so the folder name stays
    // within what the system allows.
    ASSERT_LT(folder.size(), 200u);
    folder += std::string(250 - folder.size(), 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The path has 250 + 1 + 255 = 506 characters, so both its length and its last part are within
    // the limits.
    const std::string name256 = folder + "/" + std::string(255, 'f');
    std::ofstream(name256) << "x";
    ASSERT_TRUE(std::filesystem::exists(name256));
    EXPECT_EQ(API_CheckFileName(name256.c_str(), 1), 0);
    EXPECT_EQ(API_CheckExistingFileName(name256.c_str()), 0);
    // 250 + 1 + 257 = 508 is still below 513, so it is the length of the part that gets this name
    // refused.
    const std::string name257 = folder + "/" + std::string(257, 'f');
    EXPECT_EQ(API_CheckFileName(name257.c_str(), 0), VN_ERR_INVALID_FILENAME) << "a part of 257";
    EXPECT_EQ(API_CheckFileName((folder + "/" + std::string(256, 'f')).c_str(), 0), 0) << "a part of 256";
    // With 0 the name is checked for its form alone; with 1 the file must be there too.
    EXPECT_EQ(API_CheckFileName((folder + "/missing").c_str(), 0), 0);
    EXPECT_EQ(API_CheckFileName((folder + "/missing").c_str(), 1), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(API_CheckExistingFileName((folder + "\\missing").c_str()), VN_ERR_FILE_NO_EXIST);
    // Whole names of 513 and 514 characters (a folder part too long to split anyway).
    const std::string n513 = "/" + std::string(255, 'a') + "/" + std::string(256, 'b');
    ASSERT_EQ(n513.size(), 513u);
    EXPECT_EQ(API_CheckFileName(n513.c_str(), 0), 0);
    // Stricter than API_CheckFileName, which has just accepted the same 513 characters.
    EXPECT_EQ(API_CheckExistingFileName(n513.c_str()), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(API_CheckFileName((n513 + "c").c_str(), 0), VN_ERR_INVALID_FILENAME);
    // "\" splits like "/".
    const std::string back = "C:\\" + std::string(257, 'g');
    EXPECT_EQ(API_CheckFileName(back.c_str(), 0), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(API_CheckFileName(nullptr, 0), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(API_CheckFileName("", 0), VN_ERR_INVALID_FILENAME);

    EXPECT_EQ(API_CheckDirectory(folder.c_str()), 0);
    EXPECT_EQ(API_CheckDirectory(name256.c_str()), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(API_CheckDirectory(""), VN_ERR_INVALID_DIRECTORY);
    std::string deep = folder + "/" + std::string(300, 'e');
    EXPECT_EQ(API_CheckDirectory(deep.c_str()), VN_ERR_INVALID_DIRECTORY);
}

TEST_F(Helpers, UnitLookupsAndValueConversions) {
    // Each row puts the same unit and mask through both directions, which need not agree; -1 means
    // that the mask allows no counterpart. Unit 13 gives -1 under 4351 but 0 under 0x273B below,
    // so the mask decides and not the unit alone.
    const struct {
        int32_t unit, mask, from, to;   // from: API to engine; to: engine to API
    } cases[] = {{12, 0x0800, 2, -1}, {3, 1851, -1, 5}, {1, 255, 1, 1}, {0, 0x273B, 13, -1},
                 {13, 4351, 12, -1}, {2, 2, 2, 2}, {14, 0x4000, 14, 14}, {99, 0xFFFF, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(IMPL_ConvertUnitsFromAPI(c.unit, c.mask), c.from);
        EXPECT_EQ(IMPL_ConvertUnitsToAPI(c.unit, c.mask), c.to);
    }
    EXPECT_EQ(IMPL_ConvertUnitsToAPI(13, 0x273B), 0);
    // 0x273F differs from the 0x273B in the table only by the bit 0x0004, and this bit turns the
    // answer for unit 0 from -1 to 3.
    EXPECT_EQ(IMPL_ConvertUnitsToAPI(0, 0x273F), 3);

    double v = -1;
    EXPECT_EQ(IUTL_UnitConversion(VN_UNITS_MM, 12.5, VN_UNITS_MM, &v), 0);
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_EQ(IUTL_UnitConversion(VN_UNITS_INCH, 2, VN_UNITS_MM, &v), 0);
    EXPECT_NEAR(v, 50.8, 1e-9);
    for (int32_t bad : {0, 9}) {
        v = -1;
        EXPECT_EQ(IUTL_UnitConversion(bad, 1, VN_UNITS_INCH, &v), VN_ERR_INVALID_UNITS);
        EXPECT_EQ(IUTL_UnitConversion(VN_UNITS_INCH, 1, bad, &v), VN_ERR_INVALID_UNITS);
        EXPECT_EQ(v, -1);
    }
}

TEST_F(Helpers, RectanglesInApiUnitsStopAtTheCoordinateBound) {
    // One inch is 1,200 page units: 873.8125 * 1200 is 1,048,575, the largest value taken.
    // 873.8126 gives 1,048,575.12, which would fit if it were cut to a whole number first, so the
    // bound is tested on the uncut value.
    const struct {
        double edge;
        int32_t unit, result, pageUnits;
    } cases[] = {{873.8125, VN_UNITS_INCH, 0, 1048575}, {873.8126, VN_UNITS_INCH, VN_ERR_INVALID_COORDINATE, 0},
                 {-873.8125, VN_UNITS_INCH, 0, -1048575}, {1, VN_UNITS_FT, 0, 14400},
                 {1, VN_UNITS_PIXEL, VN_ERR_INVALID_UNITS, 0}, {1, VN_UNITS_PROPORTIONAL, VN_ERR_INVALID_UNITS, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        MPL_Rect r{7, 7, 7, 7};
        EXPECT_EQ(IUTL_RectFromAPIUnits(&r, 0, 0, c.edge, 1, c.unit, 0), c.result);
        EXPECT_EQ(r.x2, c.result == 0 ? c.pageUnits : 7) << "written only on success";
    }
    MPL_Rect r{};
    ASSERT_EQ(IUTL_RectFromAPIUnits(&r, 1, 2, 3, 4, VN_UNITS_INCH, 1), 0);
    EXPECT_EQ(r.x1, 1200);
    EXPECT_EQ(r.x2, 3600);
    EXPECT_EQ(r.y1, -2400) << "orientation 1 turns y over";
    EXPECT_EQ(r.y2, -4800);
    double a, b, c2, d;
    ASSERT_EQ(IUTL_RectToAPIUnits(&a, &b, &c2, &d, &r, VN_UNITS_INCH, 1), 0);
    EXPECT_DOUBLE_EQ(a, 1);
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_DOUBLE_EQ(d, 4);
}

TEST_F(Helpers, ProportionalRectanglesRoundHalvesAwayFromZero) {
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer, VX_HERE), 0);
    int32_t extent[4] = {0, 1000, 0, 10};
    ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(extent));
    // A proportional value of 100,000 is the whole extent. 99960 gives 999.6 of 1000 and 9.996 of
    // 10, which round to 1000 and 10; 55 gives 0.55 and rounds to 1, 45 gives 0.45 and falls to 0.
    // The negative row mirrors the positive one.
    const struct {
        int32_t value, x, y;
    } cases[] = {{99960, 1000, 10}, {-99960, -1000, -10}, {50000, 500, 5}, {15, 0, 0}, {5, 0, 0}, {45, 0, 0}, {55, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        MPL_Rect r{};
        ASSERT_EQ(IUTL_RectFromProportional(&r, page, c.value, c.value, c.value, c.value, 0), 0);
        EXPECT_EQ(r.x1, c.x);
        EXPECT_EQ(r.y1, c.y);
    }
    // Without a width each value is taken times 4,096.
    int32_t flat[4] = {0, 0, 0, 10};
    ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(flat));
    MPL_Rect r{};
    // y is multiplied too, although the height is still 10: the width alone decides.
    ASSERT_EQ(IUTL_RectFromProportional(&r, page, 1, 2, 3, 4, 0), 0);
    EXPECT_EQ(r.x1, 4096);
    EXPECT_EQ(r.y1, 8192);
    EXPECT_EQ(r.x2, 12288);
    EXPECT_EQ(r.y2, 16384);
    EXPECT_EQ(IUTL_RectFromProportional(&r, nullptr, 1, 2, 3, 4, 0), VN_ERR_INVALID_OBJECT);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(Helpers, PageAndLayerIdsBelow1024ArePositions) {
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_Object* first = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    OBJ_Object* second = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, first, VX_HERE), 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, first, second, VX_HERE), 0);
    const uint32_t pageId = OBJ_GetObjectIDTrace(page, VX_HERE);
    const uint32_t layerId = OBJ_GetObjectIDTrace(second, VX_HERE);
    // A smaller id would be read as a position, and the lookups by id below would test something
    // else.
    ASSERT_GE(pageId, 1024u);
    EXPECT_EQ(API_PageFromID(pageId), page);
    EXPECT_EQ(API_PageFromID(2), nullptr);
    EXPECT_EQ(API_PageFromID(layerId), nullptr);
    EXPECT_EQ(API_PageFromIDs(0, pageId), page) << "a page id answers whatever the window";
    EXPECT_EQ(API_LayerOfPage(page, 1), first);
    EXPECT_EQ(API_LayerOfPage(page, 2), second);
    EXPECT_EQ(API_LayerOfPage(page, layerId), second);
    // An id of an object that is not a layer finds nothing, and positions start at 1, so 0 finds
    // nothing either.
    EXPECT_EQ(API_LayerOfPage(page, pageId), nullptr);
    EXPECT_EQ(API_LayerOfPage(page, 0), nullptr);
    EXPECT_EQ(API_LayerFromID(layerId), second);
    EXPECT_EQ(API_DocumentFromID(0), nullptr);
    EXPECT_EQ(API_DocwinFromID(0), nullptr) << "no window open";
    EXPECT_EQ(API_ChildNumber(second), API_ChildNumber(first) + 1);
    // Starts out non-null, so the null seen afterwards was written by the failing call.
    OBJ_Object* none = reinterpret_cast<OBJ_Object*>(1);
    EXPECT_EQ(API_FirstDocwinOfDocumentID(&none, 0), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(API_CheckLocation(0), 1);
    EXPECT_EQ(API_CheckLocation(5), 0);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(Helpers, MenuPathsTranslateBothWaysWithoutOverflow) {
    char out[64];
    // The answer is the length without the terminator: 102 becomes 1026, 1 becomes -2 and 205
    // becomes 1129, 12 characters with the separators. Hence 12 bytes are refused below and 13
    // would be needed.
    ASSERT_EQ(API_TranslateMenuPathFromAPI("102.1,205", out, sizeof out), 12);
    EXPECT_STREQ(out, "1026.-2,1129");
    ASSERT_GE(API_TranslateMenuPathToAPI("1026.-2,1129", out, sizeof out), 0);
    EXPECT_STREQ(out, "102.1,205");
    EXPECT_EQ(API_TranslateMenuPathFromAPI("102.99", out, sizeof out), -1) << "99 has no engine id";
    EXPECT_EQ(API_TranslateMenuPathFromAPI("102;205", out, sizeof out), -1);
    EXPECT_EQ(API_TranslateMenuPathFromAPI("102.1,205", out, 12), -1) << "no room for the terminator";
    // Two hundred items, each growing from three characters to four or five.
    std::string path;
    // Alternates 100 and 1, which makes 599 characters with the commas. As 1024 and -2 they grow
    // to 799, so a buffer sized from the input would be too small.
    for (int i = 0; i < 200; ++i) path += (i ? "," : "") + std::string(i % 2 ? "1" : "100");
    std::string big(2000, '\0');
    const int32_t n = API_TranslateMenuPathFromAPI(path.c_str(), big.data(), int32_t(big.size()));
    ASSERT_GT(n, int32_t(path.size()));
    EXPECT_EQ(big.compare(0, 8, "1024,-2,"), 0);
    // A menu path that grows past the work buffers of its own length is still refused whole.
    EXPECT_EQ(IMPL_DeleteMenuItem(1, path.c_str()), VN_ERR_FAILURE) << "no UI configuration loaded";
    EXPECT_EQ(IMPL_DeleteMenuItem(7, path.c_str()), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_DeleteMenuItem(1, ""), VN_ERR_INVALID_MENU_ID);
    EXPECT_EQ(IMPL_DeleteMenuItem(1, "99"), VN_ERR_INVALID_MENU_ID);
}

TEST_F(Helpers, CommandStatusChecksComeFirst) {
    // 102 is a known command here, so it is the status 16 that is refused. The next call has the
    // same status with an unknown command, and the command error comes first.
    EXPECT_EQ(IMPL_SetCommandStatus(102, 0, 16, 1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetCommandStatus(99, 0, 16, 1), VN_ERR_INVALID_CMD_ID) << "the first failing check decides";
    EXPECT_EQ(IMPL_SetCommandStatus(102, 0, VN_UI_CHECKED, 1), 0) << "checked alone on a built-in does nothing";
    EXPECT_EQ(IMPL_GetCommandStatus(99, 0), VN_ERR_INVALID_CMD_ID);
    EXPECT_EQ(IMPL_AddMenuItem(7, 102, 4, nullptr, 1), VN_ERR_INVALID_PARAMETERS);
    char small[4];
    EXPECT_EQ(IMPL_GetMenuDefinition(small, 0, 1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetMenuDefinition(small, sizeof small, 7), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(Helpers, CommandStatusGoesThroughTheCoresCommandOverrides) {
    ASSERT_EQ(CSL_CreateCommandList(), 0);
    // From here each call has one bad argument: the item type, the path, then the last number.
    EXPECT_EQ(IMPL_AddMenuItem(1, 102, 7, nullptr, 1), VN_ERR_INVALID_PARAMETERS) << "a known command, item type 7";
    EXPECT_EQ(IMPL_AddMenuItem(1, 102, 4, "102.99", 1), VN_ERR_INVALID_MENU_ID);
    EXPECT_EQ(IMPL_AddMenuItem(1, 102, 4, nullptr, 5), VN_ERR_INVALID_PARAMETERS);
    // The rows run in order on the same command, so the last one shows that enabling also takes
    // back the removal of the row before.
    const struct {
        int32_t set, get;
    } cases[] = {{VN_UI_GREYED, VN_UI_GREYED}, {VN_UI_ENABLED, VN_UI_ENABLED},
                 // The core reports a removed command as removed alone: not enabled.
                 {VN_UI_ENABLED | VN_UI_REMOVED, VN_UI_GREYED | VN_UI_REMOVED}, {VN_UI_ENABLED, VN_UI_ENABLED}};
    for (int32_t property : {0, 16}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "property " << property << " status " << c.set);
            EXPECT_EQ(IMPL_SetCommandStatus(102, property, c.set, 1), 0);
            EXPECT_EQ(IMPL_GetCommandStatus(102, property), c.get);
        }
    }
    CSL_DestroyCommandList();
}

TEST_F(Helpers, AMenuDefinitionTheCoreCouldNotWriteCountsNothingAndWarns) {
    // Without a compiled UI configuration the core writes no item: the count is of what it
    // wrote, the answer the warning, and nothing goes past the caller's buffer.
    char small[16];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(IMPL_GetMenuDefinition(small, 8, 1), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "0,");
    EXPECT_EQ(small[8], 'x');
    char one[1] = {'x'};
    // One byte has room for the terminator alone.
    EXPECT_EQ(IMPL_GetMenuDefinition(one, 1, 1), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(one[0], '\0');
}

} // namespace
