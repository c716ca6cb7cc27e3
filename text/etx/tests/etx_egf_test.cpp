// The element factory: shadings in their five cases with the raster fill cache and its
// dithered bitmaps, text pieces, hotspot groups, boxes and regions, copies of standard
// descriptions without formatted text, folding groups, and the element library measuring a
// formatted-text element back through the core's stub.
#include "etxegf.h"
#include "etxobj.h"
#include "rtfctlwd.h"

#include "os/gdi.h"
#include "vx/eel.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace etx;
constexpr uint32_t U = kUnsetColour;

int32_t Token(const char* word) { return rtfparse_TokenLookupInfoByName(word, int32_t(std::strlen(word)))->tokenId; }

struct Doc {
    EGF_RasterFillStyle* layerFills = nullptr;
    EtxEgfDocument doc{nullptr, &layerFills, nullptr};
    ~Doc() {
        etxegf_FreeFillCache(&doc);
        EGF_DestroyRasterFillStyles(layerFills);
    }
    int32_t fills() const {
        int32_t n = 0;
        for (auto* f = layerFills; f; f = f->next) ++n;
        return n;
    }
};

// Elements of a class at any depth.
int32_t CountClass(EEL_OBJECT* tree, int32_t cls) {
    int32_t n = EGF_GetObjectClass(tree) == cls;
    if (EGF_GetObjectClass(tree) == EEL_CLASS_GROUP)
        for (EEL_OBJECT* m = tree->u.group.first; m; m = m->next) n += CountClass(m, cls);
    return n;
}
int32_t CountFormatted(EEL_OBJECT* tree) { return CountClass(tree, EEL_CLASS_FTEXT); }
int32_t Members(EEL_OBJECT* group) {
    int32_t n = 0;
    for (EEL_OBJECT* m = group->u.group.first; m; m = m->next) ++n;
    return n;
}

uint32_t FillMode(const EEL_OBJECT* e) { return e->u.polygon.area.areaFlags & 0xF; }

// The pixel colours of a bitmap, read back through a memory context.
struct Pixels {
    os::gdi::HDC dc;
    VXHANDLE old;
    explicit Pixels(VXHANDLE bm) : dc(os::gdi::CreateCompatibleDC(0)), old(os::gdi::SelectObject(dc, bm)) {}
    ~Pixels() {
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteDC(dc);
    }
    uint32_t at(int x, int y) const { return os::gdi::GetPixel(dc, x, y) & 0xFFFFFF; }
};

