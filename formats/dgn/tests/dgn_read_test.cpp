// The read entry and its passes: designs of GDAL's DGN driver and designs laid out here, read
// into a vector layer of a page, with the element loop's display rules and the measuring pass.
#include "dgnbspline.h"
#include "dgncells.h"
#include "dgndim.h"
#include "dgndraw.h"
#include "dgnfont.h"
#include "dgnlines.h"
#include "dgnread.h"
#include "vector_layer.h"
#include "../../../engine/core/fonts/readers/tests/fnt_dgn_fixtures.h"

#include "vx/cfg.h"
#include "vx/dgnrsc.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl_import.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "os/font.h"
#include "os/gdi.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace dgnreadtest {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t off, uint16_t w) {
    b[off] = static_cast<uint8_t>(w);
    b[off + 1] = static_cast<uint8_t>(w >> 8);
}
void put32(Bytes& b, size_t off, int32_t v) {  // high word first
    put16(b, off, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    put16(b, off + 2, static_cast<uint16_t>(v));
}
void putRange(Bytes& b, const int32_t r[6]) {
    for (int i = 0; i < 6; ++i) dgn_EncodeRange(r[i], b.data() + 4 + 4 * i);
}

struct View {
    uint16_t flags = 0x80;
    uint64_t levels = ~0ull;
};

// The design file header: views 0-8, units, identity rotations (2 x 2 in a 2D file).
Bytes header(bool threeD, int32_t sub, int32_t uor, const std::vector<View>& views = {View()}) {
    Bytes d(1536, 0);
    d[0] = static_cast<uint8_t>(8 | (threeD ? 0xC0 : 0));
    d[1] = 9;
    put16(d, 2, 766);
    for (int k = 0; k < 9; ++k) {
        const size_t v = 46 + 118 * static_cast<size_t>(k);
        const View w = k < static_cast<int>(views.size()) ? views[k] : View{0, ~0ull};
        put16(d, v, w.flags);
        for (int i = 0; i < 4; ++i) put16(d, v + 2 + 2 * i, static_cast<uint16_t>(w.levels >> (16 * i)));
        for (int i = 0; i < 3; ++i) put32(d, v + 22 + 4 * i, 100000);
        const double one = 1.0;
        const int diagonal[3] = {0, threeD ? 4 : 3, 8};
        for (int i = 0; i < (threeD ? 3 : 2); ++i) dgn_DoubleToVax(one, d.data() + v + 34 + 8 * diagonal[i]);
    }
    put32(d, 1112, sub);
    put32(d, 1116, uor);
    return d;
}

Bytes control(int type, int words) {
    Bytes e(4 + 2 * static_cast<size_t>(words), 0);
    e[1] = static_cast<uint8_t>(type);
    put16(e, 2, static_cast<uint16_t>(words));
    return e;
}

// A 2D line on a level with a class.
Bytes line(int level, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int cls = 0, int type = 3) {
    Bytes e(36 + 16, 0);
    e[0] = static_cast<uint8_t>(level);
    e[1] = static_cast<uint8_t>(type);
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    const int32_t r[6] = {std::min(x1, x2), std::min(y1, y2), 0, std::max(x1, x2), std::max(y1, y2), 0};
    putRange(e, r);
    put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
    put16(e, 32, static_cast<uint16_t>(cls));
    put32(e, 36, x1);
    put32(e, 40, y1);
    put32(e, 44, x2);
    put32(e, 48, y2);
    return e;
}

Bytes design(const Bytes& head, const std::vector<Bytes>& elements) {
    Bytes d = head;
    const Bytes dig = control(8, 16), sym = control(10, 76);
    d.insert(d.end(), dig.begin(), dig.end());
    d.insert(d.end(), sym.begin(), sym.end());
    for (const Bytes& e : elements) d.insert(d.end(), e.begin(), e.end());
    d.push_back(0xFF);
    d.push_back(0xFF);
    return d;
}

// The read state over a design in memory, without a layer: for the passes and the loop.
struct Loaded {
    DgnFileContext context;
    Bytes bytes;
    std::unique_ptr<DgnMemoryInput> in;
    explicit Loaded(Bytes b, DgnReadSettings settings = DgnReadSettings()) : bytes(std::move(b)) {
        in.reset(new DgnMemoryInput(bytes.data(), bytes.size()));
        context.masterName = "/m/master.dgn";
        context.master = in.get();
        EXPECT_EQ(dgn_OpenDesign(&context), 0);
        DgnFileState& s = dgn_State();
        s = DgnFileState();
        s.reader = context.reader.get();
        s.master3D = s.reader->threeD;
        s.settings = settings;
    }
    ~Loaded() {
        dgn_FreeSharedCells();
        dgn_State() = DgnFileState();
    }
};

class DgnRead : public vxtest::VectorReadTest {
protected:
    DgnRead() : VectorReadTest("dgn_read") {}
    std::string Write(const std::string& name, const Bytes& b) {
        return VectorReadTest::Write(name, std::string(b.begin(), b.end()));
    }
    // The root's members after the design at `path` is read through the entry; none when the
    // read fails.
    std::vector<const EEL_OBJECT*> ReadRoot(const std::string& path) {
        std::vector<const EEL_OBJECT*> got;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        if (!layer || !handle || iDGN_ReadDGNFile(layer, handle) != 0) {
            ADD_FAILURE() << "no read of " << path;
            return got;
        }
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, 115)));
        if (d && d->root)
            for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) got.push_back(e);
        return got;
    }
    static std::string Attribute(OBJ_Object* layer, const char* name, int32_t* size) {
        const char* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, size));
        return v ? std::string(v) : std::string("<none>");
    }
};

// GDAL's designs and seeds through the entry: the properties, the mapping record handed to
// the page, both dependency attributes, and every element GDAL reads measured and handled once.
TEST_F(DgnRead, GdalDesignsReadThroughTheEntry) {
    if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL python module";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/gdal_designs.py " + dir_.string()).c_str()), 0);
    struct Case {
        const char* name;
        int32_t format;
    } cases[] = {{"plain2d", kDgnFormat2D}, {"units2d", kDgnFormat2D}, {"coarse2d", kDgnFormat2D},
                 {"plain3d", kDgnFormat3D}, {"units3d", kDgnFormat3D}, {"seed_2d", kDgnFormat2D},
                 {"seed_3d", kDgnFormat3D}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream txt(dir_ / (std::string(c.name) + ".txt"));
        int features = 0;
        for (std::string l; std::getline(txt, l);) ++features;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer((dir_ / (std::string(c.name) + ".dgn")).string(), &handle);
        ASSERT_TRUE(layer && handle);
        DgnFileState* seen = nullptr;
        EXPECT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        seen = &dgn_State();
        // Every element is measured in the first pass and handed to the (null) handlers in
        // both: GDAL's one chain has three components; a 3D design file header carries the
        // complex bit, so it is handed out as a component, measuring nothing.
        const bool seed = c.name[0] == 's';
        const int components = seed ? 0 : 3, header = c.format == kDgnFormat3D ? 1 : 0;
        EXPECT_EQ(seen->measured, features + components);
        EXPECT_EQ(seen->handled, 2 * (features + components + header));
        EXPECT_EQ(int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)), 8);
        EXPECT_EQ(int32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)), c.format);
        EXPECT_EQ(int32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), kDgnFormatTarget);
        OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
        auto* rec = reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->savedStateFormat, c.format);
        for (const char* n : {"*** Unresolved External File Dependencies ***", "*** External File Dependencies ***"}) {
            int32_t size = 0;
            EXPECT_EQ(Attribute(layer, n, &size), " ") << n;
            EXPECT_EQ(size, 2) << n;
        }
    }
}

// The measuring pass: the design scale and the fit flag from the File settings, with the fit
// forced once the largest coordinate times the scale reaches 3,579,139 units.
TEST_F(DgnRead, MeasuringPassGivesTheScaleAndTheFit) {
    const int32_t u = 10 * 1000;
    const double ex = (100001.0 + 1 - 1) / u, ey = (50001.0 + 1 - 1) / u;
    const double fitted = std::min(44 * 600 / ex / u, 34 * 600 / ey / u) * 4096.0;
    struct Case {
        const char* what;
        int32_t fit, scaleUnit, sheetUnit;
        double user, width, height;
        int32_t far;  // the line's far x
        int32_t wantFit;
        double want;
    } cases[] = {
        {"fit, default sheet", 1, 0, 0, 1.0, 0, 0, 100000, 1, fitted},
        {"fit in cm", 1, 0, 2, 1.0, 0, 0, 100000, 1, fitted * 0.39370078740157477},
        {"fit in mm", 1, 0, 3, 1.0, 0, 0, 100000, 1, fitted * 0.03937007874015748},
        {"fit in feet", 1, 0, 5, 1.0, 0, 0, 100000, 1, fitted * 12.0},
        {"fit on a sheet", 1, 0, 0, 1.0, 10, 10, 100000, 1, std::min(10 * 600 / ex / u, 10 * 600 / ey / u) * 4096.0},
        {"user scale", 0, 0, 0, 2.0, 0, 0, 100000, 0, 4096.0 * 2 * 600 / u},
        {"user scale in cm", 0, 2, 0, 2.0, 0, 0, 100000, 0, 4096.0 * 2 * 0.39370078740157477 * 600 / u},
        {"too large for the page", 0, 0, 0, 1.0, 0, 0, 2000000000, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgnReadSettings st;
        st.fitToSheet = c.fit;
        st.scaleUnit = c.scaleUnit;
        st.sheetUnit = c.sheetUnit;
        st.userScale = c.user;
        st.sheetWidth = c.width;
        st.sheetHeight = c.height;
        Loaded l(design(header(false, 10, 1000), {line(1, 0, 0, c.far, 50000)}), st);
        dgn_State().pass = 1;
        dgn_MeasurePass();
        const DgnFileState& s = dgn_State();
        EXPECT_EQ(s.range[0], -1);
        EXPECT_EQ(s.range[3], c.far + 1);
        EXPECT_EQ(s.fit, c.wantFit);
        if (c.want > 0) EXPECT_NEAR(s.scale, c.want, 1e-9 * c.want);
    }
}

// The loop's display rules: the level modes, levels 0 and 63, the classes by the view's flags
// and point strings by its points flag; a view outside 0-7 reads nothing.
TEST_F(DgnRead, LevelModesClassesAndViews) {
    const uint64_t level1 = 1;  // only level 1 on
    struct Case {
        const char* what;
        uint16_t viewFlags;
        int32_t levelMode, requested;
        Bytes element;
        bool handled;
    } cases[] = {
        {"level on", 0x80, 2, 0, line(1, 0, 0, 10, 10), true},
        {"level off, mode 2", 0x80, 2, 0, line(2, 0, 0, 10, 10), false},
        {"level off, mode 1", 0x80, 1, 0, line(2, 0, 0, 10, 10), true},
        {"level off, mode 0", 0x80, 0, 0, line(2, 0, 0, 10, 10), false},
        {"level 63 off", 0x80, 0, 0, line(63, 0, 0, 10, 10), true},
        {"class 5 never", 0x80 | 0x3010, 1, 0, line(1, 0, 0, 10, 10, 5), false},
        {"pattern class without its flag", 0x80, 1, 0, line(1, 0, 0, 10, 10, 1), false},
        {"pattern class with its flag", 0x80 | 0x0010, 1, 0, line(1, 0, 0, 10, 10, 1), true},
        {"construction class", 0x80 | 0x1000, 1, 0, line(1, 0, 0, 10, 10, 2), true},
        {"construction class hidden", 0x80, 1, 0, line(1, 0, 0, 10, 10, 6), false},
        {"dimension class", 0x80 | 0x2000, 1, 0, line(1, 0, 0, 10, 10, 3), true},
        {"point string without the points flag", 0x80, 1, 0, line(1, 0, 0, 10, 10, 0, 22), false},
        {"point string with it", 0x80 | 0x0800, 1, 0, line(1, 0, 0, 10, 10, 0, 22), true},
        {"all views off read in view 0", 0, 2, 0, line(1, 0, 0, 10, 10), true},
        {"view 8 requested", 0x80, 2, 8, line(1, 0, 0, 10, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgnReadSettings st;
        st.levelMode = c.levelMode;
        st.requestedView = c.requested;
        Loaded l(design(header(false, 10, 1000, {View{c.viewFlags, level1}}), {c.element}), st);
        DgnFileState& s = dgn_State();
        s.pass = 1;
        const int32_t result = dgn_ReadFiles();
        EXPECT_EQ(result, c.requested > 7 ? kDgnErrNotDone : 0);
        EXPECT_EQ(s.handled, c.handled ? 1 : 0);
        s.pass = 2;
        s.handled = 0;
        dgn_ReadFiles();
        EXPECT_EQ(s.handled, c.handled ? 1 : 0);
        EXPECT_TRUE(s.levelShown[1] || c.requested > 7);
        EXPECT_FALSE(s.levelShown[2]);
    }
}

// Colour words: the table's entries by index (entry 0 the background), the background and
// black trading places, and the level's colour under the view's level symbology flag.
TEST_F(DgnRead, ColourWordsSwapTheBackground) {
    Loaded l(design(header(false, 10, 1000), {}));
    DgnReader* r = dgn_State().reader;
    // The default table: colour 0 white, 3 red; 255 and beyond give 0, which is the background.
    EXPECT_EQ(dgn_ElementColour(0, 1, -1), 0xFFFFFFu);
    EXPECT_EQ(dgn_ElementColour(3, 1, -1), 0xFF0000u);
    EXPECT_EQ(dgn_ElementColour(255, 1, -1), 0u);
    r->colours[0][0] = 0x11, r->colours[0][1] = 0x22, r->colours[0][2] = 0x33;  // background
    r->colours[5][0] = 0x11, r->colours[5][1] = 0x22, r->colours[5][2] = 0x33;  // colour 4 equals it
    r->colours[6][0] = r->colours[6][1] = r->colours[6][2] = 0;                  // colour 5 black
    EXPECT_EQ(dgn_ElementColour(4, 1, -1), 0u);
    EXPECT_EQ(dgn_ElementColour(5, 1, -1), 0x112233u);
    EXPECT_EQ(dgn_ElementColour(255, 1, -1), 0x112233u);
    // Level symbology: level 7's colour 3 in place of the element's, only under flag 0x400.
    r->levelSymbology[6] = 3 << 8;
    r->levelSymbologyFlags = 0;
    EXPECT_EQ(dgn_ElementColourIndex(9, 7, -1), 9);
    r->views[0].flags |= 0x400;
    EXPECT_EQ(dgn_ElementColourIndex(9, 7, -1), 3);
    EXPECT_EQ(dgn_ElementColour(9, 7, -1), 0xFF0000u);
    r->levelSymbologyFlags = 0x8001;  // the colour override off
    EXPECT_EQ(dgn_ElementColourIndex(9, 7, -1), 9);
}

// The scanner: an element of impossible length ends the file's elements (22) with those before
// it handed out; deleted elements are passed over.
TEST_F(DgnRead, ScannerEndsAtAnImpossibleLength) {
    Bytes deleted = line(1, 0, 0, 5, 5);
    deleted[1] |= 0x80;
    Bytes tooShort = control(3, 10);
    tooShort[0] = 1;
    Loaded l(design(header(false, 10, 1000), {line(1, 0, 0, 1, 1), deleted, line(1, 0, 0, 2, 2), tooShort,
                                              line(1, 0, 0, 3, 3)}));
    DgnScan scan;
    const DgnScanCriteria c = dgn_DefaultCriteria(~0ull);
    const uint8_t* raw = nullptr;
    size_t n = 0;
    std::vector<int32_t> got;
    int32_t r = 0;
    while ((r = dgn_NextElement(&scan, c, &raw, &n)) == 1) got.push_back(dgn_Long(raw + 44));
    EXPECT_EQ(r, kDgnEndInvalidLength);
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2}));
}

// Files the entry cannot read: nothing that is a design gives -1, a design without elements
// reads with both attributes empty.
TEST_F(DgnRead, EntryRefusesWhatIsNoDesign) {
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        {"empty", {}, -1},
        {"one byte", {'x'}, -1},
        {"header alone", design(header(false, 10, 1000), {}), 0},
        {"3D header alone", design(header(true, 10, 1000), {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("e.dgn", c.bytes), &handle);
        ASSERT_TRUE(layer && handle);
        EXPECT_EQ(iDGN_ReadDGNFile(layer, handle), c.result);
        if (c.result == 0) {
            int32_t size = 0;
            EXPECT_EQ(Attribute(layer, "*** External File Dependencies ***", &size), " ");
        }
    }
}

// A reference attachment (type 5, level 9) shown in every view, placed at `masterX` with `scale`.
Bytes attachment(const std::string& spec, int number, int32_t masterX = 0, double scale = 1.0) {
    Bytes e(496, 0);
    e[0] = 9;
    e[1] = 5;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    put16(e, 36, static_cast<uint16_t>(spec.size()));
    memcpy(e.data() + 38, spec.data(), spec.size());
    e[103] = static_cast<uint8_t>(number);
    put16(e, 106, 1);  // displayed
    for (int i = 0; i < 32; ++i) put16(e, 124 + 2 * i, 0xFFFF);
    for (int i = 0; i < 3; ++i) dgn_DoubleToVax(1.0, e.data() + 200 + 8 * (4 * i));
    dgn_DoubleToVax(scale, e.data() + 272);
    put32(e, 280, masterX);
    return e;
}

// References through the entry: found ones are read under their level override and moved by
// their attachment, a missing one and a 3D one under a 2D master are not; the two attributes
// list the files by quoted names.
TEST_F(DgnRead, ReferencesThroughTheEntry) {
    Write("ref2d.dgn", design(header(false, 10, 1000), {line(4, 0, 0, 10, 10)}));
    Write("ref3d.dgn", design(header(true, 10, 1000), {}));
    const std::string master = Write(
        "master.dgn", design(header(false, 10, 1000), {attachment("ref2d.dgn", 1, 1000, 2.0), attachment("gone.dgn", 2),
                                                       attachment("ref3d.dgn", 3), line(1, 0, 0, 5, 5)}));
    file_->dgnInputAutoScale = 0;
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(master, &handle);
    ASSERT_TRUE(layer && handle);
    EXPECT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    const DgnFileState& s = dgn_State();
    EXPECT_EQ(s.handled, 4);  // the master's line and the reference's, in both passes
    EXPECT_EQ(s.levelOverride, 64);
    // The reference's line, doubled and moved by 1000, widens the range to 1000 + 2 x 10 + 1.
    EXPECT_EQ(s.range[3], 1021);
    EXPECT_EQ(s.range[4], 21);
    int32_t size = 0;
    EXPECT_EQ(Attribute(layer, "*** Unresolved External File Dependencies ***", &size), "\"gone.dgn\"");
    EXPECT_EQ(size, int32_t(strlen("\"gone.dgn\"") + 1));
    // Quoted names follow one another without a separator.
    const std::string found = "\"" + (dir_ / "ref2d.dgn").string() + "\"\"" + (dir_ / "ref3d.dgn").string() + "\"";
    EXPECT_EQ(Attribute(layer, "*** External File Dependencies ***", &size), found);
    // The master's line on its level, the reference's in a group of its own on level 64.
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root);
    std::vector<int> kinds;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) kinds.push_back(int(e->type));
    EXPECT_EQ(kinds, (std::vector<int>{EEL_TYPE_LINE, EEL_TYPE_GROUP}));
    const EEL_OBJECT* group = d->root->u.group.last;
    ASSERT_TRUE(group && group->u.group.first);
    EXPECT_EQ(group->u.group.first->attribute, 64);
    ASSERT_EQ(d->cadLayerCount, 65u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
        if (d->cadLayers[i])
            names.push_back(static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__))->name);
    EXPECT_EQ(names, (std::vector<std::string>{" Level 1", " Ref:  ref2d.dgn"}));
}

struct GdalFeature {
    int type = 0, level = 0, colour = 0, weight = 0, style = 0;
    std::vector<double> xyz;
    std::string text;
    double size = 0;  // a text's height in master units
};

std::vector<GdalFeature> gdalFeatures(const fs::path& txt) {
    std::vector<GdalFeature> out;
    std::ifstream in(txt);
    for (std::string l; std::getline(in, l);) {
        std::istringstream s(l.substr(0, l.find('|')));
        GdalFeature f;
        int n = 0;
        s >> f.type >> f.level >> f.colour >> f.weight >> f.style >> n;
        f.xyz.resize(3 * static_cast<size_t>(n));
        for (double& v : f.xyz) s >> v;
        const size_t bar = l.find('|');
        if (bar != std::string::npos) {
            // "text<tab>size" after the bar for texts (gdal_designs.py's dump).
            std::string rest = l.substr(bar + 1);
            const size_t tab = rest.find('\t');
            f.text = rest.substr(0, tab);
            if (tab != std::string::npos) f.size = atof(rest.c_str() + tab + 1);
        }
        out.push_back(f);
    }
    return out;
}

std::vector<EEL_POINT> pointsOf(const EEL_OBJECT* e) {
    switch (e->type) {
    case EEL_TYPE_LINE: return {e->u.line.start, e->u.line.end};
    case EEL_TYPE_POLYLINE: return {e->u.polyline.points, e->u.polyline.points + e->u.polyline.pointCount};
    case EEL_TYPE_POLYGON: return {e->u.polygon.points, e->u.polygon.points + e->u.polygon.pointCount};
    default: return {};
    }
}

