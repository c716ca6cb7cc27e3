// Paste drawing: bilevel and colour pastes drawn into a memory context holding a pattern,
// against the composite each raster operation makes of the pattern and the picture; the
// operation table, mirrored pastes, the update rectangle, refusals, point turning and the
// bilevel reduction of colour bitmaps; small pastes scaled up showing every row and column.
#include "raster/render/tests/render_fixture.h"

#include "pageops_testutil.h"
#include "pil_paste.h"
#include "vx/rndr.h"
#include "vx/pil.h"
#include "vx/stubs.h"

#include <filesystem>
#include <set>

#include "os/gdi.h"
#include "os/icm.h"
#include "os/metafile.h"
#include "vx/rmm.h"

namespace {

namespace rt = rendertest;
using vx::mark::pil_BitmapToMono;
using vx::mark::pil_PasteOperation;
using vx::mark::pil_RotatePointTenths;

constexpr uint32_t kCopy = 0xCC0020, kNotCopy = 0x330008, kPaint = 0xEE0086, kAnd = 0x8800C6, kMergePaint = 0xBB0226;

TEST(PasteOps, OperationTable) {
    struct Case {
        int32_t transparency, mode, colourMode, invert;
        uint32_t want;
    } cases[] = {
        {1, 0, 0, 0, 0},           {1, 1, 0x2001, 0, 0},       {0, 0, 0, 0, kCopy},
        {0, 0, 0x4009, 0, kNotCopy}, {0, 0, 0x4005, 0, kNotCopy}, {0, 0, 0x4001, 0, kCopy},
        {0, 1, 0x4, 0, kMergePaint}, {0, 1, 0x4009, 0, kMergePaint}, {0, 1, 0x4001, 0, kPaint},
        {0, 1, 0x2001, 0, kAnd},     {0, 1, 0, 1, kPaint},        {0, 1, 0, 0, kAnd},
        {0, 2, 0x4009, 1, kCopy},    {0, 7, 0, 0, kCopy},         {8, 9, 0x2001, 0, kAnd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pil_PasteOperation(c.transparency, c.mode, c.colourMode, c.invert), c.want)
            << c.transparency << " " << c.mode << " " << std::hex << c.colourMode << " " << c.invert;
}

TEST(PasteOps, PointsTurnByTenthsOfADegree) {
    const EEL_POINT o{0, 0};
    struct Case {
        int32_t angle;
        EEL_POINT want;
    } cases[] = {{0, {1000, 0}}, {900, {0, -1000}}, {1800, {-1000, 0}}, {2700, {0, 1000}}, {450, {707, -707}}};
    for (const Case& c : cases) {
        EEL_POINT p{1000, 0};
        pil_RotatePointTenths(c.angle, &o, &p);
        EXPECT_EQ(p.x, c.want.x) << c.angle;
        EXPECT_EQ(p.y, c.want.y) << c.angle;
    }
}

TEST(PasteOps, ColourBitmapsTurnBilevelByThreshold) {
    SEL_BMAP* c = SEL_BMAP_Alloc(3, 2, 32, 1, 0, 16777216);
    ASSERT_NE(c, nullptr);
    const uint8_t rows[2][9] = {{255, 255, 255, 200, 90, 250, 10, 10, 10}, {130, 130, 130, 0, 0, 0, 255, 255, 127}};
    for (int y = 0; y < 2; ++y) memcpy(c->pixels + size_t(y) * c->rowBytes, rows[y], 9);
    SEL_BMAP* m = pil_BitmapToMono(c, 128);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(SEL_BMAP_GetAttrib(m, SEL_BMAP_ATTR_BITS), 1);
    // Source rows from the first, destination rows from the last up.
    EXPECT_EQ(m->pixels[0] & 0xE0, 0x80);
    EXPECT_EQ(m->pixels[m->rowBytes] & 0xE0, 0x80);
    SEL_BMAP_Free(m);
    SEL_BMAP_Free(c);
    EXPECT_EQ(pil_BitmapToMono(nullptr, 128), nullptr);
}

constexpr int kW = 64, kH = 48;

// A store loaded from a file, with the colours its header gives.
struct Loaded {
    OBJ_Object* header = nullptr;
    OBJ_Object* store = nullptr;
    SEL_CLOR* colours = nullptr;
    explicit Loaded(const std::string& path) {
        rt::File f(path, FLR_READ | FLR_RANDOM);
        header = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(header, f.h), 0);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        store = PIL_LoadRaster(f.h, header);
        if (const SEL_CLOR* c = HEL_Data(header)->colours) colours = SEL_CLOR_Copy(c);
    }
    ~Loaded() {
        pagetest::Destroy(store);
        pagetest::Destroy(header);
        if (colours) SEL_CLOR_Free(colours);
    }
};

// The view: the page at one display pixel per raster pixel, the paste over the raster. At
// 1200 dpi a raster pixel is a page unit; at a lower resolution a pixel holds several.
struct View {
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP display{};
    EEL_PASTE paste{};
    View(const Loaded& l, int w = kW, int h = kH, int32_t dpi = 1200) {
        const double scale = dpi / 1200.0;
        MPL_SetElemMap(dpi, dpi, 0, 0, map);
        MPL_SetCOMPloc(0, 0, w, h, map);
        MPL_SetMapExact(scale, 1.0, 0, 0, map, 4096);
        MPL_SetDISPsize(w, h, map);
        // The paste holds the first and the last page unit of the raster, as an element's
        // rectangle does: the last unit lies in the last pixel's far corner.
        const bool units = dpi != 1200;
        MPL_Rect c{0, units ? w : w - 1, 0, units ? h : h - 1}, wk{}, xw{}, ds{};
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
        MPL_WORKtoXWORK(&wk, &xw);
        if (units) {
            xw.x2 -= int32_t(std::floor(4096.0 * map->workPerPageX)) + 1;
            xw.y2 -= int32_t(std::floor(4096.0 * map->workPerPageY)) + 1;
        }
        display.scale = scale, display.aspect = 1.0;
        display.displayWidth = w, display.displayHeight = h;
        vx::render::SetUpdateRect(&display, MPL_Rect{0, w - 1, 0, h - 1});
        paste.rect = EEL_MER{xw.x1, xw.x2, xw.y1, xw.y2};
        paste.raster = l.store;
        paste.colourTable = l.colours;
    }
    ~View() { MPL_FreeMap(map); }
    int32_t Draw(rt::Surface& s) {
        struct {
            VXHANDLE dc;
            uint32_t word;
        } target{s.dc, 0};
        return PIL_Paste(&target, map, &paste, 0, &display);
    }
};

// The picture's pixels as 0x00RRGGBB, as ImageMagick reads the file.
std::vector<uint32_t> Picture(const std::string& file) {
    const std::string ppm = rt::Path("paste_ref.ppm");
    EXPECT_EQ(rastertest::Run({"convert", file, "-depth", "8", "ppm:" + ppm}), 0);
    const rastertest::Pnm p = rastertest::ReadPnm(ppm);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < p.raster.size(); i += 3)
        out.push_back(uint32_t(uint8_t(p.raster[i])) << 16 | uint32_t(uint8_t(p.raster[i + 1])) << 8 | uint8_t(p.raster[i + 2]));
    return out;
}

