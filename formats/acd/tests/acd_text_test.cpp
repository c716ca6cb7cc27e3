// TEXT, ATTDEF and ATTRIB through the DXF reader against where ezdxf places them: each text's
// position, height, rotation, justification and mirror, attributes inside their insert's
// groups (once per MINSERT cell) under $ATTMODE, and texts that are not drawn.
#include "acd_test_env.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "entities/acd_bodies.h"
#include "entities/acd_text.h"
#include "vx/flr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using acdtest::HaveEzdxf;

using acdtest::Shell;

// Compares the text elements that the DXF reader leaves in an edit layer with the rows
// ezdxf_text.py prints for the drawings it writes. Texts::Read loads a drawing, flattens the
// element tree into texts_ and lines_, and takes scale and offset from a reference line, so that X
// and Y turn layer points back into drawing coordinates. The tests then look up the text for each
// row and check its place and its parameters. The collected pointers lead into the layer's tree
// and hold only until the next Read, which destroys the page.
struct Placed {
    EEL_OBJECT* e;
    EEL_OBJECT* top;   // the element's outermost group; NULL at the top level
};

// top is null at the top level, so the first group entered becomes the top of everything below it
// and deeper groups pass it on. A text in group B inside group A gets A.
void CollectTexts(EEL_OBJECT* first, EEL_OBJECT* top, std::vector<Placed>& texts, std::vector<EEL_OBJECT*>& lines) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        const int cls = EGF_GetObjectClass(e);
        if (cls == EEL_CLASS_TEXT) texts.push_back({e, top});
        if (cls == EEL_CLASS_LINE) lines.push_back(e);
        if (cls == EEL_CLASS_GROUP) CollectTexts(e->u.group.first, top ? top : e, texts, lines);
    }
}

// g must be a group, as its member list is read without a check. Nested groups are searched too,
// because a block's line may lie deeper than the attribute.
bool HoldsLine(EEL_OBJECT* g) {
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
        const int cls = EGF_GetObjectClass(e);
        if (cls == EEL_CLASS_LINE || (cls == EEL_CLASS_GROUP && HoldsLine(e))) return true;
    }
    return false;
}

class Texts : public acdtest::Engine {
protected:
    int32_t Read(const std::string& path) {
        layer_ = NewLayer();
        if (!layer_) return -9999;
        const int32_t r = acdtest::ReadDxfFile(layer_, path);
        // The old entries point into the page that NewLayer has just destroyed, so both lists are
        // emptied even when the read failed.
        texts_.clear();
        lines_.clear();
        EEL_EDTDESC* d = Edit(layer_);
        if (d && d->root) CollectTexts(d->root->u.group.first, nullptr, texts_, lines_);
        // The reference line (0, 0) - (200, 100) is the first line at the top level.
        for (EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next)
            if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) {
                const MPL_Point a = e->u.line.start, b = e->u.line.end;
                // If the line ran from x = 1000 to x = 21000 in the layer, kx_ would be 100 and a
                // point at x = 6000 would read back as 50. ky_ has its own sign, so a flipped y
                // axis comes out right as well.
                ox_ = a.x, oy_ = a.y, kx_ = (b.x - a.x) / 200.0, ky_ = (b.y - a.y) / 100.0;
                break;
            }
        return r;
    }
    double X(const MPL_Point& p) const { return (p.x - ox_) / kx_; }
    double Y(const MPL_Point& p) const { return (p.y - oy_) / ky_; }
    // One layer unit measured in drawing units. Positions are rounded to layer units, so the
    // tolerances are multiples of this.
    double Unit() const { return 1.0 / fabs(kx_); }
    // The results point into texts_ and are void after the next Read. Elements with a null string
    // are passed over, since comparing a std::string with null is undefined.
    std::vector<const Placed*> Named(const std::string& s) const {
        std::vector<const Placed*> out;
        for (const Placed& t : texts_)
            if (t.e->u.text.text && s == t.e->u.text.text) out.push_back(&t);
        return out;
    }
    OBJ_Object* layer_ = nullptr;
    std::vector<Placed> texts_;
    std::vector<EEL_OBJECT*> lines_;
    double ox_ = 0, oy_ = 0, kx_ = 1, ky_ = 1;
};

struct Want {
    std::string kind, file, text;
    double x = 0, y = 0, height = 0, rotation = 0;
    int h = 0, v = 0, generation = 0;
};

