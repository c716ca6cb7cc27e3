// The raster tools on the view's page: the auto-deskew road, report against report and
// unlist, the data turns, mirror and negative beside ImageMagick's, and the interactive
// deskew's measured angle.
#include <cstdlib>

#include "edit_fixture.h"
#include "os/journal.h"

namespace edittest {

namespace {

// The tests show a TIFF in the view, call the raster tools of the bound edit control and compare
// the return code, the NewestPageID events and the workspace count with what each tool should
// leave behind. Where only the choice of routine matters, entries of Engine() are replaced by
// lambdas; these capture nothing, so they report through static variables. The fixture resets the
// entries before and after a test, which keeps one test's replacements out of the next. Results
// that need real pixels are saved and measured or compared through ImageMagick.
int g_paints = 0;
win::HWND g_watched = 0;
// Paints of other windows, such as the frame around the view, are left out, so the count speaks
// for the view's window alone.
void CountPaint(win::HWND w) {
    if (w == g_watched) ++g_paints;
}

} // namespace

TEST_F(EditTest, AutoDeskewMakesAnUnlistedRevisionWithoutSkewAndTheViewRepaints) {
    Show(TextPage("skewed", 2.5));
    ASSERT_NE(Of(edit_)->Docwin(), nullptr) << "the view's window, found through the engine";
    EXPECT_EQ(Of(edit_)->Docwin(), Docwin());
    OBJ_Object* before = Shown();
    // The baseline is taken after Show, so whatever opening the document listed is already in it.
    const int32_t listed = CFG_GetNumInWorkspace();
    g_watched = Control(view_)->ControlWindow();
    // Zeroed before the hook goes in, so paints from opening the page do not count as the repaint
    // after the deskew.
    g_paints = 0;
    win::SetPaintHook(CountPaint);

    ASSERT_EQ(Tools()->DeskewAuto(), S_OK);
    // Messages are pumped while the hook is still installed; a repaint that was only queued by the
    // deskew would otherwise be missed.
    win::PumpMessages();
    win::SetPaintHook(nullptr);

    // Stops the test here when there is no event, because both event vectors are indexed below.
    ASSERT_EQ(events_.size(), 1u);
    OBJ_Object* made = Object(events_[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(made, __FILE__, __LINE__), OBJ_TYPE_PAGE);
    EXPECT_NE(made, before);
    // This count was recorded inside the event handler, so it proves the order; the next check
    // proves only the final state.
    EXPECT_EQ(workspaceAtEvent_[0], listed) << "the revision left the list before the event";
    EXPECT_EQ(CFG_GetNumInWorkspace(), listed);
    EXPECT_GE(g_paints, 1);
    EXPECT_EQ(Of(edit_)->RevisionsHeld(), 1u);
    // The page went in turned by 2.5 degrees, so a residue within 0.1 means the skew was really
    // removed and not just that a new page exists.
    EXPECT_NEAR(Skew(Save(events_[0], "deskewed.tif")), 0.0, 0.1);
}

// A straight page gives the engine nothing to do: no revision, and not S_OK, which the
// application reads as its deskew warning.
TEST_F(EditTest, AutoDeskewOfAStraightPageAnswersSFalse) {
    Show(TextPage("straight", 0.0));
    os::journal::Clear();
    EXPECT_EQ(Tools()->DeskewAuto(), S_FALSE);
    EXPECT_TRUE(events_.empty());
}

// Which members take their new revision out of the workspace list before the event.
TEST_F(EditTest, BannerAndStampKeepTheirRevisionListedTheOthersUnlistIt) {
    Show(Tiff("page", 1));
    // Every routine makes a real revision (the mirror's), so the list shows what the member did.
    auto mirror = [](OBJ_Object* w, OBJ_Object* p, OBJ_Object** out) { return CSU_UtilDataMirror(w, p, out); };
    // The banner entry takes two more parameters than the mirror, so it needs a lambda of its own
    // that ignores them.
    Engine().banner = [](OBJ_Object* w, OBJ_Object* p, int32_t, VXHANDLE, OBJ_Object** out) {
        return CSU_UtilDataMirror(w, p, out);
    };
    Engine().watermark = Engine().banner;
    Engine().dataNegate = mirror;
    Engine().deskewAuto = mirror;
    Engine().despeckle = mirror;
    Engine().resizeDialog = [](OBJ_Object* w, OBJ_Object* p, VXHANDLE, OBJ_Object** out) {
        return CSU_UtilDataMirror(w, p, out);
    };
    // The dialog reports success and an angle of 1.5, which is neither 0 nor 360, so DeskewDialog
    // goes on to deskew. The deskew entry is not replaced in this test.
    Engine().deskewUI = [](OBJ_Object*, OBJ_Object*) -> int32_t { return 0; };
    Engine().deskewAngle = [](double* a) {
        *a = 1.5;
        return a;
    };
    auto tools = Tools();
    // The number is the growth of the workspace list: 1 when the revision stays listed, 0 when it
    // was taken out.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
        int32_t added;
    } rows[] = {
        {"Banner", [&] { return tools->Banner(VARIANT_FALSE); }, 1},
        {"Stamp", [&] { return tools->Stamp(VARIANT_TRUE); }, 1},
        {"DataMirror", [&] { return tools->DataMirror(); }, 0},
        {"DataNegate", [&] { return tools->DataNegate(); }, 0},
        {"DeskewAuto", [&] { return tools->DeskewAuto(); }, 0},
        {"DeskewDialog", [&] { return tools->DeskewDialog(); }, 0},
        {"DespeckleDialog", [&] { return tools->DespeckleDialog(); }, 0},
        {"ResizeDialog", [&] { return tools->ResizeDialog(); }, 0},
    };
    for (const auto& row : rows) {
        events_.clear();
        workspaceAtEvent_.clear();
        // Read afresh for each row, since Banner and Stamp leave entries behind: from n, Banner
        // gives n+1, Stamp starts there and gives n+2, and DataMirror must then stay at n+2.
        const int32_t listed = CFG_GetNumInWorkspace();
        EXPECT_EQ(row.call(), S_OK) << row.member;
        ASSERT_EQ(events_.size(), 1u) << row.member;
        EXPECT_EQ(workspaceAtEvent_[0], listed + row.added) << row.member;
        EXPECT_EQ(CFG_GetNumInWorkspace(), listed + row.added) << row.member;
    }

    // With the raster overwritten in its page there is no revision and no event.
    CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, 1);
    // The lambdas above are dropped, so this last call runs with the entries as the fixture sets
    // them up. TearDown restores the overwrite setting.
    ResetEngineEntries();
    events_.clear();
    const int32_t listed = CFG_GetNumInWorkspace();
    EXPECT_EQ(tools->DataMirror(), S_OK);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(CFG_GetNumInWorkspace(), listed);
}

