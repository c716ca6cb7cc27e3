// The MI reader over drawings its generator writes (mi_make.py): the lexical rules, every
// record kind as its elements, parts placed through their instance chains, and the refusals.
#include <gtest/gtest.h>

#include "mi.h"
#include "miread.h"
#include "vector_layer.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/trl.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MiRead : public vxtest::VectorReadTest {
protected:
    MiRead() : VectorReadTest("mi_read") {}
    void SetUp() override {
        VectorReadTest::SetUp();
        int32_t a, b;
        mi_MessagesShownForTests(&a, &b);
    }
    // The generator's drawing of a case, and its expected lines.
    std::string Make(const std::string& name, std::vector<std::string>* expected = nullptr) {
        const std::string path = (dir_ / (name + ".mi")).string(), out = (dir_ / (name + ".txt")).string();
        const std::string command = std::string("/usr/bin/python3 '") + VX_MI_GENERATOR + "' " + name + " '" + path + "' '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        if (expected) {
            std::ifstream in(out);
            for (std::string line; std::getline(in, line);)
                if (!line.empty()) expected->push_back(line);
        }
        return path;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int32_t Read(const std::string& path, OBJ_Object** layer, EflImportInfo** info, int32_t failCopyAt = 0) {
        OBJ_Object* handle = nullptr;
        *layer = Layer(path, &handle);
        if (!*layer || !handle) return -999;
        void* slot = nullptr;
        const int32_t r = failCopyAt ? mi_Read(*layer, &slot, handle, failCopyAt) : iMI_ReadFile(*layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        *info = static_cast<EflImportInfo*>(slot);
        return r;
    }
    // A generator case read whole, its expectations and its edit data.
    void ReadCase(const char* name, std::vector<std::string>* expected, OBJ_Object** layer, EflImportInfo** info,
                  EEL_EDTDESC** d) {
        ASSERT_EQ(Read(Make(name, expected), layer, info), 0);
        *d = Edit(*layer);
        ASSERT_NE(*d, nullptr);
    }
    static EEL_EDTDESC* Edit(OBJ_Object* layer) {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        return data ? EEL_GetEdtDesc(data) : nullptr;
    }
};

// Every element under a group, groups opened, in order.
void Collect(const EEL_OBJECT* first, std::vector<const EEL_OBJECT*>* out) {
    for (const EEL_OBJECT* e = first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) Collect(e->u.group.first, out);
        else out->push_back(e);
    }
}

std::vector<const EEL_OBJECT*> OfType(const std::vector<const EEL_OBJECT*>& all, OBJTYPE type) {
    std::vector<const EEL_OBJECT*> out;
    for (const EEL_OBJECT* e : all)
        if (e->type == type) out.push_back(e);
    return out;
}

EEL_POINT Work(const EflImportInfo* m, double x, double y) {
    return EEL_POINT{int32_t((x * m->xScale + m->xOffset) * 4096.0), int32_t(-(y * m->yScale + m->yOffset) * 4096.0)};
}

