// Inserts, dimensions, extended data, spatial filters and groups through the DXF reader:
// drawings that ezdxf writes against ezdxf's own expansion of them, the recursion and
// expansion guards, and the extended-data encoding and override record on their own.
#include "acd_test_env.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "entities/acd_dimensions.h"
#include "cpu_time.h"
#include "vx/flr.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

using acdtest::HaveEzdxf;

using acdtest::Shell;

// One engine object flattened for comparison. Points are filled for lines (both ends), arcs and
// ellipses (the centre) and polygons (every corner), and colour for the first three alone; other
// classes keep an empty vector and colour 0. The pointer e refers to the engine's own object, so
// copying an Element does not copy the object.
struct Element {
    int cls;
    std::vector<MPL_Point> points;
    uint32_t colour = 0;
    uint16_t attribute = 0;
    EEL_OBJECT* e = nullptr;
    int depth = 0;
};

// Walks a sibling list in drawing order and appends to out without clearing it, so the caller
// empties the vector first. Depth counts the groups around an object: members of a top-level group
// have depth 1.
void Collect(EEL_OBJECT* first, std::vector<Element>& out, int depth = 0) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        Element x{int(EGF_GetObjectClass(e)), {}};
        x.e = e;
        x.depth = depth;
        x.attribute = e->attribute;
        switch (x.cls) {
        case EEL_CLASS_LINE:
            x.points = {e->u.line.start, e->u.line.end};
            x.colour = e->u.line.line.colour;
            break;
        case EEL_CLASS_ARC: x.points = {e->u.arc.centre}; x.colour = e->u.arc.line.colour; break;
        case EEL_CLASS_ELLIPSE: x.points = {e->u.ellipse.centre}; x.colour = e->u.ellipse.area.lineColour; break;
        case EEL_CLASS_POLYGON:
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) x.points.push_back(e->u.polygon.points[i]);
            break;
        default: break;
        }
        out.push_back(x);
        // The group is pushed before its members, so the flat list keeps the drawing order. Tests
        // that index lines by position, such as the colour test, depend on this.
        if (x.cls == EEL_CLASS_GROUP) Collect(e->u.group.first, out, depth + 1);
    }
}

// Turns engine coordinates back into drawing coordinates: ox and oy are where the drawing's origin
// landed, kx and ky the work units per drawing unit. Either scale may be negative for a flipped
// axis, which the division undoes by itself.
struct Mapping {
    double ox = 0, oy = 0, kx = 1, ky = 1;
    double X(const MPL_Point& p) const { return (p.x - ox) / kx; }
    double Y(const MPL_Point& p) const { return (p.y - oy) / ky; }
    // The length of one work unit in drawing units, used as the base of the tolerances. It comes
    // from the x scale alone and takes the absolute value so that a flipped axis still gives a
    // positive tolerance. With kx = 100 it is 0.01.
    double unit() const { return 1.0 / fabs(kx); }
};

// Writes DXF groups, the code on one line and its value on the next, so {0, "EOF"} becomes
// "0\nEOF\n". The result has no terminator and can be joined to any other piece.
std::string Pairs(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    for (const auto& g : groups) s += std::to_string(g.first) + "\n" + g.second + "\n";
    return s;
}

// The entity stays open at its end, because DXF closes an entity by the next group 0. A caller can
// therefore append "62\n0\n" to give this same line a colour.
std::string Line(double x1, double y1, double x2, double y2, const char* layer = "0") {
    std::ostringstream s;
    s << "0\nLINE\n8\n" << layer << "\n10\n" << x1 << "\n20\n" << y1 << "\n11\n" << x2 << "\n21\n" << y2 << "\n";
    return s.str();
}

// Column and row groups are written when the insert is a real grid; a 1 by 1 insert leaves them
// out and exercises the reader's defaults. The one spacing serves both directions.
std::string Insert(const std::string& block, double x, double y, int columns = 1, int rows = 1, double spacing = 1) {
    std::ostringstream s;
    s << "0\nINSERT\n8\n0\n2\n" << block << "\n10\n" << x << "\n20\n" << y << "\n";
    if (columns != 1 || rows != 1) s << "70\n" << columns << "\n71\n" << rows << "\n44\n" << spacing << "\n45\n" << spacing << "\n";
    return s.str();
}

// The base point is the origin, so a point of the block lands at the insertion point plus its own
// coordinates when scale and rotation are left at their defaults.
std::string Block(const std::string& name, const std::string& body) {
    return Pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}}) + body + Pairs({{0, "ENDBLK"}});
}

// A drawing of blocks and entities; the reference line (0, 0) - (200, 100) leads.
std::string Drawing(const std::string& blocks, const std::string& entities, const std::string& objects = "",
                    const char* version = "AC1009") {
    // Several tests look for the text "0\nSECTION\n2\nBLOCKS" in the result to put a TABLES
    // section before it or to swap the header, so BLOCKS has to follow HEADER directly and be
    // written even when it is empty.
    std::string s = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}, {0, "ENDSEC"}});
    s += Pairs({{0, "SECTION"}, {2, "BLOCKS"}}) + blocks + Pairs({{0, "ENDSEC"}});
    s += Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Line(0, 0, 200, 100) + entities + Pairs({{0, "ENDSEC"}});
    // OBJECTS comes after ENTITIES, so an insert that names a dictionary by handle does so before
    // that dictionary appears in the file.
    if (!objects.empty()) s += Pairs({{0, "SECTION"}, {2, "OBJECTS"}}) + objects + Pairs({{0, "ENDSEC"}});
    return s + Pairs({{0, "EOF"}});
}

// Fixture that reads one drawing at a time and leaves three results behind: the layer, the flat
// list of its objects and the mapping back to drawing coordinates. Tests call Read or ReadText
// first and then look at all_, Of and map_.
class Inserts : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dir_ = acdtest::SharedDir();
    }
    // Reads into a fresh layer each time, so one test can load several drawings without mixing
    // their objects. The reader's code is returned unchanged, and -9999 stands for a layer that
    // could not be made.
    int32_t Read(const std::string& path) {
        layer_ = NewLayer();
        if (!layer_) return -9999;
        const int32_t r = acdtest::ReadDxfFile(layer_, path);
        all_.clear();
        EEL_EDTDESC* d = Edit(layer_);
        // The walk starts at the root group's members, not at the root itself, so depth 0 means an
        // object directly on the drawing's top level.
        if (d && d->root) Collect(d->root->u.group.first, all_);
        for (const Element& e : all_)
            if (e.cls == EEL_CLASS_LINE) {
                const MPL_Point a = e.points[0], b = e.points[1];
                // The first line met is taken to be (0, 0) - (200, 100), so every drawing whose
                // coordinates are checked must lead with it. If it lands on (1000, 5000) - (21000,
                // 15000), both scales are 100 and an engine x of 6000 maps back to 50.
                map_ = Mapping{double(a.x), double(a.y), (b.x - a.x) / 200.0, (b.y - a.y) / 100.0};
                break;
            }
        return r;
    }
    int32_t ReadText(const std::string& bytes, const std::string& name = "insert-case.dxf") {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps the line ends exactly as the test wrote them. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement, before Read
        // opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        const int32_t r = Read(path);
        std::remove(path.c_str());
        return r;
    }
    // Returns copies in drawing order. Their e pointers still refer to the same engine objects as
    // all_.
    std::vector<Element> Of(int cls) const {
        std::vector<Element> out;
        for (const Element& e : all_)
            if (e.cls == cls) out.push_back(e);
        return out;
    }
    std::string dir_;
    OBJ_Object* layer_ = nullptr;
    std::vector<Element> all_;
    Mapping map_;
};

