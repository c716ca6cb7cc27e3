// Vector objects placed from description records: every type read back the same after a
// round trip, and the records' sizes, codes and texts checked.
#include "vector_fixture.h"

#include <cmath>

#include "vx/egf_shapes.h"
#include "vx/fnt.h"

namespace {

using namespace vectortest;

// Each test turns a flat byte record into an element on the edit layer of a real window and checks
// the return code and the element that results. A record is either read from an element with
// Describe or built by hand with Record and Meas, then altered at fixed offsets with Put and
// passed to PlaceRecord. The result is read through Last, the end of the root group's list.
// Prepare has to succeed first, because the layer, the root group and the coordinate map used by
// these helpers are set there.
class ApiPlaceVector : public VectorWindowTest {
protected:
    // Reads an element's record into a buffer larger than the 65535 bytes offered to the call,
    // then cuts it to the size reported. The size starts at 0, so a call that fails without
    // writing it yields an empty vector and the size checks of the callers stop there.
    std::vector<uint8_t> Describe(uint32_t id) {
        uint16_t size = 0;
        std::vector<uint8_t> b(70000);
        EXPECT_EQ(IMPL_GetVectorObjectDescription(Id(layer_), id, 65535, b.data(), &size), 0);
        b.resize(size);
        return b;
    }
    // Takes the record by value, so whatever the call writes into its buffer stays out of the
    // caller's vector. A test that wants to see such a change has to call IMPL_PlaceVectorObject
    // itself.
    int32_t PlaceRecord(std::vector<uint8_t> b, int16_t hot = 0, const char* hid = nullptr, const char* data = nullptr) {
        return IMPL_PlaceVectorObject(Id(layer_), b.data(), uint16_t(b.size()), hot, hid, data);
    }
    // Reads the root group's own list only, so an element placed into a subgroup does not show up
    // here.
    EEL_OBJECT* Last() const { return root_->u.group.last; }
    // A record of the type with a given size, zeroed, header filled.
    static std::vector<uint8_t> Record(uint16_t type, size_t size, uint16_t version = 1) {
        std::vector<uint8_t> b(size, 0);
        Put<uint16_t>(b, 0, type);
        Put<uint16_t>(b, 2, version);
        // The header keeps the size asked for here, and a later resize of the vector does not
        // update it. The polygon test relies on this: 112 bytes are placed under a header that
        // still says 100.
        Put<uint16_t>(b, 4, uint16_t(size));
        Put<uint16_t>(b, 6, 16);
        return b;
    }
    // A measure takes ten bytes, the value as a double and then its unit as 16 bits. A measure at
    // 16 therefore has its unit at 24, which is the field the bad unit test overwrites.
    static void Meas(std::vector<uint8_t>& b, size_t at, double v, uint16_t unit = 1) {
        Put<double>(b, at, v);
        Put<uint16_t>(b, at + 8, unit);
    }
};

TEST_F(ApiPlaceVector, EveryTypeRoundTrips) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    // The order of adding matters: the table of expected sizes further down is matched to this
    // list by index.
    std::vector<EEL_OBJECT*> made;
    auto add = [&](EEL_OBJECT* e) { made.push_back(e); return e; };
    EEL_OBJECT* group = add(EEL_AllocObject(EEL_TYPE_GROUP));
    group->u.group.name = Copy("HOT01");
    group->u.group.groupFlags = 1u | (1u << 2);
    EEL_OBJECT* arc = add(EEL_AllocObject(EEL_TYPE_ARC));
    arc->u.arc.startAngle = 15000000, arc->u.arc.endAngle = 120000000;
    arc->u.arc.centre = {X(1), X(1)}, arc->u.arc.radius = {X(2), X(1.5)};
    arc->u.arc.line.colour = 0x00FF00;
    arc->u.arc.line.width = {MPL_UNIT_INCH, 0, 0.02};
    EEL_OBJECT* line = add(EEL_AllocObject(EEL_TYPE_LINE));
    line->u.line.start = {X(0.5), X(0.75)}, line->u.line.end = {X(3), X(2.25)};
    line->u.line.line.lineStyle = 253;
    line->u.line.line.lineFlags = 1u | (1u << 3);
    // One point and five points show how the record grows: 56 bytes and 16 for each point, so 72
    // and 136.
    for (uint32_t n : {1u, 5u}) {
        EEL_OBJECT* p = add(EEL_AllocObject(EEL_TYPE_POLYLINE));
        p->u.polyline.points = Points(n, X(0.25));
        p->u.polyline.pointCount = n;
        p->u.polyline.line.lineFlags = 1u << 11;
    }
    // Polygon and box use the same member of the element and the same record layout, 64 bytes and
    // 16 for each point, so five points give 144 for both.
    for (uint32_t type : {uint32_t(EEL_TYPE_POLYGON), uint32_t(EEL_TYPE_BOX)}) {
        EEL_OBJECT* p = add(EEL_AllocObject(type));
        p->u.polygon.points = Points(5, X(0.5));
        p->u.polygon.pointCount = 5;
        p->u.polygon.area.fillColour = 0x0000FF;
        p->u.polygon.area.areaFlags = 4u | (1u << 4);
        p->u.polygon.fillRule = 1;
        p->u.polygon.curveFlags = 1u << 2;
    }
    // Ellipse and circle are likewise filled through one shared member, and both records come to
    // 88 bytes.
    for (uint32_t type : {uint32_t(EEL_TYPE_ELLIPSE), uint32_t(EEL_TYPE_CIRCLE)}) {
        EEL_OBJECT* el = add(EEL_AllocObject(type));
        el->u.ellipse.rotation = 30000000;
        el->u.ellipse.centre = {X(2), X(2)}, el->u.ellipse.corner = {X(3), X(2.5)};
        el->u.ellipse.area.areaFlags = 1;
    }
    EEL_OBJECT* text = add(EEL_AllocObject(EEL_TYPE_TEXT));
    text->u.text.text = Copy("ABC");
    text->u.text.parms.faceFlags = 1 | 128;
    snprintf(text->u.text.parms.fontName, 64, "%s", "Liberation Sans");
    text->u.text.parms.height = {MPL_UNIT_INCH, 0, 0.5};
    text->u.text.parms.width = {MPL_UNIT_INCH, 0, 0.25};
    text->u.text.parms.angle = 450;
    text->u.text.parms.textFlags = 2 | 8;
    text->u.text.anchor = {X(4), X(5)};
    EEL_OBJECT* note = add(EEL_AllocObject(EEL_TYPE_ANNOTATION));
    note->u.annotation.text = Copy("note");
    snprintf(note->u.annotation.parms.fontName, 64, "%s", "Liberation Serif");
    note->u.annotation.parms.height = {MPL_UNIT_INCH, 0, 0.2};
    note->u.annotation.parms.width = {MPL_UNIT_INCH, 0, 0.1};
    note->u.annotation.parms.textFlags = 1u << 17;
    note->u.annotation.iconSlot = 7;
    note->u.annotation.iconSize = 2;
    note->u.annotation.anchor = {X(1), X(6)};

