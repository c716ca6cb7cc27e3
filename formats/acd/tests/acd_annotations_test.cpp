// MTEXT, LEADER, MLINE and TOLERANCE through the DXF reader against what ezdxf makes of the
// same entities (or hand-written drawings), attributes of inserts nested in blocks, and
// tables and proxy graphics fed by a scripted reader.
#include "acd_test_env.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_dwg_readers.h"
#include "driver/acd_entries.h"
#include "entities/acd_annotations.h"
#include "entities/acd_bodies.h"
#include "entities/acd_text.h"
#include "vx/flr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace {

using acdtest::HaveEzdxf;
using acdtest::Shell;

// One object of the loaded layer and the group it was found in. Both pointers lead into the
// layer's own tree and nothing is copied. The parent is what separates the reference line, which
// lies at the top level, from the lines that annotations draw inside their groups.
struct Found {
    EEL_OBJECT* e;
    EEL_OBJECT* parent;   // the group holding it; NULL at the top level
};

// Walks the sibling list in drawing order and descends into a group right after recording it, so
// each class's list keeps drawing order and index 0 is the first one drawn. A line L followed by a
// group G holding a text T gives LINE {L, NULL}, GROUP {G, NULL} and TEXT {T, G}.
void Collect(EEL_OBJECT* first, EEL_OBJECT* parent, std::map<int, std::vector<Found>>& out) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        const int cls = EGF_GetObjectClass(e);
        out[cls].push_back({e, parent});
        if (cls == EEL_CLASS_GROUP) Collect(e->u.group.first, e, out);
    }
}

// The ends are in the order they were drawn in, and that order is not promised. Checks that
// compare segments therefore accept both directions or use absolute differences.
struct Segment {
    double x1, y1, x2, y2;
};

// Loads a drawing into a new layer, sorts its objects by class and works out how to turn stored
// coordinates back into drawing units. The tests then check found_, Segments() and Texts() in the
// units their DXF text uses. A test's drawing needs the line (0, 0) - (200, 100) at the top level,
// ahead of other top-level lines, for X() and Y() to mean anything.
class Annotations : public acdtest::Engine {
protected:
    // Gives the reader's own result, or -9999 when no layer could be made. Gather() runs after a
    // failed read too, so found_ describes this load and not the one before it.
    int32_t Read(const std::string& path) {
        layer_ = NewLayer();
        if (!layer_) return -9999;
        const int32_t r = acdtest::ReadDxfFile(layer_, path);
        Gather();
        return r;
    }
    // Must follow each load, because it drops the pointers into the former layer. If the new layer
    // has no top-level line, the old origin and scale stay as they were.
    void Gather() {
        found_.clear();
        EEL_EDTDESC* d = Edit(layer_);
        if (d && d->root) Collect(d->root->u.group.first, nullptr, found_);
        // The reference line (0, 0) - (200, 100) is the first line at the top level.
        for (const Found& f : found_[EEL_CLASS_LINE])
            if (!f.parent) {
                const MPL_Point a = f.e->u.line.start, b = f.e->u.line.end;
                // Two known points give the origin and the scale of each axis. If the line's
                // stored x runs from 1000 to 801000, kx_ is 4000 and X(121000) is 30. When the
                // stored y axis points the other way ky_ comes out negative, and Y() still gives
                // drawing units.
                ox_ = a.x, oy_ = a.y, kx_ = (b.x - a.x) / 200.0, ky_ = (b.y - a.y) / 100.0;
                break;
            }
    }
    double X(double x) const { return (x - ox_) / kx_; }
    double Y(double y) const { return (y - oy_) / ky_; }
    // The length of one stored unit in drawing units. A tolerance of 1.5 * Unit() thus allows one
    // and a half stored units of rounding, whatever scale the load chose. The absolute value keeps
    // it positive on a mirrored axis.
    double Unit() const { return 1.0 / fabs(kx_); }
    // Every drawn segment other than the reference line, in drawing units.
    std::vector<Segment> Segments() {
        std::vector<Segment> out;
        // Lines at the top level are left out, which is how the reference line is dropped; a LINE
        // entity drawn directly at the top level would be left out as well. Polylines below are
        // taken at whatever level they lie.
        for (const Found& f : found_[EEL_CLASS_LINE])
            if (f.parent)
                out.push_back({X(f.e->u.line.start.x), Y(f.e->u.line.start.y), X(f.e->u.line.end.x), Y(f.e->u.line.end.y)});
        for (const Found& f : found_[EEL_CLASS_POLYLINE]) {
            const EEL_POLYLINE& p = f.e->u.polyline;
            // Written as i + 1 < pointCount because pointCount - 1 would wrap round to a huge
            // number for an empty polyline. Four points give three segments, and the path is not
            // closed back to its first point.
            for (uint32_t i = 0; i + 1 < p.pointCount; ++i)
                out.push_back({X(p.points[i].x), Y(p.points[i].y), X(p.points[i + 1].x), Y(p.points[i + 1].y)});
        }
        return out;
    }
    std::vector<EEL_OBJECT*> Texts() {
        std::vector<EEL_OBJECT*> out;
        for (const Found& f : found_[EEL_CLASS_TEXT]) out.push_back(f.e);
        return out;
    }
    // Removes what differs between a plain text and the runs drawn from it: wrapping turns spaces
    // into row changes, and a stack draws "1/2" as the two runs "1" and "2", which join to "12".
    // The cast matters because isspace is undefined for negative char values.
    static std::string Squeezed(const std::string& s) {
        std::string out;
        for (char c : s)
            if (!isspace(static_cast<unsigned char>(c)) && c != '/' && c != '^') out += c;
        return out;
    }
    OBJ_Object* layer_ = nullptr;
    std::map<int, std::vector<Found>> found_;
    double ox_ = 0, oy_ = 0, kx_ = 1, ky_ = 1;
};

std::map<int, std::string> Rows(const std::string& command, const std::string& folder, const char* kind) {
    std::map<int, std::string> rows;
    std::istringstream in(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_annotations.py " + command + " " + folder));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string k;
        int n = 0;
        l >> k >> n;
        if (k != kind) continue;
        std::string rest;
        std::getline(l, rest);
        // Takes off just the one separating space, so that blanks which belong to the text itself
        // are kept.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        // Relies on C++17 evaluating the right side of += before the left. count(n) is then still
        // 0 for the first line of a number; were rows[n] evaluated first, it would create the
        // entry and that first line would begin with a stray line feed.
        rows[n] += rows.count(n) ? "\n" + rest : rest;
    }
    return rows;
}

