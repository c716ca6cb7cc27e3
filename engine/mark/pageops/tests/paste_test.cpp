// Paste drawing: bilevel and colour pastes drawn into a memory context holding a pattern,
// against the composite each raster operation makes of the pattern and the picture; the
// operation table, mirrored pastes, the update rectangle, refusals, point turning and the
// bilevel reduction of colour bitmaps.
#include "raster/render/tests/render_fixture.h"

#include "pageops_testutil.h"
#include "pil_paste.h"
#include "vx/pil.h"
#include "vx/stubs.h"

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

// The view: the page at one display pixel per raster pixel, the paste over the raster.
struct View {
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP display{};
    EEL_PASTE paste{};
    View(const Loaded& l) {
        MPL_SetElemMap(1200, 1200, 0, 0, map);
        MPL_SetCOMPloc(0, 0, kW, kH, map);
        MPL_SetMapExact(1.0, 1.0, 0, 0, map, 4096);
        MPL_SetDISPsize(kW, kH, map);
        // The paste holds the first and the last unit of the raster, as an element's
        // rectangle does.
        MPL_Rect c{0, kW - 1, 0, kH - 1}, wk{}, xw{}, ds{};
        MPL_COMPtoWORK(&c, &wk, map);
        MPL_WORKtoDISP(&wk, &ds, map);
        MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
        MPL_WORKtoXWORK(&wk, &xw);
        display.scale = display.aspect = 1.0;
        display.displayWidth = kW, display.displayHeight = kH;
        vx::render::SetUpdateRect(&display, MPL_Rect{0, kW - 1, 0, kH - 1});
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
    case 0xCC0020: return src;
    case 0x330008: return ~src & 0xFFFFFF;
    case 0xEE0086: return src | dst;
    case 0x8800C6: return src & dst;
    case 0xBB0226: return (~src | dst) & 0xFFFFFF;
    default: return 0xDEAD;
    }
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
    const std::string ppm = rt::Path("paste_colour.ppm");
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) data += char(x * 4), data += char(y * 5), data += char((x ^ y) * 3);
    rt::WriteBytes(ppm, data);
    const std::string colour = rt::Path("paste_colour.tif");
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "TrueColor", "-depth", "8", colour}), 0);
    struct Case {
        int32_t mode, transparency, colourMode, invert;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 0x2001, 0}, {1, 0, 0x4001, 0}, {0, 0, 0x4009, 0},
                 {2, 0, 0, 0}};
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

} // namespace
