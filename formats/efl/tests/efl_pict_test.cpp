// The picture reader on pictures written by netpbm's ppmtopict, by ImageMagick and by the
// test-side writer pictgen.py: the drawing opcodes' elements and attributes, the rasters'
// pixels against their sources and ImageMagick's decoding, and the failing reads.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t S = 20480;   // extended work units per picture unit

using efltest::ReadAll;

int Shell(const std::string& cmd) { return std::system(("(" + cmd + ") 2>/dev/null").c_str()); }

std::vector<EEL_OBJECT*> Members(const EEL_OBJECT* g) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) out.push_back(e);
    return out;
}

class Pict : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        // The raster header formats, for the pastes written back as TIFF.
        HEL_OpenHeaderLib();
        dir_ = shared + "/pict";
        fs::create_directories(dir_);
        Fresh();
        map_ = MPL_AllocMap();
        ASSERT_NE(map_, nullptr);
        MPL_SetElemMap(200, 200, 0, 0, map_);
    }
    void TearDown() override {
        if (handle_) FLR_Close(handle_);
        if (root_) EEL_DestroyObject(root_);
        if (map_) MPL_FreeMap(map_);
    }
    void Fresh() {
        if (root_) EEL_DestroyObject(root_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
        ASSERT_NE(root_, nullptr);
    }
    std::string Gen(const std::string& name, const std::string& source = "") {
        const std::string out = dir_ + "/" + name + ".pict";
        const std::string cmd = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/pictgen.py' " + name + " '" +
                                out + "'" + (source.empty() ? "" : " '" + source + "'");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
    int32_t Read(const std::string& bytes, VXLPARAM* reserved = nullptr) {
        if (handle_) FLR_Close(handle_);
        handle_ = nullptr;
        EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &handle_), 0);
        return EFL_ReadPictFileData(root_, map_, handle_, reserved);
    }
    std::vector<EEL_OBJECT*> Of(int cls) {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e : Members(root_))
            if (EGF_GetObjectClass(e) == cls) out.push_back(e);
        return out;
    }
    // The one paste's raster written back as TIFF and converted by ImageMagick to `ext`.
    std::string PasteAs(const std::string& name, const std::string& ext) {
        const auto pastes = Of(EEL_CLASS_PASTE);
        EXPECT_EQ(pastes.size(), 1u) << name;
        if (pastes.size() != 1) return "";
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s.tif", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_CREATE, &h), 0);
        if (!h) return "";
        EXPECT_EQ(PIL_PasteV3Write(h, &pastes[0]->u.paste), 0);
        FLR_Close(h);
        const std::string out = dir_ + "/" + name + "." + ext;
        EXPECT_EQ(Shell("convert '" + dir_ + "/" + name + ".tif' -depth 8 '" + out + "'"), 0);
        return ReadAll(out);
    }
    void Bilevel(const std::string& size, const std::string& draw);
    std::string dir_;
    EEL_OBJECT* root_ = nullptr;
    MPL_Map* map_ = nullptr;
    OBJ_Object* handle_ = nullptr;
};

EEL_POINT P(int32_t h, int32_t v) { return EEL_POINT{h * S, v * S}; }
bool Same(EEL_POINT a, EEL_POINT b) { return a.x == b.x && a.y == b.y; }

// ---- vectors ----

