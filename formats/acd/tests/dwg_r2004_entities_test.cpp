// R2004 entities: Debian's AC1018 drawing and dwgmake.py's R2004 drawings decode to the
// entities ezdxf and LibreDWG read; the R2004 differences of each kind from hand-made objects.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_dwg_readers.h"
#include "dwg/dwg13prs_collect.h"
#include "dwg/dwg13prs_drawing.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg_driver_session.h"
#include "dwg_memory_file.h"
#include "dwg_object_bits.h"
#include "dwg_r2004_bound.h"
#include "dwg/dwg2004_container.h"
#include "dwg/dwgparse.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"
#include "libredwg_peer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dwgtest::Bytes;
using dwgtest::MemoryFile;

// One decoded entity's placing fields as numbers (angles in radians) and its text, by kind.
struct Placed {
    // The object type as the drawing stores it; custom classes come as the fixed kinds the decoder
    // gives them, such as 0xFFF0 for a table and 0xFFF9 for an image.
    uint16_t kind = 0;
    // Place sets the order of the values for each kind, and SamePlace compares them by position,
    // so EzdxfPlaced must print its numbers in that same order.
    std::vector<double> v;
    std::string text;
    int32_t colour = 0;
    // 256 is BYLAYER and 257 is BYBLOCK; smaller values index the drawing's line types, and only
    // those get a name below.
    uint16_t linetype = 0;
    std::string linetypeName;   // of an index into the drawing's line types
    std::vector<uint32_t> words;   // MTEXT: background flags and colour; HATCH: gradient colours
    uint32_t handle = 0;
};

// Copies the fields out of the body, so the result outlives the stored entity that Collected frees
// right after. The braces fill the members in the order they are declared (kind, v, text, colour,
// linetype), so a member put in front of linetype would shift the values after it.
Placed Place(const AcdStoredEntity& e) {
    Placed p{e.header.kind, {}, {}, e.header.colour, e.header.linetypeIndex};
    p.handle = e.header.handle.low;
    switch (e.header.kind) {
    case 19: {
        auto* b = static_cast<const AcdLineBody*>(e.body);
        p.v.assign(b->start, b->start + 3), p.v.insert(p.v.end(), b->end, b->end + 3);
        break;
    }
    case 27: p.v.assign(static_cast<const AcdPointBody*>(e.body)->location, static_cast<const AcdPointBody*>(e.body)->location + 3); break;
    case 17: {
        auto* b = static_cast<const AcdArcBody*>(e.body);
        // The angles are in radians, which is why EzdxfPlaced converts the degrees ezdxf gives
        // before it prints them.
        p.v = {b->centre[0], b->centre[1], b->centre[2], b->radius, b->startAngle, b->endAngle};
        break;
    }
    case 1: {
        auto* b = static_cast<const AcdTextBody*>(e.body);
        // The insert's z is left out here, and the script of EzdxfPlaced leaves it out too; the
        // number of values has to agree or SamePlace refuses the pair.
        p.v = {b->insert[0], b->insert[1], b->height};
        p.text = b->text;
        break;
    }
    case 44: {
        auto* b = static_cast<const AcdTextBody*>(e.body);
        p.v = {b->insert[0], b->insert[1], b->height, b->backgroundScale};
        // An MTEXT without text can hold a null pointer, and building a std::string from null is
        // undefined.
        p.text = b->mtext ? b->mtext : "";
        p.words = {b->backgroundFill, b->backgroundColour};
        break;
    }
    case 78: {
        auto* b = static_cast<const AcdHatchBody*>(e.body);
        p.v = {b->gradient.gradAngle};
        // The flag comes first and the colours after it, so a hatch without gradient colours gives
        // one word, and the two-colour one of the made drawings gives {1, first, second}.
        p.words.push_back(uint32_t(b->gradientFlag));
        for (int32_t i = 0; b->gradient.gradColours && i < b->gradient.gradColourCount; ++i) p.words.push_back(b->gradient.gradColours[i]);
        break;
    }
    case 34: {
        // Seven values in the order the viewport lists of DebiansDrawingHoldsItsTwinsEntities use.
        // A scale factor of 0 counts as 1, so the height is taken as it stands and nothing is
        // divided by zero.
        auto* b = static_cast<const AcdViewportBody*>(e.body);
        // The view height is kept as the height over a scale factor (R13's form).
        p.v = {b->centre[0], b->centre[1], b->width, b->height, b->viewCentre[0], b->viewCentre[1],
               b->viewHeight / (b->scaleFactor == 0 ? 1 : b->scaleFactor)};
        break;
    }
    case 37: case 38: case 39: {
        // The ACIS blocks' bytes one after the other, their data kinds as words.
        auto* l = static_cast<const AcdChunkList*>(e.body);
        // The byte count is passed along, so binary data with zero bytes in them are kept whole.
        // Each chunk adds one word, so a body split over two chunks would give two words, where
        // the solids test expects exactly one.
        for (int32_t i = 0; i < l->count; ++i) {
            p.text.append(reinterpret_cast<const char*>(l->chunks[i]->bytes), l->chunks[i]->byteCount);
            p.words.push_back(uint32_t(l->chunks[i]->kind));
        }
        break;
    }
    // Other kinds carry their header fields only, which is enough for the tests that count kinds
    // or compare line types by handle.
    default: break;
    }
    const AcdLinetypeArray* types = Dwg15().context.linetypes;
    // The name is looked up now because the line types belong to the drawing being read, which
    // Collected ends before its caller sees the result. 256 and 257 fail the first bound and an
    // index past the last record fails the second; both leave the name empty.
    if (types && p.linetype < 256 && int32_t(p.linetype) <= types->last) p.linetypeName = types->records[p.linetype].name;
    return p;
}

// The tolerance has a fixed and a relative part: against a value of 0 a difference of 1e-9 passes,
// against 999 one of 1e-6. Colour, line type and handle are not compared.
bool SamePlace(const Placed& a, const Placed& b) {
    if (a.kind != b.kind || a.text != b.text || a.v.size() != b.v.size()) return false;
    for (size_t i = 0; i < a.v.size(); ++i)
        if (std::abs(a.v[i] - b.v[i]) > 1e-9 * (1 + std::abs(b.v[i]))) return false;
    return true;
}

// ezdxf's reading of a drawing's model space in the same form.
std::vector<Placed> EzdxfPlaced(const std::string& path) {
    // The script stands between double quotes for the shell and uses single quotes inside, so
    // neither it nor the path may contain a double quote, and the path no single quote either. One
    // entity gives one line: its kind, its numbers and, for TEXT, its string behind a bar.
    std::istringstream in(acdtest::Shell(
        "/usr/bin/python3 -c \"import ezdxf, math\nfor e in ezdxf.readfile('" + path + "').modelspace():\n"
        "    t = e.dxftype(); d = e.dxf\n"
        "    if t == 'LINE': print(19, *d.start, *d.end)\n"
        "    elif t == 'POINT': print(27, *d.location)\n"
        "    elif t == 'ARC': print(17, *d.center, d.radius, math.radians(d.start_angle), math.radians(d.end_angle))\n"
        "    elif t == 'TEXT': print(1, d.insert[0], d.insert[1], d.height, '|' + d.text)\n"
        "    else: print(0, t)\""));
    std::vector<Placed> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        Placed p;
        f >> p.kind;
        std::string word;
        while (f >> word) {
            if (word[0] == '|') {
                // The text is cut from the whole line because reading by words would split it at
                // blanks: of "|Bolt M6" the word read is only "|Bolt". The numbers in front hold
                // no bar, so the first one found is the marker, and bars within the text are kept.
                p.text = line.substr(line.find('|') + 1);
                break;
            }
            // Words before the bar must be numbers, as stod throws on others. An entity type
            // without a branch of its own is printed as 0 and its type name, so it ends the test
            // with an exception instead of being passed over.
            p.v.push_back(std::stod(word));
        }
        out.push_back(p);
    }
    return out;
}

