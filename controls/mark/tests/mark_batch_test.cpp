// Batch placing, text, groups, symbols, hotspots and the default interface: the placement
// records as the engine receives them (watched through the control's engine record), the
// point-by-point state machine, the window state around symbols and icons, and the same
// members with the real engine on a drawn page.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <set>
#include <sstream>

#include <sys/resource.h>

#include <csignal>

#include "mark_fixture.h"

namespace marktest {
namespace {

// What reached IMPL_PlaceVectorObject, and the window's state during symbol and icon calls.
struct Recorded {
    uint32_t layer = 0;
    std::vector<uint8_t> bytes;
    // A recorded call carries 0 or 1 here in these tests, so -1 means that no placing call came
    // through.
    int16_t hotspot = -1;
    std::string id, data;
    int calls = 0;
    OBJ_Object* page = nullptr;
    VXLPARAM active = 0;
    int32_t iconArgs[4] = {};
};
// The recorders are plain functions without a fixture argument, so they reach the record and the
// window through these globals, which SetUp resets for each test.
Recorded g_rec;
OBJ_Object* g_window = nullptr;

// Copies the descriptor's bytes, so a test can read them after the placing member has returned,
// whatever became of its buffer. A null id or data is recorded as an empty string, so the two
// cannot be told apart. The 0 returned reports success although nothing lands on the page.
int32_t RecordPlace(uint32_t layer, void* desc, uint16_t size, int16_t hotspot, const char* id, const char* data) {
    g_rec.layer = layer;
    g_rec.bytes.assign(static_cast<uint8_t*>(desc), static_cast<uint8_t*>(desc) + size);
    g_rec.hotspot = hotspot;
    g_rec.id = id ? id : "";
    g_rec.data = data ? data : "";
    ++g_rec.calls;
    return 0;
}

// Runs inside the engine call and so catches the window as the engine would see it, before the
// control restores it. The page has to be read first, since the active layer is looked up for that
// page.
void RecordWindow() {
    g_rec.page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(g_window, ISL_WINPROP_PAGE));
    g_rec.active = ISL_GetViewProperty(g_window, g_rec.page, DOC_VIEW_ACTIVE_EDIT_LAYER);
}
int32_t RecordSymbol(uint32_t, int16_t, int32_t, int32_t) {
    ++g_rec.calls;
    RecordWindow();
    return 0;
}
// Keeps only the four trailing numbers; the id and data strings are not recorded on this route,
// and the layer number is ignored in favour of the window's state.
int32_t RecordHotspot(uint32_t, int16_t, const char*, const char*, int16_t, int32_t p1, int32_t p2, int32_t p3,
                      int32_t p4) {
    ++g_rec.calls;
    RecordWindow();
    g_rec.iconArgs[0] = p1, g_rec.iconArgs[1] = p2, g_rec.iconArgs[2] = p3, g_rec.iconArgs[3] = p4;
    return 0;
}

// The readers take bytes in little-endian order: 34 12 (hex) gives 0x1234. Past the end this one
// returns ~0u, which no 16-bit value equals, so the comparison fails; U32 and F64 throw through
// at() instead.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : ~0u; }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b.at(at + size_t(i))) << (8 * i);
    return v;
}
double F64(const std::vector<uint8_t>& b, size_t at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(b.at(at + size_t(i))) << (8 * i);
    double v;
    // The bits are collected in an integer and copied over, since an offset in the byte vector
    // need not be aligned for a double.
    memcpy(&v, &bits, sizeof v);
    return v;
}
// Reads up to the first zero byte, so the offset must lie inside the record and the text must
// carry its terminator there.
std::string Str(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

// Holds three interfaces of the same control and the id of the edit layer that the tests draw on.
// The real engine is used unless a test calls Record().
class BatchTest : public MarkTest {
protected:
    void SetUp() override {
        MarkTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        batch_ = Feature<IBatchTools>();
        hot_ = Feature<IHotspots>();
        groups_ = Feature<IGroupFunctions>();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the three
        // pointers without checking them.
        ASSERT_TRUE(batch_ && hot_ && groups_);
        layer_ = int32_t(Id(edit_));
        g_rec = Recorded{};
        g_window = docwin_;
    }
    void TearDown() override {
        // Comes first, so that neither the base teardown nor a later test still runs through the
        // recorders.
        ResetEngineCalls();
        batch_.reset();
        hot_.reset();
        groups_.reset();
        MarkTest::TearDown();
    }
    void Record() {
        Engine().placeVectorObject = RecordPlace;
        Engine().placeSymbol = RecordSymbol;
        Engine().placeHotspot = RecordHotspot;
    }
    // Opens a polyline at (1, 2). n counts the points still to come, not the first one, so the
    // placed record holds n + 1 points. Colour and fill are open because together they choose the
    // record's kind.
    HRESULT Polyline(int16_t n, int32_t colour = 5, int32_t fill = 1) {
        return batch_->PlacePolyline(layer_, 0, 0, 0, 1, 2, n, 0.5, 1, colour, 1, fill, 1, 1);
    }
    HRESULT Polygon(int16_t n) { return batch_->PlacePolygon(layer_, 0, 0, 0, 1, 2, n, 0.5, 1, 5, 6, 1, 1, 1, 1, 1); }
    // Corners (1, 2) and (3, 4), flags 2, id 3; only the fill varies, as it decides which kind of
    // box record is made.
    HRESULT Box(int32_t fill) { return batch_->PlaceBox(layer_, 2, 3, 0, 1, 2, 3, 4, 0.5, 1, 5, 6, 1, 2, fill); }

    Ptr<IBatchTools> batch_;
    Ptr<IHotspots> hot_;
    Ptr<IGroupFunctions> groups_;
    int32_t layer_ = 0;
};

// ---- records ----

TEST_F(BatchTest, EveryKindReachesTheEngineInItsLayout) {
    Record();
    Bstr text(u"PUMP 12"), font(u"Arial"), group(u"G1"), hs(u"HS1"), data(u"http://x");
    // One value expected at a byte offset. The width picks the reader, and for width 0 the text is
    // compared and value is ignored.
    struct Field {
        size_t at;
        int width; // 2, 4 or 8 (a double); 0 a text
        double value;
        const char* text = nullptr;
    };
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        uint32_t kind, version, size, flags;
        std::vector<Field> fields;
        int16_t hotspot = 0;
    };
    // The line's coordinates 1, 2, 3, 4 differ, so swapped arguments show. Some records are
    // derived: a circle at (5, 6) of radius 2 carries its centre and the point (5-2, 6-2) = (3,
    // 4), while an ellipse passes its last pair through. A box becomes the four corners (1,2),
    // (1,4), (3,4), (3,2). Sizes of text records grow with the string: "PUMP 12" adds 7 to the
    // fixed part.
    const std::vector<Case> cases = {
        {"line", [&] { return batch_->PlaceLine(layer_, 4, 77, 9, 1, 2, 3, 4, 0.25, 1, 0xFF, 2, 1, 3); }, 3, 1, 80, 4,
         {{8, 4, 77}, {12, 4, 9}, {16, 8, 0.25}, {24, 2, 1}, {32, 4, 0xFF}, {36, 2, 2}, {38, 2, 1}, {40, 2, 3},
          {42, 2, 0}, {48, 8, 1}, {56, 8, 2}, {64, 8, 3}, {72, 8, 4}}},
        {"arc", [&] { return batch_->PlaceArc(layer_, 0, 0, 0, 10, 20, 1, 2, 3, 4, 0.5, 2, 7, 1, 2, 3); }, 2, 1, 96, 0,
         {{16, 8, 0.5}, {24, 2, 2}, {32, 4, 7}, {48, 8, 10}, {56, 8, 20}, {64, 8, 1}, {72, 8, 2}, {80, 8, 3},
          {88, 8, 4}}},
        {"ellipse", [&] { return batch_->PlaceEllipse(layer_, 0, 0, 0, 1, 2, 3, 4, 0.5, 1, 7, 8, 2, 3, 30); }, 7, 1, 88,
         0, {{32, 4, 7}, {36, 4, 8}, {40, 2, 2}, {42, 2, 3}, {48, 8, 30}, {56, 8, 1}, {64, 8, 2}, {72, 8, 3}, {80, 8, 4}}},
        {"circle", [&] { return batch_->PlaceCircle(layer_, 0, 0, 0, 5, 6, 2, 0.5, 1, 7, 8, 2, 3); }, 8, 1, 88, 0,
         {{48, 8, 0}, {56, 8, 5}, {64, 8, 6}, {72, 8, 3}, {80, 8, 4}}},
        {"text", [&] { return batch_->PlaceText(layer_, 0, 0, 0, 1, 2, text.get(), 9, 3, font.get(), 4, 5, 1, 6, 2, 1, 7, 8); },
         6, 4, 7 + 225, 0,
         {{16, 4, 9}, {20, 2, 3}, {22, 0, 0, "Arial"}, {104, 8, 5}, {112, 2, 1}, {120, 8, 4}, {128, 2, 1}, {136, 8, 6},
          {144, 2, 2}, {146, 2, 1}, {152, 8, 7}, {160, 8, 8}, {168, 2, 1}, {170, 2, 2}, {172, 4, 0}, {176, 2, 0},
          {184, 8, 1.0}, {192, 2, 14}, {200, 8, 1}, {208, 8, 2}, {216, 0, 0, "PUMP 12"}}},
        {"annotation",
         [&] { return batch_->PlaceAnnotation(layer_, 0, 0, 0, 1, 2, text.get(), 9, 3, font.get(), 4, 5, 1, 6, 2, 1, 5, 7, 8); },
         11, 1, 7 + 201, 0,
         {{16, 4, 9}, {22, 0, 0, "Arial"}, {104, 8, 5}, {146, 2, 1}, {148, 2, 1}, {150, 2, 1}, {152, 8, 7},
          {160, 8, 8}, {168, 2, 0}, {170, 2, 3}, {176, 8, 1}, {184, 8, 2}, {192, 2, 1}, {194, 0, 0, "PUMP 12"}}},
        {"group", [&] { return batch_->PlaceGroup(layer_, 0, 0, 0, 1, 0, 1, group.get()); }, 1, 1, 2 + 21, 0,
         {{16, 2, 5}, {18, 0, 0, "G1"}}},
        {"box", [&] { return Box(1); }, 9, 1, 144, 2,
         {{8, 4, 3}, {32, 4, 5}, {36, 4, 6}, {40, 2, 1}, {42, 2, 1}, {44, 2, 2}, {46, 2, 1}, {48, 2, 1}, {56, 2, 4},
          {64, 8, 1}, {72, 8, 2}, {80, 8, 1}, {88, 8, 4}, {96, 8, 3}, {104, 8, 4}, {112, 8, 3}, {120, 8, 2}}},
        {"translucent box", [&] { return Box(4); }, 10, 1, 144, 2, {{42, 2, 4}}},
        {"line hotspot",
         [&] { return hot_->PlaceLineHotspot(layer_, 12, hs.get(), data.get(), 1, 2, 3, 4, 0.5, 1, 7, 1, 2, 3); }, 3, 1,
         80, 16, {{8, 4, 12}, {12, 4, 0}, {48, 8, 1}, {72, 8, 4}}, 1},
        {"box hotspot",
         [&] { return hot_->PlaceBoxHotspot(layer_, 0, hs.get(), data.get(), 1, 2, 3, 4, 0.5, 1, 7, 8, 1, 2, 4); }, 10,
         1, 144, 16, {{46, 2, 1}, {48, 2, 1}, {56, 2, 4}, {80, 8, 1}, {88, 8, 4}}, 1},
        {"circle hotspot",
         [&] { return hot_->PlaceCircleHotspot(layer_, 0, hs.get(), data.get(), 5, 6, 2, 0.5, 1, 7, 8, 1, 2); }, 8, 1,
         88, 16, {{48, 8, 0}, {72, 8, 3}, {80, 8, 4}}, 1},
        {"ellipse hotspot",
         [&] { return hot_->PlaceEllipseHotspot(layer_, 0, hs.get(), data.get(), 5, 6, 2, 3, 0.5, 1, 7, 8, 1, 2, 45); },
         7, 1, 88, 16, {{48, 8, 45}, {72, 8, 2}, {80, 8, 3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case; otherwise a member that never reached the engine would be judged
        // by the record of the case before it.
        g_rec.bytes.clear();
        ASSERT_EQ(c.call(), S_OK);
        const auto& b = g_rec.bytes;
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(g_rec.layer, uint32_t(layer_));
        EXPECT_EQ(U16(b, 0), c.kind);
        EXPECT_EQ(U16(b, 2), c.version);
        EXPECT_EQ(U16(b, 4), c.size);
        EXPECT_EQ(U16(b, 6), c.flags);
        EXPECT_EQ(g_rec.hotspot, c.hotspot);
        // Shapes that are no hotspot skip this, so the table does not check what they pass as id
        // and data.
        if (c.hotspot) {
            EXPECT_EQ(g_rec.id, "HS1");
            EXPECT_EQ(g_rec.data, "http://x");
        }
        for (const Field& f : c.fields) {
            SCOPED_TRACE(f.at);
            switch (f.width) {
            case 0: EXPECT_EQ(Str(b, f.at), f.text); break;
            case 2: EXPECT_EQ(U16(b, f.at), uint32_t(f.value)); break;
            case 4: EXPECT_EQ(U32(b, f.at), uint32_t(f.value)); break;
            // Doubles are compared exactly: they are passed through, or in the circle's case come
            // from small whole numbers, so no rounding is expected.
            default: EXPECT_EQ(F64(b, f.at), f.value);
            }
        }
    }
}

// An opened shape lives in the control between calls: the opening member stores the first point
// and the count, AddPoint fills in the rest, and the last one sends a single record and returns
// the control to idle.
TEST_F(BatchTest, PointByPointPlacing) {
    Record();
    // two additional points: the first AddPoint waits, the second places three points
    ASSERT_EQ(Polyline(2), S_OK);
    EXPECT_EQ(g_rec.calls, 0);
    EXPECT_EQ(batch_->AddPoint(3, 4), S_OK);
    EXPECT_EQ(g_rec.calls, 0);
    EXPECT_EQ(batch_->AddPoint(5, 6), S_OK);
    ASSERT_EQ(g_rec.calls, 1);
    // 88 bytes cover the record with its first point, and each further point adds 16 for two
    // doubles: 16 * 2 + 88 = 120.
    EXPECT_EQ(g_rec.bytes.size(), 16u * 2 + 88);
    EXPECT_EQ(U16(g_rec.bytes, 0), 4u);
    EXPECT_EQ(U16(g_rec.bytes, 48), 3u);
    for (int i = 0; i < 3; ++i) {
        // The points (1, 2), (3, 4), (5, 6) lie as x, y pairs from byte 56, in the order they were
        // added.
        EXPECT_EQ(F64(g_rec.bytes, size_t(56 + 16 * i)), 1 + 2 * i);
        EXPECT_EQ(F64(g_rec.bytes, size_t(64 + 16 * i)), 2 + 2 * i);
    }
    // idle again
    EXPECT_EQ(batch_->AddPoint(1, 1), S_FALSE);
    EXPECT_EQ(g_rec.calls, 1);

    struct Kind {
        int32_t colour, fill;
        uint32_t kind;
    };
    // Colour 0 settles the kind as 13 whatever the fill; only with a colour does the fill choose
    // between 4 and 14.
    for (const Kind& k : std::vector<Kind>{{5, 1, 4}, {5, 2, 14}, {0, 2, 13}, {0, 1, 13}}) {
        ASSERT_EQ(Polyline(1, k.colour, k.fill), S_OK);
        ASSERT_EQ(batch_->AddPoint(0, 0), S_OK);
        EXPECT_EQ(U16(g_rec.bytes, 0), k.kind) << k.colour << " " << k.fill;
    }

    // a box while a polygon is open is refused and the polygon stays as it was
    ASSERT_EQ(Polygon(2), S_OK);
    // Counted from here, so the refused calls must leave the number unchanged and the polygon must
    // then add exactly one.
    const int before = g_rec.calls;
    EXPECT_EQ(Box(1), S_FALSE);
    EXPECT_EQ(Polyline(1), S_FALSE);
    EXPECT_EQ(g_rec.calls, before);
    EXPECT_EQ(batch_->AddPoint(7, 8), S_OK);
    EXPECT_EQ(batch_->AddPoint(9, 10), S_OK);
    ASSERT_EQ(g_rec.calls, before + 1);
    EXPECT_EQ(U16(g_rec.bytes, 0), 5u);
    EXPECT_EQ(g_rec.bytes.size(), 16u * 8);
    EXPECT_EQ(U16(g_rec.bytes, 56), 3u);
    EXPECT_EQ(F64(g_rec.bytes, 64), 1);
    // The first point came from the opening call, and these two are the AddPoint values, so the
    // refused box and polyline have not disturbed the stored ones.
    EXPECT_EQ(F64(g_rec.bytes, 80), 7);
    EXPECT_EQ(F64(g_rec.bytes, 96), 9);

    // a negative count or one beyond the record's size field is refused with nothing opened
    for (int16_t n : {int16_t(-1), int16_t(-32768), int16_t(4091), int16_t(32767)}) {
        // The limit follows from the 16-bit size field: a polyline takes 16n + 88 bytes, so 4090
        // gives 65528 and fits, while 4091 gives 65544 and does not.
        EXPECT_EQ(Polyline(n), -4) << n;
        EXPECT_EQ(batch_->AddPoint(1, 1), S_FALSE) << n;
    }
    EXPECT_EQ(Polygon(-1), -4);
    // A polygon's fixed part is 8 bytes larger, so it stops one point earlier: 16 * 4090 + 96 =
    // 65536 is one more than the field can hold.
    EXPECT_EQ(Polygon(4090), -4);
    EXPECT_EQ(batch_->AddPoint(1, 1), S_FALSE);
    // the largest that fits
    ASSERT_EQ(Polyline(4090), S_OK);
    for (int i = 0; i < 4090; ++i) ASSERT_EQ(batch_->AddPoint(i, i), S_OK);
    EXPECT_EQ(g_rec.bytes.size(), 16u * 4090 + 88);
    // The opening point takes the first slot, so the last added one, with i = 4089, sits 4090
    // slots after byte 56.
    EXPECT_EQ(F64(g_rec.bytes, 56 + 16 * 4090), 4089);
    // zero additional points: kept, never placed, and replaced by the next opening (freed,
    // which the sanitizer build checks)
    const int calls = g_rec.calls;
    ASSERT_EQ(Polyline(0), S_OK);
    EXPECT_EQ(batch_->AddPoint(1, 1), S_FALSE);
    ASSERT_EQ(Polygon(0), S_OK);
    ASSERT_EQ(Polyline(1), S_OK);
    // The polyline opened last is the one completed: one point is enough to place it, and the two
    // shapes opened with a count of 0 never add a call.
    EXPECT_EQ(batch_->AddPoint(1, 1), S_OK);
    EXPECT_EQ(g_rec.calls, calls + 1);
}

// Each limit is tried on both sides where a record can be inspected: the longest accepted string
// must arrive whole, and one character more must be refused with -4 rather than cut.
TEST_F(BatchTest, OverLongTextsAreRefused) {
    Record();
    const std::u16string longest(31999, u'a'), tooLong(32000, u'a');
    Bstr ok(longest), over(tooLong), font81(std::u16string(81, u'f')), font82(std::u16string(82, u'f')), font(u"Arial");
    EXPECT_EQ(batch_->PlaceText(layer_, 0, 0, 0, 1, 1, ok.get(), 0, 1, font.get(), 1, 1, 1, 0, 1, 1, 0, 0), S_OK);
    EXPECT_EQ(g_rec.bytes.size(), 31999u + 225);
    EXPECT_EQ(batch_->PlaceText(layer_, 0, 0, 0, 1, 1, over.get(), 0, 1, font.get(), 1, 1, 1, 0, 1, 1, 0, 0), -4);
    EXPECT_EQ(batch_->PlaceAnnotation(layer_, 0, 0, 0, 1, 1, over.get(), 0, 1, font.get(), 1, 1, 1, 0, 1, 1, 0, 0, 0), -4);
    EXPECT_EQ(batch_->PlaceText(layer_, 0, 0, 0, 1, 1, font.get(), 0, 1, font81.get(), 1, 1, 1, 0, 1, 1, 0, 0), S_OK);
    // The font name starts at byte 22 and the next field at 104. 81 characters and their zero end
    // at byte 103; with 82 the zero would fall on byte 104, into that field.
    EXPECT_EQ(Str(g_rec.bytes, 22).size(), 81u);
    EXPECT_EQ(batch_->PlaceText(layer_, 0, 0, 0, 1, 1, font.get(), 0, 1, font82.get(), 1, 1, 1, 0, 1, 1, 0, 0), -4);
    EXPECT_EQ(batch_->PlaceGroup(layer_, 0, 0, 0, 0, 0, 0, over.get()), -4);
    EXPECT_EQ(groups_->SaveSymbol(font.get(), over.get()), -4);
    int32_t n = 0, type = 0, c[4] = {};
    BSTR match = nullptr;
    EXPECT_EQ(batch_->TextSearch(layer_, over.get(), 0, &n, &type, &c[0], &c[1], &c[2], &c[3], &match), -4);
    EXPECT_EQ(batch_->TextReplace(layer_, over.get(), font.get(), 0), -4);
    Bstr data(u"d");
    int32_t id = 0;
    Bstr huge(std::u16string(40000, u'h'));
    // One length just over the limit, and one beyond what a signed 16-bit length could hold
    // (32767), so a check made after narrowing would be noticed.
    for (BSTR bad : {over.get(), huge.get()}) {
        EXPECT_EQ(hot_->ConvertHotspotIDToVectorObjectID(layer_, bad, &id), -4);
        EXPECT_EQ(hot_->put_HotspotData(layer_, bad, data.get()), -4);
        EXPECT_EQ(hot_->put_hotspotID(layer_, data.get(), bad), -4);
        EXPECT_EQ(hot_->PlaceLineHotspot(layer_, 0, bad, data.get(), 0, 0, 1, 1, 0, 1, 0, 1, 1, 1), -4);
    }
    const int calls = g_rec.calls;
    // Icon 5 is within the range, so the refusal can only be due to the id's length; the unchanged
    // count shows that it happened before the engine was called.
    EXPECT_EQ(hot_->PlaceIconHotspot(layer_, 0, over.get(), data.get(), 1, 1, 5), -4);
    EXPECT_EQ(g_rec.calls, calls);
}

// ---- window state ----

TEST_F(BatchTest, SymbolsAndIconsLeaveTheWindowAsItWas) {
    Record();
    // a second edit layer on the page, not yet shown in the window; the first one active
    OBJ_Object* other = DOC_CreateNewLayer(3, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page_, edit_, other, __FILE__, __LINE__), 0);
    ISL_SetProperty(other, DOC_PROP_PERMISSIONS, 0xFF);
    ASSERT_EQ(IMPL_SetActiveLayer(Id(docwin_), Id(edit_), 1), 0);
    const std::string sbl = g_environment->dir + "/there.sbl";
    std::ofstream(sbl) << "x";
    Bstr file(std::u16string(sbl.begin(), sbl.end())), hs(u"H1"), data(u"d");
    const auto id = int32_t(Id(other));
    // Runs only if inserting the layer has not already given it a view descriptor. Displaying the
    // window and handling its messages then creates one, and the check after the block stops the
    // test if it is still absent.
    if (DOC_Get(other, DOC_GET_DESCRIPTOR, VXLPARAM(docwin_), 0) == 0) {
        // a layer the window does not show: no window to work through
        EXPECT_EQ(batch_->PlaceSymbol(id, 0, 2, 3, file.get()), S_FALSE);
        EXPECT_EQ(hot_->PlaceIconHotspot(id, 0, hs.get(), data.get(), 1, 2, 5), S_FALSE);
        EXPECT_EQ(g_rec.calls, 0);
        VIW_DisplayComponent(docwin_);
        win::PumpMessages();
    }
    ASSERT_NE(DOC_Get(other, DOC_GET_DESCRIPTOR, VXLPARAM(docwin_), 0), 0);
    ASSERT_EQ(ActiveLayer(), edit_);
    // Fresh record, so that the single call expected next is the only one counted.
    g_rec = Recorded{};
    EXPECT_EQ(batch_->PlaceSymbol(id, 0, 2, 3, file.get()), S_OK);
    ASSERT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.page, page_);
    // During the call the target layer was active although edit_ was before; the checks below find
    // page and layer as they were.
    EXPECT_EQ(g_rec.active, VXLPARAM(other));
    EXPECT_EQ(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE)), page_);
    EXPECT_EQ(ActiveLayer(), edit_);

    g_rec = Recorded{};
    EXPECT_EQ(hot_->PlaceIconHotspot(id, 0, hs.get(), data.get(), 1.9, 2.7, 100), S_OK);
    ASSERT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.active, VXLPARAM(other));
    // the doubles are cut to whole numbers
    EXPECT_EQ(g_rec.iconArgs[0], 1);
    EXPECT_EQ(g_rec.iconArgs[1], 2);
    EXPECT_EQ(g_rec.iconArgs[2], 100);
    EXPECT_EQ(ActiveLayer(), edit_);
    // Placing accepts icons from 1 up to 100, the value used above. put_HotspotIcon is wider: it
    // lets 101 through and refuses 131.
    for (int16_t icon : {int16_t(0), int16_t(101), int16_t(-1)})
        EXPECT_EQ(hot_->PlaceIconHotspot(id, 0, hs.get(), data.get(), 1, 2, icon), -4) << icon;
    EXPECT_EQ(g_rec.calls, 1);
}