uint32_t Pattern(int x, int y) { return ((x / 4 + y / 4) & 1) ? 0x00FF8040u : 0x000040C0u; }

uint32_t Composite(uint32_t op, uint32_t src, uint32_t dst) {
    switch (op) {
    case 0: return src == 0xFFFFFF ? dst : src; // the transparent blit
    case 0xCC0020: return src;
    case 0x330008: return ~src & 0xFFFFFF;
    case 0xEE0086: return src | dst;
    case 0x8800C6: return src & dst;
    case 0xBB0226: return (~src | dst) & 0xFFFFFF;
    default: return 0xDEAD;
    }
}

// A colour picture whose every pixel differs from its neighbours, as a 24-bit TIFF.
std::string ColourTiff(const std::string& name) {
    const std::string ppm = rt::Path(name + ".ppm");
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) data += char(x * 4), data += char(y * 5), data += char((x ^ y) * 3);
    rt::WriteBytes(ppm, data);
    const std::string tif = rt::Path(name + ".tif");
    EXPECT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "TrueColor", "-depth", "8", tif}), 0);
    return tif;
}

class Paste : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    bool opened = false;
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        opened = true;
        if (!rt::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    }
    void TearDown() override {
        if (opened) HEL_CloseHeaderLib();
    }
};

TEST_F(Paste, UprightPastesCompositeAsTheirOperationSays) {
    const std::string bw = rt::ToTiff(rt::Blobs("paste_bw", kW, kH, 51), "paste_bw");
    const std::string colour = ColourTiff("paste_colour");
    struct Case {
        int32_t mode, transparency, colourMode, invert;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 0x2001, 0}, {1, 0, 0x4001, 0}, {0, 0, 0x4009, 0},
                 {2, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0x2001, 1}};
    for (const std::string* file : {&bw, &colour}) {
        Loaded l(*file);
        ASSERT_NE(l.store, nullptr);
        const std::vector<uint32_t> want = Picture(*file);
        ASSERT_EQ(want.size(), size_t(kW) * kH);
        for (const Case& c : cases) {
            // A view without grey shows colour dithered: not a composite to compare with.
            if (file == &colour && (c.colourMode & 0xC)) continue;
            SCOPED_TRACE(testing::Message() << *file << " mode " << c.mode << " display " << std::hex << c.colourMode
                                            << " invert " << c.invert);
            View v(l);
            v.paste.rop = uint32_t(c.mode);
            v.paste.rop2 = uint32_t(c.transparency);
            v.display.colourMode = c.colourMode;
            v.display.invert = c.invert;
            v.paste.colour2 = 0xFFFFFF; // white stays transparent
            rt::Surface s(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) s.bits[size_t(y) * kW + x] = Pattern(x, y);
            ASSERT_EQ(v.Draw(s), 0);
            const uint32_t op = pil_PasteOperation(c.transparency, c.mode, c.colourMode, c.invert);
            int64_t wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    wrong += s.At(x, y) != Composite(op, want[size_t(y) * kW + x], Pattern(x, y));
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(v.paste.orientation, 0);
        }
    }
}