::testing::AssertionResult Near(EEL_POINT a, EEL_POINT b) {
    if (std::abs(a.x - b.x) <= 4096 && std::abs(a.y - b.y) <= 4096) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

// The layer's elements against the generator's table, kind by kind in order: coordinates
// after the mapping within one work unit, angles within a thousandth of a degree.
void CompareWithGenerator(const std::vector<const EEL_OBJECT*>& all, const std::vector<std::string>& expected,
                          const EflImportInfo* m) {
    const struct {
        const char* name;
        OBJTYPE type;
    } kinds[] = {{"LINE", EEL_TYPE_LINE}, {"ARC", EEL_TYPE_ARC}, {"CIRCLE", EEL_TYPE_ELLIPSE}, {"POLY", EEL_TYPE_POLYLINE},
                 {"TEXT", EEL_TYPE_TEXT}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto elements = OfType(all, k.type);
        size_t n = 0;
        for (const std::string& row : expected) {
            std::istringstream in(row);
            std::string kind;
            in >> kind;
            if (kind != k.name) continue;
            ASSERT_LT(n, elements.size()) << row;
            const EEL_OBJECT* e = elements[n++];
            if (k.type == EEL_TYPE_TEXT) {
                EXPECT_EQ(std::string(e->u.text.text), row.substr(5));
                continue;
            }
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            switch (k.type) {
            case EEL_TYPE_LINE:
                EXPECT_TRUE(Near(e->u.line.start, Work(m, v[0], v[1]))) << row;
                EXPECT_TRUE(Near(e->u.line.end, Work(m, v[2], v[3]))) << row;
                break;
            case EEL_TYPE_ARC:
                EXPECT_TRUE(Near(e->u.arc.centre, Work(m, v[0], v[1]))) << row;
                EXPECT_NEAR(e->u.arc.radius.x, v[2] * m->xScale * 4096.0, 4096) << row;
                EXPECT_NEAR(e->u.arc.startAngle, v[3] * 1e6, 1000) << row;
                EXPECT_NEAR(e->u.arc.endAngle, v[4] * 1e6, 1000) << row;
                break;
            case EEL_TYPE_ELLIPSE:
                EXPECT_TRUE(Near(e->u.ellipse.centre, Work(m, v[0], v[1]))) << row;
                EXPECT_TRUE(Near(e->u.ellipse.corner, Work(m, v[0] + v[2], v[1] - v[2]))) << row;
                break;
            default: {
                const EEL_POLYLINE& p = e->u.polyline;
                ASSERT_EQ(size_t(p.pointCount) * 2, v.size()) << row;
                for (size_t i = 0; i < p.pointCount; i++)
                    EXPECT_TRUE(Near(p.points[i], Work(m, v[2 * i], v[2 * i + 1]))) << row << " point " << i;
            }
            }
        }
        EXPECT_EQ(n, elements.size());
    }
}

// ---- the lexical layer ----

struct Lines {
    explicit Lines(const std::string& text) {
        FLR_OpenMemory(text.data(), FLR_READ | FLR_RANDOM, int32_t(text.size()), &handle);
        s.handle = handle;
        s.fileSize = int64_t(text.size());
        s.byteBudget = 1 << 20;
    }
    ~Lines() {
        if (handle) FLR_Close(handle);
    }
    OBJ_Object* handle = nullptr;
    MiReadState s{};
};

TEST(MiLexical, EscapesKeywordsCodesAndRecords) {
    Lines l("=41\nx=0A=rest\n=41=42=4a\nTEXT\nTEX\n|~\n");
    ASSERT_EQ(readLine(l.s), 0);
    EXPECT_STREQ(l.s.line, "=41");  // literal before the switch
    ASSERT_EQ(readLine(l.s), 0);
    EXPECT_STREQ(l.s.line, "x");
    ASSERT_EQ(readLine(l.s), 0);
    EXPECT_STREQ(l.s.line, "ABJ");
    readLine(l.s);
    EXPECT_FALSE(mi_Keyword4(l.s.line, "TEX"));
    readLine(l.s);
    EXPECT_TRUE(mi_Keyword4(l.s.line, "TEX"));
    EXPECT_EQ(skipLines(l.s, 3), kMiNotMi);  // the record ends first
    EXPECT_EQ(readLine(l.s), -1);
    EXPECT_EQ(findSection(l.s, "#~"), kMiNotMi);

    const struct {
        int32_t code;
        uint32_t colour;
    } colours[] = {{0, 0}, {1, 0xFF0000}, {4, 0x0000FF}, {7, 0xFFFFFF}, {65 + 1020 + (1020 << 10) + (1020 << 20), 0xFFFFFF},
                   {65 + 400 + (200 << 10) + (100 << 20), (100u << 16) | (50u << 8) | 25u}};
    for (const auto& c : colours) EXPECT_EQ(mi_Colour(c.code), c.colour) << c.code;

    MiReadState s{};
    for (int32_t i = 0; i < 9; i++) s.drawing.dashStyles[i] = 100 + i;
    s.version = 2.2;
    EXPECT_EQ(mi_LineType(s, 10), 108);
    EXPECT_EQ(mi_LineType(s, 4), 104);
    s.version = 2.3;
    EXPECT_EQ(mi_LineType(s, 4), 101);
    EXPECT_EQ(mi_LineType(s, 7), 108);

    char roman[] = "xyrpf\xb3\xd8";  // says it is Roman-8: the head becomes " \xdf " and the codes move
    EXPECT_EQ(mi_ConvertText(roman), 7);
    EXPECT_EQ(std::string(roman), std::string(" \xdf pf\xb0\xc4"));
    char so[] = "a\x0e" "0\x0f" "b\x0e" "4\x0f\n";
    EXPECT_EQ(mi_ConvertText(so), 4);
    EXPECT_EQ(std::string(so), std::string("a\xf2" "b\""));
}

TEST(MiLexical, IdsMustGrowAndRecordsMustEnd) {
    Lines l("x\n|~\ny\n|~\nz\n|~\nnext\n");
    l.s.lastId = 5;
    int32_t shown924 = 0, shown925 = 0;
    mi_MessagesShownForTests(&shown924, &shown925);
    EXPECT_EQ(acceptId(l.s, 6), 0);
    EXPECT_EQ(acceptId(l.s, 6), kMiNotMi);  // skipped to its end
    EXPECT_EQ(acceptId(l.s, 3), kMiNotMi);
    EXPECT_EQ(expectRecordEnd(l.s), 0);     // "z": 924, then to "|~"
    readLine(l.s);
    EXPECT_STREQ(l.s.line, "next");
    mi_MessagesShownForTests(&shown924, &shown925);
    EXPECT_EQ(shown925, 1);
    EXPECT_EQ(shown924, 1);
}

// ---- reads ----

TEST_F(MiRead, EveryRecordKindBecomesItsElements) {
    std::vector<std::string> expected;
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Make("records", &expected), &layer, &info), 0);
    ASSERT_NE(info, nullptr);
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_NE(d, nullptr);
    std::vector<const EEL_OBJECT*> all;
    Collect(d->root->u.group.first, &all);
    // Without section 5 every part sits at scale 1 with identity transforms.
    CompareWithGenerator(all, expected, info);
    const auto lines = OfType(all, EEL_TYPE_LINE), arcs = OfType(all, EEL_TYPE_ARC);
    const auto ellipses = OfType(all, EEL_TYPE_ELLIPSE), polylines = OfType(all, EEL_TYPE_POLYLINE);
    const auto texts = OfType(all, EEL_TYPE_TEXT);
    // Three lines, a plus and a diamond of strokes, the construction line; the markers of
    // type 0 and 4 are circles, type 1 nothing.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(Near(lines[0]->u.line.start, Work(info, 10, 10)));
    EXPECT_TRUE(Near(lines[0]->u.line.end, Work(info, 60, 10)));
    // In version 2.3 types are mapped first: 10 draws as 7 and 4 as 1.
    auto dash = [&](uint32_t style) {
        for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next)
            if (uint32_t(r->id) == style) return r;
        return static_cast<CFG_DashRecord*>(nullptr);
    };
    const CFG_DashRecord* t7 = dash(lines[1]->u.line.line.lineStyle);
    const CFG_DashRecord* t1 = dash(lines[2]->u.line.line.lineStyle);
    ASSERT_NE(t7, nullptr);
    ASSERT_NE(t1, nullptr);
    EXPECT_NE(t7, dash(lines[0]->u.line.line.lineStyle));
    EXPECT_GT(t7->count, 0);
    EXPECT_EQ(t1->unit, 14);
    EXPECT_EQ(t1->count, 2);
    EXPECT_EQ(t1->lengths[0], 18.0);
    // Equal angles: a full circle; then a quarter from 0 to 90 degrees.
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0]->u.arc.startAngle, 0);
    EXPECT_EQ(arcs[0]->u.arc.endAngle, 360000000);
    EXPECT_EQ(arcs[1]->u.arc.startAngle, 0);
    EXPECT_EQ(arcs[1]->u.arc.endAngle, 90000000);
    EXPECT_TRUE(Near(arcs[1]->u.arc.centre, Work(info, 30, 30)));
    // The circle and two marker circles, type 4 ten times type 0.
    ASSERT_EQ(ellipses.size(), 3u);
    EXPECT_TRUE(Near(ellipses[0]->u.ellipse.corner, Work(info, 40, 20)));
    const double r0 = ellipses[1]->u.ellipse.corner.x - ellipses[1]->u.ellipse.centre.x;
    const double r4 = ellipses[2]->u.ellipse.corner.x - ellipses[2]->u.ellipse.centre.x;
    EXPECT_NEAR(r4 / r0, 10.0, 0.01);
    // Two-point spline: the line with its midpoint; the B-spline ends at its last control point.
    ASSERT_EQ(polylines.size(), 2u);
    ASSERT_EQ(polylines[0]->u.polyline.pointCount, 3u);
    EXPECT_TRUE(Near(polylines[0]->u.polyline.points[1], Work(info, 110, 20)));
    const EEL_POLYLINE& b = polylines[1]->u.polyline;
    ASSERT_GE(b.pointCount, 20u);
    EXPECT_TRUE(Near(b.points[b.pointCount - 1], Work(info, 140, 100)));
    EXPECT_TRUE(Near(b.points[0], Work(info, 100, 20)));
    for (uint32_t i = 0; i < b.pointCount; i++) EXPECT_FALSE(Near(b.points[i], Work(info, 0, 0))) << i;  // dropped
    // The construction line passes through its point at 45 degrees across the drawing.
    EXPECT_TRUE(Near(lines[9]->u.line.start, Work(info, 40, 0)));
    EXPECT_TRUE(Near(lines[9]->u.line.end, Work(info, 190, 150)));
    // "TEX" is a text, "TEXT" is not; the font name is kept.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->u.text.text, "TEX rule");
    EXPECT_STREQ(texts[0]->u.text.parms.fontName, "hp_i3098_v");
    // The construction line is last, in its group with a masked frame, and its CAD layer is off.
    const EEL_OBJECT* last = d->root->u.group.last;
    ASSERT_EQ(last->type, EEL_TYPE_GROUP);
    ASSERT_NE(last->u.group.first, nullptr);
    EXPECT_EQ(last->u.group.first->type, EEL_TYPE_POLYGON);
    EXPECT_EQ(last->u.group.first->next->type, EEL_TYPE_GROUP);
    ASSERT_NE(d->cadLayers, nullptr);
    bool construction = false;
    for (uint32_t i = 0; i < d->cadLayerCount; i++) {
        if (!d->cadLayers[i]) continue;
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
        if (std::strcmp(c->name, "CONSTRUCTION") != 0) continue;
        construction = true;
        EXPECT_EQ(c->visible, 0u);
    }
    EXPECT_TRUE(construction);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_FORMAT), 0x080B0000);
}

