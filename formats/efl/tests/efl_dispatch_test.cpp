// The hubs' rows reaching the plug-ins they name. The test starts this program again with an
// engine folder of its own, where scripted plug-ins (tests/plugins/recorder.cpp) stand under
// the names of the AutoCAD, MI, CGM, HP-GL, PostScript import, formatted text and text
// libraries and note every call; the real vector file library is linked in beside them.
#include "os/folders.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names the environment variable that splits the program into its two roles. Unset, the parent
// test builds the engine folder and the fixtures skip. Set, its value is the engine folder, the
// fixtures run and the parent test skips, so a child cannot start children of its own.
const char* kChild = "VX_EFL_CHILD_ENGINE";

// A file that cannot be opened gives an empty string, not an error. Calls() relies on this: when
// no plug-in has written a record, the test sees "" and can compare it with "no call".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The status bar's last line: the frame message names the message id holding it.
std::string g_statusLine;
// Reads the first 32-bit word behind lp as the message id and loads its text, cut to 256 bytes.
// Messages that are not status reports leave g_statusLine alone, so a test must clear it before
// the load it wants to observe.
intptr_t StatusProc(os::window::HWND, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == COM_WM_FRAME && wp == COM_FRAME_STATUS_REPORT && lp) {
        char text[256] = {};
        MSG_LoadStringEx(0, MSGID(reinterpret_cast<const int32_t*>(lp)[0]), text, sizeof text);
        g_statusLine = text;
    }
    return 0;
}

// Gives the first of the statistics and passes null for the other four. The count covers whatever
// the process holds at that moment, so it means something only as a difference between two
// readings around one load.
int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

// Expected calls are compared as text, so pointers must be spelled as the record spells them. With
// %p the C library on Linux prints a null pointer as "(nil)", which some expected lines below
// contain literally.
std::string Ptr(const void* p) {
    char b[32];
    snprintf(b, sizeof b, "%p", p);
    return b;
}

// Runs in the parent. It lays out the engine folder, then starts this same program twice, first
// without and then with the PDF extension library. Separate processes are needed because the
// engine folder, the settings file and the log file are each chosen once per process.
TEST(EflDispatch, TheHubsRowsReachTheirPlugins) {
    if (getenv(kChild)) GTEST_SKIP() << "the child runs the rows";
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : ::testing::TempDir();
    fs::create_directories(root);
    std::string tmpl = root + "/efldispatch-XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so from here on tmpl is the
    // real folder name and the paths built from it must come after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string engine = tmpl + "/engine";
    fs::create_directories(engine);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(VX_ENGINE_DIR, ec)) {
        const std::string name = e.path().filename().string();
        // A name that the scripted folder also holds is passed over here, so the second loop can
        // link the scripted plug-in under it. Without this the link to the real library would
        // already occupy the name and the second link would fail unnoticed, its error going to ec.
        if (fs::exists(std::string(VX_EFL_PLUGIN_DIR) + "/" + name)) continue;
        fs::create_symlink(e.path(), engine + "/" + name, ec);
    }
    for (const auto& e : fs::directory_iterator(VX_EFL_PLUGIN_DIR, ec))
        fs::create_symlink(e.path(), engine + "/" + e.path().filename().string(), ec);
    // The ACIS kernel's file makes its formats readable.
    std::ofstream(engine + "/kern70.dll") << "";
    // Each run in a temporary folder of its own, since the first login names the log file.
    auto run = [&](const char* filter, const char* name) {
        // The ASSERT macros in this lambda leave the lambda, not the test. After a failed fork or
        // wait the caller goes on to the next step.
        const std::string tmp = tmpl + "/" + name;
        fs::create_directories(tmp);
        const std::string out = tmp + "/out";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Set after the fork, so the mark exists only in the child. In the parent it would
            // make later fixtures believe that they run inside a prepared engine folder.
            setenv(kChild, engine.c_str(), 1);
            // The parent's shard would deal the named cases elsewhere and run none.
            unsetenv("GTEST_TOTAL_SHARDS"), unsetenv("GTEST_SHARD_INDEX");
            setenv("VX_TEST_TMP", tmp.c_str(), 1);
            // Standard output goes to the file first and standard error is then made a copy of it,
            // so both end up in one file that the parent can quote when a check fails.
            FILE* f = freopen(out.c_str(), "w", stdout);
            (void)f;
            dup2(fileno(stdout), 2);
            // The link /proc/self/exe names the running program, so the child starts afresh with
            // no library loaded yet. If the start fails, _exit gives 127, which the parent sees as
            // a failed run, without running the exit handlers copied from the parent.
            execl("/proc/self/exe", "efl_tests", filter, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A zero exit status is not enough, because skipped tests also end with zero. The output
        // must therefore hold a passed line and no SKIPPED. One skipped test in the child is
        // enough to fail the parent.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(out);
        EXPECT_NE(ReadAll(out).find("[  PASSED  ]"), std::string::npos) << ReadAll(out);
        EXPECT_EQ(ReadAll(out).find("SKIPPED"), std::string::npos) << ReadAll(out);
    };
    // This run must come before the PDF library is linked, since one of its tests asserts that the
    // library cannot be loaded. The filter leaves out the WithPdfLibrary tests although their
    // class derives from Recorded, because the suite name is that of the class in TEST_F.
    run("--gtest_filter=Recorded.*", "without");
    // Again with the PDF extension library in the engine folder.
    fs::create_symlink(std::string(VX_EFL_LATER_PLUGIN_DIR) + "/VX_pdfexh.so", engine + "/VX_pdfexh.so", ec);
    ASSERT_FALSE(ec) << ec.message();
    run("--gtest_filter=WithPdfLibrary.*", "with");
    // Removing the tree deletes the symbolic links themselves and does not follow them, so the
    // real and scripted libraries stay where they are.
    fs::remove_all(tmpl, ec);
}