TEST_F(Annotations, MTextRunsJoinToEzdxfsPlainTextWithStacksUnderlinesAndAttachment) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-mtext";
    std::filesystem::create_directories(folder);
    const std::map<int, std::string> plain = Rows("mtext", folder, "MTEXT");
    ASSERT_EQ(plain.size(), 19u);
    for (const auto& [n, text] : plain) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Read(folder + "/mtext-" + std::to_string(n) + ".dxf"), 0) << Log();
        const std::vector<EEL_OBJECT*> texts = Texts();
        ASSERT_FALSE(texts.empty());
        std::string joined;
        for (EEL_OBJECT* t : texts) joined += t->u.text.text;
        // ezdxf reads "^2" of a stacked "1^2" as a caret code; the runs are checked below.
        if (n != 6) EXPECT_EQ(Squeezed(joined), Squeezed(text)) << joined;
        // Every run of an MTEXT is inside the entity's group.
        for (const Found& f : found_[EEL_CLASS_TEXT]) EXPECT_NE(f.parent, nullptr);
        // The width of the run's box in stored units, so it can be compared directly with the ends
        // of lines and with anchors, without going through X().
        const auto width = [](EEL_OBJECT* t) { return double(t->u.text.mer.x2) - double(t->u.text.mer.x1); };
        auto named = [&](const char* s) -> EEL_OBJECT* {
            for (EEL_OBJECT* t : texts)
                if (strcmp(t->u.text.text, s) == 0) return t;
            return nullptr;
        };
        std::vector<EEL_OBJECT*> lines;
        for (const Found& f : found_[EEL_CLASS_LINE])
            if (f.parent) lines.push_back(f.e);
        // Drawings 5 and 6 stack "1" over "2", with a bar and without one. The anchors are only
        // required to differ in y, not to differ in a given direction, because the stored y axis
        // may be mirrored.
        if (n == 5 || n == 6) {
            EEL_OBJECT* upper = named("1");
            EEL_OBJECT* lower = named("2");
            ASSERT_NE(upper, nullptr);
            ASSERT_NE(lower, nullptr);
            EXPECT_NE(upper->u.text.anchor.y, lower->u.text.anchor.y);
            if (n == 6) {
                EXPECT_TRUE(lines.empty()) << "a \"^\" stack draws no bar";
            } else {
                ASSERT_EQ(lines.size(), 1u);
                const double bar = fabs(double(lines[0]->u.line.end.x) - double(lines[0]->u.line.start.x));
                const double wide = std::max(width(upper), width(lower));
                // The bar is a quarter of a character width shorter than the wider of the two
                // parts. With a character width of 2 the quarter is 0.25 * 2 * 4096 = 2048 stored
                // units, and the bar may miss wide - 2048 by 1026.
                const double quarter = 0.25 * upper->u.text.parms.width.value * 4096.0;
                EXPECT_LT(bar, wide);
                EXPECT_NEAR(bar, wide - quarter, 0.5 * quarter + 2);
            }
        }
        if (n == 2 || n == 18) {
            // The underline spans "under" and ends there (at \l, or at the closing brace).
            EEL_OBJECT* under = named("under");
            ASSERT_NE(under, nullptr);
            ASSERT_EQ(lines.size(), 1u);
            // The line may be stored from either end, so its left and right are sorted out first.
            // The underline has to begin at the run's anchor and be as wide as the run's box, give
            // or take 5 %; a line carried on past the closing code would fail this.
            const double a = std::min(lines[0]->u.line.start.x, lines[0]->u.line.end.x);
            const double b = std::max(lines[0]->u.line.start.x, lines[0]->u.line.end.x);
            EXPECT_NEAR(a, under->u.text.anchor.x, 2);
            EXPECT_NEAR(b - a, width(under), 0.05 * width(under) + 2);
            EXPECT_EQ(lines[0]->u.line.start.y, lines[0]->u.line.end.y);
        }
        if (n == 8) {
            // Wrapped at a width of 12: several lines, none much wider than the rectangle.
            std::map<int64_t, std::pair<double, double>> rows;
            for (EEL_OBJECT* t : texts) {
                // Runs that share an anchor y are one row. The range starts inverted, 1e300 to
                // -1e300, so the first run sets both ends; try_emplace leaves a row that exists
                // already untouched, and later runs just widen it.
                auto& r = rows.try_emplace(t->u.text.anchor.y, 1e300, -1e300).first->second;
                r.first = std::min(r.first, double(t->u.text.mer.x1));
                r.second = std::max(r.second, double(t->u.text.mer.x2));
            }
            EXPECT_GE(rows.size(), 3u);
            // A row may be up to 20 % wider than the wrapping width: 12 * 1.2 = 14.4 drawing
            // units.
            for (const auto& [y, r] : rows) EXPECT_LE((r.second - r.first) * Unit(), 12 * 1.2) << y;
        }
        if (n >= 9 && n <= 17) {
            // Attachment 1-9: the text's box sits on the insertion point (50, 50) as the point says.
            const int point = n - 8;
            double x1 = 1e300, x2 = -1e300, y1 = 1e300, y2 = -1e300;
            for (EEL_OBJECT* t : texts) {
                x1 = std::min(x1, X(t->u.text.mer.x1)), x2 = std::max(x2, X(t->u.text.mer.x2));
                // Both box edges go into the minimum and the maximum, since a mirrored y axis
                // makes y1 the upper edge in one load and the lower edge in another.
                y1 = std::min({y1, Y(t->u.text.mer.y1), Y(t->u.text.mer.y2)});
                y2 = std::max({y2, Y(t->u.text.mer.y1), Y(t->u.text.mer.y2)});
            }
            // Points count along rows of three from the top left. Drawing 14 has point 6, so col =
            // 5 % 3 = 2 and row = 5 / 3 = 1: the right edge x2 and the middle of the height must
            // both lie at 50.
            const int col = (point - 1) % 3, row = (point - 1) / 3;
            const double hx = col == 0 ? x1 : col == 1 ? (x1 + x2) / 2 : x2;
            const double vy = row == 0 ? y2 : row == 1 ? (y1 + y2) / 2 : y1;
            EXPECT_NEAR(hx, 50, 1.0) << x1 << " " << x2;
            EXPECT_NEAR(vy, 50, 1.6) << y1 << " " << y2;
        }
    }
    std::filesystem::remove_all(folder);
}

// A minimal R2000 (or other version) drawing around some entity text.
std::string Drawing(const std::string& version, const std::string& header, const std::string& entities) {
    // Both inserts are whole pairs of a group code line and a value line, each ending in a line
    // feed; a missing one would shift every pair after it. The reference line comes before the
    // given entities so that Gather() meets it first. Tests that need tables or blocks insert them
    // before the ENTITIES section, which they find by its text.
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n" + header +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n200\n21\n100\n" + entities +
           "0\nENDSEC\n0\nEOF\n";
}

