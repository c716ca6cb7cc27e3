// The parser beside GDAL: designs that GDAL's DGN driver writes, read by both.
#include "dgngeom.h"
#include "dgnparse.h"
#include "dgnread.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a design that was not
// written shows up later as a failed load or comparison.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One line of a listing, giving what GDAL read for one element in a form that can be set beside a
// DgnElement.
struct Expected {
    int type, level, colour, weight, style;
    // Flat triples in master units, with point k at 3k, 3k + 1 and 3k + 2; a 2D design has a z
    // slot too.
    std::vector<double> xyz;
    std::string text;
};

// Each line holds five integers, a point count, three numbers per point, a bar and the text. "3 1
// 0 0 0 2 0 0 0 5 5 0|" gives type 3 on level 1 with n = 2, six coordinates and an empty text.
// Elements keep the order of the file, because the tests pair them with ours by position. A
// missing listing gives an empty vector.
std::vector<Expected> readExpected(const fs::path& p) {
    std::vector<Expected> out;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the first bar, so a text may hold further bars; the numbers before it
        // cannot contain one.
        size_t bar = line.find('|');
        std::istringstream s(line.substr(0, bar));
        Expected e;
        int n = 0;
        s >> e.type >> e.level >> e.colour >> e.weight >> e.style >> n;
        e.xyz.resize(3 * static_cast<size_t>(n));
        for (double& v : e.xyz) s >> v;
        e.text = line.substr(bar + 1);
        e.text = e.text.substr(0, e.text.find('\t'));  // a text's size follows a tab
        out.push_back(e);
    }
    return out;
}

// What GDAL shows of every element: type, level, symbology and text.
void expectGdalFields(const DgnElement& e, const Expected& w) {
    EXPECT_EQ(e.h.type, w.type);
    EXPECT_EQ(e.h.level, w.level);
    // Symbology packs the style in the low three bits, the weight in the next five and the colour
    // above them: colour 10, weight 3 and style 2 are stored as 2560 + 24 + 2 = 2586.
    EXPECT_EQ(e.h.symbology >> 8, w.colour);
    EXPECT_EQ((e.h.symbology >> 3) & 31, w.weight);
    EXPECT_EQ(e.h.symbology & 7, w.style);
    EXPECT_EQ(e.text, w.text);
}

// Parse hook whose context is the vector to fill. It stores a copy, so the element outlives the
// parser's working record, which load reuses for every raw element.
void record(void* context, const DgnElement& e) { static_cast<std::vector<DgnElement>*>(context)->push_back(e); }

// The elements GDAL reports as features: graphic elements that are no component (a complex
// header carries the complex bit too).
bool reported(const DgnElement& e) {
    // A line (3) with the complex bit is a component and is dropped, while a complex chain (12)
    // with the same bit is a header and stays. Types 18, 19 and 34 pass this test as headers, but
    // the switch below still leaves them out.
    const int t = e.h.type;
    const bool header = t == 2 || t == 7 || t == 12 || t == 14 || t == 18 || t == 19 || t == 34;
    if (e.h.complex && !header) return false;
    switch (t) {
    case 2: case 3: case 4: case 6: case 7: case 11: case 12: case 14: case 15: case 16: case 17: case 22:
        return true;
    default:
        return false;
    }
}

// One design after load. The input it was read from is local to load and gone by then, so the
// tests afterwards look only at the reader's plain fields and at the copied elements.
struct Loaded {
    DgnReader reader;
    std::vector<DgnElement> all;       // every element the parser handed out
    std::vector<DgnElement> elements;  // those GDAL reports
};

// Reads a whole design the way the tests need it: load, scan the control elements, then parse
// every raw element with the hook collecting. A failed ASSERT here leaves only this function, not
// the calling test, so callers check the element counts themselves.
void load(const std::vector<uint8_t>& bytes, Loaded* out) {
    DgnMemoryInput in(bytes.data(), bytes.size());
    ASSERT_EQ(dgn_LoadFile(&out->reader, 0, &in), 0);
    dgn_ScanControl(&out->reader);
    std::vector<DgnElement>& all = out->all;
    // The tests look at what arrives through the hook; the record e filled by the loop below is
    // scratch space and is not read.
    dgn_SetParseHook(record, &all);
    // block and pos carry the position from one dgn_NextRaw call to the next, so they start at
    // zero and are not touched in between.
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    DgnElement e;
    while (dgn_NextRaw(out->reader, 0, &block, &pos, &raw, &size)) dgn_ParseElement(&out->reader, raw, size, &e);
    // The hook is not tied to a reader and points into the caller's Loaded. Left set, a later
    // parse would write into a vector that may no longer exist.
    dgn_SetParseHook(nullptr, nullptr);
    for (const DgnElement& x : all)
        if (reported(x)) out->elements.push_back(x);
}

