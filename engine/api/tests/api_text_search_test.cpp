// Text found, replaced and extracted on a real edit layer, and the window's one search.
#include "vector_fixture.h"

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/isl_search.h"

namespace {

using namespace vectortest;

// Puts texts on edit layers and runs the API's search, replace and extract calls over them,
// comparing counts, boxes, stored texts and written files. AddText builds and measures a text
// object, then attaches it to the fixture's layer or to a given one. A window keeps one search
// between calls, and a test follows it from page to page until a new pattern replaces it. The last
// test also forks a child that exits with its output file still open.
class ApiTextSearch : public VectorWindowTest {
protected:
    EEL_OBJECT* AddText(const char* s, double x, double y, OBJ_Object* layer = nullptr) {
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.text = Copy(s);
        snprintf(t->u.text.parms.fontName, 64, "%s", "Liberation Sans");
        t->u.text.parms.height = {MPL_UNIT_INCH, 0, 0.3};
        t->u.text.parms.width = {MPL_UNIT_INCH, 0, 0.15};
        t->u.text.anchor = {X(x), X(y)};
        t->flags = EEL_FLAGS_VIS;
        // The enclosing rectangle is worked out from the text, font, sizes and anchor, so these
        // are set first, and the object is measured before it joins a layer.
        EEL_CalcObjectMer(map_, t);
        if (layer) {
            // A given layer is reached through its edit data: the property yields the data object,
            // and its descriptor holds the root that takes the new object.
            EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
            EEL_AppendObject(d->root, t);
        } else {
            Place(t);
        }
        return t;
    }
};

TEST_F(ApiTextSearch, SearchAndReplaceOverALayer) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    EEL_OBJECT* one = AddText("banana", 1.0, 1.0);
    AddText("cherry pie", 2.0, 2.0);
    AddText("apple pie", 1.0, 3.0);
    const uint32_t w = Id(docwin_), layer = Id(layer_);
    int32_t count = -1, x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    int16_t type = -1;
    char found[64];
    // Only "banana" contains "nan", and a single match fills in the type, box and text. The text
    // is that of the whole element, not just the matched part, and the box is in 1/100000 of the
    // page, hence the limit on x2.
    ASSERT_EQ(IMPL_TextSearch(w, layer, 0, "nan", 0, &count, &type, &x1, &y1, &x2, &y2, sizeof found, found), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type, 12);
    EXPECT_STREQ(found, "banana");
    EXPECT_GT(x2, x1);
    EXPECT_GT(x1, 0);
    EXPECT_LT(x2, 100000);
    // Two matches: the count alone.
    ASSERT_EQ(IMPL_TextSearch(w, layer, 0, "pie", 0, &count, &type, &x1, &y1, &x2, &y2, sizeof found, found), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(type, 0);
    // The bitwise or is zero only when all four coordinates are, so one check shows that the
    // earlier box was cleared.
    EXPECT_EQ(x1 | y1 | x2 | y2, 0);
    EXPECT_STREQ(found, "");
    // A text cut to the caller's buffer.
    char small[4];
    // Room for 4 holds three characters and the terminator. The match is still delivered, but the
    // result is 2 instead of 0 to tell of the cut.
    EXPECT_EQ(IMPL_TextSearch(w, layer, 0, "nan", 0, &count, &type, &x1, &y1, &x2, &y2, sizeof small, small), 2);
    EXPECT_STREQ(small, "ban");
    EXPECT_EQ(IMPL_TextSearch(w, layer, 0, "", 0, &count, &type, &x1, &y1, &x2, &y2, 64, found),
              VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_TextSearch(w, 12345, 0, "a", 0, &count, &type, &x1, &y1, &x2, &y2, 64, found),
              VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_TextSearch(99999, layer, 0, "a", 0, &count, &type, &x1, &y1, &x2, &y2, 64, found),
              VN_ERR_INVALID_DOCWIN);

    // One letter by two, three times in one text: three characters longer, one element.
    int32_t changed = -1;
    ASSERT_EQ(IMPL_TextReplace(w, layer, 0, "a", "xy", 0, &changed), 0);
    EXPECT_EQ(changed, 2);   // banana and apple pie
    EXPECT_STREQ(one->u.text.text, "bxynxynxy");
    // "bxynxynxy" holds "nxy" twice and becomes "bxyNN". The count is 1 because it counts changed
    // elements, not replacements.
    ASSERT_EQ(IMPL_TextReplace(w, layer, 0, "nxy", "N", 0, &changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_STREQ(one->u.text.text, "bxyNN");
    EXPECT_EQ(IMPL_TextReplace(w, layer, 0, "a", nullptr, 0, &changed), VN_ERR_INVALID_PARAMETERS);

    // A replaced text stops at the work buffer.
    char out[2048];
    const std::string big(2000, 'a');
    // The buffer holds 2047 characters and a terminator. 1023 full replacements fill 2046, and the
    // 1024th fits with one b only, yet it is counted.
    EXPECT_EQ(API_ReplaceAll(big.c_str(), "a", "bb", out, sizeof out), 1024);
    EXPECT_EQ(strlen(out), 2047u);
    // Matches are taken from the left and do not overlap: the first two letters become b, and the
    // third is copied as it is.
    EXPECT_EQ(API_ReplaceAll("aaa", "aa", "b", out, sizeof out), 1);
    EXPECT_STREQ(out, "ba");
}

TEST_F(ApiTextSearch, TheWindowsSearchStepsThroughPages) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    AddText("needle one", 1.0, 1.0);
    // A second match on the second page's own edit layer.
    OBJ_Object* second = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_NEXT_PAGE, 0, 0));
    ASSERT_NE(second, nullptr);
    OBJ_Object* other = DOC_CreateNewLayer(3, 0);
    // The new layer has to belong to the page before its id can be made the window's active layer.
    ASSERT_EQ(OBJ_InsertObjectTrace(second, second, other, VX_HERE), 0);
    const uint32_t w = Id(docwin_);
    ASSERT_EQ(IMPL_GotoPageID(w, Id(second)), 0);
    ASSERT_EQ(IMPL_SetActiveLayer(w, Id(other), 1), 0);
    AddText("needle two", 1.0, 1.0, other);
    // Back to the first page, so that the search has to move the window by itself.
    ASSERT_EQ(IMPL_GotoPageID(w, Id(page_)), 0);

