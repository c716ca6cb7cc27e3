// The object questions: a group's members reported through the control's event before the
// member returns (also to a handler that calls back in), texts, and an object's points in
// inches and centimetres, with the arrays and groups that must not be overrun.
#include "mark_fixture.h"

#include "vx/mpl.h"

namespace marktest {

namespace {

// Puts IVectorProperties to work on elements built by hand and placed on the edit layer, without
// any drawing. An event sink connected to the control turns each VectorObjectInformation event
// into a record in events_, and the tests compare the records with the ids that Place returned. A
// test can hook onEvent_ to call the control again from inside an event. The coordinate tests hand
// in arrays filled with -99, so that each value the control wrote or left alone can be told apart.
struct Event {
    int32_t id;
    bool hasLabel;
    std::string label;
    VARIANT_BOOL isGroup;
};

class MarkObjectsTest : public MarkTest {
protected:
    void SetUp() override {
        MarkTest::SetUp();
        // A skip or a failed assertion in the base only leaves the base's SetUp, so it is checked
        // here before the control is used.
        if (IsSkipped() || HasFatalFailure()) return;
        props_ = Feature<IVectorProperties>();
        sink_ = os::activex::MakeEventSink(IID_IMarkupEvents);
        sink_->On(IMarkupEvents_Id::VectorObjectInformation, [this](std::vector<Variant>& a) {
            ASSERT_EQ(a.size(), 3u);
            // The label is copied into a string of its own, so the record does not depend on the
            // event's arguments afterwards.
            events_.push_back({a[0].lVal, a[1].vt == VT_BSTR && a[1].bstrVal,
                               a[1].vt == VT_BSTR ? vx::ctl::ToNarrow(a[1].bstrVal) : "", a[2].boolVal});
            // Runs after the event is recorded, so the hook finds the current event in events_.
            if (onEvent_) onEvent_();
        });
        Ptr<os::activex::IConnectionPointContainer> cpc;
        ASSERT_EQ(mark_->QueryInterface(os::activex::IID_IConnectionPointContainer, cpc.put_void()), S_OK);
        ASSERT_EQ(cpc->FindConnectionPoint(IID_IMarkupEvents, point_.put()), S_OK);
        ASSERT_EQ(point_->Advise(static_cast<IDispatch*>(sink_.get()), &cookie_), S_OK);
    }
    void TearDown() override {
        // The connection is cut before the sink goes, and every reference to the control is
        // dropped before the base checks that none is alive. point_ is null when SetUp stopped
        // early.
        if (point_) point_->Unadvise(cookie_);
        point_.reset();
        sink_.reset();
        props_.reset();
        MarkTest::TearDown();
    }
    // A point at work coordinates, as the element stores it.
    static EEL_POINT Work(int32_t x, int32_t y) {
        // A rectangle shrunk to one point, because the conversion works on rectangles; either
        // corner would serve as the result.
        const MPL_Rect w{x, x, y, y};
        MPL_Rect xw{};
        MPL_WORKtoXWORK(&w, &xw);
        return {xw.x1, xw.y1};
    }
    static Variant Doubles(uint32_t n) {
        Variant v;
        v.vt = VT_ARRAY | VT_R8;
        v.parray = SafeArrayCreateVector(VT_R8, 0, n);
        std::span<double> d;
        v.parray->As(&d);
        // No expected coordinate is -99, so an element that still holds it was not written.
        for (double& x : d) x = -99.0;
        return v;
    }
    static std::vector<double> Values(const Variant& v) {
        std::span<double> d;
        v.parray->As(&d);
        return {d.begin(), d.end()};
    }
    // Gives the count, or the error code in its place. The two cannot be confused, as the errors
    // expected here are negative. It hides the fixture's Count without arguments.
    int32_t Count(uint32_t id) {
        int32_t n = -1;
        const HRESULT hr = props_->get_VectorObjectCoordinateCount(int32_t(Id(edit_)), int32_t(id), &n);
        return hr == S_OK ? n : hr;
    }