// A layer's edit data, made when it has none.
EEL_EDTDESC* vx_test_edit_data(OBJ_Object* layer) {
    if (auto* d = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA))) return EEL_GetEdtDesc(d);
    OBJ_Object* d = EEL_CreateEdtDesc(layer, 0, VX_HERE);
    return d ? EEL_GetEdtDesc(d) : nullptr;
}

// Gives each test a folder and a record file of its own. The test and the scripted plug-ins talk
// through the environment: VX_EFL_RECORD says where calls are noted, and VX_EFL_ANSWER_ followed
// by an entry name says what that entry returns. A test sets answers, calls the hub and then
// compares Calls() with the text it expects.
class Recorded : public ::testing::Test {
protected:
    void SetUp() override {
        const char* engine = getenv(kChild);
        if (!engine) GTEST_SKIP() << "run by EflDispatch";
        // The static makes the engine folder be set by the first test only. The tests of a child
        // share one process, and all of them use the folder that the parent handed over.
        static const bool once = [&] {
            os::folders::SetEngine(engine);
            return true;
        }();
        (void)once;
        std::string tmpl = std::string(getenv("VX_TEST_TMP")) + "/rec-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Also initialised once, so every later test of the process keeps using the settings file
        // in the first test's folder. A setting written there outlasts its test unless the test
        // takes it back.
        static const std::string ini = dir_ + "/settings.ini";
        SEL_SetINIFilename(ini.c_str());
        MSG_InitStringSubsystem();
        record_ = dir_ + "/record";
        setenv("VX_EFL_RECORD", record_.c_str(), 1);
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        // CFG_GetDefaults hands out the settings that the hub itself reads, so tests change them
        // in place through file_ and text_. The copies are what TearDown puts back.
        saved_ = *file_;
        text_ = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
        ASSERT_NE(text_, nullptr);
        savedText_ = *text_;
    }
    // This runs even when SetUp skipped or stopped early, which is why the pointers are tested
    // before use. The answers are removed too, because the environment would carry them into the
    // next test of the same process.
    void TearDown() override {
        if (file_) *file_ = saved_;
        if (text_) *text_ = savedText_;
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
        for (const char* v : answers_) unsetenv(v);
    }
    // The answer stands until the same entry is given another one or the test ends, so a single
    // call can serve several loads. Values travel as decimal text: 0x20 is stored as "32".
    void Answer(const char* entry, long value) {
        static std::vector<std::string> keys;
        keys.push_back(std::string("VX_EFL_ANSWER_") + entry);
        setenv(keys.back().c_str(), std::to_string(value).c_str(), 1);
        answers_.push_back(keys.back().c_str());
    }
    // Reads the record and deletes it, so each result covers the calls since the previous one. A
    // case that does not call it would leave its lines in front of those of the next case.
    std::string Calls() {
        std::string s = ReadAll(record_);
        unlink(record_.c_str());
        return s;
    }
    // Writes the bytes to a new file, numbered by the layers made so far, and makes a storage, a
    // layer on it and an open handle. The layer belongs to the fixture, the handle to the caller,
    // who closes it. Only the newest storage is kept: a further call destroys the previous one and
    // overwrites spec_, so a test must be done with both before it asks for another layer.
    OBJ_Object* Layer(const std::string& bytes, OBJ_Object** handle) {
        const std::string path = dir_ + "/f" + std::to_string(owned_.size()) + ".bin";
        std::ofstream(path, std::ios::binary) << bytes;
        FLR_FileSpec& spec = spec_;
        spec = {};
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
        if (layer) owned_.push_back(layer);
        *handle = nullptr;
        if (storage) FLR_Open(storage, 1, handle);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
        storage_ = storage;
        return layer;
    }
    std::string dir_, record_;
    FLR_FileSpec spec_{};
    OBJ_Object* storage_ = nullptr;
    CFG_FileSettings* file_ = nullptr;
    CFG_FileSettings saved_{};
    CFG_FormattedTextSettings* text_ = nullptr;
    CFG_FormattedTextSettings savedText_{};
    std::vector<OBJ_Object*> owned_;
    std::vector<const char*> answers_;
};

TEST_F(Recorded, ReadRowsPassTheirArguments) {
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("0\nSECTION\n", &h);
    ASSERT_TRUE(layer && h);
    // An answer of 7 shows that the reader's own result comes back through the hub, which a plain
    // 0 would not tell from a reader that was not called.
    Answer("ACD_ReadDXFFile", 7);
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x28180000, nullptr), 7);
    EXPECT_EQ(Calls(), "ACD_ReadDXFFile " + Ptr(layer) + " " + Ptr(&spec_) + " " + Ptr(h) + "\n");
    void* info = nullptr;
    // What is compared is the address of info, not its value: the hub hands the caller's pointer
    // on as it is. No answer is set for this entry, and the expected result is then 0.
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x08110000, &info), 0);
    EXPECT_EQ(Calls(), "CGM_ReadFile " + Ptr(layer) + " " + Ptr(&info) + " " + Ptr(h) + "\n");
    FLR_Close(h);

    // MI: text or compressed by the first 100 bytes, the handle after them.
    for (const char* head : {"#~2", "\x1f\x8b"}) {
        OBJ_Object* m = nullptr;
        // With 150 blanks added the files are 153 and 152 bytes long. Position 100 below therefore
        // comes from what was read of the head and cannot be the end of the file.
        OBJ_Object* mi = Layer(std::string(head) + std::string(150, ' '), &m);
        ASSERT_TRUE(mi && m);
        EXPECT_EQ(EFL_ReadFile(mi, m, &spec_, 0x080B0000, nullptr), 0);
        const std::string reader = head[0] == '#' ? "MI_ReadFile " : "MI_ReadBinaryFile ";
        EXPECT_EQ(Calls(), reader + Ptr(mi) + " (nil) " + Ptr(m) + "\n");
        EXPECT_EQ(FLR_Seek(m, 0, nullptr, FLR_SEEK_CUR), 100);
        FLR_Close(m);
    }
}

