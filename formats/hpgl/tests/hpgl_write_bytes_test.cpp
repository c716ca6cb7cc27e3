// The writer's bytes: headers and trailers against files made by hand, PE numbers, pens,
// widths, colours and line types as the plot carries them.
#include "hpgl_write_fixture.h"

namespace {

const std::string kExpected = VX_TEST_SOURCE_DIR "/expected/";

std::string Pe(long n) {
    unsigned long v = n >= 0 ? 2ul * n : 2ul * -n + 1;
    std::string out;
    for (; v >= 64; v /= 64) out += char(v % 64 + 63);
    return out + char(v + 191);
}

const std::string kHead = std::string("\x1b%-1BBP;IN;");
const std::string kRo90 = "RO90;IP0,0,1016,1016;IR0,100;SC0,1016,0,1016MC1,0;";
const std::string kComment = "LT;TR0;CO\"Plotted By Vexilor rev=1 cs=1\";NP256SP1PC1,255,0,0";
const std::string kTrailer = std::string(";PUSP0;PG;\x1b" "E\x1b");

// What lies between the pen table and the trailer.
std::string Body(const std::string& plot) {
    const size_t at = plot.find(kComment);
    if (at == std::string::npos || plot.size() < at + kComment.size() + kTrailer.size()) return "?";
    return plot.substr(at + kComment.size(), plot.size() - at - kComment.size() - kTrailer.size());
}

int Cmp(const std::string& a, const std::string& b) { return system(("cmp -s '" + a + "' '" + b + "'").c_str()); }

// Runs a writer routine on a context over a file of its own and gives the bytes.
template <class F> std::string Written(const std::string& dir, F&& f, int32_t xres = 300) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "direct.bin");
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    HpglWriteContext c{};
    c.Out = h;
    c.ChosenPen = c.WrittenPen = 1, c.ChosenPenColour = c.WrittenPenColour = 0xFF0000;
    SpanContext span{};
    span.user = &c;
    span.xRes = span.yRes = xres;
    f(&span, &c);
    FLR_Close(h);
    std::ifstream in(dir + "/direct.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's four header forms, as files made from the plot language by hand.
TEST_F(HpglWriteTest, HeadersAndTrailerAreTheExpectedFiles) {
    EXPECT_EQ(Save("empty.hpgl"), 0);
    EXPECT_EQ(Cmp(Path("empty.hpgl"), kExpected + "empty.hpgl"), 0) << Bytes("empty.hpgl");
    // 2 x 1 inches at 300 dpi.
    EEL_OBJECT* line = Line({0, 0}, {X(600), X(300)});
    EXPECT_EQ(Save("wide.hpgl"), 0);
    EXPECT_EQ(Cmp(Path("wide.hpgl"), kExpected + "wide.hpgl"), 0) << Bytes("wide.hpgl");
    line->u.line.end = {X(300), X(600)};
    EEL_CalcObjectMer(nullptr, line);
    EXPECT_EQ(Save("tall.hpgl"), 0);
    EXPECT_EQ(Cmp(Path("tall.hpgl"), kExpected + "tall.hpgl"), 0) << Bytes("tall.hpgl");
    settings_->saveAsPlotterCoords = 1;
    EXPECT_EQ(Save("corner.hpgl"), 0);
    EXPECT_EQ(Cmp(Path("corner.hpgl"), kExpected + "plotter_coordinates.hpgl"), 0) << Bytes("corner.hpgl");
    // Square: RO90 with the setting on or off.
    line->u.line.end = {X(300), X(300)};
    EEL_CalcObjectMer(nullptr, line);
    EXPECT_EQ(Save("square.hpgl"), 0);
    EXPECT_EQ(Bytes("square.hpgl").substr(0, kHead.size() + 20), kHead + "PS1116,1116" + kRo90.substr(0, 9));
}

// Far corners of a wide layer: the plotter-coordinates differences do not wrap.
TEST_F(HpglWriteTest, PlotterCoordinatesTakeWideDifferences) {
    Resolution(1016);
    settings_->saveAsPlotterCoords = 1;
    Line({-2000000000, 0}, {2000000000, -100 * 4096});
    ASSERT_EQ(Save("far.hpgl"), 0);
    const std::string body = Body(Bytes("far.hpgl"));
    // 4,000,000,000 / 4096 plotter units wide: the line starts at the corner.
    EXPECT_EQ(body.substr(body.find("PU")), "PU0,0PE" + Pe(976562) + Pe(100) + ";") << body;
}

TEST_F(HpglWriteTest, PeNumbers) {
    const std::string got = Written(dir_, [](SpanContext*, HpglWriteContext* c) {
        for (long n : {0L, 5L, -1L, 100L, -100L, 1016L}) HpglEncodePeNumber(c, n);
    });
    EXPECT_EQ(got, std::string("\xBF\xC9\xC2\x47\xC2\x48\xC2\x6F\xDE"));
}

TEST_F(HpglWriteTest, PensWidthsAndColoursAreWrittenWhenTheyChange) {
    const EEL_MEAS half{3, 0, 0.5};
    Line({0, 0}, {X(10), 0}, 0xFFFFFF, 1, half);
    Line({0, X(1)}, {X(10), X(1)}, 0xFFFFFF, 1, half);
    Line({0, X(2)}, {X(10), X(2)}, 0x00FF00, 1, half);
    Line({0, X(3)}, {X(10), X(3)}, 0x0000FF, 0xFFFF, half);
    Line({0, X(4)}, {X(10), X(4)}, 0, 300, half);
    Line({0, X(5)}, {X(5), X(5)}, 0, 300, {3, 0, 0.35});
    ASSERT_EQ(Save("pens.hpgl"), 0);
    // 10 pixels at 300 dpi are 33 plotter units; a pixel down is 3 or 4 down.
    const std::string seg = "PE" + Pe(33) + Pe(0) + ";";
    EXPECT_EQ(Body(Bytes("pens.hpgl")),
              "PW0.5SP1,PC1,0,0,0PU0,0" + seg + "PU0,-3" + seg +  // one PW, one pen selection
                  "SP1,PC1,0,255,0PU0,-6" + seg +                   // the colour at the next primitive
                  "SP0,PC0,0,0,255PU0,-10" + seg +                  // no pen number
                  "SP0,PC0,255,255,255PU0,-13" + seg +              // above 255; the engine's white
                  "PW0.35PU0,-16PE" + Pe(16) + Pe(0) + ";")
        << Body(Bytes("pens.hpgl"));
}

TEST_F(HpglWriteTest, LineTypes) {
    struct Case {
        std::vector<double> mm;
        std::string text;
    } cases[] = {
        {{2, -1}, "UL2,66.667,33.333LT2,3,1"},
        {{-1, 2, -1, 1}, "UL2,40,20,20,20LT2,5,1"},
        {{}, "ULLT"},
        {{2, 0, -2}, "UL2,50,50LT2,4,1"},
        // Starts and ends with a gap: the two gaps are one, the values still alternate.
        {{-1, 2, -1}, "UL2,50,50LT2,4,1"},
        {{-0.5, 1, -1, 2, -0.5}, "UL2,20,20,40,20LT2,5,1"},
        // A zero-length element between gaps is a dot, not dropped (a dotted style stays dotted).
        {{0, -1}, "UL2,0,100LT2,1,1"},
        {{2, -1, 0, -1}, "UL2,50,25,0,25LT2,4,1"},
        {{-1, 0, -1}, "UL2,0,100LT2,2,1"},
        // A dot shorter than a plotter unit (the reader's 0.01 %) is 0 and not part of the length.
        {{4, -0.5, 0.0005, -0.5}, "UL2,80,10,0,10LT2,5,1"},
        {{4, 0.0005, -1}, "UL2,80,20LT2,5,1"},
    };
    for (const Case& k : cases) {
        const std::string got = Written(dir_, [&](SpanContext* s, HpglWriteContext*) {
            HpglWriteDashPattern(s, "x", k.mm.data(), uint32_t(k.mm.size()), 3, 0);
        });
        EXPECT_EQ(got, k.text);
    }
    // An adaptive pattern (flags 3, as the reader marks a negative line type) stays adaptive.
    const double adaptive[] = {2, -1};
    EXPECT_EQ(Written(dir_, [&](SpanContext* s, HpglWriteContext*) { HpglWriteDashPattern(s, "x", adaptive, 2, 3, 3); }),
              "UL2,66.667,33.333LT-2,3,1");
    // 25 elements: at most 20 values; with a leading gap the 20 include it.
    std::vector<double> many;
    for (int i = 0; i < 25; ++i) many.push_back(i % 2 ? -1 : 1);
    auto values = [](const std::string& t) { return std::count(t.begin(), t.begin() + long(t.find("LT")), ','); };
    std::string got = Written(dir_, [&](SpanContext* s, HpglWriteContext*) {
        HpglWriteDashPattern(s, nullptr, many.data(), 25, 3, 0);
    });
    EXPECT_EQ(values(got), 20) << got;
    EXPECT_NE(got.find("LT2,25,1"), std::string::npos) << got;
    many[0] = -1;
    got = Written(dir_, [&](SpanContext* s, HpglWriteContext*) { HpglWriteDashPattern(s, nullptr, many.data(), 25, 3, 0); });
    EXPECT_EQ(values(got), 19) << got;
    // A hatch line's pattern leaves the outline's text alone.
    const double dash[] = {1, -1};
    got = Written(dir_, [&](SpanContext* s, HpglWriteContext* c) {
        snprintf(c->CurrentDashText, sizeof c->CurrentDashText, "ULLT");
        c->WritingHatchDash = 1;
        HpglWriteDashPattern(s, nullptr, dash, 2, 3, 0);
        EXPECT_STREQ(c->CurrentDashText, "ULLT");
        c->WritingHatchDash = 0;
        HpglWriteDashPattern(s, nullptr, dash, 2, 3, 0);
        EXPECT_STREQ(c->CurrentDashText, "UL2,50,50LT2,2,1");
    });
    // On a page: the style is written when it changes, before the primitive.
    const uint32_t dashed = DashStyle({2, -1});
    Line({0, 0}, {X(10), 0}, 0xFFFFFF, 1, {0, 0, 0}, dashed);
    Line({0, X(1)}, {X(10), X(1)}, 0xFFFFFF, 1, {0, 0, 0}, dashed);
    ASSERT_EQ(Save("dashed.hpgl"), 0);
    const std::string body = Body(Bytes("dashed.hpgl"));
    EXPECT_EQ(body.substr(0, body.find("SP")), "PW0UL2,66.667,33.333LT2,3,1") << body;
}

TEST_F(HpglWriteTest, MeasuresInMillimetres) {
    EXPECT_EQ(HpglMeasureToMm(0, 300, 300), 25.4);
    EXPECT_EQ(HpglMeasureToMm(1, 2, 300), 50.8);
    EXPECT_EQ(HpglMeasureToMm(2, 1.5, 300), 15.0);
    EXPECT_EQ(HpglMeasureToMm(3, 0.35, 300), 0.35);
    EXPECT_EQ(HpglMeasureToMm(4, 0.002, 300), 2.0);
    EXPECT_EQ(HpglMeasureToMm(5, 1, 300), 304.79999999999995);
    EXPECT_EQ(HpglMeasureToMm(6, 1, 300), 0.3527336860670194);
    EXPECT_EQ(HpglMeasureToMm(7, 1, 300), 0.017638861940627592);
    EXPECT_EQ(HpglMeasureToMm(8, 1, 300), 0.0);
}

TEST_F(HpglWriteTest, PrimitivesInPolylineEncodedForm) {
    Resolution(1016);
    const int32_t U = 4096;
    // A segment ending on its own plotter point, a polyline of two points, a set of parts.
    Line({0, 0}, {100, 0});
    Polyline({{0, 0}, {10 * U, -20 * U}});
    // An open polygon of parts, the second of a single point.
    Polygon({{0, 0}, {10 * U, 0}, {50 * U, 0}, {20 * U, 0}, {20 * U, -5 * U}}, 0, 0, 0xFFFFFF, {2, 1, 2})
        ->u.polygon.curveFlags = 0;
    Arc({0, 0}, 100 * U, 0, 90000000);
    Circle({0, 0}, 50 * U, 0, 0, 0xFFFFFF);
    ASSERT_EQ(Save("prims.hpgl"), 0);
    const std::string want = "PW0SP1,PC1,0,0,0PU0,0PE" + Pe(0) + Pe(0) + ";" +
                             "PU0,0PE" + Pe(10) + Pe(20) + ";" +
                             "PU0,0PE" + Pe(10) + Pe(0) + "<" + Pe(10) + Pe(0) + Pe(0) + Pe(5) + ";" +
                             "PU100,0PDAA0,0,90PU" + "PU0,0CI50";
    EXPECT_EQ(Body(Bytes("prims.hpgl")), want) << Body(Bytes("prims.hpgl"));
}

TEST_F(HpglWriteTest, PolygonsFillsAndEdges) {
    Resolution(1016);
    const int32_t U = 4096;
    const std::vector<EEL_POINT> square = {{0, 0}, {10 * U, 0}, {10 * U, -10 * U}, {0, -10 * U}};
    const std::string ring = Pe(10) + Pe(0) + Pe(0) + Pe(10) + Pe(-10) + Pe(0) + Pe(0) + Pe(-10);
    Polygon(square, 0, 0, 0xFFFFFF);
    Polygon(square, 1, 0x0000FF, 0xFFFFFF);
    Polygon(square, 1, 0xFFFFFF, 0xFFFFFF);
    Polygon(square, 3, 0x0000FF, 0xFFFFFF);
    // Two rings, the first of two points only.
    std::vector<EEL_POINT> two = {{0, 0}, {5 * U, 0}, {20 * U, 0}, {30 * U, 0}, {30 * U, -10 * U}};
    Polygon(two, 0, 0x0000FF, 0xFFFFFF, {2, 3});
    Circle({0, 0}, 50 * U, 1, 0x0000FF, 0xFFFFFF);
    ASSERT_EQ(Save("fills.hpgl"), 0);
    const std::string want =
        "PW0PU0,0PDPM0PE" + ring + ";PM2SP1,PC1,0,0,0EP" +
        "FTPU0,0PDPM0PE" + ring + ";PM2SP1,PC1,0,0,255FP0SP1,PC1,0,0,0EP" +
        "FTPU0,0PDPM0PE" + ring + ";PM2FP0" +
        "FTPU0,0PDPM0PE" + ring + ";PM2SP1,PC1,0,0,255TR1FP0SP1,PC1,0,0,0EPTR0" +
        "PU0,0PM0PE;PM1PE" + Pe(20) + Pe(0) + Pe(10) + Pe(0) + Pe(0) + Pe(10) + Pe(-10) + Pe(-10) + ";PM2EP" +
        "FTPU0,0PDPM0CI50PM2SP1,PC1,0,0,255FP0SP1,PC1,0,0,0EP";
    EXPECT_EQ(Body(Bytes("fills.hpgl")), want) << Body(Bytes("fills.hpgl"));
}

TEST_F(HpglWriteTest, AnAnnotationIsSkipped) {
    Line({0, 0}, {X(10), 0});
    EEL_OBJECT* note = EEL_AllocObject(EEL_TYPE_ANNOTATION);
    ASSERT_NE(note, nullptr);
    Add(note);
    EXPECT_EQ(Save("note.hpgl"), 32768);
    EXPECT_EQ(Bytes("note.hpgl").substr(Bytes("note.hpgl").size() - kTrailer.size()), kTrailer);
}

// A handle that takes no byte: the first failed write ends the plot, and the call says so.
TEST_F(HpglWriteTest, AFailedWriteGivesMinusOne) {
    Line({0, 0}, {X(10), 0});
    std::ofstream(Path("ro.hpgl")) << "old";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "ro.hpgl");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ, &h), 0);
    EXPECT_EQ(iHPGL_WriteFile(layer_, h), -1);
    FLR_Close(h);
    EXPECT_EQ(Bytes("ro.hpgl"), "old");
}

}  // namespace
