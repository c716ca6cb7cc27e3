// The default interface: the availability checks of its members, the unchecked ones, the
// rasterize parameter refusals, an unbound control, binding and the type library.
#include "edit_fixture.h"
#include "os/journal.h"

namespace edittest {

namespace {

// The command enabling every availability reads, by command (absent: enabled).
std::map<int32_t, int32_t> g_flags;
// Stands in for the engine's enabling check. A command without an entry reads 1, enabled, so a
// test lists just the commands it wants to differ.
int32_t Flags(OBJ_Object*, OBJ_Object*, int32_t command, int32_t) {
    auto it = g_flags.find(command);
    return it == g_flags.end() ? 1 : it->second;
}
// The names of the routines in the order they ran, so tests can check the sequence as well as the
// fact of a call.
std::vector<std::string> g_ran;
int32_t Ran(const char* what) {
    // Returns 0, which the control maps to S_OK, so a member's other answers must come from its
    // own logic.
    g_ran.push_back(what);
    return 0;
}

} // namespace

class DefaultTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // Both globals outlive a test and would otherwise carry flags and calls into the next one.
        g_flags.clear();
        g_ran.clear();
        Engine().checkCommandEnabling = Flags;
        Engine().layerActive = [](OBJ_Object*, OBJ_Object*) { return Ran("layer"); };
        Engine().banner = [](OBJ_Object*, OBJ_Object*, int32_t, VXHANDLE, OBJ_Object**) { return Ran("banner"); };
        Engine().watermark = [](OBJ_Object*, OBJ_Object*, int32_t, VXHANDLE, OBJ_Object**) { return Ran("stamp"); };
        Engine().cropAuto = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("cropauto"); };
        Engine().cropMinimal = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("cropminimal"); };
        Engine().cropSet = [](OBJ_Object*, OBJ_Object*) { return Ran("cropset"); };
        Engine().cropStandard = [](OBJ_Object*, OBJ_Object*) { return Ran("cropstandard"); };
        Engine().dataMirror = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("mirror"); };
        Engine().dataNegate = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("negate"); };
        // Leaves the output slot null, which is what makes the auto deskew answer S_FALSE in these
        // tests.
        Engine().deskewAuto = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("deskewauto"); };
        Engine().deskewUI = [](OBJ_Object*, OBJ_Object*) { return Ran("deskewui"); };
        // Reports a cancelled line, so the deskew dialog stops after its first routine and the
        // real deskew entry is not reached.
        Engine().deskewAngle = [](double* a) {
            *a = 360.0;
            return a;
        };
        Engine().despeckle = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("despeckle"); };
        Engine().undo = [](OBJ_Object*) { return Ran("undo"); };
        // Of the five rotation routines just this one is replaced, so rotation tests here must ask
        // for an angle that leads to it.
        Engine().rot90cw = [](OBJ_Object*, OBJ_Object*, OBJ_Object**) { return Ran("rotate"); };
        Engine().rasterizeDialog = [](OBJ_Object*, OBJ_Object*, VXHANDLE, OBJ_Object**) { return Ran("rasterize"); };
        Engine().resizeDialog = [](OBJ_Object*, OBJ_Object*, VXHANDLE, OBJ_Object**) { return Ran("resize"); };
        Engine().rasterize = [](uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                double, double, int32_t, OBJ_Object**, int32_t) { return Ran("rasterizeobject"); };
        // Logged too, so a test can see whether the current page was moved before a refusal.
        Engine().gotoPageID = [](uint32_t, uint32_t) { return Ran("goto"); };
    }
};

