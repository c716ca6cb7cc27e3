// The page resource over real files: pages found by scan passes, the cache, the first-page
// question, the busy refusal, the format ids, and the core's stub reaching the plug-in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hpgl_dyna.h"
#include "hpgl_memory.h"
#include "vx/eel.h"
#include "vx/mpl.h"

#include <cmath>
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;

namespace {

std::string Dir() {
    static const std::string dir = [] {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : ::testing::TempDir();
        fs::create_directories(root);
        std::string t = root + "/hpgl-XXXXXX";
        if (!mkdtemp(t.data())) return std::string();
        return t;
    }();
    return dir;
}

class Resource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Dir().empty());
        SEL_SetINIFilename((Dir() + "/settings.ini").c_str());
        MSG_InitStringSubsystem();
        HpglUseInput(nullptr, {});
    }
    void TearDown() override {
        if (context_) HpglDynaCallback(1, context_, 0);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
        for (OBJ_Object* l : layers_) OBJ_DestroyObjectTrace(l, VX_HERE);
    }
    void* Open(const std::string& bytes) {
        const std::string path = Dir() + "/plot" + std::to_string(n_++) + ".hpgl";
        std::ofstream(path, std::ios::binary) << bytes;
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", Dir().c_str());
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
        storage_ = FLR_CreateFileStorage(&spec, 0, 0);
        context_ = HpglNewDynaContext(storage_);
        return context_;
    }
    std::vector<int32_t> Walk() {
        std::vector<int32_t> pages;
        for (int i = 0; i < 20; i++) {
            int16_t index = -1;
            if (HpglDynaCallback(2, context_, intptr_t(&index)) != 0) break;
            pages.push_back(index);
        }
        return pages;
    }
    struct Load {
        int32_t index;
        OBJ_Object* page;
        OBJ_Object* out;
    };
    OBJ_Object* Layer() {
        OBJ_Object* l = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
        if (l) layers_.push_back(l);
        return l;
    }
    void* context_ = nullptr;
    OBJ_Object* storage_ = nullptr;
    std::vector<OBJ_Object*> layers_;
    int n_ = 0;
};

const std::string kTail(40, ' ');

TEST_F(Resource, PagesByScanPasses) {
    Open("IN;SP1;PD100,100;PU;" + kTail);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{0}));
    EXPECT_EQ(HpglDynaCallback(5, context_, 0), -1);
    HpglDynaCallback(1, context_, 0);

    Open("IN;PD1,1;PG;" + kTail + "PD2,2;PG;" + kTail + "PD3,3;PG;" + kTail);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(HpglDynaCallback(5, context_, 0), 0);
    HpglDynaCallback(1, context_, 0);

    // Later plots that draw nothing are no pages; a PG before drawing does not start one.
    Open("IN;PG;PD1,1;PG;" + kTail + "SP2;PG;" + kTail + "PU;" + kTail);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{0}));
    HpglDynaCallback(1, context_, 0);

    // A plot ending fewer than 30 bytes before the end has no page after it.
    Open("IN;PD1,1;PG;" + kTail + "PD2,2;PG;SP1;PD3,3;");
    EXPECT_EQ(Walk(), (std::vector<int32_t>{0, 1}));
    HpglDynaCallback(1, context_, 0);

    // The first-page question on a fresh resource.
    Open("IN;PD1,1;PG;" + kTail + "PD2,2;" + kTail);
    EXPECT_EQ(HpglDynaCallback(5, context_, 0), 0);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{0, 1}));
    context_ = (HpglDynaCallback(1, context_, 0), nullptr);
}

