// The plug-in library table and the binding stubs against real test libraries.
#include <fstream>
#include <sstream>

#include "imh_testutil.h"
#include "os/clock.h"
#include "os/module.h"
#include "os/path.h"
#include "os/sysinfo.h"
#include "os/process.h"
#include "os/profile.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"

using imhtest::EngineFolder;

namespace {

int32_t* ProbeCalls() {
    VXHANDLE gzx = SEL_IMH_GetLibraryInstance(75, nullptr);
    return gzx ? static_cast<int32_t*>(os::module::GetProcAddress(gzx, "g_probeCalls")) : nullptr;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Run the probe program with `args`; its output.
std::string RunProbe(const std::string& program, const std::vector<std::string>& args, const std::string& out) {
    os::process::StartInfo info;
    info.program = program;
    info.args = args;
    info.stdoutFile = out;
    EXPECT_EQ(os::process::Run(info, 60000), 0) << program;
    return ReadFile(out);
}

} // namespace

TEST(PluginStubs, ForwardArgumentsAndResultsUnchanged) {
    EngineFolder engine;
    engine.Add("VX_gzx.so");
    // Eight integers (two on the stack) and two doubles reach the entry in their places.
    EXPECT_EQ(GZX_Unzip(1, 2, 3, 4, 5, 6, 7, 8, 0.25, 0.5), 12345678 + 25000000 + 500000000);
    char out[32] = {};
    EXPECT_EQ(GZX_Filezip("abc", out, static_cast<int32_t>(sizeof out)), 3);
    EXPECT_STREQ(out, "zipped:abc");
    int32_t values[] = {5, -7, 100};
    EXPECT_EQ(GZX_Zip(values, 3), 98);
    EXPECT_EQ(GZX_Zip_Init(), 42);
    // Not exported by the library: the stub's default, and the library is not called.
    EXPECT_EQ(GZX_Zip_Stop(), -1);
    ASSERT_NE(ProbeCalls(), nullptr);
    EXPECT_EQ(*ProbeCalls(), 4);
}

TEST(PluginStubs, DefaultsWithoutTheirLibraries) {
    EngineFolder engine;
    struct Case {
        const char* name;
        long got, want;
    } cases[] = {
        {"EFL_ReadFile", EFL_ReadFile(nullptr, 0, nullptr, 0, nullptr), -6405},
        {"EFL_ReadSymbol", EFL_ReadSymbol(nullptr, 0), -6405},
        {"EFL_DetermineEditFile", EFL_DetermineEditFile(0, "x", 3), 0x40000000},
        {"EFL_CreateDynaLoadResource", reinterpret_cast<long>(EFL_CreateDynaLoadResource(nullptr, 0, nullptr)), 0},
        {"PRN_GetTrayCount", PRN_GetTrayCount(nullptr), -1},
        {"PRN_Print", PRN_Print(nullptr, 0), 0},
        {"IGES_DrawingCount", IGES_DrawingCount(nullptr), 1},
        {"IGES_ReadFile", IGES_ReadFile(nullptr, nullptr, 0), -1},
        {"DLG_MessageBoxUI", DLG_MessageBoxUI(0, "t", "c", 0), -1},
        {"OLE_StreamRead", OLE_StreamRead(0, nullptr, 0), -1},
        {"OLE_StreamWrite", OLE_StreamWrite(0, "x", 1), -1},
        {"EDT_ToolCommand", EDT_ToolCommand(nullptr, 0), 1},
        {"VVM_MouseMove", VVM_MouseMove(nullptr, 0, 0), 1},
        {"PIL_Cut", PIL_Cut(nullptr), -1},
        {"PIL_RastProcess", reinterpret_cast<long>(PIL_RastProcess(nullptr, nullptr, nullptr, 1.0, 0, nullptr, nullptr, nullptr, nullptr, nullptr)), 0},
        {"PIL_SaveRastWithOperations", PIL_SaveRastWithOperations(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1},
        {"PIL_Merge", reinterpret_cast<long>(PIL_Merge(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 1, nullptr, 0)), 0},
        {"PIL_Paste", PIL_Paste(nullptr, nullptr, nullptr, 0, nullptr), -1},
        {"hel_AddGIFHeader", hel_AddGIFHeader(nullptr), 0},
        {"CADPP_ConvertFileToFileByName", CADPP_ConvertFileToFileByName("a", "b"), 1},
        {"EEL3D_CreateObject", reinterpret_cast<long>(EEL3D_CreateObject(nullptr, 1, 0, 0)), 0},
        {"EEL3D_Draw", EEL3D_Draw(nullptr), -1},
        {"STL_ReadFile", STL_ReadFile(nullptr, nullptr, 0), -1},
        {"WIN_InBidi", WIN_InBidi(), 0},
        {"NVE_Startup", NVE_Startup(), 0},
        {"ACIS_PreProcess 14", ACIS_PreProcess(14, 1, 0, 3), 0},
        {"ACIS_PreProcess 35", ACIS_PreProcess(35), 0},
        {"ACIS_PreProcess 2", ACIS_PreProcess(2, 1, 2, 3, 4, 5), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // No stub says anything about a missing library.
    EXPECT_TRUE(imhtest::Journal("messagebox").empty());
}

TEST(PluginStubs, StubsThatBindNothingNeverLoadTheirLibrary) {
    EngineFolder engine;
    EXPECT_EQ(OLE_IsOleAvailable(), 0);
    EXPECT_EQ(OLE_UILock(1), 0);
    EXPECT_EQ(PRN_FreePrintContext(), 0);
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(19, nullptr), 0u);
}

// The vector hub is absent: over a hundred calls it is looked for as often as for one
// call, its stubs answer their defaults, and a library of the same name on the search
// path is never taken.
TEST(PluginStubs, AbsentLibraryIsLookedForOnce) {
    EngineFolder engine;
    const std::string probe = imhtest::PluginDir() + "/imh_test_probe";
    auto traced = [&](const char* calls) {
        std::string trace = engine.dir + "/trace" + calls;
        std::string out = RunProbe("/usr/bin/strace", {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=%file", "-o", trace, probe,
                                                      engine.dir, calls, "efl"},
                                   engine.dir + "/out" + calls);
        EXPECT_EQ(out, "-6405 (nil) 0x40000000\n");
        std::istringstream lines(ReadFile(trace));
        int looks = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find(engine.dir + "/VX2_efl") != std::string::npos ||
                line.find(engine.dir + "/vx2_efl") != std::string::npos)
                ++looks;
        return looks;
    };
    int once = traced("1");
    EXPECT_GE(once, 1);
    EXPECT_EQ(traced("100"), once);

    std::string out = RunProbe("/usr/bin/env", {"LD_LIBRARY_PATH=" + imhtest::PluginDir(), probe, engine.dir, "3", "gzx"},
                               engine.dir + "/out-gzx");
    EXPECT_EQ(out, "-1\n");
}

namespace {
std::vector<int> g_unbound;
template <int N>
void Unbound() {
    g_unbound.push_back(N);
}
} // namespace

TEST(LibraryTable, UnbindCallbacksRunOnceInOrderBeforeTheUnload) {
    EngineFolder engine;
    engine.Add("VX_gzx.so");
    g_unbound.clear();
    SEL_IMH_UnbindProc procs[] = {&Unbound<1>, &Unbound<2>, &Unbound<3>, &Unbound<4>, &Unbound<5>, &Unbound<6>};
    VXHANDLE first = SEL_IMH_GetLibraryInstance(75, procs[0]);
    ASSERT_NE(first, 0u);
    for (auto p : procs) EXPECT_EQ(SEL_IMH_GetLibraryInstance(75, p), first);
    SEL_IMH_GetLibraryInstance(75, procs[1]);   // asked again with the same callback
    SEL_IMH_Free();
    EXPECT_EQ(g_unbound, (std::vector<int>{1, 2, 3, 4, 5}));   // the sixth was dropped
    SEL_IMH_Free();
    EXPECT_EQ(g_unbound.size(), 5u);
    // The row is untried again: the stubs bind anew.
    EXPECT_EQ(GZX_Zip_Init(), 42);
}

TEST(LibraryTable, LoadsOnlyFromTheEngineFolderAndNeverRetries) {
    EngineFolder engine;
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(75, nullptr), 0u);
    engine.Add("VX_gzx.so");
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(75, nullptr), 0u);   // the failed load stays failed
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(82, nullptr), 0u);
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(-1, nullptr), 0u);
    EXPECT_EQ(SEL_LoadLibrary("VX_gzx.so"), 0u);   // a relative name is refused
    vx::imh::ClearTable();
    VXHANDLE gzx = SEL_IMH_GetLibraryInstance(75, nullptr);
    ASSERT_NE(gzx, 0u);
    EXPECT_EQ(os::module::GetModuleFileName(gzx), engine.dir + "/VX_gzx.so");
}

