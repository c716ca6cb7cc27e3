// Fill types, the fill rule and the filled shapes FP, RA, RR and WG.
#include <gtest/gtest.h>

#include "hpgl_memory.h"
#include "hpgl_test_dir.h"
#include "hpglfill.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/style.h"
#include "os/bitmap.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A loading parse with an edit data (the hatch table), a page whose root keeps a style list
// (property 168) and vector hatching on or off.
struct FillRead {
    OBJ_Object* data = nullptr;
    OBJ_Object* page = nullptr;
    STYLE_List* styles = nullptr;
    EEL_OBJECT* root = nullptr;
    HpglParseOutcome o;
    FillRead(const std::string& plot, bool vectorHatching = true) {
        static const std::string dir = HpglTestDir("hpgl-fill");
        SEL_SetINIFilename((dir + "/settings.ini").c_str());
        auto sys = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        sys.useVectorHatching = vectorHatching ? 1 : 0;
        CFG_SetDefaults(CFG_SYSTEM, &sys, 0);
        DOC_InstallObjectHooks();
        data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
        page = DOC_CreateNewPage();
        OBJ_Object* top = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
        styles = reinterpret_cast<STYLE_List*>(ISL_GetProperty(top ? top : page, DOC_PROP_STYLE_LIST_3));
        HpglPageState start{};
        start.EditData = data;
        start.TargetPage = page;
        o = HpglParseBytes(plot, true, &start, &root);
    }
    ~FillRead() {
        if (root) EEL_DestroyObject(root);
        if (data) OBJ_DestroyObjectTrace(data, VX_HERE);
        if (page) OBJ_DestroyObjectTrace(page, VX_HERE);
    }
    std::vector<EEL_POLYGON*> Polygons() const {
        std::vector<EEL_POLYGON*> out;
        for (EEL_OBJECT* e = root ? root->u.group.first : nullptr; e; e = e->next)
            if (e->type == EEL_TYPE_POLYGON) out.push_back(&e->u.polygon);
        return out;
    }
    HatchPattern* Hatches() const { return static_cast<HatchPattern*>(EEL_GetEdtDesc(data)->hatchTable); }
    std::vector<uint8_t> Style(int32_t number) {
        int32_t length = 0;
        void* bytes = nullptr;
        if (STYLE_QueryData(styles, number, &length, &bytes) != 0 || !bytes) return {};
        return {static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length};
    }
};

TEST(HpglFill, ShadesAndHslAsATable) {
    struct Row {
        uint32_t colour;
        int32_t level;
        uint32_t shaded;
    } rows[] = {
        {0xFF0000, 100, 0xFF0000}, {0xFF0000, 0, 0}, {0xFF0000, 50, 0xFF8080},
        {0x000000, 100, 0xFFFFFF}, {0xFFFFFF, 100, 0},  // white and black exchanged
    };
    for (const Row& r : rows) EXPECT_EQ(ShadeColour(r.colour, r.level), r.shaded) << std::hex << r.colour << " " << r.level;
    double hsl[3];
    ColourToHsl(hsl, 0xFF0000);
    EXPECT_DOUBLE_EQ(hsl[0], 0);
    EXPECT_DOUBLE_EQ(hsl[1], 1);
    EXPECT_DOUBLE_EQ(hsl[2], 0.5);
    ColourToHsl(hsl, 0x0000FF);
    EXPECT_DOUBLE_EQ(hsl[0], 4);
    ColourToHsl(hsl, 0xFF00FF);  // magenta lies below 0: the hue is not wrapped
    EXPECT_DOUBLE_EQ(hsl[0], -1);
}