// Every row whose plug-in the engine folder holds, with its documented arguments in their order;
// the formats without a recognition bit are recognised from their bytes first.
TEST_F(Recorded, EveryRowReachesItsEntry) {
    // Arguments are given as letters because the addresses are known only once the layer exists.
    // The order of the letters is that of the plug-in's parameters: "NHL" for DWF_ReadFile expects
    // the full name, then the handle, then the layer.
    struct Case {
        uint32_t format;
        std::string bytes;
        const char* entry;
        const char* args;   // L layer, S spec, H handle, I mapping address, N full name
    } cases[] = {
        {0x08080000, "x", "ACD_ReadDXFFile", "LSH"},
        {0x08090000, "x", "ACD_ReadDXFFile", "LSH"},
        {0x28220000, "x", "ACD_ReadDWGFile", "LSH"},
        {0x28260000, "x", "ACD_ReadDWG15File", "LSH"},
        {0x28270000, "x", "ACD_ReadDWG15File", "LSH"},
        {0x28310000, "x", "ACD_ReadDWG2004File", "LSH"},
        {0x281D0000, "x", "DWF_ReadFile", "NHL"},
        {0x080A0000, "x", "DSI_ReadDWGFile", "LIH"},
        {0x28190000, "x", "DSI_ReadFile", "LIH"},
        {0x281A0000, "x", "DGN_ReadDGNFile", "LH"},
        {0x281B0000, "x", "DGN_ReadDGNFile", "LH"},
        {0x28230000, "x", "CDR_ReadFile", "LIH"},
        {0x08120000, "x", "CGM_ReadFile", "LIH"},
        {0x08130000, "x", "CGM_ReadFile", "LIH"},
        {0x08140000, "x", "CGM_ReadFile", "LIH"},
        {0x28240000, "x", "XMS_ReadXMSFile", "LIH"},
    };
    for (const Case& c : cases) {
        OBJ_Object* h = nullptr;
        OBJ_Object* layer = Layer(c.bytes, &h);
        ASSERT_TRUE(layer && h);
        void* info = nullptr;
        Answer(c.entry, 5);
        // The DSI rows take a positive answer for a failed load.
        const bool dsi = c.format == 0x080A0000 || c.format == 0x28190000;
        // The answer is 5 for each row. A DSI row must turn it into -5, the others must return it
        // unchanged.
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, int32_t(c.format), &info), dsi ? -5 : 5) << std::hex << c.format;
        // Builds the line letter by letter: "LIH" with CGM_ReadFile becomes the entry name
        // followed by the layer's address, the address of info and the handle's address, each
        // after one blank.
        std::string want = c.entry;
        for (const char* a = c.args; *a; ++a) {
            want += " ";
            switch (*a) {
            case 'L': want += Ptr(layer); break;
            case 'S': want += Ptr(&spec_); break;
            case 'H': want += Ptr(h); break;
            case 'I': want += Ptr(&info); break;
            case 'N': want += std::string(spec_.folder) + "/" + spec_.name; break;
            }
        }
        EXPECT_EQ(Calls(), want + "\n") << std::hex << c.format;
        FLR_Close(h);
    }


    // Rows without a recognition bit: the file's bytes make recognition name the format.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string jt = "Version 8.1 JT";
    // The version text is padded to 80 bytes, then come 9 bytes and 400 zero bytes, 489 in all.
    // The explicit length 9 is needed because the literal starts with a zero byte, and a string
    // made without a length would end there and be empty.
    jt += std::string(80 - jt.size(), ' ') + std::string("\0\x03\0\0\0\x64\0\0\0", 9) + std::string(400, '\0');
    std::string catia(3000, '\0');   // a CATIA 3 section chain
    // Each replacement puts four bytes in the place of four, so the later offsets still hold and
    // the size stays 3000. The numbers are written high byte first: 200 becomes 00 00 00 C8.
    catia.replace(408, 4, be32(100));
    catia.replace(528, 4, be32(200));
    catia.replace(748, 4, be32(300));
    std::string iges;
    auto card = [&](std::string t, char section, int n) {
        // An IGES line has 80 columns: the text padded or cut to 72, the section letter in column
        // 73 and the number right-aligned in the last seven. The first card is thus 72 blanks
        // followed by "S      1".
        t.resize(72, ' ');
        char b[16];
        snprintf(b, sizeof b, "%c%7d", section, n);
        iges += t + b + "\n";
    };
    card("", 'S', 1);
    card("1H,,1H;,4Hpart,8Hpart.igs,4Htest,4Htest,32,38,6,308,15,4Hpart,1.0,1,2HIN,1,0.01,", 'G', 1);
    card("13H000101.000000,0.001,100.0,4Htest,4Htest,11,0,13H000101.000000;", 'G', 2);
    card("     110       1       0       0       0       0       0       000000000", 'D', 1);
    card("     110       0       0       1       0                               0", 'D', 2);
    card("110,0.0,0.0,0.0,1.0,1.0,0.0;", 'P', 1);
    // The terminate card counts the cards of each section above: one S, two G, two D and one P.
    // Adding or removing a card means changing its count here.
    card("S      1G      2D      2P      1", 'T', 1);
    const std::string step = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('x'),'2;1');\nFILE_NAME('x','',(''),(''),'','','');\n"
                             "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
    const std::string xgl = "<WORLD>\n<BACKGROUND><BACKCOLOR>1,1,1</BACKCOLOR></BACKGROUND>\n<LIGHTING><AMBIENT>0,0,0</AMBIENT>"
                            "</LIGHTING>\n<MESH><P>0,0,0</P></MESH>\n" + std::string(200, ' ') + "</WORLD>\n";
    const std::string stl = "solid x\nfacet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n"
                            "endfacet\nendsolid x\n";
    // The first login of the process names the log file: one for every test of the child.
    const std::string log = std::string(getenv("VX_TEST_TMP")) + "/engine.log";
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    // The answer is what the plug-in returns and the result what the hub makes of it. They differ
    // where the hub translates: a converter answer of 4 becomes -6405, and the STEP file gives 1
    // although no reader is called, so the answer 3 set for SAT_ReadFile must not show up.
    struct Recognised {
        std::string bytes;
        const char* entry;
        long answer;
        int32_t result;
        const char* calls;   // as above, and T the 3D target, R the reader's arguments
    } recognised[] = {
        {stl, "LoadSTL", 3, 3, "LoadSTL HL"},
        {iges, "IGES_ReadFile", 3, 3, "IGES_ReadFile LIH"},
        {xgl, "XGLR_ReadFile", 3, 3, "XGLR_ReadFile LH"},
        {jt, "JT_Process", 3, 3, "JT_Process 0LH"},
        {"#VRML V1.0 ascii\nSeparator {}\n", "VRML_ReadFile", 3, 3, "VRML_ReadFile LN1V"},
        {catia, "CADPP_ConvertFileToVexilorByName", 0, 0, "EEL3D_GetView L7T;CADPP_ConvertFileToVexilorByName N6R;EEL3D_GetView L8T"},
        {catia, "CADPP_ConvertFileToVexilorByName", 4, -6405,
         "EEL3D_GetView L7T;CADPP_ConvertFileToVexilorByName N6R;EEL3D_GetView L8T"},
        // An ACIS format with the kernel in the engine folder: left to the 3D viewer.
        {step, "SAT_ReadFile", 3, 1, ""},
    };
    for (const Recognised& c : recognised) {
        OBJ_Object* h = nullptr;
        OBJ_Object* layer = Layer(c.bytes, &h);
        ASSERT_TRUE(layer && h);
        ASSERT_NE(vx_test_edit_data(layer), nullptr);
        void* info = nullptr;
        Answer(c.entry, c.answer);
        // The log grows through the whole process. Remembering its length before the read lets the
        // checks look only at what this case added, so a failure line from an earlier case cannot
        // be taken for one of this case.
        const size_t start = ReadAll(log).size();
        // The same format number is passed for each file, so the choice of reader can come only
        // from the bytes.
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x10101, &info), c.result) << c.entry;
        // Each call "entry codes", calls split by ';'.
        std::string want;
        std::istringstream calls(c.calls);
        for (std::string call; std::getline(calls, call, ';');) {
            // A call without codes has no blank. The loop tests for npos because npos + 1 wraps to
            // 0 and would read the entry name as codes. An empty calls text gives no round at all,
            // so an empty record is expected.
            const size_t blank = call.find(' ');
            want += call.substr(0, blank);
            for (size_t k = blank + 1; blank != std::string::npos && k < call.size(); ++k) {
                switch (call[k]) {
                case 'L': want += " " + Ptr(layer); break;
                case 'H': want += " " + Ptr(h); break;
                case 'I': want += " " + Ptr(&info); break;
                case 'N': want += " " + std::string(spec_.folder) + "/" + spec_.name; break;
                // The target expected depends on the digit before the letter: "L7T" becomes the
                // layer, 7 and 0, while "L8T" becomes the layer, 8 and 0x4d. That is 77 in
                // decimal, the number with which the R arguments start.
                case 'T': want += call[k - 1] == '7' ? " 0" : " 0x4d"; break;
                case 'R': want += " 77 0 109 0"; break;
                case 'V': want += " #VRML"; break;
                default: want += std::string(" ") + call[k]; break;
                }
            }
            want += "\n";
        }
        EXPECT_EQ(Calls(), want) << c.entry;
        // The comparison works in both directions: the memory line must be in the log for the
        // converter answer 4 and must be absent in the other cases, also when the same file
        // converts with answer 0.
        const bool failed = c.result == -6405;
        EXPECT_EQ(ReadAll(log).substr(start).find("[eflread] CAD++ File conversion failed: Memory allocation failed in CAD++") !=
                      std::string::npos, failed) << ReadAll(log).substr(start);
        FLR_Close(h);
    }
    // Each conversion failure is one raw log line of its own, and -6405.
    const char* failures[] = {
        "[eflread] CAD++ File conversion failed.",
        "[eflread] CAD++ File conversion failed: Error reading environment file.",
        "[eflread] CAD++ File conversion failed: NULL pointer where none was expected.",
        "[eflread] CAD++ File conversion failed: Memory allocation failed in CAD++",
        "[eflread] CAD++ File conversion failed: Unexpected variable argument.",
        "[eflread] CAD++ File conversion failed: Unrecognized file format.",
    };
    // Results 1 to 6 pick failures[r - 1]. Result 7 lies past the array, so it is kept away from
    // the lookup: it must still give -6405, but with no CAD++ line in the log.
    for (int r = 1; r <= 7; ++r) {
        OBJ_Object* h = nullptr;
        OBJ_Object* layer = Layer(catia, &h);
        ASSERT_TRUE(layer && h);
        Answer("CADPP_ConvertFileToVexilorByName", r);
        const size_t start = ReadAll(log).size();
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x10101, nullptr), -6405) << r;
        const std::string text = ReadAll(log).substr(start);
        if (r <= 6) EXPECT_NE(text.find(failures[r - 1]), std::string::npos) << r << text;
        // Result 1 has the bare line that ends in "failed.". Looking for "failed:" as well makes
        // sure that no reason was added to it.
        if (r == 1) EXPECT_EQ(text.find("failed:"), std::string::npos) << text;
        EXPECT_EQ(text.find("CAD++") != std::string::npos, r <= 6) << r << text;   // 7 is no known result
        Calls();
        FLR_Close(h);
    }
    // With the native render setting the solid-model library reads the ACIS formats and the
    // JT record carries the flag.
    ASSERT_EQ(CFG_WriteIniValue("3D", "Use Native Render for ACIS", "1", nullptr), 1);
    struct Native {
        std::string bytes;
        const char* entry;
        // A function instead of a fixed text, because the expected line holds addresses that exist
        // only after Layer() has run. The lambdas below capture nothing and so convert to this
        // plain pointer.
        std::string (*calls)(OBJ_Object*, OBJ_Object*);
    } natives[] = {
        {step, "SAT_ReadFile", [](OBJ_Object* l, OBJ_Object*) { return "SAT_ReadFile " + Ptr(l) + " 0x24890000 1 0\n"; }},
        {jt, "JT_Process", [](OBJ_Object* l, OBJ_Object* f) { return "JT_Process 1 " + Ptr(l) + " " + Ptr(f) + "\n"; }},
    };
    for (const Native& c : natives) {
        OBJ_Object* h = nullptr;
        OBJ_Object* layer = Layer(c.bytes, &h);
        ASSERT_TRUE(layer && h);
        ASSERT_NE(vx_test_edit_data(layer), nullptr);
        Answer(c.entry, 9);
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x10101, nullptr), 9) << c.entry;
        // The solid-model library's binding makes a call of its own first.
        const std::string calls = Calls(), want = c.calls(layer, h);
        // Compares only the end of the record. The size is tested first because the subtraction is
        // unsigned: with a record shorter than the expected line it would wrap to a huge offset.
        EXPECT_TRUE(calls.size() >= want.size() && calls.compare(calls.size() - want.size(), want.size(), want) == 0)
            << calls;
        FLR_Close(h);
    }
    // The settings file is shared by the tests of the process, so the native render setting must
    // not outlast this one. Otherwise the ACIS and JT files would take the other path in later
    // tests.
    CFG_WriteIniValue("3D", "Use Native Render for ACIS", nullptr, nullptr);
    MSG_Logout();
    MSG_Login(nullptr, MSG_MODE_QUIET);
}

