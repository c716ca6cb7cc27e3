// Symbols over a document window with an edit layer: the folder, the current symbol file,
// placing at proportional points and saving the selection, with stand-ins for the edit tools,
// the vector file hub's symbol entries and the options dialog.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/eel.h"
#include "vx/impl.h"

// Drives the engine's symbol calls on a live document window while plain functions, bound into
// numbered rows through RowBinder, take the place of the reader, writer, placer and options
// dialog. Those functions note what they were handed in the global g_heard, and the tests compare
// it with what they passed in. SetUp clears g_heard and opens a window with an edit layer that is
// not yet active, so placing and saving are refused until Activate has run. A binder has to stay
// in scope for as long as the calls that need its row.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using viwtest::RowBinder;
using viwtest::ViewWindowTest;

struct Heard {
    std::vector<std::pair<int32_t, int32_t>> placed;
    std::string read;
    // Starts with every bit set, so the later check that MSG_MODE_SHOW is clear cannot pass unless
    // ReadSymbol really ran.
    int32_t readMode = -1;
    int32_t optionsGroup = 0, optionsPage = 0;
    VXHANDLE optionsWindow = 0;
    // A test sets target before it saves, because WriteSymbol reads that path back in the middle
    // of its write.
    std::string target, seenDuringWrite, names;
    int32_t writeAnswer = 0;
} g_heard;

// A file that cannot be opened yields an empty string, the same as an empty file;
// SavingTheSelection relies on this for a target that does not exist yet.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t Permit(void*, void*, void*, int32_t, int32_t) { return 1; }
// The returned pointer merely has to be non-null to report success; it points at no object and
// must not be dereferenced.
void* PlaceSymbol(void*, void*, void*, int32_t x, int32_t y) {
    g_heard.placed.push_back({x, y});
    return reinterpret_cast<void*>(1);
}
// The mode is sampled inside the call because the caller has restored it by the time the test can
// look.
int32_t ReadSymbol(FLR_FileSpec* spec, int32_t) {
    g_heard.read = std::string(spec->folder) + "|" + spec->name;
    g_heard.readMode = MSG_GetCurMode();
    return 0;
}
// Writes in two parts, 4 bytes and then 6, so the target can be sampled while the new content is
// half written. With nothing selected it returns before the first byte and leaves seenDuringWrite
// as it was.
int32_t WriteSymbol(OBJ_Object* layer, OBJ_Object* handle, const char* name, const char* description) {
    g_heard.names = std::string(name) + "|" + description;
    if (!EEL_ObjectsSelected(layer)) return -1;
    FLR_Write(handle, "NEW ", 4);
    // A kill now: the target still holds what it held before the save.
    g_heard.seenDuringWrite = Slurp(g_heard.target);
    FLR_Write(handle, "SYMBOL", 6);
    return g_heard.writeAnswer;
}
int32_t Options(VXLPARAM, const COM_GUI* gui, int32_t group, int32_t page) {
    g_heard.optionsWindow = gui ? gui->hwnd : 0;
    g_heard.optionsGroup = group, g_heard.optionsPage = page;
    return 1;
}

class ApiSymbols : public ViewWindowTest {
protected:
    // A skip returns from here at once and the test body does not run, but TearDown still does, so
    // the members may still be 0 or null there.
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        if (!viwtest::InstallElements()) GTEST_SKIP() << "element library missing";
        g_heard = Heard{};
        // The folder has to exist before the page is made in it.
        std::filesystem::create_directories(dir_);
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, viwtest::FaxPage(dir_, "page").c_str(), 1, &count, &docwin_), 0);
        docwinObject_ = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
        page_ = PageOf(docwinObject_);
        ASSERT_NE(page_, nullptr);
        ASSERT_EQ(DOC_LoadAllData(page_), 0);
        layer_ = DOC_CreateNewLayer(2, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, page_, layer_, VX_HERE), 0);
        layerID_ = OBJ_GetObjectIDTrace(layer_, VX_HERE);
    }
    void TearDown() override {
        ViewWindowTest::TearDown();
        API_InstallEngineRecord();
    }
    // A failed ASSERT leaves this helper but not the test that called it, which carries on with no
    // active layer.
    void Activate() { ASSERT_EQ(IMPL_SetActiveLayer(docwin_, layerID_, 1), 0); }
    void SelectALine() {
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(d, nullptr);
        EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
        ASSERT_NE(line, nullptr);
        // EEL_FLAGS_SEL is what makes the line count as selected; it needs no coordinates, since
        // WriteSymbol asks just whether something is selected.
        line->flags = EEL_FLAGS_VIS | EEL_FLAGS_SEL;
        EEL_AppendObject(d->root, line);
    }
    uint32_t docwin_ = 0, layerID_ = 0;
    OBJ_Object* docwinObject_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
};