    Ptr<IVectorProperties> props_;
    Ptr<os::activex::EventSink> sink_;
    Ptr<os::activex::IConnectionPoint> point_;
    uint32_t cookie_ = 0;
    std::vector<Event> events_;
    std::function<void()> onEvent_;
};

} // namespace

TEST_F(MarkObjectsTest, ListingReportsEachMemberBeforeItReturns) {
    EEL_OBJECT* group = Group("outer");
    const uint32_t groupId = Place(group);
    const uint32_t line = Place(Line(0, 0, 10, 10), group);
    const uint32_t text = Place(Text("note"), group);
    EEL_OBJECT* hot = Group("HS12");
    const uint32_t hotId = Place(hot, group);
    // This one lies a level deeper, inside HS12, and must not appear: the listing covers direct
    // members only, four of them.
    Place(EEL_AllocObject(96), hot);
    const uint32_t plain = Place(Group("AB"), group);
    int16_t n = -1;
    ASSERT_EQ(props_->ListVectorObjects(int32_t(Id(edit_)), int32_t(groupId), &n), S_OK);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(events_.size(), 4u);
    struct Want {
        uint32_t id;
        const char* label;
        VARIANT_BOOL isGroup;
    };
    // Events come in the order the members were appended. A text reports its kind and not its
    // words, HS12 reports its name, and the group named AB reports an empty label.
    const Want want[] = {{line, "LINE", 0}, {text, "TEXT", 0}, {hotId, "HS12", 1}, {plain, "", 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events_[i].id, int32_t(want[i].id)) << i;
        EXPECT_EQ(events_[i].label, want[i].label) << i;
        EXPECT_EQ(events_[i].isGroup, want[i].isGroup) << i;
    }

    // Failures: no events, and the count written as 0.
    events_.clear();
    // Starts at -1 so that the 0 checked below must have been written by the failing call.
    n = -1;
    EXPECT_EQ(props_->ListVectorObjects(int32_t(Id(page_)), 0, &n), -45);
    EXPECT_EQ(n, 0);
    // A line is on the layer but is no group, so it cannot be listed; that gives a different code
    // from asking a page instead of an edit layer.
    EXPECT_EQ(props_->ListVectorObjects(int32_t(Id(edit_)), int32_t(line), &n), -8);
    EXPECT_TRUE(events_.empty());
}

TEST_F(MarkObjectsTest, AHandlerThatCallsBackInLeavesTheListingWhole) {
    EEL_OBJECT* group = Group();
    const uint32_t groupId = Place(group);
    std::vector<uint32_t> members;
    for (int i = 0; i < 6; ++i) members.push_back(Place(Line(i, i, 10 + i, 10 + i), group));
    int depth = 0;
    onEvent_ = [&] {
        // The inner listing raises events too. Without this guard each of them would start another
        // listing, without end.
        if (depth++ > 0) return;
        // The host lists the layer again and deletes the member it just heard of.
        int16_t inner = 0;
        EXPECT_EQ(props_->ListVectorObjects(int32_t(Id(edit_)), int32_t(groupId), &inner), S_OK);
        // The first record is the outer listing's first member. It is deleted while that listing
        // still has five members to report.
        EXPECT_EQ(Feature<IUserTools>()->DeleteVectorObject(int32_t(Id(edit_)), events_.front().id), S_OK);
    };
    int16_t n = 0;
    ASSERT_EQ(props_->ListVectorObjects(int32_t(Id(edit_)), int32_t(groupId), &n), S_OK);
    EXPECT_EQ(n, 6);
    // The outer listing's six, after the first the inner one's six.
    ASSERT_EQ(events_.size(), 12u);
    // Record 0 is the outer listing's first, records 1 to 6 are the inner listing's, and 7 to 11
    // are the outer's remaining five. So member 1 is looked for at 7 and member 5 at 11.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(events_[i == 0 ? 0 : i + 6].id, int32_t(members[i])) << i;
    for (const Event& e : events_) EXPECT_EQ(e.label, "LINE");
}

TEST_F(MarkObjectsTest, CountsFollowTheKindAndTheGroupDescent) {
    const uint32_t line = Place(Line(0, 0, 10, 10));
    EEL_OBJECT* polyline = EEL_AllocObject(EEL_TYPE_POLYLINE);
    polyline->u.polyline.pointCount = 5;
    // The array must hold as many points as pointCount says, and it comes from the engine's
    // allocator because the element takes it over.
    polyline->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), __FILE__, __LINE__));
    const uint32_t poly = Place(polyline);
    const uint32_t text = Place(Text("abc"));
    EEL_OBJECT* symbol = EEL_AllocObject(EEL_TYPE_SYMBOL);
    const uint32_t symbolId = Place(symbol);
    Place(Line(0, 0, 1, 1), symbol);
    EEL_OBJECT* labelled = Group();
    const uint32_t labelledId = Place(labelled);
    Place(Text("label"), labelled);
    Place(Line(0, 0, 5, 5), labelled);
    EEL_OBJECT* wrapped = Group();
    const uint32_t wrappedId = Place(wrapped);
    Place(Line(0, 0, 5, 5), wrapped);
    EEL_OBJECT* hotspot = Group("HS1");
    const uint32_t hotspotId = Place(hotspot);
    Place(EEL_AllocObject(96), hotspot);
    Place(Text("t"), hotspot);
    // The engine's own tail cases: a group with nothing in it, a hotspot mark with nothing
    // after it.
    const uint32_t empty = Place(Group());
    EEL_OBJECT* markOnly = Group("HS2");
    const uint32_t markOnlyId = Place(markOnly);
    Place(EEL_AllocObject(96), markOnly);
    struct Case {
        uint32_t id;
        int32_t count;
    };
    // A group answers for a member: the labelled one passes over its leading text to the line and
    // gives 2, while the hotspot passes over its mark to the text and gives 1. An id that is not
    // on the layer gives -8.
    for (const Case& c : std::vector<Case>{{line, 2}, {poly, 5}, {text, 1}, {symbolId, 2}, {labelledId, 2},
                                           {wrappedId, 2}, {hotspotId, 1}, {empty, -4}, {markOnlyId, -4},
                                           {424242, -8}})
        EXPECT_EQ(Count(c.id), c.count) << c.id;
    int32_t n = 0;
    EXPECT_EQ(props_->get_VectorObjectCoordinateCount(int32_t(Id(page_)), int32_t(line), &n), -45);

    Variant v = Doubles(4);
    // The symbol has a count of 2 through the line inside it, yet its coordinates are refused.
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(symbolId), vx::ctl::VN_UNITS_INCH, &v), -4);
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(empty), vx::ctl::VN_UNITS_INCH, &v), -4);
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(markOnlyId), vx::ctl::VN_UNITS_INCH, &v),
              -4);
    // An unknown id gives -45 here, where the count gives -8.
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), 424242, vx::ctl::VN_UNITS_INCH, &v), -45);
    // One array served all four refused calls, so this shows that none of them wrote to it.
    for (double x : Values(v)) EXPECT_EQ(x, -99.0);
    int16_t listed = -1;
    // A group with nothing in it has no coordinate count, but listing it succeeds with 0 members.
    EXPECT_EQ(props_->ListVectorObjects(int32_t(Id(edit_)), int32_t(empty), &listed), S_OK);
    EXPECT_EQ(listed, 0);
}