// The entities the entity pass of a drawing collects, described, in draw order.
// release: 2 an R2004 drawing, 1 an R2000 one.
std::vector<Placed> Collected(const Bytes& bytes, int32_t* result, int32_t release = 2) {
    dwgtest::DriverSession d;
    MemoryFile f(bytes);
    std::vector<Placed> out;
    *result = dwg13_ReadToTables(release, f.handle);
    // An empty result can mean a failed read as well as an empty drawing, so callers check *result
    // before they use the list. Past this point the list is walked and freed even when the entity
    // pass reports an error.
    if (*result != 0) return out;
    *result = dwg15_CollectEntities();
    auto* e = static_cast<AcdStoredEntity*>(Dwg15().context.shared.pendingEntities);
    while (e) {
        out.push_back(Place(*e));
        // The link is read before the entity is freed, as it lies in the entity itself.
        AcdStoredEntity* next = e->next;
        // An XRECORD's data go to the block table's record list on an import; here they are
        // dropped with the entity.
        if ((e->header.kind == 79 || e->header.kind == 0xFFF6) && e->body)
            if (OBJ_Object* storage = static_cast<AcdXrecordBody*>(e->body)->storage)
                OBJ_DestroyObjectTrace(storage, VX_HERE);
        acd_FreeStoredEntity(e);
        e = next;
    }
    // The nodes are gone, so the head is cleared before the drawing is ended and does not point at
    // freed memory from then on.
    Dwg15().context.shared.pendingEntities = nullptr;
    dwg13_EndDrawing(1);
    return out;
}

// The twin with its first viewport (handle 22) given the centre x, width and view centre x
// of `centreX` and `width`, the lines of every other group kept; empty when the twin does
// not hold the lines it replaces.
std::string TwinWithViewport(const std::string& twin, const std::string& centreX, const std::string& width) {
    std::ifstream in(twin);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // DXF text is pairs of lines, a group code and its value. This matches the entity type
    // followed at once by group 5, the handle, so it finds the viewport 22 and not another one.
    const size_t start = text.find("VIEWPORT\n  5\n22\n");
    if (start == std::string::npos) return {};
    // Group code 0 opens the next entity, so the text up to it is this viewport alone, and the
    // replacements below cannot touch equal numbers elsewhere in the drawing.
    const size_t end = text.find("\n  0\n", start);
    std::string entity = text.substr(start, end - start);
    // Each search string holds the line ends around the code, which keeps the codes apart: "\n
    // 40\n" does not match within "\n1040\n". Group 1040 is a real number of the extended data.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n 10\n272.615314\n", "\n 10\n" + centreX + "\n"},
                                   {"\n 40\n545.230628\n", "\n 40\n" + width + "\n"},
                                   {"\n1040\n272.615314\n", "\n1040\n" + centreX + "\n"}}) {
        const size_t at = entity.find(from);
        // A missing pair gives up the whole text, so the caller's check for an empty string fails
        // instead of an import that runs with a half-changed viewport.
        if (at == std::string::npos) return {};
        entity.replace(at, from.size(), to);
    }
    // The length replaced is that of the old entity, as the new numbers are longer and the edited
    // copy no longer ends at the same place.
    return text.replace(start, end - start, entity);
}

} // namespace

const char* const kDebian2004 = "/usr/share/z88/b16_n.dwg";

// Whole imports through the readers' table as the module's open fills it.
class R2004Engine : public acdtest::Engine {
protected:
    // The base fixture is set up first and the DWG readers join after it; TearDown undoes the two
    // in reverse.
    void SetUp() override {
        Engine::SetUp();
        dwg_JoinReaders();
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        Engine::TearDown();
    }
};

// Debian's AC1018 drawing: its entities by kind as LibreDWG and ezdxf (the twin) count them,
// each placed where ezdxf places the twin's; the whole import gives the layer the elements
// the twin's import gives.
TEST_F(R2004Engine, DebiansDrawingHoldsItsTwinsEntities) {
    if (!std::filesystem::exists(kDebian2004)) GTEST_SKIP() << "z88-data is not installed";
    int32_t r = -1;
    const std::vector<Placed> ours = Collected(dwgtest::FileBytes(kDebian2004), &r);
    ASSERT_EQ(r, 0);
    std::map<uint16_t, int> kinds;
    for (const Placed& p : ours)
        if (p.kind != 49) kinds[p.kind]++;   // the block records of the spaces
    // TEXT, ARC, LINE, POINT and VIEWPORT. Without the two viewports these make 74 + 6 + 114 + 80
    // = 274, the number of entities ezdxf finds in the twin's model space below.
    const std::map<uint16_t, int> want = {{1, 74}, {17, 6}, {19, 114}, {27, 80}, {34, 2}};
    EXPECT_EQ(kinds, want);
    // The paper's two viewports as LibreDWG reads them (centre, width, height, view centre and
    // height); the twin was saved with another first viewport, wider and centred further left.
    const char* const centreX = "291.3093783547488";
    // The two numbers are kept as strings because they serve twice: stod turns them into the
    // expected values here, and TwinWithViewport pastes the same digits into the DXF text.
    const char* const width = "582.6187557094972";
    // Keyed by handle, with the values in the order Place gives them for kind 34.
    const std::map<uint32_t, std::vector<double>> viewports = {
        {0x22, {std::stod(centreX), 164.493308, std::stod(width), 328.986616, std::stod(centreX), 164.493308, 328.986616}},
        {0x64, {210, 148.5, 420, 297, 158.308527, 158.345304, 89.701658}}};
    // Equal sizes and every expected handle found together rule out a viewport too many. The
    // tolerance is purely relative, so it suits these values, none of which is 0; an expected 0
    // would have to be met exactly.
    auto sameViewports = [&](const std::map<uint32_t, std::vector<double>>& got) {
        if (got.size() != viewports.size()) return false;
        for (const auto& [handle, v] : viewports) {
            auto it = got.find(handle);
            if (it == got.end() || it->second.size() != v.size()) return false;
            for (size_t i = 0; i < v.size(); ++i)
                if (std::abs(it->second[i] - v[i]) > 1e-12 * std::abs(v[i])) return false;
        }
        return true;
    };
    std::map<uint32_t, std::vector<double>> decoded;
    for (const Placed& p : ours)
        if (p.kind == 34) decoded[p.handle] = p.v;
    EXPECT_TRUE(sameViewports(decoded));
    // An empty folder name means the LibreDWG comparisons are left out; the rest of the test still
    // runs.
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    if (!peer.empty()) {
        // The peer writes its results beside its input, as .entities and .viewports, so it gets a
        // copy in the tests' own folder. A copy left by an earlier run is overwritten, which
        // copy_file would otherwise report as an error.
        const std::string copy = acdtest::SharedDir() + "/b16_n_entities.dwg";
        std::filesystem::copy_file(kDebian2004, copy, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + copy + "' >/dev/null 2>&1 && "
                               "/usr/bin/node libredwg_peer.mjs viewports '" + copy + "' >/dev/null 2>&1").c_str()), 0);
        std::ifstream in(copy + ".entities");
        std::map<std::string, int> lib;
        // The handle is read only to step over it; the types are what is counted.
        for (std::string type, handle; in >> type >> handle;) lib[type]++;
        EXPECT_EQ(lib, (std::map<std::string, int>{{"ARC", 6}, {"LINE", 114}, {"POINT", 80}, {"TEXT", 74}, {"VIEWPORT", 2}}));
        std::ifstream vin(copy + ".viewports");
        std::map<uint32_t, std::vector<double>> libViewports;
        for (std::string line; std::getline(vin, line);) {
            std::istringstream f(line);
            uint32_t handle = 0;
            // The handle is hexadecimal, so "64" becomes the key 0x64 of the expected list. The
            // doubles after it run to the end of the line, and the size check in sameViewports
            // catches one too few or too many.
            f >> std::hex >> handle >> std::dec;
            for (double x; f >> x;) libViewports[handle].push_back(x);
        }
        EXPECT_TRUE(sameViewports(libViewports));
    }
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::vector<Placed> twin = EzdxfPlaced("/usr/share/z88/b16_n.dxf");
    ASSERT_EQ(twin.size(), 274u);
    // An entity of ours is taken once, so two equal entities of the twin need two of ours. What
    // stays untaken, such as the viewports, is not looked at here; the counts by kind above have
    // already ruled out extra ones.
    std::vector<bool> taken(ours.size(), false);
    for (const Placed& t : twin) {
        bool found = false;
        for (size_t i = 0; i < ours.size() && !found; ++i)
            if (!taken[i] && SamePlace(ours[i], t)) taken[i] = found = true;
        EXPECT_TRUE(found) << "kind " << t.kind << " at " << (t.v.empty() ? 0.0 : t.v[0]) << " '" << t.text << "'";
    }
    // The layer's elements, against the import of the twin given the drawing's first viewport
    // (the paper's own, which places the page), matched in sorted order.
    const std::string twinText = TwinWithViewport("/usr/share/z88/b16_n.dxf", centreX, width);
    ASSERT_FALSE(twinText.empty());
    const std::string twinPath = acdtest::SharedDir() + "/b16_n_viewport.dxf";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the import reads it. Binary mode keeps the line ends as they are.
    std::ofstream(twinPath, std::ios::binary) << twinText;
    // The checks inside are EXPECT and not ASSERT because the lambda returns a value, and ASSERT
    // can only leave a function that returns nothing.
    auto elements = [&](bool dwg) {
        OBJ_Object* layer = NewLayer();
        EXPECT_NE(layer, nullptr);
        const int32_t result = dwg ? acdtest::ReadWith(iACD_ReadDWG2004File, layer, kDebian2004)
                                   : acdtest::ReadDxfFile(layer, twinPath);
        EXPECT_EQ(result, 0) << Log();
        std::vector<acdtest::Outline> out;
        EEL_EDTDESC* d = Edit(layer);
        // A failed import can leave no description or no root; the list then stays empty and the
        // size checks after the two calls report it.
        if (d && d->root) acdtest::CollectOutlines(d->root->u.group.first, out, 0);
        // The drawn elements whatever groups hold them: the twin's import also frames its two
        // viewports (polygons in a group of their own), which the drawing's model space does not.
        std::vector<acdtest::Outline> drawn;
        // The depth is set to 0 in the copy, as it is part of the sort key and the two imports may
        // nest the same element in different groups.
        for (acdtest::Outline& o : out)
            if (o.cls == EEL_CLASS_ARC || o.cls == EEL_CLASS_LINE || o.cls == EEL_CLASS_TEXT) drawn.push_back(o), drawn.back().depth = 0;
        out.swap(drawn);
        // An outline without points sorts as if at 0, 0, so its first point is not read.
        auto key = [](const acdtest::Outline& o) {
            return std::make_tuple(o.cls, o.depth, o.points.empty() ? 0.0 : double(o.points[0].x),
                                   o.points.empty() ? 0.0 : double(o.points[0].y), o.points.size());
        };
        std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
        return out;
    };
    const auto fromDwg = elements(true), fromDxf = elements(false);
    ASSERT_EQ(fromDwg.size(), fromDxf.size());
    // Two empty imports would also have equal sizes; this makes sure there is something to
    // compare.
    EXPECT_GT(fromDwg.size(), 200u);
    // Each element of the drawing against the nearest unmatched one of the twin's import.
    std::vector<bool> used(fromDxf.size(), false);
    // The elements are paired by distance and not by their place in the sorted lists, since a tiny
    // difference in a first x can swap two neighbours. The distance of a pair is its largest
    // difference in any coordinate: for 10, 10 against 11, 13 it is 3.
    double worst = 0;
    for (const acdtest::Outline& a : fromDwg) {
        size_t best = fromDxf.size();
        double bestDistance = 1e300;
        for (size_t i = 0; i < fromDxf.size(); ++i) {
            const acdtest::Outline& b = fromDxf[i];
            // Only an unused outline of the same class with as many points is a candidate, which
            // also keeps the loop below within both point lists.
            if (used[i] || a.cls != b.cls || a.points.size() != b.points.size()) continue;
            double d = 0;
            for (size_t k = 0; k < a.points.size(); ++k)
                d = std::max({d, std::abs(double(a.points[k].x) - double(b.points[k].x)),
                              std::abs(double(a.points[k].y) - double(b.points[k].y))});
            if (d < bestDistance) bestDistance = d, best = i;
        }
        // With no candidate left, best is still the size of the list, which would index past the
        // end of used on the next line.
        ASSERT_LT(best, fromDxf.size());
        used[best] = true;
        worst = std::max(worst, bestDistance);
    }
    // At most one unit of the outlines' own coordinates is allowed on the worst pair, so one
    // element out of place fails the test however well the others fit.
    EXPECT_LE(worst, 1.0);
}

