// The DXF writer: its group encodings byte for byte, the file's sections, tables and HEADER
// against golden files, ezdxf's audit and reading of layers built here and imported, our own
// reader's reading back, and exports that fail (a full disk, a file-size limit, a kill)
// leaving the old file as it was.
#include "acd_test_env.h"
#include "driver/acd_fonts.h"
#include "driver/acd_import_map.h"
#include "dxf/dxf_writer.h"
#include "temp_dir.h"
#include "vx/egf_shapes.h"
#include "vx/mpl.h"
#include "vx/sel_num.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace acdtest;
namespace fs = std::filesystem;

// Element coordinates are fixed point with 4096 steps to a work unit, so 10 * W is the work point
// 10. With an int32_t the product holds up to 524287 work units; a larger coordinate would
// overflow.
constexpr int32_t W = 4096;

// Each test starts with an empty edit layer and a temporary folder of its own. The helpers build
// elements on layer_, Export writes them into the folder, and the tests then compare bytes or hand
// the file to a reader. A test may replace layer_ with a new layer, and the helpers follow it.
class DxfWrite : public Engine {
protected:
    void SetUp() override {
        // The base class goes first, because the lines below write through file_ and NewLayer
        // needs the engine up.
        Engine::SetUp();
        dir_ = vxtest::MakeTempDir("dxfw-");
        // A fatal failure here skips the test body but TearDown still runs, which is why TearDown
        // tests dir_ for being empty.
        ASSERT_FALSE(dir_.empty());
        // One work unit per drawing unit keeps the expected points plain.
        file_->dxfOutputUnits = 0;
        file_->dxfOutputScaleFactor = 1.0;
        // With auto scale off the output units and factor above set the scale. Tests that want the
        // scale of an import turn it on themselves.
        file_->dxfInputAutoScale = 0;
        snprintf(file_->dxfUcsSupport, sizeof file_->dxfUcsSupport, "%s", "0");
        layer_ = NewLayer();
        ASSERT_NE(layer_, nullptr);
    }
    void TearDown() override {
        Engine::TearDown();
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of TearDown. Setting
        // VX_KEEP in the environment leaves the folder for inspection.
        if (!dir_.empty() && !getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    // Looked up afresh on each call, so it stays right after a test assigns another layer to
    // layer_.
    EEL_EDTDESC* D() { return Edit(layer_); }
    MPL_Map* Map() { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP)); }
    // Appends to the given group, or to the root when there is none, then works out the bounding
    // box of this element alone. The boxes of the groups around it are not touched, so a caller
    // that fills a group must calculate them afterwards. A caller that changes the geometry
    // through the returned pointer leaves the box stale.
    EEL_OBJECT* Add(EEL_OBJECT* e, EEL_OBJECT* to = nullptr) {
        EEL_AppendObject(to ? to : D()->root, e);
        EEL_CalcObjectMer(Map(), e);
        return e;
    }
    static EEL_POINT* Points(std::initializer_list<EEL_POINT> pts) {
        // The block comes from the engine's memory manager because it becomes part of an element.
        // An empty list still gets room for one point, so the pointer is a real block.
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(pts.size() ? pts.size() : 1), sizeof(EEL_POINT), VX_HERE));
        size_t i = 0;
        for (const EEL_POINT& q : pts) p[i++] = q;
        return p;
    }
    // Coordinates are whole work units and are multiplied by W here. The width is a plain work
    // unit value, and zero gives the narrow line that goes out as LINE; the wide one in BuildRich
    // goes out as POLYLINE.
    EEL_OBJECT* Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double width = 0, EEL_OBJECT* to = nullptr) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = {x1 * W, y1 * W}, e->u.line.end = {x2 * W, y2 * W};
        e->u.line.line.width = {0, 0, width};
        return Add(e, to);
    }
    // Unlike Line and Text this takes points already in fixed point, so callers multiply by W
    // themselves. It appends to the root only; a polygon inside a group has to be built by hand.
    EEL_OBJECT* Polygon(std::initializer_list<EEL_POINT> pts, uint32_t fill) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        e->u.polygon.points = Points(pts);
        e->u.polygon.pointCount = uint32_t(pts.size());
        e->u.polygon.curveFlags = 1;
        e->u.polygon.area.areaFlags = fill;
        e->u.polygon.area.fillColour = 0x00FF00;
        e->u.polygon.area.lineColour = 0xFF0000;
        e->u.polygon.partSizes = nullptr;
        return Add(e);
    }
    EEL_OBJECT* Text(const char* s, int32_t x, int32_t y, uint32_t just, uint32_t face = 0, int32_t direction = 0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        // One byte more than strlen leaves room for the terminator that strcpy writes.
        e->u.text.text = static_cast<char*>(RMM_CallocName(1, int32_t(strlen(s) + 1), VX_HERE));
        strcpy(e->u.text.text, s);
        snprintf(e->u.text.parms.fontName, sizeof e->u.text.parms.fontName, "%s", "Arial");
        // The height of 10 work units is also the line pitch, so the second line of a two-line
        // text is expected 10 units below the first.
        e->u.text.parms.height = {0, 0, 10.0};
        e->u.text.parms.width = {0, 0, 0.0};
        e->u.text.parms.textFlags = just;
        e->u.text.parms.faceFlags = face;
        e->u.text.parms.charAngle = direction;
        e->u.text.anchor = {x * W, y * W};
        return Add(e);
    }
    // Gives the layer its table of named CAD layers; an element picks one by its index in
    // attribute. Call it once per layer, since it sets the array pointer without looking at what
    // was there.
    void CadLayers(const std::vector<const char*>& names) {
        EEL_EDTDESC* d = D();
        const uint32_t n = uint32_t(names.size());
        d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(int32_t(n), sizeof(OBJ_Object*), VX_HERE));
        d->cadLayerCount = n;
        uint32_t i = 0;
        for (const char* name : names) {
            OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, sizeof(EEL_CADLAYER), nullptr,
                                                  __FILE__, __LINE__);
            auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, __FILE__, __LINE__));
            // The second entry is hidden and blue, the others visible and red. In the file that
            // shows as colour 5 written negative, the DXF mark of a layer that is off, against
            // colour 1 for the rest.
            c->visible = i == 1 ? 0 : 1;
            c->layerColour = i == 1 ? 0x0000FF : 0xFF0000;
            snprintf(c->name, sizeof c->name, "%s", name);
            d->cadLayers[i++] = o;
        }
    }
    // Lengths follow the DXF habit: positive for a dash, negative for a gap, zero for a dot. The
    // record is chained behind the head that dashTable points to, so the layer must have that head
    // already.
    void Dash(const char* name, std::initializer_list<double> lengths) {
        CFG_DashRecord* r = EGF_CreateDashRecord();
        snprintf(r->name, sizeof r->name, "%s", name);
        r->count = uint8_t(lengths.size());
        int i = 0;
        for (double v : lengths) r->lengths[i++] = v;
        r->unit = 0;
        EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(D()->dashTable), r);
    }
    // Writes a layer to a file in the test's folder and returns the writer's own status. The low
    // 12 bits hold the error and higher bits can carry warnings, so most callers mask with 0xFFF.
    int32_t Export(const std::string& name, int32_t mode = 4, OBJ_Object* layer = nullptr) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        // A file that can't be opened gives -9999, whose low 12 bits are 0x8F1. It therefore still
        // counts as a failure after the 0xFFF mask.
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return -9999;
        const int32_t r = iACD_WriteDXFFile(layer ? layer : layer_, h, mode);
        FLR_Close(h);
        return r;
    }
    std::string Path(const std::string& n) const { return dir_ + "/" + n; }
    // Another edit layer on the same page, for reading an export back.
    OBJ_Object* SecondLayer() {
        OBJ_Object* back = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
        if (!back || OBJ_InsertObjectTrace(page_, nullptr, back, __FILE__, __LINE__) != 0) return nullptr;
        // The edit data and the head of the dash table are created only where the new layer lacks
        // them. A reader that brings linetypes has to find a head record to chain them to.
        if (!ISL_GetProperty(back, DOC_PROP_EDIT_DATA)) EEL_CreateEdtDesc(back, 0, __FILE__, __LINE__);
        if (!Edit(back)->dashTable) Edit(back)->dashTable = EGF_CreateDashRecord();
        return back;
    }
    // The drawing point of a work point under one work unit per drawing unit: the page's
    // bottom edge is the x axis.
    static double X(int32_t x) { return x / 4096.0; }
    // Work y grows downwards and drawing y upwards, so the point is the page height less y. On a
    // page H work units high, y = 10 * W gives H - 10. The absolute value makes the order of the
    // rectangle's edges irrelevant.
    double Y(int32_t y) {
        const auto* rect = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer_, DOC_PROP_EXTENT));
        MPL_Rect work{};
        if (rect) MPL_PAGEtoWORK(rect, &work, Map());
        return std::abs(double(work.y2) - work.y1) - y / 4096.0;
    }
    // The rich layer of the audit: one of every element kind the class table names.
    void BuildRich() {
        // A double name, a name with a space and the reserved layer 0 are all in one table. They
        // come out as A0, A1, a_b and 0.
        CadLayers({"A", "A", "a b", "0"});
        Dash("DASHED", {2.0, -1.0});
        Dash("Dot dash", {0.5, -0.25, 0.0, -0.25});
        Line(1, 1, 20, 10)->attribute = 0;
        // A width other than zero turns this line into a POLYLINE, so it is not counted among the
        // LINE entities.
        EEL_OBJECT* wide = Line(2, 30, 40, 35, 3.0);
        wide->attribute = 1;
        wide->u.line.line.lineStyle = 1;
        // The same arc twice: with width 0 it is written as ARC, with width 4 as a POLYLINE whose
        // bulge carries the curve.
        for (double width : {0.0, 4.0}) {
            EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
            a->u.arc.centre = {50 * W, 50 * W}, a->u.arc.radius = {10 * W, 10 * W};
            // Angles are in millionths of a degree, so this runs from 30 to 120 degrees. A 90
            // degree sweep has the bulge tan(90 / 4) = 0.41421356, the number the audit test looks
            // for.
            a->u.arc.startAngle = 30000000, a->u.arc.endAngle = 120000000;
            a->u.arc.line.width = {0, 0, width};
            Add(a)->attribute = 2;
        }
        EEL_OBJECT* c = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        // Centre and corner differ by 5 on both axes, which makes a circle and goes out as CIRCLE
        // in mode 4. The next one has half axes of 10 and 5 and has to be drawn as a polyline
        // there.
        c->u.ellipse.centre = {80 * W, 80 * W}, c->u.ellipse.corner = {85 * W, 85 * W};
        Add(c);
        EEL_OBJECT* el = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        el->u.ellipse.centre = {100 * W, 80 * W}, el->u.ellipse.corner = {110 * W, 85 * W};
        Add(el);
        // The first arrow has no style bits and gives an outline only. The second one's heads are
        // filled, which adds two SOLID entities.
        for (uint32_t style : {0u, 0x6000u | 0x18000u}) {
            EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARROW);
            ar->u.arrow.tail = {10 * W, 100 * W}, ar->u.arrow.tip = {30 * W, 100 * W};
            ar->u.arrow.tipWings[0] = {27 * W, 98 * W}, ar->u.arrow.tipWings[1] = {27 * W, 102 * W};
            ar->u.arrow.tailWings[0] = {13 * W, 98 * W}, ar->u.arrow.tailWings[1] = {13 * W, 102 * W};
            ar->u.arrow.arrowFlags = style;
            Add(ar);
        }
        // Empty, single-point and ordinary polylines. Three go in, and the audit expects two in
        // the file.
        for (int n : {0, 1, 5}) {
            EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYLINE);
            std::vector<EEL_POINT> pts;
            // The points step 3 to the right and alternate between y 10 and 14. The audit test
            // rebuilds the same five points to find this polyline among the vertices.
            for (int i = 0; i < n; ++i) pts.push_back({(120 + 3 * i) * W, (10 + (i % 2) * 4) * W});
            p->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(n ? n : 1, sizeof(EEL_POINT), VX_HERE));
            for (int i = 0; i < n; ++i) p->u.polyline.points[i] = pts[size_t(i)];
            p->u.polyline.pointCount = uint32_t(n);
            Add(p);
        }
        // Four fills that take different paths: the triangle and the quad each fit one SOLID, the
        // hexagon is cut into four, and the dented pentagon can't be filled from its convexity and
        // gives a warning.
        Polygon({{0, 0}, {10 * W, 0}, {5 * W, 8 * W}}, 1);
        Polygon({{20 * W, 0}, {30 * W, 0}, {30 * W, 10 * W}, {20 * W, 10 * W}}, 1);
        Polygon({{50 * W, 0}, {60 * W, 0}, {65 * W, 8 * W}, {60 * W, 16 * W}, {50 * W, 16 * W}, {45 * W, 8 * W}}, 1);
        Polygon({{80 * W, 0}, {90 * W, 0}, {90 * W, 10 * W}, {85 * W, 3 * W}, {80 * W, 10 * W}}, 1);
        // The line break makes two TEXT entities from one element, so the four texts here are
        // counted as five.
        Text("first\r\nsecond", 10, 150, 24);
        Text("centred", 60, 150, 1 | 24);
        Text("italic", 100, 150, 24, 0x80);
        Text("vertical", 140, 150, 24, 0, 900);
        // Groups three deep; the outer one masks its members by its first.
        EEL_OBJECT* outer = Add(EEL_AllocObject(EEL_TYPE_GROUP));
        EEL_SetGroupFlags(outer, 0x4F);
        // Built by hand because Polygon would append it to the root. It must be the first member
        // of the outer group, since that is the one taken as the mask.
        EEL_OBJECT* mask = EEL_AllocObject(EEL_TYPE_POLYGON);
        mask->u.polygon.points = Points({{0, 200 * W}, {50 * W, 200 * W}, {50 * W, 250 * W}, {0, 250 * W}});
        mask->u.polygon.pointCount = 4;
        mask->u.polygon.curveFlags = 1;
        Add(mask, outer);
        Line(5, 205, 20, 220, 0, outer);
        Line(300, 300, 310, 310, 0, outer);   // outside the mask: not written
        EEL_OBJECT* middle = Add(EEL_AllocObject(EEL_TYPE_GROUP), outer);
        Line(6, 206, 21, 221, 0, middle);
        EEL_OBJECT* inner = Add(EEL_AllocObject(EEL_TYPE_GROUP), middle);
        Line(7, 207, 22, 222, 0, inner);
        // From the inside out, so that the boxes of the members are in place when the group around
        // them is measured. Add ran while these groups were still empty.
        EEL_CalcObjectMer(Map(), inner);
        EEL_CalcObjectMer(Map(), middle);
        EEL_CalcObjectMer(Map(), outer);
    }
    std::string dir_;
    OBJ_Object* layer_ = nullptr;
};

