// The converter over element data in memory: symbology and colours, point mapping, the line
// and arc rules, texts and tags, shared cells and the level objects.
#include "dgn8a_test_util.h"

#include <cmath>
#include <cstdio>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

uint32_t Rgb(uint32_t v) { return v; }

TEST(Dgn8Colours, TheDefaultTableAndAColourTableElement) {
    MemoryReader m;
    const uint32_t first[15] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFF7F00, 0x00FFFF,
                                0x404040, 0xC0C0C0, 0xFE0060, 0xA0E000, 0x00FEA0, 0x8000A0, 0xB0B0B0};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(ResolveColour(&m.r, i, 0), first[i]) << i;
    // Block k, entry j: level L = 240 - 15k, orange G = 122 - 5k.
    for (int k = 0; k < 15; ++k)
        for (int j = 0; j < 16; ++j) {
            const int index = 15 + 16 * k + j;
            if (index == 254) continue;
            const uint32_t L = 240 - 15 * k, G = 122 - 5 * k;
            const uint32_t want[8] = {L << 8 | L, L << 16 | L << 8 | L, L, L << 8, L << 16, L << 16 | L << 8, L << 16 | L,
                                      L << 16 | G << 8};
            EXPECT_EQ(ResolveColour(&m.r, index, 0), want[j % 8]) << index;
        }
    EXPECT_EQ(ResolveColour(&m.r, 254, 0), 0xC0C0C0u);
    EXPECT_EQ(ResolveColour(&m.r, 255, 0), 0u);
    EXPECT_EQ(ResolveColour(&m.r, 256, 0), 0u);
    EXPECT_EQ(ResolveColour(&m.r, -1, 0), 0u);

    // A colour table element: bytes 5 on are the whole table, entries 254 and 255 included; a
    // repeated colour (entries 2 and 3 equal 1) keeps every later entry in its place, as the
    // colours of the lines drawn through it show.
    std::string table = Zeros(5);
    for (int i = 0; i < 256; ++i) table += i == 2 || i == 3 ? std::string{char(1), char(254), char(7)} : std::string{char(i), char(255 - i), char(7)};
    table[5 + 3 * 254 + 2] = char(0x54);
    table[5 + 3 * 255 + 2] = char(0x55);
    table += '\0';  // elements are whole words
    m.Run(5, Decoded(table), "", nullptr, 0, 1, uint32_t(table.size()));
    EXPECT_EQ(ResolveColour(&m.r, 0, 0), Rgb(0x00FF07));
    EXPECT_EQ(ResolveColour(&m.r, 253, 0), Rgb(0xFD0207));
    EXPECT_EQ(ResolveColour(&m.r, 254, 0), Rgb(0xFE0154));
    EXPECT_EQ(ResolveColour(&m.r, 255, 0), Rgb(0xFF0055));
    const std::pair<int32_t, uint32_t> drawn[] = {{1, 0x01FE07}, {2, 0x01FE07}, {3, 0x01FE07}, {4, 0x04FB07},
                                                  {253, 0xFD0207}, {254, 0xFE0154}, {255, 0xFF0055}};
    for (const auto& [index, want] : drawn) {
        m.Run(3, Line2D(0, 0, 10, 10), Range(index, 0));
        ASSERT_TRUE(m.Last());
        EXPECT_EQ(m.Last()->u.line.line.colour, want) << index;
    }
    const size_t lines = m.Count();
    // A short one copies only the bytes it holds; a type 5 of another qualifier is no table.
    m.Run(5, Decoded(Zeros(5) + std::string("\x11\x22\x33\x44\x55", 5) + Zeros(40)), "", nullptr, 0, 1, 10);
    EXPECT_EQ(ResolveColour(&m.r, 0, 0), Rgb(0x112233));
    EXPECT_EQ(ResolveColour(&m.r, 1, 0), Rgb(0x445507));
    m.Run(5, Decoded(Zeros(800)), "", nullptr, 0, 2, 800);
    EXPECT_EQ(ResolveColour(&m.r, 0, 0), Rgb(0x112233));
    EXPECT_EQ(m.Count(), lines);  // a colour table draws nothing
}

TEST(Dgn8Symbology, ByElementOrByLevel) {
    MemoryReader m;
    // The first record of an id counts.
    Deliver(m.r, HREADER_KIND_LEVEL_TABLE, Levels({{0x10009, 0, 6, 2, ""}, {7, 2, 4, 3, "Walls"}, {7, 0, 9, 9, "Again"}}));
    struct Case {
        int32_t colour, weight;
        uint32_t level;
        uint32_t wantColour;
        double wantWidth;
        uint16_t attribute;
    };
    const Case cases[] = {
        {1, 0, 7, 0x0000FF, 1.0, 7},          // its own; weight 0 draws 1.0
        {-1, 2, 7, 0xFF0000, 3.0, 7},         // colour of level 7
        {4, -1, 7, 0xFFFF00, 5.0, 7},         // weight of level 7
        {-1, -1, 0x10009, 0x00FF00, 7.0, 9},  // a 32-bit level id: the low 16 bits number the attribute
        {-1, -1, 99, 0, 1.0, 99},             // no such level
    };
    for (const Case& c : cases) {
        m.Run(3, Line2D(0, 0, 10, 10), Range(c.colour, c.weight), nullptr, 0, c.level);
        EEL_OBJECT* e = m.Last();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->type, uint32_t(EEL_TYPE_LINE));
        EXPECT_EQ(e->u.line.line.colour, c.wantColour) << c.colour << "/" << c.level;
        EXPECT_EQ(e->u.line.line.width.unit, 14u);
        EXPECT_EQ(e->u.line.line.width.value, c.wantWidth) << c.weight;
        EXPECT_EQ(e->attribute, c.attribute);
        EXPECT_EQ(e->u.line.line.lineFlags & 0x7FFu, 0x8u);
        EXPECT_EQ(e->u.line.dashScale, 1.0);
    }
}

TEST(Dgn8Symbology, LevelObjectsStopAtSixteenBitNumbers) {
    PageLayer target;
    MemoryReader m;
    m.r.desc = target.desc();
    Deliver(m.r, HREADER_KIND_LEVEL_TABLE, Levels({{3, 0, 0, 5, "Doors"}, {4, 0, 0, 6, ""}, {0xFFFFFFFFu, 0, 0, 1, "Huge"}}));
    EEL_EDTDESC* d = target.desc();
    ASSERT_TRUE(d->cadLayers);
    EXPECT_EQ(d->cadLayerCount, 65536u);  // the highest id + 1 would wrap to 0
    auto* doors = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[3], VX_HERE));
    EXPECT_STREQ(doors->name, "Doors");
    EXPECT_EQ(doors->visible, 1u);
    EXPECT_EQ(doors->property51, 1u);
    EXPECT_EQ(doors->layerColour, 0x8000000u);
    EXPECT_EQ(doors->colour, 0x8000000u);
    auto* unnamed = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[4], VX_HERE));
    EXPECT_STREQ(unnamed->name, "");
    EXPECT_EQ(unnamed->layerColour, 6u);
    EXPECT_EQ(d->cadLayers[0], nullptr);
    // A reader of a reference file keeps its parent's levels: a table it is given is freed.
    m.r.nested = true;
    const DGN8H_Table* held = m.r.levels;
    Deliver(m.r, HREADER_KIND_LEVEL_TABLE, Levels({{1, 0, 0, 1, "Other"}}));
    EXPECT_EQ(m.r.levels, held);
    m.r.nested = false;
}

TEST(Dgn8Mapping, PointsSaturateAndNonFiniteOnesMakeNothing) {
    MemoryReader m(2.0, 10, -20);
    EEL_POINT p;
    const double a[2] = {1.5, 2.25};
    ASSERT_TRUE(MapPoint(&m.r, a, 2, &p));
    EXPECT_EQ(p.x, int32_t((1.5 * 2 + 10) * 4096));
    EXPECT_EQ(p.y, int32_t((2.25 * 2 - 20) * -4096));
    const double far[2] = {1e12, -1e12};
    ASSERT_TRUE(MapPoint(&m.r, far, 2, &p));
    EXPECT_EQ(p.x, INT32_MAX);
    EXPECT_EQ(p.y, INT32_MAX);
    const double nan[2] = {NAN, 0};
    EXPECT_FALSE(MapPoint(&m.r, nan, 2, &p));
    m.Run(3, Line2D(0, 0, INFINITY, 1));
    m.Run(4, Points({0, 0, 1, NAN, 2, 2}));
    EXPECT_EQ(m.Count(), 0u);
    // A length goes through the 0.70710678 diagonal: |v| of the plain mapping is 2 x 1.0.
    EXPECT_NEAR(MapLength(&m.r, 3), 3 * 2 * 4096 * std::sqrt(2 * 0.70710678 * 0.70710678), 1e-6);
}

TEST(Dgn8Convert, LineStringsShapesEllipsesAndArcs) {
    MemoryReader m;
    m.Run(4, Points({0, 0, 10, 10}));  // 2D: a polyline even of two points
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_POLYLINE));
    EXPECT_EQ(m.Last()->u.polyline.pointCount, 2u);
    EXPECT_EQ(m.Last()->u.polyline.polylineFlags & 0xFFFu, 0xB44u);
    EXPECT_EQ(m.Last()->u.polyline.penNumber, 0xFFFF);
    EXPECT_EQ(m.Last()->u.polyline.headSize.value, 10.0);
    m.Run(4, Points3D({0, 0, 0, 10, 10, 10}), Range(0), nullptr, 1);  // 3D: a line
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_LINE));
    m.Run(6, Points3D({0, 0, 0, 10, 0, 0, 10, 10, 0}), Range(0), nullptr, 1);
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_POLYLINE));
    m.Run(4, Points3D({5, 5, 5}), Range(0), nullptr, 1);  // one point: nothing
    EXPECT_EQ(m.Count(), 3u);

    m.Run(15, Decoded(Dbl({30, 20, 0.5, 100, 200})), Range(2), Links({{7, "ab"}}));
    EEL_ELLIPSE& e = m.Last()->u.ellipse;
    EXPECT_EQ(e.centre.x, 100 * 4096);
    EXPECT_EQ(e.corner.x, 130 * 4096);
    EXPECT_EQ(e.corner.y, -220 * 4096);
    EXPECT_EQ(e.rotation, int32_t(0.5 * kDegreesPerRadian * 1000000));
    EXPECT_EQ(e.endAngle, 360000000);
    EXPECT_EQ(e.area.lineColour, 0x00FF00u);
    EXPECT_EQ(e.area.fillColour, 0x00FF00u);
    EXPECT_EQ(e.area.areaFlags & 0x3Fu, 0u);

    // A negative sweep: start and end are swapped.
    m.Run(16, Decoded(Dbl({1.0, -0.5, 40, 30, 0, 10, 10})));
    EEL_ELLIPSE& a = m.Last()->u.ellipse;
    EXPECT_EQ(a.startAngle, int32_t(0.5 * kDegreesPerRadian * 1000000));
    EXPECT_EQ(a.endAngle, int32_t(1.0 * kDegreesPerRadian * 1000000));
    EXPECT_EQ(a.corner.y, -(10 - 30) * 4096);

    // A 3D arc is a polyline of 33 points; a 3D ellipse whose first linkage is a pattern is
    // left to the hatching.
    m.Run(16, Decoded(Dbl({0, kHalfPi, 10, 10, 1, 0, 0, 0, 0, 0, 0})), Range(0), nullptr, 1);
    EXPECT_EQ(m.Last()->u.polyline.pointCount, 33u);
    const size_t before = m.Count();
    m.Run(15, Decoded(Dbl({10, 10, 1, 0, 0, 0, 0, 0, 0})), Range(0), Links({{32040, "xy"}}), 1);
    ASSERT_EQ(m.Count(), before + 1);
    EXPECT_EQ(m.Last()->type, uint32_t(EEL_TYPE_POLYGON));
}

TEST(Dgn8Text, SizesFontsVerticalPatternsAndStyles) {
    MemoryReader m;
    auto* fonts = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
    fonts->count = 1;
    auto* rec = static_cast<DGN8H_FontRecord*>(RMM_Calloc(1, sizeof(DGN8H_FontRecord)));
    memcpy(rec->data + 8, "\x07\x00", 2);
    memcpy(rec->data + 12, "\x0A\x00", 2);
    rec->name = static_cast<uint8_t*>(Block(std::string("A\0r\0i\0a\0l\0\0\0", 12)));
    fonts->entries = rec;
    Deliver(m.r, HREADER_KIND_FONT_TABLE, fonts);

    struct Case {
        const char* what;
        uint16_t font;
        std::vector<double> sizes;
        uint8_t style;  // the 32980 flag byte, 0 for none
        const char* font_name;
        uint32_t justification;
        double height, width;
        int32_t vertical;
        uint32_t faceFlags;
    };
    const Case cases[] = {
        {"font 7", 7, {10, 20, 5, 8}, 0, "Arial", 0x10, 8, 4, 0, 0},
        {"s is 0", 7, {10, 20, 0, 8}, 0, "Arial", 0x10, 0.06, 0.06, 0, 0},
        {"font 257", 257, {10, 20, 5, 8}, 0, "DGN Font 257", 8, 8 * 1.2, 4, 0, 0},
        {"s is 0, vertical", 7, {50, 20, 0, 8}, 0x10, "Arial", 0x10, 50 * 0.006, 50 * 0.006, 900, 0},
        {"vertical with s", 3, {10, 20, 6, 8}, 0x10 | 0x4 | 0x8, "DGN Font 3", 0x10, 12, 6, 900, 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DGN8H_Linkage* links = c.style ? Links({{32980, std::string(1, char(c.style)) + '\0'}}) : nullptr;
        m.Run(17, Text2D("Label", c.font, 100, 200, c.sizes), Range(3), links);
        EEL_OBJECT* e = m.Last();
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type, uint32_t(EEL_TYPE_TEXT));
        EXPECT_STREQ(e->u.text.text, "Label");
        const EEL_TextParms& t = e->u.text.parms;
        EXPECT_STREQ(t.fontName, c.font_name);
        EXPECT_EQ(t.textFlags & 0x7Fu, c.justification);
        EXPECT_NEAR(t.height.value, c.height, 1e-9);
        EXPECT_NEAR(t.width.value, c.width, 1e-9);
        EXPECT_EQ(t.charAngle, c.vertical);
        EXPECT_EQ(t.faceFlags, c.faceFlags);
        EXPECT_EQ(t.colour, 0xFF0000u);
        EXPECT_EQ(t.colour2, 0xFF0000u);
        EXPECT_EQ(t.charset, 1);
        EXPECT_EQ(t.penNumber, 0xFFFF);
        if (c.vertical == 0) EXPECT_EQ(e->u.text.anchor.x, 100 * 4096);
    }
    // A vertical text of a font up to 256 starts 1.667 widths right and 0.4 heights down.
    EEL_OBJECT* v = m.Last();
    EXPECT_EQ(v->u.text.anchor.x, int32_t((100 + 1.667 * 6) * 4096));
    EXPECT_EQ(v->u.text.anchor.y, int32_t((200 - 0.4 * 12) * -4096));
    char name[64];
    FontName(&m.r, -2, name, sizeof name);
    EXPECT_STREQ(name, "DGN Font 3");

    // The pattern's control text makes nothing; another patterned text is drawn.
    const size_t before = m.Count();
    m.Run(17, Text2D("Pattern Control Element", 1, 0, 0), Range(0), Links({{32040, "pp"}}));
    EXPECT_EQ(m.Count(), before);
    m.Run(17, Text2D("Pattern Control Element", 1, 0, 0), Range(0));
    EXPECT_EQ(m.Count(), before + 1);
    // A size the coordinates cannot hold makes nothing.
    const size_t held = m.Count();
    m.Run(17, Text2D("Huge", 1, 0, 0, {10, 20, 5, 1e9}));
    m.Run(17, Text2D("Nan", 1, 0, 0, {10, 20, 5, NAN}));
    EXPECT_EQ(m.Count(), held);
    // Rotated a quarter turn: 900 tenths.
    m.Run(17, Text2D("Up", 1, 0, 0, {10, 20, 5, 8}, kHalfPi));
    EXPECT_EQ(m.Last()->u.text.parms.angle, 900);
}

void* Tag(int16_t kind, const std::string& value, uint16_t justification) {
    std::string d = Zeros(216);
    d = dgn8test::At(d, 56, Dbl({100, 50, 0, 5, 5, 0}));
    d = dgn8test::At(d, 106, std::string(reinterpret_cast<const char*>(&kind), 2));
    d = dgn8test::At(d, 136, Dbl({280, 560, 1, 0, 0, 0}));
    d = dgn8test::At(d, 200, Le16(justification));
    d = dgn8test::At(d, 208, Le16(uint16_t(value.size())));
    return Decoded(d, {{DGN8H_PTR_BLOCK_37, value}, {DGN8H_PTR_TAIL_37, "zz"}});
}

TEST(Dgn8Tags, ValuesJustificationAndTheHiddenOnes) {
    const std::pair<uint32_t, uint32_t> table[] = {
        {0, 0},    {1, 0x10}, {2, 8},  {3, 1},     {6, 1},     {7, 0x11},  {8, 9},  {9, 1},  {11, 1},
        {12, 2},   {13, 0x12}, {14, 0xA}, {15, 1}, {16, 0x11}, {17, 1}, {19, 1}, {20, 0x11}, {21, 1},
        {24, 0x11}, {25, 1},  {999, 1}};
    for (auto [code, want] : table) EXPECT_EQ(TagJustification(code), want) << code;

    char text[64];
    const double pi = 3.141592653589793;
    const struct {
        int16_t kind;
        std::string block;
        const char* want;
    } values[] = {
        {1, std::string("Door 7\0junk", 11), "Door 7"},
        {3, Le32(uint32_t(-42)), "-42"},
        {4, Dbl({pi}), "3.14159265358979"},             // 8 + 10 = 18 digits asked, 17 at most... of which %g drops none
        {4, Dbl({0.5}) + Zeros(100000 % 65536), "0.5"},  // a long block asks for up to 65,545 digits
        {9, "xyz", ""},
    };
    for (const auto& v : values) {
        TagValueText(v.kind, reinterpret_cast<const uint8_t*>(v.block.data()), uint32_t(v.block.size()), text, sizeof text);
        if (v.kind == 4 && v.block.size() == 8) {
            EXPECT_EQ(std::string(text).substr(0, 16), "3.14159265358979");
            EXPECT_LE(strlen(text), 18u);
        } else {
            EXPECT_STREQ(text, v.want) << v.kind;
        }
    }

    MemoryReader m;
    m.Run(37, Tag(1, "Door 7", 13), Range(1, 0, 0, 0x80));  // hidden
    EXPECT_EQ(m.Count(), 0u);
    m.Run(37, Tag(1, "Door 7", 13), Range(1));
    ASSERT_EQ(m.Count(), 1u);
    const EEL_TEXT& t = m.Last()->u.text;
    EXPECT_STREQ(t.text, "Door 7");
    EXPECT_EQ(t.parms.textFlags & 0x7Fu, 0x12u);
    EXPECT_STREQ(t.parms.fontName, "DGN Font 1");
    // Origin plus offset, lifted back by the size at 144 along the tag's y axis.
    EXPECT_EQ(t.anchor.x, 105 * 4096);
    EXPECT_EQ(t.anchor.y, int32_t((55 - 560 * 0.0035714285714285713) * -4096));
    EXPECT_NEAR(t.parms.height.value, MapLength(&m.r, 560 * 0.007142857142857143 / 4096), 1e-9);
    EXPECT_NEAR(t.parms.width.value, MapLength(&m.r, 280 * 0.007142857142857143 / 4096), 1e-9);
}

TEST(Dgn8Cells, DefinitionsComponentsAndInstances) {
    MemoryReader m;
    auto record = [&](int type, void* data) {
        static DGN8H_ElementHeader h{};
        h = DGN8H_ElementHeader{};
        h.type = uint8_t(type);
        HReaderElementRecord e{};
        e.head = {&m.r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
        e.header = &h;
        e.data = data;
        std::string range = Range(3);
        e.range = range.data();
        dgn8a::RecordCallback(&e.head);
    };
    // Declares 3: a nested definition counts as one of them and is released.
    record(34, Named(3, "Bolt", 10, 20));
    record(3, Line2D(10, 20, 60, 20));
    record(34, Named(1, "Inner", 0, 0));
    record(4, Points({10, 20, 60, 20, 60, 70}));
    EXPECT_EQ(m.r.pendingComponents, 0u);
    SharedCell* bolt = m.r.cells.FindDefinition("Bolt");
    ASSERT_TRUE(bolt);
    EXPECT_EQ(bolt->ComponentCount(), 2);
    EXPECT_EQ(bolt->Component(-1), nullptr);
    EXPECT_EQ(bolt->Component(2), nullptr);
    EXPECT_EQ(m.r.cells.FindDefinition("Inner"), nullptr);
    EXPECT_EQ(m.Count(), 0u);  // components are kept, not drawn

    // Placed twice: drawn twice, moved by the instance's origin less the definition's.
    record(35, Named(0, "Bolt", 1010, 20));
    record(35, Named(0, "Bolt", 10, 1020, {0, -1, 0, 1, 0, 0, 0, 0, 1}));
    record(35, Named(0, "Nut", 0, 0));  // not in the pool
    auto made = m.Made();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->u.line.start.x, 1010 * 4096);
    // Turned a quarter about the design's origin, then moved: (10, 20) lands on (-20, 1010).
    EXPECT_EQ(made[2]->u.line.start.x, -20 * 4096);
    EXPECT_EQ(made[2]->u.line.end.y, -1060 * 4096);
    EXPECT_EQ(bolt->ComponentCount(), 2);

    // A newer definition of the same name wins; one of no components draws nothing, and the
    // elements after it are drawn.
    record(34, Named(0, "Bolt", 0, 0));
    record(3, Line2D(0, 0, 1, 1));
    EXPECT_EQ(m.Count(), 5u);
    record(35, Named(0, "Bolt", 0, 0));
    EXPECT_EQ(m.Count(), 5u);
    EXPECT_EQ(m.r.cells.NewestDefinition(), m.r.cells.FindDefinition("Bolt"));
}

// A definition whose component places the definition itself ends at the nesting limit.
TEST(Dgn8Cells, ACellPlacingItselfEnds) {
    MemoryReader m;
    DGN8H_ElementHeader h{};
    auto record = [&](int type, void* data) {
        h.type = uint8_t(type);
        HReaderElementRecord e{};
        e.head = {&m.r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
        e.header = &h;
        e.data = data;
        dgn8a::RecordCallback(&e.head);
    };
    record(34, Named(2, "Loop", 0, 0));
    record(3, Line2D(0, 0, 1, 1));
    record(35, Named(0, "Loop", 1, 0));
    record(35, Named(0, "Loop", 0, 0));
    EXPECT_EQ(m.Count(), 8u);  // one line per level of the eight
}

}  // namespace
