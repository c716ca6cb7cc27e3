// The plug-in's entries, the layers behind them, and the fall-back tests.
#include <sys/stat.h>

#include <cstring>

#include "objects/settings/cfg_internal.h"
#include "../server/recog.h"
#include "../server/recog_format.h"
#include "../server/services.h"
#include "os/folders.h"
#include "recogtest.h"
#include "vx/cfg.h"
#include "vx/msg.h"

using namespace recogtest;

namespace {

class RecogEntries : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(ThePlugin().Ok());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name, const std::string& bytes) {
        std::string p = dir_ + "/" + name;
        WriteFile(p, bytes);
        return p;
    }
    std::string dir_;
};

const std::string kTiffLsb = [] {
    // A little-endian image with one directory: width 8, G4, one strip.
    std::string s("II*\0\x08\0\0\0", 8);
    s += std::string("\x02\0", 2);
    s += std::string("\x00\x01\x03\0\x01\0\0\0\x08\0\0\0", 12);
    s += std::string("\x03\x01\x03\0\x01\0\0\0\x04\0\0\0", 12);
    s += std::string(4, '\0');
    return s;
}();

TEST_F(RecogEntries, FilesAndBlocksThatHoldNothing) {
    const Plugin& p = ThePlugin();
    Plugin::Answer a = p.File(Path("empty", ""));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.id, 0x10101);
    a = p.File(dir_ + "/missing");
    EXPECT_EQ(a.status, -4);
    EXPECT_EQ(a.id, 0x10101);
    // A pipe without a writer and a folder are read as empty, without waiting.
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(p.File(dir_ + "/pipe").id, 0x10101);
    EXPECT_EQ(p.File(dir_).id, 0x10101);
    // Without a name nothing is touched.
    int32_t id = 77, wrapper = 78, password = 79;
    EXPECT_EQ(p.file("", &id, &wrapper, &password, 3), -2);
    EXPECT_EQ(p.file(nullptr, &id, &wrapper, &password, 3), -2);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(wrapper, 78);
    EXPECT_EQ(password, 79);
    // A block of no bytes: the outputs are cleared and the fall-back finds nothing.
    EXPECT_EQ(p.buffer(reinterpret_cast<const uint8_t*>("x"), 0, &id, &wrapper, &password, 3), -2);
    EXPECT_EQ(id, 0x10101);
    EXPECT_EQ(wrapper, 0);
    EXPECT_EQ(p.buffer(nullptr, 10, &id, &wrapper, &password, 3), -2);
    struct Block {
        std::string bytes;
        int32_t id;
    } blocks[] = {{std::string("MM\0*", 4), 0x1400}, {std::string("II*\0", 4), 0x300},
                  {std::string("II*\0\xFF\xFF\xFF\xFF", 8), 0x300}, {std::string("\x01\x02 nothing", 10), 0x10101}, {"hello world", 0x320B0000}};
    for (const Block& b : blocks) {
        a = p.Buffer(b.bytes);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.id, b.id) << b.bytes.size();
    }
}

TEST_F(RecogEntries, TiffByNameAndByBlock) {
    const Plugin& p = ThePlugin();
    Plugin::Answer a = p.File(Path("page.dat", kTiffLsb));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.id, 0x304);   // TIFF-L MSB CCITT Group 4, whose number 154 shares 0x304
    EXPECT_EQ(p.Buffer(kTiffLsb).id, 0x304);
    // A file named for TIFF that holds none: the extension pass tries TIFF, the data pass
    // then everything.
    a = p.File(Path("plan.TIF", std::string("no image\0here at all", 20)));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.id, 0x10101);
}

