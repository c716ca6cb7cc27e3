// Metafile elements played into their placement against the SVG drawing they were exported
// from, the turn they take in turned views, and path elements stroked or made clips.
#include "eelint.h"
#include "egf_layer_canvas_fixture.h"
#include "os/metafile.h"
#include "temp_dir.h"
#include "vx/egf_gui.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 200, kH = 200;

// The shell's own lookup decides, so a bare name and an absolute path both work, and only the exit
// status counts.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0; }

// A file that can't be opened gives an empty vector rather than an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary PPM as rows of RGB.
bool ReadPpm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    // Only 8-bit binary pictures pass; the sizes are checked before they are used to size the
    // buffer.
    if (!(in >> magic >> *w >> *h >> max) || magic != "P6" || max != 255 || *w <= 0 || *h <= 0) return false;
    // Exactly one separator byte follows the maximum value. Skipping whitespace in general could
    // swallow pixel bytes that happen to have whitespace values.
    in.get();
    rgb->resize(size_t(*w) * size_t(*h) * 3);
    in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size()));
    // A short read sets the stream's fail state, so a truncated picture is refused even though the
    // buffer already has its full size.
    return bool(in);
}

// The darkest channel decides, so the drawing's black, blue and red all count as ink, whatever the
// channel order. Pale antialiased edge pixels, with every channel at 160 or more, count as paper.
bool Ink(uint8_t r, uint8_t g, uint8_t b) { return std::min({r, g, b}) < 160; }

// The suite exports one SVG drawing to both metafile kinds once. Each test then gets a fresh
// canvas, Element wraps an exported file in a placed element, and InkIoU scores what was drawn
// against a separate rendering of the same SVG.
class Metafiles : public LayerCanvasTest<kW, kH> {
protected:
    // Each early return leaves ready_ false, and the playing test skips on that; it becomes true
    // only after both exports have succeeded.
    static void SetUpTestSuite() {
        if (!Have("inkscape") || !Have("rsvg-convert") || !Have("/usr/bin/python3")) return;
        // A folder of the process, removed when it ends.
        dir_ = vxtest::MakeProcessTempDir("egfmeta-");
        if (dir_.empty()) return;
        std::ofstream(dir_ + "/shapes.svg")
            << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
               "<rect x='4' y='4' width='92' height='92' fill='none' stroke='black' stroke-width='8'/>"
               "<polyline points='15,85 35,30 55,70 85,20' fill='none' stroke='#0000c0' stroke-width='8'/>"
               "<ellipse cx='60' cy='62' rx='22' ry='14' fill='#c00000'/></svg>";
        for (const char* kind : {"emf", "wmf"}) {
            // The home folder is redirected so that the exporter's settings land in the temporary
            // folder, and the timeout turns a hang into a failed export.
            std::string cmd = "HOME=" + dir_ + " timeout 240 inkscape " + dir_ + "/shapes.svg --export-type=" + kind +
                              " --export-filename=" + dir_ + "/shapes." + kind + " > /dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) return;
        }
        ready_ = true;
    }
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
    }
    // Goes from display pixels back to extended work coordinates, so that placements can be
    // written as pixel positions on the canvas.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return out;
    }
    EEL_OBJECT* Element(const std::string& kind, int32_t rotation) {
        std::vector<uint8_t> b = ReadAll(dir_ + "/shapes." + kind);
        bool enhanced = kind == "emf";
        // The placeable preamble of a WMF file is no part of the metafile's bits.
        if (!enhanced && b.size() > 22 && b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A)
            b.erase(b.begin(), b.begin() + 22);
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_METAFILE);
        e->u.metafile.bits = static_cast<uint8_t*>(RMM_AllocName(b.size(), 1, VX_HERE));
        memcpy(e->u.metafile.bits, b.data(), b.size());
        e->u.metafile.bitsSize = uint32_t(b.size());
        e->u.metafile.kind = enhanced ? 1 : 0;
        e->u.metafile.mappingMode = 8;
        e->u.metafile.rotation = rotation;
        // A square placement whose turned bounding box is the square (50, 50) to (150, 150).
        EEL_POINT a = At(50, 50), c = At(150, 150);
        // The minimum is taken on each axis because the map may run an axis against the display,
        // which would swap the two corners.
        int32_t sx = std::min(a.x, c.x), sy = std::min(a.y, c.y), side = std::abs(c.x - a.x);
        // The fourth corner is the origin, the pivot of the turn, so the minima below can start at
        // 0.
        EEL_POINT origin{0, 0}, corners[3] = {{side, 0}, {0, side}, {side, side}};
        int32_t mx = 0, my = 0;
        for (EEL_POINT& k : corners) {
            EEL_RotatePointByAngle(rotation, &origin, &k);
            mx = std::min(mx, k.x), my = std::min(my, k.y);
        }
        // Shifting by the minima puts the turned box back on the wanted square. If a quarter turn
        // takes (side, 0) to (0, side), it takes (0, side) to (-side, 0); mx is then -side and the
        // unturned placement starts at sx + side.
        e->u.metafile.placement = EEL_MER{sx - mx, sx - mx + side, sy - my, sy - my + side};
        return e;
    }
    // Our ink against the peer's picture of the drawing over the box our ink spans, turned
    // a quarter clockwise when asked.
    double InkIoU(bool quarter) {
        // The box starts inside out, so a canvas without ink leaves x2 below x1 and scores 0.
        int x1 = kW, y1 = kH, x2 = -1, y2 = -1;
        std::vector<uint8_t> ours(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t v = gdi::GetPixel(dc, x, y);
                bool ink = Ink(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
                ours[size_t(y) * kW + x] = ink;
                if (ink) x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
        if (x2 < x1) return 0;
        int w = x2 - x1 + 1, h = y2 - y1 + 1;
        std::string png = dir_ + "/ref.png", ppm = dir_ + "/ref.ppm";
        // The reference is rendered at the size of our ink box, so the score judges shape and
        // orientation, not position or scale. For a quarter turn the sides are swapped first: a
        // box 100 wide and 98 high is rendered 98 by 100 and becomes 100 by 98 when turned.
        if (std::system(("rsvg-convert -w " + std::to_string(quarter ? h : w) + " -h " + std::to_string(quarter ? w : h) +
                         " -o " + png + " " + dir_ + "/shapes.svg").c_str()) != 0)
            return 0;
        // The rendering has a transparent background, which is laid over white before alpha is
        // dropped. ROTATE_270 counts counter-clockwise, which makes it a quarter turn clockwise.
        std::string py = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nb=Image.open(sys.argv[1]).convert('RGBA')\n"
                         "w=Image.new('RGBA',b.size,(255,255,255,255)); w.alpha_composite(b)\n"
                         "w=w.convert('RGB')\nif sys.argv[3]=='1': w=w.transpose(Image.ROTATE_270)\nw.save(sys.argv[2])\" ";
        if (std::system((py + png + " " + ppm + " " + (quarter ? "1" : "0")).c_str()) != 0) return 0;
        int rw = 0, rh = 0;
        std::vector<uint8_t> ref;
        // The pixel loop below indexes both pictures with w and h, so a reference of another size
        // can't be compared.
        if (!ReadPpm(ppm, &rw, &rh, &ref) || rw != w || rh != h) return 0;
        size_t both = 0, either = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &ref[(size_t(y) * w + x) * 3];
                bool a = ours[size_t(y + y1) * kW + x + x1], b = Ink(p[0], p[1], p[2]);
                both += a && b;
                either += a || b;
            }
        // Shared ink over combined ink: 9,500 shared pixels out of 10,000 inked in either picture
        // give 0.95, the least the test accepts.
        return either ? double(both) / double(either) : 0;
    }
    static inline std::string dir_;
    static inline bool ready_ = false;
};

