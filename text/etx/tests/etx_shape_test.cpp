// Shapes and drawing objects: the readers, the shape records, placement and wrapping, the
// rotation rules, outlines, fills, drawing-object primitives, and pages with shapes beside
// LibreOffice's rendering of the same files.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxodoc.h"
#include "etxopage.h"
#include "etxodraw.h"
#include "etxopict.h"
#include "etxosect.h"
#include "etxrdest.h"
#include "etxoshp.h"
#include "etxrdshp.h"
#include "etxshplay.h"
#include "etx_draw_util.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "os/folders.h"
#include "vx/eel.h"
#include "vx/hel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

// Opens the document and leaves its outer group unclosed, so the code that uses it adds the body
// and then the closing brace itself, as Read does.
const std::string kHead = etxtest::ShapeHead();
// Takes a property's name and value as text and gives back the RTF for it. The value may itself be
// a group: the picture tests pass a whole \pict as the value of pib.
const auto Sp = etxtest::ShapeProperty;

// A shape with an instance at (l, t)-(r, b) twips from the margins, with its properties.
std::string Shape(int l, int t, int r, int b, const std::string& props, const std::string& words = "") {
    // The caller's words come after the default ones, and the last of two equal control words
    // counts. So "\\shpz5\\shpwr2" in words overrides \shpz0 and \shpwr3 here, and the z and wrap
    // tests below rely on it. Moving words ahead of the defaults would silently undo them.
    return "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(l) + "\\shptop" + std::to_string(t) + "\\shpright" +
           std::to_string(r) + "\\shpbottom" + std::to_string(b) +
           "\\shpfhdr0\\shpbxmargin\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0" +
           words + props + "}}";
}

// Collects objects of one kind in document order by walking the whole tree from the root. Members
// of a group hang on the group's own member list and are not met by this walk: a group with two
// members counts as one shape here.
std::vector<EtxObject*> Shapes(EtxSource* s, int32_t kind = kShape) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_WalkNext(s->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kind) out.push_back(o);
    return out;
}

// Reads a body and holds the source together with the objects found in it. The pointers in shapes
// are borrowed from the tree, so they and the records reached through them end with this object.
// Keep a Read alive as long as anything from it is used.
struct Read {
    EtxSource* s;
    std::vector<EtxObject*> shapes;
    explicit Read(const std::string& body, int32_t kind = kShape) : s(ReadRtf(kHead + body + "}")) {
        // After a failed read the list stays empty, so a test's check on shapes.size() reports it
        // before an object is touched.
        if (s) shapes = Shapes(s, kind);
    }
    ~Read() { EtxSrcDestroy(s); }
    // An index past the end gives null instead of reading outside the vector, which lets a test
    // assert on r[0] directly. It fits shapes; tests that read drawing objects go through shapes
    // and DrawingOf instead.
    ShapeObject* operator[](size_t i) const { return i < shapes.size() ? ShapeOf(shapes[i]) : nullptr; }
};

// ---- the reader ----

