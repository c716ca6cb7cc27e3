// Message strings, the built-in table, language files and the message formatter.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../msg_internal.h"
#include "../msg_format.h"
#include "os/folders.h"
#include "../imh_internal.h"
#include "os/sysinfo.h"
#include "os/text.h"
#include "testsupport/temp_folders.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

const char kMissing[] = "[string not available]";

std::string Load(MSGID id, int32_t family = 0) {
    char buf[1100];
    return MSG_LoadStringEx(family, id, buf, sizeof buf);
}

std::string TempDir() {
    std::string dir = vxtest::MakeTempDir("msg");
    EXPECT_FALSE(dir.empty());
    return dir;
}

// Bytes of a language file.
struct LangFile {
    std::string bytes = std::string("|>$$'Q\x01", 7);
    LangFile& Add(uint16_t id, const std::string& text) {
        bytes += (char)(id & 0xFF);
        bytes += (char)(id >> 8);
        bytes += (char)(text.size() & 0xFF);
        bytes += (char)(text.size() >> 8);
        bytes += text;
        return *this;
    }
    void Write(const std::string& path) const {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

LangFile Language(const std::string& id, const std::string& local, const std::string& english, int number) {
    LangFile f;
    f.Add(0xFFFF, id).Add(0xFFFE, local).Add(0xFFFD, english);
    f.Add(0xFFF9, std::string(1, '\0'));
    f.Add(0xFFF8, id + ".hlp");
    f.Add(0xFFF6, std::string{(char)(number & 0xFF), (char)(number >> 8)});
    return f;
}

class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempDir();
        os::folders::SetEngine(dir_);
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng"), 0);
    }
    void TearDown() override {
        MSG_TermStringSubsystem();
        os::folders::SetEngine("");
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir_;
};

TEST(BuiltinTable, EveryIdReadsItsText) {
    struct Entry {
        int id;
        const char* text;
    };
#define MSGTEXT(id, text) {id, text},
#define MSGNONE(id) {id, nullptr},
    static const Entry kTable[] = {
#include "../msg_table.inc"
    };
#undef MSGTEXT
#undef MSGNONE
    ASSERT_EQ(sizeof kTable / sizeof kTable[0], 1877u);
    for (int i = 0; i < 1877; ++i) {
        ASSERT_EQ(kTable[i].id, 0x8000 + i);
        ASSERT_EQ(Load((MSGID)kTable[i].id), kTable[i].text ? kTable[i].text : kMissing) << kTable[i].id;
    }
}

TEST(BuiltinTable, SpelledOutIds) {
    struct Case {
        MSGID id;
        const char* text;
    } cases[] = {
        {32768, "CF_TEXT"},
        {32769, "Ready"},
        {32770, "SysItems\tTopics\tStatus\tFormats\tHelp\tTopicItemList"},
        {32797, "NotifyVX -- LanguageChanged"},
        {32817, "Bad OLE2.DLL build version.  Expecting %04lx, got %04lx."},
        {32822, ""},
        {32828, ""},
        {32990, ""},
        {33634, ""},
        {33635, ""},
        {33636, ""},
        {33932, ""},
        {33941, ""},
        {34027, "\"First\" page preview option was selected while saving multipage Visio document.May lose some data."},
        {34028, "VX did not load Visio \"background\" pages for file %s."},
        {34048, ""},
        {34051, "%s"},
        {34120, "Quorel Corporation"},
        {34130, "\r\n\r\nERROR: %s,  Task %u,  Routine %u,  Error %d"},
        {34131, "\r\n   Message is '%s'"},
        {34132, "\r\n\r\nLOG: %s,  Task %u,  Routine %u"},
        {34133, "\r\nError system Audit file start at Time: %s"},
        {34136, "\r\n\r\nWARNING: %s,  Task %u,  Routine %u,  Warning %d"},
        {34158, "Failed trying to allocate %ld bytes."},
        {34165, "\r\n\r\n            *****  STARTING WALK OF RMM'S Alloc table  *****"},
        {34166, "\r\n\r\n  Number of non-freed allocations %ld."},
        {34183, "MSG reports %ld messages logged.\nHEAPWALK reports %ld allocations not freed."},
        {34236, kMissing},
        {34326, "Windows 95/98/NT"},
        {34338, ""},
        {34587, "Zel\xe9 Job Ticket"},
        {34612, "3D Measurement Tool Window"},
        {34625, "3D"},
        {34643, "Quorel Document 7.4"},
        {34644, "Quorel Document 7.4 - Compression"},
        {0x8755, kMissing},
        {0x9000, kMissing},
        {0xEFFF, kMissing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.id), c.text) << c.id;
    }
    char os[64];
    EXPECT_STREQ(MSG_LoadCompileOSString(os, sizeof os), "Windows 95/98/NT");
    EXPECT_STREQ(MSG_GetCompanyName(), "Quorel Corporation");
}

