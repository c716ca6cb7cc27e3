// The R13 to R2000 table passes: Debian's R2000 drawings read to the end of their second pass
// against ezdxf's reading of their DXF twins, the passes' rules, and the decoders' bit-level
// cases through a small bit writer.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_dwg_readers.h"
#include "driver/acd_entries.h"
#include "dwg/dwg13prs_drawing.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg/dwg13prs_registry.h"
#include "dwg/dwg13prs_tail.h"
#include "dwg/dwg2004_container.h"
#include "dwg/dwgparse.h"
#include "dwg_object_bits.h"
#include "dwg_driver_session.h"
#include "dwg_memory_file.h"
#include "heap_peak.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"
#include "libredwg_peer.h"
#include "vx/efl_import.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using acdtest::Shell;
using dwgtest::Bytes;
using dwgtest::FileBytes;
using dwgtest::MemoryFile;
using namespace dwgobj;

// What one reading of a drawing's tables gives, by name.
struct Tables {
    std::map<std::string, std::string> layers;      // name -> "colour linetype"
    std::map<std::string, std::string> linetypes;   // name -> "count: dash dash ..."
    std::map<std::string, std::string> styles;      // name -> "font|bigfont"
    std::map<std::string, std::string> dimStyles;   // name -> "DIMSCALE DIMASZ DIMTXT DIMEXO DIMGAP"
    std::map<std::string, std::string> objects;     // "Y handle" dictionary entries, "G handle" group
                                                    // members, "M name" multiline lines, "I file" image size
};

std::string Num(double v) {
    char b[32];
    snprintf(b, sizeof b, "%.9g", v);
    return b;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ours: the read up to the end of the second pass, the driver's tables and the reader's
// linetype array read before the clean-up.
Tables OurTables(const Bytes& bytes, int32_t r2000) {
    Tables t;
    dwgtest::DriverSession d;
    MemoryFile f(bytes);
    EXPECT_EQ(dwg13_ReadToTables(r2000, f.handle), 0);
    const AcdLinetypeArray* lt = (r2000 ? Dwg15() : Dwg13()).context.linetypes;
    std::map<int, std::string> linetypeNames;
    for (int32_t i = 0; lt && i <= lt->last; ++i) {
        const AcdLinetype& r = lt->records[i];
        linetypeNames[r.tableIndex] = Lower(r.name);
        std::string v = std::to_string(r.elementCount) + ":";
        for (int k = 0; k < r.elementCount; ++k) v += " " + Num(r.dashLengths[k]);
        t.linetypes[Lower(r.name)] = v;
    }
    const AcdDriverState& s = d.s;
    for (int32_t i = 0; i + 1 < s.layerSlotCount; ++i) {
        const AcdLayerRecord& r = s.layerSlots[i].record;
        const auto lname = linetypeNames.find(r.linetypeIndex);
        t.layers[r.name] = std::to_string(r.colour) + " " + (lname == linetypeNames.end() ? "?" : lname->second);
    }
    for (int32_t i = 0; i < s.textStyleCount; ++i) {
        const AcdTextStyle& r = s.textStyles[i];
        t.styles[r.name] = Lower(r.primaryFont) + "|" + Lower(r.bigFont);
    }
    for (int32_t i = 0; i < s.dimStyleCount; ++i) {
        const AcdDimStyle& r = s.dimStyles[i];
        t.dimStyles[r.name] = Num(r.dimScale) + " " + Num(r.dimAsz) + " " + Num(r.dimTxt) + " " + Num(r.dimExo) + " " +
                              Num(r.dimGap);
    }
    auto hex = [](Handle h) {
        char b[24];
        snprintf(b, sizeof b, "%X", h.low);
        return std::string(b);
    };
    for (int32_t i = 0; i < s.dictionaryCount; ++i) {
        const AcdDictionary& r = s.dictionaries[i];
        std::string v;
        for (int32_t k = 0; k < r.entryCount; ++k) v += std::string(r.entries[k].name) + "=" + hex(r.entries[k].handle) + " ";
        t.objects["Y " + hex(r.handle)] = v;
    }
    for (int32_t i = 0; i < s.groupCount; ++i) {
        const AcdGroup& r = s.groups[i];
        std::string v;
        for (uint32_t k = 0; r.handles && k < r.handles->count; ++k) v += hex(r.handles->items[k]) + " ";
        t.objects["G " + hex(r.handle)] = v;
    }
    for (int32_t i = 0; i < s.mlineStyleCount; ++i) {
        const AcdMlineStyle& r = s.mlineStyles[i];
        std::string v = std::to_string(r.elementCount) + ":";
        for (int k = 0; k < r.elementCount; ++k) v += " " + Num(r.elements[k].offset) + "/" + std::to_string(r.elements[k].colour);
        t.objects["M " + std::string(r.name)] = v;
    }
    for (int32_t i = 0; i < s.imageDefCount; ++i) {
        const AcdImageDef& r = s.imageDefs[i];
        t.objects["I " + std::string(r.fileName)] = Num(r.size[0]) + " " + Num(r.size[1]);
    }
    dwg13_EndDrawing(r2000);
    return t;
}

Tables ParseTables(const std::string& text);

// ezdxf's reading of the same tables.
Tables EzdxfTables(const std::string& path, bool objects = false) {
    const std::string script =
        "import sys, ezdxf\n"
        "d = ezdxf.readfile(sys.argv[1])\n"
        "n = lambda v: '%.9g' % v\n"
        "raw = open(sys.argv[1], errors='ignore').read().lower()\n"
        "for l in d.layers:\n"
        "    # ezdxf makes the layer Defpoints when the drawing has none.\n"
        "    if l.dxf.name.lower() not in raw: continue\n"
        "    print('L\\t%s\\t%d %s' % (l.dxf.name, l.dxf.color, l.dxf.linetype.lower()))\n"
        "for lt in d.linetypes:\n"
        "    tags = lt.pattern_tags.tags if lt.pattern_tags else []\n"
        "    dashes = [t.value for t in tags if t.code == 49]\n"
        "    print('T\\t%s\\t%d:%s' % (lt.dxf.name.lower(), min(len(dashes), 15), ''.join(' ' + n(x) for x in dashes[:15])))\n"
        "for s in d.styles: print('S\\t%s\\t%s|%s' % (s.dxf.name, s.dxf.font.lower(), s.dxf.get('bigfont', '').lower()))\n"
        "for s in d.dimstyles:\n"
        "    g = lambda k, v: s.dxf.get(k, v)\n"
        "    print('D\\t%s\\t%s' % (s.dxf.name, ' '.join(n(g(k, v)) for k, v in (('dimscale', 1), ('dimasz', 0.18),\n"
        "          ('dimtxt', 0.18), ('dimexo', 0.0625), ('dimgap', 0.09)))))\n"
        "if len(sys.argv) > 2:\n"
        "    for e in d.objects:\n"
        "        t = e.dxftype()\n"
        "        if t == 'DICTIONARY':\n"
        "            print('O\\tY %s\\t%s' % (e.dxf.handle, ''.join('%s=%s ' % (k, v if isinstance(v, str) else v.dxf.handle) for k, v in e.items())))\n"
        "        elif t == 'GROUP':\n"
        "            print('O\\tG %s\\t%s' % (e.dxf.handle, ''.join(m.dxf.handle + ' ' for m in sorted(e, key=lambda m: int(m.dxf.handle, 16)))))\n"
        "        elif t == 'MLINESTYLE':\n"
        "            print('O\\tM %s\\t%d:%s' % (e.dxf.name, len(e.elements), ''.join(' %s/%d' % (n(x.offset), x.color) for x in e.elements)))\n"
        "        elif t == 'IMAGEDEF':\n"
        "            print('O\\tI %s\\t%s %s' % (e.dxf.filename, n(e.dxf.image_size[0]), n(e.dxf.image_size[1])))\n";
    const std::string file = acdtest::SharedDir() + "/ezdxf_tables.py";
    std::ofstream(file) << script;
    return ParseTables(Shell("/usr/bin/python3 " + file + " '" + path + "'" + (objects ? " objects" : "") + " 2>/dev/null"));
}

// Lines of "kind TAB name TAB value" (L layer, T line type, S text style, D dimension style).
Tables ParseTables(const std::string& text) {
    Tables t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind, name, value;
        std::getline(ls, kind, '\t');
        std::getline(ls, name, '\t');
        std::getline(ls, value);
        auto& m = kind == "L"   ? t.layers
                  : kind == "T" ? t.linetypes
                  : kind == "S" ? t.styles
                  : kind == "O" ? t.objects
                                : t.dimStyles;
        m[name] = value;
    }
    return t;
}

void ExpectSame(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got,
                const char* what) {
    EXPECT_EQ(want.size(), got.size()) << what;
    for (const auto& [name, value] : want) {
        const auto g = got.find(name);
        if (g == got.end()) {
            ADD_FAILURE() << what << " " << name << " missing";
            continue;
        }
        EXPECT_EQ(g->second, value) << what << " " << name;
    }
}

// The four tables of a drawing as want has them.
void ExpectSameTables(const Tables& want, const Tables& got) {
    ExpectSame(want.layers, got.layers, "layer");
    ExpectSame(want.linetypes, got.linetypes, "linetype");
    ExpectSame(want.styles, got.styles, "text style");
    ExpectSame(want.dimStyles, got.dimStyles, "dimension style");
}

} // namespace

TEST(DwgTables, DebiansR2000DrawingsHoldEzdxfsTables) {
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        SCOPED_TRACE(path);
        const Bytes bytes = FileBytes(path);
        if (bytes.empty()) GTEST_SKIP() << "z88-data is not installed";
        const Tables want = EzdxfTables(path.substr(0, path.size() - 4) + ".dxf");
        ASSERT_FALSE(want.layers.empty()) << "ezdxf did not read the twin";
        const Tables got = OurTables(bytes, 1);
        ExpectSameTables(want, got);
    }
}

// The R2004 drawing: its tables through the container as ezdxf reads the twin, its blocks, and
// its spaces and object count as LibreDWG reads the drawing.
TEST(DwgTables, DebiansR2004DrawingHoldsEzdxfsTables) {
    const std::string path = "/usr/share/z88/b16_n.dwg";
    const Bytes bytes = FileBytes(path);
    if (bytes.empty()) GTEST_SKIP() << "z88-data is not installed";
    const Tables want = EzdxfTables("/usr/share/z88/b16_n.dxf");
    ASSERT_FALSE(want.layers.empty()) << "ezdxf did not read the twin";
    const Tables got = OurTables(bytes, 2);
    ExpectSameTables(want, got);
    // The blocks: the named ones the whole read gives the driver are ezdxf's; the two spaces'
    // block records (LibreDWG's below: the twin was saved with handles of its own).
    std::set<std::string> named, wantNamed;
    {
        dwgtest::DriverSession d;
        MemoryFile f(bytes);
        int32_t id = 0;
        ASSERT_EQ(dwg2004_ReadDrawing(f.handle, &id), 0);
        EXPECT_EQ(uint32_t(id), 0x28310000u);
        for (int32_t i = 0; i < d.s.fileInfo->blockCount; ++i)
            if (const AcdBlockSlot* slot = acd_GetBlockSlot(i); slot && slot->name[0]) named.insert(slot->name);
    }
    std::istringstream ez(Shell("/usr/bin/python3 -c \"import ezdxf\nfor b in ezdxf.readfile('/usr/share/z88/b16_n.dxf').block_records: "
                                "print(b.dxf.name)\""));
    for (std::string name; std::getline(ez, name);)
        if (Lower(name) != "*model_space" && Lower(name) != "*paper_space") wantNamed.insert(name);
    EXPECT_EQ(named, wantNamed);
    dwgtest::DriverSession d;
    MemoryFile f(bytes);
    ASSERT_EQ(dwg13_ReadToTables(2, f.handle), 0);
    // The first pass keeps the indexes of the line types named BYBLOCK and BYLAYER, as for
    // R13-R2000: an entity referring to either is BYBLOCK (257) or BYLAYER (256), and no other
    // line type becomes either.
    {
        const DwgParseContext& c = Dwg15().context;
        std::map<std::string, int> indexOf;
        for (int32_t i = 0; c.linetypes && i <= c.linetypes->last; ++i)
            indexOf[Lower(c.linetypes->records[i].name)] = c.linetypes->records[i].tableIndex;
        ASSERT_TRUE(indexOf.count("byblock") && indexOf.count("bylayer"));
        EXPECT_EQ(c.byBlockLinetype, indexOf["byblock"]);
        EXPECT_EQ(c.byLayerLinetype, indexOf["bylayer"]);
    }
    const DwgReaderState& shared = Dwg15().context.shared;
    const Handle model = shared.modelBlockHandle, paper = shared.paperBlockHandle;
    const uint32_t ours = acd_HandleMapCount(shared.handleMap);
    dwg13_EndDrawing(1);
    EXPECT_GT(ours, 100u);
    // The spaces' block records and the object count are LibreDWG's.
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    if (peer.empty()) return;
    const std::string copy = acdtest::SharedDir() + "/b16_n.dwg";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    const auto peerHandles = libredwgtest::MapHandles(peer, {copy});
    ASSERT_EQ(peerHandles.size(), 1u);
    EXPECT_EQ(ours, peerHandles[0].size());
    ASSERT_EQ(std::system(("cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs blocks '" + copy + "' 2>/dev/null").c_str()), 0);
    std::map<std::string, uint32_t> spaces;
    std::ifstream in(copy + ".blocks");
    for (std::string name, hex; std::getline(in, name, '\t') && std::getline(in, hex);)
        spaces[Lower(name)] = uint32_t(std::stoul(hex, nullptr, 16));
    EXPECT_EQ(model.low, spaces["*model_space"]);
    EXPECT_EQ(paper.low, spaces["*paper_space"]);
    EXPECT_NE(paper.low, 0u);
}

namespace {

// R13/R14 object start of a record without extended data.
void Start13(W& w, uint32_t handle = 0x40) {
    w.h(0, handle);
    w.bits(2, 2);   // no extended data
    w.rl(0);        // data size: none given
    w.bl(0);        // reactors
}

// R2000: no extended data, then the reactor count's code 10 and the name's RC form.
void Start2000Named(W& w) { w.bits(2, 2), w.bits(0x9, 4); }

// An R2000 LAYOUT without extended data: its plot settings zero, its name, tab order and block.
void LayoutObject(W& w, const char* name, uint16_t tab, uint32_t block) {
    w.bits(2, 2), w.bl(0), w.text(""), w.text(""), w.bs(0);
    for (int i = 0; i < 6; ++i) w.bd(0);
    w.text(""), w.bd(0), w.bd(0), w.bs(0), w.bs(0), w.bs(0);
    for (int i = 0; i < 4; ++i) w.bd(0);
    w.text(""), w.bd(1), w.bd(1), w.text(""), w.bs(0), w.bd(1), w.bd(0), w.bd(0);
    w.text(name), w.bs(tab), w.bs(1);
    for (int i = 0; i < 3; ++i) w.bd(0);
    for (int i = 0; i < 4; ++i) w.rd(0);
    for (int i = 0; i < 9; ++i) w.bd(0);
    w.bd(0), w.bs(0);
    for (int i = 0; i < 6; ++i) w.bd(0);
    w.h(4, 1), w.h(3, 0), w.h(4, block);
}

} // namespace

