// The engine folder with the dialog library, a language of our own texts, and a clean
// window layer for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/text.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "temp_folders.h"
#include "vx/msg.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"

namespace dlgtest {

// A visible child item of a test template, in dialog units.
inline void AddItem(os::dialog::Template& t, const char* cls, uint32_t id, int16_t x, int16_t y, int16_t cx,
                    int16_t cy, uint32_t style) {
    os::dialog::Item i;
    i.className = cls;
    i.id = id;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.style = os::window::WS_CHILD | os::window::WS_VISIBLE | style;
    t.items.push_back(i);
}

// Bytes of a language file: the tagged head, then records of id, length and text.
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
    static LangFile Language(const std::string& id, const std::string& name, uint8_t charset, int number) {
        LangFile f;
        f.Add(0xFFFF, id).Add(0xFFFE, name).Add(0xFFFD, name);
        f.Add(0xFFF9, std::string(1, char(charset)));
        f.Add(0xFFF8, id + ".hlp");
        f.Add(0xFFF6, std::string{char(number & 0xFF), char(number >> 8)});
        return f;
    }
    void Write(const std::string& path) const {
        // Beside the target and renamed over it: a reader never sees half a file.
        const std::string temp = path + ".part";
        FILE* f = fopen(temp.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
    }
};

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // An engine folder of the test's own, for its language files, with the library.
        dir_ = vxtest::MakeTempDir("dlg");
        ASSERT_FALSE(dir_.empty());
        std::error_code e;
        std::filesystem::copy_file(VX_ENGINE_DIR "/VX2_dlg.so", dir_ + "/VX2_dlg.so", e);
        ASSERT_FALSE(e) << e.message();
        os::folders::SetEngine(dir_);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        vx::imh::ResetPlatform();
        os::window::ResetAll();
        os::dialog::ClearAnswers();
        os::dialog::ClearDialogAnswers();
        os::dialog::ClearFileAnswers();
        os::journal::Clear();
        os::text::SetACP(1252);
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng"), 0);
        // A Western language first: the character set of an earlier test's stays otherwise.
        UseLanguage(LangFile::Language("NEU", "Neutral", 0, 1033), "Neutral");
    }
    void TearDown() override {
        MSG_TermStringSubsystem();
        SEL_UpdateUIUnicodeFont();
        vx::imh::ResetPlatform();
        os::window::ResetAll();
        vx::imh::ClearTable();
        os::folders::SetEngine("");
        vx::imh::ResetFileNames();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Makes `file` the current language and the UI code page its character set's.
    void UseLanguage(const LangFile& file, const std::string& name) {
        file.Write(dir_ + "/lang" + name + ".lng");
        ASSERT_EQ(MSG_LoadLanguage(name.c_str(), 2), 1);
        SEL_UpdateUIUnicodeFont();
    }
    std::string dir_;
};

// Journal lines of one kind, joined.
inline std::string Journal(const std::string& kind) {
    std::string all;
    for (const auto& e : os::journal::Of(kind)) all += e.text + "\n";
    return all;
}

} // namespace dlgtest