// GDAL's lines, line strings and shapes drawn: one edit element each (a line for two points,
// a polygon for a shape) on GDAL's level with its colour, weight and style, every point one
// affine map of GDAL's within one unit of resolution, the y axis turned over; one level layer
// per level drawn on. Fitted or not, the drawing lies inside the 32-bit range.
TEST_F(DgnRead, GdalElementsBecomeEditElements) {
    if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL python module";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/gdal_designs.py " + dir_.string()).c_str()), 0);
    // coarse2d is left out: GDAL writes its points past the 32-bit range and reads every one
    // back as the same point.
    for (const char* name : {"plain2d", "units2d", "plain3d", "units3d"})
        for (int fit : {1, 0}) {
            SCOPED_TRACE(std::string(name) + (fit ? " fitted" : " at scale"));
            file_->dgnInputAutoScale = fit;
            const std::vector<GdalFeature> want = gdalFeatures(dir_ / (std::string(name) + ".txt"));
            OBJ_Object* handle = nullptr;
            OBJ_Object* layer = Layer((dir_ / (std::string(name) + ".dgn")).string(), &handle);
            ASSERT_TRUE(layer && handle);
            ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
            const DgnFileState& s = dgn_State();
            EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
            ASSERT_NE(d, nullptr);
            std::vector<const EEL_OBJECT*> got;
            for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) got.push_back(e);
            // GDAL's chain (type 12) gives no points in its dump; it is drawn after the shapes.
            // Texts are not drawn yet.
            size_t k = 0;
            double scale = 0, ox = 0, oy = 0;
            bool mapped = false;
            std::vector<int> levels;
            for (const GdalFeature& f : want) {
                if (f.type != 3 && f.type != 4 && f.type != 6) continue;
                ASSERT_LT(k, got.size());
                const EEL_OBJECT* e = got[k++];
                const size_t n = f.xyz.size() / 3;
                EXPECT_EQ(int(e->type), n == 2 ? EEL_TYPE_LINE : f.type == 6 ? EEL_TYPE_POLYGON : EEL_TYPE_POLYLINE);
                EXPECT_EQ(e->attribute, f.level);
                levels.push_back(f.level);
                const EEL_LineParms& lp = e->type == EEL_TYPE_LINE ? e->u.line.line : e->u.polyline.line;
                const uint32_t colour = e->type == EEL_TYPE_POLYGON ? e->u.polygon.area.lineColour : lp.colour;
                const EEL_MEAS width = e->type == EEL_TYPE_POLYGON ? e->u.polygon.area.width : lp.width;
                const uint32_t style = e->type == EEL_TYPE_POLYGON ? e->u.polygon.area.lineStyle : lp.lineStyle;
                // GDAL's designs keep the default colour table, whose background is black. Its 3D
                // seed's views set the level symbology flag (0x400), but its level symbology
                // element (0x8001) turns the colour override off: every element keeps its own.
                uint8_t table[256][3];
                dgn_DefaultColours(table);
                const int index = f.colour;
                const uint32_t entry = index < 255 ? uint32_t(table[index + 1][0]) << 16 |
                                                         uint32_t(table[index + 1][1]) << 8 | table[index + 1][2]
                                                   : 0;
                EXPECT_EQ(colour, entry) << f.colour;
                EXPECT_EQ(width.unit, 14u);  // GDAL's views draw weights
                EXPECT_EQ(width.value, f.weight + 1.0);
                EXPECT_EQ(style, uint32_t(s.lineCodeStyle[f.style]));
                const std::vector<EEL_POINT> p = pointsOf(e);
                ASSERT_EQ(p.size(), n);
                for (size_t i = 0; i < n; ++i) {
                    const double gx = f.xyz[3 * i], gy = f.xyz[3 * i + 1];
                    if (!mapped) {
                        // The map from the first two distinct points: x and y share the scale.
                        for (size_t j = 1; j < n && !mapped; ++j)
                            if (f.xyz[3 * j] != gx) {
                                scale = (p[j].x - p[i].x) / (f.xyz[3 * j] - gx);
                                ox = p[i].x - scale * gx;
                                oy = p[i].y + scale * gy;
                                mapped = true;
                            }
                    }
                    // One unit of resolution is at most scale / 100 page units (GDAL's designs have
                    // 100 or more per master unit); rounding adds one.
                    const double tol = fabs(scale) / 100 + 1;
                    EXPECT_NEAR(p[i].x, ox + scale * gx, tol) << i;
                    EXPECT_NEAR(p[i].y, oy - scale * gy, tol) << i;
                }
            }
            EXPECT_GT(scale, 0);
            // GDAL's chain: one group of its three components, the 90 points in runs that
            // share their ends; then GDAL's texts with GDAL's strings in the font of their
            // number, at GDAL's size, unturned and upright.
            ASSERT_EQ(got.size(), k + 1 + 2);
            {
                size_t t = k + 1;
                for (const GdalFeature& f : want) {
                    if (f.type != 17) continue;
                    const EEL_OBJECT* e = got[t++];
                    ASSERT_EQ(int(e->type), EEL_TYPE_TEXT);
                    EXPECT_EQ(std::string(e->u.text.text), f.text);
                    EXPECT_EQ(std::string(e->u.text.parms.fontName).rfind("DGN Font ", 0), 0u);
                    EXPECT_NEAR(e->u.text.parms.height.value * 4096, f.size * scale, fabs(scale) / 100 + 1) << f.text;
                    EXPECT_EQ(e->u.text.parms.angle, 0) << f.text;
                    EXPECT_EQ(e->u.text.parms.slant, 0) << f.text;
                    EXPECT_EQ(e->u.text.parms.textFlags & 0x380u, 0u) << f.text;
                    EXPECT_EQ(e->attribute, f.level);
                    levels.push_back(f.level);
                }
            }
            const EEL_OBJECT* chain = got[k];
            ASSERT_EQ(int(chain->type), EEL_TYPE_GROUP);
            size_t members = 0, points = 0;
            for (const EEL_OBJECT* m = chain->u.group.first; m; m = m->next) {
                ++members;
                EXPECT_EQ(m->attribute, 0);
                points += pointsOf(m).size();
            }
            EXPECT_EQ(members, 3u);
            EXPECT_EQ(points, 90u + 2);
            levels.push_back(0);           // the components' level
            for (int i = 0; i < kDgnLevelIndexes; ++i) {
                const bool used = std::find(levels.begin(), levels.end(), i) != levels.end();
                const bool made = i < int(d->cadLayerCount) && d->cadLayers[i];
                EXPECT_EQ(made, used) << i;
                if (!made) continue;
                auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
                EXPECT_EQ(std::string(c->name), " Level " + std::to_string(i));
                EXPECT_EQ(c->visible, 1u);  // GDAL's views show every level
            }
        }
}

// Through the entry: level layers for the levels drawn on, hidden where the view hides the
// level (level mode 1 draws them all, mode 2 does not read them, any other mode reads them and
// draws none); a drawing too large for the page is fitted even when
// the settings ask for a fixed scale, and its mapping record is marked for the fit.
TEST_F(DgnRead, LevelLayersAndTheFitThroughTheEntry) {
    struct Case {
        const char* what;
        int32_t fit, levelMode, far;
        bool fitted;
        std::vector<std::pair<std::string, uint32_t>> layers;
    } cases[] = {
        {"fixed scale", 0, 1, 100000, false, {{" Level 1", 1}, {" Level 2", 0}}},
        {"too large for its scale", 0, 1, 2000000000, true, {{" Level 1", 1}, {" Level 2", 0}}},
        {"fitted", 1, 1, 100000, true, {{" Level 1", 1}, {" Level 2", 0}}},
        {"level mode 2", 1, 2, 100000, true, {{" Level 1", 1}}},
        // Any other mode reads the element but its level test fails: nothing drawn, no layer.
        {"level mode 0", 1, 0, 100000, true, {{" Level 1", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file_->dgnInputAutoScale = c.fit;
        file_->dgnInputScaleFactor = 1.0;
        file_->dgnInputUnits = 0;
        file_->dgnLoadLayers = c.levelMode;
        const std::string path = Write("levels.dgn", design(header(false, 10, 1000, {View{0x80, 1}}),
                                                            {line(1, 0, 0, c.far, 50000), line(2, 0, 0, 10, 10)}));
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
        auto* rec = reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->format == kDgnFormatTarget, c.fitted);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d);
        std::vector<std::pair<std::string, uint32_t>> got;
        for (uint32_t i = 0; i < d->cadLayerCount; ++i)
            if (d->cadLayers[i]) {
                auto* l = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
                got.push_back({l->name, l->visible});
            }
        EXPECT_EQ(got, c.layers);
        // The drawing stays inside the coordinate range.
        for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
            EXPECT_GT(e->u.line.end.x, INT32_MIN);
            EXPECT_LT(e->u.line.end.x, INT32_MAX);
        }
    }
}

// A clipped reference: the boundary's first part masks the content unless the content lies
// wholly inside it, and limits the measuring range.
TEST_F(DgnRead, ClippedReferencesAreMaskedByTheFirstPart) {
    Write("clipped.dgn", design(header(false, 10, 1000), {line(4, 0, 0, 10, 10)}));
    auto withClip = [](const std::vector<std::pair<int32_t, int32_t>>& points) {
        Bytes e = attachment("clipped.dgn", 1);
        e.resize(494 + 8 * points.size() + 2);
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        put16(e, 492, static_cast<uint16_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            put32(e, 494 + 8 * i, points[i].first);
            put32(e, 498 + 8 * i, points[i].second);
        }
        return e;
    };
    const std::vector<std::pair<int32_t, int32_t>> around = {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}, {-5, -5}};
    const std::vector<std::pair<int32_t, int32_t>> inner = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    std::vector<std::pair<int32_t, int32_t>> twoParts = inner;
    twoParts.push_back({INT32_MIN, 0});
    twoParts.insert(twoParts.end(), around.begin(), around.end());
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> clip;
        bool masked;
        int32_t high;  // the measured range's high x
    } cases[] = {
        {"content inside", around, false, 11},
        {"content outside", inner, true, 10},
        {"two parts: the first masks", twoParts, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At a fixed scale: the hub's refit of a fitted read is not the reference's to test.
        file_->dgnInputAutoScale = 0;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("master.dgn", design(header(false, 10, 1000), {withClip(c.clip)})), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EXPECT_EQ(dgn_State().range[3], c.high);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root);
        const EEL_OBJECT* g = d->root->u.group.first;
        ASSERT_TRUE(g && !g->next);
        ASSERT_EQ(int(g->type), EEL_TYPE_GROUP);
        EXPECT_EQ(EEL_GROUP_MSK(g->u.group.groupFlags) != 0, c.masked);
        const EEL_OBJECT* first = g->u.group.first;
        ASSERT_TRUE(first);
        if (!c.masked) {
            EXPECT_EQ(int(first->type), EEL_TYPE_LINE);
            continue;
        }
        // The mask: a copy of the first part's polygon, then the content's group.
        EXPECT_EQ(int(first->type), 92);
        EXPECT_EQ(first->u.polygon.pointCount, 5u);
        EXPECT_NE(EEL_FLAG_MSK(first->flags), 0u);
        ASSERT_TRUE(first->next);
        EXPECT_EQ(int(first->next->type), EEL_TYPE_GROUP);
        EXPECT_EQ(int(first->next->u.group.first->type), EEL_TYPE_LINE);
        // Its x extent is the first part's: 6 of the line's 10 units.
        EXPECT_NEAR(double(first->u.polygon.mer.x2 - first->u.polygon.mer.x1) /
                        (first->next->u.group.mer.x2 - first->next->u.group.mer.x1), 0.6, 0.01);
    }
}

// The layer's colour map: one of 256 colours or more is kept, a smaller one gives way to a
// fresh map of 256; a reference's own colour table colours its elements only, and its colours
// join the map.
TEST_F(DgnRead, ColourMapsAndAReferencesOwnColours) {
    Bytes table = control(5, 434);
    table[0] = 1;
    for (int k = 0; k < 256; ++k) table[38 + 3 * k] = table[39 + 3 * k] = table[40 + 3 * k] = 0x20;
    table[38 + 3 * 4] = 0x12, table[39 + 3 * 4] = 0x34, table[40 + 3 * 4] = 0x56;  // colour 3
    Bytes refLine = line(4, 0, 0, 10, 10), masterLine = line(1, 0, 0, 5, 5);
    put16(refLine, 34, 3 << 8);
    put16(masterLine, 34, 3 << 8);
    Write("coloured.dgn", design(header(false, 10, 1000), {table, refLine}));
    const std::string master = Write("master.dgn", design(header(false, 10, 1000), {attachment("coloured.dgn", 1), masterLine}));
    for (int32_t count : {255, 256}) {
        SCOPED_TRACE(count);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(master, &handle);
        ASSERT_TRUE(layer && handle);
        SEL_CLOR* before = SEL_CLOR_Alloc(count);
        ASSERT_NE(before, nullptr);
        const int32_t capacity = before->capacity;
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(before));
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        auto* after = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after == before, capacity >= 256) << capacity;
        EXPECT_GE(after->capacity, 256);
        bool joined = false;
        for (int i = 0; i < after->coloursUsed && i < 256; ++i) {
            const SEL_CLOR_Entry& e = after->entries[i];
            joined = joined || (e.red == 0x12 && e.green == 0x34 && e.blue == 0x56);
        }
        EXPECT_TRUE(joined);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root && d->root->u.group.first);
        const EEL_OBJECT* mine = d->root->u.group.first;
        EXPECT_EQ(mine->u.line.line.colour, 0xFF0000u);  // the master's default table
        ASSERT_TRUE(mine->next && mine->next->u.group.first);
        EXPECT_EQ(mine->next->u.group.first->u.line.line.colour, 0x123456u);
    }
}

// The eight line codes become dash records of the layer (units word 14, the codes' dashes),
// found again on the next read rather than made twice.
TEST_F(DgnRead, LineCodesBecomeDashRecords) {
    const std::string path = Write("codes.dgn", design(header(false, 10, 1000), {line(1, 0, 0, 10, 10)}));
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    const int32_t ids[8] = {dgn_State().lineCodeStyle[0], dgn_State().lineCodeStyle[1], dgn_State().lineCodeStyle[2],
                            dgn_State().lineCodeStyle[3], dgn_State().lineCodeStyle[4], dgn_State().lineCodeStyle[5],
                            dgn_State().lineCodeStyle[6], dgn_State().lineCodeStyle[7]};
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->dashTable);
    auto count = [&] {
        int n = 0;
        for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next) ++n;
        return n;
    };
    const int records = count();
    // Eight codes, eight styles.
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    const struct {
        int32_t stringId, segments;
        double first;
    } want[8] = {{1077, 0, 0}, {1030, 2, 0.05}, {1064, 2, 5.0}, {1060, 2, 10.0},
                 {1031, 4, 7.5}, {1075, 2, 4.0}, {985, 6, 0.05}, {1061, 4, 10.0}};
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        // Found by name (the layer's own styles of those names take the codes' dashes) or by
        // the name's message id, else made.
        CFG_DashRecord* r = EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(d->dashTable), ids[code]);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->stringId == want[code].stringId ||
                    EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(d->dashTable), r->name) == r);
        EXPECT_EQ(r->unit, 14);
        EXPECT_EQ(r->count, want[code].segments);
        if (want[code].segments) EXPECT_EQ(r->lengths[0], want[code].first);
        EXPECT_NE(r->name[0], 0);
    }
    // A second read into the layer finds them.
    FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EXPECT_EQ(count(), records);
    for (int code = 0; code < 8; ++code) EXPECT_EQ(dgn_State().lineCodeStyle[code], ids[code]) << code;
}

void putNative(Bytes& b, size_t off, int32_t v) {  // low word first
    put16(b, off, static_cast<uint16_t>(v));
    put16(b, off + 2, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
}

// A multi-line's offset lines: beside the work line by each profile's offset, mitred at the
// corner, cut by the cap lines (parallel to a cap, the offset point stays), with the gaps of a
// point's break records ahead along the segment.
TEST_F(DgnRead, MultiLineOffsetLines) {
    const std::vector<std::pair<int32_t, int32_t>> work = {{0, 0}, {1000, 0}, {1000, 1000}};
    Bytes e(108 + 2 * 8 + 3 * 16 + 12, 0);
    e[0] = 1;
    e[1] = 36;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    dgn_DoubleToVax(90.0, e.data() + 36);
    dgn_DoubleToVax(90.0, e.data() + 44);
    e[55] = 2;
    e[56] = 3;
    putNative(e, 108, 100);
    putNative(e, 116, -100);
    for (size_t j = 0; j < work.size(); ++j) {
        putNative(e, 124 + 16 * j, work[j].first);
        putNative(e, 128 + 16 * j, work[j].second);
    }
    e[124 + 14] = 1;  // one break record on the first segment
    putNative(e, 172, 0);
    putNative(e, 176, 200);
    putNative(e, 180, 300);
    Loaded l(design(header(false, 10, 1000), {}));
    DgnElement m;
    dgn_ParseElement(dgn_State().reader, e.data(), e.size(), &m);
    ASSERT_EQ(m.ml.offsets.size(), 2u);
    auto xy = [](const std::vector<DgnPoint>& v) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const DgnPoint& p : v) out.push_back({p.x, p.y});
        return out;
    };
    EXPECT_EQ(xy(m.ml.offsets[0]), (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {900, 100}, {900, 1000}}));
    EXPECT_EQ(xy(m.ml.offsets[1]), (std::vector<std::pair<int32_t, int32_t>>{{0, -100}, {1100, -100}, {1100, 1000}}));
    ASSERT_EQ(m.ml.gaps.size(), 2u);
    ASSERT_EQ(m.ml.gaps[0].size(), 1u);
    // The first segment's angle is 90 - atan2(0 - 1000, 0 - 0) = 180 degrees, back to its
    // start: the gap runs the other way, onto the segment.
    EXPECT_EQ(m.ml.gaps[0][0].point, 0);
    EXPECT_NEAR(m.ml.gaps[0][0].from.x, 200, 1);
    EXPECT_NEAR(m.ml.gaps[0][0].to.x, 500, 1);
    EXPECT_NEAR(m.ml.gaps[0][0].to.y, 100, 1);
    // A closed multi-line of one point has no segment: its offset point stays beside it.
    e[56] = 1;
    put16(e, 60, 1);
    dgn_ParseElement(dgn_State().reader, e.data(), e.size(), &m);
    ASSERT_EQ(m.ml.offsets.size(), 2u);
    EXPECT_EQ(m.ml.offsets[0].size(), 1u);
}

// The text origin and angle of dimensions that place their text from their points.
TEST_F(DgnRead, DimensionTextPlaces) {
    auto dimension = [](int kind, const std::vector<std::pair<int32_t, int32_t>>& points, int32_t r11, int32_t r21,
                        uint16_t secondFlags, int32_t textOffset) {
        Bytes e(136 + 20 * points.size(), 0);
        e[0] = 1;
        e[1] = 33;
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        put16(e, 46, static_cast<uint16_t>(kind << 8));
        put16(e, 48, static_cast<uint16_t>(points.size() << 8));
        putNative(e, 120, r11);
        putNative(e, 128, r21);
        for (size_t i = 0; i < points.size(); ++i) {
            putNative(e, 136 + 20 * i, points[i].first);
            putNative(e, 140 + 20 * i, points[i].second);
        }
        if (points.size() > 1) {
            putNative(e, 136 + 20 + 12, textOffset);
            put16(e, 136 + 20 + 18, secondFlags);
        }
        return e;
    };
    struct Case {
        const char* what;
        Bytes element;
        int32_t x, y, angle;
    } cases[] = {
        {"kind 1 turned 90 degrees", dimension(1, {{10, 20}, {30, 40}}, 0, 2147483647, 0, 5), 15, 20, 90 * 360000},
        {"kind 1 unturned", dimension(1, {{10, 20}, {30, 40}}, 2147483647, 0, 0, -5), 5, 20, 0},
        {"kind 11 to the left turns over", dimension(11, {{7, 7}, {0, 0}, {-100, 0}}, 0, 0, 0, 0), 0, 0, 360 * 360000},
        {"kind 11 from the first point", dimension(11, {{7, 7}, {0, 0}, {100, 100}}, 0, 0, 2, 0), 7, 7, 45 * 360000},
        {"kind 53 never from the first", dimension(53, {{7, 7}, {0, 0}, {100, 100}}, 0, 0, 2, 0), 0, 0, 45 * 360000},
    };
    Loaded l(design(header(false, 10, 1000), {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DgnElement d;
        dgn_ParseElement(dgn_State().reader, c.element.data(), c.element.size(), &d);
        EXPECT_EQ(d.dim.textOrigin.x, c.x);
        EXPECT_EQ(d.dim.textOrigin.y, c.y);
        EXPECT_EQ(d.dim.textAngle, c.angle);
    }
}

// A 2D cell header of `components` words after its own `headerWords`.
Bytes cell(int level, int headerWords, int components) {
    Bytes e(2 * static_cast<size_t>(headerWords), 0);
    e[0] = static_cast<uint8_t>(level);
    e[1] = 2;
    put16(e, 2, static_cast<uint16_t>(headerWords - 2));
    put16(e, 36, static_cast<uint16_t>(headerWords + components - 19));
    return e;
}

// A 2D text of level 1, 1000 units high, at (0, 0).
Bytes text(const std::string& chars) {
    Bytes e(60 + chars.size() + (chars.size() % 2), 0);
    e[0] = 1;
    e[1] = 17;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    put32(e, 38, 1000000);
    put32(e, 42, 1000000);
    e[58] = static_cast<uint8_t>(chars.size());
    memcpy(e.data() + 60, chars.data(), chars.size());
    return e;
}

// A 2D text node of `strings` texts.
Bytes node(int strings) {
    Bytes e(80, 0);
    e[0] = 1;
    e[1] = 7;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    put16(e, 38, static_cast<uint16_t>(strings));
    return e;
}

Bytes component(Bytes e) {
    e[0] |= 0x80;
    return e;
}

// Cells and chains own the components that follow them, counted by words and by members; one
// whose members are all hidden still completes, a chain closed early by a plain element goes.
TEST_F(DgnRead, CellsAndChainsOwnTheirComponents) {
    Bytes chain(36 + 8, 0);
    chain[0] = 1;
    chain[1] = 12;
    put16(chain, 2, static_cast<uint16_t>(chain.size() / 2 - 2));
    put16(chain, 36, 22 + 2 * 26 - 19);  // its total length: itself and two lines, less 19
    put16(chain, 38, 2);       // two components
    struct Case {
        const char* what;
        std::vector<Bytes> elements;
        std::vector<int> root;     // the root's members: -1 a line, n a group of n members
    } cases[] = {
        {"a cell of two lines", {cell(1, 50, 52), component(line(1, 0, 0, 1, 1)), component(line(1, 0, 0, 2, 2)),
                                 line(1, 0, 0, 3, 3)}, {2, -1}},
        {"a cell of hidden lines", {cell(1, 50, 52), component(line(2, 0, 0, 1, 1)), component(line(2, 0, 0, 2, 2)),
                                    line(1, 0, 0, 3, 3)}, {0, -1}},
        {"a chain in a cell", {cell(1, 50, 22 + 52), component(chain), component(line(1, 0, 0, 1, 1)),
                               component(line(1, 0, 0, 2, 2)), line(1, 0, 0, 3, 3)}, {1, -1}},
        {"a chain closed early", {chain, component(line(1, 0, 0, 1, 1)), line(1, 0, 0, 3, 3)}, {-1}},
        {"a text node of two texts", {node(2), component(text("ab")), component(text("cd")), line(1, 0, 0, 3, 3)},
         {2, -1}},
        {"an empty text node stays open", {node(0), component(text("ab")), line(1, 0, 0, 3, 3)}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("cells.dgn", design(header(false, 10, 1000, {View{0x80, 1}}), c.elements)), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root);
        std::vector<int> got;
        for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
            int n = e->type == EEL_TYPE_GROUP ? 0 : -1;
            if (e->type == EEL_TYPE_GROUP)
                for (const EEL_OBJECT* m = e->u.group.first; m; m = m->next) ++n;
            got.push_back(n);
        }
        EXPECT_EQ(got, c.root);
    }
}

// 2D ellipses and arcs at a plain page scale become ellipse and arc elements: the centre and
// axes scaled, the rotation and angles in millionths of a degree, a negative sweep turned into
// a positive one ending where it began, a stored sweep of 0 a whole turn.
TEST_F(DgnRead, EllipsesAndArcsBecomeTheirElements) {
    auto conic = [](int type, double a, double b, int32_t rotation, int32_t start, uint32_t sweep) {
        const size_t body = type == 15 ? 72 : 80;
        Bytes e(body, 0);
        e[0] = 1;
        e[1] = static_cast<uint8_t>(type);
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        const int32_t r[6] = {900, 1900, 0, 1100, 2100, 0};
        putRange(e, r);
        const size_t at = type == 15 ? 36 : 44;
        if (type == 16) {
            put32(e, 36, start);
            put32(e, 40, static_cast<int32_t>(sweep));
        }
        dgn_DoubleToVax(a, e.data() + at);
        dgn_DoubleToVax(b, e.data() + at + 8);
        put32(e, at + 16, rotation);
        dgn_DoubleToVax(1000, e.data() + at + 20);
        dgn_DoubleToVax(2000, e.data() + at + 28);
        return e;
    };
    file_->dgnInputAutoScale = 0;
    file_->dgnInputScaleFactor = 1.0;
    file_->dgnInputUnits = 0;
    const std::string path =
        Write("conics.dgn", design(header(false, 10, 1000),
                                   {conic(15, 100, 50, 30 * 360000, 0, 0), conic(16, 100, 100, 0, 0, 90 * 360000),
                                    conic(16, 100, 100, 0, 0, 0x80000000u | (90 * 360000)),
                                    conic(16, 100, 100, 0, 0, 0)}));
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    const double k = 4096.0 * 600 / 10000;  // the design scale: 600 per inch over 10 x 1000 units
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root);
    std::vector<const EEL_OBJECT*> got;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) got.push_back(e);
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(int(got[0]->type), EEL_TYPE_ELLIPSE);
    const EEL_ELLIPSE& el = got[0]->u.ellipse;
    EXPECT_EQ(el.centre.x, std::lround(1000 * k));
    EXPECT_EQ(el.centre.y, -std::lround(2000 * k));
    EXPECT_EQ(el.corner.x - el.centre.x, std::lround(100 * k));
    EXPECT_EQ(el.corner.y - el.centre.y, std::lround(50 * k));
    EXPECT_EQ(el.rotation, 30000000);
    // Arcs are ellipse elements with their angles, so that they keep the turn of their axes.
    ASSERT_EQ(int(got[1]->type), EEL_TYPE_ELLIPSE);
    EXPECT_EQ(got[1]->u.ellipse.corner.x - got[1]->u.ellipse.centre.x, std::lround(100 * k));
    EXPECT_EQ(got[1]->u.ellipse.startAngle, 0);
    EXPECT_EQ(got[1]->u.ellipse.endAngle, 90000000);
    ASSERT_EQ(int(got[2]->type), EEL_TYPE_ELLIPSE);
    EXPECT_EQ(got[2]->u.ellipse.startAngle, 270000000);
    EXPECT_EQ(got[2]->u.ellipse.endAngle, 360000000);
    // A stored sweep of 0 is a whole turn.
    ASSERT_EQ(int(got[3]->type), EEL_TYPE_ELLIPSE);
    EXPECT_EQ(got[3]->u.ellipse.endAngle - got[3]->u.ellipse.startAngle, 360000000);
}