// CAD++ stays loaded only when its start-up takes the core's services and succeeds.
TEST(LibraryTable, CadppStartsWithTheCoreServicesOrIsUnloaded) {
    EngineFolder engine;
    engine.Add("VX_gzx.so", "CADPP.so");
    setenv("IMH_CADPP_ANSWER", "1", 1);
    EXPECT_EQ(SEL_IMH_GetLibraryInstance(49, nullptr), 0u);
    EXPECT_EQ(CADPP_RecognizeFileFormatByHndl(5), 1);   // the stub's default
    EXPECT_EQ(os::module::GetModuleHandle("CADPP"), 0u);

    vx::imh::ClearTable();
    setenv("IMH_CADPP_ANSWER", "0", 1);
    VXHANDLE cadpp = SEL_IMH_GetLibraryInstance(49, nullptr);
    ASSERT_NE(cadpp, 0u);
    EXPECT_EQ(CADPP_RecognizeFileFormatByHndl(5), 1005);
    EXPECT_EQ(*static_cast<void**>(os::module::GetProcAddress(cadpp, "g_cadppMemory0")),
              reinterpret_cast<void*>(&RMM_AllocName));
    EXPECT_EQ(std::string(static_cast<char*>(os::module::GetProcAddress(cadpp, "g_cadppEnv"))),
              engine.dir + "/cadpp.env");
    EXPECT_EQ(*static_cast<int32_t*>(os::module::GetProcAddress(cadpp, "g_cadppOne")), 1);
    unsetenv("IMH_CADPP_ANSWER");
}