// ---- Group encodings ----

struct Encoded {
    std::string bytes;
    int32_t result;
};

// Runs one group through the writer's buffer into a memory file and returns the bytes it left
// there. The default of 16 decimals writes text; -1 selects the binary form.
Encoded Encode(const DxfGroup& g, int32_t decimals = 16) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &h);
    // The buffer must exist before the output is opened on the handle, and it is freed only after
    // the flush.
    dxf_AllocBuffer();
    DxfOutput* out = dxf_OpenOutput(h, decimals);
    Encoded e{};
    e.result = dxf_WriteGroup(out, &g);
    dxf_CloseOutput(out);
    // The group's bytes wait in the buffer until this call, so the size can be read only after it.
    dxf_FlushBuffer(h);
    dxf_FreeBuffer();
    int32_t high = 0;
    const int32_t size = FLR_Seek(h, 0, &high, FLR_SEEK_END);
    FLR_Seek(h, 0, &high, FLR_SEEK_SET);
    // A failed seek or an empty file leaves the string empty, and the read below is skipped.
    e.bytes.resize(size_t(size > 0 ? size : 0));
    if (size > 0) FLR_Read(h, e.bytes.data(), size);
    // The handle is closed before the storage it was opened on is destroyed.
    FLR_Close(h);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    return e;
}