TEST(BuiltinTable, SmallBuffersTruncateSafely) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    MSG_LoadStringEx(0, 0x9000, buf, 10);
    EXPECT_STREQ(buf, "[string n");
    EXPECT_EQ(buf[10], 'x');
    MSG_LoadStringEx(0, 34120, buf, 10);
    EXPECT_STREQ(buf, "Quorel Co");
    buf[0] = 'y';
    MSG_LoadStringEx(0, 34120, buf, 1);
    EXPECT_EQ(buf[0], 0);
    buf[0] = 'y';
    MSG_LoadStringEx(0, 34120, buf, 0);
    EXPECT_EQ(buf[0], 'y');
}

TEST_F(Strings, RunTimeAndAddedTexts) {
    EXPECT_EQ(Load(0xF001), kMissing);
    EXPECT_EQ(MSG_ReplaceString(0xF001, "Key %d"), 0xF001);
    EXPECT_EQ(Load(0xF001), "Key %d");
    EXPECT_EQ(MSG_ReplaceString(0xF001, "Other"), 0xF001);
    EXPECT_EQ(Load(0xF001), "Other");
    EXPECT_EQ(MSG_ReplaceString(0xF063, "last"), 0xF063);
    EXPECT_EQ(Load(0xF063), "last");
    EXPECT_EQ(Load(0xF064), kMissing);
    EXPECT_EQ(MSG_ReplaceString(0xFF00, "x"), 0);
    EXPECT_EQ(Load(0xFF00), kMissing);
    // Built-in texts stay as they are.
    MSG_ReplaceString(34120, "x");
    EXPECT_EQ(Load(34120), "Quorel Corporation");

    // Without a language family 0 has no table.
    EXPECT_EQ(MSG_AddString("added"), MSG_NO_SLOT);
    EXPECT_EQ(Load(5), kMissing);

    MSG_UnloadLanguage();
    EXPECT_EQ(Load(0xF001), kMissing);
    EXPECT_EQ(MSG_ReplaceString(0xF002, "back"), 0xF002);
    EXPECT_EQ(Load(0xF002), "back");
}