// Every line end and circle centre of ezdxf's recursive expansion, with its colour.
TEST_F(Inserts, NestedInsertsAndGridsAgainstEzdxfsExpansion) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = dir_ + "/ezdxf-inserts";
    std::filesystem::create_directories(folder);
    // One script run both writes the drawings into the folder and prints the expected geometry, so
    // the two always belong together.
    std::istringstream rows(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_inserts.py blocks " + folder));
    struct Want {
        std::vector<double> v;
        int aci;
    };
    std::vector<Want> lines, centres;
    std::string tag;
    while (rows >> tag) {
        Want w{};
        // A LINE row carries four coordinates, a row of another tag the two of a centre; both end
        // with a colour number.
        const int n = tag == "LINE" ? 4 : 2;
        w.v.resize(n);
        for (double& d : w.v) rows >> d;
        rows >> w.aci;
        (tag == "LINE" ? lines : centres).push_back(w);
    }
    // Guards against a script that printed nothing or very little, with which the loops below
    // would pass without comparing much.
    ASSERT_GT(lines.size(), 30u);
    for (const char* version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(Read(folder + "/blocks-" + std::string(version) + ".dxf"), 0) << Log();
        auto got = Of(EEL_CLASS_LINE);
        // Equal counts together with the used flags make the match one to one: a line drawn twice
        // cannot stand in for one that was left out.
        ASSERT_EQ(got.size(), lines.size());
        // One work unit of rounding, and up to one more from the mapping taken from the
        // reference line's rounded ends.
        const double tol = 2.5 * map_.unit();
        std::vector<bool> used(got.size());
        for (const Want& w : lines) {
            bool found = false;
            double best = 1e300;
            for (size_t i = 0; i < got.size() && !found; ++i) {
                if (used[i]) continue;
                const Element& g = got[i];
                // The larger of the two end distances counts, so both ends have to fit. The
                // expansion may list a line's ends in the other order, hence the second distance
                // with the ends exchanged.
                const double d0 = std::max(hypot(map_.X(g.points[0]) - w.v[0], map_.Y(g.points[0]) - w.v[1]),
                                           hypot(map_.X(g.points[1]) - w.v[2], map_.Y(g.points[1]) - w.v[3]));
                const double d1 = std::max(hypot(map_.X(g.points[1]) - w.v[0], map_.Y(g.points[1]) - w.v[1]),
                                           hypot(map_.X(g.points[0]) - w.v[2], map_.Y(g.points[0]) - w.v[3]));
                best = std::min(best, std::min(d0, d1));
                if (std::min(d0, d1) < tol) {
                    // The drawn line is claimed and the search ends, so overlapping expected lines
                    // need as many drawn ones.
                    used[i] = found = true;
                    EXPECT_EQ(g.colour, acd_PenColour(w.aci)) << w.v[0] << " " << w.v[1];
                }
            }
            EXPECT_TRUE(found) << "nearest " << best / map_.unit() << " work units; line " << w.v[0] << " " << w.v[1] << " " << w.v[2] << " " << w.v[3];
        }
        // A circle can arrive as an arc or as an ellipse, for instance under unequal x and y
        // scales, so both classes are pooled before centres are counted and compared.
        std::vector<Element> rounds = Of(EEL_CLASS_ARC), ellipses = Of(EEL_CLASS_ELLIPSE);
        rounds.insert(rounds.end(), ellipses.begin(), ellipses.end());
        EXPECT_EQ(rounds.size(), centres.size());
        for (const Want& w : centres) {
            bool found = false;
            for (const Element& g : rounds)
                if (hypot(map_.X(g.points[0]) - w.v[0], map_.Y(g.points[0]) - w.v[1]) < tol) found = true;
            EXPECT_TRUE(found) << "centre " << w.v[0] << " " << w.v[1];
        }
        // Each insert is one group (a MINSERT one gathering its six cells); the empty one none.
        int32_t topGroups = 0, cellGroups = 0;
        for (const Element& e : all_) {
            if (e.cls != EEL_CLASS_GROUP) continue;
            if (e.depth == 0) ++topGroups;
            if (e.depth == 1 && e.e->parent == nullptr) ++cellGroups;
        }
        EXPECT_EQ(topGroups, 4);
    }
}

// A closed light-weight polyline of a block gets its closing copy in the stored array's spare
// record (the sanitizer build sees a record too few).
TEST_F(Inserts, AClosedLightWeightPolylineOfABlockClosesInItsOwnArray) {
    // Group 90 declares three vertices and bit 1 of group 70 closes the outline, so the drawn
    // polyline needs four points with the first repeated at the end.
    const std::string lw = Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {70, "1"}, {10, "1"}, {20, "2"}, {10, "3"},
                                  {20, "4"}, {10, "5"}, {20, "2"}});
    ASSERT_EQ(ReadText(Drawing(Block("B", lw), Insert("B", 10, 10) + Insert("B", 20, 10), "", "AC1015")), 0) << Log();
    auto lines = Of(EEL_CLASS_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    // Two inserts draw the same stored block. Four points in both shows that closing the first
    // copy did not lengthen the stored outline; otherwise the second would come out with five.
    for (const Element& e : lines) EXPECT_EQ(e.e->u.polyline.pointCount, 4u);
}

// With block references marked, the drawing's extents take in what its inserts draw, every
// cell of a grid; unmarked, they are what the reader's scan found (the first cell's box).
TEST_F(Inserts, MarkedBlockReferencesWidenTheDrawingsExtents) {
    const std::string header = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$EXTMIN"},
                                      {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "200"}, {20, "100"}, {0, "ENDSEC"}});
    std::string d = Drawing(Block("P", Line(0, 0, 10, 10)), Insert("P", 300, 50, 2, 1, 20));
    // Everything before the BLOCKS section is exchanged for a header that declares extents of 200
    // by 100, smaller than what the inserts reach.
    d.replace(0, d.find("0\nSECTION\n2\nBLOCKS"), header);
    // Reads the extents text that the reader attached to the current layer. The "(none)" answer
    // makes an absent attribute show up as a plain text difference.
    auto extents = [&] {
        int32_t size = 0;
        auto* v = static_cast<const char*>(ISL_GetUserAttribute(layer_, "**Original File Extents**", &size));
        return v ? std::string(v) : std::string("(none)");
    };
    file_->dxfInputAutoScale = 0;   // the fit to the page would take the drawn box either way
    file_->cadEntityIndexing = 0;
    ASSERT_EQ(ReadText(d), 0) << Log();
    // The scan sees the reference line, 200 by 100, and the first cell from x 300 to 310. The
    // cell's top at y 60 stays below 100, so the height does not change.
    EXPECT_EQ(extents(), "0,0,310,100");
    file_->cadEntityIndexing = 0x10;
    ASSERT_EQ(ReadText(d), 0) << Log();
    EXPECT_EQ(extents(), "0,0,330,100");   // cells at 300 and 320, each 10 wide
    // Either marking bit is enough to widen the extents, so 0x20 must give the same box as 0x10.
    file_->cadEntityIndexing = 0x20;
    ASSERT_EQ(ReadText(d), 0) << Log();
    EXPECT_EQ(extents(), "0,0,330,100");
}

TEST_F(Inserts, AGridOfTwoRowsAndThreeColumnsAtNinetyDegrees) {
    const std::string blocks = Block("P", Line(0, 0, 1, 0));
    // Three columns 20 apart and two rows 10 apart, turned by 90 degrees about the insertion point
    // (50, 50).
    ASSERT_EQ(ReadText(Drawing(blocks, "0\nINSERT\n8\n0\n2\nP\n10\n50\n20\n50\n50\n90\n70\n3\n71\n2\n44\n20\n45\n10\n")), 0)
        << Log();
    auto lines = Of(EEL_CLASS_LINE);
    // Six cells of one line each plus the reference line.
    ASSERT_EQ(lines.size(), 7u);
    // Offsets of the cell origins from the insertion point. The rotation turns the whole grid and
    // not just each cell, so columns run up y and rows run towards negative x: column 2 of row 1
    // lies at (40, 10) before the turn and at (-10, 40) after it.
    const double want[6][2] = {{0, 0}, {0, 20}, {0, 40}, {-10, 0}, {-10, 20}, {-10, 40}};
    for (const auto& w : want) {
        bool found = false;
        // Index 0 is the reference line, which is no cell.
        for (size_t i = 1; i < lines.size(); ++i)
            if (fabs(map_.X(lines[i].points[0]) - 50 - w[0]) < 2 * map_.unit() &&
                fabs(map_.Y(lines[i].points[0]) - 50 - w[1]) < 2 * map_.unit())
                found = true;
        EXPECT_TRUE(found) << w[0] << " " << w[1];
    }
    // One gathering group holding the six cell groups.
    int32_t gathering = 0, cells = 0;
    for (const Element& e : all_)
        if (e.cls == EEL_CLASS_GROUP) (e.depth == 0 ? gathering : cells)++;
    EXPECT_EQ(gathering, 1);
    EXPECT_EQ(cells, 6);

    // With block references marked, the insert leaves a tag element with the block's name.
    file_->cadEntityIndexing = 0x10;
    ASSERT_EQ(ReadText(Drawing(blocks, "0\nINSERT\n8\n0\n2\nP\n10\n50\n20\n50\n")), 0) << Log();
    file_->cadEntityIndexing = 0;
    int32_t tags = 0;
    for (const Element& e : all_)
        if (e.cls == EEL_CLASS_HIGHLIGHT && e.e->u.highlight.text && strcmp(e.e->u.highlight.text, "P") == 0 &&
            e.e->u.highlight.open[0] == 16)
            ++tags;
    EXPECT_EQ(tags, 1);

    // Zero rows draw nothing.
    ASSERT_EQ(ReadText(Drawing(blocks, "0\nINSERT\n8\n0\n2\nP\n10\n5\n20\n5\n70\n3\n71\n0\n")), 0);
    // The line left over is the reference line; an insert without rows must not leave an empty
    // group either.
    EXPECT_EQ(Of(EEL_CLASS_LINE).size(), 1u);
    EXPECT_TRUE(Of(EEL_CLASS_GROUP).empty());
}