TEST_F(Paste, MirroredPastesKeepTheirCodeAndNothingOutsideTheUpdateIsDrawn) {
    const std::string bw = rt::ToTiff(rt::Blobs("paste_mirror", kW, kH, 52), "paste_mirror");
    Loaded l(bw);
    ASSERT_NE(l.store, nullptr);
    const std::vector<uint32_t> want = Picture(bw);
    {
        View v(l);
        std::swap(v.paste.rect.x1, v.paste.rect.x2);
        rt::Surface s(kW, kH);
        ASSERT_EQ(v.Draw(s), 0);
        EXPECT_EQ(v.paste.orientation, 0) << "the code is back";
        int64_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += s.At(x, y) != want[size_t(y) * kW + (kW - 1 - x)];
        EXPECT_EQ(wrong, 0) << "drawn mirrored left to right";
    }
    {
        View v(l);
        vx::render::SetUpdateRect(&v.display, MPL_Rect{10, 29, 5, 24});
        rt::Surface s(kW, kH);
        ASSERT_EQ(v.Draw(s), 0);
        int64_t outside = 0, wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool in = x >= 10 && x <= 29 && y >= 5 && y <= 24;
                if (in) wrong += s.At(x, y) != want[size_t(y) * kW + x];
                else outside += s.At(x, y) != 0x808080;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(wrong, 0);
        // Wholly outside: nothing drawn, and no failure.
        vx::render::SetUpdateRect(&v.display, MPL_Rect{200, 300, 200, 300});
        rt::Surface t(kW, kH);
        EXPECT_EQ(v.Draw(t), 0);
        EXPECT_EQ(t.At(5, 5), 0x808080u);
    }
    // No element, no raster, no target: -1.
    View v(l);
    rt::Surface s(kW, kH);
    EXPECT_EQ(PIL_Paste(nullptr, v.map, nullptr, 0, &v.display), -1);
    v.paste.raster = nullptr;
    EXPECT_EQ(v.Draw(s), -1);
    v.paste.raster = l.store;
    v.paste.orientation = 5;
    EXPECT_EQ(PIL_Paste(nullptr, v.map, &v.paste, 0, &v.display), -1) << "a renderer that fails gives -1";
    EXPECT_EQ(v.paste.orientation, 5);
}



// Each orientation code draws the picture as ImageMagick turns or mirrors it: a quarter
// turn for 1 and 3, a mirror for 4 to 7, never the one for the other.
TEST_F(Paste, OrientationCodesDrawAsImageMagicksTurnsAndMirrors) {
    // A block at the top left corner and a bar along the top from it: no two of the eight
    // forms look alike.
    constexpr int kSide = 40;
    std::string pbm = "P1\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n";
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool ink = (x >= 3 && x < 10 && y >= 3 && y < 10) || (x >= 3 && x < 33 && y >= 3 && y < 5);
            pbm += ink ? "1\n" : "0\n";
        }
    rt::WriteBytes(rt::Path("paste_orient.pbm"), pbm);
    const std::string bw = rt::ToTiff(rt::Path("paste_orient.pbm"), "paste_orient");
    Loaded l(bw);
    ASSERT_NE(l.store, nullptr);
    const char* const forms[8][2] = {{"-rotate", "0"},  {"-rotate", "-90"}, {"-rotate", "180"}, {"-rotate", "90"},
                                     {"-flop", ""},     {"-transpose", ""}, {"-flip", ""},      {"-transverse", ""}};
    std::vector<std::vector<uint32_t>> want;
    for (const auto& f : forms) {
        const std::string out = rt::Path("paste_orient_form.tif");
        std::vector<std::string> argv{"convert", bw, f[0]};
        if (*f[1]) argv.push_back(f[1]);
        argv.push_back(out);
        ASSERT_EQ(rastertest::Run(argv), 0);
        want.push_back(Picture(out));
        ASSERT_EQ(want.back().size(), size_t(kSide) * kSide);
    }
    for (int32_t code = 0; code < 8; ++code) {
        View v(l, kSide, kSide);
        v.paste.orientation = uint8_t(code);
        rt::Surface s(kSide, kSide);
        ASSERT_EQ(v.Draw(s), 0);
        EXPECT_EQ(v.paste.orientation, code);
        // Pixels off from a form moved by (dx, dy); what the move brings in is white.
        auto off = [&](int f, int dx, int dy) {
            int64_t n = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const int fx = x - dx, fy = y - dy;
                    const bool in = fx >= 0 && fx < kSide && fy >= 0 && fy < kSide;
                    n += s.At(x, y) != (in ? want[size_t(f)][size_t(fy) * kSide + fx] : 0xFFFFFFu);
                }
            return n;
        };
        // Exactly in place: a reversed axis lands no pixel toward the origin.
        auto drawn = [&](int f) {
            return off(f, 0, 0) == 0;
        };
        std::string drawnAs = "none of the forms";
        for (int f = 0; f < 8; ++f)
            if (drawn(f)) drawnAs = std::string(forms[f][0]) + " " + forms[f][1];
        EXPECT_TRUE(drawn(code)) << "code " << code << " drawn as " << drawnAs;
    }
}