// ---- the real engine ----

TEST_F(BatchTest, PlacedShapesLieWhereTheirPointsSay) {
    PrepareDrawing();
    const int before = Count();
    ASSERT_EQ(batch_->PlaceLine(layer_, 16, 501, 0, 1, 1.5, 4, 2.5, 0.02, 1, 0xFF, 1, 1, 1), S_OK);
    ASSERT_EQ(batch_->PlaceBox(layer_, 16, 502, 0, 2, 3, 5, 6, 0.02, 1, 0xFF, 0, 1, 1, 1), S_OK);
    ASSERT_EQ(batch_->PlacePolyline(layer_, 16, 503, 0, 0.5, 0.5, 2, 0.02, 1, 0xFF, 1, 1, 1, 1), S_OK);
    ASSERT_EQ(batch_->AddPoint(1, 2), S_OK);
    ASSERT_EQ(batch_->AddPoint(3, 0.75), S_OK);
    // Line, box and polyline make three; the polyline counts only because its second point has
    // been added.
    EXPECT_EQ(Count(), before + 3);
    struct Case {
        int32_t id;
        std::vector<double> points;
    };
    Ptr<IVectorProperties> props = Feature<IVectorProperties>();
    // The box given by corners (2, 3) and (5, 6) comes back as four points, running (2,3), (2,6),
    // (5,6), (5,3). Expected points are listed as x, y pairs, unlike the array read back.
    for (const Case& c : std::vector<Case>{{501, {1, 1.5, 4, 2.5}},
                                           {502, {2, 3, 2, 6, 5, 6, 5, 3}},
                                           {503, {0.5, 0.5, 1, 2, 3, 0.75}}}) {
        int32_t n = 0;
        ASSERT_EQ(props->get_VectorObjectCoordinateCount(layer_, c.id, &n), S_OK) << c.id;
        ASSERT_EQ(size_t(2 * n), c.points.size()) << c.id;
        Variant v;
        v.vt = VT_ARRAY | VT_R8;
        // The caller supplies the array, sized for n xs and n ys, which is why the count is asked
        // for first.
        v.parray = SafeArrayCreateVector(VT_R8, 0, uint32_t(2 * n));
        ASSERT_EQ(props->VectorObjectCoordinates(layer_, c.id, vx::ctl::VN_UNITS_INCH, &v), S_OK);
        std::span<double> got;
        ASSERT_TRUE(v.parray->As(&got));
        // the xs first, then the ys, on the page's grid of 200 per inch
        for (size_t i = 0; i < size_t(n); ++i) {
            // For the line the array reads 1, 4, 1.5, 2.5: x of point i is at i, y at n + i. One
            // grid step is 1/200 = 0.005 inch, so 0.01 allows two steps.
            EXPECT_NEAR(got[i], c.points[2 * i], 0.01) << c.id << " " << i;
            EXPECT_NEAR(got[size_t(n) + i], c.points[2 * i + 1], 0.01) << c.id << " " << i;
        }
    }
    // the id given is the object's: a second one with it is refused
    EXPECT_EQ(batch_->PlaceLine(layer_, 16, 501, 0, 1, 1, 2, 2, 0.02, 1, 0xFF, 1, 1, 1), -16);
}