// The stream is a temporary destroyed at the end of its statement, so the file is flushed and
// closed before its path reaches the reader. Writing to a name used before replaces that file.
std::string Write(const std::string& name, const std::string& text) {
    const std::string path = acdtest::SharedDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST_F(Annotations, MTextCodesOfTheDrawingVersion) {
    // \T below 0.75 keeps tracking 1.0; \p of an R2000 drawing is text from its letter on.
    const std::string mtext = "0\nMTEXT\n8\n0\n10\n20\n20\n60\n40\n2.5\n1\nA{\\T0.5;B}{\\T2;C}Pa\\pi2;ra\n";
    ASSERT_EQ(Read(Write("mtext-codes.dxf", Drawing("AC1015", "", mtext))), 0) << Log();
    std::string joined;
    std::map<std::string, EEL_OBJECT*> runs;
    for (EEL_OBJECT* t : Texts()) joined += t->u.text.text, runs[t->u.text.text] = t;
    // The R2000 drawing loses just the backslash of "\pi2;ra" and shows the rest, "pi2;ra". The
    // runs "A", "B", "C" and "Pa" come before it.
    EXPECT_EQ(joined, "ABCPapi2;ra");
    // Asserted before the map is indexed: operator[] on a missing run would insert a null pointer,
    // and the next line would read through it.
    ASSERT_TRUE(runs.count("B") && runs.count("C"));
    EXPECT_EQ(runs["B"]->u.text.parms.extra1.value, 0.0);
    EXPECT_GT(runs["C"]->u.text.parms.extra1.value, 0.0);
    // An R2004 drawing reads \p as indents and tab stops: first line at 1 + 2, the tab to 5.
    const std::string tabs = "0\nMTEXT\n8\n0\n10\n20\n20\n60\n40\n0.5\n1\n\\pi1,l2,t5,10;A^IB\n";
    ASSERT_EQ(Read(Write("mtext-tabs.dxf", Drawing("AC1018", "", tabs))), 0) << Log();
    std::map<std::string, EEL_OBJECT*> placed;
    for (EEL_OBJECT* t : Texts()) placed[t->u.text.text] = t;
    ASSERT_TRUE(placed.count("A") && placed.count("B"));
    // The text is inserted at x = 20. The first line starts at 20 + 1 + 2 = 23, and the tab stop
    // of 5 counts from the insertion point, giving 25; counted from the indented start it would be
    // 28.
    EXPECT_NEAR(X(placed["A"]->u.text.anchor.x), 23, 1e-3);
    EXPECT_NEAR(X(placed["B"]->u.text.anchor.x), 25, 1e-3);
    // Blank texts: formatting codes alone draw nothing.
    EXPECT_EQ(acd_MTextIsBlank("{\\H2x;\\C1;}  \\P"), 1);
    EXPECT_EQ(acd_MTextIsBlank("\\L"), 1);
    // One drawn character is enough to make a text non-blank. The stack and the \U+ escape begin
    // with a backslash like a formatting code, yet they put characters on the page and so count as
    // text.
    EXPECT_EQ(acd_MTextIsBlank("{\\H2x;x}"), 0);
    EXPECT_EQ(acd_MTextIsBlank("\\S1/2;"), 0);
    EXPECT_EQ(acd_MTextIsBlank("\\U+00B0"), 0);
}

// One MTEXT of height 1 at (20, 60) wrapped at `width` (0: none).
std::string OneMText(const std::string& text, double width) {
    // Group 41 is left out for a width of 0, so the entity then carries no wrapping width at all.
    // to_string writes six decimals, far finer than the 2 % steps the wrapping cases depend on.
    std::string e = "0\nMTEXT\n8\n0\n10\n20\n20\n60\n40\n1\n";
    if (width > 0) e += "41\n" + std::to_string(width) + "\n";
    return Drawing("AC1015", "", e + "1\n" + text + "\n");
}

TEST_F(Annotations, MTextWrapsAtItsWidthWithNonBreakingSpacesAndTheBreakLookAhead) {
    // The drawn widths of the words, in drawing units.
    std::map<std::string, double> width;
    for (const char* word : {"AAAA", "BBBB", "AAAA BBBB"}) {
        ASSERT_EQ(Read(Write("mtext-word.dxf", OneMText(word, 0))), 0) << Log();
        const std::vector<EEL_OBJECT*> t = Texts();
        ASSERT_EQ(t.size(), 1u);
        width[word] = (double(t[0]->u.text.mer.x2) - double(t[0]->u.text.mer.x1)) * Unit();
        ASSERT_GT(width[word], 0);
    }
    // The width of " BBBB" with its leading space, found as the difference of two drawn widths.
    // The space is never measured alone, as a text of one space might give no run to measure.
    const double spaced = width["AAAA BBBB"] - width["AAAA"];
    // The row (anchor y) of every drawn run.
    auto rows = [&](const std::string& text, double w) {
        // Gives the baseline of each run, keyed by its text. The read is checked with EXPECT
        // because ASSERT returns without a value, which a function that gives back a map cannot
        // do.
        std::map<std::string, double> out;
        EXPECT_EQ(Read(Write("mtext-wrap.dxf", OneMText(text, w))), 0) << Log();
        for (EEL_OBJECT* t : Texts()) out[t->u.text.text] = Y(t->u.text.anchor.y);
        return out;
    };
    struct Case {
        const char* text;
        double width;
        bool sameRow;   // whether "BBBB" (or " BBBB") stays on the row of "AAAA"
        // The run to look for. It also picks the check: "AAAA BBBB" must be present as one run,
        // "BBBB CC" is split into its two words, and any other value uses the sameRow comparison.
        const char* second;
    };
    // The widths are built from measured words so that the cases hold whatever font is found. If
    // "AAAA" were 4 wide and " BBBB" 5, the first two cases would wrap at 8.9 and 8.5: the 9 wide
    // text still fits the first and breaks in the second.
    const Case cases[] = {
        // A word of the same run fits with 6 % of its width to spare.
        {"AAAA BBBB", width["AAAA"] + 0.98 * spaced, true, "AAAA BBBB"},
        {"AAAA BBBB", width["AAAA"] + 0.90 * spaced, false, "BBBB"},
        // The next item after a run is looked at without that tolerance: it goes down.
        {"AAAA{\\C1;BBBB}", width["AAAA"] + 0.98 * width["BBBB"], false, "BBBB"},
        {"AAAA{\\C1;BBBB}", width["AAAA"] + 1.02 * width["BBBB"], true, "BBBB"},
        // A non-breaking space keeps the next run's first word on the line, not the rest.
        {"AAAA\\~BBBB CC", width["AAAA"] + 0.5 * spaced, true, "BBBB CC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        std::map<std::string, double> r = rows(c.text, c.width);
        if (std::string(c.second) == "AAAA BBBB") {
            EXPECT_EQ(r.count("AAAA BBBB"), 1u);
            continue;
        }
        if (std::string(c.second) == "BBBB CC") {
            ASSERT_TRUE(r.count("AAAA") && r.count("BBBB") && r.count("CC")) << r.size();
            EXPECT_NEAR(r["BBBB"], r["AAAA"], 1e-6);
            // Lower rows have smaller y. Half a unit, for a text of height 1, is far more than
            // rounding and less than a line's spacing, so it tells a new row from a small shift.
            EXPECT_LT(r["CC"], r["AAAA"] - 0.5);
            continue;
        }
        ASSERT_TRUE(r.count("AAAA") && r.count("BBBB")) << r.size();
        if (c.sameRow) EXPECT_NEAR(r["BBBB"], r["AAAA"], 1e-6);
        else EXPECT_LT(r["BBBB"], r["AAAA"] - 0.5);
    }
}

TEST_F(Annotations, MTextMeasureGivesTheLineWidthAsLaidOut) {
    // The measure is called directly here, with no drawing loaded. Both the text parameters and
    // the state carry the height 2.0. The state's rectWidth stays 0 until the wrapping checks set
    // it, so the checks before those see no wrapping and must stay ahead of them.
    EEL_TextParms block{};
    snprintf(block.fontName, sizeof block.fontName, "%s", "Arial");
    block.charset = 1;
    block.height.value = 2.0;
    block.width.value = 1.0;
    AcdMTextState state{};
    state.height = 2.0;
    auto measure = [&](const char* text, int32_t fromStart = 1, int32_t trim = 0) {
        return acd_MTextMeasure(&state, &block, nullptr, 1, text, int32_t(strlen(text)), fromStart, trim);
    };
    const double a = measure("AB"), ab = measure("AB CD"), spaced = measure("AB   ");
    ASSERT_GT(a, 0);
    EXPECT_GT(ab, a);
    // Trailing spaces count unless asked not to.
    EXPECT_GT(spaced, a);
    EXPECT_NEAR(measure("AB   ", 1, 1), a, 1e-9);
    // The line ends at \P or a line feed; codes that change no width change nothing.
    EXPECT_NEAR(measure("AB\\PCDEFGH"), a, 1e-9);
    EXPECT_NEAR(measure("AB\nCDEFGH"), a, 1e-9);
    EXPECT_NEAR(measure("{\\C1;A}B"), a, 0.02 * a);
    // A relative height of 2 doubles the width.
    EXPECT_NEAR(measure("{\\H2x;AB}"), 2 * a, 0.05 * a);
    // Wrapping: the line ends where the layout breaks it.
    state.rectWidth = ab * 1.01;
    // With room for 1 % more than "AB CD" the line breaks after that word. Trimming drops the
    // space at the break, which makes the result equal to ab and not merely close to it.
    EXPECT_NEAR(measure("AB CD EF GH", 1, 1), ab, 1e-9);
    // From a pen already along the line only what fits the rest is counted.
    state.usedWidth = ab - a * 0.5;
    // With a = 10 and ab = 25 the rectangle is 25.25 wide and 20 of it is used, leaving 5.25: not
    // even "AB" fits. The same call with fromStart set ignores usedWidth and gives the full 25
    // again.
    EXPECT_LT(measure("AB CD EF GH", 0, 1), ab);
    EXPECT_NEAR(measure("AB CD EF GH", 1, 1), ab, 1e-9);
    EXPECT_EQ(acd_MTextMeasure(&state, &block, nullptr, 1, "", 0, 1, 0), 0);
}

TEST_F(Annotations, LeadersStartAtTheArrowBaseAndFitTheirTriangle) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-leader";
    std::filesystem::create_directories(folder);
    const std::map<int, std::string> rows = Rows("leader", folder, "LEADER");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [n, row] : rows) {
        SCOPED_TRACE(n);
        double x0, y0, x1, y1, A;   // A: the arrow size of the style the leader names
        int count;
        std::istringstream(row) >> x0 >> y0 >> x1 >> y1 >> count >> A;
        ASSERT_EQ(Read(folder + "/leader-" + std::to_string(n) + ".dxf"), 0) << Log();
        ASSERT_EQ(found_[EEL_CLASS_POLYLINE].size(), 1u);
        const EEL_POLYLINE& p = found_[EEL_CLASS_POLYLINE][0].e->u.polyline;
        const double L = hypot(x1 - x0, y1 - y0);
        // A * sqrt(1 + 1/36) is the slanted side of an arrowhead A long and A / 6 to each side.
        // The first segment has to be twice that long to get an arrowhead: for A = 2.5 the limit
        // is about 5.07. A shorter one has no polygon, and its path starts at the vertex itself.
        const bool fits = L >= 2 * A * sqrt(1 + 1.0 / 36);
        const double sx = fits ? x0 + A * (x1 - x0) / L : x0, sy = fits ? y0 + A * (y1 - y0) / L : y0;
        EXPECT_NEAR(X(p.points[0].x), sx, 1.5 * Unit());
        EXPECT_NEAR(Y(p.points[0].y), sy, 1.5 * Unit());
        EXPECT_EQ(found_[EEL_CLASS_POLYGON].size(), fits ? 1u : 0u);
        // The path of drawing 2 has 31 points for each span between two vertices, so four vertices
        // would give 93. The other drawings keep one point per vertex.
        if (n == 2) EXPECT_EQ(int(p.pointCount), (count - 1) * 31);
        else EXPECT_EQ(int(p.pointCount), count);
    }
    std::filesystem::remove_all(folder);
}