// A block inserting itself, a pair inserting each other, a fan of ten by twelve levels and a
// grid of 32,767 by 32,767 cells: each ends quickly with its log entry.
TEST_F(Inserts, SelfInsertsFansAndHugeGridsEndBoundedWithOneLogEntry) {
    // Twelve levels with ten inserts each would expand to ten to the twelfth lines from a small
    // file, though no block contains itself. A recursion check alone would not stop it; a limit on
    // the total expansion has to.
    std::string fan;
    for (int level = 0; level < 12; ++level) {
        std::string body;
        for (int k = 0; k < 10; ++k) body += Insert("F" + std::to_string(level + 1), k, 0);
        fan += Block("F" + std::to_string(level), body);
    }
    fan += Block("F12", Line(0, 0, 1, 1));
    struct Case {
        const char* what;
        std::string blocks, entities, log;   // the entry's text (the log shows its id)
        size_t lines;
    } cases[] = {
        {"a block inserting itself", Block("SELF", Line(0, 0, 1, 0) + Insert("SELF", 1, 1)),
         Insert("SELF", 10, 10) + Insert("SELF", 20, 20), "SELF", 3},
        {"a pair inserting each other", Block("A", Line(0, 0, 2, 0) + Insert("B", 1, 1)) + Block("B", Line(0, 0, 0, 2) + Insert("A", 1, 1)),
         Insert("A", 10, 10), "A", 3},
        {"a fan of ten by twelve", fan, Insert("F0", 10, 10), "BLOCK EXPANSION LIMIT", 1},
        {"a grid of 32767 by 32767", Block("G", Line(0, 0, 1, 0)), Insert("G", 0, 0, 32767, 32767), "BLOCK EXPANSION LIMIT", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the start of the log window to the current end of the log, so the entries of
        // earlier cases are not counted for this one.
        logStart_ = acdtest::ReadAll(log_).size();
        // Processor time is measured instead of elapsed time, so a busy machine does not fail the
        // limit below.
        const double start = vxtest::CpuSeconds();
        ASSERT_EQ(ReadText(Drawing(c.blocks, c.entities)), 0) << Log();
        const double seconds = vxtest::CpuSeconds() - start;
        EXPECT_LT(seconds, 5.0);
        // For the fan and the huge grid the count is 1, the reference line alone: an insert past
        // the limit leaves no partial drawing behind.
        EXPECT_EQ(Of(EEL_CLASS_LINE).size(), c.lines);
        // One entry in the load's warnings, however often the guard refused.
        const std::string log = Log();
        EXPECT_NE(log.find("encountered the following warnings"), std::string::npos) << log;
        size_t entries = 0;
        for (size_t at = log.find("[string not available]"); at != std::string::npos;
             at = log.find("[string not available]", at + 1))
            ++entries;
        EXPECT_EQ(entries, 1u) << log;
    }
}

// Follows colour and layer inheritance through two levels of blocks. The outer insert is on layer
// RED with colour 3, so a result of 1 can come from its layer alone and a result of 3 from the
// insert's own colour alone.
TEST_F(Inserts, EntitiesOnLayerZeroAndByBlockColoursFollowTheirInsert) {
    const std::string tables = Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
                                      {0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                                      {0, "LAYER"}, {2, "RED"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"},
                                      {0, "ENDTAB"}, {0, "ENDSEC"}});
    // The "62\n0\n" after a Line belongs to that line and makes it BYBLOCK. Block K thus holds a
    // BYBLOCK line, a line without a colour, which is BYLAYER, and a BYBLOCK insert of M, whose
    // own line is BYBLOCK again.
    std::string d = Drawing(Block("K", Line(0, 0, 1, 0) + "62\n0\n" + Line(0, 0, 0, 1) +
                                           "0\nINSERT\n8\n0\n62\n0\n2\nM\n10\n0\n20\n0\n") +
                                Block("M", Line(0, 0, 2, 2) + "62\n0\n"),
                            "0\nINSERT\n8\nRED\n62\n3\n2\nK\n10\n50\n20\n50\n");
    // The layer table goes between the header and the blocks, so both layers are defined before
    // any entity uses them.
    d.insert(d.find("0\nSECTION\n2\nBLOCKS"), tables);
    ASSERT_EQ(ReadText(d), 0) << Log();
    auto lines = Of(EEL_CLASS_LINE);
    // The reference line, the two lines of K and the one line of M, in drawing order, so the
    // indices below name them directly.
    ASSERT_EQ(lines.size(), 4u);
    // BYBLOCK takes the insert's colour (green), also through a BYBLOCK insert nested in
    // it; a BYLAYER entity on layer 0 takes the insert's layer (red).
    EXPECT_EQ(lines[1].colour, acd_PenColour(3));
    EXPECT_EQ(lines[2].colour, acd_PenColour(1));
    EXPECT_EQ(lines[3].colour, acd_PenColour(3));
}

// Compares the lines drawn for dimensions with the script's list of coordinates and layer names.
// The engine shows a layer as an attribute number, so the test learns which number belongs to
// which name from the first match and holds later matches to it.
TEST_F(Inserts, DimensionsDrawTheirBlocksOnTheirLayer) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = dir_ + "/ezdxf-dims";
    std::filesystem::create_directories(folder);
    std::istringstream rows(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_inserts.py dims " + folder));
    struct Want {
        double v[4];
        std::string layer;
    };
    std::vector<Want> want;
    std::string tag;
    Want w{};
    while (rows >> tag >> w.v[0] >> w.v[1] >> w.v[2] >> w.v[3] >> w.layer) want.push_back(w);
    ASSERT_GE(want.size(), 5u);
    ASSERT_EQ(Read(folder + "/dims.dxf"), 0) << Log();
    auto got = Of(EEL_CLASS_LINE);
    // The distance below adds up the errors at both ends, so the tolerance is slightly wider than
    // for a single point. Ends are compared in the listed order without trying the exchange.
    const double tol = 3 * map_.unit();
    std::map<std::string, uint16_t> attributeOf;
    for (const Want& x : want) {
        bool found = false;
        for (const Element& g : got) {
            const double d = hypot(map_.X(g.points[0]) - x.v[0], map_.Y(g.points[0]) - x.v[1]) +
                             hypot(map_.X(g.points[1]) - x.v[2], map_.Y(g.points[1]) - x.v[3]);
            if (d < tol) {
                found = true;
                // The first line matched for a layer name fixes its number; the check after it
                // makes each further match on that layer agree.
                if (!attributeOf.count(x.layer)) attributeOf[x.layer] = g.attribute;
                EXPECT_EQ(g.attribute, attributeOf[x.layer]) << x.layer;
            }
        }
        EXPECT_TRUE(found) << x.v[0] << " " << x.v[1] << " " << x.v[2] << " " << x.v[3];
    }
    // Two layers must have been seen. Without this count the comparison below could create empty
    // entries through operator[] and compare those.
    ASSERT_EQ(attributeOf.size(), 2u);
    EXPECT_NE(attributeOf["L1"], attributeOf["L2"]);
}

// Exercises the override record on its own: a getter answers 1 when a variable is set and 0 when
// it is not, while the setter answers 0 on success and -1 on a null argument.
TEST(AcdDimensionOverrides, StoreAnswerAndKeepNameAndHandleApart) {
    AcdDimStyleOverride* o = acd_NewDimStyleOverride();
    ASSERT_NE(o, nullptr);
    double real = 0;
    // A new record has no variable set, whatever its kind: name, real, integer or handle codes all
    // answer 0.
    for (int32_t code : {3, 40, 41, 140, 176, 342, 372}) EXPECT_EQ(acd_GetDimVarByCode(code, &real, o), 0) << code;
    const double txt = 2.5;
    EXPECT_EQ(acd_ApplyDimStyleOverrides(140, &txt, o), 0);
    EXPECT_EQ(acd_GetDimVarByCode(140, &real, o), 1);
    EXPECT_EQ(real, 2.5);
    // Setting one real must not make a neighbouring one look set.
    EXPECT_EQ(acd_GetDimVarByCode(41, &real, o), 0);
    const uint8_t handle[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(acd_ApplyDimStyleOverrides(342, handle, o), 0);
    char name[64] = "x";
    // The arrow block can be stored as a name under code 5 or as a handle under code 342. Setting
    // the handle must not make the name appear, since the two are kept in separate fields with
    // separate bits.
    EXPECT_EQ(acd_GetDimVarByCode(5, name, o), 0);
    // The name has 38 characters and is cut to the first 32, ending in "_ITS". The call still
    // reports success, so a caller is not told about the cut.
    EXPECT_EQ(acd_ApplyDimStyleOverrides(5, "_ARCHTICK_A_NAME_LONGER_THAN_ITS_FIELD", o), 0);
    EXPECT_EQ(acd_GetDimVarByCode(5, name, o), 1);
    EXPECT_EQ(strlen(name), 32u);
    uint8_t back[8] = {};
    EXPECT_EQ(acd_GetDimVarByCode(342, back, o), 1);
    EXPECT_EQ(memcmp(back, handle, 8), 0);
    const uint16_t colour = 3;
    EXPECT_EQ(acd_ApplyDimStyleOverrides(178, &colour, o), 0);
    uint16_t word = 0;
    EXPECT_EQ(acd_GetDimVarByCode(178, &word, o), 1);
    EXPECT_EQ(word, 3);
    // An unknown code is accepted without an error. The exact bit masks checked below show that it
    // marks nothing as set.
    EXPECT_EQ(acd_ApplyDimStyleOverrides(999, &txt, o), 0);
    EXPECT_EQ(acd_ApplyDimStyleOverrides(140, nullptr, o), -1);
    EXPECT_EQ(acd_ApplyDimStyleOverrides(140, &txt, nullptr), -1);
    // Variable n has its bit in word n / 32 at position n % 32, so 40 is bit 8 of word 1 and 64 is
    // bit 0 of word 2. The first word holds the text height and the block name. Comparing whole
    // words also proves that no other bit was set.
    EXPECT_EQ(o->present[0], (1u << 14) | (1u << 2));
    EXPECT_EQ(o->present[1], 1u << (40 - 32));   // DIMCLRT
    EXPECT_EQ(o->present[2], 1u << (64 - 64));   // DIMBLK as a handle
    acd_ClearDimStyleOverride(o);
    EXPECT_EQ(acd_GetDimVarByCode(140, &real, o), 0);
    acd_FreeDimStyleOverride(o);
    EXPECT_EQ(acd_FreeDimStyleOverride(nullptr), 0);
}

// The encoding of every item kind, the 512-byte growth and an item longer than one growth.
TEST(AcdEed, ItemsEncodeAndBuffersGrow) {
    EedItem app{};
    app.code = 1001;
    app.text = "SURVEY";
    EedItem orphan{};
    orphan.code = 1000;
    orphan.text = "x";
    EXPECT_EQ(acd_ParseEed(nullptr, &app), -1);
    EedList* list = acd_NewEedList(nullptr);
    ASSERT_NE(list, nullptr);
    // An item needs an application to belong to, so data that arrives before any 1001 item is
    // refused.
    EXPECT_EQ(acd_ParseEed(list, &orphan), -1);
    ASSERT_EQ(acd_ParseEed(list, &app), 0);
    ASSERT_NE(list->first, nullptr);
    EXPECT_EQ(list->first->capacity, 512u);
    const uint8_t bytes[2] = {0xAB, 0x01};
    EedItem items[8]{};
    // A binary chunk is written as two lower-case hex digits a byte: AB 01 becomes "ab01".
    items[0].code = 1004, items[0].chunk = bytes, items[0].chunkLength = 2;
    // The two parts of a handle are written in decimal one after the other, and a first part of
    // zero is left out: {1, 2} gives "12" and {0, 255} gives "255".
    items[1].code = 1005, items[1].handle = Handle{1, 2};
    items[2].code = 1005, items[2].handle = Handle{0, 255};
    items[3].code = 1040, items[3].real = 1.5;
    items[4].code = 1070, items[4].integer = -3;
    items[5].code = 1071, items[5].integer = 70000;
    items[6].code = 1000, items[6].text = "note";
    items[7].code = 1069;   // encodes to nothing
    for (const EedItem& i : items) ASSERT_EQ(acd_ParseEed(list, &i), 0);
    // Each item becomes its code and its value, both ended by CR LF, and reals carry sixteen
    // decimals. The whole text is 108 bytes long, which the growth check below starts from.
    const std::string want = "1001\r\nSURVEY\r\n1004\r\nab01\r\n1005\r\n12\r\n1005\r\n255\r\n1040\r\n1.5000000000000000\r\n"
                             "1070\r\n-3\r\n1071\r\n70000\r\n1000\r\nnote\r\n";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list->first->bytes), list->first->size), want);
    // A zero byte follows the text but is not part of size, so the capacity must exceed size by at
    // least one.
    EXPECT_EQ(list->first->bytes[list->first->size], 0);
    // Filling past 512 bytes grows the buffer to 1,024.
    EedItem filler{};
    filler.code = 1000;
    const std::string forty(40, 'a');
    // A filler item takes 48 bytes: "1000" with CR LF is 6, the text 40 and its CR LF 2. From 108
    // bytes, eight of them reach 492. The ninth would need 540 and the zero byte, 541 in all,
    // which no longer fits into 512.
    filler.text = forty.c_str();
    while (list->first->size + 48 + 1 <= 512) ASSERT_EQ(acd_ParseEed(list, &filler), 0);
    EXPECT_EQ(list->first->capacity, 512u);
    ASSERT_EQ(acd_ParseEed(list, &filler), 0);
    EXPECT_EQ(list->first->capacity, 1024u);
    // One item longer than a growth gets room enough.
    const std::string long_(3000, 'z');
    filler.text = long_.c_str();
    ASSERT_EQ(acd_ParseEed(list, &filler), 0);
    EXPECT_GE(list->first->capacity, list->first->size + 1);
    // The text starts 3002 bytes before the end, that is its own 3000 characters and the closing
    // CR LF.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list->first->bytes) + list->first->size - 3002, 3000), long_);
    EedList* copy = acd_CopyEedList(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->first->size, list->first->size);
    // One byte more than size is compared, so the copy must carry the closing zero as well.
    EXPECT_EQ(memcmp(copy->first->bytes, list->first->bytes, list->first->size + 1), 0);
    acd_FreeEedList(copy);
    acd_FreeEedList(list);
    acd_FreeEedList(nullptr);
}

