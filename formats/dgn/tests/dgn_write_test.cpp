// The DGN writer beside GDAL: pages of edit elements written as 2D designs and read back by
// ogr's DGN driver and by our own reader.
#include "dgnparse.h"
#include "dgnread.h"
#include "dgnwrite.h"
#include "vector_layer.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/fmt.h"
#include "vx/sdf.h"
#include "os/module.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One feature as gdal_designs.py's dump prints it.
struct Feature {
    int type = 0, level = 0, colour = 0, weight = 0, style = 0;
    std::vector<double> xyz;
    std::string text;
};

std::vector<Feature> gdalRead(const fs::path& design, const fs::path& dump) {
    const std::string cmd = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" VX_TEST_SOURCE_DIR "'); "
                            "from gdal_designs import dump; dump('" + design.string() + "', '" + dump.string() +
                            "')\" 2>/dev/null";
    std::vector<Feature> out;
    if (system(cmd.c_str()) != 0) return out;
    std::ifstream in(dump);
    for (std::string line; std::getline(in, line);) {
        Feature f;
        const size_t bar = line.find('|');
        std::istringstream s(line.substr(0, bar));
        int n = 0;
        s >> f.type >> f.level >> f.colour >> f.weight >> f.style >> n;
        for (double v; s >> v;) f.xyz.push_back(v);
        if (bar != std::string::npos) f.text = line.substr(bar + 1, line.find('\t', bar) - bar - 1);
        out.push_back(f);
    }
    return out;
}

uint32_t paletteColour(int index) {
    uint8_t t[256][3];
    dgn_DefaultColours(t);
    return uint32_t(t[index + 1][0]) << 16 | uint32_t(t[index + 1][1]) << 8 | t[index + 1][2];
}

class DgnWrite : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("VX_TEST_TMP");
        dir_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("dgn_write_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        page_ = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        layer_ = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_TRUE(page_ && layer_);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer_, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer_, 0, __FILE__, __LINE__), nullptr);
    }
    void TearDown() override {
        if (page_) OBJ_DestroyObjectTrace(page_, __FILE__, __LINE__);
        std::error_code ec;
        if (!getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    EEL_EDTDESC* D() { return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, 115))); }
    EEL_OBJECT* Add(EEL_OBJECT* e, EEL_OBJECT* to = nullptr) {
        EEL_AppendObject(to ? to : D()->root, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    static EEL_POINT* Points(const std::vector<EEL_POINT>& pts) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(pts.empty() ? 1 : pts.size()), sizeof(EEL_POINT),
                                                         __FILE__, __LINE__));
        for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
        return p;
    }
    EEL_OBJECT* Line(EEL_POINT a, EEL_POINT b, uint32_t colour = 0, double weight = 0, uint32_t style = 0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = a, e->u.line.end = b;
        e->u.line.line.colour = colour;
        e->u.line.line.width = {0, 0, weight};
        e->u.line.line.lineStyle = style;
        return Add(e);
    }
    EEL_OBJECT* Polyline(int n, int32_t y0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        std::vector<EEL_POINT> pts;
        for (int i = 0; i < n; ++i) pts.push_back({1000 * i, y0 + 500 * (i % 3)});
        e->u.polyline.points = Points(pts);
        e->u.polyline.pointCount = uint32_t(n);
        return Add(e);
    }
    EEL_OBJECT* Polygon(const std::vector<EEL_POINT>& pts, uint32_t fill, std::vector<uint16_t> parts = {}) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        e->u.polygon.points = Points(pts);
        e->u.polygon.pointCount = uint32_t(pts.size());
        e->u.polygon.curveFlags = 1;
        e->u.polygon.area.areaFlags = fill;
        e->u.polygon.area.fillColour = paletteColour(5);
        e->u.polygon.area.lineColour = paletteColour(2);
        if (!parts.empty()) {
            e->u.polygon.partCount = uint32_t(parts.size());
            e->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(int32_t(parts.size()), sizeof(uint16_t),
                                                                           __FILE__, __LINE__));
            for (size_t i = 0; i < parts.size(); ++i) e->u.polygon.partSizes[i] = parts[i];
        }
        return Add(e);
    }
    EEL_OBJECT* Text(const char* s, EEL_POINT at, int32_t tenths, uint32_t just) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.text = static_cast<char*>(RMM_CallocName(1, int32_t(strlen(s) + 1), __FILE__, __LINE__));
        strcpy(e->u.text.text, s);
        e->u.text.parms.height = {0, 0, 2.0};
        e->u.text.parms.width = {0, 0, 1.0};
        e->u.text.parms.angle = tenths;
        e->u.text.parms.textFlags = just;
        e->u.text.parms.colour = paletteColour(4);
        e->u.text.anchor = at;
        return Add(e);
    }
    int32_t Save(const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return -9999;
        const int32_t r = iDGN_WriteDGNFile(layer_, h);
        FLR_Close(h);
        return r;
    }
    std::string Bytes(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
};

