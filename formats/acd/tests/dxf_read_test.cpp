// The DXF reader on drawings that ezdxf writes (ASCII and binary, R12 to 2018), Debian's
// own drawings, hand-made edge cases and hostile files.
#include "acd_test_env.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "dxf/dxf_reader.h"
#include "cpu_time.h"
#include "vx/flr.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <map>
#include <vector>

namespace {

using acdtest::HaveEzdxf;

using acdtest::Shell;

// The error stream is merged into the output, so callers parse row by row and must cope with lines
// that are not results. The arguments go into a shell command as they stand, so a path with spaces
// has to come already quoted.
std::string Ezdxf(const std::string& args) {
    return Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_drawings.py " + args + " 2>&1");
}

using Element = acdtest::Outline;

// Appends to the list it is given; top-level callers pass depth 0, and the clipping test relies on
// the contents of a group coming back with depth 1.
void Collect(EEL_OBJECT* first, std::vector<Element>& out, int depth) { acdtest::CollectOutlines(first, out, depth); }

// Shared fixture: a test hands over a path or raw bytes, gets the result code of the DXF entry and
// a fresh layer, and then inspects that layer through flat element lists, class counts and
// attributes. The scratch folder is fixed in SetUp, after the engine's own setup.
class DxfRead : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dir_ = acdtest::SharedDir();
    }
    // Reads path into a fresh layer; the entry's result.
    int32_t Read(const std::string& path, OBJ_Object** layerOut = nullptr) {
        OBJ_Object* layer = NewLayer();
        // No test lists -9999 as an expected result, so a layer that could not be made fails the
        // caller's check instead of passing for a refusal by the reader.
        if (!layer) return -9999;
        // Set before the read, so the caller holds the layer even when the read returns an error.
        if (layerOut) *layerOut = layer;
        const int32_t r = acdtest::ReadDxfFile(layer, path);
        return r;
    }
    int32_t ReadText(const std::string& bytes, OBJ_Object** layer = nullptr) {
        const std::string path = dir_ + "/case.dxf";
        // Binary mode keeps CR, LF and NUL bytes exactly as the test wrote them. The stream is a
        // temporary that closes at the end of this statement, so the bytes are on disk before Read
        // opens the file. Successive calls overwrite the same case.dxf.
        std::ofstream(path, std::ios::binary) << bytes;
        return Read(path, layer);
    }
    // A layer without an edit description or root gives an empty list, so a test that indexes the
    // result checks the size or the class counts first.
    std::vector<Element> Elements(OBJ_Object* layer) {
        std::vector<Element> out;
        EEL_EDTDESC* d = Edit(layer);
        if (d && d->root) Collect(d->root->u.group.first, out, 0);
        return out;
    }
    // Classes that do not occur have no key. Reading one with [] yields 0, while comparing the
    // whole map, as the entity edge cases do, also catches elements of an unexpected class.
    static std::map<int, int> Classes(const std::vector<Element>& all) {
        std::map<int, int> n;
        for (const Element& e : all) ++n[e.cls];
        return n;
    }
    std::string Attribute(OBJ_Object* layer, const char* name) {
        int32_t size = 0;
        auto* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
        // The text "(none)" for a missing attribute makes the sscanf of four numbers fail, and
        // then shows up in the failure message.
        return v ? std::string(v) : std::string("(none)");
    }
    std::string dir_;
};

// ASCII pairs for hand-made drawings.
std::string Pairs(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    // A pair becomes two lines: {10, "5"} gives "10\n5\n". Nothing is checked or padded, so a test
    // can write malformed values, and sections can be joined by plain concatenation.
    for (const auto& g : groups) s += std::to_string(g.first) + "\n" + g.second + "\n";
    return s;
}

// The body must consist of whole pairs. HEADER or TABLES sections go in front of the returned
// text, never behind it, because it already ends with EOF.
std::string EntitiesOnly(const std::string& body) {
    return Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Pairs({{0, "ENDSEC"}, {0, "EOF"}});
}

// The affine map from drawing units to extended work units, from a reference line
// (0, 0) - (200, 100).
struct Mapping {
    // Offset and scale are kept per axis, since y changes direction. With the reference line at
    // (1000, 5000) - (3000, 4000), kx is 10 and ky is -10, so the drawing point (50, 50) lands on
    // (1500, 4500).
    double ox, oy, kx, ky;
    MPL_Point operator()(double x, double y) const {
        return MPL_Point{int32_t(lround(ox + x * kx)), int32_t(lround(oy + y * ky))};
    }
};

// The argument must be the (0, 0) - (200, 100) line with its start point first; any other line
// gives a wrong scale without an error. The 200.0 and 100.0 are doubles, so the integer
// differences are not cut to whole units.
Mapping FromReference(const Element& line) {
    const MPL_Point a = line.points[0], b = line.points[1];
    return Mapping{double(a.x), double(a.y), (b.x - a.x) / 200.0, (b.y - a.y) / 100.0};
}