// Compares the engine's raster with an independent drawing of the same line, so an error of scale
// or position shared by the control's put and get would still show.
TEST_F(BatchTest, APlacedLineRastersWhereConvertDrawsIt) {
    PrepareDrawing();
    // the page merged to one raster before and after a line from (1, 3) to (6, 3) inches
    auto merge = [&](const std::string& path) {
        OBJ_Object* merged = nullptr;
        // These ASSERTs leave only the lambda, not the test. If the first merge fails, the width
        // check below is what stops it.
        ASSERT_EQ(IMPL_Rasterize(Id(docwin_), Id(page_), 3, 1, 0, 128, 0, 0, 0, 0, 0, 0, &merged, 2), 0);
        ASSERT_NE(merged, nullptr);
        ASSERT_EQ(IMPL_SaveObject(0, Id(merged), 0, 0, path.c_str(), nullptr), 0);
    };
    const std::string base = g_environment->dir + "/base.tif", ours = g_environment->dir + "/merged.tif",
                      theirs = g_environment->dir + "/drawn.tif", info = g_environment->dir + "/size.txt";
    merge(base);
    ASSERT_EQ(batch_->PlaceLine(layer_, 16, 0, 0, 1, 3, 6, 3, 0.001, 1, 0, 1, 1, 1), S_OK);
    merge(ours);
    // ImageMagick draws the same line on the merged page without it, at that raster's scale
    RunProgram({"sh", "-c", "identify -format %w '" + base + "' > '" + info + "'"});
    double width = 0;
    std::ifstream(info) >> width;
    ASSERT_GT(width, 0);
    // The page is taken as 8.5 inches wide. A raster of 1700 pixels would give 200 dpi and a line
    // from 200,600 to 1200,600.
    const double dpi = width / 8.5;
    std::ostringstream line;
    line << "line " << std::lround(1 * dpi) << "," << std::lround(3 * dpi) << " " << std::lround(6 * dpi) << ","
         << std::lround(3 * dpi);
    // Without antialiasing and in two colours, each pixel either matches or does not, so counting
    // the differing ones is meaningful.
    ASSERT_EQ(RunProgram({"convert", base, "+antialias", "-stroke", "black", "-strokewidth", "1", "-draw", line.str(),
                          "-monochrome", theirs}),
              0);
    const std::string diff = g_environment->dir + "/ae.txt";
    // compare prints its count on the error stream and ends with a nonzero status when the images
    // differ, so the status is not checked and the number is read from a file. A missing or empty
    // file leaves -1, which the check below catches.
    RunProgram({"sh", "-c", "compare -metric AE '" + ours + "' '" + theirs + "' null: 2> '" + diff + "'"});
    double differing = -1;
    std::ifstream(diff) >> differing;
    // within a pixel: the engine's pen may sit one row or column beside ImageMagick's
    const double length = 5 * dpi;
    EXPECT_GE(differing, 0);
    // If the two lines lie one row apart, each one's pixels are missing from the other: twice the
    // length, plus 8 for the ends. At 200 dpi that allows 2008 pixels.
    EXPECT_LE(differing, 2 * length + 8) << line.str();
    std::ifstream a(ours, std::ios::binary), b(base, std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}))
        << "the line is on the merged page";
}