TEST(EtxShapeReader, ThePropertyTableHoldsEveryNameOnceFoundWithoutRegardToCase) {
    // Goes from index to name and back to the same index, first with the name as it is spelled and
    // then in capitals. Two entries with the same name would fail here, because the lookup can
    // give just one index.
    for (int32_t i = 0; i < kShapePropertyCount; ++i) {
        const ShapePropertyInfo* p = etxoshp_Property(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(etxoshp_FindProperty(p->name, int32_t(std::strlen(p->name))), i) << p->name;
        std::string upper = p->name;
        // toupper is defined for EOF and for values an unsigned char can hold, so a plain char,
        // which may be negative, is converted first.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(etxoshp_FindProperty(upper.c_str(), int32_t(upper.size())), i) << upper;
        if (i > 0) {
            // Strictly less, ignoring case: this demands a sorted table and also rules out
            // neighbours that differ in nothing but capitals. A new property has to be added at
            // its sorted place.
            EXPECT_LT(strcasecmp(etxoshp_Property(i - 1)->name, p->name), 0);
        }
    }
    // The length is passed separately and has to match the text: "noSuchProperty" has 14
    // characters. An unknown name and an empty one both give kShapePropertyNone.
    EXPECT_EQ(etxoshp_FindProperty("noSuchProperty", 14), kShapePropertyNone);
    EXPECT_EQ(etxoshp_FindProperty("", 0), kShapePropertyNone);
}

// One description takes the values one after another, and the fields are checked after the loop.
// The empty fillColor comes last on purpose of order: it is refused with -1, and the 255 stored
// first must still be there.
TEST(EtxShapeReader, ValuesAreStoredByTheirType) {
    ShapeDescription d;
    etxoshp_InitDescription(&d, 0);
    const auto prop = [](const char* n) { return etxoshp_FindProperty(n, int32_t(std::strlen(n))); };
    struct Case {
        const char* name;
        const char* value;
        int32_t result;
    } cases[] = {
        {"fillColor", "255", 0},
        {"lineWidth", "-12700", 0},
        {"fFlipH", "1", 0},
        {"shapeType", "70000", 0},  // 16-bit
        {"rotation", "5898240", 0},
        {"fillColor", "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(EtxShapeStoreValue(&d, prop(c.name), c.value, int32_t(std::strlen(c.value))), c.result) << c.name;
    EXPECT_EQ(d.fill.fillColor, 255u);
    EXPECT_EQ(d.line.lineWidth, -12700);
    EXPECT_EQ(d.frame.flipH, 1);
    // 70000 does not fit in 16 bits and is cut, not refused: 70000 - 65536 leaves 4464 in
    // shapeType.
    EXPECT_EQ(d.typeInfo.shapeType, int16_t(70000 & 0xFFFF));
    // Rotations are degrees in 16.16 fixed point, so 90 degrees is written as 90 x 65536 =
    // 5898240.
    EXPECT_EQ(d.frame.rotation, 90 << 16);
    // Arrays: the count is 16-bit and only the values present are taken; a minus before digits
    // is a sign.
    const std::string verts = "8;4;(-100,200);(300,-400);(5,6)";
    // The text announces four points but holds three, and the stored count becomes 3. Code that
    // walks the points can therefore trust the count over the number in the file.
    ASSERT_EQ(EtxShapeStoreValue(&d, prop("pVerticies"), verts.data(), int32_t(verts.size())), 0);
    ASSERT_EQ(d.vertices.count, 3);
    EXPECT_EQ(d.vertices.points[0].x, -100);
    EXPECT_EQ(d.vertices.points[1].y, -400);
    EXPECT_EQ(d.vertices.points[2].y, 6);
    // Four refused lists: a count of zero, a count too large for a signed 16-bit number, a
    // negative count, and a count with no values after it. After each the three points stored
    // before must still stand, so a bad list may not clear the old one.
    for (const char* bad : {"8;0;(1,2)", "8;40000;(1,2)", "8;-3;(1,2)", "8;2;"}) {
        EXPECT_EQ(EtxShapeStoreValue(&d, prop("pVerticies"), bad, int32_t(std::strlen(bad))), -1) << bad;
        EXPECT_EQ(d.vertices.count, 3) << bad;
    }
    const std::string segs = "2;3;16384;45824;32768";
    ASSERT_EQ(EtxShapeStoreValue(&d, prop("pSegmentInfo"), segs.data(), int32_t(segs.size())), 0);
    EXPECT_EQ(d.segments.count, 3);
    // 45824 is above 32767, so the codes have to be kept unsigned or in a wider type; in a signed
    // 16-bit field this would read back negative.
    EXPECT_EQ(d.segments.codes[1], 45824);
    // A list headed by 4 is refused although it announces one value and holds one; the accepted
    // list above is headed by 2.
    EXPECT_EQ(EtxShapeStoreValue(&d, prop("pSegmentInfo"), "4;1;5", 5), -1);
    // Strings are cut to their fields and terminated.
    const std::string font(200, 'F');
    ASSERT_EQ(EtxShapeStoreValue(&d, prop("gtextFont"), font.data(), int32_t(font.size())), 0);
    // A text that is too long is a success, not an error: it is cut to one character less than the
    // field so that the terminating zero fits. The 200 characters must stay longer than both
    // fields for this to test anything.
    EXPECT_EQ(std::strlen(d.textEffect.font), size_t(kShapeFontMax - 1));
    ASSERT_EQ(EtxShapeStoreValue(&d, prop("pibName"), font.data(), int32_t(font.size())), 0);
    EXPECT_EQ(std::strlen(d.picture.pibName), size_t(kShapeNameMax - 1));
    etxoshp_FreeDescription(&d);
}

// The body holds a plain shape and a group with two members, followed by a result picture. The
// unknown property stands between fillColor and fFilled, so the missing fill also shows that
// reading went on after a name that is not in the table.
TEST(EtxShapeReader, ShapesGroupsAndTheirPropertiesBecomeShapeObjects) {
    Read r(Shape(0, 0, 1000, 500, Sp("shapeType", "1") + Sp("fillColor", "255") + Sp("noSuchName", "7") +
                                      Sp("fFilled", "0")) +
           "{\\shpgrp{\\*\\shpinst\\shpleft100\\shptop100\\shpright2100\\shpbottom1100" + Sp("groupLeft", "0") +
           Sp("groupTop", "0") + Sp("groupRight", "2000") + Sp("groupBottom", "1000") +
           "{\\shp{\\*\\shpinst" + Sp("shapeType", "1") + Sp("relLeft", "0") + Sp("relTop", "0") +
           Sp("relRight", "1000") + Sp("relBottom", "1000") + "}}" +
           "{\\shp{\\*\\shpinst" + Sp("shapeType", "20") + Sp("relLeft", "1000") + Sp("relTop", "0") +
           Sp("relRight", "2000") + Sp("relBottom", "1000") + "}}" +
           "}{\\shprslt{\\pict\\wmetafile8 0100}}}\\par ");
    // Four \shp and \shpgrp groups are written but two objects are expected: the plain shape and
    // the group. The two members are reached through the group.
    ASSERT_EQ(r.shapes.size(), 2u);
    ShapeObject* a = r[0];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(etxoshp_ShapeType(r.shapes[0]), 1);
    EXPECT_EQ(a->frame.right, 1000);
    // fFilled 0 drops the whole fill record, even though a fillColor was given before it. Code
    // that uses fill has to expect null.
    EXPECT_EQ(a->fill, nullptr);  // fFilled 0
    ASSERT_NE(a->line, nullptr);
    // No line property is written, yet a line record exists with a default width of 9525 EMU,
    // which is three quarters of a point.
    EXPECT_EQ(a->line->lineWidth, 9525);
    ShapeObject* g = r[1];
    ASSERT_NE(g, nullptr);
    // The group's type comes from its being a \shpgrp; no shapeType property is written for it.
    EXPECT_EQ(etxoshp_ShapeType(r.shapes[1]), kShapeTypeGroup);
    ASSERT_NE(g->groupBox, nullptr);
    EXPECT_EQ(g->groupBox->right, 2000);
    EXPECT_EQ(g->frame.left, 100);
    ASSERT_NE(g->members, nullptr);
    std::vector<ShapeObject*> members;
    // The children form a ring that closes at the list object itself, so the loop has to stop on
    // coming back to g->members as well as on null.
    for (EtxObject* m = etxobj_FirstChild(g->members); m && m != g->members; m = etxobj_Next(m)) members.push_back(ShapeOf(m));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1]->typeInfo->shapeType, 20);
    // Members are placed by their group: no anchor of their own.
    EXPECT_EQ(members[1]->anchor, nullptr);
    // A member's frame holds its relLeft, here 1000, in the coordinates of the group box and not
    // in twips on the page. The layout turns it into a position later.
    EXPECT_EQ(members[1]->frame.left, 1000);
    // The result picture was skipped: no picture object in the tree.
    EXPECT_TRUE(Shapes(r.s, kPicture).empty());
}

// Writes groups six levels deeper than the limit. Each level opens two braces and closes two, so
// the text after them is at the document's own level again if the reader kept count through the
// levels it dropped.
TEST(EtxShapeReader, GroupsNestedTooDeepAreReadAndTheirMembersDropped) {
    std::string body;
    const int depth = kShapeMaxNesting + 6;
    for (int i = 0; i < depth; ++i) body += "{\\shpgrp{\\*\\shpinst" + Sp("groupRight", "10") + Sp("groupBottom", "10");
    for (int i = 0; i < depth; ++i) body += "}}";
    Read r(body + "\\par after\\par ");
    ASSERT_EQ(r.shapes.size(), 1u);
    int levels = 0;
    // Goes down through the first member of each group and counts the groups that have a member
    // list. An empty list gives its own object back as first child, which ends the descent.
    for (ShapeObject* s = r[0]; s && s->members; ++levels) {
        EtxObject* m = etxobj_FirstChild(s->members);
        s = m && m != s->members ? ShapeOf(m) : nullptr;
    }
    EXPECT_LE(levels, kShapeMaxNesting + 1);
    // The paragraph after the groups must survive. Losing it would mean that dropping the deep
    // levels upset the reader's brace count or skipped too far.
    EXPECT_NE(etxtest::TreeText(r.s).find("after"), std::string::npos);
}

// The shape properties inside \picprop do not put a second object in the tree: the walk finds one
// picture and no shape beside it.
TEST(EtxShapeReader, PicturePropertiesBecomeAShapeOfThePicture) {
    Read r("{\\pict{\\*\\picprop" + Sp("shapeType", "75") + Sp("fillColor", "65280") + "}\\pngblip\\picw10\\pich10 00}\\par ",
           kPicture);
    ASSERT_EQ(r.shapes.size(), 1u);
    EXPECT_TRUE(Shapes(r.s, kShape).empty());
}

// ---- shape records ----

TEST(EtxShapeObject, ShapeWordsGiveTheRectangleAnchorAndZOrder) {
    {
        Read r(Shape(10000, 0, 10500, 500, Sp("quorelShapeLeft", "2") + Sp("shapeType", "1"), "\\shpz5") + "\\par ");
        ASSERT_NE(r[0], nullptr);
        // The second property moves the left edge a long way: the written 10,000 comes out as
        // 73,362. The position in the frame is thus not simply the \shpleft value when that
        // property is present.
        EXPECT_EQ(r[0]->frame.left, 73362);
        ASSERT_NE(r[0]->anchor, nullptr);
        // In the body a \shpz of 5 becomes 8197, which is 8192 + 5. The blocks below show the same
        // 5 as 4100 in a header and as 5 behind the text, so sorting by z puts shapes behind the
        // text lowest, then header shapes, then body shapes.
        EXPECT_EQ(r[0]->anchor->z, 8197);
        EXPECT_EQ(r[0]->anchor->wrapType, 3);
    }
    {
        // Inside a header or footer: the same description made with the state's header flag.
        EtxReaderState* st = EtxReaderStateCreate(nullptr, 0x32050000);
        ASSERT_NE(st, nullptr);
        // A level is pushed first, so the header mark and the shape values belong to it. The shape
        // is then built straight from the state, without any RTF, by setting the properties the
        // control words would set.
        EtxPushLevel(st);
        EtxMarkHeaderFooter(st);
        const auto prop = [](const char* n) {
            return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId;
        };
        EtxSetProperty(st, prop("shpz"), 5);
        EtxSetProperty(st, prop("shpwr"), 2);
        EtxSetProperty(st, prop("shpright"), 500);
        ShapeDescription d;
        etxoshp_InitDescription(&d, 0);
        d.frame.inInstance = 1;
        d.typeInfo.shapeType = 1;
        EtxObject* o = etxoshp_Create(&d, nullptr, nullptr, st);
        ASSERT_NE(ShapeOf(o), nullptr);
        EXPECT_EQ(ShapeOf(o)->anchor->z, 4100);
        // \shpwr 2 was asked for and 3 comes out: in a header or footer the shape does not push
        // text aside. In the body, as the last block shows, the 2 is kept.
        EXPECT_EQ(ShapeOf(o)->anchor->wrapType, 3);
        // The 500 was set on the reader's state and not on the description, so the builder must
        // take the rectangle from the state's properties.
        EXPECT_EQ(ShapeOf(o)->frame.right, 500);
        etxobj_Release(o);
        EtxReaderStateRelease(st);
    }
    {
        Read r(Shape(0, 0, 500, 500, Sp("shapeType", "1") + Sp("fBehindDocument", "1"), "\\shpz5\\shpwr2") + "\\par ");
        ASSERT_NE(r[0], nullptr);
        // fBehindDocument leaves z at the plain 5, without the 8192 that a body shape gets, and
        // does not change the wrapping.
        EXPECT_EQ(r[0]->anchor->z, 5);
        EXPECT_EQ(r[0]->anchor->wrapType, 2);
    }
}

TEST(EtxShapeObject, RecordsExistOnlyWhenTheirPropertiesAre) {
    Read r(Shape(0, 0, 100, 100, Sp("shapeType", "1") + Sp("adjust3Value", "77")) +
           Shape(0, 0, 100, 100, Sp("shapeType", "1") + Sp("fLine", "0")) + "\\par ");
    ASSERT_EQ(r.shapes.size(), 2u);
    ASSERT_NE(r[0]->adjust, nullptr);
    // The adjust names count from one and the array from zero, so adjust3Value lands in values[2].
    // The values that were not given are -1, which tells them from a real 0.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r[0]->adjust->values[i], i == 2 ? 77 : -1);
    EXPECT_EQ(r[1]->adjust, nullptr);
    EXPECT_EQ(r[1]->line, nullptr);
    // No fill property is written and the fill record is still there. Line and fill exist by
    // default and go when fLine or fFilled is 0, while adjust and picture appear when they are
    // given.
    ASSERT_NE(r[1]->fill, nullptr);
    EXPECT_EQ(r[1]->picture, nullptr);
    // The extent counts the last twip: from 0 to 100 makes 101. The layout tests below expect the
    // same extra twip in drawn sizes.
    EXPECT_EQ(r[1]->extent.width, 101);
}

// Sets a placement and a text by hand, copies the shape and follows the reference counts. Shared
// parts go from 1 to 2 and back to 1 when the copy is released; the shape keeps the first
// reference to both, so the test releases neither itself.
TEST(EtxShapeObject, ACopySharesTextAndPlacementAndOwnsItsArrays) {
    Read r(Shape(0, 0, 100, 100, Sp("shapeType", "0") + Sp("pVerticies", "8;3;(0,0);(10,10);(0,0)") +
                                     Sp("pSegmentInfo", "2;2;16384;32768")) +
           "\\par ");
    ASSERT_EQ(r.shapes.size(), 1u);
    ShapeObject* s = r[0];
    s->placement = new ShapePlacement{0, 10, 0, 10, 0, r.shapes[0], nullptr, 1, nullptr};
    EtxObject* text = etxgroup_Create();
    s->text = text;
    EtxObject* copy = etxobj_Copy(r.shapes[0]);
    ASSERT_NE(copy, nullptr);
    ShapeObject* c = ShapeOf(copy);
    EXPECT_EQ(c->placement, s->placement);
    EXPECT_EQ(s->placement->refCount, 2);
    EXPECT_EQ(c->text, text);
    EXPECT_EQ(text->refCount, 2);
    ASSERT_NE(c->vertices, nullptr);
    // The point and code arrays must be separate memory. Were they shared, without a count of
    // their own, releasing the copy would take them from the shape that is still in use.
    EXPECT_NE(c->vertices->points, s->vertices->points);
    EXPECT_NE(c->segments->codes, s->segments->codes);
    etxobj_Release(copy);
    EXPECT_EQ(s->placement->refCount, 1);
    EXPECT_EQ(text->refCount, 1);
}

// ---- placement ----

EtxShapePlaceInput Page() {
    // A letter page in twips with one column from 1800 to 10440 and a body from 1440 to 14400. The
    // tops of the paragraph (3000) and the line (3200) differ on purpose of the arithmetic, so a
    // result shows which one was used. Fields not set here, such as inCell, are zero.
    EtxShapePlaceInput in{};
    in.pageWidth = 12240, in.pageHeight = 15840;
    in.leftMargin = 1800, in.topMargin = 1440, in.bottomMargin = 1440;
    in.columns = 1, in.columnWidth = 8640, in.columnLeft = 1800;
    in.bodyTop = 1440, in.bodyLimit = 14400, in.paraTop = 3000, in.lineTop = 3200, in.anchorX = 1800;
    return in;
}

TEST(EtxShapePlacement, BoxesFollowTheAnchorsAndStayOnThePage) {
    // Positions are added to what the shape is anchored to. From the margins, 1000 to 3000 becomes
    // 2800 to 4800. From the paragraph, 3000 + 12000 would end at 17000, below the page, so the
    // shape moves up until it ends at 15840. A shape 500 twips left of the page moves to 0, and
    // its left wrap distance is cut there, while the distance above it may reach -100.
    struct Case {
        const char* name;
        const char* words;
        int l, t, r, b;
        // There are 635 EMU in a twip, so 635 * 100 adds 100 twips on each side.
        int wrapDist;  // EMU on every side
        // The box is what text keeps clear of, so it may be wider than the shape. With \shpwrk3 it
        // is stretched to the column edge on the narrower side: a shape from 2800 to 3800 gets a
        // box from 1800 to 3800. With \shpwr1 it spans the column, 1800 to 10440.
        int boxL, boxR, boxT, boxB;
        // 0 leaves both sides to the text, 1 the left and 2 the right. A shape standing at the
        // column's left edge has nothing to give up there and stays 0.
        int side;
    } cases[] = {
        {"margin, wrap both sides", "\\shpbxmargin\\shpbymargin\\shpwr2\\shpwrk0", 1000, 1000, 3000, 2000, 0, 2800, 4800,
         2440, 3440, 0},
        {"page", "\\shpbxpage\\shpbypage\\shpwr2\\shpwrk0", 1000, 1000, 3000, 2000, 635 * 100, 900, 3100, 900, 2100, 0},
        {"paragraph past the page bottom", "\\shpbxcolumn\\shpbypara\\shpwr2\\shpwrk0", 0, 12000, 2000, 14000, 0, 1800,
         3800, 13840, 15840, 0},
        {"left of the page", "\\shpbxpage\\shpbypage\\shpwr2\\shpwrk0", -500, 0, 1500, 1000, 635 * 100, 0, 2100, -100,
         1100, 0},
        {"largest side: more room right", "\\shpbxmargin\\shpbymargin\\shpwr2\\shpwrk3", 1000, 0, 2000, 500, 0, 1800,
         3800, 1440, 1940, 2},
        {"largest side: more room left", "\\shpbxmargin\\shpbymargin\\shpwr2\\shpwrk3", 6000, 0, 7000, 500, 0, 7800,
         10440, 1440, 1940, 1},
        {"largest side: no room left", "\\shpbxmargin\\shpbymargin\\shpwr2\\shpwrk3", 0, 0, 1000, 500, 0, 1800, 2800,
         1440, 1940, 0},
        {"top and bottom", "\\shpbxmargin\\shpbymargin\\shpwr1", 1000, 0, 2000, 500, 0, 1800, 10440, 1440, 1940, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string d = std::to_string(k.wrapDist);
        Read r("{\\shp{\\*\\shpinst\\shpleft" + std::to_string(k.l) + "\\shptop" + std::to_string(k.t) + "\\shpright" +
               std::to_string(k.r) + "\\shpbottom" + std::to_string(k.b) + k.words + Sp("shapeType", "1") +
               Sp("dxWrapDistLeft", d) + Sp("dxWrapDistRight", d) + Sp("dyWrapDistTop", d) + Sp("dyWrapDistBottom", d) +
               "}}\\par ");
        ASSERT_EQ(r.shapes.size(), 1u);
        EtxShapePlaceResult res{};
        ASSERT_EQ(etxshp_PlaceBox(r.shapes[0], Page(), &res), 0);
        EXPECT_EQ(res.left, k.boxL);
        EXPECT_EQ(res.right, k.boxR);
        EXPECT_EQ(res.top, k.boxT);
        EXPECT_EQ(res.bottom, k.boxB);
        EXPECT_EQ(res.side, k.side);
        EXPECT_TRUE(res.placed);
    }
}

// A shape laid out in its table cell keeps its box within the cell's edges, where one that is
// not stays within the page; in the frame and text-box pass only the first takes part.
TEST(EtxShapePlacement, ShapesLaidOutInTheirCellStayWithinIt) {
    // The cell runs from 3000 to 6000 and the column starts at 1800. A shape at 3000 to 5000 would
    // stand at 4800 to 6800 and is moved left to 4000 to 6000, keeping its width. At 1300 to 2300
    // it stands at 3100 to 4100 and needs no move.
    struct Case {
        const char* name;
        int l, r;
        const char* wrap;
        // Both inCell and layoutInCell have to be set for the cell's edges to count. With one of
        // them missing the page is the limit, so a shape far to the left stops at 0 and not at
        // 3000. Mode 1 is the frame and text-box pass.
        int inCell, layoutInCell, mode;
        // shapeLeft is kept apart from the box because the two can differ: with top and bottom
        // wrapping the box spans the cell from 3000 while the shape itself stays at 3100. In the
        // last case the box is still worked out, but placed is 0.
        int boxL, boxR, shapeLeft, placed;
    } cases[] = {
        {"in the cell, left of it", -3000, -1000, "\\shpwr2\\shpwrk0", 1, 1, 2, 3000, 5000, 3000, 1},
        {"in the cell, past its right edge", 3000, 5000, "\\shpwr2\\shpwrk0", 1, 1, 2, 4000, 6000, 4000, 1},
        {"in the cell, inside it", 1300, 2300, "\\shpwr2\\shpwrk0", 1, 1, 2, 3100, 4100, 3100, 1},
        {"top and bottom spans the cell", 1300, 2300, "\\shpwr1", 1, 1, 2, 3000, 6000, 3100, 1},
        {"not laid out in the cell", -3000, -1000, "\\shpwr2\\shpwrk0", 1, 0, 2, 0, 2000, 0, 1},
        {"outside any cell", 2000, 4000, "\\shpwr2\\shpwrk0", 0, 1, 2, 3800, 5800, 3800, 1},
        {"frame pass, in the cell", 1300, 2300, "\\shpwr2\\shpwrk0", 1, 1, 1, 3100, 4100, 3100, 1},
        {"frame pass, not in the cell", 1300, 2300, "\\shpwr2\\shpwrk0", 1, 0, 1, 3100, 4100, 3100, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Read r("{\\shp{\\*\\shpinst\\shpleft" + std::to_string(k.l) + "\\shptop0\\shpright" + std::to_string(k.r) +
               "\\shpbottom500\\shpbxcolumn\\shpbypara" + k.wrap + Sp("shapeType", "1") +
               Sp("fLayoutInCell", std::to_string(k.layoutInCell)) + Sp("dxWrapDistLeft", "0") +
               Sp("dxWrapDistRight", "0") + "}}\\par ");
        ASSERT_EQ(r.shapes.size(), 1u);
        EtxShapePlaceInput in = Page();
        in.columnLeft = 1800;
        in.inCell = k.inCell, in.cellLeft = 3000, in.cellRight = 6000, in.mode = k.mode;
        EtxShapePlaceResult res{};
        ASSERT_EQ(etxshp_PlaceBox(r.shapes[0], in, &res), 0);
        EXPECT_EQ(res.left, k.boxL);
        EXPECT_EQ(res.right, k.boxR);
        EXPECT_EQ(res.shapeLeft, k.shapeLeft);
        EXPECT_EQ(res.placed, k.placed);
    }
}

TEST(EtxShapePlacement, WidthAndHeightSwapAtSomeAnglesOnly) {
    // The first shape is a rectangle and the second a line, because the two differ at the borders
    // of the ranges. The rectangle swaps from 45 up to but not including 135, and from 225 up to
    // but not including 315; the line swaps at 135 and 315 too. An angle of 1700 is four turns and
    // 260 degrees, so it swaps.
    Read r(Shape(0, 0, 100, 100, Sp("shapeType", "1")) + Shape(0, 0, 100, 100, Sp("shapeType", "20")) + "\\par ");
    ASSERT_EQ(r.shapes.size(), 2u);
    struct Case {
        float angle;
        int shape, line;
    } cases[] = {{0, 0, 0}, {30, 0, 0}, {45, 1, 1}, {90, 1, 1}, {135, 0, 1}, {180, 0, 0}, {225, 1, 1}, {315, 0, 1}, {1700, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(etxshp_RotationSwaps(r.shapes[0], c.angle), c.shape) << c.angle;
        EXPECT_EQ(etxshp_RotationSwaps(r.shapes[1], c.angle), c.line) << c.angle;
    }
    ShapeFrameRec f{};
    int32_t g = 0, t = 0;
    f.flipH = 1;
    // The results are in tenths of a degree. A horizontal flip leaves the first at 300 for 30
    // degrees and turns the second to 1800 - 300 = 1500. Without a flip, -30 degrees is brought
    // into the full turn as 3300 in both.
    etxshp_NormaliseRotation(1, &f, 30 << 16, 100, 100, &g, &t);
    EXPECT_EQ(g, 300);
    EXPECT_EQ(t, 1500);
    f.flipH = 0;
    etxshp_NormaliseRotation(1, &f, -(30 << 16), 100, 100, &g, &t);
    EXPECT_EQ(g, 3300);
    EXPECT_EQ(t, 3300);
}

// ---- outlines ----

TEST(EtxShapeOutline, AttributesArePreparedOnceIntoTheEngineForm) {
    // The dash table starts empty and grows through the pointer in out while the shapes are
    // prepared. The test owns the list and frees it at the end.
    CFG_DashRecord* table = nullptr;
    EtxShapeOutput out{nullptr, nullptr, 1, &table, nullptr, 0};
    Read r(Shape(0, 0, 100, 100, Sp("shapeType", "1") + Sp("lineDashing", "9") + Sp("lineColor", "0") + Sp("lineOpacity", "32768") + Sp("lineWidth", "12700")) +
           Shape(0, 0, 100, 100, Sp("shapeType", "1") + Sp("lineDashing", "9") + Sp("lineColor", "255") + Sp("lineOpacity", "32769")) +
           Shape(0, 0, 100, 100, Sp("shapeType", "1") + Sp("lineDashing", "7") + Sp("lineColor", "16777215")) + "\\par ");
    ASSERT_EQ(r.shapes.size(), 3u);
    for (EtxObject* o : r.shapes) etxshp_PrepareAttributes(o, &out);
    // Preparing rewrites the line record in place, so a repeated run must be noticed. Otherwise
    // the width, already turned from 12700 EMU into 20 twips, would be divided by 635 again and
    // become 0, and the colour would be turned back.
    etxshp_PrepareAttributes(r.shapes[0], &out);  // a second preparation changes nothing
    // Shapes with the same dashing share one table entry, and lineDashing now holds that entry's
    // id, no longer the number from the file.
    EXPECT_EQ(r[0]->line->lineDashing, r[1]->line->lineDashing);
    EXPECT_NE(r[0]->line->lineDashing, r[2]->line->lineDashing);
    int named = 0;
    for (CFG_DashRecord* d = table; d; d = d->next)
        if (std::strcmp(d->name, "LONG_DASH_DOT") == 0) {
            ++named;
            EXPECT_EQ(d->count, 4);
            EXPECT_DOUBLE_EQ(d->lengths[0], 8.0);
            EXPECT_DOUBLE_EQ(d->lengths[1], -2.0);
            EXPECT_DOUBLE_EQ(d->lengths[2], 0.2);
            EXPECT_EQ(d->id, r[0]->line->lineDashing);
        }
    EXPECT_EQ(named, 1);
    // Black and white change places: 0 becomes 0xFFFFFF and 0xFFFFFF becomes 0. The red written as
    // 255 has its bytes reversed to 0xFF0000.
    EXPECT_EQ(r[0]->line->lineColor, 0xFFFFFFu);
    EXPECT_EQ(r[1]->line->lineColor, 0xFF0000u);
    EXPECT_EQ(r[2]->line->lineColor, 0u);
    // An opacity of 32768, half of 65536, still counts as translucent; 32769 no longer does.
    EXPECT_EQ(r[0]->line->translucent, 1);
    EXPECT_EQ(r[1]->line->translucent, 0);
    EXPECT_EQ(r[0]->line->lineWidth, 20);
    EGF_DestroyDashTable(table);
}

TEST(EtxShapeOutline, ArrowheadsHaveTheirSizesAndAStartHeadIsDrawnReversed) {
    double half = 0;
    EXPECT_NEAR(etxshp_ArrowSize(1, 1, 1, 60.0, &half), 200.0, 1e-9);
    EXPECT_NEAR(half, std::atan2(90.0, 200.0) * 57.29577951654373, 1e-9);
    EXPECT_NEAR(etxshp_ArrowSize(5, 1, 1, 60.0, nullptr), 300.0, 1e-9);
    EXPECT_NEAR(etxshp_ArrowSize(3, 2, 1, 60.0, nullptr), 120.0 * 1.4, 1e-9);
    // Without an arrowhead the length is 0 and the half angle is still written, as 30, so a caller
    // does not read what an earlier call left there.
    EXPECT_EQ(etxshp_ArrowSize(0, 1, 1, 60.0, &half), 0.0);
    EXPECT_EQ(half, 30.0);
    Read r(Shape(0, 0, 1000, 0, Sp("shapeType", "20") + Sp("lineStartArrowhead", "1") + Sp("lineWidth", "38100")) + "\\par ");
    ASSERT_EQ(r.shapes.size(), 1u);
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
    etxshp_PrepareAttributes(r.shapes[0], &out);
    EEL_OBJECT* first = etxshp_ArrowLine(r.shapes[0], &out, 1000, 0, nullptr, 0);
    ASSERT_NE(first, nullptr);
    // Drawing the start head swaps the ends for the drawing alone. The shape's own record must
    // read as before, or the second call below would turn the line round again and put the head at
    // the other end.
    EXPECT_EQ(r[0]->line->startArrowhead, 1);
    EXPECT_EQ(r[0]->line->endArrowhead, 0);
    // Reversed: the head lies at the start point, drawn as the end of a line back to it.
    EXPECT_NEAR(first->u.arrow.tip.x, 0, 2);
    EXPECT_NEAR(first->u.arrow.tail.x, int32_t(1000 * kShapeK), 2);
    EEL_OBJECT* second = etxshp_ArrowLine(r.shapes[0], &out, 1000, 0, nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->u.arrow.tip.x, first->u.arrow.tip.x);
    EXPECT_EQ(second->u.arrow.tipWings[0].x, first->u.arrow.tipWings[0].x);
    // A line without length has no direction for a head, so nothing is made and the caller has to
    // expect null.
    EXPECT_EQ(etxshp_ArrowLine(r.shapes[0], &out, 0, 0, nullptr, 0), nullptr);
    EEL_DestroyObject(first);
    EEL_DestroyObject(second);
}

// The first shape's 100 x 100 geometry is drawn at 1000 x 500, so each axis has its own scale:
// (100, 0) goes to x 1000 and (100, 100) to y 500. The closing point stays in the list, which is
// why four points are expected.
TEST(EtxShapeOutline, FreeFormPathsScaleTheirVerticesAndCloseWhenTheEndsMeet) {
    Read r(Shape(0, 0, 1000, 1000, Sp("shapeType", "0") + Sp("geoRight", "100") + Sp("geoBottom", "100") +
                                        Sp("pVerticies", "8;4;(0,0);(100,0);(100,100);(0,0)")) +
           Shape(0, 0, 1000, 1000, Sp("shapeType", "0") + Sp("geoRight", "0") + Sp("pVerticies", "8;2;(0,0);(1,1)")) +
           Shape(0, 0, 1000, 1000, Sp("shapeType", "0") + Sp("geoRight", "100") + Sp("geoBottom", "100") +
                                        Sp("pVerticies", "8;4;(0,0);(30,100);(70,100);(100,0)") +
                                        Sp("pSegmentInfo", "2;5;16384;8193;32768;24577;32768")) +
           "\\par ");
    ASSERT_EQ(r.shapes.size(), 3u);
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
    EEL_OBJECT* g = etxegf_NewGroup(0);
    ASSERT_EQ(etxshp_FreeForm(r.shapes[0], &out, 1000, 500, g), 0);
    ASSERT_NE(g->u.group.first, nullptr);
    const EEL_POLYGON& p = g->u.group.first->u.polygon;
    EXPECT_EQ(p.pointCount, 4u);
    EXPECT_EQ(p.points[1].x, int32_t(1000 * kShapeK));
    EXPECT_EQ(p.points[2].y, int32_t(500 * kShapeK));
    // The lowest flag marks the outline as closed. It is set here because the last vertex equals
    // the first; no segment list says so.
    EXPECT_EQ(p.curveFlags & 1u, 1u);
    // A geometry without extent draws nothing.
    EXPECT_EQ(etxshp_FreeForm(r.shapes[1], &out, 1000, 500, g), -1);
    EEL_DestroyObject(g);
}

// ---- fills ----

TEST(EtxShapeFill, FillsBecomeSolidsHatchesAndGradients) {
    // Pattern names are matched exactly, capitals included: "Large grid" is found and "large grid"
    // gives -1. That differs from property names, which are found in any case.
    EXPECT_EQ(etxshp_PatternHatch("5%"), 306);
    EXPECT_EQ(etxshp_PatternHatch("90%"), 317);
    EXPECT_EQ(etxshp_PatternHatch("Dark horizontal"), 329);
    EXPECT_EQ(etxshp_PatternHatch("Small grid"), 348);
    EXPECT_EQ(etxshp_PatternHatch("Large grid"), 304);
    EXPECT_EQ(etxshp_PatternHatch("Small checker board"), 349);
    EXPECT_EQ(etxshp_PatternHatch("Solid diamond"), 352);
    EXPECT_EQ(etxshp_PatternHatch("large grid"), -1);
    // Opacity goes from 16.16 to a byte and is cut, not rounded: 32768 x 255 / 65536 is 127.5 and
    // gives 127. The second gradient point spans the shape: 90 and -90 degrees run across its 1000
    // twips, 0 degrees down its 500, and for 30 degrees (0, 0) is expected.
    struct Case {
        const char* name;
        std::string props;
        uint8_t opacity;
        int style;
        int p1x, p1y;  // second gradient point (twips), -1 none
    } cases[] = {
        {"solid", Sp("fillType", "0") + Sp("fillOpacity", "65536"), 255, 1, -1, -1},
        {"half", Sp("fillType", "0") + Sp("fillOpacity", "32768"), 127, 1, -1, -1},
        {"pattern", Sp("fillType", "1") + Sp("fillBlipName", "Large grid"), 255, 4, -1, -1},
        {"gradient 90", Sp("fillType", "7") + Sp("fillAngle", std::to_string(90 * 65536)) + Sp("fillFocus", "100"), 255, 9, 1000, 0},
        {"gradient -90", Sp("fillType", "7") + Sp("fillAngle", std::to_string(-90 * 65536)) + Sp("fillFocus", "100"), 255, 9, 1000, 0},
        {"gradient 0", Sp("fillType", "7") + Sp("fillAngle", "0") + Sp("fillFocus", "50"), 255, 9, 0, 500},
        {"gradient 30", Sp("fillType", "7") + Sp("fillAngle", std::to_string(30 * 65536)) + Sp("fillFocus", "0"), 255, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r(Shape(0, 0, 1000, 500, Sp("shapeType", "1") + c.props) + "\\par ");
        ASSERT_EQ(r.shapes.size(), 1u);
        EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
        etxshp_PrepareAttributes(r.shapes[0], &out);
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        ASSERT_EQ(etxShapeApplyFill(e, nullptr, nullptr, r.shapes[0], 0, 0, 1000, 500, &out), 0);
        // The records belong to the latest fill and the call names no shape, so they have to be
        // checked before another fill is applied.
        const EtxShapeFillRecords& f = etxshp_LastFill();
        EXPECT_EQ(f.attributes[33], c.opacity);
        EXPECT_EQ(int(e->u.polygon.area.areaFlags & 0xF), c.style);
        if (c.style == 4) {
            EXPECT_EQ(e->u.polygon.hatchStyle, 304u);
        }
        if (c.p1x >= 0) {
            // Two points are stored as x, y, x, y, so the second point is at places 2 and 3.
            ASSERT_EQ(f.pointCount, 2);
            EXPECT_EQ(f.points[2], int32_t(c.p1x * kShapeK));
            EXPECT_EQ(f.points[3], int32_t(c.p1y * kShapeK));
        }
        // Picks out the single case with focus 50. Its second colour stands in the middle and the
        // first returns at the end, which needs three entries; positions run from 0 to 1000.
        if (c.style == 9 && c.p1x == 0 && c.p1y == 500) {
            // Three colours mirrored: 0, 500, 1000.
            EXPECT_EQ(f.gradient[25], 3);
            uint16_t pos[3];
            // The record is a plain byte array, so the numbers are copied out of it; reading them
            // through a cast pointer could break the alignment rules.
            std::memcpy(pos, f.gradient + 108, sizeof pos);
            EXPECT_EQ(pos[0], 0);
            EXPECT_EQ(pos[1], 500);
            EXPECT_EQ(pos[2], 1000);
        }
        EEL_DestroyObject(e);
    }
}

// Writes twenty shades with positions from 0 to 57000, below the full 65536, and expects sixteen
// to be kept. Four shades too many make sure the limit is met and not just reached.
TEST(EtxShapeFill, ShadeColoursAreConvertedAndKeptToSixteen) {
    std::string shades = "8;20";
    for (int i = 0; i < 20; ++i) {
        const uint32_t c = i == 0 ? 0u : i == 1 ? 0xFFFFFFu : 0x00123456u;
        shades += ";(" + std::to_string(c) + "," + std::to_string(i * 3000) + ")";
    }
    Read r(Shape(0, 0, 1000, 500, Sp("shapeType", "1") + Sp("fillType", "7") + Sp("fillAngle", "0") + Sp("fillFocus", "100") +
                                      Sp("fillShadeColors", shades)) +
           "\\par ");
    ASSERT_EQ(r.shapes.size(), 1u);
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    // No preparation ran on this shape, so the fill itself must convert the shade colours.
    ASSERT_EQ(etxShapeApplyFill(e, nullptr, nullptr, r.shapes[0], 0, 0, 1000, 500, &out), 0);
    const EtxShapeFillRecords& f = etxshp_LastFill();
    EXPECT_EQ(f.gradient[25], 16);
    uint32_t c[3];
    // The colours start at byte 44 with four bytes each. Sixteen of them end at 44 + 64 = 108,
    // where the test above reads the positions, so a seventeenth colour would run over them.
    std::memcpy(c, f.gradient + 44, sizeof c);
    EXPECT_EQ(c[0], 0xFFFFFFu);
    EXPECT_EQ(c[1], 0u);
    // Black and white change places as for lines, and a shade of 0x123456 has its bytes reversed
    // to 0x563412.
    EXPECT_EQ(c[2], 0x00563412u);
    EEL_DestroyObject(e);
}

// ---- drawing objects ----

TEST(EtxDrawingObject, PrimitivesBuildFromTheirProperties) {
    // Black and white change places here too. An unset component counts as 0, so a lone green of
    // 128 gives 0x008000, while a fourth argument of 100 gives mid grey in place of black.
    EXPECT_EQ(etxodraw_Colour(0, 0, 0, int16_t(kPropUnset)), 0xFFFFFFu);
    EXPECT_EQ(etxodraw_Colour(0, 0, 0, 100), 0x808080u);
    EXPECT_EQ(etxodraw_Colour(255, 255, 255, 0), 0u);
    EXPECT_EQ(etxodraw_Colour(int16_t(kPropUnset), 128, int16_t(kPropUnset), 0), 0x008000u);
    Read r("{\\*\\do\\dobxcolumn\\dobypara\\dpline\\dpptx0\\dppty0\\dpptx0\\dppty0\\dpx0\\dpy0\\dpxsize0\\dpysize0}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dpline\\dpptx1000\\dppty0\\dpptx0\\dppty500\\dpx0\\dpy0\\dpxsize1000\\dpysize500}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dptxbx\\dplinehollow{\\dptxbxtext\\pard boxed\\par}\\dpx0\\dpy0\\dpxsize2000\\dpysize1000}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dptxbx{\\dptxbxtext\\pard framed\\par}\\dpx0\\dpy0\\dpxsize2000\\dpysize1000}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dparc\\dparcflipx\\dparcflipy\\dpx0\\dpy0\\dpxsize1000\\dpysize500}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dppolygon\\dppolycount-3\\dpptx0\\dppty0}"
           "{\\*\\do\\dobxcolumn\\dobypara\\dppolyline\\dppolycount2\\dpptx0\\dppty0\\dpptx10\\dppty10\\dppty99}"
           "\\par ",
           kDrawingObject);
    // Seven drawings are written and six are read: the polygon with a count of -3 makes no object.
    // The polyline after it is therefore at index 5, and is whole, so the failure stayed inside
    // its own group.
    ASSERT_EQ(r.shapes.size(), 6u);
    // A line whose ends are the same point cannot be built. Callers have to check the result
    // before they use element.
    EXPECT_EQ(etxodraw_Build(r.shapes[0], 1, nullptr), -1);
    EtxDrawing* d = DrawingOf(r.shapes[1]);
    EXPECT_EQ(d->flags & 1u, 1u);
    ASSERT_EQ(etxodraw_Build(r.shapes[1], 1, nullptr), 0);
    // The line runs from the upper right to the lower left, and the size alone could not tell
    // that. The lowest flag remembers the direction, and the built line must still start at the
    // larger x.
    EXPECT_GT(d->element->u.line.start.x, d->element->u.line.end.x);
    ASSERT_EQ(etxodraw_Build(r.shapes[2], 1, nullptr), 0);
    EXPECT_NE(DrawingOf(r.shapes[2])->element, nullptr);
    // A text box with a hollow line gets one element; the same box with a visible line gets a
    // second one beside it. second may thus be null after a successful build.
    EXPECT_EQ(DrawingOf(r.shapes[2])->second, nullptr);
    ASSERT_EQ(etxodraw_Build(r.shapes[3], 1, nullptr), 0);
    EXPECT_NE(DrawingOf(r.shapes[3])->second, nullptr);
    ASSERT_EQ(etxodraw_Build(r.shapes[4], 1, nullptr), 0);
    EXPECT_EQ(DrawingOf(r.shapes[4])->element->u.arc.startAngle, 0);
    // Both flips together give the quarter from 0 to 90 degrees, with angles in millionths of a
    // degree.
    EXPECT_EQ(DrawingOf(r.shapes[4])->element->u.arc.endAngle, 90000000);
    // The negative count stopped its reader; the polyline ignored the y past its last point.
    EXPECT_EQ(DrawingOf(r.shapes[5])->pointCount, 2);
    // Points are stored as x, y pairs, so points[3] is the y of the second point. The extra
    // \dppty99 after it must neither overwrite that 10 nor write past the two points.
    EXPECT_EQ(DrawingOf(r.shapes[5])->points[3], 10);
}

// A text box's content is read as a page of the box's size with its margin all round; the
// section values come back at the end of its group.
TEST(EtxDrawingObject, TextBoxContentIsReadAsAPageOfTheBoxsSize) {
    const auto prop = [](const char* w) {
        return rtfparse_TokenLookupInfoByName(w, int32_t(std::strlen(w)))->propertyId;
    };
    // The box size may come after the text in the file. When it is not known yet the page width
    // stays the document's 12240, but the margins and the other section values are still set for
    // the box.
    for (bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "sized" : "size not given yet");
        EtxReaderState* st = EtxReaderStateCreate(nullptr, 0x32050000u);
        ASSERT_TRUE(st);
        EtxSetProperty(st, prop("pgwsxn"), 12240);
        EtxSetProperty(st, prop("marglsxn"), 1800);
        EtxSetProperty(st, prop("cols"), 2);
        EtxSetProperty(st, prop("headery"), 720);
        EtxSetProperty(st, prop("pgnrestart"), 1);
        // The document's section values are set before this push and the box's after it. Preparing
        // the text box then changes the inner level, and the pop below brings the outer values
        // back. Without the push the box would overwrite the document's section.
        ASSERT_EQ(EtxPushLevel(st), 0);
        if (sized) {
            EtxSetProperty(st, prop("dpxsize"), 3000);
            EtxSetProperty(st, prop("dpysize"), 2000);
        }
        EtxSetProperty(st, prop("dptxbxmar"), 100);
        etxodraw_PrepareTextBox(st);
        EXPECT_EQ(EtxGetProperty(st, prop("pgwsxn")), sized ? 3000 : 12240);
        if (sized) EXPECT_EQ(EtxGetProperty(st, prop("pghsxn")), 2000);
        for (const char* m : {"marglsxn", "margrsxn", "margtsxn", "margbsxn"}) EXPECT_EQ(EtxGetProperty(st, prop(m)), 100) << m;
        for (const char* z : {"guttersxn", "headery", "footery", "pgnstarts"}) EXPECT_EQ(EtxGetProperty(st, prop(z)), 0) << z;
        // These go back to unset, not to zero, although the document had set two columns and a
        // page number restart. The box's content thus does not inherit them.
        for (const char* u : {"cols", "quorelpgexpandx", "sbkpage", "pgnrestart"})
            EXPECT_EQ(EtxGetProperty(st, prop(u)), kPropUnset) << u;
        EtxPopLevel(st);
        EXPECT_EQ(EtxGetProperty(st, prop("pgwsxn")), 12240);
        EXPECT_EQ(EtxGetProperty(st, prop("marglsxn")), 1800);
        EXPECT_EQ(EtxGetProperty(st, prop("cols")), 2);
        EtxReaderStateRelease(st);
    }
    // Read from a file, the text after the box keeps the document's section.
    Read r("{\\*\\do\\dobxcolumn\\dobypara\\dpxsize2000\\dpysize1000\\dptxbxmar50\\dptxbx{\\dptxbxtext\\pard boxed"
           "\\sect\\pard more\\par}\\dpx0\\dpy0}\\pard between\\sect\\pard after\\par ",
           kDrawingObject);
    ASSERT_EQ(r.shapes.size(), 1u);
    ASSERT_TRUE(DrawingOf(r.shapes[0])->content);
    EtxObject* boxSection = nullptr;
    // Walks the box's content, which hangs on the drawing and not in the main tree, and stops at
    // the first section.
    for (EtxObject* o = etxobj_FirstChild(DrawingOf(r.shapes[0])->content); o && !boxSection; o = etxobj_WalkNext(o))
        if (o->kind == kSection) boxSection = o;
    const std::vector<EtxObject*> after = Shapes(r.s, kSection);
    ASSERT_TRUE(boxSection);
    ASSERT_FALSE(after.empty());
    const EtxSectionProps& inside = SectionOf(boxSection)->props;
    EXPECT_EQ(inside.pageWidth, 2000);
    EXPECT_EQ(inside.pageHeight, 1000);
    EXPECT_EQ(inside.marginLeft, 50);
    // The one column takes what the margins leave: 2000 - 2 x 50 = 1900.
    EXPECT_EQ(inside.widths[0], 1900);
    const EtxSectionProps& outside = SectionOf(after[0])->props;
    // The \sect inside the box must not leak out: the first section of the main text still has the
    // document's page and margin.
    EXPECT_EQ(outside.pageWidth, 12240);
    EXPECT_EQ(outside.marginLeft, 1440);
}

// ---- layout ----

EEL_MER MerOf(EEL_OBJECT* e) {
    EEL_MER m{};
    EEL_GetObjectMer(e, &m, nullptr);
    return m;
}

// The first group box is 1000 x 500 and is drawn at 2000 x 1000, a scale of 2. Its member, 500 x
// 250 at the box's corner, becomes 1000 x 500 at the offset (300, 200), so it ends at 1301 and 701
// with the last twip counted.
TEST(EtxShapeLayout, GroupsScaleAndPlaceTheirMembersAndPicturesHideBehindText) {
    const std::string framed = "\\brdrt\\brdrs\\brdrw10\\brdrl\\brdrs\\brdrw10\\brdrb\\brdrs\\brdrw10\\brdrr\\brdrs\\brdrw10";
    Read r("{\\shpgrp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000" + Sp("groupLeft", "100") +
           Sp("groupTop", "100") + Sp("groupRight", "1100") + Sp("groupBottom", "600") + "{\\shp{\\*\\shpinst" +
           Sp("shapeType", "1") + Sp("relLeft", "100") + Sp("relTop", "100") + Sp("relRight", "600") +
           Sp("relBottom", "350") + Sp("fLine", "0") + "}}}}" +
           "{\\shpgrp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000" + Sp("groupRight", "0") +
           "{\\shp{\\*\\shpinst" + Sp("shapeType", "1") + Sp("relRight", "500") + Sp("relBottom", "500") + "}}}}" +
           Shape(0, 0, 1000, 500, Sp("shapeType", "75") + Sp("fBehindDocument", "1") + Sp("pictureBrightness", "32768") +
                                      Sp("pib", "{\\pict" + framed + "\\pngblip\\picw10\\pich10 00}")) +
           Shape(0, 0, 1000, 500, Sp("shapeType", "75") + Sp("fBehindDocument", "1") + Sp("pictureBrightness", "0") +
                                      Sp("pib", "{\\pict" + framed + "\\pngblip\\picw10\\pich10 00}")) +
           "\\par ");
    ASSERT_EQ(r.shapes.size(), 4u);
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
    // A member at the group's corner lies at the group's own offset, scaled by 2 both ways.
    ASSERT_EQ(etxshp_Layout(r.shapes[0], &out, 300, 200, 1.0f, 1.0f), 0);
    ASSERT_NE(r[0]->element, nullptr);
    const EEL_MER m = MerOf(r[0]->element);
    EXPECT_NEAR(m.x1, int32_t(300 * kShapeK), 2);
    EXPECT_NEAR(m.y1, int32_t(200 * kShapeK), 2);
    EXPECT_NEAR(m.x2, int32_t(1301 * kShapeK), 3);
    EXPECT_NEAR(m.y2, int32_t(701 * kShapeK), 3);
    // A group box without extent lays its members out unscaled.
    ASSERT_EQ(etxshp_Layout(r.shapes[1], &out, 0, 0, 1.0f, 1.0f), 0);
    // The second group has no width to divide by. A scale of 1 is used, and the 500 of its member
    // ends at 501.
    EXPECT_NEAR(MerOf(r[1]->element).x2, int32_t(501 * kShapeK), 3);
    // Brightness 0.5 behind the text without wrapping: no picture; brightness 0: drawn.
    ASSERT_EQ(etxshp_Layout(r.shapes[2], &out, 0, 0, 1.0f, 1.0f), 0);
    ASSERT_EQ(etxshp_Layout(r.shapes[3], &out, 0, 0, 1.0f, 1.0f), 0);
    // Counts the direct children of a group and gives 0 for a null group. The two picture frames
    // are alike apart from their brightness, so one child less means the picture itself was left
    // out.
    const auto members = [](EEL_OBJECT* g) {
        int n = 0;
        for (EEL_OBJECT* e = g ? g->u.group.first : nullptr; e; e = e->next) ++n;
        return n;
    };
    EXPECT_EQ(members(r[2]->element) + 1, members(r[3]->element));
    // The drawn picture frame's picture has its four borders turned off; the hidden one's
    // picture was left as it was.
    for (int32_t side = 0; side < 4; ++side) {
        // The pictures are written with four borders. The lowest flag says that a border is off:
        // the layout sets it on the picture it draws, and must not touch the one it skips.
        EtxBorder b{};
        ASSERT_EQ(etxopict_GetBorder(r[3]->picture->pib, side, &b), 0);
        EXPECT_EQ(b.flags & 1u, 1u) << side;
        ASSERT_EQ(etxopict_GetBorder(r[2]->picture->pib, side, &b), 0);
        EXPECT_EQ(b.flags & 1u, 0u) << side;
    }
}

// A picture frame's picture fills the frame, whatever its own goal size, at the layout's
// resolutions: element rectangles are rounded out to whole 4,096-unit cells, which must not
// stand in for the picture's size.
TEST(EtxShapeLayout, PictureFramesStretchTheirPictureToTheFrame) {
    const std::string dir = etxtest::TempDir("etx-frame-pict");
    // Makes the test picture with ImageMagick. If that tool is not there, the check on the file's
    // bytes below fails the test.
    etxtest::Output("cd " + dir + " && convert -size 40x30 gradient:red-blue PNG24:p.png");
    const std::string png = etxtest::ReadAll(dir + "/p.png");
    ASSERT_FALSE(png.empty());
    // The engine folder is set first, and the header library is then closed and opened again, so
    // that a library opened earlier does not stay in use with the former folder.
    os::folders::SetEngine(VX_ENGINE_DIR);
    HEL_CloseHeaderLib();
    HEL_OpenHeaderLib();
    std::string hex;
    // Two digits a byte, the high half first. The loop variable is unsigned, so bytes from 128 up
    // do not give a negative index into the digits.
    for (unsigned char c : png) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    struct Case {
        int left, top, right, bottom, goalW, goalH, resolution;
    };
    // The first frame matches its picture's goal size, 2268 x 1701 with the last twip counted. The
    // second is five times as wide as the goal but a little over three times as high, so keeping
    // the proportions would fail. The third is small, where rounding weighs most. Each is tried at
    // two resolutions.
    for (const Case& c : {Case{0, 0, 2267, 1700, 2268, 1701, 100}, Case{0, 0, 2267, 1700, 2268, 1701, 300},
                          Case{500, 300, 3500, 1800, 600, 450, 100}, Case{500, 300, 3500, 1800, 600, 450, 300},
                          Case{100, 100, 400, 325, 300, 225, 100}, Case{100, 100, 400, 325, 300, 225, 300}}) {
        const std::string pict = "{\\pict\\pngblip\\picw40\\pich30\\picwgoal" + std::to_string(c.goalW) + "\\pichgoal" +
                                 std::to_string(c.goalH) + " " + hex + "}";
        Read r(Shape(c.left, c.top, c.right, c.bottom, Sp("shapeType", "75") + Sp("fLine", "0") + Sp("pib", pict)) + "\\par ");
        ASSERT_EQ(r.shapes.size(), 1u);
        EtxShapeOutput out{nullptr, nullptr, c.resolution, nullptr, nullptr, 0};
        ASSERT_EQ(etxshp_Layout(r.shapes[0], &out, 100, 50, 1.0f, 1.0f), 0);
        EEL_OBJECT* paste = nullptr;
        // Searches the nested groups depth first and stops at the first pasted picture. It is a
        // std::function because a lambda has no name of its own to call itself by.
        const std::function<void(EEL_OBJECT*)> find = [&](EEL_OBJECT* g) {
            for (EEL_OBJECT* e = g ? g->u.group.first : nullptr; e && !paste; e = e->next)
                if (e->type == EEL_TYPE_PASTE) paste = e;
                else if (e->type == EEL_TYPE_GROUP) find(e);
        };
        find(r[0]->element);
        ASSERT_NE(paste, nullptr) << c.goalW << " at " << c.resolution;
        // The number of drawing units in a twip at this resolution. The checks allow two twips and
        // three units, much less than an error from a wrong goal size would be.
        const double k = c.resolution * kShapeK;
        const EEL_MER& m = paste->u.paste.rect;
        const std::string at = std::to_string(c.right - c.left) + " x " + std::to_string(c.bottom - c.top) + " at " + std::to_string(c.resolution);
        // The frame's size (its last twip counted) from the shape's offset.
        EXPECT_NEAR(m.x1, 100 * k, 2 * k + 3) << at;
        EXPECT_NEAR(m.y1, 50 * k, 2 * k + 3) << at;
        EXPECT_NEAR(double(m.x2) - m.x1, (c.right - c.left + 1) * k, 2 * k + 3) << at;
        EXPECT_NEAR(double(m.y2) - m.y1, (c.bottom - c.top + 1) * k, 2 * k + 3) << at;
    }
}

TEST(EtxShapeLayout, FlipsMirrorAboutTheCentre) {
    Read r(Shape(0, 0, 1000, 500, Sp("shapeType", "0") + Sp("geoRight", "100") + Sp("geoBottom", "100") +
                                      Sp("pVerticies", "8;3;(0,0);(100,0);(0,100)") + Sp("fFlipH", "1")) +
           "\\par ");
    ASSERT_EQ(r.shapes.size(), 1u);
    EtxShapeOutput out{nullptr, nullptr, 1, nullptr, nullptr, 0};
    ASSERT_EQ(etxshp_Layout(r.shapes[0], &out, 0, 0, 1.0f, 1.0f), 0);
    EEL_OBJECT* poly = r[0]->element->u.group.first;
    ASSERT_NE(poly, nullptr);
    // The first vertex (0, 0) now lies at the right edge.
    EXPECT_NEAR(poly->u.polygon.points[0].x, int32_t(1000 * kShapeK), 4);
    // The flip turns x into 1000 - x: the vertex at the lower left goes to the right edge as well,
    // and the one at the upper right goes to 0. The order of the points does not change.
    EXPECT_NEAR(poly->u.polygon.points[2].x, int32_t(1000 * kShapeK), 4);
    EXPECT_NEAR(poly->u.polygon.points[1].x, 0, 4);
}

TEST(EtxShapeLayout, LaidOutColoursJoinThePageSetupsColourTable) {
    EtxSource* src = ReadRtf(kHead + "\\pard " +
                             Shape(0, 0, 1000, 500, Sp("shapeType", "1") + Sp("lineColor", "1193046") + Sp("fillColor", "6636321"),
                                   "\\shpbxmargin\\shpbypara\\shpwr3") +
                             "text\\par}");
    ASSERT_NE(src, nullptr);
    EtxObject* setup = nullptr;
    for (EtxObject* o = etxobj_WalkNext(src->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kPageSetup) setup = o;
    ASSERT_NE(setup, nullptr);
    EtxFmtDoc* doc = EtxFmtDocCreate(src, 0x32050000u, 1);
    ASSERT_NE(doc, nullptr);
    EEL_OBJECT* page = nullptr;
    // The sheet has to be laid out before the table is checked, because it is the layout that adds
    // the shape's colours.
    ASSERT_EQ(EtxFmtDocSheet(doc, 0, &page), 1);
    EEL_DestroyObject(page);
    ColourTable* table = ColourTableOf(etxPageSetupColourTable(setup));
    ASSERT_NE(table, nullptr);
    int32_t index = -1;
    // The colours are entered in the engine's byte order: 1193046 is 0x123456 and becomes
    // 0x563412, and 6636321 is 0x654321 and becomes 0x214365.
    EXPECT_EQ(etxoctbl_Find(table, 0x563412u, &index), 0);
    EXPECT_EQ(etxoctbl_Find(table, 0x214365u, &index), 0);
    EtxFmtDocRelease(doc);
}

// ---- beside LibreOffice ----

struct Masks {
    // One byte a pixel, 0 or 1, row by row, so pixel (x, y) is at y * w + x. Two pages can be
    // compared place by place only if their widths are equal, which is why both are cropped first.
    std::vector<uint8_t> fill, ink, paint;
    int w = 0, h = 0;
};

// Takes the upper left w x h pixels. The size must not exceed the image's; the caller passes the
// smaller of the two pages.
etxtest::Gray Crop(const etxtest::Gray& g, int w, int h) {
    etxtest::Gray o{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) o.px[size_t(y) * w + x] = g.px[size_t(y) * g.w + x];
    return o;
}

// Mid-grey interiors and dark outlines of a page image.
Masks MasksOf(const etxtest::Gray& g) {
    Masks m;
    m.w = g.w, m.h = g.h;
    m.fill.assign(g.px.size(), 0);
    m.ink.assign(g.px.size(), 0);
    m.paint.assign(g.px.size(), 0);
    // The test fill 0x808080 has the value 128 and falls inside 91 to 169, and black lines fall
    // below 60. Values from 60 to 90 count as neither, which keeps most of the blended edge pixels
    // between line and fill out of both masks.
    for (size_t i = 0; i < g.px.size(); ++i) {
        m.fill[i] = g.px[i] > 90 && g.px[i] < 170;
        m.ink[i] = g.px[i] < 60;
    }
    // Painted at all, in blocks of 4 x 4 pixels: a gradient drawn as a two-colour pattern
    // counts as the blocks it covers.
    for (int y = 0; y + 4 <= g.h; y += 4)
        for (int x = 0; x + 4 <= g.w; x += 4) {
            int sum = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) sum += g.px[size_t(y + dy) * g.w + x + dx];
            // 16 * 235 means an average below 235 of 255, so a block with a few dark dots counts
            // and nearly white paper does not. Pixels beyond the last whole block stay unpainted.
            if (sum < 16 * 235)
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) m.paint[size_t(y + dy) * g.w + x + dx] = 1;
        }
    return m;
}

// Pixels set in both masks divided by pixels set in either. Two empty masks give 1.0, so a caller
// also has to check that there is something to compare.
double IoU(const Masks& a, const Masks& b, bool painted = false) {
    const std::vector<uint8_t>& x = painted ? a.paint : a.fill;
    const std::vector<uint8_t>& y = painted ? b.paint : b.fill;
    size_t both = 0, any = 0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        both += x[i] && y[i];
        any += x[i] || y[i];
    }
    return any ? double(both) / double(any) : 1.0;
}

// The share of a's outline pixels that have one of b's within r pixels.
double Near(const Masks& a, const Masks& b, int r) {
    // Looks at a square of 2r + 1 pixels a side, 25 pixels for r = 2. The measure goes one way:
    // extra lines in b do not lower it, and an empty a gives 1.0. It is therefore asked both ways
    // round.
    size_t n = 0, hit = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (!a.ink[size_t(y) * a.w + x]) continue;
            ++n;
            bool found = false;
            for (int dy = -r; dy <= r && !found; ++dy)
                for (int dx = -r; dx <= r && !found; ++dx) {
                    const int X = x + dx, Y = y + dy;
                    found = X >= 0 && Y >= 0 && X < b.w && Y < b.h && b.ink[size_t(Y) * b.w + X];
                }
            hit += found;
        }
    return n ? double(hit) / double(n) : 1.0;
}

size_t Count(const std::vector<uint8_t>& v) { return size_t(std::count(v.begin(), v.end(), 1)); }

// The centre of the interior pixels.
std::pair<double, double> Centre(const Masks& m) {
    // The mean position of the mid-grey pixels, or (0, 0) if there are none. Outlines do not
    // count, so line width has no influence.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.fill[size_t(y) * m.w + x]) sx += x, sy += y, ++n;
    return n ? std::make_pair(sx / n, sy / n) : std::make_pair(0.0, 0.0);
}

Masks Shifted(const Masks& m, int dx, int dy) {
    // The copy gives the result its size; the masks are then cleared before the pixels are set at
    // their new places. What moves off the page is dropped.
    Masks o = m;
    std::fill(o.fill.begin(), o.fill.end(), 0);
    std::fill(o.ink.begin(), o.ink.end(), 0);
    std::fill(o.paint.begin(), o.paint.end(), 0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const int X = x + dx, Y = y + dy;
            if (X < 0 || Y < 0 || X >= m.w || Y >= m.h) continue;
            o.fill[size_t(Y) * m.w + X] = m.fill[size_t(y) * m.w + x];
            o.ink[size_t(Y) * m.w + X] = m.ink[size_t(y) * m.w + x];
            o.paint[size_t(Y) * m.w + X] = m.paint[size_t(y) * m.w + x];
        }
    return o;
}

TEST(EtxShapePeer, ShapesAreDrawnWhereAndAsLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    // The mid grey falls in the range of the fill mask and the black line in that of the ink mask.
    // The line is 25400 EMU, two points, wide enough to be found at 100 dpi.
    const std::string grey = Sp("fillColor", "8421504") + Sp("lineColor", "0") + Sp("lineWidth", "25400");
    const std::string at = "\\shpbxpage\\shpbypage\\shpwr3";
    struct Case {
        const char* name;
        std::string body;
        // 0 compares outlines alone, 1 also the interiors. The entries written as true and false
        // become 1 and 0.
        int filled;  // 2: a gradient, compared by what is painted at all
        // LibreOffice turns a shape it reads about its top-left corner, not its centre: the
        // drawings are compared centre on centre, and ours must turn about the box's centre.
        double centreX, centreY;
        std::string file;  // a whole file LibreOffice wrote
        // A centre of -1 means the drawings are compared where they stand. The rotated cases give
        // the box's centre in pixels: at 100 dpi a pixel is 14.4 twips, so 4000 twips are about
        // 277.8.
        Case(const char* n, std::string b, int f, double cx = -1, double cy = -1, std::string whole = "")
            : name(n), body(std::move(b)), filled(f), centreX(cx), centreY(cy), file(std::move(whole)) {}
    };
    std::vector<Case> cases = {
        {"rectangle", Shape(2000, 2000, 6000, 5000, Sp("shapeType", "1") + grey, at), true},
        {"line", Shape(2000, 2000, 7000, 5000, Sp("shapeType", "20") + Sp("fFilled", "0") + grey, at), false},
        // LibreOffice draws this line without its head: the shaft is what is compared.
        {"arrow", Shape(2000, 2000, 7000, 5000, Sp("shapeType", "20") + Sp("fFilled", "0") + Sp("lineEndArrowhead", "1") + grey, at),
         false},
        {"flipped line", Shape(2000, 2000, 7000, 5000, Sp("shapeType", "20") + Sp("fFilled", "0") + Sp("fFlipH", "1") + grey, at),
         false},
        {"free-form", Shape(2000, 2000, 6000, 6000, Sp("shapeType", "0") + Sp("geoRight", "21600") + Sp("geoBottom", "21600") +
                                                   Sp("pVerticies", "8;4;(0,21600);(10800,0);(21600,21600);(0,21600)") +
                                                   Sp("pSegmentInfo", "2;4;16384;3;24577;32768") + grey, at),
         true},
        {"rotated rectangle", Shape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + Sp("rotation", std::to_string(30 * 65536)) + grey, at),
         true, 4000 / 14.4, 3000 / 14.4},
        {"flipped rotated rectangle",
         Shape(2000, 2000, 6000, 4000, Sp("shapeType", "1") + Sp("fFlipV", "1") + Sp("rotation", std::to_string(30 * 65536)) + grey, at),
         true, 4000 / 14.4, 3000 / 14.4},
        {"linear gradient", Shape(2000, 2000, 6000, 5000, Sp("shapeType", "1") + grey + Sp("fillType", "7") +
                                      Sp("fillAngle", "0") + Sp("fillFocus", "100") + Sp("fillBackColor", "12632256"), at),
         2},
        {"group", "{\\shpgrp{\\*\\shpinst\\shpleft2000\\shptop2000\\shpright8000\\shpbottom6000" + at +
                      Sp("groupLeft", "0") + Sp("groupTop", "0") + Sp("groupRight", "6000") + Sp("groupBottom", "4000") +
                      "{\\shp{\\*\\shpinst" + Sp("shapeType", "1") + Sp("relLeft", "0") + Sp("relTop", "0") +
                      Sp("relRight", "2000") + Sp("relBottom", "2000") + grey + "}}" + "{\\shp{\\*\\shpinst" +
                      Sp("shapeType", "1") + Sp("relLeft", "3000") + Sp("relTop", "1000") + Sp("relRight", "6000") +
                      Sp("relBottom", "4000") + grey + "}}}}",
         true},
    };
    const std::string dir = etxtest::TempDir("etx-shapes");
    ASSERT_FALSE(dir.empty());
    // LibreOffice's own RTF of the same drawings, read back from its documents.
    const size_t written = cases.size();
    // Each case is written as RTF, turned into ODT and back into RTF. This gives files with the
    // same drawings in LibreOffice's own wording, which the reader has to understand as well.
    for (size_t i = 0; i < written; ++i)
        etxtest::WriteAll(dir + "/w" + std::to_string(i) + ".rtf", kHead + "\\pard\\plain " + cases[i].body + "\\par}");
    // A profile of its own keeps this run apart from a LibreOffice that may be open for the same
    // user, and the time limit ends a conversion that hangs.
    const std::string lo = "cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir + "/profile --headless ";
    std::string names;
    for (size_t i = 0; i < written; ++i) names += " w" + std::to_string(i) + ".rtf";
    etxtest::Output(lo + "--convert-to odt --outdir odt" + names + " >/dev/null 2>&1");
    std::string odts;
    for (size_t i = 0; i < written; ++i) odts += " odt/w" + std::to_string(i) + ".odt";
    etxtest::Output(lo + "--convert-to \"rtf:Rich Text Format\" --outdir lo" + odts + " >/dev/null 2>&1");
    // The loop ends at written, taken before new cases were added, because cases grows inside the
    // loop.
    for (size_t i = 0; i < written; ++i) {
        const std::string bytes = etxtest::ReadAll(dir + "/lo/w" + std::to_string(i) + ".rtf");
        // Rotations and free-forms LibreOffice does not write back: those add no case.
        if (bytes.find("\\shp") != std::string::npos && !cases[i].file.size() && cases[i].centreX < 0)
            cases.push_back(Case("LibreOffice's RTF", "", cases[i].filled, -1, -1, bytes));
    }
    // A drawing of LibreOffice's own: rectangle, line, polygon and group built by python3-odf
    // and written as RTF by LibreOffice.
    etxtest::WriteAll(dir + "/mk.py", R"(from odf.opendocument import OpenDocumentText
from odf.style import Style, GraphicProperties
from odf.text import P
from odf.draw import Rect, Line, Polygon, G
doc = OpenDocumentText()
gs = Style(name="gr1", family="graphic")
gs.addElement(GraphicProperties(fill="solid", fillcolor="#808080", stroke="solid", strokecolor="#000000",
                                strokewidth="0.05cm"))
doc.automaticstyles.addElement(gs)
p = P()
p.addElement(Rect(stylename=gs, anchortype="paragraph", x="2cm", y="1cm", width="5cm", height="3cm"))
p.addElement(Line(stylename=gs, anchortype="paragraph", x1="9cm", y1="1cm", x2="14cm", y2="4cm"))
p.addElement(Polygon(stylename=gs, anchortype="paragraph", x="2cm", y="6cm", width="4cm", height="4cm",
                     viewbox="0 0 1000 1000", points="0,1000 500,0 1000,1000"))
g = G(anchortype="paragraph")
g.addElement(Rect(stylename=gs, x="9cm", y="6cm", width="2cm", height="2cm"))
g.addElement(Rect(stylename=gs, x="12cm", y="7cm", width="2cm", height="3cm"))
p.addElement(g)
doc.text.addElement(p)
doc.save("drawing.odt")
)");
    // The steps are joined, so a missing Python module or a failed conversion leaves no RTF file.
    // The search for \shp then finds nothing and this case is simply not added.
    etxtest::Output("cd " + dir + " && /usr/bin/python3 mk.py >/dev/null 2>&1 && " + lo +
                    "--convert-to \"rtf:Rich Text Format\" --outdir odf drawing.odt >/dev/null 2>&1");
    const std::string drawing = etxtest::ReadAll(dir + "/odf/drawing.rtf");
    if (drawing.find("\\shp") != std::string::npos)
        cases.push_back(Case("LibreOffice's RTF of an ODT drawing", "", 1, -1, -1, drawing));
    std::vector<std::string> docs;
    // The place in the list is what ties things together from here on: document i becomes
    // in<i>.pdf, image i in peers, and case i. Nothing may be left out or reordered in between.
    for (const Case& c : cases) docs.push_back(c.file.empty() ? kHead + "\\pard\\plain " + c.body + "\\par}" : c.file);
    etxtest::ConvertToPdf(dir, docs);
    std::vector<etxtest::Gray> peers;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = "in" + std::to_string(i);
        // Draws the first page at 100 dpi in grey, the same resolution that our document is
        // created with below, so a pixel means the same in both images.
        etxtest::Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile " + n + ".pdf " + n + " >/dev/null 2>&1");
        peers.push_back(etxtest::ReadPgm(dir + "/" + n + ".pgm"));
    }
    // With VX_KEEP_SHAPES set, whatever its value, the folder stays and our pages are written
    // beside LibreOffice's for looking at by eye.
    const bool keep = getenv("VX_KEEP_SHAPES") != nullptr;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(i));
        if (peers[i].px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        EtxSource* src = ReadRtf(docs[i]);
        ASSERT_NE(src, nullptr);
        EtxFmtDoc* doc = EtxFmtDocCreate(src, 0x32050000u, 100);
        ASSERT_NE(doc, nullptr);
        EEL_OBJECT* page = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(doc, 0, &page), 1);
        const etxtest::Gray ours = etxtest::Draw(page);
        EEL_DestroyObject(page);
        EtxFmtDocRelease(doc);
        if (keep) {
            std::string pgm = "P5 " + std::to_string(ours.w) + " " + std::to_string(ours.h) + " 255\n";
            pgm.append(ours.px.begin(), ours.px.end());
            etxtest::WriteAll(dir + "/ours" + std::to_string(i) + ".pgm", pgm);
        }
        // A page smaller than our letter-sized canvas (A4) is compared where both are.
        const int w = std::min(ours.w, peers[i].w), h = std::min(ours.h, peers[i].h);
        Masks a = MasksOf(Crop(ours, w, h));
        const Masks b = MasksOf(Crop(peers[i], w, h));
        if (c.centreX >= 0) {
            // Our own centre is checked against the box's centre first, within two pixels. Then
            // our drawing is moved onto LibreOffice's centre, so the comparisons below judge
            // angle, size and flip and not the point it was turned about.
            const auto [ox, oy] = Centre(a);
            EXPECT_NEAR(ox, c.centreX, 2.0);
            EXPECT_NEAR(oy, c.centreY, 2.0);
            const auto [px, py] = Centre(b);
            a = Shifted(a, int(std::lround(px - ox)), int(std::lround(py - oy)));
        }
        // A blank page from LibreOffice would make some of the shares below 1.0 without comparing
        // anything, so a minimum of ink is asked for, and of interior where that is compared.
        EXPECT_GT(Count(b.ink), 50u);
        if (c.filled == 2) {
            EXPECT_GE(IoU(a, b, true), 0.9) << "painted overlap";
        } else if (c.filled) {
            EXPECT_GT(Count(b.fill), 1000u);
            EXPECT_GE(IoU(a, b), 0.9) << "interior overlap";
        }
        EXPECT_GE(Near(a, b, 2), 0.9) << "our outline near theirs";
        EXPECT_GE(Near(b, a, 2), 0.9) << "their outline near ours";
    }
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(dir, ec);
    else std::printf("kept %s\n", dir.c_str());
}

// Text flows around a shape that wraps on both sides as around one in LibreOffice: the lines
// beside it start right of it (after its wrap distance), the lines below it at the margin.
TEST(EtxShapePeer, TextWrapsAroundAShapeWhereLibreOfficeWrapsIt) {
    std::string para;
    for (int i = 0; i < 120; ++i) para += "word" + std::to_string(i) + " ";
    const std::string rtf = kHead + "\\pard\\plain\\fs24 " +
                            Shape(0, 0, 3000, 2000, Sp("shapeType", "1") + Sp("fillColor", "8421504"),
                                  "\\shpbxmargin\\shpbypara\\shpwr2\\shpwrk0") +
                            para + "\\par}";
    // The first word of each line, by lines from the top.
    const auto lineStarts = [](const std::vector<std::pair<int32_t, int32_t>>& words) {
        // Words are put in strips 100 twips high, so words of one line whose tops differ slightly,
        // say 1510 and 1560, share strip 15. The map keeps the strips from top to bottom, and the
        // smallest x in each is the line's start.
        std::map<int32_t, int32_t> starts;
        for (const auto& [x, y] : words) {
            auto it = starts.find(y / 100);
            if (it == starts.end() || x < it->second) starts[y / 100] = x;
        }
        std::vector<int32_t> out;
        for (const auto& [y, x] : starts) out.push_back(x);
        return out;
    };
    EEL_OBJECT* page = etxtest::FirstSheet(rtf, 1);
    ASSERT_NE(page, nullptr);
    std::vector<std::tuple<int32_t, int32_t, std::string>> words;
    etxtest::PageWords(page, 0, 0, words, 1);
    EEL_DestroyObject(page);
    std::vector<std::pair<int32_t, int32_t>> mine;
    for (const auto& [x, y, t] : words) mine.emplace_back(x, y);
    const std::vector<int32_t> ours = lineStarts(mine);
    // The first twelve lines are compared below, so there have to be more than twelve. This part
    // of the test runs without LibreOffice too.
    ASSERT_GT(ours.size(), 12u);
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    const std::string dir = etxtest::TempDir("etx-shape-wrap");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, {rtf});
    std::vector<std::pair<int32_t, int32_t>> theirsWords;
    std::istringstream bbox(etxtest::Output("pdftotext -bbox -f 1 -l 1 " + dir + "/in0.pdf - 2>/dev/null"));
    for (std::string line; std::getline(bbox, line);) {
        double x = 0, y = 0;
        // A line counts if it has both a word tag and its xMin; the page's own lines are passed
        // over. The positions come in points and are multiplied by 20 to give twips.
        const size_t at = line.find("xMin=\"");
        if (line.find("<word") == std::string::npos || at == std::string::npos) continue;
        if (std::sscanf(line.c_str() + at, "xMin=\"%lf\" yMin=\"%lf\"", &x, &y) == 2)
            theirsWords.emplace_back(int32_t(x * 20), int32_t(y * 20));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (theirsWords.empty()) GTEST_SKIP() << "LibreOffice made no page";
    const std::vector<int32_t> theirs = lineStarts(theirsWords);
    ASSERT_GT(theirs.size(), 12u);
    int beside = 0, differ = 0;
    for (size_t i = 0; i < 12; ++i) {
        // The shape's right edge is at 1440 + 3000 = 4440 twips, so a line that starts beyond 4400
        // starts beside it. The others start at the margin, 1440, and nothing is expected in
        // between.
        const bool wrappedTheirs = theirs[i] > 4400, wrappedOurs = ours[i] > 4400;
        beside += wrappedTheirs;
        differ += wrappedTheirs != wrappedOurs;
        if (wrappedOurs) {
            // Right of the shape by its wrap distance (118,872 EMU), at most.
            EXPECT_GE(ours[i], 1440 + 3000) << i;
            // 118872 EMU divided by 635 is 187 twips, and 20 more are allowed, so a wrapped line
            // starts from 4440 to 4647.
            EXPECT_LE(ours[i], 1440 + 3000 + 187 + 20) << i;
        } else {
            EXPECT_NEAR(ours[i], 1440, 20) << i;
        }
    }
    // Without this, two pages that both ignored the shape would agree and pass. One line may
    // differ, since the line at the shape's lower edge can fall on either side of the limit.
    EXPECT_GE(beside, 6);
    EXPECT_LE(differ, 1);
}

}  // namespace

