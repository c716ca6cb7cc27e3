// The fixture the option page tests share: the library copied beside the test's engine
// folder, a language file of the test's texts, the features a test turns on, the dialog
// run through the core's stub with the test's steps, and the settings file read back with
// configparser.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "option_page_controls.h"
#include "vx/com.h"
// after the records it names
#include "prefs_fixture.h"
#include "vx/stubs.h"

namespace optpagetest {

// A key of the settings file as configparser reads it; "<none>" when it is not there.
inline std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
    const std::string cmd = "/usr/bin/python3 -c \"import configparser,sys;c=configparser.ConfigParser(strict=False,"
                            "interpolation=None);c.optionxform=str;c.read(sys.argv[1]);"
                            "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'))\" '" +
                            file + "' '" + section + "' '" + key + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[1100] = {};
    if (p && !fgets(line, sizeof line, p)) line[0] = 0;
    if (p) pclose(p);
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

class OptionPages : public dlgtest::Preferences {
protected:
    // The library, the language and the features (UI 1013 and 32 off, as the pages' rules
    // are tested with them off unless a test turns them on).
    void StartLibrary(const dlgtest::LangFile& language, std::initializer_list<int32_t> features) {
        std::error_code e;
        std::filesystem::copy_file(VX_ENGINE_DIR "/VX2_cdlu.so", dir_ + "/VX2_cdlu.so", e);
        ASSERT_FALSE(e) << e.message();
        std::filesystem::remove(dir_ + "/langNeutral.lng");
        UseLanguage(language, "English");
        for (int32_t f : features) Feature(f, 1);
        Feature(1013, 0);
        Feature(32, 0);
    }
    static dlgtest::LangFile Language(std::initializer_list<std::pair<int, const char*>> texts,
                                      const std::string& suffix = "") {
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        for (const auto& [n, t] : texts) f.Add(uint16_t(n), t + suffix);
        return f;
    }
    // Each step runs on its own turn of a dialog's loop; the last should end the dialog.
    int32_t RunOptions(VXLPARAM global, COM_GUI* owner, uint32_t groups, int32_t start, std::vector<Step> steps) {
        size_t at = 0;
        od::SetDialogPresenter([&](ow::HWND d) {
            if (at >= steps.size()) return false;
            steps[at++](d);
            return true;
        });
        const int32_t r = CDL_Options(global, owner, int32_t(groups), start);
        od::SetDialogPresenter({});
        return r;
    }
    std::string Ini(const std::string& section, const std::string& key) const { return IniValue(ini_, section, key); }
};

} // namespace optpagetest