namespace {

using dwgobj::W;

using dwgtest::Bound2004;

// R2004's common entity data of a model-space entity without extended data: colour as the
// caller writes it, line type flags, an optional graphic image.
template <typename Colour>
void Common2004(W& w, Colour colour, uint32_t linetypeFlags = 0, uint32_t graphicBytes = 0) {
    // Nothing in the bit stream marks where a field starts, so one left out or written with
    // another width shifts all that follow. The checks on a body's later fields therefore also
    // test that this common part was read to its exact end.
    w.bs(0);
    w.b(graphicBytes ? 1 : 0);
    if (graphicBytes) {
        // The byte count comes first and must equal the bytes written, as the decoder steps over
        // the graphic by it. The filler value itself has no meaning.
        w.rl(graphicBytes);
        for (uint32_t i = 0; i < graphicBytes; ++i) w.bits(0xAB, 8);
    }
    w.bits(2, 2), w.bl(0), w.b(1);
    colour(w);
    // Line type scale, line type flags, plot style flags, visibility and lineweight. The flags 0,
    // 1 and 2 mean BYLAYER, BYBLOCK and Continuous and need no reference; 3 would need a line type
    // reference at the end of the object, which no caller here writes.
    w.bd(1), w.bits(linetypeFlags, 2), w.bits(0, 2), w.bs(0), w.bits(0, 8);
}

// A colour by index is this one BS; only 0x8000 brings a BL after it.
void Index(W& w, uint16_t c) { w.bs(c); }
void Point3(W& w, double x, double y, double z) { w.bd(x), w.bd(y), w.bd(z); }

// A line from 1, 2 to 4, 6. The first bit says both z are zero and leaves them out; each end
// coordinate is coded against its start coordinate as the default. The two 1 bits stand for no
// thickness and the usual extrusion, and the reference after them is the layer's.
void Line2004(W& w) {
    w.b(1), w.rd(1), w.dd(4, 1), w.rd(2), w.dd(6, 2), w.b(1), w.b(1);
    w.h(5, 0x10);
}

// Decodes the object into the reader's shared state and returns that state, so a body read through
// the result lasts only until the next Decode, which frees the lists before it loads another
// object.
Dwg13State& Decode(const W& w, uint16_t kind, int32_t* result) {
    dwg13::FreeBodyLists(Dwg15());  // what the decode before left in the body
    Dwg13State& s = dwgobj::Load(1, w, kind, 3);
    // The mode is two bits wide in the object, so 5 cannot come from it; the 3 which the IMAGE
    // case finds was therefore set by the decode.
    s.entity.entityMode = 5;
    *result = dwg2004_DecodeEntity();
    return s;
}

} // namespace

