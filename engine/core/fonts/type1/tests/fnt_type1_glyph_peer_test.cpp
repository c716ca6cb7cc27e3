// Glyph paths and images of the URW base fonts against FreeType's Type 1 and CFF drivers:
// unscaled outlines contour for contour, advances against the metrics files, and mono
// renderings pixel for pixel away from the edges.
#ifdef VX_HAVE_FREETYPE
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/type1/fnt_type1_glyphs.h"
#include "fnt_type1_testutil.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;
using namespace type1test;

namespace {

// Holds our Type 1 and CFF glyph code against FreeType, the fonts' metrics files and fontTools.
// Path tests bring both outlines into one form of lines and cubics, with y downwards, and Compare
// reports the first difference. Image tests turn both renderings into sets of pixels and let them
// differ only at edges. The CFF tests first have fontTools cut the bare table out of an OpenType
// file. All need installed fonts or tools and are skipped when these are missing.
const std::string kUrw = "/usr/share/fonts/type1/urw-base35";
const std::string kOtf = "/usr/share/fonts/opentype/urw-base35";

// A line uses only p[0] and p[1], its end point; a cubic uses all six, two control points and then
// the end point. The start is implied by the segment before.
struct Segment {
    int kind;   // 1 line, 3 cubic
    double p[6];
};
using Contour = std::vector<Segment>;
// Both vectors run in parallel: starts[k] is where contours[k] begins.
struct Outline {
    std::vector<Contour> contours;
    std::vector<std::pair<double, double>> starts;
};

// Receives FreeType's outline callbacks. The current point (cx, cy) is kept to spot lines of no
// length, and every y is negated to match our downward axis.
struct Collector {
    Outline o;
    double sx = 0, sy = 0, cx = 0, cy = 0;
    static int Move(const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        c->o.contours.emplace_back();
        c->sx = c->cx = double(to->x);
        c->sy = c->cy = -double(to->y);
        c->o.starts.push_back({c->sx, c->sy});
        return 0;
    }
    static int Line(const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        const double x = double(to->x), y = -double(to->y);
        // Lines that go nowhere are dropped here and in Ours, otherwise segment counts could
        // differ between equal shapes.
        if (x != c->cx || y != c->cy) c->o.contours.back().push_back({1, {x, y}});
        c->cx = x;
        c->cy = y;
        return 0;
    }
    // Keeps only the end point. Type 1 and CFF outlines are made of lines and cubics, so this
    // merely fills the slot in the callback table.
    static int Conic(const FT_Vector*, const FT_Vector* to, void* u) { return Line(to, u); }
    static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
        auto* c = static_cast<Collector*>(u);
        c->cx = double(to->x);
        c->cy = -double(to->y);
        c->o.contours.back().push_back(
            {3, {double(a->x), -double(a->y), double(b->x), -double(b->y), c->cx, c->cy}});
        return 0;
    }
};

Outline Theirs(FT_Face face, FT_UInt index) {
    Collector c;
    // A glyph that fails to load gives an empty outline, which equals ours only if that is empty
    // too. NO_SCALE keeps the points in font units.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE)) return c.o;
    FT_Outline_Funcs f{Collector::Move, Collector::Line, Collector::Conic, Collector::Cubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &f, &c);
    return c.o;
}

Outline Ours(const GlyphPath* g) {
    Outline o;
    // No path at all counts as an outline without contours.
    if (!g) return o;
    // The index runs on through all contours: contourEnds holds the last point of each, inclusive,
    // so after the inner loop i stands on the next contour's start.
    int32_t i = 0;
    for (int32_t k = 0; k < g->contourCount; ++k) {
        o.contours.emplace_back();
        const GlyphPathPoint& s = g->points[i];
        o.starts.push_back({s.x, s.y});
        double cx = s.x, cy = s.y;
        for (++i; i <= g->contourEnds[k]; ++i) {
            const GlyphPathPoint& p = g->points[i];
            // Cubics are kept even when they end where they began, since they can still enclose an
            // area.
            if (p.hasControls) o.contours.back().push_back({3, {p.c1x, p.c1y, p.c2x, p.c2y, p.x, p.y}});
            else if (p.x != cx || p.y != cy) o.contours.back().push_back({1, {p.x, p.y}});
            cx = p.x;
            cy = p.y;
        }
        // FreeType closes every contour with a line back to its start.
        if (std::fabs(cx - s.x) > 0 || std::fabs(cy - s.y) > 0) o.contours.back().push_back({1, {s.x, s.y}});
        // A contour of a move alone draws nothing.
        if (o.contours.back().empty()) {
            o.contours.pop_back();
            o.starts.pop_back();
        }
    }
    return o;
}