// Extended data behind the application filter, a GROUP in shuffled order and a spatial filter.
TEST_F(Inserts, ExtendedDataGroupsAndSpatialFilters) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string folder = dir_ + "/ezdxf-objects";
    std::filesystem::create_directories(folder);
    // The script prints how many members it put into the group; the test stops here if that is not
    // the six it counts on below.
    ASSERT_NE(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_inserts.py objects " + folder).find("MEMBERS 6"),
              std::string::npos);
    const std::string acad = "1001\r\nACAD\r\n1000\r\nnote\r\n1070\r\n12\r\n";
    const std::string survey = "1001\r\nSURVEY\r\n1000\r\npt\r\n1040\r\n1.5000000000000000\r\n1071\r\n70000\r\n";
    struct Case {
        const char* list;
        // The application list decides which data survive. Names are matched without regard to
        // case, "survey" finding SURVEY; "*" lets every application through and an empty list lets
        // none.
        std::string text;   // empty: no data element
    } cases[] = {{"acad survey", acad + survey}, {"*", acad + survey}, {"survey", survey}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        snprintf(file_->dxfEedProgramList, sizeof file_->dxfEedProgramList, "%s", c.list);
        ASSERT_EQ(Read(folder + "/objects.dxf"), 0) << Log();
        std::vector<std::string> data;
        // Extended data hang on class 96 objects. The stored size includes a closing byte, so one
        // is taken off before comparing with the expected text.
        for (const Element& e : all_)
            if (e.cls == 96 && e.e->u.hotspot.data)
                data.emplace_back(static_cast<const char*>(e.e->u.hotspot.data), e.e->u.hotspot.dataSize - 1);
        if (c.text.empty()) {
            EXPECT_TRUE(data.empty());
        } else {
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0], c.text);
        }
        // Every member of the group lands in the group's element; the rest stay outside it.
        int32_t members = 0, groups = 0;
        for (const Element& e : all_) {
            // Groups whose name starts with "ACADHS" are left out of the count, so the one that
            // remains is the drawing's own GROUP.
            if (e.cls != EEL_CLASS_GROUP || (e.e->u.group.name && strncmp(e.e->u.group.name, "ACADHS", 6) == 0)) continue;
            ++groups;
            for (EEL_OBJECT* m = e.e->u.group.first; m; m = m->next) members += EGF_GetObjectClass(m) == EEL_CLASS_LINE;
        }
        EXPECT_EQ(groups, 1);
        EXPECT_EQ(members, 6);
        // Six lines inside the group and three outside it. The total shows that gathering the
        // members moved them instead of drawing them twice.
        EXPECT_EQ(Of(EEL_CLASS_LINE).size(), 9u);
    }
    // The list is emptied so that the drawing below is read without an application filter.
    file_->dxfEedProgramList[0] = 0;

    // A hand-written spatial filter of two corners clips the insert by its rectangle.
    const std::string objects =
        Pairs({{0, "DICTIONARY"}, {5, "A0"}, {3, "ACAD_FILTER"}, {360, "A1"},
               {0, "DICTIONARY"}, {5, "A1"}, {3, "SPATIAL"}, {360, "A2"},
               {0, "SPATIAL_FILTER"}, {5, "A2"}, {70, "2"}, {10, "-1"}, {20, "-2"}, {10, "3"}, {20, "4"}, {71, "1"},
               {0, "LAYOUT"}, {5, "B0"}, {1, "ignored"}});
    // The insert reaches its filter in three steps: its extension dictionary A0 leads by
    // ACAD_FILTER to A1, that leads by SPATIAL to A2, and A2 is the filter with the corners (-1,
    // -2) and (3, 4).
    const std::string insert = "0\nINSERT\n5\nC0\n8\n0\n2\nP\n10\n50\n20\n50\n102\n{ACAD_XDICTIONARY\n360\nA0\n102\n}\n";
    ASSERT_EQ(ReadText(Drawing(Block("P", Line(0, 0, 10, 10)), insert, objects, "AC1015")), 0) << Log();
    const Element* clip = nullptr;
    for (const Element& e : all_)
        if (e.cls == EEL_CLASS_POLYGON && e.depth == 1) clip = &e;
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->points.size(), 4u);

    // The clip moves and scales with the drawing in the page fit: its corners are exact.
    const double want[4][2] = {{49, 48}, {53, 48}, {53, 54}, {49, 54}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(map_.X(clip->points[i]), want[i][0], map_.unit()) << i;
        EXPECT_NEAR(map_.Y(clip->points[i]), want[i][1], map_.unit()) << i;
    }
    EXPECT_EQ(EEL_FLAG_VIS(clip->e->flags), 1u);
    // Neighbouring corners must share a coordinate exactly and not just within the tolerance, so
    // rounding may not tilt a side.
    EXPECT_EQ(clip->points[0].y, clip->points[1].y);
    EXPECT_EQ(clip->points[1].x, clip->points[2].x);
    EXPECT_EQ(clip->points[2].y, clip->points[3].y);
    EXPECT_EQ(clip->points[3].x, clip->points[0].x);
    EXPECT_EQ(EEL_FLAG_MSK(clip->e->flags), 1u);
    // Objects a drawing refuses: a dictionary past 65,535 entries, a negative filter count.
    AcdDictionary huge{};
    huge.entryCount = 70000;
    EXPECT_EQ(acd_PutDictionary(0, &huge), -1);
    AcdSpatialFilter negative{};
    negative.pointCount = -2;
    EXPECT_EQ(acd_PutSpatialFilter(0, &negative), -1);
}

} // namespace