TEST_F(BatchTest, TextSearchReplaceAndExtract) {
    PrepareDrawing();
    Bstr font(u"Arial");
    for (const char16_t* t : {u"PUMP 12", u"VALVE", u"PUMP 7"}) {
        Bstr s(t);
        // Count() rises with each text placed, so every string gets its own height.
        const double y = 1 + Count();
        ASSERT_EQ(batch_->PlaceText(layer_, 16, 0, 0, 1, y, s.get(), 0, 1, font.get(), 1, 0.2, 1, 0, 1, 1, 0, 0), S_OK);
    }
    int32_t n = -1, type = -1, c[4] = {-1, -1, -1, -1};
    BSTR match = nullptr;
    Bstr pump(u"PUMP"), valve(u"VALVE"), none(u"BOILER"), pumpe(u"PUMPE");
    // The search finds parts of a text: "PUMP" matches "PUMP 12" and "PUMP 7", hence 2.
    EXPECT_EQ(batch_->TextSearch(layer_, pump.get(), 0, &n, &type, &c[0], &c[1], &c[2], &c[3], &match), S_OK);
    EXPECT_EQ(n, 2);
    // The next search overwrites the pointer, so the string has to be freed before it.
    SysFreeString(match);
    match = nullptr;
    ASSERT_EQ(batch_->TextSearch(layer_, valve.get(), 0, &n, &type, &c[0], &c[1], &c[2], &c[3], &match), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(type == 12 || type == 13) << type;
    for (int32_t v : c) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 100000);
    }
    EXPECT_LT(c[0], c[2]);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(std::u16string(match), u"VALVE");
    SysFreeString(match);
    // A dummy that must never be freed: it shows that a search without a hit writes null itself
    // rather than leaving the argument alone. The call's result is not checked.
    match = reinterpret_cast<BSTR>(1);
    batch_->TextSearch(layer_, none.get(), 0, &n, &type, &c[0], &c[1], &c[2], &c[3], &match);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(match, nullptr);

    int32_t replaced = -1;
    EXPECT_EQ(batch_->get_NumberOfTextReplaced(&replaced), S_OK);
    EXPECT_EQ(replaced, 0);
    // The replacement contains the search word, so a search that started over on replaced text
    // would keep finding it. The count of 2 and the extracted "PUMPE 12" show one replacement per
    // text.
    EXPECT_EQ(batch_->TextReplace(layer_, pump.get(), pumpe.get(), 0), S_OK);
    EXPECT_EQ(batch_->get_NumberOfTextReplaced(&replaced), S_OK);
    EXPECT_EQ(replaced, 2);
    // The count can only be read: the put answers S_FALSE, and the default interface returns the
    // same 2 as IBatchTools, so both share one counter.
    EXPECT_EQ(mark_->put_NumberOfTextReplaced(9), S_FALSE);
    EXPECT_EQ(mark_->get_NumberOfTextReplaced(&replaced), S_OK);
    EXPECT_EQ(replaced, 2);

    const std::string out = g_environment->dir + "/texts.txt";
    // Longer than the new contents, so if the file were merely overwritten its tail would turn up
    // among the extracted strings.
    std::ofstream(out) << "old contents that are longer than the new ones, kept until the rename\n";
    Bstr file(std::u16string(out.begin(), out.end()));
    int32_t count = 0;
    ASSERT_EQ(batch_->ExtractText(layer_, file.get(), &count), S_OK);
    EXPECT_EQ(count, 3);
    // one text after another, each ended by a zero byte
    std::ifstream in(out);
    // Sorted, so the order of extraction is not fixed, but a text written twice would still be
    // noticed.
    std::multiset<std::string> lines;
    for (std::string line; std::getline(in, line, '\0');)
        if (!line.empty()) lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string>{"PUMPE 12", "VALVE", "PUMPE 7"}));
    // nothing left beside it
    int files = 0;
    // Counts names that begin with "texts" or contain ".tmp"; the 1 expected is the output file
    // itself.
    for (const auto& e : std::filesystem::directory_iterator(g_environment->dir))
        files += e.path().filename().string().rfind("texts", 0) == 0 || e.path().filename().string().find(".tmp") !=
                                                                              std::string::npos;
    EXPECT_EQ(files, 1);
}

