// IVectorProperties' tool and object attributes: the scope targets and their order, the raw
// results, and the value rules (lengths keep their unit, enumerations through the engine's
// conversions, rotation in tenths, the flags' two truths), read back through the engine.
#include "mark_fixture.h"

#include "vx/isl_tool_attributes.h"

namespace marktest {

namespace {

// Scope bits, joined with | when a call names several targets: session and active edit layer
// together are 4 | 16 = 20.
constexpr int32_t kSession = 4, kActiveEdit = 16, kCurViewPage = 1, kIdentified = 128, kLayer = 512;
constexpr int32_t kLineColour = 5, kFillColour = 6, kJoin = 8, kRotation = 9;

// Asks the engine directly, past the control, so a put is not checked merely against the control's
// own get. Only the first of the four words is returned; a failed read marks the test failed but
// lets it run on.
int32_t SystemWord(int32_t type, int32_t attribute) {
    int32_t v[4] = {};
    int32_t unit = 0;
    EXPECT_EQ(ISL_GetSystemToolAttribute(type, attribute, v, &unit), 0);
    return v[0];
}
// An ASSERT in a helper leaves only the helper: the test is marked failed, yet continues after the
// call.
void SetSystemWord(int32_t type, int32_t attribute, int32_t value) {
    int32_t v[4] = {value};
    ASSERT_EQ(ISL_SetSystemToolAttribute(type, attribute, v, 0), 0);
}
// The layer's counterpart of SystemWord; comparing the two shows which store a scope has written.
int32_t LayerWord(OBJ_Object* layer, int32_t type, int32_t attribute) {
    int32_t v[4] = {};
    int32_t unit = 0;
    EXPECT_EQ(ISL_GetLayerToolAttribute(layer, type, attribute, v, &unit), 0);
    return v[0];
}

class MarkAttributesTest : public MarkTest {
protected:
    void SetUp() override {
        MarkTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be checked here before the control is used.
        if (IsSkipped() || HasFatalFailure()) return;
        props_ = Feature<IVectorProperties>();
    }
    void TearDown() override {
        // Released by hand before the base teardown: as a member it would otherwise hold its
        // reference until the fixture object is destroyed, after TearDown has run.
        props_.reset();
        MarkTest::TearDown();
    }
    Ptr<IVectorProperties> props_;
};

} // namespace

// Each step writes through one scope and then reads the engine's stores directly, so both the
// target that was hit and the targets that must stay untouched are checked.
TEST_F(MarkAttributesTest, ScopesPickTheirTargetsInOrder) {
    const int32_t layer = int32_t(Id(edit_));
    // Scope 0 is the engine-wide default of the tool; a tool without an element type has none.
    int32_t colour = -1;
    EXPECT_EQ(props_->get_LineColor(VN_TOOL_TEXT, 0, 0, 0, &colour), 0);
    EXPECT_EQ(colour, SystemWord(EEL_TYPE_TEXT, kLineColour));
    EXPECT_EQ(props_->get_LineColor(VN_TOOL_NOTOOL, 0, 0, 0, &colour), -4);
    EXPECT_EQ(colour, 0) << "a failed read still writes its out value";

    // The join applies to no tool: the engine-wide default is not written...
    const int32_t join = SystemWord(EEL_TYPE_POLYGON, kJoin);
    EXPECT_EQ(props_->put_LineJoinStyle(VN_TOOL_POLYGON, kSession, 0, 0, VN_JOIN_MITER), -51);
    EXPECT_EQ(SystemWord(EEL_TYPE_POLYGON, kJoin), join);
    // ...but the identified object takes it.
    EEL_OBJECT* polygon = EEL_AllocObject(EEL_TYPE_POLYGON);
    const uint32_t id = Place(polygon);
    EXPECT_EQ(props_->put_LineJoinStyle(VN_TOOL_POLYGON, kIdentified, layer, int32_t(id), VN_JOIN_MITER), 0);
    int16_t miter = 0;
    // The expected raw value comes from the engine's own conversion, so the test does not fix the
    // number the engine uses for a miter join.
    ASSERT_EQ(IMPL_JoinStyleToEGF(VN_JOIN_MITER, &miter), 0);
    int32_t v[4] = {}, unit = 0;
    ASSERT_EQ(ISL_GetObjectAttribute(nullptr, edit_, int32_t(id), kJoin, v, &unit), 0);
    EXPECT_EQ(v[0], miter);
    int32_t style = 0;
    // The tool is 0 here: with the identified scope, layer and object id find the value, and the
    // tool need not match the object.
    EXPECT_EQ(props_->get_LineJoinStyle(0, kIdentified, layer, int32_t(id), &style), 0);
    EXPECT_EQ(style, VN_JOIN_MITER);

    // Session and active layer: both written; the read takes the active layer's.
    EXPECT_EQ(props_->put_FillColor(VN_TOOL_BOX, kSession | kActiveEdit, 0, 0, 0x123456), 0);
    EXPECT_EQ(LayerWord(edit_, EEL_TYPE_BOX, kFillColour), 0x123456);
    EXPECT_EQ(SystemWord(EEL_TYPE_BOX, kFillColour), 0x123456);
    // After the put both stores hold 0x123456, and a read could not show its source. Changing only
    // the system word makes them differ, so getting 0x123456 back proves that the layer was read.
    SetSystemWord(EEL_TYPE_BOX, kFillColour, 0x654321);
    EXPECT_EQ(props_->get_FillColor(VN_TOOL_BOX, kSession | kActiveEdit, 0, 0, &colour), 0);
    EXPECT_EQ(colour, 0x123456);

    // The layer scope with id 0 is the active layer; with an id, that layer.
    EXPECT_EQ(props_->put_LineColor(VN_TOOL_LINE, kLayer, 0, 0, 0x0000FF), 0);
    EXPECT_EQ(LayerWord(edit_, EEL_TYPE_LINE, kLineColour), 0x0000FF);
    // Both spellings reach edit_: id 0 wrote 0x0000FF and the explicit id replaces it with
    // 0x00FF00, which the read through id 0 then returns.
    EXPECT_EQ(props_->put_LineColor(VN_TOOL_LINE, kLayer, layer, 0, 0x00FF00), 0);
    EXPECT_EQ(LayerWord(edit_, EEL_TYPE_LINE, kLineColour), 0x00FF00);
    EXPECT_EQ(props_->get_LineColor(VN_TOOL_LINE, kLayer, 0, 0, &colour), 0);
    EXPECT_EQ(colour, 0x00FF00);

    // The current view page names no target of a property: nothing written, nothing read.
    const int32_t system = SystemWord(EEL_TYPE_LINE, kLineColour);
    EXPECT_EQ(props_->put_LineColor(VN_TOOL_LINE, kCurViewPage, 0, 0, 0xABCDEF), 0);
    EXPECT_EQ(LayerWord(edit_, EEL_TYPE_LINE, kLineColour), 0x00FF00);
    EXPECT_EQ(SystemWord(EEL_TYPE_LINE, kLineColour), system);
    // The put with this scope answered 0 although it wrote nothing, but the get fails with -4:
    // success of a put alone does not prove that a target existed.
    EXPECT_EQ(props_->get_LineColor(VN_TOOL_LINE, kCurViewPage, 0, 0, &colour), -4);

    // Without an active layer the active-layer targets fail; the engine-wide ones still work.
    ClearActiveLayer();
    EXPECT_EQ(props_->put_LineColor(VN_TOOL_LINE, kActiveEdit, 0, 0, 1), -4);
    // Writes back the colour read earlier, so the engine-wide default keeps its value while the
    // call still shows that the scope works.
    EXPECT_EQ(props_->put_LineColor(VN_TOOL_LINE, kSession, 0, 0, system), 0);
}

// The values here are put and read through the session scope, so no layer or object is involved
// and each get reads what the put before it left.
TEST_F(MarkAttributesTest, ValuesKeepTheirUnitsAndConversions) {
    struct Rotation {
        float put, get;
        int32_t stored;
    };
    // Tenths are cut toward zero, not rounded: 45.67 gives 456.7 and stores 456, -12.34 stores
    // -123 where rounding down would give -124, and 0.09 becomes 0. The get divides the stored
    // number by ten, so the lost digits do not return.
    for (const Rotation& r : std::vector<Rotation>{{45.67f, 45.6f, 456}, {-12.34f, -12.3f, -123}, {0.09f, 0.0f, 0}}) {
        ASSERT_EQ(props_->put_TextRotation(VN_TOOL_TEXT, kSession, 0, 0, r.put), 0);
        EXPECT_EQ(SystemWord(EEL_TYPE_TEXT, kRotation), r.stored) << r.put;
        // Starts at a value no case expects, so a get that writes nothing is noticed.
        float got = 99.0f;
        ASSERT_EQ(props_->get_TextRotation(VN_TOOL_TEXT, kSession, 0, 0, &got), 0);
        EXPECT_NEAR(got, r.get, 1e-4) << r.put;
    }

    VARIANT_BOOL flag = 0;
    // Both flags are put as -1, but Iconized reads back as -1 and DualArrowHeads as 1. A caller
    // that compares with VARIANT_TRUE would take the second for false; testing against 0 works for
    // both.
    ASSERT_EQ(props_->put_Iconized(kSession, 0, 0, -1), 0);
    ASSERT_EQ(props_->get_Iconized(kSession, 0, 0, &flag), 0);
    EXPECT_EQ(flag, -1);
    ASSERT_EQ(props_->put_DualArrowHeads(VN_TOOL_ARROW, kSession, 0, 0, -1), 0);
    ASSERT_EQ(props_->get_DualArrowHeads(VN_TOOL_ARROW, kSession, 0, 0, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(props_->put_DualArrowHeads(VN_TOOL_ARROW, kSession, 0, 0, 0), 0);
    ASSERT_EQ(props_->get_DualArrowHeads(VN_TOOL_ARROW, kSession, 0, 0, &flag), 0);
    EXPECT_EQ(flag, 0);

    double value = 0;
    int32_t units = 0;
    ASSERT_EQ(props_->SetLineThickness(VN_TOOL_LINE, kSession, 0, 0, 1.25, vx::ctl::VN_UNITS_INCH), 0);
    // An angle unit and an unknown unit number are both refused with S_FALSE, a success code to
    // SUCCEEDED(). The read below shows that number and unit stay together: still 1.25 inch, not
    // 2.5 with the old unit.
    EXPECT_EQ(props_->SetLineThickness(VN_TOOL_LINE, kSession, 0, 0, 2.5, vx::ctl::VN_UNITS_DEG), S_FALSE);
    EXPECT_EQ(props_->SetLineThickness(VN_TOOL_LINE, kSession, 0, 0, 2.5, 99), S_FALSE);
    ASSERT_EQ(props_->GetLineThickness(VN_TOOL_LINE, kSession, 0, 0, &value, &units), 0);
    EXPECT_DOUBLE_EQ(value, 1.25) << "a refused unit writes nothing";
    EXPECT_EQ(units, vx::ctl::VN_UNITS_INCH);
    ASSERT_EQ(props_->SetLineThickness(VN_TOOL_LINE, kSession, 0, 0, 2.5, vx::ctl::VN_UNITS_MM), 0);
    ASSERT_EQ(props_->GetLineThickness(VN_TOOL_LINE, kSession, 0, 0, &value, &units), 0);
    EXPECT_DOUBLE_EQ(value, 2.5) << "the number is not converted";
    EXPECT_EQ(units, vx::ctl::VN_UNITS_MM);
    // The default unit is resolved when stored: 0.5 comes back unchanged and labelled centimetres,
    // not as "default".
    ASSERT_EQ(props_->SetLineThickness(VN_TOOL_LINE, kSession, 0, 0, 0.5, vx::ctl::VN_UNITS_DEFAULT), 0);
    ASSERT_EQ(props_->GetLineThickness(VN_TOOL_LINE, kSession, 0, 0, &value, &units), 0);
    EXPECT_DOUBLE_EQ(value, 0.5);
    EXPECT_EQ(units, vx::ctl::VN_UNITS_CM);
    // A failed read keeps the caller's value and reports pixels.
    value = 7.0;
    EXPECT_EQ(props_->GetLineThickness(VN_TOOL_NOTOOL, kSession, 0, 0, &value, &units), -4);
    EXPECT_DOUBLE_EQ(value, 7.0);
    EXPECT_EQ(units, vx::ctl::VN_UNITS_PIXEL);

    // Enumerations go through the engine's conversions; a constant it refuses is not written.
    int32_t style = 0;
    ASSERT_EQ(props_->put_LineStyle(VN_TOOL_LINE, kSession, 0, 0, VN_LINE_DASH), 0);
    ASSERT_EQ(props_->get_LineStyle(VN_TOOL_LINE, kSession, 0, 0, &style), 0);
    EXPECT_EQ(style, VN_LINE_DASH);
    // Refused in the conversion, before any store, so the dash set above must still be read.
    EXPECT_EQ(props_->put_LineStyle(VN_TOOL_LINE, kSession, 0, 0, 9), -4);
    ASSERT_EQ(props_->get_LineStyle(VN_TOOL_LINE, kSession, 0, 0, &style), 0);
    EXPECT_EQ(style, VN_LINE_DASH);

    Bstr font("Courier New");
    ASSERT_EQ(props_->put_Font(VN_TOOL_TEXT, kSession, 0, 0, font.get()), 0);
    BSTR got = nullptr;
    ASSERT_EQ(props_->get_Font(VN_TOOL_TEXT, kSession, 0, 0, &got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(vx::ctl::ToNarrow(got), "Courier New");
    // The string handed out belongs to the caller, so it is freed here.
    SysFreeString(got);
}

TEST_F(MarkAttributesTest, ObjectTypeStateAndId) {
    const int32_t layer = int32_t(Id(edit_));
    const uint32_t line = Place(Line(0, 0, 4096, 4096));
    EEL_OBJECT* group = Group();
    // The group goes onto the layer first, because the line placed next names it as its parent.
    const uint32_t groupId = Place(group);
    Place(Line(0, 0, 10, 10), group);
    int32_t type = -1;
    EXPECT_EQ(props_->get_VectorObjectType(kIdentified, layer, int32_t(line), &type), 0);
    EXPECT_EQ(type, VN_TOOL_LINE);
    // The engine names no tool for a bound group: its refusal comes through, and the type 0.
    type = -1;
    EXPECT_EQ(props_->get_VectorObjectType(kIdentified, layer, int32_t(groupId), &type), -4);
    EXPECT_EQ(type, 0);
    // A scope without the identified bit is turned away with S_FALSE, unlike the engine's own
    // refusals, which arrive as -4.
    EXPECT_EQ(props_->get_VectorObjectType(kSession, layer, int32_t(line), &type), S_FALSE);

    int32_t state = -1;
    ASSERT_EQ(props_->put_VectorObjectState(kIdentified, layer, int32_t(line), VN_OBJFLAG_NEW | VN_OBJFLAG_SELECTED), 0);
    ASSERT_EQ(props_->get_VectorObjectState(kIdentified, layer, int32_t(line), &state), 0);
    EXPECT_EQ(state, VN_OBJFLAG_NEW) << "only the new and modified bits are carried";
    // The put replaces the carried bits and does not add to them: after NEW, putting MODIFIED
    // alone reads back without NEW.
    ASSERT_EQ(props_->put_VectorObjectState(kIdentified, layer, int32_t(line), VN_OBJFLAG_MODIFIED), 0);
    ASSERT_EQ(props_->get_VectorObjectState(kIdentified, layer, int32_t(line), &state), 0);
    EXPECT_EQ(state, VN_OBJFLAG_MODIFIED);
    EXPECT_EQ(props_->get_VectorObjectState(kSession, layer, int32_t(line), &state), S_FALSE);

    int32_t newId = 55;
    // The id can be put but not read: the get answers S_FALSE and leaves the 55 in place, even for
    // an existing object.
    EXPECT_EQ(props_->get_VectorObjectID(kIdentified, layer, int32_t(line), &newId), S_FALSE);
    EXPECT_EQ(newId, 55);
    EXPECT_EQ(props_->put_VectorObjectID(kSession, layer, int32_t(line), 900), S_FALSE);
    // Renumbering moves the object: from here 900 finds the line and its former id finds nothing,
    // so callers must drop the old id.
    ASSERT_EQ(props_->put_VectorObjectID(kIdentified, layer, int32_t(line), 900), 0);
    EXPECT_EQ(props_->get_VectorObjectType(kIdentified, layer, 900, &type), 0);
    EXPECT_EQ(type, VN_TOOL_LINE);
    EXPECT_EQ(props_->get_VectorObjectType(kIdentified, layer, int32_t(line), &type), -4);
}

// The sentinel -1 stays in avail across the refused calls, so one variable shows that none of them
// wrote, and that the accepted scope 0 did.
TEST_F(MarkAttributesTest, DialogsAndAvailabilitiesByScope) {
    int32_t avail = -1;
    EXPECT_EQ(props_->get_FillStyleAvailability(9, &avail), S_FALSE);
    EXPECT_EQ(avail, -1) << "nothing written";
    EXPECT_EQ(props_->get_ToolPreferencesDialogAvailability(512, &avail), S_FALSE);
    EXPECT_EQ(props_->get_EditPreferencesDialogAvailability(64, &avail), S_FALSE);
    EXPECT_EQ(avail, -1);
    EXPECT_EQ(props_->get_EditPreferencesDialogAvailability(0, &avail), S_OK);
    // Only checks that a value was written; the state itself depends on the window and is not
    // fixed here.
    EXPECT_NE(avail, -1);
    EXPECT_EQ(props_->ChangeTextDialog(kSession, 0, 0), S_FALSE);
    EXPECT_EQ(props_->EditPreferencesDialog(64), S_FALSE);
    EXPECT_EQ(props_->ToolPreferencesDialog(32), S_FALSE) << "only the low 8 bits of the scope count";
    EXPECT_EQ(props_->LoadSymbolDialog(kLayer, 424242), S_FALSE);
    EXPECT_EQ(props_->LoadSymbolDialog(64, 0), S_FALSE);
}

} // namespace marktest