// Two rows use the compression library: it is loaded once and unloaded once.
TEST(LibraryTable, SharedCompressionLibraryIsLoadedOnce) {
    EngineFolder engine;
    for (const char* name : {"VX2_zlib.so", "VX2_dwf.so", "VX_dgn8a.so"}) engine.Add("VX_gzx.so", name);
    ASSERT_NE(SEL_IMH_GetLibraryInstance(51, nullptr), 0u);
    VXHANDLE zlib = vx::imh::RowModule(52);
    ASSERT_NE(zlib, 0u);
    ASSERT_NE(SEL_IMH_GetLibraryInstance(67, nullptr), 0u);
    EXPECT_EQ(vx::imh::RowModule(52), zlib);
    SEL_IMH_Free();
    EXPECT_EQ(os::module::GetModuleHandle("VX2_zlib"), 0u);   // no reference left behind
}

// The renderer is bound only with GDI+ and the setting that allows it.
TEST(PluginStubs, RendererNeedsGdiplusAndTheSetting) {
    struct Case {
        bool gdiplus;
        const char* setting;
        int32_t startup;
    } cases[] = {{true, nullptr, 77}, {true, "0", 0}, {false, nullptr, 0}, {true, "1", 77}};
    for (const Case& c : cases) {
        EngineFolder engine;
        engine.Add("VX_gzx.so", "VX_nve.so");
        std::string ini = engine.dir + "/image.ini";
        if (c.setting) os::profile::WriteString(ini, "System", "Enable Gdiplus Rendering", c.setting);
        SEL_SetINIFilename(ini.c_str());
        os::module::SetSystemModule("gdiplus.dll", c.gdiplus);
        EXPECT_EQ(NVE_Startup(), c.startup) << c.gdiplus << " " << (c.setting ? c.setting : "-");
        SEL_IMH_Free();
        os::module::SetSystemModule("gdiplus.dll", true);   // its default
        SEL_SetINIFilename("");
    }
}