TEST_F(Recorded, ACompressedVrmlFileIsReadThroughAPrivateTemporary) {
    if (access("/usr/bin/gzip", X_OK) != 0) GTEST_SKIP() << "no gzip";
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("", &h);
    ASSERT_TRUE(layer && h);
    // The first handle is closed because the file is about to be replaced under its name. The
    // storage stays and is opened again once the compressed content is in place.
    FLR_Close(h);
    const std::string path = std::string(spec_.folder) + "/" + spec_.name;
    std::ofstream(path, std::ios::trunc) << "#VRML V2.0 utf8\nShape {}\n";
    // The compressed file takes over the original name, so nothing in the name shows the
    // compression and only the bytes can tell.
    ASSERT_EQ(system(("gzip -c '" + path + "' > '" + path + ".gz' && mv '" + path + ".gz' '" + path + "'").c_str()), 0);
    ASSERT_EQ(FLR_Open(storage_, 1, &h), 0);
    Answer("VRML_ReadFile", 4);
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x24070000, nullptr), 4);
    FLR_Close(h);
    std::istringstream call(Calls());
    std::string entry, who, name, version, head;
    call >> entry >> who >> name >> version >> head;
    ASSERT_EQ(entry, "VRML_ReadFile");
    EXPECT_EQ(version, "2");
    EXPECT_EQ(head, "#VRML");  // expanded
    const fs::path temp(name);
    EXPECT_EQ(temp.extension(), ".wrl");
    // The temporary file must lie in a folder of its own directly below the temporary path, hence
    // two steps up. The path may or may not end in a slash: parent_path turns "/tmp/" into "/tmp"
    // but "/tmp" into "/", so it is applied only in the first case.
    EXPECT_EQ(temp.parent_path().parent_path(), fs::path(FLR_GetTempPath()).lexically_normal().native().back() == '/'
                                                    ? fs::path(FLR_GetTempPath()).parent_path()
                                                    : fs::path(FLR_GetTempPath()));
    // By the time the hub returns, both the expanded file and its private folder must be gone,
    // though the reader was able to read them during the call.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(temp.parent_path()));
    // A plain file goes to the reader as it is.
    std::ofstream(path, std::ios::trunc) << "#VRML V2.0 utf8\nShape {}\n";
    ASSERT_EQ(FLR_Open(storage_, 1, &h), 0);
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x24070000, nullptr), 4);
    FLR_Close(h);
    std::istringstream plain(Calls());
    plain >> entry >> who >> name;
    EXPECT_EQ(name, path);
}

