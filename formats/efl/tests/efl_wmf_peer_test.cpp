// Metafiles read into a layer and drawn by the element library, against libwmf's and
// emf2svg's pictures of the same files rendered by librsvg, and a picture file against
// LibreOffice's import of it: the covered pixels agree.
#include "wmfread.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/egf_draw.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

namespace fs = std::filesystem;
namespace gdi = os::gdi;

constexpr int kW = 500, kH = 375;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// A covered-pixel mask.
struct Ink {
    int w = 0, h = 0;
    std::vector<uint8_t> on;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// A picture's grey levels through ImageMagick, covered where darker than light grey.
Ink FromPicture(const std::string& png) {
    Ink ink;
    const std::string pgm = png + ".pgm";
    if (Sh("convert '" + png + "' -background white -alpha remove -colorspace gray -depth 8 'pgm:" + pgm + "'") != 0)
        return ink;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxv = 0;
    in >> magic >> ink.w >> ink.h >> maxv;
    in.get();
    std::vector<uint8_t> grey(size_t(ink.w) * ink.h);
    in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
    ink.on.resize(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) ink.on[i] = grey[i] < 224;
    return ink;
}

// The mask cut to its covered box and resampled to w x h.
Ink Normalised(const Ink& in, int w, int h) {
    int x1 = in.w, y1 = in.h, x2 = -1, y2 = -1;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            if (in.at(x, y)) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    Ink out;
    out.w = w, out.h = h;
    out.on.assign(size_t(w) * h, 0);
    if (x2 < x1) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.on[size_t(y) * w + x] = in.at(x1 + x * (x2 - x1 + 1) / w, y1 + y * (y2 - y1 + 1) / h);
    return out;
}

// The share of a's covered pixels that b covers within r pixels.
double Covered(const Ink& a, const Ink& b, int r) {
    size_t total = 0, hit = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (!a.at(x, y)) continue;
            ++total;
            bool near = false;
            for (int dy = -r; dy <= r && !near; ++dy)
                for (int dx = -r; dx <= r && !near; ++dx) near = b.at(x + dx, y + dy);
            hit += near;
        }
    return total ? double(hit) / double(total) : 0.0;
}

class WmfPeers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("wmf2svg") || !Have("emf2svg-conv") || !Have("rsvg-convert") || !Have("convert"))
            GTEST_SKIP() << "libwmf-bin, emf2svg, librsvg2-bin or ImageMagick missing";
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        HEL_OpenHeaderLib();
        EEL_InstallCoreHooksForTests();
        dir_ = shared + "/peers";
        fs::create_directories(dir_);
    }
    std::string Case(const std::string& name, const std::string& file) {
        const std::string out = dir_ + "/" + file;
        EXPECT_EQ(Sh("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/wmfgen.py' " + name + " '" + out + "'"), 0);
        return out;
    }
    // The file read as a layer through the hub and drawn by the element library, the drawing
    // scaled to the picture's width.
    Ink Ours(const std::string& path, int32_t format = 0x08100000) {
        Ink ink;
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* layer = storage ? DOC_CreateLayer("m", storage, DOC_LOADED, 0, 8, 0) : nullptr;
        OBJ_Object* h = nullptr;
        if (storage) FLR_Open(storage, 1, &h);
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        EEL_EDTDESC* d = layer ? EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE)) : nullptr;
        MPL_Map* map = MPL_AllocMap();
        if (!layer || !h || !d || !map) return ink;
        ISL_SetViewProperty(nullptr, layer, 24, VXLPARAM(map));
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec, format, nullptr), 0);
        FLR_Close(h);
        // The drawing's box fitted into the picture: the map's display pixels per extended
        // work unit measured at one scale, then the scale that fits.
        const EEL_MER box = d->root->u.group.mer;
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        MPL_Point p1{box.x1, box.y1}, p2{box.x2, box.y2}, d1{}, d2{};
        MPL_PT_XWORKtoDISP(&p1, &d1, map);
        MPL_PT_XWORKtoDISP(&p2, &d2, map);
        const double spanX = std::abs(double(d2.x) - d1.x), spanY = std::abs(double(d2.y) - d1.y);
        const double fit = std::min(spanX > 0 ? (kW - 20) / spanX : 1.0, spanY > 0 ? (kH - 20) / spanY : 1.0);
        MPL_SetMap(fit, 1.0, 0, 0, map);
        MPL_PT_XWORKtoDISP(&p1, &d1, map);
        MPL_MoveDISPloc(d1.x - 10, d1.y - 10, map);
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
        gdi::HGDIOBJ old = gdi::SelectObject(dc, bm);
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        COM_GUI gui{};
        gui.dc = dc;
        SEL_DSP dsp{};
        dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
        dsp.overrideColour = 0x8000000;
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        ink.w = kW, ink.h = kH;
        ink.on.resize(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t c = gdi::GetPixel(dc, x, y);
                const int grey = (int(c & 0xFF) + int(c >> 8 & 0xFF) + int(c >> 16 & 0xFF)) / 3;
                ink.on[size_t(y) * kW + x] = grey < 224;
            }
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return ink;
    }
    void Compare(const std::string& ours, const std::string& svg, const char* what) {
        const std::string png = svg + ".png";
        ASSERT_EQ(Sh("rsvg-convert -w " + std::to_string(kW) + " -h " + std::to_string(kH) + " -o '" + png + "' '" + svg + "'"), 0);
        const Ink a = Normalised(Ours(ours), 250, 188), b = Normalised(FromPicture(png), 250, 188);
        const double mine = Covered(a, b, 2), theirs = Covered(b, a, 2);
        EXPECT_GE(mine, 0.9) << what;
        EXPECT_GE(theirs, 0.9) << what;
        printf("%s: ours covered by the peer %.3f, the peer's by ours %.3f\n", what, mine, theirs);
    }
    std::string dir_;
};