// Maps the horizontal and vertical alignment of a row to the code in the low seven bits of
// textFlags: (1, 2) gives 17. A pair that is not listed gives -1, which those bits can never
// equal, so the comparison fails instead of passing by chance.
int Justification(int h, int v) {
    static const std::map<std::pair<int, int>, int> codes = {{{0, 0}, 24}, {{1, 0}, 25}, {{2, 0}, 26},
                                                             {{3, 0}, 27}, {{4, 0}, 20}, {{5, 0}, 29},
                                                             {{0, 3}, 0},  {{1, 2}, 17}, {{2, 1}, 10}};
    auto it = codes.find({h, v});
    return it == codes.end() ? -1 : it->second;
}

TEST_F(Texts, PlacedWhereEzdxfPutsThemWithAttributesInTheirInsertsGroups) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-text";
    std::filesystem::create_directories(folder);
    std::istringstream rows(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_text.py text " + folder));
    std::map<std::string, std::vector<Want>> byFile;
    std::string line;
    // Rows are parsed line by line because they differ in length: a NONE row stops after the text,
    // and reading numbers from it would eat into the next row.
    while (std::getline(rows, line)) {
        std::istringstream in(line);
        Want w;
        in >> w.kind >> w.file >> w.text;
        if (w.kind != "NONE") in >> w.x >> w.y >> w.height >> w.rotation >> w.h >> w.v >> w.generation;
        byFile[w.file].push_back(w);
    }
    // Also catches a script that failed and printed nothing, which would leave the loop below
    // without work.
    ASSERT_EQ(byFile.size(), 5u);
    for (const auto& [file, wants] : byFile) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Read(folder + "/" + file), 0) << Log();
        std::map<std::string, int> seen;
        for (const Want& w : wants) {
            SCOPED_TRACE(w.text);
            if (w.kind == "NONE") {
                // Searched as a part of each string, so the text is also found if it was drawn
                // with something around it.
                for (const Placed& t : texts_)
                    EXPECT_EQ(strstr(t.e->u.text.text ? t.e->u.text.text : "", w.text.c_str()), nullptr);
                continue;
            }
            const std::vector<const Placed*> named = Named(w.text);
            // Several elements may carry the same string, such as the attributes of a MINSERT's
            // cells, so the position decides which one belongs to this row.
            const Placed* hit = nullptr;
            for (const Placed* t : named)
                if (fabs(X(t->e->u.text.anchor) - w.x) <= 1.5 * Unit() && fabs(Y(t->e->u.text.anchor) - w.y) <= 1.5 * Unit())
                    hit = t;
            ASSERT_NE(hit, nullptr) << named.size() << " texts of that string; expected at " << w.x << " " << w.y
                                    << (named.empty() ? std::string() : " found at " + std::to_string(X(named[0]->e->u.text.anchor)) + " " + std::to_string(Y(named[0]->e->u.text.anchor)));
            ++seen[w.text];
            const EEL_TextParms& q = hit->e->u.text.parms;
            // The style font's size correction scales the drawing's height.
            double k = 1.0;
            acd_AdjustFontSize(q.fontName, &k, nullptr, nullptr, 1, q.charset);
            // Heights are stored in steps of 4096 layer units: with ky_ at 2048, a value of 1.25
            // is 2.5 drawing units. One percent is allowed.
            EXPECT_NEAR(q.height.value * 4096.0 / fabs(ky_), w.height * k, w.height * k * 0.01);
            // A mirror in y is the same text as one in x turned by half a turn, the form the
            // page fit's scaling keeps; both sides are compared in that form.
            int mirror = int((q.textFlags >> 7) & 3), wantMirror = w.generation == 2 ? 1 : (w.generation == 4 ? 2 : 0);
            int rotation = q.angle, want = int(lround(w.rotation * 10));
            // A y mirror at 300 tenths of a degree becomes an x mirror at 2100. With both bits
            // set, the mirror vanishes and only the half turn is left.
            if (mirror & 2) mirror ^= 3, rotation += 1800;
            if (wantMirror & 2) wantMirror ^= 3, want += 1800;
            // The remainder of a negative number is negative in C++, so 3600 is added and the
            // remainder taken again. Taking the shorter way round makes 3599 and 0 one tenth of a
            // degree apart, not 3599.
            const int turn = ((rotation - want) % 3600 + 3600) % 3600;
            EXPECT_LE(std::min(turn, 3600 - turn), 1) << q.angle;
            EXPECT_EQ(mirror, wantMirror);
            EXPECT_EQ(int(q.textFlags & 0x7F), Justification(w.h, w.v));
            if (w.kind == "ATTRIB") {
                // The attribute joins its insert: inside a group that also holds the block's line.
                ASSERT_NE(hit->top, nullptr);
                EXPECT_TRUE(HoldsLine(hit->top));
            } else {
                EXPECT_EQ(hit->top, nullptr);
            }
            if (w.text == "OBLIQUE") EXPECT_NE(q.slant, 0);
            if (w.text == "WIDE") {
                // Measured against LEFT, so that the scale of the drawing cancels out and the
                // width factor of 0.8 remains.
                const auto left = Named("LEFT");
                ASSERT_EQ(left.size(), 1u);
                EXPECT_NEAR(q.width.value / left[0]->e->u.text.parms.width.value, 0.8, 1e-6);
            }
            if (w.text == "FIT") {
                // A fit text spans its two points (50, 30) and (90, 35).
                const EEL_MER& m = hit->e->u.text.mer;
                // The distance between the two points is about 40.31 drawing units, and 3 percent,
                // about 1.2, is allowed.
                EXPECT_NEAR(double(m.x2) - double(m.x1), hypot(40, 5) * fabs(kx_), 0.03 * hypot(40, 5) * fabs(kx_));
            }
        }
        for (const Want& w : wants)
            if (w.kind != "NONE") {
                int expected = 0;
                // Counts the rows with this string, so a text drawn twice fails here although each
                // row found its match above.
                for (const Want& o : wants) expected += o.kind != "NONE" && o.text == w.text;
                EXPECT_EQ(int(Named(w.text).size()), expected) << w.text;
            }
        // Blank texts draw nothing.
        for (const Placed& t : texts_) EXPECT_EQ(acd_IsBlankText(t.e->u.text.text, 0), 0);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

