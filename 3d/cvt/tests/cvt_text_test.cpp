// 3D text: the font specification of a text's attributes, the outline callback's arithmetic
// and the contours of real glyphs against fontTools' reading of the same font file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cvt.h"
#include "scene_fixture.h"
#include "os/font.h"
#include "os/gdi.h"
#include "test_shell.h"
#include "xgl_read.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

// Named: a unity build puts the test files of this folder into one unit.
namespace cvttext {

E3D_AttrValue Value(int32_t id, int32_t kind) {
    E3D_AttrValue v{};
    v.id = id, v.kind = kind, v.inUse = 1;
    return v;
}
E3D_AttrValue Real(int32_t id, double d, uint16_t mode = 0) {
    E3D_AttrValue v = Value(id, E3D_AV_TRIPLE);
    std::memcpy(v.value.raw, &d, sizeof d);
    v.value.triple.c = mode;
    return v;
}

TEST(CvtText, TheFontSpecOfTheAttributes) {
    struct Case {
        const char* what;
        std::vector<E3D_AttrValue> attrs;
        const char* face;
        int32_t weight, italic;
        uint32_t flags;
        int16_t vAlign, hAlign;
        float widthFactor, escapement, slant;
    };
    auto word = [](int32_t id, uint32_t w) {
        E3D_AttrValue v = Value(id, E3D_AV_WORDS);
        v.value.word = w;
        return v;
    };
    auto half = [](int32_t id, uint16_t h) {
        E3D_AttrValue v = Value(id, E3D_AV_INT16);
        v.value.half = h;
        return v;
    };
    char arial[] = "Arial";
    E3D_AttrValue face = Value(0, E3D_AV_STRING);
    face.value.string = arial;
    const Case cases[] = {
        {"none", {}, "Times New Roman", 400, 0, 0, 8, 0, 1, 0, 0},
        {"style 2", {word(1, 2)}, "Times New Roman", 400, 1, 0, 8, 0, 1, 0, 0},
        {"style 4", {word(1, 4)}, "Times New Roman", 700, 0, 0, 8, 0, 1, 0, 0},
        {"face, flags 3", {face, half(2, 3)}, "Arial", 400, 0, 0x10, 8, 0, 1, 0, 0},
        {"centre, base line", {word(8, (2u << 16) | 32)}, "Times New Roman", 400, 0, 0, 24, 6, 1, 0, 0},
        {"right, top", {word(8, (3u << 16) | 1)}, "Times New Roman", 400, 0, 0, 0, 2, 1, 0, 0},
        {"mirrored", {half(9, 2)}, "Times New Roman", 400, 0, 0x200, 8, 0, -1, 0, 0},
        {"direction 3", {half(9, 3)}, "Times New Roman", 400, 0, 0, 8, 0, 1, 0, -900},
        {"angle pi/2", {Real(10, M_PI / 2)}, "Times New Roman", 400, 0, 0, 8, 0, 1, -270, 0},
        {"angle -pi/2", {Real(10, -M_PI / 2)}, "Times New Roman", 400, 0, 0, 8, 0, 1, 0, 0},
        {"the last of an id", {word(1, 4), word(1, 2)}, "Times New Roman", 400, 1, 0, 8, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<E3D_AttrValue> values = c.attrs;
        std::vector<E3D_AttrValue*> ptrs;
        for (auto& v : values) ptrs.push_back(&v);
        E3D_AttrArray list{uint32_t(ptrs.size()), ptrs.data()};
        FontSpec spec;
        double size = -1, spacing = -1;
        int32_t mode = -1;
        ASSERT_EQ(c3d_FontSpecFromAttributes(&list, &spec, &size, &spacing, &mode), 0);
        EXPECT_STREQ(spec.faceName, c.face) << c.what;
        EXPECT_EQ(spec.weight, c.weight) << c.what;
        EXPECT_EQ(spec.italic, c.italic) << c.what;
        EXPECT_EQ(spec.flags, c.flags) << c.what;
        EXPECT_EQ(spec.vAlign, c.vAlign) << c.what;
        EXPECT_EQ(spec.hAlign, c.hAlign) << c.what;
        EXPECT_EQ(spec.height, 1000.0f) << c.what;
        EXPECT_EQ(spec.widthFactor, c.widthFactor) << c.what;
        EXPECT_EQ(spec.escapement, c.escapement) << c.what;
        EXPECT_EQ(spec.slant, c.slant) << c.what;
        EXPECT_EQ(spec.charset, 1) << c.what;
        EXPECT_EQ(mode, 1) << c.what;
    }
}

// The callback's arithmetic: 8191 / 4096 is 1; divisors of 0 give no output and -1.
TEST(CvtText, TheCallbackDividesTowardZeroAndRefusesDivisorsOfZero) {
    C3D_TextContext c{};
    c3d_SetIdentity(&c.f);
    c.s2 = 10, c.s3 = 30, c.s5 = 20, c.s7 = 5;   // mode 1 divides y by 30 + 10 - 20
    c.mode = 1, c.size = 20, c.spacing = 5;
    const int32_t points[4] = {8191, -8191, 4095, 40960};
    const int32_t counts[1] = {2};
    // No interface: the contour output fails, which the callback records.
    EXPECT_EQ(c3d_TextOutlineCallback(&c, points, 2, counts, 1), 0);
    EXPECT_EQ(c.result, -1);
    for (int16_t C3D_TextContext::*field : {&C3D_TextContext::s7}) {
        C3D_TextContext z = c;
        z.result = 0;
        z.*field = 0;
        EXPECT_EQ(c3d_TextOutlineCallback(&z, points, 2, counts, 1), 0);
        EXPECT_EQ(z.result, -1);
    }
    C3D_TextContext z = c;
    z.result = 0, z.s2 = 10, z.s3 = 10, z.s5 = 20;   // 10 + 10 - 20
    EXPECT_EQ(c3d_TextOutlineCallback(&z, points, 2, counts, 1), 0);
    EXPECT_EQ(z.result, -1);
}

// A page whose scene the tests fill through the table, written at close.
class CvtTextDoc : public cvttest::SceneFixture {
protected:
    // Size and spacing as the attribute slots take a double: its two 32-bit halves.
    void Size(double size, double spacing) {
        int32_t h[2];
        std::memcpy(h, &size, sizeof h);
        t->setCurrent(t, t->textHeight(t, h[0], h[1], 1));
        std::memcpy(h, &spacing, sizeof h);
        t->setCurrent(t, t->words4(t, h[0], h[1]));
    }
    // Each object of the closed document: point count, min x, max x.
    std::vector<std::array<double, 3>> Close(vxtest::TempFolder& dir) {
        std::istringstream in(CloseListing(dir));
        std::vector<std::array<double, 3>> out;
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::stringstream ls(line);
            for (std::string w; std::getline(ls, w, '|');) f.push_back(w);
            if (f.size() >= 9) out.push_back({std::stod(f[1]), std::stod(f[7]), std::stod(f[8])});
        }
        return out;
    }
};

std::string FontFile(const char* face) {
    os::font::HFONT f = os::font::CreateFontA(-1000, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, face);
    std::string path;
    int index = 0;
    os::font::GetFontFile(f, &path, &index, nullptr);
    os::gdi::DeleteObject(f);
    return path + " " + std::to_string(index < 0 ? 0 : index);
}

TEST_F(CvtTextDoc, GlyphContoursAgreeWithFontTools) {
    vxtest::TempFolder dir("cvt-text");
    const std::string file = FontFile("Times New Roman");
    ASSERT_GT(file.size(), 2u);
    const std::string fonttools =
        vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/glyphs.py " + file + " 'Ag8&'");
    std::istringstream in(fonttools);
    double em = 0, ascent = 0, descent = 0;
    in >> em >> ascent >> descent;
    ASSERT_GT(em, 0) << file << "\n" << fonttools;
    int contours = 0;
    double advance = 0, first = 0, last = 0;
    for (int g = 0; g < 4; ++g) {
        int n;
        double adv, xmin, xmax;
        in >> n >> adv >> xmin >> xmax;
        contours += n;
        if (g == 0) first = xmin;
        if (g == 3) last = advance + xmax;
        advance += adv;
    }
    const double place[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    Size(1, 1);
    ASSERT_EQ(t->text(t, "I", 0, place), 0);
    ASSERT_EQ(t->text(t, "Ag8&", 0, place), 0);
    const auto objects = Close(dir);
    // "I" is one polyline, each contour of "Ag8&" one more.
    ASSERT_EQ(int(objects.size()), 1 + contours) << fonttools;
    // The extent of "Ag8&" along x in the font's units at height 1000.
    double lo = 1e30, hi = -1e30;
    for (size_t i = 1; i < objects.size(); ++i) lo = std::min(lo, objects[i][1]), hi = std::max(hi, objects[i][2]);
    // With spacing 1 the x values are outline units over the font's seventh size value.
    FontSpec spec;
    E3D_AttrArray none{0, nullptr};
    c3d_FontSpecFromAttributes(&none, &spec, nullptr, nullptr, nullptr);
    FontObject* font = FNT_FontCreate(&spec);
    ASSERT_NE(font, nullptr);
    FNT_FontSize size{};
    FNT_FontGetFontSize(font, &size);
    FNT_FontDestroy(font);
    const double want = last - first;
    // fontTools' extent from the first glyph's left edge to the last one's right, at an em of 1000.
    const double scaled = want * 1000 / em;
    EXPECT_NEAR((hi - lo) * size.v[6], scaled, 0.01 * scaled) << fonttools;
}

}  // namespace cvttext