// The right-to-left library only loads for a Hebrew or Arabic default locale.
TEST(PluginStubs, RightToLeftLibraryFollowsTheLocale) {
    const char* saved = getenv("LANG");
    std::string keep = saved ? saved : "";
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (const char* lang : {"en_GB.UTF-8", "he_IL.UTF-8", "ar_EG.UTF-8"}) {
        EngineFolder engine;
        engine.Add("VX_gzx.so", "VX2_bidi.so");
        setenv("LANG", lang, 1);
        EXPECT_EQ(WIN_InBidi(), lang[0] == 'e' ? 0 : 1) << lang;
        EXPECT_EQ(WIN_GetTextExtentRtoL(0, "abc", 3), 0) << lang;
    }
    if (saved) setenv("LANG", keep.c_str(), 1);
    else unsetenv("LANG");
}

// A PDF extension library that does not initialise is never called.
TEST(PluginStubs, PdfExtensionIsCalledOnlyOnceInitialised) {
    EngineFolder engine;
    engine.Add("VX_gzx.so", "VX_pdfexh.so");
    setenv("IMH_PDFEX_ANSWER", "3", 1);
    EXPECT_EQ(PdfExH_ExtractText(1, 2, 3), 0);
    setenv("IMH_PDFEX_ANSWER", "0", 1);   // initialisation is tried again on the next call
    EXPECT_EQ(PdfExH_ExtractText(1, 2, 3), 6);
    unsetenv("IMH_PDFEX_ANSWER");
}

// The dialog library comes in variants by platform and edition; the slider control loads
// beside it.
TEST(LibraryTable, DialogLibraryVariants) {
    struct Case {
        bool nt;
        int32_t lite;
        std::vector<std::string> files;
        const char* loaded;
    } cases[] = {
        {true, 0, {"VX2_cdlu.so", "VX2_cdl.so"}, "VX2_cdlu.so"},
        {true, 0, {"VX2_cdl.so"}, "VX2_cdl.so"},
        {false, 0, {"VX2_cdlu.so", "VX2_cdl.so"}, "VX2_cdl.so"},
        {true, 1, {"VX2_cdlu.so", "VX2_cdllite.so"}, "VX2_cdllite.so"},
        {true, 1, {"VX2_cdlu.so"}, nullptr},
    };
    for (const Case& c : cases) {
        EngineFolder engine;
        engine.Add("VX_gzx.so", "VX2_sld.so");
        for (const std::string& f : c.files) engine.Add("VX_gzx.so", f);
        os::sysinfo::Version v;
        v.nt = c.nt;
        if (!c.nt) {
            v.major = 4;
            v.minor = 10;
        }
        os::sysinfo::SetVersion(v);
        SEL_IMH_SetLiteVersion(c.lite);
        VXHANDLE dialogs = SEL_IMH_GetLibraryInstance(17, nullptr);
        std::string name = dialogs ? os::path::Basename(os::module::GetModuleFileName(dialogs)) : "";
        EXPECT_EQ(name, c.loaded ? c.loaded : "") << c.nt << c.lite;
        EXPECT_NE(vx::imh::RowModule(62), 0u);
        SEL_IMH_SetLiteVersion(0);
        os::sysinfo::SetVersion(os::sysinfo::Version{});
    }
}

// Entries whose names are the stubs' own: a library that links the core and lacks them
// gives the defaults; its link does not lead the stub back into itself.
TEST(PluginStubs, SelfNamedEntriesComeOnlyFromTheLibraryItself) {
    EngineFolder engine;
    engine.Add("VX_ex3d.so");
    engine.Add("VX_ex3d.so", "VX_en3d.so");
    ASSERT_NE(SEL_IMH_GetLibraryInstance(68, nullptr), 0u);
    EXPECT_EQ(EX3D_Process(1, nullptr), 0);
    EXPECT_EQ(EEL3D_Draw(nullptr), -1);
    EXPECT_NE(vx::imh::OwnEntry(SEL_IMH_GetLibraryInstance(79, nullptr), "ProbePlatform"), nullptr);
}

// The solid-model front packs its arguments per operation; the library's progress steps
// are paid once per start of the core, not on every call.
TEST(PluginStubs, SolidModelFrontPacksItsArguments) {
    EngineFolder engine;
    engine.Add("VX_gzx.so", "VX_acis.so");
    os::clock::UseVirtualClock(0);
    EXPECT_EQ(ACIS_PreProcess(5), 0);   // not bound yet: no call
    uint64_t t0 = os::clock::GetTickCount64();
    EXPECT_EQ(ACIS_PreProcess(2, 1, 2, 3, 4, 5), 502);
    EXPECT_EQ(os::clock::GetTickCount64() - t0, 3000u);   // 2 x 15 steps of 100 ms
    VXHANDLE acis = SEL_IMH_GetLibraryInstance(59, nullptr);
    auto* op = static_cast<int32_t*>(os::module::GetProcAddress(acis, "g_acisOperation"));
    auto* block = static_cast<unsigned char*>(os::module::GetProcAddress(acis, "g_acisBlock"));
    auto* hadBlock = static_cast<int32_t*>(os::module::GetProcAddress(acis, "g_acisHadBlock"));
    ASSERT_TRUE(op && block && hadBlock);
    auto word = [&](int i) {
        int32_t w;
        memcpy(&w, block + 4 * i, 4);
        return w;
    };
    EXPECT_EQ(word(0), 1);
    EXPECT_EQ(word(4), 5);

    EXPECT_EQ(ACIS_PreProcess(11, 7, 1.5, -2.0, 0.25), 511);
    double d[3];
    memcpy(d, block + 8, sizeof d);
    EXPECT_EQ(word(0), 7);
    EXPECT_EQ(d[0], 1.5);
    EXPECT_EQ(d[1], -2.0);
    EXPECT_EQ(d[2], 0.25);

    EXPECT_EQ(ACIS_PreProcess(12, 9, 0x101, 0x202, 0x303), 512);
    EXPECT_EQ(word(0), 9);
    EXPECT_EQ(block[4], 1);
    EXPECT_EQ(block[5], 2);
    EXPECT_EQ(block[6], 3);

    int32_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {7, 8, 9, 10, 11, 12};
    EXPECT_EQ(ACIS_PreProcess(20, a, b, 13), 520);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(word(i), i + 1) << i;

    EXPECT_EQ(ACIS_PreProcess(1, 1, 2, 3, 4), 501);
    EXPECT_EQ(word(4), -1);   // the solid-model state before the first read
    ACIS_PreProcess(1, 1, 2, 3, 4);
    EXPECT_EQ(word(4), -3);

    EXPECT_EQ(ACIS_PreProcess(6, 1, 2, 3, 4), 0);     // called, result not passed on
    EXPECT_EQ(*op, 6);
    EXPECT_EQ(ACIS_PreProcess(5), 505);
    EXPECT_EQ(*hadBlock, 0);
    EXPECT_EQ(ACIS_PreProcess(14, 1, 0, 3), 0);       // no call for a second argument of 0
    EXPECT_EQ(*op, 5);
    EXPECT_EQ(os::clock::GetTickCount64() - t0, 3000u);
}