TEST_F(MiRead, PartsArePlacedOncePerInstanceThroughTheirChains) {
    for (const char* form : {"parts", "parts_short"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> expected;
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(Make(form, &expected), &layer, &info), 0);
        ASSERT_NE(info, nullptr);
        EEL_EDTDESC* d = Edit(layer);
        std::vector<const EEL_OBJECT*> all;
        Collect(d->root->u.group.first, &all);
        ASSERT_EQ(expected.size(), 8u);  // the leaf three times with its text, its parent and the top once
        CompareWithGenerator(all, expected, info);
        // The text turns with its instance: 0, 30 and 0 degrees.
        const auto texts = OfType(all, EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0]->u.text.parms.angle, 0);
        EXPECT_EQ(texts[1]->u.text.parms.angle, 300);
        EXPECT_EQ(texts[2]->u.text.parms.angle, 0);
        // Nothing on the construction layer: no CONSTRUCTION layer, no frame group.
        for (uint32_t i = 0; d->cadLayers && i < d->cadLayerCount; i++) {
            if (!d->cadLayers[i]) continue;
            auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
            EXPECT_STRNE(c->name, "CONSTRUCTION");
        }
        EXPECT_NE(d->root->u.group.last->type, EEL_TYPE_GROUP);
    }
}

TEST_F(MiRead, TextsAnchorsMirrorsSymbolsAndDimensions) {
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Make("texts"), &layer, &info), 0);
    ASSERT_NE(info, nullptr);
    std::vector<const EEL_OBJECT*> all;
    Collect(Edit(layer)->root->u.group.first, &all);
    const auto texts = OfType(all, EEL_TYPE_TEXT);
    ASSERT_EQ(texts.size(), 12u);  // six records, one of two lines, three dimension values, two tolerances
    auto text = [&](const char* s) -> const EEL_OBJECT* {
        for (const EEL_OBJECT* e : texts)
            if (std::strcmp(e->u.text.text, s) == 0) return e;
        return nullptr;
    };
    // Anchor 5 centres the block on the position: the anchor sits half the block's width left
    // and half its height below.
    const EEL_OBJECT* centre = text("CENTRE");
    ASSERT_NE(centre, nullptr);
    const EEL_POINT at = Work(info, 100, 100);
    EXPECT_LT(centre->u.text.anchor.x, at.x);
    EXPECT_EQ(centre->u.text.parms.fontName, std::string("hp_i3098_v"));
    // A negative first scale mirrors in x and keeps a positive width.
    const EEL_OBJECT* mirror = text("MIRROR");
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->u.text.parms.textFlags & 0x80);
    EXPECT_GT(mirror->u.text.parms.width.value, 0);
    // "hp_symbols2" loses bytes 30 and 31 and is 10 % lower; so is a line beginning with 30.
    const EEL_OBJECT* symbols = text("AB");
    const EEL_OBJECT* plain = text("plain");
    const EEL_OBJECT* marked = text("S");
    ASSERT_NE(symbols, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(marked->u.text.parms.fontName, "hp_symbols2");
    EXPECT_NEAR(marked->u.text.parms.height.value, plain->u.text.parms.height.value * 0.9, 1e-6);
    EXPECT_NEAR(marked->u.text.parms.width.value, plain->u.text.parms.width.value * 0.945, 1e-6);
    EXPECT_NEAR(symbols->u.text.parms.height.value, plain->u.text.parms.height.value * 0.9, 1e-6);
    // "=41" stays literal before a line with "=0A=" and is "A" after it.
    EXPECT_NE(text("=41x"), nullptr);
    EXPECT_NE(text("Ay"), nullptr);
    // Kind 3: the dimension draws its arrows and lines but no main text; kind 0 its value.
    EXPECT_EQ(text("25.0"), nullptr);
    EXPECT_NE(text("30.0"), nullptr);
    // A "DDA" definition names the text attributes and the layer of the dimension's parts;
    // the layer is the file's "ASSP" layer, named on its CAD layer.
    const EEL_OBJECT* viaDda = text("40.0");
    ASSERT_NE(viaDda, nullptr);
    EXPECT_EQ(viaDda->attribute, 0);
    EXPECT_STREQ(viaDda->u.text.parms.fontName, "hp_i3098_v");
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_NE(d->cadLayers, nullptr);
    ASSERT_NE(d->cadLayers[0], nullptr);
    EXPECT_STREQ(static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[0], __FILE__, __LINE__))->name, "DIMENSIONS");
    // Tolerance texts come from the dimension's text style, each at its own position.
    const EEL_OBJECT* plus = text("+0.1");
    ASSERT_NE(plus, nullptr);
    ASSERT_NE(text("-0.2"), nullptr);
    EXPECT_TRUE(Near(plus->u.text.anchor, Work(info, 52, 44)));
    EXPECT_EQ(OfType(all, EEL_TYPE_ARROW).size(), 2u);
    const auto lines = OfType(all, EEL_TYPE_LINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->u.line.line.colour, 0xFFFF00u);  // the "DLA" colour
    EXPECT_TRUE(Near(lines[0]->u.line.start, Work(info, 10, 10)));
    // The font library resolves the drawing's font names, or falls back, without a fault.
    for (const EEL_OBJECT* e : texts) {
        EEL_TextParms parms = e->u.text.parms;  // elements are allocated to their kind's size
        FontSpec spec{};
        EGF_SetupSelAttr(&parms, nullptr, nullptr, nullptr, &spec);
        FontObject* font = FNT_FontCreate(&spec);
        float width = 0;
        if (font) FNT_FontGetStringWidth(font, e->u.text.text, int32_t(std::strlen(e->u.text.text)), 0, &width);
        FNT_FontDestroy(font);
        EXPECT_TRUE(std::isfinite(width)) << e->u.text.parms.fontName;
    }
}