    // One size for each entry of the list above: group, arc, line, two polylines, polygon, box,
    // ellipse, circle, text, annotation. A new element type needs its size at the same position.
    const size_t sizes[] = {25, 96, 80, 72, 136, 144, 144, 88, 88, 195, 204};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> before = Describe(Place(made[i]));
        ASSERT_EQ(before.size(), sizes[i]);
        std::vector<uint8_t> cleared = before;
        // The id is at offset 8. With the original still on the layer its id would be refused as
        // in use, while 0 lets the engine give the copy an id of its own.
        Put<uint32_t>(cleared, 8, 0);
        ASSERT_EQ(PlaceRecord(cleared), 0);
        EEL_OBJECT* again = Last();
        // Before the placement the original was the last member, so a different pointer proves
        // that something was appended.
        ASSERT_NE(again, made[i]);
        EXPECT_EQ(again->type, made[i]->type);
        EXPECT_EQ(EEL_FLAG_STA(again->flags), 0u);   // neither new nor modified
        const auto id = uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(again)));
        std::vector<uint8_t> after = Describe(id);
        ASSERT_EQ(after.size(), before.size());
        // The copy has another id by design. Writing it into the first record removes that
        // difference, so the byte comparison covers the rest of the record.
        Put<uint32_t>(before, 8, id);
        // Byte 6 is the low byte of the 16-bit field at offset 6. The mask clears bits 0 and 2 in
        // both records: a value of 21 would become 16, and the other bits still have to agree.
        before[6] &= uint8_t(~(4 | 1));   // the original is new
        after[6] &= uint8_t(~(4 | 1));
        EXPECT_EQ(after, before);
    }
}