// R2004's common data and each kind's R2004 fields, case by case.
TEST(DwgR2004Entities, CommonDataAndKindDifferences) {
    Bound2004 bound;
    int32_t r = -1;
    struct ColourCase {
        const char* what;
        uint16_t bs;
        // Written only when the BS is 0x8000, as a BL after another colour would be read as the
        // next field.
        uint32_t bl;
        uint32_t linetypeFlags;
        int32_t colour;
        uint16_t linetype;
    } colours[] = {
        {"index form 0xC005", 0xC005, 0, 0, 5, 256},
        {"true colour", 0x8000, 0x00FF0000, 0, int32_t(0x80FF0000u), 256},
        {"BYLAYER 0xFFFF", 0xFFFF, 0, 0, 256, 256},
        {"BYBLOCK 0", 0, 0, 0, 257, 256},
        {"linetype flags 01", 7, 0, 1, 7, 257},
        {"linetype flags 10", 7, 0, 2, 7, 2},
    };
    // 0xC005 gives index 5, its upper bits dropped. The BL 0x00FF0000 gives 0x80FF0000, the RGB
    // with bit 31 set to tell it from an index. 0xFFFF is stored as 256 and 0 as 257, so BYBLOCK
    // is not the 0 that DXF writes for it.
    for (const ColourCase& c : colours) {
        SCOPED_TRACE(c.what);
        W w;
        Common2004(w, [&](W& x) {
            x.bs(c.bs);
            if (c.bs == 0x8000) x.bl(c.bl);
        }, c.linetypeFlags);
        Line2004(w);
        Dwg13State& s = Decode(w, 19, &r);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(s.entity.colour, c.colour);
        EXPECT_EQ(s.entity.linetypeIndex, c.linetype);
        const auto* b = reinterpret_cast<const AcdLineBody*>(s.body);
        // These doubles lie after the colour and the line type, so they come out right only if the
        // colour took exactly the bits written for it.
        EXPECT_EQ(b->end[0], 4.0);
        EXPECT_EQ(b->end[1], 6.0);
    }
    {
        SCOPED_TRACE("ARC start 2,000,000 kept");
        W w;
        Common2004(w, [](W& x) { Index(x, 1); });
        // The start angle is far beyond a full turn, and the decode is to keep the number as it
        // stands, not bring it into the range of 0 to 2 pi.
        Point3(w, 1, 2, 0), w.bd(3), w.b(1), w.b(1), w.bd(2000000), w.bd(1.5), w.h(5, 0x10);
        Dwg13State& s = Decode(w, 17, &r);
        EXPECT_EQ(reinterpret_cast<const AcdArcBody*>(s.body)->startAngle, 2000000.0);
        EXPECT_EQ(reinterpret_cast<const AcdArcBody*>(s.body)->endAngle, 1.5);
    }
    {
        SCOPED_TRACE("SHAPE with a graphic");
        W w;
        // Five bytes of graphic stand in front of the other common fields, so the colour 3 and the
        // shape's values check that they were stepped over.
        Common2004(w, [](W& x) { Index(x, 3); }, 0, 5);
        Point3(w, 1, 2, 3), w.bd(2.5), w.bd(0), w.bd(1), w.bd(0), w.bd(0), w.bs(42), Point3(w, 0, 0, 1), w.h(5, 0x10);
        Dwg13State& s = Decode(w, 33, &r);
        const auto* b = reinterpret_cast<const AcdShapeBody*>(s.body);
        EXPECT_EQ(s.entity.colour, 3);
        EXPECT_EQ(b->insert[2], 3.0);
        EXPECT_EQ(b->size, 2.5);
        EXPECT_EQ(b->shapeNumber, 42);
        EXPECT_EQ(s.context.graphicFlag, 1u);
        EXPECT_EQ(s.context.graphicBytes, 5u);
    }
    {
        SCOPED_TRACE("POLYLINE (2D) owned count after its extrusion");
        W w;
        Common2004(w, [](W& x) { Index(x, 256); });
        // The BL 3 is the owned count. The references are the layer, then as many vertices as the
        // count says, 0x81 to 0x83, then the SEQEND 0x84; a count read wrongly would move the last
        // vertex and the SEQEND.
        w.bs(1), w.bs(0), w.bd(0), w.bd(0), w.b(1), w.bd(5), w.b(1), w.bl(3);
        w.h(5, 0x10), w.h(3, 0x81), w.h(3, 0x82), w.h(3, 0x83), w.h(3, 0x84);
        Dwg13State& s = Decode(w, 15, &r);
        const auto* b = reinterpret_cast<const AcdPolylineBody*>(s.body);
        EXPECT_EQ(b->ownedCount, 3u);
        EXPECT_EQ(b->elevation, 5.0);
        EXPECT_EQ(b->firstVertex.low, 0x81u);
        EXPECT_EQ(b->lastVertex.low, 0x83u);
        EXPECT_EQ(b->seqend.low, 0x84u);
    }
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "MINSERT with attributes: the count before columns and rows" : "INSERT without attributes: no count");
        W w;
        Common2004(w, [](W& x) { Index(x, 256); });
        // The two bits of value 3 mean a scale of 1 on all axes with no numbers stored. The last
        // bit tells whether attributes follow, and only then does the object hold an owned count.
        Point3(w, 1, 2, 0), w.bits(3, 2), w.bd(0), Point3(w, 0, 0, 1), w.b(multiple ? 1 : 0);
        if (multiple) w.bl(2), w.bs(3), w.bs(4), w.bd(10), w.bd(20);
        w.h(5, 0x30);
        // Two attributes by the count of 2, then the SEQEND. Without attributes there is neither,
        // so its handle stays 0.
        if (multiple) w.h(3, 0x91), w.h(3, 0x92), w.h(3, 0x93);
        Dwg13State& s = Decode(w, multiple ? 8 : 7, &r);
        const auto* b = reinterpret_cast<const AcdInsertBody*>(s.body);
        EXPECT_EQ(b->ownedCount, multiple ? 2u : 0u);
        // An INSERT stores no columns or rows and is kept as a 1 x 1 array, so both kinds can be
        // used alike.
        EXPECT_EQ(b->columnCount, multiple ? 3 : 1);
        EXPECT_EQ(b->rowCount, multiple ? 4 : 1);
        EXPECT_EQ(b->seqend.low, multiple ? 0x93u : 0u);
    }
    struct Background {
        uint32_t value, stored;
        bool more;
    } backgrounds[] = {{0xC3000005u, 5, true}, {0x00000007u, 7, false}, {0xC2FF8000u, 0x80FF8000u, true}};
    // The top byte tells how the word is stored: 0xC3000005 is an index and gives 5, 0xC2FF8000 is
    // an RGB and gives 0x80FF8000, with bit 31 in place of the method byte. 0x00000007 is kept as
    // 7.
    for (const Background& g : backgrounds) {
        SCOPED_TRACE(std::to_string(g.value));
        W w;
        Common2004(w, [](W& x) { Index(x, 256); });
        Point3(w, 1, 2, 0), Point3(w, 0, 0, 1), Point3(w, 1, 0, 0), w.bd(10), w.bd(2.5), w.bs(1), w.bs(1), w.bd(0), w.bd(0);
        // The text is written as its length, 2, and that many bytes, with no zero at its end; the
        // decode adds one, as the string comparison below shows.
        w.bs(2), w.bits('h', 8), w.bits('i', 8), w.bs(1), w.bd(1), w.b(0);
        w.bl(1), w.bd(1.5), w.bd(0), w.bl(g.value);
        if (g.more) w.bl(0), w.bits(0, 8);
        w.h(5, 0x10);
        Dwg13State& s = Decode(w, 44, &r);
        const auto* b = reinterpret_cast<const AcdTextBody*>(s.body);
        EXPECT_STREQ(b->mtext, "hi");
        EXPECT_EQ(b->backgroundFill, 1u);
        EXPECT_EQ(b->backgroundScale, 1.5);
        EXPECT_EQ(b->backgroundColour, g.stored);
        // The references follow: the BL and RC after a colour with bits 31 and 30 were read,
        // none after the others.
        EXPECT_EQ(s.context.handleRefs[0].code, 5);
        EXPECT_EQ(s.context.handleRefs[0].handle.low, 0x10u);
    }
    {
        SCOPED_TRACE("HATCH gradient of 2");
        W w;
        Common2004(w, [](W& x) { Index(x, 256); });
        // Gradient flag, a reserved word, the angle 0.5, the shift 0.25, the single-colour flag,
        // the tint and the number of colours. The whole gradient stands before the elevation and
        // the pattern name, so both are checked as well.
        w.bl(1), w.bl(0), w.bd(0.5), w.bd(0.25), w.bl(0), w.bd(1), w.bl(2);
        w.bd(0), w.bs(0), w.bl(0xC3000005u), w.bits(0, 8);
        w.bd(1), w.bs(1), w.bl(0xC2112233u), w.bits(0, 8);
        w.text("LINEAR");
        w.bd(7), Point3(w, 0, 0, 1), w.text("SOLID"), w.b(1), w.b(0), w.bl(0);
        Dwg13State& s = Decode(w, 78, &r);
        const auto* b = reinterpret_cast<const AcdHatchBody*>(s.body);
        EXPECT_EQ(b->gradientFlag, 1);
        EXPECT_EQ(b->gradient.gradAngle, 0.5);
        EXPECT_EQ(b->gradient.gradColourCount, 2);
        ASSERT_NE(b->gradient.gradColours, nullptr);
        // The gradient colours keep their method byte, 0xC3 or 0xC2, unlike the MTEXT background
        // above, whose words are rewritten.
        EXPECT_EQ(b->gradient.gradColours[0], 0xC3000005u);
        EXPECT_EQ(b->gradient.gradColours[1], 0xC2112233u);
        EXPECT_STREQ(b->gradient.gradName, "LINEAR");
        EXPECT_EQ(s.entity.elevation, 7.0);
        EXPECT_STREQ(b->patternName, "SOLID");
    }
    {
        SCOPED_TRACE("HATCH gradient count 2^31");
        W w;
        Common2004(w, [](W& x) { Index(x, 256); });
        // As a signed 32-bit number this count is negative, and the 40 bytes after it could not
        // hold so many colours either. The decode is to refuse it before it makes an array.
        w.bl(1), w.bl(0), w.bd(0.5), w.bd(0.25), w.bl(0), w.bd(1), w.bl(0x80000000u);
        for (int i = 0; i < 40; ++i) w.bits(0, 8);
        Dwg13State& s = Decode(w, 78, &r);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(reinterpret_cast<const AcdHatchBody*>(s.body)->gradient.gradColours, nullptr);
    }
    for (uint32_t bytes : {16u, 8u}) {
        SCOPED_TRACE("IMAGE graphic byte count " + std::to_string(bytes));
        W w;
        // The four RLs are the 16 bytes of the first case. The second writes the same bits and
        // only claims 8, too few for the four words at the head of the graphic.
        w.bs(0), w.b(1), w.rl(bytes), w.rl(0), w.rl(2), w.rl(0), w.rl(0);
        // The common data are written out here, as Common2004 can only fill a graphic with its
        // filler byte. The colour is 0x8000 and the RGB 0x123456, stored as 0x80123456.
        w.bits(1, 2), w.bs(0), w.b(0), w.bs(0x8000), w.bl(0x123456), w.bd(1), w.b(1), w.bits(0, 3), w.bs(0), w.bits(0, 8);
        w.bs(0), Point3(w, 1, 2, 0), Point3(w, 1, 0, 0), Point3(w, 0, 1, 0), w.rd(640), w.rd(480), w.bs(7), w.b(0);
        // The file name "22" and its flag byte, then a clip boundary of type 1, a rectangle given
        // by two corners. They lie half a pixel outside the first and last pixel centres of the
        // 640 x 480 image.
        w.bits(50, 8), w.bits(50, 8), w.bits(0, 8), w.bs(1), w.rd(-0.5), w.rd(-0.5), w.rd(639.5), w.rd(479.5), w.h(5, 0x10);
        Dwg13State& s = Decode(w, 0xFFF9, &r);
        // Below 16 the decoder ends and the entity is dropped; at 16 there is no frame.
        EXPECT_EQ(r, bytes == 16 ? 0 : -1);
        if (bytes != 16) continue;
        const auto* b = reinterpret_cast<const AcdImageBody*>(s.body);
        EXPECT_EQ(s.entity.entityMode, 3);
        EXPECT_EQ(s.entity.colour, int32_t(0x80123456u));
        EXPECT_EQ(b->outlineCount, 0);
        EXPECT_EQ(b->pixelWidth, 640.0);
        EXPECT_EQ(b->clipVertexCount, 2);
    }
    {
        SCOPED_TRACE("RAY to the proxy graphics decoder");
        W w;
        Common2004(w, [](W& x) { Index(x, 1); });
        Point3(w, 0, 0, 0), Point3(w, 1, 0, 0), w.h(5, 0x10);
        Decode(w, 40, &r);
        EXPECT_EQ(r, -1);   // too short for a graphic
    }
}

