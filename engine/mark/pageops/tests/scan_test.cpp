// Scans through the stand-in scanner driver: a G4 scan written undecoded, raw and CTX scans
// against the PBM they came from, doubled ones against netpbm's pamenlarge, an open-length
// scan, the live view's bands, changes from inside a read, and a driver failure; colour
// previews on true-colour and palette screens, the live view moved mid-scan, and overviews
// at unequal resolutions and of an open length.
#include "raster/render/tests/render_fixture.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "os/bitmap.h"
#include "os/clock.h"
#include "os/gdi.h"
#include "os/module.h"
#include "os/window.h"
#include "os/scanner.h"
#include "pageops_testutil.h"
#include "pil_scan.h"

namespace {

namespace rt = rendertest;
using marktest::Bytes;

using ScanFn = decltype(&iPIL_ScanISD);
using ModifyFn = decltype(&iPIL_ScanISDModify);

template <class F>
F Entry(const char* name) {
    return reinterpret_cast<F>(os::module::GetProcAddress(os::module::GetModuleHandle("VX2_mark"), name));
}

Bytes Strip(const std::string& tif) {
    int status = -1;
    std::istringstream in(marktest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/tiff_strips.py " + tif,
                                          &status));
    int w, h, ph;
    in >> w >> h >> ph;
    Bytes all, hex;
    while (in >> hex)
        for (size_t i = 0; i + 1 < hex.size(); i += 2) all.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return all;
}

struct Scanner {
    ScanFn scan = nullptr;
    ModifyFn modify = nullptr;
    SEL_CLOR* colours = SEL_CLOR_Alloc(2);
    bool framed = false;
    Scanner() {
        PIL_IsColorMgtAvailable(); // binds the library
        scan = Entry<ScanFn>("iPIL_ScanISD");
        modify = Entry<ModifyFn>("iPIL_ScanISDModify");
        colours->bits = colours->allocBits = 1;
    }
    ~Scanner() {
        SEL_CLOR_Free(colours);
        os::scanner::Reset();
    }
    // The processing a scan may ask for: a turn, cleaning and the skew measurement.
    int32_t Process(const std::string& data, int32_t lines, int32_t pixels, OBJ_Object** store, double angle,
                    int32_t cleaning, double* skew) {
        os::scanner::Setup s;
        s.file = data;
        s.bufferSize = 700;
        EXPECT_TRUE(os::scanner::Load(s));
        return scan(nullptr, nullptr, store, lines, pixels, 0, 11, colours, nullptr, 200, 200, 0, nullptr, 0, 0, 0, 0,
                    0, cleaning, skew, angle, 1.0, 1.0, VXLPARAM(os::scanner::ReadWord()),
                    VXLPARAM(os::scanner::StartWord()), VXLPARAM(os::scanner::CloseWord()));
    }
    int32_t Run(const std::string& data, int32_t code, int32_t lines, int32_t pixels, OBJ_Object** store,
                int32_t format = 0, const char* file = nullptr, double factor = 1.0, int32_t buffer = 512,
                int32_t failAfter = -1, std::function<void(int32_t)> hook = nullptr, int32_t lineBuffer = 0) {
        os::scanner::Setup s;
        s.file = data;
        s.bufferSize = buffer;
        s.failAfter = failAfter;
        s.hook = std::move(hook);
        s.hookAt = s.hook ? 1 : -1;
        s.framed = framed;
        EXPECT_TRUE(os::scanner::Load(s));
        return scan(nullptr, nullptr, store, lines, pixels, lineBuffer, code, colours, nullptr, 200, 200, format, file,
                    0, 0, 0, 0, 0, 0, nullptr, 0.0, factor, factor, VXLPARAM(os::scanner::ReadWord()),
                    VXLPARAM(os::scanner::StartWord()), VXLPARAM(os::scanner::CloseWord()));
    }
};

class Scan : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        if (!rt::HaveConvert() || !marktest::Have("tiffcp") || !marktest::Have("pamenlarge"))
            GTEST_SKIP() << "ImageMagick, libtiff tools or netpbm missing";
    }
};