// LAYER: an off layer's colour is negative; flags 16 always, frozen 1, locked 4; the line type
// from the tail. R2000 keeps the stored flags and negates on flag 2.
TEST(DwgDecoders, LayersColoursAndFlags) {
    struct Row {
        int32_t r2000;
        uint32_t frozen, off, locked;
        int16_t colour;
        uint8_t flags;
    } rows[] = {{0, 0, 1, 0, -3, 16}, {0, 1, 0, 1, 3, 21}, {1, 0, 1, 0, -3, 2}, {1, 1, 0, 1, 3, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.r2000) + " " + std::to_string(row.flags));
        uint32_t linetypes = 0;
        Register(row.r2000, 0x30, 57, &linetypes);
        Register(row.r2000, 0x31, 57, &linetypes);
        W w;
        if (!row.r2000) {
            Start13(w);
            w.text("WALLS");
            w.b(0), w.bs(0), w.b(0);
            w.b(row.frozen), w.b(row.off), w.b(0), w.b(row.locked);
        } else {
            Start2000Named(w);
            w.shortName("WALLS");
            w.b(0), w.bs(1), w.b(0);
            w.bs(uint16_t(row.frozen | row.off << 1 | row.locked << 3));
        }
        w.bs(3);
        w.h(4, 1), w.h(3, 0), w.h(5, 0), w.h(5, 0x31);
        Dwg13State& s = Load(row.r2000, w, 51, 2);
        EXPECT_EQ((row.r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
        const AcdLayerRecord& r = s.context.table.layer;
        EXPECT_STREQ(r.name, "WALLS");
        EXPECT_EQ(r.colour, row.colour);
        EXPECT_EQ(r.layerFlags, row.flags);
        EXPECT_EQ(r.linetypeIndex, 1);
        FreeRegistry(row.r2000);
    }
}

// An LTYPE keeps at most 15 dashes but reads them all: the description, strings and handles
// after 20 dashes come from their own bits.
TEST(DwgDecoders, LinetypesReadEveryDash) {
    for (int32_t r2000 : {0, 1}) {
        for (uint32_t n : {14u, 15u, 20u}) {
            SCOPED_TRACE(std::to_string(r2000) + " dashes " + std::to_string(n));
            W w;
            if (!r2000) {
                Start13(w);
                w.text("DASHED");
            } else {
                Start2000Named(w);
                w.shortName("DASHED");
            }
            w.b(0), w.bs(0), w.b(0);
            w.text("__ __");
            w.bd(2.5);
            w.bits('A', 8);
            w.bits(n, 8);
            for (uint32_t i = 0; i < n; ++i) {
                w.bd(0.25 * (i + 1));
                w.bs(0);
                w.rd(0), w.rd(0);
                w.bd(1), w.bd(0);
                w.bs(i == 3 ? 4 : 0);   // the fourth dash is a shape
            }
            for (int i = 0; i < 256; ++i) w.bits(i == 0 ? 'x' : 0, 8);
            w.h(4, 1), w.h(3, 0), w.h(5, 0);
            for (uint32_t i = 0; i < n; ++i) w.h(5, i == 0 ? 0x77 : 0);
            Dwg13State& s = Load(r2000, w, 57, 2);
            EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
            const AcdLinetype& r = s.context.table.linetype;
            EXPECT_STREQ(r.name, "DASHED");
            EXPECT_STREQ(r.description, "__ __");
            EXPECT_EQ(r.elementCount, int16_t(n < 15 ? n : 15));
            EXPECT_DOUBLE_EQ(r.dashLengths[r.elementCount - 1], 0.25 * r.elementCount);
            EXPECT_EQ(r.textArea[0], 'x');
            EXPECT_EQ(r.styleHandles[3].low, 0x77u);   // the first shape entry takes the first handle
        }
    }
}

// DIMSTYLE: the second hard pointer names the text style (the first is the external
// reference's block); the variables land by name.
TEST(DwgDecoders, DimensionStyleTakesTheSecondHardPointer) {
    W w;
    Start13(w);
    w.text("ISO-25");
    w.b(0), w.bs(0), w.b(0);
    for (int i = 0; i < 11; ++i) w.b(i == 0);   // DIMTOL set
    w.bits(2, 8), w.bits(8, 8);                 // DIMALTD, DIMZIN
    w.b(0), w.b(0);
    for (int i = 0; i < 3; ++i) w.bits(0, 8);
    w.b(0);
    for (int i = 0; i < 4; ++i) w.bits(i == 3 ? 1 : 0, 8);   // DIMTAD 1
    for (int i = 0; i < 6; ++i) w.bs(0);
    const double v[17] = {1, 2.5, 0.625, 3.75, 1.25, 0, 0, 0, 0, 2.5, 2.5, 0, 25.4, 1, 0, 1, 0.625};
    for (double d : v) w.bd(d);
    for (const char* t : {"", "", "", "", ""}) w.text(t);
    w.bs(0), w.bs(0), w.bs(0), w.b(0);
    w.h(4, 1), w.h(3, 0), w.h(5, 0x90), w.h(5, 0x91), w.h(5, 0x92);
    Dwg13State& s = Load(0, w, 69, 2);
    EXPECT_EQ(dwg13_DecodeObject(), 0);
    const AcdDimStyle& d = s.context.table.dimStyle;
    EXPECT_STREQ(d.name, "ISO-25");
    EXPECT_EQ(d.dimTol, 1);
    EXPECT_EQ(d.dimZin, 8);
    EXPECT_EQ(d.dimTad, 1);
    EXPECT_DOUBLE_EQ(d.dimAsz, 2.5);
    EXPECT_DOUBLE_EQ(d.dimAltF, 25.4);
    EXPECT_DOUBLE_EQ(d.dimGap, 0.625);
    EXPECT_EQ(d.dimTxSty.low, 0x91u);
    EXPECT_EQ(d.handle.low, 0x40u);
}

// Three R13 "*PAPER_SPACE" block headers, the second the header's paper space: the first gets
// the digit 0 and is active (counter 0), the second keeps its name and is active, the third
// gets the digit 2.
namespace {

// The R2000 block reading an R2004 object: a container is bound while the object decodes.
struct As2004 {
    Dwg2004Container container{};
    As2004() { Dwg15().context.container = &container; }
    ~As2004() { Dwg15().context.container = nullptr; }
};

// R2004: no extended data, the reactor count 0, the missing-dictionary flag, then the name's
// RC form.
void Start2004Named(W& w, uint32_t noDictionary) { w.bits(2, 2), w.bits(2, 2), w.b(noDictionary), w.bits(1, 2); }

} // namespace

// R2004's decoders, case by case: block headers (an external reference reads no owned count,
// 120 owned entities reach past the 100 references kept, owned handles out of order swap), a
// line type of 20 dashes, a dimension style's three true colours, a block control without
// an extension dictionary.
TEST(DwgDecoders, R2004EdgeCases) {
    As2004 bound;
    struct Block {
        uint32_t bits, owned;
        bool descending;
        uint32_t first, last;
    } blocks[] = {{0, 3, false, 0x100, 0x102}, {2, 0, false, 0x100, 0x102}, {0, 120, false, 0x100, 0x100 + 119},
                  {0, 3, true, 0x100, 0x102}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(std::to_string(b.bits) + " " + std::to_string(b.owned) + (b.descending ? " descending" : ""));
        W w;
        Start2004Named(w, 1);
        w.shortName("PARTS");
        w.b(0), w.bs(0), w.bits(b.bits, 5), w.b(1);
        if (!(b.bits & 3)) w.bl(b.owned);
        w.bd(0), w.bd(0), w.bd(0), w.text(""), w.bits(0, 8), w.text(""), w.bl(0);
        // The owner, the BLOCK, the owned entities (three for the external reference, which the
        // count does not give), the ENDBLK and the layout.
        w.h(4, 1), w.h(3, 0x50);
        const uint32_t n = b.owned ? b.owned : 3;
        for (uint32_t i = 0; i < n; ++i) w.h(3, b.descending ? 0x100 + n - 1 - i : 0x100 + i);
        w.h(3, 0x60), w.h(5, 0);
        Dwg13State& s = Load(1, w, 49, 2);
        dwg13::DecodeBlockHeader(s, true);
        const auto* body = reinterpret_cast<const AcdBlockBody*>(s.body);
        EXPECT_STREQ(s.context.table.block.name, "PARTS");
        EXPECT_EQ(s.context.ownedCount, (b.bits & 3) ? 0u : b.owned);
        EXPECT_EQ(s.context.table.block.flags & 4, (b.bits & 2) ? 4 : 0);
        if (b.bits & 3) continue;   // no count: the last is not found
        EXPECT_EQ(body->firstEntity.low, b.first);
        EXPECT_EQ(body->lastEntity.low, b.last);
    }
    {
        SCOPED_TRACE("line type");
        W w;
        Start2004Named(w, 0);
        w.shortName("DASHED");
        w.b(0), w.bs(0), w.b(0), w.text("__ __"), w.bd(2.5), w.bits('A', 8), w.bits(20, 8);
        for (uint32_t i = 0; i < 20; ++i) w.bd(0.25 * (i + 1)), w.bs(0), w.rd(0), w.rd(0), w.bd(1), w.bd(0), w.bs(0);
        for (int i = 0; i < 256; ++i) w.bits(i == 0 ? 'x' : 0, 8);
        w.h(4, 1), w.h(3, 0), w.h(5, 0);
        Dwg13State& s = Load(1, w, 57, 2);
        EXPECT_EQ(dwg15_DecodeObject(), 0);
        const AcdLinetype& r = s.context.table.linetype;
        EXPECT_STREQ(r.name, "DASHED");
        EXPECT_EQ(r.elementCount, 15);
        EXPECT_DOUBLE_EQ(r.dashLengths[14], 0.25 * 15);
        EXPECT_EQ(r.textArea[0], 'x');
    }
    {
        SCOPED_TRACE("block control");
        W w;
        w.bits(2, 2), w.bits(2, 2), w.b(1), w.bits(1, 2), w.bits(2, 8);   // two entries
        w.h(4, 0), w.h(2, 0x70), w.h(2, 0x71), w.h(3, 0x1F), w.h(3, 0x1E);
        Load(1, w, 48, 1);
        dwg15_ReadBlockControl();
        EXPECT_EQ(Dwg15().context.blockControlPaper.low, 0x1Eu);
    }
    // The handle references: two STYLE references (a TEXT keeps the first, an ATTDEF the
    // last), an owner of code 8, a VIEWPORT's layer then three soft-pointer layers.
    uint32_t counter = 0;
    for (uint32_t h : {0x30u, 0x31u, 0x32u, 0x33u}) Register(1, h, 51, &counter);
    for (uint32_t h : {0x20u, 0x21u}) Register(1, h, 53, &counter);
    auto indexOf = [](uint32_t h) {
        int32_t kind = 0;
        return int16_t(dwg15_LookupObject(Handle{0, h}, &kind));
    };
    for (uint16_t kind : {uint16_t(1), uint16_t(3)}) {
        SCOPED_TRACE(kind == 1 ? "TEXT's style" : "ATTDEF's style");
        W w;
        w.h(5, 0x30), w.h(5, 0x20), w.h(5, 0x21);
        Dwg13State& s = Load(1, w, kind, 3);
        s.entity.entityMode = 2;
        if (kind == 1) reinterpret_cast<AcdTextBody*>(s.body)->styleIndex = -1;
        EXPECT_EQ(dwg2004_ReadHandleRefs(), 0);
        const int16_t style = kind == 1 ? reinterpret_cast<AcdTextBody*>(s.body)->styleIndex
                                        : reinterpret_cast<AcdAttdefBody*>(s.body)->styleIndex;
        EXPECT_EQ(style, indexOf(kind == 1 ? 0x20 : 0x21));
        EXPECT_EQ(s.entity.layerIndex, indexOf(0x30));
    }
    {
        SCOPED_TRACE("owner of code 8");
        W w;
        w.h(8, 0), w.h(5, 0x31);
        Dwg13State& s = Load(1, w, 19, 3, 0x40);
        s.entity.entityMode = 1;
        EXPECT_EQ(dwg2004_ReadHandleRefs(), 0);
        EXPECT_EQ(s.entity.ownerHandle.low, 0x3Fu);
        EXPECT_EQ(s.entity.layerIndex, indexOf(0x31));
    }
    {
        SCOPED_TRACE("three frozen layers");
        W w;
        w.h(5, 0x30), w.h(4, 0x31), w.h(4, 0x32), w.h(4, 0x20), w.h(4, 0x33);
        Dwg13State& s = Load(1, w, 34, 3);
        s.entity.entityMode = 2;
        auto* vp = reinterpret_cast<AcdViewportBody*>(s.body);
        const int32_t layers = s.info.layerCount;
        s.info.layerCount = 4;
        vp->frozenLayers = static_cast<int16_t*>(acd_Calloc(4, sizeof(int16_t)));
        ASSERT_NE(vp->frozenLayers, nullptr);
        EXPECT_EQ(dwg2004_ReadHandleRefs(), 0);
        EXPECT_EQ(s.entity.layerIndex, indexOf(0x30));
        ASSERT_EQ(vp->frozenCount, 3);   // the STYLE among them is no layer
        EXPECT_EQ(vp->frozenLayers[0], indexOf(0x31));
        EXPECT_EQ(vp->frozenLayers[2], indexOf(0x33));
        // A list with room for two takes two of the three.
        int16_t* room = vp->frozenLayers;
        Load(1, w, 34, 3);
        s.entity.entityMode = 2;
        vp->frozenLayers = room;
        s.info.layerCount = 2;
        EXPECT_EQ(dwg2004_ReadHandleRefs(), 0);
        EXPECT_EQ(vp->frozenCount, 2);
        acd_Free(vp->frozenLayers);
        vp->frozenLayers = nullptr;
        s.info.layerCount = layers;
    }
    FreeRegistry(1);
}

TEST(DwgDecoders, PaperSpaceBlocksAreNumbered) {
    Dwg13State& s = Dwg13();
    s.context.paperNameCounter = 0;
    s.context.shared.paperBlockHandle = Handle{0, 0x51};
    const struct {
        uint32_t handle;
        const char* name;
        uint8_t active;
    } want[] = {{0x50, "*PAPER_SPACE0", 1}, {0x51, "*PAPER_SPACE", 1}, {0x52, "*PAPER_SPACE2", 0}};
    for (const auto& b : want) {
        W w;
        w.h(0, b.handle);
        w.bits(2, 2);
        w.rl(0), w.bl(0);
        w.text("*PAPER_SPACE");
        w.b(0), w.bs(0), w.bits(0, 5);
        w.bd(0), w.bd(0), w.bd(0);
        w.text("");
        Load(0, w, 49, 2, b.handle);
        dwg13_DecodeEntity();
        EXPECT_STREQ(s.context.table.block.name, b.name);
        EXPECT_EQ(s.context.activePaper, b.active) << b.name;
    }
    s.context.shared.paperBlockHandle = Handle{0, 0};
}

// R2000 MLINESTYLE line types: 32,767 BYLAYER, 32,766 BYBLOCK, any other shifted by 2; lines
// past the record's 16 are read and dropped.
TEST(DwgDecoders, MlineStyleLinetypesAndLines) {
    for (int32_t r2000 : {0, 1}) {
        W w;
        if (!r2000) {
            Start13(w);
            w.text("TRIPLE");
        } else {
            Start2000Named(w);
            w.shortName("TRIPLE");
        }
        w.text("three");
        w.bs(1);   // flags: bits 0 and 1 exchanged
        w.bs(256);
        w.bd(1.5707963267948966), w.bd(1.5707963267948966);
        w.bits(20, 8);
        for (int i = 0; i < 20; ++i) {
            w.bd(0.5 * i);
            w.bs(i == 0 ? 0 : i == 1 ? 0xFFFF : 3);
            w.bs(i == 0 ? 5 : i == 1 ? 32766 : 32767);
        }
        Dwg13State& s = Load(r2000, w, 73, 2);
        EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
        const AcdMlineStyle& m = s.context.object.mlineStyle;
        EXPECT_STREQ(m.name, "TRIPLE");
        EXPECT_STREQ(m.description, "three");
        EXPECT_EQ(m.flags, 2);
        EXPECT_EQ(m.elementCount, 16);
        EXPECT_EQ(m.elements[0].colour, 257);
        EXPECT_EQ(m.elements[1].colour, 256);
        EXPECT_EQ(m.elements[0].linetypeIndex, r2000 ? 7 : 5);
        EXPECT_EQ(m.elements[1].linetypeIndex, r2000 ? 257 : 32766);
        EXPECT_EQ(m.elements[2].linetypeIndex, 256);
        EXPECT_DOUBLE_EQ(m.elements[15].offset, 7.5);
    }
}

namespace {

// One EED block: size, application handle, the item bytes.
void EedBlock(W& w, const std::vector<uint8_t>& items, uint32_t app) {
    if (items.size() < 256) w.bits(1, 2), w.bits(uint32_t(items.size()), 8);
    else w.bits(0, 2), w.rs(uint16_t(items.size()));
    w.h(5, app);
    for (uint8_t c : items) w.bits(c, 8);
}

std::vector<uint8_t> Item(uint8_t type, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v{type};
    v.insert(v.end(), bytes);
    return v;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::vector<uint8_t> Short(uint8_t type, int16_t value) { return Item(type, {uint8_t(value), uint8_t(value >> 8)}); }

std::vector<uint8_t> Real(uint8_t type, double value) {
    uint8_t x[8];
    memcpy(x, &value, 8);
    std::vector<uint8_t> v{type};
    v.insert(v.end(), x, x + 8);
    return v;
}

std::string EedText(const EedList* list) {
    std::string out;
    for (const EedGroup* g = list ? list->first : nullptr; g; g = g->next)
        out += std::string(g->name) + ":" + std::string(reinterpret_cast<const char*>(g->bytes), g->size) + ";";
    return out;
}

// The driver's application table for EED names, every application selected.
struct AppIds {
    CFG_FileSettings* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    std::string saved;
    AcdDriverState& s = acd::State();
    AppIds(std::initializer_list<const char*> names) {
        saved = f->dxfEedProgramList;
        snprintf(f->dxfEedProgramList, sizeof f->dxfEedProgramList, "*");
        s.appIds = static_cast<AcdAppId*>(acd_Calloc(names.size(), sizeof(AcdAppId)));
        s.appIdCount = int32_t(names.size());
        int i = 0;
        for (const char* n : names) snprintf(s.appIds[i++].name, sizeof s.appIds[0].name, "%s", n);
    }
    ~AppIds() {
        snprintf(f->dxfEedProgramList, sizeof f->dxfEedProgramList, "%s", saved.c_str());
        acd_Free(s.appIds);
        s.appIds = nullptr;
        s.appIdCount = 0;
    }
};

} // namespace

// Items: a point is three list items 1010, 1020 and 1030; type 31 followed by 214 takes 5 bytes
// and counts 6, by any other byte 7 bytes and counts 0.
TEST(DwgEed, ItemSizesAndPoints) {
    struct Row {
        std::vector<uint8_t> bytes;
        int32_t type, counted, bits;
    } rows[] = {
        {Item(31, {214, 1, 2, 3}), 31, 6, 40},
        {Item(31, {7, 1, 2, 3, 4, 5}), 31, 0, 56},
        {Short(70, -2), 70, 3, 24},
        {Item(0, {3, 0, 0, 'a', 'b', 'c'}), 0, 7, 56},
        {Item(4, {200, 1}), 4, 2 - 56, 16},   // a length of 128 or more reads no bytes
        {Item(236, {1, 2, 3, 4, 5, 6}), 236, 0, 56},
        {Item(99, {}), 99, 1, 8},
    };
    for (int32_t r2000 : {0, 1}) {
        for (const Row& row : rows) {
            W w;
            for (uint8_t c : row.bytes) w.bits(c, 8);
            for (int i = 0; i < 8; ++i) w.bits(0, 8);
            Load(r2000, w, 1, 3);
            Dwg13EedValue v;
            int32_t remaining = 100;
            EXPECT_EQ((r2000 ? dwg15_ReadEedItem : dwg13_ReadEedItem)(&v, &remaining), row.type);
            EXPECT_EQ(100 - remaining, row.counted) << row.type;
            EXPECT_EQ(int32_t(Reader(r2000).context.bits.bitPosition), row.bits) << row.type;
        }
    }
    // A kept block: its application's name first, then a point as three items.
    AppIds apps{"ACAD", "MYAPP"};
    for (int32_t r2000 : {0, 1}) {
        uint32_t ids = 0;
        Register(r2000, 0x12, 67, &ids);
        Register(r2000, 0x13, 67, &ids);
        W p;
        std::vector<uint8_t> point{10};
        for (double d : {1.0, 2.0, 3.0}) {
            const auto r = Real(0, d);
            point.insert(point.end(), r.begin() + 1, r.end());
        }
        EedBlock(p, point, 0x13);
        p.bits(2, 2);
        Dwg13State& s = Load(r2000, p, 1, 3);
        // The block's size code is the first two bits written: read as the object start does.
        (r2000 ? dwg15_ReadBits : dwg13_ReadBits)(2);
        s.context.eedSizeCode = 1;
        EXPECT_EQ((r2000 ? dwg15_ReadEed : dwg13_ReadEed)(), 0);
        const std::string text = EedText(s.entity.eedList);
        EXPECT_NE(text.find("MYAPP"), std::string::npos) << text;
        EXPECT_NE(text.find("1010\r\n1"), std::string::npos) << text;
        EXPECT_NE(text.find("1020\r\n2"), std::string::npos) << text;
        EXPECT_NE(text.find("1030\r\n3"), std::string::npos) << text;
        acd_FreeEedList(s.entity.eedList);
        s.entity.eedList = nullptr;
        FreeRegistry(r2000);
    }
}

// An "ACAD" block of a LEADER read in the third pass is its dimension style override record
// and adds nothing to its EED list; in another pass no name is resolved and nothing is kept.
TEST(DwgEed, AcadBlockOfALeaderIsItsOverride) {
    AppIds apps{"ACAD"};
    for (int32_t r2000 : {0, 1}) {
        for (uint8_t phase : {3, 2}) {
            uint32_t ids = 0;
            Register(r2000, 0x12, 67, &ids);
            const auto items = Join({Item(0, {7, 0, 0, 'D', 'S', 'T', 'Y', 'L', 'E', '!'}), Item(2, {0}),
                                     Short(70, 41), Real(40, 4.5), Item(2, {1})});
            W w;
            EedBlock(w, items, 0x12);
            w.bits(2, 2);
            Dwg13State& s = Load(r2000, w, 45, phase);
            auto* leader = reinterpret_cast<AcdLeaderBody*>(s.body);
            (r2000 ? dwg15_ReadBits : dwg13_ReadBits)(2);
            s.context.eedSizeCode = 1;
            EXPECT_EQ((r2000 ? dwg15_ReadEed : dwg13_ReadEed)(), 0);
            EXPECT_EQ(s.entity.eedList, nullptr);
            if (phase == 3) {
                ASSERT_NE(leader->overrides, nullptr);
                double asz = 0;
                EXPECT_EQ(acd_GetDimVarByCode(41, &asz, leader->overrides), 1);
                EXPECT_DOUBLE_EQ(asz, 4.5);
                acd_FreeDimStyleOverride(leader->overrides);
            } else {
                EXPECT_EQ(leader->overrides, nullptr);
            }
            // The whole block was read: the end code follows.
            EXPECT_EQ(s.context.bits.bitPosition, uint32_t(w.used));
            FreeRegistry(r2000);
        }
        // A real variable given a short item takes its bytes from the item's own value only.
        uint32_t ids = 0;
        Register(r2000, 0x12, 67, &ids);
        W w;
        EedBlock(w, Join({Item(0, {1, 0, 0, 'D'}), Item(2, {0}), Short(70, 41), Short(70, 3), Item(2, {1})}), 0x12);
        w.bits(2, 2);
        Dwg13State& s = Load(r2000, w, 45, 3);
        (r2000 ? dwg15_ReadBits : dwg13_ReadBits)(2);
        s.context.eedSizeCode = 1;
        EXPECT_EQ((r2000 ? dwg15_ReadEed : dwg13_ReadEed)(), 0);
        auto* leader = reinterpret_cast<AcdLeaderBody*>(s.body);
        ASSERT_NE(leader->overrides, nullptr);
        double asz = -1;
        EXPECT_EQ(acd_GetDimVarByCode(41, &asz, leader->overrides), 1);
        acd_FreeDimStyleOverride(leader->overrides);
        FreeRegistry(r2000);
    }
}

// Common entity data: R13 colour 0 is BYBLOCK (257), 0xFFFF BYLAYER (256); R2000 colour 0 is
// 257. R2000 entity-mode states: 1, 3, 5 without reactors, 0, 2, 4 with one.
TEST(DwgCommonData, ColoursAndStates) {
    for (auto [stored, colour] : {std::pair{0, 257}, std::pair{0xFFFF, 256}, std::pair{7, 7}}) {
        W w;
        w.b(0), w.rl(0), w.bits(2, 2), w.bl(0), w.b(0), w.b(0);
        w.bs(uint16_t(stored));
        w.bd(1), w.bs(0);
        Dwg13State& s = Load(0, w, 19, 3);
        dwg13_ReadEntityCommon();
        EXPECT_EQ(s.entity.colour, colour);
        EXPECT_EQ(s.entity.entityMode, 5);
        EXPECT_EQ(s.context.bits.bitPosition, uint32_t(w.used));
    }
    struct Row {
        uint32_t mode, reactors;
        uint8_t state;
    } rows[] = {{0, 0, 1}, {1, 0, 3}, {2, 0, 5}, {0, 1, 0}, {1, 1, 2}, {2, 1, 4}};
    for (const Row& row : rows) {
        W w;
        w.bits(2, 2);     // no extended data
        w.b(0);           // no graphics
        w.bits(row.mode, 2);
        w.bl(row.reactors);
        w.b(0);           // no links
        w.bs(0);          // colour
        w.bd(1);
        w.b(1), w.bits(0, 3);
        w.bs(0), w.bits(0x1D, 8);
        Dwg13State& s = Load(1, w, 19, 3);
        dwg15_ReadEntityCommon();
        EXPECT_EQ(s.entity.entityMode, row.state);
        EXPECT_EQ(s.entity.colour, 257);
        EXPECT_EQ(s.entity.lineweight, 0x1D);
        EXPECT_EQ(s.context.bits.bitPosition, uint32_t(w.used)) << int(row.state);
    }
}

// A LINE from (1, 2, 3) to (4, 2, 6) in model space, colour 7, after its own handle (R13/R14).
W LineObject(int32_t r2000) {
    W w;
    EntityStart(w, r2000, 0x40, 7);
    if (!r2000) {
        for (double v : {1.0, 2.0, 3.0, 4.0, 2.0, 6.0, 0.0, 0.0, 0.0, 1.0}) w.bd(v);
    } else {
        w.b(0), w.rd(1), w.dd(4, 1), w.rd(2), w.dd(2, 2), w.rd(3), w.dd(6, 3);
        w.b(1), w.b(1);   // thickness 0, extrusion (0, 0, 1)
    }
    return w;
}

// Dispatch: under a read mode a MINSERT and a LINE are refused unread, without one the LINE is
// decoded; the object dispatcher refuses a kind without decoder; a VERTEX (2D) keeps line type
// 0 unless 0 is the index of BYLAYER.
TEST(DwgCommonData, ReadModeAndLinetypeMapping) {
    AcdDriverState& d = acd::State();
    const int32_t mode = d.readMode;
    for (int32_t r2000 : {0, 1}) {
        SCOPED_TRACE(r2000);
        const W line = LineObject(r2000);
        d.readMode = 1;
        Dwg13State& s = Load(r2000, line, 8, 3);
        EXPECT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), -1);
        Load(r2000, line, 19, 3);
        EXPECT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), -1);
        EXPECT_LE(s.context.bits.bitPosition, 18u);   // at most the object start was read
        d.readMode = 0;
        Load(r2000, line, 19, 3);
        EXPECT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), 0);
        EXPECT_EQ(s.entity.colour, 7);
        EXPECT_DOUBLE_EQ(reinterpret_cast<AcdLineBody*>(s.body)->end[2], 6.0);
        Load(r2000, line, 99, 2);
        EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), -1);
        if (r2000) continue;
        W w;
        w.h(0, 0x40), w.bits(2, 2);
        s.context.byBlockLinetype = 5, s.context.byLayerLinetype = 6;
        Load(0, w, 10, 3);
        dwg13_DecodeEntity();
        EXPECT_EQ(s.entity.linetypeIndex, 0);
        s.context.byLayerLinetype = 0;
        Load(0, w, 10, 3);
        dwg13_DecodeEntity();
        EXPECT_EQ(s.entity.linetypeIndex, 256);
        s.context.byBlockLinetype = s.context.byLayerLinetype = 0xFFFF;
    }
    d.readMode = mode;
}