// The member must not touch the named file until the new contents are complete. A child process is
// killed in the middle of writing, and the parent then looks at the file.
TEST_F(BatchTest, AnExtractKilledWhileWritingLeavesTheOldFile) {
    PrepareDrawing();
    // 400 characters are well over the 64 bytes allowed below, so the write is sure to hit the
    // limit.
    Bstr font(u"Arial"), longText(std::u16string(400, u'x'));
    ASSERT_EQ(batch_->PlaceText(layer_, 16, 0, 0, 1, 1, longText.get(), 0, 1, font.get(), 1, 0.2, 1, 0, 1, 1, 0, 0),
              S_OK);
    const std::string out = g_environment->dir + "/killed.txt";
    std::ofstream(out) << "old";
    Bstr file(std::u16string(out.begin(), out.end()));
    // the child may write 64 bytes of any file: the system kills it on the next
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{64, 64};
        // Set in the child only, so the parent and later tests can still write. Going over the
        // limit raises SIGXFSZ, which ends the process by default.
        setrlimit(RLIMIT_FSIZE, &limit);
        int32_t count = 0;
        batch_->ExtractText(layer_, file.get(), &count);
        // _exit skips exit handlers and buffered output inherited from the parent; a plain return
        // would run the rest of the test a second time in the child.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Had the extract finished, the child would have ended normally through _exit, and the
    // unchanged file would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not cut";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    std::ifstream in(out);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "old");
}