TEST_F(Recorded, WriteRowsAndTheFallback) {
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("", &h);
    ASSERT_TRUE(layer && h);
    int context = 0;
    Answer("ACD_WriteDXFFile", 0x20);
    // The row is chosen by the layer's save format property, not by an argument, so it has to be
    // set before each write.
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x08090000);
    EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 0x20);
    EXPECT_EQ(Calls(), "ACD_WriteDXFFile " + Ptr(layer) + " " + Ptr(h) + " 4\n");
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x08130000);
    EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 0);
    EXPECT_EQ(Calls(), "CGM_WriteFile " + Ptr(layer) + " " + Ptr(h) + " " + Ptr(&context) + "\n");
    Answer("HPGL_WriteFile", 3);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x18150000);
    EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 3);
    EXPECT_EQ(Calls(), "HPGL_WriteFile " + Ptr(layer) + " " + Ptr(h) + "\n");
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x08080000);
    // The answer 0x20 for ACD_WriteDXFFile is still in force here. A result of 0x1008 together
    // with an empty record shows that this format does not go to that plug-in.
    EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 0x1008);  // the engine's file, of a layer without edit data
    EXPECT_EQ(Calls(), "");
    const std::string L = Ptr(layer), H = Ptr(h), C = Ptr(&context);
    struct Case {
        uint32_t format;
        const char* entry;
        std::string args;
    } cases[] = {
        {0x080A0000, "DSI_WriteDWGFile", L + " " + H + " " + C},
        {0x080C0000, "DGN_WriteDGNFile", L + " " + H},
        {0x18170000, "SVG_WriteFile", L + " " + H},
        {0x28240000, "XMS_WriteFile", L + " " + H + " " + C + " 1"},
    };
    for (const Case& c : cases) {
        Answer(c.entry, 0x2000);
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(c.format));
        EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 0x2000) << c.entry;
        EXPECT_EQ(Calls(), std::string(c.entry) + " " + c.args + "\n");
    }
    // The ACIS model is written by name by the 3D library: the caller's handle is closed.
    Answer("ACIS_Process", 0);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x048C0000);
    EXPECT_EQ(EFL_WriteEditFile(layer, h, &context), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The handle must not be closed again here, as the write has already done so.
    EXPECT_EQ(Calls().rfind("ACIS_Process 32 ", 0), 0u);
}

TEST_F(Recorded, PdfGoesToTheImportWithoutThePdfLibrary) {
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("%PDF-1.4\n", &h);
    ASSERT_TRUE(layer && h);
    FLR_Close(h);
    // The cases below hold only while this library cannot be loaded, so the test stops here if it
    // can.
    ASSERT_EQ(SEL_IMH_GetLibraryInstance(77, nullptr), 0u);
    Answer("PDF_CreateDynaLoadResource", 1);
    struct Case {
        int32_t disable;
        bool resource;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        file_->pdfLibraryDisable = c.disable;
        void* r = EFL_CreateDynaLoadResource(storage_, 0x32060000, nullptr);
        EXPECT_EQ(r != nullptr, c.resource) << c.disable;
        const std::string calls = Calls();
        // Setting 2 asks the absent library, whose default (0) picks it, which is absent.
        const bool psi = c.disable == 0 || c.disable == 1;
        // Checks both ways: the import is called for settings 0 and 1 and must not be called for 2
        // and 3, even though it would answer 1 and give a resource.
        EXPECT_EQ(calls.find("PDF_CreateDynaLoadResource ") != std::string::npos, psi) << c.disable << calls;
    }
    // With a target the element map is 400 by 400 even when no resource is made.
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    file_->pdfLibraryDisable = 3;
    EXPECT_EQ(EFL_CreateDynaLoadResource(storage_, 0x32060000, layer), nullptr);
    EXPECT_EQ(MPL_GetXres(map), 400);
    EXPECT_EQ(MPL_GetYres(map), 400);
    Answer("PSI_CreateDynaLoadResource", 2);
    // Setting 3 is still in force from the step above, yet the PostScript format gets its
    // resource: the PDF setting does not hold it back.
    EXPECT_NE(EFL_CreateDynaLoadResource(storage_, 0x32070000, nullptr), nullptr);
    EXPECT_EQ(Calls().rfind("PSI_CreateDynaLoadResource ", 0), 0u);

}