TEST_F(Texts, ManyAttributesInSeveralStylesEachDrawnAtTheirPoint) {
    // The font sizes of a style are looked up once per read, not once per text: the texts
    // still land where ezdxf puts them, with the height their style's font gives.
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-many";
    std::filesystem::create_directories(folder);
    std::istringstream rows(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_text.py many " + folder));
    std::vector<Want> wants;
    std::string line;
    while (std::getline(rows, line)) {
        std::istringstream in(line);
        Want w;
        in >> w.kind >> w.text >> w.x >> w.y;
        wants.push_back(w);
    }
    ASSERT_EQ(wants.size(), 1600u);
    ASSERT_EQ(Read(folder + "/many.dxf"), 0) << Log();
    // A later text replaces an earlier one with the same string, so the rows need strings of their
    // own.
    std::map<std::string, const Placed*> byText;
    for (const Placed& t : texts_)
        if (t.e->u.text.text) byText[t.e->u.text.text] = &t;
    std::map<std::string, double> heightOfFont;
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        auto it = byText.find(w.text);
        ASSERT_NE(it, byText.end());
        const EEL_OBJECT* e = it->second->e;
        EXPECT_NEAR(X(e->u.text.anchor), w.x, 1.5 * Unit());
        EXPECT_NEAR(Y(e->u.text.anchor), w.y, 1.5 * Unit());
        const EEL_TextParms& q = e->u.text.parms;
        double k = 1.0;
        acd_AdjustFontSize(q.fontName, &k, nullptr, nullptr, 1, q.charset);
        // The drawing's height is 0.5 for all rows; k brings in the font's correction, and 0.005 *
        // k is one percent of the result.
        EXPECT_NEAR(q.height.value * 4096.0 / fabs(ky_), 0.5 * k, 0.005 * k);
        // Every text of one font has one height.
        auto [h, fresh] = heightOfFont.emplace(q.fontName, q.height.value);
        // The first text of a font sets the height and later ones must equal it exactly, which is
        // stricter than the one percent above.
        if (!fresh) EXPECT_EQ(h->second, q.height.value);
    }
    // With a single font, a height looked up for the wrong style could go unnoticed.
    EXPECT_GE(heightOfFont.size(), 2u);
    std::filesystem::remove_all(folder);
}

} // namespace