TEST_F(ApiSymbols, TheSymbolFolder) {
    // This path exists but is a file, so it tests more than existence, unlike the missing folder
    // below.
    const std::string file = dir_ + "/page.tif";
    EXPECT_EQ(IMPL_SetSymbolDir(file.c_str()), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetSymbolDir(""), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetSymbolDir((dir_ + "/none").c_str()), VN_ERR_INVALID_DIRECTORY);
    ASSERT_EQ(IMPL_SetSymbolDir(dir_.c_str()), 0);
    char b[600];
    ASSERT_EQ(IMPL_GetSymbolDir(b, sizeof b), 0);
    EXPECT_EQ(std::string(b), dir_);
    // Four bytes hold three characters and the terminator: a folder "/tmp/a" would come back as
    // "/tm" with a warning, whereas a size of 0 is an error.
    char cut[4];
    EXPECT_EQ(IMPL_GetSymbolDir(cut, sizeof cut), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(cut), dir_.substr(0, 3));
    EXPECT_EQ(IMPL_GetSymbolDir(b, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_RefreshSymbolPalette(), 0);
}

TEST_F(ApiSymbols, TheCurrentSymbolFile) {
    RowBinder hub(0, "VX_efl_symbols.dll", {{"iEFL_ReadSymbol", reinterpret_cast<void*>(&ReadSymbol)}});
    RowBinder dialogs(17, "VX_cdl_symbols.dll", {{"iCDL_Options", reinterpret_cast<void*>(&Options)}});
    // No name: the options dialog opens on its symbol page over the frame.
    EXPECT_EQ(IMPL_SetSymbolFilename(""), 0);
    EXPECT_EQ(g_heard.optionsWindow, frame_);
    EXPECT_EQ(g_heard.optionsGroup, 4);
    EXPECT_EQ(g_heard.optionsPage, 2);
    EXPECT_EQ(IMPL_SetSymbolFilename((dir_ + "/none.sbl").c_str()), VN_ERR_FILE_NO_EXIST);
    const std::string symbol = dir_ + "/arrow.sbl";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the engine looks for it.
    std::ofstream(symbol) << "symbol";
    // Boxes are switched on first; otherwise the check that they are off during the read would
    // prove nothing.
    ASSERT_EQ(MSG_Login((dir_ + "/engine.log").c_str(), MSG_MODE_SHOW | MSG_MODE_LOG), 0);
    const int32_t mode = MSG_GetCurMode();
    ASSERT_EQ(IMPL_SetSymbolFilename(symbol.c_str()), 0);
    EXPECT_EQ(g_heard.read, dir_ + "|arrow.sbl");
    EXPECT_EQ(g_heard.readMode & MSG_MODE_SHOW, 0) << "no boxes while it reads";
    EXPECT_EQ(MSG_GetCurMode(), mode) << "the mode comes back";
    MSG_Logout();
}

TEST_F(ApiSymbols, PlacingAtProportionalPoints) {
    RowBinder tools(43, "VX_mark_symbols.dll",
                    {{"iEDT_CheckPermsByTool", reinterpret_cast<void*>(&Permit)},
                     {"iEDT_PlaceSymbol", reinterpret_cast<void*>(&PlaceSymbol)}});
    EXPECT_EQ(IMPL_PlaceSymbol(docwin_, 0, 50000, 50000), VN_ERR_NO_ACTIVE_EDIT);
    EXPECT_EQ(IMPL_PlaceSymbol(987654, 0, 50000, 50000), VN_ERR_INVALID_DOCWIN);
    Activate();
    EXPECT_EQ(IMPL_PlaceSymbol(docwin_, 1, 50000, 50000), VN_ERR_INVALID_PARAMETERS);
    // The refused calls must be stopped before they reach the placing function, not merely answer
    // with an error.
    EXPECT_TRUE(g_heard.placed.empty());
    // Coordinates run from 0 to 100000 across the page, so these two calls give opposite corners
    // and 50000 is halfway.
    ASSERT_EQ(IMPL_PlaceSymbol(docwin_, 0, 0, 0), 0);
    ASSERT_EQ(IMPL_PlaceSymbol(docwin_, 0, 100000, 100000), 0);
    ASSERT_EQ(IMPL_PlaceSymbol(0, 0, 50000, 50000), 0) << "0: the active window";
    ASSERT_EQ(g_heard.placed.size(), 3u);
    const auto [x0, y0] = g_heard.placed[0];
    const auto [x1, y1] = g_heard.placed[1];
    const auto [xc, yc] = g_heard.placed[2];
    EXPECT_NE(x0, x1);
    EXPECT_NE(y0, y1);
    // With corners at 10 and 211 the midpoint is 221 / 2 = 110, and 109 to 111 pass, which leaves
    // room for rounding. The sum is taken in 64 bits so that two large int32 values cannot
    // overflow.
    EXPECT_NEAR(xc, (int64_t(x0) + x1) / 2, 1) << "the centre of the shown page";
    EXPECT_NEAR(yc, (int64_t(y0) + y1) / 2, 1);
}

TEST_F(ApiSymbols, SavingTheSelection) {
    RowBinder tools(43, "VX_mark_symbols2.dll", {{"iEDT_CheckPermsByTool", reinterpret_cast<void*>(&Permit)}});
    RowBinder hub(0, "VX_efl_symbols2.dll",
                  {{"iEFL_WriteSelectedObjectsAsSymbol", reinterpret_cast<void*>(&WriteSymbol)}});
    g_heard.target = dir_ + "/saved.sbl";
    std::ofstream(g_heard.target) << "OLD";
    EXPECT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), "label"), VN_ERR_NO_ACTIVE_EDIT);
    Activate();
    // The layer's ID names a live object, so this shows that the kind of object is checked and not
    // just whether the ID exists.
    EXPECT_EQ(IMPL_SaveSymbol(layerID_, g_heard.target.c_str(), "label"), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), nullptr), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), "label"), VN_ERR_FAILURE) << "nothing selected";
    EXPECT_EQ(Slurp(g_heard.target), "OLD");

    SelectALine();
    ASSERT_EQ(EEL_ObjectsSelected(layer_), 1);
    ASSERT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), "label"), 0);
    EXPECT_EQ(g_heard.names, "label|label");
    EXPECT_EQ(g_heard.seenDuringWrite, "OLD") << "the old file stays until the new one is whole";
    EXPECT_EQ(Slurp(g_heard.target), "NEW SYMBOL");
    // A writer that fails keeps the old file whole.
    g_heard.writeAnswer = -1;
    std::ofstream(g_heard.target) << "OLD";
    // WriteSymbol has written all ten bytes before it answers -1, so the engine must heed the
    // answer and not the amount written.
    EXPECT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), "label"), VN_ERR_FAILURE);
    EXPECT_EQ(Slurp(g_heard.target), "OLD");
    g_heard.writeAnswer = 0;

    // A new file: during the write there is none yet.
    g_heard.target = dir_ + "/fresh.sbl";
    ASSERT_EQ(IMPL_SaveSymbol(docwin_, g_heard.target.c_str(), "x"), 0);
    // The failed save before this left "OLD" here, so an empty string shows that the writer ran
    // again and found no target.
    EXPECT_EQ(g_heard.seenDuringWrite, "");
    EXPECT_EQ(Slurp(g_heard.target), "NEW SYMBOL");
    EXPECT_EQ(IMPL_SaveSymbol(docwin_, (dir_ + "/no/such/folder/x.sbl").c_str(), "x"), VN_ERR_INVALID_FILENAME);
}

} // namespace