::testing::AssertionResult Near(MPL_Point got, MPL_Point want, int tolerance) {
    // The axes are judged separately and the bound is inclusive: with a tolerance of 2, an offset
    // of (2, 2) passes and (3, 0) fails.
    if (std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ") against (" << want.x << ", "
                                         << want.y << ")";
}

// One Python run writes all fourteen drawings, seven versions in two formats, and prints an
// extents row for each; the loop then reads them back. Most positions are checked relative to the
// first line, so the test does not depend on how the drawing was fitted to the page.
TEST_F(DxfRead, EzdxfDrawingsOfEveryVersionAsciiAndBinary) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const char* versions[] = {"R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"};
    std::vector<std::pair<std::string, std::string>> runs;   // path, trace
    std::string args = "simple";
    for (const char* version : versions)
        for (const char* fmt : {"asc", "bin"}) {
            const std::string path = dir_ + "/simple-" + version + "-" + fmt + ".dxf";
            args += std::string(" ") + version + " " + fmt + " " + path;
            // Runs are listed in the order of the script's arguments, since the rows that come
            // back carry no name and are matched by position alone.
            runs.push_back({path, std::string(version) + " " + fmt});
        }
    std::istringstream extents(Ezdxf(args));
    for (const auto& run : runs) {
        {
            SCOPED_TRACE(run.second);
            const std::string& path = run.first;
            const char* version = run.second.c_str();
            std::string ext;
            // If the script stopped early, ext stays empty, the sscanf below finds no numbers, and
            // the test ends here instead of reading a drawing that may not exist.
            std::getline(extents, ext);
            double x0, y0, x1, y1;
            ASSERT_EQ(sscanf(ext.c_str(), "EXT %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << ext;
            // The log keeps growing over the drawings, so just the part added by this read is
            // searched; a warning from an earlier one would otherwise count again.
            const size_t logBefore = Log().size();
            OBJ_Object* layer = nullptr;
            ASSERT_EQ(Read(path, &layer), 0) << Log();
            EXPECT_EQ(Log().substr(logBefore).find("warnings"), std::string::npos) << "no 948 for a known version";
            const std::vector<Element> all = Elements(layer);
            std::map<int, int> n = Classes(all);
            // The trace starts with the version and a space, as in "R12 asc", and the comparison
            // includes that space.
            const bool r12 = strncmp(version, "R12 ", 4) == 0;
            // Lines: the reference, the point, the thick line and its four sides.
            EXPECT_EQ(n[EEL_CLASS_LINE], 7);
            EXPECT_EQ(n[EEL_CLASS_ARC], 2);
            // A CIRCLE arrives as an ellipse element, so one is expected in every version; the
            // second comes from the ELLIPSE entity, which the R12 drawings do not have.
            EXPECT_EQ(n[EEL_CLASS_ELLIPSE], r12 ? 1 : 2);
            EXPECT_EQ(n[EEL_CLASS_POLYGON], 3);
            EXPECT_EQ(n[EEL_CLASS_GROUP], 1);
            ASSERT_FALSE(all.empty());
            ASSERT_EQ(all[0].cls, EEL_CLASS_LINE);
            // Everything below depends on the reference line being the first element, which is why
            // its class is asserted just before.
            const Mapping map = FromReference(all[0]);
            EXPECT_LT(map.ky, 0) << "page y runs down";
            std::vector<const Element*> arcs, ellipses, polygons, lines;
            for (const Element& e : all) {
                if (e.cls == EEL_CLASS_ARC) arcs.push_back(&e);
                if (e.cls == EEL_CLASS_ELLIPSE) ellipses.push_back(&e);
                if (e.cls == EEL_CLASS_POLYGON) polygons.push_back(&e);
                if (e.cls == EEL_CLASS_LINE) lines.push_back(&e);
            }
            // Mapped coordinates are rounded to whole work units, and the scale itself was taken
            // from rounded end points, so exact equality cannot be asked for.
            const int tol = 2;
            EXPECT_TRUE(Near(lines[1]->points[0], map(10, 10), tol)) << "the point";
            // A point is drawn as an upright line: both ends share the same x.
            EXPECT_EQ(lines[1]->points[0].x, lines[1]->points[1].x);
            EXPECT_TRUE(Near(ellipses[0]->points[0], map(50, 50), tol)) << "the circle";
            if (!r12) EXPECT_TRUE(Near(ellipses[1]->points[0], map(150, 50), tol)) << "the ellipse";
            EXPECT_TRUE(Near(arcs[0]->points[0], map(100, 50), tol)) << "the arc";
            EXPECT_TRUE(Near(arcs[1]->points[0], map(170, 80), tol)) << "the arc seen from below";
            ASSERT_EQ(polygons[0]->points.size(), 4u);
            // SOLID corners 1, 2, 4, 3.
            EXPECT_TRUE(Near(polygons[0]->points[0], map(10, 60), tol));
            EXPECT_TRUE(Near(polygons[0]->points[1], map(30, 60), tol));
            EXPECT_TRUE(Near(polygons[0]->points[2], map(30, 80), tol));
            EXPECT_TRUE(Near(polygons[0]->points[3], map(10, 80), tol));
            EXPECT_TRUE(Near(polygons[1]->points[2], map(60, 80), tol)) << "the trace";
            EXPECT_TRUE(Near(polygons[2]->points[2], map(90, 80), tol)) << "the face";
            // The fit to the page after the read rounds them to work units.
            double got[4] = {};
            const std::string original = Attribute(layer, "**Original File Extents**");
            ASSERT_EQ(sscanf(original.c_str(), "%lf,%lf,%lf,%lf", &got[0], &got[1], &got[2], &got[3]), 4) << original;
            EXPECT_NEAR(got[0], x0, 0.01);
            EXPECT_NEAR(got[1], y0, 0.01);
            EXPECT_NEAR(got[2], x1, 0.01);
            EXPECT_NEAR(got[3], y1, 0.01);
        }
    }
}

// Without a header box the drawing is measured from its entities: a circle, an arc and an
// ellipse by all they sweep, as ezdxf's bbox has them; a header box is kept even when the
// *Active view looks elsewhere.
TEST_F(DxfRead, DrawingsWithoutAHeaderBoxAreMeasuredByWhatTheirCurvesSweep) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = dir_ + "/curves";
    std::filesystem::create_directories(folder);
    std::istringstream rows(Ezdxf("curves " + folder));
    std::string line;
    int drawings = 0;
    // Succeeds when all four numbers are there, in the order min x, min y, max x, max y. On
    // failure got may be partly filled, so callers assert on the result before using it.
    auto extents = [&](OBJ_Object* layer, double* got) {
        const std::string text = Attribute(layer, "**Original File Extents**");
        return sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &got[0], &got[1], &got[2], &got[3]) == 4;
    };
    while (std::getline(rows, line)) {
        char name[64];
        double want[4];
        // The width 63 leaves room for the terminator in name[64]. Lines of another form, such as
        // Python warnings mixed into the output, are passed over; the count after the loop is what
        // notices missing rows.
        if (sscanf(line.c_str(), "BOX %63s %lf %lf %lf %lf", name, &want[0], &want[1], &want[2], &want[3]) != 5) continue;
        SCOPED_TRACE(name);
        ++drawings;
        OBJ_Object* layer = nullptr;
        ASSERT_EQ(Read(folder + "/" + name + ".dxf", &layer), 0) << Log();
        double got[4];
        ASSERT_TRUE(extents(layer, got)) << Attribute(layer, "**Original File Extents**");
        // The tolerance grows with the drawing: for a box of 200 by 100 the larger side counts,
        // and every edge may be off by 2 units.
        const double size = std::max(want[2] - want[0], want[3] - want[1]);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.01 * size) << i;
    }
    // Without this check an empty script output would pass, because the loop body would never run.
    EXPECT_EQ(drawings, 10) << "ezdxf wrote them all";
    // The host's window fits the circle: its ink reaches all four sides.
    if (acdtest::HavePython("PIL"))
        for (const char* name : {"circle-origin", "circle-away"}) {
            SCOPED_TRACE(name);
            const std::string png = folder + "/" + name + ".png";
            Shell("HOME='" + folder + "' " VX_ENGINE_DIR "/vxhost --png '" + png + "' --size 600x600 -- '" + folder + "/" +
                  name + ".dxf' 2>&1");
            // The start values lie outside the measured range, and the assertion below demands
            // that all four are replaced.
            double ink[4] = {-1, -1, -1, -1};
            const std::string row = Ezdxf("ink '" + png + "'");
            ASSERT_EQ(sscanf(row.c_str(), "INK %lf %lf %lf %lf", &ink[0], &ink[1], &ink[2], &ink[3]), 4) << row;
            // The ink's box is given as fractions of the picture. A circle drawn too small in the
            // middle, say from 0.3 to 0.7, fails all four checks.
            EXPECT_LT(ink[0], 0.25);
            EXPECT_LT(ink[1], 0.25);
            EXPECT_GT(ink[2], 0.75);
            EXPECT_GT(ink[3], 0.75);
        }
    std::filesystem::remove_all(folder);

    const std::string moved = dir_ + "/moved.dxf";
    // The script's output is not looked at; if it wrote no drawing, the Read that follows fails.
    // This drawing lies outside the folder just removed.
    Ezdxf("moved " + moved);
    OBJ_Object* layer = nullptr;
    ASSERT_EQ(Read(moved, &layer), 0) << Log();
    double got[4];
    ASSERT_TRUE(extents(layer, got)) << Attribute(layer, "**Original File Extents**");
    // The header's own box, as min x, min y, max x, max y. The absolute tolerance of 0.01 is much
    // tighter than the 1 percent above because these numbers are taken over and not measured.
    const double header[4] = {-600, -420, 600, 0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], header[i], 0.01) << i;
}

TEST_F(DxfRead, UnknownVersionsLogAndReadAsR12) {
    // A well-formed header with a version string the reader does not know. The load must still
    // return 0 and deliver the line, with the warning as the sole trace.
    const std::string header = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1099"}, {0, "ENDSEC"}});
    const std::string line = Pairs({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}});
    OBJ_Object* layer = nullptr;
    ASSERT_EQ(ReadText(header + EntitiesOnly(line), &layer), 0);
    // Message 948 goes to the load's error log, which the load reports as its warnings.
    EXPECT_NE(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EXPECT_EQ(Classes(Elements(layer))[EEL_CLASS_LINE], 1);
    int32_t known = 0, utf8 = 0;
    // Version strings match in any case, so "ac1009" gives the same code as "AC1009".
    EXPECT_EQ(dxf_VersionCodeOf("ac1009", &known, &utf8), 4);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(dxf_VersionCodeOf("AC1032", &known, &utf8), 8);
    EXPECT_EQ(utf8, 1);
    // The utf8 variable still holds 1 from the call before, so the 0 expected next shows that the
    // function writes the flag for old versions too and does not just leave it alone.
    EXPECT_EQ(dxf_VersionCodeOf("AC1015", &known, &utf8), 7);
    EXPECT_EQ(utf8, 0);
}

// A reader over bytes in memory, as the frame sets one up for ASCII or binary values.
struct MemoryReader {
    DxfReader* r = nullptr;
    OBJ_Object* file = nullptr;
    explicit MemoryReader(const std::string& bytes, bool ascii = true) {
        // Zeroed memory is the reader's starting state, and the fields set below are the ones
        // framing needs. A test that reads entities also has to set defaultLayer, since no LAYER
        // table has been read.
        r = static_cast<DxfReader*>(calloc(1, sizeof(DxfReader)));
        FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &file);
        r->file = file;
        r->fileSize = bytes.size();
        r->ascii = ascii ? 1 : 0;
        r->bin16 = ascii ? 0 : 1;
        // Values are taken from a window over the file, so it is filled at offset 0 before the
        // first group code is asked for.
        dxf_FillWindow(r, 0);
    }
    // Just the file and the struct are given back. Arrays that an entity read allocated inside the
    // reader are the test's to release, while the reader still exists.
    ~MemoryReader() {
        FLR_Close(file);
        free(r);
    }
};