TEST_F(RecogEntries, WirelessBitmaps) {
    if (!HaveTool("convert")) GTEST_SKIP() << "imagemagick";
    WritePage(dir_ + "/page.pbm", 10, 3);
    int status = -1;
    Shell("convert " + dir_ + "/page.pbm wbmp:" + dir_ + "/x.wbmp 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::string wbmp = ReadFile(dir_ + "/x.wbmp");
    ASSERT_EQ(wbmp.size(), 10u);   // 4 header bytes, 3 rows of 2 bytes
    const Plugin& p = ThePlugin();
    EXPECT_EQ(p.File(dir_ + "/x.wbmp").id, 0x440B);
    EXPECT_EQ(p.File(Path("y.wbmp", wbmp + "x")).id, 0x10101);
    EXPECT_EQ(p.Buffer(wbmp.substr(0, 6)).id, 0x440B);
    EXPECT_EQ(p.Buffer(wbmp + "x").id, 0x10101);
    EXPECT_EQ(p.Buffer(std::string("\0\0\x81", 3)).id, 0x10101);   // the width's second byte is missing
    // Widths of two bytes: 200 = (0x81 - 0x80) * 128 + 72.
    std::string wide = std::string("\0\0\x81\x48\x02", 5) + std::string(50, '\xff');
    EXPECT_EQ(p.File(Path("w.wbmp", wide)).id, 0x440B);
}

TEST_F(RecogEntries, StartsOnFirstUseAndAfterDestroy) {
    const Plugin& p = ThePlugin();
    EXPECT_EQ(p.destroy(), 0);
    EXPECT_EQ(p.destroy(), 0);
    EXPECT_EQ(p.Buffer(kTiffLsb).id, 0x304);
    EXPECT_EQ(p.destroy(), 0);
    char text[64];
    EXPECT_EQ(p.description(0x28230000, text, sizeof text), 0);
    EXPECT_STREQ(text, "CADRA Version 1");
    EXPECT_EQ(p.create(), 0);
    EXPECT_EQ(p.File(Path("a.tif", kTiffLsb)).id, 0x304);
}

TEST_F(RecogEntries, DescriptionsAreBoundedAndTerminated) {
    const Plugin& p = ThePlugin();
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {{0x10101, "FORMAT_UNKNOWN"}, {0x8070000, "FORMAT_UNKNOWN"}, {0x28230000, "CADRA Version 1"},
                 {0x304, "TIFF LSB"}, {0xDEAD, "FORMAT_UNKNOWN"}};
    for (const Case& c : cases) {
        char text[64];
        EXPECT_EQ(p.description(c.id, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text);
    }
    char small[8];
    memset(small, '#', sizeof small);
    EXPECT_EQ(p.description(0x28230000, small, 5), 0);
    EXPECT_STREQ(small, "CADR");
    EXPECT_EQ(small[5], '#');
    EXPECT_EQ(p.description(0x28230000, nullptr, 0), 0);
}

TEST_F(RecogEntries, WrappedData) {
    const Plugin& p = ThePlugin();
    std::string header = "  BEGMF plot header ENDMF; BEGMF second ENDMF;\r\n";
    Plugin::Answer a = p.File(Path("w.plt", header + kTiffLsb));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.wrapper, 562);
    EXPECT_EQ(a.id, 0x304);
    a = p.Buffer(header + kTiffLsb);
    EXPECT_EQ(a.wrapper, 562);
    EXPECT_EQ(a.id, 0x304);
    // Not wrappers: eleven blanks first, another byte first, no end, fewer than 12 bytes.
    EXPECT_EQ(p.Buffer("BEGMF ENDMF;").wrapper, 0);
    EXPECT_EQ(p.Buffer("BEGMFENDMF;").wrapper, 0);
    for (const std::string& h : {std::string(11, ' ') + "BEGMF x ENDMF;", std::string("xBEGMF a ENDMF;"),
                                 std::string("BEGMF no end at all")}) {
        a = p.Buffer(h + "\n" + kTiffLsb);
        EXPECT_EQ(a.wrapper, 0) << h;
    }
    a = p.Buffer("%comment% BEGMF a ENDMF;" + kTiffLsb);
    EXPECT_EQ(a.wrapper, 562);
    // A header that fills the whole read: the terminator goes past the 2,048 bytes.
    std::string full = "BEGMF" + std::string(2043, 'a');
    a = p.Buffer(full);
    EXPECT_EQ(a.wrapper, 0);
    a = p.File(Path("full", full));
    EXPECT_EQ(a.wrapper, 0);
    std::string ending = "BEGMF" + std::string(2037, 'a') + "ENDMF;";
    EXPECT_EQ(ending.size(), 2048u);
    EXPECT_EQ(p.File(Path("ending", ending)).wrapper, 0);
    EXPECT_EQ(p.File(Path("ending2", ending + "\x01\x02")).wrapper, 0);   // the payload lies past the read
}

TEST_F(RecogEntries, ServerStatesAndArguments) {
    using namespace recog;
    CRecognitionServer server;
    int32_t f = 5, w = 6, pw = 7;
    EXPECT_EQ(server.RecognizeFile("x", 1, &f, &w, &pw), -6);
    ASSERT_EQ(server.Startup(), 0);
    EXPECT_EQ(server.Startup(), -6);
    EXPECT_EQ(server.RecognizeFile("", 1, &f, &w, &pw), -2);
    EXPECT_EQ(f, 5);
    EXPECT_EQ(server.RecognizeFile((dir_ + "/none").c_str(), 1, &f, &w, &pw), -4);
    EXPECT_EQ(f, 0);
    f = 5;
    EXPECT_EQ(server.RecognizeBuffer(reinterpret_cast<const uint8_t*>("abc"), 0, &f, &w, &pw), -2);
    EXPECT_EQ(f, 0);
    std::string tif = Path("a b.tif", kTiffLsb);
    std::vector<std::string> replies;
    int32_t handled = 0;
    EXPECT_EQ(server.ExecuteCommand("recognize", {"FileName = \"" + tif + "\"", "matchextension=0"}, replies, handled), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(replies, std::vector<std::string>{"FormatId=154"});
    replies.clear();
    EXPECT_EQ(server.ExecuteCommand("getdescription", {"formatid=502"}, replies, handled), 0);
    EXPECT_EQ(replies, std::vector<std::string>{"Description=\"CADRA Version 1\""});
    handled = 0;
    EXPECT_EQ(server.ExecuteCommand("Recognize", {"filename=x"}, replies, handled), -6);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(server.ExecuteCommand("recognize", {"=x"}, replies, handled), -2);
    EXPECT_EQ(server.ExecuteCommand("recognize", {"filename"}, replies, handled), -2);
    EXPECT_EQ(server.ExecuteCommand("recognize", {}, replies, handled), -2);
    EXPECT_EQ(server.ExecuteCommand("recognize", {"other=1"}, replies, handled), 0);
    EXPECT_EQ(server.ExecuteCommand("getdescription", {"formatid=\"502"}, replies, handled), -2);
    std::string key, value;
    EXPECT_EQ(ParseArgument("  FileName  =  x y  ", key, value), 0);
    EXPECT_EQ(key, "filename");
    EXPECT_EQ(value, "x y");
    ASSERT_EQ(server.Shutdown(), 0);
    EXPECT_EQ(server.RecognizeFile(tif.c_str(), 1, &f, &w, &pw), -6);
    EXPECT_EQ(server.Shutdown(), -6);
}

TEST(RecogStatus, TableAndMapping) {
    using namespace recog;
    struct Case {
        int32_t code, mapped;
        const char* message;
    } cases[] = {{0, 0, "Operation successful"}, {1, -1, "We got somewhere we shouldn't"},
                 {-3, -3, "Lower level exception caught - processing stopped."}, {-12, -2, ""}, {2, -2, ""},
                 {-11, -11, "Failed trying to decompress archive data."}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapStatus(c.code), c.mapped) << c.code;
        EXPECT_STREQ(StatusMessage(c.code), c.message) << c.code;
    }
}

// A trace level of 3 formats every line and writes nothing: the probe is the host here, with
// its settings file beside it.
TEST_F(RecogEntries, TraceLevelWritesNothing) {
    std::string host = dir_ + "/host";
    std::filesystem::create_directories(host);
    std::filesystem::copy_file(std::string(VX_ENGINE_DIR) + "/recog-probe", host + "/recog-probe");
    WriteFile(host + "/QuorelRecognizer.ini", "[System]\nTrace Level=3\n");
    std::string tmp = dir_ + "/tmp";
    std::filesystem::create_directories(tmp);
    std::string tif = Path("t.tif", kTiffLsb);
    int status = -1;
    std::string out = Shell("cd " + dir_ + " && TMPDIR=" + tmp + " " + host + "/recog-probe " + tif + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("number=154 wrapper=0 password=0 id=0x304"), std::string::npos) << out;
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);   // the probe, its settings and the image
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST(RecogTrace, LevelFromSettingsFormatsLines) {
    using namespace recog;
    // No settings file beside this program: the level stays 0 and no line is formatted.
    CBaseServices base;
    BaseStartInfo info;
    ASSERT_EQ(base.Startup(info), 0);
    int32_t before = TraceLinesFormatted();
    CRecognitionServicesInterface services;
    ASSERT_EQ(services.Startup(), 0);
    EXPECT_EQ(services.Startup(), -6);
    EXPECT_EQ(TraceLinesFormatted(), before);
    EXPECT_EQ(CurrentSettings().hostName, "localhost");
    EXPECT_EQ(CurrentSettings().socketPort, 5001);
    EXPECT_EQ(services.Shutdown(), 0);
    EXPECT_EQ(services.Shutdown(), -6);
    EXPECT_EQ(base.Shutdown(), 0);
}

// The generic G4 list of the file settings, read through one accessor, and the fax test
// that walks it.
class RecogFax : public RecogEntries {
protected:
    void SetUp() override {
        RecogEntries::SetUp();
        for (const char* d : {"engine", "windows", "appdata"}) std::filesystem::create_directories(dir_ + "/" + d);
        os::folders::SetEngine(dir_ + "/engine");
        os::folders::SetWindows(dir_ + "/windows");
        os::folders::SetAppData(dir_ + "/appdata");
        MSG_InitStringSubsystem();
        CFG_CloseLib();
        vx::cfg::ChooseSettingsFile(dir_ + "/settings.ini");
    }
    void TearDown() override {
        recog::SetG4Decoder(nullptr);
        CFG_CloseLib();
        vx::cfg::ChooseSettingsFile("");
        os::folders::SetEngine("");
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        RecogEntries::TearDown();
    }
    void Seed(const std::string& lines) {
        WriteFile(dir_ + "/settings.ini", "[File]\n" + lines);
        CFG_FreeIniCache();
        vx::cfg::ResetSettingsFile();
        CFG_GetDefaults(CFG_FILE, 1);
    }
    struct Call {
        int32_t length, kind, width, lines;
    };
    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }
    static int32_t g_answerKind, g_answerWidth;
    static int32_t Decoder(const uint8_t*, int32_t length, int32_t kind, int32_t width, int32_t lines) {
        Calls().push_back({length, kind, width, lines});
        return kind == g_answerKind && width == g_answerWidth ? 0 : 1;
    }
};
int32_t RecogFax::g_answerKind = 0, RecogFax::g_answerWidth = 0;