// The PBM's packed rows: raw one-bit scanner data.
std::string RawOf(const std::string& pbm, const std::string& name) {
    const markkit::Page p = markkit::ReadPbm(pbm);
    const std::string out = rt::Path(name);
    marktest::WriteFile(out, Bytes(reinterpret_cast<const char*>(p.bits.data()), p.bits.size()));
    return out;
}

TEST_F(Scan, G4ToAG4FileIsTheDriversDataAndRawScansArePages) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 517, H = 133;
    const std::string pbm = rt::Blobs("scan_page", W, H, 8);
    const std::string g4tif = rt::Path("scan_g4.tif");
    ASSERT_EQ(rastertest::Run({"convert", pbm, "-compress", "Group4", "-define", "tiff:rows-per-strip=100000", g4tif}), 0);
    const Bytes g4 = Strip(g4tif);
    ASSERT_FALSE(g4.empty());
    const std::string data = rt::Path("scan_g4.bin");
    marktest::WriteFile(data, g4);
    // The scan replaces an older file whole, in its folder, keeping its permissions.
    const std::string folder = rt::Path("scan_out_dir");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/scan_out.tif";
    marktest::WriteFile(out, "an older page");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(s.Run(data, 4, H, W, nullptr, 0x0304, out.c_str()), 0);
    EXPECT_EQ(Strip(out), g4);
    struct stat st{};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    EXPECT_EQ(os::scanner::Count().starts, 1);
    EXPECT_EQ(os::scanner::Count().closes, 1);

    // The same data decoded into a store.
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.Run(data, 4, H, W, &store), 0);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(pbm)));
    pagetest::Destroy(store);

    // Raw one-bit lines, and at half resolution doubled as pamenlarge 2 does.
    store = nullptr;
    ASSERT_EQ(s.Run(RawOf(pbm, "scan_raw.bin"), 11, H, W, &store), 0);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(pbm)));
    pagetest::Destroy(store);
    const std::string big = rt::Path("scan_big.pbm");
    marktest::Shell("pamenlarge 2 " + pbm + " > " + big);
    store = nullptr;
    ASSERT_EQ(s.Run(RawOf(pbm, "scan_raw.bin"), 11, 2 * H, 2 * W, &store, 0, nullptr, 2.0), 0);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(big)));
    pagetest::Destroy(store);
}

// Raw 8-bit grey and 24-bit colour lines: the store's lines are the scanner's bytes.
TEST_F(Scan, RawGreyAndColourScansKeepTheirBytes) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 45, H = 12;
    Bytes grey, colour;
    for (int i = 0; i < W * H; ++i) grey.push_back(char((i * 37) & 0xFF));
    for (int i = 0; i < W * H * 3; ++i) colour.push_back(char((i * 11) & 0xFF));
    const std::string g = rt::Path("scan_grey.bin"), c = rt::Path("scan_colour.bin");
    marktest::WriteFile(g, grey);
    marktest::WriteFile(c, colour);
    SEL_CLOR_Free(s.colours);
    s.colours = SEL_CLOR_Alloc(256);
    s.colours->bits = s.colours->allocBits = 8;
    s.colours->greyKind = 1;
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.Run(g, 11, H, W, &store), 0);
    ASSERT_NE(store, nullptr);
    std::vector<Bytes> lines;
    {
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        marktest::Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
        int32_t form = -1, n = 0, w = 0;
        ASSERT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr), 0);
        EXPECT_EQ(form, TRL_8BIT);
        ASSERT_EQ(ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, form), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        lines = marktest::Flat(sink);
    }
    ASSERT_EQ(lines.size(), size_t(H));
    for (int y = 0; y < H; ++y) EXPECT_EQ(lines[size_t(y)], grey.substr(size_t(y) * W, W)) << y;
    pagetest::Destroy(store);

    s.colours->bits = s.colours->allocBits = 24;
    s.colours->greyKind = 0;
    store = nullptr;
    ASSERT_EQ(s.Run(c, 11, H, W, &store), 0);
    ASSERT_NE(store, nullptr);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    EXPECT_EQ(r->planes, 3);
    pagetest::Destroy(store);
}