namespace {

// The box of an inserted block: its entities scaled and moved by the insertion point less the
// scaled base; an anonymous block, an external reference and a block inside itself add nothing.
TEST(AcdInsertExtents, BlocksScaledAndMovedWithTheirGuards) {
    // The driver state is shared by the whole process, so the test resets it before use and again
    // at the end. It holds pointers to the local file and header records, which must be cleared
    // before those go out of scope.
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    AcdFileInfo file{};
    AcdHeaderVars header{};
    file.versionCode = 7;
    file.blockCount = 4;
    s.fileInfo = &file;
    s.headerVars = &header;
    ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);
    const char* names[4] = {"B", "*D1", "X", "SELF"};
    // The four blocks have the same contents, a base point of (1, 2) and a line from (0, 0) to (4,
    // 3), so differences in the results come from the name, the flag or the insert inside SELF.
    for (int32_t i = 0; i < 4; ++i) {
        AcdBlockHeader bh{};
        snprintf(bh.name, sizeof bh.name, "%s", names[i]);
        // Flag 4 makes the third block an external reference.
        bh.flags = i == 2 ? 4 : 0;
        ASSERT_EQ(acd_PutBlockHeader(i, &bh), 0);
        AcdEntityHeader h{};
        h.kind = 49;
        h.extrusion[2] = 1;
        AcdBlockBody block{};
        block.base[0] = 1, block.base[1] = 2;
        ASSERT_EQ(acd_StoreEntity(i, &h, &block), 0);
        h.kind = 19;
        AcdLineBody line{{0, 0, 0}, {4, 3, 0}};
        ASSERT_EQ(acd_StoreEntity(i, &h, &line), 0);
    }
    AcdEntityHeader h{};
    h.kind = 7;
    h.extrusion[2] = 1;
    AcdInsertBody self{};
    self.blockIndex = 3, self.scale[0] = self.scale[1] = self.scale[2] = 1, self.rowCount = self.columnCount = 1;
    ASSERT_EQ(acd_StoreEntity(3, &h, &self), 0);
    AcdStoredEntity e{};
    e.header = h;
    AcdInsertBody b{};
    b.insertion[0] = 10, b.insertion[1] = 20;
    b.scale[0] = 2, b.scale[1] = 3, b.scale[2] = 1;
    b.rowCount = b.columnCount = 1;
    e.body = &b;
    double box[6];
    ASSERT_EQ(acd_GetInsertExtents(&e, box, 1, 1, 1, 7), 0);
    // The base is scaled before it is subtracted: 10 - 2 * 1 = 8 and 20 - 3 * 2 = 14 give the
    // lower corner. The line adds 4 * 2 = 8 and 3 * 3 = 9, so the upper corner is (16, 23).
    const double want[6] = {10 - 2, 20 - 6, 0, 10 - 2 + 8, 20 - 6 + 9, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], want[i], 1e-9) << i;
    for (int16_t block : {1, 2}) {
        b.blockIndex = block;
        ASSERT_EQ(acd_GetInsertExtents(&e, box, 1, 1, 1, 7), 0);
        // A first value of 1e20 marks a box that nothing has widened. The call still returns 0, so
        // callers have to look at the box to learn that it is empty.
        EXPECT_EQ(box[0], 1e20) << block;
    }
    EXPECT_EQ(s.xrefSeen, 1);
    // A block of its BLOCK record alone: the point P when block references are marked.
    AcdBlockHeader only{};
    snprintf(only.name, sizeof only.name, "ONLY");
    // Slot 1 gets a new header with an ordinary name in place of "*D1", so the guard for anonymous
    // blocks no longer applies and the missing contents alone decide.
    ASSERT_EQ(acd_PutBlockHeader(1, &only), 0);
    AcdEntityHeader bh{};
    bh.kind = 49;
    AcdBlockBody base{};
    base.base[0] = 1, base.base[1] = 2;
    ASSERT_EQ(acd_StoreEntity(1, &bh, &base), 0);
    b.blockIndex = 1;
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // These are shared default settings, so the value is kept here and put back after the loop.
    const uint8_t marks = f->cadEntityIndexing;
    for (uint8_t flag : {uint8_t(0), uint8_t(0x10), uint8_t(0x20)}) {
        f->cadEntityIndexing = flag;
        ASSERT_EQ(acd_GetInsertExtents(&e, box, 1, 1, 1, 7), 0);
        if (flag) {
            // The single point is the insertion point less the scaled base, (8, 14), so the lowest
            // x and the highest y both come from it.
            EXPECT_NEAR(box[0], 10 - 2, 1e-9) << int(flag);
            EXPECT_NEAR(box[4], 20 - 6, 1e-9) << int(flag);
        } else {
            EXPECT_EQ(box[0], 1e20);
        }
    }
    f->cadEntityIndexing = marks;
    // The block that holds itself: its own line, the inner copy refused.
    b.blockIndex = 3;
    b.scale[0] = b.scale[1] = 1;
    ASSERT_EQ(acd_GetInsertExtents(&e, box, 1, 1, 1, 7), 0);
    // At scale 1 the line runs from 10 - 1 = 9 to 13. Had the inner copy been counted, its base
    // would have moved the left side on to 8.
    EXPECT_NEAR(box[0], 9, 1e-9);
    EXPECT_NEAR(box[3], 13, 1e-9);
    // The drawing is released while the state still points at the file and header records; those
    // pointers are cleared afterwards.
    acd_ReleaseDrawing();
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    acd_ResetDriverState(&s);
}

} // namespace