TEST_F(RecogFax, DescriptionFieldsByName) {
    // Header size, resolution, width, length, last width as the key lists them.
    Seed("GenericG4 0=128 200 1728 2200 1800\nGenericG4 1=64,300,2400,100\n");
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->g4Count, 2);
    recog::G4Description d = recog::DescribeG4(file->g4Headers[0]);
    EXPECT_EQ(d.headerSize, 128);
    EXPECT_EQ(d.resolution, 200);
    EXPECT_EQ(d.firstWidth, 1728);
    EXPECT_EQ(d.lineCount, 2200);
    EXPECT_EQ(d.lastWidth, 1800);
    d = recog::DescribeG4(file->g4Headers[1]);
    EXPECT_EQ(d.headerSize, 64);
    EXPECT_EQ(d.firstWidth, 2400);
    EXPECT_EQ(d.lineCount, 100);
    EXPECT_EQ(d.lastWidth, 0);
}

TEST_F(RecogFax, WalkOfTheConfiguredHeaders) {
    Seed("GenericG4 0=5000 200 100 50\nGenericG4 1=16 200 10 40 12\nGenericG4 2=32 200 64 30\n");
    std::string path = Path("fax.raw", std::string(1000, '\x05'));
    recog::SetG4Decoder(Decoder);
    // Nothing decodes: the short file skips the first record, the range costs two walks.
    g_answerKind = 0;
    Calls().clear();
    EXPECT_EQ(recog::TestGenericFax(path.c_str()), 0x10101u);
    ASSERT_EQ(Calls().size(), 8u);
    EXPECT_EQ(Calls()[0].length, 1000 - 16);
    EXPECT_EQ(Calls()[0].width, 10);
    EXPECT_EQ(Calls()[2].width, 12);
    EXPECT_EQ(Calls()[3].kind, 3);
    EXPECT_EQ(Calls()[7].width, 64);
    EXPECT_EQ(Calls()[7].lines, 30);
    // A match inside the range, reversed bits; the single record is still tried after it
    // and would replace the answer.
    g_answerKind = 3;
    g_answerWidth = 11;
    Calls().clear();
    EXPECT_EQ(recog::TestGenericFax(path.c_str()), 0x2A03u);
    EXPECT_EQ(Calls().size(), 3u + 2u + 2u);
    g_answerKind = 4;
    g_answerWidth = 64;
    EXPECT_EQ(recog::TestGenericFax(path.c_str()), 0x2A04u);
    // Through the entry: the fall-back names it.
    EXPECT_EQ(ThePlugin().File(path).id, 0x10101);   // the plug-in asks the core's decoder
    EXPECT_EQ(recog::FileFallback(path.c_str()), 0x2A04u);
}