TEST_F(MiRead, LeadersAndFrames) {
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Make("leaders"), &layer, &info), 0);
    std::vector<const EEL_OBJECT*> all;
    Collect(Edit(layer)->root->u.group.first, &all);
    // The first leader: a line where the flag is 0 and the arrow at its last point; the
    // second: every flag set, only its dot.
    const auto lines = OfType(all, EEL_TYPE_LINE), arrows = OfType(all, EEL_TYPE_ARROW);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Near(lines[0]->u.line.start, Work(info, 100, 100)));
    EXPECT_TRUE(Near(lines[0]->u.line.end, Work(info, 120, 100)));
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_TRUE(Near(arrows[0]->u.arrow.tip, Work(info, 120, 120)));
    EXPECT_TRUE(arrows[0]->u.arrow.arrowFlags & 0x2000);  // kind 1: filled
    // Only the head, 2 x the mark size 3 long: the segment's flag draws no shaft.
    EXPECT_TRUE(Near(arrows[0]->u.arrow.tail, Work(info, 120, 114)));
    const auto dots = OfType(all, EEL_TYPE_ELLIPSE);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_TRUE(Near(dots[0]->u.ellipse.centre, Work(info, 80, 60)));
    // Frames: the corners closed, and with rounded corners a closed outline inside the box.
    const auto frames = OfType(all, EEL_TYPE_POLYLINE);
    ASSERT_EQ(frames.size(), 2u);
    const EEL_POLYLINE& square = frames[0]->u.polyline;
    ASSERT_EQ(square.pointCount, 5u);
    EXPECT_TRUE(Near(square.points[0], Work(info, 10, 10)));
    EXPECT_TRUE(Near(square.points[2], Work(info, 50, 30)));
    const EEL_POLYLINE& round = frames[1]->u.polyline;
    ASSERT_GT(round.pointCount, 8u);
    EXPECT_TRUE(Near(round.points[0], round.points[round.pointCount - 1]));
    const EEL_POINT lo = Work(info, 10, 30), hi = Work(info, 50, 10);
    for (uint32_t i = 0; i < round.pointCount; i++) {
        EXPECT_GE(round.points[i].x, lo.x - 4096) << i;
        EXPECT_LE(round.points[i].x, hi.x + 4096) << i;
        EXPECT_GE(round.points[i].y, lo.y - 4096) << i;
        EXPECT_LE(round.points[i].y, hi.y + 4096) << i;
    }
}