namespace {

// Copies of the styles, taken while the drawing is being read, so the checks can run after the
// read has finished.
AcdDimStyle g_styles[2];
int32_t g_styleCount = 0;

// Takes the place of the line converter, which runs once the tables have been stored. A slot
// without a style is passed over, and the count restarts on each call, so a second line would not
// add entries.
int32_t CaptureStyles(AcdEntityHeader*, AcdEntityBody*, int32_t*, int32_t) {
    g_styleCount = 0;
    for (int32_t i = 0; i < 2; ++i) {
        AcdDimStyle* d = nullptr;
        if (acd_GetDimStyle(i, &d) == 0 && d) g_styles[g_styleCount++] = *d;
    }
    return 0;
}

class DimStyles : public Inserts {};

// Every DIMSTYLE group fills its variable; a second entry does not inherit the first's.
TEST_F(DimStyles, TableEntriesFillTheirVariables) {
    const std::string table =
        Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "DIMSTYLE"}, {70, "2"},
               {0, "DIMSTYLE"}, {105, "2A"}, {2, "STANDARD"}, {70, "256"}, {3, "mm"}, {4, "in"}, {5, "ARROW"},
               {40, "2"}, {41, "0.18"}, {140, "2.5"}, {147, "0.625"}, {142, "0.1"}, {143, "25.4"},
               {71, "1"}, {77, "1"}, {78, "8"}, {172, "1"}, {173, "1"}, {176, "3"}, {177, "-4"}, {178, "5"},
               {340, "11"},
               {0, "DIMSTYLE"}, {105, "2B"}, {2, "SECOND"}, {140, "7"},
               {0, "ENDTAB"}, {0, "ENDSEC"}});
    std::string d = Drawing("", "");
    d.insert(d.find("0\nSECTION\n2\nBLOCKS"), table);
    // The drawing's only entity is the reference line, so the capture runs for that line.
    acd::Converters()[ACD_CV_LINE] = CaptureStyles;
    const int32_t r = ReadText(d);
    // The converters are put back before the result is asserted; otherwise a failed read would
    // leave the capture installed for later tests.
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    ASSERT_EQ(g_styleCount, 2);
    const AcdDimStyle& a = g_styles[0];
    EXPECT_STREQ(a.name, "STANDARD");
    // Handles are read as hexadecimal text, so "2A" is 0x2A.
    EXPECT_EQ(a.handle.low, 0x2Au);
    EXPECT_EQ(a.flags, 0);   // the low byte of 256
    EXPECT_STREQ(a.dimPost, "mm");
    EXPECT_STREQ(a.dimAPost, "in");
    EXPECT_STREQ(a.dimBlk, "ARROW");
    EXPECT_EQ(a.dimScale, 2);
    EXPECT_EQ(a.dimAsz, 0.18);
    EXPECT_EQ(a.dimTxt, 2.5);
    EXPECT_EQ(a.dimGap, 0.625);
    EXPECT_EQ(a.dimTsz, 0.1);
    EXPECT_EQ(a.dimAltF, 25.4);
    EXPECT_EQ(a.dimTol, 1);
    EXPECT_EQ(a.dimTad, 1);
    EXPECT_EQ(a.dimZin, 8);
    EXPECT_EQ(a.dimTofl, 1);
    EXPECT_EQ(a.dimSah, 1);
    EXPECT_EQ(a.dimClrd, 3);
    EXPECT_EQ(a.dimClre, -4);
    EXPECT_EQ(a.dimClrt, 5);
    EXPECT_EQ(a.dimTxSty.low, 0x11u);
    const AcdDimStyle& b = g_styles[1];
    EXPECT_STREQ(b.name, "SECOND");
    EXPECT_EQ(b.dimTxt, 7);
    // Variables that the second entry leaves out are zero or empty; values such as the scale 2 of
    // the first entry must not carry over.
    EXPECT_EQ(b.dimScale, 0);
    EXPECT_STREQ(b.dimPost, "");
}

} // namespace

namespace {

// A scripted R13 reader's insert with three attributes: one report line naming the block
// and the insert's handle, then the three Tag/Value pairs.
TEST(AcdStoredInserts, TheAttributeReportNamesBlockHandleTagsAndValues) {
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    AcdFileInfo file{};
    AcdHeaderVars header{};
    header.tileMode = 1;
    file.versionCode = 5;
    s.fileInfo = &file;
    s.headerVars = &header;
    DwgReaderState reader{};
    reader.modelBlockHandle = Handle{0, 0x1F};
    std::vector<AcdStoredEntity*> made;
    // Makes one record as a reader would leave it, with a zeroed body of the given size, and
    // remembers it in creation order. The body size depends on the kind, and a size of zero leaves
    // the body null. The test itself frees none of these records.
    auto pend = [&](uint16_t kind, Handle handle, uint32_t owner, uint8_t mode, size_t bodySize) {
        auto* e = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
        e->header.kind = kind;
        e->header.handle = handle;
        e->header.ownerHandle = Handle{0, owner};
        e->header.entityMode = mode;
        e->header.extrusion[2] = 1;
        e->header.layerIndex = -1;
        if (bodySize) e->body = acd_Calloc(1, bodySize);
        made.push_back(e);
        return e;
    };
    pend(49, Handle{0, 0x1F}, 0, 0, 0);
    AcdStoredEntity* insert = pend(7, Handle{0x1, 0xA2}, 0x1F, 5, sizeof(AcdInsertBody));
    auto* ib = static_cast<AcdInsertBody*>(insert->body);
    ib->blockIndex = 0, ib->rowCount = ib->columnCount = 1, ib->scale[0] = ib->scale[1] = ib->scale[2] = 1;
    const char* tags[3][2] = {{"NAME", "pump"}, {"SIZE", "40"}, {"NOTE", ""}};
    for (uint32_t i = 0; i < 3; ++i) {
        AcdStoredEntity* a = pend(2, Handle{0, 0xB0 + i}, 0xA2, 0, sizeof(AcdAttribBody));
        // The helper takes the low part of an owner handle alone. The insert's handle has a high
        // part of 1, so the full owner is set here; without it the attributes would name a
        // different owner.
        a->header.ownerHandle = Handle{0x1, 0xA2};
        auto* b = static_cast<AcdAttribBody*>(a->body);
        snprintf(b->tag, sizeof b->tag, "%s", tags[i][0]);
        snprintf(b->value, sizeof b->value, "%s", tags[i][1]);
    }
    // A closing record with the same owner follows the last attribute.
    pend(6, Handle{0, 0xC0}, 0, 0, 0)->header.ownerHandle = Handle{0x1, 0xA2};
    // Links the records in creation order: the block record, the insert, its attributes and the
    // closing record. Comparing i + 1 with the size leaves the last next pointer null.
    for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->next = made[i + 1];
    reader.pendingEntities = made[0];
    AcdStoredEntity* deferred = nullptr;
    ASSERT_EQ(acd_BuildBlockTable(&reader, &file, &deferred, nullptr), 0);
    file.blockCount = 1;
    ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);
    AcdBlockHeader bh{};
    snprintf(bh.name, sizeof bh.name, "PUMP");
    ASSERT_EQ(acd_PutBlockHeader(0, &bh), 0);
    // Only the handle of this record is filled in; the conversion finds the stored insert and its
    // body by that handle.
    AcdStoredEntity key{};
    key.header.handle = Handle{0x1, 0xA2};
    ASSERT_EQ(acd_ConvertStoredInsert(&key, &reader, nullptr, &file), 0);
    // A reference and not a copy, so the length check after the second conversion sees the report
    // as it is then.
    const AcdReport& r = s.reports[ACD_REPORT_BLOCK_ATTRIBUTES];
    ASSERT_NE(r.text, nullptr);
    // The handle is printed as its high part followed by the low part padded to eight hex digits:
    // 1 and a2 give "1000000a2". An attribute with an empty value is still listed.
    EXPECT_EQ(std::string(r.text, r.length),
              "Block Name: \"PUMP\"; Block Insert Handle: \"1000000a2\"; Tag1: \"NAME\"; Value1: \"pump\";"
              "Tag2: \"SIZE\"; Value2: \"40\";Tag3: \"NOTE\"; Value3: \"\";");
    // Converted once, the record holds nothing more to report.
    ASSERT_EQ(acd_ConvertStoredInsert(&key, &reader, nullptr, &file), 0);
    EXPECT_EQ(r.length, int32_t(strlen(r.text)));
    // A block index without a slot: -1, and the attributes are freed.
    EXPECT_EQ(acd_ReportBlockAttributes(7, nullptr, nullptr, nullptr, nullptr), -1);
    acd_ReleaseDrawing();
    acd_FreeBlockTable(&reader, nullptr);
    s.fileInfo = nullptr;
    s.headerVars = nullptr;
    acd_ResetDriverState(&s);
}

} // namespace