TEST_F(DefaultTest, CheckedMembersRunOnlyWhenTheirCommandIsEnabled) {
    Show(Tiff("page", 1));
    const struct {
        const char* ran;
        int32_t command;
        // The members are called through the default interface, where the enabling check sits; the
        // tools part runs the same routines without it.
        std::function<HRESULT(IQuorelEdit*)> member;
    } rows[] = {
        {"layer", 1213, [](IQuorelEdit* e) { return e->ActiveLayerDialog(); }},
        {"banner", 1346, [](IQuorelEdit* e) { return e->Banner(VARIANT_FALSE); }},
        {"cropauto", 1334, [](IQuorelEdit* e) { return e->CropAuto(); }},
        {"cropminimal", 1360, [](IQuorelEdit* e) { return e->CropToMinimalSize(); }},
        {"cropset", 1330, [](IQuorelEdit* e) { return e->CropToUserDefinedSize(); }},
        {"cropstandard", 1335, [](IQuorelEdit* e) { return e->CropToStandardSizeDialog(); }},
        {"mirror", 1366, [](IQuorelEdit* e) { return e->DataMirror(); }},
        {"negate", 1365, [](IQuorelEdit* e) { return e->DataNegate(); }},
        {"deskewauto", 1361, [](IQuorelEdit* e) { return e->DeskewAuto(); }},
        {"deskewui", 1362, [](IQuorelEdit* e) { return e->DeskewDialog(); }},
        {"despeckle", 1326, [](IQuorelEdit* e) { return e->DespeckleDialog(); }},
        {"stamp", 1345, [](IQuorelEdit* e) { return e->Stamp(VARIANT_TRUE); }},
        {"undo", 1332, [](IQuorelEdit* e) { return e->Undo(); }},
    };
    // flags 0 read greyed (2), 3 enabled and checked (9), 4 removed
    for (const auto& row : rows) {
        // Flags 3 are refused as well, although the enabled bit is set: the member runs when the
        // availability is plain enabled, not enabled and checked.
        for (int32_t flags : {0, 3, 4}) {
            // Replaces the whole map, so every other command reads enabled and a refusal can come
            // just from the command in this row.
            g_flags = {{row.command, flags}};
            g_ran.clear();
            EXPECT_EQ(row.member(edit_.get()), -12) << row.ran << " with flags " << flags;
            EXPECT_TRUE(g_ran.empty()) << row.ran << " with flags " << flags;
        }
        g_flags = {{row.command, 1}};
        g_ran.clear();
        // an auto deskew that made no revision is the host's deskew warning
        EXPECT_EQ(row.member(edit_.get()), row.command == 1361 ? S_FALSE : S_OK) << row.ran;
        // Comparing the full list also catches a routine that ran twice or brought another one
        // along.
        EXPECT_EQ(g_ran, std::vector<std::string>{row.ran});
    }
}

TEST_F(DefaultTest, BannerForAllPagesAsksTheCurrentPagesAvailability) {
    Show(Tiff("page", 1));
    // 1346 covers the current page and 1347 all pages. The first pair refuses although the
    // all-pages command is enabled; the swapped pair below runs although it is not.
    g_flags = {{1346, 0}, {1347, 1}};
    EXPECT_EQ(edit_->Banner(VARIANT_TRUE), -12);
    g_flags = {{1346, 1}, {1347, 0}};
    EXPECT_EQ(edit_->Banner(VARIANT_TRUE), S_OK);
    EXPECT_EQ(g_ran, std::vector<std::string>{"banner"});
    // the stamp asks its own scope's
    g_flags = {{1344, 1}, {1345, 0}};
    // Here the all-pages command, 1345, decides: it is greyed, so the enabled 1344 does not help.
    EXPECT_EQ(edit_->Stamp(VARIANT_TRUE), -12);
    int32_t availability = 0;
    EXPECT_EQ(edit_->get_StampAvailability(VARIANT_TRUE, &availability), S_OK);
    EXPECT_EQ(availability, vx::edit::VN_UI_GREYED);
}