TEST_F(Metafiles, ExportedDrawingsPlayIntoTheirPlacement) {
    if (!ready_) GTEST_SKIP() << "inkscape, librsvg2-bin or python3-pil missing";
    for (const char* kind : {"emf", "wmf"})
        for (int32_t rotation : {0, 900}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(rotation));
            // All four rounds draw on the same bitmap, and ink left from the last one would widen
            // the box that InkIoU measures.
            gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
            EEL_OBJECT* e = Element(kind, rotation);
            // Taken after the element is built, so the comparison below covers only what playing
            // creates and must release.
            size_t objects = gdi::ObjectCount(), metafiles = os::metafile::MetaFileCount();
            ASSERT_EQ(EGF_DrwMetafile(&gui, e, nullptr, map, &dsp, 1), 0);
            EXPECT_EQ(gdi::ObjectCount(), objects);
            EXPECT_EQ(os::metafile::MetaFileCount(), metafiles);
            EXPECT_EQ(gdi::GetGraphicsMode(dc), gdi::GM_COMPATIBLE);
            double iou = InkIoU(rotation != 0);
            EXPECT_GE(iou, 0.95);
            EEL_DestroyObject(e);
        }
}

TEST_F(Metafiles, TurnInTurnedViewsAndRefusals) {
    // The rotation is in tenths of a degree and the turn in degrees, not reduced below 360: 900
    // gives 90 + 360 = 450.
    EXPECT_DOUBLE_EQ(EGF_MetafileTurn(900, map), 450.0);
    EXPECT_DOUBLE_EQ(EGF_MetafileTurn(0, map), 0.0);
    MPL_Map* turned = MPL_AllocMap();
    MPL_SetMap(1.0, 1.0, 1, 0, turned);
    // The turned map adds 270 degrees in both cases: 450 + 270 = 720, two full turns, and 0 + 270
    // = 270.
    EXPECT_DOUBLE_EQ(EGF_MetafileTurn(900, turned), 720.0);   // plays unturned
    EXPECT_DOUBLE_EQ(EGF_MetafileTurn(0, turned), 270.0);
    MPL_FreeMap(turned);
    // A placement under 2 page units, empty bits and bad bits are not played.
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_METAFILE);
    static const uint8_t junk[] = {1, 0, 0, 0, 200, 0, 0, 0, 9, 9, 9, 9};
    e->u.metafile.bits = static_cast<uint8_t*>(RMM_AllocName(sizeof junk, 1, VX_HERE));
    memcpy(e->u.metafile.bits, junk, sizeof junk);
    e->u.metafile.bitsSize = sizeof junk;
    e->u.metafile.kind = 1;
    EEL_POINT a = At(10, 10);
    // Only the width is too small here; the height is ample.
    e->u.metafile.placement = EEL_MER{a.x, a.x + 1, a.y, a.y + 400000};
    EXPECT_EQ(EGF_DrwMetafile(&gui, e, nullptr, map, &dsp, 1), -1);
    EEL_POINT b = At(100, 100);
    e->u.metafile.placement = EEL_MER{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    EXPECT_EQ(EGF_DrwMetafile(&gui, e, nullptr, map, &dsp, 1), -1);   // bad bits
    EXPECT_EQ(gdi::GetGraphicsMode(dc), gdi::GM_COMPATIBLE);
    // The placement is now large enough and the bits pointer is still set, so the zero size alone
    // makes the bits empty.
    e->u.metafile.bitsSize = 0;
    EXPECT_EQ(EGF_DrwMetafile(&gui, e, nullptr, map, &dsp, 1), -1);
    EEL_DestroyObject(e);
}