// LINE, CIRCLE, ARC, POINT and ELLIPSE under both releases: R2000's flat lines and default
// doubles, thickness and extrusion bits; an ARC start above 1,000,000 becomes 6.28319.
TEST(DwgEntities, FixedFieldDecoders) {
    for (int32_t r2000 : {0, 1}) {
        SCOPED_TRACE(r2000);
        Dwg13State& s = Reader(r2000);
        const W lineBits = LineObject(r2000);
        Load(r2000, lineBits, 19, 3);
        ASSERT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), 0);
        const auto* line = reinterpret_cast<AcdLineBody*>(s.body);
        const double want[6] = {1, 2, 3, 4, 2, 6};
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(line->start[i], want[i]);
            EXPECT_DOUBLE_EQ(line->end[i], want[3 + i]);
        }
        EXPECT_DOUBLE_EQ(s.entity.extrusion[2], 1.0);
        for (auto [start, kept] : {std::pair{2e6, 6.28319}, std::pair{1e6, 1e6}}) {
            W w;
            EntityStart(w, r2000, 0x41, 1);
            for (double v : {5.0, 6.0, 0.0, 2.5}) w.bd(v);
            if (!r2000) w.bd(0.5), w.bd(0), w.bd(0), w.bd(1);
            else w.b(0), w.bd(0.5), w.b(1);
            w.bd(start), w.bd(1.5);
            Load(r2000, w, 17, 3);
            ASSERT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), 0);
            const auto* arc = reinterpret_cast<AcdArcBody*>(s.body);
            EXPECT_DOUBLE_EQ(arc->radius, 2.5);
            EXPECT_DOUBLE_EQ(s.entity.thickness, 0.5);
            EXPECT_DOUBLE_EQ(arc->startAngle, kept);
            EXPECT_DOUBLE_EQ(arc->endAngle, 1.5);
            EXPECT_EQ(s.entity.colour, 1);
        }
    }
}

// An R2000 LAYOUT named "Model" has tab order 0 whatever was stored; its block is the first
// reference that names a block header.
TEST(DwgDecoders, LayoutNamedModelIsTabZero) {
    uint32_t blocks = 0;
    Register(1, 0x1F, 49, &blocks);
    Dwg13State& s = Dwg15();
    s.context.counters.layouts = 3;
    for (auto [name, stored, tab] : {std::tuple{"Model", 4, 0}, std::tuple{"Sheet", 2, 2}}) {
        W w;
        LayoutObject(w, name, uint16_t(stored), 0x1F);
        Load(1, w, 0xFFF3, 1);
        EXPECT_EQ(dwg15_DecodeObject(), 0);
        EXPECT_EQ(s.context.layoutTab, tab) << name;
        EXPECT_STREQ(s.context.layoutName, name);
        EXPECT_EQ(s.context.layoutBlock.low, 0x1Fu);
    }
    s.context.counters.layouts = 0;
    FreeRegistry(1);
}