namespace {

class HostileMemory : public Inserts {};

// The highest resident size the process has reached so far, in kilobytes on Linux. It does not
// fall when memory is freed, so a short peak during a read still shows afterwards.
long MaxRssKb() {
    struct rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Hostile files read in a child each: the peak memory grows by less than a constant plus four
// times the file, and the read ends with a code or without the entity.
TEST_F(HostileMemory, PeakMemoryStaysBelowAConstantPlusFourTimesTheFile) {
    std::string fan;
    for (int level = 0; level < 12; ++level) {
        std::string body;
        for (int k = 0; k < 10; ++k) body += Insert("F" + std::to_string(level + 1), k, 0);
        fan += Block("F" + std::to_string(level), body);
    }
    fan += Block("F12", Line(0, 0, 1, 1));
    // 70,000 entries go past what a 16-bit count can hold.
    std::string dictionary = Pairs({{0, "DICTIONARY"}, {5, "A0"}});
    for (int i = 0; i < 70000; ++i) dictionary += "3\nE\n350\n1\n";
    // Several cases declare far more than they contain, such as two thousand million vertices with
    // one given, so memory taken on the strength of a declared count shows up against the size of
    // the file.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a light-weight polyline of 2,000,000,000 vertices",
         Drawing("", Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2000000000"}, {70, "0"}, {10, "1"}, {20, "2"}}), "", "AC1015")},
        {"a line of 10 MB", Drawing("", "0\nLINE\n999\n" + std::string(10 << 20, 'x') + "\n8\n0\n10\n1\n20\n1\n11\n2\n21\n2\n")},
        {"a fan of ten by twelve", Drawing(fan, Insert("F0", 0, 0))},
        {"a grid of 32767 by 32767", Drawing(Block("G", Line(0, 0, 1, 0)), Insert("G", 0, 0, 32767, 32767))},
        {"a dictionary of 70,000 entries", Drawing("", "", dictionary, "AC1015")},
        {"a spatial filter of 32767 points", Drawing("", "", Pairs({{0, "SPATIAL_FILTER"}, {5, "A2"}, {70, "32767"}}), "AC1015")},
        {"a negative spatial filter count", Drawing("", "", Pairs({{0, "SPATIAL_FILTER"}, {5, "A2"}, {70, "-2"}, {10, "1"}}), "AC1015")},
        {"no EOF", Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Line(0, 0, 1, 1)},
        {"a 20-digit handle", Drawing("", "0\nLINE\n5\n123456789ABCDEF012345\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "/hostile.dxf";
        std::ofstream(path, std::ios::binary) << c.bytes;
        // Buffered output is written out before the fork; otherwise parent and child could each
        // print the same pending text.
        fflush(nullptr);
        // A process for each case keeps the peak of one read from hiding the growth of the next,
        // and a crash ends the child and not the test run.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const long before = MaxRssKb();
            const int32_t r = Read(path);
            const long grown = MaxRssKb() - before;
            // All figures are in kilobytes: 96 MB plus four times the file. For the file of about
            // 10 MB that is 98304 + 4 * 10240 = 139264, or 136 MB.
            const long limit = 96 * 1024 + 4 * long(c.bytes.size() / 1024);
            // _exit leaves without running the exit handlers and destructors inherited from the
            // test process. The memory limit is checked first, so 100 is reported even when the
            // read's own result was unexpected as well.
            _exit(grown > limit ? 100 : (r == 0 || r == -1 || r == -6401 ? 0 : 101));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // False when a signal ended the child, so a crash is told apart from the codes 100 and
        // 101.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "100: past the memory limit, 101: an unexpected result";
        std::remove(path.c_str());
    }
}

} // namespace

namespace {

AcdMlineStyle g_mline;
AcdImageDef g_image;
// Two counts in one number: the multiline styles times ten plus the image definitions, so 11 means
// one of each.
int32_t g_objectsSeen = 0;

// Runs in place of the line converter and copies the first style and the first image definition
// out of the driver while the drawing is open. With a count of zero the matching global is left as
// it was.
int32_t CaptureObjects(AcdEntityHeader*, AcdEntityBody*, int32_t*, int32_t) {
    AcdDriverState& s = acd::State();
    g_objectsSeen = s.mlineStyleCount * 10 + s.imageDefCount;
    if (s.mlineStyleCount > 0) g_mline = s.mlineStyles[0];
    if (s.imageDefCount > 0) g_image = s.imageDefs[0];
    return 0;
}

class DxfObjects : public Inserts {};

// Multiline styles by the repetition rule, image definitions, and objects the reader passes
// over, all known to the driver when the entities come.
TEST_F(DxfObjects, MultilineStylesAndImageDefinitions) {
    const std::string objects = Pairs({{0, "LAYOUT"}, {5, "B0"}, {1, "x"}, {70, "3"},
                                       {0, "MLINESTYLE"}, {5, "C1"}, {2, "TRIPLE"}, {70, "1"}, {3, "three"},
                                       {62, "5"}, {71, "3"},
                                       {49, "0.5"}, {62, "0"}, {6, "BYBLOCK"},
                                       {49, "0"}, {49, "-0.5"}, {62, "300"},
                                       {0, "IMAGEDEF"}, {5, "C2"}, {1, "scan.png"}, {10, "640"}, {20, "480"},
                                       {11, "0.01"}, {21, "0.02"}});
    acd::Converters()[ACD_CV_LINE] = CaptureObjects;
    const int32_t r = ReadText(Drawing("", "", objects, "AC1015"));
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    // Checked before the contents, because the globals hold what this read stored only if both
    // objects were there when the line was converted.
    ASSERT_EQ(g_objectsSeen, 11);
    EXPECT_STREQ(g_mline.name, "TRIPLE");
    EXPECT_STREQ(g_mline.description, "three");
    EXPECT_EQ(g_mline.handle.low, 0xC1u);
    EXPECT_EQ(g_mline.fillColour, 5);
    EXPECT_EQ(g_mline.elementCount, 3);
    EXPECT_EQ(g_mline.startAngle, 1.5707963267);   // absent: a right angle
    // 49 again moves all three groups on: 49 0 fills the second element, 49 -0.5 the third.
    EXPECT_EQ(g_mline.elements[0].offset, 0.5);
    // Colour 0 and the line type BYBLOCK are both stored as 257.
    EXPECT_EQ(g_mline.elements[0].colour, 257);
    EXPECT_EQ(g_mline.elements[0].linetypeIndex, 257);
    EXPECT_EQ(g_mline.elements[1].offset, 0);
    EXPECT_EQ(g_mline.elements[2].offset, -0.5);
    // Colour 300 is outside the colour numbers and ends up as 256, the same value that the
    // element's absent line type gets.
    EXPECT_EQ(g_mline.elements[2].colour, 256);
    EXPECT_EQ(g_mline.elements[2].linetypeIndex, 256);
    EXPECT_STREQ(g_image.fileName, "scan.png");
    EXPECT_EQ(g_image.size[0], 640);
    EXPECT_EQ(g_image.pixelSize[1], 0.02);
}

} // namespace

namespace {

std::vector<std::pair<int16_t, int16_t>> g_texts;   // style, layer

// Records the style and layer as they are at the moment of drawing. The stored record is looked at
// separately after the conversion, so a temporary change can be told from a lasting one.
int32_t CaptureText(AcdEntityHeader* h, AcdEntityBody* body, int32_t*, int32_t) {
    g_texts.push_back({static_cast<AcdTextBody*>(body)->styleIndex, h->layerIndex});
    return 0;
}

// A dimension's block is drawn on the dimension's layer, its texts in the style "STANDARD"
// (style 0 without one); the stored records are as they were afterwards.
TEST(AcdDimensions, BlockEntitiesTakeTheLayerAndTextsTheStandardStyle) {
    for (bool standard : {true, false}) {
        SCOPED_TRACE(standard);
        AcdDriverState& s = acd::State();
        acd_ResetDriverState(&s);
        AcdFileInfo file{};
        AcdHeaderVars header{};
        header.tileMode = 1;
        file.versionCode = 7;
        file.blockCount = 1;
        file.layerCount = 3;
        file.styleCount = 3;
        s.fileInfo = &file;
        s.headerVars = &header;
        ASSERT_EQ(acd_BeginDrawing(&file, &header), 0);
        // The named style sits in the last slot, so finding it gives 2. The text's own style is 1
        // and the fallback is 0, which keeps the three outcomes apart.
        const char* styles[3] = {"FIRST", "OTHER", standard ? "STANDARD" : "LAST"};
        for (int16_t i = 0; i < 3; ++i) {
            AcdTextStyle st{};
            snprintf(st.name, sizeof st.name, "%s", styles[i]);
            ASSERT_EQ(acd_PutTextStyle(i, &st), 0);
        }
        AcdBlockHeader bh{};
        snprintf(bh.name, sizeof bh.name, "*D0");
        ASSERT_EQ(acd_PutBlockHeader(0, &bh), 0);
        AcdEntityHeader h{};
        h.extrusion[2] = 1;
        h.kind = 49;
        AcdBlockBody block{};
        ASSERT_EQ(acd_StoreEntity(0, &h, &block), 0);
        h.kind = 1;
        // The text is stored on layer 1 and the dimension is on layer 2, so the layer captured
        // shows which of them was used.
        h.layerIndex = 1;
        AcdTextBody text{};
        text.styleIndex = 1;
        ASSERT_EQ(acd_StoreEntity(0, &h, &text), 0);
        acd::Converters()[ACD_CV_TEXT] = CaptureText;
        g_texts.clear();
        AcdEntityHeader dh{};
        dh.kind = 20;
        dh.extrusion[2] = 1;
        dh.layerIndex = 2;
        dh.colour = 256;
        AcdDimensionBody dim{};
        dim.blockIndex = 0;
        dim.scale[0] = dim.scale[1] = dim.scale[2] = 1;
        EXPECT_EQ(acd_ConvertEntity(&dh, &dim), 0);
        // The second conversion, of an invisible dimension, succeeds but must draw nothing; the
        // single captured text below comes from the first.
        dh.invisible = 1;
        EXPECT_EQ(acd_ConvertDimension(&dh, &dim, nullptr, 0), 0);
        acd::ResetConverters();
        ASSERT_EQ(g_texts.size(), 1u);
        EXPECT_EQ(g_texts[0].first, standard ? 2 : 0);
        EXPECT_EQ(g_texts[0].second, 2);
        // The slot's first record is the block itself, the text follows it.
        const AcdStoredEntity* stored = acd_GetBlockSlot(0)->first->next;
        // The style and layer were exchanged for the drawing alone. If the change stayed, a second
        // use of the block would start from another dimension's values.
        EXPECT_EQ(static_cast<const AcdTextBody*>(stored->body)->styleIndex, 1);
        EXPECT_EQ(stored->header.layerIndex, 1);
        EXPECT_EQ(s.dimOverrides, nullptr);
        acd_ReleaseDrawing();
        s.fileInfo = nullptr;
        s.headerVars = nullptr;
        acd_ResetDriverState(&s);
    }
}

} // namespace

namespace {

// A text island's boundary is moved into the box of the outer path's edges.
TEST(AcdHatchBoundaryBox, PointsOfTheSecondPathMoveIntoTheFirstPathsBox) {
    // Two line edges span the box from (0, 0) to (10, 5), which the points of the second path are
    // held against. An edge of type 1 uses the line member of the union, one of type 0 the
    // polyline member.
    AcdHatchEdge outer[2]{};
    outer[0].edgeType = 1;
    outer[0].u.line = {0, 0, 10, 0};
    outer[1].edgeType = 1;
    outer[1].u.line = {10, 5, 0, 5};
    AcdHatchPath a{1, 2, outer, 0};
    AcdHatchVertex v[3] = {{-5, 2, 0}, {4, 9, 0.5}, {20, -3, 0}};
    AcdHatchEdge inner[2]{};
    inner[0].edgeType = 0;
    inner[0].u.polyline.vertexCount = 3;
    inner[0].u.polyline.vertices = v;
    inner[1].edgeType = 1;
    inner[1].u.line = {5, 2, 30, 30};
    AcdHatchPath b{2, 2, inner, 0};
    // The points of the second path are changed in place, so the checks read the arrays that were
    // passed in.
    EXPECT_EQ(acd_GetHatchBoundaryBox(&a, &b), 1);
    // A point outside is set a margin of 1e-7 beyond the side it crossed and not onto the side: x
    // -5 becomes -1e-7 and x 20 becomes 10 + 1e-7. Coordinates already inside stay exactly as they
    // were.
    const double e = 1e-7;
    EXPECT_NEAR(v[0].x, -e, 1e-12);
    EXPECT_EQ(v[0].y, 2);
    EXPECT_EQ(v[1].x, 4);
    EXPECT_NEAR(v[1].y, 5 + e, 1e-12);
    EXPECT_NEAR(v[2].x, 10 + e, 1e-12);
    EXPECT_NEAR(v[2].y, -e, 1e-12);
    // Each coordinate is treated by itself, also for line edges: the start (5, 2) stays and the
    // end (30, 30) moves to the upper right corner.
    EXPECT_EQ(inner[1].u.line.startX, 5);
    EXPECT_NEAR(inner[1].u.line.endX, 10 + e, 1e-12);
    EXPECT_NEAR(inner[1].u.line.endY, 5 + e, 1e-12);
    // A bulged polyline's box keeps its height.
    AcdHatchVertex pv[2] = {{0, 0, 1}, {4, 8, 0}};
    AcdHatchEdge poly{};
    poly.edgeType = 0;
    poly.u.polyline.hasBulge = 1;
    poly.u.polyline.vertexCount = 2;
    poly.u.polyline.vertices = pv;
    AcdHatchPath pa{2, 1, &poly, 0};
    // The point (2, 4) lies inside the box from (0, 0) to (4, 8). It would be moved if the height
    // of that box were lost, so an unchanged y is the proof.
    AcdHatchVertex q[1] = {{2, 4, 0}};
    AcdHatchEdge qe{};
    qe.edgeType = 0;
    qe.u.polyline.vertexCount = 1;
    qe.u.polyline.vertices = q;
    AcdHatchPath pb{2, 1, &qe, 0};
    EXPECT_EQ(acd_GetHatchBoundaryBox(&pa, &pb), 1);
    EXPECT_EQ(q[0].y, 4);
    // Without a first path there is no box to move points into, and the call still answers 1.
    EXPECT_EQ(acd_GetHatchBoundaryBox(nullptr, &pb), 1);
}

} // namespace