// The first difference beyond one unit, or empty.
std::string Compare(const Outline& a, const Outline& b) {
    // Counts are checked before any indexing, here for contours and below for segments, so the
    // loops can use the size of one side for both.
    if (a.contours.size() != b.contours.size())
        return "contours " + std::to_string(a.contours.size()) + " vs " + std::to_string(b.contours.size());
    // One font unit of slack on each coordinate covers rounding on either side.
    auto near = [](double u, double v) { return std::fabs(u - v) <= 1.0; };
    for (size_t k = 0; k < a.contours.size(); ++k) {
        if (!near(a.starts[k].first, b.starts[k].first) || !near(a.starts[k].second, b.starts[k].second))
            return "start of contour " + std::to_string(k);
        const Contour &x = a.contours[k], &y = b.contours[k];
        if (x.size() != y.size())
            return "segments of contour " + std::to_string(k) + ": " + std::to_string(x.size()) + " vs " +
                   std::to_string(y.size());
        for (size_t s = 0; s < x.size(); ++s) {
            if (x[s].kind != y[s].kind) return "kind of segment " + std::to_string(s);
            for (int i = 0; i < (x[s].kind == 3 ? 6 : 2); ++i)
                if (!near(x[s].p[i], y[s].p[i]))
                    return "segment " + std::to_string(s) + " of contour " + std::to_string(k) + ": " +
                           std::to_string(x[s].p[i]) + " vs " + std::to_string(y[s].p[i]);
        }
    }
    return "";
}

// Owns the library. Faces are closed explicitly before this goes out of scope; after a failed
// ASSERT the destructor still runs, and FreeType then frees the remaining faces itself.
struct FreeType {
    FT_Library lib = nullptr;
    FreeType() { FT_Init_FreeType(&lib); }
    ~FreeType() { FT_Done_FreeType(lib); }
};

// Every glyph of a program, ours against FreeType's, unscaled.
void CompareAllGlyphs(const std::string& file, const Bytes& program, int32_t kind, int32_t* compared) {
    FreeType ft;
    FT_Face ff = nullptr;
    // FreeType reads from the caller's bytes without copying them, so program has to outlive ff.
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, program.data(), FT_Long(program.size()), 0, &ff), 0) << file;
    Arena arena;
    FontProgram* face = nullptr;
    int32_t mm = 0;
    ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, kind), kT1Ok) << file;
    int32_t failures = 0;
    for (FT_UInt gi = 0; gi < FT_UInt(ff->num_glyphs); ++gi) {
        char name[64] = {};
        FT_Get_Glyph_Name(ff, gi, name, sizeof name);
        // Our side looks glyphs up by name, so one without a name cannot be asked for.
        if (!name[0]) continue;
        // On an em of 1000 units a size of 1000 gives one unit out per font unit, and -1000 turns
        // y downwards, as Collector does.
        GlyphRequest r{face, 1000, 0, 0, -1000, 0, name, 0, 0};
        GlyphPath* g = nullptr;
        arena.Reset();
        ASSERT_EQ(GetGlyphPath(&r, &arena.ops, &g), kT1Ok) << file << " " << name;
        // Theirs also leaves this glyph loaded in ff's slot, and the advance check below reads it
        // from there.
        const std::string diff = Compare(Ours(g), Theirs(ff, gi));
        // Only the first five differences are printed, but all are counted for the check at the
        // end.
        if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << file << " " << name << ": " << diff;
        if (g && kind == 0) {
            // The advance, unscaled.
            EXPECT_NEAR(g->advanceX, double(ff->glyph->metrics.horiAdvance), 0.5) << file << " " << name;
        }
        FreeGlyphPath(g, &arena.ops);
        ++*compared;
    }
    EXPECT_EQ(failures, 0) << file;
    CloseFontProgram(&face, &arena.ops);
    FT_Done_Face(ff);
}