// Has GDAL write its designs and listings once for the whole suite, into a folder that all tests
// share. Tests add files of their own to it, and the folder goes when the suite ends.
class DgnGdalDesigns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without GDAL's python module folder_ stays empty and made_ false: every test is then
        // skipped and the teardown has nothing to remove.
        if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) return;
        const char* tmp = getenv("VX_TEST_TMP");
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder_ = fs::path(tmp ? tmp : "/tmp") / ("dgn_gdal_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/gdal_designs.py " + folder_.string();
        made_ = system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        // The overload with an error code does not throw on a file that cannot be removed, so
        // clean-up cannot fail the suite this way.
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may rely on the designs
        // being there.
        if (!made_) GTEST_SKIP() << "GDAL's python module did not make the designs";
    }
    // Static, because googletest builds a new fixture object for each test while the suite set-up
    // runs once, before any of them.
    static fs::path folder_;
    static bool made_;
};
fs::path DgnGdalDesigns::folder_;
bool DgnGdalDesigns::made_ = false;

TEST_F(DgnGdalDesigns, ProbesTellTwoFromThreeDimensions) {
    const struct {
        const char* name;
        int32_t probe;
    } cases[] = {{"seed_2d", 2}, {"seed_3d", 3}, {"plain2d", 2}, {"units2d", 2}, {"plain3d", 3}, {"units3d", 3}};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = readAll(folder_ / (std::string(c.name) + ".dgn"));
        // The probe sees nothing but the bytes, no reader and no file name, and answers with the
        // number of dimensions.
        EXPECT_EQ(dgn_IsDesignFile(b.data(), b.size()), c.probe) << c.name;
    }
}

TEST_F(DgnGdalDesigns, SeedsGiveNoElement) {
    for (const char* name : {"seed_2d", "seed_3d"}) {
        Loaded l;
        load(readAll(folder_ / (std::string(name) + ".dgn")), &l);
        // Only the reported graphic elements must be absent; the seed's control elements may still
        // be in l.all.
        EXPECT_TRUE(l.elements.empty()) << name;
        EXPECT_TRUE(l.reader.files[0].endCode == kDgnEndOfDesign || l.reader.files[0].endCode == kDgnEndOfFile) << name;
        // The product is the divisor from UORs to master units in the other tests, so neither
        // factor may be zero, even in a design with no graphics.
        EXPECT_GT(l.reader.subPerMaster * l.reader.uorPerSub, 0) << name;
    }
}

// Every element has GDAL's type, level, symbology and text, and its points lie where GDAL
// puts them (GDAL shifts by the global origin, the same for every point) within one UOR.
TEST_F(DgnGdalDesigns, ElementsMatchWhatGdalReads) {
    for (const char* name : {"plain2d", "units2d", "coarse2d", "plain3d", "units3d"}) {
        SCOPED_TRACE(name);
        std::vector<Expected> want = readExpected(folder_ / (std::string(name) + ".txt"));
        Loaded l;
        load(readAll(folder_ / (std::string(name) + ".dgn")), &l);
        // A missing listing reads as empty, and without this check it would match a design from
        // which we read nothing.
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(l.elements.size(), want.size());
        // The cast comes before the multiplication, so the product is formed in double and cannot
        // overflow an integer.
        const double uorPerMaster = static_cast<double>(l.reader.subPerMaster) * l.reader.uorPerSub;
        ASSERT_GT(uorPerMaster, 0);
        // One UOR expressed in master units, plus a little for rounding: at 10000 UOR per master
        // unit it is 0.0001.
        const double tolerance = 1.0 / uorPerMaster + 1e-9;
        // The shift is taken from the first point that has coordinates and then held for the rest
        // of the design. An element misplaced against the others therefore fails, which a shift
        // per element would hide.
        bool haveShift = false;
        double shift[3] = {};
        for (size_t i = 0; i < want.size(); ++i) {
            const DgnElement& e = l.elements[i];
            const Expected& w = want[i];
            SCOPED_TRACE(i);
            expectGdalFields(e, w);
            std::vector<DgnPoint> pts = e.points;
            // Texts and text nodes keep their position in origin, not in points, so it stands in
            // as their single point.
            if (e.h.type == 17 || e.h.type == 7) pts = {e.origin};
            // Comes after the field comparison, so an element listed without coordinates still has
            // its type, level, symbology and text checked.
            if (w.xyz.empty()) continue;
            ASSERT_EQ(pts.size() * 3, w.xyz.size());
            for (size_t k = 0; k < pts.size(); ++k) {
                const double ours[3] = {pts[k].x / uorPerMaster, pts[k].y / uorPerMaster, pts[k].z / uorPerMaster};
                if (!haveShift) {
                    for (int c = 0; c < 3; ++c) shift[c] = ours[c] - w.xyz[c];
                    haveShift = true;
                }
                // In 2D the z values are left out of the comparison, although a shift was computed
                // for them.
                for (int c = 0; c < (l.reader.threeD ? 3 : 2); ++c)
                    EXPECT_NEAR(ours[c] - w.xyz[3 * k + c], shift[c], tolerance) << "point " << k << " axis " << c;
            }
        }
    }
}

}  // namespace