TEST_F(DxfRead, ValueFramingEdgeCases) {
    {
        // The values cover the caret escapes and the line ends. "^J" is control character 10, a
        // line feed; "^ " stands for the caret itself; a caret with nothing after it vanishes.
        // Lines end here in LF, in CR LF and, after the x, in a bare CR.
        MemoryReader m("1\nA^JB\r\n1\n^ x\r1\n^\n5\n123456789ABCDEF01234\n");
        char s[64];
        EXPECT_EQ(dxf_ReadGroupCode(m.r), 1);
        dxf_ReadString(m.r, s, sizeof s);
        EXPECT_STREQ(s, "A\nB");
        EXPECT_EQ(dxf_ReadGroupCode(m.r), 1);
        dxf_ReadString(m.r, s, sizeof s);
        EXPECT_STREQ(s, "^x");
        EXPECT_EQ(dxf_ReadGroupCode(m.r), 1);
        dxf_ReadString(m.r, s, sizeof s);
        EXPECT_STREQ(s, "");
        EXPECT_EQ(dxf_ReadGroupCode(m.r), 5);
        Handle h{};
        dxf_ReadHandle(m.r, &h);
        // The value has 20 hex digits and a handle holds 16, so the leading 1234 falls away. The
        // remaining 56789ABCDEF01234 splits into a high and a low half of eight digits.
        EXPECT_EQ(h.high, 0x56789ABCu);   // the last sixteen digits
        EXPECT_EQ(h.low, 0xDEF01234u);
        // Past the end codes read 0 and values "EOF".
        EXPECT_EQ(dxf_ReadGroupCode(m.r), 0);
        dxf_ReadString(m.r, s, sizeof s);
        EXPECT_STREQ(s, "EOF");
    }
    {
        // An ARC at -90 degrees keeps 270.
        MemoryReader m(Pairs({{10, "1"}, {20, "2"}, {40, "3"}, {50, "-90"}, {51, "90"}, {0, "EOF"}}));
        m.r->defaultLayer = 0;
        int32_t next = 0;
        // The read starts behind the entity's own group 0, so the pairs hold just the body. It
        // stops at the next group 0 and returns that keyword in next, which a caller uses to
        // continue.
        ASSERT_EQ(dxf_ReadEntity(m.r, DXF_ARC, &next), 0);
        EXPECT_EQ(next, DXF_EOF);
        // The factor differs from the 0.017453292519943295 of the extents test in the twelfth
        // decimal. Over 270 degrees that makes about 2.8e-10, far beyond the tolerance of 1e-12,
        // so the two constants cannot be exchanged here.
        EXPECT_NEAR(m.r->body.arc.startAngle, 270 * 0.01745329251888889, 1e-12);
        EXPECT_EQ(m.r->entity.kind, 8);
    }
    // Blanks around the digits are accepted; a letter after them or an empty line is not an
    // integer.
    EXPECT_EQ(dxf_IsIntegerLine(" 10 "), 1);
    EXPECT_EQ(dxf_IsIntegerLine("10a"), 0);
    EXPECT_EQ(dxf_IsIntegerLine(""), 0);
    // Leading white space is skipped and both letter cases count: 1, a, F give 0x1AF.
    EXPECT_EQ(dxf_ParseHex("\t1aF"), 0x1AFu);
}

// An IMAGE's outline block (92, then 310 chunks): its tag, and as many of its points as the
// block holds, whatever count it gives; without a block the outline is the image's frame.
TEST_F(DxfRead, ImageOutlineBlocksGiveTheOutline) {
    // Builds the block as bytes and returns its length and hex text, ready for groups 92 and 310.
    // The tag sits at byte 0, the count at byte 16, and the points follow from byte 20 with three
    // doubles each. The count is separate from the number of points written, so a block can claim
    // more or fewer than it has.
    auto block = [](uint32_t tag, uint32_t count, int32_t points) {
        // Four points take 20 + 4 * 24 = 116 bytes, which become 232 hex digits.
        std::string b(20 + 24 * size_t(points), '\0');
        for (int k = 0; k < 4; ++k) b[size_t(k)] = char(tag >> (8 * k)), b[size_t(16 + k)] = char(count >> (8 * k));
        for (int32_t i = 0; i < points; ++i)
            for (int c = 0; c < 3; ++c) {
                // Point 2 becomes (20, 21, 22). No two coordinates in a block are equal, so a
                // swapped axis or a wrong stride shows at once.
                const double v = 10.0 * i + c;
                uint64_t bits;
                memcpy(&bits, &v, 8);
                for (int k = 0; k < 8; ++k) b[size_t(20 + 24 * i + 8 * c + k)] = char(bits >> (8 * k));
            }
        std::string hex;
        // The bytes are read as unsigned: with a signed char, values from 0x80 up would shift to a
        // negative index into the digits.
        for (unsigned char ch : b) {
            static const char* d = "0123456789ABCDEF";
            hex += d[ch >> 4], hex += d[ch & 15];
        }
        return std::pair<std::string, std::string>{std::to_string(b.size()), hex};
    };
    // The smaller of the claimed and the present number wins: 9 claimed with 4 present gives 4,
    // and 2 claimed with 4 present gives 2. When either one is 0 the frame is used, whose five
    // points are the four corners with the first repeated.
    struct Case {
        uint32_t count;
        int32_t points;
        int32_t want;   // outline points; -1: the frame's five
    } cases[] = {{4, 4, 4}, {9, 4, 4}, {2, 4, 2}, {0, 4, -1}, {4, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto [length, hex] = block(7, c.count, c.points);
        MemoryReader m(Pairs({{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}, {13, "4"}, {23, "2"},
                              {92, length}, {310, hex}, {0, "EOF"}}));
        m.r->defaultLayer = 0;
        int32_t next = 0;
        ASSERT_EQ(dxf_ReadEntity(m.r, DXF_IMAGE, &next), 0);
        const AcdImageBody& b = m.r->body.image;
        // The reader's close gives its arrays back; this reader is never closed.
        struct Release {
            DxfReader* r;
            ~Release() { dxf_ReleaseImage(r); }
        } release{m.r};
        if (c.want < 0) {
            EXPECT_EQ(b.outlineCount, 5);
            continue;
        }
        EXPECT_EQ(b.outlineTag, 7u);
        ASSERT_EQ(b.outlineCount, c.want);
        for (int32_t i = 0; i < c.want; ++i) {
            EXPECT_EQ(b.outline[i].x, 10.0 * i);
            EXPECT_EQ(b.outline[i].y, 10.0 * i + 1);
            EXPECT_EQ(b.outline[i].z, 10.0 * i + 2);
        }
    }
    // A refused length drops the entity.
    MemoryReader m(Pairs({{10, "0"}, {92, "-3"}, {310, "00"}, {0, "EOF"}}));
    m.r->defaultLayer = 0;
    int32_t next = 0;
    EXPECT_NE(dxf_ReadEntity(m.r, DXF_IMAGE, &next), 0);
    // The release also follows a failed read, since the entity may have been dropped halfway
    // through.
    dxf_ReleaseImage(m.r);
}

// Writes the binary form of the format: the sentinel, then for each group a code and a value whose
// layout follows from the code's range. Ranges not listed go out as text, so it suits drawings
// made of coordinates, 16-bit integers and strings, which is what the callers pass.
std::string Binary(bool sixteen, std::initializer_list<std::pair<int, std::string>> groups) {
    // The text, CR, LF and the 0x1A byte make 21 characters. The length is passed explicitly, and
    // the closing NUL of the 22-byte sentinel is added separately.
    std::string s("AutoCAD Binary DXF\r\n\x1a", 21);
    s.push_back('\0');
    for (const auto& g : groups) {
        const int code = g.first;
        if (sixteen) {
            s.push_back(char(code & 0xFF));
            // In the 8-bit form a code below 255 is a single byte. From 255 up, a byte 255
            // announces two more, low byte first: 1001 is 0x3E9 and goes out as FF E9 03.
            s.push_back(char(code >> 8));
        } else if (code >= 255) {
            s.push_back(char(255));
            s.push_back(char(code & 0xFF));
            s.push_back(char(code >> 8));
        } else {
            s.push_back(char(code));
        }
        if ((code >= 10 && code < 60) || (code >= 1010 && code < 1060)) {
            const double v = atof(g.second.c_str());
            char b[8];
            // The double is copied in the host's byte order, which matches the format on a
            // little-endian machine.
            memcpy(b, &v, 8);
            s.append(b, 8);
        } else if ((code >= 60 && code < 80) || (code >= 1060 && code < 1071)) {
            const int16_t v = int16_t(atoi(g.second.c_str()));
            s.push_back(char(v & 0xFF));
            s.push_back(char(v >> 8));
        } else {
            s += g.second;
            s.push_back('\0');
        }
    }
    return s;
}

TEST_F(DxfRead, FileKindsAndSectionOrder) {
    // The three groups from 1001 on are extended data behind the line. They need the 255 escape in
    // the 8-bit form and must be passed over without disturbing the entity.
    const std::initializer_list<std::pair<int, std::string>> line = {
        {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "200"}, {21, "100"},
        {1001, "APP"}, {1070, "7"}, {1000, "x"}, {0, "ENDSEC"}, {0, "EOF"}};
    // The result separates two failures: -6405 for a file whose structure is not accepted, and
    // -6401 for one that ends without its EOF. A binary file that stops right after the sentinel
    // counts as an empty drawing and gives 0, unlike the ASCII file without an EOF.
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
        int lines;
    } cases[] = {
        {"8-bit codes with the 255 escape", Binary(false, line), 0, 1},
        {"16-bit codes", Binary(true, line), 0, 1},
        {"leading comments", Pairs({{999, "made by hand"}, {999, "twice"}}) + EntitiesOnly(Pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})), 0, 1},
        {"EOF first", Pairs({{0, "EOF"}}), -6405, 0},
        {"no EOF at the end", Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "0"}, {0, "ENDSEC"}}), -6401, 0},
        {"sections out of order", Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}}), -6405, 0},
        {"no ENTITIES", Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"}, {0, "EOF"}}), 0, 0},
        {"binary cut after its sentinel", Binary(false, {}), 0, 0},
        {"not a drawing", "hello\nworld\n", -6405, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_Object* layer = nullptr;
        EXPECT_EQ(ReadText(c.bytes, &layer), c.result);
        // Element counts are compared just for accepted files, as the contents of the layer after
        // a refusal are not specified here.
        if (c.result == 0) EXPECT_EQ(Classes(Elements(layer))[EEL_CLASS_LINE], c.lines);
    }
}