// A hotspot and its shape carry separate ids on the layer. The test converts between them, then
// renames and deletes by the hotspot's id with the real engine.
TEST_F(BatchTest, HotspotsOnShapes) {
    PrepareDrawing();
    Bstr hs(u"H1"), data(u"link"), other(u"H2"), none(u"NONE");
    ASSERT_EQ(hot_->PlaceBoxHotspot(layer_, 0, hs.get(), data.get(), 1, 1, 2, 2, 0.02, 1, 0xFF, 0, 1, 1, 1), S_OK);
    int32_t vector = 0;
    ASSERT_EQ(hot_->ConvertHotspotIDToVectorObjectID(layer_, hs.get(), &vector), S_OK);
    EXPECT_NE(vector, 0);
    BSTR back = nullptr;
    ASSERT_EQ(hot_->ConvertVectorObjectIDToHotspotID(layer_, vector, &back), S_OK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), u"H1");
    SysFreeString(back);
    // an object of no hotspot leaves the string as passed
    Bstr kept(u"kept");
    // Comparing the pointer shows that the string was neither replaced nor written as null on
    // failure.
    BSTR passed = kept.get();
    EXPECT_NE(hot_->ConvertVectorObjectIDToHotspotID(layer_, 424242, &passed), S_OK);
    EXPECT_EQ(passed, kept.get());

    BSTR got = nullptr;
    ASSERT_EQ(hot_->get_HotspotData(layer_, hs.get(), &got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::u16string(got), u"link");
    SysFreeString(got);
    for (int16_t icon : {int16_t(0), int16_t(131)}) EXPECT_EQ(hot_->put_HotspotIcon(layer_, hs.get(), icon), -4);
    // in range, the engine's answer for a shape hotspot (it has no icon to change)
    EXPECT_NE(hot_->put_HotspotIcon(layer_, hs.get(), 101), -4);
    int32_t type = 77;
    // The type is not delivered through either interface: S_FALSE, and the caller's 77 stays.
    EXPECT_EQ(hot_->get_HotspotType(layer_, hs.get(), &type), S_FALSE);
    EXPECT_EQ(type, 77);
    EXPECT_EQ(mark_->get_HotspotType(layer_, hs.get(), &type), S_FALSE);
    // The first argument finds the hotspot and the second is its new id; from here on only "H2"
    // can be used.
    ASSERT_EQ(hot_->put_hotspotID(layer_, hs.get(), other.get()), S_OK);
    EXPECT_EQ(hot_->ConvertHotspotIDToVectorObjectID(layer_, other.get(), &vector), S_OK);
    EXPECT_EQ(hot_->DeleteHotspot(layer_, other.get()), S_OK);
    EXPECT_NE(hot_->ConvertHotspotIDToVectorObjectID(layer_, other.get(), &vector), S_OK);
    int32_t a = -1;
    EXPECT_EQ(hot_->get_AttachHotspotDialogAvailability(&a), S_OK);
    EXPECT_EQ(hot_->get_ChangeHotspotDialogAvailability(&a), S_OK);
}