    // The last argument picks the step: 0 starts at the first match and 3 goes on to the next one,
    // while 4 is refused below.
    ASSERT_EQ(IMPL_FindTextMatch(w, "needle", 0, 0), 0);
    EXPECT_EQ(PageOf(docwin_), page_);
    ASSERT_EQ(IMPL_FindTextMatch(w, "needle", 0, 3), 0);
    EXPECT_EQ(PageOf(docwin_), second);
    // With an empty pattern the window's current search goes on. Both matches are used up here, so
    // the call reports that nothing was found and the window stays on its page.
    EXPECT_EQ(IMPL_FindTextMatch(w, "", 0, 3), VN_ERR_NOTFOUND);   // past the last
    EXPECT_EQ(PageOf(docwin_), second);
    EXPECT_EQ(IMPL_ShowTextMatch(w, 1), 0);
    EXPECT_EQ(IMPL_ShowTextMatch(w, 0), 0);
    // A new pattern closes the old search.
    ASSERT_EQ(IMPL_FindTextMatch(w, "one", 0, 0), 0);
    // The search object hangs on the window as a property, which is how its pattern can be read
    // back.
    EXPECT_STREQ(ISL_SearchGetPattern(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_TEXT_SEARCH))), "one");
    EXPECT_EQ(PageOf(docwin_), page_);
    EXPECT_EQ(IMPL_FindTextMatch(w, "one", 0, 4), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FindTextMatch(w, nullptr, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FindTextMatch(99999, "one", 0, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_ShowTextMatch(99999, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SearchHighLightText(99999, "x", 1, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_HighlightCADEntityCfg(1, 255, 1, 0.01, 500, 1), 0);
    // The call writes into the shared file defaults, not into a window, so the values are read
    // back from there.
    auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    EXPECT_EQ(file->cadEntityIndexingColour, 255u);
    EXPECT_EQ(file->cadEntityIndexingBlinkRate, 500);
}

TEST_F(ApiTextSearch, ExtractTextWritesAWholeFileOrNone) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    AddText("first line", 1.0, 1.0);
    AddText("second line", 1.0, 2.0);
    const std::string target = dir_ + "/text.txt";
    int32_t count = -1;
    ASSERT_EQ(IMPL_ExtractText(Id(layer_), target.c_str(), 0, &count), 0);
    EXPECT_EQ(count, 2);
    std::ifstream in(target);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(body.find("first line"), std::string::npos);
    EXPECT_NE(body.find("second line"), std::string::npos);
    EXPECT_EQ(IMPL_ExtractText(Id(layer_), "", 0, &count), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(IMPL_ExtractText(12345, target.c_str(), 0, &count), VN_ERR_INVALID_LAYER);
    count = 7;
    // A path that cannot be opened still returns 0; the count keeping its 7 is what tells the
    // caller that no file was written.
    EXPECT_EQ(IMPL_ExtractText(Id(layer_), (dir_ + "/missing/dir/t.txt").c_str(), 0, &count), 0);
    EXPECT_EQ(count, 7);   // nothing opened, nothing counted

    // A writer that dies midway leaves the target as it was: the file opened to write is a
    // temporary until it is closed.
    const std::string killed = dir_ + "/killed.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so neither the fixture's teardown nor the rest of the test run
    // happens a second time in the copied process.
    if (child == 0) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", "killed.txt");
        OBJ_Object* h = nullptr;
        // Exit code 3 tells the parent that the open failed. Without it, a missing target file
        // could pass for success although nothing had been written.
        if (FLR_OpenFile(&spec, FLR_WRITE, &h) != 0 || !h) _exit(3);
        FLR_Write(h, "partial", 7);
        _exit(0);   // killed before the close
    }
    int status = 0;
    // The parent waits for the child first, otherwise it could look for the file before the child
    // had written anything.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(killed));
}

} // namespace