// A page of every class the writer writes, read back by GDAL: each element's type, level 1,
// colour index, weight, style, points (page units are design units, y turned over, 10,000 to
// a master unit) and text; the line strings of 101, 102 and 250 vertices as 1, 2 and 3
// elements sharing their end vertices; the arc from 350 to 10 degrees as 10 sweeping -20.
TEST_F(DgnWrite, GdalReadsEveryElementAsWritten) {
    if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL python module";
    Line({0, 0}, {40000, -20000}, paletteColour(3), 4, 3);
    Polyline(101, 0);
    Polyline(102, 10000);
    Polyline(250, 20000);
    Polygon({{0, 30000}, {5000, 30000}, {5000, 35000}}, 1);
    Polygon({{10000, 30000}, {15000, 30000}, {15000, 35000}, {20000, 30000}, {25000, 30000}, {25000, 35000}}, 0, {3, 3});
    EEL_OBJECT* arc = EEL_AllocObject(EEL_TYPE_ARC);
    arc->u.arc.centre = {50000, 50000}, arc->u.arc.radius = {10000, 10000};
    arc->u.arc.startAngle = 350000000, arc->u.arc.endAngle = 10000000;
    Add(arc);
    EEL_OBJECT* ell = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    ell->u.ellipse.centre = {80000, 50000}, ell->u.ellipse.corner = {86000, 47000};
    ell->u.ellipse.rotation = 3000000;  // 30 degrees in 1/100,000
    ell->u.ellipse.area.areaFlags = 1;
    ell->u.ellipse.area.fillColour = paletteColour(6);
    Add(ell);
    for (uint32_t heads : {0x6000u | 0x18000u, 0u}) {
        EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARROW);
        a->u.arrow.tail = {0, 60000}, a->u.arrow.tip = {20000, 60000};
        a->u.arrow.tipWings[0] = {17000, 58000}, a->u.arrow.tipWings[1] = {17000, 62000};
        a->u.arrow.tailWings[0] = {3000, 58000}, a->u.arrow.tailWings[1] = {3000, 62000};
        a->u.arrow.arrowFlags = heads;
        Add(a);
    }
    Text("Turned", {30000, 70000}, 450, 0);
    Text("Centred", {60000, 70000}, 0, 2);
    ASSERT_EQ(Save("page.dgn"), 0);
    const std::vector<Feature> got = gdalRead(dir_ / "page.dgn", dir_ / "page.txt");
    std::vector<int> types;
    for (const Feature& f : got) types.push_back(f.type);
    // line; 1 + 2 + 3 line strings; a filled shape, two shapes; arc; ellipse; solid arrow: shaft
    // and two heads; open arrow of one head: three lines; two texts.
    EXPECT_EQ(types, (std::vector<int>{3, 4, 4, 4, 4, 4, 4, 6, 6, 6, 16, 15, 3, 6, 6, 3, 3, 3, 17, 17}));
    ASSERT_EQ(got.size(), 20u);
    for (const Feature& f : got) EXPECT_EQ(f.level, 1);
    EXPECT_EQ(got[0].colour, 3);
    EXPECT_EQ(got[0].weight, 4);
    EXPECT_EQ(got[0].style, 2);
    ASSERT_EQ(got[0].xyz.size(), 6u);
    EXPECT_NEAR(got[0].xyz[3], 4.0, 1e-4);
    EXPECT_NEAR(got[0].xyz[4], 2.0, 1e-4);
    // The chunks share their end vertices: 101, then 101 + 2, then 101 + 101 + 50.
    EXPECT_EQ(got[1].xyz.size() / 3, 101u);
    EXPECT_EQ(got[2].xyz.size() / 3, 101u);
    EXPECT_EQ(got[3].xyz.size() / 3, 2u);
    EXPECT_NEAR(got[2].xyz[300], got[3].xyz[0], 1e-9);
    EXPECT_EQ(got[6].xyz.size() / 3, 50u);
    EXPECT_EQ(got[7].colour, 2);
    EXPECT_EQ(got[7].xyz.size() / 3, 4u);  // closed
    for (const Feature& f : got)
        if (f.type == 17) EXPECT_EQ(f.colour, 4);
    EXPECT_EQ(got[18].text, "Turned");
    EXPECT_EQ(got[19].text, "Centred");
    // A text's origin moves up its own height (2 pixels of 4,096 units) along its turn.
    ASSERT_GE(got[18].xyz.size(), 2u);
    const double h = 2 * 4096, a = M_PI / 4;
    EXPECT_NEAR(got[18].xyz[0], trunc(30000 + h * sin(a)) / 10000, 1e-4);
    EXPECT_NEAR(got[18].xyz[1], -trunc(70000 + h * cos(a)) / 10000, 1e-4);
    // The line's range is its two points' (y turned over), z the whole range.
    {
        const std::string all = Bytes("page.dgn");
        const auto* e = reinterpret_cast<const uint8_t*>(all.data()) + 2048;
        EXPECT_EQ(dgn_BiasedLong(e + 4), 0);
        EXPECT_EQ(dgn_BiasedLong(e + 8), 0);
        EXPECT_EQ(dgn_BiasedLong(e + 16), 40000);
        EXPECT_EQ(dgn_BiasedLong(e + 20), 20000);
    }
    // Every vertex of the line strings and shapes where it was written.
    auto near = [](const Feature& f, size_t k, double x, double y) {
        ASSERT_LT(3 * k + 1, f.xyz.size());
        EXPECT_NEAR(f.xyz[3 * k], x / 10000, 1e-4) << k;
        EXPECT_NEAR(f.xyz[3 * k + 1], -y / 10000, 1e-4) << k;
    };
    const struct {
        size_t first, count;
        int32_t y0;
    } strings[] = {{1, 1, 0}, {2, 2, 10000}, {4, 3, 20000}};
    for (const auto& ls : strings)
        for (size_t c = 0; c < ls.count; ++c) {
            const Feature& f = got[ls.first + c];
            for (size_t k = 0; k < f.xyz.size() / 3; ++k) {
                const size_t i = 100 * c + k;
                near(f, k, 1000.0 * double(i), ls.y0 + 500.0 * double(i % 3));
            }
        }
    const std::vector<std::vector<EEL_POINT>> shapes = {{{0, 30000}, {5000, 30000}, {5000, 35000}, {0, 30000}},
                                                        {{10000, 30000}, {15000, 30000}, {15000, 35000}, {10000, 30000}},
                                                        {{20000, 30000}, {25000, 30000}, {25000, 35000}, {20000, 30000}}};
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t k = 0; k < shapes[i].size(); ++k) near(got[7 + i], k, shapes[i][k].x, shapes[i][k].y);
    // The ellipse's farthest points lie on its major axis turned 30 degrees, its nearest on the
    // minor one.
    {
        const Feature& f = got[11];
        double far = 0, close = 1e9, farAngle = 0, closeAngle = 0;
        for (size_t k = 0; k + 1 < f.xyz.size(); k += 3) {
            const double dx = f.xyz[k] - 8.0, dy = f.xyz[k + 1] + 5.0, r = hypot(dx, dy);
            const double a = fmod(atan2(dy, dx) * 180 / M_PI + 360, 180);
            if (r > far) far = r, farAngle = a;
            if (r < close) close = r, closeAngle = a;
        }
        EXPECT_NEAR(far, 0.6, 1e-3);
        EXPECT_NEAR(close, 0.3, 1e-2);
        EXPECT_NEAR(farAngle, 30, 2);
        EXPECT_NEAR(closeAngle, 120, 5);
    }
    // The arc's raw words: start 10 degrees, sweep -20.
    const std::string b = Bytes("page.dgn");
    size_t at = 2048;
    bool seen = false;
    while (at + 4 <= b.size() && !(uint8_t(b[at]) == 0xFF && uint8_t(b[at + 1]) == 0xFF)) {
        const int type = uint8_t(b[at + 1]) & 0x7F;
        const size_t n = 2 * (uint8_t(b[at + 2]) | uint8_t(b[at + 3]) << 8) + 4;
        if (type == 16) {
            EXPECT_EQ(dgn_Long(reinterpret_cast<const uint8_t*>(b.data()) + at + 36), 10 * 360000);
            EXPECT_EQ(dgn_Sweep(reinterpret_cast<const uint8_t*>(b.data()) + at + 40), -20 * 360000);
            seen = true;
        }
        at += n;
    }
    EXPECT_TRUE(seen);
}