// The members here take no layer: they act on the selection in the window, which makes the order
// of the calls part of the test.
TEST_F(BatchTest, TheSelectionSavedAsASymbolAndDeleted) {
    PrepareDrawing();
    // Selecting everything has no layer argument, so the layer holding the shapes has to be the
    // active one first.
    ASSERT_EQ(IMPL_SetActiveLayer(Id(docwin_), Id(edit_), 1), 0);
    ASSERT_EQ(batch_->PlaceLine(layer_, 16, 0, 0, 1, 1, 2, 2, 0.02, 1, 0xFF, 1, 1, 1), S_OK);
    ASSERT_EQ(batch_->PlaceBox(layer_, 16, 0, 0, 2, 2, 3, 3, 0.02, 1, 0xFF, 0, 1, 1, 1), S_OK);
    const int placed = Count();
    int32_t a = -1;
    EXPECT_EQ(groups_->get_SelectAllObjectsOnLayerAvailability(&a), S_OK);
    EXPECT_EQ(groups_->SelectAllObjectsOnLayer(), S_OK);
    const std::string sbl = g_environment->dir + "/x.sbl";
    Bstr file(std::u16string(sbl.begin(), sbl.end())), label(u"two");
    // Saved while both objects are still selected; after DeselectAll there would be nothing for
    // the symbol to hold.
    ASSERT_EQ(groups_->SaveSymbol(file.get(), label.get()), S_OK);
    ASSERT_TRUE(std::filesystem::exists(sbl));
    EXPECT_EQ(groups_->DeselectAll(), S_OK);
    // An empty selection is answered with S_FALSE and removes nothing, so the count is checked
    // against the two placed shapes.
    EXPECT_EQ(groups_->DeleteSelectedObjects(), S_FALSE) << "nothing selected";
    EXPECT_EQ(Count(), placed);
    EXPECT_EQ(groups_->SelectAllObjectsOnLayer(), S_OK);
    EXPECT_EQ(groups_->DeleteSelectedObjects(), S_OK);
    EXPECT_EQ(Count(), 0);
    // Placing reads the file back as the session's symbol and puts a copy of its two
    // elements on the layer, as one group; the window keeps its active layer.
    EXPECT_EQ(batch_->PlaceSymbol(layer_, 0, 20000, 20000, file.get()), S_OK);
    EXPECT_EQ(ActiveLayer(), edit_);
    EXPECT_EQ(Count(), 1);
    (void)placed;
}

// ---- the default interface ----

const InterfaceDesc* Find(const char* name) {
    // Returns null when no interface has the name, so callers assert the result before using it.
    const TypeLibDesc& lib = QUORELMARKUPLib_Library();
    for (uint32_t i = 0; i < lib.interfaceCount; ++i)
        if (!strcmp(lib.interfaces[i]->name, name)) return lib.interfaces[i];
    return nullptr;
}