TEST(HpglFill, FillTypesSetTheirParameters) {
    const HpglPageState none = HpglParseBytes("IN;FT3,7,45;FT;").state;
    EXPECT_EQ(none.FillType, 1);
    EXPECT_EQ(none.FillTypeGiven, 1);
    const HpglPageState hatch = HpglParseBytes("IN;FT3,7,45;").state;
    EXPECT_EQ(hatch.HatchSpacing, 7);
    EXPECT_EQ(hatch.HatchAngle, 45);
    const HpglPageState cross = HpglParseBytes("IN;FT4,5,30;").state;
    EXPECT_EQ(cross.CrossHatchSpacing, 5);
    EXPECT_EQ(cross.CrossHatchAngle, 30);
    EXPECT_EQ(HpglParseBytes("IN;FT10;").state.ShadingLevel, 50);
    EXPECT_EQ(HpglParseBytes("IN;FT10,25.9;").state.ShadingLevel, 25);
    // Raster pattern numbers outside 1 to 256 only read their parameters.
    for (const char* bad : {"IN;FT3;FT11,0;", "IN;FT3;FT11,257,1;", "IN;FT3;FT22,-5;"}) {
        const HpglParseOutcome o = HpglParseBytes(bad);
        EXPECT_EQ(o.state.FillType, 3) << bad;
        EXPECT_EQ(o.unknown, 0) << bad;
    }
    HpglParseBytes("IN;FT11,256;");
    EXPECT_EQ(HpglRasterFillIndex(), 255);
    const HpglParseOutcome logged = HpglParseBytes("IN;FT21;", true);
    ASSERT_FALSE(HpglLogLines().empty());
    EXPECT_EQ(HpglLogLines()[0], std::make_pair(948L, std::string("FT11/21")));
    EXPECT_EQ(logged.state.FillType, 21);
}

TEST(HpglFill, HatchesBecomeNumberedPatternsOfThePage) {
    // The default spacing is one percent of the P1-P2 diagonal in plotter units.
    FillRead hatch("IN;SP1;FT3;PU0,0;RA100,100;");
    ASSERT_EQ(hatch.Polygons().size(), 1u);
    const EEL_POLYGON& g = *hatch.Polygons()[0];
    EXPECT_EQ(g.area.areaFlags & 0xFu, 4u);
    EXPECT_EQ(g.curveFlags, 0x11u);
    const HatchPattern* h = EGF_GetHatchPattern(hatch.Hatches(), nullptr, int32_t(g.hatchStyle));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->spacing, std::trunc(hatch.o.state.P1P2Diagonal / 4096.0) * 0.01);
    EXPECT_EQ(h->angle, 0);
    EXPECT_EQ(h->nextLine, nullptr);
    int first = -1;
    ASSERT_EQ(std::sscanf(h->name, "HPGL_HATCH%d", &first), 1);

    // The cross-hatch is one pattern of two families, a quarter turn apart.
    FillRead cross("IN;SP1;FT4,5,30;PU0,0;RA100,100;FT3;RA200,200;");
    ASSERT_EQ(cross.Polygons().size(), 2u);
    const HatchPattern* c = EGF_GetHatchPattern(cross.Hatches(), nullptr, int32_t(cross.Polygons()[0]->hatchStyle));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->angle, 30);
    EXPECT_EQ(c->spacing, 5);
    ASSERT_NE(c->nextLine, nullptr);
    EXPECT_EQ(c->nextLine->angle, 120);
    EXPECT_EQ(c->nextLine->nextLine, nullptr);
    // The names go on counting from the last read's.
    EXPECT_EQ(std::string(c->name), "HPGL_HATCH" + std::to_string(first + 1));
    const HatchPattern* n = EGF_GetHatchPattern(cross.Hatches(), nullptr, int32_t(cross.Polygons()[1]->hatchStyle));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->name), "HPGL_HATCH" + std::to_string(first + 2));

    // Without vector hatching: hatch style 1 and no pattern.
    FillRead off("IN;SP1;FT3;PU0,0;RA100,100;", false);
    ASSERT_EQ(off.Polygons().size(), 1u);
    EXPECT_EQ(off.Polygons()[0]->hatchStyle, 1u);
    for (const HatchPattern* p = off.Hatches(); p; p = p->nextPattern) EXPECT_NE(std::string(p->name).rfind("HPGL_HATCH", 0), 0u) << p->name;
}