TEST_F(RecogFax, NoListNoTest) {
    Seed("");
    recog::SetG4Decoder(Decoder);
    Calls().clear();
    std::string path = Path("fax.raw", std::string(100, 'x'));
    EXPECT_EQ(recog::TestGenericFax(path.c_str()), 0x10101u);
    EXPECT_TRUE(Calls().empty());
}

} // namespace

namespace {

// Gzip content is inflated into a bounded buffer and recognised once, as a world file;
// only the six world and model formats are taken from it.
TEST_F(RecogEntries, GzipContentIsBoundedAndFiltered) {
    if (!HaveTool("gzip")) GTEST_SKIP() << "gzip";
    ASSERT_EQ(recog::CreateModules(), 0);
    std::string tif = Path("t.tif", kTiffLsb);
    int status = -1;
    Shell("gzip -k " + tif + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(recog::RecognizeGzipContent((tif + ".gz").c_str()), 0x10101u);
    // Far more than is kept, and a gzip inside a gzip.
    Shell("head -c 200000000 /dev/zero | gzip -c > " + dir_ + "/zeros.gz && gzip -c " + tif + ".gz > " + dir_ +
              "/twice.gz",
          &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(recog::RecognizeGzipContent((dir_ + "/zeros.gz").c_str()), 0x10101u);
    EXPECT_EQ(recog::RecognizeGzipContent((dir_ + "/twice.gz").c_str()), 0x10101u);
    EXPECT_EQ(recog::RecognizeGzipContent((dir_ + "/missing.gz").c_str()), 0x10101u);
    EXPECT_EQ(recog::RecognizeGzipContent(tif.c_str()), 0x10101u);   // not compressed: read as it is
    // Nothing is written beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 4);
    recog::DestroyModules();
}

} // namespace