TEST_F(DxfRead, EntityEdgeCases) {
    // Angles are passed as text, so the value reaches the reader exactly as written, such as 12.4
    // against 12.5 either side of the limit where an arc becomes a line.
    auto arc = [](const char* a0, const char* a1) {
        return Pairs({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "100"}, {50, a0}, {51, a1}});
    };
    const std::string ref = Pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "200"}, {21, "100"}});
    // The class map is compared as a whole and includes the reference line. For the 3DFACE, flags
    // 5 = 1 + 4 hide edges 1 and 3, so edges 2 and 4 make two lines: three with the reference,
    // plus one group. The LWPOLYLINE announces two billion vertices and brings one, and must leave
    // nothing behind.
    struct Case {
        const char* name;
        std::string header, entities;
        std::map<int, int> classes;
    } cases[] = {
        {"an arc of 2.4 degrees is a line", "", ref + arc("10", "12.4"), {{EEL_CLASS_LINE, 2}}},
        {"an arc of 2.5 degrees is an arc", "", ref + arc("10", "12.5"), {{EEL_CLASS_LINE, 1}, {EEL_CLASS_ARC, 1}}},
        {"equal angles make a full circle", "", ref + arc("30", "30"), {{EEL_CLASS_LINE, 1}, {EEL_CLASS_ARC, 1}}},
        {"PDMODE 1 draws no point", Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$PDMODE"}, {70, "1"}, {0, "ENDSEC"}}),
         ref + Pairs({{0, "POINT"}, {10, "5"}, {20, "5"}}), {{EEL_CLASS_LINE, 1}}},
        {"3DFACE flags 5 draws edges 2-3 and 4-1", "",
         ref + Pairs({{0, "3DFACE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}, {12, "10"}, {22, "10"}, {13, "0"}, {23, "10"}, {70, "5"}}),
         {{EEL_CLASS_LINE, 3}, {EEL_CLASS_GROUP, 1}}},
        {"unknown entities are passed over", "",
         ref + Pairs({{0, "LWPOLYLINE"}, {90, "2000000000"}, {10, "1"}, {20, "1"}, {0, "MLINE"}, {72, "65535"}, {73, "65535"},
                      {0, "WHATEVER"}, {10, "1"}}),
         {{EEL_CLASS_LINE, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_Object* layer = nullptr;
        ASSERT_EQ(ReadText(c.header + EntitiesOnly(c.entities), &layer), 0) << Log();
        std::map<int, int> got = Classes(Elements(layer));
        EXPECT_EQ(got, c.classes);
    }
    // The SOLID without FILLMODE is drawn unfilled.
    OBJ_Object* layer = nullptr;
    const std::string off = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$FILLMODE"}, {70, "0"}, {0, "ENDSEC"}});
    ASSERT_EQ(ReadText(off + EntitiesOnly(ref + Pairs({{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}})), &layer), 0);
    EEL_EDTDESC* d = Edit(layer);
    bool found = false;
    // Walks the top level alone, where an ungrouped SOLID lands. The found flag is needed because
    // a drawing without any polygon would otherwise pass the check inside the loop.
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
        if (EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) {
            found = true;
            // The low four bits of the area flags hold the fill, and 0 there means none; the other
            // bits are left out of the comparison.
            EXPECT_EQ(e->u.polygon.area.areaFlags & 0xF, 0u);
        }
    EXPECT_TRUE(found);
}

TEST_F(DxfRead, TablesAndHostileCounts) {
    // A line type of 40 elements keeps 15; a 10 MB line is read past; BYLAYER takes no index.
    std::string ltype = Pairs({{0, "LTYPE"}, {2, "LONG"}, {70, "0"}, {3, "long"}, {72, "65"}, {73, "40"}, {40, "40"}});
    // Dashes of 0.5 and gaps of -0.5 take turns, 20 of each, and a 74 follows every element. After
    // the fifteenth the reader must still step over the rest to find the next table entry.
    for (int i = 0; i < 40; ++i) ltype += Pairs({{49, i % 2 ? "-0.5" : "0.5"}, {74, "0"}});
    const std::string tables =
        Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "3"}}) +
        Pairs({{0, "LTYPE"}, {2, "BYLAYER"}, {70, "0"}}) + ltype +
        Pairs({{0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"}}) +
        Pairs({{0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"}, {2, "WALLS"}, {62, "1"}, {6, "LONG"},
               {70, "0"}, {0, "ENDTAB"}, {0, "ENDSEC"}});
    // The value stands inside the LINE as a comment group, so the layer and the coordinates come
    // after it and are lost if the skip ends in the wrong place.
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string entities = Pairs({{0, "LINE"}, {999, huge}, {8, "WALLS"}, {10, "0"}, {20, "0"}, {11, "200"}, {21, "100"}});
    OBJ_Object* layer = nullptr;
    // Processor time and not wall time, so a busy machine does not fail the limit. The limit is
    // generous, yet a reader that goes over the long line again for every refill would exceed it.
    const double start = vxtest::CpuSeconds();
    ASSERT_EQ(ReadText(tables + EntitiesOnly(entities), &layer), 0) << Log();
    EXPECT_LT(vxtest::CpuSeconds() - start, 5.0);
    EEL_EDTDESC* d = Edit(layer);
    auto* dashes = static_cast<CFG_DashRecord*>(d->dashTable);
    CFG_DashRecord* longRecord = EGF_GetDashRecordByName(dashes, "LONG");
    ASSERT_NE(longRecord, nullptr);
    EXPECT_EQ(longRecord->count, 15);
    // WALLS, then the spare slot's "0" (the table had none).
    ASSERT_GE(d->cadLayerCount, 2u);
    // The slots hold object handles, so the name has to be fetched through the object's private
    // data. An empty slot yields "-" and fails the comparison instead of being dereferenced.
    auto name = [&](uint32_t i) {
        return d->cadLayers[i] ? std::string(static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__))->name) : std::string("-");
    };
    EXPECT_EQ(name(0), "WALLS");
    EXPECT_EQ(name(1), "0");
    EXPECT_EQ(Classes(Elements(layer))[EEL_CLASS_LINE], 1);
}

namespace {

struct TableDefaults {
    // The value -2 is neither a style index nor the missing-style -1, so it shows that the TEXT
    // converter was never called.
    int32_t textStyle = -2;
    std::vector<uint16_t> linetypes;   // of the lines, in file order
} g_defaults;

// Stands in for the real converter: it notes the style index that the reader worked out and draws
// nothing. Returning 0 lets the read go on.
int32_t LookAtTextStyle(AcdEntityHeader*, AcdEntityBody* b, int32_t*, int32_t) {
    g_defaults.textStyle = static_cast<AcdTextBody*>(b)->styleIndex;
    return 0;
}

// A line's own line type, then its layer's.
int32_t LookAtLinetype(AcdEntityHeader* h, AcdEntityBody*, int32_t*, int32_t) {
    // Two entries are pushed per line, so line n of the file owns entries 2n and 2n + 1, counted
    // from 0.
    g_defaults.linetypes.push_back(h->linetypeIndex);
    const AcdDriverState& s = acd::State();
    // The slots are looked up during the conversion, while the driver's state still describes this
    // drawing. The 999 marks a line without a layer slot and cannot be mistaken for the expected 0
    // or 1.
    g_defaults.linetypes.push_back(s.layerSlots && h->layerIndex >= 0 ? s.layerSlots[h->layerIndex].record.linetypeIndex : 999);
    return 0;
}

} // namespace

// Table names carry no case in the format ("Standard" and "Continuous" are what ezdxf writes):
// the default style and line type, and every name an entity gives, are found in any case.
TEST_F(DxfRead, TableNamesAndTheDefaultsMatchInAnyCase) {
    // Indexes follow table order: "Continuous" is line type 0, "Dashed" is 1, and "Standard" is
    // style 0. Layer WALLS names a line type that does not exist, and the second LINE names its
    // layer in lower case.
    const std::string tables =
        Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "2"}}) +
        Pairs({{0, "LTYPE"}, {2, "Continuous"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"}}) +
        Pairs({{0, "LTYPE"}, {2, "Dashed"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "1"}, {49, "0.5"},
               {74, "0"}, {49, "-0.5"}, {74, "0"}}) +
        Pairs({{0, "ENDTAB"}, {0, "TABLE"}, {2, "STYLE"}, {70, "2"}}) +
        Pairs({{0, "STYLE"}, {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
               {3, "txt"}, {4, ""}}) +
        Pairs({{0, "STYLE"}, {2, "Other"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
               {3, "txt"}, {4, ""}}) +
        Pairs({{0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"}}) +
        Pairs({{0, "LAYER"}, {2, "WALLS"}, {62, "1"}, {6, "NOSUCH"}, {70, "0"}}) +
        Pairs({{0, "LAYER"}, {2, "DOORS"}, {62, "1"}, {6, "DASHED"}, {70, "0"}}) +
        Pairs({{0, "ENDTAB"}, {0, "ENDSEC"}});
    const std::string entities =
        Pairs({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "no style named"}}) +
        Pairs({{0, "LINE"}, {8, "WALLS"}, {6, "dashed"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}) +
        Pairs({{0, "LINE"}, {8, "doors"}, {6, "CONTINUOUS"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    // The converter table is global to the driver. The replaced entries stay in force for every
    // later read until ResetConverters puts the real ones back.
    AcdConverter* table = acd::Converters();
    table[ACD_CV_TEXT] = LookAtTextStyle;
    table[ACD_CV_LINE] = LookAtLinetype;
    g_defaults = TableDefaults{};
    const int32_t r = ReadText(tables + EntitiesOnly(entities));
    // Comes before the first assertion on purpose: a failed ASSERT leaves the function at once,
    // and the tests after it would then run with the recording converters.
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    EXPECT_EQ(g_defaults.textStyle, 0);   // "Standard", not the missing-style -1
    ASSERT_EQ(g_defaults.linetypes.size(), 4u);
    EXPECT_EQ(g_defaults.linetypes[0], 1);   // "dashed" names "Dashed"
    EXPECT_EQ(g_defaults.linetypes[1], 0);   // a layer's unknown name falls back to "Continuous"
    EXPECT_EQ(g_defaults.linetypes[2], 0);   // "CONTINUOUS" names "Continuous"
    EXPECT_EQ(g_defaults.linetypes[3], 1);   // layer "doors" is "DOORS", of "DASHED"
}

TEST_F(DxfRead, ClippingRectangleWindowsAndMasksTheDrawing) {
    // The fixture's Read makes a layer of its own, but here the page attribute must be set between
    // making the layer and reading. The test therefore goes through the file opening and the entry
    // call itself.
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    static const char kRect[] = "10,20,110,90";
    // The size passed is sizeof kRect, so the closing NUL is stored along with the text.
    ASSERT_EQ(ISL_SetUserAttribute(page_, "**AutoCAD Clipping Rectangle**", sizeof kRect, kRect), 0);
    const std::string path = dir_ + "/clip.dxf";
    std::ofstream(path, std::ios::binary)
        << EntitiesOnly(Pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "200"}, {21, "100"}}));
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "clip.dxf");
    OBJ_Object* file = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file), 0);
    ASSERT_EQ(iACD_ReadDXFFile(layer, &spec, file), 0) << Log();
    FLR_Close(file);
    // The line alone would measure 0,0,200,100; the rectangle replaces that box as the recorded
    // extents.
    EXPECT_EQ(Attribute(layer, "**Original File Extents**"), "10,20,110,90");
    const std::vector<Element> all = Elements(layer);
    ASSERT_GE(all.size(), 3u);
    // The group comes first, then the polygon with the four corners of the mask, then the line.
    // The line's depth of 1 proves that it went into the group and not beside it.
    EXPECT_EQ(all[0].cls, EEL_CLASS_GROUP);
    EXPECT_EQ(all[0].groupFlags, 79u);
    ASSERT_EQ(all[1].cls, EEL_CLASS_POLYGON);
    EXPECT_EQ(all[1].points.size(), 4u);
    EXPECT_EQ(all[2].cls, EEL_CLASS_LINE);
    EXPECT_EQ(all[2].depth, 1) << "the drawing lands in the masked group";
}

TEST(DxfExtents, TheFivePercentRule) {
    acd_ResetDriverState(&acd::State());
    struct Case {
        // Computed and header maxima are compared against a header of 100. At 104 and 95.5 the
        // difference stays below 5 percent and the header's 100 is kept; at 106 and 94 it is
        // larger and the computed value wins.
        double computedMax, headerMax, want;
    } cases[] = {{104, 100, 100}, {106, 100, 106}, {95.5, 100, 100}, {94, 100, 94}};
    for (const Case& c : cases) {
        // Boxes are three minima followed by three maxima, so indexes 3 and 4 are the largest x
        // and y.
        const double box[6] = {0, 0, 0, c.computedMax, c.computedMax, 0};
        double emin[3] = {0, 0, 0}, emax[3] = {c.headerMax, c.headerMax, 0};
        const double lmin[2] = {0, 0}, lmax[2] = {12, 9};
        acd_ComputeDrawingExtents(box, emin, emax, lmin, lmax);
        EXPECT_EQ(emax[0], c.want) << c.computedMax;
    }
    // A minimum above its maximum means that nothing was measured. With that, a header minimum of
    // 1e21 and empty limits, no source gives a usable box, and the extents open to the full range
    // from -1e20 to 1e20.
    const double empty[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
    double emin[3] = {1e21, 0, 0}, emax[3] = {5, 5, 0};
    const double zero[2] = {0, 0};
    acd_ComputeDrawingExtents(empty, emin, emax, zero, zero);
    EXPECT_EQ(emin[0], -1e20);
    EXPECT_EQ(emax[1], 1e20);
}

TEST(DxfBlocks, ARepeatedBlockHeaderKeepsTheFirst) {
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    AcdFileInfo file{};
    AcdHeaderVars header{};
    // The two announced blocks share the name "B", so the second header is refused with -1 and
    // index 2 never receives a slot.
    file.blockCount = 2;
    file.versionCode = 5;
    s.fileInfo = &file;
    s.headerVars = &header;
    s.nested = 1;   // no page, no contexts
    ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);
    AcdBlockHeader bh{};
    snprintf(bh.name, sizeof bh.name, "B");
    ASSERT_EQ(acd_PutBlockHeader(1, &bh), 0);
    EXPECT_EQ(acd_PutBlockHeader(2, &bh), -1);
    AcdEntityHeader h{};
    // Kind 49 is the block's own header record, which brings the base point. The second one
    // returns 0 but changes nothing: the base stays 7, and the count later is 2, for the first
    // header and the line.
    h.kind = 49;
    AcdBlockBody body{};
    body.base[0] = 7;
    ASSERT_EQ(acd_StoreEntity(1, &h, &body), 0);
    body.base[0] = 9;
    ASSERT_EQ(acd_StoreEntity(1, &h, &body), 0);
    h.kind = 19;
    AcdLineBody line{{1, 2, 3}, {4, 5, 6}};
    ASSERT_EQ(acd_StoreEntity(1, &h, &line), 0);
    EXPECT_EQ(acd_StoreEntity(2, &h, &line), 0) << "no slot: dropped";
    AcdBlockSlot* slot = acd_GetBlockSlot(1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->entityCount, 2);
    EXPECT_EQ(slot->base[0], 7);
    ASSERT_NE(slot->last, nullptr);
    EXPECT_EQ(static_cast<AcdLineBody*>(slot->last->body)->end[2], 6);
    // The drawing is released while fileInfo and headerVars still point at the local structs. The
    // pointers are cleared afterwards because the driver state outlives this function.
    acd_ReleaseDrawing();
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    acd_ResetDriverState(&s);
}

// Every drawing of Debian's CAD, finite-element and geodata packages opens; where the model
// space holds no INSERT, the reader hands on as many lines, circles, arcs and solids as
// ezdxf finds.
std::vector<std::string> DebianDrawings(const std::string& scratch) {
    std::vector<std::string> roots = {"/usr/share/librecad", "/usr/share/z88", "/usr/share/gdal"};
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        std::string base = root;
        if (!std::filesystem::exists(root)) {
            // Not installed: fetch the package into the scratch folder.
            const std::string pkg = root == "/usr/share/librecad" ? "librecad-data" : root == "/usr/share/z88" ? "z88-data" : "gdal-data";
            const std::string into = scratch + "/" + pkg;
            std::filesystem::create_directories(into);
            // The steps are chained with &&, so a failed download or unpacking skips this root.
            // The package is unpacked under x, which is why the path below repeats the installed
            // one behind it.
            if (system(("cd '" + into + "' && apt-get download " + pkg + " >/dev/null 2>&1 && dpkg-deb -x " + pkg + "_*.deb x >/dev/null 2>&1").c_str()) != 0)
                continue;
            base = into + "/x" + root;
        }
        std::error_code ec;
        // The error_code forms do not throw. For a folder that cannot be opened the iterator
        // equals the end iterator, and an error further in ends the walk of this root with what
        // was found so far.
        for (auto it = std::filesystem::recursive_directory_iterator(base, ec); it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::string ext = it->path().extension().string();
            for (char& c : ext) c = char(tolower(c));
            if (ext == ".dxf") found.push_back(it->path().string());
        }
    }
    // Directory order is not defined. Sorting keeps the choice of every 25th file the same from
    // run to run on the same set of drawings.
    std::sort(found.begin(), found.end());
    return found;
}

uint32_t g_counts[4];
// The real converters, saved before the table is changed; Counting calls through this copy.
AcdConverter g_real[ACD_CV_COUNT];
// A converter is a plain function pointer and cannot carry data, so the counter and the converter
// behind it are fixed as template arguments. Every use is a function of its own, which counts and
// then converts as usual.
template <int Slot, int Id>
int32_t Counting(AcdEntityHeader* h, AcdEntityBody* b, int32_t* pair, int32_t space) {
    ++g_counts[Slot];
    return g_real[Id](h, b, pair, space);
}

TEST_F(DxfRead, DebianDrawingsOpenAndCountAsEzdxfDoes) {
    const std::vector<std::string> files = DebianDrawings(dir_);
    if (files.empty()) GTEST_SKIP() << "no Debian drawings (librecad-data, z88-data, gdal-data)";
    AcdConverter* table = acd::Converters();
    // The copy must be made before the entries are replaced. Taken afterwards, g_real would hold
    // Counting itself, and the first line would recurse without end.
    memcpy(g_real, table, sizeof g_real);
    table[ACD_CV_LINE] = Counting<0, ACD_CV_LINE>;
    table[ACD_CV_CIRCLE] = Counting<1, ACD_CV_CIRCLE>;
    table[ACD_CV_ARC] = Counting<2, ACD_CV_ARC>;
    table[ACD_CV_SOLID] = Counting<3, ACD_CV_SOLID>;
    std::map<std::string, std::array<uint32_t, 4>> ours;
    std::vector<std::string> compared;
    int opened = 0;
    double slowest = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // The counters are global and start again for every file; their values are copied into the
        // map before the next read.
        memset(g_counts, 0, sizeof g_counts);
        const double start = vxtest::CpuSeconds();
        const int32_t r = Read(files[i]);
        const double seconds = vxtest::CpuSeconds() - start;
        slowest = std::max(slowest, seconds);
        EXPECT_LT(seconds, 2.0) << files[i];
        // Refusals with the two known codes are accepted file by file, since real drawings may be
        // incomplete; the total further down makes sure that they remain exceptions.
        EXPECT_TRUE(r == 0 || r == -6401 || r == -6405) << files[i] << ": " << r;
        if (r == 0) ++opened;
        ours[files[i]] = {g_counts[0], g_counts[1], g_counts[2], g_counts[3]};
        // Every z88 drawing, and every 25th of the others, is counted by ezdxf as well.
        if (r == 0 && (files[i].find("/z88/") != std::string::npos || i % 25 == 0)) compared.push_back(files[i]);
    }
    acd::ResetConverters();
    std::printf("%zu drawings, the slowest read in %.2f s of processor time\n", files.size(), slowest);
    // Integer arithmetic: with 305 files the bound is 274, so at least 275 must open.
    EXPECT_GT(opened, int(files.size() * 9 / 10));
    // Opening and timing are already checked here, so a machine without ezdxf still gets that part
    // of the test.
    if (!HaveEzdxf()) return;
    std::string args = "count";
    for (const std::string& f : compared) args += " '" + f + "'";
    std::istringstream lines(Ezdxf(args));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string path;
        uint32_t n[5];
        if (!(in >> path >> n[0] >> n[1] >> n[2] >> n[3] >> n[4])) continue;
        if (n[4] != 0) continue;   // INSERTs: block contents land with the insert converter
        // The row is matched by path, so the script has to print the path exactly as it was given
        // on the command line.
        const auto& got = ours[path];
        EXPECT_EQ(got[0], n[0]) << path << " lines";
        EXPECT_EQ(got[1], n[1]) << path << " circles";
        EXPECT_EQ(got[2], n[2]) << path << " arcs";
        EXPECT_EQ(got[3], n[3]) << path << " solids";
        ++checked;
    }
    // Guards against a comparison that silently did nothing, for example because the script failed
    // or every drawing had INSERTs.
    EXPECT_GT(checked, 10);
}

} // namespace

namespace {

// vxhost's pictures of Debian's drawings beside ezdxf's drawing add-on, in shards that each
// stay quick: the z88 drawings and twenty library drawings without texts or hatches.
const char* const kLibrary[] = {
    "algoritm/alg16.dxf",     "kinetics/kin105.dxf",    "kinetics/kin118.dxf",    "kinetics/kin130.dxf",
    "kinetics/kin143.dxf",    "kinetics/kin20.dxf",     "kinetics/kin33.dxf",     "kinetics/kin46.dxf",
    "kinetics/kin59.dxf",     "kinetics/kin71.dxf",     "kinetics/kin84.dxf",     "kinetics/kin97.dxf",
    "power_station/ed105.dxf", "power_station/ed118.dxf", "power_station/ed130.dxf", "power_station/ed17.dxf",
    "power_station/ed3.dxf",  "power_station/ed42.dxf",  "power_station/ed55.dxf",  "power_station/ed68.dxf",
};

// The parameter is the shard number, and every shard runs as a separate test.
class DxfRender : public ::testing::TestWithParam<int> {};

TEST_P(DxfRender, InkOverlapsEzdxfs) {
    if (!acdtest::HavePython("ezdxf.addons.drawing.matplotlib, PIL"))
        GTEST_SKIP() << "no ezdxf drawing add-on (python3-matplotlib)";
    std::vector<std::string> all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/z88", ec))
        if (e.path().extension() == ".dxf") all.push_back(e.path().string());
    // Every shard builds the list anew and takes its share by index, so the order must be the same
    // in all of them; otherwise a drawing could be compared twice or not at all.
    std::sort(all.begin(), all.end());
    for (const char* f : kLibrary)
        if (std::filesystem::exists(std::string("/usr/share/librecad/library/") + f))
            all.push_back(std::string("/usr/share/librecad/library/") + f);
    if (all.empty()) GTEST_SKIP() << "no z88-data or librecad-data drawings";
    // The folder name carries the shard number, so shards that run at the same time do not
    // overwrite or remove each other's pictures.
    const std::string out = acdtest::SharedDir() + "/render" + std::to_string(GetParam());
    std::filesystem::create_directories(out);
    std::string args;
    // The step must equal the number of shards in the instantiation below. Shard 3 takes drawings
    // 3, 11, 19 and so on.
    for (size_t i = size_t(GetParam()); i < all.size(); i += 8) args += " '" + all[i] + "'";
    // With fewer than eight drawings some shards have no work; they pass here and do not reach the
    // check that something was compared.
    if (args.empty()) return;
    std::istringstream lines(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/render_compare.py " VX_ENGINE_DIR
                                 "/vxhost '" + out + "'" + args + " 2>/dev/null"));
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string path, value;
        if (!(in >> path >> value) || value == "skip") continue;
        // A share of 1 would be full overlap; the margin of 0.1 leaves room for differences in
        // line width and smoothing between the two renderers.
        EXPECT_GE(atof(value.c_str()), 0.9) << path;
        ++compared;
    }
    EXPECT_GT(compared, 0);
    std::filesystem::remove_all(out);
}

// Range leaves out its upper end, so the shards are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Shards, DxfRender, ::testing::Range(0, 8));

} // namespace