namespace {

std::string MakeDwg(const std::string& args) {
    return Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py " + args + " 2>&1; echo $?");
}

// The tables drawing as each bit-stream release, with its objects.
// The reader's release argument: 0 R13/R14, 1 R2000, 2 R2004.
int32_t ReleaseOf(const std::string& release) { return release == "AC1018" ? 2 : release == "AC1015" ? 1 : 0; }

// A drawing dwgmake.py writes to `dwg` by `args`, made once a process: the same arguments
// give the same file, and a case may ask for a drawing a dozen times.
std::string MadeOnce(const std::string& args, const std::string& dwg) {
    static std::map<std::string, std::string> made;
    auto [at, added] = made.try_emplace(args);
    if (added) at->second = MakeDwg(args);
    EXPECT_EQ(at->second, "0\n") << args;
    return dwg;
}

std::string TablesDrawing(const std::string& release) {
    const std::string dxf = acdtest::SharedDir() + "/tables.dxf";
    static const std::string made = MakeDwg("tables " + dxf);
    const std::string dwg = acdtest::SharedDir() + "/tables_" + release + ".dwg";
    return MadeOnce("dxf2dwg " + release + " " + dxf + " " + dwg + " objects", dwg);
}

// The entities drawing of dwgmake.py as each bit-stream release.
std::string EntitiesDrawing(const std::string& release) {
    const std::string dxf = acdtest::SharedDir() + "/entities.dxf";
    static const std::string made = MakeDwg("entities " + dxf);
    const std::string dwg = acdtest::SharedDir() + "/entities_" + release + ".dwg";
    return MadeOnce("dxf2dwg " + release + " " + dxf + " " + dwg + " objects entities", dwg);
}

} // namespace

// dwgmake.py's R13, R14 and R2000 objects of an ezdxf drawing's tables read back as ezdxf reads
// the drawing: 200 layers with their colours and line types, line types of 15 and 20 dashes
// (15 kept), text and dimension styles.
TEST(DwgTables, DwgmakeTablesOfEachReleaseHoldEzdxfsTables) {
    for (const char* release : {"AC1012", "AC1014", "AC1015", "AC1018"}) {
        SCOPED_TRACE(release);
        const std::string dwg = TablesDrawing(release);
        const Tables ez = EzdxfTables(acdtest::SharedDir() + "/tables.dxf", true);
        ASSERT_GE(ez.layers.size(), 200u);
        ASSERT_GE(ez.objects.size(), 10u);   // dictionaries, a group, multiline styles, an image
        const Tables got = OurTables(FileBytes(dwg), ReleaseOf(release));
        ExpectSame(ez.layers, got.layers, "layer");
        ExpectSame(ez.linetypes, got.linetypes, "linetype");
        ExpectSame(ez.styles, got.styles, "text style");
        ExpectSame(ez.dimStyles, got.dimStyles, "dimension style");
        ExpectSame(ez.objects, got.objects, "object");
    }
}

// LibreDWG's WebAssembly build reads the fixtures with ezdxf's tables (its R13/R14 reading does
// not report off layers, so there the colour's size is compared).
TEST(DwgTables, LibreDwgReadsTheFixturesWithEzdxfsTables) {
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    if (peer.empty()) GTEST_SKIP() << "Node.js, npm or the LibreDWG peer is not there";
    std::vector<std::string> files;
    for (const char* release : {"AC1012", "AC1014", "AC1015", "AC1018"}) files.push_back(TablesDrawing(release));
    const std::vector<std::string> read = libredwgtest::Tables(peer, files);
    const Tables ez = EzdxfTables(acdtest::SharedDir() + "/tables.dxf");
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        Tables t = ParseTables(read[i]);
        std::map<std::string, std::string> layers = ez.layers;
        if (i < 2)
            for (auto* m : {&layers, &t.layers})
                for (auto& [name, value] : *m)
                    if (value[0] == '-') value.erase(0, 1);
        ExpectSame(layers, t.layers, "layer");
        ExpectSame(ez.linetypes, t.linetypes, "linetype");
        ExpectSame(ez.styles, t.styles, "text style");
        ExpectSame(ez.dimStyles, t.dimStyles, "dimension style");
    }
}

namespace {

std::string Variant(const std::string& release, const std::string& option) {
    TablesDrawing(release);
    std::string tag = option;
    std::replace(tag.begin(), tag.end(), ' ', '_');
    const std::string dwg = acdtest::SharedDir() + "/tables_" + release + "_" + tag + ".dwg";
    return MadeOnce("dxf2dwg " + release + " " + acdtest::SharedDir() + "/tables.dxf " + dwg + " objects " + option, dwg);
}

// release as ReleaseOf gives it.
int32_t ReadWhole(int32_t release, const Bytes& bytes) {
    MemoryFile f(bytes);
    int32_t id = 0;
    return (release == 2 ? dwg2004_ReadDrawing : release ? dwg15_ReadDrawing : dwg13_ReadDrawing)(f.handle, &id);
}

} // namespace

// Damaged R2004 containers through the whole read: a map that cannot be read ends it with -1;
// objects on a page that cannot be read are skipped and the rest load.
TEST(DwgHostile, DamagedR2004DrawingsEndWithMinusOneOrSkipTheirObjects) {
    // The objects over pages of 4,096 bytes: many objects cross from one page to the next.
    const Tables clean = OurTables(FileBytes(Variant("AC1018", "pages=4096")), 2);
    ASSERT_GE(clean.objects.size(), 10u);
    ASSERT_GE(clean.layers.size(), 200u);
    ExpectSame(OurTables(FileBytes(TablesDrawing("AC1018")), 2).layers, clean.layers, "layer");
    // A map that cannot be read: -1; a section map claiming too many descriptions: all read;
    // a page that cannot be read: its objects skipped, or -1 when no line type is left.
    struct Case {
        const char* hostile;
        int32_t result;   // 1: 0 with objects skipped, or -1
    } cases[] = {{"gaps", -1}, {"descriptions", 0}, {"missing-page", 1}, {"system-10mb", -1},
                 {"past-end", 1}, {"holes", 1}, {"bad-page", 1}, {"bad-header", -1}, {"bad-classes", -1},
                 {"bad-handles", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostile);
        const Bytes bytes = FileBytes(Variant("AC1018", std::string("pages=4096 hostile=") + c.hostile));
        int32_t whole = 0;
        {
            dwgtest::DriverSession d;
            whole = ReadWhole(2, bytes);
        }
        if (c.result == -1 || (c.result == 1 && whole == -1)) {
            EXPECT_EQ(whole, -1);
            continue;
        }
        EXPECT_EQ(whole, 0);
        auto records = [](const Tables& t) {
            return t.layers.size() + t.linetypes.size() + t.styles.size() + t.dimStyles.size() + t.objects.size();
        };
        const Tables got = OurTables(bytes, 2);
        if (c.result == 1) EXPECT_LT(records(got), records(clean));
        else EXPECT_EQ(records(got), records(clean));
    }
}

// What a whole R2004 read holds at its peak, the driver's tables included, against the file:
// the made and real drawings and every damaged one stay below a constant plus four times the
// file, whatever their maps and pages claim.
TEST(DwgHostile, R2004ReadsHoldAConstantPlusFourTimesTheirFile) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"tables", TablesDrawing("AC1018")}, {"entities", EntitiesDrawing("AC1018")},
        {"pages of 4,096", Variant("AC1018", "pages=4096")}};
    if (std::filesystem::exists("/usr/share/z88/b16_n.dwg")) files.push_back({"b16_n", "/usr/share/z88/b16_n.dwg"});
    for (const char* hostile : {"gaps", "descriptions", "missing-page", "system-10mb", "past-end", "holes", "bad-page",
                                "bad-header", "bad-classes", "bad-handles", "gaps=2000"})
        files.push_back({hostile, Variant("AC1018", std::string("pages=4096 hostile=") + hostile)});
    // The constant: the container's five page slots and the reader's buffers (about 0.3 MB), a
    // wide polyline's outline strips at their full capacity (1.3 MB) and the font tables the
    // first text fills (1 MB).
    constexpr int64_t kConstant = 4 << 20;
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        const Bytes bytes = FileBytes(path);
        ASSERT_FALSE(bytes.empty());
        dwgtest::DriverSession d;
        heaptest::Start();
        ReadWhole(2, bytes);
        const int64_t peak = heaptest::Stop();
        ASSERT_GE(peak, 0) << "the counter's table filled";
        printf("%s: %zu bytes, peak %lld\n", name.c_str(), bytes.size(), (long long)peak);
        EXPECT_LT(peak, kConstant + 4 * int64_t(bytes.size()));
    }
}

// A nested R2004 read (the layout names of another drawing) between save and restore: the
// outer read goes on through its own container and object map, and everything both made is
// freed.
TEST(DwgPasses, R2004StateSavedAroundANestedRead) {
    const Bytes outer = FileBytes(TablesDrawing("AC1018"));
    const Bytes inner = FileBytes(EntitiesDrawing("AC1018"));
    int32_t blocks = 0;
    RMM_GetRMMStatistics(&blocks, nullptr, nullptr, nullptr, nullptr);
    {
        dwgtest::DriverSession d;
        MemoryFile f(outer);
        ASSERT_EQ(dwg13_ReadToTables(2, f.handle), 0);
        const uint32_t count = acd_HandleMapCount(Dwg15().context.shared.handleMap);
        std::vector<uint8_t> area(ACD_DWG_SAVE_AREA_SIZE);
        dwg_JoinReaders();
        const AcdDwgReaders& readers = acd::DwgReaders();
        readers.dwg2004_SaveState(area.data());
        {
            // The nested read: its own container, map and passes (the layout names).
            MemoryFile g(inner);
            int32_t n = 0, active = 0;
            char** names = nullptr;
            EXPECT_EQ(dwg2004_ReadLayoutNames(g.handle, &n, &names, &active), 0);
            EXPECT_GT(n, 0);
            for (int32_t i = 0; i < n; ++i) acd_Free(names[i]);
            acd_Free(names);
        }
        readers.dwg2004_RestoreState(area.data());
        EXPECT_EQ(acd_HandleMapCount(Dwg15().context.shared.handleMap), count);
        // Every object of the outer map still reads from the outer container, under its handle.
        uint32_t read = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const HandleMapEntry* e = acd_HandleMapAt(Dwg15().context.shared.handleMap, i);
            if (dwg13_SeekObject(1, e->value) == 0 && dwg15_ReadObject() == 0 &&
                Dwg15().context.objectHandle.low == e->handle.low)
                ++read;
        }
        EXPECT_GE(read, count - 40);   // all but the handles ezdxf left without an object
        EXPECT_GT(read, 200u);
        dwg13_EndDrawing(1);
    }
    int32_t after = 0;
    RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(after, blocks);
}

// Two LAYER objects under one handle count once, and only the later one reaches the driver.
TEST(DwgPasses, ALayerMetTwiceCountsOnceAndTheLaterIsTaken) {
    for (const char* release : {"AC1012", "AC1015", "AC1018"}) {
        SCOPED_TRACE(release);
        const int32_t r2000 = ReleaseOf(release);
        const Tables once = OurTables(FileBytes(TablesDrawing(release)), r2000);
        const Tables twice = OurTables(FileBytes(Variant(release, "dup-layer")), r2000);
        EXPECT_EQ(twice.layers.size(), once.layers.size());
        size_t later = 0, gone = 0;
        for (const auto& [name, value] : once.layers)
            if (twice.layers.count(name + "-LATER")) ++later, gone += twice.layers.count(name);
        EXPECT_EQ(later, 1u);
        EXPECT_EQ(gone, 0u);
    }
}

// A SPATIAL_FILTER (which ezdxf cannot make; dwgmake.py writes one by hand) reaches the driver
// with its four boundary points, in each release; LibreDWG reads the same points.
TEST(DwgTables, SpatialFilterOfEachRelease) {
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    for (const char* release : {"AC1012", "AC1014", "AC1015"}) {
        SCOPED_TRACE(release);
        dwgtest::DriverSession d;
        const std::string dwg = Variant(release, "spatial-filter");
        if (!peer.empty()) {
            const std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs filters '" + dwg + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(dwg + ".filters");
            std::vector<std::string> filters;
            for (std::string line; std::getline(in, line);) filters.push_back(line);
            EXPECT_EQ(filters, std::vector<std::string>{"0 0 10 0 10 5 0 5"});
        }
        MemoryFile f(FileBytes(dwg));
        ASSERT_EQ(dwg13_ReadToTables(std::string(release) == "AC1015", f.handle), 0);
        ASSERT_EQ(d.s.spatialFilterCount, 1);
        const AcdSpatialFilter& filter = d.s.spatialFilters[0];
        ASSERT_EQ(filter.pointCount, 4);
        const double want[8] = {0, 0, 10, 0, 10, 5, 0, 5};
        for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(filter.points[i], want[i]) << i;
        dwg13_EndDrawing(std::string(release) == "AC1015");
    }
}

// An R13 header's model-space block handle wins over the "*MODEL_SPACE" block header found.
TEST(DwgPasses, TheR13HeadersModelSpaceHandleWins) {
    dwgtest::DriverSession d;
    MemoryFile f(FileBytes(Variant("AC1012", "header-model=1E")));
    ASSERT_EQ(dwg13_ReadToTables(0, f.handle), 0);
    EXPECT_EQ(Dwg13().context.shared.modelBlockHandle.low, 0x1Eu);   // the header's, not the block's
    dwg13_EndDrawing(0);
}

// No line type: -1 (R2004 also with an object map of no pairs). Solids under read mode 1: 0
// after the first pass, the mark set and no table handed on.
TEST(DwgPasses, NoLinetypeFailsAndSolidsEndAProbe) {
    for (const char* release : {"AC1014", "AC1015"}) {
        SCOPED_TRACE(release);
        const int32_t r2000 = std::string(release) == "AC1015";
        {
            dwgtest::DriverSession d;
            EXPECT_EQ(ReadWhole(r2000, FileBytes(Variant(release, "no-linetypes"))), -1);
        }
        if (r2000) {
            dwgtest::DriverSession d;
            EXPECT_EQ(ReadWhole(2, FileBytes(Variant("AC1018", "empty-map"))), -1);
        }
        dwgtest::DriverSession d;
        d.s.readMode = 1;
        EXPECT_EQ(ReadWhole(r2000, FileBytes(Variant(release, "solid"))), 0);
        EXPECT_EQ(acd_HasAcis(), 1);
        EXPECT_EQ(d.s.layerSlots, nullptr);
    }
}

// Each allocation of a whole read made to fail in turn: the read gives -1 or the driver's
// out-of-memory code, and once released no block is left.
TEST(DwgPasses, EveryFailedAllocationIsReportedAndFreed) {
    for (const std::string drawing :
         {"tables AC1014", "tables AC1015", "tables AC1018", "entities AC1014", "entities AC1015", "entities AC1018"}) {
        SCOPED_TRACE(drawing);
        const std::string release = drawing.substr(drawing.find(' ') + 1);
        const int32_t r2000 = ReleaseOf(release);
        const Bytes bytes = FileBytes(drawing[0] == 't' ? TablesDrawing(release) : EntitiesDrawing(release));
        int32_t made = 0;
        {
            dwgtest::DriverSession d;
            acd_FailAllocationForTests(0);
            ASSERT_EQ(ReadWhole(r2000, bytes), 0);
            made = acd_AllocationsForTests();
        }
        ASSERT_GT(made, 0);
        for (int32_t n = 1; n <= made; ++n) {
            int32_t blocks = 0;
            RMM_GetRMMStatistics(&blocks, nullptr, nullptr, nullptr, nullptr);
            {
                dwgtest::DriverSession d;
                acd_FailAllocationForTests(n + 2);   // the session's own two records first
                const int32_t r = ReadWhole(r2000, bytes);
                EXPECT_TRUE(r == -1 || r == -6403 || r == 0) << n << ": " << r;
            }
            acd_FailAllocationForTests(0);
            int32_t after = 0;
            RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(after, blocks) << n;
        }
    }
}

