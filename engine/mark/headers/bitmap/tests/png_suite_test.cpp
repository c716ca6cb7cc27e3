// PngSuite, where Debian installs it with the image examples: every basic and interlaced file
// goes through the raster load and comes out as the pixels pngtopnm reads from the file;
// 16-bit samples keep their high byte, alpha is dropped. Every broken file fails the load cleanly.
#include "png_load_testutil.h"

#include <map>

using namespace pngtest;

namespace {

const std::string kSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite";

class PngSuite : public ::testing::Test {
protected:
    std::string d = TempDir("pngsuite");
    void SetUp() override {
        if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << kSuite << " missing";
        for (const char* t : {"pngtopnm", "ppmtoppm", "pamdepth"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        OpenLib();
    }
    void TearDown() override { std::filesystem::remove_all(d); }
};

std::vector<std::string> Files(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kSuite)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.path().extension() == ".png") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// pngtopnm's RGB samples at 8 bits: depths below 8 scaled up, 16 bits cut to the high byte.
Pnm Peer(const std::string& f, int* status) {
    Pnm p = ParsePnm(Shell("pngtopnm '" + f + "' 2>/dev/null | ppmtoppm", status));
    if (p.maxval > 255) {
        Bytes high;
        for (size_t i = 0; i < p.raster.size(); i += 2) high += p.raster[i];
        p.raster = high;
    } else if (p.maxval != 255) {
        p = ParsePnm(Shell("pngtopnm '" + f + "' 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm", status));
    }
    return p;
}

TEST_F(PngSuite, BasicAndInterlacedFilesLoadToThePeersPixels) {
    // Every file loads to pngtopnm's pixels; files with alpha load without it, as pngtopnm
    // drops it.
    const std::vector<std::string> files = [] {
        std::vector<std::string> all = Files("basn"), i = Files("basi");
        all.insert(all.end(), i.begin(), i.end());
        return all;
    }();
    ASSERT_EQ(files.size(), 30u);
    for (const std::string& f : files) {
        const std::string name = std::filesystem::path(f).stem().string();
        SCOPED_TRACE(name);
        OBJ_Object* header = nullptr;
        Loaded l = Load(f, &header);
        EXPECT_EQ(l.read, 0);
        EXPECT_EQ(l.format & 0xFF, name[3] == 'i' ? 47 : 46);
        EXPECT_NE(l.store, nullptr) << l.code;
        if (l.store) {
            const std::string ours = d + "/" + name + ".png";
            FLR_FileSpec o = markkit::SpecOf(ours);
            OBJ_Object* out = nullptr;
            EXPECT_EQ(FLR_OpenFile(&o, FLR_CREATE, &out), 0);
            EXPECT_EQ(PIL_SaveRast(l.store, out, header, nullptr, 13312 | 46, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
            if (out) FLR_Close(out);
            OBJ_DestroyObjectTrace(l.store, VX_HERE);
            int status = -1;
            const Pnm want = Peer(f, &status), got = Peer(ours, &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            size_t diff = 0;
            while (diff < got.raster.size() && diff < want.raster.size() && got.raster[diff] == want.raster[diff]) ++diff;
            EXPECT_TRUE(got.raster == want.raster) << got.raster.size() << " and " << want.raster.size() << ", first difference at " << diff;
        }
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
}

TEST_F(PngSuite, BrokenFilesFailTheLoad) {
    constexpr int32_t kUnknown = 2402, kRefused = -2404;
    // What stops each: the header read, or the load with the header read.
    const std::map<std::string, std::pair<int32_t, int16_t>> expected = {
        // The signature damaged: no format claims the file.
        {"xcrn0g04", {kUnknown, 0}}, {"xlfn0g04", {kUnknown, 0}}, {"xs1n0g01", {kUnknown, 0}},
        {"xs2n0g01", {kUnknown, 0}}, {"xs4n0g01", {kUnknown, 0}}, {"xs7n0g01", {kUnknown, 0}},
        // Colour types 1 and 9, depths 0, 3 and 99, no IDAT, an IHDR with a bad CRC.
        {"xc1n0g08", {kRefused, 0}}, {"xc9n2c08", {kRefused, 0}}, {"xd0n2c08", {kRefused, 0}},
        {"xd3n2c08", {kRefused, 0}}, {"xd9n2c08", {kRefused, 0}}, {"xdtn0g01", {kRefused, 0}},
        {"xhdn0g08", {kRefused, 0}},
        // An IDAT with a bad CRC: the chunk stage stops.
        {"xcsn0g01", {0, PIL_LOAD_RUN_FAILED}},
    };
    const std::vector<std::string> files = Files("x");
    ASSERT_EQ(files.size(), expected.size());
    for (const std::string& f : files) {
        const std::string name = std::filesystem::path(f).stem().string();
        SCOPED_TRACE(name);
        const auto it = expected.find(name);
        ASSERT_NE(it, expected.end());
        OBJ_Object* header = nullptr;
        Loaded l = Load(f, &header);
        EXPECT_EQ(l.read, it->second.first);
        EXPECT_EQ(l.code, it->second.second);
        EXPECT_EQ(l.store, nullptr);
        if (l.store) OBJ_DestroyObjectTrace(l.store, VX_HERE);
        if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
    }
}

} // namespace
