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
#include "picture_mask.h"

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

// A box of pixels, inclusive; x2 < x1 when empty.
struct Box {
    int x1, y1, x2, y2;
};

// A covered-pixel mask, with the boxes its texts take (ours: the text elements' own measure).
struct Ink : efltest::PixelMask {
    std::vector<Box> texts;
    size_t red = 0;  // pixels of strong red
};

bool StrongRed(int r, int g, int b) { return r > 200 && g < 90 && b < 90; }

Ink FromPicture(const std::string& png) {
    Ink ink;
    static_cast<efltest::PixelMask&>(ink) = efltest::MaskOfPicture(png);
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
    for (const Box& t : in.texts)
        out.texts.push_back(Box{(t.x1 - x1) * w / (x2 - x1 + 1), (t.y1 - y1) * h / (y2 - y1 + 1),
                                (t.x2 - x1) * w / (x2 - x1 + 1), (t.y2 - y1) * h / (y2 - y1 + 1)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.on[size_t(y) * w + x] = in.at(x1 + x * (x2 - x1 + 1) / w, y1 + y * (y2 - y1 + 1) / h);
    return out;
}

// A mask as a PGM in the folder VX_TEST_KEEP names, to look at when a comparison fails.
void Keep(const Ink& in, const std::string& name) {
    const char* keep = getenv("VX_TEST_KEEP");
    if (!keep || !*keep) return;
    std::ofstream out(std::string(keep) + "/" + name, std::ios::binary);
    out << "P5 " << in.w << " " << in.h << " 255\n";
    for (uint8_t v : in.on) out.put(char(v ? 0 : 255));
}

double Covered(const Ink& a, const Ink& b, int r) { return efltest::CoveredNear(a, b, r); }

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
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec, format, nullptr), 0);
        FLR_Close(h);
        // The drawing's box fitted into the picture: the map's display pixels per extended
        // work unit measured at one scale, then the scale that fits.
        const EEL_MER box = d->root->u.group.mer;
        // A resolution under which one work unit is one display pixel at scale 1, as the
        // peers' pictures are drawn.
        MPL_SetResolution(1200, 1200, 0, 0, map);
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        MPL_Point p1{box.x1, box.y1}, p2{box.x2, box.y2}, d1{}, d2{};
        MPL_PT_XWORKtoDISP(&p1, &d1, map);
        MPL_PT_XWORKtoDISP(&p2, &d2, map);
        const double spanX = std::abs(double(d2.x) - d1.x), spanY = std::abs(double(d2.y) - d1.y);
        const double fit = std::min(spanX > 0 ? (kW - 20) / spanX : 1.0, spanY > 0 ? (kH - 20) / spanY : 1.0);
        MPL_SetMap(fit, 1.0, 0, 0, map);
        MPL_PT_XWORKtoDISP(&p1, &d1, map);
        MPL_MoveDISPloc(d1.x - 10, d1.y - 10, map);
        // Where the texts lie by the element library's measure.
        std::vector<const EEL_OBJECT*> pending{d->root};
        while (!pending.empty()) {
            const EEL_OBJECT* g = pending.back();
            pending.pop_back();
            for (const EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
                if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) pending.push_back(e);
                if (getenv("VX_TEST_DUMP") && EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) {
                    const EEL_POLYGON& q = e->u.polygon;
                    printf("poly mer %d %d %d %d area %x ls %u lc %x fc %x n %u parts %u curve %x rule %u clip %d flags %x pts", q.mer.x1 / 4096,
                           q.mer.y1 / 4096, q.mer.x2 / 4096, q.mer.y2 / 4096, q.area.areaFlags, q.area.lineStyle, q.area.lineColour,
                           q.area.fillColour, q.pointCount, q.partCount, q.curveFlags, q.fillRule, q.clipMode, e->flags);
                    for (uint32_t k = 0; k < q.pointCount && k < 8; ++k) printf(" %d,%d", q.points[k].x / 4096, q.points[k].y / 4096);
                    printf("\n");
                }
                if (EGF_GetObjectClass(e) != EEL_CLASS_TEXT) continue;
                MPL_Point a{e->u.text.mer.x1, e->u.text.mer.y1}, b{e->u.text.mer.x2, e->u.text.mer.y2}, da{}, db{};
                MPL_PT_XWORKtoDISP(&a, &da, map);
                MPL_PT_XWORKtoDISP(&b, &db, map);
                ink.texts.push_back(Box{std::min(da.x, db.x), std::min(da.y, db.y), std::max(da.x, db.x), std::max(da.y, db.y)});
            }
        }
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
        // The view's scale, as a document window's page record holds it: pastes are resampled
        // at it.
        dsp.scale = fit;
        dsp.aspect = 1.0;
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        ink.w = kW, ink.h = kH;
        ink.on.resize(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t c = gdi::GetPixel(dc, x, y);
                const int grey = (int(c & 0xFF) + int(c >> 8 & 0xFF) + int(c >> 16 & 0xFF)) / 3;
                ink.on[size_t(y) * kW + x] = grey < 224;
                ink.red += StrongRed(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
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

// The share of a picture's covered pixels that are strong red, through ImageMagick.
double RedShare(const std::string& png) {
    const std::string ppm = png + ".ppm";
    if (Sh("convert '" + png + "' -background white -alpha remove -depth 8 'ppm:" + ppm + "'") != 0) return -1;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    in.get();
    std::vector<uint8_t> px(size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    size_t covered = 0, red = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
        covered += (px[i] + px[i + 1] + px[i + 2]) / 3 < 224;
        red += StrongRed(px[i], px[i + 1], px[i + 2]);
    }
    return covered ? double(red) / double(covered) : 0.0;
}

// Each shape in its own SAVEDC and RESTOREDC under a clip rectangle, as LibreOffice writes
// them: the triangle drawn second lies over the square, as libwmf draws it.
TEST_F(WmfPeers, ShapesAfterARestoredStateDrawOverTheEarlierOnes) {
    const std::string wmf = Case("restored_order", "restored_order.wmf"), svg = dir_ + "/restored_order.svg";
    ASSERT_EQ(Sh("wmf2svg -o '" + svg + "' '" + wmf + "' >/dev/null 2>&1"), 0);
    Compare(wmf, svg, "restored order");
    const std::string png = svg + ".png";
    const double peer = RedShare(png);
    ASSERT_GT(peer, 0.05) << "the peer drew no red triangle";
    const Ink ours = Ours(wmf);
    size_t covered = 0;
    for (uint8_t v : ours.on) covered += v;
    ASSERT_GT(covered, 0u);
    const double mine = double(ours.red) / double(covered);
    EXPECT_NEAR(mine, peer, 0.25 * peer) << "red share: ours " << mine << ", the peer's " << peer;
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

// The covered box of a mask inside the rectangle (x1, y1)-(x2, y2).
Box CoveredBox(const Ink& in, int x1, int y1, int x2, int y2) {
    Box b{in.w, in.h, -1, -1};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (in.at(x, y)) b.x1 = std::min(b.x1, x), b.x2 = std::max(b.x2, x), b.y1 = std::min(b.y1, y), b.y2 = std::max(b.y2, y);
    return b;
}

// A drawing LibreOffice saves as WMF and EMF; the peers' renders of those files against ours.
// VX_TEST_KEEP names a folder for the masks compared.
class LibreOfficeMetafiles : public WmfPeers {
protected:
    void SetUp() override {
        WmfPeers::SetUp();
        if (IsSkipped()) return;
        if (!Have("soffice")) GTEST_SKIP() << "LibreOffice missing";
        svg_ = Case("lo_drawing", "lo_drawing.svg");
    }
    // The drawing saved by LibreOffice in the given format.
    std::string Converted(const std::string& format) {
        const std::string out = dir_ + "/lo/lo_drawing." + format;
        fs::remove(out);
        EXPECT_EQ(Sh("cd '" + dir_ + "' && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                     "/profile --headless --convert-to " + format + " --outdir '" + dir_ + "/lo' '" + svg_ +
                     "' >/dev/null 2>&1"),
                  0);
        return out;
    }
    // An SVG as a picture of the comparison's size.
    std::string Picture(const std::string& svg) {
        const std::string png = svg + ".png";
        EXPECT_EQ(Sh("rsvg-convert -w " + std::to_string(kW) + " -h " + std::to_string(kH) + " -o '" + png + "' '" + svg + "'"), 0);
        return png;
    }
    // Ours against the peer's picture of the same file: the covered pixels both ways (the
    // peer's by ours only when all of the file is read), and the text's glyphs against those of
    // a picture that draws them: left and baseline within 2 pixels, and the width that share of
    // the peer's that the reader's font rule gives (the corner marks fix the scale of all
    // pictures alike).
    struct Expect {
        bool wholeFile;
        double widthShare;
    };
    void CompareWithText(const std::string& file, const std::string& peerPng, const std::string& textPng, Expect want,
                         const char* what) {
        const Ink raw = Ours(file);
        const Ink a = Normalised(raw, kW, kH), b = Normalised(FromPicture(peerPng), kW, kH);
        const std::string name = fs::path(file).filename().string();
        Keep(raw, name + ".raw.pgm");
        Keep(a, name + ".ours.pgm");
        Keep(b, name + ".peer.pgm");
        const double mine = Covered(a, b, 2), theirs = Covered(b, a, 2);
        EXPECT_GE(mine, 0.9) << what;
        if (want.wholeFile) EXPECT_GE(theirs, 0.9) << what;
        // The text's band at the foot of the normalised picture; nothing else lies there.
        const Ink t = Normalised(FromPicture(textPng), kW, kH);
        const int x1 = 0, y1 = 285, x2 = 300, y2 = kH - 1;
        const Box peer = CoveredBox(t, x1, y1, x2, y2), ours = CoveredBox(a, x1, y1, x2, y2);
        ASSERT_GE(ours.x2, ours.x1) << what << ": no text drawn";
        ASSERT_GE(peer.x2, peer.x1) << what << ": the peer drew no text";
        EXPECT_LE(std::abs(ours.x1 - peer.x1), 2) << what;
        EXPECT_LE(std::abs(ours.y2 - peer.y2), 2) << what;
        EXPECT_LE(std::abs(ours.x2 - ours.x1 - want.widthShare * (peer.x2 - peer.x1)), 2.5) << what;
        printf("%s: ours covered by the peer %.3f, the peer's by ours %.3f; text box ours (%d %d %d %d), "
               "the peer's (%d %d %d %d)\n",
               what, mine, theirs, ours.x1, ours.y1, ours.x2, ours.y2, peer.x1, peer.y1, peer.x2, peer.y2);
    }
    std::string svg_;
};

// libwmf's converters set baseline-aligned text lower than the file asks (and wmf2svg leaves the
// bitmap out): the covered pixels are held against wmf2gd's picture, the text against the
// drawing LibreOffice converted. A 16-bit font of negative height is 6/7 of it, the text then
// 14/13 of that: 12/13 of LibreOffice's width.
TEST_F(LibreOfficeMetafiles, TheirWindowsMetafileDrawsAsLibwmfDrawsIt) {
    const std::string wmf = Converted("wmf"), png = dir_ + "/lo_wmf.png";
    ASSERT_TRUE(fs::exists(wmf));
    ASSERT_EQ(Sh("wmf2gd -t png --maxwidth=" + std::to_string(kW) + " --maxheight=" + std::to_string(kH) +
                 " --maxpect -o '" + png + "' '" + wmf + "' >/dev/null 2>&1"),
              0);
    CompareWithText(wmf, png, Picture(svg_), Expect{true, 12.0 / 13.0}, "LibreOffice WMF");
}

// LibreOffice writes the ellipse and the arc as path fills, which the record loop passes over:
// emf2svg's picture has them, ours not. A wide font of negative height is 13/14 of it, the text
// 14/13 of that.
TEST_F(LibreOfficeMetafiles, TheirEnhancedMetafileDrawsAsEmf2svgDrawsIt) {
    const std::string emf = Converted("emf"), svg = dir_ + "/lo_emf.svg";
    ASSERT_TRUE(fs::exists(emf));
    ASSERT_EQ(Sh("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1"), 0);
    const std::string png = Picture(svg);
    CompareWithText(emf, png, png, Expect{false, 1.0}, "LibreOffice EMF");
}

// Bitmaps, which libEMF does not record: a photograph-like one becomes a paste, a small solid
// one a filled rectangle.
TEST_F(WmfPeers, EnhancedBitmapsDrawAsEmf2svgDrawsThem) {
    const std::string emf = Case("emf_bitmaps", "bitmaps.emf"), svg = dir_ + "/bitmaps.svg";
    ASSERT_EQ(Sh("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1"), 0);
    Compare(emf, svg, "EMF bitmaps");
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

namespace {

// A group turned 30 degrees by the world transform (a rectangle, an ellipse and a triangle):
// drawn turned, as LibreOffice draws the file.
TEST_F(WmfPeers, ATurnedEnhancedMetafileDrawsAsLibreOfficeDrawsIt) {
    if (!Have("soffice")) GTEST_SKIP() << "LibreOffice missing";
    const std::string emf = Case("emf_turned", "turned.emf"), png = dir_ + "/lo_turned/turned.png";
    fs::remove(png);
    ASSERT_EQ(Sh("cd '" + dir_ + "' && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                 "/profile --headless --convert-to png --outdir '" + dir_ + "/lo_turned' '" + emf + "' >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(fs::exists(png));
    const Ink raw = Ours(emf);
    const Ink a = Normalised(raw, kW, kH), b = Normalised(FromPicture(png), kW, kH);
    Keep(a, "turned.ours.pgm");
    Keep(b, "turned.peer.pgm");
    const double mine = Covered(a, b, 2), theirs = Covered(b, a, 2);
    EXPECT_GE(mine, 0.85);
    EXPECT_GE(theirs, 0.85);
    printf("turned EMF: ours covered by LibreOffice's %.3f, LibreOffice's by ours %.3f\n", mine, theirs);
}

} // namespace