TEST_F(Scan, CtxScanIsThePageAndOpenLengthCountsTheLines) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 301, H = 77;
    // A text page of the kit, as the decoder's own tests use.
    const std::string pbm = rt::Path("scan_ctx.pbm");
    int status = -1;
    marktest::Shell(markkit::Python() + "text " + pbm + " " + std::to_string(W) + " " + std::to_string(H) + " 2 3", &status);
    ASSERT_EQ(status, 0);
    const std::string data = rt::Path("scan_ctx.bin");
    marktest::Shell("/usr/bin/python3 " + markkit::KitDir() + "/scan_encoder.py ctx " + pbm + " " + data + " 3", &status);
    ASSERT_EQ(status, 0);
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.Run(data, 44, H, W, &store), 0);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(pbm)));
    pagetest::Destroy(store);

    // VRLE: run-coded and raw lines mixed, in the buffers the encoder cut.
    const std::string drawing = rt::Path("scan_vrle.pbm");
    marktest::Shell(markkit::Python() + "drawing " + drawing + " 401 90 5", &status);
    ASSERT_EQ(status, 0);
    const std::string vrle = rt::Path("scan_vrle.bin");
    marktest::Shell("/usr/bin/python3 " + markkit::KitDir() + "/scan_encoder.py vrle " + drawing + " " + vrle + " 0 40 700 3",
                    &status);
    ASSERT_EQ(status, 0);
    s.framed = true;
    store = nullptr;
    ASSERT_EQ(s.Run(vrle, 49, 90, 401, &store), 0);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(drawing)));
    pagetest::Destroy(store);
    s.framed = false;

    store = nullptr;
    ASSERT_EQ(s.Run(RawOf(pbm, "scan_open.bin"), 11, INT_MAX, W, &store), 0);
    ASSERT_NE(store, nullptr);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    EXPECT_EQ(r->length, H);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(pbm)));
    pagetest::Destroy(store);
}

// The 8-bit lines of a store.
std::vector<Bytes> GreyLines(OBJ_Object* store) {
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    marktest::Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = -1, n = 0, w = 0;
    EXPECT_EQ(TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr), 0);
    EXPECT_EQ(form, TRL_8BIT);
    EXPECT_EQ(ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, form), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    return marktest::Flat(sink);
}

// Rows holding black between two columns.
int32_t InkRows(const markkit::Page& p, int32_t x1, int32_t x2) {
    int32_t rows = 0;
    for (int32_t y = 0; y < p.lines; ++y) {
        bool ink = false;
        for (int32_t x = x1; x <= x2 && !ink; ++x) ink = p.Black(x, y);
        rows += ink;
    }
    return rows;
}

// A skewed bilevel page: the scan measures its skew, and a scan turned by that angle and
// cleaned comes out straight, of the scan's size, without the specks.
TEST_F(Scan, BilevelScansMeasureTheSkewTurnAndClean) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 400, H = 220;
    markkit::Page page = pagetest::Blank(W, H);
    const double slope = std::tan(2.0 * 3.14159265358979 / 180);
    for (int k = 0; k < 5; ++k)
        for (int x = 20; x < 380; ++x)
            for (int t = 0; t < 4; ++t) pagetest::Set(page, x, 40 + 32 * k + t - int(x * slope));
    for (int i = 0; i < 12; ++i) pagetest::Set(page, 7 + 31 * i, 212 - (i % 3));
    const std::string data = rt::Path("scan_skew.bin");
    marktest::WriteFile(data, Bytes(reinterpret_cast<const char*>(page.bits.data()), page.bits.size()));
    EXPECT_GT(InkRows(page, 50, 350), 60);

    double angle = 99;
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.Process(data, H, W, &store, 0.0, 0, &angle), 0);
    EXPECT_NEAR(std::fabs(angle), 2.0, 0.3) << angle;
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), page));
    pagetest::Destroy(store);

    store = nullptr;
    ASSERT_EQ(s.Process(data, H, W, &store, angle, 2, nullptr), 0);
    ASSERT_NE(store, nullptr);
    const markkit::Page got = pagetest::PageOf(store);
    pagetest::Destroy(store);
    EXPECT_EQ(got.width, W);
    EXPECT_EQ(got.lines, H);
    EXPECT_LE(InkRows(got, 50, 350), 5 * 7);
    // The specks along the bottom are gone.
    int64_t low = 0;
    for (int32_t y = 205; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) low += got.Black(x, y);
    EXPECT_EQ(low, 0);
}

// Grey scans turn by shearing: a band sloping either way comes out level where its left end
// was, of the scan's size; cleaning softens the edges.
TEST_F(Scan, GreyScansTurnByShearingAndClean) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    SEL_CLOR_Free(s.colours);
    s.colours = SEL_CLOR_Alloc(256);
    s.colours->bits = s.colours->allocBits = 8;
    s.colours->greyKind = 1;
    constexpr int W = 300, H = 120, Top = 50;
    for (double deg : {3.0, -3.0}) {
        const double slope = std::tan(deg * 3.14159265358979 / 180);
        Bytes grey(size_t(W) * H, char(255));
        // Rising to the right for a positive turn, falling for a negative one.
        for (int x = 0; x < W; ++x)
            for (int t = 0; t < 5; ++t) {
                const int y = Top + t - int(std::lround(x * slope));
                if (y >= 0 && y < H) grey[size_t(y) * W + size_t(x)] = 0;
            }
        const std::string data = rt::Path("scan_shear.bin");
        marktest::WriteFile(data, grey);
        OBJ_Object* store = nullptr;
        ASSERT_EQ(s.Process(data, H, W, &store, deg, 0, nullptr), 0) << deg;
        ASSERT_NE(store, nullptr);
        const std::vector<Bytes> lines = GreyLines(store);
        pagetest::Destroy(store);
        ASSERT_EQ(lines.size(), size_t(H)) << deg;
        int32_t first = H, last = -1;
        for (int32_t y = 0; y < H; ++y) {
            ASSERT_EQ(lines[size_t(y)].size(), size_t(W));
            for (int32_t x = 10; x < W - 10; ++x)
                if (uint8_t(lines[size_t(y)][size_t(x)]) < 128) first = std::min(first, y), last = std::max(last, y);
        }
        EXPECT_LE(last - first + 1, 5 + 3) << deg;
        EXPECT_NEAR(first, Top, 3) << deg;
    }
    // A box filter at the cleaning level leaves greys between black and white at the edges.
    Bytes grey(size_t(W) * H, char(255));
    for (int y = 40; y < 80; ++y)
        for (int x = 100; x < 200; ++x) grey[size_t(y) * W + size_t(x)] = 0;
    const std::string data = rt::Path("scan_clean.bin");
    marktest::WriteFile(data, grey);
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.Process(data, H, W, &store, 0.0, 3, nullptr), 0);
    ASSERT_NE(store, nullptr);
    const std::vector<Bytes> lines = GreyLines(store);
    pagetest::Destroy(store);
    ASSERT_EQ(lines.size(), size_t(H));
    int32_t between = 0;
    for (const Bytes& l : lines)
        for (char c : l) between += uint8_t(c) > 0 && uint8_t(c) < 255;
    EXPECT_GT(between, 100);
    EXPECT_EQ(uint8_t(lines[60][150]), 0);
    EXPECT_GE(uint8_t(lines[10][10]), 250);
}

// A preview window of the given client size, white.
struct PreviewWindow {
    os::window::HWND hwnd;
    VXLPARAM record[2] = {0, 0};
    int32_t w, h;
    PreviewWindow(int32_t cw, int32_t ch) : w(cw), h(ch) {
        os::window::RegisterClass("ScanPreviewTest", nullptr);
        hwnd = os::window::CreateWindow("ScanPreviewTest", "scan", 0, 0, os::window::Rect{0, 0, cw, ch}, true);
        record[1] = VXLPARAM(hwnd);
        os::gdi::HDC dc = os::gdi::GetDC(hwnd);
        os::gdi::PatBlt(dc, 0, 0, cw, ch, os::gdi::WHITENESS);
        os::gdi::ReleaseDC(hwnd, dc);
    }
    ~PreviewWindow() { os::window::DestroyWindow(hwnd); }
    // Dark pixels inside and outside a rectangle of the client area.
    std::pair<int32_t, int32_t> Dark(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        os::gdi::HDC dc = os::gdi::GetDC(hwnd);
        int32_t in = 0, out = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((os::gdi::GetPixel(dc, x, y) & 0xFF) < 128) (x >= x1 && x <= x2 && y >= y1 && y <= y2 ? in : out)++;
        os::gdi::ReleaseDC(hwnd, dc);
        return {in, out};
    }
};

// Previews paint the scan into their windows as it arrives, inside their margins; the
// scan's store is the page all the same.
TEST_F(Scan, PreviewsPaintTheScanInsideTheirMargins) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    os::clock::UseVirtualClock(1000);
    constexpr int W = 300, H = 200;
    const std::string pbm = rt::Blobs("scan_preview", W, H, 12);
    const std::string data = RawOf(pbm, "scan_preview.bin");
    PreviewWindow live(130, 96), overview(119, 99);
    os::scanner::Setup setup;
    setup.file = data;
    setup.bufferSize = W / 8 * 4;
    // The painters wait a second before they draw: the scanner is slow.
    setup.hookAt = 0;
    setup.hook = [](int32_t) { os::clock::Advance(400); };
    ASSERT_TRUE(os::scanner::Load(setup));
    OBJ_Object* store = nullptr;
    ASSERT_EQ(s.scan(live.record, overview.record, &store, H, W, 0, 11, s.colours, nullptr, 200, 200, 0, nullptr, 0, 0,
                     0, 0, 0, 0, nullptr, 0.0, 1.0, 1.0, VXLPARAM(os::scanner::ReadWord()),
                     VXLPARAM(os::scanner::StartWord()), VXLPARAM(os::scanner::CloseWord())),
              0);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(store), markkit::ReadPbm(pbm)));
    pagetest::Destroy(store);
    // The live view fills the window less 6 pixels each side; the overview fits 300 x 200
    // into 100 x 80 from (6, 6): 100 x 67.
    const auto [liveIn, liveOut] = live.Dark(6, 6, 130 - 7, 96 - 7);
    EXPECT_GT(liveIn, 0);
    EXPECT_EQ(liveOut, 0);
    const auto [overIn, overOut] = overview.Dark(6, 6, 6 + 99, 6 + 66);
    EXPECT_GT(overIn, 0);
    EXPECT_EQ(overOut, 0);

    // Grey lines whose palette is no grey ramp get no live view, but an overview.
    SEL_CLOR_Free(s.colours);
    s.colours = SEL_CLOR_Alloc(256);
    s.colours->bits = s.colours->allocBits = 8;
    s.colours->greyKind = 1;
    SEL_CLOR* palette = SEL_CLOR_Alloc(256);
    palette->greyKind = 0;
    const markkit::Page src = markkit::ReadPbm(pbm);
    Bytes grey(size_t(W) * H, char(255));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (src.Black(x, y)) grey[size_t(y) * W + size_t(x)] = 0;
    const std::string greyData = rt::Path("scan_preview_grey.bin");
    marktest::WriteFile(greyData, grey);
    PreviewWindow live8(130, 96), overview8(119, 99);
    setup.file = greyData;
    setup.bufferSize = W * 4;
    ASSERT_TRUE(os::scanner::Load(setup));
    store = nullptr;
    ASSERT_EQ(s.scan(live8.record, overview8.record, &store, H, W, 0, 11, s.colours, palette, 200, 200, 0, nullptr, 0,
                     0, 0, 0, 0, 0, nullptr, 0.0, 1.0, 1.0, VXLPARAM(os::scanner::ReadWord()),
                     VXLPARAM(os::scanner::StartWord()), VXLPARAM(os::scanner::CloseWord())),
              0);
    SEL_CLOR_Free(palette);
    ASSERT_NE(store, nullptr);
    pagetest::Destroy(store);
    EXPECT_EQ(live8.Dark(0, 0, 129, 95).first, 0);
    const auto [in8, out8] = overview8.Dark(6, 6, 6 + 99, 6 + 66);
    EXPECT_GT(in8, 0);
    EXPECT_EQ(out8, 0);
}