TEST(Type1GlyphPeers, UnscaledPathsEqualFreeType) {
    int32_t compared = 0;
    for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Regular"}) {
        const Bytes program = ReadAll(kUrw + "/" + name + ".t1");
        if (program.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
        CompareAllGlyphs(name, program, 0, &compared);
    }
    // Guards against a run that passes because it compared hardly anything.
    EXPECT_GT(compared, 1000);
}

// Every program's advances are its metrics file's widths.
TEST(Type1GlyphPeers, AdvancesEqualMetricsFiles) {
    if (!std::filesystem::exists(kUrw)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    int32_t programs = 0;
    for (const auto& e : std::filesystem::directory_iterator(kUrw)) {
        if (e.path().extension() != ".t1") continue;
        std::string afm = e.path().string();
        // Replaces the last three characters, so "X.t1" becomes "X.afm".
        afm.replace(afm.size() - 3, 3, ".afm");
        std::ifstream in(afm);
        if (!in) continue;
        ++programs;
        const Bytes program = ReadAll(e.path().string());
        Arena arena;
        FontProgram* face = nullptr;
        int32_t mm = 0;
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 0), kT1Ok) << afm;
        std::string line;
        int32_t checked = 0;
        while (std::getline(in, line)) {
            // Character lines of a metrics file look like "C 65 ; WX 667 ; N A ; B ...". From this
            // one wx is 667 and glyph is "A", cut at the space after the name.
            if (line.rfind("C ", 0) != 0) continue;
            const size_t w = line.find("WX "), n = line.find(" N ");
            if (w == std::string::npos || n == std::string::npos) continue;
            const double wx = atof(line.c_str() + w + 3);
            std::string glyph = line.substr(n + 3);
            glyph = glyph.substr(0, glyph.find(' '));
            GlyphRequest r{face, 1000, 0, 0, -1000, 0, glyph.c_str(), 0, 0};
            GlyphPath* g = nullptr;
            arena.Reset();
            ASSERT_EQ(GetGlyphPath(&r, &arena.ops, &g), kT1Ok) << afm << " " << glyph;
            if (g) EXPECT_NEAR(g->advanceX, wx, 0.5) << afm << " " << glyph;
            FreeGlyphPath(g, &arena.ops);
            ++checked;
        }
        // A file whose lines were not recognised would otherwise pass without one check.
        EXPECT_GT(checked, 50) << afm;
        CloseFontProgram(&face, &arena.ops);
    }
    EXPECT_EQ(programs, 35);
}

// The bare CFF of an OpenType file, cut by fontTools into dir: the table, and for
// desubroutinize the subset font FreeType reads.
bool CutCff(const std::string& otf, const std::string& dir, bool desubroutinize, std::string* table,
            std::string* font, std::string* glyphNames) {
    const std::string base = dir + "/" + std::filesystem::path(otf).stem().string();
    *font = base + (desubroutinize ? ".subset.otf" : ".otf");
    *table = base + (desubroutinize ? ".subset.cff" : ".cff");
    const std::string names = base + ".names";
    std::string cmd;
    // This branch rewrites the font with all glyphs kept and subroutines expanded; the other only
    // copies it. Either way the table is then cut from the new file, so both outputs describe the
    // same font.
    if (desubroutinize)
        cmd = "/usr/bin/python3 -m fontTools.subset '" + otf + "' --glyphs='*' --desubroutinize --notdef-outline "
              "--output-file='" + *font + "' 2>/dev/null && ";
    else
        cmd = "cp '" + otf + "' '" + *font + "' && ";
    // The script's arguments are, in order, the font to read, the file for the raw table and the
    // file for the glyph names, written on one line with spaces between.
    cmd += "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
           "open(sys.argv[2], 'wb').write(f.getTableData('CFF ')); open(sys.argv[3], 'w').write(' '.join(f.getGlyphOrder()))\" '" +
           *font + "' '" + *table + "' '" + names + "' 2>/dev/null";
    if (system(cmd.c_str()) != 0) return false;
    std::ifstream in(names);
    std::getline(in, *glyphNames);
    return true;
}