namespace {

// The tool's messages and errors come first and its exit code last, so a silent success is exactly
// "0\n". Whatever else it prints makes the callers' comparison fail and is shown in the failure.
std::string MakeDwg2004(const std::string& args) {
    return acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py " + args + " 2>&1; echo $?");
}

// ezdxf's model-space entity types of a drawing, and LibreDWG's of its DWG form.
std::map<std::string, int> EzdxfTypes(const std::string& dxf) {
    std::istringstream in(acdtest::Shell("/usr/bin/python3 -c \"import ezdxf\nfor e in ezdxf.readfile('" + dxf +
                                         "').modelspace(): print(e.dxftype())\""));
    std::map<std::string, int> out;
    for (std::string t; in >> t;) out[t]++;
    return out;
}

// A failed run gives an empty map, which fails against an expected list that is not empty; callers
// that compare two runs with each other need a check of their own that something was read.
std::map<std::string, int> LibreDwgTypes(const std::string& peer, const std::string& dwg) {
    std::map<std::string, int> out;
    if (std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + dwg + "' >/dev/null 2>&1").c_str()) != 0)
        return out;
    std::ifstream in(dwg + ".entities");
    for (std::string type, handle; in >> type >> handle;) out[type]++;
    return out;
}

} // namespace

// dwgmake.py's R2004 drawings: LibreDWG lists ezdxf's entities; ours carry ezdxf's true
// colours, line types, MTEXT backgrounds and gradient colours.
TEST(DwgR2004Entities, MadeDrawingsCarryEzdxfsValues) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string dir = acdtest::SharedDir() + "/r2004_entities";
    std::filesystem::create_directories(dir);
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    for (const char* name : {"colours", "entities", "lists"}) {
        SCOPED_TRACE(name);
        const std::string dxf = dir + "/" + name + ".dxf", dwg = dir + "/" + name + ".dwg";
        ASSERT_EQ(MakeDwg2004(std::string(name) + " " + dxf), "0\n");
        ASSERT_EQ(MakeDwg2004("dxf2dwg AC1018 " + dxf + " " + dwg + " objects entities"), "0\n");
        // Both drawings come from the same DXF, so a difference between their entities can only
        // come from the two formats or their readers.
        const std::string r2000 = dir + "/" + name + "_2000.dwg";
        ASSERT_EQ(MakeDwg2004("dxf2dwg AC1015 " + dxf + " " + r2000 + " objects entities"), "0\n");
        int32_t r = -1;
        const std::vector<Placed> ours = Collected(dwgtest::FileBytes(dwg), &r);
        ASSERT_EQ(r, 0);
        // LibreDWG reads the R2004 form to the entities it reads of the R2000 form (its converter
        // leaves out array inserts, meshes and polyface meshes in both).
        if (!peer.empty()) {
            const auto ours2004 = LibreDwgTypes(peer, dwg);
            EXPECT_EQ(ours2004, LibreDwgTypes(peer, r2000));
            int n = 0;
            for (auto [type, count] : ours2004) n += count;
            // The comparison above also holds when both readings are empty; this count rules that
            // out.
            EXPECT_GE(n, 8);
        }
        // Ours collects the kinds of the R2000 form too, the insert's attribute among them.
        int32_t r2000Result = -1;
        std::map<uint16_t, int> kinds2004, kinds2000;
        // The last argument picks the R2000 reader; a release that does not fit the drawing would
        // be read by the wrong one.
        for (const Placed& p : Collected(dwgtest::FileBytes(r2000), &r2000Result, 1)) kinds2000[p.kind]++;
        ASSERT_EQ(r2000Result, 0);
        for (const Placed& p : ours) kinds2004[p.kind]++;
        EXPECT_EQ(kinds2004, kinds2000);
        if (std::string(name) == "entities") EXPECT_EQ(kinds2004[2], 1);
        // Only this drawing is compared with ezdxf by type, since the others hold kinds the
        // converter leaves out.
        if (std::string(name) == "colours" && !peer.empty())
            EXPECT_EQ(LibreDwgTypes(peer, dwg), EzdxfTypes(dxf));
        if (std::string(name) != "colours") continue;
        std::map<uint16_t, int> kinds;
        for (const Placed& p : ours) kinds[p.kind]++;
        EXPECT_EQ(kinds, (std::map<uint16_t, int>{{18, 1}, {19, 4}, {44, 2}, {49, 2}, {78, 1}}));
        std::vector<const Placed*> lines, mtexts;
        const Placed* hatch = nullptr;
        for (const Placed& p : ours) {
            if (p.kind == 19) lines.push_back(&p);
            if (p.kind == 44) mtexts.push_back(&p);
            if (p.kind == 78) hatch = &p;
        }
        ASSERT_EQ(lines.size(), 4u);
        // Sorted by the start's y, so the indices below do not depend on the order in which the
        // entities were collected.
        std::sort(lines.begin(), lines.end(), [](const Placed* a, const Placed* b) { return a->v[1] < b->v[1]; });
        // True colours: bit 31 and the RGB (the method byte 0xC2 above it); the line types
        // BYLAYER, BYBLOCK, Continuous and the dashed one by its reference.
        EXPECT_EQ(uint32_t(lines[0]->colour) & 0x80FFFFFFu, 0x80FF8000u);
        EXPECT_EQ(lines[0]->linetype, 256);
        EXPECT_EQ(lines[1]->colour, 5);
        EXPECT_EQ(lines[1]->linetype, 257);
        EXPECT_EQ(lines[2]->colour, 256);
        EXPECT_STREQ(lines[2]->linetypeName.c_str(), "Continuous");
        EXPECT_EQ(uint32_t(lines[3]->colour) & 0x80FFFFFFu, 0x80123456u);
        EXPECT_STREQ(lines[3]->linetypeName.c_str(), "DASHED");
        ASSERT_EQ(mtexts.size(), 2u);
        std::sort(mtexts.begin(), mtexts.end(), [](const Placed* a, const Placed* b) { return a->v[1] < b->v[1]; });
        EXPECT_EQ(mtexts[0]->text, "Boxed");
        // The background flag 1 and the colour by index, 4. The scale is the fourth value, after
        // x, y and the text height.
        EXPECT_EQ(mtexts[0]->words, (std::vector<uint32_t>{1, 4}));
        EXPECT_EQ(mtexts[0]->v[3], 1.25);
        EXPECT_EQ(mtexts[1]->words, (std::vector<uint32_t>{1, 0x80204060u}));
        EXPECT_EQ(mtexts[1]->v[3], 2.0);
        ASSERT_NE(hatch, nullptr);
        // The DXF angle of 30 degrees arrives in radians, about 0.5236.
        EXPECT_NEAR(hatch->v[0], 30 * M_PI / 180, 1e-12);
        EXPECT_EQ(hatch->words, (std::vector<uint32_t>{1, 0xC2FF0000u, 0xC20000FFu}));
        // Every entity's line type as ezdxf and LibreDWG name it, by handle.
        std::map<uint32_t, std::string> oursTypes, ezdxfTypes, peerTypes;
        // The spaces' block records are left out, as ezdxf lists entities only. 256 and 257 are
        // spelled the way the script below prints them, where an entity without a line type counts
        // as BYLAYER.
        for (const Placed& p : ours)
            if (p.kind != 49)
                oursTypes[p.handle] = p.linetype == 256 ? "BYLAYER" : p.linetype == 257 ? "BYBLOCK" : p.linetypeName;
        std::istringstream ez(acdtest::Shell("/usr/bin/python3 -c \"import ezdxf\nfor e in ezdxf.readfile('" + dxf +
                                             "').modelspace(): print(e.dxf.handle, e.dxf.get('linetype', 'BYLAYER'))\""));
        for (std::string h, name; ez >> h >> name;) ezdxfTypes[uint32_t(std::stoul(h, nullptr, 16))] = name;
        EXPECT_EQ(oursTypes, ezdxfTypes);
        // The entities of the kinds above without the two block records: 1 + 4 + 2 + 1 = 8. Being
        // keyed by handle, the map would come out smaller if two shared one.
        EXPECT_EQ(ezdxfTypes.size(), 8u);
        if (!peer.empty()) {
            ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs linetypes '" + dwg + "' >/dev/null 2>&1").c_str()), 0);
            std::ifstream in(dwg + ".linetypes");
            for (std::string h, name; in >> h >> name;) peerTypes[uint32_t(std::stoul(h, nullptr, 16))] = name;
            EXPECT_EQ(peerTypes, ezdxfTypes);
        }
    }
}