namespace {

TEST(DxfExtents, EntityBoxesByKind) {
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    AcdFileInfo file{};
    AcdHeaderVars header{};
    file.versionCode = 7;
    s.fileInfo = &file;
    s.headerVars = &header;
    ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);   // the model context and one layer slot
    AcdArcBody one{{10, 0, 0}, 5, 0, 1 * 0.017453292519943295};
    AcdArcBody ninety{{10, 0, 0}, 5, 0, 90 * 0.017453292519943295};
    AcdCircleBody circle{{3, 4, 0}, 2}, dot{{3, 4, 0}, 0};
    AcdEllipseBody ellipse{{0, 0, 0}, {100, 0, 0}, 0.5, 0, 6.283185307179586};
    // The sweep ends at pi, so the lower half is missing: the smallest y is 0 where the full
    // ellipse reaches -50, which is its long axis of 100 times the ratio 0.5.
    AcdEllipseBody upper{{0, 0, 0}, {100, 0, 0}, 0.5, 0, 3.141592653589793};
    AcdLineBody line{{0, 5, 0}, {10, -5, 0}};
    const double a1 = 1 * 0.017453292519943295;
    // The wanted box is three minima, then three maxima. The 90-degree arc runs from (15, 0) to
    // (10, 5) around (10, 0), so its box is 10 to 15 by 0 to 5; taking the whole circle would give
    // 5 to 15 by -5 to 5.
    struct Case {
        const char* name;
        uint16_t kind;
        const void* body;
        double sx;
        double want[6];
    } cases[] = {
        {"an arc of 1 degree: its two ends", 17, &one, 1, {10 + 5 * cos(a1), 0, 0, 15, 5 * sin(a1), 0}},
        {"an arc of 90 degrees: the quarter it sweeps", 17, &ninety, 1, {10, 0, 0, 15, 5, 0}},
        {"a circle: centre and radius", 18, &circle, 1, {1, 2, 0, 5, 6, 0}},
        {"an ellipse: its axes", 35, &ellipse, 1, {-100, -50, 0, 100, 50, 0}},
        {"half an ellipse: the half it sweeps", 35, &upper, 1, {-100, 0, 0, 100, 50, 0}},
        {"a circle of radius 0: nothing", 18, &dot, 1, {1e20, 1e20, 1e20, -1e20, -1e20, -1e20}},
        {"a line: both ends", 19, &line, 1, {0, -5, 0, 10, 5, 0}},
        {"a mirrored line: inverted in x", 19, &line, -1, {0, -5, 0, -10, 5, 0}},
    };
    for (const Case& c : cases) {
        AcdStoredEntity e{};
        e.header.kind = c.kind;
        // A plain upward extrusion, so the entity's coordinates are not turned or mirrored by its
        // own plane and sx alone does the mirroring.
        e.header.extrusion[2] = 1;
        e.body = const_cast<void*>(c.body);
        double box[6];
        // The scale is applied to the finished box without sorting it again. With sx = -1, the
        // line's x range of 0 to 10 becomes a minimum of 0 and a maximum of -10.
        ASSERT_EQ(acd_GetEntityExtents(&e, box, c.sx, 1, 1), 0);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], c.want[i], 1e-9) << c.name << " " << i;
        double all[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
        acd_UnionBox(all, box);
        if (c.sx < 0) EXPECT_EQ(all[0], 1e20) << "the union passes an inverted box over";
    }
    acd_ReleaseDrawing();
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    acd_ResetDriverState(&s);
}

} // namespace

