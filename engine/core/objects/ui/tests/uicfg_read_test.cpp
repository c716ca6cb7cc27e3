// A hand-written source through the real compiler and back through the engine's reader:
// switches, names of the current language, command accelerators and the fixed-command
// table; damaged compiled files refused with the tagged file layer's codes.
#include "objects/ui/tests/uicfgtest.h"

#include <filesystem>
#include <regex>
#include <unistd.h>

#include "vx/flr.h"
#include "vx/tfl.h"

using namespace uitest;

namespace {

// One source that touches each part of the reader. Each 115 opens a block of names for one
// language; the English block is the one expected back. In the commands section 70 selects a
// command and each 73 after it adds an accelerator, whose low 16 bits are the key: 0x110041 ends
// in 0x41, which is 65. The lines with remarks are the cases the reader has to pass over or treat
// as a removal.
constexpr char kSource[] = R"(# A configuration as a person writes it.
section names
  115 "Deutsch"
  110 "Tovane Profi"
  111 "Hauptfenster"
  115 "English"
  110 "Tovane Pro"
  111 "Main window"
  116 "Sixth"
end
section commands
  70 5000
  73 long 0x110041
  70 1025
  73 long 0x100046
  73 long 0x20000047
end
section switches
  23 1
  25 2        # switch 25 is on or off only: left alone
  31 0
end
section switches2
  13 1
end
section api
  48 1078
end
section accelerators
  20 0        # FILE_NEW loses its accelerator
  38 5        # no command has tag 38
  21 long 0x10041
end
)";

class ReadConfig : public UiConfig {};

TEST_F(ReadConfig, CompiledSourceReadsBack) {
    ASSERT_EQ(Compile(kSource, Path("conf/my.src"), fake_.configured), 0);
    std::string bytes = ReadAll(fake_.configured);
    ASSERT_GE(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x7C\x3E\x24\x24\x27" "C"));
    // The literal is split before the C because a hex escape takes in each hex digit that follows;
    // written together, \x27C would be one escape.
    int32_t type = 0;
    EXPECT_GE(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(bytes.data()), &type), 0);
    EXPECT_EQ(type, CFG_UI_FILETYPE);

    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    EXPECT_STREQ(CFG_GetWindowName(1), "Tovane Pro");
    EXPECT_STREQ(MSG_GetProductName(), "Tovane Pro");
    EXPECT_STREQ(CFG_GetWindowName(2), "Main window");
    // Tag 115 is taken by the language, so the sixth window is named by 116 and not by 115.
    EXPECT_STREQ(CFG_GetWindowName(6), "Sixth");
    EXPECT_EQ(CFG_GetWindowName(7), nullptr);
    EXPECT_EQ(CFG_GetWindowName(0), nullptr);

    EXPECT_EQ(CFG_GetUIOverride(23), 1);
    EXPECT_EQ(CFG_GetUIOverride(25), 0);
    EXPECT_EQ(CFG_GetUIOverride(31), 0);
    // Tags of the second switch section count from 1000, so tag 13 is switch 1013.
    EXPECT_EQ(CFG_GetUIOverride(1013), 1);

    const std::vector<std::string> expected = {
        "external 5000", "accel 5000 1 65", "accel 1025 4 70", "accel 1025 2 71",
        "api 1078 2 1",  "noaccel 1025",    "accel 1026 1 65",
    };
    // The whole list is compared, so the order has to match and no further call may occur. In the
    // accelerators section tag 20 stands for command 1025 and 21 for 1026; tag 38 leads to no
    // call.
    EXPECT_EQ(fake_.calls, expected);
}

// A sub-menu's id in its 16-bit form names the sub-menu, not a client command.
TEST_F(ReadConfig, ASubMenusTextsGoToTheSubMenu) {
    ASSERT_EQ(Compile("section commands\n  70 -11\n  73 long 0x110041\n  70 -29\n  73 long 0x110042\n"
                      "  70 -30\n  73 long 0x110043\nend\n",
                      Path("conf/my.src"), fake_.configured),
              0);
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    // -11 and -29 come back as sub-menu ids, while -30 is not one and is announced as the client
    // command 65536 - 30 = 65506.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"accel -11 1 65", "accel -29 1 66", "external 65506",
                                                     "accel 65506 1 67"}));
}

TEST_F(ReadConfig, DerivedSwitches) {
    // Stored 2: the setting decides (here the System record's defaults: overwrite off).
    EXPECT_EQ(CFG_UIsetConfigure(26, 2), 0);
    EXPECT_EQ(CFG_UIsetConfigure(26, 3), -1);
    EXPECT_EQ(CFG_UIsetConfigure(9999, 1), -1);
    EXPECT_EQ(CFG_UIsetConfigure(26, 1), 0);
    EXPECT_EQ(CFG_UIconfigured(26), 1);
    // While overwriting is blocked the switch reads 0 although 1 is stored; lifting the block
    // brings the stored value back.
    EXPECT_EQ(CFG_BlockOverWriteRaster(1), 1);
    EXPECT_EQ(CFG_UIconfigured(26), 0);
    CFG_BlockOverWriteRaster(0);
    EXPECT_EQ(CFG_UIconfigured(26), 1);

    // A switch tied to a command reads 0 while the command is hidden.
    EXPECT_EQ(CFG_UIconfigured(1032), 1);
    fake_.Get(1237).state = 4;   // TOOL_BOX
    EXPECT_EQ(CFG_UIconfigured(1032), 0);
    // Hiding the command changes what the switch reads as, not the value kept for it.
    EXPECT_EQ(CFG_GetUIOverride(1032), 1);

    // The value does not fit a signed 32-bit number. Asked as a switch it reads 1, and the splash
    // screen call returns the number in full.
    EXPECT_EQ(CFG_UIsetConfigure(72, 4000000000u), 0);
    EXPECT_EQ(CFG_UIconfigured(72), 1);
    EXPECT_EQ(CFG_UIgetAlternateSplashScreenID(), 4000000000u);
    EXPECT_EQ(CFG_UIconfigured(12345), 0);
}

TEST_F(ReadConfig, SectionReadStepsOverTheSourceNameAndOtherSections) {
    ASSERT_EQ(Compile("section switches\n 23 1\nend\nsection 99\n 5 \"x\"\nend\nsection switches2\n 13 1\nend\n",
                      Path("conf/my.src"), fake_.configured),
              0);
    // Section 123 is the second switch section and stands last in the file, so the read has to
    // pass over section 6 and the unknown section 99 to reach it.
    EXPECT_EQ(CFG_ReadCFGSection(123), 0);
    EXPECT_EQ(CFG_GetUIOverride(1013), 1);
    EXPECT_EQ(CFG_GetUIOverride(23), 0) << "only section 123 was read";
    EXPECT_EQ(CFG_ReadCFGSection(6), 0);
    EXPECT_EQ(CFG_GetUIOverride(23), 1);
}

TEST_F(ReadConfig, DamagedFilesAreRefusedWithTheirCodes) {
    // The bytes are a header of 7, the opening of section 6, two switches and the end tag; the
    // damaged cases are cut from this string or built like it.
    const std::string good = Bytes().Open(6).Short(23, 1).Short(56, 1).Tag(8, 0).b;
    const std::string longText(120, 'x');
    // A file of another type or without the tagged header gives -1. Damage found while reading
    // gives the TFL code for its cause.
    struct Damage {
        const char* name;
        std::string bytes;
        int32_t section;
        int32_t result;
    } cases[] = {
        {"whole file", good, 6, 0},
        {"truncated inside a section", good.substr(0, good.size() - 3), 6, TFL_ERR_EOF},
        {"section without its end tag", Bytes().Open(6).Short(23, 1).b, 6, TFL_ERR_EOF},
        {"number cut short", good.substr(0, 7 + 2 + 3), 6, TFL_ERR_EOF},
        {"member text too long", Bytes().Open(7).Text(110, longText).Tag(8, 0).b, 7, TFL_ERR_BUFFER},
        {"unknown data type", Bytes().Open(6).Tag(23, 12).Tag(8, 0).b, 6, TFL_ERR_DATATYPE},
        {"other file type", std::string("\x7C\x3E\x24\x24\x27" "D\x01", 7) + good.substr(7), 6, -1},
        {"no tagged file", "plain text, not a configuration", 6, -1},
        {"empty", "", 6, -1},
        // A damaged section the read does not ask for still ends the pass with its code.
        {"skipped section cut short", Bytes().Open(99).Short(5, 1).b, 6, TFL_ERR_EOF},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        WriteAll(fake_.configured, d.bytes);
        // Clears what the case before has read, so each result belongs to its own file.
        Reset();
        EXPECT_EQ(CFG_ReadCFGSection(d.section), d.result);
    }
    // The full read gives up on the damaged file and finds no engine folder file either.
    WriteAll(fake_.configured, good.substr(0, good.size() - 3));
    Reset();
    EXPECT_EQ(CFG_ReadUIConfig(), -1);
    // The end of the file between top-level items is a normal end.
    WriteAll(fake_.configured, good + std::string("\x51", 1));
    Reset();
    EXPECT_EQ(CFG_ReadUIConfig(), 0);
    // The section before the stray byte has taken effect, so switch 56 is set.
    EXPECT_EQ(CFG_GetUIOverride(56), 1);
}

// An "end" closes the innermost open part. In the fourth case it closes the button, so the section
// is reported as open, while without it the button is. Both messages give the line where the open
// part starts, not the end of the file.
TEST_F(ReadConfig, CompilerErrorsNameTheLine) {
    struct Bad {
        const char* source;
        const char* message;
    } cases[] = {
        {"section 6\n  23 1\n", "my.src:1: section 6 not closed by \"end\""},
        {"section 6\n  23 \"open\n", "my.src:2: text not closed by a quote"},
        {"\n\nsection 6\n 8 1\nend\n", "my.src:4: tag 8 ends a section: write \"end\""},
        {"section 2\n button\n  50 1\nend\n", "my.src:1: section 2 not closed by \"end\""},
        {"section 2\n button\n  50 1\n", "my.src:2: button not closed by \"end\""},
        {"section 6\n 23 1 2\nend\n", "my.src:2: a tag takes one value"},
        {"resources \"../x.dll\"\n", "my.src:1: resources: a plain file name in the engine folder is expected"},
        {"sektion 6\n", "my.src:1: expected \"section\""},
        {"section 6\n 300 1\nend\n", "my.src:2: expected a tag number 1 to 255"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.source);
        std::string src = Path("conf/my.src");
        WriteAll(src, b.source);
        os::process::StartInfo info;
        info.program = "/bin/sh";
        // The arguments after the command string become $0 and $1 in the shell, so the two paths
        // need no escaping inside it. Error output is joined to standard output because that is
        // what goes to the file.
        info.args = {"-c", std::string("\"") + VX_ENGINE_DIR + "/cfgforge\" -s\"$0\" -c\"$1\" 2>&1", src, Path("out.cfg")};
        info.stdoutFile = Path("err.txt");
        EXPECT_EQ(os::process::Run(info, 10000), 1);
        EXPECT_NE(ReadAll(Path("err.txt")).find(b.message), std::string::npos) << ReadAll(Path("err.txt"));
        // A source with an error leaves no output file behind, not even a partial one.
        EXPECT_FALSE(std::filesystem::exists(Path("out.cfg")));
    }
}

} // namespace

namespace {

class Report : public UiConfig {};

TEST_F(Report, CompilerWritesTheConfigurationBackAsSource) {
    ASSERT_EQ(Compile(kSource, Path("conf/my.src"), fake_.configured), 0);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "report.txt");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    // Drops what was journalled so far, the compile above included, so the single spawn counted
    // below belongs to the report.
    os::journal::Clear();
    EXPECT_EQ(CFG_WriteCFGReport(storage, 0), 0);
    // The storage goes before the file is read back further down.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    auto spawns = os::journal::Of("spawn");
    ASSERT_EQ(spawns.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means
    // that the text begins with this command.
    EXPECT_EQ(spawns[0].text.rfind(fake_.engine + "/cfgforge -r", 0), 0u) << spawns[0].text;
    EXPECT_NE(spawns[0].text.find(" -c" + fake_.configured), std::string::npos) << spawns[0].text;
    // The compiler's text between the report banners, every line ended by CR LF.
    std::string text = ReadAll(Path("report.txt"));
    const std::string start =
        "********** ********** **********  Vexilor Report Start  ********** ********** **********\r\n"
        "CFG Table Dump\r\nVersion: 7.60GC\r\n";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    std::regex time("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n\r\n");
    // The match has to begin directly behind the start banner. The temporary string is allowed
    // here because no match results that would point into it are asked for.
    EXPECT_TRUE(std::regex_search(text.substr(start.size()), time, std::regex_constants::match_continuous)) << text;
    // The report writes sections by number and long values in decimal: 0x110041 is 17 * 65536 + 65
    // = 1114177.
    EXPECT_NE(text.find("section 7\r\n  115 \"Deutsch\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  73 long 1114177\r\n"), std::string::npos) << text;
    const std::string end =
        "\r\n\r\n********** ********** **********   Vexilor Report End   ********** ********** **********\r\n\r\n";
    // Without this the subtraction below would wrap around for a text shorter than the banner, and
    // substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // The compiler's own file is gone.
    for (const auto& e : std::filesystem::directory_iterator(FLR_GetTempPath()))
        EXPECT_EQ(e.path().filename().string().rfind("cfgrept-", 0), std::string::npos) << e.path();
}

} // namespace