TEST_F(DxfWrite, GroupsAreEncodedByteForByte) {
    struct Case {
        DxfGroup g;
        const char* want;
    };
    // The fields after the code are text, real, 16-bit integer, 32-bit integer, byte count and
    // bytes, and the code decides which is written. Codes are right-aligned to three places,
    // 16-bit integers to six and 32-bit ones to nine. A tab becomes a caret and I, a caret gains a
    // space after it, and bytes become pairs of upper-case hex digits. Code 92 yields its code
    // line alone and still answers 0.
    const Case cases[] = {
        {{40, nullptr, 1.0}, " 40\r\n1\r\n"},
        {{40, nullptr, 0.0625}, " 40\r\n0.0625\r\n"},
        {{10, nullptr, -12.5}, " 10\r\n-12.5\r\n"},
        {{70, nullptr, 0, 7}, " 70\r\n     7\r\n"},
        {{1071, nullptr, 0, 0, 5}, "1071\r\n        5\r\n"},
        {{8, "0"}, "  8\r\n0\r\n"},
        {{1, "a\tb^c"}, "  1\r\na^Ib^ c\r\n"},
        {{999, "note"}, "999\r\nnote\r\n"},
        // A Shift-JIS character whose trail byte is a caret stays as it is.
        {{1, "\x83\x5E\x8A\xBF"}, "  1\r\n\x83\x5E\x8A\xBF\r\n"},
        {{1004, nullptr, 0, 0, 0, 3, reinterpret_cast<const uint8_t*>("\x01\xAB\xFF")}, "1004\r\n01ABFF\r\n"},
        {{92, nullptr}, " 92\r\n"},
    };
    for (const Case& c : cases) {
        const Encoded e = Encode(c.g);
        EXPECT_EQ(e.result, 0) << c.want;
        EXPECT_EQ(e.bytes, c.want);
    }
}

// The writer has its own formatter for reals, and its text must match SEL_OS_ftoa character for
// character at 16 decimals, over a large spread of magnitudes.
TEST_F(DxfWrite, RealsAreWrittenAsTheEngineFormatsThem) {
    // A fixed seed gives one build the same values on each run, so a mismatch can be repeated.
    std::mt19937_64 random(178);
    // Edge cases by hand: halves and powers of two that end exactly, long repeating fractions,
    // very large and small magnitudes and both zeros. The literals 9.99999999999999995 and
    // 0.99999999999999999 are already 10 and 1 once stored as doubles.
    std::vector<double> values = {0.5, 0.0625, 1.0, 25.4, 2448940, 0.00658981, std::ldexp(1.0, -17), 3 * std::ldexp(1.0, -17),
                                  9.99999999999999995, 0.99999999999999999, 123.45678901234567, 1e-3, 999999999999999.9,
                                  -0.1, -47.2440944881889706, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 1e-5, 1e16, 0.0, -0.0};
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // Both ends are included, so magnitudes run from millionths up past the 16 digits a double can
    // hold.
    std::uniform_int_distribution<int> exponent(-6, 17);
    for (int i = 0; i < 200000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Integers divided by powers of two up to 2 to the 39th. Their decimal expansions are finite
    // but can be longer than 16 places, which tests the rounding of the last digit.
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(double(random() % 100000), -int(random() % 40)));
    int mismatches = 0;
    for (double v : values) {
        char ours[40], engine[40];
        dxf_RealText(ours, sizeof ours, v, 16);
        SEL_OS_ftoa(engine, sizeof engine, v, 16);
        // The count goes up on each mismatch, but only the first nine are printed, so a systematic
        // error doesn't flood the log.
        if (strcmp(ours, engine) != 0 && ++mismatches < 10) ADD_FAILURE() << v << ": " << ours << " vs " << engine;
    }
    EXPECT_EQ(mismatches, 0);
}

// Fixes the edges of the Shift-JIS lead byte ranges, 81 to 9F and E0 to FC in hex. A single byte
// is passed as a sign-extended char, so 0x81 arrives as 0xFF81. A value holding a lead and a trail
// byte gets kind 2 or 3 instead.
TEST_F(DxfWrite, LeadByteKinds) {
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0x41))), 0);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0x81))), 1);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0x9F))), 1);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0xA0))), 0);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0xE0))), 1);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0xFC))), 1);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(int8_t(0xFD))), 0);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(0x8140)), 2);
    EXPECT_EQ(dxf_LeadByteKind(int16_t(0x8540)), 3);
}

TEST_F(DxfWrite, BinaryOutputReadsBackInEzdxf) {
    // Binary output has no place for a comment group: the call answers 4 and adds nothing. What
    // remains is the sentinel, 18 letters followed by CR, LF, 0x1A and a zero byte, 22 in all.
    const Encoded comment = Encode({999, "x"}, -1);
    EXPECT_EQ(comment.result, 4);
    EXPECT_EQ(comment.bytes.size(), 22u);   // the sentinel alone
    EXPECT_EQ(comment.bytes.substr(0, 18), "AutoCAD Binary DXF");
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "binary.dxf");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    ASSERT_EQ(dxf_AllocBuffer(), 0);
    DxfOutput* out = dxf_OpenOutput(h, -1);
    ASSERT_NE(out, nullptr);
    // The Put helpers used here get by with the output alone, so the rest of the writer state
    // stays zero.
    DxfWriter w{};
    w.out = out;
    int32_t r = dxfw_PutString(0, "SECTION", &w) | dxfw_PutString(2, "HEADER", &w) | dxfw_PutString(9, "$ACADVER", &w) |
                dxfw_PutString(1, "AC1009", &w) | dxfw_PutString(0, "ENDSEC", &w) | dxfw_PutString(0, "SECTION", &w) |
                dxfw_PutString(2, "ENTITIES", &w);
    r |= dxfw_PutString(0, "LINE", &w) | dxfw_PutString(8, "0", &w) | dxfw_PutInt(62, 3, &w) |
         dxfw_PutPoint3(10, 1.5, 2.5, 0, &w) | dxfw_PutPoint3(11, 300.25, -4, 0, &w);
    r |= dxfw_PutString(0, "ENDSEC", &w) | dxfw_PutString(0, "EOF", &w);
    EXPECT_EQ(r, 0);
    // Close, flush, free, then close the handle: ezdxf opens the file by its path, so everything
    // has to be on disk first.
    dxf_CloseOutput(out);
    EXPECT_EQ(dxf_FlushBuffer(h), 0);
    dxf_FreeBuffer();
    FLR_Close(h);
    const std::string got = Shell("/usr/bin/python3 -c \"import ezdxf; d = ezdxf.readfile('" + Path("binary.dxf") +
                                  "'); l = d.modelspace()[0]; print(l.dxftype(), l.dxf.start, l.dxf.end, l.dxf.color)\"");
    EXPECT_EQ(got, "LINE (1.5, 2.5, 0.0) (300.25, -4.0, 0.0) 3\n");
}