TEST_F(EditTest, DataRotateTurnsByTheDisplayRotationAndTheVisibleExtent) {
    Show(Tiff("page", 1));
    static std::vector<std::string> called;
    called.clear();
    // The comma expression records the name and then returns 0. No page is written to the output,
    // so these turns only show which routine was chosen.
    Engine().rot90cw = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) -> int32_t { return called.push_back("cw"), 0; };
    Engine().rot90ccw = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) -> int32_t { return called.push_back("ccw"), 0; };
    Engine().rot180 = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) -> int32_t { return called.push_back("180"), 0; };
    Engine().rotLandscape = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) -> int32_t {
        return called.push_back("landscape"), 0;
    };
    Engine().rotPortrait = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) -> int32_t {
        return called.push_back("portrait"), 0;
    };
    static double extent[4];
    Engine().visibleObjectMER = [](double* x1, double* y1, double* x2, double* y2, uint32_t, uint32_t, int32_t) {
        *x1 = extent[0], *y1 = extent[1], *x2 = extent[2], *y2 = extent[3];
        return int32_t(0);
    };
    // The _CW, _CCW and _REL angles add to the display rotation, which the expected routines show
    // counted in quarter turns anticlockwise: 90 clockwise at rotation 1 cancels to 0, and 90
    // anticlockwise at 2 makes 270, which is "cw". VN_ROTATION_90 ignores the rotation and is "cw"
    // at 2 as well. A result of 0 picks landscape or portrait by the extent, a square counting as
    // portrait, while the two named orientations ignore the extent.
    const struct {
        int32_t angle, rotation;
        double width, height;
        const char* routine;
    } rows[] = {
        {VN_ROTATION_90_CW, 0, 4, 3, "cw"},         {VN_ROTATION_90_CW, 1, 4, 3, "landscape"},
        {VN_ROTATION_90_CW, 1, 3, 4, "portrait"},   {VN_ROTATION_90_CCW, 0, 4, 3, "ccw"},
        {VN_ROTATION_180_REL, 0, 4, 3, "180"},      {VN_ROTATION_90_CCW, 2, 4, 3, "cw"},
        {VN_ROTATION_0, 2, 4, 3, "landscape"},      {VN_ROTATION_0, 0, 3, 3, "portrait"},
        {VN_ROTATION_90, 2, 4, 3, "cw"},            {VN_ROTATION_270, 0, 4, 3, "ccw"},
        {VN_ROTATION_180, 0, 4, 3, "180"},          {VN_ROTATION_LANDSCAPE, 0, 3, 4, "landscape"},
        {VN_ROTATION_PORTRAIT, 0, 4, 3, "portrait"},
    };
    auto tools = Tools();
    for (const auto& row : rows) {
        called.clear();
        ISL_SetViewProperty(Docwin(), Shown(), DOC_VIEW_ROTATION, row.rotation);
        // The origin is off zero so that the size has to come from differences: a 4 by 3 extent
        // runs from (1,2) to (5,5), and the far corner alone would look square and give portrait.
        extent[0] = 1, extent[1] = 2, extent[2] = 1 + row.width, extent[3] = 2 + row.height;
        EXPECT_EQ(tools->DataRotate(row.angle), S_OK) << row.angle << " at " << row.rotation;
        // Comparing the whole vector also fails when a second routine runs after the right one.
        EXPECT_EQ(called, std::vector<std::string>{row.routine}) << row.angle << " at " << row.rotation;
    }
    ISL_SetViewProperty(Docwin(), Shown(), DOC_VIEW_ROTATION, 0);
    called.clear();
    // Clears error information left by earlier calls, so the text found below belongs to the
    // refused angle.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(tools->DataRotate(9), -301);
    EXPECT_TRUE(called.empty());
    EXPECT_FALSE(ErrorText().empty()) << "the engine's text of -301";
    int32_t availability = 0;
    // The call fails and still writes its output: the variable starts at 0 and must come back as
    // 6.
    EXPECT_EQ(tools->get_DataRotateAvailability(VN_ROTATION_0, &availability), -301);
    EXPECT_EQ(availability, 6);
}

