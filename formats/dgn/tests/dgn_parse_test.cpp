// The parser beside GDAL: designs that GDAL's DGN driver writes, read by both.
#include "dgnparse.h"
#include "dgnread.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Expected {
    int type, level, colour, weight, style;
    std::vector<double> xyz;
    std::string text;
};

std::vector<Expected> readExpected(const fs::path& p) {
    std::vector<Expected> out;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        size_t bar = line.find('|');
        std::istringstream s(line.substr(0, bar));
        Expected e;
        int n = 0;
        s >> e.type >> e.level >> e.colour >> e.weight >> e.style >> n;
        e.xyz.resize(3 * static_cast<size_t>(n));
        for (double& v : e.xyz) s >> v;
        e.text = line.substr(bar + 1);
        out.push_back(e);
    }
    return out;
}

void record(void* context, const DgnElement& e) { static_cast<std::vector<DgnElement>*>(context)->push_back(e); }

// The elements GDAL reports as features: graphic elements that are no component (a complex
// header carries the complex bit too).
bool reported(const DgnElement& e) {
    const int t = e.h.type;
    const bool header = t == 2 || t == 7 || t == 12 || t == 14 || t == 18 || t == 19 || t == 34;
    if (e.h.complex && !header) return false;
    switch (t) {
    case 2: case 3: case 4: case 6: case 7: case 11: case 12: case 14: case 15: case 16: case 17: case 22:
        return true;
    default:
        return false;
    }
}

struct Loaded {
    DgnReader reader;
    std::vector<DgnElement> elements;
};

void load(const std::vector<uint8_t>& bytes, Loaded* out) {
    DgnMemoryInput in(bytes.data(), bytes.size());
    ASSERT_EQ(dgn_LoadFile(&out->reader, 0, &in), 0);
    dgn_ScanControl(&out->reader);
    std::vector<DgnElement> all;
    dgn_SetParseHook(record, &all);
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    DgnElement e;
    while (dgn_NextRaw(out->reader, 0, &block, &pos, &raw, &size)) dgn_ParseElement(&out->reader, raw, size, &e);
    dgn_SetParseHook(nullptr, nullptr);
    for (DgnElement& x : all)
        if (reported(x)) out->elements.push_back(std::move(x));
}

class DgnGdalDesigns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (system("/usr/bin/python3 -c 'import osgeo.ogr' 2>/dev/null") != 0) return;
        const char* tmp = getenv("VX_TEST_TMP");
        folder_ = fs::path(tmp ? tmp : "/tmp") / ("dgn_gdal_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::string cmd = "/usr/bin/python3 " VX_TEST_SOURCE_DIR "/gdal_designs.py " + folder_.string();
        made_ = system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        if (!made_) GTEST_SKIP() << "GDAL's python module did not make the designs";
    }
    static fs::path folder_;
    static bool made_;
};
fs::path DgnGdalDesigns::folder_;
bool DgnGdalDesigns::made_ = false;

TEST_F(DgnGdalDesigns, ProbesTellTwoFromThreeDimensions) {
    const struct {
        const char* name;
        int32_t probe;
    } cases[] = {{"seed_2d", 2}, {"seed_3d", 3}, {"plain2d", 2}, {"units2d", 2}, {"plain3d", 3}, {"units3d", 3}};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = readAll(folder_ / (std::string(c.name) + ".dgn"));
        EXPECT_EQ(dgn_IsDesignFile(b.data(), b.size()), c.probe) << c.name;
    }
}

TEST_F(DgnGdalDesigns, SeedsGiveNoElement) {
    for (const char* name : {"seed_2d", "seed_3d"}) {
        Loaded l;
        load(readAll(folder_ / (std::string(name) + ".dgn")), &l);
        EXPECT_TRUE(l.elements.empty()) << name;
        EXPECT_TRUE(l.reader.files[0].endCode == kDgnEndOfDesign || l.reader.files[0].endCode == kDgnEndOfFile) << name;
        EXPECT_GT(l.reader.subPerMaster * l.reader.uorPerSub, 0) << name;
    }
}

// Every element has GDAL's type, level, symbology and text, and its points lie where GDAL
// puts them (GDAL shifts by the global origin, the same for every point) within one UOR.
TEST_F(DgnGdalDesigns, ElementsMatchWhatGdalReads) {
    for (const char* name : {"plain2d", "units2d", "coarse2d", "plain3d", "units3d"}) {
        SCOPED_TRACE(name);
        std::vector<Expected> want = readExpected(folder_ / (std::string(name) + ".txt"));
        Loaded l;
        load(readAll(folder_ / (std::string(name) + ".dgn")), &l);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(l.elements.size(), want.size());
        const double uorPerMaster = static_cast<double>(l.reader.subPerMaster) * l.reader.uorPerSub;
        ASSERT_GT(uorPerMaster, 0);
        const double tolerance = 1.0 / uorPerMaster + 1e-9;
        bool haveShift = false;
        double shift[3] = {};
        for (size_t i = 0; i < want.size(); ++i) {
            const DgnElement& e = l.elements[i];
            const Expected& w = want[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(e.h.type, w.type);
            EXPECT_EQ(e.h.level, w.level);
            EXPECT_EQ(e.h.symbology >> 8, w.colour);
            EXPECT_EQ((e.h.symbology >> 3) & 31, w.weight);
            EXPECT_EQ(e.h.symbology & 7, w.style);
            EXPECT_EQ(e.text, w.text);
            std::vector<DgnPoint> pts = e.points;
            if (e.h.type == 17 || e.h.type == 7) pts = {e.origin};
            if (w.xyz.empty()) continue;
            ASSERT_EQ(pts.size() * 3, w.xyz.size());
            for (size_t k = 0; k < pts.size(); ++k) {
                const double ours[3] = {pts[k].x / uorPerMaster, pts[k].y / uorPerMaster, pts[k].z / uorPerMaster};
                if (!haveShift) {
                    for (int c = 0; c < 3; ++c) shift[c] = ours[c] - w.xyz[c];
                    haveShift = true;
                }
                for (int c = 0; c < (l.reader.threeD ? 3 : 2); ++c)
                    EXPECT_NEAR(ours[c] - w.xyz[3 * k + c], shift[c], tolerance) << "point " << k << " axis " << c;
            }
        }
    }
}

}  // namespace