// A line drawn in a style of the layer's dash table (a drawing's own line type) reads out
// as the engine's style number, and that description places back as the same line.
TEST_F(ApiPlaceVector, ALineInADashStyleOfTheLayerPlacesBack) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
    ASSERT_NE(d, nullptr);
    // Zeroing leaves the next pointer null, so the record ends the list once it is appended.
    CFG_DashRecord dash{};
    dash.id = 7;
    snprintf(dash.name, sizeof dash.name, "%s", "DASHED");
    // Finds the tail of the dash list. With an empty table this stays null, and the new record
    // becomes the head of the table instead of the successor of another record.
    auto* last = static_cast<CFG_DashRecord*>(d->dashTable);
    while (last && last->next) last = last->next;
    (last ? last->next : reinterpret_cast<CFG_DashRecord*&>(d->dashTable)) = &dash;
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.start = {X(0.5), X(0.5)}, line->u.line.end = {X(2), X(1)};
    // Refers to the dash record by its id, 7, not by its name or its place in the list.
    line->u.line.line.lineStyle = 7;
    line->u.line.line.width = {MPL_UNIT_INCH, 0, 0.01};
    std::vector<uint8_t> record = Describe(Place(line));
    // Offset 36, read next, and the later writes lie within the first 48 bytes, so a shorter
    // record has to stop the test here.
    ASSERT_GE(record.size(), 48u);
    EXPECT_EQ(At<uint16_t>(record, 36), 7);
    // The first line is still on the layer and holds this id, so the record can only be placed
    // again with the id cleared.
    Put<uint32_t>(record, 8, 0);
    EXPECT_EQ(PlaceRecord(record), 0);
    EXPECT_EQ(Last()->u.line.line.lineStyle, 7u);
    // A number no dash style holds is still refused.
    Put<uint16_t>(record, 36, 8);
    EXPECT_EQ(PlaceRecord(record), VN_ERR_INVALID_PARAMETERS);
    (last ? last->next : reinterpret_cast<CFG_DashRecord*&>(d->dashTable)) = nullptr;
}