// A leader that names a dimension style takes that style's arrow size.
TEST_F(Annotations, ALeaderTakesTheArrowSizeOfTheStyleItNames) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-styled";
    std::filesystem::create_directories(folder);
    const std::map<int, std::string> rows = Rows("styled", folder, "STYLED");
    ASSERT_EQ(rows.size(), 1u);
    double x0, y0, x1, y1, size;
    std::istringstream(rows.at(0)) >> x0 >> y0 >> x1 >> y1 >> size;
    // An exact comparison is right here, as 2.5 has an exact binary form. It also makes sure the
    // script wrote the style's size, without which the checks below would prove nothing about the
    // style.
    ASSERT_EQ(size, 2.5);
    ASSERT_EQ(Read(folder + "/styled.dxf"), 0) << Log();
    ASSERT_EQ(found_[EEL_CLASS_POLYGON].size(), 1u);
    const EEL_POLYGON& arrow = found_[EEL_CLASS_POLYGON][0].e->u.polygon;
    ASSERT_GE(arrow.pointCount, 3u);
    // The arrow's length is taken as its longest side, because neither its first corner nor its
    // direction is known here. For a size of 2.5 the slanted side is about 2.53, within the
    // tolerance of 0.1. The modulus joins the last corner to the first.
    double longest = 0;
    for (uint32_t i = 0; i < arrow.pointCount; ++i) {
        const MPL_Point a = arrow.points[i], b = arrow.points[(i + 1) % arrow.pointCount];
        longest = std::max(longest, hypot(X(a.x) - X(b.x), Y(a.y) - Y(b.y)));
    }
    EXPECT_NEAR(longest, size, 0.1);
    // The path starts at the arrow's base, the arrow size along the first segment.
    const EEL_POLYLINE& p = found_[EEL_CLASS_POLYLINE][0].e->u.polyline;
    const double L = hypot(x1 - x0, y1 - y0);
    EXPECT_NEAR(X(p.points[0].x), x0 + size * (x1 - x0) / L, 1.5 * Unit());
    EXPECT_NEAR(Y(p.points[0].y), y0 + size * (y1 - y0) / L, 1.5 * Unit());
    std::filesystem::remove_all(folder);
}

TEST_F(Annotations, LeaderOverridesFromAcadDataChooseTheArrowhead) {
    // A straight leader from (10, 10) to (40, 10). As it runs along x, the arrow's length can be
    // read directly from the x at which the path starts.
    auto leader = [](const std::string& xdata) {
        return "0\nLEADER\n8\n0\n71\n1\n72\n0\n76\n2\n10\n10\n20\n10\n30\n0\n10\n40\n20\n10\n30\n0\n" + xdata;
    };
    // Wraps style overrides the way a drawing stores them: under the ACAD application, a DSTYLE
    // string and then pairs in braces. In each pair the 1070 value is the group code of the
    // dimension variable and the next item is its value, so "1070 41 1040 2.0" sets the arrow size
    // to 2.0.
    auto acad = [](const std::string& items) {
        return "1001\nACAD\n1000\nDSTYLE\n1002\n{\n" + items + "1002\n}\n";
    };
    struct Case {
        const char* name;
        std::string xdata;
        double start;   // where the path starts
        size_t polygons;
    };
    const Case cases[] = {
        {"plain", "", 10 + 0.18, 1},
        {"none", acad("1070\n5\n1000\n_NONE\n"), 10, 0},
        {"oblique", acad("1070\n5\n1000\n_OBLIQUE\n"), 10, 1},
        {"sized", acad("1070\n41\n1040\n2.0\n1070\n40\n1040\n1.5\n"), 10 + 3.0, 1},
        {"unscaled", acad("1070\n41\n1040\n2.0\n1070\n40\n1040\n0.0\n"), 10 + 2.0, 1},
    };
    // What the cases trace: size 2.0 at scale 1.5 moves the start by 3.0, and a scale of 0 counts
    // as 1, so it moves by 2.0. _NONE draws no arrowhead and _OBLIQUE draws one, but both leave
    // the path starting at the vertex.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(Write(std::string("leader-") + c.name + ".dxf", Drawing("AC1015", "", leader(c.xdata)))), 0) << Log();
        ASSERT_EQ(found_[EEL_CLASS_POLYLINE].size(), 1u);
        const EEL_POLYLINE& p = found_[EEL_CLASS_POLYLINE][0].e->u.polyline;
        EXPECT_NEAR(X(p.points[0].x), c.start, 1.5 * Unit());
        EXPECT_EQ(found_[EEL_CLASS_POLYGON].size(), c.polygons);
    }
    // An arrowhead block named by DIMBLK: its line turned to the leader and scaled by the arrow size.
    const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nTICK\n70\n0\n10\n0\n20\n0\n30\n0\n3\nTICK\n"
                               "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n-1\n21\n0\n0\nENDBLK\n8\n0\n0\nENDSEC\n";
    std::string named = Drawing("AC1015", "", leader(acad("1070\n5\n1000\nTICK\n1070\n41\n1040\n4.0\n")));
    // The BLOCKS section goes ahead of ENTITIES so that TICK is already defined when the leader
    // that names it is read.
    named.insert(named.find("0\nSECTION\n2\nENTITIES"), blocks);
    ASSERT_EQ(Read(Write("leader-block.dxf", named)), 0) << Log();
    EXPECT_TRUE(found_[EEL_CLASS_POLYGON].empty());
    // The block's line runs from 0 to -1 along x. Turned towards the leader and scaled by the size
    // 4 it covers x 10 to 14 at y = 10. The test takes the larger x and the absolute length, so
    // either direction of the segment will do.
    bool tick = false;
    for (const Segment& k : Segments())
        tick = tick || (fabs(fabs(k.x2 - k.x1) - 4) < 1e-3 && fabs(k.y1 - 10) < 1e-3 && fabs(k.y2 - 10) < 1e-3 &&
                        fabs(std::max(k.x1, k.x2) - 14) < 1e-3);
    EXPECT_TRUE(tick) << "the block's line from (10, 10) along the leader, 4 long";
    // One vertex: no direction, so neither arrowhead nor path.
    const std::string one = "0\nLEADER\n8\n0\n76\n1\n10\n5\n20\n5\n30\n0\n";
    ASSERT_EQ(Read(Write("leader-one.dxf", Drawing("AC1015", "", one))), 0) << Log();
    EXPECT_TRUE(found_[EEL_CLASS_POLYLINE].empty());
    EXPECT_TRUE(found_[EEL_CLASS_POLYGON].empty());
}

TEST_F(Annotations, MultilineElementsEqualEzdxfsVirtualLines) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-mline";
    std::filesystem::create_directories(folder);
    // The script runs once for each kind wanted: the first call keeps the coordinates of the
    // expected lines, the second the number of polylines each drawing should give. Both write the
    // same files.
    const std::map<int, std::string> lines = Rows("mline", folder, "LINE");
    const std::map<int, std::string> counts = Rows("mline", folder, "MLINE");
    ASSERT_EQ(counts.size(), 5u);
    for (const auto& [n, count] : counts) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Read(folder + "/mline-" + std::to_string(n) + ".dxf"), 0) << Log();
        EXPECT_EQ(found_[EEL_CLASS_POLYLINE].size(), size_t(std::stoi(count)));
        const std::vector<Segment> ours = Segments();
        std::istringstream in(lines.at(n));
        std::string row;
        int matched = 0;
        while (std::getline(in, row)) {
            Segment s;
            std::istringstream(row) >> s.x1 >> s.y1 >> s.x2 >> s.y2;
            // ezdxf cuts miters and caps between neighbouring elements; ours run across all
            // of them, so each of ezdxf's lines lies on one of ours.
            const double tol = 1.5 * Unit() + 1e-6;
            // The distance from a point to a segment. t is clamped to the segment, so a point
            // beyond its end does not count: for (0, 0) - (10, 0) and the point (12, 0), 1.2
            // becomes 1 and the distance is 2. A segment of no length is treated as its start
            // point, which avoids dividing by zero.
            auto on = [&](const Segment& o, double x, double y) {
                const double dx = o.x2 - o.x1, dy = o.y2 - o.y1, l2 = dx * dx + dy * dy;
                const double t = l2 > 0 ? std::clamp(((x - o.x1) * dx + (y - o.y1) * dy) / l2, 0.0, 1.0) : 0.0;
                return hypot(o.x1 + t * dx - x, o.y1 + t * dy - y) <= tol;
            };
            // Both ends must lie on the same segment of ours; then the whole line between them
            // does. Ends found on two different segments would prove nothing about the stretch in
            // between.
            const bool hit = std::any_of(ours.begin(), ours.end(),
                                         [&](const Segment& o) { return on(o, s.x1, s.y1) && on(o, s.x2, s.y2); });
            EXPECT_TRUE(hit) << row;
            ++matched;
        }
        // matched counts the rows looked at, whether they were found or not. It guards against an
        // empty list, for which the loop would pass without checking anything.
        EXPECT_GT(matched, 0);
        const size_t arcs = found_[EEL_CLASS_ARC].size() + found_[EEL_CLASS_ELLIPSE].size();
        // Outer arcs at both ends; 5 elements add the inner arcs between elements 1 and 3, 4 none.
        if (n == 3) EXPECT_EQ(arcs, 4u);
        if (n == 4) EXPECT_EQ(arcs, 0u);
        if (n == 2) EXPECT_EQ(found_[EEL_CLASS_POLYGON].size(), 1u);   // the fill
    }
    std::filesystem::remove_all(folder);
}