// Hostile objects end bounded with the reader's own result: counts past what the object can hold
// allocate nothing, lists keep what their records hold, extended data stops at the object's end.
TEST(DwgHostile, CountsAndChainsPastTheObjectAreBounded) {
    for (int32_t r2000 : {0, 1}) {
        SCOPED_TRACE(r2000 ? "R2000" : "R13");
        Dwg13State& s = Reader(r2000);
        auto start = [&](W& w) {
            if (!r2000) Start13(w);
            else w.bits(2, 2), w.bl(0);
        };
        for (uint32_t count : {70000u, 60000u}) {   // in 40 bytes
            W w;
            start(w);
            w.bl(count);
            while (w.bytes.size() < 40) w.bits(0, 8);
            Load(r2000, w, 42, 2);
            EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
            EXPECT_EQ(s.context.object.dictionary.entries, nullptr) << count;
            EXPECT_EQ(s.context.object.dictionary.entryCount, 0) << count;
        }
        {   // 200 dashes in a few bytes: 15 kept, nothing read past the buffer
            W w;
            if (!r2000) Start13(w), w.text("X");
            else Start2000Named(w), w.shortName("X");
            w.b(0), w.bs(0), w.b(0), w.text(""), w.bd(1), w.bits(65, 8), w.bits(200, 8);
            Load(r2000, w, 57, 2);
            EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
            EXPECT_EQ(s.context.table.linetype.elementCount, 15);
        }
        {   // 255 lines of which 16 are kept
            W w;
            if (!r2000) Start13(w), w.text("M");
            else Start2000Named(w), w.shortName("M");
            w.text(""), w.bs(0), w.bs(0), w.bd(0), w.bd(0), w.bits(255, 8);
            Load(r2000, w, 73, 2);
            EXPECT_EQ((r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)(), 0);
            EXPECT_EQ(s.context.object.mlineStyle.elementCount, 16);
        }
        {   // an EED chain claiming more than the object: -1, the position bounded
            W w;
            for (int i = 0; i < 3; ++i) w.bits(0, 2), w.rs(0xFFFF), w.h(5, 0x12), w.bits(70, 8), w.rs(1);
            Load(r2000, w, 1, 3);
            s.context.eedSizeCode = uint8_t((r2000 ? dwg15_ReadBits : dwg13_ReadBits)(2));
            EXPECT_EQ((r2000 ? dwg15_ReadEed : dwg13_ReadEed)(), -1);
            EXPECT_LE(s.context.bits.bitPosition, s.context.bits.bitLimit + 64);
            acd_FreeEedList(s.entity.eedList);
            s.entity.eedList = nullptr;
        }
    }
    {   // viewport EED with 10,000 layer items: the frozen list holds at most the layer count
        AppIds apps{"ACAD"};
        Dwg13State& s = Dwg13();
        uint32_t ids = 0, layers = 0;
        Register(0, 0x12, 67, &ids);
        Register(0, 0x20, 51, &layers);
        std::vector<uint8_t> items = Join({Item(0, {1, 0, 0, 'v'}), Item(2, {0}), Short(70, 1)});
        for (int i = 0; i < 2; ++i) {
            const auto p = Real(10, 0);
            items.insert(items.end(), p.begin(), p.end());
            items.insert(items.end(), 16, 0);
        }
        for (int i = 0; i < 4 + 19; ++i) {
            const auto r = Real(40, 1);
            items.insert(items.end(), r.begin(), r.end());
        }
        const std::vector<uint8_t> layer = Item(3, {0, 0, 0, 0, 0, 0, 0, 0x20});
        std::vector<uint8_t> tail;
        for (int i = 0; i < 10000; ++i) tail.insert(tail.end(), layer.begin(), layer.end());
        W w;
        EedBlock(w, Join({items, tail}), 0x12);   // more than 65,535 bytes claimed as 16 bits
        w.bits(2, 2);
        Load(0, w, 34, 3);
        s.viewportFlag = 1;
        s.info.layerCount = 3;
        dwg13_ReadBits(2);
        s.context.eedSizeCode = 0;
        dwg13_ReadEed();
        auto* vp = reinterpret_cast<AcdViewportBody*>(s.body);
        EXPECT_LE(vp->frozenCount, 3);
        EXPECT_GE(vp->frozenCount, 1);
        acd_Free(vp->frozenLayers);
        vp->frozenLayers = nullptr;
        s.viewportFlag = 0;
        s.info.layerCount = 0;
        FreeRegistry(0);
    }
    {   // a tab order past the layouts fills no slot
        Dwg13State& s = Dwg15();
        uint32_t blocks = 0;
        Register(1, 0x1F, 49, &blocks);
        s.context.counters.layouts = 2;
        W w;
        LayoutObject(w, "Far", 0xFFFF, 0x1F);
        Load(1, w, 0xFFF3, 2);
        EXPECT_EQ(dwg15_DecodeObject(), 0);
        EXPECT_EQ(s.context.shared.layoutBlocks, nullptr);
        s.context.counters.layouts = 0;
        FreeRegistry(1);
    }
}

// The layout names in ezdxf's tab order, each behind a blank, the active one behind "*": with
// TILEMODE 1 the model tab, with TILEMODE 0 the layout of the block control's paper space.
// R2004 the same through the container; with the security flags message 2929 is shown and
// the names are read all the same.
TEST(DwgLayouts, NamesInTabOrderWithTheActiveMarked) {
    dwg_JoinReaders();   // an earlier test may have left the stand-ins in
    const std::string dxf = acdtest::SharedDir() + "/tables.dxf";
    TablesDrawing("AC1015");
    const std::string order =
        Shell("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
              "print('|'.join(d.layouts.names_in_taborder()))\" '" + dxf + "' 2>/dev/null");
    std::vector<std::string> want;
    std::istringstream in(order.substr(0, order.find('\n')));
    for (std::string n; std::getline(in, n, '|');) want.push_back(n);
    ASSERT_EQ(want.size(), 4u) << order;
    struct Row {
        const char* release;
        const char* option;
        int32_t active, message;
    } rows[] = {{"AC1015", "", 0, 0},     {"AC1015", "paper", 1, 0},
                {"AC1018", "", 0, 0},     {"AC1018", "paper", 1, 0},
                {"AC1018", "security", 0, ACD_MSG_SECURED}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.release) + " " + row.option);
        const std::string dwg = *row.option ? Variant(row.release, row.option) : TablesDrawing(row.release);
        const Bytes bytes = FileBytes(dwg);
        MemoryFile f(bytes);
        int32_t count = 0, current = -7;
        char** names = nullptr;
        MSG_SetLastError(0);
        const bool r2004 = std::string(row.release) == "AC1018";
        ASSERT_EQ((r2004 ? iACD_ReadDWG2004LayoutNames : iACD_ReadDWG15LayoutNames)(f.handle, &count, &names, &current), 0);
        EXPECT_EQ(MSG_GetLastError(0, nullptr), row.message);
        ASSERT_EQ(count, int32_t(want.size()));
        EXPECT_EQ(current, row.active);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(names[i]), std::string(i == row.active ? "*" : " ") + want[size_t(i)]);
            RMM_Free(names[i]);
        }
        RMM_Free(names);
    }
}

namespace {

struct Recorded;

class DwgImport : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dwg_JoinReaders();
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        Engine::TearDown();
    }
    // A whole read of file into a new layer (page asked for when not 0) through the recorders.
    void ReadRecorded(int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), const std::string& file, Recorded& got,
                      int32_t page = 0);
    // Each of ezdxf's entities ("KIND handle") handed over with its values, and the texts.
    static void ExpectEzdxfValues(const std::vector<std::string>& ez, Recorded& want, Recorded& got);
    // The element classes of a whole import into a new layer, with their counts.
    std::map<int, int> ElementClasses(int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), const std::string& file) {
        OBJ_Object* l = NewLayer();
        EXPECT_EQ(acdtest::ReadWith(entry, l, file), 0);
        std::vector<acdtest::Outline> all;
        EEL_EDTDESC* d = Edit(l);
        if (d && d->root) acdtest::CollectOutlines(d->root->u.group.first, all, 0);
        std::map<int, int> n;
        for (const auto& o : all) ++n[o.cls];
        return n;
    }
};

} // namespace

// Whole imports through the plug-in's entries: Debian's R2000 and R2004 drawings and the
// fixtures of each release load with result 0 (R2004's entities wait for their decoders).
TEST_F(DwgImport, DrawingsLoadThroughTheEntries) {
    std::vector<std::pair<std::string, int32_t (*)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*)>> files;
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        if (std::filesystem::exists(path)) files.push_back({path, iACD_ReadDWG15File});
    }
    files.push_back({TablesDrawing("AC1012"), iACD_ReadDWG13File});
    files.push_back({TablesDrawing("AC1014"), iACD_ReadDWG13File});
    files.push_back({TablesDrawing("AC1015"), iACD_ReadDWG15File});
    if (std::filesystem::exists("/usr/share/z88/b16_n.dwg")) files.push_back({"/usr/share/z88/b16_n.dwg", iACD_ReadDWG2004File});
    files.push_back({TablesDrawing("AC1018"), iACD_ReadDWG2004File});
    files.push_back({EntitiesDrawing("AC1018"), iACD_ReadDWG2004File});
    for (const auto& [path, entry] : files) {
        SCOPED_TRACE(path);
        OBJ_Object* layer = NewLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(acdtest::ReadWith(entry, layer, path), 0);
    }
}

// R2004's classes and header: a classes section without a "LAYOUT" class leaves the layouts
// their own type number; "hatch" in lower case is no HATCH; the requested layout decides the
// tile mode (1 tiled, 3 not, none the file's).
TEST_F(DwgImport, R2004ClassesAndTheRequestedLayout) {
    const std::string dxf = acdtest::SharedDir() + "/entities.dxf";
    EntitiesDrawing("AC1018");
    auto make = [&](const std::string& tag, const std::string& options) {
        const std::string dwg = acdtest::SharedDir() + "/entities_AC1018_" + tag + ".dwg";
        EXPECT_EQ(MakeDwg("dxf2dwg AC1018 " + dxf + " " + dwg + " objects entities " + options), "0\n");
        return FileBytes(dwg);
    };
    const Bytes plain = FileBytes(EntitiesDrawing("AC1018"));
    const Bytes renamed = make("renamed", "class-name=LAYOUT:LAYOUTS class-name=HATCH:hatch");
    const Bytes paper = make("paper", "paper");
    // The kinds the classes give the type numbers, and the tile mode, of one read.
    auto read = [&](const Bytes& bytes, int32_t layout, std::set<uint16_t>* kinds) {
        dwgtest::DriverSession d;
        OBJ_Object* layer = nullptr;
        if (layout >= 0) {
            layer = NewLayer();
            ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, layout);
            d.s.targetLayer = layer;
        }
        MemoryFile f(bytes);
        EXPECT_EQ(dwg13_ReadToTables(2, f.handle), 0);
        if (kinds)
            for (uint16_t t = 500; t < 600; ++t) kinds->insert(dwg13_ClassCode(1, t));
        const int16_t tileMode = Dwg15().header.tileMode;
        dwg13_EndDrawing(1);
        d.s.targetLayer = nullptr;
        return tileMode;
    };
    std::set<uint16_t> kinds;
    read(plain, -1, &kinds);
    EXPECT_TRUE(kinds.count(0xFFF3) && kinds.count(0xFFFD));
    kinds.clear();
    read(renamed, -1, &kinds);
    EXPECT_FALSE(kinds.count(0xFFF3));
    EXPECT_FALSE(kinds.count(0xFFFD));
    const struct {
        const Bytes* file;
        int32_t layout;
        int16_t want;
    } rows[] = {{&paper, -1, 0}, {&paper, 1, 1}, {&paper, 3, 0}, {&plain, -1, 1}, {&plain, 3, 0}, {&plain, 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file == &paper ? "TILEMODE 0" : "TILEMODE 1") + " layout " + std::to_string(r.layout));
        EXPECT_EQ(read(*r.file, r.layout, nullptr), r.want);
    }
}

namespace {
// Each of Debian's R2000 drawings of steps 1 to 5 (beside its DXF twin) with its step, traced;
// skipped without z88-data.
void ForEachZ88Step(const std::function<void(const std::string&, int)>& each) {
    if (!std::filesystem::exists("/usr/share/z88/b16step1.dwg")) GTEST_SKIP() << "z88-data is not installed";
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        SCOPED_TRACE(path);
        each(path, k);
    }
}
} // namespace

// The LINE, ARC and CIRCLE entities of Debian's R2000 drawings become the line and arc
// elements the DXF import makes of its twins: as many, and each at the place of one of the
// twin's once both sets are scaled to their own box (the page's fit of the two imports follows
// extents that the twins were saved with apart).
TEST_F(DwgImport, LinesAndArcsAreTheDxfImportsOnTheirBox) {
    ForEachZ88Step([&](const std::string& path, int) {
        struct Shape {
            int cls;
            std::vector<std::pair<double, double>> points;
        };
        auto shapes = [&](int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), const std::string& file) {
            OBJ_Object* layer = NewLayer();
            EXPECT_EQ(acdtest::ReadWith(entry, layer, file), 0);
            std::vector<acdtest::Outline> all;
            EEL_EDTDESC* d = Edit(layer);
            if (d && d->root) acdtest::CollectOutlines(d->root->u.group.first, all, 0);
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& o : all)
                if (o.cls == EEL_CLASS_LINE)
                    for (const MPL_Point& p : o.points)
                        x0 = std::min(x0, double(p.x)), x1 = std::max(x1, double(p.x)), y0 = std::min(y0, double(p.y)),
                        y1 = std::max(y1, double(p.y));
            std::vector<Shape> out;
            const double span = std::max(x1 - x0, y1 - y0);
            for (const auto& o : all) {
                if (o.cls != EEL_CLASS_LINE && o.cls != EEL_CLASS_ARC) continue;
                Shape sh{o.cls, {}};
                for (const MPL_Point& p : o.points) sh.points.push_back({(p.x - x0) / span, (p.y - y0) / span});
                out.push_back(sh);
            }
            return out;
        };
        const auto ours = shapes(iACD_ReadDWG15File, path);
        const auto twin = shapes(iACD_ReadDXFFile, path.substr(0, path.size() - 4) + ".dxf");
        EXPECT_GE(ours.size(), 20u);
        EXPECT_EQ(ours.size(), twin.size());
        size_t found = 0;
        for (const auto& o : ours)
            for (const auto& t : twin) {
                bool near = t.cls == o.cls && t.points.size() == o.points.size();
                for (size_t i = 0; near && i < o.points.size(); ++i)
                    near = std::abs(t.points[i].first - o.points[i].first) < 1e-6 &&
                           std::abs(t.points[i].second - o.points[i].second) < 1e-6;
                if (near) {
                    ++found;
                    break;
                }
            }
        EXPECT_EQ(found, ours.size());
    });
}