TEST_F(ApiPlaceVector, RecordsAreCheckedAgainstTheirSize) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    // The smallest valid line: width at 16, style at 36 and two points of two doubles at 48 and
    // 64, which ends exactly at byte 80. The first point stays at the zeros of Record and the
    // second is set to 1, 1.
    std::vector<uint8_t> line = Record(3, 80);
    Meas(line, 16, 0.01);
    Put<uint16_t>(line, 36, 1), Put<uint16_t>(line, 38, 1), Put<uint16_t>(line, 40, 1);
    Put<double>(line, 64, 1.0), Put<double>(line, 72, 1.0);
    // Each case below starts from a fresh copy of the valid line, so a single field is wrong and
    // the code returned can be traced to it.
    std::vector<uint8_t> bad = line;
    // One byte less than a line needs, which cuts into the last double. The header still claims
    // 80.
    bad.resize(79);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_PARAMETERS);
    bad = line;
    Put<uint16_t>(bad, 24, 9);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_PARAMETERS);   // unit 9
    bad = line;
    Put<double>(bad, 48, NAN);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_PARAMETERS);
    bad = line;
    // Finite values are bounded too: 1e12 is far above 2147483647, the limit of the 32-bit
    // coordinates that X produces, even before the scaling by 4096.
    Put<double>(bad, 48, 1e12);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_PARAMETERS);
    bad = line;
    Put<uint16_t>(bad, 36, 9);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_PARAMETERS);   // no such line style
    bad = line;
    Put<uint16_t>(bad, 2, 2);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_FAILURE);   // lines have version 1 only
    bad = line;
    Put<uint16_t>(bad, 0, 15);
    EXPECT_EQ(PlaceRecord(bad), VN_ERR_INVALID_OBJECT);
    // A refused record must leave nothing behind, not even an element without its content.
    EXPECT_TRUE(Members().empty());

    // A polygon of three points needs 112 bytes.
    std::vector<uint8_t> polygon = Record(5, 100);
    Meas(polygon, 16, 0.01);
    Put<uint16_t>(polygon, 40, 1), Put<uint16_t>(polygon, 42, 1), Put<uint16_t>(polygon, 44, 1);
    // Offset 56 is the number of points, which the size check has to multiply out.
    Put<uint16_t>(polygon, 46, 1), Put<uint16_t>(polygon, 48, 1), Put<uint16_t>(polygon, 56, 3);
    EXPECT_EQ(PlaceRecord(polygon), VN_ERR_INVALID_PARAMETERS);
    polygon.resize(112);
    EXPECT_EQ(PlaceRecord(polygon), 0);
    // 65535 points would need 64 + 65535 * 16 = 1048624 bytes. Computed in 16 bits that wraps to
    // 48, which would seem to fit into the 112 given, so the check has to be made in a wider type.
    Put<uint16_t>(polygon, 56, 0xFFFF);   // a count far past the record
    EXPECT_EQ(PlaceRecord(polygon), VN_ERR_INVALID_PARAMETERS);

    // Ids and parents.
    ASSERT_EQ(PlaceRecord(line), 0);
    const auto lineId = uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(Last())));
    std::vector<uint8_t> used = line;
    Put<uint32_t>(used, 8, lineId);
    EXPECT_EQ(PlaceRecord(used), VN_ERR_ID_IN_USE);
    // The id is cleared before the parent is set, otherwise the record would still be refused for
    // its id.
    Put<uint32_t>(used, 8, 0);
    // Offset 12 names the parent. A line exists under this id but cannot hold members, so the
    // parent is refused as the wrong kind of object.
    Put<uint32_t>(used, 12, lineId);
    EXPECT_EQ(PlaceRecord(used), VN_ERR_INVALID_OBJECT);
    std::vector<uint8_t> asked = line;
    // A free id other than 0 is kept as asked, and the element can be found under it.
    Put<uint32_t>(asked, 8, 777);
    ASSERT_EQ(PlaceRecord(asked), 0);
    EXPECT_EQ(Element(777), Last());

    // A group of flags 3 holds a member placed into it.
    std::vector<uint8_t> group = Record(1, 24);
    // The value 3 sets the two lowest flags, which come back as UNB and MOV, while SCL stays 0.
    Put<uint16_t>(group, 16, 3);
    // Three bytes, so the terminator goes along with the two letters. The name starts at offset
    // 18.
    memcpy(group.data() + 18, "G1", 3);
    ASSERT_EQ(PlaceRecord(group), 0);
    EEL_OBJECT* g = Last();
    EXPECT_EQ(EEL_GROUP_UNB(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_MOV(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_SCL(g->u.group.groupFlags), 0u);
    EXPECT_STREQ(g->u.group.name, "G1");
    std::vector<uint8_t> member = line;
    Put<uint32_t>(member, 12, uint32_t(ELS_Func(layer_, ELS_SET_ID, 0, VXLPARAM(g))));
    ASSERT_EQ(PlaceRecord(member), 0);
    EXPECT_EQ(Members(g).size(), 1u);
    // Placing the member also has to update the extent of the group, which was empty until then.
    EXPECT_NE(g->u.group.mer.x1, EEL_MER_EMPTY);
    // A record of 20 bytes leaves two for the name, and both are filled with letters. Without a
    // terminator inside the record the name has no end and is refused.
    std::vector<uint8_t> unended = Record(1, 20);
    memset(unended.data() + 18, 'x', 2);
    EXPECT_EQ(PlaceRecord(unended), VN_ERR_INVALID_PARAMETERS);

    // Placed as a hotspot: a hot group holding the element.
    ASSERT_EQ(PlaceRecord(line, 1, "H7", "data"), 0);
    EXPECT_EQ(Last()->type, uint32_t(EEL_TYPE_GROUP));
    EXPECT_NE(EEL_GROUP_HOT(Last()->u.group.groupFlags), 0u);
    EXPECT_EQ(PlaceRecord(line), 0);
    EXPECT_EQ(IMPL_PlaceVectorObject(12345, line.data(), 80, 0, nullptr, nullptr), VN_ERR_INVALID_LAYER);
}

TEST_F(ApiPlaceVector, TextsOfEveryVersion) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    // Builds a text record of the asked version. Versions other than 1 have 32 bytes more before
    // the anchor, which moves the anchor from 168 to 200 and the text from 184 to 216.
    auto textRecord = [&](uint16_t version, const char* s) {
        const size_t at = version == 1 ? 184 : 216;
        // Eight bytes follow the letters, which leaves room for the terminator: 184 + 3 + 8 = 195
        // for "ABC", the size the round trip test reads for the same text.
        std::vector<uint8_t> b = Record(6, at + strlen(s) + 8, version);
        Put<uint32_t>(b, 16, 0xFF);
        Put<uint16_t>(b, 20, 1);
        memcpy(b.data() + 22, "Liberation Sans", 16);
        Meas(b, 104, 0.5);
        // In version 4 this measure is the extent the whole string is fitted to. In the others it
        // is set to a plain width of 0.25.
        Meas(b, 120, version == 4 ? 2.0 : 0.25);
        Put<uint16_t>(b, 144, 1);
        Put<double>(b, version == 1 ? 168 : 200, 1.0);
        Put<double>(b, version == 1 ? 176 : 208, 2.0);
        if (version != 1) {
            Put<uint16_t>(b, 168, 1), Put<uint16_t>(b, 170, 1);
            Put<double>(b, 184, 1.0);
            Put<uint16_t>(b, 192, 14);
        }
        memcpy(b.data() + at, s, strlen(s) + 1);
        return b;
    };
    // The translucent face is a fill of the text; the caller's record loses the bit.
    std::vector<uint8_t> v1 = textRecord(1, "ABC");
    Put<uint16_t>(v1, 20, 2 | 8);
    // Called directly and not through PlaceRecord, because the change made to the caller's buffer
    // is what the next line checks: 2 | 8 goes in and 2 is left.
    ASSERT_EQ(IMPL_PlaceVectorObject(Id(layer_), v1.data(), uint16_t(v1.size()), 0, nullptr, nullptr), 0);
    EXPECT_EQ(At<uint16_t>(v1, 20), 2);
    EEL_OBJECT* t = Last();
    EXPECT_STREQ(t->u.text.text, "ABC");
    // Bits 21 to 23 of the text flags hold a small number, and the face bit 8 has become the value
    // 3 there.
    EXPECT_EQ((t->u.text.parms.textFlags >> 21) & 7u, 3u);

    std::vector<uint8_t> unended = textRecord(1, "ABC");
    // Cut right behind the three letters, so the terminator is missing.
    unended.resize(184 + 3);
    EXPECT_EQ(PlaceRecord(unended), VN_ERR_INVALID_PARAMETERS);
    std::vector<uint8_t> v3 = textRecord(2, "ABC");
    Put<uint16_t>(v3, 2, 3);
    EXPECT_EQ(PlaceRecord(v3), VN_ERR_INVALID_PARAMETERS);
    std::vector<uint8_t> code13 = textRecord(2, "ABC");
    Put<uint16_t>(code13, 192, 13);
    EXPECT_EQ(PlaceRecord(code13), VN_ERR_INVALID_PARAMETERS);
    std::vector<uint8_t> small = textRecord(2, "A");
    Put<double>(small, 184, 0.5);
    EXPECT_EQ(PlaceRecord(small), VN_ERR_INVALID_PARAMETERS);
    std::vector<uint8_t> group = textRecord(1, "ABC");
    // Fifteen bytes include the terminator. The part in angle brackets names a language group, and
    // an unknown one has an error code of its own, distinct from a bad parameter.
    memcpy(group.data() + 22, "Arial<Klingon>", 15);
    EXPECT_EQ(PlaceRecord(group), VN_ERR_INVALID_LANGUAGE_GROUP_NAME);

    std::vector<uint8_t> v2 = textRecord(2, "Framed");
    ASSERT_EQ(PlaceRecord(v2), 0);
    EXPECT_STREQ(Last()->u.text.text, "Framed");
    // Coordinates count 4096 to the pixel, so the tolerance is one pixel.
    EXPECT_NEAR(Last()->u.text.anchor.x, X(1.0), 4096.0);
    // The code 14 written at offset 192 arrives as this unit. The same field with 13 was refused
    // above.
    EXPECT_EQ(Last()->u.text.parms.extra1.unit, 14u);

    // Fitted to two inches: the extent measured as the engine draws it.
    std::vector<uint8_t> v4 = textRecord(4, "ABCD");
    ASSERT_EQ(PlaceRecord(v4), 0);
    EEL_OBJECT* fit = Last();
    FontSpec spec;
    // The font is set up from the parameters stored in the element, so the measurement uses the
    // size the fit arrived at and not the one in the record.
    EGF_SetupSelAttr(&fit->u.text.parms, nullptr, map_, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    ASSERT_NE(font, nullptr);
    MPL_Rect mer{};
    ASSERT_GE(FNT_FontCalcStringMer(font, double(MPL_GetXres(map_)), &fit->u.text.anchor, "ABCD", 4,
                                    fit->u.text.parms.charset, &mer),
              0);
    FNT_FontDestroy(font);
    // The extent is divided by 4096 to give pixels, then compared with two inches at the map's
    // resolution. At 200 pixels to the inch that would be 400, give or take one.
    EXPECT_NEAR((mer.x2 - mer.x1) / 4096.0, 2.0 * MPL_GetXres(map_), 1.0);

    // The advances the fit measured with agree with the font's own hmtx table (fonttools):
    // the extents of two strings at the fitted size stand as their advance sums.
    const char* ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    // The checks above have already run by now, so a missing font file only leaves out the
    // comparison that follows.
    if (!std::filesystem::exists(ttf)) GTEST_SKIP() << "Liberation Sans missing";
    const std::string script = std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
                                           "f=TTFont('") + ttf + "');c=f.getBestCmap();h=f['hmtx']\n"
                                           "print(*[sum(h[c[ord(x)]][0] for x in s) for s in ('ABCD','AAAA')])\" 2>/dev/null";
    FILE* p = popen(script.c_str(), "r");
    ASSERT_NE(p, nullptr);
    double abcd = 0, aaaa = 0;
    // Error output is discarded, so a missing interpreter or module shows only as fewer than two
    // numbers read, and the test is then skipped.
    const int got = fscanf(p, "%lf %lf", &abcd, &aaaa);
    pclose(p);
    if (got != 2) GTEST_SKIP() << "python3-fonttools missing";
    FontObject* f2 = FNT_FontCreate(&spec);
    ASSERT_NE(f2, nullptr);
    MPL_Rect four{};
    ASSERT_GE(FNT_FontCalcStringMer(f2, double(MPL_GetXres(map_)), &fit->u.text.anchor, "AAAA", 4,
                                    fit->u.text.parms.charset, &four),
              0);
    FNT_FontDestroy(f2);
    // The script sums advances in font units and the engine measures scaled coordinates. Dividing
    // by the extent of a second string at the same size cancels both scales, so the two ratios can
    // be compared directly.
    const double ours = double(mer.x2 - mer.x1) / double(four.x2 - four.x1);
    EXPECT_NEAR(ours, abcd / aaaa, 0.01 * abcd / aaaa);
}

} // namespace