// A paste turned a quarter either way is the picture as ImageMagick turns it, on the box of
// its rectangle's corners turned about the first; nothing else is drawn. The turn keeps the
// first page unit in place: at 1200 dpi that unit is the first pixel, which stays on the
// anchor; at 200 dpi it is a sixth of the pixel's corner, and the picture lies beside it,
// as a bilevel and a colour paste alike.
TEST_F(Paste, TurnedPastesEqualImageMagicksTurnAtTheirRectangle) {
    const std::string bw = rt::ToTiff(rt::Blobs("paste_turn", kW, kH, 53), "paste_turn");
    const std::string colour = ColourTiff("paste_turn_colour");
    constexpr int kS = 200, kAt = 80;
    struct Case {
        int32_t dpi, angle;
        const char* convert;
        int left, top; // where the turned picture lands
        bool window = true;
    } cases[] = {{1200, 900, "-90", kAt, kAt - kW + 1},  {1200, 2700, "90", kAt - kH + 1, kAt},
                 {1200, -900, "90", kAt - kH + 1, kAt},  {200, 900, "-90", kAt, kAt - kW},
                 {200, 2700, "90", kAt - kH, kAt},       {200, -900, "90", kAt - kH, kAt},
                 // A colour half turn repainted in a window takes the window's corner pixel
                 // from the next row: the whole view only.
                 {200, 1800, "180", kAt - kW, kAt - kH, false}, {1200, 1800, "180", kAt - kW + 1, kAt - kH + 1, false}};
    for (const std::string* file : {&bw, &colour}) {
        Loaded l(*file);
        ASSERT_NE(l.store, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << *file << " dpi " << c.dpi << " angle " << c.angle);
            const std::string turned = rt::Path("paste_turned.tif");
            ASSERT_EQ(rastertest::Run({"convert", *file, "-rotate", c.convert, turned}), 0);
            const std::vector<uint32_t> want = Picture(turned);
            ASSERT_EQ(want.size(), size_t(kW) * kH);
            const bool half = c.angle == 1800;
            const int tw = half ? kW : kH, th = half ? kH : kW;
            View v(l, kW, kH, c.dpi);
            MPL_MoveDISPloc(-kAt, -kAt, v.map);
            v.display.displayWidth = v.display.displayHeight = kS;
            vx::render::SetUpdateRect(&v.display, MPL_Rect{0, kS - 1, 0, kS - 1});
            v.paste.rotation = c.angle;
            v.paste.orientation = 0;
            // The whole view, then a window across the picture's edge.
            for (const MPL_Rect& u : {MPL_Rect{0, kS - 1, 0, kS - 1}, MPL_Rect{40, 99, 60, 109}}) {
                if (!c.window && u.x1 > 0) continue;
                vx::render::SetUpdateRect(&v.display, u);
                rt::Surface s(kS, kS);
                s.Fill(0xFFFFFF);
                ASSERT_EQ(v.Draw(s), 0);
                EXPECT_EQ(v.paste.rotation, c.angle);
                int64_t wrong = 0;
                for (int y = 0; y < kS; ++y)
                    for (int x = 0; x < kS; ++x) {
                        const int tx = x - c.left, ty = y - c.top;
                        const bool in = tx >= 0 && tx < tw && ty >= 0 && ty < th && x >= u.x1 && x <= u.x2 &&
                                        y >= u.y1 && y <= u.y2;
                        wrong += s.At(x, y) != (in ? want[size_t(ty) * tw + tx] : 0xFFFFFFu);
                    }
                EXPECT_EQ(wrong, 0) << "update " << u.x1 << ".." << u.x2 << " " << u.y1 << ".." << u.y2;
            }
        }
        // A bilevel paste whose raster is kept as 8-bit lines is drawn upright, its values
        // read as grey.
        if (file == &bw) {
            const std::string grey = rt::Path("paste_grey.tif");
            ASSERT_EQ(rastertest::Run({"convert", bw, "-type", "Grayscale", "-depth", "8", "-compress", "none", grey}), 0);
            Loaded gl(grey);
            ASSERT_NE(gl.store, nullptr);
            const std::vector<uint32_t> upright = Picture(bw);
            View g(gl);
            SEL_CLOR* two = SEL_CLOR_Alloc(2);
            g.paste.colourTable = two;
            MPL_MoveDISPloc(-kAt, -kAt, g.map);
            vx::render::SetUpdateRect(&g.display, MPL_Rect{0, kS - 1, 0, kS - 1});
            for (int32_t angle : {0, 900}) {
                g.paste.rotation = angle;
                rt::Surface s(kS, kS);
                s.Fill(0xFFFFFF);
                EXPECT_EQ(g.Draw(s), 0);
                int64_t wrong = 0;
                for (int y = 0; y < kS; ++y)
                    for (int x = 0; x < kS; ++x) {
                        const bool in = x >= kAt && x < kAt + kW && y >= kAt && y < kAt + kH;
                        wrong += s.At(x, y) != (in ? upright[size_t(y - kAt) * kW + (x - kAt)] : 0xFFFFFFu);
                    }
                EXPECT_EQ(wrong, 0) << "drawn upright at " << angle;
            }
            EXPECT_EQ(static_cast<Rast*>(OBJ_PrivateDataTrace(gl.store, VX_HERE))->colours, nullptr);
            SEL_CLOR_Free(two);
        }
        // A view without grey shows a turned colour paste bright where every component
        // reaches the threshold, else dark.
        if (file == &colour) {
            const std::string turned = rt::Path("paste_turned.tif");
            ASSERT_EQ(rastertest::Run({"convert", *file, "-rotate", "-90", turned}), 0);
            const std::vector<uint32_t> want = Picture(turned);
            View v(l);
            MPL_MoveDISPloc(-kAt, -kAt, v.map);
            vx::render::SetUpdateRect(&v.display, MPL_Rect{0, kS - 1, 0, kS - 1});
            v.paste.rotation = 900;
            v.display.more[RNDR_DSP_NO_GREY] = 1;
            v.display.greyThreshold = 100;
            rt::Surface s(kS, kS);
            s.Fill(0xFFFFFF);
            ASSERT_EQ(v.Draw(s), 0);
            int64_t wrong = 0, dark = 0;
            for (int y = 0; y < kW; ++y)
                for (int x = 0; x < kH; ++x) {
                    const uint32_t p = want[size_t(y) * kH + x];
                    const bool bright = (p >> 16) >= 100 && ((p >> 8) & 0xFF) >= 100 && (p & 0xFF) >= 100;
                    dark += !bright;
                    wrong += s.At(kAt + x, kAt - kW + 1 + y) != (bright ? 0xFFFFFFu : 0u);
                }
            EXPECT_GT(dark, 0);
            EXPECT_EQ(wrong, 0) << "without grey";
        }
        // Turned and mirrored by a reversed rectangle: the code is back afterwards.
        View v(l);
        MPL_MoveDISPloc(-kAt, -kAt, v.map);
        vx::render::SetUpdateRect(&v.display, MPL_Rect{0, kS - 1, 0, kS - 1});
        std::swap(v.paste.rect.x1, v.paste.rect.x2);
        v.paste.rotation = 450;
        v.paste.orientation = 1;
        rt::Surface s(kS, kS);
        EXPECT_EQ(v.Draw(s), 0);
        EXPECT_EQ(v.paste.orientation, 1);
        // A turned paste wholly outside the update rectangle draws nothing.
        vx::render::SetUpdateRect(&v.display, MPL_Rect{0, 9, 190, 199});
        rt::Surface t(kS, kS);
        EXPECT_EQ(v.Draw(t), 0);
        int64_t drawn = 0;
        for (int y = 0; y < kS; ++y)
            for (int x = 0; x < kS; ++x) drawn += t.At(x, y) != 0x808080u;
        EXPECT_EQ(drawn, 0);
    }
}