// The exit status is non-zero both when Python is missing and when the module cannot be imported.
bool HaveFontTools() { return system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") == 0; }

TEST(Type1GlyphPeers, BareCffPathsEqualFreeType) {
    if (!std::filesystem::exists(kOtf) || !HaveFontTools()) GTEST_SKIP() << "fonts-urw-base35 or fontTools missing";
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("cff"));
    int32_t compared = 0;
    for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Regular"}) {
        std::string table, font, names;
        ASSERT_TRUE(CutCff(kOtf + "/" + name + ".otf", folders.dir(), true, &table, &font, &names)) << name;
        const Bytes program = ReadAll(table);
        const Bytes otf = ReadAll(font);
        FreeType ft;
        FT_Face ff = nullptr;
        // FreeType gets the whole OpenType file while our side gets only the bare table cut from
        // it, so the glyph names have to match between the two.
        ASSERT_EQ(FT_New_Memory_Face(ft.lib, otf.data(), FT_Long(otf.size()), 0, &ff), 0);
        Arena arena;
        FontProgram* face = nullptr;
        int32_t mm = 0;
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 1), kT1Ok) << name;
        EXPECT_EQ(face->kind, 1);
        int32_t failures = 0;
        for (FT_UInt gi = 0; gi < FT_UInt(ff->num_glyphs); ++gi) {
            char glyph[64] = {};
            FT_Get_Glyph_Name(ff, gi, glyph, sizeof glyph);
            GlyphRequest r{face, 1000, 0, 0, -1000, 0, glyph, 0, 0};
            GlyphPath* g = nullptr;
            arena.Reset();
            ASSERT_EQ(GetGlyphPath(&r, &arena.ops, &g), kT1Ok) << name << " " << glyph;
            const std::string diff = Compare(Ours(g), Theirs(ff, gi));
            if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << name << " " << glyph << ": " << diff;
            FreeGlyphPath(g, &arena.ops);
            ++compared;
        }
        EXPECT_EQ(failures, 0);
        CloseFontProgram(&face, &arena.ops);
        // After the close nothing allocated through the arena may be left, neither from the
        // program nor from the paths.
        EXPECT_TRUE(arena.live.empty());
        FT_Done_Face(ff);
    }
    EXPECT_GT(compared, 1000);
}

TEST(Type1GlyphPeers, CffTablesGiveFontToolsGlyphNames) {
    if (!std::filesystem::exists(kOtf) || !HaveFontTools()) GTEST_SKIP() << "fonts-urw-base35 or fontTools missing";
    vxtest::TempFolders folders;
    ASSERT_TRUE(folders.Make("cffnames"));
    int32_t programs = 0;
    for (const auto& e : std::filesystem::directory_iterator(kOtf)) {
        if (e.path().extension() != ".otf") continue;
        std::string table, font, names;
        ASSERT_TRUE(CutCff(e.path().string(), folders.dir(), false, &table, &font, &names)) << e.path();
        const Bytes program = ReadAll(table);
        Arena arena;
        FontProgram* face = nullptr;
        int32_t mm = 0;
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 1), kT1Ok) << e.path();
        std::istringstream in(names);
        std::set<std::string> theirs, ours;
        for (std::string n; in >> n;) theirs.insert(n);
        for (int32_t i = 0; i < face->charStringCount; ++i)
            ours.insert(std::string(reinterpret_cast<const char*>(face->charStrings[i].name)));
        EXPECT_EQ(ours, theirs) << e.path();
        // The sets hide repeated names, so equal sets are not enough: a glyph listed twice on our
        // side shows up only in this count.
        EXPECT_EQ(size_t(face->charStringCount), theirs.size()) << e.path();
        CloseFontProgram(&face, &arena.ops);
        EXPECT_TRUE(arena.live.empty());
        ++programs;
    }
    EXPECT_EQ(programs, 35);
}