// Our reader takes our file back: the same classes, every point one map of the written ones
// (a scale and an offset per axis, found from the first line) within one unit of the design,
// the texts as they were. (The header's 2D views once held a 3 x 3 rotation, which the reader
// took as a view flattening y.)
TEST_F(DgnWrite, OurReaderGivesThePageBack) {
    Line({0, 0}, {40000, -20000});
    Polyline(101, 0);
    Polygon({{0, 30000}, {5000, 30000}, {5000, 35000}}, 1);
    EEL_OBJECT* arc = EEL_AllocObject(EEL_TYPE_ARC);
    arc->u.arc.centre = {50000, 50000}, arc->u.arc.radius = {10000, 10000};
    arc->u.arc.startAngle = 0, arc->u.arc.endAngle = 90000000;
    Add(arc);
    EEL_OBJECT* ell = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    ell->u.ellipse.centre = {80000, 50000}, ell->u.ellipse.corner = {86000, 47000};
    Add(ell);
    Text("Back", {30000, 70000}, 0, 0);
    ASSERT_EQ(Save("page.dgn"), 0);
    std::vector<OBJ_Object*> pages, handles;
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = vxtest::VectorLayerOver((dir_ / "page.dgn").string(), &handle, &pages, &handles);
    ASSERT_TRUE(layer && handle);
    ASSERT_EQ(iDGN_ReadDGNFile(layer, handle), 0);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, 115)));
    ASSERT_TRUE(d && d->root);
    std::vector<const EEL_OBJECT*> back;
    for (const EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) back.push_back(e);
    std::vector<int> types;
    for (const EEL_OBJECT* e : back) types.push_back(int(e->type));
    // A 2D arc comes back as an ellipse element with its angles.
    const std::vector<int> want = {EEL_TYPE_LINE, EEL_TYPE_POLYLINE, EEL_TYPE_POLYGON, EEL_TYPE_ELLIPSE, EEL_TYPE_ELLIPSE,
                                   EEL_TYPE_TEXT};
    ASSERT_EQ(types, want);
    // The map from the line: written (0, 0)-(40000, -20000).
    const EEL_POINT a = back[0]->u.line.start, b = back[0]->u.line.end;
    const double sx = double(b.x - a.x) / 40000, sy = double(b.y - a.y) / -20000;
    ASSERT_NE(sx, 0);
    ASSERT_NE(sy, 0);
    auto mapped = [&](EEL_POINT p) { return std::pair<double, double>{a.x + sx * p.x, a.y + sy * p.y}; };
    // One unit of the design is |sx| units of the page read back.
    const double unit = std::max(fabs(sx), fabs(sy)) + 1;
    auto expectAt = [&](EEL_POINT got, EEL_POINT written) {
        const auto [x, y] = mapped(written);
        EXPECT_NEAR(got.x, x, unit);
        EXPECT_NEAR(got.y, y, unit);
    };
    ASSERT_EQ(back[1]->u.polyline.pointCount, 101u);
    for (uint32_t i = 0; i < 101; ++i)
        expectAt(back[1]->u.polyline.points[i], {int32_t(1000 * i), int32_t(500 * (i % 3))});
    const std::vector<EEL_POINT> shape = {{0, 30000}, {5000, 30000}, {5000, 35000}};
    ASSERT_GE(back[2]->u.polygon.pointCount, 3u);
    for (size_t i = 0; i < shape.size(); ++i) expectAt(back[2]->u.polygon.points[i], shape[i]);
    expectAt(back[3]->u.ellipse.centre, {50000, 50000});
    EXPECT_NEAR(fabs(double(back[3]->u.ellipse.corner.x - back[3]->u.ellipse.centre.x)), fabs(sx) * 10000, unit);
    expectAt(back[4]->u.ellipse.centre, {80000, 50000});
    EXPECT_NEAR(fabs(double(back[4]->u.ellipse.corner.x - back[4]->u.ellipse.centre.x)), fabs(sx) * 6000, unit);
    EXPECT_NEAR(fabs(double(back[4]->u.ellipse.corner.y - back[4]->u.ellipse.centre.y)), fabs(sy) * 3000, unit);
    ASSERT_NE(back[5]->u.text.text, nullptr);
    EXPECT_STREQ(back[5]->u.text.text, "Back");
    for (OBJ_Object* h : handles) FLR_Close(h);
    for (OBJ_Object* pg : pages) OBJ_DestroyObjectTrace(pg, __FILE__, __LINE__);
}