TEST_F(Pict, AVersion1PictureGivesEveryDrawingOpcodesElement) {
    VXLPARAM reserved = 0x1234;
    ASSERT_EQ(Read(ReadAll(Gen("v1")), &reserved), 0);
    EXPECT_EQ(reserved, 0x1234u);
    const auto all = Members(root_);
    ASSERT_EQ(all.size(), 10u);
    const int32_t types[10] = {5, 5, 8, 6, 6, 6, 4, 9, 10, 10};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(int32_t(all[i]->type), types[i]) << i;
    const EEL_LINE& l = all[0]->u.line;
    EXPECT_TRUE(Same(l.start, P(10, 20)) && Same(l.end, P(30, 40)));
    EXPECT_EQ(l.line.colour, 0xFF0000u);
    EXPECT_EQ(l.line.width.value, 3.0 * 5);   // the pen's height, not its width, in work units
    // Line-from starts at the pen location the line left.
    EXPECT_TRUE(Same(all[1]->u.line.start, P(30, 40)) && Same(all[1]->u.line.end, P(50, 60)));
    const EEL_POLYLINE& frame = all[2]->u.polyline;
    ASSERT_EQ(frame.pointCount, 5u);
    const EEL_POINT corners[5] = {P(100, 10), P(100, 50), P(160, 50), P(160, 10), P(100, 10)};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Same(frame.points[i], corners[i])) << i;
    EXPECT_EQ(frame.line.width.value, 3.0 * 5);
    // The oval's centre halves are truncated; the same-oval opcode repeats it.
    for (int i : {3, 4}) {
        EXPECT_TRUE(Same(all[i]->u.ellipse.centre, P(130, 80)));
        EXPECT_TRUE(Same(all[i]->u.ellipse.corner, P(161, 100)));
        EXPECT_EQ(all[i]->u.ellipse.area.areaFlags & 0xF, 0u);
    }
    EXPECT_EQ(all[5]->u.ellipse.area.areaFlags & 0xF, 1u);
    EXPECT_EQ(all[5]->u.ellipse.area.fillColour, 0xFF0000u);
    const EEL_ARC& a = all[6]->u.arc;
    EXPECT_TRUE(Same(a.centre, P(130, 140)) && Same(a.radius, P(30, 30)));
    EXPECT_EQ(a.startAngle, -150000000);
    EXPECT_EQ(a.endAngle, -60000000);
    // An unknown classic colour constant gives 0.
    const EEL_POLYGON& g = all[7]->u.polygon;
    ASSERT_EQ(g.pointCount, 3u);
    EXPECT_TRUE(Same(g.points[0], P(200, 120)) && Same(g.points[2], P(260, 150)));
    EXPECT_EQ(g.area.lineColour, 0u);
    EXPECT_EQ(g.area.fillColour, 0u);
    // Font 9 names "toronto", font 3 leaves it; the size sets both character measures.
    for (int i : {8, 9}) {
        const EEL_TextParms& t = all[i]->u.text.parms;
        EXPECT_STREQ(t.fontName, "toronto");
        EXPECT_EQ(t.height.value, 12.0 * 5);
        EXPECT_EQ(t.width.value, 12.0 * 5);
    }
    EXPECT_STREQ(all[8]->u.text.text, "Hi");
    EXPECT_TRUE(Same(all[8]->u.text.anchor, P(20, 190)));
    EXPECT_STREQ(all[9]->u.text.text, "abc");
    // The group's extent covers what was drawn.
    EXPECT_LE(root_->u.group.mer.x1, 10 * S);
    EXPECT_GE(root_->u.group.mer.x2, 260 * S);
}

TEST_F(Pict, AVersion2PictureStepsOverItsOpcodesAndPadBytes) {
    ASSERT_EQ(Read(ReadAll(Gen("v2"))), 0);
    const auto all = Members(root_);
    ASSERT_EQ(all.size(), 6u);
    // Black is stored as white, white as 0; painting leaves the fill mode 0, also after a
    // pen pattern had set it to 4.
    const EEL_POLYGON& painted = all[0]->u.polygon;
    EXPECT_EQ(painted.pointCount, 3u);
    EXPECT_EQ(painted.area.lineColour, 0xFFFFFFu);
    EXPECT_EQ(painted.area.fillColour, 0u);
    EXPECT_EQ(painted.area.areaFlags & 0xF, 1u);
    EXPECT_EQ(all[1]->u.polygon.pointCount, 4u);
    EXPECT_EQ(all[1]->u.polygon.area.areaFlags & 0xF, 0u);
    // After 0x0C00 (24 bytes), 0x8200 (260) and a padded long comment the line reads whole.
    ASSERT_EQ(int32_t(all[2]->type), 5);
    EXPECT_TRUE(Same(all[2]->u.line.start, P(10, 110)) && Same(all[2]->u.line.end, P(90, 110)));
    EXPECT_EQ(all[2]->u.line.line.colour, 0x123456u);
    EXPECT_STREQ(all[3]->u.text.text, "OK");
    EXPECT_STREQ(all[3]->u.text.parms.fontName, "helvetica");
    EXPECT_EQ(all[3]->u.text.parms.colour, 0xFFFFFFu);   // no opcode changes it
    EXPECT_STREQ(all[4]->u.text.text, "Z");
    EXPECT_STREQ(all[4]->u.text.parms.fontName, "");     // font 0 empties the name
    EXPECT_EQ(int32_t(all[5]->type), 6);
    EXPECT_TRUE(Same(all[5]->u.ellipse.centre, P(160, 150)));
}

TEST_F(Pict, ShortAndInvalidPicturesAnswerAsListed) {
    struct {
        const char* name;
        int32_t result;
        size_t elements;
    } cases[] = {
        {"cut_operands", -1, 1},   // the elements before the cut stay
        {"no_end", 0, 1},          // no end opcode: complete; a same-oval first draws nothing
        {"bad_header", -1, 0},
    };
    for (const auto& c : cases) {
        Fresh();
        EXPECT_EQ(Read(ReadAll(Gen(c.name))), c.result) << c.name;
        EXPECT_EQ(Members(root_).size(), c.elements) << c.name;
    }
    Fresh();
    EXPECT_EQ(Read(std::string("PIC", 3)), -1);
}