namespace {

struct SlotSeen {
    std::string name;
    // Stays -1 when the converter never ran or found no slot, which differs from a block stored
    // without entities.
    int32_t count = -1;
    double base[2] = {};
    uint16_t kinds[8] = {};
} g_slot;

// Hooked in for LINE. The line in the ENTITIES section triggers it, so whatever it sees in slot 0
// was stored before that entity was converted. The values are copied out, and the assertions are
// made after the read.
int32_t LookAtSlot(AcdEntityHeader*, AcdEntityBody*, int32_t*, int32_t) {
    const AcdBlockSlot* slot = acd_GetBlockSlot(0);
    if (!slot) return 0;
    g_slot.name = slot->name;
    g_slot.count = slot->entityCount;
    g_slot.base[0] = slot->base[0], g_slot.base[1] = slot->base[1];
    int i = 0;
    for (const AcdStoredEntity* e = slot->first; e && i < 8; e = e->next) g_slot.kinds[i++] = e->header.kind;
    return 0;
}

TEST_F(DxfRead, BlocksAreStoredBeforeTheEntitiesComeAndSpaceBlocksAreNot) {
    // "*Model_Space" comes first but takes no slot, so DOOR is expected at index 0. The XLINE
    // between the line and the circle is dropped without ending the block.
    const std::string blocks =
        Pairs({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "*Model_Space"}, {70, "0"}, {10, "0"}, {20, "0"},
               {0, "ENDBLK"}, {0, "BLOCK"}, {8, "0"}, {2, "DOOR"}, {70, "0"}, {10, "1"}, {20, "2"}, {30, "0"},
               {0, "LINE"}, {10, "1"}, {20, "2"}, {11, "5"}, {21, "6"}, {0, "XLINE"}, {1, "passed over"},
               {0, "CIRCLE"}, {10, "3"}, {20, "3"}, {40, "1"}, {0, "ENDBLK"}, {0, "ENDSEC"}});
    const std::string entities = Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"},
                                        {21, "1"}, {0, "ENDSEC"}, {0, "EOF"}});
    AcdConverter* table = acd::Converters();
    table[ACD_CV_LINE] = LookAtSlot;
    g_slot = SlotSeen{};
    const int32_t r = ReadText(blocks + entities);
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    EXPECT_EQ(g_slot.name, "DOOR");
    ASSERT_EQ(g_slot.count, 4);   // BLOCK, LINE, CIRCLE, ENDBLK
    // This drawing names no version and its kinds are the low numbers: a line is 1 here, while the
    // tests that set version codes 5, 7 or 8 use 19 for it.
    EXPECT_EQ(g_slot.kinds[0], 12);
    EXPECT_EQ(g_slot.kinds[1], 1);
    EXPECT_EQ(g_slot.kinds[2], 3);
    EXPECT_EQ(g_slot.kinds[3], 13);
    EXPECT_EQ(g_slot.base[0], 1);
    EXPECT_EQ(g_slot.base[1], 2);
}