TEST_F(Resource, LoadCacheUnloadAndFormat) {
    Open("IN;CA5;PD1,1;PG;" + kTail + "IN;PW1;PD2,2;PG;" + kTail);
    OBJ_Object* page = Layer();
    ASSERT_NE(page, nullptr);
    Load rec{1, page, nullptr};
    ASSERT_EQ(HpglDynaCallback(3, context_, intptr_t(&rec)), 0);
    ASSERT_NE(rec.out, nullptr);
    OBJ_Object* first = rec.out;
    // Page 0's flags decide: CA only is plain HP-GL.
    EXPECT_EQ(uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)), 0x18150000u);
    EXPECT_EQ(uint32_t(ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT)), 0x8050000u);
    // The page takes a copy of the pen palette: EGF colour 0, then the colour of each pen
    // selected (IN selects pen 1).
    const auto* palette = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_PALETTE));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->coloursUsed, 2);
    Load again{1, page, nullptr};
    ASSERT_EQ(HpglDynaCallback(3, context_, intptr_t(&again)), 0);
    EXPECT_EQ(again.out, first);
    EXPECT_EQ(HpglDynaCallback(4, context_, 1), 0);
    EXPECT_EQ(HpglDynaCallback(4, context_, 1), -1);
    Load third{1, page, nullptr};
    ASSERT_EQ(HpglDynaCallback(3, context_, intptr_t(&third)), 0);
    EXPECT_NE(third.out, nullptr);
    Load none{5, page, nullptr};
    EXPECT_EQ(HpglDynaCallback(3, context_, intptr_t(&none)), -1);
    HpglDynaCallback(1, context_, 0);

    Open("IN;PW1;PD1,1;" + kTail);
    OBJ_Object* other = Layer();
    Load rec2{0, other, nullptr};
    ASSERT_EQ(HpglDynaCallback(3, context_, intptr_t(&rec2)), 0);
    EXPECT_EQ(uint32_t(ISL_GetProperty(other, DOC_PROP_FORMAT)), 0x18160000u);
}

// The page's format id comes from the scan pass, which passes over the raster escape by
// escape: it must mark raster and printer-only escapes as the loading pass does.
TEST_F(Resource, RasterAndPrinterEscapesDecideTheFormat) {
    const std::string E = "\x1b";
    const std::string row = E + "*r1A" + E + "*b2W\xff\x00" + E + "*rC";
    const struct {
        const char* name;
        std::string body;
        uint32_t id;
    } cases[] = {
        {"raster", E + "%1A" + row + E + "%0B", 0x38330000u},
        {"palette entry only", E + "%1A" + E + "*v255a0b0c5I" + row + E + "%0B", 0x38330000u},
        {"page orientation", E + "%1A" + E + "&l1O" + row + E + "%0B", 0x38340000u},
        {"symbol set", E + "%1A" + E + "(8U" + row + E + "%0B", 0x38340000u},
        {"character code", E + "%1A" + E + "*c65E" + row + E + "%0B", 0x38340000u},
        {"printer escape before the raster", E + "&l1O" + E + "%1A" + row + E + "%0B", 0x38330000u},
        {"raster ended, then a printer escape", E + "%1A" + row + E + "%0B" + E + "&l1O", 0x38330000u},
    };
    for (const auto& c : cases)
        for (int16_t index : {0, 1}) {
            // Page 1 loaded first: only page 0's scan has seen the raster.
            Open("IN;PW1;PD1,1;PU;" + c.body + "PD2,2;PG;" + kTail + "PD3,3;PG;" + kTail);
            OBJ_Object* page = Layer();
            ASSERT_NE(page, nullptr);
            Load rec{index, page, nullptr};
            ASSERT_EQ(HpglDynaCallback(3, context_, intptr_t(&rec)), 0) << c.name;
            EXPECT_EQ(uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)), c.id) << c.name << ", page " << index;
            context_ = (HpglDynaCallback(1, context_, 0), nullptr);
        }
}