TEST_F(Scan, ChangesRunOnlyWhileAScanRunsAndAFailureGivesThePumpsError) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    for (int32_t h : {306, 20, 906}) EXPECT_EQ(vx::mark::pil_ScanLiveBand(h), h == 306 ? 30 : h == 20 ? 5 : 50);
    constexpr int W = 64, H = 40;
    const std::string pbm = rt::Blobs("scan_mod", W, H, 2);
    int32_t inner = 99, changed = 99, position = -5;
    OBJ_Object* store = nullptr;
    const int32_t r = s.Run(RawOf(pbm, "scan_mod.bin"), 11, H, W, &store, 0, nullptr, 1.0, 64, -1,
                            [&](int32_t at) {
                                if (at != 1) return;
                                OBJ_Object* other = nullptr;
                                inner = s.scan(nullptr, nullptr, &other, H, W, 0, 11, s.colours, nullptr, 200, 200, 0,
                                               nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0.0, 1.0, 1.0,
                                               VXLPARAM(os::scanner::ReadWord()), 0, 0);
                                changed = s.modify(10, 0, 0, 0.0, 2, 0, &position);
                            },
                            16);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(inner, -1);
    EXPECT_EQ(changed, 0);
    EXPECT_GE(position, 0);
    pagetest::Destroy(store);
    // After the scan a change finds nothing to change.
    EXPECT_EQ(s.modify(3, 0, 0, 0.0, 1, 1, &position), 0);

    // A driver failure mid-scan leaves the older file as it was, and makes none where there
    // was none; nothing is left beside them.
    const std::string folder = rt::Path("scan_fail_dir");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/scan_fail.tif", fresh = folder + "/scan_new.tif";
    marktest::WriteFile(out, "an older page");
    for (const std::string& target : {out, fresh}) {
        store = nullptr;
        const int32_t failed = s.Run(RawOf(pbm, "scan_fail.bin"), 11, H, W, &store, 0x0304, target.c_str(), 1.0, 32, 3);
        EXPECT_LT(failed, 0);
        EXPECT_NE(failed, -1);
        EXPECT_EQ(os::scanner::Count().closes, 1);
        pagetest::Destroy(store);
    }
    EXPECT_EQ(marktest::ReadFile(out), "an older page");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // The same scan without the failure writes the page.
    ASSERT_EQ(s.Run(RawOf(pbm, "scan_fail.bin"), 11, H, W, nullptr, 0x0304, fresh.c_str(), 1.0, 32), 0);
    ASSERT_EQ(rastertest::Run({"tiffinfo", fresh}), 0);
    const std::string back = rt::Path("scan_back.pbm");
    ASSERT_EQ(rastertest::Run({"convert", fresh, back}), 0);
    EXPECT_TRUE(pagetest::Same(markkit::ReadPbm(back), markkit::ReadPbm(pbm)));
    EXPECT_EQ(s.Run(RawOf(pbm, "scan_bad.bin"), 12, H, W, &store), -1);
}

// A preview window's pixel as red, green and blue.
struct Rgb {
    int r, g, b;
};
Rgb PixelOf(const PreviewWindow& w, int32_t x, int32_t y) {
    os::gdi::HDC dc = os::gdi::GetDC(w.hwnd);
    const uint32_t c = os::gdi::GetPixel(dc, x, y);
    os::gdi::ReleaseDC(w.hwnd, dc);
    return Rgb{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

// Runs a scan of the loaded data into a store with both previews, the painters' wait
// passed at every read.
int32_t PreviewScan(Scanner& s, PreviewWindow* live, PreviewWindow* overview, int32_t lines, int32_t pixels,
                    int32_t xres, int32_t yres, const std::string& data, int32_t buffer,
                    std::function<void(int32_t)> atRead = nullptr, int32_t* storeLines = nullptr) {
    os::clock::UseVirtualClock(1000);
    os::scanner::Setup setup;
    setup.file = data;
    setup.bufferSize = buffer;
    setup.hookAt = 0;
    setup.hook = [atRead](int32_t read) {
        os::clock::Advance(400);
        if (atRead) atRead(read);
    };
    EXPECT_TRUE(os::scanner::Load(setup));
    OBJ_Object* store = nullptr;
    const int32_t r = s.scan(live ? live->record : nullptr, overview ? overview->record : nullptr, &store, lines,
                             pixels, 0, 11, s.colours, nullptr, xres, yres, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0.0,
                             1.0, 1.0, VXLPARAM(os::scanner::ReadWord()), VXLPARAM(os::scanner::StartWord()),
                             VXLPARAM(os::scanner::CloseWord()));
    if (storeLines) *storeLines = store ? static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE))->length : -1;
    pagetest::Destroy(store);
    return r;
}