// Without a layout asked for, Debian's R2000 drawings (saved in their layout) load that layout
// as the DXF import loads their twins: the same element tree, element for element, the sheet
// and its viewport group first. The twins were saved with other paper extents ($PEXTMIN,
// $PEXTMAX) and six decimals, so each page has its own fit: through the ratio of the two fits'
// scales our points and text anchors lie within 3 extended work units of the twin's (the page
// is 2e8 wide), each text with the twin's string.
TEST_F(DwgImport, DebiansDrawingsLoadTheirLayoutAsTheDxfImportDoes) {
    ForEachZ88Step([&](const std::string& path, int k) {
        struct Text {
            std::string text;
            MPL_Point anchor;
        };
        // The outlines of every element, and the texts with their anchors, in tree order.
        auto read = [&](int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), const std::string& file, double* scale,
                        std::vector<Text>& texts, double origin[2]) {
            OBJ_Object* l = NewLayer();
            EXPECT_EQ(acdtest::ReadWith(entry, l, file), 0);
            const auto* map = reinterpret_cast<const EflImportInfo*>(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS));
            *scale = map ? map->xScale : 0;
            origin[0] = map ? map->readerBlock[0] : 0;   // the drawing point at the page's origin
            origin[1] = map ? map->readerBlock[1] : 0;
            std::vector<acdtest::Outline> all;
            EEL_EDTDESC* d = Edit(l);
            if (!d || !d->root) return all;
            acdtest::CollectOutlines(d->root->u.group.first, all, 0);
            std::function<void(EEL_OBJECT*)> walk = [&](EEL_OBJECT* e) {
                for (; e; e = e->next) {
                    const uint32_t cls = EGF_GetObjectClass(e);
                    if (cls == EEL_CLASS_TEXT) texts.push_back({e->u.text.text ? e->u.text.text : "", e->u.text.anchor});
                    if (cls == EEL_CLASS_GROUP) walk(e->u.group.first);
                }
            };
            walk(d->root->u.group.first);
            return all;
        };
        double ourScale = 0, twinScale = 0, ourOrigin[2], twinOrigin[2];
        std::vector<Text> ourTexts, twinTexts;
        const auto ours = read(iACD_ReadDWG15File, path, &ourScale, ourTexts, ourOrigin);
        const auto twin = read(iACD_ReadDXFFile, path.substr(0, path.size() - 4) + ".dxf", &twinScale, twinTexts, twinOrigin);
        ASSERT_GT(ourScale, 0);
        ASSERT_GT(twinScale, 0);
        ASSERT_EQ(ours.size(), twin.size());
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours[0].cls, EEL_CLASS_GROUP);   // the viewport's masked group
        const double r = twinScale / ourScale;
        EXPECT_NEAR(r, 1, 2e-6);
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& o = ours[i];
            const auto& t = twin[i];
            ASSERT_EQ(o.cls, t.cls);
            EXPECT_EQ(o.depth, t.depth);
            EXPECT_EQ(o.groupFlags, t.groupFlags);
            ASSERT_EQ(o.points.size(), t.points.size());
            for (size_t p = 0; p < o.points.size(); ++p) {
                EXPECT_NEAR(o.points[p].x * r, t.points[p].x, 3);
                EXPECT_NEAR(o.points[p].y * r, t.points[p].y, 3);
                // Back through our fit into drawing units, then onto the twin's page.
                for (int a = 0; a < 2; ++a) {
                    const double v = a ? o.points[p].y : o.points[p].x, w = a ? t.points[p].y : t.points[p].x;
                    const double d = v / (4096 * ourScale) + ourOrigin[a];
                    const double off = (d - twinOrigin[a]) * twinScale * 4096 - w;
                    lo[a] = std::min(lo[a], off), hi[a] = std::max(hi[a], off);
                }
            }
        }
        // Through each fit's own scale and origin, x lands within 3 units; y moves by one shift
        // common to every element (the twin's drawing sits 0.0065 units lower), spread within 3.
        EXPECT_GE(lo[0], -3);
        EXPECT_LE(hi[0], 3);
        EXPECT_LE(hi[1] - lo[1], 3);
        ASSERT_EQ(ourTexts.size(), twinTexts.size());
        if (k >= 3) EXPECT_GE(ourTexts.size(), 64u);   // steps 3 to 5 number their nodes
        for (size_t i = 0; i < ourTexts.size(); ++i) {
            EXPECT_EQ(ourTexts[i].text, twinTexts[i].text);
            EXPECT_NEAR(ourTexts[i].anchor.x * r, twinTexts[i].anchor.x, 3) << ourTexts[i].text;
            EXPECT_NEAR(ourTexts[i].anchor.y * r, twinTexts[i].anchor.y, 3) << ourTexts[i].text;
        }
    });
}

// TEXT: R2000's data flags 0xFF leave every optional field at its preset; without them each is
// read; R13/R14 read them all in order.
TEST(DwgEntities, TextDataFlags) {
    for (auto [r2000, flags] : {std::pair{0, 0}, std::pair{1, 0xFF}, std::pair{1, 0}}) {
        SCOPED_TRACE(std::to_string(r2000) + " " + std::to_string(flags));
        W w;
        EntityStart(w, r2000, 0x42, 3);
        if (!r2000) {
            w.bd(0), w.rd(10), w.rd(20), w.rd(11), w.rd(21), w.bd(0), w.bd(0), w.bd(1);   // to the extrusion
            w.bd(0), w.bd(0.25), w.bd(0.5), w.bd(2.5), w.bd(0.75), w.text("Hello"), w.bs(2), w.bs(1), w.bs(3);
        } else {
            w.bits(uint32_t(flags), 8);
            if (!(flags & 1)) w.rd(0);
            w.rd(10), w.rd(20);
            if (!(flags & 2)) w.dd(11, 10), w.dd(21, 20);
            w.b(1), w.b(1);
            if (!(flags & 4)) w.rd(0.25);
            if (!(flags & 8)) w.rd(0.5);
            w.rd(2.5);
            if (!(flags & 0x10)) w.rd(0.75);
            w.text("Hello");
            if (!(flags & 0x20)) w.bs(2);
            if (!(flags & 0x40)) w.bs(1);
            if (!(flags & 0x80)) w.bs(3);
        }
        Dwg13State& s = Load(r2000, w, 1, 3);
        ASSERT_EQ((r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)(), 0);
        const auto* t = reinterpret_cast<AcdTextBody*>(s.body);
        const bool all = flags == 0;
        EXPECT_STREQ(t->text, "Hello");
        EXPECT_DOUBLE_EQ(t->insert[0], 10);
        EXPECT_DOUBLE_EQ(t->insert[1], 20);
        EXPECT_DOUBLE_EQ(t->height, 2.5);
        EXPECT_DOUBLE_EQ(t->align[0], all ? 11 : 0);
        EXPECT_DOUBLE_EQ(t->rotation, all ? 0.5 : 0);
        EXPECT_DOUBLE_EQ(t->widthFactor, all ? 0.75 : 1.0);
        EXPECT_EQ(t->hJustify, all ? 1 : 0);
        EXPECT_EQ(t->vJustify, all ? 3 : 0);
        EXPECT_EQ(t->styleIndex, 0);   // no STYLE reference: 0
        // R2000's tail stops before a reference that cannot fit; R13's reads one past the end.
        EXPECT_EQ(s.context.bits.bitPosition, uint32_t(w.used + (r2000 ? 0 : 8)));
    }
}

namespace {

// What the converters were handed during a whole import: each entity's kind, handle and the
// values ezdxf reports for it, and the driver's block names (seen once the blocks are stored).
struct Recorded {
    std::map<std::string, int> counts;               // DXF name -> entities converted
    std::map<std::string, std::vector<double>> values;   // handle -> numbers
    std::map<std::string, std::string> texts;        // handle -> string
    std::set<std::string> blocks;
    std::vector<std::string> order;                  // "KIND handle" in conversion order
    bool full = false;                               // the fields of the made files too
};
Recorded* g_recorded = nullptr;

std::string HandleText(Handle h) {
    char b[24];
    snprintf(b, sizeof b, "%X", h.low);
    return b;
}

int32_t Record(const char* name, AcdEntityHeader* h, AcdEntityBody* body) {
    Recorded& r = *g_recorded;
    if (h->kind == 44) name = "MTEXT";
    if (std::string(name) == "ACIS") name = h->kind == 37 ? "REGION" : h->kind == 39 ? "BODY" : "3DSOLID";
    // The blocks are stored after the viewports are converted.
    const bool viewports = dwg15_GetViewportFlag() || dwg13_GetViewportFlag();
    if (r.blocks.empty() && !viewports)
        for (int32_t i = 0; i < acd::State().blockSlotCount; ++i)
            if (const AcdBlockSlot* slot = acd_GetBlockSlot(i); slot && slot->name[0]) r.blocks.insert(slot->name);
    // Viewports are converted while the viewport flag is set; the later call draws nothing.
    if (std::string(name) == "VIEWPORT" && !viewports) return 0;
    // Attributes are kept aside by their handle: tag, value and place.
    if (std::string(name) == "ATTRIB") {
        const auto* a = static_cast<const AcdAttribBody*>(body);
        r.texts["A " + HandleText(h->handle)] = std::string(a->tag) + "=" + a->value;
        r.values["A " + HandleText(h->handle)] = {a->insert[0], a->insert[1], a->height};
        return 0;
    }
    // A vertex joins the values of its polyline, converted just before it.
    if (std::string(name) == "VERTEX") {
        const auto* p = static_cast<const AcdPolylineVertex*>(body);
        if (!r.order.empty()) {
            std::vector<double>& v = r.values[r.order.back().substr(r.order.back().find(' ') + 1)];
            v.push_back(p->x), v.push_back(p->y), v.push_back(p->bulge);
        }
        return 0;
    }
    ++r.counts[name];
    r.order.push_back(std::string(name) + " " + HandleText(h->handle));
    std::vector<double>& v = r.values[HandleText(h->handle)];
    const std::string n = name;
    if (n == "LINE") {
        const auto* b = static_cast<const AcdLineBody*>(body);
        v.assign(b->start, b->start + 3), v.insert(v.end(), b->end, b->end + 3);
    } else if (n == "ARC") {
        const auto* b = static_cast<const AcdArcBody*>(body);
        v.assign(b->centre, b->centre + 3);
        v.push_back(b->radius), v.push_back(b->startAngle * 180 / M_PI), v.push_back(b->endAngle * 180 / M_PI);
    } else if (n == "POINT") {
        const auto* b = static_cast<const AcdPointBody*>(body);
        v.assign(b->location, b->location + 3);
    } else if (n == "TEXT") {
        const auto* b = static_cast<const AcdTextBody*>(body);
        v = {b->insert[0], b->insert[1], b->height};
        if (r.full) v.push_back(b->rotation * 180 / M_PI), v.push_back(b->insert[2] + h->elevation);
        r.texts[HandleText(h->handle)] = b->text;
    } else if (n == "CIRCLE") {
        const auto* b = static_cast<const AcdCircleBody*>(body);
        v.assign(b->centre, b->centre + 3), v.push_back(b->radius), v.push_back(h->colour);
    } else if (n == "ELLIPSE") {
        const auto* b = static_cast<const AcdEllipseBody*>(body);
        v.assign(b->centre, b->centre + 3), v.insert(v.end(), b->majorAxis, b->majorAxis + 3);
        v.push_back(b->ratio), v.push_back(b->startParam), v.push_back(b->endParam);
    } else if (n == "INSERT") {
        const auto* b = static_cast<const AcdInsertBody*>(body);
        v.assign(b->insertion, b->insertion + 3), v.insert(v.end(), b->scale, b->scale + 3);
        v.push_back(b->rotation * 180 / M_PI);
    } else if (n == "SOLID") {
        const auto* b = static_cast<const AcdTraceBody*>(body);
        for (const auto& c : b->corners) v.push_back(c[0]), v.push_back(c[1]);
    } else if (n == "MTEXT") {
        const auto* b = static_cast<const AcdTextBody*>(body);
        v = {b->insert[0], b->insert[1], b->height, b->rectWidth, double(b->hJustify)};
        r.texts[HandleText(h->handle)] = b->mtext ? b->mtext : "";
    } else if (n == "SPLINE") {
        const auto* b = static_cast<const AcdSplineBody*>(body);
        v = {double(b->fitCount)};
        for (int32_t i = 0; i < b->fitCount && b->fitPoints; ++i) v.insert(v.end(), b->fitPoints[i], b->fitPoints[i] + 3);
    } else if (n == "POLYLINE") {
        v = {double(static_cast<const AcdPolylineBody*>(body)->flags & 1)};
    } else if (n == "HATCH") {
        const auto* b = static_cast<const AcdHatchBody*>(body);
        v = {double(b->pathCount), double(b->solidFill), double(b->defLineCount), b->patternScale};
        for (int32_t i = 0; i < b->pathCount && b->paths; ++i) {
            const AcdHatchPath& p = b->paths[i];
            v.push_back(p.pathFlags);
            const AcdHatchEdge* g = p.edges;
            if (g && (p.pathFlags & 2))
                for (int32_t k = 0; k < g->u.polyline.vertexCount; ++k)
                    v.push_back(g->u.polyline.vertices[k].x), v.push_back(g->u.polyline.vertices[k].y), v.push_back(g->u.polyline.vertices[k].bulge);
            else
                for (int32_t k = 0; g && k < p.edgeCount; ++k) v.push_back(g[k].edgeType);
        }
    } else if (n == "LWPOLYLINE") {
        const auto* b = static_cast<const AcdLwPolylineBody*>(body);
        v = {double(b->count), double(b->flags)};
        for (int32_t i = 0; i < b->count && b->vertices; ++i)
            v.push_back(b->vertices[i].x), v.push_back(b->vertices[i].y), v.push_back(b->vertices[i].bulge);
    } else if (n == "DIMENSION") {
        const auto* b = static_cast<const AcdDimensionBody*>(body);
        v.assign(b->definition, b->definition + 3), v.insert(v.end(), b->definition2, b->definition2 + 3);
    } else if (n == "LEADER") {
        const auto* b = static_cast<const AcdLeaderBody*>(body);
        v = {double(b->vertexCount)};
        for (int32_t i = 0; i < b->vertexCount && b->vertices; ++i) v.insert(v.end(), b->vertices[i], b->vertices[i] + 3);
    } else if (n == "MLINE") {
        v = {double(static_cast<const AcdMlineBody*>(body)->vertexCount)};
    } else if (n == "VIEWPORT") {
        const auto* b = static_cast<const AcdViewportBody*>(body);
        v = {b->centre[0], b->centre[1], b->width, b->height, b->viewCentre[0], b->viewCentre[1], double(b->frozenCount)};
        r.texts["ID " + HandleText(h->handle)] = std::to_string(b->id);
    } else if (n == "REGION" || n == "3DSOLID" || n == "BODY") {
        const auto* list = static_cast<const AcdChunkList*>(body);
        v = {double(list->count)};
        if (list->count > 0 && list->chunks[0]->bytes)
            r.texts[HandleText(h->handle)] = std::string(reinterpret_cast<const char*>(list->chunks[0]->bytes), list->chunks[0]->byteCount);
    } else if (n == "TOLERANCE") {
        const auto* b = static_cast<const AcdToleranceBody*>(body);
        v.assign(b->insert, b->insert + 3);
        r.texts[HandleText(h->handle)] = b->text;
    } else if (n == "IMAGE") {
        const auto* b = static_cast<const AcdImageBody*>(body);
        v.assign(b->insertion, b->insertion + 3), v.push_back(b->pixelWidth), v.push_back(b->pixelHeight);
        // The TIFF the drawing carries for it, by its size.
        const AcdDriverState& s = acd::State();
        OBJ_Object *raster = nullptr, *file = nullptr;
        FLR_StatusRecord st{};
        if (b->imageDefIndex >= 0 && b->imageDefIndex < s.imageDefCount && s.imageDefs &&
            acd_FindEmbeddedRaster(s.imageDefs[b->imageDefIndex].handle, &raster) == 0 && raster &&
            FLR_Open(raster, FLR_READ | FLR_RANDOM, &file) == 0) {
            if (FLR_Stat(file, &st) == 0) r.texts["R " + HandleText(h->handle)] = std::to_string(st.size);
            FLR_Close(file);
        }
    }
    if (r.full && n == "LINE") v.push_back(h->layerIndex);
    return 0;
}

template <int Id> int32_t RecordAs(AcdEntityHeader* h, AcdEntityBody* b, int32_t*, int32_t) {
    static const char* names[] = {"LINE", "ARC", "CIRCLE", "POINT", "TEXT", "VIEWPORT", "ELLIPSE", "INSERT", "LWPOLYLINE", "SOLID", "SPLINE", "HATCH", "POLYLINE", "VERTEX", "ATTRIB", "DIMENSION", "LEADER", "MLINE", "TOLERANCE", "IMAGE", "ACIS"};
    return Record(names[Id], h, b);
}

} // namespace