namespace {

// Designs written element by element by their stored layouts: GDAL reads back each type it
// reads (proving the writer program), and our records hold every field.
TEST_F(DgnGdalDesigns, LaidOutDesignsHoldEveryField) {
    // Each test that needs these designs runs the writer itself, so it also works when it is run
    // alone or in another order.
    std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + folder_.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::vector<uint8_t> bytes = readAll(folder_ / "made2d.dgn");
    EXPECT_EQ(dgn_IsDesignFile(bytes.data(), bytes.size()), 2);
    Loaded l;
    load(bytes, &l);
    EXPECT_TRUE(l.reader.fileColourTable);
    EXPECT_EQ(l.reader.colours[10][0], 10);
    EXPECT_EQ(l.reader.colours[10][1], 245);
    EXPECT_EQ(l.reader.masterUnit, "mm");
    EXPECT_EQ(l.reader.subUnit, "");
    // The scale is written out and not taken from the reader, so the coordinate checks below do
    // not depend on its unit fields.
    const double uor = 10.0 * 1000.0;

    // GDAL reports components, not the cell header or the text node.
    std::vector<const DgnElement*> ours;
    // ours keeps pointers into this vector, which is sound only because nothing is added to it
    // after load. l.elements would not do here, since it leaves out components.
    const std::vector<DgnElement>& all = l.all;
    for (const DgnElement& e : all)
        if (e.h.type == 3 || e.h.type == 6 || e.h.type == 11 || e.h.type == 15 || e.h.type == 16 || e.h.type == 17)
            ours.push_back(&e);
    std::vector<Expected> want = readExpected(folder_ / "made2d.txt");
    ASSERT_EQ(ours.size(), want.size());
    const double tol = 1.0 / uor + 1e-9;
    for (size_t i = 0; i < want.size(); ++i) {
        const DgnElement& e = *ours[i];
        const Expected& w = want[i];
        SCOPED_TRACE(i);
        expectGdalFields(e, w);
        ASSERT_GE(w.xyz.size(), 3u);
        double x0, y0, xn = 0, yn = 0;
        // Set where GDAL's last point can be compared as well: arcs and curves. Ellipses and texts
        // are compared at their first point alone.
        bool last = false;
        if (e.h.type == 15 || e.h.type == 16) {
            // The stroke starts at the start angle on the primary axis (the ellipse at 0).
            const double rot = e.rotation / 360000.0 * M_PI / 180.0;
            // Angles are stored in 360000ths of a degree: 16200000 is 45 degrees, or about 0.785
            // radians.
            const double a0 = e.h.type == 16 ? e.start / 360000.0 * M_PI / 180.0 : 0.0;
            // The point at parameter a: scaled along the two axes, turned by rot, moved to the
            // centre and brought to master units. With axes 3000 and 1500 turned by 30 degrees, a
            // = 0 lies (2598.1, 1500) UOR from the centre.
            auto at = [&](double a, double* x, double* y) {
                const double px = e.primary * cos(a), py = e.secondary * sin(a);
                *x = (e.dorigin[0] + px * cos(rot) - py * sin(rot)) / uor;
                *y = (e.dorigin[1] + px * sin(rot) + py * cos(rot)) / uor;
            };
            at(a0, &x0, &y0);
            if (e.h.type == 16) {
                // The sweep is kept as stored: sign and magnitude, 0 a full turn.
                const uint32_t sw = static_cast<uint32_t>(e.sweep);
                // The top bit is the sign and the other 31 bits the size, so reading the word as
                // an ordinary signed integer would give a wrong angle. 0x80000000 with 32400000
                // becomes -32400000, which is -90 degrees.
                const double sweep = sw == 0 ? 360.0 * 360000.0
                                             : (sw & 0x80000000u ? -1.0 : 1.0) * static_cast<double>(sw & 0x7FFFFFFFu);
                at(a0 + sweep / 360000.0 * M_PI / 180.0, &xn, &yn);
                last = true;
            }
        } else if (e.h.type == 17) {
            x0 = e.origin.x / uor;
            y0 = e.origin.y / uor;
        } else if (e.h.type == 11) {
            // A curve runs from its third vertex to its third from last.
            ASSERT_GE(e.points.size(), 5u);
            // With the minimum of five vertices both ends are vertex 2, since 5 - 3 = 2.
            x0 = e.points[2].x / uor;
            y0 = e.points[2].y / uor;
            xn = e.points[e.points.size() - 3].x / uor;
            yn = e.points[e.points.size() - 3].y / uor;
            last = true;
        } else {
            ASSERT_EQ(e.points.size() * 3, w.xyz.size());
            for (size_t k = 0; k < e.points.size(); ++k) {
                // No shift is taken out here, unlike in ElementsMatchWhatGdalReads: our
                // coordinates and GDAL's must agree outright.
                EXPECT_NEAR(e.points[k].x / uor, w.xyz[3 * k], tol);
                EXPECT_NEAR(e.points[k].y / uor, w.xyz[3 * k + 1], tol);
            }
            // Lines and shapes are compared vertex by vertex and never set x0 and y0, so they must
            // not reach the end point checks below.
            continue;
        }
        EXPECT_NEAR(x0, w.xyz[0], 1e-6);
        EXPECT_NEAR(y0, w.xyz[1], 1e-6);
        if (last) {
            // The last triple of the flat list is GDAL's last point, with x at size - 3 and y at
            // size - 2.
            EXPECT_NEAR(xn, w.xyz[w.xyz.size() - 3], 1e-6);
            EXPECT_NEAR(yn, w.xyz[w.xyz.size() - 2], 1e-6);
        }
    }

    // The fields GDAL does not show; GDAL reads no point strings.
    const DgnElement* points = nullptr;
    for (const DgnElement& e : all)
        if (e.h.type == 22) points = &e;
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->points.size(), 3u);
    EXPECT_EQ(points->points[2].x, -400);
    EXPECT_EQ(points->h.level, 13);
    const DgnElement* line = ours[0];
    // The fixed indexes into ours (0, 2 and 3) follow the order in which dgnmake.py writes its
    // elements; a new element put before them moves them all.
    EXPECT_EQ((line->h.symbology >> 3) & 31, 3);
    EXPECT_EQ(line->h.symbology & 7, 2);
    ASSERT_EQ(line->linkages.size(), 2u);
    EXPECT_EQ(line->linkages[0].userId, 32047);  // the last in the file first
    EXPECT_EQ(line->linkages[0].value, 321);
    EXPECT_EQ(line->linkages[1].userId, 65);
    ASSERT_EQ(line->linkages[1].data.size(), 6u);
    EXPECT_EQ(line->linkages[1].data[2], 12);
    EXPECT_EQ(l.reader.levelSymbologyFlags, 0x8006);
    EXPECT_EQ(l.reader.levelSymbology[2], 0x0911);  // weight 3 kept without its lowest bit
    const DgnElement* ellipse = ours[2];
    EXPECT_EQ(ellipse->primary, 3000.0);
    EXPECT_EQ(ellipse->secondary, 1500.0);  // the 2D parse drops the sign
    EXPECT_EQ(ellipse->rotation, 30 * 360000);
    const DgnElement* arc = ours[3];
    EXPECT_EQ(arc->start, 45 * 360000);
    // The sweep stays in its stored form, a sign bit over 32400000 for -90 degrees; the cast only
    // matches the field's type. dgn_SweepAngle turns such a value into an angle.
    EXPECT_EQ(arc->sweep, static_cast<int32_t>(0x80000000u | 90 * 360000));
    // Gives the first element of a type in file order, components included, or null, which is why
    // each result is asserted before use.
    auto find = [&](int type) -> const DgnElement* {
        for (const DgnElement& e : all)
            if (e.h.type == type) return &e;
        return nullptr;
    };
    const DgnElement* cell = find(2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->name, 0x1234u);
    EXPECT_EQ(cell->levelsUsed[0], 2);
    EXPECT_EQ(cell->cellRange[3], 100);
    EXPECT_DOUBLE_EQ(cell->matrix[0], 1.0);
    EXPECT_DOUBLE_EQ(cell->matrix[1], 0.0);
    EXPECT_DOUBLE_EQ(cell->matrix[3], 1.0);
    EXPECT_EQ(cell->origin.x, 50);
    EXPECT_EQ(cell->origin.y, 60);
    const DgnElement* node = find(7);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->textCount, 1);
    EXPECT_EQ(node->nodeNumber, 17);
    EXPECT_EQ(node->maxLength, 20);
    EXPECT_EQ(node->font, 3);
    EXPECT_EQ(node->lengthMultiplier, 1000);
    EXPECT_EQ(node->origin.x, 800);
    const DgnElement* text = find(17);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font, 3);
    EXPECT_EQ(text->heightMultiplier, 2000);
    // One more than the four characters of the text below, so charCount cannot stand in for the
    // text's length.
    EXPECT_EQ(text->charCount, 5);
    EXPECT_EQ(text->text, "Node");
}

}  // namespace