#ifdef VX_ENGINE_DIR
// vxhost draws the design into a PNG of the given size, with the test's folder for its home.
[[maybe_unused]] static int DrawWithHost(const std::string& home, const std::string& png, const char* size,
                                         const std::string& design) {
    const std::string run = "HOME='" + home + "' " VX_ENGINE_DIR "/vxhost --png '" + png + "' --size " + size + " -- '" +
                            design + "' >/dev/null 2>&1";
    return system(run.c_str());
}
#endif

// GDAL's designs opened by the host as a user opens them, with the File settings' defaults (a
// 3D design opens as its eight views): the picture holds the drawing's ink across the window's
// width (the 90-vertex zigzag spans the design), its lines are dark and the text of colour 3 is
// red.
TEST_F(DgnRead, TheHostDrawsGdalsDesigns) {
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import osgeo.ogr, PIL, numpy' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL or PIL";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/gdal_designs.py " + dir_.string()).c_str()), 0);
    for (const char* name : {"plain2d", "plain3d", "units3d"}) {
        SCOPED_TRACE(name);
        const std::string png = (dir_ / (std::string(name) + ".png")).string();
        ASSERT_EQ(DrawWithHost(dir_.string(), png, "600x600", (dir_ / (std::string(name) + ".dgn")).string()), 0);
        const std::string ink = "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                                "c = np.asarray(Image.open('" + png + "').convert('RGB')).astype(int); "
                                "a = c.min(2); ys, xs = np.nonzero(a < 100); "
                                "red = ((c[:, :, 0] > 200) & (c[:, :, 1] < 80) & (c[:, :, 2] < 80)).sum(); "
                                "print(xs.min() / a.shape[1] if len(xs) else -1, (xs.max() + 1) / a.shape[1] if len(xs) else -1, "
                                "len(xs), red)\"";
        FILE* p = popen(ink.c_str(), "r");
        ASSERT_NE(p, nullptr);
        double x0 = -1, x1 = -1;
        long dark = 0, red = 0;
        EXPECT_EQ(fscanf(p, "%lf %lf %ld %ld", &x0, &x1, &dark, &red), 4);
        pclose(p);
        EXPECT_LT(x0, 0.05);
        EXPECT_GT(x1, 0.95);
        EXPECT_GT(dark, 500);
        EXPECT_GT(red, 20);
    }
#else
    GTEST_SKIP() << "no engine folder";
#endif
}

// The redline case: a 2D design read into a layer whose name holds "(RDL)", on a page an earlier
// design mapped, takes the earlier design's mapping as it is; another layer maps afresh.
TEST_F(DgnRead, ARedlineLayerKeepsThePagesMapping) {
    const std::string first = Write("first.dgn", design(header(false, 10, 1000), {line(1, 0, 0, 100000, 50000)}));
    const std::string second = Write("second.dgn", design(header(false, 10, 1000), {line(1, 0, 0, 1000, 500)}));
    for (const char* name : {"markup (rdl)", "markup"}) {
        SCOPED_TRACE(name);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(first, &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
        double before[12];
        memcpy(before, reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS))->savedState, sizeof before);
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", "second.dgn");
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* markup = DOC_CreateLayer(name, storage, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(markup, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, markup, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(markup, 0, __FILE__, __LINE__), nullptr);
        OBJ_Object* h2 = nullptr;
        ASSERT_EQ(FLR_Open(storage, 1, &h2), 0);
        handles_.push_back(h2);
        OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
        ASSERT_EQ(iDGN_ReadDGNFile(markup, h2), 0);
        const double* after = reinterpret_cast<const double*>(
            reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS))->savedState);
        EXPECT_EQ(memcmp(after, before, sizeof before) == 0, strstr(name, "rdl") != nullptr) << after[0] << " " << before[0];
    }
}

// A 2D design read onto a page whose loaded raster is of the Intergraph family lies in that
// raster's pixels: no measuring pass, no fit, the element map at the raster's resolution; other
// rasters and 3D designs read as on a page of their own.
TEST_F(DgnRead, ADesignOverAnIntergraphRasterLiesInItsPixels) {
    struct Case {
        const char* what;
        int32_t format;
        bool threeD;
        double placement[6];
        bool overlay;
        EEL_POINT start, end;
    } cases[] = {
        // Pixel (px, py) lies at design (10 px + 100, 1000 - 10 py).
        {"placed", 0x1318, false, {10, 0, 100, 0, 10, 1000}, true, {0, 0}, {50, 50}},
        // No placement: 39 design units a pixel, the top at 255,000.
        {"unplaced", 0x1318, false, {}, true, {3, 6513}, {15, 6526}},
        {"another family", 0x1418, false, {10, 0, 100, 0, 10, 1000}, false, {}, {}},
        {"a 3D design", 0x1318, true, {10, 0, 100, 0, 10, 1000}, false, {}, {}},
    };
    file_->dgnInputAutoScale = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            Write("over.dgn", design(header(c.threeD, 10, 1000), {line(1, 100, 1000, 600, 500)}));
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        ASSERT_TRUE(layer && handle);
        OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
        OBJ_Object* raster = DOC_CreateLayer("scan", nullptr, DOC_LOADED, 0, 1, 0);
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, raster, __FILE__, __LINE__), 0);
        ISL_SetProperty(raster, DOC_PROP_FORMAT, c.format);
        ISL_SetProperty(raster, DOC_PROP_DATA_PRESENT, 1);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_NE(header, nullptr);
        Header* h = HEL_Data(header);
        h->format = c.format;
        h->length = 200;
        memcpy(h->formatArea + HEL_INTERGRAPH_TRANSFORM_AT, c.placement, sizeof c.placement);
        ISL_SetProperty(raster, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
        auto* rmap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP));
        ASSERT_NE(rmap, nullptr);
        MPL_SetElemMap(300, 200, 0, 0, rmap);

        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        const DgnFileState& st = dgn_State();
        EXPECT_EQ(st.measured == 0, c.overlay);
        auto* rec = reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(page, DOC_PROP_IMPORT_SETTINGS));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->format == kDgnFormatTarget, !c.overlay) << "fitted";
        if (!c.overlay) continue;
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(MPL_GetXres(map), 300);
        EXPECT_EQ(MPL_GetYres(map), 200);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root && d->root->u.group.first);
        const std::vector<EEL_POINT> pts = pointsOf(d->root->u.group.first);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_NEAR(pts[0].x, c.start.x, 1);
        EXPECT_NEAR(pts[0].y, c.start.y, 1);
        EXPECT_NEAR(pts[1].x, c.end.x, 1);
        EXPECT_NEAR(pts[1].y, c.end.y, 1);
        // The raster keeps its own header: the defaults went into the read's copy.
        EXPECT_EQ(memcmp(h->formatArea + HEL_INTERGRAPH_TRANSFORM_AT, c.placement, sizeof c.placement), 0);
    }
}

// In a 3D design a five-point clip boundary masks by its box: the pentagon's mask is the
// axis-aligned rectangle around it.
TEST_F(DgnRead, AThreeDimensionalFivePointBoundaryIsItsBox) {
    Bytes line3d(36 + 24, 0);
    line3d[0] = 4;
    line3d[1] = 3;
    put16(line3d, 2, static_cast<uint16_t>(line3d.size() / 2 - 2));
    const int32_t r[6] = {0, 0, 0, 100, 100, 0};
    putRange(line3d, r);
    put32(line3d, 48, 100);
    put32(line3d, 52, 100);
    Write("ref3d.dgn", design(header(true, 10, 1000), {line3d}));
    Bytes att = attachment("ref3d.dgn", 1);
    for (int i = 0; i < 3; ++i) dgn_DoubleToVax(1.0, att.data() + 200 + 8 * (4 * i));
    const std::vector<std::pair<int32_t, int32_t>> pentagon = {{20, 10}, {60, 10}, {70, 40}, {40, 60}, {10, 40}};
    att.resize(494 + 8 * pentagon.size() + 2);
    put16(att, 2, static_cast<uint16_t>(att.size() / 2 - 2));
    put16(att, 492, static_cast<uint16_t>(pentagon.size()));
    for (size_t i = 0; i < pentagon.size(); ++i) {
        put32(att, 494 + 8 * i, pentagon[i].first);
        put32(att, 498 + 8 * i, pentagon[i].second);
    }
    file_->dgnInputAutoScale = 0;
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("master3d.dgn", design(header(true, 10, 1000), {att})), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root && d->root->u.group.first);
    const EEL_OBJECT* mask = d->root->u.group.first->u.group.first;
    ASSERT_TRUE(mask);
    ASSERT_EQ(int(mask->type), 92);
    ASSERT_EQ(mask->u.polygon.pointCount, 5u);
    const EEL_POINT* p = mask->u.polygon.points;
    // Two distinct x values and two distinct y values: a rectangle, as wide as the pentagon.
    std::vector<int32_t> xs, ys;
    for (int i = 0; i < 5; ++i) xs.push_back(p[i].x), ys.push_back(p[i].y);
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    ASSERT_EQ(xs.size(), 2u);
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_NEAR(double(xs[1] - xs[0]) / (ys[1] - ys[0]), 60.0 / 50.0, 0.01);
}

// Tags are drawn as texts with their justification codes; one whose target is not in the
// design is not drawn; an ordinary text's code is always 16.
TEST_F(DgnRead, TagsAreTextsByTheirJustification) {
    auto tag = [](uint16_t target, uint8_t justification, const std::string& value) {
        Bytes e(154 + value.size() + 2 + (value.size() % 2), 0);
        e[0] = 1;
        e[1] = 37;
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        put16(e, 42, 11);  // a kind that keeps its justification
        put16(e, 44, target);
        e[74] = 1;         // a text value
        putNative(e, 108, 1000000);
        putNative(e, 112, 1000000);
        e[145] = justification;
        e[150] = static_cast<uint8_t>(value.size() + 1);
        memcpy(e.data() + 154, value.data(), value.size());
        return e;
    };
    const std::string path = Write("tags.dgn", design(header(false, 10, 1000),
                                                      {tag(0, 7, "seven"), tag(5, 7, "orphan"), text("plain")}));
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
        if (e->type == EEL_TYPE_TEXT) got.push_back({e->u.text.text, e->u.text.parms.textFlags & 0x7F});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, uint32_t>>{{"seven", 1}, {"plain", 16}}));
    const int16_t codes[][2] = {{0, 0}, {4, 16}, {8, 8}, {6, 1}, {12, 2}, {10, 18}, {14, 10}, {15, 24}};
    for (const auto& c : codes) EXPECT_EQ(dgn_TagJustification(uint8_t(c[0])), c[1]) << c[0];
}

// 3D texts take their angle and mirroring from their orientation seen on the page (at a fixed
// scale: the hub's refit keeps a vertical mirror as a horizontal one and a half turn).
TEST_F(DgnRead, ThreeDimensionalTextsTurnWithTheirOrientation) {
    auto text3d = [](double w, double x, double y, double z) {
        Bytes e(76 + 2, 0);
        e[0] = 1;
        e[1] = 17;
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        const int32_t r[6] = {0, 0, 0, 10, 10, 0};
        putRange(e, r);
        put32(e, 38, 1000000);
        put32(e, 42, 1000000);
        const double q[4] = {w, x, y, z};
        for (int i = 0; i < 4; ++i) put32(e, 46 + 4 * i, static_cast<int32_t>(std::lround(q[i] * 2147483647.0)));
        e[74] = 2;
        e[76] = 'a', e[77] = 'b';
        return e;
    };
    const double h = sqrt(0.5);
    struct Case {
        const char* what;
        Bytes element;
        int32_t angle;
        uint32_t mirror;
    } cases[] = {
        {"upright", text3d(1, 0, 0, 0), 0, 0},
        // The stored quaternion's matrix takes design axes to the element's the other way
        // round: as arcs and ellipses of the same quaternion turn, a quarter turn clockwise.
        {"a quarter turn about z", text3d(h, 0, 0, h), 2700, 0},
        {"turned over about x", text3d(0, 1, 0, 0), 0, 0x100},
    };
    file_->dgnInputAutoScale = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("t3.dgn", design(header(true, 10, 1000), {c.element})), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root && d->root->u.group.first);
        const EEL_OBJECT* t = d->root->u.group.first;
        ASSERT_EQ(int(t->type), EEL_TYPE_TEXT);
        EXPECT_NEAR(t->u.text.parms.angle, c.angle, 1);
        EXPECT_EQ(t->u.text.parms.textFlags & 0x100u, c.mirror);
    }
}

namespace {

// A colour table element: entry i is (i, 255 - i, 7).
Bytes colourTable() {
    Bytes e(36 + 770 + 66, 0);
    e[0] = 1;
    e[1] = 5;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    for (int c = 0; c < 256; ++c) {
        e[38 + 3 * static_cast<size_t>(c)] = static_cast<uint8_t>(c);
        e[39 + 3 * static_cast<size_t>(c)] = static_cast<uint8_t>(255 - c);
        e[40 + 3 * static_cast<size_t>(c)] = 7;
    }
    return e;
}

// A complex shape header of `count` members, `words` long with them, with a fill linkage of
// `colour` or a pattern linkage of kind 7043.
Bytes filledShape(int count, int words, int colour, bool pattern) {
    Bytes e(44, 0);
    e[0] = 1;
    e[1] = 14;
    put16(e, 30, (44 - 32) / 2);
    put16(e, 32, 0x800);
    put16(e, 38, static_cast<uint16_t>(count));
    const int32_t r[6] = {0, 0, 0, 10000, 10000, 0};
    putRange(e, r);
    if (pattern) {
        Bytes l(2 + 2 * 24, 0);
        put16(l, 0, 0x1000 | 24);
        put16(l, 2, 32040);
        put16(l, 4, 7043);
        dgn_DoubleToVax(100.0, l.data() + 8);
        dgn_DoubleToVax(0.5, l.data() + 16);
        put16(l, 24, static_cast<uint16_t>(colour << 8));
        e.insert(e.end(), l.begin(), l.end());
    } else {
        Bytes l(16, 0);
        put16(l, 0, 0x1007);
        put16(l, 2, 65);
        put16(l, 8, static_cast<uint16_t>(colour));
        e.insert(e.end(), l.begin(), l.end());
    }
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    put16(e, 36, static_cast<uint16_t>(e.size() / 2 + words - 19));
    return e;
}

// A 2D curve through `n` vertices of a wave.
Bytes curve(int n) {
    Bytes e(38 + 8 * static_cast<size_t>(n), 0);
    e[0] = 1;
    e[1] = 11;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    put16(e, 36, static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i) {
        put32(e, 38 + 8 * static_cast<size_t>(i), 1000 * i);
        put32(e, 42 + 8 * static_cast<size_t>(i), (i % 2) * 1000);
    }
    const int32_t r[6] = {0, 0, 0, 1000 * n, 1000, 0};
    putRange(e, r);
    return e;
}

}  // namespace

// Complex shapes with a fill or pattern linkage get a fill polygon as their last member; a
// curve becomes a polyline over its inner vertices; texts with text off are stroked from the
// DGN font library.
TEST_F(DgnRead, FillsCurvesAndStrokedTexts) {
    const std::string lib = (dir_ / "fonts").string();
    fs::create_directories(lib);
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/fontlibmake.py " + lib).c_str()), 0);
    dgn_SetFontLibrary(lib + "/FONTLIB");
    const int32_t u = 10000;
    const Bytes sides[4] = {component(line(1, 0, 0, u, 0)), component(line(1, u, 0, u, u)),
                            component(line(1, u, u, 0, u)), component(line(1, 0, u, 0, 0))};
    const int words = 4 * static_cast<int>(sides[0].size() / 2);
    std::vector<Bytes> elements{colourTable(), filledShape(4, words, 9, false)};
    elements.insert(elements.end(), sides, sides + 4);
    elements.push_back(filledShape(4, words, 12, true));
    elements.insert(elements.end(), sides, sides + 4);
    auto read = [&](const char* name, const std::vector<Bytes>& els) {
        std::vector<const EEL_OBJECT*> out;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write(name, design(header(false, 10, 1000, {View{0x80, ~0ull}}), els)), &handle);
        EXPECT_TRUE(layer && handle);
        if (!layer || !handle) return out;
        EXPECT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        if (d && d->root)
            for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) out.push_back(e);
        return out;
    };
    std::vector<const EEL_OBJECT*> got = read("fills.dgn", elements);
    ASSERT_EQ(got.size(), 2u);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j ? "pattern" : "colour fill");
        ASSERT_EQ(int(got[j]->type), EEL_TYPE_GROUP);
        const EEL_OBJECT* first = got[j]->u.group.first;
        ASSERT_TRUE(first && first->type == EEL_TYPE_LINE);
        const EEL_OBJECT* last = got[j]->u.group.last;
        ASSERT_TRUE(last && last->type == EEL_TYPE_POLYGON);
        EXPECT_EQ(last->u.polygon.pointCount, 9u);  // the four sides' ends and the start again
        EXPECT_EQ(last->u.polygon.area.areaFlags & 0xF, j ? 4u : 1u);
        EXPECT_EQ(last->u.polygon.area.lineStyle, 253u);
        const uint32_t index = j ? 12 : 9;
        EXPECT_EQ(last->u.polygon.area.fillColour, index << 16 | (255 - index) << 8 | 7);
        if (j) EXPECT_GT(last->u.polygon.hatchStyle, 0u);
    }
    // The curve: from its third vertex (x 2000) to its third-last (x 6000), in runs of at most
    // 101 points that share their ends.
    got = read("curve.dgn", {line(1, 0, 0, 8000, 1000), curve(9)});
    ASSERT_GE(got.size(), 2u);
    ASSERT_EQ(int(got[0]->type), EEL_TYPE_LINE);
    const double kc = double(got[0]->u.line.end.x - got[0]->u.line.start.x) / 8000;
    const int32_t x0 = got[0]->u.line.start.x;
    got.erase(got.begin());
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const EEL_OBJECT* e : got) {
        ASSERT_EQ(int(e->type), EEL_TYPE_POLYLINE);
        EXPECT_LE(e->u.polyline.pointCount, 101u);
        lo = std::min(lo, e->u.polyline.points[0].x);
        hi = std::max(hi, e->u.polyline.points[e->u.polyline.pointCount - 1].x);
    }
    EXPECT_NEAR(lo - x0, 2000 * kc, 1);
    EXPECT_NEAR(hi - x0, 6000 * kc, 1);
    // Text off: "AB" as the strokes of font 0's 'A' (its 'B' has no glyph); no text element.
    Bytes ab = text("AB");
    const int32_t r[6] = {0, 0, 0, 1000, 1000, 0};
    putRange(ab, r);
    file_->dgnLoadStrokeFonts = 1;
    got = read("stroked.dgn", {ab});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(int(got[0]->type), EEL_TYPE_POLYLINE);
    EXPECT_EQ(got[0]->u.polyline.pointCount, 3u);
    // A text too small for the page is stroked too, text off or not; a font the library lacks
    // strokes in font 0.
    file_->dgnLoadStrokeFonts = 0;
    Bytes tiny = ab;
    put32(tiny, 38, 1);
    put32(tiny, 42, 1);
    tiny[36] = 9;
    got = read("tiny.dgn", {line(1, 0, 0, 20000000, 20000000), tiny});
    dgn_SetFontLibrary("");
    ASSERT_EQ(got.size(), 2u);
    // So small, the stroke's ends meet within a unit: the emit rule makes it a polygon.
    EXPECT_TRUE(got[1]->type == EEL_TYPE_POLYLINE || got[1]->type == EEL_TYPE_POLYGON) << int(got[1]->type);
}