namespace {

bool HaveGdal() { return system("command -v ogrinfo >/dev/null 2>&1") == 0; }


// GDAL's CAD driver's features of a DWG by kind ("LINE", ...: its geometry type less "CAD").
std::map<std::string, int> GdalKinds(const std::string& path, std::vector<std::string>* lines = nullptr) {
    std::istringstream ogr(Shell("ogrinfo -ro -al '" + path + "' 2>/dev/null | grep -E 'cadgeom_type \\(String\\) = |^  LINESTRING'"));
    std::map<std::string, int> kinds;
    for (std::string line; std::getline(ogr, line);) {
        if (line.rfind("  LINESTRING", 0) == 0) {
            if (lines) lines->push_back(line.substr(2));
            continue;
        }
        std::string name = line.substr(line.find("= CAD") + 5);
        for (char& c : name) c = char(toupper(static_cast<unsigned char>(c)));
        ++kinds[name];
    }
    return kinds;
}

} // namespace

// Debian's R2000 drawings import with result 0; the converters receive as many entities of each
// kind as ezdxf reads from the DXF twins' model and paper space (and LibreDWG from the DWG),
// each LINE, ARC, POINT and TEXT (matched by handle) with ezdxf's coordinates, radius, angles,
// height and string, and the driver's blocks are ezdxf's.
TEST_F(DwgImport, DebiansDrawingsHandTheConvertersEzdxfsEntities) {
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "z88-data is not installed";
        SCOPED_TRACE(path);
        const std::string twin = path.substr(0, path.size() - 4) + ".dxf";
        std::istringstream ez(Shell("/usr/bin/python3 -c \"\nimport ezdxf, math\nd = ezdxf.readfile('" + twin +
                                    "')\nfor b in d.blocks:\n    print('B', b.name)\n"
                                    "for e in list(d.modelspace()) + list(d.layout()):\n"
                                    "    t = e.dxftype(); x = e.dxf\n"
                                    "    if t == 'LINE': v = list(x.start) + list(x.end)\n"
                                    "    elif t == 'ARC': v = list(x.center) + [x.radius, x.start_angle, x.end_angle]\n"
                                    "    elif t == 'POINT': v = list(x.location)\n"
                                    "    elif t == 'TEXT': v = [x.insert[0], x.insert[1], x.height]\n"
                                    "    else: v = []\n"
                                    "    print('E', t, x.handle, ' '.join(repr(float(a)) for a in v))\n"
                                    "    if t == 'TEXT': print('T', x.handle, x.text)\n\""));
        Recorded want, got;
        for (std::string line; std::getline(ez, line);) {
            std::istringstream f(line);
            std::string tag, a, b;
            f >> tag >> a;
            if (tag == "B") {
                if (Lower(a) != "*model_space" && Lower(a) != "*paper_space") want.blocks.insert(a);
            } else if (tag == "E") {
                f >> b;
                ++want.counts[a];
                std::vector<double>& v = want.values[b];
                for (double d; f >> d;) v.push_back(d);
            } else if (tag == "T") {
                std::getline(f >> std::ws, b);
                want.texts[a] = b;
            }
        }
        ASSERT_FALSE(want.counts.empty());
        // ezdxf makes the dimension arrow blocks itself on loading: only the blocks the twin
        // holds are the drawing's.
        const std::string twinText = Shell("cat " + twin);
        for (auto it = want.blocks.begin(); it != want.blocks.end();)
            it = twinText.find("\n" + *it + "\n") == std::string::npos && twinText.find("\n" + *it + "\r\n") == std::string::npos
                     ? want.blocks.erase(it) : std::next(it);
        AcdConverter* table = acd::Converters();
        table[ACD_CV_LINE] = RecordAs<0>, table[ACD_CV_ARC] = RecordAs<1>, table[ACD_CV_CIRCLE] = RecordAs<2>;
        table[ACD_CV_POINT] = RecordAs<3>, table[ACD_CV_TEXT] = RecordAs<4>, table[ACD_CV_VIEWPORT] = RecordAs<5>;
        g_recorded = &got;
        OBJ_Object* layer = NewLayer();
        // Page 2 asks for the first paper-space layout, whose viewports are converted.
        ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, 2);
        EXPECT_EQ(acdtest::ReadWith(iACD_ReadDWG15File, layer, path), 0);
        acd::ResetConverters();
        g_recorded = nullptr;
        EXPECT_EQ(got.counts, want.counts);
        // LibreDWG's entities of both spaces, by kind (the peer writes beside a copy).
        const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
        if (!peer.empty()) {
            const std::string copy = acdtest::SharedDir() + "/z88_" + std::to_string(k) + ".dwg";
            std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
            const std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + copy + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(copy + ".entities");
            std::map<std::string, int> lib;
            for (std::string kind, handle; in >> kind >> handle;) ++lib[kind];
            EXPECT_EQ(lib, want.counts);
        }
        // GDAL's CAD driver reads the model space's geometry of the DWG itself.
        if (HaveGdal()) {
            std::map<std::string, int> ours = got.counts;
            ours.erase("VIEWPORT");
            EXPECT_EQ(ours, GdalKinds(path));
        }
        std::set<std::string> blocks;
        for (const std::string& b : got.blocks)
            if (Lower(b) != "*model_space" && Lower(b) != "*paper_space") blocks.insert(b);
        EXPECT_EQ(blocks, want.blocks);
        for (const auto& [handle, v] : want.values) {
            if (v.empty()) continue;
            const auto at = got.values.find(handle);
            ASSERT_NE(at, got.values.end()) << handle;
            ASSERT_EQ(at->second.size(), v.size()) << handle;
            for (size_t i = 0; i < v.size(); ++i)
                // The twins hold six decimals: within those, and 1e-9 relative beyond.
                EXPECT_NEAR(at->second[i], v[i], 5e-7 + 1e-9 * std::abs(v[i])) << handle << " " << i;
        }
        for (const auto& [handle, t] : want.texts) EXPECT_EQ(got.texts[handle], t) << handle;
    }
}

namespace {

void InstallRecorders() {
    AcdConverter* table = acd::Converters();
    table[ACD_CV_LINE] = RecordAs<0>, table[ACD_CV_ARC] = RecordAs<1>, table[ACD_CV_CIRCLE] = RecordAs<2>;
    table[ACD_CV_POINT] = RecordAs<3>, table[ACD_CV_TEXT] = RecordAs<4>, table[ACD_CV_VIEWPORT] = RecordAs<5>;
    table[ACD_CV_ELLIPSE] = RecordAs<6>, table[ACD_CV_INSERT] = RecordAs<7>, table[ACD_CV_LWPOLYLINE] = RecordAs<8>;
    table[ACD_CV_SOLID] = RecordAs<9>, table[ACD_CV_SPLINE] = RecordAs<10>, table[ACD_CV_HATCH] = RecordAs<11>;
    table[ACD_CV_POLYLINE] = RecordAs<12>, table[ACD_CV_VERTEX] = RecordAs<13>, table[ACD_CV_ATTRIB] = RecordAs<14>;
    table[ACD_CV_DIMENSION] = RecordAs<15>, table[ACD_CV_LEADER] = RecordAs<16>, table[ACD_CV_MLINE] = RecordAs<17>;
    table[ACD_CV_TOLERANCE] = RecordAs<18>, table[ACD_CV_IMAGE] = RecordAs<19>, table[ACD_CV_ACIS] = RecordAs<20>;
    table[ACD_CV_SEQEND] = nullptr;
}

void DwgImport::ReadRecorded(int32_t (*entry)(OBJ_Object*, FLR_FileSpec*, OBJ_Object*), const std::string& file, Recorded& got,
                         int32_t page) {
    InstallRecorders();
    g_recorded = &got;
    OBJ_Object* layer = NewLayer();
    if (page) ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, page);
    EXPECT_EQ(acdtest::ReadWith(entry, layer, file), 0);
    acd::ResetConverters();
    g_recorded = nullptr;
}
void DwgImport::ExpectEzdxfValues(const std::vector<std::string>& ez, Recorded& want, Recorded& got) {
    for (const std::string& e : ez) {
        const std::string handle = e.substr(e.find(' ') + 1);
        const std::vector<double>& v = want.values[handle];
        const std::vector<double>& g = got.values[handle];
        ASSERT_EQ(g.size(), v.size()) << e;
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(g[i], v[i], 1e-9 * std::max(1.0, std::abs(v[i]))) << e << " " << i;
    }
    for (const auto& [handle, t] : want.texts) EXPECT_EQ(got.texts[handle], t) << handle;
}

// ezdxf's model space of the made drawing: "KIND handle" in order and each entity's numbers as
// the recorder keeps them (layer by its table index).
std::vector<std::string> EzdxfEntities(const std::string& dxf, Recorded& want, std::vector<std::string>* drawn = nullptr) {
    std::istringstream ez(Shell("/usr/bin/python3 -c \"\nimport ezdxf, math\nd = ezdxf.readfile('" + dxf +
                                "')\nlayers = [l.dxf.name for l in d.layers]\n"
                                "for e in d.modelspace():\n"
                                "    t = e.dxftype(); x = e.dxf\n"
                                "    if t == 'LINE': v = list(x.start) + list(x.end) + [layers.index(x.layer)]\n"
                                "    elif t == 'ARC': v = list(x.center) + [x.radius, x.start_angle, x.end_angle]\n"
                                "    elif t == 'CIRCLE': v = list(x.center) + [x.radius, x.get('color', 256)]\n"
                                "    elif t == 'POINT': v = list(x.location)\n"
                                "    elif t == 'ELLIPSE': v = list(x.center) + list(x.major_axis) + [x.ratio, x.start_param, x.end_param]\n"
                                "    elif t == 'TEXT': v = [x.insert[0], x.insert[1], x.height, x.get('rotation', 0), x.insert[2]]\n"
                                "    elif t == 'INSERT': v = list(x.insert) + [x.get('xscale', 1), x.get('yscale', 1), x.get('zscale', 1), x.get('rotation', 0)]\n"
                                "    elif t == 'SOLID': v = [c for i in range(4) for c in list(x.get('vtx%d' % i))[:2]]\n"
                                "    elif t == 'MTEXT': v = [x.insert[0], x.insert[1], x.char_height, x.width, x.attachment_point]\n"
                                "    elif t == 'SPLINE': v = [len(e.fit_points)] + [c for p in e.fit_points for c in p]\n"
                                "    elif t == 'POLYLINE': v = [x.flags & 1] + [c for p in e.vertices for c in (p.dxf.location[0], p.dxf.location[1], p.dxf.get('bulge', 0))]\n"
                                "    elif t == 'HATCH':\n"
                                "        v = [len(e.paths), x.solid_fill, len(e.pattern.lines) if e.pattern and not x.solid_fill else 0, x.get('pattern_scale', 1) if not x.solid_fill else 0]\n"
                                "        for p in e.paths:\n"
                                "            v.append(p.path_type_flags)\n"
                                "            v += [c for q in p.vertices for c in q] if p.path_type_flags & 2 else [{'LineEdge': 1, 'ArcEdge': 2, 'EllipseEdge': 3, 'SplineEdge': 4}[type(g).__name__] for g in p.edges]\n"
                                "    elif t == 'LWPOLYLINE':\n"
                                "        p = list(e.get_points('xyb')); v = [len(p), 1 if e.closed else 0] + [c for q in p for c in q]\n"
                                "    elif t == 'DIMENSION': v = list(x.defpoint) + list(x.get('defpoint2', (0, 0, 0)))\n"
                                "    elif t == 'LEADER': v = [len(e.vertices)] + [c for p in e.vertices for c in p]\n"
                                "    elif t == 'MLINE': v = [len(e.vertices)]\n"
                                "    elif t == 'TOLERANCE': v = list(x.insert)\n"
                                "    elif t == '3DSOLID': v = [1]\n"
                                "    elif t == 'IMAGE': v = list(x.insert) + [x.image_size[0], x.image_size[1]]\n"
                                "    else: v = []\n"
                                "    print('E', t, x.handle, ' '.join(repr(float(a)) for a in v))\n"
                                "    if t == 'TEXT': print('T', x.handle, x.text)\n"
                                "    if t == 'MTEXT': print('T', x.handle, e.text)\n"
                                "    if t == 'TOLERANCE': print('T', x.handle, x.content)\n"
                                "    if t == '3DSOLID': print('S', x.handle, (chr(10).join(e.sat) + chr(10)).encode().hex())\n"
                                "    if t == 'INSERT':\n"
                                "        for a in e.attribs: print('A', a.dxf.handle, a.dxf.insert[0], a.dxf.insert[1], a.dxf.height, a.dxf.tag + '=' + a.dxf.text)\n"
                                "for e in d.modelspace().entities_in_redraw_order(): print('R', e.dxftype(), e.dxf.handle)\n\""));
    std::vector<std::string> order;
    for (std::string line; std::getline(ez, line);) {
        std::istringstream f(line);
        std::string tag, a, b;
        f >> tag >> a >> b;
        if (tag == "R" && drawn) drawn->push_back(a + " " + b);
        if (tag == "A") {
            std::vector<double>& v = want.values["A " + a];
            v.push_back(std::stod(b));
            double d;
            f >> d, v.push_back(d), f >> d, v.push_back(d);
            std::string text;
            std::getline(f >> std::ws, text);
            want.texts["A " + a] = text;
        }
        if (tag == "E") {
            order.push_back(a + " " + b);
            std::vector<double>& v = want.values[b];
            for (double d; f >> d;) v.push_back(d);
        } else if (tag == "S") {
            // The SAT text as hexadecimal pairs.
            std::string text;
            for (size_t k = 0; k + 1 < b.size(); k += 2) text += char(std::stoi(b.substr(k, 2), nullptr, 16));
            want.texts[a] = text;
        } else if (tag == "T") {
            std::string rest;
            if (std::getline(f >> std::ws, rest) && !rest.empty()) b += " " + rest;
            want.texts[a] = b;
        }
    }
    return order;
}

} // namespace