namespace {

// The 3D bodies, on the control elements of GDAL's 3D seed.
TEST_F(DgnGdalDesigns, LaidOutThreeDimensionalBodies) {
    std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + folder_.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::vector<uint8_t> bytes = readAll(folder_ / "made3d.dgn");
    EXPECT_EQ(dgn_IsDesignFile(bytes.data(), bytes.size()), 3);
    Loaded l;
    load(bytes, &l);
    ASSERT_TRUE(l.reader.threeD);
    std::vector<Expected> want = readExpected(folder_ / "made3d.txt");
    ASSERT_EQ(l.elements.size(), want.size());
    const double uor = static_cast<double>(l.reader.subPerMaster) * l.reader.uorPerSub;
    ASSERT_GT(uor, 0);
    for (size_t i = 0; i < want.size(); ++i) {
        const DgnElement& e = l.elements[i];
        const Expected& w = want[i];
        SCOPED_TRACE(i);
        expectGdalFields(e, w);
        ASSERT_GE(w.xyz.size(), 3u);
        // Our own first point in master units, set by each case that does not go on to the next
        // element by itself.
        double first[3];
        switch (e.h.type) {
        case 3:
            ASSERT_EQ(w.xyz.size(), 6u);
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(e.points[k].x / uor, w.xyz[3 * k], 1e-9);
                EXPECT_NEAR(e.points[k].y / uor, w.xyz[3 * k + 1], 1e-9);
                EXPECT_NEAR(e.points[k].z / uor, w.xyz[3 * k + 2], 1e-9);
            }
            // Inside the switch this continues the loop over elements, skipping the comparison of
            // first, which a line does not set.
            continue;
        case 15:
        case 16: {
            // GDAL strokes 3D conics without their quaternion: only the unturned ones compare.
            if (e.quaternion[0] != 1.0) continue;
            // The stroke starts at the start angle on the axes the quaternion turns.
            const DgnRotation r = dgn_RotationFromQuaternion(e.quaternion, true);
            const double a = e.h.type == 16 ? e.start / 360000.0 * M_PI / 180.0 : 0.0;
            const double lx = e.primary * cos(a), ly = e.secondary * sin(a);
            // The matrix is stored by rows, so the first two columns are the turned primary and
            // secondary axes. The third is not needed, because a conic is flat in its own frame.
            for (int c = 0; c < 3; ++c) first[c] = (e.dorigin[c] + r.r[3 * c] * lx + r.r[3 * c + 1] * ly) / uor;
            break;
        }
        default:
            first[0] = e.origin.x / uor;
            first[1] = e.origin.y / uor;
            first[2] = e.origin.z / uor;
            break;
        }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], w.xyz[c], 1e-6) << c;
    }
    // The 3D arc keeps its angles as stored beside them in radians by the stored rule.
    const DgnElement* arc = nullptr;
    for (const DgnElement& e : l.elements)
        if (e.h.type == 16 && !arc) arc = &e;
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->start, 45 * 360000);
    EXPECT_DOUBLE_EQ(arc->startRadians, 45 * 360000 * M_PI / 648000.0);
}