TEST_F(MarkObjectsTest, CoordinatesInInchesAndCentimetres) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = Work(0, 0);
    e->u.line.end = Work(200, 400);
    const uint32_t line = Place(e);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, edit_, DOC_VIEW_MAP));
    // The expected values below rest on this resolution, so it is checked whenever the layer has a
    // map.
    if (map) ASSERT_EQ(MPL_GetXres(map), 200) << "the fax is 200 dots per inch";

    struct Case {
        int32_t units;
        std::vector<double> want;
    };
    // The array holds the x values of all points first and then the y values. The line runs from
    // 0, 0 to 200, 400 dots, which at 200 per inch is 1 inch across and 2 down: 0, 1, 0, 2. In
    // centimetres that is 2.54 and 5.08.
    for (const Case& c : std::vector<Case>{{vx::ctl::VN_UNITS_INCH, {0, 1, 0, 2}},
                                           {vx::ctl::VN_UNITS_CM, {0, 2.54, 0, 5.08}},
                                           {vx::ctl::VN_UNITS_MM, {0, 25.4, 0, 50.8}}}) {
        Variant v = Doubles(4);
        ASSERT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), c.units, &v), S_OK) << c.units;
        const std::vector<double> got = Values(v);
        // Values such as 2.54 have no exact binary form, so a tiny difference is allowed.
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.units << " " << i;
    }
    // A larger array keeps what lies past the points.
    Variant big = Doubles(6);
    ASSERT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), vx::ctl::VN_UNITS_INCH, &big), S_OK);
    EXPECT_EQ(Values(big)[4], -99.0);
    // Refused: an array too small for the points, no array, another element type, a unit
    // the points are not measured in. The caller's values stay as they were.
    Variant small = Doubles(3);
    // Two points need four doubles. With room for three the call is refused before anything is
    // written, not filled as far as it goes.
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), vx::ctl::VN_UNITS_INCH, &small), -1);
    for (double x : Values(small)) EXPECT_EQ(x, -99.0);
    Variant none = Variant::I4(3);
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), vx::ctl::VN_UNITS_INCH, &none), -1);
    Variant longs;
    longs.vt = VT_ARRAY | VT_I4;
    // Eight elements would be more than enough, so only the element type can be the reason for the
    // refusal.
    longs.parray = SafeArrayCreateVector(VT_I4, 0, 8);
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), vx::ctl::VN_UNITS_INCH, &longs), -1);
    Variant v = Doubles(4);
    // The array fits this time, so the unit alone is refused, with a code of its own.
    EXPECT_EQ(props_->VectorObjectCoordinates(int32_t(Id(edit_)), int32_t(line), vx::ctl::VN_UNITS_DEG, &v), -30);
    for (double x : Values(v)) EXPECT_EQ(x, -99.0);
}