// FreeType's mono image of a glyph as a set of device pixels (y down).
std::map<std::pair<int, int>, int> FtPixels(FT_Face face, const char* name, int size, FT_Int32 flags) {
    std::map<std::pair<int, int>, int> px;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    const FT_UInt gi = FT_Get_Name_Index(face, const_cast<char*>(name));
    // A failed load or render returns no pixels, the same as a glyph without ink.
    if (FT_Load_Glyph(face, gi, flags | FT_LOAD_TARGET_MONO) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO))
        return px;
    const FT_Bitmap& b = face->glyph->bitmap;
    // Rows hold eight pixels a byte, leftmost in the high bit: x = 10 is bit 5 of byte 1.
    // bitmap_top counts upwards from the baseline, so with a top of 9 the first row gets y = -9.
    for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
            if ((b.buffer[y * unsigned(b.pitch) + x / 8] >> (7 - x % 8)) & 1)
                px[{face->glyph->bitmap_left + int(x), -face->glyph->bitmap_top + int(y)}] = 1;
    return px;
}

TEST(Type1GlyphPeers, UnhintedImagesEqualFreeTypeMono) {
    const Bytes program = ReadAll(kUrw + "/NimbusSans-Regular.t1");
    if (program.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    FreeType ft;
    FT_Face ff = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, program.data(), FT_Long(program.size()), 0, &ff), 0);
    Arena arena;
    FontProgram* face = nullptr;
    int32_t mm = 0;
    ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 0), kT1Ok);
    for (int size : {12, 24, 72}) {
        int64_t ink = 0, differ = 0;
        for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
            // For the basic letters the glyph name is the letter itself.
            const std::string name(1, ch);
            auto theirs = FtPixels(ff, name.c_str(), size, FT_LOAD_NO_HINTING);
            GlyphRequest r{face, float(size), 0, 0, float(-size), 0, name.c_str(), 0, 0};
            GlyphBitmap bm{};
            arena.Reset();
            ASSERT_EQ(RenderGlyphBitmap(&r, &arena.ops, &bm), kT1Ok) << name;
            std::map<std::pair<int, int>, int> ours;
            const Pixels img = Image(bm);
            for (const auto& p : img) ours[{p.first, p.second}] = 1;
            // The pixels have been copied into ours by now, so the image can be freed.
            FreeGlyphBitmap(bm.image, &arena.ops);
            ink += int64_t(theirs.size());
            // Looks only at FreeType's image: a pixel is at an edge when one of its eight
            // neighbours has the other state. Places outside the bitmap count as blank.
            auto edge = [&](int x, int y) {
                const bool v = theirs.count({x, y}) > 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((theirs.count({x + dx, y + dy}) > 0) != v) return true;
                return false;
            };
            // The sets hold inked pixels only, so two passes are needed: this one finds ink that
            // only we have, the next finds ink that only FreeType has.
            for (const auto& p : ours)
                if (!theirs.count(p.first)) {
                    ++differ;
                    EXPECT_TRUE(edge(p.first.first, p.first.second)) << name << " at " << size;
                }
            for (const auto& p : theirs)
                if (!ours.count(p.first)) {
                    ++differ;
                    EXPECT_TRUE(edge(p.first.first, p.first.second)) << name << " at " << size;
                }
        }
        // At 24 px the cap height of 729 units falls 0.004 px above a row centre, which
        // FreeType's 26.6 rounding puts on it: a whole row of every capital's top differs.
        const double bound = size == 24 ? 0.06 : 0.03;
        // The limit is over all 52 letters of a size together: with 10000 inked pixels, 300 may
        // differ, or 600 at size 24.
        EXPECT_LE(double(differ), bound * double(ink)) << "size " << size << ": " << differ << " of " << ink;
    }
    CloseFontProgram(&face, &arena.ops);
    FT_Done_Face(ff);
}

} // namespace
#endif
