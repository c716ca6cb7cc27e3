// Files of ImageMagick cut short: a page whose data end early is reported (the repair
// question of the load, or the reader's refusal) and never comes back whole in silence;
// the whole files load without a word.
#include "bitmap_testutil.h"

#include "os/journal.h"
#include "vx/cfg.h"
#include "vx/pil_load.h"

using namespace bmptest;

namespace {

constexpr int32_t kQuestionRepair = 2354;

// Whole loads, whatever settings the tests before left: no demand loading from the file and
// no preview build.
struct WholeLoads {
    CFG_SystemSettings saved = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    WholeLoads() {
        CFG_SystemSettings s = saved;
        s.optMode = 0;
        s.demandLoadingFileSize = 1 << 20;
        CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    }
    ~WholeLoads() { CFG_SetDefaults(CFG_SYSTEM, &saved, 0); }
};

struct Outcome {
    int32_t header = -99;
    bool stored = false;
    std::vector<std::string> boxes;
};

Outcome Open(const std::string& path) {
    Outcome o;
    const Mode shown(MSG_MODE_SHOW | MSG_MODE_LOG);
    os::journal::Clear();
    FLR_FileSpec s = markkit::SpecOf(path);
    OBJ_Object* f = nullptr;
    if (FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &f) != 0 || !f) return o;
    OBJ_Object* header = HEL_AllocateHeader();
    o.header = HEL_ReadHeader(header, f);
    if (o.header == 0) {
        int32_t high = 0;
        FLR_Seek(f, 0, &high, FLR_SEEK_SET);
        if (OBJ_Object* store = PIL_LoadRaster(f, header)) {
            o.stored = true;
            OBJ_DestroyObjectTrace(store, VX_HERE);
        }
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(f);
    for (const os::journal::Entry& e : os::journal::Of("messagebox")) o.boxes.push_back(e.text);
    return o;
}

bool Asks(const Outcome& o, const std::string& question) {
    for (const std::string& b : o.boxes)
        if (b.find(question) != std::string::npos) return true;
    return false;
}

TEST(ShortFiles, EveryPageCutShortIsReported) {
    if (!Have("convert")) GTEST_SKIP() << "convert missing";
    OpenLib();
    const WholeLoads whole;
    const std::string d = TempDir("shortfiles");
    Shell("convert -size 161x121 plasma:fractal -seed 9 -depth 8 " + d + "/src.ppm");
    char text[300] = {};
    MSG_LoadStringEx(0, MSGID(kQuestionRepair), text, sizeof text);
    const std::string question = std::string(text).substr(0, 24);
    ASSERT_FALSE(question.empty());
    const struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"page.bmp", "-type TrueColor bmp3:"},
        {"grey.bmp", "-colorspace gray -type Grayscale bmp3:"},
        {"page.gif", "-colors 64 gif:"},
        {"page.jpg", "-quality 85 jpeg:"},
        {"page.pcx", "-type TrueColor pcx:"},
        {"bits.pcx", "-monochrome pcx:"},
        {"page.tif", "-compress lzw tiff:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d + "/" + c.name;
        Shell("convert " + d + "/src.ppm " + c.options + path);
        const Bytes file = ReadFile(path);
        ASSERT_GT(file.size(), 2000u);
        const Outcome full = Open(path);
        EXPECT_EQ(full.header, 0);
        EXPECT_TRUE(full.stored);
        EXPECT_TRUE(full.boxes.empty()) << full.boxes.front();
        for (int percent : {25, 50, 75}) {
            SCOPED_TRACE(percent);
            const std::string cut = d + "/cut" + std::to_string(percent) + "_" + c.name;
            WriteFile(cut, file.substr(0, file.size() * size_t(percent) / 100));
            const Outcome o = Open(cut);
            // Either the reader refuses the file with its box, or the load asks to repair it.
            EXPECT_FALSE(o.boxes.empty()) << "opened " << (o.stored ? "as a whole page" : "to nothing") << " in silence";
            if (o.header == 0) EXPECT_TRUE(Asks(o, question)) << (o.boxes.empty() ? "" : o.boxes.front());
        }
    }
    std::filesystem::remove_all(d);
}

} // namespace
