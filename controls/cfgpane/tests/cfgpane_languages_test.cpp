// Languages over language files in the core's format, and command menu labels.
#include "cfgpane_fixture.h"

#include <cstdio>

#include "os/window.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace {

using namespace cfgtest;

struct LangFile {
    std::string bytes = std::string("|>$$'Q\x01", 7);
    LangFile& Add(uint16_t id, const std::string& text) {
        bytes += char(id & 0xFF);
        bytes += char(id >> 8);
        bytes += char(text.size() & 0xFF);
        bytes += char(text.size() >> 8);
        bytes += text;
        return *this;
    }
    void Write(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }
};

LangFile Language(const std::string& id, const std::string& local, const std::string& english, int number) {
    LangFile f;
    f.Add(0xFFFF, id).Add(0xFFFE, local).Add(0xFFFD, english);
    f.Add(0xFFF9, std::string(1, '\0'));
    f.Add(0xFFF8, id + ".hlp");
    f.Add(0xFFF6, std::string{char(number & 0xFF), char(number >> 8)});
    return f;
}

class LanguagesTest : public ConfigurationTest {
protected:
    // The engine starts again over an engine folder holding two language files.
    void SetUp() override {
        ConfigurationTest::SetUp();
        control_.reset();
        langs_ = dir_ + "/langs";
        std::filesystem::create_directories(langs_);
        Language("ENU", "English", "a", 1033).Add(5, "Open").Write(langs_ + "/langenu.lng");
        Language("DEU", "Deutsch", "b", 1031).Add(5, "Offnen").Write(langs_ + "/langdeu.lng");
        os::folders::SetEngine(langs_);
        control_ = MakeConfiguration();
        ASSERT_TRUE(control_);
    }
    void TearDown() override {
        control_.reset();
        os::folders::SetEngine("");
        ConfigurationTest::TearDown();
    }
    std::string langs_;
};

TEST_F(LanguagesTest, AvailableLanguagesAreJoinedAndChosenByName) {
    Ptr<ILanguages> lang = As<ILanguages>(IID_ILanguages);
    ASSERT_TRUE(lang);
    Bstr names;
    ASSERT_EQ(lang->GetAvailableLanguages(names.put()), S_OK);
    std::string joined = BstrToUtf8(names.get());
    EXPECT_TRUE(joined == "a,b" || joined == "b,a") << joined;
    ASSERT_EQ(control_->put_CurrentLanguage(Bstr("b").get()), S_OK);
    Bstr now;
    ASSERT_EQ(lang->get_CurrentLanguage(now.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(now.get()), "b");
    EXPECT_EQ(lang->put_CurrentLanguage(Bstr("Klingon").get()), -4);
    EXPECT_EQ(lang->put_CurrentLanguage(nullptr), -4);
}

TEST_F(LanguagesTest, ADisabledFrameRefusesAChangeWithErrorInformation) {
    os::window::HWND frame = os::window::CreateWindowEx(0, "STATIC", "frame", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(frame, 0u);
    COM_SetFrameWnd(VXHANDLE(frame));
    os::window::EnableWindow(frame, false);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(control_->put_CurrentLanguage(Bstr("b").get()), -3);
    Ptr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
    EXPECT_TRUE(info);
    COM_SetFrameWnd(0);
    os::window::DestroyWindow(frame);
}

TEST_F(LanguagesTest, HostTablesGiveTheirTextsAsTheyStand) {
    const std::string host = langs_; // the core reads a family's files from the engine folder
    Language("ENU", "English", "a", 1033).Add(40, "%s%s%s%n").Write(host + "/hostenu.msg");
    ASSERT_EQ(control_->put_CurrentLanguage(Bstr("a").get()), S_OK);
    int32_t id = -1;
    EXPECT_EQ(control_->RegisterLanguageTable(Bstr(dir_ + "/missing").get(), Bstr("host*.msg").get(), &id), -4);
    EXPECT_EQ(control_->RegisterLanguageTable(Bstr(host).get(), Bstr("").get(), &id), -4);
    ASSERT_EQ(control_->RegisterLanguageTable(Bstr(host).get(), Bstr("host*.msg").get(), &id), S_OK);
    Bstr text;
    ASSERT_EQ(control_->get_LanguageString(id, 40, text.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(text.get()), "%s%s%s%n");
    Ptr<ILanguages> lang = As<ILanguages>(IID_ILanguages);
    EXPECT_EQ(lang->UnregisterLanguageTable(id), S_OK);
    EXPECT_EQ(lang->UnregisterLanguageTable(id), -1);
}

TEST_F(ConfigurationTest, CommandMenuLabelsGoToTheEngineAsLabelsWithoutARebuild) {
    static struct {
        int32_t command = 0, property = 0, reset = -9;
        std::string text;
    } seen;
    Engine().setCommandString = [](int32_t c, int32_t p, const char* t, int32_t r) -> int32_t {
        seen = {c, p, r, t};
        if (c == 9999) return -6;
        return strlen(t) == 0 || strlen(t) > 80 ? -4 : 0;
    };
    Ptr<ILanguages> lang = As<ILanguages>(IID_ILanguages);
    ASSERT_EQ(lang->put_CommandMenuLabel(7, Bstr("ignored").get(), 1075, Bstr("&Undo").get()), S_OK);
    EXPECT_EQ(seen.command, 1075);
    EXPECT_EQ(seen.property, 1);
    EXPECT_EQ(seen.reset, 0);
    EXPECT_EQ(seen.text, "&Undo");
    EXPECT_EQ(control_->put_CommandMenuLabel(0, nullptr, 1075, Bstr(std::string(81, 'x')).get()), -4);
    EXPECT_EQ(control_->put_CommandMenuLabel(0, nullptr, 9999, Bstr("x").get()), -6);
}

} // namespace
