// Generic Group 4 from the fax page of mgetty-viewfax: its T.6 data behind a junk header
// are found under the configured description and read back as libtiff decodes the page.
#include <filesystem>

#include "g4_headers.h"
#include "hdr_testutil.h"
#include "objects/settings/cfg_internal.h"
#include "stage_harness.h"
#include "vx/cfg.h"

using namespace hdrtest;
using namespace vx::mark::hdr;

namespace {

class GenericG4 : public ::testing::Test {
protected:
    std::string d = TempDir("geng4");
    std::string tif;
    Bytes raw;
    void SetUp() override {
        for (const char* t : {"convert", "tiffcp"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        // The fax page of mgetty-viewfax (scripts/packages.txt).
        tif = "/usr/share/doc/mgetty-viewfax/viewfax.tif";
        if (!std::filesystem::exists(tif)) GTEST_SKIP() << "mgetty-viewfax not installed";
        Shell("convert " + tif + " group4:" + d + "/raw.g4");
        raw = ReadFile(d + "/raw.g4");
        ASSERT_GT(raw.size(), 12000u);
        OpenLib();
        vx::cfg::ChooseSettingsFile(d + "/settings.ini");
        ResetGenericG4ForTest();
    }
    void TearDown() override {
        vx::cfg::ChooseSettingsFile("");
        CFG_FreeIniCache();
        vx::cfg::ResetSettingsFile();
        CFG_GetDefaults(CFG_FILE, 1);
        ResetGenericG4ForTest();
        std::filesystem::remove_all(d);
    }
    void Seed(const std::string& lines) {
        WriteFile(d + "/settings.ini", "[File]\n" + lines);
        CFG_FreeIniCache();
        vx::cfg::ResetSettingsFile();
        CFG_GetDefaults(CFG_FILE, 1);
        GenericG4Largest();
    }
    // The matcher's answer on a file of these bytes, and where it left the storage.
    int32_t Match(const Bytes& bytes, int64_t* left = nullptr) {
        WriteFile(d + "/page.bin", bytes);
        FLR_FileSpec s = markkit::SpecOf(d + "/page.bin");
        OBJ_Object* f = nullptr;
        if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &f) != 0) return -99;
        const int32_t r = helgeng4_Match(f);
        if (left) *left = Tell(f);
        FLR_Close(f);
        return r;
    }
    // The page as libtiff decodes the T.6 data a header names.
    Bytes Decoded(const Bytes& file, const Header* h) {
        WriteFile(d + "/strip.g4", file.substr(h->stripOffsets[0], h->stripByteCounts[0]));
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/g4_oracle.py " + d + "/strip.g4 " + std::to_string(h->imageWidth) + " " +
              std::to_string(h->imageLength) + " " + d + "/got.pbm");
        return ReadFile(d + "/got.pbm");
    }
};

Bytes Reversed(Bytes b) {
    for (char& c : b) {
        uint8_t v = uint8_t(c), r = 0;
        for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | ((v >> i) & 1));
        c = char(r);
    }
    return b;
}

TEST_F(GenericG4, PageBehindAJunkHeaderMatchesAndReads) {
    Seed("GenericG4 0 = 1024,204,1728,2292\n");
    const Bytes file = Bytes(1024, '\x5A') + raw;
    EXPECT_EQ(Match(file), 10752);
    // The reader right after recognition passes on the held match.
    WriteFile(d + "/page.bin", file);
    FLR_FileSpec s = markkit::SpecOf(d + "/page.bin");
    OBJ_Object* f = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &f), 0);
    OBJ_Object* obj = HEL_AllocateHeader();
    std::vector<uint8_t> buffer(1024);
    uint16_t size = 0;
    ASSERT_EQ(helgeng4_ReadHeader(obj, f, buffer.data(), &size), 0);
    FLR_Close(f);
    const Header* h = HEL_Data(obj);
    EXPECT_EQ(h->format, 10752 | 4);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(h->imageWidth, 1728u);
    EXPECT_EQ(h->imageLength, 2292u);
    EXPECT_EQ(h->xres, 204);
    EXPECT_EQ(h->stripOffsets[0], 1024u);
    Shell("tiffcp -c none " + tif + " " + d + "/none.tif && convert " + d + "/none.tif pbm:" + d + "/none.pbm");
    EXPECT_TRUE(Decoded(file, h) == ReadFile(d + "/none.pbm"));
    OBJ_DestroyObjectTrace(obj, VX_HERE);

    // Bits running the other way in each byte match the reversed mode.
    ResetGenericG4ForTest();
    EXPECT_EQ(Match(Bytes(1024, '\0') + Reversed(raw)), 10752);
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &f), 0);
    obj = HEL_AllocateHeader();
    EXPECT_EQ(helgeng4_ReadHeader(obj, f, buffer.data(), &size), 0);
    EXPECT_EQ(HEL_Data(obj)->format, 10752 | 3);
    OBJ_DestroyObjectTrace(obj, VX_HERE);
    FLR_Close(f);
}

TEST_F(GenericG4, WidthRangesListEndsAndShortFiles) {
    const Bytes file = Bytes(1024, '\x5A') + raw;
    // A range finds the width; the reader then holds it.
    Seed("GenericG4 0 = 1024,204,1700,2292,1750\n");
    EXPECT_EQ(Match(file), 10752);
    FLR_FileSpec s = markkit::SpecOf(d + "/page.bin");
    OBJ_Object* f = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &f), 0);
    OBJ_Object* obj = HEL_AllocateHeader();
    std::vector<uint8_t> buffer(1024);
    uint16_t size = 0;
    EXPECT_EQ(helgeng4_ReadHeader(obj, f, buffer.data(), &size), 0);
    EXPECT_EQ(HEL_Data(obj)->imageWidth, 1728u);
    OBJ_DestroyObjectTrace(obj, VX_HERE);
    FLR_Close(f);
    // A missing key 3 ends the list at three, though key 4 would match.
    Seed("GenericG4 0 = 1024,200,100,2292\nGenericG4 1 = 1024,200,640,2292\nGenericG4 2 = 64,200,3000,2292\n"
         "GenericG4 4 = 1024,204,1728,2292\n");
    EXPECT_EQ(static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))->g4Count, 3);
    EXPECT_EQ(Match(file), 256);
    EXPECT_EQ(GenericG4Largest(), 1024);
    // A file shorter than the sample is tested with what it holds and left at its start.
    Seed("GenericG4 0 = 1024,204,1728,2292\n");
    int64_t left = -1;
    EXPECT_EQ(Match(file.substr(0, 5000), &left), 10752);
    EXPECT_EQ(left, 0);
    // Descriptions a reader cannot follow are passed over; none registers nothing.
    Seed("GenericG4 0 = 60000,204,1728,2292\nGenericG4 1 = 1024,204,0,2292\n");
    EXPECT_EQ(Match(file), 256);
    EXPECT_EQ(GenericG4Largest(), -1);
    Seed("");
    EXPECT_EQ(GenericG4Largest(), -1);
}

} // namespace