TEST_F(BatchTest, TheDefaultInterfaceReachesEveryMember) {
    const InterfaceDesc* markup = Find("IMarkup");
    ASSERT_NE(markup, nullptr);
    // Fixes the size of the interface: adding or removing a member means changing this number too.
    EXPECT_EQ(markup->memberCount, 169u);
    // every member of a feature interface other than binding is on the default interface,
    // with the same parameters
    std::map<std::pair<std::string, int>, const MemberDesc*> own;
    // Keyed by name and kind together, because the get and put of a property share one name and
    // would otherwise overwrite each other.
    for (uint32_t k = 0; k < markup->memberCount; ++k)
        own[{markup->members[k].name, int(markup->members[k].kind)}] = &markup->members[k];
    int matched = 0;
    for (const char* name : {"IUserTools", "IVectorEdit", "IVectorProperties", "IBatchTools", "IGroupFunctions",
                             "IHotspots"}) {
        const InterfaceDesc* f = Find(name);
        ASSERT_NE(f, nullptr) << name;
        for (uint32_t k = 0; k < f->memberCount; ++k) {
            const MemberDesc& m = f->members[k];
            SCOPED_TRACE(std::string(name) + "." + m.name);
            const std::string n = m.name;
            // A member such as GetLineThickness hands over number and unit at once; the default
            // interface has separate Value and Units properties for that, so no equal is looked
            // up.
            if (n.rfind("Get", 0) == 0 || n.rfind("Set", 0) == 0) continue; // the split measures
            auto it = own.find({n, int(m.kind)});
            // On the default interface this one is declared as a method, so it has to be looked up
            // under that kind.
            if (n == "ToolPreferencesDialogAvailability") it = own.find({n, int(MemberKind::Method)});
            ASSERT_NE(it, own.end());
            // Has to hold before the loop, which indexes both parameter lists with the same p.
            ASSERT_EQ(it->second->paramCount, m.paramCount);
            for (int p = 0; p < m.paramCount; ++p) {
                EXPECT_EQ(it->second->params[p].vt, m.params[p].vt);
                EXPECT_EQ(it->second->params[p].flags, m.params[p].flags);
            }
            ++matched;
        }
    }
    // Guards against a loop that passes because it compared hardly anything, such as when the
    // lists are empty.
    EXPECT_GT(matched, 100);

    // the same call through both reaches the engine with the same record
    Record();
    ASSERT_EQ(batch_->PlaceArc(layer_, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 1, 2, 3, 4, 5), S_OK);
    const std::vector<uint8_t> direct = g_rec.bytes;
    ASSERT_EQ(mark_->PlaceArc(layer_, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 1, 2, 3, 4, 5), S_OK);
    EXPECT_EQ(g_rec.bytes, direct);
    // Both interfaces share one point-by-point state: the polyline opened here blocks a box placed
    // through the other interface, and AddPoint then completes it as kind 4.
    ASSERT_EQ(mark_->PlacePolyline(layer_, 0, 0, 0, 1, 2, 1, 0.5, 1, 5, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(batch_->PlaceBox(layer_, 0, 0, 0, 1, 1, 2, 2, 0, 1, 0, 0, 1, 1, 1), S_FALSE);
    EXPECT_EQ(mark_->AddPoint(3, 4), S_OK);
    EXPECT_EQ(U16(g_rec.bytes, 0), 4u);
    Bstr hs(u"H"), data(u"d");
    ASSERT_EQ(mark_->PlaceCircleHotspot(layer_, 0, hs.get(), data.get(), 5, 6, 2, 0.5, 1, 7, 8, 1, 2), S_OK);
    EXPECT_EQ(g_rec.hotspot, 1);
    EXPECT_EQ(U16(g_rec.bytes, 0), 8u);
    // late bound, by DISPID
    Variant r;
    DispParams none;
    EXPECT_EQ(static_cast<IDispatch*>(mark_.get())->Invoke(13, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &r, nullptr,
                                                           nullptr),
              S_OK);
    EXPECT_EQ(r.lVal, 0);

    // the availability puts change nothing
    IMarkup* m = mark_.get();
    // The list is built before the loop starts, so all the puts have been called by the time the
    // first result is checked.
    for (HRESULT hr : {m->put_ActiveLayerDialogAvailability(1), m->put_AttachHotspotDialogAvailability(1),
                       m->put_BindSelectedObjectsAvailability(1), m->put_ChangeHotspotDialogAvailability(1),
                       m->put_CopyAvailability(1), m->put_CutAvailability(1),
                       m->put_DeleteSelectedObjectsAvailability(1), m->put_DeselectAllAvailability(1),
                       m->put_MoveLayerDialogAvailability(1), m->put_PasteAvailability(1), m->put_RedoAvailability(1),
                       m->put_SelectAllObjectsOnLayerAvailability(1), m->put_SnapToRightAnglesAvailability(1),
                       m->put_SnapToGridAvailability(1), m->put_UnbindSelectedGroupObjectAvailability(1),
                       m->put_UndoAvailability(1), m->put_TextSearchDialogAvailability(1)})
        EXPECT_EQ(hr, S_FALSE);
}

// The default interface splits a measure into number and unit, and each put must leave the other
// half alone.
TEST_F(BatchTest, SplitMeasuresKeepTheNumber) {
    constexpr int32_t kSession = 8, kLine = 4, kInch = 1, kCm = 2;
    IMarkup* m = mark_.get();
    ASSERT_EQ(m->put_LineThicknessValue(kLine, kSession, 0, 0, 2.0), S_OK);
    ASSERT_EQ(m->put_LineThicknessUnits(kLine, kSession, 0, 0, kInch), S_OK);
    double value = 0;
    int32_t units = 0;
    ASSERT_EQ(m->get_LineThicknessValue(kLine, kSession, 0, 0, &value), S_OK);
    ASSERT_EQ(m->get_LineThicknessUnits(kLine, kSession, 0, 0, &units), S_OK);
    EXPECT_NEAR(value, 2.0, 1e-9);
    EXPECT_EQ(units, kInch);
    // two inches become two centimetres
    ASSERT_EQ(m->put_LineThicknessUnits(kLine, kSession, 0, 0, kCm), S_OK);
    // Read through the joined member of the feature interface, which shows that the split
    // properties work on the same stored measure.
    ASSERT_EQ(Feature<IVectorProperties>()->GetLineThickness(kLine, kSession, 0, 0, &value, &units), S_OK);
    EXPECT_NEAR(value, 2.0, 1e-9);
    EXPECT_EQ(units, kCm);
    ASSERT_EQ(m->put_LineThicknessValue(kLine, kSession, 0, 0, 0.5), S_OK);
    ASSERT_EQ(m->get_LineThicknessValue(kLine, kSession, 0, 0, &value), S_OK);
    ASSERT_EQ(m->get_LineThicknessUnits(kLine, kSession, 0, 0, &units), S_OK);
    // The opposite direction: a new number keeps the centimetres set before it.
    EXPECT_NEAR(value, 0.5, 1e-9);
    EXPECT_EQ(units, kCm);
}

} // namespace
} // namespace marktest