TEST_F(Strings, LanguageFileLoadsWhatItCan) {
    LangFile f = Language("FRC", "Fran\xe7" "ais (Canada)", "French (Can.)", 3084);
    f.Add(10, "first").Add(11, "eleven %d").Add(10, "second").Add(3999, "top").Add(4000, "dropped");
    f.Add(12, "%s%s%n");
    f.Add(13, "cut short");
    f.bytes.resize(f.bytes.size() - 4);   // the last record ends early
    f.Write(dir_ + "/langfrc.lng");
    Language("ENU", "English", "English (US)", 1033).Add(10, "ten").Write(dir_ + "/LANGENU.LNG");
    // Not language files: another tagged type, no tag, a name outside the pattern.
    FILE* g = fopen((dir_ + "/langbad.lng").c_str(), "wb");
    fputs("|>$$'W\x01xxxx", g);
    fclose(g);
    g = fopen((dir_ + "/langraw.lng").c_str(), "wb");
    fputs("plain text", g);
    fclose(g);
    Language("GER", "Deutsch", "German", 1031).Write(dir_ + "/other.lng");

    ASSERT_EQ(MSG_LoadLanguage("french (can.)", MSG_LANG_ENGLISHNAME), 1);
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(2), "French (Can.)");
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(0), "FRC");
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(1), "Fran\xe7" "ais (Canada)");
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(10), "FRC.hlp");
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(11), "langfrc.lng");
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(0), 12);
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(15), 3);
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(16), 3084);
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(12), 0);

    EXPECT_EQ(Load(10), "second");
    EXPECT_EQ(Load(11), "eleven %d");
    EXPECT_EQ(Load(3999), "top");
    EXPECT_EQ(Load(13), kMissing);
    EXPECT_EQ(Load(10, 1), kMissing);   // no such family
    EXPECT_EQ(vx::msg::FormatMessage(11, 42, 0), "eleven 42");
    // A text from outside with conversions its arguments do not fit prints safely.
    EXPECT_EQ(vx::msg::FormatMessage(12, 1, 2), "%s%s%n");

    // Adding a text takes the first free slot; replacing writes family 0's text.
    EXPECT_EQ(MSG_AddString("added"), 0);
    EXPECT_EQ(Load(0), "added");
    EXPECT_EQ(MSG_ReplaceString(10, "replaced"), 10);
    EXPECT_EQ(Load(10), "replaced");

    // Listing and enumerating leave the current language as it is.
    char list[256];
    int32_t count = 0;
    MSG_GetLanguageList(&count, list, sizeof list, MSG_LANG_ENGLISHNAME);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(list, strlen("English (US)") + strlen("French (Can.)") + 3),
              std::string("English (US)\0French (Can.)\0\0", 28));
    MSG_GetLanguageList(&count, list, 16, MSG_LANG_IDENTIFIER);
    EXPECT_EQ(count, 2);
    MSG_GetLanguageList(&count, list, 15, MSG_LANG_ENGLISHNAME);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(list, "English (US)");
    EXPECT_EQ(list[13], 0);
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(2), "French (Can.)");
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(11), "langfrc.lng");

    // A family added later gets the current language; removing it frees its texts.
    int32_t fam = MSG_AddStringFamily(0, dir_.c_str(), "langfrc.lng");
    EXPECT_EQ(fam, 1);
    EXPECT_EQ(Load(10, fam), "second");
    EXPECT_EQ(MSG_RemoveStringFamily(fam), 0);
    EXPECT_EQ(Load(10, fam), kMissing);
    EXPECT_EQ(MSG_RemoveStringFamily(fam), -1);

    // Another language replaces every text; by number as well.
    ASSERT_EQ(MSG_LoadLanguageInt(1033, MSG_LANG_NUMBER), 1);
    EXPECT_EQ(Load(10), "ten");
    EXPECT_EQ(Load(0), kMissing);
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(0), 9);
    EXPECT_EQ(MSG_LoadLanguage("German", MSG_LANG_ENGLISHNAME), 0);
    EXPECT_EQ(MSG_LoadLanguage("W", MSG_LANG_IDENTIFIER), 0);
}

// The shipped English file and a second language compiled from its source by langforge sit
// side by side; the name the settings give picks one, and only its texts are read.
TEST_F(Strings, ShippedAndBuiltLanguagesArePickedByTheirName) {
    const std::string shipped = std::string(VX_ENGINE_DIR) + "/langenu.lng";
    ASSERT_EQ(system(("cp '" + shipped + "' '" + dir_ + "/'").c_str()), 0);
    FILE* src = fopen((dir_ + "/deu.lang").c_str(), "w");
    ASSERT_NE(src, nullptr);
    fputs("@identifier QLGerman\n@local Deutsch\n@english German\n@charset 0\n@number 1031\n"
          "377\tOK\n151\tAbbrechen\n201\tFlecken entfernen\n", src);
    fclose(src);
    const std::string forge = std::string(VX_TEST_SOURCE_DIR) + "/../../../../tools/langforge/langforge.py";
    ASSERT_EQ(system(("/usr/bin/python3 '" + forge + "' build '" + dir_ + "/deu.lang' '" + dir_ + "/langdeu.lng'").c_str()), 0);

    ASSERT_EQ(MSG_LoadLanguage("QLEngUS", MSG_LANG_IDENTIFIER), 1);
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(2), "English (US)");
    EXPECT_EQ(Load(151), "Cancel");
    EXPECT_EQ(Load(201), "Despeckle");
    ASSERT_EQ(MSG_LoadLanguage("Deutsch", MSG_LANG_LOCALNAME), 1);
    EXPECT_STREQ(MSG_QueryCurrentLanguageStr(11), "langdeu.lng");
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(0), 7);
    EXPECT_EQ(Load(151), "Abbrechen");
    EXPECT_EQ(Load(201), "Flecken entfernen");
    EXPECT_EQ(Load(314), kMissing);   // no English text stays behind
}

TEST_F(Strings, EnumerationReportsEachUsableFile) {
    Language("ENU", "English", "English (US)", 1033).Write(dir_ + "/lang1.lng");
    Language("KOR", "Korean", "Korean", 1042).Add(5, "t").Write(dir_ + "/lang2.lng");
    std::vector<std::string> seen;
    auto proc = [](const MSG_LanguageRecord* l, VXLPARAM user) -> int32_t {
        reinterpret_cast<std::vector<std::string>*>(user)->push_back(std::string(l->fileName) + ":" + l->englishName);
        return 0;
    };
    EXPECT_EQ(MSG_EnumerateLanguages(0, 0, proc, reinterpret_cast<VXLPARAM>(&seen)), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"lang1.lng:English (US)", "lang2.lng:Korean"}));

    // On the 95 family only English and the system font's character set can be shown.
    Language("HEB", "Ivrit", "Hebrew", 1037).Write(dir_ + "/lang3.lng");
    LangFile f;
    f.Add(0xFFFD, "Hebrew").Add(0xFFF9, std::string(1, '\xB1'));
    f.Write(dir_ + "/lang4.lng");
    os::sysinfo::SetVersion(os::sysinfo::Version{4, 10, false, 2222});
    vx::imh::ResetPlatform();
    seen.clear();
    MSG_EnumerateLanguages(0, 0, proc, reinterpret_cast<VXLPARAM>(&seen));
    os::sysinfo::SetVersion(os::sysinfo::Version{});
    vx::imh::ResetPlatform();
    EXPECT_EQ(seen, (std::vector<std::string>{"lang1.lng:English (US)", "lang2.lng:Korean", "lang3.lng:Hebrew"}));

    // A non-zero answer stops and is the result.
    auto stop = [](const MSG_LanguageRecord*, VXLPARAM) -> int32_t { return 7; };
    EXPECT_EQ(MSG_EnumerateLanguages(0, 0, stop, 0), 7);
}

TEST_F(Strings, WideTextsInTheInterfaceCodePage) {
    LangFile f = Language("ENU", "English", "English (US)", 1033);
    f.Add(1, "Caf\xe9 \x80");
    f.Write(dir_ + "/lang1.lng");
    ASSERT_EQ(MSG_LoadLanguage("ENU", MSG_LANG_IDENTIFIER), 1);
    uint16_t wide[16];
    MSG_LoadStringW(0, 1, wide, sizeof wide);
    EXPECT_EQ(std::u16string((const char16_t*)wide), u"Caf\u00e9 \u20ac");
    MSG_LoadStringW(0, 1, wide, 8);   // four units with the NUL
    EXPECT_EQ(std::u16string((const char16_t*)wide), u"Caf");
}

TEST(MessageFormat, ConversionsAgainstThePlatformFormatter) {
    using namespace vx::msgfmt;
    struct Case {
        const char* format;
        VXLPARAM a, b;
    } cases[] = {
        {"%5ld|%-6ld|", 42, -7},
        {"%#08lX %08lx", 0xBEEF, 0xC0FFEE},
        {"%04lx, got %04lx.", 0x1234, 0xAB},
        {"%u %d", -1, -1},
        {"%7ld %lu", 123456, 99},
        {"%c%c", 'O', 'K'},
        {"%+d % d", 5, 5},
        {"%x %X", 255, 255},
        {"%o %#o", 8, 8},
        {"100%% %d", 3, 0},
        {"%hd %hu", 70000, 70000},
    };
    for (const Case& c : cases) {
        char ours[256], peer[256];
        Arg args[] = {Word(c.a), Word(c.b)};
        Format(ours, sizeof ours, c.format, args, 2);
        // The peer gets the arguments as the conversions read them.
        std::string f = c.format;
        if (f.find("ld") != std::string::npos || f.find("lu") != std::string::npos || f.find("lx") != std::string::npos ||
            f.find("lX") != std::string::npos)
            snprintf(peer, sizeof peer, c.format, (long)c.a, (long)c.b);
        else if (f.find("%h") != std::string::npos)
            snprintf(peer, sizeof peer, c.format, (int)(short)c.a, (int)(unsigned short)c.b);
        else
            snprintf(peer, sizeof peer, c.format, (int)c.a, (int)c.b);
        EXPECT_STREQ(ours, peer) << c.format;
    }
}

TEST(MessageFormat, OutsideFormatsPrintSafely) {
    using namespace vx::msgfmt;
    char live[] = "text";
    struct Case {
        const char* format;
        Arg a, b;
        const char* expect;
    } cases[] = {
        {"%s%s%n", Word(1), Word(2), "%s%s%n"},
        {"%n%p%f%*d", Word(1), Word(2), "%n%p%f%*d"},
        {"%s|%13s|%-6s|%.2s", Word((VXLPARAM)live), Word((VXLPARAM)live), "text|         text|%-6s|%.2s"},
        {"%s", Word((VXLPARAM)0x7000), Word(0), "%s"},
        {"%s", Word((VXLPARAM)(uintptr_t)0xFFFFFFFFFFFF0000ull), Word(0), "%s"},
        {"%s", Text(nullptr), Word(0), "(null)"},
        {"%d %d %d", Int(1), Int(2), "1 2 0"},
        {"%99999999999d", Int(1), Int(2), nullptr},
        {"trailing %", Int(1), Int(2), "trailing %"},
        {"%ll", Int(1), Int(2), "%ll"},
    };
    for (const Case& c : cases) {
        char out[2048];
        Arg args[] = {c.a, c.b};
        size_t n = Format(out, sizeof out, c.format, args, 2);
        EXPECT_EQ(n, strlen(out));
        if (c.expect) {
            EXPECT_STREQ(out, c.expect) << c.format;
        }
    }
    // The output is cut to the buffer, the NUL included.
    char small[8];
    Arg arg = Word((VXLPARAM)live);
    EXPECT_EQ(Format(small, sizeof small, "%s and %s and more", &arg, 1), 7u);
    EXPECT_STREQ(small, "text an");
    // A text whose end lies on a page that cannot be read stops there.
    long page = sysconf(_SC_PAGESIZE);
    char* two = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(two, MAP_FAILED);
    mprotect(two + page, page, PROT_NONE);
    memset(two, 'a', page);
    char out[8192];
    arg = Word((VXLPARAM)(two + page - 3));
    Format(out, sizeof out, "[%s]", &arg, 1);
    EXPECT_STREQ(out, "[aaa]");
    munmap(two, 2 * page);
}

TEST(DoubleByteText, FunctionsStepByCharacter) {
    char text[] = ",,ab,c";
    EXPECT_STREQ(MSG_strtok(text, ","), "ab");
    EXPECT_STREQ(MSG_strtok(nullptr, ","), "c");
    EXPECT_EQ(MSG_strtok(nullptr, ","), nullptr);
    EXPECT_EQ(MSG_strtok(nullptr, ","), nullptr);

    struct Case {
        const char* in;
        const char* out;
    } strip[] = {{"&Open...", "Open"}, {"Open (&O)", "Open "}, {"Save &As", "Save As"}, {"plain", "plain"}};
    for (const Case& c : strip) {
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_STREQ(MSG_StripSpecialChars(buf), c.out) << c.in;
    }

    char rev[] = "abc";
    EXPECT_STREQ(MSG_strrev(rev), "cba");
    EXPECT_EQ(MSG_strstr("abc", "abcd"), nullptr);
    EXPECT_EQ(MSG_strstr(nullptr, "a"), nullptr);

    // In a double-byte code page a trail byte never matches.
    ASSERT_TRUE(os::text::SetACP(932));
    const char sjis[] = "\x81\x5C" "a\\b";   // a two-byte character whose trail byte is '\'
    EXPECT_EQ(MSG_strchr(sjis, '\\'), sjis + 3);
    EXPECT_EQ(MSG_strrchr(sjis, '\\'), sjis + 3);
    EXPECT_EQ(MSG_strstr(sjis, "\\"), sjis + 3);
    char r[] = "\x81\x5C" "ab";
    EXPECT_STREQ(MSG_strrev(r), "ba\x81\x5C");
    char tok[] = "\x81\x5C\\x";
    EXPECT_STREQ(MSG_strtok(tok, "\\"), "\x81\x5C");
    EXPECT_STREQ(MSG_strtok(nullptr, "\\"), "x");
    os::text::SetACP(1252);
}

} // namespace
