// Adam7-interlaced PNG files made by ImageMagick load through the raster load to the pixels
// pngtopnm reads from them: 1-bit, grey, palettes of every depth and RGB, sizes down to one
// pixel and images whose even rows take several bands. Cut files fail the load.
#include "png_load_testutil.h"

#include "os/sysinfo.h"

using namespace pngtest;

namespace {

// A small machine: the de-interlacer's window stays at 1 MB.
struct SmallMachine {
    SmallMachine() {
        os::sysinfo::MemoryStatus m;
        m.totalPhys = 64u << 20;
        m.availPhys = 8u << 20;
        m.totalPageFile = m.availPageFile = 64u << 20;
        os::sysinfo::SetMemoryStatus(&m);
    }
    ~SmallMachine() { os::sysinfo::SetMemoryStatus(nullptr); }
};

// The file loaded and saved again as a plain PNG, as pngtopnm reads that.
Pnm SavedAgain(const std::string& f, bool interlaced) {
    const std::string ours = f + ".out.png";
    OBJ_Object* header = nullptr;
    Loaded l = Load(f, &header);
    EXPECT_EQ(l.format & 0xFF, interlaced ? 47 : 46);
    EXPECT_NE(l.store, nullptr) << l.code;
    if (l.store) {
        FLR_FileSpec o = markkit::SpecOf(ours);
        OBJ_Object* out = nullptr;
        EXPECT_EQ(FLR_OpenFile(&o, FLR_CREATE, &out), 0);
        EXPECT_EQ(PIL_SaveRast(l.store, out, header, nullptr, 13312 | 46, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
        if (out) FLR_Close(out);
        OBJ_DestroyObjectTrace(l.store, VX_HERE);
    }
    if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    int status = -1;
    Pnm got = ParsePnm(Shell("pngtopnm " + ours + " 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm", &status));
    EXPECT_EQ(status, 0);
    return got;
}

class PngInterlace : public ::testing::Test {
protected:
    std::string d = TempDir("pngadam7");
    void SetUp() override {
        for (const char* t : {"convert", "pngtopnm", "ppmtoppm", "pamdepth"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
    }
    void TearDown() override { std::filesystem::remove_all(d); }

    // An interlaced file of the source in `options`.
    std::string Make(const std::string& name, int w, int l, const std::string& options) {
        const std::string src = d + "/" + name + ".ppm", out = d + "/" + name + ".png";
        Shell("convert -size " + std::to_string(w) + "x" + std::to_string(l) + " plasma:fractal -seed 3 -depth 8 " + src);
        const size_t colon = options.rfind(' ');
        Shell("convert " + src + " " + options.substr(0, colon) + " -interlace PNG " + options.substr(colon + 1) + out);
        return out;
    }
};

TEST_F(PngInterlace, PeerFilesLoadToThePeersPixels) {
    struct Case {
        const char* name;
        int w, l;
        std::string options;
    } cases[] = {
        {"bilevel", 33, 17, "-monochrome PNG:"},
        {"bilevel1x1", 1, 1, "-monochrome PNG:"},
        {"grey", 7, 5, "-colorspace Gray -depth 8 -define png:color-type=0 PNG:"},
        {"grey1x1", 1, 1, "-colorspace Gray -depth 8 -define png:color-type=0 PNG:"},
        {"grey33", 33, 17, "-colorspace Gray -depth 8 -define png:color-type=0 PNG:"},
        {"grey4", 7, 5, "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 PNG:"},
        {"grey16", 33, 17, "-colorspace Gray -depth 16 -define png:color-type=0 PNG:"},
        {"palette", 33, 17, "+dither -colors 40 PNG8:"},
        {"palette7", 7, 5, "+dither -colors 40 PNG8:"},
        {"palette4bit", 33, 17, "+dither -colors 12 -define png:bit-depth=4 PNG8:"},
        {"palette2bit", 7, 5, "+dither -colors 4 -define png:bit-depth=2 PNG8:"},
        {"rgb", 33, 17, "-depth 8 PNG24:"},
        {"rgb7", 7, 5, "-depth 8 PNG24:"},
        {"rgb1x1", 1, 1, "-depth 8 PNG24:"},
        {"rgb2x3", 2, 3, "-depth 8 PNG24:"},
        {"rgb8x3", 8, 3, "-depth 8 PNG24:"},
        // Even rows of more than 1 MB: the data is decoded once per band, odd heights too.
        {"rgbbands", 641, 1201, "-depth 8 PNG24:"},
        {"rgbbands2", 1400, 1600, "-depth 8 PNG24:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = Make(c.name, c.w, c.l, c.options);
        ASSERT_EQ(uint8_t(ReadFile(f)[28]), 1) << "not interlaced";
        int status = -1;
        Pnm want;
        if (std::string(c.name) == "grey16") {
            // The load keeps the high byte where pamdepth rounds: the same picture not
            // interlaced, through our load, is the reference.
            const std::string plain = d + "/plain.png";
            Shell("convert " + f + " -interlace none " + plain);
            want = SavedAgain(plain, false);
        } else {
            want = ParsePnm(Shell("pngtopnm " + f + " 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm", &status));
            ASSERT_EQ(status, 0);
        }
        SmallMachine m;
        const Pnm got = SavedAgain(f, true);
        EXPECT_EQ(got.width, c.w);
        EXPECT_EQ(got.height, c.l);
        EXPECT_TRUE(got.raster == want.raster) << got.raster.size() << " and " << want.raster.size();
    }
}

// Where the last IDAT chunk's data ends.
size_t IdatEnd(const Bytes& all) {
    const size_t at = all.rfind("IDAT");
    const auto* b = reinterpret_cast<const uint8_t*>(all.data()) + at - 4;
    return at + 4 + (size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3]);
}

TEST_F(PngInterlace, NetpbmFilesLoadRowForRow) {
    for (const char* t : {"pnmtopng", "ppmtopgm", "pgmtopbm", "pamdepth"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    struct Case {
        int w, l, bits;
        bool small;
    } cases[] = {
        {1, 1, 1, false}, {8, 3, 1, false}, {7, 9, 1, false}, {33, 17, 1, false},
        {1, 1, 8, false}, {8, 3, 8, false}, {7, 9, 8, false}, {33, 17, 8, false},
        {1, 1, 24, false}, {8, 3, 24, false}, {7, 9, 24, false}, {33, 17, 24, false},
        {1, 1, 48, false}, {8, 3, 48, false}, {7, 9, 48, false}, {33, 17, 48, false},
        // Even rows of more than 1 MB: in windows on a small machine, at once on this one.
        {1500, 1500, 8, true}, {1500, 1500, 8, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.l) + "_" + std::to_string(c.bits);
        SCOPED_TRACE(name + (c.small ? " small machine" : ""));
        const std::string ppm = d + "/" + name + ".ppm", pnm = d + "/" + name + ".pnm";
        Shell("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.l) + " plasma:fractal -seed 5 -depth 8 " + ppm);
        const std::string to = c.bits == 1 ? "ppmtopgm " + ppm + " | pgmtopbm" : c.bits == 8 ? "ppmtopgm " + ppm
                               : c.bits == 48 ? "pamdepth 65535 " + ppm : "cat " + ppm;
        int status = -1;
        Shell(to + " > " + pnm, &status);
        ASSERT_EQ(status, 0);
        const std::string png = d + "/" + name + ".png", plain = d + "/" + name + ".plain.png";
        Shell("pnmtopng -interlace " + pnm + " > " + png + " 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(uint8_t(ReadFile(png)[28]), 1) << "not interlaced";
        Pnm want;
        if (c.bits == 48) {
            // The load keeps the high byte where pamdepth rounds: the plain file is the reference.
            Shell("pnmtopng " + pnm + " > " + plain + " 2>/dev/null", &status);
            want = SavedAgain(plain, false);
        } else {
            want = ParsePnm(Shell("pngtopnm " + png + " 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm", &status));
            ASSERT_EQ(status, 0);
        }
        Pnm got;
        if (c.small) {
            SmallMachine m;
            got = SavedAgain(png, true);
        } else {
            got = SavedAgain(png, true);
        }
        EXPECT_EQ(got.width, c.w);
        EXPECT_EQ(got.height, c.l);
        EXPECT_TRUE(got.raster == want.raster) << got.raster.size() << " and " << want.raster.size();
    }
}

TEST_F(PngInterlace, CutAndDamagedFilesFailTheLoad) {
    SmallMachine m;
    const std::string small = Make("small", 33, 17, "-depth 8 PNG24:");
    const std::string bands = Make("bands", 641, 1201, "-depth 8 PNG24:");
    const std::string grey = Make("g", 33, 17, "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 PNG:");
    struct Case {
        std::string what, from;
        double keep;    // share of the file kept; below 0: bytes cut from the end of the image data
        bool flip;      // a byte in the image data inverted instead
    } cases[] = {
        {"RGB cut in half", small, 0.5, false}, {"RGB cut near its end", small, -30, false},
        {"banded RGB cut in half", bands, 0.5, false}, {"banded RGB cut in its first band", bands, 0.1, false},
        {"4-bit grey cut", grey, 0.6, false}, {"RGB with a byte of its data inverted", small, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes all = ReadFile(c.from);
        const size_t idat = all.find("IDAT");
        ASSERT_NE(idat, Bytes::npos);
        if (c.flip)
            all[idat + 40] = char(~uint8_t(all[idat + 40]));
        else if (c.keep < 0)
            all.resize(IdatEnd(all) - size_t(-c.keep));
        else
            all.resize(std::max(idat + 8, size_t(double(all.size()) * c.keep)));
        const std::string f = d + "/cut.png";
        WriteFile(f, all);
        OBJ_Object* header = nullptr;
        Loaded l = Load(f, &header);
        EXPECT_EQ(l.store, nullptr);
        EXPECT_EQ(l.code, PIL_LOAD_RUN_FAILED);
        if (l.store) OBJ_DestroyObjectTrace(l.store, VX_HERE);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
}

} // namespace