// Colour previews paint the scan's colours on a true-colour screen; a screen of 8 bits
// shows them through the engine's default palette, a colour it does not hold diffused.
TEST_F(Scan, ColourPreviewsOnTrueColourAndPaletteScreens) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    SEL_CLOR_Free(s.colours);
    s.colours = SEL_CLOR_Alloc(256);
    s.colours->bits = s.colours->allocBits = 24;
    constexpr int W = 120, H = 60;
    // Red and blue halves over a flat colour no palette holds.
    Bytes rgb;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgb c = y >= 30 ? Rgb{100, 150, 200} : x < W / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
            rgb += char(c.r), rgb += char(c.g), rgb += char(c.b);
        }
    const std::string data = rt::Path("scan_colour_preview.bin");
    marktest::WriteFile(data, rgb);
    SEL_CLOR* cube = SEL_CLOR_Alloc(256);
    SEL_CLOR_SetDefault(cube, SEL_CLOR_DEFAULT_STOCK_CUBE);
    auto inCube = [&](const Rgb& c) {
        for (int32_t i = 0; i < cube->coloursUsed; ++i) {
            const SEL_CLOR_Entry& e = cube->entries[i];
            if (e.red == c.r && e.green == c.g && e.blue == c.b) return true;
        }
        return false;
    };
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "8-bit screen" : "true colour");
        if (palette) {
            os::bitmap::PaletteEntry screen[256];
            for (int32_t i = 0; i < cube->coloursUsed && i < 256; ++i)
                screen[i] = {cube->entries[i].red, cube->entries[i].green, cube->entries[i].blue, 0};
            os::bitmap::SetScreenFormat(8, screen, uint32_t(std::min(cube->coloursUsed, 256)));
        }
        PreviewWindow live(130, 96), overview(119, 99);
        EXPECT_EQ(PreviewScan(s, &live, &overview, H, W, 200, 200, data, W * 3 * 4), 0);
        // The live view shows the page from (6, 6); the overview fits it into 100 x 50.
        struct View {
            const PreviewWindow* window;
            double sx, sy;
        };
        for (const View& v : {View{&live, 1.0, 1.0}, View{&overview, 100.0 / W, 50.0 / H}}) {
            auto at = [&v](int x, int y) { return PixelOf(*v.window, 6 + int(x * v.sx), 6 + int(y * v.sy)); };
            const Rgb red = at(10, 10), blue = at(100, 10);
            EXPECT_TRUE(red.r == 255 && red.g == 0 && red.b == 0) << red.r << " " << red.g << " " << red.b;
            EXPECT_TRUE(blue.r == 0 && blue.g == 0 && blue.b == 255) << blue.r << " " << blue.g << " " << blue.b;
            // The flat part: its own colour, or palette colours that average to it.
            std::set<uint32_t> seen;
            double mean[3] = {0, 0, 0};
            int n = 0;
            bool onlyCube = true;
            for (int y = 36; y < 56; ++y)
                for (int x = 4; x < 96; ++x) {
                    const Rgb c = at(x, y);
                    seen.insert(uint32_t(c.r << 16 | c.g << 8 | c.b));
                    mean[0] += c.r, mean[1] += c.g, mean[2] += c.b;
                    onlyCube = onlyCube && inCube(c);
                    ++n;
                }
            if (!palette) {
                EXPECT_EQ(seen, (std::set<uint32_t>{100u << 16 | 150u << 8 | 200u}));
            } else {
                EXPECT_TRUE(onlyCube) << "a colour of no palette entry";
                EXPECT_GE(seen.size(), 2u) << "diffused";
                EXPECT_NEAR(mean[0] / n, 100, 16);
                EXPECT_NEAR(mean[1] / n, 150, 16);
                EXPECT_NEAR(mean[2] / n, 200, 16);
            }
        }
        os::bitmap::SetScreenFormat(32, nullptr, 0);
    }
    SEL_CLOR_Free(cube);
}

