// Peak resident memory of opening and reading a 36 x 48 in, 400 dpi drawing: coded stores
// and file-backed stores never hold the uncompressed page.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "../../tests/raster_testutil.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/hel.h"
#include "vx/pil_load.h"

using namespace rastertest;

namespace {

// One generated page becomes a base TIFF, which tiffcp re-encodes for each case. The result is
// loaded through the header reader and raster loader, and all its lines are pulled through a
// pipeline that only counts messages. The kernel's peak-resident figure is reset just before the
// file is opened and read again after the store and header are gone, so the rise covers loading
// and reading together.
constexpr int kWidth = 14400, kHeight = 19200;
// The width is a multiple of 8, so rows need no padding: 1800 bytes x 19200 rows = 34,560,000.
constexpr int64_t kPageBytes = int64_t(kWidth) * kHeight / 8; // 34.6 MB

// Gives the number after a key that starts a line, or -1 if no line has it. The key includes its
// colon; atoll skips the blanks and stops at the unit.
int64_t StatusKB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return atoll(line.c_str() + strlen(key));
    return -1;
}

// Writing 5 makes Linux lower VmHWM to the current resident size.
bool ResetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return bool(f);
}

// A drawing: a frame, a grid of thin lines, a title block, written row by row.
std::string Drawing() {
    std::string pbm = Path("drawing.pbm");
    // A readable drawing from before is reused as it is, so a changed pattern shows only once that
    // file is gone.
    if (access(pbm.c_str(), R_OK) == 0) return pbm;
    FILE* f = fopen(pbm.c_str(), "wb");
    fprintf(f, "P4\n%d %d\n", kWidth, kHeight);
    std::vector<uint8_t> row(kWidth / 8);
    for (int y = 0; y < kHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // PBM packs the leftmost pixel in the high bit, 1 being black: x = 10 sets 0x20 in byte 1.
        auto set = [&](int x) { row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
        bool frame = y < 40 || y >= kHeight - 40;
        bool gridRow = y % 400 < 3;
        bool block = y > kHeight - 2000 && y < kHeight - 200;
        for (int x = 0; x < kWidth; ++x)
            if (frame || x < 40 || x >= kWidth - 40 || gridRow || x % 400 < 3 ||
                (block && x > kWidth - 4000 && (x + y) % 50 < 2) || ((x - y) % 997 == 0))
                set(x);
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
    return pbm;
}

// Counts data messages, not lines, and ignores other messages.
int32_t CountProc(PipeLine*, void* context, int32_t m) {
    if (m == ICL_MSG_DATA) ++*static_cast<int64_t*>(context);
    return 0;
}

TEST(PilLoadMemory, OpeningAndReadingTheDrawingStaysBelowOnePage) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    REQUIRE_PEER("/usr/bin/ppm2tiff");
    LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
    std::string base = Path("drawing.tif");
    ASSERT_EQ(rastertest::Run({"ppm2tiff", "-c", "none", Drawing(), base}), 0);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // sys points at the live settings, which each case changes, so a copy is kept to put back at
    // the end.
    const CFG_SystemSettings saved = *sys;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool demand;
    } cases[] = {
        {"one strip G4", {"-c", "g4", "-s", "-r", "100000"}, false},
        {"512-row G4 strips", {"-c", "g4", "-r", "512"}, false},
        {"uncompressed, demand loaded", {"-c", "none", "-s", "-r", "100000"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tif = Path("drawing_case.tif");
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(base);
        argv.push_back(tif);
        ASSERT_EQ(rastertest::Run(argv), 0);
        sys->demandLoadingFileSize = c.demand ? 1 : 1000;
        if (!ResetPeak()) GTEST_SKIP() << "peak reset refused";
        // Taken after the conversions and the reset; an earlier, higher peak would otherwise hide
        // the load's rise.
        int64_t before = StatusKB("VmHWM:");
        ASSERT_GT(before, 0);
        {
            File f(tif, FLR_READ | FLR_RANDOM);
            OBJ_Object* header = HEL_AllocateHeader();
            ASSERT_EQ(HEL_ReadHeader(header, f.h), 0);
            int32_t high = 0;
            FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
            OBJ_Object* store = PIL_LoadRaster(f.h, header);
            ASSERT_NE(store, nullptr);
            Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
            EXPECT_EQ(r->kind, c.demand ? RSL_KIND_FILE : RSL_KIND_MEMORY);
            // Every line read once, as a display of the whole page would.
            RSL_Rect rect{0, kWidth - 1, 0, kHeight - 1};
            int32_t form = 0, lines = 0, pixels = 0;
            int64_t count = 0;
            PipeLine* p = ICL_OpenPipeLine();
            ASSERT_EQ(TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, nullptr), 0);
            // The sink keeps no lines, since collecting them would itself take a page of memory.
            ASSERT_EQ(ICL_AddTransToPipe(p, CountProc, &count, 0, ICL_KIND_SINK, TRL_MSB), 0);
            EXPECT_EQ(ICL_PoolCopy(p), 0);
            ICL_ClosePipeLine(p);
            EXPECT_GT(count, 0);
            OBJ_DestroyObjectTrace(store, VX_HERE);
            OBJ_DestroyObjectTrace(header, VX_HERE);
        }
        // VmHWM does not fall when the store is freed, so reading it here still shows the peak. A
        // rise of 33,750 kB is exactly one page and fails.
        int64_t raised = (StatusKB("VmHWM:") - before) * 1024;
        printf("%s: peak raised by %.1f MB\n", c.name, double(raised) / 1e6);
        EXPECT_LT(raised, kPageBytes);
    }
    *sys = saved;
}

} // namespace