// Hostile drawings end bounded: cells nested 10,000 deep (the stack holds 64 owners), an
// ellipse and an arc of the largest axes a design can store, a 255-byte two-byte text.
TEST_F(DgnRead, HostileDrawingsEndBounded) {
    std::vector<Bytes> elements;
    for (int i = 0; i < 10000; ++i) {
        Bytes c = cell(1, 50, 60000);
        const int32_t r[6] = {0, 0, 0, 100, 100, 0};
        putRange(c, r);
        elements.push_back(i ? component(c) : c);
    }
    elements.push_back(component(line(1, 0, 0, 100, 100)));
    Bytes big(36 + 72, 0);
    big[0] = 1;
    big[1] = 15;
    put16(big, 2, static_cast<uint16_t>(big.size() / 2 - 2));
    const int32_t r[6] = {0, 0, 0, 100, 100, 0};
    putRange(big, r);
    dgn_DoubleToVax(1.7e38, big.data() + 36);
    dgn_DoubleToVax(1.7e38, big.data() + 44);
    elements.push_back(big);
    std::string chars = "\xFF\xFD";
    chars += std::string(253, 'A');
    Bytes t = text(chars);
    t[36] = 172;
    putRange(t, r);
    elements.push_back(t);
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("hostile.dgn", design(header(false, 10, 1000), elements)), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root);
    // Nesting deeper than 64 owners flattens; the nest never grows past that.
    int depth = 0;
    for (const EEL_OBJECT* e = d->root->u.group.first; e && e->type == EEL_TYPE_GROUP; e = e->u.group.first) ++depth;
    EXPECT_LE(depth, 64);
    size_t texts = 0;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
        if (e->type == EEL_TYPE_TEXT) {
            ++texts;
            EXPECT_EQ(strlen(e->u.text.text), 252u);  // each pair after the marker: high byte, low byte
            EXPECT_EQ(e->u.text.parms.charset, 136);
            // Its width follows the face's natural width at its height.
            EXPECT_GT(e->u.text.parms.width.value, 0);
            EXPECT_TRUE(std::isfinite(e->u.text.parms.width.value));
        }
    EXPECT_EQ(texts, 1u);
}

// The host's picture of a design of lines, a zigzag, filled shapes, turned ellipses and arcs, a
// curve and cells three deep, and of its 3D twin (unturned, at heights), lies on GDAL's
// rasterizing of it: ink overlap at least 0.9.
TEST_F(DgnRead, TheHostsPictureLiesOnGdalsRasterizing) {
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import osgeo.ogr, PIL, numpy' 2>/dev/null") != 0 ||
        system("command -v gdal_rasterize >/dev/null") != 0)
        GTEST_SKIP() << "no GDAL or PIL";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + dir_.string() + " >/dev/null").c_str()), 0);
    for (const char* name : {"render2d", "render3d"}) {
        SCOPED_TRACE(name);
        const std::string design = (dir_ / (std::string(name) + ".dgn")).string(),
                          png = (dir_ / (std::string(name) + ".png")).string(),
                          tif = (dir_ / (std::string(name) + ".tif")).string();
        ASSERT_EQ(DrawWithHost(dir_.string(), png, "1000x1000", design), 0);
        ASSERT_EQ(system(("gdal_rasterize -q -burn 255 -ts 1000 1000 -ot Byte -l elements '" + design + "' '" + tif + "'").c_str()), 0);
        FILE* p = popen(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/picture_overlap.py '" + png + "' '" + tif + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        double overlap = 0;
        EXPECT_EQ(fscanf(p, "%lf", &overlap), 1);
        pclose(p);
        EXPECT_GE(overlap, 0.9);
    }
#else
    GTEST_SKIP() << "no engine folder";
#endif
}

// Without a font library a text goes to the fonts as "DGN Font n": the library's remap target
// "DGN3.shp" is not shipped, so a fall-back face draws it; the test records which.
TEST_F(DgnRead, WithoutAFontLibraryTextsGoToTheFonts) {
    dgn_SetFontLibrary((dir_ / "no-such-library").string());
    Bytes t = text("Hello");
    t[36] = 3;
    const int32_t r[6] = {0, 0, 0, 1000, 1000, 0};
    putRange(t, r);
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("font3.dgn", design(header(false, 10, 1000), {t})), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    dgn_SetFontLibrary("");
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root && d->root->u.group.first);
    const EEL_OBJECT* e = d->root->u.group.first;
    ASSERT_EQ(int(e->type), EEL_TYPE_TEXT);
    EXPECT_STREQ(e->u.text.parms.fontName, "DGN Font 3");
    const char* system = SEL_GetSystemPath();
    EXPECT_FALSE(fs::exists(fs::path(system ? system : "") / "fonts" / "DGN3.shp"));
    char face[FNT_NAME_SIZE] = "DGN Font 3";
    FNT_FontSize size{};
    int32_t substituted = -1;
    ASSERT_EQ(FNT_GetFontSize(face, &size, &substituted), 0);
    EXPECT_EQ(substituted, 1);
    EXPECT_STRNE(face, "DGN Font 3");
    RecordProperty("fallback_face", face);
    printf("DGN Font 3 is drawn in \"%s\"\n", face);
}

// A cell marked as a hole cell whose components are complex shapes gets one fill polygon of
// them all (the inner shape a hole in it), its members no fills of their own.
TEST_F(DgnRead, HoleCellsGetOneFillPolygon) {
    auto withFill = [](Bytes e, int colour) {
        put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
        put16(e, 32, static_cast<uint16_t>(dgn_Word(e.data() + 32) | 0x800));
        Bytes l(16, 0);
        put16(l, 0, 0x1007);
        put16(l, 2, 65);
        put16(l, 8, static_cast<uint16_t>(colour));
        e.insert(e.end(), l.begin(), l.end());
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        return e;
    };
    auto square = [](int32_t a, int32_t b) {
        std::vector<Bytes> sides = {component(line(1, a, a, b, a)), component(line(1, b, a, b, b)),
                                    component(line(1, b, b, a, b)), component(line(1, a, b, a, a))};
        const int words = 4 * static_cast<int>(sides[0].size() / 2);
        Bytes head(44, 0);
        head[0] = 1 | 0x80;
        head[1] = 14;
        put16(head, 2, static_cast<uint16_t>(head.size() / 2 - 2));
        put16(head, 36, static_cast<uint16_t>(head.size() / 2 + words - 19));
        put16(head, 38, 4);
        const int32_t r[6] = {a, a, 0, b, b, 0};
        putRange(head, r);
        sides.insert(sides.begin(), head);
        return sides;
    };
    std::vector<Bytes> members = square(0, 40000);
    const std::vector<Bytes> hole = square(10000, 20000);
    members.insert(members.end(), hole.begin(), hole.end());
    int words = 0;
    for (const Bytes& m : members) words += static_cast<int>(m.size() / 2);
    Bytes c = withFill(cell(1, 50, 0), 9);
    put16(c, 32, static_cast<uint16_t>(dgn_Word(c.data() + 32) | 0x8000));  // a hole cell
    put16(c, 36, static_cast<uint16_t>(c.size() / 2 + words - 19));
    const int32_t r[6] = {0, 0, 0, 40000, 40000, 0};
    putRange(c, r);
    std::vector<Bytes> elements{colourTable(), c};
    elements.insert(elements.end(), members.begin(), members.end());
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("holecell.dgn", design(header(false, 10, 1000, {View{0x80, ~0ull}}), elements)), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root && d->root->u.group.first);
    const EEL_OBJECT* g = d->root->u.group.first;
    ASSERT_EQ(int(g->type), EEL_TYPE_GROUP);
    const EEL_OBJECT* fill = g->u.group.last;
    ASSERT_TRUE(fill && fill->type == EEL_TYPE_POLYGON);
    EXPECT_EQ(fill->u.polygon.area.areaFlags & 0xF, 1u);
    ASSERT_EQ(fill->u.polygon.partCount, 2u);  // the outline and its hole
    EXPECT_EQ(fill->u.polygon.partSizes[0], 8);
    EXPECT_EQ(fill->u.polygon.partSizes[1], 8);
    size_t shapes = 0;
    for (const EEL_OBJECT* m = g->u.group.first; m; m = m->next)
        if (m->type == EEL_TYPE_GROUP) {
            ++shapes;
            EXPECT_EQ(m->u.group.last->type, EEL_TYPE_LINE);  // no fill polygon of their own
        }
    EXPECT_EQ(shapes, 2u);
}

// A 3D cone is a group of its two end circles (33 points each) and the two silhouette lines
// that join them; a surface owns its components in a group.
TEST_F(DgnRead, ConesAndSurfacesBecomeGroups) {
    Bytes cone(118, 0);
    cone[0] = 1;
    cone[1] = 23;
    put16(cone, 2, static_cast<uint16_t>(cone.size() / 2 - 2));
    const int32_t r[6] = {-1000, -1000, 0, 1000, 1000, 5000};
    putRange(cone, r);
    put32(cone, 38, 2147483647);  // the identity quaternion
    dgn_DoubleToVax(0, cone.data() + 54);
    dgn_DoubleToVax(0, cone.data() + 62);
    dgn_DoubleToVax(0, cone.data() + 70);
    dgn_DoubleToVax(1000, cone.data() + 78);
    dgn_DoubleToVax(0, cone.data() + 86);
    dgn_DoubleToVax(0, cone.data() + 94);
    dgn_DoubleToVax(5000, cone.data() + 102);
    dgn_DoubleToVax(500, cone.data() + 110);
    auto line3 = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Bytes e(36 + 24, 0);
        e[0] = 1 | 0x80;
        e[1] = 3;
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        const int32_t rr[6] = {std::min(x1, x2), std::min(y1, y2), 0, std::max(x1, x2), std::max(y1, y2), 0};
        putRange(e, rr);
        put32(e, 36, x1);
        put32(e, 40, y1);
        put32(e, 48, x2);
        put32(e, 52, y2);
        return e;
    };
    const Bytes a = line3(0, 0, 500, 500), b = line3(500, 500, 900, 0);
    Bytes surface(36 + 8, 0);
    surface[0] = 1;
    surface[1] = 18;
    put16(surface, 2, static_cast<uint16_t>(surface.size() / 2 - 2));
    put16(surface, 36, static_cast<uint16_t>(surface.size() / 2 + (a.size() + b.size()) / 2 - 19));
    put16(surface, 38, 2);
    putRange(surface, r);
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("cone.dgn", design(header(true, 10, 1000), {cone, surface, a, b})), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root);
    std::vector<const EEL_OBJECT*> got;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) got.push_back(e);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(int(got[0]->type), EEL_TYPE_GROUP);
    std::vector<uint32_t> counts;
    for (const EEL_OBJECT* m = got[0]->u.group.first; m; m = m->next) {
        ASSERT_EQ(int(m->type), EEL_TYPE_POLYLINE);
        counts.push_back(m->u.polyline.pointCount);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{33, 33, 2, 2}));
    // The silhouette lines join the two circles: each from a point of the first to the second.
    const EEL_OBJECT* end1 = got[0]->u.group.first;
    const EEL_OBJECT* side = end1->next->next;
    bool onFirst = false;
    for (uint32_t i = 0; i < 33; ++i)
        onFirst |= end1->u.polyline.points[i].x == side->u.polyline.points[0].x &&
                   end1->u.polyline.points[i].y == side->u.polyline.points[0].y;
    EXPECT_TRUE(onFirst);
    ASSERT_EQ(int(got[1]->type), EEL_TYPE_GROUP);
    size_t members = 0;
    for (const EEL_OBJECT* m = got[1]->u.group.first; m; m = m->next) ++members;
    EXPECT_EQ(members, 2u);
}

// Under the view's enter-data flag a text with fields is drawn again just across its baseline,
// underscores where its fields are and spaces elsewhere.
TEST_F(DgnRead, EnterDataFieldsShowAsUnderscores) {
    Bytes t(60 + 6 + 3 + 1, 0);
    t[0] = 1;
    t[1] = 17;
    put16(t, 2, static_cast<uint16_t>(t.size() / 2 - 2));
    const int32_t r[6] = {0, 0, 0, 1000, 1000, 0};
    putRange(t, r);
    put32(t, 38, 1000000);
    put32(t, 42, 1000000);
    t[58] = 6;
    t[59] = 1;
    memcpy(t.data() + 60, "ab  cd", 6);
    t[66] = 3;  // the field: from the third character, two long
    t[67] = 2;
    for (uint16_t flags : {uint16_t(0x80 | 0x40), uint16_t(0x80)}) {
        SCOPED_TRACE(flags);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("fields.dgn", design(header(false, 10, 1000, {View{flags, ~0ull}}),
                                                             {line(1, 0, 0, 10000, 10000), t})), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(d && d->root);
        std::vector<const EEL_OBJECT*> texts;
        for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            if (e->type == EEL_TYPE_TEXT) texts.push_back(e);
        if (!(flags & 0x40)) {
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_STREQ(texts[0]->u.text.text, "ab  cd");
        EXPECT_STREQ(texts[1]->u.text.text, "  __  ");
        // Moved down the page (y grows down it) by a fifth of the height, along x not at all.
        EXPECT_EQ(texts[1]->u.text.anchor.x, texts[0]->u.text.anchor.x);
        EXPECT_GT(texts[1]->u.text.anchor.y, texts[0]->u.text.anchor.y);
    }
}

// Shared cells from dgnmake.py, 2D and 3D: an instance before any definition draws nothing; the
// definitions stay out of the drawing; names match in any case and the later definition wins;
// each copy lies where the plain lines of level 40 say (turned a quarter, not turned at 0.00005
// radians, scaled twice), takes the instance's colour under its flag, and its levels move by the
// instance's level less the definition's in 2D and become the instance's in 3D.
TEST_F(DgnRead, SharedCellsPlaceCopiesOfTheirDefinitions) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + dir_.string() + " >/dev/null 2>&1").c_str()), 0);
    for (const char* name : {"shared2d", "shared3d"}) {
        SCOPED_TRACE(name);
        const bool threeD = strcmp(name, "shared3d") == 0;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer((dir_ / (std::string(name) + ".dgn")).string(), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        EXPECT_EQ(dgn_SharedCellCount(), 0);  // the table goes with the read
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, 115)));
        ASSERT_TRUE(d && d->root);
        std::vector<const EEL_OBJECT*> groups, lines;
        for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            (e->type == EEL_TYPE_GROUP ? groups : lines).push_back(e);
        ASSERT_EQ(groups.size(), 6u);
        ASSERT_EQ(lines.size(), 11u);
        size_t k = 0;
        const std::vector<std::vector<int>> levels2d = {{7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7}};
        for (size_t g = 0; g < groups.size(); ++g) {
            SCOPED_TRACE(g);
            std::vector<int> got;
            for (const EEL_OBJECT* m = groups[g]->u.group.first; m; m = m->next, ++k) {
                ASSERT_LT(k, lines.size());
                got.push_back(m->attribute);
                ASSERT_EQ(int(m->type), EEL_TYPE_LINE);
                const std::vector<EEL_POINT> p = pointsOf(m), q = pointsOf(lines[k]);
                for (size_t i = 0; i < 2; ++i) {
                    EXPECT_NEAR(p[i].x, q[i].x, 2) << k;
                    EXPECT_NEAR(p[i].y, q[i].y, 2) << k;
                }
                if (g == 4) EXPECT_NE(m->u.line.line.colour, groups[0]->u.group.first->u.line.line.colour);
            }
            std::vector<int> want = levels2d[g];
            if (threeD) std::fill(want.begin(), want.end(), 7);
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(k, lines.size());
    }
}

// B-splines from dgnmake.py: each curve (an open cubic of 4 poles, a closed one, a rational one,
// one with given knots) is one polyline in a group whose points lie on scipy's B-spline at the
// parameters of the sample rule (the cubic 40 points, the last at 0.99999999 beside its last
// pole, the closed one ending where it starts), within the truncation to whole units; a pole element on
// its own is its control polygon; a surface with rule-line counts 0 and 1 is 11 lines of 11.
TEST_F(DgnRead, SplinesLieOnScipysCurves) {
    if (system("/usr/bin/python3 -c 'import scipy' 2>/dev/null") != 0) GTEST_SKIP() << "no scipy";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + dir_.string() + " >/dev/null 2>&1").c_str()), 0);
    std::vector<std::vector<std::pair<double, double>>> want(4);
    std::ifstream pts(dir_ / "spline2d.pts");
    for (int i; pts >> i;) {
        double x, y;
        pts >> x >> y;
        ASSERT_TRUE(i >= 0 && i < 4);
        want[size_t(i)].push_back({x, y});
    }
    EXPECT_EQ(want[0].size(), 40u);
    const std::vector<const EEL_OBJECT*> got = ReadRoot((dir_ / "spline2d.dgn").string());
    ASSERT_EQ(got.size(), 7u);
    ASSERT_EQ(int(got[0]->type), EEL_TYPE_LINE);
    const EEL_POINT a = got[0]->u.line.start, b = got[0]->u.line.end;
    const double sx = (b.x - a.x) / 40000.0, sy = (b.y - a.y) / 20000.0;
    for (size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const EEL_OBJECT* g = got[1 + c];
        ASSERT_EQ(int(g->type), EEL_TYPE_GROUP);
        ASSERT_TRUE(g->u.group.first && !g->u.group.first->next);
        const std::vector<EEL_POINT> p = pointsOf(g->u.group.first);
        ASSERT_EQ(p.size(), want[c].size());
        for (size_t i = 0; i < p.size(); ++i) {
            // Our points are truncated to whole design units, and stored knots are fractions of
            // 2^31 - 1: a unit and a half on the page.
            EXPECT_NEAR(p[i].x, a.x + sx * want[c][i].first, 1.5 * fabs(sx) + 1) << i;
            EXPECT_NEAR(p[i].y, a.y + sy * want[c][i].second, 1.5 * fabs(sy) + 1) << i;
        }
        if (c == 1) {
            EXPECT_EQ(p.front().x, p.back().x);
            EXPECT_EQ(p.front().y, p.back().y);
        }
    }
    ASSERT_EQ(int(got[5]->type), EEL_TYPE_POLYGON);
    EXPECT_EQ(pointsOf(got[5]).size(), 3u);
    ASSERT_EQ(int(got[6]->type), EEL_TYPE_GROUP);
    std::vector<size_t> lines;
    for (const EEL_OBJECT* m = got[6]->u.group.first; m; m = m->next) lines.push_back(pointsOf(m).size());
    EXPECT_EQ(lines, std::vector<size_t>(11, 11));
}

// The numeric routines: clamped uniform knots, basis values that sum to one and vanish
// outside the knots, given knots clamped by order - 1 for a closed curve.
TEST(DgnSplines, KnotsAndBasis) {
    EXPECT_EQ(dgn_UniformKnots(8, 4), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(dgn_UniformKnots(7, 3), (std::vector<double>{0, 0, 0, 0.5, 1, 1, 1}));
    EXPECT_EQ(dgn_GivenKnots({0.5}, 3, true), (std::vector<double>{0, 0, 0.5, 1, 1}));
    const std::vector<double> t = dgn_UniformKnots(9, 3);
    double b[3];
    for (double u : {0.0, 0.1, 0.25, 0.5, 0.75, 0.99999999}) {
        SCOPED_TRACE(u);
        ASSERT_GE(dgn_Basis(t, 3, u, b), 0);
        EXPECT_NEAR(b[0] + b[1] + b[2], 1.0, 1e-12);
    }
    EXPECT_EQ(dgn_Basis(t, 3, 1.0, b), -1);
    EXPECT_EQ(dgn_Basis(t, 3, -0.5, b), -1);
    // An order-4 curve of 4 poles: 40 parameters, the last 0.99999999.
    const std::vector<double> p = dgn_CurveParameters(dgn_UniformKnots(8, 4), 4, 4, 4, false);
    ASSERT_EQ(p.size(), 40u);
    EXPECT_DOUBLE_EQ(p[38], 38.0 / 39);
    EXPECT_DOUBLE_EQ(p[39], 0.99999999);
}

// Hostile shared cells and B-splines end bounded: 600 definitions of one name (the table keeps
// 512, the later ones drop their members, logged), an order-17 curve that announces 65,535 poles
// (at most 20,000 points), a surface asking for 65,535 rule lines each way (a net of at most a
// million points).
TEST_F(DgnRead, HostileCellsAndSplinesEndBounded) {
    const int32_t r[6] = {0, 0, 0, 1000, 1000, 0};
    auto el = [&](int type, size_t bytes, bool complex) {
        Bytes e(bytes, 0);
        e[0] = static_cast<uint8_t>(1 | (complex ? 0x80 : 0));
        e[1] = static_cast<uint8_t>(type);
        put16(e, 2, static_cast<uint16_t>(bytes / 2 - 2));
        putRange(e, r);
        return e;
    };
    std::vector<Bytes> elements;
    const Bytes member = component(line(1, 0, 0, 100, 100));
    for (int i = 0; i < 600; ++i) {
        Bytes d = el(34, 170, false);
        put16(d, 36, static_cast<uint16_t>(d.size() / 2 + member.size() / 2 - 19));
        memcpy(d.data() + 164, "CELL", 5);
        elements.push_back(d);
        elements.push_back(member);
    }
    Bytes inst = el(35, 170, false);
    memcpy(inst.data() + 164, "cell", 5);
    elements.push_back(inst);
    Bytes curve = el(27, 46, false);
    curve[40] = 15;  // order 17
    put16(curve, 42, 65535);
    elements.push_back(curve);
    Bytes poles = el(21, 38 + 8 * 90, true);
    put16(poles, 36, 65535);  // more than the element holds
    for (int i = 0; i < 90; ++i) {
        put32(poles, 38 + 8 * i, i * 10);
        put32(poles, 42 + 8 * i, (i % 7) * 10);
    }
    elements.push_back(poles);
    Bytes surface = el(24, 58, false);
    surface[40] = 1;
    surface[48] = 1;
    put16(surface, 42, 3);
    put16(surface, 46, 65535);
    put16(surface, 50, 3);
    put16(surface, 54, 65535);
    elements.push_back(surface);
    for (int row = 0; row < 3; ++row) {
        Bytes p = el(21, 38 + 8 * 3, true);
        put16(p, 36, 3);
        for (int i = 0; i < 3; ++i) {
            put32(p, 38 + 8 * i, i * 100);
            put32(p, 42 + 8 * i, row * 100);
        }
        elements.push_back(p);
    }
    elements.push_back(line(1, 0, 0, 5, 5));
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(Write("hostile_cells.dgn", design(header(false, 10, 1000), elements)), &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EXPECT_EQ(dgn_SharedCellCount(), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, 115)));
    ASSERT_TRUE(d && d->root);
    std::vector<const EEL_OBJECT*> got;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) got.push_back(e);
    ASSERT_EQ(got.size(), 4u);  // the instance, the curve, the surface, the line
    ASSERT_EQ(int(got[0]->type), EEL_TYPE_GROUP);
    EXPECT_TRUE(got[0]->u.group.first && !got[0]->u.group.first->next);
    ASSERT_EQ(int(got[1]->type), EEL_TYPE_GROUP);
    ASSERT_TRUE(got[1]->u.group.first);
    EXPECT_LE(pointsOf(got[1]->u.group.first).size(), 20000u);
    ASSERT_EQ(int(got[2]->type), EEL_TYPE_GROUP);
    size_t net = 0;
    for (const EEL_OBJECT* m = got[2]->u.group.first; m; m = m->next) net += pointsOf(m).size();
    EXPECT_GT(net, 0u);
    EXPECT_LE(net, 2000000u);
}