// Bilevel pastes paint in the target's text colour; colour pastes reach a metafile as
// device-independent pixels, which play back as the picture.
TEST_F(Paste, BilevelPastesTakeTheTextColourAndColourReachesMetafilesAsPixels) {
    const std::string bw = rt::ToTiff(rt::Blobs("paste_text", kW, kH, 54), "paste_text");
    {
        Loaded l(bw);
        const std::vector<uint32_t> want = Picture(bw);
        View v(l);
        rt::Surface s(kW, kH);
        os::gdi::SetTextColor(s.dc, os::bitmap::RGB(200, 0, 0));
        ASSERT_EQ(v.Draw(s), 0);
        int64_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                wrong += s.At(x, y) != (want[size_t(y) * kW + x] == 0 ? 0xC80000u : 0xFFFFFFu);
        EXPECT_EQ(wrong, 0);
    }
    const std::string colour = ColourTiff("paste_emf");
    Loaded l(colour);
    const std::vector<uint32_t> want = Picture(colour);
    for (const std::string* file : {&colour, &bw}) {
        SCOPED_TRACE(*file);
        Loaded p(*file);
        View v(p);
        os::gdi::HDC mdc = os::metafile::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
        ASSERT_NE(mdc, 0u);
        struct {
            VXHANDLE dc;
            uint32_t word;
        } target{VXHANDLE(mdc), 0};
        EXPECT_EQ(PIL_Paste(&target, v.map, &v.paste, 0, &v.display), 0);
        os::metafile::HENHMETAFILE mf = os::metafile::CloseEnhMetaFile(mdc);
        ASSERT_NE(mf, 0u);
        std::vector<uint8_t> bytes(os::metafile::GetEnhMetaFileBits(mf, 0, nullptr));
        os::metafile::GetEnhMetaFileBits(mf, uint32_t(bytes.size()), bytes.data());
        std::set<uint32_t> types;
        for (size_t at = 0; at + 8 <= bytes.size();) {
            uint32_t type, size;
            memcpy(&type, &bytes[at], 4);
            memcpy(&size, &bytes[at + 4], 4);
            types.insert(type);
            if (size < 8) break;
            at += size;
        }
        constexpr uint32_t kBitBlt = 76, kStretchDIBits = 81;
        EXPECT_EQ(types.count(kStretchDIBits), file == &colour ? 1u : 0u);
        EXPECT_EQ(types.count(kBitBlt), file == &colour ? 0u : 1u);
        if (file == &colour) {
            rt::Surface s(kW, kH);
            const os::gdi::Rect to{0, 0, kW, kH};
            ASSERT_TRUE(os::metafile::PlayEnhMetaFile(s.dc, mf, &to));
            int64_t wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) wrong += s.At(x, y) != want[size_t(y) * kW + x];
            EXPECT_EQ(wrong, 0);
        }
        os::metafile::DeleteEnhMetaFile(mf);
    }
}

