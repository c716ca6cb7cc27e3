// The system reader over a fixed folder of faces, checked against fontconfig's and
// fontTools' reading of the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "os/font.h"
#include "vx/cfg.h"

using namespace vx::fnt;

namespace {

const char* kFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb",
};

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class SystemReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = "/tmp/fntsys-" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
        for (const char* f : kFiles) {
            if (access(f, R_OK) != 0) {
                missing_ = f;
                continue;
            }
            std::string name = strrchr(f, '/') + 1;
            symlink(f, (dir_ + "/" + name).c_str());
        }
        os::font::SetFontFolders({dir_});
    }
    static void TearDownTestSuite() {
        system(("rm -rf '" + dir_ + "'").c_str());
        os::font::SetFontFolders({});
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << "missing " << missing_;
        ops_ = SystemReaderOps();
        reader_ = ops_->create(nullptr);
        ASSERT_NE(reader_, nullptr);
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        keep_ = sys_->useWindowsFonts;
    }
    void TearDown() override {
        if (sys_) sys_->useWindowsFonts = keep_;
        if (reader_) ops_->destroy(reader_);
    }
    std::string Found(const char* name, uint8_t charset) {
        void* r = ops_->findFont(reader_, name, charset);
        return r ? ops_->faceName(reader_, r) : "(none)";
    }
    static std::string dir_, missing_;
    const FontReaderOps* ops_ = nullptr;
    void* reader_ = nullptr;
    CFG_SystemSettings* sys_ = nullptr;
    int32_t keep_ = 1;
};
std::string SystemReader::dir_, SystemReader::missing_;

struct Listing {
    std::string face;
    int charset;
    uint32_t type;
};

int Collect(const os::font::EnumLogFontExA* e, const os::font::NewTextMetricExA*, uint32_t type, intptr_t c) {
    reinterpret_cast<std::vector<Listing>*>(c)->push_back({e->logFont.faceName, e->logFont.charSet, type});
    return 1;
}

TEST_F(SystemReader, FamiliesAndSetsFollowTheCodePageRanges) {
    std::vector<Listing> all;
    os::font::LogFontA lf;
    lf.charSet = 1;
    os::font::EnumFontFamiliesExA(0, &lf, Collect, reinterpret_cast<intptr_t>(&all), 0);
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    std::string bits = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
                           "print(TTFont('" + std::string(kFiles[1]) + "')['OS/2'].ulCodePageRange1)\"");
    ASSERT_FALSE(bits.empty()) << "fontTools did not read the face";
    const uint32_t range = uint32_t(std::stoul(bits));
    const std::pair<int, int> kBits[] = {{0, 0}, {1, 238}, {2, 204}, {3, 161}, {4, 162}, {5, 177}, {7, 186}, {8, 163}};
    std::set<int> want, got;
    for (auto [bit, cs] : kBits)
        if (range & (1u << bit)) want.insert(cs);
    for (const Listing& l : all)
        if (l.face == "Liberation Sans") got.insert(l.charset);
    for (int cs : want) EXPECT_TRUE(got.count(cs)) << "Liberation Sans lacks set " << cs;
    std::set<int> arial;
    for (const Listing& l : all)
        if (l.face == "Arial") {
            arial.insert(l.charset);
            EXPECT_EQ(l.type, uint32_t(os::font::TRUETYPE_FONTTYPE));
        }
    EXPECT_TRUE(arial.count(0) && arial.count(204));
    bool nimbus = false;
    for (const Listing& l : all)
        if (l.face == "Nimbus Sans") {
            nimbus = true;
            EXPECT_EQ(l.type & os::font::TRUETYPE_FONTTYPE, 0u);
        }
    EXPECT_TRUE(nimbus);
}

TEST_F(SystemReader, FindsByDisplayNameAndNationalSuffix) {
    EXPECT_EQ(Found("Arial", 0), "Arial <Western>");
    EXPECT_EQ(Found("Arial", 204), "Arial <Cyrillic>");
    EXPECT_EQ(Found("Arial", 1), "Arial <Western>");
    EXPECT_EQ(Found("Arial CE", 0), "Arial <Central European>");
    EXPECT_EQ(Found("Arial Cyr", 0), "Arial <Cyrillic>");
    EXPECT_EQ(Found("Arial <Greek>", 0), "Arial <Greek>");
    EXPECT_EQ(Found("No Such Face", 0), "(none)");
    EXPECT_EQ(Found(std::string(90, 'x').c_str(), 0), "(none)");
    EXPECT_EQ(ops_->isEmpty(reader_), 0);
}

TEST_F(SystemReader, OtherThanTrueTypeOnlyWhenTheSettingAllows) {
    sys_->useWindowsFonts = 1;
    EXPECT_EQ(Found("Nimbus Sans", 0), "(none)");
    sys_->useWindowsFonts = 0;
    EXPECT_EQ(Found("Nimbus Sans", 0), "Nimbus Sans <Western>");
    int listed = 0;
    auto count = [](const void*, uint32_t type, void* c) {
        if (!(type & os::font::TRUETYPE_FONTTYPE)) ++*static_cast<int*>(c);
        return 0;
    };
    ops_->enumFamilies(reader_, count, &listed);
    EXPECT_GT(listed, 0);
    sys_->useWindowsFonts = 1;
    listed = 0;
    ops_->enumFamilies(reader_, count, &listed);
    EXPECT_EQ(listed, 0);
}

TEST_F(SystemReader, DefaultsAndExactFamilies) {
    std::string family = Shell("fc-query -f '%{family[0]}' '" + std::string(kFiles[3]) + "'");
    if (family.empty()) GTEST_SKIP() << "no fc-query";
    void* jp = ops_->defaultFont(reader_, 128);
    ASSERT_NE(jp, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, jp)), family + " <Japanese>");
    EXPECT_EQ(ops_->defaultFont(reader_, 136), nullptr);
    // A family listed for more than one set is no exact family; another than TrueType is,
    // when the setting lets it take part.
    EXPECT_EQ(ops_->findFamilyExact(reader_, "Arial"), nullptr);
    EXPECT_EQ(ops_->findFamilyExact(reader_, family.c_str()), nullptr);
    sys_->useWindowsFonts = 0;
    void* exact = ops_->findFamilyExact(reader_, "nimbus sans");
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, exact)), "Nimbus Sans <Western>");
    std::vector<std::string> scripts;
    ops_->enumLanguageGroups(reader_,
                             [](int32_t, const char* s, void* c) {
                                 static_cast<std::vector<std::string>*>(c)->push_back(s);
                                 return 0;
                             },
                             &scripts);
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Japanese"), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Cyrillic"), scripts.end());
}

} // namespace