// GDAL's strokes of our designs' arcs and ellipses (2D turned by their angles, 3D unturned;
// sweeps of -90 degrees and whole turns) lie on the ellipses our stroking draws, from the same
// first point to the same last one, within a unit of resolution.
TEST_F(DgnGdalDesigns, GdalsStrokesLieOnOurConics) {
    std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + folder_.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    // Counts the conics really compared, so that the test cannot pass by skipping them all; the
    // sum at the end covers both designs and changes when dgnmake.py gains or loses an unturned
    // one.
    int checked = 0;
    for (const char* name : {"made2d", "made3d"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = readAll(folder_ / (std::string(name) + ".dgn"));
        Loaded l;
        load(bytes, &l);
        const bool d3 = l.reader.threeD;
        const double uor = static_cast<double>(l.reader.subPerMaster) * l.reader.uorPerSub;
        ASSERT_GT(uor, 0);
        std::vector<Expected> want = readExpected(folder_ / (std::string(name) + ".txt"));
        std::vector<const DgnElement*> ours;
        for (const DgnElement& e : l.all)
            if (e.h.type == 3 || e.h.type == 6 || e.h.type == 11 || e.h.type == 15 || e.h.type == 16 || e.h.type == 17)
                ours.push_back(&e);
        ASSERT_EQ(ours.size(), want.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            const DgnElement& e = *ours[i];
            if (e.h.type != 15 && e.h.type != 16) continue;
            // GDAL strokes 3D conics without their quaternion: the turned ones have no peer.
            if (d3 && e.quaternion[0] != 1.0) continue;
            SCOPED_TRACE(i);
            const DgnRotation r = d3 ? dgn_RotationFromQuaternion(e.quaternion, true)
                                     : dgn_RotationFromAngle(e.rotation / 360000.0 * M_PI / 180.0, true);
            // The factor is pi / (180 * 360000), radians per stored unit: 16200000 gives about
            // 0.785.
            const double start = e.h.type == 16 ? e.start * 4.84813681109536e-8 : 0.0;
            const double sweep = e.h.type == 16 ? dgn_SweepAngle(e.sweep) : 2 * M_PI;
            std::vector<DgnPoint> stroke;
            // A 2D design gets a zero z, so the same three-axis arithmetic serves both kinds.
            const double origin[3] = {e.dorigin[0], e.dorigin[1], d3 ? e.dorigin[2] : 0};
            dgn_StrokeEllipse(dgn_IdentityTransform(true), origin, r, e.primary, e.secondary, start, sweep,
                              [](const DgnPoint* p, int32_t n, void* a) {
                                  // assign replaces what was there, so the stroke must arrive in
                                  // one call for the size check below to hold.
                                  static_cast<std::vector<DgnPoint>*>(a)->assign(p, p + n);
                                  return 0;
                              }, &stroke);
            // 32 chords whatever the sweep: a quarter arc is cut as finely as a whole turn.
            ASSERT_EQ(stroke.size(), 33u);
            const std::vector<double>& g = want[i].xyz;
            const size_t n = g.size() / 3;
            ASSERT_GE(n, 2u);
            for (size_t k = 0; k < n; ++k) {
                // GDAL's point in our ellipse's own frame.
                const double p[3] = {g[3 * k] * uor - origin[0], g[3 * k + 1] * uor - origin[1],
                                     d3 ? g[3 * k + 2] * uor - origin[2] : 0};
                double q[3];
                // Multiplies by the transpose of r, which for a rotation is its inverse, so the
                // point returns to the conic's own axes. q[2] is then its distance from the
                // conic's plane.
                for (int c = 0; c < 3; ++c) q[c] = r.r[c] * p[0] + r.r[3 + c] * p[1] + r.r[6 + c] * p[2];
                const double f = hypot(q[0] / e.primary, q[1] / e.secondary);
                // f is 1 on the ellipse, and the shorter axis turns the excess into a length in
                // UORs. With axes 3000 and 1500, a point at (0, 1501) gives f = 1.00067 and a
                // result of 1. The absolute values matter because an axis may be stored negative.
                EXPECT_NEAR((f - 1) * std::min(fabs(e.primary), fabs(e.secondary)), 0, 1.0) << k;
                EXPECT_NEAR(q[2], 0, 1.0) << k;
            }
            for (int end = 0; end < 2; ++end) {
                // Lying on the ellipse does not prove the direction or extent of an arc: one swept
                // the wrong way would pass the loop above but miss the last point here.
                const DgnPoint& o = end ? stroke.back() : stroke.front();
                const size_t k = end ? n - 1 : 0;
                EXPECT_NEAR(o.x, g[3 * k] * uor, 1.0) << end;
                EXPECT_NEAR(o.y, g[3 * k + 1] * uor, 1.0) << end;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 7);
}

}  // namespace