namespace {

// The full R2004 colour: index, RGB word and a byte of flags. The 0 says that no colour or book
// name follows; an entity's own colour is written in the shorter form instead.
void Cmc(W& w, uint16_t index, uint32_t rgb) { w.bs(index), w.bl(rgb), w.bits(0, 8); }

// A table of rows x columns whose cells hold "c0", "c1", ...; the first cell carries
// additional data of flags 0x4041, the table its overrides 0x100020 and border lineweights
// of flags 0x20001; styled: a reference to the TABLESTYLE 0x60.
W Table2004(uint32_t rows, uint32_t columns, bool styled, uint16_t secondType = 1, bool cells = true) {
    W w;
    Common2004(w, [](W& x) { Index(x, 256); });
    // A table starts with the fields of an insert: point, scale, rotation, extrusion and the
    // attribute bit. The owned count 3 is written although that bit is 0, followed by the value
    // flag and the direction.
    Point3(w, 1, 2, 0), w.bits(3, 2), w.bd(0), Point3(w, 0, 0, 1), w.b(0), w.bl(3), w.bs(0), Point3(w, 1, 0, 0);
    w.bl(columns), w.bl(rows);
    // Only the two counts are real here and the rest is filler. 65,535 x 65,535 is 4,294,836,225,
    // which just fits an unsigned 32-bit number but is -131,071 as a signed one, so a size check
    // on the signed product would let it through.
    if (!cells) {
        while (w.bytes.size() < 200) w.bits(0x55, 8);   // the counts' claim over 200 bytes
        return w;
    }
    // With no rows or no columns, the widths, heights, cells and overrides are left out and the
    // references follow at once.
    if (rows && columns) {
        // The widths are 1, 2, 3 and the heights 10, 20, so each element of the two lists has a
        // value of its own and a swapped index shows.
        for (uint32_t i = 0; i < columns; ++i) w.bd(i + 1.0);
        for (uint32_t i = 0; i < rows; ++i) w.bd(10.0 * (i + 1));
        for (uint32_t i = 0; i < rows * columns; ++i) {
            // Only the second cell takes the type the caller gives, so a refused type is met after
            // one cell has already been decoded and the decoder has something to give back.
            w.bs(i == 1 ? secondType : 1), w.bits(0, 8), w.b(0), w.b(0), w.bl(1), w.bl(1), w.bd(0);
            w.text("c" + std::to_string(i));
            w.b(i == 0 ? 1 : 0);
            // 0x4041 has the bits 0, 6 and 14 set, and the data come in that order: the alignment
            // 5, a border colour and its visibility 1. A field read without its bit, or in another
            // order, would move the text of the next cell.
            if (i == 0) w.bl(0x4041), w.bits(0, 8), w.bs(5), Cmc(w, 0, 0xC2FF0000u), w.bs(1);
        }
        // 0x100020 has bits 5 and 20 set: the title's text colour, index 3, and then its text
        // height, 2.5.
        w.b(1), w.bl(0x100020), Cmc(w, 3, 0), w.bd(2.5);
        // One bit for each of the three border override groups: no colours, lineweights, no
        // visibility. 0x20001 has two bits set, so two words follow, 5 and 9; reading more or
        // fewer would lose the layer's reference after them.
        w.b(0), w.b(1), w.bl(0x20001), w.bs(5), w.bs(9), w.b(0);
    }
    w.h(5, 0x10);
    // Without this reference the object ends after the layer's, and the decode is to refuse a
    // table that has no style.
    if (styled) w.h(5, 0x60);
    return w;
}

// Makes the handles known, so that references resolve to table indices: layer 0x10 to 0, text
// styles 0x51 to 0x54 to 0 to 3, table style 0x60 to 0. The destructor empties the registry, so
// the next test does not find these handles.
struct Registered {
    Registered() {
        uint32_t layers = 0, styles = 0, tableStyles = 0;
        dwgobj::Register(1, 0x10, 51, &layers);
        for (uint32_t h = 0x51; h <= 0x54; ++h) dwgobj::Register(1, h, 53, &styles);
        dwgobj::Register(1, 0x60, 0xFFEF, &tableStyles);
    }
    ~Registered() { dwgobj::FreeRegistry(1); }
};

} // namespace