// ---- Names ----

TEST_F(DxfWrite, NamesAreCleanedAndNumbered) {
    char out[64];
    // Characters other than letters, digits, hyphen, dollar and underscore become underscores, and
    // the 35-digit name is cut to 31, the length limit of R12 names.
    const std::pair<const char*, const char*> cleaned[] = {
        {"a b", "a_b"}, {"A-1$_x", "A-1$_x"}, {"", ""}, {"12345678901234567890123456789012345", "1234567890123456789012345678901"}};
    for (const auto& c : cleaned) {
        dxfw_CleanName(out, c.first);
        EXPECT_STREQ(out, c.second);
    }
    dxfw_StyleName(out, "Arial", 0);
    EXPECT_STREQ(out, "Arial_VX");
    // The last argument marks vertical text, which gets a style of its own for the same font.
    dxfw_StyleName(out, "Arial", 1);
    EXPECT_STREQ(out, "Arial_VERT_VX");
    dxfw_BlockName(out, 0);
    EXPECT_STREQ(out, "BLOCK_0_VX");

    // Attribute names as the layer table gets them.
    const std::pair<std::vector<const char*>, std::vector<std::string>> tables[] = {
        {{"A", "A", "a b", "!!", "A"}, {"A0", "A1", "a_b", "__", "A2"}},
        {{"abcdefghijklmnopqrstuvwxyz12345", "abcdefghijklmnopqrstuvwxyz12345", ""},
         {"abcdefghijklmnopqrstuvwxyz12340", "abcdefghijklmnopqrstuvwxyz12341", "LAYER"}},
    };
    for (const auto& [names, want] : tables) {
        // A fresh layer for each table, because CadLayers expects one without a table.
        layer_ = NewLayer();
        CadLayers(names);
        DxfWriter w{};
        w.edit = D();
        ASSERT_EQ(dxfw_BuildLayerNames(&w), 0);
        std::vector<std::string> got;
        // The name is copied into the string first and only then freed; the comma keeps that
        // order. The array of pointers is released after the loop.
        for (size_t i = 0; i < names.size(); ++i) got.push_back(w.layerNames[i]), acd_Free(w.layerNames[i]);
        acd_Free(w.layerNames);
        EXPECT_EQ(got, want);
    }
}

TEST_F(DxfWrite, ConvexityAndThinning) {
    const EEL_POINT hexagon[] = {{0, 0}, {10, 0}, {15, 8}, {10, 16}, {0, 16}, {-5, 8}};
    // The point (5, 3) lies inside the shape: the turn before it is to one side with cross product
    // 50, the turn at it to the other with -70. One change of sign is enough to make the polygon
    // concave.
    const EEL_POINT dented[] = {{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}};
    // All points are on one line and the first is doubled, so there is no turn at all. That
    // answers -1, as do fewer than three points, and is kept apart from both yes and no.
    const EEL_POINT flat[] = {{0, 0}, {0, 0}, {5, 0}, {9, 0}};
    EXPECT_EQ(dxfw_IsConvex(hexagon, 6), 1);
    EXPECT_EQ(dxfw_IsConvex(dented, 5), 0);
    EXPECT_EQ(dxfw_IsConvex(flat, 4), -1);
    EXPECT_EQ(dxfw_IsConvex(flat, 2), -1);
    for (uint32_t n : {100u, 150u, 250u, 1001u}) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
        p->u.polygon.points = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        // Each x equals its index, so the x of the last remaining point shows which one was kept.
        for (uint32_t i = 0; i < n; ++i) p->u.polygon.points[i] = {int32_t(i), 0};
        p->u.polygon.pointCount = n;
        dxfw_ThinPolygon(p);
        const uint32_t s = n / 100;
        // Up to 199 points nothing is dropped, since the step n / 100 is 1. For 250 the step is 2,
        // which keeps 125 points and adds the last one for 126. For 1001 the step is 10, and the
        // last point is added even though the steps already reach it: 101 + 1 = 102.
        const uint32_t want = n <= 100 || s == 1 ? n : (n + s - 1) / s + 1;
        EXPECT_EQ(p->u.polygon.pointCount, want) << n;
        EXPECT_EQ(p->u.polygon.points[p->u.polygon.pointCount - 1].x, int32_t(n - 1));
        // The polygon was never appended to a layer, so the test has to destroy it.
        EEL_DestroyObject(p);
    }
}

// ---- Whole files ----

std::string Golden(const std::string& name) { return ReadAll(std::string(VX_TEST_SOURCE_DIR) + "/data/" + name); }

TEST_F(DxfWrite, EmptyLayerGivesTheFixedStructure) {
    ASSERT_EQ(Export("empty.dxf"), 0);
    const std::string got = ReadAll(Path("empty.dxf"));
    // Rewrites the golden file from the present output, after which the comparison below passes by
    // itself. Look over the difference before keeping such a file.
    if (getenv("VX_WRITE_GOLDEN")) std::ofstream(std::string(VX_TEST_SOURCE_DIR) + "/data/dxf_empty_layer.dxf", std::ios::binary) << got;
    EXPECT_EQ(got, Golden("dxf_empty_layer.dxf"));
    // The handle seed is a constant, not a count or a time, which lets the whole file be compared
    // with a stored one.
    EXPECT_NE(got.find("$HANDSEED\r\n  5\r\n100000000\r\n"), std::string::npos);
    // The layer name used for elements that have no CAD layer of their own is in the table even
    // when the drawing is empty.
    EXPECT_NE(got.find("  2\r\n__Quorel_muLayer__\r\n"), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 10), "  0\r\nEOF\r\n");
    // The export also leaves its mark on the layer, a format id in the edit data.
    EXPECT_EQ(D()->formatId, uint32_t(0x28180000));
    // Mode 5 names its release.
    ASSERT_EQ(Export("empty5.dxf", 5), 0);
    EXPECT_NE(ReadAll(Path("empty5.dxf")).find("$ACADVER\r\n  1\r\nAC1012\r\n"), std::string::npos);
}

TEST_F(DxfWrite, ModesOutsideTheVersionsWriteNothing) {
    for (int32_t mode : {-1, 6, 99}) EXPECT_EQ(Export("none.dxf", mode), EFL_WRITE_NO_BUFFER);
    // The file may be absent or empty, but not hold anything. Testing for existence first matters,
    // because file_size throws for a missing file.
    EXPECT_FALSE(fs::exists(Path("none.dxf")) && fs::file_size(Path("none.dxf")) > 0);
}

TEST_F(DxfWrite, TwoExportsAreEqual) {
    BuildRich();
    EEL_OBJECT* first = D()->root->u.group.first;
    // Sets the element's state field by hand. The first export clears it, so the second one starts
    // from different flags and must still give the same bytes.
    first->flags |= 3u << 10;
    EXPECT_EQ(Export("one.dxf") & 0xFFF, 0);
    EXPECT_EQ(EEL_FLAG_STA(first->flags), 0u);   // written: its state field is cleared
    EXPECT_EQ(Export("two.dxf") & 0xFFF, 0);
    EXPECT_EQ(ReadAll(Path("one.dxf")), ReadAll(Path("two.dxf")));
}

// Sorts the checker's output by the first word of each line and keeps the rest in order of
// appearance. A key that never appeared reads as an empty list, so a checker that failed to run
// can't match an expected "0".
std::map<std::string, std::vector<std::string>> Lines(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        out[line.substr(0, sp)].push_back(sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    return out;
}

TEST_F(DxfWrite, EzdxfAuditsTheEngineLayer) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    BuildRich();
    const int32_t status = Export("rich.dxf");
    // The concave pentagon goes out as its outline alone.
    EXPECT_EQ(status, 0xA000);
    EXPECT_NE(Log().find("Failed writing entity POLYGON."), std::string::npos);
    const std::string text = ReadAll(Path("rich.dxf"));
    // With VX_DUMP set to a path, the exported file is copied there for a look at it.
    if (getenv("VX_DUMP")) std::ofstream(std::string(getenv("VX_DUMP")), std::ios::binary) << text;
    // The wide arc's bulge: a quarter turn swept.
    EXPECT_NE(text.find(" 42\r\n0.41421356"), std::string::npos);
    // Centred text: its justification codes and its alignment point; italic: 51 15; the
    // styles by font and direction.
    EXPECT_NE(text.find("  1\r\ncentred\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 72\r\n     1\r\n 73\r\n     0\r\n 11\r\n60\r\n"), std::string::npos);
    EXPECT_NE(text.find("italic\r\n 50\r\n0\r\n 51\r\n15\r\n  7\r\nArial_VX\r\n"), std::string::npos);
    EXPECT_NE(text.find("  2\r\nArial_VERT_VX\r\n 70\r\n     4\r\n"), std::string::npos);
    // The name loses its space but the description keeps it. Code 72 holds 65, the letter A for
    // alignment, 73 the four elements, and 40 the pattern length: 0.5 + 0.25 + 0 + 0.25 = 1.
    EXPECT_NE(text.find("  2\r\nDot_dash\r\n 70\r\n     0\r\n  3\r\nDot dash\r\n 72\r\n    65\r\n 73\r\n     4\r\n 40\r\n1\r\n"),
              std::string::npos);
    auto got = Lines(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_written.py check " + Path("rich.dxf")));
    // Fatal, because counts and points from a file that ezdxf had to repair would say nothing
    // about the writer.
    ASSERT_EQ(got["FIXES"], std::vector<std::string>{"0"});
    ASSERT_EQ(got["ERRORS"], std::vector<std::string>{"0"});
    // POLYLINE: the wide line and arc, the ellipse's outline, both arrows, two polylines and
    // four polygon outlines; SOLID: the filled arrow's two heads, the triangle, the quad and
    // the hexagon's four strips.
    const std::vector<std::string> counts = {"ARC 1",       "CIRCLE 1", "INSERT 1", "LINE 1",
                                             "POLYLINE 11", "SOLID 8",  "TEXT 5"};
    EXPECT_EQ(got["COUNT"], counts);
    // Defpoints is ezdxf's own.
    const std::vector<std::string> layers = {"0 1", "A0 1", "A1 -5", "Defpoints 7", "__Quorel_muLayer__ 1", "a_b 1"};
    std::vector<std::string> l = got["LAYER"];
    std::sort(l.begin(), l.end());
    EXPECT_EQ(l, layers);
    EXPECT_EQ(got["BLOCK"], (std::vector<std::string>{"BLOCK_0_VX", "BLOCK_1_VX", "BLOCK_2_VX"}));
    // Innermost first: its line; the middle one's line and insert; the outer one's two
    // members inside the mask (a line and the middle group), never the mask itself.
    EXPECT_EQ(got["BLOCKCOUNT"], (std::vector<std::string>{"BLOCK_0_VX 1", "BLOCK_1_VX 2", "BLOCK_2_VX 2"}));
    // Points: the line, the arc's and the circle's centres, and the five-point polyline.
    auto near = [](const std::string& row, double x, double y) {
        std::istringstream in(row);
        std::string kind;
        double a = 0, b = 0;
        in >> kind >> a >> b;
        return std::fabs(a - x) <= 1e-9 * std::max(1.0, std::fabs(x)) && std::fabs(b - y) <= 1e-9 * std::max(1.0, std::fabs(y));
    };
    const auto& P = got["P"];
    ASSERT_GE(P.size(), 4u);
    // The rows come in file order. The wide line and wide arc are polylines and have no row here,
    // so the arc centre follows directly on the two ends of the narrow line.
    EXPECT_TRUE(near(P[0], X(1 * W), Y(1 * W))) << P[0];
    EXPECT_TRUE(near(P[1], X(20 * W), Y(10 * W))) << P[1];
    EXPECT_TRUE(near(P[2], X(50 * W), Y(50 * W))) << P[2];
    EXPECT_TRUE(near(P[3], X(80 * W), Y(80 * W))) << P[3];
    const auto& V = got["V"];
    bool found = false;
    // Vertices of all polylines are in one list, so a window of five rows is moved along until it
    // fits. Writing the bound as i + 5 keeps it right when there are fewer than five rows.
    for (size_t i = 0; i + 5 <= V.size() && !found; ++i) {
        bool all = true;
        for (int k = 0; k < 5; ++k) all = all && near(V[i + size_t(k)], X((120 + 3 * k) * W), Y((10 + (k % 2) * 4) * W));
        found = all;
    }
    EXPECT_TRUE(found);
    // The two lines of one text: the second one pitch (its height) lower.
    std::vector<std::string> texts;
    for (const std::string& row : P)
        if (row.rfind("TEXT ", 0) == 0) texts.push_back(row);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_TRUE(near(texts[0], X(10 * W), Y(150 * W))) << texts[0];
    // Ten work units lower on the page means a larger work y and a smaller drawing y.
    EXPECT_TRUE(near(texts[1], X(10 * W), Y(160 * W))) << texts[1];
}

// LibreOffice imports our exports (both versions) and draws them: its PDF holds the texts
// and ink on the page.
TEST_F(DxfWrite, LibreOfficeDrawsTheExports) {
    if (Shell("command -v soffice pdftotext pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    BuildRich();
    // LibreOffice frames the page by the header's extents: those of the members, here where
    // the root's own MER was never worked out.
    ASSERT_EQ(D()->root->u.group.mer.x1, EEL_MER_EMPTY);
    for (int32_t mode : {4, 5}) {
        SCOPED_TRACE(mode);
        const std::string name = "office" + std::to_string(mode);
        ASSERT_EQ(Export(name + ".dxf", mode) & 0xFFF, 0);
        // The profile goes into the test's folder, so the run does not meet the user's settings or
        // an office that is already open. The time limit keeps a hanging conversion from blocking
        // the tests.
        Shell("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
              "/profile --headless --convert-to pdf " + name + ".dxf >/dev/null 2>&1");
        ASSERT_TRUE(fs::exists(Path(name + ".pdf")));
        const std::string text = Shell("pdftotext " + Path(name + ".pdf") + " -");
        for (const char* t : {"first", "second", "centred", "italic"}) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
        Shell("pdftoppm -gray -r 72 -singlefile " + Path(name + ".pdf") + " " + Path(name));
        const std::string pgm = ReadAll(Path(name + ".pgm"));
        // The header's three lines, then one byte a pixel.
        size_t at = 0;
        // The first search starts at 0 and later ones just after the newline already found. The
        // third newline ends the header, and a missing one stops the loop.
        for (int k = 0; k < 3 && at != std::string::npos; ++k) at = pgm.find('\n', at + (k ? 1 : 0));
        ASSERT_NE(at, std::string::npos);
        size_t dark = 0;
        // Through uint8_t, because a plain char may be signed and white, 255, would then read as
        // -1 and count as ink. Values from 250 up are taken as paper.
        for (size_t i = at + 1; i < pgm.size(); ++i) dark += uint8_t(pgm[i]) < 250;
        EXPECT_GT(dark, 40u);   // thin lines on a whole sheet; an empty page has none
    }
}

TEST_F(DxfWrite, OurReaderReadsTheExportBack) {
    BuildRich();
    for (int32_t mode : {4, 5}) {
        const std::string name = "back" + std::to_string(mode) + ".dxf";
        ASSERT_EQ(Export(name, mode) & 0xFFF, 0);
        std::map<int32_t, int> before, after;
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(D()->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) ++before[EGF_GetObjectClass(cursor)];
        OBJ_Object* back = SecondLayer();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(ReadDxfFile(back, Path(name)), 0) << name;
        // The import gathers the model space in one group per view.
        std::vector<EEL_OBJECT*> stack{Edit(back)->root};
        int texts = 0, lines = 0, groups = 0;
        while (!stack.empty()) {
            EEL_OBJECT* g = stack.back();
            stack.pop_back();
            EEL_OBJECT* c = nullptr;
            while (EEL_GetNextObject(g, &c, EEL_FILTER_OWN_LIVE) && c) {
                const int32_t k = EGF_GetObjectClass(c);
                if (k == EEL_CLASS_GROUP) ++groups, stack.push_back(c);
                if (k == EEL_CLASS_TEXT) ++texts;
                if (k == EEL_CLASS_LINE) ++lines;
            }
        }
        EXPECT_EQ(texts, 5) << name;   // the two-line text comes back as two
        // A lower bound only, as the reader is free to bring other shapes in as lines too.
        EXPECT_GE(lines, 4) << name;   // the narrow line and the three in the groups
        EXPECT_GE(groups, 3) << name;
    }
}

// The start and end points of every LINE of one of our ASCII files, in file order.
std::vector<double> LineEnds(const std::string& text) {
    std::vector<double> v;
    // POLYLINE does not match, because the name has to follow the 0 code directly.
    for (size_t at = text.find("  0\r\nLINE\r\n"); at != std::string::npos; at = text.find("  0\r\nLINE\r\n", at + 1)) {
        // Codes stand at the starts of lines, values after them.
        const size_t end = text.find("\n  0\r\n", at + 1);
        for (const char* code : {"\n 10\r\n", "\n 20\r\n", "\n 11\r\n", "\n 21\r\n"}) {
            const size_t g = text.find(code, at);
            // A code found beyond the next entity belongs to that one. The result is then an empty
            // list, which the size checks of the caller turn into a failure.
            if (g == std::string::npos || g > end) return {};
            // Each of the four search strings is six bytes long, so the value starts at g + 6. One
            // LINE gives four numbers in the order x1, y1, x2, y2.
            v.push_back(std::stod(text.substr(g + 6)));
        }
    }
    return v;
}

TEST_F(DxfWrite, RoundTripKeepsClassesAndPoints) {
    // The last line has ends between whole work units, so rounding to them on the way out or in
    // would be noticed.
    const EEL_POINT ends[][2] = {{{10 * W, 10 * W}, {50 * W, 16 * W}},
                                 {{15 * W, 75 * W}, {22 * W, 30 * W}},
                                 {{100 * W, 20 * W}, {95 * W, 62 * W}},
                                 {{37 * W + 1234, 17 * W + 99}, {55 * W + 4000, 49 * W + 17}}};
    // The line is appended first and then given its real ends; it is the last member of the root
    // at that moment. Its box still belongs to the zero-length line, which is why all boxes are
    // worked out again below.
    for (const auto& l : ends) Line(0, 0, 0, 0)->u.line.start = l[0], D()->root->u.group.last->u.line.end = l[1];
    EEL_OBJECT* c = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    c->u.ellipse.centre = {40 * W, 40 * W}, c->u.ellipse.corner = {45 * W, 45 * W};
    c->u.ellipse.area.areaFlags = 0;
    Add(c);
    EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
    a->u.arc.centre = {60 * W, 25 * W}, a->u.arc.radius = {8 * W, 8 * W};
    a->u.arc.startAngle = 10000000, a->u.arc.endAngle = 200000000;
    Add(a);
    Text("one", 50, 70, 24);
    Text("two", 60, 80, 24);
    for (const EEL_OBJECT* e = D()->root->u.group.first; e; e = e->next) EEL_CalcObjectMer(Map(), const_cast<EEL_OBJECT*>(e));
    std::map<int32_t, int> before;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(D()->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) ++before[EGF_GetObjectClass(cursor)];
    std::vector<EEL_POINT> want;
    for (const auto& l : ends) want.push_back(l[0]), want.push_back(l[1]);
    // Reads a file onto a new layer of the page: the element counts by class and the line ends.
    auto readBack = [&](const std::string& name, OBJ_Object** layer) {
        std::map<int32_t, int> after;
        std::vector<EEL_POINT> got;
        OBJ_Object* back = SecondLayer();
        if (layer) *layer = back;
        EXPECT_NE(back, nullptr);
        if (!back) return std::make_pair(after, got);
        EXPECT_EQ(ReadDxfFile(back, Path(name)), 0);
        std::vector<EEL_OBJECT*> stack{Edit(back)->root};
        while (!stack.empty()) {
            EEL_OBJECT* g = stack.back();
            stack.pop_back();
            EEL_OBJECT* e = nullptr;
            while (EEL_GetNextObject(g, &e, EEL_FILTER_OWN_LIVE) && e) {
                const int32_t k = EGF_GetObjectClass(e);
                if (k == EEL_CLASS_GROUP) {
                    stack.push_back(e);
                    continue;
                }
                ++after[k];
                if (k == EEL_CLASS_LINE) got.push_back(e->u.line.start), got.push_back(e->u.line.end);
            }
        }
        return std::make_pair(after, got);
    };

    // Mode 4 on a page of its own: the first read fits the page to the file by its own
    // scale and offset, so one factor per axis maps every line end we wrote onto one it
    // read, to within an extended work unit or two.
    ASSERT_EQ(Export("trip4.dxf", 4) & 0xFFF, 0);
    OBJ_Object* imported = nullptr;
    auto [after4, got4] = readBack("trip4.dxf", &imported);
    EXPECT_EQ(after4, before);
    ASSERT_EQ(got4.size(), want.size());
    // Smallest and largest coordinate on one axis. With both ranges known, a point p maps to
    // gx.first + (p.x - wx.first) * kx, without needing the scale the import chose.
    auto range = [](const std::vector<EEL_POINT>& v, bool y) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const EEL_POINT& p : v) lo = std::min<int64_t>(lo, y ? p.y : p.x), hi = std::max<int64_t>(hi, y ? p.y : p.x);
        return std::make_pair(double(lo), double(hi));
    };
    const auto wx = range(want, false), wy = range(want, true), gx = range(got4, false), gy = range(got4, true);
    const double kx = (gx.second - gx.first) / (wx.second - wx.first), ky = (gy.second - gy.first) / (wy.second - wy.first);
    // The fit must not distort the drawing: both axes get the same factor.
    EXPECT_NEAR(kx, ky, 1e-6 * kx);
    for (const EEL_POINT& p : want) {
        const double x = gx.first + (p.x - wx.first) * kx, y = gy.first + (p.y - wy.first) * ky;
        double best = 1e300;
        // The nearest point read is taken, so this check does not depend on the order of the
        // lines. The distance is in fixed-point units, of which 4096 make a work unit.
        for (const EEL_POINT& q : got4) best = std::min(best, std::hypot(q.x - x, q.y - y));
        EXPECT_LE(best, 2.0) << p.x << " " << p.y;
    }

    // The page now holds that read's mapping. An export that takes it whole (auto scale)
    // reads back on this page to the very points, in mode 5 with its ELLIPSE too.
    file_->dxfInputAutoScale = 1;
    ASSERT_EQ(Export("trip5.dxf", 5) & 0xFFF, 0);
    // The element is a circle, yet in this mode it goes out as ELLIPSE; in mode 4 a circle is a
    // CIRCLE.
    EXPECT_NE(ReadAll(Path("trip5.dxf")).find("  0\r\nELLIPSE\r\n  5\r\n00000001\r\n"), std::string::npos);
    auto [after5, got5] = readBack("trip5.dxf", nullptr);
    EXPECT_EQ(after5, before);
    ASSERT_EQ(got5.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Here the points are compared one by one, so the order of lines and of their ends must
        // survive too. The allowance of 1 is 1/4096 of a work unit.
        EXPECT_LE(std::abs(int64_t(got5[i].x) - want[i].x), 1) << i;
        EXPECT_LE(std::abs(int64_t(got5[i].y) - want[i].y), 1) << i;
    }

    // Without auto scale the output units set the scale and the import's offset stays: the
    // imported drawing comes out in its own coordinates, scaled by the import's work units
    // per drawing unit over the output's (1,200 to 1 here).
    file_->dxfInputAutoScale = 0;
    auto* record = reinterpret_cast<EflImportInfo*>(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS));
    ASSERT_NE(record, nullptr);
    const double ratio = record->xScale / file_->dxfOutputScaleFactor;
    // Exports the layer that came from trip4.dxf, not the one built here, so its coordinates can
    // be compared with those in trip4.dxf.
    ASSERT_EQ(Export("trip5u.dxf", 5, imported) & 0xFFF, 0);
    const std::vector<double> first = LineEnds(ReadAll(Path("trip4.dxf"))), again = LineEnds(ReadAll(Path("trip5u.dxf")));
    // Four lines have eight ends, and each end has two numbers: 16.
    ASSERT_EQ(first.size(), want.size() * 2);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(again[i], first[i] * ratio, 1e-3 * ratio) << i;
}