// A colour paste with a colour transform shows its pixels as the colour library translates
// them, upright and turned.
TEST_F(Paste, ColourPastesShowTheirTransformsColours) {
    const std::string gs = "/usr/share/color/icc/ghostscript/";
    if (!std::filesystem::exists(gs + "a98.icc")) GTEST_SKIP() << "libgs-common missing";
    ASSERT_EQ(PIL_IsColorMgtAvailable(), 1);
    void* dest = PIL_OpenColorProfileFromFile((gs + "a98.icc").c_str());
    ASSERT_NE(dest, nullptr);
    char in[260];
    snprintf(in, sizeof in, "%ssrgb.icc", gs.c_str());
    void* space = PIL_GetInputColorSpace(2, in, nullptr, 0, nullptr, nullptr, -1, nullptr);
    void* transform = PIL_CreateColorTransform(space, dest, nullptr);
    ASSERT_NE(transform, nullptr);
    const std::string colour = ColourTiff("paste_icm");
    Loaded l(colour);
    std::vector<uint32_t> want = Picture(colour);
    std::vector<uint8_t> bgr, out(want.size() * 3);
    for (uint32_t p : want) bgr.push_back(uint8_t(p)), bgr.push_back(uint8_t(p >> 8)), bgr.push_back(uint8_t(p >> 16));
    ASSERT_EQ(PIL_TranslateColor(transform, bgr.data(), os::icm::BM_RGBTRIPLETS, kW * kH, 1, out.data(),
                                 os::icm::BM_RGBTRIPLETS),
              0);
    int64_t changed = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const uint32_t t = uint32_t(out[i * 3 + 2]) << 16 | uint32_t(out[i * 3 + 1]) << 8 | out[i * 3];
        changed += t != want[i];
        want[i] = t;
    }
    EXPECT_GT(changed, int64_t(want.size()) / 2);
    for (int32_t angle : {0, 900}) {
        SCOPED_TRACE(angle);
        View v(l);
        v.paste.colourTransform = transform;
        v.paste.rotation = angle;
        if (angle) MPL_MoveDISPloc(0, -(kW - 1), v.map); // the turned picture lands at (0, 0)
        vx::render::SetUpdateRect(&v.display, MPL_Rect{0, kW - 1, 0, kW - 1});
        rt::Surface s(kW, kW);
        ASSERT_EQ(v.Draw(s), 0);
        int64_t wrong = 0;
        for (int y = 0; y < (angle ? kW : kH); ++y)
            for (int x = 0; x < (angle ? kH : kW); ++x)
                wrong += s.At(x, y) != (angle ? want[size_t(x) * kW + (kW - 1 - y)] : want[size_t(y) * kW + x]);
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(PIL_DestroyColorTransform(transform), 0);
    EXPECT_EQ(PIL_CloseColorProfile(dest), 0);
    RMM_Free(space);
}