// R2004's tables: the grid and cells row by row, fields in the order of their flag bits, the
// style required; a table style keeps its first three text styles.
TEST(DwgR2004Entities, TablesAndTableStyles) {
    Bound2004 bound;
    Registered known;
    int32_t r = -1;
    {
        SCOPED_TRACE("2 x 3");
        Dwg13State& s = Decode(Table2004(2, 3, true), 0xFFF0, &r);
        ASSERT_EQ(r, 0);
        const auto* b = reinterpret_cast<const AcdTableBody*>(s.body);
        ASSERT_EQ(b->rowCount, 2);
        ASSERT_EQ(b->columnCount, 3);
        EXPECT_EQ(b->columnWidths[2], 3.0);
        EXPECT_EQ(b->rowHeights[1], 20.0);
        EXPECT_EQ(b->ownedCount, 3u);
        // The cells lie row by row in one array, so cell 3 is the first of the second row.
        for (int i = 0; i < 6; ++i) EXPECT_STREQ(b->cells[i].text, ("c" + std::to_string(i)).c_str());
        EXPECT_EQ(b->cells[0].cellOverrideFlags, 0x4041u);
        EXPECT_EQ(b->cells[0].cellAlignment, 5);
        EXPECT_EQ(b->cells[0].borderColour[0], 0xC2FF0000u);
        EXPECT_EQ(b->cells[0].borderVisible[0], 1);
        EXPECT_EQ(b->overrideFlags, 0x100020u);
        EXPECT_EQ(b->titleTextColour, 3u);
        EXPECT_EQ(b->titleTextHeight, 2.5);
        EXPECT_EQ(b->styleIndex, 0);
        EXPECT_EQ(s.entity.layerIndex, 0);   // the reference after the border words
        dwg13::FreeBodyLists(s);
    }
    struct Rejected {
        const char* what;
        W object;
        int32_t result;
    } rejected[] = {
        {"no style", Table2004(2, 3, false), -1},
        {"a cell of type 3", Table2004(2, 3, true, 3), -1},
        {"65,535 x 65,535 cells in 200 bytes", Table2004(65535, 65535, true, 1, false), -1},
    };
    for (const Rejected& c : rejected) {
        SCOPED_TRACE(c.what);
        W w = c.object;
        // The filler loop stops once 200 bytes are reached and may end just past them; the cut
        // makes the size exact.
        if (w.bytes.size() > 200) w.bytes.resize(200);
        Dwg13State& s = Decode(w, 0xFFF0, &r);
        EXPECT_EQ(r, c.result);
        const auto* b = reinterpret_cast<const AcdTableBody*>(s.body);
        // A refused table leaves no cells or heights behind, even when the first cell had already
        // been read.
        EXPECT_EQ(b->cells, nullptr);
        EXPECT_EQ(b->rowHeights, nullptr);
    }
    {
        SCOPED_TRACE("no rows");
        Dwg13State& s = Decode(Table2004(0, 3, true), 0xFFF0, &r);
        EXPECT_EQ(r, 0);
        // The style's reference is in the object, yet the index stays -1: an empty table counts as
        // decoded without its style being looked up.
        EXPECT_EQ(reinterpret_cast<const AcdTableBody*>(s.body)->styleIndex, -1);
        EXPECT_EQ(reinterpret_cast<const AcdTableBody*>(s.body)->cells, nullptr);
    }
    {
        SCOPED_TRACE("TABLESTYLE: styles A, B, C and D dropped");
        W w;
        // The object's common start, the name, two flag words and the margins. The last two bits
        // are the title, shown, and the header, suppressed.
        w.bs(0), w.bl(0), w.b(0), w.text("Standard"), w.bs(0), w.bs(0), w.bd(0.06), w.bd(0.06), w.b(0), w.b(1);
        for (int row = 0; row < 3; ++row) {
            // The values differ from row to row, so one taken from the wrong row shows: the text
            // heights are 0.18, 1.18 and 2.18, and only the second row has its background on.
            w.bd(0.18 + row), w.bs(5), Cmc(w, 7, 0), Cmc(w, 0, 0xC2102030u), w.b(row == 1 ? 1 : 0);
            // Six borders a row, each with a lineweight, a visibility bit and a colour. They are
            // not checked themselves but have to be read to reach the next row.
            for (int k = 0; k < 6; ++k) w.bs(0), w.b(1), Cmc(w, 256, 0);
        }
        // Two other references stand before the four text styles and have to be passed over. 0x51
        // to 0x53 become 0, 1 and 2; 0x54 would be 3.
        w.h(4, 0x5), w.h(5, 0x10), w.h(5, 0x51), w.h(5, 0x52), w.h(5, 0x53), w.h(5, 0x54), w.bits(0, 8);
        Dwg13State& s = dwgobj::Load(1, w, 0xFFEF, 2);
        EXPECT_EQ(dwg2004_DecodeTableStyle(), 0);
        const AcdTableStyle& t = s.context.table.tableStyle;
        EXPECT_EQ(t.textStyles[0], 0);
        EXPECT_EQ(t.textStyles[1], 1);
        EXPECT_EQ(t.textStyles[2], 2);
        EXPECT_EQ(t.headerSuppressed, 1u);
        EXPECT_EQ(t.rows[2].textHeight, 2.18);
        EXPECT_EQ(t.rows[1].backgroundEnabled, 1u);
        EXPECT_EQ(t.rows[0].backgroundColour, 0xC2102030u);
        // A colour with an RGB word of 0 is stored as its index, 7; with a word, the word itself
        // is stored, as the background above.
        EXPECT_EQ(t.rows[0].textColour, 7u);
    }
}

namespace {

// ezdxf's ACIS bodies of a drawing's model space in order: the SAT text as its lines joined
// (each ended), or the SAB bytes; hexadecimal.
std::vector<std::string> EzdxfAcis(const std::string& dxf) {
    // Hexadecimal keeps a body on one line of output, whatever line ends or zero bytes it holds,
    // so lines and bodies correspond.
    std::istringstream in(acdtest::Shell(
        "/usr/bin/python3 -c \"import ezdxf\nfor e in ezdxf.readfile('" + dxf + "').modelspace():\n"
        "    if e.dxftype() in ('REGION', '3DSOLID', 'BODY'):\n"
        "        print((bytes(e.sab) if e.has_binary_data and e.sab else ''.join(l + chr(10) for l in e.sat).encode()).hex())\""));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned, since a plain char may be negative from 0x80 on and would index in front
    // of the digits. 0xC3 gives "c3".
    for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

} // namespace

// dwgmake.py's R2004 bodies, text and binary: ours carry the SAT text and SAB bytes ezdxf
// reads of the twin, LibreDWG lists the drawing's entities (its converter drops REGION and
// BODY, in the R2000 form too; its DXF writer keeps them).
TEST(DwgR2004Entities, MadeSolidsCarryEzdxfsAcisData) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string dir = acdtest::SharedDir() + "/r2004_solids";
    std::filesystem::create_directories(dir);
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    struct Drawing {
        const char* name;
        const char* option;
        std::map<uint16_t, int> kinds;
        // The kind each ACIS block must carry: 1 for SAT text, 3 for SAB bytes.
        uint32_t dataKind;
    } drawings[] = {
        {"solids", "", {{19, 1}, {37, 1}, {38, 1}, {39, 1}, {49, 2}}, 1},
        {"sab", " binary", {{19, 1}, {38, 1}, {49, 2}}, 3},
    };
    for (const Drawing& c : drawings) {
        SCOPED_TRACE(c.name);
        const std::string dxf = dir + "/" + c.name + ".dxf", dwg = dir + "/" + c.name + ".dwg";
        ASSERT_EQ(MakeDwg2004("solids " + dxf + c.option), "0\n");
        ASSERT_EQ(MakeDwg2004("dxf2dwg AC1018 " + dxf + " " + dwg + " objects entities"), "0\n");
        int32_t r = -1;
        const std::vector<Placed> ours = Collected(dwgtest::FileBytes(dwg), &r);
        ASSERT_EQ(r, 0);
        std::map<uint16_t, int> kinds;
        std::vector<std::string> bodies;
        for (const Placed& p : ours) {
            kinds[p.kind]++;
            if (p.kind < 37 || p.kind > 39) continue;
            bodies.push_back(Hex(p.text));
            // This also asserts that a body comes as a single block, since a second one would add
            // a second word.
            EXPECT_EQ(p.words, std::vector<uint32_t>{c.dataKind});
        }
        EXPECT_EQ(kinds, c.kinds);
        const std::vector<std::string> expected = EzdxfAcis(dxf);
        ASSERT_EQ(bodies.size(), expected.size());
        for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], expected[i]) << "body " << i;
        if (peer.empty()) continue;
        EXPECT_EQ(LibreDwgTypes(peer, dwg), (std::map<std::string, int>{{"3DSOLID", 1}, {"LINE", 1}}));
        // LibreDWG's DXF keeps every body, REGION and BODY too: the text ones carry our SAT.
        ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs dxf '" + dwg + "' >/dev/null 2>&1").c_str()), 0);
        const std::vector<std::string> written = EzdxfAcis(dwg + ".dxf");
        // For the binary drawing only the number of bodies is compared; their contents are checked
        // against ezdxf's reading of the twin above.
        EXPECT_EQ(written.size(), bodies.size());
        if (c.dataKind == 1) EXPECT_EQ(written, bodies);
    }
}