TEST_F(DxfWrite, CentimetreUnitsOnA300DpiLayer) {
    // At 300 work units to the inch a centimetre is 300 / 2.54 = 118.110236 of them, so the line
    // of 1181 units must come out as 9.99913 drawing units.
    MPL_SetElemMap(300, 300, 0, 0, Map());
    file_->dxfOutputUnits = 2;
    file_->dxfOutputScaleFactor = 1.0;
    Line(0, 0, 1181, 0);
    ASSERT_EQ(Export("cm.dxf") & 0xFFF, 0);
    const std::string text = ReadAll(Path("cm.dxf"));
    const size_t line = text.find("  0\r\nLINE\r\n");
    ASSERT_NE(line, std::string::npos);
    // The search starts at the LINE entity, because code 11 may occur earlier in the file with
    // another meaning.
    const size_t at = text.find(" 11\r\n", line);
    ASSERT_NE(at, std::string::npos);
    // One drawing unit is 118.11023622047243 work units.
    EXPECT_NEAR(std::stod(text.substr(at + 5)), 1181 / 118.11023622047243, 1e-12);
}

TEST_F(DxfWrite, TextWidthIsAFactorOfTheFontsNaturalWidth) {
    // A text used only for measuring: with a width of 0 the font's own width comes back. It is
    // removed before the export so that it does not end up in the file.
    EEL_OBJECT* probe = Text("x", 0, 0, 24);
    EEL_TextParms block = probe->u.text.parms;
    block.width.value = 0;
    double natural = 0;
    acd_NaturalFontWidth(&block, &natural);
    ASSERT_GT(natural, 0);
    EEL_DestroyObject(EEL_RemoveObject(D()->root, probe));
    // Half a percent off the natural width is treated as equal and writes no width factor. At one
    // and a half times the width, group 41 holds 1.5.
    Text("near", 0, 50, 24)->u.text.parms.width.value = natural * 1.005;
    Text("wide", 0, 80, 24)->u.text.parms.width.value = natural * 1.5;
    ASSERT_EQ(Export("widths.dxf") & 0xFFF, 0);
    const std::string text = ReadAll(Path("widths.dxf"));
    const size_t near = text.find("  1\r\nnear\r\n"), wide = text.find("  1\r\nwide\r\n");
    ASSERT_NE(near, std::string::npos);
    ASSERT_NE(wide, std::string::npos);
    // Looks only at the stretch from one text to the next, which relies on the texts being written
    // in the order they were added.
    EXPECT_EQ(text.substr(near, wide - near).find(" 41\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 41\r\n1.5", wide), std::string::npos);
}

TEST_F(DxfWrite, PaperSpaceDrawingGetsItsViewport) {
    auto* made = static_cast<EflImportInfo*>(EFL_CreateInfo(layer_, 0x28220000));
    ASSERT_NE(made, nullptr);
    // The page keeps a copy of the hub's record, a memory-manager block.
    EflImportInfo& record = *made;
    record.format = 0x28220000;
    record.xScale = record.yScale = 2.0;
    record.xOffset = record.yOffset = 0;
    // The viewport's centre is the middle of these extents, (0 + 40) / 2 = 20 and (0 + 30) / 2 =
    // 15, the values expected in its groups 10 and 20.
    record.xMin = 0, record.yMin = 0, record.xMax = 40, record.yMax = 30;
    record.xResolution = record.yResolution = 0;
    // Tile mode 0 makes this a paper space drawing: the viewport appears, and the entities carry
    // group 67 with the value 1.
    acd::importmap::TileMode(record) = 0;
    // An axis of all zeros is no direction. The header is expected to give the plain x axis, 1 0
    // 0, in its place.
    for (int k = 0; k < 3; ++k) acd::importmap::Ucs(record, acd::importmap::kPaperUcsXDir, k) = 0;
    ISL_SetProperty(page_, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(made));
    RMM_Free(made);
    Line(10, 10, 30, 20);
    ASSERT_EQ(Export("paper.dxf") & 0xFFF, 0);
    const std::string text = ReadAll(Path("paper.dxf"));
    const size_t vp = text.find("  0\r\nVIEWPORT\r\n  8\r\n0\r\n 67\r\n     1\r\n 10\r\n20\r\n 20\r\n15\r\n");
    EXPECT_NE(vp, std::string::npos);
    EXPECT_NE(text.find("1000\r\nMVIEW\r\n1002\r\n{\r\n1070\r\n    16\r\n", vp), std::string::npos);
    EXPECT_NE(text.find("$TILEMODE\r\n 70\r\n     0\r\n"), std::string::npos);
    EXPECT_NE(text.find("$PUCSXDIR\r\n 10\r\n1\r\n 20\r\n0\r\n 30\r\n0\r\n"), std::string::npos);
    // The layer has no CAD layers, so the line falls back to the fixed layer name.
    EXPECT_NE(text.find("  0\r\nLINE\r\n  8\r\n__Quorel_muLayer__\r\n  6\r\nCONTINUOUS\r\n 62\r\n     7\r\n 67\r\n     1\r\n"),
              std::string::npos);
    // A plain return and not a skip, because the byte checks above have already run and should be
    // reported as a pass.
    if (!HaveEzdxf()) return;
    auto got = Lines(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_written.py check " + Path("paper.dxf")));
    EXPECT_EQ(got["FIXES"], std::vector<std::string>{"0"});
    EXPECT_EQ(got["ERRORS"], std::vector<std::string>{"0"});
}

TEST_F(DxfWrite, ImportedDrawingKeepsLayersColoursAndLinetypes) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    const std::string src = Path("source.dxf");
    // The linetype pattern begins with its total length, 0.75, followed by the dash and the gap
    // that add up to it.
    ASSERT_EQ(system(("/usr/bin/python3 -c \"import ezdxf; d = ezdxf.new('R12'); "
                      "d.layers.add('WALLS', color=3); d.layers.add('DOORS', color=5); "
                      "d.linetypes.add('DASHED2', pattern=[0.75, 0.5, -0.25]); m = d.modelspace(); "
                      "m.add_line((0, 0), (10, 5), dxfattribs={'layer': 'WALLS', 'linetype': 'DASHED2'}); "
                      "m.add_circle((3, 3), 1, dxfattribs={'layer': 'DOORS', 'color': 1}); "
                      "m.add_arc((6, 2), 2, 0, 90, dxfattribs={'layer': 'WALLS'}); "
                      "d.saveas('" + src + "')\"").c_str()),
              0);
    file_->dxfInputAutoScale = 1;
    ASSERT_EQ(ReadDxfFile(layer_, src), 0);
    ASSERT_EQ(Export("again.dxf") & 0xFFF, 0);
    auto got = Lines(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_written.py check " + Path("again.dxf")));
    EXPECT_EQ(got["FIXES"], std::vector<std::string>{"0"});
    EXPECT_EQ(got["ERRORS"], std::vector<std::string>{"0"});
    const auto& l = got["LAYER"];
    // The layers keep their own colours even though the circle on DOORS has a colour of its own.
    EXPECT_NE(std::find(l.begin(), l.end(), "WALLS 3"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "DOORS 5"), l.end());
    const std::string text = ReadAll(Path("again.dxf"));
    EXPECT_NE(text.find("  2\r\nDASHED2\r\n"), std::string::npos);
    // Read once more: the same layers come back.
    OBJ_Object* back = SecondLayer();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(ReadDxfFile(back, Path("again.dxf")), 0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < Edit(back)->cadLayerCount; ++i)
        if (Edit(back)->cadLayers[i])
            names.push_back(static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(Edit(back)->cadLayers[i], __FILE__, __LINE__))->name);
    EXPECT_NE(std::find(names.begin(), names.end(), "WALLS"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DOORS"), names.end());
    EXPECT_NE(EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Edit(back)->dashTable), "DASHED2"), nullptr);
}

TEST_F(DxfWrite, ImportedEzdxfDrawingsExportCleanly) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    const std::string in = dir_ + "/in";
    fs::create_directories(in);
    const std::string py = "/usr/bin/python3 " VX_TEST_SOURCE_DIR;
    Shell(py + "/ezdxf_drawings.py simple R12 asc " + in + "/simple-R12.dxf R2000 asc " + in + "/simple-R2000.dxf R2000 bin " +
          in + "/simple-bin.dxf");
    Shell(py + "/ezdxf_inserts.py blocks " + in);
    Shell(py + "/ezdxf_text.py text " + in);
    Shell(py + "/ezdxf_polylines.py write " + in);
    std::vector<std::string> drawings;
    for (const auto& f : fs::directory_iterator(in))
        if (f.path().extension() == ".dxf") drawings.push_back(f.path().string());
    // Directory order is not defined, and the reports are later matched to the drawings by index,
    // so the list is sorted once and used for both.
    std::sort(drawings.begin(), drawings.end());
    // The scripts' exit codes are not looked at. This count catches a generator that wrote
    // nothing, which would otherwise leave the loop with little to check.
    ASSERT_GE(drawings.size(), 8u);
    file_->dxfInputAutoScale = 1;
    std::string outs;
    for (const std::string& d : drawings) {
        SCOPED_TRACE(d);
        layer_ = NewLayer();
        ASSERT_EQ(ReadDxfFile(layer_, d), 0);
        // The export has the file name of its source but goes one folder up, so the source is not
        // overwritten.
        const std::string out = fs::path(d).filename().string();
        ASSERT_EQ(Export(out) & 0xFFF, 0);
        outs += " " + Path(out);
    }
    // One run of ezdxf for all of them: its start is most of a check. Each file's report
    // begins with its FIXES line.
    std::vector<std::string> reports;
    std::istringstream all(Shell(py + "/ezdxf_written.py check" + outs));
    for (std::string line; std::getline(all, line);) {
        if (line.rfind("FIXES ", 0) == 0) reports.emplace_back();
        // Lines before the first FIXES line belong to no drawing and are dropped.
        if (!reports.empty()) reports.back() += line + "\n";
    }
    ASSERT_EQ(reports.size(), drawings.size());
    for (size_t i = 0; i < drawings.size(); ++i) {
        SCOPED_TRACE(drawings[i]);
        auto got = Lines(reports[i]);
        EXPECT_EQ(got["FIXES"], std::vector<std::string>{"0"});
        EXPECT_EQ(got["ERRORS"], std::vector<std::string>{"0"});
        EXPECT_FALSE(got["COUNT"].empty());
    }
}

// ---- Failures keep the old file ----

TEST_F(DxfWrite, FullDiskAnswersFailureAndKeepsTheOldFile) {
    BuildRich();
    // Enough elements for several flushes of the buffer.
    for (int i = 0; i < 3000; ++i) Line(i % 100, i / 100, i % 100 + 1, i / 100 + 1);
    std::ofstream(Path("old.dxf")) << "old content";
    for (int32_t n : {1, 2}) {
        dxf_FailFlushForTests(n);
        const int32_t r = Export("old.dxf");
        // Set back before the checks, so that later exports in this process flush normally.
        dxf_FailFlushForTests(0);
        // Masked, because the rich layer also sets warning bits beside the error.
        EXPECT_EQ(r & 0xFFF, EFL_WRITE_SHORT) << n;
        EXPECT_EQ(ReadAll(Path("old.dxf")), "old content") << n;
    }
    EXPECT_NE(Log().find("Failed writing file"), std::string::npos);
}

TEST_F(DxfWrite, FileSizeLimitAnswersFailureAndKeepsTheOldFile) {
    for (int i = 0; i < 3000; ++i) Line(i % 100, i / 100, i % 100 + 1, i / 100 + 1);
    std::ofstream(Path("limited.dxf")) << "old content";
    // The limit is set in a child process, as it would otherwise also apply to the files of the
    // tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is reached. Ignored, the write
        // call fails instead and the writer gets to see and report the error.
        signal(SIGXFSZ, SIG_IGN);
        // 100,000 bytes are well below what 3000 lines need, at more than 100 bytes each.
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int32_t r = Export("limited.dxf");
        // The result is turned round: exit code 0 means that the export reported a failure, as it
        // should. _exit leaves without running TearDown, which would delete the folder the parent
        // still needs.
        _exit((r & 0xFFF) != 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(child, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(ReadAll(Path("limited.dxf")), "old content");
}

TEST_F(DxfWrite, KilledExportLeavesTheOldOrTheNewFile) {
    if (!HaveEzdxf()) GTEST_SKIP() << "no ezdxf";
    // About 50 MB of lines.
    for (int i = 0; i < 380000; ++i) Line(i % 500, i / 500, i % 500 + 1, i / 500 + 1);
    ASSERT_EQ(Export("big.dxf") & 0xFFF, 0);
    // The undisturbed export is the reference for a completed one. This works because two exports
    // of the same layer give the same bytes.
    const std::string whole = ReadAll(Path("big.dxf"));
    ASSERT_GT(whole.size(), 40u << 20);
    std::ofstream(Path("target.dxf"), std::ios::binary) << "0\r\nSECTION\r\n";
    std::mt19937 random(12345);
    for (int round = 0; round < 4; ++round) {
        // Read anew in each round, since a child that finished in time has replaced the file and
        // the next round starts from that.
        const std::string before = ReadAll(Path("target.dxf"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Export("target.dxf");
            _exit(0);
        }
        // Up to 1.5 seconds, so the kills fall at different stages of the export. A child that has
        // already ended is still waiting to be collected, and the signal then does nothing.
        usleep(useconds_t(random() % 1500000));
        kill(child, SIGKILL);
        int st = 0;
        waitpid(child, &st, 0);
        const std::string after = ReadAll(Path("target.dxf"));
        EXPECT_TRUE(after == before || after == whole) << "round " << round << ": " << after.size() << " bytes";
    }
    std::error_code ec;
    // The big file goes at once, even when VX_KEEP would leave the folder in place.
    fs::remove(Path("big.dxf"), ec);
}

} // namespace