// Draws path elements with one shared style, a solid pen one display pixel wide, on a canvas where
// one map unit of scale is used as in the metafile tests.
class Paths : public LayerCanvasTest<160, 120> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
        style.area.width = {14, 0, 1.0};
        // This colour value shows up as non-white pixels on the canvas, which is why the checks
        // compare against white to find ink.
        style.area.lineColour = 0xFFFFFF;   // the engine's ink
        style.penNumber = -1;
    }
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return out;
    }
    size_t Ink() const {
        size_t n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) n += gdi::GetPixel(dc, x, y) != 0xFFFFFF;
        return n;
    }
    EGF_PATHSTYLE style{};
};

TEST_F(Paths, MembersAreStrokedAndALongPolylineIsWhole) {
    EEL_OBJECT* path = EEL_AllocObject(EEL_TYPE_PATH);
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.start = At(10, 10);
    line->u.line.end = At(150, 10);
    EEL_AppendObject(path, line);
    // 30,000 points, each one pixel on, with repeats: the buffer grows with the member.
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    const uint32_t n = 30000;
    pl->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), VX_HERE));
    // The x values climb from 10 to 149 while y stays at 100. Integer division keeps about 214
    // neighbouring points on each pixel: i = 0 to 215 all give x = 10, and i = 216 gives 108 * 140
    // / 15000 = 1, so x = 11.
    for (uint32_t i = 0; i < n; ++i) pl->u.polyline.points[i] = At(10 + int32_t(i / 2) * 140 / (n / 2), 100);
    pl->u.polyline.pointCount = n;
    EEL_AppendObject(path, pl);
    EXPECT_EQ(EGF_DrwPath(&gui, path, &style, nullptr, nullptr, 0, nullptr, map, &dsp, nullptr, 1), 0);
    // The scan stays two pixels inside the ends, so end caps and rounding there don't matter. A
    // gap anywhere in the long member would show as a white pixel.
    for (int x = 12; x < 148; ++x) {
        EXPECT_NE(gdi::GetPixel(dc, x, 10), 0xFFFFFFu) << x;
        EXPECT_NE(gdi::GetPixel(dc, x, 100), 0xFFFFFFu) << x;
    }
    EXPECT_EQ(gdi::GetPixel(dc, 80, 50), 0xFFFFFFu);
    // A path without a style is accepted and still reports 0.
    EXPECT_EQ(EGF_DrwPath(&gui, path, nullptr, nullptr, nullptr, 0, nullptr, map, &dsp, nullptr, 1), 0);
    // A mask path becomes the clip on the stack.
    path->flags |= EEL_FLAGS_MSK;
    // A positive result tells the caller that a clip was pushed, which the caller then has to pop;
    // plain stroking returned 0 above.
    EXPECT_GT(EGF_DrwPath(&gui, path, &style, nullptr, nullptr, 0, nullptr, map, &dsp, nullptr, 1), 0);
    EXPECT_EQ(EEL_ClipDepth(&gui), 1);
    EEL_PopClip(&gui);
    EEL_DestroyObject(path);
}

} // namespace