TEST(EtxElements, ShadingCases) {
    Doc d;
    struct Case {
        const char* what;
        uint32_t background, pattern;
        int32_t percentage, token;
        int32_t mode;       // fill mode of the background, -1: nothing drawn
        uint32_t colour;    // its fill colour
    } cases[] = {
        {"no percentage, no pattern, no colour", U, U, int32_t(U), 0, -1, 0},
        {"no percentage, no pattern, white", 0xFFFFFF, U, int32_t(U), 0, -1, 0},
        {"no percentage, no pattern, black background", 0, U, int32_t(U), 0, 1, 0xFFFFFF},
        {"no percentage, no pattern, red", 0xFF0000, U, int32_t(U), 0, 1, 0xFF0000},
        {"20 % grey", U, U, 20, 0, 1, 0xCCCCCC},
        {"20 % grey on white", 0xFFFFFF, 0, 20, 0, 1, 0xCCCCCC},
        {"100 % grey is black", U, U, 100, 0, 1, 0xFFFFFF},
        {"0 % grey is white", U, U, 0, 0, 1, 0},
        {"250 % grey clamps", U, U, 250, 0, 1, 0xFFFFFF},
        {"100 % pattern colour", U, 0x00FF00, 100, 0, 1, 0x00FF00},
        {"100 % pattern colour black", U, 0xFFFFFF, 100, 0, -1, 0},
        // The dither would divide by the percentage: full and empty fills are solid.
        {"100 % over a background", 0xFF0000, 0x0000FF, 100, 0, 1, 0x0000FF},
        {"0 % over a background", 0xFF0000, 0x0000FF, 0, 0, 1, 0xFF0000},
        {"-5 % without a background", U, 0x0000FF, -5, 0, 1, 0},
        {"120 % over a background", 0xFF0000, 0x00FF00, 120, 0, 1, 0x00FF00},
        {"30 % raster", 0xFF0000, 0x0000FF, 30, 0, 8, 0xFF0000},
        {"30 % raster, unset background", U, 0x0000FF, 30, 0, 8, U},
    };
    for (const auto& c : cases) {
        EEL_OBJECT* e = etxegf_NewShading(&d.doc, 100, 50, c.background, c.pattern, c.percentage, c.token, nullptr);
        if (c.mode < 0) {
            EXPECT_EQ(e, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(EGF_GetObjectClass(e), EEL_CLASS_POLYGON) << c.what;
        EXPECT_EQ(FillMode(e), uint32_t(c.mode)) << c.what;
        EXPECT_EQ(e->u.polygon.area.fillColour, c.colour) << c.what;
        EXPECT_EQ(e->u.polygon.pointCount, 4u) << c.what;
        EXPECT_EQ(e->u.polygon.points[2].x, int32_t(100 * 2.8444444444444446)) << c.what;
        EXPECT_EQ(e->u.polygon.points[2].y, int32_t(50 * 2.8444444444444446)) << c.what;
        EEL_DestroyObject(e);
    }
}

TEST(EtxElements, RasterFillsAreDitheredOnceAndShared) {
    Doc d;
    EEL_OBJECT* a = etxegf_NewShading(&d.doc, 100, 100, 0xFFFFFF, 0xFF0000, 50, 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FillMode(a), 8u);
    ASSERT_EQ(d.fills(), 1);
    EXPECT_EQ(d.layerFills->style, int32_t(a->u.polygon.hatchStyle));
    EXPECT_STREQ(d.doc.fills->name, "ffffffff000032");
    // 50 %: s = 100 / sqrt(5000) = 1, so the complement: s = 2, red ground, white dots, the
    // dot columns alternating between the offsets 0 and 1.
    {
        Pixels px(d.layerFills->object);
        const uint32_t red = 0x0000FF, white = 0xFFFFFF;  // device order
        EXPECT_EQ(px.at(0, 0), white);
        EXPECT_EQ(px.at(0, 1), red);
        EXPECT_EQ(px.at(1, 0), red);
        EXPECT_EQ(px.at(2, 0), red);
        EXPECT_EQ(px.at(2, 1), white);
        EXPECT_EQ(px.at(4, 0), white);
        EXPECT_EQ(px.at(99, 99), red);
    }
    // The same colours and percentage reuse the index without a new bitmap; others add one.
    EEL_OBJECT* b = etxegf_NewShading(&d.doc, 10, 10, 0xFFFFFF, 0xFF0000, 50, 0, nullptr);
    EEL_OBJECT* c = etxegf_NewShading(&d.doc, 10, 10, 0xFFFFFF, 0xFF0000, 10, 0, nullptr);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->u.polygon.hatchStyle, a->u.polygon.hatchStyle);
    EXPECT_EQ(c->u.polygon.hatchStyle, a->u.polygon.hatchStyle + 1);
    EXPECT_EQ(d.fills(), 2);
    // 10 %: s = 7, red dots on white.
    {
        Pixels px(d.layerFills->next->object);
        EXPECT_EQ(px.at(0, 0), 0x0000FFu);
        EXPECT_EQ(px.at(0, 7), 0x0000FFu);
        EXPECT_EQ(px.at(7, 3), 0xFFFFFFu);
        EXPECT_EQ(px.at(7, 4), 0x0000FFu);  // the second dot column, offset 7 / 2
        EXPECT_EQ(px.at(1, 0), 0xFFFFFFu);
    }
    for (EEL_OBJECT* e : {a, b, c}) EEL_DestroyObject(e);
    // Keys match without regard to case; the cache stops at 256 entries.
    int32_t index = -1;
    EXPECT_NE(etxegf_FindFill(&d.doc.fills, "FFFFFFFF000032", &index), nullptr);
    EXPECT_EQ(index, 0);
    for (int i = 2; i < kMaxFills; ++i) EXPECT_EQ(etxegf_FindFill(&d.doc.fills, std::to_string(i).c_str(), &index), nullptr);
    EXPECT_EQ(index, kMaxFills - 1);
    index = -1;
    EXPECT_EQ(etxegf_FindFill(&d.doc.fills, "full", &index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST(EtxElements, HatchPatternsAndTheColourTable) {
    EXPECT_EQ(etxegf_HatchOfToken(Token("clbgdkhor")), 3);
    const char* words[] = {"bgbdiag", "chbgdkvert", "clbghoriz", "bgdkcross", "chbgdcross", "clbgdkfdiag"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(etxegf_HatchOfToken(Token(words[i])), i + 1) << words[i];
    EXPECT_EQ(etxegf_HatchOfToken(Token("par")), 0);
    EXPECT_EQ(etxegf_HatchOfToken(Token("bghoriz") + 10000), 0);

    EtxObject* table = etxoctbl_Create();
    ASSERT_NE(table, nullptr);
    Doc d;
    d.doc.colours = ColourTableOf(table);
    const int16_t before = d.doc.colours->count;
    // A yellow background under a dark horizontal cell pattern: a group of a yellow box and a
    // hatch of style 3 in the pattern colour.
    EEL_OBJECT* g = etxegf_NewShading(&d.doc, 200, 100, 0xFFFF00, 0x0000FF, int32_t(U), Token("clbgdkhor"), nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(EGF_GetObjectClass(g), EEL_CLASS_GROUP);
    EEL_OBJECT* box = g->u.group.first;
    ASSERT_NE(box, nullptr);
    EEL_OBJECT* hatch = box->next;
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(hatch->next, nullptr);
    EXPECT_EQ(FillMode(box), 1u);
    EXPECT_EQ(box->u.polygon.area.fillColour, 0xFFFF00u);
    EXPECT_EQ(FillMode(hatch), 4u);
    EXPECT_EQ(hatch->u.polygon.hatchStyle, 3u);
    EXPECT_EQ(hatch->u.polygon.area.fillColour, 0x0000FFu);
    EXPECT_EQ(hatch->u.polygon.area.lineColour, 0u);
    EXPECT_LE(g->u.group.mer.x1, box->u.polygon.mer.x1);
    EXPECT_GE(g->u.group.mer.x2, hatch->u.polygon.mer.x2);
    // Both colours went into the page's colour table, once.
    EXPECT_EQ(d.doc.colours->count, before + 2);
    EEL_DestroyObject(g);
    g = etxegf_NewShading(&d.doc, 200, 100, 0xFFFF00, 0x0000FF, int32_t(U), Token("clbgdkhor"), nullptr);
    EXPECT_EQ(d.doc.colours->count, before + 2);
    EEL_DestroyObject(g);
    // Without a background the hatch stands alone; an unset pattern colour hatches in black.
    EEL_OBJECT* h = etxegf_NewShading(&d.doc, 200, 100, U, U, int32_t(U), Token("bgvert"), nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(EGF_GetObjectClass(h), EEL_CLASS_POLYGON);
    EXPECT_EQ(h->u.polygon.hatchStyle, 2u);
    EXPECT_EQ(h->u.polygon.area.fillColour, 0xFFFFFFu);
    EEL_DestroyObject(h);
    etxobj_Release(table);
}

TEST(EtxElements, TextPiecesLabelsAndAnnotations) {
    EtxCharFormat f{};
    f.styleFlags = 0x400 | 0x1000 | 0x100 | 0x1 | 0x4 | 0x10000;
    f.underline = 2;
    f.charset = 238;
    f.sizeTwips = 240;
    f.fontKind = 5;
    std::snprintf(f.faceName, sizeof f.faceName, "%s", "Liberation Serif");
    const EEL_MEAS a{1, 0, 12.0}, b{7, 0, 3.0};
    EEL_OBJECT* t = etxegf_NewTextPiece("hello world", 5, &a, &b, &f, 0x123456);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, uint32_t(EEL_TYPE_TEXT));
    EXPECT_STREQ(t->u.text.text, "hello");
    EXPECT_EQ(t->u.text.parms.faceFlags, 0x80u | 0x40u | 0x20u | 0x01u);
    EXPECT_EQ(t->u.text.parms.charAttributes, 0x4u | 0x1u | 0x40u);
    EXPECT_STREQ(t->u.text.parms.fontName, "Liberation Serif");
    EXPECT_EQ(t->u.text.parms.charset, 238);
    EXPECT_EQ(t->u.text.parms.colour, 0x123456u);
    EXPECT_EQ((t->u.text.parms.textFlags >> 21) & 7, 5u);
    EXPECT_EQ(t->u.text.parms.height.value, 12.0);
    EXPECT_EQ(t->u.text.parms.width.unit, 7u);
    EEL_DestroyObject(t);
    // An outlined format under a shown highlight takes the highlight's colour, bytes reversed.
    f.styleFlags = 0x800;
    f.highlight = 1;
    f.backgroundColour = 0x112233;
    t = etxegf_NewTextPiece("x", 1, &a, &b, &f, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->u.text.parms.colour, 0x332211u);
    EEL_DestroyObject(t);
    EXPECT_EQ(etxegf_NewTextPiece(nullptr, 1, &a, &b, &f, 0), nullptr);
    EXPECT_EQ(etxegf_NewTextPiece("x", 1, &a, &b, nullptr, 0), nullptr);
    EXPECT_EQ(etxegf_NewTextPiece("x", 0, &a, &b, &f, 0), nullptr);
    EXPECT_EQ(etxegf_NewTextPiece("x", 0x10000, &a, &b, &f, 0), nullptr);  // 0 in 16 bits

    EEL_OBJECT* note = etxegf_NewAnnotation("note", 4, &a, &b, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->u.annotation.text, "note");
    EXPECT_EQ(note->u.annotation.parms.colour, 0xFF0000u);
    EXPECT_EQ(note->u.annotation.parms.height.value, 3.0);  // B first
    EXPECT_EQ(note->u.annotation.parms.width.value, 12.0);
    EXPECT_EQ(note->u.annotation.parms.textFlags & 0x2A0000u, 0x2A0000u);
    EXPECT_EQ(note->u.annotation.parms.textFlags & 0xD4007Fu, 0u);
    EEL_DestroyObject(note);

    EEL_OBJECT* label = etxegf_NewLabel("Label", 3);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(EGF_GetObjectType(label), 25u);
    EXPECT_STREQ(label->u.text.text, "Lab");
    EEL_DestroyObject(label);
    EXPECT_EQ(etxegf_NewLabel("x", 0), nullptr);

    EEL_OBJECT* icon = etxegf_NewIcon(-2);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->u.icon.iconValue, 0xFFFEu);
    EEL_DestroyObject(icon);
}

TEST(EtxElements, GroupsHotspotsBoxesRegionsAndLines) {
    EEL_OBJECT* line = etxegf_NewLine(100, 20, 0xFF, 0, 1, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->u.line.end.x, 284);
    EXPECT_EQ(line->u.line.end.y, 0);
    EXPECT_EQ(line->u.line.line.width.value, 20.0);
    EXPECT_EQ(line->u.line.line.lineStyle, 7u);
    EEL_OBJECT* hot = etxegf_NewHotspotGroup(line, "http://x", 8, 1, 42);
    ASSERT_NE(hot, nullptr);
    EXPECT_STREQ(hot->u.group.name, "WHS00000042");
    EXPECT_NE(EEL_GROUP_HOT(hot->u.group.groupFlags), 0u);
    EXPECT_EQ(EEL_GROUP_UNB(hot->u.group.groupFlags), 0u);
    EEL_OBJECT* spot = hot->u.group.first;
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(EGF_GetObjectClass(spot), EEL_CLASS_HOTSPOT);
    EXPECT_STREQ(static_cast<const char*>(spot->u.hotspot.data), "http://x");
    EXPECT_EQ(spot->u.hotspot.dataSize, 9u);
    EXPECT_EQ(spot->u.hotspot.open1 & 3u, 3u);
    EXPECT_EQ(spot->next, line);
    EEL_DestroyObject(hot);
    EXPECT_EQ(etxegf_NewHotspotGroup(nullptr, "x", 1, 0, 1), nullptr);

    // A box keeps its outline inside: the corners move in by half the line width.
    EEL_OBJECT* box = etxegf_NewBox(100, 60, 20, 0x10, 0x20, 0x31, nullptr);
    ASSERT_NE(box, nullptr);
    const EEL_POINT* p = box->u.polygon.points;
    EXPECT_EQ(p[0].x, 28);
    EXPECT_EQ(p[0].y, 28);
    EXPECT_EQ(p[1].y, int32_t(50 * 2.8444444444444446));
    EXPECT_EQ(p[2].x, int32_t(90 * 2.8444444444444446));
    EXPECT_EQ(box->u.polygon.area.width.value, 20.0);
    EXPECT_EQ(box->u.polygon.area.lineColour, 0x10u);
    EXPECT_EQ(box->u.polygon.area.fillColour, 0x20u);
    EXPECT_EQ(FillMode(box), 1u);
    EEL_DestroyObject(box);
    EEL_OBJECT* mask = etxegf_NewMaskBox(10, 10, 1, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(EEL_FLAG_MSK(mask->flags), 1u);
    EEL_DestroyObject(mask);
    EEL_OBJECT* region = etxegf_NewMaskRegion(10, 20, nullptr, 5);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->u.region.pointCount, 4u);
    EXPECT_EQ(region->u.region.points[2].y, 56);
    EXPECT_EQ(region->u.region.fillMode, 5);
    EXPECT_EQ(EEL_FLAG_MSK(region->flags), 1u);
    EEL_DestroyObject(region);

    // Folding a plain group of three into a parent with bit 0 leaves the three in the parent.
    EEL_OBJECT* parent = etxegf_NewGroup(0);
    EEL_OBJECT* inner = etxegf_NewGroup(0);
    ASSERT_TRUE(parent && inner);
    for (int i = 0; i < 3; ++i) EEL_AppendObject(inner, etxegf_NewLine(10 * (i + 1), 1, 0, 0, 1, nullptr));
    EXPECT_EQ(etxegf_MergeInto(parent, inner, 1), 0);
    EXPECT_EQ(Members(parent), 3);
    for (EEL_OBJECT* m = parent->u.group.first; m; m = m->next) EXPECT_EQ(EGF_GetObjectClass(m), EEL_CLASS_LINE);
    // A hotspot group goes in whole; a mask group of one member goes.
    EEL_OBJECT* hotGroup = etxegf_NewHotspotGroup(etxegf_NewLine(5, 1, 0, 0, 0, nullptr), "h", 1, 0, 7);
    EXPECT_EQ(etxegf_MergeInto(parent, hotGroup, 0), 0);
    EXPECT_EQ(Members(parent), 4);
    EEL_OBJECT* lone = etxegf_NewGroup(0x40);
    EEL_AppendObject(lone, etxegf_NewLine(5, 1, 0, 0, 0, nullptr));
    EXPECT_EQ(etxegf_MergeInto(parent, lone, 0), 0);
    EXPECT_EQ(Members(parent), 4);
    EXPECT_EQ(etxegf_MergeInto(line = etxegf_NewLine(5, 1, 0, 0, 0, nullptr), parent, 0), 0);  // not a group: nothing
    EEL_DestroyObject(line);
    EEL_DestroyObject(parent);
}

// Objects of kind 4 borrow a standard description here; the tables are restored after.
struct StdObjects {
    KindRoutines saved = etxobj_Routines()[kBookmark];
    // The borrowed kind keeps only the description routine: its bodies here are bare.
    StdObjects() {
        etxobj_Routines()[kBookmark] = KindRoutines{};
        etxobj_Routines()[kBookmark].getStdObj = &StdObjects::Std;
    }
    ~StdObjects() { etxobj_Routines()[kBookmark] = saved; }
    static std::vector<std::pair<EtxObject*, EEL_OBJECT*>>& Table() {
        static std::vector<std::pair<EtxObject*, EEL_OBJECT*>> t;
        return t;
    }
    static void* Std(EtxObject* o, int32_t, void*) {
        for (auto& [k, v] : Table())
            if (k == o) return v;
        return nullptr;
    }
};

TEST(EtxElements, CopiesOfStandardDescriptionsHoldNoFormattedText) {
    StdObjects borrowed;
    EtxObject* leaf = etxobj_Create(kBookmark, 12);
    EtxObject* middle = etxobj_Create(kBookmark, 12);
    EtxObject* top = etxobj_Create(kBookmark, 12);
    EtxObject* bare = etxobj_Create(kBookmark, 12);  // no description at all
    // leaf: one line; middle: a group of a box and a formatted text of the leaf; top: a
    // group holding a group that holds formatted texts of the middle and of the bare object.
    EEL_OBJECT* leafStd = etxegf_NewLine(50, 1, 0, 0, 1, nullptr);
    EEL_OBJECT* middleStd = etxegf_NewGroup(0);
    EEL_AppendObject(middleStd, etxegf_NewBox(10, 10, 0, 0, 0, 1, nullptr));
    EEL_AppendObject(middleStd, etxegf_NewTextElement(etxobj_Clone(leaf), 0, 0, 1, 0));
    EEL_OBJECT* topStd = etxegf_NewGroup(0);
    EEL_OBJECT* nested = etxegf_NewGroup(0);
    EEL_AppendObject(nested, etxegf_NewTextElement(etxobj_Clone(middle), 5, 5, 1, 0));
    EEL_AppendObject(nested, etxegf_NewTextElement(etxobj_Clone(bare), 5, 5, 1, 0));
    EEL_AppendObject(topStd, nested);
    StdObjects::Table() = {{leaf, leafStd}, {middle, middleStd}, {top, topStd}};
    ASSERT_EQ(CountFormatted(topStd), 2);

    EEL_OBJECT* copy = etxegf_CopyStdObj(top, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CountFormatted(copy), 0);
    // The middle's box and the leaf's line came in its place; the bare object left nothing.
    EXPECT_EQ(CountClass(copy, EEL_CLASS_LINE), 1);
    EXPECT_EQ(CountClass(copy, EEL_CLASS_POLYGON), 1);
    // The originals are untouched.
    EXPECT_EQ(CountFormatted(topStd), 2);
    EEL_DestroyObject(copy);
    EXPECT_EQ(etxegf_CopyStdObj(bare, 1), nullptr);
    EXPECT_EQ(etxegf_CopyStdObj(nullptr, 1), nullptr);
    StdObjects::Table().clear();
    EEL_DestroyObject(topStd);
    EEL_DestroyObject(middleStd);
    EEL_DestroyObject(leafStd);
    for (EtxObject* o : {leaf, middle, top, bare}) {
        EXPECT_EQ(o->refCount, 1);
        etxobj_Release(o);
    }
}

// The element library measures a formatted-text element through the core's stub, which binds
// the plug-in; its answer is this library's MER of the object at the element's placement. A
// move with no layer (no map to measure with) keeps the rectangle the element was made with.
TEST(EtxElements, TheElementLibraryMeasuresFormattedTextThroughTheStub) {
    EtxObject* g = etxgroup_Create();
    ASSERT_NE(g, nullptr);
    EEL_OBJECT* e = etxegf_NewTextElement(g, 1000, 2000, 1, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, 26u);
    EXPECT_EQ(e->u.ftext.open1, 31681u);
    EXPECT_EQ(e->u.ftext.fixedPosition, 1);
    EtxRect want{};
    const EtxPlacement p{1000, 2000, 1.0f, 1.0f, 1.0f, 0};
    ASSERT_EQ(etxobj_GetMer(g, &p, &want, 1), 0);
    EXPECT_EQ(e->u.ftext.mer.x1, want.xMin);
    EXPECT_EQ(e->u.ftext.mer.y2, want.yMax);
    // Without a map the stub measures at the map's default resolution factor.
    double factor = 1.0;
    MPL_GetResXFactor(1, 1, nullptr, &factor);
    EtxRect unmapped{};
    ASSERT_EQ(etxobj_GetMer(g, &p, &unmapped, int32_t(factor)), 0);
    MPL_Rect asked{};
    ASSERT_EQ(ETX_ObjGetMer(g, &e->u.ftext.position, &asked, nullptr), 0);
    EXPECT_EQ(asked.x2, unmapped.xMax);
    EXPECT_EQ(asked.y2, unmapped.yMax);
    // A fixed element keeps its place and its rectangle; a free one takes its rectangle along.
    const EEL_MER made = e->u.ftext.mer;
    EEL_MoveObject(nullptr, e, 10, 20);
    EXPECT_EQ(e->u.ftext.position.x, 1000);
    EXPECT_TRUE(std::memcmp(&e->u.ftext.mer, &made, sizeof made) == 0);
    e->u.ftext.fixedPosition = 0;
    EEL_MoveObject(nullptr, e, 10, 20);
    EXPECT_EQ(e->u.ftext.position.x, 1010);
    EXPECT_EQ(e->u.ftext.mer.x1, made.x1 + 10);
    EXPECT_EQ(e->u.ftext.mer.x2, made.x2 + 10);
    EXPECT_EQ(e->u.ftext.mer.y1, made.y1 + 20);
    EXPECT_EQ(e->u.ftext.mer.y2, made.y2 + 20);
    // An element with no rectangle stays without one wherever it goes.
    EEL_InitMer(&e->u.ftext.mer);
    EEL_MoveObject(nullptr, e, -50, -60);
    EXPECT_EQ(e->u.ftext.mer.x1, EEL_MER_EMPTY);
    EXPECT_EQ(e->u.ftext.mer.y2, EEL_MER_EMPTY);
    // The element owns the object's reference; destroying it releases the group.
    EEL_DestroyObject(e);
    EXPECT_EQ(etxegf_NewTextElement(nullptr, 0, 0, 1, 0), nullptr);
}

// A page's body: texts kept in place and free ones, a line, a nested group with a box. Its
// shift onto the page clearing the texts' fixed-position bytes in the same walk leaves every
// element as the shift and a walk clearing the bytes after it did: kept texts stay, the rest
// moves, rectangles along; a shift by nothing measures nothing again and only clears.
TEST(EtxElements, AShiftThatUnfixesTextsLeavesWhatAShiftAndAClearingWalkLeft) {
    struct Made {
        EtxObject* objects[3];
        EEL_OBJECT* body;
    };
    auto make = [] {
        Made m{{etxgroup_Create(), etxgroup_Create(), etxgroup_Create()}, etxegf_NewGroup(0)};
        EEL_OBJECT* inner = etxegf_NewGroup(0);
        EEL_AppendObject(m.body, etxegf_NewTextElement(etxobj_Clone(m.objects[0]), 1000, 2000, 1, 1));
        EEL_AppendObject(m.body, etxegf_NewTextElement(etxobj_Clone(m.objects[1]), 3000, 500, 1, 0));
        EEL_AppendObject(m.body, etxegf_NewLine(100, 20, 0xFF, 0, 1, nullptr));
        EEL_OBJECT* box = etxegf_NewBox(100, 60, 20, 0x10, 0x20, 0x31, nullptr);
        // A rectangle left stale: only a real move measures the box again.
        box->u.polygon.mer = {1, 2, 3, 4};
        EEL_AppendObject(inner, box);
        EEL_AppendObject(inner, etxegf_NewTextElement(etxobj_Clone(m.objects[2]), 7000, 9000, 1, 1));
        inner->u.group.mer = {10, 20, 30, 40};
        EEL_AppendObject(m.body, inner);
        m.body->u.group.mer = {0, 8000, 0, 9500};
        return m;
    };
    // Every element's class, fixed byte, places and rectangle, in the tree's order.
    std::function<void(const EEL_OBJECT*, std::vector<int64_t>&)> dump = [&](const EEL_OBJECT* e, std::vector<int64_t>& out) {
        const int32_t cls = EGF_GetObjectClass(e);
        out.push_back(cls);
        EEL_MER m{};
        if (cls == EEL_CLASS_FTEXT) {
            out.insert(out.end(), {e->u.ftext.fixedPosition, e->u.ftext.position.x, e->u.ftext.position.y});
            m = e->u.ftext.mer;
        } else if (cls == EEL_CLASS_GROUP) {
            m = e->u.group.mer;
            for (const EEL_OBJECT* c = e->u.group.first; c; c = c->next) dump(c, out);
        } else if (cls == EEL_CLASS_LINE) {
            out.insert(out.end(), {e->u.line.start.x, e->u.line.start.y, e->u.line.end.x, e->u.line.end.y});
        } else if (cls == EEL_CLASS_POLYGON) {
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) out.insert(out.end(), {e->u.polygon.points[i].x, e->u.polygon.points[i].y});
            m = e->u.polygon.mer;
        }
        out.insert(out.end(), {m.x1, m.x2, m.y1, m.y2});
    };
    std::function<void(EEL_OBJECT*)> clear = [&](EEL_OBJECT* e) {
        for (; e; e = e->next) {
            if (EGF_GetObjectClass(e) == EEL_CLASS_FTEXT) e->u.ftext.fixedPosition = 0;
            else if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) clear(e->u.group.first);
        }
    };
    const struct {
        int32_t dx, dy;
    } cases[] = {{300, -40}, {0, 700}, {0, 0}, {INT32_MAX, INT32_MIN}};
    for (const auto& c : cases) {
        Made a = make(), b = make();
        std::vector<int64_t> before, shifted, once;
        dump(a.body, before);
        etxegf_Shift(a.body, c.dx, c.dy);
        clear(a.body);
        etxegf_ShiftAndUnfix(b.body, c.dx, c.dy);
        dump(a.body, shifted);
        dump(b.body, once);
        EXPECT_EQ(once, shifted) << c.dx << "," << c.dy;
        EXPECT_EQ(CountFormatted(b.body), 3);
        for (const EEL_OBJECT* m = b.body->u.group.first; m; m = m->next)
            if (EGF_GetObjectClass(m) == EEL_CLASS_FTEXT) EXPECT_EQ(m->u.ftext.fixedPosition, 0);
        // The kept text's place and the stale rectangle of the box show what moved.
        const EEL_OBJECT* kept = b.body->u.group.first;
        EXPECT_EQ(kept->u.ftext.position.x, 1000);
        const EEL_OBJECT* box = b.body->u.group.last->u.group.first;
        const EEL_MER stale{1, 2, 3, 4};
        EXPECT_EQ(std::memcmp(&box->u.polygon.mer, &stale, sizeof stale) == 0, c.dx == 0 && c.dy == 0) << c.dx << "," << c.dy;
        // By nothing, the bytes alone changed.
        if (c.dx == 0 && c.dy == 0) {
            Made fresh = make();
            clear(fresh.body);
            std::vector<int64_t> unfixed;
            dump(fresh.body, unfixed);
            EXPECT_EQ(once, unfixed);
            EXPECT_NE(before, unfixed);
            EEL_DestroyObject(fresh.body);
            for (EtxObject* o : fresh.objects) etxobj_Release(o);
        }
        for (Made* m : {&a, &b}) {
            EEL_DestroyObject(m->body);
            for (EtxObject* o : m->objects) etxobj_Release(o);
        }
    }
    etxegf_ShiftAndUnfix(nullptr, 5, 5);
}

// The object entries forward to the kinds' routines through the stubs.
TEST(EtxElements, ObjectEntriesThroughTheStubs) {
    EtxObject* s = etxstr_Create(kString, "abc", 3);
    ASSERT_NE(s, nullptr);
    int32_t length = 7, second = 7;
    EXPECT_EQ(ETX_ObjQueryText(s, &length, &second), nullptr);  // strings answer no run text
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ETX_ObjQueryStdObj(s, 1, nullptr), nullptr);
    EXPECT_EQ(ETX_ObjReplaceText(s, 0, 1, "x", 1), 0);
    EXPECT_EQ(ETX_ObjRender(s, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ETX_ObjIs(s, 3), 0);
    int32_t corners[8] = {};
    EtxPlacement p{10, 20, 1.0f, 1.0f, 1.0f, 0};
    EXPECT_EQ(ETX_ObjGetRect(s, 0, 1, &p, corners, nullptr), 0);
    EXPECT_EQ(corners[0], 10);
    EXPECT_EQ(corners[1], 20);
    ETX_ObjFreeStdTextObj(s);
    ETX_ObjDestroy(s);
}

}  // namespace