// Moving the live view during a scan shows the columns from the new first column on, for
// bilevel and 8-bit lines alike.
TEST_F(Scan, MovingTheLiveViewShiftsItsColumns) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 300, H = 60;
    const std::string pbm = rt::Blobs("scan_move", W, H, 9);
    const markkit::Page src = markkit::ReadPbm(pbm);
    Bytes grey(size_t(W) * H, char(255));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (src.Black(x, y)) grey[size_t(y) * W + size_t(x)] = 0;
    const std::string greyData = rt::Path("scan_move_grey.bin");
    marktest::WriteFile(greyData, grey);
    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-bit" : "bilevel");
        SEL_CLOR_Free(s.colours);
        s.colours = SEL_CLOR_Alloc(256);
        s.colours->bits = s.colours->allocBits = eight ? 8 : 1;
        s.colours->greyKind = eight ? 1 : 0;
        PreviewWindow live(130, 96);
        int32_t moved = -1;
        // Moved at the first read, before any line is painted.
        const std::string data = eight ? greyData : RawOf(pbm, "scan_move.bin");
        EXPECT_EQ(PreviewScan(s, &live, nullptr, H, W, 200, 200, data, eight ? W * 4 : W / 8 * 4,
                              [&](int32_t read) {
                                  if (read == 0) moved = s.modify(150, 0, 0, 0.0, 1, 0, nullptr);
                              }),
                  0);
        EXPECT_EQ(moved, 0);
        int32_t differ = 0, ink = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < 118; ++x) {
                const bool dark = PixelOf(live, 6 + x, 6 + y).r < 128;
                differ += dark != src.Black(150 + x, y);
                ink += dark;
            }
        EXPECT_GT(ink, 0);
        EXPECT_EQ(differ, 0);
    }
}

// The overview keeps a page's proportions at unequal resolutions, and a scan of open length
// is fitted by its width.
TEST_F(Scan, OverviewOfUnequalResolutionsAndOfAnOpenLength) {
    Scanner s;
    ASSERT_NE(s.scan, nullptr);
    constexpr int W = 200, H = 40;
    // Black all over: the painted rectangle is the page's picture.
    const std::string pbm = rt::Path("scan_overview.pbm");
    ASSERT_EQ(rastertest::Run({"convert", "-size", std::to_string(W) + "x" + std::to_string(H), "xc:black", pbm}), 0);
    const std::string data = RawOf(pbm, "scan_overview.bin");
    struct Case {
        int32_t lines, xres, yres;
        int32_t width, height; // of the painted picture
    };
    // 100 wide: 200 pixels at 200 dpi by 40 lines at 100 dpi are 1 x 0.4 inch, 100 x 40;
    // at 200 x 200 dpi 100 x 20; open length fits only the width, 100 x 20.
    for (const Case& c : {Case{H, 200, 100, 100, 40}, Case{H, 200, 200, 100, 20}, Case{INT_MAX, 200, 200, 100, 20}}) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.xres) + " x " + std::to_string(c.yres));
        PreviewWindow overview(119, 99);
        EXPECT_EQ(PreviewScan(s, nullptr, &overview, c.lines, W, c.xres, c.yres, data, W / 8 * 4), 0);
        const auto [in, out] = overview.Dark(6, 6, 6 + c.width - 1, 6 + c.height - 1);
        EXPECT_EQ(out, 0);
        EXPECT_GE(in, c.width * c.height * 95 / 100);
    }
    // An open length longer than the window fills it; the scan goes on to its end.
    const std::string tall = rt::Path("scan_overview_tall.pbm");
    ASSERT_EQ(rastertest::Run({"convert", "-size", std::to_string(W) + "x400", "xc:black", tall}), 0);
    PreviewWindow overview(119, 99);
    int32_t stored = 0;
    EXPECT_EQ(PreviewScan(s, nullptr, &overview, INT_MAX, W, 200, 200, RawOf(tall, "scan_overview_tall.bin"), W / 8 * 4,
                          nullptr, &stored),
              0);
    EXPECT_EQ(stored, 400);
    const auto [in, out] = overview.Dark(6, 6, 6 + 99, 6 + 79);
    EXPECT_EQ(out, 0);
    EXPECT_GE(in, 100 * 80 * 95 / 100);
}

} // namespace