// Multi-lines from dgnmake.py: a break across both profiles cuts each into two line strings, the
// caps and the joint cross between the outer lines (the first profile in its own colour); a
// two-vertex work line draws no joint, and a break without an end leaves its profile undrawn up
// to the next vertex.
TEST_F(DgnRead, MultiLinesBreakAndCap) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + dir_.string() + " >/dev/null 2>&1").c_str()), 0);
    const std::vector<const EEL_OBJECT*> got = ReadRoot((dir_ / "mline2d.dgn").string());
    std::vector<size_t> counts;
    for (const EEL_OBJECT* e : got) counts.push_back(pointsOf(e).size());
    // Profile 1: to the break, from it on; profile 2 the same; start cap, end cap, joint; then
    // the second: profile 1 up to its break, profile 2 whole, two caps.
    EXPECT_EQ(counts, (std::vector<size_t>{2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 2}));
    ASSERT_EQ(got.size(), 11u);
    uint8_t table[256][3];
    dgn_DefaultColours(table);
    const uint32_t seven = uint32_t(table[8][0]) << 16 | uint32_t(table[8][1]) << 8 | table[8][2];
    EXPECT_EQ(got[0]->u.line.line.colour, seven);  // the profile's own colour 7
    EXPECT_NE(got[2]->u.line.line.colour, seven);
    // The break's two ends on the first profile lie 1,000 units apart along the work line.
    const std::vector<EEL_POINT> a = pointsOf(got[0]), b = pointsOf(got[1]);
    EXPECT_GT(b[0].x, a[1].x);
    EXPECT_NEAR(a[1].y, b[0].y, 1);
}

// Raster references: two files not found give the unresolved list of both names quoted without
// a separator; one found (a TIFF that ImageMagick makes beside the design) is listed as found
// and, opened by the host, shows as a paste: its black box inks a fifth of the picture, where
// the design's one line alone inks a few hundred pixels.
TEST_F(DgnRead, RasterReferencesBecomePastesOrUnresolvedNames) {
    auto reference = [](const std::string& name) {
        Bytes e(162, 0);
        e[0] = 1;
        e[1] = 90;
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        const int32_t r[6] = {0, 0, 0, 40000, 20000, 0};
        putRange(e, r);
        memcpy(e.data() + 42, name.c_str(), std::min<size_t>(name.size(), 66));
        dgn_DoubleToVax(40000.0, e.data() + 138);
        dgn_DoubleToVax(20000.0, e.data() + 146);
        return e;
    };
    const bool magick = system(("convert -size 40x20 xc:white -fill black -draw 'rectangle 5,5 30,15' -monochrome "
                                "-compress Group4 '" + (dir_ / "scan.tif").string() + "' 2>/dev/null").c_str()) == 0;
    // The digitizer set-up at its full 356 bytes, as the file probe of the host looks for it.
    Bytes d = header(false, 10, 1000);
    for (const Bytes& e : {control(8, 176), control(10, 76), reference("a.cit"), reference("b.cit"),
                           reference("scan.tif"), line(1, 0, 0, 40000, 20000)})
        d.insert(d.end(), e.begin(), e.end());
    d.push_back(0xFF);
    d.push_back(0xFF);
    const std::string path = Write("rasters.dgn", d);
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    int32_t size = 0;
    EXPECT_EQ(Attribute(layer, "*** Unresolved External File Dependencies ***", &size), "\"a.cit\"\"b.cit\"");
    EXPECT_EQ(size, int32_t(strlen("\"a.cit\"\"b.cit\"") + 1));
    if (!magick) return;
    EXPECT_EQ(Attribute(layer, "*** External File Dependencies ***", &size), "\"" + (dir_ / "scan.tif").string() + "\"");
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null") != 0) return;
    const std::string png = (dir_ / "rasters.png").string();
    ASSERT_EQ(DrawWithHost(dir_.string(), png, "600x400", path), 0);
    FILE* p = popen(("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                     "print((np.asarray(Image.open('" + png + "').convert('L')) < 100).sum())\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    long dark = 0;
    EXPECT_EQ(fscanf(p, "%ld", &dark), 1);
    pclose(p);
    EXPECT_GT(dark, 600 * 400 / 5);
#endif
}

// An 8 x 4 Intergraph raster of 100 units a pixel from (5000, 20000) down, as the mark
// library's Intergraph writer makes it of a header laid out here.
void WriteCit(const fs::path& dir, const std::string& name) {
    Bytes cit(1024 + 8 * 4, 0);
    auto le16 = [&](size_t at, uint16_t v) { cit[at] = uint8_t(v), cit[at + 1] = uint8_t(v >> 8); };
    auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) cit[at + i] = uint8_t(v >> (8 * i)); };
    le16(0, 0x0908);
    le16(2, 510);
    le16(4, 1);  // bytes, uncompressed
    const double placement[6] = {100, 0, 5000, 0, 100, 20000};
    static constexpr size_t kAt[6] = {56, 64, 80, 88, 96, 112};
    for (int i = 0; i < 6; ++i) memcpy(cit.data() + kAt[i], &placement[i], 8);
    le32(184, 8);
    le32(188, 4);
    le16(192, uint16_t(-300));
    cit[194] = 4;
    for (size_t i = 1024; i < cit.size(); ++i) cit[i] = (i & 1) ? 0 : 255;
    const fs::path drawn = dir / "drawn.cit";
    std::ofstream(drawn, std::ios::binary).write(reinterpret_cast<const char*>(cit.data()), std::streamsize(cit.size()));
    FLR_FileSpec in{}, out{};
    snprintf(in.folder, sizeof in.folder, "%s", dir.c_str());
    snprintf(in.name, sizeof in.name, "drawn.cit");
    out = in;
    snprintf(out.name, sizeof out.name, "%s", name.c_str());
    OBJ_Object *from = nullptr, *to = nullptr;
    ASSERT_EQ(FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &from), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, from), 0);
    FLR_Close(from);
    ASSERT_EQ(FLR_OpenFile(&out, FLR_CREATE, &to), 0);
    ASSERT_EQ(HEL_WriteHeader(HEL_Data(header), to), 0);
    ASSERT_EQ(FLR_Write(to, cit.data() + 1024, int32_t(cit.size() - 1024)), int32_t(cit.size() - 1024));
    FLR_Close(to);
    OBJ_DestroyObjectTrace(header, __FILE__, __LINE__);
    fs::remove(drawn);
}

// The pastes an Intergraph raster gives a design: by a reference naming it, and as the ".cit"
// raster beside the design when the System settings ask (once, and not when a reference names
// it); each lies where the raster's own header places it, the box of a line across its corners.
TEST_F(DgnRead, IntergraphRastersArePlacedByTheirHeader) {
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);  // the raster formats, as the engine's start-up registers them
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    const int32_t savedCompanion = sys->dgnCompanionRaster;
    WriteCit(dir_, "scan.cit");
    WriteCit(dir_, "beside.cit");
    auto reference = [](const char* name) {
        Bytes ref(162, 0);
        ref[0] = 1;
        ref[1] = 90;
        put16(ref, 2, static_cast<uint16_t>(ref.size() / 2 - 2));
        const int32_t r[6] = {0, 0, 0, 40000, 40000, 0};
        putRange(ref, r);
        memcpy(ref.data() + 42, name, strlen(name));
        dgn_DoubleToVax(40000.0, ref.data() + 138);
        dgn_DoubleToVax(40000.0, ref.data() + 146);
        return ref;
    };
    struct Case {
        const char* what;
        const char* design;
        const char* referenced;  // none: no reference
        int32_t companion;
        size_t pastes;
    } cases[] = {
        {"a reference", "placed.dgn", "scan.cit", 0, 1},
        {"beside, not asked", "beside.dgn", nullptr, 0, 0},
        {"beside, asked", "beside.dgn", nullptr, 1, 1},
        {"beside and referenced", "beside.dgn", "beside.cit", 1, 1},
        // The name keeps the companion away in any case; the reference itself is not found.
        {"beside, referenced in capitals", "beside.dgn", "BESIDE.CIT", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sys->dgnCompanionRaster = c.companion;
        Bytes d = header(false, 10, 1000);
        std::vector<Bytes> elements = {control(8, 176), control(10, 76)};
        if (c.referenced) elements.push_back(reference(c.referenced));
        elements.push_back(line(1, 5000, 19600, 5800, 20000));
        for (const Bytes& e : elements) d.insert(d.end(), e.begin(), e.end());
        d.push_back(0xFF);
        d.push_back(0xFF);
        const std::vector<const EEL_OBJECT*> got = ReadRoot(Write(c.design, d));
        std::vector<const EEL_OBJECT*> pastes;
        const EEL_OBJECT* across = nullptr;
        for (const EEL_OBJECT* e : got) {
            if (e->type == EEL_TYPE_PASTE) pastes.push_back(e);
            else across = e;
        }
        ASSERT_EQ(pastes.size(), c.pastes);
        ASSERT_NE(across, nullptr);
        if (pastes.empty()) continue;
        const EEL_MER& box = pastes[0]->u.paste.rect;
        const EEL_POINT a = across->u.line.start, b = across->u.line.end;
        EXPECT_NEAR(box.x1, std::min(a.x, b.x), 1);
        EXPECT_NEAR(box.x2, std::max(a.x, b.x), 1);
        EXPECT_NEAR(box.y1, std::min(a.y, b.y), 1);
        EXPECT_NEAR(box.y2, std::max(a.y, b.y), 1);
    }
    sys->dgnCompanionRaster = savedCompanion;
}

// Rasters stored in the design (dgnmake.py) become one paste each once their last line is in:
// 32 x 4 bilevel pixels, the first line in two half-line components, over its 32 x 4 pixel box;
// and 4 x 1 pixels of 256 colours drawn through the design's colours in their places (a
// repeated colour moves no later one, and the last, 254 stored at 255, is still there).
TEST_F(DgnRead, EmbeddedRastersAreAssembledIntoPastesOverTheirColours) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py " + dir_.string() + " >/dev/null 2>&1").c_str()), 0);
    auto paste = [&](const char* name) -> const EEL_PASTE* {
        const std::vector<const EEL_OBJECT*> got = ReadRoot((dir_ / name).string());
        if (got.size() != 1u || int(got[0]->type) != EEL_TYPE_PASTE || !got[0]->u.paste.raster) return nullptr;
        return &got[0]->u.paste;
    };
    const EEL_PASTE* bits = paste("raster2d.dgn");
    ASSERT_NE(bits, nullptr);
    const double w = double(bits->rect.x2) - bits->rect.x1, h = double(bits->rect.y2) - bits->rect.y1;
    ASSERT_GT(h, 0);
    EXPECT_NEAR(w / h, 8.0, 0.02);

    const EEL_PASTE* colours = paste("raster256.dgn");
    ASSERT_NE(colours, nullptr);
    const auto* map = static_cast<const SEL_CLOR*>(colours->colourTable);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->coloursUsed, 256);
    // Stored entry s is (s, 255 - s, 7) but entry 3, a repeat of entry 2; map entry s holds it.
    for (int s = 0; s < 256; ++s) {
        const int c = s == 3 ? 2 : s;
        EXPECT_EQ(map->entries[s].red, uint8_t(c)) << s;
        EXPECT_EQ(map->entries[s].green, uint8_t(255 - c)) << s;
        EXPECT_EQ(map->entries[s].blue, 7) << s;
    }
}

// ---- Custom line styles from resource files on the font path ----

class DgnLineStyles : public DgnRead {
protected:
    void SetUp() override {
        DgnRead::SetUp();
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        savedPath_ = sys_->fontSearchPath;
        styles_ = dir_ / "styles";
        fs::create_directories(styles_);
        snprintf(sys_->fontSearchPath, sizeof sys_->fontSearchPath, "%s", styles_.c_str());
        dgn_LineStyleState().enabled = true;
    }
    void TearDown() override {
        snprintf(sys_->fontSearchPath, sizeof sys_->fontSearchPath, "%s", savedPath_.c_str());
        dgn_LineStyleState().enabled = true;
        DgnRead::TearDown();
    }
    void Resource(const std::string& name, const dgntest::Container& c) {
        const dgntest::Bytes b = c.Build();
        std::ofstream(styles_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // The file of one line code style of strokes 2, 1, 2 (dash, gap, dash) named `name`.
    static dgntest::Container OneStyle(const std::string& name, uint32_t id = 1) {
        dgntest::Container c;
        c.Add(dgntest::TypeOf("lsNM"), 1, dgntest::NameTable({{name, "lsLC", id}}));
        c.Add(dgntest::TypeOf("lsLC"), id, dgntest::LineCode({{2, true}, {1, false}, {2, true}}));
        return c;
    }
    // The records this read made from resources, after reading a one-line design.
    std::vector<const CFG_DashRecord*> Custom(const std::vector<Bytes>& extra = {}, const EEL_OBJECT** drawn = nullptr) {
        std::vector<Bytes> elements = extra;
        elements.push_back(line(1, 0, 0, 1000, 1000));
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("styled.dgn", design(header(false, 10, 1000), elements)), &handle);
        std::vector<const CFG_DashRecord*> got;
        if (!layer || !handle || iDGN_ReadDGNFile(layer, handle) != 0) {
            ADD_FAILURE() << "no read";
            return got;
        }
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        if (!d) return got;
        if (drawn) *drawn = d->root ? d->root->u.group.first : nullptr;
        // The read's own records follow the table's others.
        bool mine = false;
        for (const CFG_DashRecord* r = static_cast<const CFG_DashRecord*>(d->dashTable); r; r = r->next) {
            mine = mine || r == dgn_LineStyleState().first;
            if (mine) got.push_back(r);
        }
        return got;
    }
    CFG_SystemSettings* sys_ = nullptr;
    std::string savedPath_;
    fs::path styles_;
};

// A line code's strokes become the record's dashes at twice their length, gaps negative; names
// are cut to the record; point styles and compounds are read whole but give no record.
TEST_F(DgnLineStyles, LineCodesBecomeDashRecords) {
    dgntest::Container c;
    c.Add(dgntest::TypeOf("lsNM"), 1,
          dgntest::NameTable({{"Dash Dot Dash", "lsLC", 1},
                              {std::string(30, 'N'), "lsLC", 1, 3},   // behind three filler bytes
                              {std::string(200, 'L'), "lsLC", 1},     // 128 read, the rest skipped
                              {"Points", "lsLP", 5},
                              {"Compound", "lsLS", 9},
                              {"After", "lsLC", 1}}));
    c.Add(dgntest::TypeOf("lsLC"), 1, dgntest::LineCode({{2, true}, {1, false}, {2, true}}));
    c.Add(dgntest::TypeOf("lsLC"), 2, dgntest::LineCode({{1, true}}));
    c.Add(dgntest::TypeOf("lsLP"), 5, dgntest::PointStyle(2, {7}));
    c.Add(dgntest::TypeOf("lsPS"), 7, dgntest::PointSymbol({1, 2, 3}));
    c.Add(dgntest::TypeOf("lsLS"), 9, dgntest::Compound({{"lsLC", 2}, {"lsLP", 5}}));
    Resource("a.rsc", c);
    const std::vector<const CFG_DashRecord*> got = Custom();
    ASSERT_EQ(got.size(), 4u);
    const std::string names[4] = {"Dash Dot Dash", std::string(23, 'N'), std::string(23, 'L'), "After"};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(std::string(got[i]->name), names[i]);
        EXPECT_EQ(got[i]->unit, 1);
        ASSERT_EQ(got[i]->count, 3);
        EXPECT_EQ(std::vector<double>(got[i]->lengths, got[i]->lengths + 3), (std::vector<double>{4, -2, 4}));
    }
}

// What the search finds: the first 127 files, another file's same name appended after, a
// broken file failing the whole load, and no file at all turning the search off.
TEST_F(DgnLineStyles, TheSearchAndTheWholeLoad) {
    {
        SCOPED_TRACE("no file");
        EXPECT_TRUE(Custom().empty());
        EXPECT_FALSE(dgn_LineStyleState().enabled);
        Resource("late.rsc", OneStyle("Late"));
        EXPECT_TRUE(Custom().empty()) << "searched again";
        fs::remove(styles_ / "late.rsc");
        dgn_LineStyleState().enabled = true;
    }
    {
        SCOPED_TRACE("130 files");
        for (int i = 0; i < 130; ++i) {
            char name[16];
            snprintf(name, sizeof name, "s%03d.rsc", i);
            Resource(name, OneStyle(name));
        }
        const std::vector<const CFG_DashRecord*> got = Custom();
        ASSERT_EQ(got.size(), 127u);
        EXPECT_STREQ(got.front()->name, "s000.rsc");
        EXPECT_STREQ(got.back()->name, "s126.rsc");
        for (const fs::directory_entry& e : fs::directory_iterator(styles_)) fs::remove(e.path());
    }
    {
        SCOPED_TRACE("a name twice, and a file that is no resource file");
        Resource("a.rsc", OneStyle("Twice"));
        Resource("b.rsc", OneStyle("TWICE", 4));
        std::ofstream(styles_ / "c.rsc") << "not a resource file";
        const std::vector<const CFG_DashRecord*> got = Custom();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_STREQ(got[0]->name, "Twice");
        EXPECT_EQ(dgn_LineStyleByName("twice"), got[0]->id);
    }
    struct Broken {
        const char* what;
        dgntest::Container c;
    };
    std::vector<Broken> broken;
    {
        dgntest::Container c;  // a point style whose symbol is missing
        c.Add(dgntest::TypeOf("lsNM"), 1, dgntest::NameTable({{"Points", "lsLP", 5}}));
        c.Add(dgntest::TypeOf("lsLP"), 5, dgntest::PointStyle(2, {7}));
        c.Add(dgntest::TypeOf("lsLC"), 2, dgntest::LineCode({{1, true}}));
        broken.push_back({"missing lsPS", c});
    }
    {
        dgntest::Container c;
        c.Add(dgntest::TypeOf("lsNM"), 1, dgntest::NameTable({{"Odd", "lsXX", 1}}));
        broken.push_back({"unknown tag", c});
    }
    {
        dgntest::Container c;
        c.Add(dgntest::TypeOf("lsNM"), 1, dgntest::NameTable({{"Nowhere", "lsLC", 3}}));
        broken.push_back({"missing line code", c});
    }
    {
        dgntest::Container c;
        dgntest::Bytes code = dgntest::LineCode({{1, true}});
        dgntest::At32(code, 204, 1000000);  // more strokes than the resource holds
        c.Add(dgntest::TypeOf("lsNM"), 1, dgntest::NameTable({{"Long", "lsLC", 1}}));
        c.Add(dgntest::TypeOf("lsLC"), 1, code);
        broken.push_back({"stroke count", c});
    }
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        Resource("z.rsc", b.c);
        EXPECT_EQ(dgn_LoadLineStyles(), 0);
        EXPECT_FALSE(dgn_LineStyleState().files.has_value());
        EXPECT_TRUE(Custom().empty());
    }
}

// An element's line-style-by-name linkage draws it in the resource style its key names in the
// design's name table, whatever the case.
TEST_F(DgnLineStyles, ALinkageNamesTheStyleOfItsElement) {
    Resource("a.rsc", OneStyle("DashDot"));
    Bytes table(40, 0);
    table[0] = 23;
    table[1] = 66;
    for (const char* entry : {"\x05...dashdot", "\x06...missing"}) {
        table.insert(table.end(), entry, entry + strlen(entry));
        table.push_back(0);
    }
    table.push_back(0);
    if (table.size() % 2) table.push_back(0);
    put16(table, 2, static_cast<uint16_t>(table.size() / 2 - 2));
    const EEL_OBJECT* drawn = nullptr;
    std::vector<Bytes> elements = {table};
    for (uint8_t key : {5, 6}) {
        Bytes e = line(1, 0, 0, 500, 500);
        put16(e, 32, 0x800);
        const uint8_t linkage[8] = {0x03, 0x10, 0xF9, 0x79, key, 0, 0, 0};
        e.insert(e.end(), linkage, linkage + sizeof linkage);
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        elements.push_back(e);
    }
    const std::vector<const CFG_DashRecord*> got = Custom(elements, &drawn);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(drawn && drawn->type == EEL_TYPE_LINE);
    EXPECT_EQ(int32_t(drawn->u.line.line.lineStyle), got[0]->id);
    ASSERT_TRUE(drawn->next && drawn->next->type == EEL_TYPE_LINE);
    EXPECT_EQ(int32_t(drawn->next->u.line.line.lineStyle), dgn_State().lineCodeStyle[0]) << "an unknown key keeps the line code";
}