TEST_F(MiRead, MappingKeepsTheHubsMapAndSmallDrawingsTake1200) {
    std::string text = ReadAll(Make("records"));
    // A drawing 10 units high.
    const std::string from = "\n0.0\n200.0\n0.0\n150.0\n", to = "\n0.0\n200.0\n0.0\n10.0\n";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), to);
    file_->miInputAutoScale = 1;
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Write("small.mi", text), &layer, &info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->xScale, 1200.0);
    EXPECT_EQ(info->yScale, 1200.0);
    EXPECT_EQ(info->yOffset, 12000);
}

TEST_F(MiRead, RefusalsAndFaults) {
    const std::string good = ReadAll(Make("records"));
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    // The end marker more than 1,023 bytes before the end.
    EXPECT_EQ(Read(Write("far.mi", good + std::string(1100, ' ') + "\n"), &layer, &info), kMiNotMi);
    // No edit data.
    {
        OBJ_Object* handle = nullptr;
        const std::string path = Write("plain.mi", good);
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "plain.mi");
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &handle), 0);
        handles_.push_back(handle);
        OBJ_Object* bare = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        owned_.push_back(bare);
        void* slot = nullptr;
        EXPECT_EQ(iMI_ReadFile(bare, &slot, handle), kMiNoVectorData);
    }
    // A sub-part reference below the first part id.
    std::string parts = ReadAll(Make("parts"));
    const size_t at = parts.find("\n0\n2\n1\n0\n100\n");  // the top's reference to part id 2
    ASSERT_NE(at, std::string::npos);
    parts.replace(at, 5, "\n0\n0\n");
    EXPECT_EQ(Read(Write("below.mi", parts), &layer, &info), kMiNotMi);
    // Ids out of order: 925 once, the record skipped, the rest read; a missing record end:
    // 924 once, read on from the next "|~".
    std::string text = good;
    const size_t lin = text.find("LIN\n12\n");
    ASSERT_NE(lin, std::string::npos);
    text.replace(lin, 7, "LIN\n3\n");  // id 12 becomes 3
    const size_t end = text.find("|~\nARC");
    ASSERT_NE(end, std::string::npos);
    text.replace(end, 3, "junk\n|~\n");
    int32_t shown924 = 0, shown925 = 0;
    mi_MessagesShownForTests(&shown924, &shown925);
    ASSERT_EQ(Read(Write("order.mi", text), &layer, &info), 0);
    mi_MessagesShownForTests(&shown924, &shown925);
    EXPECT_EQ(shown925, 1);
    EXPECT_EQ(shown924, 1);
    std::vector<const EEL_OBJECT*> all;
    Collect(Edit(layer)->root->u.group.first, &all);
    EXPECT_EQ(OfType(all, EEL_TYPE_LINE).size(), 9u);  // one line less
    EXPECT_EQ(OfType(all, EEL_TYPE_ARC).size(), 2u);
    // Counts the records do not fill: each section stops at the next one's line.
    std::string counts = good;
    counts.replace(counts.find("TC62:"), 5, "TC62:9");
    EXPECT_EQ(Read(Write("counts.mi", counts), &layer, &info), 0);
    // Lines that never end, records without their ends.
    std::string endless = good;
    for (size_t p; (p = endless.find("|~\n")) != std::string::npos;) endless.erase(p, 3);
    EXPECT_EQ(Read(Write("endless.mi", endless), &layer, &info), 0);
    EXPECT_EQ(Read(Write("long.mi", "#~1\n" + std::string(300000, 'x') + "\n##~~\n"), &layer, &info), 0);
    // A second table of contents does not size the tables again (the first ones would leak).
    const int32_t live = mi_LiveBlocksForTests();
    std::string twice = good;
    twice.insert(twice.find("#~3"), twice.substr(twice.find("#~2"), twice.find("#~3") - twice.find("#~2")));
    EXPECT_EQ(Read(Write("twice.mi", twice), &layer, &info), 0);
    EXPECT_EQ(mi_LiveBlocksForTests(), live);
    // A failed element copy ends the read with -1 and keeps what was added.
    ASSERT_EQ(Read(Write("copy.mi", good), &layer, &info, 3), -1);
    all.clear();
    Collect(Edit(layer)->root->u.group.first, &all);
    EXPECT_EQ(all.size(), 2u);
    // A C++ exception inside the sections: 2708, -1, the clean-up as after a normal end.
    ASSERT_EQ(Read(Write("throw.mi", good), &layer, &info, -4), -1);
    EXPECT_EQ(mi_LiveBlocksForTests(), live);
    all.clear();
    Collect(Edit(layer)->root->u.group.first, &all);
    EXPECT_EQ(all.size(), 3u);
}