struct BlockArrays {
    std::vector<double> lw;       // x, y per stored LWPOLYLINE vertex
    std::vector<double> knots, control;
} g_arrays;

int32_t LookAtArrays(AcdEntityHeader*, AcdEntityBody*, int32_t*, int32_t) {
    const AcdBlockSlot* slot = acd_GetBlockSlot(0);
    if (!slot) return 0;
    // Cleared on every call, so a second LINE would replace the result and not add to it.
    g_arrays = BlockArrays{};
    for (const AcdStoredEntity* e = slot->first; e; e = e->next) {
        // Kinds 77 and 36 are the LWPOLYLINE and SPLINE records of this AC1015 drawing. The body
        // is checked as well, since the casts below follow its arrays.
        if (e->header.kind == 77 && e->body) {
            const auto* b = static_cast<const AcdLwPolylineBody*>(e->body);
            for (int32_t i = 0; i < b->count; ++i) g_arrays.lw.insert(g_arrays.lw.end(), {b->vertices[i].x, b->vertices[i].y});
        }
        if (e->header.kind == 36 && e->body) {
            const auto* b = static_cast<const AcdSplineBody*>(e->body);
            g_arrays.knots.assign(b->knots, b->knots + b->knotCount);
            for (int32_t i = 0; i < b->controlCount; ++i) g_arrays.control.push_back(b->controlPoints[i][0]);
        }
    }
    return 0;
}

