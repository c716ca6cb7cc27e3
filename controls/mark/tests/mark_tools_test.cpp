// IUserTools over a fax page: the tool road through the active layer, a line drawn with the
// mouse and the engine's notice of it, the snaps, availabilities and single objects.
#include "mark_fixture.h"

#include "os/module.h"

namespace marktest {

namespace {

struct Placed {
    VXLPARAM docwin, layer, object;
};
std::vector<Placed> g_placed;

extern "C" int32_t RecordPlaced(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object) {
    g_placed.push_back({docwin, layer, object});
    return 0;
}

// A stand-in for the view control's file, loaded as the core looks for it: it takes the
// engine's notice of a placed object, which the view turns into its event.
class ViewFileStandIn {
public:
    ViewFileStandIn() {
        // The list is global, so it is emptied here and holds only what is placed during this
        // object's life.
        g_placed.clear();
        os::module::SetSystemEntry("View", "iVIEWCTRL_FireEditVectorObject", reinterpret_cast<void*>(&RecordPlaced));
        // The entry and the module's presence are both set before the load, so the library is
        // complete when it is found by name.
        os::module::SetSystemModule("View", true);
        module_ = os::module::LoadLibrary("View");
    }
    ~ViewFileStandIn() {
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule("View", false);
    }
    bool Loaded() const { return module_ != 0; }

private:
    os::Handle module_ = 0;
};

class MarkToolsTest : public MarkTest {
protected:
    int32_t Tool() {
        // Starts at a value the tests never expect, so a call that left it unwritten would show.
        int32_t t = -2;
        EXPECT_EQ(Feature<IUserTools>()->get_ActiveTool(&t), S_OK);
        return t;
    }
};

} // namespace

TEST_F(MarkToolsTest, TheToolRoadPlacesALineAndTheEngineReportsIt) {
    auto tools = Feature<IUserTools>();
    ClearActiveLayer();
    // A drawing tool needs an active layer; with none the tool is refused with an error, not with
    // S_FALSE.
    EXPECT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), -160);
    ASSERT_EQ(tools->put_ActiveLayer(int32_t(Id(edit_))), S_OK);
    EXPECT_EQ(ActiveLayer(), edit_);
    ASSERT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), S_OK);
    EXPECT_EQ(Tool(), VN_TOOL_LINE);
    EXPECT_EQ(tools->put_ActiveTool(VN_TOOL_ICON), S_FALSE);
    EXPECT_EQ(Tool(), VN_TOOL_LINE) << "a refused tool leaves the current one";
    // The fax's own layer cannot be drawn on, so the request is refused and the edit layer stays
    // active.
    EXPECT_EQ(tools->put_ActiveLayer(int32_t(Id(raster_))), S_FALSE);
    EXPECT_EQ(ActiveLayer(), edit_);

    PrepareDrawing();
    ViewFileStandIn view;
    ASSERT_TRUE(view.Loaded());
    const int before = Count();
    Drag(100, 100, 300, 200);
    ASSERT_EQ(Count(), before + 1);
    // New elements are appended at the end, so the last member is the line just drawn.
    EEL_OBJECT* line = root_->u.group.last;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, OBJTYPE(EEL_TYPE_LINE));
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].docwin, VXLPARAM(docwin_));
    EXPECT_EQ(g_placed[0].layer, VXLPARAM(edit_));
    // The window and the layer arrive as object pointers, but the element arrives as its id and
    // has to be looked up on the layer.
    EXPECT_EQ(reinterpret_cast<EEL_OBJECT*>(ELS_Func(edit_, ELS_FIND_ID, g_placed[0].object, 0)), line);

    ASSERT_EQ(tools->put_ActiveTool(0), S_OK);
    EXPECT_EQ(Tool(), 0);
}

TEST_F(MarkToolsTest, ActiveLayerTakesOnlyAnEditLayerOfTheShownPage) {
    auto tools = Feature<IUserTools>();
    // A layer of another document's page: drawing there would land where no one looks.
    OBJ_Object* otherPage = DOC_CreateNewPage();
    ASSERT_NE(otherPage, nullptr);
    OBJ_Object* otherLayer = DOC_CreateNewLayer(3, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(otherPage, nullptr, otherLayer, __FILE__, __LINE__), 0);
    struct Case {
        int32_t id;
        HRESULT hr;
        OBJ_Object* active;
    };
    // The order counts. The edit layer is active from SetUp, so the four refusals must leave it
    // so; then 0 clears it, and the last case shows it can be chosen again from nothing.
    for (const Case& c : std::vector<Case>{{int32_t(Id(otherLayer)), S_FALSE, edit_},
                                           {int32_t(Id(raster_)), S_FALSE, edit_},
                                           {int32_t(Id(page_)), S_FALSE, edit_},
                                           {987654, S_FALSE, edit_},
                                           {0, S_OK, nullptr},
                                           {int32_t(Id(edit_)), S_OK, edit_}}) {
        EXPECT_EQ(tools->put_ActiveLayer(c.id), c.hr) << c.id;
        EXPECT_EQ(ActiveLayer(), c.active) << c.id;
    }
    int32_t id = -1;
    ASSERT_EQ(tools->put_ActiveLayer(0), S_OK);
    EXPECT_EQ(tools->get_ActiveLayer(&id), S_OK);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(tools->put_ActiveLayer(int32_t(Id(edit_))), S_OK);
    EXPECT_EQ(tools->get_ActiveLayer(&id), S_OK);
    EXPECT_EQ(id, int32_t(Id(edit_)));
    // This page was never put into the fixture's document, so the test has to destroy it itself.
    OBJ_DestroyObjectTrace(otherPage, __FILE__, __LINE__);
    // Unbound: no window, no answer.
    ASSERT_EQ(mark_->BindToViewControl(nullptr), S_OK);
    // Set to -1 so that the 0 found afterwards proves the refused call still wrote its result.
    id = -1;
    EXPECT_EQ(tools->get_ActiveLayer(&id), S_FALSE);
    EXPECT_EQ(id, 0);
}