// dwgmake.py's R13, R14 and R2000 entities of an ezdxf drawing: LibreDWG reads each file with
// ezdxf's model space (kinds and handles); the converters are handed those entities in ezdxf's
// draw order (a SORTENTSTABLE reverses two) with ezdxf's values; and the layer's elements are those the DXF import makes of the
// source (R13 has no light-weight polylines: the writer leaves them out).
TEST_F(DwgImport, DwgmakeEntitiesOfEachReleaseReachTheConverters) {
    const std::string dxf = acdtest::SharedDir() + "/entities.dxf";
    ASSERT_EQ(MakeDwg("entities " + dxf), "0\n");
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    for (const char* release : {"AC1012", "AC1014", "AC1015"}) {
        SCOPED_TRACE(release);
        const std::string dwg = acdtest::SharedDir() + "/entities_" + release + ".dwg";
        ASSERT_EQ(MakeDwg("dxf2dwg " + std::string(release) + " " + dxf + " " + dwg + " objects entities"), "0\n");
        Recorded want, got;
        got.full = true;
        std::vector<std::string> drawn;
        std::vector<std::string> ez = EzdxfEntities(dxf, want, &drawn);
        auto noLw = [](const std::string& e) { return e.rfind("LWPOLYLINE", 0) == 0; };
        if (std::string(release) == "AC1012") {
            ez.erase(std::remove_if(ez.begin(), ez.end(), noLw), ez.end());
            drawn.erase(std::remove_if(drawn.begin(), drawn.end(), noLw), drawn.end());
        }
        ASSERT_NE(drawn, ez);   // the SORTENTSTABLE reverses the first two
        ASSERT_GE(ez.size(), 10u);
        if (!peer.empty()) {
            std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + dwg + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(dwg + ".entities");
            std::vector<std::string> lib;
            std::set<std::string> attribs, wantAttribs;
            for (std::string kind, handle; in >> kind >> handle;) {
                // The peer lists an insert's attributes after it; ezdxf keeps them with the insert.
                if (kind == "ATTRIB") attribs.insert("A " + handle);
                else lib.push_back((kind == "POLYLINE2D" ? "POLYLINE" : kind) + " " + handle);
            }
            for (const auto& [key, v] : want.values)
                if (key.rfind("A ", 0) == 0) wantAttribs.insert(key);
            EXPECT_EQ(lib, ez);
            EXPECT_EQ(attribs, wantAttribs);
        }
        const bool r2000 = std::string(release) == "AC1015";
        std::vector<std::string> gdalLines;
        if (r2000 && HaveGdal()) {
            // GDAL's CAD driver (R2000 only) puts a block's entities in place of each insert and
            // has no features for hatches, old-style polylines and attributes: ezdxf's model
            // space counted so are its features.
            std::istringstream walk(Shell("/usr/bin/python3 -c \"\nimport ezdxf\nd = ezdxf.readfile('" + dxf +
                                          "')\ndef walk(es):\n    for e in es:\n        t = e.dxftype()\n"
                                          "        if t == 'INSERT': walk(d.blocks[e.dxf.name])\n"
                                          "        elif t not in ('HATCH', 'POLYLINE', 'ATTRIB'): print(t)\n"
                                          "walk(d.modelspace())\n\""));
            std::map<std::string, int> expect;
            for (std::string kind; walk >> kind;) ++expect[kind];
            EXPECT_EQ(GdalKinds(dwg, &gdalLines), expect);
        }
        ReadRecorded(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg, got);
        EXPECT_EQ(got.order, drawn);   // in draw order
        // The named blocks the driver holds are ezdxf's block records and LibreDWG's.
        auto named = [](std::istream& in) {
            std::set<std::string> out;
            for (std::string line; std::getline(in, line);) {
                const std::string name = line.substr(0, line.find('\t'));
                if (!name.empty() && Lower(name) != "*model_space" && Lower(name) != "*paper_space") out.insert(name);
            }
            return out;
        };
        std::istringstream ezBlocks(Shell("/usr/bin/python3 -c \"\nimport ezdxf\nfor b in ezdxf.readfile('" + dxf +
                                          "').block_records: print(b.dxf.name)\n\""));
        const std::set<std::string> wantBlocks = named(ezBlocks);
        ASSERT_TRUE(wantBlocks.count("TEN") && wantBlocks.count("TAGGED"));
        std::set<std::string> gotBlocks;
        for (const std::string& b : got.blocks)
            if (Lower(b) != "*model_space" && Lower(b) != "*paper_space") gotBlocks.insert(b);
        EXPECT_EQ(gotBlocks, wantBlocks);
        if (!peer.empty()) {
            std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs blocks '" + dwg + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(dwg + ".blocks");
            EXPECT_EQ(named(in), wantBlocks);
        }
        ExpectEzdxfValues(ez, want, got);
        // Each model-space line we convert is one of GDAL's line strings (x and y: GDAL leaves
        // the z of a flat line unset).
        for (const std::string& e : ez) {
            if (gdalLines.empty() || e.rfind("LINE ", 0) != 0) continue;
            const std::vector<double>& g = got.values[e.substr(5)];
            ASSERT_GE(g.size(), 6u) << e;
            bool found = false;
            for (const std::string& l : gdalLines) {
                double p[6];
                if (sscanf(l.c_str(), "LINESTRING Z (%lf %lf %lf,%lf %lf %lf)", p, p + 1, p + 2, p + 3, p + 4, p + 5) == 6 &&
                    std::abs(p[0] - g[0]) < 1e-9 && std::abs(p[1] - g[1]) < 1e-9 && std::abs(p[3] - g[3]) < 1e-9 &&
                    std::abs(p[4] - g[4]) < 1e-9)
                    found = true;
            }
            EXPECT_TRUE(found) << e;
        }
        for (const auto& [key, v] : want.values)
            if (key.rfind("A ", 0) == 0) {
                ASSERT_EQ(got.values[key].size(), v.size()) << key;
                for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(got.values[key][i], v[i], 1e-9 * std::max(1.0, std::abs(v[i]))) << key;
            }
        // The elements of a whole import of each, against the DXF import of the source (whose
        // fit-point spline, written without control points, both imports draw).
        if (std::string(release) != "AC1012")
            EXPECT_EQ(ElementClasses(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg),
                      ElementClasses(iACD_ReadDXFFile, dxf));
    }
}

// dwgmake.py's R13, R14 and R2000 files of the polyline forms, an array insert, the seven
// dimensions, a hatch of ellipse and spline edges, a tolerance, a 3DSOLID (its SAT text to
// the byte), an image, a leader and a multiline: LibreDWG reads each with ezdxf's model space
// (its converter has no type for meshes, polyface meshes and array inserts: those are among
// the objects it reads), the converters are handed ezdxf's entities with its values (the
// image with the TIFF an extended record carries), and a whole import gives the DXF import's
// elements.
TEST_F(DwgImport, DwgmakeListsAndDimensionsOfEachReleaseReachTheConverters) {
    const std::string dxf = acdtest::SharedDir() + "/lists.dxf";
    ASSERT_EQ(MakeDwg("lists " + dxf), "0\n");
    // The image's picture beside the drawings.
    ASSERT_EQ(std::system(("convert -size 64x48 xc:red '" + acdtest::SharedDir() + "/picture.png'").c_str()), 0);
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    std::istringstream raster(Shell("/usr/bin/python3 -c \"\nimport ezdxf\nd = ezdxf.readfile('" + dxf +
                                    "')\nr = d.rootdict['RASTERDWG']['picture.png']\n"
                                    "print(d.modelspace().query('IMAGE')[0].dxf.handle, sum(len(v) for c, v in r.tags if c == 310))\""));
    std::string image, tiff;
    raster >> image >> tiff;
    ASSERT_FALSE(tiff.empty());
    for (const char* release : {"AC1012", "AC1014", "AC1015"}) {
        SCOPED_TRACE(release);
        const bool r2000 = std::string(release) == "AC1015";
        const std::string dwg = acdtest::SharedDir() + "/lists_" + release + ".dwg";
        ASSERT_EQ(MakeDwg("dxf2dwg " + std::string(release) + " " + dxf + " " + dwg + " objects entities"), "0\n");
        Recorded want, got;
        got.full = true;
        std::vector<std::string> ez = EzdxfEntities(dxf, want);
        ASSERT_EQ(ez.size(), 17u);
        if (!peer.empty()) {
            std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + dwg + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(dwg + ".entities");
            std::vector<std::string> lib, listed;
            for (std::string kind, handle; in >> kind >> handle;)
                lib.push_back((kind == "POLYLINE3D" ? "POLYLINE" : kind) + " " + handle);
            const std::vector<std::vector<uint64_t>> handles = libredwgtest::MapHandles(peer, {dwg});
            const std::set<uint64_t> read(handles[0].begin(), handles[0].end());
            for (const std::string& e : ez) {
                const std::string handle = e.substr(e.find(' ') + 1);
                const uint64_t value = std::stoull(handle, nullptr, 16);
                // The 3D polyline is the first polyline; the mesh, the polyface mesh and the
                // array insert come next.
                const bool untyped = (e.rfind("POLYLINE", 0) == 0 && e != ez[0]) || e.rfind("INSERT", 0) == 0;
                if (untyped) EXPECT_TRUE(read.count(value)) << e;
                else listed.push_back(e);
            }
            EXPECT_EQ(lib, listed);
        }
        ReadRecorded(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg, got);
        EXPECT_EQ(got.order, ez);
        ExpectEzdxfValues(ez, want, got);
        // The image's TIFF comes out of the extended record the RASTERDWG dictionary names.
        EXPECT_EQ(got.texts["R " + image], tiff);
        // The elements of a whole import, against the DXF import of the source.
        EXPECT_EQ(ElementClasses(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg), ElementClasses(iACD_ReadDXFFile, dxf));
    }
}

// dwgmake.py's R13, R14 and R2000 layout of three viewports (the layout's own among them, one
// freezing a layer) and a line on the sheet, the same with the main viewport second between
// two lines, and with it first but drawn second by the sheet's draw order table: LibreDWG reads
// the spaces with ezdxf's entities; asked for the layout, the reader converts each viewport
// ezdxf holds with its centre, size, view centre and frozen layers, in the layout's draw order,
// numbered with ezdxf's main viewport as 1, and the sheet's lines.
TEST_F(DwgImport, DwgmakePaperSpaceViewportsReachTheConverters) {
    struct Drawing {
        std::vector<std::string> all, viewports, drawn, sorts;
        std::map<std::string, std::vector<double>> want;
        std::string main;
    };
    auto ezdxfReading = [](const std::string& dxf) {
        Drawing d;
        std::istringstream ez(Shell("/usr/bin/python3 -c \"\nimport ezdxf\nd = ezdxf.readfile('" + dxf +
                                    "')\nfor e in d.modelspace(): print('M', e.dxftype(), e.dxf.handle)\n"
                                    "for e in d.layout('Layout1'):\n"
                                    "    x = e.dxf\n"
                                    "    print('P', e.dxftype(), x.handle)\n"
                                    "    if e.dxftype() == 'VIEWPORT': print('V', x.handle, x.center[0], x.center[1], x.width, x.height, "
                                    "x.view_center_point[0], x.view_center_point[1], len(e.frozen_layers))\n"
                                    "    if e.dxftype() == 'VIEWPORT' and x.id == 1: print('I', x.handle)\n"
                                    "for h, s in d.layout('Layout1').get_redraw_order(): print('S', h, s)\n"
                                    "for e in d.layout('Layout1').entities_in_redraw_order():\n"
                                    "    if e.dxftype() == 'VIEWPORT': print('D', e.dxf.handle)\n\""));
        for (std::string line; std::getline(ez, line);) {
            std::istringstream f(line);
            std::string tag, a, b;
            f >> tag >> a;
            if (tag == "I") {
                d.main = a;
                continue;
            }
            if (tag == "S") {
                f >> b;
                d.sorts.push_back(a + " " + b);
                continue;
            }
            if (tag == "D") {
                d.drawn.push_back("VIEWPORT " + a);
                continue;
            }
            if (tag == "V") {
                for (double v; f >> v;) d.want[a].push_back(v);
                continue;
            }
            f >> b;
            d.all.push_back(a + " " + b);
            if (a == "VIEWPORT") d.viewports.push_back(a + " " + b);
        }
        return d;
    };
    const std::string first = acdtest::SharedDir() + "/viewports.dxf";
    ASSERT_EQ(MakeDwg("viewports " + first), "0\n");
    const std::string second = acdtest::SharedDir() + "/viewports-second.dxf";
    ASSERT_EQ(MakeDwg("viewports " + second + " second"), "0\n");
    const std::string drawn = acdtest::SharedDir() + "/viewports-drawn.dxf";
    ASSERT_EQ(MakeDwg("viewports " + drawn + " drawn"), "0\n");
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    // R13 and R14 keep the view in the viewport's extended data (and a viewport entity header
    // for each viewport, the header variables naming the main one's), R2000 in its fields. R2000
    // takes the main viewport from the first viewport among the sheet block's references, which
    // are its first and last entity: in the second drawing neither is a viewport, so R2000 has
    // no main viewport there (numbers 1, 2, 3) where ezdxf and LibreDWG name the second. The
    // third drawing's sheet begins with the main viewport, drawn second of the three.
    const std::vector<std::string> mainFirst{"1", "2", "3"}, mainSecond{"2", "1", "4"};
    const struct {
        const char* release;
        const std::string& dxf;
        int lines;
        const std::vector<std::string>& numbers;
        bool ezdxfMain;
        bool drawOrder;   // converted in the draw order table's order, not the sheet's
    } rows[] = {{"AC1012", first, 2, mainFirst, true, false},   {"AC1014", first, 2, mainFirst, true, false},
                {"AC1015", first, 2, mainFirst, true, false},   {"AC1012", second, 3, mainSecond, true, false},
                {"AC1014", second, 3, mainSecond, true, false}, {"AC1015", second, 3, mainFirst, false, false},
                {"AC1012", drawn, 3, mainSecond, true, true},   {"AC1014", drawn, 3, mainSecond, true, true},
                {"AC1015", drawn, 3, mainSecond, true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.release) + " " + row.dxf);
        const bool r2000 = std::string(row.release) == "AC1015";
        const Drawing ez = ezdxfReading(row.dxf);
        ASSERT_EQ(ez.viewports.size(), 3u);
        const std::string dwg = row.dxf.substr(0, row.dxf.size() - 4) + "_" + row.release + ".dwg";
        ASSERT_EQ(MakeDwg("dxf2dwg " + std::string(row.release) + " " + row.dxf + " " + dwg + " objects entities"), "0\n");
        if (!peer.empty()) {
            std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs entities '" + dwg + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream in(dwg + ".entities");
            std::vector<std::string> lib;
            for (std::string kind, handle; in >> kind >> handle;) lib.push_back(kind + " " + handle);
            EXPECT_EQ(lib, ez.all);
            // LibreDWG's DXF of the R2000 drawing holds ezdxf's draw order pairs (entity, sort
            // handle); of R13 and R14 it writes no draw order table.
            if (r2000 && row.drawOrder) {
                cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs dxf '" + dwg + "' >/dev/null 2>&1";
                ASSERT_EQ(std::system(cmd.c_str()), 0);
                std::ifstream written(dwg + ".dxf");
                std::vector<std::string> pairs;
                bool inTable = false;
                std::string entity;
                for (std::string code, value; std::getline(written, code) && std::getline(written, value);) {
                    for (std::string* t : {&code, &value}) {
                        t->erase(0, t->find_first_not_of(' '));
                        t->erase(t->find_last_not_of(" \r") + 1);
                    }
                    if (code == "0") inTable = value == "SORTENTSTABLE";
                    else if (inTable && code == "331") entity = value;
                    else if (inTable && code == "5" && !entity.empty()) pairs.push_back(entity + " " + value), entity.clear();
                }
                EXPECT_EQ(pairs, ez.sorts);
            }
        }
        Recorded got;
        // R2000 asked for the layout; R13 and R14 in the space the file's tile mode names (a
        // second page there is the other space).
        ReadRecorded(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg, got, r2000 ? 2 : 0);
        std::vector<std::string> converted;
        for (const std::string& o : got.order)
            if (o.rfind("VIEWPORT", 0) == 0) converted.push_back(o);
        EXPECT_EQ(converted, row.drawOrder ? ez.drawn : ez.viewports);
        std::vector<std::string> numbers;
        for (const std::string& o : converted) {
            const std::string handle = o.substr(o.find(' ') + 1);
            numbers.push_back(got.texts["ID " + handle]);
            if (handle == ez.main && row.ezdxfMain) EXPECT_EQ(numbers.back(), "1");
        }
        EXPECT_EQ(numbers, row.numbers);
        for (const auto& [handle, ezv] : ez.want) {
            const std::vector<double>& g = got.values[handle];
            std::vector<double> v = ezv;
            // The viewport numbered 1 in place of ezdxf's main one has its centre and view
            // centre exchanged (the paper is not larger than it).
            if (!row.ezdxfMain && got.texts["ID " + handle] == "1" && v.size() > 5)
                std::swap(v[0], v[4]), std::swap(v[1], v[5]);
            ASSERT_EQ(g.size(), v.size()) << handle;
            for (size_t i = 0; i < v.size(); ++i)
                EXPECT_NEAR(g[i], v[i], 1e-9 * std::max(1.0, std::abs(v[i]))) << handle << " " << i;
        }
        EXPECT_EQ(got.counts["LINE"], row.lines);
        // The whole import, no layout asked for, makes the DXF import's elements of the source:
        // the circle on HIDDEN in the viewports that do not freeze it only.
        if (row.ezdxfMain)
            EXPECT_EQ(ElementClasses(r2000 ? iACD_ReadDWG15File : iACD_ReadDWG13File, dwg),
                      ElementClasses(iACD_ReadDXFFile, row.dxf));
    }
}