// A dimension's block holds it laid out where it lies; group 50 is the angle it measures
// along, not a turn of that block. Each of ezdxf's lines of the block lies on one of ours.
TEST_F(Annotations, DimensionBlocksLieWhereEzdxfPlacesThemAtEveryAngle) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-dimension";
    std::filesystem::create_directories(folder);
    const std::map<int, std::string> lines = Rows("dimension", folder, "LINE");
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& [n, rows] : lines) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Read(folder + "/dimension-" + std::to_string(n) + ".dxf"), 0) << Log();
        const std::vector<Segment> ours = Segments();
        const double tol = 1.5 * Unit() + 1e-6;
        // Stricter than the multiline check: the two ends have to meet the two ends, in either
        // order, so a longer line that merely covers the wanted one is not accepted.
        auto same = [&](const Segment& o, const Segment& w) {
            return (hypot(o.x1 - w.x1, o.y1 - w.y1) <= tol && hypot(o.x2 - w.x2, o.y2 - w.y2) <= tol) ||
                   (hypot(o.x1 - w.x2, o.y1 - w.y2) <= tol && hypot(o.x2 - w.x1, o.y2 - w.y1) <= tol);
        };
        std::istringstream in(rows);
        std::string row;
        int checked = 0;
        while (std::getline(in, row)) {
            Segment w;
            std::istringstream(row) >> w.x1 >> w.y1 >> w.x2 >> w.y2;
            EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const Segment& o) { return same(o, w); })) << row;
            ++checked;
        }
        EXPECT_GE(checked, 4);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Annotations, AttributesOfAnInsertInABlockJoinThatInsertsGroup) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = acdtest::SharedDir() + "/ezdxf-nested";
    std::filesystem::create_directories(folder);
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_annotations.py nested " + folder);
    ASSERT_EQ(Read(folder + "/nested.dxf"), 0) << Log();
    // Points into the vectors of found_, so it holds until the next Read() or Gather() clears
    // them.
    const Found* text = nullptr;
    for (const Found& f : found_[EEL_CLASS_TEXT])
        if (f.e->u.text.text && strcmp(f.e->u.text.text, "Nested-1") == 0) text = &f;
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->parent, nullptr);
    // Its group holds the inner block's line (5 long), not only the outer block's.
    bool inner = false;
    for (EEL_OBJECT* e = text->parent->u.group.first; e; e = e->next)
        if (EGF_GetObjectClass(e) == EEL_CLASS_LINE)
            inner = inner || fabs(fabs(double(e->u.line.end.x) - double(e->u.line.start.x)) * Unit() - 5) < 0.05;
    EXPECT_TRUE(inner);
    std::filesystem::remove_all(folder);
}

TEST_F(Annotations, ToleranceFramesWhereTheirRowsPutThem) {
    struct Case {
        const char* name;
        const char* version;
        const char* text;
        std::vector<double> rows;   // the y of every horizontal frame line, bottom up
        // A row of n fields needs n + 1 verticals. "A%%vB" gives 3, and a second row with the
        // single field "C" adds 2, which makes 5.
        size_t verticals;
    };
    // th = $DIMTXT 2, no dimension style: R2000 gaps th / 2 = 1, R14 the drawing's $DIMGAP 0.3.
    const Case cases[] = {
        {"two", "AC1015", "A%%vB", {48, 52}, 3},
        {"rows", "AC1015", "A%%vB^JC", {44, 48, 48, 52}, 5},
        {"gdt", "AC1015", "{\\Fgdt;j}%%v0.5", {47.5, 52.5}, 3},
        {"gdtrow", "AC1015", "A^J{\\Fgdt;j}%%vB", {42.5, 47.5, 48, 52}, 5},
        {"r14", "AC1014", "A%%vB", {48.7, 51.3}, 3},
    };
    // The frames are centred on y = 50 for the first row. Text height 2 with a gap of 1 on both
    // sides is 4 high, hence 48 to 52; R14 has 2 + 2 * 0.3 = 2.6, hence 48.7 to 51.3. A row with a
    // gdt field is 5 high. In "rows" the two frames each draw the line at 48, so it is listed
    // twice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = "9\n$DIMTXT\n40\n2.0\n9\n$DIMGAP\n40\n0.3\n";
        const std::string entity = std::string("0\nTOLERANCE\n8\n0\n10\n20\n20\n50\n30\n0\n1\n") + c.text + "\n";
        ASSERT_EQ(Read(Write(std::string("tol-") + c.name + ".dxf", Drawing(c.version, header, entity))), 0) << Log();
        std::vector<double> horizontal;
        size_t vertical = 0;
        for (const Segment& s : Segments()) {
            if (fabs(s.y1 - s.y2) < 1e-6) horizontal.push_back(s.y1);
            else if (fabs(s.x1 - s.x2) < 1e-6) ++vertical;
        }
        // The order in which frame lines are drawn is not part of the check, so they are sorted to
        // match the bottom-up list.
        std::sort(horizontal.begin(), horizontal.end());
        ASSERT_EQ(horizontal.size(), c.rows.size());
        for (size_t i = 0; i < horizontal.size(); ++i) EXPECT_NEAR(horizontal[i], c.rows[i], 1.5 * Unit());
        EXPECT_EQ(vertical, c.verticals);
        EXPECT_FALSE(Texts().empty());
    }
    {
        // Group 3 names the second dimension style: its DIMTXT 4 gives th (gap th / 2 in R2000).
        const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nDIMSTYLE\n70\n2\n"
                                   "0\nDIMSTYLE\n2\nSTANDARD\n70\n0\n140\n1.0\n"
                                   "0\nDIMSTYLE\n2\nBIG\n70\n0\n140\n4.0\n0\nENDTAB\n0\nENDSEC\n";
        std::string text = Drawing("AC1015", "", "0\nTOLERANCE\n8\n0\n3\nBIG\n10\n20\n20\n50\n30\n0\n1\nA\n");
        text.insert(text.find("0\nSECTION\n2\nENTITIES"), tables);
        ASSERT_EQ(Read(Write("tol-style.dxf", text)), 0) << Log();
        std::vector<double> horizontal;
        for (const Segment& k : Segments())
            if (fabs(k.y1 - k.y2) < 1e-6) horizontal.push_back(k.y1);
        std::sort(horizontal.begin(), horizontal.end());
        ASSERT_EQ(horizontal.size(), 2u);
        // Height 4 with a gap of 2 on both sides is 8 high around y = 50. Had the first style been
        // used, with its height of 1, the lines would lie at 49 and 51.
        EXPECT_NEAR(horizontal[0], 46, 1.5 * Unit());
        EXPECT_NEAR(horizontal[1], 54, 1.5 * Unit());
    }
    // Fields: "%%v" splits a row, a line feed begins the next row's first field.
    const char* cursor = "A%%vB\nC";
    char field[8];
    // The result says whether more follows: 1 after "A" and after "B", 0 once the last field is
    // taken. The call moves the cursor on, so these checks depend on their order. The line feed
    // stays at the front of "\nC", which is how a caller learns that a new row begins.
    EXPECT_EQ(acd_NextToleranceField(&cursor, field, sizeof field), 1);
    EXPECT_STREQ(field, "A");
    EXPECT_EQ(acd_NextToleranceField(&cursor, field, sizeof field), 1);
    EXPECT_STREQ(field, "B");
    EXPECT_EQ(acd_NextToleranceField(&cursor, field, sizeof field), 0);
    EXPECT_STREQ(field, "\nC");
    // A field longer than its buffer is cut, never written past it.
    const char* longer = "0123456789ABCDEF";
    // The buffer holds seven characters and the terminator. The result 0 shows that the cut-off
    // rest is dropped and does not come back as a further field.
    EXPECT_EQ(acd_NextToleranceField(&longer, field, sizeof field), 0);
    EXPECT_STREQ(field, "0123456");
    EXPECT_EQ(acd_IsGdtField("{\\fgdt;j}"), 1);
    EXPECT_EQ(acd_IsGdtField("plain"), 0);
}

TEST_F(Annotations, AnnotationsStoredInABlockDrawOncePerInsert) {
    const std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nNOTE\n70\n0\n10\n0\n20\n0\n30\n0\n3\nNOTE\n"
        "0\nMTEXT\n8\n0\n10\n0\n20\n0\n40\n2\n1\nStored\\Ptext\n"
        "0\nLEADER\n8\n0\n76\n2\n10\n0\n20\n0\n30\n0\n10\n10\n20\n5\n30\n0\n"
        "0\nMLINE\n8\n0\n72\n2\n73\n1\n11\n0\n21\n-3\n31\n0\n13\n0\n23\n1\n33\n0\n74\n1\n41\n0\n"
        "11\n10\n21\n-3\n31\n0\n13\n0\n23\n1\n33\n0\n74\n1\n41\n0\n"
        "0\nENDBLK\n8\n0\n0\nENDSEC\n";
    const std::string inserts = "0\nINSERT\n8\n0\n2\nNOTE\n10\n50\n20\n50\n0\nINSERT\n8\n0\n2\nNOTE\n10\n100\n20\n50\n";
    std::string text = Drawing("AC1015", "", inserts);
    text.insert(text.find("0\nSECTION\n2\nENTITIES"), blocks);
    ASSERT_EQ(Read(Write("stored-notes.dxf", text)), 0) << Log();
    // \P breaks the text into the runs "Stored" and "text", so counting the first of them counts
    // the inserts that drew the MTEXT. A stored body used up or altered by the first insert would
    // show as a count of 1.
    size_t stored = 0;
    for (EEL_OBJECT* t : Texts()) stored += strcmp(t->u.text.text, "Stored") == 0;
    EXPECT_EQ(stored, 2u);
    EXPECT_EQ(found_[EEL_CLASS_POLYLINE].size(), 4u);   // two leader paths, two multiline elements
}