// The generator's rows after the elements: a pattern, the hatched and the solid fill.
std::vector<double> Numbers(const std::vector<std::string>& expected, const std::string& kind, std::string* word = nullptr) {
    for (const std::string& row : expected) {
        std::istringstream in(row);
        std::string k;
        in >> k;
        if (k != kind) continue;
        if (word) in >> *word;
        std::vector<double> v;
        for (std::string t; in >> t;) v.push_back(t.rfind("0x", 0) == 0 ? double(std::stoul(t, nullptr, 16)) : std::stod(t));
        return v;
    }
    return {};
}

const EEL_CADLAYER* CadLayer(EEL_EDTDESC* d, uint32_t index) {
    if (!d->cadLayers || index >= d->cadLayerCount || !d->cadLayers[index]) return nullptr;
    return static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[index], __FILE__, __LINE__));
}

TEST_F(MiRead, HatchesBecomePatternsAndFillsTheirOutlinesWithHoles) {
    for (const char* name : {"hatches", "hatches_low"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> expected;
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        EEL_EDTDESC* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(ReadCase(name, &expected, &layer, &info, &d));
        std::vector<const EEL_OBJECT*> all;
        Collect(d->root->u.group.first, &all);
        CompareWithGenerator(all, expected, info);
        // One pattern of the record's number, a line family per "HAPP" line; the spacing
        // raised to the drawing's least (50 at 20 units high, 4 at 10).
        std::string patternName;
        const std::vector<double> pattern = Numbers(expected, "PATTERN", &patternName);
        ASSERT_EQ(pattern.size(), 4u);
        const auto* head = static_cast<const HatchPattern*>(d->hatchTable);
        int32_t named = 0;
        const HatchPattern* mine = nullptr;
        for (const HatchPattern* p = head; p; p = p->nextPattern)
            if (patternName == p->name) named++, mine = p;
        ASSERT_EQ(named, 1);
        int32_t families = 0;
        for (const HatchPattern* l = mine; l; l = l->nextLine, families++) {
            // A factor of 1 drawing unit: the mapped spacing when it is above the least.
            EXPECT_DOUBLE_EQ(l->spacing, std::max(pattern[1], info->xScale));
            EXPECT_NEAR(l->angle, pattern[2 + (families & 1)], 1e-6);
        }
        EXPECT_EQ(families, int32_t(pattern[0]));
        EXPECT_EQ(mine->colour, 0xFFFF00u);                // the first line's colour code 3
        EXPECT_NE(mine->nextLine->dashCount, 0);           // the second line's type 1 is dashed
        const auto polygons = OfType(all, EEL_TYPE_POLYGON);
        ASSERT_EQ(polygons.size(), 3u);  // the hatched square, the text's frame, the solid circle
        // The square: its sides chained whatever their direction, the triangle's hole, the
        // text's frame as a second hole.
        const std::vector<double> hatched = Numbers(expected, "HATCHED");
        const EEL_POLYGON& h = polygons[0]->u.polygon;
        EXPECT_EQ(h.area.fillColour, uint32_t(hatched[0]));
        EXPECT_EQ(h.area.areaFlags & 0xF, 4u);
        EXPECT_EQ(h.hatchStyle, mine->number);
        ASSERT_EQ(h.partCount, uint32_t(hatched[1]));
        EXPECT_EQ(h.partSizes[0], 5);
        EXPECT_EQ(h.partSizes[1], 4);
        EXPECT_EQ(h.partSizes[2], 5);
        for (size_t i = 0; i + 1 < hatched.size() - 2; i += 2)
            EXPECT_TRUE(Near(h.points[i / 2], Work(info, hatched[2 + i], hatched[3 + i]))) << i / 2;
        // The frame's hole lies around the text, and is drawn once more unfilled.
        const auto texts = OfType(all, EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 1u);
        const EEL_POINT anchor = texts[0]->u.text.anchor;
        const EEL_POINT* f = h.points + 9;
        EXPECT_LT(std::min(f[0].x, f[2].x), anchor.x + 1);
        EXPECT_GT(std::max(f[0].x, f[2].x), anchor.x);
        const EEL_POLYGON& frame = polygons[1]->u.polygon;
        ASSERT_EQ(frame.pointCount, 5u);
        for (int32_t i = 0; i < 5; i++) EXPECT_EQ(frame.points[i].x, f[i].x);
        EXPECT_EQ(frame.area.areaFlags & 0xF, 0u);
        EXPECT_EQ(frame.area.lineColour, 0u);
        EXPECT_EQ(int32_t(Numbers(expected, "FRAMES")[0]), 1);
        // Without a hatch record: solid 0x343460 on "HIDDEN", the circle stroked round.
        const std::vector<double> solid = Numbers(expected, "SOLID");
        const EEL_POLYGON& c = polygons[2]->u.polygon;
        EXPECT_EQ(c.area.fillColour, uint32_t(solid[0]));
        EXPECT_EQ(c.area.areaFlags & 0xF, 3u);
        EXPECT_LE(c.partCount, 1u);
        ASSERT_GT(c.pointCount, 30u);
        const EEL_POINT centre = Work(info, solid[2], solid[3]);
        for (uint32_t i = 0; i < c.pointCount; i++)
            EXPECT_NEAR(std::hypot(double(c.points[i].x - centre.x), double(c.points[i].y - centre.y)),
                        solid[4] * info->xScale * 4096.0, 4096.0) << i;
        const EEL_CADLAYER* hidden = CadLayer(d, polygons[2]->attribute);
        ASSERT_NE(hidden, nullptr);
        EXPECT_STREQ(hidden->name, "HIDDEN");
        // A factor of 1 work unit is raised to the least the drawing's height gives.
        std::string text = ReadAll(Make(name));
        const std::string factor = "\n0.25\n1.0\n|~";
        const size_t at = text.find(factor);
        ASSERT_NE(at, std::string::npos);
        char unit[64];
        std::snprintf(unit, sizeof unit, "\n0.25\n%.17g\n|~", 1.0 / info->xScale);
        text.replace(at, factor.size(), unit);
        const std::string path = (dir_ / (std::string(name) + "_unit.mi")).string();
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_EQ(Read(path, &layer, &info), 0);
        d = Edit(layer);
        const HatchPattern* unitPattern = nullptr;
        for (const HatchPattern* p = static_cast<const HatchPattern*>(d->hatchTable); p; p = p->nextPattern)
            if (patternName == p->name) unitPattern = p;
        ASSERT_NE(unitPattern, nullptr);
        for (const HatchPattern* l = unitPattern; l; l = l->nextLine) EXPECT_DOUBLE_EQ(l->spacing, pattern[1]);
    }
}

// The lines of a pasted raster as its store holds them: one record of palette values a line.
std::vector<std::string> RasterLines(OBJ_Object* store) {
    std::vector<std::string> out;
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_READ);
    if (!h) return out;
    std::string all;
    int32_t len = 0;
    while (uint8_t* b = RSL_GetBlock(h, 0, &len)) all.append(reinterpret_cast<char*>(b), size_t(len));
    RSL_CloseRast(h);
    for (size_t at = 0; at + 4 <= all.size();) {
        uint32_t n;
        std::memcpy(&n, all.data() + at, 4);
        if (at + 4 + n > all.size()) break;
        std::string line;
        for (uint32_t i = 0; i < n; i++) line += "0123456789abcdef"[uint8_t(all[at + 4 + i]) & 15];
        out.push_back(line);
        at += TRL_RECORD_BYTES(n);
    }
    return out;
}