// The reader reuses its vertex and spline arrays for the next entity: a block keeps copies of its own.
TEST_F(DxfRead, BlockPolylinesAndSplinesKeepTheirVertices) {
    // The block's values are 0 or more, while the coordinates in ENTITIES are negative and its
    // knots are 5 and 6, so any overwritten array is easy to recognise. The counts match or are
    // smaller than the block's, so the same storage would be reused. The LINE must stay last,
    // because the look into the block has to happen after both entities were read.
    const std::string text =
        Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
               {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"},
               {0, "LWPOLYLINE"}, {90, "3"}, {70, "1"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}, {10, "5"}, {20, "6"},
               {0, "SPLINE"}, {71, "1"}, {72, "4"}, {73, "2"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
               {10, "7"}, {20, "0"}, {30, "0"}, {10, "8"}, {20, "0"}, {30, "0"}, {0, "ENDBLK"}, {0, "ENDSEC"},
               {0, "SECTION"}, {2, "ENTITIES"},
               {0, "LWPOLYLINE"}, {90, "2"}, {10, "-9"}, {20, "-9"}, {10, "-8"}, {20, "-8"},
               {0, "SPLINE"}, {71, "1"}, {72, "4"}, {73, "2"}, {40, "5"}, {40, "5"}, {40, "6"}, {40, "6"},
               {10, "-1"}, {20, "0"}, {30, "0"}, {10, "-2"}, {20, "0"}, {30, "0"},
               {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {0, "ENDSEC"}, {0, "EOF"}});
    AcdConverter* table = acd::Converters();
    table[ACD_CV_LINE] = LookAtArrays;
    g_arrays = BlockArrays{};
    const int32_t r = ReadText(text);
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    EXPECT_EQ(g_arrays.lw, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(g_arrays.knots, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(g_arrays.control, (std::vector<double>{7, 8}));
}

} // namespace

namespace {

std::vector<std::pair<uint16_t, uint32_t>> g_order;   // kind, file position

// Notes the order in which records reach the converters and draws nothing, so the test can use
// records without bodies.
int32_t Record(AcdEntityHeader* h, AcdEntityBody*, int32_t*, int32_t) {
    g_order.push_back({h->kind, h->filePosition});
    return 0;
}

// A scripted R13 reader's pending records, filed by the block table.
TEST(DxfBlocks, VerticesComeInFilePositionOrderBelow2004) {
    // Version 5 stands for the files whose vertices are sorted by file position, and version 8 for
    // those that keep the order of the list.
    for (uint16_t version : {5, 8}) {
        SCOPED_TRACE(version);
        AcdDriverState& s = acd::State();
        acd_ResetDriverState(&s);
        AcdFileInfo file{};
        AcdHeaderVars header{};
        header.tileMode = 1;
        file.versionCode = version;
        s.fileInfo = &file;
        s.headerVars = &header;
        AcdConverter* table = acd::Converters();
        table[ACD_CV_POLYLINE] = table[ACD_CV_VERTEX] = table[ACD_CV_SEQEND] = Record;
        DwgReaderState reader{};
        reader.modelBlockHandle = Handle{0, 0x1F};
        std::vector<AcdStoredEntity*> made;
        // Plays the part of the reader for a single record. The owner handle is what files a
        // vertex under its polyline and a line under its block. The records come from acd_Calloc
        // one by one, and the test does not free them, because building the table empties the
        // pending list.
        auto pend = [&](uint16_t kind, uint32_t handle, uint32_t owner, uint8_t mode, uint32_t position) {
            auto* e = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
            e->header.kind = kind;
            e->header.handle = Handle{0, handle};
            e->header.ownerHandle = Handle{0, owner};
            e->header.entityMode = mode;
            e->header.filePosition = position;
            e->header.extrusion[2] = 1;
            made.push_back(e);
        };
        pend(49, 0x1F, 0, 0, 0);     // the model space's block header
        pend(49, 0x30, 0, 0, 1);     // a named block
        pend(15, 0x40, 0x1F, 5, 2);  // a polyline in model space
        pend(10, 0x43, 0x40, 0, 30);
        pend(10, 0x41, 0x40, 0, 10);
        pend(10, 0x42, 0x40, 0, 20);
        pend(10, 0x44, 0x99, 0, 40);  // its polyline was never read
        pend(6, 0x45, 0x40, 0, 50);
        pend(6, 0x46, 0x40, 0, 60);   // a second SEQEND leaves the list, the first stays
        pend(19, 0x47, 0x30, 1, 70);  // a line of the named block
        // Links the records in the order they were made. The last one keeps the null pointer from
        // acd_Calloc, which ends the list.
        for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->next = made[i + 1];
        reader.pendingEntities = made[0];
        AcdStoredEntity* deferred = nullptr;
        ASSERT_EQ(acd_BuildBlockTable(&reader, &file, &deferred, nullptr), 0);
        // The model space's header is recognised by its handle 0x1F and not counted, which leaves
        // the block with handle 0x30 at index 0.
        EXPECT_EQ(file.blockCount, 1);
        EXPECT_EQ(reader.pendingEntities, nullptr);
        AcdStoredEntity* line = acd_BlockRecordMembers(&reader, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->header.kind, 19);
        EXPECT_EQ(line->next, nullptr);
        g_order.clear();
        // Just the handle is filled in: the stored polyline with its vertices is found through it.
        AcdStoredEntity polyline{};
        polyline.header.handle = Handle{0, 0x40};
        ASSERT_EQ(acd_ConvertStoredPolyline(&polyline, &reader, nullptr, &file), 0);
        // The vertices were listed at positions 30, 10, 20; version 8 hands them on like that,
        // version 5 as 10, 20, 30. In both the polyline comes first and the SEQEND at 50 last. The
        // vertex of the unknown owner at 40 and the second SEQEND at 60 must not appear.
        const std::vector<std::pair<uint16_t, uint32_t>> want =
            version == 8 ? std::vector<std::pair<uint16_t, uint32_t>>{{15, 2}, {10, 30}, {10, 10}, {10, 20}, {6, 50}}
                         : std::vector<std::pair<uint16_t, uint32_t>>{{15, 2}, {10, 10}, {10, 20}, {10, 30}, {6, 50}};
        EXPECT_EQ(g_order, want);
        // Converted once, the record is empty: storing it now gives the owner alone.
        file.blockCount = 1;
        ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);
        ASSERT_EQ(acd_StorePolylineVertex(0, &polyline, &reader, nullptr, &file), 0);
        EXPECT_EQ(acd_GetBlockSlot(0)->entityCount, 1);
        AcdStoredEntity none{};
        none.header.handle = Handle{0, 0x77};
        // A handle without a record gives -1, while the polyline that was already converted still
        // gives 0 and stores its owner.
        EXPECT_EQ(acd_StorePolylineVertex(0, &none, &reader, nullptr, &file), -1);
        acd_ReleaseDrawing();
        acd_FreeBlockTable(&reader, nullptr);
        acd_FreeBlockTable(&reader, nullptr);   // a second call frees nothing
        acd::ResetConverters();
        s.fileInfo = nullptr;
        s.headerVars = nullptr;
        acd_ResetDriverState(&s);
    }
}

} // namespace

namespace {

TEST(DxfHeader, CodePagesVersionsAndUsableExtents) {
    // A field that a case does not set is expected at its default: code page 0, version 0, no
    // usable extents. ANSI_1252 also maps to 0, so that case cannot be told from a header without
    // a code page.
    struct Case {
        const char* name;
        std::string groups;
        uint32_t codePage;
        uint16_t version;
        // The header's box counts as usable when x, y and z of both corners are given; a missing z
        // of $EXTMAX is enough to turn it down.
        int32_t headerExtents;
    } cases[] = {
        {"ANSI_932", Pairs({{9, "$DWGCODEPAGE"}, {3, "ANSI_932"}}), 38, 0, 0},
        {"DOS850", Pairs({{9, "$DWGCODEPAGE"}, {3, "DOS850"}}), 12, 0, 0},
        {"ISO8859-2", Pairs({{9, "$DWGCODEPAGE"}, {3, "ISO8859-2"}}), 3, 0, 0},
        {"ANSI_1252", Pairs({{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}), 0, 0, 0},
        {"lower-case AC1009", Pairs({{9, "$ACADVER"}, {1, "ac1009"}}), 0, 4, 0},
        {"AC1015", Pairs({{9, "$ACADVER"}, {1, "AC1015"}}), 0, 7, 0},
        {"complete extents", Pairs({{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"}, {9, "$EXTMAX"}, {10, "5"}, {20, "5"}, {30, "0"}}), 0, 0, 1},
        {"no z of $EXTMAX", Pairs({{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"}, {9, "$EXTMAX"}, {10, "5"}, {20, "5"}}), 0, 0, 0},
        {"unknown variables pass", Pairs({{9, "$NOSUCH"}, {70, "3"}, {9, "$PDMODE"}, {70, "1"}}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The pairs start inside the section, behind its name, and the added ENDSEC is where
        // dxf_ReadHeader stops.
        MemoryReader m(c.groups + Pairs({{0, "ENDSEC"}}));
        // Sets the defaults and must run before the read. The struct starts zeroed, and no case
        // gives $FILLMODE, so the fill mode of 1 checked at the end can come from nowhere else.
        dxf_InitHeader(m.r);
        ASSERT_EQ(dxf_ReadHeader(m.r), 0);
        EXPECT_EQ(m.r->header.codePage, c.codePage) << c.name;
        EXPECT_EQ(m.r->info.versionCode, c.version) << c.name;
        EXPECT_EQ(m.r->headerExtents, c.headerExtents) << c.name;
        // The known variable behind the unknown one must still arrive, which shows that skipping
        // $NOSUCH consumed its value and nothing more.
        if (strcmp(c.name, "unknown variables pass") == 0) EXPECT_EQ(m.r->header.pdMode, 1);
        EXPECT_EQ(m.r->header.fillMode, 1) << "the default";
    }
}

} // namespace