TEST_F(Annotations, TextOnAVerticalStyleTurnsAndCarriesItsEscapement) {
    const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n2\n"
                               "0\nSTYLE\n2\nSTANDARD\n70\n0\n40\n0\n41\n1\n3\ntxt\n"
                               "0\nSTYLE\n2\nUPRIGHT\n70\n4\n40\n0\n41\n1\n3\ntxt\n0\nENDTAB\n0\nENDSEC\n";
    const std::string texts = "0\nTEXT\n8\n0\n7\nUPRIGHT\n10\n40\n20\n30\n40\n3\n1\nDOWN\n"
                              "0\nTEXT\n8\n0\n7\nSTANDARD\n10\n40\n20\n60\n40\n3\n1\nACROSS\n";
    std::string text = Drawing("AC1015", "", texts);
    text.insert(text.find("0\nSECTION\n2\nENTITIES"), tables);
    ASSERT_EQ(Read(Write("vertical.dxf", text)), 0) << Log();
    std::map<std::string, EEL_OBJECT*> byText;
    for (EEL_OBJECT* t : Texts()) byText[t->u.text.text] = t;
    ASSERT_TRUE(byText.count("DOWN") && byText.count("ACROSS"));
    const EEL_TextParms& down = byText["DOWN"]->u.text.parms;
    // Character angles are in tenths of a degree: 900 is a quarter turn. The style named UPRIGHT
    // has the vertical flag 4 in its group 70, and STANDARD does not.
    EXPECT_EQ(down.charAngle, 900);
    EXPECT_EQ(byText["ACROSS"]->u.text.parms.charAngle, 0);
    // 270 degrees as the page sees it (its y axis may be mirrored: 90 then).
    const int turn = ((down.angle % 3600) + 3600) % 3600;
    EXPECT_TRUE(abs(turn - 2700) <= 1 || abs(turn - 900) <= 1) << down.angle;
    // Moved 1.2 character widths along x, not in y; vertical texts keep no vertical code.
    EXPECT_GT(X(byText["DOWN"]->u.text.anchor.x), 40);
    EXPECT_NEAR(Y(byText["DOWN"]->u.text.anchor.y), 30, 1.5 * Unit());
    EXPECT_EQ(down.textFlags & (0xFu << 3), 0u);
}