// In a view turned a quarter either way, a paste turned a quarter either way is the
// picture turned by both (upright or half round, as ImageMagick turns it), its first pixel
// on the paste's anchor.
TEST_F(Paste, TurnedPastesInTurnedViewsTurnByBoth) {
    const std::string bw = rt::ToTiff(rt::Blobs("paste_rv", kW, kH, 57), "paste_rv");
    const std::string colour = ColourTiff("paste_rv_colour");
    constexpr int kS = 200;
    for (const std::string* file : {&bw, &colour}) {
        Loaded l(*file);
        ASSERT_NE(l.store, nullptr);
        const std::vector<uint32_t> upright = Picture(*file);
        for (int32_t view : {1, 3})
            for (int32_t angle : {900, -900}) {
                SCOPED_TRACE(testing::Message() << *file << " view " << view << " angle " << angle);
                View v(l);
                MPL_SetMapExact(1.0, 1.0, view, 0, v.map, 4096);
                MPL_Rect c{0, kW - 1, 0, kH - 1}, wk{}, ds{};
                MPL_COMPtoWORK(&c, &wk, v.map);
                MPL_WORKtoDISP(&wk, &ds, v.map);
                MPL_MoveDISPloc(std::min(ds.x1, ds.x2) - 70, std::min(ds.y1, ds.y2) - 70, v.map);
                v.display.rotation = view;
                vx::render::SetUpdateRect(&v.display, MPL_Rect{0, kS - 1, 0, kS - 1});
                v.paste.rotation = angle;
                const MPL_Point first{v.paste.rect.x1, v.paste.rect.y1};
                MPL_Point a{};
                MPL_PT_XWORKtoDISP(&first, &a, v.map);
                // Turned the same way the two make a half turn; else they cancel.
                const bool half = (view == 1) == (angle > 0);
                const int left = half ? a.x - (kW - 1) : a.x, top = half ? a.y - (kH - 1) : a.y;
                rt::Surface s(kS, kS);
                s.Fill(0xFFFFFF);
                ASSERT_EQ(v.Draw(s), 0);
                int64_t wrong = 0;
                for (int y = 0; y < kS; ++y)
                    for (int x = 0; x < kS; ++x) {
                        const int tx = x - left, ty = y - top;
                        const bool in = tx >= 0 && tx < kW && ty >= 0 && ty < kH;
                        const size_t at = half ? size_t(kH - 1 - ty) * kW + size_t(kW - 1 - tx) : size_t(ty) * kW + tx;
                        wrong += s.At(x, y) != (in ? upright[at] : 0xFFFFFFu);
                    }
                EXPECT_EQ(wrong, 0) << "anchor " << a.x << "," << a.y;
            }
    }
}

// A grey picture whose pixels all differ (none 128, the surface's grey, nor near white), as
// an 8-bit TIFF: value 10 + 6 (y w + x).
std::string DistinctGreyTiff(const std::string& name, int w, int h) {
    const std::string pgm = rt::Path(name + ".pgm");
    std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data += char(10 + 6 * (y * w + x));
    rt::WriteBytes(pgm, data);
    const std::string tif = rt::Path(name + ".tif");
    EXPECT_EQ(rastertest::Run({"convert", pgm, "-type", "Grayscale", "-depth", "8", "-compress", "none", tif}), 0);
    return tif;
}

// The source lines display lines `start`, `start` + 1, ... show against the exact mapping of
// `lines` source lines over display coordinates [first, first + count): each display line
// within one line of where the mapping puts it, each source line with its share of display
// lines within one; only the two end lines may fall off the paste's edge.
void ExpectLinesWhereTheyBelong(const std::vector<int>& shown, int start, double first, double count, int lines,
                                const char* what) {
    const auto exact = [&](double p) { return std::clamp(int(std::floor((p - first) * lines / count)), 0, lines - 1); };
    std::vector<int> share(size_t(lines), 0), want(size_t(lines), 0);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int at = start + int(i);
        ++want[size_t(exact(at + 0.5))];
        if (shown[i] < 0 && (i == 0 || i + 1 == shown.size())) continue;
        ASSERT_GE(shown[i], 0) << what << " " << at << " shows no source " << what;
        ++share[size_t(shown[i])];
        EXPECT_GE(shown[i], exact(at + 0.5 - 1)) << what << " " << at;
        EXPECT_LE(shown[i], exact(at + 0.5 + 1)) << what << " " << at;
    }
    for (int k = 0; k < lines; ++k) EXPECT_NEAR(share[size_t(k)], want[size_t(k)], 1) << what << " " << k;
}