// The formatted-text library, standing in: an object is its own plain form.
extern "C" void* DgnWritePlainForm(void* object, int32_t, void*) { return object; }

// A formatted text goes into the design as its plain form placed and turned where the text
// stands, and the library's own form is left as it was.
TEST_F(DgnWrite, AFormattedTextIsWrittenAsItsPlacedPlainForm) {
    if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL python module";
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjQueryStdObj", reinterpret_cast<void*>(&DgnWritePlainForm));
    os::module::SetSystemModule("VX2_etx.DLL", true);
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_LINE);
    plain->u.line.start = {0, 0}, plain->u.line.end = {1000, 0};
    EEL_CalcObjectMer(nullptr, plain);
    EEL_OBJECT* f = EEL_AllocObject(EEL_CLASS_FTEXT);
    ASSERT_NE(f, nullptr);
    f->u.ftext.textObject = plain;
    f->u.ftext.position = {20000, -10000};
    f->u.ftext.angle = 900;
    Add(f);
    ASSERT_EQ(Save("formatted.dgn"), 0);
    const std::vector<Feature> got = gdalRead(dir_ / "formatted.dgn", dir_ / "formatted.txt");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 3);
    ASSERT_EQ(got[0].xyz.size(), 6u);
    EXPECT_NEAR(got[0].xyz[0], 2.0, 1e-4);
    EXPECT_NEAR(got[0].xyz[1], 1.0, 1e-4);
    EXPECT_NEAR(got[0].xyz[3], 2.0, 1e-4) << "turned a quarter";
    EXPECT_NEAR(fabs(got[0].xyz[4] - 1.0), 0.1, 1e-4);
    EXPECT_EQ(plain->u.line.start.x, 0);
    EXPECT_EQ(plain->u.line.end.x, 1000);
    EXPECT_EQ(plain->u.line.end.y, 0);
    f->u.ftext.textObject = nullptr;
    EEL_DestroyObject(plain);
    os::module::SetSystemModule("VX2_etx.DLL", false);
}