namespace {

// Page-1 words of LibreOffice's rendering of an RTF file, in twips; empty without soffice.
std::map<std::string, std::pair<int32_t, int32_t>> PeerWordsOf(const std::string& rtf) {
    // Keyed by the word, and the first place found is kept when a word comes twice, so the words
    // looked up should be unique on the page. An empty map also stands for a failed conversion;
    // the caller then skips the comparison.
    std::map<std::string, std::pair<int32_t, int32_t>> out;
    if (etxtest::Output("command -v soffice pdftotext").empty()) return out;
    const std::string dir = etxtest::TempDir("etx-shape-row");
    if (dir.empty()) return out;
    etxtest::ConvertToPdf(dir, {rtf});
    for (const etxtest::PdfWord& w : etxtest::PdfWords(dir + "/in0.pdf")) out.emplace(w.text, std::make_pair(w.x, w.y));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

// A shape standing in a table cell wraps the cell's text but does not push its own row below
// it: the row stays under the paragraph before, as LibreOffice draws it.
TEST(EtxShapePeer, AShapeInATableCellLeavesItsRowWhereItIs) {
    const std::string cell = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    // Builds one row of two cells. The shape goes into the first cell before its text, so that it
    // is anchored to the paragraph it has to push aside.
    const auto row = [&](const std::string& a, const std::string& b, const std::string& inside) {
        return "\\trowd\\trgaph108" + cell + "\\cellx4000" + cell + "\\cellx8000 \\pard\\intbl " + inside + a +
               "\\cell \\pard\\intbl " + b + "\\cell \\row ";
    };
    // Written out here because its position is taken from the column and the paragraph. It starts
    // 100 twips down and is 1000 high, so a row pushed below it would be easy to tell from one
    // left in place.
    const std::string shape = "{\\shp{\\*\\shpinst\\shpleft200\\shptop100\\shpright1700\\shpbottom1100\\shpfhdr0"
                              "\\shpbxcolumn\\shpbypara\\shpwr2\\shpwrk0\\shpfblwtxt0\\shpz0" +
                              Sp("shapeType", "1") + Sp("fillColor", "8421504") + Sp("fLayoutInCell", "1") + "}}";
    const std::string rtf = kHead + "\\pard Before the table.\\par " + row("CellA", "CellB", shape) +
                            row("NextA", "NextB", "") + "\\pard After.\\par}";
    EEL_OBJECT* page = etxtest::FirstSheet(rtf, 1);
    ASSERT_NE(page, nullptr);
    std::vector<std::tuple<int32_t, int32_t, std::string>> words;
    etxtest::PageWords(page, 0, 0, words, 1);
    EEL_DestroyObject(page);
    std::map<std::string, std::pair<int32_t, int32_t>> ours;
    std::string all;
    // Runs come whole: each is known by its first word, as LibreOffice's words are.
    for (const auto& [x, y, t] : words) {
        ours.emplace(t.substr(0, t.find(' ')), std::make_pair(x, y));
        all += t + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
    }
    // The words have to be there before the checks below, because looking up a missing one with []
    // would quietly add it at (0, 0).
    ASSERT_TRUE(ours.count("Before") && ours.count("CellA") && ours.count("CellB") && ours.count("NextA")) << all;
    // The row's text starts on the line below the paragraph before, not below the shape
    // (1,100 twips high); the cell's text runs right of the shape.
    EXPECT_LT(ours["CellB"].second - ours["Before"].second, 500) << all;
    EXPECT_EQ(ours["CellA"].second, ours["CellB"].second) << all;
    // The page margin, the cell's gap and the shape's right edge add up to 3248 twips. Text that
    // starts further right has kept clear of the shape.
    EXPECT_GT(ours["CellA"].first, 1440 + 108 + 1700) << all;
    EXPECT_GT(ours["NextA"].second, ours["CellB"].second) << all;
    const auto peer = PeerWordsOf(rtf);
    if (!peer.count("CellB") || !peer.count("Before")) GTEST_SKIP() << "LibreOffice made no page";
    // Within 3 pixels at 100 dpi of LibreOffice, measured from the paragraph before.
    const auto down = [](const std::map<std::string, std::pair<int32_t, int32_t>>& m, const char* w) {
        // Heights are measured from the paragraph before the table, so a general offset between
        // the two pages does not count.
        return m.at(w).second - m.at("Before").second;
    };
    // A pixel at 100 dpi is 14.4 twips, so three pixels are about 43.
    EXPECT_NEAR(down(ours, "CellA"), down(peer, "CellA"), 43);
    EXPECT_NEAR(down(ours, "CellB"), down(peer, "CellB"), 43);
    EXPECT_NEAR(ours["CellB"].first - ours["Before"].first, peer.at("CellB").first - peer.at("Before").first, 43);
}

}  // namespace