TEST_F(MarkToolsTest, SnapsSetAndToggle) {
    auto tools = Feature<IUserTools>();
    // Both snaps follow the same rules, so one body runs for each of them through the two lambdas.
    for (bool grid : {true, false}) {
        auto put = [&](int32_t v) { return grid ? tools->put_SnapToGrid(v) : tools->put_SnapToRightAngles(v); };
        auto get = [&] {
            int32_t v = -1;
            EXPECT_EQ(grid ? tools->get_SnapToGrid(&v) : tools->get_SnapToRightAngles(&v), S_OK);
            return v;
        };
        ASSERT_EQ(put(0), S_OK);
        EXPECT_EQ(get(), 0);
        // The setting is kept as 0 or 1 and not as the number given: 5 reads back as 1.
        EXPECT_EQ(put(5), S_OK);
        EXPECT_EQ(get(), 1) << "any value but 0 sets it";
        EXPECT_EQ(put(vx::ctl::VN_TOGGLE), S_OK);
        EXPECT_EQ(get(), 0);
        EXPECT_EQ(put(vx::ctl::VN_TOGGLE), S_OK);
        EXPECT_EQ(get(), 1) << "toggled twice it is as it was";
        // Each snap is left off, as it was at the start of its round.
        put(0);
    }
}

TEST_F(MarkToolsTest, AvailabilitiesAndSingleObjects) {
    auto tools = Feature<IUserTools>();
    int32_t a = 0;
    for (int32_t tool : {int32_t(VN_TOOL_NOTOOL), int32_t(VN_TOOL_ICON), 77}) {
        // A tool that cannot be used, or a number that is no tool, is still a valid question: the
        // call succeeds and the answer is greyed.
        ASSERT_EQ(tools->get_ToolAvailability(tool, &a), S_OK);
        EXPECT_EQ(a, vx::ctl::VN_UI_GREYED) << tool;
    }
    ASSERT_EQ(tools->get_ToolAvailability(VN_TOOL_LINE, &a), S_OK);
    EXPECT_EQ(a & vx::ctl::VN_UI_ENABLED, vx::ctl::VN_UI_ENABLED);

    const uint32_t line = Place(Line(0, 0, 4096 * 20, 4096 * 40));
    EXPECT_EQ(tools->SelectVectorObject(int32_t(Id(edit_)), int32_t(line), -1), S_OK);
    // The line was placed last, so the root group's last member is the one selected.
    EXPECT_NE(EEL_FLAG_SEL(root_->u.group.last->flags), 0u);
    EXPECT_EQ(tools->SelectVectorObject(int32_t(Id(edit_)), 424242, -1), -8);
    EXPECT_EQ(tools->SelectVectorObject(int32_t(Id(page_)), int32_t(line), -1), -45);
    const int before = Count();
    EXPECT_EQ(tools->DeleteVectorObject(int32_t(Id(edit_)), int32_t(line)), S_OK);
    // Count skips elements flagged as deleted, so it falls by one whether or not the line has left
    // the list.
    EXPECT_EQ(Count(), before - 1);
    EXPECT_EQ(tools->DeleteVectorObject(int32_t(Id(edit_)), 424242), -8);
}

TEST_F(MarkToolsTest, MoveLayerTakesTwoLayersOfOnePage) {
    auto tools = Feature<IUserTools>();
    EXPECT_EQ(tools->MoveLayer(int32_t(Id(edit_)), int32_t(Id(raster_)), 0, 0), S_OK);
    // Offsets may be large and of either sign.
    EXPECT_EQ(tools->MoveLayer(int32_t(Id(edit_)), int32_t(Id(raster_)), 100000, -50000), S_OK);
    // The two layers must be different ones: naming the same layer twice fails with the same code
    // as an id that is not there.
    EXPECT_EQ(tools->MoveLayer(int32_t(Id(edit_)), int32_t(Id(edit_)), 0, 0), -45);
    EXPECT_EQ(tools->MoveLayer(int32_t(Id(edit_)), 424242, 0, 0), -45);
}

} // namespace marktest
