// Languages and string tables over language files written in the core's format: the list,
// a change of language, a failed change, the hosts' own tables.
#include "apitest.h"

#include "vx/impl.h"

namespace {

// What a lookup yields for an id that the table lacks. The call itself still returns 0, so callers
// can tell the case only by this text.
const char kMissing[] = "[string not available]";

// Bytes of a language file: a tag, then records of id, length and text.
struct LangFile {
    std::string bytes = std::string("|>$$'Q\x01", 7);
    // Numbers are written low byte first and the text without a terminator. Add(5, "Open") appends
    // 05 00 04 00 and then the four letters. The length has 16 bits, so a text must stay below
    // 65,536 bytes.
    LangFile& Add(uint16_t id, const std::string& text) {
        bytes += char(id & 0xFF);
        bytes += char(id >> 8);
        bytes += char(text.size() & 0xFF);
        bytes += char(text.size() >> 8);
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

// Writes the records at the top of the id range that describe the language itself; callers chain
// the ordinary strings after them. The number goes in low byte first: 1033 is 0x0409 and becomes
// 09 04.
LangFile Language(const std::string& id, const std::string& local, const std::string& english, int number) {
    LangFile f;
    f.Add(0xFFFF, id).Add(0xFFFE, local).Add(0xFFFD, english);
    // Built from a count and a character, because a "\0" literal would give an empty string
    // instead of one zero byte.
    f.Add(0xFFF9, std::string(1, '\0'));
    f.Add(0xFFF8, id + ".hlp");
    f.Add(0xFFF6, std::string{char(number & 0xFF), char(number >> 8)});
    return f;
}

class Languages : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        os::folders::SetEngine(dir_);
        MSG_InitStringSubsystem();
        // The pattern is registered before any file exists. The files only have to be there by the
        // time a language is loaded, at the end of this method.
        ASSERT_EQ(MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng"), 0);
        Language("ENU", "English", "English (US)", 1033).Add(5, "Open").Add(6, "Close").Write(dir_ + "/langenu.lng");
        // German deliberately has no string 6, which gives the tests a gap to look up. The host
        // table's file name further down does not match this family's pattern, so it stays out of
        // the list.
        Language("DEU", "Deutsch", "German", 1031).Add(5, "Offnen").Write(dir_ + "/langdeu.lng");
        ASSERT_EQ(MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME), 1);
    }
    void TearDown() override {
        // Takes the override away even when a test stopped before doing so itself.
        API_SetLanguageLoaderForTests(nullptr);
        MSG_TermStringSubsystem();
        ApiTest::TearDown();
    }
    static std::string Text(int32_t family, int32_t id) {
        char b[100];
        EXPECT_EQ(IMPL_GetLanguageString(family, id, sizeof b, b), 0);
        return b;
    }
    static std::string English() {
        char english[81], local[81];
        EXPECT_EQ(IMPL_GetLanguage(english, local), 0);
        return english;
    }
};

TEST_F(Languages, ListsEveryFilesEnglishName) {
    char list[200];
    int32_t count = 0;
    ASSERT_EQ(IMPL_GetAvailableLanguages(sizeof list, list, &count), 0);
    EXPECT_EQ(count, 2);
    std::vector<std::string> names;
    // The names lie one after another, each with its own terminator, and an empty name ends the
    // list. They are sorted before comparing, so the order in which the files are found does not
    // matter.
    for (const char* p = list; *p; p += strlen(p) + 1) names.push_back(p);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"English (US)", "German"}));
    char english[81], local[81];
    ASSERT_EQ(IMPL_GetLanguage(english, local), 0);
    EXPECT_STREQ(english, "English (US)");
    EXPECT_STREQ(local, "English");
}

TEST_F(Languages, ChangesAndRefusals) {
    EXPECT_EQ(IMPL_SetLanguage("Klingon"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetLanguage("german"), VN_ERR_INVALID_PARAMETERS) << "names compare exactly";
    EXPECT_EQ(IMPL_SetLanguage(""), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetLanguage(nullptr), VN_ERR_INVALID_PARAMETERS);
    // After all four refusals the language and its strings must be those loaded in the set-up.
    EXPECT_EQ(English(), "English (US)");
    EXPECT_EQ(Text(0, 5), "Open");

    ASSERT_EQ(IMPL_SetLanguage("German"), 0);
    EXPECT_EQ(English(), "German");
    EXPECT_EQ(Text(0, 5), "Offnen");
    EXPECT_EQ(Text(0, 6), kMissing) << "a string the table lacks";
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_NE(locale, nullptr);
    // A change of language also stores the file's short id in the locale defaults.
    EXPECT_STREQ(locale->language, "DEU");
    // The current language reloads.
    ASSERT_EQ(IMPL_SetLanguage("German"), 0);
    EXPECT_EQ(Text(0, 5), "Offnen");
}

// The core's load that fails as it does when the file went away after the list was read:
// every family's strings are gone.
int32_t FailingLoad(const char*, int32_t kind) { return MSG_LoadLanguage("Nowhere", kind); }

TEST_F(Languages, AFailedChangeBringsTheOldTextsBack) {
    // The failing loader stays in place for the whole call, so the old texts cannot come back
    // through it.
    API_SetLanguageLoaderForTests(FailingLoad);
    EXPECT_EQ(IMPL_SetLanguage("German"), VN_ERR_FAILURE);
    API_SetLanguageLoaderForTests(nullptr);
    EXPECT_EQ(English(), "English (US)");
    EXPECT_EQ(Text(0, 5), "Open") << "not " << kMissing;
    EXPECT_EQ(Text(0, 6), "Close");
}

TEST_F(Languages, HostTables) {
    const std::string host = dir_;
    Language("ENU", "English", "English (US)", 1033).Add(40, "Host text").Write(host + "/hostenu.msg");
    int32_t id = -1;
    EXPECT_EQ(IMPL_RegisterLanguageTable((dir_ + "/none").c_str(), "host*.msg", &id), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_RegisterLanguageTable(host.c_str(), "", &id), VN_ERR_INVALID_PARAMETERS);
    // Neither refusal may write the output, so the starting value has to survive.
    EXPECT_EQ(id, -1);
    ASSERT_EQ(IMPL_RegisterLanguageTable(host.c_str(), "host*.msg", &id), 0);
    EXPECT_EQ(id, 1) << "the engine's own table is 0";
    EXPECT_EQ(Text(id, 40), "Host text");
    EXPECT_EQ(Text(id, 41), kMissing);
    char one[1] = {'x'};
    // One byte has room for the terminator alone: the call fails but still ends the string. With
    // five bytes "Host text" is cut to "Host", and that counts as success.
    EXPECT_EQ(IMPL_GetLanguageString(id, 40, 1, one), VN_ERR_FAILURE);
    EXPECT_EQ(one[0], 0);
    char cut[5];
    EXPECT_EQ(IMPL_GetLanguageString(id, 40, sizeof cut, cut), 0);
    EXPECT_STREQ(cut, "Host");

    EXPECT_EQ(IMPL_UnregisterLanguageTable(id), 0);
    EXPECT_EQ(IMPL_UnregisterLanguageTable(id), VN_ERR_FAILURE) << "already gone";
    EXPECT_EQ(IMPL_UnregisterLanguageTable(9), VN_ERR_FAILURE);
    // Looking up a string in a table that is gone is not an error either; it yields the same text
    // as an unknown id.
    EXPECT_EQ(Text(id, 40), kMissing);
}

} // namespace