// dwgmake.py's R2004 table (2 x 3 and its TABLESTYLE): LibreDWG lists it beside the line, and
// ours decodes its grid, texts and style; LibreDWG's DXF of it, read by ezdxf, has our grid and
// style.
TEST(DwgR2004Entities, MadeTableAndTableStyle) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string dir = acdtest::SharedDir() + "/r2004_table";
    std::filesystem::create_directories(dir);
    const std::string dxf = dir + "/table.dxf", dwg = dir + "/table.dwg";
    ASSERT_EQ(MakeDwg2004("table " + dxf), "0\n");
    ASSERT_EQ(MakeDwg2004("dxf2dwg AC1018 " + dxf + " " + dwg + " objects entities table"), "0\n");
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    std::string peerTable;
    if (!peer.empty()) {
        EXPECT_EQ(LibreDwgTypes(peer, dwg), (std::map<std::string, int>{{"ACAD_TABLE", 1}, {"LINE", 1}}));
        // The grid as LibreDWG reads it: the value flag after the owned count puts it in place.
        ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs table '" + dwg + "' >/dev/null 2>&1").c_str()), 0);
        std::ifstream in(dwg + ".table");
        peerTable.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The drawing is read here by hand and not through Collected, since the table's body and the
    // driver's table styles are wanted themselves. The entities must then stay alive until the
    // checks are done and are freed at the end of the test.
    dwgtest::DriverSession d;
    MemoryFile f(dwgtest::FileBytes(dwg));
    ASSERT_EQ(dwg13_ReadToTables(2, f.handle), 0);
    ASSERT_EQ(dwg15_CollectEntities(), 0);
    const AcdTableBody* table = nullptr;
    for (auto* e = static_cast<AcdStoredEntity*>(Dwg15().context.shared.pendingEntities); e; e = e->next)
        if (e->header.kind == 0xFFF0) table = static_cast<const AcdTableBody*>(e->body);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->insert[0], 5.0);
    EXPECT_EQ(table->insert[1], 20.0);
    EXPECT_EQ(table->direction[0], 1.0);
    ASSERT_EQ(table->rowCount, 2);
    ASSERT_EQ(table->columnCount, 3);
    EXPECT_EQ(std::vector<double>(table->columnWidths, table->columnWidths + 3), (std::vector<double>{2.5, 3.0, 4.25}));
    EXPECT_EQ(std::vector<double>(table->rowHeights, table->rowHeights + 2), (std::vector<double>{1.0, 1.5}));
    if (!peer.empty()) {
        char ours[256];
        // Seventeen significant digits tell any two doubles apart, so equal text means equal
        // numbers. The order of numbers and line ends must be the one the peer writes.
        snprintf(ours, sizeof ours, "%d %d %.17g %.17g %.17g %.17g\n%.17g %.17g %.17g\n%.17g %.17g\n", table->rowCount,
                 table->columnCount, table->insert[0], table->insert[1], table->direction[0], table->direction[1],
                 table->columnWidths[0], table->columnWidths[1], table->columnWidths[2], table->rowHeights[0],
                 table->rowHeights[1]);
        EXPECT_EQ(peerTable, ours);
    }
    const char* texts[] = {"Part", "Count", "Mass", "Bolt M6", "12", "0.4 kg"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(table->cells[i].text, texts[i]) << i;
    // The index is checked against both ends before it is used, as -1 stands for a style that was
    // not found.
    ASSERT_GE(table->styleIndex, 0);
    const AcdDriverState& state = acd::State();
    ASSERT_LT(table->styleIndex, state.tableStyleCount);
    const AcdTableStyle* style = &state.tableStyles[table->styleIndex];
    EXPECT_EQ(style->horizontalMargin, 0.06);
    EXPECT_EQ(style->verticalMargin, 0.07);
    EXPECT_EQ(style->headerSuppressed, 1u);
    EXPECT_EQ(style->rows[2].textHeight, 2.18);
    EXPECT_EQ(style->rows[1].backgroundEnabled, 1u);
    // -1 would be a text style whose reference did not resolve.
    for (int16_t i : style->textStyles) EXPECT_GE(i, 0);
    if (!peer.empty()) {
        // LibreDWG's DXF of the drawing, read by ezdxf: the table's grid and its style's margins,
        // suppression flags and row looks (its writer gives no cells).
        ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs dxf '" + dwg + "' >/dev/null 2>&1").c_str()), 0);
        ASSERT_TRUE(std::filesystem::exists(dwg + ".dxf"));
        // The script prints the insert point, direction and counts, then the widths (142), the
        // heights (141), the margins and suppression flags, and for each row the text height, text
        // colour, background colour and background flag. Errors go into the same output, so they
        // show up in the comparison.
        const std::string peerDxf = acdtest::Shell(
            "/usr/bin/python3 -c \"import ezdxf\nd = ezdxf.readfile('" + dwg + ".dxf')\n"
            "t = [e for e in d.modelspace() if e.dxftype() == 'ACAD_TABLE'][0]\n"
            "g = lambda tags, c: [v for k, v in ((x.code, x.value) for x in tags) if k == c]\n"
            "p = lambda *v: print(*('%.17g' % x for x in v))\n"
            "r, a = t.xtags.get_subclass('AcDbBlockReference'), t.xtags.get_subclass('AcDbTable')\n"
            "p(*g(r, 10)[0][:2], *g(a, 11)[0][:2], *g(a, 91), *g(a, 92))\n"
            "p(*g(a, 142)); p(*g(a, 141))\n"
            "s = [o for o in d.objects if o.dxftype() == 'TABLESTYLE'][0].xtags.get_subclass('AcDbTableStyle')\n"
            "p(*g(s, 40), *g(s, 41), *g(s, 280), *g(s, 281))\n"
            "for k in range(3): p(g(s, 140)[k], g(s, 62)[k], g(s, 63)[k], g(s, 283)[k])\" 2>&1");
        std::string ours;
        // Each number is followed by a blank, and the last blank becomes the line end, which gives
        // the form Python's print writes. The list must not be empty, as the last character is
        // overwritten.
        auto line = [&](std::initializer_list<double> values) {
            char number[32];
            for (double v : values) snprintf(number, sizeof number, "%.17g ", v), ours += number;
            ours.back() = '\n';
        };
        line({table->insert[0], table->insert[1], table->direction[0], table->direction[1], double(table->rowCount),
              double(table->columnCount)});
        line({table->columnWidths[0], table->columnWidths[1], table->columnWidths[2]});
        line({table->rowHeights[0], table->rowHeights[1]});
        line({style->horizontalMargin, style->verticalMargin, double(style->titleSuppressed), double(style->headerSuppressed)});
        // Our colours keep their method byte: 0xC3, by index.
        for (const AcdTableRowStyle& row : style->rows) {
            EXPECT_EQ(row.textColour >> 24, 0xC3u);
            EXPECT_EQ(row.backgroundColour >> 24, 0xC3u);
            // The method byte is masked off because the DXF holds the bare index: 0xC3000007 is
            // compared as 7.
            line({row.textHeight, double(row.textColour & 0xFFFFFF), double(row.backgroundColour & 0xFFFFFF),
                  double(row.backgroundEnabled)});
        }
        EXPECT_EQ(peerDxf, ours);
    }
    // Frees the entities as Collected does, the link read first. The table pointer refers to a
    // body in this list, so no check on it may come after this loop.
    for (auto* e = static_cast<AcdStoredEntity*>(Dwg15().context.shared.pendingEntities); e;) {
        AcdStoredEntity* next = e->next;
        acd_FreeStoredEntity(e);
        e = next;
    }
    Dwg15().context.shared.pendingEntities = nullptr;
    dwg13_EndDrawing(1);
}