// The turn, the mirror and the negative equal ImageMagick's, pixel for pixel.
TEST_F(EditTest, TurnsMirrorAndNegativeEqualImageMagicks) {
    const std::string file = Tiff("page", 1);
    // The peer of the mirror is -flop, which swaps left and right; -flip would swap top and
    // bottom.
    const struct {
        const char* name;
        std::function<HRESULT(IRasterTools*)> member;
        std::vector<std::string> peer;
    } rows[] = {
        {"rotate", [](IRasterTools* t) { return t->DataRotate(VN_ROTATION_90_CW); }, {"-rotate", "90"}},
        {"mirror", [](IRasterTools* t) { return t->DataMirror(); }, {"-flop"}},
        {"negate", [](IRasterTools* t) { return t->DataNegate(); }, {"-negate"}},
    };
    // Shown once for all rows, while each peer starts from the original file. The rows match only
    // if a tool works on the page first shown and not on the previous row's revision.
    Show(file);
    for (const auto& row : rows) {
        events_.clear();
        ASSERT_EQ(row.member(Tools().get()), S_OK) << row.name;
        ASSERT_EQ(events_.size(), 1u) << row.name;
        const Bits ours = Read(Save(events_[0], std::string(row.name) + ".tif"));
        std::vector<std::string> argv = {"convert", file};
        argv.insert(argv.end(), row.peer.begin(), row.peer.end());
        const std::string peer = Path(std::string(row.name) + "-peer.tif");
        argv.push_back(peer);
        ASSERT_EQ(dptest::RunProgram(argv), 0);
        const Bits theirs = Read(peer);
        // Read returns an empty image when parsing fails, and two empty images compare equal, so
        // the size is checked first.
        ASSERT_GT(ours.width, 0) << row.name;
        EXPECT_TRUE(ours == theirs) << row.name << ": " << ours.width << "x" << ours.height << " against "
                                    << theirs.width << "x" << theirs.height;
    }
}

TEST_F(EditTest, DeskewDialogDeskewsOnlyByAMeasuredAngle) {
    Show(Tiff("page", 1));
    static int deskews = 0;
    static double measured = 360.0;
    deskews = 0;
    Engine().deskewUI = [](OBJ_Object*, OBJ_Object*) -> int32_t { return 0; };
    Engine().deskewAngle = [](double* a) {
        *a = measured;
        return a;
    };
    // Success without a page: DeskewDialog must still answer S_OK, and the counter tells whether
    // it got this far.
    Engine().deskew = [](uint32_t, double, OBJ_Object** out) -> int32_t {
        ++deskews;
        *out = nullptr;
        return 0;
    };
    auto tools = Tools();
    for (double angle : {360.0, 0.0}) {
        measured = angle;
        EXPECT_EQ(tools->DeskewDialog(), S_OK);
    }
    EXPECT_EQ(deskews, 0) << "a cancelled line and no line deskew nothing";
    measured = 1.25;
    EXPECT_EQ(tools->DeskewDialog(), S_OK);
    EXPECT_EQ(deskews, 1);
    // A failing deskew comes back to the caller as S_FALSE, not as the engine's own -1.
    Engine().deskew = [](uint32_t, double, OBJ_Object** out) -> int32_t {
        *out = nullptr;
        return -1;
    };
    EXPECT_EQ(tools->DeskewDialog(), S_FALSE);
    // a pending deskew line leaves the angle to the view
    ISL_SetProperty(Docwin(), ISL_WINPROP_MODE_BITS, 2);
    // The measured angle is still 1.25, which deskewed above, so a count of 0 here is due to the
    // mode bit alone.
    deskews = 0;
    Engine().deskew = [](uint32_t, double, OBJ_Object**) -> int32_t { return ++deskews, 0; };
    EXPECT_EQ(tools->DeskewDialog(), S_OK);
    EXPECT_EQ(deskews, 0);
    ISL_SetProperty(Docwin(), ISL_WINPROP_MODE_BITS, 0);
}

} // namespace edittest