TEST(HpglFill, SolidShadedAndMergedFillsCarryTheirStyleRecords) {
    // Without an FT the solid fill carries a style record of word 2 = 3 and byte 32 = 0.
    FillRead plain("IN;SP1;PU0,0;RA100,100;");
    ASSERT_EQ(plain.Polygons().size(), 1u);
    const EEL_POLYGON& p = *plain.Polygons()[0];
    EXPECT_EQ(p.area.areaFlags & 0xFu, 3u);  // transparency is on after IN
    const std::vector<uint8_t> rec = plain.Style(int32_t(p.rendererWord));
    ASSERT_EQ(rec.size(), 64u);
    EXPECT_EQ(rec[8], 3);
    EXPECT_EQ(rec[32], 0);
    EXPECT_EQ(rec[33], 255);
    EXPECT_EQ(rec[0], 3);
    EXPECT_EQ(rec[1], 3);
    // After any FT a solid fill has none; opaque, its fill style is 1.
    FillRead given("IN;SP1;FT;TR0;PU0,0;RA100,100;");
    EXPECT_EQ(given.Polygons()[0]->rendererWord, 0u);
    EXPECT_EQ(given.Polygons()[0]->area.areaFlags & 0xFu, 1u);

    // MergeRop 168 on FP: bytes 32 and 33 become 0 and 150 unless the pen is a plain colour.
    FillRead merged("IN;PC1,10,20,30;SP1;MC1,168;PU0,0;PM0;PD100,0,100,100;PM2;FP;");
    ASSERT_EQ(merged.Polygons().size(), 1u);
    const std::vector<uint8_t> m = merged.Style(int32_t(merged.Polygons()[0]->rendererWord));
    ASSERT_EQ(m.size(), 64u);
    EXPECT_EQ(m[32], 0);
    EXPECT_EQ(m[33], 150);
    EXPECT_EQ(m[8], 1);  // word 2 keeps the template's 1

    // Shading at 50 % with transparency off: the level byte is 255 and the colour shaded.
    FillRead shaded("IN;PC1,255,0,0;SP1;TR0;FT10;PU0,0;RA100,100;");
    ASSERT_EQ(shaded.Polygons().size(), 1u);
    const EEL_POLYGON& s = *shaded.Polygons()[0];
    EXPECT_EQ(s.area.fillColour, s.area.lineColour);
    EXPECT_EQ(s.area.areaFlags & 0xFu, 3u);
    const std::vector<uint8_t> sr = shaded.Style(int32_t(s.rendererWord));
    ASSERT_EQ(sr.size(), 64u);
    EXPECT_EQ(sr[32], 255);
    EXPECT_EQ(sr[33], 255);
}

TEST(HpglShapes, FilledWedgesRectanglesAndPolygons) {
    // A whole turn is a disc's edge; the other way it passes through the centre.
    FillRead disc("IN;SP1;PU10,20;WG100,0,360;");
    ASSERT_EQ(disc.Polygons().size(), 1u);
    const EEL_POLYGON& d = *disc.Polygons()[0];
    EXPECT_NEAR(std::hypot(d.points[0].x - 10.0 * U, d.points[0].y + 20.0 * U), 100.0 * U, 2.0);
    EXPECT_EQ(d.area.areaFlags & 0xFu, 3u);  // filled
    FillRead centred("IN;SP1;PU10,20;WG100,0,-360;");
    const EEL_POLYGON& c = *centred.Polygons()[0];
    EXPECT_EQ(c.points[0].x, 10 * U);
    EXPECT_EQ(c.points[0].y, -20 * U);
    EXPECT_EQ(centred.o.state.PenX, 10 * U);
    EXPECT_EQ(centred.o.state.PenY, 20 * U);
    FillRead tiny("IN;SP1;PU0,0;WG0,0,90;");
    ASSERT_EQ(tiny.Polygons().size(), 1u);
    EXPECT_EQ(tiny.Polygons()[0]->points[1].x, 1);

    // RA and RR: four corners from the pen, which stays; the polygon buffer is emptied.
    for (const char* plot : {"IN;SP1;PA10,10;PM0;PD50,0,50,50;PM2;RA110,60;", "IN;SP1;PA10,10;PM0;PD50,0,50,50;PM2;RR100,50;"}) {
        FillRead r(plot);
        ASSERT_EQ(r.Polygons().size(), 1u) << plot;
        const EEL_POLYGON& g = *r.Polygons()[0];
        ASSERT_EQ(g.pointCount, 4u);
        EXPECT_EQ(g.points[0].x, 10 * U);
        EXPECT_EQ(g.points[0].y, -10 * U);
        EXPECT_EQ(g.points[2].x, 110 * U) << plot;
        EXPECT_EQ(g.points[2].y, -60 * U) << plot;
        EXPECT_EQ(g.fillRule, 0u);
        EXPECT_EQ(r.o.state.PenX, 10 * U);
        EXPECT_EQ(r.o.state.PenY, 10 * U);
        EXPECT_EQ(r.o.state.SubPolygonIndex, 0);
        EXPECT_EQ(r.o.state.Mode.PolygonMode, 0);
    }
    FillRead after("IN;SP1;PA10,10;PM0;PD50,0,50,50;PM2;RA110,60;EP;");
    EXPECT_EQ(after.Polygons().size(), 1u);  // nothing left to edge

    // FP fills through pen-up points and closes each ring; EP after it edges the same buffer.
    // The buffer holds each pen position where the pen went down again.
    FillRead fp("IN;SP1;PA0,0;PM0;PD100,0;PU100,100;PD0,100;PM1;PA300,0;PD400,0,400,100,300,0;PM2;FP;EP;");
    const auto gs = fp.Polygons();
    ASSERT_EQ(gs.size(), 2u);
    const EEL_POLYGON& f = *gs[0];
    ASSERT_EQ(f.partCount, 2u);
    EXPECT_EQ(f.partSizes[0], 7);  // six points and the first again
    EXPECT_EQ(f.partSizes[1], 5);  // closed by its own points
    EXPECT_EQ(f.points[3].x, 100 * U);  // the pen-up point is part of the ring
    EXPECT_EQ(f.points[3].y, -100 * U);
    EXPECT_EQ(f.points[6].x, 0);
    EXPECT_EQ(f.points[6].y, 0);
    EXPECT_EQ(f.area.width.value, 0);
    EXPECT_EQ(f.fillRule, 1u);
    EXPECT_NE(gs[1]->partCount, 2u);  // EP splits the first ring at its pen-up point
    EXPECT_EQ(gs[1]->area.areaFlags & 0xFu, 0u);
    FillRead one("IN;SP1;PA0,0;PM0;PD100,0,100,100;PM2;FP;");
    ASSERT_EQ(one.Polygons().size(), 1u);
    EXPECT_EQ(one.Polygons()[0]->partCount, 0u);
    EXPECT_EQ(one.Polygons()[0]->partSizes, nullptr);
    EXPECT_EQ(one.Polygons()[0]->pointCount, 5u);

    // The scan pass makes nothing but marks the page drawn.
    for (const char* plot : {"IN;FP;", "IN;RA10,10;", "IN;WG10,0,90;"}) EXPECT_EQ(HpglParseBytes(plot).state.PageHasContent, 1) << plot;
    EXPECT_EQ(HpglParseBytes("IN;RA;").state.PageHasContent, 0);
}

}  // namespace