TEST_F(Annotations, DimensionTolerancesAndLimitsFromItsOverrides) {
    // The dimension's block *D1 already holds the measured text "10.00". The overrides follow the
    // DIMENSION entity as extended data, so what varies from case to case is just the style items.
    auto drawing = [](const std::string& items) {
        return std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n") +
               "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\n*D1\n70\n1\n10\n0\n20\n0\n30\n0\n3\n*D1\n" +
               "0\nTEXT\n8\n0\n10\n100\n20\n50\n30\n0\n40\n2.0\n1\n10.00\n0\nENDBLK\n8\n0\n0\nENDSEC\n" +
               "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n200\n21\n100\n" +
               "0\nDIMENSION\n8\n0\n2\n*D1\n10\n0\n20\n0\n30\n0\n70\n0\n" +
               "1001\nACAD\n1000\nDSTYLE\n1002\n{\n" + items + "1002\n}\n0\nENDSEC\n0\nEOF\n";
    };
    struct Case {
        const char* name;
        std::string items;
        std::vector<std::string> texts;
    };
    const std::string plusMinus = "1070\n47\n1040\n0.1\n1070\n48\n1040\n0.05\n";
    const Case cases[] = {
        {"tolerance", "1070\n71\n1070\n1\n1070\n272\n1070\n2\n" + plusMinus, {"+0.10", "-0.05", "10.00"}},
        {"symmetric", "1070\n71\n1070\n1\n1070\n47\n1040\n0.25\n", {"+0.25", "-0.25", "10.00"}},
        {"limits", "1070\n72\n1070\n1\n1070\n272\n1070\n2\n" + plusMinus, {"10.00", "9.85"}},
        {"none", plusMinus, {"10.00"}},
    };
    // 71 turns tolerances on and 72 turns limits on; the values 47 and 48 without either leave the
    // text alone. With 47 alone the lower tolerance takes the same value. For limits the block's
    // text stays as the upper one and the lower is 10.00 - (0.1 + 0.05) = 9.85.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(Write(std::string("dim-") + c.name + ".dxf", drawing(c.items))), 0) << Log();
        std::vector<std::string> got;
        for (EEL_OBJECT* t : Texts()) got.push_back(t->u.text.text);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.texts;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// ---- Tables and proxies through a scripted reader ----

struct Feed {
    // The body is an untyped pointer that the feed does not own, and the header's kind decides how
    // it is read. What it points to must live until the load is over, which is why the tests keep
    // their bodies static.
    std::vector<std::pair<AcdEntityHeader, void*>> entities;
    AcdTableStyle style{};
    bool withStyle = false;
    std::function<void()> during;   // runs inside the load, after the reference line
};

// The reader is installed as a plain function pointer and gets no argument a test could pass data
// through, so the two meet in this one static object. Scripted::SetUp() empties it before each
// test; a test that loads several feeds resets it itself.
Feed& TheFeed() {
    static Feed f;
    return f;
}

// Takes the place of a file reader and makes the driver calls in the order a load needs: begin the
// drawing, then styles, layers and linetypes, then the page mapping, then entities, then the
// finish. Both arguments are ignored and no file is read. An error from a checked step ends the
// load with that code, before acd_FinishDrawing.
int32_t FeedRead(OBJ_Object*, int32_t*) {
    Feed& f = TheFeed();
    AcdFileInfo file{};
    file.layerCount = 1;
    file.styleCount = 1;
    file.versionCode = 8;
    AcdHeaderVars header{};
    header.tileMode = 1;
    header.ltScale = 1;
    // The extents and limits are the box of the reference line, 200 by 100, so the test geometry
    // lies inside the drawing's stated area.
    header.extMin[0] = 0, header.extMin[1] = 0;
    header.extMax[0] = 200, header.extMax[1] = 100;
    header.limMax[0] = 200, header.limMax[1] = 100;
    if (int32_t r = acd_BeginDrawing(&file, &header)) return r;
    AcdTextStyle text{};
    strcpy(text.name, "STANDARD");
    acd_PutTextStyle(0, &text);
    if (f.withStyle) acd_PutTableStyle(0, &f.style);
    AcdLayerRecord zero{};
    strcpy(zero.name, "0");
    zero.colour = 7;
    zero.layerFlags = 0x10;
    if (int32_t r = acd_AddLayer(0, &zero)) return r;
    // The array belongs to this function: it is filled, handed over for conversion and then freed
    // here.
    AcdLinetypeArray* types = acd_NewLinetypeArray(1);
    AcdLinetype cont{};
    strcpy(cont.name, "CONTINUOUS");
    acd_AppendLinetype(types, 0, &cont);
    acd_ConvertLinetypes(types);
    acd_FreeLinetypeArray(types);
    if (int32_t r = acd_SetupPageMapping()) return r;
    // The same reference line that the DXF drawings carry. It is converted before the hook and the
    // feed's entities, so Gather() finds it as the first top-level line.
    AcdEntityHeader line{};
    line.kind = 19;
    line.colour = 256;
    line.linetypeIndex = 256;
    line.extrusion[2] = 1;
    line.linetypeScale = 1;
    line.entityMode = 5;
    AcdLineBody reference{{0, 0, 0}, {200, 100, 0}};
    if (int32_t r = acd_ConvertEntity2000(&line, &reference)) return r;
    // The hook runs once the layers, styles and page mapping exist, so it can call routines that
    // draw into the current load.
    if (f.during) f.during();
    for (auto& [h, body] : f.entities)
        if (int32_t r = acd_ConvertEntity2000(&h, body)) return r;
    acd_FinishDrawing();
    return 0;
}

AcdEntityHeader EntityOf(uint16_t kind) {
    AcdEntityHeader h{};
    h.kind = kind;
    h.colour = 3;
    h.linetypeIndex = 256;
    h.extrusion[2] = 1;
    h.linetypeScale = 1;
    h.lineweight = 31;
    h.entityMode = 5;
    return h;
}

// Puts FeedRead in the place of the R2004 reader, so a test describes entities as driver
// structures instead of as a file. Just that one entry of the table is filled, so loads here have
// to go through Load(). TearDown() puts the usual readers back, without which later tests would
// still be fed from here.
class Scripted : public Annotations {
protected:
    void SetUp() override {
        Annotations::SetUp();
        TheFeed() = Feed{};
        AcdDwgReaders r{};
        r.dwg2004_ReadDrawing = FeedRead;
        acd::SetDwgReaders(r);
        snprintf(spec_.folder, sizeof spec_.folder, "%s", acdtest::SharedDir().c_str());
        snprintf(spec_.name, sizeof spec_.name, "feed.dwg");
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        Annotations::TearDown();
    }
    // Can be called again within a test: it takes a new layer and leaves the feed as it is, so
    // changes to a body that the feed points to show up in the next load.
    int32_t Load() {
        layer_ = NewLayer();
        if (!layer_) return -9999;
        const int32_t r = iACD_ReadDWG2004File(layer_, &spec_, nullptr);
        Gather();
        return r;
    }
    FLR_FileSpec spec_{};
};

TEST_F(Scripted, AThreeByTwoTableWithAMergedTitleDrawsFiveCells) {
    Feed& f = TheFeed();
    f.withStyle = true;
    f.style.horizontalMargin = 0.06;
    f.style.verticalMargin = 0.1;
    for (AcdTableRowStyle& r : f.style.rows) {
        r.textHeight = 1.0;
        r.textAlignment = 6;
        r.textColour = 1;
        r.gridVisible = 1;
        r.gridColour = 5;
    }
    static double heights[3] = {4, 3, 3}, widths[2] = {20, 15};
    static char title[] = "Title", a[] = "A", b[] = "B", c[] = "C", d[] = "D";
    static AcdTableCell cells[6] = {};
    // Cells are stored row by row, two to a row. Cell 1 has no text because the title in cell 0
    // spans both columns and covers it, which leaves five cells to draw.
    char* texts[6] = {title, nullptr, a, b, c, d};
    for (int i = 0; i < 6; ++i) {
        cells[i] = AcdTableCell{};
        cells[i].cellType = 1;
        cells[i].columnSpan = cells[i].rowSpan = 1;
        cells[i].text = texts[i];
    }
    cells[0].columnSpan = 2;
    static AcdTableBody table{};
    table = AcdTableBody{};
    // The insertion point is the table's top left corner. The column edges lie at x = 50, 70 and
    // 85, and the row edges at y = 80, 76, 73 and 70.
    table.insert[0] = 50, table.insert[1] = 80;
    table.rowCount = 3, table.columnCount = 2;
    table.rowHeights = heights, table.columnWidths = widths;
    table.cells = cells;
    table.styleIndex = 0;
    f.entities.push_back({EntityOf(0xFFF0), &table});
    ASSERT_EQ(Load(), 0) << Log();
    // Borders: the title's four, then three for each of the four cells below it.
    std::vector<Segment> s = Segments();
    EXPECT_EQ(s.size(), 16u);
    // One segment along the top edge shows that the title's border runs across both columns in one
    // piece and that the covered cell adds none of its own.
    size_t atTop = 0;
    for (const Segment& k : s) atTop += fabs(k.y1 - 80) < 1.5 * Unit() && fabs(k.y2 - 80) < 1.5 * Unit();
    EXPECT_EQ(atTop, 1u);
    std::vector<EEL_OBJECT*> texts2 = Texts();
    ASSERT_EQ(texts2.size(), 5u);
    for (EEL_OBJECT* t : texts2) {
        // Alignment 6: the text ends 0.06 left of its cell's right edge, at half the cell's height.
        const std::string v = t->u.text.text;
        const double right = v == "Title" || v == "B" || v == "D" ? 85 - 0.06 : 70 - 0.06;
        // Half way down each row: (80 + 76) / 2 = 78 for the title, (76 + 73) / 2 = 74.5 for A and
        // B, and (73 + 70) / 2 = 71.5 for C and D.
        const double middle = v == "Title" ? 78 : (v == "A" || v == "B") ? 74.5 : 71.5;
        EXPECT_NEAR(X(t->u.text.mer.x2), right, 0.3) << v;
        EXPECT_NEAR((Y(t->u.text.mer.y1) + Y(t->u.text.mer.y2)) / 2, middle, 0.6) << v;
    }
    // Spans past the grid and spans of 0 are held within it; a table without rows draws nothing.
    cells[0].columnSpan = 0;
    cells[2].columnSpan = 7;
    cells[2].rowSpan = 9;
    ASSERT_EQ(Load(), 0) << Log();
    EXPECT_FALSE(Segments().empty());
    table.rowCount = 0;
    ASSERT_EQ(Load(), 0) << Log();
    EXPECT_TRUE(Segments().empty());
}

// Puts the eight-byte head before the records: the total size with the head included, then the
// record count, both with the low byte first. Records of 12 and 60 bytes give a total of 80, so
// the stream begins 50 00 00 00 02 00 00 00 in hexadecimal.
std::vector<uint8_t> Stream(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> body;
    for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
    std::vector<uint8_t> out(8);
    const uint32_t total = uint32_t(body.size() + 8), count = uint32_t(records.size());
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(total >> (8 * i)), out[size_t(4 + i)] = uint8_t(count >> (8 * i));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds one record: bytes 0 to 3 are its size, bytes 4 to 7 its type, and the values follow in
// the order they are added. The adding methods return the record itself so that calls can be
// chained.
struct Record {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8);
    explicit Record(int32_t type) { put32(type, 4); }
    void put32(int32_t v, size_t at) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }
    Record& i(int32_t v) {
        bytes.resize(bytes.size() + 4);
        put32(v, bytes.size() - 4);
        return *this;
    }
    // The bits are copied into an integer and written low byte first, so the stream is the same
    // whatever byte order the machine has.
    Record& d(double v) {
        uint64_t u;
        memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k) bytes.push_back(uint8_t(u >> (8 * k)));
        return *this;
    }
    Record& p(double x, double y, double z) { return d(x).d(y).d(z); }
    // Has to come last, since the size is not known before. It counts the eight bytes of the head
    // too: a circle of a point, a radius and a normal is 8 + 24 + 8 + 24 = 64.
    std::vector<uint8_t> done() {
        put32(int32_t(bytes.size()), 0);
        return bytes;
    }
};