// A paste of few lines and pixels scaled up, anywhere on the page (above its origin too, as
// PDF pages place them): every source row and column takes its share of the display within
// one line of the exact mapping; the first row is not rounded off to the work grid.
TEST_F(Paste, ScaledUpSmallPastesShowEveryRowAndColumnWhereItBelongs) {
    struct Case {
        int w, h;
        double unitsPerPixel; // page units a source pixel covers
        double scale;         // display pixels per page unit
        int x0, y0;           // the paste's top left corner on the page
    } cases[] = {
        {4, 4, 2000.0 / 12, 1.0 / 12, 166, -834},  {4, 4, 2000.0 / 12, 1.0 / 12, 1666, -2667},
        {4, 4, 2000.0 / 12, 1.0 / 12, 0, 0},       {4, 4, 1200.0 / 72 * 10, 56.0 / 1200, 0, -1200},
        {3, 5, 97.3, 0.15, -401, 77},              {2, 3, 50.0, 0.3, 13, -151},
        {5, 2, 70.0, 0.1, -7, -1003},              {1, 4, 120.0, 0.125, 31, -490},
        {6, 6, 33.3, 0.21, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x0 << "," << c.y0 << " scale "
                                        << c.unitsPerPixel * c.scale);
        Loaded l(DistinctGreyTiff("paste_small", c.w, c.h));
        ASSERT_NE(l.store, nullptr);
        View v(l);
        ASSERT_EQ(MPL_SetMapExact(c.scale, 1.0, 0, 0, v.map, 4096), 0);
        v.display.scale = c.scale;
        // Work units are page units here: the paste's rectangle holds its first and last unit.
        const int32_t x1 = c.x0 + int32_t(std::lround(c.w * c.unitsPerPixel)) - 1;
        const int32_t y1 = c.y0 + int32_t(std::lround(c.h * c.unitsPerPixel)) - 1;
        const MPL_Rect wk{c.x0, x1, c.y0, y1};
        MPL_Rect xw{}, ds{};
        MPL_WORKtoXWORK(&wk, &xw);
        v.paste.rect = EEL_MER{xw.x1, xw.x2, xw.y1, xw.y2};
        MPL_WORKtoDISP(&wk, &ds, v.map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2) - 5, std::min(ds.y1, ds.y2) - 5, v.map);
        // Where page 0 lands on the display: the exact box follows from it.
        const MPL_Rect zero{0, 0, 0, 0};
        MPL_Rect o{};
        MPL_WORKtoDISP(&zero, &o, v.map);
        const double left = c.x0 * c.scale + o.x1, top = c.y0 * c.scale + o.y1;
        const double across = (x1 + 1 - c.x0) * c.scale, down = (y1 + 1 - c.y0) * c.scale;
        const int sw = int(across) + 12, sh = int(down) + 12;
        v.display.displayWidth = sw, v.display.displayHeight = sh;
        vx::render::SetUpdateRect(&v.display, MPL_Rect{0, sw - 1, 0, sh - 1});
        rt::Surface s(sw, sh);
        ASSERT_EQ(v.Draw(s), 0);
        // The source pixel a display pixel shows, -1 for none.
        const auto source = [&](int x, int y) {
            const int g = int(s.At(x, y) & 0xFF) - 10;
            return g >= 0 && g % 6 == 0 && g / 6 < c.w * c.h ? g / 6 : -1;
        };
        // The display lines whose centres lie in the exact box.
        std::vector<int> rows, columns;
        const int midX = int(left + across / 2), midY = int(top + down / 2);
        const int firstRow = int(std::ceil(top - 0.5)), firstColumn = int(std::ceil(left - 0.5));
        for (int y = firstRow; y + 0.5 < top + down; ++y)
            rows.push_back(source(midX, y) < 0 ? -1 : source(midX, y) / c.w);
        for (int x = firstColumn; x + 0.5 < left + across; ++x)
            columns.push_back(source(x, midY) < 0 ? -1 : source(x, midY) % c.w);
        ExpectLinesWhereTheyBelong(rows, firstRow, top, down, c.h, "row");
        ExpectLinesWhereTheyBelong(columns, firstColumn, left, across, c.w, "column");
    }
}

} // namespace