// linestylemake.py's files (the fuzz seeds) read whole: every component, the stroke bits
// decoded with the codes the format allows, a long name cut to 128 bytes behind its filler.
TEST_F(DgnLineStyles, AnotherWritersFilesReadWhole) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/linestylemake.py " + dir_.string()).c_str()), 0);
    std::ifstream in(dir_ / "styles.rsc", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DGNRSC_Reader* r = nullptr;
    ASSERT_EQ(dgnrsc_OpenMemory(bytes.data(), bytes.size(), &r), 1);
    ASSERT_EQ(dgnrsc_ReadIndex(r), 1);
    std::vector<DgnStyleName> names;
    ASSERT_TRUE(dgn_ReadLineStyleNames(r, &names));
    dgnrsc_CloseFile(r);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_STREQ(names[0].name, "Dash Dot");
    ASSERT_TRUE(names[0].code);
    const std::vector<DgnStroke>& k = names[0].code->strokes;
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(names[0].code->count, 3);
    EXPECT_TRUE(names[0].code->flag4);
    EXPECT_EQ(names[0].code->value, 1.5);
    EXPECT_TRUE(k[0].dash);
    EXPECT_FALSE(k[1].dash);
    EXPECT_TRUE(k[1].flag1 && k[1].flag2);
    EXPECT_EQ(k[1].code1, 1);
    EXPECT_EQ(k[1].code2, 0) << "15 is no second code";
    EXPECT_EQ(k[2].code1, 2);
    EXPECT_EQ(k[2].code2, 30);
    ASSERT_TRUE(names[1].compound);
    EXPECT_EQ(names[1].compound->codes.size(), 1u);
    EXPECT_EQ(names[1].compound->points.size(), 1u);
    ASSERT_EQ(names[1].compound->internal.size(), 1u);
    EXPECT_EQ(names[1].compound->internal[0].second, 0.75);
    ASSERT_TRUE(names[2].point);
    ASSERT_EQ(names[2].point->symbols.size(), 2u);
    EXPECT_EQ(names[2].point->symbols[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(names[2].point->symbols[0].placement, 3);
    EXPECT_EQ(names[2].point->code.strokes.size(), 1u);
    EXPECT_EQ(std::string(names[3].name), std::string(128, 'L'));
}

// ---- Dimensions ----

// What a dimension element stores, for the builder below.
struct DimSpec {
    int kind = 1;
    std::vector<std::array<int32_t, 3>> points;  // x, y, height
    std::vector<uint16_t> flags;                 // per point
    int32_t rotation[4] = {2147483647, 0, 0, 2147483647};
    uint16_t w108 = 0, w110 = 0, w112 = (1 << 3) | (1 << 6), w114 = 0;
    uint16_t accuracy = 132, angleFormat = 0;
    int32_t textWidth = 100, textHeight = 150, offset = 100, extension = 200, lift = 50, gap = 40, margin = 50;
    int32_t termLength = 300, termHeight = 200, stack = 600;
    uint8_t colour = 3;
    Bytes blocks;  // option blocks as stored
    uint16_t blockCount = 0;
};

// A 2D dimension element with its points and no option blocks.
Bytes dimensionElement(const DimSpec& d) {
    Bytes e(136 + 20 * d.points.size(), 0);
    e[0] = 1;
    e[1] = 33;
    put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    for (const auto& p : d.points)
        for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], p[i] - 5000), hi[i] = std::max(hi[i], p[i] + 5000);
    const int32_t r[6] = {d.points.empty() ? 0 : lo[0], d.points.empty() ? 0 : lo[1], 0,
                          d.points.empty() ? 0 : hi[0], d.points.empty() ? 0 : hi[1], 0};
    putRange(e, r);
    put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
    put16(e, 34, static_cast<uint16_t>(d.colour << 8));
    dgn_DoubleToVax(1.0, e.data() + 36);
    put16(e, 46, static_cast<uint16_t>(d.kind << 8));
    put16(e, 48, static_cast<uint16_t>(d.points.size() << 8));
    put16(e, 52, 5 << 8);
    const int32_t longs[] = {d.textWidth, d.textHeight};
    for (int i = 0; i < 2; ++i) putNative(e, 56 + 4 * static_cast<size_t>(i), longs[i]);
    put16(e, 64, 1 | (2 << 8));
    put16(e, 68, d.accuracy);
    put16(e, 70, d.angleFormat);
    const int32_t sizes[] = {d.offset, d.extension, d.lift, d.gap, d.margin, d.termLength, d.termHeight, d.stack, 0};
    for (int i = 0; i < 9; ++i) putNative(e, 72 + 4 * static_cast<size_t>(i), sizes[i]);
    const uint16_t words[] = {d.w108, d.w110, d.w112, d.w114};
    for (int i = 0; i < 4; ++i) put16(e, 108 + 2 * static_cast<size_t>(i), words[i]);
    for (int i = 0; i < 4; ++i) putNative(e, 120 + 4 * static_cast<size_t>(i), d.rotation[i]);
    for (size_t i = 0; i < d.points.size(); ++i) {
        putNative(e, 136 + 20 * i, d.points[i][0]);
        putNative(e, 140 + 20 * i, d.points[i][1]);
        putNative(e, 148 + 20 * i, d.points[i][2]);
        if (i < d.flags.size()) put16(e, 154 + 20 * i, d.flags[i]);
    }
    if (d.blockCount) {
        put16(e, 50, d.blockCount);
        e.insert(e.end(), d.blocks.begin(), d.blocks.end());
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
    }
    return e;
}

// The shared geometry of every dimension kind.
TEST(DgnDimensions, SharedGeometry) {
    struct Axis {
        const char* what;
        double alpha;
        DgnPoint p, q;
        bool reversed;
    } axes[] = {
        {"exactly pi, second point to the right", 3.141592653589793, {0, 0, 0}, {10, 0, 0}, true},
        {"pi and a little", 3.141592653589793 + 1e-9, {0, 0, 0}, {10, 0, 0}, false},
        {"zero, second point to the left", 0, {10, 0, 0}, {0, 0, 0}, true},
        {"a quarter turn down a vertical pair", 1.5707963267948966, {0, 10, 0}, {0, 0, 0}, true},
        {"three quarters up a vertical pair", -1.5707963267948966, {0, 0, 0}, {0, 10, 0}, true},
        {"zero, second point to the right", 0, {0, 0, 0}, {10, 0, 0}, false},
    };
    for (const Axis& a : axes) {
        DgnDimAxes s;
        s.alpha = a.alpha;
        dgn_DimReversedAxis(&s, a.p, a.q);
        EXPECT_EQ(s.reversed, a.reversed) << a.what;
    }
    // Lines of equal slope meet nowhere; others where both equations hold.
    const DgnPoint none = dgn_DimIntersect({0, 0, 0}, {5, 7, 0}, 0.5, 0.5);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    const DgnPoint meet = dgn_DimIntersect({0, 0, 0}, {10, 0, 0}, 1.0, -1.0);
    EXPECT_EQ(meet.x, 5);
    EXPECT_EQ(meet.y, 5);
    EXPECT_DOUBLE_EQ(dgn_DimSegmentAngle(3, 10, 3, -4), M_PI / 2);
    EXPECT_DOUBLE_EQ(dgn_DimSegmentAngle(3, -4, 3, 10), M_PI / 2);
    EXPECT_DOUBLE_EQ(dgn_DimSegmentAngle(10, 0, 0, 10), atan2(-10, 10));  // read from left to right
    EXPECT_NEAR(dgn_NormaliseAngle(-M_PI / 2), 1.5 * M_PI, 1e-12);
    EXPECT_NEAR(dgn_NormaliseAngle(5 * M_PI), M_PI, 1e-12);
    double start = 1.5 * M_PI, end = 0.25 * M_PI;
    dgn_DimNormaliseSweep(&start, &end);
    EXPECT_NEAR(end, 2.25 * M_PI, 1e-12);
    // Witness slopes: perpendicular witness lines straight up measure in x.
    double identity[9] = {1, 0, 0, 1};
    DgnDimAxes s;
    dgn_DimAxes(&s, identity, false);
    dgn_DimWitnessSlope(&s, 0);
    EXPECT_TRUE(s.vertical);
    EXPECT_DOUBLE_EQ(s.witnessSlope, 1.0);
    EXPECT_DOUBLE_EQ(s.beta, M_PI / 2);
    struct Template {
        const char* templ;
        const char* out;
    } templates[] = {{"[*]", "[2.5]"}, {"* MAX", "2.5 MAX"}, {"TYP", "TYP"}, {"", "2.5"}};
    for (const Template& t : templates) {
        std::string text = "2.5";
        dgn_DimApplyTemplate(t.templ, &text);
        EXPECT_EQ(text, t.out) << t.templ;
    }
    std::string longText(120, 'x');
    dgn_DimApplyTemplate("*" + std::string(40, 'y'), &longText);
    EXPECT_EQ(longText.size(), 127u);
    // The run length: limits take the wider tolerance alone; prefix 4 adds two text widths.
    DgnElement e;
    e.dim.textWidth = 10;
    e.dim.toleranceWidth[0] = 30;
    e.dim.toleranceWidth[1] = 20;
    DgnDimTextPlacement p;
    p.width = 50;
    EXPECT_DOUBLE_EQ(dgn_DimTextRunLength(p, e.dim), 50);
    e.dim.flagWords[0] = 0x80 | 0x100;
    EXPECT_DOUBLE_EQ(dgn_DimTextRunLength(p, e.dim), 30);
    e.dim.flagWords[0] = 0x80;
    e.dim.flagWords[2] = 4 << 12;
    EXPECT_DOUBLE_EQ(dgn_DimTextRunLength(p, e.dim), 50 + 30 + 20);
}

// Value texts by the formatting rules: decimals, zeros, fractions, angles, units, tolerances.
TEST(DgnDimensions, ValueTexts) {
    DgnReader reader;
    reader.subPerMaster = 12;
    reader.uorPerSub = 1000;
    reader.masterUnit = "FT";
    reader.subUnit = "IN";
    DgnFileState saved = dgn_State();
    dgn_State().reader = &reader;
    DgnDrawContext c;
    const double master = 12 * 1000;  // design units per master unit
    const std::string half(1, char(129)), sixteenth(1, char(dgn_FractionGlyph(1, 16)));
    struct Case {
        const char* what;
        int kind;
        double value;  // master units, or degrees
        uint16_t accuracy, angleFormat, w108;
        uint8_t font;
        std::string text;
    } cases[] = {
        {"2.5 at three decimals", 4, 2.5, 132, 0, 0, 1, "2.5"},
        {"a leading zero goes", 4, 0.25, 132, 0, 0, 1, ".25"},
        {"kept with its flag", 4, 0.25, 132, 0, 0x08, 1, "0.25"},
        {"and trailing zeros too", 4, 0.25, 132, 0, 0x18, 1, "0.250"},
        {"sixteenths: a half", 4, 2.5, 8, 0, 0, 1, "2" + half},
        {"sixteenths round up to 3", 4, 2.97, 8, 0, 0, 1, "3"},
        {"one sixteenth", 4, 0.0625, 8, 0, 0, 1, "0" + sixteenth},
        {"secondary accuracy forces decimals", 4, 2.5, 8 | (129 << 8), 0, 0x20, 1, "2.5"},
        {"an angle in DGN fonts", 0, 30.5, 2, 0, 0, 1, "30.5^"},
        {"an angle in font 32", 0, 30.5, 2, 0, 0, 32, "30.5\xB0"},
        {"degrees, minutes, seconds", 0, 30.5, 2, 3, 0, 1, "30^30'0\" "},
        {"master and sub-units, mode 6", 4, 3.25, 0, 6 << 4, 0x800, 1, "3FT 3IN"},
        {"master and sub-units, mode 10", 4, 3.25, 0, 10 << 4, 0x800, 1, "3-3"},
        {"master units labelled, mode 4", 4, 3.25, 132, 4 << 4, 0x800, 1, "3.25FT"},
    };
    for (const Case& k : cases) {
        DgnElement e;
        e.dim.scale = 1.0;
        e.dim.accuracy = k.accuracy;
        e.dim.angleFormat = k.angleFormat;
        e.dim.flagWords[0] = k.w108;
        e.dim.textFont = k.font;
        DgnDimTextPlacement p;
        p.kind = k.kind;
        p.value = k.kind == 0 ? k.value : k.value * master;
        dgn_DimFormatValue(&p, &e.dim, 1, &c);
        EXPECT_EQ(p.text, k.text) << k.what;
    }
    // Tolerances: plus and minus texts, the plus-minus glyph for equal values, and limits.
    auto tolerance = [&](uint16_t w108, int32_t upper, int32_t lower, std::string* value) {
        DgnElement e;
        e.dim.scale = 1.0;
        e.dim.accuracy = 132;
        e.dim.flagWords[0] = w108;
        auto put = [&](int byte, int32_t v) {
            e.dim.blockWords[1][byte / 2] = static_cast<uint16_t>(v);
            e.dim.blockWords[1][byte / 2 + 1] = static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16);
        };
        put(16, upper);
        put(12, lower);
        DgnDimTextPlacement p;
        p.value = 2.5 * master;
        dgn_DimFormatValue(&p, &e.dim, 1, &c);
        *value = p.text;
        return std::make_pair(e.dim.tolerance[0], e.dim.tolerance[1]);
    };
    std::string value;
    auto t = tolerance(0x80, 1200, 600, &value);
    EXPECT_EQ(value, "2.5");
    EXPECT_EQ(t.first, "+.1");
    EXPECT_EQ(t.second, "-.05");
    t = tolerance(0x80, 1200, 1200, &value);
    EXPECT_EQ(t.first, "");
    EXPECT_EQ(t.second, std::string(1, char(200)) + ".1");
    t = tolerance(0x180, 1200, 600, &value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(t.first, "2.6");
    EXPECT_EQ(t.second, "2.45");
    EXPECT_EQ(dgn_FractionGlyph(1, 2), 129);
    EXPECT_EQ(dgn_FractionGlyph(63, 64), 191);
    EXPECT_EQ(dgn_FractionGlyph(2, 4), 193);
    dgn_State() = saved;
}

// A design of dimensions read through the entry: the groups' lines and texts.
class DgnDimRead : public DgnRead {
protected:
    // The groups the read makes, with the dimension switch as given.
    std::vector<const EEL_OBJECT*> Groups(const std::vector<Bytes>& elements, bool on = true) {
        DimensionsOn(on);
        const std::string path = Write("dims" + std::to_string(++serial_) + ".dgn", design(header(false, 1, 1000), elements));
        return ReadRoot(path);
    }
    // Designs read unscaled, in their own units, with the dimension switch as given.
    void DimensionsOn(bool on = true) {
        file_->dgnInputAutoScale = 0;
        file_->dgnInputScaleFactor = 1.0;
        file_->dgnInputUnits = 0;
        file_->enableDgnDimensions = on ? 1 : 0;
    }
    // Page point of a design point: 600 per inch over 1,000 units.
    static EEL_POINT Page(int32_t x, int32_t y) {
        const double k = 4096.0 * 600 / 1000;
        return {static_cast<int32_t>(std::lround(x * k)), static_cast<int32_t>(-std::lround(y * k))};
    }
    struct Members {
        std::vector<std::array<EEL_POINT, 2>> lines;
        std::vector<std::string> texts;
        int arrows = 0;
    };
    static Members Of(const EEL_OBJECT* g) {
        Members m;
        for (const EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
            if (int(e->type) == EEL_TYPE_LINE) m.lines.push_back({e->u.line.start, e->u.line.end});
            else if (int(e->type) == EEL_TYPE_TEXT) m.texts.push_back(e->u.text.text ? e->u.text.text : "");
            else if (int(e->type) == EEL_TYPE_ARROW) ++m.arrows;
        }
        return m;
    }
    static bool Has(const Members& m, EEL_POINT a, EEL_POINT b) {
        for (const auto& l : m.lines)
            if ((near(l[0], a) && near(l[1], b)) || (near(l[0], b) && near(l[1], a))) return true;
        return false;
    }
    // Within one design unit.
    static bool near(EEL_POINT p, EEL_POINT q) {
        const double k = 4096.0 * 600 / 1000;
        return std::abs(p.x - q.x) <= k && std::abs(p.y - q.y) <= k;
    }
    // Every segment (design coordinates) among the members' lines.
    static void ExpectLines(const Members& m, const std::vector<std::array<int32_t, 4>>& lines) {
        for (const auto& l : lines)
            EXPECT_TRUE(Has(m, Page(l[0], l[1]), Page(l[2], l[3]))) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
    // A dimension that makes its group and puts nothing in it.
    void ExpectEmptyGroup(const DimSpec& d) {
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(d)});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->u.group.first, nullptr);
    }
    int serial_ = 0;
};

// Linear kinds: witness lines from the points, dimension lines at the first point's height,
// chained, measured from the first point, stacked, turned.
// How many pixels of a PNG satisfy a numpy condition over its RGB array `c`; -1 when python
// cannot say.
[[maybe_unused]] static long PixelsWhere(const std::string& png, const std::string& condition) {
    const std::string count = "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                              "c = np.asarray(Image.open('" + png + "').convert('RGB')).astype(int); "
                              "print((" + condition + ").sum())\"";
    FILE* p = popen(count.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (fscanf(p, "%ld", &n) != 1) n = -1;
    pclose(p);
    return n;
}

TEST_F(DgnDimRead, LinearKindsDrawTheirWitnessAndDimensionLines) {
    using Seg = std::array<int32_t, 4>;
    struct Case {
        const char* what;
        DimSpec spec;
        std::vector<Seg> lines;  // design coordinates
        std::vector<std::string> texts;
        int arrows;
    };
    DimSpec two;
    two.points = {{1000, 2000, 1500}, {5000, 2000, 0}};
    DimSpec turned = two;
    turned.points = {{2000, 1000, 1500}, {2000, 5000, 0}};
    turned.rotation[0] = 0, turned.rotation[1] = -2147483647, turned.rotation[2] = 2147483647, turned.rotation[3] = 0;
    DimSpec chained = two;
    chained.points = {{1000, 2000, 1500}, {3000, 2000, 0}, {6000, 2000, 0}};
    DimSpec located = chained;
    located.kind = 3;
    DimSpec stacked = chained;
    stacked.kind = 4;
    stacked.w114 = 0xC0;
    DimSpec bare = stacked;
    bare.w114 = 0x80;  // no first arm: neither its witness line nor its extensions
    DimSpec quiet = two;
    quiet.flags = {0x10, 0};  // the first point's witness line suppressed
    DimSpec back = two;       // the third point behind the second: that segment runs back
    back.points = {{1000, 2000, 1500}, {5000, 2000, 0}, {2000, 2000, 0}};
    DimSpec tight = two;      // 500 units hold no text between terminators of 300
    tight.points = {{1000, 2000, 1500}, {5000, 2000, 0}, {5500, 2000, 0}};
    const Case cases[] = {
        {"two points", two, {{1000, 2100, 1000, 3700}, {5000, 2100, 5000, 3700}, {1000, 3500, 5000, 3500}}, {"4"}, 2},
        {"turned a quarter", turned, {{1900, 1000, 300, 1000}, {1900, 5000, 300, 5000}, {500, 1000, 500, 5000}}, {"4"}, 2},
        {"chained", chained,
         {{1000, 2100, 1000, 3700}, {3000, 2100, 3000, 3700}, {6000, 2100, 6000, 3700}, {1000, 3500, 3000, 3500},
          {3000, 3500, 6000, 3500}},
         {"2", "3"}, 4},
        {"located from the first point", located, {{1000, 3500, 3000, 3500}, {3000, 3500, 6000, 3500}}, {"2", "5"}, 4},
        {"stacked", stacked,
         {{1000, 2100, 1000, 3700}, {1000, 3500, 3000, 3500}, {1000, 4100, 6000, 4100}, {1000, 3700, 1000, 4300},
          {6000, 2100, 6000, 4300}},
         {"2", "5"}, 4},
        {"stacked without the first arm", bare, {{1000, 3500, 3000, 3500}, {1000, 4100, 6000, 4100}}, {"2", "5"}, 4},
        {"a suppressed witness line", quiet, {{5000, 2100, 5000, 3700}, {1000, 3500, 5000, 3500}}, {"4"}, 2},
        {"chained with the third point back", back,
         {{1000, 3500, 5000, 3500}, {5000, 3500, 2000, 3500}, {2000, 2100, 2000, 3700}}, {"4", "3"}, 4},
        // Moved out by twice the text height; the second point's witness line drawn on to the
        // moved segment's start plus the extension.
        {"chained with a text that does not fit", tight,
         {{1000, 3500, 5000, 3500}, {5000, 3800, 5500, 3800}, {5000, 3700, 5000, 4000}, {5500, 2100, 5500, 4000}},
         {"4", ".5"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(c.spec)});
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(int(got[0]->type), EEL_TYPE_GROUP);
        const Members m = Of(got[0]);
        ExpectLines(m, c.lines);
        EXPECT_EQ(m.texts, c.texts);
        EXPECT_EQ(m.arrows, c.arrows);
        if (std::string(c.what) == "stacked without the first arm") {
            EXPECT_FALSE(Has(m, Page(1000, 2100), Page(1000, 3700)));
            EXPECT_FALSE(Has(m, Page(1000, 3700), Page(1000, 4300)));
        }
        if (std::string(c.what) == "a suppressed witness line") EXPECT_FALSE(Has(m, Page(1000, 2100), Page(1000, 3700)));
    }
}

// What is not drawn: the switch off, kinds 10 and 14, too few points, a zero or degenerate
// rotation, a point whose association found nothing; the read goes on with the next element.
TEST_F(DgnDimRead, DimensionsThatAreNotDrawn) {
    DimSpec good;
    good.points = {{1000, 2000, 1500}, {5000, 2000, 0}};
    const Bytes after = line(1, 0, 0, 100, 100);
    EXPECT_EQ(Groups({dimensionElement(good), after}, false).size(), 1u) << "the switch off";
    std::vector<DimSpec> none;
    for (int kind : {10, 14, 1, 4, 15, 1, 1, 40}) {
        DimSpec d = good;
        d.kind = kind;
        none.push_back(d);
    }
    none[2].points.resize(1);
    none[3].points.clear();
    none[4].points.resize(1);
    for (int32_t& r : none[5].rotation) r = 0;                                   // a zero rotation
    none[6].rotation[0] = 0, none[6].rotation[2] = 2147483647, none[6].rotation[1] = 0, none[6].rotation[3] = 2147483647;
    for (const DimSpec& d : none) {
        SCOPED_TRACE(d.kind);
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(d), after});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(int(got[0]->type), EEL_TYPE_LINE);
    }
    // An associated point whose target is absent.
    Bytes lost = dimensionElement(good);
    put16(lost, 136 + 18, 1);
    put16(lost, 136, 77);
    const std::vector<const EEL_OBJECT*> got = Groups({lost, after});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(int(got[0]->type), EEL_TYPE_LINE);
}

// Angular kinds: arcs about the first point through the arms, their witness lines, the text gap
// and the outside stubs.
TEST_F(DgnDimRead, AngularKindsDrawArcsBetweenTheirArms) {
    struct Arc {
        int32_t start, end;  // millionths of a degree
        double radius;       // design units
    };
    struct Case {
        const char* what;
        DimSpec spec;
        std::vector<Arc> arcs;
        std::vector<std::string> texts;
        int arrows;
    };
    DimSpec right;
    right.kind = 5;
    right.w114 = 0xC0;
    right.points = {{5000, 5000, 0}, {8000, 5000, 500}, {5000, 9000, 0}};
    DimSpec clockwise = right;
    clockwise.points = {{5000, 5000, 0}, {5000, 9000, 0}, {8000, 5000, 0}};
    DimSpec tight = right;
    tight.points = {{5000, 5000, 0}, {5100, 5000, 0}, {5000, 9000, 0}};
    tight.textWidth = 1000, tight.textHeight = 1500;
    DimSpec location = right;
    location.kind = 7;
    location.points.push_back({2000, 5000, 0});
    const double x = 0.5;  // text margin over radius
    const Case cases[] = {
        {"arms at 90 degrees", right, {{0, 90000000, 3500}}, {"90^"}, 2},
        {"clockwise arms take the long way", clockwise, {{90000000, 360000000, 4000}}, {"270^"}, 2},
        {"a text wider than the arc: stubs outside", tight,
         {{int32_t(std::lround(-x * 57295779.513082325)), 0, 100},
          {90000000, int32_t(std::lround((M_PI / 2 + x) * 57295779.513082325)), 100}},
         {"90^"}, 2},
        {"location arcs grow by the stack offset", location, {{0, 90000000, 3500}, {0, 180000000, 4100}}, {"90^", "180^"}, 4},
    };
    const double k = 4096.0 * 600 / 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(c.spec)});
        ASSERT_EQ(got.size(), 1u);
        std::vector<const EEL_ARC*> arcs;
        for (const EEL_OBJECT* e = got[0]->u.group.first; e; e = e->next)
            if (int(e->type) == EEL_TYPE_ARC) arcs.push_back(&e->u.arc);
        ASSERT_EQ(arcs.size(), c.arcs.size());
        for (size_t i = 0; i < arcs.size(); ++i) {
            EXPECT_NEAR(arcs[i]->startAngle, c.arcs[i].start, 2);
            EXPECT_NEAR(arcs[i]->endAngle, c.arcs[i].end, 2);
            EXPECT_NEAR(arcs[i]->radius.x, c.arcs[i].radius * k, k);
            EXPECT_EQ(arcs[i]->centre.x, Page(5000, 5000).x);
            EXPECT_EQ(arcs[i]->centre.y, Page(5000, 5000).y);
        }
        const Members m = Of(got[0]);
        EXPECT_EQ(m.texts, c.texts);
        EXPECT_EQ(m.arrows, c.arrows);
        if (c.what == cases[0].what) {
            // The first arm's witness line inside the circle, the second's from beyond it.
            EXPECT_TRUE(Has(m, Page(8100, 5000), Page(8600, 5000)));
            EXPECT_TRUE(Has(m, Page(5000, 8900), Page(5000, 8400)));
        }
    }
    // An embedded text breaks the arc into two equal pieces about its middle.
    DimSpec embedded = right;
    embedded.w108 = 0x200;
    const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(embedded)});
    ASSERT_EQ(got.size(), 1u);
    std::vector<const EEL_ARC*> arcs;
    for (const EEL_OBJECT* e = got[0]->u.group.first; e; e = e->next)
        if (int(e->type) == EEL_TYPE_ARC) arcs.push_back(&e->u.arc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0]->startAngle, 0);
    EXPECT_NEAR(arcs[1]->endAngle, 90000000, 2);
    EXPECT_NEAR(arcs[0]->endAngle - arcs[0]->startAngle, arcs[1]->endAngle - arcs[1]->startAngle, 2);
    EXPECT_GT(arcs[1]->startAngle, arcs[0]->endAngle);
    // Equal first points: the group holds nothing.
    DimSpec same = right;
    same.points[1] = {5000, 5000, 0};
    same.w108 = 0x2;  // the frame on, with no text to frame
    ExpectEmptyGroup(same);
}