TEST_F(WmfPeers, AWindowsMetafileDrawsAsLibwmfDrawsIt) {
    const std::string wmf = Case("scene", "scene.wmf"), svg = dir_ + "/scene_wmf.svg";
    ASSERT_EQ(Sh("wmf2svg -o '" + svg + "' '" + wmf + "' >/dev/null 2>&1"), 0);
    // libwmf leaves its polylines' fill to the SVG default (black): they are outlines.
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (size_t at = s.find("<polyline"); at != std::string::npos; at = s.find("<polyline", at + 1)) {
        const size_t style = s.find("style=\"", at);
        if (style != std::string::npos) s.insert(style + 7, "fill:none; ");
    }
    std::ofstream(svg) << s;
    Compare(wmf, svg, "WMF");
}

// libEMF's own recording: a scaled world transform inside SAVEDC and RESTOREDC, stock
// objects and a Bezier piece from the current position.
TEST_F(WmfPeers, LibemfsRecordingDrawsAsEmf2svgDrawsIt) {
    const std::string writer = VX_LIBEMF_SCENE;
    if (writer.empty()) GTEST_SKIP() << "libemf-dev missing";
    const std::string emf = dir_ + "/libemf.emf", svg = dir_ + "/libemf.svg";
    ASSERT_EQ(Sh("'" + writer + "' scene '" + emf + "'"), 0);
    ASSERT_EQ(Sh("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1"), 0);
    Compare(emf, svg, "libEMF");
}

TEST_F(WmfPeers, AnEnhancedMetafileDrawsAsEmf2svgDrawsIt) {
    const std::string emf = Case("emf_scene", "scene.emf"), svg = dir_ + "/scene_emf.svg";
    ASSERT_EQ(Sh("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1"), 0);
    Compare(emf, svg, "EMF");
}

// LibreOffice's import of a picture file, printed to PDF and rasterised by poppler.
class PictPeer : public WmfPeers {
protected:
    void SetUp() override {
        if (!Have("soffice") || !Have("pdftoppm") || !Have("convert"))
            GTEST_SKIP() << "LibreOffice, poppler-utils or ImageMagick missing";
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        HEL_OpenHeaderLib();
        EEL_InstallCoreHooksForTests();
        dir_ = shared + "/pictpeer";
        fs::create_directories(dir_);
    }
};

TEST_F(PictPeer, APictureDrawsAsLibreOfficeDrawsIt) {
    const std::string pict = dir_ + "/peer.pct";
    ASSERT_EQ(Sh("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/pictgen.py' peer '" + pict + "'"), 0);
    ASSERT_EQ(Sh("cd '" + dir_ + "' && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                 "/profile --headless --convert-to pdf --outdir '" + dir_ + "/lo' '" + pict + "' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Sh("pdftoppm -r 60 -png -singlefile '" + dir_ + "/lo/peer.pdf' '" + dir_ + "/lo/peer'"), 0);
    const Ink a = Normalised(Ours(pict, 0x281C0000), 250, 188), b = Normalised(FromPicture(dir_ + "/lo/peer.png"), 250, 188);
    const double mine = Covered(a, b, 2), theirs = Covered(b, a, 2);
    EXPECT_GE(mine, 0.9);
    EXPECT_GE(theirs, 0.9);
    printf("picture: ours covered by LibreOffice's %.3f, LibreOffice's by ours %.3f\n", mine, theirs);
}

} // namespace