// Two writes of one page are byte for byte the same; a page of annotations only gives the
// three fixed elements and the end word, and 0x2000; our reader takes our file back.
TEST_F(DgnWrite, RepeatableAnnotationsOnlyAndReadBack) {
    EEL_OBJECT* note = EEL_AllocObject(EEL_TYPE_ANNOTATION);
    Add(note);
    ASSERT_EQ(Save("notes.dgn"), 0x2000);
    EXPECT_EQ(Bytes("notes.dgn").size(), 1536u + 356u + 156u + 256u);
    Line({0, 0}, {40000, -20000}, paletteColour(3));
    Polyline(30, 0);
    Polygon({{0, 30000}, {5000, 30000}, {5000, 35000}}, 1);
    ASSERT_EQ(Save("a.dgn"), 0x2000);
    ASSERT_EQ(Save("b.dgn"), 0x2000);
    EXPECT_EQ(Bytes("a.dgn"), Bytes("b.dgn"));
    // Our reader: the fixed header reads as a 2D design and gives the three elements.
    const std::string a = Bytes("a.dgn");
    EXPECT_EQ(dgn_IsDesignFile(reinterpret_cast<const uint8_t*>(a.data()), a.size()), 2);
    DgnMemoryInput in(reinterpret_cast<const uint8_t*>(a.data()), a.size());
    DgnFileContext c;
    c.masterName = "/m/a.dgn";
    c.master = &in;
    ASSERT_EQ(dgn_OpenDesign(&c), 0);
    std::vector<int> types;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* e = nullptr;
    while (dgn_NextRaw(*c.reader, 0, &block, &pos, &e, &size)) types.push_back(e[1] & 0x7F);
    EXPECT_EQ(types, (std::vector<int>{9, 8, 10, 3, 4, 6}));
}