// Radius and diameter kinds: the leader's terminator inside and outside the circle, the
// diameter through the centre, the parallel diameter beside the circle, relative points.
TEST_F(DgnDimRead, RadialKindsMeasureTheirCircles) {
    using Seg = std::array<int32_t, 4>;
    struct Case {
        const char* what;
        DimSpec spec;
        std::vector<Seg> lines;
        std::vector<std::string> texts;
        std::vector<std::array<int32_t, 4>> wings;  // per arrow: its two wing ends
    };
    DimSpec outside;
    outside.kind = 11;
    outside.points = {{5000, 5000, 0}, {8000, 5000, 0}, {10000, 5000, 0}};
    DimSpec inside = outside;
    inside.points[2] = {6000, 5000, 0};
    DimSpec relative = outside;
    relative.points = {{5000, 5000, 0}, {3000, 0, 0}, {5000, 0, 0}};
    relative.flags = {0, 2, 0};
    DimSpec diameter = inside;
    diameter.kind = 12;
    auto parallel = [&](double degrees) {
        DimSpec d;
        d.kind = 13;
        d.w114 = 0xC0;
        const double a = degrees * M_PI / 180;
        d.points = {{5000, 5000, 0}, {6000, 5000, 0},
                    {5000 + int32_t(std::lround(4000 * cos(a))), 5000 + int32_t(std::lround(4000 * sin(a))), 0}};
        return d;
    };
    const Case cases[] = {
        {"radius, third point outside", outside, {{10000, 5000, 8000, 5000}}, {"3R"}, {{8300, 5100, 8300, 4900}}},
        {"radius, third point inside", inside, {{6000, 5000, 8000, 5000}}, {"3R"}, {{7700, 4900, 7700, 5100}}},
        {"relative points", relative, {{10000, 5000, 8000, 5000}}, {"3R"}, {{8300, 5100, 8300, 4900}}},
        {"diameter through the centre", diameter, {{2000, 5000, 8000, 5000}}, {"6", "n"},
         {{2300, 5100, 2300, 4900}, {7700, 4900, 7700, 5100}}},
        {"parallel diameter at 30 degrees", parallel(30), {{8464, 4000, 8464, 6000}, {5100, 4000, 8564, 4000}, {5100, 6000, 8564, 6000}},
         {"2", "n"}, {}},
        {"parallel diameter at 60 degrees", parallel(60), {{4000, 8464, 6000, 8464}, {4000, 5100, 4000, 8564}, {6000, 5100, 6000, 8564}},
         {"2", "n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(c.spec)});
        ASSERT_EQ(got.size(), 1u);
        const Members m = Of(got[0]);
        ExpectLines(m, c.lines);
        EXPECT_EQ(m.texts, c.texts);
        std::vector<const EEL_ARROW*> arrows;
        for (const EEL_OBJECT* e = got[0]->u.group.first; e; e = e->next)
            if (int(e->type) == EEL_TYPE_ARROW) arrows.push_back(&e->u.arrow);
        if (c.wings.empty()) continue;
        ASSERT_EQ(arrows.size(), c.wings.size());
        for (size_t i = 0; i < arrows.size(); ++i) {
            EXPECT_TRUE(near(arrows[i]->tipWings[0], Page(c.wings[i][0], c.wings[i][1])));
            EXPECT_TRUE(near(arrows[i]->tipWings[1], Page(c.wings[i][2], c.wings[i][3])));
        }
    }
    // A parallel diameter whose third point is the centre: an empty group.
    DimSpec centred = parallel(0);
    centred.points[2] = centred.points[0];
    ExpectEmptyGroup(centred);
}

// Ordinates, centre marks, label lines and notes.
TEST_F(DgnDimRead, OrdinatesCentreMarksLabelLinesAndNotes) {
    using Seg = std::array<int32_t, 4>;
    struct Case {
        const char* what;
        Bytes element;
        std::vector<Seg> lines;
        std::vector<std::string> texts;
        size_t lineCount;
        int arrows;
    };
    DimSpec ordinate;
    ordinate.kind = 16;
    ordinate.w108 = 0x08;  // "0" keeps its zero
    ordinate.points = {{0, 0, 2000}, {0, 10000, 0}, {5000, 30000, 0}};
    DimSpec mark;
    mark.kind = 19;
    mark.points = {{5000, 5000, 0}};
    DimSpec lines = mark;
    lines.points.push_back({8000, 5000, 0});
    lines.offset = 0;
    Bytes centreLines = dimensionElement(lines);
    putNative(centreLines, 104, -100);
    auto label = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        DimSpec d;
        d.kind = 52;
        d.points = {{x0, y0, 0}, {x1, y1, 0}};
        return dimensionElement(d);
    };
    const double a = 30.25 * M_PI / 180;
    DimSpec note;
    note.kind = 53;
    note.points = {{1000, 1000, 0}, {4000, 3000, 0}, {6000, 3000, 0}};
    const Case cases[] = {
        {"an ordinate along y", dimensionElement(ordinate),
         {{100, 0, 1960, 0}, {100, 10000, 1960, 10000}, {4900, 30000, 2000, 30000}}, {"0", "10", "30"}, 3, 0},
        {"a centre mark's cross", dimensionElement(mark), {{4800, 5000, 5200, 5000}, {5000, 4800, 5000, 5200}}, {}, 2, 0},
        {"centre lines through the centre", centreLines, {{1800, 5000, 8200, 5000}, {5000, 1800, 5000, 8200}}, {}, 2, 0},
        {"a label line north-east", label(0, 0, 100000, 100000), {}, {"141.421", "N45^E"}, 0, 0},
        {"and back south-west", label(100000, 100000, 0, 0), {}, {"141.421", "S45^W"}, 0, 0},
        {"a bearing of 30.25 degrees", label(0, 0, int32_t(std::lround(100000 * sin(a))), int32_t(std::lround(100000 * cos(a)))),
         {}, {"100", "N30.25^E"}, 0, 0},
        {"a note without its text: the leader alone", dimensionElement(note),
         {{4000, 3000, 1000, 1000}, {4000, 3000, 6000, 3000}}, {}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const EEL_OBJECT*> got = Groups({c.element});
        ASSERT_EQ(got.size(), 1u);
        const Members m = Of(got[0]);
        ExpectLines(m, c.lines);
        EXPECT_EQ(m.lines.size(), c.lineCount);
        EXPECT_EQ(m.texts, c.texts);
        EXPECT_EQ(m.arrows, c.arrows);
    }
}

// Hostile dimensions of every kind: 50 points, huge text sizes, terminator symbols without
// flags, half the points associated to absent ids; each read ends, and an associated point
// that found nothing leaves its dimension undrawn.
TEST_F(DgnDimRead, HostileDimensionsEndBounded) {
    std::vector<Bytes> elements;
    const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 50, 51, 52, 53};
    for (int kind : kinds) {
        DimSpec d;
        d.kind = kind;
        for (int i = 0; i < 50; ++i) d.points.push_back({1000 * i, (i * 7919) % 5000, 100 * (i % 3)});
        d.textWidth = INT32_MAX, d.textHeight = INT32_MAX;
        d.w108 = 0xFFFF, d.w110 = 0xFFFF, d.w112 = 0xFFFF, d.w114 = 0xFFFF;
        d.rotation[0] = 1, d.rotation[3] = -1;
        Bytes e = dimensionElement(d);
        // Option block 2 (terminator symbols) with no flag set.
        put16(e, 50, 1);
        Bytes block(20, 0);
        block[0] = 0x0A;
        block[1] = 0x02;
        e.insert(e.end(), block.begin(), block.end());
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
        elements.push_back(e);
        DimSpec lost = d;
        lost.textWidth = 100, lost.textHeight = 150;
        for (int i = 0; i < 50; ++i) lost.flags.push_back(i % 2);  // associated to id 0, 1000, ... : absent
        elements.push_back(dimensionElement(lost));
    }
    const std::vector<const EEL_OBJECT*> got = Groups(elements);
    size_t groups = 0;
    for (const EEL_OBJECT* e : got) groups += int(e->type) == EEL_TYPE_GROUP;
    EXPECT_LE(groups, std::size(kinds));  // none of the associated ones
    EXPECT_GT(groups, 0u) << got.size();
}

// 300 dimensions of random points, rotations, accuracies, fraction codes and tolerances: their
// texts and dimension lines equal what dimvalues.py computes from the stored values.
TEST_F(DgnDimRead, ValuesAndLinesEqualAnIndependentComputation) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dimvalues.py '" + dir_.string() + "'").c_str()), 0);
    DimensionsOn();
    for (const char* name : {"dimvalues", "dimvalues3d"}) {
        SCOPED_TRACE(name);
        const std::vector<const EEL_OBJECT*> got = ReadRoot((dir_ / (std::string(name) + ".dgn")).string());
        std::ifstream expected(dir_ / (std::string(name) + ".txt"));
        const double k = 4096.0 * 600 / (10 * 100);
        auto page = [&](int32_t x, int32_t y) {
            return EEL_POINT{static_cast<int32_t>(std::lround(x * k)), static_cast<int32_t>(-std::lround(y * k))};
        };
        auto close = [&](EEL_POINT p, EEL_POINT q) { return std::abs(p.x - q.x) <= k && std::abs(p.y - q.y) <= k; };
        std::string line;
        size_t i = 0, lines = 0;
        while (std::getline(expected, line)) {
            std::istringstream in(line);
            int kind = 0;
            std::string hex, seg;
            in >> kind >> hex >> seg;
            ASSERT_LT(i, got.size());
            SCOPED_TRACE(std::to_string(i) + ": kind " + std::to_string(kind));
            std::vector<std::string> texts;
            for (size_t at = 0; hex != "-" && at < hex.size();) {
                const size_t comma = std::min(hex.find(',', at), hex.size());
                std::string t;
                for (size_t j = at; j + 1 < comma; j += 2) t += char(std::stoi(hex.substr(j, 2), nullptr, 16));
                texts.push_back(t);
                at = comma + 1;
            }
            const Members m = Of(got[i]);
            EXPECT_EQ(m.texts, texts);
            if (seg != "-") {
                int32_t x1 = std::stoi(seg), y1 = 0, x2 = 0, y2 = 0;
                in >> y1 >> x2 >> y2;
                bool found = false;
                for (const auto& l : m.lines)
                    found = found || (close(l[0], page(x1, y1)) && close(l[1], page(x2, y2)));
                std::string have;
                for (const auto& l : m.lines)
                    have += " [" + std::to_string(l[0].x) + "] (" + std::to_string(l[0].x / k) + "," + std::to_string(-l[0].y / k) + ")-(" + std::to_string(l[1].x / k) + "," + std::to_string(-l[1].y / k) + ")";
                EXPECT_TRUE(found) << x1 << "," << y1 << " " << x2 << "," << y2 << have;
                ++lines;
            }
            ++i;
        }
        EXPECT_EQ(i, 300u);
        EXPECT_EQ(got.size(), 300u);
        EXPECT_GE(lines, 70u);  // the linear kinds and the parallel diameters, 6 of every 19
        // Read as 3D: the angular kinds' arcs are stroked.
        int stroked = 0;
        for (const EEL_OBJECT* g : got)
            for (const EEL_OBJECT* e = g->u.group.first; e; e = e->next) stroked += int(e->type) == EEL_TYPE_POLYLINE;
        EXPECT_EQ(stroked > 0, std::string(name) == "dimvalues3d");
    }
}

// A dimension's texts are measured at the read's end, or by the fit: fitted or not, every text
// of every kind ends with the rectangle the element library gives it, none left inverted.
TEST_F(DgnDimRead, DimensionTextsEndMeasuredFittedOrNot) {
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dimvalues.py '" + dir_.string() + "'").c_str()), 0);
    for (const int fit : {0, 1}) {
        SCOPED_TRACE(fit ? "fitted" : "unscaled");
        DimensionsOn();
        file_->dgnInputAutoScale = fit;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer((dir_ / "dimvalues.dgn").string(), &handle);
        ASSERT_TRUE(layer && handle);
        ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_TRUE(map && d && d->root);
        int texts = 0;
        for (const EEL_OBJECT* g = d->root->u.group.first; g; g = g->next)
            for (const EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
                if (int(e->type) != EEL_TYPE_TEXT) continue;
                ++texts;
                const EEL_MER m = e->u.text.mer;
                EXPECT_LE(m.x1, m.x2) << e->u.text.text;
                EXPECT_LE(m.y1, m.y2) << e->u.text.text;
                EEL_OBJECT* copy = EEL_CopyObject(const_cast<EEL_OBJECT*>(e));
                ASSERT_NE(copy, nullptr);
                EGF_CalcTextMer(copy, map);
                const EEL_MER want = copy->u.text.mer;
                EEL_DestroyObject(copy);
                EXPECT_TRUE(m.x1 == want.x1 && m.x2 == want.x2 && m.y1 == want.y1 && m.y2 == want.y2) << e->u.text.text;
            }
        EXPECT_GE(texts, 300);
    }
}

// Terminators and dimension lines: inside and outside by the fit test at its edge, the placement
// modes, a terminator height halved in integers, glyph terminators, the prefix glyphs and
// horizontal text.
TEST_F(DgnDimRead, TerminatorsAndDimensionLines) {
    // An empty value text (0.12 master units at no decimals, its zero stripped): the fit needs
    // half a text width and two margins, 120.
    auto spec = [](int32_t length, uint16_t mode, uint16_t w108 = 0) {
        DimSpec d;
        d.points = {{1000, 1000, 500}, {1000 + length, 1000, 0}};
        d.accuracy = 0;
        d.textWidth = 20, d.margin = 55, d.termHeight = 7;
        d.w110 = static_cast<uint16_t>(mode << 5);
        d.w108 = w108;
        return d;
    };
    auto embedded = [&](int32_t length, uint16_t mode) {
        DimSpec d = spec(length, mode, 0x200);
        d.w112 = static_cast<uint16_t>(d.w112 | (4 << 12));
        d.w114 = 4;
        d.flags = {0x40, 0x40};  // text placement code 4: where the value puts it
        return d;
    };
    using Seg = std::array<int32_t, 4>;
    struct Case {
        const char* what;
        DimSpec spec;
        std::vector<Seg> lines;  // the dimension line's pieces
        std::array<int32_t, 2> wing;  // the first arrow's first wing end
    };
    const Case cases[] = {
        {"120 fits: arrows inside", spec(120, 0), {{1000, 1500, 1120, 1500}}, {1300, 1503}},
        {"119 does not: arrows outside, stubs", spec(119, 0), {{945, 1500, 1000, 1500}, {1119, 1500, 1174, 1500}}, {700, 1497}},
        // A text placed by hand at the first point draws the line between the witness lines alone.
        {"mode 1: outside, the line between the witness lines", spec(500, 1), {{1000, 1500, 1500, 1500}}, {700, 1497}},
        {"mode 2: inside", spec(100, 2), {{1000, 1500, 1100, 1500}}, {1300, 1503}},
        {"mode 3: outside, two stubs", spec(500, 3), {{945, 1500, 1000, 1500}, {1500, 1500, 1555, 1500}}, {700, 1497}},
        {"mode 3 joined: one line", spec(500, 3, 1), {{945, 1500, 1555, 1500}}, {700, 1497}},
        // An embedded text of run length 80 (a prefix and a suffix of two text widths each about an
        // empty value) leaves the run and a text width, 100, open about the middle.
        {"mode 2 embedded: the gap", embedded(400, 2), {{1000, 1500, 1150, 1500}, {1250, 1500, 1400, 1500}}, {1300, 1503}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(c.spec)});
        ASSERT_EQ(got.size(), 1u);
        const Members m = Of(got[0]);
        EXPECT_EQ(m.lines.size(), 2 + c.lines.size());  // the two witness lines and the pieces
        ExpectLines(m, c.lines);
        const EEL_OBJECT* arrow = nullptr;
        for (const EEL_OBJECT* e = got[0]->u.group.first; e && !arrow; e = e->next)
            if (int(e->type) == EEL_TYPE_ARROW) arrow = e;
        ASSERT_NE(arrow, nullptr);
        EXPECT_TRUE(near(arrow->u.arrow.tip, Page(1000, 1500)));
        EXPECT_TRUE(near(arrow->u.arrow.tipWings[0], Page(c.wing[0], c.wing[1])))
            << arrow->u.arrow.tipWings[0].x << " " << Page(c.wing[0], c.wing[1]).x;
    }
    // Glyph terminators: the symbol block's character in its font at half the text height.
    DimSpec glyphs;
    glyphs.points = {{1000, 1000, 500}, {9000, 1000, 0}};
    glyphs.blocks = Bytes(20, 0);
    put16(glyphs.blocks, 0, 0x020A);
    put16(glyphs.blocks, 2, 1);                       // the first symbol word
    put16(glyphs.blocks, 4, static_cast<uint16_t>('A' << 8 | 7));  // font 7, 'A'
    glyphs.blockCount = 1;
    // Prefix 4, suffix 0: 'R' one and a half text widths before the value, 'S' one more.
    glyphs.w112 = static_cast<uint16_t>((1 << 3) | (1 << 6) | (4 << 12));
    const std::vector<const EEL_OBJECT*> got = Groups({dimensionElement(glyphs)});
    ASSERT_EQ(got.size(), 1u);
    std::vector<const EEL_TEXT*> texts;
    for (const EEL_OBJECT* e = got[0]->u.group.first; e; e = e->next)
        if (int(e->type) == EEL_TYPE_TEXT) texts.push_back(&e->u.text);
    ASSERT_EQ(texts.size(), 5u);  // the value, 'R', 'S' and the two glyph terminators
    EXPECT_STREQ(texts[1]->text, "R");
    EXPECT_STREQ(texts[2]->text, "S");
    const double k = 4096.0 * 600 / 1000;
    EXPECT_NEAR(texts[1]->anchor.x - texts[0]->anchor.x, -1.5 * 100 * k, k);
    EXPECT_NEAR(texts[2]->anchor.x - texts[0]->anchor.x, -2.5 * 100 * k, k);
    EXPECT_STREQ(texts[1]->parms.fontName, "DGN Font 100");
    EXPECT_EQ(texts[1]->parms.colour, texts[0]->parms.colour);  // the text colour, not white
    for (int i = 3; i < 5; ++i) {
        EXPECT_STREQ(texts[i]->text, "A");
        EXPECT_STREQ(texts[i]->parms.fontName, "DGN Font 7");
        EXPECT_NEAR(texts[i]->parms.height.value, 75 * k / 4096, 1e-9);
    }
    // Horizontal text stays level on a turned dimension.
    DimSpec turned;
    turned.points = {{2000, 1000, 1500}, {2000, 5000, 0}};
    turned.rotation[0] = 0, turned.rotation[1] = -2147483647, turned.rotation[2] = 2147483647, turned.rotation[3] = 0;
    for (uint16_t w108 : {uint16_t(0), uint16_t(0x400)}) {
        turned.w108 = w108;
        const std::vector<const EEL_OBJECT*> g = Groups({dimensionElement(turned)});
        ASSERT_EQ(g.size(), 1u);
        for (const EEL_OBJECT* e = g[0]->u.group.first; e; e = e->next)
            if (int(e->type) == EEL_TYPE_TEXT) EXPECT_EQ(e->u.text.parms.angle, w108 ? 0 : 900);
    }
}

// In a 3D design the points keep their z and the quaternion turns the axes: an unturned
// two-point dimension draws its three lines and its value.
TEST_F(DgnDimRead, ThreeDimensionalDimensionsDrawToo) {
    DimensionsOn();
    DimSpec d;
    d.points = {{1000, 2000, 1500}, {5000, 2000, 0}};
    d.rotation[0] = 2147483647, d.rotation[1] = d.rotation[2] = d.rotation[3] = 0;  // w = 1
    Bytes e = dimensionElement(d);
    for (size_t i = 0; i < 2; ++i) putNative(e, 144 + 20 * i, 700);  // z
    DimSpec angular;
    angular.kind = 5;
    angular.w114 = 0xC0;
    angular.points = {{5000, 5000, 0}, {8000, 5000, 500}, {5000, 9000, 0}};
    angular.rotation[0] = 2147483647, angular.rotation[1] = angular.rotation[2] = angular.rotation[3] = 0;
    const std::vector<const EEL_OBJECT*> got =
        ReadRoot(Write("dims3d.dgn", design(header(true, 1, 1000), {e, dimensionElement(angular)})));
    ASSERT_EQ(got.size(), 2u);
    const Members m = Of(got[0]);
    EXPECT_EQ(m.lines.size(), 3u);
    EXPECT_EQ(m.texts, std::vector<std::string>{"4"});
    EXPECT_EQ(m.arrows, 2);
    // The 3D arc is stroked into a polyline.
    int polylines = 0;
    for (const EEL_OBJECT* x = got[1]->u.group.first; x; x = x->next) polylines += int(x->type) == EEL_TYPE_POLYLINE;
    EXPECT_EQ(polylines, 1);
    EXPECT_EQ(Of(got[1]).texts, std::vector<std::string>{"90^"});
}