TEST_F(Resource, BusyAndUnknownOperations) {
    Open("IN;PD1,1;" + kTail);
    HpglDynaBusy(context_, 1);
    int16_t index = -1;
    EXPECT_EQ(HpglDynaCallback(2, context_, intptr_t(&index)), -1);
    EXPECT_EQ(HpglDynaCallback(1, context_, 0), -1);
    HpglDynaBusy(context_, 0);
    EXPECT_EQ(HpglDynaCallback(6, context_, 0), -1);
    EXPECT_EQ(HpglDynaCallback(7, context_, 0), -1);
    EXPECT_EQ(HpglDynaCallback(2, context_, intptr_t(&index)), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(HpglDynaCallback(2, nullptr, 0), -1);
}

// The reader run refuses a state without edit data (33969) and data too long for the check,
// and leaves the caller's message mode as it was either way.
TEST_F(Resource, ReaderRunRefusals) {
    static int64_t size = 0;
    HpglInputOps ops = HpglMemoryOps();
    ops.size = [](void*) { return size; };
    ops.tell = [](void*) -> int64_t { return 0; };
    HpglMemoryFile f{"IN;PD1,1;", 0};
    HpglInstallMemoryLog();
    HpglUseInput(&ops, HpglState().Log);
    HpglPageState st{};
    st.InFile = &f;
    EXPECT_EQ(HpglReaderRun(&st), kHpglNoEditData);
    ASSERT_FALSE(HpglLogLines().empty());
    EXPECT_EQ(HpglLogLines().back().first, 33969);

    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    ASSERT_NE(data, nullptr);
    st.EditData = data;
    const int32_t mode = MSG_GetCurMode();
    for (const int64_t n : {int64_t(1) << 33, int64_t(INT32_MAX) + 1}) {
        size = n;
        EXPECT_EQ(HpglReaderRun(&st), kHpglTooLarge) << n;
        EXPECT_EQ(MSG_GetCurMode(), mode);
    }
    MSG_ChangeMode(mode | 0x02);
    size = INT32_MAX;
    HpglReaderRun(&st);  // refused or read: the mode stays the caller's
    EXPECT_EQ(MSG_GetCurMode(), mode | 0x02);
    MSG_ChangeMode(mode);
    size = int64_t(f.data.size());
    EXPECT_EQ(HpglReaderRun(&st), 0);
    EXPECT_EQ(st.PageHasContent, 1);
    OBJ_DestroyObjectTrace(data, VX_HERE);
    HpglUseInput(nullptr, {});
}

// CP moves the pen by cells and 1.33 line heights through the element map, only while loading.
TEST_F(Resource, CharacterPlot) {
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(MPL_SetElemMap(1016, 1016, 0, 0, map), 0);
    auto run = [&](const std::string& data, bool loading) {
        HpglModule& m = HpglState();
        HpglMemoryFile f{data, 0};
        m.Input = &HpglMemoryOps();
        HpglInstallMemoryLog();
        m.S = HpglPageState{};
        m.S.OverflowRatio = 1.0;
        m.S.LoadingPage = loading;
        m.S.ReadActive = 1;
        EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
        HpglParse(root, &f, int64_t(data.size()), map);
        EEL_DestroyObject(root);
        m.Input = nullptr;
        return m.S;
    };
    MPL_Meas w{2, 0.5625}, h{2, 0.285}, out{0, 0};
    MPL_XlatMEAStoMEAS(&w, &out, map);
    const double adv = out.value * 4096.0;
    out = {0, 0};
    MPL_XlatMEAStoMEAS(&h, &out, map);
    const double lh = out.value * 1.33 * 4096.0;
    ASSERT_GT(adv, 0);
    HpglPageState s = run("IN;CP2,0;", true);
    EXPECT_EQ(s.PenX, int32_t(std::trunc(2 * adv)));
    EXPECT_EQ(s.PenY, 0);
    s = run("IN;CP;", true);
    EXPECT_EQ(s.PenX, 0);
    EXPECT_EQ(s.PenY, int32_t(std::trunc(-lh)));
    s = run("IN;DI0,1;CP1,0;", true);  // along the label direction, 90 degrees
    EXPECT_NEAR(s.PenY, adv, 1.0);
    EXPECT_EQ(run("IN;CP5,5;", false).PenX, 0);
    MPL_FreeMap(map);
}

// With the plug-in in the engine folder the stub reaches it; without it the stub gives NULL.
TEST(HpglBinding, TheCoresStubReachesThePlugin) {
    const std::string path = Dir() + "/bind.hpgl";
    std::ofstream(path, std::ios::binary) << "IN;PD1,1;" + kTail;
    auto child = [&](bool withPlugin) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (!withPlugin) {
            // An empty engine folder inside the test's own one.
            const std::string empty = Dir() + "/empty-engine";
            if (mkdir(empty.c_str(), 0700) != 0 && errno != EEXIST) _exit(10);
            os::folders::SetEngine(empty.c_str());
        }
        SEL_SetINIFilename((Dir() + "/settings.ini").c_str());
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "bind.hpgl");
        snprintf(spec.folder, sizeof spec.folder, "%s", Dir().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        void* resource = HPGL_CreateDynaLoadResource(storage);
        if (!withPlugin) rmdir(os::folders::Engine().c_str());
        if (withPlugin != (resource != nullptr)) _exit(11);
        if (HPGL_WriteFile(nullptr, nullptr) != -1) _exit(12);
        _exit(0);
    };
    for (bool with : {true, false}) {
        const pid_t pid = child(with);
        ASSERT_GE(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << with;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "with the plug-in: " << with;
    }
}

}  // namespace