TEST_F(MiRead, RasterMapsBecomeMaskedPastesOfTheirPixels) {
    for (const char* name : {"rasters", "rasters_preview"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> expected;
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        EEL_EDTDESC* d = nullptr;
        ASSERT_NO_FATAL_FAILURE(ReadCase(name, &expected, &layer, &info, &d));
        std::vector<const EEL_OBJECT*> groups;
        for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            if (e->type == EEL_TYPE_GROUP) groups.push_back(e);
        std::vector<std::string> rows;
        for (const std::string& row : expected)
            if (row.rfind("RASTER ", 0) == 0) rows.push_back(row);
        // A preview is not a map of its own: the two maps either way.
        ASSERT_EQ(groups.size(), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            SCOPED_TRACE(rows[i].substr(0, 20));
            std::istringstream in(rows[i]);
            std::string kind;
            int32_t w = 0, h = 0;
            in >> kind >> w >> h;
            std::vector<std::string> lines;
            for (std::string l; in >> l;) lines.push_back(l);
            // The group holds the masked box, then the paste of the map's size and colours.
            const EEL_OBJECT* box = groups[i]->u.group.first;
            ASSERT_NE(box, nullptr);
            EXPECT_NE(EEL_FLAG_MSK(box->flags), 0u);
            EXPECT_NE(EEL_GROUP_MSK(groups[i]->u.group.groupFlags), 0u);
            const EEL_OBJECT* paste = box->next;
            ASSERT_NE(paste, nullptr);
            ASSERT_EQ(paste->type, EEL_TYPE_PASTE);
            ASSERT_NE(paste->u.paste.raster, nullptr);
            const Rast* r = static_cast<const Rast*>(OBJ_PrivateDataTrace(paste->u.paste.raster, VX_HERE));
            EXPECT_EQ(RSL_GetWidth(r), w);
            EXPECT_EQ(RSL_GetLength(r), h);
            const auto* colours = static_cast<const SEL_CLOR*>(paste->u.paste.colourTable);
            ASSERT_NE(colours, nullptr);
            EXPECT_EQ(colours->entries[1].red, 255);
            EXPECT_EQ(colours->entries[1].green, 0);
            // The pixels the generator's runs give, line by line.
            const auto got = RasterLines(paste->u.paste.raster);
            ASSERT_EQ(got.size(), lines.size());
            for (size_t k = 0; k < lines.size(); k++) EXPECT_EQ(got[k], lines[k]) << "line " << k;
            EXPECT_TRUE(Near(EEL_POINT{paste->u.paste.rect.x2, paste->u.paste.rect.y1},
                             Work(info, i == 0 ? 60.0 : 22.0, i == 0 ? 55.0 : 21.5)));
        }
    }
    // The 700-pixel run of index 3 in the 300-wide map: two lines of value 2 and 100 pixels.
    std::vector<std::string> expected;
    const std::string text = ReadAll(Make("rasters", &expected));
    ASSERT_FALSE(expected.empty());
    const std::string twos(300, '2');
    EXPECT_NE(expected[0].find(twos + " " + twos + " " + std::string(100, '2')), std::string::npos);
    // A palette above 256 entries, or a map larger than its file can fill, is refused and the
    // read goes on with the next map.
    const struct {
        const char* from;
        const char* to;
    } refusals[] = {{"\n1.0\n0.0\n4\n0\n0\n0\n", "\n1.0\n0.0\n300\n0\n0\n0\n"},
                    {"PXMAP\n0\n0\nmap\n300\n4\n", "PXMAP\n0\n0\nmap\n60000\n60000\n"}};
    for (const auto& r : refusals) {
        std::string bad = text;
        const size_t at = bad.find(r.from);
        ASSERT_NE(at, std::string::npos) << r.from;
        bad.replace(at, std::strlen(r.from), r.to);
        const std::string path = (dir_ / "refused.mi").string();
        std::ofstream(path, std::ios::binary) << bad;
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(path, &layer, &info), 0);
        int32_t pastes = 0;
        for (const EEL_OBJECT* e = Edit(layer)->root->u.group.first; e; e = e->next) pastes += e->type == EEL_TYPE_GROUP;
        EXPECT_EQ(pastes, 1) << r.to;
    }
}