TEST_F(Scripted, ProxyRecordsDrawTheirGraphics) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> records;
        size_t lines, curves;
        double length;   // of the first line, or the circle's radius
    };
    std::vector<double> mesh;
    // A mesh of two rows of three points has 2 * 2 edges along its rows and 3 between them, which
    // makes the 7 lines expected. The three zero words at its end say that no edge data follows.
    Record m(8);
    m.i(2).i(3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) m.p(10 + 5 * c, 10 + 5 * r, 0);
    m.i(0).i(0).i(0);
    Record hidden(8);
    hidden.i(2).i(3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) hidden.p(10 + 5 * c, 10 + 5 * r, 0);
    hidden.i(0x40);
    // The word 0x40 before this announces one value for each of the seven edges. Edge 3 is given 0
    // and is not drawn, which leaves 6 lines.
    for (int e = 0; e < 7; ++e) hidden.i(e == 3 ? 0 : 1);
    hidden.i(0).i(0);
    const Case cases[] = {
        {"circle", {Record(2).p(50, 50, 0).d(5).p(0, 0, 1).done()}, 0, 1, 5},
        {"edge-on", {Record(2).p(50, 50, 0).d(5).p(1, 0, 0).done()}, 1, 0, 10},
        {"polygon", {Record(7).i(4).p(0, 0, 0).p(10, 0, 0).p(10, 10, 0).p(0, 10, 0).done()}, 4, 0, 10},
        {"polyline", {Record(6).i(4).p(0, 0, 0).p(10, 0, 0).p(10, 10, 0).p(0, 10, 0).done()}, 3, 0, 10},
        {"mesh", {m.done()}, 7, 0, 5},
        {"hidden edge", {hidden.done()}, 6, 0, 5},
        {"far arc", {Record(4).p(50, 50, 0).d(5).p(0, 0, 1).p(1, 0, 0).d(2000000).i(0).done()}, 0, 0, 0},
        {"rays", {Record(12).p(0, 0, 0).p(1, 0, 0).done(), Record(13).p(0, 0, 0).p(0, 1, 0).done()}, 0, 0, 0},
        {"three points", {Record(3).p(40, 40, 0).p(50, 40, 0).p(40, 50, 0).done()}, 0, 1, 5 * sqrt(2.0)},
        {"three on a line", {Record(3).p(0, 0, 0).p(1, 1, 0).p(2, 2, 0).done()}, 0, 0, 0},
        {"arc through three", {Record(5).p(55, 50, 0).p(50, 55, 0).p(45, 50, 0).i(0).done()}, 0, 1, 5},
    };
    // Where the expected numbers come from: a circle seen from its side is a line as long as its
    // diameter, 2 * 5 = 10. The points (40, 40), (50, 40) and (40, 50) make a right angle, so the
    // circle through them has half the longest side, 5 * sqrt(2), as its radius. Three points on
    // one line have no circle and draw nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Stream(c.records);
        // The parser fills this first record and chains the others behind it. The feed keeps its
        // address, so the chain is freed only after the load, and each pass must free it before
        // the next parse overwrites it.
        static AcdProxyRecord first;
        ASSERT_EQ(acd_ParseProxyGraphics(bytes.data(), bytes.size(), &first), 0);
        TheFeed() = Feed{};
        TheFeed().entities.push_back({EntityOf(0xFFFF), &first});
        ASSERT_EQ(Load(), 0) << Log();
        const std::vector<Segment> s = Segments();
        EXPECT_EQ(s.size(), c.lines);
        if (!s.empty()) EXPECT_NEAR(hypot(s[0].x2 - s[0].x1, s[0].y2 - s[0].y1), c.length, 1.5 * Unit());
        const auto& arcs = found_[EEL_CLASS_ELLIPSE];
        EXPECT_EQ(arcs.size() + found_[EEL_CLASS_ARC].size(), c.curves);
        if (!arcs.empty())
            EXPECT_NEAR(fabs(double(arcs[0].e->u.ellipse.corner.x) - double(arcs[0].e->u.ellipse.centre.x)) * Unit(), c.length,
                        1.5 * Unit());
        if (std::string(c.name) == "edge-on" && !s.empty()) EXPECT_NEAR(s[0].x1, s[0].x2, 1.5 * Unit());
        acd_FreePathList(&first);
    }
    {
        // A text record in the record's colour; the colour record before it applies.
        Record text(10);
        text.p(30, 30, 0).p(0, 0, 1).p(1, 0, 0).d(2.5).d(1).d(0);
        const char value[12] = "Proxy text";   // with its terminator and padding: 12 bytes
        for (char ch : value) text.bytes.push_back(uint8_t(ch));
        const std::vector<uint8_t> bytes = Stream({Record(14).i(3).done(), text.done()});
        static AcdProxyRecord first;
        ASSERT_EQ(acd_ParseProxyGraphics(bytes.data(), bytes.size(), &first), 0);
        // A colour record does not become an entry in the chain. Its value is carried to the
        // record after it, so the text is the first entry and already has colour 3.
        EXPECT_EQ(first.colour, 3);
        TheFeed() = Feed{};
        TheFeed().entities.push_back({EntityOf(0xFFFF), &first});
        ASSERT_EQ(Load(), 0) << Log();
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_STREQ(Texts()[0]->u.text.text, "Proxy text");
        EXPECT_NEAR(X(Texts()[0]->u.text.anchor.x), 30, 1.5 * Unit());
        acd_FreePathList(&first);
    }
    // A stream whose first record is of type 15 is refused whole, as are bad sizes.
    AcdProxyRecord first;
    // The polyline behind the unknown record is well formed, but it is not kept. After a refusal
    // the first record is back to type -1 with nothing chained to it, so there is nothing for the
    // caller to free.
    const std::vector<uint8_t> unknown = Stream({Record(15).i(0).done(), Record(6).i(2).p(0, 0, 0).p(1, 1, 0).done()});
    EXPECT_EQ(acd_ParseProxyGraphics(unknown.data(), unknown.size(), &first), -1);
    EXPECT_EQ(first.type, -1);
    EXPECT_EQ(first.next, nullptr);
    // A circle without its normal: 8 + 24 + 8 = 40 bytes, where a full one has 64.
    std::vector<uint8_t> shortCircle = Stream({Record(2).p(0, 0, 0).d(1).done()});
    EXPECT_EQ(acd_ParseProxyGraphics(shortCircle.data(), shortCircle.size(), &first), -1);
    std::vector<uint8_t> many = Stream({Record(6).i(2).p(0, 0, 0).p(1, 1, 0).done()});
    // Byte 4 is the low byte of the record count. 200 records of at least 12 bytes would need
    // 2400, and the stream has 8 + 60 = 68.
    many[4] = 200;   // 200 records cannot fit in these bytes (12 each at least)
    EXPECT_EQ(acd_ParseProxyGraphics(many.data(), many.size(), &first), -1);
    // A copy owns its arrays: freeing the source leaves it whole.
    const std::vector<uint8_t> two = Stream({Record(14).i(1).done(), Record(6).i(2).p(0, 0, 0).p(3, 4, 0).done(),
                                             Record(7).i(3).p(0, 0, 0).p(1, 0, 0).p(0, 1, 0).done()});
    ASSERT_EQ(acd_ParseProxyGraphics(two.data(), two.size(), &first), 0);
    EXPECT_EQ(first.colour, 1);
    AcdProxyRecord copy;
    ASSERT_EQ(acd_CopyProxyRecords(&copy, &first), 0);
    acd_FreePathList(&first);
    ASSERT_NE(copy.next, nullptr);
    // Read after the source was freed, so a copy that shared the point arrays would be reading
    // released memory here. The colour record has no entry of its own, which makes the polyline
    // the first entry and the polygon the next.
    EXPECT_EQ(copy.u.polyline.points[1][1], 4.0);
    EXPECT_EQ(copy.next->u.polyline.count, 3);
    acd_FreePathList(&copy);
    // The vector routines.
    const double id[3][3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}};
    double inv[3][3];
    ASSERT_EQ(acd_Invert3x3(id, inv), 0);
    EXPECT_DOUBLE_EQ(inv[1][1], 0.25);
    // The second row is twice the first, so the determinant is 0 and there is no inverse; the
    // routine reports that with -1.
    const double flat[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 0}};
    EXPECT_EQ(acd_Invert3x3(flat, inv), -1);
}

} // namespace

namespace {

TEST_F(Scripted, DoubleByteControlCodesBecomePieces) {
    // acd_EmitText draws into the load in progress, so it is called from the hook and not from the
    // test body. An ASSERT inside the lambda leaves just the lambda; the load goes on, and the
    // checks on the pieces then fail.
    TheFeed().during = [] {
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_TEXT);
        ASSERT_NE(e, nullptr);
        snprintf(e->u.text.parms.fontName, sizeof e->u.text.parms.fontName, "Arial");
        e->u.text.parms.charset = 128;
        e->u.text.parms.height.value = 20;
        e->u.text.parms.width.value = 10;
        e->u.text.parms.textFlags &= ~0x7Fu;
        const char* value = "%%uAB%%u CD%%dE%%oF";
        e->u.text.text = static_cast<char*>(RMM_Alloc(strlen(value) + 1, 1));
        strcpy(e->u.text.text, value);
        double normal[3] = {0, 0, 1};
        acd_EmitText(e, normal, 20, 20, 0, 1.0, 2.0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // The source object is destroyed before the load ends. The pieces checked below are
        // therefore objects of their own, with their own text.
        EEL_DestroyObject(e);
    };
    ASSERT_EQ(Load(), 0) << Log();
    // The value splits at its line codes: %%u turns underlining on before "AB" and off after it,
    // and %%o starts the piece "F". The degree sign does not split, so it stays within " CD...E".
    // In the expected text "E" is a literal of its own, because "\x8BE" would be read as a single
    // hexadecimal escape.
    std::vector<std::string> pieces;
    std::vector<bool> underlined;
    EEL_OBJECT* group = nullptr;
    for (const Found& f : found_[EEL_CLASS_TEXT]) {
        pieces.push_back(f.e->u.text.text);
        underlined.push_back((f.e->u.text.parms.faceFlags & 0x40) != 0);
        group = f.parent;
        if (pieces.back() == "\xB0") EXPECT_EQ(f.e->u.text.parms.charset, 0);
    }
    ASSERT_NE(group, nullptr);
    // The character set's own escapes were decoded first: "%%d" is the Shift-JIS degree sign.
    EXPECT_EQ(pieces, (std::vector<std::string>{"AB", " CD\x81\x8B" "E", "F"}));
    EXPECT_EQ(underlined, (std::vector<bool>{true, false, false}));
    // Each piece starts where the one before it ends.
    const auto& t = found_[EEL_CLASS_TEXT];
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i].e->u.text.anchor.x, t[i - 1].e->u.text.anchor.x);
    // The reference line is the one line in the layer. Underlining is carried by a flag of the
    // text's face, so it adds no line either.
    EXPECT_TRUE(found_[EEL_CLASS_LINE].size() == 1) << "no overline is drawn";
}

} // namespace