// ---- rasters ----

TEST_F(Pict, EightBitPixelMapsHaveTheSourcesPixels) {
    // 256 distinct colours: the full table of an 8-bit map.
    const std::string src = dir_ + "/src.ppm";
    {
        std::string ppm = "P6\n40 30\n255\n";
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int i = (x * 7 + y * 13) % 256;
                ppm += char(i), ppm += char((i * 37) % 256), ppm += char(255 - i);
            }
        std::ofstream(src, std::ios::binary) << ppm;
    }
    ASSERT_EQ(Shell("pnmquant 256 '" + src + "' > '" + dir_ + "/q.ppm'"), 0);
    ASSERT_EQ(Shell("ppmtopict '" + dir_ + "/q.ppm' > '" + dir_ + "/netpbm.pict'"), 0);
    ASSERT_EQ(Shell("convert '" + dir_ + "/q.ppm' -type Palette 'pict:" + dir_ + "/magick.pict'"), 0);
    const std::string want = ReadAll(dir_ + "/q.ppm");
    for (const char* maker : {"netpbm", "magick"}) {
        const std::string file = dir_ + "/" + maker + ".pict";
        // ImageMagick's own decoding agrees with the source.
        ASSERT_EQ(Shell("convert '" + file + "' -depth 8 '" + dir_ + "/peer.ppm'"), 0);
        EXPECT_EQ(ReadAll(dir_ + "/peer.ppm"), want) << maker;
        const std::string bytes = ReadAll(file);
        for (bool header : {true, false}) {
            Fresh();
            ASSERT_EQ(Read(header ? bytes : bytes.substr(512)), 0) << maker;
            const std::string name = std::string(maker) + (header ? "_h" : "_n");
            EXPECT_EQ(PasteAs(name, "ppm"), want) << name;
            const EEL_PASTE& p = Of(EEL_CLASS_PASTE)[0]->u.paste;
            MPL_Rect work{0, 39, 0, 29}, x{};
            MPL_WORKtoXWORK(&work, &x);
            EXPECT_EQ(memcmp(&p.rect, &x, sizeof x), 0);
            EXPECT_EQ(p.colour, 0xFFFFFFu);
            // ppmtopict gives 72 dpi, ImageMagick none (the default 200).
            const uint32_t dpi = std::string(maker) == "netpbm" ? 72u : 200u;
            EXPECT_EQ(p.open3, dpi) << name;
            EXPECT_EQ(p.open4, dpi) << name;
        }
    }
}

// A bilevel source drawn by ImageMagick, as a picture with and without the preamble.
void Pict::Bilevel(const std::string& size, const std::string& draw) {
    const std::string src = dir_ + "/bilevel_" + size + ".pbm";
    ASSERT_EQ(Shell("convert -size " + size + " xc:white -fill black -draw '" + draw + "' -monochrome '" + src + "'"), 0);
    const std::string want = ReadAll(src);
    for (const char* kind : {"bilevel_preamble", "bilevel"}) {
        const std::string file = Gen(kind, src);
        if (std::string(kind) == "bilevel_preamble") {
            ASSERT_EQ(Shell("convert '" + file + "' '" + dir_ + "/peer.pbm'"), 0);
            EXPECT_EQ(ReadAll(dir_ + "/peer.pbm"), want) << size;
        }
        Fresh();
        ASSERT_EQ(Read(ReadAll(file)), 0);
        EXPECT_EQ(PasteAs("bilevel", "pbm"), want) << size << " " << kind;
    }
}

TEST_F(Pict, PackedBilevelRowsHaveTheSourcesPixels) { Bilevel("75x20", "circle 30,10 30,2"); }

TEST_F(Pict, BilevelRowsUnderEightBytesAreReadAsTheyStand) { Bilevel("21x9", "line 0,0 20,8"); }

TEST_F(Pict, PixelMapsThatCannotBeMadeAreSteppedOverWhole) {
    // A 16-entry table for 8-bit pixels, and a packed row longer than the work buffer: no
    // paste, and no row byte read as an opcode.
    for (const char* name : {"pal16", "oversized_row"}) {
        Fresh();
        EXPECT_EQ(Read(ReadAll(Gen(name))), 0) << name;
        EXPECT_TRUE(Members(root_).empty()) << name;
    }
}

TEST_F(Pict, ALayerIsReadThroughTheHub) {
    const std::string path = Gen("v1");
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "%s", "v1.pict");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    OBJ_Object* layer = DOC_CreateLayer("m", storage, DOC_LOADED, 0, 8, 0);
    ASSERT_NE(layer, nullptr);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(storage, 1, &h), 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec, 0x281C0000, nullptr), 0);
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = EEL_GetEdtDesc(data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Members(d->root).size(), 10u);
    FLR_Close(h);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace
