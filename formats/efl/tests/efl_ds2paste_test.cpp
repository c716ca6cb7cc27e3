// Metafile elements written into a DS2 document come back as pasted rasters: a Windows
// metafile of lines and an enhanced metafile with text made by LibreOffice, and a 24-bit
// photograph framed by libEMF, each at the depth and over-sampling its records ask for, and
// with the pixels libwmf's wmf2gd and emf2svg with librsvg draw at the same size.
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "efl_paste_pixels.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

namespace fs = std::filesystem;

// Coordinates here are fixed-point dots with 12 fraction bits: one dot is 4096, so 4 inches at 300
// dots an inch is 4 * 300 * 4096 = 4915200, well inside int32_t.
constexpr int32_t W = 4096;

// Asks the shell for the tool by its exit status; the output is thrown away.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// The block Through hands to EFL_WriteDS2File. It goes in zeroed, so the writer sees null pointers
// and zero values.
struct Options {
    void* mapping;
    VXLPARAM unused;
    void* shared;
    VXLPARAM collect;
};

// What came back: the paste's raster size and depth, and its pixels as a PNG.
struct Pasted {
    // These stay at zero and empty when no paste came back, so the tests assert on png before they
    // compare pictures.
    int32_t width = 0, length = 0, bits = 0;
    std::string png;
};

// Each test makes a metafile, sends it through a DS2 file with Through, and then compares the PNG
// of the paste with a picture drawn by another tool. Through also sets dpi_ and target_, so Size
// has a meaning only after it has run.
class Ds2Pastes : public ::testing::Test {
protected:
    // A skip or a fatal failure here still leads to TearDown, which is why dir_ stays empty until
    // its folder exists.
    void SetUp() override {
        if (!Have("soffice") || !Have("wmf2gd") || !Have("emf2svg-conv") || !Have("rsvg-convert") || !Have("convert"))
            GTEST_SKIP() << "LibreOffice, libwmf-bin, emf2svg, librsvg2-bin or ImageMagick missing";
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        // The settings file is named before the cache is dropped, so that settings read later come
        // from the new file and not from cached values.
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        efltest::OpenHeaderFormatsOnce();
        EEL_InstallCoreHooksForTests();
        dir_ = efltest::CaseDir("paste-");
        ASSERT_FALSE(dir_.empty());
    }
    // The copy for VX_KEEP has to come before the removal. Both calls take an error_code, so a
    // failing copy or delete does not throw out of the teardown.
    void TearDown() override {
        std::error_code ec;
        // VX_KEEP names a folder that keeps the pictures for a look.
        if (const char* keep = getenv("VX_KEEP"); keep && *keep && !dir_.empty())
            fs::copy(dir_, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // An SVG drawing converted by LibreOffice headless into `ext`.
    std::string Office(const std::string& name, const std::string& svg, const std::string& ext) {
        efltest::WriteFile(dir_ + "/" + name + ".svg", svg);
        // The profile lies in the case's own folder, so a LibreOffice already running for the same
        // user is not handed the job. The timeout ends a hung conversion after 180 seconds, which
        // then shows as a nonzero status.
        EXPECT_EQ(Sh("cd '" + dir_ + "' && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                     "/profile --headless --convert-to " + ext + " --outdir '" + dir_ + "/lo' '" + name +
                     ".svg' >/dev/null 2>&1"),
                  0);
        return dir_ + "/lo/" + name + "." + ext;
    }
    // The picture as the one metafile element of a layer, 4 by 3 inches at 300 dots an inch,
    // written as a DS2 document and read back.
    Pasted Through(const std::string& picture, bool emf) {
        Pasted out;
        const std::string bytes = efltest::ReadAll(picture);
        EXPECT_GT(bytes.size(), 40u) << picture;
        // EXPECT does not leave the function, so this return keeps a missing or stub file from
        // going on into the element.
        if (bytes.size() <= 40) return out;
        OBJ_Object* layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        EEL_EDTDESC* d = layer ? EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE)) : nullptr;
        auto* map = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
        EXPECT_TRUE(d && map);
        if (!d || !map) return out;
        // Sets the layer to 300 dots an inch both ways, the scale on which the placement below
        // makes 4 by 3 inches.
        MPL_SetElemMap(300, 300, 0, 0, map);
        EEL_OBJECT* e = EEL_AllocObject(32);
        e->flags |= EEL_FLAGS_VIS;
        e->u.metafile.kind = emf ? 1 : 0;
        e->u.metafile.bitsSize = uint32_t(bytes.size());
        // The element holds its own copy of the metafile bytes in engine memory, so nothing in it
        // points into the local string.
        e->u.metafile.bits = static_cast<uint8_t*>(RMM_CallocName(1, int32_t(bytes.size()), VX_HERE));
        memcpy(e->u.metafile.bits, bytes.data(), bytes.size());
        // The x pair comes first and then the y pair: 0 to 4915200 across and 0 to 3686400 down.
        e->u.metafile.placement = EEL_MER{0, 4 * 300 * W, 0, 3 * 300 * W};
        EEL_AppendObject(d->root, e);
        // The picture's size at the screen's resolution, before over-sampling.
        double rx = 1;
        MPL_GetResXFactor(1, 1, map, &rx);
        os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
        dpi_ = os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSX);
        os::gdi::DeleteDC(dc);
        // W and 4096 cancel, which leaves 1200 * dpi_ / rx + 0.5. With 96 dots an inch and an rx
        // of 300 that is 384.5. The half is kept here and not floored yet, because Size multiplies
        // it along with the rest.
        target_ = 4.0 * 300 * W * dpi_ / 4096.0 / rx + 0.5;

        const std::string file = dir_ + "/" + fs::path(picture).stem().string() + ".ds2";
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(file).filename().c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
        Options o{};
        EXPECT_EQ(EFL_WriteDS2File(layer, h, &o), 0);
        // The file is closed before it is opened again for reading, and the source layer is
        // destroyed, so what is checked below comes from the file alone.
        FLR_Close(h);
        OBJ_DestroyObjectTrace(layer, VX_HERE);

        OBJ_Object* back = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
        EEL_EDTDESC* b = EEL_GetEdtDesc(EEL_CreateEdtDesc(back, 0, VX_HERE));
        h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        EXPECT_EQ(EFL_QueryDS2LayerInfo(h, nullptr, &count, &offsets, &lengths), 0);
        // EFL_ReadDS2File starts at the handle's current position, so the handle is first moved to
        // the offset the query gave for the one layer. With another count nothing is read and the
        // missing paste is reported further down.
        if (count == 1) {
            int32_t high = 0;
            FLR_Seek(h, int32_t(offsets[0]), &high, FLR_SEEK_SET);
            EXPECT_EQ(EFL_ReadDS2File(back, h, nullptr), 0);
        }
        // Both arrays are the caller's to free; they start as null for the case where the query
        // fills in nothing.
        RMM_Free(offsets);
        RMM_Free(lengths);
        FLR_Close(h);
        EEL_OBJECT* p = nullptr;
        // A null p asks for the first member of the root.
        EXPECT_TRUE(EEL_GetNextObject(b->root, &p, EEL_FILTER_OWN_LIVE) && p);
        if (p && p->type == EEL_TYPE_PASTE && p->u.paste.raster) {
            EXPECT_EQ(p->u.paste.rect.x2, 4 * 300 * W);
            EXPECT_EQ(p->u.paste.rect.y2, 3 * 300 * W);
            const Rast* r = static_cast<const Rast*>(OBJ_PrivateDataTrace(p->u.paste.raster, VX_HERE));
            out.width = r->width, out.length = r->length;
            // Png must run before the colours are counted, because it leaves behind the .ppm that
            // Colours reads.
            out.png = Png(p, file + ".png");
            // The depth the picture was played at: 24 bits, or a palette as large as the
            // colours the raster holds.
            const auto* c = static_cast<const SEL_CLOR*>(p->u.paste.colourTable);
            const size_t n = Colours(file + ".png.ppm");
            // Without a 24-bit table the answer is the smallest of 1, 4 and 8 bits that holds the
            // colours found: 2 colours give 1, 5 give 4 and 17 give 8. It is a count of used
            // colours, not the length of the palette.
            out.bits = c && c->bits == 24 ? 24 : n > 16 ? 8 : n > 2 ? 4 : 1;
        } else {
            ADD_FAILURE() << "no paste came back";
        }
        OBJ_DestroyObjectTrace(back, VX_HERE);
        return out;
    }
    // The paste's raster as the raster engine draws it, flattened to an 8-bit RGB PNG.
    std::string Png(const EEL_OBJECT* p, const std::string& path) {
        const auto* c = static_cast<const SEL_CLOR*>(p->u.paste.colourTable);
        // A one-bit raster's ink is what the raster save writes black.
        if (c && c->bits == 1) {
            EXPECT_TRUE(efltest::StoreToPbm(p->u.paste.raster, path + ".pbm"));
            EXPECT_EQ(Sh("convert '" + path + ".pbm' 'ppm:" + path + ".ppm'"), 0);
        } else {
            EXPECT_TRUE(efltest::StoreToPpm(p->u.paste.raster, c, path + ".ppm"));
        }
        return Flat(path + ".ppm");
    }
    // Counts distinct RGB triples in a binary PPM with 8-bit samples and no header comments. An
    // empty or unreadable file gives 0.
    static size_t Colours(const std::string& ppm) {
        const std::string b = efltest::ReadAll(ppm);
        size_t at = 0;
        // Steps over the four header fields: magic, width, height and maximum. For "P6\n2
        // 1\n255\n" it stops at offset 10, on the last newline, and the ++at of the next loop
        // moves to the first sample at 11.
        for (int fields = 0; fields < 4 && at < b.size(); ++fields) {
            while (at < b.size() && isspace(uint8_t(b[at]))) ++at;
            while (at < b.size() && !isspace(uint8_t(b[at]))) ++at;
        }
        std::set<uint32_t> seen;
        // The bound leaves out an incomplete triple at the end.
        for (++at; at + 3 <= b.size(); at += 3)
            seen.insert(uint32_t(uint8_t(b[at])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at + 2]));
        return seen.size();
    }
    // Puts the paste and the peer into one form, opaque 8-bit RGB over white, so that transparency
    // or a palette does not count as a difference.
    std::string Flat(const std::string& png) {
        const std::string out = png + ".rgb.png";
        EXPECT_EQ(Sh("convert '" + png + "' -background white -alpha remove -alpha off -type TrueColor -depth 8 'png24:" + out + "'"), 0);
        return out;
    }
    // The script's output goes through a text file beside the first picture. No output counts as
    // 0.0, which fails the 0.9 limit in Agrees.
    double Overlap(const std::string& a, const std::string& b) {
        const std::string txt = a + ".overlap";
        EXPECT_EQ(Sh("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/plotcompare.py' '" + a + "' '" + b + "' > '" + txt + "'"), 0);
        const std::string v = efltest::ReadAll(txt);
        return v.empty() ? 0.0 : std::stod(v);
    }
    // emf2svg's picture of the file rendered by librsvg at the paste's size, flattened.
    std::string Emf2svg(const std::string& emf, const Pasted& p) {
        const std::string svg = emf + ".svg", peer = emf + ".rsvg.png";
        EXPECT_EQ(Sh("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1"), 0);
        // The peer is rendered at the paste's own width and length, so the two pictures can be
        // compared pixel by pixel.
        EXPECT_EQ(Sh("rsvg-convert -w " + std::to_string(p.width) + " -h " + std::to_string(p.length) + " -b white -o '" +
                     peer + "' '" + svg + "'"),
                  0);
        return Flat(peer);
    }
    // The paste's covered pixels and the peer's lie on each other.
    void Agrees(const Pasted& p, const std::string& peer, const char* what) {
        const double o = Overlap(p.png, peer);
        printf("%s: %dx%d at %d bits, overlap %.3f\n", what, p.width, p.length, p.bits, o);
        EXPECT_GE(o, 0.9) << what;
    }
    // The floor comes after the multiplication, so the half in target_ grows with the factor: a
    // target_ of 384.5 gives 384 at 1, 1538 at 4 and 2307 at 6.
    int32_t Size(int factor) const { return int32_t(std::floor(factor * target_)); }
    std::string dir_;
    int dpi_ = 96;
    double target_ = 0;
};

// The 400 by 300 drawing has the same 4:3 shape as the placement, so it is not stretched on its
// way to the paste.
constexpr const char* kLines =
    "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300' viewBox='0 0 400 300'>"
    "<polyline points='20,20 380,20 380,280 20,280 20,20' fill='none' stroke='#000' stroke-width='3'/>"
    "<line x1='20' y1='20' x2='380' y2='280' stroke='#000' stroke-width='3'/>"
    "<line x1='380' y1='20' x2='20' y2='280' stroke='#c00000' stroke-width='3'/>"
    "<polyline points='50,150 120,60 200,240 280,60 350,150' fill='none' stroke='#0000c0' stroke-width='3'/></svg>";
constexpr const char* kText =
    "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300' viewBox='0 0 400 300'>"
    "<rect x='10' y='10' width='380' height='280' fill='none' stroke='#000' stroke-width='2'/>"
    "<text x='30' y='110' font-family='DejaVu Sans' font-size='64' fill='#000'>Hello</text>"
    "<text x='30' y='230' font-family='DejaVu Sans' font-size='64' fill='#000'>World</text></svg>";

// Size(4) is read after Through, which is what sets target_.
TEST_F(Ds2Pastes, AWindowsMetafileOfLinesIsFourTimesOverWithAFewColours) {
    const std::string wmf = Office("lines", kLines, "wmf");
    const Pasted p = Through(wmf, false);
    EXPECT_EQ(p.width, Size(4));
    // White, black, red and blue pens and brushes: a palette of more than 2, at most 16.
    EXPECT_EQ(p.bits, 4);
    ASSERT_FALSE(p.png.empty());
    const std::string peer = dir_ + "/lines.gd.png";
    // wmf2gd gets the paste's width and length as its limits, and --maxsize makes it scale the
    // drawing up to them.
    ASSERT_EQ(Sh("wmf2gd --maxwidth=" + std::to_string(p.width) + " --maxheight=" + std::to_string(p.length) +
                 " --maxsize -o '" + peer + "' '" + wmf + "' >/dev/null 2>&1"),
              0);
    Agrees(p, Flat(peer), "WMF lines against wmf2gd");
}

TEST_F(Ds2Pastes, AnEnhancedMetafileWithTextIsSixTimesOver) {
    const std::string emf = Office("text", kText, "emf");
    const Pasted p = Through(emf, true);
    EXPECT_EQ(p.width, Size(6));
    // The text may take a palette of up to 256 colours; 24 bits would mean it was played as a
    // photograph.
    EXPECT_LE(p.bits, 8);
    ASSERT_FALSE(p.png.empty());
    Agrees(p, Emf2svg(emf, p), "EMF text against emf2svg");
}

// At a factor of 1 the raster has the plain size at screen resolution. The depth of 24 comes from
// the paste's colour table and not from a count of colours.
TEST_F(Ds2Pastes, A24BitPhotographIsPlayedAtItsSizeIn24Bits) {
    const std::string writer = VX_LIBEMF_PHOTO;
    if (writer.empty()) GTEST_SKIP() << "libemf-dev missing";
    const std::string emf = dir_ + "/photo.emf";
    // 384 by 288 is again 4:3, and equals 4 by 3 inches at 96 dots an inch.
    ASSERT_EQ(Sh("'" + writer + "' '" + emf + "' 384 288"), 0);
    const Pasted p = Through(emf, true);
    EXPECT_EQ(p.width, Size(1));
    EXPECT_EQ(p.bits, 24);
    ASSERT_FALSE(p.png.empty());
    Agrees(p, Emf2svg(emf, p), "EMF photograph against emf2svg");
}

} // namespace