namespace {

namespace bmp = os::bitmap;

// The bytes a bitmap's rows hold, read back top row first in its own depth.
std::vector<uint8_t> readBack(void* bitmap, int32_t width, int32_t height, uint32_t bits, std::vector<bmp::RGBQuad>* colours) {
    bmp::BitmapInfoHeader h;
    h.width = width;
    h.height = -height;
    h.bitCount = uint16_t(bits);
    std::vector<uint8_t> out(size_t(bmp::DibRowBytes(width, bits)) * size_t(height));
    colours->assign(256, bmp::RGBQuad{});
    bmp::HDC dc = bmp::CreateCompatibleDC(0);
    const int rows = bmp::GetDIBits(dc, bmp::HBITMAP(uintptr_t(bitmap)), 0, uint32_t(height), out.data(), &h, colours->data(), bmp::DIB_RGB_COLORS);
    bmp::DeleteDC(dc);
    if (rows != height) out.clear();
    return out;
}

TEST(HpglFill, RasterFillsInTheScreensFormat) {
    // Pens 1 red, 2 green, 3 blue; a pattern of one row.
    const std::string pens = "IN;PC1,255,0,0;PC2,0,255,0;PC3,0,0,255;SP1;";
    struct Row {
        uint32_t bits;
        std::vector<uint8_t> bytes;  // the first row of pattern 1
    } rows[] = {
        {8, {1, 2, 3, 0}},  // pen numbers, which the palette maps
        {16, {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0, 0}},
        {24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0}},
        {32, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}},
    };
    bmp::PaletteEntry grey[256];
    for (int k = 0; k < 256; k++) grey[k] = bmp::PaletteEntry{uint8_t(k), uint8_t(k), uint8_t(k), 0};
    for (const Row& r : rows) {
        bmp::SetScreenFormat(r.bits, r.bits == 8 ? grey : nullptr, r.bits == 8 ? 256 : 0);
        FillRead read(pens + "RF1,3,2,1,2,3,3,2,1;FT11,1;PU0,0;RA10,10;");
        ASSERT_EQ(read.o.state.PenTable[1].Colour, 0xFF0000u);
        ASSERT_EQ(read.Polygons().size(), 1u);
        const EEL_POLYGON& g = *read.Polygons()[0];
        EXPECT_EQ(g.area.areaFlags & 0xFu, 8u) << r.bits;
        EXPECT_EQ(g.rop, 3u);
        HpglRasterFillNode* list = HpglRasterFillList();
        ASSERT_NE(list, nullptr) << r.bits;
        ASSERT_NE(list->bitmap, nullptr) << r.bits;
        EXPECT_EQ(g.open2, uint32_t(list->position));
        std::vector<bmp::RGBQuad> colours;
        const std::vector<uint8_t> got = readBack(list->bitmap, 3, 2, r.bits, &colours);
        ASSERT_GE(got.size(), r.bytes.size()) << r.bits;
        if (r.bits == 8) {
            // The palette holds the pens' colours.
            for (int pen = 1; pen <= 3; pen++) {
                const uint32_t c = read.o.state.PenTable[pen].Colour;
                EXPECT_EQ(colours[pen].red, uint8_t(c >> 16)) << pen;
                EXPECT_EQ(colours[pen].green, uint8_t(c >> 8)) << pen;
                EXPECT_EQ(colours[pen].blue, uint8_t(c)) << pen;
            }
        }
        for (size_t i = 0; i < r.bytes.size(); i++) EXPECT_EQ(got[i], r.bytes[i]) << r.bits << " byte " << i;
    }
    bmp::SetScreenFormat(32, nullptr, 0);

    // RF 1 without a size: 64 x 64 of the current pen's colour, registered for every index.
    FillRead plain("IN;PC2,0,255,0;SP2;RF1;");
    HpglRasterFillNode* list = HpglRasterFillList();
    ASSERT_NE(list, nullptr);
    bmp::BitmapObject size;
    ASSERT_TRUE(bmp::GetObject(bmp::HBITMAP(uintptr_t(list->bitmap)), &size));
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 64);
    std::vector<bmp::RGBQuad> colours;
    const std::vector<uint8_t> got = readBack(list->bitmap, 64, 64, 32, &colours);
    ASSERT_EQ(got.size(), size_t(64 * 64 * 4));
    EXPECT_EQ(got[64 * 64 * 4 - 3], 0xFF);  // the last pixel's green
    EXPECT_EQ(HpglRasterFillStyles()[200], list->position);

    // Sizes over 4,096 pixels and numbers outside 1 to 256 are refused, their pens read.
    for (const char* bad : {"IN;RF3,4097,1,1;", "IN;RF0,1,1,5;", "IN;RF257,2,1,1,1;", "IN;RF4,-1,-1;"}) {
        FillRead r(bad);
        EXPECT_EQ(r.o.unknown, 0) << bad;
        EXPECT_EQ(HpglRasterFillList(), nullptr) << bad;
    }
}

}  // namespace