// In a turned 3D view a dimension's value text slants and mirrors as a plain text lying in the
// same plane and direction does: from the top, from behind (a mirror image) and from an
// oblique view that shears the text.
TEST_F(DgnDimRead, ThreeDimensionalTextsSlantAndMirrorAsPlainTextsDo) {
    DimensionsOn();
    DimSpec d;
    d.points = {{1000, 2000, 1500}, {5000, 2000, 0}};
    d.rotation[0] = 2147483647, d.rotation[1] = d.rotation[2] = d.rotation[3] = 0;
    const Bytes dim = dimensionElement(d);
    // A plain 3D text at the origin, unturned (w = 1), 1000 units high.
    Bytes plain(76 + 2, 0);
    plain[0] = 1;
    plain[1] = 17;
    put16(plain, 2, static_cast<uint16_t>(plain.size() / 2 - 2));
    put32(plain, 38, 1000000);
    put32(plain, 42, 1000000);
    put32(plain, 46, 2147483647);
    plain[74] = 2;
    memcpy(plain.data() + 76, "AB", 2);
    const double c30 = cos(M_PI / 6), s30 = sin(M_PI / 6), c60 = cos(M_PI / 3), s60 = sin(M_PI / 3);
    struct Case {
        const char* what;
        double m[9];
        bool mirrored, slanted;
    };
    const Case cases[] = {
        {"from the top", {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false},
        {"from behind", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, true, false},
        // A turn of 30 degrees about z, then 60 about x.
        {"oblique", {c30, -s30, 0, c60 * s30, c60 * c30, -s60, s60 * s30, s60 * c30, c60}, false, true},
    };
    uint32_t upright = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes head = header(true, 1, 1000);
        for (int k = 0; k < 9; ++k) dgn_DoubleToVax(c.m[k], head.data() + 46 + 34 + 8 * k);
        const std::vector<const EEL_OBJECT*> got =
            ReadRoot(Write(std::string("slant-") + c.what + ".dgn", design(head, {plain, dim})));
        ASSERT_EQ(got.size(), 2u);
        ASSERT_EQ(int(got[0]->type), EEL_TYPE_TEXT);
        ASSERT_EQ(int(got[1]->type), EEL_TYPE_GROUP);
        const EEL_TEXT& p = got[0]->u.text;
        const EEL_TEXT* v = nullptr;
        for (const EEL_OBJECT* e = got[1]->u.group.first; e && !v; e = e->next)
            if (int(e->type) == EEL_TYPE_TEXT) v = &e->u.text;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->parms.slant, p.parms.slant);
        EXPECT_EQ(v->parms.slant != 0, c.slanted) << v->parms.slant;
        EXPECT_EQ(v->parms.textFlags & 0x380u, p.parms.textFlags & 0x380u);
        // A mirror image against the unturned view's flags (the fit onto the page sets its own).
        if (c.what == cases[0].what) upright = v->parms.textFlags & 0x380u;
        EXPECT_EQ((v->parms.textFlags & 0x380u) != upright, c.mirrored);
        // Its direction from two rounded work points, the plain text's from its axes.
        EXPECT_NEAR(v->parms.angle, p.parms.angle, 3);
    }
}

// A dimension whose second point follows its target (a line's end, a line string's vertex, where
// two lines meet, a point on an arc, a multi-line's point): drawn from there, moved with it, and
// undrawn when the target is absent.
TEST_F(DgnDimRead, AssociatedPointsFollowTheirTargets) {
    // An element that other elements find by its association id (an attribute linkage).
    auto withId = [](Bytes e, uint16_t id) {
        put16(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
        e[33] |= 0x08;
        const Bytes l = {0x03, 0x10, 0x2F, 0x7D, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0};
        e.insert(e.end(), l.begin(), l.end());
        put16(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        return e;
    };
    auto targetLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t id) {
        return withId(line(1, x1, y1, x2, y2), id);
    };
    auto target = [&](int32_t x2, uint16_t id) { return targetLine(1000, 2000, x2, 2000, id); };
    // The dimension drawn after its targets, its line to x and, from `witness` up, its witness line
    // at x, and its value.
    auto follows = [&](const std::vector<Bytes>& elements, int32_t x, int32_t witness) {
        SCOPED_TRACE(x);
        const std::vector<const EEL_OBJECT*> got = Groups(elements);
        ASSERT_GE(got.size(), 2u);
        ASSERT_EQ(int(got.back()->type), EEL_TYPE_GROUP);
        const Members m = Of(got.back());
        ExpectLines(m, {{1000, 3500, x, 3500}});
        if (witness >= 0) ExpectLines(m, {{x, witness, x, 3700}});
        EXPECT_EQ(m.texts, std::vector<std::string>{std::to_string((x - 1000) / 1000)});
    };
    DimSpec d;
    d.points = {{1000, 2000, 1500}, {0, 0, 0}};
    d.flags = {0, 1};
    Bytes dim = dimensionElement(d);
    put16(dim, 156, 5);      // the target's id
    put16(dim, 156 + 4, 1);  // its second vertex
    dim[156 + 11] = 1;       // a vertex
    for (int32_t end : {5000, 7000}) follows({target(end, 5), dim}, end, 2100);
    const std::vector<const EEL_OBJECT*> lost = Groups({target(5000, 6), dim});
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(int(lost[0]->type), EEL_TYPE_LINE);
    // A line string's third vertex (id 8), moved right; absent, the dimension is not drawn.
    auto targetString = [&](int32_t x, uint16_t id) {
        const int32_t v[3][2] = {{0, 0}, {2000, 3000}, {x, 2000}};
        Bytes e(38 + 8 * 3, 0);
        e[0] = 1;
        e[1] = 4;
        const int32_t range[6] = {0, 0, 0, std::max(x, 2000), 3000, 0};
        putRange(e, range);
        put16(e, 36, 3);
        for (int i = 0; i < 3; ++i) put32(e, 38 + 8 * i, v[i][0]), put32(e, 42 + 8 * i, v[i][1]);
        return withId(std::move(e), id);
    };
    Bytes onString = dimensionElement(d);
    put16(onString, 156, 8);
    put16(onString, 156 + 4, 2);  // the third vertex
    onString[156 + 11] = 1;
    for (int32_t x : {4000, 8000}) follows({targetString(x, 8), onString}, x, 2100);
    EXPECT_EQ(Groups({targetString(4000, 3), onString}).size(), 1u);
    // Where two lines meet: a vertical line (id 5) across a level one (id 6), moved right; with
    // the second line absent the dimension is not drawn.
    Bytes met = dimensionElement(d);
    put16(met, 156, 5);
    put16(met, 156 + 4, 6);  // the second line's id
    met[156 + 11] = 2;
    for (int32_t x : {3000, 6000})
        follows({targetLine(x, 0, x, 9000, 5), targetLine(0, 2000, 9000, 2000, 6), met}, x, 2100);
    EXPECT_EQ(Groups({targetLine(3000, 0, 3000, 9000, 5), met}).size(), 1u);
    // On an arc (id 7) at an angle key: its centre plus its axes turned by the key.
    auto targetArc = [&](int32_t cx, int32_t cy, int32_t r, uint16_t id) {
        Bytes e(80, 0);
        e[0] = 1;
        e[1] = 16;
        const int32_t range[6] = {cx - r, cy - r, 0, cx + r, cy + r, 0};
        putRange(e, range);
        put32(e, 40, 360 * 360000);  // a whole turn from 0
        dgn_DoubleToVax(r, e.data() + 44);
        dgn_DoubleToVax(r, e.data() + 52);
        dgn_DoubleToVax(cx, e.data() + 64);
        dgn_DoubleToVax(cy, e.data() + 72);
        return withId(std::move(e), id);
    };
    // A point of a multi-line (id 9): of its first profile line (offset 0, on the work line),
    // the second vertex, by the key 8; the multi-line made by dgnmake.py.
    auto targetMline = [&](int32_t x) {
        const std::string out = (dir_ / ("mline" + std::to_string(x) + ".bin")).string();
        const std::string make = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" VX_TEST_SOURCE_DIR "'); "
                                 "from dgnmake import multiline, linkage_assoc; "
                                 "open('" + out + "', 'wb').write(multiline([(0, 0), (" + std::to_string(x) +
                                 ", 0), (" + std::to_string(x) + ", 8000)], [(0, 0, 0), (-500, 0, 0)], {}, "
                                 "linkages=linkage_assoc(9)))\"";
        EXPECT_EQ(system(make.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    Bytes onMline = dimensionElement(d);
    put16(onMline, 156, 9);
    put16(onMline, 156 + 6, 8);
    put16(onMline, 156 + 8, (0 << 8) | (8 << 4) | 1);
    onMline[156 + 11] = 4;
    for (int32_t x : {5000, 7000}) follows({targetMline(x), onMline}, x, 100);  // after the multi-line's lines
    struct OnArc {
        int32_t cx, key, x;  // the arc's centre x, the key in degrees, the point's x
    };
    for (const OnArc& c : {OnArc{3000, 0, 5000}, OnArc{3000, 90, 3000}, OnArc{5000, 0, 7000}, OnArc{5000, 180, 3000}}) {
        SCOPED_TRACE(std::to_string(c.cx) + " " + std::to_string(c.key));
        Bytes onArc = dimensionElement(d);
        put16(onArc, 156, 7);
        putNative(onArc, 156 + 4, c.key * 360000);
        onArc[156 + 11] = 3;
        follows({targetArc(c.cx, 2000, 2000, 7), onArc}, c.x, -1);
    }
    // An arc of another id and a multi-line of another id leave their dimensions undrawn.
    Bytes onArc = dimensionElement(d);
    put16(onArc, 156, 7);
    onArc[156 + 11] = 3;
    EXPECT_EQ(Groups({targetArc(3000, 2000, 2000, 4), onArc}).size(), 1u);
    Bytes lostMline = onMline;
    put16(lostMline, 156, 10);
    const std::vector<const EEL_OBJECT*> withoutTarget = Groups({targetMline(5000), lostMline});
    ASSERT_FALSE(withoutTarget.empty());
    EXPECT_NE(int(withoutTarget.back()->type), EEL_TYPE_GROUP);
}

// A dimension in a reference turned a quarter by its attachment: its arc's angles and its
// value text's angle turn with it, its centre goes where the attachment takes it.
TEST_F(DgnDimRead, AReferencesTurnTurnsItsDimensionsArcsAndTexts) {
    DimSpec d;
    d.kind = 5;
    d.points = {{3000, 3000, 0}, {6000, 3000, 0}, {3000, 6000, 0}};
    d.w114 = 0xC0;
    Write("refdim.dgn", design(header(false, 1, 1000), {dimensionElement(d)}));
    DimensionsOn();
    struct Seen {
        std::vector<const EEL_ARC*> arcs;
        std::vector<const EEL_TEXT*> texts;
    };
    std::function<void(const EEL_OBJECT*, Seen&)> walk = [&](const EEL_OBJECT* e, Seen& seen) {
        for (; e; e = e->next) {
            if (int(e->type) == EEL_TYPE_GROUP) walk(e->u.group.first, seen);
            else if (int(e->type) == EEL_TYPE_ARC) seen.arcs.push_back(&e->u.arc);
            else if (int(e->type) == EEL_TYPE_TEXT) seen.texts.push_back(&e->u.text);
        }
    };
    std::vector<const EEL_OBJECT*> roots[2];
    Seen seen[2];
    for (int turned = 0; turned < 2; ++turned) {
        Bytes a = attachment("refdim.dgn", 1, 0);
        const double m[4] = {turned ? 0.0 : 1.0, turned ? -1.0 : 0.0, turned ? 1.0 : 0.0, turned ? 0.0 : 1.0};
        for (int k = 0; k < 4; ++k) dgn_DoubleToVax(m[k], a.data() + 200 + 8 * (k < 2 ? k : k + 1));
        roots[turned] = ReadRoot(Write("master" + std::to_string(turned) + ".dgn",
                                       design(header(false, 1, 1000), {a, line(1, 0, 0, 9000, 9000)})));
        for (const EEL_OBJECT* e : roots[turned]) {
            const EEL_OBJECT* next = e->next;
            const_cast<EEL_OBJECT*>(e)->next = nullptr;
            walk(e, seen[turned]);
            const_cast<EEL_OBJECT*>(e)->next = const_cast<EEL_OBJECT*>(next);
        }
        ASSERT_FALSE(seen[turned].arcs.empty());
        ASSERT_FALSE(seen[turned].texts.empty());
    }
    const auto turn = [](int64_t a, int64_t b, int64_t whole) { return ((b - a) % whole + whole) % whole; };
    const EEL_ARC &plain = *seen[0].arcs[0], &quarter = *seen[1].arcs[0];
    EXPECT_EQ(turn(plain.startAngle, quarter.startAngle, 360000000), 90000000);
    EXPECT_EQ(turn(plain.endAngle, quarter.endAngle, 360000000), 90000000);
    EXPECT_EQ(quarter.radius.x, plain.radius.x);
    // The centre (3000, 3000) turned about the attachment's origin to (-3000, 3000).
    EXPECT_NEAR(quarter.centre.x, -plain.centre.x, 2);
    EXPECT_NEAR(quarter.centre.y, plain.centre.y, 2);
    EXPECT_EQ(turn(seen[0].texts[0]->parms.angle, seen[1].texts[0]->parms.angle, 3600), 900);
}

// The marks of a read, one a line, for dim_picture.py: lines, arcs, ellipses, outlines, arrows
// and the texts' rectangles, through every group.
// The font of dgnmake.py's glyph terminators (not shipped: the fonts' fall-back face draws it).
constexpr const char* kGlyphFont = "DGN Font 9";

void WriteMarks(std::ostream& out, const EEL_OBJECT* e) {
    for (; e; e = e->next) {
        const auto pts = [&](char kind, const EEL_POINT* p, uint32_t n) {
            out << kind << ' ' << n;
            for (uint32_t i = 0; p && i < n; ++i) out << ' ' << p[i].x << ' ' << p[i].y;
            out << '\n';
        };
        switch (int(e->type)) {
        case EEL_TYPE_GROUP: WriteMarks(out, e->u.group.first); break;
        case EEL_TYPE_LINE: {
            const EEL_LINE& l = e->u.line;
            out << "L " << l.start.x << ' ' << l.start.y << ' ' << l.end.x << ' ' << l.end.y << '\n';
            break;
        }
        case EEL_TYPE_ARC: {
            const EEL_ARC& a = e->u.arc;
            out << "A " << a.centre.x << ' ' << a.centre.y << ' ' << a.radius.x << ' ' << a.radius.y << ' ' << a.startAngle
                << ' ' << a.endAngle << '\n';
            break;
        }
        case EEL_TYPE_ELLIPSE: {
            const EEL_ELLIPSE& l = e->u.ellipse;
            out << "E " << l.centre.x << ' ' << l.centre.y << ' ' << std::abs(l.corner.x - l.centre.x) << ' '
                << std::abs(l.corner.y - l.centre.y) << ' ' << (l.area.areaFlags & 1) << '\n';
            break;
        }
        case EEL_TYPE_POLYLINE: pts('P', e->u.polyline.points, e->u.polyline.pointCount); break;
        case EEL_TYPE_POLYGON: pts('G', e->u.polygon.points, e->u.polygon.pointCount); break;
        case EEL_TYPE_ARROW: {
            const EEL_ARROW& a = e->u.arrow;
            out << "R " << a.tail.x << ' ' << a.tail.y << ' ' << a.tip.x << ' ' << a.tip.y << ' ' << a.tipWings[0].x << ' '
                << a.tipWings[0].y << ' ' << a.tipWings[1].x << ' ' << a.tipWings[1].y << '\n';
            break;
        }
        case EEL_TYPE_TEXT: {
            // A glyph terminator's one character in the glyph sheet's font is drawn by both.
            const EEL_TEXT& t = e->u.text;
            const EEL_MER& m = t.mer;
            const bool glyph = t.text && strlen(t.text) == 1 && strcmp(t.parms.fontName, kGlyphFont) == 0;
            out << (glyph ? "Y " : "T ") << m.x1 << ' ' << m.y1 << ' ' << m.x2 << ' ' << m.y2;
            if (glyph) out << ' ' << t.parms.angle << ' ' << int(uint8_t(t.text[0]));
            out << '\n';
            break;
        }
        default: break;
        }
    }
}

// The host's picture of a sheet of dgnmake.py against cairo's drawing of the marks our read
// computes: the intersection over union of the whole picture and of the glyph terminators'
// boxes (-1 without glyphs), each dimension a group. face: the file of the glyphs' face.
struct SheetPicture {
    double iou = 0, glyphs = -1;
    long host = 0, drawn = 0;
    int groups = 0;
};
SheetPicture CompareSheet(const fs::path& dir, const std::string& name, const std::string& face,
                          const std::function<std::vector<const EEL_OBJECT*>(const std::string&)>& read) {
    SheetPicture r;
    const std::string design = (dir / (name + ".dgn")).string(), png = (dir / (name + ".png")).string();
    fs::create_directories(dir / ".config" / "Quorel");
    std::ofstream(dir / ".config" / "Quorel" / "image.ini") << "[File]\r\nEnable DGN Dimensions=1\r\n";
    const std::string run = "HOME='" + dir.string() + "' XDG_CONFIG_HOME='" + (dir / ".config").string() + "' " VX_ENGINE_DIR
                            "/vxhost --png '" + png + "' --size 800x800 -- '" + design + "' >/dev/null 2>&1";
    EXPECT_EQ(system(run.c_str()), 0);
    const std::vector<const EEL_OBJECT*> got = read(design);
    EXPECT_FALSE(got.empty());
    const fs::path marks = dir / (name + ".marks");
    {
        std::ofstream out(marks);
        for (const EEL_OBJECT* e : got) {
            r.groups += int(e->type) == EEL_TYPE_GROUP;
            const EEL_OBJECT* next = e->next;
            const_cast<EEL_OBJECT*>(e)->next = nullptr;  // one at a time: the list is walked here
            WriteMarks(out, e);
            const_cast<EEL_OBJECT*>(e)->next = const_cast<EEL_OBJECT*>(next);
        }
    }
    FILE* p = popen(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dim_picture.py '" + marks.string() + "' '" + png + "' '" +
                     (dir / (name + "-cairo.png")).string() + "'" + (face.empty() ? "" : " --face '" + face + "'")).c_str(),
                    "r");
    EXPECT_NE(p, nullptr);
    if (!p) return r;
    EXPECT_EQ(fscanf(p, "%lf %ld %ld %lf", &r.iou, &r.host, &r.drawn, &r.glyphs), 4);
    pclose(p);
    return r;
}

// The host's picture of a sheet with a dimension of every kind holds the lines, arcs and
// terminators our read computes, as cairo draws them, texts left out of both; and so does its
// picture of glyph terminators, cairo's glyphs from the face the fonts fall back to.
TEST_F(DgnDimRead, TheHostsPictureMatchesCairosDrawingOfTheMarks) {
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import PIL, numpy, cairo' 2>/dev/null") != 0) GTEST_SKIP() << "no PIL or cairo";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py '" + dir_.string() + "' >/dev/null 2>&1").c_str()), 0);
    file_->enableDgnDimensions = 1;
    const SheetPicture r = CompareSheet(dir_, "dimsheet", "", [&](const std::string& d) { return ReadRoot(d); });
    EXPECT_EQ(r.groups, 21);  // one dimension of every kind
    EXPECT_GT(r.host, 2000);
    EXPECT_GE(r.iou, 0.95) << "host ink " << r.host << ", cairo ink " << r.drawn;

    // Glyph terminators: their font is not shipped, so the fonts' fall-back face draws them;
    // the test records that face's file and draws the same glyphs from it into cairo's picture.
    char face[FNT_NAME_SIZE] = {};
    snprintf(face, sizeof face, "%s", kGlyphFont);
    FNT_FontSize size{};
    int32_t substituted = -1;
    ASSERT_EQ(FNT_GetFontSize(face, &size, &substituted), 0);
    EXPECT_EQ(substituted, 1);
    std::string family = face;
    family = family.substr(0, family.find(" <"));  // the name without its script
    os::font::HFONT font = os::font::CreateFontA(-40, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, family.c_str());
    ASSERT_TRUE(font);
    std::string file, resolved;
    int index = -1;
    ASSERT_TRUE(os::font::GetFontFile(font, &file, &index, &resolved));
    os::gdi::DeleteObject(font);
    ASSERT_TRUE(fs::exists(file)) << file;
    RecordProperty("glyph_face", face);
    RecordProperty("glyph_face_file", file);
    printf("%s is drawn in \"%s\" (%s)\n", kGlyphFont, face, file.c_str());
    const SheetPicture g = CompareSheet(dir_, "glyphsheet", file, [&](const std::string& d) { return ReadRoot(d); });
    EXPECT_EQ(g.groups, 2);
    EXPECT_GE(g.iou, 0.95) << "host ink " << g.host << ", cairo ink " << g.drawn;
    EXPECT_GE(g.glyphs, 0.85);  // the glyphs alone, their strokes a pixel apart in places
    printf("dimension sheet %.4f; glyph sheet %.4f, its glyphs' boxes %.4f\n", r.iou, g.iou, g.glyphs);
#else
    GTEST_SKIP() << "no engine folder";
#endif
}

// The host draws a design's dimensions in their colour with the switch on, and none with it off.
TEST_F(DgnDimRead, TheHostDrawsDimensionsWithTheSwitchOn) {
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null") != 0) GTEST_SKIP() << "no PIL";
    ASSERT_EQ(system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py '" + dir_.string() + "' >/dev/null 2>&1").c_str()), 0);
    fs::create_directories(dir_ / ".config" / "Quorel");
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        std::ofstream(dir_ / ".config" / "Quorel" / "image.ini") << "[File]\r\nEnable DGN Dimensions=" << on << "\r\n";
        const std::string png = (dir_ / "dimsview.png").string();
        const std::string run = "HOME='" + dir_.string() + "' XDG_CONFIG_HOME='" + (dir_ / ".config").string() + "' " VX_ENGINE_DIR
                                "/vxhost --png '" + png + "' --size 800x800 -- '" + (dir_ / "dimsview.dgn").string() +
                                "' >/dev/null 2>&1";
        ASSERT_EQ(system(run.c_str()), 0);
        const long yellow = PixelsWhere(png, "(c[:, :, 0] > 200) & (c[:, :, 1] > 200) & (c[:, :, 2] < 80)");
        if (on) EXPECT_GT(yellow, 1000);
        else EXPECT_EQ(yellow, 0);
    }
#else
    GTEST_SKIP() << "no engine folder";
#endif
}

// The 2D designs dgnmake.py writes from its own header open through the engine as a user opens
// them (format recognition finds the element after the header's one at its fixed offset) and
// their pictures hold their elements in colour.
TEST_F(DgnDimRead, TheHostOpensTheMadeDesigns) {
#ifdef VX_ENGINE_DIR
    if (system("/usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null") != 0) GTEST_SKIP() << "no PIL";
    const std::string make = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dgnmake.py '" + dir_.string() + "'";
    ASSERT_EQ(system((make + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(system((make + " dims 40 >/dev/null 2>&1").c_str()), 0);
    for (const char* name : {"made2d", "dims2d", "dims"}) {
        SCOPED_TRACE(name);
        const std::string png = (dir_ / (std::string(name) + ".png")).string();
        ASSERT_EQ(DrawWithHost(dir_.string(), png, "400x400", (dir_ / (std::string(name) + ".dgn")).string()), 0);
        EXPECT_GT(PixelsWhere(png, "c.max(2) - c.min(2) > 60"), 300);
    }
#else
    GTEST_SKIP() << "no engine folder";
#endif
}

}  // namespace dgnreadtest