TEST_F(DefaultTest, RotateRasterizeAndResizeDialogsRunUnchecked) {
    Show(Tiff("page", 1));
    // Greys the commands of all three members; a check anywhere on their way would turn the
    // answers below into refusals.
    g_flags = {{1368, 0}, {1364, 0}, {1333, 0}};
    Engine().visibleObjectMER = [](double*, double*, double*, double*, uint32_t, uint32_t, int32_t) { return 0; };
    // An absolute angle is not corrected for the view, so it leads straight to the replaced
    // clockwise routine.
    EXPECT_EQ(edit_->DataRotate(VN_ROTATION_90), S_OK);
    EXPECT_EQ(edit_->RasterizeDialog(), S_OK);
    EXPECT_EQ(edit_->ResizeDialog(), S_OK);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rotate", "rasterize", "resize"}));
}

TEST_F(DefaultTest, RasterizeRefusesBrightnessThresholdAndColourTypeOutOfRange) {
    Show(Tiff("page", 1));
    // Each row steps one past a single bound and keeps the other values valid, so each limit is
    // tested by itself.
    const struct {
        int32_t colour;
        int16_t brightness, threshold;
    } refused[] = {{VN_COLORTYPE_BILEVEL, 151, 128}, {VN_COLORTYPE_BILEVEL, -51, 128}, {VN_COLORTYPE_BILEVEL, 0, 256},
                   {VN_COLORTYPE_BILEVEL, 0, -1},    {7, 0, 128},                       {-1, 0, 128}};
    for (const auto& row : refused) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(edit_->RasterizeEX(1, 200, 200, row.colour, row.brightness, row.threshold, 0, 0, 0, 1), -4)
            << row.colour << " " << row.brightness << " " << row.threshold;
        // Parameter refusals return the bare code, unlike the page refusal at the end of this
        // test, which also sets a text.
        EXPECT_TRUE(ErrorText().empty()) << "no error information";
    }
    EXPECT_TRUE(g_ran.empty()) << "nothing moved, nothing rasterized";
    // The highest allowed brightness and threshold, which shows that both limits are inclusive.
    EXPECT_EQ(edit_->RasterizeEX(1, 200, 200, VN_COLORTYPE_GRAYSCALE, 150, 255, 0, 0, 0, 1), S_OK);
    // The order matters: the page has to be current before it is rasterized.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"goto", "rasterizeobject"}));
    // no page and no multi-page merge type
    SetErrorInfo(0, nullptr);
    // Object 0 is no page and type 3 is not multi-page, so neither way past the page check is
    // open.
    EXPECT_EQ(edit_->Rasterize(0, 3, 200, 200, VARIANT_FALSE, VARIANT_FALSE, 0), -44);
    EXPECT_FALSE(ErrorText().empty());
}

TEST_F(DefaultTest, AControlNeverBoundAnswersWithoutAWindowOrDocument) {
    // Brings back the real routines, because this test is about how the engine itself answers
    // without a window.
    ResetEngineEntries();
    // Replaces the fixture's control with a fresh one that has had no view or document bound to
    // it.
    edit_ = MakeEdit();
    EXPECT_EQ(Of(edit_)->Docwin(), nullptr);
    EXPECT_EQ(Tools()->DeskewAuto(), S_FALSE) << "the engine's routine finds no window";
    EXPECT_EQ(Tools()->DataMirror(), S_FALSE);
    EXPECT_EQ(Batch()->Deskew(5, 1.0), -45);
    EXPECT_EQ(Batch()->CropToMinimalSize(5), -45);
    // Any negative result will do; which code comes back is left open.
    EXPECT_LT(Batch()->RasterizeBatch(0, VARIANT_TRUE, 200, 200, VARIANT_FALSE, VARIANT_FALSE, 0), 0);
    int32_t availability = 0;
    EXPECT_EQ(Tools()->get_DeskewAutoAvailability(&availability), S_OK);
    EXPECT_NE(availability, vx::edit::VN_UI_ENABLED);
}

TEST_F(DefaultTest, BindingToNoViewReleasesItAndForgetsItsWindow) {
    Show(Tiff("page", 1));
    ASSERT_NE(Of(edit_)->Docwin(), nullptr);
    IDispatch* view = static_cast<IDispatch*>(view_.get());
    view->AddRef();
    // Release returns the count that remains, so a matched AddRef and Release reads the reference
    // count without changing it.
    const uint32_t held = view->Release();
    ASSERT_EQ(edit_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(Of(edit_)->Docwin(), nullptr);
    view->AddRef();
    // One less than before: the control gave up its own reference when it was unbound.
    EXPECT_EQ(view->Release(), held - 1);
    // Binding through the tools part must reach the same owner, which the window check below
    // confirms.
    EXPECT_EQ(Tools()->BindToViewControl(view), S_OK);
    EXPECT_EQ(Of(edit_)->Docwin(), Docwin());
}

TEST_F(DefaultTest, TheLibraryCarriesLocale409AndTheMembersByName) {
    Ptr<ITypeLib> lib;
    EXPECT_EQ(LoadRegTypeLib(LIBID_QUORELEDITLib, 8, 0, 0x409, lib.put()), S_OK);
    EXPECT_EQ(QUORELEDITLib_Library().lcid, 0x409u);
    edit_ = MakeEdit();
    ASSERT_TRUE(Of(edit_)->HasTypeInfo());
    const OLECHAR* names[] = {u"DeskewAuto"};
    DISPID id = 0;
    // The names are asked for with locale 9, plain English, while the library is registered under
    // 0x409, so the lookup must accept the neutral language.
    ASSERT_EQ(edit_->GetIDsOfNames(GUID_NULL, names, 1, 9, &id), S_OK);
    // Hosts that bind early store this number, so a renumbered member would break them without an
    // error at build time.
    EXPECT_EQ(id, 0x20);
    // the virtual table's last member of the tools is no member of the library
    const OLECHAR* hidden[] = {u"RasterizeObject"};
    EXPECT_NE(Tools()->GetIDsOfNames(GUID_NULL, hidden, 1, 9, &id), S_OK);
    Bstr text;
    EXPECT_EQ(edit_->get_ErrorMessage(-45, text.put()), S_OK);
    EXPECT_FALSE(text.Utf8().empty());
}

} // namespace edittest

namespace edittest {

TEST_F(DefaultTest, WithoutTheLibraryTheBoxShowsAndAResetLooksAgain) {
    const TypeLibDesc& d = QUORELEDITLib_Library();
    // Takes the registration away before the control is made, because the control looks for its
    // library while it is being created.
    UnRegisterTypeLib(d.libid, d.major, d.minor, 9);
    // Cleared just before the control is made, so the single box counted below must be the one
    // shown at creation.
    os::journal::Clear();
    edit_ = MakeEdit();
    ASSERT_TRUE(edit_);
    EXPECT_FALSE(Of(edit_)->HasTypeInfo());
    std::vector<os::journal::Entry> boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("text=\"Can't find Edit type library. Re-register it\""), std::string::npos)
        << boxes[0].text;
    // The reset succeeds even though the library is still missing; the failed lookup shows as a
    // second box with a slightly different text.
    EXPECT_EQ(Of(edit_)->ResetState(), S_OK);
    boxes = os::journal::Of("messagebox");
    // The journal was not cleared in between, so the count includes the box from creation.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].text.find("text=\"Can't find type library. Re-register it\""), std::string::npos);
    // registered again, the next reset finds it
    RevokeEdit();
    // Needed for the lookup that follows, and it also leaves the library registered for tests that
    // run later in the same process.
    ASSERT_EQ(RegisterEdit(), S_OK);
    EXPECT_EQ(Of(edit_)->ResetState(), S_OK);
    EXPECT_TRUE(Of(edit_)->HasTypeInfo());
    os::activex::PropertyBag bag;
    EXPECT_EQ(Of(edit_)->SaveProperties(bag), S_OK);
    Variant version;
    ASSERT_EQ(bag.Read("_Version", VT_I4, &version), S_OK);
    // The major version sits in the high word and the minor in the low one: 8.0 is 8 * 65536 + 0,
    // or 0x00080000.
    EXPECT_EQ(version.lVal, 0x00080000);
}

} // namespace edittest