TEST_F(MarkObjectsTest, TextOfATextObject) {
    const uint32_t text = Place(Text("before"));
    const int32_t layer = int32_t(Id(edit_));
    BSTR got = nullptr;
    ASSERT_EQ(props_->get_TextString(layer, int32_t(text), &got), 0);
    EXPECT_EQ(vx::ctl::ToNarrow(got), "before");
    // The string handed out belongs to the caller, who frees it.
    SysFreeString(got);
    // 25 characters against the 6 of the first text, so the new one cannot fit in the old one's
    // space.
    Bstr after("a longer text than before");
    ASSERT_EQ(props_->put_TextString(layer, int32_t(text), after.get()), S_OK);
    got = nullptr;
    ASSERT_EQ(props_->get_TextString(layer, int32_t(text), &got), 0);
    EXPECT_EQ(vx::ctl::ToNarrow(got), "a longer text than before");
    SysFreeString(got);
    const uint32_t line = Place(Line(0, 0, 1, 1));
    got = nullptr;
    // An element of another kind has no text: the call fails and the caller's pointer stays null.
    EXPECT_EQ(props_->get_TextString(layer, int32_t(line), &got), -4);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(props_->put_TextString(layer, int32_t(line), after.get()), -4);
    // Setting the text of an unknown id gives the same -4 as a wrong kind, unlike the count's -8.
    EXPECT_EQ(props_->put_TextString(layer, 424242, after.get()), -4);
}

} // namespace marktest