// The kill test: a child saves a page of 2,000,000 segments (one line string of 2,000,001
// vertices) as DGN over an existing design through the document's save, and is killed at ten
// random points: the target is each time the old file, byte for byte, or a whole new one that
// GDAL reads to its last line string. A save into a 1 MB file system (where one can be
// mounted) fails and leaves the design there.
TEST_F(DgnWrite, AKilledSaveLeavesTheOldFileOrAWholeNewOne) {
    if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) GTEST_SKIP() << "no GDAL python module";
    Line({0, 0}, {40000, -20000});
    ASSERT_EQ(Save("target.dgn"), 0);
    const std::string old = Bytes("target.dgn");
    // The page to save over it.
    EEL_OBJECT* e = D()->root->u.group.first;
    EEL_RemoveObject(D()->root, e);
    EEL_DestroyObject(e);
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYLINE);
    const uint32_t n = 2000001;
    p->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), __FILE__, __LINE__));
    ASSERT_NE(p->u.polyline.points, nullptr);
    for (uint32_t i = 0; i < n; ++i) p->u.polyline.points[i] = {int32_t(i % 20000), int32_t(i / 20000) * 10 + int32_t(i % 2)};
    p->u.polyline.pointCount = n;
    Add(p);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "target.dgn");
    OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(ISL_SetProperty(layer_, DOC_PROP_TARGET, VXLPARAM(target)), 0);
    ASSERT_EQ(ISL_SetProperty(layer_, DOC_PROP_SAVE_FORMAT, 0x080C0000), 0);
    ISL_SetProperty(layer_, DOC_PROP_DATA_PRESENT, 1);  // a vector layer in memory
    if (!FMT_IsFormatPossible(FMT_GetDocumentProperties(layer_), FMT_FormatId(0x080C0000))) FMT_BuildFormatList();
    ISL_SetProperty(layer_, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer_, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);
    // How long a whole save takes, to spread the kills over it.
    auto run = [&]() {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(DOC_SaveDocument(layer_, 0, 0) == 0 ? 0 : 3);
        }
        return pid;
    };
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = run();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save itself fails";
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string done = Bytes("target.dgn");
    ASSERT_GT(done.size(), old.size());
    // A new file left by a kill must be this one byte for byte, so GDAL reads it once.
    const std::vector<Feature> gdal = gdalRead(dir_ / "target.dgn", dir_ / "target.txt");
    EXPECT_EQ(gdal.size(), size_t((n - 2) / 100 + 1));
    std::mt19937 random(20270101);
    int oldSeen = 0, newSeen = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // Back to the old file, then a save killed part of the way.
        {
            std::ofstream(dir_ / "target.dgn", std::ios::binary | std::ios::trunc) << old;
        }
        pid = run();
        const double at = std::uniform_real_distribution<double>(0.0, 1.6)(random) * whole;
        usleep(useconds_t(at * 1e6));
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string now = Bytes("target.dgn");
        if (now == old) {
            ++oldSeen;
            continue;
        }
        ++newSeen;
        EXPECT_EQ(now, done);
    }
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);

    // A save into a 1 MB file system fails, and the design there stays as it was.
    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + small.string() + "' 2>/dev/null";
    if (geteuid() == 0 && system(mount.c_str()) == 0) {
        {
            std::ofstream(small / "target.dgn", std::ios::binary) << old;
        }
        FLR_FileSpec full{};
        snprintf(full.folder, sizeof full.folder, "%s", small.c_str());
        snprintf(full.name, sizeof full.name, "%s", "target.dgn");
        OBJ_Object* there = FLR_CreateFileStorage(&full, 0, 0);
        ASSERT_NE(there, nullptr);
        ISL_SetProperty(layer_, DOC_PROP_TARGET, VXLPARAM(there));
        EXPECT_NE(DOC_SaveDocument(layer_, 0, 0), 0);
        {
            std::ifstream in(small / "target.dgn", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        }
        ISL_SetProperty(layer_, DOC_PROP_TARGET, 0);  // the layer lets go of the storage it took
        // Nothing of the failed save is left there.
        size_t files = 0;
        for (const auto& f : fs::directory_iterator(small)) files += f.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
        EXPECT_EQ(system(("umount '" + small.string() + "'").c_str()), 0);
    }
    ISL_SetProperty(layer_, DOC_PROP_TARGET, 0);
}

}  // namespace