// Every resource row whose plug-in takes the storage reaches it; the HPGL and Gerber rows set a
// target's element map, and an SVG file that cannot be looked at gives no resource.
TEST_F(Recorded, EveryResourceRowReachesItsPlugin) {
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("x", &h);
    ASSERT_TRUE(layer && h);
    FLR_Close(h);
    const std::string S = Ptr(storage_);
    struct Case {
        uint32_t format;
        const char* entry;
        bool withFormat;
    } cases[] = {
        {0x32100000, "VSD_CreateDynaLoadResource", true},      {0x32130000, "PowerPoint_CreateDynaLoadResource", true},
        {0x32140000, "PowerPoint_CreateDynaLoadResource", true}, {0x726C0000, "PowerPoint_CreateDynaLoadResource", true},
        {0x18150000, "HPGL_CreateDynaLoadResource", false},    {0x38340000, "HPGL_CreateDynaLoadResource", false},
        {0x382E0000, "Gerber_CreateDynaLoadResource", true},   {0x382F0000, "Gerber_CreateDynaLoadResource", true},
        {0x382D0000, "DGN8_CreateDynaLoadResource", true},     {0x38280000, "ESRI_CreateDynaLoadResource", true},
        {0x38300000, "ZIP_CreateDynaLoadResource", true},      {0x38320000, "SldWk2D_CreateDynaLoadResource", true},
        {0x340F0000, "SldWk_CreateDynaLoadResource", true},    {0x34120000, "ADInv3D_CreateDynaLoadResource", true},
        {0x00004249, "RASTA_CreateDynaLoadResource", true},    {0x0000434A, "RASTA_CreateDynaLoadResource", true},
    };
    for (const Case& c : cases) {
        Answer(c.entry, 1);
        EXPECT_NE(EFL_CreateDynaLoadResource(storage_, int32_t(c.format), nullptr), nullptr) << c.entry;
        char format[16];
        // The # flag adds 0x and %x drops leading zeros, so 0x00004249 is expected as " 0x4249".
        // Rows without this field expect the storage alone.
        snprintf(format, sizeof format, " %#x", unsigned(c.format));
        EXPECT_EQ(Calls(), std::string(c.entry) + " " + S + (c.withFormat ? format : "") + "\n");
    }
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    EFL_CreateDynaLoadResource(storage_, 0x18160000, layer);
    EXPECT_EQ(MPL_GetXres(map), 1016);
    EFL_CreateDynaLoadResource(storage_, 0x382F0000, layer);
    EXPECT_EQ(MPL_GetYres(map), 1200);
    Calls();
    Answer("SVG_CreateDynaLoadResource", 1);
    EXPECT_NE(EFL_CreateDynaLoadResource(storage_, 0x18170000, nullptr), nullptr);
    const std::string svg = Calls();
    EXPECT_NE(svg.find("SVG_CreateDynaLoadResource " + S + " 0x18170000 0\n"), std::string::npos) << svg;
    // An expanded file: read through a storage of its own, kept for the resource, removed
    // when none is made.
    const std::string expanded = dir_ + "/expanded.svg";
    // With this variable set, the load is expected to pass 1 instead of 0 as the last argument and
    // a storage other than the caller's. The first round makes a resource, so the expanded file
    // must remain. The second makes none, so it must be removed.
    setenv("VX_EFL_SVG_TEMP", expanded.c_str(), 1);
    for (long made : {1L, 0L}) {
        Answer("SVG_CreateDynaLoadResource", made);
        EXPECT_EQ(EFL_CreateDynaLoadResource(storage_, 0x18170000, nullptr) != nullptr, made != 0);
        const std::string calls = Calls();
        EXPECT_NE(calls.find(" 0x18170000 1\n"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("SVG_CreateDynaLoadResource " + S), std::string::npos) << calls;
        EXPECT_EQ(access(expanded.c_str(), F_OK) == 0, made != 0) << made;
    }
    unsetenv("VX_EFL_SVG_TEMP");
    // An answer of -1 stands for a file that cannot be looked at. The resource entry must then not
    // be called at all.
    Answer("SVG_checkCompression", -1);
    EXPECT_EQ(EFL_CreateDynaLoadResource(storage_, 0x18170000, nullptr), nullptr);
    EXPECT_EQ(Calls().find("SVG_CreateDynaLoadResource"), std::string::npos);
}

// With the PDF extension library in the engine folder the table holds: setting 0 uses it, and
// PostScript layers are written by it.
class WithPdfLibrary : public Recorded {};

TEST_F(WithPdfLibrary, TheTableHolds) {
    OBJ_Object* h = nullptr;
    OBJ_Object* layer = Layer("%PDF-1.4\n", &h);
    ASSERT_TRUE(layer && h);
    FLR_Close(h);
    // The opposite condition to that of the import test: here the library must load, or the table
    // is not being tested.
    ASSERT_NE(SEL_IMH_GetLibraryInstance(77, nullptr), 0u);
    Answer("PdfExH_CreateDynaLoadResource", 3);
    file_->pdfLibraryDisable = 0;
    EXPECT_NE(EFL_CreateDynaLoadResource(storage_, 0x32060000, nullptr), nullptr);
    const std::string calls = Calls();
    EXPECT_EQ(calls.rfind("PdfExH_CreateDynaLoadResource ", 0), 0u) << calls;
    EXPECT_EQ(calls.find("PDF_CreateDynaLoadResource"), std::string::npos) << calls;
    OBJ_Object* w = nullptr;
    // This second layer replaces the fixture's storage, so the PDF resource has to be asked for
    // before this point.
    OBJ_Object* out = Layer("", &w);
    ASSERT_TRUE(out && w);
    Answer("PdfExH_WritePSFile", 0x20);
    ISL_SetProperty(out, DOC_PROP_SAVE_FORMAT, 0x32070000);
    EXPECT_EQ(EFL_WriteEditFile(out, w, nullptr), 0x20);
    EXPECT_EQ(Calls(), "PdfExH_WritePSFile (nil) " + Ptr(out) + " " + Ptr(w) + " 1\n");
    FLR_Close(w);
}

TEST_F(Recorded, TextSourcesFollowTheLoaderOrderAndNeverStayBehind) {
    OBJ_Object* h = nullptr;
    Layer("text", &h);
    FLR_Close(h);
    Answer("ETX_SrcCreate", 1);
    // Cuts each recorded line down to its entry name and joins the names with semicolons. The
    // sources' addresses are not known to the test, so only the order of the calls is compared.
    auto order = [&](const std::string& calls) {
        std::string out;
        std::istringstream in(calls);
        for (std::string line; std::getline(in, line);) out += line.substr(0, line.find(' ')) + ";";
        return out;
    };
    // A read answer of 0 means success and 1 failure. With external 0 and both failing, the Word
    // reader is tried, then the filter. With external 1 the filter goes first, then the Word
    // reader, then the filter once more. The source must be destroyed when no resource results,
    // also when the read worked but the resource was not made, as in the last row.
    struct Case {
        int external;
        long word, filter, made;
        const char* calls;
        bool resource;
    } cases[] = {
        {0, 0, 1, 1, "ETX_SrcCreate;TXT_WrdSrcRead;ETX_CreateDynaLoadResource;", true},
        {0, 1, 1, 1, "ETX_SrcCreate;TXT_WrdSrcRead;TXT_W4WSrcRead;ETX_SrcDestroy;", false},
        {1, 0, 1, 1, "ETX_SrcCreate;TXT_W4WSrcRead;TXT_WrdSrcRead;ETX_CreateDynaLoadResource;", true},
        {1, 1, 1, 1, "ETX_SrcCreate;TXT_W4WSrcRead;TXT_WrdSrcRead;TXT_W4WSrcRead;ETX_SrcDestroy;", false},
        {0, 0, 1, 0, "ETX_SrcCreate;TXT_WrdSrcRead;ETX_CreateDynaLoadResource;ETX_SrcDestroy;", false},
    };
    // A status bar of its own shows the loading line.
    namespace w = os::window;
    ASSERT_TRUE(w::RegisterClass("EflStatus", StatusProc));
    w::HWND status = w::CreateWindow("EflStatus", "status", 0, 0, {0, 0, 100, 20}, true);
    ASSERT_NE(status, w::HWND(0));
    const VXHANDLE savedStatus = COM_SetStatusWnd(status);
    // The format list must be built before a label is asked for, because the label is later
    // compared with the status line.
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    const std::string label = FMT_GetFormatLabel(0x320A0000);
    ASSERT_EQ(label, "MS Word 6.0");
    for (const Case& c : cases) {
        text_->externalLoader = int16_t(c.external);
        Answer("TXT_WrdSrcRead", c.word);
        Answer("TXT_W4WSrcRead", c.filter);
        Answer("ETX_CreateDynaLoadResource", c.made);
        // Cleared for each case, since the same text is expected every time and a line left from
        // the previous case would pass for a new one.
        g_statusLine.clear();
        const int32_t blocks = BlocksInUse();
        void* r = EFL_CreateDynaLoadResource(storage_, 0x320A0000, nullptr);
        EXPECT_EQ(r != nullptr, c.resource) << c.calls;
        EXPECT_EQ(order(Calls()), c.calls);
        EXPECT_EQ(g_statusLine, std::string("Loading ") + label) << c.calls;
        // Nothing of the failed load is left behind (the source is the plug-in's own).
        if (!c.resource) EXPECT_EQ(BlocksInUse() - blocks, 0) << "blocks not freed: " << c.calls;
    }
    COM_SetStatusWnd(savedStatus);
    w::DestroyWindow(status);
    // A spreadsheet without a target works at 100.
    Answer("TXT_ExcelSrcRead", 0);
    Answer("ETX_CreateDynaLoadResource", 1);
    text_->externalLoader = 0;
    EXPECT_NE(EFL_CreateDynaLoadResource(storage_, 0x32150000, nullptr), nullptr);
    EXPECT_NE(Calls().find(" 100 0x32150000 0x1130000\n"), std::string::npos);
    // No row: nothing called.
    EXPECT_EQ(EFL_CreateDynaLoadResource(storage_, 0x32180000, nullptr), nullptr);
    EXPECT_EQ(Calls(), "");
}

// A later format plug-in built only against the vector file contract (points_reader.cpp in
// the AutoCAD library's place) is read through the hub: its reports reach the error log
// under the file's name and its mapping is the services' own.
TEST_F(Recorded, APluginReaderOnTheContractLogsAndMapsThroughTheHub) {
    // The first login of the process names the log file: one for every test of the child.
    const std::string log = std::string(getenv("VX_TEST_TMP")) + "/engine.log";
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    // The reader's two messages, as (count, text), whatever the language files hold.
    // (Without a language loaded there is no table to put them in: then only the line count.)
    const bool texts = MSG_ReplaceString(EFL_LOG_NOT_CONVERTED, "%d x not converted: %s") != 0 &&
                       MSG_ReplaceString(EFL_LOG_NOT_SUPPORTED, "%d x not supported: %s") != 0;
    // Writes the mark, the count and the pairs as 32-bit words, low byte first, so 5 becomes 05 00
    // 00 00. The count is a separate argument so that a header can promise more points than
    // follow.
    auto points = [](std::initializer_list<std::pair<int32_t, int32_t>> list, uint32_t count) {
        std::string b = "PTS1";
        auto word = [&b](uint32_t v) {
            for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
        };
        word(count);
        for (auto [x, y] : list) {
            word(uint32_t(x));
            word(uint32_t(y));
        }
        return b;
    };
    file_->dxfPageSize = {};
    file_->dxfInputAutoScale = 1;
    // In the first case five points are read and two are distinct: one repeat of the first and two
    // of the second give the 3 in the log. In the last case, 0x40000000 points of eight bytes come
    // to 0 in 32-bit arithmetic, so the limit must be judged without relying on that product. The
    // refused files note no mapping.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        const char* calls;   // the reader's note of its mapping
        const char* logged;  // text in the log after the file's heading
        int reports;         // how often that text was reported
    } cases[] = {
        // 100 by 50 units: the wide drawing's fit, the repeats counted once.
        {"points", points({{0, 0}, {0, 0}, {10000, 5000}, {10000, 5000}, {10000, 5000}}, 5), 0,
         "PTS 2 0 527.99 527.99 0 -26399 1\n", "repeated point", 3},
        {"bad magic", "PTS2" + std::string(4, '\0'), EFL_READ_BAD_RECORD, "", "point header", 1},
        {"count past the data", points({{1, 1}}, 2), EFL_READ_BAD_RECORD, "", "point count", 1},
        {"count past the limit", points({}, 0x40000000), EFL_READ_BAD_RECORD, "", "point count", 1},
    };
    for (const Case& c : cases) {
        OBJ_Object* h = nullptr;
        OBJ_Object* layer = Layer(c.bytes, &h);
        ASSERT_TRUE(layer && h) << c.what;
        const size_t start = ReadAll(log).size();
        EXPECT_EQ(EFL_ReadFile(layer, h, &spec_, 0x28250000, nullptr), c.result) << c.what;
        FLR_Close(h);
        EXPECT_EQ(Calls(), c.calls) << c.what;
        const std::string text = ReadAll(log).substr(start);
        const std::string base = fs::path(spec_.name).stem().string();
        const size_t heading = text.find("Load of file " + base);
        ASSERT_NE(heading, std::string::npos) << c.what << text;
        // A zero result is logged as "not converted" and any other as "not supported", so the
        // first case looks for "3 x not converted: repeated point".
        const std::string line = std::to_string(c.reports) + (c.result ? " x not supported: " : " x not converted: ") + c.logged;
        if (texts) EXPECT_NE(text.find(line, heading), std::string::npos) << c.what << text;
        // One entry after the heading: repeats are counted, not written again.
        std::istringstream after(text.substr(text.find('\n', heading) + 1));
        // Counts the lines after the heading, leaving out empty ones, those starting with "LOG:"
        // and those holding "Message is". Three repeated points must still give one entry.
        int entries = 0;
        for (std::string l; std::getline(after, l);)
            if (!l.empty() && l.rfind("LOG:", 0) != 0 && l.find("Message is") == std::string::npos) ++entries;
        EXPECT_EQ(entries, 1) << c.what << text;
    }
    MSG_Logout();
}

} // namespace
