// The print and fax hand-off of a page shown in a window: G4 TIFF against libtiff's tiffinfo
// and tiffcmp, PCX against netpbm's pcxtoppm, CCRF read back, an unknown coding refused,
// FileNet sizes, and fax pages cut to one fax width (g3topbm, fax2tiff and the Brooktrout
// reader on the result).
#include "raster/render/tests/render_fixture.h"

#include "os/module.h"
#include "pageops_testutil.h"
#include "vx/pil.h"
#include "vx/stubs.h"

namespace {

namespace rt = rendertest;

struct Printed {
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    int32_t cancel = -1, result = -99;
    std::string path;
    explicit Printed(int32_t format, double yres = 200) {
        h->format = format;
        h->xres = 200, h->yres = yres;
        h->colours = SEL_CLOR_Alloc(2);
    }
    ~Printed() { OBJ_DestroyObjectTrace(header, VX_HERE); }
};

using Entry = int32_t (*)(...);

void Print(rt::Page& page, OBJ_Object* target, Printed& out, const std::string& name, int which = 0) {
    out.path = rt::Path(name);
    rt::File f(out.path, FLR_CREATE);
    ASSERT_NE(f.h, nullptr);
    if (which == 0) out.result = PIL_QuorelPrint(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
    if (which == 1) out.result = PIL_FileNetPrint(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
    if (which == 2) out.result = PIL_QuorelFax(page.docwin, f.h, out.header, target, &out.cancel, nullptr);
}

// A P6 or P4 file from a command as a page (black where red is 0 for P6).
markkit::Page PnmPage(const std::string& cmd) {
    const std::string out = rt::Path("print_peer.pnm");
    int status = -1;
    marktest::Shell(cmd + " > " + out, &status);
    EXPECT_EQ(status, 0) << cmd;
    const marktest::Bytes b = marktest::ReadFile(out);
    if (b.size() > 2 && b[1] == '4') return markkit::ReadPbm(out);
    markkit::Page p;
    std::istringstream in(b);
    std::string magic;
    int maxv = 0;
    in >> magic >> p.width >> p.lines >> maxv;
    in.get();
    p.bits.assign(p.Stride() * size_t(p.lines), 0);
    std::string px(size_t(p.width) * p.lines * 3, '\0');
    in.read(px.data(), std::streamsize(px.size()));
    for (int32_t y = 0; y < p.lines; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (px[(size_t(y) * p.width + x) * 3] == 0) pagetest::Set(p, x, y);
    return p;
}

class PrintHandOff : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    bool opened = false;
    void TearDown() override {
        if (opened) HEL_CloseHeaderLib();
    }
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        opened = true;
        if (!rt::HaveConvert() || !marktest::Have("tiffcmp") || !marktest::Have("pcxtoppm") || !marktest::Have("g3topbm"))
            GTEST_SKIP() << "ImageMagick, libtiff tools or netpbm missing";
    }
};

TEST_F(PrintHandOff, FormatsOfThePrintReadBackAsThePage) {
    constexpr int W = 333, H = 150;
    const std::string pbm = rt::Blobs("print_page", W, H, 21);
    const std::string tif = rt::ToTiff(pbm, "print_page");
    rt::Page page(W, H);
    ASSERT_NE(page.Add(tif), nullptr);
    const markkit::Page want = markkit::ReadPbm(pbm);
    {
        Printed g4(0x0304);
        Print(page, page.page, g4, "print_g4.tif");
        ASSERT_EQ(g4.result, 0);
        EXPECT_EQ(g4.cancel, 0);
        EXPECT_EQ(g4.h->width, W);
        EXPECT_EQ(g4.h->length, H);
        int status = -1;
        const std::string info = marktest::Shell("tiffinfo -D " + g4.path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        rastertest::Run({"tiffcp", "-c", "none", tif, rt::Path("print_src_plain.tif")});
        rastertest::Run({"tiffcp", "-c", "none", g4.path, rt::Path("print_g4_plain.tif")});
        const std::string cmp = marktest::Shell("tiffcmp -t " + rt::Path("print_src_plain.tif") + " " +
                                                    rt::Path("print_g4_plain.tif") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << cmp;
    }
    {
        // G3 one-dimensional in a TIFF: libtiff decodes it to the page.
        Printed g3(0x030F);
        Print(page, page.page, g3, "print_g3.tif");
        ASSERT_EQ(g3.result, 0);
        int status = -1;
        rastertest::Run({"tiffcp", "-c", "none", g3.path, rt::Path("print_g3_plain.tif")});
        const std::string cmp = marktest::Shell("tiffcmp -t " + rt::Path("print_src_plain.tif") + " " +
                                                    rt::Path("print_g3_plain.tif") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << cmp;
    }
    {
        Printed pcx(0x0C08);
        Print(page, page.page, pcx, "print.pcx");
        ASSERT_EQ(pcx.result, 0);
        const markkit::Page got = PnmPage("pcxtoppm " + pcx.path);
        EXPECT_TRUE(pagetest::Same(got, want));
    }
    {
        Printed ccrf(0x1B19);
        Print(page, page.page, ccrf, "print.crf");
        ASSERT_EQ(ccrf.result, 0);
        rt::File f(ccrf.path, FLR_READ | FLR_RANDOM);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
        int32_t high = 0;
        FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(f.h, header);
        ASSERT_NE(store, nullptr);
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        EXPECT_GE(r->width, W);
        EXPECT_EQ(r->length, H);
        // Byte for byte the raster save's file of the layer's raster.
        const std::string saved = rt::Path("print_saved.crf");
        rt::File o(saved, FLR_CREATE);
        OBJ_Object* hh = HEL_AllocateHeader();
        Header* hd = HEL_Data(hh);
        hd->length = hd->imageLength = H;
        hd->width = hd->imageWidth = W;
        hd->xres = hd->yres = 200;
        hd->colours = SEL_CLOR_Alloc(2);
        auto* src = reinterpret_cast<OBJ_Object*>(
            ISL_GetProperty(OBJ_GetFirstChildTrace(page.page, VX_HERE), DOC_PROP_RASTER_DATA));
        EXPECT_EQ(PIL_SaveRast(src, o.h, hh, nullptr, 0x1B19, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
        o.Close();
        EXPECT_EQ(marktest::ReadFile(saved), marktest::ReadFile(ccrf.path));
        OBJ_DestroyObjectTrace(hh, VX_HERE);
        pagetest::Destroy(store);
        OBJ_DestroyObjectTrace(header, VX_HERE);
    }
    Printed lsb(0x0303);
    Print(page, page.page, lsb, "print_lsb.tif");
    EXPECT_EQ(lsb.result, -1);
}

TEST_F(PrintHandOff, FileNetWidthsAreWholeWordsAndLengthsEven) {
    for (const auto& [w, h, ww, wh] : {std::tuple{2549, 3301, 2560, 3300}, std::tuple{2561, 40, 2576, 40}}) {
        const std::string pbm = rt::Blobs("print_fn", w, h, 4);
        rt::Page page(w, h);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fn")), nullptr);
        Printed fn(0x0907);
        Print(page, page.page, fn, "print.fnt", 1);
        // The FileNet writer is the legacy coders' own: without it the print fails after sizing.
        const bool writer = os::module::GetProcAddress(os::module::GetModuleHandle("VX2_mark"), "iTRL_OpenFileNetWrite");
        EXPECT_EQ(fn.result, writer ? 0 : -1);
        EXPECT_EQ(fn.h->width, ww);
        EXPECT_EQ(fn.h->length, wh);
    }
}

TEST_F(PrintHandOff, FaxPagesAreOneFaxLineWide) {
    struct Case {
        int w, h, ww, wh;
    };
    for (const Case c : {Case{2000, 2200, 1728, 2156}, Case{2000, 2156, 1728, 2156}, Case{1728, 2500, 1728, 2500}}) {
        const std::string pbm = rt::Blobs("print_fax", c.w, c.h, 9);
        rt::Page page(c.w, c.h);
        ASSERT_NE(page.Add(rt::ToTiff(pbm, "print_fax")), nullptr);
        Printed fax(0x120F, 196);
        Print(page, page.page, fax, "print.fax", 2);
        ASSERT_EQ(fax.result, 0);
        EXPECT_EQ(fax.h->width, c.ww);
        EXPECT_EQ(fax.h->length, c.wh);
        // The Brooktrout reader on the header, g3topbm and fax2tiff on the data after it.
        rt::File f(fax.path, FLR_READ | FLR_RANDOM);
        OBJ_Object* header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
        Header* back = HEL_Data(header);
        EXPECT_EQ(back->width, c.ww);
        const uint32_t start = back->stripOffsets ? back->stripOffsets[0] : 0;
        OBJ_DestroyObjectTrace(header, VX_HERE);
        const marktest::Bytes all = marktest::ReadFile(fax.path);
        ASSERT_GT(all.size(), start);
        const std::string g3 = rt::Path("print_fax.g3");
        marktest::WriteFile(g3, all.substr(start));
        const markkit::Page got = PnmPage("g3topbm " + g3);
        ASSERT_EQ(got.width, c.ww);
        ASSERT_EQ(got.lines, c.wh);
        markkit::Page src = markkit::ReadPbm(pbm), want = pagetest::Blank(c.ww, c.wh);
        for (int32_t y = 0; y < std::min(c.h, c.wh); ++y)
            for (int32_t x = 0; x < std::min(c.w, c.ww); ++x)
                if (src.Black(x, y)) pagetest::Set(want, x, y);
        EXPECT_TRUE(pagetest::Same(got, want));
        if (marktest::Have("fax2tiff")) {
            int status = -1;
            marktest::Shell("fax2tiff -M -o " + rt::Path("print_fax2.tif") + " " + g3 + " 2>&1", &status);
            EXPECT_EQ(status, 0);
            const std::string info = marktest::Shell("tiffinfo " + rt::Path("print_fax2.tif") + " 2>&1");
            EXPECT_NE(info.find("Image Width: " + std::to_string(c.ww)), std::string::npos) << info;
        }
    }
}

} // namespace