TEST_F(MiRead, HatchSwitchOffTakesPatternOneAndBlocksGoBackOnFailure) {
    auto sys = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const int32_t was = sys.useVectorHatching;
    sys.useVectorHatching = 0;
    CFG_SetDefaults(CFG_SYSTEM, &sys, 0);
    const std::string path = Make("hatches");
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(path, &layer, &info), 0);
    std::vector<const EEL_OBJECT*> all;
    Collect(Edit(layer)->root->u.group.first, &all);
    const auto polygons = OfType(all, EEL_TYPE_POLYGON);
    ASSERT_FALSE(polygons.empty());
    EXPECT_EQ(polygons[0]->u.polygon.hatchStyle, 1u);
    sys.useVectorHatching = was;
    CFG_SetDefaults(CFG_SYSTEM, &sys, 0);
    // Every block of the fills' tables and pools goes back whichever one fails.
    const int32_t live = mi_LiveBlocksForTests();
    mi_FailAllocationForTests(0);
    ASSERT_EQ(Read(path, &layer, &info), 0);
    const int32_t blocks = mi_AllocationsForTests();
    for (int32_t n = 1; n <= blocks; n++) {
        mi_FailAllocationForTests(n);
        Read(path, &layer, &info);
        EXPECT_EQ(mi_LiveBlocksForTests(), live) << "block " << n;
    }
    mi_FailAllocationForTests(0);
}

TEST_F(MiRead, AllocationFailureAtEachBlockLeavesNone) {
    const std::string path = Make("parts");
    const int32_t live = mi_LiveBlocksForTests();
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    mi_FailAllocationForTests(0);
    ASSERT_EQ(Read(path, &layer, &info), 0);
    const int32_t blocks = mi_AllocationsForTests();
    ASSERT_GT(blocks, 10);
    for (int32_t n = 1; n <= blocks; n++) {
        mi_FailAllocationForTests(n);
        EXPECT_EQ(Read(path, &layer, &info), kMiNoMemory) << "block " << n;
        EXPECT_EQ(mi_LiveBlocksForTests(), live) << "block " << n;
    }
    mi_FailAllocationForTests(0);
}

}  // namespace
